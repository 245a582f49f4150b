// The CAD link of a batch job ("Carthis convert"): no CAD program runs, the drawing is the
// document the job writes. Entities the GIS formats transfer "to the CAD program" are appended
// (as copies) to that document, its application object hands out that document as the active
// drawing, prompts go to standard error, and commands meant for a CAD program's own channels
// (key-ins, cell libraries, level display) answer as on a platform without that road.
#pragma once

#include "CadLinkServices.h"

#include <QTextStream>

#include <memory>

/// \brief The DXF file a drawing of definitions is read from: a ".dwg" name stands for the DXF
/// beside it (drawings on this side are DXF files).
QString BatchLinkDxfOf(const QString &aDrawingFile);
/// \brief The drawing read for its definitions (layers, line types, blocks); null when it cannot
/// be read.
std::shared_ptr<ICadModelDocument> BatchLinkReadDrawing(const QString &aDxf);

/// \brief An application whose drawing is an in-memory document and where nobody picks: every
/// pick answers "nothing picked", zooms and updates do nothing, prompts are dropped unless a
/// derived class shows them. The batch link's application and the tests' applications.
class TDocumentCadModelApplication : public ICadModelApplication
{
public:
    /// \brief Over aDocument; a new empty document when none is given.
    explicit TDocumentCadModelApplication(std::shared_ptr<ICadModelDocument> aDocument = nullptr);

    std::shared_ptr<ICadModelDocument> ActiveDocument;

    std::shared_ptr<ICadModelDocument> Get_ActiveDocument() override { return ActiveDocument; }
    void Set_ActiveDocument(const std::shared_ptr<ICadModelDocument> &value) override { ActiveDocument = value; }
    void Update() override {}
    void Quit() override {}
    void ZoomExtents() override {}
    void ZoomCenter(const TCadPoint3D &, double) override {}
    void ZoomWindow(const TCadPoint3D &, const TCadPoint3D &) override {}
    bool GetPoint(const QString &, TCadPoint3D &) override { return false; }
    bool GetPoint(const QString &, double &, double &, double &) override { return false; }
    /// \brief The other two forms of GetEntity answer through this one.
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, TCadPoint3D &PickedPoint) override;
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, double &x, double &y,
                   double &z) override;
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity) override;
    void Prompt(const QString &) override {}
    /// \brief "description: prompt" (the prompt alone without a description) through Prompt.
    void Prompt(const QString &aCommandDesc, const QString &aPrompt) override;
    void SendDataPoint(double, double, double) override {}
    bool GetRect(const QString &, TCadPoint3D &, TCadPoint3D &) override { return false; }
    bool GetRect(const QString &, double &, double &, double &, double &) override { return false; }
    bool GetShape(const QString &, TCadPoint3DArray &) override { return false; }
    std::shared_ptr<ICadModelDocument> GetSelectedEntitiesDocument() override { return nullptr; }
    std::shared_ptr<ICadModelDocument> GetEmptyDocument() override;
    std::shared_ptr<ICadModelEntities> GetEmptyEntities() override;
};

/// \brief The link over one output document.
class TBatchCadLink final : public ICadLinkServices
{
public:
    /// \brief aErr receives the prompts; null sends them to the process's standard error.
    explicit TBatchCadLink(std::shared_ptr<ICadModelDocument> aDocument, QTextStream *aErr = nullptr);
    ~TBatchCadLink() override;

    int ActiveCadPlatform() override;
    void EnsureCadPlatform() override;
    bool ConnectCad() override;
    void DisconnectCad() override;
    QString CadPlatformShortName(int aPlatform) override;
    /// \brief The "acad N" part of the colour text, else the nearest palette colour of an
    /// "rgb:R,G,B" part; 256 (by layer) without either.
    int CadColorFromSpec(const QString &aSpec) override;
    QString GetCadDrawingFileName() override;
    bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &Application,
                                TCvnCadApplicationPurpose Purpose) override;
    void SendCadCommand(const QString &aCommand) override;
    void ShowCadPrompt(const QString &aCaption, const QString &aText) override;
    void SetCadBatchMode(bool aOn) override;
    void ImportUstnLineStyles(const QString &aFolder, const QString &aFileNames) override;
    void AttachUstnCellLibrary() override;
    void SetUstnLevelsDisplay(const QStringList &aLevels, bool aOn) override;
    /// \brief Adds the layers and blocks of the drawing the document lacks; the drawing is read
    /// as DXF (a ".dwg" name stands for the ".dxf" beside it). 1 when it was read.
    int LoadDrawingDefinitions(const QString &aDrawingFile, bool aDropBlock) override;
    /// \brief Appends copies of the entities to the document's model space, creating their
    /// layers there and copying the block definitions their references use when it lacks them;
    /// with LoadBlocks a block neither has is read from "<name>.dxf" of the link's block folder.
    /// ctsFailed without a document.
    TCadTransferStatus TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities, bool UpdateRelations,
                                             bool CreateLayers, bool LoadBlocks, const QString &ProgressCaption,
                                             qint64 StartHandle) override;
    /// \brief TransferEntitiesToCad that lists the entities the given list owns themselves
    /// instead of their copies, each made what its copy would be (CmEntity::StandInForCopy):
    /// the document ends up the same, the list comes back empty. Entities with nested objects,
    /// of classes the model does not copy and those the list does not own are copied.
    TCadTransferStatus TransferEntitiesToCadLettingGo(const std::shared_ptr<ICadModelEntities> &Entities,
                                                      bool UpdateRelations, bool CreateLayers, bool LoadBlocks,
                                                      const QString &ProgressCaption, qint64 StartHandle) override;
    /// \brief The handle's entity of the document (as a shared ICadModelEntity in the variant);
    /// raises for a handle the document does not hold.
    QVariant CadHandleToObject(const QString &aHandle) override;
    QString GetCadEntityText(const QVariant &aObject) override;

    const std::shared_ptr<ICadModelDocument> &Document() const { return FDocument; }

    /// \brief TransferEntitiesToCadLettingGo copies as TransferEntitiesToCad does (the list is
    /// left as it was): a check that taking the entities over changes nothing.
    bool CopyEntitiesLetGo = false;

private:
    void WriteErr(const QString &aText);
    TCadTransferStatus Transfer(const std::shared_ptr<ICadModelEntities> &Entities, bool LoadBlocks, bool aTakeOver);

    std::shared_ptr<ICadModelDocument> FDocument;
    std::shared_ptr<ICadModelApplication> FApplication;
    QTextStream *FErr;
    std::unique_ptr<QTextStream> FOwnErr;
};

/// \brief Registers a batch link over a document for the lifetime of the scope and puts back
/// the link registered before it.
class TBatchCadLinkScope
{
public:
    explicit TBatchCadLinkScope(std::shared_ptr<ICadModelDocument> aDocument, QTextStream *aErr = nullptr);
    ~TBatchCadLinkScope();
    TBatchCadLinkScope(const TBatchCadLinkScope &) = delete;
    TBatchCadLinkScope &operator=(const TBatchCadLinkScope &) = delete;

    TBatchCadLink &Link() { return *FLink; }

private:
    std::shared_ptr<TBatchCadLink> FLink;
    std::shared_ptr<ICadLinkServices> FPrevious;
};
