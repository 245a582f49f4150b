// A CAD link for tests: registered with SetCadLinkServices, it answers GetCadModelApplication
// with an application over an in-memory drawing (ActiveDocument) and records what reaches it.
// Only the operations the GIS formats' imports use do something; the rest answer "nothing".
#pragma once

#include "CadLinkServices.h"
#include "CadModelImpl.h"

#include <memory>

namespace testsupport {

/// \brief An application whose drawing is an in-memory document.
class TRecordingCadApplication : public ICadModelApplication
{
public:
    std::shared_ptr<ICadModelDocument> ActiveDocument = CmDocument::Create();
    int EmptyDocumentsGiven = 0;

    std::shared_ptr<ICadModelDocument> Get_ActiveDocument() override { return ActiveDocument; }
    void Set_ActiveDocument(const std::shared_ptr<ICadModelDocument> &value) override { ActiveDocument = value; }
    void Update() override {}
    void Quit() override {}
    void ZoomExtents() override {}
    void ZoomCenter(const TCadPoint3D &, double) override {}
    void ZoomWindow(const TCadPoint3D &, const TCadPoint3D &) override {}
    bool GetPoint(const QString &, TCadPoint3D &) override { return false; }
    bool GetPoint(const QString &, double &, double &, double &) override { return false; }
    bool GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &, TCadPoint3D &) override { return false; }
    bool GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &, double &, double &, double &) override
    {
        return false;
    }
    bool GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &) override { return false; }
    void Prompt(const QString &) override {}
    void Prompt(const QString &, const QString &) override {}
    void SendDataPoint(double, double, double) override {}
    bool GetRect(const QString &, TCadPoint3D &, TCadPoint3D &) override { return false; }
    bool GetRect(const QString &, double &, double &, double &, double &) override { return false; }
    bool GetShape(const QString &, TCadPoint3DArray &) override { return false; }
    std::shared_ptr<ICadModelDocument> GetSelectedEntitiesDocument() override { return nullptr; }
    std::shared_ptr<ICadModelDocument> GetEmptyDocument() override
    {
        ++EmptyDocumentsGiven;
        return CmDocument::Create();
    }
    std::shared_ptr<ICadModelEntities> GetEmptyEntities() override
    {
        return std::dynamic_pointer_cast<ICadModelEntities>(ActiveDocument->Get_ModelSpace()->CreateEmpty());
    }
};

/// \brief A link connected to a TRecordingCadApplication; the application purposes asked for are
/// recorded.
class TRecordingCadLink : public ICadLinkServices
{
public:
    std::shared_ptr<TRecordingCadApplication> Application = std::make_shared<TRecordingCadApplication>();
    std::vector<TCvnCadApplicationPurpose> PurposesAsked;

    int ActiveCadPlatform() override { return 12; }
    void EnsureCadPlatform() override {}
    bool ConnectCad() override { return false; }
    void DisconnectCad() override {}
    QString CadPlatformShortName(int) override { return QStringLiteral("Acad"); }
    int CadColorFromSpec(const QString &) override { return 0; }
    QString GetCadDrawingFileName() override { return {}; }
    bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &aApplication,
                                TCvnCadApplicationPurpose aPurpose) override
    {
        PurposesAsked.push_back(aPurpose);
        aApplication = Application;
        return true;
    }
    void SendCadCommand(const QString &) override {}
    void ShowCadPrompt(const QString &, const QString &) override {}
    void SetCadBatchMode(bool) override {}
    void ImportUstnLineStyles(const QString &, const QString &) override {}
    void AttachUstnCellLibrary() override {}
    void SetUstnLevelsDisplay(const QStringList &, bool) override {}
    int LoadDrawingDefinitions(const QString &, bool) override { return 0; }
    void TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &, bool, bool, bool, const QString &,
                               qint64) override
    {
    }
    QVariant CadHandleToObject(const QString &) override { return {}; }
    QString GetCadEntityText(const QVariant &) override { return {}; }
};

/// \brief Registers a link for the scope of a test and restores the previous one after it.
class TScopedCadLink
{
public:
    explicit TScopedCadLink(std::shared_ptr<ICadLinkServices> aLink) : fPrevious(SetCadLinkServices(std::move(aLink))) {}
    ~TScopedCadLink() { SetCadLinkServices(fPrevious); }
    TScopedCadLink(const TScopedCadLink &) = delete;
    TScopedCadLink &operator=(const TScopedCadLink &) = delete;

private:
    std::shared_ptr<ICadLinkServices> fPrevious;
};

} // namespace testsupport
