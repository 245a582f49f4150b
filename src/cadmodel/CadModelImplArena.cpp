// The entity arena: the model's objects in a block arena of their own.
#include "CadModelImplArena_p.h"

#include "BlockArena.h"

namespace cmimpl {

namespace {

constexpr std::size_t Granule = 16;

// Never destroyed: objects may be freed during static destruction.
TBlockArena &Arena()
{
    static TBlockArena *const arena = new TBlockArena;
    return *arena;
}

} // namespace

TBlockArena &EntityArena()
{
    return Arena();
}

void *ArenaAllocate(std::size_t aBytes)
{
    return Arena().Allocate(aBytes, Granule);
}

void ArenaDeallocate(void *aBlock, std::size_t aBytes) noexcept
{
    Arena().Deallocate(aBlock, aBytes, Granule);
}

void *ArenaAllocate(std::size_t aBytes, std::size_t aAlignment)
{
    return Arena().Allocate(aBytes, aAlignment);
}

void ArenaDeallocate(void *aBlock, std::size_t aBytes, std::size_t aAlignment) noexcept
{
    Arena().Deallocate(aBlock, aBytes, aAlignment);
}

} // namespace cmimpl
