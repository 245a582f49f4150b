/*
 * Sets the active layer, line weight, line type, colour and angle in the CAD program in use, so
 * that what is drawn next takes them on. A setter with a cached value first drops a repeat in
 * batch mode, then records the request, determines the platform and branches to MicroStation or to
 * the AutoCAD family. Within a branch, automation is tried first where it is available, and a
 * typed command or key-in is the fallback when it is absent or throws. The cached values record
 * what was asked for, not what the program confirmed. Platforms outside both families get -100,
 * except for the angle, which is then merely remembered.
 */
#include "CadActiveProps.h"

#include "CadActiveSettings.h"
#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadDrawingQueries.h"
#include "CadLinkStartup.h"
#include "CadPropertyCodes.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "InvariantNumbers.h"
#include "RvxUtils.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

// The last angle asked for, in degrees and as the caller gave it, before any conversion for
// MicroStation. On other platforms storing it here is all that SetCadActiveAngle does.
double CadActiveAngle = 0;
// Stays -1 until it is read from MicroStation. When an angle is keyed in, 2 scales it by 200/180,
// 3 turns it into radians, and other values leave it in degrees.
int UstnAngleFormat = -1;

namespace {

const QString CR = QStringLiteral("\r");

void PropsLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

bool PropsIsUstn()
{
    return CadPlatform == cadUstn7 || CadPlatform == cadUstn;
}

bool PropsIsAcadFamily()
{
    return CadPlatform == cadAcadR14 || CadPlatform == cadAcad || CadPlatform == cadIcad;
}

// MicroStation V8 reached over automation: its active settings replace key-ins.
bool PropsUstnAutomation()
{
    return CadPlatform == cadUstn && CadUseOle;
}

// One connection around a routine: opened here when none was open, closed here then.
class TPropsConnection
{
public:
    // A true result from ConnectCad marks this object as the one that must disconnect. Nested
    // objects, as when AcadSetLineType calls SetCadLineType again, therefore leave the outer
    // connection open.
    TPropsConnection() : FOpened(ConnectCad()) {}
    ~TPropsConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    // A copy would carry the same FOpened and disconnect a second time.
    TPropsConnection(const TPropsConnection &) = delete;
    TPropsConnection &operator=(const TPropsConnection &) = delete;

private:
    bool FOpened;
};

// A value that holds no object is reported as EOleError, so callers handle it in the same catch as
// a failed automation call and go on to their fallback.
void SetOleProperty(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    const TAutomationRef object = OleObject(aObject);
    if (!object)
        throw EOleError(QStringLiteral("%1: no object").arg(aName));
    object->SetProperty(aName, aValue);
}

QVariant UstnActiveSettings()
{
    return OleGet(CadApplication, QStringLiteral("ActiveSettings"));
}

// Products whose application object must not be asked to update after a table change.
bool PropsSkipsUpdate()
{
    return CadProgramName == QLatin1String("ZwCAD") || CadProgramName == QLatin1String("GstarCAD");
}

void PropsUpdateApplication()
{
    if (PropsSkipsUpdate())
        return;
    // Everything is caught here because callers run this inside the try block that sets the
    // property; an exception passing through would reset their result to 0 and send the typed
    // command as well.
    try {
        OleCall(CadApplication, QStringLiteral("Update"));
    } catch (...) {
        // The setting took; only the screen may lag.
    }
}

// A table item asked for by name: some products take the name only in the second form of the
// call, so a failure is asked once more.
QVariant TableItem(const QVariant &aTable, const QString &aName)
{
    try {
        return OleCall(aTable, QStringLiteral("Item"), {aName});
    } catch (const EOleError &) {
        return OleCall(aTable, QStringLiteral("Item"), {aName});
    }
}

// Accepts an optional sign, digits and one point, with blanks around: "12", " -3." and ".5" match,
// while an empty text, "1e3" and "1,5" do not.
bool IsNumberText(const QString &aText)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    return number.match(aText).hasMatch();
}

// A typed command of answers separated by CR: as typed when every value is safe on the command
// line, else one (command ...) expression of escaped strings; empty when it cannot be sent.
QString TypedAnswers(const char *aWhere, const QStringList &aTyped, const QStringList &aTokens,
                     const QStringList &aValues)
{
    // aTyped and aTokens hold the same answers in two forms, and aValues the raw names to be
    // judged. A single unsafe value moves the whole command to the LISP form.
    bool unsafe = false;
    for (const QString &value : aValues)
        unsafe = unsafe || CadTypedValueIsUnsafe(value);
    // CR goes only between the items, so an empty last item supplies the closing Enter: CELTYPE,
    // DASHED and an empty item become "CELTYPE\rDASHED\r" after the prefix.
    if (!unsafe)
        return CadCommandPrefix + aTyped.join(CR);
    const QString expression = CadLispCommandExpression(aTokens);
    if (expression.isEmpty()) {
        PropsLog(aWhere, QStringLiteral("a value cannot be written as a LISP string; nothing sent"));
        return QString();
    }
    return CadCommandPrefix + expression + CR;
}

// A MicroStation key-in value; empty (logged) when the value would end the key-in or the code
// page lacks a character of it.
bool UstnKeyinValue(const char *aWhere, const QString &aValue)
{
    const TCadCommandText value = CadKeyinValue(aValue, TCadUnicodeEscapes::Refused);
    if (!value.Ok())
        PropsLog(aWhere, QStringLiteral("not sent: ") + value.Refusal);
    return value.Ok();
}

void UstnQueueKeyin(const QString &aKeyin)
{
    OleCall(OleGet(CadApplication, QStringLiteral("CadInputQueue")), QStringLiteral("SendKeyin"), {aKeyin});
}

// Tries three routes in turn: a level number by key-in, a named level over automation, a named
// level by key-in. The result is 1 once a request has gone out, without reading back whether the
// level became active, and 0 when the name cannot be sent as a key-in.
int UstnSetLayer(const QString &aName)
{
    const TPropsConnection connection;
    QString rest = aName;
    // One leading asterisk is dropped before the number test, so "*12" is sent as "lv=12".
    if (rest.startsWith(QLatin1Char('*')))
        rest.remove(0, 1);
    if (IsNumberText(rest)) {
        SendCadCommand(QStringLiteral("lv=") + rest.trimmed());
        return 1;
    }
    const QString name = CadUstnCleanName(rest);
    if (PropsUstnAutomation()) {
        try {
            const QVariant design = OleGet(CadApplication, QStringLiteral("ActiveDesignFile"));
            const QVariant levels = OleGet(design, QStringLiteral("Levels"));
            QVariant level;
            // The inner try makes a failing Find mean the same as a result that is not an object:
            // the level is missing and gets created. Without it the outer catch would skip the
            // creation and go to the key-in.
            try {
                level = OleCall(levels, QStringLiteral("Find"), {name});
            } catch (const EOleError &) {
                level = QVariant(); // missing
            }
            if (!VarIsOleObject(level)) {
                level = OleCall(design, QStringLiteral("AddNewLevel"), {name});
                // A new level draws in the active symbology, not in a colour or style of its own.
                for (const char *attribute : {"ElementColor", "ElementLineStyle", "ElementLineWeight", "Priority"}) {
                    // Each attribute has its own try, so one the level does not accept is logged
                    // and the others are still set.
                    try {
                        SetOleProperty(level, QLatin1String(attribute), 0);
                    } catch (const EOleError &) {
                        PropsLog("SetCadActiveLayer", QStringLiteral("level attribute %1 not set").arg(QLatin1String(attribute)));
                    }
                }
                // Rewrite comes after the attributes so that the level table is written back with
                // them, and it is needed only when a level was added.
                OleCall(levels, QStringLiteral("Rewrite"));
            }
            SetOleProperty(UstnActiveSettings(), QStringLiteral("Level"), level);
            return 1;
        } catch (const EOleError &e) {
            PropsLog("SetCadActiveLayer", e.Message());
        }
    }
    if (!UstnKeyinValue("SetCadActiveLayer", name))
        return 0;
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    // The first "lv=" picks an existing level, "level create" adds a missing one, and the repeated
    // "lv=" picks it after creation. WALL gives "lv=WALL;level create WALL;lv=WALL". A name with a
    // space is quoted for the creation and selected both without and with quotes.
    const QString keyin = name.contains(QLatin1Char(' '))
                              ? QStringLiteral("lv=") + name + QStringLiteral(";level create ") + quoted +
                                    QStringLiteral(";lv=") + name + QStringLiteral(";lv=") + quoted
                              : QStringLiteral("lv=") + name + QStringLiteral(";level create ") + name +
                                    QStringLiteral(";lv=") + name;
    SendCadCommand(keyin);
    return 1;
}

// Returns 1 when the layer existed and 2 when it was added, both over automation. 0 means that
// automation did not make it active; the typed command was then sent, unless the name could not be
// written.
int AcadSetLayer(const QString &aName)
{
    const TPropsConnection connection;
    QString name = aName;
    if (name.startsWith(QLatin1Char('*')))
        name.remove(0, 1);
    name = CadAcadCleanName(name);
    int result = 0;
    if (CadUseOle) {
        try {
            const QVariant layers = OleGet(CadDocument, QStringLiteral("Layers"));
            // Asking for layer "0" first separates a table that does not answer from a layer that
            // is missing. If this throws, the outer catch leads to the typed command; otherwise a
            // broken table would look like a missing layer and lead to Add.
            TableItem(layers, QStringLiteral("0")); // a table that answers at all
            QVariant layer;
            bool found = false;
            try {
                layer = TableItem(layers, name);
                // An item that comes back without a name counts as not found.
                found = !OleGet(layer, QStringLiteral("Name")).toString().isEmpty();
            } catch (const EOleError &) {
                found = false;
            }
            if (found) {
                result = 1;
            } else {
                layer = OleCall(layers, QStringLiteral("Add"), {name});
                result = 2;
            }
            try {
                SetOleProperty(CadDocument, QStringLiteral("ActiveLayer"), layer);
                PropsUpdateApplication();
            } catch (const EOleError &e) {
                PropsLog("SetCadActiveLayer", e.Message());
                result = 0;
            }
        } catch (const EOleError &e) {
            PropsLog("SetCadActiveLayer", e.Message());
            result = 0;
        }
    }
    if (result != 0)
        return result;
    // Quotes are for the typed form only. The LISP tokens take the bare name, since the expression
    // makes a string of each token itself and added quotes would become part of the name.
    const QString typed = name.contains(QLatin1Char(' ')) ? QLatin1Char('"') + name + QLatin1Char('"') : name;
    const bool icad = CadPlatform == cadIcad;
    // The two empty items at the end of the typed list yield two CRs: the first ends the name
    // given to "_s", the second leaves the layer prompt. WALL becomes
    // "_-layer\r_n\rWALL\r_s\rWALL\r\r". In the token list one empty string leaves the prompt.
    const QString command = TypedAnswers(
        "SetCadActiveLayer",
        {icad ? QStringLiteral("(command \"_layer\")") : QStringLiteral("_-layer"), QStringLiteral("_n"), typed,
         QStringLiteral("_s"), typed, QString(), QString()},
        {icad ? QStringLiteral("_layer") : QStringLiteral("_-layer"), QStringLiteral("_n"), name, QStringLiteral("_s"),
         name, QString()},
        {name});
    if (!command.isEmpty())
        SendCadCommand(command);
    return 0;
}

int UstnSetLineType(const QString &aName)
{
    // CONTINUOUS, DOT and DASHED, in exactly this spelling, map to the style numbers 0, 1 and 2,
    // and an empty name counts as 0. Other names go on unchanged.
    QString name = aName;
    if (name == QLatin1String("CONTINUOUS") || name.isEmpty())
        name = QStringLiteral("0");
    else if (name == QLatin1String("DOT"))
        name = QStringLiteral("1");
    else if (name == QLatin1String("DASHED"))
        name = QStringLiteral("2");
    if (!UstnKeyinValue("SetCadLineType", name))
        return 0;
    const QString keyin = QStringLiteral("lc=") + name;
    if (!PropsUstnAutomation())
        return SendCadCommand(keyin);
    int result = 0;
    try {
        const QVariant design = OleGet(CadApplication, QStringLiteral("ActiveDesignFile"));
        // A style found by name is set as an object. Anything else, including a Find without an
        // object, lands in the catch below, which tries the key-in and works out whether it can
        // have succeeded.
        try {
            const QVariant style = OleCall(OleGet(design, QStringLiteral("LineStyles")), QStringLiteral("Find"), {name});
            if (!VarIsOleObject(style))
                throw EOleError(QStringLiteral("no line style ") + name);
            SetOleProperty(UstnActiveSettings(), QStringLiteral("LineStyle"), style);
            result = 1;
        } catch (const EOleError &) {
            // A trial call tells whether the name conversion can be used at all. If the trial
            // throws, an error for the real name would say nothing about that name, so the other
            // branch sends the key-in and reads the active style back instead.
            bool converts = true;
            try {
                OleCall(design, QStringLiteral("LineStyleNameToNumber"), {QString()});
            } catch (const EOleError &) {
                converts = false;
            }
            if (converts) {
                try {
                    // The returned number is not needed. The call serves as a check: it throws for
                    // an unknown name, and the key-in is then not queued.
                    OleCall(design, QStringLiteral("LineStyleNameToNumber"), {name});
                    UstnQueueKeyin(keyin);
                    result = 1;
                } catch (const EOleError &) {
                    // MicroStation CONNECT converts no number names; "0" is always there.
                    result = CadProductVersion >= 10 && name == QLatin1String("0") ? 1 : 0;
                }
            } else {
                UstnQueueKeyin(keyin);
                // The key-in has to be queued before this point, because the style number read
                // here is turned into a name and compared with the requested one.
                try {
                    const QVariant number = OleCall(CadApplication, QStringLiteral("GetCExpressionValue"),
                                                    {QStringLiteral("tcb->symbology.style")});
                    const QString active =
                        OleCall(design, QStringLiteral("LineStyleNumberToName"), {number}).toString();
                    result = active == name ? 1 : 0;
                } catch (const EOleError &) {
                    result = 1; // the key-in went; what it did cannot be read back
                }
            }
        }
    } catch (const EOleError &e) {
        PropsLog("SetCadLineType", e.Message());
        result = 0;
    }
    // A style that could not be set falls back to style 0, so drawing does not go on in whichever
    // style was active before. The result stays 0 to tell the caller.
    if (result == 0) {
        try {
            UstnQueueKeyin(QStringLiteral("lc=0"));
        } catch (const EOleError &e) {
            PropsLog("SetCadLineType", e.Message());
        }
    }
    return result;
}

// Over automation, 1 means the line type was found and 2 that CONTINUOUS was set in its place.
// After a typed command the result is that of SendCadCommand, and 0 if the name could not be
// written.
int AcadSetLineType(const QString &aName)
{
    QString name = aName;
    if (name.isEmpty() || name == QLatin1String("0"))
        name = QStringLiteral("CONTINUOUS");
    name.replace(QLatin1Char('/'), QLatin1Char(' '));
    // The "#" and the character after it are cut off, so "#2DASHED" sets DASHED. The size check
    // guarantees that at least one character remains.
    if (name.size() > 2 && name.startsWith(QLatin1Char('#'))) {
        // A multiline form: the line type is its style, the whole text stays cached for
        // the multiline drawing.
        SetCadLineType(name.mid(2));
        // Must follow the nested call, which has just put the shortened name in the cache. With
        // that left in place, the batch check would not recognise a repeat of the full text.
        CachedCadLineType = aName;
        return 0;
    }
    int result = 0;
    if (CadUseOle) {
        try {
            const QVariant types = OleGet(CadDocument, QStringLiteral("Linetypes"));
            // The same test as for layers: a table that cannot return CONTINUOUS goes to the typed
            // command, rather than making the wanted type look missing.
            TableItem(types, QStringLiteral("CONTINUOUS"));
            QVariant type;
            try {
                type = TableItem(types, name);
                result = OleGet(type, QStringLiteral("Name")).toString().isEmpty() ? 0 : 1;
            } catch (const EOleError &) {
                result = 0;
            }
            // A type missing from the drawing is not loaded; CONTINUOUS is made active instead and
            // 2 reports the substitution.
            if (result == 0) {
                type = TableItem(types, QStringLiteral("CONTINUOUS"));
                result = 2;
            }
            try {
                SetOleProperty(CadDocument, QStringLiteral("ActiveLinetype"), type);
                PropsUpdateApplication();
            } catch (const EOleError &e) {
                PropsLog("SetCadLineType", e.Message());
                result = 0;
            }
        } catch (const EOleError &e) {
            PropsLog("SetCadLineType", e.Message());
            result = 0;
        }
    }
    if (result != 0)
        return result;
    const QString command = TypedAnswers("SetCadLineType", {QStringLiteral("CELTYPE"), name, QString()},
                                         {QStringLiteral("CELTYPE"), name}, {name});
    return command.isEmpty() ? 0 : SendCadCommand(command);
}

// The answer file of a MicroStation query macro: the lines written, empty when the macro did not
// answer.
QStringList UstnQueryByMacro(const char *aWhere, const QStringList &aBody, const QString &aPath)
{
    // The path is written into macro source, so it must first become a valid Basic string. The
    // $PATH marks in the body are then replaced by it, and a path that cannot be written stops the
    // query before anything runs.
    const TCadCommandText path = CadBasicString(aPath);
    if (!path.Ok()) {
        PropsLog(aWhere, path.Refusal);
        return {};
    }
    // The list is shared with code outside this function, so it is emptied first; lines from an
    // earlier query would otherwise run again.
    UstnQueryMacroLines.clear();
    for (const QString &line : aBody)
        UstnQueryMacroLines << QString(line).replace(QStringLiteral("$PATH"), path.Text);
    QStringList lines;
    if (RunUstnBasicMacroWithInfo(UstnQueryMacroLines) > 0 && QFileInfo::exists(aPath))
        lines = ReadCadAnswerLines(aPath);
    // Removed after reading and also when the macro failed, so a later query cannot take an old
    // answer for its own.
    RemoveCadAnswerFile(aPath, QLatin1String(aWhere));
    return lines;
}

// MicroStation's angle mode and format: over automation, else by a query macro.
void ReadUstnAngleMode()
{
    // Format and mode are read in separate try blocks, so one failing does not prevent the other.
    // A failed read leaves the variable as it was, and a mode still at -1 leads on to the macro,
    // which sets both.
    if (PropsUstnAutomation()) {
        try {
            UstnAngleFormat = OleGet(UstnActiveSettings(), QStringLiteral("AngleFormat")).toInt();
        } catch (const EOleError &) {
        }
        try {
            UstnAngleMode = OleGet(UstnActiveSettings(), QStringLiteral("AngleMode")).toInt();
        } catch (const EOleError &) {
        }
    }
    if (UstnAngleMode != -1)
        return;
    const QString stem = CadAnswerFileStem(QStringLiteral("SetCadActiveAngle"));
    if (stem.isEmpty())
        return;
    // "On Error Resume Next" lets the macro go on to write and close the answer file even if one
    // of the expressions cannot be read. The mode is on the first line, the format on the second.
    const QStringList lines = UstnQueryByMacro(
        "SetCadActiveAngle",
        {QStringLiteral("Sub main"), QStringLiteral("Dim a1 as String"), QStringLiteral("Dim a2 as String"),
         QStringLiteral("On Error Resume Next"), QStringLiteral("a1=MbeCExpressionstring(\"tcb->tentsubmode\")"),
         QStringLiteral("a2=MbeCExpressionstring(\"tcb->anglefmt\")"),
         QStringLiteral("Open $PATH For Output As #1"), QStringLiteral("Write #1,a1"), QStringLiteral("Write #1,a2"),
         QStringLiteral("Close #1"), QStringLiteral("End Sub")},
        stem + QStringLiteral(".tmp"));
    RemoveCadAnswerFile(stem, QStringLiteral("SetCadActiveAngle"));
    const QString mode = lines.value(0).trimmed();
    // Without an answer the mode stays -1, so the next angle request asks again.
    if (mode.isEmpty())
        return;
    // Basic's Write # puts strings in quotes, so the answer "2" arrives with them and is stripped
    // before conversion. Values that are not finite or reach 1e9 become 0, which keeps the cast to
    // int within range.
    const auto rounded = [](const QString &aText) {
        QString text = aText.trimmed();
        if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
            text = text.mid(1, text.size() - 2);
        const double value = LooseStrToFloat(text);
        return std::isfinite(value) && std::fabs(value) < 1e9 ? int(std::lround(value)) : 0;
    };
    UstnAngleMode = rounded(mode);
    UstnAngleFormat = rounded(lines.value(1));
}

} // namespace

// An empty name changes nothing and counts as done. The batch comparison uses the name as passed
// in, before a leading asterisk is removed or the name is cleaned.
int SetCadActiveLayer(const QString &Name)
{
    if (Name.isEmpty())
        return 1;
    if (CadBatchMode && Name == CachedCadLayer)
        return 1;
    CachedCadLayer = Name;
    EnsureCadPlatform();
    if (PropsIsUstn())
        return UstnSetLayer(Name);
    if (PropsIsAcadFamily())
        return AcadSetLayer(Name);
    return -100;
}

// The weight is given in MicroStation's numbering and goes there unchanged; for the AutoCAD family
// UstnWeightToLineWeight converts it to a CELWEIGHT value. A repeat skipped in batch mode returns
// 0 here, whereas the layer and line type setters return 1.
int SetCadLineWeight(int UstnWeight)
{
    if (CadBatchMode && UstnWeight == CachedCadWeight)
        return 0;
    CachedCadWeight = UstnWeight;
    EnsureCadPlatform();
    if (PropsIsUstn()) {
        const TPropsConnection connection;
        if (PropsUstnAutomation()) {
            try {
                SetOleProperty(UstnActiveSettings(), QStringLiteral("LineWeight"), UstnWeight);
                return 1;
            } catch (const EOleError &e) {
                PropsLog("SetCadLineWeight", e.Message());
            }
        }
        return SendCadCommand(QStringLiteral("wt=") + QString::number(UstnWeight));
    }
    if (PropsIsAcadFamily()) {
        const TPropsConnection connection;
        const int weight = UstnWeightToLineWeight(UstnWeight);
        if (CadUseOle) {
            try {
                OleCall(CadDocument, QStringLiteral("SetVariable"), {QStringLiteral("CELWEIGHT"), weight});
                return 1;
            } catch (const EOleError &e) {
                PropsLog("SetCadLineWeight", e.Message());
            }
        }
        // The space after CELWEIGHT acts as Enter on the command line. Only a number follows, so
        // the check for unsafe values is not needed.
        return SendCadCommand(CadCommandPrefix + QStringLiteral("CELWEIGHT ") + QString::number(weight) + CR);
    }
    return -100;
}

int SetCadLineType(const QString &Name)
{
    if (CadBatchMode && Name == CachedCadLineType)
        return 1;
    CachedCadLineType = Name;
    EnsureCadPlatform();
    // Opened before the branches because neither line type helper opens a connection of its own.
    const TPropsConnection connection;
    if (PropsIsUstn())
        return UstnSetLineType(Name);
    if (PropsIsAcadFamily())
        return AcadSetLineType(Name);
    return -100;
}

// Returns 1 when automation set the colour, and 0 after a typed command or a repeat skipped in
// batch mode. On the AutoCAD family -1 stands for ByLayer.
int SetCadActiveColor(int Color)
{
    if (CadBatchMode && Color == CachedCadColor)
        return 0;
    CachedCadColor = Color;
    EnsureCadPlatform();
    if (PropsIsUstn()) {
        const TPropsConnection connection;
        if (PropsUstnAutomation()) {
            try {
                SetOleProperty(UstnActiveSettings(), QStringLiteral("Color"), Color);
                return 1;
            } catch (const EOleError &e) {
                PropsLog("SetCadActiveColor", e.Message());
            }
        }
        SendCadCommand(QStringLiteral("co=") + QString::number(Color));
        return 0;
    }
    if (!PropsIsAcadFamily())
        return -100;
    const TPropsConnection connection;
    const QString text = Color == -1 ? QStringLiteral("bylayer") : QString::number(Color);
    // nanoCAD (250) takes the colour only typed.
    if (CadUseOle && CadVersion != 250) {
        try {
            OleCall(CadDocument, QStringLiteral("SetVariable"), {QStringLiteral("CECOLOR"), text});
            return 1;
        } catch (const EOleError &e) {
            PropsLog("SetCadActiveColor", e.Message());
        }
        // 256 is the colour index for ByLayer, tried when the word itself was not accepted. Other
        // colours have no second spelling and go straight to the typed command.
        if (Color == -1) {
            try {
                OleCall(CadDocument, QStringLiteral("SetVariable"), {QStringLiteral("CECOLOR"), QStringLiteral("256")});
                return 1;
            } catch (const EOleError &e) {
                PropsLog("SetCadActiveColor", e.Message());
            }
        }
    }
    // For -1 the first form sends (command "_COLOR" "bylayer") and the second
    // "_-Color\rbylayer\r", both after the prefix.
    if (CadPlatform == cadIcad && CadVersion != 250)
        SendCadCommand(CadCommandPrefix + QStringLiteral("(command \"_COLOR\" \"") + text + QStringLiteral("\")") + CR);
    else
        SendCadCommand(CadCommandPrefix + QStringLiteral("_-Color") + CR + text + CR);
    return 0;
}

void SetCadActiveUstnColor(int UstnColor)
{
    // The platform has to be known before the choice below, since it decides whether the number is
    // converted to an AutoCAD colour index. SetCadActiveColor would determine it too late.
    EnsureCadPlatform();
    SetCadActiveColor(PropsIsAcadFamily() ? UstnColorToAci(UstnColor) : UstnColor);
}

int SetCadActiveAngle(double Angle)
{
    EnsureCadPlatform();
    if (!PropsIsUstn()) {
        CadActiveAngle = Angle;
        return 1;
    }
    // A repeat is skipped only once the angle mode is known; until then the call goes through so
    // that the mode gets read.
    if (CadBatchMode && Angle == CadActiveAngle && UstnAngleMode != -1)
        return 1;
    const TPropsConnection connection;
    int result = 0;
    if (PropsUstnAutomation()) {
        try {
            SetOleProperty(UstnActiveSettings(), QStringLiteral("Angle"), (360 - Angle) * std::numbers::pi / 180);
            // While the mode is unknown the result stays 0 even though the property was set, so
            // the block below reads the mode and also sends the angle as a key-in. With the mode
            // known, automation alone is enough. For 30 degrees the property receives 330 degrees
            // in radians, about 5.7596.
            result = UstnAngleMode != -1 ? 1 : 0;
        } catch (const EOleError &e) {
            PropsLog("SetCadActiveAngle", e.Message());
        }
    }
    if (result == 0) {
        if (UstnAngleMode == -1)
            ReadUstnAngleMode();
        // The key-in is read in the user's own angle settings, so the value is converted to them.
        // For 30 degrees, mode 0 gives 330, mode 1 gives 120, and other modes, including a still
        // unknown -1, leave 30. The format then scales that: 120 becomes 133.33 with format 2 and
        // about 2.0944 with format 3.
        double value = UstnAngleMode == 0 ? 360 - Angle : UstnAngleMode == 1 ? Angle + 90 : Angle;
        if (UstnAngleFormat == 2)
            value = value * 200 / 180;
        else if (UstnAngleFormat == 3)
            value = value * std::numbers::pi / 180;
        SendCadCommand(QStringLiteral("active angle ") + FloatToFixedStr(8, value));
    }
    // Stores the unconverted angle, because the batch check compares it with the caller's next
    // value.
    CadActiveAngle = Angle;
    return result;
}
