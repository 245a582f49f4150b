#include "CadLinkEditor.h"

#include <utility>

namespace {

std::shared_ptr<ICadLinkEditor> &CadLinkEditorSlot()
{
    static std::shared_ptr<ICadLinkEditor> editor;
    return editor;
}

} // namespace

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
