// The outside CAD-link server, offered by this program for its CAD hosts: "CorvaneSvr.CvnApplication"
// and its connector "CorvaneSvrConnector.CvnConApplication", registered in the automation runtime
// (CvnServer.h) as the maker's server registers them on Windows.
//
// The server keeps the list of CAD programs registered in it (AddCadApp, from the link or from the
// connector that code inside a host calls). A server object made inside a host (vlax-create-object
// in a LISP program the host runs, MicroStation's CreateObjectInMicroStation) belongs to that host
// and serves the two calls that run there: Test creates the file it is given, RunCvnDllFunc finds
// the library file (the path + ".so", else + "64.so"), records the call, loads the library by its
// absolute path into a namespace of its own (RTLD_LOCAL: its copies of the link never meet this
// program's) and calls the export with the host's application object, as MicroStation's server
// does. An empty file stands for the library where a test only needs the call recorded: the
// export's work is then played by the job set for it (SetLibraryJob). A host that has gone (destroyed or vanished) makes both calls fail; a bad index
// or a wrong argument fails the call (EOleError), as a call into the real server fails.
#pragma once

#include "AutomationRuntime.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TDocumentCadHost;

/// \brief A library export the server was asked to run inside a host.
struct TCadHostLibraryCall {
    int Platform = 0;
    double Version = 0;
    QString Library;       ///< the path without extension, as given
    QString LoadedFile;    ///< the file taken: Library + ".so", else Library + "64.so"
    QString Export;        ///< the export's name
    QString ParameterFile; ///< the parameter file's name without folder, as given
    bool Loaded = false;   ///< the library was loaded and its export called
    quint32 ResultCode = 0; ///< what the export answered (0x8000FFFF: an error escaped it)
};

/// \brief What an export does inside the host, given the parameter file's full path (in the
/// user's temporary folder); it writes its own result file. Raising fails the call.
using TCadHostLibraryJob = std::function<void(TDocumentCadHost &aHost, const QString &aParameterPath)>;

/// \brief The state of the offered server: the registered CAD programs, the calls it ran.
class TCadHostServer : public std::enable_shared_from_this<TCadHostServer>
{
public:
    /// \brief One registered CAD program.
    struct TEntry {
        int Platform = 0;
        double Version = 0;
        QVariant Application; ///< the program's application object
    };

    /// \brief The exports of the in-process library ("cvnSetXdataStringsProc", "cvnDumpProc",
    /// "cvnMergePreparedDxfProc"); RunCvnDllFunc fails for any other name.
    static const QStringList &LibraryExports();

    /// \name The list of registered CAD programs
    ///@{
    const std::vector<TEntry> &Entries() const { return FEntries; }
    /// \brief Appends an entry; raises EOleError when aApplication holds no object.
    void AddCadApp(const QVariant &aApplication, double aVersion, int aPlatform);
    ///@}

    /// \name What ran inside the hosts
    ///@{
    /// \brief How many Test calls reached a server object made inside a host.
    int TestCount() const { return FTestCount; }
    /// \brief The library calls, in order, each recorded once its library file was found.
    const std::vector<TCadHostLibraryCall> &LibraryCalls() const { return FLibraryCalls; }
    /// \brief The job an export does on the host (empty: the call is recorded only).
    void SetLibraryJob(const QString &aExport, TCadHostLibraryJob aJob);
    ///@}

    /// \brief The running server object (the list; Test and RunCvnDllFunc fail on it: they run
    /// only on an object made inside a host).
    TAutomationRef RunningObject() const { return FRunning; }
    /// \brief The connector object.
    TAutomationRef Connector() const { return FConnector; }

    /// \brief A server object made inside the host (empty cell: outside any host).
    TAutomationRef NewObject(std::shared_ptr<TDocumentCadHost *> aHost);

    /// \brief Use OfferCadHostServer.
    static std::shared_ptr<TCadHostServer> Create();

private:
    TCadHostServer() = default;
    TAutomationRef BuildObject(std::shared_ptr<TDocumentCadHost *> aHost);
    void Test(const QVariantList &aArgs);
    void RunCvnDllFunc(TDocumentCadHost *aHost, const QVariantList &aArgs);

    std::vector<TEntry> FEntries;
    std::vector<TCadHostLibraryCall> FLibraryCalls;
    QHash<QString, TCadHostLibraryJob> FJobs; // by lower-case export name
    QHash<QString, void *> FLoaded;           // the libraries loaded, by absolute path; kept loaded
    int FTestCount = 0;
    TAutomationRef FRunning;
    TAutomationRef FConnector;
};

/// \brief Offers the server and its connector in this process (running objects and classes under
/// CvnServerProgId and CvnServerConnectorProgId), replacing an earlier offer; returns it. This is
/// what "Carthis cad-host" calls before it registers its host.
std::shared_ptr<TCadHostServer> OfferCadHostServer();
/// \brief Takes the offer back (nothing when none stands); objects still held fail from then on.
void WithdrawCadHostServer();
/// \brief The server offered now; empty when none is.
std::shared_ptr<TCadHostServer> OfferedCadHostServer();

/// \brief Creates an object of the ProgID as code inside the host creates it: a server object so
/// made belongs to the host. Raises EOleError as CreateOleObject does.
TAutomationRef CreateObjectInCadHost(TDocumentCadHost &aHost, const QString &aProgId);

/// \brief Teaches the host the LISP calls of the server and its connector, each form on its own
/// (AutoCAD keeps the variable between typed expressions): (setq SYM (vlax-create-object "PROGID"))
/// or vlax-get-or-create-object of the server's two ProgIDs, (vlax-invoke-method SYM 'METHOD ARG
/// ...) with (vlax-get-Acad-Object), numbers and strings as arguments, (vlax-release-object SYM);
/// blanks and case aside. Other setq forms go to the recogniser registered before.
void RegisterCadHostServerLisp(TDocumentCadHost &aHost);
