#include "CorvaneInprocLib.h"

#include "AnsiCodePage.h"
#include "AutomationRuntime.h"
#include "CadCommandChannel.h"
#include "CadEntityXdata.h"
#include "CadLinkSettings.h"
#include "CadLinkStartup.h"
#include "CadUstnDxfMerge.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "IniFiles.h"
#include "InvariantNumbers.h"
#include "RvxUtils.h"
#include "UstnDumpWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace {

const QString InprocMergeEndFileName = QStringLiteral("Corvane_ustn_MergePreparedDxf_end.tmp");
const QString InprocResultSuffix = QStringLiteral("_out");
// A parameter file is a few short lines; anything larger is not one.
constexpr qint64 InprocParameterFileLimit = qint64(1) << 20;
// The lists of the set-xdata export hold up to 100,000 strings of up to 12,000 characters.
constexpr qint64 InprocListFileLimit = qint64(2) << 30;

// An error that ends an export with the result code E_UNEXPECTED.
class EInprocError : public std::runtime_error
{
public:
    explicit EInprocError(const QString &aMessage) : std::runtime_error(aMessage.toStdString()) {}
};

void InprocLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// The link's state starts once per load of the library; the library never shows windows.
void InprocStartUnit()
{
    static bool started = false;
    if (started)
        return;
    InitCorvaneUnit();
    started = true;
}

// The lines of a text file in the link's code page (UTF-8 when it is valid UTF-8); a last line
// break starts no line. Raises when the file cannot be read or is larger than aLimit.
QStringList InprocReadLines(const QString &aPath, qint64 aLimit)
{
    QFile file(aPath);
    if (!QFileInfo(aPath).isFile() || !file.open(QIODevice::ReadOnly))
        throw EInprocError(QStringLiteral("cannot read %1").arg(aPath));
    if (file.size() > aLimit)
        throw EInprocError(QStringLiteral("%1 is too large").arg(aPath));
    const QByteArray bytes = file.read(aLimit + 1);
    if (bytes.size() > aLimit)
        throw EInprocError(QStringLiteral("%1 is too large").arg(aPath));
    TIniEncoding encoding = TIniEncoding::Utf8;
    const QString text = DecodeIniText(bytes, encoding);
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreaks);
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// A parameter file: line 1 names the operation and is skipped; a file shorter than the lines
// the export reads is an error.
class TInprocParameters
{
public:
    TInprocParameters(const QString &aPath, int aLineCount) : FPath(aPath)
    {
        FLines = InprocReadLines(aPath, InprocParameterFileLimit);
        if (FLines.size() < aLineCount)
            throw EInprocError(QStringLiteral("%1 has %2 lines, %3 needed").arg(aPath).arg(FLines.size()).arg(aLineCount));
    }

    QString Line(int aNumber) const { return FLines.at(aNumber - 1); }

    // A decimal integer at the start of the line: leading blanks allowed, the rest skipped.
    int Integer(int aNumber) const
    {
        static const QRegularExpression number(QStringLiteral("^[ \\t]*([+-]?\\d+)"));
        const QRegularExpressionMatch m = number.match(Line(aNumber));
        bool ok = false;
        const int value = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
        if (!ok)
            throw EInprocError(QStringLiteral("line %1 of %2 is no number").arg(aNumber).arg(FPath));
        return value;
    }

private:
    QString FPath;
    QStringList FLines;
};

// The parameter file's name as the caller passed it (the link's code page) and its full path.
QString InprocParameterPath(const char *aParamFileName)
{
    if (!aParamFileName)
        throw EInprocError(QStringLiteral("no parameter file"));
    TIniEncoding encoding = TIniEncoding::Utf8;
    const QString name = DecodeIniText(QByteArray(aParamFileName), encoding);
    const QString path = CorvaneInprocTempPath(name);
    if (path.isEmpty())
        throw EInprocError(QStringLiteral("not a file name in the temporary folder: %1").arg(name.left(200)));
    return path;
}

// A file an export writes, named by the caller: it must lie in the temporary folder.
QString InprocOutputPath(const QString &aPath, const char *aWhat)
{
    if (!CorvaneInprocIsTempFile(aPath))
        throw EInprocError(QStringLiteral("%1 outside the temporary folder: %2").arg(QLatin1String(aWhat), aPath.left(200)));
    return aPath;
}

void InprocWriteResult(const QString &aPath, const QString &aText)
{
    if (!CorvaneInprocWriteFile(aPath, aText))
        throw EInprocError(QStringLiteral("cannot write %1").arg(aPath));
}

// The session ends with each call: the host's object is the caller's, not the library's.
void InprocEndSession()
{
    if (CadConnected)
        DisconnectCad();
    CadApplication.clear();
    CadServerApplication.clear();
    CadApplicationDispatch.reset();
    CadDocument.clear();
}

// The library's message box: the CAD program's status field (the library has no windows).
void InprocShowMessage(const QString &aText)
{
    InprocLog("CorvaneInprocLib", aText);
    try {
        if (CadApplicationDispatch) {
            QVariantList args{aText};
            CadApplicationDispatch->Invoke(QStringLiteral("ShowStatus"), args);
        }
    } catch (...) {
        // a host without a status field shows nothing
    }
}

template <typename TWork>
quint32 InprocGuard(const char *aExport, TWork aWork)
{
    try {
        InprocStartUnit();
        aWork();
        InprocEndSession();
        return 0;
    } catch (const std::exception &e) {
        InprocLog(aExport, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        InprocLog(aExport, QStringLiteral("failed"));
    }
    try {
        InprocEndSession();
    } catch (...) {
    }
    return 0x8000FFFFu;
}

} // namespace

QString CorvaneInprocTempPath(const QString &aName)
{
    if (aName.isEmpty() || aName == QLatin1String(".") || aName == QLatin1String("..") ||
        aName.contains(QLatin1Char('/')) || aName.contains(QLatin1Char('\\')) || aName.contains(QChar(0)))
        return QString();
    QString folder;
    try {
        folder = GetTempDir();
    } catch (...) {
        return QString();
    }
    return folder.isEmpty() ? QString() : folder + aName;
}

bool CorvaneInprocIsTempFile(const QString &aPath)
{
    const QFileInfo info(aPath);
    if (aPath.isEmpty() || !info.isAbsolute() || aPath.contains(QLatin1Char('\\')))
        return false;
    const QString inFolder = CorvaneInprocTempPath(info.fileName());
    return !inFolder.isEmpty() && QDir::cleanPath(inFolder) == QDir::cleanPath(aPath);
}

bool CorvaneInprocWriteFile(const QString &aPath, const QString &aText)
{
    const TAnsiText bytes = EncodeAnsi(aText, CadLinkCodePage);
    if (!bytes.Ok())
        return false;
    const QByteArray target = QFile::encodeName(aPath);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return false;
    // QTemporaryFile creates its file exclusively (O_EXCL, mode 0600), so no planted file is
    // written through; rename() then replaces whatever name stood there.
    QTemporaryFile file(aPath + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    if (file.write(bytes.Bytes) != bytes.Bytes.size() || !file.flush()) {
        file.close();
        return false;
    }
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(), target.constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}

void SetHostSession(int Platform, IAutomationObject *HostApp, double Version)
{
    CadPlatform = Platform;
    CadVersion = int(std::trunc(Version));
    // The host's object belongs to the caller: the session holds it without owning it.
    const TAutomationRef host(HostApp, [](IAutomationObject *) {});
    CadApplicationDispatch = HostApp ? host : TAutomationRef();
    CadServerApplication = HostApp ? OleVariant(host) : QVariant();
    CadUseServer = true;
    CadInHostProcess = true;
    CadUseOle = true;
    CadInteractive = false;
    InitCadLink();
}

quint32 CorvaneMergePreparedDxf(IAutomationObject *HostApp, double Version, int Platform, const char *ParamFileName)
{
    return InprocGuard("cvnMergePreparedDxfProc", [&] {
        SetHostSession(Platform, HostApp, Version);
        const TInprocParameters parameters(InprocParameterPath(ParamFileName), 10);
        const QString dxfPath = parameters.Line(2);
        // Line 3 names the caller's application id: the session's own is used.
        const bool collectHandles = parameters.Integer(4) != 0;
        const QString handlePath = parameters.Line(5);
        const bool option1 = parameters.Integer(6) != 0;
        const bool option2 = parameters.Integer(7) != 0;
        const bool option3 = parameters.Integer(8) != 0;
        const QString textOption = parameters.Line(9);
        UstnMergeCellOption = parameters.Integer(10) != 0;
        if (collectHandles)
            InprocOutputPath(handlePath, "handle list");
        const QString endPath = CorvaneInprocTempPath(InprocMergeEndFileName);

        int result = 0;
        try {
            QStringList handles;
            result = MergePreparedDxfIntoUstn(collectHandles, option1, option2, option3, textOption, dxfPath, handles) ? 1 : 0;
            if (result == 1 && collectHandles) {
                const QString text = JoinCadAnswerLines(handles);
                if (!CorvaneInprocWriteFile(handlePath, text))
                    throw EInprocError(QStringLiteral("cannot write %1").arg(handlePath));
            }
        } catch (const std::exception &e) {
            InprocLog("cvnMergePreparedDxfProc", QString::fromLocal8Bit(e.what()));
            InprocShowMessage(QStringLiteral("error merge dxf"));
            result = 0;
        }
        if (CadConnected)
            DisconnectCad();
        InprocWriteResult(endPath, (result == 1 ? QStringLiteral("_") : QStringLiteral("0")) + QStringLiteral("\r\n"));
    });
}

quint32 CorvaneDump(IAutomationObject *HostApp, double Version, int Platform, const char *ParamFileName)
{
    return InprocGuard("cvnDumpProc", [&] {
        SetHostSession(Platform, HostApp, Version);
        const QString parameterPath = InprocParameterPath(ParamFileName);
        const TInprocParameters parameters(parameterPath, 5);
        const QString dumpPath = InprocOutputPath(parameters.Line(2), "dump file");
        const QString refFileId = parameters.Line(3);
        const QString prompt = parameters.Line(4);
        const int elementMode = parameters.Integer(5);

        QFileInfo dumpInfo(dumpPath);
        if ((dumpInfo.exists() || dumpInfo.isSymLink()) && !QFile::remove(dumpPath))
            throw EInprocError(QStringLiteral("cannot delete %1").arg(dumpPath));
        double x = 0, y = 0, z = 0;
        try {
            if (CadPlatform == cadUstn)
                WriteUstnDumpFile(dumpPath, refFileId, prompt, x, y, z, elementMode);
        } catch (const std::exception &e) {
            InprocLog("cvnDumpProc", QString::fromLocal8Bit(e.what()));
        } catch (...) {
        }
        dumpInfo.refresh();
        const bool dumped = dumpInfo.isFile() && !dumpInfo.isSymLink();
        if (CadConnected)
            DisconnectCad();
        const QString crlf = QStringLiteral("\r\n");
        InprocWriteResult(parameterPath + InprocResultSuffix,
                          InvariantFloatToStrF(x, 8) + crlf + InvariantFloatToStrF(y, 8) + crlf +
                              InvariantFloatToStrF(z, 8) + crlf + (dumped ? QStringLiteral("1") : QStringLiteral("0")) + crlf);
    });
}

quint32 CorvaneSetXdataStrings(IAutomationObject *HostApp, double Version, int Platform, const char *ParamFileName)
{
    return InprocGuard("cvnSetXdataStringsProc", [&] {
        SetHostSession(Platform, HostApp, Version);
        const QString parameterPath = InprocParameterPath(ParamFileName);
        const TInprocParameters parameters(parameterPath, 3);
        const QStringList handles = InprocReadLines(parameters.Line(2), InprocListFileLimit);
        const QStringList strings = InprocReadLines(parameters.Line(3), InprocListFileLimit);
        const int result = SetCadXdataStrings(CadXdataAppId, handles, strings);
        if (CadConnected)
            DisconnectCad();
        InprocWriteResult(parameterPath + InprocResultSuffix, QString::number(result) + QStringLiteral("\r\n"));
    });
}
