// An object of the model taken as one of its interfaces or classes without the dear cast
// through the model's virtual hierarchy, wherever its class tells it.
#pragma once

#include "CadModelImpl.h"

#include <memory>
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
