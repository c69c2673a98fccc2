// The slot pool behind every engine handle: a handle resolves only while the use it was made for
// lasts, reused slots never revive old handles, and handles outlive their pool safely.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/SlotPool.h"

using namespace engine;

namespace {

TEST(SlotPool, HandleResolvesOnlyWhileItsUseLasts) {
    SlotPool<int> pool;
    int a = 1, b = 2;
    const uint32_t slot = pool.Allocate(&a);
    EXPECT_GT(slot, 0u) << "slot 0 is the null handle's";
    const SlotHandle first = pool.Handle(slot);
    // The copy is taken before Retire, so the checks below show that ending a use reaches every
    // copy and not just the handle it came from.
    const SlotHandle copy = first;
    EXPECT_EQ(first.Get(), &a);
    EXPECT_EQ(pool.Get(first), &a);

    pool.Retire(slot);
    EXPECT_EQ(first.Get(), nullptr) << "a retired use reads as null";
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_TRUE(pool.Handle(slot).IsNull()) << "no handle is made to a slot that is not in use";
    // Ending a use takes two steps: Retire cuts off the handles while the slot still counts as
    // taken, and Free then gives the slot back for Allocate to reuse.
    EXPECT_EQ(pool.TakenCount(), 1u) << "retired, not yet free";

    pool.Free(slot);
    const uint32_t again = pool.Allocate(&b);
    EXPECT_EQ(again, slot) << "the freed slot is reused";
    EXPECT_EQ(first.Get(), nullptr) << "reuse must not revive an old handle";
    EXPECT_EQ(pool.Handle(again).Get(), &b);
    EXPECT_FALSE(pool.Handle(again) == first);
    // The second Allocate reused the slot instead of growing the pool, so the capacity is still
    // that of one item.
    EXPECT_EQ(pool.Capacity(), 1u);
}

TEST(SlotPool, SetFillsASlotTakenBeforeItsItemWasChosen) {
    SlotPool<int> pool;
    int item = 7;
    const uint32_t slot = pool.Allocate();
    EXPECT_EQ(pool.Handle(slot).Get(), nullptr);
    pool.Set(slot, &item);
    EXPECT_EQ(pool.Handle(slot).Get(), &item);
    // Free is called here without a Retire before it, and the slot is still given back.
    pool.Free(slot);
    EXPECT_EQ(pool.TakenCount(), 0u);
}

TEST(SlotPool, HandlesOutliveTheirPoolAndNeverMatchAnotherPool) {
    int item = 3;
    SlotHandle kept;
    SlotPool<int> other;
    {
        auto pool = std::make_unique<SlotPool<int>>();
        kept = pool->Handle(pool->Allocate(&item));
        // Both pools hand out their first slot for the same item, so a handle matched by slot
        // number or item alone would pass for the other pool's.
        const uint32_t same_slot = other.Allocate(&item);
        EXPECT_EQ(other.Get(kept), nullptr) << "a handle of one pool does not resolve in another";
        EXPECT_FALSE(other.Handle(same_slot) == kept);
    }
    EXPECT_EQ(kept.Get(), nullptr) << "the pool is gone: its handles read as null, not dangling";
    // Moving a handle whose pool is already destroyed must work too, since owners may shuffle
    // their handles after the pool has ended.
    SlotHandle moved = std::move(kept);
    EXPECT_EQ(moved.Get(), nullptr);
    EXPECT_TRUE(SlotHandle().IsNull());
    EXPECT_EQ(SlotHandle().Get(), nullptr);
}

}  // namespace
