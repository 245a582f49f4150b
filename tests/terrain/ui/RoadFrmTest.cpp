// The road window headless: its settings as a run reads them, the enabling of its buttons and
// groups, the refusals (spacing, heights without points), the stored controls and the CSV export.
#include "RoadFrm.h"

#include "AppIniFile.h"
#include "GeoTable.h"
#include "StdDialogs.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The test framework makes a new fixture object for each test, so each one starts with its own
// empty temporary directory. Values stored by one test therefore cannot change the defaults
// another one expects.
class RoadFrmTest : public ::testing::Test
{
protected:
    // Runs before the test body, so every road window created there finds its ini file in the
    // temporary directory and not in a user's own settings.
    void SetUp() override { InitAppIniFile(Dir.filePath(QStringLiteral("Carthis"))); }
    void TearDown() override
    {
        // The hook set in RefusalsAndTheStoredControls captures a list local to that test by
        // reference. It has to be dropped here, because the list is gone by the time another test
        // could trigger a message.
        SetMessageDialogHook({});
        DoneAppIniFile();
    }
    // Destroyed with the fixture, after TearDown, so the directory still exists while
    // DoneAppIniFile runs.
    QTemporaryDir Dir;
};

} // namespace

TEST_F(RoadFrmTest, SettingsReadAsARunTakesThem)
{
    TRoadFrm form;
    // Settings() reads the controls at the moment of the call. The result is a snapshot, which is
    // why it is read again after the fields are edited below.
    TRoadSettings s = form.Settings();
    // The defaults: sizes with a decimal comma, empty colours as the active colour.
    EXPECT_DOUBLE_EQ(s.PzTh, 1.6);
    EXPECT_DOUBLE_EQ(s.KmTh, 1.25);
    EXPECT_DOUBLE_EQ(s.PzOd, 40);
    EXPECT_DOUBLE_EQ(s.WlOd, 35);
    EXPECT_DOUBLE_EQ(s.PoOd, 30);
    EXPECT_DOUBLE_EQ(s.P2o, 10);
    EXPECT_DOUBLE_EQ(s.P2h, 1);
    // -1 is the value an empty colour field reads as.
    EXPECT_EQ(s.PzCo, -1);
    EXPECT_EQ(s.Precision, 2);
    EXPECT_TRUE(s.DescToLeft);
    EXPECT_TRUE(s.DrawDescriptions && s.DrawMileage && s.DrawArcVertices && s.OneAtATime);
    EXPECT_FALSE(s.CompleteHeights || s.FromEnd);

    // The next edits cover one kind of input each: a plain number, a word where a number belongs,
    // a negative number with a decimal comma, the other side for descriptions, and a name with
    // blanks around it.
    form.PzCo->setText(QStringLiteral("7"));
    form.PoLCo->setText(QStringLiteral("czerwony"));
    form.EditStartKilometer->setText(QStringLiteral("-50,5"));
    form.RadioButtonDescToRight->setChecked(true);
    form.PoLayer->setText(QStringLiteral(" POPRZ "));
    s = form.Settings();
    EXPECT_EQ(s.PzCo, 7);
    // A word that is no number is not refused; it falls back to the same -1 as an empty field.
    EXPECT_EQ(s.PoLCo, -1);
    EXPECT_DOUBLE_EQ(s.StartChainage, -50.5);
    EXPECT_FALSE(s.DescToLeft);
    // The blanks at both ends are trimmed off: " POPRZ " becomes "POPRZ".
    EXPECT_EQ(s.PoLayer, QStringLiteral("POPRZ"));
}

TEST_F(RoadFrmTest, ButtonsAndGroupsFollowTheChecks)
{
    TRoadFrm form;
    // Before an axis is picked the drawing buttons are off.
    EXPECT_FALSE(form.ButtonDrawMileage->isEnabled());
    EXPECT_FALSE(form.ButtonDrawCrossbars->isEnabled());
    EXPECT_FALSE(form.ButtonRenumberCrossbars->isEnabled());
    // Either check box sets the descriptions button on exactly when one of the two is checked.
    form.CheckBoxDrawMileage->click();
    // Both boxes start checked, as the defaults in the first test show. This click clears the
    // mileage box and leaves only the descriptions checked, so the button comes on while the
    // mileage fields go off.
    EXPECT_TRUE(form.ButtonDrawMileage->isEnabled());
    EXPECT_FALSE(form.KmLayer->isEnabled());
    form.CheckBoxDrawVerticesDescriptions->click();
    // Now neither box is checked, so there is nothing left for the button to draw.
    EXPECT_FALSE(form.ButtonDrawMileage->isEnabled());
    EXPECT_FALSE(form.PzLayer->isEnabled());
    // The arc vertices follow the descriptions too.
    EXPECT_FALSE(form.WlLayer->isEnabled());
    form.CheckBoxDrawVerticesDescriptions->click();
    // The arc vertices' own box was never cleared, so their fields return together with the
    // descriptions. WlLayer needs both boxes checked.
    EXPECT_TRUE(form.WlLayer->isEnabled());
    form.CheckBoxDrawArcVerticesDescriptions->click();
    // The dependence runs one way: clearing the arc vertices' box switches off their fields and
    // leaves those of the descriptions alone.
    EXPECT_FALSE(form.WlLayer->isEnabled());
    EXPECT_TRUE(form.PzLayer->isEnabled());
}

TEST_F(RoadFrmTest, RefusalsAndTheStoredControls)
{
    QStringList messages;
    // With the hook in place a message is recorded and answered at once; a real message box would
    // wait for a click that never comes in a headless run.
    SetMessageDialogHook([&](const QString &aText, TMsgDlgType, TMsgDlgButtons, qint64) {
        messages << aText;
        return int(mrOk);
    });
    TRoadFrm form;
    // A spacing that is not a positive number draws nothing and says so.
    for (const char *bad : {"0", "-25", "abc", ""})
        form.DrawCrossbarsEvery(QLatin1String(bad));
    // Zero, a negative number, a word and an empty text are each refused with one message, so four
    // calls leave four entries.
    EXPECT_EQ(messages.size(), 4);
    // value(0) gives an empty string when the list is empty, so a lost message shows up as a
    // failed comparison and not as an access out of range.
    EXPECT_EQ(messages.value(0), QStringLiteral("Długość odcinka musi być liczbą dodatnią."));
    EXPECT_EQ(form.Tool.Crossbars.Counter, 0);

    // Heights asked for without a point in the table: unchecked again.
    TGeoTable table;
    table.SetGeoTableType(gttMemory);
    table.SetActive(true);
    form.GeoTable = &table;
    // click() first checks the box as a user would, and the form then takes the check back. The
    // state read on the next line is therefore the one after the refusal.
    form.CheckBoxCrossbarsCompleteTableHeights->click();
    EXPECT_FALSE(form.CheckBoxCrossbarsCompleteTableHeights->isChecked());
    // A single point is enough for the same click to be accepted.
    table.AddPoint(QStringLiteral("1"), QString(), 1.0, 2.0, 3.0);
    form.CheckBoxCrossbarsCompleteTableHeights->click();
    EXPECT_TRUE(form.CheckBoxCrossbarsCompleteTableHeights->isChecked());

    // The 22 settings are kept when the window closes and come back when one is shown.
    EXPECT_EQ(form.StoredControls().size(), 22);
    // The stored values must differ from the defaults to prove anything: PoOd goes from 30 to 24,
    // for instance. The "Ł" also checks that a letter outside ASCII survives being written and
    // read.
    form.PzLayer->setText(QStringLiteral("OPISY Ł"));
    form.PoOd->setText(QStringLiteral("24"));
    form.EditP2c->setValue(9);
    form.show();
    form.close();
    // The second window shares nothing with the first but the ini file, so matching values can
    // only have come through it.
    TRoadFrm again;
    again.show();
    EXPECT_EQ(again.PzLayer->text(), QStringLiteral("OPISY Ł"));
    EXPECT_EQ(again.PoOd->text(), QStringLiteral("24"));
    EXPECT_EQ(again.EditP2c->value(), 9);
    again.close();
}

TEST_F(RoadFrmTest, ReportExportedAsCsv)
{
    TRoadFrm form;
    // The reports are filled by hand, so the grids and the export are tested without an axis or a
    // drawing.
    form.Tool.Crossbars.Report.push_back({"1", "0", "50.00", "101.00", "5500000.5", "7400000.25"});
    // The last value holds a semicolon and quotes, the characters that force a CSV field to be
    // quoted.
    form.Tool.MileageReport.push_back({"0.000", "0.000", "PZ1: km 0+000.00; \"x\""});
    form.FillReports();
    // Stops here if the row is absent, because item(0, 3) would then be null and the next line
    // would dereference it.
    ASSERT_EQ(form.GridP->rowCount(), 1);
    EXPECT_EQ(form.GridP->item(0, 3)->text(), QStringLiteral("101.00"));
    const QString path = Dir.filePath(QStringLiteral("l.csv"));
    ASSERT_TRUE(TRoadFrm::ExportGridToCsv(form.GridL, path));
    QFile file(path);
    // Opened without text mode, so the line ends are compared exactly as they are stored on every
    // platform.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The row has three values but four columns, since a running number goes in front. The
    // description contains the separator, so it is wrapped in quotes and its inner quotes are
    // doubled: "x" becomes ""x"". The last row ends with a line break too.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("l.p.;X;Y;opis\r\n1;0.000;0.000;\"PZ1: km 0+000.00; \"\"x\"\"\"\r\n"));
    uitest::SaveArtifact(&form, QStringLiteral("road_window"));
}

TEST_F(RoadFrmTest, PropertyPickersFillTheirOwnFields)
{
    TRoadFrm form;
    std::vector<TRoadPicker> asked;
    bool pickSomething = true;
    // Stands in for picking an element in the drawing. It notes which picker was asked for, and
    // returning false means that nothing was picked.
    form.PropertyPick = [&](TRoadPicker aPicker, TRoadPickedProperties &Picked) {
        asked.push_back(aPicker);
        if (!pickSomething)
            return false;
        Picked.Layer = QStringLiteral("Opisy Ł");
        Picked.Height = 2.5;
        Picked.Color = 3;
        return true;
    };
    // Each button, the picker it asks for and the fields it fills; every other field keeps its text.
    struct TPickerCase {
        QToolButton *Button;
        TRoadPicker Picker;
        // Filled and Expected run in parallel: the field at one index must receive the text at the
        // same index.
        std::vector<QLineEdit *> Filled;
        std::vector<QString> Expected;
    };
    // The three text pickers take layer, height and colour, the arc vertices' picker only the
    // layer, and the leader and line pickers only the colour. A height of 2.5 must appear as
    // "2,5", with the decimal comma that the fields use.
    const TPickerCase cases[] = {
        {form.ButtonVerticesDescriptionsMatchTextProperties, TRoadPicker::VerticesDescriptionsText,
         {form.PzLayer, form.PzTh, form.PzCo}, {QStringLiteral("Opisy Ł"), QStringLiteral("2,5"), QStringLiteral("3")}},
        {form.ButtonMileageMatchTextProperties, TRoadPicker::MileageText,
         {form.KmLayer, form.KmTh, form.KmCo}, {QStringLiteral("Opisy Ł"), QStringLiteral("2,5"), QStringLiteral("3")}},
        {form.ButtonCrossbarsMatchTextProperties, TRoadPicker::CrossbarsText,
         {form.PoLayer, form.PoTh, form.PoTCo}, {QStringLiteral("Opisy Ł"), QStringLiteral("2,5"), QStringLiteral("3")}},
        {form.ButtonArcVerticesDescriptionsMatchProperties, TRoadPicker::ArcVerticesDescriptions, {form.WlLayer},
         {QStringLiteral("Opisy Ł")}},
        {form.ButtonVerticesDescriptionsMatchLeaderProperties, TRoadPicker::VerticesDescriptionsLeader, {form.PzOCo},
         {QStringLiteral("3")}},
        {form.ButtonCrossbarsMatchProperties, TRoadPicker::CrossbarsLine, {form.PoLCo}, {QStringLiteral("3")}},
    };
    // The list includes PzOd, WlOd and PoOd, which no picker fills, so a button writing into a
    // neighbouring field is caught.
    const std::vector<QLineEdit *> all{form.PzLayer, form.PzTh,  form.PzCo,    form.PzOCo, form.PzOd,
                                       form.WlLayer, form.WlOd,  form.KmLayer, form.KmTh,  form.KmCo,
                                       form.PoOd,    form.PoLayer, form.PoTh,  form.PoTCo, form.PoLCo};
    for (const TPickerCase &c : cases) {
        // Checked before the next line reads the button's name, which would crash on a null
        // pointer.
        ASSERT_TRUE(c.Button);
        SCOPED_TRACE(c.Button->objectName().toStdString());
        EXPECT_EQ(c.Button->text(), QStringLiteral("<-"));
        // The dash differs from every value a picker can deliver here, so any write to a field is
        // visible.
        for (QLineEdit *edit : all)
            edit->setText(QStringLiteral("-"));
        // Nothing picked: nothing changes.
        pickSomething = false;
        // Cleared for each case, so the count of one below belongs to this click alone.
        asked.clear();
        c.Button->click();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], c.Picker);
        for (QLineEdit *edit : all)
            EXPECT_EQ(edit->text(), QStringLiteral("-"));
        pickSomething = true;
        c.Button->click();
        for (QLineEdit *edit : all) {
            // Example for the mileage button: KmTh is found at index 1 and must read "2,5", while
            // PzOd is not found and must still read "-".
            const auto at = std::find(c.Filled.begin(), c.Filled.end(), edit);
            const QString expected = at == c.Filled.end() ? QStringLiteral("-") : c.Expected[size_t(at - c.Filled.begin())];
            EXPECT_EQ(edit->text(), expected) << edit->objectName().toStdString();
        }
    }

    // An element that is no text leaves the size; an unknown colour empties the colour (the active one).
    form.PropertyPick = [](TRoadPicker, TRoadPickedProperties &Picked) {
        Picked.Layer = QStringLiteral("Linie");
        Picked.Height = -1;
        Picked.Color = -1;
        return true;
    };
    // The loop leaves a dash in this field, so a real size is put in before checking that it
    // stays.
    form.PzTh->setText(QStringLiteral("1,6"));
    form.ButtonVerticesDescriptionsMatchTextProperties->click();
    EXPECT_EQ(form.PzLayer->text(), QStringLiteral("Linie"));
    EXPECT_EQ(form.PzTh->text(), QStringLiteral("1,6"));
    EXPECT_EQ(form.PzCo->text(), QString());

    // The pickers follow their groups.
    form.CheckBoxDrawMileage->click();
    EXPECT_FALSE(form.ButtonMileageMatchTextProperties->isEnabled());
    form.CheckBoxDrawArcVerticesDescriptions->click();
    EXPECT_FALSE(form.ButtonArcVerticesDescriptionsMatchProperties->isEnabled());
    // The leader picker belongs to the descriptions group, so it stays on until the next click
    // clears that group's box.
    EXPECT_TRUE(form.ButtonVerticesDescriptionsMatchLeaderProperties->isEnabled());
    form.CheckBoxDrawVerticesDescriptions->click();
    EXPECT_FALSE(form.ButtonVerticesDescriptionsMatchTextProperties->isEnabled());
    EXPECT_FALSE(form.ButtonVerticesDescriptionsMatchLeaderProperties->isEnabled());
    // The crossbar picker depends on none of the three boxes cleared above.
    EXPECT_TRUE(form.ButtonCrossbarsMatchProperties->isEnabled());
}
