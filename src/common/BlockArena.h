// Memory for the many small blocks of a large drawing, and for its few large arrays.
//
// A drawing of a few hundred thousand entities allocates each entity, each point list and each
// list of its members on its own. Fresh memory costs a page fault per 4 kB page, and on virtual
// machines a fault is dear. A block arena therefore carves small blocks from 2 MB chunks asked for
// as transparent huge pages (one fault per chunk), keeps freed blocks on a free list per size for
// reuse, and gives its chunks back to the system (all but one) when its last block is freed.
// Large arrays (1 MB and more) get mappings of their own on huge pages for the same reason.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

/// \brief Whether the arenas and the large mappings are used: under the address sanitizer every
/// block comes from the ordinary heap, so that it still sees each use after free.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool BlockArenaEnabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool BlockArenaEnabled = false;
#else
inline constexpr bool BlockArenaEnabled = true;
#endif
#else
inline constexpr bool BlockArenaEnabled = true;
#endif

class TBlockArenaRun;

/// \brief Small blocks in size classes of 16 bytes (of 8 for objects that need no more
/// alignment), each class with its free list, carved from 2 MB chunks. Safe for several threads.
/// Blocks larger than MaxBlock, blocks aligned beyond 16 bytes and every block while the arenas
/// are off come from the ordinary heap; Deallocate must be given the size and alignment asked.
class TBlockArena
{
public:
    static constexpr std::size_t MaxBlock = 1024;

    TBlockArena() = default;
    TBlockArena(const TBlockArena &) = delete;
    TBlockArena &operator=(const TBlockArena &) = delete;

    /// \brief A block of aBytes aligned to aAlignment: objects that need no more than 8 take
    /// blocks in steps of 8 bytes instead of 16 (a block of 312 bytes takes 312, not 320).
    void *Allocate(std::size_t aBytes, std::size_t aAlignment);
    /// \brief Gives back a block of Allocate, aBytes and aAlignment as asked for.
    void Deallocate(void *aBlock, std::size_t aBytes, std::size_t aAlignment) noexcept;

private:
    static constexpr std::size_t Granule = 16;
    static constexpr std::size_t FineGranule = 8;

    struct TFreeBlock
    {
        TFreeBlock *Next;
    };

    // Held for a few instructions only (a free list popped or pushed, a chunk mapped now and
    // then), so a waiter spins instead of sleeping, and an uncontended pass costs two atomic
    // operations instead of two library calls.
    class TLock
    {
    public:
        void lock() noexcept;
        void unlock() noexcept { fFlag.clear(std::memory_order_release); }

    private:
        std::atomic_flag fFlag;
    };

    friend class TBlockArenaRun;

    void *AllocateSmall(std::size_t aBytes, bool aFine);
    void DeallocateSmall(void *aBlock, std::size_t aBytes, bool aFine) noexcept;
    /// With the lock held: where aBytes go next (on 16 bytes unless aFine), in the current chunk
    /// or else in a spare one, which becomes the current chunk; null when neither has the room.
    char *RoomLocked(std::size_t aBytes, bool aFine) noexcept;
    /// Maps a chunk filled with pages, without the lock held, for the next block that finds no room.
    void AddSpareChunk();
    void ReleaseAll() noexcept;

    TLock fLock;
    std::array<TFreeBlock *, MaxBlock / Granule + 1> fFree{};
    std::array<TFreeBlock *, MaxBlock / FineGranule + 1> fFreeFine{};
    std::vector<char *> fChunks;
    std::vector<char *> fSpareChunks; // mapped, no block carved from them yet
    char *fNext = nullptr;
    char *fEnd = nullptr;
    std::size_t fLive = 0;
};

/// \brief While one lives, the arenas take their chunks from a reserve that threads of its own
/// fill with pages ahead of need (see the unit): for the reads that build a drawing faster than
/// the system clears pages (DXF, LandXML). Outside them no chunk is filled; those still ready
/// serve the next chunks taken, so that none is kept for nothing.
class TBlockArenaReserveScope
{
public:
    TBlockArenaReserveScope() noexcept;
    ~TBlockArenaReserveScope();
    TBlockArenaReserveScope(const TBlockArenaReserveScope &) = delete;
    TBlockArenaReserveScope &operator=(const TBlockArenaReserveScope &) = delete;
};

/// \brief A block of aBytes for a large array: from LargeBlockBytes on a mapping of its own on
/// huge pages, below that from the ordinary heap. 16-byte aligned.
void *AllocateLargeBlock(std::size_t aBytes);
/// \brief Gives back a block of AllocateLargeBlock (aBytes as asked for).
void DeallocateLargeBlock(void *aBlock, std::size_t aBytes) noexcept;
/// \brief The size from which AllocateLargeBlock maps huge pages.
inline constexpr std::size_t LargeBlockBytes = std::size_t(1) << 20;

/// \brief Allocator of AllocateLargeBlock, for the arrays of a large drawing (a vector that grows
/// to millions of entries faults in each of its 4 kB pages on each growth otherwise).
template<typename T>
struct TLargeBlockAllocator
{
    using value_type = T;
    static_assert(alignof(T) <= 16);
    TLargeBlockAllocator() noexcept = default;
    template<typename U>
    TLargeBlockAllocator(const TLargeBlockAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(AllocateLargeBlock(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept { DeallocateLargeBlock(p, n * sizeof(T)); }
    template<typename U>
    bool operator==(const TLargeBlockAllocator<U> &) const noexcept
    {
        return true;
    }
};
