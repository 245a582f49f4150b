// A CAD link for tests: registered with SetCadLinkServices, it answers from settable fields
// (GetCadModelApplication with an application over an in-memory drawing) and keeps every
// command, prompt and key-in it was given, so that tests compare the texts sent to the CAD
// program as whole texts.
#pragma once

#include "BatchCadLink.h"
#include "CadLinkServices.h"
#include "CadModelImpl.h"
#include "SysErrors.h"

#include <QHash>
#include <QStringList>

#include <deque>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace testsupport {

/// \brief An application whose drawing is an in-memory document; counts the empty documents
/// it hands out.
class TRecordingCadApplication : public TDocumentCadModelApplication
{
public:
    int EmptyDocumentsGiven = 0;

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

/// \brief A recording application whose rectangle picks give the corners queued in Rects, in
/// order; no pick is left when the queue is empty.
class TRectPickCadApplication : public TRecordingCadApplication
{
public:
    std::deque<std::pair<TCadPoint3D, TCadPoint3D>> Rects;
    bool GetRect(const QString &, TCadPoint3D &a, TCadPoint3D &b) override
    {
        if (Rects.empty())
            return false;
        std::tie(a, b) = Rects.front();
        Rects.pop_front();
        return true;
    }
};

class TRecordingCadLink : public ICadLinkServices
{
public:
    // Answers.
    int Platform = 12;
    bool OpensConnection = true;
    QHash<QString, int> Colors;         ///< colour text -> colour number (else the text's integer)
    QHash<QString, QString> EntityTexts; ///< handle -> text of a drawn text entity
    QString DrawingFileName;             ///< GetCadDrawingFileName
    bool DrawingNameFails = false;       ///< GetCadDrawingFileName raises
    /// Handles CadHandleToObject finds without a text (elements that are not texts).
    QStringList DrawingHandles;
    /// TransferEntitiesToCad raises after recording (a CAD program that fails mid-import).
    bool TransferFails = false;
    /// What TransferEntitiesToCad answers when it does not raise.
    TCadTransferStatus TransferStatus = ctsDone;
    /// The application GetCadModelApplication gives (none: "no CAD program connected").
    std::shared_ptr<TRecordingCadApplication> Application = std::make_shared<TRecordingCadApplication>();
    bool Drawing3D = true;        ///< IsCadDrawing3D
    bool HasSamplePoint = false;  ///< GetDrawingSamplePoint gives SampleNorthing, SampleEasting
    double SampleNorthing = 0;
    double SampleEasting = 0;

    // Records.
    QStringList Commands; ///< SendCadCommand
    QStringList Prompts;  ///< ShowCadPrompt, as "caption: text"
    QStringList KeyIns;   ///< key-ins of MicroStation's own roads
    QStringList HandleLookups;
    QStringList ColorSpecs; ///< colour texts asked for
    QStringList Definitions; ///< LoadDrawingDefinitions, as "file|drop block"
    QStringList SelectedElements; ///< SelectUstnElement, the object's handle
    QStringList HiddenLevels;     ///< SetUstnLevelsDisplay(..., false)
    QList<bool> BatchModes;       ///< SetCadBatchMode
    int Connects = 0;
    int Disconnects = 0;
    std::vector<std::shared_ptr<ICadModelEntities>> Transfers;
    std::vector<TCvnCadApplicationPurpose> PurposesAsked;

    int ActiveCadPlatform() override { return Platform; }
    void EnsureCadPlatform() override {}
    bool ConnectCad() override
    {
        ++Connects;
        return OpensConnection;
    }
    void DisconnectCad() override { ++Disconnects; }
    QString CadPlatformShortName(int aPlatform) override { return CadPlatformTagOf(aPlatform); }
    int CadColorFromSpec(const QString &aSpec) override
    {
        ColorSpecs << aSpec;
        if (Colors.contains(aSpec))
            return Colors.value(aSpec);
        bool ok = false;
        const int v = aSpec.toInt(&ok);
        return ok ? v : 0;
    }
    QString GetCadDrawingFileName() override
    {
        if (DrawingNameFails)
            throw Exception(QStringLiteral("The CAD program does not answer."));
        return DrawingFileName;
    }
    bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &aApplication,
                                TCvnCadApplicationPurpose aPurpose) override
    {
        PurposesAsked.push_back(aPurpose);
        aApplication = Application;
        return Application != nullptr;
    }
    /// \brief A point of the drawing for GetDrawingSamplePoint.
    void SetDrawingSamplePoint(double aNorthing, double aEasting)
    {
        HasSamplePoint = true;
        SampleNorthing = aNorthing;
        SampleEasting = aEasting;
    }
    bool IsCadDrawing3D() override { return Drawing3D; }
    bool GetDrawingSamplePoint(double &Northing, double &Easting) override
    {
        Northing = HasSamplePoint ? SampleNorthing : 0;
        Easting = HasSamplePoint ? SampleEasting : 0;
        return HasSamplePoint;
    }
    void SendCadCommand(const QString &aCommand) override { Commands << aCommand; }
    void ShowCadPrompt(const QString &aCaption, const QString &aText) override
    {
        Prompts << aCaption + QStringLiteral(": ") + aText;
    }
    void SetCadBatchMode(bool aOn) override { BatchModes << aOn; }
    void ImportUstnLineStyles(const QString &aFolder, const QString &aFileNames) override
    {
        if (Platform != 2)
            return;
        for (const QString &name : aFileNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            KeyIns << QStringLiteral("linestyle import todgn ") + aFolder + QStringLiteral("symb\\") + name;
    }
    void AttachUstnCellLibrary() override
    {
        if (Platform == 2)
            KeyIns << QStringLiteral("attach library ") + CadLinkImportSettings().CadCellLibraryPath;
    }
    void SetUstnLevelsDisplay(const QStringList &aLevels, bool aOn) override
    {
        if (!aOn)
            HiddenLevels << aLevels;
    }
    int LoadDrawingDefinitions(const QString &aFile, bool aDropBlock) override
    {
        Definitions << aFile + (aDropBlock ? QStringLiteral("|1") : QStringLiteral("|0"));
        return 0;
    }
    TCadTransferStatus TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &aEntities, bool, bool, bool,
                                             const QString &, qint64) override
    {
        Transfers.push_back(aEntities);
        if (TransferFails)
            throw Exception(QStringLiteral("The CAD program stopped answering."));
        return TransferStatus;
    }
    QVariant CadHandleToObject(const QString &aHandle) override
    {
        HandleLookups << aHandle;
        if (!EntityTexts.contains(aHandle) && !DrawingHandles.contains(aHandle))
            throw Exception(QStringLiteral("No CAD drawing holds the entity %1.").arg(aHandle));
        return aHandle;
    }
    QString GetCadEntityText(const QVariant &aObject) override { return EntityTexts.value(aObject.toString()); }
    void SelectUstnElement(const QVariant &aObject) override { SelectedElements << aObject.toString(); }
};

/// \brief Registers a recording link for the lifetime of the scope and puts back the one before.
class TRecordingCadLinkScope
{
public:
    TRecordingCadLinkScope() : Link(std::make_shared<TRecordingCadLink>()), FPrevious(SetCadLinkServices(Link)) {}
    ~TRecordingCadLinkScope() { SetCadLinkServices(FPrevious); }
    TRecordingCadLinkScope(const TRecordingCadLinkScope &) = delete;
    TRecordingCadLinkScope &operator=(const TRecordingCadLinkScope &) = delete;

    std::shared_ptr<TRecordingCadLink> Link;

private:
    std::shared_ptr<ICadLinkServices> FPrevious;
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
