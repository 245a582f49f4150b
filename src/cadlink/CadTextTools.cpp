/*
 * Works on texts and blocks of an open CAD drawing through automation: it switches text
 * backgrounds, shows or hides entities, moves a text into a block attribute and builds an AutoLISP
 * program that turns attributes into texts. The public functions check the platform and hand the
 * work to the helpers in the unnamed namespace, or to a LISP program where automation is not used.
 * Failures of automation arrive as exceptions, and the place of each catch decides whether one
 * property, one entity or the whole pass is given up. Loops over selection sets and model space
 * need DetectIcadItemIndexBase to run first, because their indexes build on CadIcadItemBase.
 */
#include "CadTextTools.h"

#include "AutomationRuntime.h"
#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadEntityXdata.h"
#include "CadLinkStartup.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "Lang.h"

#include <QStringList>

namespace {

// Opens the connection for one tool and closes it at the end when the tool opened it.
class TToolConnection
{
public:
    // FOpened keeps the result of ConnectCad, so a tool called while a connection is already open
    // does not close it for its caller.
    TToolConnection() : FOpened(ConnectCad()) {}
    // Runs on every way out of a tool, early returns and exceptions included, so no return path
    // has to disconnect by itself.
    ~TToolConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    // A copy would carry the same FOpened and disconnect a second time.
    TToolConnection(const TToolConnection &) = delete;
    TToolConnection &operator=(const TToolConnection &) = delete;

private:
    bool FOpened;
};

// Sets one automation property. A variant that holds no object raises EOleError with the
// property's name, so callers handle it in the same catch as a refusal by the CAD program.
void SetProp(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    const TAutomationRef object = OleObject(aObject);
    if (!object)
        throw EOleError(QStringLiteral("%1: no object").arg(aName));
    object->SetProperty(aName, aValue);
}

// Copies a property where the CAD program allows it: a refusal leaves the target as it was.
void CopyPropQuietly(const QVariant &aFrom, const QVariant &aTo, const QString &aName)
{
    // Reading and writing share one try: a property missing on the source is passed over just like
    // one the target refuses. Use it for properties the result can do without; SetProp is for
    // those whose failure must stop the caller.
    try {
        SetProp(aTo, aName, OleGet(aFrom, aName));
    } catch (...) {
    }
}

// The platforms whose objects the selection set, Visible and block attribute code below is written
// for. The public functions test it before they touch such objects.
bool AcadFamily()
{
    return CadPlatform == cadAcad || CadPlatform == cadIcad;
}

// Looks a message up by its key; the second argument is the text handed over as its default.
QString Msg(const char *aKey, const QString &aDefault)
{
    return TranslateUserMsg(QLatin1String(aKey), aDefault);
}

void Prompt(const QString &aText)
{
    ShowCadPrompt(QString(), aText);
}

// The count replaces the %s mark, so a translation has to keep that mark to show it: 3 with the
// default text gives "Przetworzono 3 elementów."
QString ProcessedMessage(int aCount)
{
    return Msg("msgProcessedElements", QStringLiteral("Przetworzono %s elementów."))
        .replace(QLatin1String("%s"), QString::number(aCount));
}

// MicroStation V8: the text style background of the selected text elements.
void UstnTextMask(bool On)
{
    // Three separate facts: processed counts rewritten texts, any tells that the selection had at
    // least one element of whatever kind, and failed keeps an error before the first element from
    // being reported as an empty selection.
    int processed = 0;
    bool any = false;
    bool failed = false;
    try {
        const QVariant model = OleGet(CadApplication, QStringLiteral("ActiveModelReference"));
        const QVariant elements = OleCall(model, QStringLiteral("GetSelectedElements"));
        // MoveNext has to come before each Current, the first one included, and its false result
        // ends the loop.
        while (OleCall(elements, QStringLiteral("MoveNext")).toBool()) {
            any = true;
            const QVariant element = OleGet(elements, QStringLiteral("Current"));
            // Other elements are skipped but have already set any, so a selection without texts
            // reports 0 processed elements and not an empty selection.
            if (!OleCall(element, QStringLiteral("IsTextElement")).toBool())
                continue;
            const QVariant text = OleCall(element, QStringLiteral("AsTextElement"));
            const QVariant style = OleGet(text, QStringLiteral("TextStyle"));
            SetProp(style, QStringLiteral("HasBackground"), On);
            // Colours and line weight are written only when the background is switched on;
            // switching it off leaves the stored values as they were.
            if (On) {
                SetProp(style, QStringLiteral("BackgroundFillColor"), 255);
                SetProp(style, QStringLiteral("BackgroundBorderColor"), 255);
                SetProp(style, QStringLiteral("BackgroundBorderLineWeight"), 0);
            }
            // The changes so far are in the style object. It has to be assigned back to the text,
            // and Rewrite then has to store the element in the design file; without these two
            // steps the drawing keeps the old look.
            SetProp(text, QStringLiteral("TextStyle"), style);
            OleCall(text, QStringLiteral("Rewrite"));
            ++processed;
        }
    } catch (const EOleError &aError) {
        // The try surrounds the whole loop, so the first failure ends the pass. Elements rewritten
        // before it stay changed, and their number is still shown after the failure message.
        DebugLog(QStringLiteral("SetMTextBackgroundMask: ") + aError.Message());
        Prompt(Msg("msgMaskNotModified", QStringLiteral("Nie mogę zmienić maski. Przerwano przetwarzanie.")));
        failed = true;
    }
    if (!any && !failed) {
        Prompt(Msg("msgNoElementsSelected", QStringLiteral("Nie zaznaczono żadnych elementów.")));
        return;
    }
    Prompt(ProcessedMessage(processed));
}

// The index of the i-th item (from 1) of a selection set: in set order on the IntelliCAD family
// and Bricscad, last first elsewhere.
int SelectionIndex(int i, int aCount, bool aInOrder)
{
    // With three items and a base of 0 the ordered walk gives 0, 1, 2, and with a base of 1 it
    // gives 1, 2, 3. The other walk gives 2, 1, 0: it counts from zero and does not use
    // CadIcadItemBase.
    return aInOrder ? CadIcadItemBase + i - 1 : aCount - i;
}

void AcadTextMask(bool On)
{
    QVariant set;
    int count = 0;
    // On false there is no set to walk, and the function leaves before the call that frees it.
    if (!GetCadSelectionSet(set, count)) {
        Prompt(Msg("msgNoMTextSelected", QStringLiteral("Nie zaznaczono żadnych MTextów.")));
        return;
    }
    // Must come before the first SelectionIndex, which reads CadIcadItemBase for the ordered walk.
    DetectIcadItemIndexBase();
    const bool inOrder = CadProgramName == QLatin1String("Bricscad") || CadPlatform == cadIcad;
    int processed = 0;
    for (int i = 1; i <= count; ++i) {
        // The try is inside the loop, so an item without the property costs only itself and is not
        // counted. With five selected items of which two are multiline texts, the message gives 2.
        try {
            const QVariant item = OleCall(set, QStringLiteral("Item"), {SelectionIndex(i, count, inOrder)});
            SetProp(item, QStringLiteral("BackgroundFill"), On);
            ++processed;
        } catch (...) {
            // Not a multiline text: it has no background.
        }
    }
    Prompt(ProcessedMessage(processed));
    // The set is released only after the last item has been read from it. The try in the loop
    // swallows whatever an item raises, so the loop cannot skip this call.
    FreeCadSelectionSet(set);
}

// The attributes of a block reference as the array road gives them; raises when the program
// gives no array.
QVariantList AttributeArray(const QVariant &aBlockRef)
{
    // The raise below is a signal as well as an error: AttachTextToBlockAttribute catches it and
    // tries the collection road. A string is refused by its own test, whatever canConvert says
    // about it.
    const QVariant attributes = OleCall(aBlockRef, QStringLiteral("GetAttributes"));
    if (VarIsOleObject(attributes) || !attributes.canConvert<QVariantList>() || attributes.typeId() == QMetaType::QString)
        throw EOleError(QStringLiteral("GetAttributes: no array"));
    return attributes.toList();
}

// The comparison is exact and case-sensitive, so the caller has to pass the tag as the block
// stores it.
bool TagMatches(const QVariant &aAttribute, const QString &aTag)
{
    return OleGet(aAttribute, QStringLiteral("TagString")).toString() == aTag;
}

// For the two listed versions the block is regenerated by a LISP call sent to the command line,
// where a handle of 2A gives (entupd (handent "2A")). The closing carriage return enters the line.
// Other versions redraw through the object's own Update.
void RefreshBlock(const QVariant &aBlockRef)
{
    if (CadVersion == 222 || CadVersion == 223) {
        const QString handle = OleGet(aBlockRef, QStringLiteral("Handle")).toString();
        SendCadCommand(QStringLiteral("(entupd (handent \"") + handle + QStringLiteral("\"))\r"));
    } else
        OleCall(aBlockRef, QStringLiteral("Update"));
}

// The array road: true when an attribute took the text.
bool AttachByArray(const QString &Tag, const QVariant &BlockRef, QVariant &Text)
{
    // A block without attributes gives false and not an exception, so the collection road is not
    // tried for it; the same holds when no tag matches.
    if (!OleGet(BlockRef, QStringLiteral("HasAttributes")).toBool())
        return false;
    for (const QVariant &attribute : AttributeArray(BlockRef)) {
        if (!TagMatches(attribute, Tag))
            continue;
        // These five are required: a failure raises and leaves the text undeleted, so the
        // collection road or the link can still use it.
        for (const char *name : {"Layer", "color", "Height", "rotation", "TextString"})
            SetProp(attribute, QLatin1String(name), OleGet(Text, QLatin1String(name)));
        // Alignment goes over before the points, because it decides which of the two points places
        // the text.
        for (const char *name : {"Alignment", "StyleName", "ScaleFactor", "ObliqueAngle"})
            CopyPropQuietly(Text, attribute, QLatin1String(name));
        SetProp(attribute, QStringLiteral("InsertionPoint"), OleGet(Text, QStringLiteral("InsertionPoint")));
        CopyPropQuietly(Text, attribute, QStringLiteral("TextAlignmentPoint"));
        // Deleting comes after all the copying, since every value is read from the text itself.
        // Nothing may read the old text below this line.
        OleCall(Text, QStringLiteral("Delete"));
        // The text lives in the attribute from here on: a failed redraw does not undo that.
        Text = attribute;
        // This inner catch must stay: an exception passing out of here would make the caller start
        // the collection road with a text that is already deleted.
        try {
            OleCall(attribute, QStringLiteral("Update"));
            RefreshBlock(BlockRef);
        } catch (const EOleError &aError) {
            DebugLog(QStringLiteral("AttachTextToBlockAttribute: ") + aError.Message());
        }
        return true;
    }
    return false;
}

// The collection road, for programs whose GetAttributes gives a collection.
bool AttachByCollection(const QString &Tag, const QVariant &BlockRef, QVariant &Text)
{
    const QVariant attributes = OleCall(BlockRef, QStringLiteral("GetAttributes"));
    const int count = OleGet(attributes, QStringLiteral("Count")).toInt();
    int base = 0;
    // Finds whether the collection counts from 0 or 1 by asking for item 0. With three attributes
    // the loop then reads 0 to 2 or 1 to 3. An empty collection may also end up with base 1, which
    // does no harm because the loop does not run.
    try {
        OleCall(attributes, QStringLiteral("Item"), {0});
    } catch (...) {
        base = 1;
    }
    for (int i = 0; i < count; ++i) {
        const QVariant attribute = OleCall(attributes, QStringLiteral("Item"), {base + i});
        if (!TagMatches(attribute, Tag))
            continue;
        SetProp(attribute, QStringLiteral("Layer"), OleGet(Text, QStringLiteral("Layer")));
        // The colour goes through the entity colour helpers here, while the array road copies the
        // color property directly.
        SetCadEntityColor(attribute, GetCadEntityColor(Text));
        SetProp(attribute, QStringLiteral("Height"), OleGet(Text, QStringLiteral("Height")));
        SetProp(attribute, QStringLiteral("rotation"), OleGet(Text, QStringLiteral("rotation")));
        SetProp(attribute, QStringLiteral("TextString"), OleGet(Text, QStringLiteral("TextString")));
        if (CadProgramName == QLatin1String("progeCAD"))
            OleCall(attribute, QStringLiteral("Update"));
        for (const char *name : {"Alignment", "StyleName", "ScaleFactor", "ObliqueAngle"})
            CopyPropQuietly(Text, attribute, QLatin1String(name));
        // Moved by the point its alignment places it by.
        bool aligned = false;
        try {
            // Read from the attribute after the alignment was copied, so it reflects what the
            // attribute really accepted. Both values 0 mean plain left alignment on the baseline,
            // where the insertion point places the text; anything else is placed by the alignment
            // point.
            aligned = OleGet(attribute, QStringLiteral("VerticalAlignment")).toInt() != 0
                      || OleGet(attribute, QStringLiteral("HorizontalAlignment")).toInt() != 0;
        } catch (...) {
            aligned = false;
        }
        const QString point = aligned ? QStringLiteral("TextAlignmentPoint") : QStringLiteral("InsertionPoint");
        // The attribute is shifted by the difference of the two points: from (10, 20) to a text at
        // (12, 25) it moves by (2, 5). Both have to be the same kind of point, or the shift would
        // include the distance between insertion and alignment point.
        OleCall(attribute, QStringLiteral("Move"), {OleGet(attribute, point), OleGet(Text, point)});
        OleCall(Text, QStringLiteral("Delete"));
        // From here Text stands for the attribute, as on the array road, and a failed redraw below
        // is only logged so that the result stays true.
        Text = attribute;
        try {
            OleCall(attribute, QStringLiteral("Update"));
            OleCall(BlockRef, QStringLiteral("Update"));
        } catch (const EOleError &aError) {
            DebugLog(QStringLiteral("AttachTextToBlockAttribute: ") + aError.Message());
        }
        return true;
    }
    return false;
}

} // namespace

// Gives -100 when the platform has no automation or is of another kind, and 0 otherwise. The 0
// does not tell whether anything was changed: an empty selection or a refused change reaches the
// user only as a prompt.
int SetMTextBackgroundMask(bool On)
{
    EnsureCadPlatform();
    if (!CadUseOle)
        return -100;
    TToolConnection connection;
    if (CadPlatform == cadUstn)
        UstnTextMask(On);
    else if (AcadFamily())
        AcadTextMask(On);
    else
        return -100;
    return 0;
}

// Makes every entity of model space visible, not only those hidden by HideSelectedCadEntities.
// Gives -100 on another platform, 0 without an automation connection and 1 after the pass.
int ShowAllCadEntities()
{
    EnsureCadPlatform();
    if (!AcadFamily())
        return -100;
    TToolConnection connection;
    if (ConnectCadOle() <= 0)
        return 0;
    DetectIcadItemIndexBase();
    int count = 0;
    try {
        count = OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
    } catch (...) {
        // A count that cannot be read is taken as 0, so the loop is skipped and the result is
        // still 1.
        count = 0;
    }
    for (int i = 1; i <= count; ++i) {
        // An entity that refuses the change is passed over and the pass goes on with the next one.
        try {
            SetProp(OleCall(CadModelSpace, QStringLiteral("Item"), {CadIcadItemBase + i - 1}), QStringLiteral("Visible"), true);
        } catch (...) {
        }
    }
    return 1;
}

// Gives -100 on another platform, 0 when there is no selection set, and 1 after the pass, even if
// some entities refused to be hidden.
int HideSelectedCadEntities()
{
    TToolConnection connection;
    if (!AcadFamily())
        return -100;
    QVariant set;
    int count = 0;
    if (!GetCadSelectionSet(set, count))
        return 0;
    DetectIcadItemIndexBase();
    for (int i = 1; i <= count; ++i) {
        QVariant item;
        try {
            item = OleCall(set, QStringLiteral("Item"), {SelectionIndex(i, count, CadPlatform == cadIcad)});
        } catch (...) {
            // An item that cannot be fetched ends the walk, whereas one that is fetched but
            // refuses to be hidden is merely skipped below.
            break;
        }
        try {
            SetProp(item, QStringLiteral("Visible"), false);
        } catch (...) {
        }
    }
    // The set stays: the hidden entities stay selected.
    return 1;
}

// True only when an attribute took over the text; Text then refers to that attribute and the
// original is deleted. In the other case the text stays in the drawing, and with LinkWhenMissing
// it gets a link to the block, but the result is false with or without the link.
bool AttachTextToBlockAttribute(const QString &Tag, bool LinkWhenMissing, const QVariant &BlockRef, QVariant &Text)
{
    if (AcadFamily()) {
        try {
            // The second road is reached only through an exception. A plain false means the
            // attributes could be read and none had the tag, so a second search would find nothing
            // new.
            if (AttachByArray(Tag, BlockRef, Text))
                return true;
        } catch (const EOleError &aError) {
            DebugLog(QStringLiteral("AttachTextToBlockAttribute: ") + aError.Message());
            try {
                if (AttachByCollection(Tag, BlockRef, Text))
                    return true;
            } catch (const EOleError &aSecond) {
                DebugLog(QStringLiteral("AttachTextToBlockAttribute: ") + aSecond.Message());
            }
        }
    }
    if (!LinkWhenMissing)
        return false;
    QString handle;
    // The link is the block's handle in the text's extended data: a block with handle 2A gives
    // LINK=2A. Without a handle nothing is written.
    GetCadEntityHandle(BlockRef, handle);
    if (!handle.isEmpty())
        WriteCadEntityXdata(Text, CadXdataAppId, QStringLiteral("LINK=") + handle);
    return false;
}

// Builds the program text and sends nothing. An empty result means that one of the messages could
// not be written as a LISP string, so callers must test for it before running the program.
QString ExplodeBlockAttributesLispProgram(const QString &Title)
{
    const QString title = Title.isEmpty() ? QStringLiteral("Przetwarzanie atrybutów bloków na teksty") : Title;
    const QString all = Msg("msgAll", QStringLiteral("Wszystkie"));
    const QString selected = Msg("msgSelected", QStringLiteral("Zaznaczone"));
    const QString yes = Msg("msgYes", QStringLiteral("Tak"));
    const QString no = Msg("msgNo", QStringLiteral("No"));
    const QString selectBlocks = Msg("msgSelectBlocks", QStringLiteral("Wybierz bloki"));
    const QString invisibleQuery =
        Msg("msgProcessInvisibleAttributesQuery", QStringLiteral("Przetwarzać atrybuty niewidoczne?"));
    const QString processedAttributes = Msg("msgProcessedAttributes", QStringLiteral("Przetworzone atrybuty"));
    const QString processedBlocks = Msg("msgProcessedBlocks", QStringLiteral("Przetworzone bloki"));

    // Every text as a LISP string; one that cannot be written stops the whole program.
    bool ok = true;
    // The lambda holds ok by reference: one refused text sets it to false for good, while the
    // remaining texts are still converted, so the log names every refusal and not just the first.
    const auto lisp = [&ok](const QString &aText) {
        const TCadCommandText text = CadLispString(aText, TCadUnicodeEscapes::Written);
        if (!text.Ok()) {
            DebugLog(QStringLiteral("ExplodeBlockAttributesToTexts: ") + text.Refusal);
            ok = false;
        }
        return text.Text;
    };
    // The program compares the user's answer with these same strings, so the keyword list and the
    // comparison must come from one translation.
    const QString allKeyword = lisp(all);
    const QString selectedKeyword = lisp(selected);
    const QString yesKeyword = lisp(yes);
    // initget takes its keywords separated by spaces, as in "Wszystkie Zaznaczone". A translation
    // of any of these four words must therefore be a single word, or it would split into two
    // keywords.
    const QString choice = lisp(all + QLatin1Char(' ') + selected);
    const QString answer = lisp(yes + QLatin1Char(' ') + no);
    const QString firstPrompt = lisp(QLatin1Char('\n') + title + QStringLiteral(": ") + all + QStringLiteral("/[") + selected +
                                     QStringLiteral("]: "));
    const QString selectPrompt = lisp(QLatin1Char('\n') + selectBlocks + QStringLiteral("..."));
    const QString invisiblePrompt = lisp(QLatin1Char('\n') + invisibleQuery + QLatin1Char(' ') + no + QStringLiteral("\\[") +
                                         yes + QStringLiteral("]: "));
    const QString attributesLabel = lisp(QLatin1Char('\n') + processedAttributes + QStringLiteral(": "));
    const QString blocksLabel = lisp(QLatin1Char(' ') + processedBlocks + QStringLiteral(": "));
    if (!ok)
        return QString();

    // EXBLK opens an undo group, installs its error handler, saves the listed system variables and
    // asks for all or selected blocks; a bare Enter means selected. Both the normal end and the
    // handler go through exblk:restore, which puts the variables back and closes the group. An
    // attribute is deleted only after its text has been made, and it is counted only when both
    // steps succeed. Empty attributes are left alone, and the question about invisible ones comes
    // at most once per run, at the first such attribute. The last line starts the command as soon
    // as the program is loaded.
    const QStringList lines{
        // Commands go through command-s where the program has it.
        QStringLiteral("(defun exblk:cmd (args) (if command-s (apply 'command-s args) (apply 'vl-cmdf args)))"),
        QStringLiteral("(defun exblk:restore ()"),
        QStringLiteral("  (mapcar '(lambda (n v) (if (= n \"CELTYPE\") (exblk:cmd (list \"_.-LINETYPE\" \"_S\" v \"\")) (setvar n v)))"),
        QStringLiteral("          exblk:vars exblk:saved)"),
        QStringLiteral("  (exblk:cmd '(\"_.UCS\" \"_W\"))"),
        QStringLiteral("  (exblk:cmd '(\"_.UNDO\" \"_end\"))"),
        QStringLiteral("  (setq *error* exblk:olderr))"),
        QStringLiteral("(defun exblk:error (msg)"),
        QStringLiteral("  (if (/= msg exblk:cancel) (princ (strcat \"\\n*\" msg \"*\")))"),
        QStringLiteral("  (exblk:restore)"),
        QStringLiteral("  (princ))"),
        QStringLiteral("(defun exblk:copy (from to prop)"),
        QStringLiteral("  (vl-catch-all-apply '(lambda () (vlax-put-property to prop (vlax-get-property from prop)))))"),
        QStringLiteral("(defun exblk:totext (att / txt)"),
        QStringLiteral("  (setq txt (vla-AddText exblk:ms (vla-get-TextString att) (vla-get-InsertionPoint att) (vla-get-Height att)))"),
        QStringLiteral("  (foreach prop '(\"Alignment\" \"Backward\" \"Layer\" \"Linetype\" \"LinetypeScale\" \"Lineweight\""),
        QStringLiteral("                 \"ObliqueAngle\" \"Rotation\" \"ScaleFactor\" \"StyleName\" \"Thickness\" \"UpsideDown\")"),
        QStringLiteral("    (exblk:copy att txt prop))"),
        QStringLiteral("  (if (= (vla-get-Alignment att) acAlignmentLeft)"),
        QStringLiteral("    (vla-put-InsertionPoint txt (vla-get-InsertionPoint att))"),
        QStringLiteral("    (vla-put-TextAlignmentPoint txt (vla-get-TextAlignmentPoint att)))"),
        QStringLiteral("  (vla-Update txt))"),
        QStringLiteral("(defun exblk:wanted (att)"),
        QStringLiteral("  (if (and (= (vla-get-Invisible att) :vlax-true) (not exblk:asked))"),
        QStringLiteral("    (progn"),
        QStringLiteral("      (initget ") + answer + QLatin1Char(')'),
        QStringLiteral("      (setq exblk:invisible (= (getkword ") + invisiblePrompt + QStringLiteral(") ") + yesKeyword +
            QStringLiteral(") exblk:asked T)))"),
        QStringLiteral("  (and (or (= (vla-get-Invisible att) :vlax-false) exblk:invisible) (/= (vla-get-TextString att) \"\")))"),
        QStringLiteral("(defun EXBLK (/ ss i blk ans atts)"),
        QStringLiteral("  (vl-load-com)"),
        QStringLiteral("  (setq exblk:app (vlax-get-acad-object)"),
        QStringLiteral("        exblk:doc (vla-get-ActiveDocument exblk:app)"),
        QStringLiteral("        exblk:ms (vla-get-ModelSpace exblk:doc)"),
        QStringLiteral("        exblk:cancel (if (= (vla-get-LocaleId exblk:app) 1045) \"Funkcja anulowana\" \"Function cancelled\")"),
        QStringLiteral("        exblk:asked nil exblk:invisible nil atts 0)"),
        QStringLiteral("  (setvar \"CMDECHO\" 0)"),
        QStringLiteral("  (setvar \"TILEMODE\" 1)"),
        QStringLiteral("  (exblk:cmd '(\"_.UNDO\" \"_begin\"))"),
        QStringLiteral("  (setq exblk:olderr *error* *error* exblk:error)"),
        QStringLiteral("  (setq exblk:vars '(\"CLAYER\" \"OSMODE\" \"BLIPMODE\" \"ATTDIA\" \"REGENMODE\" \"SNAPBASE\" \"SNAPANG\""),
        QStringLiteral("                     \"CECOLOR\" \"CELTYPE\" \"FILEDIA\" \"CELWEIGHT\")"),
        QStringLiteral("        exblk:saved (mapcar 'getvar exblk:vars))"),
        QStringLiteral("  (setvar \"CELTYPE\" \"BYLAYER\")"),
        QStringLiteral("  (setvar \"CELWEIGHT\" -1)"),
        QStringLiteral("  (setvar \"PLINETYPE\" 0)"),
        QStringLiteral("  (initget ") + choice + QLatin1Char(')'),
        QStringLiteral("  (setq ans (getkword ") + firstPrompt + QStringLiteral("))"),
        QStringLiteral("  (if (null ans) (setq ans ") + selectedKeyword + QStringLiteral("))"),
        QStringLiteral("  (if (= ans ") + allKeyword + QLatin1Char(')'),
        QStringLiteral("    (setq ss (ssget \"_X\" (list (cons 0 \"INSERT\"))))"),
        QStringLiteral("    (progn (princ ") + selectPrompt + QStringLiteral(") (setq ss (ssget (list (cons 0 \"INSERT\"))))))"),
        QStringLiteral("  (if ss"),
        QStringLiteral("    (progn"),
        QStringLiteral("      (setq i 0)"),
        QStringLiteral("      (while (< i (sslength ss))"),
        QStringLiteral("        (setq blk (vlax-ename->vla-object (ssname ss i)) i (1+ i))"),
        QStringLiteral("        (if (= (vla-get-HasAttributes blk) :vlax-true)"),
        QStringLiteral("          (foreach att (vlax-invoke blk 'GetAttributes)"),
        QStringLiteral("            (if (and (exblk:wanted att)"),
        QStringLiteral("                     (not (vl-catch-all-error-p (vl-catch-all-apply '(lambda () (exblk:totext att) (vla-Delete att))))))"),
        QStringLiteral("              (setq atts (1+ atts))))))"),
        QStringLiteral("      (princ (strcat ") + attributesLabel + QStringLiteral(" (itoa atts) ") + blocksLabel +
            QStringLiteral(" (itoa (sslength ss)) \"\\n\"))))"),
        QStringLiteral("  (exblk:restore)"),
        QStringLiteral("  (princ))"),
        QStringLiteral("(defun C:EXBLK () (EXBLK))"),
        QStringLiteral("(EXBLK)"),
    };
    // Carriage returns stand between the lines only, so the final (EXBLK) carries none of its own.
    return lines.join(QLatin1Char('\r'));
}

// Starts the conversion inside the CAD program, where the user answers its questions. It gives no
// result: another platform or a program that could not be built ends it without a message to the
// user.
void ExplodeBlockAttributesToTexts(const QString &Title)
{
    EnsureCadPlatform();
    if (!AcadFamily())
        return;
    const QString program = ExplodeBlockAttributesLispProgram(Title);
    if (!program.isEmpty())
        RunLispProgram(program);
}
