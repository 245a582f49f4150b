// The DXF reader: entity handlers. Each reads its entity's groups up to the next group code 0
// (left as the current code, its value unread), calls the factory and counts the entity.
#include "CadModelDxfReader.h"

#include "CadModelEntityFactory.h"
#include "CadPropertyCodes.h"
#include "XDataStringTools.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double NotGiven = 1e20;

// Plain text of an MTEXT value: formatting codes and grouping braces go, escaped characters stay.
QString StripMTextFormatting(const QString &aText)
{
    if (!aText.contains(QLatin1Char('\\')) && !aText.contains(QLatin1Char('{')) && !aText.contains(QLatin1Char('}')))
        return aText;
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
        case u'P': case u'N': // paragraph and column breaks stay as the CAD programs write them
            out += c;
            out += QChar(k);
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

// Replaces "%%nnn" character codes (one to three digits, the first 1 to 9) and "%%c", in one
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
                out += QLatin1Char('0');
                i += 3;
                continue;
            }
        }
        out += tx[i];
        ++i;
    }
    tx = out;
}

} // namespace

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
    fLineStyleApplied = true;
}

void TCadModelDxfReader::ApplyLayer()
{
    const std::string_view raw = ln;
    if (!fLayerRaw.empty() && raw == fLayerRaw)
        return;
    fLayerRaw.assign(raw);
    const QString newLayerName = ValueText();
    if (newLayerName != LayerName || fLayerRaw.empty()) {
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
    case 10: x = ValueNumber(); break;
    case 20: y = ValueNumber(); break;
    case 30: z = ValueNumber(); break;
    case 11: x1 = ValueNumber(); break;
    case 21: y1 = ValueNumber(); break;
    case 31: z1 = ValueNumber(); break;
    case 40: {
        double value = 0.0;
        Rok = dxfparse::ParseDouble(ln, value) ? 0 : 1;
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
        code = dxfparse::ParseDouble(ln, value) ? 0 : 1;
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
        ApplyLineStyle(newLineStyle);
    }
    f->SetScale(scale);
}

void TCadModelDxfReader::CountEntity()
{
    // The entity's handle and extended data go to the first entity it made.
    if (fModelSpace && fModelSpace->Get_Count() > fCountBefore && (!fHandle.isEmpty() || !fXDataCodes.isEmpty())) {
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
    const double major = std::hypot(x1, y1);
    EntityFinish();
    if (major > 0 && ratio > 0) {
        const double rotation = std::atan2(x1, y1);
        const double ex = Sign(extrusion);
        f->AddEllipse(ex * x, y, major, major * ratio, rotation, startParam, endParam, int(ex), 0.0, 0.0);
    }
    CountEntity();
}

void TCadModelDxfReader::ReadText(bool aMText, bool aAttrib)
{
    EntityStart();
    int alignment = 0;
    ignoreLStyle = true;
    tx.clear();
    while (NextCode() && id != 0) {
        NextValue();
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
                case 3: alignment = 0; break;
                case 4: alignment = 10; break;
                case 5: alignment = 0; break;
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
    const bool italic = tx.contains(QLatin1String("%%i"), Qt::CaseInsensitive);
    if (italic)
        tx.remove(QLatin1String("%%i"), Qt::CaseInsensitive);
    f->SetTextStyle(-1, italic ? 1 : 0, 0, -1, -1);
    ReplaceCharacterCodes(tx);
    if (aMText)
        tx = StripMTextFormatting(tx);
    if (sA == 0 && (x1 != 0 || y1 != 0) && aMText)
        sA = std::atan2(y1, x1) * 180.0 / std::numbers::pi;
    f->SetAngle(FullAngle - FullAngle * sA / dxfFullAngle);
    f->SetAlign(qint8(alignment));
    isLineStyleSet = false;
    EntityFinish();
    if (isVisible) {
        if (alignment != 0 && x1 != 0 && y1 != 0 && !aMText)
            f->AddText3d(x1, y1, z1, tx);
        else
            f->AddText3d(x, y, z, tx);
    }
    ignoreLStyle = false;
    CountEntity();
}

void TCadModelDxfReader::ReadInsert()
{
    EntityStart();
    double yScale = 1.0, zScale = 1.0;
    while (NextCode() && id != 0) {
        NextValue();
        switch (id) {
        case 42: yScale = ValueNumber(); break;
        case 43: zScale = ValueNumber(); break;
        default: CommonGroup(); break;
        }
    }
    if (newCellStyle != CellStyle) {
        okCell = f->SetCellStyle(newCellStyle);
        CellStyle = newCellStyle;
    }
    f->SetAngle(FullAngle - FullAngle * sA / dxfFullAngle);
    if (okCell) {
        EntityFinish();
        auto nonZero = [](double s) { return s == 0.0 ? 1.0 : s; };
        f->AddCellScaled(x, y, z, nonZero(scale), nonZero(yScale), nonZero(zScale));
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
        f->AddVertexB(x, y, z, Sign(polyExtrusion) * bulge);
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
            fInSubRecord = true; // a vertex's handle and data are not the polyline's
            fInOurXData = false;
            if (ok)
                addVertex();
            else
                ok = true;
        } else if (ValueIs("SEQEND")) {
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
            DispatchEntity(std::string(Trimmed()));
            return;
        }
    }
    // End of the file inside the polyline: what was read is dropped with the cut-off file.
    f->EndPolyline();
}

void TCadModelDxfReader::ReadLwPolyline(const std::string &aKind)
{
    EntityStart();
    const bool solid = aKind == "SOLID";
    const bool face = aKind == "3DFACE";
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

void TCadModelDxfReader::ReadSpline()
{
    EntityStart();
    while (NextCode() && id != 0) {
        NextValue();
        if (id == 11) {
            const double fx = ValueNumber();
            if (!NextCode())
                break;
            if (id != 21)
                tk->Fail(QStringLiteral("SPLINE: group 21 expected after group 11"));
            NextValue();
            f->AddVertex(fx, ValueNumber());
        } else {
            CommonGroup();
        }
    }
    EntityFinish();
    f->EndPolyline();
    CountEntity();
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
            ReadHatchBoundary();
            haveCode = true; // the boundary reader leaves the next code read
        } else {
            CommonGroup();
        }
    }
    f->EndPolyline(); // a path the file left unfinished is not drawn half
    CountEntity();
}

void TCadModelDxfReader::ReadHatchBoundary()
{
    const double elevation = z;
    const bool solidPattern = newCellStyle == QLatin1String("SOLID");
    int closedFlag = 1;
    auto finishPath = [&] {
        EntityFinish();
        if (solidPattern)
            f->CloseSolidHatch();
        else if (closedFlag == 1)
            f->ClosePolyline();
        else
            f->EndPolyline();
    };
    auto number = [&](double &aValue) {
        if (!NextGroup())
            return false;
        if (id == 0)
            tk->Fail(QStringLiteral("HATCH: boundary data cut off"));
        aValue = ValueNumber();
        return true;
    };
    bool haveCode = false;
    for (;;) {
        if (!haveCode && !NextCode())
            return;
        haveCode = false;
        if (id == 0)
            return;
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
                f->AddVertex3d(ax, ay, elevation);
                f->AddVertex3d(bx, by, elevation);
            } else if (t == 2) {
                double cx = 0, cy = 0, r = 0, a0 = 0, a1 = 0, ccw = 0;
                if (!number(cx) || !number(cy) || !number(r) || !number(a0) || !number(a1) || !number(ccw))
                    return;
                EntityFinish();
                const double ex = Sign(extrusion);
                if (std::fabs(a0 - a1) == 360.0) {
                    f->AddCircle(ex * cx, cy, r, quint8(solidPattern ? 4 : 5));
                } else {
                    constexpr double twoPi = 2.0 * std::numbers::pi;
                    const double start = (90.0 - a0) * twoPi / 360.0;
                    const double end = (90.0 - a1) * twoPi / 360.0;
                    double sweep = start - end;
                    if (sweep < 0)
                        sweep += twoPi;
                    f->AddArc(ex * cx, cy, r, ex * start, -ex * sweep);
                }
            }
            break;
        }
        case 92: {
            if (!NextCode())
                return;
            if (id == 93) {
                NextValue();
                closedFlag = 1; // edge paths are closed loops
                break;
            }
            if (id == 0)
                return;
            NextValue();
            const int hasBulge = TrimmedInt();
            if (!NextGroup() || id == 0)
                return;
            closedFlag = TrimmedInt();
            if (!NextGroup() || id == 0)
                return;
            const int n = std::max(0, TrimmedInt());
            for (int i = 0; i < n; ++i) {
                double vx = 0, vy = 0, vb = 0;
                if (hasBulge == 1) {
                    if (!number(vx) || !number(vy) || !number(vb))
                        return;
                    f->AddVertexB(vx, vy, elevation, vb);
                } else if (hasBulge == 0) {
                    if (!number(vx) || !number(vy))
                        return;
                    f->AddVertex3d(vx, vy, elevation);
                } else {
                    double skip = 0;
                    if (!number(skip) || !number(skip))
                        return;
                }
            }
            break;
        }
        case 97: {
            const int k = std::max(0, TrimmedInt());
            for (int i = 0; i < k; ++i) {
                if (!NextCode())
                    return;
                if (id == 0)
                    return;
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
