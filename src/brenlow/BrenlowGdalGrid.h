// The point services' grid connector over the raster binding that the linked GDAL answers.
#pragma once

#include "VozaDuzPointServices.h"

#include <memory>

/// \brief A grid connector over `TGdalConnector`; null when the linked GDAL reads no rasters.
std::unique_ptr<IBrenlowGridConnector> CreateBrenlowGdalGridConnector();

/// \brief Registers `CreateBrenlowGdalGridConnector` as the maker of grid connectors; returns the
/// maker it replaces.
TBrenlowGridConnectorFactory InstallBrenlowGdalGridConnector();
