/*
 * Gathers the automation objects of newly drawn pieces in one shared list with a running bounding
 * box, then binds them into a group or a cell. BeginCreatedEntitiesList opens the list and
 * installs AddCreatedEntity as the collector; GroupCadEntities clears the collecting flag and
 * hands over to the platform's road, which drops the list when it is done. A separate part finds
 * the entity drawn last, keeps its handle and writes the waiting extended data onto it. Automation
 * errors raised inside these steps are logged rather than passed on.
 */
#include "CadCreatedEntities.h"

#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadDrawLines.h"
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "Corvane.h"
#include "DebugLog.h"

#include <algorithm>

std::optional<std::vector<QVariant>> CreatedEntities;
TCadCreatedExtents CreatedExtents;
QString PendingEntityXdata;

namespace {

void CreatedLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

bool CreatedAcadAutomation()
{
    return (CadPlatform == cadAcad || CadPlatform == cadIcad) && CadUseOle;
}

bool CreatedUstnAutomation()
{
    return CadPlatform == cadUstn && CadUseOle;
}

// A MicroStation Point3d.
QVariant CreatedUstnPoint(double aX, double aY, double aZ)
{
    return QVariantMap{{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

QVariant CreatedUstnActiveModel()
{
    return OleGet(OleVariant(CadApplicationDispatch), QStringLiteral("ActiveModelReference"));
}

// The group through the Groups collection of the drawing; false when the automation fails.
bool CreatedAcadGroupObject(const QString &aName, const std::vector<QVariant> &aObjects)
{
    try {
        QVariantList items(aObjects.begin(), aObjects.end());
        const QVariant group = OleCall(OleGet(CadDocument, QStringLiteral("Groups")), QStringLiteral("Add"), {aName});
        // The objects travel as one argument, an array: the inner QVariant keeps the list from
        // being spread into one argument per object.
        OleCall(group, QStringLiteral("AppendItems"), {QVariant(items)});
        return true;
    } catch (const EOleError &e) {
        CreatedLog("GroupCadEntities", QStringLiteral("the group object failed: ") + e.Message());
        return false;
    }
}

// The group through the "_-group" command of a LISP program: the objects gathered by handle.
int CreatedAcadGroupLisp(const QString &aName, const QString &aDescription, const std::vector<QVariant> &aObjects)
{
    // Both texts become LISP strings before the program is begun, so a refusal of either returns 0
    // with nothing sent. The name asks for Unicode escapes to be refused, the description for them
    // to be written.
    const TCadCommandText name = CadLispString(aName, TCadUnicodeEscapes::Refused);
    const TCadCommandText description = CadLispString(aDescription, TCadUnicodeEscapes::Written);
    if (!name.Ok() || !description.Ok()) {
        CreatedLog("GroupCadEntities", name.Ok() ? description.Refusal : name.Refusal);
        return 0;
    }
    // The program fills the LISP variable ss step by step. For one object with handle 2F it reads
    // (setq ss (ssadd)), then (ssadd (handent "2F") ss), then the group command, each after a
    // carriage return.
    QString program = QStringLiteral("(setq ss (ssadd))");
    for (const QVariant &object : aObjects) {
        QString handle;
        // One object without a usable handle gives up the whole group; nothing has run in the CAD
        // program by then.
        try {
            handle = OleGet(object, QStringLiteral("handle")).toString();
        } catch (const EOleError &e) {
            CreatedLog("GroupCadEntities", QStringLiteral("an object without a handle: ") + e.Message());
            return 0;
        }
        // A handle goes into the program as it is: anything else in its place could run there.
        if (!IsCadHandleText(handle, CadPlatform)) {
            CreatedLog("GroupCadEntities", QStringLiteral("not a handle: ") + handle);
            return 0;
        }
        program += QStringLiteral("\r(ssadd (handent \"") + handle + QStringLiteral("\") ss)");
    }
    // The empty string after ss ends the command's object selection, and setting ss to nil lets go
    // of the selection set. Name and description get no quotes here, because the text from
    // CadLispString goes in as it stands.
    program += QStringLiteral("\r(command \"_-group\" \"_C\" ") + name.Text + QLatin1Char(' ') + description.Text +
               QStringLiteral(" ss \"\")\r(setq ss nil)\r");
    return RunLispProgram(program);
}

int CreatedGroupAcad(QString aName, const QString &aDescription)
{
    if (aName.isEmpty())
        aName = QStringLiteral("*");
    const TCadDrawConnection connection;
    int result = 1;
    // Works on a copy of the list; the shared one is dropped at the end whichever way the grouping
    // went. An empty list leaves the result at 1, since there is nothing to bind.
    const std::vector<QVariant> objects = *CreatedEntities;
    if (!objects.empty()) {
        result = 0;
        // The LISP program runs when the group object failed, and at once when CadIcadPointObjects
        // is set or CadVersion is 216, where the object is not tried.
        if (!CadIcadPointObjects && CadVersion != 216 && CreatedAcadGroupObject(aName, objects))
            result = 1;
        if (result == 0)
            result = CreatedAcadGroupLisp(aName, aDescription, objects);
    }
    CreatedEntities.reset();
    return result;
}

void CreatedGroupUstn(bool aInModel)
{
    const TCadDrawConnection connection;
    const std::vector<QVariant> objects = *CreatedEntities;
    if (!objects.empty()) {
        // Tells a failure before the cell reached the model from one after it; only the first kind
        // may lead to the fallback at the end.
        bool cellInModel = false;
        try {
            QVariantList elements;
            // Elements that lie in the model already are cloned, so the cell is built of copies
            // and the originals can be removed afterwards. Elements not yet in the model go into
            // the cell themselves.
            for (const QVariant &element : objects)
                elements << (aInModel ? OleCall(element, QStringLiteral("Clone")) : element);
            // The origin is the middle of the box: eastings from 100 to 140 and northings from 20
            // to 30 give X 120 and Y 25.
            const TCadCreatedExtents &box = CreatedExtents;
            const QVariant origin = CreatedUstnPoint((box.MinEasting + box.MaxEasting) / 2,
                                              (box.MinNorthing + box.MaxNorthing) / 2,
                                              (box.MinElevation + box.MaxElevation) / 2);
            if (!CadApplicationDispatch)
                throw EOleError(QStringLiteral("no application"));
            const QVariant cell = OleCall(OleVariant(CadApplicationDispatch), QStringLiteral("CreateCellElement1"),
                                          {QString(), QVariant(elements), origin, false});
            const QVariant model = CreatedUstnActiveModel();
            OleCall(model, QStringLiteral("AddElement"), {cell});
            cellInModel = true;
            // The collected elements leave the model only now that their copies stand in the
            // cell: a cell that failed would otherwise take them with it.
            if (aInModel)
                for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
                    // Each removal has its own handler, so one element that refuses to go does not
                    // keep the others from being removed.
                    try {
                        OleCall(model, QStringLiteral("RemoveElement"), {*it});
                    } catch (const EOleError &e) {
                        CreatedLog("GroupCadEntities", QStringLiteral("a collected element stays: ") + e.Message());
                    }
                }
            if (!CadBatchMode) {
                try {
                    OleCall(cell, QStringLiteral("Redraw"), {0});
                } catch (const EOleError &e) {
                    // The cell stands in the model; its elements must not be added a second time.
                    CreatedLog("GroupCadEntities", QStringLiteral("the cell was not redrawn: ") + e.Message());
                }
            }
        } catch (const EOleError &e) {
            CreatedLog("GroupCadEntities", QStringLiteral("the cell failed: ") + e.Message());
        }
        // Without a cell, elements that were never in the model would be lost, so they are added
        // singly. Elements collected from the model still stand there and need nothing.
        if (!cellInModel && !aInModel) {
            try {
                const QVariant model = CreatedUstnActiveModel();
                for (const QVariant &element : objects)
                    OleCall(model, QStringLiteral("AddElement"), {element});
            } catch (const EOleError &e) {
                CreatedLog("GroupCadEntities", QStringLiteral("a collected element was not added: ") + e.Message());
            }
        }
    }
    CreatedEntities.reset();
}

} // namespace

int BeginCreatedEntitiesList()
{
    // Still 1 when no list is opened here, so the result does not tell whether anything will be
    // collected; GroupCadEntities returns 0 while no list exists.
    if (!(CreatedAcadAutomation() || CreatedUstnAutomation()))
        return 1;
    // Replaces an older list with an empty one. The extents are not touched here: the first object
    // reported starts them anew.
    CreatedEntities.emplace();
    CollectCreatedEntities = true;
    SetCadCreatedEntityCollector(AddCreatedEntity);
    return 1;
}

bool AddCreatedEntity(const QVariant &Obj, double X1, double Y1, double Z1, double X2, double Y2, double Z2)
{
    if (!CreatedEntities || !OleObject(Obj))
        return false;
    CreatedEntities->push_back(Obj);
    TCadCreatedExtents &box = CreatedExtents;
    // The first object sets the box to its own corner. Starting from the default zeros would
    // stretch the box to the origin: a piece between eastings 500 and 520 must give a minimum of
    // 500, not 0.
    if (CreatedEntities->size() == 1) {
        box.MinEasting = box.MaxEasting = Y1;
        box.MinNorthing = box.MaxNorthing = X1;
        box.MinElevation = box.MaxElevation = Z1;
    }
    // The corners may come in either order, since both enter each minimum and maximum. X goes to
    // the northings and Y to the eastings.
    box.MinEasting = std::min({box.MinEasting, Y1, Y2});
    box.MaxEasting = std::max({box.MaxEasting, Y1, Y2});
    box.MinNorthing = std::min({box.MinNorthing, X1, X2});
    box.MaxNorthing = std::max({box.MaxNorthing, X1, X2});
    box.MinElevation = std::min({box.MinElevation, Z1, Z2});
    box.MaxElevation = std::max({box.MaxElevation, Z1, Z2});
    return true;
}

int GroupCadEntities(const QString &Name, const QString &Description, bool InModel)
{
    if (!CollectCreatedEntities || !CreatedEntities)
        return 0;
    // Closed first, so that a failure below never leaves the collection open.
    CollectCreatedEntities = false;
    if (CreatedAcadAutomation())
        return CreatedGroupAcad(Name, Description);
    if (CreatedUstnAutomation())
        CreatedGroupUstn(InModel);
    return 1;
}

void AttachPendingXdataToLastEntity(const QString &Handle)
{
    const TCadDrawConnection connection;
    LastCreatedHandle.clear();
    QVariant entity;
    try {
        if (CadPlatform == cadUstn) {
            entity = OleCall(OleGet(OleGet(CadApplication, QStringLiteral("ActiveModelReference")),
                                    QStringLiteral("GraphicalElementCache")),
                             QStringLiteral("GetLastValidElement"));
            GetCadEntityHandle(entity, LastCreatedHandle);
        } else if (CadPlatform == cadAcad || CadPlatform == cadIcad) {
            DetectIcadItemIndexBase();
            if (!Handle.isEmpty()) {
                // The lookup comes first, so a handle the drawing does not know raises before
                // LastCreatedHandle is set and leaves it empty.
                entity = OleCall(CadDocument, QStringLiteral("HandleToObject"), {Handle});
                LastCreatedHandle = Handle;
            } else {
                const QVariant modelSpace = OleGet(CadDocument, QStringLiteral("ModelSpace"));
                const int count = OleGet(modelSpace, QStringLiteral("Count")).toInt();
                // The index of the last item depends on where the collection starts counting,
                // which is why DetectIcadItemIndexBase runs before this: with 5 items the last is
                // 4 at base 0 and 5 at base 1.
                entity = OleCall(modelSpace, QStringLiteral("Item"), {count - 1 + CadIcadItemBase});
                LastCreatedHandle = OleGet(entity, QStringLiteral("handle")).toString();
            }
        } else {
            return;
        }
        // The pending data stay in place after the write; whoever draws the next entity has to
        // clear or replace them.
        if (!PendingEntityXdata.isEmpty())
            WriteCadEntityXdata(entity, CadXdataAppId, PendingEntityXdata);
    } catch (const EOleError &e) {
        CreatedLog("AttachPendingXdataToLastEntity", e.Message());
    }
}

bool CadKeepsDxfHandles()
{
    if (CadPlatform == cadAcad)
        return true;
    // Other programs are told apart by their name, the first two by exact spelling, the third in
    // any letter case.
    return CadProgramName == QLatin1String("ZwCAD") || CadProgramName == QLatin1String("ZwCAD+") ||
           CadProgramName.toUpper() == QLatin1String("GSTARCAD");
}

void ResetCadCreatedEntities()
{
    // The installed collector stays, but with no list open AddCreatedEntity turns away whatever it
    // is given.
    CreatedEntities.reset();
    CollectCreatedEntities = false;
    CreatedExtents = {};
    PendingEntityXdata.clear();
    LastCreatedHandle.clear();
}
