// Blocks of a block arena carved by one thread without the arena's lock: for threads that make
// many objects side by side (the faces of a terrain surface made on several threads at once),
// which would otherwise all wait for the one lock at every block.
#pragma once

#include <cstddef>

class TBlockArena;

/// \brief While it lives, the blocks its thread asks of one arena come from runs of that arena's
/// memory taken for this thread alone (64 kB at a time), carved without the lock. Freed blocks go
/// back to the arena as ever, and what a run has left over when it ends goes back as well. The
/// arena counts a run's whole room as taken while it lasts, so that it never gives a chunk back
/// under a run. Runs of one thread end in the reverse order of their start; a run must not
/// outlive its thread.
class TBlockArenaRun
{
public:
    explicit TBlockArenaRun(TBlockArena &aArena) noexcept;
    ~TBlockArenaRun();
    TBlockArenaRun(const TBlockArenaRun &) = delete;
    TBlockArenaRun &operator=(const TBlockArenaRun &) = delete;

private:
    friend class TBlockArena;

    /// The run of aArena the calling thread holds; null when it holds none.
    static TBlockArenaRun *Of(const TBlockArena *aArena) noexcept;
    /// A block of aBytes (a multiple of 8 or 16 as the arena's size classes make it).
    void *Allocate(std::size_t aBytes, bool aFine);
    /// Takes the next room for at least aBytes (and the padding before them).
    void Refill(std::size_t aBytes);
    /// Gives back the room not carved; with the arena's lock held.
    void Retire() noexcept;

    TBlockArena &fArena;
    TBlockArenaRun *fOuter = nullptr; // the thread's run started before this one
    char *fNext = nullptr;
    char *fEnd = nullptr;
    std::size_t fCounted = 0; // blocks the arena counts live for the room taken: as many as fit
    std::size_t fCarved = 0;  // blocks carved from that room
};
