// Reader of the national geoportal's GML (WFS answers for control points, parcels, buildings,
// land-use classes, precincts, administrative boundaries and geographical names; county
// cadastral extracts). It drives the general GML reader and the rules processor with a built-in
// rule set and adds what they leave: label texts, cleaned attribute strings and place names
// turned from symbols into texts.
#pragma once

#include "CadModelIntf.h"
#include "CadModelRulesProcessing.h"
#include "CoordinateTransformerIntf.h"
#include "GeoTableAbstract.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/// \brief Reads geoportal GML files into a document.
class TGeoportalGmlReader
{
public:
    explicit TGeoportalGmlReader(const std::shared_ptr<ICadModelDocument> &aDocument);
    ~TGeoportalGmlReader();
    TGeoportalGmlReader(const TGeoportalGmlReader &) = delete;
    TGeoportalGmlReader &operator=(const TGeoportalGmlReader &) = delete;

    /// \brief The point that decides the axis order of the file (x easting, y northing).
    void SetReferenceCSPoint(double x, double y);

    /// \brief Reads the file into the document; ObjectsCount and HasBlocks then tell what was
    /// read (0 for an empty or unreadable file, which the caller reports).
    void ReadGML(const QString &fpath);

    /// \brief A new rule list of the geoportal's feature types, in matching order.
    static TGmRuleList GetGeoportalRules();
    /// \brief Writes the label of RuleAttrName ("" for the plain keys, "ID", "NAME") of the rule
    /// for the entity into the document. False when the rule has no such label; true otherwise,
    /// also when the entity has no value for it.
    static bool CreateLabelForEntity(const std::shared_ptr<ICadModelDocument> &generatedEntitiesDocument,
                                     const std::shared_ptr<ICadModelEntity> &entity, const QString &XData,
                                     double defaultTextHeight, const QString &RuleAttrName, const TGM_rule &rule);
    /// \brief The first value among the comma-separated names of attrName: each name as written,
    /// upper-cased, then looked up case-blind. False when none has a value.
    static bool GetLabelByAttr(const QString &XData, const QString &attrName, QString &attrNameUpperCase,
                               QString &value);

    int ObjectsCount() const { return fObjectsCount; }
    bool HasBlocks() const { return fHasBlocks; }

    /// \brief When set, each finished batch of entities (features with their labels, names as
    /// texts) is handed here instead of staying in the document, and nothing of it is kept: a
    /// file of any size is read in the memory of one batch. The document still receives the
    /// layers, linetypes and blocks the entities use.
    std::function<void(const std::shared_ptr<ICadModelEntities> &aBatch)> BatchSink;
    /// Features finished together (rules, labels, attributes) while the file is read.
    int BatchFeatures = 2048;
    /// Handed to the rules processor (may be empty).
    TProgressCallbackProc ProgressCallbackProc;
    /// Declared for control-point symbols; the rules name their own.
    QString OsnowaBlockName = QStringLiteral("DOT");
    /// The system the entities are wanted in; empty keeps the file's.
    QString DesiredCSname;
    /// The error that ended the last read early (file and line); empty after a complete read.
    QString ErrorText;

private:
    // What a rule says of one of its labels ("AT_", "TH_", "TA_", "LA_" with a suffix).
    struct TLabelSpec {
        bool HasKey = false;
        QString Names;
        double Height = 0; ///< 0: the drawing's text height
        int Alignment = -1;
        QString Layer;
    };
    static TLabelSpec LabelSpec(const QString &RuleAttrName, const TGM_rule &rule);
    static bool CreateLabel(const std::shared_ptr<ICadModelDocument> &generatedEntitiesDocument,
                            const std::shared_ptr<ICadModelEntity> &entity, const QString &XData,
                            double defaultTextHeight, const TLabelSpec &aSpec);
    struct TGeoportalBatchState {
        // The label keys of each rule (plain, "ID", "NAME"), read when the rule is first met.
        std::vector<std::unique_ptr<std::array<TLabelSpec, 3>>> LabelSpecs;
        // The drawing the batch is finished in: the document, or a scratch one with a sink.
        std::shared_ptr<ICadModelDocument> Target;
        bool SystemDecided = false;
        std::shared_ptr<ICoordinate3DTransformer> Transformer;
    };
    void FinishBatch(const std::shared_ptr<ICadModelEntities> &entities, const TGmRuleList &rules,
                     TGeoportalBatchState &aState);
    void NameSymbolsToTexts(const std::shared_ptr<ICadModelEntities> &modelSpace, int aFirst);

    std::shared_ptr<ICadModelDocument> fCadDocument;
    int fObjectsCount = 0;
    bool fHasBlocks = false;
    double fReferenceCsPointX = 1e20;
    double fReferenceCsPointY = 1e20;
};
