// The CAD link as the GIS formats reach it (ICadLinkServices). The program registers it at
// start-up; on the built-in editor (50) every operation answers through the editor, and the
// commands meant for another CAD program answer as on a platform without that road.
#pragma once

#include "CadLinkServices.h"

#include <memory>

/// \brief A new object of the link's services.
std::shared_ptr<ICadLinkServices> CreateCadLinkServices();
/// \brief Registers the link's services in place of the unconnected answers (start-up).
void RegisterCadLinkServices();
