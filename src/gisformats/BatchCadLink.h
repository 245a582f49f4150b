// The CAD link of a batch job ("Carthis convert"): no CAD program runs, the drawing is the
// document the job writes. Entities the GIS formats transfer "to the CAD program" are appended
// (as copies) to that document, its application object hands out that document as the active
// drawing, prompts go to standard error, and commands meant for a CAD program's own channels
// (key-ins, cell libraries, level display) answer as on a platform without that road.
#pragma once

#include "CadLinkServices.h"

#include <QTextStream>

#include <memory>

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
    int LoadDrawingDefinitions(const QString &aDrawingFile, bool aDropBlock) override;
    /// \brief Appends copies of the entities to the document's model space, creating their
    /// layers there and copying the block definitions their references use when it lacks them.
    void TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities, bool UpdateRelations,
                               bool CreateLayers, bool LoadBlocks, const QString &ProgressCaption,
                               qint64 StartHandle) override;
    /// \brief The handle's entity of the document (as a shared ICadModelEntity in the variant);
    /// raises for a handle the document does not hold.
    QVariant CadHandleToObject(const QString &aHandle) override;
    QString GetCadEntityText(const QVariant &aObject) override;

    const std::shared_ptr<ICadModelDocument> &Document() const { return FDocument; }

private:
    void WriteErr(const QString &aText);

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
