/*
 * Places text in whichever CAD program is connected and sets the size and justification that later
 * texts use. DrawCadText asks CadDrawBegin for the program group and hands over to one routine per
 * group, swapping northing and easting where automation takes separate numbers. The MicroStation
 * and AutoCAD routines work by automation or by typed commands; a failed automation call falls
 * back to typing only on the AutoCAD side. SetCadTextSize and SetCadTextJustification leave their
 * values in shared Cached variables, which the AutoCAD roads read while drawing, so they belong
 * before the text they are meant for.
 */
#include "CadDrawTexts.h"

#include "CadActiveProps.h"
#include "CadActiveSettings.h"
#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadDrawLines.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadLinkStartup.h"
#include "CadPropertyCodes.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "RvxUtils.h"

#include <array>
#include <cmath>
#include <numbers>

// The height fixed in the active AutoCAD text style, as last read or set. Negative means not known
// yet; 0 means the style leaves the height open, and then the typed text command has a height
// prompt that must be answered.
double CachedStyleHeight = -1;

namespace {

void TextLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// Raises EOleError itself when the variant holds no object, so callers handle a missing object and
// a refused property in the same catch block.
void OleSet(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    const TAutomationRef object = OleObject(aObject);
    if (!object)
        throw EOleError(aName + QStringLiteral(": no object"));
    object->SetProperty(aName, aValue);
}

// Sets a property whose failure the road passes over.
void OleSetQuietly(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    // Only EOleError is swallowed, and without a log line; use OleSet directly where the caller
    // has to know that the value was not taken.
    try {
        OleSet(aObject, aName, aValue);
    } catch (const EOleError &) {
    }
}

// The dispatch pointer wins over the CadApplication variant when both are there, so the text
// routines here talk to one and the same application object.
QVariant TextUstnApplication()
{
    return CadApplicationDispatch ? OleVariant(CadApplicationDispatch) : CadApplication;
}

// The text style of MicroStation's active settings.
QVariant UstnActiveTextStyle()
{
    return OleGet(OleGet(TextUstnApplication(), QStringLiteral("ActiveSettings")), QStringLiteral("TextStyle"));
}

// Switches the background mask of MicroStation's active text style on for one text and puts every
// value it changed back when it goes, whatever happened in between: a text whose creation failed
// must not leave the user's style masked.
class TUstnBackgroundMask
{
public:
    // Reads each value before overwriting it, because the destructor has nothing else to restore
    // from. The fallbacks for unreadable switches, colours and weight equal the values written
    // here, so the destructor sees no difference and leaves such a property alone.
    TUstnBackgroundMask()
    {
        try {
            FStyle = UstnActiveTextStyle();
        } catch (const EOleError &aError) {
            TextLog("DrawCadText", QStringLiteral("no text style for the mask: ") + aError.Message());
            // FStyle is still invalid at this point, which is what tells the destructor that there
            // is nothing to put back.
            return;
        }
        FWasOn = ReadOr(QStringLiteral("HasBackground"), true).toBool();
        OleSetQuietly(FStyle, QStringLiteral("HasBackground"), true);
        FFillColor = ReadOr(QStringLiteral("BackgroundFillColor"), 255).toInt();
        OleSetQuietly(FStyle, QStringLiteral("BackgroundFillColor"), 255);
        FBorderColor = ReadOr(QStringLiteral("BackgroundBorderColor"), 255).toInt();
        OleSetQuietly(FStyle, QStringLiteral("BackgroundBorderColor"), 255);
        FBorderWeight = ReadOr(QStringLiteral("BackgroundBorderLineWeight"), 0).toInt();
        OleSetQuietly(FStyle, QStringLiteral("BackgroundBorderLineWeight"), 0);
        // The margins are a fifth of the text height around the text.
        bool ok = false;
        const double height = ReadOr(QStringLiteral("Height"), QVariant()).toDouble(&ok);
        const double margin = ok ? height / 5 : 0.3;
        // Read with an invalid fallback instead of a number: an unreadable padding stays invalid
        // and is not written back, since no true earlier value is known.
        FPaddingX = ReadOr(QStringLiteral("BackgroundBorderPaddingX"), QVariant());
        FPaddingY = ReadOr(QStringLiteral("BackgroundBorderPaddingY"), QVariant());
        OleSetQuietly(FStyle, QStringLiteral("BackgroundBorderPaddingX"), margin);
        OleSetQuietly(FStyle, QStringLiteral("BackgroundBorderPaddingY"), margin);
    }
    ~TUstnBackgroundMask()
    {
        // Runs during stack unwinding too, when an automation call throws while the text is being
        // made. It therefore uses only the quiet setter: an exception leaving a destructor would
        // end the program.
        if (!FStyle.isValid())
            return;
        if (!FWasOn)
            OleSetQuietly(FStyle, QStringLiteral("HasBackground"), false);
        // Compared with the value the constructor wrote, so a colour that was 255 before costs no
        // further automation call; the same test serves the border colour and, with 0, the border
        // weight.
        if (FFillColor != 255)
            OleSetQuietly(FStyle, QStringLiteral("BackgroundFillColor"), FFillColor);
        if (FBorderColor != 255)
            OleSetQuietly(FStyle, QStringLiteral("BackgroundBorderColor"), FBorderColor);
        if (FBorderWeight != 0)
            OleSetQuietly(FStyle, QStringLiteral("BackgroundBorderLineWeight"), FBorderWeight);
        // The margins go back always (where they could be read).
        if (FPaddingX.isValid())
            OleSetQuietly(FStyle, QStringLiteral("BackgroundBorderPaddingX"), FPaddingX);
        if (FPaddingY.isValid())
            OleSetQuietly(FStyle, QStringLiteral("BackgroundBorderPaddingY"), FPaddingY);
    }
    // A copy would restore the style a second time, possibly after someone had changed it again,
    // so copying is ruled out.
    TUstnBackgroundMask(const TUstnBackgroundMask &) = delete;
    TUstnBackgroundMask &operator=(const TUstnBackgroundMask &) = delete;

private:
    // A property that raises an error and one that returns an invalid value are treated alike:
    // both give the fallback.
    QVariant ReadOr(const QString &aName, const QVariant &aFallback)
    {
        try {
            const QVariant value = OleGet(FStyle, aName);
            return value.isValid() ? value : aFallback;
        } catch (const EOleError &) {
            return aFallback;
        }
    }

    QVariant FStyle;
    bool FWasOn = true;
    int FFillColor = 255;
    int FBorderColor = 255;
    int FBorderWeight = 0;
    QVariant FPaddingX;
    QVariant FPaddingY;
};

// The text split into its lines: CR LF, CR or LF end a line.
QStringList TextLines(const QString &aText)
{
    // CR LF has to be folded first; replacing CR on its own before that would turn one line end
    // into two and add an empty line. "a\r\nb\rc" gives three lines, a closing line end gives an
    // empty last line, and an empty text gives one empty line.
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// Catches nothing itself: an EOleError from any call passes to DrawUstnText, which logs it and
// reports 0.
int DrawUstnTextByAutomation(const QString &aText, double X, double Y, double Z)
{
    // Declared before the other objects so that it outlives them: the mask settings stay on the
    // active style until the element is created and added, and are put back on return or on an
    // exception.
    std::unique_ptr<TUstnBackgroundMask> mask;
    if (TextBackgroundMask)
        mask = std::make_unique<TUstnBackgroundMask>();
    const QVariant app = TextUstnApplication();
    // The arguments arrive as X northing and Y easting, while the program's x axis is the easting,
    // hence Y before X.
    const QVariant origin = OleCall(app, QStringLiteral("Point3dFromXYZ"), {Y, X, Z});
    const double angle = OleGet(OleGet(app, QStringLiteral("ActiveSettings")), QStringLiteral("Angle")).toDouble();
    const QVariant orientation = OleCall(app, QStringLiteral("Matrix3dFromAxisAndRotationAngle"), {2, angle});
    QVariant element;
    // A text without line ends becomes a simple text element. Either CR or LF is enough to choose
    // the text node, which receives its lines one at a time.
    if (!aText.contains(QLatin1Char('\r')) && !aText.contains(QLatin1Char('\n'))) {
        element = OleCall(app, QStringLiteral("CreateTextElement1"), {QVariant(), aText, origin, orientation});
        if (CadProductVersion >= 10) {
            // CONNECT places the text by its justification: move its origin onto the point asked.
            double ox = 0, oy = 0, oz = 0;
            // Moves by the difference between the wanted and the actual origin: for an easting of
            // 100 and an element origin at 98, the x shift is 2. If the origin cannot be read, the
            // element stays where it was created.
            if (ReadUstnPoint3d(OleGet(element, QStringLiteral("Origin")), ox, oy, oz))
                OleCall(element, QStringLiteral("Move"),
                        {OleCall(app, QStringLiteral("Point3dFromXYZ"), {Y - ox, X - oy, Z - oz})});
        }
    } else {
        element = OleCall(app, QStringLiteral("CreateTextNodeElement1"), {QVariant(), origin, orientation});
        for (const QString &line : TextLines(aText))
            OleCall(element, QStringLiteral("AddTextLine"), {line});
    }
    // The element is not part of the model until this call, so the move and the added lines have
    // to come before it.
    OleCall(OleGet(app, QStringLiteral("ActiveModelReference")), QStringLiteral("AddElement"), {element});
    if (!CadBatchMode)
        OleCall(element, QStringLiteral("Redraw"), {0});
    return 1;
}

// A BASIC string expression of the text: its pieces as BASIC literals, each control character as
// Chr$(n) between them. Empty when a piece cannot be a BASIC literal (a character outside the code
// page).
QString UstnBasicTextExpression(const QString &aText)
{
    // Example: A, a line feed and B become "A" & Chr$(10) & "B". Ordinary characters collect in
    // piece until a control character or the end of the text closes the literal.
    QStringList parts;
    QString piece;
    const auto flush = [&parts, &piece]() -> bool {
        // Nothing is added for an empty piece, so a control character at the start, or two in a
        // row, do not leave empty literals between the Chr$ parts.
        if (piece.isEmpty())
            return true;
        const TCadCommandText literal = CadBasicString(piece);
        if (!literal.Ok()) {
            TextLog("DrawCadText", literal.Refusal);
            return false;
        }
        parts << literal.Text;
        piece.clear();
        return true;
    };
    for (const QChar c : aText) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            if (!flush())
                return QString();
            parts << QStringLiteral("Chr$(%1)").arg(c.unicode());
        } else {
            piece += c;
        }
    }
    if (!flush())
        return QString();
    // An empty text still yields a pair of quotes, because an empty result is how the caller
    // recognises failure.
    return parts.isEmpty() ? QStringLiteral("\"\"") : parts.join(QStringLiteral(" & "));
}

// Chooses between three roads: automation, a single key-in, or a BASIC macro when the text cannot
// stand in a key-in. The automation road does not fall through to the others when it fails; it
// gives 0.
int DrawUstnText(const QString &aText, double X, double Y, double Z)
{
    const QString point = CadDrawPoint(X, Y, Z, CadS(6));
    TCadDrawConnection connection;
    int result = 0;
    if (CadDrawUstnAutomation()) {
        try {
            result = DrawUstnTextByAutomation(aText, X, Y, Z);
        } catch (const EOleError &aError) {
            TextLog("DrawCadText", aError.Message());
            result = 0;
        }
    } else {
        const TCadCommandText value = CadKeyinValue(aText, TCadUnicodeEscapes::Written);
        if (value.Ok()) {
            result = SendCadCommandEx(QStringLiteral("P,PTEXT;T,") + value.Text + QStringLiteral(";xy=") + point +
                                          QStringLiteral(";null"),
                                      true);
        } else {
            // A ";" would end the key-in and a control character the line: the text goes as a BASIC
            // string in a macro, where it is only ever a text.
            const QString text = UstnBasicTextExpression(aText);
            // The text has no BASIC form, so nothing is sent and the last created element is not
            // noted either.
            if (text.isEmpty())
                return 0;
            // The macro needs the three numbers separately, so the comma-separated point built for
            // the key-in is taken apart again. This relies on CadDrawPoint writing x, y and z in
            // that order with commas between them.
            const QStringList coordinates = point.split(QLatin1Char(','));
            // The line list is shared, so it is emptied first; lines left by an earlier macro
            // would otherwise run in front of this one. The # after each coordinate marks it as a
            // BASIC double.
            UstnMacroLines.clear();
            UstnMacroLines << QStringLiteral("Sub main") << QStringLiteral("Dim Point As MbePoint")
                           << QStringLiteral("MbeSendCommand \"P,PTEXT\"") << QStringLiteral("MbeSendKeyin ") + text
                           << QStringLiteral("Point.x = ") + coordinates.value(0) + QLatin1Char('#')
                           << QStringLiteral("Point.y = ") + coordinates.value(1) + QLatin1Char('#')
                           << QStringLiteral("Point.z = ") + coordinates.value(2) + QLatin1Char('#')
                           << QStringLiteral("MbeSendDataPoint Point, 1%") << QStringLiteral("MbeSendCommand \"null\"")
                           << QStringLiteral("End Sub");
            result = RunCollectedUstnMacro();
        }
    }
    // Only after a positive result, since otherwise the last element in the drawing would be some
    // earlier one and not this text.
    if (result > 0)
        CadDrawNoteLastCreated();
    return result;
}

// The typed text command: its tokens, each what one Enter ends.
QStringList AcadTypedTextTokens(const QString &aText, double X, double Y, double Z, bool aMulti)
{
    // The tokens must follow the order of the command's prompts: justification, point, height,
    // rotation, text. CachedStyleHeight has to be current before this runs, because it decides
    // whether the height prompt is answered; a missing or surplus token would shift the later
    // answers to the wrong prompts.
    const TCadTextJustificationRow row = CadTextJustificationRow(CachedTextJustification);
    QStringList tokens{aMulti ? QStringLiteral("_TEXT") : QStringLiteral("_-TEXT")};
    // L is the command's own default and needs no option. Code 10 adds _J and _MC.
    if (row.TypedOption != QLatin1String("L"))
        tokens << QStringLiteral("_J") << QStringLiteral("_") + row.TypedOption;
    tokens << CadDrawPoint(X, Y, Z, CadS(6));
    if (CachedStyleHeight == 0)
        tokens << QString(); // the height prompt takes the current TEXTSIZE
    // The sign is turned because the active angle runs the opposite way to the command's rotation:
    // 30 is typed as -30, the same direction as the 330 degrees DrawAcadText sets by automation.
    tokens << CadNumberText(-CadActiveAngle, CadS(8));
    if (aMulti) {
        // Each line is one token, and the empty token after them is the extra Enter that ends the
        // command's request for further lines.
        tokens << aText.split(QLatin1Char('\r'));
        tokens << QString();
    } else {
        tokens << aText;
    }
    return tokens;
}

// The same command typed: a blank after the command's name, every other token ended by CR.
QString AcadTypedTextCommand(const QStringList &aTokens)
{
    QString command = aTokens.first();
    qsizetype i = 1;
    // With a justification the command begins "_-TEXT _J", CR, "_MC", CR, and the loop goes on at
    // token 3. Without one the loop starts at token 1, right after the CR that ends the command's
    // name. Empty tokens become a bare CR, which accepts a prompt's default.
    if (aTokens.size() > 2 && aTokens.at(1) == QLatin1String("_J")) {
        command += QStringLiteral(" _J\r") + aTokens.at(2);
        i = 3;
    }
    command += QLatin1Char('\r');
    for (; i < aTokens.size(); ++i)
        command += aTokens.at(i) + QLatin1Char('\r');
    return command;
}

// The style height step of the typed road: a style of fixed height would take the height prompt
// away, so its height is set to 0 first.
void AcadFreeStyleHeight()
{
    // In batch mode a height once read or set is reused for the following texts, which saves the
    // automation calls; outside batch mode the style is looked at for each text.
    if (CachedStyleHeight >= 0 && CadBatchMode)
        return;
    bool done = false;
    QVariant style;
    if (CadUseOle) {
        try {
            style = OleGet(CadDocument, QStringLiteral("ActiveTextStyle"));
            CachedStyleHeight = OleGet(style, QStringLiteral("Height")).toDouble();
            done = true;
        } catch (const EOleError &aError) {
            TextLog("DrawCadText", aError.Message());
        }
    }
    // A fixed height equal to the wanted text height may stay: the text comes out right and no
    // height prompt appears. With the style at 3 and the text at 2.5, the style is opened to 0 and
    // the token list then answers the height prompt.
    if (CachedStyleHeight > 0 && CachedTextHeight > 0 && CachedStyleHeight != CachedTextHeight && style.isValid()) {
        OleSetQuietly(style, QStringLiteral("Height"), 0.0);
        CachedStyleHeight = 0;
        done = true;
    }
    if (!done) {
        // Reached when the style could not be read by automation. The "0" answers the height
        // prompt of the style command, and the empty strings accept what the other prompts offer.
        RunLispProgram(QStringLiteral("(command \".style\" \"\" \"\" \"0\" \"\" \"\" \"\" \"\" \"\")"));
        CachedStyleHeight = 0;
    }
}

// A count that cannot be read is 0, so the comparison in DrawAcadTextTyped still works on a
// number.
int AcadModelSpaceCount()
{
    try {
        return OleGet(OleGet(CadDocument, QStringLiteral("ModelSpace")), QStringLiteral("count")).toInt();
    } catch (const EOleError &) {
        return 0;
    }
}

// The typed road for AutoCAD-like programs, used when automation is not available or placed
// nothing. It gets the original text, with CR between the lines.
int DrawAcadTextTyped(const QString &aText, double X, double Y, double Z)
{
    // Taken before anything is sent; comparing it with the later count shows whether a new entity
    // really appeared.
    const int before = CadUseOle ? AcadModelSpaceCount() : 0;
    // Must run before the tokens are built, because it settles CachedStyleHeight and with it
    // whether a height answer belongs in the list.
    AcadFreeStyleHeight();
    const bool multi = aText.contains(QLatin1Char('\r'));
    const QStringList tokens = AcadTypedTextTokens(aText, X, Y, Z, multi);
    bool unsafe = false;
    // One line that cannot be typed as it stands sends the whole text through the LISP expression,
    // as the tokens form a single command.
    for (const QString &line : multi ? aText.split(QLatin1Char('\r')) : QStringList{aText})
        unsafe = unsafe || CadTypedValueIsUnsafe(line);
    int result = 0;
    if (unsafe) {
        // Typed, the text would be read as AutoLISP or end the command early: as strings of one
        // (command ...) expression it is only ever the text.
        const QString expression = CadLispCommandExpression(tokens, TCadUnicodeEscapes::Written);
        if (expression.isEmpty())
            return 0;
        result = SendCadCommand(expression + QLatin1Char('\r'));
    } else {
        result = SendCadCommand(AcadTypedTextCommand(tokens));
    }
    if (CadUseOle) {
        // Which item is the last depends on the program's item base: found out, not assumed.
        DetectIcadItemIndexBase();
        try {
            const QVariant modelSpace = OleGet(CadDocument, QStringLiteral("ModelSpace"));
            const int count = OleGet(modelSpace, QStringLiteral("count")).toInt();
            // LastCreatedHandle changes only if the model space grew. With 5 entities the last one
            // is item 4 for an item base of 0 and item 5 for a base of 1.
            if (count > before)
                LastCreatedHandle =
                    OleGet(OleCall(modelSpace, QStringLiteral("Item"), {count - 1 + CadIcadItemBase}), QStringLiteral("handle"))
                        .toString();
        } catch (const EOleError &) {
        }
    }
    return result;
}

// The background mask of a multi-line text, through LISP: the fill's scale and the text's width;
// when that cannot be done, the whole mask.
void AcadMaskByLisp(const QVariant &aText, bool aFillSet)
{
    // The handle is what lets LISP find the entity that automation created, through handent;
    // without it the mask is given up and the text stays as it is.
    QString handle;
    try {
        handle = OleGet(aText, QStringLiteral("handle")).toString();
    } catch (const EOleError &aError) {
        TextLog("DrawCadText", aError.Message());
        return;
    }
    const TCadCommandText literal = CadLispString(handle, TCadUnicodeEscapes::Refused);
    if (!literal.Ok())
        return;
    const QString start = QStringLiteral("(setq en (handent ") + literal.Text;
    // The substitutions change only pairs the entity already has, which is why this short form is
    // tried only after BackgroundFill was accepted. If the program does not report success, the
    // full form below is run.
    if (aFillSet && RunLispProgram(start + QStringLiteral(") eg (entget en) eg (subst (cons 45 1.07) (assoc 45 eg) eg) eg "
                                                          "(subst (cons 41 0) (assoc 41 eg) eg)) (entmod eg)\r")) > 0)
        return;
    // Here the mask's pairs are appended, since without an accepted BackgroundFill there may be
    // none to substitute. Only the width pair, 41, is still replaced, and entupd refreshes the
    // entity on screen.
    RunLispProgram(start + QStringLiteral(") eg (entget en) mask_list (list (cons 63 9) (cons 90 3) (cons 421 13158600) "
                                          "(cons 45 1.07) (cons 441 0)) eg (subst (cons 41 0) (assoc 41 eg) eg) eg "
                                          "(append eg mask_list)) (entmod eg) (entupd en)\r"));
}

// During the automation road, result 0 means nothing is placed, 1 that the text is placed, and 2
// that it was created at the origin and still has to be moved. Whatever ends at 0 goes to the
// typed command.
int DrawAcadText(const QString &aText, double X, double Y, double Z)
{
    TCadDrawConnection connection;
    int result = 0;
    if (CadUseOle && CadPlatform != cadAcadR14) {
        bool multi = aText.contains(QLatin1Char('\r'));
        QString text = aText;
        if (multi)
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // In batch mode a known positive height is trusted without asking the program. Otherwise
        // TEXTSIZE is read, as the user may have changed it since the last text.
        if (!(CachedTextHeight > 0 && CadBatchMode)) {
            try {
                const double h = OleCall(CadDocument, QStringLiteral("GetVariable"), {QStringLiteral("TEXTSIZE")}).toDouble();
                if (!(CachedTextHeight > 0) || CachedTextHeight != h) {
                    // A width belongs to the height it was set with. Once TEXTSIZE differs, the
                    // old ratio no longer applies, and a width of 0 switches the scale factor off
                    // further down.
                    CachedTextHeight = h;
                    CachedTextWidth = 0;
                }
            } catch (const EOleError &aError) {
                TextLog("DrawCadText", aError.Message());
            }
        }
        // For these programs the text is created at the origin, then turned and justified there,
        // and finally moved to its point as a whole.
        const bool atOrigin =
            CadPlatform == cadIcad && (CadIcadPointObjects || CadProgramName == QLatin1String("GstarCAD"));
        QVariant p;
        QVariant at;
        QVariant modelSpace;
        // If any of these calls fails, modelSpace stays invalid, both creation steps are skipped
        // and the typed command takes over.
        try {
            p = CadDrawAutomationPoint(X, Y, Z);
            at = atOrigin ? MakeCadPointVariant(0, 0, 0) : p;
            modelSpace = OleGet(OleGet(CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("ModelSpace"));
        } catch (const EOleError &aError) {
            TextLog("DrawCadText", aError.Message());
        }
        // This version draws no mask: the text goes without one.
        if (CadVersion == 223)
            TextBackgroundMask = false;
        QVariant e;
        // A single line with a mask is created as multi-line text too, because the mask is applied
        // to that kind of entity.
        if (modelSpace.isValid() && (multi || TextBackgroundMask)) {
            try {
                e = OleCall(modelSpace, QStringLiteral("AddMText"), {at, CachedTextHeight, text});
                result = atOrigin ? 2 : 1;
            } catch (const EOleError &aError) {
                TextLog("DrawCadText", aError.Message());
            }
            if (result > 0) {
                FixIcadEntityProperties(e);
                if (CadPlatform == cadIcad)
                    OleSetQuietly(e, QStringLiteral("Height"), CachedTextHeight);
                if (TextBackgroundMask) {
                    bool fillSet = true;
                    try {
                        OleSet(e, QStringLiteral("BackgroundFill"), true);
                    } catch (const EOleError &) {
                        fillSet = false;
                    }
                    AcadMaskByLisp(e, fillSet);
                }
                // From here on multi describes the entity that was made, not the text: a masked
                // single line must be justified by its attachment point.
                multi = true;
            }
        }
        // Also the fallback when AddMText failed. A simple text holds one line, so line ends
        // become blanks: "A" and "B" on two lines are drawn as "A B".
        if (modelSpace.isValid() && result == 0) {
            multi = false;
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            try {
                e = OleCall(modelSpace, QStringLiteral("AddText"), {text, at, CachedTextHeight});
                result = atOrigin ? 2 : 1;
            } catch (const EOleError &aError) {
                TextLog("DrawCadText", aError.Message());
            }
            if (result > 0) {
                FixIcadEntityProperties(e);
                try {
                    // Copied from the active style; a program without the property keeps the angle
                    // the entity was created with.
                    OleSet(e, QStringLiteral("ObliqueAngle"),
                           OleGet(OleGet(CadDocument, QStringLiteral("ActiveTextStyle")), QStringLiteral("ObliqueAngle")));
                } catch (const EOleError &) {
                }
            }
        }
        if (result > 0) {
            // A width of 2 with a height of 2.5 gives a factor of 0.8. Zero or negative values
            // mean no width was chosen, and the style's own factor stays.
            if (CachedTextHeight > 0 && CachedTextWidth > 0)
                OleSetQuietly(e, QStringLiteral("ScaleFactor"), CachedTextWidth / CachedTextHeight);
            // The property wants radians counted counter-clockwise: an active angle of 30 becomes
            // 330 degrees, about 5.76.
            OleSetQuietly(e, QStringLiteral("Rotation"), (360 - CadActiveAngle) * std::numbers::pi / 180);
            if (CachedTextJustification != 0) {
                const TCadTextJustificationRow row = CadTextJustificationRow(CachedTextJustification);
                if (multi) {
                    // With a mask the width was already handled through group 41 in
                    // AcadMaskByLisp.
                    if (!TextBackgroundMask)
                        OleSetQuietly(e, QStringLiteral("Width"), 0.0);
                    OleSetQuietly(e, QStringLiteral("AttachmentPoint"), row.AttachmentPoint);
                    // Set again after the attachment point, so that the newly chosen corner or
                    // centre lies on the wanted point. A text waiting at the origin gets there by
                    // its move instead.
                    if (result != 2)
                        OleSetQuietly(e, QStringLiteral("InsertionPoint"), p);
                } else {
                    try {
                        OleSet(e, QStringLiteral("Alignment"), row.Alignment);
                    } catch (const EOleError &) {
                        // For programs that do not accept the combined Alignment property, the
                        // same row supplies the vertical and horizontal parts separately.
                        OleSetQuietly(e, QStringLiteral("VerticalAlignment"), row.VerticalAlignment);
                        OleSetQuietly(e, QStringLiteral("HorizontalAlignment"), row.HorizontalAlignment);
                    }
                    if (atOrigin) {
                        try {
                            OleCall(e, QStringLiteral("Update"));
                        } catch (const EOleError &) {
                        }
                    } else {
                        // With an alignment other than left, this point and not the insertion
                        // point fixes where the text lies, so it is set after the alignment.
                        OleSetQuietly(e, QStringLiteral("TextAlignmentPoint"), p);
                    }
                }
            }
            if (result == 2) {
                try {
                    // Comes after rotation and justification, so the finished text is shifted from
                    // the origin to its point in one step.
                    OleCall(e, QStringLiteral("Move"), {MakeCadPointVariant(0, 0, 0), p});
                    result = 1;
                } catch (const EOleError &aError) {
                    // A text left at the origin is no text at its point: it goes, and the typed
                    // command draws it where it belongs.
                    TextLog("DrawCadText", aError.Message());
                    try {
                        OleCall(e, QStringLiteral("Delete"));
                    } catch (const EOleError &) {
                    }
                    result = 0;
                }
            }
            if (result > 0) {
                try {
                    OleCall(e, QStringLiteral("Update"));
                } catch (const EOleError &) {
                }
                // Batch mode leaves LastCreatedHandle untouched here, which spares one automation
                // call per text.
                if (!CadBatchMode) {
                    try {
                        LastCreatedHandle = OleGet(e, QStringLiteral("handle")).toString();
                    } catch (const EOleError &) {
                    }
                }
            }
        }
    }
    // Passes aText and not the local copy, since the typed command splits its lines at CR and the
    // copy has had them replaced.
    if (result == 0)
        result = DrawAcadTextTyped(aText, X, Y, Z);
    return result;
}

int DrawTurboCadText(const QString &aText, double X, double Y, double Z)
{
    TCadDrawConnection connection;
    try {
        double height = CachedTextHeight;
        // A cached height of 0 means none has been set, so the height is taken from the drawing's
        // own properties.
        if (height == 0)
            height = OleGet(OleCall(OleGet(CadDocument, QStringLiteral("Properties")), QStringLiteral("Item"), {283}),
                            QStringLiteral("value"))
                         .toDouble();
        OleCall(OleGet(CadDocument, QStringLiteral("Graphics")), QStringLiteral("AddText"),
                {aText, Y, X, Z, height, CadActiveAngle, QVariant(), QVariant(), 0});
    } catch (const EOleError &aError) {
        TextLog("DrawCadText", aError.Message());
    }
    return 0;
}

int DrawDesignCadText(const QString &aText, double X, double Y, double Z)
{
    TCadDrawConnection connection;
    try {
        // Silent mode is switched on before the point and the text are handed over, and the
        // command point has to be set before Draw uses it.
        OleSet(CadDocument, QStringLiteral("SilentMode"), true);
        const QVariant text = OleGet(CadDocument, QStringLiteral("Text"));
        const QVariant points = OleGet(CadDocument, QStringLiteral("CmdPoints"));
        if (CadDcadNoBoundingBox)
            OleCall(points, QStringLiteral("SetCommandPoint"), {Y, X});
        else
            OleCall(points, QStringLiteral("SetCommandPoint"), {Y, X, Z});
        OleSet(text, QStringLiteral("Text"), aText);
        OleCall(text, QStringLiteral("Draw"));
    } catch (const EOleError &aError) {
        TextLog("DrawCadText", aError.Message());
    }
    // The program is never left silent, whatever failed.
    OleSetQuietly(CadDocument, QStringLiteral("SilentMode"), false);
    return 0;
}

int DrawCorelDrawText(const QString &aText, double X, double Y)
{
    TCadDrawConnection connection;
    try {
        OleCall(OleGet(CadDocument, QStringLiteral("ActiveLayer")), QStringLiteral("CreateArtisticText"), {Y, X, aText});
        // The new text is the active shape after its creation; it is deselected so that it does
        // not stay selected in the user's drawing. The elevation plays no part on this road.
        OleSet(OleGet(CadDocument, QStringLiteral("ActiveShape")), QStringLiteral("Selected"), false);
    } catch (const EOleError &aError) {
        TextLog("DrawCadText", aError.Message());
    }
    return 0;
}

} // namespace

TCadTextJustificationRow CadTextJustificationRow(int aCode)
{
    // A row's position is its code, so rows must not be moved or removed. Codes 3 to 5 have no
    // justification of their own and repeat the bottom-left default.
    static const std::array<TCadTextJustificationRow, 15> rows{{
        {-1, -1, -1, -1, QStringLiteral("L"), QStringLiteral("leftdescender")},
        {1, 0, 1, 8, QStringLiteral("C"), QStringLiteral("centerdescender")},
        {2, 0, 2, 9, QStringLiteral("R"), QStringLiteral("rightdescender")},
        {0, 0, 0, 1, QStringLiteral("BL"), QString()},
        {0, 0, 0, 1, QStringLiteral("BL"), QString()},
        {0, 0, 0, 1, QStringLiteral("BL"), QString()},
        {6, 3, 0, 1, QStringLiteral("TL"), QStringLiteral("lefttop")},
        {7, 3, 1, 2, QStringLiteral("TC"), QStringLiteral("centertop")},
        {8, 3, 2, 3, QStringLiteral("TR"), QStringLiteral("righttop")},
        {9, 2, 0, 4, QStringLiteral("ML"), QStringLiteral("leftcenter")},
        {10, 2, 1, 5, QStringLiteral("MC"), QStringLiteral("centercenter")},
        {11, 2, 2, 6, QStringLiteral("MR"), QStringLiteral("rightcenter")},
        {12, 1, 0, 7, QStringLiteral("BL"), QStringLiteral("leftbottom")},
        {13, 1, 1, 8, QStringLiteral("BC"), QStringLiteral("centerbottom")},
        {14, 1, 2, 9, QStringLiteral("BR"), QStringLiteral("rightbottom")},
    }};
    // A code outside 0 to 14 gets row 3, the bottom-left default: 20 does, and so does -1, which
    // SetCadTextJustification turns into 0 before storing it.
    return aCode >= 0 && aCode < int(rows.size()) ? rows[size_t(aCode)] : rows[3];
}

int DrawCadText(const QString &aText, double X, double Y, double Z)
{
    switch (CadDrawBegin()) {
    case TCadDrawGroup::Ustn:
        return DrawUstnText(aText, X, Y, Z);
    case TCadDrawGroup::Acad:
        // AutoCAD R14 places no texts.
        if (CadPlatform == cadAcadR14)
            return CadDrawUnsupported;
        return DrawAcadText(aText, X, Y, Z);
    case TCadDrawGroup::TurboCad:
        return DrawTurboCadText(aText, X, Y, Z);
    case TCadDrawGroup::DesignCad:
        return DrawDesignCadText(aText, X, Y, Z);
    case TCadDrawGroup::CorelDraw:
        return DrawCorelDrawText(aText, X, Y);
    case TCadDrawGroup::None:
        break;
    }
    return CadDrawUnsupported;
}

// On MicroStation a negative height, width or slant means that this setting is left as it is. The
// AutoCAD side sends only the height; the width takes effect later, as the scale factor in
// DrawAcadText. The result is 1 for MicroStation and 0 for the other groups.
int SetCadTextSize(double aHeight, double aWidth, double aSlant)
{
    int result = 0;
    switch (CadDrawBegin(false)) {
    case TCadDrawGroup::Ustn: {
        TCadDrawConnection connection;
        bool done = false;
        if (CadDrawUstnAutomation()) {
            try {
                const QVariant style = UstnActiveTextStyle();
                if (aHeight >= 0)
                    OleSet(style, QStringLiteral("Height"), aHeight);
                if (aWidth >= 0)
                    OleSet(style, QStringLiteral("Width"), aWidth);
                if (aSlant >= 0)
                    OleSet(style, QStringLiteral("Slant"), aSlant);
                // Reached only when all requested values were accepted. If one was refused, the
                // key-in below sends the full set again, including those already taken.
                done = true;
            } catch (const EOleError &aError) {
                TextLog("SetCadTextSize", aError.Message());
            }
        }
        if (!done) {
            // Only the requested values are sent, joined by semicolons into one key-in; with none
            // requested, nothing is sent.
            QStringList parts;
            if (aHeight >= 0)
                parts << QStringLiteral("th=") + CadNumberText(aHeight, CadS(7));
            if (aWidth >= 0)
                parts << QStringLiteral("tw=") + CadNumberText(aWidth, CadS(7));
            if (aSlant >= 0)
                parts << QStringLiteral("active txslant ") + CadNumberText(aSlant, CadS(7));
            if (!parts.isEmpty())
                SendCadCommand(parts.join(QLatin1Char(';')));
        }
        result = 1;
        break;
    }
    case TCadDrawGroup::Acad:
        // In batch mode an unchanged height is not sent again, which matters when many texts of
        // one size follow each other.
        if (!(CadBatchMode && aHeight == CachedTextHeight)) {
            TCadDrawConnection connection;
            bool done = false;
            if (CadDrawAcadAutomation()) {
                try {
                    OleCall(CadDocument, QStringLiteral("SetVariable"), {QStringLiteral("TEXTSIZE"), aHeight});
                    done = true;
                } catch (const EOleError &aError) {
                    TextLog("SetCadTextSize", aError.Message());
                }
            }
            if (!done)
                SendCadCommand(CadCommandPrefix + QStringLiteral("_TEXTSIZE ") + CadNumberText(aHeight, CadF(6)) +
                               QLatin1Char('\r'));
        }
        break;
    default:
        break;
    }
    // Stored for each group, whether or not the program took the values, because the drawing
    // routines read these variables and not the arguments.
    CachedTextHeight = aHeight;
    CachedTextWidth = aWidth;
    return result;
}

int SetCadTextJustification(int aCode)
{
    // Both -1 and 0 stand for the default left justification, and 0 is the form that is stored.
    const int code = aCode == -1 ? 0 : aCode;
    int result = 0;
    // Only MicroStation is told at once. On the AutoCAD side the stored code is applied to each
    // text as it is drawn.
    if (CadDrawBegin(false) == TCadDrawGroup::Ustn) {
        TCadDrawConnection connection;
        bool done = false;
        if (CadDrawUstnAutomation()) {
            try {
                const QVariant style = UstnActiveTextStyle();
                OleSet(style, QStringLiteral("Justification"), TextJustificationToUstn(code));
                // Read back from the style instead of converted again, so single-line texts and
                // text nodes share whatever value the program accepted.
                OleSet(style, QStringLiteral("NodeJustification"), OleGet(style, QStringLiteral("Justification")));
                done = true;
            } catch (const EOleError &aError) {
                TextLog("SetCadTextJustification", aError.Message());
            }
        }
        if (!done) {
            // A version that cannot be read counts as a new one.
            if (CadProductVersion > 8.11f || CadProductVersion <= 0) {
                // The newer key-in takes the justification by name: code 10 sends
                // singlelinejust=centercenter.
                SendCadCommand(QStringLiteral("textstyleset singlelinejust=") + CadTextJustificationRow(code).UstnName);
            } else {
                // The older key-in takes short codes. Codes 0 to 2 are the baseline positions and
                // come from this list, so 1 sends CB; the others are converted by
                // TextJustificationToCode.
                static const QStringList baseline{QStringLiteral("LB"), QStringLiteral("CB"), QStringLiteral("RB")};
                SendCadCommand(QStringLiteral("active txj=") +
                               (code >= 0 && code <= 2 ? baseline.at(code) : TextJustificationToCode(code)));
            }
        }
        result = 1;
    }
    CachedTextJustification = qint16(code);
    return result;
}

void GetCadActiveTextStyleName(QString &aName)
{
    // Cleared at the start and again on an error, so the caller gets a full name or an empty
    // string, not one left over or half built.
    aName.clear();
    EnsureCadPlatform();
    TCadDrawConnection connection;
    try {
        if (CadDrawUstnAutomation()) {
            const QVariant font = OleGet(OleGet(TextUstnApplication(), QStringLiteral("ActiveSettings")), QStringLiteral("Font"));
            // MicroStation gives the active font's number and name, such as "3 Engineering", while
            // the AutoCAD branch gives the style's name alone; code that takes the string apart
            // must know which program it came from.
            aName = QString::number(OleGet(font, QStringLiteral("ID")).toLongLong()) + QLatin1Char(' ') +
                    OleGet(font, QStringLiteral("Name")).toString();
        } else if (CadDrawAcadAutomation()) {
            aName = OleGet(OleGet(CadDocument, QStringLiteral("ActiveTextStyle")), QStringLiteral("Name")).toString();
        }
    } catch (const EOleError &aError) {
        TextLog("GetCadActiveTextStyleName", aError.Message());
        aName.clear();
    }
}
