// The active drawing settings against the recording CAD program, one table per routine with the
// platform as a column: what each platform receives (golden traces written by hand) and what the
// routine answers. Layer and line type tables, MicroStation's active settings and levels are
// scripted here on top of the state tests' recording program.
#include "CadActiveProps.h"
#include "CadActiveSettings.h"
#include "CadColorText.h"
#include "CadDrawingQueries.h"
#include "CadPropertyCodes.h"
#include "CadStateTestSupport.h"

#include <cmath>
#include <numbers>

using namespace cadstatetest;

namespace {

using TPropsFails = std::map<QString, std::set<int>>;

// The tables and active settings the routines change, on both faces of the recording program.
class TPropsTables
{
public:
    // The collections' handlers hold these lists by reference, so a layer or level that a routine
    // adds is found by the next lookup. Keep "0" here and CONTINUOUS among the line types: the
    // AutoCAD routines ask for them first to learn whether the table answers, and a miss there
    // sends the setting to the command line instead.
    QStringList Layers{QStringLiteral("0"), QStringLiteral("ROADS")};
    QStringList Linetypes{QStringLiteral("CONTINUOUS"), QStringLiteral("DASHED"), QStringLiteral("WALL")};
    QStringList Levels{QStringLiteral("Default"), QStringLiteral("ROADS")};
    // One style on purpose: "Kreska" is found, while "Kreska2" is missing and leads SetCadLineType
    // into its name conversion and key-in branches.
    QStringList LineStyles{QStringLiteral("Kreska")};
    int CExpressionStyle = 5;                           ///< tcb->symbology.style
    QHash<int, QString> StyleNames{{5, QStringLiteral("Kreska")}}; ///< number -> name
    int AngleMode = -1;                                 ///< -1: the read raises
    int AngleFormat = -1;
    // What GetCadActiveSettings reads over automation.
    QString ActiveLevel = QStringLiteral("ROADS");
    int ActiveColor = 3;
    // Left unset in these tests, so GetCadActiveSettings answers the style by its number: the V8
    // automation case expects "2" from ActiveStyleNumber.
    QString ActiveStyleName;
    int ActiveStyleNumber = 2;
    int ActiveWeight = 4;
    double TextHeight = 2.5, TextWidth = 2.0;
    // MicroStation's own numbering; the expected results pass it through UstnToTextJustification.
    int TextJustification = 7;
    int FontNumber = 42;

    // Scripts both object models at once, whatever the column, so one set of tables serves all
    // platforms. The handlers capture this and read the fields when called, so a test may change a
    // field after construction and the next read sees it. For the same reason the object has to
    // live as long as the program may call a handler.
    explicit TPropsTables(TStateRecordingCad &aCad) : FCad(aCad)
    {
        auto layers = Table("Layers", Layers);
        // The call is recorded before the name is added: when Call raises, Layers stays as it was
        // and a later Item still misses the name.
        layers->Method(QStringLiteral("Add"), [this](QVariantList &aArgs) {
            FCad.Call(QStringLiteral("Layers"), "Add", aArgs);
            Layers << aArgs.value(0).toString();
            return Named(aArgs.value(0).toString());
        });
        FCad.Document->Value(QStringLiteral("Layers"), OleVariant(layers));
        FCad.Document->Value(QStringLiteral("Linetypes"), OleVariant(Table("Linetypes", Linetypes)));
        // Writes to the active layer and line type are recorded but not kept. The getters below
        // answer fixed objects, so reading ActiveLayer gives ROADS whatever was set before.
        Written(FCad.Document, "Document", "ActiveLayer");
        Written(FCad.Document, "Document", "ActiveLinetype");
        FCad.Document->Getter(QStringLiteral("ActiveLayer"), [] { return Named(QStringLiteral("ROADS")); });
        FCad.Document->Getter(QStringLiteral("ActiveLinetype"), [] { return Named(QStringLiteral("BYLAYER")); });
        FCad.Document->Getter(QStringLiteral("ActiveTextStyle"), [] { return Named(QStringLiteral("Standard")); });
        // Records and stores nothing. The variables GetCadActiveSettings reads come from
        // Cad->Variables, which the test fills itself.
        FCad.Document->Method(QStringLiteral("SetVariable"), [this](QVariantList &aArgs) {
            FCad.Call(QStringLiteral("Document"), "SetVariable", aArgs);
            return QVariant();
        });
        // Recorded so that the traces can tell the programs that are updated after a change
        // (AutoCAD) from those that are not (ZwCAD and GstarCAD).
        FCad.App->Method(QStringLiteral("Update"), [this](QVariantList &aArgs) {
            FCad.Call(QStringLiteral("Application"), "Update", aArgs);
            return QVariant();
        });

        // MicroStation V8.
        auto settings = std::make_shared<TAutomationObject>();
        // Level, Color, LineWeight and LineStyle also get getters below, which answer from the
        // fields and not from the value written. Angle can be written here but has no getter.
        for (const char *name : {"Level", "Color", "LineWeight", "LineStyle", "Angle"})
            Written(settings, "ActiveSettings", name);
        // Reads of the angle mode and format leave no line in the trace. A test notices them by
        // their effect: the "active angle" key-in that follows the first read, and the value kept
        // in UstnAngleMode.
        settings->Getter(QStringLiteral("AngleMode"), [this] { return Readable(AngleMode); });
        settings->Getter(QStringLiteral("AngleFormat"), [this] { return Readable(AngleFormat); });
        settings->Getter(QStringLiteral("Level"), [this] { return Named(ActiveLevel); });
        settings->Getter(QStringLiteral("Color"), [this] { return QVariant(ActiveColor); });
        settings->Getter(QStringLiteral("LineWeight"), [this] { return QVariant(ActiveWeight); });
        // A new object for each read, carrying both name and number, because the routine may
        // answer with either.
        settings->Getter(QStringLiteral("LineStyle"), [this] {
            auto style = std::make_shared<TAutomationObject>();
            style->Value(QStringLiteral("Name"), ActiveStyleName).Value(QStringLiteral("Number"), ActiveStyleNumber);
            return OleVariant(style);
        });
        // The font is an object of its own inside the text style. Its number is what the routine
        // answers, as text: 42 becomes "42".
        settings->Getter(QStringLiteral("TextStyle"), [this] {
            auto font = std::make_shared<TAutomationObject>();
            font->Value(QStringLiteral("Number"), FontNumber);
            auto style = std::make_shared<TAutomationObject>();
            style->Value(QStringLiteral("Height"), TextHeight)
                .Value(QStringLiteral("Width"), TextWidth)
                .Value(QStringLiteral("Justification"), TextJustification)
                .Value(QStringLiteral("Font"), OleVariant(font));
            return OleVariant(style);
        });
        FCad.App->Value(QStringLiteral("ActiveSettings"), OleVariant(settings));
        auto levels = Finder("Levels", Levels);
        // Adding a level is followed by Rewrite in the golden trace, before the new level is made
        // active.
        levels->Method(QStringLiteral("Rewrite"), [this](QVariantList &aArgs) {
            FCad.Call(QStringLiteral("Levels"), "Rewrite", aArgs);
            return QVariant();
        });
        FCad.DesignFile->Value(QStringLiteral("Levels"), OleVariant(levels));
        // As with a new layer, the call is recorded before the name joins Levels, so a scripted
        // failure adds nothing and the routine falls back to the key-in. The level returned
        // records each attribute written to it under its own name, for example
        // Level[NEW].ElementColor=.
        FCad.DesignFile->Method(QStringLiteral("AddNewLevel"), [this](QVariantList &aArgs) {
            const QString name = aArgs.value(0).toString();
            FCad.Call(QStringLiteral("DesignFile"), "AddNewLevel", aArgs);
            Levels << name;
            auto level = std::make_shared<TAutomationObject>();
            level->Value(QStringLiteral("Name"), name);
            const QString object = QStringLiteral("Level[%1]").arg(name);
            // The lambda keeps the bare pointer beyond this loop. That holds because the names are
            // string literals; a temporary string would not last until the setter is called.
            for (const char *attribute : {"ElementColor", "ElementLineStyle", "ElementLineWeight", "Priority"})
                level->Setter(QLatin1String(attribute), [this, object, attribute](const QVariant &aValue) {
                    FCad.Call(object, (std::string(attribute) + "=").c_str(), {aValue});
                });
            return OleVariant(level);
        });
        FCad.DesignFile->Value(QStringLiteral("LineStyles"), OleVariant(Finder("LineStyles", LineStyles)));
        // Answers 7 for any name. The cases are steered by whether this call raises, which Fails
        // decides by the number of the call, and not by the number it returns.
        FCad.DesignFile->Method(QStringLiteral("LineStyleNameToNumber"), [this](QVariantList &aArgs) {
            FCad.Call(QStringLiteral("DesignFile"), "LineStyleNameToNumber", aArgs);
            return QVariant(7);
        });
        // A number missing from StyleNames gives an empty name. With the defaults, style 5 reads
        // back as "Kreska", which confirms a request for Kreska and contradicts one for Kreska2.
        FCad.DesignFile->Method(QStringLiteral("LineStyleNumberToName"), [this](QVariantList &aArgs) {
            FCad.Call(QStringLiteral("DesignFile"), "LineStyleNumberToName", aArgs);
            return QVariant(StyleNames.value(aArgs.value(0).toInt()));
        });
        // The expression is recorded but not evaluated: any expression gets CExpressionStyle. A
        // second expression with a different answer would need a branch here.
        FCad.App->Method(QStringLiteral("GetCExpressionValue"), [this](QVariantList &aArgs) {
            FCad.Call(QStringLiteral("Application"), "GetCExpressionValue", aArgs);
            return QVariant(CExpressionStyle);
        });
    }

    // Stands for a layer, line type, level or style where the routine needs no more than its Name.
    // The trace shows such an object as its name in brackets, as in ActiveLayer=(ROADS).
    static QVariant Named(const QString &aName)
    {
        auto object = std::make_shared<TAutomationObject>();
        object->Value(QStringLiteral("Name"), aName);
        return OleVariant(object);
    }

private:
    TStateRecordingCad &FCad;

    // Turns -1 into the exception a failed automation read raises, so that the routine under test
    // meets a property that is not available.
    static QVariant Readable(int aValue)
    {
        if (aValue == -1)
            throw EOleError(QStringLiteral("not available"));
        return aValue;
    }

    // A collection whose Item finds a name (ignoring case) and raises for a missing one.
    std::shared_ptr<TAutomationObject> Table(const char *aObject, QStringList &aNames)
    {
        // The last argument of Call marks the lookup as failed, which writes "!failed" in the
        // trace and raises, so the return is reached for names that were found. The object
        // returned carries the name as it was asked for, not as the list spells it.
        auto table = std::make_shared<TAutomationObject>();
        table->Method(QStringLiteral("Item"), [this, aObject, &aNames](QVariantList &aArgs) {
            const QString name = aArgs.value(0).toString();
            const bool found = aNames.contains(name, Qt::CaseInsensitive);
            FCad.Call(QLatin1String(aObject), "Item", aArgs, !found);
            return Named(name);
        });
        return table;
    }

    // Like Table, but for MicroStation's Find, and comparing case exactly: with ROADS in the list,
    // "roads" is missing here while Table would find it. A missing name raises here as well.
    std::shared_ptr<TAutomationObject> Finder(const char *aObject, QStringList &aNames)
    {
        auto table = std::make_shared<TAutomationObject>();
        table->Method(QStringLiteral("Find"), [this, aObject, &aNames](QVariantList &aArgs) {
            const QString name = aArgs.value(0).toString();
            FCad.Call(QLatin1String(aObject), "Find", aArgs, !aNames.contains(name));
            return Named(name);
        });
        return table;
    }

    // Gives aObject a setter that records the write and keeps no value. The "=" becomes part of
    // the recorded name, so a scripted failure of a write has to be keyed the same way, for
    // example "Document.ActiveLayer=". aName is captured as a pointer and must be a literal; the
    // member name is copied.
    void Written(const std::shared_ptr<TAutomationObject> &aObject, const char *aName, const char *aMember)
    {
        const std::string member = std::string(aMember) + "=";
        aObject->Setter(QLatin1String(aMember), [this, aName, member](const QVariant &aValue) {
            FCad.Call(QLatin1String(aName), member.c_str(), {aValue});
        });
    }
};

// Puts the scripted tables on top of the state tests' recording program. Each case calls Use
// first, then adjusts Cad, Tables or the globals, then calls the routine and compares its answer
// and the Trace.
class CadActivePropsTest : public CadStateTest
{
protected:
    // Starts a case on the given platform. UseColumn comes first because the tables are installed
    // into *Cad. The loops compare whole traces without clearing them in between, so they depend
    // on this call for a clean start.
    void Use(TStateColumn aColumn)
    {
        UseColumn(aColumn);
        Tables = std::make_unique<TPropsTables>(*Cad);
        // The settings cache, batch mode and the angle values are global and outlive a case. Left
        // alone, they would let batch mode skip a setting an earlier case had sent, or spare the
        // reading of the angle mode. -1 means that the mode and format have not been read yet.
        ResetCadActiveSettingsCache();
        CadBatchMode = false;
        CadActiveAngle = 0;
        UstnAngleMode = -1;
        UstnAngleFormat = -1;
    }
    // The tables go first, while the recording program they refer to is still there. After the
    // reset, the handlers they installed must not be called any more.
    void TearDown() override
    {
        Tables.reset();
        CadStateTest::TearDown();
    }

    std::unique_ptr<TPropsTables> Tables;
};

// One case of a setting routine: the column, the product (empty: the column's), failing calls,
// the value, the result and the golden trace.
struct TSettingCase {
    const char *What;
    TStateColumn Column;
    // Which calls raise, by recorded name and by the count of that call: {1} fails the first, {2}
    // the second, {0} each of them. With {1} on Document.SetVariable, "bylayer" is refused and the
    // second attempt with "256" goes through.
    TPropsFails Fails;
    QString Value;
    // As the table shows for layers: 1 when the layer is set over automation or sent as a
    // MicroStation key-in, 2 when AutoCAD automation had to add it, 0 when it was typed on an
    // AutoCAD command line, -100 when the platform is not supported. An empty name also answers 1.
    int Result;
    QStringList Trace;
    const char *Product = nullptr;
};

// The texts hold Polish letters, as in "Łąki", so they have to be read as UTF-8; QLatin1String
// would garble them.
QString PQ(const char *aText)
{
    return QString::fromUtf8(aText);
}

// One call per line, as the failure message of a trace comparison.
std::string Shown(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST_F(CadActivePropsTest, SetCadActiveLayerPerPlatform)
{
    // The lookup each automation case starts with. If it fails, it is tried once more, and then
    // the layer is typed without further lookups. A missing layer is also asked for twice before
    // it is added.
    const QString probe = PQ("Layers.Item(\"0\")");
    const QString erase = PQ("(command \"_ERASE\" \"_ALL\" \"\")");
    // The name above after cleaning: each quote becomes an underscore, while brackets and blanks
    // stay. So "_ERASE" in quotes turns into __ERASE_ and the empty pair of quotes into __.
    const QString erased = PQ("(command __ERASE_ __ALL_ __)");
    // A leading * is dropped on each platform. MicroStation then replaces the dot and the
    // semicolon but keeps the slash, while AutoCAD replaces the slash, so "*a/b" is looked up as
    // a_b. Typed names with blanks are put in quotes. A name starting with a bracket or "!" would
    // be evaluated by the command line, so the whole command goes as one (command ...) expression
    // with the name as a string in it.
    const TSettingCase cases[] = {
        {"V7 key-in", TStateColumn::Ustn7, {}, PQ("ROADS"), 1,
         {PQ("Application.MbeSendCommand(\"lv=ROADS;level create ROADS;lv=ROADS\")")}},
        {"a name with blanks is created quoted", TStateColumn::UstnDde, {}, PQ("Drogi gminne"), 1,
         {PQ("Dde[Ustn].Execute(\"lv=Drogi gminne;level create \\\"Drogi gminne\\\";lv=Drogi gminne;lv=\\\"Drogi "
            "gminne\\\"\")")}},
        {"MicroStation keeps the slash", TStateColumn::UstnDde, {}, PQ("a/b"), 1,
         {PQ("Dde[Ustn].Execute(\"lv=a/b;level create a/b;lv=a/b\")")}},
        {"MicroStation loses the dot", TStateColumn::UstnDde, {}, PQ("a.b"), 1,
         {PQ("Dde[Ustn].Execute(\"lv=a_b;level create a_b;lv=a_b\")")}},
        {"a level by number creates nothing", TStateColumn::UstnDde, {}, PQ("*7"), 1,
         {PQ("Dde[Ustn].Execute(\"lv=7\")")}},
        {"a semicolon ends no key-in", TStateColumn::UstnDde, {}, PQ("x;nocommand"), 1,
         {PQ("Dde[Ustn].Execute(\"lv=x_nocommand;level create x_nocommand;lv=x_nocommand\")")}},
        {"V8: a level that exists", TStateColumn::Ustn, {}, PQ("ROADS"), 1,
         {PQ("Levels.Find(\"ROADS\")"), PQ("ActiveSettings.Level=(ROADS)")}},
        {"V8: a new level", TStateColumn::Ustn, {}, PQ("*Łąki"), 1,
         {PQ("Levels.Find(\"Łąki\") !failed"), PQ("DesignFile.AddNewLevel(\"Łąki\")"), PQ("Level[Łąki].ElementColor=(0)"),
          PQ("Level[Łąki].ElementLineStyle=(0)"), PQ("Level[Łąki].ElementLineWeight=(0)"), PQ("Level[Łąki].Priority=(0)"),
          PQ("Levels.Rewrite()"), PQ("ActiveSettings.Level=(Łąki)")}},
        {"V8: a level that cannot be added is keyed in", TStateColumn::Ustn,
         {{PQ("DesignFile.AddNewLevel"), {0}}}, PQ("NEW"), 1,
         {PQ("Levels.Find(\"NEW\") !failed"), PQ("DesignFile.AddNewLevel(\"NEW\") !failed"),
          PQ("InputQueue.SendCommand(\"lv=NEW;level create NEW;lv=NEW\", False)")}},
        {"a layer that exists", TStateColumn::Acad, {}, PQ("ROADS"), 1,
         {probe, PQ("Layers.Item(\"ROADS\")"), PQ("Document.ActiveLayer=(ROADS)"), PQ("Application.Update()")}},
        {"a new layer, cleaned", TStateColumn::Acad, {}, PQ("*a/b"), 2,
         {probe, PQ("Layers.Item(\"a_b\") !failed"), PQ("Layers.Item(\"a_b\") !failed"), PQ("Layers.Add(\"a_b\")"),
          PQ("Document.ActiveLayer=(a_b)"), PQ("Application.Update()")}},
        {"ZwCAD is not updated", TStateColumn::Icad, {}, PQ("ROADS"), 1,
         {probe, PQ("Layers.Item(\"ROADS\")"), PQ("Document.ActiveLayer=(ROADS)")}, "ZwCAD"},
        {"a layer that cannot be made active is typed", TStateColumn::Acad, {{PQ("Document.ActiveLayer="), {0}}},
         PQ("ROADS"), 0,
         {probe, PQ("Layers.Item(\"ROADS\")"), PQ("Document.ActiveLayer=(ROADS) !failed"),
          PQ("Document.SendCommand(\"\\e\\e_-layer\\r_n\\rROADS\\r_s\\rROADS\\r\\r\")")}},
        {"a table that does not answer", TStateColumn::Acad, {{PQ("Layers.Item"), {0}}}, PQ("Drogi gminne"), 0,
         {probe + PQ(" !failed"), probe + PQ(" !failed"),
          PQ("Document.SendCommand(\"\\e\\e_-layer\\r_n\\r\\\"Drogi gminne\\\"\\r_s\\r\\\"Drogi "
            "gminne\\\"\\r\\r\")")}},
        {"IntelliCAD starts the command by LISP", TStateColumn::Icad, {{PQ("Layers.Item"), {0}}}, PQ("ROADS"), 0,
         {probe + PQ(" !failed"), probe + PQ(" !failed"),
          PQ("Application.RunCommand(\"\\e\\e(command \\\"_layer\\\")\\r_n\\rROADS\\r_s\\rROADS\\r\\r\")")}},
        {"DDE", TStateColumn::AcadDde, {}, PQ("ROADS"), 0,
         {PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_-layer\\r_n\\rROADS\\r_s\\rROADS\\r\\r\")")}},
        {"a name the command line would run goes as one expression", TStateColumn::AcadDde, {}, erase, 0,
         {PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e(command \\\"_-layer\\\" \\\"_n\\\" \\\"") + erased +
          PQ("\\\" \\\"_s\\\" \\\"") + erased + PQ("\\\" \\\"\\\")\\r\")")}},
        {"an AutoLISP variable's name", TStateColumn::Icad, {{PQ("Layers.Item"), {0}}}, PQ("!x"), 0,
         {probe + PQ(" !failed"), probe + PQ(" !failed"),
          PQ("Application.RunCommand(\"\\e\\e(command \\\"_layer\\\" \\\"_n\\\" \\\"!x\\\" \\\"_s\\\" \\\"!x\\\" "
            "\\\"\\\")\\r\")")}},
        {"AutoCAD R14", TStateColumn::AcadR14, {}, PQ("ROADS"), 0,
         {PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_-layer\\r_n\\rROADS\\r_s\\rROADS\\r\\r\")")}},
        {"an empty name does nothing", TStateColumn::Acad, {}, QString(), 1, {}},
        {"DesignCAD", TStateColumn::DesignCad, {}, PQ("ROADS"), -100, {}},
        {"the editor", TStateColumn::Editor, {}, PQ("ROADS"), -100, {}},
    };
    for (const TSettingCase &c : cases) {
        SCOPED_TRACE(std::string(c.What) + " on " + StateColumnName(c.Column));
        Use(c.Column);
        // Has to follow Use, which sets up the column's own product; a null Product keeps that
        // one.
        if (c.Product)
            CadProgramName = QLatin1String(c.Product);
        Cad->Fails = c.Fails;
        EXPECT_EQ(SetCadActiveLayer(c.Value), c.Result);
        EXPECT_EQ(Trace, c.Trace) << Shown(Trace);
    }
}

TEST_F(CadActivePropsTest, SetCadLineWeightPerPlatform)
{
    struct TCase {
        TStateColumn Column;
        TPropsFails Fails;
        // MicroStation receives this number unchanged. For the AutoCAD family it becomes
        // CELWEIGHT, which counts hundredths of a millimetre: 3 gives 35 and 14 gives 200, while
        // -1 (by layer) stays -1.
        int Weight;
        // Unlike the layer and colour routines, this one answers 1 for a typed command too, so the
        // answer does not tell whether automation worked; the trace does.
        int Result;
        QStringList Trace;
    };
    const TCase cases[] = {
        {TStateColumn::Ustn, {}, 3, 1, {PQ("ActiveSettings.LineWeight=(3)")}},
        {TStateColumn::Ustn, {{PQ("ActiveSettings.LineWeight="), {0}}}, 3, 1,
         {PQ("ActiveSettings.LineWeight=(3) !failed"), PQ("InputQueue.SendCommand(\"wt=3\", False)")}},
        {TStateColumn::Ustn7, {}, 12, 1, {PQ("Application.MbeSendCommand(\"wt=12\")")}},
        {TStateColumn::UstnDde, {}, 0, 1, {PQ("Dde[Ustn].Execute(\"wt=0\")")}},
        {TStateColumn::Acad, {}, 3, 1, {PQ("Document.SetVariable(\"CELWEIGHT\", 35)")}},
        {TStateColumn::Icad, {{PQ("Document.SetVariable"), {0}}}, 14, 1,
         {PQ("Document.SetVariable(\"CELWEIGHT\", 200) !failed"), PQ("Application.RunCommand(\"\\e\\eCELWEIGHT 200\\r\")")}},
        {TStateColumn::AcadDde, {}, -1, 1, {PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\eCELWEIGHT -1\\r\")")}},
        {TStateColumn::TurboCad, {}, 3, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(StateColumnName(c.Column)) + " " + std::to_string(c.Weight));
        Use(c.Column);
        Cad->Fails = c.Fails;
        EXPECT_EQ(SetCadLineWeight(c.Weight), c.Result);
        EXPECT_EQ(Trace, c.Trace) << Shown(Trace);
    }
}

TEST_F(CadActivePropsTest, SetCadLineTypePerPlatform)
{
    const QString probe = PQ("Linetypes.Item(\"CONTINUOUS\")");
    // Kreska2 is not in LineStyles, so the V8 cases that start with this line go on to the
    // conversion or the key-in.
    const QString find = PQ("LineStyles.Find(\"Kreska2\") !failed");
    struct TCase {
        const char *What;
        TStateColumn Column;
        TPropsFails Fails;
        QString Name;
        // 1 when the style was set or typed, 2 when the drawing lacks the line type and CONTINUOUS
        // was set in its place. 0 covers a style that was not sent or not confirmed, and also the
        // multiline form, although its line type is set.
        int Result;
        QStringList Trace;
        // Becomes CadProductVersion. One case raises it to 10.0: there a failed conversion of "0"
        // still counts as success and no key-in follows, because CONNECT has that style in any
        // drawing.
        float Version = 8.11f;
        QString Cached = QString(); // empty: the name
    };
    // MicroStation gets numbers for the names it shares with AutoCAD: DASHED is 2, DOT is 1,
    // CONTINUOUS or no name is 0; other names go as they are. On V8 a missing style is first tried
    // with an empty name, which shows whether conversions work at all. If they do, a name that
    // fails to convert is refused. If they don't, the style is keyed in and read back, and a
    // different one is undone with lc=0. Quotes in typed names are escaped for LISP, then for the
    // trace, then for C++.
    const TCase cases[] = {
        {"DASHED is style 2", TStateColumn::UstnDde, {}, PQ("DASHED"), 1, {PQ("Dde[Ustn].Execute(\"lc=2\")")}},
        {"DOT is style 1", TStateColumn::Ustn7, {}, PQ("DOT"), 1, {PQ("Application.MbeSendCommand(\"lc=1\")")}},
        {"no name is continuous", TStateColumn::UstnDde, {}, QString(), 1, {PQ("Dde[Ustn].Execute(\"lc=0\")")}},
        {"names compare exactly", TStateColumn::UstnDde, {}, PQ("dashed"), 1, {PQ("Dde[Ustn].Execute(\"lc=dashed\")")}},
        {"a style that would end the key-in is not sent", TStateColumn::UstnDde, {}, PQ("a;undo all"), 0, {}},
        {"V8: a style found", TStateColumn::Ustn, {}, PQ("Kreska"), 1,
         {PQ("LineStyles.Find(\"Kreska\")"), PQ("ActiveSettings.LineStyle=(Kreska)")}},
        {"V8: a style queued by name", TStateColumn::Ustn, {}, PQ("Kreska2"), 1,
         {find, PQ("DesignFile.LineStyleNameToNumber(\"\")"), PQ("DesignFile.LineStyleNameToNumber(\"Kreska2\")"),
          PQ("InputQueue.SendKeyin(\"lc=Kreska2\")")}},
        {"V8: a name that does not convert puts the continuous style back", TStateColumn::Ustn,
         {{PQ("DesignFile.LineStyleNameToNumber"), {2}}}, PQ("Kreska2"), 0,
         {find, PQ("DesignFile.LineStyleNameToNumber(\"\")"),
          PQ("DesignFile.LineStyleNameToNumber(\"Kreska2\") !failed"), PQ("InputQueue.SendKeyin(\"lc=0\")")}},
        {"CONNECT always has style 0", TStateColumn::Ustn, {{PQ("DesignFile.LineStyleNameToNumber"), {2}}},
         PQ("CONTINUOUS"), 1,
         {PQ("LineStyles.Find(\"0\") !failed"), PQ("DesignFile.LineStyleNameToNumber(\"\")"),
          PQ("DesignFile.LineStyleNameToNumber(\"0\") !failed")},
         10.0f},
        {"V8 without conversions: the style read back", TStateColumn::Ustn,
         {{PQ("DesignFile.LineStyleNameToNumber"), {1}}, {PQ("LineStyles.Find"), {0}}}, PQ("Kreska"), 1,
         {PQ("LineStyles.Find(\"Kreska\") !failed"), PQ("DesignFile.LineStyleNameToNumber(\"\") !failed"),
          PQ("InputQueue.SendKeyin(\"lc=Kreska\")"), PQ("Application.GetCExpressionValue(\"tcb->symbology.style\")"),
          PQ("DesignFile.LineStyleNumberToName(5)")}},
        {"V8 without conversions: another style read back", TStateColumn::Ustn,
         {{PQ("DesignFile.LineStyleNameToNumber"), {1}}}, PQ("Kreska2"), 0,
         {find, PQ("DesignFile.LineStyleNameToNumber(\"\") !failed"), PQ("InputQueue.SendKeyin(\"lc=Kreska2\")"),
          PQ("Application.GetCExpressionValue(\"tcb->symbology.style\")"), PQ("DesignFile.LineStyleNumberToName(5)"),
          PQ("InputQueue.SendKeyin(\"lc=0\")")}},
        {"a line type found", TStateColumn::Acad, {}, PQ("DASHED"), 1,
         {probe, PQ("Linetypes.Item(\"DASHED\")"), PQ("Document.ActiveLinetype=(DASHED)"), PQ("Application.Update()")}},
        {"a line type the drawing lacks is continuous", TStateColumn::Acad, {}, PQ("HIDDEN"), 2,
         {probe, PQ("Linetypes.Item(\"HIDDEN\") !failed"), PQ("Linetypes.Item(\"HIDDEN\") !failed"), probe,
          PQ("Document.ActiveLinetype=(CONTINUOUS)"), PQ("Application.Update()")}},
        {"GstarCAD is not updated", TStateColumn::Icad, {}, PQ("0"), 1,
         {probe, probe, PQ("Document.ActiveLinetype=(CONTINUOUS)")}},
        {"a multiline form sets its style", TStateColumn::Acad, {}, PQ("#2WALL"), 0,
         {probe, PQ("Linetypes.Item(\"WALL\")"), PQ("Document.ActiveLinetype=(WALL)"), PQ("Application.Update()")}},
        {"CELTYPE typed", TStateColumn::AcadDde, {}, PQ("DASHED"), 1,
         {PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\eCELTYPE\\rDASHED\\r\")")}},
        {"a slash is a blank", TStateColumn::Acad, {{PQ("Linetypes.Item"), {0}}}, PQ("a/b"), 1,
         {probe + PQ(" !failed"), probe + PQ(" !failed"), PQ("Document.SendCommand(\"\\e\\eCELTYPE\\ra b\\r\")")}},
        {"a name the command line would run", TStateColumn::AcadDde, {}, PQ("(command \"_ERASE\" \"_ALL\" \"\")"), 1,
         {PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e(command \\\"CELTYPE\\\" \\\"(command \\\\\\\"_ERASE\\\\\\\" "
            "\\\\\\\"_ALL\\\\\\\" \\\\\\\"\\\\\\\")\\\")\\r\")")}},
        {"a name with a line break", TStateColumn::AcadDde, {}, PQ("x\ny"), 1,
         {PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e(command \\\"CELTYPE\\\" \\\"x\\\\ny\\\")\\r\")")}},
        {"TurboCAD", TStateColumn::TurboCad, {}, PQ("DASHED"), -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.What) + " on " + StateColumnName(c.Column));
        Use(c.Column);
        CadProductVersion = c.Version;
        // This case is recognised by its label, so rewording the label here or in the table alone
        // would run it with the column's own product. The std::string makes it compare the text
        // and not the pointers.
        if (c.What == std::string("GstarCAD is not updated"))
            CadProgramName = PQ("GstarCAD");
        Cad->Fails = c.Fails;
        EXPECT_EQ(SetCadLineType(c.Name), c.Result);
        EXPECT_EQ(Trace, c.Trace) << Shown(Trace);
        // The cache keeps the name as the caller gave it, whatever came of it: HIDDEN although
        // CONTINUOUS was set, and the same for a refused style or an unsupported platform.
        EXPECT_EQ(CachedCadLineType, c.Name);
    }
}

TEST_F(CadActivePropsTest, SetCadActiveColorPerPlatform)
{
    struct TCase {
        const char *What;
        TStateColumn Column;
        TPropsFails Fails;
        // -1 is by layer. Automation tries it as "bylayer" and then as "256", AutoCAD's index for
        // the same thing, before the command is typed; other colours get a single attempt.
        int Color;
        // 1 when automation took the colour, 0 when it was typed or keyed in, -100 when the
        // platform is not supported. So 0 is the normal answer for MicroStation key-ins and DDE.
        int Result;
        QStringList Trace;
        // Becomes CadVersion in each case, zero included. The one case that sets it is nanoCAD,
        // which types the command at once without trying SetVariable.
        int Version = 0;
    };
    const TCase cases[] = {
        {"V8", TStateColumn::Ustn, {}, 3, 1, {PQ("ActiveSettings.Color=(3)")}},
        {"key-in", TStateColumn::UstnDde, {}, 3, 0, {PQ("Dde[Ustn].Execute(\"co=3\")")}},
        {"V7", TStateColumn::Ustn7, {}, 255, 0, {PQ("Application.MbeSendCommand(\"co=255\")")}},
        {"automation", TStateColumn::Acad, {}, 3, 1, {PQ("Document.SetVariable(\"CECOLOR\", \"3\")")}},
        {"by layer", TStateColumn::Acad, {}, -1, 1, {PQ("Document.SetVariable(\"CECOLOR\", \"bylayer\")")}},
        {"by layer as 256", TStateColumn::Acad, {{PQ("Document.SetVariable"), {1}}}, -1, 1,
         {PQ("Document.SetVariable(\"CECOLOR\", \"bylayer\") !failed"), PQ("Document.SetVariable(\"CECOLOR\", \"256\")")}},
        {"refused: typed", TStateColumn::Acad, {{PQ("Document.SetVariable"), {0}}}, -1, 0,
         {PQ("Document.SetVariable(\"CECOLOR\", \"bylayer\") !failed"),
          PQ("Document.SetVariable(\"CECOLOR\", \"256\") !failed"),
          PQ("Document.SendCommand(\"\\e\\e_-Color\\rbylayer\\r\")")}},
        {"IntelliCAD types LISP", TStateColumn::Icad, {{PQ("Document.SetVariable"), {0}}}, 5, 0,
         {PQ("Document.SetVariable(\"CECOLOR\", \"5\") !failed"),
          PQ("Application.RunCommand(\"\\e\\e(command \\\"_COLOR\\\" \\\"5\\\")\\r\")")}},
        {"nanoCAD types the command", TStateColumn::Icad, {}, 5, 0,
         {PQ("Application.RunCommand(\"\\e\\e_-Color\\r5\\r\")")}, 250},
        {"DDE", TStateColumn::AcadDde, {}, 0, 0, {PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_-Color\\r0\\r\")")}},
        {"TurboCAD", TStateColumn::TurboCad, {}, 3, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.What) + " on " + StateColumnName(c.Column));
        Use(c.Column);
        CadVersion = c.Version;
        Cad->Fails = c.Fails;
        EXPECT_EQ(SetCadActiveColor(c.Color), c.Result);
        EXPECT_EQ(Trace, c.Trace) << Shown(Trace);
    }

    // A MicroStation colour becomes the AutoCAD colour index on the AutoCAD family only.
    Use(TStateColumn::AcadDde);
    // MicroStation's 3 is red, AutoCAD's index 1, and -1 becomes 256, by layer. MicroStation
    // itself, checked below, gets the 3 unchanged.
    SetCadActiveUstnColor(3);
    SetCadActiveUstnColor(-1);
    EXPECT_EQ(Trace, (QStringList{PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_-Color\\r1\\r\")"),
                                  PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_-Color\\r256\\r\")")}))
        << Shown(Trace);
    Use(TStateColumn::UstnDde);
    SetCadActiveUstnColor(3);
    EXPECT_EQ(Trace, QStringList{PQ("Dde[Ustn].Execute(\"co=3\")")});
}

// Each setting is made twice, and the second call must send nothing. The answers of the skipped
// calls differ by routine (colour 0, layer 1, weight 0, line type 1), so an answer alone doesn't
// show whether anything was sent.
TEST_F(CadActivePropsTest, BatchModeSkipsWhatWasSentAndForgetsItWhenSwitchedOn)
{
    Use(TStateColumn::AcadDde);
    SetCadBatchMode(true);
    EXPECT_EQ(SetCadActiveColor(3), 0);
    EXPECT_EQ(SetCadActiveColor(3), 0);
    EXPECT_EQ(SetCadActiveLayer(PQ("ROADS")), 0);
    EXPECT_EQ(SetCadActiveLayer(PQ("ROADS")), 1);
    EXPECT_EQ(SetCadLineWeight(3), 1);
    EXPECT_EQ(SetCadLineWeight(3), 0);
    EXPECT_EQ(SetCadLineType(PQ("DASHED")), 1);
    EXPECT_EQ(SetCadLineType(PQ("DASHED")), 1);
    // Eight calls, four lines: one each for colour, layer, weight and line type.
    EXPECT_EQ(Trace.size(), 4) << Shown(Trace);
    // Switching batch mode off and on again empties the cache, so colour 3 is sent once more
    // although it never changed.
    SetCadBatchMode(false);
    SetCadBatchMode(true);
    Trace.clear();
    EXPECT_EQ(SetCadActiveColor(3), 0);
    EXPECT_EQ(Trace, QStringList{PQ("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_-Color\\r3\\r\")")});

    // Outside batch mode every call goes; a refused setting is cached all the same.
    Use(TStateColumn::Acad);
    // With SetVariable refused, each of the two calls leaves two lines, the failed SetVariable and
    // the typed command, which makes the four expected below. Nothing is skipped, although the
    // first call had already cached colour 4.
    Cad->Fails = {{PQ("Document.SetVariable"), {0}}};
    SetCadActiveColor(4);
    SetCadActiveColor(4);
    EXPECT_EQ(Trace.size(), 4);
    EXPECT_EQ(CachedCadColor, 4);
}

TEST_F(CadActivePropsTest, SetCadActiveAnglePerPlatform)
{
    // Not MicroStation: kept only.
    Use(TStateColumn::Acad);
    EXPECT_EQ(SetCadActiveAngle(30), 1);
    EXPECT_EQ(CadActiveAngle, 30);
    EXPECT_TRUE(Trace.isEmpty());

    // V8: the angle counter-clockwise in radians; the mode is read once, then the angle alone.
    Use(TStateColumn::Ustn);
    Tables->AngleMode = 1;
    Tables->AngleFormat = 0;
    EXPECT_EQ(SetCadActiveAngle(30), 0);
    // The program counts angles counter-clockwise, so 30 is written as 360 - 30 = 330 degrees in
    // radians. Seventeen significant digits give a double back exactly, which the comparison with
    // the traced text needs.
    const QString radians = QString::number(330 * std::numbers::pi / 180, 'g', 17);
    EXPECT_EQ(Trace, (QStringList{PQ("ActiveSettings.Angle=(") + radians + PQ(")"),
                                  PQ("InputQueue.SendCommand(\"active angle 120.00000000\", False)")}));
    // The mode is now known, so the next call neither reads it nor sends the "active angle"
    // key-in, and its answer changes from 0 to 1.
    EXPECT_EQ(UstnAngleMode, 1);
    Trace.clear();
    EXPECT_EQ(SetCadActiveAngle(30), 1);
    EXPECT_EQ(Trace, QStringList{PQ("ActiveSettings.Angle=(") + radians + PQ(")")});
    // Set directly and not through SetCadBatchMode, which forgets what was sent when it switches
    // on. The angle just sent has to stay known for this call to be skipped.
    CadBatchMode = true;
    Trace.clear();
    EXPECT_EQ(SetCadActiveAngle(30), 1);
    EXPECT_TRUE(Trace.isEmpty());

    // Without automation the macro reads mode and format; the value follows both.
    struct TCase {
        // The macro's answer line by line, mode first and then format. The quotes belong to it:
        // the macro holds both values in string variables, and Write # puts strings in quotes.
        QStringList Answer;
        double Angle;
        // The key-in has eight decimals. Mode 0 sends 360 - 30 = 330, mode 1 sends 90 + 30 = 120,
        // mode 2 sends the angle itself. The format then converts the unit: with 2 a right angle
        // is 100, with 3 a half turn is 3.14159265. A tiny negative angle must come out as zero
        // without a minus sign.
        const char *Keyin;
        // The mode kept for later calls. It stays -1 when the macro gives no answer, which makes
        // the next call read it again.
        int Mode;
    };
    const TCase cases[] = {
        {{PQ("\"0\""), PQ("\"0\"")}, 30, "active angle 330.00000000", 0},
        {{PQ("\"1\""), PQ("\"0\"")}, 30, "active angle 120.00000000", 1},
        {{PQ("\"2\""), PQ("\"2\"")}, 90, "active angle 100.00000000", 2},
        {{PQ("\"2\""), PQ("\"3\"")}, 180, "active angle 3.14159265", 2},
        {{PQ("\"2\""), PQ("\"0\"")}, -0.000000001, "active angle 0.00000000", 2},
        // No answer: the angle as given, and the mode read again next time.
        {{}, 45, "active angle 45.00000000", -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Keyin);
        Use(TStateColumn::Ustn7);
        Cad->MacroAnswer = c.Answer;
        EXPECT_EQ(SetCadActiveAngle(c.Angle), 0);
        // Normalised puts $TMP and $U1 in place of the temporary folder and the unique file name,
        // which differ from run to run.
        EXPECT_EQ(Normalised(Trace), (QStringList{PQ("Application.MbeSendCommand(\"MACRO $TMP/rvxustnc.bas\")"),
                                                  PQ("Application.MbeSendCommand(\"") + PQ(c.Keyin) + PQ("\")")}))
            << Shown(Normalised(Trace));
        // ASSERT and not EXPECT, since front() below needs a macro to be there.
        ASSERT_EQ(Cad->Received.size(), 1);
        // The comparison stops at Close #1; what the macro does after writing its answer is not
        // checked here.
        EXPECT_EQ(Normalised(Cad->Received.front()).split(PQ("\r\n")).mid(0, 10),
                  (QStringList{PQ("Sub main"), PQ("Dim a1 as String"), PQ("Dim a2 as String"), PQ("On Error Resume Next"),
                               PQ("a1=MbeCExpressionstring(\"tcb->tentsubmode\")"),
                               PQ("a2=MbeCExpressionstring(\"tcb->anglefmt\")"),
                               PQ("Open \"$TMP/$U1.tmp\" For Output As #1"), PQ("Write #1,a1"), PQ("Write #1,a2"),
                               PQ("Close #1")}))
            << Shown(Cad->Received.front().split(PQ("\r\n")));
        EXPECT_EQ(UstnAngleMode, c.Mode);
        EXPECT_EQ(CadActiveAngle, c.Angle);
        // The macro and its answer file have to be gone after each call, also when no answer came.
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CadActivePropsTest, GetCadActiveSettingsPerPlatform)
{
    // The starting values are ones no case expects from the drawing. A routine that fails or
    // doesn't support the platform must leave them alone, which the cases with an empty
    // expectation check. The AutoCAD cases expect -9 for the justification, because it isn't set
    // there.
    struct TOut {
        double Weight = -9, Height = -9, Width = -9;
        int Color = -9, Justification = -9;
        QString Level = PQ("before"), Style = PQ("before"), Font = PQ("before");
    };
    struct TCase {
        const char *What;
        TStateColumn Column;
        QHash<QString, QVariant> Variables;
        QStringList MacroAnswer;
        int Result;
        TOut Expected;
    };
    // The conversions run opposite to the setters: BYLAYER gives -1 and CELWEIGHT 35 gives weight
    // 3. TEXTSIZE serves as both text height and width.
    const QHash<QString, QVariant> acad{{PQ("TEXTSIZE"), 2.5}, {PQ("CECOLOR"), PQ("BYLAYER")}, {PQ("CELWEIGHT"), 35}};
    // BYBLOCK becomes colour -2, while the line weight -1 passes through unchanged.
    const QHash<QString, QVariant> byBlock{{PQ("TEXTSIZE"), 1.0}, {PQ("CECOLOR"), PQ("BYBLOCK")}, {PQ("CELWEIGHT"), -1}};
    // AutoCAD colour 1 comes back as MicroStation's red, 3, and CELWEIGHT 200 as weight 14.
    const QHash<QString, QVariant> red{{PQ("TEXTSIZE"), 1.0}, {PQ("CECOLOR"), PQ("1")}, {PQ("CELWEIGHT"), 200}};
    // Eight values in the order the macro writes them: level, colour, weight, line style, text
    // height, text width, font, justification. The level's quotes are removed from the result.
    const QStringList v8{PQ("\"Drogi gminne\""), PQ("3"), PQ("2"), PQ("Kreska"), PQ("2.5"), PQ("2"), PQ("42"), PQ("7")};
    // A "-" stands for no value and is answered as -1, here for colour and weight. V7 gives the
    // level as a number.
    const QStringList v7{PQ("12"), PQ("-"), PQ("-"), PQ("0"), PQ("1.5"), PQ("1.25"), PQ("1"), PQ("0")};
    // The half-written answer holds five of the eight values. It must count as no answer: the
    // result is 0 and not even the values that did arrive reach the caller.
    const TCase cases[] = {
        {"AutoCAD by layer", TStateColumn::Acad, acad, {}, 1,
         {3, 2.5, 2.5, -1, -9, PQ("ROADS"), PQ("BYLAYER"), PQ("Standard")}},
        {"IntelliCAD by block", TStateColumn::Icad, byBlock, {}, 1,
         {-1, 1, 1, -2, -9, PQ("ROADS"), PQ("BYLAYER"), PQ("Standard")}},
        {"AutoCAD red", TStateColumn::Acad, red, {}, 1, {14, 1, 1, 3, -9, PQ("ROADS"), PQ("BYLAYER"), PQ("Standard")}},
        {"AutoCAD without automation", TStateColumn::AcadDde, acad, {}, 0, {}},
        {"V8 over automation", TStateColumn::Ustn, {}, {}, 1,
         {4, 2.5, 2.0, 3, UstnToTextJustification(7), PQ("ROADS"), PQ("2"), PQ("42")}},
        {"V8 by macro", TStateColumn::UstnDde, {}, v8, 1,
         {2, 2.5, 2, 3, UstnToTextJustification(7), PQ("Drogi gminne"), PQ("Kreska"), PQ("42")}},
        {"V7 by macro: the level by number, none as -1", TStateColumn::Ustn7, {}, v7, 1,
         {-1, 1.5, 1.25, -1, UstnToTextJustification(0), PQ("12"), PQ("0"), PQ("1")}},
        {"a macro that does not answer", TStateColumn::Ustn7, {}, {}, 0, {}},
        {"a half-written answer", TStateColumn::Ustn7, {}, v7.mid(0, 5), 0, {}},
        {"TurboCAD", TStateColumn::TurboCad, {}, {}, -100, {}},
        {"the editor", TStateColumn::Editor, {}, {}, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        Use(c.Column);
        Cad->Variables = c.Variables;
        Cad->MacroAnswer = c.MacroAnswer;
        TOut out;
        EXPECT_EQ(GetCadActiveSettings(out.Weight, out.Height, out.Width, out.Color, out.Justification, out.Level,
                                       out.Style, out.Font),
                  c.Result);
        EXPECT_EQ(out.Weight, c.Expected.Weight);
        EXPECT_EQ(out.Height, c.Expected.Height);
        EXPECT_EQ(out.Width, c.Expected.Width);
        EXPECT_EQ(out.Color, c.Expected.Color);
        EXPECT_EQ(out.Justification, c.Expected.Justification);
        EXPECT_EQ(out.Level, c.Expected.Level);
        EXPECT_EQ(out.Style, c.Expected.Style);
        EXPECT_EQ(out.Font, c.Expected.Font);
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }

    // The macro of each MicroStation version.
    for (TStateColumn column : {TStateColumn::Ustn7, TStateColumn::UstnDde}) {
        Use(column);
        // The same answer serves both versions, since this loop checks the macro that was sent and
        // not the values read.
        Cad->MacroAnswer = v7;
        TOut out;
        GetCadActiveSettings(out.Weight, out.Height, out.Width, out.Color, out.Justification, out.Level, out.Style,
                             out.Font);
        ASSERT_EQ(Cad->Received.size(), 1);
        const QStringList lines = Normalised(Cad->Received.front()).split(PQ("\r\n"));
        // Eleven lines: Sub main, Open, the eight values and Close. The versions differ in the
        // level line alone, where V7 asks for the number and the other column for the name.
        EXPECT_EQ(lines.mid(0, 11),
                  (QStringList{PQ("Sub main"), PQ("Open \"$TMP/$U1.tmp\" For Output As #1"),
                               column == TStateColumn::Ustn7 ? PQ("Write #1,MbeSettings.level")
                                                             : PQ("Write #1,MbeSettings.levelname"),
                               PQ("Write #1,MbeSettings.color"), PQ("Write #1,MbeSettings.weight"),
                               PQ("Write #1,MbeSettings.lineStyle"), PQ("Write #1,MbeSettings.textHeight"),
                               PQ("Write #1,MbeSettings.textWidth"), PQ("Write #1,MbeSettings.font"),
                               PQ("Write #1,MbeSettings.textJustification"), PQ("Close #1")}))
            << Shown(lines);
    }
}
