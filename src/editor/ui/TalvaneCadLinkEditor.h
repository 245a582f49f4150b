// The editor window as the CAD link's drawing target (platform 50): the provider that the
// program registers with the link, so that the link reaches the editor's application, its
// window, its drawing's file, its status bar, its document's import, its undo marks, its layers,
// its selection and its view.
#pragma once

#include "CadLinkEditor.h"

#include <QPointer>

#include <memory>

class TTalvaneFrm;

/// \brief The link's editor over one editor window.
class TTalvaneCadLinkEditor final : public ICadLinkEditor
{
public:
    explicit TTalvaneCadLinkEditor(TTalvaneFrm *aMapa);

    /// \brief The window's application (the same on every call); absent once the window is gone.
    std::shared_ptr<ICadModelApplication> EditorApplication() override;
    void RaiseEditorWindow() override;
    /// \brief The full name of the window's document.
    QString EditorDrawingFileName() override;
    void ShowEditorPrompt(const QString &aCaption, const QString &aText) override;
    /// \brief The document's ImportEntities as one change of the window (one redraw after it).
    void ImportEntities(const std::shared_ptr<ICadModelEntities> &aEntities, bool aUpdateRelations,
                        qint64 aStartHandle) override;
    /// \brief A mark in the window's undo history.
    bool SetEditorUndoMark() override;
    /// \brief The window's undo back to its last mark, drawn once.
    bool EditorUndoBack() override;
    QStringList EditorLayerNames() override;
    /// \brief Selects the model-space entities with the handles, as the user would (grips shown).
    int SelectEditorEntitiesByHandles(const QStringList &aHandles) override;
    void ClearEditorSelection() override;
    /// \brief The centre and the size of the window's view as the window shows it now.
    bool EditorView(double &aCentreX, double &aCentreY, double &aWidth, double &aHeight) override;
    /// \brief The change as one step of the window's undo history and one change of the window.
    bool ChangeEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                              const std::function<void()> &aChange) override;
    /// \brief The window's undo history removes them (one step, one change of the window).
    bool DeleteEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities) override;
    int LoadEditorDefinitions(const std::shared_ptr<ICadModelDocument> &aSource) override;
    /// \brief The document's copies with their tables, block definitions included.
    std::vector<std::shared_ptr<ICadModelEntity>>
    CopyEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                       const std::shared_ptr<ICadModelDocument> &aTarget, bool aAllTables) override;

private:
    QPointer<TTalvaneFrm> fMapa;
};

/// \brief Registers aMapa as the link's editor and returns the provider registered.
std::shared_ptr<ICadLinkEditor> RegisterTalvaneCadLinkEditor(TTalvaneFrm *aMapa);
