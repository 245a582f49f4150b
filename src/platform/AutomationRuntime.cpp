/*
 * Carries property reads and method calls to automation objects held in variants, and keeps two
 * process-wide tables, of running objects and of class factories. A call through a variant first
 * unpacks the object reference, raising when there is none, and then goes to the object's own
 * virtual method. The scriptable object answers from hashes that its chained registration calls
 * fill, under lower-case names. Running objects are looked up in this process first and outside it
 * second, while new ones come from the factory registered under the ProgID.
 */
#include "AutomationRuntime.h"
#include "RunningObjects.h"

namespace {

struct TAutomationRegistrations {
    QHash<QString, TAutomationRef> Running;            // by lower-case ProgID
    QHash<QString, TAutomationClassFactory> Classes;   // by lower-case ProgID
};

TAutomationRegistrations &AutomationRegistrations()
{
    // Built at the first call, so a registration made from another file's static initialiser
    // already finds the tables constructed.
    static TAutomationRegistrations registrations;
    return registrations;
}

TAutomationRef AutomationObjectOrRaise(const QVariant &aObject, const QString &aMember)
{
    TAutomationRef object = OleObject(aObject);
    if (!object)
        throw EOleError(QStringLiteral("Variant does not reference an automation object (%1)").arg(aMember));
    return object;
}

} // namespace

QVariant OleVariant(const TAutomationRef &aObject)
{
    return aObject ? QVariant::fromValue(aObject) : QVariant();
}

namespace {
// The reference a variant holds; null when it holds none. The variant keeps it.
const TAutomationRef *HeldObject(const QVariant &aValue)
{
    // The type must match exactly, with no conversion tried; that match is what makes the cast of
    // the raw data below valid.
    if (aValue.metaType() != QMetaType::fromType<TAutomationRef>())
        return nullptr;
    return static_cast<const TAutomationRef *>(aValue.constData());
}
} // namespace

TAutomationRef OleObject(const QVariant &aValue)
{
    const TAutomationRef *held = HeldObject(aValue);
    return held ? *held : nullptr;
}

bool VarIsOleObject(const QVariant &aValue)
{
    // Asked of every argument and answer: told without taking a reference.
    const TAutomationRef *held = HeldObject(aValue);
    // Both tests are needed: a variant can have the reference type and still carry a null
    // reference.
    return held && *held;
}

QVariant OleGet(const QVariant &aObject, const QString &aName)
{
    // The temporary reference lives until the call returns, so the object survives even if the
    // call clears the variant it came from.
    return AutomationObjectOrRaise(aObject, aName)->GetProperty(aName);
}

QVariant OleCall(const QVariant &aObject, const QString &aName, QVariantList aArgs)
{
    // aArgs is this function's own list, so what the method writes into it is dropped on return;
    // OleCallOut passes the caller's list instead.
    return AutomationObjectOrRaise(aObject, aName)->Invoke(aName, aArgs);
}

QVariant OleCallOut(const QVariant &aObject, const QString &aName, QVariantList &aArgs)
{
    return AutomationObjectOrRaise(aObject, aName)->Invoke(aName, aArgs);
}

TAutomationObject &TAutomationObject::Value(const QString &aName, const QVariant &aValue)
{
    FValues.insert(aName.toLower(), aValue);
    return *this;
}

TAutomationObject &TAutomationObject::Getter(const QString &aName, TGetter aGetter)
{
    FGetters.insert(aName.toLower(), std::move(aGetter));
    return *this;
}

TAutomationObject &TAutomationObject::Setter(const QString &aName, TSetter aSetter)
{
    FSetters.insert(aName.toLower(), std::move(aSetter));
    return *this;
}

TAutomationObject &TAutomationObject::Method(const QString &aName, TMethod aMethod)
{
    FMethods.insert(aName.toLower(), std::move(aMethod));
    return *this;
}

QVariant TAutomationObject::GetProperty(const QString &aName)
{
    const QString key = aName.toLower();
    // Getters are asked before values, so a name registered as both answers with the getter's
    // result.
    if (const auto getter = FGetters.constFind(key); getter != FGetters.constEnd())
        return getter.value()();
    if (const auto value = FValues.constFind(key); value != FValues.constEnd())
        return value.value();
    throw EOleError(QStringLiteral("Unknown name: %1").arg(aName));
}

void TAutomationObject::SetProperty(const QString &aName, const QVariant &aValue)
{
    const QString key = aName.toLower();
    if (const auto setter = FSetters.constFind(key); setter != FSetters.constEnd()) {
        // The setter replaces the default store and FValues stays untouched. With Value("Visible",
        // false) and a setter for "visible", SetProperty("VISIBLE", true) only runs the setter; a
        // later read still gives false unless the setter changes that itself.
        setter.value()(aValue);
        return;
    }
    // A write cannot create a property: the name must have been given by Value, so one with only a
    // getter raises here.
    if (!FValues.contains(key))
        throw EOleError(QStringLiteral("Unknown name: %1").arg(aName));
    FValues.insert(key, aValue);
}

QVariant TAutomationObject::Invoke(const QString &aName, QVariantList &aArgs)
{
    const auto method = FMethods.constFind(aName.toLower());
    if (method == FMethods.constEnd())
        throw EOleError(QStringLiteral("Unknown name: %1").arg(aName));
    return method.value()(aArgs);
}

void RegisterActiveObject(const QString &aProgId, TAutomationRef aObject)
{
    if (aObject)
        AutomationRegistrations().Running.insert(aProgId.toLower(), std::move(aObject));
    else
        AutomationRegistrations().Running.remove(aProgId.toLower());
}

TAutomationRef GetActiveOleObject(const QString &aProgId)
{
    // A missing key yields null, and only then is the outside lookup made, so an object registered
    // in this process wins. What the outside lookup finds is not stored, and the next call asks
    // again.
    TAutomationRef object = AutomationRegistrations().Running.value(aProgId.toLower());
    // An object another program of this user published.
    if (!object)
        object = ConnectRunningObject(aProgId);
    if (!object)
        throw EOleError(QStringLiteral("Operation unavailable (%1)").arg(aProgId));
    return object;
}

void RegisterOleClass(const QString &aProgId, TAutomationClassFactory aFactory)
{
    if (aFactory)
        AutomationRegistrations().Classes.insert(aProgId.toLower(), std::move(aFactory));
    else
        AutomationRegistrations().Classes.remove(aProgId.toLower());
}

bool IsOleClassRegistered(const QString &aProgId)
{
    return AutomationRegistrations().Classes.contains(aProgId.toLower());
}

TAutomationRef CreateOleObject(const QString &aProgId)
{
    // A copy: the factory may register or unregister classes itself.
    const TAutomationClassFactory factory = AutomationRegistrations().Classes.value(aProgId.toLower());
    if (!factory)
        throw EOleError(QStringLiteral("Invalid class string (%1)").arg(aProgId));
    // An exception from the factory passes to the caller unchanged. The new object is not entered
    // in Running here.
    TAutomationRef object = factory();
    if (!object)
        throw EOleError(QStringLiteral("Class %1 created no object").arg(aProgId));
    return object;
}

void ClearAutomationRegistrations()
{
    // Drops only the tables' references: an object still held elsewhere lives on, the others are
    // destroyed now.
    AutomationRegistrations().Running.clear();
    AutomationRegistrations().Classes.clear();
}
