/*
 * Walks MicroStation elements over OLE automation and writes them as a text dump of tag lines
 * followed by value lines, one nested block per element. WriteDumpFile picks the elements by mode;
 * WriteElement brackets an element and recurses into its components when WriteElementInfo says so.
 * Records gather in a TUstnDumpLines buffer that is written out after a top-level element is
 * complete, and TDumpFile puts the dump in place only on Commit. Cell names seen so far are shared
 * across one dump, so a named cell brings its components once. The GetVertices and GetXData status
 * values remember whether early-bound calls work.
 */
#include "UstnDumpWriter.h"

#include "AnsiCodePage.h"
#include "AutomationRuntime.h"
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "CadLinkSettings.h"
#include "CadShapeInput.h"
#include "Corvane.h"
#include "DebugLog.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariantMap>

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

namespace {

// Used twice: to make the criteria inside MicroStation, and to make them here when that fails.
const QString ScanCriteriaProgId = QStringLiteral("MicroStationDGN.ElementScanCriteria");

// The element types a scan of a whole model takes (no shared cell definitions: their instances
// bring them).
constexpr std::array<int, 15> ScannedTypes{2, 3, 4, 6, 7, 11, 12, 14, 15, 16, 17, 22, 35, 36, 37};

// The numbers are compared with what an element's Type property returns, so they may not be
// renumbered. Scanned types without a name here, such as 12 and 14, get the common records, and
// their components if they are complex.
enum TUstnType {
    utCellHeader = 2,
    utLine = 3,
    utLineString = 4,
    utShape = 6,
    utTextNode = 7,
    utCurve = 11,
    utEllipse = 15,
    utArc = 16,
    utText = 17,
    utPointString = 22,
    utSharedCell = 35,
    utMultiline = 36,
    utTag = 37
};

// Below this version a text reports no size of its own: a sample text measures it.
constexpr float TextSizeVersion = 8.05f;
// From this version line-style parameters carry their scale.
constexpr float StyleScaleVersion = 8.1109f;
// From this version text sizes come scaled by the model's annotation scale.
constexpr float AnnotationScaleVersion = 10.0f;
// Justification codes above this one are no justification: it is inferred from a sample text.
constexpr int UnknownJustification = 100;

void DumpLog(const QString &aText)
{
    DebugLog(QStringLiteral("TUstnDumpWriter: ") + aText);
}

// The handlers catch std::exception, so the dynamic type decides: an EOleError gives its QString
// message directly, anything else has its what() text decoded from the local 8-bit encoding.
QString ErrorText(const std::exception &aError)
{
    if (const auto *ole = dynamic_cast<const EOleError *>(&aError))
        return ole->Message();
    return QString::fromLocal8Bit(aError.what());
}

double Number(const QVariant &aValue, const char *aWhat)
{
    bool ok = false;
    const double value = aValue.toDouble(&ok);
    if (!ok)
        throw EOleError(QStringLiteral("%1 is no number").arg(QLatin1String(aWhat)));
    return value;
}

// The same contract as Number for whole values: failure raises instead of passing on toInt's 0.
int Integer(const QVariant &aValue, const char *aWhat)
{
    bool ok = false;
    const int value = aValue.toInt(&ok);
    if (!ok)
        throw EOleError(QStringLiteral("%1 is no integer").arg(QLatin1String(aWhat)));
    return value;
}

struct TPoint3d {
    double X = 0, Y = 0, Z = 0;
};

// A Point3d ({"X", "Y", "Z"}); anything else raises rather than giving a point at the origin.
TPoint3d ReadPoint3d(const QVariant &aValue)
{
    if (aValue.typeId() != QMetaType::QVariantMap)
        throw EOleError(QStringLiteral("a point that is no Point3d"));
    const QVariantMap map = aValue.toMap();
    TPoint3d point;
    // A key missing from the map gives an invalid QVariant, which Number rejects, so a point
    // lacking a coordinate raises too.
    point.X = Number(map.value(QStringLiteral("X")), "Point3d.X");
    point.Y = Number(map.value(QStringLiteral("Y")), "Point3d.Y");
    point.Z = Number(map.value(QStringLiteral("Z")), "Point3d.Z");
    return point;
}

// The counterpart of ReadPoint3d: both must use the same three keys.
QVariant Point3dValue(double aX, double aY, double aZ)
{
    return QVariantMap{{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

// Rows keyed as WriteRotation reads them from an element's matrix.
QVariant IdentityMatrix()
{
    return QVariantMap{{QStringLiteral("RowX"), Point3dValue(1, 0, 0)},
                       {QStringLiteral("RowY"), Point3dValue(0, 1, 0)},
                       {QStringLiteral("RowZ"), Point3dValue(0, 0, 1)}};
}

// A value line may not break the line format and must come through the code page: a line break,
// a character the code page lacks, and a backslash that would start such a form go as "\U+XXXX".
QString EscapedValue(const QString &aText)
{
    // Most of the cost is avoided for plain ASCII: the text comes back as it is. The test is
    // deliberately coarse, so a text with a harmless backslash or a character the code page has
    // still goes through the loop below and comes out unchanged.
    bool plain = true;
    for (const QChar c : aText) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u == '\\' || u == '\r' || u == '\n') {
            plain = false;
            break;
        }
    }
    if (plain)
        return aText;
    QString out;
    out.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        char32_t code = aText.at(i).unicode();
        qsizetype width = 1;
        // A surrogate pair is tested and escaped as one code point; its halves taken singly would
        // not name the character.
        if (aText.at(i).isHighSurrogate() && i + 1 < aText.size() && aText.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(aText.at(i), aText.at(i + 1));
            width = 2;
        }
        // A backslash is escaped only before "U+": "C:\tmp" stays, while a literal "\U+" becomes
        // "\U+005CU+", so that it cannot be taken for an escape. A line feed becomes "\U+000A".
        const bool escape = code == '\r' || code == '\n' ||
                            (code == '\\' && aText.mid(i + 1, 2) == QLatin1String("U+")) ||
                            (code >= 0x80 && !AnsiCodePageHas(code, CadLinkCodePage));
        if (escape)
            out += QStringLiteral("\\U+") + QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            out += aText.mid(i, width);
        // The loop's own step covers one unit; this adds the second unit of a surrogate pair.
        i += width - 1;
    }
    return out;
}

// The dump file, written beside its name and renamed into place when complete.
class TDumpFile
{
public:
    // Nothing on disk is touched until Open.
    explicit TDumpFile(const QString &aPath) : FPath(aPath), FFile(aPath) {}

    void Open()
    {
        // A path that does not exist yet is fine; an existing directory or device is refused
        // before anything is opened for writing.
        const QFileInfo info(FPath);
        if (info.exists() && !info.isFile())
            throw EOleError(QStringLiteral("%1 is no regular file").arg(FPath));
        if (!FFile.open(QIODevice::WriteOnly))
            throw EOleError(QStringLiteral("%1 cannot be created: %2").arg(FPath, FFile.errorString()));
    }
    void Write(const QString &aText)
    {
        // Values from TUstnDumpLines::Line have had the characters the code page lacks escaped
        // already; a text that still fails to encode raises rather than being written with
        // substitutes.
        const TAnsiText bytes = EncodeAnsi(aText, CadLinkCodePage);
        if (!bytes.Ok())
            throw EOleError(QStringLiteral("%1: text not in code page %2").arg(FPath).arg(CadLinkCodePage));
        // A short write counts as a failure as well, so a truncated dump is not committed.
        if (FFile.write(bytes.Bytes) != bytes.Bytes.size())
            throw EOleError(QStringLiteral("%1 cannot be written: %2").arg(FPath, FFile.errorString()));
    }
    // Only here does the file at the path change; until then QSaveFile keeps the new content in a
    // temporary file.
    void Commit()
    {
        if (!FFile.commit())
            throw EOleError(QStringLiteral("%1 cannot be written: %2").arg(FPath, FFile.errorString()));
    }
    // Leaves no dump at the path: neither the new one nor an older one the caller would take for it.
    void Discard()
    {
        // Has to come before the commit below, which would otherwise put the partial dump in
        // place. The isOpen test covers a failed Open and a failed Commit, after which there is
        // nothing left to close.
        FFile.cancelWriting();
        if (FFile.isOpen())
            FFile.commit(); // cancelled: only closes and removes the temporary file
        // The isFile test leaves alone a directory that Open refused.
        if (QFileInfo(FPath).isFile())
            QFile::remove(FPath);
    }

private:
    QString FPath;
    QSaveFile FFile;
};

// Infers the justification code from where the sample text's origin lies relative to its box. The
// near tests come first because the azimuth alone would misjudge them: with a box from (0, 0) to
// (3, 1) the origin is the lower left corner and gives 2, though its azimuth of about 280 gradians
// would give 16.
int Justification(const QVariant &aSampleRange, int aJustification)
{
    const QVariantMap range = aSampleRange.toMap();
    const TPoint3d low = ReadPoint3d(range.value(QStringLiteral("Low")));
    const TPoint3d high = ReadPoint3d(range.value(QStringLiteral("High")));
    const double h = high.Y - low.Y;
    const double cx = (low.X + high.X) / 2;
    const double cy = (low.Y + high.Y) / 2;
    // The tolerance is a twentieth of the box height: 0.1 for a box 2 high.
    const double near = h / 20;
    // The sample's origin is (0, 0): where it lies on the box is the justification.
    if (std::hypot(cx, cy) < near)
        return 7;
    if (std::hypot(low.X, low.Y) < near)
        return 2;
    if (std::hypot(high.X, low.Y) < near)
        return 11;
    if (std::hypot(cx, low.Y) < near)
        return 8;
    // Azimuth from the centre towards the origin, from +Y towards +X, in gradians 0 to 400.
    double g = std::atan2(-cx, -cy) * 200 / std::numbers::pi;
    // atan2 gives -200 to 200 gradians; the bands below expect 0 to 400. Example: a box from (-3,
    // -1) to (0, 0) has its centre at (-1.5, -0.5), the origin lies at about 79.5 gradians, and
    // the result is 9.
    if (g < 0)
        g += 400;
    // The four axis directions get bands one gradian to either side; the quadrants between them
    // take the rest. This band straddles the wrap from 400 to 0, hence the "or".
    if (g < 1 || g > 399)
        return 6;
    if (g < 99)
        return 9;
    if (g < 101)
        return 10;
    if (g < 199)
        return 24;
    if (g < 201)
        return 20;
    if (g < 299)
        return 16;
    if (g < 301)
        return 1;
    if (g < 399)
        return 0;
    // Left for an angle of exactly 399 or one that is NaN, for which every comparison fails: the
    // caller's code goes back unchanged.
    return aJustification;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString UstnDumpReal(double aValue)
{
    // Values without digits get fixed four-character words, since the exponent handling below
    // needs an 'e' in the text.
    if (std::isnan(aValue))
        return QStringLiteral(" NAN");
    if (std::isinf(aValue))
        return aValue < 0 ? QStringLiteral("-INF") : QStringLiteral(" INF");
    if (aValue == 0)
        aValue = 0; // no "-0"
    char buf[64];
    // Fourteen decimals, independent of the locale. 1234.5 gives "1.23450000000000e+03" here and "
    // 1.23450000000000E+0003" in the end. The magnitude is formatted without its sign, which is
    // added below as '-' or a blank so that finite numbers align.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(aValue), std::chars_format::scientific, 14);
    const std::string_view text(buf, size_t(res.ptr - buf));
    const size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    // In scientific form to_chars writes a sign after the 'e' and at least two exponent digits, so
    // both positions exist.
    const char sign = text.at(e + 1);
    std::string_view digits = text.substr(e + 2);
    QString out;
    out.reserve(23);
    out += aValue < 0 ? QLatin1Char('-') : QLatin1Char(' ');
    out += QLatin1String(mantissa.data(), qsizetype(mantissa.size()));
    out += QLatin1Char('E');
    out += QLatin1Char(sign);
    // Pads the exponent to four digits, which makes a finite number 23 characters long: sign, 16
    // of mantissa, 'E', exponent sign and four digits.
    for (size_t i = digits.size(); i < 4; ++i)
        out += QLatin1Char('0');
    out += QLatin1String(digits.data(), qsizetype(digits.size()));
    return out;
}

// Escaping removes line breaks from the value, so one call adds exactly one line; the tag and
// value lines would lose step otherwise.
void TUstnDumpLines::Line(const QString &aText)
{
    FText += EscapedValue(aText);
    FText += QLatin1String("\r\n");
}

void TUstnDumpLines::Int(qint64 aValue)
{
    FText += QString::number(aValue);
    FText += QLatin1String("\r\n");
}

void TUstnDumpLines::Real(double aValue)
{
    FText += UstnDumpReal(aValue);
    FText += QLatin1String("\r\n");
}

void TUstnDumpLines::Point(const QVariant &aPoint3d)
{
    // The whole point is read before its first line is added, so a bad coordinate raises without
    // leaving one or two numbers behind.
    const TPoint3d point = ReadPoint3d(aPoint3d);
    Real(point.X);
    Real(point.Y);
    Real(point.Z);
}

// ---------------------------------------------------------------------------------------------

void TUstnDumpWriter::WriteDumpFile(const QString &dumpfilepath, const QString &reffileid, const QString &msg,
                                    double &xclick, double &yclick, double &zclick, int ElmMode)
{
    // ElmMode carries two settings: 10 or more turns the full records off, and the rest is the
    // mode, so 13 is a pick (3) with short records. Mode 0 scans a model, 1 takes the selection, 3
    // a picked element, 4 the element whose handle is in msg. The click coordinates are set in
    // mode 3 only.
    bool FullInfo = true;
    const bool NoXData = false;
    int mode = ElmMode;
    if (mode >= 10) {
        FullInfo = false;
        mode -= 10;
    }
    // Names count per dump. Left over from an earlier run of the same writer, they would make this
    // dump omit the components of cells it has not yet described.
    CellNames.clear();
    FCellNameIndex.clear();

    TDumpFile file(dumpfilepath);
    TUstnDumpLines F;
    // Element blocks go to the file whole, so that a failure never leaves half a block.
    const auto flush = [&] {
        file.Write(F.Text());
        F.Clear();
    };
    try {
        // Opened inside the try, so that a refused path goes through the same logging and Discard
        // as a failure later on.
        file.Open();
        const QVariant application = CadApplication;
        switch (mode) {
        case 0: {
            QVariant criteria;
            try {
                criteria = OleCall(application, QStringLiteral("CreateObjectInMicroStation"), {ScanCriteriaProgId});
                // A call that succeeds but returns no object is turned into an error too, so both
                // cases end in the fallback below. If that fails as well, the outer handler gives
                // up the dump.
                if (!VarIsOleObject(criteria))
                    throw EOleError(QStringLiteral("no scan criteria made in MicroStation"));
            } catch (const EOleError &e) {
                DumpLog(e.Message() + QStringLiteral("; scan criteria made here"));
                criteria = OleVariant(CreateOleObject(ScanCriteriaProgId));
            }
            // Must precede the IncludeType calls, which then add back just the listed types.
            OleCall(criteria, QStringLiteral("ExcludeAllTypes"));
            for (const int type : ScannedTypes)
                OleCall(criteria, QStringLiteral("IncludeType"), {type});
            QVariant model = OleGet(application, QStringLiteral("ActiveModelReference"));
            if (!reffileid.isEmpty()) {
                // A given reffileid selects an attachment of the active model by number; blanks
                // around it are allowed, so " 2 " takes item 2. Anything that is no number raises,
                // as dumping the active model instead would go unnoticed.
                bool ok = false;
                const int number = reffileid.trimmed().toInt(&ok);
                if (!ok)
                    throw EOleError(QStringLiteral("no attachment number: \"%1\"").arg(reffileid));
                model = OleCall(OleGet(model, QStringLiteral("Attachments")), QStringLiteral("Item"), {number});
            }
            const QVariant elements = OleCall(model, QStringLiteral("Scan"), {criteria});
            // The enumerator stands before its first element, so MoveNext comes before Current. An
            // element that raises here ends the whole dump, unlike a picked one in mode 3.
            while (OleCall(elements, QStringLiteral("MoveNext")).toBool()) {
                WriteElement(F, 0, OleGet(elements, QStringLiteral("Current")), application, FullInfo, NoXData);
                flush();
            }
            break;
        }
        case 1: {
            // The selection is taken from the active model; reffileid plays no part in this mode.
            const QVariant model = OleGet(application, QStringLiteral("ActiveModelReference"));
            const QVariant elements = OleCall(model, QStringLiteral("GetSelectedElements"));
            while (OleCall(elements, QStringLiteral("MoveNext")).toBool()) {
                WriteElement(F, 0, OleGet(elements, QStringLiteral("Current")), application, FullInfo, NoXData);
                flush();
            }
            break;
        }
        case 3: {
            // The pick gives the northing first: xclick takes it, yclick the easting.
            QString handle;
            PickCadEntityEx(msg, xclick, yclick, handle);
            // Copied straight after the pick, because CadLastPickZ describes only the latest one;
            // the same holds for CadLastPickModelRef below.
            zclick = CadLastPickZ;
            // Without a handle nothing is written, but the file is still committed, so the caller
            // finds an empty dump.
            if (!handle.isEmpty()) {
                try {
                    QVariant element;
                    CadHandleToObjectEx(handle, CadLastPickModelRef, element);
                    WriteElement(F, 0, element, application, FullInfo, NoXData);
                    flush();
                } catch (const std::exception &e) {
                    DumpLog(QStringLiteral("picked element %1: %2").arg(handle, ErrorText(e)));
                    // Drops the unfinished block. The error stops here, so the click coordinates
                    // remain and an empty dump is committed.
                    F.Clear();
                }
            }
            break;
        }
        case 4: {
            QVariant element;
            // msg is the element's handle in this mode. A failure is not caught locally: it
            // reaches the outer handler and leaves no dump at all.
            CadHandleToObject(msg, element);
            WriteElement(F, 0, element, application, FullInfo, NoXData);
            flush();
            break;
        }
        // An unknown mode is no error; it yields an empty dump.
        default:
            break;
        }
        // Reached only when no error left the switch, so a dump found at the path is a finished
        // one.
        file.Commit();
    } catch (const std::exception &e) {
        // The exception ends here and the method returns nothing, so a missing file is how the
        // caller learns of the failure.
        DumpLog(QStringLiteral("%1 not written: %2").arg(dumpfilepath, ErrorText(e)));
        file.Discard();
    }
}

// A cell holding one line comes out as StartElement 0, the cell's records, StartElement 1, the
// line's records, EndElement 1, EndElement 0. An exception leaves the block open in F, so the
// caller must then discard the buffer.
void TUstnDumpWriter::WriteElement(TUstnDumpLines &F, int Level, const QVariant &Element,
                                   const QVariant &Application, bool FullInfo, bool NoXData)
{
    F.Line(QStringLiteral("StartElement"));
    F.Int(Level);
    if (WriteElementInfo(F, Level, Element, Application, FullInfo, NoXData)) {
        const QVariant components = OleCall(Element, QStringLiteral("GetSubElements"));
        while (OleCall(components, QStringLiteral("MoveNext")).toBool())
            WriteElement(F, Level + 1, OleGet(components, QStringLiteral("Current")), Application, FullInfo, NoXData);
    }
    F.Line(QStringLiteral("EndElement"));
    F.Int(Level);
}

// Returns whether the components should follow. That starts as IsComplexElement, but for cells
// WriteCellName decides. Properties of the symbology are read tolerantly and fall back to 0 or an
// empty text; type, geometry and rotation are not, and an error there aborts the element.
bool TUstnDumpWriter::WriteElementInfo(TUstnDumpLines &F, int Level, const QVariant &Element,
                                       const QVariant &Application, bool FullInfo, bool NoXData)
{
    Q_UNUSED(Level);
    bool result = OleCall(Element, QStringLiteral("IsComplexElement")).toBool();
    const int type = Integer(OleGet(Element, QStringLiteral("Type")), "Type");
    F.Line(QStringLiteral("Type"));
    F.Int(type);
    F.Line(QStringLiteral("TypeName"));
    F.Line(QStringLiteral("?"));
    F.Line(QStringLiteral("Props"));
    F.Line(QStringLiteral("0"));

    if (FullInfo) {
        // The element's ID is turned into text by MicroStation itself; if that fails, the record
        // is still written, with "0".
        QString filePos;
        try {
            filePos = OleCall(Application, QStringLiteral("DLongToString"), {OleGet(Element, QStringLiteral("ID"))})
                          .toString();
        } catch (const std::exception &) {
            filePos.clear();
        }
        F.Line(QStringLiteral("FilePos"));
        F.Line(filePos.isEmpty() ? QStringLiteral("0") : filePos);

        // A cell header's own symbology says nothing: its first component's does.
        QVariant source = Element;
        bool sourceIsElement = true;
        if (type == utCellHeader) {
            try {
                const QVariant components = OleCall(Element, QStringLiteral("GetSubElements"));
                if (OleCall(components, QStringLiteral("MoveNext")).toBool()) {
                    source = OleGet(components, QStringLiteral("Current"));
                    sourceIsElement = false;
                }
            } catch (const std::exception &e) {
                // No assignment to source has happened when a call above raises, so the header's
                // own symbology is used.
                DumpLog(QStringLiteral("first component: ") + ErrorText(e));
            }
        }

        QString levelName;
        try {
            QVariant level = OleGet(source, QStringLiteral("Level"));
            // A component that has no level object falls back to the cell header's level; an error
            // while reading it gives an empty name instead.
            if (!VarIsOleObject(level) && !sourceIsElement)
                level = OleGet(Element, QStringLiteral("Level"));
            if (VarIsOleObject(level))
                levelName = OleGet(level, QStringLiteral("Name")).toString();
        } catch (const std::exception &) {
            levelName.clear();
        }
        F.Line(QStringLiteral("LevelName"));
        F.Line(levelName);

        // A property that is missing or no integer counts as 0, so the Color and Wt records are
        // present in every full element.
        const auto quietInt = [&](const char *aMember) {
            try {
                return Integer(OleGet(source, QLatin1String(aMember)), aMember);
            } catch (const std::exception &) {
                return 0;
            }
        };
        F.Line(QStringLiteral("Color"));
        F.Int(quietInt("Color"));
        F.Line(QStringLiteral("Wt"));
        F.Int(quietInt("LineWeight"));

        QString style;
        try {
            const QVariant lineStyle = OleGet(source, QStringLiteral("LineStyle"));
            if (VarIsOleObject(lineStyle))
                style = OleGet(lineStyle, QStringLiteral("Name")).toString();
        } catch (const std::exception &) {
            style.clear();
        }
        F.Line(QStringLiteral("Style"));
        F.Line(style.isEmpty() ? QStringLiteral("0") : style);

        if (CadProductVersion >= StyleScaleVersion) {
            try {
                const QVariant parameters = OleGet(source, QStringLiteral("LineStyleParameters"));
                if (VarIsOleObject(parameters)) {
                    const double scale = Number(OleGet(parameters, QStringLiteral("ScaleFactor")), "ScaleFactor");
                    // Only a scale other than 1 is recorded; without the record the scale is 1,
                    // could not be read, or is not offered by this version.
                    if (scale != 1) {
                        F.Line(QStringLiteral("StyleScale"));
                        F.Real(scale);
                    }
                }
            } catch (const std::exception &) {
                // no scale written
            }
        }

        // Written before the cell name is looked at, so a repeated cell still says 1 here although
        // its components are left out.
        F.Line(QStringLiteral("Cplx"));
        F.Int(result ? 1 : 0);

        if (!NoXData) {
            const QString xdata = GetElementXDataString(Element);
            if (!xdata.isEmpty()) {
                F.Line(QStringLiteral("XData"));
                F.Line(xdata);
            }
        }
    }

    if (type == utCellHeader || type == utSharedCell) {
        QString name;
        try {
            name = OleGet(Element, QStringLiteral("Name")).toString();
        } catch (const std::exception &) {
            name.clear(); // an unnamed cell: its components follow
        }
        // Replaces the complex flag: the first cell of a name brings its components, a later one
        // only its placement.
        result = WriteCellName(F, name);
        WriteRotation(F, OleGet(Element, QStringLiteral("RotationMatrix")));
        // For cells the two axis records hold the X and Y scale factors; for arcs and ellipses the
        // same tags hold radii.
        const TPoint3d scale = ReadPoint3d(OleGet(Element, QStringLiteral("Scale")));
        WriteAxes(F, scale.X, scale.Y);
    }

    switch (type) {
    case utCellHeader:
    case utSharedCell:
    case utTag:
    case utTextNode:
    case utText:
        F.Line(QStringLiteral("Origin"));
        F.Point(OleGet(Element, QStringLiteral("Origin")));
        break;
    // Arcs and ellipses report their centre as CenterPoint, but it goes under the same Origin tag.
    case utEllipse:
    case utArc:
        F.Line(QStringLiteral("Origin"));
        F.Point(OleGet(Element, QStringLiteral("CenterPoint")));
        break;
    default:
        break;
    }

    switch (type) {
    case utLine:
        F.Line(QStringLiteral("StartPoint"));
        F.Point(OleGet(Element, QStringLiteral("StartPoint")));
        F.Line(QStringLiteral("EndPoint"));
        F.Point(OleGet(Element, QStringLiteral("EndPoint")));
        break;
    case utLineString:
    case utShape:
    case utCurve:
    case utPointString: {
        // Fetched before PtCount is written, so the count matches the Vertex records that follow.
        const QVariantList vertices = Vertices(Element);
        F.Line(QStringLiteral("PtCount"));
        F.Int(vertices.size());
        for (const QVariant &vertex : vertices) {
            F.Line(QStringLiteral("Vertex"));
            F.Point(vertex);
        }
        break;
    }
    case utMultiline:
        WriteMultilineRecords(F, Element);
        break;
    case utText:
        WriteTextRecords(F, Element, Application, FullInfo);
        break;
    case utArc:
        // With short records an arc is reduced to its centre. The angles go out as MicroStation
        // reports them, without conversion.
        if (FullInfo) {
            WriteAxes(F, Number(OleGet(Element, QStringLiteral("PrimaryRadius")), "PrimaryRadius"),
                      Number(OleGet(Element, QStringLiteral("SecondaryRadius")), "SecondaryRadius"));
            F.Line(QStringLiteral("StartAngle"));
            F.Real(Number(OleGet(Element, QStringLiteral("StartAngle")), "StartAngle"));
            F.Line(QStringLiteral("SweepAngle"));
            F.Real(Number(OleGet(Element, QStringLiteral("SweepAngle")), "SweepAngle"));
            WriteRotation(F, OleGet(Element, QStringLiteral("RotationMatrix")));
        }
        break;
    case utEllipse:
        if (FullInfo) {
            WriteAxes(F, Number(OleGet(Element, QStringLiteral("PrimaryRadius")), "PrimaryRadius"),
                      Number(OleGet(Element, QStringLiteral("SecondaryRadius")), "SecondaryRadius"));
            WriteRotation(F, OleGet(Element, QStringLiteral("RotationMatrix")));
        }
        break;
    default:
        break;
    }
    return result;
}

void TUstnDumpWriter::WriteTextRecords(TUstnDumpLines &F, const QVariant &Element, const QVariant &Application,
                                       bool FullInfo)
{
    // The text is written even in a short dump; an empty one gets no String record.
    const QString text = OleGet(Element, QStringLiteral("Text")).toString();
    if (!text.isEmpty()) {
        F.Line(QStringLiteral("String"));
        F.Line(text);
    }
    if (!FullInfo)
        return;

    // A text "AAA" in the element's own settings, at the origin and unrotated: its box tells the
    // size and the justification an older MicroStation does not report.
    QVariant sample;
    // The sample is made on first use and kept, as both the size and the justification may need
    // it; a text that needs neither costs no extra call.
    const auto sampleRange = [&] {
        if (!VarIsOleObject(sample))
            sample = OleCall(Application, QStringLiteral("CreateTextElement1"),
                             {Element, QStringLiteral("AAA"), Point3dValue(0, 0, 0), IdentityMatrix()});
        return OleGet(sample, QStringLiteral("Range"));
    };

    double width = 0, height = 0;
    if (CadProductVersion >= TextSizeVersion) {
        width = Number(OleGet(Element, QStringLiteral("Width")), "Width");
        height = Number(OleGet(Element, QStringLiteral("Height")), "Height");
    } else {
        // The box height serves as both height and width: a sample reaching from Y = 0 to Y = 2.5
        // gives 2.5 for each.
        const QVariantMap range = sampleRange().toMap();
        height = ReadPoint3d(range.value(QStringLiteral("High"))).Y - ReadPoint3d(range.value(QStringLiteral("Low"))).Y;
        width = height;
    }
    if (CadProductVersion >= AnnotationScaleVersion) {
        double scale = 1;
        try {
            const QVariant model = OleGet(Application, QStringLiteral("ActiveModelReference"));
            scale = Number(OleGet(model, QStringLiteral("AnnotationScaleFactor")), "AnnotationScaleFactor");
        } catch (const std::exception &e) {
            DumpLog(QStringLiteral("annotation scale: ") + ErrorText(e));
            scale = 1;
        }
        // A scale of 0 would put infinities into the dump: such a model's sizes stay as they are.
        if (std::isfinite(scale) && scale > 0) {
            // A height of 12.5 at a factor of 5 is written as 2.5. If the factor could not be
            // read, it is 1 and the sizes stay as they are.
            width /= scale;
            height /= scale;
        }
    }
    F.Line(QStringLiteral("ChWidth"));
    F.Real(width);
    F.Line(QStringLiteral("ChHeight"));
    F.Real(height);

    int font = 0;
    QString fontName;
    // Starts just above the limit, so a text without a style, or with an unreadable justification,
    // is sent to the sample text below.
    int justification = UnknownJustification + 1;
    QVariant style;
    try {
        style = OleGet(Element, QStringLiteral("TextStyle"));
    } catch (const std::exception &) {
        style.clear();
    }
    if (VarIsOleObject(style)) {
        // Font number and name are read separately, so that failure of one does not lose the
        // other.
        try {
            font = Integer(OleGet(OleGet(style, QStringLiteral("Font")), QStringLiteral("Number")), "Font.Number");
        } catch (const std::exception &) {
            font = 0;
        }
        try {
            fontName = OleGet(OleGet(style, QStringLiteral("Font")), QStringLiteral("Name")).toString();
        } catch (const std::exception &) {
            fontName.clear();
        }
        try {
            justification = Integer(OleGet(style, QStringLiteral("Justification")), "Justification");
        } catch (const std::exception &) {
            justification = UnknownJustification + 1;
        }
    }
    F.Line(QStringLiteral("Font"));
    F.Int(font);
    F.Line(QStringLiteral("FontName"));
    F.Line(fontName);
    // The code is handed in as well, since Justification returns it when no direction fits.
    if (justification > UnknownJustification)
        justification = Justification(sampleRange(), justification);
    F.Line(QStringLiteral("Justification"));
    F.Int(justification);
    WriteRotation(F, OleGet(Element, QStringLiteral("RotationMatrix")));
}

void TUstnDumpWriter::WriteMultilineRecords(TUstnDumpLines &F, const QVariant &Element)
{
    // The centre line of a two-line multiline: the mean of its first two lines.
    TUstnDumpLines records;
    try {
        const QVariant components = OleCall(Element, QStringLiteral("GetSubElements"));
        // Every early return leaves F untouched, because the records gather in their own buffer
        // and are appended only at the end. Such a multiline has no PtCount at all.
        if (!OleCall(components, QStringLiteral("MoveNext")).toBool())
            return;
        const QVariant first = OleGet(components, QStringLiteral("Current"));
        if (!OleCall(components, QStringLiteral("MoveNext")).toBool())
            return;
        const QVariant second = OleGet(components, QStringLiteral("Current"));
        const QVariantList a = Vertices(first);
        const QVariantList b = Vertices(second);
        // Vertices are paired by index, which makes sense only for lines of equal length.
        if (a.size() != b.size())
            return;
        records.Line(QStringLiteral("PtCount"));
        records.Int(a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            const TPoint3d p = ReadPoint3d(a.at(i));
            const TPoint3d q = ReadPoint3d(b.at(i));
            records.Line(QStringLiteral("Vertex"));
            // With the first line at Y = 0 and the second at Y = 4, the centre line runs at Y = 2.
            records.Real((p.X + q.X) / 2);
            records.Real((p.Y + q.Y) / 2);
            records.Real(p.Z);
        }
    } catch (const std::exception &e) {
        DumpLog(QStringLiteral("multiline: ") + ErrorText(e));
        return; // no half list of vertices
    }
    F.Append(records);
}

QVariantList TUstnDumpWriter::Vertices(const QVariant &aElement)
{
    // Status 1 means the early-bound call has failed before and is skipped; 2 means it worked.
    // After a first failure the same request goes on to the late-bound call below, so this element
    // is not lost. An error of that call reaches the caller.
    if (GetVerticesErrorStatus != 1) {
        try {
            const TAutomationRef element = OleObject(aElement);
            if (!element)
                throw EOleError(QStringLiteral("no element"));
            QVariantList args;
            const QVariant vertices = element->Invoke(QStringLiteral("GetVertices"), args);
            GetVerticesErrorStatus = 2;
            return vertices.toList();
        } catch (const std::exception &e) {
            DumpLog(QStringLiteral("early-bound GetVertices: %1; late-bound from now on").arg(ErrorText(e)));
            GetVerticesErrorStatus = 1;
        }
    }
    return OleCall(aElement, QStringLiteral("GetVertices")).toList();
}

// Returns whether the cell's components are to be written. After "Door", a cell named "DOOR"
// returns false. An unnamed cell returns true each time, as no later reader could find its
// components by name.
bool TUstnDumpWriter::WriteCellName(TUstnDumpLines &F, const QString &Name)
{
    F.Line(QStringLiteral("CellName"));
    F.Line(Name);
    if (Name.isEmpty())
        return true;
    // Cell names are matched as MicroStation's cell libraries match them: case aside.
    const QString key = Name.toLower();
    if (FCellNameIndex.contains(key))
        return false;
    // The index holds the lower-case key for the lookup, CellNames the name as first met, in order
    // of appearance; the two must grow together.
    FCellNameIndex.insert(key);
    CellNames << Name;
    return true;
}

double TUstnDumpWriter::WriteRotation(TUstnDumpLines &F, const QVariant &Matrix)
{
    if (Matrix.typeId() != QMetaType::QVariantMap)
        throw EOleError(QStringLiteral("a rotation that is no Matrix3d"));
    const QVariantMap rows = Matrix.toMap();
    // All three rows are read before the first line is written, so a bad row leaves no partial
    // matrix.
    const TPoint3d x = ReadPoint3d(rows.value(QStringLiteral("RowX")));
    const TPoint3d y = ReadPoint3d(rows.value(QStringLiteral("RowY")));
    const TPoint3d z = ReadPoint3d(rows.value(QStringLiteral("RowZ")));
    F.Line(QStringLiteral("RotationMatrix"));
    for (const double m : {x.X, x.Y, x.Z, y.X, y.Y, y.Z, z.X, z.Y, z.Z})
        F.Real(m);
    // The angle in radians, taken from the Y row: (0, 1, 0) gives 0, (-1, 0, 0) gives pi/2 and (0,
    // -1, 0) gives -pi. It is not normalised and runs from -3pi/2 to pi/2.
    const double r = std::atan2(y.Y, y.X) - std::numbers::pi / 2;
    F.Line(QStringLiteral("Rotation"));
    F.Real(r);
    return r;
}

void TUstnDumpWriter::WriteAxes(TUstnDumpLines &F, double Primary, double Secondary)
{
    F.Line(QStringLiteral("PrimaryAxis"));
    F.Real(Primary);
    F.Line(QStringLiteral("SecondaryAxis"));
    F.Real(Secondary);
}

// Early-bound first and late-bound after a failure, as in Vertices, but here a failing late-bound
// call is only logged: the element is then written without an XData record.
QString TUstnDumpWriter::GetElementXDataString(const QVariant &Element)
{
    QVariant data;
    if (GetXDataErrorStatus != 1) {
        try {
            const TAutomationRef element = OleObject(Element);
            if (!element)
                throw EOleError(QStringLiteral("no element"));
            QVariantList args{CadXdataAppId};
            data = element->Invoke(QStringLiteral("GetXData"), args);
            GetXDataErrorStatus = 2;
        } catch (const std::exception &e) {
            DumpLog(QStringLiteral("early-bound GetXData: %1; late-bound from now on").arg(ErrorText(e)));
            GetXDataErrorStatus = 1;
        }
    }
    // Also true when the attempt just above has failed, so the same element gets its second chance
    // at once.
    if (GetXDataErrorStatus == 1) {
        try {
            data = OleCall(Element, QStringLiteral("GetXData"), {CadXdataAppId});
        } catch (const std::exception &e) {
            DumpLog(QStringLiteral("GetXData: ") + ErrorText(e));
            return QString();
        }
    }
    QString text;
    // A result that is no list, or an empty one, gives an empty text.
    if (!data.toList().isEmpty())
        XDatumArrayToText(data, text);
    return text;
}

void WriteUstnDumpFile(const QString &dumpfilepath, const QString &reffileid, const QString &msg, double &xclick,
                       double &yclick, double &zclick, int ElmMode)
{
    // The writer lives for this one call. Failures do not come back as exceptions of the standard
    // kind: WriteDumpFile logs them and removes the dump.
    TUstnDumpWriter writer;
    writer.WriteDumpFile(dumpfilepath, reffileid, msg, xclick, yclick, zclick, ElmMode);
}
