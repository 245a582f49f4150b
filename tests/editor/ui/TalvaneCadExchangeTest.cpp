// The editor's exchange of its whole drawing with the active CAD platform, against the CAD host
// on AutoCAD (12) and MicroStation (2): a drawing exported into the host and imported back into a
// new window is the same entity by entity, and the host's saved drawing read by ezdxf holds it; an
// import that brings nothing back, or whose save question is cancelled, leaves the drawing as it
// was; the two menu items follow the active platform.
#include "CadHostTestSupport.h"
#include "CadPropertyCodes.h"
#include "CadReadBack.h"
#include "Corvane.h"
#include "TalvaneMain.h"
#include "TalvaneTestSupport.h"
#include "TestSupport.h"
#include "../../cadmodel/DxfTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace cadhosttest;

namespace {

constexpr double CadExchangeTolerance = 1e-6;

// The kind as both sides compare it: a line is a line however it was kept.
QString CadExchangeKind(int aType)
{
    switch (aType) {
    case cmePolyline:
    case cmePolyarc:
        return QStringLiteral("line");
    case cmeCircle:
        return QStringLiteral("circle");
    case cmePoint:
        return QStringLiteral("point");
    case cmeText:
        return QStringLiteral("text");
    case cmeSymbol:
        return QStringLiteral("block");
    }
    return QStringLiteral("kind %1").arg(aType);
}

// The entity's geometry as numbers, in the form geometry_ezdxf.py gives them.
std::vector<double> CadExchangeGeometry(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    std::vector<double> numbers;
    const auto point = [&numbers](const TCadPoint3D &p) { numbers.insert(numbers.end(), {p.X, p.Y, p.Z}); };
    if (const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity)) {
        const auto arcs = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aEntity);
        for (int i = 0; i < vertices->Get_VertexCount(); ++i) {
            point(vertices->Get_Vertex(i));
            numbers.push_back(arcs && aEntity->Get_EntityType() == cmePolyarc ? arcs->GetBulge(i) : 0.0);
        }
    } else if (const auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(aEntity)) {
        point(circle->Get_InsertionPoint());
        numbers.push_back(circle->Get_Radius());
    } else if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity)) {
        point(symbol->Get_InsertionPoint());
        numbers.insert(numbers.end(), {symbol->Get_XScale(), symbol->Get_YScale(), symbol->Get_Rotation()});
    } else if (const auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(aEntity)) {
        point(placed->Get_InsertionPoint());
    }
    return numbers;
}

QString CadExchangeText(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity);
    return text ? text->Get_TextString() : QString();
}

void CadExchangeExpectNumbers(const std::vector<double> &aExpected, const std::vector<double> &aActual)
{
    ASSERT_EQ(aExpected.size(), aActual.size());
    for (size_t i = 0; i < aExpected.size(); ++i)
        EXPECT_NEAR(aExpected[i], aActual[i], CadExchangeTolerance) << "number " << i;
}

// The editor's drawing: lines and a polyline with bulges, a text, a block reference with an
// attribute, a circle and a point on three layers, most with extended data.
void CadExchangeFill(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    const auto layers = aDocument->Get_Layers();
    const struct {
        const char *Name;
        qint16 Color;
    } layerTable[] = {{"DROGI", 1}, {"OPISY", 3}, {"PUNKTY", 5}};
    for (const auto &l : layerTable)
        std::dynamic_pointer_cast<ICadModelLayer>(layers->Add(QString::fromLatin1(l.Name)))->Set_Color(l.Color);
    const auto block = std::dynamic_pointer_cast<ICadModelBlock>(aDocument->Get_Blocks()->Add(QStringLiteral("ZNAK")));
    block->AddCircle({0, 0, 0}, 0.5);
    const auto space = aDocument->Get_ModelSpace();

    std::shared_ptr<ICadModelEntity> e = space->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {100, 0, 0}});
    e->Set_LayerName(QStringLiteral("DROGI"));
    e->Set_XDataString(QStringLiteral("ID=1;OPIS=Łąka"));

    const auto arcs = space->AddPolyline(TCadPoint3DArray{{0, 10, 0}, {20, 10, 0}, {40, 30, 0}});
    arcs->SetBulge(0, 0.5);
    arcs->SetBulge(1, -0.25);
    arcs->Set_LayerName(QStringLiteral("DROGI"));
    arcs->Set_XDataString(QStringLiteral("ID=2"));

    e = space->AddText(QStringLiteral("Działka 12/3"), {10, 20, 0}, 2.5);
    e->Set_LayerName(QStringLiteral("OPISY"));
    e->Set_XDataString(QStringLiteral("NR=12/3"));

    const auto symbol = space->InsertBlock({50, 50, 0}, QStringLiteral("ZNAK"), 2, 2, 2, 0);
    symbol->Set_LayerName(QStringLiteral("PUNKTY"));
    symbol->Set_XDataString(QStringLiteral("ZNAK=1"));
    const auto attribute = symbol->GetAttributes()->AddText(QStringLiteral("101.25"), {51, 51, 0}, 1);
    attribute->Set_LayerName(QStringLiteral("PUNKTY"));
    attribute->Set_XDataString(QStringLiteral("AT=NR"));

    e = space->AddCircle({70, 20, 0}, 5);
    e->Set_LayerName(QStringLiteral("DROGI"));

    e = space->AddPoint({80, 80, 1.5});
    e->Set_LayerName(QStringLiteral("PUNKTY"));
    e->Set_XDataString(QStringLiteral("PKT=7"));
}

// What an entity of the drawing is, kept before the exchange: the export gives the entities
// the drawing's handles, so the comparison holds its own copy of the rest. An attribute that
// the platform keeps as a text of its own links its reference (the entity before it).
struct TCadExchangeSeen {
    QString Kind, Layer, XData, Text, BlockName;
    std::vector<double> Geometry;
    double Height = 0;
    QStringList Attributes;
    bool LinksReference = false;
};

TCadExchangeSeen CadExchangeSee(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    TCadExchangeSeen seen{CadExchangeKind(aEntity->Get_EntityType()), aEntity->Get_LayerName(),
                          aEntity->Get_XDataString(), CadExchangeText(aEntity), QString(),
                          CadExchangeGeometry(aEntity), 0, {}, false};
    if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity))
        seen.Height = text->Get_Height();
    if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity)) {
        seen.BlockName = symbol->Get_Name();
        const auto attributes = symbol->GetAttributes();
        for (int i = 0; i < attributes->Get_Count(); ++i)
            seen.Attributes << CadExchangeText(attributes->Item(i));
    }
    return seen;
}

// The drawing as the platform keeps it: with aAttributesAsTexts (MicroStation has no attributes)
// every attribute follows its reference as a text linking it.
std::vector<TCadExchangeSeen> CadExchangeExpected(const std::shared_ptr<ICadModelEntities> &aSpace, bool aAttributesAsTexts)
{
    std::vector<TCadExchangeSeen> all;
    for (int i = 0; i < aSpace->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aSpace->Item(i);
        all.push_back(CadExchangeSee(entity));
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
        if (!aAttributesAsTexts || !symbol)
            continue;
        all.back().Attributes.clear();
        const auto attributes = symbol->GetAttributes();
        for (int a = 0; a < attributes->Get_Count(); ++a) {
            TCadExchangeSeen text = CadExchangeSee(attributes->Item(a));
            text.LinksReference = true;
            all.push_back(text);
        }
    }
    return all;
}

// The extended data the entity should have in a drawing where the entity before it has the
// handle aPreviousHandle.
QString CadExchangeWantedXData(const TCadExchangeSeen &aSeen, const QString &aPreviousHandle)
{
    return aSeen.LinksReference ? QStringLiteral("LINK=") + aPreviousHandle : aSeen.XData;
}

class TalvaneCadExchangeTest : public CadHostTest
{
protected:
    void SetUp() override
    {
        CadHostTest::SetUp();
        // A failed export earlier in the run leaves the drawing read through the dump.
        ResetCadDrawingExportRoad();
    }
    void TearDown() override
    {
        ResetCadDrawingExportRoad();
        for (const auto &window : Windows)
            window->StopRedraw();
        Windows.clear();
        CadColorsAreUstn = false;
        CadHostTest::TearDown();
    }

    TTalvaneFrm *NewWindow()
    {
        Windows.push_back(std::make_unique<TTalvaneFrm>());
        TTalvaneFrm *window = Windows.back().get();
        window->resize(700, 500);
        window->show();
        QApplication::processEvents();
        window->StopRedraw();
        return window;
    }

    // The editor window with the drawing; saved to a file, nothing asks to save it.
    TTalvaneFrm *WindowWithDrawing(bool aSaved)
    {
        TTalvaneFrm *window = NewWindow();
        CadExchangeFill(window->CadDoc);
        window->UpdateCBs();
        if (aSaved) {
            EXPECT_TRUE(window->SaveDrawingAs(TempFolder + QStringLiteral("rysunek.dxf")));
        }
        return window;
    }

    // The host's drawing saved and read by ezdxf: its model-space entities.
    QJsonArray HostDrawing()
    {
        const QString saved = TempFolder + QStringLiteral("host-saved.dxf");
        Host->SaveDrawing(saved);
        const QString script =
            QString::fromUtf8(testsupport::ReadFileBytes(testsupport::DataPath(QStringLiteral("cadlink/transfer/geometry_ezdxf.py"))));
        const QJsonObject dump = dxftest::EzdxfScript(script, {saved});
        EXPECT_TRUE(dump.value(QStringLiteral("errors")).toArray().isEmpty());
        return dump.value(QStringLiteral("entities")).toArray();
    }

    static QString StatusText(TTalvaneFrm *aWindow) { return aWindow->StatusPrompt->text(); }

    std::vector<std::unique_ptr<TTalvaneFrm>> Windows;
};

} // namespace

// The drawing goes into the host and comes back into a new window: the same kinds, geometry,
// layers, texts, block references with their attributes and extended data, in the same order;
// the host's saved drawing, read by ezdxf, holds the same. The link's colour setting is its own
// again after each call.
TEST_F(TalvaneCadExchangeTest, DrawingExportedIntoTheHostComesBackEntityByEntity)
{
    // MicroStation's dump names no cell scale: its read-back gives a cell at scale 1 whose
    // elements are in drawing size; the scale the host holds is checked in its saved drawing.
    const struct {
        THostColumn Column;
        bool AttributesAsTexts;
        bool ReadsCellScales;
    } columns[] = {{THostColumn::Acad, false, true}, {THostColumn::UstnCom, true, false}};
    for (const auto &column : columns) {
        SCOPED_TRACE(HostColumnName(column.Column));
        UseColumn(column.Column);
        TTalvaneFrm *source = WindowWithDrawing(false);
        const std::vector<TCadExchangeSeen> expected =
            CadExchangeExpected(source->CadDoc->Get_ModelSpace(), column.AttributesAsTexts);
        ASSERT_EQ(expected.size(), column.AttributesAsTexts ? 7u : 6u);
        talvanetest::TTalvaneMessages messages;
        CadColorsAreUstn = true;
        ASSERT_TRUE(source->ExportCadDrawing()) << messages.Texts.join(u'\n').toStdString();
        EXPECT_TRUE(CadColorsAreUstn);
        EXPECT_TRUE(messages.Texts.isEmpty()) << messages.Texts.join(u'\n').toStdString();
        EXPECT_TRUE(StatusText(source).contains(QStringLiteral("Rysunek przeniesiono do programu CAD: 6 obiektów")))
            << StatusText(source).toStdString();

        // What the host drew, read from its saved drawing.
        const QJsonArray drawn = HostDrawing();
        ASSERT_EQ(drawn.size(), qsizetype(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const TCadExchangeSeen &want = expected[i];
            const QJsonObject got = drawn.at(qsizetype(i)).toObject();
            SCOPED_TRACE("host entity " + std::to_string(i) + " " + got.value(QStringLiteral("type")).toString().toStdString());
            EXPECT_EQ(got.value(QStringLiteral("kind")).toString(), want.Kind);
            EXPECT_EQ(got.value(QStringLiteral("layer")).toString(), want.Layer);
            const QString previous = i > 0 ? drawn.at(qsizetype(i) - 1).toObject().value(QStringLiteral("handle")).toString() : QString();
            EXPECT_EQ(got.value(QStringLiteral("xdata")).toString(), CadExchangeWantedXData(want, previous));
            if (!want.Text.isEmpty()) {
                EXPECT_EQ(got.value(QStringLiteral("text")).toString(), want.Text);
            }
            std::vector<double> numbers;
            for (const QJsonValue &n : got.value(QStringLiteral("geometry")).toArray())
                numbers.push_back(n.toDouble());
            CadExchangeExpectNumbers(want.Geometry, numbers);
            if (want.Kind == QLatin1String("block")) {
                EXPECT_EQ(got.value(QStringLiteral("name")).toString(), want.BlockName);
                QStringList attributes;
                for (const QJsonValue &a : got.value(QStringLiteral("attribs")).toArray())
                    attributes << a.toObject().value(QStringLiteral("text")).toString();
                EXPECT_EQ(attributes, want.Attributes);
            }
        }

        // Back into a new window.
        TTalvaneFrm *target = NewWindow();
        ASSERT_TRUE(target->ImportCadDrawing()) << messages.Texts.join(u'\n').toStdString();
        EXPECT_TRUE(CadColorsAreUstn);
        EXPECT_TRUE(messages.Texts.isEmpty()) << messages.Texts.join(u'\n').toStdString();
        EXPECT_TRUE(StatusText(target).contains(
            QStringLiteral("Wczytano rysunek z programu CAD: %1 obiektów").arg(expected.size())))
            << StatusText(target).toStdString();
        const auto space = target->CadDoc->Get_ModelSpace();
        ASSERT_EQ(space->Get_Count(), int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const TCadExchangeSeen &want = expected[i];
            const TCadExchangeSeen got = CadExchangeSee(space->Item(int(i)));
            SCOPED_TRACE("imported entity " + std::to_string(i) + " " + want.Kind.toStdString());
            EXPECT_EQ(got.Kind, want.Kind);
            EXPECT_EQ(got.Layer, want.Layer);
            EXPECT_EQ(got.XData, CadExchangeWantedXData(want, i > 0 ? space->Item(int(i) - 1)->Get_Handle() : QString()));
            EXPECT_EQ(got.Text, want.Text);
            EXPECT_NEAR(got.Height, want.Height, CadExchangeTolerance);
            EXPECT_EQ(got.BlockName, want.BlockName);
            EXPECT_EQ(got.Attributes, want.Attributes);
            std::vector<double> wantGeometry = want.Geometry, gotGeometry = got.Geometry;
            if (!column.ReadsCellScales && want.Kind == QLatin1String("block") && wantGeometry.size() == 6
                && gotGeometry.size() == 6) {
                // Insertion point and turn; the scales (numbers 3 and 4) are not read back.
                wantGeometry.erase(wantGeometry.begin() + 3, wantGeometry.begin() + 5);
                gotGeometry.erase(gotGeometry.begin() + 3, gotGeometry.begin() + 5);
                // The cell's elements come in drawing size instead: the block built from them
                // draws the circles the source's block reference draws.
                std::shared_ptr<ICadModelSymbolEntity> sourceSymbol;
                const auto sourceSpace = source->CadDoc->Get_ModelSpace();
                for (int k = 0; k < sourceSpace->Get_Count() && !sourceSymbol; ++k)
                    sourceSymbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(sourceSpace->Item(k));
                const auto gotSymbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(space->Item(int(i)));
                ASSERT_TRUE(sourceSymbol && gotSymbol);
                const auto drawnCircles = [](const std::shared_ptr<ICadModelEntitiesCollection> &aParts) {
                    std::vector<double> circles;
                    for (int k = 0; aParts && k < aParts->Get_Count(); ++k)
                        if (const auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(aParts->Item(k));
                            circle && circle->Get_EntityType() == cmeCircle) {
                            const TCadPoint3D centre = circle->Get_InsertionPoint();
                            circles.insert(circles.end(), {centre.X, centre.Y, circle->Get_Radius()});
                        }
                    return circles;
                };
                const std::vector<double> sourceCircles = drawnCircles(sourceSymbol->Explode(false));
                ASSERT_EQ(sourceCircles.size(), 3u);
                CadExchangeExpectNumbers(sourceCircles, drawnCircles(gotSymbol->Explode(false)));
            }
            CadExchangeExpectNumbers(wantGeometry, gotGeometry);
        }
        // The drawing's layers came along with their colours; the imported drawing has no file
        // and counts as changed, with a history that starts at the import.
        for (const auto &[name, color] : {std::pair{"DROGI", 1}, {"OPISY", 3}, {"PUNKTY", 5}}) {
            const auto layer =
                std::dynamic_pointer_cast<ICadModelLayer>(target->CadDoc->Get_Layers()->GetByName(QString::fromLatin1(name)));
            ASSERT_TRUE(layer) << name;
            EXPECT_EQ(layer->Get_Color(), color) << name;
        }
        EXPECT_TRUE(target->FilePath().isEmpty());
        EXPECT_TRUE(target->HasUnsavedChanges());
        EXPECT_FALSE(target->Undo.CanUndo());
        Windows.clear();
    }
}

// An import that brings no drawing back, because no CAD program answers or because the host
// cannot give its drawing, leaves the window's drawing, its file and its history as they were, and
// says so in the status bar and a message.
TEST_F(TalvaneCadExchangeTest, FailedImportKeepsTheDrawing)
{
    const struct {
        const char *Name;
        bool HostRuns;
    } cases[] = {
        {"no CAD program answers", false},
        {"the host's drawing cannot be read", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(THostColumn::Acad);
        if (c.HostRuns) {
            Host->Drawing()->Get_ModelSpace()->AddCircle({5, 5, 0}, 1);
            FailCalls({{QStringLiteral("Document.Export"), {0}}, {QStringLiteral("Document.SendCommand"), {0}}});
        } else {
            Host.reset();
        }
        TTalvaneFrm *window = WindowWithDrawing(true);
        const std::shared_ptr<ICadModelDocument> before = window->CadDoc;
        const QString file = window->FilePath();
        const int undo = window->Undo.Count();
        talvanetest::TTalvaneMessages messages;
        CadColorsAreUstn = true;
        EXPECT_FALSE(window->ImportCadDrawing());
        EXPECT_TRUE(CadColorsAreUstn);
        EXPECT_EQ(window->CadDoc, before);
        EXPECT_EQ(window->CadDoc->Get_ModelSpace()->Get_Count(), 6);
        EXPECT_EQ(window->FilePath(), file);
        EXPECT_EQ(window->Undo.Count(), undo);
        EXPECT_FALSE(window->HasUnsavedChanges());
        const QString said = QStringLiteral("Nie udało się wczytać rysunku z programu CAD. Rysunek w edytorze nie został zmieniony.");
        ASSERT_EQ(messages.Texts.size(), 1) << messages.Texts.join(u'\n').toStdString();
        EXPECT_TRUE(messages.Texts.first().startsWith(said)) << messages.Texts.first().toStdString();
        EXPECT_TRUE(StatusText(window).contains(said)) << StatusText(window).toStdString();
        Windows.clear();
    }
}

// The save question comes before the CAD program is asked: Cancel keeps the drawing and the host
// hears nothing; No lets the host's drawing replace it.
TEST_F(TalvaneCadExchangeTest, SaveQuestionComesFirstAndCancelAsksTheHostNothing)
{
    const struct {
        const char *Name;
        int Answer;
        bool Replaced;
    } cases[] = {
        {"Cancel", mrCancel, false},
        {"No", mrNo, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(THostColumn::Acad);
        Host->Drawing()->Get_ModelSpace()->AddCircle({5, 5, 0}, 1);
        TTalvaneFrm *window = WindowWithDrawing(false);
        const std::shared_ptr<ICadModelDocument> before = window->CadDoc;
        ClearTrace();
        talvanetest::TTalvaneMessages messages;
        messages.Answer = c.Answer;
        EXPECT_EQ(window->ImportCadDrawing(), c.Replaced);
        EXPECT_EQ(messages.Texts, QStringList{QStringLiteral("Rysunek został zmieniony. Czy chcesz zapisać zmiany?")});
        EXPECT_EQ(Trace().isEmpty(), !c.Replaced) << Trace().join(u'\n').toStdString();
        EXPECT_EQ(window->CadDoc == before, !c.Replaced);
        EXPECT_EQ(window->CadDoc->Get_ModelSpace()->Get_Count(), c.Replaced ? 1 : 6);
        Windows.clear();
    }
}

// The two items are enabled only while a CAD program other than the editor is the active
// platform, and follow a change of it when the menu opens; with the editor as the platform the
// commands do nothing.
TEST_F(TalvaneCadExchangeTest, ItemsAreEnabledOnlyForAPlatformOtherThanTheEditor)
{
    TTalvaneFrm *window = WindowWithDrawing(true);
    QAction *import = window->FileMenu->findChild<QAction *>(QStringLiteral("MenuCadImport"));
    QAction *exportItem = window->FileMenu->findChild<QAction *>(QStringLiteral("MenuCadExport"));
    ASSERT_TRUE(import && exportItem);
    EXPECT_EQ(import->text(), QStringLiteral("Import z aktywnej platformy CAD"));
    EXPECT_EQ(exportItem->text(), QStringLiteral("Eksport do aktywnej platformy CAD"));
    const struct {
        int Platform;
        bool Enabled;
    } cases[] = {{cadNone, false}, {cadRvxCad, false}, {cadAcad, true}, {cadIcad, true}, {cadUstn, true}, {cadRvxCad, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Platform);
        CadPlatform = c.Platform;
        emit window->FileMenu->aboutToShow();
        EXPECT_EQ(import->isEnabled(), c.Enabled);
        EXPECT_EQ(exportItem->isEnabled(), c.Enabled);
    }
    CadPlatform = cadRvxCad;
    const std::shared_ptr<ICadModelDocument> before = window->CadDoc;
    talvanetest::TTalvaneMessages messages;
    EXPECT_FALSE(window->ImportCadDrawing());
    EXPECT_FALSE(window->ExportCadDrawing());
    EXPECT_EQ(window->CadDoc, before);
    EXPECT_TRUE(messages.Texts.isEmpty());
}

// An export that does not end in full is said to the user, in the status bar and a message: the
// host's import fails, or no CAD program answers (an error); the host's import leaves out an
// object, so that the drawing's handles could not be given to the entities (a warning: the
// drawing did reach the CAD program).
TEST_F(TalvaneCadExchangeTest, ExportThatDoesNotEndInFullIsReported)
{
    enum class THost { Fails, Gone, DropsAnObject };
    const QString failed = QStringLiteral("Nie udało się przenieść rysunku do programu CAD.");
    const QString noHandles =
        QStringLiteral("Rysunek przeniesiono do programu CAD, ale nie wszystkie obiekty otrzymały jego uchwyty.");
    const struct {
        const char *Name;
        THost Host;
        QString Said;
        TMsgDlgType Kind;
    } cases[] = {
        {"the host's import fails", THost::Fails, failed, TMsgDlgType::mtError},
        {"no CAD program answers", THost::Gone, failed, TMsgDlgType::mtError},
        {"the host's import leaves out the second object", THost::DropsAnObject, noHandles, TMsgDlgType::mtWarning},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(THostColumn::Acad);
        switch (c.Host) {
        case THost::Fails:
            FailCalls({{QStringLiteral("Document.Import"), {0}},
                       {QStringLiteral("ModelSpace.InsertBlock"), {0}},
                       {QStringLiteral("Document.SendCommand"), {0}}});
            break;
        case THost::Gone:
            Host.reset();
            break;
        case THost::DropsAnObject:
            Host->SetImportDropsObject(2);
            break;
        }
        TTalvaneFrm *window = WindowWithDrawing(true);
        talvanetest::TTalvaneMessages messages;
        CadColorsAreUstn = true;
        EXPECT_FALSE(window->ExportCadDrawing());
        EXPECT_TRUE(CadColorsAreUstn);
        ASSERT_EQ(messages.Texts.size(), 1) << messages.Texts.join(u'\n').toStdString();
        EXPECT_TRUE(messages.Texts.first().startsWith(c.Said)) << messages.Texts.first().toStdString();
        EXPECT_EQ(messages.Types.first(), c.Kind);
        EXPECT_TRUE(StatusText(window).contains(c.Said)) << StatusText(window).toStdString();
        EXPECT_FALSE(StatusText(window).contains(QStringLiteral("Rysunek przeniesiono do programu CAD:")))
            << StatusText(window).toStdString();
        EXPECT_EQ(window->CadDoc->Get_ModelSpace()->Get_Count(), 6);
        if (c.Host == THost::DropsAnObject) {
            // The rest did reach the drawing: the host holds all but the object it left out.
            EXPECT_EQ(HostDrawing().size(), 5);
        }
        Windows.clear();
    }
}

// On MicroStation the link's setting that the model's colours are colour numbers of the CAD
// program changes how colours are read: the import reads them as plain colours whatever the
// setting says, and leaves the setting as it was.
TEST_F(TalvaneCadExchangeTest, ImportReadsColoursAsPlainColoursWhateverTheLinkSetting)
{
    UseColumn(THostColumn::UstnCom);
    TTalvaneFrm *source = WindowWithDrawing(false);
    const auto circle = source->CadDoc->Get_ModelSpace()->Item(4);
    ASSERT_EQ(circle->Get_EntityType(), cmeCircle);
    circle->Set_Color(1);
    ASSERT_TRUE(source->ExportCadDrawing());
    // MicroStation keeps the block's attributes as texts of their own: the circle is found by kind.
    const auto circleColour = [](const std::shared_ptr<ICadModelDocument> &aDrawing) {
        const auto space = aDrawing ? aDrawing->Get_ModelSpace() : nullptr;
        for (int i = 0; space && i < space->Get_Count(); ++i)
            if (space->Item(i)->Get_EntityType() == cmeCircle)
                return int(space->Item(i)->Get_Color());
        return -1;
    };
    const auto readColour = [&circleColour](bool aUstnColours) {
        CadColorsAreUstn = aUstnColours;
        std::shared_ptr<ICadModelDocument> read;
        ReadCadDrawingDocument(false, read);
        return circleColour(read);
    };
    const int plain = readColour(false);
    const int asUstn = readColour(true);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(asUstn, AciToUstnColor(1));

    CadColorsAreUstn = true;
    TTalvaneFrm *target = NewWindow();
    ASSERT_TRUE(target->ImportCadDrawing());
    EXPECT_TRUE(CadColorsAreUstn);
    EXPECT_EQ(circleColour(target->CadDoc), plain);
}
