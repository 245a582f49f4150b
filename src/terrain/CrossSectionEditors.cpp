/*
 * Holds the registered provider in a function-local static, built on first use, so a registration
 * during static initialisation still finds a constructed slot; setting swaps it, getting shares
 * ownership.
 */
#include "CrossSectionEditors.h"

namespace {
std::shared_ptr<ICrossSectionEditors> &CrossSectionEditorsSlot()
{
    static std::shared_ptr<ICrossSectionEditors> editors;
    return editors;
}
} // namespace

std::shared_ptr<ICrossSectionEditors> SetCrossSectionEditors(std::shared_ptr<ICrossSectionEditors> aEditors)
{
    std::shared_ptr<ICrossSectionEditors> old = std::move(CrossSectionEditorsSlot());
    CrossSectionEditorsSlot() = std::move(aEditors);
    return old;
}

std::shared_ptr<ICrossSectionEditors> GetCrossSectionEditors()
{
    return CrossSectionEditorsSlot();
}
