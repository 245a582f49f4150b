// The base-map GML reader: reads one national base-map GML file (topographic objects, utility
// networks, land register, with their cartographic presentation objects) into a collection of
// CAD-model entities, in one chain on the calling thread:
//   1. the GML reader, set up for base-map files (namespace prefixes kept, objects without
//      geometry kept, layers "_nierozpoznane_" + element name);
//   2. the base-map processor takes the cartographic objects out and prepares the others;
//   3. the import rules give the recognised objects their layer, colour, line style and symbol,
//      the base-map conditions deciding about single rules;
//   4. the base-map processor turns the cartographic objects into symbol rotations and labels.
// Progress is reported through one callback for the whole chain; a callback that clears its
// continue flag stops the chain at the next report, and the caller learns of it.
#pragma once

#include "CadModelIntf.h"
#include "CadModelRulesProcessing.h"
#include "GeoTableAbstract.h"
#include "MapaZasGmlProcessing.h"

#include <QString>

#include <memory>
#include <vector>

class TCadModelGmlReader;

/// \brief What one base-map read did, for the import's report.
struct TMapaZasReadReport {
    qint64 Features = 0;           ///< features read from the file
    quint32 ErrorLine = 0;         ///< line of the XML error that ended the read; 0 when none
    QString ErrorText;             ///< that error, naming the file and the line
    bool Cancelled = false;        ///< the progress callback asked to stop
    qint64 InvalidGeometries = 0;  ///< geometries refused as malformed (the GML reader's count)
    std::vector<quint32> InvalidGeometryLines; ///< the lines of the first of them
    TMapaZasKartoReport Karto;     ///< cartographic objects and their labels
};

/// \brief Owns the three workers of a base-map read over one entity collection.
class TMapaZasGmlReader
{
public:
    /// \brief aRules may be null (no rule applies); it is not owned.
    TMapaZasGmlReader(const std::shared_ptr<ICadModelEntities> &aEntities, TGmRuleList *aRules);
    ~TMapaZasGmlReader();
    TMapaZasGmlReader(const TMapaZasGmlReader &) = delete;
    TMapaZasGmlReader &operator=(const TMapaZasGmlReader &) = delete;

    std::shared_ptr<ICadModelEntities> entities;
    TGmRuleList *Rules;
    std::unique_ptr<TCadModelRulesProcessor> RulesProcessor;
    std::unique_ptr<TMapaZasCadModelProcessor> MapaZasCadModelProcessor;
    std::unique_ptr<TCadModelGmlReader> GmlReader;

    /// Scale denominator of the labels to keep; 0 keeps every scale.
    int mianownikSkali = 0;
    /// Producer code of the file; -1 detects it from the file.
    int GmlType = -1;
    /// An old-style base-map file: no rules and no labels.
    bool IsOldFile = false;
    TProgressCallbackProc ProgressCallbackProc;
    double DefaultLineTypeScale = 1.0;
    double DefaultSymbolScale = 1.0;
    /// Objects without geometry stay in the collection.
    bool AllowUnknownEntities = true;
    quint32 errorLineNumber = 0;
    /// Axis order carried into and out of a read (true: northing first).
    bool vGM_GeoCS = false;
    TMapaZasReadReport Report;

    /// \brief Reads the file through the whole chain. EXmlReadError when it cannot be opened.
    void ReadGML(const QString &fpath);

private:
    void DoBeforeApplyRule(const std::shared_ptr<ICadModelEntity> &Entity, const TGM_rule &rule, bool &Apply);
    void DoDescriptionRead(const QString &text);
    bool ReadWithProgress(const QString &fpath);
    bool Report100(const QString &aText);

    TMapaZasHeightPointIndex fHeightPointOwners;
};

/// \brief Reads a base-map GML file into Entities (see the top of this file); the line of the
/// XML error that ended the read, 0 after a complete (or cancelled) read. Rules may be null.
/// BaseMapGeoCS gives the starting axis order and receives the file's. aReport, when given,
/// receives what the read did. EXmlReadError when the file cannot be opened (nothing added,
/// BaseMapGeoCS unchanged).
quint32 ReadMapaZasGml(const QString &FileName, const std::shared_ptr<ICadModelEntities> &Entities,
                       TGmRuleList *Rules, int mianownikSkali, int GmlType,
                       const TProgressCallbackProc &ProgressCallbackProc, bool IsOldFile, double DefaultSymbolScale,
                       double DefaultLineTypeScale, TMapaZasReadReport *aReport = nullptr);
