// Tools for contour lines imported from a grid: colouring by height from a colour strip and
// grouping level lines by height.
#pragma once

#include "CadModelIntf.h"

#include <QImage>

#include <functional>
#include <memory>

/// \brief Contour colouring and grouping (class operations).
class TCadModelAscTools
{
public:
    TCadModelAscTools() = delete;

    /// \brief Called once per height with the lines of that height.
    using TExtractCountoursResult =
        std::function<void(const std::shared_ptr<ICadModelEntities> &aEntities, double aHeight)>;

    /// \brief Gives every entity with a height (the Z of a vertex-list entity's first vertex, of
    /// an insertion point; members of complex entities one by one) the display colour of the
    /// strip's first row at the column of its height between the lowest (first column) and the
    /// highest (last column). When all heights are equal every entity takes the first colour.
    /// The strip must not be null.
    static void ColourCountours(const std::shared_ptr<ICadModelEntities> &aEntities, const QImage &aLinearColorMap);

    /// \brief Groups the level vertex-list entities (all vertices at one Z) by height and calls
    /// aResult once per height, lowest first, with a new collection of the same kind that lists
    /// them (their owner unchanged); the number of heights. aResult must be given.
    static int ExtractCountours(const std::shared_ptr<ICadModelEntities> &aEntities,
                                const TExtractCountoursResult &aResult);
};
