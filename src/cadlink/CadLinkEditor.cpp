#include "CadLinkEditor.h"

#include <utility>

namespace {

std::shared_ptr<ICadLinkEditor> &CadLinkEditorSlot()
{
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
    const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(document->HandleToObject(aHandle));
    return entity && entity->GetBoundingBox(aMin, aMax);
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
