// Attribute expressions of an object catalogue. A catalogue describes the GML attributes of each
// object kind as an expression list ("name=value" fixed, "name=$attr(default)" editable,
// "name=$attm(default)" editable with several values, "name=(a=...;b=...)" nested). Together
// with the attribute string of a drawn entity and a set of default values it becomes a list of
// attributes with the value each one takes; the list writes attribute strings back.
//
// An entity whose attribute string holds "$geom" was read from a GML file (an existing entity);
// its own attribute string is then the expression list, completed from the catalogue's.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

/// \brief What the attribute expressions need of the GML attribute dictionaries and the base-map
/// model version. The GML dictionaries unit sets these at start-up; an unset entry answers as with
/// no dictionary loaded (lists empty, long forms unchanged), values are read and written as plain
/// items, placeholders stay as they are and the model version is 3.
struct TAttrKvGmlServices {
    std::function<int()> BaseMapModelVersion;
    /// Below model version 3 the first "bdz:zrodlo" becomes "zrodlo".
    std::function<void(QString &aText)> NormalizeBdzSourceKey;
    /// The date placeholders "$gmldatetime", "$gmldate" and "$datapom" replaced by today.
    std::function<void(QString &aText)> FillGmlDatePlaceholders;
    /// A value with its nil reason or link target; the alias of the key when the key is absent.
    std::function<void(const QString &aAttr, const QString &aKey, bool aNested, QString &aValue, bool &aFound)>
        GetAttrValueWithNil;
    /// Stores a value with its sub-key where the order template places a new item.
    std::function<void(QString &aAttr, const QString &aKey, const QString &aSub, const QString &aOrder,
                       const QString &aValue)>
        SetAttrValueWithNil;
    std::function<QString(const QString &aNs, const QString &aElName, const QString &aAttr)> DictValuesCommaTextEx;
    std::function<QString(const QString &aAttr)> DictValuesCommaText;
    std::function<QString(const QString &aNs, const QString &aElName, const QString &aAttr)> DictDescriptionsText;
    std::function<QString(const QString &aAttr, const QString &aShort)> DictLongValue;
};

/// \brief Replaces the services (entries left empty keep their unset answers).
void SetAttrKvGmlServices(const TAttrKvGmlServices &aServices);
/// \brief The services with every entry callable.
const TAttrKvGmlServices &AttrKvGmlServices();

class TXdAttributes;

/// \brief One attribute of an expression list.
class TXdAttribute
{
public:
    TXdAttribute();
    ~TXdAttribute();

    const QString &OriginalValue() const { return FOriginalValue; }
    /// \brief Stores a changed value and keeps Childs and DisplayValue consistent with it.
    void SetOriginalValue(const QString &aValue);

    QString Name;
    QString DisplayValue;
    QString DefaultOriginalValue;
    std::unique_ptr<TXdAttributes> Childs;
    bool IsReadOnly = false;
    bool IsMultiValue = false;
    bool IsNotMandatory = false;
    bool DictUpdated = false;
    std::unique_ptr<QStringList> DictValues;
    std::unique_ptr<QStringList> DictDescriptions;
    bool DictIsFixed = false;

    bool HasChilds() const { return Childs != nullptr; }
    bool HasDictionary() const { return DictValues != nullptr; }
    bool DictionaryHasDescriptions() const { return DictDescriptions != nullptr; }

private:
    QString FOriginalValue;
};

/// \brief The attributes of one expression list.
class TXdAttributes
{
public:
    TXdAttributes();
    ~TXdAttributes();

    int Count() const { return static_cast<int>(FItems.size()); }
    /// \brief Attribute i; EArgumentOutOfRange outside the list.
    TXdAttribute &Item(int i);
    const TXdAttribute &Item(int i) const;
    TXdAttribute &Add();
    TXdAttribute &Insert(int aIndex);
    void Clear();

    /// \brief Fills the list from the expression list Childs with values from the entity's
    /// attribute string and the defaults. Items that do not parse are reported in ParseErrors and
    /// become no attribute, so the entity's values under their names stay as they are.
    void Parse(const QString &GMLNsId, const QString &GMLElName, const QString &Childs, const QString &EntProps,
               const QString &DefaultProps);
    /// \brief The attribute string to store on a new entity.
    QString GetDefaultStrForNewEntity(const QString &EntityProps) const;
    QString GetUpdatedStrForEntity(const QString &XdataString, const QString &Code) const;
    QString GetUpdatedStrForOldEntity(const QString &OldXdataString) const;
    QString DictValuesCommaText2(const QString &aname) const;
    QString DictDescriptionsText2(const QString &aname) const;
    /// \brief Loads the dictionary lists of one attribute once; EArgumentOutOfRange outside the list.
    void UpdateDict(int AttrIndex);

    const QString &GMLNsId() const { return FGMLNsId; }
    const QString &GMLElName() const { return FGMLElName; }
    const QString &ChildsText() const { return FChilds; }
    /// \brief One message per expression that did not parse (the expression and the position).
    const QStringList &ParseErrors() const { return FParseErrors; }

private:
    std::vector<std::unique_ptr<TXdAttribute>> FItems;
    QString FGMLNsId;
    QString FGMLElName;
    QString FChilds;
    QStringList FParseErrors;
};

/// \brief One item of an expression list split into its name, sub-key and value.
struct TAttrKvItem {
    QString Text;   ///< the whole item
    QString Name;   ///< characters outside parentheses before the first "=" outside them
    QString SubKey; ///< characters inside parentheses before that "="
    QString Value;  ///< everything after that "="
    int Position = 0;       ///< 1-based position of the item in the list
    int ErrorPosition = 0;  ///< 1-based position in the list of an unbalanced parenthesis, 0 when balanced
};

/// \brief Splits an expression list at ";" outside parentheses.
std::vector<TAttrKvItem> SplitAttrKvExpressions(const QString &aList);
