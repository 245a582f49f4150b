// Internals shared by the files of the model's implementation: the change counter behind the
// handle indexes and the walk up an owner chain.
#pragma once

#include "CadModelImpl.h"

namespace cmimpl {

// Counts every change that can make a handle index stale: a changed handle, an object put into
// or taken out of any list. Indexes over objects that they do not own (whose owner chain does not
// lead back to them, so they hear of no change) stay valid only while this does not move.
extern std::atomic<quint64> gChangeCounter;
// Counts every rename of a named model object; the name indexes of tables that list objects they
// do not own rely on it in the same way.
extern std::atomic<quint64> gNameChangeCounter;
// Number of collections that hold a handle index; while it is 0 nobody needs to be told of a
// change, so filling a document costs no walk up the owner chain.
extern std::atomic<int> gIndexCount;

// Depth bound of owner chains and nested objects: guards against an owner cycle made by mistake.
constexpr int MaxChainDepth = 64;

inline bool AnyIndex()
{
    return gIndexCount.load(std::memory_order_relaxed) != 0;
}

/// Calls aVisit(CmCollection &) for every collection in the owner chain starting at aFirst.
template<typename TVisit>
void ForEachCollectionUpFrom(std::shared_ptr<ICadModelInterface> aFirst, TVisit &&aVisit)
{
    std::shared_ptr<ICadModelInterface> cur = std::move(aFirst);
    for (int depth = 0; cur && depth < MaxChainDepth; ++depth) {
        if (CmCollection *coll = cur->QueryCmCollection())
            aVisit(*coll);
        ICadModelBaseObject *base = cur->QueryBaseObject();
        if (!base)
            return;
        cur = base->Get_Owner();
    }
}

} // namespace cmimpl
