// What the host's general units take from its MicroStation face (CadHostUstnElements.cpp): the
// members it adds to the application, design file and input queue, its key-ins, the BASIC lines
// and programs it recognises, and the in-process library's set-xdata job.
#pragma once

#include "CadHostObjects_p.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IAutomationObject;
class ICadModelEntity;
class ICadModelSymbolEntity;
class ICadModelTextEntity;
class TDocumentCadHost;

/// \brief The cell through which the face's objects reach their host.
using TCadHostUstnCell = std::shared_ptr<TDocumentCadHost *>;

/// \brief The host a cell holds; raises EOleError when the host has gone.
inline TDocumentCadHost &CadHostUstnHost(const TCadHostUstnCell &aCell)
{
    if (!aCell || !*aCell)
        throw EOleError(CadHostDisconnectedMessage);
    return **aCell;
}

/// \brief An object of the MicroStation face: the host's member table whose members are given
/// the host they run on. An element object carries its entity's handle ("~N" for an element not
/// in the model, see CadHostUstnDetachedElement).
class TUstnObject : public TCadHostObject
{
public:
    using TGetter = std::function<QVariant(TDocumentCadHost &)>;
    using TSetter = std::function<void(TDocumentCadHost &, const QVariant &)>;
    using TMethod = std::function<QVariant(TDocumentCadHost &, QVariantList &)>;
    using TCadHostObject::TMemberTable;

    TUstnObject(TCadHostUstnCell aHost, QString aName, QString aHandle = QString())
        : TCadHostObject(aHost, std::move(aName)), FCell(std::move(aHost)), FHandle(std::move(aHandle))
    {
    }

    // A member runs only for the object it belongs to (or shares it): the host is taken from the
    // calling object, so members capture no cell and a table of them can be shared.
    TUstnObject &Property(const QString &aName, TGetter aGet, TSetter aSet = {})
    {
        TCadHostObject::TSetter set;
        if (aSet)
            set = [aSet = std::move(aSet)](const QVariant &aValue) { aSet(CadHostUstnHost(CallingCell()), aValue); };
        TCadHostObject::Property(aName, [aGet = std::move(aGet)] { return aGet(CadHostUstnHost(CallingCell())); }, std::move(set));
        return *this;
    }
    TUstnObject &Method(const QString &aName, TMethod aMethod)
    {
        TCadHostObject::Method(aName, [aMethod = std::move(aMethod)](QVariantList &aArgs) {
            return aMethod(CadHostUstnHost(CallingCell()), aArgs);
        });
        return *this;
    }

    const QString &Handle() const { return FHandle; }
    /// \brief Another element's key, for an object nobody else holds any more.
    void SetHandle(const QString &aHandle) { FHandle = aHandle; }
    const TCadHostUstnCell &HostCell() const { return FCell; }

    /// \brief The handle and the cell of the object whose member runs.
    static const QString &CallingHandle() { return Calling().FHandle; }
    static const TCadHostUstnCell &CallingCell() { return Calling().FCell; }

    /// \brief A table of members built once by aBuild, for objects made by the thousand (the
    /// drawing's elements); their members take the object from CallingHandle and CallingCell.
    static std::shared_ptr<const TMemberTable> SharedTable(const std::function<void(TUstnObject &)> &aBuild)
    {
        TUstnObject prototype(std::make_shared<TDocumentCadHost *>(nullptr), QString());
        aBuild(prototype);
        return prototype.TakeMembers();
    }
    void Share(std::shared_ptr<const TMemberTable> aTable) { ShareMembers(std::move(aTable)); }

private:
    static TUstnObject &Calling() { return static_cast<TUstnObject &>(*CallingObject()); }

    TCadHostUstnCell FCell;
    QString FHandle;
};

/// \brief The key of the element whose member runs, for the members of the shared element table:
/// it reads as the calling element's handle at each use. A member that makes an object which
/// outlives the call copies it into a QString first.
struct TUstnElementKey {
    operator const QString &() const { return TUstnObject::CallingHandle(); }
    const QString &Value() const { return TUstnObject::CallingHandle(); }
};

/// \brief The end of a macro that located an element: the status, prompt and command fields
/// cleared, then the command the user typed runs as a key-in, or the default command starts.
void CadHostUstnEndLocateMacro(TDocumentCadHost &aHost, const TCadHostInput &aInput,
                               const std::function<void(const QString &)> &aKeyin);

/// \brief The link's macro lines as patterns, blanks and case aside: {S} stands for a BASIC string
/// literal, {N} for a number (each captured).
std::vector<QRegularExpression> CadHostUstnCompileMacro(const QStringList &aLines);
/// \brief The captures of the lines when they are the program, line for line; nullopt otherwise.
std::optional<QStringList> CadHostUstnMatchMacro(const std::vector<QRegularExpression> &aProgram, const QStringList &aLines);
/// \brief The text of a BASIC string literal (quotes off, doubled quotes single).
QString CadHostUstnBasicText(const QString &aLiteral);

/// \brief A named object of the face (a level, a line style, a text style): Name, and for a
/// level the members of level display.
std::shared_ptr<TUstnObject> CadHostUstnNamed(const TCadHostUstnCell &aCell, const QString &aObject, const QString &aName);
/// \brief The named object as a value: the object handed out again is wrapped once.
QVariant CadHostUstnNamedValue(const TCadHostUstnCell &aCell, const QString &aObject, const QString &aName);
/// \brief The name a value holding one of the host's own named objects gives when its "Name" is
/// read, read as that call (traced, counted, failing as set); nullopt for any other value, whose
/// name is read through automation.
std::optional<QString> CadHostUstnOwnNamedName(TDocumentCadHost &aHost, const QVariant &aValue);

/// \brief A member of a host object: a property (Get) or a method (Call).
struct TCadHostUstnMember {
    QString Name;
    std::function<QVariant()> Get;
    std::function<QVariant(QVariantList &)> Call;
};

/// \brief The MicroStation members of the host's object named aObject ("Application",
/// "Document", "InputQueue"); none for any other.
std::vector<TCadHostUstnMember> CadHostUstnMembers(TDocumentCadHost &aHost, const QString &aObject);

/// \brief Runs a key-in of MicroStation's own ("mark", "undo mark", "null", "xy=", "xd=", "rd=",
/// "attach library", "linestyle import todgn", "CHOOSE NONE"); false when it is none of them.
bool RunCadHostUstnKeyin(TDocumentCadHost &aHost, const QString &aKeyin);

/// \brief Runs a cell key-in ("as=", "ac=", "ar=", "place cell", "xy=" while a cell is placed;
/// CadHostDrawBlocks.cpp); false when it is none of them.
bool RunCadHostDrawBlocksKeyin(TDocumentCadHost &aHost, const QString &aKeyin);

/// \brief A file a BASIC macro has open.
struct TCadHostBasicFile {
    QString Path;
    QString Text;
    bool Append = false;
};

/// \brief What a running BASIC macro holds: its open files by number, its variables by
/// lower-case name with their values as Print writes them.
struct TCadHostBasicRun {
    QHash<int, TCadHostBasicFile> Files;
    QHash<QString, QString> Variables;
};

/// \brief Runs the MicroStation lines of a BASIC macro that start at aAt (lines trimmed): the
/// design file name written with its error label, the element walk that writes the drawing's
/// range, MbeGetConfigVar, MbeStartDefaultCommand. Returns how many lines it took (0: none).
int RunCadHostUstnBasicLines(TDocumentCadHost &aHost, const QStringList &aLines, qsizetype aAt, TCadHostBasicRun &aRun);

/// \brief The job of the library export "cvnSetXdataStringsProc" on a host: reads the parameter
/// file, stores the strings on their elements and writes the result file (path + "_out").
void CadHostSetXdataStringsJob(TDocumentCadHost &aHost, const QString &aParameterPath);

// ---------------------------------------------------------------------------------------------
// Shared by the face's units

/// \brief A Point3d value ({"X", "Y", "Z"}, any case, numbers); raises EOleError for anything else.
std::array<double, 3> CadHostUstnPointValue(const QVariant &aValue, const char *aMember);
/// \brief The direction in the plane of a Matrix3d's x axis (its first column: RowX.X, RowY.X),
/// as the face reads an element's rotation; raises for a value that is no Matrix3d.
double CadHostUstnMatrixDirection(const QVariant &aValue, const char *aMember);
QVariantMap CadHostUstnPoint3d(double aX, double aY, double aZ);
/// \brief A number as BASIC's Print and Str$ write it: a blank where a minus would stand.
QString CadHostUstnBasicNumber(double aValue);
/// \brief The element's file position (its place in the design file); -1 when it is not there.
int CadHostUstnFilePosition(const TDocumentCadHost &aHost, const QString &aHandle);

// ---------------------------------------------------------------------------------------------
// Input, the fence and the view (CadHostUstnInput.cpp)

/// \brief A data point sent to MicroStation (xy=, SendDataPoint, MbeSendDataPoint): noted and
/// given to the running command.
void CadHostUstnDataPoint(TDocumentCadHost &aHost, double aX, double aY, double aZ, int aView = 1);
/// \brief A reset sent to MicroStation: the running command abandons what it took.
void CadHostUstnReset(TDocumentCadHost &aHost);
/// \brief MicroStation's default command starts (the running one ends).
void CadHostUstnStartDefaultCommand(TDocumentCadHost &aHost);
/// \brief Runs a key-in of the input and view commands ("nocommand", "PLACE FENCE ICON", "NOECHO",
/// "ECHO", "CLOSE", "PAN VIEW n", "WINDOW AREA EXTENDED", "ZOOM IN EXTENDED n", "reset"); false
/// when it is none of them.
bool RunCadHostUstnInputKeyin(TDocumentCadHost &aHost, const QString &aKeyin);
/// \brief Plays a BASIC macro that is one of the link's input and view programs as a whole
/// (point, rectangle, shape, pick, the zoom centre and pan macros); false when the lines are no
/// such program. Key-ins the macro sends go to aKeyin.
bool RunCadHostUstnInputMacro(TDocumentCadHost &aHost, const QStringList &aLines,
                              const std::function<void(const QString &)> &aKeyin);
/// \brief The input members of the host's object named aObject ("Application", "Document",
/// "InputQueue"); they replace members of the same name.
std::vector<TCadHostUstnMember> CadHostUstnInputMembers(TDocumentCadHost &aHost, const QString &aObject);
/// \brief The `View[N]` object of the host's current view.
std::shared_ptr<IAutomationObject> CadHostUstnView(TDocumentCadHost &aHost);

// ---------------------------------------------------------------------------------------------
// Elements as MicroStation holds them (CadHostUstnGeometry.cpp)

/// \brief What MicroStation would hold for one drawing entity seen as an element. Points are
/// x, y, z; angles radians, counter-clockwise.
struct TCadHostUstnGeometry {
    /// \brief MicroStation's element type: 2 cell header, 3 line, 4 line string, 6 shape, 7 text
    /// node, 11 curve, 12 complex chain, 14 complex shape, 15 ellipse, 16 arc, 17 text, 22 point
    /// string, 34 shared cell definition, 35 shared cell, 36 multiline, 37 tag.
    int Type = 0;
    /// \brief The vertex list (line string, shape, curve, point string, line); a shape repeats
    /// its first vertex at its end, as MicroStation stores it.
    std::vector<std::array<double, 3>> Vertices;
    std::array<double, 3> StartPoint{}, EndPoint{}; ///< lines
    std::array<double, 3> Origin{};                 ///< cells, texts, text nodes
    std::array<double, 3> Centre{};                 ///< arcs and ellipses
    double PrimaryRadius = 0, SecondaryRadius = 0;  ///< arcs and ellipses
    double StartAngle = 0, SweepAngle = 0;          ///< arcs (and partial ellipses)
    /// \brief The rotation matrix row by row (RowX, RowY, RowZ): RowX the element's x axis.
    std::array<double, 9> Rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    QString CellName;                               ///< cells: "" for an unnamed cell
    std::array<double, 3> Scale{1, 1, 1};           ///< cells
    QString Text;                                   ///< texts: the text untrimmed
    double TextWidth = 0, TextHeight = 0;           ///< texts: character width and height
    int FontNumber = 0;
    QString FontName;
    int Justification = 0;                          ///< MicroStation's justification code
    /// \brief Symbology: level name ("" none), colour, weight, line style ("0" solid) and its scale.
    QString Level;
    int Color = 0;
    int LineWeight = 0;
    QString LineStyle = QStringLiteral("0");
    double LineStyleScale = 1;
    /// \brief The components in order (a cell's placed block entities, a complex chain's
    /// segments, a text node's lines), each with its own symbology.
    std::vector<TCadHostUstnGeometry> Components;

    bool IsComplex() const { return !Components.empty(); }
    bool IsVertexList() const { return Type == 3 || Type == 4 || Type == 6; }
    bool IsClosed() const { return Type == 6 || Type == 14 || (Type == 15); }
};

/// \brief The element form of a drawing entity (its components included); raises EOleError for
/// an entity that has no element form.
TCadHostUstnGeometry CadHostUstnGeometryOf(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity);
/// \brief The entity as a text, or as a block reference; null for any other. An entity of the
/// model's own class is told by its class, any other by a cast through the interfaces.
std::shared_ptr<ICadModelTextEntity> CadHostUstnTextOf(const std::shared_ptr<ICadModelEntity> &aEntity);
std::shared_ptr<ICadModelSymbolEntity> CadHostUstnSymbolOf(const std::shared_ptr<ICadModelEntity> &aEntity);
/// \brief The element type CadHostUstnGeometryOf gives the entity, without building the
/// components of a complex element; raises EOleError as it does.
int CadHostUstnElementTypeOf(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity);

/// \brief An `Element` object over an entity that is not in the drawing: the host keeps the
/// entity under a key beginning "~" until Model.AddElement or Model.ReplaceElement puts it in.
std::shared_ptr<IAutomationObject> CadHostUstnDetachedElement(TDocumentCadHost &aHost, std::shared_ptr<ICadModelEntity> aEntity);

/// \brief Adds the geometry members (Type, GetVertices, Origin, ..., ModifyVertex) to an element
/// object; UstnElement calls it after its own members.
void CadHostUstnAddElementMembers(TUstnObject &aElement);
/// \brief Adds ScaleUniform, RotateAboutZ, ResetCellRange, Clone and a settable Level to an
/// element object (CadHostDrawBlocks.cpp).
void CadHostDrawBlocksElementMembers(TUstnObject &aElement);
/// \brief The application's cell members (CreateCellElement3, CreateCellElement1;
/// CadHostDrawBlocks.cpp); none for other objects.
std::vector<TCadHostUstnMember> CadHostDrawBlocksUstnMembers(TDocumentCadHost &aHost, const QString &aObject);
/// \brief Adds Scan, Attachments, AnnotationScaleFactor, AddElement and ReplaceElement to a model.
void CadHostUstnAddModelMembers(TUstnObject &aModel);
/// \brief The application's element members (CreateObjectInMicroStation, CreateTextElement1,
/// CreateShapeElement1); none for other objects.
std::vector<TCadHostUstnMember> CadHostUstnGeometryMembers(TDocumentCadHost &aHost, const QString &aObject);

/// \name Shared with CadHostUstnElements.cpp
///@{
/// \brief The entity an element key names (a handle, or a "~" key of an element not in the
/// model); raises EOleError when it is gone.
std::shared_ptr<ICadModelEntity> CadHostUstnEntity(const TDocumentCadHost &aHost, const QString &aKey);
/// \brief The handle the element has now: a "~" key becomes the handle its entity got when it was
/// added; any other key is returned as it is.
QString CadHostUstnLiveHandle(const TDocumentCadHost &aHost, const QString &aKey);
/// \brief The `Element` object of a key; the `Model` object of the active model.
std::shared_ptr<IAutomationObject> CadHostUstnElementObject(const TCadHostUstnCell &aCell, const QString &aKey);
/// \brief The `Element` object of a key as a value: the object handed out again is wrapped once.
QVariant CadHostUstnElementValue(const TCadHostUstnCell &aCell, const QString &aKey);
std::shared_ptr<IAutomationObject> CadHostUstnModelObject(const TCadHostUstnCell &aCell);
///@}

/// \brief Element tags, their drop into texts, level display and the properties macro (CadHostUstnTags.cpp).
void CadHostUstnTagsElementMembers(TUstnObject &aElement);
/// \brief The members of level display on a level object; aLevelName gives the level's name at each call.
void CadHostUstnTagsLevelMembers(TUstnObject &aLevel, std::function<QString()> aLevelName);
bool RunCadHostUstnTagsKeyin(TDocumentCadHost &aHost, const QString &aKeyin);
bool CadHostUstnTagsDataPoint(TDocumentCadHost &aHost, double aX, double aY, double aZ);
bool RunCadHostUstnTagsMacro(TDocumentCadHost &aHost, const QStringList &aLines, const std::function<void(const QString &)> &aKeyin);
/// \name Element creation (CadHostUstnCreate.cpp)
///@{
/// \brief The application's creation members (CreateArcElement3, CreateEllipseElement2,
/// CreateComplexStringElement1, CreateComplexShapeElement1); none for other objects.
std::vector<TCadHostUstnMember> CadHostUstnCreateMembers(TDocumentCadHost &aHost, const QString &aObject);
/// \brief AddVertex at an index, writable Color, LineWeight, LineStyle and LineStyleParameters,
/// and a cell's IsPointCell on an element object.
void CadHostUstnCreateElementMembers(TUstnObject &aElement);
/// \brief Writable Height, Width, Justification, NodeJustification and Slant of the active text style.
void AddCadHostUstnCreateStyleMembers(TDocumentCadHost &aHost, TCadHostObject &aStyle);
///@}

/// \brief The link's text key-ins ("P,PTEXT", "T,text"), its text macro's lines and the data point
/// that places the text (CadHostDrawTexts.cpp); false / 0 when not taken.
bool RunCadHostDrawTextsKeyin(TDocumentCadHost &aHost, const QString &aKeyin);
int RunCadHostDrawTextsBasicLines(TDocumentCadHost &aHost, const QStringList &aLines, qsizetype aAt, TCadHostBasicRun &aRun);
bool CadHostDrawTextsDataPoint(TDocumentCadHost &aHost, double aX, double aY, double aZ);
/// \brief The application's text members (Matrix3dFromAxisAndRotationAngle, CreateTextNodeElement1)
/// and an element's AddTextLine (CadHostDrawTexts.cpp).
std::vector<TCadHostUstnMember> CadHostDrawTextsUstnMembers(TDocumentCadHost &aHost, const QString &aObject);
void CadHostDrawTextsElementMembers(TUstnObject &aElement);
// The element dump (CadHostUstnDump.cpp): the library's dump job and the link's BASIC dump macro

/// \brief One element as the dump writes it: identity and symbology as MicroStation reports them,
/// the geometry of its kind, and the components of a complex element (cells, chains).
struct TCadHostUstnDumpElement {
    int Type = 0;
    qint64 Id = 0;      // element id (the handle read as a hexadecimal number)
    qint64 FilePos = 0; // place in the design file
    QString LevelName;
    int LevelNumber = 0;
    int Color = 0;
    int Weight = 0;
    QString Style = QStringLiteral("0"); // line style name, "0" for a solid line
    int StyleNumber = 0;
    double StyleScale = 1.0;
    QString XData; // "ARVEX" data joined into one attribute string
    bool Complex = false;
    bool HasRange = false;
    std::array<double, 3> RangeLow{}, RangeHigh{};
    std::array<double, 3> Origin{}; // insertion point, text origin, centre of arcs and ellipses
    std::array<double, 3> Start{}, End{};
    std::vector<std::array<double, 3>> Vertices;
    std::array<double, 9> Rotation{1, 0, 0, 0, 1, 0, 0, 0, 1}; // row by row
    double PrimaryAxis = 0, SecondaryAxis = 0, StartAngle = 0, SweepAngle = 0;
    QString CellName;
    double XScale = 1, YScale = 1;
    QString Text;
    double TextWidth = 0, TextHeight = 0;
    int Font = 0;
    QString FontName;
    int Justification = 0;
    std::vector<TCadHostUstnDumpElement> Components;
};

/// \brief The automation form of the dump (CR LF lines, reals in the 23-character scientific
/// form) of the elements; aFullInfo false writes the geometry records alone. Cells of a name met
/// before in this dump carry no components.
QString CadHostUstnDumpAutomationText(const std::vector<TCadHostUstnDumpElement> &aElements, bool aFullInfo);
/// \brief The BASIC macro's form of the dump: each record one Print (a lone CR inside, CR LF
/// after), numbers as Print writes them; aV8 false writes level code 0 and no level name, as the
/// macro does on MicroStation V7.
QString CadHostUstnDumpBasicText(const std::vector<TCadHostUstnDumpElement> &aElements, bool aV8);

/// \brief The element the dump writes for a drawing entity; raises EOleError for an entity that
/// has no element form.
TCadHostUstnDumpElement CadHostUstnDumpElementOf(TDocumentCadHost &aHost, const QString &aHandle);

/// \brief The job of the library export "cvnDumpProc": reads the parameter file, writes the
/// automation form of the dump and the result file (path + "_out").
void CadHostDumpJob(TDocumentCadHost &aHost, const QString &aParameterPath);
/// \brief Plays the link's BASIC element-dump macro as a whole; false when the lines are no such
/// program. Key-ins the macro sends go to aKeyin.
bool RunCadHostUstnDumpMacro(TDocumentCadHost &aHost, const QStringList &aLines,
                             const std::function<void(const QString &)> &aKeyin);
