// The procedural meshes: whole triangles with unit normals that face away from the mesh's inside,
// within the extents their kinds promise (the content sizes objects by them), with tints that
// only darken or lighten the base colour a little.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Reflect.h"
#include "engine/render/Meshes.h"

using namespace engine;

namespace {

struct Extent {
    MeshKind kind;
    Vec3 min, max;
    /// a point inside the solid: normals face away from it
    Vec3 inside;
};

TEST(Meshes, EveryKindIsWholeTrianglesWithinItsPromisedExtentWithNormalsFacingOut) {
    const float t = 0.02f;  // slack for tooth tips and rounding
    const Extent kinds[] = {
        {MeshKind::Box, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},
        {MeshKind::Cylinder, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},
        {MeshKind::Blade, {-0.5f, -0.05f, -0.5f}, {0.5f, 0.1f, 0.5f}, {0, 0, 0}},
        {MeshKind::Capsule, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, {0, 0, 0}},
        {MeshKind::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},
        {MeshKind::Gem, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},
        // figures in metres: a 2 m zombie with arms reaching forward, its halves about their centres
        {MeshKind::Zombie, {-0.45f, 0.0f, -0.2f}, {0.45f, 1.95f, 0.6f}, {0, 1.0f, 0}},
        {MeshKind::ZombieUpper, {-0.45f, -0.4f, -0.2f}, {0.45f, 0.75f, 0.6f}, {0, 0, 0}},
        {MeshKind::ZombieLower, {-0.3f, -0.4f, -0.16f}, {0.3f, 0.4f, 0.16f}, {0, 0.1f, 0}},
    };
    for (const Extent& e : kinds) {
        const auto name = EnumToName(e.kind);
        const std::vector<MeshVertex> mesh = BuildMesh(e.kind);
        ASSERT_FALSE(mesh.empty()) << name;
        EXPECT_EQ(mesh.size() % 3, 0u) << name;
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        int outward = 0;
        for (size_t i = 0; i < mesh.size(); i += 3) {
            const Vec3 centre = (mesh[i].position + mesh[i + 1].position + mesh[i + 2].position) / 3.0f;
            outward += Dot(mesh[i].normal + mesh[i + 1].normal + mesh[i + 2].normal, centre - e.inside) > 0;
        }
        for (const MeshVertex& v : mesh) {
            EXPECT_NEAR(v.normal.Length(), 1.0f, 1e-3f) << name;
            lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
            hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
            for (float c : {v.tint.x, v.tint.y, v.tint.z}) {
                EXPECT_GT(c, 0.2f) << name;
                EXPECT_LT(c, 1.3f) << name;
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
            const float want_lo[3] = {e.min.x, e.min.y, e.min.z}, want_hi[3] = {e.max.x, e.max.y, e.max.z};
            EXPECT_NEAR(l[axis], want_lo[axis], 0.06f + t) << name << " axis " << axis;
            EXPECT_NEAR(h[axis], want_hi[axis], 0.06f + t) << name << " axis " << axis;
        }
        // Boxes built into figures have faces towards the figure's middle too; most still face out.
        EXPECT_GT(outward, static_cast<int>(mesh.size() / 3) * 7 / 10) << name;
    }
}

// The shapes that are not solids about one point: still whole, inside their 1 x 1 footprint.
TEST(Meshes, TheFlatAndOpenKindsStayInsideTheirFootprint) {
    for (MeshKind kind : {MeshKind::Quad, MeshKind::Magnet, MeshKind::Drone}) {
        const std::vector<MeshVertex> mesh = BuildMesh(kind);
        ASSERT_FALSE(mesh.empty()) << EnumToName(kind);
        EXPECT_EQ(mesh.size() % 3, 0u);
        for (const MeshVertex& v : mesh) {
            EXPECT_LE(std::fabs(v.position.x), 0.5f + 1e-4f) << EnumToName(kind);
            EXPECT_LE(std::fabs(v.position.z), 0.5f + 1e-4f) << EnumToName(kind);
            EXPECT_LE(std::fabs(v.position.y), 0.2f) << EnumToName(kind) << ": flat";
        }
    }
}

// The indexed form is the same triangles: expanded through its indices it gives BuildMesh's
// vertex list exactly, and the figures made of boxes share corners (the zombie sheds a third).
TEST(Meshes, TheIndexedFormExpandsToTheSameTrianglesAndSharesTheFiguresCorners) {
    for (int k = 0; k < static_cast<int>(MeshKind::Count); ++k) {
        const auto kind = static_cast<MeshKind>(k);
        const std::vector<MeshVertex> triangles = BuildMesh(kind);
        const IndexedMesh indexed = BuildIndexedMesh(kind);
        ASSERT_EQ(indexed.indices.size(), triangles.size()) << EnumToName(kind);
        EXPECT_LE(indexed.vertices.size(), triangles.size()) << EnumToName(kind);
        for (size_t i = 0; i < triangles.size(); ++i) {
            ASSERT_LT(indexed.indices[i], indexed.vertices.size()) << EnumToName(kind);
            const MeshVertex& a = triangles[i];
            const MeshVertex& b = indexed.vertices[indexed.indices[i]];
            EXPECT_TRUE(a.position == b.position && a.normal == b.normal && a.tint == b.tint)
                << EnumToName(kind) << " vertex " << i;
        }
    }
    for (MeshKind kind : {MeshKind::Box, MeshKind::Zombie, MeshKind::ZombieUpper, MeshKind::ZombieLower}) {
        const IndexedMesh indexed = BuildIndexedMesh(kind);
        EXPECT_LE(indexed.vertices.size() * 3, indexed.indices.size() * 2) << EnumToName(kind);
    }
}

}  // namespace
