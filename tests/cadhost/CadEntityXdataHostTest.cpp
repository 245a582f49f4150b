// Extended data end to end: the link stores and reads strings on the CAD host's drawing on the
// AutoCAD family (12, 21) and on MicroStation V8 (2), by every road it has — the LISP program of
// SetCadXdataStrings, automation checked by reading back (a host that cuts strings or fails has
// LISP write them), MicroStation's in-process library with its "_out" result file, element by
// element — and the host's drawing, saved, is read by another DXF reader. What the host holds is
// compared with the strings' group layout (texts of at most 240 characters, a "$xyz[" link as one
// point or left in the text, links to entities as handle groups), never with the link's output.
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "CadHostServer.h"
#include "CadHostTestSupport.h"
#include "CadLinkSettings.h"
#include "CadModelIntf.h"
#include "CorvaneInprocCalls.h"
#include "CvnServer.h"
#include "Registry.h"
#include "XDataStringTools.h"
#include "../cadmodel/DxfTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>

using namespace cadhosttest;

namespace {

const QString App = QStringLiteral("ARVEX");
const QString Dictionary = QStringLiteral("VelmoraExtendedXdataDictionary");
// The point link every test string carries, and how automation gives it back (4 decimals).
const QString Link = QStringLiteral("$xyz[1.5 2.5 3.5]");
const QString LinkRead = QStringLiteral("$xyz[1.5000 2.5000 3.5000]");
const QVariantList LinkPoint{1.5, 2.5, 3.5};

std::string Utf8(const QString &aText)
{
    return aText.toStdString();
}

// A string of exactly aLength characters: a point link, then quotes, backslashes and Polish
// letters over and over.
QString Sized(int aLength)
{
    QString text = QStringLiteral("ID=7;P=") + Link + QStringLiteral(";OPIS=");
    while (text.size() < aLength)
        text += QStringLiteral("ąbc\"d\\e ");
    return text.left(aLength);
}

// Quotes and backslashes where a LISP text has to escape them, and a link to another entity.
QString Quoted(const QString &aLinkedHandle)
{
    return QStringLiteral("OPIS=\"dom\" \\\"stary\\\";DIR=C:\\plany\\;LINK=") + aLinkedHandle +
           QStringLiteral(";P=") + Link + QStringLiteral(";KONIEC=\\");
}

// What the host holds for one string: the text and handle values joined (from item aFrom on),
// the points, and the codes met.
struct TFlat {
    bool Present = false;
    QString Text;
    QList<QVariantList> Points;
    QList<int> Codes;
    qsizetype LongestText = 0;
};

TFlat Flatten(const std::optional<TCadHostXData> &aData, int aFrom = 0)
{
    TFlat flat;
    if (!aData)
        return flat;
    flat.Present = true;
    for (qsizetype i = aFrom; i < aData->Codes.size(); ++i) {
        const int code = aData->Codes.at(i);
        flat.Codes << code;
        if (code == 1011) {
            flat.Points << aData->Values.at(i).toList();
        } else {
            const QString value = aData->Values.at(i).toString();
            flat.Text += value;
            flat.LongestText = std::max(flat.LongestText, value.size());
        }
    }
    return flat;
}

// The string as the host holds it with each point link stored as one point: the coordinates
// leave the text.
QString WithoutCoordinates(const QString &aText)
{
    QString text = aText;
    return text.replace(Link, QStringLiteral("$xyz[]"));
}

class CadEntityXdataHostTest : public CadHostTest
{
protected:
    void SetUp() override
    {
        CadHostTest::SetUp();
        InitXDataLinkKeys();
        ResetCadAutomationXdata();
    }
    void TearDown() override
    {
        WithdrawCadHostServer();
        SetCorvaneProgramFolder(QString());
        ResetCadAutomationXdata();
        CadHostTest::TearDown();
    }

    // The column's host with aCount points 1A, 1B, ... (handles from 26 on); aRegistered: the
    // drawing already has the system's application id, as one the system wrote into before.
    void UseHost(THostColumn aColumn, int aCount = 4, bool aRegistered = true)
    {
        UseColumn(aColumn);
        ResetCadAutomationXdata();
        const std::shared_ptr<ICadModelEntities> space = Host->Drawing()->Get_ModelSpace();
        for (int i = 0; i < aCount; ++i)
            space->AddPoint(TCadPoint3D{double(i), 2.0 * i, 0.0})->Set_Handle(Hex(i));
        if (aRegistered)
            Host->RegisterAppId(App);
    }

    // The drawing handle of the i-th point, and the handle the link is given for it.
    static QString Hex(int aIndex) { return QString::number(26 + aIndex, 16).toUpper(); }
    QString H(int aIndex) const { return CadPlatform == cadUstn ? QString::number(26 + aIndex) : Hex(aIndex); }

    QVariant Entity(int aIndex) const
    {
        const bool opened = ConnectCad();
        QVariant entity;
        CadHandleToObject(H(aIndex), entity);
        if (opened)
            DisconnectCad();
        return entity;
    }
    // The string read back through the link (aIndex < 0: the drawing's); "<failed>" when it fails.
    QString ReadBack(int aIndex, const QString &aAppId = App) const
    {
        QString text;
        const int result = GetCadEntityXdataString(aIndex < 0 ? QVariant() : Entity(aIndex), aAppId, text);
        return result == 1 ? text : QStringLiteral("<failed>");
    }

    TFlat Stored(int aIndex) const { return Flatten(Host->EntityXData(Hex(aIndex), App)); }
    // A record's items after its first (the application id, or the record's own name).
    TFlat Record(const QString &aName) const { return Flatten(Host->DictionaryRecord(Dictionary, aName), 1); }

    int EventCount(const QString &aPrefix) const
    {
        int count = 0;
        for (const QString &line : Events())
            count += line.startsWith(aPrefix) ? 1 : 0;
        return count;
    }

    // The in-process library beside the program, and the outside server offered for the host.
    std::shared_ptr<TCadHostServer> OfferLibrary()
    {
        const QString folder = TempFolder + QStringLiteral("program");
        EXPECT_TRUE(PlaceBuiltInprocLibrary(folder, CorvaneInprocLibFileName));
        SetCorvaneProgramFolder(folder);
        CadServerTested = -1;
        return OfferCadHostServer();
    }
};

// Expectations for one string on the AutoCAD family: held as text (LISP) or with its point
// link as one point (automation); a long one goes into a record.
void ExpectTextHeld(const TFlat &aFlat, const QString &aText)
{
    EXPECT_TRUE(aFlat.Present);
    EXPECT_EQ(Utf8(aFlat.Text), Utf8(aText));
    EXPECT_TRUE(aFlat.Points.isEmpty());
    EXPECT_LE(aFlat.LongestText, cXDataMaxStringGroup);
}
void ExpectPointHeld(const TFlat &aFlat, const QString &aText)
{
    EXPECT_TRUE(aFlat.Present);
    EXPECT_EQ(Utf8(aFlat.Text), Utf8(WithoutCoordinates(aText)));
    EXPECT_EQ(aFlat.Points, QList<QVariantList>{LinkPoint});
    EXPECT_EQ(aFlat.Codes.count(1011), 1);
    EXPECT_LE(aFlat.LongestText, cXDataMaxStringGroup);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// AutoCAD family

// Each road stores 12000 characters as the entity's own data and 12001 in a record named after
// the entity (the entity pointing at it), the drawing's string in the record "DRAWING"; quotes,
// backslashes and links survive, and every string reads back through the link as written — a
// point link stored as a point comes back with 4 decimals.
TEST_F(CadEntityXdataHostTest, AcadRoadsRoundTrip)
{
    enum class TRoad {
        LispList,     ///< SetCadXdataStrings: one LISP program, long strings by automation
        Automation,   ///< WriteCadEntityXdata, each write read back
        Truncating,   ///< a host that cuts strings silently: the read-back has LISP write again
        FailingRead,  ///< the read-back raises: LISP writes again
        Unregistered, ///< a drawing without the id: automation raises once, LISP from then on
    };
    struct TCase {
        const char *Name;
        TRoad Road;
        bool EntityByLisp; ///< short strings end up written by LISP (as text)
    };
    const TCase cases[] = {
        {"LISP program", TRoad::LispList, true},
        {"automation", TRoad::Automation, false},
        {"host that truncates", TRoad::Truncating, true},
        {"read-back fails", TRoad::FailingRead, true},
        {"id not registered", TRoad::Unregistered, true},
    };
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(testing::Message() << HostColumnName(column) << ", " << c.Name);
            UseHost(column, 4, c.Road != TRoad::Unregistered);
            const QStringList strings{Sized(CadXdataMaxLength), Sized(CadXdataMaxLength + 1), Quoted(Hex(0)), Link};
            const QString drawing = QStringLiteral("RYSUNEK=\"Łąki\" ") + Link + QStringLiteral(" C:\\x\\");
            if (c.Road == TRoad::Truncating)
                Host->SetXDataStringLimit(4);
            // The read-backs of the four writes (the long string's of its pointer to the record).
            if (c.Road == TRoad::FailingRead)
                for (const int call : {1, 2, 3, 4})
                    Host->FailCall(QStringLiteral("Entity.GetXData"), call);

            if (c.Road == TRoad::LispList) {
                EXPECT_EQ(SetCadXdataStrings(App, {H(0), H(1), H(2), H(3)}, strings), 1);
                // One program for the short strings; the long one went through automation.
                EXPECT_EQ(EventCount(QStringLiteral("Host: LISP entmod ")), 3) << Events().join('\n').toStdString();
            } else {
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(WriteCadEntityXdata(Entity(i), App, strings[i]), 1) << i;
            }
            EXPECT_EQ(WriteCadEntityXdata(QVariant(), App, drawing), 1);
            Host->SetXDataStringLimit(0);
            EXPECT_EQ(CadAutomationXdataEnabled(), c.Road != TRoad::Unregistered);
            if (c.Road == TRoad::Automation) {
                EXPECT_EQ(EventCount(QStringLiteral("Host: LISP")), 0) << Events().join('\n').toStdString();
            }
            EXPECT_TRUE(Host->IsAppIdRegistered(App));

            // 12000 characters, the quotes and the bare link: the entities' own data.
            for (const int i : {0, 2, 3}) {
                SCOPED_TRACE(i);
                if (c.EntityByLisp)
                    ExpectTextHeld(Stored(i), strings[i]);
                else
                    ExpectPointHeld(Stored(i), strings[i]);
            }
            // The link to another entity is a handle group, whichever road wrote it.
            EXPECT_TRUE(Stored(2).Codes.contains(1005));
            EXPECT_FALSE(Host->DictionaryRecord(Dictionary, Hex(0)));

            // 12001 characters: the entity points at its record, which holds the string as text.
            const std::optional<TCadHostXData> redirect = Host->EntityXData(Hex(1), App);
            ASSERT_TRUE(redirect);
            EXPECT_EQ(redirect->Codes, (QList<int>{1000, 1000}));
            EXPECT_EQ(redirect->Values, (QVariantList{QStringLiteral("VelmoraDictionary"), Hex(1)}));
            ExpectTextHeld(Record(Hex(1)), strings[1]);
            ExpectTextHeld(Record(QStringLiteral("DRAWING")), drawing);

            // Read back through the link.
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(i);
                QString expected = strings[i];
                if (!c.EntityByLisp && i != 1)
                    expected.replace(Link, LinkRead);
                EXPECT_EQ(Utf8(ReadBack(i)), Utf8(expected));
            }
            EXPECT_EQ(Utf8(ReadBack(-1)), Utf8(drawing));
            EXPECT_TRUE(LeftFiles().filter(QStringLiteral(".lsp")).isEmpty()) << LeftFiles().join(' ').toStdString();
        }
    }
}

// A string written again replaces the one before, on the entity and in its record: a long string
// shortened leaves the record, one lengthened leaves the entity pointing at its record.
TEST_F(CadEntityXdataHostTest, AcadStringWrittenAgainReplacesTheOldOne)
{
    for (const bool lisp : {false, true}) {
        SCOPED_TRACE(lisp ? "LISP" : "automation");
        UseHost(THostColumn::Acad, 1);
        if (lisp)
            Host->FailCall(QStringLiteral("Entity.SetXData"), 0);
        const QString longer = Sized(CadXdataMaxLength + 50);
        const QString shorter = QStringLiteral("NR=2;") + Link;
        EXPECT_EQ(WriteCadEntityXdata(Entity(0), App, longer), 1);
        EXPECT_EQ(Utf8(ReadBack(0)), Utf8(longer));
        EXPECT_EQ(WriteCadEntityXdata(Entity(0), App, Sized(CadXdataMaxLength + 20)), 1);
        EXPECT_EQ(Utf8(ReadBack(0)), Utf8(Sized(CadXdataMaxLength + 20)));
        EXPECT_EQ(Host->DictionaryRecordNames(Dictionary), QStringList{Hex(0)});
        EXPECT_EQ(WriteCadEntityXdata(Entity(0), App, shorter), 1);
        EXPECT_EQ(Utf8(ReadBack(0)), Utf8(lisp ? shorter : QString(shorter).replace(Link, LinkRead)));
    }
}

// The older attribute tool's id, a setting, reads its "{" name value "}" groups as name=value
// pairs; the system's id on the same entity reads as its own string.
TEST_F(CadEntityXdataHostTest, OlderAttributeToolIdIsASetting)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        for (const QString &setting : {QString(), QStringLiteral("KX2A9")}) {
            SCOPED_TRACE(testing::Message() << HostColumnName(column) << " " << Utf8(setting));
            // An empty value leaves the default.
            RegWriteString(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Arvex\\Corvane"),
                           QStringLiteral("cvnOldAttributeAppId"), setting);
            UseHost(column, 1);
            LoadCadLinkSettings();
            const QString older = setting.isEmpty() ? QStringLiteral("RVXAT") : setting;
            EXPECT_EQ(Utf8(CadOldAttributeAppId), Utf8(older));
            // As the older tool left them in the drawing.
            Host->SetEntityXData(Hex(0), older,
                                 {{1002, 1000, 1000, 1002, 1002, 1000, 1000, 1002},
                                  {QStringLiteral("{"), QStringLiteral("NAZWA"), QStringLiteral("Dom \"Łąka\""),
                                   QStringLiteral("}"), QStringLiteral("{"), QStringLiteral("NR"), QStringLiteral("5"),
                                   QStringLiteral("}")}});
            EXPECT_EQ(Utf8(ReadBack(0, older)), Utf8(QStringLiteral("NAZWA=Dom \"Łąka\";NR=5")));
            EXPECT_EQ(WriteCadEntityXdata(Entity(0), App, QStringLiteral("NAZWA=Dom")), 1);
            EXPECT_EQ(Utf8(ReadBack(0)), "NAZWA=Dom");
            EXPECT_EQ(Utf8(ReadBack(0, older)), Utf8(QStringLiteral("NAZWA=Dom \"Łąka\";NR=5")));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// MicroStation V8

// Each road stores strings of up to 12000 characters with the point link as one point and the
// link to an element as a handle datum; a longer one is not stored, its element keeps the data
// it had and the call says so. The library road's result comes from its "_out" file, and every
// file it used is gone afterwards.
TEST_F(CadEntityXdataHostTest, UstnRoadsRoundTrip)
{
    enum class TRoad { Loop, Library, PerElement };
    const std::pair<const char *, TRoad> roads[] = {
        {"automation loop", TRoad::Loop}, {"library", TRoad::Library}, {"element by element", TRoad::PerElement}};
    for (const auto &[name, road] : roads) {
        SCOPED_TRACE(name);
        UseHost(THostColumn::UstnCom);
        const std::shared_ptr<TCadHostServer> server = road == TRoad::Library ? OfferLibrary() : nullptr;
        const TCadHostXData old{{1000}, {QStringLiteral("stare")}};
        Host->SetEntityXData(Hex(1), App, old);
        const QStringList strings{Sized(CadXdataMaxLength), Sized(CadXdataMaxLength + 1), Quoted(H(0)), Link};
        const QString drawing = QStringLiteral("RYSUNEK=\"Łąki\" ") + Link;

        if (road == TRoad::PerElement) {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(WriteCadEntityXdata(Entity(i), App, strings[i]), i == 1 ? 0 : 1) << i;
        } else {
            EXPECT_EQ(SetCadXdataStrings(App, {H(0), H(1), H(2), H(3)}, strings), 0);
        }
        EXPECT_EQ(WriteCadEntityXdata(QVariant(), App, drawing), 1);

        if (server) {
            ASSERT_EQ(server->LibraryCalls().size(), 1u);
            EXPECT_EQ(server->LibraryCalls().front().Export, QStringLiteral("cvnSetXdataStringsProc"));
            EXPECT_TRUE(server->LibraryCalls().front().Loaded) << "the built library ran";
            // The library stored them all inside the host, once each (the long one not): the link
            // wrote no element again over automation.
            const QStringList trace = Trace();
            EXPECT_EQ(trace.filter(QStringLiteral("Element.SetXData(")).size(), 3) << trace.join('\n').toStdString();
        }
        for (const int i : {0, 2, 3}) {
            SCOPED_TRACE(i);
            ExpectPointHeld(Stored(i), strings[i]);
        }
        EXPECT_TRUE(Stored(2).Codes.contains(1005));
        EXPECT_EQ(Host->EntityXData(Hex(1), App), old);
        ExpectPointHeld(Flatten(Host->EntityXData(QString(), App)), drawing);

        for (const int i : {0, 2, 3})
            EXPECT_EQ(Utf8(ReadBack(i)), Utf8(QString(strings[i]).replace(Link, LinkRead))) << i;
        EXPECT_EQ(Utf8(ReadBack(1)), "stare");
        EXPECT_EQ(Utf8(ReadBack(-1)), Utf8(QString(drawing).replace(Link, LinkRead)));

        // Written again without the long string: all stored, and an empty string removes.
        EXPECT_EQ(SetCadXdataStrings(App, {H(1), H(3)}, {QStringLiteral("NR=1"), QString()}), 1);
        EXPECT_EQ(Utf8(ReadBack(1)), "NR=1");
        EXPECT_FALSE(Host->EntityXData(Hex(3), App));
        EXPECT_EQ(SetCadXdataStrings(App, {}, {}), 1);
        if (server) {
            EXPECT_EQ(server->LibraryCalls().size(), 2u);
        }
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(' ').toStdString();
    }
}

// The library's "_out" file decides: when it says not all were stored (an element is gone), the
// automation loop takes the list again, stops at the missing element, and what it left is
// written element by element; the answer says not everything was stored.
TEST_F(CadEntityXdataHostTest, UstnLibraryResultZeroHandsTheListToAutomation)
{
    UseHost(THostColumn::UstnCom, 4);
    const std::shared_ptr<TCadHostServer> server = OfferLibrary();
    Host->EntityByHandle(Hex(1))->Delete();
    ASSERT_FALSE(Host->EntityByHandle(Hex(1)));
    const QStringList strings{QStringLiteral("A=1;") + Link, QStringLiteral("B=2"), QStringLiteral("C=3"),
                              QStringLiteral("D=\"4\"")};
    EXPECT_EQ(SetCadXdataStrings(App, {H(0), H(1), H(2), H(3)}, strings), 0);
    EXPECT_EQ(server->LibraryCalls().size(), 1u);
    EXPECT_EQ(Utf8(ReadBack(0)), Utf8(QStringLiteral("A=1;") + LinkRead));
    EXPECT_EQ(Utf8(ReadBack(2)), "C=3");
    EXPECT_EQ(Utf8(ReadBack(3)), "D=\"4\"");
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(' ').toStdString();
}

// A loop that stops part-way (an element rejects its data, an element is gone) leaves the rest to
// the per-element road: everything that can be stored is, and the answer tells whether all was.
TEST_F(CadEntityXdataHostTest, UstnLoopStoppedPartWayFinishesElementByElement)
{
    struct TCase {
        const char *Name;
        bool Rejects; ///< the second element's first SetXData fails
        bool Gone;    ///< the second element is removed
        int Result;
    };
    const TCase cases[] = {
        {"rejected once", true, false, 1},
        {"element gone", false, true, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseHost(THostColumn::UstnCom, 4);
        if (c.Rejects)
            Host->FailCall(QStringLiteral("Element.SetXData"), 2);
        if (c.Gone)
            Host->EntityByHandle(Hex(1))->Delete();
        const QStringList strings{QStringLiteral("A=1"), QStringLiteral("B=2;") + Link, QStringLiteral("C=\\3\\"),
                                  QStringLiteral("D=4")};
        EXPECT_EQ(SetCadXdataStrings(App, {H(0), H(1), H(2), H(3)}, strings), c.Result);
        // The loop ended at the second element: the rest were written one by one, each found
        // again by its id.
        EXPECT_EQ(Trace().filter(QStringLiteral("GetElementByID(")).size(), 5) << Trace().join('\n').toStdString();
        EXPECT_EQ(Utf8(ReadBack(0)), "A=1");
        if (!c.Gone) {
            EXPECT_EQ(Utf8(ReadBack(1)), Utf8(QStringLiteral("B=2;") + LinkRead));
        }
        EXPECT_EQ(Utf8(ReadBack(2)), "C=\\3\\");
        EXPECT_EQ(Utf8(ReadBack(3)), "D=4");
    }
}

// ---------------------------------------------------------------------------------------------
// The saved drawing

// The host's drawing saved as DXF holds, for another reader, what the link stored: the entities'
// strings as extended data (a point link as a point), the long string's record and the
// drawing's record in the dictionary of the named-object dictionary.
TEST_F(CadEntityXdataHostTest, SavedDrawingHoldsTheStringsForAnotherReader)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::UstnCom}) {
        SCOPED_TRACE(HostColumnName(column));
        UseHost(column, 4);
        const bool acad = column == THostColumn::Acad;
        const QStringList strings{Sized(CadXdataMaxLength), Quoted(H(0)), QStringLiteral("NR=3;OPIS=Łąka")};
        EXPECT_EQ(SetCadXdataStrings(App, {H(0), H(1), H(2)}, strings), 1);
        const QString pointed = QStringLiteral("NR=4;P=") + Link;
        EXPECT_EQ(WriteCadEntityXdata(Entity(3), App, pointed), 1);
        const QString longer = Sized(CadXdataMaxLength + 1);
        const QString drawing = QStringLiteral("RYSUNEK=\"Łąki\" ") + Link;
        if (acad) {
            EXPECT_EQ(WriteCadEntityXdata(Entity(2), App, longer), 1);
            EXPECT_EQ(WriteCadEntityXdata(QVariant(), App, drawing), 1);
        }
        const QString saved = TempFolder + QStringLiteral("saved.dxf");
        Host->SaveDrawing(saved);

        const QJsonObject dump = dxftest::EzdxfScript(QStringLiteral(R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
def flat(tags):
    text, points, codes = '', [], []
    for t in tags:
        codes.append(t.code)
        if t.code in (1010, 1011):
            points.append(list(t.value))
        elif t.code not in (1001, 102, 280, 330, 360, 100, 0, 5):
            text += str(t.value)
    return {'text': text, 'points': points, 'codes': codes}
out = {'entities': {}, 'records': {}}
for e in doc.modelspace():
    if e.has_xdata('ARVEX'):
        out['entities'][e.dxf.handle.upper()] = flat(e.get_xdata('ARVEX'))
root = doc.rootdict
if 'VelmoraExtendedXdataDictionary' in root:
    d = root['VelmoraExtendedXdataDictionary']
    for key in d.keys():
        rec = d[key]
        # Written through automation the record's groups begin with 1001, which DXF readers
        # take as the record's extended data; written by LISP they follow the record's name.
        if rec.has_xdata('ARVEX'):
            out['records'][key] = flat(rec.get_xdata('ARVEX'))
        else:
            out['records'][key] = flat(list(rec.tags)[1:])
out['appids'] = [a.dxf.name for a in doc.appids]
print(json.dumps(out))
)"),
                                                      {saved});
        const QJsonObject entities = dump.value(QStringLiteral("entities")).toObject();
        const QJsonObject records = dump.value(QStringLiteral("records")).toObject();
        auto text = [&](const QJsonObject &aOf, const QString &aKey) {
            return Utf8(aOf.value(aKey).toObject().value(QStringLiteral("text")).toString());
        };
        auto points = [&](const QJsonObject &aOf, const QString &aKey) {
            return aOf.value(aKey).toObject().value(QStringLiteral("points")).toArray();
        };
        const QJsonArray point{1.5, 2.5, 3.5};
        EXPECT_TRUE(dump.value(QStringLiteral("appids")).toArray().contains(App));
        // The LISP program keeps point links in the text; MicroStation's roads store a point.
        EXPECT_TRUE(text(entities, Hex(0)) == Utf8(acad ? strings[0] : WithoutCoordinates(strings[0])));
        EXPECT_EQ(points(entities, Hex(0)), acad ? QJsonArray() : QJsonArray{point});
        EXPECT_EQ(text(entities, Hex(1)), Utf8(acad ? strings[1] : WithoutCoordinates(strings[1])));
        EXPECT_TRUE(entities.value(Hex(1)).toObject().value(QStringLiteral("codes")).toArray().contains(1005));
        EXPECT_EQ(text(entities, Hex(3)), Utf8(WithoutCoordinates(pointed)));
        EXPECT_EQ(points(entities, Hex(3)), QJsonArray{point});
        if (acad) {
            EXPECT_EQ(text(entities, Hex(2)), "VelmoraDictionary" + Utf8(Hex(2)));
            EXPECT_TRUE(text(records, Hex(2)) == Utf8(longer));
            EXPECT_EQ(text(records, QStringLiteral("DRAWING")), Utf8(drawing));
        } else {
            EXPECT_EQ(text(entities, Hex(2)), Utf8(strings[2]));
            EXPECT_TRUE(records.isEmpty());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The extreme size

// 100,000 strings written with one call and read back one by one, whole: on 2 by the in-process
// library (point links become points); the 12 column's LISP program is kept as text.
TEST_F(CadEntityXdataHostTest, HundredThousandStringsRoundTripWhole)
{
    constexpr int count = 100000;
    for (const THostColumn column : {THostColumn::UstnCom, THostColumn::Acad}) {
        SCOPED_TRACE(HostColumnName(column));
        UseHost(column, count);
        const bool ustn = column == THostColumn::UstnCom;
        const std::shared_ptr<TCadHostServer> server = ustn ? OfferLibrary() : nullptr;
        Host->SetTracePropertyReads(false);
        QStringList handles;
        QStringList strings;
        handles.reserve(count);
        strings.reserve(count);
        for (int i = 0; i < count; ++i) {
            handles << H(i);
            strings << QStringLiteral("NR=%1;OPIS=działka \"%1\" \\a;P=$xyz[%1.5 2 3]").arg(i);
        }
        EXPECT_EQ(SetCadXdataStrings(App, handles, strings), 1);
        EXPECT_EQ(EventCount(QStringLiteral("Host: LISP file not read")), 0);
        EXPECT_EQ(EventCount(QStringLiteral("Host: LISP error")), 0);
        if (server) {
            EXPECT_EQ(server->LibraryCalls().size(), 1u);
        }
        Host->ClearTrace();

        ASSERT_TRUE(ConnectCad());
        int whole = 0;
        QString first;
        for (int i = 0; i < count; ++i) {
            QVariant entity;
            CadHandleToObject(handles[i], entity);
            QString text;
            const QString expected =
                ustn ? QStringLiteral("NR=%1;OPIS=działka \"%1\" \\a;P=$xyz[%1.5000 2.0000 3.0000]").arg(i) : strings[i];
            if (GetCadEntityXdataString(entity, App, text) == 1 && text == expected)
                ++whole;
            else if (first.isEmpty())
                first = QStringLiteral("%1: %2").arg(i).arg(text);
        }
        DisconnectCad();
        EXPECT_EQ(whole, count) << Utf8(first);
        Host->ClearTrace();
    }
}
