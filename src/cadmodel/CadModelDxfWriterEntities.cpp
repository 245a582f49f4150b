// The entity writer: one CAD-model entity as DXF groups, with its common groups, its extended
// data under the application id "ARVEX" and its sub-entities (attributes, vertices, leaders,
// complex members).
#include "CadModelDxfWriter.h"

#include "CadModelDxfWriter_p.h"
#include "CadModelImplEntity.h"
#include "CadModelTools.h"
#include "CadPropertyCodes.h"
#include "CadTypesTools.h"
#include "KeyValueString.h"
#include "Lang.h"
#include "RvxGeometry.h"
#include "XDataStringTools.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double cRadToDeg = 180.0 / std::numbers::pi;
constexpr double cTwoPi = 2.0 * std::numbers::pi;

struct TAlignmentCodes
{
    int MText;              // MTEXT " 71"
    const char *Horizontal; // TEXT " 72", null when none
    const char *Vertical;   // TEXT " 73" / ATTRIB " 74", null when none
};

TAlignmentCodes AlignmentCodes(int aAlignment)
{
    static const TAlignmentCodes table[15] = {
        {7, nullptr, nullptr},           // 0 left
        {8, "     1", nullptr},          // 1 centre
        {9, "     2", nullptr},          // 2 right
        {7, "     3", nullptr},          // 3 aligned: from the insertion point to the second point
        {5, "     4", nullptr},          // 4 middle
        {7, "     5", nullptr},          // 5 fit: from the insertion point to the second point
        {1, nullptr, "     3"},          // 6 top left
        {2, "     1", "     3"},         // 7 top centre
        {3, "     2", "     3"},         // 8 top right
        {4, nullptr, "     2"},          // 9 middle left
        {5, "     1", "     2"},         // 10 middle centre (72 = 4 is the middle of alignment 4)
        {6, "     2", "     2"},         // 11 middle right
        {7, nullptr, "     1"},          // 12 bottom left
        {8, "     1", "     1"},         // 13 bottom centre
        {9, "     2", "     1"},         // 14 bottom right
    };
    if (aAlignment < 0 || aAlignment > 14)
        return {5, nullptr, nullptr};
    return table[aAlignment];
}

/// An integer read from a whole text (decimal), or false.
bool ToInteger(const QString &aText, int &aValue)
{
    bool ok = false;
    aValue = aText.trimmed().toInt(&ok);
    return ok;
}

/// The second point of a TEXT (groups 11, 21, 31): the end of the baseline of an aligned or
/// fitted text, else the insertion point, where the alignment places the text.
TCadPoint3D SecondAlignmentPoint(ICadModelTextEntity &t)
{
    TCadPoint3D p = t.Get_InsertionPoint();
    const int alignment = t.Get_Alignment();
    if (alignment != 3 && alignment != 5)
        return p;
    double length = 0.0;
    try {
        const QString kept = KvGetValue(t.Get_XDataString(), DxfTextBaselineKey());
        length = kept.isEmpty() ? 0.0 : InvariantStrToFloat(kept);
    } catch (const Exception &) {
        length = 0.0;
    }
    if (!(length > 0) || !std::isfinite(length)) {
        // No length kept (a text aligned so in the model): about the width of its letters.
        length = 0.8 * t.Get_Height() * t.Get_ScaleFactor() * double(std::max<qsizetype>(1, t.Get_TextString().size()));
        if (!(length > 0))
            length = 1.0;
    }
    const double r = t.Get_Rotation();
    p.X += length * std::cos(r);
    p.Y += length * std::sin(r);
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared groups

void TCadModelDxfWriter::WriteLinetypeGroup(TDxfOutput &f, const QString &aLinetype)
{
    if (aLinetype == QLatin1String("-1"))
        return;
    if (aLinetype == QLatin1String("0"))
        f.G("6", "CONTINUOUS");
    else
        f.GEsc(6, FLinetypeNames.Out(aLinetype));
}

void TCadModelDxfWriter::WriteOwner(TDxfOutput &f)
{
    // Entities of a block name their block record, so that readers put them, and the vertices
    // and SEQEND of a polyline among them, into that block.
    if (!FBlockOwner.empty())
        f.G("330", FBlockOwner);
}

void TCadModelDxfWriter::WriteColor(TDxfOutput &f, ICadModelEntity &e)
{
    const int c = e.Get_Color();
    if (c == 256)
        return;
    if (c >= 0) {
        char tmp[16] = {' ', ' '};
        auto r = std::to_chars(tmp + 2, tmp + sizeof tmp, c);
        f.G(" 62", std::string_view(tmp, size_t(r.ptr - tmp)));
    } else {
        f.GI("420", qint64(SwapRedBlue(TColorValue(e.Get_DisplayColor()))));
    }
}

void TCadModelDxfWriter::WriteCommonGroups(TDxfOutput &f, ICadModelEntity &e)
{
    f.GEsc(8, LayerOut(e.Get_LayerName()));
    WriteLinetypeGroup(f, e.Get_Linetype());
    WriteColor(f, e);
    if (!e.Get_Visible())
        f.G(" 60", "     1"); // hidden, still part of the drawing
    const double ltScale = e.Get_LinetypeScale();
    if (ltScale != 1.0)
        f.GF("48", ltScale, 3);
    f.GI("370", e.Get_Lineweight());
}

void TCadModelDxfWriter::WriteExtraGroup(TDxfOutput &f, int aCode, const QVariant &aValue)
{
    const bool point = (aCode >= 10 && aCode <= 18) || (aCode >= 1010 && aCode <= 1013);
    if (point) {
        const QVariantList xyz = aValue.toList();
        for (int axis = 0; axis < 3; ++axis)
            f.GEsc(aCode + 10 * axis, InvariantFloatToStr(xyz.value(axis).toDouble()));
        return;
    }
    switch (aValue.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        f.GEsc(aCode, InvariantFloatToStr(aValue.toDouble()));
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        f.GEsc(aCode, QString::number(aValue.toLongLong()));
        return;
    default:
        break;
    }
    if (aCode != 1000) {
        f.GEsc(aCode, aValue.toString());
        return;
    }
    // A string longer than a CAD program takes goes in pieces, as the model's own xdata does.
    for (const std::string &piece : TDxfOutput::SplitEncoded(aValue.toString(), dxfwriter_detail::MaxXDataString))
        f.G("1000", piece);
}

void TCadModelDxfWriter::WriteXData(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e, const QStringList &aLeaveOutKeys)
{
    if (ExtraXData) {
        const std::vector<TExtraGroups> apps = ExtraXData(e->Get_Handle());
        if (!apps.empty()) {
            for (const TExtraGroups &app : apps) {
                f.GRaw("1001", app.Name);
                for (qsizetype i = 0; i < app.Codes.size(); ++i)
                    WriteExtraGroup(f, app.Codes.at(i), app.Values.value(i));
            }
            return;
        }
    }
    QString xdata = e->Get_XDataString();
    // A key that the file holds in groups of the entity itself is not repeated as extended data.
    std::vector<std::pair<QString, QString>> leftOut;
    for (const QString &key : aLeaveOutKeys) {
        QString value;
        if (KvTryGetValue(xdata, key, value)) {
            KvDeleteKey(xdata, key);
            leftOut.emplace_back(key, value);
        }
    }
    if (xdata.isEmpty())
        return;
    QStringList codes, values;
    XDataToGroupCodes(xdata, codes, values, false, dxfMicroStationMode ? 0 : 2, false);
    bool changed = false;
    for (int i = 0; i < codes.size(); ++i) {
        if (codes[i] != cXDataCodeHandle)
            continue;
        const QString &value = values[i];
        auto it = value.isEmpty() ? OldHandlesList.constEnd() : OldHandlesList.constFind(value);
        if (it != OldHandlesList.constEnd()) {
            values[i] = it.value();
            changed = true;
        } else if (!IsIntegerStr(QLatin1Char('$') + value)) {
            // A DXF handle group must hold a hexadecimal handle; anything else stays text.
            codes[i] = cXDataCodeString;
        }
    }
    // The block as written, its size measured in bytes: a value's escapes count. A string
    // value longer than a CAD program takes is cut into several (at character boundaries;
    // joined on reading they give the value back).
    std::vector<std::pair<std::string, std::string>> lines{{"1001", "ARVEX"}};
    size_t size = 13;
    for (int i = 0; i < codes.size() && size <= DxfWriterMaxXDataBlock; ++i) {
        const std::string code = TDxfOutput::ToCp1250(codes[i]);
        const bool isString = codes[i] == cXDataCodeString;
        for (std::string &piece : TDxfOutput::SplitEncoded(values[i],
                                                           isString ? dxfwriter_detail::MaxXDataString : size_t(-1))) {
            size += code.size() + piece.size() + 4;
            lines.emplace_back(code, std::move(piece));
        }
    }
    if (size > DxfWriterMaxXDataBlock) {
        TooLongXDataEntities->AddObjDirect(e);
        return;
    }
    for (const auto &[code, value] : lines)
        f.G(code, value);
    if (changed) {
        QString remapped = GroupCodesToXData(codes, values);
        for (const auto &[key, value] : leftOut)
            KvSetValue(remapped, key, value);
        e->Set_XDataString(remapped);
    }
}

// ---------------------------------------------------------------------------------------------
// The entity writer

void TCadModelDxfWriter::WriteEntity(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e)
{
    switch (e->Get_EntityType()) {
    case cmePoint: WritePoint(f, e, false); break;
    case cmeNone: WritePoint(f, e, true); break;
    case cmeCircle:
    case cmeArc: WriteCircleArc(f, e); break;
    case cmeEllipse: WriteEllipse(f, e); break;
    case cmeText:
        if (auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(e)) {
            WriteText(f, t, false);
            WriteXData(f, e, {DxfTextBaselineKey()});
            if (auto leader = t->Get_Leader())
                WriteLeader(f, leader, e->Get_Handle());
        }
        break;
    case cmeSymbol: WriteInsert(f, e); break;
    case cmeComplex: WriteComplex(f, e); break;
    case cmePolyline:
    case cmePolyarc: WritePolyline(f, e); break;
    default: break;
    }
}

void TCadModelDxfWriter::WritePoint(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e, bool aGeneric)
{
    f.G("  0", "POINT");
    f.GA("  5", e->Get_Handle());
    NoteObject(e->Get_Handle(), true);
    WriteOwner(f);
    f.G("100", "AcDbEntity");
    if (aGeneric && e->Get_Visible())
        f.G(" 60", "     1");
    WriteCommonGroups(f, *e);
    f.G("100", "AcDbPoint");
    TCadPoint3D p{0.0, 0.0, 0.0};
    if (!aGeneric) {
        if (auto ip = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(e))
            p = ip->Get_InsertionPoint();
    }
    f.GPoint(" 10", " 20", " 30", p);
    WriteXData(f, e);
}

void TCadModelDxfWriter::WriteCircleArc(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e)
{
    auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(e);
    if (!circle)
        return;
    auto arc = e->Get_EntityType() == cmeArc ? std::dynamic_pointer_cast<ICadModelArcEntity>(e) : nullptr;
    if (!arc && (circle->Get_PolyType() == 4 || circle->Get_PolyType() == 5)) {
        WriteHatch(f, e); // a filled circle
        return;
    }
    const double sweep = arc ? arc->Get_SweepAngle() : 0.0;
    f.G("  0", arc ? "ARC" : "CIRCLE");
    f.GA("  5", e->Get_Handle());
    NoteObject(e->Get_Handle(), true);
    WriteOwner(f);
    f.G("100", "AcDbEntity");
    WriteCommonGroups(f, *e);
    f.G("100", "AcDbCircle");
    TCadPoint3D c = circle->Get_InsertionPoint();
    // A clockwise arc is written in the coordinate system seen from below (extrusion 0, 0, -1),
    // whose X axis is the world's -X: the centre's X turns over and the angles are mirrored.
    if (arc && sweep < 0.0)
        c.X = -c.X;
    f.GPoint(" 10", " 20", " 30", c);
    f.GF(" 40", circle->Get_Radius(), 5);
    if (!arc) {
        WriteXData(f, e);
        return;
    }
    const double start = arc->Get_StartAngle();
    if (sweep < 0.0) {
        f.G("210", "0.0");
        f.G("220", "0.0");
        f.G("230", "-1.0");
        f.G("100", "AcDbArc");
        f.GF(" 50", FloatMod(std::numbers::pi - start, cTwoPi, true) * cRadToDeg, 5);
        f.GF(" 51", FloatMod(std::numbers::pi - start - sweep, cTwoPi, true) * cRadToDeg, 5);
    } else {
        f.G("100", "AcDbArc");
        f.GF(" 50", start * cRadToDeg, 5);
        f.GF(" 51", FloatMod(start + sweep, cTwoPi, true) * cRadToDeg, 5);
    }
    WriteXData(f, e);
}

void TCadModelDxfWriter::WriteEllipse(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e)
{
    auto el = std::dynamic_pointer_cast<ICadModelEllipseEntity>(e);
    if (!el)
        return;
    f.G("  0", "ELLIPSE");
    f.GA("  5", e->Get_Handle());
    NoteObject(e->Get_Handle(), true);
    WriteOwner(f);
    f.G("100", "AcDbEntity");
    WriteCommonGroups(f, *e);
    f.G("100", "AcDbEllipse");
    // Centre and major axis of an ELLIPSE are world coordinates whatever the extrusion, so
    // both are written as the model holds them, always seen from above.
    f.GPoint(" 10", " 20", " 30", el->Get_InsertionPoint());
    const double a = el->Get_MajorRadius();
    const double r = el->Get_Rotation();
    f.GF(" 11", a * std::sin(r), 8);
    f.GF(" 21", a * std::cos(r), 8);
    f.G(" 31", "0.0");
    f.G("210", "0.0");
    f.G("220", "0.0");
    f.G("230", "1.0");
    f.GF(" 40", a != 0.0 ? el->Get_MinorRadius() / a : 0.0, 8);
    // The model's arc runs from the start parameter to start - sweep; its counter-clockwise
    // form goes from the start to that end point. A sweep of 0 or a whole turn is the full
    // ellipse.
    const double start = el->Get_StartAngle();
    const double sweep = el->Get_SweepAngle();
    const bool whole = sweep == 0.0 || std::fabs(sweep) == cTwoPi;
    if (el->IsPartial() || !whole) {
        f.GF(" 41", start, 8);
        f.GF(" 42", start - sweep, 8);
    }
    WriteXData(f, e);
}

void TCadModelDxfWriter::WriteText(TDxfOutput &f, const std::shared_ptr<ICadModelTextEntity> &t, bool aAttribute)
{
    ICadModelEntity &e = *t;
    const QString font = DxfWriterFontName;
    const bool writeFont = !font.isEmpty() && font != QLatin1String("STANDARD");
    const TAlignmentCodes align = AlignmentCodes(t->Get_Alignment());
    const QString layer = e.Get_LayerName();
    const double rotation = t->Get_Rotation();
    const double scale = t->Get_ScaleFactor();
    // A text's line style is always written solid, whatever the entity holds.
    auto writeHeader = [&](const char *aKind) {
        f.G("  0", aKind);
        f.GA("  5", e.Get_Handle());
        NoteObject(e.Get_Handle(), !aAttribute);
        if (!aAttribute) // an attribute belongs to its block reference
            WriteOwner(f);
        f.G("100", "AcDbEntity");
        f.GEsc(8, LayerOut(layer));
        f.G("6", "CONTINUOUS");
        WriteColor(f, e);
        if (!e.Get_Visible())
            f.G(" 60", "     1");
        f.GI("370", e.Get_Lineweight());
    };
    const bool masked = t->Get_Mask() && !dxfMicroStationMode;
    // A TEXT holds one line: a text with paragraph breaks ("\P", as MTEXT writes them, or line
    // breaks), or one too long for a line a reader takes, goes out as an MTEXT so that nothing of
    // it is lost. An ATTRIB has no multi-line form and is shortened below instead.
    const QString &string = t->Get_TextString();
    const bool multiLine = string.contains(QLatin1String("\\P")) || string.contains(QLatin1Char('\n'))
                           || string.contains(QLatin1Char('\r'));
    const bool tooLong = !aAttribute && string.size() > qsizetype(TDxfOutput::MaxLineLength / 7)
                         && TDxfOutput::FitEncoded(string, TDxfOutput::MaxLineLength) < string.size();
    if (!aAttribute && (masked || multiLine || tooLong)) {
        writeHeader("MTEXT");
        f.G("100", "AcDbMText");
        f.GPoint(" 10", " 20", " 30", t->Get_InsertionPoint());
        f.GF(" 40", t->Get_Height(), 5);
        f.G(" 41", "0.0");
        f.G(" 71", "     " + std::to_string(align.MText));
        f.G(" 72", "     1");
        // A long string goes in pieces, groups 3 and the last one in group 1, as the CAD
        // programs write it; readers join them.
        // Line breaks are written as escapes, so that the text reads back exactly as it is.
        // MicroStation takes the mask of single-line texts only (by the prefix of a TEXT): a text
        // of several lines goes without it rather than with the prefix in its string.
        const std::vector<std::string> pieces = TDxfOutput::SplitEncoded(string, dxfwriter_detail::MaxMTextChunk);
        for (size_t i = 0; i < pieces.size(); ++i)
            f.G(i + 1 < pieces.size() ? "3" : "1", pieces[i]);
        if (writeFont)
            f.GRaw(" 7", DxfSafeName(font));
        if (scale != 1.0)
            f.GF(" 42", scale, 5);
        if (rotation != 0.0)
            f.GF(" 50", rotation * cRadToDeg, 8);
        f.G(" 73", "     1");
        f.G(" 44", "1.0");
        if (masked) {
            f.G(" 90", "        3");
            f.G(" 63", "     9");
            f.G("421", " 13158600");
            f.G(" 45", "1.07");
            f.G("441", "        0");
        }
    } else {
        writeHeader(aAttribute ? "ATTRIB" : "TEXT");
        f.G("100", "AcDbText");
        f.GPoint(" 10", " 20", " 30", t->Get_InsertionPoint());
        f.GF(" 40", t->Get_Height(), 5);
        if (rotation != 0.0)
            f.GF(" 50", rotation * cRadToDeg, 8);
        const QString prefix = dxfMicroStationMode && t->Get_Mask() ? QStringLiteral("#MASK#") : QString();
        QString value = prefix + t->Get_TextString();
        // A TEXT has its string in one line: what does not fit the line a reader takes is left
        // out, and the caller is told.
        const qsizetype fit = TDxfOutput::FitEncoded(value, TDxfOutput::MaxLineLength);
        if (fit < value.size()) {
            FWarnings << TranslateUserMsg(QStringLiteral("msgDxfTextShortened"),
                                          QStringLiteral("Tekst %1 nie mieści się w jednym wierszu pliku DXF: zapisano "
                                                         "pierwsze %2 z %3 znaków."))
                             .arg(e.Get_Handle())
                             .arg(std::max<qsizetype>(fit - prefix.size(), 0))
                             .arg(t->Get_TextString().size());
            value.truncate(fit);
        }
        f.GEsc(1, value);
        if (writeFont)
            f.GRaw(" 7", DxfSafeName(font));
        if (scale != 1.0)
            f.GF(" 41", scale, 5);
        if (align.Horizontal)
            f.G(" 72", align.Horizontal);
        f.GPoint(" 11", " 21", " 31", SecondAlignmentPoint(*t));
        f.G("100", aAttribute ? "AcDbAttribute" : "AcDbText");
        if (aAttribute) {
            f.GRaw("2", KvGetValue(e.Get_XDataString(), QStringLiteral("AT")));
            int flags = 0;
            if (!ToInteger(KvGetValue(e.Get_XDataString(), DxfAttribFlagsKey()), flags) || flags < 0 || flags > 15)
                flags = 0;
            f.GI("70", flags);
        }
        if (align.Vertical)
            f.G(aAttribute ? " 74" : " 73", align.Vertical);
    }
}

void TCadModelDxfWriter::WriteLeader(TDxfOutput &f, const std::shared_ptr<ICadModelPolylineEntity> &aLeader,
                                     const QString &aOwnerHandle)
{
    aLeader->Set_XDataString(QStringLiteral("LINK=") + aOwnerHandle);
    WritePolyline(f, aLeader);
}

void TCadModelDxfWriter::WriteInsert(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e)
{
    auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e);
    if (!s || s->Get_Name().isEmpty()) {
        WritePoint(f, e, false);
        return;
    }
    std::vector<std::shared_ptr<ICadModelTextEntity>> attrs;
    if (s->HasAttributes()) {
        auto list = s->GetAttributes();
        for (int i = 0; i < list->Get_Count(); ++i) {
            if (auto a = std::dynamic_pointer_cast<ICadModelTextEntity>(list->Item(i)))
                attrs.push_back(a);
        }
    }
    f.G("  0", "INSERT");
    f.GA("  5", e->Get_Handle());
    NoteObject(e->Get_Handle(), true);
    WriteOwner(f);
    f.G("100", "AcDbEntity");
    WriteCommonGroups(f, *e);
    f.G("100", "AcDbBlockReference");
    const bool announced = !attrs.empty() && DxfWriterAllowBlockAttributes && !dxfMicroStationMode
        && !attrs.front()->Get_Mask();
    if (announced)
        f.G("66", "1");
    f.GRaw("  2", FBlockNames.Out(s->Get_Name()));
    f.GPoint(" 10", " 20", " 30", s->Get_InsertionPoint());
    if (dxfBlockScaleOverride != 0.0) {
        f.GF(" 41", dxfBlockScaleOverride, 8);
        f.GF(" 42", dxfBlockScaleOverride, 8);
        f.GF(" 43", dxfBlockScaleOverride, 8);
    } else {
        f.GF(" 41", s->Get_XScale(), 8);
        f.GF(" 42", s->Get_YScale(), 8);
        f.GF(" 43", s->Get_ZScale(), 8);
    }
    if (s->Get_Rotation() != 0.0)
        f.GF(" 50", s->Get_Rotation() * cRadToDeg, 8);

    // Attribute values that repeat a value of the reference's own attribute string are linked
    // to the attribute text, so that the CAD side keeps them together.
    QString refXData = e->Get_XDataString();
    bool linked = false;
    for (const auto &a : attrs) {
        const QString text = a->Get_TextString();
        if (text.isEmpty())
            continue;
        const QString key = KvGetValue(a->Get_XDataString(), QStringLiteral("AL"));
        if (key.isEmpty())
            continue;
        bool found = false;
        QString v;
        KvFind(refXData, key, found, v);
        if (!found)
            continue;
        bool link = false;
        try {
            const double nv = InvariantStrToFloat(v);
            link = nv > 0.0 && nv == InvariantStrToFloat(text);
        } catch (const EMathError &) {
            link = false;
        }
        if (!link)
            link = v == text && v.size() >= 2;
        if (link) {
            KvSetValue(refXData, key,
                       QStringLiteral("$texthandle[") + a->Get_Handle() + QStringLiteral(",\"") + v
                           + QStringLiteral("\"]"));
            linked = true;
        }
    }
    if (linked)
        e->Set_XDataString(refXData);
    WriteXData(f, e);

    for (const auto &a : attrs) {
        if (a->Get_TextString().isEmpty())
            continue;
        if (announced) {
            // The attribute's own string travels with it; what the ATTRIB holds in its groups
            // (the tag, the flags, the baseline) is not repeated, so that an attribute with no
            // more than those carries no extended data, as a CAD program gives it.
            WriteText(f, a, true);
            WriteXData(f, std::dynamic_pointer_cast<ICadModelEntity>(a),
                       {QStringLiteral("AT"), DxfAttribFlagsKey(), DxfTextBaselineKey()});
        } else {
            // Written as a text of its own that links back to the reference.
            WriteText(f, a, false);
            a->Set_XDataString(QStringLiteral("LINK=") + e->Get_Handle());
            WriteXData(f, std::dynamic_pointer_cast<ICadModelEntity>(a));
        }
    }
    if (announced) {
        f.G("  0", "SEQEND");
        const std::string hSub = IssueHandle();
        f.G("  5", hSub);
        NoteObject(hSub, false);
        f.GA("330", e->Get_Handle());
        f.G("100", "AcDbEntity");
        WriteCommonGroups(f, *e);
    }
    for (const auto &a : attrs) {
        if (auto leader = a->Get_Leader())
            WriteLeader(f, leader, a->Get_Handle());
    }
}

void TCadModelDxfWriter::WriteComplex(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e)
{
    auto c = std::dynamic_pointer_cast<ICadModelComplexEntity>(e);
    auto members = c ? c->Get_Members() : nullptr;
    if (!members || members->Get_Count() == 0)
        return;
    for (int i = 0; i < members->Get_Count(); ++i) {
        if (auto m = members->Item(i))
            WriteEntity(f, m);
    }
    const auto op = ComplexEntityOperation;
    if (op == TComplexEntityOperation::coDropAndLink || op == TComplexEntityOperation::coLinkAndCreateGroup) {
        if (auto first = members->Item(0))
            e->Set_XDataString(first->Get_XDataString());
    }
}

// ---------------------------------------------------------------------------------------------
// Polylines

void TCadModelDxfWriter::WriteHatchPath(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &aRing, bool aOuter)
{
    // A circle is a path of one edge, a whole circular arc; any other ring a polyline path, with
    // the bulges when an arc is among its segments.
    if (auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(aRing);
        circle && aRing->Get_EntityType() == cmeCircle) {
        const TCadPoint3D c = circle->Get_InsertionPoint();
        f.G(" 92", aOuter ? "        1" : "        0");
        f.G(" 93", "        1");
        f.G(" 72", "     2");
        f.GF(" 10", c.X, 8);
        f.GF(" 20", c.Y, 8);
        f.GF(" 40", circle->Get_Radius(), 8);
        f.G(" 50", "0.0");
        f.G(" 51", "360.0");
        f.G(" 73", "     1");
        f.G(" 97", "        0");
        return;
    }
    std::vector<TCadPoint3D> points;
    std::vector<double> bulges;
    if (auto ring = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aRing)) {
        auto arcs = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aRing);
        for (int i = 0; i < ring->Get_VertexCount(); ++i) {
            points.push_back(ring->Get_Vertex(i));
            bulges.push_back(arcs ? arcs->GetBulge(i) : 0.0);
        }
    }
    const bool bulged = std::any_of(bulges.begin(), bulges.end(), [](double b) { return b != 0.0; });
    f.G(" 92", aOuter ? "        7" : "        6");
    f.G(" 72", bulged ? "     1" : "     0");
    f.G(" 73", "     1");
    f.GI(" 93", qint64(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        f.GF(" 10", points[i].X, 8);
        f.GF(" 20", points[i].Y, 8);
        if (bulged)
            f.GF(" 42", bulges[i], 8);
    }
    f.G(" 97", "        0");
}

/// A filled shape (kind code 4 or 5): a polyline with its holes, or a circle.
void TCadModelDxfWriter::WriteHatch(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e)
{
    const std::string h = TDxfOutput::ToCp1250(e->Get_Handle());
    f.G("  0", "HATCH");
    f.G("  5", h);
    NoteObject(h, true);
    WriteOwner(f);
    f.G("100", "AcDbEntity");
    f.GEsc(8, LayerOut(e->Get_LayerName()));
    WriteColor(f, *e);
    f.G("100", "AcDbHatch");
    f.G(" 10", "0.0");
    f.G(" 20", "0.0");
    f.G(" 30", "0.0");
    f.G("210", "0.0");
    f.G("220", "0.0");
    f.G("230", "1.0");
    // A shape read from a patterned hatch keeps its pattern: name, angle and scale.
    const QStringList pattern = KvGetValue(e->Get_XDataString(), DxfHatchPatternKey()).split(QLatin1Char(','));
    const QString patternName = DxfSafeName(pattern.value(0).trimmed());
    const bool patterned = !patternName.isEmpty() && patternName.compare(QLatin1String("SOLID"), Qt::CaseInsensitive) != 0;
    if (patterned) {
        f.GRaw("  2", patternName);
        f.G(" 70", "     0");
    } else {
        f.G("  2", "SOLID");
        f.G(" 70", "     1");
    }
    f.G(" 71", "     0");
    // One boundary path for the outline and one for each hole.
    std::vector<std::shared_ptr<ICadModelEntity>> holes;
    auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
    if (const auto interiors = p ? ExistingInteriors(*p) : nullptr) {
        for (int i = 0; i < interiors->Get_Count(); ++i) {
            if (auto hole = interiors->Item(i))
                holes.push_back(hole);
        }
    }
    f.GA(" 91", QStringLiteral("%1").arg(qint64(holes.size()) + 1, 9));
    WriteHatchPath(f, e, true);
    for (const auto &hole : holes)
        WriteHatchPath(f, hole, false);
    f.G(" 75", "     0");
    f.G(" 76", "     1");
    if (patterned) {
        // A predefined pattern by its name; the CAD program takes its lines from its own
        // pattern file.
        auto number = [&pattern](int aIndex, double aDefault) {
            try {
                return pattern.size() > aIndex ? InvariantStrToFloat(pattern.at(aIndex)) : aDefault;
            } catch (const Exception &) {
                return aDefault;
            }
        };
        const double angle = number(1, 0.0);
        const double scale = number(2, 1.0);
        f.GA(" 52", InvariantFloatToStr(angle));
        f.GA(" 41", InvariantFloatToStr(scale > 0.0 ? scale : 1.0));
        f.G(" 77", "     0");
        f.G(" 78", "     0");
    }
    f.G(" 47", "1.0");
    f.G(" 98", "        0");
}

void TCadModelDxfWriter::WritePolyline(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e)
{
    auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
    if (!p)
        return;
    const int n = p->Get_VertexCount();
    const QString linetype = e->Get_Linetype();
    if (IsMultiLineStyleName(linetype)) {
        WriteMLine(f, p);
        return;
    }
    const int polyType = p->Get_PolyType();
    const std::string h = TDxfOutput::ToCp1250(e->Get_Handle());
    // A SOLID has no holes: a four-corner shape with holes is written as a hatch.
    if (polyType == 4 && n == 4 && !ExistingInteriors(*p)) {
        f.G("  0", "SOLID");
        f.G("  5", h);
        NoteObject(h, true);
        WriteOwner(f);
        f.G("100", "AcDbEntity");
        WriteCommonGroups(f, *e);
        f.G("100", "AcDbTrace");
        f.GPoint(" 10", " 20", " 30", p->Get_Vertex(0));
        f.GPoint(" 11", " 21", " 31", p->Get_Vertex(1));
        f.GPoint(" 12", " 22", " 32", p->Get_Vertex(3));
        f.GPoint(" 13", " 23", " 33", p->Get_Vertex(2));
        return;
    }
    if (polyType == 4 || polyType == 5) {
        WriteHatch(f, e);
        return;
    }
    if (polyType == 6 && (n == 3 || n == 4)) {
        f.G("  0", "3DFACE");
        f.G("  5", h);
        NoteObject(h, true);
        WriteOwner(f);
        f.G("100", "AcDbEntity");
        WriteCommonGroups(f, *e);
        f.G("100", "AcDbFace");
        f.GPoint(" 10", " 20", " 30", p->Get_Vertex(0));
        f.GPoint(" 11", " 21", " 31", p->Get_Vertex(1));
        f.GPoint(" 12", " 22", " 32", p->Get_Vertex(2));
        f.GPoint(" 13", " 23", " 33", p->Get_Vertex(n == 4 ? 3 : 0));
        return;
    }

    if (polyType >= 1 && polyType <= 3 && n >= 2 && IsStraightPolyline(e)) {
        WriteSpline(f, p);
        WriteInteriorRings(f, e);
        return;
    }
    const bool bulged = e->Get_EntityType() == cmePolyarc;
    bool as3D;
    double elevation = n > 0 ? p->Get_Vertex(0).Z : 0.0;
    if (DxfWriterAutoConvertPolyline) {
        double z = 0.0;
        if (TPointListTools::HasUniformZ(p->Get_Coordinates(), z)) {
            as3D = false;
            elevation = n > 0 ? z : 0.0;
        } else {
            as3D = IsStraightPolyline(e);
        }
    } else {
        as3D = !bulged && dxf3DPolySupportLStyle;
    }
    const bool closed = p->Get_Closed();
    if (as3D) {
        f.G("  0", "POLYLINE");
        f.G("  5", h);
        NoteObject(h, true);
        WriteOwner(f);
        f.G("100", "AcDbEntity");
        WriteCommonGroups(f, *e);
        f.G("100", "AcDb3dPolyline");
        f.G(" 66", "1");
        f.G(" 10", "0.0");
        f.G(" 20", "0.0");
        f.G(" 30", "0.0");
        f.G(" 70", closed ? "     9" : "     8");
        WriteXData(f, e);
        // Vertices and the closing SEQEND belong to the polyline (owner) and lie on its layer,
        // in a block as in model space.
        const QString layer = LayerOut(e->Get_LayerName());
        for (int i = 0; i < n; ++i) {
            f.G(" 0", "VERTEX");
            const std::string hSub = IssueHandle();
            f.G(" 5", hSub);
            NoteObject(hSub, false);
            f.G("330", h);
            f.G("100", "AcDbEntity");
            f.GEsc(8, layer);
            f.G("100", "AcDbVertex");
            f.G("100", "AcDb3dPolylineVertex");
            f.GPoint(" 10", " 20", " 30", p->Get_Vertex(i));
            f.G(" 70", "    32");
        }
        f.G("  0", "SEQEND");
        const std::string hSub = IssueHandle();
        f.G(" 5", hSub);
        NoteObject(hSub, false);
        f.G("330", h);
        f.G("100", "AcDbEntity");
        f.GEsc(8, layer);
        WriteInteriorRings(f, e);
        return;
    }
    auto arc = bulged ? std::dynamic_pointer_cast<ICadModelPolyarcEntity>(e) : nullptr;
    f.G("  0", "LWPOLYLINE");
    f.G("  5", h);
    NoteObject(h, true);
    WriteOwner(f);
    f.G("100", "AcDbEntity");
    WriteCommonGroups(f, *e);
    f.G("100", "AcDbPolyline");
    f.G(" 90", "  " + std::to_string(n));
    f.G(" 70", closed ? "     1" : "     0");
    if (elevation != 0.0)
        f.GF(" 38", elevation, 8);
    for (int i = 0; i < n; ++i) {
        const TCadPoint3D v = p->Get_Vertex(i);
        f.GF(" 10", v.X, 8);
        f.GF(" 20", v.Y, 8);
        if (arc)
            f.GF(" 42", arc->GetBulge(i), 8);
    }
    WriteXData(f, e);
    WriteInteriorRings(f, e);
}

void TCadModelDxfWriter::WriteSpline(TDxfOutput &f, const std::shared_ptr<ICadModelPolylineEntity> &p)
{
    ICadModelEntity &e = *p;
    // Degree 1 through the vertices, clamped uniform knots: the curve is the polyline itself,
    // and a closed one repeats its first vertex at its end.
    std::vector<TCadPoint3D> points;
    const int n = p->Get_VertexCount();
    points.reserve(size_t(n) + 1);
    for (int i = 0; i < n; ++i)
        points.push_back(p->Get_Vertex(i));
    const bool closed = p->Get_Closed();
    if (closed)
        points.push_back(points.front());
    const qint64 count = qint64(points.size());
    f.G("  0", "SPLINE");
    f.GA("  5", e.Get_Handle());
    NoteObject(e.Get_Handle(), true);
    WriteOwner(f);
    f.G("100", "AcDbEntity");
    WriteCommonGroups(f, e);
    f.G("100", "AcDbSpline");
    f.GI(" 70", closed ? 1 : 0);
    f.GI(" 71", 1);
    f.GI(" 72", count + 2);
    f.GI(" 73", count);
    f.GI(" 74", 0);
    f.G(" 42", "0.0000000001");
    f.G(" 43", "0.0000000001");
    f.GI(" 40", 0);
    for (qint64 i = 0; i < count; ++i)
        f.GI(" 40", i);
    f.GI(" 40", count - 1);
    for (const TCadPoint3D &v : points)
        f.GPoint(" 10", " 20", " 30", v);
    WriteXData(f, p);
}

void TCadModelDxfWriter::WriteInteriorRings(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e)
{
    const auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
    const auto interiors = p ? ExistingInteriors(*p) : nullptr;
    if (!interiors)
        return;
    const auto op = ComplexEntityOperation;
    const bool link = op == TComplexEntityOperation::coDropAndLink || op == TComplexEntityOperation::coLinkAndCreateGroup;
    for (int i = 0; i < interiors->Get_Count(); ++i) {
        const auto hole = interiors->Item(i);
        if (!hole)
            continue;
        // Handles are given before writing when the drawing is renumbered; else here.
        if (hole->Get_Handle().isEmpty())
            dxfwriter_detail::LinkInteriorRing(e, hole, QString::fromStdString(IssueHandle()), link);
        WritePolyline(f, hole);
    }
}

void TCadModelDxfWriter::WriteMLine(TDxfOutput &f, const std::shared_ptr<ICadModelPolylineEntity> &p)
{
    ICadModelEntity &e = *p;
    const QString linetype = e.Get_Linetype();
    const QString style = linetype.mid(2);
    const int n = p->Get_VertexCount();
    f.G("  0", "MLINE");
    f.GA("  5", e.Get_Handle());
    NoteObject(e.Get_Handle(), true);
    WriteOwner(f);
    f.G("100", "AcDbEntity");
    f.GEsc(8, LayerOut(e.Get_LayerName()));
    f.G("6", "CONTINUOUS");
    WriteColor(f, e);
    if (e.Get_LinetypeScale() != 1.0)
        f.GF("48", e.Get_LinetypeScale(), 3);
    f.GI("370", e.Get_Lineweight());
    f.G("100", "AcDbMline");
    f.GEsc(2, FLinetypeNames.Out(linetype).mid(2));

    double w = 0.5;
    const QString upper = style.toUpper();
    if (upper.endsWith(QLatin1String("SUP")) || upper.endsWith(QLatin1String("SUPP"))) {
        const QString xdata = e.Get_XDataString();
        int v = 0;
        if (!ToInteger(KvGetValue(xdata, QStringLiteral("srednica")), v)
            && !ToInteger(KvGetValue(xdata, QStringLiteral("wymiarPoziomy")), v))
            v = 0;
        w = v > 0 ? v / 1000.0 : 1.0;
    } else if (style == QLatin1String("OBOO03")) {
        w = 0.25;
    } else if (style == QLatin1String("BUUT05")) {
        w = 1.55;
    }
    if (auto lt = FDocument->Get_Linetypes()->GetByName(linetype))
        f.GA("340", lt->Get_Handle());
    f.GA(" 40", InvariantFloatToStr(w));
    const int j = linetype.at(1).digitValue();
    f.G(" 70", "     " + std::to_string(j));
    f.G(" 71", p->Get_Closed() ? "     3" : "     1");
    f.GI(" 72", n);
    f.G(" 73", "     2");
    if (n > 0)
        f.GPoint(" 10", " 20", " 30", p->Get_Vertex(0));
    const double o1 = j == 0 ? 0.0 : (j == 1 ? w / 2 : w);
    const double o2 = j == 0 ? -w : (j == 1 ? -w / 2 : 0.0);
    const bool closed = p->Get_Closed();
    for (int i = 0; i < n; ++i) {
        const TCadPoint3D P = p->Get_Vertex(i);
        const bool last = i == n - 1;
        // The direction of the segment that leaves the vertex (the last vertex of an open line
        // takes the segment that arrives).
        TCadPoint3D A = P, B = P;
        if (!last)
            B = p->Get_Vertex(i + 1);
        else if (closed)
            B = p->Get_Vertex(0);
        else if (n > 1)
            A = p->Get_Vertex(i - 1);
        double px = 0.0, py = 0.0;
        PointAlongSegment(A.X, A.Y, B.X, B.Y, 1.0, px, py);
        TCadPoint3D D{px - A.X, py - A.Y, 0.0};
        double a = std::numbers::pi;
        if (closed || (i != 0 && !last)) {
            const TCadPoint3D next = last ? p->Get_Vertex(0) : p->Get_Vertex(i + 1);
            const TCadPoint3D prev = i == 0 ? p->Get_Vertex(n - 1) : p->Get_Vertex(i - 1);
            a = double(SweepAngleExt(next.X, next.Y, prev.X, prev.Y, P.X, P.Y));
        }
        TCadPoint3D M = D;
        M.Rotate(a / 2);
        // Degenerate corners (a turn of 0 or a full turn) keep the plain offsets.
        const double s = std::sin(a / 2);
        const double k = (std::sin(a) == 0.0 || std::fabs(s) < 1e-12) ? 1.0 : 1.0 / s;
        f.GPoint(" 11", " 21", " 31", P);
        f.GPoint(" 12", " 22", " 32", D);
        f.GPoint(" 13", " 23", " 33", M);
        for (double o : {o1, o2}) {
            f.G("74", "2");
            f.GA("41", InvariantFloatToStr(o * k));
            f.G("41", "0.0");
            f.G("75", "0");
        }
    }
    WriteXData(f, std::dynamic_pointer_cast<ICadModelEntity>(p));
}
