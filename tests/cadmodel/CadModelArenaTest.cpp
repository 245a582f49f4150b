// The entity arena: blocks of every size class from several threads at once, freed in any order,
// never overlap and are reused; entities made by the creators live in it like any other.
#include "CadModelImplArena_p.h"
#include "CadModelImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

struct TBlock
{
    unsigned char *Data;
    std::size_t Bytes;
    unsigned char Mark;
    std::size_t Alignment; // 0: the allocation without one (16 bytes)
};

bool Intact(const TBlock &aBlock)
{
    for (std::size_t i = 0; i < aBlock.Bytes; ++i)
        if (aBlock.Data[i] != aBlock.Mark)
            return false;
    return true;
}

void FreeArenaBlock(const TBlock &aBlock)
{
    if (aBlock.Alignment == 0)
        cmimpl::ArenaDeallocate(aBlock.Data, aBlock.Bytes);
    else
        cmimpl::ArenaDeallocate(aBlock.Data, aBlock.Bytes, aBlock.Alignment);
}

} // namespace

TEST(CadModelArena, BlocksNeverOverlapUnderConcurrentUse)
{
    auto work = [](unsigned seed, int &failures) {
        std::mt19937 rng(seed);
        std::vector<TBlock> live;
        for (int step = 0; step < 20000; ++step) {
            if (live.empty() || rng() % 3 != 0) {
                // Sizes across every class, and past the largest (those come from the heap).
                // Blocks of 8-byte steps for objects aligned to 8 or less, mixed with the others.
                const std::size_t bytes = 1 + rng() % 1100;
                static constexpr std::size_t alignments[] = {0, 4, 8, 16};
                const std::size_t alignment = alignments[rng() % 4];
                auto *data = static_cast<unsigned char *>(alignment == 0 ? cmimpl::ArenaAllocate(bytes)
                                                                         : cmimpl::ArenaAllocate(bytes, alignment));
                if (reinterpret_cast<std::uintptr_t>(data) % (alignment == 0 ? 16 : alignment) != 0)
                    ++failures;
                const auto mark = static_cast<unsigned char>(rng());
                std::memset(data, mark, bytes);
                live.push_back({data, bytes, mark, alignment});
            } else {
                const std::size_t k = rng() % live.size();
                if (!Intact(live[k]))
                    ++failures;
                FreeArenaBlock(live[k]);
                live[k] = live.back();
                live.pop_back();
            }
        }
        for (const TBlock &b : live) {
            if (!Intact(b))
                ++failures;
            FreeArenaBlock(b);
        }
    };
    int failures[4] = {};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(work, 1000 + t, std::ref(failures[t]));
    for (auto &t : threads)
        t.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

TEST(CadModelArena, FreedBlocksAreReusedAndEntitiesOutliveTheirList)
{
    // A block freed while others live is handed out again for the same size.
    void *keep = cmimpl::ArenaAllocate(200);
    void *first = cmimpl::ArenaAllocate(200);
    cmimpl::ArenaDeallocate(first, 200);
    void *again = cmimpl::ArenaAllocate(200);
    if (cmimpl::ArenaEnabled) {
        EXPECT_EQ(again, first);
    }
    cmimpl::ArenaDeallocate(again, 200);
    cmimpl::ArenaDeallocate(keep, 200);

    // An entity held elsewhere stays whole after its list (and everything else) is gone.
    std::shared_ptr<ICadModelTextEntity> text;
    std::weak_ptr<ICadModelEntities> weakList;
    {
        auto list = std::make_shared<CmEntities>();
        weakList = list;
        for (int i = 0; i < 1000; ++i)
            list->AddCircle(TCadPoint3D{double(i), 0, 0}, 1.0);
        text = list->AddText(QStringLiteral("Działka 12/3"), TCadPoint3D{1, 2, 0}, 1.5);
        auto symbol = list->InsertBlock(TCadPoint3D{0, 0, 0}, QStringLiteral("ZNAK"), 1, 1, 1, 0);
        symbol->GetAttributes()->AddText(QStringLiteral("NR"), TCadPoint3D{0, 0, 0}, 1.0);
    }
    EXPECT_TRUE(weakList.expired());
    EXPECT_EQ(text->Get_TextString(), QStringLiteral("Działka 12/3"));
    EXPECT_EQ(text->Get_InsertionPoint().Y, 2.0);
    EXPECT_EQ(text->Get_Height(), 1.5);
}

// Making and dropping one entity at a time (the last block freed each time) must not map and
// fill a fresh 2 MB chunk per entity: 20,000 rounds take milliseconds, not tens of seconds.
TEST(CadModelArena, OneEntityAtATimeKeepsItsChunk)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i) {
        auto list = std::make_shared<CmEntities>();
        list->AddCircle(TCadPoint3D{double(i), 0, 0}, 1.0);
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
}
