// The DXF reader: entity handlers. Each reads its entity's groups up to the next group code 0
// (left as the current code, its value unread), calls the factory and counts the entity.
#include "CadModelDxfReader.h"

#include "CadModelDxfWriter.h"
#include "CadModelEntityFactory.h"
#include "CadPropertyCodes.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "XDataStringTools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double NotGiven = 1e20;

// Plain text of an MTEXT value: formatting codes and grouping braces go, escaped characters stay;
// aBreak(out, k) takes each paragraph or column break ("\P", "\N").
template <typename TBreak>
QString WalkMText(const QString &aText, TBreak &&aBreak)
{
    QString out;
    out.reserve(aText.size());
    const qsizetype n = aText.size();
    qsizetype noSemicolonFrom = n + 1; // no ';' at or after this position
    auto semicolonAfter = [&](qsizetype from) -> qsizetype {
        if (from >= noSemicolonFrom)
            return -1;
        const qsizetype at = aText.indexOf(QLatin1Char(';'), from);
        if (at < 0)
            noSemicolonFrom = from;
        return at;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aText[i];
        if (c == QLatin1Char('{') || c == QLatin1Char('}'))
            continue;
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            out += c;
            continue;
        }
        const char16_t k = aText[i + 1].unicode();
        switch (k) {
        case u'\\': case u'{': case u'}':
            out += QChar(k);
            ++i;
            break;
        case u'P': case u'N':
            aBreak(out, k);
            ++i;
            break;
        case u'~':
            out += QChar(u'\u00A0');
            ++i;
            break;
        case u'L': case u'l': case u'O': case u'o': case u'K': case u'k':
            ++i; // on/off switches without an argument
            break;
        case u'S': { // stacked fraction "\Sa^b;" or "\Sa/b;": its parts with "/"
            const qsizetype end = semicolonAfter(i + 2);
            if (end < 0) {
                out += QStringView(aText).mid(i);
                i = n;
                break;
            }
            QString stack = aText.mid(i + 2, end - i - 2);
            stack.replace(QLatin1Char('^'), QLatin1Char('/')).replace(QLatin1Char('#'), QLatin1Char('/'));
            out += stack;
            i = end;
            break;
        }
        case u'f': case u'F': case u'H': case u'W': case u'Q': case u'T': case u'A':
        case u'C': case u'c': case u'p': {
            const qsizetype end = semicolonAfter(i + 2);
            if (end < 0) { // no terminator: not a code after all
                out += c;
                break;
            }
            i = end;
            break;
        }
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Replaces "%%nnn" character codes (one to three digits, the first 1 to 9) and "%%c" (the
// diameter sign), in one
// pass: a text of a few megabytes full of codes must not take quadratic time.
void ReplaceCharacterCodes(QString &tx)
{
    if (!tx.contains(QLatin1String("%%")))
        return;
    QString out;
    out.reserve(tx.size());
    const qsizetype n = tx.size();
    qsizetype i = 0;
    while (i < n) {
        if (tx[i] == QLatin1Char('%') && i + 2 < n && tx[i + 1] == QLatin1Char('%')) {
            const QChar first = tx[i + 2];
            if (first >= QLatin1Char('1') && first <= QLatin1Char('9')) {
                const qsizetype len = std::min<qsizetype>(3, n - (i + 2));
                int value = 0;
                bool digits = true;
                for (qsizetype k = 0; k < len; ++k) {
                    const char16_t c = tx[i + 2 + k].unicode();
                    digits = digits && c >= u'0' && c <= u'9';
                    value = value * 10 + (c - u'0');
                }
                if (digits && value > 0) {
                    out += QChar(char16_t(value));
                    i += 2 + len;
                    continue;
                }
            } else if (first == QLatin1Char('c')) {
                out += QChar(u'\u00D8'); // the diameter sign
                i += 3;
                continue;
            }
        }
        out += tx[i];
        ++i;
    }
    tx = out;
}

bool HasMTextCodes(const QString &aText)
{
    return aText.contains(QLatin1Char('\\')) || aText.contains(QLatin1Char('{')) || aText.contains(QLatin1Char('}'));
}

} // namespace

QString StripMTextFormatting(const QString &aText)
{
    if (!HasMTextCodes(aText))
        return aText;
    // Breaks stay as the CAD programs write them.
    return WalkMText(aText, [](QString &aOut, char16_t aKind) {
        aOut += QLatin1Char('\\');
        aOut += QChar(aKind);
    });
}

QStringList MTextPlainLines(const QString &aText)
{
    if (!HasMTextCodes(aText))
        return {aText};
    QStringList lines;
    QString last = WalkMText(aText, [&lines](QString &aOut, char16_t) {
        lines.append(aOut);
        aOut.clear();
    });
    lines.append(last);
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Common parts
// ---------------------------------------------------------------------------------------------

void TCadModelDxfReader::EntityStart()
{
    newLineStyle = QStringLiteral("BYLAYER");
    newColor = 256;
    f->SetLineWeightNr(-1);
    isColorSet = false;
    isLineStyleSet = false;
    isVisible = true;
    extrusion = 1.0;
    extrusionX = extrusionY = 0.0;
    scale = 1.0;
    // Values an entity does not give are the DXF defaults, never those of the entity before.
    x = y = z = 0.0;
    x1 = y1 = z1 = 0.0;
    sA = eA = 0.0;
    R = 0.0;
    Rok = 1;
    bulge = 0.0;
    fHandle.clear();
    fInOurXData = false;
    fInSubRecord = false;
    fXDataCodes.clear();
    fXDataValues.clear();
    fCountBefore = fModelSpace ? fModelSpace->Get_Count() : 0;
}

void TCadModelDxfReader::ApplyLineStyle(const QString &aName)
{
    if (fLineStyleApplied && fAppliedLineStyle == aName)
        return;
    f->SetLineStyle(aName);
    fAppliedLineStyle = aName;
    fAppliedByLayer = aName == QLatin1String("BYLAYER");
    fLineStyleApplied = true;
}

namespace {

// The length and the first and last bytes of a layer name as the file gives it.
quint32 RawLayerKey(std::string_view aRaw)
{
    return quint32(aRaw.size()) << 16 | quint32(static_cast<unsigned char>(aRaw.front())) << 8 |
           quint32(static_cast<unsigned char>(aRaw.back()));
}

} // namespace

int TCadModelDxfReader::DecodedLayerSlot(std::string_view aRaw)
{
    // A name too long to be one of a few that take turns is decoded each time.
    constexpr size_t longest = 256;
    if (aRaw.empty() || aRaw.size() > longest)
        return -1;
    const quint32 key = RawLayerKey(aRaw);
    for (size_t k = 0; k < fDecodedLayers.size(); ++k) {
        const TDecodedLayer &layer = fDecodedLayers[k];
        if (layer.Key == key && layer.Raw == aRaw)
            return int(k);
    }
    const size_t k = fDecodedLayerNext;
    fDecodedLayerNext = (fDecodedLayerNext + 1) % fDecodedLayers.size();
    TDecodedLayer &slot = fDecodedLayers[k];
    slot.Raw.assign(aRaw);
    slot.Name = ValueText();
    slot.Key = key;
    return int(k);
}

void TCadModelDxfReader::ApplyLayer()
{
    const std::string_view raw = ln;
    // The last group 8 is kept in its slot of decoded names, or (a name kept in none) as text.
    if (fLayerSlot >= 0) {
        if (fDecodedLayers[size_t(fLayerSlot)].Raw == raw)
            return;
    } else if (!fLayerRaw.empty() && raw == fLayerRaw) {
        return;
    }
    // The first layer of a read is always set: the factory's layer is the one the previous read
    // left active, whatever name the previous read's last entity had.
    const bool firstOfRead = fLayerSlot < 0 && fLayerRaw.empty();
    const int slot = DecodedLayerSlot(raw);
    fLayerSlot = slot;
    if (slot < 0)
        fLayerRaw.assign(raw);
    const QString newLayerName = slot >= 0 ? fDecodedLayers[size_t(slot)].Name : ValueText();
    if (firstOfRead || newLayerName != LayerName) {
        LayerName = newLayerName;
        f->SetLayer(LayerName);
    }
}

void TCadModelDxfReader::CommonGroup()
{
    switch (id) {
    case 1: tx = ValueText(); break;
    case 2:
    case 3: newCellStyle = ValueText(); break;
    case 6:
        newLineStyle = NormalizeLinetype(ValueText());
        if (!ignoreLStyle) {
            ApplyLineStyle(newLineStyle);
            isLineStyleSet = true;
        }
        break;
    case 8: ApplyLayer(); break;
    case 10:
    case 20:
    case 30:
    case 11:
    case 21:
    case 31: PointGroup(); break;
    case 40: {
        double value = 0.0;
        Rok = TryValueNumber(value) ? 0 : 1;
        if (Rok == 0)
            R = value;
        break;
    }
    case 41:
    case 48: scale = ValueNumber(); break;
    case 42: bulge = ValueNumber(); break;
    case 50:
    case 51: {
        double value = 0.0;
        code = TryValueNumber(value) ? 0 : 1;
        (id == 50 ? sA : eA) = code == 0 ? value : 0.0;
        break;
    }
    case 60: isVisible = Trimmed() != "1"; break;
    case 62:
        newColor = ValueInt();
        f->SetColorIndex(qint16(newColor));
        isColorSet = true;
        break;
    case 70:
        if (TrimmedInt() & 1)
            closepoly = true;
        break;
    case 210: extrusionX = ValueNumber(); break;
    case 220: extrusionY = ValueNumber(); break;
    case 230: extrusion = ValueNumber(); break;
    case 370: f->SetLineWeightNr(TrimmedInt()); break;
    case 420:
        rgb = ValueInt();
        f->SetColor(int(SwapRedBlue(TColorValue(rgb))));
        isColorSet = true;
        break;
    case 5:
        if (!fInSubRecord)
            fHandle = ValueText();
        break;
    case 1001: fInOurXData = !fInSubRecord && Trimmed() == "ARVEX"; break;
    default:
        if (fInOurXData && id >= 1000 && id <= 1071) {
            fXDataCodes << QString::number(id);
            fXDataValues << ValueText();
        }
        break;
    }
}

void TCadModelDxfReader::EntityFinish()
{
    if (!isColorSet) {
        newColor = 256;
        f->SetColorIndex(256);
    }
    if (!isLineStyleSet) {
        newLineStyle = QStringLiteral("BYLAYER");
        // Most entities keep to their layer's linetype, applied already.
        if (!fLineStyleApplied || !fAppliedByLayer)
            ApplyLineStyle(newLineStyle);
    }
    f->SetScale(scale);
}

void TCadModelDxfReader::CountEntity()
{
    // The entity's handle and extended data go to the first entity it made.
    if ((!fHandle.isEmpty() || !fXDataCodes.isEmpty()) && fModelSpace && fModelSpace->Get_Count() > fCountBefore) {
        const auto entity = fModelSpace->Item(fCountBefore);
        if (entity) {
            if (!fHandle.isEmpty())
                entity->Set_Handle(fHandle);
            if (!fXDataCodes.isEmpty())
                entity->Set_XDataString(GroupCodesToXData(fXDataCodes, fXDataValues));
        }
    }
    const quint32 count = DxfReaderElementCount.fetch_add(1, std::memory_order_relaxed) + 1;
    DxfReaderProgressPercent.store(count <= 100 ? 0.0 : (1.0 - 100.0 / double(count)) * 100.0,
                                   std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Simple kinds
// ---------------------------------------------------------------------------------------------

void TCadModelDxfReader::ReadLine()
{
    EntityStart();
    x = NotGiven;
    x1 = NotGiven;
    while (NextCode() && id != 0) {
        NextValue();
        // The end points here, the rest as for any entity.
        if (!PointGroup())
            CommonGroup();
    }
    if (x == NotGiven || x1 == NotGiven)
        return;
    EntityFinish();
    f->AddVertex3d(x, y, z);
    f->AddVertex3d(x1, y1, z1);
    f->EndPolyline();
    CountEntity();
}

void TCadModelDxfReader::ReadPoint()
{
    EntityStart();
    bool given = false;
    while (NextCode() && id != 0) {
        NextValue();
        given = given || id == 10;
        CommonGroup();
    }
    // A point at the origin is a point like any other; one without a position is none.
    if (given) {
        EntityFinish();
        f->AddPoint(x, y, z);
    }
    CountEntity();
}

void TCadModelDxfReader::ReadCircle()
{
    EntityStart();
    while (NextCode() && id != 0) {
        NextValue();
        CommonGroup();
    }
    EntityFinish();
    if (R > 0)
        f->AddCircle(Sign(extrusion) * x, y, R);
    CountEntity();
}

void TCadModelDxfReader::ReadArc()
{
    EntityStart();
    while (NextCode() && id != 0) {
        NextValue();
        CommonGroup();
    }
    constexpr double twoPi = 2.0 * std::numbers::pi;
    double sweep = (eA - sA) * twoPi / dxfFullAngle;
    if (sweep < 0)
        sweep += twoPi;
    const double start = (90.0 - sA) * twoPi / dxfFullAngle;
    EntityFinish();
    const double ex = Sign(extrusion);
    f->AddArc(ex * x, y, R, ex * start, -ex * sweep);
    CountEntity();
}

void TCadModelDxfReader::ReadEllipse()
{
    EntityStart();
    double startParam = 0.0, endParam = 2.0 * std::numbers::pi;
    double ratio = 1.0;
    while (NextCode() && id != 0) {
        NextValue();
        switch (id) {
        case 40: ratio = ValueNumber(); break;
        case 41: startParam = ValueNumber(); break;
        case 42: endParam = ValueNumber(); break;
        default: CommonGroup(); break;
        }
    }
    // Group 11/21 is the end of the major axis relative to the centre; the model's rotation is
    // the axis direction measured clockwise from +Y.
    // Centre and axis are world coordinates whatever the extrusion. Seen from below, the
    // parameters run clockwise: parameter t lies where the model's -t does, so the arc from s to
    // e is the model's arc from -e to -s.
    const double major = std::hypot(x1, y1);
    EntityFinish();
    if (major > 0 && ratio > 0) {
        const double rotation = std::atan2(x1, y1);
        if (extrusion < 0) {
            const double s0 = startParam;
            startParam = -endParam;
            endParam = -s0;
        }
        f->AddEllipse(x, y, major, major * ratio, rotation, startParam, endParam, 1, 0.0, 0.0);
    }
    CountEntity();
}

void TCadModelDxfReader::ReadText(bool aMText, bool aAttrib)
{
    EntityStart();
    int alignment = 0;
    ignoreLStyle = true;
    tx.clear();
    bool alignmentPointGiven = false;
    bool embeddedObject = false;
    QString tag;
    int attribFlags = 0;
    while (NextCode() && id != 0) {
        NextValue();
        // A multi-line attribute repeats its text as an embedded MTEXT after group 101: the
        // attribute itself is what stands before it.
        if (embeddedObject)
            continue;
        if (aAttrib && id == 101) {
            embeddedObject = true;
            continue;
        }
        if (aAttrib && id == 2) {
            tag = ValueText();
            continue;
        }
        if (aAttrib && id == 70) {
            attribFlags = TrimmedInt();
            continue;
        }
        if (id == 11)
            alignmentPointGiven = true;
        switch (id) {
        case 1: tx += ValueText(); break;
        case 3:
            if (!aAttrib)
                tx += ValueText();
            else
                CommonGroup();
            break;
        case 71:
            if (aMText) { // attachment point 1..9: top, middle, bottom rows, left to right
                static const int attach[10] = {0, 6, 7, 8, 9, 10, 11, 12, 13, 14};
                const int v = TrimmedInt();
                if (v >= 1 && v <= 9)
                    alignment = attach[v];
            }
            break;
        case 72:
            if (!aMText) {
                switch (TrimmedInt()) {
                case 1: alignment = 1; break;
                case 2: alignment = 2; break;
                case 3: alignment = 3; break; // aligned
                case 4: alignment = 4; break; // middle
                case 5: alignment = 5; break; // fit
                case 6: alignment = 6; break;
                case 7: alignment = 7; break;
                case 8: alignment = 8; break;
                default: break;
                }
            }
            break;
        case 73:
        case 74:
            // MTEXT uses these groups for line spacing; only TEXT and ATTRIB align by them.
            if (!aMText && alignment >= 0 && alignment <= 2 && (id == 73) != aAttrib) {
                static const int byRow[4][3] = {{0, 0, 0}, {12, 13, 14}, {9, 10, 11}, {6, 7, 8}};
                const int v = TrimmedInt();
                if (v >= 1 && v <= 3)
                    alignment = byRow[v][alignment];
            }
            break;
        default: CommonGroup(); break;
        }
    }
    if (Rok == 0)
        f->SetFontHeight(R);
    // The case-blind search only where a "%" stands at all.
    const bool italic = tx.contains(QLatin1Char('%')) && tx.contains(QLatin1String("%%i"), Qt::CaseInsensitive);
    if (italic)
        tx.remove(QLatin1String("%%i"), Qt::CaseInsensitive);
    f->SetTextStyle(-1, italic ? 1 : 0, 0, -1, -1);
    ReplaceCharacterCodes(tx);
    if (aMText)
        tx = StripMTextFormatting(tx);
    // TEXT and ATTRIB give their points and rotation in the object coordinate system; an MTEXT
    // its insertion point and direction vector in world coordinates, its rotation in the OCS.
    // A text seen from below is placed where it lies and runs the way it runs in the world; the
    // model has no mirrored text.
    const TOcs ocs = EntityOcs();
    // An aligned or fitted text runs from its first point (10) to its second (11): the model
    // keeps the first, the direction as rotation and the length of the baseline. Any other
    // alignment but left places the text at its alignment point, wherever that lies.
    const bool baseline = !aMText && (alignment == 3 || alignment == 5);
    const bool atAlignmentPoint = alignment != 0 && alignmentPointGiven && !aMText && !baseline;
    double baselineLength = 0.0;
    if (sA == 0 && (x1 != 0 || y1 != 0) && aMText) {
        sA = std::atan2(y1, x1) * 180.0 / std::numbers::pi;
    } else {
        if (baseline && alignmentPointGiven) {
            baselineLength = std::hypot(x1 - x, y1 - y);
            if (baselineLength > 0)
                sA = std::atan2(y1 - y, x1 - x) * 180.0 / std::numbers::pi;
        }
        sA = OcsAngleToWorld(ocs, sA);
        if (!aMText) {
            OcsToWorld(ocs, x, y, z);
            OcsToWorld(ocs, x1, y1, z1);
        }
    }
    f->SetAngle(FullAngle - FullAngle * sA / dxfFullAngle);
    f->SetAlign(qint8(alignment));
    isLineStyleSet = false;
    EntityFinish();
    if (isVisible) {
        if (atAlignmentPoint)
            f->AddText3d(x1, y1, z1, tx);
        else
            f->AddText3d(x, y, z, tx);
    }
    ignoreLStyle = false;
    CountEntity();
    if (baselineLength <= 0 && !(aAttrib && fAttribOwner))
        return;
    std::shared_ptr<ICadModelTextEntity> text;
    if (fModelSpace && fModelSpace->Get_Count() > fCountBefore) {
        const auto made = fModelSpace->Item(fCountBefore);
        // Mostly the text the factory has just made: taken as it is, without a cast.
        text = f->LastText();
        if (!made || !text || text->GetObject() != made->GetObject())
            text = std::dynamic_pointer_cast<ICadModelTextEntity>(made);
    }
    if (!text)
        return;
    if (baselineLength > 0) {
        QString xdata = text->Get_XDataString();
        KvSetValue(xdata, DxfTextBaselineKey(), InvariantFloatToStr(baselineLength));
        text->Set_XDataString(xdata);
    }
    if (aAttrib && fAttribOwner) {
        // The attribute text of the block reference, tagged as the base-map import tags them.
        QString xdata = text->Get_XDataString();
        if (xdata.isEmpty())
            xdata = QStringLiteral(";AT=") + tag; // what KvSetValue makes of an empty string
        else
            KvSetValue(xdata, QStringLiteral("AT"), tag);
        if (attribFlags != 0)
            KvSetValue(xdata, DxfAttribFlagsKey(), QString::number(attribFlags));
        text->Set_XDataString(xdata);
        fModelSpace->DeleteItem(fCountBefore);
        fAttribOwner->GetAttributes()->AddObj(text, true);
    }
}

void TCadModelDxfReader::ReadInsert()
{
    EntityStart();
    // Only 41, 42 and 43 scale a block reference; its group 48 is a linetype scale.
    double xScale = 1.0, yScale = 1.0, zScale = 1.0;
    bool attributesFollow = false;
    while (NextCode() && id != 0) {
        NextValue();
        switch (id) {
        case 66: attributesFollow = TrimmedInt() == 1; break;
        case 41: xScale = ValueNumber(); break;
        case 42: yScale = ValueNumber(); break;
        case 43: zScale = ValueNumber(); break;
        default: CommonGroup(); break;
        }
    }
    if (newCellStyle != CellStyle) {
        okCell = f->SetCellStyle(newCellStyle);
        CellStyle = newCellStyle;
    }
    // The insertion point and rotation are in the object coordinate system. Seen from below
    // (the OCS turns the world over) the block lies mirrored: its X scale turns over and the
    // rotation is that of its mirrored X axis.
    DxfOcsPlaceInsert(EntityOcs(), x, y, z, sA, xScale);
    f->SetAngle(FullAngle - FullAngle * sA / dxfFullAngle);
    if (okCell) {
        EntityFinish();
        auto nonZero = [](double s) { return s == 0.0 ? 1.0 : s; };
        const int before = fModelSpace ? fModelSpace->Get_Count() : 0;
        f->AddCellScaled(x, y, z, nonZero(xScale), nonZero(yScale), nonZero(zScale));
        const auto reference = fModelSpace && fModelSpace->Get_Count() > before ? fModelSpace->Item(before) : nullptr;
        if (reference && scale != 1.0 && scale != 0.0)
            reference->Set_LinetypeScale(scale);
        if (attributesFollow) {
            // Mostly the reference the factory has just made: taken as it is, without a cast.
            auto symbol = f->LastCell();
            if (!reference || !symbol || symbol->GetObject() != reference->GetObject())
                symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(reference);
            fAttribOwner = std::move(symbol);
        }
        CountEntity();
    }
}

// ---------------------------------------------------------------------------------------------
// Vertex kinds
// ---------------------------------------------------------------------------------------------

void TCadModelDxfReader::ReadPolyline()
{
    EntityStart();
    closepoly = false;
    ok = false;
    bulge = 0;
    double polyExtrusion = 1.0;
    auto addVertex = [&] {
        f->AddVertexB(x, y, z, bulge); // mirrored with the rest when the extrusion points down
        bulge = 0;
    };
    // The last vertex is added and the polyline closed or ended under its own extrusion.
    auto finishPolyline = [&] {
        if (ok)
            addVertex();
        extrusion = polyExtrusion;
        EntityFinish();
        if (extrusion < 0)
            f->ApplyExtrusion();
        if (closepoly)
            f->ClosePolyline();
        else
            f->EndPolyline();
    };
    while (NextCode()) {
        if (id != 0) {
            NextValue();
            // Vertex flags (curve-fit extra vertex and the like) do not close the polyline.
            if (id == 70 && ok)
                continue;
            CommonGroup();
            if (!ok && id == 230)
                polyExtrusion = extrusion;
            continue;
        }
        NextValue();
        if (ValueIs("VERTEX")) {
            ++fSubRecords;
            fInSubRecord = true; // a vertex's handle and data are not the polyline's
            fInOurXData = false;
            if (ok)
                addVertex();
            else
                ok = true;
        } else if (ValueIs("SEQEND")) {
            ++fSubRecords;
            finishPolyline();
            // The SEQEND's own groups are passed over.
            while (NextCode() && id != 0)
                NextValue();
            CountEntity();
            return;
        } else {
            // Another entity where a vertex was expected: the polyline ends without its SEQEND.
            finishPolyline();
            CountEntity();
            DispatchEntity(Trimmed());
            return;
        }
    }
    // End of the file inside the polyline: what was read is dropped with the cut-off file.
    f->EndPolyline();
}

void TCadModelDxfReader::ReadLwPolyline(bool aSolid, bool aFace)
{
    EntityStart();
    const bool solid = aSolid;
    const bool face = aFace;
    closepoly = solid || face;
    double elevation = 0.0;
    bool havePending = false;
    double px = 0, py = 0, pz = 0, pb = 0;
    bool pzGiven = false;
    auto flush = [&] {
        if (havePending)
            f->AddVertexB(px, py, pzGiven ? pz : elevation, pb);
        havePending = false;
        pzGiven = false;
        pb = 0;
    };
    while (NextCode() && id != 0) {
        NextValue();
        if (id >= 10 && id <= 13) {
            flush();
            px = ValueNumber();
            py = 0;
            havePending = true;
        } else if (id >= 20 && id <= 23) {
            py = ValueNumber();
        } else if (id >= 30 && id <= 33) {
            pz = ValueNumber();
            pzGiven = true;
            if (elevation == 0)
                elevation = pz;
        } else if (id == 38) {
            elevation = ValueNumber();
        } else if (id == 42 && !solid && !face) {
            pb = ValueNumber();
        } else if (id == 40 || id == 41) {
            ValueNumber(); // vertex widths
        } else {
            CommonGroup();
        }
    }
    flush();
    EntityFinish();
    if (extrusion < 0)
        f->ApplyExtrusion();
    if (solid)
        f->CloseSolid();
    else if (closepoly) {
        if (face)
            f->Close3dFace();
        else
            f->ClosePolyline();
    } else
        f->EndPolyline();
    CountEntity();
}

namespace {

double Distance3(const TCadPoint3D &a, const TCadPoint3D &b)
{
    return std::sqrt((a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y) + (a.Z - b.Z) * (a.Z - b.Z));
}

// How far p lies from the segment a-b.
double DistanceToSegment(const TCadPoint3D &p, const TCadPoint3D &a, const TCadPoint3D &b)
{
    const double dx = b.X - a.X, dy = b.Y - a.Y, dz = b.Z - a.Z;
    const double ll = dx * dx + dy * dy + dz * dz;
    double t = ll > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy + (p.Z - a.Z) * dz) / ll : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return Distance3(p, TCadPoint3D{a.X + t * dx, a.Y + t * dy, a.Z + t * dz});
}

// Points of a curve between parameters a and b (the point at a already taken): halved until the
// curve at the middle and the quarters lies within aTolerance of the chord.
template<typename TCurve>
void SampleCurve(const TCurve &aCurve, double a, const TCadPoint3D &pa, double b, const TCadPoint3D &pb,
                 double aTolerance, int aDepth, std::vector<TCadPoint3D> &aOut)
{
    if (aDepth > 0) {
        const double m = (a + b) / 2.0;
        const TCadPoint3D pm = aCurve(m);
        const bool flat = DistanceToSegment(pm, pa, pb) <= aTolerance
                          && DistanceToSegment(aCurve((a + m) / 2.0), pa, pb) <= aTolerance
                          && DistanceToSegment(aCurve((m + b) / 2.0), pa, pb) <= aTolerance;
        if (!flat) {
            SampleCurve(aCurve, a, pa, m, pm, aTolerance, aDepth - 1, aOut);
            SampleCurve(aCurve, m, pm, b, pb, aTolerance, aDepth - 1, aOut);
            return;
        }
    }
    aOut.push_back(pb);
}

// A (rational) B-spline by de Boor's algorithm, on homogeneous control points.
struct TBSpline
{
    int P = 1;
    std::vector<double> U;
    std::vector<std::array<double, 4>> Pw;

    int Last() const { return int(Pw.size()) - 1; }
    double Lo() const { return U[size_t(P)]; }
    double Hi() const { return U[size_t(Last() + 1)]; }

    TCadPoint3D operator()(double u) const
    {
        const int n = Last();
        int k;
        if (u >= Hi()) {
            k = n;
            while (k > P && U[size_t(k)] >= Hi())
                --k;
        } else {
            k = int(std::upper_bound(U.begin() + P, U.begin() + n + 1, u) - U.begin()) - 1;
            k = std::clamp(k, P, n);
        }
        std::array<std::array<double, 4>, 32> d;
        for (int j = 0; j <= P; ++j)
            d[size_t(j)] = Pw[size_t(j + k - P)];
        for (int r = 1; r <= P; ++r) {
            for (int j = P; j >= r; --j) {
                const int i = j + k - P;
                const double denom = U[size_t(i + P - r + 1)] - U[size_t(i)];
                const double alpha = denom > 0 ? (u - U[size_t(i)]) / denom : 0.0;
                for (int c = 0; c < 4; ++c)
                    d[size_t(j)][size_t(c)] = (1.0 - alpha) * d[size_t(j - 1)][size_t(c)] + alpha * d[size_t(j)][size_t(c)];
            }
        }
        const auto &h = d[size_t(P)];
        const double w = h[3] != 0.0 ? h[3] : 1.0;
        return TCadPoint3D{h[0] / w, h[1] / w, h[2] / w};
    }
};

// Highest degree taken; the de Boor table above is sized for it.
constexpr int MaxSplineDegree = 31;

// The vertices of a spline given by its control points: the curve within aTolerance.
std::vector<TCadPoint3D> ControlPointSpline(int aDegree, const std::vector<double> &aKnots,
                                            const std::vector<TCadPoint3D> &aControl,
                                            const std::vector<double> &aWeights, double aTolerance)
{
    TBSpline s;
    const int count = int(aControl.size());
    s.P = std::clamp(aDegree, 1, std::min(MaxSplineDegree, count - 1));
    const bool weighted = aWeights.size() == aControl.size()
                          && std::all_of(aWeights.begin(), aWeights.end(), [](double w) { return w > 0 && std::isfinite(w); });
    s.Pw.reserve(aControl.size());
    for (int i = 0; i < count; ++i) {
        const double w = weighted ? aWeights[size_t(i)] : 1.0;
        const TCadPoint3D &c = aControl[size_t(i)];
        s.Pw.push_back({c.X * w, c.Y * w, c.Z * w, w});
    }
    s.U = aKnots;
    const bool knotsFit = s.U.size() == size_t(count + s.P + 1) && std::is_sorted(s.U.begin(), s.U.end())
                          && std::all_of(s.U.begin(), s.U.end(), [](double k) { return std::isfinite(k); })
                          && s.Hi() > s.Lo();
    if (!knotsFit) {
        // Knots that do not go with the control points: the clamped uniform ones, so that the
        // curve still runs from the first control point to the last.
        s.U.assign(size_t(s.P + 1), 0.0);
        for (int i = 1; i <= count - s.P - 1; ++i)
            s.U.push_back(double(i));
        s.U.insert(s.U.end(), size_t(s.P + 1), double(count - s.P));
    }
    std::vector<TCadPoint3D> out;
    out.push_back(s(s.Lo()));
    const int spans = count - s.P;
    // Deep enough for any curve a drawing holds, bounded for a file of a million control points.
    const int depth = spans > 10000 ? 4 : 10;
    for (int k = s.P; k <= s.Last(); ++k) {
        const double a = s.U[size_t(k)], b = s.U[size_t(k + 1)];
        if (!(b > a) || b <= s.Lo() || a >= s.Hi())
            continue;
        SampleCurve(s, a, out.back(), b, s(b), aTolerance, depth, out);
    }
    return out;
}

// The vertices of a spline given by its fit points only: a centripetal Catmull-Rom curve through
// every fit point, within aTolerance.
std::vector<TCadPoint3D> FitPointSpline(std::vector<TCadPoint3D> aFit, bool aClosed, double aTolerance)
{
    if (aClosed && aFit.size() > 2 && Distance3(aFit.front(), aFit.back()) == 0.0)
        aFit.pop_back();
    const size_t n = aFit.size();
    if (n < 3)
        return aFit;
    std::vector<TCadPoint3D> out{aFit.front()};
    const size_t segments = aClosed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const TCadPoint3D &p1 = aFit[i], &p2 = aFit[(i + 1) % n];
        auto mirror = [](const TCadPoint3D &a, const TCadPoint3D &b) {
            return TCadPoint3D{2 * a.X - b.X, 2 * a.Y - b.Y, 2 * a.Z - b.Z};
        };
        const TCadPoint3D p0 = i > 0 || aClosed ? aFit[(i + n - 1) % n] : mirror(p1, p2);
        const TCadPoint3D p3 = i + 2 < n || aClosed ? aFit[(i + 2) % n] : mirror(p2, p1);
        // Knot steps: square roots of the chord lengths; a repeated point gets a tiny step.
        auto step = [](const TCadPoint3D &a, const TCadPoint3D &b) { return std::max(std::sqrt(Distance3(a, b)), 1e-12); };
        const double t0 = 0, t1 = step(p0, p1), t2 = t1 + step(p1, p2), t3 = t2 + step(p2, p3);
        auto lerp = [](const TCadPoint3D &a, const TCadPoint3D &b, double ta, double tb, double t) {
            const double wa = (tb - t) / (tb - ta), wb = (t - ta) / (tb - ta);
            return TCadPoint3D{wa * a.X + wb * b.X, wa * a.Y + wb * b.Y, wa * a.Z + wb * b.Z};
        };
        auto curve = [&](double t) {
            const TCadPoint3D a1 = lerp(p0, p1, t0, t1, t), a2 = lerp(p1, p2, t1, t2, t), a3 = lerp(p2, p3, t2, t3, t);
            const TCadPoint3D b1 = lerp(a1, a2, t0, t2, t), b2 = lerp(a2, a3, t1, t3, t);
            return lerp(b1, b2, t1, t2, t);
        };
        SampleCurve(curve, t1, p1, t2, p2, aTolerance, 10, out);
        out.back() = p2; // through the fit point exactly
    }
    return out;
}

// A spline's curve is followed within a thousandth of its extent (the box of the points that
// define it, which holds the curve).
double SplineTolerance(const std::vector<TCadPoint3D> &aDefining)
{
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const TCadPoint3D &p : aDefining) {
        const double c[3] = {p.X, p.Y, p.Z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], c[i]);
            hi[i] = std::max(hi[i], c[i]);
        }
    }
    const double extent = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1])
                                    + (hi[2] - lo[2]) * (hi[2] - lo[2]));
    return std::max(extent / 1000.0, 1e-9);
}

// The points of an elliptic arc edge of a hatch boundary: centre, the end of the major axis from
// it, the minor-to-major ratio, the start and end angles in degrees from the major axis (a
// clockwise edge stores them mirrored, as an arc edge does) and the turning flag. Followed within
// a thousandth of the major radius; empty for an ellipse without size.
std::vector<TCadPoint3D> HatchEllipseEdge(double cx, double cy, double mx, double my, double aRatio, double a0,
                                          double a1, bool aCounterClockwise, double aElevation)
{
    const double major = std::hypot(mx, my);
    if (!(major > 0) || !(aRatio > 0) || !std::isfinite(major) || !std::isfinite(aRatio))
        return {};
    // The minor axis: the major one a quarter turn counter-clockwise, shortened by the ratio.
    const double nx = -my * aRatio, ny = mx * aRatio;
    constexpr double toRad = std::numbers::pi / 180.0, twoPi = 2 * std::numbers::pi;
    // An angle on the ellipse is the parameter of the point in that direction.
    auto param = [aRatio](double aDegrees) {
        return std::atan2(std::sin(aDegrees * toRad) / aRatio, std::cos(aDegrees * toRad));
    };
    const bool whole = std::fabs(a1 - a0) >= 360.0;
    if (!aCounterClockwise) {
        a0 = -a0;
        a1 = -a1;
    }
    const double t0 = param(a0);
    double sweep = twoPi;
    if (!whole) {
        const double t1 = param(a1);
        sweep = std::fmod(aCounterClockwise ? t1 - t0 : t0 - t1, twoPi);
        if (sweep <= 0)
            sweep += twoPi;
    }
    if (!aCounterClockwise)
        sweep = -sweep;
    auto at = [&](double t) {
        return TCadPoint3D{cx + mx * std::cos(t) + nx * std::sin(t), cy + my * std::cos(t) + ny * std::sin(t), aElevation};
    };
    // In quarter turns at most: a piece whose ends and middle lie on one line is taken as flat.
    const int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    std::vector<TCadPoint3D> out{at(t0)};
    for (int i = 0; i < pieces; ++i) {
        const double ta = t0 + sweep * i / pieces, tb = t0 + sweep * (i + 1) / pieces;
        SampleCurve(at, ta, out.back(), tb, at(tb), std::max(major / 1000.0, 1e-9), 10, out);
    }
    return out;
}

} // namespace

void TCadModelDxfReader::ReadSpline()
{
    EntityStart();
    int degree = 3, flags = 0;
    std::vector<double> knots, weights;
    std::vector<TCadPoint3D> control, fit;
    while (NextCode() && id != 0) {
        NextValue();
        switch (id) {
        case 70: flags = TrimmedInt(); break;
        case 71: degree = TrimmedInt(); break;
        case 40: knots.push_back(ValueNumber()); break;
        case 41: weights.push_back(ValueNumber()); break;
        case 10: control.push_back(TCadPoint3D{ValueNumber(), 0.0, 0.0}); break;
        case 20: if (!control.empty()) control.back().Y = ValueNumber(); break;
        case 30: if (!control.empty()) control.back().Z = ValueNumber(); break;
        case 11: fit.push_back(TCadPoint3D{ValueNumber(), 0.0, 0.0}); break;
        case 21: if (!fit.empty()) fit.back().Y = ValueNumber(); break;
        case 31: if (!fit.empty()) fit.back().Z = ValueNumber(); break;
        // Counts, tolerances, tangents and the normal: a SPLINE is in world coordinates.
        case 12: case 13: case 22: case 23: case 32: case 33: case 42: case 43: case 44:
        case 72: case 73: case 74: case 210: case 220: case 230:
            break;
        default: CommonGroup(); break;
        }
    }
    MakeSpline(degree, flags, knots, control, weights, fit);
    CountEntity();
}

void TCadModelDxfReader::MakeSpline(int aDegree, int aFlags, const std::vector<double> &aKnots,
                                    const std::vector<TCadPoint3D> &aControl, const std::vector<double> &aWeights,
                                    const std::vector<TCadPoint3D> &aFit)
{
    // Closed (1) or periodic (2).
    const bool closed = (aFlags & 3) != 0;
    const std::vector<TCadPoint3D> &defining = aControl.size() >= 2 ? aControl : aFit;
    if (defining.empty())
        return;
    const double tolerance = SplineTolerance(defining);
    std::vector<TCadPoint3D> vertices = aControl.size() >= 2
                                            ? ControlPointSpline(aDegree, aKnots, aControl, aWeights, tolerance)
                                            : FitPointSpline(aFit, closed, tolerance);
    if (closed && vertices.size() > 2 && Distance3(vertices.front(), vertices.back()) <= tolerance / 1000.0)
        vertices.pop_back();
    EntityFinish();
    for (const TCadPoint3D &v : vertices)
        f->AddVertex3d(v.X, v.Y, v.Z);
    if (closed)
        f->ClosePolyline();
    else
        f->EndPolyline();
    // A polyline of the spline kind: the editor's spline tool makes the same, and the writer
    // writes it back as a SPLINE.
    if (fModelSpace && fModelSpace->Get_Count() > fCountBefore) {
        if (const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(fModelSpace->Item(fCountBefore)))
            poly->Set_PolyType(DxfSplinePolyType);
    }
}

void TCadModelDxfReader::ReadMLine()
{
    EntityStart();
    closepoly = false;
    bool haveGroup = false;
    for (;;) {
        if (!haveGroup) {
            if (!NextCode() || id == 0)
                break;
            NextValue();
        }
        haveGroup = false;
        switch (id) {
        case 11: {
            const double vx = ValueNumber();
            if (!NextCode() || id == 0) {
                f->AddVertex3d(vx, 0, 0);
                goto done;
            }
            NextValue();
            const double vy = ValueNumber();
            double vz = 0;
            if (!NextCode() || id == 0) {
                f->AddVertex3d(vx, vy, 0);
                goto done;
            }
            NextValue();
            if (id == 31)
                vz = ValueNumber();
            else
                haveGroup = true;
            f->AddVertex3d(vx, vy, vz);
            break;
        }
        case 71:
            if (TrimmedInt() & 2)
                closepoly = true;
            break;
        case 10: case 12: case 13: case 20: case 22: case 23: case 30: case 32: case 33:
        case 40: case 41: case 42: case 70: case 72: case 73: case 74: case 75: case 210: case 220:
            break;
        default: CommonGroup(); break;
        }
    }
done:
    EntityFinish();
    if (extrusion < 0)
        f->ApplyExtrusion();
    if (closepoly)
        f->ClosePolyline();
    else
        f->EndPolyline();
    CountEntity();
}

// ---------------------------------------------------------------------------------------------
// Hatch
// ---------------------------------------------------------------------------------------------

void TCadModelDxfReader::ReadHatch()
{
    EntityStart();
    newCellStyle.clear(); // the pattern name is the hatch's own, never a name read before it
    std::vector<THatchLoop> loops;
    double patternAngle = 0.0, patternScale = 1.0;
    bool haveCode = false;
    for (;;) {
        if (!haveCode && !NextCode())
            break;
        haveCode = false;
        if (id == 0)
            break;
        NextValue();
        if (id == 30) {
            z = ValueNumber();
        } else if (id == 91) {
            ReadHatchBoundary(loops);
            haveCode = true; // the boundary reader leaves the next code read
        } else if (id == 41) {
            patternScale = ValueNumber();
        } else if (id == 52) {
            patternAngle = ValueNumber();
        } else if (id == 47 || id == 49) {
            // Pixel size and pattern dashes: nothing of the shape.
        } else {
            CommonGroup();
        }
    }
    if (fEof) {
        CountEntity();
        return;
    }
    MakeHatch(loops);
    CountEntity();
    // The shapes of a patterned hatch keep its pattern, so that it is written back as it was.
    if (newCellStyle != QLatin1String("SOLID") && !newCellStyle.isEmpty() && fModelSpace) {
        const QString pattern = newCellStyle + QLatin1Char(',') + InvariantFloatToStr(patternAngle)
                                + QLatin1Char(',') + InvariantFloatToStr(patternScale);
        for (int i = fCountBefore; i < fModelSpace->Get_Count(); ++i) {
            if (const auto shape = fModelSpace->Item(i)) {
                QString xdata = shape->Get_XDataString();
                KvSetValue(xdata, DxfHatchPatternKey(), pattern);
                shape->Set_XDataString(xdata);
            }
        }
    }
}

void TCadModelDxfReader::ReadHatchBoundary(std::vector<THatchLoop> &aLoops)
{
    const double elevation = z;
    THatchLoop loop;
    bool pending = false; // `loop` holds a path not yet stored
    // Edges meet end to start, up to the rounding of an arc's end point.
    auto same = [](const TCadPoint3D &a, double px, double py) {
        return std::fabs(a.X - px) <= 1e-6 && std::fabs(a.Y - py) <= 1e-6;
    };
    auto finishPath = [&] {
        if (pending) {
            // An edge path repeats its first vertex at its end.
            if (!loop.Circle && loop.Points.size() > 1
                && same(loop.Points.back(), loop.Points.front().X, loop.Points.front().Y)) {
                loop.Points.pop_back();
                loop.Bulges.pop_back();
            }
            if (loop.Circle || !loop.Points.empty())
                aLoops.push_back(std::move(loop));
        }
        loop = THatchLoop();
        pending = false;
    };
    // A start on the vertex before is that vertex.
    auto edgeStart = [&](double px, double py, double pb) {
        if (!loop.Points.empty() && same(loop.Points.back(), px, py)) {
            loop.Bulges.back() = pb;
            return;
        }
        loop.Points.push_back(TCadPoint3D{px, py, elevation});
        loop.Bulges.push_back(pb);
    };
    auto edgeEnd = [&](double px, double py) {
        if (!loop.Points.empty() && same(loop.Points.back(), px, py))
            return;
        loop.Points.push_back(TCadPoint3D{px, py, elevation});
        loop.Bulges.push_back(0.0);
    };
    auto number = [&](double &aValue) {
        if (!NextGroup())
            return false;
        if (id == 0)
            FailHere(QStringLiteral("HATCH: boundary data cut off"));
        aValue = ValueNumber();
        return true;
    };
    bool haveCode = false;
    // The points of a curved edge, one after the other.
    auto addPoints = [&](const std::vector<TCadPoint3D> &aPoints) {
        for (size_t i = 0; i < aPoints.size(); ++i) {
            if (i == 0)
                edgeStart(aPoints[i].X, aPoints[i].Y, 0.0);
            else
                edgeEnd(aPoints[i].X, aPoints[i].Y);
        }
    };
    // A spline edge: degree, flags, counts, knots, control points with their weights, then fit
    // points with their count and the end tangents, which files of some versions give. The path's
    // count of source objects has the same code as the count of fit points: the code after it
    // tells them apart. Leaves the first code after the edge read; false at the end of the file.
    auto readSplineEdge = [&]() {
        int degree = 3;
        std::vector<double> knots, weights;
        std::vector<TCadPoint3D> control, fit;
        bool fitCountRead = false, pathEnds = false, have = false;
        for (;;) {
            if (!have && !NextCode())
                return false;
            have = false;
            if (id == 97 && !fitCountRead) {
                fitCountRead = true;
                NextValue();
                const int n = TrimmedInt();
                if (!NextCode())
                    return false;
                if (id == 330 && n > 0) {
                    // The path's source objects: passed over, and the path ends.
                    NextValue();
                    for (int i = 1; i < n; ++i) {
                        if (!NextCode())
                            return false;
                        if (id == 0)
                            break;
                        NextValue();
                    }
                    pathEnds = id != 0;
                    haveCode = id == 0;
                    break;
                }
                have = true;
                continue;
            }
            switch (id) {
            case 94: NextValue(); degree = TrimmedInt(); continue;
            case 40: NextValue(); knots.push_back(ValueNumber()); continue;
            case 42: NextValue(); weights.push_back(ValueNumber()); continue;
            case 10: NextValue(); control.push_back(TCadPoint3D{ValueNumber(), 0.0, elevation}); continue;
            case 20: NextValue(); if (!control.empty()) control.back().Y = ValueNumber(); continue;
            case 11: NextValue(); fit.push_back(TCadPoint3D{ValueNumber(), 0.0, elevation}); continue;
            case 21: NextValue(); if (!fit.empty()) fit.back().Y = ValueNumber(); continue;
            case 73: case 74: case 95: case 96: case 12: case 22: case 13: case 23: NextValue(); continue;
            default: break;
            }
            haveCode = true;
            break;
        }
        const std::vector<TCadPoint3D> &defining = control.size() >= 2 ? control : fit;
        if (!defining.empty()) {
            const double tolerance = SplineTolerance(defining);
            addPoints(control.size() >= 2 ? ControlPointSpline(degree, knots, control, weights, tolerance)
                                          : FitPointSpline(fit, false, tolerance));
        }
        if (pathEnds)
            finishPath();
        return true;
    };
    for (;;) {
        if (!haveCode && !NextCode())
            return;
        haveCode = false;
        if (id == 0) {
            finishPath();
            return;
        }
        NextValue();
        switch (id) {
        case 72: {
            const int t = TrimmedInt();
            if (t == 1) {
                if (!NextCode())
                    return;
                if (id != 10) {
                    haveCode = true;
                    break;
                }
                NextValue();
                double ax = ValueNumber(), ay = 0, bx = 0, by = 0;
                if (!number(ay) || !number(bx) || !number(by))
                    return;
                edgeStart(ax, ay, 0.0);
                edgeEnd(bx, by);
            } else if (t == 2) {
                double cx = 0, cy = 0, r = 0, a0 = 0, a1 = 0, ccw = 0;
                if (!number(cx) || !number(cy) || !number(r) || !number(a0) || !number(a1) || !number(ccw))
                    return;
                if (!(r > 0))
                    break;
                if (std::fabs(a0 - a1) == 360.0 && loop.Points.empty()) {
                    loop.Circle = true;
                    loop.Cx = cx;
                    loop.Cy = cy;
                    loop.Cz = elevation;
                    loop.R = r;
                    break;
                }
                // A clockwise arc is stored with its angles mirrored (360 - angle): it runs
                // from -a0 to -a1 the short way round clockwise.
                const bool counterClockwise = ccw != 0.0;
                if (!counterClockwise) {
                    a0 = -a0;
                    a1 = -a1;
                }
                double sweep = std::fmod(counterClockwise ? a1 - a0 : a0 - a1, 360.0);
                if (sweep <= 0)
                    sweep += 360.0;
                if (!counterClockwise)
                    sweep = -sweep;
                constexpr double toRad = std::numbers::pi / 180.0;
                const double startX = cx + r * std::cos(a0 * toRad), startY = cy + r * std::sin(a0 * toRad);
                const double endX = cx + r * std::cos(a1 * toRad), endY = cy + r * std::sin(a1 * toRad);
                if (std::fabs(sweep) >= 360.0) { // a whole turn among other edges: two halves
                    const double half = std::tan(std::copysign(std::numbers::pi / 4.0, sweep));
                    edgeStart(startX, startY, half);
                    loop.Points.push_back(TCadPoint3D{2 * cx - startX, 2 * cy - startY, elevation});
                    loop.Bulges.push_back(half);
                    edgeEnd(startX, startY);
                } else {
                    edgeStart(startX, startY, std::tan(sweep * toRad / 4.0));
                    edgeEnd(endX, endY);
                }
            } else if (t == 3) {
                double cx = 0, cy = 0, mx = 0, my = 0, ratio = 1, a0 = 0, a1 = 360;
                bool counterClockwise = true;
                for (;;) {
                    if (!NextCode())
                        return;
                    double *value = id == 10 ? &cx : id == 20 ? &cy : id == 11 ? &mx : id == 21 ? &my
                                  : id == 40 ? &ratio : id == 50 ? &a0 : id == 51 ? &a1 : nullptr;
                    if (value) {
                        NextValue();
                        *value = ValueNumber();
                    } else if (id == 73) {
                        NextValue();
                        counterClockwise = TrimmedInt() != 0;
                    } else {
                        haveCode = true;
                        break;
                    }
                }
                addPoints(HatchEllipseEdge(cx, cy, mx, my, ratio, a0, a1, counterClockwise, elevation));
            } else if (t == 4) {
                if (!readSplineEdge())
                    return;
            }
            break;
        }
        case 92: {
            finishPath();
            pending = true;
            if (!NextCode())
                return;
            if (id == 93) {
                NextValue();
                break;
            }
            if (id == 0) {
                finishPath();
                return;
            }
            NextValue();
            const int hasBulge = TrimmedInt();
            if (!NextGroup() || id == 0)
                return;
            loop.Closed = TrimmedInt() == 1;
            if (!NextGroup() || id == 0)
                return;
            const int n = std::max(0, TrimmedInt());
            for (int i = 0; i < n; ++i) {
                double vx = 0, vy = 0, vb = 0;
                if (hasBulge == 1) {
                    if (!number(vx) || !number(vy) || !number(vb))
                        return;
                } else if (hasBulge == 0) {
                    if (!number(vx) || !number(vy))
                        return;
                } else {
                    double skip = 0;
                    if (!number(skip) || !number(skip))
                        return;
                    continue;
                }
                loop.Points.push_back(TCadPoint3D{vx, vy, elevation});
                loop.Bulges.push_back(vb);
            }
            break;
        }
        case 97: {
            const int k = std::max(0, TrimmedInt());
            for (int i = 0; i < k; ++i) {
                if (!NextCode())
                    return;
                if (id == 0) {
                    finishPath();
                    return;
                }
                NextValue();
            }
            finishPath();
            break;
        }
        case 75:
            finishPath();
            NextCode();
            return;
        default: break;
        }
    }
}

namespace {

// The outline of a hatch loop as plain points, arcs replaced by a few chords: enough to tell
// which loop lies inside which.
std::vector<TCadPoint3D> LoopOutline(const std::vector<TCadPoint3D> &aPoints, const std::vector<double> &aBulges)
{
    std::vector<TCadPoint3D> out;
    const size_t n = aPoints.size();
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        const TCadPoint3D &a = aPoints[i];
        const TCadPoint3D &b = aPoints[(i + 1) % n];
        out.push_back(a);
        const double bulge = i < aBulges.size() ? aBulges[i] : 0.0;
        if (bulge == 0.0 || n < 2)
            continue;
        // Points of the arc at quarters of its sweep, from the chord's middle and the sagitta.
        const double dx = b.X - a.X, dy = b.Y - a.Y;
        const double sweep = 4.0 * std::atan(bulge);
        const double half = std::hypot(dx, dy) / 2.0;
        if (half == 0.0)
            continue;
        const double radius = half / std::fabs(std::sin(sweep / 2.0));
        // Centre: from the chord's middle along its left normal.
        const double d = radius * std::cos(sweep / 2.0) * (sweep > 0 ? 1.0 : -1.0);
        const double mx = (a.X + b.X) / 2.0, my = (a.Y + b.Y) / 2.0;
        const double cx = mx - dy / (2.0 * half) * d, cy = my + dx / (2.0 * half) * d;
        const double start = std::atan2(a.Y - cy, a.X - cx);
        for (int k = 1; k < 4; ++k) {
            const double t = start + sweep * k / 4.0;
            out.push_back(TCadPoint3D{cx + radius * std::cos(t), cy + radius * std::sin(t), a.Z});
        }
    }
    return out;
}

bool InsideOutline(const std::vector<TCadPoint3D> &aOutline, double px, double py)
{
    bool inside = false;
    const size_t n = aOutline.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const TCadPoint3D &a = aOutline[i], &b = aOutline[j];
        if ((a.Y > py) != (b.Y > py) && px < (b.X - a.X) * (py - a.Y) / (b.Y - a.Y) + a.X)
            inside = !inside;
    }
    return inside;
}

} // namespace

void TCadModelDxfReader::DrawHatchLoop(const THatchLoop &aLoop)
{
    if (aLoop.Circle) { // two half circles
        f->AddVertexB(aLoop.Cx + aLoop.R, aLoop.Cy, aLoop.Cz, 1.0);
        f->AddVertexB(aLoop.Cx - aLoop.R, aLoop.Cy, aLoop.Cz, 1.0);
    } else {
        for (size_t i = 0; i < aLoop.Points.size(); ++i)
            f->AddVertexB(aLoop.Points[i].X, aLoop.Points[i].Y, aLoop.Points[i].Z, aLoop.Bulges[i]);
    }
    if (extrusion < 0)
        f->ApplyExtrusion();
}

void TCadModelDxfReader::MakeHatch(std::vector<THatchLoop> &aLoops)
{
    EntityFinish();
    const double ex = Sign(extrusion);
    const bool solidPattern = newCellStyle == QLatin1String("SOLID");
    // A hatch, filled solid or with a pattern, is one shape per outer loop, with the loops inside
    // it as its holes: a loop inside an odd number of others is a hole of the innermost of them.
    const size_t n = aLoops.size();
    std::vector<std::vector<TCadPoint3D>> outlines(n);
    std::vector<std::array<double, 4>> boxes(n);
    for (size_t i = 0; i < n; ++i) {
        THatchLoop &loop = aLoops[i];
        if (loop.Circle) {
            loop.Points.clear();
            loop.Bulges.clear();
            outlines[i] = LoopOutline({TCadPoint3D{loop.Cx + loop.R, loop.Cy, loop.Cz},
                                       TCadPoint3D{loop.Cx - loop.R, loop.Cy, loop.Cz}},
                                      {1.0, 1.0});
        } else {
            outlines[i] = LoopOutline(loop.Points, loop.Bulges);
        }
        std::array<double, 4> box{1e300, 1e300, -1e300, -1e300};
        for (const TCadPoint3D &p : outlines[i]) {
            box[0] = std::min(box[0], p.X);
            box[1] = std::min(box[1], p.Y);
            box[2] = std::max(box[2], p.X);
            box[3] = std::max(box[3], p.Y);
        }
        boxes[i] = box;
    }
    std::vector<int> depth(n, 0);
    std::vector<std::vector<size_t>> containers(n);
    if (n > 1) {
        for (size_t i = 0; i < n; ++i) {
            if (outlines[i].empty())
                continue;
            const TCadPoint3D probe = outlines[i].front();
            for (size_t j = 0; j < n; ++j) {
                if (j == i || outlines[j].size() < 3)
                    continue;
                const auto &b = boxes[j];
                if (probe.X < b[0] || probe.X > b[2] || probe.Y < b[1] || probe.Y > b[3])
                    continue;
                if (InsideOutline(outlines[j], probe.X, probe.Y))
                    containers[i].push_back(j);
            }
            depth[i] = int(containers[i].size());
        }
    }
    std::vector<std::vector<size_t>> holes(n);
    for (size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 == 0)
            continue;
        for (const size_t j : containers[i]) {
            if (depth[j] == depth[i] - 1) {
                holes[j].push_back(i);
                break;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 != 0)
            continue;
        const THatchLoop &loop = aLoops[i];
        if (loop.Circle && holes[i].empty()) {
            f->AddCircle(ex * loop.Cx, loop.Cy, loop.R, solidPattern ? 4 : 5);
            continue;
        }
        DrawHatchLoop(loop);
        f->CloseSolidHatch();
        for (const size_t h : holes[i]) {
            DrawHatchLoop(aLoops[h]);
            f->CloseInterior();
        }
    }
}
