// Helpers of the tests that drive the CAD link (its own, the CAD host's, the shell's): a fresh
// link state with registry files of the test's own, a recording client application, a recording
// not-running window, scripted CAD applications in the automation stand-in; the clock that never
// sleeps is the shared TFakeWaitClock.
#pragma once

#include "CadClientApplicationIntf.h"
#include "CadLinkEditor.h"
#include "CadLinkServices.h"
#include "CadLinkWait.h"
#include "Corvane.h"
#include "FakeWaitClock.h"
#include "Registry.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace cadlinktest {

/// \brief One message shown through the client application.
struct TShownMessage {
    QString Msg;
    TMsgDlgType DlgType = TMsgDlgType::mtCustom;
    TMsgDlgButtons Buttons = 0;
    int HelpCtx = 0;
};

/// \brief A client application that records its messages and answers with Answer.
class TRecordingClientApplication : public ICadClientApplication
{
public:
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) override
    {
        Messages.push_back({Msg, DlgType, Buttons, HelpCtx});
        return Answer;
    }
    void AppBringToFront(bool) override {}
    void AppSendToBack(bool) override {}
    void DisableStayOnTop() override {}
    void RestoreStayOnTop() override {}
    bool Get_StayOnTop() override { return false; }

    int Answer = 1; // mrOk
    std::vector<TShownMessage> Messages;
};

/// \brief A scripted CAD application: its active document (property DocumentProperty) gives
/// the child objects named in Children and the drawing's FullName; the document can be made to
/// fail or be switched to another drawing.
struct TScriptedCad {
    std::shared_ptr<TAutomationObject> App = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> Document = std::make_shared<TAutomationObject>();
    QString DrawingName = QStringLiteral("C:/Projekty/działka 12.dwg");
    bool DocumentFails = false;
};

inline std::shared_ptr<TScriptedCad> MakeScriptedCad(const QString &aDocumentProperty,
                                                    const QStringList &aChildren = {})
{
    auto cad = std::make_shared<TScriptedCad>();
    std::weak_ptr<TScriptedCad> weak = cad;
    for (const QString &child : aChildren)
        cad->Document->Value(child, OleVariant(std::make_shared<TAutomationObject>()));
    // Once the scripted program is gone its objects answer as those of a program that ended.
    cad->Document->Getter(QStringLiteral("FullName"), [weak] {
        auto self = weak.lock();
        if (!self)
            throw EOleError(QStringLiteral("The object invoked has disconnected from its clients"));
        return QVariant(self->DrawingName);
    });
    cad->App->Getter(aDocumentProperty, [weak] {
        auto self = weak.lock();
        if (!self || self->DocumentFails)
            throw EOleError(QStringLiteral("No document"));
        return OleVariant(self->Document);
    });
    return cad;
}

/// \brief The outside CAD-link server played by the test: a list of registered CAD programs.
struct TScriptedCvnServer {
    struct TEntry {
        int Platform;
        double Version;
        QVariant Application;
    };
    std::shared_ptr<TAutomationObject> Object = std::make_shared<TAutomationObject>();
    std::vector<TEntry> Entries;
};

/// \brief Registers a scripted server as the running one.
inline std::shared_ptr<TScriptedCvnServer> RegisterScriptedCvnServer()
{
    auto server = std::make_shared<TScriptedCvnServer>();
    TScriptedCvnServer *self = server.get();
    server->Object->Getter(QStringLiteral("CadAppCount"), [self] { return QVariant(int(self->Entries.size())); });
    server->Object->Method(QStringLiteral("AddCadApp"), [self](QVariantList &aArgs) {
        if (aArgs.size() != 3)
            throw EOleError(QStringLiteral("AddCadApp: wrong number of arguments"));
        self->Entries.push_back({aArgs.at(2).toInt(), aArgs.at(1).toDouble(), aArgs.at(0)});
        return QVariant();
    });
    auto item = [self](QVariantList &aArgs) -> const TScriptedCvnServer::TEntry & {
        const int index = aArgs.value(0).toInt();
        if (index < 0 || index >= int(self->Entries.size()))
            throw EOleError(QStringLiteral("Index out of range"));
        return self->Entries.at(size_t(index));
    };
    server->Object->Method(QStringLiteral("CadAppItemType"), [item](QVariantList &aArgs) { return QVariant(item(aArgs).Platform); });
    server->Object->Method(QStringLiteral("CadAppItemVer"), [item](QVariantList &aArgs) { return QVariant(item(aArgs).Version); });
    server->Object->Method(QStringLiteral("CadAppItemIUnk"), [item](QVariantList &aArgs) { return item(aArgs).Application; });
    RegisterActiveObject(QStringLiteral("CorvaneSvr.CvnApplication"), server->Object);
    return server;
}

/// \brief A program that writes its working folder and its arguments, one a line, into a file
/// beside itself (for tests of programs the link starts); empty when it cannot be written.
inline QString WriteArgumentRecorder(const QString &aFolder)
{
    const QString path = QDir(aFolder).filePath(QStringLiteral("recorder"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n"
               "out=\"$0.args\"\n"
               "pwd > \"$0.tmp\"\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.tmp\"; done\n"
               "mv \"$0.tmp\" \"$out\"\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

/// \brief The working folder and the arguments the recorder got; empty when it did not run in
/// time. The child is another process: its file is waited for on the real clock.
inline QStringList RecordedArguments(const QString &aRecorder)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(aRecorder + QStringLiteral(".args"));
    while (!file.exists() && timer.elapsed() < 10000)
        QTest::qWait(20);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    file.close();
    file.remove();
    return lines;
}

/// \brief Points TMPDIR at a fresh folder of the test's own for the object's life and puts the
/// old value back afterwards, so that the link's temporary files land where the test looks.
using TScopedTmpDir = TScopedTempFolder;

/// \brief Makes texts that name temporary files comparable with hand-written expectations: the
/// temporary folder becomes "$TMP/" and each unique name the link made becomes $U1, $U2 ... in
/// the order they first appear.
class TTempNameNormaliser
{
public:
    QString Folder; ///< the temporary folder with its final "/"

    QString Normalised(const QString &aText)
    {
        QString text = aText;
        if (!Folder.isEmpty())
            text.replace(Folder, QStringLiteral("$TMP/"));
        static const QRegularExpression unique(QStringLiteral("\\d{15,}"));
        QString out;
        qsizetype from = 0;
        for (auto it = unique.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            if (!FUnique.contains(match.captured()))
                FUnique.insert(match.captured(), QStringLiteral("$U%1").arg(FUnique.size() + 1));
            out += text.mid(from, match.capturedStart() - from) + FUnique.value(match.captured());
            from = match.capturedEnd();
        }
        return out + text.mid(from);
    }
    QStringList Normalised(const QStringList &aLines)
    {
        QStringList out;
        for (const QString &line : aLines)
            out << Normalised(line);
        return out;
    }
    void Forget() { FUnique.clear(); }

private:
    QHash<QString, QString> FUnique;
};

/// \brief Every test starts from the link's initial state, with no registered objects, classes
/// or DDE servers, registry files in its own folder, and recording hooks.
class CadLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        TRegistry::SetRootFile(HKEY_CURRENT_USER, Folder.filePath(QStringLiteral("hkcu.ini")));
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, Folder.filePath(QStringLiteral("hklm.ini")));
        InitCorvaneUnit();
        SetCadLinkEditor(nullptr);
        ClearAutomationRegistrations();
        ClearDdeServers();
        Client = std::make_shared<TRecordingClientApplication>();
        SetCadClientApplication(Client);
        // A start without a platform detects the CAD program, tick by tick: on a clock that never sleeps.
        SetWaitClock(std::make_shared<TFakeWaitClock>());
        SetCadNotRunningHook([this](const QString &aText, const QString &) {
            NotRunningTexts << aText;
            return 2; // mrCancel
        });
    }
    void TearDown() override
    {
        DoneCorvaneUnit();
        SetCadLinkEditor(nullptr);
        SetCadLinkServices(nullptr);
        ClearAutomationRegistrations();
        ClearDdeServers();
        SetCadNotRunningHook({});
        SetCadClientApplication(nullptr);
        SetWaitClock(nullptr);
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
    }

    QTemporaryDir Folder;
    std::shared_ptr<TRecordingClientApplication> Client;
    QStringList NotRunningTexts;
};

/// \brief A CadLinkTest whose user's temporary folder is the test's own; temporary paths and
/// unique names read as "$TMP/" and $U1, $U2 ... (TTempNameNormaliser).
class CadLinkTempTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        FTmp = std::make_unique<TScopedTmpDir>();
        ASSERT_TRUE(FTmp->IsValid());
        TempFolder = PlatformUserTempFolder();
        ASSERT_TRUE(TempFolder.startsWith(FTmp->Path()));
        FNames.Folder = TempFolder;
    }
    void TearDown() override
    {
        FTmp.reset();
        CadLinkTest::TearDown();
    }

    QString Normalised(const QString &aText) { return FNames.Normalised(aText); }
    QStringList Normalised(const QStringList &aLines) { return FNames.Normalised(aLines); }
    void ForgetUniqueNames() { FNames.Forget(); }

    QString TempFolder;

private:
    std::unique_ptr<TScopedTmpDir> FTmp;
    TTempNameNormaliser FNames;
};

} // namespace cadlinktest
