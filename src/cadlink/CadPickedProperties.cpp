/*
 * Reports the symbology, text and cell data of one CAD element, either picked by the user or named
 * by its handle. GetPickedEntityProperties connects to the CAD program and takes one of four roads
 * by platform and version: the element dump plus automation for MicroStation 8 and later, a
 * generated BASIC macro before that, the automation object for the AutoCAD family, and the CAD
 * model for the built-in editor. The results travel in TPickedProps, whose fields are references
 * to the caller's variables. The roads also use the CadLastPick globals, which outlive the call.
 * The macro text and the code that reads its result file are tied together by line order alone, so
 * they have to change together.
 */
#include "CadPickedProperties.h"

#include "AutomationRuntime.h"
#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadLinkStartup.h"
#include "CadLinkWait.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "CadReadBack.h"
#include "CadShapeInput.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "WaitClock.h"

#include <QFileInfo>

#include <cmath>
#include <exception>

namespace {

// The result file holds 18 lines; a pick the macro could not read writes the type -1000.
constexpr int PropsResultLines = 18;
// The macro sets i to this value before it reads elem.type under "On Error resume next", so a
// failed read leaves it standing and it is printed as the type.
constexpr int PropsUnreadable = -1000;
constexpr qint64 PropsAnswerMaxBytes = 64 * 1024;

void PropsLog(const QString &aText)
{
    DebugLog(QStringLiteral("GetPickedEntityProperties: ") + aText);
}

// The outputs of one call, so the roads can hand them around together.
struct TPickedProps {
    // These are references, so an assignment on any road reaches the caller at once and is not
    // undone if that road later fails. The roads therefore check first and assign afterwards.
    double &Weight;
    double &Height;
    double &Width;
    QString &KindName;
    int &Color;
    int &Justification;
    QString &LevelName;
    QString &LineStyle;
    QString &Font;
    QString &CellName;
    QString &TextString;
};

// The dump reader keeps MicroStation colour numbers while this lives; the setting is the import
// settings' too, so every later read and merge must find it as it was.
class TUstnColorsForRead
{
public:
    // Must live as a scoped local around the read: the destructor puts the old value back on a
    // normal exit and also when the read throws.
    TUstnColorsForRead() : FOld(CadColorsAreUstn) { CadColorsAreUstn = true; }
    ~TUstnColorsForRead() { CadColorsAreUstn = FOld; }
    TUstnColorsForRead(const TUstnColorsForRead &) = delete;
    TUstnColorsForRead &operator=(const TUstnColorsForRead &) = delete;

private:
    bool FOld;
};

// A whole number on a result line; false for a line without one.
bool PropsLineInt(const QStringList &aLines, int aIndex, int &aValue)
{
    // The number is parsed as a double and range-checked before the cast, because converting an
    // out-of-range double to int is undefined. A fraction is cut off, so 7.9 gives 7, and aValue
    // is untouched when false is returned.
    double value = 0;
    if (aIndex >= aLines.size() || !CadAnswerNumber(aLines.at(aIndex), value) || !std::isfinite(value) ||
        std::fabs(value) > 2147483647.0)
        return false;
    aValue = int(value);
    return true;
}

// The index is tested first, so a short file gives false instead of reading past the end of the
// list.
bool PropsLineNumber(const QStringList &aLines, int aIndex, double &aValue)
{
    return aIndex < aLines.size() && CadAnswerNumber(aLines.at(aIndex), aValue);
}

// The properties a CAD-model entity holds, as the V8 road and the editor give them; a complex
// entity gives those of its first member, which is answered.
std::shared_ptr<ICadModelEntity> PropsFromModelEntity(std::shared_ptr<ICadModelEntity> aEntity, TPickedProps &aOut)
{
    // aEntity must not be null; both callers test it before the call. The caller should go on with
    // the returned entity, since it may be the member and not the one passed in.
    if (aEntity->Get_EntityType() == cmeComplex) {
        // Just one level is opened: a first member that is itself complex is used as it is. With
        // no members, or an absent first one, the complex entity's own values are given.
        const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity);
        const auto members = complex ? complex->Get_Members() : nullptr;
        if (members && members->Get_Count() > 0 && members->Item(0))
            aEntity = members->Item(0);
    }
    // For an entity that is no text, height, width, justification, font and text keep whatever the
    // caller's variables held; the same goes for CellName when it is no symbol.
    if (aEntity->Get_EntityType() == cmeText) {
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity)) {
            aOut.Height = text->Get_Height();
            // The width is derived from the height: a height of 2.5 with a scale factor of 0.8
            // gives 2.0. The height has to be assigned first.
            aOut.Width = text->Get_ScaleFactor() * aOut.Height;
            aOut.Justification = text->Get_Alignment();
            // No font is taken from the model entity, so the output is emptied to keep a value
            // from an earlier call from showing.
            aOut.Font.clear();
            aOut.TextString = text->Get_TextString();
        }
    }
    if (aEntity->Get_EntityType() == cmeSymbol) {
        if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity))
            aOut.CellName = symbol->Get_Name();
    }
    aOut.Color = aEntity->Get_Color();
    aOut.LevelName = aEntity->Get_LayerName();
    aOut.LineStyle = aEntity->Get_Linetype();
    // On the V8 road this is a fallback: PropsUstnV8 replaces it with the element's own LineWeight
    // when automation answers.
    aOut.Weight = LineWeightToUstnWeight(aEntity->Get_Lineweight());
    return aEntity;
}

// The kind name of a CAD-model entity, in the words the other roads use.
QString PropsModelKindName(int aEntityType)
{
    // The type comes after PropsFromModelEntity has swapped a complex entity for its first member,
    // so a complex one reaches the default, and an empty name, when it has no usable member or the
    // member is complex too.
    switch (aEntityType) {
    case cmePolyline:
    case cmePolyarc:
        return QStringLiteral("Line");
    case cmeText:
        return QStringLiteral("Text");
    case cmeSymbol:
        return QStringLiteral("Symbol");
    case cmeCircle:
        return QStringLiteral("Circle");
    case cmeArc:
        return QStringLiteral("Arc");
    case cmeEllipse:
        return QStringLiteral("Ellipse");
    case cmePoint:
        return QStringLiteral("Point");
    default:
        return QString();
    }
}

// V8 road: the entity through the element dump, the weight from the element itself.
int PropsUstnV8(const QString &aPrompt, bool aGiven, QString aHandle, TPickedProps &aOut)
{
    // A given handle skips the pick entirely. The call takes y before x, here as on the other
    // roads.
    if (!aGiven) {
        double y = 0, x = 0;
        PickCadEntityEx(aPrompt, y, x, aHandle);
    }
    if (aHandle.isEmpty())
        return 0;
    std::shared_ptr<ICadModelEntity> entity;
    {
        // The inner block ends the colour setting right after the read, before any further work is
        // done with the entity.
        const TUstnColorsForRead colors;
        GetCadModelEntityByHandle(aHandle, entity);
    }
    if (!entity)
        return 0;
    entity = PropsFromModelEntity(entity, aOut);

    // The element itself knows its type and the weight MicroStation draws it with; without it
    // no kind is known, and the kind name stays empty rather than left over from another call.
    int type = -1;
    // An automation failure is logged and does not fail the call. What was already known stays:
    // the weight from the model entity and, if the error came after Type was read, the type as
    // well.
    try {
        QVariant element;
        CadHandleToObjectEx(entity->Get_Handle(), CadLastPickModelRef, element);
        type = OleGet(element, QStringLiteral("Type")).toInt();
        if (OleCall(element, QStringLiteral("IsComplexElement")).toBool()) {
            // The weight of a complex element is that of its first sub-element; when there is
            // none, the weight from the model entity stands.
            const QVariant subElements = OleCall(element, QStringLiteral("GetSubElements"));
            if (OleCall(subElements, QStringLiteral("MoveNext")).toBool())
                aOut.Weight = OleGet(OleGet(subElements, QStringLiteral("Current")), QStringLiteral("LineWeight")).toDouble();
        } else {
            aOut.Weight = OleGet(element, QStringLiteral("LineWeight")).toDouble();
        }
    } catch (const std::exception &aError) {
        PropsLog(QString::fromUtf8(aError.what()));
    }
    // A type still at -1 matches no case in UstnElementKindName and so gives the empty name.
    aOut.KindName = UstnElementKindName(type);
    // For a complex entity this is the first member's handle, because entity was replaced above;
    // PropsEditor keeps the picked handle instead.
    CadLastPickHandle = entity->Get_Handle();
    CadLastPickColor = aOut.Color;
    return 1;
}

// Lines 6 to 18 of the result file into the outputs; false (nothing changed) when a line is
// missing or a number line holds no number.
bool PropsReadMacroLines(const QStringList &aLines, int aType, TPickedProps &aOut)
{
    // Every number is parsed into a local before the first output is assigned, which is what keeps
    // the outputs unchanged on false. The indexes count from 0, so index 5 is the sixth line the
    // macro prints.
    double height = 0, width = 0, weight = 0;
    int justification = 0, color = 0;
    if (aLines.size() < PropsResultLines || !PropsLineNumber(aLines, 5, height) ||
        !PropsLineNumber(aLines, 6, width) || !PropsLineInt(aLines, 7, justification) ||
        !PropsLineInt(aLines, 11, color) || !PropsLineNumber(aLines, 16, weight))
        return false;
    aOut.Height = height;
    aOut.Width = width;
    aOut.Justification = justification;
    aOut.Font = aLines.at(8);
    aOut.TextString = aLines.at(9);
    aOut.CellName = aLines.at(10).trimmed();
    aOut.Color = color;
    // The level name line is filled on cadUstn alone; on the older platform the macro prints it
    // empty, so the level number from index 12 serves as the name.
    aOut.LevelName = CadPlatform == cadUstn ? aLines.at(14) : aLines.at(12).trimmed();
    aOut.LineStyle = aLines.at(15);
    aOut.Weight = weight;
    // The macro prints 0 for an element of the active model and a file number otherwise. An empty
    // reference therefore stands for the active model.
    CadLastPickModelRef = aLines.at(17).trimmed();
    if (CadLastPickModelRef == QLatin1String("0"))
        CadLastPickModelRef.clear();
    aOut.KindName = UstnElementKindName(aType);
    CadLastPickColor = aOut.Color;
    return true;
}

// Macro road (MicroStation before V8): the macro locates the element and writes its properties.
int PropsUstnMacro(const QString &aPrompt, TPickedProps &aOut)
{
    // Runs the macro without blocking, waits for its marker file, then reads the result file.
    // Returns 0 when nothing usable came back and otherwise the positive wait result. The work
    // files are removed on the way out, whether or not the pick succeeded.
    ActivateCadWindow();
    const QString stem = CadAnswerFileStem(QStringLiteral("GetPickedEntityProperties"));
    if (stem.isEmpty())
        return 0;
    // Both names grow from one stem: a stem "pick1" gives "pick1.tmp" for the result and
    // "pick1_.tmp" for the marker.
    const QString resultFile = stem + QStringLiteral(".tmp");
    const QString marker = stem + QStringLiteral("_.tmp");
    const TCadCommandText prompt = CadBasicString(aPrompt);
    const TCadCommandText result = CadBasicString(resultFile);
    const TCadCommandText markerText = CadBasicString(marker);
    // The three texts are pasted into the macro source, so a single one that cannot be written as
    // a BASIC literal stops the run. The first refusal, in the order prompt, result, marker, is
    // logged.
    if (!prompt.Ok() || !result.Ok() || !markerText.Ok()) {
        PropsLog(!prompt.Ok() ? prompt.Refusal : !result.Ok() ? result.Refusal : markerText.Refusal);
        RemoveCadAnswerFile(stem, QStringLiteral("GetPickedEntityProperties"));
        return 0;
    }
    UstnMacroLines = PickedPropertiesUstnMacro(prompt.Text, result.Text, markerText.Text, CadPlatform == cadUstn);
    WaitClock().Sleep(CadUseOle ? 100 : 300);
    int wait = RunCollectedUstnMacroNoWait();
    // The wait is on the marker and not on the result, because the macro writes the marker last,
    // after closing the result file. A result file that merely exists could still be half written.
    if (wait > 0)
        wait = WaitForFile(marker, wfsNotEmpty, aPrompt, wfoPollThenWindow, 20,
                           QStringLiteral("Wskaż element, lub kliknij przerwij aby zakończyć."));
    RemoveCadAnswerFile(marker, QStringLiteral("GetPickedEntityProperties"));
    RemoveCadAnswerFile(stem, QStringLiteral("GetPickedEntityProperties"));
    // The marker is written even when the user resets without picking, so its arrival does not
    // prove that there is a result; the file itself has to be looked for.
    if (wait <= 0 || !QFileInfo::exists(resultFile)) {
        RemoveCadAnswerFile(resultFile, QStringLiteral("GetPickedEntityProperties"));
        return 0;
    }

    const QStringList lines = ReadCadAnswerLines(resultFile, PropsAnswerMaxBytes);
    RemoveCadAnswerFile(resultFile, QStringLiteral("GetPickedEntityProperties"));
    int type = 0, filePos = 0;
    double x = 0, y = 0, z = 0;
    // The first five lines are checked apart from the rest, so the picked point can be kept even
    // when the element's type could not be read.
    if (!PropsLineInt(lines, 0, type) || !PropsLineInt(lines, 1, filePos) || !PropsLineNumber(lines, 2, x) ||
        !PropsLineNumber(lines, 3, y) || !PropsLineNumber(lines, 4, z)) {
        PropsLog(resultFile + QStringLiteral(": %1 lines, not the element's properties").arg(lines.size()));
        return 0;
    }
    CadLastPickX = x;
    CadLastPickY = y;
    CadLastPickZ = z;
    if (type == PropsUnreadable)
        return 0;
    if (!PropsReadMacroLines(lines, type, aOut)) {
        PropsLog(resultFile + QStringLiteral(": %1 lines, not the element's properties").arg(lines.size()));
        return 0;
    }

    // Has to follow PropsReadMacroLines, which sets CadLastPickModelRef. An empty reference does
    // not convert to a number and is passed on as 0.
    if (CadPlatform == cadUstn && CadUseOle) {
        bool ok = false;
        qint64 modelRef = CadLastPickModelRef.toLongLong(&ok);
        if (!ok)
            modelRef = 0;
        UstnFilePosToHandle(filePos, CadLastPickHandle, modelRef);
        // A cell's symbology is its header's as the macro read it.
        if (!CadLastPickHandle.isEmpty() && type != 2) {
            // Automation values replace the macro's one by one; if a call throws, those not yet
            // replaced stay as the macro wrote them.
            try {
                QVariant element;
                CadHandleToObjectEx(CadLastPickHandle, CadLastPickModelRef, element);
                aOut.Color = OleGet(element, QStringLiteral("Color")).toInt();
                aOut.Weight = OleGet(element, QStringLiteral("LineWeight")).toDouble();
                QString style = OleGet(OleGet(element, QStringLiteral("LineStyle")), QStringLiteral("Name")).toString();
                // The name ByLevel is turned into the text "-1"; other style names are passed on
                // unchanged.
                if (style == QLatin1String("ByLevel"))
                    style = QStringLiteral("-1");
                aOut.LineStyle = style;
            } catch (const std::exception &aError) {
                PropsLog(QString::fromUtf8(aError.what()));
            }
        }
    }
    return wait;
}

// AutoCAD family and IntelliCAD: the entity object's properties.
int PropsAcad(const QString &aPrompt, bool aGiven, QString aHandle, TPickedProps &aOut)
{
    if (!CadUseOle)
        return -100;
    if (!aGiven)
        PickCadEntityEx(aPrompt, CadLastPickY, CadLastPickX, aHandle);
    if (aHandle.isEmpty())
        return 0;
    // Filled apart from the outputs, so an automation error leaves the caller's variables
    // untouched.
    TCadEntityProperties props;
    try {
        const QVariant object = OleCall(CadDocument, QStringLiteral("HandleToObject"), {aHandle});
        GetCadEntityProperties(object, props);
    } catch (const std::exception &aError) {
        PropsLog(aHandle + QStringLiteral(": ") + QString::fromUtf8(aError.what()));
        return 0;
    }
    aOut.Weight = props.Weight;
    aOut.Height = props.Height;
    aOut.Width = props.Width;
    aOut.KindName = props.KindName;
    aOut.Color = props.Color;
    aOut.Justification = props.Reserved;
    aOut.LevelName = props.Layer;
    aOut.LineStyle = props.LineStyle;
    aOut.Font = props.TextStyle;
    aOut.CellName = props.BlockName;
    aOut.TextString = props.Text;
    return 1;
}

// The built-in editor: the entity the user picks in it, read back from its drawing; the colour is
// the drawing's own, as the editor's drawing commands take it.
int PropsEditor(const QString &aPrompt, bool aGiven, QString aHandle, TPickedProps &aOut)
{
    if (!aGiven)
        PickCadEntityEx(aPrompt, CadLastPickY, CadLastPickX, aHandle);
    if (aHandle.isEmpty())
        return 0;
    std::shared_ptr<ICadModelEntity> entity;
    GetCadModelEntityByHandle(aHandle, entity);
    if (!entity)
        return 0;
    entity = PropsFromModelEntity(entity, aOut);
    // Taken from the returned entity, so a complex entity is named after its first member: one
    // that starts with a text is "Text".
    aOut.KindName = PropsModelKindName(entity->Get_EntityType());
    // The handle stays that of the picked entity, even when the properties came from its first
    // member.
    CadLastPickHandle = aHandle;
    CadLastPickColor = aOut.Color;
    return 1;
}

} // namespace

// Several element types share one word, and an unlisted type, -1 included, gives an empty name.
// The words differ partly from PropsModelKindName: "Shape" and "Spline" occur here alone,
// "Ellipse" and "Point" there alone.
QString UstnElementKindName(int aType)
{
    switch (aType) {
    case 2:
    case 35:
        return QStringLiteral("Symbol");
    case 3:
    case 4:
    case 12:
        return QStringLiteral("Line");
    case 6:
    case 14:
        return QStringLiteral("Shape");
    case 7:
    case 17:
        return QStringLiteral("Text");
    case 11:
    case 27:
        return QStringLiteral("Spline");
    case 15:
        return QStringLiteral("Circle");
    case 16:
        return QStringLiteral("Arc");
    default:
        return QString();
    }
}

// Builds the macro as a list of lines. The three literals are inserted as they stand, so they must
// already be quoted for BASIC. The result must always come to 18 lines in the order
// PropsReadMacroLines expects, so both branches of the text test print five lines and both
// branches of the cell test print one. A line added or dropped in one branch would shift every
// later index.
QStringList PickedPropertiesUstnMacro(const QString &aPromptLiteral, const QString &aResultLiteral,
                                      const QString &aMarkerLiteral, bool aV8)
{
    QStringList lines{
        QStringLiteral("Sub Main"),
        QStringLiteral("Dim saveMsgs as Integer"),
        QStringLiteral("Dim elemSet as New MbeElementSet"),
        QStringLiteral("Dim elem as New MbeElement"),
        QStringLiteral("Dim filePos as Long"),
        QStringLiteral("Dim point as MbePoint"),
        QStringLiteral("Dim firstScreenPt as MbePoint"),
        QStringLiteral("Dim view as Integer"),
        QStringLiteral("Dim haveAcceptPoint as Integer"),
        QStringLiteral("dim points() as MbePoint"),
        QStringLiteral("dim iPoint as Integer"),
        QStringLiteral("dim i as Integer"),
        QStringLiteral("Dim continueLocate as Integer"),
        QStringLiteral("Dim s as String"),
        QStringLiteral("Dim elemText as String"),
        QStringLiteral("Dim cmdString as String"),
        QStringLiteral("On Error resume next"),
        QStringLiteral("SaveMsgs=MbeState.messages"),
        QStringLiteral("MbeSendCommand \"NULL\""),
        QStringLiteral("If elemSet.fromSelectionSet (1) = MBE_Success Then"),
        QStringLiteral(" elemSet.clear"),
        QStringLiteral("End If"),
        QStringLiteral("MbeState.messages=0"),
        QStringLiteral("MbeWritePrompt  ") + aPromptLiteral,
        QStringLiteral("MbeStartLocate 0,0,0,FALSE"),
        QStringLiteral("MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput"),
        QStringLiteral(" If MbeState.inputType = MBE_DataPointInput Then"),
        QStringLiteral("  stat = MbeState.getInputDataPoint (point, view, firstScreenPt)"),
        QStringLiteral("  MbeSendLastInput"),
        QStringLiteral(" Else"),
        QStringLiteral("  GoTo Lab1"),
        QStringLiteral(" End If"),
        QStringLiteral(" filePos = elem.fromLocate ()"),
        QStringLiteral(" If filepos>=0 Then"),
        QStringLiteral("if MbeState.locateHeaderFilePos<>MbeState.locateComponentFilePos Then"),
        QStringLiteral(" filePos = elem.fromFile (MbeState.locateHeaderFilePos, MbeState.locateFileNum)"),
        QStringLiteral("End If"),
        QStringLiteral("  Open ") + aResultLiteral + QStringLiteral(" For Output As #1"),
        QStringLiteral("i = -1000"),
        QStringLiteral("i = elem.type"),
        QStringLiteral("print #1,i"),
        QStringLiteral("print #1,Str$(filePos)"),
        QStringLiteral("print #1,Str$(point.x)"),
        QStringLiteral("print #1,Str$(point.y)"),
        QStringLiteral("print #1,Str$(point.z)"),
        QStringLiteral("If (elem.type=MBE_Text) Then"),
        QStringLiteral("print #1,elem.charHeight"),
        QStringLiteral("print #1,elem.charWidth"),
        QStringLiteral("print #1,elem.justification"),
        QStringLiteral("print #1,elem.font"),
        QStringLiteral("status=elem.getString(elemText)"),
        QStringLiteral("print #1,elemText"),
        QStringLiteral("Else"),
        QStringLiteral("print #1,\"-1\""),
        QStringLiteral("print #1,\"-1\""),
        QStringLiteral("print #1,\"-1\""),
        QStringLiteral("print #1,\"-1\""),
        QStringLiteral("print #1,\" \""),
        QStringLiteral("End If"),
        QStringLiteral("If (elem.type=MBE_CellHeader) or (elem.type=MBE_SharedCell) Then"),
        QStringLiteral("print #1,elem.cellName"),
        QStringLiteral("If elem.type = MBE_CellHeader Then"),
        QStringLiteral("stat=elem.nextComponent"),
        QStringLiteral("End If"),
        QStringLiteral("Else"),
        QStringLiteral("print #1,\" \""),
        QStringLiteral("End If"),
        QStringLiteral("print #1,elem.color"),
        QStringLiteral("print #1,elem.level"),
        QStringLiteral("i = 0")};
    // Without V8 these two assignments are left out, but the print lines remain: i prints as 0 and
    // s as an empty line. That keeps style, weight and model at indexes 15 to 17 in both forms.
    if (aV8)
        lines << QStringLiteral("i = elem.levelCode");
    lines << QStringLiteral("print #1,i") << QStringLiteral("s = \"\"");
    if (aV8)
        lines << QStringLiteral("s = elem.levelName");
    // The result file is closed before Lab1, so the marker can reuse file number 1 and come last.
    // A reset or a command jumps to Lab1 and still writes the marker; a command the user typed
    // instead of picking is sent on, so it is not lost.
    lines << QStringLiteral("print #1,s")
          << QStringLiteral("print #1,elem.style")
          << QStringLiteral("print #1,elem.weight")
          << QStringLiteral("If elem.isFromActiveModel Then")
          << QStringLiteral("print #1,0")
          << QStringLiteral("Else")
          << QStringLiteral("print #1,elem.fileNum")
          << QStringLiteral("End If")
          << QStringLiteral("  Close #1")
          << QStringLiteral("  elem.display MBE_NormalDraw")
          << QStringLiteral(" End If")
          << QStringLiteral("Lab1:")
          << QStringLiteral("MbeState.messages   = saveMsgs")
          << QStringLiteral("MbeWriteStatus")
          << QStringLiteral("MbeWritePrompt")
          << QStringLiteral("MbeWriteCommand")
          << QStringLiteral(" If MbeState.inputType = MBE_CommandInput Then")
          << QStringLiteral("  If MbeState.getInputCommand (cmdString) = MBE_Success Then")
          << QStringLiteral("   MbeSendCommand cmdString")
          << QStringLiteral("  End If")
          << QStringLiteral(" Else")
          << QStringLiteral("  MbeStartDefaultCommand")
          << QStringLiteral(" End If")
          << QStringLiteral(" Open ") + aMarkerLiteral + QStringLiteral(" For Output As #1")
          << QStringLiteral(" print #1, \"123\"")
          << QStringLiteral(" Close #1")
          << QStringLiteral("End Sub");
    return lines;
}

// A prompt that starts with "#" names the element and no pick is made: "#1A2" asks for handle 1A2.
// The result is positive on success, 0 when nothing was picked or read or the handle was refused,
// and -100 when the platform or connection offers no road for the request.
int GetPickedEntityProperties(const QString &Prompt, double &Weight, double &Height, double &Width,
                              QString &KindName, int &Color, int &Justification, QString &LevelName,
                              QString &LineStyle, QString &Font, QString &CellName, QString &TextString)
{
    EnsureCadPlatform();
    const bool given = Prompt.startsWith(QLatin1Char('#'));
    const QString handle = given ? Prompt.mid(1) : QString();
    // Cleared before the platform is judged, so even a call answered with -100 leaves no handle or
    // model reference from an earlier pick.
    CadLastPickHandle.clear();
    CadLastPickModelRef.clear();
    // The order must match the fields of TPickedProps. Neighbours of the same type, such as Height
    // and Width, could be swapped without a compile error.
    TPickedProps out{Weight, Height, Width, KindName, Color, Justification, LevelName, LineStyle, Font, CellName,
                     TextString};
    const bool ustn = CadPlatform == cadUstn7 || CadPlatform == cadUstn;
    const bool acad = CadPlatform == cadAcadR14 || CadPlatform == cadAcad || CadPlatform == cadIcad;
    const bool editor = CadPlatform == cadRvxCad;
    if (!ustn && !acad && !editor)
        return -100;

    // A true answer is what obliges this call to disconnect, on the normal way out and in the
    // catch block alike; with false, the connection is left as it is.
    const bool opened = ConnectCad();
    int result = 0;
    try {
        if (ustn) {
            const bool v8 = CadProductVersion >= 8;
            // The macro can locate an element only through the user's pick, so a given handle
            // cannot be served before version 8.
            if (!v8 && given)
                result = -100;
            else if (given && !IsCadHandleText(handle, CadPlatform))
                PropsLog(QStringLiteral("no element id: ") + handle);
            else if (v8)
                result = PropsUstnV8(Prompt, given, handle, out);
            else
                result = PropsUstnMacro(Prompt, out);
        } else if (editor) {
            // A refused handle is logged and result keeps its initial 0, the same answer as an
            // empty pick.
            if (given && !IsCadHandleText(handle, CadPlatform))
                PropsLog(QStringLiteral("no handle: ") + handle);
            else
                result = PropsEditor(Prompt, given, handle, out);
        } else if (!CadUseOle) {
            result = -100;
        } else if (given && !IsCadHandleText(handle, CadPlatform)) {
            PropsLog(QStringLiteral("no handle: ") + handle);
        } else {
            result = PropsAcad(Prompt, given, handle, out);
        }
    } catch (...) {
        // Disconnects before passing the exception on, so a failed road does not leave the
        // connection made here open.
        if (opened)
            DisconnectCad();
        throw;
    }
    if (opened)
        DisconnectCad();
    return result;
}
