// An object of the model taken as one of its interfaces or classes without the dear cast
// through the model's virtual hierarchy, wherever its class tells it.
#pragma once

#include "CadModelImpl.h"

#include <memory>
#include <type_traits>
#include <typeinfo>

/// \brief aObject as TResult: an object of exactly the model class TModel by its class (no
/// cast through the hierarchy, which the model's interfaces make dear by deriving virtually),
/// any other object by a dynamic cast. Null for a null object and for one that is no TResult.
template<class TModel, class TResult = TModel, class TFrom>
std::shared_ptr<TResult> CmClassOrCast(const std::shared_ptr<TFrom> &aObject)
{
    if (!aObject)
        return nullptr;
    if (const CmBaseObject *const cm = aObject->QueryCmObject(); cm && typeid(*cm) == typeid(TModel))
        return std::shared_ptr<TResult>(aObject, static_cast<TModel *>(const_cast<CmBaseObject *>(cm)));
    return std::dynamic_pointer_cast<TResult>(aObject);
}

namespace cmimpl {

/// aEntity as TResult when its class is exactly one of TModels (aFound tells whether it is;
/// the answer is null for a class that is no TResult).
template<class TResult, class TModel, class... TModels>
TResult *ExactClassAs(CmEntity *aEntity, const std::type_info &aType, bool &aFound) noexcept
{
    if (aType == typeid(TModel)) {
        aFound = true;
        if constexpr (std::is_convertible_v<TModel *, TResult *>)
            return static_cast<TModel *>(aEntity);
        else
            return nullptr;
    }
    if constexpr (sizeof...(TModels) > 0)
        return ExactClassAs<TResult, TModels...>(aEntity, aType, aFound);
    else
        return nullptr;
}

} // namespace cmimpl

/// \brief aEntity as the interface TResult: an entity of one of the model's own entity classes
/// by its class (no cast through the model's virtual hierarchy, dear in passes over millions of
/// entities), any other by a dynamic cast. Null for null and for an entity that is no TResult.
template<class TResult>
TResult *CmEntityAs(ICadModelEntity *aEntity)
{
    if (!aEntity)
        return nullptr;
    if (CmEntity *const cm = aEntity->QueryCmEntity()) {
        bool found = false;
        TResult *const result =
            cmimpl::ExactClassAs<TResult, CmPolylineEntity, CmPolyarcEntity, CmTextEntity, CmSymbolEntity,
                                 CmInsertionPointEntity, CmCircleEntity, CmArcEntity>(cm, typeid(*cm), found);
        if (found)
            return result;
    }
    return dynamic_cast<TResult *>(aEntity);
}
