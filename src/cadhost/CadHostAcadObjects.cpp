// The AutoCAD face's objects over the host's drawing: entities by handle, the tables, selection
// sets, dictionaries and their records, undo marks, LISP variables, the drawing's variables, zoom,
// the point library and opening drawings. Every object reaches the drawing at each call, so that
// an object held across a change sees the drawing as it is (an erased entity raises).
#include "CadHostActiveSettings_p.h"
#include "CadHostObjects_p.h"
#include "CadHostDrawLines_p.h"
#include "CadHostTextTools_p.h"

#include "CadHostLispPrograms.h"

#include "CadHostTrace.h"
#include "CadModelDxfWriter.h"
#include "CadModelIntf.h"
#include "CadTypesTools.h"
#include "Corvane.h"
#include "DxfTokenizer.h"
#include "InvariantNumbers.h"

#include <QFileInfo>

#include <charconv>

#include <algorithm>
#include <cmath>

namespace {

using TObject = std::shared_ptr<TCadHostObject>;

// What the objects of one host share besides the drawing: facts the drawing model does not keep.
struct TAcadState {
    // AutoCAD class names of the entities of the DXF file the drawing was read from, by handle:
    // the model keeps a line as a two-point polyline and knows no 2D polyline of its own.
    const ICadModelDocument *ClassesOf = nullptr;
    // Set together with the seed and the cleared class table when ClassName first meets another
    // drawing. It stays empty when the drawing's name does not end in ".dxf" or no such file
    // exists, and then the model alone names the classes.
    QString ClassesFile;           // the DXF file scanned on first need; empty: none
    bool ClassesScanned = false;
    qulonglong ClassesHandSeed = 0; // the file's $HANDSEED: no entity of the file has it or above
    QHash<QString, QString> FileClasses;
    // Text styles and multiline scales given by the automation calls, by handle.
    QHash<QString, QString> TextStyles;
    // A handle with no entry reads as scale 1.0. These values live beside the drawing: setting one
    // does not touch the entity the handle belongs to.
    QHash<QString, double> MLineScales;
    // Selection sets added to the document, in the order they were added.
    struct TNamedSet {
        // Kept as the caller wrote it, but compared without regard to case: with "Walls" in the
        // list, adding "WALLS" raises.
        QString Name;
        QStringList Handles;
        bool Deleted = false;
        TObject Object;
    };
    // The list owns the sets, and each set owns the object handed out for it. The object refers
    // back with a weak pointer, so the two do not keep each other alive.
    std::vector<std::shared_ptr<TNamedSet>> Sets;
};

// aIndex counts from 0 while the message counts from 1: asking for index 1 of a one-element list
// reports that argument 2 is missing. Using it before an access turns a short call into an
// automation error instead of a read past the list.
QVariant ArgAt(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    if (aIndex >= aArgs.size())
        throw EOleError(QStringLiteral("%1: argument %2 is missing").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return aArgs.at(aIndex);
}

QVariant MakePoint(const TCadPoint3D &aPoint)
{
    // Gives the plain array form with three entries, z included even for flat drawings. PointOut
    // chooses between this and a point object.
    return QVariantList{aPoint.X, aPoint.Y, aPoint.Z};
}

// Converts one number argument or raises with aWhat as the prefix. Callers do range checks
// themselves, since zero and negative values pass here.
double NumberOf(const QVariant &aValue, const char *aWhat)
{
    bool ok = false;
    // Texts go through InvariantStrToFloat and leave ok untouched, which is why the next check
    // asks for the type again before it looks at ok.
    const double value = aValue.typeId() == QMetaType::QString ? InvariantStrToFloat(aValue.toString()) : aValue.toDouble(&ok);
    if (aValue.typeId() != QMetaType::QString && !ok)
        throw EOleError(QStringLiteral("%1: not a number").arg(QLatin1String(aWhat)));
    // Infinity and NaN convert without an error, so they are stopped here. A NaN let through would
    // also pass a later test such as height <= 0, because comparisons with NaN are false.
    if (!std::isfinite(value))
        throw EOleError(QStringLiteral("%1: not a finite number").arg(QLatin1String(aWhat)));
    return value;
}

// A point as the automation calls give it: an array of two or three numbers, or a point object
// with x, y and z (the IntelliCAD family's library points).
TCadPoint3D ReadPoint(const QVariant &aValue, const char *aWhat)
{
    try {
        // An object is asked for its three members by name, so the test must come before the list
        // conversion. A missing z is not filled in here, unlike in the array form below.
        if (VarIsOleObject(aValue))
            return {NumberOf(OleGet(aValue, QStringLiteral("x")), aWhat), NumberOf(OleGet(aValue, QStringLiteral("y")), aWhat),
                    NumberOf(OleGet(aValue, QStringLiteral("z")), aWhat)};
        const QVariantList list = aValue.toList();
        if (list.size() < 2 || list.size() > 3)
            throw EOleError(QStringLiteral("%1: not a point").arg(QLatin1String(aWhat)));
        // A two-number array lies in the plane z = 0: {3, 4} becomes (3, 4, 0).
        return {NumberOf(list.at(0), aWhat), NumberOf(list.at(1), aWhat), list.size() > 2 ? NumberOf(list.at(2), aWhat) : 0.0};
    } catch (const Exception &) {
        // Replaces an error raised on the way, such as a failed member read or a bad coordinate,
        // with one message that names the caller's method.
        throw EOleError(QStringLiteral("%1: not a point").arg(QLatin1String(aWhat)));
    }
}

// A `Point` object of the IntelliCAD family: x, y and z, read and write.
QVariant PointObject(TDocumentCadHost &aHost, const TCadPoint3D &aPoint)
{
    // The six accessors below share this copy. It lives as long as the point object does, and
    // writing x, y or z changes the copy without moving anything in the drawing.
    auto coordinates = std::make_shared<TCadPoint3D>(aPoint);
    auto point = std::make_shared<TCadHostObject>(aHost.SelfCell(), QStringLiteral("Point"));
    point->Property(
             QStringLiteral("x"), [coordinates] { return QVariant(coordinates->X); },
             [coordinates](const QVariant &aValue) { coordinates->X = NumberOf(aValue, "x"); })
        .Property(
            QStringLiteral("y"), [coordinates] { return QVariant(coordinates->Y); },
            [coordinates](const QVariant &aValue) { coordinates->Y = NumberOf(aValue, "y"); })
        .Property(
            QStringLiteral("z"), [coordinates] { return QVariant(coordinates->Z); },
            [coordinates](const QVariant &aValue) { coordinates->Z = NumberOf(aValue, "z"); });
    return OleVariant(point);
}

// Extended data and record codes whose values are points.
bool IsPointCode(int aCode)
{
    // Each of these codes carries a whole point as one value, not one coordinate per group. So
    // 1011 and 10 are points, while 1040 and 40 keep their value as given.
    return (aCode >= 1010 && aCode <= 1013) || (aCode >= 10 && aCode <= 18);
}

// The code and value arrays of SetXData and SetXRecordData: equal lengths, integer codes, points
// as three numbers, everything else as the text given.
void ReadGroups(const QVariant &aCodes, const QVariant &aValues, const char *aMember, QList<int> &aCodesOut,
                QVariantList &aValuesOut)
{
    const QVariantList codes = aCodes.toList();
    const QVariantList values = aValues.toList();
    // Checked before anything is written, so a mismatch leaves both outputs as they were. Two
    // empty arrays pass, and each caller decides what no groups mean.
    if (codes.size() != values.size())
        throw EOleError(QStringLiteral("%1: %2 codes for %3 values").arg(QLatin1String(aMember)).arg(codes.size()).arg(values.size()));
    for (int i = 0; i < codes.size(); ++i) {
        bool ok = false;
        const int code = codes.at(i).toInt(&ok);
        if (!ok)
            throw EOleError(QStringLiteral("%1: code %2 is no number").arg(QLatin1String(aMember)).arg(i));
        // The outputs are appended to, not cleared: callers pass empty lists. Code and value are
        // added in the same turn, which keeps the two lists at equal positions.
        aCodesOut << code;
        if (IsPointCode(code)) {
            const TCadPoint3D point = ReadPoint(values.at(i), aMember);
            // A two-number point is stored with z = 0, so stored points have three entries
            // whichever form the caller gave.
            aValuesOut << QVariant(QVariantList{point.X, point.Y, point.Z});
        } else
            aValuesOut << values.at(i);
    }
}

// Code and value arrays as out-arguments give them back: integers, and values as stored.
void WriteGroups(const QList<int> &aCodes, const QVariantList &aValues, QVariant &aCodesOut, QVariant &aValuesOut)
{
    QVariantList codes;
    for (int code : aCodes)
        codes << code;
    // Both outputs are replaced as a whole. Callers pass references into their argument list, so
    // that list must be long enough before the call.
    aCodesOut = codes;
    aValuesOut = aValues;
}

// ---------------------------------------------------------------------------------------------
// Class names and kinds

// The AutoCAD class of each entity of a DXF file, by handle; kinds the drawing model reads only.
QHash<QString, QString> ScanDxfClasses(const QString &aPath)
{
    QHash<QString, QString> classes;
    try {
        TDxfTokenizer tokens(aPath);
        std::string_view line;
        bool inEntities = false;
        QString kind, handle;
        int flags = 0;
        // Files the entity gathered so far. It runs when the next code 0 arrives, since an
        // entity's handle and flags follow its kind; without a handle there is nothing to file it
        // under.
        auto finish = [&] {
            if (kind.isEmpty() || handle.isEmpty())
                return;
            static const QHash<QString, QString> byKind{
                {QStringLiteral("LINE"), QStringLiteral("AcDbLine")},
                {QStringLiteral("LWPOLYLINE"), QStringLiteral("AcDbPolyline")},
                {QStringLiteral("TEXT"), QStringLiteral("AcDbText")},
                {QStringLiteral("MTEXT"), QStringLiteral("AcDbMText")},
                {QStringLiteral("INSERT"), QStringLiteral("AcDbBlockReference")},
                {QStringLiteral("CIRCLE"), QStringLiteral("AcDbCircle")},
                {QStringLiteral("ARC"), QStringLiteral("AcDbArc")},
                {QStringLiteral("POINT"), QStringLiteral("AcDbPoint")},
                {QStringLiteral("SPLINE"), QStringLiteral("AcDbSpline")},
                {QStringLiteral("ELLIPSE"), QStringLiteral("AcDbEllipse")},
                {QStringLiteral("MLINE"), QStringLiteral("AcDbMline")},
                {QStringLiteral("IMAGE"), QStringLiteral("AcDbRasterImage")},
            };
            if (kind == QLatin1String("POLYLINE")) {
                // Bit 8 of the flags marks a 3D polyline: flags 9 (closed and 3D) give
                // AcDb3dPolyline, flags 1 give AcDb2dPolyline. Handles are stored in upper case
                // because ClassName looks them up that way.
                classes.insert(handle.toUpper(), (flags & 8) ? QStringLiteral("AcDb3dPolyline") : QStringLiteral("AcDb2dPolyline"));
            } else if (const auto found = byKind.constFind(kind); found != byKind.cend()) {
                // Kinds not in the table are passed over. This also drops the VERTEX and SEQEND
                // records that follow a POLYLINE and have handles of their own.
                classes.insert(handle.toUpper(), found.value());
            }
        };
        // The file is read a line pair at a time without a string per line: only the values the
        // scan keeps (kinds, handles, flags) become texts.
        auto readCode = [](std::string_view aLine, int &aCode) {
            // Group codes are often padded with blanks, as in "  0", and from_chars does not skip
            // leading blanks itself, so both ends are trimmed first.
            constexpr std::string_view blanks(" \t\n\v\f\r");
            const size_t from = aLine.find_first_not_of(blanks);
            if (from != std::string_view::npos) {
                const std::string_view text = aLine.substr(from, aLine.find_last_not_of(blanks) - from + 1);
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), aCode);
                // The whole trimmed text must be consumed: "10" is accepted here, while "10x"
                // stops early and goes on to the slower conversion.
                if (error == std::errc() && end == text.data() + text.size())
                    return true;
            }
            bool ok = false;
            // Takes what from_chars refuses, such as a code with a leading plus sign. It also
            // resets aCode to 0 on failure, after from_chars may have left part of a number in it.
            aCode = QByteArray(aLine.data(), qsizetype(aLine.size())).trimmed().toInt(&ok);
            return ok;
        };
        // Lines come in pairs, a group code and then its value. The same view receives both, so
        // the code must be turned into a number before the second read.
        while (tokens.ReadLine(line)) {
            int code = 0;
            const bool codeRead = readCode(line, code);
            if (!tokens.ReadLine(line))
                break;
            // After a line that is no code the pairing can no longer be relied on, so the scan
            // stops and the entities filed so far are kept.
            if (!codeRead)
                break;
            // Only a POLYLINE's flags tell its class: those of the other kinds are not read.
            const bool kept = code == 0 || (code == 2 && kind == QLatin1String("SECTION")) ||
                              (code == 5 && inEntities) ||
                              (code == 70 && inEntities && kind == QLatin1String("POLYLINE"));
            if (!kept)
                continue;
            const QString value = QString::fromLatin1(line.data(), qsizetype(line.size())).trimmed();
            if (code == 0) {
                // The previous entity must be filed before kind, handle and flags are overwritten.
                // ENDSEC is a code 0 as well, so it files the last entity of the section before
                // inEntities goes false.
                if (inEntities)
                    finish();
                kind = value;
                handle.clear();
                flags = 0;
                if (value == QLatin1String("ENDSEC"))
                    inEntities = false;
            } else if (code == 2 && kind == QLatin1String("SECTION"))
                inEntities = value == QLatin1String("ENTITIES");
            else if (code == 5 && inEntities)
                handle = value;
            else if (code == 70 && inEntities)
                flags = value.toInt();
        }
    } catch (const Exception &) {
        // A file that cannot be read again leaves the names to the drawing model.
    }
    // Holds what was filed before the end of the file or an error; handles that are absent fall
    // back to the class derived from the model.
    return classes;
}

// The $HANDSEED of a DXF file's header, read up to the end of the header only; 0 when the file
// names none or cannot be read.
qulonglong ReadDxfHandSeed(const QString &aPath)
{
    try {
        TDxfTokenizer tokens(aPath);
        std::string_view code, value;
        bool seedNext = false;
        // Both reads must succeed for a pair to count. They run left to right, so code gets the
        // first line of the pair and value the second.
        while (tokens.ReadLine(code) && tokens.ReadLine(value)) {
            const QByteArray c = QByteArray(code.data(), qsizetype(code.size())).trimmed();
            const QByteArray v = QByteArray(value.data(), qsizetype(value.size())).trimmed();
            // The header is the first section in the usual order, so the first ENDSEC ends the
            // search without reading the entities.
            if (c == "0" && v == "ENDSEC")
                return 0;
            if (c == "9") {
                // Another header variable sets the flag back to false, so a code 5 counts just
                // when it belongs to $HANDSEED.
                seedNext = v == "$HANDSEED";
            } else if (seedNext && c == "5") {
                bool ok = false;
                // Handles are hexadecimal: "2A0" gives 672. A text that does not parse gives 0,
                // which ClassName takes as no known limit.
                const qulonglong seed = v.toULongLong(&ok, 16);
                return ok ? seed : 0;
            }
        }
    } catch (const Exception &) {
    }
    return 0;
}

// Names the class from the model alone. It has no answer for AcDbMText or AcDb2dPolyline, which is
// why ClassName asks the DXF file first for texts and polylines.
QString DerivedClassName(ICadModelEntity &aEntity)
{
    switch (aEntity.Get_EntityType()) {
    case cmePoint:
        return QStringLiteral("AcDbPoint");
    case cmeArc:
        return QStringLiteral("AcDbArc");
    case cmeCircle:
        return QStringLiteral("AcDbCircle");
    case cmeEllipse:
        return QStringLiteral("AcDbEllipse");
    case cmeSymbol:
        return QStringLiteral("AcDbBlockReference");
    case cmeText:
        return QStringLiteral("AcDbText");
    case cmePolyline:
    case cmePolyarc: {
        auto *poly = dynamic_cast<ICadModelPolylineEntity *>(&aEntity);
        if (!poly)
            return QStringLiteral("AcDbPolyline");
        // Must stand before the tests on vertex count: a multiline with two vertices would
        // otherwise be named AcDbLine.
        if (TCadModelDxfWriter::IsMultiLineStyleName(aEntity.Get_Linetype()))
            return QStringLiteral("AcDbMline");
        const int polyType = poly->Get_PolyType();
        if (polyType >= 1 && polyType <= 3)
            return QStringLiteral("AcDbSpline");
        const int count = poly->Get_VertexCount();
        // Needs both the polyline kind and an open shape. A polyarc with two vertices may be
        // curved and so stays an AcDbPolyline.
        if (aEntity.Get_EntityType() == cmePolyline && count == 2 && !poly->Get_Closed())
            return QStringLiteral("AcDbLine");
        // An AcDbPolyline lies at one elevation. Vertices (0,0,5) and (10,0,5) and (10,10,5)
        // qualify, while one vertex at another z makes it an AcDb3dPolyline.
        if (aEntity.Get_EntityType() == cmePolyarc || TPointListTools::HasUniformZ(poly->Get_Coordinates()))
            return QStringLiteral("AcDbPolyline");
        return QStringLiteral("AcDb3dPolyline");
    }
    default:
        return QStringLiteral("AcDbEntity");
    }
}

// A polyline without arc segments.
bool IsStraight(ICadModelPolylineEntity &aPoly)
{
    auto *arcs = dynamic_cast<ICadModelPolyarcEntity *>(&aPoly);
    // An entity that offers the polyarc interface but is not of the polyarc kind counts as
    // straight, and its bulges are not read.
    if (!arcs || aPoly.Get_EntityType() != cmePolyarc)
        return true;
    // A bulge of 0 means a straight segment, so a polyarc whose bulges are all 0 is straight as
    // well. The comparison is exact: the slightest curve makes the answer false.
    for (int i = 0; i < aPoly.Get_VertexCount(); ++i)
        if (arcs->GetBulge(i) != 0.0)
            return false;
    return true;
}

// Whether a class name read from the file still fits the entity the model holds under its handle.
bool ClassFitsKind(const QString &aClass, int aKind)
{
    switch (aKind) {
    case cmeText:
        return aClass == QLatin1String("AcDbText") || aClass == QLatin1String("AcDbMText");
    case cmePolyline:
    case cmePolyarc:
        // The contains test covers AcDbPolyline, AcDb2dPolyline and AcDb3dPolyline at once. If the
        // file called a handle AcDbMText and the model now holds a polyline under it, the file's
        // name is refused.
        return aClass == QLatin1String("AcDbLine") || aClass.contains(QLatin1String("Polyline")) ||
               aClass == QLatin1String("AcDbSpline") || aClass == QLatin1String("AcDbMline");
    default:
        return false; // the other kinds have one class each
    }
}

// Settles the class in steps from cheap to costly: by kind, by whether there is a file, by the
// handle's size, and last by the scanned file. Each earlier step that cannot use the file answers
// from the model.
QString ClassName(TDocumentCadHost &aHost, TAcadState &aState, const QString &aHandle, ICadModelEntity &aEntity)
{
    // Only texts and polylines have more than one class: the others never need the file's
    // classes, whose scan reads the whole drawing file.
    const int kind = aEntity.Get_EntityType();
    if (kind != cmeText && kind != cmePolyline && kind != cmePolyarc)
        return DerivedClassName(aEntity);
    const std::shared_ptr<ICadModelDocument> drawing = aHost.Drawing();
    // The cached facts belong to one drawing object, and the pointer is compared but not followed.
    // When another drawing is in place, all five fields must change together, or handles of one
    // drawing would be looked up in the classes of another.
    if (aState.ClassesOf != drawing.get()) {
        aState.ClassesOf = drawing.get();
        const QString file = aHost.DrawingFileName();
        const bool dxf = file.endsWith(QLatin1String(".dxf"), Qt::CaseInsensitive) && QFileInfo(file).isFile();
        aState.ClassesFile = dxf ? file : QString();
        aState.ClassesScanned = false;
        // Reads just the header, so it is done at once; the scan of the entities waits until a
        // handle needs it.
        aState.ClassesHandSeed = dxf ? ReadDxfHandSeed(file) : 0;
        aState.FileClasses.clear();
    }
    if (aState.ClassesFile.isEmpty())
        return DerivedClassName(aEntity);
    // An entity drawn or imported after the file was read is not in it: the file is not scanned
    // for it. Such an entity's handle lies above every model-space handle the file brought (the
    // file may hold other objects up to its $HANDSEED, none of them the entity asked about).
    bool numeric = false;
    // A handle that is no hexadecimal number skips the size test and goes on to the lookup, where
    // it is simply not found.
    const qulonglong number = aHandle.toULongLong(&numeric, 16);
    // With a seed of 2A0, handle 2A0 is already too high, hence >=. The highest opened handle
    // belongs to an entity of the file, hence >. A limit of 0 means unknown and is left out of the
    // test.
    if (numeric && ((aState.ClassesHandSeed > 0 && number >= aState.ClassesHandSeed) ||
                    (aHost.OpenedHighestHandle() > 0 && number > aHost.OpenedHighestHandle())))
        return DerivedClassName(aEntity);
    if (!aState.ClassesScanned) {
        // Set before the scan, so that a file that yields no classes is not read again for the
        // next entity.
        aState.ClassesScanned = true;
        aState.FileClasses = ScanDxfClasses(aState.ClassesFile);
    }
    const QString fromFile = aState.FileClasses.value(aHandle.toUpper());
    // A class from the file holds just while it suits the entity's present kind; otherwise the
    // model's answer is used.
    if (!fromFile.isEmpty() && ClassFitsKind(fromFile, kind))
        return fromFile;
    return DerivedClassName(aEntity);
}

// The kind code of a class in the IntelliCAD family's numbering; arcs, ellipses and splines take
// the numbers of AutoCAD's entity names.
int EntityTypeOfClass(const QString &aClass)
{
    static const QHash<QString, int> codes{
        {QStringLiteral("AcDb3dPolyline"), 2},   {QStringLiteral("AcDbArc"), 4},
        {QStringLiteral("AcDbBlockReference"), 6}, {QStringLiteral("AcDbCircle"), 7},
        {QStringLiteral("AcDbEllipse"), 16},     {QStringLiteral("AcDbRasterImage"), 18},
        {QStringLiteral("AcDbLine"), 21},        {QStringLiteral("AcDb2dPolyline"), 22},
        {QStringLiteral("AcDbPoint"), 24},       {QStringLiteral("AcDbPolyline"), 25},
        {QStringLiteral("AcDbSpline"), 31},      {QStringLiteral("AcDbText"), 33},
        {QStringLiteral("AcDbMText"), 33},       {QStringLiteral("AcDbMline"), 40},
    };
    // A class outside the table, such as AcDbEntity, gives 0.
    return codes.value(aClass, 0);
}

// ---------------------------------------------------------------------------------------------
// Colours

constexpr int ColorMethodByLayer = 192;
constexpr int ColorMethodByBlock = 193;
constexpr int ColorMethodByRgb = 194;
constexpr int ColorMethodByAci = 195;

// A colour object: a snapshot of an entity's colour that the caller may change and write back.
class TCadHostColor : public TCadHostObject
{
public:
    // The members capture this, which holds because they are stored in the object itself. Nothing
    // here links back to the entity: a change takes effect when the object is assigned to an
    // entity's colour property.
    TCadHostColor(std::shared_ptr<TDocumentCadHost *> aHost, int aIndex, int aRgb)
        : TCadHostObject(std::move(aHost), QStringLiteral("TrueColor")), Index(aIndex), Rgb(aRgb)
    {
        Property(QStringLiteral("ColorMethod"), [this] { return QVariant(Method()); })
            .Property(QStringLiteral("ColorIndex"), [this] { return QVariant(Index < 0 ? 18 : Index); },
                      [this](const QVariant &aValue) {
                          bool ok = false;
                          const int index = aValue.toInt(&ok);
                          if (!ok || index < 0 || index > 256)
                              throw EOleError(QStringLiteral("ColorIndex: %1 is no colour index").arg(aValue.toString()));
                          // Choosing an index also ends an RGB colour, since Index >= 0 is what
                          // tells the two apart. Rgb keeps its value but is not used from then on.
                          Index = index;
                      })
            .Property(QStringLiteral("EntityColor"), [this] {
                // Packs the method into the top byte and the colour below it. Index 1 gives 195 <<
                // 24 | 1 = 3271557121, which is above the range of a signed 32-bit number, hence
                // the unsigned arithmetic and the 64-bit result.
                const int low = Index < 0 ? Rgb : Index;
                return QVariant(qint64(quint32(Method()) << 24 | quint32(low & 0xFFFFFF)));
            });
    }
    int Method() const
    {
        // The order of the tests matters: below 0 is RGB, 256 is by layer, 0 is by block, and what
        // remains, 1 to 255, is an indexed colour.
        return Index < 0 ? ColorMethodByRgb : Index == 256 ? ColorMethodByLayer : Index == 0 ? ColorMethodByBlock : ColorMethodByAci;
    }
    int Index; // -1: the RGB colour
    int Rgb;   // red in the high byte, as EntityColor carries it
};

// ---------------------------------------------------------------------------------------------
// The objects

// The builder of the objects; the objects' members call back into it. The document object keeps
// it; objects handed out reach it only while the host lives (their calls raise once it has gone).
class TAcadObjects : public std::enable_shared_from_this<TAcadObjects>
{
public:
    // Keeps a reference to the host, not a share in it. The state is created once here and shared
    // with the entity objects, so notes made through one object are seen through another for the
    // same handle.
    explicit TAcadObjects(TDocumentCadHost &aHost) : FHost(aHost), FState(std::make_shared<TAcadState>()) {}

    // Must be called on a builder owned by a shared pointer, because it uses shared_from_this to
    // tie the builder's life to the document object.
    void Build(const TObject &aApplication, const TObject &aDocument, const TObject &aUtility, const TObject &aModelSpace,
               const TObject &aDocuments);

private:
    void BuildInput(const TObject &aUtility);
    void BuildView(const TObject &aApplication, const TObject &aDocument);
    QVariant PointOut(const TCadPoint3D &aPoint) const;
    std::shared_ptr<ICadModelEntity> LiveEntity(const QString &aHandle) const;
    TObject EntityObject(const QString &aHandle);
    QVariant ModelSpaceItem(const QVariant &aIndex);
    TObject TableObject(const QString &aName, std::function<QStringList()> aNames);
    TObject NamedItem(const QString &aKind, const QString &aName);
    TObject SelectionSetObject(const std::shared_ptr<TAcadState::TNamedSet> &aSet);
    TObject DrawingSetObject(const QString &aName);
    TObject DictionaryObject(const QString &aName);
    TObject RecordObject(const QString &aDictionary, const QString &aName);
    QString NextHandle() const;
    QVariant Item(const QStringList &aHandles, const QVariant &aIndex, const char *aMember);

    TDocumentCadHost &FHost;
    // Entity members hold their own share of this besides using the builder, so it is kept by
    // pointer and not by value.
    std::shared_ptr<TAcadState> FState;
};

std::shared_ptr<ICadModelEntity> TAcadObjects::LiveEntity(const QString &aHandle) const
{
    // Looked up anew at each call instead of being stored, which is what makes an object held by a
    // caller raise once its entity has been erased.
    std::shared_ptr<ICadModelEntity> entity = FHost.EntityByHandle(aHandle);
    if (!entity)
        throw EOleError(QStringLiteral("Object was erased (handle %1)").arg(aHandle));
    return entity;
}

QString TAcadObjects::NextHandle() const
{
    return FHost.NewEntityHandle();
}

QVariant TAcadObjects::Item(const QStringList &aHandles, const QVariant &aIndex, const char *aMember)
{
    bool ok = false;
    // ItemBase is the index of the first item for this host: with base 1, index 1 becomes 0. A
    // value that does not convert gives 0 from toInt, so ok must be tested along with the range.
    const int index = aIndex.toInt(&ok) - FHost.ItemBase();
    if (!ok || index < 0 || index >= aHandles.size())
        throw EOleError(QStringLiteral("%1: index %2 out of range").arg(QLatin1String(aMember), aIndex.toString()));
    return OleVariant(EntityObject(aHandles.at(index)));
}

QVariant TAcadObjects::ModelSpaceItem(const QVariant &aIndex)
{
    // One handle is read, not the list of the whole model space: a loop over the items stays linear.
    bool ok = false;
    const int index = aIndex.toInt(&ok) - FHost.ItemBase();
    // The index is not checked against a count here: the empty handle is the sign for out of
    // range, and the same sign is used for an index that is no number.
    const QString handle = ok ? FHost.EntityHandleAt(index) : QString();
    if (handle.isEmpty())
        throw EOleError(QStringLiteral("Item: index %1 out of range").arg(aIndex.toString()));
    return OleVariant(EntityObject(handle));
}

// Builds the automation object for one entity. Members common to all kinds come first, then those
// of texts, block references and multilines, then those added by the geometry and text helpers.
TObject TAcadObjects::EntityObject(const QString &aHandle)
{
    const std::shared_ptr<ICadModelEntity> entity = LiveEntity(aHandle);
    TDocumentCadHost *host = &FHost;
    const std::shared_ptr<TAcadState> state = FState;
    const QString handle = entity->Get_Handle(); // as the drawing writes it, whatever the case asked
    // Worked out once and fixed for this object. EntityName, ObjectName and EntityType still call
    // live() first, so they raise after an erasure instead of answering from the stored name.
    const QString className = ClassName(FHost, *FState, handle, *entity);
    auto object = std::make_shared<TCadHostObject>(FHost.SelfCell(), QStringLiteral("Entity[%1]").arg(handle));
    // Carries the handle and not the entity, so an object does not keep an erased entity alive or
    // show an outdated one. It uses the builder through this.
    auto live = [this, handle] { return LiveEntity(handle); };
    // Checks the interface again at each call, since the entity under the handle is fetched anew
    // each time.
    auto text = [live] {
        auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(live());
        if (!t)
            throw EOleError(QStringLiteral("The entity is no text"));
        return t;
    };
    object->Property(QStringLiteral("Handle"), [live] { return QVariant(live()->Get_Handle()); })
        .Property(QStringLiteral("EntityName"), [live, className] {
            live();
            return QVariant(className);
        })
        .Property(QStringLiteral("ObjectName"), [live, className] {
            live();
            return QVariant(className);
        })
        .Property(QStringLiteral("EntityType"), [live, className] {
            live();
            return QVariant(EntityTypeOfClass(className));
        })
        .Property(
            QStringLiteral("color"),
            [live] {
                // A negative index marks a true colour, which has no index to return; callers read
                // TrueColor in that case.
                const int color = live()->Get_Color();
                if (color < 0)
                    throw EOleError(QStringLiteral("The entity has a true colour"));
                return QVariant(color);
            },
            [live](const QVariant &aValue) {
                if (auto *color = dynamic_cast<TCadHostColor *>(OleObject(aValue).get())) {
                    if (color->Index < 0)
                        live()->Set_DisplayColor(color->Rgb);
                    else
                        live()->Set_Color(qint16(color->Index));
                    return;
                }
                bool ok = false;
                // 0 (by block) and 256 (by layer) are valid besides 1 to 255, so the range has 257
                // values and needs the 16-bit cast, not a byte.
                const int index = aValue.toInt(&ok);
                if (!ok || index < 0 || index > 256)
                    throw EOleError(QStringLiteral("color: %1 is no colour index").arg(aValue.toString()));
                live()->Set_Color(qint16(index));
            })
        .Property(
            QStringLiteral("TrueColor"),
            [live, host] {
                const std::shared_ptr<ICadModelEntity> e = live();
                const int index = e->Get_Color();
                // The model keeps red in the lowest byte; a colour value carries it highest.
                const int rgb = e->Get_DisplayColor();
                // Exchanges the outer bytes and keeps green in place: the model's 0x0080FF (red
                // 255, green 128) becomes 0xFF8000.
                const int swapped = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
                return OleVariant(std::make_shared<TCadHostColor>(host->SelfCell(), index < 0 ? -1 : index, swapped));
            },
            [live](const QVariant &aValue) {
                auto *color = dynamic_cast<TCadHostColor *>(OleObject(aValue).get());
                if (!color)
                    throw EOleError(QStringLiteral("TrueColor: not a colour object"));
                // The reverse of the read: the same exchange brings red back to the lowest byte,
                // so reading TrueColor and writing it back leaves an RGB colour unchanged. An
                // indexed colour is written as an index and keeps its by-layer or by-block
                // meaning.
                if (color->Index < 0) {
                    const int rgb = color->Rgb;
                    live()->Set_DisplayColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
                } else
                    live()->Set_Color(qint16(color->Index));
            })
        .Property(
            QStringLiteral("Layer"), [live] { return QVariant(live()->Get_LayerName()); },
            [live](const QVariant &aValue) { live()->Set_LayerName(aValue.toString()); })
        .Property(
            QStringLiteral("LineType"), [live] { return QVariant(live()->Get_Linetype()); },
            [live](const QVariant &aValue) { live()->Set_Linetype(aValue.toString()); })
        .Property(
            QStringLiteral("LineWeight"), [live] { return QVariant(live()->Get_Lineweight()); },
            [live](const QVariant &aValue) { live()->Set_Lineweight(aValue.toInt()); })
        .Method(QStringLiteral("GetBoundingBox"),
                [live](QVariantList &aArgs) {
                    TCadPoint3D low, high;
                    if (!live()->GetBoundingBox(low, high))
                        throw EOleError(QStringLiteral("GetBoundingBox: the entity has no extents"));
                    // The corners go back through the arguments, so the list is lengthened first
                    // for callers that passed fewer than two. On an entity without extents the
                    // arguments stay as they were.
                    while (aArgs.size() < 2)
                        aArgs << QVariant();
                    aArgs[0] = MakePoint(low);
                    aArgs[1] = MakePoint(high);
                    return QVariant();
                })
        .Method(QStringLiteral("Move"),
                [live](QVariantList &aArgs) {
                    const TCadPoint3D from = ReadPoint(ArgAt(aArgs, 0, "Move"), "Move");
                    // Both points are read before the entity is touched, so a bad second point
                    // moves nothing.
                    const TCadPoint3D to = ReadPoint(ArgAt(aArgs, 1, "Move"), "Move");
                    live()->Move(from, to);
                    return QVariant();
                })
        .Method(QStringLiteral("Update"),
                [live](QVariantList &) {
                    // There is nothing to refresh here, but an erased entity still raises as in
                    // the other members.
                    live();
                    return QVariant();
                })
        .Method(QStringLiteral("Delete"),
                [live, host, handle](QVariantList &) {
                    live()->Delete();
                    // The host keeps highlighting by handle, apart from the entity, so it is taken
                    // off together with the deletion. Deleting twice raises at live() and does not
                    // get here.
                    host->SetHighlighted(handle, false);
                    return QVariant();
                })
        .Method(QStringLiteral("Highlight"),
                [live, host, handle](QVariantList &aArgs) {
                    live();
                    host->SetHighlighted(handle, ArgAt(aArgs, 0, "Highlight").toBool());
                    return QVariant();
                })
        .Method(QStringLiteral("Explode"),
                [this, live](QVariantList &) {
                    // The parts are gathered first and added to the model space afterwards, so a
                    // refusal leaves the drawing unchanged. The method issues no deletion of the
                    // exploded entity: a caller that wants it gone deletes it.
                    const std::shared_ptr<ICadModelEntity> e = live();
                    std::vector<std::shared_ptr<ICadModelEntity>> parts;
                    if (auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e)) {
                        const std::shared_ptr<ICadModelEntitiesCollection> copies = symbol->Explode(false);
                        if (!copies)
                            throw EOleError(QStringLiteral("Explode: the block of the reference is missing"));
                        for (int i = 0; i < copies->Get_Count(); ++i)
                            parts.push_back(copies->Item(i));
                    } else if (auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
                               poly && poly->Get_VertexCount() > 2 && IsStraight(*poly)) {
                        // A straight polyline falls apart into its segments.
                        const int count = poly->Get_VertexCount();
                        // An open polyline of 4 vertices gives i = 0 to 2, three segments. A
                        // closed one gives i = 0 to 3, and the last segment runs from vertex 3 to
                        // vertex 4 % 4 = 0.
                        for (int i = 0; i + 1 < count + (poly->Get_Closed() ? 1 : 0); ++i) {
                            // Starts from a copy of the whole entity and swaps its vertices, so
                            // that a segment keeps what the copy brings besides them. The closed
                            // flag must be cleared, or the segments of a closed polyline would be
                            // closed too.
                            auto segment = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e->Copy());
                            while (segment->Get_VertexCount() > 0)
                                segment->DeleteVertex(0);
                            segment->Set_Closed(false);
                            segment->AppendVertex(poly->Get_Vertex(i));
                            segment->AppendVertex(poly->Get_Vertex((i + 1) % count));
                            parts.push_back(segment);
                        }
                    } else
                        throw EOleError(QStringLiteral("Explode: the entity cannot be exploded"));
                    const std::shared_ptr<ICadModelEntities> modelSpace = FHost.Drawing()->Get_ModelSpace();
                    QVariantList made;
                    for (const std::shared_ptr<ICadModelEntity> &part : parts) {
                        // The handle must be set before the part is added and its object made,
                        // because EntityObject finds the entity through its handle in the drawing.
                        part->Set_Handle(NextHandle());
                        modelSpace->AddObj(part, true);
                        made << OleVariant(EntityObject(part->Get_Handle()));
                    }
                    return QVariant(made);
                })
        .Method(QStringLiteral("SetXData"),
                [live, host, handle](QVariantList &aArgs) {
                    // Raises for an erased entity before any data is stored, since the host keeps
                    // extended data by handle and not on the entity.
                    live();
                    QList<int> codes;
                    QVariantList values;
                    ReadGroups(ArgAt(aArgs, 0, "SetXData"), ArgAt(aArgs, 1, "SetXData"), "SetXData", codes, values);
                    if (codes.isEmpty() || codes.first() != 1001)
                        throw EOleError(QStringLiteral("SetXData: the data must begin with an application id (1001)"));
                    // Each 1001 group starts the data of its application.
                    int start = 0;
                    // Codes 1001, 1000, 1070, 1001, 1040 form the ranges 0 to 2 and 3 to 4. The
                    // check above makes sure that the first range starts at a 1001, so no value is
                    // left without an application.
                    while (start < codes.size()) {
                        int end = start + 1;
                        while (end < codes.size() && codes.at(end) != 1001)
                            ++end;
                        const QString appId = values.at(start).toString();
                        if (!host->IsAppIdRegistered(appId))
                            throw EOleError(QStringLiteral("SetXData: the application id \"%1\" is not registered").arg(appId));
                        TCadHostXData data;
                        for (int i = start + 1; i < end; ++i) {
                            QVariant value = values.at(i);
                            // A limit of 0 or less means no limit. With a limit of 255, a text of
                            // 300 characters is stored as its first 255; codes other than 1000 are
                            // not cut.
                            if (codes.at(i) == 1000 && host->XDataStringLimit() > 0)
                                value = value.toString().left(host->XDataStringLimit());
                            data.Codes << codes.at(i);
                            data.Values << value;
                        }
                        // A 1001 with nothing behind it erases the data of that application and
                        // leaves the others alone.
                        if (data.Codes.isEmpty())
                            host->RemoveEntityXData(handle, appId);
                        else
                            host->SetEntityXData(handle, appId, data);
                        start = end;
                    }
                    return QVariant();
                })
        .Method(QStringLiteral("GetXData"), [live, host, handle](QVariantList &aArgs) {
            live();
            const QString appId = ArgAt(aArgs, 0, "GetXData").toString();
            // The padding comes after the id has been read and before references to entries 1 and
            // 2 are taken. A missing id therefore raises instead of being read as an empty one.
            while (aArgs.size() < 3)
                aArgs << QVariant();
            const std::optional<TCadHostXData> data = host->EntityXData(handle, appId);
            // No data under this id is a normal answer and not an error: both outputs become empty
            // values.
            if (!data) {
                aArgs[1] = QVariant();
                aArgs[2] = QVariant();
                return QVariant();
            }
            // SetXData stores a group without its leading 1001, so it is put back here. What was
            // written as 1001, 1000 is stored as 1000 and read as 1001, 1000 again.
            WriteGroups(QList<int>{1001} + data->Codes, QVariantList{appId} + data->Values, aArgs[1], aArgs[2]);
            return QVariant();
        });

    // Members only some kinds have: the link asks whether an entity has them.
    if (std::dynamic_pointer_cast<ICadModelTextEntity>(entity)) {
        object
            ->Property(
                QStringLiteral("TextString"), [text] { return QVariant(text()->Get_TextString()); },
                [text](const QVariant &aValue) { text()->Set_TextString(aValue.toString()); })
            .Property(
                QStringLiteral("Height"), [text] { return QVariant(text()->Get_Height()); },
                [text](const QVariant &aValue) { text()->Set_Height(NumberOf(aValue, "Height")); })
            .Property(
                QStringLiteral("ScaleFactor"), [text] { return QVariant(text()->Get_ScaleFactor()); },
                [text](const QVariant &aValue) { text()->Set_ScaleFactor(NumberOf(aValue, "ScaleFactor")); })
            .Property(
                QStringLiteral("stylename"),
                [text, state, host, handle] {
                    text();
                    // A style given through this property comes first. A text without one answers
                    // with the active style at the time of the call, so its answer changes when
                    // the active style does.
                    const auto style = state->TextStyles.constFind(handle);
                    if (style != state->TextStyles.constEnd())
                        return QVariant(*style);
                    const auto active = host->Drawing()->Get_ActiveTextStyle();
                    return QVariant(active ? active->Get_Name() : QStringLiteral("Standard"));
                },
                [text, state, handle](const QVariant &aValue) {
                    // Checks that the text still exists, then notes the name by handle. The name
                    // is not compared with the drawing's text styles.
                    text();
                    state->TextStyles.insert(handle, aValue.toString());
                });
    }
    if (auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity)) {
        object->Property(
            QStringLiteral("name"),
            [live] {
                auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(live());
                // Gives an empty name when the entity under the handle is no block reference any
                // more; the setter passes over that case in the same way.
                return QVariant(s ? s->Get_Name() : QString());
            },
            [live](const QVariant &aValue) {
                if (auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(live()))
                    s->Set_Name(aValue.toString());
            });
    }
    if (className == QLatin1String("AcDbMline")) {
        object
            ->Property(
                QStringLiteral("MLineScale"),
                [live, state, handle] {
                    live();
                    return QVariant(state->MLineScales.value(handle, 1.0));
                },
                [live, state, handle](const QVariant &aValue) {
                    live();
                    state->MLineScales.insert(handle, NumberOf(aValue, "MLineScale"));
                })
            .Property(QStringLiteral("stylename"), [live] {
                // The drawing model keeps a multiline's style as its line type, behind "#0".."#2";
                // one read from a file has lost it and has AutoCAD's default style.
                const QString linetype = live()->Get_Linetype();
                // The mark is two characters long, so "#1WALL" gives "WALL".
                return QVariant(TCadModelDxfWriter::IsMultiLineStyleName(linetype) ? linetype.mid(2)
                                                                                  : QStringLiteral("STANDARD"));
            });
    }
    // Texts' own members first: where both give a member (the insertion and alignment points),
    // the geometry's, which follow AutoCAD's text classes, hold.
    if (className == QLatin1String("AcDbText") || className == QLatin1String("AcDbMText"))
        AddCadHostDrawTextsEntityMembers(*object, live);
    AddCadHostAcadGeometryMembers(*object, className, live);
    AddCadHostTextToolsEntityMembers(FHost, *object, className, live);
    return object;
}

TObject TAcadObjects::NamedItem(const QString &aKind, const QString &aName)
{
    auto item = std::make_shared<TCadHostObject>(FHost.SelfCell(), QStringLiteral("%1[%2]").arg(aKind, aName));
    item->Property(QStringLiteral("Name"), [aName] { return QVariant(aName); });
    // Layers have members beyond the name. The other kinds are just a name, and the item is not
    // checked against the table when it is made: TableObject does that beforehand.
    if (aKind == QLatin1String("Layer"))
        AddCadHostAcadLayerMembers(FHost, *item, aName);
    return item;
}

// Serves any table from a function that lists its names. The function is called at each Count and
// Item, so one table object stays valid while entries come and go or another drawing is opened.
TObject TAcadObjects::TableObject(const QString &aName, std::function<QStringList()> aNames)
{
    auto table = std::make_shared<TCadHostObject>(FHost.SelfCell(), aName);
    QString kind = aName;
    kind.chop(1); // "Layers": "Layer"
    table->Property(QStringLiteral("Count"), [aNames] { return QVariant(int(aNames().size())); })
        .Method(QStringLiteral("Item"), [this, aNames, kind](QVariantList &aArgs) {
            const QStringList names = aNames();
            const QVariant key = ArgAt(aArgs, 0, "Item");
            // By name or by index, as the collections of the automation interface take both.
            if (key.typeId() == QMetaType::QString) {
                // Returns the item under the name as the drawing writes it, not as asked: "walls"
                // finds "Walls".
                for (const QString &name : names)
                    if (name.compare(key.toString(), Qt::CaseInsensitive) == 0)
                        return OleVariant(NamedItem(kind, name));
                throw EOleError(QStringLiteral("Item: no %1 named \"%2\"").arg(kind, key.toString()));
            }
            // The position refers to the list just fetched. Values below the base give a negative
            // index, which the range test also catches.
            const int index = key.toInt() - FHost.ItemBase();
            if (index < 0 || index >= names.size())
                throw EOleError(QStringLiteral("Item: index %1 out of range").arg(key.toInt()));
            return OleVariant(NamedItem(kind, names.at(index)));
        });
    return table;
}

// A named set of the document: its own list of handles.
TObject TAcadObjects::SelectionSetObject(const std::shared_ptr<TAcadState::TNamedSet> &aSet)
{
    auto object = std::make_shared<TCadHostObject>(FHost.SelfCell(), QStringLiteral("SelectionSet[%1]").arg(aSet->Name));
    std::weak_ptr<TAcadState::TNamedSet> weak = aSet;
    // Two ways of ending are covered: the set is gone, or it is marked as deleted while something
    // still holds it. Either way a kept object raises.
    auto set = [weak] {
        std::shared_ptr<TAcadState::TNamedSet> s = weak.lock();
        if (!s || s->Deleted)
            throw EOleError(QStringLiteral("The selection set was deleted"));
        return s;
    };
    // Members that were erased since they were selected are no longer in the set.
    auto members = [this, set] {
        QStringList handles;
        // Filters on reading and leaves the stored handles alone. Item counts over this filtered
        // list, so after the first of three members is erased the former second one is found at
        // the first index.
        for (const QString &handle : set()->Handles)
            if (FHost.EntityByHandle(handle))
                handles << handle;
        return handles;
    };
    auto fill = [this, set](const QStringList &aHandles, const QString &aHow) {
        const std::shared_ptr<TAcadState::TNamedSet> s = set();
        // Adds to the set and does not replace it: a second Select keeps the earlier members and
        // their order. Handles already present in another case are skipped, as "1a" and "1A" mean
        // the same entity.
        for (const QString &handle : aHandles)
            if (!s->Handles.contains(handle, Qt::CaseInsensitive) && FHost.EntityByHandle(handle))
                s->Handles << handle;
        FHost.TraceEvent(QStringLiteral("selection set %1 %2: %3 entities").arg(CadHostQuote(s->Name), aHow).arg(s->Handles.size()));
    };
    object->Property(QStringLiteral("Name"), [set] { return QVariant(set()->Name); })
        .Property(QStringLiteral("Count"), [members] { return QVariant(int(members().size())); })
        .Method(QStringLiteral("Item"), [this, members](QVariantList &aArgs) { return Item(members(), ArgAt(aArgs, 0, "Item"), "Item"); })
        .Method(QStringLiteral("Select"),
                [this, fill](QVariantList &aArgs) {
                    // 3 is AutoCAD's mode for the previous selection. The modes that need points
                    // or a window are refused with an error, so a caller does not take an empty
                    // set for a result.
                    const int mode = ArgAt(aArgs, 0, "Select").toInt();
                    if (mode == 3)
                        fill(FHost.PickFirstSelection(), QStringLiteral("takes the previous selection"));
                    else if (mode == cmsmAll)
                        fill(FHost.EntityHandles(), QStringLiteral("takes all"));
                    else
                        throw EOleError(QStringLiteral("Select: mode %1 is not offered").arg(mode));
                    return QVariant();
                })
        .Method(QStringLiteral("SelectOnScreen"),
                [this, fill](QVariantList &) {
                    // The user's picks are the host's pick-first selection.
                    fill(FHost.PickFirstSelection(), QStringLiteral("takes the user's picks"));
                    return QVariant();
                })
        .Method(QStringLiteral("Clear"),
                [set](QVariantList &) {
                    set()->Handles.clear();
                    return QVariant();
                })
        .Method(QStringLiteral("Delete"), [this, set](QVariantList &) {
            // The local share keeps the set alive while it is taken out of the list. Marking it
            // first makes calls through other holders raise; the name is free for Add afterwards.
            const std::shared_ptr<TAcadState::TNamedSet> s = set();
            s->Deleted = true;
            s->Object.reset();
            FState->Sets.erase(std::remove(FState->Sets.begin(), FState->Sets.end(), s), FState->Sets.end());
            return QVariant();
        });
    return object;
}

// The drawing's own sets (active and pick-first): the host's pick-first selection.
TObject TAcadObjects::DrawingSetObject(const QString &aName)
{
    auto object = std::make_shared<TCadHostObject>(FHost.SelfCell(), QStringLiteral("SelectionSet[%1]").arg(aName));
    // Both drawing sets read this one host selection at each call. They therefore show the same
    // members, and clearing either empties the other.
    auto members = [this] {
        QStringList handles;
        for (const QString &handle : FHost.PickFirstSelection())
            if (FHost.EntityByHandle(handle))
                handles << handle;
        return handles;
    };
    object->Property(QStringLiteral("Name"), [aName] { return QVariant(aName); })
        .Property(QStringLiteral("Count"), [members] { return QVariant(int(members().size())); })
        .Method(QStringLiteral("Item"), [this, members](QVariantList &aArgs) { return Item(members(), ArgAt(aArgs, 0, "Item"), "Item"); })
        .Method(QStringLiteral("Clear"),
                [this](QVariantList &) {
                    FHost.SetPickFirstSelection({});
                    return QVariant();
                })
        // The drawing's own sets stay when a caller is done with them.
        .Method(QStringLiteral("Delete"), [](QVariantList &) { return QVariant(); });
    return object;
}

TObject TAcadObjects::RecordObject(const QString &aDictionary, const QString &aName)
{
    auto object = std::make_shared<TCadHostObject>(FHost.SelfCell(), QStringLiteral("XRecord[%1]").arg(aName));
    // Hands out a copy of the record and doubles as the check that it still exists.
    auto record = [this, aDictionary, aName] {
        std::optional<TCadHostXData> data = FHost.DictionaryRecord(aDictionary, aName);
        if (!data)
            throw EOleError(QStringLiteral("The record \"%1\" was erased").arg(aName));
        return *data;
    };
    object->Property(QStringLiteral("Name"), [aName] { return QVariant(aName); })
        .Method(QStringLiteral("SetXRecordData"),
                [this, record, aDictionary, aName](QVariantList &aArgs) {
                    // Called for its check alone: without it, writing through a kept object would
                    // bring an erased record back. The new groups replace the record's whole
                    // content.
                    record();
                    TCadHostXData data;
                    ReadGroups(ArgAt(aArgs, 0, "SetXRecordData"), ArgAt(aArgs, 1, "SetXRecordData"), "SetXRecordData",
                               data.Codes, data.Values);
                    FHost.SetDictionaryRecord(aDictionary, aName, data);
                    return QVariant();
                })
        .Method(QStringLiteral("GetXRecordData"), [record](QVariantList &aArgs) {
            const TCadHostXData data = record();
            while (aArgs.size() < 2)
                aArgs << QVariant();
            // A record just added has no groups yet. It gives two empty values here, not two empty
            // arrays.
            if (data.Codes.isEmpty()) {
                aArgs[0] = QVariant();
                aArgs[1] = QVariant();
            } else
                WriteGroups(data.Codes, data.Values, aArgs[0], aArgs[1]);
            return QVariant();
        });
    return object;
}

TObject TAcadObjects::DictionaryObject(const QString &aName)
{
    auto object = std::make_shared<TCadHostObject>(FHost.SelfCell(), QStringLiteral("Dictionary[%1]").arg(aName));
    // The object knows its dictionary by name, so each member first asks whether the host still
    // has one. A dictionary added again under that name is reached by the old object too.
    auto present = [this, aName] {
        if (!FHost.HasDictionary(aName))
            throw EOleError(QStringLiteral("The dictionary \"%1\" was erased").arg(aName));
    };
    object->Property(QStringLiteral("Name"), [aName] { return QVariant(aName); })
        .Property(QStringLiteral("Count"),
                  [this, present, aName] {
                      present();
                      return QVariant(int(FHost.DictionaryRecordNames(aName).size()));
                  })
        .Method(QStringLiteral("GetObject"),
                [this, present, aName](QVariantList &aArgs) {
                    present();
                    const QString name = ArgAt(aArgs, 0, "GetObject").toString();
                    if (!FHost.DictionaryRecord(aName, name))
                        throw EOleError(QStringLiteral("GetObject: no entry \"%1\" in the dictionary").arg(name));
                    return OleVariant(RecordObject(aName, name));
                })
        .Method(QStringLiteral("AddXRecord"), [this, present, aName](QVariantList &aArgs) {
            present();
            const QString name = ArgAt(aArgs, 0, "AddXRecord").toString();
            if (name.isEmpty())
                throw EOleError(QStringLiteral("AddXRecord: a record needs a name"));
            // A record that exists is returned with its data untouched; just a missing one is
            // created, with no groups. Callers can use this without asking first whether the name
            // is taken.
            if (!FHost.DictionaryRecord(aName, name))
                FHost.SetDictionaryRecord(aName, name, TCadHostXData{});
            return OleVariant(RecordObject(aName, name));
        });
    return object;
}

// Attaches the members to the objects passed in. Tables and sets are made before the document
// properties that hand them out, and are kept alive by those properties' captures.
void TAcadObjects::Build(const TObject &aApplication, const TObject &aDocument, const TObject &aUtility,
                         const TObject &aModelSpace, const TObject &aDocuments)
{
    TDocumentCadHost *host = &FHost;
    BuildInput(aUtility);
    BuildView(aApplication, aDocument);
    aModelSpace
        ->Method(QStringLiteral("Item"),
                 [this](QVariantList &aArgs) { return ModelSpaceItem(ArgAt(aArgs, 0, "Item")); })
        // A text drawn with the drawing's active settings, as the drawing model gives them.
        .Method(QStringLiteral("AddText"), [this](QVariantList &aArgs) {
            const QString text = ArgAt(aArgs, 0, "AddText").toString();
            const TCadPoint3D at = ReadPoint(ArgAt(aArgs, 1, "AddText"), "AddText");
            const double height = NumberOf(ArgAt(aArgs, 2, "AddText"), "AddText");
            if (height <= 0)
                throw EOleError(QStringLiteral("AddText: the height must be above 0"));
            // The arguments are checked before this point, so a bad position or height adds
            // nothing. The handle is then given to the new text before EntityObject looks it up.
            const QString handle = NextHandle();
            FHost.Drawing()->Get_ModelSpace()->AddText(text, at, height)->Set_Handle(handle);
            return OleVariant(EntityObject(handle));
        });
    AddCadHostDrawTextsModelSpace(FHost, *aModelSpace, [this](const QString &aHandle) { return OleVariant(EntityObject(aHandle)); });

    // Turns the getter of a table into a function that lists its names. The drawing and the table
    // are fetched inside the inner function, at each call, so no table of a replaced drawing is
    // held.
    auto names = [host](auto aTable) {
        return [host, aTable] {
            QStringList list;
            const auto table = aTable(*host->Drawing());
            // Entries without a name are left out, so a position in the list may differ from the
            // position in the model's table.
            for (int i = 0; i < table->Get_Count(); ++i)
                if (const auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(table->ItemObj(i)))
                    list << named->Get_Name();
            return list;
        };
    };
    auto layerNames = names([](ICadModelDocument &aDrawing) { return aDrawing.Get_Layers(); });
    auto linetypeNames = names([](ICadModelDocument &aDrawing) { return aDrawing.Get_Linetypes(); });
    auto styleNames = names([](ICadModelDocument &aDrawing) { return aDrawing.Get_TextStyles(); });
    auto drawingBlockNames = names([](ICadModelDocument &aDrawing) { return aDrawing.Get_Blocks(); });
    // The two layout blocks come first, as in every AutoCAD drawing.
    auto blockNames = [drawingBlockNames] {
        QStringList list{QStringLiteral("*Model_Space"), QStringLiteral("*Paper_Space")};
        // The model's own standard blocks are skipped, as the two layout names above stand in
        // their place. With a base of 0, index 2 is the first block the drawing defines itself.
        for (const QString &name : drawingBlockNames())
            if (!TCadModelDxfWriter::IsStandardModelBlockName(name))
                list << name;
        return list;
    };
    const TObject layers = TableObject(QStringLiteral("Layers"), layerNames);
    const TObject linetypes = TableObject(QStringLiteral("Linetypes"), linetypeNames);
    const TObject blocks = TableObject(QStringLiteral("Blocks"), blockNames);
    const TObject textStyles = TableObject(QStringLiteral("TextStyles"), styleNames);
    const TObject registeredApps = TableObject(QStringLiteral("RegisteredApplications"), [] { return QStringList(); });
    registeredApps->Method(QStringLiteral("Add"), [this](QVariantList &aArgs) {
        const QString name = ArgAt(aArgs, 0, "Add").toString();
        if (name.isEmpty())
            throw EOleError(QStringLiteral("Add: an application id needs a name"));
        // SetXData refuses an application id the host does not know, so a caller has to register
        // it here first.
        FHost.RegisterAppId(name);
        return OleVariant(NamedItem(QStringLiteral("RegisteredApplication"), name));
    });

    // Wraps a name function into a property getter that looks the name up at each read. An item
    // obtained earlier keeps the name it was made with.
    auto active = [this](const QString &aKind, std::function<QString()> aName) {
        return [this, aKind, aName] { return OleVariant(NamedItem(aKind, aName())); };
    };

    auto selectionSets = std::make_shared<TCadHostObject>(FHost.SelfCell(), QStringLiteral("SelectionSets"));
    selectionSets->Property(QStringLiteral("Count"), [this] { return QVariant(int(FState->Sets.size())); })
        .Method(QStringLiteral("Item"),
                [this](QVariantList &aArgs) {
                    const QVariant key = ArgAt(aArgs, 0, "Item");
                    if (key.typeId() == QMetaType::QString) {
                        // Returns the stored object and not a new one, so the same set is the same
                        // object each time; Export relies on that when it compares.
                        for (const auto &set : FState->Sets)
                            if (set->Name.compare(key.toString(), Qt::CaseInsensitive) == 0)
                                return OleVariant(set->Object);
                        throw EOleError(QStringLiteral("Item: no selection set named \"%1\"").arg(key.toString()));
                    }
                    const int index = key.toInt() - FHost.ItemBase();
                    if (index < 0 || index >= int(FState->Sets.size()))
                        throw EOleError(QStringLiteral("Item: index %1 out of range").arg(key.toInt()));
                    return OleVariant(FState->Sets.at(size_t(index))->Object);
                })
        .Method(QStringLiteral("Add"), [this](QVariantList &aArgs) {
            const QString name = ArgAt(aArgs, 0, "Add").toString();
            if (name.isEmpty())
                throw EOleError(QStringLiteral("Add: a selection set needs a name"));
            for (const auto &set : FState->Sets)
                if (set->Name.compare(name, Qt::CaseInsensitive) == 0)
                    throw EOleError(QStringLiteral("Add: the selection set \"%1\" exists").arg(name));
            // The name must be set before the object is made, which takes its title from it. The
            // set enters the list last, once it is complete.
            auto set = std::make_shared<TAcadState::TNamedSet>();
            set->Name = name;
            set->Object = SelectionSetObject(set);
            FState->Sets.push_back(set);
            return OleVariant(set->Object);
        });

    auto dictionaries = std::make_shared<TCadHostObject>(FHost.SelfCell(), QStringLiteral("Dictionaries"));
    dictionaries
        ->Method(QStringLiteral("Item"),
                 [this](QVariantList &aArgs) {
                     const QString name = ArgAt(aArgs, 0, "Item").toString();
                     if (!FHost.HasDictionary(name))
                         throw EOleError(QStringLiteral("Item: no dictionary named \"%1\"").arg(name));
                     return OleVariant(DictionaryObject(name));
                 })
        .Method(QStringLiteral("Add"), [this](QVariantList &aArgs) {
            const QString name = ArgAt(aArgs, 0, "Add").toString();
            if (name.isEmpty())
                throw EOleError(QStringLiteral("Add: a dictionary needs a name"));
            // Adding a name that exists is no error and gives the existing dictionary with its
            // records, in contrast to Add for selection sets.
            if (!FHost.HasDictionary(name))
                FHost.AddDictionary(name);
            return OleVariant(DictionaryObject(name));
        });

    // Made once, so that each read of the property gives the same object and Export can recognise
    // it.
    const TObject activeSet = DrawingSetObject(QStringLiteral("CURRENT"));
    const TObject pickfirstSet = DrawingSetObject(QStringLiteral("PICKFIRST"));
    aDocument
        ->Method(QStringLiteral("HandleToObject"),
                 [this, keep = shared_from_this()](QVariantList &aArgs) {
                     const QString handle = ArgAt(aArgs, 0, "HandleToObject").toString();
                     if (handle.isEmpty() || !FHost.EntityByHandle(handle))
                         throw EOleError(QStringLiteral("HandleToObject: no object has the handle \"%1\"").arg(handle));
                     return OleVariant(EntityObject(handle));
                 })
        .Property(QStringLiteral("Layers"), [layers] { return OleVariant(layers); })
        .Property(QStringLiteral("Linetypes"), [linetypes] { return OleVariant(linetypes); })
        .Property(QStringLiteral("Blocks"), [blocks] { return OleVariant(blocks); })
        .Property(QStringLiteral("TextStyles"), [textStyles] { return OleVariant(textStyles); })
        .Property(QStringLiteral("RegisteredApplications"), [registeredApps] { return OleVariant(registeredApps); })
        .Property(QStringLiteral("ActiveLayer"), active(QStringLiteral("Layer"), [host] {
                      const auto layer = host->Drawing()->Get_ActiveLayer();
                      return layer ? layer->Get_Name() : QStringLiteral("0");
                  }))
        .Property(QStringLiteral("ActiveLinetype"), active(QStringLiteral("Linetype"), [host] {
                      const auto linetype = host->Drawing()->Get_ActiveLinetype();
                      return linetype ? linetype->Get_Name() : QStringLiteral("ByLayer");
                  }))
        .Property(QStringLiteral("ActiveTextStyle"), active(QStringLiteral("TextStyle"), [host] {
                      const auto style = host->Drawing()->Get_ActiveTextStyle();
                      return style ? style->Get_Name() : QStringLiteral("Standard");
                  }))
        .Property(QStringLiteral("PickfirstSelectionSet"), [pickfirstSet] { return OleVariant(pickfirstSet); })
        .Property(QStringLiteral("SelectionSets"), [selectionSets] { return OleVariant(selectionSets); })
        .Property(QStringLiteral("Dictionaries"), [dictionaries] { return OleVariant(dictionaries); })
        .Method(QStringLiteral("StartUndoMark"),
                [host](QVariantList &) {
                    host->TraceEvent(QStringLiteral("undo mark start"));
                    return QVariant();
                })
        .Method(QStringLiteral("EndUndoMark"),
                [host](QVariantList &) {
                    host->TraceEvent(QStringLiteral("undo mark end"));
                    return QVariant();
                })
        .Method(QStringLiteral("GetLispVariable"), [host](QVariantList &aArgs) {
            // A variable no program set is nil: no value.
            return host->LispVariable(ArgAt(aArgs, 0, "GetLispVariable").toString());
        })
        // Export(base, "dxf", set) writes the whole drawing, whatever the set holds, as AutoCAD's
        // DXF export does; the set must be one of this document's.
        .Method(QStringLiteral("Export"), [this, host, activeSet, pickfirstSet](QVariantList &aArgs) {
            const QString base = ArgAt(aArgs, 0, "Export").toString();
            const QString kind = ArgAt(aArgs, 1, "Export").toString();
            const TAutomationRef set = OleObject(ArgAt(aArgs, 2, "Export"));
            // The comparison is by object identity: a set deleted earlier, or one with the same
            // name from elsewhere, is refused. The set is checked before the file kind and the
            // name.
            bool ours = set && (set == activeSet || set == pickfirstSet);
            for (const auto &named : FState->Sets)
                ours = ours || (set && !named->Deleted && set == named->Object);
            if (!ours)
                throw EOleError(QStringLiteral("Export: the selection set is not the document's"));
            if (kind.compare(QLatin1String("dxf"), Qt::CaseInsensitive) != 0)
                throw EOleError(QStringLiteral("Export: \"%1\" files are not offered").arg(kind));
            if (base.isEmpty())
                throw EOleError(QStringLiteral("Export: no file name"));
            // The extension is added here, so callers pass the name without it: "plan" is written
            // as "plan.dxf".
            if (!ExportDrawingDxf(*host, base + QStringLiteral(".dxf")))
                throw EOleError(QStringLiteral("Export: the drawing cannot be written to \"%1.dxf\"").arg(base));
            return QVariant();
        });
    // Ares products have no active selection set: the link starts with the pick-first set there.
    if (!FHost.Product().Name.startsWith(QLatin1String("Ares"), Qt::CaseInsensitive))
        aDocument->Property(QStringLiteral("ActiveSelectionSet"), [activeSet] { return OleVariant(activeSet); });

    aApplication->Method(QStringLiteral("ZoomWindow"), [host](QVariantList &aArgs) {
        // Two opposite corners; their z is read but not used, since the view is flat.
        const TCadPoint3D a = ReadPoint(ArgAt(aArgs, 0, "ZoomWindow"), "ZoomWindow");
        const TCadPoint3D b = ReadPoint(ArgAt(aArgs, 1, "ZoomWindow"), "ZoomWindow");
        host->ZoomViewTo(a.X, a.Y, b.X, b.Y);
        return QVariant();
    });
    // Point objects are what the IntelliCAD family's automation takes for points.
    if (FHost.Platform() == cadIcad) {
        auto library = std::make_shared<TCadHostObject>(FHost.SelfCell(), QStringLiteral("Library"));
        library->Method(QStringLiteral("CreatePoint"), [host](QVariantList &aArgs) {
            // x and y are required, z is optional and 0 when left out. The point belongs to the
            // caller and is not added to the drawing.
            return PointObject(*host, {NumberOf(ArgAt(aArgs, 0, "CreatePoint"), "CreatePoint"),
                                       NumberOf(ArgAt(aArgs, 1, "CreatePoint"), "CreatePoint"),
                                       aArgs.size() > 2 ? NumberOf(aArgs.at(2), "CreatePoint") : 0.0});
        });
        aApplication->Property(QStringLiteral("Library"), [library] { return OleVariant(library); });
    }
    // The collection refers weakly to the document object, so it does not prolong its life. Open
    // returns that same object for the new drawing, which works because its members fetch the
    // drawing at each call.
    const std::weak_ptr<TCadHostObject> document = aDocument;
    aDocuments->Method(QStringLiteral("Open"), [host, document](QVariantList &aArgs) {
        const QString path = ArgAt(aArgs, 0, "Open").toString();
        if (!QFileInfo(path).isFile())
            throw EOleError(QStringLiteral("Open: the file \"%1\" does not exist").arg(path));
        try {
            // Failures are raised again as automation errors with the method's name in front, so
            // the caller sees one kind of error. The trace line below is written after a success.
            host->OpenDrawing(path);
        } catch (const Exception &e) {
            throw EOleError(QStringLiteral("Open: %1").arg(e.Message()));
        }
        host->TraceEvent(QStringLiteral("drawing opened ") + CadHostQuote(path));
        return OleVariant(document.lock());
    });
    AddCadHostAcadActiveSettings(FHost, aApplication, aDocument, layers);
    AddCadHostDrawLinesMembers(FHost, aModelSpace, [this](const QString &aHandle) { return EntityObject(aHandle); });
}

QVariant TAcadObjects::PointOut(const TCadPoint3D &aPoint) const
{
    // The host decides the form for all points handed out this way: an object with x, y and z, or
    // an array of three numbers.
    return FHost.PointObjects() ? PointObject(FHost, aPoint) : MakePoint(aPoint);
}

// What the user answers a waiting GetPoint, GetCorner or GetEntity: a click gives the point; a
// right click, Esc or a typed command raise, as AutoCAD's automation raises for them.
TCadHostInput UtilityInput(TDocumentCadHost &aHost, TCadHostInputRequest aRequest)
{
    // Asks the host for the next input and either returns a point or raises, so the callers need
    // not look at the kind of the result.
    const TCadHostInput input = aHost.NextInput(aRequest);
    switch (input.Kind) {
    case TCadHostInput::TKind::Point:
        return input;
    case TCadHostInput::TKind::Command:
        throw EOleError(QStringLiteral("Input is a keyword"));
    case TCadHostInput::TKind::Reset:
    case TCadHostInput::TKind::Escape:
        break;
    }
    throw EOleError(QStringLiteral("User cancelled"));
}

QString PromptArg(const QVariantList &aArgs, int aIndex)
{
    // A missing prompt and one that is no text, such as an empty value for a skipped argument,
    // both count as no prompt. Unlike ArgAt, this does not raise.
    return aIndex < aArgs.size() && aArgs.at(aIndex).typeId() == QMetaType::QString ? aArgs.at(aIndex).toString()
                                                                                      : QString();
}

void TAcadObjects::BuildInput(const TObject &aUtility)
{
    TDocumentCadHost *host = &FHost;
    aUtility
        ->Method(QStringLiteral("GetPoint"),
                 [this, host](QVariantList &aArgs) {
                     // GetPoint(base, prompt): both optional; a base draws the rubber band from it.
                     TCadHostInputRequest request;
                     request.Use = TCadHostInputRequest::TUse::Point;
                     request.Prompt = PromptArg(aArgs, 1);
                     // An argument that is present but empty means that the caller skipped the
                     // base and gave just a prompt, so it must not go to ReadPoint, which would
                     // raise.
                     if (!aArgs.isEmpty() && aArgs.at(0).isValid()) {
                         const TCadPoint3D base = ReadPoint(aArgs.at(0), "GetPoint");
                         request.Taken.push_back({base.X, base.Y, base.Z});
                     }
                     const TCadHostInput input = UtilityInput(*host, request);
                     return PointOut({input.X, input.Y, input.Z});
                 })
        .Method(QStringLiteral("GetCorner"),
                [this, host](QVariantList &aArgs) {
                    const TCadPoint3D base = ReadPoint(ArgAt(aArgs, 0, "GetCorner"), "GetCorner");
                    TCadHostInputRequest request;
                    request.Use = TCadHostInputRequest::TUse::Corner;
                    request.Prompt = PromptArg(aArgs, 1);
                    // The base is required here because a corner is drawn against it; it is passed
                    // on as the point already taken.
                    request.Taken.push_back({base.X, base.Y, base.Z});
                    const TCadHostInput input = UtilityInput(*host, request);
                    return PointOut({input.X, input.Y, input.Z});
                })
        .Method(QStringLiteral("GetEntity"), [this, host](QVariantList &aArgs) {
            // GetEntity(objectOut, pointOut, prompt): the entity under the click (a click on a
            // block reference's entity picks the block reference) and the point picked. A click on
            // nothing raises, as AutoCAD's GetEntity does: the caller asks again if it wants to.
            TCadHostInputRequest request;
            request.Use = TCadHostInputRequest::TUse::Entity;
            request.Prompt = PromptArg(aArgs, 2);
            const TCadHostInput input = UtilityInput(*host, request);
            // The entity is looked up again besides testing for an empty handle, so that
            // EntityObject below works on an entity that exists.
            if (input.Handle.isEmpty() || !host->EntityByHandle(input.Handle))
                throw EOleError(QStringLiteral("No entity selected"));
            // Must be read before the outputs are written: the argument's present content shows
            // whether the caller expects a point object back, even where the host would give an
            // array.
            const bool pointObject = aArgs.size() > 1 && VarIsOleObject(aArgs.at(1));
            while (aArgs.size() < 2)
                aArgs << QVariant();
            const TCadPoint3D point{input.X, input.Y, input.Z};
            aArgs[0] = OleVariant(EntityObject(input.Handle));
            aArgs[1] = pointObject ? PointObject(*host, point) : PointOut(point);
            return QVariant();
        });
}

void TAcadObjects::BuildView(const TObject &aApplication, const TObject &aDocument)
{
    TDocumentCadHost *host = &FHost;
    aApplication->Method(QStringLiteral("ZoomCenter"), [host](QVariantList &aArgs) {
        const TCadPoint3D centre = ReadPoint(ArgAt(aArgs, 0, "ZoomCenter"), "ZoomCenter");
        const double height = NumberOf(ArgAt(aArgs, 1, "ZoomCenter"), "ZoomCenter");
        // A view without height cannot be shown, so zero and negative values are refused before
        // the view changes.
        if (height <= 0)
            throw EOleError(QStringLiteral("ZoomCenter: the height must be above 0"));
        host->SetView(centre.X, centre.Y, height);
        return QVariant();
    });
    // The active viewport shows the host's view: writing its centre moves the view at once.
    auto viewport = std::make_shared<TCadHostObject>(FHost.SelfCell(), QStringLiteral("Viewport"));
    viewport
        ->Property(
            QStringLiteral("Center"),
            [this, host] { return PointOut({host->View().CentreX, host->View().CentreY, 0.0}); },
            [host](const QVariant &aValue) {
                const TCadPoint3D centre = ReadPoint(aValue, "Center");
                // The present height is passed along, so moving the centre pans without zooming.
                host->SetView(centre.X, centre.Y, host->View().Height);
            })
        .Property(QStringLiteral("Width"), [host] { return QVariant(host->View().Width); })
        .Property(QStringLiteral("Height"), [host] { return QVariant(host->View().Height); });
    aDocument
        ->Property(
            QStringLiteral("ActiveViewport"), [viewport] { return OleVariant(viewport); },
            [viewport](const QVariant &aValue) {
                // Setting the viewport back applies it; there is only the one.
                if (OleObject(aValue) != viewport)
                    throw EOleError(QStringLiteral("ActiveViewport: not a viewport of the drawing"));
            })
        .Method(QStringLiteral("Regen"), [](QVariantList &) { return QVariant(); });
}

// Extents of the drawing's model space; an empty drawing gives the inverted box AutoCAD gives.
void DrawingExtents(const TDocumentCadHost &aHost, TCadPoint3D &aMin, TCadPoint3D &aMax)
{
    // Starting with the smallest corner far above the largest lets the first entity set both by
    // plain minimum and maximum. A box from (0,0,0) to (10,5,0) turns them into exactly that box.
    aMin = {1e20, 1e20, 1e20};
    aMax = {-1e20, -1e20, -1e20};
    const std::shared_ptr<ICadModelEntities> modelSpace = aHost.Drawing()->Get_ModelSpace();
    for (int i = 0; i < modelSpace->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = modelSpace->Item(i);
        TCadPoint3D low, high;
        // Entities without extents are skipped. If that holds for all of them, the result is the
        // same inverted box as for an empty drawing.
        if (!entity || !entity->GetBoundingBox(low, high))
            continue;
        aMin = {std::min(aMin.X, low.X), std::min(aMin.Y, low.Y), std::min(aMin.Z, low.Z)};
        aMax = {std::max(aMax.X, high.X), std::max(aMax.Y, high.Y), std::max(aMax.Z, high.Z)};
    }
}

} // namespace

void AddCadHostAcadObjects(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aApplication,
                           const std::shared_ptr<TCadHostObject> &aDocument,
                           const std::shared_ptr<TCadHostObject> &aUtility,
                           const std::shared_ptr<TCadHostObject> &aModelSpace,
                           const std::shared_ptr<TCadHostObject> &aDocuments)
{
    // The builder lives as long as the objects whose members it made.
    auto objects = std::make_shared<TAcadObjects>(aHost);
    // The local pointer ends with this function. The builder lives on through the share that
    // HandleToObject captures in Build; the other members use a plain this and depend on that
    // share, so it must stay.
    objects->Build(aApplication, aDocument, aUtility, aModelSpace, aDocuments);
}

// Answers the variables that follow from the drawing, whatever the case of the name. An empty
// value means that the name is not handled here or that there is no drawing.
QVariant CadHostAcadDrawingVariable(const TDocumentCadHost &aHost, const QString &aName)
{
    const QString name = aName.toUpper();
    const std::shared_ptr<ICadModelDocument> drawing = aHost.Drawing();
    if (!drawing)
        return QVariant();
    if (name == QLatin1String("EXTMIN") || name == QLatin1String("EXTMAX")) {
        TCadPoint3D low, high;
        // Walks the whole model space at each call, so the answer matches the drawing as it is;
        // asking for both corners costs two walks.
        DrawingExtents(aHost, low, high);
        return MakePoint(name == QLatin1String("EXTMIN") ? low : high);
    }
    if (name == QLatin1String("CLAYER")) {
        const auto layer = drawing->Get_ActiveLayer();
        return layer ? layer->Get_Name() : QStringLiteral("0");
    }
    if (name == QLatin1String("CECOLOR")) {
        const int color = drawing->Get_ActiveColor();
        // 256 and 0 are given as words, other colours as the number in text form: 7 becomes "7".
        // SetCadHostAcadDrawingVariable accepts these same forms.
        return color == 256 ? QStringLiteral("BYLAYER") : color == 0 ? QStringLiteral("BYBLOCK") : QString::number(color);
    }
    if (name == QLatin1String("CELWEIGHT"))
        return drawing->Get_ActiveLineweight();
    if (name == QLatin1String("TEXTSIZE"))
        return drawing->Get_ActiveFontHeight();
    return QVariant();
}

// Returns true when the variable was set and false when the name is not one of the drawing's, so
// the caller can look elsewhere. A known name with an unusable value raises instead.
bool SetCadHostAcadDrawingVariable(TDocumentCadHost &aHost, const QString &aName, const QVariant &aValue)
{
    const QString name = aName.toUpper();
    const std::shared_ptr<ICadModelDocument> drawing = aHost.Drawing();
    // Raises and does not return false, as false would let the caller treat the name as unknown.
    if (name == QLatin1String("EXTMIN") || name == QLatin1String("EXTMAX"))
        throw EOleError(QStringLiteral("%1 follows the drawing and cannot be set").arg(name));
    if (name == QLatin1String("CLAYER"))
        drawing->SetActiveLayer(aValue.toString());
    else if (name == QLatin1String("CECOLOR")) {
        // Trimming and upper case make " ByLayer " the same as "BYLAYER". The numbers 256 and 0
        // give the same results as the two words, and the message below shows the caller's own
        // text.
        const QString text = aValue.toString().trimmed().toUpper();
        bool ok = false;
        const int number = text.toInt(&ok);
        if (text == QLatin1String("BYLAYER"))
            drawing->Set_ActiveColor(256);
        else if (text == QLatin1String("BYBLOCK"))
            drawing->Set_ActiveColor(0);
        else if (ok && number >= 0 && number <= 256)
            drawing->Set_ActiveColor(number);
        else
            throw EOleError(QStringLiteral("CECOLOR: \"%1\" is no colour").arg(aValue.toString()));
    } else if (name == QLatin1String("CELWEIGHT"))
        drawing->Set_ActiveLineweight(aValue.toInt());
    else if (name == QLatin1String("TEXTSIZE"))
        drawing->Set_ActiveFontHeight(NumberOf(aValue, "TEXTSIZE"));
    else
        return false;
    return true;
}

