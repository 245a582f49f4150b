// The link's active settings against the CAD host on every road it plays: each setting lands in
// the host's drawing (read back from the saved drawing with ezdxf), GetCadActiveSettings reads
// them back in MicroStation's numbers, and a name the command line would run arrives as a name.
// On MicroStation over automation the levels (found, or added with their attributes), the line
// styles (a style the design file lacks refused on each tier) and the active angle in each angle
// mode and format go through the automation members, not key-ins.
#include "../cadmodel/DxfTestSupport.h"
#include "CadActiveProps.h"
#include "CadActiveSettings.h"
#include "CadCommandChannel.h"
#include "CadDrawingQueries.h"
#include "CadHostTestSupport.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "InvariantNumbers.h"

#include <QDir>

#include <numbers>

using namespace cadhosttest;

namespace {

// Joins trace or event lines into one std::string, since a QStringList cannot be streamed into a
// gtest failure message as it is.
std::string ShownLines(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}

// The header's current layer, colour, line type and weight and the layer names of a saved drawing.
QJsonObject SavedSettings(const QString &aPath)
{
    // The script prints one JSON object on stdout, which comes back as the result. A header
    // variable the file lacks gives -9 or an empty text, so it cannot pass for a real value such
    // as colour 0 (by block) or 256 (by layer).
    return dxftest::EzdxfScript(QStringLiteral("import ezdxf, json, sys\n"
                                      "doc = ezdxf.readfile(sys.argv[1])\n"
                                      "h = doc.header\n"
                                      "print(json.dumps({'layer': h.get('$CLAYER', ''), 'color': h.get('$CECOLOR', -9),"
                                      " 'linetype': h.get('$CELTYPE', ''), 'weight': h.get('$CELWEIGHT', -9),"
                                      " 'layers': [l.dxf.name for l in doc.layers],"
                                      " 'entities': len(doc.modelspace())}))\n"),
                       {aPath});
}

} // namespace

// Sets four settings through the link on each host column, then checks them three ways: in the
// host's live drawing, in the saved DXF, and through GetCadActiveSettings where the column has a
// query.
TEST_F(CadHostTest, ActiveSettingsLandInTheHostOnEveryRoad)
{
    struct TCase {
        THostColumn Column;
        // A null here skips the query part of the pass; the other checks still run for that
        // column.
        const char *LineStyle; // what GetCadActiveSettings gives for DASHED
    };
    const TCase cases[] = {
        {THostColumn::Acad, "DASHED"},    {THostColumn::Icad, "DASHED"},    {THostColumn::Nano, "DASHED"},
        {THostColumn::AcadDde, nullptr},  {THostColumn::Acad11, nullptr},   {THostColumn::UstnCom, "2"},
        {THostColumn::UstnDde, "2"},      {THostColumn::Ustn7Dde, "2"},
    };
    // The space matters on the typed roads: an AutoCAD command line takes a bare space as Enter,
    // which would cut the name after "Drogi".
    const QString layer = QStringLiteral("Drogi gminne");
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column));
        UseColumn(c.Column);
        // Every pass sets the same four values, so nothing remembered from the previous column may
        // make a setting look already done.
        ResetCadActiveSettingsCache();
        Host->Drawing()->Get_Linetypes()->GetOrCreate(QStringLiteral("CONTINUOUS"));
        // The line type has to be in the drawing beforehand, because over AutoCAD automation a
        // missing one ends as CONTINUOUS instead of being loaded.
        Host->Drawing()->Get_Linetypes()->GetOrCreate(QStringLiteral("DASHED"));
        // One entity with a known handle; the count read from the saved file must still be 1, so
        // no setting may leave geometry behind.
        Host->Drawing()->Get_ModelSpace()->AddText(QStringLiteral("Łąka"), TCadPoint3D{10, 20, 0}, 2.0)
            ->Set_Handle(QStringLiteral("2A"));

        SetCadActiveLayer(layer);
        SetCadActiveUstnColor(3);
        SetCadLineWeight(3);
        SetCadLineType(QStringLiteral("DASHED"));
        // Taken before the checks, so the failure messages show just what the host did up to the
        // last setting.
        const QStringList events = Events();

        const auto drawing = Host->Drawing();
        // Stops the test here on a null layer, because the next line dereferences it.
        ASSERT_TRUE(drawing->Get_ActiveLayer()) << ShownLines(events);
        EXPECT_EQ(drawing->Get_ActiveLayer()->Get_Name(), layer) << ShownLines(events);
        // MicroStation's colour 3 is red, which is colour 1 in the AutoCAD index the drawing
        // keeps.
        EXPECT_EQ(drawing->Get_ActiveColor(), 1) << ShownLines(events);
        // MicroStation's weight 3 lands as 35, a lineweight in hundredths of a millimetre (0.35
        // mm).
        EXPECT_EQ(drawing->Get_ActiveLineweight(), 35) << ShownLines(events);
        ASSERT_TRUE(drawing->Get_ActiveLinetype()) << ShownLines(events);
        EXPECT_EQ(drawing->Get_ActiveLinetype()->Get_Name(), QStringLiteral("DASHED")) << ShownLines(events);

        const QString saved = QDir(Folder.path()).filePath(QStringLiteral("settings.dxf"));
        Host->SaveDrawing(saved);
        const QJsonObject dump = SavedSettings(saved);
        EXPECT_EQ(dump.value(QStringLiteral("layer")).toString(), layer);
        EXPECT_EQ(dump.value(QStringLiteral("color")).toInt(), 1);
        EXPECT_EQ(dump.value(QStringLiteral("linetype")).toString(), QStringLiteral("DASHED"));
        EXPECT_EQ(dump.value(QStringLiteral("weight")).toInt(), 35);
        EXPECT_EQ(dump.value(QStringLiteral("entities")).toInt(), 1);

        if (!c.LineStyle)
            continue; // no query without automation on the AutoCAD family
        // Started at -9, which no check below expects, so an output the query leaves unwritten
        // fails its comparison.
        double weight = -9, height = -9, width = -9;
        int color = -9, justification = -9;
        QString level, style, font;
        // Drops the trace of the setting calls, so a failure message of the query shows the
        // query's own traffic.
        ClearTrace();
        EXPECT_EQ(GetCadActiveSettings(weight, height, width, color, justification, level, style, font), 1)
            << ShownLines(Trace(true));
        // Ustn7Dde gives the level as a number, not a name; the expected number is the count of
        // layers in the drawing.
        EXPECT_EQ(level, c.Column == THostColumn::Ustn7Dde ? QString::number(drawing->Get_Layers()->Get_Count()) : layer);
        // The round trip: 3 was set, the drawing holds 1, and the query has to turn that back into
        // 3.
        EXPECT_EQ(color, 3);
        EXPECT_EQ(weight, 3);
        // The same line type reads as the name DASHED on the AutoCAD family and as the standard
        // style number 2 on MicroStation.
        EXPECT_EQ(style, QLatin1String(c.LineStyle));
    }
}

// Tests the reading side alone: the colour is put straight into the drawing, past the link.
// AutoCAD's 256 (by layer) must read as -1 and its 0 (by block) as -2.
TEST_F(CadHostTest, ActiveSettingsByLayerAndByBlockReadBackAsMinusOneAndMinusTwo)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::UstnCom, THostColumn::UstnDde}) {
        SCOPED_TRACE(HostColumnName(column));
        for (const auto &[aci, ustn] : {std::pair{256, -1}, std::pair{0, -2}}) {
            UseColumn(column);
            Host->Drawing()->Set_ActiveColor(aci);
            double weight = 0, height = 0, width = 0;
            // The colour starts at -9 because 0 is itself a drawing colour here; the outputs that
            // are not compared may start at 0.
            int color = -9, justification = 0;
            QString level, style, font;
            EXPECT_EQ(GetCadActiveSettings(weight, height, width, color, justification, level, style, font), 1);
            EXPECT_EQ(color, ustn);
        }
    }
}

// Gives the link a layer name that is an AutoLISP expression for erasing everything. The name must
// become a layer, with its quotes replaced, and the one entity in the drawing must survive on each
// column.
TEST_F(CadHostTest, ALayerNameThatWouldRunArrivesAsALayerAndErasesNothing)
{
    const QString name = QStringLiteral("(command \"_ERASE\" \"_ALL\" \"\")");
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::AcadDde, THostColumn::Acad11,
                               THostColumn::UstnCom, THostColumn::UstnDde}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        ResetCadActiveSettingsCache();
        // The entity the expression would erase if it were run; its handle is looked for after the
        // call.
        Host->Drawing()->Get_ModelSpace()->AddText(QStringLiteral("Łąka"), TCadPoint3D{10, 20, 0}, 2.0)
            ->Set_Handle(QStringLiteral("2A"));
        // Typed on every AutoCAD road: the layer table does not answer.
        if (column == THostColumn::Acad || column == THostColumn::Icad)
            Host->FailCall(QStringLiteral("Layers.Item"), 0);
        SetCadActiveLayer(name);
        // Each double quote becomes one underscore while parentheses and spaces stay: "_ERASE"
        // with its quotes turns into __ERASE_, and the empty pair of quotes into __. MicroStation
        // columns expect the same cleaned name.
        const QString cleaned = QStringLiteral("(command __ERASE_ __ALL_ __)");
        EXPECT_EQ(Host->EntityHandles(), QStringList{QStringLiteral("2A")}) << ShownLines(Trace(true));
        ASSERT_TRUE(Host->Drawing()->Get_ActiveLayer()) << ShownLines(Trace(true));
        EXPECT_EQ(Host->Drawing()->Get_ActiveLayer()->Get_Name(), cleaned) << ShownLines(Trace(true));
    }
}

// The two AutoCAD roads differ for a line type not in the drawing: automation falls back to
// CONTINUOUS and reports it with the result 2, while the typed command leaves HIDDEN made and
// active.
TEST_F(CadHostTest, LineTypeTheDrawingLacksIsContinuousOverAutomationAndMadeWhenTyped)
{
    UseColumn(THostColumn::Acad);
    Host->Drawing()->Get_Linetypes()->GetOrCreate(QStringLiteral("CONTINUOUS"));
    EXPECT_EQ(SetCadLineType(QStringLiteral("HIDDEN")), 2);
    EXPECT_EQ(Host->Drawing()->Get_ActiveLinetype()->Get_Name(), QStringLiteral("CONTINUOUS"));

    UseColumn(THostColumn::AcadDde);
    // HIDDEN was already asked for on the automation road, so the remembered settings are dropped
    // before it is asked for again.
    ResetCadActiveSettingsCache();
    SetCadLineType(QStringLiteral("HIDDEN"));
    ASSERT_TRUE(Host->Drawing()->Get_ActiveLinetype()) << ShownLines(Trace(true));
    EXPECT_EQ(Host->Drawing()->Get_ActiveLinetype()->Get_Name(), QStringLiteral("HIDDEN"));
}

// Covers text height and width keyed in over DDE, then the two ways the active angle travels over
// automation: by key-in while the angle mode is unread, by the property afterwards.
TEST_F(CadHostTest, MicroStationKeyinsOfTheTextAndAngleSettings)
{
    UseColumn(THostColumn::UstnDde);
    // These three are globals shared with the link and outlive a test, so they are set back first.
    // A mode or format of -1 means it has not been read from the design file yet.
    CadActiveAngle = 0;
    UstnAngleMode = -1;
    UstnAngleFormat = -1;
    // Two key-ins in one command, parted by a semicolon; both must take effect, the height as 2.5
    // and the width as 2.
    SendCadCommand(QStringLiteral("th=2.5;tw=2"));
    EXPECT_EQ(Host->Drawing()->Get_ActiveFontHeight(), 2.5);
    double weight = 0, height = 0, width = 0;
    int color = 0, justification = 0;
    QString level, style, font;
    EXPECT_EQ(GetCadActiveSettings(weight, height, width, color, justification, level, style, font), 1);
    EXPECT_EQ(height, 2.5);
    EXPECT_EQ(width, 2.0);

    // Over automation the angle is set in radians, counter-clockwise; the mode read makes the
    // key-in carry the same angle.
    UseColumn(THostColumn::UstnCom);
    UstnAngleMode = -1;
    // With the mode unread the link reads it and keys the angle in, which returns 0. The link's
    // angles run clockwise and MicroStation's counter-clockwise, so 30 lands as 360 - 30 = 330.
    EXPECT_EQ(SetCadActiveAngle(30), 0);
    EXPECT_NEAR(Host->Variable(QStringLiteral("MS_ACTIVEANGLE")).toDouble(), 330, 1e-9);
    EXPECT_TRUE(Events().contains(QStringLiteral("Host: active angle 330"))) << ShownLines(Events());
    // The mode is known by now, so the angle goes through the automation property and the result
    // is 1; 45 lands as 360 - 45 = 315.
    EXPECT_EQ(SetCadActiveAngle(45), 1);
    EXPECT_NEAR(Host->Variable(QStringLiteral("MS_ACTIVEANGLE")).toDouble(), 315, 1e-9);
}

namespace {

// The layers of a saved drawing with their colour, line type and weight, by name.
QJsonObject SavedLayers(const QString &aPath)
{
    // The result is keyed by layer name, so a layer missing from the file reads as an empty
    // object, whose colour 0 matches neither expected colour.
    return dxftest::EzdxfScript(QStringLiteral("import ezdxf, json, sys\n"
                                               "doc = ezdxf.readfile(sys.argv[1])\n"
                                               "print(json.dumps({l.dxf.name: {'color': l.dxf.color,"
                                               " 'linetype': l.dxf.linetype, 'weight': l.dxf.lineweight}"
                                               " for l in doc.layers}))\n"),
                                {aPath});
}

// The automation calls of a trace: no events, no sleeps.
QStringList AutomationCalls(const QStringList &aTrace)
{
    // Keeps the order of the remaining lines, because the callers compare the whole list and so
    // also catch an extra or misplaced call.
    QStringList calls;
    for (const QString &line : aTrace)
        if (!line.startsWith(QLatin1String("Host: ")) && !line.startsWith(QLatin1String("Sleep(")))
            calls << line;
    return calls;
}

} // namespace

// Runs each setter on a fresh UstnCom column and demands the exact sequence of automation calls,
// then saves the drawing and checks the one setting that the case changed.
TEST_F(CadHostTest, MicroStationSettingsLandThroughAutomationAndInTheSavedDrawing)
{
    struct TCase {
        const char *Name;
        // Held as a callable so that it runs after the column and its drawing are set up, not
        // while the table is built.
        std::function<int()> Call;
        int Result;
        QStringList Calls; // the automation calls, in order
    };
    // A missing level is looked up, added, given its attributes and written with Rewrite before it
    // is made active; a found one is activated untouched. DASHED is looked up by its standard
    // number "2", other styles by name. The angle is given in radians: 330 * pi / 180, about
    // 5.7596.
    const TCase cases[] = {
        {"missing level made with its attributes",
         [] { return SetCadActiveLayer(QStringLiteral("Drogi gminne")); },
         1,
         {QStringLiteral("Levels.Find(\"Drogi gminne\")"), QStringLiteral("Document.AddNewLevel(\"Drogi gminne\")"),
          QStringLiteral("Level[Drogi gminne].ElementColor = 0"),
          QStringLiteral("Level[Drogi gminne].ElementLineStyle = 0"),
          QStringLiteral("Level[Drogi gminne].ElementLineWeight = 0"),
          QStringLiteral("Level[Drogi gminne].Priority = 0"),
          QStringLiteral("Levels.Rewrite()"), QStringLiteral("ActiveSettings.Level = Object")}},
        {"level found",
         [] { return SetCadActiveLayer(QStringLiteral("Budynki")); },
         1,
         {QStringLiteral("Levels.Find(\"Budynki\")"), QStringLiteral("ActiveSettings.Level = Object")}},
        {"colour", [] { return SetCadActiveColor(3); }, 1, {QStringLiteral("ActiveSettings.Color = 3")}},
        {"weight", [] { return SetCadLineWeight(3); }, 1, {QStringLiteral("ActiveSettings.LineWeight = 3")}},
        {"standard style", [] { return SetCadLineType(QStringLiteral("DASHED")); }, 1,
         {QStringLiteral("LineStyles.Find(\"2\")"), QStringLiteral("ActiveSettings.LineStyle = Object")}},
        {"named style", [] { return SetCadLineType(QStringLiteral("Granica działki")); }, 1,
         {QStringLiteral("LineStyles.Find(\"Granica działki\")"),
          QStringLiteral("ActiveSettings.LineStyle = Object")}},
        {"angle, its mode read before",
         [] {
             // A known mode sends the angle straight to the property; left at -1, the call would
             // key it in and return 0.
             UstnAngleMode = 0;
             return SetCadActiveAngle(30);
         },
         1,
         {QStringLiteral("ActiveSettings.Angle = ") + InvariantFloatToStr(330 * std::numbers::pi / 180)}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(THostColumn::UstnCom);
        const auto drawing = Host->Drawing();
        drawing->Get_Linetypes()->GetOrCreate(QStringLiteral("CONTINUOUS"));
        drawing->Get_Linetypes()->GetOrCreate(QStringLiteral("Granica działki"));
        // GetOrCreate returns a more general pointer, so it is cast to the layer interface to
        // reach the colour setter.
        const auto budynki =
            std::dynamic_pointer_cast<ICadModelLayer>(drawing->Get_Layers()->GetOrCreate(QStringLiteral("Budynki")));
        // Differs from the 7 a newly made level gets, so the check below can tell that a found
        // level kept its own colour.
        budynki->Set_Color(5);
        // Starts by layer, so the 1 expected in the colour case can only come from the call.
        drawing->Set_ActiveColor(256);

        EXPECT_EQ(c.Call(), c.Result) << ShownLines(Trace(true));
        // Read before the drawing is saved, so that saving cannot add lines to the compared list.
        const QStringList calls = AutomationCalls(Trace(true));
        EXPECT_EQ(calls, c.Calls) << ShownLines(Trace(true));

        const QString saved = QDir(Folder.path()).filePath(QStringLiteral("ustn-settings.dxf"));
        Host->SaveDrawing(saved);
        const QJsonObject header = SavedSettings(saved);
        const QJsonObject layers = SavedLayers(saved);
        const QString name = QLatin1String(c.Name);
        // The case name picks the checks, so renaming a case can move it to another branch. Both
        // level cases contain "level"; the two style cases match no test and end in the last
        // branch.
        if (name.contains(QLatin1String("level"))) {
            const QString layer = name.startsWith(QLatin1String("missing")) ? QStringLiteral("Drogi gminne")
                                                                              : QStringLiteral("Budynki");
            EXPECT_EQ(header.value(QStringLiteral("layer")).toString(), layer);
            const QJsonObject attributes = layers.value(layer).toObject();
            // MicroStation's colour 0 and weight 0, the continuous style; a found level keeps its own.
            EXPECT_EQ(attributes.value(QStringLiteral("color")).toInt(), layer == QLatin1String("Budynki") ? 5 : 7);
            // Compared in upper case, as the spelling of the continuous style's name may differ in
            // the saved file.
            EXPECT_EQ(attributes.value(QStringLiteral("linetype")).toString().toUpper(), QStringLiteral("CONTINUOUS"));
            if (layer == QLatin1String("Drogi gminne")) {
                // Weight 0 is saved as 15, that is 0.15 mm. Weight and priority are checked for
                // the added level alone, as nothing is written to a found one.
                EXPECT_EQ(attributes.value(QStringLiteral("weight")).toInt(), 15);
                EXPECT_EQ(Host->Variable(QStringLiteral("MS_LEVELPRIORITY:Drogi gminne")).toInt(), 0);
            }
        } else if (name == QLatin1String("colour")) {
            EXPECT_EQ(header.value(QStringLiteral("color")).toInt(), 1); // MicroStation's red
        } else if (name.startsWith(QLatin1String("angle"))) {
            EXPECT_NEAR(Host->Variable(QStringLiteral("MS_ACTIVEANGLE")).toDouble(), 330, 1e-9);
        } else if (name == QLatin1String("weight")) {
            EXPECT_EQ(header.value(QStringLiteral("weight")).toInt(), 35);
        } else {
            EXPECT_EQ(header.value(QStringLiteral("linetype")).toString(),
                      name == QLatin1String("standard style") ? QStringLiteral("DASHED")
                                                              : QStringLiteral("Granica działki"));
        }
    }
}

// Walks the fallbacks of SetCadLineType: the style is looked up, then its name converted to a
// number, then keyed in and read back. A style found on none of them gives 0 and leaves the
// continuous style active.
TEST_F(CadHostTest, MicroStationLineStyleTheDesignFileLacksIsRefusedOnEachTier)
{
    struct TCase {
        const char *Name;
        QString Style;
        QString FailedCall; // made to fail on its first call
        int Result;
        QString Active; // the drawing's active line type afterwards
        QStringList Keyins;
    };
    // In the last case the style exists but both the lookup and the conversion fail once, so only
    // the key-in and its read-back are left to accept it, with the result 1 and no lc=0 after it.
    const TCase cases[] = {
        // The name converts to no number: the style is put back to the continuous one.
        {"missing, by conversion", QStringLiteral("BRAK"), QString(), 0, QStringLiteral("CONTINUOUS"),
         {QStringLiteral("lc=0")}},
        // No conversion at all: keyed in, read back, not the one asked for.
        {"missing, read back", QStringLiteral("BRAK"), QStringLiteral("Document.LineStyleNameToNumber"), 0,
         QStringLiteral("CONTINUOUS"), {QStringLiteral("lc=BRAK"), QStringLiteral("lc=0")}},
        {"present, read back", QStringLiteral("Granica"), QStringLiteral("Document.LineStyleNameToNumber"), 1,
         QStringLiteral("Granica"), {QStringLiteral("lc=Granica")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(THostColumn::UstnCom);
        const auto drawing = Host->Drawing();
        drawing->Get_Linetypes()->GetOrCreate(QStringLiteral("CONTINUOUS"));
        drawing->Get_Linetypes()->GetOrCreate(QStringLiteral("DASHED"));
        // Begins with DASHED active, so ending on CONTINUOUS proves the style was actively put
        // back, not merely left alone.
        drawing->SetActiveLinetype(QStringLiteral("DASHED"));
        if (!c.FailedCall.isEmpty())
            Host->FailCall(c.FailedCall, 1);
        if (c.Style == QLatin1String("Granica")) {
            drawing->Get_Linetypes()->GetOrCreate(c.Style);
            Host->FailCall(QStringLiteral("LineStyles.Find"), 1); // the first tier misses it
        }
        EXPECT_EQ(SetCadLineType(c.Style), c.Result) << ShownLines(Trace(true));
        ASSERT_TRUE(drawing->Get_ActiveLinetype());
        EXPECT_EQ(drawing->Get_ActiveLinetype()->Get_Name(), c.Active) << ShownLines(Trace(true));
        QStringList keyins;
        // 22 is the length of the prefix up to and including its opening quote. For a key-in lc=0
        // the closing quote is at 26, so 26 - 22 = 4 characters are taken.
        for (const QString &line : Trace())
            if (line.startsWith(QLatin1String("InputQueue.SendKeyin(\"")))
                keyins << line.mid(22, line.indexOf(QLatin1Char('"'), 22) - 22);
        EXPECT_EQ(keyins, c.Keyins) << ShownLines(Trace(true));
        // A refused name must not remain in the drawing as a new line type, even after it was
        // keyed in.
        EXPECT_EQ(drawing->Get_Linetypes()->GetByName(QStringLiteral("BRAK")), nullptr);
    }
}

// The key-in has to be written in the design's own angle mode and format, yet each case must land
// as the same 330 degrees.
TEST_F(CadHostTest, MicroStationActiveAngleKeyedInTheDesignsModeAndFormatLandsAsTheSameAngle)
{
    struct TCase {
        int Mode, Format;
        const char *Keyin; // what the link keys in for 30 degrees clockwise
    };
    // 30 clockwise is 330 counter-clockwise, used as it is in mode 0. Mode 1 counts clockwise from
    // north: 90 - 330 + 360 = 120. Format 2 is gradians, 120 * 10 / 9 = 133.33333333, and format 3
    // radians, 330 * pi / 180 = 5.75958653.
    const TCase cases[] = {
        {0, 0, "active angle 330.00000000"},
        {1, 0, "active angle 120.00000000"},
        {1, 2, "active angle 133.33333333"},
        {0, 3, "active angle 5.75958653"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Keyin);
        {
            UseColumn(THostColumn::UstnCom);
            // Forgets the mode and format of the previous case, so the link has to read the ones
            // set on the host below.
            UstnAngleMode = -1;
            UstnAngleFormat = -1;
            CadActiveAngle = 0;
            Host->SetVariable(QStringLiteral("MS_ANGLEMODE"), c.Mode);
            Host->SetVariable(QStringLiteral("MS_ANGLEFORMAT"), c.Format);
            // Starts at zero, so the 330 checked below must come from this case's key-in.
            Host->SetVariable(QStringLiteral("MS_ACTIVEANGLE"), 0.0);
            EXPECT_EQ(SetCadActiveAngle(30), 0);
            // The values read are kept in the globals, which is what lets a later angle skip the
            // key-in.
            EXPECT_EQ(UstnAngleMode, c.Mode);
            EXPECT_EQ(UstnAngleFormat, c.Format);
            EXPECT_TRUE(Trace().filter(QLatin1String(c.Keyin)).size() == 1) << ShownLines(Trace(true));
            // The tolerance is wider than the 1e-9 used elsewhere because the key-in carries eight
            // decimals: rounding radians there can shift the angle by about 3e-7 degrees.
            EXPECT_NEAR(Host->Variable(QStringLiteral("MS_ACTIVEANGLE")).toDouble(), 330, 1e-6)
                << ShownLines(Trace(true));
        }
    }
}
