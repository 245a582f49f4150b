/*
 * Holds the list of catalogue templates and answers questions about it: lookups by code or id,
 * distinct category names, duplicate codes and the menu tree. Templates are plain values in one
 * vector, and list order matters because a lookup returns a copy of the first match, or a
 * default-constructed template when nothing matches. Drawing and text properties convert to and
 * from "KEY=value" strings joined by ";", where a suffix on the key lets several property sets
 * share one string. Menus are built on demand: GetRootMenus gives the top items, and each submenu
 * item it returns is passed to GetSubMenus to open the next level.
 */
#include "CadObjTemplateBase.h"

#include "CadPropertyCodes.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "RvxUtils.h"

#include <QSet>

namespace {

// Puts the separator before every item but the first, so the joined string has no leading or
// trailing ";". The value goes in as it is, without quoting. With suffix "2", adding LA with
// "Roads" and then CO with "3" gives "LA2=Roads;CO2=3".
void CadObjTemplateAddItem(QString &aText, const QString &aKey, const QString &aSuffix, const QString &aValue)
{
    if (!aText.isEmpty())
        aText += QLatin1Char(';');
    aText += aKey + aSuffix + QLatin1Char('=') + aValue;
}

// Surrounding spaces are dropped before parsing, so " 7 " gives 7. Text that is not a whole number
// in int range, such as "2.5" or "red", gives 0.
int CadObjTemplateIntOrZero(const QString &aText)
{
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Appends the value to the list when the set has not seen it (distinct values in first-seen order).
void CadObjTemplateAddDistinct(QStringList &aList, QSet<QString> &aSeen, const QString &aValue)
{
    if (!aSeen.contains(aValue)) {
        aSeen.insert(aValue);
        aList << aValue;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCadProperties
// ---------------------------------------------------------------------------------------------

QString TCadProperties::GetPropsString(const QString &aSuffix, bool LayerOn, bool ColorOn, bool LinetypeOn,
                                       bool LineweightOn) const
{
    // The items come out in the fixed order LA, CO, LS, LW, and a switched-on property is written
    // even when its value is empty or undefined. With all four switches off the result is an empty
    // string.
    QString s;
    if (LayerOn)
        CadObjTemplateAddItem(s, QStringLiteral("LA"), aSuffix, Layer);
    if (ColorOn)
        CadObjTemplateAddItem(s, QStringLiteral("CO"), aSuffix, ColorStr());
    if (LinetypeOn)
        CadObjTemplateAddItem(s, QStringLiteral("LS"), aSuffix, Linetype);
    if (LineweightOn)
        CadObjTemplateAddItem(s, QStringLiteral("LW"), aSuffix, LineweightStr());
    return s;
}

QString TCadProperties::GetPropsString(const QString &aSuffix) const
{
    return GetPropsString(aSuffix, true, true, true, true);
}

QString TCadProperties::GetPropsString() const
{
    return GetPropsString(QString());
}

bool TCadProperties::ApplyPropsString(const QString &aProps, const QString &aSuffix)
{
    // A missing or empty item leaves its field unchanged, so a partial string works as an overlay
    // on the current values and cannot blank a layer or line style. The IsSelf flags are not
    // touched here.
    bool applied = false;
    QString v = KvGetValue(aProps, QStringLiteral("LA") + aSuffix);
    if (!v.isEmpty()) {
        Layer = v;
        applied = true;
    }
    v = KvGetValue(aProps, QStringLiteral("CO") + aSuffix);
    if (!v.isEmpty()) {
        // A non-empty value that is not a number becomes 0, which IsColorDefined counts as a
        // defined colour.
        Color = static_cast<qint16>(CadObjTemplateIntOrZero(v));
        applied = true;
    }
    v = KvGetValue(aProps, QStringLiteral("LS") + aSuffix);
    if (!v.isEmpty()) {
        Linetype = v;
        applied = true;
    }
    v = KvGetValue(aProps, QStringLiteral("LW") + aSuffix);
    if (!v.isEmpty()) {
        Lineweight = CadObjTemplateIntOrZero(v);
        applied = true;
    }
    return applied;
}

bool TCadProperties::ApplyPropsString(const QString &aProps)
{
    return ApplyPropsString(aProps, QString());
}

QString TCadProperties::ColorStr() const
{
    return QString::number(Color);
}

QString TCadProperties::LineweightStr() const
{
    return QString::number(Lineweight);
}

void TCadProperties::Undefine()
{
    Layer.clear();
    Linetype.clear();
    // The numbers lie just below the ranges that IsColorDefined (0 and up) and IsLineweightDefined
    // (-3 and up) accept. A freshly constructed object holds 0 in both fields and therefore counts
    // as defined until this is called.
    Color = -1;
    Lineweight = -4;
    IsSelfColor = true;
    IsSelfLinetype = true;
    IsSelfLineweight = true;
}

bool TCadProperties::IsEqualTo(const TCadProperties &p) const
{
    return *this == p;
}

// ---------------------------------------------------------------------------------------------
// TTextProperties
// ---------------------------------------------------------------------------------------------

QString TTextProperties::GetPropsString(const QString &aSuffix, bool UseFixedDefaultTextOnly) const
{
    QString s;
    CadObjTemplateAddItem(s, QStringLiteral("TH"), aSuffix, HeightStr());
    CadObjTemplateAddItem(s, QStringLiteral("TS"), aSuffix, ScaleFactorStr());
    CadObjTemplateAddItem(s, QStringLiteral("TA"), aSuffix, AlignmentStr());
    if (Mask)
        CadObjTemplateAddItem(s, QStringLiteral("TM"), aSuffix, QStringLiteral("1"));
    // With UseFixedDefaultTextOnly set, an expression is left out altogether, since FixedValue
    // returns an empty string for it. Without the flag the text is written as it stands,
    // expression or not.
    if (!DefaultValue.isEmpty()) {
        if (!UseFixedDefaultTextOnly)
            CadObjTemplateAddItem(s, QStringLiteral("DT"), aSuffix, DefaultValue);
        else if (const QString fixed = FixedValue(); !fixed.isEmpty())
            CadObjTemplateAddItem(s, QStringLiteral("DT"), aSuffix, fixed);
    }
    return s;
}

QString TTextProperties::GetPropsString() const
{
    return GetPropsString(QString(), true);
}

bool TTextProperties::ApplyPropsString(const QString &aProps, const QString &aSuffix)
{
    bool applied = false;
    QString v = KvGetValue(aProps, QStringLiteral("TH") + aSuffix);
    if (!v.isEmpty()) {
        Height = LooseStrToFloat(v);
        applied = true;
    }
    v = KvGetValue(aProps, QStringLiteral("TA") + aSuffix);
    if (!v.isEmpty()) {
        Alignment = JustificationCodeToTextJustification(v);
        applied = true;
    }
    v = KvGetValue(aProps, QStringLiteral("TM") + aSuffix);
    if (!v.isEmpty()) {
        // Any non-empty value other than "1" switches the mask off.
        Mask = v == QLatin1String("1");
        applied = true;
    }
    // Unlike the items above, DT counts as soon as its key is present, even with no value, so
    // "DT=" clears the default text while a string without DT leaves it alone.
    if (KvTryGetValue(aProps, QStringLiteral("DT") + aSuffix, v)) {
        DefaultValue = v;
        applied = true;
    }
    return applied;
}

QString TTextProperties::FixedValue() const
{
    // One marker anywhere in the text is enough to make the whole value an expression; no fixed
    // part is cut out of it. "Pole" is returned unchanged, "Pole (old)" gives an empty string.
    if (DefaultValue.contains(QLatin1String("$?")) || DefaultValue.contains(QLatin1Char(';')) ||
        DefaultValue.contains(QLatin1Char('(')))
        return {};
    return DefaultValue;
}

QString TTextProperties::HeightStr() const
{
    return InvariantFloatToStrF(Height, 2);
}

QString TTextProperties::ScaleFactorStr() const
{
    return InvariantFloatToStrF(ScaleFactor, 2);
}

QString TTextProperties::AlignmentStr() const
{
    return TextJustificationToCode(Alignment);
}

double TTextProperties::GetWidith() const
{
    // The scale factor is the width relative to the height: height 2.5 with factor 0.8 gives 2.0.
    // A factor of 0, the default, or below means none is set, and the width equals the height.
    return ScaleFactor > 0 ? Height * ScaleFactor : Height;
}

bool TTextProperties::IsEqualTo(const TTextProperties &p) const
{
    return *this == p;
}

// ---------------------------------------------------------------------------------------------
// TCadObjTemplate
// ---------------------------------------------------------------------------------------------

bool TCadObjTemplate::IsLinear() const
{
    // Linear is whatever is neither text nor symbol, so a template with an empty GeometryType,
    // such as one made by AddItem, counts as linear too.
    return GeometryType != QLatin1String("Text") && GeometryType != QLatin1String("Symbol");
}

bool TCadObjTemplate::HasData() const
{
    // Lookups signal a miss with a default-constructed template, for which this returns false. A
    // listed row with neither code nor description gives false as well.
    return !Code.isEmpty() || !Description.isEmpty();
}

bool TCadObjTemplate::HasTextProps() const
{
    return TextProperties.Height != 0;
}

int TCadObjTemplate::GetRow() const
{
    // The last element of eit belongs to the template's own row, the earlier ones to the category
    // levels above it. 0 means no row was recorded.
    return eit.empty() ? 0 : eit.back();
}

void TCadObjTemplate::ClearData()
{
    *this = TCadObjTemplate();
}

bool TCadObjTemplate::CadPropertiesIsEqualTo(const TCadObjTemplate &t) const
{
    // Covers the look of the object and its label, but not SymbolScale, FillColor or the text
    // properties. RemoveDuplicateCodes and FindDuplicateCodes rely on this narrower test.
    return GeometryType == t.GeometryType && CadProperties.IsEqualTo(t.CadProperties) &&
           TextCadProperties.IsEqualTo(t.TextCadProperties) && SymbolName == t.SymbolName;
}

bool TCadObjTemplate::IsEqualTo(const TCadObjTemplate &t) const
{
    // Compares a chosen set of fields, unlike operator==, which compares all of them. Two
    // templates that differ only in Id, ent or the GML fields are equal here but not to IndexOf,
    // which uses the operator.
    return Code == t.Code && Description == t.Description && Category == t.Category &&
           Subcategory == t.Subcategory && EpochCount == t.EpochCount && TextProperties.IsEqualTo(t.TextProperties) &&
           CadPropertiesIsEqualTo(t);
}

// ---------------------------------------------------------------------------------------------
// TCadObjTemplateBase
// ---------------------------------------------------------------------------------------------

void TCadObjTemplateBase::AddItem(const QString &Code, const QString &Description)
{
    TCadObjTemplate t;
    t.Code = Code;
    t.Description = Description;
    FItems.push_back(std::move(t));
}

void TCadObjTemplateBase::Add(const TCadObjTemplate &aTemplate)
{
    FItems.push_back(aTemplate);
}

TCadObjTemplate TCadObjTemplateBase::GetItem(int i) const
{
    if (i < 0 || i >= Count())
        throw EArgumentOutOfRange();
    // The caller gets a copy, so a change to it reaches the list only through SetItem.
    return FItems[static_cast<size_t>(i)];
}

void TCadObjTemplateBase::SetItem(int i, const TCadObjTemplate &aTemplate)
{
    if (i < 0 || i >= Count())
        throw EArgumentOutOfRange();
    FItems[static_cast<size_t>(i)] = aTemplate;
}

int TCadObjTemplateBase::IndexOf(const TCadObjTemplate &AValue) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)] == AValue)
            return i;
    // A blank template that has no exact match stands for the first row without code and
    // description, whatever that row's other fields hold. The exact pass has to finish first so
    // that an identical entry further down still wins.
    if (AValue.Code.isEmpty() && AValue.Description.isEmpty())
        for (int i = 0; i < Count(); ++i)
            if (FItems[static_cast<size_t>(i)].Code.isEmpty() && FItems[static_cast<size_t>(i)].Description.isEmpty())
                return i;
    return -1;
}

TCadObjTemplate TCadObjTemplateBase::GetItemByCode(const QString &Code) const
{
    for (const TCadObjTemplate &t : FItems)
        if (t.Code == Code)
            return t;
    return {};
}

TCadObjTemplate TCadObjTemplateBase::GetItemByCode(const QString &Code, const QString &GeometryType) const
{
    // "Linear" acts as a wildcard over the linear kinds; any other GeometryType must match
    // exactly.
    const bool anyLinear = GeometryType == QLatin1String("Linear");
    for (const TCadObjTemplate &t : FItems)
        if (t.Code == Code && (t.GeometryType == GeometryType || (anyLinear && t.IsLinear())))
            return t;
    return {};
}

TCadObjTemplate TCadObjTemplateBase::FindTemplateByLongId(const QString &LongId) const
{
    for (const TCadObjTemplate &t : FItems)
        if (t.LongId == LongId)
            return t;
    return {};
}

TCadObjTemplate TCadObjTemplateBase::FindRelatedTemplateById(const TCadObjTemplate &RefTemplate,
                                                             const QString &Id) const
{
    // Three passes go from the closest relation to the loosest: same category and subcategory,
    // same category, then the id alone. They cannot be merged into one loop, because a loose match
    // early in the list would then hide a closer one further down.
    for (const TCadObjTemplate &t : FItems)
        if (t.Id == Id && t.Category == RefTemplate.Category && t.Subcategory == RefTemplate.Subcategory)
            return t;
    for (const TCadObjTemplate &t : FItems)
        if (t.Id == Id && t.Category == RefTemplate.Category)
            return t;
    for (const TCadObjTemplate &t : FItems)
        if (t.Id == Id)
            return t;
    return {};
}

TCadObjTemplate TCadObjTemplateBase::FindTextTemplate(const TCadObjTemplate &RefTemplate) const
{
    // Only entries after the reference are searched, without wrapping round, so a text template
    // listed before its object is not found.
    const int from = IndexOf(RefTemplate) + 1; // from the start when the reference is not listed
    for (int i = from; i < Count(); ++i) {
        const TCadObjTemplate &t = FItems[static_cast<size_t>(i)];
        if (t.GeometryType == QLatin1String("Text") && t.Category == RefTemplate.Category &&
            t.Subcategory == RefTemplate.Subcategory)
            return t;
    }
    return {};
}

QStringList TCadObjTemplateBase::GetCategories() const
{
    QStringList list;
    QSet<QString> seen;
    for (const TCadObjTemplate &t : FItems)
        if (!t.Category.isEmpty())
            CadObjTemplateAddDistinct(list, seen, t.Category);
    return list;
}

QStringList TCadObjTemplateBase::GetSubcategories(const QString &Category) const
{
    QStringList list;
    QSet<QString> seen;
    // An empty Category means all categories. A subcategory name used in two categories is then
    // listed once.
    for (const TCadObjTemplate &t : FItems)
        if ((Category.isEmpty() || t.Category == Category) && !t.Subcategory.isEmpty())
            CadObjTemplateAddDistinct(list, seen, t.Subcategory);
    return list;
}

QStringList TCadObjTemplateBase::GetAllCodes() const
{
    QStringList list;
    // Duplicates and empty codes stay in, so position i in the result is the code of template i.
    for (const TCadObjTemplate &t : FItems)
        list << t.Code;
    return list;
}

bool TCadObjTemplateBase::RemoveDuplicateCodes(bool OnlyIfCadPropertiesEqual)
{
    bool deleted = false;
    // Walking from the back keeps the first entry of each code and leaves the indexes still to be
    // visited unchanged by an erase. Codes A, B, A, A lose entry 3, then entry 2, and A, B remain.
    // Empty codes count as equal to each other.
    for (int i = Count() - 1; i >= 1; --i) {
        const TCadObjTemplate &ti = FItems[static_cast<size_t>(i)];
        for (int j = 0; j < i; ++j) {
            const TCadObjTemplate &tj = FItems[static_cast<size_t>(j)];
            if (tj.Code == ti.Code && (!OnlyIfCadPropertiesEqual || tj.CadPropertiesIsEqualTo(ti))) {
                FItems.erase(FItems.begin() + i);
                deleted = true;
                // The erase invalidates ti, so the inner loop must end here before it is read
                // again.
                break;
            }
        }
    }
    return deleted;
}

std::unique_ptr<TCadObjTemplateBase> TCadObjTemplateBase::FindDuplicateCodes(const TCadObjTemplate &t,
                                                                             bool CheckCadProperties,
                                                                             bool CheckGeometryType) const
{
    // The result is never null and holds copies, independent of this list. If t itself is listed
    // it is included, so one entry means the code has no other holder under the chosen checks.
    auto result = std::make_unique<TCadObjTemplateBase>();
    for (const TCadObjTemplate &item : FItems)
        if (item.Code == t.Code && (!CheckCadProperties || item.CadPropertiesIsEqualTo(t)) &&
            (!CheckGeometryType || item.GeometryType == t.GeometryType))
            result->Add(item);
    return result;
}

int CompareCategoryPaths(const std::vector<QString> &aMenuPath, const std::vector<QString> &aTemplatePath)
{
    // A template path shorter than the menu path cannot lie below it. This check also keeps
    // aTemplatePath[i] in range in the loop that follows.
    if (aTemplatePath.size() < aMenuPath.size())
        return 0;
    for (size_t i = 1; i < aMenuPath.size(); ++i)
        if (aMenuPath[i] != aTemplatePath[i])
            return 0;
    if (aTemplatePath.size() == aMenuPath.size())
        return 1;
    // For the menu {"", "Roads"}, the path {"Root", "Roads", "Kerb"} has one element more and
    // gives 2, while {"Root", "Roads", "Main", "Kerb"} has two more and gives 3.
    return aTemplatePath.size() == aMenuPath.size() + 1 ? 2 : 3;
}

TTemplateMenuItemArray TCadObjTemplateBase::GetRootMenus() const
{
    TTemplateMenuItemArray items;
    QSet<QString> seen;
    for (const TCadObjTemplate &t : FItems) {
        if (t.Category.isEmpty() || seen.contains(t.Category))
            continue;
        seen.insert(t.Category);
        TTemplateMenuItem item;
        item.TemplateIndex = -1;
        item.Description = t.Category;
        // The root element can stay empty because CompareCategoryPaths skips element 0. The
        // category must be at index 1 for GetSubMenus to match it against the templates' ent.
        item.CategoryPath = {QString(), t.Category};
        item.Color = 0;
        items.push_back(std::move(item));
    }
    return items;
}

TTemplateMenuItemArray TCadObjTemplateBase::GetSubMenus(const TTemplateMenuItem &menu) const
{
    TTemplateMenuItemArray items;
    QSet<QString> seen;
    const size_t depth = menu.CategoryPath.size();
    const auto colorAt = [](const TCadObjTemplate &t, size_t index) {
        return index < t.menucolor.size() ? t.menucolor[index] : 0;
    };
    for (int i = 0; i < Count(); ++i) {
        const TCadObjTemplate &t = FItems[static_cast<size_t>(i)];
        // A direct child becomes an item that points at its template, and a deeper descendant
        // contributes the submenu that leads to it. A template whose path equals the menu's own
        // falls to the default case and adds nothing.
        switch (CompareCategoryPaths(menu.CategoryPath, t.ent)) {
        case 2: {
            TTemplateMenuItem item;
            item.TemplateIndex = i;
            item.Description = t.Description;
            item.CategoryPath = t.ent;
            item.Color = colorAt(t, t.ent.size() - 1);
            items.push_back(std::move(item));
            break;
        }
        case 3: {
            // The path has at least depth + 2 elements here, so index depth is valid and names the
            // level just below the menu. With the menu {"", "Roads"} depth is 2, and {"Root",
            // "Roads", "Main", "Kerb"} yields the submenu "Main".
            const QString &name = t.ent[depth];
            // The name alone is enough to spot a repeat, since all paths that get here agree with
            // the menu path after the root. The first template found sets the submenu's position
            // and colour.
            if (seen.contains(name))
                break;
            seen.insert(name);
            TTemplateMenuItem item;
            item.TemplateIndex = -1;
            item.Description = name;
            // Copies depth + 1 elements, one more than the menu's path, so passing this item back
            // to GetSubMenus opens the next level.
            item.CategoryPath.assign(t.ent.begin(), t.ent.begin() + static_cast<std::ptrdiff_t>(depth + 1));
            item.Color = colorAt(t, depth);
            items.push_back(std::move(item));
            break;
        }
        default:
            break;
        }
    }
    return items;
}
