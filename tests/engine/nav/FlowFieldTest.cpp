// The fast march on hand-made grids: distances close to the true shortest way (straight in the
// open, round a wall), walled-in cells unreachable, area masks respected, directions downhill.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/nav/FlowField.h"

using namespace engine;

namespace {

/// 40 x 40 cells of 0.5 m from the origin, all walkable (area index 0).
WalkableGrid OpenGrid() {
    WalkableGrid g;
    g.cell = 0.5f;
    g.width = g.depth = 40;
    g.area.assign(1600, 1);
    g.height.assign(1600, 0.0f);
    return g;
}

int At(const WalkableGrid& g, int x, int z) { return z * g.width + x; }

TEST(FlowField, OpenGroundDistancesAreStraightLines) {
    const WalkableGrid g = OpenGrid();
    FlowField f;
    f.Build(g, {10.1f, 0, 10.1f}, 1u);
    struct Case {
        int x, z;
    };
    for (const Case c : {Case{20, 20}, Case{0, 20}, Case{39, 39}, Case{5, 30}, Case{20, 0}}) {
        const Vec3 p = g.CellCentre(At(g, c.x, c.z));
        const float straight = std::hypot(p.x - 10.1f, p.z - 10.1f);
        EXPECT_NEAR(f.Distance(At(g, c.x, c.z)), straight, 0.06f * straight + 0.1f) << c.x << ", " << c.z;
        // The direction points at the target.
        if (straight > 2) {
            const int cell = At(g, c.x, c.z);
            const float dot = (f.DirX(cell) * (10.1f - p.x) + f.DirZ(cell) * (10.1f - p.z)) / straight;
            EXPECT_GT(dot, 0.97f) << c.x << ", " << c.z;
        }
    }
}

TEST(FlowField, WallsAreWalkedRoundAndEnclosuresAreUnreachable) {
    WalkableGrid g = OpenGrid();
    // A wall across x = 20 from z = 0 to 34: the way from the left half goes over its top end.
    for (int z = 0; z <= 34; ++z) g.area[static_cast<size_t>(At(g, 20, z))] = 0;
    // A closed box of cells round (5, 35).
    for (int i = 3; i <= 7; ++i) {
        g.area[static_cast<size_t>(At(g, i, 33))] = g.area[static_cast<size_t>(At(g, i, 37))] = 0;
        g.area[static_cast<size_t>(At(g, 3, 33 + (i - 3)))] = g.area[static_cast<size_t>(At(g, 7, 33 + (i - 3)))] = 0;
    }
    // A strip of another area (index 1) the mask can ban.
    for (int z = 0; z < 40; ++z) g.area[static_cast<size_t>(At(g, 30, z))] = 2;
    FlowField f;
    const Vec3 target = g.CellCentre(At(g, 25, 2));
    f.Build(g, target, 1u | 2u);
    // Left of the wall at the bottom: up to the wall's end (z = 17.5 m) and back down.
    const int left = At(g, 15, 2);
    const Vec3 p = g.CellCentre(left), top{10.25f, 0, 17.5f};
    const float round = std::hypot(p.x - top.x, p.z - top.z) + std::hypot(target.x - top.x, target.z - top.z);
    EXPECT_NEAR(f.Distance(left), round, 0.08f * round);
    EXPECT_LT(f.DirX(left), 0.5f) << "it heads up along the wall, not into it";
    EXPECT_GT(f.DirZ(left), 0.5f);
    EXPECT_EQ(f.Distance(At(g, 5, 35)), FlowField::kUnreachable);
    EXPECT_EQ(f.Distance(At(g, 20, 10)), FlowField::kUnreachable) << "the wall itself";
    EXPECT_LT(f.Distance(At(g, 35, 2)), FlowField::kUnreachable);

    // Banning area 1 (the strip) cuts the right edge off.
    f.Build(g, target, 1u);
    EXPECT_EQ(f.Distance(At(g, 35, 2)), FlowField::kUnreachable);
    EXPECT_EQ(f.Distance(At(g, 30, 2)), FlowField::kUnreachable);
    EXPECT_NEAR(f.Distance(left), round, 0.08f * round) << "the rest is as before";
}

TEST(FlowField, TargetOffTheWalkableCellsSeedsTheNearestOnes) {
    WalkableGrid g = OpenGrid();
    for (int z = 0; z < 40; ++z)
        for (int x = 0; x < 6; ++x) g.area[static_cast<size_t>(At(g, x, z))] = 0;
    FlowField f;
    f.Build(g, {1.0f, 0, 10.0f}, 1u);  // two metres inside the unwalkable band
    const int edge = At(g, 6, 20);
    EXPECT_NEAR(f.Distance(edge), std::hypot(3.25f - 1.0f, 10.25f - 10.0f), 0.01f)
        << "a seed, at its straight distance";
    f.Build(g, {-50.0f, 0, 10.0f}, 1u);  // off the grid
    EXPECT_EQ(f.Distance(edge), FlowField::kUnreachable);
}

// Behind a block the ways round either side meet on a ridge where the distance has no slope:
// a zombie standing there must still be given a way, or it stands still forever.
TEST(FlowField, EveryReachableCellButTheTargetHasADirectionRidgesIncluded) {
    WalkableGrid g = OpenGrid();
    for (int z = 15; z <= 24; ++z)
        for (int x = 16; x <= 23; ++x) g.area[static_cast<size_t>(At(g, x, z))] = 0;
    // A thin wall too, whose far side is a ridge one cell wide.
    for (int x = 5; x <= 9; ++x) g.area[static_cast<size_t>(At(g, x, 30))] = 0;
    FlowField f;
    const Vec3 target = g.CellCentre(At(g, 20, 5));
    f.Build(g, target, 1u);
    int checked = 0;
    for (int cell = 0; cell < g.CellCount(); ++cell) {
        if (f.Distance(cell) == FlowField::kUnreachable || cell == f.TargetCell()) continue;
        ++checked;
        const float len = std::hypot(f.DirX(cell), f.DirZ(cell));
        EXPECT_NEAR(len, 1.0f, 1e-3f) << "cell " << cell % g.width << ", " << cell / g.width;
    }
    EXPECT_GT(checked, 1400);
    // Straight behind the block (the ridge), the way leads off to one side and round.
    const int behind = At(g, 20, 30);
    EXPECT_GT(std::fabs(f.DirX(behind)) + std::fabs(f.DirZ(behind)), 0.9f);
}

}  // namespace
