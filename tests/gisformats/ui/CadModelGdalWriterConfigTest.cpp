/*
 * Drives the export form over a small in-memory drawing and checks both what the form shows and
 * what it writes. A fake client application collects the form's message boxes, and a scope object
 * answers its file dialogs, so the exports run without a user. The tests tick layers, press OK,
 * then compare the recorded dialogs and messages with the files in a temporary folder, in two
 * cases reading them back through GDAL. The application object and the dialog hook are set for the
 * whole process, so tests that export must create the scope before the form and keep it alive
 * longer.
 */
#include "CadModelGdalWriterConfig.h"

#include "../GdalTestSupport.h"
#include "CadClientApplicationIntf.h"
#include "CadModelGdalWriterConfig2.h"
#include "CadModelImpl.h"
#include "FileDialogs.h"
#include "UiTestSupport.h"

#include <gdal_priv.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace gdaltest;

namespace {

using TConfigForm = TFrmCadModelGdalWriterConfig;

/// Keeps the message boxes the form shows instead of showing them.
class TGdalWriterConfigMessages : public ICadClientApplication
{
public:
    struct TMessage
    {
        QString Text;
        TMsgDlgType Type;
    };
    std::vector<TMessage> Messages;

    // Answers at once with mrOk, so the code that shows a box carries on as if the user had
    // confirmed it, and a test never blocks. The buttons and the last argument are ignored; only
    // the text and the type are kept.
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons, int) override
    {
        Messages.push_back({Msg, DlgType});
        return mrOk;
    }
    // The stay-on-top calls have no window to act on here, so they do nothing and the state is
    // reported as off.
    void AppBringToFront(bool) override {}
    void AppSendToBack(bool) override {}
    void DisableStayOnTop() override {}
    void RestoreStayOnTop() override {}
    bool Get_StayOnTop() override { return false; }
};

/// Registers the message recorder and answers the file dialogs for one test; the dialogs asked
/// are kept (title, label, folder mode, filters, proposed name).
struct TGdalWriterConfigScope
{
    // One entry per dialog opened. The hook fills it by position, so the order of these fields
    // must match the order of the values there; four of them are QString, and the compiler would
    // not notice a swap.
    struct TAsked
    {
        QString Title, Label, Proposed, DefaultSuffix;
        QStringList Filters;
        bool Folder = false;
    };
    // Shared with the application registry, so the test can still read the recorded messages
    // through its own pointer.
    std::shared_ptr<TGdalWriterConfigMessages> Messages = std::make_shared<TGdalWriterConfigMessages>();
    std::vector<TAsked> Asked;
    QString Answer;  // empty: the user cancels
    // Filled only for forms passed to Watch; for another form this list stays empty whatever the
    // form does.
    QStringList OpenedFolders;

    // The hook captures this object by address, so the scope must stay where it was built until
    // its destructor removes the hook.
    TGdalWriterConfigScope()
    {
        SetCadClientApplication(Messages);
        SetFileDialogHook([this](TFileDialogEx &aDialog, QString &aChosen) {
            Asked.push_back({aDialog.windowTitle(), aDialog.labelText(QFileDialog::FileName), aDialog.FileName(),
                             aDialog.defaultSuffix(), aDialog.nameFilters(),
                             aDialog.fileMode() == QFileDialog::Directory});
            // The answer is handed over even when empty; it is the returned false that tells the
            // dialog code the user cancelled.
            aChosen = Answer;
            return !Answer.isEmpty();
        });
    }
    // Takes both registrations back, or the next test would call a hook that points into a
    // destroyed scope.
    ~TGdalWriterConfigScope()
    {
        SetFileDialogHook({});
        SetCadClientApplication(nullptr);
    }
    // Replaces the form's folder-opening callback, so no file manager starts and the folder is
    // only noted. The callback points to this scope, so the form has to be destroyed first;
    // declaring the scope before the form gives that order.
    void Watch(TConfigForm &aForm)
    {
        aForm.OnOpenFolder = [this](const QString &aFolder) { OpenedFolders << aFolder; };
    }
};

/// Layers whose first entity decides how they are listed: a closed polyline, an open one, a
/// block reference, a text, a point, and an arc.
std::shared_ptr<CmDocument> GdalWriterConfigDrawing()
{
    auto document = CmDocument::Create();
    const auto space = document->Get_ModelSpace();
    // A square of 10 by 10. It counts as a polygon because of the closed flag set next, not
    // because its last point repeats the first.
    auto building = space->Add3DPoly(TCadPoint3DArray{{100, 100, 0}, {110, 100, 0}, {110, 110, 0}, {100, 110, 0}});
    building->Set_Closed(true);
    building->Set_LayerName(QStringLiteral("Budynki"));
    // The text before the equals sign becomes the attribute name and the rest its value; the
    // shapefile test reads the field Nazwa back. The Polish letters also show that the encoding
    // survives the export.
    building->Set_XDataString(QStringLiteral("Nazwa=Dom Żółty"));
    auto road = space->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {50, 20, 0}});
    road->Set_LayerName(QStringLiteral("Drogi"));
    road->Set_XDataString(QStringLiteral("Nazwa=Polna"));
    auto tree = space->InsertBlock({5, 5, 0}, QStringLiteral("Drzewo"), 1, 1, 1, 0);
    tree->Set_LayerName(QStringLiteral("Drzewa"));
    auto label = space->AddText(QStringLiteral("Łąka"), {20, 20, 0}, 2);
    label->Set_LayerName(QStringLiteral("Opisy"));
    auto station = space->AddPoint({1, 1, 0});
    station->Set_LayerName(QStringLiteral("Osnowa"));
    // A quarter circle of radius 10 around (200, 200). The shapefile test measures the exported
    // vertices against these numbers, so the two must change together.
    auto arc = space->AddArc({200, 200, 0}, 10, 0, M_PI / 2);
    arc->Set_LayerName(QStringLiteral("Łuki"));
    // A known handle, so a test can tell that the polyline standing in for the arc still carries
    // the arc's identity.
    arc->Set_Handle(QStringLiteral("A7"));
    // The road layer goes on with a text: its first entity already made it a line layer.
    auto roadName = space->AddText(QStringLiteral("Polna"), {25, 10, 0}, 2);
    roadName->Set_LayerName(QStringLiteral("Drogi"));
    return document;
}

std::shared_ptr<ICadModelEntities> GdalWriterConfigEntities(const std::shared_ptr<CmDocument> &aDocument)
{
    return std::dynamic_pointer_cast<ICadModelEntities>(aDocument->Get_ModelSpace());
}

// Names of plain files only, sorted, so a test can compare the whole list with an expected one;
// subfolders are not reported.
QStringList GdalWriterConfigFiles(const QString &aFolder)
{
    return QDir(aFolder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(GdalWriterConfig, ListsEveryLayerOnceUnderTheKindOfItsFirstEntity)
{
    const auto document = GdalWriterConfigDrawing();
    TConfigForm form(nullptr, GdalWriterConfigEntities(document), TConfigForm::efSHP);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Wybierz warstwy do exportu");
    EXPECT_GE(form.minimumWidth(), 576);
    // Seven entities give six names, because Drogi holds both a line and a text and is listed
    // once.
    EXPECT_EQ(form.ListedNames(), QStringList({"Budynki", "Drogi", "Drzewa", "Opisy", "Osnowa", "Łuki"}));
    EXPECT_EQ(form.CheckedNames(), form.ListedNames()) << "all ticked when shown";
    EXPECT_TRUE(form.ButtonOK->isEnabled());
    // Meaningful only after show(), since a child of a hidden window reports itself as not visible
    // in any case.
    EXPECT_FALSE(form.pbMain->isVisible());

    // Two rows are easy to get wrong: the point layer Osnowa is expected among the polygons, not
    // the symbols, and Drogi stays a line layer although its second entity is a text.
    const struct
    {
        const char *Layer;
        TConfigForm::TEntityType Type;
        const char *Caption;
    } cases[] = {
        {"Budynki", TConfigForm::etShape, "Poligony"}, {"Drogi", TConfigForm::etLine, "Linie"},
        {"Drzewa", TConfigForm::etSymbol, "Punkty"},   {"Opisy", TConfigForm::etText, "Teksty"},
        {"Osnowa", TConfigForm::etShape, "Poligony"},  {"Łuki", TConfigForm::etLine, "Linie"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(form.LayerType(QString::fromUtf8(c.Layer)), c.Type) << c.Layer;
        EXPECT_EQ(form.TypeName(c.Type), QString::fromUtf8(c.Caption)) << c.Layer;
    }

    // The arc is listed (and later written) as a polyline that keeps its layer and handle.
    bool arcFound = false;
    // Goes through the form's own entity list rather than the drawing, because that is where the
    // arc has been replaced. The flag makes the test fail if no entity on the layer is met at all.
    for (int i = 0; i < form.Entities()->Get_Count(); ++i) {
        const auto entity = form.Entities()->Item(i);
        if (entity->Get_LayerName() == QStringLiteral("Łuki")) {
            arcFound = true;
            EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelPolylineEntity>(entity));
            EXPECT_EQ(entity->Get_Handle(), "A7");
        }
    }
    EXPECT_TRUE(arcFound);
    // The same seven the drawing was built with: the polyline takes the arc's place instead of
    // being added beside it.
    EXPECT_EQ(form.Entities()->Get_Count(), 7);

    // The options start from the writer's defaults: the layer unticked, the display properties ticked.
    EXPECT_FALSE(form.MenuItemSaveLayernameAsAttribute->isChecked());
    EXPECT_TRUE(form.MenuItemSaveGraphicAsProp->isChecked());
    EXPECT_EQ(form.MenuItemSaveLayernameAsAttribute->text(), "Zapisz nazwę warstwy jako atrybut");
    EXPECT_EQ(form.MenuItemSaveGraphicAsProp->text(), "Zapisz graficzne cechy elementu jako atrybuty");
    EXPECT_EQ(form.ButtonTypes->text(), "Typy");
    EXPECT_EQ(form.EditFilter->toolTip(), "Wpisz tekst i naciśnij Enter");
    uitest::SaveArtifact(&form, QStringLiteral("FrmCadModelGdalWriterConfig"));
}

TEST(GdalWriterConfig, MenuTicksAllNoneOrTheOppositeAndOkFollowsTheTicks)
{
    const auto document = GdalWriterConfigDrawing();
    TConfigForm form(nullptr, GdalWriterConfigEntities(document), TConfigForm::efGML);
    form.show();
    form.MenuItemUncheckAll->trigger();
    EXPECT_TRUE(form.CheckedNames().isEmpty());
    EXPECT_FALSE(form.ButtonOK->isEnabled());
    // Row 1 is Drogi, the second listed name. One tick is enough to enable OK again.
    form.chklstMain->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.CheckedNames(), QStringList({"Drogi"}));
    EXPECT_TRUE(form.ButtonOK->isEnabled());
    // Only Drogi was ticked, so the swap must leave exactly the other five.
    form.MenuItemSwapSelection->trigger();
    EXPECT_EQ(form.CheckedNames(), QStringList({"Budynki", "Drzewa", "Opisy", "Osnowa", "Łuki"}));
    form.MenuItemSelectAll->trigger();
    EXPECT_EQ(form.CheckedNames(), form.ListedNames());
    EXPECT_TRUE(form.ButtonOK->isEnabled());
}

TEST(GdalWriterConfig, FilterRebuildsTheListAfterAPauseOrAtEnterKeepingTicks)
{
    const auto document = GdalWriterConfigDrawing();
    TConfigForm form(nullptr, GdalWriterConfigEntities(document), TConfigForm::efSHP);
    form.show();
    // The order of the names given here does not matter; CheckedNames reports them in list order.
    form.SetCheckedNames({"Drogi", "Budynki"});
    // Lower-case "dr" has to match Drogi and Drzewa, so the filter ignores case.
    QTest::keyClicks(form.EditFilter, QStringLiteral("dr"));
    EXPECT_EQ(form.ListedNames().size(), 6) << "not rebuilt while typing";
    EXPECT_TRUE(form.tmrFilter->isActive());
    EXPECT_EQ(form.tmrFilter->interval(), 1500);
    // Shorter than the 1500 ms interval, so the list must still be whole. About 500 ms then
    // remain, and the 3000 ms limit below leaves room for a slow machine.
    QTest::qWait(1000);
    EXPECT_EQ(form.ListedNames().size(), 6) << "within the pause";
    QTRY_COMPARE_WITH_TIMEOUT(form.ListedNames(), QStringList({"Drogi", "Drzewa"}), 3000);
    EXPECT_EQ(form.CheckedNames(), QStringList({"Drogi"})) << "earlier ticks of listed names kept";
    // Drogi is still ticked at this point, yet OK is off: rebuilding the list disables it, and
    // only a later change of a tick turns it on.
    EXPECT_FALSE(form.ButtonOK->isEnabled()) << "OK waits for a change of a tick";
    // Row numbers now refer to the filtered list, so row 1 is Drzewa.
    form.chklstMain->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form.ButtonOK->isEnabled());

    // Enter filters at once (in upper case too) and does not close the form; a tick is kept only
    // while its name is listed, so Budynki, filtered out above, comes back unticked.
    form.EditFilter->clear();
    QTest::keyClicks(form.EditFilter, QStringLiteral("KI"));
    // Enter must stop the pending timer as well as filter; otherwise the list would be rebuilt a
    // second time later. In a dialog Enter can also press the default button, hence the check that
    // the form is still visible.
    QTest::keyClick(form.EditFilter, Qt::Key_Return);
    EXPECT_FALSE(form.tmrFilter->isActive());
    EXPECT_EQ(form.ListedNames(), QStringList({"Budynki", "Łuki"}));
    EXPECT_TRUE(form.CheckedNames().isEmpty());
    EXPECT_TRUE(form.isVisible());
    form.chklstMain->item(1)->setCheckState(Qt::Checked);

    // Calling ApplyFilter directly avoids waiting for the timer. Only Łuki comes back ticked,
    // because it was the only tick in the list just before this rebuild.
    form.EditFilter->clear();
    form.ApplyFilter();
    EXPECT_EQ(form.ListedNames().size(), 6);
    EXPECT_EQ(form.CheckedNames(), QStringList({"Łuki"}));
}

TEST(GdalWriterConfig, TypesDialogChoosesTheKindsOfLayersListed)
{
    const auto document = GdalWriterConfigDrawing();
    TConfigForm form(nullptr, GdalWriterConfigEntities(document), TConfigForm::efSHP);
    form.show();
    QStringList items;
    QStringList checked;
    // Both start with the opposite of the expected value, so the test fails if the handler never
    // runs.
    bool okAtStart = false, okWithNone = true;
    QString caption;
    // The handler must be in place before the click, because the click does not return until the
    // dialog has closed. By then the variables captured by reference are filled and can be
    // checked.
    uitest::OnNextModal([&](QWidget *aWindow) {
        auto *dialog = qobject_cast<TfrmCadModelGdalWriterConfig2 *>(aWindow);
        // Inside the lambda a failed ASSERT leaves only the lambda, not the test; the checks after
        // the click still run.
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        for (int i = 0; i < dialog->clbList->count(); ++i) {
            items << dialog->clbList->item(i)->text();
            if (dialog->clbList->item(i)->checkState() == Qt::Checked)
                checked << dialog->clbList->item(i)->text();
        }
        okAtStart = dialog->ButtonOK->isEnabled();
        // Clears every kind first to read the state of OK with nothing ticked, then ticks the two
        // wanted ones, without which OK could not be clicked.
        for (int i = 0; i < dialog->clbList->count(); ++i)
            dialog->clbList->item(i)->setCheckState(Qt::Unchecked);
        okWithNone = dialog->ButtonOK->isEnabled();
        dialog->clbList->item(2)->setCheckState(Qt::Checked);  // Punkty
        dialog->clbList->item(3)->setCheckState(Qt::Checked);  // Teksty
        EXPECT_EQ(dialog->ButtonOK->text(), "&OK");
        uitest::SaveArtifact(dialog, QStringLiteral("FrmCadModelGdalWriterConfig2"));
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
    }, &form);
    QTest::mouseClick(form.ButtonTypes, Qt::LeftButton);
    EXPECT_EQ(caption, "Typy");
    EXPECT_EQ(items, QStringList({"Linie", "Poligony", "Punkty", "Teksty"}));
    EXPECT_EQ(checked, items) << "all kinds at start";
    EXPECT_TRUE(okAtStart);
    EXPECT_FALSE(okWithNone);
    // The choice is a bit mask with one bit per entity type, at the position of the enum value.
    EXPECT_EQ(form.TypesOnly(), (1u << TConfigForm::etSymbol) | (1u << TConfigForm::etText));
    // Drogi is left out although it contains a text, since a layer is judged by its first entity
    // only.
    EXPECT_EQ(form.ListedNames(), QStringList({"Drzewa", "Opisy"}));
    EXPECT_EQ(form.CheckedNames(), form.ListedNames()) << "the ticks of the names still listed";
}

TEST(GdalWriterConfig, TypesDialogStartsWithOkOnlyWhenSomethingIsTicked)
{
    TfrmCadModelGdalWriterConfig2 dialog;
    for (const char *name : {"Linie", "Poligony"}) {
        // Passing the list as parent adds the item and gives the list ownership, so nothing is
        // deleted here.
        auto *item = new QListWidgetItem(QString::fromUtf8(name), dialog.clbList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Tool));
    dialog.show();
    EXPECT_FALSE(dialog.ButtonOK->isEnabled());
    dialog.clbList->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.ButtonOK->isEnabled());
}

TEST(GdalWriterConfig, ShapefilesOfTheTickedLayersGoToTheChosenFolderWhichIsThenOpened)
{
    // Declared first and so destroyed last: the datasets opened below are closed before the folder
    // and its files are removed.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TGdalWriterConfigScope scope;
    scope.Answer = folder.path();
    const auto document = GdalWriterConfigDrawing();
    TConfigForm form(nullptr, GdalWriterConfigEntities(document), TConfigForm::efSHP);
    scope.Watch(form);
    form.show();
    form.SetCheckedNames({"Budynki", "Drogi", "Drzewa", "Łuki"});
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);

    // Stops the test when no dialog was recorded, because the lines below index the first entry.
    ASSERT_EQ(scope.Asked.size(), 1u);
    EXPECT_TRUE(scope.Asked[0].Folder);
    EXPECT_EQ(scope.Asked[0].Title, "Eksport");
    EXPECT_EQ(scope.Asked[0].Label, "Wybierz folder docelowy");
    EXPECT_EQ(form.FolderName(), folder.path());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The text after << is evaluated only when the check fails, that is when there is a message,
    // so front() is not called on an empty vector.
    EXPECT_TRUE(scope.Messages->Messages.empty()) << scope.Messages->Messages.front().Text.toStdString();
    EXPECT_EQ(scope.OpenedFolders, QStringList({folder.path()}));
    // Entities are counted, not layers: one each for Budynki, Drzewa and Łuki and two for Drogi
    // make 5.
    EXPECT_EQ(form.pbMain->maximum(), 5) << "the entities of the ticked layers";
    EXPECT_EQ(form.pbMain->value(), 5);

    const QStringList files = GdalWriterConfigFiles(folder.path());
    // A shapefile holds a single kind of geometry, so Drogi is split into a line file and a text
    // file with a suffix, while layers of one kind keep their plain name.
    for (const char *expected : {"Budynki.shp", "Drogi_Line.shp", "Drogi_Text.shp", "Drzewa.shp", "Łuki.shp"})
        EXPECT_TRUE(files.contains(QString::fromUtf8(expected))) << expected << " in " << files.join(' ').toStdString();
    // Compares the start of the name, so companion files such as .dbf and .shx of an unticked
    // layer are caught too.
    for (const QString &file : files)
        EXPECT_FALSE(file.startsWith(QStringLiteral("Opisy")) || file.startsWith(QStringLiteral("Osnowa"))) << file.toStdString();

    // GDAL reads the building back as a polygon with its attribute, the arc as a many-vertex line.
    TDataset buildings = OpenVector(folder.filePath(QStringLiteral("Budynki.shp")));
    ASSERT_TRUE(buildings);
    OGRLayer *layer = buildings->GetLayer(0);
    // GetNextFeature hands the feature over to the caller, so it goes straight into a unique_ptr.
    std::unique_ptr<OGRFeature> building(layer->GetNextFeature());
    ASSERT_TRUE(building);
    // wkbFlatten drops the Z flag, so the check holds for a 2D and a 3D polygon alike.
    EXPECT_EQ(wkbFlatten(building->GetGeometryRef()->getGeometryType()), wkbPolygon);
    EXPECT_EQ(QString::fromUtf8(building->GetFieldAsString("Nazwa")), "Dom Żółty");
    // GetFieldIndex gives -1 for a field that does not exist, so 0 or more means present and below
    // 0 means absent.
    EXPECT_GE(layer->GetLayerDefn()->GetFieldIndex("CAD_Color"), 0) << "display properties ticked by default";
    EXPECT_LT(layer->GetLayerDefn()->GetFieldIndex("Layer"), 0);

    TDataset arcs = OpenVector(folder.filePath(QStringLiteral("Łuki.shp")));
    ASSERT_TRUE(arcs);
    std::unique_ptr<OGRFeature> arc(arcs->GetLayer(0)->GetNextFeature());
    ASSERT_TRUE(arc);
    auto *line = dynamic_cast<OGRLineString *>(arc->GetGeometryRef());
    ASSERT_NE(line, nullptr);
    EXPECT_GT(line->getNumPoints(), 5);
    // Each vertex must lie about 10 from the centre (200, 200); the point (210, 200), for example,
    // gives hypot(10, 0) = 10.
    for (int i = 0; i < line->getNumPoints(); ++i)
        EXPECT_NEAR(std::hypot(line->getX(i) - 200, line->getY(i) - 200), 10, 0.11) << i;
}

TEST(GdalWriterConfig, GeoJsonAsksForAFileProposingTheOnlyTickedLayer)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TGdalWriterConfigScope scope;
    const auto document = GdalWriterConfigDrawing();

    // Two layers: no name proposed; the user cancels, nothing is written and nothing said.
    {
        TConfigForm form(nullptr, GdalWriterConfigEntities(document), TConfigForm::efGeoJson);
        scope.Watch(form);
        form.show();
        form.SetCheckedNames({"Budynki", "Drogi"});
        // The scope's answer is still empty here, so the hook returns false and the form sees a
        // cancelled dialog.
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        ASSERT_EQ(scope.Asked.size(), 1u);
        EXPECT_FALSE(scope.Asked[0].Folder);
        EXPECT_EQ(scope.Asked[0].Proposed, "");
        EXPECT_EQ(scope.Asked[0].Filters, QStringList({"GeoJSON (*.geojson)"}));
        EXPECT_EQ(scope.Asked[0].DefaultSuffix, "geojson");
        EXPECT_EQ(form.OutputFormat(), TMultiLayerMode::mlFile);
        EXPECT_TRUE(scope.Messages->Messages.empty());
        EXPECT_TRUE(scope.OpenedFolders.isEmpty());
        EXPECT_TRUE(GdalWriterConfigFiles(folder.path()).isEmpty());
    }

    // One layer: its name is proposed; the layer attribute on, the display properties off.
    const QString target = folder.filePath(QStringLiteral("drogi.geojson"));
    // Differs from the proposed name in its first letter, so the file read back below shows that
    // the user's choice is used and not the proposal.
    scope.Answer = target;
    TConfigForm form(nullptr, GdalWriterConfigEntities(document), TConfigForm::efGeoJson);
    scope.Watch(form);
    form.show();
    form.SetCheckedNames({"Drogi"});
    // Each trigger flips an option, so starting from the defaults, off and on, the two end up on
    // and off.
    form.MenuItemSaveLayernameAsAttribute->trigger();
    form.MenuItemSaveGraphicAsProp->trigger();
    EXPECT_TRUE(form.MenuItemSaveLayernameAsAttribute->isChecked());
    EXPECT_FALSE(form.MenuItemSaveGraphicAsProp->isChecked());
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
    // The scope outlives both forms and keeps counting: entry 0 belongs to the cancelled dialog,
    // entry 1 to this one.
    ASSERT_EQ(scope.Asked.size(), 2u);
    EXPECT_EQ(scope.Asked[1].Proposed, "Drogi");
    EXPECT_TRUE(scope.Messages->Messages.empty()) << scope.Messages->Messages.front().Text.toStdString();
    EXPECT_TRUE(scope.OpenedFolders.isEmpty()) << "a file export opens no folder";

    TDataset written = OpenVector(target);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->GetLayerCount(), 1);
    OGRLayer *layer = written->GetLayer(0);
    // GeoJSON can mix geometries, so the line and the text that a shapefile export splits in two
    // stay together in one layer.
    EXPECT_EQ(layer->GetFeatureCount(), 2) << "the line and the text of the layer";
    EXPECT_GE(layer->GetLayerDefn()->GetFieldIndex("Layer"), 0);
    EXPECT_LT(layer->GetLayerDefn()->GetFieldIndex("CAD_Color"), 0);
    // Puts the read position back at the first feature, so the loop does not depend on what the
    // calls above did with it.
    layer->ResetReading();
    // The next feature is fetched before reset deletes the current one; a null at the end of the
    // layer stops the loop.
    for (std::unique_ptr<OGRFeature> feature(layer->GetNextFeature()); feature; feature.reset(layer->GetNextFeature()))
        EXPECT_EQ(QString::fromUtf8(feature->GetFieldAsString("Layer")), "Drogi");
}

TEST(GdalWriterConfig, BadTargetsAndNoTickedLayerAreReportedAndNothingIsWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TGdalWriterConfigScope scope;
    const auto document = GdalWriterConfigDrawing();

    // A folder that cannot be made (a file stands where its parent should be).
    QFile blocker(folder.filePath(QStringLiteral("plik")));
    // Opening for writing creates the empty file, which is all that is needed to block a folder of
    // the same name.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    scope.Answer = folder.filePath(QStringLiteral("plik/eksport"));
    {
        TConfigForm form(nullptr, GdalWriterConfigEntities(document), TConfigForm::efGML);
        scope.Watch(form);
        form.show();
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        ASSERT_EQ(scope.Messages->Messages.size(), 1u);
        EXPECT_EQ(scope.Messages->Messages[0].Type, TMsgDlgType::mtError);
        EXPECT_TRUE(scope.Messages->Messages[0].Text.contains(QStringLiteral("plik/eksport")))
            << scope.Messages->Messages[0].Text.toStdString();
        EXPECT_TRUE(scope.OpenedFolders.isEmpty()) << "a failed export opens no folder";
        // The form must be usable again after the failure, so the user can pick another target.
        EXPECT_TRUE(form.isEnabled());
        EXPECT_EQ(GdalWriterConfigFiles(folder.path()), QStringList({"plik"}));
    }

    // No layer ticked (OK pressed some other way than the button): said, nothing asked or written.
    scope.Messages->Messages.clear();
    // A valid folder this time, so an empty result can only come from the missing ticks and not
    // from a bad target.
    scope.Answer = folder.path();
    TConfigForm form(nullptr, GdalWriterConfigEntities(document), TConfigForm::efSHP);
    scope.Watch(form);
    form.show();
    form.MenuItemUncheckAll->trigger();
    // Called directly because OK is disabled with nothing ticked, and a click on a disabled button
    // would do nothing.
    form.accept();
    ASSERT_EQ(scope.Messages->Messages.size(), 1u);
    EXPECT_EQ(scope.Messages->Messages[0].Text, "Nie zaznaczono żadnej warstwy do eksportu.");
    // Asked was not cleared along with the messages, so the count of 1 is the dialog of the first
    // form.
    EXPECT_EQ(scope.Asked.size(), 1u) << "only the first form asked for a target";
    EXPECT_EQ(GdalWriterConfigFiles(folder.path()), QStringList({"plik"}));
    EXPECT_TRUE(scope.OpenedFolders.isEmpty());
}

// A run that writes with a loss (a value longer than a shapefile's field holds) says so when it
// ends.
TEST(GdalWriterConfig, WhatIsWrittenWithALossIsToldAtTheEnd)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TGdalWriterConfigScope scope;
    scope.Answer = folder.path();
    auto document = CmDocument::Create();
    auto well = document->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {5, 5, 0}});
    well->Set_LayerName(QStringLiteral("Studnie"));
    // 300 characters, 46 more than the 254 a text field of a shapefile can hold. The layer is
    // ticked by default, so nothing has to be chosen before OK.
    well->Set_XDataString(QStringLiteral("Opis=") + QString(300, QLatin1Char('x')));
    TConfigForm form(nullptr, GdalWriterConfigEntities(document), TConfigForm::efSHP);
    scope.Watch(form);
    form.show();
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
    // The loss does not stop the export: the file must be there, and the single message comes in
    // addition to it.
    ASSERT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("Studnie.shp"))));
    ASSERT_EQ(scope.Messages->Messages.size(), 1u);
    // Looks only for the limit, so the wording of the message can change without breaking the
    // test.
    EXPECT_TRUE(scope.Messages->Messages.front().Text.contains(QStringLiteral("254")))
        << scope.Messages->Messages.front().Text.toStdString();
}
