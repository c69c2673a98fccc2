// The exact overlap tests the trigger pass relies on, at the edges where bounding boxes or a
// careless closest-point search would answer wrongly.
#include <gtest/gtest.h>

#include "engine/physics/Shapes.h"

using namespace engine;

namespace {

// Checks ShapesOverlap against a table of shape pairs, many of them placed just inside or just
// outside contact. Each row names its case and gives two shapes and the expected answer, and one
// loop runs them all. Near-twin rows differ by a few hundredths in position or by a small radius,
// so a loose distance test flips a result. Each pair is asked in both orders, because the answer
// must not depend on which shape comes first.
struct OverlapCase {
    const char* what;
    WorldShape a, b;
    bool overlap;
};

TEST(PhysicsShapes, OverlapTableAtTheEdges) {
    const WorldShape unit_box = WorldShape::Box({0, 0, 0}, Quat::Identity(), {1, 1, 1});
    // At 45 degrees about y the corners reach sqrt(2), about 1.414, along x. The neighbour at 2.35
    // has its near face at 1.35 and overlaps; at 2.45 the face is at 1.45 and misses.
    const WorldShape turned_box = WorldShape::Box({0, 0, 0}, Quat::Euler(0, 45, 0), {1, 1, 1});
    // Box sizes are half extents, so unit_box spans -1 to 1. A sphere at 1.5 on each axis is
    // sqrt(0.75) = 0.866 from the corner, beyond its 0.8 radius; at 1.4 it is 0.693 away and
    // overlaps.
    const OverlapCase cases[] = {
        {"spheres just touching", WorldShape::Sphere({0, 0, 0}, 1), WorldShape::Sphere({2, 0, 0}, 1), true},
        {"spheres just apart", WorldShape::Sphere({0, 0, 0}, 1), WorldShape::Sphere({2.01f, 0, 0}, 1), false},
        {"sphere beside a capsule's middle", WorldShape::Capsule({0, -2, 0}, {0, 2, 0}, 0.5f),
         WorldShape::Sphere({0.9f, 0, 0}, 0.5f), true},
        {"sphere past a capsule's cap", WorldShape::Capsule({0, -2, 0}, {0, 2, 0}, 0.5f),
         WorldShape::Sphere({0, 3.05f, 0}, 0.5f), false},
        {"crossed capsules", WorldShape::Capsule({-3, 0, 0}, {3, 0, 0}, 0.2f),
         WorldShape::Capsule({0, 0.35f, -3}, {0, 0.35f, 3}, 0.2f), true},
        {"parallel capsules apart", WorldShape::Capsule({-3, 0, 0}, {3, 0, 0}, 0.2f),
         WorldShape::Capsule({-3, 0.45f, 0}, {3, 0.45f, 0}, 0.2f), false},
        {"sphere off a box corner, inside its bounds", unit_box, WorldShape::Sphere({1.5f, 1.5f, 1.5f}, 0.8f), false},
        {"sphere at a box corner", unit_box, WorldShape::Sphere({1.4f, 1.4f, 1.4f}, 0.8f), true},
        {"capsule passing through a box", unit_box, WorldShape::Capsule({-5, 0, 0}, {5, 0, 0}, 0.1f), true},
        {"capsule skimming a box edge diagonally", unit_box,
         WorldShape::Capsule({-3, 1.3f, 1.3f}, {3, 1.3f, 1.3f}, 0.45f), true},
        {"capsule missing a box edge diagonally", unit_box,
         WorldShape::Capsule({-3, 1.35f, 1.35f}, {3, 1.35f, 1.35f}, 0.45f), false},
        {"long capsule passing 0.1 over a face, thin", unit_box,
         WorldShape::Capsule({-4, 4, 1.1f}, {4, -4, 1.1f}, 0.05f), false},
        {"long capsule passing 0.1 over a face, thick", unit_box,
         WorldShape::Capsule({-4, 4, 1.1f}, {4, -4, 1.1f}, 0.15f), true},
        {"turned boxes, corner into face", turned_box, WorldShape::Box({2.35f, 0, 0}, Quat::Identity(), {1, 1, 1}),
         true},
        {"turned boxes, corner short of face", turned_box, WorldShape::Box({2.45f, 0, 0}, Quat::Identity(), {1, 1, 1}),
         false},
        {"edge to edge, crossed", WorldShape::Box({0, 0, 0}, Quat::Euler(45, 0, 0), {1, 1, 1}),
         WorldShape::Box({0, 2.8f, 0}, Quat::Euler(0, 0, 45), {1, 1, 1}), true},
        {"edge to edge, apart", WorldShape::Box({0, 0, 0}, Quat::Euler(45, 0, 0), {1, 1, 1}),
         WorldShape::Box({0, 2.9f, 0}, Quat::Euler(0, 0, 45), {1, 1, 1}), false},
    };
    for (const OverlapCase& c : cases) {
        EXPECT_EQ(ShapesOverlap(c.a, c.b), c.overlap) << c.what;
        EXPECT_EQ(ShapesOverlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
    }
}

}  // namespace
