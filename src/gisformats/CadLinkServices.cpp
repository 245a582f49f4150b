/*
 * Holds the registered link and the import settings, and answers in the link's place while none is
 * registered. CadLinkServices looks the registration up on each call, so a newly set link takes
 * effect at the next call. The fallback returns neutral values, except that a handle lookup
 * throws. The settings live apart from the link and survive its replacement.
 */
#include "CadLinkServices.h"

#include "SysErrors.h"

namespace {

/// Every answer of a link without a CAD program.
class TUnconnectedCadLink final : public ICadLinkServices
{
public:
    int ActiveCadPlatform() override { return 0; }
    void EnsureCadPlatform() override {}
    bool ConnectCad() override { return false; }
    void DisconnectCad() override {}
    QString CadPlatformShortName(int aPlatform) override { return CadPlatformTagOf(aPlatform); }
    int CadColorFromSpec(const QString &) override { return 0; }
    QString GetCadDrawingFileName() override { return {}; }
    bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &Application, TCvnCadApplicationPurpose) override
    {
        // Clears the caller's pointer, so that a false answer leaves no earlier application in it.
        Application.reset();
        return false;
    }
    void SendCadCommand(const QString &) override {}
    void ShowCadPrompt(const QString &, const QString &) override {}
    void SetCadBatchMode(bool) override {}
    void ImportUstnLineStyles(const QString &, const QString &) override {}
    void AttachUstnCellLibrary() override {}
    void SetUstnLevelsDisplay(const QStringList &, bool) override {}
    int LoadDrawingDefinitions(const QString &, bool) override { return 0; }
    // Without a CAD program nothing reaches a drawing.
    TCadTransferStatus TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &, bool, bool, bool,
                                             const QString &, qint64) override
    {
        return ctsFailed;
    }
    QVariant CadHandleToObject(const QString &aHandle) override
    {
        throw Exception(QStringLiteral("No CAD drawing holds the entity %1.").arg(aHandle));
    }
    QString GetCadEntityText(const QVariant &) override { return {}; }
};

std::shared_ptr<ICadLinkServices> &RegisteredServices()
{
    static std::shared_ptr<ICadLinkServices> services;
    return services;
}

} // namespace

TCadLinkImportSettings &CadLinkImportSettings()
{
    static TCadLinkImportSettings settings;
    return settings;
}

std::shared_ptr<ICadLinkServices> SetCadLinkServices(std::shared_ptr<ICadLinkServices> aServices)
{
    // The replaced link moves out to the caller, who can restore it later by passing it back in.
    return std::exchange(RegisteredServices(), std::move(aServices));
}

ICadLinkServices &CadLinkServices()
{
    // The reference shares no ownership: do not keep it across a SetCadLinkServices call, which
    // may release the link.
    if (RegisteredServices())
        return *RegisteredServices();
    static TUnconnectedCadLink unconnected;
    return unconnected;
}

QString CadPlatformTagOf(int aPlatform)
{
    switch (aPlatform) {
    case 1: return QStringLiteral("Ustn7");
    case 2: return QStringLiteral("Ustn");
    case 11:
    case 12: return QStringLiteral("Acad");
    case 21: return QStringLiteral("Icad");
    case 31: return QStringLiteral("Tcad");
    case 41: return QStringLiteral("Dcad");
    case 60: return QStringLiteral("CorelD");
    default: return QStringLiteral("CAD");
    }
}

bool IsXyzXdataString(QString &aText)
{
    static const QString prefix = QStringLiteral("$xyz[");
    if (!aText.startsWith(prefix))
        return false;
    // "$xyz[1,2]" has 9 characters and the prefix 5, so 3 are kept: "1,2". The last character is
    // dropped without a check that it is a bracket.
    aText = aText.mid(prefix.size(), aText.size() - prefix.size() - 1);
    return true;
}
