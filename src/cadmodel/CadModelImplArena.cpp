// The entity arena: size classes of 16 bytes with a free list each, carved from 2 MB chunks.
#include "CadModelImplArena_p.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace cmimpl {

namespace {

constexpr std::size_t Granule = 16;
// Larger blocks (and over-aligned ones) come from the ordinary heap.
constexpr std::size_t MaxBlock = 1024;
constexpr std::size_t ChunkBytes = std::size_t(2) << 20;
// Fills a range with pages in one call (Linux 5.14); older kernels refuse it, which costs nothing.
constexpr int AdvicePopulateWrite = 23;

struct TFreeBlock
{
    TFreeBlock *Next;
};

class TArena
{
public:
    void *Allocate(std::size_t aBytes)
    {
        const std::size_t sizeClass = (aBytes + Granule - 1) / Granule;
        const std::lock_guard<std::mutex> lock(fMutex);
        if (TFreeBlock *block = fFree[sizeClass]) {
            fFree[sizeClass] = block->Next;
            ++fLive;
            return block;
        }
        const std::size_t bytes = sizeClass * Granule;
        if (std::size_t(fEnd - fNext) < bytes)
            NewChunk();
        void *block = fNext;
        fNext += bytes;
        ++fLive;
        return block;
    }

    void Deallocate(void *aBlock, std::size_t aBytes) noexcept
    {
        const std::size_t sizeClass = (aBytes + Granule - 1) / Granule;
        const std::lock_guard<std::mutex> lock(fMutex);
        auto *block = static_cast<TFreeBlock *>(aBlock);
        block->Next = fFree[sizeClass];
        fFree[sizeClass] = block;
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
        fNext = kept;
        fEnd = kept + ChunkBytes;
    }

    std::mutex fMutex;
    std::array<TFreeBlock *, MaxBlock / Granule + 1> fFree{};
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
    if (ArenaEnabled && aBytes > 0 && aBytes <= MaxBlock)
        return Arena().Allocate(aBytes);
    return ::operator new(aBytes);
}

void ArenaDeallocate(void *aBlock, std::size_t aBytes) noexcept
{
    if (!aBlock)
        return;
    if (ArenaEnabled && aBytes > 0 && aBytes <= MaxBlock) {
        Arena().Deallocate(aBlock, aBytes);
        return;
    }
    ::operator delete(aBlock);
}

} // namespace cmimpl
