// Editor windows as drawing targets of the cross-section window: the provider that the program
// registers with the terrain library at start-up.
#pragma once

#include "CrossSectionEditors.h"

/// \brief Makes editor windows (without owner, kept until the program ends) for section drawings.
class TTalvaneSectionEditors final : public ICrossSectionEditors
{
public:
    std::shared_ptr<ICrossSectionEditorWindow> CreateEditorWindow(bool aHorizontal) override;
};

/// \brief Registers the provider with the section window; returns it.
std::shared_ptr<ICrossSectionEditors> RegisterTalvaneSectionEditors();
