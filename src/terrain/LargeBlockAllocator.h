// An allocator for the terrain model's large working arrays (points, triangles, indexes of a
// million-point model). Blocks of several megabytes are mapped on their own, aligned to 2 MiB and
// marked for transparent huge pages, so that filling them costs one page fault per 2 MiB instead
// of one per 4 KiB; smaller blocks come from the ordinary heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace terrain_memory {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a block stays on the heap.
inline constexpr std::size_t kLargeBlock = 2 * kHugePage;

// A large block mapped on its own (bytes >= kLargeBlock).
inline void *AllocateLarge(std::size_t bytes)
{
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void *raw = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    // Only the aligned part is kept: the head and the tail of the mapping are given back.
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = start + rounded + kHugePage;
    if (end > aligned + rounded)
        munmap(reinterpret_cast<void *>(aligned + rounded), end - (aligned + rounded));
    // Advice only: without huge pages the block works the same.
    madvise(reinterpret_cast<void *>(aligned), rounded, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
}

inline void FreeLarge(void *p, std::size_t bytes)
{
    munmap(p, (bytes + kHugePage - 1) & ~(kHugePage - 1));
}

/// \brief std::allocator's drop-in for large arrays (see above).
template <typename T> struct TLargeBlockAllocator
{
    using value_type = T;

    TLargeBlockAllocator() noexcept = default;
    template <typename U> TLargeBlockAllocator(const TLargeBlockAllocator<U> &) noexcept {}

    T *allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (n * sizeof(T) < kLargeBlock)
            return std::allocator<T>().allocate(n);
        return static_cast<T *>(AllocateLarge(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < kLargeBlock)
            std::allocator<T>().deallocate(p, n);
        else
            FreeLarge(p, n * sizeof(T));
    }

    template <typename U> bool operator==(const TLargeBlockAllocator<U> &) const noexcept { return true; }
};

/// \brief A vector whose large buffers use TLargeBlockAllocator.
template <typename T> using TLargeVector = std::vector<T, TLargeBlockAllocator<T>>;

} // namespace terrain_memory
