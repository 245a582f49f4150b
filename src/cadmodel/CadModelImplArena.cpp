// The entity arena: size classes of 16 bytes (of 8 for objects that need no more alignment) with
// a free list each, carved from 2 MB chunks.
#include "CadModelImplArena_p.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace cmimpl {

namespace {

constexpr std::size_t Granule = 16;
constexpr std::size_t FineGranule = 8;
// Larger blocks (and over-aligned ones) come from the ordinary heap.
constexpr std::size_t MaxBlock = 1024;
constexpr std::size_t ChunkBytes = std::size_t(2) << 20;
// Fills a range with pages in one call (Linux 5.14); older kernels refuse it, which costs nothing.
constexpr int AdvicePopulateWrite = 23;

struct TFreeBlock
{
    TFreeBlock *Next;
};

// The arena's lock: held for a few instructions only (a free list popped or pushed, a chunk
// mapped now and then), so a waiter spins instead of sleeping, and an uncontended pass costs
// two atomic operations instead of two library calls.
class TArenaLock
{
public:
    void lock() noexcept
    {
        while (fFlag.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() noexcept { fFlag.clear(std::memory_order_release); }

private:
    std::atomic_flag fFlag;
};

// Holds the lock for a scope.
class TArenaLocker
{
public:
    explicit TArenaLocker(TArenaLock &aLock) noexcept : fLock(aLock) { fLock.lock(); }
    ~TArenaLocker() { fLock.unlock(); }
    TArenaLocker(const TArenaLocker &) = delete;
    TArenaLocker &operator=(const TArenaLocker &) = delete;

private:
    TArenaLock &fLock;
};

class TArena
{
public:
    // aFine: the object needs no more than 8-byte alignment, so its block is a multiple of 8
    // bytes (kept on free lists of their own); else a multiple of 16 on a 16-byte boundary.
    void *Allocate(std::size_t aBytes, bool aFine)
    {
        const std::size_t step = aFine ? FineGranule : Granule;
        const std::size_t sizeClass = (aBytes + step - 1) / step;
        TFreeBlock **const freeList = aFine ? &fFreeFine[sizeClass] : &fFree[sizeClass];
        const TArenaLocker lock(fLock);
        if (TFreeBlock *block = *freeList) {
            *freeList = block->Next;
            ++fLive;
            return block;
        }
        const std::size_t bytes = sizeClass * step;
        // Blocks of 16 start on 16 bytes; fine blocks may leave the next free byte on 8.
        std::size_t pad = aFine ? 0 : std::size_t(reinterpret_cast<std::uintptr_t>(fNext) % Granule);
        if (pad != 0)
            pad = Granule - pad;
        if (std::size_t(fEnd - fNext) < pad + bytes) {
            NewChunk();
            pad = 0;
        }
        void *block = fNext + pad;
        fNext += pad + bytes;
        ++fLive;
        return block;
    }

    void Deallocate(void *aBlock, std::size_t aBytes, bool aFine) noexcept
    {
        const std::size_t step = aFine ? FineGranule : Granule;
        const std::size_t sizeClass = (aBytes + step - 1) / step;
        TFreeBlock **const freeList = aFine ? &fFreeFine[sizeClass] : &fFree[sizeClass];
        const TArenaLocker lock(fLock);
        auto *block = static_cast<TFreeBlock *>(aBlock);
        block->Next = *freeList;
        *freeList = block;
        if (--fLive == 0)
            ReleaseAll();
    }

private:
    void NewChunk()
    {
        // Twice the size, then the unaligned ends cut off: the chunk starts on a 2 MB boundary,
        // so that the system can back it with one huge page.
        void *raw = mmap(nullptr, 2 * ChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + ChunkBytes - 1) & ~std::uintptr_t(ChunkBytes - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        const std::uintptr_t tail = aligned + ChunkBytes;
        if (start + 2 * ChunkBytes > tail)
            munmap(reinterpret_cast<void *>(tail), start + 2 * ChunkBytes - tail);
        auto *chunk = reinterpret_cast<char *>(aligned);
        try {
            fChunks.push_back(chunk);
        } catch (...) {
            munmap(chunk, ChunkBytes);
            throw;
        }
        madvise(chunk, ChunkBytes, MADV_HUGEPAGE);
        madvise(chunk, ChunkBytes, AdvicePopulateWrite);
        fNext = chunk;
        fEnd = chunk + ChunkBytes;
    }

    // Every block is free: all chunks but the current one go back to the system. The current
    // one stays, so that a loop making and dropping one entity does not map a chunk each time.
    void ReleaseAll() noexcept
    {
        if (fChunks.empty())
            return;
        char *const kept = fChunks.back();
        fChunks.pop_back();
        for (char *chunk : fChunks)
            munmap(chunk, ChunkBytes);
        fChunks.clear();
        fChunks.push_back(kept); // within the capacity it had: no allocation
        fFree.fill(nullptr);
        fFreeFine.fill(nullptr);
        fNext = kept;
        fEnd = kept + ChunkBytes;
    }

    TArenaLock fLock;
    std::array<TFreeBlock *, MaxBlock / Granule + 1> fFree{};
    std::array<TFreeBlock *, MaxBlock / FineGranule + 1> fFreeFine{};
    std::vector<char *> fChunks;
    char *fNext = nullptr;
    char *fEnd = nullptr;
    std::size_t fLive = 0;
};

// Never destroyed: objects may be freed during static destruction.
TArena &Arena()
{
    static TArena *const arena = new TArena;
    return *arena;
}

} // namespace

void *ArenaAllocate(std::size_t aBytes)
{
    return ArenaAllocate(aBytes, Granule);
}

void ArenaDeallocate(void *aBlock, std::size_t aBytes) noexcept
{
    ArenaDeallocate(aBlock, aBytes, Granule);
}

void *ArenaAllocate(std::size_t aBytes, std::size_t aAlignment)
{
    if (ArenaEnabled && aBytes > 0 && aBytes <= MaxBlock && aAlignment <= Granule)
        return Arena().Allocate(aBytes, aAlignment <= FineGranule);
    return ::operator new(aBytes, std::align_val_t(std::max(aAlignment, Granule)));
}

void ArenaDeallocate(void *aBlock, std::size_t aBytes, std::size_t aAlignment) noexcept
{
    if (!aBlock)
        return;
    if (ArenaEnabled && aBytes > 0 && aBytes <= MaxBlock && aAlignment <= Granule) {
        Arena().Deallocate(aBlock, aBytes, aAlignment <= FineGranule);
        return;
    }
    ::operator delete(aBlock, std::align_val_t(std::max(aAlignment, Granule)));
}

} // namespace cmimpl
