// Block arenas and large blocks: what is stored survives every move between block sizes (arena
// blocks, heap blocks, huge-page mappings), and blocks in use never overlap.
#include "BlockArena.h"
#include "BlockArenaRun.h"
#include "PointListImpl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

TEST(LargeBlocks, GrowingArrayKeepsEveryItemAcrossTheMappingSize)
{
    // 400,000 items of 8 bytes: the array passes from heap blocks to mappings of its own (1 MB
    // and more, rounded to 2 MB) and grows through several of them.
    std::vector<std::uint64_t, TLargeBlockAllocator<std::uint64_t>> items;
    for (std::uint64_t i = 0; i < 400000; ++i)
        items.push_back(i * 2654435761u);
    bool intact = true;
    for (std::uint64_t i = 0; i < items.size(); ++i)
        intact = intact && items[i] == i * 2654435761u;
    EXPECT_TRUE(intact);
    // Copies into a block of exactly its size, and back below the mapping size.
    items.resize(300000);
    items.shrink_to_fit();
    EXPECT_EQ(items.back(), std::uint64_t(299999) * 2654435761u);
    items.resize(1000);
    items.shrink_to_fit();
    EXPECT_EQ(items.back(), std::uint64_t(999) * 2654435761u);
}

TEST(BlockArena, BlocksOfEverySizeAndAlignmentKeepTheirBytes)
{
    TBlockArena arena;
    struct TBlock {
        unsigned char *Data;
        std::size_t Bytes;
        std::size_t Alignment;
    };
    std::vector<TBlock> live;
    // Sizes on both sides of the arena's largest block, fine and 16-byte aligned, two rounds so
    // that the second takes freed blocks again.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t bytes = 8; bytes <= TBlockArena::MaxBlock + 64; bytes += 24) {
            for (std::size_t alignment : {std::size_t(8), std::size_t(16)}) {
                auto *data = static_cast<unsigned char *>(arena.Allocate(bytes, alignment));
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % alignment, 0u);
                std::memset(data, int(live.size() % 251), bytes);
                live.push_back({data, bytes, alignment});
            }
        }
        bool intact = true;
        for (std::size_t k = 0; k < live.size(); ++k)
            for (std::size_t b = 0; b < live[k].Bytes; ++b)
                intact = intact && live[k].Data[b] == k % 251;
        EXPECT_TRUE(intact) << "round " << round;
        // Every other block goes back before the next round.
        std::vector<TBlock> kept;
        for (std::size_t k = 0; k < live.size(); ++k) {
            if (k % 2 == 0)
                arena.Deallocate(live[k].Data, live[k].Bytes, live[k].Alignment);
            else
                kept.push_back(live[k]);
        }
        live.clear();
        for (const TBlock &b : kept) {
            std::memset(b.Data, int(live.size() % 251), b.Bytes);
            live.push_back(b);
        }
    }
    for (const TBlock &b : live)
        arena.Deallocate(b.Data, b.Bytes, b.Alignment);
}

// Chunks come from the reserve while a read wants it (nested reads too), then from what it
// still holds, then from the arena itself. Blocks filled in and out of reads keep every byte.
TEST(BlockArena, ChunksFillInAndOutOfReadsThatWantTheReserve)
{
    TBlockArena arena;
    std::vector<unsigned char *> blocks;
    const auto fill = [&](std::size_t aCount) {
        for (std::size_t i = 0; i < aCount; ++i) {
            auto *data = static_cast<unsigned char *>(arena.Allocate(TBlockArena::MaxBlock, 16));
            std::memset(data, int(blocks.size() % 253), TBlockArena::MaxBlock);
            blocks.push_back(data);
        }
    };
    // Several 2 MB chunks' worth in each stretch.
    const std::size_t perChunk = (std::size_t(2) << 20) / TBlockArena::MaxBlock;
    fill(3 * perChunk);
    {
        const TBlockArenaReserveScope read;
        fill(3 * perChunk);
        {
            const TBlockArenaReserveScope nested;
            fill(3 * perChunk);
        }
        fill(3 * perChunk);
    }
    fill(3 * perChunk);
    {
        const TBlockArenaReserveScope again;
        fill(3 * perChunk);
    }
    bool intact = true;
    for (std::size_t k = 0; k < blocks.size(); ++k)
        for (std::size_t b = 0; b < TBlockArena::MaxBlock; b += 97)
            intact = intact && blocks[k][b] == k % 253;
    EXPECT_TRUE(intact);
    for (unsigned char *data : blocks)
        arena.Deallocate(data, TBlockArena::MaxBlock, 16);
}

TEST(BlockArena, RunsOfSeveralThreadsAndTheLockedWayNeverShareABlock)
{
    // Three threads carve blocks from runs of their own while a fourth takes them through the
    // lock, through many chunks, each freeing some of its blocks as it goes: every block keeps
    // its alignment and its bytes, and the arena serves again once everything is freed.
    TBlockArena arena;
    struct TBlock {
        unsigned char *Data;
        std::size_t Bytes;
        std::size_t Alignment;
        unsigned char Fill;
    };
    constexpr int Threads = 4;
    constexpr int PerThread = 30000;
    std::vector<std::vector<TBlock>> kept(Threads);
    std::vector<int> misaligned(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            std::optional<TBlockArenaRun> run;
            if (t > 0)
                run.emplace(arena);
            for (int i = 0; i < PerThread; ++i) {
                const std::size_t bytes = 8 + std::size_t(i * 40 + t * 24) % 1000;
                const std::size_t alignment = i % 2 ? 8 : 16;
                auto *data = static_cast<unsigned char *>(arena.Allocate(bytes, alignment));
                misaligned[size_t(t)] += reinterpret_cast<std::uintptr_t>(data) % alignment != 0;
                const auto fill = static_cast<unsigned char>(t * 61 + i);
                std::memset(data, fill, bytes);
                if (i % 5 == 4)
                    arena.Deallocate(data, bytes, alignment);
                else
                    kept[size_t(t)].push_back({data, bytes, alignment, fill});
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(misaligned[size_t(t)], 0) << "thread " << t;
        bool intact = true;
        for (const TBlock &b : kept[size_t(t)])
            for (std::size_t k = 0; k < b.Bytes; ++k)
                intact = intact && b.Data[k] == b.Fill;
        EXPECT_TRUE(intact) << "thread " << t;
    }
    for (const auto &blocks : kept)
        for (const TBlock &b : blocks)
            arena.Deallocate(b.Data, b.Bytes, b.Alignment);
    // Everything freed: the arena has let its chunks go but the current one, and serves on.
    auto *again = static_cast<unsigned char *>(arena.Allocate(100, 16));
    std::memset(again, 7, 100);
    EXPECT_EQ(again[99], 7);
    arena.Deallocate(again, 100, 16);
}

TEST(SimplePointList, PointsSurviveGrowingThroughEveryBlockSize)
{
    // Plane points first, then a point with a height turns the list into whole points; the list
    // grows from arena blocks to heap blocks to a mapping of its own.
    TSimplePointList list;
    const auto pointAt = [](int i) {
        return TCadPoint3D{i * 0.5 + 0.25, -i * 1.5, i < 30000 ? 0.0 : i * 0.125};
    };
    for (int i = 0; i < 70000; ++i)
        list.AddPoint(pointAt(i));
    ASSERT_EQ(list.Count(), 70000);
    bool exact = true;
    for (int i = 0; i < list.Count(); ++i) {
        const TCadPoint3D p = list.Get_Item(i);
        const TCadPoint3D want = pointAt(i);
        exact = exact && p.X == want.X && p.Y == want.Y && p.Z == want.Z;
    }
    EXPECT_TRUE(exact);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.AddPoint(TCadPoint3D{1, 2, 3});
    EXPECT_EQ(list.Get_Item(0).Z, 3.0);
}
