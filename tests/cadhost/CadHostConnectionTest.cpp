// The link finds the host as it finds the CAD program it plays: the running object per platform
// and product, the DDE services and the window it looks for first. Only the connection is used
// here; what the link sends through it is the command channel's to test.
#include "DocumentCadHost.h"

#include "AutomationRuntime.h"
#include "Corvane.h"
#include "DdeClient.h"
#include "Registry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CadHostConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFolder.isValid());
        TRegistry::SetRootFile(HKEY_CURRENT_USER, FFolder.filePath(QStringLiteral("hkcu.ini")));
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, FFolder.filePath(QStringLiteral("hklm.ini")));
        InitCorvaneUnit();
        CadInteractive = false;
    }
    void TearDown() override
    {
        DoneCorvaneUnit();
        ClearAutomationRegistrations();
        ClearDdeServers();
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
    }

    QTemporaryDir FFolder;
};

} // namespace

TEST_F(CadHostConnectionTest, LinkConnectsOverAutomationToEveryProductPlayed)
{
    struct Case {
        int HostPlatform;
        QString Name;
        int LinkPlatform;      // as the link starts
        int PlatformAfter;     // as the link ends up
        QString ProgramName;   // empty: the link keeps its own
    };
    const Case cases[] = {
        {cadAcad, QStringLiteral("AutoCAD"), cadAcad, cadAcad, QString()},
        {cadAcad, QStringLiteral("Bricscad"), cadAcad, cadAcad, QStringLiteral("Bricscad")},
        {cadAcad, QStringLiteral("ZwCAD+"), cadAcad, cadAcad, QStringLiteral("ZwCAD+")},
        {cadIcad, QStringLiteral("ZwCAD"), cadIcad, cadIcad, QStringLiteral("ZwCAD")},
        {cadIcad, QStringLiteral("progeCAD"), cadIcad, cadIcad, QString()},
        {cadIcad, QStringLiteral("GstarCAD"), cadIcad, cadIcad, QString()},
        {cadUstn, QStringLiteral("MicroStation"), cadUstn, cadUstn, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        InitCorvaneUnit();
        CadInteractive = false;
        CadPlatform = c.LinkPlatform;
        CadUseOle = true;
        const QString programBefore = CadProgramName;
        TDocumentCadHost host(c.HostPlatform, {c.Name, {}, {}, {}});
        EXPECT_EQ(ConnectCadOle(), 0) << "nothing runs before Register";
        host.Register();
        EXPECT_GT(ConnectCadOle(), 0);
        EXPECT_EQ(OleObject(CadApplication), host.Application());
        EXPECT_TRUE(VarIsOleObject(CadDocument));
        EXPECT_EQ(CadPlatform, c.PlatformAfter);
        EXPECT_EQ(CadProgramName, c.ProgramName.isEmpty() ? programBefore : c.ProgramName);
        DisconnectCad();
        DoneCorvaneUnit();
        ClearAutomationRegistrations();
    }
}

TEST_F(CadHostConnectionTest, LinkConnectsOverDdeToTheServiceThatAnswers)
{
    struct Case {
        int LinkPlatform;
        int HostPlatform;
        QStringList Services; // empty: every one
        int ServiceIndex;     // the link's position of the service; 0 for MicroStation
        bool Prefix;          // the link keeps a prefix ahead of typed commands
    };
    const Case cases[] = {
        {cadAcadR14, cadAcad, {QStringLiteral("AutoCAD.R15.DDE")}, 5, true},
        {cadAcad, cadAcad, {QStringLiteral("AutoCAD.R22.DDE")}, 12, false},
        {cadAcad, cadAcad, {}, 1, true},
        {cadUstn7, cadUstn, {}, 0, true},
        {cadUstn, cadUstn, {}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ServiceIndex);
        InitCorvaneUnit();
        CadInteractive = false;
        CadPlatform = c.LinkPlatform;
        CadUseOle = false;
        CadCommandPrefix = QStringLiteral("^C^C");
        TDocumentCadHost host(c.HostPlatform);
        host.SetDdeServices(c.Services);
        ConnectCad();
        EXPECT_FALSE(CadLinkActive) << "nothing answers before Register";
        DisconnectCad();
        host.Register();
        ConnectCad();
        EXPECT_TRUE(CadLinkActive);
        if (c.ServiceIndex > 0) {
            EXPECT_EQ(CadDdeServiceIndex, c.ServiceIndex);
        }
        EXPECT_EQ(CadCommandPrefix.isEmpty(), !c.Prefix);
        DisconnectCad();
        DoneCorvaneUnit();
    }
}
