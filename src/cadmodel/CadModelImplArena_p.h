// Memory for the entities of the model.
//
// The entities the creators make, the attribute lists of block references and the items of the
// named tables come from a block arena of the model's own (see BlockArena.h): 2 MB chunks on
// huge pages, freed blocks reused, the chunks given back but one when the last block is freed.
#pragma once

#include "BlockArena.h"

#include <cstddef>
#include <memory>

namespace cmimpl {

/// \brief Whether the arena is used (not under the address sanitizer).
inline constexpr bool ArenaEnabled = BlockArenaEnabled;

/// \brief The arena itself, for runs of one thread (see BlockArenaRun.h).
TBlockArena &EntityArena();

/// \brief A block of aBytes for a model object (16-byte aligned).
void *ArenaAllocate(std::size_t aBytes);
/// \brief Gives back a block of ArenaAllocate (aBytes as asked for).
void ArenaDeallocate(void *aBlock, std::size_t aBytes) noexcept;
/// \brief A block of aBytes aligned to aAlignment: objects that need no more than 8 take
/// blocks in steps of 8 bytes instead of 16 (a polyline entity of 312 bytes takes 312, not 320).
void *ArenaAllocate(std::size_t aBytes, std::size_t aAlignment);
/// \brief Gives back a block of ArenaAllocate(aBytes, aAlignment), both as asked for.
void ArenaDeallocate(void *aBlock, std::size_t aBytes, std::size_t aAlignment) noexcept;

/// \brief Allocator over the entity arena, for std::allocate_shared.
template<typename T>
struct TArenaAllocator
{
    using value_type = T;
    TArenaAllocator() noexcept = default;
    template<typename U>
    TArenaAllocator(const TArenaAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n) { return static_cast<T *>(ArenaAllocate(n * sizeof(T), alignof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { ArenaDeallocate(p, n * sizeof(T), alignof(T)); }
    template<typename U>
    bool operator==(const TArenaAllocator<U> &) const noexcept
    {
        return true;
    }
};

/// \brief A new T (object and count in one block of the arena).
template<typename T>
std::shared_ptr<T> MakeArenaShared()
{
    return std::allocate_shared<T>(TArenaAllocator<T>());
}

} // namespace cmimpl
