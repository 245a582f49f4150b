#include "CadCommandChannel.h"

#include "CadClientMessages.h"
#include "CadCommandText.h"
#include "CadLinkDetect.h"
#include "CadLinkEditor.h"
#include "CadLinkSettings.h"
#include "AnsiCodePage.h"
#include "CadLinkStartup.h"
#include "CadLinkWait.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "TempFiles.h"
#include "UserTempFolder.h"
#include "WaitClock.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// CMDACTIVE bits of a running command (1), a transparent command (2) and a dialog (8).
constexpr int ChannelCommandBits = 1 | 2 | 8;
// nanoCAD takes LISP on its command line only in its LISP mode.
const QString ChannelNanoLispMode = QStringLiteral("LSP\rE\r");
constexpr int ChannelNanoCad = 250;
// The link's fixed BASIC macro and its break marker: code inside MicroStation knows the marker's
// name, so these two keep their names; "rvxustnc.ba" is a stale name of older runs.
const QString ChannelUstnMacroBase = QStringLiteral("rvxustnc.ba");

bool ChannelIsUstn(int aPlatform)
{
    return aPlatform == cadUstn7 || aPlatform == cadUstn;
}

bool ChannelIsAcadOrIcad(int aPlatform)
{
    return aPlatform == cadAcad || aPlatform == cadIcad;
}

void ChannelLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// The connection of one routine: opened here only when no caller holds it, and closed then.
class TChannelConnection
{
public:
    TChannelConnection() : FOpened(ConnectCad()) {}
    ~TChannelConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    TChannelConnection(const TChannelConnection &) = delete;
    TChannelConnection &operator=(const TChannelConnection &) = delete;

private:
    bool FOpened;
};

// Runs automation calls; false (with the reason in the log) when one of them raised.
template <class TCall>
bool ChannelTry(const char *aWhere, TCall &&aCall)
{
    try {
        aCall();
        return true;
    } catch (const EOleError &e) {
        ChannelLog(aWhere, e.Message());
    } catch (const std::exception &e) {
        ChannelLog(aWhere, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ChannelLog(aWhere, QStringLiteral("the call failed"));
    }
    return false;
}

// Runs a routine of the channel: whatever escapes it (a CAD program that broke off, a file
// system that failed) is logged and the routine gives 0; no exception reaches the caller.
template <class TBody>
int ChannelGuarded(const char *aWhere, TBody &&aBody)
{
    try {
        return aBody();
    } catch (const std::exception &e) {
        ChannelLog(aWhere, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ChannelLog(aWhere, QStringLiteral("failed"));
    }
    return 0;
}

// True when the text can go out in the link's code page; a text that cannot is logged and the
// caller sends nothing.
bool ChannelEncodes(const char *aWhere, const QString &aText)
{
    const TCadCommandBytes bytes = CadCommandBytes(aText);
    if (!bytes.Ok())
        ChannelLog(aWhere, QStringLiteral("not sent: ") + bytes.Refusal);
    return bytes.Ok();
}

// The escaped value into aText; false, with the refusal logged, when the value cannot go.
bool ChannelEscaped(const char *aWhere, const TCadCommandText &aValue, QString &aText)
{
    if (!aValue.Ok()) {
        ChannelLog(aWhere, QStringLiteral("not sent: ") + aValue.Refusal);
        return false;
    }
    aText = aValue.Text;
    return true;
}

// Writes a file for the CAD program in the link's code page. The bytes go into a file beside it
// that replaces it only when complete, so the CAD program never reads half a macro.
bool ChannelWriteFile(const char *aWhere, const QString &aPath, const QString &aText)
{
    const TCadCommandBytes bytes = CadCommandBytes(aText);
    if (!bytes.Ok()) {
        ChannelLog(aWhere, QStringLiteral("%1 not written: %2").arg(aPath, bytes.Refusal));
        return false;
    }
    QSaveFile file(aPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.Bytes) != bytes.Bytes.size() || !file.commit()) {
        ChannelLog(aWhere, QStringLiteral("%1 not written: %2").arg(aPath, file.errorString()));
        return false;
    }
    return true;
}

// A BASIC macro file: one line each, Windows line ends (MicroStation reads them so).
bool ChannelWriteLines(const char *aWhere, const QString &aPath, const QStringList &aLines)
{
    QString text;
    for (const QString &line : aLines)
        text += line + QStringLiteral("\r\n");
    return ChannelWriteFile(aWhere, aPath, text);
}

// The user's private temporary folder (with its final "/"); empty, logged, when there is none.
QString ChannelTempFolder(const char *aWhere)
{
    QString error;
    const QString folder = PlatformUserTempFolder(&error);
    if (folder.isEmpty())
        ChannelLog(aWhere, QStringLiteral("no temporary folder: ") + error);
    return folder;
}

// A fresh unique name in the temporary folder (its empty file is created); empty, logged, when
// none can be made.
QString ChannelUniqueName(const char *aWhere)
{
    try {
        return UniqueTempName();
    } catch (const std::exception &e) {
        ChannelLog(aWhere, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ChannelLog(aWhere, QStringLiteral("no unique temporary name"));
    }
    return QString();
}

// Deletes the files; when one is still there, once more after a second (the CAD program may
// still hold it). False when one remains.
bool ChannelRemoveFiles(const QStringList &aFiles)
{
    const auto removeAll = [&aFiles] {
        bool gone = true;
        for (const QString &file : aFiles) {
            const QFileInfo info(file);
            if ((info.exists() || info.isSymLink()) && !QFile::remove(file))
                gone = false;
        }
        return gone;
    };
    if (removeAll())
        return true;
    WaitClock().Sleep(1000);
    return removeAll();
}

QString ChannelCommunicationInfo()
{
    QString text = TranslateUserMsg(QStringLiteral("CorvaneconMsg"), QStringLiteral("Komunikacja z %s"));
    const qsizetype at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        text.replace(at, 2, CadProgramName);
    return text + QStringLiteral("...");
}

// "MACRO " and the path of a macro file, sent without waiting: over automation as a key-in,
// else over a fresh DDE conversation.
int ChannelSendMacroNoWait(const QString &aMacroPath)
{
    QString path;
    if (!ChannelEscaped("MACRO", CadKeyinValue(aMacroPath, TCadUnicodeEscapes::Refused), path))
        return 0;
    const QString command = QStringLiteral("MACRO ") + path;
    if (CadUseOle)
        return SendCadCommand(command);
    ReconnectCad();
    return DdeExecuteCadCommand(command, false);
}

// ---------------------------------------------------------------------------------------------
// MicroStation key-ins

int ChannelSendUstnKeyin(const QString &aText, bool aWait);

// A key-in too long for MicroStation: cut at the last ";" that leaves room for ";@" and the
// path of a continuation file, which MicroStation reads the rest of the key-ins from.
int ChannelSendLongUstnKeyin(const QString &aText, bool aWait)
{
    const QString file = ChannelUniqueName("SendCadCommandEx");
    if (file.isEmpty())
        return 0;
    QString filePath;
    if (!ChannelEscaped("SendCadCommandEx", CadKeyinValue(file, TCadUnicodeEscapes::Refused), filePath)) {
        QFile::remove(file);
        return 0;
    }
    // Positions counted from 1: the ";" may stand at 254 minus the length of the file's path.
    const qsizetype room = 254 - filePath.size();
    const qsizetype cut = room >= 1 ? aText.lastIndexOf(QLatin1Char(';'), room - 1) : -1;
    if (cut < 0) {
        // Sent whole it would be cut short by MicroStation; there is nowhere to split it.
        ChannelLog("SendCadCommandEx",
                   QStringLiteral("a key-in of %1 characters has no \";\" to continue it from a file: not sent")
                       .arg(aText.size()));
        QFile::remove(file);
        return 0;
    }
    if (!ChannelWriteFile("SendCadCommandEx", file, aText.mid(cut + 1))) {
        QFile::remove(file);
        return 0;
    }
    // At most 255 characters now: sent whole, never split again.
    const int result = ChannelSendUstnKeyin(aText.left(cut) + QStringLiteral(";@") + filePath, aWait);
    if (aWait)
        QFile::remove(file);
    else
        AddTempFile(file, TEMP_FILE_NEXT_RUN); // MicroStation may read it after we return
    return result;
}

int ChannelSendUstnKeyin(const QString &aText, bool aWait)
{
    if (!ChannelEncodes("SendCadCommandEx", aText))
        return 0;
    if (aText.size() > UstnKeyinMaxLength)
        return ChannelSendLongUstnKeyin(aText, aWait);
    TChannelConnection connection;
    if (!CadUseOle) {
        ReconnectCad();
        return DdeExecuteCadCommand(aText, aWait);
    }
    const bool sent = ChannelTry("SendCadCommandEx", [&] {
        if (CadPlatform == cadUstn7) {
            OleCall(CadApplication, QStringLiteral("MbeSendCommand"), {aText});
            return;
        }
        const QVariant queue = OleGet(CadApplication, QStringLiteral("CadInputQueue"));
        if (aWait)
            OleCall(queue, QStringLiteral("SendKeyin"), {aText});
        else
            OleCall(queue, QStringLiteral("SendCommand"), {aText, false});
    });
    return sent ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// AutoCAD and IntelliCAD families

// CMDACTIVE of the document; false when the read failed.
bool ChannelReadCommandActive(int &aValue)
{
    try {
        bool ok = false;
        aValue = OleCall(CadDocument, QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).toInt(&ok);
        if (ok)
            return true;
    } catch (...) {
    }
    aValue = 0;
    return false;
}

// Sends a typed text over automation: IntelliCAD's RunCommand where its command line takes it,
// else (or when that fails) the active document's SendCommand.
bool ChannelTypeText(const QString &aText)
{
    if (CadPlatform == cadIcad && !CadIcadOldCommandLine &&
        ChannelTry("RunCommand", [&] { OleCall(CadApplication, QStringLiteral("RunCommand"), {aText}); }))
        return true;
    return ChannelTry("SendCommand", [&] {
        OleCall(OleGet(CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("SendCommand"), {aText});
    });
}

int ChannelSendAcadCommandOle(const QString &aText, bool aWait)
{
    IWaitClock &clock = WaitClock();
    bool answered = false; // a read of CMDACTIVE succeeded in this call
    int active = 0;
    if (aWait) {
        answered = ChannelReadCommandActive(active);
        if (active & ChannelCommandBits) {
            clock.Sleep(500);
            answered = ChannelReadCommandActive(active) || answered;
        }
    }
    if ((active & 1) && !CadCommandPrefix.isEmpty())
        ChannelTypeText(CadCommandPrefix); // ends the command the user left running
    if (!ChannelTypeText(aText))
        return 0;
    if (!aWait)
        return 1;

    if (CadPlatform == cadIcad)
        clock.Sleep(600);
    // While CMDACTIVE shows a command the user may still be picking points: no limit then. Reads
    // that fail after one succeeded mean a busy program, or one that is gone; after 30 s of
    // nothing but failures it is taken as gone.
    qint64 failingSince = -1;
    for (;;) {
        bool busy = false;
        if (ChannelReadCommandActive(active)) {
            answered = true;
            failingSince = -1;
            busy = (active & ChannelCommandBits) != 0;
        } else if (answered) {
            const qint64 now = clock.NowMs();
            if (failingSince < 0)
                failingSince = now;
            else if (now - failingSince >= CadCommandActiveFailLimitMs) {
                const QString silence = QString::number(now - failingSince);
                ChannelLog("SendCadCommandEx",
                           QStringLiteral("CMDACTIVE unreadable for %1 ms: the CAD program does not answer").arg(silence));
                return 0;
            }
            busy = true;
        }
        if (!busy)
            return 1;
        clock.Sleep(700);
    }
}

int ChannelSendAcadCommand(const QString &aText, bool aWait)
{
    if (aText.isEmpty())
        return 1;
    QString text = aText;
    if (CadVersion == ChannelNanoCad) {
        if (!CadCommandPrefix.isEmpty() && text.startsWith(CadCommandPrefix + QLatin1Char('(')))
            text = CadCommandPrefix + ChannelNanoLispMode + text.mid(CadCommandPrefix.size());
        else if (text.startsWith(QLatin1Char('(')))
            text = ChannelNanoLispMode + text;
    }
    if (!ChannelEncodes("SendCadCommandEx", text))
        return 0;
    TChannelConnection connection;
    if (!CadUseOle) {
        ReconnectCad();
        return DdeExecuteCadCommand(text, aWait);
    }
    return ChannelSendAcadCommandOle(text, aWait);
}

// ---------------------------------------------------------------------------------------------
// TRUSTEDPATHS around a LISP load

// What was changed for one load, so that it can be put back.
struct TChannelTrustedPaths {
    int Way = 0; ///< how the new value was set (1 as a variant, 2 as a wide string); 0 unchanged
    QString OldValue;
};

bool ChannelGetVariable(const QString &aName, QVariant &aValue)
{
    return ChannelTry("GetVariable", [&] { aValue = OleCall(CadDocument, QStringLiteral("GetVariable"), {aName}); });
}

// Sets TRUSTEDPATHS in one of the two ways the CAD programs take. This automation has one string
// type, so both pass the text; the second way stays for programs that refuse the first.
bool ChannelSetTrustedPaths(int aWay, const QString &aValue)
{
    Q_UNUSED(aWay);
    return ChannelTry("SetVariable", [&] {
        OleCall(CadDocument, QStringLiteral("SetVariable"), {QStringLiteral("TRUSTEDPATHS"), aValue});
    });
}

void ChannelShowTrustedFolderHint(const QString &aFolder)
{
    const QString text = TranslateUserMsg(QStringLiteral("CorvaneLispTrustedFolderHint"),
                                          QStringLiteral("Program %1 wczytuje programy AutoLISP tylko z zaufanych "
                                                         "lokalizacji.#13Dodaj folder#13%2#13do zaufanych lokalizacji "
                                                         "programu %1 (zmienna TRUSTEDPATHS)."))
                             .arg(CadProgramName, aFolder);
    DebugLog(text);
    CadClientMessageDlg(text, TMsgDlgType::mtWarning, mbOK, 0);
}

// Lets the CAD program load from the link's LISP folder for one load (SECURELOAD): the folder
// joins TRUSTEDPATHS. CadLispTrustedPathsMode remembers the way that works (1, 2), or -1 when
// nothing is to be done or nothing works; the user is told once which folder to trust.
TChannelTrustedPaths ChannelAllowLispFolder(const QString &aFolder)
{
    TChannelTrustedPaths change;
    int &mode = CadLispTrustedPathsMode;
    if (mode == -1)
        return change;
    const int startMode = mode;
    if (mode == 0) {
        QVariant secureLoad;
        bool ok = false;
        const int level = ChannelGetVariable(QStringLiteral("SECURELOAD"), secureLoad) ? secureLoad.toInt(&ok) : 0;
        if (!ok || level < 1) {
            mode = -1; // no protection (or a program without it): nothing to do
            return change;
        }
    }
    QVariant oldValue;
    if (!ChannelGetVariable(QStringLiteral("TRUSTEDPATHS"), oldValue)) {
        mode = -1;
        ChannelShowTrustedFolderHint(aFolder);
        return change;
    }
    change.OldValue = oldValue.toString();
    const QString newValue = change.OldValue + QLatin1Char(';') + aFolder + QLatin1Char(';');
    if (mode == 0 || mode == 1) {
        if (ChannelSetTrustedPaths(1, newValue)) {
            mode = 1;
            change.Way = 1;
        } else {
            mode = -1;
        }
    }
    if (mode == -1 || mode == 2) {
        if (ChannelSetTrustedPaths(2, newValue)) {
            mode = 2;
            change.Way = 2;
        } else {
            mode = -1;
        }
    }
    if (startMode == 0 && change.Way != 0) {
        QVariant readBack;
        if (!ChannelGetVariable(QStringLiteral("TRUSTEDPATHS"), readBack) || readBack.toString() != newValue)
            mode = -1; // the program did not take the folder as given
    }
    if (mode == -1)
        ChannelShowTrustedFolderHint(aFolder);
    return change;
}

void ChannelRestoreTrustedPaths(const TChannelTrustedPaths &aChange)
{
    if (aChange.Way == 0 || ChannelSetTrustedPaths(aChange.Way, aChange.OldValue))
        return;
    const QString text = TranslateUserMsg(QStringLiteral("CorvaneTrustedPathsNotRestored"),
                                          QStringLiteral("Nie udało się przywrócić poprzedniej wartości zmiennej "
                                                         "TRUSTEDPATHS: %1"))
                             .arg(aChange.OldValue);
    DebugLog(text);
    ShowCadPrompt(QString(), text);
}

} // namespace

// ---------------------------------------------------------------------------------------------

int SendCadCommand(const QString &aText)
{
    return SendCadCommandEx(aText, false);
}

int SendCadCommandEx(const QString &aText, bool aWait)
{
    return ChannelGuarded("SendCadCommandEx", [&] {
        EnsureCadPlatform();
        if (ChannelIsUstn(CadPlatform))
            return ChannelSendUstnKeyin(aText, aWait);
        if (CadPlatform == cadAcadR14) {
            if (CadUseOle)
                return -100; // AutoCAD R14 is reached over DDE only
            if (!ChannelEncodes("SendCadCommandEx", aText))
                return 0;
            TChannelConnection connection;
            return DdeExecuteCadCommand(aText, aWait);
        }
        if (ChannelIsAcadOrIcad(CadPlatform))
            return ChannelSendAcadCommand(aText, aWait);
        return -100;
    });
}

int DdeExecuteCadCommand(const QString &aText, bool aWait)
{
    return ChannelGuarded("DdeExecuteCadCommand", [&] {
        if (!ChannelEncodes("DdeExecuteCadCommand", aText))
            return 0;
        EnsureCadPlatform();
        TChannelConnection connection;
        if (!CadDdeConversation) {
            ChannelLog("DdeExecuteCadCommand", QStringLiteral("no DDE conversation"));
            return 0;
        }
        try {
            return CadDdeConversation->ExecuteMacro(aText, aWait) ? 1 : 0;
        } catch (...) {
            return 0;
        }
    });
}

namespace {

// Whether the bytes are ASCII that the code page holds as itself (UTF-8, or a one-byte code page
// whose byte of each of these characters is the character's own): such a text reads the same
// without the converter. A handle file of a transfer is digits and line breaks alone.
bool CadAnswerIsOwnAscii(const QByteArray &aBytes, int aCodePage)
{
    const bool utf8 = aCodePage == Utf8CodePage;
    const std::vector<unsigned char> &table = AnsiSingleByteTable(aCodePage);
    if (!utf8 && table.size() < 0x80)
        return false;
    for (const char c : aBytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte >= 0x80 || (!utf8 && table[byte] != byte))
            return false;
    }
    return true;
}

} // namespace

QStringList ReadCadAnswerLines(const QString &aPath, qint64 aMaxBytes)
{
    QFile file(aPath);
    if (!QFileInfo(aPath).isFile() || file.size() > aMaxBytes || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(aMaxBytes);
    if (CadAnswerIsOwnAscii(bytes, CadLinkCodePage))
        return SplitCadAnswerLines(QString::fromLatin1(bytes));
    const QString codec = AnsiCodePageName(CadLinkCodePage);
    QStringDecoder decoder(codec.isEmpty() ? "UTF-8" : codec.toLatin1().constData());
    const QString text = decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);
    return SplitCadAnswerLines(text);
}

QStringList SplitCadAnswerLines(const QString &aText)
{
    // A handle file holds a line for every object transferred: the breaks are found character
    // by character, a CR LF pair taken as one break.
    QStringList lines;
    const QChar *const data = aText.constData();
    const qsizetype size = aText.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(QString(data + start, i - start));
        if (c == u'\r' && i + 1 < size && data[i + 1].unicode() == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(QString(data + start, size - start));
    return lines;
}

QString JoinCadAnswerLines(const QStringList &aLines)
{
    qsizetype size = 0;
    for (const QString &line : aLines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString &line : aLines) {
        text.append(line);
        text.append(QLatin1String("\r\n"));
    }
    return text;
}

void RemoveCadAnswerFile(const QString &aPath, const QString &aRoutine)
{
    if (QFileInfo::exists(aPath) && !QFile::remove(aPath))
        DebugLog(aRoutine + QStringLiteral(": ") + aPath + QStringLiteral(" cannot be deleted"));
}

QString CadAnswerFileStem(const QString &aRoutine)
{
    try {
        return UniqueTempName();
    } catch (...) {
        DebugLog(aRoutine + QStringLiteral(": no temporary name"));
        return QString();
    }
}

bool CadAnswerNumber(const QString &aLine, double &aValue)
{
    static const QRegularExpression digit(QStringLiteral("\\d"));
    QString text = aLine;
    text.remove(QLatin1Char('"'));
    text = text.trimmed();
    double value = 0;
    if (!text.contains(digit) || !TryLooseStrToFloat(text, value))
        return false;
    aValue = value;
    return true;
}

QString CadLispFolder()
{
    const QString temp = ChannelTempFolder("CadLispFolder");
    if (temp.isEmpty())
        return QString();
    const QString folder = temp + QStringLiteral("lisp");
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        ChannelLog("CadLispFolder", folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    // Only a real folder of the user, never a link, becomes a trusted location of the CAD program.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0;
    if (ok) {
        struct stat st = {};
        ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
             ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
        ::close(fd);
    }
    if (!ok) {
        ChannelLog("CadLispFolder", folder + QStringLiteral(" is not a private folder of the user"));
        return QString();
    }
    return folder + QLatin1Char('/');
}

int RunLispProgram(const QString &aProgram)
{
    return ChannelGuarded("RunLispProgram", [&] {
        EnsureCadPlatform();
        if (!ChannelIsAcadOrIcad(CadPlatform) && CadPlatform != cadAcadR14)
            return -100;
        if (!ChannelEncodes("RunLispProgram", aProgram))
            return 0;
        TChannelConnection connection;
        if (CadPlatform == cadIcad && CadUseOle && !CadIcadOldCommandLine && ChannelTry("EvaluateLispExpression", [&] {
                OleCall(CadDocument, QStringLiteral("EvaluateLispExpression"), {aProgram});
            }))
            return 1;

        const bool nano = CadVersion == ChannelNanoCad;
        if (!CadUseOle && aProgram.size() < 100) {
            // Short enough to type.
            return SendCadCommandEx(nano ? CadCommandPrefix + ChannelNanoLispMode + aProgram + QLatin1Char('\r')
                                         : CadCommandPrefix + aProgram,
                                    false);
        }

        const QString folder = CadLispFolder();
        if (folder.isEmpty())
            return 0;
        // The unique name is reserved in the temporary folder; the program goes into the LISP folder
        // under the same name, so that only that folder needs to be trusted.
        const QString reserved = ChannelUniqueName("RunLispProgram");
        if (reserved.isEmpty())
            return 0;
        const QString name = folder + QFileInfo(reserved).fileName();
        const QString file = name + QStringLiteral(".lsp");
        QString loadPath;
        if (!ChannelEscaped("RunLispProgram", CadLispString(name, TCadUnicodeEscapes::Refused), loadPath) ||
            !ChannelWriteFile("RunLispProgram", file, aProgram)) {
            QFile::remove(reserved);
            return 0;
        }
        TChannelTrustedPaths trusted;
        if (CadUseOle && !CadIcadOldCommandLine)
            trusted = ChannelAllowLispFolder(folder);
        const QString load = QStringLiteral("(load ") + loadPath + QLatin1Char(')');
        const int result = SendCadCommandEx(
            CadCommandPrefix + (nano ? ChannelNanoLispMode : QString()) + load + QLatin1Char('\r'), true);
        ChannelRestoreTrustedPaths(trusted);
        if (!CadUseOle)
            WaitClock().Sleep(500); // a typed load runs after the DDE execute has returned
        if (CadInHostProcess)
            AddTempFile(file, TEMP_FILE_NEXT_RUN); // the CAD program may still read it
        else
            QFile::remove(file);
        QFile::remove(reserved);
        return result;
    });
}

int ShowCadPrompt(const QString &aCommand, const QString &aPrompt)
{
    return ChannelGuarded("ShowCadPrompt", [&] {
        EnsureCadPlatform();
        const QString at = QStringLiteral("@");
        if (CadPlatform == cadRvxCad) {
            const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
            if (!application)
                return 0;
            application->Prompt(aCommand == at ? QString() : aCommand, aPrompt == at ? QString() : aPrompt);
            return 1;
        }
        if (ChannelIsUstn(CadPlatform)) {
            if (CadPlatform != cadUstn || !CadUseOle)
                return 0;
            if ((aCommand != at && !ChannelEncodes("ShowCadPrompt", aCommand)) ||
                (aPrompt != at && !ChannelEncodes("ShowCadPrompt", aPrompt)))
                return 0;
            TChannelConnection connection;
            return ChannelTry("ShowCadPrompt",
                              [&] {
                                  if (aCommand != at)
                                      OleCall(CadApplication, QStringLiteral("ShowCommand"), {aCommand});
                                  if (aPrompt != at)
                                      OleCall(CadApplication, QStringLiteral("ShowPrompt"), {aPrompt});
                              })
                       ? 1
                       : 0;
        }
        if (!ChannelIsAcadOrIcad(CadPlatform))
            return -100;
        QString text = !aCommand.isEmpty() && !aPrompt.isEmpty() ? aCommand + QStringLiteral(": ") + aPrompt
                       : aCommand.isEmpty()                      ? aPrompt
                                                                 : aCommand;
        // ZwCAD+ shows the prompt only once it fills its line; Bricscad ignores an empty one.
        if (CadProgramName == QLatin1String("ZwCAD+"))
            text += QString(59, QLatin1Char(' ')) + QLatin1Char('\r');
        if (CadProgramName == QLatin1String("Bricscad") && text.isEmpty())
            text = QStringLiteral(" ");
        if (!CadUseOle)
            return 0;
        text.prepend(QLatin1Char('\r'));
        if (!ChannelEncodes("ShowCadPrompt", text))
            return 0;
        TChannelConnection connection;
        return ChannelTry("ShowCadPrompt", [&] { OleCall(CadUtility, QStringLiteral("Prompt"), {text}); }) ? 1 : 0;
    });
}

int RunUstnBasicMacro(const QStringList &aLines, bool aWait, const QString &aInfo, int aOptions, int aLimit,
                      const QString &aInfo2)
{
    // A macro run may wait behind a window of its own: detection takes no further step meanwhile.
    const TCadDetectWindowSuspension detectWindowAside;
    return ChannelGuarded("RunUstnBasicMacro", [&] {
        EnsureCadPlatform();
        if (!ChannelIsUstn(CadPlatform))
            return -100;
        if (CadProductVersion >= 10) {
            ChannelLog("RunUstnBasicMacro", QStringLiteral("MicroStation CONNECT runs no BASIC macros"));
            return 0;
        }
        const QString folder = ChannelTempFolder("RunUstnBasicMacro");
        if (folder.isEmpty())
            return 0;
        const QString base = folder + ChannelUstnMacroBase;
        const QString macro = base + QLatin1Char('s');
        const QString breakMarker = base + QLatin1Char('b');
        if (!ChannelRemoveFiles({base, macro})) {
            ChannelLog("RunUstnBasicMacro", macro + QStringLiteral(" cannot be deleted"));
            return 0;
        }
        if (!ChannelRemoveFiles({breakMarker}))
            ChannelLog("RunUstnBasicMacro", breakMarker + QStringLiteral(" cannot be deleted"));

        TChannelConnection connection;
        int result = 0;
        const bool endsWithEndSub = !aLines.isEmpty() && aLines.last().trimmed().toUpper() == QLatin1String("END SUB");
        if (!aWait || endsWithEndSub) {
            QStringList lines = aLines;
            QString marker;
            bool ready = true;
            if (aWait) {
                // The macro itself tells when it has run: its last lines write the marker.
                marker = ChannelUniqueName("RunUstnBasicMacro");
                QString markerText;
                ready = !marker.isEmpty() && ChannelEscaped("RunUstnBasicMacro", CadBasicString(marker), markerText);
                if (ready) {
                    lines.last().clear();
                    lines << QStringLiteral("Open ") + markerText + QStringLiteral(" For Output As #9")
                          << QStringLiteral("Print #9,123") << QStringLiteral("Close #9") << QStringLiteral("End Sub");
                }
            }
            ready = ready && ChannelWriteLines("RunUstnBasicMacro", macro, lines);
            QString macroPath;
            ready = ready &&
                    ChannelEscaped("RunUstnBasicMacro", CadKeyinValue(macro, TCadUnicodeEscapes::Refused), macroPath);
            if (ready) {
                const QString command = QStringLiteral("MACRO ") + macroPath;
                int sent = 0;
                if (CadUseOle) {
                    sent = SendCadCommandEx(command, aWait);
                } else {
                    ReconnectCad();
                    sent = DdeExecuteCadCommand(command, false);
                }
                if (sent == 1 && !aWait) {
                    result = 1;
                } else if (sent == 1) {
                    result = WaitForFile(marker, wfsNotEmpty, aInfo, aOptions, aLimit, aInfo2) > 0 ? 1 : 0;
                    // Code inside MicroStation breaks off a macro the link no longer waits for.
                    if (result == 0)
                        ChannelWriteFile("RunUstnBasicMacro", breakMarker, QStringLiteral(" \r\n"));
                }
            }
            if (!marker.isEmpty())
                QFile::remove(marker);
        } else if (ChannelWriteLines("RunUstnBasicMacro", macro, aLines) && ChannelSendMacroNoWait(macro) == 1) {
            // A macro that cannot write a marker of its own: MicroStation runs macros one after
            // another, so it has ended when the next one runs.
            result = WaitForUstnIdle() == 1 ? 1 : 0;
        }
        if (aWait)
            ChannelRemoveFiles({macro, base});
        return result;
    });
}

int RunUstnBasicMacroWithInfo(const QStringList &aLines)
{
    return RunUstnBasicMacro(aLines, true, ChannelCommunicationInfo(), wfoPollThenWindow, 12, CadNotRespondingText);
}

int RunCollectedUstnMacro()
{
    return RunUstnBasicMacroWithInfo(UstnMacroLines);
}

int RunCollectedUstnMacroNoWait()
{
    return RunUstnBasicMacro(UstnMacroLines, false, QString(), wfoShowAtOnce, 0, QString());
}

int WaitForUstnIdle()
{
    return ChannelGuarded("WaitForUstnIdle", [&] {
        EnsureCadPlatform();
        if (!ChannelIsUstn(CadPlatform))
            return -100;
        // A fresh macro and marker each time: a file of that name left by anyone is never run.
        const QString reserved = ChannelUniqueName("WaitForUstnIdle");
        if (reserved.isEmpty())
            return 0;
        const QString macro = reserved + QStringLiteral(".bas");
        const QString marker = macro + QStringLiteral(".tmp");
        int result = 0;
        QString markerText;
        if (ChannelEscaped("WaitForUstnIdle", CadBasicString(marker), markerText) &&
            ChannelWriteLines(
                "WaitForUstnIdle", macro,
                {QStringLiteral("Sub main"), QStringLiteral("Open ") + markerText + QStringLiteral(" For Output As #1"),
                 QStringLiteral("Print #1,123"), QStringLiteral("Close #1"), QStringLiteral("End Sub")})) {
            TChannelConnection connection;
            if (ChannelSendMacroNoWait(macro) == 1) {
                const int ready = WaitForFile(marker, wfsExists, ChannelCommunicationInfo(), wfoPollThenWindow, 12,
                                              CadNotRespondingText);
                result = ready > 0 ? 1 : 0;
            }
        }
        QFile::remove(macro);
        QFile::remove(marker);
        QFile::remove(reserved);
        return result;
    });
}

int RunCadVbaMacro(const QString &aMacroName)
{
    return ChannelGuarded("RunCadVbaMacro", [&] {
        EnsureCadPlatform();
        if (!CadUseVba)
            return 0;
        if (!ChannelIsUstn(CadPlatform) && !ChannelIsAcadOrIcad(CadPlatform))
            return -100;
        QString project;
        QString macro;
        if (!ChannelEscaped("RunCadVbaMacro", CadKeyinValue(CadVbaProjectFile, TCadUnicodeEscapes::Refused), project) ||
            !ChannelEscaped("RunCadVbaMacro", CadKeyinValue(aMacroName, TCadUnicodeEscapes::Refused), macro))
            return 0;

        if (ChannelIsUstn(CadPlatform)) {
            const QStringList keyins{QStringLiteral("VBA LOAD ") + project, QStringLiteral("VBA RUN ") + macro,
                                     QStringLiteral("VBA UNLOAD ") + project};
            if (!CadUseOle) {
                QStringList lines{QStringLiteral("Sub main")};
                for (const QString &keyin : keyins) {
                    QString literal;
                    if (!ChannelEscaped("RunCadVbaMacro", CadBasicString(keyin), literal))
                        return 0;
                    lines << QStringLiteral("MbeSendCommand ") + literal;
                }
                lines << QStringLiteral("End Sub");
                UstnMacroLines = lines;
                return RunCollectedUstnMacro();
            }
            QStringList sent = keyins;
            if (CadPlatform == cadUstn)
                sent[0] = QStringLiteral("VBA LOAD \"") + project + QLatin1Char('"');
            TChannelConnection connection;
            const auto keyin = [](const QString &aKeyin) {
                return ChannelTry("RunCadVbaMacro", [&] {
                    if (CadPlatform == cadUstn7)
                        OleCall(CadApplication, QStringLiteral("MbeSendCommand"), {aKeyin});
                    else
                        OleCall(OleGet(CadApplication, QStringLiteral("CadInputQueue")), QStringLiteral("SendKeyin"),
                                {aKeyin});
                });
            };
            if (!keyin(sent.at(0)))
                return 0;
            const bool ran = keyin(sent.at(1));
            keyin(sent.at(2));
            return ran ? 1 : 0;
        }

        const QString thisDrawing = QStringLiteral("ThisDrawing.");
        QString withoutThisDrawing = macro;
        withoutThisDrawing.remove(thisDrawing, Qt::CaseInsensitive);
        if (!CadUseOle) {
            const int ran = SendCadCommand(CadCommandPrefix + QStringLiteral("_-VBARUN \"") + project +
                                           QLatin1Char('!') + macro + QStringLiteral("\"\r"));
            SendCadCommand(CadCommandPrefix + QStringLiteral("_VBAUNLOAD \"") + project + QStringLiteral("\"\r"));
            return ran == 1 ? 1 : 0;
        }
        TChannelConnection connection;
        const auto call = [](const char *aMethod, const QString &aArgument) {
            return ChannelTry("RunCadVbaMacro", [&] { OleCall(CadApplication, QLatin1String(aMethod), {aArgument}); });
        };
        if (CadVersion == 222 || CadVersion == 223) {
            // GstarCAD 2010 to 2012 load VBA projects as VBI and run their macros typed.
            call("UnloadVBI", CadVbaProjectFile); // not loaded yet is fine
            if (!call("LoadVBI", CadVbaProjectFile))
                return 0;
            if (CadVersion == 223)
                WaitClock().Sleep(100);
            const int ran = SendCadCommandEx(
                CadCommandPrefix + QStringLiteral("-vbarun\r") + withoutThisDrawing + QLatin1Char('\r'), true);
            if (CadVersion == 223)
                WaitClock().Sleep(100);
            call("UnloadVBI", CadVbaProjectFile);
            return ran == 1 ? 1 : 0;
        }
        if (CadProgramName == QLatin1String("ZwCAD")) {
            QString zwMacro = macro;
            zwMacro.replace(thisDrawing, QStringLiteral("ThisDocument."), Qt::CaseInsensitive);
            if (!call("LoadZvb", CadVbaProjectFile))
                return 0;
            const bool ran = call("RunMacro", zwMacro);
            call("UnloadZvb", CadVbaProjectFile);
            return ran ? 1 : 0;
        }
        if (!call("LoadDVB", CadVbaProjectFile))
            return 0;
        const bool ran = call("RunMacro", CadPlatform == cadIcad ? withoutThisDrawing : macro);
        if (CadProgramName != QLatin1String("progeCAD"))
            call("UnloadDVB", CadVbaProjectFile);
        return ran ? 1 : 0;
    });
}
