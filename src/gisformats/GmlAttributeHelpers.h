// Helpers for the attribute strings that base-map GML objects carry after import: the code
// dictionaries that turn attribute values into their short forms and back, values with GML nil
// reasons and xlink references, the base-map model version and the names that depend on it,
// identifiers in the form of the national registers, and the selections of utility-network
// objects that the main window offers.
//
// The dictionaries, the model version and its names are process-wide state: the base-map import
// writes them before it reads files, everything else reads them, all on the main thread.
#pragma once

#include "CadModelIntf.h"
#include "SysErrors.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

/// \brief One code dictionary: the full values an attribute may take, with their short forms
/// and descriptions at the same index.
struct Dictionary {
    QString Namespace;    ///< namespace tag ("GES", "BDZ", "EGB", "MAIN", ...)
    QString name;
    QString attribute;    ///< ";"-separated attribute names the dictionary serves
    QString elName;       ///< ";"-separated element names it is limited to; empty for all
    QStringList Values;
    QStringList ShortValues;  ///< empty when a value has no short form
    QStringList Descriptions; ///< empty when a value has no description

    /// \brief Index of the first entry whose value is aValue; -1 when none.
    int IndexOfValue(const QString &aValue) const { return FValueIndex.value(aValue, -1); }
    /// \brief Index of the first entry whose short form is aShort; -1 when none.
    int IndexOfShortValue(const QString &aShort) const { return FShortIndex.value(aShort, -1); }
    /// \brief Appends one entry (the three lists stay aligned).
    void AddEntry(const QString &aValue, const QString &aShort, const QString &aDescription);

private:
    QHash<QString, int> FValueIndex;
    QHash<QString, int> FShortIndex;
};

/// \brief A dictionary file that exists but cannot be read.
class EGmlDictionaryError : public Exception
{
public:
    using Exception::Exception;
};

// ---------------------------------------------------------------------------------------------
// Process-wide state
// ---------------------------------------------------------------------------------------------

/// \brief 2 for the older national base-map model (the initial value), 3 for the 2021 model.
extern int BaseMapModelVersion;
/// \brief Key under which utility-network objects list the handles of their height points.
extern QString HeightPointAttrName;
/// \brief Qualified element name of the height points of utility networks.
extern QString HeightPointElementName;
/// \brief Network letter of unidentified networks ("Z", "X" in the 2021 model).
extern QChar UnknownNetworkLetter;
/// \brief Base-map files give the northing first; the base-map import keeps it up to date.
extern bool BaseMapGeoCS;
/// \brief The information text one producer writes into water objects; never used as a label.
extern const QString GmlProducerInfoText;

/// \brief Stores the model version and sets the names that depend on it.
void SetBaseMapModelVersion(int v);

// ---------------------------------------------------------------------------------------------
// Dictionaries
// ---------------------------------------------------------------------------------------------

/// \brief Reads the dictionary file (TAB-separated lines in the ANSI code page, or UTF-8 with a
/// byte-order mark) in place of the current dictionaries. False when the file does not exist or
/// holds no dictionary; EGmlDictionaryError when it exists but cannot be read.
bool LoadDictionaries(const QString &path);
/// \brief Drops every dictionary.
void FreeDictionaries();
/// \brief Number of dictionaries loaded.
int DictionaryCount();

/// \brief The first dictionary (file order) serving attr; null when none.
const Dictionary *FindDictionaryByAttribute(const QString &attr);
/// \brief The first dictionary serving attr, limited to elName (when both it and the
/// dictionary's element list are not empty) and of namespace ns (when ns is not empty).
const Dictionary *FindDictionary(const QString &ns, const QString &elName, const QString &attr);

/// \brief The short form of value in the dictionary of attr; value itself when it has none.
void DictShortValue(const QString &attr, const QString &value, QString &result);
void DictShortValueEx(const QString &ns, const QString &elName, const QString &attr, const QString &value,
                      QString &result);
/// \brief The full value of a short form; "other: " + short where the dictionary lists "other"
/// and knows no such short form; short itself otherwise.
void DictLongValue(const QString &attr, const QString &shortValue, QString &result);
/// \brief The non-empty values of the dictionary joined by ",".
void DictValuesCommaText(const QString &attr, QString &text);
void DictValuesCommaTextEx(const QString &ns, const QString &elName, const QString &attr, QString &text);
/// \brief One line per value (its description, else the value), CR LF between; empty when the
/// dictionary has no descriptions.
void DictDescriptionsText(const QString &ns, const QString &elName, const QString &attr, QString &text);
bool DictHasDescriptions(const Dictionary *dict);
/// \brief "unknown", "inapplicable", "missing", "template" or "withheld".
bool IsNilReason(const QString &text);

/// \brief The short name under which older exporters store attribute aKey (the "MAIN"
/// dictionary); empty when it has none.
QString AttributeAlias(const QString &aKey);
/// \brief The value of aKey, or of its alias when aKey is absent; false when neither is present.
bool TryGetAttrValueWithAlias(const QString &aAttr, const QString &aKey, QString &aValue);

// ---------------------------------------------------------------------------------------------
// Attribute values
// ---------------------------------------------------------------------------------------------

/// \brief The value of key, by its alias when absent (turned back into the full value); an
/// empty value with a nil reason or an xlink reference among its XML attributes gives that.
void GetAttrValueWithNil(const QString &attr, const QString &key, bool option, QString &value, bool &found);
/// \brief Stores key(sub)=value at the place the order template gives it, writing nil reasons
/// (before the 2021 model) and xlink references into the XML attributes.
void SetAttrValueWithNil(QString &attr, const QString &key, const QString &sub, const QString &order,
                         const QString &value);
/// \brief Before the 2021 model, the first "bdz:zrodlo" becomes "zrodlo".
void NormalizeBdzSourceKey(QString &text);
bool HasGeomReference(const QString &text);
bool HasParcelIdKey(const QString &text);
/// \brief The part after the last "." (a trailing "." ignored); the whole text without one.
void ExtractLastDotPart(const QString &text, QString &part);
/// \brief Deletes the keys "GPt", "GNt" and "GOn".
void RemoveGmlTechnicalKeys(QString &text);
/// \brief For every entity marked by an applied rule: removes the technical keys and the mark.
void CleanAppliedEntities(const std::shared_ptr<ICadModelEntities> &entities);

// ---------------------------------------------------------------------------------------------
// Identifiers
// ---------------------------------------------------------------------------------------------

/// \brief "urn:pzgik:id:" + namespace + ":" + local id from a handle namespace_localid_version.
void HandleToUrnId(const QString &handle, QString &id);
/// \brief The 36 characters between the first two "_" when they are exactly that far apart.
void ExtractGuidBetweenUnderscores(const QString &text, QString &part);
/// \brief namespace_localid_version from the object's identifier attributes; empty without a
/// local id.
void BuildObjectId(const QString &attr, QString &id);

// ---------------------------------------------------------------------------------------------
// Utility networks
// ---------------------------------------------------------------------------------------------

/// \brief "wladajacy=" and "przedstawiciel=" items of the utility-network objects, each once
/// (letter case ignored), in first-seen order.
QStringList CollectNetworkOwners(const std::shared_ptr<ICadModelEntities> &entities);
/// \brief Selects the utility-network objects (not "SUPS") without an owner; their number.
int SelectNetworkEntitiesWithoutOwner(const std::shared_ptr<ICadModelEntities> &entities);
/// \brief Selects the utility-network objects (not "SUPS"), with aVertexListOnly only those
/// made of a vertex list; their number.
int SelectNetworkEntities(const std::shared_ptr<ICadModelEntities> &entities, bool aVertexListOnly);
/// \brief The first entity whose height-point key lists the point's handle; false when none.
bool FindObjectOfHeightPoint(const std::shared_ptr<ICadModelEntity> &point,
                             const std::shared_ptr<ICadModelEntities> &entities,
                             std::shared_ptr<ICadModelEntity> &obj);
