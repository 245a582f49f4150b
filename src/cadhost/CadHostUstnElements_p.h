// What the host's general units take from its MicroStation face (CadHostUstnElements.cpp): the
// members it adds to the application, design file and input queue, its key-ins, the BASIC lines
// and programs it recognises, and the in-process library's set-xdata job.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class IAutomationObject;
class TDocumentCadHost;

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
