// The CAD link driving the CAD host: a fresh link on one platform and product, connected to a
// registered TDocumentCadHost over automation or DDE exactly as it connects to a CAD program, the
// user's temporary folder of the test's own, and the one clock a fake whose sleeps are noted
// between the host's trace lines, so that a trace reads as "Object.Member(args)" and "Sleep(ms)"
// lines in the order they happened.
#pragma once

#include "CadLinkTestSupport.h"
#include "DocumentCadHost.h"
#include "FakeWaitClock.h"
#include "RecordedCalls.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace cadhosttest {

using namespace cadlinktest;

/// \brief The platforms and connections the host plays, as the link is set up for them.
enum class THostColumn {
    Acad,    ///< 12 over automation
    Icad,    ///< 21 over automation
    Nano,    ///< 21, nanoCAD (version 250)
    AcadDde, ///< 12 over DDE
    Acad11,  ///< 11 (over DDE)
    UstnCom, ///< 2 over automation
    UstnDde, ///< 2 over DDE
    Ustn7Dde ///< 1 over DDE
};

#ifdef CARTHIS_INPROC_LIBRARY
/// \brief The built in-process library placed in aFolder under its file name (a link), so that
/// the CAD host's server loads and runs the real library there; false when it could not be placed.
inline bool PlaceBuiltInprocLibrary(const QString &aFolder, const QString &aFileName)
{
    QDir().mkpath(aFolder);
    const QString target = aFolder + QLatin1Char('/') + aFileName;
    QFile::remove(target);
    return QFile::link(QStringLiteral(CARTHIS_INPROC_LIBRARY), target);
}
#endif

inline const char *HostColumnName(THostColumn aColumn)
{
    switch (aColumn) {
    case THostColumn::Acad:
        return "12";
    case THostColumn::Icad:
        return "21";
    case THostColumn::Nano:
        return "21 nanoCAD";
    case THostColumn::AcadDde:
        return "12 DDE";
    case THostColumn::Acad11:
        return "11";
    case THostColumn::UstnCom:
        return "2 COM";
    case THostColumn::UstnDde:
        return "2 DDE";
    case THostColumn::Ustn7Dde:
        return "1 DDE";
    }
    return "";
}

/// \brief A fake clock that notes, for every sleep, how many lines the host's trace had then.
class THostTracingClock : public TFakeWaitClock
{
public:
    void Sleep(int aMs) override
    {
        Sleeps.emplace_back(TraceSize ? TraceSize() : 0, aMs);
        TFakeWaitClock::Sleep(aMs);
    }
    std::function<qsizetype()> TraceSize;
    std::vector<std::pair<qsizetype, int>> Sleeps;
};


class CadHostTest : public CadLinkTempTest
{
protected:
    void SetUp() override
    {
        CadLinkTempTest::SetUp();
        Clock->TraceSize = [this] { return Host ? Host->Trace().size() : qsizetype(0); };
        SetWaitClock(Clock);
        // The waiting window: the user aborts.
        SetWaitWindowHook([this](const TWaitWindowRequest &aRequest) {
            WaitWindows.push_back(aRequest);
            return 0;
        });
    }
    void TearDown() override
    {
        SetWaitWindowHook({});
        Host.reset();
        CadLinkTempTest::TearDown();
    }

    /// \brief A fresh link on the column's platform and a new registered host playing the
    /// product (empty: the column's usual one); the host traces commands, not property reads.
    void UseColumn(THostColumn aColumn, const QString &aProduct = QString())
    {
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        ClearDdeServers();
        Host.reset();
        Clock->Sleeps.clear();
        Clock->OnSleep = [this](qint64) { CaptureWatchedFiles(); };
        Watched.clear();
        CadInteractive = false;
        const bool ustn =
            aColumn == THostColumn::UstnCom || aColumn == THostColumn::UstnDde || aColumn == THostColumn::Ustn7Dde;
        QString product = aProduct;
        int hostPlatform = cadAcad;
        switch (aColumn) {
        case THostColumn::Acad:
        case THostColumn::AcadDde:
        case THostColumn::Acad11:
            CadPlatform = aColumn == THostColumn::Acad11 ? cadAcadR14 : cadAcad;
            CadUseOle = aColumn == THostColumn::Acad;
            CadCommandPrefix = QStringLiteral("(command)\r");
            if (product.isEmpty())
                product = QStringLiteral("AutoCAD");
            break;
        case THostColumn::Icad:
        case THostColumn::Nano:
            hostPlatform = cadIcad;
            CadPlatform = cadIcad;
            CadUseOle = true;
            CadCommandPrefix = QStringLiteral("^C^C");
            if (product.isEmpty())
                product = aColumn == THostColumn::Nano ? QStringLiteral("nanoCAD") : QStringLiteral("IntelliCAD");
            if (aColumn == THostColumn::Nano)
                CadVersion = 250;
            break;
        case THostColumn::UstnCom:
        case THostColumn::UstnDde:
        case THostColumn::Ustn7Dde:
            hostPlatform = cadUstn;
            CadPlatform = aColumn == THostColumn::Ustn7Dde ? cadUstn7 : cadUstn;
            CadUseOle = aColumn == THostColumn::UstnCom;
            CadCommandPrefix.clear();
            CadProductVersion = 8.11f;
            if (product.isEmpty())
                product = QStringLiteral("MicroStation");
            break;
        }
        CadProgramName = product;
        Host = std::make_unique<TDocumentCadHost>(hostPlatform, TCadHostProduct{product, {}, {}, {}});
        if (!ustn)
            Host->SetDdeServices({QStringLiteral("AutoCAD.R19.DDE")});
        Host->SetTracePropertyReads(false);
        Host->Register();
        Clock->Now = 1000000;
        FStart = Clock->Now;
    }

    qint64 Elapsed() const { return Clock->Now - FStart; }

    /// \brief Successive CMDACTIVE reads (an empty one fails); the last one repeats.
    void ScriptReads(std::vector<std::optional<int>> aReads)
    {
        if (aReads.empty())
            return;
        const std::optional<int> last = aReads.back();
        Host->SetCmdActive(last.value_or(0));
        if (last)
            aReads.pop_back();
        else
            aReads.insert(aReads.end(), 200, std::nullopt);
        Host->ScriptCmdActive(aReads);
    }

    /// \brief Calls that fail: "Object.Member" and the call numbers (0: every call).
    void FailCalls(const std::map<QString, std::set<int>> &aFails)
    {
        for (const auto &[member, calls] : aFails)
            for (int call : calls)
                Host->FailCall(member, call);
    }

    /// \brief The host's trace with the clock's sleeps in their places; a run of equal sleeps
    /// with nothing between them is one line "Sleep(ms)*count". Without aEvents the host's own
    /// event lines are left out, so that the link's calls remain.
    QStringList Trace(bool aEvents = false) const
    {
        const QStringList lines = Host ? Host->Trace() : QStringList();
        QStringList out;
        size_t sleep = 0;
        const auto addSleep = [&out](int aMs) {
            const QString line = QStringLiteral("Sleep(%1)").arg(aMs);
            if (!out.isEmpty() && (out.last() == line || out.last().startsWith(line + QLatin1Char('*')))) {
                const qsizetype star = out.last().indexOf(QLatin1Char('*'));
                const int count = star < 0 ? 1 : out.last().mid(star + 1).toInt();
                out.last() = line + QLatin1Char('*') + QString::number(count + 1);
            } else {
                out << line;
            }
        };
        for (qsizetype i = 0; i <= lines.size(); ++i) {
            while (sleep < Clock->Sleeps.size() && Clock->Sleeps[sleep].first <= i)
                addSleep(Clock->Sleeps[sleep++].second);
            if (i < lines.size() && (aEvents || !lines.at(i).startsWith(QLatin1String("Host: "))))
                out << lines.at(i);
        }
        return out;
    }
    /// \brief The host's own event lines only.
    QStringList Events() const { return Host ? Host->Trace().filter(QRegularExpression(QStringLiteral("^Host: "))) : QStringList(); }
    void ClearTrace()
    {
        Host->ClearTrace();
        Clock->Sleeps.clear();
    }

    /// \brief Temporary paths and unique names as "$TMP/" and $U1, $U2 ... (TTempNameNormaliser).

    /// \brief Everything left in the temporary folder (and its LISP folder).
    QStringList LeftFiles() const
    {
        QStringList files = QDir(TempFolder).entryList(QDir::Files | QDir::System | QDir::Hidden);
        for (const QString &file : QDir(TempFolder + QStringLiteral("lisp")).entryList(QDir::Files))
            files << QStringLiteral("lisp/") + file;
        return files;
    }

    /// \brief Files whose text is taken at the first sleep that finds them: what the link wrote
    /// for the CAD program, read while the link waits for it (and before it deletes it).
    void WatchFile(const QString &aPath) { Watched[aPath]; }
    std::optional<QString> WatchedText(const QString &aPath) const { return Watched.value(aPath); }

    std::shared_ptr<THostTracingClock> Clock = std::make_shared<THostTracingClock>();
    std::unique_ptr<TDocumentCadHost> Host;
    std::vector<TWaitWindowRequest> WaitWindows;

private:
    void CaptureWatchedFiles()
    {
        for (auto it = Watched.begin(); it != Watched.end(); ++it)
            if (!it.value() && QFile::exists(it.key()))
                it.value() = ReadCadFileText(it.key());
    }

    qint64 FStart = 0;
    QHash<QString, std::optional<QString>> Watched;
};

} // namespace cadhosttest
