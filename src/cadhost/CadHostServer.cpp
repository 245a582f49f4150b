/*
 * Holds an in-process CAD-link server: a list of CAD applications that callers add and read by
 * index, and a runner for named exports of a helper library. OfferCadHostServer publishes it under
 * two ProgIDs, and WithdrawCadHostServer ends it. The automation objects it hands out hold only a
 * weak reference and look the server up again when a member needs it, so they raise once it is
 * withdrawn or replaced. An object made through CreateObjectInCadHost also carries the cell of its
 * host, without which Test and RunCvnDllFunc raise. The LISP recognisers at the end let typed vlax
 * expressions create, call and release these same objects.
 */
#include "CadHostServer.h"

#include "AnsiCodePage.h"
#include "CadHostTrace.h"
#include "CadLinkSettings.h"
#include "CorvaneInprocCalls.h"
#include "CadHostUstnElements_p.h"
#include "CadHostUstnDesignFiles.h"
#include "CvnServer.h"
#include "DocumentCadHost.h"
#include "InvariantNumbers.h"
#include "RvxUtils.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <optional>
#include <utility>

namespace {

const QString HostServerServerEndedMessage = QStringLiteral("The CAD-link server has ended");
const QString HostServerHostGoneMessage = QStringLiteral("The object invoked has disconnected from its clients");

// The reference that keeps the offered server alive, and also the test of which server is current.
// Being a function-local static, it is constructed on first use, whatever the initialisation order
// of other units.
std::shared_ptr<TCadHostServer> &HostServerOfferedServerCell()
{
    static std::shared_ptr<TCadHostServer> server;
    return server;
}

// The host in which a server object is being made (CreateObjectInCadHost); empty outside.
std::shared_ptr<TDocumentCadHost *> &HostServerCreatingHostCell()
{
    // A null cell here means that no host is creating anything. Objects made then keep the null
    // cell, which HostServerHostOrRaise tells apart from a cell whose host has gone.
    static std::shared_ptr<TDocumentCadHost *> host;
    return host;
}

// Locking alone is not enough: a caller may still hold the pointer OfferCadHostServer returned
// after the server was withdrawn. Comparing with the offered cell makes objects of such a server
// raise too. The returned pointer keeps the server alive while the caller works on it.
std::shared_ptr<TCadHostServer> HostServerServerOrRaise(const std::weak_ptr<TCadHostServer> &aServer)
{
    std::shared_ptr<TCadHostServer> server = aServer.lock();
    if (!server || HostServerOfferedServerCell() != server)
        throw EOleError(HostServerServerEndedMessage);
    return server;
}

// The count must match exactly. Callers run this before reading arguments by position, so the
// later at() calls stay within the list.
void HostServerRequireArgs(const QVariantList &aArgs, int aCount, const char *aMember)
{
    if (aArgs.size() != aCount)
        throw EOleError(QStringLiteral("%1: %2 arguments expected, %3 given")
                            .arg(QLatin1String(aMember))
                            .arg(aCount)
                            .arg(aArgs.size()));
}

// The number an argument holds; raises for anything else (a text is no number here).
double HostServerNumberArg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    const QVariant &value = aArgs.at(aIndex);
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString ? 0.0 : value.toDouble(&ok);
    if (!ok)
        throw EOleError(QStringLiteral("%1: argument %2 is no number").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return number;
}

int HostServerIndexArg(const std::vector<TCadHostServer::TEntry> &aEntries, const QVariantList &aArgs, const char *aMember)
{
    HostServerRequireArgs(aArgs, 1, aMember);
    const double index = HostServerNumberArg(aArgs, 0, aMember);
    // With three entries 0, 1 and 2 pass; -1 and 3 fail the range, and 1.5 fails because it
    // truncates to 1. The negated form also refuses NaN, and the range is tested first so that the
    // conversion to qint64 is defined. An empty list refuses every index.
    if (!(index >= 0 && index < double(aEntries.size())) || index != double(qint64(index)))
        throw EOleError(QStringLiteral("%1: index out of range").arg(QLatin1String(aMember)));
    return int(index);
}

// The host the call runs in; raises when it has gone, as a call into an ended program does.
TDocumentCadHost &HostServerHostOrRaise(const std::shared_ptr<TDocumentCadHost *> &aHost, const char *aMember)
{
    // No cell at all means the object was made outside any host; an emptied cell or a vanished
    // host means that it had one and lost it. The two cases raise different messages.
    if (!aHost)
        throw EOleError(QStringLiteral("%1 runs only inside a CAD program").arg(QLatin1String(aMember)));
    if (!*aHost || (*aHost)->Vanished())
        throw EOleError(HostServerHostGoneMessage);
    return **aHost;
}

// aSize counts the head as well, so (vlax-get-acad-object) has size 1. The size is compared before
// front() is read, which keeps an empty list from being touched as long as aSize is at least 1.
bool HostServerIsCall(const TLispValue &aForm, const char *aHead, size_t aSize)
{
    return aForm.IsList() && aForm.Items.size() == aSize && aForm.Items.front().IsSymbol(aHead);
}

bool HostServerIsServerProgId(const QString &aProgId)
{
    return aProgId.compare(CvnServerProgId, Qt::CaseInsensitive) == 0 ||
           aProgId.compare(CvnServerConnectorProgId, Qt::CaseInsensitive) == 0;
}

// An argument of a vlax-invoke-method call as the method gets it; nothing for a form the host
// does not take.
std::optional<QVariant> HostServerLispArgument(TDocumentCadHost &aHost, const TLispValue &aValue)
{
    switch (aValue.Kind) {
    case TLispValue::TKind::String:
        return QVariant(aValue.Text);
    case TLispValue::TKind::Number: {
        bool ok = false;
        // A numeral that fits an int stays an int and the rest become doubles: "3" gives 3, "2.5"
        // gives 2.5, and "3000000000" overflows int and so goes on as a double.
        const int integer = aValue.Text.toInt(&ok);
        if (ok)
            return QVariant(integer);
        // A numeral that cannot be read makes the form unrecognised; the exception does not leave
        // the recogniser.
        try {
            return QVariant(InvariantStrToFloat(aValue.Text));
        } catch (...) {
            return std::nullopt;
        }
    }
    case TLispValue::TKind::List:
        // The only nested call taken as an argument; it becomes the host's application object,
        // which is what AddCadApp needs as its first argument.
        if (HostServerIsCall(aValue, "VLAX-GET-ACAD-OBJECT", 1))
            return OleVariant(aHost.Application());
        return std::nullopt;
    // Variables are not looked up here, so a symbol as an argument makes the whole form
    // unrecognised.
    case TLispValue::TKind::Symbol:
        return std::nullopt;
    }
    return std::nullopt;
}

// The server objects a host's LISP programs hold, by symbol (upper case): AutoCAD keeps a
// variable from one typed expression to the next, so a program typed key by key works as one.
using THostServerCadHostLispObjects = QHash<QString, TAutomationRef>;

// (setq SYM (vlax-create-object "PROGID")) or (vlax-get-or-create-object ...) of the server's
// ProgIDs; anything else goes to the recogniser registered before.
TDocumentCadHost::TLispCallRecogniser HostServerSetqRecogniser(std::shared_ptr<THostServerCadHostLispObjects> aObjects,
                                                     TDocumentCadHost::TLispCallRecogniser aBefore)
{
    // Recognising only inspects the form; the work is in the returned action. That action refers
    // to the host by reference, so it must not outlive the host.
    return [aObjects, aBefore](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        const TLispValue &setq = aForms.at(aAt);
        // Stays null unless the form is a SETQ of three items with a symbol in second place, so
        // the tests below must check it before they look inside. For (setq S (vlax-create-object
        // "P")) it points at the inner list.
        const TLispValue *create = HostServerIsCall(setq, "SETQ", 3) && setq.Items.at(1).Kind == TLispValue::TKind::Symbol
                                       ? &setq.Items.at(2)
                                       : nullptr;
        const bool getOrCreate = create && HostServerIsCall(*create, "VLAX-GET-OR-CREATE-OBJECT", 2);
        if (!create || (!getOrCreate && !HostServerIsCall(*create, "VLAX-CREATE-OBJECT", 2)) || !create->Items.at(1).IsString() ||
            !HostServerIsServerProgId(create->Items.at(1).Text))
            return aBefore ? aBefore(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{};
        // The texts are copied into the action, so it does not depend on aForms still being there
        // when it runs.
        const QString symbol = setq.Items.at(1).Text;
        const QString progId = create->Items.at(1).Text;
        return TDocumentCadHost::TLispMatch{1, [&aHost, aObjects, symbol, progId, getOrCreate] {
            aHost.TraceEvent(QStringLiteral("LISP server object ") + CadHostQuote(progId));
            // The old object goes before the new one is made. If the creation fails, the symbol is
            // left empty and does not keep answering with the previous object.
            aObjects->remove(symbol);
            try {
                const bool connector = progId.compare(CvnServerConnectorProgId, Qt::CaseInsensitive) == 0;
                // Only the connector has a get-or-create path. The server's own ProgID is created
                // anew inside this host even for get-or-create, because the object must carry this
                // host's cell for Test and RunCvnDllFunc.
                aObjects->insert(symbol, getOrCreate && connector ? GetOrCreateCvnServerConnector()
                                                                  : CreateObjectInCadHost(aHost, progId));
            } catch (const EOleError &e) {
                // The creation gives nil; the call on it fails later.
                aHost.TraceEvent(QStringLiteral("LISP server object not made: ") + e.Message());
            }
            return true;
        }};
    };
}

// (vlax-invoke-method SYM 'METHOD ARG ...), the arguments (vlax-get-Acad-Object), numbers, strings.
TDocumentCadHost::TLispCallRecogniser HostServerInvokeRecogniser(std::shared_ptr<THostServerCadHostLispObjects> aObjects)
{
    return [aObjects](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        const TLispValue &invoke = aForms.at(aAt);
        if (!invoke.IsList() || invoke.Items.size() < 3 || invoke.Items.at(1).Kind != TLispValue::TKind::Symbol)
            return TDocumentCadHost::TLispMatch{};
        const TLispValue &method = invoke.Items.at(2);
        // A quoted method name is a list of two items, QUOTE and the symbol. The arguments
        // therefore start at item 3: (vlax-invoke-method S 'M 5 "a") gives the method M the list
        // 5, "a".
        if (!HostServerIsCall(method, "QUOTE", 2) || method.Items.at(1).Kind != TLispValue::TKind::Symbol)
            return TDocumentCadHost::TLispMatch{};
        QVariantList args;
        for (size_t i = 3; i < invoke.Items.size(); ++i) {
            const std::optional<QVariant> arg = HostServerLispArgument(aHost, invoke.Items.at(i));
            // One argument that cannot be taken rejects the whole form before anything has run, so
            // no method is called with a shortened list.
            if (!arg)
                return TDocumentCadHost::TLispMatch{};
            args << *arg;
        }
        const QString symbol = invoke.Items.at(1).Text;
        const QString methodName = method.Items.at(1).Text;
        return TDocumentCadHost::TLispMatch{1, [&aHost, aObjects, symbol, methodName, args] {
            aHost.TraceEvent(QStringLiteral("LISP server call ") + methodName);
            // Looked up when the action runs, not when the form is recognised, so an object that
            // an earlier setq of the same program creates is found. The local reference keeps the
            // object alive even if the call leads to the symbol being released.
            const TAutomationRef object = aObjects->value(symbol);
            if (!object) {
                aHost.TraceEvent(QStringLiteral("LISP server call failed: no object in ") + symbol);
                return false;
            }
            try {
                // Invoke takes a list it may change, so each run works on its own copy and the
                // captured arguments stay as they were typed.
                QVariantList callArgs = args;
                object->Invoke(methodName, callArgs);
            } catch (const EOleError &e) {
                // An automation error ends here as a trace line and a false result; it is not
                // thrown on through the LISP program.
                aHost.TraceEvent(QStringLiteral("LISP server call failed: ") + e.Message());
                return false;
            }
            return true;
        }};
    };
}

} // namespace

// The names RunCvnDllFunc accepts, compared with case. Jobs are keyed in lower case instead, so a
// job for a name missing from this list can be registered but is never reached through
// RunCvnDllFunc.
const QStringList &TCadHostServer::LibraryExports()
{
    static const QStringList exports{QStringLiteral("cvnSetXdataStringsProc"), QStringLiteral("cvnDumpProc"),
                                     QStringLiteral("cvnMergePreparedDxfProc")};
    return exports;
}

std::shared_ptr<TCadHostServer> TCadHostServer::Create()
{
    std::shared_ptr<TCadHostServer> server(new TCadHostServer());
    // BuildObject takes weak_from_this, which works only once a shared_ptr owns the server, so
    // this cannot move into the constructor. The running object gets no host: it lists and adds
    // applications, but its Test and RunCvnDllFunc raise.
    server->FRunning = server->BuildObject(nullptr);
    // The server owns the connector, so the connector's method must hold the server weakly; a
    // shared pointer here would form a cycle and neither would ever be freed.
    const std::weak_ptr<TCadHostServer> weak = server;
    auto connector = std::make_shared<TAutomationObject>();
    connector->Method(QStringLiteral("AddCadApp"), [weak](QVariantList &aArgs) {
        HostServerRequireArgs(aArgs, 3, "AddCadApp");
        HostServerServerOrRaise(weak)->AddCadApp(aArgs.at(0), HostServerNumberArg(aArgs, 1, "AddCadApp"),
                                       int(HostServerNumberArg(aArgs, 2, "AddCadApp")));
        return QVariant();
    });
    server->FConnector = connector;
    // The library's set-xdata export stores the link's strings on MicroStation's elements.
    server->SetLibraryJob(QStringLiteral("cvnSetXdataStringsProc"), CadHostSetXdataStringsJob);
    // Jobs stand in for the exports when the library file found is empty; a library file with
    // content is loaded and its own export is called.
    server->SetLibraryJob(QStringLiteral("cvnDumpProc"), CadHostDumpJob);
    server->SetLibraryJob(QStringLiteral("cvnMergePreparedDxfProc"), CadHostMergePreparedDxfJob);
    return server;
}

// An entry's index is its place in the order of adding. Nothing looks for duplicates, so an
// application added twice has two entries.
void TCadHostServer::AddCadApp(const QVariant &aApplication, double aVersion, int aPlatform)
{
    if (!VarIsOleObject(aApplication))
        throw EOleError(QStringLiteral("AddCadApp: no application object"));
    FEntries.push_back({aPlatform, aVersion, aApplication});
}

// Registering under a name already taken replaces the job, and an empty job removes it.
void TCadHostServer::SetLibraryJob(const QString &aExport, TCadHostLibraryJob aJob)
{
    if (aJob)
        FJobs.insert(aExport.toLower(), std::move(aJob));
    else
        FJobs.remove(aExport.toLower());
}

TAutomationRef TCadHostServer::NewObject(std::shared_ptr<TDocumentCadHost *> aHost)
{
    return BuildObject(std::move(aHost));
}

// Each object built shares the server's one list of entries and differs only in the host cell it
// carries. The cell is captured as a shared pointer and read at each call, so an object that
// outlives its host notices and raises.
TAutomationRef TCadHostServer::BuildObject(std::shared_ptr<TDocumentCadHost *> aHost)
{
    const std::weak_ptr<TCadHostServer> weak = weak_from_this();
    auto object = std::make_shared<TAutomationObject>();
    object->Getter(QStringLiteral("CadAppCount"), [weak] { return QVariant(int(HostServerServerOrRaise(weak)->FEntries.size())); });
    object->Method(QStringLiteral("CadAppItemType"), [weak](QVariantList &aArgs) {
        // The local pointer keeps the server, and with it the entries, alive while the index is
        // checked and the entry is copied out.
        const auto server = HostServerServerOrRaise(weak);
        return QVariant(server->FEntries.at(size_t(HostServerIndexArg(server->FEntries, aArgs, "CadAppItemType"))).Platform);
    });
    object->Method(QStringLiteral("CadAppItemVer"), [weak](QVariantList &aArgs) {
        const auto server = HostServerServerOrRaise(weak);
        return QVariant(server->FEntries.at(size_t(HostServerIndexArg(server->FEntries, aArgs, "CadAppItemVer"))).Version);
    });
    object->Method(QStringLiteral("CadAppItemIUnk"), [weak](QVariantList &aArgs) {
        const auto server = HostServerServerOrRaise(weak);
        return server->FEntries.at(size_t(HostServerIndexArg(server->FEntries, aArgs, "CadAppItemIUnk"))).Application;
    });
    object->Method(QStringLiteral("AddCadApp"), [weak](QVariantList &aArgs) {
        HostServerRequireArgs(aArgs, 3, "AddCadApp");
        HostServerServerOrRaise(weak)->AddCadApp(aArgs.at(0), HostServerNumberArg(aArgs, 1, "AddCadApp"),
                                       int(HostServerNumberArg(aArgs, 2, "AddCadApp")));
        return QVariant();
    });
    object->Method(QStringLiteral("Test"), [weak, aHost](QVariantList &aArgs) {
        HostServerHostOrRaise(aHost, "Test");
        HostServerServerOrRaise(weak)->Test(aArgs);
        return QVariant();
    });
    object->Method(QStringLiteral("RunCvnDllFunc"), [weak, aHost](QVariantList &aArgs) {
        HostServerServerOrRaise(weak)->RunCvnDllFunc(&HostServerHostOrRaise(aHost, "RunCvnDllFunc"), aArgs);
        return QVariant();
    });
    return object;
}

// The answer is the file itself: it is created, or emptied if it exists, and nothing is written to
// it. Only the fourth argument is used, and it must be a full path so that the result does not
// depend on the current folder. The call is counted before the path is checked, so a refused path
// counts too, while a wrong number of arguments does not.
void TCadHostServer::Test(const QVariantList &aArgs)
{
    HostServerRequireArgs(aArgs, 4, "Test");
    ++FTestCount;
    const QString file = aArgs.at(3).toString();
    if (!QFileInfo(file).isAbsolute())
        throw EOleError(QStringLiteral("Test: no full file name: %1").arg(file));
    QFile answer(file);
    if (!answer.open(QIODevice::WriteOnly))
        throw EOleError(QStringLiteral("Test: cannot create %1").arg(file));
}

// Counted from zero, arguments 1 to 5 are version, platform, library path without extension,
// export and parameter file name. All of them are checked before anything is loaded or run. Then
// the size of the library file decides: with content it is loaded and its export called, empty it
// hands over to the registered job.
void TCadHostServer::RunCvnDllFunc(TDocumentCadHost *aHost, const QVariantList &aArgs)
{
    HostServerRequireArgs(aArgs, 6, "RunCvnDllFunc");
    TCadHostLibraryCall call;
    call.Version = HostServerNumberArg(aArgs, 1, "RunCvnDllFunc");
    call.Platform = int(HostServerNumberArg(aArgs, 2, "RunCvnDllFunc"));
    call.Library = aArgs.at(3).toString();
    call.Export = aArgs.at(4).toString();
    call.ParameterFile = aArgs.at(5).toString();
    // The library of the process's own width is preferred; the "64" twin serves where it alone
    // is there.
    for (const QString &suffix : {QStringLiteral(".so"), QStringLiteral("64.so")}) {
        // For a library "/x/lib" this tries "/x/lib.so" and then "/x/lib64.so". If neither is a
        // file, LoadedFile stays empty and the call is refused below.
        if (QFileInfo(call.Library + suffix).isFile()) {
            call.LoadedFile = call.Library + suffix;
            break;
        }
    }
    // The empty name is tested on its own because the loop would accept a file called just ".so"
    // for it.
    if (call.Library.isEmpty() || call.LoadedFile.isEmpty())
        throw EOleError(QStringLiteral("RunCvnDllFunc: no library %1").arg(call.Library));
    if (!LibraryExports().contains(call.Export))
        throw EOleError(QStringLiteral("RunCvnDllFunc: the library has no export %1").arg(call.Export));
    // The export reads its parameter file from the temporary folder: a name reaching elsewhere
    // is refused.
    if (call.ParameterFile.isEmpty() || call.ParameterFile.contains(QLatin1Char('/')) ||
        call.ParameterFile.contains(QLatin1Char('\\')) || call.ParameterFile == QLatin1String("..") ||
        call.ParameterFile == QLatin1String("."))
        throw EOleError(QStringLiteral("RunCvnDllFunc: not a file name: %1").arg(call.ParameterFile));
    if (QFileInfo(call.LoadedFile).size() > 0) {
        // The library by its absolute path (never searched for), its symbols kept to itself.
        const QString path = QFileInfo(call.LoadedFile).absoluteFilePath();
        // Handles are kept by absolute path, so a library is opened once however often it is
        // called and whichever relative spelling was given.
        void *library = FLoaded.value(path);
        if (!library) {
            // RTLD_NOW resolves the library's undefined functions at once, so a missing one is
            // reported here with dlerror and not in the middle of a call. RTLD_NODELETE keeps the
            // code mapped even if the handle is closed.
            library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
            if (!library)
                throw EOleError(QStringLiteral("RunCvnDllFunc: cannot load %1: %2").arg(path, QString::fromLocal8Bit(::dlerror())));
            FLoaded.insert(path, library);
        }
        const auto function = reinterpret_cast<TCvnDllFunc>(::dlsym(library, call.Export.toLatin1().constData()));
        if (!function)
            throw EOleError(QStringLiteral("RunCvnDllFunc: %1 has no export %2").arg(path, call.Export));
        // The export takes the name as bytes in the link's code page. A name that cannot be
        // encoded is refused, and the encoded bytes must live until the export returns.
        const TAnsiText name = EncodeAnsi(call.ParameterFile, CadLinkCodePage);
        if (!name.Ok())
            throw EOleError(QStringLiteral("RunCvnDllFunc: not a file name: %1").arg(call.ParameterFile));
        // The host crosses as the bare interface: the library holds its own copy of the
        // automation units.
        call.Loaded = true;
        // The result code is only recorded; no value of it raises an error here. The record is
        // added after the export returns, so that it includes the code.
        call.ResultCode = function(aHost->Application().get(), call.Version, call.Platform, name.Bytes.constData());
        FLibraryCalls.push_back(call);
        return;
    }
    // On this path the call is recorded before the job runs, so a job that fails, or an export
    // without a job, still leaves a record.
    FLibraryCalls.push_back(call);
    // The job is copied out of the table, so it can replace or remove its own registration while
    // it runs. An export without a job ends quietly.
    const TCadHostLibraryJob job = FJobs.value(call.Export.toLower());
    if (!job)
        return;
    try {
        // The folder and the name are joined as they are, so GetTempDir must end with a separator.
        job(*aHost, GetTempDir() + call.ParameterFile);
    } catch (const EOleError &) {
        // An EOleError keeps its own message. Other standard exceptions are turned into an
        // EOleError naming the export, the one kind of error the LISP call action catches.
        throw;
    } catch (const std::exception &e) {
        throw EOleError(QStringLiteral("RunCvnDllFunc %1: %2").arg(call.Export, QString::fromLocal8Bit(e.what())));
    }
}

std::shared_ptr<TCadHostServer> OfferCadHostServer()
{
    // Withdrawing first keeps at most one server offered; objects of the previous one raise from
    // here on.
    WithdrawCadHostServer();
    std::shared_ptr<TCadHostServer> server = TCadHostServer::Create();
    // The cell is filled before the ProgIDs are registered, because objects created through them
    // are refused unless their server is the offered one.
    HostServerOfferedServerCell() = server;
    const std::weak_ptr<TCadHostServer> weak = server;
    RegisterActiveObject(CvnServerProgId, server->RunningObject());
    // A new object gives the server to the host it is made in.
    RegisterOleClass(CvnServerProgId, [weak]() -> TAutomationRef {
        // The creating host is read at the moment of creation and its cell stays with the new
        // object. The connector's factory below hands out the same connector each time instead.
        return HostServerServerOrRaise(weak)->NewObject(HostServerCreatingHostCell());
    });
    RegisterActiveObject(CvnServerConnectorProgId, server->Connector());
    RegisterOleClass(CvnServerConnectorProgId, [weak]() -> TAutomationRef { return HostServerServerOrRaise(weak)->Connector(); });
    return server;
}

void WithdrawCadHostServer()
{
    // With nothing offered the registrations are left alone, so a repeated withdrawal does
    // nothing.
    if (!HostServerOfferedServerCell())
        return;
    HostServerOfferedServerCell().reset();
    RegisterActiveObject(CvnServerProgId, nullptr);
    RegisterOleClass(CvnServerProgId, {});
    RegisterActiveObject(CvnServerConnectorProgId, nullptr);
    RegisterOleClass(CvnServerConnectorProgId, {});
}

std::shared_ptr<TCadHostServer> OfferedCadHostServer()
{
    return HostServerOfferedServerCell();
}

TAutomationRef CreateObjectInCadHost(TDocumentCadHost &aHost, const QString &aProgId)
{
    // A class factory takes no arguments, so the host reaches it through the creating cell. The
    // guard puts the former cell back when it goes, even if the creation throws, so a creation
    // nested inside another leaves the outer host in place.
    struct TCreatingHost {
        std::shared_ptr<TDocumentCadHost *> Saved;
        explicit TCreatingHost(std::shared_ptr<TDocumentCadHost *> aCell) : Saved(std::exchange(HostServerCreatingHostCell(), std::move(aCell))) {}
        ~TCreatingHost() { HostServerCreatingHostCell() = std::move(Saved); }
    } creating(aHost.SelfCell());
    return CreateOleObject(aProgId);
}

void RegisterCadHostServerLisp(TDocumentCadHost &aHost)
{
    // One table per registration, shared by the three recognisers: what setq stores under a
    // symbol, vlax-invoke-method finds and vlax-release-object drops. Their closures keep it
    // alive.
    auto objects = std::make_shared<THostServerCadHostLispObjects>();
    // The setq recogniser already on the host is fetched before the new one is registered and is
    // passed along as its fallback, so other setq forms keep working. Registering this before that
    // other recogniser would leave the fallback empty.
    aHost.RegisterLispCall(QStringLiteral("setq"), HostServerSetqRecogniser(objects, aHost.LispCallRecogniser(QStringLiteral("setq"))));
    aHost.RegisterLispCall(QStringLiteral("vlax-invoke-method"), HostServerInvokeRecogniser(objects));
    aHost.RegisterLispCall(QStringLiteral("vlax-release-object"),
                           [objects](TDocumentCadHost &aCaller, const std::vector<TLispValue> &aForms, size_t aAt) {
                               const TLispValue &release = aForms.at(aAt);
                               if (!HostServerIsCall(release, "VLAX-RELEASE-OBJECT", 2) ||
                                   release.Items.at(1).Kind != TLispValue::TKind::Symbol)
                                   return TDocumentCadHost::TLispMatch{};
                               const QString symbol = release.Items.at(1).Text;
                               return TDocumentCadHost::TLispMatch{1, [&aCaller, objects, symbol] {
                                                                       aCaller.TraceEvent(QStringLiteral("LISP release ") + symbol);
                                                                       // Releasing a symbol that holds nothing still
                                                                       // succeeds. Only the table's reference is dropped,
                                                                       // so an object held elsewhere lives on.
                                                                       objects->remove(symbol);
                                                                       return true;
                                                                   }};
                           });
}
