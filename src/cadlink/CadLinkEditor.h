// The built-in drawing editor as the link's platform 50. The editor library sits above the CAD
// link, so the link knows the editor only through this provider, which the program registers at
// start-up. With the provider registered and no CAD platform chosen, the link takes the editor;
// every operation of the link on platform 50 then answers through the provider.
#pragma once

#include "CadModelIntf.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

/// \brief What the link needs of the built-in editor.
class ICadLinkEditor
{
public:
    virtual ~ICadLinkEditor() = default;
    /// \brief The editor's application (the same object, with the same document, on every call);
    /// absent when the editor's window no longer exists.
    virtual std::shared_ptr<ICadModelApplication> EditorApplication() = 0;
    /// \brief Brings the editor's window to the front, showing it first when it is hidden.
    virtual void RaiseEditorWindow() = 0;
    /// \brief Full file name of the editor's drawing; empty for a drawing never saved.
    virtual QString EditorDrawingFileName() = 0;
    /// \brief Shows the prompt in the editor's status bar ("caption: text", the text alone when
    /// the caption is empty).
    virtual void ShowEditorPrompt(const QString &aCaption, const QString &aText) = 0;
    /// \brief Adds the entities to the editor's drawing as one import: one undo step, one redraw.
    /// With aUpdateRelations the handle links in their extended data follow the new handles.
    virtual void ImportEntities(const std::shared_ptr<ICadModelEntities> &aEntities, bool aUpdateRelations,
                                qint64 aStartHandle) = 0;
    /// \brief Sets an undo mark in the editor's drawing; false when none could be set (no window,
    /// undo switched off).
    virtual bool SetEditorUndoMark() = 0;
    /// \brief Undoes the drawing back to the last undo mark, all the steps since it as one undo
    /// (one redo puts them back); false, with the drawing unchanged, when no mark can be reached.
    virtual bool EditorUndoBack() = 0;
    /// \brief The names of the drawing's layers in its layer table's order; none without a window.
    virtual QStringList EditorLayerNames() = 0;
    /// \brief Makes the entities of the drawing with these handles the editor's selection (what
    /// was selected before is deselected); handles of no entity of the drawing are passed over.
    /// Answers how many entities were selected.
    virtual int SelectEditorEntitiesByHandles(const QStringList &aHandles) = 0;
    /// \brief Empties the editor's selection.
    virtual void ClearEditorSelection() = 0;
    /// \brief The window's current view: its centre and its width and height in drawing units;
    /// false, with the outputs untouched, without a window.
    virtual bool EditorView(double &aCentreX, double &aCentreY, double &aWidth, double &aHeight) = 0;
    /// \brief Runs aChange, which changes these entities of the drawing in place, as one undo step
    /// with one redraw; true when the step was recorded. Without an undo history of its own an
    /// editor only runs the change (false).
    virtual bool ChangeEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                                      const std::function<void()> &aChange)
    {
        (void)aEntities;
        aChange();
        return false;
    }
    /// \brief The box of the drawing's entity with this handle (a point's box is the point);
    /// false when the drawing has no such entity. By default asked of the editor's document.
    virtual bool EditorEntityBox(const QString &aHandle, TCadPoint3D &aMin, TCadPoint3D &aMax);
    /// \brief Removes these entities from the drawing as one undo step; false when nothing was
    /// removed (an editor without an undo history of its own removes nothing).
    virtual bool DeleteEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities)
    {
        (void)aEntities;
        return false;
    }
    /// \brief Copies of these entities of the drawing added to aTarget's model space, with the
    /// layers, line types and blocks they use (with aAllTables every layer, line type and block of
    /// the drawing): handles, layers, colours, attribute strings and a block reference's attribute
    /// texts as the drawing holds them; the copies are not selected. Answers the copies in the
    /// drawing's order. By default copied through the model.
    /// \brief Brings the layers, line types and blocks of aSource that the drawing does not have
    /// into it (a drawing's definitions loaded as a template); what the drawing has stays as it
    /// is. Answers how many definitions arrived; by default none.
    virtual int LoadEditorDefinitions(const std::shared_ptr<ICadModelDocument> &aSource)
    {
        (void)aSource;
        return 0;
    }
    virtual std::vector<std::shared_ptr<ICadModelEntity>>
    CopyEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                       const std::shared_ptr<ICadModelDocument> &aTarget, bool aAllTables);
};

/// \brief Registers the editor (null unregisters it); returns the one it replaces.
std::shared_ptr<ICadLinkEditor> SetCadLinkEditor(std::shared_ptr<ICadLinkEditor> aEditor);
/// \brief The registered editor; null when none is registered.
std::shared_ptr<ICadLinkEditor> GetCadLinkEditor();
/// \brief The editor's application when the editor is registered and its window exists.
std::shared_ptr<ICadModelApplication> CadLinkEditorApplication();

/// \brief The entity of aSpace that holds aEntity: itself when it lies there, else the block
/// reference of an attribute text or the complex entity of a member.
std::shared_ptr<ICadModelEntity> EditorModelSpaceEntity(const std::shared_ptr<ICadModelEntity> &aEntity,
                                                        const std::shared_ptr<ICadModelEntities> &aSpace);
/// \brief Asks the user to pick an entity in the editor (its window raised, the prompt in its
/// status bar, its snaps): the picked entity of the drawing's model space, with the clicked point;
/// null when the user cancelled (Escape, the right button) or there is no editor window.
std::shared_ptr<ICadModelEntity> PickEditorEntity(const QString &aPrompt, TCadPoint3D &aPoint);
