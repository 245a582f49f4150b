#include "UnoBridge.h"

#include <QHash>
#include "UnoBridge_p.h"

#include "ShellExecute.h"
#include "WaitClock.h"

#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/beans/XExactName.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XSingleServiceFactory.hpp>
#include <com/sun/star/reflection/InvocationTargetException.hpp>
#include <com/sun/star/script/CannotConvertException.hpp>
#include <com/sun/star/script/XInvocation2.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>
#include <typelib/typedescription.hxx>
#include <uno/sequence2.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

#include <limits>
#include <mutex>

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

const char *const kServiceManagerProgId = "com.sun.star.ServiceManager";
// How long the user's office is given to take over the pipe, and how often it is asked.
constexpr int kUserOfficeWaitMs = 20000;
constexpr int kUserOfficePollMs = 250;
// How long an office the program started is given to end when asked, before it is ended.
constexpr int kOfficeEndWaitMs = 5000;
// Nesting of sequences converted into variant lists (a sequence of sequences of ...).
constexpr int kMaxSequenceDepth = 16;

QString ToQString(const OUString &aText)
{
    return QString(reinterpret_cast<const QChar *>(aText.getStr()), aText.getLength());
}

OUString ToOUString(const QString &aText)
{
    return OUString(reinterpret_cast<const sal_Unicode *>(aText.utf16()), aText.size());
}

QString &ConnectionSetting()
{
    static QString connection;
    return connection;
}

// The bridge's own UNO runtime: the office's type registries (all of them, so that any type the
// office sends can be unmarshalled) and the services that reach a remote office.
Reference<css::uno::XComponentContext> LocalContext()
{
    static Reference<css::uno::XComponentContext> context;
    static std::once_flag once;
    static QString failure;
    std::call_once(once, [] {
        // The runtime writes its calls to the office's pipe or socket without asking the system
        // to spare the program: an office that went away must fail the call that writes to it
        // (the bridge then reports it gone), not end this program with a broken-pipe signal.
        std::signal(SIGPIPE, SIG_IGN);
        try {
            const QString program = QStringLiteral(CARTHIS_OFFICE_PROGRAM_DIR);
            rtl::Bootstrap::set(OUString("URE_MORE_TYPES"),
                                ToOUString(QStringLiteral("<file://%1/types>*").arg(program)));
            rtl::Bootstrap::set(OUString("URE_MORE_SERVICES"), OUString());
            context = cppu::defaultBootstrap_InitialComponentContext(
                ToOUString(QStringLiteral("file://%1/unorc").arg(program)));
        } catch (const css::uno::Exception &e) {
            failure = ToQString(e.Message);
        }
    });
    if (!context.is())
        throw EOleError(QStringLiteral("The office's UNO runtime cannot start: %1").arg(failure));
    return context;
}

// One connection to an office: its context, service manager and invocation factory.
struct TUnoConnection {
    Reference<css::uno::XComponentContext> Context;
    Reference<css::lang::XMultiComponentFactory> ServiceManager;
    Reference<css::lang::XSingleServiceFactory> InvocationFactory;
};
using TUnoConnectionRef = std::shared_ptr<TUnoConnection>;

QString ExceptionText(const css::uno::Exception &aError)
{
    QString text = ToQString(aError.Message);
    if (text.isEmpty())
        text = QStringLiteral("The office raised an error");
    return text;
}

// The error an invoked member raised inside the office, rather than the invocation's wrapper.
[[noreturn]] void RaiseInvocationTarget(const css::reflection::InvocationTargetException &aError)
{
    css::uno::Exception inner;
    if (aError.TargetException >>= inner)
        throw EOleError(ExceptionText(inner));
    throw EOleError(ExceptionText(aError));
}

QVariant ToVariant(const Any &aValue, const TUnoConnectionRef &aConnection, int aDepth = 0);
Any ToAny(const QVariant &aValue);

class TUnoObject : public IAutomationObject
{
public:
    TUnoObject(Any aValue, TUnoConnectionRef aConnection)
        : FValue(std::move(aValue)), FConnection(std::move(aConnection))
    {
    }

    const Any &Value() const { return FValue; }

    QVariant GetProperty(const QString &aName) override
    {
        try {
            return GetPropertyAs(ToOUString(aName));
        } catch (const css::beans::UnknownPropertyException &) {
            const OUString exact = ExactName(aName);
            if (!exact.isEmpty() && exact != ToOUString(aName))
                return GetPropertyAs(exact);
            // A method without arguments read as a property (getCurrentSelection).
            if (Invocation()->hasMethod(ToOUString(aName))) {
                QVariantList none;
                return Invoke(aName, none);
            }
            throw EOleError(QStringLiteral("Unknown name: %1").arg(aName));
        } catch (const css::reflection::InvocationTargetException &e) {
            RaiseInvocationTarget(e);
        } catch (const css::uno::Exception &e) {
            throw EOleError(ExceptionText(e));
        }
    }

    void SetProperty(const QString &aName, const QVariant &aValue) override
    {
        try {
            const Any value = ToAny(aValue);
            try {
                Invocation()->setValue(ToOUString(aName), value);
            } catch (const css::beans::UnknownPropertyException &) {
                const OUString exact = ExactName(aName);
                if (exact.isEmpty() || exact == ToOUString(aName))
                    throw EOleError(QStringLiteral("Unknown name: %1").arg(aName));
                Invocation()->setValue(exact, value);
            }
        } catch (const css::reflection::InvocationTargetException &e) {
            RaiseInvocationTarget(e);
        } catch (const css::uno::Exception &e) {
            throw EOleError(ExceptionText(e));
        }
    }

    QVariant Invoke(const QString &aName, QVariantList &aArgs) override
    {
        try {
            Sequence<Any> params(static_cast<sal_Int32>(aArgs.size()));
            Any *param = params.getArray();
            for (const QVariant &arg : aArgs)
                *param++ = ToAny(arg);
            Sequence<sal_Int16> outIndices;
            Sequence<Any> outValues;
            // The office ends the whole connection when asked to invoke a method its object does
            // not have, so the name is checked (and put in the office's own case) before the
            // call; what a name resolved to is kept for the next call on this object.
            const OUString method = MethodName(aName);
            const Any result = Invocation()->invoke(method, params, outIndices, outValues);
            for (sal_Int32 i = 0; i < outIndices.getLength() && i < outValues.getLength(); ++i) {
                const int index = outIndices[i];
                if (index >= 0 && index < aArgs.size())
                    aArgs[index] = ToVariant(outValues[i], FConnection);
            }
            return ToVariant(result, FConnection);
        } catch (const css::reflection::InvocationTargetException &e) {
            RaiseInvocationTarget(e);
        } catch (const css::uno::Exception &e) {
            throw EOleError(ExceptionText(e));
        }
    }

private:
    QVariant GetPropertyAs(const OUString &aName)
    {
        return ToVariant(Invocation()->getValue(aName), FConnection);
    }

    // The office's invocation of this value, made at the first call.
    const Reference<css::script::XInvocation2> &Invocation()
    {
        if (!FInvocation.is()) {
            if (!FConnection->InvocationFactory.is())
                throw EOleError(QStringLiteral("The office connection is closed"));
            Sequence<Any> args(&FValue, 1);
            FInvocation.set(FConnection->InvocationFactory->createInstanceWithArguments(args), UNO_QUERY);
            if (!FInvocation.is())
                throw EOleError(QStringLiteral("The office gives no invocation for %1")
                                    .arg(ToQString(FValue.getValueTypeName())));
        }
        return FInvocation;
    }

    OUString MethodName(const QString &aName)
    {
        const auto known = FMethodNames.constFind(aName);
        if (known != FMethodNames.constEnd())
            return known.value();
        OUString method = ToOUString(aName);
        if (!Invocation()->hasMethod(method)) {
            const OUString exact = ExactName(aName);
            if (exact.isEmpty() || exact == method || !Invocation()->hasMethod(exact))
                throw EOleError(QStringLiteral("Unknown name: %1").arg(aName));
            method = exact;
        }
        FMethodNames.insert(aName, method);
        return method;
    }

    OUString ExactName(const QString &aName)
    {
        Reference<css::beans::XExactName> exact(Invocation(), UNO_QUERY);
        return exact.is() ? exact->getExactName(ToOUString(aName)) : OUString();
    }

    Any FValue;
    TUnoConnectionRef FConnection;
    Reference<css::script::XInvocation2> FInvocation;
    QHash<QString, OUString> FMethodNames;
};

QVariant SequenceToVariant(const Any &aValue, const TUnoConnectionRef &aConnection, int aDepth)
{
    if (aDepth >= kMaxSequenceDepth)
        throw EOleError(QStringLiteral("The office sent sequences nested too deeply"));
    typelib_TypeDescription *description = nullptr;
    TYPELIB_DANGER_GET(&description, aValue.getValueTypeRef());
    if (!description)
        throw EOleError(QStringLiteral("Unknown type %1").arg(ToQString(aValue.getValueTypeName())));
    typelib_TypeDescriptionReference *elementType =
        reinterpret_cast<typelib_IndirectTypeDescription *>(description)->pType;
    typelib_TypeDescription *elementDescription = nullptr;
    TYPELIB_DANGER_GET(&elementDescription, elementType);
    const sal_Int32 elementSize = elementDescription ? elementDescription->nSize : 0;
    if (elementDescription)
        TYPELIB_DANGER_RELEASE(elementDescription);
    TYPELIB_DANGER_RELEASE(description);
    const uno_Sequence *sequence = *static_cast<uno_Sequence *const *>(aValue.getValue());
    QVariantList list;
    list.reserve(sequence->nElements);
    for (sal_Int32 i = 0; i < sequence->nElements; ++i) {
        const Any element(sequence->elements + static_cast<qsizetype>(i) * elementSize, elementType);
        list.append(ToVariant(element, aConnection, aDepth + 1));
    }
    return list;
}

QVariant ToVariant(const Any &aValue, const TUnoConnectionRef &aConnection, int aDepth)
{
    switch (aValue.getValueTypeClass()) {
    case css::uno::TypeClass_VOID:
        return QVariant();
    case css::uno::TypeClass_BOOLEAN:
        return *static_cast<const sal_Bool *>(aValue.getValue()) != 0;
    case css::uno::TypeClass_BYTE:
        return int(*static_cast<const sal_Int8 *>(aValue.getValue()));
    case css::uno::TypeClass_SHORT:
        return int(*static_cast<const sal_Int16 *>(aValue.getValue()));
    case css::uno::TypeClass_UNSIGNED_SHORT:
        return int(*static_cast<const sal_uInt16 *>(aValue.getValue()));
    case css::uno::TypeClass_LONG:
        return int(*static_cast<const sal_Int32 *>(aValue.getValue()));
    case css::uno::TypeClass_UNSIGNED_LONG:
        return qint64(*static_cast<const sal_uInt32 *>(aValue.getValue()));
    case css::uno::TypeClass_HYPER:
        return qint64(*static_cast<const sal_Int64 *>(aValue.getValue()));
    case css::uno::TypeClass_UNSIGNED_HYPER:
        return quint64(*static_cast<const sal_uInt64 *>(aValue.getValue()));
    case css::uno::TypeClass_FLOAT:
        return double(*static_cast<const float *>(aValue.getValue()));
    case css::uno::TypeClass_DOUBLE:
        return *static_cast<const double *>(aValue.getValue());
    case css::uno::TypeClass_CHAR:
        return QString(QChar(*static_cast<const sal_Unicode *>(aValue.getValue())));
    case css::uno::TypeClass_STRING:
        return ToQString(*static_cast<const OUString *>(aValue.getValue()));
    case css::uno::TypeClass_TYPE:
        return ToQString(static_cast<const css::uno::Type *>(aValue.getValue())->getTypeName());
    case css::uno::TypeClass_ENUM:
        return int(*static_cast<const sal_Int32 *>(aValue.getValue()));
    case css::uno::TypeClass_ANY:
        return ToVariant(*static_cast<const Any *>(aValue.getValue()), aConnection, aDepth);
    case css::uno::TypeClass_SEQUENCE:
        return SequenceToVariant(aValue, aConnection, aDepth);
    case css::uno::TypeClass_INTERFACE: {
        const auto *object = static_cast<const Reference<css::uno::XInterface> *>(aValue.getValue());
        if (!object->is())
            return QVariant();
        return OleVariant(std::make_shared<TUnoObject>(aValue, aConnection));
    }
    case css::uno::TypeClass_STRUCT:
    case css::uno::TypeClass_EXCEPTION:
        return OleVariant(std::make_shared<TUnoObject>(aValue, aConnection));
    default:
        throw EOleError(QStringLiteral("The office sent a value of an unsupported type (%1)")
                            .arg(ToQString(aValue.getValueTypeName())));
    }
}

Any ToAny(const QVariant &aValue)
{
    if (!aValue.isValid() || aValue.isNull())
        return Any();
    if (const TAutomationRef object = OleObject(aValue)) {
        if (const auto *uno = dynamic_cast<const TUnoObject *>(object.get()))
            return uno->Value();
        throw EOleError(QStringLiteral("Only the office's own objects can be passed to it"));
    }
    switch (aValue.typeId()) {
    case QMetaType::Bool:
        return Any(aValue.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Any(sal_Int32(aValue.toInt()));
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qint64 value = aValue.toLongLong();
        if (value >= std::numeric_limits<sal_Int32>::min() && value <= std::numeric_limits<sal_Int32>::max())
            return Any(sal_Int32(value));
        return Any(sal_Int64(value));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return Any(aValue.toDouble());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = aValue.toList();
        Sequence<Any> sequence(static_cast<sal_Int32>(list.size()));
        Any *element = sequence.getArray();
        for (const QVariant &item : list)
            *element++ = ToAny(item);
        return Any(sequence);
    }
    default:
        return Any(ToOUString(aValue.toString()));
    }
}

QString OfficeProgram()
{
    const QString besideRuntime = QStringLiteral(CARTHIS_OFFICE_PROGRAM_DIR "/soffice");
    if (QFileInfo(besideRuntime).isExecutable())
        return besideRuntime;
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// The pipe on which this user's office is asked to accept the program's connections.
QString UserOfficePipe()
{
    return QStringLiteral("carthis-office-%1").arg(::getuid());
}

TUnoConnectionRef Resolve(const QString &aUrl)
{
    const Reference<css::uno::XComponentContext> local = LocalContext();
    try {
        const Reference<css::bridge::XUnoUrlResolver> resolver(
            local->getServiceManager()->createInstanceWithContext(OUString("com.sun.star.bridge.UnoUrlResolver"), local),
            UNO_QUERY_THROW);
        auto connection = std::make_shared<TUnoConnection>();
        connection->Context.set(resolver->resolve(ToOUString(aUrl)), UNO_QUERY_THROW);
        connection->ServiceManager = connection->Context->getServiceManager();
        if (!connection->ServiceManager.is())
            throw EOleError(QStringLiteral("The office at %1 has no service manager").arg(aUrl));
        connection->InvocationFactory.set(connection->ServiceManager->createInstanceWithContext(
                                              OUString("com.sun.star.script.Invocation"), connection->Context),
                                          UNO_QUERY);
        if (!connection->InvocationFactory.is())
            throw EOleError(QStringLiteral("The office at %1 offers no invocation service").arg(aUrl));
        return connection;
    } catch (const css::uno::Exception &e) {
        throw EOleError(QStringLiteral("No office answers at %1: %2").arg(aUrl, ExceptionText(e)));
    }
}

// The office program this process started to reach the user's office (0: none). It hands the
// request over to an office that already runs and ends at once; one that is still running at the
// end is the office the program started itself.
struct TStartedOffice
{
    qint64 ProcessId = 0;
    // The process group of the detached start (a session of its own): the office program and
    // the office it runs. 0 when the program shares this process's group.
    pid_t Group = 0;
    QString Url;
};

TStartedOffice &StartedOffice()
{
    static TStartedOffice started;
    return started;
}

// True while the process lives; one that has ended but is not yet reaped (a zombie) does not.
bool ProcessRuns(qint64 aProcessId)
{
    if (aProcessId <= 0 || ::kill(static_cast<pid_t>(aProcessId), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(aProcessId));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    return !(close >= 0 && close + 2 < text.size() && text.at(close + 2) == 'Z');
}

TUnoConnectionRef ConnectUserOffice()
{
    const QString pipe = UserOfficePipe();
    const QString url = UnoConnectionUrl(QStringLiteral("pipe,name=%1").arg(pipe));
    try {
        return Resolve(url);
    } catch (const EOleError &) {
    }
    // The office program hands the request to the office this user runs (or starts one).
    const QString program = OfficeProgram();
    qint64 started = 0;
    if (program.isEmpty() ||
        !PlatformStartProgram(program, {QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipe)}, QDir::homePath(), &started))
        throw EOleError(QStringLiteral("The office program cannot be started"));
    if (!ProcessRuns(StartedOffice().ProcessId)) {
        const pid_t group = ::getpgid(static_cast<pid_t>(started));
        StartedOffice() = TStartedOffice{started, group > 0 && group != ::getpgid(0) ? group : 0, url};
    }
    IWaitClock &clock = WaitClock();
    const qint64 deadline = clock.NowMs() + kUserOfficeWaitMs;
    for (;;) {
        try {
            return Resolve(url);
        } catch (const EOleError &) {
            if (clock.NowMs() >= deadline)
                throw;
        }
        clock.Sleep(kUserOfficePollMs);
    }
}

} // namespace

QString UnoServiceManagerProgId()
{
    return QString::fromLatin1(kServiceManagerProgId);
}

void EnsureUnoServiceManagerClass()
{
    if (!IsOleClassRegistered(UnoServiceManagerProgId()))
        RegisterOleClass(UnoServiceManagerProgId(), &CreateUnoServiceManager);
}

void SetUnoOfficeConnection(const QString &aConnection)
{
    ConnectionSetting() = aConnection.trimmed();
}

QString UnoOfficeConnection()
{
    return ConnectionSetting();
}

QString UnoConnectionUrl(const QString &aConnection)
{
    if (aConnection.startsWith(QLatin1String("uno:"), Qt::CaseInsensitive))
        return aConnection;
    return QStringLiteral("uno:%1;urp;StarOffice.ComponentContext").arg(aConnection);
}

TAutomationRef CreateUnoServiceManager()
{
    const QString setting = UnoOfficeConnection();
    const TUnoConnectionRef connection =
        setting.isEmpty() ? ConnectUserOffice() : Resolve(UnoConnectionUrl(setting));
    return std::make_shared<TUnoObject>(Any(connection->ServiceManager), connection);
}

qint64 UnoOfficeGroupStartedHere()
{
    return UnoOfficeStartedHere() != 0 ? StartedOffice().Group : 0;
}

qint64 UnoOfficeStartedHere()
{
    TStartedOffice &started = StartedOffice();
    if (!ProcessRuns(started.ProcessId))
        started = TStartedOffice{};
    return started.ProcessId;
}

bool EndUnoOfficeStartedHere()
{
    const qint64 pid = UnoOfficeStartedHere();
    if (pid == 0)
        return true;
    const TStartedOffice started = StartedOffice();
    const QString url = started.Url;
    StartedOffice() = TStartedOffice{};
    bool asked = false;
    try {
        // An office that answers is asked to end, unless the user has opened a document in it
        // since: that work is the user's, and the office stays.
        const TUnoConnectionRef connection = Resolve(url);
        const Reference<css::frame::XDesktop> desktop(
            connection->ServiceManager->createInstanceWithContext(OUString("com.sun.star.frame.Desktop"), connection->Context),
            UNO_QUERY_THROW);
        const Reference<css::container::XEnumerationAccess> components = desktop->getComponents();
        if (components.is() && components->createEnumeration()->hasMoreElements())
            return false;
        asked = true;
        desktop->terminate();
    } catch (const EOleError &) {
        // Not answering yet: it holds nothing of the user's.
    } catch (const css::uno::Exception &) {
        // The connection breaks off as the office ends.
    }
    // The whole group where there is one: the office the program ran goes with it.
    const pid_t target = started.Group > 0 ? -started.Group : static_cast<pid_t>(pid);
    IWaitClock &clock = WaitClock();
    const auto waitForEnd = [&clock, pid] {
        const qint64 deadline = clock.NowMs() + kOfficeEndWaitMs;
        while (ProcessRuns(pid) && clock.NowMs() < deadline)
            clock.Sleep(kUserOfficePollMs);
    };
    // Asked, it is given its time; one that was not asked is signalled at once.
    if (asked)
        waitForEnd();
    for (const int signal : {SIGTERM, SIGKILL}) {
        if (!ProcessRuns(pid))
            break;
        ::kill(target, signal);
        waitForEnd();
    }
    return true;
}

bool UnoOfficeAnswers(const QString &aConnection)
{
    try {
        Resolve(UnoConnectionUrl(aConnection));
        return true;
    } catch (const EOleError &) {
        return false;
    }
}

// For the benchmark and the tests, which compare the bridge with direct UNO calls.
Any UnoValueOfAutomationObject(const TAutomationRef &aObject)
{
    if (const auto *uno = dynamic_cast<const TUnoObject *>(aObject.get()))
        return uno->Value();
    return Any();
}

bool UnoObjectText(const QVariant &aObject, QString &aText)
{
    const TAutomationRef object = OleObject(aObject);
    const auto *uno = dynamic_cast<const TUnoObject *>(object.get());
    if (!uno || uno->Value().getValueTypeClass() != css::uno::TypeClass_INTERFACE)
        return false;
    try {
        const Reference<css::text::XTextRange> range(uno->Value(), UNO_QUERY);
        if (!range.is())
            return false;
        aText = ToQString(range->getString());
        return true;
    } catch (const css::uno::Exception &) {
        return false;
    }
}
