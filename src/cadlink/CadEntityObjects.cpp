/*
 * Turns entity handles into automation objects and back, and reads, counts, selects, moves and
 * deletes entities and changes their text. Callers usually resolve a handle with CadHandleToObject
 * and pass the resulting variant on; the routines then branch on the shared CadPlatform and
 * CadUseOle. Automation failures arrive as exceptions, which most routines turn into an empty
 * result or a code, while GetCadEntityText and the MicroStation part of SetCadEntityText let them
 * through. A handle passes EntityLispHandle before it enters a LISP program.
 * DetectIcadItemIndexBase has to run before an Item call that adds CadIcadItemBase, and a
 * TEntityConnection keeps the link open for the routines that create one.
 */
#include "CadEntityObjects.h"

#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadEntityProperties.h"
#include "CadLinkEditor.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "DebugLog.h"

namespace {

// An empty text gives true, so callers that need at least one character test for emptiness
// themselves.
bool AllOf(const QString &aText, bool (*aAccept)(QChar))
{
    for (const QChar c : aText)
        if (!aAccept(c))
            return false;
    return true;
}

// Compares plain ASCII ranges, because the character classes of QChar also accept digits and
// letters of other scripts.
bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool IsDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The bound of 128 keeps out letters of other scripts. Spaces, quotes, parentheses and semicolons
// are refused too, so an accepted name cannot end early and start another LISP expression.
bool IsSymbolChar(QChar c)
{
    return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("$_-*:.!").contains(c);
}

} // namespace

// Checks only the form of the text, not whether such an entity exists. EntityLispHandle relies on
// it before it puts a handle between quotes.
bool IsCadHandleText(const QString &aHandle, int aPlatform)
{
    switch (aPlatform) {
    case cadAcadR14:
    case cadAcad:
    case cadIcad:
    case cadRvxCad:
        // Sixteen hexadecimal digits are 64 bits, the full width of a handle.
        return !aHandle.isEmpty() && aHandle.size() <= 16 && AllOf(aHandle, IsHexDigit);
    case cadUstn7:
    case cadUstn: {
        // One leading minus is taken off before counting, so a lone "-" leaves no digits and is
        // refused. Nineteen digits is the length of the largest signed 64-bit number; the value
        // itself is not range-checked.
        const QString digits = aHandle.startsWith(QLatin1Char('-')) ? aHandle.mid(1) : aHandle;
        return !digits.isEmpty() && digits.size() <= 19 && AllOf(digits, IsDecimalDigit);
    }
    // An unknown platform has no handle form, so every text is refused.
    default:
        return false;
    }
}

bool IsLispSymbolText(const QString &aName)
{
    if (aName.isEmpty() || aName.size() > 255 || !AllOf(aName, IsSymbolChar))
        return false;
    bool number = false;
    aName.toDouble(&number);
    return !number;
}

// Finds the object of a handle. When there is no automation, the platform has no branch here, or
// the lookup fails, Obj is the integer 1 instead of an object; a failed lookup is also logged.
void CadHandleToObjectEx(const QVariant &aHandle, const QString &aModelRefP, QVariant &Obj)
{
    Obj = 1;
    if (!CadUseOle)
        return;
    const QString handle = aHandle.toString();
    try {
        if (CadPlatform == cadAcad || CadPlatform == cadIcad) {
            Obj = OleCall(CadDocument, QStringLiteral("HandleToObject"), {handle});
        } else if (CadPlatform == cadUstn) {
            // Element ids are 64-bit, so the decimal text first goes through the application's own
            // DLong conversion.
            const QVariant id = OleCall(CadApplication, QStringLiteral("DLongFromString"), {handle});
            bool refOk = false;
            // The model reference is a decimal pointer value. Empty text, text that is no number,
            // and 0 all select the active model.
            const qint64 modelRefP = aModelRefP.trimmed().toLongLong(&refOk);
            const QVariant model =
                refOk && modelRefP != 0
                    ? OleCall(CadApplication, QStringLiteral("MdlGetModelReferenceFromModelRefP"), {modelRefP})
                    : OleGet(CadApplication, QStringLiteral("ActiveModelReference"));
            Obj = OleCall(model, QStringLiteral("GetElementByID"), {id});
        }
    } catch (const std::exception &e) {
        Obj = 1;
        DebugLog(QStringLiteral("CadHandleToObject(%1): %2").arg(handle, QString::fromLocal8Bit(e.what())));
    }
}

// The empty model reference makes CadHandleToObjectEx search the active model on MicroStation.
void CadHandleToObject(const QVariant &aHandle, QVariant &Obj)
{
    CadHandleToObjectEx(aHandle, QString(), Obj);
}

// The reverse of CadHandleToObject: a decimal id on MicroStation, the object's own handle
// elsewhere. An object that cannot be read gives an empty text, not an exception.
void GetCadEntityHandle(const QVariant &aObj, QString &Handle)
{
    Handle.clear();
    try {
        if (CadPlatform == cadUstn)
            Handle = OleCall(CadApplication, QStringLiteral("DLongToString"), {OleGet(aObj, QStringLiteral("ID"))})
                         .toString();
        else
            Handle = OleGet(aObj, QStringLiteral("handle")).toString();
    } catch (...) {
        Handle.clear();
    }
}

// Finds out by trial whether Item counts from 0 or 1 in this IntelliCAD and stores the answer in
// CadIcadItemBase, which is added to each index passed to Item.
void DetectIcadItemIndexBase()
{
    // Reset first, so that other platforms, the two versions excluded below and an empty drawing
    // all end with base 0.
    CadIcadItemBase = 0;
    if (CadPlatform != cadIcad || CadVersion == 222 || CadVersion == 223)
        return;
    int count = 0;
    try {
        count = OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
    } catch (...) {
        count = 0;
    }
    // Without an entity there is nothing to probe: Item(0) would fail under either way of
    // counting.
    if (count <= 0)
        return;
    try {
        const QVariant document = OleGet(CadApplication, QStringLiteral("ActiveDocument"));
        const QVariant item = OleCall(OleGet(document, QStringLiteral("ModelSpace")), QStringLiteral("Item"), {0});
        // Some programs answer Item(0) with an object that has no handle instead of raising an
        // error; both outcomes mean that counting starts at 1.
        if (OleGet(item, QStringLiteral("handle")).toString().isEmpty())
            CadIcadItemBase = 1;
    } catch (...) {
        CadIcadItemBase = 1;
    }
}

// Escapes a path for use inside a LISP string; the surrounding quotes are left to the caller.
QString EscapeLispPath(const QString &aPath)
{
    QString escaped = aPath;
    // Backslashes go first. For a"b this order gives a\"b; the other way round, the backslash
    // added before the quote would be doubled to a\\"b, and the string would end at the quote.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return escaped;
}

// ---------------------------------------------------------------------------------------------
// Single entities, lists of handles and selection sets

namespace {

// The connection of one routine: opened here only when no caller holds it, and closed then.
class TEntityConnection
{
public:
    TEntityConnection() : FOpened(ConnectCad()) {}
    ~TEntityConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    // A copy would carry FOpened along and disconnect a second time.
    TEntityConnection(const TEntityConnection &) = delete;
    TEntityConnection &operator=(const TEntityConnection &) = delete;

private:
    bool FOpened;
};

// Writes a property of the object a variant holds; raises EOleError when it holds none.
void EntitySet(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    // A variant without an object, such as the 1 left by a failed CadHandleToObjectEx, raises
    // here, so callers handle it like any other automation error.
    const TAutomationRef object = OleObject(aObject);
    if (!object)
        throw EOleError(aName + QStringLiteral(": no object"));
    object->SetProperty(aName, aValue);
}

void EntityLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// Leaves out cadAcadR14 and cadRvxCad, although their handles have the same form; routines that
// serve those name them separately.
bool EntityIsAcadFamily()
{
    return CadPlatform == cadAcad || CadPlatform == cadIcad;
}

// The AutoCAD family over automation: the roads of the entity objects.
bool EntityAcadOle()
{
    return CadUseOle && EntityIsAcadFamily();
}

// MicroStation V8 over automation.
bool EntityUstnOle()
{
    return CadUseOle && CadPlatform == cadUstn;
}

// Lets automation errors through, so it is called inside the callers' try blocks.
QVariant EntityUstnModel()
{
    return OleGet(CadApplication, QStringLiteral("ActiveModelReference"));
}

// The element of the MicroStation handle (a decimal id) in the active model; raises when none.
QVariant EntityUstnElement(const QString &aHandle)
{
    const QVariant id = OleCall(CadApplication, QStringLiteral("DLongFromString"), {aHandle});
    return OleCall(EntityUstnModel(), QStringLiteral("GetElementByID"), {id});
}

// The handle as a LISP string literal, or empty (with the reason logged) when it is no handle
// of the platform: nothing else ever enters a LISP text.
QString EntityLispHandle(const char *aWhere, const QString &aHandle)
{
    if (!IsCadHandleText(aHandle, CadPlatform)) {
        EntityLog(aWhere, QStringLiteral("\"%1\" is no entity handle; nothing sent").arg(aHandle));
        return QString();
    }
    // Quotes are enough here: an accepted handle holds only digits, the letters A to F and perhaps
    // a leading minus, so nothing needs escaping.
    return QLatin1Char('"') + aHandle + QLatin1Char('"');
}

// The text of the handle's entity replaced through its entity list (group 1), then redrawn.
QString EntitySetTextLisp(const QString &aLispHandle, const QString &aLispText)
{
    const QString entity = QStringLiteral("(handent ") + aLispHandle + QLatin1Char(')');
    // subst swaps the old group 1 pair, found by assoc, for the new one in the entity list; entmod
    // writes the list back and entupd redraws. aLispText goes in as it is and must already be a
    // valid LISP expression.
    return QStringLiteral("(entmod (subst (cons 1 ") + aLispText + QStringLiteral(") (assoc 1 (entget ") + entity +
           QStringLiteral(")) (entget ") + entity + QStringLiteral(")))(entupd ") + entity + QStringLiteral(")\r");
}

} // namespace

// Obj is an invalid variant when the drawing is empty or the read fails, so callers can test it
// with isValid.
void GetLastCadEntityObject(QVariant &Obj)
{
    Obj = QVariant();
    const TEntityConnection connection;
    try {
        if (EntityAcadOle()) {
            // The index of the last entity depends on the base: with five entities it is Item(4)
            // for base 0 and Item(5) for base 1.
            DetectIcadItemIndexBase();
            const int count = OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
            if (count > 0)
                Obj = OleCall(CadModelSpace, QStringLiteral("Item"), {count - 1 + CadIcadItemBase});
        } else if (EntityUstnOle()) {
            const QVariant cache = OleGet(EntityUstnModel(), QStringLiteral("GraphicalElementCache"));
            Obj = OleCall(cache, QStringLiteral("GetLastValidElement"));
        }
    } catch (...) {
        Obj = QVariant();
    }
    // A call can succeed and still return something that is no object; that counts as nothing
    // found.
    if (!VarIsOleObject(Obj))
        Obj = QVariant();
}

void GetLastCadEntityHandle(QString &Handle)
{
    Handle.clear();
    // One connection for both steps: MicroStation writes the id through its application object.
    const TEntityConnection connection;
    QVariant object;
    GetLastCadEntityObject(object);
    if (object.isValid())
        GetCadEntityHandle(object, Handle);
}

// Keeps three cases apart from a real count, which may be 0: -100 for an unsupported platform, -1
// without automation, and -1 also when the read fails.
int GetCadEntityCount()
{
    const TEntityConnection connection;
    if (!EntityIsAcadFamily() && CadPlatform != cadUstn)
        return -100;
    if (!CadUseOle)
        return -1;
    try {
        if (CadPlatform == cadUstn)
            return OleGet(OleGet(EntityUstnModel(), QStringLiteral("GraphicalElementCache")), QStringLiteral("Count"))
                .toInt();
        DetectIcadItemIndexBase();
        return OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
    } catch (...) {
        return -1;
    }
}

// Gives the model reference only for an element of an attachment. Empty text stands for the active
// model, so the result can go unchanged into CadHandleToObjectEx as aModelRefP.
void GetUstnElementModelRef(const QVariant &aObj, QString &Text)
{
    Text.clear();
    if (!EntityUstnOle())
        return;
    try {
        const QVariant model = OleGet(aObj, QStringLiteral("ModelReference"));
        if (OleGet(model, QStringLiteral("IsAttachment")).toBool())
            Text = QString::number(OleCall(model, QStringLiteral("MdlModelRefP")).toLongLong());
    } catch (...) {
        Text.clear();
    }
}

// Automation errors reach the caller, for example when the entity has no text property. Without
// automation, and on platforms outside both branches, Text stays empty.
void GetCadEntityText(const QVariant &aObj, QString &Text)
{
    Text.clear();
    if (!CadUseOle)
        return;
    if (EntityIsAcadFamily())
        Text = OleGet(aObj, QStringLiteral("TextString")).toString();
    else if (CadPlatform == cadUstn)
        Text = OleGet(aObj, QStringLiteral("Text")).toString();
}

void SetCadEntityText(const QVariant &aObj, const QString &aText)
{
    if (!CadUseOle)
        return;
    if (CadPlatform == cadUstn) {
        EntitySet(aObj, QStringLiteral("Text"), aText);
        // Setting the property changes only the element object in memory; Rewrite stores it in the
        // design file, and the redraw then shows it.
        OleCall(aObj, QStringLiteral("Rewrite"));
        OleCall(aObj, QStringLiteral("Redraw"), {0});
        return;
    }
    if (!EntityIsAcadFamily())
        return;
    try {
        EntitySet(aObj, QStringLiteral("TextString"), aText);
        OleCall(aObj, QStringLiteral("Update"));
        return;
    } catch (...) {
        // Only IntelliCAD goes on to the LISP road below; for cadAcad the routine ends here.
        if (CadPlatform != cadIcad)
            return;
    }
    // IntelliCAD refuses some texts through automation: the entity list takes them.
    QString handle;
    // LISP needs the handle, not the object. If it cannot be read it is empty, and
    // EntityLispHandle then refuses it, so nothing is sent.
    GetCadEntityHandle(aObj, handle);
    const QString lispHandle = EntityLispHandle("SetCadEntityText", handle);
    if (lispHandle.isEmpty())
        return;
    const TCadCommandText text = CadLispString(aText, TCadUnicodeEscapes::Written);
    // A text that cannot be written as a LISP string is logged with the reason and not sent.
    if (!text.Ok()) {
        EntityLog("SetCadEntityText", text.Refusal);
        return;
    }
    RunLispProgram(EntitySetTextLisp(lispHandle, text.Text));
}

// On the automation platforms true means only that the change was attempted, since
// SetCadEntityText reports no result. For cadRvxCad, false means that there is no editor or
// document, or that the handle names no text entity.
bool SetCadEntityTextByHandle(const QString &aHandle, const QString &aText)
{
    if (CadPlatform != cadRvxCad) {
        QVariant object;
        CadHandleToObject(aHandle, object);
        SetCadEntityText(object, aText);
        return true;
    }
    // The editor has no automation objects: its drawing's entity is changed in place.
    const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    const std::shared_ptr<ICadModelDocument> document = application ? application->Get_ActiveDocument() : nullptr;
    if (!editor || !document)
        return false;
    // The entity is needed under two interfaces, one for the editor's list of changed entities and
    // one for setting the text. Casting a null pointer gives null again, so an unknown handle and
    // an entity without text both end at the one test below.
    const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(document->HandleToObject(aHandle));
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity);
    if (!text)
        return false;
    // The change runs inside the editor's call. The lambda holds text and aText by reference, so
    // it is valid only until this routine returns.
    editor->ChangeEditorEntities({entity}, [&text, &aText] { text->Set_TextString(aText); });
    return true;
}

// With automation, the element at the file position is looked up and its id becomes the handle; a
// failed lookup leaves Handle empty.
void UstnFilePosToHandle(int aFilePos, QString &Handle, qint64 aModelRefP)
{
    Handle.clear();
    // Without element ids the file position itself serves as the handle: 4711 becomes "4711", and
    // UstnHandleToFilePos turns it back under the same condition.
    if (CadPlatform == cadUstn7 || (CadPlatform == cadUstn && !CadUseOle)) {
        Handle = QString::number(aFilePos);
        return;
    }
    if (CadPlatform != cadUstn)
        return;
    try {
        const QVariant model =
            aModelRefP != 0
                ? OleCall(CadApplication, QStringLiteral("MdlGetModelReferenceFromModelRefP"), {aModelRefP})
                : EntityUstnModel();
        const QVariant element = OleCall(model, QStringLiteral("GetElementByFilePosition"), {aFilePos});
        Handle = OleCall(CadApplication, QStringLiteral("DLongToString"), {OleGet(element, QStringLiteral("ID"))})
                     .toString();
    } catch (...) {
        Handle.clear();
    }
}

// Gives 0 when the handle is no number, the element is not found or the platform is not
// MicroStation. The lookup by id searches the active model only.
int UstnHandleToFilePos(const QString &aHandle)
{
    if (CadPlatform == cadUstn7 || (CadPlatform == cadUstn && !CadUseOle)) {
        bool ok = false;
        const int position = aHandle.toInt(&ok);
        return ok ? position : 0;
    }
    if (CadPlatform != cadUstn)
        return 0;
    try {
        return OleGet(EntityUstnElement(aHandle), QStringLiteral("FilePosition")).toInt();
    } catch (...) {
        return 0;
    }
}

// Returns 1 when the box was read, 0 when reading failed and -100 when the platform has no
// automation road here.
int GetCadEntityBoundingBox(const QVariant &aObj, double &MinX, double &MinY, double &MinZ, double &MaxX,
                            double &MaxY, double &MaxZ)
{
    // Zeroed first, so the six values are defined whatever the result.
    MinX = MinY = MinZ = MaxX = MaxY = MaxZ = 0;
    if (EntityAcadOle()) {
        QVariantList corners;
        try {
            // Points first (IntelliCAD's point objects where it has them), plain out-arguments after.
            corners = {MakeCadPointVariant(0, 0, 0), MakeCadPointVariant(0, 0, 0)};
            OleCallOut(aObj, QStringLiteral("GetBoundingBox"), corners);
        } catch (...) {
            try {
                // The list is built anew, because the failed call may already have changed the
                // first one.
                corners = {QVariant(), QVariant()};
                OleCallOut(aObj, QStringLiteral("GetBoundingBox"), corners);
            } catch (...) {
                return 0;
            }
        }
        ReadCadPointVariant(corners.value(0), MinX, MinY, MinZ);
        ReadCadPointVariant(corners.value(1), MaxX, MaxY, MaxZ);
        return 1;
    }
    if (!EntityUstnOle())
        return -100;
    try {
        const QVariantMap range = OleGet(aObj, QStringLiteral("Range")).toMap();
        const QVariantMap low = range.value(QStringLiteral("Low")).toMap();
        const QVariantMap high = range.value(QStringLiteral("High")).toMap();
        // An empty map means that the range did not arrive as a structure with both corners;
        // without this test the missing numbers would pass for a box at the origin.
        if (low.isEmpty() || high.isEmpty())
            return 0;
        MinX = low.value(QStringLiteral("X")).toDouble();
        MinY = low.value(QStringLiteral("Y")).toDouble();
        MinZ = low.value(QStringLiteral("Z")).toDouble();
        MaxX = high.value(QStringLiteral("X")).toDouble();
        MaxY = high.value(QStringLiteral("Y")).toDouble();
        MaxZ = high.value(QStringLiteral("Z")).toDouble();
        return 1;
    } catch (...) {
        return 0;
    }
}

// Both tests include CadUseOle, so -100 also comes back for a supported platform while automation
// is off.
int HighlightCadEntity(const QVariant &aObj)
{
    try {
        if (EntityAcadOle()) {
            OleCall(aObj, QStringLiteral("Highlight"), {true});
            return 1;
        }
        if (EntityUstnOle()) {
            OleCall(aObj, QStringLiteral("Redraw"), {2}); // highlighted
            return 1;
        }
    } catch (...) {
        return 0;
    }
    return -100;
}

int SelectCadEntity(const QVariant &aObj)
{
    const TEntityConnection connection;
    if (EntityAcadOle()) {
        QString handle;
        try {
            handle = OleGet(aObj, QStringLiteral("Handle")).toString();
        } catch (...) {
            return 0;
        }
        // The pick-first selection is set with the LISP function sssetfirst, and a LISP program
        // can reach the entity through its handle.
        const QString h = EntityLispHandle("SelectCadEntity", handle);
        if (h.isEmpty())
            return 0;
        // The entity joins the pick-first selection, or is the only one selected when there is none.
        return RunLispProgram(QStringLiteral("(setq ss (ssget \"_I\"))(if ss (sssetfirst nil (ssadd (handent ") + h +
                              QStringLiteral(") ss)) (sssetfirst nil (ssadd (handent ") + h +
                              QStringLiteral("))))(setq ss nil)"));
    }
    if (EntityUstnOle()) {
        try {
            OleCall(EntityUstnModel(), QStringLiteral("SelectElement"), {aObj, true});
        } catch (...) {
        }
        return 0;
    }
    return -100;
}

// The AutoCAD family gets one program that builds a new set and so replaces the selection; on
// MicroStation the elements are selected one by one, and nothing here clears what was selected
// before.
int SelectCadEntitiesByHandles(const QStringList &aHandles)
{
    const TEntityConnection connection;
    if (CadPlatform == cadRvxCad) {
        const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
        if (!editor || !CadLinkEditorApplication())
            return 0;
        editor->SelectEditorEntitiesByHandles(aHandles);
        return 1;
    }
    if (EntityAcadOle()) {
        QString program = QStringLiteral("(setq ss (ssadd))");
        for (const QString &handle : aHandles) {
            const QString h = EntityLispHandle("SelectCadEntitiesByHandles", handle);
            // The program is sent only after the loop, so one malformed handle leaves the
            // selection as it was.
            if (h.isEmpty())
                return 0;
            // ssadd changes the set it is given, so ss needs no new assignment. The handle 2F adds
            // (ssadd (handent "2F") ss).
            program += QStringLiteral("(ssadd (handent ") + h + QStringLiteral(") ss)");
        }
        // Setting ss to nil releases the set; AutoCAD allows only a limited number of them at a
        // time.
        return RunLispProgram(program + QStringLiteral("(sssetfirst nil ss)(setq ss nil)"));
    }
    if (EntityUstnOle()) {
        for (const QString &handle : aHandles) {
            try {
                const QVariant element = EntityUstnElement(handle);
                OleCall(EntityUstnModel(), QStringLiteral("SelectElement"), {element, true});
            } catch (...) {
                // A handle of no element of the model is passed over.
            }
        }
        return 0;
    }
    return -100;
}

// The editor is called directly and the AutoCAD family gets a command, whose result is returned.
// MicroStation V8 tries automation first.
int ClearCadSelection()
{
    const TEntityConnection connection;
    switch (CadPlatform) {
    case cadRvxCad: {
        const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
        if (!editor || !CadLinkEditorApplication())
            return 0;
        editor->ClearEditorSelection();
        return 1;
    }
    case cadAcad:
    case cadIcad:
        return SendCadCommand(QStringLiteral("AI_DESELECT\r"));
    case cadUstn:
        if (CadUseOle) {
            try {
                OleCall(EntityUstnModel(), QStringLiteral("UnselectAllElements"));
                return 1;
            } catch (...) {
            }
        }
        // Reached when automation is off or its call failed: the key-in does the same work.
        return SendCadCommand(QStringLiteral("CHOOSE NONE"));
    case cadUstn7:
        return SendCadCommand(QStringLiteral("CHOOSE NONE"));
    default:
        return -100;
    }
}

int MoveCadEntity(const QVariant &aObj, double DX, double DY, double DZ)
{
    if (!CadUseOle)
        return -100;
    try {
        if (EntityIsAcadFamily() || CadPlatform == cadAcadR14) {
            // Move takes a start and an end point; starting at the origin makes the end point the
            // offset itself.
            OleCall(aObj, QStringLiteral("Move"), {MakeCadPointVariant(0, 0, 0), MakeCadPointVariant(DX, DY, DZ)});
            OleCall(aObj, QStringLiteral("Update"));
            return 1;
        }
        if (CadPlatform == cadUstn) {
            const QVariant offset = OleCall(CadApplication, QStringLiteral("Point3dFromXYZ"), {DX, DY, DZ});
            OleCall(aObj, QStringLiteral("Move"), {offset});
            // As with the text, the moved element is stored only by Rewrite.
            OleCall(aObj, QStringLiteral("Rewrite"));
            return 1;
        }
    } catch (...) {
        return 0;
    }
    return -100;
}

int DeleteCadEntity(const QVariant &aObj)
{
    try {
        if (EntityIsAcadFamily() || CadPlatform == cadAcadR14) {
            OleCall(aObj, QStringLiteral("Delete"));
            return 1;
        }
        if (CadPlatform == cadUstn) {
            // On MicroStation the model removes the element, not the element itself.
            OleCall(EntityUstnModel(), QStringLiteral("RemoveElement"), {aObj});
            return 1;
        }
    } catch (...) {
        return 0;
    }
    return -100;
}

// Neither this routine nor the two it calls opens a connection. A handle that cannot be resolved
// does not stop the loop, because DeleteCadEntity turns the error into a result that is ignored
// here.
void DeleteCadEntitiesByHandles(const QStringList &aHandles)
{
    for (const QString &handle : aHandles) {
        QVariant object;
        CadHandleToObject(handle, object);
        DeleteCadEntity(object);
    }
}

// Tries the active set, then the pick-first set, then a set from the drawing's collection. A
// source counts as found once its Count could be read, even when that is 0, so an empty active set
// ends the search with false. After true, the caller releases the set with FreeCadSelectionSet.
bool GetCadSelectionSet(QVariant &Set, int &Count)
{
    Count = 0;
    Set = QVariant();
    if (!EntityAcadOle())
        return false;
    bool found = false;
    if (CadProgramName != QLatin1String("Ares")) {
        try {
            Set = OleGet(CadDocument, QStringLiteral("ActiveSelectionSet"));
            Count = OleGet(Set, QStringLiteral("Count")).toInt();
            found = true;
        } catch (...) {
        }
    }
    if (!found) {
        try {
            Set = OleGet(CadDocument, QStringLiteral("PickfirstSelectionSet"));
            Count = OleGet(Set, QStringLiteral("Count")).toInt();
            found = true;
        } catch (...) {
        }
    }
    if (!found) {
        // Drops what a failed attempt above may have left behind, such as a set whose Count could
        // not be read.
        Set = QVariant();
        Count = 0;
        try {
            DetectIcadItemIndexBase();
            const QVariant sets = OleGet(CadDocument, QStringLiteral("SelectionSets"));
            const QString name = QLatin1String(CadLinkSelectionSetName);
            const int count = OleGet(sets, QStringLiteral("Count")).toInt();
            if (count == 0) {
                Set = OleCall(sets, QStringLiteral("Add"), {name});
            } else {
                try {
                    // Reuses the last set of the collection: with three sets that is Item(2) for
                    // base 0 and Item(3) for base 1. If it cannot be fetched, a set of our own
                    // name is added.
                    Set = OleCall(sets, QStringLiteral("Item"), {count + CadIcadItemBase - 1});
                } catch (...) {
                    Set = OleCall(sets, QStringLiteral("Add"), {name});
                }
            }
            // These programs let the user pick on the screen; the others take over the previous
            // selection without asking.
            if (CadProgramName == QLatin1String("Bricscad") || CadPlatform == cadIcad)
                OleCall(Set, QStringLiteral("SelectOnScreen"));
            else
                OleCall(Set, QStringLiteral("Select"), {3}); // the previous selection
            Count = OleGet(Set, QStringLiteral("Count")).toInt();
        } catch (...) {
        }
    }
    return Count > 0;
}

// Clear and Delete act on the set, not on the entities in it, which stay in the drawing. Errors
// are swallowed, so a set that is already gone does no harm.
void FreeCadSelectionSet(const QVariant &aSet)
{
    if (CadPlatform != cadAcad) {
        try {
            OleCall(aSet, QStringLiteral("Clear"));
        } catch (...) {
        }
    }
    try {
        OleCall(aSet, QStringLiteral("Delete"));
    } catch (...) {
    }
}

// Gives the objects as a list, or an invalid variant when nothing is selected or an item cannot be
// read; a partial list is never returned.
void GetCadSelectionObjects(QVariant &Objects)
{
    Objects = QVariant();
    QVariant set;
    int count = 0;
    if (!GetCadSelectionSet(set, count))
        return;
    // The base is known only after the set came from the drawing's sets: the active and the
    // pick-first set count with it too.
    DetectIcadItemIndexBase();
    QVariantList objects;
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        try {
            // Shifted by the base: three objects are items 0 to 2 for base 0 and 1 to 3 for base
            // 1.
            objects << OleCall(set, QStringLiteral("Item"), {i + CadIcadItemBase});
        } catch (...) {
            complete = false;
            break;
        }
    }
    if (complete)
        Objects = objects;
    // Comes after the last Item call, since the set is gone afterwards, and also runs when the
    // list stayed incomplete.
    FreeCadSelectionSet(set);
}
