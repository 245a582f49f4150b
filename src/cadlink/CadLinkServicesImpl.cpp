#include "CadLinkServicesImpl.h"

#include "BatchCadLink.h"
#include "CadBlocks.h"
#include "CadColorText.h"
#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadDrawingQueries.h"
#include "CadEntityObjects.h"
#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "CadUstnTags.h"
#include "CadTransfer.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"
#include "SysErrors.h"

namespace {

class TCadLinkServices final : public ICadLinkServices
{
public:
    int ActiveCadPlatform() override { return CadPlatform; }
    void EnsureCadPlatform() override { ::EnsureCadPlatform(); }
    bool ConnectCad() override { return ::ConnectCad(); }
    void DisconnectCad() override { ::DisconnectCad(); }
    QString CadPlatformShortName(int aPlatform) override { return ::CadPlatformShortName(aPlatform); }
    int CadColorFromSpec(const QString &aSpec) override { return ::CadColorFromSpec(aSpec); }
    QString GetCadDrawingFileName() override { return ::GetCadDrawingFileName(); }
    bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &Application,
                                TCvnCadApplicationPurpose Purpose) override
    {
        return ::GetCadModelApplication(Application, Purpose);
    }
    bool IsCadDrawing3D() override { return ::IsCadDrawing3D(); }
    bool GetDrawingSamplePoint(double &Northing, double &Easting) override
    {
        return ::GetDrawingSamplePoint(Northing, Easting);
    }

    // The editor has no command line: the channel answers -100 there and sends nothing.
    void SendCadCommand(const QString &aCommand) override { ::SendCadCommand(aCommand); }
    void ShowCadPrompt(const QString &aCaption, const QString &aText) override
    {
        if (CadPlatform != cadRvxCad) {
            ::ShowCadPrompt(aCaption, aText);
            return;
        }
        if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor())
            editor->ShowEditorPrompt(aCaption, aText);
    }
    void SetCadBatchMode(bool aOn) override { ::SetCadBatchMode(aOn); }
    // MicroStation's line styles and cell library (the routines pass over other platforms); the
    // library is the one of the import settings.
    void ImportUstnLineStyles(const QString &aFolder, const QString &aFileNames) override
    {
        ::ImportUstnLineStyles(aFolder, aFileNames);
    }
    void AttachUstnCellLibrary() override { ::AttachUstnCellLibrary(); }
    // Levels: no other platform has them.
    void SetUstnLevelsDisplay(const QStringList &aLevels, bool aOn) override { if (CadPlatform == cadUstn) ::SetUstnLevelsDisplay(aLevels, aOn); }
    // Drawing definitions are inserted into AutoCAD-family drawings; the editor, whose drawing is
    // AutoCAD's DXF, takes them from the DXF of the drawing named.
    int LoadDrawingDefinitions(const QString &aDrawingFile, bool aDropBlock) override
    {
        if (CadPlatform != cadRvxCad)
            return ::LoadCadBlockFile(aDrawingFile, aDropBlock);
        const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
        const std::shared_ptr<ICadModelDocument> source = editor ? BatchLinkReadDrawing(BatchLinkDxfOf(aDrawingFile)) : nullptr;
        return source && editor->LoadEditorDefinitions(source) > 0 ? 1 : 0;
    }
    TCadTransferStatus TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities, bool UpdateRelations,
                                             bool CreateLayers, bool LoadBlocks, const QString &ProgressCaption,
                                             qint64 StartHandle) override
    {
        ::EnsureCadPlatform();
        if (!Entities || Entities->Get_Count() == 0)
            return ctsDone;
        return ::TransferEntitiesToCad(Entities, UpdateRelations, CreateLayers, LoadBlocks, ProgressCaption,
                                       StartHandle);
    }
    QVariant CadHandleToObject(const QString &aHandle) override
    {
        // The editor holds no automation objects; a handle the drawing does not know leaves the
        // number 1, which names no object.
        QVariant object;
        ::CadHandleToObject(aHandle, object);
        if (!VarIsOleObject(object))
            throw Exception(QStringLiteral("Object %1 not found in current drawing").arg(aHandle));
        return object;
    }
    QString GetCadEntityText(const QVariant &aObject) override
    {
        return OleGet(aObject, QStringLiteral("TextString")).toString();
    }
};

} // namespace

std::shared_ptr<ICadLinkServices> CreateCadLinkServices()
{
    return std::make_shared<TCadLinkServices>();
}

void RegisterCadLinkServices()
{
    SetCadLinkServices(CreateCadLinkServices());
}
