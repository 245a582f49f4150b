// The element dump written over MicroStation's automation, against a scripted MicroStation
// holding a small model. Expected dumps are written by hand from the dump's record forms.
#include "UstnDumpWriter.h"

#include "CadLinkTestSupport.h"
#include "RecordedCalls.h"
#include "AutomationRuntime.h"
#include "Corvane.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <set>

namespace {

using namespace cadlinktest;
using TObject = std::shared_ptr<TAutomationObject>;

// Points travel as a map with the members X, Y and Z, the form in which the scripted objects give
// and receive a Point3d.
QVariant P(double aX, double aY, double aZ)
{
    return QVariantMap{{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

// The rows go in as X, Y, Z, and the dump lists the nine numbers in that same order. A quarter
// turn given as (0,1,0), (-1,0,0), (0,0,1) is therefore written 0 1 0 -1 0 0 0 0 1.
QVariant Matrix(const QVariant &aRowX, const QVariant &aRowY, const QVariant &aRowZ)
{
    return QVariantMap{{QStringLiteral("RowX"), aRowX}, {QStringLiteral("RowY"), aRowY}, {QStringLiteral("RowZ"), aRowZ}};
}

const QVariant Identity = Matrix(P(1, 0, 0), P(0, 1, 0), P(0, 0, 1));

// A flat box: both corners lie at Z 0, as text samples need no depth.
QVariant Range(double aLowX, double aLowY, double aHighX, double aHighY)
{
    return QVariantMap{{QStringLiteral("Low"), P(aLowX, aLowY, 0)}, {QStringLiteral("High"), P(aHighX, aHighY, 0)}};
}

// A level is an object of which only the name is read here. Tests pass an empty QVariant instead
// for an element that has no level.
QVariant Level(const QString &aName)
{
    auto level = std::make_shared<TAutomationObject>();
    level->Value(QStringLiteral("Name"), aName);
    return OleVariant(level);
}

// MoveNext / Current over a fixed list, as MicroStation's enumerators go.
QVariant Enumerator(const QVariantList &aItems)
{
    auto enumerator = std::make_shared<TAutomationObject>();
    // Both lambdas hold a copy of this pointer and so move and read the same position. It starts
    // before the first item, which means MoveNext must come before Current. Every enumerator has a
    // position of its own, so the same list can be walked again from its start.
    auto at = std::make_shared<qsizetype>(-1);
    enumerator->Method(QStringLiteral("MoveNext"), [aItems, at](QVariantList &) {
        // The position stops one past the end. With two items the calls give true, true, false,
        // and false again however often they are repeated.
        if (*at < aItems.size())
            ++*at;
        return QVariant(*at < aItems.size());
    });
    enumerator->Getter(QStringLiteral("Current"), [aItems, at]() -> QVariant {
        // Reading before the first MoveNext or after the end is an error rather than an empty
        // value, so a wrong loop in the writer shows at once.
        if (*at < 0 || *at >= aItems.size())
            throw EOleError(QStringLiteral("no current element"));
        return aItems.at(*at);
    });
    return OleVariant(enumerator);
}

// "Member" -> the numbers of its calls that fail (from 1; 0: every call), counted over all elements.
struct TUstnCalls {
    std::map<QString, int> Counts;
    TFailingCalls Fails;
    void Call(const QString &aMember)
    {
        // The call is counted before it may fail, so failed attempts are part of the count. The
        // tests rely on this when they tell a retry from a straight call.
        const int number = ++Counts[aMember];
        const auto fails = Fails.find(aMember);
        if (fails != Fails.end() && (fails->second.count(0) || fails->second.count(number)))
            throw EOleError(aMember + QStringLiteral(" failed"));
    }
};

// A MicroStation made of three scripted objects: the application, its active model and one
// attachment. A test fills Elements, Selection or AttachmentElements and calls Dump. The scripted
// methods look at these members at the time of the call, so a test may change them between two
// dumps. What the writer asks for is left in Calls and CriteriaCalls.
class UstnDumpWriterTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        // The base has to be set up first; the settings below are laid over it, and the dump path
        // lies in its Folder.
        CadLinkTest::SetUp();
        CadPlatform = cadUstn;
        CadUseOle = true;
        CadConnected = true; // the caller holds the connection
        // From 8.05 on a text reports its own size, and the division by the annotation scale
        // belongs to version 10. With 8.11 neither the sample's size nor the scale comes into play
        // unless a test sets another version.
        CadProductVersion = 8.11f;
        // The application is handed over directly, so no running instance has to be found.
        CadApplication = OleVariant(App);
        DumpPath = Folder.filePath(QStringLiteral("dump.txt"));

        App->Getter(QStringLiteral("ActiveModelReference"), [this] { return OleVariant(Model); });
        App->Method(QStringLiteral("DLongToString"), [](QVariantList &aArgs) { return QVariant(QString::number(aArgs.value(0).toLongLong())); });
        // Text that is no whole number throws, which is how an id such as "x1" ends without a
        // dump.
        App->Method(QStringLiteral("DLongFromString"), [](QVariantList &aArgs) {
            bool ok = false;
            const qint64 id = aArgs.value(0).toString().toLongLong(&ok);
            if (!ok)
                throw EOleError(QStringLiteral("no element id"));
            return QVariant(id);
        });
        App->Method(QStringLiteral("CreateObjectInMicroStation"), [this](QVariantList &aArgs) {
            Calls.Call(QStringLiteral("CreateObjectInMicroStation"));
            // Only the scan criteria can be made this way; any other class name is refused, so a
            // misspelt one cannot pass.
            if (aArgs.value(0).toString() != QLatin1String("MicroStationDGN.ElementScanCriteria"))
                throw EOleError(QStringLiteral("Invalid class string"));
            return OleVariant(MakeCriteria());
        });
        App->Method(QStringLiteral("CreateTextElement1"), [this](QVariantList &aArgs) {
            Calls.Call(QStringLiteral("CreateTextElement1"));
            // The sample takes its size from the template; at (0, 0, 0), unrotated, "AAA".
            EXPECT_EQ(aArgs.value(1).toString(), QStringLiteral("AAA"));
            EXPECT_EQ(aArgs.value(2), P(0, 0, 0));
            EXPECT_EQ(aArgs.value(3), Identity);
            auto sample = std::make_shared<TAutomationObject>();
            // The sample's box is whatever the test put on the template text as SampleRange, so
            // each text element decides how large its sample comes out and where the origin lies
            // in it.
            sample->Value(QStringLiteral("Range"), OleGet(aArgs.value(0), QStringLiteral("SampleRange")));
            return OleVariant(sample);
        });
        Model->Method(QStringLiteral("Scan"), [this](QVariantList &aArgs) {
            Calls.Call(QStringLiteral("Scan"));
            return ScanOf(Elements, aArgs.value(0));
        });
        Model->Method(QStringLiteral("GetSelectedElements"), [this](QVariantList &) { return Enumerator(Selection); });
        Model->Method(QStringLiteral("GetElementByID"), [this](QVariantList &aArgs) { return ElementById(Elements, aArgs.value(0)); });
        Model->Value(QStringLiteral("IsAttachment"), false);
        auto attachments = std::make_shared<TAutomationObject>();
        attachments->Method(QStringLiteral("Item"), [this](QVariantList &aArgs) {
            // The model has one attachment and it is number 1. Any other number throws.
            if (aArgs.value(0).toInt() != 1)
                throw EOleError(QStringLiteral("no such attachment"));
            return OleVariant(Attachment);
        });
        Model->Value(QStringLiteral("Attachments"), OleVariant(attachments));
        Attachment->Method(QStringLiteral("Scan"), [this](QVariantList &aArgs) { return ScanOf(AttachmentElements, aArgs.value(0)); });
        Attachment->Method(QStringLiteral("GetElementByID"), [this](QVariantList &aArgs) { return ElementById(AttachmentElements, aArgs.value(0)); });
        Attachment->Value(QStringLiteral("IsAttachment"), true);
        // The application below turns this same number back into the attachment and refuses
        // others, so the two places must agree.
        Attachment->Method(QStringLiteral("MdlModelRefP"), [](QVariantList &) { return QVariant(qint64(8192)); });
        App->Method(QStringLiteral("MdlGetModelReferenceFromModelRefP"), [this](QVariantList &aArgs) {
            if (aArgs.value(0).toLongLong() != 8192)
                throw EOleError(QStringLiteral("no such model"));
            return OleVariant(Attachment);
        });
    }

    // All criteria objects write to the same members of the fixture, so the scan sees the types of
    // whichever was filled last. ExcludeAllTypes empties the set, which lets a second dump start
    // anew, but the log in CriteriaCalls keeps growing over all dumps of a test.
    TObject MakeCriteria()
    {
        auto criteria = std::make_shared<TAutomationObject>();
        criteria->Method(QStringLiteral("ExcludeAllTypes"), [this](QVariantList &) {
            CriteriaCalls << QStringLiteral("ExcludeAllTypes");
            IncludedTypes.clear();
            return QVariant();
        });
        criteria->Method(QStringLiteral("IncludeType"), [this](QVariantList &aArgs) {
            CriteriaCalls << QStringLiteral("IncludeType(%1)").arg(aArgs.value(0).toInt());
            IncludedTypes.insert(aArgs.value(0).toInt());
            return QVariant();
        });
        return criteria;
    }

    // The elements of the types the criteria include.
    QVariant ScanOf(const QVariantList &aElements, const QVariant &aCriteria)
    {
        // The filter itself uses IncludedTypes; the argument is only checked to be an object, so
        // that a scan without criteria is noticed.
        EXPECT_TRUE(VarIsOleObject(aCriteria));
        QVariantList found;
        for (const QVariant &element : aElements)
            if (IncludedTypes.count(OleGet(element, QStringLiteral("Type")).toInt()))
                found << element;
        return Enumerator(found);
    }

    // An unknown id throws instead of giving an empty element, so the writer has to cope with the
    // error.
    static QVariant ElementById(const QVariantList &aElements, const QVariant &aId)
    {
        for (const QVariant &element : aElements)
            if (OleGet(element, QStringLiteral("ID")).toLongLong() == aId.toLongLong())
                return element;
        throw EOleError(QStringLiteral("no element of that id"));
    }

    // An element with its identity and symbology; what its kind adds is set by the test.
    TObject Element(int aType, qint64 aId, const QVariant &aLevel = Level(QStringLiteral("Drogi")), int aColor = 3,
                    int aWeight = 2, const QString &aStyle = QStringLiteral("0"), const QVariantList &aComponents = {},
                    const QVariantList &aXData = {})
    {
        // Values set here can be replaced by the caller afterwards, since setting a member again
        // overrides it. Tests use this to change the type, move an element to the attachment or
        // make a property throw.
        auto element = std::make_shared<TAutomationObject>();
        auto style = std::make_shared<TAutomationObject>();
        style->Value(QStringLiteral("Name"), aStyle);
        element->Value(QStringLiteral("Type"), aType)
            .Value(QStringLiteral("ID"), aId)
            .Value(QStringLiteral("Level"), aLevel)
            .Value(QStringLiteral("Color"), aColor)
            .Value(QStringLiteral("LineWeight"), aWeight)
            .Value(QStringLiteral("LineStyle"), OleVariant(style))
            .Value(QStringLiteral("ModelReference"), OleVariant(Model));
        // An element is complex exactly when it was given components. Each GetSubElements call
        // returns a new enumerator, so the components can be visited for the symbology and once
        // more for their own records.
        element->Method(QStringLiteral("IsComplexElement"), [aComponents](QVariantList &) { return QVariant(!aComponents.isEmpty()); });
        element->Method(QStringLiteral("GetSubElements"), [aComponents](QVariantList &) { return Enumerator(aComponents); });
        // The application name is checked on each request, and the call is counted so that a test
        // can make chosen ones fail. A test that replaces this method has to count for itself.
        element->Method(QStringLiteral("GetXData"), [this, aXData](QVariantList &aArgs) {
            Calls.Call(QStringLiteral("GetXData"));
            EXPECT_EQ(aArgs.value(0).toString(), QStringLiteral("ARVEX"));
            return QVariant(aXData);
        });
        return element;
    }

    TObject LineElement(qint64 aId, const QVariant &aStart, const QVariant &aEnd, const QVariant &aLevel = Level(QStringLiteral("Drogi")))
    {
        // Type 3 is a plain line, described by its two end points and not by a vertex list.
        TObject line = Element(3, aId, aLevel);
        line->Value(QStringLiteral("StartPoint"), aStart).Value(QStringLiteral("EndPoint"), aEnd);
        return line;
    }

    TObject VertexElement(int aType, qint64 aId, const QVariantList &aVertices, const QVariant &aLevel = Level(QStringLiteral("Drogi")))
    {
        TObject element = Element(aType, aId, aLevel);
        // Counted like GetXData, because the writer has two ways of making this call and the tests
        // follow the change from one to the other.
        element->Method(QStringLiteral("GetVertices"), [this, aVertices](QVariantList &) {
            Calls.Call(QStringLiteral("GetVertices"));
            return QVariant(aVertices);
        });
        return element;
    }

    TObject TextElement(qint64 aId, const QString &aText, const QVariant &aStyle, const QVariant &aSampleRange = Range(0, 0, 3, 1))
    {
        // The text's own size, 0.5 by 1.5, differs on purpose from the size 1 by 1 that the
        // default sample leads to, so the dump shows which of the two was used.
        TObject text = Element(17, aId);
        text->Value(QStringLiteral("Text"), aText)
            .Value(QStringLiteral("Origin"), P(5, 5, 0))
            .Value(QStringLiteral("Width"), 0.5)
            .Value(QStringLiteral("Height"), 1.5)
            .Value(QStringLiteral("TextStyle"), aStyle)
            .Value(QStringLiteral("RotationMatrix"), Identity)
            .Value(QStringLiteral("SampleRange"), aSampleRange);
        return text;
    }

    // A style carries the font and the justification. A text without one gets an empty QVariant,
    // and its justification must then be found from the sample.
    static QVariant TextStyle(int aFont, const QString &aFontName, int aJustification)
    {
        auto font = std::make_shared<TAutomationObject>();
        font->Value(QStringLiteral("Number"), aFont).Value(QStringLiteral("Name"), aFontName);
        auto style = std::make_shared<TAutomationObject>();
        style->Value(QStringLiteral("Font"), OleVariant(font)).Value(QStringLiteral("Justification"), aJustification);
        return OleVariant(style);
    }

    TObject CellElement(qint64 aId, const QString &aName, const QVariantList &aComponents)
    {
        // The cell itself has no level, and its colour and weight are 0. A level, colour 3 or
        // weight 2 in its record can therefore only come from a component.
        TObject cell = Element(2, aId, QVariant(), 0, 0, QStringLiteral("0"), aComponents);
        cell->Value(QStringLiteral("Name"), aName)
            .Value(QStringLiteral("Origin"), P(100, 200, 0))
            .Value(QStringLiteral("Scale"), P(2, 2, 1))
            .Value(QStringLiteral("RotationMatrix"), Identity);
        return cell;
    }

    // The modes used in these tests are 0 for a scan, 1 for the selection, 3 for a pick, 4 for the
    // element whose id is in aMsg, and 10 for a scan with geometry only. aRef is the number of an
    // attachment, or empty for the active model. The point is dropped here; the pick test calls
    // the writer itself to see it.
    QString Dump(int aMode, const QString &aMsg = QString(), const QString &aRef = QString())
    {
        double x = -1, y = -1, z = -1;
        Writer.WriteDumpFile(DumpPath, aRef, aMsg, x, y, z, aMode);
        return DumpText();
    }

    QString DumpText() const
    {
        // A missing file has to differ from an empty one: a failed dump leaves none, while a pick
        // without a result leaves an empty file.
        if (!QFile::exists(DumpPath))
            return QStringLiteral("<no file>");
        return ReadCadFileText(DumpPath);
    }

    // The last line gets its line end too, so blocks can be joined with + and still match the
    // dump.
    static QString Lines(const QStringList &aLines) { return aLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

    TObject App = std::make_shared<TAutomationObject>();
    TObject Model = std::make_shared<TAutomationObject>();
    TObject Attachment = std::make_shared<TAutomationObject>();
    QVariantList Elements, Selection, AttachmentElements;
    // Filled by the criteria and read by both scans, of the model and of the attachment.
    std::set<int> IncludedTypes;
    QStringList CriteriaCalls;
    TUstnCalls Calls;
    // One writer serves all dumps of a test. What it learnt about failing calls is kept from file
    // to file, whereas its list of written cells begins anew with each.
    TUstnDumpWriter Writer;
    QString DumpPath;
};

// Numbers as the dump writes them.
const QString R0 = QStringLiteral(" 0.00000000000000E+0000");
const QString R1 = QStringLiteral(" 1.00000000000000E+0000");
const QString R2 = QStringLiteral(" 2.00000000000000E+0000");
const QString R3 = QStringLiteral(" 3.00000000000000E+0000");
const QString R5 = QStringLiteral(" 5.00000000000000E+0000");
const QString RM1 = QStringLiteral("-1.00000000000000E+0000");

// The width adds up from one place for a minus or blank, one digit, the point, fourteen decimals,
// the E, the exponent's sign and its four digits: 1+1+1+14+1+1+4 = 23. Lines stay equal in length
// whatever the value.
TEST(UstnDumpReal, WritesTheTwentyThreeCharacterForm)
{
    struct Case {
        double Value;
        const char *Text;
    };
    // Negative zero is written without its minus, like plain zero. Half of pi, 1.5707963267948966,
    // is rounded at the fourteenth decimal, so ...79489|66 becomes ...79490. Exponents of one, two
    // or three digits are filled up to four.
    const Case cases[] = {
        {1.5, " 1.50000000000000E+0000"},
        {-1, "-1.00000000000000E+0000"},
        {1000, " 1.00000000000000E+0003"},
        {0, " 0.00000000000000E+0000"},
        {-0.0, " 0.00000000000000E+0000"},
        {0.000123, " 1.23000000000000E-0004"},
        {6378137.25, " 6.37813725000000E+0006"},
        {-5.5e-300, "-5.50000000000000E-0300"},
        {1e100, " 1.00000000000000E+0100"},
        {std::numbers::pi / 2, " 1.57079632679490E+0000"},
    };
    for (const Case &c : cases) {
        const QString text = UstnDumpReal(c.Value);
        EXPECT_EQ(text, QLatin1String(c.Text)) << c.Value;
        EXPECT_EQ(text.size(), 23) << c.Value;
    }
}

TEST_F(UstnDumpWriterTest, ModelScanWritesEveryKindInItsRecords)
{
    TObject line = LineElement(1, P(1, 2, 0), P(3, 2, 0));
    // Replaces the empty extended data of the fixture with one record of type 1000, whose text is
    // then written as the value of XData.
    line->Method(QStringLiteral("GetXData"), [this](QVariantList &) {
        Calls.Call(QStringLiteral("GetXData"));
        return QVariant(QVariantList{QVariantMap{{QStringLiteral("Type"), 1000}, {QStringLiteral("Value"), QStringLiteral("NR=12;")}}});
    });
    Elements << OleVariant(line);
    Elements << OleVariant(VertexElement(4, 2, {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0.5)}, Level(QStringLiteral("Działki"))));
    Elements << OleVariant(VertexElement(6, 3, {P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 0, 0)}));
    TObject arc = Element(16, 4, Level(QStringLiteral("Drogi")), 3, 2, QStringLiteral("{ Kreska }"));
    arc->Value(QStringLiteral("CenterPoint"), P(10, 20, 0))
        .Value(QStringLiteral("PrimaryRadius"), 2.0)
        .Value(QStringLiteral("SecondaryRadius"), 2.0)
        .Value(QStringLiteral("StartAngle"), 0.0)
        .Value(QStringLiteral("SweepAngle"), 1.5)
        .Value(QStringLiteral("RotationMatrix"), Identity);
    Elements << OleVariant(arc);
    // No start or sweep angle is set, since the record of a full ellipse has neither.
    TObject ellipse = Element(15, 5);
    ellipse->Value(QStringLiteral("CenterPoint"), P(0, 0, 0))
        .Value(QStringLiteral("PrimaryRadius"), 3.0)
        .Value(QStringLiteral("SecondaryRadius"), 1.5)
        .Value(QStringLiteral("RotationMatrix"), Matrix(P(0, 1, 0), P(-1, 0, 0), P(0, 0, 1)));
    Elements << OleVariant(ellipse);
    Elements << OleVariant(TextElement(6, QStringLiteral("  Żółw ma kota "), TextStyle(3, QStringLiteral("ARIAL"), 7)));
    Elements << OleVariant(LineElement(7, P(0, 0, 0), P(0, 0, 0), QVariant())); // no level
    TObject definition = LineElement(8, P(5, 5, 5), P(6, 6, 6));
    // The line is turned into type 34, which is not among the included types, so the scan must
    // leave it out and its id 8 does not appear below.
    definition->Value(QStringLiteral("Type"), 34);
    Elements << OleVariant(definition);

    // Every label and every value is a line of its own. The number after StartElement and
    // EndElement is the depth: 0 for an element of the scan, 1 for a component inside it. Identity
    // and symbology come next, then what the kind adds. Rotation follows from the matrix: the
    // ellipse's first row (0,1,0) gives a quarter turn, 1.5707963267949 in radians.
    const QString expected = Lines({
        // the line, with its extended data
        "StartElement", "0", "Type", "3", "TypeName", "?", "Props", "0",
        "FilePos", "1", "LevelName", "Drogi", "Color", "3", "Wt", "2", "Style", "0", "Cplx", "0",
        "XData", "NR=12;",
        "StartPoint", R1, R2, R0, "EndPoint", R3, R2, R0,
        "EndElement", "0",
        // the line string
        "StartElement", "0", "Type", "4", "TypeName", "?", "Props", "0",
        "FilePos", "2", "LevelName", "Działki", "Color", "3", "Wt", "2", "Style", "0", "Cplx", "0",
        "PtCount", "3", "Vertex", R0, R0, R0, "Vertex", R1, R0, R0,
        "Vertex", R1, R1, " 5.00000000000000E-0001",
        "EndElement", "0",
        // the shape keeps its closing vertex
        "StartElement", "0", "Type", "6", "TypeName", "?", "Props", "0",
        "FilePos", "3", "LevelName", "Drogi", "Color", "3", "Wt", "2", "Style", "0", "Cplx", "0",
        "PtCount", "4", "Vertex", R0, R0, R0, "Vertex", R2, R0, R0, "Vertex", R2, R2, R0, "Vertex", R0, R0, R0,
        "EndElement", "0",
        // the arc
        "StartElement", "0", "Type", "16", "TypeName", "?", "Props", "0",
        "FilePos", "4", "LevelName", "Drogi", "Color", "3", "Wt", "2", "Style", "{ Kreska }", "Cplx", "0",
        "Origin", " 1.00000000000000E+0001", " 2.00000000000000E+0001", R0,
        "PrimaryAxis", R2, "SecondaryAxis", R2, "StartAngle", R0, "SweepAngle", " 1.50000000000000E+0000",
        "RotationMatrix", R1, R0, R0, R0, R1, R0, R0, R0, R1, "Rotation", R0,
        "EndElement", "0",
        // the ellipse, turned a quarter
        "StartElement", "0", "Type", "15", "TypeName", "?", "Props", "0",
        "FilePos", "5", "LevelName", "Drogi", "Color", "3", "Wt", "2", "Style", "0", "Cplx", "0",
        "Origin", R0, R0, R0,
        "PrimaryAxis", R3, "SecondaryAxis", " 1.50000000000000E+0000",
        "RotationMatrix", R0, R1, R0, RM1, R0, R0, R0, R0, R1, "Rotation", " 1.57079632679490E+0000",
        "EndElement", "0",
        // the text with its style, blanks kept
        "StartElement", "0", "Type", "17", "TypeName", "?", "Props", "0",
        "FilePos", "6", "LevelName", "Drogi", "Color", "3", "Wt", "2", "Style", "0", "Cplx", "0",
        "Origin", R5, R5, R0, "String", "  Żółw ma kota ",
        "ChWidth", " 5.00000000000000E-0001", "ChHeight", " 1.50000000000000E+0000",
        "Font", "3", "FontName", "ARIAL", "Justification", "7",
        "RotationMatrix", R1, R0, R0, R0, R1, R0, R0, R0, R1, "Rotation", R0,
        "EndElement", "0",
        // an element without a level
        "StartElement", "0", "Type", "3", "TypeName", "?", "Props", "0",
        "FilePos", "7", "LevelName", "", "Color", "3", "Wt", "2", "Style", "0", "Cplx", "0",
        "StartPoint", R0, R0, R0, "EndPoint", R0, R0, R0,
        "EndElement", "0",
        // no shared cell definition: a scan takes its instances only
    });
    EXPECT_EQ(Dump(0), expected);
    // The order is part of the check. Excluding all types after the first IncludeType would wipe
    // out what was already included.
    QStringList criteria{QStringLiteral("ExcludeAllTypes")};
    for (int type : {2, 3, 4, 6, 7, 11, 12, 14, 15, 16, 17, 22, 35, 36, 37})
        criteria << QStringLiteral("IncludeType(%1)").arg(type);
    EXPECT_EQ(CriteriaCalls, criteria);
    // 2 is the state after the first way of calling has worked; after a failure and a change to
    // the late-bound call it is 1, as a later test shows.
    EXPECT_EQ(Writer.GetXDataErrorStatus, 2);
    EXPECT_EQ(Writer.GetVerticesErrorStatus, 2);
}

TEST_F(UstnDumpWriterTest, GeometryOnlyLeavesIdentitySymbologyAndTextMetricsOut)
{
    Elements << OleVariant(LineElement(1, P(1, 2, 0), P(3, 2, 0)));
    TObject arc = Element(16, 4);
    // Radii and angles are left unset, because the arc's record in this mode ends with its origin.
    arc->Value(QStringLiteral("CenterPoint"), P(10, 20, 0)).Value(QStringLiteral("RotationMatrix"), Identity);
    Elements << OleVariant(arc);
    Elements << OleVariant(TextElement(6, QStringLiteral("Ala"), TextStyle(3, QStringLiteral("ARIAL"), 7)));
    Elements << OleVariant(CellElement(9, QStringLiteral("STUDNIA"), {OleVariant(LineElement(10, P(0, 0, 0), P(1, 0, 0)))}));

    const QString expected = Lines({
        "StartElement", "0", "Type", "3", "TypeName", "?", "Props", "0",
        "StartPoint", R1, R2, R0, "EndPoint", R3, R2, R0,
        "EndElement", "0",
        "StartElement", "0", "Type", "16", "TypeName", "?", "Props", "0",
        "Origin", " 1.00000000000000E+0001", " 2.00000000000000E+0001", R0,
        "EndElement", "0",
        "StartElement", "0", "Type", "17", "TypeName", "?", "Props", "0",
        "Origin", R5, R5, R0, "String", "Ala",
        "EndElement", "0",
        // cells keep their name, rotation and scale
        "StartElement", "0", "Type", "2", "TypeName", "?", "Props", "0",
        "CellName", "STUDNIA", "RotationMatrix", R1, R0, R0, R0, R1, R0, R0, R0, R1, "Rotation", R0,
        "PrimaryAxis", R2, "SecondaryAxis", R2,
        "Origin", " 1.00000000000000E+0002", " 2.00000000000000E+0002", R0,
        "StartElement", "1", "Type", "3", "TypeName", "?", "Props", "0",
        "StartPoint", R0, R0, R0, "EndPoint", R1, R0, R0,
        "EndElement", "1",
        "EndElement", "0",
    });
    // Mode 10 runs the same scan but writes shorter records. Even the id is missing, so elements
    // are told apart by their order alone.
    EXPECT_EQ(Dump(10), expected);
    // The extended data is not merely left out of the file: it is not asked for, which spares one
    // call per element.
    EXPECT_EQ(Calls.Counts[QStringLiteral("GetXData")], 0);
}

TEST_F(UstnDumpWriterTest, NamedCellCarriesItsComponentsOnceUnnamedAlways)
{
    // The cell's symbology is its first component's.
    const QVariant component = OleVariant(LineElement(1000, P(0, 0, 0), P(1, 0, 0), Level(QStringLiteral("Studnie"))));
    // The names alternate between capitals and small letters, beginning with capitals. They count
    // as one cell, so of these hundred only the first brings its component.
    for (int i = 0; i < 100; ++i)
        Elements << OleVariant(CellElement(1 + i, i % 2 ? QStringLiteral("studnia") : QStringLiteral("STUDNIA"), {component}));
    Elements << OleVariant(CellElement(201, QString(), {component}));
    Elements << OleVariant(CellElement(202, QString(), {component}));

    const QString dump = Dump(0);
    // The heads are 100 named cells and 2 unnamed ones. The component appears 3 times: once for
    // the first named cell and once for each unnamed cell, which has no name to be recognised by
    // later.
    EXPECT_EQ(dump.count(QStringLiteral("StartElement\r\n0\r\n")), 102);
    EXPECT_EQ(dump.count(QStringLiteral("StartElement\r\n1\r\n")), 3);
    EXPECT_EQ(dump.count(QStringLiteral("CellName\r\n\r\n")), 2);
    // The spelling met first is the one remembered, and unnamed cells add nothing to the list.
    EXPECT_EQ(Writer.CellNames, QStringList{QStringLiteral("STUDNIA")});

    // The two places are filled by chained arg calls, the lowest number first: the id goes into %1
    // and then the name into %2. The level, colour and weight are the component's, and the two
    // axes are the cell's scale of 2.
    const QString cellHead = Lines({"StartElement", "0", "Type", "2", "TypeName", "?", "Props", "0",
                                    "FilePos", "%1", "LevelName", "Studnie", "Color", "3", "Wt", "2", "Style", "0",
                                    "Cplx", "1", "CellName", "%2",
                                    "RotationMatrix", R1, R0, R0, R0, R1, R0, R0, R0, R1, "Rotation", R0,
                                    "PrimaryAxis", R2, "SecondaryAxis", R2,
                                    "Origin", " 1.00000000000000E+0002", " 2.00000000000000E+0002", R0});
    const QString componentBlock = Lines({"StartElement", "1", "Type", "3", "TypeName", "?", "Props", "0",
                                          "FilePos", "1000", "LevelName", "Studnie", "Color", "3", "Wt", "2",
                                          "Style", "0", "Cplx", "0",
                                          "StartPoint", R0, R0, R0, "EndPoint", R1, R0, R0, "EndElement", "1"});
    const QString end = Lines({"EndElement", "0"});
    // The second cell ends right after its head, though its name is spelt differently from the
    // first.
    EXPECT_TRUE(dump.startsWith(cellHead.arg(1).arg(QStringLiteral("STUDNIA")) + componentBlock + end +
                                cellHead.arg(2).arg(QStringLiteral("studnia")) + end));
    EXPECT_TRUE(dump.endsWith(cellHead.arg(201).arg(QString()) + componentBlock + end +
                              cellHead.arg(202).arg(QString()) + componentBlock + end));

    // A second file starts its cells anew.
    EXPECT_EQ(Dump(0).count(QStringLiteral("StartElement\r\n1\r\n")), 3);
}

TEST_F(UstnDumpWriterTest, MultilineWritesItsCentreLineOnlyForEqualLines)
{
    // Each multiline is given two line strings as its components, the first and the second line of
    // the pair.
    const auto multiline = [this](qint64 aId, const QVariantList &aFirst, const QVariantList &aSecond) {
        return OleVariant(Element(36, aId, Level(QStringLiteral("Drogi")), 3, 2, QStringLiteral("0"),
                                  {OleVariant(VertexElement(4, aId * 10 + 1, aFirst)),
                                   OleVariant(VertexElement(4, aId * 10 + 2, aSecond))}));
    };
    // The lines lie at Y 0 and Y 2, so the centre line runs at Y 1. Z is not averaged: the lines
    // have 7 and 9, and the centre line takes the 7 of the first.
    Elements << multiline(1, {P(0, 0, 7), P(10, 0, 7)}, {P(0, 2, 9), P(10, 2, 9)});
    // With two vertices against three there are no pairs to take the middle of, so this one gets
    // no centre line.
    Elements << multiline(2, {P(0, 0, 0), P(10, 0, 0)}, {P(0, 2, 0), P(5, 2, 0), P(10, 2, 0)});

    const QString dump = Dump(10);
    const QString head = Lines({"StartElement", "0", "Type", "36", "TypeName", "?", "Props", "0"});
    // Only the start of a component's record is needed, to show what directly follows the head or
    // the centre line.
    const QString component = Lines({"StartElement", "1", "Type", "4"});
    const QString centreLine = Lines({"PtCount", "2", "Vertex", R0, R1, " 7.00000000000000E+0000",
                                      "Vertex", " 1.00000000000000E+0001", R1, " 7.00000000000000E+0000"});
    // Geometry only has no id to search for, so the two records are found by their equal heads,
    // one after the other.
    const qsizetype first = dump.indexOf(head);
    const qsizetype second = dump.indexOf(head, first + 1);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    EXPECT_EQ(dump.mid(first + head.size(), centreLine.size() + component.size()), centreLine + component);
    EXPECT_EQ(dump.mid(second + head.size(), component.size()), component);
    // Both components of both multilines are written, with or without a centre line.
    EXPECT_EQ(dump.count(QStringLiteral("StartElement\r\n1\r\n")), 4);
}

TEST_F(UstnDumpWriterTest, TextSizeAndJustificationFollowTheVersion)
{
    struct Case {
        const char *Name;
        float Version;
        QVariant Style;
        QVariant SampleRange;
        QVariant AnnotationScale; // invalid: the model reports none
        QString Width, Height;
        int Justification;
    };
    const QVariant styled = TextStyle(3, QStringLiteral("ARIAL"), 12);
    const QString half = QStringLiteral(" 5.00000000000000E-0001");
    const QString oneHalf = QStringLiteral(" 1.50000000000000E+0000");
    const QString quarter = QStringLiteral(" 2.50000000000000E-0001");
    const QString threeQuarters = QStringLiteral(" 7.50000000000000E-0001");
    // The sample boxes are all 3 wide and 1 high for the three letters, which gives a size of 1 by
    // 1. Without a style, the place of the origin in the box decides the justification: in the box
    // from (-3,-0.5) to (0,0.5) it lies on the right edge at half height, which is 10. Version 10
    // divides the text's own size by the scale, 0.5 / 2 = 0.25 and 1.5 / 2 = 0.75; a scale of 0 is
    // passed over and not divided by.
    const Case cases[] = {
        {"8.05 reports its own size", 8.05f, QVariant(), Range(-1.5, -0.5, 1.5, 0.5), QVariant(), half, oneHalf, 7},
        {"below 8.05 the sample's height, styled", 8.0f, styled, Range(0, 0, 3, 1), QVariant(), R1, R1, 12},
        {"origin at the centre", 8.0f, QVariant(), Range(-1.5, -0.5, 1.5, 0.5), QVariant(), R1, R1, 7},
        {"origin at the low left corner", 8.0f, QVariant(), Range(0, 0, 3, 1), QVariant(), R1, R1, 2},
        {"origin at the low right corner", 8.0f, QVariant(), Range(-3, 0, 0, 1), QVariant(), R1, R1, 11},
        {"origin at the bottom's middle", 8.0f, QVariant(), Range(-1.5, 0, 1.5, 1), QVariant(), R1, R1, 8},
        {"origin above the centre", 8.0f, QVariant(), Range(-1.5, -1, 1.5, 0), QVariant(), R1, R1, 6},
        {"origin up and right", 8.0f, QVariant(), Range(-3, -1, 0, 0), QVariant(), R1, R1, 9},
        {"origin right of the centre", 8.0f, QVariant(), Range(-3, -0.5, 0, 0.5), QVariant(), R1, R1, 10},
        {"origin down and right", 8.0f, QVariant(), Range(-3, 0.5, 0, 1.5), QVariant(), R1, R1, 24},
        {"origin below the centre", 8.0f, QVariant(), Range(-1.5, 0.5, 1.5, 1.5), QVariant(), R1, R1, 20},
        {"origin down and left", 8.0f, QVariant(), Range(0, 0.5, 3, 1.5), QVariant(), R1, R1, 16},
        {"origin left of the centre", 8.0f, QVariant(), Range(0, -0.5, 3, 0.5), QVariant(), R1, R1, 1},
        {"origin up and left", 8.0f, QVariant(), Range(0, -1, 3, 0), QVariant(), R1, R1, 0},
        {"10 divides by the annotation scale", 10.1f, styled, QVariant(), 2.0, quarter, threeQuarters, 12},
        {"10 with a scale of 0 keeps the size", 10.1f, styled, QVariant(), 0.0, half, oneHalf, 12},
        {"10 with no scale keeps the size", 10.1f, styled, QVariant(), QVariant(), half, oneHalf, 12},
    };
    QVariant AnnotationScale;
    // The getter looks at the variable on every call, so the loop sets the scale for each case
    // without scripting the model again. An invalid value throws, as a model without this property
    // would.
    Model->Getter(QStringLiteral("AnnotationScaleFactor"), [&AnnotationScale]() -> QVariant {
        if (!AnnotationScale.isValid())
            throw EOleError(QStringLiteral("no such property"));
        return AnnotationScale;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        CadProductVersion = c.Version;
        AnnotationScale = c.AnnotationScale;
        // The list is replaced and not extended, so each dump holds one text and the number of
        // samples can be checked for that text.
        Elements = {OleVariant(TextElement(6, QStringLiteral("Ala"), c.Style, c.SampleRange))};
        const bool styledText = VarIsOleObject(c.Style);
        // The block runs from String up to the label RotationMatrix, so an additional or missing
        // line in between would break the match. Without a style the font is number 0 with an
        // empty name.
        const QString expected = Lines({"String", "Ala", "ChWidth", c.Width, "ChHeight", c.Height,
                                        "Font", styledText ? "3" : "0", "FontName", styledText ? "ARIAL" : "",
                                        "Justification", QString::number(c.Justification), "RotationMatrix"});
        const QString dump = Dump(0);
        EXPECT_TRUE(dump.contains(expected)) << dump.toStdString();
        // One sample at most per text, and none when the text tells all itself.
        const bool needsSample = c.Version < 8.05f || !styledText;
        // At 8.05 a text without a style knows its size but still needs the sample for its
        // justification. Below 8.05 such a text needs both, and one sample has to serve for them.
        EXPECT_EQ(Calls.Counts[QStringLiteral("CreateTextElement1")], needsSample ? 1 : 0);
        // The counter runs over all dumps, so without this the next case would see the samples of
        // the former ones.
        Calls.Counts.clear();
    }
}

TEST_F(UstnDumpWriterTest, EarlyBoundFailurePaysOnce)
{
    const QVariantList xdata{QVariantMap{{QStringLiteral("Type"), 1000}, {QStringLiteral("Value"), QStringLiteral("A=1")}}};
    for (int i = 1; i <= 5; ++i) {
        TObject element = VertexElement(4, i, {P(0, 0, 0), P(1, 1, 0)});
        // The replacement counts its calls through Calls as well; otherwise the failure set for
        // GetXData below would have no effect on it.
        element->Method(QStringLiteral("GetXData"), [this, xdata](QVariantList &) {
            Calls.Call(QStringLiteral("GetXData"));
            return QVariant(xdata);
        });
        Elements << OleVariant(element);
    }
    // The early-bound call fails on the first element; the late-bound one answers from then on.
    Calls.Fails[QStringLiteral("GetXData")] = {1};
    Calls.Fails[QStringLiteral("GetVertices")] = {1};
    QString dump = Dump(0);
    EXPECT_EQ(dump.count(QStringLiteral("XData\r\nA=1\r\n")), 5);
    EXPECT_EQ(dump.count(QStringLiteral("PtCount\r\n2\r\n")), 5);
    // Six calls for five elements: one failed attempt and five that answered. Trying the first way
    // again on every element would have made more.
    EXPECT_EQ(Calls.Counts[QStringLiteral("GetXData")], 6);
    EXPECT_EQ(Calls.Counts[QStringLiteral("GetVertices")], 6);
    EXPECT_EQ(Writer.GetXDataErrorStatus, 1);
    EXPECT_EQ(Writer.GetVerticesErrorStatus, 1);

    // The same writer goes straight to the late-bound calls in its next file.
    Calls.Counts.clear();
    Calls.Fails.clear();
    dump = Dump(0);
    EXPECT_EQ(dump.count(QStringLiteral("XData\r\nA=1\r\n")), 5);
    // Five calls for five elements, so the failed attempt is not repeated at the start of a new
    // file.
    EXPECT_EQ(Calls.Counts[QStringLiteral("GetXData")], 5);

    // Extended data that cannot be read at all leaves its record out, and the dump stands.
    TUstnDumpWriter fresh;
    Calls.Counts.clear();
    // Every call fails now. A fresh writer is needed, because the one of the fixture has already
    // given up the first way of calling.
    Calls.Fails[QStringLiteral("GetXData")] = {0};
    double x = 0, y = 0, z = 0;
    fresh.WriteDumpFile(DumpPath, QString(), QString(), x, y, z, 0);
    dump = DumpText();
    EXPECT_EQ(dump.count(QStringLiteral("StartElement")), 5);
    EXPECT_FALSE(dump.contains(QStringLiteral("XData")));
    // The first element tries both ways, which makes two calls. The other four try only the
    // late-bound one, so 2 + 4 = 6.
    EXPECT_EQ(Calls.Counts[QStringLiteral("GetXData")], 6);
}

TEST_F(UstnDumpWriterTest, SelectionIdAndAttachmentChooseTheElements)
{
    const QVariant a = OleVariant(LineElement(11, P(0, 0, 0), P(1, 0, 0)));
    const QVariant b = OleVariant(LineElement(12, P(0, 0, 0), P(2, 0, 0)));
    const QVariant c = OleVariant(LineElement(13, P(0, 0, 0), P(3, 0, 0)));
    Elements = {a, b, c};
    // The order differs from that of the model, and the dump is expected to follow the selection:
    // 13 before 11.
    Selection = {c, a};
    AttachmentElements = {OleVariant(LineElement(21, P(0, 0, 0), P(5, 0, 0)))};
    // Collects the line after each FilePos label, which gives the ids in the order they were
    // written. The loop stops one line early because a label on the last line would have no value.
    const auto ids = [](const QString &aDump) {
        QStringList out;
        const QStringList lines = aDump.split(QStringLiteral("\r\n"));
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            if (lines.at(i) == QLatin1String("FilePos"))
                out << lines.at(i + 1);
        return out;
    };
    struct Case {
        int Mode;
        QString Msg, Ref;
        QStringList Ids; // empty: no file
    };
    // In mode 4 the message field carries the element id. The attachment number may have blanks
    // around it. An id or number that leads nowhere must leave no file, not an empty one.
    const Case cases[] = {
        {1, {}, {}, {"13", "11"}},
        {4, "12", {}, {"12"}},
        {0, {}, "1", {"21"}},
        {0, {}, " 1 ", {"21"}},
        {4, "99", {}, {}},   // no such element
        {4, "x1", {}, {}},   // no element id
        {0, {}, "2", {}},    // no such attachment
        {0, {}, "jeden", {}}, // no attachment number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 msg \"%2\" ref \"%3\"").arg(c.Mode).arg(c.Msg, c.Ref).toStdString());
        // Without this, the file of the case before could pass for the result of a case that
        // writes none.
        QFile::remove(DumpPath);
        const QString dump = Dump(c.Mode, c.Msg, c.Ref);
        if (c.Ids.isEmpty())
            EXPECT_EQ(dump, QStringLiteral("<no file>"));
        else
            EXPECT_EQ(ids(dump), c.Ids);
    }
}

TEST_F(UstnDumpWriterTest, FailingScanLeavesNoFile)
{
    Elements = {OleVariant(LineElement(1, P(0, 0, 0), P(1, 0, 0)))};
    // An older dump at the path is not left for the caller to read as this one.
    {
        QFile old(DumpPath);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("StartElement\r\n0\r\n");
    }
    Calls.Fails[QStringLiteral("Scan")] = {0};
    EXPECT_EQ(Dump(0), QStringLiteral("<no file>"));
    // The pattern also covers names that merely begin with dump, hidden ones included, so a partly
    // written file beside the target would be noticed too.
    EXPECT_TRUE(QDir(Folder.path()).entryList({QStringLiteral("dump*")}, QDir::Files | QDir::Hidden).isEmpty());

    // An element that cannot be read half way through: no file either.
    Calls.Fails.clear();
    TObject broken = LineElement(2, P(0, 0, 0), P(1, 0, 0));
    // The first element can still be read, so the failure comes after the dump has begun; what was
    // written up to then must not remain as a dump.
    broken->Getter(QStringLiteral("EndPoint"), []() -> QVariant { throw EOleError(QStringLiteral("gone")); });
    Elements << OleVariant(broken);
    EXPECT_EQ(Dump(0), QStringLiteral("<no file>"));

    // A point that is no Point3d is no coordinate.
    broken->Value(QStringLiteral("EndPoint"), QVariantList{1.0, 2.0});
    EXPECT_EQ(Dump(0), QStringLiteral("<no file>"));

    // A folder at the path is left alone.
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("dump.txt")));
    // Only readable elements are left, so the folder in the way is the one thing that can stop
    // this dump.
    Elements = {OleVariant(LineElement(1, P(0, 0, 0), P(1, 0, 0)))};
    Dump(0);
    EXPECT_TRUE(QFileInfo(DumpPath).isDir());
}

TEST_F(UstnDumpWriterTest, ScanCriteriaMadeHereWhenMicroStationCannot)
{
    Elements = {OleVariant(LineElement(1, P(0, 0, 0), P(1, 0, 0)))};
    // The application refuses each attempt to create the criteria, which leaves the class
    // registered on the next line as the other way to get them.
    Calls.Fails[QStringLiteral("CreateObjectInMicroStation")] = {0};
    RegisterOleClass(QStringLiteral("MicroStationDGN.ElementScanCriteria"), [this] { return MakeCriteria(); });
    EXPECT_EQ(Dump(0).count(QStringLiteral("StartElement")), 1);
    // One ExcludeAllTypes and fifteen IncludeType calls: the criteria are filled the same way
    // wherever they were made.
    EXPECT_EQ(CriteriaCalls.size(), 16);

    // Neither way: no file.
    RegisterOleClass(QStringLiteral("MicroStationDGN.ElementScanCriteria"), {});
    EXPECT_EQ(Dump(0), QStringLiteral("<no file>"));
}

TEST_F(UstnDumpWriterTest, TextsOutsideTheCodePageAndLineBreaksAreEscaped)
{
    Elements = {OleVariant(TextElement(6, QStringLiteral("Ж\\U+0041\r\nb"), TextStyle(3, QStringLiteral("ARIAL"), 7)))};
    // A value has to stay on one line, so the line break becomes \U+000D\U+000A. The letter
    // missing from the code page becomes \U+0416. The backslash that begins text looking like an
    // escape is written as \U+005C, so that the text is not mistaken for a real escape when read
    // back.
    EXPECT_TRUE(Dump(0).contains(QStringLiteral("String\r\n\\U+0416\\U+005CU+0041\\U+000D\\U+000Ab\r\n")));
}

// The pick: MicroStation's input queue gives a data point, the default command selects the
// element under it.
class UstnDumpPickTest : public UstnDumpWriterTest
{
protected:
    void SetUp() override
    {
        // The application and the model are scripted there; the steps below only add what a pick
        // needs.
        UstnDumpWriterTest::SetUp();
        auto queue = std::make_shared<TAutomationObject>();
        queue->Method(QStringLiteral("GetInput"), [this](QVariantList &) {
            auto input = std::make_shared<TAutomationObject>();
            // An input of type 3 is the data point and 2 is the reset. The point goes with both,
            // so the writer has to go by the type and not by whether there is a point.
            input->Value(QStringLiteral("InputType"), Picked.isValid() ? 3 : 2).Value(QStringLiteral("Point"), P(100.5, 200.25, 3));
            return OleVariant(input);
        });
        // Here the click reaches the default command and selects the element. A writer that looked
        // at the selection before sending the input on would not find it.
        queue->Method(QStringLiteral("SendLastInput"), [this](QVariantList &) {
            Selection = {Picked};
            return QVariant();
        });
        auto commandState = std::make_shared<TAutomationObject>();
        commandState->Method(QStringLiteral("StartDefaultCommand"), [](QVariantList &) { return QVariant(); });
        App->Value(QStringLiteral("CadInputQueue"), OleVariant(queue)).Value(QStringLiteral("CommandState"), OleVariant(commandState));
        for (const char *name : {"ShowCommand", "ShowStatus", "ShowPrompt"})
            App->Method(QLatin1String(name), [](QVariantList &) { return QVariant(); });
        // Unselecting does nothing here, so the element of the former case stays in Selection
        // until the next SendLastInput replaces it.
        for (const char *name : {"UnselectAllElements", "UnselectElement"})
            Model->Method(QLatin1String(name), [](QVariantList &) { return QVariant(); });
    }

    // What lies under the cursor. An invalid value means that the user gives a reset instead of a
    // point.
    QVariant Picked;
};

TEST_F(UstnDumpPickTest, PickWritesTheElementAndThePoint)
{
    TObject inAttachment = LineElement(21, P(0, 0, 0), P(5, 0, 0));
    // Elements belong to the active model unless told otherwise; a picked one from an attachment
    // has to name that model itself.
    inAttachment->Value(QStringLiteral("ModelReference"), OleVariant(Attachment));
    AttachmentElements = {OleVariant(inAttachment)};
    TObject unreadable = LineElement(31, P(0, 0, 0), P(5, 0, 0));
    // Reading the line's start fails, while its type and id can still be read, so the record
    // breaks off after it has begun.
    unreadable->Getter(QStringLiteral("StartPoint"), []() -> QVariant { throw EOleError(QStringLiteral("gone")); });
    Elements = {OleVariant(LineElement(11, P(0, 0, 0), P(1, 0, 0))), OleVariant(unreadable)};

    struct Case {
        const char *Name;
        QVariant Picked;
        QString FilePos;  // empty: the file stays empty
        double X, Y, Z;   // what xclick, yclick, zclick hold afterwards
    };
    // The coordinates come back exchanged: the point (100.5, 200.25, 3) gives 200.25 as x and
    // 100.5 as y. They are set even if the element cannot be read. After a reset x and y are -1
    // and z is 0; since z starts at -1 below, it must have been written.
    const Case cases[] = {
        {"an element of the active model", Elements.at(0), "11", 200.25, 100.5, 3},
        {"an element of an attachment", OleVariant(inAttachment), "21", 200.25, 100.5, 3},
        {"an element that cannot be read", Elements.at(1), "", 200.25, 100.5, 3},
        {"a reset", QVariant(), "", -1, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Picked = c.Picked;
        QFile::remove(DumpPath);
        double x = -1, y = -1, z = -1;
        Writer.WriteDumpFile(DumpPath, QString(), QStringLiteral("Wskaż element"), x, y, z, 3);
        const QString dump = DumpText();
        // An empty result means that the file is there without content; a missing one would read
        // as "<no file>" and not match.
        if (c.FilePos.isEmpty())
            EXPECT_EQ(dump, QString());
        else
            EXPECT_TRUE(dump.startsWith(Lines({"StartElement", "0", "Type", "3", "TypeName", "?", "Props", "0",
                                               "FilePos", c.FilePos})))
                << dump.toStdString();
        EXPECT_EQ(x, c.X);
        EXPECT_EQ(y, c.Y);
        EXPECT_EQ(z, c.Z);
    }
}

} // namespace
