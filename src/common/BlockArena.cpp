// Block arenas on 2 MB chunks and large arrays on mappings of their own, both on huge pages.
#include "BlockArena.h"
#include "BlockArenaRun.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t HugeBytes = std::size_t(2) << 20;
// Fills a range with pages in one call (Linux 5.14); older kernels refuse it, which costs nothing.
constexpr int AdvicePopulateWrite = 23;

std::size_t RoundToHuge(std::size_t aBytes)
{
    return (aBytes + HugeBytes - 1) & ~(HugeBytes - 1);
}

// aBytes (a multiple of 2 MB) mapped on a 2 MB boundary, so that the system can back it with huge
// pages: twice the size, then the unaligned ends cut off. Null when the system has no memory.
char *MapHugeAligned(std::size_t aBytes)
{
    void *raw = mmap(nullptr, aBytes + HugeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HugeBytes - 1) & ~std::uintptr_t(HugeBytes - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + aBytes;
    if (start + aBytes + HugeBytes > tail)
        munmap(reinterpret_cast<void *>(tail), start + aBytes + HugeBytes - tail);
    auto *block = reinterpret_cast<char *>(aligned);
    madvise(block, aBytes, MADV_HUGEPAGE);
    return block;
}

// The runs the calling thread holds, the one started last first.
thread_local TBlockArenaRun *tRuns = nullptr;

// Room a run takes at a time: a few hundred entities between two passes through the lock.
constexpr std::size_t RunBytes = std::size_t(64) << 10;

// A 2 MB chunk on huge pages with its pages filled in, or null when the system has no memory.
char *MapPopulatedChunk()
{
    char *chunk = MapHugeAligned(HugeBytes);
    if (chunk)
        madvise(chunk, HugeBytes, AdvicePopulateWrite);
    return chunk;
}

// Chunks filled with pages ahead of need, on threads of their own. The system clears every page it
// hands out, and on a virtual machine that takes a fair part of building a large drawing; done
// here, it runs beside the work instead of within it. The threads start with the first chunk taken
// while a read wants the reserve (TBlockArenaReserveScope) and keep a few chunks ready while one
// does. Taking a chunk never waits: when none is ready (or the lock is held, or in a process forked
// from the one whose threads these are), the arena maps its own as before.
class TChunkReserve
{
public:
    char *Take() noexcept
    {
        // A forked child has no threads and may hold the lock as a thread held it at the fork.
        if (const pid_t owner = fOwner.load(std::memory_order_relaxed); owner != 0 && owner != getpid())
            return nullptr;
        const bool wanted = fScopes.load(std::memory_order_relaxed) > 0;
        // Outside a read, chunks still ready are handed out, but none is filled.
        if (!wanted && fCount.load(std::memory_order_relaxed) == 0)
            return nullptr;
        std::unique_lock<std::mutex> lock(fMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return nullptr;
        char *chunk = nullptr;
        if (fCount > 0)
            chunk = fReady[fCount.fetch_sub(1, std::memory_order_relaxed) - 1];
        if (!wanted)
            return chunk;
        fWanted = true;
        if (!fStarted) {
            fStarted = true;
            fOwner.store(getpid(), std::memory_order_relaxed);
            try {
                for (int i = 0; i < Fillers; ++i)
                    std::thread([this] { Fill(); }).detach();
            } catch (...) {
                // Fewer threads, or none: the arenas map what the reserve lacks themselves.
            }
        }
        lock.unlock();
        fWake.notify_all();
        return chunk;
    }

    void Enter() noexcept { fScopes.fetch_add(1, std::memory_order_relaxed); }
    // When the last scope goes, no more chunks are filled; those ready serve the next chunks
    // taken (the next read's first ones, or the drawing's own growth), so that none is wasted.
    void Leave() noexcept
    {
        if (fScopes.fetch_sub(1, std::memory_order_relaxed) != 1)
            return;
        // A forked child does not touch what its parent's threads keep.
        if (const pid_t owner = fOwner.load(std::memory_order_relaxed); owner != 0 && owner != getpid())
            return;
        const std::lock_guard<std::mutex> lock(fMutex);
        fWanted = false;
    }

private:
    // A drawing is built faster than one thread clears pages on a busy virtual machine: two
    // fill the reserve side by side.
    static constexpr int Kept = 4;
    static constexpr int Fillers = 2;

    [[noreturn]] void Fill() noexcept
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(fMutex);
                fWake.wait(lock, [this] { return fWanted && fCount + fFilling < Kept; });
                ++fFilling;
            }
            char *chunk = MapPopulatedChunk();
            const std::lock_guard<std::mutex> lock(fMutex);
            --fFilling;
            if (chunk)
                fReady[fCount++] = chunk;
            else // no memory now: tried again when the next chunk is taken
                fWanted = false;
        }
    }

    std::mutex fMutex;
    std::condition_variable fWake;
    std::array<char *, Kept> fReady{};
    // Changed under the lock; read without it to skip the lock when nothing is ready.
    std::atomic<int> fCount{0};
    int fFilling = 0; // chunks being filled now
    bool fWanted = false;
    bool fStarted = false;
    // The process whose threads fill the reserve; 0 before they start.
    std::atomic<pid_t> fOwner{0};
    // Reads that want the reserve now.
    std::atomic<int> fScopes{0};
};

// Never destroyed: its threads run until the program ends.
TChunkReserve &ChunkReserve()
{
    static TChunkReserve *const reserve = new TChunkReserve;
    return *reserve;
}

// A hint to the processor that this is a wait loop.
inline void Pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

TBlockArenaReserveScope::TBlockArenaReserveScope() noexcept
{
    ChunkReserve().Enter();
}

TBlockArenaReserveScope::~TBlockArenaReserveScope()
{
    ChunkReserve().Leave();
}

void TBlockArena::TLock::lock() noexcept
{
    // The holder is out within a few instructions: a waiter watches the flag for a while before
    // it gives up its time slice.
    for (int spins = 0; fFlag.test_and_set(std::memory_order_acquire);) {
        if (++spins < 64) {
            while (fFlag.test(std::memory_order_relaxed) && ++spins < 64)
                Pause();
        } else {
            spins = 0;
            std::this_thread::yield();
        }
    }
}

void *TBlockArena::Allocate(std::size_t aBytes, std::size_t aAlignment)
{
    if (BlockArenaEnabled && aBytes > 0 && aBytes <= MaxBlock && aAlignment <= Granule)
        return AllocateSmall(aBytes, aAlignment <= FineGranule);
    return ::operator new(aBytes, std::align_val_t(std::max(aAlignment, Granule)));
}

void TBlockArena::Deallocate(void *aBlock, std::size_t aBytes, std::size_t aAlignment) noexcept
{
    if (!aBlock)
        return;
    if (BlockArenaEnabled && aBytes > 0 && aBytes <= MaxBlock && aAlignment <= Granule) {
        DeallocateSmall(aBlock, aBytes, aAlignment <= FineGranule);
        return;
    }
    ::operator delete(aBlock, std::align_val_t(std::max(aAlignment, Granule)));
}

// aFine: the object needs no more than 8-byte alignment, so its block is a multiple of 8 bytes
// (kept on free lists of their own); else a multiple of 16 on a 16-byte boundary.
void *TBlockArena::AllocateSmall(std::size_t aBytes, bool aFine)
{
    const std::size_t step = aFine ? FineGranule : Granule;
    const std::size_t sizeClass = (aBytes + step - 1) / step;
    TFreeBlock **const freeList = aFine ? &fFreeFine[sizeClass] : &fFree[sizeClass];
    const std::size_t bytes = sizeClass * step;
    if (TBlockArenaRun *const run = tRuns ? TBlockArenaRun::Of(this) : nullptr)
        return run->Allocate(bytes, aFine);
    for (;;) {
        {
            const std::lock_guard<TLock> lock(fLock);
            if (TFreeBlock *block = *freeList) {
                *freeList = block->Next;
                ++fLive;
                return block;
            }
            if (char *block = RoomLocked(bytes, aFine)) {
                fNext = block + bytes;
                ++fLive;
                return block;
            }
        }
        // Filling a chunk with pages takes long (on a virtual machine, the host hands each page
        // over as well): it is done outside the lock, so that other threads go on meanwhile.
        AddSpareChunk();
    }
}

char *TBlockArena::RoomLocked(std::size_t aBytes, bool aFine) noexcept
{
    // Blocks of 16 start on 16 bytes; fine blocks may leave the next free byte on 8.
    std::size_t pad = aFine ? 0 : std::size_t(reinterpret_cast<std::uintptr_t>(fNext) % Granule);
    if (pad != 0)
        pad = Granule - pad;
    if (std::size_t(fEnd - fNext) < pad + aBytes) {
        if (fSpareChunks.empty())
            return nullptr;
        fChunks.push_back(fSpareChunks.back()); // room reserved when it was mapped
        fSpareChunks.pop_back();
        fNext = fChunks.back();
        fEnd = fNext + HugeBytes;
        pad = 0;
    }
    return fNext + pad;
}

void TBlockArena::AddSpareChunk()
{
    char *chunk = ChunkReserve().Take();
    if (!chunk)
        chunk = MapPopulatedChunk();
    if (!chunk)
        throw std::bad_alloc();
    try {
        const std::lock_guard<TLock> lock(fLock);
        // Room in both lists first: a chunk installed later never allocates.
        fChunks.reserve(fChunks.size() + fSpareChunks.size() + 1);
        fSpareChunks.push_back(chunk);
    } catch (...) {
        munmap(chunk, HugeBytes);
        throw;
    }
}

void TBlockArena::DeallocateSmall(void *aBlock, std::size_t aBytes, bool aFine) noexcept
{
    const std::size_t step = aFine ? FineGranule : Granule;
    const std::size_t sizeClass = (aBytes + step - 1) / step;
    TFreeBlock **const freeList = aFine ? &fFreeFine[sizeClass] : &fFree[sizeClass];
    const std::lock_guard<TLock> lock(fLock);
    auto *block = static_cast<TFreeBlock *>(aBlock);
    block->Next = *freeList;
    *freeList = block;
    if (--fLive == 0)
        ReleaseAll();
}

// Every block is free: all chunks but the current one go back to the system. The current one
// stays, so that a loop making and dropping one block does not map a chunk each time.
void TBlockArena::ReleaseAll() noexcept
{
    if (fChunks.empty())
        return;
    char *const kept = fChunks.back();
    fChunks.pop_back();
    for (char *chunk : fChunks)
        munmap(chunk, HugeBytes);
    fChunks.clear();
    fChunks.push_back(kept); // within the capacity it had: no allocation
    for (char *chunk : fSpareChunks)
        munmap(chunk, HugeBytes);
    fSpareChunks.clear();
    fFree.fill(nullptr);
    fFreeFine.fill(nullptr);
    fNext = kept;
    fEnd = kept + HugeBytes;
}

TBlockArenaRun::TBlockArenaRun(TBlockArena &aArena) noexcept : fArena(aArena), fOuter(tRuns)
{
    tRuns = this;
}

TBlockArenaRun::~TBlockArenaRun()
{
    {
        const std::lock_guard<TBlockArena::TLock> lock(fArena.fLock);
        Retire();
    }
    tRuns = fOuter;
}

TBlockArenaRun *TBlockArenaRun::Of(const TBlockArena *aArena) noexcept
{
    for (TBlockArenaRun *run = tRuns; run; run = run->fOuter)
        if (&run->fArena == aArena)
            return run;
    return nullptr;
}

void *TBlockArenaRun::Allocate(std::size_t aBytes, bool aFine)
{
    for (;;) {
        std::size_t pad = aFine ? 0 : std::size_t(reinterpret_cast<std::uintptr_t>(fNext) % TBlockArena::Granule);
        if (pad != 0)
            pad = TBlockArena::Granule - pad;
        if (std::size_t(fEnd - fNext) >= pad + aBytes) {
            void *block = fNext + pad;
            fNext += pad + aBytes;
            ++fCarved;
            return block;
        }
        Refill(aBytes);
    }
}

void TBlockArenaRun::Refill(std::size_t aBytes)
{
    TBlockArena &arena = fArena;
    for (;;) {
        {
            const std::lock_guard<TBlockArena::TLock> lock(arena.fLock);
            Retire();
            if (char *room = arena.RoomLocked(aBytes, false)) {
                fNext = room;
                fEnd = fNext + std::min(RunBytes, std::size_t(arena.fEnd - fNext));
                arena.fNext = fEnd;
                // Counted as the most blocks the room can hold, the carved ones among them.
                fCounted = std::size_t(fEnd - fNext) / TBlockArena::FineGranule;
                fCarved = 0;
                arena.fLive += fCounted;
                return;
            }
        }
        arena.AddSpareChunk();
    }
}

void TBlockArenaRun::Retire() noexcept
{
    if (fCounted == 0)
        return;
    // The room left goes back when nothing was carved after it.
    if (fArena.fNext == fEnd)
        fArena.fNext = fNext;
    fArena.fLive -= fCounted - fCarved;
    fCounted = fCarved = 0;
    fNext = fEnd = nullptr;
    if (fArena.fLive == 0)
        fArena.ReleaseAll();
}

void *AllocateLargeBlock(std::size_t aBytes)
{
    if (!BlockArenaEnabled || aBytes < LargeBlockBytes)
        return ::operator new(aBytes);
    if (aBytes > std::size_t(-1) - 2 * HugeBytes)
        throw std::bad_alloc();
    char *block = MapHugeAligned(RoundToHuge(aBytes));
    if (!block)
        throw std::bad_alloc();
    return block;
}

void DeallocateLargeBlock(void *aBlock, std::size_t aBytes) noexcept
{
    if (!aBlock)
        return;
    if (!BlockArenaEnabled || aBytes < LargeBlockBytes) {
        ::operator delete(aBlock);
        return;
    }
    munmap(aBlock, RoundToHuge(aBytes));
}
