/*
 * Colours contour entities by height and sorts level ones into groups of equal Z. Colouring first
 * gathers all heights into a flat list, because the lowest and highest must be known before any
 * entity can get its colour. Grouping needs no such pass: an ordered map collects the lines, and
 * the callback runs only when all groups are complete.
 */
#include "CadModelAscTools.h"

#include "CadTypesTools.h"
#include "SysErrors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

struct TAscToolsHeight {
    std::shared_ptr<ICadModelEntity> Entity;
    double Height = 0;
};

/// The entities of the collection that have a height, complex entities searched member by member.
void AscToolsCollectHeights(const std::shared_ptr<ICadModelEntities> &aEntities, std::vector<TAscToolsHeight> &aOut)
{
    const int count = aEntities->Get_Count();
    for (int i = 0; i < count; ++i) {
        const auto entity = aEntities->Item(i);
        if (!entity)
            continue;
        // The order of the tests matters: a complex entity is only searched for members and gets
        // no height itself, even if it also has an insertion point.
        if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity)) {
            if (const auto members = complex->Get_Members())
                AscToolsCollectHeights(members, aOut);
        } else if (const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity)) {
            if (vertices->Get_VertexCount() > 0)
                aOut.push_back({entity, vertices->Get_Vertex(0).Z});
        } else if (const auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(entity)) {
            aOut.push_back({entity, placed->Get_InsertionPoint().Z});
        }
    }
}

} // namespace

void TCadModelAscTools::ColourCountours(const std::shared_ptr<ICadModelEntities> &aEntities,
                                        const QImage &aLinearColorMap)
{
    if (aLinearColorMap.isNull() || aLinearColorMap.width() < 1)
        throw EAssertionFailed(QStringLiteral("ColourCountours: no colour strip"));
    std::vector<TAscToolsHeight> heights;
    AscToolsCollectHeights(aEntities, heights);
    // The limits start reversed, so the first height replaces both. With no heights the colouring
    // loop has nothing to do.
    double minimum = std::numeric_limits<double>::max();
    double maximum = std::numeric_limits<double>::lowest();
    for (const auto &item : heights) {
        minimum = std::min(minimum, item.Height);
        maximum = std::max(maximum, item.Height);
    }
    const double range = maximum - minimum;
    const int width = aLinearColorMap.width();
    for (const auto &item : heights) {
        // One height for all: the strip's first colour, without dividing by the empty range.
        int column = 0;
        // With a strip 256 wide and heights from 100 to 200, height 150 takes column 128. Height
        // 200 would give 256, one past the end, so it is clamped to 255.
        if (range > 0 && std::isfinite(range))
            column = std::clamp(int(std::trunc(width * ((item.Height - minimum) / range))), 0, width - 1);
        const QRgb pixel = aLinearColorMap.pixel(column, 0);
        // Red goes into the lowest byte, the reverse of QRgb: red 255, green 128, blue 0 becomes
        // 33023.
        item.Entity->Set_DisplayColor(qRed(pixel) | (qGreen(pixel) << 8) | (qBlue(pixel) << 16));
    }
}

int TCadModelAscTools::ExtractCountours(const std::shared_ptr<ICadModelEntities> &aEntities,
                                        const TExtractCountoursResult &aResult)
{
    if (!aResult)
        throw EAssertionFailed(QStringLiteral("ExtractCountours: no result callback"));
    // Keys are compared as exact doubles, so two lines whose Z differs only in the last digit land
    // in separate groups.
    std::map<double, std::shared_ptr<ICadModelEntities>> byHeight;
    aEntities->ForEach([&](const std::shared_ptr<ICadModelEntity> &entity, std::shared_ptr<ICadModelEntity> &) {
        const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity);
        if (!vertices || vertices->Get_VertexCount() == 0)
            return;
        double z = 0;
        if (!TPointListTools::HasUniformZ(vertices->Get_Coordinates(), z))
            return;
        // A reference into the map: the collection made for the first line of a height is stored
        // there and found again by the next.
        auto &group = byHeight[z];
        if (!group)
            group = std::dynamic_pointer_cast<ICadModelEntities>(aEntities->CreateEmpty());
        if (group)
            group->AddObjDirect(entity);
    });
    for (const auto &[height, group] : byHeight)
        aResult(group, height);
    return int(byHeight.size());
}
