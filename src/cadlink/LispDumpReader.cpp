// The AutoLISP entity dump into CAD-model entities.
#include "LispDumpReader.h"

#include "CadLinkSettings.h"
#include "CadModelImpl.h"
#include "CadModelImplNew.h"
#include "CadModelToolsEx.h"
#include "CadTypesTools.h"
#include "DebugLog.h"
#include "DxfObjectCoordinates.h"
#include "DxfTokenizer.h"
#include "Lang.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// A code line that is no number counts as this code, which no pair has.
constexpr int UnreadableCode = -1000;

// Codes of the pairs the reader uses.
enum TLispGroup : int
{
    // The extended data list comes as one pair; ReadEntityAs takes its whole text and picks it
    // apart by string replacement.
    lgXData = -3,
    // This pair stands ahead of an entity's 0 pair, so meeting it means that the entity being read
    // is over.
    lgEntityName = -1,
    lgType = 0,
};

// The text alignment of a TEXT or ATTRIB from its horizontal (72) and vertical (73 or 74) codes.
int CombinedAlignment(int aH, int aV, int aCurrent)
{
    // Rows are the horizontal code 0 to 2, columns the vertical code 0 to 3. Centre (1) with
    // middle (2) gives table[1][2] = 10; left (0) with top (3) gives 6. The numbers match those
    // that ReadEntityAs derives from an MTEXT attachment.
    static const int table[3][4] = {{0, 12, 9, 6}, {1, 13, 10, 7}, {2, 14, 11, 8}};
    // Horizontal code 4 is "middle" by itself, so the vertical code is not looked at and the
    // result equals centre with middle.
    if (aH == 4)
        return 10;
    // The remaining horizontal codes, such as aligned (3) and fit (5), have no row in the table
    // and fall back to 0.
    if (aH < 0 || aH > 2)
        return 0;
    // An unknown vertical code leaves the alignment the entity already has.
    if (aV < 0 || aV > 3)
        return aCurrent;
    return table[aH][aV];
}

// The extended data of the system's own application, joined into one attribute string: the
// strings and handles in order, a point after "[" written into the brackets.
QString OurXData(QString aValue)
{
    // The value must start with this prefix, which is then cut off by length alone; the caller
    // compares it without regard to case.
    static const QString prefix = QStringLiteral("((ARVEX (1000 . ");
    aValue.remove(0, prefix.size());
    // Handles are relabelled as strings first, so that the next step joins both in one go: "A)
    // (1005 . 2F) (1000 . B)))" becomes "A2FB)))".
    aValue.replace(QLatin1String("(1005 . "), QLatin1String("(1000 . "));
    aValue.remove(QLatin1String(") (1000 . "));
    // The text ends at the first three closing parentheses followed by a blank. Without them the
    // last three characters go, which are the closing parentheses of a trimmed value.
    const qsizetype end = aValue.indexOf(QLatin1String("))) "));
    if (end >= 0)
        aValue.truncate(end);
    else
        aValue.chop(3);
    // The point right after "[" has to be handled before the general case below, which would leave
    // a blank behind the bracket. "P=[) (1011 1.0 2.0 0.0]" becomes "P=[1.0 2.0 0.0]".
    aValue.replace(QLatin1String("[) (1011 "), QLatin1String("["));
    // Further points are set apart by one blank, as the numbers within a point are.
    aValue.replace(QLatin1String(") (1011 "), QLatin1String(" "));
    return QString(aValue.constData(), aValue.size()); // no capacity kept from the long line
}

// The older attribute tool's "{" name value "}" groups as name=value items.
QString OldToolXData(QString aValue, qsizetype aPrefixLength)
{
    // What is left starts with the first name. Two groups then read "N1) (1000 . V1) (1002 . })
    // (1002 . {) (1000 . N2) (1000 . V2) (1002 . })))" and end as "N1=V1;N2=V2".
    aValue.remove(0, aPrefixLength);
    aValue.replace(QLatin1String("(1005 . "), QLatin1String("(1000 . "));
    // The border between groups must go before the next replacement: it ends in ") (1000 . "
    // itself and would otherwise be broken up into a stray "=".
    aValue.replace(QLatin1String(") (1002 . }) (1002 . {) (1000 . "), QLatin1String(";"));
    aValue.replace(QLatin1String(") (1000 . "), QLatin1String("="));
    aValue.remove(QLatin1String(") (1002 . })))"));
    return QString(aValue.constData(), aValue.size());
}

// The entity kinds the reader tells apart, from the 0 pair's value.
enum TLispKind : int
{
    lkOther,
    lkVertex,
    lkText,
    lkMText,
    lkAttrib,
    lkInsert,
    lkArc,
    lkCircle,
    lkLwPolyline,
    lkPolyline,
    lkMLine,
    lkSpline,
    lkFace,
    lkLine,
    lkPoint,
    lkEllipse,
};

constexpr std::pair<std::string_view, TLispKind> LispKinds[] = {
    {"VERTEX", lkVertex},     {"TEXT", lkText},   {"MTEXT", lkMText},   {"ATTRIB", lkAttrib},
    {"INSERT", lkInsert},     {"ARC", lkArc},     {"CIRCLE", lkCircle}, {"LWPOLYLINE", lkLwPolyline},
    {"POLYLINE", lkPolyline}, {"MLINE", lkMLine}, {"SPLINE", lkSpline}, {"3DFACE", lkFace},
    {"LINE", lkLine},         {"POINT", lkPoint}, {"ELLIPSE", lkEllipse},
};

// Compares the whole name and its case, so "TEXT" does not match "MTEXT". This overload spares the
// conversion to QString for plain ASCII values.
int KindOfName(std::string_view aName)
{
    for (const auto &[name, kind] : LispKinds)
        if (aName == name)
            return kind;
    // A name outside the table, such as SEQEND, gets lkOther, and ReadAll then passes over its
    // pairs.
    return lkOther;
}

// The same lookup for values that had to be decoded first; both overloads share one table, so a
// new kind is added in one place.
int KindOfName(const QString &aName)
{
    for (const auto &[name, kind] : LispKinds)
        if (aName == QLatin1String(name.data(), qsizetype(name.size())))
            return kind;
    return lkOther;
}

// The text of a number on a line known to be ASCII: as TDumpLineReader::RawToFloat.
bool AsciiToFloat(std::string_view aText, double &aValue)
{
    size_t b = 0, e = aText.size();
    while (b < e && DumpIsAsciiBlank(aText[b]))
        ++b;
    while (e > b && DumpIsAsciiBlank(aText[e - 1]))
        --e;
    // Empty text and text of 128 characters or more are refused before any parsing.
    return b < e && e - b < 128 && dxfparse::ParseDouble(aText.substr(b, e - b), aValue);
}

// A code line in its usual form, digits after an optional minus sign; false for any other form,
// which the general parse then reads.
bool PlainCode(std::string_view aText, int &aValue)
{
    // i is the index of the first digit: 1 after a minus sign, else 0.
    size_t i = !aText.empty() && aText[0] == '-' ? 1 : 0;
    // Refuses empty text and a lone minus sign. The limit of six digits keeps the sum below within
    // int, at 999999 at most.
    if (aText.size() <= i || aText.size() - i > 6)
        return false;
    int value = 0;
    for (; i < aText.size(); ++i) {
        // Blanks count as another form too, so a padded code such as " 10" goes to RawToInt in
        // ReadPair.
        const char c = aText[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    aValue = aText[0] == '-' ? -value : value;
    return true;
}

// Shared names are kept up to this many, each at most this long: the dump bounds neither.
constexpr size_t MaxSharedNames = 4096;
constexpr size_t MaxSharedNameBytes = 256;
// Room made at once for at most this many announced vertices; more grow as they come.
constexpr int MaxReservedVertices = 65536;

} // namespace

// The interfaces of one entity: found by its class where the reader made it, else asked of it.
struct TLispDumpReader::TViews
{
    // None of these pointers owns anything: the caller must keep the entity alive while the views
    // are in use. A null view means that the entity has no such interface.
    ICadModelEntity *Entity = nullptr;
    ICadModelTextEntity *Text = nullptr;
    ICadModelSymbolEntity *Symbol = nullptr;
    ICadModelCircleEntity *Circle = nullptr;
    ICadModelArcEntity *Arc = nullptr;
    ICadModelVertexListEntity *Vertices = nullptr;
    ICadModelPolyarcEntity *Polyarc = nullptr;
    ICadModelInsertionPointEntity *Placed = nullptr;
    ICadModelRotatedEntity *Rotated = nullptr;
    // The vertex and bulge lists themselves, to make room for the vertices announced.
    TSimplePointList *Points = nullptr;
    std::vector<double> *Bulges = nullptr;
};

namespace {

// Resolved at compile time: a plain conversion to the base class, or null where the class does not
// have the interface.
template<typename TInterface, typename TEntity>
TInterface *ViewOf(TEntity *aEntity)
{
    if constexpr (std::is_base_of_v<TInterface, TEntity>)
        return aEntity;
    else
        return nullptr;
}

// The views of an entity the reader made: no run-time cast.
template<typename TEntity>
TLispDumpReader::TViews ViewsOf(TEntity *aEntity)
{
    TLispDumpReader::TViews v;
    v.Entity = aEntity;
    v.Text = ViewOf<ICadModelTextEntity>(aEntity);
    v.Symbol = ViewOf<ICadModelSymbolEntity>(aEntity);
    v.Circle = ViewOf<ICadModelCircleEntity>(aEntity);
    v.Arc = ViewOf<ICadModelArcEntity>(aEntity);
    v.Vertices = ViewOf<ICadModelVertexListEntity>(aEntity);
    v.Polyarc = ViewOf<ICadModelPolyarcEntity>(aEntity);
    v.Placed = ViewOf<ICadModelInsertionPointEntity>(aEntity);
    v.Rotated = ViewOf<ICadModelRotatedEntity>(aEntity);
    // These two tests must be "if constexpr": the list members do not exist in the other classes,
    // and the calls would not compile for them.
    if constexpr (std::is_base_of_v<CmVertexListEntity, TEntity>)
        v.Points = &aEntity->CoordinatesPointList();
    if constexpr (std::is_base_of_v<CmPolyarcEntity, TEntity>)
        v.Bulges = &aEntity->Bulges;
    return v;
}

// For an entity handed in from outside, whose class is known only at run time.
TLispDumpReader::TViews ViewsByCast(ICadModelEntity *aEntity)
{
    TLispDumpReader::TViews v;
    v.Entity = aEntity;
    v.Text = dynamic_cast<ICadModelTextEntity *>(aEntity);
    v.Symbol = dynamic_cast<ICadModelSymbolEntity *>(aEntity);
    v.Circle = dynamic_cast<ICadModelCircleEntity *>(aEntity);
    v.Arc = dynamic_cast<ICadModelArcEntity *>(aEntity);
    v.Vertices = dynamic_cast<ICadModelVertexListEntity *>(aEntity);
    v.Polyarc = dynamic_cast<ICadModelPolyarcEntity *>(aEntity);
    v.Placed = dynamic_cast<ICadModelInsertionPointEntity *>(aEntity);
    v.Rotated = dynamic_cast<ICadModelRotatedEntity *>(aEntity);
    // The lists belong to the concrete classes, not to the interfaces. For an entity of another
    // class they stay null, and ReadEntityAs just makes no room in advance.
    if (auto *list = dynamic_cast<CmVertexListEntity *>(aEntity))
        v.Points = &list->CoordinatesPointList();
    if (auto *arcs = dynamic_cast<CmPolyarcEntity *>(aEntity))
        v.Bulges = &arcs->Bulges;
    return v;
}

} // namespace

TLispDumpReader::TLispDumpReader(TDumpLineReader &aF) : F(aF) {}

// Lines are read undecoded: a code and most values are numbers, parsed from the bytes; only the
// values kept as text are decoded.
bool TLispDumpReader::ReadPair(int &aCode)
{
    // The code is parsed before the value line is read, so nothing relies on this view after the
    // second read.
    std::string_view code;
    if (!F.ReadRawLine(code))
        return false;
    // The quick form is tried first, then the general parse. When both fail the value line is
    // still read below, so codes and values stay in step and just this pair is ignored.
    if (!PlainCode(code, aCode) && !F.RawToInt(code, aCode))
        aCode = UnreadableCode;
    // A code at the very end without its value ends the dump.
    return F.ReadRawLine(FRawValue);
}

// The value of the last pair read, without blanks at its ends. ASCII bytes are the same in Latin-1
// and need no decoding; other values go through the reader's code page.
QString TLispDumpReader::Value()
{
    std::string_view text;
    if (DumpTrimmedAsciiBytes(FRawValue, text))
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    return F.Decode(FRawValue).trimmed();
}

// Keeps the blanks at both ends, which the chunks of a long MTEXT need to join up correctly.
QString TLispDumpReader::UntrimmedValue()
{
    return F.Decode(FRawValue);
}

// The value as one text shared by every entity that carries the same name.
QString TLispDumpReader::SharedValue()
{
    // The key is the raw line, neither trimmed nor decoded, so a repeated name is found without
    // building a QString.
    const auto it = FNames.find(FRawValue);
    if (it != FNames.end())
        return it->second;
    // Past either limit the caller still gets the right text, only not a shared one.
    if (FNames.size() >= MaxSharedNames || FRawValue.size() > MaxSharedNameBytes)
        return Value();
    // The key is a copy of the bytes, since FRawValue is only a view of the current line.
    return FNames.emplace(std::string(FRawValue), Value()).first->second;
}

// Does not return: the callers go on as if the value were good. ReadAll catches the exception and
// drops the one entity, while ReadEntity lets it out to its caller.
void TLispDumpReader::FailValue(int aCode)
{
    throw ELispDumpValueError(TranslateUserMsg(QStringLiteral("msgLispDumpBadValue"),
                                               QStringLiteral("Plik zrzutu \"%1\", wiersz %2: grupa %3 nie jest liczbą: \"%4\""))
                                  .arg(F.FileName())
                                  .arg(F.LineNumber())
                                  .arg(aCode)
                                  .arg(Value()),
                              F.FileName(), F.LineNumber());
}

// For values the entity cannot do without. Where a bad number may be ignored, as with a bulge,
// ReadEntityAs calls RawToFloat itself.
double TLispDumpReader::NumberValue(int aCode)
{
    double v = 0.0;
    if (!F.RawToFloat(FRawValue, v))
        FailValue(aCode);
    return v;
}

// The raising counterpart for whole numbers; colour, lineweight and the announced vertex count use
// RawToInt directly and put up with bad text.
int TLispDumpReader::IntegerValue(int aCode)
{
    int v = 0;
    if (!F.RawToInt(FRawValue, v))
        FailValue(aCode);
    return v;
}

// A point value: two or three numbers in parentheses; Z is the elevation when not given. False
// for a value that is no point; a point whose numbers are none raises.
bool TLispDumpReader::ValueToPoint(int aCode, TCadPoint3D &aPoint)
{
    // Z starts as the current elevation and is overwritten only by a third number: "(1.0 2.0)" at
    // elevation 5 gives (1, 2, 5).
    double c[3] = {0.0, 0.0, FElevation};
    int count = 0;
    std::string_view text;
    if (DumpTrimmedAsciiBytes(FRawValue, text)) {
        if (text.empty() || text.front() != '(')
            return false;
        text.remove_prefix(1);
        // The closing parenthesis may be missing; the numbers are read all the same.
        if (!text.empty() && text.back() == ')')
            text.remove_suffix(1);
        for (size_t i = 0; i < text.size();) {
            // Runs of blanks count as one separator, as SkipEmptyParts does in the other branch.
            if (text[i] == ' ') {
                ++i;
                continue;
            }
            size_t end = text.find(' ', i);
            if (end == std::string_view::npos)
                end = text.size();
            // The count is tested first, so a fourth number raises before c would be indexed past
            // its end.
            if (count == 3 || !AsciiToFloat(text.substr(i, end - i), c[count]))
                FailValue(aCode);
            ++count;
            i = end;
        }
    } else {
        // Bytes outside ASCII: the decoded text decides, blanks of the code page included.
        const QString value = Value();
        if (!value.startsWith(QLatin1Char('(')))
            return false;
        QString inner = value.mid(1);
        if (inner.endsWith(QLatin1Char(')')))
            inner.chop(1);
        const QStringList parts = inner.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Has to come before the loop, which writes into c without a check of its own.
        if (parts.size() > 3)
            FailValue(aCode);
        for (const QString &part : parts)
            if (!DumpTextToFloat(part, c[count++]))
                FailValue(aCode);
    }
    // A value with an opening parenthesis but fewer than two numbers, such as "()", is a damaged
    // point and raises rather than returning false.
    if (count < 2)
        FailValue(aCode);
    aPoint = TCadPoint3D{c[0], c[1], c[2]};
    return true;
}

// The kind named by a 0 pair's value.
int TLispDumpReader::KindOfValue()
{
    // Most names need no QString at all; only a value with bytes outside ASCII is decoded and
    // compared as text.
    std::string_view text;
    if (DumpTrimmedAsciiBytes(FRawValue, text))
        return KindOfName(text);
    return KindOfName(Value());
}

// Counts and logs, nothing more: the caller must drop the entity and go on. aLine is the line of
// the entity's type, not the one where reading failed. Kinds the model does not take are not
// counted here.
void TLispDumpReader::Skip(const QString &aWhat, qint64 aLine)
{
    ++FSkipped;
    DebugLog(QStringLiteral("AutoLISP dump \"%1\", line %2: entity skipped, %3")
                 .arg(F.FileName())
                 .arg(aLine)
                 .arg(aWhat));
}

// Reads the pairs of one entity whose 0 pair has already been read. Entity must not be null and
// its class must suit TypeName: a 3DFACE needs a vertex list and an INSERT a symbol. A bad value
// raises to the caller and leaves the entity partly filled.
void TLispDumpReader::ReadEntity(const QString &TypeName, const std::shared_ptr<ICadModelEntity> &Entity)
{
    ReadEntityAs(KindOfName(TypeName), ViewsByCast(Entity.get()));
}

// Applies the pairs as they come up to the next entity name pair or the end of the dump. What
// depends on several pairs (ellipse, text alignment, extrusion) is collected in locals and members
// and settled after the loop.
void TLispDumpReader::ReadEntityAs(int aKind, const TViews &aViews)
{
    const bool isVertex = aKind == lkVertex;
    const bool isText = aKind == lkText;
    const bool isMText = aKind == lkMText;
    const bool isAttrib = aKind == lkAttrib;
    const bool isInsert = aKind == lkInsert;
    const bool isArc = aKind == lkArc;
    const bool isCircle = aKind == lkCircle;
    const bool isLwPolyline = aKind == lkLwPolyline;
    const bool isPolyline = aKind == lkPolyline;
    const bool isMLine = aKind == lkMLine;
    const bool isSpline = aKind == lkSpline;
    const bool isFace = aKind == lkFace;
    const bool isLine = aKind == lkLine;
    const bool isPoint = aKind == lkPoint;
    const bool isEllipse = aKind == lkEllipse;

    ICadModelEntity *const Entity = aViews.Entity;
    ICadModelTextEntity *const text = aViews.Text;
    ICadModelSymbolEntity *const symbol = aViews.Symbol;
    ICadModelCircleEntity *const circle = aViews.Circle;
    ICadModelArcEntity *const arc = aViews.Arc;
    ICadModelVertexListEntity *const vertices = aViews.Vertices;
    ICadModelPolyarcEntity *const polyarc = aViews.Polyarc;
    ICadModelInsertionPointEntity *const placed = aViews.Placed;

    // The dump leaves out properties that are "by layer", so these values must be set before the
    // pairs are read: colour 256 and lineweight -1 both mean that. A VERTEX needs none, as ReadAll
    // takes only its point and bulge.
    if (!isVertex) {
        Entity->Set_Color(256);
        Entity->Set_Linetype(QStringLiteral("BYLAYER"));
        Entity->Set_Lineweight(-1);
    }
    // These members outlive the entity. Without the reset, the elevation of one polyline would
    // become the Z of later points, and its extrusion would mirror the next entity.
    FElevation = 0.0;
    FExtrusion[0] = FExtrusion[1] = 0.0;
    FExtrusion[2] = 1.0;
    // A vertex list grown one vertex at a time reallocates and keeps spare room.
    auto reserve = [&aViews](int aVertices) {
        // Room is added to what the list already holds, since the entity may come in with
        // vertices.
        if (aViews.Points)
            aViews.Points->SetCapacity(aViews.Points->Count() + aVertices);
        if (aViews.Bulges)
            aViews.Bulges->reserve(aViews.Bulges->size() + size_t(aVertices));
    };
    // A LINE has its two ends in groups 10 and 11.
    if (isLine)
        reserve(2);

    QString mtextChunks;
    // The alignment codes come in separate pairs and mean something only together, so they wait
    // until the loop is over.
    int h = 0, v = 0, attachment = 0;
    // An ellipse's groups: its major axis end relative to the centre, ratio, start and end.
    double axisX = 0.0, axisY = 0.0, ratio = 1.0, startParam = 0.0, endParam = 2.0 * std::numbers::pi;
    // Tells an MTEXT that ended without a group 1 from one whose group 1 has already completed the
    // text.
    bool seenText = false;

    int code = 0;
    while (ReadPair(code)) {
        // The pair is used up here, which leaves the next entity's 0 pair for ReadAll to find.
        if (code == lgEntityName)
            break;
        switch (code) {
        case 1:
            if (text) {
                // Blanks where AutoCAD cut a long text into chunks belong to the text.
                QString s = isMText && !mtextChunks.isEmpty() ? mtextChunks + UntrimmedValue() : Value();
                // "%%u" switches underlining in AutoCAD text and is no part of the visible text.
                s.remove(QLatin1String("%%u"));
                text->Set_TextString(s);
                seenText = true;
            }
            break;
        case 3:
            // A long MTEXT comes in chunks of group 3 ahead of its group 1.
            if (isMText)
                mtextChunks += UntrimmedValue();
            break;
        case 2:
            // The same code is the block name of an INSERT, the tag of an ATTRIB and the style
            // name of an MLINE. The tag is kept in the attribute's extended data string.
            if (symbol)
                symbol->Set_Name(SharedValue());
            else if (isAttrib)
                Entity->Set_XDataString(SharedValue());
            else if (isMLine)
                Entity->Set_Linetype(SharedValue());
            break;
        case 5:
            // Handles differ from entity to entity, so sharing them would only fill up the name
            // table.
            if (!isVertex)
                Entity->Set_Handle(Value());
            break;
        case 6:
            if (!isVertex)
                Entity->Set_Linetype(SharedValue());
            break;
        case 8:
            if (!isVertex)
                Entity->Set_LayerName(SharedValue());
            break;
        case 10:
        case 11:
        case 12:
        case 13: {
            TCadPoint3D p;
            // A value without an opening parenthesis is passed over; one with bad numbers raises
            // from ValueToPoint.
            if (!ValueToPoint(code, p))
                break;
            // Group 11 of an ellipse is a vector from the centre, not a position, so it is kept
            // aside for SetEllipseFromDxf.
            if (isEllipse) {
                if (code == 10 && placed)
                    placed->Set_InsertionPoint(p);
                else if (code == 11) {
                    axisX = p.X;
                    axisY = p.Y;
                }
                break;
            }
            // Groups 12 and 13 of a SPLINE are tangents, and those of an MLINE are directions, so
            // they must not become vertices. An MLINE's group 10 is its start point and is left
            // out, as group 11 carries the vertices.
            if (isLine || isLwPolyline || isVertex || (isSpline && code <= 11) || (isMLine && code == 11)) {
                if (vertices)
                    vertices->AppendVertex(p);
            } else if (isFace) {
                if (code < 13) {
                    vertices->AppendVertex(p);
                } else {
                    // The fourth corner adds a vertex only where it is not a repeated one.
                    const int count = vertices->Get_VertexCount();
                    // Corners A, B, C, C give three vertices, and so do A, B, C, A. Closing the
                    // polyline supplies the last edge.
                    if (count > 0 && !SameCadPoint3D(p, vertices->Get_Vertex(0)) &&
                        !SameCadPoint3D(p, vertices->Get_Vertex(count - 1)))
                        vertices->AppendVertex(p);
                }
            } else if (isInsert || isPoint || isCircle || isArc) {
                if (placed)
                    placed->Set_InsertionPoint(p);
            } else if ((isText || isAttrib || (isMText && code == 10)) && (p.X != 0.0 || p.Y != 0.0)) {
                // The last point that is not zero in X and Y wins, so the alignment point (11)
                // replaces the start point (10). A left-aligned TEXT has (0.0 0.0 0.0) in group
                // 11, which must not move it to the origin. For an MTEXT only group 10 counts, as
                // its 11 is a direction.
                if (placed)
                    placed->Set_InsertionPoint(p);
            }
            break;
        }
        case 38:
            // The points of an LWPOLYLINE have only X and Y; ValueToPoint takes Z from here. This
            // works because group 38 precedes the vertices.
            if (isLwPolyline)
                FElevation = NumberValue(code);
            break;
        case 40:
            // The ellipse is tested first: here the group is the ratio of minor to major axis,
            // held until the ellipse is built.
            if (isEllipse)
                ratio = NumberValue(code);
            else if (text)
                text->Set_Height(NumberValue(code));
            else if (circle)
                circle->Set_Radius(NumberValue(code));
            break;
        case 41:
            if (isEllipse) {
                startParam = NumberValue(code);
            } else if (symbol) {
                const double scale = NumberValue(code);
                // X, Y and Z start out equal; groups 42 and 43 come later and replace Y and Z.
                // With 41 = 2 and 42 = 3 and no 43, the scales are 2, 3 and 2.
                symbol->Set_XScale(scale);
                symbol->Set_YScale(scale);
                symbol->Set_ZScale(scale);
            } else if (text && (isText || isAttrib)) {
                const double factor = NumberValue(code);
                // A factor of zero or less is ignored and the entity keeps the one it has.
                if (factor > 0)
                    text->Set_ScaleFactor(factor);
            }
            break;
        case 42:
            if (isEllipse) {
                endParam = NumberValue(code);
            } else if (symbol) {
                symbol->Set_YScale(NumberValue(code));
            } else if (isLwPolyline || isVertex) {
                double bulge = 0.0;
                // A bulge belongs to the vertex appended last, so its pair must follow that
                // vertex's group 10. An unreadable bulge is ignored and the segment stays
                // straight.
                if (polyarc && polyarc->Get_VertexCount() > 0 && F.RawToFloat(FRawValue, bulge))
                    polyarc->SetBulge(polyarc->Get_VertexCount() - 1, bulge);
            }
            break;
        case 43:
            if (symbol)
                symbol->Set_ZScale(NumberValue(code));
            break;
        case 48: {
            const double scale = NumberValue(code);
            if (scale > 0)
                Entity->Set_LinetypeScale(scale);
            break;
        }
        case 50:
            // AutoLISP gives angles in radians, and they are stored that way, without the
            // conversion that degrees in a DXF file would need.
            if (symbol)
                symbol->Set_Rotation(NumberValue(code));
            else if (text)
                text->Set_Rotation(NumberValue(code));
            else if (arc)
                arc->Set_StartAngle(NumberValue(code));
            break;
        case 51:
            if (arc) {
                // The sweep needs the start angle, so group 50 must come before 51. An end below
                // the start crosses zero and gains a full turn: from 5.5 to 1.0 the sweep is 1.0 -
                // 5.5 + 6.283 = 1.783.
                const double start = arc->Get_StartAngle();
                const double end = NumberValue(code);
                arc->Set_SweepAngle(end - start + (end < start ? 2.0 * std::numbers::pi : 0.0));
            }
            break;
        case 62:
            if (!isVertex) {
                int color = 0;
                // A colour that cannot be read falls back to "by layer" instead of costing the
                // whole entity.
                Entity->Set_Color(qint16(F.RawToInt(FRawValue, color) ? color : 256));
            }
            break;
        case 70:
            // Only the lowest bit means closed: 129 is a closed polyline, 128 an open one.
            if ((isLwPolyline || isPolyline) && vertices)
                vertices->Set_Closed((IntegerValue(code) & 1) != 0);
            break;
        case 71:
            // An MLINE has its closed flag in the second bit: 3 is closed, 1 is open.
            if (isMLine && vertices)
                vertices->Set_Closed((IntegerValue(code) & 2) != 0);
            else if (isMText)
                attachment = IntegerValue(code);
            break;
        case 72:
            if (isText || isAttrib)
                h = IntegerValue(code);
            break;
        case 73:
            // The vertical code is group 73 in a TEXT but 74 in an ATTRIB, where 73 means
            // something else.
            if (isText)
                v = IntegerValue(code);
            break;
        case 74:
            if (isAttrib)
                v = IntegerValue(code);
            break;
        case 90:
            if (isMText && text) {
                text->Set_Mask(IntegerValue(code) >= 1);
            } else if (isLwPolyline) {
                int count = 0;
                // The count is only a hint for making room; the vertices themselves decide how
                // many there are. With 100000 announced, room is made for 65536 and the list grows
                // from there.
                if (F.RawToInt(FRawValue, count) && count > 0)
                    reserve(std::min(count, MaxReservedVertices));
            }
            break;
        case 210: {
            TCadPoint3D p;
            const double elevation = FElevation;
            // A direction given with two numbers must get Z = 1, not the elevation, so the default
            // of ValueToPoint is swapped for this call and put back for the points that may
            // follow. If the call raises, the reset at the start of the next entity restores it.
            FElevation = 1.0;
            const bool given = ValueToPoint(code, p);
            FElevation = elevation;
            if (given) {
                FExtrusion[0] = p.X;
                FExtrusion[1] = p.Y;
                FExtrusion[2] = p.Z;
            }
            break;
        }
        case 370:
            if (!isVertex) {
                int weight = 0;
                Entity->Set_Lineweight(F.RawToInt(FRawValue, weight) ? weight : -1);
            }
            break;
        case lgXData: {
            static const QString ourPrefix = QStringLiteral("((ARVEX (1000 . ");
            // Trimmed on purpose: OurXData may count on the closing parentheses being the last
            // characters.
            const QString value = Value();
            if (value.startsWith(ourPrefix, Qt::CaseInsensitive)) {
                Entity->Set_XDataString(OurXData(value));
            } else {
                const QString oldPrefix = QStringLiteral("((") + CadOldAttributeAppId + QStringLiteral(" (1002 . {) (1000 . ");
                if (value.startsWith(oldPrefix))
                    Entity->Set_XDataString(OldToolXData(value, oldPrefix.size()));
            }
            break;
        }
        default: break;
        }
    }

    // Built only now, as centre, axis, ratio and both parameters must be known together.
    if (isEllipse) {
        auto *ellipse = dynamic_cast<ICadModelEllipseEntity *>(Entity);
        // Without group 11 the axis is still (0, 0), which has no direction, so such an ellipse
        // raises and ReadAll skips it.
        if (!ellipse || std::hypot(axisX, axisY) <= 0.0 || ratio <= 0.0)
            throw ELispDumpValueError(TranslateUserMsg(QStringLiteral("msgLispDumpEllipseWithoutAxes"),
                                                       QStringLiteral("Plik zrzutu \"%1\", wiersz %2: elipsa bez osi"))
                                          .arg(F.FileName())
                                          .arg(F.LineNumber()),
                                      F.FileName(), F.LineNumber());
        // The extrusion's Z goes along, so an ellipse has no branch of its own among the mirrored
        // kinds below.
        SetEllipseFromDxf(*ellipse, placed ? placed->Get_InsertionPoint() : TCadPoint3D{}, axisX, axisY, ratio, startParam,
                          endParam, FExtrusion[2]);
    }

    if (text) {
        if (isMText) {
            // An MTEXT may have group 3 chunks and no group 1; the chunks are then the whole text.
            if (!seenText && !mtextChunks.isEmpty()) {
                mtextChunks.remove(QLatin1String("%%u"));
                text->Set_TextString(mtextChunks);
            }
            // Attachments 1 to 9 become 6 to 14 on the scale of CombinedAlignment: top left 1
            // gives 6, middle centre 5 gives 10. Without a valid attachment the alignment stays as
            // it was.
            if (attachment >= 1 && attachment <= 9)
                text->Set_Alignment(attachment + 5);
        } else if (isText || isAttrib) {
            text->Set_Alignment(CombinedAlignment(h, v, text->Get_Alignment()));
        }
    }

    // An entity seen from below lies where the DXF reader puts it: a polyline, circle or arc is
    // mirrored (X and Z turn over, arcs run the other way); texts and block references are
    // placed through their object coordinate system.
    const bool fromBelow = FExtrusion[2] < 0;
    // A POLYLINE is not handled here: its vertices have not been read yet, so ReadAll mirrors them
    // as they come. Here (3, 4, 5) becomes (-3, 4, -5) and a bulge of 0.5 becomes -0.5.
    if (isLwPolyline && fromBelow && vertices) {
        for (int i = 0; i < vertices->Get_VertexCount(); ++i) {
            TCadPoint3D p = vertices->Get_Vertex(i);
            p.X = -p.X;
            p.Z = -p.Z;
            vertices->Set_Vertex(i, p);
            if (polyarc)
                polyarc->SetBulge(i, -polyarc->GetBulge(i));
        }
    } else if ((isCircle || isArc) && fromBelow && circle) {
        TCadPoint3D c = circle->Get_InsertionPoint();
        c.X = -c.X;
        c.Z = -c.Z;
        circle->Set_InsertionPoint(c);
        if (arc) {
            // Mirroring X sends an angle a to pi - a. An arc from 0 with a sweep of pi/2 then
            // starts at pi and sweeps -pi/2. The sweep is read before the start angle changes.
            const double sweep = arc->Get_SweepAngle();
            arc->Set_StartAngle(std::numbers::pi - arc->Get_StartAngle());
            arc->Set_SweepAngle(-sweep);
        }
    } else if (isText || isAttrib || isMText || isInsert) {
        // Uses the whole extrusion, not just the sign of its Z, so tilted texts and block
        // references are placed as well.
        const TDxfOcs ocs = DxfOcsFromExtrusion(FExtrusion[0], FExtrusion[1], FExtrusion[2]);
        ICadModelRotatedEntity *const rotated = aViews.Rotated;
        if (!ocs.World && rotated) {
            TCadPoint3D p = rotated->Get_InsertionPoint();
            // The coordinate system functions work in degrees, the model in radians; the result is
            // converted back below.
            double degrees = rotated->Get_Rotation() * 180.0 / std::numbers::pi;
            if (isInsert) {
                // Placing a block reference may change its X scale along with its point and
                // rotation, so the scale is written back too.
                double xScale = symbol->Get_XScale();
                DxfOcsPlaceInsert(ocs, p.X, p.Y, p.Z, degrees, xScale);
                symbol->Set_XScale(xScale);
            } else {
                // An MTEXT's point is in world coordinates already; its rotation is not.
                if (!isMText)
                    DxfOcsToWorld(ocs, p.X, p.Y, p.Z);
                degrees = DxfOcsAngleToWorld(ocs, degrees);
            }
            rotated->Set_InsertionPoint(p);
            rotated->Set_Rotation(degrees * std::numbers::pi / 180.0);
        }
    }
}

// Goes from one 0 pair to the next and lets ReadEntityAs use up the pairs between. A bad value
// costs only its own entity. Returns null when the dump starts with a VERTEX or gives no entity.
std::shared_ptr<ICadModelEntities> TLispDumpReader::ReadAll()
{
    FSkipped = 0;
    auto E = NewCmObject<CmEntities>();
    std::shared_ptr<ICadModelEntity> lastEntity;
    // The last entity's vertex lists, for the VERTEXes that follow it.
    ICadModelVertexListEntity *lastVertices = nullptr;
    ICadModelPolyarcEntity *lastPolyarc = nullptr;
    // Stays the same through entities of other kinds; only the next INSERT replaces or clears it.
    std::shared_ptr<ICadModelSymbolEntity> lastInsert;
    bool firstEntity = true;
    // The VERTEXes of a 2D polyline seen from below are mirrored as it is.
    bool mirrorVertices = false;
    // Index in the result and bulge list of polylines that may become plain. The pointers and
    // indexes hold only while the entities live and the result keeps its order.
    std::vector<std::pair<int, const std::vector<double> *>> polyarcs;
    auto forgetLast = [&] {
        lastEntity.reset();
        lastVertices = nullptr;
        lastPolyarc = nullptr;
    };

    int code = 0;
    while (ReadPair(code)) {
        // Also passes over what remains of an entity that failed halfway or is of a kind not
        // taken.
        if (code != lgType)
            continue;
        // Kept now, because reading the entity moves the line number on.
        const qint64 line = F.LineNumber();
        const int kind = KindOfValue();
        if (kind == lkVertex) {
            // Reached only before any other kind has been seen.
            if (firstEntity)
                return nullptr; // no dump of entities starts with a vertex
            if (!lastEntity) {
                Skip(QStringLiteral("a VERTEX without its polyline"), line);
                continue;
            }
            // Read aside, so that a vertex that cannot be read leaves the polyline as it was.
            auto vertex = NewCmObject<CmPolyarcEntity>();
            try {
                ReadEntityAs(kind, ViewsOf(vertex.get()));
            } catch (const ELispDumpValueError &e) {
                Skip(e.Message(), line);
                continue;
            }
            // When the last entity has no vertex list, the loop does not run and the vertex is
            // dropped without being counted as skipped.
            for (int i = 0; lastVertices && i < vertex->Get_VertexCount(); ++i) {
                TCadPoint3D p = vertex->Get_Vertex(i);
                double bulge = vertex->GetBulge(i);
                if (mirrorVertices) {
                    p.X = -p.X;
                    p.Z = -p.Z;
                    bulge = -bulge;
                }
                lastVertices->AppendVertex(p);
                // The vertex just appended is the last one, since both pointers lead to the same
                // entity. A zero bulge is what a straight segment means, so nothing is set for it.
                if (lastPolyarc && bulge != 0.0)
                    lastPolyarc->SetBulge(lastPolyarc->Get_VertexCount() - 1, bulge);
            }
            continue;
        }
        firstEntity = false;

        if (kind == lkAttrib) {
            if (!lastInsert) {
                Skip(QStringLiteral("an ATTRIB without its block reference"), line);
                continue;
            }
            // Read aside like a VERTEX: a bad attribute is dropped without touching its block
            // reference.
            auto attribute = NewCmObject<CmTextEntity>();
            try {
                ReadEntityAs(kind, ViewsOf(attribute.get()));
            } catch (const ELispDumpValueError &e) {
                Skip(e.Message(), line);
                continue;
            }
            lastInsert->GetAttributes()->AddObj(attribute, true);
            continue;
        }

        std::shared_ptr<ICadModelEntity> entity;
        TViews views;
        // Keeps the symbol's own type, which lastInsert needs and the general entity pointer no
        // longer shows.
        std::shared_ptr<CmSymbolEntity> insert;
        auto make = [&]<typename TEntity>(std::shared_ptr<TEntity> aEntity) {
            // The views must be taken first: the concrete type is known only here, and the move
            // below empties aEntity.
            views = ViewsOf(aEntity.get());
            entity = std::move(aEntity);
        };
        switch (kind) {
        case lkMLine:
        case lkLine:
        case lkSpline:
            make(NewCmObject<CmPolylineEntity>());
            break;
        case lkPolyline:
        case lkLwPolyline:
            // Whether a polyline has arcs is known only after its bulges, and those of a POLYLINE
            // come in later VERTEXes. It therefore starts as one that can hold arcs and may be
            // simplified at the end.
            make(NewCmObject<CmPolyarcEntity>());
            break;
        case lkInsert:
            insert = NewCmObject<CmSymbolEntity>();
            make(insert);
            break;
        case lkCircle:
            make(NewCmObject<CmCircleEntity>());
            break;
        case lkText:
        case lkMText:
            make(NewCmObject<CmTextEntity>());
            break;
        case lkFace: {
            auto face = NewCmObject<CmPolylineEntity>();
            // A face has only its corners, so closing it supplies the edge back to the first one.
            face->Set_Closed(true);
            face->Set_PolyType(6);
            make(std::move(face));
            break;
        }
        case lkPoint:
            make(NewCmObject<CmInsertionPointEntity>());
            break;
        case lkArc:
            make(NewCmObject<CmArcEntity>());
            break;
        case lkEllipse:
            make(NewCmObject<CmEllipseEntity>());
            break;
        default:
            // The last entity is kept, so a SEQEND or an unknown kind in between does not cut it
            // off from what follows.
            continue; // a kind the model does not take: its pairs are passed over
        }

        try {
            ReadEntityAs(kind, views);
        } catch (const ELispDumpValueError &e) {
            Skip(e.Message(), line);
            // What follows it (its VERTEXes or ATTRIBs) has nothing to belong to.
            forgetLast();
            // Otherwise the ATTRIBs of the failed block reference would be added to the one before
            // it.
            if (kind == lkInsert)
                lastInsert.reset();
            mirrorVertices = false;
            continue;
        }
        if (kind == lkPoint) {
            const TCadPoint3D p = views.Placed->Get_InsertionPoint();
            // A POINT exactly at the origin is kept as an entity without a position, with its
            // properties, handle and extended data carried over.
            if (p.X == 0.0 && p.Y == 0.0 && p.Z == 0.0) {
                auto bare = NewCmObject<CmEntity>();
                bare->CopyPropertiesFromEntity(entity);
                bare->Set_Handle(entity->Get_Handle());
                bare->Set_XDataString(entity->Get_XDataString());
                entity = bare;
                // The old views point into the entity just replaced, which is gone with its last
                // shared pointer.
                views = ViewsOf(bare.get());
            }
        }
        // The only entities that can be joined into a plain polyline, with their bulges.
        if (views.Polyarc && views.Bulges)
            polyarcs.emplace_back(E->Get_Count(), views.Bulges);
        // The count taken above, before this call, is the index the entity gets here.
        E->AddObj(entity, true);
        lastEntity = entity;
        lastVertices = views.Vertices;
        lastPolyarc = views.Polyarc;
        if (insert)
            lastInsert = insert;
        // Must be noted now: reading the first VERTEX resets the extrusion. An LWPOLYLINE is left
        // out because ReadEntityAs has already mirrored its vertices.
        mirrorVertices = kind == lkPolyline && LastExtrusionZ() < 0;
    }

    if (E->Get_Count() == 0)
        return nullptr;
    // Polylines without arcs become plain polylines; one with a bulge stays as it is.
    for (const auto &[index, bulges] : polyarcs) {
        // Written as "not equal to zero" so that a bulge that is NaN also keeps the polyline as it
        // is.
        if (std::any_of(bulges->begin(), bulges->end(), [](double aBulge) { return !(aBulge == 0.0); }))
            continue;
        std::shared_ptr<ICadModelEntity> joined;
        ConvertComplexToPolyline(E->Item(index), false, joined, 0.0001);
        // When the conversion gives nothing, the original polyline stays. Replacing in place keeps
        // the indexes noted for later polylines valid.
        if (joined)
            E->Replace(index, joined);
    }
    return E;
}

// Entities ends up null when the file is missing, cannot be read or holds no entities. Standard
// exceptions are logged and do not reach the caller. aSkipped may be null.
void ReadLispDumpFile(const QString &FileName, std::shared_ptr<ICadModelEntities> &Entities, int *aSkipped)
{
    Entities.reset();
    if (aSkipped)
        *aSkipped = 0;
    if (!QFileInfo(FileName).isFile())
        return;
    try {
        TDumpLineReader F(FileName);
        TLispDumpReader reader(F);
        Entities = reader.ReadAll();
        // Set only after a complete run, so a reading that broke off reports 0.
        if (aSkipped)
            *aSkipped = reader.SkippedEntities();
    } catch (const std::exception &e) {
        Entities.reset();
        DebugLog(QStringLiteral("ReadLispDumpFile: %1").arg(QString::fromStdString(e.what())));
    }
}

// For a caller that walks the dump itself. F must stand just behind the 0 pair, and afterwards it
// stands behind the next entity name pair. Unlike ReadLispDumpFile this lets a bad value raise.
// Shared names last for one call only, as the reader is made anew.
void ReadLispDumpEntity(TDumpLineReader &F, const QString &TypeName, const std::shared_ptr<ICadModelEntity> &Entity)
{
    TLispDumpReader reader(F);
    reader.ReadEntity(TypeName, Entity);
}
