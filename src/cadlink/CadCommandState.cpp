/*
 * Reads CAD variables, sets undo marks and goes back to them, ends running commands, sends data
 * points, attaches MicroStation cell libraries and line styles, and rescales multilines. The
 * routines branch on the shared globals CadPlatform and CadUseOle: where automation serves, the
 * CAD program's objects are called directly, otherwise text goes out through SendCadCommand, or a
 * macro or LISP program is run. Variables read by macro or LISP come back through a temporary file
 * that is removed afterwards. An automation call that throws is caught where it is made and turns
 * into a result code, a log line or the next way of doing the job. CadUndoBack relies on a mark
 * set earlier by SetCadUndoMark.
 */
#include "CadCommandState.h"

#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadEntityObjects.h"
#include "CadLinkEditor.h"
#include "CadLinkServices.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "InvariantNumbers.h"
#include "RvxStrUtils.h"
#include "RvxUtils.h"

#include <QFileInfo>

#include <algorithm>

// An alias, not a copy: assigning to it changes CadCellLibraryPath in the import settings
// themselves. It is bound during static initialisation, so static initialisers in other source
// files must not count on it being ready.
QString &CadUstnCellLibrary = CadLinkImportSettings().CadCellLibraryPath;

namespace {

void StateLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

bool StateIsUstn()
{
    return CadPlatform == cadUstn7 || CadPlatform == cadUstn;
}

bool StateIsAcadFamily()
{
    return CadPlatform == cadAcadR14 || CadPlatform == cadAcad || CadPlatform == cadIcad;
}

// MicroStation V8 reached over automation: the application's own members replace key-ins.
bool StateUstnAutomation()
{
    return CadPlatform == cadUstn && CadUseOle;
}

// One connection around a routine: opened here, closed here.
class TStateConnection
{
public:
    // The result of ConnectCad is kept, so the destructor disconnects only when this object's own
    // call reported an opened connection. Early returns and exceptions in the routine are covered
    // by the same destructor.
    TStateConnection() : FOpened(ConnectCad()) {}
    ~TStateConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    // A copy would carry the same flag and disconnect a second time for one ConnectCad.
    TStateConnection(const TStateConnection &) = delete;
    TStateConnection &operator=(const TStateConnection &) = delete;

private:
    bool FOpened;
};

// The file name of a path written by MicroStation ("\" or "/" between folders).
QString StateFileNameOf(const QString &aPath)
{
    // A separator that does not occur gives -1, so a bare name starts at index 0 and comes back
    // whole. With mixed separators the later one counts: in "C:\cells/road.cel" they stand at 2
    // and 8, and the name starts at 9, "road.cel".
    const qsizetype slash = std::max(aPath.lastIndexOf(QLatin1Char('/')), aPath.lastIndexOf(QLatin1Char('\\')));
    return aPath.mid(slash + 1);
}

// The full name of the cell library MicroStation has attached; empty when none or unreadable.
QString StateAttachedCellLibrary()
{
    try {
        return OleGet(OleGet(CadApplication, QStringLiteral("AttachedCellLibrary")), QStringLiteral("FullName"))
            .toString();
    } catch (...) {
        return QString();
    }
}

// The status bar is cleared after each key-in of a line-style import, which leaves its report there.
void StateClearUstnStatus()
{
    try {
        OleCall(CadApplication, QStringLiteral("ShowStatus"), {QString()});
    } catch (...) {
        StateLog("ImportUstnLineStyles", QStringLiteral("the status bar cannot be cleared"));
    }
}

// A variable's value written into a file by LISP: the system variable (princ) on the first line,
// the LISP variable of that name (print) on the next one.
QVariant LispVariableByFile(const QString &aName)
{
    // The name also goes into the program bare, as the argument of print, so anything but a plain
    // symbol would change the program and not just the value looked up.
    if (!IsLispSymbolText(aName)) {
        DebugLog(QStringLiteral("GetCadVariable: \"%1\" is no variable name").arg(aName));
        return QVariant();
    }
    QString path;
    try {
        path = UniqueTempName();
    } catch (...) {
        DebugLog(QStringLiteral("GetCadVariable: no temporary name"));
        return QVariant();
    }
    // A backslash starts an escape in a LISP string, while a forward slash stands for itself and
    // is accepted in file names.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const TCadCommandText pathText = CadLispString(path, TCadUnicodeEscapes::Refused);
    const TCadCommandText nameText = CadLispString(aName, TCadUnicodeEscapes::Refused);
    QVariant value;
    if (!pathText.Ok() || !nameText.Ok()) {
        DebugLog(QStringLiteral("GetCadVariable: ") + pathText.Refusal + nameText.Refusal);
    } else {
        const QString cr = QStringLiteral("\r");
        // princ writes the system variable without a line break, and print puts a break before its
        // value and a blank after it. An unknown system variable "abc" whose LISP variable holds 5
        // thus gives the lines "nil" and "5 ". The file must be closed by the program itself, or
        // the text may still sit in a buffer when it is read here.
        const QString program = QStringLiteral("(setq f (open ") + pathText.Text + QStringLiteral(" \"a\"))") + cr +
                                QStringLiteral("(princ (getvar ") + nameText.Text + QStringLiteral(") f)") + cr +
                                QStringLiteral("(print ") + aName + QStringLiteral(" f)") + cr +
                                QStringLiteral("(close f)") + cr;
        // The unique name's file exists from the start: only a program that ran has written into it.
        if (RunLispProgram(program) == 1 && QFileInfo(path).size() > 0) {
            const QStringList lines = ReadCadAnswerLines(path);
            // An empty first line means the system variable is an empty string, so reading starts
            // at the LISP variable's line. A "nil" there moves on one more line: with "nil" then
            // "5 " the result is "5", and with an empty line then "nil" it is the empty text past
            // the end, which value() gives without an error.
            int at = lines.value(0).trimmed().isEmpty() ? 1 : 0;
            QString text = lines.value(at).trimmed();
            if (text == QLatin1String("nil"))
                text = lines.value(at + 1).trimmed();
            value = text;
        }
    }
    // Reached after a refusal or a failed run too, because the temporary file exists as soon as
    // its name has been made.
    RemoveCadAnswerFile(path, QStringLiteral("GetCadVariable"));
    return value;
}

// A configuration variable of MicroStation by a BASIC macro.
QVariant UstnConfigVarByMacro(const QString &aName)
{
    QString path;
    try {
        path = UniqueTempName();
    } catch (...) {
        DebugLog(QStringLiteral("GetCadVariable: no temporary name"));
        return QVariant();
    }
    const TCadCommandText nameText = CadBasicString(aName);
    const TCadCommandText pathText = CadBasicString(path);
    QVariant value;
    if (!nameText.Ok() || !pathText.Ok()) {
        DebugLog(QStringLiteral("GetCadVariable: ") + nameText.Refusal + pathText.Refusal);
    } else {
        const QStringList lines{QStringLiteral("Sub main"),
                                QStringLiteral("Dim vv as String"),
                                QStringLiteral("vv = MbeGetConfigVar(") + nameText.Text + QStringLiteral(")"),
                                QStringLiteral("Open ") + pathText.Text + QStringLiteral(" For Output As #1"),
                                QStringLiteral("Print #1,vv"),
                                QStringLiteral("Close #1"),
                                QStringLiteral("End Sub")};
        // Print ends its line with a break even when the variable is empty, so a size above 0
        // shows that the macro got that far. An empty variable therefore gives a valid, empty
        // text, which differs from the invalid value of a failed run.
        if (RunUstnBasicMacroWithInfo(lines) > 0 && QFileInfo(path).size() > 0)
            value = ReadCadAnswerLines(path).value(0);
    }
    RemoveCadAnswerFile(path, QStringLiteral("GetCadVariable"));
    return value;
}

} // namespace

// The type of the result depends on the route: automation hands over the CAD program's own type,
// the file routes give text. The same setting may arrive as the number 0 or as "0", so callers
// should convert before comparing.
void GetCadVariable(const QString &aName, QVariant &Value)
{
    // This preset is what the caller gets when no route yields a value, and on platforms without a
    // branch below; whatever Value held before the call is lost.
    Value = 1;
    const bool opened = ConnectCad();
    if (CadPlatform == cadAcad || CadPlatform == cadIcad) {
        QVariant read;
        // With CadIcadOldCommandLine set, automation is left out and the value comes by LISP.
        if (!CadIcadOldCommandLine) {
            // Some products take the name only as an automation string: a second try.
            for (int attempt = 0; attempt < 2 && !read.isValid(); ++attempt) {
                try {
                    read = OleCall(CadDocument, QStringLiteral("GetVariable"), {aName});
                } catch (...) {
                    read = QVariant();
                }
            }
        }
        // A null answer counts as no answer, so a name that is not a system variable can still be
        // found as a LISP variable.
        if (!read.isValid() || read.isNull())
            read = LispVariableByFile(aName);
        if (read.isValid())
            Value = read;
    } else if (CadPlatform == cadUstn && CadUseOle) {
        try {
            Value = OleCall(OleGet(CadApplication, QStringLiteral("ActiveWorkspace")),
                            QStringLiteral("ConfigurationVariableValue"), {aName, true});
        } catch (...) {
            // The value stays as it was.
        }
    } else if (CadPlatform == cadUstn || CadPlatform == cadUstn7) {
        // Also the way for cadUstn7 when CadUseOle is set, since the automation branch above asks
        // for cadUstn.
        const QVariant read = UstnConfigVarByMacro(aName);
        if (read.isValid())
            Value = read;
    }
    if (opened)
        DisconnectCad();
}

// Only a test: the converted text is dropped, and callers build the key-in from the name as given.
// Double quotes are refused because one caller puts the path between quotes, where a quote inside
// would end it early.
bool CadTypedFileName(const char *aWhere, const QString &aName)
{
    if (aName.contains(QLatin1Char('"'))) {
        StateLog(aWhere, QStringLiteral("a name with a double quote cannot be typed: ") + aName);
        return false;
    }
    const TCadCommandText value = CadKeyinValue(aName, TCadUnicodeEscapes::Refused);
    if (!value.Ok()) {
        StateLog(aWhere, QStringLiteral("not sent: ") + value.Refusal);
        return false;
    }
    return true;
}

int SetCadUndoMark()
{
    const TStateConnection connection;
    switch (CadPlatform) {
    case cadUstn7:
    case cadUstn:
        return SendCadCommand(QStringLiteral("mark"));
    case cadAcad:
        // ZwCAD+ answers StartUndoMark without setting a mark the typed undo can reach.
        if (CadUseOle && CadProgramName != QLatin1String("ZwCAD+")) {
            try {
                OleCall(OleGet(CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("StartUndoMark"));
                return 1;
            } catch (...) {
                StateLog("SetCadUndoMark", QStringLiteral("StartUndoMark failed"));
                return -100;
            }
        }
        // The underscore makes the command name independent of the program's language, and the dot
        // reaches the built-in command even when UNDO has been redefined. The final CR enters the
        // line.
        return SendCadCommand(QStringLiteral("_.UNDO _MARK\r"));
    case cadIcad:
        return SendCadCommand(QStringLiteral("_.UNDO _MARK\r"));
    case cadRvxCad:
        if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor())
            return editor->SetEditorUndoMark() ? 1 : 0;
        return 0;
    default:
        return -100;
    }
}

// Goes back to the most recent mark, so SetCadUndoMark has to come first, and everything done in
// the drawing since then is undone, the user's own work included.
int CadUndoBack()
{
    const TStateConnection connection;
    switch (CadPlatform) {
    case cadUstn7:
    case cadUstn:
        return SendCadCommand(QStringLiteral("undo mark"));
    case cadAcad:
    case cadIcad:
        return SendCadCommand(QStringLiteral("_.UNDO _BACK\r"));
    case cadRvxCad:
        if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor())
            return editor->EditorUndoBack() ? 1 : 0;
        return 0;
    default:
        return -100;
    }
}

// StartDefault matters on MicroStation alone: true starts its default command, false sends "null".
// On the AutoCAD family both values just end whatever is running.
int StartDefaultCadCommand(bool StartDefault)
{
    const TStateConnection connection;
    if (StateUstnAutomation()) {
        try {
            if (StartDefault)
                OleCall(OleGet(CadApplication, QStringLiteral("CommandState")), QStringLiteral("StartDefaultCommand"));
            else
                OleCall(OleGet(CadApplication, QStringLiteral("CadInputQueue")), QStringLiteral("SendCommand"),
                        {QStringLiteral("null"), false});
            return 1;
        } catch (...) {
            StateLog("StartDefaultCadCommand", QStringLiteral("MicroStation did not take the command"));
            return 0;
        }
    }
    if (StateIsUstn()) {
        if (!StartDefault)
            return SendCadCommand(QStringLiteral("null"));
        // The shared macro lines are replaced here, so lines a caller has collected but not yet
        // run are lost.
        UstnMacroLines = QStringList{QStringLiteral("Sub main"), QStringLiteral("MbeStartDefaultCommand"),
                                     QStringLiteral("End Sub")};
        return RunCollectedUstnMacro() > 0 ? 1 : 0;
    }
    if (!StateIsAcadFamily())
        return -100;
    // Stays true without automation, where the state cannot be asked. Over automation a CMDACTIVE
    // of 0 sends nothing and gives 1; any other value, such as 1 for a plain command, or an
    // unreadable one sends CadCommandPrefix.
    bool running = true;
    if (CadUseOle) {
        try {
            bool ok = false;
            const int active = OleCall(CadDocument, QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).toInt(&ok);
            running = !ok || active != 0;
        } catch (...) {
            running = true; // unknown: ending a command that is not there does no harm
        }
    }
    return running ? SendCadCommand(CadCommandPrefix) : 1;
}

int EndCadCommand()
{
    return StartDefaultCadCommand(true);
}

// The arguments come northing first, but each platform gets x, y, z, that is easting first:
// Northing 200 and Easting 100 go out as 100, then 200. Keep this swap in mind when adding a
// branch.
int SendCadDataPoint(double Northing, double Easting, double Height)
{
    // CadNoHeight is compared exactly, so callers must pass the constant itself and not a computed
    // value. Without a height, the editor, MicroStation automation and IntelliCAD get 0, while the
    // MicroStation key-in and the AutoCAD text leave the third coordinate out.
    const bool hasHeight = Height != CadNoHeight;
    // Handled before the connection guard, as the editor is reached through its own application
    // object and needs no link to a CAD program.
    if (CadPlatform == cadRvxCad) {
        const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
        if (!application)
            return 0;
        try {
            application->SendDataPoint(Easting, Northing, hasHeight ? Height : 0.0);
            return 1;
        } catch (...) {
            StateLog("SendCadDataPoint", QStringLiteral("the editor did not take the data point"));
            return 0;
        }
    }
    const TStateConnection connection;
    if (StateUstnAutomation()) {
        try {
            const QVariant point = OleCall(CadApplication, QStringLiteral("Point3dFromXYZ"),
                                           {Easting, Northing, hasHeight ? Height : 0.0});
            OleCall(OleGet(CadApplication, QStringLiteral("CadInputQueue")), QStringLiteral("SendDataPoint"), {point});
            return 1;
        } catch (...) {
            StateLog("SendCadDataPoint", QStringLiteral("MicroStation did not take the data point"));
            return 0;
        }
    }
    if (StateIsUstn()) {
        QString keyin = QStringLiteral("xy=") + FloatToStrRounded(Easting, 8) + QLatin1Char(',') +
                        FloatToStrRounded(Northing, 8);
        if (hasHeight)
            keyin += QLatin1Char(',') + FloatToStrRounded(Height, 8);
        return SendCadCommand(keyin);
    }
    if (CadPlatform == cadIcad) {
        // A LISP expression typed at a point prompt answers it with its value, and setq returns
        // the list it stores. The point therefore reaches the waiting command, and tmppt stays set
        // in the CAD program afterwards.
        QString text = QStringLiteral("(setq tmppt '(") + FloatToStrRounded(Easting, 8) + QLatin1Char(' ') +
                       FloatToStrRounded(Northing, 8);
        text += hasHeight ? QLatin1Char(' ') + FloatToStrRounded(Height, 8) + QStringLiteral("))")
                          : QStringLiteral(" 0))");
        return SendCadCommand(text + QLatin1Char('\r'));
    }
    if (CadPlatform == cadAcadR14 || CadPlatform == cadAcad) {
        QString text = FloatToStrRounded(Easting, 6) + QLatin1Char(',') + FloatToStrRounded(Northing, 6);
        if (hasHeight)
            text += QLatin1Char(',') + FloatToStrRounded(Height, 6);
        return SendCadCommand(text + QLatin1Char('\r'));
    }
    return -100;
}

int AttachUstnCellLibrary()
{
    const QString library = CadUstnCellLibrary;
    // Tested before the platform, so an empty setting gives 0 even where a library would give
    // -100.
    if (library.isEmpty())
        return 0;
    const TStateConnection connection;
    if (!StateIsUstn())
        return -100;
    QString before;
    if (StateUstnAutomation()) {
        before = StateAttachedCellLibrary();
        // Only the file names are compared, without regard to case: "D:\old\Road.cel" counts as
        // the wanted "C:\cells\road.cel", and nothing is attached.
        if (!before.isEmpty() && StateFileNameOf(before).compare(StateFileNameOf(library), Qt::CaseInsensitive) == 0)
            return 1;
        try {
            OleCall(CadApplication, QStringLiteral("AttachCellLibrary"), {library, 0});
            return 1;
        } catch (...) {
            StateLog("AttachUstnCellLibrary", QStringLiteral("AttachCellLibrary failed; trying the key-in"));
        }
    }
    // Needed from here on only, because the automation call above takes the path as an argument
    // and not as part of a typed line.
    if (!CadTypedFileName("AttachUstnCellLibrary", library))
        return 0;
    const QString keyin = QStringLiteral("attach library ") + library;
    if (!StateUstnAutomation())
        return SendCadCommand(keyin);
    // Waited, so that the library attached afterwards tells whether the key-in took.
    const int result = SendCadCommandEx(keyin, true);
    if (result <= 0)
        return result;
    const QString after = StateAttachedCellLibrary();
    // If the earlier library could not be read, before is empty and any library found now counts
    // as success. An unreadable or unchanged name after the key-in gives 0.
    if (!after.isEmpty() && after != before)
        return 1;
    StateLog("AttachUstnCellLibrary", QStringLiteral("the key-in left the cell library as it was: ") + library);
    return 0;
}

// Folder must end with its separator, as "symb\" is added directly: "C:\rvx\" with
// "a.rsc;;$b;c.rsc" imports "C:\rvx\symb\a.rsc" and "C:\rvx\symb\c.rsc", skipping the empty entry
// and the one that starts with "$". A refused name is logged and the rest go on.
void ImportUstnLineStyles(const QString &Folder, const QString &Styles)
{
    const TStateConnection connection;
    if (!StateIsUstn())
        return;
    for (const QString &name : SplitToStringList(Styles, QStringLiteral(";"), false)) {
        if (name.isEmpty() || name.startsWith(QLatin1Char('$')))
            continue;
        const QString path = Folder + QStringLiteral("symb\\") + name;
        if (!CadTypedFileName("ImportUstnLineStyles", path))
            continue;
        const QString keyin = QStringLiteral("linestyle import todgn ");
        SendCadCommand(keyin + path);
        if (CadUseOle)
            StateClearUstnStatus();
        // The quoted form follows whatever the bare form gave; neither result is looked at.
        SendCadCommand(keyin + QLatin1Char('"') + path + QLatin1Char('"'));
        if (CadUseOle)
            StateClearUstnStatus();
    }
}

// Tries the object's property first and falls back to editing the entity's data by LISP, found
// through its handle. It opens no connection itself; Obj has to come from one that is still open.
void SetEntityMlineScale(const QVariant &Obj, double Scale)
{
    try {
        TAutomationRef object = OleObject(Obj);
        // Thrown into the catch below, so a missing object takes the same path as a failed
        // property. If only Update fails, the LISP program sets the same scale again, which does
        // no harm.
        if (!object)
            throw EOleError(QStringLiteral("no object"));
        object->SetProperty(QStringLiteral("MLineScale"), Scale);
        OleCall(Obj, QStringLiteral("Update"));
        return;
    } catch (...) {
        StateLog("SetEntityMlineScale", QStringLiteral("MLineScale cannot be set; trying LISP"));
    }
    QString handle;
    try {
        handle = OleGet(Obj, QStringLiteral("handle")).toString();
    } catch (...) {
        StateLog("SetEntityMlineScale", QStringLiteral("the multiline has no handle"));
        return;
    }
    // The handle is placed unescaped inside a LISP string, so only text in the form of a handle
    // may pass.
    if (!IsCadHandleText(handle, CadPlatform)) {
        StateLog("SetEntityMlineScale", QStringLiteral("not a handle: ") + handle);
        return;
    }
    // Group 40 of a multiline's data is its scale: for a scale of 2.5, assoc finds the old pair,
    // such as (40 . 1.0), subst puts the new pair in its place and entmod writes the data back.
    // The CHANGE command that follows also sets the entity's elevation to 0. The result is not
    // checked.
    RunLispProgram(QStringLiteral("(setq eh (handent \"") + handle +
                   QStringLiteral("\") e (entget eh)) (entmod (subst (cons 40 ") + FloatToStrRounded(Scale, 6) +
                   QStringLiteral(") (assoc 40 e) e)) (setq ss (ssadd eh)) (command \"_CHANGE\" ss \"\" \"_P\" \"_E\" "
                                  "\"0\" \"\")\r"));
}
