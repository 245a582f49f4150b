// Automation objects: what the CAD link talks to when it drives a running CAD program.
//
// On Windows these are COM objects reached by ProgID: the running object table gives the object a
// running program has registered, the class registry says whether a ProgID is installed and
// creates new objects. Linux has no COM and no other program ever registers here, so in
// production every lookup answers "not running" / "not registered". In-process services and the
// tests register objects of their own (TAutomationObject with named properties and methods), so
// that the link's roads can be driven end to end.
//
// Every failure (an unknown member, a member that fails, no running object, a class that is not
// registered or whose creation fails) raises EOleError, as the automation runtime does; callers
// that must not fail catch it.
#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <stdexcept>

/// \brief A failed automation call.
class EOleError : public std::runtime_error
{
public:
    explicit EOleError(const QString &aMessage) : std::runtime_error(aMessage.toStdString()), FMessage(aMessage) {}
    const QString &Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

/// \brief An automation object: named properties and methods with variant values. Method
/// arguments are passed by reference, so a method can give values back through them
/// (out-arguments).
class IAutomationObject
{
public:
    virtual ~IAutomationObject() = default;
    /// \brief The value of a property (names ignore case); raises EOleError.
    virtual QVariant GetProperty(const QString &aName) = 0;
    /// \brief Sets a property; raises EOleError.
    virtual void SetProperty(const QString &aName, const QVariant &aValue) = 0;
    /// \brief Calls a method; raises EOleError.
    virtual QVariant Invoke(const QString &aName, QVariantList &aArgs) = 0;
};
using TAutomationRef = std::shared_ptr<IAutomationObject>;
Q_DECLARE_METATYPE(TAutomationRef)

/// \brief A variant that holds the object (an unassigned variant for null).
QVariant OleVariant(const TAutomationRef &aObject);
/// \brief The object a variant holds; null when it holds none.
TAutomationRef OleObject(const QVariant &aValue);
/// \brief True when the variant holds an object.
bool VarIsOleObject(const QVariant &aValue);

/// \brief Reads a property of the object a variant holds; raises EOleError when it holds none.
QVariant OleGet(const QVariant &aObject, const QString &aName);
/// \brief Calls a method of the object a variant holds; raises EOleError when it holds none.
QVariant OleCall(const QVariant &aObject, const QString &aName, QVariantList aArgs = {});
/// \brief As OleCall; the arguments come back with what the method wrote into them.
QVariant OleCallOut(const QVariant &aObject, const QString &aName, QVariantList &aArgs);

/// \brief An automation object whose members are given as values and functions. A property that
/// has a getter function calls it; one that has only a value returns it; a missing member raises.
class TAutomationObject : public IAutomationObject
{
public:
    using TGetter = std::function<QVariant()>;
    using TSetter = std::function<void(const QVariant &)>;
    using TMethod = std::function<QVariant(QVariantList &)>;

    /// \brief A property with a fixed value (settable through SetProperty).
    TAutomationObject &Value(const QString &aName, const QVariant &aValue);
    /// \brief A property computed at each read (a raising getter is a failing property).
    TAutomationObject &Getter(const QString &aName, TGetter aGetter);
    /// \brief What a write of the property does (default: it replaces the value).
    TAutomationObject &Setter(const QString &aName, TSetter aSetter);
    TAutomationObject &Method(const QString &aName, TMethod aMethod);

    QVariant GetProperty(const QString &aName) override;
    void SetProperty(const QString &aName, const QVariant &aValue) override;
    QVariant Invoke(const QString &aName, QVariantList &aArgs) override;

private:
    QHash<QString, QVariant> FValues; // keys in lower case
    QHash<QString, TGetter> FGetters;
    QHash<QString, TSetter> FSetters;
    QHash<QString, TMethod> FMethods;
};

/// \brief Registers a running object under a ProgID (a later one replaces it); null revokes it.
void RegisterActiveObject(const QString &aProgId, TAutomationRef aObject);
/// \brief The running object registered under the ProgID (ignoring case); raises EOleError
/// ("Operation unavailable") when there is none.
TAutomationRef GetActiveOleObject(const QString &aProgId);

/// \brief Creates new objects of a class; it may raise EOleError.
using TAutomationClassFactory = std::function<TAutomationRef()>;
/// \brief Registers a class under a ProgID; an empty factory unregisters it.
void RegisterOleClass(const QString &aProgId, TAutomationClassFactory aFactory);
/// \brief True when a class is registered under the ProgID (ignoring case).
bool IsOleClassRegistered(const QString &aProgId);
/// \brief A new object of the registered class; raises EOleError ("Invalid class string") when
/// none is registered, or what the class's creation raises.
TAutomationRef CreateOleObject(const QString &aProgId);

/// \brief Forgets every running object and class (end of a test).
void ClearAutomationRegistrations();
