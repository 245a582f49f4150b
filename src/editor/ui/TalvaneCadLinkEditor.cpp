/*
 * Answers the CAD link's requests by passing them to one editor window and its current document.
 * The window is held through a QPointer, which turns null when the window is destroyed, so a
 * provider that outlives it yields null, an empty value, zero or false. Imports, entity changes,
 * deletions and definition loads run inside the window's ChangeDocument, as lambdas that capture
 * locals by reference. Registration shares one provider between the link and the caller.
 */
#include "TalvaneCadLinkEditor.h"

#include "TalvaneDocument.h"
#include "TalvaneMain.h"

#include <QSet>

TTalvaneCadLinkEditor::TTalvaneCadLinkEditor(TTalvaneFrm *aMapa) : fMapa(aMapa) {}

std::shared_ptr<ICadModelApplication> TTalvaneCadLinkEditor::EditorApplication()
{
    return fMapa ? fMapa->CadApplication : nullptr;
}

void TTalvaneCadLinkEditor::RaiseEditorWindow()
{
    if (!fMapa)
        return;
    // show() would leave a minimized window minimized, so that state needs showNormal().
    if (fMapa->isMinimized())
        fMapa->showNormal();
    else
        fMapa->show();
    fMapa->raise();
    fMapa->activateWindow();
}

QString TTalvaneCadLinkEditor::EditorDrawingFileName()
{
    return fMapa && fMapa->CadDoc ? fMapa->CadDoc->Get_FullName() : QString();
}

void TTalvaneCadLinkEditor::ShowEditorPrompt(const QString &aCaption, const QString &aText)
{
    if (const std::shared_ptr<ICadModelApplication> application = EditorApplication())
        application->Prompt(aCaption, aText);
}

void TTalvaneCadLinkEditor::ImportEntities(const std::shared_ptr<ICadModelEntities> &aEntities, bool aUpdateRelations,
                                           qint64 aStartHandle)
{
    if (!fMapa || !fMapa->CadDoc || !aEntities)
        return;
    TTalvaneFrm *mapa = fMapa.data();
    // This shared pointer keeps the document alive for the whole import, even if the window's
    // CadDoc is replaced meanwhile.
    const std::shared_ptr<ICadModelDocument> document = mapa->CadDoc;
    mapa->ChangeDocument([&] { document->ImportEntities(aEntities, aUpdateRelations, aStartHandle); });
}

bool TTalvaneCadLinkEditor::ChangeEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                                                 const std::function<void()> &aChange)
{
    // Without a window or document the change still runs, but false tells the caller that no undo
    // history holds it.
    if (!fMapa || !fMapa->CadDoc) {
        aChange();
        return false;
    }
    TTalvaneFrm *mapa = fMapa.data();
    bool recorded = false;
    mapa->ChangeDocument([&] {
        // Every entity's state before the change is taken first, so that undo puts back the
        // drawing as it was even where the change touches one entity through another.
        const TUndoHistory::TStep step(mapa->Undo);
        for (const auto &entity : aEntities)
            if (entity)
                mapa->Undo.BeforeEntityChange(entity);
        aChange();
        // The second pass must follow aChange(), since it saves the resulting states. For {A,
        // null, B} the order is A and B before, the change, then A and B after.
        for (const auto &entity : aEntities)
            if (entity)
                mapa->Undo.SaveEntity(entity, false);
        // An empty list still runs the change but reports false, as no entity was handed to the
        // history.
        recorded = !aEntities.empty();
    });
    return recorded;
}

bool TTalvaneCadLinkEditor::DeleteEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities)
{
    if (!fMapa || !fMapa->CadDoc || aEntities.empty())
        return false;
    TTalvaneFrm *mapa = fMapa.data();
    mapa->ChangeDocument([&] { mapa->Undo.DeleteEntities(aEntities); });
    return true;
}

int TTalvaneCadLinkEditor::LoadEditorDefinitions(const std::shared_ptr<ICadModelDocument> &aSource)
{
    if (!fMapa || !fMapa->CadDoc || !aSource)
        return 0;
    TTalvaneFrm *mapa = fMapa.data();
    const std::shared_ptr<ICadModelDocument> document = mapa->CadDoc;
    // Counted live on each call, so the same lambda serves before and after the copy.
    const auto definitions = [&] {
        return document->Get_Layers()->Get_Count() + document->Get_Linetypes()->Get_Count()
               + document->Get_Blocks()->Get_Count();
    };
    const int before = definitions();
    // The empty entity list with the all-tables flag set brings in definitions without any drawing
    // entities.
    mapa->ChangeDocument([&] { TTalvaneDocument::CopyEntitiesWithTables({}, aSource, document, true); });
    // With 3 layers, 2 linetypes and 1 block before (6) and 5, 2 and 2 after (9), the result is 3.
    // A definition that leaves the counts unchanged is not included.
    return definitions() - before;
}

std::vector<std::shared_ptr<ICadModelEntity>>
TTalvaneCadLinkEditor::CopyEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                                          const std::shared_ptr<ICadModelDocument> &aTarget, bool aAllTables)
{
    if (!fMapa || !fMapa->CadDoc || !aTarget)
        return {};
    // The window's document is the source here, the reverse of LoadEditorDefinitions, and the copy
    // runs outside ChangeDocument.
    return TTalvaneDocument::CopyEntitiesWithTables(aEntities, fMapa->CadDoc, aTarget, aAllTables);
}

bool TTalvaneCadLinkEditor::SetEditorUndoMark()
{
    return fMapa && fMapa->Undo.SetUndoMark();
}

bool TTalvaneCadLinkEditor::EditorUndoBack()
{
    return fMapa && fMapa->DoUndoBack();
}

QStringList TTalvaneCadLinkEditor::EditorLayerNames()
{
    QStringList names;
    const std::shared_ptr<ICadModelLayers> layers = fMapa && fMapa->CadDoc ? fMapa->CadDoc->Get_Layers() : nullptr;
    if (!layers)
        return names;
    const int count = layers->Get_Count();
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        if (const auto layer = std::dynamic_pointer_cast<ICadModelNamedObject>(layers->ItemObj(i)))
            names << layer->Get_Name();
    return names;
}

int TTalvaneCadLinkEditor::SelectEditorEntitiesByHandles(const QStringList &aHandles)
{
    if (!fMapa || !fMapa->CadDoc)
        return 0;
    TTalvaneFrm *mapa = fMapa.data();
    // Deselecting comes before the handles are examined, so an empty list still clears the
    // selection and returns 0.
    mapa->DeselectAll();
    const std::shared_ptr<ICadModelEntities> space = mapa->CadDoc->Get_ModelSpace();
    // One pass over the model space: entities a tool erased are no longer in it, and an empty
    // handle (an entity never given one) names nothing.
    QSet<QString> wanted;
    wanted.reserve(aHandles.size());
    for (const QString &handle : aHandles)
        if (!handle.isEmpty())
            wanted.insert(handle);
    if (!space || wanted.isEmpty())
        return 0;
    int selected = 0;
    const int count = space->Get_Count();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = space->Item(i);
        // Handles match exactly, including letter case, and an entity counts only if SelectDrw
        // accepts it. For "2F", "2F", "" and "30", with only 2F in the model space, the result is
        // at most 1.
        if (entity && wanted.contains(entity->Get_Handle()) && mapa->SelectDrw(entity))
            ++selected;
    }
    return selected;
}

void TTalvaneCadLinkEditor::ClearEditorSelection()
{
    if (fMapa)
        fMapa->DeselectAll();
}

std::shared_ptr<ICadLinkEditor> RegisterTalvaneCadLinkEditor(TTalvaneFrm *aMapa)
{
    auto editor = std::make_shared<TTalvaneCadLinkEditor>(aMapa);
    SetCadLinkEditor(editor);
    return editor;
}

bool TTalvaneCadLinkEditor::EditorView(double &aCentreX, double &aCentreY, double &aWidth, double &aHeight)
{
    // On false the four output arguments keep the caller's values.
    if (!fMapa)
        return false;
    const TCadModelView2D &view = fMapa->View();
    aCentreX = view.Center().X;
    aCentreY = view.Center().Y;
    aWidth = view.Width();
    aHeight = view.Height();
    return true;
}
