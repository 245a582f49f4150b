// The object templates of an object-definition table: one for every leaf definition, then the
// label templates paired with the objects they label.
#include "TrelvoCsvTools.h"

#include "AttrKvParser.h"
#include "CadLinkServices.h"
#include "CadPropertyCodes.h"
#include "KeyValueString.h"
#include "RvxStrUtils.h"
#include "RvxUtils.h"

namespace {

// Blanks around the number are allowed, but anything else that is not a whole number gives 0: " 3
// " is 3, while "2.5" and "12a" are 0.
int TrelvoTemplatesIntOrZero(const QString &aText)
{
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// Reads the working row, so it is valid only while a leaf is prepared there. Height and width are
// multiplied by TextsScale; an explicit width factor is a plain ratio and is not.
TTextProperties TTrelvoCsvGrid::GetTextProperties()
{
    TTextProperties p;
    p.Height = LooseStrToFloat(CellValue(col_WysTekstu)) * TextsScale;
    const QString factor = CellValue(col_WysszerTekstu);
    const QString width = CellValue(col_SzerTekstu);
    p.ScaleFactor = 1;
    // An explicit factor wins over a width. A factor of 0 counts as 1.
    if (!factor.isEmpty()) {
        p.ScaleFactor = LooseStrToFloat(factor);
        if (p.ScaleFactor == 0)
            p.ScaleFactor = 1;
    } else if (!width.isEmpty() && p.Height > 0) {
        // The scale cancels out: height 2 and width 3 at TextsScale 0.5 become 1 and 1.5, so the
        // factor is 1.5. The test for a positive height prevents a division by zero.
        p.ScaleFactor = LooseStrToFloat(width) * TextsScale / p.Height;
        if (p.ScaleFactor == 0)
            p.ScaleFactor = 1;
    }
    const QString oblique = CellValue(col_PochylTekstu);
    // Keeps an angle given as 0 apart from no angle at all, since both give ObliqueAngle 0.
    p.HasObliqueAngle = !oblique.isEmpty();
    p.ObliqueAngle = TrelvoTemplatesIntOrZero(oblique);
    // The letters count wherever they stand and in either case, so "ui" sets both flags.
    const QString style = CellValue(col_AtrybutyTekstu).toUpper();
    p.Underline = style.contains(QLatin1Char('U'));
    p.Italic = style.contains(QLatin1Char('I'));
    // The second condition applies only to tables without a fill column; where the column exists,
    // its value alone decides.
    p.Mask = CellValue(col_Wypelnienie) == QLatin1String("BG") ||
             (col_Wypelnienie < 0 && AttrKvGmlServices().BaseMapModelVersion() == 1 &&
              CellValue(col_UserCommand) == QLatin1String("$OPISPRZEW"));
    p.DefaultValue = CellValue(col_DomyslnyTekst);
    p.Alignment = JustificationCodeToTextJustification(CellValue(col_WyrownanieTekstu).trimmed().toUpper());
    p.FontName = CellValue(col_Font);
    return p;
}

// Joins the ids along the path below the root. Ids A, B, C with description D give "A;B;C" and the
// alternate "A;B;C*D"; if the last id is empty, both are "A;B;*D". The ids come from each level's
// own row and not from the working row.
void TTrelvoCsvGrid::BuildLongIds(TCadObjTemplate &aTemplate) const
{
    const int n = eic;
    QString levels;
    for (int i = 1; i <= n - 1; ++i)
        levels += GetCell(col_id, eit[static_cast<size_t>(i)]) + QLatin1Char(';');
    const QString own = GetCell(col_id, eit[static_cast<size_t>(n)]);
    const QString &description = ent[static_cast<size_t>(n)];
    if (own.isEmpty()) {
        aTemplate.LongId = levels + QLatin1Char('*') + description;
        aTemplate.AlternateLongId = aTemplate.LongId;
    } else {
        aTemplate.LongId = levels + own;
        aTemplate.AlternateLongId = aTemplate.LongId + QLatin1Char('*') + description;
    }
}

// Combines two sources: the working row, where inherited values are already filled in, and eit,
// ent and eic, which describe the path. Both change with every leaf, so this has to run inside the
// leaf handler of a walk.
TCadObjTemplate TTrelvoCsvGrid::TemplateFromRow()
{
    TCadObjTemplate t;
    t.Code = CellValue(col_Kod);
    t.Description = CellValue(col_Opis);
    t.GeometryType = CellValue(col_Typ);
    // A type ending in "1" is placed once: "Line1" becomes "Line" with PlaceMultiple false. The
    // digit has to go before the comparisons with "Symbol" and "Text" below.
    t.PlaceMultiple = !t.GeometryType.endsWith(QLatin1Char('1'));
    if (!t.PlaceMultiple)
        t.GeometryType.chop(1);

    t.PlacementMode = static_cast<qint8>(TrelvoTemplatesIntOrZero(GetField(CellValue(col_InneAtrybuty), 0, 1)));
    if (col_Skala < 0)
        t.SymbolScale = SymbolScale;
    else {
        // The scale in the cell multiplies the grid's own: 2 with SymbolScale 0.5 gives 1. A scale
        // of 0 counts as 1, so it cannot shrink the symbol to nothing.
        double scale = LooseStrToFloat(CellValue(col_Skala));
        if (scale == 0)
            scale = 1;
        t.SymbolScale = scale * SymbolScale;
    }

    // Negative numbers stand for the cases without a colour: -1 no fill given, -2 "BG", -3 "OFF".
    const QString fill = StdProperty(CellValue(col_Wypelnienie));
    if (fill.isEmpty())
        t.FillColor = -1;
    else if (fill == QLatin1String("BG"))
        t.FillColor = -2;
    else if (fill == QLatin1String("OFF"))
        t.FillColor = -3;
    else
        t.FillColor = static_cast<qint8>(CadLinkServices().CadColorFromSpec(fill)); // kept in 8 bits

    t.FileName = CellValue(ColIndex(QStringLiteral("plik"), false));
    // Only the first character of the class counts; an empty cell gives '0'.
    const QString klasa = CellValue(col_KlasaObiektu);
    t.MicroStationClass = klasa.isEmpty() ? QLatin1Char('0') : klasa.at(0);

    GetCadProperties(ByLayerColor, ByLayerLinetype, t.CadProperties, ByLayerLineweight);
    if (t.GeometryType == QLatin1String("Symbol"))
        t.SymbolName = SymbolNamePrefix + CellValue(col_NazwaSymbolu);
    else if (t.GeometryType == QLatin1String("Text"))
        t.TextProperties = GetTextProperties();

    // Level 0 is the root, so categories start at level 1. A leaf directly below the root has its
    // own description as category and no subcategory.
    if (eic >= 1)
        t.Category = ent[1];
    if (eic >= 2)
        t.Subcategory = ent[2];

    // Columns not listed in UsedColumns are not lost: their working-row values go to Extras under
    // the column name.
    for (int c = 0; c < TableColCount(); ++c)
        if (std::find(UsedColumns.begin(), UsedColumns.end(), c) == UsedColumns.end())
            KvSetValue(t.Extras, ColumnName(c), GetCell(c, 1));

    const int leaf = eit[static_cast<size_t>(eic)];
    t.Enabled = !IsRowDisabled(leaf);

    // Runs from the root to the leaf inclusive, so eit and ent get eic + 1 entries each. The
    // menucolor list stays empty when the table has no such column.
    for (int i = 0; i <= eic; ++i) {
        t.eit.push_back(eit[static_cast<size_t>(i)]);
        t.ent.push_back(ent[static_cast<size_t>(i)]);
        if (col_menucolor >= 0)
            t.menucolor.push_back(TrelvoTemplatesIntOrZero(GetCell(col_menucolor, eit[static_cast<size_t>(i)])));
    }

    // Read from the leaf's own row, so a definition without an id keeps an empty one.
    t.Id = GetCell(col_id, leaf);
    BuildLongIds(t);

    t.GML_Childs = CellValue(col_GML_Childs);
    AttrKvGmlServices().NormalizeBdzSourceKey(t.GML_Childs);
    t.GML_Target = CellValue(col_GML_target);
    // A leading "@" is a flag and not part of the name: "@road" sets GPPT and leaves "road" as the
    // target.
    t.GPPT = t.GML_Target.startsWith(QLatin1Char('@'));
    if (t.GPPT)
        t.GML_Target.remove(0, 1);
    t.GML_Base = CellValue(col_GML_Base);
    t.GML_NsId = CellValue(col_GML_NsId);
    t.GML_El_Name = CellValue(col_GML_El_Name);
    t.CoverSet = CellValue(col_CoverSet);
    t.UserCommand = CellValue(col_UserCommand);
    t.UserCommandAfter = CellValue(col_UserCommandAfter);
    return t;
}

namespace {

// The positions come out in ascending order, which the binary search in FindTextPropsAt depends
// on.
std::vector<int> TrelvoTemplatesTextPositions(const TCadObjTemplateBase &aTemplates)
{
    std::vector<int> positions;
    for (int i = 0; i < aTemplates.Count(); ++i)
        if (aTemplates.GetItem(i).GeometryType == QLatin1String("Text"))
            positions.push_back(i);
    return positions;
}

} // namespace

// A label call in the object's commands decides if there is one; otherwise a label is searched for
// by category and code. Both results are reset first, so nothing from an earlier call remains, and
// a template that is itself a text gets no label.
bool TTrelvoCsvGrid::FindTextPropsAt(const TCadObjTemplateBase &aTemplates, const TCadObjTemplate &aTempl, int aIndex,
                                     const std::vector<int> &aTextPositions, TCadObjTemplate &aTextTempl,
                                     TCadObjTemplate &aTextTempl2, QString &aAttrName)
{
    aTextTempl = TCadObjTemplate();
    aTextTempl2 = TCadObjTemplate();
    if (aTempl.GeometryType == QLatin1String("Text"))
        return false;
    aAttrName.clear();
    const QString s = aTempl.UserCommand + aTempl.UserCommandAfter;
    QString name;
    QStringList args;
    int count = 0;
    // On a match it fills name, args and count, which the branches below share. The markers
    // include the opening bracket, so "$OPIS(" does not match "$OPISPIETROWY(".
    const auto callFrom = [&](const QString &aMarker) {
        const qsizetype at = s.indexOf(aMarker);
        if (at < 0)
            return false;
        ParseFunctionCall(s.mid(at), name, args, count);
        return true;
    };
    // The first marker found settles the matter: with an unsuitable number of arguments no label
    // is set, and the search by code is not tried. An attribute given as "_" means none.
    if (callFrom(QStringLiteral("$OPIS("))) {
        if (count >= 2) {
            aTextTempl = aTemplates.FindRelatedTemplateById(aTempl, args.at(0));
            aAttrName = args.at(1);
            if (aAttrName == QLatin1String("_"))
                aAttrName.clear();
        }
    } else if (callFrom(QStringLiteral("$OPISPIETROWY("))) {
        if (count == 3) {
            aTextTempl = aTemplates.FindRelatedTemplateById(aTempl, args.at(0));
            aTextTempl2 = aTemplates.FindRelatedTemplateById(aTempl, args.at(1));
        }
    } else if (callFrom(QStringLiteral("$RZEDNAUZBR("))) {
        // Which arguments name the labels depends on the description: the second one if it
        // contains "przewod", otherwise the fourth and fifth.
        if (count == 6) {
            if (aTempl.Description.contains(QLatin1String("przewod")))
                aTextTempl = aTemplates.FindRelatedTemplateById(aTempl, args.at(1));
            else {
                aTextTempl = aTemplates.FindRelatedTemplateById(aTempl, args.at(3));
                aTextTempl2 = aTemplates.FindRelatedTemplateById(aTempl, args.at(4));
            }
        }
    } else {
        // The first label template after the object in the same category whose code holds the
        // first four characters of the object's code.
        const QString key = aTempl.Code.left(4);
        // Starts at the first text position greater than aIndex: with texts at 2, 5 and 9, an
        // object at 3 starts at 5. An index of -1 starts at the first text.
        for (auto it = std::upper_bound(aTextPositions.begin(), aTextPositions.end(), aIndex);
             it != aTextPositions.end(); ++it) {
            const TCadObjTemplate t = aTemplates.GetItem(*it);
            if (t.Category == aTempl.Category && t.Subcategory == aTempl.Subcategory && t.Code.contains(key)) {
                aTextTempl = t;
                break;
            }
        }
    }
    return aTextTempl.HasData() || aTextTempl2.HasData();
}

// Looks up the index and collects the text positions anew on every call. A loop over the whole
// list should collect them once and call FindTextPropsAt, as CreateTemplateBaseFromGrid does.
bool TTrelvoCsvGrid::FindTextPropsForTemplate(const TCadObjTemplateBase &templates, const TCadObjTemplate &templ,
                                              TCadObjTemplate &textTempl, TCadObjTemplate &textTempl2,
                                              QString &attrname)
{
    return FindTextPropsAt(templates, templ, templates.IndexOf(templ), TrelvoTemplatesTextPositions(templates),
                           textTempl, textTempl2, attrname);
}

// The first label goes into the object's own text fields; the second has no fields there and is
// packed into Extras as one bracketed "ALTTEXT" value. Returns whether anything was set.
bool TTrelvoCsvGrid::ApplyTextProps(const TCadObjTemplate &aTextTempl, const TCadObjTemplate &aTextTempl2,
                                    const QString &aAttrName, TCadObjTemplate &aTempl)
{
    bool set = false;
    if (aTextTempl2.HasData()) {
        const QString suffix = QStringLiteral("_rzednaDolu");
        KvSetValue(aTempl.Extras, QStringLiteral("ALTTEXT"),
                   QLatin1Char('(') + aTextTempl2.CadProperties.GetPropsString(suffix, true, true, false, true) +
                       QLatin1Char(';') + aTextTempl2.TextProperties.GetPropsString(suffix, true) + QLatin1Char(')'));
        set = true;
    }
    if (aTextTempl.HasData()) {
        aTempl.TextCadProperties = aTextTempl.CadProperties;
        aTempl.TextProperties = aTextTempl.TextProperties;
        // Has to follow the assignment of TextProperties, which would overwrite the name.
        aTempl.TextProperties.AttrName = aAttrName;
        if (!aAttrName.isEmpty())
            KvSetValue(aTempl.Extras, QStringLiteral("AL"),
                       AttrKvGmlServices().DictLongValue(QStringLiteral("MAIN"), aAttrName));
        set = true;
    }
    return set;
}

bool TTrelvoCsvGrid::FindTextPropsForTemplate(const TCadObjTemplateBase &templates, TCadObjTemplate &templ)
{
    TCadObjTemplate textTempl;
    TCadObjTemplate textTempl2;
    QString attrname;
    // ApplyTextProps runs only if a label was found; otherwise templ stays as it was.
    return FindTextPropsForTemplate(templates, templ, textTempl, textTempl2, attrname) &&
           ApplyTextProps(textTempl, textTempl2, attrname, templ);
}

// Works in two passes, because a label may stand later in the list than the object it belongs to.
// Without a usable table the result is an empty list, not null.
std::unique_ptr<TCadObjTemplateBase> TTrelvoCsvGrid::CreateTemplateBaseFromGrid()
{
    auto templates = std::make_unique<TCadObjTemplateBase>();
    // Without a root row (header, working row, root) there is nothing to build from.
    if (!ODG || ODG->RowCount() < 3)
        return templates;
    BufferCells();
    // The result of the walk is not tested here: after a stopped walk the list holds the leaves
    // reached so far, and LastError tells the caller.
    WalkDefinitions([&](bool &) { templates->Add(TemplateFromRow()); });
    DropBuffer();
    // Every entry of one walk has its own path, so the position of each copy is its index.
    const std::vector<int> texts = TrelvoTemplatesTextPositions(*templates);
    // The text positions stay valid during this loop: items are replaced in place, and applying a
    // label does not change GeometryType. Only items that received a label are written back.
    for (int i = 0; i < templates->Count(); ++i) {
        TCadObjTemplate copy = templates->GetItem(i);
        TCadObjTemplate textTempl;
        TCadObjTemplate textTempl2;
        QString attrname;
        if (FindTextPropsAt(*templates, copy, i, texts, textTempl, textTempl2, attrname) &&
            ApplyTextProps(textTempl, textTempl2, attrname, copy))
            templates->SetItem(i, copy);
    }
    return templates;
}
