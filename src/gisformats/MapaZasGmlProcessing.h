// The base-map processor: the steps a national base-map GML file goes through after the GML
// reader has turned its features into entities and around the import rules.
//
// Before the rules (PreProcess): the cartographic presentation objects are taken out of the
// collection, and every other object is prepared: the geometry property is marked, compound
// geometries are folded into plain ones (directional polylines, slopes, joined curves), closed
// outlines turn counter-clockwise, national identifiers become handles, the house numbers of
// address objects are collected, and references between objects are turned into the handles of
// the entities they name. While the rules run, GM_ExamineSpecialAttr decides the cases the rule
// tables cannot express. After the rules (ReadKARTO): every cartographic object turns the symbol
// of the object it presents, may give it the display of a rule chosen by its code, and its labels
// become texts placed, styled and attached to that object (a block attribute of a symbol, or a
// text linked to the object by "LINK=" and its handle).
//
// References between objects are found through hash indexes built once per step, never by
// scanning the collection: a county file holds hundreds of thousands of objects.
#pragma once

#include "CadModelIntf.h"
#include "CadModelRulesProcessing.h"
#include "GeoTableAbstract.h"

#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class ICadModelComplexEntity;
class ICadModelTextEntity;

/// \brief What one base-map read did with its cartographic objects, for the import's report.
struct TMapaZasKartoReport {
    qint64 KartoObjects = 0;          ///< cartographic objects taken out of the collection
    qint64 SkippedByScale = 0;        ///< made for another map scale
    qint64 ObjectsNotFound = 0;       ///< cartographic objects whose presented object is missing
    qint64 LabelsWithoutObject = 0;   ///< label texts kept where they stand for such objects
    qint64 LabelTexts = 0;            ///< label texts attached to objects or put into the collection
    /// Labels of objects whose class the catalogue lacks, drawn plainly (the object's value, the
    /// label's height and angle, the object's layer), by the object's class.
    std::map<QString, qint64> PlainLabels;
    /// Labels left out because neither the catalogue nor the object gives them a text, by class.
    std::map<QString, qint64> LabelsWithoutText;
    bool Cancelled = false;           ///< the progress callback asked to stop
};

/// \brief Looks entities up by the handle parts that base-map references name: a reference
/// "_" + id + "_" finds the first entity (collection order, block attributes after their
/// symbol) whose handle contains that text.
class TMapaZasHandleIndex
{
public:
    /// \brief Indexes the entities of the collection as they are now.
    void Build(const std::shared_ptr<ICadModelEntitiesCollection> &aEntities);
    /// \brief The first entity whose handle contains "_" + aId + "_"; null when none.
    std::shared_ptr<ICadModelEntity> FindByInnerId(const QString &aId) const;
    /// \brief The first entity whose handle is aHandle; null when none.
    std::shared_ptr<ICadModelEntity> FindByHandle(const QString &aHandle) const;

private:
    void Add(const std::shared_ptr<ICadModelEntity> &aEntity);
    std::vector<std::shared_ptr<ICadModelEntity>> fEntities;
    QHash<QString, int> fByHandle;
    // Views of the handles' texts, which the keys of fByHandle keep (a repeated handle's text
    // is kept in fRepeatedHandles): no copy of the parts of a handle.
    QHash<QStringView, int> fByInnerId;
    std::vector<QString> fRepeatedHandles;
};

/// \brief Finds the network object that lists a height point, by the point's handle.
class TMapaZasHeightPointIndex
{
public:
    /// \brief The first entity (collection order) whose height-point key lists the point's
    /// handle, as FindObjectOfHeightPoint finds it; built on the first call.
    std::shared_ptr<ICadModelEntity> OwnerOf(const std::shared_ptr<ICadModelEntity> &aPoint,
                                             const std::shared_ptr<ICadModelEntities> &aEntities);

private:
    bool fBuilt = false;
    QHash<QString, std::shared_ptr<ICadModelEntity>> fOwners;
};

/// \brief The processing steps of a base-map read over one entity collection.
class TMapaZasCadModelProcessor
{
public:
    explicit TMapaZasCadModelProcessor(const std::shared_ptr<ICadModelEntities> &aEntities);

    /// The collection being processed.
    std::shared_ptr<ICadModelEntities> fEntities;
    /// The cartographic objects, taken out of fEntities by PreProcess.
    std::shared_ptr<ICadModelEntities> kartoEntities;
    /// Anchor of the last label placed on a symbol.
    double lastLabelX = 0;
    double lastLabelY = 0;
    double lastLabelZ = 0;
    /// Producer code of the file.
    int GmlType = 0;
    /// Order of the slope points written by the preparation: clear writes northing first, set
    /// easting first. The reader sets it from the file's axis order, so that the points read
    /// back in the order the file's coordinates have (BaseMapGeoCS).
    bool GM_GeoCS = false;
    bool IsOldFile = false;
    double DefaultTextHeight = 0.9;
    double DefaultTextScaleFactor = 0.9;
    /// Angle base in degrees of label texts and symbols.
    double RotationAngleBase = 90;
    /// Layer prefix of unrecognised objects.
    QString LayerPrefix;
    bool AllowUnknownEntities = true;
    /// The cartographic objects are expected to carry display codes ("kodKarto").
    bool KartoHasCodes = true;
    /// Handle of an address object of the land register to its house number.
    QHash<QString, QString> EGBAdresList;
    double txtAngleBase = 90;
    double smbAngleBase = 90;
    /// What ReadKARTO did.
    TMapaZasKartoReport Report;

    /// \brief Takes the cartographic objects of element aObiektKartoName out of the collection
    /// into kartoEntities and prepares the others.
    void PreProcess(const QString &aObiektKartoName);
    /// \brief Normalises every object of the collection in place, then UpdateRelations.
    void PrepareEntities();
    /// \brief Replaces national identifiers that objects use to point at each other by the
    /// handles of the entities they name (GML type 2 of the 2021 model only).
    void UpdateRelations(const std::shared_ptr<ICadModelEntities> &entities, int aGmlType);
    /// \brief The complex's first member takes its layer and handle and its place at index.
    void ReplaceByFirstMember(int index, std::shared_ptr<ICadModelEntity> &entity,
                             const std::shared_ptr<ICadModelComplexEntity> &complex);

    /// \brief Turns the cartographic objects into symbol rotations and labels. False when the
    /// progress callback asked to stop (Report.Cancelled set).
    bool ReadKARTO(const TGmRuleList &Rules, int mianownikSkali, const TProgressCallbackProc &ProgressCallbackProc);
    /// \brief Sets the angle bases of texts and symbols for the producer.
    void UpdateAngles();

    /// \brief The element name of the cartographic objects of a producer.
    static QString ObiektKartoNameFromGmlType(int aGmlType);
    /// \brief The axis order that the producer fixes; false (unchanged) when it fixes none.
    static bool TryCheckCSfromGmlType(int aGmlType, bool &GM_GeoCS);

    /// \brief May the rules processor apply rule to Entity? It may apply another rule itself
    /// (the height points of utility networks). aOwners, when given, finds the network object
    /// of a height point through its index.
    static bool GM_ExamineSpecialAttr(TCadModelRulesProcessor &RulesProcessor,
                                      const std::shared_ptr<ICadModelEntity> &Entity, const TGM_rule &rule,
                                      const std::shared_ptr<ICadModelEntities> &entities, const TGmRuleList &Rules,
                                      TMapaZasHeightPointIndex *aOwners = nullptr);

    /// \brief Builds the texts of one label item of cartographic object K presenting O.
    void CreateKartoLabel(const QString &GNt, const std::shared_ptr<ICadModelEntity> &K, const QString &item,
                          const TGM_rule *rule, int aGmlType, const std::shared_ptr<ICadModelEntities> &aEntities,
                          const std::shared_ptr<ICadModelEntity> &O);
    /// \brief Reads text, anchor, rotation, justification and leader of a label item into text.
    void ReadKartoText(const QString &ns, const std::shared_ptr<ICadModelEntity> &K, const QString &item,
                       int aGmlType, std::shared_ptr<ICadModelTextEntity> &text, QString &options);
    /// \brief The member of complex K whose handle is id; K itself when it is no complex.
    static std::shared_ptr<ICadModelEntity> GetKartoGeometryMember(const std::shared_ptr<ICadModelEntity> &K,
                                                                   const QString &id);
    /// \brief Rounds a height for labels of the 2021 model: one decimal with the flag, else at
    /// most two.
    static void FormatHeightValue(QString &value, bool oneDecimal);
    /// \brief The text of a label of an object the catalogue has no rule for: its height, else
    /// the label the object's class gives (GetObjectLabelEx), else its top or bottom height;
    /// empty when it has none of them.
    QString PlainLabelText(const QString &aObjectXData, const QString &aObjectClass, int aAlignment);
    /// \brief Styles a label text from the rule and attaches it to O or to the collection; T
    /// comes back null when the label was dropped.
    void ApplyLabelProps(std::shared_ptr<ICadModelTextEntity> &T, int aGmlType, QString &options,
                         const TGM_rule *rule, const std::shared_ptr<ICadModelEntity> &O,
                         const std::shared_ptr<ICadModelEntities> &aEntities);

private:
    // PrepareEntities; with aKartoNeedle, the objects whose attribute string holds it are taken
    // out (into kartoEntities, layer "X") in the same walk, each before it is prepared.
    void PrepareEntitiesTaking(const QString *aKartoNeedle);
    void ReadKartoObject(const std::shared_ptr<ICadModelEntity> &K, const TGmRuleList &Rules, int mianownikSkali,
                         const std::shared_ptr<ICadModelEntity> &aGermanPlaceholder);
    std::shared_ptr<ICadModelEntity> FindPresentedObject(const QString &aReference) const;

    void IndexBuildingBlocks();
    // KvTryGetValue on the rule's properties, each key read once per rule: every label of a
    // rule asks the same keys of the same text. The answer stays while the rule's text is the
    // one read (the same shared data; a changed text is read anew).
    bool RuleValue(const TGM_rule &aRule, const QString &aKey, QString &aValue);
    // A label key of the rule's properties: K + the shown attribute, else K alone.
    bool RuleLabelKey(const TGM_rule &aRule, const QString &aKey, const QString &aAttribute, QString &aValue);

    // The attribute string of an object (one being labelled: its labels read it again and again
    // while nothing changes it), else read from the object.
    QString ObjectXData(const std::shared_ptr<ICadModelEntity> &aObject) const;
    const ICadModelEntity *fXDataKeptOf = nullptr;
    QString fXDataKept;

    // The keys of a label's properties in the namespace of its object, made once per namespace:
    // every label asks them.
    struct TKartoKeys {
        QString Ns, ObiektPrzedstawiany, Etykieta, Geometria, Odnosnik, KatObrotu, Justyfikacja;
    };
    const TKartoKeys &KartoKeys(const QString &aNs);
    TKartoKeys fKartoKeys;

    TMapaZasHandleIndex fHandleIndex;
    // Objects that name a building by "budynekZBlokiemBud=", by the building's handle: the
    // building's label asks whether a block of it carries the storeys.
    QHash<QString, std::vector<std::shared_ptr<ICadModelEntity>>> fBuildingBlocks;
    std::shared_ptr<ICadModelEntities> fBlockCandidates;
    // The presented object of a cartographic object that names none that exists: its labels
    // are kept where they stand.
    bool fLabelsOfMissingObject = false;
    struct TRuleKeys {
        QString Props; // the text the answers were read from (kept shared)
        QHash<QString, std::pair<bool, QString>> Answers;
    };
    std::unordered_map<const TGM_rule *, TRuleKeys> fRuleKeys;
};
