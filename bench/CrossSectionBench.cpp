// A drawn cross-section of 5000 rows (profile, auxiliary lines, the table band's texts, marks):
// saved as DXF by our writer beside GDAL's DXF driver writing the same entities in the same run;
// opening its section file and drawing it is a budget (at most a second).
#include "BenchApplication.h"
#include "CadModelDxfWriter.h"
#include "CadModelEntityFactory.h"
#include "CadModelImplDocument.h"
#include "CrossSectionFrm.h"
#include "SimpleGrid.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <memory>

namespace {

// Fills a section form in code, saves it as a section file and draws it into a CAD document, then
// times work on the results. One benchmark opens the file and draws it again; the other two write
// the finished drawing as DXF, through TCadModelDxfWriter and through GDAL. SectionBenchData
// prepares everything on its first call, so whichever benchmark runs first triggers it, before its
// timed loop. The DXF files go into the same temporary folder as the section file.
constexpr int cSectionRows = 5000;

// Dir owns the folder that holds SectionFile and both DXF files. QTemporaryDir removes the folder
// when destroyed, so the paths are good only while this object lives.
struct TSectionBenchData
{
    QTemporaryDir Dir;
    QString SectionFile;
    std::shared_ptr<CmDocument> Drawn;
};

// A 5000-row section: distances every 0.5 m, a gently waving terrain, a second elevation
// column, stakes and water levels here and there.
void SectionBenchFill(TCrossSectionFrm &aForm)
{
    // A title's index is its grid column. The cell writes and the column edits below use these
    // indexes as plain numbers, so moving a title means changing them too.
    const QStringList titles{QStringLiteral(" "),          QStringLiteral("nr"),          QStringLiteral("x"),
                             QStringLiteral("y"),          QStringLiteral("odległości [m]"), QStringLiteral("rzędne [m]"),
                             QStringLiteral("projekt"),    QStringLiteral("użytki"),      QStringLiteral("opis punktu"),
                             QStringLiteral("specjalne")};
    aForm.StG2->SetColCount(titles.size());
    // One row more than the data: row 0 holds the titles, the data fill rows 1 to 5000.
    aForm.StG2->SetRowCount(cSectionRows + 1);
    for (int c = 0; c < titles.size(); ++c)
        aForm.StG2->SetCells(c, 0, titles[c]);
    // The column edits get the very strings written into row 0, so edits and headings agree by
    // construction.
    aForm.EditColDist->setText(titles[4]);
    aForm.EditColH0->setText(titles[5]);
    aForm.EditColPlDesc->setText(titles[7]);
    aForm.EditColPtDesc->setText(titles[8]);
    aForm.Edit2->setText(QStringLiteral("1000"));
    aForm.Edit3->setText(QStringLiteral("100"));
    aForm.VEpp->setText(QStringLiteral("95,00"));
    aForm.ChBOod->setChecked(true);
    aForm.ChBdh->setChecked(true);
    for (int r = 1; r <= cSectionRows; ++r) {
        aForm.StG2->SetCells(1, r, QString::number(r));
        // Distances start at 0.00 in row 1 and reach 2499.50 in row 5000.
        aForm.StG2->SetCells(4, r, QString::number((r - 1) * 0.5, 'f', 2));
        // Elevations stay between 98 and 102; one full wave takes about 628 rows, or 314 m.
        aForm.StG2->SetCells(5, r, QString::number(100 + 2 * std::sin(r * 0.01), 'f', 2));
        aForm.StG2->SetCells(6, r, QString::number(100.5 + 0.001 * r, 'f', 2));
        // The value changes every 200 rows: rows 1 to 199 get the first, 200 to 399 the second,
        // 400 to 599 the first again. This gives long runs of equal cells along the section.
        aForm.StG2->SetCells(7, r, r % 400 < 200 ? QStringLiteral("łąka") : QStringLiteral("pole"));
        // Hits rows 250, 500 and so on up to 5000, 20 rows in all; the other cells of this column
        // are not set.
        if (r % 250 == 0)
            aForm.StG2->SetCells(9, r, QStringLiteral("$palik$zw=100.5"));
    }
}

TSectionBenchData &SectionBenchData()
{
    // The lambda runs once, and its result lives until the program ends, which keeps the temporary
    // folder in place for all the benchmarks.
    static TSectionBenchData data = [] {
        // Qt needs the application object before any widget is made, so this has to precede the
        // form.
        benchsupport::EnsureApplication();
        TSectionBenchData d;
        TCrossSectionFrm form(nullptr, false);
        // The form is a local variable; with delete-on-close set, closing it would make Qt delete
        // an object that is not on the heap.
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        SectionBenchFill(form);
        d.SectionFile = d.Dir.filePath(QStringLiteral("long.prt"));
        form.WriteProjectFile(d.SectionFile);
        d.Drawn = CmDocument::Create();
        TCadModelEntityFactory factory(d.Drawn);
        form.SetDrawingScale();
        form.DrawCrossSection(factory);
        return d;
    }();
    return data;
}

void BM_CrossSectionOpenAndDraw_Budget(benchmark::State &state)
{
    // Must come before the form below: this call also makes sure that the application object
    // exists.
    auto &d = SectionBenchData();
    TCrossSectionFrm form(nullptr, false);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    int entities = 0;
    for (auto _ : state) {
        // One form serves all passes and reads the file afresh in each, so the cost of
        // constructing the form is not measured.
        if (!form.OpenFile(d.SectionFile, false)) {
            state.SkipWithError("the section file does not open");
            return;
        }
        // A new document for each pass keeps the entities of earlier passes out of both the
        // drawing and the count.
        auto doc = CmDocument::Create();
        TCadModelEntityFactory factory(doc);
        form.SetDrawingScale();
        form.DrawCrossSection(factory);
        entities = doc->Get_ModelSpace()->Get_Count();
    }
    state.counters["entities"] = entities;
    // Reported beside the time for the reader to compare; nothing here fails when a pass takes
    // longer.
    state.counters["budget_s"] = 1.0;
}
BENCHMARK(BM_CrossSectionOpenAndDraw_Budget)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CrossSectionDxf_Carthis(benchmark::State &state)
{
    auto &d = SectionBenchData();
    const QString path = d.Dir.filePath(QStringLiteral("carthis.dxf"));
    for (auto _ : state) {
        // The writer is made inside the loop, so its construction counts in the time. Each pass
        // writes to the same path, and the size reported below is that of the last file.
        TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(d.Drawn));
        if (!w.WriteFile(path)) {
            state.SkipWithError("WriteFile failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * d.Drawn->Get_ModelSpace()->Get_Count());
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_CrossSectionDxf_Carthis)->Unit(benchmark::kMillisecond)->Iterations(5);

// Lets a unique_ptr close the dataset with GDALClose, on the early returns as well.
struct TSectionGdalClose
{
    void operator()(GDALDataset *aDs) const { GDALClose(aDs); }
};

// The same entities through GDAL: polylines as line strings, texts as labelled points, cell
// references and ellipses as points naming their block, each on its layer.
void BM_CrossSectionDxf_Gdal(benchmark::State &state)
{
    // Drivers have to be registered before GetDriverByName can find one.
    GDALAllRegister();
    auto &d = SectionBenchData();
    const QString path = d.Dir.filePath(QStringLiteral("gdal.dxf"));
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("DXF");
    if (!driver) {
        state.SkipWithError("no DXF driver");
        return;
    }
    auto ms = d.Drawn->Get_ModelSpace();
    const int n = ms->Get_Count();
    for (auto _ : state) {
        QFile::remove(path);
        // Goes out of scope at the end of each pass, so closing the dataset, which completes the
        // file, is part of the measured time.
        std::unique_ptr<GDALDataset, TSectionGdalClose> ds(
            driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
        if (!ds) {
            state.SkipWithError("GDAL Create failed");
            return;
        }
        OGRLayer *layer = ds->CreateLayer("entities", nullptr, wkbUnknown, nullptr);
        for (int i = 0; i < n; ++i) {
            auto e = ms->Item(i);
            OGRFeature f(layer->GetLayerDefn());
            const QByteArray layerName = e->Get_LayerName().toUtf8();
            // All features go into one OGR layer; the entity's own layer travels in this field.
            f.SetField("Layer", layerName.constData());
            // The casts are tried in turn and the first that fits decides how the entity is
            // written.
            if (auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e)) {
                OGRLineString line;
                for (int k = 0; k < p->Get_VertexCount(); ++k) {
                    const TCadPoint3D v = p->Get_Vertex(k);
                    line.addPoint(v.X, v.Y);
                }
                // SetGeometry stores a copy, so the local line may go out of scope; the points
                // below rely on the same.
                f.SetGeometry(&line);
            } else if (auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(e)) {
                const TCadPoint3D ip = t->Get_InsertionPoint();
                OGRPoint pt(ip.X, ip.Y);
                f.SetGeometry(&pt);
                // The text travels in the feature's style string, as the point geometry carries
                // only the position.
                const QByteArray style = QStringLiteral("LABEL(f:\"Arial\",t:\"%1\",a:90,s:2g,p:8)")
                                             .arg(t->Get_TextString())
                                             .toUtf8();
                f.SetStyleString(style.constData());
            } else if (auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e)) {
                const TCadPoint3D ip = s->Get_InsertionPoint();
                OGRPoint pt(ip.X, ip.Y);
                f.SetGeometry(&pt);
                f.SetField("BlockName", "mark");
            } else {
                continue;
            }
            if (layer->CreateFeature(&f) != OGRERR_NONE) {
                state.SkipWithError("GDAL CreateFeature failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_CrossSectionDxf_Gdal)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
