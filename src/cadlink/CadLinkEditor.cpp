/*
 * Keeps the one registered editor in a slot shared by the whole program and builds entity
 * operations on it: the box of a handle, copies into another document and an interactive pick.
 * SetCadLinkEditor fills or empties the slot, and while it is empty a pick answers null. A picked
 * entity passes through EditorModelSpaceEntity, so that callers get the entity lying in the model
 * space rather than a part of it.
 */
#include "CadLinkEditor.h"

#include "CadModelTools.h"

#include <utility>

namespace {

std::shared_ptr<ICadLinkEditor> &CadLinkEditorSlot()
{
    // Built on the first call, so an editor can be registered even while other static objects are
    // still being initialised.
    static std::shared_ptr<ICadLinkEditor> editor;
    return editor;
}

} // namespace

bool ICadLinkEditor::EditorEntityBox(const QString &aHandle, TCadPoint3D &aMin, TCadPoint3D &aMax)
{
    const std::shared_ptr<ICadModelApplication> application = EditorApplication();
    const std::shared_ptr<ICadModelDocument> document = application ? application->Get_ActiveDocument() : nullptr;
    if (!document)
        return false;
    // A null object and an object that is no entity both end as null in this cast, and so as
    // false.
    const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(document->HandleToObject(aHandle));
    return entity && entity->GetBoundingBox(aMin, aMax);
}

std::vector<std::shared_ptr<ICadModelEntity>>
ICadLinkEditor::CopyEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                                   const std::shared_ptr<ICadModelDocument> &aTarget, bool aAllTables)
{
    (void)aAllTables;
    std::vector<std::shared_ptr<ICadModelEntity>> copies;
    const std::shared_ptr<ICadModelEntities> space = aTarget ? aTarget->Get_ModelSpace() : nullptr;
    if (!space)
        return copies;
    for (const auto &entity : aEntities) {
        const std::shared_ptr<ICadModelEntity> copy = entity ? entity->Copy() : nullptr;
        if (!copy)
            continue;
        copy->Set_Selected(false);
        // The copy keeps the source's handle, so that an entity of aTarget can be matched with the
        // one in the drawing.
        copy->Set_Handle(entity->Get_Handle());
        copy->Set_XDataString(entity->Get_XDataString());
        space->AddObj(copy, true);
        copies.push_back(copy);
    }
    EnsureEntityTables(aTarget, space, true);
    return copies;
}

std::shared_ptr<ICadModelEntity> EditorModelSpaceEntity(const std::shared_ptr<ICadModelEntity> &aEntity,
                                                        const std::shared_ptr<ICadModelEntities> &aSpace)
{
    std::shared_ptr<ICadModelEntity> entity = aEntity;
    // Climbs one holder per round: an attribute text is owned by a collection, the collection by
    // its block reference, and that by aSpace, where the climb ends with the block reference. The
    // limit of 64 rounds ends the loop even if owners form a circle.
    for (int depth = 0; entity && depth < 64; ++depth) {
        const std::shared_ptr<ICadModelInterface> owner = entity->Get_Owner();
        if (!owner || owner.get() == static_cast<ICadModelInterface *>(aSpace.get()))
            return entity;
        // The owner is the entity itself or a collection (members, attribute texts) it holds.
        std::shared_ptr<ICadModelEntity> next = std::dynamic_pointer_cast<ICadModelEntity>(owner);
        if (!next)
            if (const auto object = std::dynamic_pointer_cast<ICadModelBaseObject>(owner))
                next = std::dynamic_pointer_cast<ICadModelEntity>(object->Get_Owner());
        if (!next)
            return entity;
        entity = next;
    }
    return entity;
}

std::shared_ptr<ICadModelEntity> PickEditorEntity(const QString &aPrompt, TCadPoint3D &aPoint)
{
    const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    const std::shared_ptr<ICadModelDocument> drawing = application ? application->Get_ActiveDocument() : nullptr;
    if (!editor || !drawing)
        return nullptr;
    editor->RaiseEditorWindow();
    std::shared_ptr<ICadModelEntity> picked;
    TCadPoint3D point{};
    // aPoint is written only after a successful pick; on cancel the caller's value stays.
    if (!application->GetEntity(aPrompt, picked, point) || !picked)
        return nullptr;
    aPoint = point;
    return EditorModelSpaceEntity(picked, drawing->Get_ModelSpace());
}

std::shared_ptr<ICadLinkEditor> SetCadLinkEditor(std::shared_ptr<ICadLinkEditor> aEditor)
{
    return std::exchange(CadLinkEditorSlot(), std::move(aEditor));
}

std::shared_ptr<ICadLinkEditor> GetCadLinkEditor()
{
    return CadLinkEditorSlot();
}

std::shared_ptr<ICadModelApplication> CadLinkEditorApplication()
{
    const std::shared_ptr<ICadLinkEditor> editor = CadLinkEditorSlot();
    if (!editor)
        return nullptr;
    try {
        return editor->EditorApplication();
    } catch (...) {
        return nullptr; // an editor that cannot answer is an editor that is not there
    }
}
