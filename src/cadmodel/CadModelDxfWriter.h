// The DXF writer: a CAD-model document, or a collection of entities, as an ASCII DXF file of
// version AC1015. It is the prepared-DXF road of the CAD link (the CAD program merges the file
// and the link pairs the handles written here, in write order, with the ones the CAD program
// reports) and the file format the built-in editor saves its drawings in.
//
// The file: CR LF line ends; group-code lines written exactly as the CAD programs that read
// these files expect them; every text value (names, texts, header values, attribute tags,
// extended data) in code page 1250, the one the header declares ("ansi_1250"), with "\U+XXXX"
// escapes only for what that code page lacks, so that no character is lost and readers that do
// not decode the escapes (GDAL) still show every Polish letter. Names of layers, blocks,
// linetypes and the text style hold none of the characters DXF forbids in names: those become
// "_", and a name that would then meet another gets a number, so that two names never become
// one (Names). The header's extents are those of the drawing. Extended data under the
// application id "ARVEX". No line is longer than the
// DXF reader takes: a long MTEXT string goes in pieces of 250 bytes (groups 3, then group 1), a
// TEXT string that does not fit one line is shortened and a warning says so (Warnings), and any
// other value that long fails the write. The file is written to a temporary file beside the
// target and renamed over it only when every step succeeded; a target that exists and is no
// regular file (a folder, a device, a FIFO) is refused and left as it is.
#pragma once

#include "CadModelIntf.h"
#include "HandleListTools.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDxfOutput;

/// \brief The key of an xdata string that holds the pattern of a filled shape written as a HATCH:
/// "name,angle,scale" ("ANSI31,45,0.5"). Without it, or with "SOLID", the shape is filled solid.
/// The DXF reader sets it on the shapes of a patterned hatch.
inline QString DxfHatchPatternKey()
{
    return QStringLiteral("HP");
}

/// \brief The polyline kind (ICadModelPolylineEntity::Get_PolyType) the DXF reader gives a SPLINE
/// it follows with vertices. The writer writes every polyline of a spline kind (1 to 3) without
/// arcs as a SPLINE of degree 1 through its vertices, so that the kind comes back.
constexpr quint8 DxfSplinePolyType = 1;

/// \brief The key of an xdata string that holds the baseline length of an aligned or fitted text
/// (alignment 3 or 5): the text runs that far from its insertion point along its rotation, to
/// the second point of its TEXT. The DXF reader sets it; it is not written as extended data.
inline QString DxfTextBaselineKey()
{
    return QStringLiteral("TL");
}

/// \brief The key of an attribute text's xdata string that holds the flags of its ATTRIB
/// (1 invisible, 2 constant, 4 verify, 8 preset) when they are not 0.
inline QString DxfAttribFlagsKey()
{
    return QStringLiteral("AF");
}

/// \brief Told on the main thread that an asynchronous write ended; true when the file was written.
using TDxfWriteFinishProc = std::function<void(bool aWritten)>;

/// \brief Writes a document or entity collection as a prepared DXF file.
class TCadModelDxfWriter
{
public:
    /// \brief How complex entities are written: always their members in their place; the link
    /// modes also link the members to the complex through their xdata, the group modes also
    /// write one GROUP object per complex. coCreateBlock behaves as coDrop.
    enum class TComplexEntityOperation { coDrop, coDropAndLink, coCreateGroup, coLinkAndCreateGroup, coCreateBlock };

    /// \brief The writer for a whole document (its model space and tables).
    explicit TCadModelDxfWriter(const std::shared_ptr<ICadModelDocument> &document);
    /// \brief The writer for an entity collection; without a document the writer makes an empty
    /// one for the tables the entities need.
    explicit TCadModelDxfWriter(const std::shared_ptr<ICadModelEntities> &entities);
    ~TCadModelDxfWriter();
    TCadModelDxfWriter(const TCadModelDxfWriter &) = delete;
    TCadModelDxfWriter &operator=(const TCadModelDxfWriter &) = delete;

    /// \brief The next handle number to issue.
    qint64 StartHandle() const { return DxfHandle; }
    void SetStartHandle(qint64 aValue) { DxfHandle = aValue; }

    /// \brief Writes the file; false when any step failed, the final rename included (the file
    /// at path is then left as it was, no temporary file stays behind, and LastError says why).
    /// A target that is not a regular file is refused before the model is touched.
    bool WriteFile(const QString &path);

    /// \brief Writes on a thread of its own, frees the writer, then calls aOnWriteFinishProc on
    /// the main thread (through its event loop) with the result of WriteFile. Nobody may touch
    /// the writer, its document or its entities until then.
    static void WriteFileAsyncAndFree(std::unique_ptr<TCadModelDxfWriter> aWriter, const QString &path,
                                      TDxfWriteFinishProc aOnWriteFinishProc);

    /// \brief "*Model_Space", "*MODEL_SPACE", or a name starting "*Paper_Space" / "*PAPER_SPACE".
    static bool IsStandardModelBlockName(const QString &BlockName);
    /// \brief More than 2 characters, "#" first and "0", "1" or "2" second ("#0Standard").
    static bool IsMultiLineStyleName(const QString &LineStyleName);

    // Settings, set between construction and WriteFile.
    /// \brief The target CAD shows linetypes on 3D polylines.
    bool dxf3DPolySupportLStyle = true;
    /// \brief The file is for MicroStation.
    bool dxfMicroStationMode = false;
    /// \brief When not 0, every block reference is written with this scale.
    double dxfBlockScaleOverride = 0.0;
    /// \brief The text style written into the header and STYLE table and given to texts.
    QString DxfWriterFontName = QStringLiteral("STANDARD");
    /// \brief Block attributes may be written as ATTRIB entities.
    bool DxfWriterAllowBlockAttributes = true;
    /// \brief Record old-to-new handle pairs while renumbering.
    bool OldHandlesNeeded = true;
    /// \brief Renumber the entities before writing.
    bool AssignNewHandlesNeeded = true;
    /// \brief Longest extended-data block of an entity (the "1001" line included), in bytes as
    /// written; a longer one is left out with a warning. The default is what every CAD program the
    /// files go to takes; a drawing of a program with AutoCAD's own limit may take up to 16383.
    size_t DxfWriterMaxXDataBlock = 12000;
    /// \brief When not empty, all entities go into one block of this name and ENTITIES holds a
    /// single reference to it.
    QString DxfWriterAllEntitiesAsSingleBlockName;
    TComplexEntityOperation ComplexEntityOperation = TComplexEntityOperation::coDropAndLink;
    /// \brief Choose between 2D and 3D polylines by the vertices.
    bool DxfWriterAutoConvertPolyline = false;

    /// \brief Groups a drawing keeps beside its model (a CAD host's own store of extended data
    /// and dictionary records): a name (an application id, a record's name) with its group codes
    /// and values; points (codes 10..18 and 1010..1013) as lists of three numbers.
    struct TExtraGroups {
        QString Name;
        QList<int> Codes; ///< extended data: the groups after the 1001 group
        QVariantList Values;
    };
    /// \brief Extended data of every application id of the entity with the handle; when it gives
    /// any, they are written in place of the entity's own xdata string, whole (a CAD program
    /// keeps up to 16 KB). Empty: none.
    std::function<std::vector<TExtraGroups>(const QString &aHandle)> ExtraXData;
    /// \brief Application ids of the APPID table besides "ACAD" and "ARVEX".
    QStringList ExtraAppIds;
    /// \brief Dictionaries of the named-object dictionary, each with its records (XRECORDs).
    std::vector<std::pair<QString, std::vector<TExtraGroups>>> ExtraDictionaries;

    /// \brief Keep WrittenObjects: where each object sits in the ENTITIES section.
    bool RecordWrittenObjects = false;

    // Results.
    /// \brief Old handle to new handle of every renumbered object that had a handle: the
    /// entities, and the attributes, leaders, holes and complex members written with them.
    THandleDictionary::TDict OldHandlesList;
    /// \brief An object of the ENTITIES section.
    struct TWrittenObject {
        qint64 Handle = -1;   ///< its handle as a number; -1 when it is no hexadecimal handle
        bool TopLevel = true; ///< false for what belongs to the object before it (ATTRIB, VERTEX, SEQEND)
    };
    /// \brief With RecordWrittenObjects, every object of the ENTITIES section in file order: a
    /// CAD program that merges the file numbers them in this order, sub-objects included.
    std::vector<TWrittenObject> WrittenObjects;
    /// \brief The last handle given to an entity by the renumbering.
    qint64 LastEntityHandle = 0;
    /// \brief Entities whose extended data were too long to be written (not owned by the list).
    std::shared_ptr<ICadModelEntities> TooLongXDataEntities;

    /// \brief What the last WriteFile wrote differently from the model (a shortened text,
    /// extended data left out), one Polish sentence each; empty when nothing.
    QStringList Warnings() const { return FWarnings; }
    /// \brief Why the last WriteFile failed (the folder does not exist, permission denied, the
    /// target is not a regular file, a write error); empty after a successful write.
    QString LastError() const { return FLastError; }

    /// \brief A name as DXF takes it: every character DXF forbids in names (<>/\":;?*|=`, and
    /// control characters) replaced by "_"; a leading "*" (anonymous and layout blocks) is kept
    /// when aKeepLeadingStar.
    static QString DxfSafeName(const QString &aName, bool aKeepLeadingStar = false);

private:
    /// Names as written into the file, one map per table: a name DXF takes stays as it is; any
    /// other gets DxfSafeName and, when that is taken already, a number ("_2", "_3", ...), so
    /// that two different names never become one. Names used by the table come first, so that a
    /// name written as it is never yields to a replaced one.
    struct TNameMap
    {
        // Keyed by the model's name in upper case: CAD programs match names whatever their case,
        // so "Continuous" on an entity is the table's "CONTINUOUS", not a second name.
        QHash<QString, QString> Written;
        QSet<QString> Taken; // upper case
        bool KeepLeadingStar = false;
        void Reset(const QStringList &aTableNames);
        QString Out(const QString &aName);
    };

    void Init();
    void PrepareNames();
    QString LayerOut(const QString &aName);
    std::string IssueHandle();
    void Renumber();
    void IssueMissingHandles();
    void WriteSections(TDxfOutput &f);
    void WriteHeader(TDxfOutput &f);
    bool DrawingExtents(TCadPoint3D &aMin, TCadPoint3D &aMax);
    void WriteClasses(TDxfOutput &f);
    void WriteTables(TDxfOutput &f);
    void WriteLinetypeTable(TDxfOutput &f);
    void WriteLayerTable(TDxfOutput &f);
    void WriteBlocks(TDxfOutput &f);
    void WriteEntities(TDxfOutput &f);
    void WriteObjects(TDxfOutput &f);
    void ReportTooLongXData();

    // The entity writer.
    void WriteEntity(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e);
    void WriteCommonGroups(TDxfOutput &f, ICadModelEntity &e);
    void WriteColor(TDxfOutput &f, ICadModelEntity &e);
    void WriteOwner(TDxfOutput &f);
    void WriteLinetypeGroup(TDxfOutput &f, const QString &aLinetype);
    void NoteObject(const std::string &aHandle, bool aTopLevel);
    void NoteObject(const QString &aHandle, bool aTopLevel);
    void WriteXData(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e, const QStringList &aLeaveOutKeys = {});
    void WriteExtraGroup(TDxfOutput &f, int aCode, const QVariant &aValue);
    void WritePoint(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e, bool aGeneric);
    void WriteCircleArc(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e);
    void WriteEllipse(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e);
    void WriteText(TDxfOutput &f, const std::shared_ptr<ICadModelTextEntity> &t, bool aAttribute);
    void WriteInsert(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e);
    void WriteComplex(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e);
    void WritePolyline(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e);
    void WriteSpline(TDxfOutput &f, const std::shared_ptr<ICadModelPolylineEntity> &p);
    void WriteHatch(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e);
    void WriteInteriorRings(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &e);
    void WriteHatchPath(TDxfOutput &f, const std::shared_ptr<ICadModelEntity> &aRing, bool aOuter);
    void WriteMLine(TDxfOutput &f, const std::shared_ptr<ICadModelPolylineEntity> &p);
    void WriteLeader(TDxfOutput &f, const std::shared_ptr<ICadModelPolylineEntity> &aLeader,
                     const QString &aOwnerHandle);

    qint64 DxfHandle = 100;
    std::shared_ptr<ICadModelEntities> Fentities;
    std::shared_ptr<ICadModelDocument> FDocument;
    bool IsDummyDocument = false;
    qint64 aHandSeedPosition = 0;
    std::string plotstylehnd;
    std::string FBlockOwner; // handle of the block record whose contents are being written
    bool FNotingObjects = false; // inside the ENTITIES section with RecordWrittenObjects
    QStringList FWarnings;
    QString FLastError;
    TNameMap FLayerNames, FBlockNames, FLinetypeNames;
};

/// \brief Writes the entities with a default writer; the result of WriteFile.
bool SaveEntitiesAsDxf(const std::shared_ptr<ICadModelEntities> &entities, const QString &path);

/// \brief Starts a thread that writes the entities (with a default writer, or the writer given),
/// frees the writer and then reports the result on the main thread through its event loop.
/// Needs a running QCoreApplication. The thread frees itself.
class TDxfWriterThread
{
public:
    static void Start(const std::shared_ptr<ICadModelEntities> &_entities, const QString &_dxfpath,
                      TDxfWriteFinishProc _OnWriteFinishProc);
    static void Start(std::unique_ptr<TCadModelDxfWriter> DxfWriter, const QString &_dxfpath,
                      TDxfWriteFinishProc _OnWriteFinishProc);
};
