/*
 * Checks the registration of a CAD link and the helper that recognises coordinate strings. With no
 * link set, CadLinkServices() still hands out an object that answers with neutral defaults.
 * SetCadLinkServices then swaps in a fake that records the commands sent to it, and swaps it out
 * again. The registration is shared state that outlives a single call, so the first test ends by
 * clearing it.
 */
#include "CadClientApplicationIntf.h"
#include "CadLinkServices.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

namespace {

class TOneCommandLink : public ICadLinkServices
{
public:
    QStringList Commands;
    int ActiveCadPlatform() override { return 12; }
    void EnsureCadPlatform() override {}
    bool ConnectCad() override { return true; }
    void DisconnectCad() override {}
    QString CadPlatformShortName(int) override { return QStringLiteral("Acad"); }
    int CadColorFromSpec(const QString &) override { return 7; }
    QString GetCadDrawingFileName() override { return QStringLiteral("/tmp/a.dwg"); }
    bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &, TCvnCadApplicationPurpose) override
    {
        return false;
    }
    void SendCadCommand(const QString &aCommand) override { Commands << aCommand; }
    void ShowCadPrompt(const QString &, const QString &) override {}
    void SetCadBatchMode(bool) override {}
    void ImportUstnLineStyles(const QString &, const QString &) override {}
    void AttachUstnCellLibrary() override {}
    void SetUstnLevelsDisplay(const QStringList &, bool) override {}
    int LoadDrawingDefinitions(const QString &, bool) override { return 1; }
    TCadTransferStatus TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &, bool, bool, bool,
                                             const QString &, qint64) override
    {
        return ctsDone;
    }
    QVariant CadHandleToObject(const QString &) override { return {}; }
    QString GetCadEntityText(const QVariant &) override { return {}; }
};

} // namespace

TEST(CadLinkServices, UnconnectedUntilRegisteredAndAgainAfterUnregistering)
{
    // A link left registered by other code in the same process would spoil all the default answers
    // below, so the test stops here if it finds one.
    ASSERT_EQ(CadLinkServices().ActiveCadPlatform(), 0);
    std::shared_ptr<ICadModelApplication> app;
    EXPECT_FALSE(CadLinkServices().GetCadModelApplication(app, capAutomatic));
    EXPECT_FALSE(CadLinkServices().ConnectCad());
    EXPECT_EQ(CadLinkServices().CadPlatformShortName(21), "Icad");
    EXPECT_EQ(CadLinkServices().CadPlatformShortName(99), "CAD");
    EXPECT_THROW(CadLinkServices().CadHandleToObject("1F"), Exception);

    auto link = std::make_shared<TOneCommandLink>();
    // SetCadLinkServices returns the link it replaces: null here because nothing was registered,
    // and the fake itself when null is registered below.
    EXPECT_EQ(SetCadLinkServices(link), nullptr);
    CadLinkServices().SendCadCommand("REGEN");
    EXPECT_EQ(CadLinkServices().ActiveCadPlatform(), 12);
    EXPECT_EQ(link->Commands, QStringList{"REGEN"});
    EXPECT_EQ(SetCadLinkServices(nullptr), link);
    EXPECT_EQ(CadLinkServices().ActiveCadPlatform(), 0);
}

TEST(CadLinkServices, XyzXdataStringsAreRecognisedAndReduced)
{
    struct Case {
        QString text;
        bool isXyz;
        QString reduced;
    };
    for (const Case &c : {Case{"$xyz[1.5 2.5 3]", true, "1.5 2.5 3"}, Case{"$xyz[]", true, ""},
                          Case{"xyz[1 2]", false, "xyz[1 2]"}, Case{"", false, ""}}) {
        // IsXyzXdataString rewrites its argument, so it gets a copy and c.text stays intact for
        // the messages. A match loses its wrapper, "$xyz[1.5 2.5 3]" becoming "1.5 2.5 3"; text
        // without the "$" stays as it was.
        QString text = c.text;
        EXPECT_EQ(IsXyzXdataString(text), c.isXyz) << c.text.toStdString();
        EXPECT_EQ(text, c.reduced) << c.text.toStdString();
    }
}
