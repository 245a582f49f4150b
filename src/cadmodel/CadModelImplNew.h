// New objects of the model's implementation classes from the memory the list creators use (the
// entity arena: few page faults for many entities), for readers that build an entity before they
// add it to a list, such as the link's dump readers.
#pragma once

#include "CadModelImpl.h"

#include <memory>

/// \brief A new T, one of the entity classes instantiated in CadModelImplNew.cpp (CmEntity,
/// CmInsertionPointEntity, CmCircleEntity, CmArcEntity, CmTextEntity, CmSymbolEntity,
/// CmPolylineEntity, CmPolyarcEntity) or CmEntities.
template<typename T>
std::shared_ptr<T> NewCmObject();

extern template std::shared_ptr<CmEntity> NewCmObject<CmEntity>();
extern template std::shared_ptr<CmInsertionPointEntity> NewCmObject<CmInsertionPointEntity>();
extern template std::shared_ptr<CmCircleEntity> NewCmObject<CmCircleEntity>();
extern template std::shared_ptr<CmArcEntity> NewCmObject<CmArcEntity>();
extern template std::shared_ptr<CmTextEntity> NewCmObject<CmTextEntity>();
extern template std::shared_ptr<CmSymbolEntity> NewCmObject<CmSymbolEntity>();
extern template std::shared_ptr<CmPolylineEntity> NewCmObject<CmPolylineEntity>();
extern template std::shared_ptr<CmPolyarcEntity> NewCmObject<CmPolyarcEntity>();
extern template std::shared_ptr<CmEntities> NewCmObject<CmEntities>();
