// Drawing a cross-section: the drawing target (the built-in editor or the CAD link) and the
// entities of the profile, the table band and the marks.
#include "CrossSectionFrm.h"

#include "CadModelDxfReader.h"
#include "CadModelEntityFactory.h"
#include "CadModelImplDocument.h"
#include "CadLinkStartup.h"
#include "CadTransfer.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"
#include "RvxUtils.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPlainTextEdit>

#include "InvariantNumbers.h"
#include "ReportNumbers.h"
#include "SimpleGrid.h"
#include "ControlStateStore.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <QLineEdit>
#include <QCheckBox>

// Chooses where a drawing goes and hands back the document to fill and the application that shows
// it. The check box for aHorizontal decides between the built-in editor and the CAD program;
// without an editor factory the CAD program is taken even when the box is checked. False means
// there is no usable target, and the out parameters may then be half set.
bool TCrossSectionFrm::GetCadTarget(bool aHorizontal, bool aNewDrawing, std::shared_ptr<ICadModelDocument> &aDocument,
                                    std::shared_ptr<ICadModelApplication> &aApplication, bool aShow)
{
    const bool useEditor = aHorizontal ? CheckBoxUseTalvaneForHorizontalDrawings->isChecked()
                                       : CheckBoxUseTalvaneForVerticalDrawings->isChecked();
    const std::shared_ptr<ICrossSectionEditors> editors = GetCrossSectionEditors();
    IsTalvaneUsed = useEditor && editors;
    bool readTemplate = false;
    if (IsTalvaneUsed) {
        // A reference to the member, so a window created here is kept in TalvaneH or TalvaneV and
        // used again by later calls while it is alive. A window that has died is replaced.
        std::shared_ptr<ICrossSectionEditorWindow> &window = aHorizontal ? TalvaneH : TalvaneV;
        if (!window || !window->IsAlive())
            window = editors->CreateEditorWindow(aHorizontal);
        if (!window || !window->IsAlive())
            return false;
        if (aShow && !window->IsShown())
            window->Show();
        // Without aNewDrawing the window keeps its present drawing, which is what
        // GetCadApplication relies on when it only wants the application.
        if (aNewDrawing)
            window->NewDrawing();
        aApplication = window->Application();
        aDocument = window->Document();
        // The template belongs to section drawings, not horizontal ones. In the editor it is read
        // only into a fresh drawing, so that a mere query does not add it to a drawing already
        // there.
        readTemplate = !aHorizontal && aNewDrawing;
    } else {
        EnsureCadPlatform();
        if (CadPlatform == 0)
            return false;
        aApplication = TCorvaneModelApplication::Create(capAutomatic, false);
        // On the CAD route the entities are first collected in a document of our own, new on each
        // call whatever aNewDrawing says; FinishSectionDrawing transfers it afterwards.
        aDocument = CmDocument::Create();
        readTemplate = !aHorizontal;
    }
    if (!aDocument || !aApplication)
        return false;
    if (readTemplate) {
        const QString dxf = SectionDrawingTemplatePath();
        if (!dxf.isEmpty()) {
            try {
                TCadModelDxfReader reader(aDocument);
                reader.ReadDXF(dxf);
            } catch (...) {
                // The drawing goes on without the template's layers and cells.
            }
        }
    }
    return true;
}

bool TCrossSectionFrm::GetCadApplication(bool aHorizontal, std::shared_ptr<ICadModelApplication> &aApplication)
{
    // The document is only a by-product here and is dropped; the call is made for the application
    // and, with aShow true, for bringing up the editor window.
    std::shared_ptr<ICadModelDocument> document;
    if (!GetCadTarget(aHorizontal, false, document, aApplication, true)) {
        aApplication.reset();
        return false;
    }
    return true;
}

// Last step of a drawing. It finds out which target was used by comparing applications, not by
// IsTalvaneUsed: if a living editor window owns aApplication the document goes there, otherwise
// its model space is written to the CAD program. Null arguments give false.
bool TCrossSectionFrm::FinishSectionDrawing(const std::shared_ptr<ICadModelApplication> &aApplication,
                                            const std::shared_ptr<ICadModelDocument> &aDocument, bool aZoom)
{
    if (!aApplication || !aDocument)
        return false;
    ICrossSectionEditorWindow *window = nullptr;
    for (const auto &w : {TalvaneV, TalvaneH})
        if (w && w->IsAlive() && w->Application() == aApplication)
            window = w.get();
    if (window) {
        if (!window->IsShown())
            window->Show();
        // GetCadTarget may have been called without showing the window, so it is shown above
        // before it receives the document and refreshes its lists.
        window->SetDocument(aDocument);
        window->RefreshLists();
    } else if (WriteEntitiesToCad(aDocument->Get_ModelSpace(), 0) == ctsFailed) {
        return false;
    }
    // With no bounding box the zoom is skipped, and the drawing still counts as finished.
    if (aZoom) {
        TCadPoint3D minPoint, maxPoint;
        if (aDocument->Get_ModelSpace()->GetBoundingBox(minPoint, maxPoint))
            aApplication->ZoomWindow(minPoint, maxPoint);
    }
    return true;
}

// Must run before DrawCrossSection, which multiplies its coordinates by DrawingRescale after
// adding the offsets. In real scale the reference line lands at its true elevation: with 1:100 and
// level 120 the factor is 0.1 and the offset 1200, so a point at 125 m, 50 units above the line,
// comes out at (1200 + 50) * 0.1 = 125.
void TCrossSectionFrm::SetDrawingScale()
{
    if (ChBRealScale->isChecked()) {
        const double sv = LooseStrToFloat(Edit3->text());
        // A scale that is not positive falls back to 1, which also keeps the division on the next
        // line away from zero.
        DrawingRescale = sv > 0 ? sv / 1000.0 : 1.0;
        DrawOffsetX = LooseStrToFloat(VEpp->text()) / DrawingRescale;
    } else {
        DrawingRescale = 1.0;
        DrawOffsetX = 0.0;
    }
}

// Runs the whole chain: target, scale, entities, display. The window is not shown at the start
// (aShow is false); FinishSectionDrawing shows it once the entities are there.
void TCrossSectionFrm::Szkic1Click()
{
    std::shared_ptr<ICadModelDocument> document;
    std::shared_ptr<ICadModelApplication> application;
    if (!GetCadTarget(false, true, document, application, false))
        return;
    {
        // The inner block ends the factory's life before the document is passed on.
        TCadModelEntityFactory factory(document);
        SetDrawingScale();
        DrawCrossSection(factory);
    }
    FinishSectionDrawing(application, document, true);
}

namespace {

// Text alignments of the model: rows top, centre, bottom; columns left, centre, right.
constexpr qint8 csAlignLT = 6;
constexpr qint8 csAlignLC = 9;
constexpr qint8 csAlignCC = 10;
constexpr qint8 csAlignLB = 12;
constexpr qint8 csAlignCB = 13;
constexpr qint8 csAlignRB = 14;

// Marks of kilometres and hectometres beyond this many are not drawn: a distance typed wrong by
// orders of magnitude must not make millions of texts.
constexpr qint64 csMaxChainageMarks = 100000;

// A point in section units: x along the section from the first point, y above the reference line,
// both before the drawing offsets and DrawingRescale are applied.
struct TCsPoint
{
    double x, y;
};

} // namespace

// Works through numbered steps that share Distances, the reference levels and the running bottom
// b, so their order matters: step 2 fills Distances and ptcount for the steps after it, steps 9 to
// 11 move b down to where the chainage marks go, and step 14 must precede the descriptions that
// quote the water level.
void TCrossSectionFrm::DrawCrossSection(TCadModelEntityFactory &aFactory)
{
    TCadModelEntityFactory &f = aFactory;
    EnableSectionCadTools(true);
    ResolveColumns();
    const std::shared_ptr<ICadModelDocument> doc = f.Document();
    const int rows = StG2->RowCount();
    const double H = Num(VEfonth_tab);
    const double Ht = Num(VEfontH_tabop);
    const double R = Num(VEh_tab);
    const double W = Num(VEsot);
    double sv = Num(Edit3);
    // Written as a negated comparison so that a NaN is caught as well as zero and negative scales.
    if (!(sv > 0))
        sv = 1.0;
    // Drawing units for one metre of height: 10 at a vertical scale of 1:100.
    const double vf = 1000.0 / sv;
    const double rs = DrawingRescale;
    const double full = f.GetFullAngle();
    // DrawOffsetY shifts horizontally and DrawOffsetX vertically. The text, polyline and line
    // helpers apply PX and PY themselves and take section units; direct calls of AddCell,
    // AddEllipse and DrawMark need the conversion done by the caller.
    auto PX = [&](double aX) { return (DrawOffsetY + aX) * rs; };
    auto PY = [&](double aY) { return (DrawOffsetX + aY) * rs; };
    // aTurn is a fraction of a full circle, so 0.25 is a quarter turn in whatever angle unit the
    // factory uses. Angle, alignment and height are set on each call, so nothing is left over from
    // the text before; the layer is not, and the caller must have set it.
    auto text = [&](double aX, double aY, const QString &aText, qint8 aAlign, double aTurn, double aHeight) {
        f.SetAngle(full * aTurn);
        f.SetAlign(aAlign);
        f.SetFontHeight(aHeight * rs);
        f.AddText(PX(aX), PY(aY), aText);
    };
    // A run of fewer than two points draws nothing, so callers can flush an empty or one-point run
    // without checking it.
    auto polyline = [&](const std::vector<TCsPoint> &aPoints) {
        if (aPoints.size() < 2)
            return;
        for (const TCsPoint &pt : aPoints)
            f.AddVertex(PX(pt.x), PY(pt.y));
        f.EndPolyline();
    };
    auto line = [&](double aX1, double aY1, double aX2, double aY2) { polyline({{aX1, aY1}, {aX2, aY2}}); };
    // An unresolved column has a negative index and reads as empty, so steps can test the cell
    // text without checking the column first.
    auto cell = [this](int aCol, int aRow) { return aCol < 0 ? QString() : StG2->Cells(aCol, aRow); };
    // Says only that the distance cell holds some text. Rows failing this test keep the position 0
    // in Distances, so it has to be checked before a row's X is used.
    auto hasDist = [&](int aRow) { return !cell(ColDist, aRow).isEmpty(); };
    auto rawDist = [&](int aRow) { return LooseStrToFloat(cell(ColDist, aRow)); };
    auto layerOf = [&](const QString &aName) {
        return std::dynamic_pointer_cast<ICadModelLayer>(doc->Get_Layers()->GetOrCreate(aName));
    };

    // 1. Preparation.
    double extra = 0;
    // The optional rows are 2 * H high, and these conditions must match those of steps 10 and 11,
    // which draw the rows.
    if (ChBOod->isChecked() && ColPlDesc >= 0)
        extra += 2 * H;
    if (ChBdh->isChecked())
        extra += 2 * H;
    // The bottom of the whole band: the distance row, the main elevation row and the additional
    // sections, plus the extra rows. With R = 10, one additional section, H = 2 and both extra
    // rows it is -30 - 8 = -38. Steps 2 and 8 need this full depth before the extra rows are
    // drawn.
    double b = -R * (AltSectCount + 2) - extra;
    o2ptaboffs = b;
    o2ptaboffsExtra = extra;
    // Created up front because the layers set further down refer to these line types by name.
    if (const auto linetypes = doc->Get_Linetypes()) {
        linetypes->GetOrCreate(QStringLiteral("DASHED"));
        linetypes->GetOrCreate(QStringLiteral("DOT"));
    }
    // Entities take the line type of their layer, so setting it on the layer is enough in the
    // steps below.
    doc->SetActiveLinetype(QStringLiteral("BYLAYER"));
    doc->Set_ActiveColor(256);
    doc->Set_ActiveLineweight(-1);

    // The reference elevation in force at each row; a row's own tag applies from that row on.
    const double p0 = Num(VEpp);
    // pBefore is the level just ahead of a row and pAt the level including the row's own tag. With
    // 100 in the window and a tag of 98 in row 4, pBefore[4] is 100 and pAt[4] is 98, while row 5
    // has 98 in both. Heights are measured from pAt; pBefore serves to finish what was drawn up to
    // the change.
    std::vector<double> pAt(static_cast<size_t>(rows) + 1, p0);
    std::vector<double> pBefore(static_cast<size_t>(rows) + 1, p0);
    std::vector<char> pChanges(static_cast<size_t>(rows) + 1, 0);
    {
        double p = p0;
        for (int r = 1; r < rows; ++r) {
            pBefore[r] = p;
            QString v;
            if (TagValue(SpecialCell(r), QStringLiteral("pp"), QStringLiteral("re"), v)) {
                p = LooseStrToFloat(v);
                pChanges[r] = 1;
            }
            pAt[r] = p;
        }
    }

    // Elevation columns: every column that has none of the roles; hidden ones begin with "$".
    std::vector<int> elevCols, visibleCols;
    // ColH0 is not among the exclusions, so the main elevation is treated like the additional
    // ones.
    for (int c = 1; c < StG2->ColCount(); ++c) {
        if (c == ColNr || c == ColX || c == ColY || c == ColDist || c == ColSpecial || c == ColPlDesc ||
            c == ColPtDesc)
            continue;
        // A hidden column still gets its profile line and point numbers; what it loses is the
        // table row, the legend dash and its influence on the auxiliary lines.
        elevCols.push_back(c);
        if (!StG2->Cells(c, 0).startsWith(QLatin1Char('$')))
            visibleCols.push_back(c);
    }

    // 2. Horizontal positions and scale-change marks.
    Distances.assign(static_cast<size_t>(rows) + 1, 0.0);
    const int dir = ChBdm->isChecked() ? -1 : 1;
    double sh = Num(Edit2);
    QString tag;
    // A scale tag in row 1 replaces the scale from the window for the start of the section, before
    // any position is calculated.
    if (ChBscpoz->isChecked() && rows > 1 &&
        TagValue(SpecialCell(1), QStringLiteral("skala_poz"), QStringLiteral("h_scale"), tag) &&
        LooseStrToFloat(tag) > 0) {
        sh = LooseStrToFloat(tag);
        HorizontalScaleStr = QString::number(std::llround(sh));
    } else {
        HorizontalScaleStr = Edit2->text();
    }
    if (!(sh > 0))
        sh = 1.0;
    {
        // The anchor is the row where the current scale began; positions are measured from it, so
        // a new scale does not move the points before it. With points at 0, 10 and 30 m, 1:100 at
        // first and 1:200 from the second, the positions are 0, 100 and 100 + 20 * 1000 / 200 =
        // 200.
        int anchor = 1;
        // Starting from the first row's own distance puts that row at 0 whatever value the
        // chainage begins with.
        double cumAnchor = rows > 1 ? rawDist(1) : 0.0;
        double prevRaw = cumAnchor, prevCum = cumAnchor, offset = 0;
        double lastChangeX = 0;
        bool changed = false;
        auto scaleText = [&](double aX0, double aX, double aScale) {
            f.SetLayer(strScaleChange);
            text((aX0 + aX) / 2, b - 2 * H,
                 strScale + QStringLiteral(" 1:") + Edit3->text() + QLatin1Char('/') +
                     QString::number(std::llround(aScale)),
                 csAlignCB, 0, H);
        };
        for (int r = 2; r < rows; ++r) {
            if (!hasDist(r))
                continue;
            // A tag takes effect on the segment that starts at its row, hence the look at r - 1.
            // As that row has a distance, prevCum is its cumulated distance and can serve as the
            // new anchor.
            if (ChBscpoz->isChecked() &&
                TagValue(SpecialCell(r - 1), QStringLiteral("skala_poz"), QStringLiteral("h_scale"), tag) &&
                LooseStrToFloat(tag) > 0 && hasDist(r - 1)) {
                const double oldScale = sh;
                sh = LooseStrToFloat(tag);
                anchor = r - 1;
                cumAnchor = prevCum;
                // A change in row 1 is already the starting scale, so there is no boundary to
                // mark.
                if (r >= 3) {
                    const double x = Distances[r - 1];
                    f.SetLayer(strScaleChange);
                    text(x, 0.5 * H, strScaleChange, csAlignLC, 0.75, H);
                    line(x - 0.6 * H, 0.5 * H, x - 0.6 * H, 8.5 * H);
                    line(x + 0.6 * H, 0.5 * H, x + 0.6 * H, 8.5 * H);
                    // Labels the stretch that has just ended with its old scale; the last stretch
                    // gets its label after the loop.
                    scaleText(lastChangeX, x, oldScale);
                    lastChangeX = x;
                    changed = true;
                }
                HorizontalScaleStr += QLatin1Char('/') + QString::number(std::llround(sh));
            }
            const double raw = rawDist(r);
            // A smaller distance means the measurement restarted, so what was reached so far is
            // added from here on: 0, 40, 80, 0, 25 becomes 0, 40, 80, 80, 105. With distances
            // decreasing to the right a smaller value is normal, so this is left out there.
            if (CheckBox1->isChecked() && dir == 1 && raw < prevRaw)
                offset = prevCum;
            const double cum = offset + raw;
            Distances[r] = (cum - cumAnchor) * dir * 1000.0 / sh + Distances[anchor];
            prevRaw = raw;
            prevCum = cum;
        }
        // ptcount is used below as the row of the last point, so it is brought up to date before
        // the last scale label and the right end xe are taken from it.
        UpdatePointCount();
        if (changed && ptcount > 0)
            scaleText(lastChangeX, Distances[ptcount], sh);
    }
    const double x1 = rows > 1 ? Distances[1] : 0.0;
    // Without points the right end falls back to the left one, and the index into Distances stays
    // valid.
    const double xe = ptcount > 0 ? Distances[ptcount] : x1;
    auto X = [&](int aRow) { return Distances[aRow]; };

    // 3. Stakes and point descriptions.
    if (ColPtDesc >= 0) {
        for (int r = 1; r < rows; ++r) {
            QString desc = cell(ColPtDesc, r);
            if (!hasDist(r) || desc.isEmpty())
                continue;
            const double p = pAt[r];
            if (desc.contains(QStringLiteral("palik"))) {
                double h;
                // "palika" is followed by its elevation, read from the next seven characters:
                // "palika 101.25" gives 101.25. The text is then kept whole, whereas a bare
                // "palik" takes the ground elevation and is cut out of the description.
                const int at = desc.indexOf(QStringLiteral("palika"));
                if (at >= 0) {
                    h = LooseStrToFloat(desc.mid(at + 6, 7));
                } else {
                    h = RowElevation(r);
                    // The form with the comma goes first, so that "dno, palik" leaves "dno" and
                    // not a trailing comma. A description of nothing but "palik" becomes empty and
                    // is not written.
                    desc.remove(QStringLiteral(", palik"));
                    desc.remove(QStringLiteral("palik"));
                }
                DrawMark(f, PX(X(r)), PY((h - p) * vf));
            }
            if (desc.isEmpty())
                continue;
            f.SetLayer(strPointDescription);
            double turn;
            qint8 align;
            // The two turns differ by half a circle, so left and right alignment are swapped with
            // them; this keeps the text on the same side of its anchor point while it reads the
            // other way.
            if (ChBRTxt->isChecked()) {
                turn = 0.75;
                align = ChBoppt->isChecked() ? csAlignLB : csAlignRB;
            } else {
                turn = 0.25;
                align = ChBoppt->isChecked() ? csAlignRB : csAlignLB;
            }
            if (ChBoppt->isChecked()) {
                text(X(r), 1, desc, align, turn, H);
            } else {
                QString pipe;
                // The description of a pipe is attached at the pipe's elevation, not at the ground
                // above it.
                const double h = TagValue(SpecialCell(r), QStringLiteral("przewod"), QStringLiteral("pipe"), pipe)
                                     ? LooseStrToFloat(pipe)
                                     : RowElevation(r);
                text(X(r), (h - p) * vf, desc, align, turn, H);
            }
        }
    }

    // 4. Point numbers on the section lines.
    if (ChBNrp->isChecked() && ColNr >= 0) {
        f.SetLayer(strStationName);
        for (int r = 1; r < rows; ++r) {
            const QString nr = cell(ColNr, r);
            if (!hasDist(r) || nr.isEmpty())
                continue;
            // The number is repeated on each profile that has a value in this row. A "#" reference
            // counts as a value, because CellElevation resolves it.
            for (int c : elevCols) {
                const QString v = cell(c, r);
                if (!IsFloatStr(v) && !v.startsWith(QLatin1Char('#')))
                    continue;
                text(X(r), (CellElevation(v) - pAt[r]) * vf, nr, csAlignLB, 0, 1.8);
            }
        }
    }

    // 5. Auxiliary lines.
    {
        if (const auto layer = layerOf(strAuxLines))
            layer->Set_Linetype(QStringLiteral("DOT"));
        f.SetLayer(strAuxLines);
        // The lines end on the reference line, or at the bottom of the fixed table rows; the extra
        // rows are not crossed.
        const double bottom = ChBlpdt->isChecked() ? -(AltSectCount + 2) * R : 0.0;
        for (int r = 1; r < rows; ++r) {
            const QString d = cell(ColDist, r);
            if (d.isEmpty() || d.startsWith(QLatin1Char('$')) || d.startsWith(QLatin1Char('&')))
                continue;
            const QString special = SpecialCell(r);
            // t collects the highest elevation found in the row, from the ground, the visible
            // columns and the tags, so that one line reaches the topmost element. Cells beginning
            // with "&" hold plain text and are left out.
            double t = RowElevation(r);
            for (int c : visibleCols) {
                const QString v = cell(c, r);
                if (!v.startsWith(QLatin1Char('&')))
                    t = std::max(t, CellElevation(v));
            }
            QString v;
            if (TagValue(special, QStringLiteral("palik"), QStringLiteral("mark"), v))
                t = std::max(t, v.isEmpty() ? RowElevation(r) : LooseStrToFloat(v));
            const std::pair<const char *, const char *> lineTags[] = {
                {"przewod", "pipe"}, {"linia", "line"}, {"koniec_linii", "line_end"}};
            for (const auto &names : lineTags)
                if (TagValue(special, QLatin1String(names.first), QLatin1String(names.second), v)) {
                    t = std::max(t, LooseStrToFloat(v));
                    break;
                }
            // Zero stands for a row without an elevation, which gets no line.
            if (t > 0) {
                // Where the reference level changes, the profile is drawn at two heights. The
                // lower level gives the longer line, which reaches both: for 105 m and the levels
                // 100 and 98 it is 7 m high, not 5.
                const double p = pChanges[r] ? std::min(pBefore[r], pAt[r]) : pAt[r];
                line(X(r), (t - p) * vf, X(r), bottom);
            }
        }
    }

    // 6. Profile lines and the legend.
    {
        // Column 0 is dropped since it has no meaning. One title with "PRAW" or "P." switches the
        // rule for all columns: such titles are then dashed, while otherwise it is those with
        // "ZAW".
        const QString allTitles = StG2->Rows(0).mid(1).join(QLatin1Char(',')).toUpper();
        const bool designTitles =
            allTitles.contains(QStringLiteral("PRAW")) || allTitles.contains(QStringLiteral("P."));
        static const int indexed[7] = {7, 3, 1, 5, 4, 2, 6};
        static const int rgb[6][3] = {{128, 0, 0}, {128, 0, 128}, {0, 0, 128}, {128, 128, 0}, {0, 255, 255}, {0, 128, 128}};
        int count = 0;
        // Starts one row lower when the point number takes the first table row, so the legend dash
        // stays level with the table row of its column.
        int legendRow = ChBTabNrp->isChecked() ? 1 : 0;
        for (int c : elevCols) {
            QString title = StG2->Cells(c, 0);
            const bool hidden = title.startsWith(QLatin1Char('$'));
            if (hidden)
                title.remove(0, 1);
            const std::shared_ptr<ICadModelLayer> layer = layerOf(title);
            if (layer) {
                // Colours repeat after 13 columns: seven by index, then six by components packed
                // with the first in the lowest byte. The eighth column has k = 7 and takes the
                // first entry of rgb.
                const int k = count % 13;
                if (k < 7)
                    layer->Set_Color(qint16(indexed[k]));
                else
                    layer->Set_DisplayColor(rgb[k - 7][0] | (rgb[k - 7][1] << 8) | (rgb[k - 7][2] << 16));
                const QString upper = title.toUpper();
                bool dashed;
                if (!designTitles)
                    dashed = upper.contains(QStringLiteral("ZAW"));
                else
                    dashed = upper.contains(QStringLiteral("PRAW")) || upper.endsWith(QStringLiteral("P.")) ||
                             upper.endsWith(QStringLiteral("BP"));
                layer->Set_Linetype(dashed ? QStringLiteral("DASHED") : QStringLiteral("CONTINUOUS"));
            }
            f.SetLayer(title);
            ++count;

            // The current unbroken run of the profile. It is flushed at "$=", at a change of the
            // reference level and after the last row.
            std::vector<TCsPoint> pts;
            // The column's value at a row: the cell when it holds one, else interpolated by distance.
            auto ownValue = [&](int aRow, double &aValue) {
                const QString v = cell(c, aRow);
                if (v.isEmpty() || v == QLatin1String("$=") || v.startsWith(QLatin1Char('&')))
                    return false;
                aValue = CellElevation(v);
                return true;
            };
            for (int r = 1; r < rows; ++r) {
                if (!hasDist(r))
                    continue;
                const QString v = cell(c, r);
                bool addedHere = false;
                // A level change inside a run ends it at the old level and begins a new one at the
                // same distance for the new level. For 105 m, levels 100 and 98 and 10 units a
                // metre, the first run ends at 50 and the next begins at 70. A profile that has
                // not begun yet needs no break.
                if (pChanges[r] && !pts.empty()) {
                    double value = 0;
                    bool known = ownValue(r, value);
                    if (!known) {
                        int above = -1, below = -1;
                        double va = 0, vb = 0;
                        for (int k = r - 1; k >= 1 && above < 0; --k)
                            if (hasDist(k) && ownValue(k, va))
                                above = k;
                        for (int k = r + 1; k < rows && below < 0; ++k)
                            if (hasDist(k) && ownValue(k, vb))
                                below = k;
                        // Needs a value on both sides, since nothing is extrapolated. With 101 m
                        // at distance 10 and 103 m at 30, a row at 15 gets 101.5; equal distances
                        // take the upper row's value instead of dividing by zero.
                        if (above > 0 && below > 0) {
                            const double da = rawDist(above), db = rawDist(below);
                            value = db != da ? va + (vb - va) * (rawDist(r) - da) / (db - da) : va;
                            known = true;
                        }
                    }
                    if (known) {
                        pts.push_back({X(r), (value - pBefore[r]) * vf});
                        polyline(pts);
                        pts.clear();
                        pts.push_back({X(r), (value - pAt[r]) * vf});
                        // True when the cell has a value of its own, which has just opened the new
                        // run and must not be added a second time below. If the value was
                        // interpolated, a "$=" in the cell still ends the run, and its single
                        // point draws nothing.
                        addedHere = ownValue(r, value);
                    }
                }
                // "$=" is a deliberate gap. Empty cells and "&" texts do not break the run, so the
                // line passes straight over them.
                if (v == QLatin1String("$=")) {
                    polyline(pts);
                    pts.clear();
                } else if (!addedHere && !v.isEmpty() && !v.startsWith(QLatin1Char('&'))) {
                    pts.push_back({X(r), (CellElevation(v) - pAt[r]) * vf});
                }
            }
            polyline(pts);

            if (ChBLegend->isChecked() && !hidden) {
                const double y = -(legendRow + 0.5) * R;
                line(-5, y, -12, y);
                ++legendRow;
            }
        }
    }

    // 7. Table values.
    {
        f.SetLayer(strTable + QLatin1Char(' ') + strData);
        const double turn = ChBRTxt->isChecked() ? 0.75 : 0.25;
        const double step = H * Num(EditMtxtPerc) / 100.0;
        // Starts three text heights left of the first point, so the first value stays in place for
        // a spreading step of up to 300 %. With H = 2 and 150 % the step is 3, and values at 10
        // and 11 are written at 10 and 13.
        double prevPos = x1 - 3 * H;
        for (int r = 1; r < rows; ++r) {
            const QString d = cell(ColDist, r);
            if (d.isEmpty() || d.startsWith(QLatin1Char('$')))
                continue;
            double pos = X(r);
            if (ChBMTxt->isChecked())
                pos = std::max(pos, prevPos + step);
            prevPos = pos;
            int k = -1;
            if (ChBTabNrp->isChecked()) {
                k = 0;
                const QString nr = cell(ColNr, r);
                if (nr != QLatin1String("="))
                    text(pos, -(k + 0.5) * R, nr, csAlignCB, turn, H);
            }
            for (int c : visibleCols) {
                // Advanced before the cell is examined, so a blank cell still takes up its row and
                // the later columns stay beside their titles.
                ++k;
                const QString v = cell(c, r);
                if (v.startsWith(QLatin1Char('&')))
                    text(pos, -(k + 0.5) * R, v.mid(1), csAlignCB, turn, H);
                else if (!v.isEmpty() && !v.startsWith(QLatin1Char('$')))
                    text(pos, -(k + 0.5) * R, FormatHeight(CellElevation(v)), csAlignCB, turn, H);
            }
            const double dist = rawDist(r);
            QString dt;
            // Keeps only the part beyond the last full kilometre or hectometre: 1234.5 becomes
            // 234.5 with kilometre marks and 34.5 without them.
            if (ChBodh->isChecked())
                dt = InvariantFloatToStr(std::fmod(dist, ChBkm->isChecked() ? 1000.0 : 100.0));
            else
                dt = FormatCoordinate(dist);
            // The distance has the last of the fixed rows, placed by AltSectCount and not by k.
            text(pos, -(AltSectCount + 1.5) * R, dt, csAlignCB, turn, H);
        }
    }

    // 8. Table titles, row lines and reference-level marks.
    {
        f.SetLayer(strTable);
        const double tx = x1 - W + Ht;
        int k = 0;
        if (ChBTabNrp->isChecked())
            text(tx, -0.5 * R - k++ * R, strStationName, csAlignLC, 0, Ht);
        // Must go through visibleCols in the same order as the values of step 7, or titles and
        // values no longer share a row.
        for (int c : visibleCols)
            text(tx, -0.5 * R - k++ * R, StG2->Cells(c, 0), csAlignLC, 0, Ht);
        if (ColDist >= 0)
            text(tx, -0.5 * R - (AltSectCount + 1) * R, StG2->Cells(ColDist, 0), csAlignLC, 0, Ht);
        if (ChBkm->isChecked())
            text(x1 - W, b - 7, strKilometrage, csAlignLC, 0, Ht);
        else if (ChBhm->isChecked())
            text(x1 - W + Ht, b - 7, strHektometrage, csAlignLC, 0, Ht);
        auto label = [&](double aP) {
            return strReferenceElevationShort + QLatin1Char('=') + FormatHeight(aP) + QStringLiteral(" m");
        };
        text(x1 - 1.2 * H, 2, label(p0), csAlignRB, 0, H);
        for (int r = 1; r < rows; ++r)
            if (hasDist(r) && pChanges[r]) {
                // From a change row on, the profile refers to another level, so the level is
                // labelled again and a vertical line parts the table there.
                text(X(r) - 1.2 * H, 2, label(pAt[r]), csAlignRB, 0, H);
                line(X(r), 0, X(r), b);
            }
        line(x1 - W, -R, xe, -R);
        line(x1 - W, -2 * R, xe, -2 * R);
        for (int i = 1; i <= AltSectCount; ++i)
            line(x1 - W, -(i + 2) * R, xe, -(i + 2) * R);
        // The verticals run down to b while it still holds the full depth, so the closed table
        // includes the extra rows; step 9 resets b only afterwards.
        if (ChBTabZ->isChecked()) {
            line(x1 - W, 0, x1 - W, b);
            line(x1, 0, x1, b);
            line(xe, 0, xe, b);
        }
    }

    // 9. Reference line.
    {
        const QString name = strTable + QLatin1Char(' ') + strReferenceElevation;
        if (const auto layer = layerOf(name))
            layer->Set_Lineweight(25);
        f.SetLayer(name);
        line(x1 - W, 0, xe, 0);
        // Back to the bottom of the fixed rows. extraRow lowers b again row by row and arrives at
        // the depth reserved in step 1.
        b = -R * (AltSectCount + 2);
    }

    const QString extraLayer = strTable + QLatin1Char('2');
    const QString extraTextLayer = strTable + QStringLiteral("2 ") + strData;
    const QString extraSepLayer = strTable + QStringLiteral("2 ") + strAuxLines.toLower();
    auto separator = [&](double aX, double aBottom) {
        if (const auto layer = layerOf(extraSepLayer))
            layer->Set_Linetype(QStringLiteral("DOT"));
        f.SetLayer(extraSepLayer);
        line(aX, aBottom, aX, aBottom + 2 * H);
    };
    // Lowers the shared b first and then draws, so it has to be called once before the texts and
    // separators of its row, which are placed from the new b.
    auto extraRow = [&](const QString &aTitle) {
        b -= 2 * H;
        f.SetLayer(extraLayer);
        line(x1 - W, b, xe, b);
        text(x1 - W + Ht, b + 1, aTitle, csAlignLC, 0, Ht);
    };

    // 10. Segment descriptions.
    if (ChBOod->isChecked() && ColPlDesc >= 0) {
        extraRow(StG2->Cells(ColPlDesc, 0));
        const bool fromEnd = ChBOodOdKonca->isChecked();
        // A description holds from its point until a different one appears; empty and repeated
        // ones continue it. Its text can be centred only when the end is known, so it is written
        // at the next change or after the loop. With A, A, B and an empty cell at 0, 20, 50 and
        // 80, A stands at 25 and B at 65.
        QString prev;
        double start = 0;
        bool open = false;
        for (int i = 1; i < rows; ++i) {
            // Backwards this runs from rows - 1 to 1, leaving out the title row; the last segment
            // then ends at x1 instead of xe.
            const int r = fromEnd ? rows - i : i;
            if (!hasDist(r))
                continue;
            const QString desc = cell(ColPlDesc, r);
            if (desc.isEmpty() || desc == prev)
                continue;
            if (open) {
                f.SetLayer(extraTextLayer);
                text((start + X(r)) / 2, b + 1, prev, csAlignCC, 0, H);
            }
            start = X(r);
            prev = desc;
            open = true;
            separator(X(r), b);
        }
        if (open) {
            f.SetLayer(extraTextLayer);
            text((start + (fromEnd ? x1 : xe)) / 2, b + 1, prev, csAlignCC, 0, H);
        }
    }

    // 11. Slopes.
    if (ChBdh->isChecked()) {
        extraRow(strGroundSlopes);
        auto hasH = [&](int aRow) {
            const QString v = cell(ColH0, aRow);
            return hasDist(aRow) && !v.isEmpty() && v != QLatin1String("$=");
        };
        int i = 1;
        while (i < rows && !hasH(i))
            ++i;
        // Pairs each row that has an elevation with the next such row, passing over those without,
        // and then goes on from the second of the pair. A last row without a partner ends the
        // loop.
        while (i < rows) {
            int j = i + 1;
            while (j < rows && !hasH(j))
                ++j;
            if (j >= rows)
                break;
            const double dd = rawDist(j) - rawDist(i);
            const double dh = RowElevation(j) - RowElevation(i);
            QString slope;
            if (CBdhfrmt->currentIndex() == 1) {
                // The ratio has no sign, the percentage keeps it: a fall of 0.5 m over 20 m is
                // "1:40.00" or "-2.50%". A zero divisor leaves the text empty.
                if (dh != 0)
                    slope = QStringLiteral("1:") + FloatToFixedStr(2, std::fabs(dd / dh));
            } else if (dd != 0) {
                slope = FloatToFixedStr(2, 100.0 * dh / dd) + QLatin1Char('%');
            }
            f.SetLayer(extraTextLayer);
            text((X(i) + X(j)) / 2, b + 1, slope, csAlignCC, 0, H);
            separator(X(j), b);
            i = j;
        }
    }
    o2ptaboffs = b;

    // 12, 13. Kilometre and hectometre marks.
    auto chainage = [&](double aUnit, const QString &aLayer, const QString &aCell, double aTextDy, int aDecimals,
                        bool aSkipKm) {
        std::vector<int> withDist;
        for (int r = 1; r < rows; ++r)
            if (hasDist(r))
                withDist.push_back(r);
        if (withDist.size() < 2)
            return;
        // The range comes from the first and last distance in either direction and may begin
        // before the section: 1250 to 3400 m gives kilometres 1 to 3, of which the search below
        // finds a place for 2 and 3.
        const double a = rawDist(withDist.front()) / aUnit;
        const double z = rawDist(withDist.back()) / aUnit;
        const qint64 from = static_cast<qint64>(std::trunc(std::min(a, z)));
        const qint64 to = static_cast<qint64>(std::trunc(std::max(a, z)));
        if (to - from > csMaxChainageMarks)
            return;
        f.SetLayer(aLayer);
        for (qint64 k = from; k <= to; ++k) {
            const double m = double(k) * aUnit;
            // With kilometre marks switched on, a full kilometre already has its mark and is not
            // marked again as a hectometre.
            if (aSkipKm && std::fmod(m, 1000.0) == 0)
                continue;
            for (size_t n = 0; n + 1 < withDist.size(); ++n) {
                const int r1 = withDist[n], r2 = withDist[n + 1];
                const double d1 = rawDist(r1), d2 = rawDist(r2);
                // Each segment includes its smaller distance and excludes the larger, so a mark
                // falling on a point shared by two segments of a steady run is drawn once.
                // Segments of zero length match neither case, which keeps the division below from
                // dividing by zero.
                if (!((d1 <= m && m < d2) || (d2 <= m && m < d1)))
                    continue;
                // Interpolates between drawn positions instead of scaling the distance, so marks
                // stay right across changes of the horizontal scale.
                const double x = (m - d1) * (X(r2) - X(r1)) / (d2 - d1) + X(r1);
                text(x + 1, b + aTextDy, FloatToFixedStr(aDecimals, m / 1000.0), csAlignLT, 0, Ht);
                f.SetCellStyle(aCell);
                f.SetAngle(0);
                f.AddCell(PX(x), PY(b));
            }
        }
    };
    if (ChBkm->isChecked())
        chainage(1000.0, strKilometrage, QStringLiteral("vkilometer"), -7, 0, false);
    if (ChBhm->isChecked())
        chainage(100.0, strHektometrage, QStringLiteral("vhektometer"), -4, 1, ChBkm->isChecked());

    // 14. The first water level, for the descriptions.
    RecentWaterLevelStr.clear();
    // The string was cleared first, so a section without a water level does not show the one from
    // an earlier drawing.
    for (int r = 1; r < rows; ++r) {
        QString w;
        if (TagValue(SpecialCell(r), QStringLiteral("zw"), QStringLiteral("wl"), w)) {
            RecentWaterLevelStr = InvariantFloatToStr(LooseStrToFloat(w));
            break;
        }
    }

    // 15. Descriptions.
    DrawDescription(f, MemoTextLines(MemoOpisPrzekr->toPlainText()), Num(VEOpisPrzekrX), Num(VEOpisPrzekrY),
                    CBOpisPrzekr->currentIndex());
    DrawDescription(f, MemoTextLines(MemoOpisPrzekr2->toPlainText()), Num(VEOpisPrzekr2X), Num(VEOpisPrzekr2Y),
                    CBOpisPrzekr2->currentIndex());

    // 16. Designed lines.
    {
        // Collects the points of one designed line. The row with the end tag contributes its own
        // point and then closes the line, so the next tag begins another; a line without an end
        // tag is drawn after the last row.
        std::vector<TCsPoint> pts;
        bool layerSet = false;
        for (int r = 1; r < rows; ++r) {
            if (!hasDist(r))
                continue;
            const QString special = SpecialCell(r);
            QString v;
            const bool ends = TagValue(special, QStringLiteral("koniec_linii"), QStringLiteral("line_end"), v);
            if (!ends && !TagValue(special, QStringLiteral("linia"), QStringLiteral("line"), v))
                continue;
            if (!layerSet) {
                f.SetLayer(strOthers);
                layerSet = true;
            }
            pts.push_back({X(r), (LooseStrToFloat(v) - pAt[r]) * vf});
            if (ends) {
                polyline(pts);
                pts.clear();
            }
        }
        polyline(pts);
    }

    // 17. Pipes.
    {
        double sh0 = Num(Edit2);
        if (!(sh0 > 0))
            sh0 = 1.0;
        for (int r = 1; r < rows; ++r) {
            QString v;
            if (!hasDist(r) || !TagValue(SpecialCell(r), QStringLiteral("przewod"), QStringLiteral("pipe"), v))
                continue;
            const double h = LooseStrToFloat(v);
            const QString desc = cell(ColPtDesc, r);
            // The diameter in millimetres is read from the four characters after "śr.": "śr. 500"
            // gives 0.5 m. Without it d is 0 and a symbol is drawn instead.
            const int at = desc.indexOf(QStringLiteral("śr."));
            const double d = at >= 0 ? LooseStrToFloat(desc.mid(at + 3, 4)) / 1000.0 : 0.0;
            f.SetLayer(strPipes);
            // The tag gives the bottom of the pipe, so the centre lies half a diameter higher:
            // 100.25 for a pipe of 0.5 m at 100.
            const double cy = (h + d / 2 - pAt[r]) * vf;
            if (d > 0) {
                // The two half-axes use different scales, which flattens or stretches the circle
                // like the rest of the drawing: 0.5 m at 1:500 across and 1:100 up has half-axes
                // of 0.5 and 2.5.
                f.AddEllipse(PX(X(r)), PY(cy), d / 2 * 1000.0 / sh0 * rs, d / 2 * vf * rs, 0, 0, 2 * std::numbers::pi, 1, 0, 0);
            } else {
                f.SetCellStyle(QStringLiteral("pipe"));
                f.SetAngle(0);
                f.AddCell(PX(X(r)), PY(cy));
            }
        }
    }

    // 18. Water levels.
    {
        std::vector<int> terrain; // rows with a numeric main elevation
        std::vector<double> th;
        for (int r = 1; r < rows; ++r) {
            double h = 0;
            if (hasDist(r) && ColH0 >= 0 && TryLooseStrToFloat(ResolveElevationText(cell(ColH0, r)), h)) {
                terrain.push_back(r);
                th.push_back(h);
            }
        }
        for (int r = 1; r < rows; ++r) {
            QString v;
            if (!hasDist(r) || !TagValue(SpecialCell(r), QStringLiteral("zw"), QStringLiteral("wl"), v))
                continue;
            const double w = LooseStrToFloat(v);
            // The terrain points up to row r (left) and from row r on (right).
            const size_t split = std::upper_bound(terrain.begin(), terrain.end(), r) - terrain.begin();
            // If the ground does not rise to the level on one side, the water line runs to that
            // end of the section.
            double left = 0, right = xe;
            // Goes outwards from the row to the left and stops at the nearest segment whose far
            // end is at or above the level and whose near end is at or below it. For 102 m at x =
            // 0, 98 m at x = 40 and a level of 101, the line starts at 10.
            for (size_t n = split; n >= 2; --n) {
                const size_t i = n - 1, k = n - 2; // k before i
                if (th[k] >= w && th[i] <= w) {
                    const double xk = X(terrain[k]), xi = X(terrain[i]);
                    // A segment lying flat at the level touches it at its end nearer the row.
                    left = th[i] != th[k] ? xk + (xi - xk) * (w - th[k]) / (th[i] - th[k]) : xi;
                    break;
                }
            }
            // When the row itself is a terrain point, the search to the right begins with it, as
            // the one to the left does; otherwise it begins with the next terrain point.
            size_t first = split > 0 && terrain[split - 1] == r ? split - 1 : split;
            for (size_t i = first; i + 1 < terrain.size(); ++i) {
                const size_t k = i + 1;
                if (th[i] <= w && th[k] >= w) {
                    const double xi = X(terrain[i]), xk = X(terrain[k]);
                    right = th[k] != th[i] ? xi + (xk - xi) * (w - th[i]) / (th[k] - th[i]) : xi;
                    break;
                }
            }
            const double y = (w - pAt[r]) * vf;
            f.SetLayer(strWaterLevel);
            text((left + right) / 2, y + 0.7, strWaterLevelShort + QLatin1Char(' ') + FormatHeight(w), csAlignCB, 0, H);
            line(left, y, right, y);
        }
    }

    // 19. Stakes from tags.
    for (int r = 1; r < rows; ++r) {
        QString v;
        if (!hasDist(r) || !TagValue(SpecialCell(r), QStringLiteral("palik"), QStringLiteral("mark"), v))
            continue;
        // A tag without a value puts the stake on the ground; a value is the elevation of the
        // stake itself.
        const double h = v.isEmpty() ? RowElevation(r) : LooseStrToFloat(v);
        DrawMark(f, PX(X(r)), PY((h - pAt[r]) * vf));
    }
}

// Writes a block of lines downwards from aY above the reference line, anchored at the left end
// (title column included), the centre or the right end of the band and shifted by aX. It depends
// on Distances, ptcount and the placeholder strings of the current drawing, so DrawCrossSection
// calls it late.
void TCrossSectionFrm::DrawDescription(TCadModelEntityFactory &aFactory, const QStringList &aLines, double aX, double aY,
                                       int aAnchor)
{
    if (aLines.isEmpty())
        return;
    TCadModelEntityFactory &f = aFactory;
    const double rs = DrawingRescale;
    const double W = Num(VEsot);
    const double x1 = Distances.size() > 1 ? Distances[1] : 0.0;
    // The bounds check guards against a ptcount that does not fit Distances, and then the first
    // point serves as the right end.
    const double xe = ptcount > 0 && ptcount < int(Distances.size()) ? Distances[ptcount] : x1;
    double h = Num(VEfontH_opisprzekr);
    qint8 align;
    double bx;
    if (aAnchor == 1) {
        align = csAlignCB;
        bx = (x1 - W + xe) / 2 + aX;
    } else if (aAnchor == 2) {
        align = csAlignRB;
        bx = xe + aX;
    } else {
        align = csAlignLB;
        bx = x1 - W + aX;
    }
    f.SetLayer(strDrawingDescription);
    double baseline = aY;
    for (const QString &memoLine : aLines) {
        QString s = ExpandDescriptionPlaceholders(memoLine);
        // Turns a backslash and "n" typed in the text into a real line break before the line is
        // split.
        s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        // "$th=height" among ";"-separated keys sets the height of this and the following lines.
        QStringList parts = s.split(QLatin1Char(';'));
        for (int i = 0; i < parts.size(); ++i) {
            if (parts[i].trimmed().startsWith(QStringLiteral("$th="))) {
                const double th = LooseStrToFloat(parts[i].trimmed().mid(4));
                // h lives outside the loop, so the height also holds for later lines.
                // "$th=5;Tytuł" writes "Tytuł" at height 5; a height that is not positive is
                // ignored, but its key is still removed. One key a line is handled.
                if (th > 0)
                    h = th;
                parts.removeAt(i);
                s = parts.join(QLatin1Char(';'));
                break;
            }
        }
        int count = 0;
        QStringList textLines;
        SplitFields(s, SF_KEEP_BLANKS, 1000, count, textLines);
        for (const QString &t : textLines) {
            // Moves down before writing, so the first text already lies below aY; a height of 3
            // gives a line spacing of 5.
            baseline -= h / 0.6;
            f.SetAngle(0);
            f.SetAlign(align);
            f.SetFontHeight(h * rs);
            // Applies the offsets and the scale by hand, in the same way as PX and PY in
            // DrawCrossSection.
            f.AddText((DrawOffsetY + bx) * rs, (DrawOffsetX + baseline) * rs, t);
        }
    }
}

// Expects finished drawing coordinates, with offsets and DrawingRescale already applied by the
// caller. The angle is reset because a text drawn before may have left a turn behind. The layer
// stays changed afterwards.
void TCrossSectionFrm::DrawMark(TCadModelEntityFactory &aFactory, double aX, double aY)
{
    aFactory.SetLayer(strLayerMarks);
    aFactory.SetCellStyle(QStringLiteral("mark"));
    aFactory.SetAngle(0);
    aFactory.AddCell(aX, aY);
}

// Replaces plain text in a fixed sequence, with the Polish and English names accepted side by side
// in any program language. Matching is case-sensitive and works inside longer words, and an
// inserted value that contains a later placeholder is expanded too. The scale and water level come
// from the current drawing, so steps 2 and 14 must have run.
QString TCrossSectionFrm::ExpandDescriptionPlaceholders(const QString &aText) const
{
    QString s = aText;
    s.replace(QStringLiteral("$km"), EditKM->text());
    s.replace(QStringLiteral("$spo"), HorizontalScaleStr);
    s.replace(QStringLiteral("$h_scale"), HorizontalScaleStr);
    s.replace(QStringLiteral("$spi"), Edit3->text());
    s.replace(QStringLiteral("$v_scale"), Edit3->text());
    s.replace(QStringLiteral("$nprz"), Edit6->text());
    s.replace(QStringLiteral("$name"), Edit6->text());
    s.replace(QStringLiteral("$data"), EditDate->text());
    s.replace(QStringLiteral("$date"), EditDate->text());
    s.replace(QStringLiteral("$zw"), RecentWaterLevelStr);
    s.replace(QStringLiteral("$wl"), RecentWaterLevelStr);
    return s;
}
