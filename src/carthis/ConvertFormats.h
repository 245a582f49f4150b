// The file formats of the convert command: which reader takes an input (by its content, never
// by its name) and which writer makes an output (by its extension). Each format's reading and
// writing lives in a unit of its own (ConvertDxf.cpp, ConvertGml.cpp ...).
#pragma once

#include "CadModelIntf.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TConsoleProgress;

/// \brief Input formats, told apart by the first bytes of the file.
enum class TConvertInput {
    Dxf,      ///< first group "0" / "SECTION"
    Gml,      ///< XML whose root is neither LandXML nor kml (base-map or plain GML)
    LandXml,  ///< XML with the root element LandXML
    Kml,      ///< XML with the root element kml
    EsriGrid, ///< an ESRI ASCII grid header (ncols, nrows ... in any order and case)
    Ogr       ///< anything else: whatever GDAL's vector drivers open
};

/// \brief Output formats, chosen by the extension of the output's name.
enum class TConvertOutput { Unknown, Dxf, Shapefile, Gml, GeoJson, Kml };

/// \brief The format of the file's content. Reads at most the first few kilobytes.
TConvertInput DetectConvertInput(const QString &aPath);
/// \brief The format an output of this name is written in (the extension, any case).
TConvertOutput ConvertOutputForName(const QString &aPath);
/// \brief "DXF", "GML" ... for reports.
QString ConvertInputName(TConvertInput aFormat);

/// \brief What a convert job knows while it reads and writes.
struct TConvertContext {
    QString Input;
    QString Output;
    /// Coordinate systems given on the command line (both or neither).
    QString From;
    QString To;
    TConsoleProgress &Progress;
    /// Warnings go here as whole lines, each starting with the file they concern.
    QTextStream &Err;
    /// The order of the input's coordinates as the user stated it: "en" easting first, "ne"
    /// northing first, empty to let the reader decide.
    QString AxisOrder;
    /// The system the written drawing is in: To when the job transforms, else From (may be empty).
    QString DrawingSystem() const { return To.isEmpty() ? From : To; }
    /// The place of the input among the files of one import, from 1: the n-th shapefile's layer
    /// takes the n-th colour (ShapefileLayerColor).
    int SourceNumber = 1;
    /// Set: a vector source's reader calls it whenever the document's model space holds
    /// ConvertBatchSize() entities or more; it takes them out, so that the source is read batch
    /// by batch instead of being held whole.
    std::function<void()> Batch;
};

/// \brief The entities of a vector source convert holds at once: a larger source is read twice,
/// written batch by batch the second time (TConvertOgrStream). Tests make it small.
int ConvertBatchSize();
void SetConvertBatchSize(int aSize);
/// \brief The batches of features the last convert of this process wrote; 0 when it held its
/// source whole.
int ConvertBatchesWritten();
/// \brief Called between the two readings of a source read in batches (tests change the source
/// there); none by default.
void SetConvertBetweenReadings(std::function<void()> aHook);
std::function<void()> ConvertBetweenReadings();

/// \brief What a reader reports.
struct TConvertReadResult {
    /// Empty on success; else the reason (with file and line where known). What was read
    /// before the fault stays in the document.
    QString Error;
    /// Items of the input that were passed over, by kind name.
    std::map<QString, int> PassedOver;
    /// Non-empty when the input could not be read whole (a file cut short, records the driver
    /// could not read): what was lost, counted and named. What was read is still written; the
    /// job ends as for a file that cannot be read.
    QString Incomplete;
    /// Items read but not placed (labels without a text ...), counted in PassedOver: the job
    /// ends with cxPartial.
    int NotPlaced = 0;
    /// Items drawn without the look the program's catalogue gives their class (base-map objects
    /// and labels of classes it lacks), by "kind (class)".
    std::map<QString, int> DrawnPlainly;
    /// The coordinate system the input names for itself (its .prj, srsName or crs member), as a
    /// catalogue name or "EPSG:nnnn"; empty when it names none.
    QString SourceSystem;
};

/// \brief What a writer reports.
struct TConvertWriteResult {
    /// Empty on success; else why the output could not be written (the old file, if any, stays).
    QString Error;
    /// A short name of what was written ("DXF AC1015", "ESRI Shapefile").
    QString FormatName;
    QStringList Warnings;
    /// Entities of the drawing the output could not hold (named in Warnings).
    int NotWritten = 0;
    /// Parts of written entities left out (named in Warnings).
    int PartsNotWritten = 0;
};

/// \brief Reads the input into the document with the reader of its format.
TConvertReadResult ReadConvertInput(TConvertInput aFormat, const std::shared_ptr<ICadModelDocument> &aDocument,
                                    TConvertContext &aContext);
/// \brief Writes the document in the output format.
TConvertWriteResult WriteConvertOutput(TConvertOutput aFormat, const std::shared_ptr<ICadModelDocument> &aDocument,
                                       TConvertContext &aContext);

// The formats' own units. The imports of the main window read their files with these same
// readers, so that the editor receives the entities convert writes.
TConvertReadResult ReadDxfInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext);
TConvertWriteResult WriteDxfOutput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext);
TConvertReadResult ReadGmlInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext);
/// \brief A GML file through the GML reader, never through the base-map import: one layer per
/// feature type, holes kept as the outlines' interiors, attributes as extended data.
TConvertReadResult ReadPlainGmlInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext);
TConvertReadResult ReadLandXmlInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext);
TConvertReadResult ReadEsriGridInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext);
/// \brief A source GDAL's vector drivers open: point features become references of the block
/// OgrPointSymbolName (defined in the document), a shapefile's features land on a layer named
/// after the file (PrepareShapefileLayer), geographic layers are brought into aContext.From.
TConvertReadResult ReadOgrInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext);

/// \brief Tells ConvertBatchesWritten what the convert being run wrote.
void NoteConvertBatchesWritten(int aBatches);

/// \brief The block point features of vector sources refer to: "CarthisPointEntity".
QString OgrPointSymbolName();
/// \brief Defines OgrPointSymbolName in the document when it lacks it: a 0.2 x 0.2 square drawn
/// as a closed shape.
void AddOgrPointSymbol(const std::shared_ptr<ICadModelDocument> &aDocument);
/// \brief The layer colour of the n-th shapefile (n from 1) of one import: 1 to 255, repeating.
int ShapefileLayerColor(int aNumber);
/// \brief Makes the document's active layer the one named after the shapefile aPath (its name
/// without extension) with ShapefileLayerColor(aNumber); new entities take their colour,
/// lineweight and linetype from the layer.
void PrepareShapefileLayer(const std::shared_ptr<ICadModelDocument> &aDocument, const QString &aPath, int aNumber);
TConvertWriteResult WriteOgrOutput(TConvertOutput aFormat, const std::shared_ptr<ICadModelDocument> &aDocument,
                                   TConvertContext &aContext);
/// \brief An OGR output (shapefile, GML, GeoJSON) written from batches of entities, twice over:
/// the first time for its fields, the second time its features. The output is the one
/// WriteOgrOutput makes of the same entities in one drawing, when Fits tells it can be made so.
class TConvertOgrStream
{
public:
    TConvertOgrStream(TConvertOutput aFormat, TConvertContext &aContext);
    ~TConvertOgrStream();
    TConvertOgrStream(const TConvertOgrStream &) = delete;
    TConvertOgrStream &operator=(const TConvertOgrStream &) = delete;

    /// \brief The first time over: the batch's entities in their order.
    void Columns(const std::vector<std::shared_ptr<ICadModelEntity>> &aBatch);
    /// \brief Whether the batches can be written so: they hold entities of one output layer,
    /// none a part of another.
    bool Fits() const;
    /// \brief The second time over, the same batches in the same order: their features are
    /// written. The output's system is the context's drawing system at the first call.
    void Rows(const std::vector<std::shared_ptr<ICadModelEntity>> &aBatch);
    /// \brief Ends the output with this error instead: nothing written is put in place.
    void Abandon(const QString &aError);
    /// \brief Ends the output, as WriteOgrOutput reports it (counted by ConvertBatchesWritten).
    TConvertWriteResult Finish();
    /// \brief Features to write and written so far (for a progress bar).
    int Total() const;
    int Done() const;

private:
    struct TState;
    std::unique_ptr<TState> fState;
};

TConvertWriteResult WriteKmlOutput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext);

/// \brief The answer of a format whose reader or writer the program does not have.
QString ConvertFormatUnsupported(const QString &aFormatName);
