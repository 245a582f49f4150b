// Handles and the objects they name, automation points, and the checks that keep a handle or a
// name from changing what a LISP text does.
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadLinkServicesImpl.h"
#include "CadLinkTestSupport.h"
#include "CadLinkServices.h"
#include "Corvane.h"

#include <gtest/gtest.h>

#include <QVariantMap>

using namespace cadlinktest;

namespace {

// Each row runs on ten platforms in three groups. The first group takes hexadecimal digits, the
// MicroStation pair takes a signed decimal number, and the last group takes nothing. "26" passes
// in both of the first two groups because its digits are valid in either notation, while "-12"
// passes only as a decimal id.
TEST(CadLinkHandles, HandleTextIsCheckedPerPlatform)
{
    struct TCase {
        const char *Handle;
        bool Acad; // 12, 21, 11, 50
        bool Ustn; // 2, 1
    };
    // The row with quotes and parentheses would end a LISP string and start a command of its own
    // if it were pasted into a LISP text, so it must fail everywhere. The twenty-digit row is
    // above 9223372036854775807, the largest signed 64-bit integer, so it fails as an id too.
    const TCase cases[] = {
        {"1A2F", true, false},
        {"ff", true, false},
        {"26", true, true},
        {"-12", false, true},
        {"", false, false},
        {"1A\") (command \"_ERASE\" \"_ALL\" \"\") (princ \"", false, false},
        {"12;34", false, false},
        {"1 2", false, false},
        {"12345678901234567", false, true}, // 17 digits: longer than a handle, still an id
        {"12345678901234567890", false, false},
    };
    for (const TCase &c : cases) {
        const QString handle = QString::fromUtf8(c.Handle);
        for (int platform : {cadAcad, cadIcad, cadAcadR14, cadRvxCad})
            EXPECT_EQ(IsCadHandleText(handle, platform), c.Acad) << c.Handle << " on " << platform;
        for (int platform : {cadUstn, cadUstn7})
            EXPECT_EQ(IsCadHandleText(handle, platform), c.Ustn) << c.Handle << " on " << platform;
        // These platforms refuse even "26", which every platform in the two groups above accepts.
        for (int platform : {cadTurboCad, cadDesignCad, cadCorelDraw, cadNone})
            EXPECT_FALSE(IsCadHandleText(handle, platform)) << c.Handle << " on " << platform;
    }
}

TEST(CadLinkHandles, LispSymbolsAndPaths)
{
    // Dollar signs, colons and asterisks are ordinary characters in a LISP symbol, so these names
    // must get through unchanged.
    for (const char *name : {"CMDACTIVE", "$USERSI1", "rvxtmpstr", "c:exblk", "*error*"})
        EXPECT_TRUE(IsLispSymbolText(QString::fromUtf8(name))) << name;
    // LISP reads "12" and "1.5" as numbers, and a space, parenthesis or quote ends a symbol, so
    // none of these could stand in a LISP text as one name. A letter outside ASCII is refused as
    // well.
    for (const char *name : {"", "12", "1.5", "a b", "x)(command", "\"q\"", "ą"})
        EXPECT_FALSE(IsLispSymbolText(QString::fromUtf8(name))) << name;

    // The C++ literals are escaped once themselves: the path C:\Temp\a.lsp has single backslashes
    // and must come out with each one doubled, because a LISP string takes a backslash as the
    // start of an escape. Forward slashes stay as they are, and a quote gets a backslash before
    // it.
    EXPECT_EQ(EscapeLispPath(QStringLiteral("C:\\Temp\\a.lsp")), QStringLiteral("C:\\\\Temp\\\\a.lsp"));
    EXPECT_EQ(EscapeLispPath(QStringLiteral("/tmp/a\"b")), QStringLiteral("/tmp/a\\\"b"));
}

TEST(CadLinkHandles, PointsAreReadFromEveryForm)
{
    struct TCase {
        const char *Name;
        QVariant Point;
        double X, Y, Z;
    };
    auto object = std::make_shared<TAutomationObject>();
    object->Value(QStringLiteral("x"), 1.5).Value(QStringLiteral("y"), -2.0).Value(QStringLiteral("z"), 3.0);
    // A missing third element reads as height 0, but fewer than two elements give the origin. In
    // the array of texts one unreadable element discards the whole point: 2.0 and 3.0 are not kept
    // beside a zero x.
    const TCase cases[] = {
        {"array", QVariantList{1.0, 2.0, 3.0}, 1, 2, 3},
        {"array without z", QVariantList{1.0, 2.0}, 1, 2, 0},
        {"point object", OleVariant(object), 1.5, -2, 3},
        {"MicroStation point", QVariantMap{{"X", 4.0}, {"Y", 5.0}, {"Z", 6.0}}, 4, 5, 6},
        {"one element", QVariantList{1.0}, 0, 0, 0},
        {"text", QStringLiteral("1,2,3"), 0, 0, 0},
        {"array of texts", QVariantList{QStringLiteral("a"), 2.0, 3.0}, 0, 0, 0},
        {"nothing", QVariant(), 0, 0, 0},
    };
    for (const TCase &c : cases) {
        // Starting from 9, which no row expects, makes a coordinate that the routine leaves
        // unwritten fail the comparison.
        double x = 9, y = 9, z = 9;
        ReadCadPointVariant(c.Point, x, y, z);
        EXPECT_EQ(x, c.X) << c.Name;
        EXPECT_EQ(y, c.Y) << c.Name;
        EXPECT_EQ(z, c.Z) << c.Name;
    }
    // A point object that raises reads as the origin.
    auto broken = std::make_shared<TAutomationObject>();
    // Only x is present, so reading y raises after x was already available. The result must still
    // be 0 for x, not 1, so that callers never get half a point.
    broken->Value(QStringLiteral("x"), 1.0);
    double x = 9, y = 9, z = 9;
    ReadCadPointVariant(OleVariant(broken), x, y, z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

class CadLinkHandlesTest : public CadLinkTest
{
protected:
    // A document whose HandleToObject knows the handles given; others raise.
    std::shared_ptr<TAutomationObject> Document(const QHash<QString, QVariant> &aObjects)
    {
        auto document = std::make_shared<TAutomationObject>();
        // The table is captured by value, so the scripted method stays usable after the caller's
        // temporary hash is gone. A call without arguments looks up an empty handle and raises
        // unless the table has one.
        document->Method(QStringLiteral("HandleToObject"), [aObjects](QVariantList &aArgs) -> QVariant {
            const QString handle = aArgs.value(0).toString();
            if (!aObjects.contains(handle))
                throw EOleError(QStringLiteral("Object not found: ") + handle);
            return aObjects.value(handle);
        });
        return document;
    }
};

// The lookup reports failure through its result, not by raising: an unresolved handle leaves the
// integer 1 in the variant. The document knows only "2A", so "2B" fails by lookup, while the other
// failing rows ask for the existing "2A" and fail because of the platform or because OLE is off.
TEST_F(CadLinkHandlesTest, HandleToObjectLeavesOneWhenNotResolved)
{
    auto entity = std::make_shared<TAutomationObject>();
    entity->Value(QStringLiteral("handle"), QStringLiteral("2A"));
    CadDocument = OleVariant(Document({{QStringLiteral("2A"), OleVariant(entity)}}));
    struct TCase {
        int Platform;
        bool Ole;
        const char *Handle;
        bool Found;
    };
    const TCase cases[] = {
        {cadAcad, true, "2A", true},  {cadIcad, true, "2A", true},     {cadAcad, true, "2B", false},
        {cadAcad, false, "2A", false}, {cadTurboCad, true, "2A", false}, {cadCorelDraw, true, "2A", false},
    };
    for (const TCase &c : cases) {
        CadPlatform = c.Platform;
        CadUseOle = c.Ole;
        // A leftover value shows that the routine overwrites its output in both outcomes.
        QVariant object = QStringLiteral("stale");
        CadHandleToObject(QString::fromUtf8(c.Handle), object);
        if (c.Found) {
            EXPECT_EQ(OleObject(object), entity) << c.Platform << " " << c.Handle;
            QString handle;
            GetCadEntityHandle(object, handle);
            EXPECT_EQ(handle, QStringLiteral("2A"));
        } else {
            EXPECT_EQ(object, QVariant(1)) << c.Platform << " " << c.Handle;
            QString handle = QStringLiteral("old");
            // Passing the 1 on to the handle routine must clear the old text, so a failed lookup
            // cannot hand back the handle of an earlier entity.
            GetCadEntityHandle(object, handle);
            EXPECT_TRUE(handle.isEmpty());
        }
    }
}

// The service interface turns the silent result 1 of the plain routine into an exception, so its
// callers need no check of the returned value.
TEST_F(CadLinkHandlesTest, ServicesGiveTheObjectOrRaise)
{
    auto entity = std::make_shared<TAutomationObject>();
    CadDocument = OleVariant(Document({{QStringLiteral("2A"), OleVariant(entity)}}));
    CadPlatform = cadAcad;
    CadUseOle = true;
    const std::shared_ptr<ICadLinkServices> services = CreateCadLinkServices();
    EXPECT_EQ(OleObject(services->CadHandleToObject(QStringLiteral("2A"))), entity);
    EXPECT_THROW(services->CadHandleToObject(QStringLiteral("2B")), std::exception);
    CadPlatform = cadRvxCad; // the editor holds no automation objects
    EXPECT_THROW(services->CadHandleToObject(QStringLiteral("2A")), std::exception);
}

TEST_F(CadLinkHandlesTest, MicroStationElementsByIdInTheActiveOrAReferencedModel)
{
    CadPlatform = cadUstn;
    CadUseOle = true;
    auto element = std::make_shared<TAutomationObject>();
    element->Value(QStringLiteral("ID"), qint64(26));
    // Builds a scripted model that knows the id 26 alone and answers it with the given value.
    // Giving each model a different answer lets the test see which one was asked.
    auto model = [](const char *aName, const QVariant &aElement) {
        auto m = std::make_shared<TAutomationObject>();
        m->Value(QStringLiteral("Name"), QString::fromUtf8(aName));
        m->Method(QStringLiteral("GetElementByID"), [aElement](QVariantList &aArgs) -> QVariant {
            if (aArgs.value(0).toLongLong() != 26)
                throw EOleError(QStringLiteral("Element not found"));
            return aElement;
        });
        return m;
    };
    auto active = model("active", OleVariant(element));
    auto referenced = model("referenced", QStringLiteral("in reference"));
    auto app = std::make_shared<TAutomationObject>();
    app->Value(QStringLiteral("ActiveModelReference"), OleVariant(active));
    // The id travels as text and is converted by the application first, so a text that is no
    // decimal number, such as "1A", already fails here and not in the model.
    app->Method(QStringLiteral("DLongFromString"), [](QVariantList &aArgs) -> QVariant {
        bool ok = false;
        const qint64 id = aArgs.value(0).toString().toLongLong(&ok);
        if (!ok)
            throw EOleError(QStringLiteral("Not a number"));
        return id;
    });
    app->Method(QStringLiteral("DLongToString"), [](QVariantList &aArgs) { return QVariant(QString::number(aArgs.value(0).toLongLong())); });
    QVariantList asked;
    // Records the model reference it receives. The list is captured by reference so that the test
    // can read it after the call, and must therefore live as long as the application object is
    // used.
    app->Method(QStringLiteral("MdlGetModelReferenceFromModelRefP"), [&asked, referenced](QVariantList &aArgs) {
        asked << aArgs.value(0);
        return OleVariant(referenced);
    });
    CadApplication = OleVariant(app);

    QVariant object;
    CadHandleToObject(QStringLiteral("26"), object);
    ASSERT_EQ(OleObject(object), element);
    QString handle;
    GetCadEntityHandle(object, handle);
    EXPECT_EQ(handle, QStringLiteral("26"));

    // 140737488355328 is 2 to the power of 47 and does not fit in 32 bits, so this also shows that
    // the model reference keeps its full width on the way to the application.
    CadHandleToObjectEx(QStringLiteral("26"), QStringLiteral("140737488355328"), object);
    EXPECT_EQ(object, QVariant(QStringLiteral("in reference")));
    EXPECT_EQ(asked, QVariantList{qint64(140737488355328)});
    CadHandleToObjectEx(QStringLiteral("26"), QStringLiteral("0"), object); // 0: the active model
    EXPECT_EQ(OleObject(object), element);

    // "27" is a number the model does not know; the other two are not numbers at all. The variant
    // still holds the element found just before, which the first failure has to replace with 1.
    for (const char *bad : {"27", "1A", ""}) {
        CadHandleToObject(QString::fromUtf8(bad), object);
        EXPECT_EQ(object, QVariant(1)) << bad;
    }
}

// The base is 1 only when the platform is cadIcad with version 0, the model space has items, and
// item 0 either raises or has an empty handle. An empty space, a failing count, versions 222 and
// 223 and another platform all give 0.
TEST_F(CadLinkHandlesTest, IcadItemBaseFollowsTheFirstItemsHandle)
{
    struct TCase {
        int Platform;
        int Version;
        int Count;        // -1: the count fails
        const char *Item0; // nullptr: item 0 fails
        int Base;
    };
    const TCase cases[] = {
        {cadIcad, 0, 3, "1F", 0}, {cadIcad, 0, 3, "", 1},    {cadIcad, 0, 3, nullptr, 1}, {cadIcad, 0, 0, nullptr, 0},
        {cadIcad, 0, -1, nullptr, 0}, {cadIcad, 222, 3, nullptr, 0}, {cadIcad, 223, 3, nullptr, 0},
        {cadAcad, 0, 3, nullptr, 0},
    };
    for (const TCase &c : cases) {
        auto modelSpace = std::make_shared<TAutomationObject>();
        if (c.Count >= 0)
            modelSpace->Value(QStringLiteral("Count"), c.Count);
        const QString item0 = c.Item0 ? QString::fromUtf8(c.Item0) : QString();
        // A null pointer and an empty text both become an empty QString, so a separate flag keeps
        // "item 0 raises" apart from "item 0 has no handle".
        const bool item0Fails = !c.Item0;
        modelSpace->Method(QStringLiteral("Item"), [item0, item0Fails](QVariantList &aArgs) -> QVariant {
            if (aArgs.value(0).toInt() != 0 || item0Fails)
                throw EOleError(QStringLiteral("Index out of range"));
            auto item = std::make_shared<TAutomationObject>();
            item->Value(QStringLiteral("handle"), item0);
            return OleVariant(item);
        });
        auto document = std::make_shared<TAutomationObject>();
        document->Value(QStringLiteral("ModelSpace"), OleVariant(modelSpace));
        auto app = std::make_shared<TAutomationObject>();
        app->Value(QStringLiteral("ActiveDocument"), OleVariant(document));
        CadApplication = OleVariant(app);
        CadModelSpace = OleVariant(modelSpace);
        CadPlatform = c.Platform;
        CadVersion = c.Version;
        // 7 is neither possible answer, so the rows that expect 0 prove that the routine writes
        // the base and does not just leave it.
        CadIcadItemBase = 7;
        DetectIcadItemIndexBase();
        EXPECT_EQ(CadIcadItemBase, c.Base) << c.Platform << "/" << c.Version << " count " << c.Count;
    }
}

TEST_F(CadLinkHandlesTest, PointsAreMadeAsThePlatformTakesThem)
{
    CadPlatform = cadAcad;
    EXPECT_EQ(MakeCadPointVariant(1, 2, 3), QVariant(QVariantList{1.0, 2.0, 3.0}));

    CadPlatform = cadIcad;
    // With this switch on, cadIcad points are made by the application's library as objects;
    // AutoCAD above takes a plain array of three doubles.
    CadIcadPointObjects = true;
    auto library = std::make_shared<TAutomationObject>();
    library->Method(QStringLiteral("CreatePoint"), [](QVariantList &aArgs) {
        auto point = std::make_shared<TAutomationObject>();
        point->Value(QStringLiteral("x"), aArgs.value(0)).Value(QStringLiteral("y"), aArgs.value(1)).Value(QStringLiteral("z"), aArgs.value(2));
        return OleVariant(point);
    });
    auto app = std::make_shared<TAutomationObject>();
    app->Value(QStringLiteral("Library"), OleVariant(library));
    CadApplication = OleVariant(app);
    // The object is read back through ReadCadPointVariant, so making and reading a point are
    // checked against each other: 4, 5, 6 must survive the round trip in that order.
    const QVariant point = MakeCadPointVariant(4, 5, 6);
    ASSERT_TRUE(VarIsOleObject(point));
    double x = 0, y = 0, z = 0;
    ReadCadPointVariant(point, x, y, z);
    EXPECT_EQ(QVariantList({x, y, z}), QVariantList({4.0, 5.0, 6.0}));

    // Without a library the array goes.
    CadApplication = OleVariant(std::make_shared<TAutomationObject>());
    EXPECT_EQ(MakeCadPointVariant(1, 2, 3), QVariant(QVariantList{1.0, 2.0, 3.0}));
}

} // namespace
