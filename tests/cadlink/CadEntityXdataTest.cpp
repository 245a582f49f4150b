// Extended data on entities and on the drawing, on the AutoCAD family (12, 21) and on
// MicroStation V8 (2), against a scripted CAD program that keeps the data in memory
// (CadXdataScriptedCad.h): what each road stores, what reads back, and which road a failure
// hands the work to.
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "CadLinkSettings.h"
#include "CadLinkTestSupport.h"
#include "CadLinkWait.h"
#include "CadXdataScriptedCad.h"
#include "Corvane.h"
#include "CorvaneInprocCalls.h"
#include "Registry.h"
#include "UserTempFolder.h"
#include "XDataStringTools.h"

#include <QDir>

#include <string>
#include <vector>

using namespace cadlinktest;

namespace {

// Texts compared as UTF-8, so that a failure shows them as text.
std::string XdataText(const QString &aText)
{
    return aText.toStdString();
}
std::vector<std::string> XdataText(const QStringList &aTexts)
{
    std::vector<std::string> out;
    for (const QString &text : aTexts)
        out.push_back(text.toStdString());
    return out;
}
#define EXPECT_TEXT(a, b) EXPECT_EQ(XdataText(a), XdataText(b))

} // namespace

namespace {

const QString App = QStringLiteral("ARVEX");

// A string of aLength characters that holds text groups of every kind.
QString LongXdata(int aLength)
{
    QString text = QStringLiteral("OPIS=");
    while (text.size() < aLength)
        text += QStringLiteral("ąbc\"d\\e ");
    return text.left(aLength);
}

class CadEntityXdataTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        FTmp = std::make_unique<TScopedTmpDir>();
        ASSERT_TRUE(FTmp->IsValid());
        InitXDataLinkKeys();
        ResetCadAutomationXdata();
    }
    void TearDown() override
    {
        Cad.reset();
        Server.reset();
        ResetCadAutomationXdata();
        SetCorvaneProgramFolder(QString());
        FTmp.reset();
        CadLinkTest::TearDown();
    }

    // A fresh link on the platform with the scripted program running; its drawing holds the
    // entities 1A, 2B and 3C.
    TXdataScriptedCad &UseColumn(int aPlatform)
    {
        Cad.reset();
        InitCorvaneUnit();
        ResetCadAutomationXdata();
        ClearAutomationRegistrations();
        CadInteractive = false;
        Cad = std::make_unique<TXdataScriptedCad>(aPlatform);
        Cad->Handles = {QStringLiteral("1A"), QStringLiteral("2B"), QStringLiteral("3C")};
        Cad->Register();
        CadPlatform = aPlatform;
        CadProgramName = aPlatform == cadUstn ? QStringLiteral("MicroStation") : QStringLiteral("AutoCAD");
        return *Cad;
    }

    // The platform's handle text of a drawing handle: MicroStation's element id is its number.
    QString H(const QString &aHex) const
    {
        return CadPlatform == cadUstn ? QString::number(aHex.toLongLong(nullptr, 16)) : aHex;
    }
    // The entity's object, resolved inside a connection as a caller of the link does.
    QVariant Entity(const QString &aHex) const
    {
        const bool opened = ConnectCad();
        QVariant entity;
        CadHandleToObject(H(aHex), entity);
        if (opened)
            DisconnectCad();
        return entity;
    }
    // The string read back from an entity ("" : the drawing); "<failed>" when the read fails.
    QString ReadBack(const QString &aHex, const QString &aAppId = App) const
    {
        QString text;
        const int result = GetCadEntityXdataString(aHex.isEmpty() ? QVariant() : Entity(aHex), aAppId, text);
        return result == 1 ? text : QStringLiteral("<failed>");
    }

    // The in-process library beside the program and a server that answers inside MicroStation.
    void OfferLibrary()
    {
        const QString folder = Folder.filePath(QStringLiteral("program"));
        QDir().mkpath(folder);
        QFile library(folder + QStringLiteral("/") + CorvaneInprocLibFileName);
        ASSERT_TRUE(library.open(QIODevice::WriteOnly));
        SetCorvaneProgramFolder(folder);
        Server = RegisterScriptedCvnServer();
        Cad->UseServer(Server->Object);
        CadServerTested = -1;
    }

    QStringList TempFiles() const
    {
        return QDir(GetTempDir()).entryList(QDir::Files);
    }

    std::unique_ptr<TXdataScriptedCad> Cad;
    std::shared_ptr<TScriptedCvnServer> Server;

private:
    std::unique_ptr<TScopedTmpDir> FTmp;
};

const int Platforms[] = {cadAcad, cadIcad, cadUstn};

} // namespace

// ---------------------------------------------------------------------------------------------

// Many strings through SetCadXdataStrings, read back one by one: the LISP program (AutoCAD
// family) keeps "$xyz[" links as text, MicroStation's automation road stores them as points.
TEST_F(CadEntityXdataTest, SetCadXdataStringsRoundTrips)
{
    struct Case {
        const char *name;
        int platform;
        QString text;
        QString readBack;
    };
    const QString quoted = QStringLiteral("NAZWA=Dom \"Pod Lipą\";ŚCIEŻKA=C:\\dane\\mapa");
    const QString xyz = QStringLiteral("PKT=$xyz[1.5 -2 300.25];NR=7");
    const QString lines = QStringLiteral("OPIS=pierwsza\r\ndruga #$0D");
    const QString exact = LongXdata(CadXdataMaxLength);
    const Case cases[] = {
        {"quotes and backslashes", cadAcad, quoted, quoted},
        {"quotes and backslashes", cadIcad, quoted, quoted},
        {"quotes and backslashes", cadUstn, quoted, quoted},
        {"$xyz in a LISP text", cadAcad, xyz, xyz},
        {"$xyz in a LISP text", cadIcad, xyz, xyz},
        {"$xyz as a point", cadUstn, xyz, QStringLiteral("PKT=$xyz[1.5000 -2.0000 300.2500];NR=7")},
        {"line breaks", cadAcad, lines, lines},
        {"line breaks", cadUstn, lines, lines},
        {"12000 characters", cadAcad, exact, exact},
        {"12000 characters", cadIcad, exact, exact},
        {"12000 characters", cadUstn, exact, exact},
        {"empty", cadAcad, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.platform));
        UseColumn(c.platform);
        EXPECT_EQ(SetCadXdataStrings(App, {H(QStringLiteral("1A")), H(QStringLiteral("2B"))},
                                     {c.text, QStringLiteral("NR=2")}),
                  1);
        EXPECT_TEXT(ReadBack(QStringLiteral("1A")), c.readBack);
        EXPECT_TEXT(ReadBack(QStringLiteral("2B")), QStringLiteral("NR=2"));
        // The AutoCAD family wrote both with one LISP program, MicroStation element by element.
        EXPECT_EQ(Cad->LispPrograms.size(), c.platform == cadUstn ? 0 : 1);
        EXPECT_EQ(Cad->CallCount(QStringLiteral("Element(")) > 0, c.platform == cadUstn);
    }
}

// The LISP program of SetCadXdataStrings as the CAD program receives it.
TEST_F(CadEntityXdataTest, SetCadXdataStringsLispText)
{
    UseColumn(cadIcad); // IntelliCAD evaluates the text directly
    EXPECT_EQ(SetCadXdataStrings(App, {QStringLiteral("1A"), QStringLiteral("2B")},
                                 {QStringLiteral("A=\"x\\y\";LINK=3C"), QStringLiteral("PKT=$xyz[1 2 3]")}),
              1);
    ASSERT_EQ(Cad->LispPrograms.size(), 1);
    EXPECT_TEXT(Cad->LispPrograms[0].split(u'\r'),
              QStringList({QStringLiteral("(setvar \"CMDECHO\" 0)"),
                           QStringLiteral("(if (null (tblsearch \"APPID\" \"ARVEX\")) (regapp \"ARVEX\"))"),
                           QStringLiteral("(setq ent (entget (handent \"1A\")))"),
                           QStringLiteral("(setq newxlist (list -3 (list \"ARVEX\" (cons 1000 \"A=\\\"x\\\\y\\\";LINK=\")"
                                          " (cons 1005 \"3C\"))))"),
                           QStringLiteral("(setq ent (append ent (list newxlist)))"),
                           QStringLiteral("(entmod ent)"),
                           QStringLiteral("(setq ent (entget (handent \"2B\")))"),
                           QStringLiteral("(setq newxlist (list -3 (list \"ARVEX\" (cons 1000 \"PKT=$xyz[1 2 3]\"))))"),
                           QStringLiteral("(setq ent (append ent (list newxlist)))"),
                           QStringLiteral("(entmod ent)"),
                           QStringLiteral("(setvar \"CMDECHO\" 1)"),
                           QString()}));
    EXPECT_TEXT(Cad->Items(QStringLiteral("1A")),
              QStringList({QStringLiteral("1001=ARVEX"), QStringLiteral("1000=A=\"x\\y\";LINK="),
                           QStringLiteral("1005=3C")}));
}

// A handle that is no handle of the platform never enters the LISP text: its string is not
// stored and the answer says so; the others are written.
TEST_F(CadEntityXdataTest, ForeignHandleNeverEntersLisp)
{
    UseColumn(cadAcad);
    const QString hostile = QStringLiteral("1A\")) (command \"_ERASE\" \"_ALL\" \"\") (princ \"");
    EXPECT_EQ(SetCadXdataStrings(App, {hostile, QStringLiteral("2B")}, {QStringLiteral("A=1"), QStringLiteral("B=2")}), 0);
    ASSERT_EQ(Cad->LispPrograms.size(), 1);
    EXPECT_FALSE(Cad->LispPrograms[0].contains(QStringLiteral("_ERASE")));
    EXPECT_TEXT(ReadBack(QStringLiteral("2B")), QStringLiteral("B=2"));
    EXPECT_TEXT(ReadBack(QStringLiteral("1A")), QString());
}

// Empty lists store nothing and answer done on every platform.
TEST_F(CadEntityXdataTest, EmptyListsAreDone)
{
    for (const int platform : {cadAcad, cadIcad, cadUstn, cadTurboCad}) {
        SCOPED_TRACE(platform);
        UseColumn(platform);
        EXPECT_EQ(SetCadXdataStrings(App, {}, {}), 1);
        EXPECT_TRUE(Cad->LispPrograms.isEmpty());
        EXPECT_EQ(Cad->CallCount(QStringLiteral("Element(")), 0);
    }
    // Lists of different lengths are refused.
    UseColumn(cadAcad);
    EXPECT_EQ(SetCadXdataStrings(App, {QStringLiteral("1A")}, {}), 0);
}

// Platforms without extended data store nothing and say so.
TEST_F(CadEntityXdataTest, PlatformsWithoutXdataSayNotStored)
{
    for (const int platform : {cadTurboCad, cadDesignCad, cadCorelDraw}) {
        SCOPED_TRACE(platform);
        UseColumn(platform);
        EXPECT_EQ(SetCadXdataStrings(App, {QStringLiteral("1A")}, {QStringLiteral("A=1")}), 0);
        EXPECT_EQ(WriteCadEntityXdata(QVariant(), App, QStringLiteral("A=1")), 0);
        QString text = QStringLiteral("old");
        EXPECT_EQ(GetCadEntityXdata(QVariant(), App, false, text), 0);
        EXPECT_TEXT(text, QString());
    }
}

// ---------------------------------------------------------------------------------------------
// The AutoCAD family's automation road

// One entity through automation: "$xyz[" becomes a point item, each coordinate reads back with
// 4 decimals; a handle link becomes a handle item; the data is read back after the write.
TEST_F(CadEntityXdataTest, AutomationStoresPointsAndChecksTheWrite)
{
    for (const int platform : {cadAcad, cadIcad}) {
        SCOPED_TRACE(platform);
        UseColumn(platform);
        const QString text = QStringLiteral("A=$xyz[1 2.5 -3];LINK=2B;B=$xyz[4 5 6 7 8 9]");
        EXPECT_EQ(WriteCadEntityXdata(Entity(QStringLiteral("1A")), App, text), 1);
        const QStringList items = Cad->Items(QStringLiteral("1A"));
        ASSERT_EQ(items.size(), 9);
        EXPECT_TEXT(items[0], QStringLiteral("1001=ARVEX"));
        EXPECT_TEXT(items[1], QStringLiteral("1000=A=$xyz["));
        EXPECT_TEXT(items[2], QStringLiteral("1011=1,2.5,-3"));
        EXPECT_TEXT(items[4], QStringLiteral("1005=2B"));
        EXPECT_EQ(Cad->CallCount(QStringLiteral("Entity(1A).GetXData")), 1); // the read-back
        EXPECT_TRUE(Cad->LispPrograms.isEmpty());
        EXPECT_TEXT(ReadBack(QStringLiteral("1A")),
                  QStringLiteral("A=$xyz[1.0000 2.5000 -3.0000];LINK=2B;B=$xyz[4.0000 5.0000 6.0000 7.0000 8.0000 9.0000]"));
    }
}

// A CAD program that cuts strings without complaint is caught by the read-back and the entity
// is written again by LISP, whole.
TEST_F(CadEntityXdataTest, TruncatedWriteIsRewrittenByLisp)
{
    for (const int platform : {cadAcad, cadIcad}) {
        SCOPED_TRACE(platform);
        UseColumn(platform);
        Cad->TruncateStringsAt = 10;
        const QString text = QStringLiteral("OPIS=dłuższy niż dziesięć znaków \"x\"");
        EXPECT_EQ(WriteCadEntityXdata(Entity(QStringLiteral("1A")), App, text), 1);
        ASSERT_EQ(Cad->LispPrograms.size(), 1);
        EXPECT_TRUE(Cad->LispPrograms[0].contains(QStringLiteral("(rvx_add_xdata (handent \"1A\"))")));
        EXPECT_TEXT(ReadBack(QStringLiteral("1A")), text);
        // A write that reads back whole goes no further.
        Cad->TruncateStringsAt = -1;
        EXPECT_EQ(WriteCadEntityXdata(Entity(QStringLiteral("2B")), App, text), 1);
        EXPECT_EQ(Cad->LispPrograms.size(), 1);
        // The road stays open: a silent cut is no failure of automation.
        EXPECT_TRUE(CadAutomationXdataEnabled());
    }
}

// The first failure on the automation road closes it for the rest of the run; LISP writes the
// entity, and later writes go to LISP at once.
TEST_F(CadEntityXdataTest, AutomationFailureSwitchesToLispForGood)
{
    UseColumn(cadAcad);
    Cad->Fails = {{QStringLiteral("Entity.SetXData"), {1}}};
    EXPECT_EQ(WriteCadEntityXdata(Entity(QStringLiteral("1A")), App, QStringLiteral("A=1")), 1);
    EXPECT_FALSE(CadAutomationXdataEnabled());
    EXPECT_EQ(Cad->LispPrograms.size(), 1);
    EXPECT_EQ(WriteCadEntityXdata(Entity(QStringLiteral("2B")), App, QStringLiteral("B=2")), 1);
    EXPECT_EQ(Cad->CallCount(QStringLiteral("Entity(2B).SetXData")), 0);
    EXPECT_EQ(Cad->LispPrograms.size(), 2);
    EXPECT_TEXT(ReadBack(QStringLiteral("1A")), QStringLiteral("A=1"));
    EXPECT_TEXT(ReadBack(QStringLiteral("2B")), QStringLiteral("B=2"));
    ResetCadAutomationXdata();
    EXPECT_TRUE(CadAutomationXdataEnabled());
    // An erased entity's handle resolves to no object: nothing is written and the road stays open.
    Cad->Handles.erase(QStringLiteral("3C"));
    EXPECT_EQ(WriteCadEntityXdata(Entity(QStringLiteral("3C")), App, QStringLiteral("C=3")), 0);
    EXPECT_TRUE(CadAutomationXdataEnabled());
    Cad->Handles.insert(QStringLiteral("3C"));
    // Without automation nothing is written at all.
    CadUseOle = false;
    EXPECT_EQ(WriteCadEntityXdata(Entity(QStringLiteral("3C")), App, QStringLiteral("C=3")), 0);
}

// ---------------------------------------------------------------------------------------------
// Dictionary records

// A string over 12000 characters goes into a record named after the entity, which carries the
// redirection instead; the drawing's own string is the record "DRAWING". Whichever road wrote the
// record, it reads back as the very string written, "$xyz[" links and line breaks included.
TEST_F(CadEntityXdataTest, RecordsReadBackEqualOnEveryRoad)
{
    // LISP: the record by LISP after automation stored the redirection; LISP throughout: both.
    enum class Road { Automation, Lisp, LispThroughout, SetStrings };
    struct Case {
        const char *name;
        int platform;
        Road road;
    };
    const Case cases[] = {
        {"automation", cadAcad, Road::Automation},    {"automation", cadIcad, Road::Automation},
        {"LISP", cadAcad, Road::Lisp},                {"LISP", cadIcad, Road::Lisp},
        {"LISP throughout", cadAcad, Road::LispThroughout}, {"SetCadXdataStrings", cadAcad, Road::SetStrings},
    };
    const QString tail = QStringLiteral(";PKT=$xyz[1 2 3];LINK=2B;W=a\r\nb");
    const QString longText = LongXdata(CadXdataMaxLength + 1 - int(tail.size())) + tail;
    ASSERT_EQ(longText.size(), CadXdataMaxLength + 1);
    const QString drawingText = QStringLiteral("UKŁAD=2000/7;$xyz[10 20 0.5]");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.platform));
        UseColumn(c.platform);
        if (c.road == Road::Lisp || c.road == Road::LispThroughout)
            Cad->Fails = {{QStringLiteral("Dictionaries.Item"), {0}}, {QStringLiteral("Dictionaries.Add"), {0}}};
        if (c.road == Road::LispThroughout)
            Cad->Fails.insert({QStringLiteral("Entity.SetXData"), {0}});
        if (c.road == Road::SetStrings)
            EXPECT_EQ(SetCadXdataStrings(App, {QStringLiteral("1A")}, {longText}), 1);
        else
            EXPECT_EQ(WriteCadEntityXdata(Entity(QStringLiteral("1A")), App, longText), 1);
        EXPECT_TEXT(Cad->Items(QStringLiteral("1A")),
                  QStringList({QStringLiteral("1001=ARVEX"), QStringLiteral("1000=VelmoraDictionary"),
                               QStringLiteral("1000=1A")}));
        ASSERT_TRUE(Cad->Records.contains(QStringLiteral("1A")));
        EXPECT_EQ(Cad->LispPrograms.size(), c.road == Road::Lisp || c.road == Road::LispThroughout ? 1 : 0);
        EXPECT_EQ(Cad->LispPrograms.join(QString()).contains(QStringLiteral("rvx_add_xdata")),
                  c.road == Road::LispThroughout);
        EXPECT_EQ(WriteCadEntityXdata(QVariant(), App, drawingText), 1);
        EXPECT_TRUE(Cad->Records.contains(QStringLiteral("DRAWING")));

        Cad->Fails.clear();
        EXPECT_TEXT(ReadBack(QStringLiteral("1A")), longText);
        EXPECT_TEXT(ReadBack(QString()), drawingText);
    }
}

// A record written again replaces the old one; a LISP program that writes it names the record
// and the redirection as the CAD program reads them.
TEST_F(CadEntityXdataTest, LispRecordProgram)
{
    UseColumn(cadIcad);
    Cad->Fails = {{QStringLiteral("Dictionaries.Item"), {0}}, {QStringLiteral("Dictionaries.Add"), {0}}};
    EXPECT_EQ(WriteCadEntityXdata(QVariant(), App, QStringLiteral("A=\"1\";P=$xyz[1 2 3]")), 1);
    ASSERT_EQ(Cad->LispPrograms.size(), 1);
    EXPECT_TEXT(Cad->LispPrograms[0].split(u'\r'),
              QStringList({QStringLiteral("(setvar \"CMDECHO\" 0)"),
                           QStringLiteral("(defun GetOrAddDict (parentDict dictName)"),
                           QStringLiteral("(cond ((cdr (assoc -1 (dictsearch parentDict dictName))))"),
                           QStringLiteral("((dictadd parentDict dictName (entmakex '((0 . \"DICTIONARY\") (100 . "
                                          "\"AcDbDictionary\")))))))"),
                           QStringLiteral("(setq dict1 (GetOrAddDict (namedobjdict) \"VelmoraExtendedXdataDictionary\"))"),
                           QStringLiteral("(if (setq xrec (dictsearch dict1 \"DRAWING\")) (entdel (cdr (assoc -1 xrec))))"),
                           QStringLiteral("(dictadd dict1 \"DRAWING\""),
                           QStringLiteral("(entmakex (append"),
                           QStringLiteral("'((0 . \"xrecord\")(100 . \"AcDbXrecord\")(280 . 1))"),
                           QStringLiteral("(list (cons 1 \"DRAWING\"))"),
                           QStringLiteral("'("),
                           QStringLiteral("(1 . \"A=\\\"1\\\";P=$xyz[1 2 3]\")"),
                           QStringLiteral("))))"),
                           QStringLiteral("(setvar \"CMDECHO\" 1)")}));
    EXPECT_EQ(WriteCadEntityXdata(QVariant(), App, QStringLiteral("B=2")), 1);
    EXPECT_TEXT(Cad->RecordItems(QStringLiteral("DRAWING")), QStringList({QStringLiteral("1=DRAWING"), QStringLiteral("1=B=2")}));
    Cad->Fails.clear();
    EXPECT_TEXT(ReadBack(QString()), QStringLiteral("B=2"));

    // INTERsoft's automation does not reach the drawing's dictionary: the drawing goes by LISP.
    UseColumn(cadIcad);
    CadVersion = 260;
    EXPECT_EQ(WriteCadEntityXdata(QVariant(), App, QStringLiteral("C=3")), 1);
    EXPECT_EQ(Cad->CallCount(QStringLiteral("Dictionar")), 0);
    EXPECT_EQ(Cad->LispPrograms.size(), 1);
    EXPECT_TRUE(CadAutomationXdataEnabled());
}

// ---------------------------------------------------------------------------------------------
// MicroStation

// A string over 12000 characters is never stored: the element keeps the data it had and the
// answer is 0, alone or among others; exactly 12000 characters are stored.
TEST_F(CadEntityXdataTest, UstnLongStringLeavesOldDataAndSaysNotStored)
{
    UseColumn(cadUstn);
    EXPECT_EQ(SetCadXdataStrings(App, {H(QStringLiteral("1A")), H(QStringLiteral("2B"))},
                                 {QStringLiteral("STARE=1"), QStringLiteral("STARE=2")}),
              1);
    Cad->Trace.clear();
    const QString tooLong = LongXdata(CadXdataMaxLength + 1);
    EXPECT_EQ(WriteCadEntityXdata(Entity(QStringLiteral("1A")), App, tooLong), 0);
    EXPECT_EQ(SetCadXdataStrings(App, {H(QStringLiteral("1A")), H(QStringLiteral("2B"))},
                                 {tooLong, QStringLiteral("NOWE=2")}),
              0);
    EXPECT_EQ(Cad->CallCount(QStringLiteral("Element(1A).")), 0);
    EXPECT_TEXT(ReadBack(QStringLiteral("1A")), QStringLiteral("STARE=1"));
    EXPECT_TEXT(ReadBack(QStringLiteral("2B")), QStringLiteral("NOWE=2"));
    // The drawing's string: the same limit; shorter ones are kept on the model.
    EXPECT_EQ(WriteCadEntityXdata(QVariant(), App, QStringLiteral("UKŁAD=2000/6")), 1);
    EXPECT_EQ(WriteCadEntityXdata(QVariant(), App, tooLong), 0);
    EXPECT_TEXT(ReadBack(QString()), QStringLiteral("UKŁAD=2000/6"));
    // An empty string removes the element's data and is done.
    EXPECT_EQ(WriteCadEntityXdata(Entity(QStringLiteral("2B")), App, QString()), 1);
    EXPECT_FALSE(Cad->UstnXdata.contains(QStringLiteral("2B|ARVEX")));
    EXPECT_TEXT(ReadBack(QStringLiteral("2B")), QStringLiteral("<failed>"));
}

// When the automation loop stops part-way (an element that is gone, a write the CAD program
// rejects), the strings not yet written go element by element, and the answer tells whether
// all were stored.
TEST_F(CadEntityXdataTest, UstnLoopStoppedPartWayGoesOnPerEntity)
{
    struct Case {
        const char *name;
        QStringList handles;
        std::map<QString, std::set<int>> fails;
        int result;
        QStringList stored;
    };
    const Case cases[] = {
        {"missing element", {QStringLiteral("26"), QStringLiteral("999"), QStringLiteral("60")}, {}, 0,
         {QStringLiteral("1A"), QStringLiteral("3C")}},
        {"rejected once", {QStringLiteral("26"), QStringLiteral("43"), QStringLiteral("60")},
         {{QStringLiteral("Element.SetXData"), {2}}}, 1, {QStringLiteral("1A"), QStringLiteral("2B"), QStringLiteral("3C")}},
        {"rejected always", {QStringLiteral("26"), QStringLiteral("43")}, {{QStringLiteral("Element.SetXData"), {0}}}, 0, {}},
        {"no model", {QStringLiteral("26"), QStringLiteral("43")}, {{QStringLiteral("Application.DLongFromString"), {1}}}, 1,
         {QStringLiteral("1A"), QStringLiteral("2B")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UseColumn(cadUstn);
        Cad->Fails = c.fails;
        QStringList strings;
        for (const QString &handle : c.handles)
            strings << QStringLiteral("ID=") + handle;
        EXPECT_EQ(SetCadXdataStrings(App, c.handles, strings), c.result);
        Cad->Fails.clear();
        QStringList stored;
        for (const QString &hex : {QStringLiteral("1A"), QStringLiteral("2B"), QStringLiteral("3C")})
            if (Cad->UstnXdata.contains(hex + QStringLiteral("|ARVEX"))) {
                stored << hex;
                EXPECT_TEXT(ReadBack(hex), QStringLiteral("ID=") + H(hex));
            }
        EXPECT_TEXT(stored, c.stored);
    }
}

// The library road: the lists go to the library inside MicroStation in files of the link's code
// page; its answer is the result, and every file is gone afterwards. A library that gives no
// answer hands the work to automation; a string the line-wise lists cannot carry goes there too.
TEST_F(CadEntityXdataTest, UstnLibraryRoad)
{
    struct Case {
        const char *name;
        bool writesResult;
        QString second;
        int libraryRuns;
        int elementWrites;
    };
    const Case cases[] = {
        {"library stores all", true, QStringLiteral("NAZWA=Łąka;P=$xyz[1 2 3]"), 1, 0},
        {"no result file", false, QStringLiteral("NAZWA=Łąka"), 1, 2},
        {"line break stays out of the lists", true, QStringLiteral("A=1\r\nB=2"), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UseColumn(cadUstn);
        OfferLibrary();
        Cad->LibraryWritesResult = c.writesResult;
        const QStringList before = TempFiles();
        EXPECT_EQ(SetCadXdataStrings(App, {H(QStringLiteral("1A")), H(QStringLiteral("2B"))},
                                     {QStringLiteral("NR=1"), c.second}),
                  1);
        EXPECT_EQ(Cad->LibraryRuns, c.libraryRuns);
        EXPECT_EQ(Cad->CallCount(QStringLiteral("Element(1A).SetXData")) +
                      Cad->CallCount(QStringLiteral("Element(2B).SetXData")),
                  c.elementWrites);
        EXPECT_TEXT(TempFiles(), before);
        EXPECT_TEXT(ReadBack(QStringLiteral("1A")), QStringLiteral("NR=1"));
        QString second = c.second;
        second.replace(QStringLiteral("$xyz[1 2 3]"), QStringLiteral("$xyz[1.0000 2.0000 3.0000]"));
        EXPECT_TEXT(ReadBack(QStringLiteral("2B")), second);
    }
    // The library stores under its own id only: another id goes by automation.
    UseColumn(cadUstn);
    OfferLibrary();
    EXPECT_EQ(SetCadXdataStrings(QStringLiteral("INNY"), {H(QStringLiteral("1A"))}, {QStringLiteral("A=1")}), 1);
    EXPECT_EQ(Cad->LibraryRuns, 0);
    EXPECT_TEXT(ReadBack(QStringLiteral("1A"), QStringLiteral("INNY")), QStringLiteral("A=1"));
}

// ---------------------------------------------------------------------------------------------
// Reading

// The older attribute tool keeps "{" name value "}" groups under its own id, a setting.
TEST_F(CadEntityXdataTest, OlderAttributeToolIdReadsAsPairs)
{
    struct Case {
        const char *name;
        QString setting;
        QString appId;
    };
    const Case cases[] = {
        {"default", QString(), QStringLiteral("RVXAT")},
        {"set", QStringLiteral("KX2A9"), QStringLiteral("KX2A9")},
        {"not of the form", QStringLiteral("kx-2"), QStringLiteral("RVXAT")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.setting.isEmpty())
            RegWriteString(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Arvex\\Corvane"), QStringLiteral("cvnOldAttributeAppId"),
                           c.setting);
        UseColumn(cadAcad);
        LoadCadLinkSettings();
        EXPECT_TEXT(CadOldAttributeAppId, c.appId);
        const QVariantList codes{1001, 1002, 1000, 1000, 1002, 1002, 1000, 1000, 1002};
        const QVariantList values{c.appId, QStringLiteral("{"), QStringLiteral("NAZWA"), QStringLiteral("Dom"),
                                  QStringLiteral("}"), QStringLiteral("{"), QStringLiteral("NR"), QStringLiteral("5"),
                                  QStringLiteral("}")};
        Cad->EntityXdata.insert(QStringLiteral("1A|") + c.appId, {codes, values});
        EXPECT_TEXT(ReadBack(QStringLiteral("1A"), c.appId), QStringLiteral("NAZWA=Dom;NR=5"));
    }
}

// Reads that fail answer 0 with an empty string: an entity that is no object, a redirection to a
// record that is gone.
TEST_F(CadEntityXdataTest, FailedReadsGiveNothing)
{
    for (const int platform : Platforms) {
        SCOPED_TRACE(platform);
        UseColumn(platform);
        QString text = QStringLiteral("old");
        EXPECT_EQ(GetCadEntityXdata(QVariant(1), App, false, text), 0);
        EXPECT_TEXT(text, QString());
    }
    UseColumn(cadAcad);
    Cad->EntityXdata.insert(QStringLiteral("1A|ARVEX"), {{1001, 1000, 1000}, {App, QStringLiteral("VelmoraDictionary"), QStringLiteral("1A")}});
    EXPECT_TEXT(ReadBack(QStringLiteral("1A")), QStringLiteral("<failed>"));
}

TEST_F(CadEntityXdataTest, SmallConversions)
{
    UseColumn(cadUstn);
    QVariant array = QVariantList();
    AppendUstnXdata(OleVariant(Cad->App), {QStringLiteral("1000"), QStringLiteral("1011"), QStringLiteral("1011"),
                                           QStringLiteral("1005"), QStringLiteral("1000")},
                    {QStringLiteral("P=$xyz["), QStringLiteral("1 2 3"), QStringLiteral("4.56789 5 -6"), QStringLiteral("26"),
                     QStringLiteral("]")},
                    array);
    ASSERT_EQ(array.toList().size(), 5);
    EXPECT_EQ(array.toList()[3].toMap().value(QStringLiteral("Type")).toInt(), 1005);
    QString text;
    XDatumArrayToText(array, text);
    EXPECT_TEXT(text, QStringLiteral("P=$xyz[1.0000 2.0000 3.0000 4.5679 5.0000 -6.000026]"));

    // The LISP split leaves "$xyz[" as text and checks handles of the platform.
    QStringList codes, values;
    CadPlatform = cadAcad;
    SplitXdataForLisp(QStringLiteral("P=$xyz[1 2 3];LINK=1A"), codes, values, true);
    EXPECT_TEXT(codes, QStringList({QStringLiteral("1000"), QStringLiteral("1005")}));
    CadPlatform = cadUstn;
    SplitXdataForLisp(QStringLiteral("LINK=1A"), codes, values, true);
    EXPECT_TEXT(codes, QStringList({QStringLiteral("1000"), QStringLiteral("1000")}));
}
