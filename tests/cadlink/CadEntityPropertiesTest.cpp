// Kinds, colours, active settings, properties and table names of entities, against the recording
// CAD program of CadEntityRecordingCad.h: one table per routine, the platform a column, the rows
// written by hand from what each CAD program answers and must receive.
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadEntityRecordingCad.h"
#include "CadLinkEditorTestSupport.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"
#include "FakeWaitClock.h"

using namespace cadlinktest;
using namespace cadentitytest;

namespace {

// Each table row calls Use() to start a fresh recording CAD program, puts properties on an entity,
// calls the function under test and then compares its result or what Trace() returns. The link's
// settings (CadPlatform, CadVersion, CadConnected) are globals, so a row that skipped Use() would
// run on what the row before it left.
class CadEntityPropertiesTest : public CadLinkTest
{
protected:
    // The fake clock is installed after the base set-up, so waits in the code under test move
    // Clock forward and the tests can measure them without really sleeping.
    void SetUp() override
    {
        CadLinkTest::SetUp();
        FTmp = std::make_unique<TScopedTmpDir>();
        ASSERT_TRUE(FTmp->IsValid());
        SetWaitClock(Clock);
    }
    // The link is disconnected while the recording programs still exist, and the programs go
    // before the base class tears down. The once-per-run decision of FixIcadEntityProperties is
    // dropped too, because it would otherwise carry over into the next test.
    void TearDown() override
    {
        if (CadConnected)
            DisconnectCad();
        ResetFixIcadEntityProperties();
        Acad.reset();
        Ustn.reset();
        FTmp.reset();
        CadLinkTest::TearDown();
    }

    // A fresh link on the platform, connected, with the recording program of its face running
    // (the AutoCAD face on 12 and 21, MicroStation on 2, the recording editor on 50).
    void Use(int aPlatform, int aVersion = 0, bool aConnect = true)
    {
        // Use() runs many times within one test. The link must let go of the previous row's
        // program before the assignments below destroy it.
        if (CadConnected)
            DisconnectCad();
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        SetCadLinkEditor(nullptr);
        ResetFixIcadEntityProperties();
        // Both programs are created on each platform, though just one of them is run. A test can
        // therefore fill in Acad and Ustn without asking which platform the row is for.
        Acad = std::make_unique<TAcadRecordingCad>();
        Ustn = std::make_unique<TUstnRecordingCad>();
        if (aPlatform == cadUstn)
            Ustn->Run();
        else
            Acad->Run(aPlatform);
        CadPlatform = aPlatform;
        CadVersion = aVersion;
        // Editor is assigned for this platform and is not cleared for the others, so a test that
        // mixes platforms has to reset it itself, as LayerNames does.
        if (aPlatform == cadRvxCad) {
            Editor = std::make_shared<TRecordingEditor>();
            SetCadLinkEditor(Editor);
        }
        // With aConnect false the program is running but the link is closed, which lets a test
        // watch a function open and close the connection on its own.
        if (aConnect)
            ConnectCad();
    }

    // The platform is looked up at the time of the call, so the trace is that of the program the
    // last Use() started. Taking the trace also empties it, so each call returns what happened
    // since the one before. Plain property reads do not show up in it; property writes and method
    // calls do, and a refused one is marked "!failed".
    QStringList Trace() { return WithoutChannel(CadPlatform == cadUstn ? Ustn->TakeTrace() : Acad->TakeTrace()); }

    // One clock serves all rows of a test and is not set back between them, so a wait is measured
    // as a difference between two readings, not as an absolute time.
    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
    std::unique_ptr<TAcadRecordingCad> Acad;
    std::unique_ptr<TUstnRecordingCad> Ustn;
    std::shared_ptr<TRecordingEditor> Editor;

private:
    std::unique_ptr<TScopedTmpDir> FTmp;
};

// Trace lines as one text, so that a failure prints them readably.
std::string PropertyLines(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}

// The properties one per line, for comparisons that show every difference.
QString PropertiesText(const TCadEntityProperties &aProps)
{
    // Each arg() call fills the lowest markers still open, so the calls must stay in the order of
    // the numbers: the three names take %1 to %3, then Weight takes %4, and so on up to %11.
    // Numbers are printed in their shortest form, which is why a height of 3.0 is expected as
    // "height=3".
    return QStringLiteral("kind=%1 block=%2 text=%3 weight=%4 color=%5 height=%6 width=%7 reserved=%8 layer=%9 "
                          "linestyle=%10 textstyle=%11")
        .arg(aProps.KindName, aProps.BlockName, aProps.Text)
        .arg(aProps.Weight)
        .arg(aProps.Color)
        .arg(aProps.Height)
        .arg(aProps.Width)
        .arg(aProps.Reserved)
        .arg(aProps.Layer, aProps.LineStyle, aProps.TextStyle);
}

// A colour object of IntelliCAD's automation, named "TC" in the trace.
TTracedRef TrueColor(TAcadRecordingCad &aCad, int aMethod, int aIndex, qint64 aEntityColor)
{
    // The entity colour is 64 bits wide because values such as 0xC3000003 do not fit a signed
    // 32-bit integer. A caller hangs the object onto an entity as its TrueColor property.
    TTracedRef color = aCad.Make(QStringLiteral("TC"));
    color->Value(QStringLiteral("ColorMethod"), aMethod);
    color->Value(QStringLiteral("ColorIndex"), aIndex);
    color->Value(QStringLiteral("EntityColor"), aEntityColor);
    return color;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F(CadEntityPropertiesTest, KindCodeFromTheEntityName)
{
    // An invalid variant means that the property is not put on the entity at all, so reading it
    // fails. That differs from a property that exists with an empty value or 0.
    const QVariant none;
    struct Case {
        int Platform;
        int Version;
        QVariant EntityName; // invalid: the property cannot be read
        QVariant ObjectName;
        QVariant EntityType;
        int Kind;
    };
    // A known name beats the program's own type: "AcDbPolyline" with type 24 gives 25. An unknown
    // name falls back to the type, so "AcDbHatch" with type 17 gives 17, and without a readable
    // type the code is -1. The last row shows that TurboCAD gets 0 although both its name and its
    // type would say 7.
    const Case cases[] = {
        {cadAcad, 0, none, "AcDbPolyline", 24, 25},
        {cadAcad, 0, none, "AcDb2dPolyline", 24, 22},
        {cadAcad, 0, none, "AcDb3dPolyline", 24, 2},
        {cadAcad, 0, none, "AcDbLine", 0, 21},
        {cadAcad, 0, none, "AcDbSpline", 0, 21}, // a spline is a line to the kind code
        {cadAcad, 0, none, "AcDbMline", 0, 40},
        {cadAcad, 0, none, "AcDbMText", 0, 33},
        {cadAcad, 0, none, "AcDbText", 0, 33},
        {cadAcad, 0, none, "AcDbBlockReference", 0, 6},
        {cadAcad, 0, none, "AcDbRasterImage", 0, 18},
        {cadAcad, 0, none, "AcDbPoint", 0, 24},
        {cadAcad, 0, none, "AcDbCircle", 0, 7},
        {cadAcad, 0, none, "AcDbHatch", 17, 17}, // no match: the program's own type
        {cadAcad, 0, none, none, 7, 7},
        {cadAcad, 0, none, none, none, -1},
        {cadAcad, 0, none, "AcDbHatch", none, -1},
        // The entity name comes before the object name.
        {cadIcad, 0, "Circle", "AcDbLine", 0, 7},
        {cadIcad, 0, "LightWeightPolyline", none, 0, 22},
        {cadIcad, 0, "Polyline", none, 0, 25},
        // ZwCAD 2010 to 2015 swaps the two plain names.
        {cadIcad, 215, "Polyline", none, 0, 22},
        {cadIcad, 215, "LightWeightPolyline", none, 0, 25},
        {cadIcad, 215, "3dPolyline", none, 0, 2},
        {cadIcad, 215, "AcDbPolyline", none, 0, 25}, // only the plain names swap
        {cadAcad, 215, "Polyline", none, 0, 25},     // and only on IntelliCAD
        {cadTurboCad, 0, "Circle", none, 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " version " << c.Version << " names "
                                        << c.EntityName.toString().toStdString() << "/"
                                        << c.ObjectName.toString().toStdString() << " type "
                                        << c.EntityType.toString().toStdString());
        // The version matters as much as the platform here: the same "Polyline" on IntelliCAD
        // gives 25 with version 0 and 22 with version 215.
        Use(c.Platform, c.Version);
        const TTracedRef entity = Acad->AddEntity(QStringLiteral("1A"));
        if (c.EntityName.isValid())
            entity->Value(QStringLiteral("EntityName"), c.EntityName);
        if (c.ObjectName.isValid())
            entity->Value(QStringLiteral("ObjectName"), c.ObjectName);
        if (c.EntityType.isValid())
            entity->Value(QStringLiteral("EntityType"), c.EntityType);
        EXPECT_EQ(CadObjectTypeFromName(OleVariant(entity)), c.Kind);
    }

    // MicroStation: the element's own tests.
    struct UstnCase {
        QString Kind; // the element test that answers true
        int Code;
    };
    // No name or type is involved on this platform: the element answers yes to one of its tests,
    // and the code follows from which one. With the empty kind no test answers yes, which gives 0
    // and not the -1 of the other programs.
    const UstnCase ustnCases[] = {{"Line", 2}, {"LineString", 2}, {"Text", 33}, {"TextNode", 33},
                                  {"Ellipse", 7}, {"", 0}};
    for (const UstnCase &c : ustnCases) {
        SCOPED_TRACE(c.Kind.toStdString());
        Use(cadUstn);
        EXPECT_EQ(CadObjectTypeFromName(OleVariant(Ustn->AddElement(26, c.Kind))), c.Code);
    }
    // The platform is still MicroStation from the last row. The argument is a plain number and no
    // object, so this checks that the function returns 0 without trying to call anything on it.
    EXPECT_EQ(CadObjectTypeFromName(QVariant(1)), 0) << "an erased element's stand-in";
}

// Checks the order of the sources: the "color" property first, then on IntelliCAD the colour
// object, and last a LISP program that looks the entity up by its handle.
TEST_F(CadEntityPropertiesTest, ColourOfAnEntity)
{
    const QVariant none;
    struct Case {
        int Platform;
        QVariant Color;          // invalid: "color" cannot be read
        QList<qint64> True;      // the colour object: method, index, entity colour; empty: none
        QVariant LispAnswer;     // what the LISP program leaves in $USERSI1; invalid: nil
        int Result;
        bool ByLisp;
    };
    // An index from the colour object counts when the method is 195 and the low byte of the entity
    // colour repeats it: 0xC3000012 ends in 0x12, which is 18, so 18 is taken. 0xC3000013 ends in
    // 19 and contradicts the index 18, so LISP is asked and its 30 wins. With method 194 the
    // matching low byte does not help. If LISP has no answer either, the result is -1.
    const Case cases[] = {
        {cadAcad, 5, {}, none, 5, false},
        {cadAcad, none, {}, 3, 0, false}, // no other road on AutoCAD
        {cadIcad, 256, {}, none, 256, false},
        {cadIcad, none, {192, 1, 0}, none, 256, false}, // by layer
        {cadIcad, none, {193, 1, 0}, none, 0, false},   // by block
        {cadIcad, none, {197, 1, 0}, none, 7, false},   // foreground
        {cadIcad, none, {195, 3, 0xC3000003}, none, 3, false},
        {cadIcad, none, {195, 18, 0xC3000012}, none, 18, false},
        // 18 without "by colour index" and 18 in the entity colour is no index: LISP tells.
        {cadIcad, none, {194, 18, 0xC2FF8012}, 30, 30, true},
        {cadIcad, none, {195, 18, 0xC3000013}, 30, 30, true},
        {cadIcad, none, {}, 4, 4, true},
        {cadIcad, none, {}, none, -1, true},
        {cadUstn, 3, {}, none, 3, false},
        {cadUstn, none, {}, none, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " color " << c.Color.toString().toStdString()
                                        << " true colour " << c.True.size());
        Use(c.Platform);
        const TTracedRef entity = c.Platform == cadUstn ? Ustn->AddElement(26) : Acad->AddEntity(QStringLiteral("1A"));
        if (c.Color.isValid())
            entity->Value(QStringLiteral("Color"), c.Color);
        if (!c.True.isEmpty())
            entity->Value(QStringLiteral("TrueColor"), OleVariant(TrueColor(*Acad, int(c.True[0]), int(c.True[1]), c.True[2])));
        const QVariant answer = c.LispAnswer;
        // Plays the part of the LISP program: it leaves the answer in the variable that the
        // program text names. With an invalid answer the variable is not created, which is how a
        // nil result looks to the caller.
        Acad->OnLisp = [this, answer](const QString &aProgram) {
            if (aProgram.contains(QLatin1String("$USERSI1")) && answer.isValid())
                Acad->Variables.insert(QStringLiteral("$USERSI1"), answer);
        };
        EXPECT_EQ(GetCadEntityColor(OleVariant(entity)), c.Result);
        // value(0) gives an empty string when no LISP ran, so this one comparison checks both the
        // exact program text and, in the other rows, that LISP was left alone. The AutoCAD row
        // with an answer of 3 waiting relies on that: the result must be 0 with no LISP call.
        const QStringList lisp = Trace().filter(QStringLiteral("LISP"));
        EXPECT_EQ(lisp.value(0), c.ByLisp ? QStringLiteral("LISP (setq $USERSI1 (cdr(assoc 62 (entget(handent \"1A\")))))\r")
                                          : QString());
    }
}

// The caller's -1 and -2 stand for by layer and by block and must reach the program as 256 and 0;
// other numbers pass unchanged. The trace also fixes the order of the attempts.
TEST_F(CadEntityPropertiesTest, SetColourOfAnEntity)
{
    struct Case {
        int Platform;
        int Color;
        bool ColorRefused; // the write of "color" fails
        bool HasTrueColor;
        QStringList Trace;
    };
    // On the second road the colour object is taken from the entity, given the index and then
    // written back to the entity. The write-back is a step of its own in the trace, so changing
    // the object's index alone does not satisfy these rows.
    const Case cases[] = {
        {cadAcad, -1, false, false, {"1A.color := 256"}},
        {cadAcad, -2, false, false, {"1A.color := 0"}},
        {cadIcad, 5, false, false, {"1A.color := 5"}},
        // Through the colour object when the number is refused.
        {cadIcad, -1, true, true, {"1A.color := 256 !failed", "TC.ColorIndex := 256", "1A.TrueColor := TC"}},
        {cadIcad, -2, true, true, {"1A.color := 0 !failed", "TC.ColorIndex := 0", "1A.TrueColor := TC"}},
        {cadIcad, 3, true, false, {"1A.color := 3 !failed"}}, // no colour object either: nothing more
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " color " << c.Color);
        Use(c.Platform);
        const TTracedRef entity = Acad->AddEntity(QStringLiteral("1A"), {{"Color", 7}});
        if (c.HasTrueColor)
            entity->Value(QStringLiteral("TrueColor"), OleVariant(TrueColor(*Acad, 195, 7, 0xC3000007)));
        // Names in Failing are written in lower case, here and in the other tests, even where the
        // property itself was added as "Color".
        if (c.ColorRefused)
            entity->Failing << QStringLiteral("color");
        // A refused colour must not reach the caller as an exception, not even in the last row,
        // where both roads fail and the entity keeps its old colour.
        EXPECT_NO_THROW(SetCadEntityColor(OleVariant(entity), c.Color));
        EXPECT_EQ(PropertyLines(Trace()), PropertyLines(c.Trace));
    }
}

// Layer, line type, weight, colour and, for texts, the text style are written one after the other.
// Weight and colour come from drawing variables, and one that cannot be read skips just its own
// write: without CELWEIGHT the colour is still set, and without CECOLOR the weight is.
TEST_F(CadEntityPropertiesTest, ActiveSettingsGoOntoTheEntity)
{
    const QVariant none;
    struct Case {
        QVariant Cecolor;  // invalid: the variable cannot be read
        QVariant Celweight;
        bool IsText;
        QStringList Trace;
    };
    // CECOLOR is text and has to be turned into a number: "BYLAYER" becomes 256, "BYBLOCK" becomes
    // 0 and "3" becomes 3. CELWEIGHT is passed on as it is, including -1.
    const Case cases[] = {
        {"BYLAYER", 35, false,
         {"1A.Layer := \"Drogi\"", "1A.LineType := \"DASHED\"", "Document.GetVariable(\"CELWEIGHT\")",
          "1A.LineWeight := 35", "Document.GetVariable(\"CECOLOR\")", "1A.color := 256"}},
        {"3", -1, true,
         {"1A.Layer := \"Drogi\"", "1A.LineType := \"DASHED\"", "Document.GetVariable(\"CELWEIGHT\")",
          "1A.LineWeight := -1", "Document.GetVariable(\"CECOLOR\")", "1A.color := 3", "1A.stylename := \"Opisy\""}},
        {"BYBLOCK", none, false,
         {"1A.Layer := \"Drogi\"", "1A.LineType := \"DASHED\"", "Document.GetVariable(\"CELWEIGHT\")",
          "Document.GetVariable(\"CECOLOR\")", "1A.color := 0"}},
        {none, 35, false,
         {"1A.Layer := \"Drogi\"", "1A.LineType := \"DASHED\"", "Document.GetVariable(\"CELWEIGHT\")",
          "1A.LineWeight := 35", "Document.GetVariable(\"CECOLOR\")"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "CECOLOR " << c.Cecolor.toString().toStdString());
        Use(cadIcad);
        const TTracedRef layer = Acad->Make(QStringLiteral("L"));
        layer->Value(QStringLiteral("Name"), QStringLiteral("Drogi"));
        const TTracedRef lineType = Acad->Make(QStringLiteral("LT"));
        lineType->Value(QStringLiteral("Name"), QStringLiteral("DASHED"));
        const TTracedRef style = Acad->Make(QStringLiteral("S"));
        style->Value(QStringLiteral("Name"), QStringLiteral("Opisy"));
        Acad->Document->Value(QStringLiteral("ActiveLayer"), OleVariant(layer));
        Acad->Document->Value(QStringLiteral("ActiveLinetype"), OleVariant(lineType));
        Acad->Document->Value(QStringLiteral("ActiveTextStyle"), OleVariant(style));
        if (c.Cecolor.isValid())
            Acad->Variables.insert(QStringLiteral("CECOLOR"), c.Cecolor);
        if (c.Celweight.isValid())
            Acad->Variables.insert(QStringLiteral("CELWEIGHT"), c.Celweight);
        // The starting values differ from the active settings, so the entity does not hold the
        // expected values by chance before the call.
        QVariantMap properties{{"Layer", "0"}, {"LineType", "ByLayer"}, {"LineWeight", -3}, {"Color", 7}};
        if (c.IsText)
            properties.insert(QStringLiteral("TextString"), QStringLiteral("Nowak"));
        // Each row has a stylename, so it cannot be what marks a text; the TextString added above
        // is. On the rows without it a write of the style would succeed and show up in the trace
        // as an extra line.
        properties.insert(QStringLiteral("stylename"), QStringLiteral("Standard"));
        const TTracedRef entity = Acad->AddEntity(QStringLiteral("1A"), properties);
        Acad->TakeTrace();
        ApplyActiveCadProperties(OleVariant(entity));
        EXPECT_EQ(PropertyLines(Trace()), PropertyLines(c.Trace));
    }
}

// FixIcadEntityProperties has to find out whether the program puts the active settings onto new
// entities by itself. If it does, nothing is written; if not, the settings are applied to this
// entity and to later ones. The answer is kept until ResetFixIcadEntityProperties, which Use()
// calls.
TEST_F(CadEntityPropertiesTest, IcadEntityPropertiesAreTestedOncePerRun)
{
    enum class Test { None, TestText, TextFails };
    struct Case {
        QString ActiveLayer;
        QString ActiveLineType;
        int Celweight;
        QVariantMap Entity;
        Test Text;
        int TextWeight;     // what the test text gets
        bool Applied;       // the active settings go onto this and the next entity
        QStringList TestTrace; // calls of the test itself
    };
    // A setting can decide when it is not neutral, that is, not layer "0", line type by layer or
    // weight -1. With active layer "Drogi", an entity on "0" shows that the program did not apply
    // it, and an entity on "Drogi" shows that it did. When all three are neutral, the test text
    // decides: a weight of 0 equals the CELWEIGHT just set, so the program applies it; -1 means
    // that it does not.
    const Case cases[] = {
        {"Drogi", "ByLayer", -1, {{"Layer", "0"}}, Test::None, 0, true, {}},
        {"Drogi", "ByLayer", -1, {{"Layer", "Drogi"}}, Test::None, 0, false, {}},
        {"0", "DASHED", -1, {{"LineType", "ByLayer"}}, Test::None, 0, true, {}},
        {"0", "DASHED", -1, {{"LineType", "DASHED"}}, Test::None, 0, false, {}},
        {"0", "BYLAYER", 35, {{"LineWeight", 25}}, Test::None, 0, true, {}},
        {"0", "ByLayer", 35, {{"LineWeight", 35}}, Test::None, 0, false, {}},
        // Nothing to compare: a test text with CELWEIGHT 0 shows whether the program applies it.
        {"0", "ByLayer", -1, {}, Test::TestText, 0, false,
         {"Document.SetVariable(\"CELWEIGHT\", 0)", "Library.CreatePoint(0, 0, 0)",
          "ModelSpace.AddText(\".\", Point(0,0,0), 0.1)", "T.Delete()", "Document.SetVariable(\"CELWEIGHT\", -1)"}},
        {"0", "ByLayer", -1, {}, Test::TestText, -1, true,
         {"Document.SetVariable(\"CELWEIGHT\", 0)", "Library.CreatePoint(0, 0, 0)",
          "ModelSpace.AddText(\".\", Point(0,0,0), 0.1)", "T.Delete()", "Document.SetVariable(\"CELWEIGHT\", -1)"}},
        // A failed test leaves the user's CELWEIGHT as it was.
        {"0", "ByLayer", -1, {}, Test::TextFails, 0, false,
         {"Document.SetVariable(\"CELWEIGHT\", 0)", "Library.CreatePoint(0, 0, 0)",
          "ModelSpace.AddText(\".\", Point(0,0,0), 0.1) !failed", "Document.SetVariable(\"CELWEIGHT\", -1)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.ActiveLayer.toStdString() << "/"
                                        << c.ActiveLineType.toStdString() << "/" << c.Celweight);
        Use(cadIcad);
        const TTracedRef layer = Acad->Make(QStringLiteral("L"));
        layer->Value(QStringLiteral("Name"), c.ActiveLayer);
        const TTracedRef lineType = Acad->Make(QStringLiteral("LT"));
        lineType->Value(QStringLiteral("Name"), c.ActiveLineType);
        Acad->Document->Value(QStringLiteral("ActiveLayer"), OleVariant(layer));
        Acad->Document->Value(QStringLiteral("ActiveLinetype"), OleVariant(lineType));
        Acad->Variables.insert(QStringLiteral("CELWEIGHT"), c.Celweight);
        Acad->Variables.insert(QStringLiteral("CECOLOR"), QStringLiteral("BYLAYER"));
        const int textWeight = c.TextWeight;
        if (c.Text == Test::TextFails)
            Acad->ModelSpace->Failing << QStringLiteral("addtext");
        // The text gets the row's weight whatever CELWEIGHT holds at that moment, so the row alone
        // decides whether this program seems to honour the variable. The entity is named "T" to
        // keep its deletion apart from the lines of 1A and 2B.
        Acad->ModelSpace->Method(QStringLiteral("AddText"), [this, textWeight](QVariantList &) {
            return OleVariant(Acad->AddEntity(QStringLiteral("T"), {{"LineWeight", textWeight}}));
        });
        QVariantMap properties{{"Layer", "0"}, {"LineType", "ByLayer"}, {"LineWeight", -1}, {"Color", 256}};
        // The row's own values replace the neutral ones, so a row needs to name just the property
        // that is to decide.
        for (auto it = c.Entity.begin(); it != c.Entity.end(); ++it)
            properties.insert(it.key(), it.value());
        const TTracedRef first = Acad->AddEntity(QStringLiteral("1A"), properties);
        const TTracedRef second = Acad->AddEntity(QStringLiteral("2B"), properties);
        Acad->TakeTrace();

        FixIcadEntityProperties(OleVariant(first));
        QStringList trace = Trace();
        // This copy must be taken before the lines are removed below. What belongs to applying the
        // settings goes (writes to 1A and reads of CELWEIGHT and CECOLOR), and what remains are
        // the calls of the test itself. The CELWEIGHT read is matched as a whole line so that the
        // SetVariable calls on the same variable stay.
        const QStringList firstApplied = trace.filter(QStringLiteral("1A."));
        trace.removeIf([](const QString &aLine) {
            return aLine.startsWith(QLatin1String("1A.")) || aLine.contains(QLatin1String("\"CECOLOR\"")) ||
                   aLine == QLatin1String("Document.GetVariable(\"CELWEIGHT\")");
        });
        EXPECT_EQ(PropertyLines(trace), PropertyLines(c.TestTrace));
        // Whatever the outcome, the variable must hold the row's value again, also when adding the
        // text failed halfway through the test.
        EXPECT_EQ(Acad->Variables.value(QStringLiteral("CELWEIGHT")), QVariant(c.Celweight));
        EXPECT_EQ(firstApplied.contains(QStringLiteral("1A.Layer := \"%1\"").arg(c.ActiveLayer)), c.Applied)
            << PropertyLines(firstApplied);

        // Decided once: the second entity is not tested again, only given the settings or not.
        Acad->ModelSpace->Failing << QStringLiteral("addtext");
        FixIcadEntityProperties(OleVariant(second));
        trace = Trace();
        EXPECT_EQ(trace.filter(QStringLiteral("AddText")), QStringList{});
        EXPECT_EQ(trace.contains(QStringLiteral("2B.Layer := \"%1\"").arg(c.ActiveLayer)), c.Applied);
    }

    // An unreadable active layer decides "no" for the run; only IntelliCAD is tested at all.
    Use(cadIcad);
    // The document has no active layer yet, so the first call cannot read it. The empty trace
    // further down covers both calls: no settings were written and no test text was drawn, even
    // after an active layer object appeared.
    const TTracedRef entity = Acad->AddEntity(QStringLiteral("1A"), {{"Layer", "0"}});
    FixIcadEntityProperties(OleVariant(entity));
    Acad->Document->Value(QStringLiteral("ActiveLayer"), OleVariant(Acad->Make(QStringLiteral("L"))));
    FixIcadEntityProperties(OleVariant(entity));
    EXPECT_EQ(PropertyLines(Trace()), std::string());
    Use(cadAcad);
    // Property reads leave no line in the trace, so a getter that reports a failure is used to
    // prove that the active layer is not even looked at on AutoCAD.
    Acad->Document->Getter(QStringLiteral("ActiveLayer"), []() -> QVariant {
        ADD_FAILURE() << "AutoCAD applies the active settings itself";
        return QVariant();
    });
    FixIcadEntityProperties(OleVariant(Acad->AddEntity(QStringLiteral("1A"))));

    // A new run tests again.
    Use(cadIcad);
    // The previous IntelliCAD run ended with "no". Use() has dropped that decision, so the entity
    // on layer "0" under the active layer "Drogi" is compared afresh and now gets the settings.
    const TTracedRef layer = Acad->Make(QStringLiteral("L"));
    layer->Value(QStringLiteral("Name"), QStringLiteral("Drogi"));
    Acad->Document->Value(QStringLiteral("ActiveLayer"), OleVariant(layer));
    FixIcadEntityProperties(OleVariant(Acad->AddEntity(QStringLiteral("1A"), {{"Layer", "0"}})));
    EXPECT_TRUE(Trace().contains(QStringLiteral("1A.Layer := \"Drogi\"")));
}

// Reads an entity and turns it into MicroStation terms: colour and weight become other numbers, by
// layer becomes -1 and by block -2. The colour as the program gave it is kept apart in
// CadLastPickColor.
TEST_F(CadEntityPropertiesTest, PropertiesInMicroStationSymbology)
{
    struct Case {
        int Platform;
        QVariantMap Entity;
        QVariantMap Lisp; // what the LISP programs leave: "rvxtmpstr" (a LISP variable), "$USERSI1"
        QString Expected;
        int LastPickColor;
        QStringList LispTrace;
    };
    // In the first row colour 1 becomes 3, weight 35 becomes 3, and the width is height times
    // scale factor, 2.5 * 0.8 = 2. The line style is -1 for by layer and for an unreadable line
    // type, 0 for "Continuous", and otherwise the name itself. A missing weight gives -1, while a
    // missing height gives 0.
    const Case cases[] = {
        {cadAcad,
         {{"ObjectName", "AcDbText"}, {"TextString", "Nowak"}, {"LineWeight", 35}, {"Color", 1}, {"Height", 2.5},
          {"ScaleFactor", 0.8}, {"Layer", "Opisy"}, {"LineType", "ByLayer"}, {"stylename", "Standard"}},
         {},
         "kind=Text block= text=Nowak weight=3 color=3 height=2.5 width=2 reserved=0 layer=Opisy linestyle=-1 "
         "textstyle=Standard",
         1,
         {}},
        // "Spline" although the name holds "LINE"; no weight, colour by layer, no height.
        {cadAcad,
         {{"ObjectName", "AcDbSpline"}, {"Color", 256}, {"Layer", "Drogi"}, {"LineType", "Continuous"}},
         {},
         "kind=Spline block= text= weight=-1 color=-1 height=0 width=0 reserved=0 layer=Drogi linestyle=0 textstyle=",
         256,
         {}},
        {cadAcad,
         {{"ObjectName", "AcDbBlockReference"}, {"name", "Studnia"}, {"Color", 0}, {"Layer", "Uzbrojenie"},
          {"LineType", "DASHED"}, {"LineWeight", 50}},
         {},
         "kind=Symbol block=Studnia text= weight=4 color=-2 height=0 width=0 reserved=0 layer=Uzbrojenie "
         "linestyle=DASHED textstyle=",
         0,
         {}},
        // A multiline's style is its line style.
        {cadAcad,
         {{"ObjectName", "AcDbMline"}, {"stylename", "Ogrodzenie"}, {"Color", 5}, {"Layer", "0"}, {"LineType", "ByLayer"}},
         {},
         "kind=Line block= text= weight=-1 color=1 height=0 width=0 reserved=0 layer=0 linestyle=Ogrodzenie "
         "textstyle=Ogrodzenie",
         5,
         {}},
        // Height without a scale factor: the width is the height.
        {cadIcad,
         {{"EntityName", "MText"}, {"TextString", "A"}, {"Height", 3.0}, {"Color", 7}, {"Layer", "0"}},
         {},
         "kind=Text block= text=A weight=-1 color=0 height=3 width=3 reserved=0 layer=0 linestyle=-1 textstyle=",
         7,
         {}},
        // No names: the program's entity type.
        {cadIcad,
         {{"EntityType", 24}, {"Color", 7}, {"Layer", "0"}, {"LineType", "BYLAYER"}},
         {},
         "kind=Point block= text= weight=-1 color=0 height=0 width=0 reserved=0 layer=0 linestyle=-1 textstyle=",
         7,
         {}},
        // IntelliCAD's "UnknownType": the DXF name and the layer come by LISP.
        {cadIcad,
         {{"EntityName", "UnknownType"}, {"EntityType", 0}, {"Color", 2}},
         {{"rvxtmpstr", "ARC"}, {"$USERSI1", "Skarpy"}},
         "kind=Arc block= text= weight=-1 color=4 height=0 width=0 reserved=0 layer=Skarpy linestyle=-1 textstyle=",
         2,
         {"LISP (setq rvxtmpstr (cdr(assoc 0 (entget(handent \"1A\")))))",
          "LISP (setq $USERSI1 (cdr(assoc 8 (entget(handent \"1A\")))))"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Expected.toStdString());
        Use(c.Platform);
        const TTracedRef entity = Acad->AddEntity(QStringLiteral("1A"), c.Entity);
        const QVariantMap lisp = c.Lisp;
        // The two answers live in different places: rvxtmpstr is a variable inside LISP, $USERSI1
        // one of the drawing. The second check looks for the assignment, so a program that merely
        // mentions $USERSI1 does not fill it.
        Acad->OnLisp = [this, lisp](const QString &aProgram) {
            if (aProgram.contains(QLatin1String("rvxtmpstr")))
                Acad->LispVariables.insert(QStringLiteral("rvxtmpstr"), lisp.value(QStringLiteral("rvxtmpstr")));
            if (aProgram.contains(QLatin1String("(setq $USERSI1")))
                Acad->Variables.insert(QStringLiteral("$USERSI1"), lisp.value(QStringLiteral("$USERSI1")));
        };
        const qint64 before = Clock->NowMs();
        TCadEntityProperties props;
        // Preset to something other than 0, so the expected "reserved=0" proves that the call
        // resets the field and does not just leave it untouched.
        props.Reserved = 5;
        GetCadEntityProperties(OleVariant(entity), props);
        EXPECT_EQ(PropertiesText(props).toStdString(), c.Expected.toStdString());
        EXPECT_EQ(CadLastPickColor, c.LastPickColor);
        QStringList lispTrace = Trace().filter(QStringLiteral("LISP"));
        // Programs that open a file are left out of the comparison; what counts here are the ones
        // that fetch the values from the entity.
        lispTrace.removeIf([](const QString &aLine) { return aLine.contains(QLatin1String("(open ")); });
        EXPECT_EQ(PropertyLines(lispTrace), PropertyLines(c.LispTrace));
        // Works in both directions: rows that need LISP must have waited at least 100 ms on the
        // fake clock, and rows that do not must have stayed below that.
        EXPECT_EQ(Clock->NowMs() - before >= 100, !c.LispTrace.isEmpty()) << "the DXF name is read 100 ms later";
    }

    // Where no LISP runs, the layer is not read from a variable an older program left.
    Use(cadUstn);
    // The element has nothing but a colour, so the other fields show what is reported when nothing
    // can be read: empty names, -1 for weight and line style, 0 for the sizes. Colour 3 comes out
    // as 2.
    const TTracedRef element = Ustn->AddElement(26);
    element->Value(QStringLiteral("Color"), 3);
    TCadEntityProperties props;
    GetCadEntityProperties(OleVariant(element), props);
    EXPECT_EQ(PropertiesText(props).toStdString(),
              "kind= block= text= weight=-1 color=2 height=0 width=0 reserved=0 layer= linestyle=-1 textstyle=");
}

// The function takes the last item of the model space, explodes it and then reads the same index
// again to see what became of it. That second look decides between deleting the original,
// stopping, and falling back to LISP.
TEST_F(CadEntityPropertiesTest, ExplodeTheLastEntity)
{
    enum class Explode { AddsBehind, Replaces, Nothing, Fails };
    struct Case {
        int Platform;
        int Version;
        int Entities;
        Explode Does;
        QStringList Trace;
    };
    const QString lisp = QStringLiteral("LISP (command \"_.EXPLODE\" \"_L\")");
    // With two entities the last index is 1. If the parts are added behind, the list is 1A, 2B,
    // 3C, 4D and index 1 is still 2B, which must go; if they replace it, the list is 1A, 3C, 4D
    // and index 1 is a part, which must stay. IntelliCAD is first asked for item 0, because its
    // collections may count from 0 or from 1. In an empty drawing the last index is 0 - 1 = -1,
    // which finds nothing.
    const Case cases[] = {
        // The parts came behind the entity, which stays: it is deleted.
        {cadAcad, 0, 2, Explode::AddsBehind, {"ModelSpace.Item(1)", "2B.Explode()", "ModelSpace.Item(1)", "2B.Delete()"}},
        // The program replaced it: done.
        {cadIcad, 0, 2, Explode::Replaces, {"ModelSpace.Item(0)", "ModelSpace.Item(1)", "2B.Explode()", "ModelSpace.Item(1)"}},
        // Nothing happened: LISP explodes it.
        {cadAcad, 0, 2, Explode::Nothing, {"ModelSpace.Item(1)", "2B.Explode()", "ModelSpace.Item(1)", lisp}},
        {cadAcad, 0, 2, Explode::Fails, {"ModelSpace.Item(1)", "2B.Explode() !failed", "ModelSpace.Item(1)", lisp}},
        // ZwCAD 2022 explodes by command.
        {cadIcad, 218, 2, Explode::Nothing,
         {"ModelSpace.Item(0)", "ModelSpace.Item(1)", "COMMAND _EXPLODE\r_L\r\r", "ModelSpace.Item(1)", lisp}},
        // An empty drawing: LISP (it finds nothing either).
        {cadAcad, 0, 0, Explode::Nothing, {"ModelSpace.Item(-1)", lisp}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " version " << c.Version << " does "
                                        << int(c.Does));
        Use(c.Platform, c.Version);
        for (int i = 0; i < c.Entities; ++i) {
            const TTracedRef entity = Acad->AddEntity(i == 0 ? QStringLiteral("1A") : QStringLiteral("2B"));
            const Explode does = c.Does;
            // The function below is stored inside the entity itself. Capturing a strong reference
            // there would make the entity keep itself alive for good, so it holds a weak one and
            // locks it when called.
            std::weak_ptr<TTracedObject> weak = entity;
            entity->Method(QStringLiteral("Explode"), [this, does, weak](QVariantList &) {
                // The original is taken out before the parts are added, so 3C moves into its
                // index. With AddsBehind it stays in the list in front of them.
                if (does == Explode::Replaces)
                    std::erase(Acad->ModelSpaceItems, weak.lock());
                if (does == Explode::AddsBehind || does == Explode::Replaces) {
                    Acad->AddEntity(QStringLiteral("3C"));
                    Acad->AddEntity(QStringLiteral("4D"));
                }
                return QVariant();
            });
            // The failure takes precedence over the method registered above: the call is recorded
            // as failed, no parts appear, and the function must go on to LISP without throwing.
            if (c.Does == Explode::Fails)
                entity->Failing << QStringLiteral("explode");
        }
        Acad->TakeTrace();
        ExplodeLastCadEntity();
        EXPECT_EQ(PropertyLines(Trace()), PropertyLines(c.Trace));
    }

    // MicroStation has no such road.
    Use(cadUstn);
    ExplodeLastCadEntity();
    EXPECT_EQ(PropertyLines(Trace()), std::string());
}

TEST_F(CadEntityPropertiesTest, LayerNames)
{
    struct Case {
        int Platform;
        int ItemBase;
        QStringList Names;
        bool Sort;
        QString Expected;
    };
    // Sorting ignores case: "budynki" comes before "Drogi", although a plain comparison would put
    // capital letters first. Unsorted names keep the order of the drawing. With items counted from
    // 1, both the first and the last layer must still be there. A program without support gives an
    // empty text.
    const Case cases[] = {
        {cadAcad, 0, {"0", "Drogi", "budynki", "Ćwiczenia"}, false, "0\r\nDrogi\r\nbudynki\r\nĆwiczenia"},
        {cadAcad, 0, {"0", "Drogi", "budynki"}, true, "0\r\nbudynki\r\nDrogi"}, // no line break after the last
        {cadIcad, 1, {"0", "Drogi", "budynki"}, false, "0\r\nDrogi\r\nbudynki"}, // counted from 1: read whole
        {cadUstn, 0, {"Default", "Drogi"}, false, "Default\r\nDrogi"},
        {cadUstn, 0, {"Drogi", "Default"}, true, "Default\r\nDrogi"},
        {cadRvxCad, 0, {"0", "Drogi", "Budynki"}, true, "0\r\nBudynki\r\nDrogi"},
        {cadRvxCad, 0, {"0", "Drogi", "Budynki"}, false, "0\r\nDrogi\r\nBudynki"},
        {cadTurboCad, 0, {"0"}, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " sort " << c.Sort);
        // The link is left closed on purpose: GetCadLayerNames has to connect by itself, and the
        // check after the call expects it to have disconnected again.
        Use(c.Platform, 0, false);
        Acad->ItemBase = c.ItemBase;
        // The names go to each program, but just the one running on this platform is read, so the
        // row needs no case distinction.
        Acad->LayerNames = c.Names;
        Ustn->LevelNames = c.Names;
        if (Editor)
            Editor->LayerNames = c.Names;
        // The old content must be replaced, not appended to. The TurboCAD row depends on this
        // most: its empty result shows that the text is cleared even when there is nothing to
        // list.
        QString names = QStringLiteral("x");
        GetCadLayerNames(c.Sort, names);
        EXPECT_EQ(names, c.Expected);
        EXPECT_FALSE(CadConnected) << "the connection is closed again";
        // Use() does not clear the editor for other platforms, so without this a later row would
        // still find the old one and fill it.
        Editor.reset();
    }
}

// Names that begin with an asterisk are dropped: the model and paper space and anonymous blocks
// such as "*U5". The rest keeps the order of the drawing, so "Studnia" stays before "Drzewo".
TEST_F(CadEntityPropertiesTest, BlockNamesLeaveOutSpacesAndAnonymousBlocks)
{
    struct Case {
        int Platform;
        int ItemBase;
        QString Expected;
    };
    // With items counted from 1 the last block, "Drzewo", would be lost if the loop ran from 0 to
    // one less than the count. On MicroStation the result is empty, and the preset "x" must be
    // gone.
    const Case cases[] = {
        {cadAcad, 0, "Studnia\r\nDrzewo"},
        {cadIcad, 1, "Studnia\r\nDrzewo"},
        {cadUstn, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform);
        Use(c.Platform);
        Acad->ItemBase = c.ItemBase;
        Acad->BlockNames = {QStringLiteral("*Model_Space"), QStringLiteral("*Paper_Space"), QStringLiteral("Studnia"),
                            QStringLiteral("*U5"), QStringLiteral("Drzewo")};
        QString names = QStringLiteral("x");
        GetCadBlockNames(names);
        EXPECT_EQ(names, c.Expected);
    }
}
