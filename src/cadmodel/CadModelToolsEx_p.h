// Helpers shared by the implementation files of the joining, searching and labelling tools.
#pragma once

#include "CadModelIntf.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace cadtoolsex {

inline bool IsVertexKind(int aKind)
{
    return aKind == cmePolyline || aKind == cmePolyarc;
}

/// The entities of a list in its enumeration order (absent items left out).
inline std::vector<std::shared_ptr<ICadModelEntity>> EnumeratedEntities(const std::shared_ptr<ICadModelEntitiesCollection> &aList)
{
    std::vector<std::shared_ptr<ICadModelEntity>> result;
    if (!aList)
        return result;
    result.reserve(size_t(std::max(aList->Get_Count(), 0)));
    auto en = aList->GetEnumerator();
    while (en && en->MoveNext())
        if (auto e = en->GetCurrent())
            result.push_back(e);
    return result;
}

} // namespace cadtoolsex
