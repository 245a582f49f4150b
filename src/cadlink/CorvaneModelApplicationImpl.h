// The CAD program as an ICadModelApplication: the object road of the features. On the built-in
// editor (platform 50) the application is the editor's own; the application over a running CAD
// program joins it with the transfers into the drawing and the reading back.
#pragma once

#include "CadLinkServices.h"
#include "CadModelIntf.h"

#include <QString>

#include <memory>

/// \brief Makes sure a platform is chosen and gives the application over the CAD program for
/// the purpose. True only when the link is active and an application was given; false (and an
/// absent application) otherwise. On the built-in editor no connection stays open.
bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &Application,
                            TCvnCadApplicationPurpose Purpose);

/// \brief Asks the user to pick a closed polyline or polygon, asking again with a prompt for
/// any other entity; false (and an absent entity) when the user cancels.
bool GetClosedPolygonEntity(const std::shared_ptr<ICadModelApplication> &Application, const QString &Prompt,
                            std::shared_ptr<ICadModelEntity> &Entity);
