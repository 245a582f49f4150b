// Import rules and the rules processor. GML features read by the GML reader arrive as entities
// on a layer named after the feature type, with an attribute string of their properties. An
// import rule names a feature element, the geometry the entity must have and the attribute
// values it requires, and gives the object code, layer, colour, linetype, line weight and block
// name the entity receives. TCadModelRulesProcessor applies a list of rules to a collection:
// rules earlier in the list win, and an entity that received a rule is marked by its selection
// flag until the import clears the marks.
//
// Rule lists come from the object catalogue, from a built-in set of an importer, or from a rule
// file (LoadGmRuleFile); SortImportRules puts them in the order the base-map import needs.
#pragma once

#include "CadModelIntf.h"
#include "GeoTableAbstract.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

/// \brief One import rule.
struct TGM_rule {
    /// Attribute string of what the rule gives an entity: KOD object code, LA layer, CO colour
    /// index, LS linetype, LW MicroStation weight 0 to 15, SN block name of point objects, and
    /// the keys of the object's labels.
    QString EntityProps;
    /// "GM_Point", "GM_Curve", "GM_Surface", "GM_MultiPoint", "GM_MultiCurve" or
    /// "GM_MultiSurface"; any other value matches nothing.
    QString DestType;
    QString XML_Base;          ///< base element of the object in its template (carried only)
    QString XML_NsId;          ///< namespace prefix of the feature element ("ges", "bdz", ...)
    QString XML_ElementName;   ///< prefix, ":" and local name ("ges:GES_Przewod...")
    QString XML_ChildElements; ///< ";"-separated name=value conditions; empty for none
    QString CoverSet;          ///< carried only
    bool GPPT = false;         ///< carried only
    QString ChildObjAttrName;  ///< key listing the handles of dependent objects ("|"-separated)
    qint32 ChildObjRuleNum = 0; ///< index of the rule given to those dependent objects
};
using PGM_rule = TGM_rule *;
/// \brief A rule list: owns its rules; a rule's index in the list is its rule number.
using TGmRuleList = std::vector<std::unique_ptr<TGM_rule>>;

/// \brief Called before a rule is applied to an entity; clearing Apply skips the entity.
using TBeforeApplyRuleEvent =
    std::function<void(const std::shared_ptr<ICadModelEntity> &Entity, const TGM_rule &rule, bool &Apply)>;

/// \brief Layer prefix of features that no rule has claimed yet.
extern const QString UnrecognisedLayerPrefix;

/// \brief Applies rule lists to entity collections.
class TCadModelRulesProcessor
{
public:
    TCadModelRulesProcessor(const std::shared_ptr<ICadModelEntities> &aEntities, const TGmRuleList *aRules);

    /// \brief Prefix of the layers the rules look for (the GML reader's layer prefix).
    QString LayerPrefix;
    TBeforeApplyRuleEvent OnBeforeApplyRuleEvent;

    /// \brief Applies Rules to entities in list order; GmlType is the file's producer code. A
    /// progress callback that clears its continue flag stops the run (nothing rolled back).
    void AssignRulesToEntities(const std::shared_ptr<ICadModelEntities> &entities, const TGmRuleList &Rules,
                               int GmlType, const TProgressCallbackProc &ProgressCallbackProc);

    /// \brief Splits name=value conditions at ";" and each at its first "=".
    static void SplitRuleXmlElementsToArrays(const QString &ruleXML_ChildElements, QStringList &ruleXmlElNames,
                                             QStringList &ruleXmlElValues, int &ruleElCount);
    /// \brief The attribute string meets every condition of the rule.
    static bool GM_ExamineAttr(const QString &attr, const TGM_rule &rule);
    static bool GM_ExamineAttr(const QString &attr, const QString &ruleXML_NsId, const QStringList &ruleXmlElNames,
                               const QStringList &ruleXmlElValues, int ruleElCount);
    /// \brief Gives the entity (a complex: each member) the layer, colour, linetype, lineweight
    /// and block name of the properties; deleted and superseded objects go to layers of their own.
    static void ApplyPropsToEntity(const QString &EntityProps, const std::shared_ptr<ICadModelEntity> &Entity);

    /// \brief Removes the rule's namespace prefix from the keys of the entity's attribute string,
    /// puts "RULE=" number and "KOD=" code in front, applies the properties and marks the entity.
    void ApplyRuleDataAndPropsToEntity(const TGM_rule &rule, int ruleNum, const std::shared_ptr<ICadModelEntity> &Entity);
    /// \brief The same for the entities of a "|"-separated handle list that carry no rule yet.
    void ApplyRuleDataAndPropsToEnties(const TGM_rule &rule, int ruleNum, const QString &entHandles,
                                       const std::shared_ptr<ICadModelEntities> &entities);

private:
    // The collection and rules the processor was made for; the operations take theirs as arguments.
    [[maybe_unused]] std::shared_ptr<ICadModelEntities> fEntities;
    [[maybe_unused]] const TGmRuleList *fRules;
};

/// \brief aText itself, as one copy shared by every caller that asks for an equal text: property
/// texts (layer, linetype and block names) come from a few rules but go to every entity of a
/// county file, which then holds one copy of each instead of one per entity.
QString RulesSharedText(const QString &aText);

/// \brief Disposes every rule of the list.
void FreeGmRuleList(TGmRuleList &list);

/// \brief "prefix:" removed wherever it begins a key of the attribute string (top level, in
/// nested groups and among XML attributes); values are left as they are.
QString RemoveKeyPrefix(const QString &aAttr, const QString &aPrefix);

/// \brief The first height-point rule of the network aKey for conduits or devices; null and -1
/// when none.
PGM_rule FindHeightPointRule(const TGmRuleList &aRules, const QString &aKey, bool aConduit, int &aIndex);
/// \brief Links each utility-network rule to the rule of its network's height points.
void LinkHeightPointRules(TGmRuleList &aRules);

/// \brief "$gmldatetime" becomes the current date and time (2024-05-17T08:30:00), "$datapom"
/// and "$gmldate" the current date.
void FillGmlDatePlaceholders(QString &text);

/// \brief A line style of pipes (ending in "SUP", "SUPP", "#1SUP" or "#1SUPP", any case).
bool IsPipeLinetype(const QString &aLinetype);
/// \brief The order of two rules for the base-map import: -1 a first, 1 b first, 0 neither. A
/// consistent ordering: each criterion compares a property of a with the same property of b.
int CompareImportRules(const TGM_rule &a, const TGM_rule &b);
/// \brief Sorts by CompareImportRules; rules that compare equal keep their order in the list.
void SortImportRules(TGmRuleList &aRules);

/// \brief Reads rules from a rule file: UTF-8 text, one rule a line with the TAB-separated
/// fields geometry type, qualified element name, conditions and properties; empty lines and
/// lines beginning with "#" are skipped. A broken line is reported in aErrors with the file and
/// line and passed over; the other rules are appended to aRules. False when the file cannot
/// be read.
bool LoadGmRuleFile(const QString &aPath, TGmRuleList &aRules, QStringList &aErrors);
