// The division at a boundary with a choice of edge search, so that the indexed search can be
// checked against the plain one and measured beside it.
#pragma once

#include "CadModelGeometryProcessTools.h"

namespace cmdivide
{

enum class TEdgeSearch
{
    /// \brief Every boundary edge for every segment and point test.
    Plain,
    /// \brief The boundary edges bucketed in a grid over the boundary's box.
    Grid,
};

std::shared_ptr<TEntitiesDivideInsideOutside::ICallback> Run(
    const std::shared_ptr<TEntitiesDivideInsideOutside::ICallback> &aCallback, TEdgeSearch search);

} // namespace cmdivide
