// New model objects from the entity arena, for code outside the model's implementation.
#include "CadModelImplNew.h"

#include "CadModelImplArena_p.h"

// The body stands only in this source file, so other code sees just the declaration and can link a
// type only when it is instantiated below. T has to be constructible without arguments, since
// nothing is forwarded to MakeArenaShared.
template<typename T>
std::shared_ptr<T> NewCmObject()
{
    return cmimpl::MakeArenaShared<T>();
}

// A further class needs its own line here; calling code would otherwise compile and then fail at
// link time.
template std::shared_ptr<CmEntity> NewCmObject<CmEntity>();
template std::shared_ptr<CmInsertionPointEntity> NewCmObject<CmInsertionPointEntity>();
template std::shared_ptr<CmCircleEntity> NewCmObject<CmCircleEntity>();
template std::shared_ptr<CmArcEntity> NewCmObject<CmArcEntity>();
template std::shared_ptr<CmEllipseEntity> NewCmObject<CmEllipseEntity>();
template std::shared_ptr<CmTextEntity> NewCmObject<CmTextEntity>();
template std::shared_ptr<CmSymbolEntity> NewCmObject<CmSymbolEntity>();
template std::shared_ptr<CmPolylineEntity> NewCmObject<CmPolylineEntity>();
template std::shared_ptr<CmPolyarcEntity> NewCmObject<CmPolyarcEntity>();
template std::shared_ptr<CmEntities> NewCmObject<CmEntities>();
