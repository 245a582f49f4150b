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

template<class TResult, class TModel>
TResult *AsIfConvertible(TModel *aModel) noexcept
{
    if constexpr (std::is_convertible_v<TModel *, TResult *>)
        return aModel;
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
        const std::type_info &type = typeid(*cm);
        using cmimpl::AsIfConvertible;
        if (type == typeid(CmPolylineEntity))
            return AsIfConvertible<TResult>(static_cast<CmPolylineEntity *>(cm));
        if (type == typeid(CmPolyarcEntity))
            return AsIfConvertible<TResult>(static_cast<CmPolyarcEntity *>(cm));
        if (type == typeid(CmTextEntity))
            return AsIfConvertible<TResult>(static_cast<CmTextEntity *>(cm));
        if (type == typeid(CmSymbolEntity))
            return AsIfConvertible<TResult>(static_cast<CmSymbolEntity *>(cm));
        if (type == typeid(CmInsertionPointEntity))
            return AsIfConvertible<TResult>(static_cast<CmInsertionPointEntity *>(cm));
        if (type == typeid(CmCircleEntity))
            return AsIfConvertible<TResult>(static_cast<CmCircleEntity *>(cm));
        if (type == typeid(CmArcEntity))
            return AsIfConvertible<TResult>(static_cast<CmArcEntity *>(cm));
    }
    return dynamic_cast<TResult *>(aEntity);
}
