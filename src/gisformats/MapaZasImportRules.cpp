// Import rules from the object catalogue and the special drawing rules; see MapaZasImportRules.h.
#include "MapaZasImportRules.h"

#include "AttrKvParser.h"
#include "CadLinkServices.h"
#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "GmlAttributeHelpers.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "SlopeEdges.h"
#include "SlopeHachures.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>

// Turns catalogue templates into import rules and, once a map has been read, adds direction arrows
// and slope hachures to the model. GmCreateImportRules walks the templates, lets
// TemplateToImportRule build a rule from each, drops repeats and sorts the rest; on the way it
// fills the three property strings declared here. DrawSpecialRules reads those strings, so a rule
// build has to come first: without one no arrow is drawn and the hachures get empty properties.
// For a slope, SplitSlopeOutline cuts the outline into two edges and ComputeSlopeHachures turns
// these into line segments.
QString SlopeTopProps;
QString SlopeBottomProps;
QString DirectionArrowProps;

namespace {

// The command text of a template: what runs after placing, else what runs on placing.
QString ImportRulesCommand(const TCadObjTemplate &t)
{
    return t.UserCommandAfter.isEmpty() ? t.UserCommand : t.UserCommandAfter;
}

// Layer, colour and lineweight of a template (the line style goes into its own item).
QString ImportRulesObjectProps(const TCadProperties &aProps, const QString &aSuffix = QString())
{
    return aProps.GetPropsString(aSuffix, true, true, false, true);
}

// Compares the end of the text and ignores case: for the ending "OTRK", both "xx_OTRK" and "otrk"
// match, while "OTRK01" does not.
bool ImportRulesEndsWithAny(const QString &aText, std::initializer_list<const char *> aEndings)
{
    for (const char *ending : aEndings)
        if (aText.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

// The identity of a rule for dropping duplicates.
QString ImportRulesKey(const TGM_rule &r)
{
    // A control character between the fields keeps them apart; without it "ab" + "c" and "a" +
    // "bc" would give the same key.
    static const QChar sep(0x1F);
    // GML_Base and GPPT are not part of the key, so two templates that differ only in these count
    // as the same rule.
    return r.XML_NsId + sep + r.XML_ElementName + sep + r.XML_ChildElements + sep + r.DestType + sep + r.EntityProps;
}

// The points of a "$xyz[x y z x y z ...]" text; none when it is not one or a number does not read.
std::vector<TCadPoint3D> ImportRulesXyzPoints(QString aText)
{
    std::vector<TCadPoint3D> points;
    if (!IsXyzXdataString(aText))
        return points;
    const QStringList parts = aText.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An incomplete triple rejects the whole text: 6 numbers give two points, 7 give none.
    if (parts.size() % 3 != 0)
        return points;
    for (qsizetype i = 0; i + 2 < parts.size(); i += 3) {
        TCadPoint3D p{};
        double *coords[] = {&p.X, &p.Y, &p.Z};
        for (int k = 0; k < 3; ++k) {
            bool ok = false;
            *coords[k] = parts.at(i + k).toDouble(&ok); // QString::toDouble is locale-independent
            // One unreadable or infinite number discards the points already collected too, so the
            // caller never works with a partial line.
            if (!ok || !std::isfinite(*coords[k]))
                return {};
        }
        points.push_back(p);
    }
    return points;
}

bool ImportRulesIsRemovedLayer(const QString &aLayer)
{
    return aLayer.startsWith(QLatin1String("_usuniete_")) || aLayer.startsWith(QLatin1String("_nieaktualne_"));
}

bool ImportRulesIsSlopeCode(const QString &aCode)
{
    // Since this is a test of endings, the code may carry any prefix. DrawSpecialRules uses it to
    // decide which objects are treated as slopes at all.
    return ImportRulesEndsWithAny(aCode, {"WSQ", "WSG", "BUBZ01", "BUBZ02", "BUBZ03_01", "OTRU", "OTRK", "OTWW", "OTWG"});
}

// The hachures of one slope, from its top edge towards its bottom edge, as start and end points
// (automatic spacing, long and short in turn). The routine works with CAD Y as its first and CAD
// X as its second coordinate.
void ImportRulesSlopeHachures(const TSlopeEdge &aTop, const TSlopeEdge &aBottom,
                              std::vector<std::pair<TCadPoint3D, TCadPoint3D>> &aSegments)
{
    aSegments.clear();
    TDynDoubleArray startU, startV, startZ, endU, endV, endZ;
    int count = 0;
    // Spacing 0.0 asks for a computed distance, which for style 1 is 0.85 times the average
    // distance from the crest segment to the foot: an average of 10 gives a hachure every 8.5. Y
    // is handed over before X here, and the loop below swaps the two back, so both places must
    // change together.
    ComputeSlopeHachures(aTop.Y, aTop.X, aTop.Z, aBottom.Y, aBottom.X, aBottom.Z, aTop.Count(), aBottom.Count(), 0.0, 1,
                         startU, startV, startZ, endU, endV, endZ, count);
    count = std::clamp(count, 0, cMaxSlopeHachures);
    // The loop indexes six arrays with one counter, so it is bounded by the shortest of them as
    // well as by the reported count.
    const size_t n = std::min({size_t(count), startU.size(), startV.size(), startZ.size(), endU.size(), endV.size(),
                               endZ.size()});
    aSegments.reserve(n);
    for (size_t i = 0; i < n; ++i)
        aSegments.emplace_back(TCadPoint3D{startV[i], startU[i], startZ[i]}, TCadPoint3D{endV[i], endU[i], endZ[i]});
}

} // namespace

QString TextPropsString(const QString &aSuffix, bool UseFixedDefaultTextOnly, const TCadProperties &aTextCadProperties,
                        const TTextProperties &aTextProperties)
{
    // Even an empty aSuffix leaves the "_", which keeps the label's keys distinct from the
    // object's own keys when both stand in one EntityProps string.
    const QString suffix = QLatin1Char('_') + aSuffix;
    return ImportRulesObjectProps(aTextCadProperties, suffix) + QLatin1Char(';') +
           aTextProperties.GetPropsString(suffix, UseFixedDefaultTextOnly);
}

QString TemplateTextRuleProps(const TCadObjTemplate &t)
{
    QString s;
    // The first label has the empty suffix; a second one, added further down, uses its attribute
    // key as the suffix, so its settings do not collide with these.
    s += QLatin1Char(';') + TextPropsString(QString(), true, t.TextCadProperties, t.TextProperties);
    QString alt = KvGetValue(t.Extras, QStringLiteral("ALTTEXT"));
    QString key;
    QString name;
    if (!alt.isEmpty()) {
        // The catalogue stores the second label of a height point in parentheses.
        alt = alt.mid(1, alt.size() - 2);
        s += QLatin1Char(';') + alt;
        key = QStringLiteral("rzednaGory");
        // When there is an alternative text, name mainly has to be non-empty, so that the second
        // label is written below; hence the fallback to the key itself if the dictionary has no
        // short value.
        DictShortValue(QStringLiteral("MAIN"), QStringLiteral("rzednaGory"), name);
        if (name.isEmpty())
            name = QStringLiteral("rzednaGory");
    } else {
        name = t.TextProperties.AttrName;
        key = KvGetValue(t.Extras, QStringLiteral("AL"));
    }
    if (!name.isEmpty()) {
        s += QLatin1Char(';') + TextPropsString(key, true, t.TextCadProperties, t.TextProperties);
        // The AT and AL entries bind the label to an attribute. They are left out when a literal
        // alternative text has already been written into the string.
        if (alt.isEmpty())
            s += QStringLiteral(";AT=") + name + QStringLiteral(";AL=") + key;
    }
    // Each part was added with a leading separator. The first is dropped because
    // TemplateToImportRule puts its own ";" in front of the result.
    if (s.startsWith(QLatin1Char(';')))
        s.remove(0, 1);
    return s;
}

std::unique_ptr<TGM_rule> TemplateToImportRule(const TCadObjTemplate &t)
{
    if (t.GML_Target.isEmpty() || t.GML_Target == QLatin1String("null"))
        return nullptr;
    const QString p = ImportRulesObjectProps(t.CadProperties);
    QString ls = t.CadProperties.Linetype;
    const QString cmd = ImportRulesCommand(t);

    auto r = std::make_unique<TGM_rule>();
    r->DestType = t.GML_Target;
    r->XML_Base = t.GML_Base;
    r->GPPT = t.GPPT;
    r->XML_NsId = t.GML_NsId;
    r->XML_ElementName = t.GML_NsId + QLatin1Char(':') + t.GML_El_Name;

    // The fixed (read-only) attributes of the template are the rule's conditions.
    TXdAttributes attributes;
    // Parsing the template's child text yields its attributes together with their read-only flags,
    // from which the conditions are chosen below.
    attributes.Parse(t.GML_NsId, t.GML_El_Name, t.GML_Childs, QString(), QString());
    QString children;
    const auto appendCondition = [&children](const QString &aName, const QString &aValue) {
        children += QLatin1Char(';') + aName + QLatin1Char('=') + aValue;
    };
    for (int i = 0; i < attributes.Count(); ++i) {
        const TXdAttribute &a = attributes.Item(i);
        // Two read-only attributes do not become conditions: rodzajKomun with whatever value, and
        // ksztaltUrzadz when its value is "okragly". Other values of ksztaltUrzadz remain
        // conditions, so only the round shape matches without being asked for.
        if (!a.IsReadOnly || a.Name == QLatin1String("rodzajKomun") ||
            (a.Name == QLatin1String("ksztaltUrzadz") && a.DisplayValue == QLatin1String("okragly")))
            continue;
        appendCondition(a.Name, a.DisplayValue);
    }
    // Height points of conduits are told apart by their network, which the catalogue keeps aside.
    if (r->XML_ElementName == HeightPointElementName &&
        (t.Description.contains(QLatin1String("przewodu")) || t.Description.contains(QLatin1String("wysok przew"))))
        appendCondition(QStringLiteral("rodzajSieci"), KvGetValue(t.Extras, QStringLiteral("su_nazs2")));
    if (children.startsWith(QLatin1Char(';')))
        children.remove(0, 1);
    r->XML_ChildElements = children;

    const int platform = CadLinkServices().ActiveCadPlatform();
    // "$CADMLINE" is also the beginning of "$CADMLINET", so the outer test admits both commands
    // and the inner one tells them apart. With line type "abc", "$CADMLINET" gives "#0abc" and
    // plain "$CADMLINE" gives "#1abc". On other platforms the line type stays as it is.
    if ((platform == 11 || platform == 12 || platform == 21) && cmd.contains(QLatin1String("$CADMLINE")))
        ls = (cmd.contains(QLatin1String("$CADMLINET")) ? QStringLiteral("#0") : QStringLiteral("#1")) + ls;

    // The text is built in a fixed order: code, object properties, line style, symbol name (for
    // points only), then labels. It is also part of the duplicate key, so templates with different
    // codes stay separate rules.
    r->EntityProps = QStringLiteral("KOD=") + t.Code + QLatin1Char(';') + p + QStringLiteral(";LS=") + ls;
    if (r->DestType == QLatin1String("GM_Point") && !t.SymbolName.isEmpty())
        r->EntityProps += QStringLiteral(";SN=") + t.SymbolName;
    r->EntityProps += QLatin1Char(';') + TemplateTextRuleProps(t);
    return r;
}

TGmRuleList GmCreateImportRules(const TCadObjTemplateBase &Templates, int GmlType)
{
    // The strings outlive a call, so they are emptied first; otherwise a catalogue without slope
    // or arrow templates would keep the values of the previous build.
    SlopeTopProps.clear();
    SlopeBottomProps.clear();
    DirectionArrowProps.clear();
    TGmRuleList rules;
    QSet<QString> known;
    for (int i = 0; i < Templates.Count(); ++i) {
        const TCadObjTemplate t = Templates.GetItem(i);
        const QString cmd = ImportRulesCommand(t);
        // This runs before the filters below, so a template that produces no rule can still supply
        // the slope or arrow properties. Here the codes must match exactly, and if several
        // templates match, the last one wins, unlike the arrow, where the first one is kept.
        if (cmd.contains(QLatin1String("$SKARPA"))) {
            if (t.Code == QLatin1String("OTRK") || t.Code == QLatin1String("WSN"))
                SlopeTopProps = ImportRulesObjectProps(t.CadProperties);
            else if (t.Code == QLatin1String("OTRU") || t.Code == QLatin1String("WSK"))
                SlopeBottomProps = ImportRulesObjectProps(t.CadProperties);
        }
        // The direction arrow is the catalogue's symbol of that code (the first one listed).
        if (DirectionArrowProps.isEmpty() && t.Code == QLatin1String("EGBP15") && !t.SymbolName.isEmpty())
            DirectionArrowProps = QStringLiteral("SN=") + t.SymbolName + QLatin1Char(';') + ImportRulesObjectProps(t.CadProperties);
        // Conduits of unknown purpose have templates only in the catalogue of one producer.
        if (GmlType != 4 && ImportRulesEndsWithAny(t.Code, {"SUPKa", "SUPKb"}))
            continue;
        std::unique_ptr<TGM_rule> r = TemplateToImportRule(t);
        if (!r)
            continue;
        // The first template in catalogue order keeps its place and later equals are dropped. That
        // is why duplicates are removed before the list is sorted.
        const QString key = ImportRulesKey(*r);
        if (known.contains(key))
            continue;
        known.insert(key);
        rules.push_back(std::move(r));
    }
    SortImportRules(rules);
    return rules;
}

TSpecialRulesReport DrawSpecialRules(const std::shared_ptr<ICadModelEntities> &Entities,
                                     const std::shared_ptr<ICadModelEntities> &Hachures, double SymbolScale)
{
    TSpecialRulesReport report;
    if (!Entities)
        return report;
    // The count is taken once, because arrows and single hachures are inserted into this same
    // collection; a live count would make the loop visit its own additions.
    const int count = Entities->Get_Count();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = Entities->Item(i);
        if (!entity || ImportRulesIsRemovedLayer(entity->Get_LayerName()))
            continue;
        const QString xdata = entity->Get_XDataString();
        const QString code = KvGetValue(xdata, QStringLiteral("KOD"));
        if (code.isEmpty())
            continue;

        if (code == QLatin1String("EGBP15")) {
            const std::vector<TCadPoint3D> points =
                ImportRulesXyzPoints(KvGetValue(xdata, QStringLiteral("poliliniaKierunkowa")));
            // Two points are the minimum: the first places the arrow and the second gives its
            // direction. Further points are ignored.
            if (points.size() < 2 || DirectionArrowProps.isEmpty())
                continue;
            // The quarter turn is subtracted because an unrotated symbol points along +Y. From
            // (0,0) to (0,5) the direction is pi/2 and the rotation 0; from (0,0) to (5,0) the
            // direction is 0 and the rotation -pi/2.
            const double direction = std::atan2(points[1].Y - points[0].Y, points[1].X - points[0].X);
            double rotation = std::fmod(direction - std::numbers::pi / 2, 2 * std::numbers::pi);
            // std::fmod keeps the sign of its first argument, so a negative angle is moved up by a
            // full turn: -pi/2 becomes 3*pi/2.
            if (rotation < 0)
                rotation += 2 * std::numbers::pi;
            const auto arrow =
                Entities->InsertBlock(points[0], QString(), SymbolScale, SymbolScale, SymbolScale, rotation);
            if (!arrow)
                continue;
            // The SN entry of these properties carries the symbol's name, so the inserted block
            // gets its symbol here and not from the insertion call.
            TCadModelRulesProcessor::ApplyPropsToEntity(DirectionArrowProps, arrow);
            ++report.Arrows;
            continue;
        }

        if (!ImportRulesIsSlopeCode(code))
            continue;
        TSlopeEdge top;
        TSlopeEdge bottom;
        std::vector<std::pair<TCadPoint3D, TCadPoint3D>> segments;
        // Any result other than ssoSplit may leave the edges empty or half filled, so they are
        // used only after this check.
        if (SplitSlopeOutline(entity, top, bottom) != ssoSplit) {
            ++report.SlopesSkipped;
            continue;
        }
        ImportRulesSlopeHachures(top, bottom, segments);
        if (segments.empty()) {
            ++report.SlopesSkipped;
            continue;
        }
        // Only codes ending in OTRK or WSQ take the top properties; a code such as WSG falls to
        // the bottom ones.
        const bool topProps = ImportRulesEndsWithAny(code, {"OTRK", "WSQ"});
        const QString &props = topProps ? SlopeTopProps : SlopeBottomProps;
        const auto complex = std::make_shared<CmComplexEntity>();
        // A single hachure goes straight into Entities. Two or more are collected in a complex
        // entity, which belongs to no collection until it is added below.
        const std::shared_ptr<ICadModelEntities> target = segments.size() == 1 ? Entities : complex->Get_Members();
        std::shared_ptr<ICadModelEntity> first;
        int made = 0;
        for (const auto &[start, end] : segments) {
            const auto line = target->Add3DPoly(TCadPoint3DArray{start, end});
            if (!line)
                continue;
            // The first line that could be made receives the properties and serves as the pattern
            // for the rest. If an earlier insertion failed, the next successful line takes that
            // role.
            if (!first) {
                first = line;
                TCadModelRulesProcessor::ApplyPropsToEntity(props, line);
            } else {
                line->CopyPropertiesFromEntity(first);
            }
            ++made;
        }
        // With no line made, the complex entity is empty and is released unused, and the slope
        // counts as skipped.
        if (made == 0) {
            ++report.SlopesSkipped;
            continue;
        }
        if (segments.size() > 1 && Hachures)
            Hachures->AddObj(complex, true);
        ++report.Slopes;
        // Counts the lines really created, which can be fewer than the computed segments.
        report.Hachures += made;
    }
    return report;
}
