#include "CorvaneInprocCalls.h"

#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "Corvane.h"
#include "CvnServer.h"
#include "DebugLog.h"
#include "RvxUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

const QString CorvaneInprocLibFileName = QStringLiteral("CorvaneInprocLib1.1.so");

namespace {

void InprocLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// The connection bracket of one call: closed again only when this call opened it.
class TInprocConnection
{
public:
    TInprocConnection() : FOpened(ConnectCad()) {}
    ~TInprocConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    TInprocConnection(const TInprocConnection &) = delete;
    TInprocConnection &operator=(const TInprocConnection &) = delete;

private:
    bool FOpened;
};

// The values as LISP string literals; false (logged) when one cannot be written as one.
bool InprocLispStrings(const char *aWhere, const QStringList &aValues, QStringList &aLiterals)
{
    for (const QString &value : aValues) {
        const TCadCommandText literal = CadLispString(value, TCadUnicodeEscapes::Refused);
        if (!literal.Ok()) {
            InprocLog(aWhere, literal.Refusal);
            return false;
        }
        aLiterals << literal.Text;
    }
    return true;
}

// A one-line LISP program that makes a server object inside the CAD program, calls its method
// with the CAD program's application object, the version and platform codes and the texts, and
// releases it.
QString InprocServerLisp(const QString &aMethod, const QStringList &aLiterals)
{
    return QStringLiteral("(vl-load-com) (setq cvnsvr (vlax-create-object \"") + CvnServerProgId +
           QStringLiteral("\")) (vlax-invoke-method cvnsvr '") + aMethod +
           QStringLiteral(" (vlax-get-Acad-Object) ") + QString::number(CadVersion) + QLatin1Char(' ') +
           QString::number(CadPlatform) + QLatin1Char(' ') + aLiterals.join(QLatin1Char(' ')) +
           QStringLiteral(") (vlax-release-object cvnsvr)");
}

// A new server object made inside MicroStation; raises EOleError.
QVariant InprocUstnServerObject()
{
    return OleCall(CadApplication, QStringLiteral("CreateObjectInMicroStation"), {CvnServerProgId});
}

// Asks the server to create aFile inside the connected CAD program; failures are the answer "no".
void InprocAskServerTest(const QString &aFile)
{
    if (CadPlatform == cadUstn && CadUseOle) {
        try {
            const QVariant server = InprocUstnServerObject();
            OleCall(server, QStringLiteral("Test"), {CadApplication, qint64(CadVersion), CadPlatform, aFile});
        } catch (const std::exception &e) {
            InprocLog("TestCvnServer", QString::fromLocal8Bit(e.what()));
        }
    } else if (CadPlatform == cadAcad || CadPlatform == cadIcad) {
        QStringList literals;
        if (InprocLispStrings("TestCvnServer", {aFile}, literals))
            RunLispProgram(InprocServerLisp(QStringLiteral("Test"), literals));
    }
}

// The library's path without extension, as RunServerDllFunc takes it.
QString InprocLibraryBase(const QString &aLibrary)
{
    const QString folder = CorvaneProgramFolder() + QLatin1Char('/');
    if (aLibrary.isEmpty())
        return folder + FileNameWithoutExt(QCoreApplication::applicationFilePath()) + QStringLiteral("Lib");
    if (!aLibrary.contains(QLatin1Char('/')))
        return folder + aLibrary;
    return aLibrary;
}

} // namespace

bool TestCvnServer()
{
    if (CadServerTested != -1)
        return CadServerTested == 1;
    bool works = false;
    try {
        TInprocConnection connection;
        // UniqueTempName creates its file to reserve the name: the server is given a name beside
        // it that does not exist yet, so that only a file the server made answers "yes".
        const QString reserved = UniqueTempName();
        const QString file = reserved + QStringLiteral("_test");
        QFile::remove(file);
        InprocAskServerTest(file);
        works = QFileInfo::exists(file);
        QFile::remove(file);
        QFile::remove(reserved);
    } catch (const std::exception &e) {
        InprocLog("TestCvnServer", QString::fromLocal8Bit(e.what()));
        works = false;
    } catch (...) {
        works = false;
    }
    // Set at the end: a link that started inside the test has reset the cache meanwhile.
    CadServerTested = works ? 1 : 0;
    return works;
}

bool RunServerDllFunc(const QString &aLibrary, const QString &aExportName, const QString &aParameterFileName)
{
    try {
        if (!TestCvnServer())
            return false;
        const QString base = InprocLibraryBase(aLibrary);
        if (!QFileInfo(base + QStringLiteral(".so")).isFile() && !QFileInfo(base + QStringLiteral("64.so")).isFile()) {
            InprocLog("RunServerDllFunc", QStringLiteral("no library ") + base);
            return false;
        }
        TInprocConnection connection;
        switch (CadPlatform) {
        case cadUstn: {
            const QVariant server = InprocUstnServerObject();
            // The call comes back once the export has run to its end.
            OleCall(server, QStringLiteral("RunCvnDllFunc"),
                    {CadApplication, qint64(CadVersion), CadPlatform, base, aExportName, aParameterFileName});
            return true;
        }
        case cadAcad:
        case cadIcad: {
            QStringList literals;
            if (!InprocLispStrings("RunServerDllFunc", {base, aExportName, aParameterFileName}, literals))
                return false;
            // The channel loads the program and waits until the CAD program has run it.
            return RunLispProgram(InprocServerLisp(QStringLiteral("RunCvnDllFunc"), literals)) == 1;
        }
        default:
            return false;
        }
    } catch (const std::exception &e) {
        InprocLog("RunServerDllFunc", QString::fromLocal8Bit(e.what()));
    } catch (...) {
        InprocLog("RunServerDllFunc", QStringLiteral("failed"));
    }
    return false;
}

bool RunInprocLibFunc(const QString &aExportName, const QString &aParameterFileName)
{
    const QString path = FindCorvaneFile(CorvaneInprocLibFileName);
    if (path.isEmpty()) {
        InprocLog("RunInprocLibFunc", QStringLiteral("no ") + CorvaneInprocLibFileName);
        return false;
    }
    return RunServerDllFunc(PathWithoutExt(path), aExportName, aParameterFileName);
}
