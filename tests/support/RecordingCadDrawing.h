// A drawing for tests of the commands that hand documents to the CAD program: the application's
// active document keeps every ImportEntities call (with the document the entities came from, so
// that its layer table can be looked at), and the application keeps its prompts, zoom windows
// and centre zooms.
#pragma once

#include "CadModelImpl.h"
#include "RecordingCadLink.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace testsupport {

/// \brief One ImportEntities call of the drawing.
struct TDrawingImport {
    std::shared_ptr<ICadModelEntities> Entities;
    /// The document that owned the entities (kept alive by the record).
    std::shared_ptr<ICadModelDocument> Source;
    int Count = 0;
    bool UpdateXdataRelations = true;
    qint64 StartDxfHandle = -1;

    /// \brief The colour index of a layer of the source document; -1000 when it has no such layer.
    int LayerColor(const QString &aLayer) const
    {
        const auto layers = Source ? Source->Get_Layers() : nullptr;
        const auto layer = layers ? std::dynamic_pointer_cast<ICadModelLayer>(layers->GetByName(aLayer)) : nullptr;
        return layer ? layer->Get_Color() : -1000;
    }
    /// \brief The layer names of the entities, each once, in order.
    QStringList LayerNames() const
    {
        QStringList names;
        for (int i = 0; Entities && i < Entities->Get_Count(); ++i)
            if (const auto entity = Entities->Item(i); entity && !names.contains(entity->Get_LayerName()))
                names << entity->Get_LayerName();
        return names;
    }
};

/// \brief A model document whose ImportEntities records the call; everything else is the inner
/// CmDocument's. ImportStatus is how each import ends, as a CAD program's drawing tells it.
class TRecordingDrawingDocument : public virtual ICadModelDocument, public ICadImportStatus
{
public:
    std::shared_ptr<CmDocument> Inner = CmDocument::Create();
    std::vector<TDrawingImport> Imports;
    TCadTransferStatus ImportStatus = ctsDone;

    TCadTransferStatus LastTransferStatus() const override { return ImportStatus; }

    void ImportEntities(const std::shared_ptr<ICadModelEntities> &entities, bool aUpdateXdataRelations,
                        qint64 aStartDxfHandle) override
    {
        TDrawingImport record;
        record.Entities = entities;
        record.Source = entities ? entities->Get_Document() : nullptr;
        record.Count = entities ? entities->Get_Count() : 0;
        record.UpdateXdataRelations = aUpdateXdataRelations;
        record.StartDxfHandle = aStartDxfHandle;
        Imports.push_back(record);
    }

    std::shared_ptr<ICadModelApplication> Get_Application() override { return Inner->Get_Application(); }
    std::shared_ptr<ICadModelEntities> Get_ModelSpace() override { return Inner->Get_ModelSpace(); }
    std::shared_ptr<ICadModelBlocks> Get_Blocks() override { return Inner->Get_Blocks(); }
    std::shared_ptr<ICadModelLayers> Get_Layers() override { return Inner->Get_Layers(); }
    std::shared_ptr<ICadModelLinetypes> Get_Linetypes() override { return Inner->Get_Linetypes(); }
    std::shared_ptr<ICadModelTextStyles> Get_TextStyles() override { return Inner->Get_TextStyles(); }
    std::shared_ptr<ICadModelSelectionSets> Get_SelectionSets() override { return Inner->Get_SelectionSets(); }
    std::shared_ptr<ICadModelBaseObject> HandleToObject(const QString &Handle) override
    {
        return Inner->HandleToObject(Handle);
    }
    std::shared_ptr<ICadModelLayer> Get_ActiveLayer() override { return Inner->Get_ActiveLayer(); }
    void Set_ActiveLayer(const std::shared_ptr<ICadModelLayer> &value) override { Inner->Set_ActiveLayer(value); }
    std::shared_ptr<ICadModelLinetype> Get_ActiveLinetype() override { return Inner->Get_ActiveLinetype(); }
    void Set_ActiveLinetype(const std::shared_ptr<ICadModelLinetype> &value) override
    {
        Inner->Set_ActiveLinetype(value);
    }
    std::shared_ptr<ICadModelTextStyle> Get_ActiveTextStyle() override { return Inner->Get_ActiveTextStyle(); }
    void Set_ActiveTextStyle(const std::shared_ptr<ICadModelTextStyle> &value) override
    {
        Inner->Set_ActiveTextStyle(value);
    }
    std::shared_ptr<ICadModelViewport> Get_ActiveViewport() override { return Inner->Get_ActiveViewport(); }
    void Set_ActiveViewport(const std::shared_ptr<ICadModelViewport> &value) override
    {
        Inner->Set_ActiveViewport(value);
    }
    QString Get_FullName() override { return Inner->Get_FullName(); }
    QString Get_Name() override { return Inner->Get_Name(); }
    QString Get_Path() override { return Inner->Get_Path(); }
    std::shared_ptr<ICadModelSelectionSet> Get_ActiveSelectionSet() override { return Inner->Get_ActiveSelectionSet(); }
    std::shared_ptr<ICadModelBaseObject> Import(const QString &FileName, const TCadPoint3D &InsertionPoint,
                                                double ScaleFactor) override
    {
        return Inner->Import(FileName, InsertionPoint, ScaleFactor);
    }
    QVariant GetVariable(const QString &Name) override { return Inner->GetVariable(Name); }
    void SetVariable(const QString &Name, const QVariant &Value) override { Inner->SetVariable(Name, Value); }
    int Get_ActiveColor() override { return Inner->Get_ActiveColor(); }
    void Set_ActiveColor(int value) override { Inner->Set_ActiveColor(value); }
    int Get_ActiveDisplayColor() override { return Inner->Get_ActiveDisplayColor(); }
    void Set_ActiveDisplayColor(int value) override { Inner->Set_ActiveDisplayColor(value); }
    int Get_ActiveLineweight() override { return Inner->Get_ActiveLineweight(); }
    void Set_ActiveLineweight(int value) override { Inner->Set_ActiveLineweight(value); }
    double Get_ActiveFontHeight() override { return Inner->Get_ActiveFontHeight(); }
    void Set_ActiveFontHeight(double value) override { Inner->Set_ActiveFontHeight(value); }
    void SetActiveLayer(const QString &Name) override { Inner->SetActiveLayer(Name); }
    void SetActiveLinetype(const QString &Name) override { Inner->SetActiveLinetype(Name); }
    void ApplyActivePropsToEntity(const std::shared_ptr<ICadModelEntity> &entity) override
    {
        Inner->ApplyActivePropsToEntity(entity);
    }
    void ImportDocument(const std::shared_ptr<ICadModelDocument> &document) override { Inner->ImportDocument(document); }
    TCadModelObjEvent Get_OnModifyObjectXData() override { return Inner->Get_OnModifyObjectXData(); }
    void Set_OnModifyObjectXData(const TCadModelObjEvent &value) override { Inner->Set_OnModifyObjectXData(value); }
};

/// \brief The recording application over a recording drawing; prompts ("description: prompt"),
/// zoom windows and centre zooms are kept.
class TRecordingDrawingApplication : public TRecordingCadApplication
{
public:
    struct TZoom {
        TCadPoint3D LowerLeft, UpperRight;
    };
    struct TZoomCentre {
        TCadPoint3D Centre;
        double Factor = 0;
    };

    TRecordingDrawingApplication() { ActiveDocument = Drawing; }

    std::shared_ptr<TRecordingDrawingDocument> Drawing = std::make_shared<TRecordingDrawingDocument>();
    QStringList Prompts;
    std::vector<TZoom> Zooms;
    std::vector<TZoomCentre> ZoomCentres;

    void Prompt(const QString &aPrompt) override { Prompts << aPrompt; }
    using TRecordingCadApplication::Prompt;
    void ZoomWindow(const TCadPoint3D &LowerLeft, const TCadPoint3D &UpperRight) override
    {
        Zooms.push_back({LowerLeft, UpperRight});
    }
    void ZoomCenter(const TCadPoint3D &Center, double ZoomFactor) override { ZoomCentres.push_back({Center, ZoomFactor}); }
};

} // namespace testsupport
