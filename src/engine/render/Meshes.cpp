// Procedural meshes: boxes, cylinders, the toothed blade, capsules, spheres, quads, and the
// game's figures built from them (blocky zombies and their halves, gems, a magnet, a drone).
#include "engine/render/Meshes.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <map>

namespace engine {

namespace {

using Mesh = std::vector<MeshVertex>;

// One flat triangle; the normal faces the side from which a, b, c run counter-clockwise.
// Triangles are emitted so that the engine's left-handed view sees them counter-clockwise
// from outside; the renderer draws both faces anyway, so winding only matters for lighting.
void Tri(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 outward) {
    Vec3 n = Cross(b - a, c - a).Normalized();
    if (Dot(n, outward) < 0) {
        n = -n;
        std::swap(b, c);
    }
    m.push_back({a, n});
    m.push_back({b, n});
    m.push_back({c, n});
}

void Quad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward) {
    Tri(m, a, b, c, outward);
    Tri(m, a, c, d, outward);
}

// Smooth-shaded triangle: per-vertex normals given.
void SmoothTri(Mesh& m, MeshVertex a, MeshVertex b, MeshVertex c) {
    const Vec3 face = Cross(b.position - a.position, c.position - a.position);
    if (Dot(face, a.normal + b.normal + c.normal) < 0) std::swap(b, c);
    m.push_back(a);
    m.push_back(b);
    m.push_back(c);
}

Mesh Box() {
    Mesh m;
    const float h = 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (float s : {-1.0f, 1.0f}) {
            auto p = [&](float u, float v) {
                float c[3];
                c[axis] = s * h;
                c[(axis + 1) % 3] = u * h;
                c[(axis + 2) % 3] = v * h;
                return Vec3{c[0], c[1], c[2]};
            };
            float o[3] = {0, 0, 0};
            o[axis] = s;
            Quad(m, p(-1, -1), p(1, -1), p(1, 1), p(-1, 1), {o[0], o[1], o[2]});
        }
    return m;
}

Vec3 Ring(float radius, float angle, float y) { return {radius * std::cos(angle), y, radius * std::sin(angle)}; }

Mesh Cylinder(int segments = 24) {
    Mesh m;
    const float r = 0.5f, h = 0.5f;
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
        const Vec3 n0 = Ring(1, a0, 0), n1 = Ring(1, a1, 0);
        SmoothTri(m, {Ring(r, a0, -h), n0}, {Ring(r, a1, -h), n1}, {Ring(r, a1, h), n1});
        SmoothTri(m, {Ring(r, a0, -h), n0}, {Ring(r, a1, h), n1}, {Ring(r, a0, h), n0});
        Tri(m, {0, h, 0}, Ring(r, a0, h), Ring(r, a1, h), Vec3::Up());
        Tri(m, {0, -h, 0}, Ring(r, a0, -h), Ring(r, a1, -h), Vec3::Down());
    }
    return m;
}

// The saw: a thin disc whose rim rises to a tooth tip and drops back, 16 times, and a hub that
// stands above the disc so the spin reads from the top-down camera.
Mesh Blade() {
    Mesh m;
    const int teeth = 16;
    const int steps = teeth * 2;
    const float t = 0.05f;
    auto rim = [&](int i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(steps);
        return std::pair{a, (i % 2 == 0) ? 0.5f : 0.38f};
    };
    for (int i = 0; i < steps; ++i) {
        auto [a0, r0] = rim(i);
        auto [a1, r1] = rim(i + 1);
        for (float y : {-t, t}) Tri(m, {0, y, 0}, Ring(r0, a0, y), Ring(r1, a1, y), {0, y, 0});
        const Vec3 mid = Ring((r0 + r1) * 0.5f, (a0 + a1) * 0.5f, 0);
        Quad(m, Ring(r0, a0, -t), Ring(r1, a1, -t), Ring(r1, a1, t), Ring(r0, a0, t), mid);
    }
    const size_t hub_from = m.size();
    const int hub = 12;
    const float hr = 0.14f, hy = 0.1f;
    for (int i = 0; i < hub; ++i) {
        const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(hub);
        const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(hub);
        Tri(m, {0, hy, 0}, Ring(hr, a0, hy), Ring(hr, a1, hy), Vec3::Up());
        Quad(m, Ring(hr, a0, t), Ring(hr, a1, t), Ring(hr, a1, hy), Ring(hr, a0, hy), Ring(1, (a0 + a1) * 0.5f, 0));
    }
    // a darker hub, so the spin of the bright disc around it shows
    for (size_t i = hub_from; i < m.size(); ++i) m[i].tint = {0.55f, 0.57f, 0.62f};
    return m;
}

// A sphere of radius 0.5 stretched by a straight middle of `middle` (0: a sphere; 1: the
// capsule's 1 unit of straight side between its two half-spheres).
Mesh Capsule(float middle) {
    Mesh m;
    const int seg = 12, rings = 8;  // a few hundred vertices: thousands of zombies stay cheap
    const int eq = rings / 2;
    const float r = 0.5f;
    // The upper half-sphere's bands sit `middle / 2` up, the lower's as far down; the straight
    // side joins the two copies of the equator.
    auto point = [&](int ring, int s, float lift) -> MeshVertex {
        const float phi = kPi * static_cast<float>(ring) / static_cast<float>(rings);  // 0 top .. pi bottom
        // the last column reuses the first exactly, so the seam has no crack
        const float th = 2 * kPi * static_cast<float>(s % seg) / static_cast<float>(seg);
        const Vec3 n{std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)};
        return {n * r + Vec3{0, lift, 0}, n};
    };
    for (int ring = 0; ring < rings; ++ring) {
        const float lift = (ring < eq ? 0.5f : -0.5f) * middle;
        for (int s = 0; s < seg; ++s) {
            MeshVertex a = point(ring, s, lift), b = point(ring, s + 1, lift);
            MeshVertex c = point(ring + 1, s + 1, lift), d = point(ring + 1, s, lift);
            if (ring != 0) SmoothTri(m, a, b, c);
            if (ring != rings - 1) SmoothTri(m, a, c, d);
        }
    }
    if (middle > 0)
        for (int s = 0; s < seg; ++s) {
            MeshVertex a = point(eq, s, 0.5f * middle), b = point(eq, s + 1, 0.5f * middle);
            MeshVertex c = point(eq, s + 1, -0.5f * middle), d = point(eq, s, -0.5f * middle);
            SmoothTri(m, a, b, c);
            SmoothTri(m, a, c, d);
        }
    return m;
}

// Appends `part` scaled by `scale` (positive), moved by `offset` and shaded by `tint`.
void Append(Mesh& out, const Mesh& part, Vec3 scale, Vec3 offset, Vec3 tint = {1, 1, 1}) {
    for (MeshVertex v : part) {
        v.position = {v.position.x * scale.x + offset.x, v.position.y * scale.y + offset.y,
                      v.position.z * scale.z + offset.z};
        v.normal = Vec3{v.normal.x / scale.x, v.normal.y / scale.y, v.normal.z / scale.z}.Normalized();
        v.tint = {v.tint.x * tint.x, v.tint.y * tint.y, v.tint.z * tint.z};
        out.push_back(v);
    }
}

void Block(Mesh& out, Vec3 size, Vec3 centre, Vec3 tint = {1, 1, 1}) { Append(out, Box(), size, centre, tint); }

// The zombie is all boxes: a few dozen vertices each, so thousands stay cheap, and a blocky
// figure reads at phone size from the top-down camera. Metres; the halves are centred where
// the zombie template's UpperBody (1.2 m) and LowerBody (0.4 m) sit.
constexpr Vec3 kPants{0.45f, 0.42f, 0.55f};
constexpr Vec3 kShirt{0.8f, 0.8f, 0.8f};
constexpr Vec3 kSkin{1.15f, 1.15f, 1.15f};

Mesh ZombieLower() {
    Mesh m;
    for (float x : {-0.13f, 0.13f}) Block(m, {0.2f, 0.6f, 0.24f}, {x, -0.1f, 0}, kPants);
    Block(m, {0.5f, 0.2f, 0.3f}, {0, 0.3f, 0}, kPants);
    return m;
}

Mesh ZombieUpper() {
    Mesh m;
    Block(m, {0.56f, 0.7f, 0.34f}, {0, -0.05f, 0}, kShirt);
    Block(m, {0.36f, 0.36f, 0.36f}, {0, 0.52f, 0.03f}, kSkin);
    for (float x : {-0.35f, 0.35f}) Block(m, {0.14f, 0.14f, 0.6f}, {x, 0.2f, 0.28f});  // reaching forward
    return m;
}

Mesh Zombie() {
    Mesh m;
    Append(m, ZombieLower(), Vec3::One(), {0, 0.4f, 0});
    Append(m, ZombieUpper(), Vec3::One(), {0, 1.2f, 0});
    return m;
}

Mesh Gem() {
    Mesh m;
    const float r = 0.5f;
    for (float sy : {-1.0f, 1.0f})
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) Tri(m, {0, sy * r, 0}, {sx * r, 0, 0}, {0, 0, sz * r}, {sx, sy, sz});
    return m;
}

Mesh Magnet() {
    Mesh m;
    constexpr Vec3 red{1.0f, 0.3f, 0.3f}, silver{0.9f, 0.92f, 0.95f};
    Block(m, {0.9f, 0.2f, 0.24f}, {0, 0, -0.3f}, red);
    for (float x : {-0.33f, 0.33f}) {
        Block(m, {0.24f, 0.2f, 0.5f}, {x, 0, 0.07f}, red);
        Block(m, {0.24f, 0.2f, 0.18f}, {x, 0, 0.41f}, silver);
    }
    return m;
}

Mesh Drone() {
    Mesh m;
    constexpr Vec3 rotor{0.3f, 0.3f, 0.35f}, lens{1.0f, 0.84f, 0.3f};
    Block(m, {0.36f, 0.16f, 0.36f}, {0, 0, 0});
    Block(m, {0.9f, 0.06f, 0.08f}, {0, 0.02f, 0}, rotor);
    Block(m, {0.08f, 0.06f, 0.9f}, {0, 0.02f, 0}, rotor);
    Block(m, {0.12f, 0.08f, 0.06f}, {0, -0.02f, 0.2f}, lens);
    const Mesh disc = Cylinder(12);
    for (Vec3 at : {Vec3{0.35f, 0.08f, 0}, Vec3{-0.35f, 0.08f, 0}, Vec3{0, 0.08f, 0.35f}, Vec3{0, 0.08f, -0.35f}})
        Append(m, disc, {0.3f, 0.03f, 0.3f}, at, rotor);
    return m;
}

Mesh FlatQuad() {
    Mesh m;
    Quad(m, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, Vec3::Up());
    return m;
}

}  // namespace

std::vector<MeshVertex> BuildMesh(MeshKind kind) {
    switch (kind) {
        case MeshKind::Box: return Box();
        case MeshKind::Cylinder: return Cylinder();
        case MeshKind::Blade: return Blade();
        case MeshKind::Capsule: return Capsule(1.0f);
        case MeshKind::Sphere: return Capsule(0.0f);
        case MeshKind::Quad: return FlatQuad();
        case MeshKind::Zombie: return Zombie();
        case MeshKind::ZombieUpper: return ZombieUpper();
        case MeshKind::ZombieLower: return ZombieLower();
        case MeshKind::Gem: return Gem();
        case MeshKind::Magnet: return Magnet();
        case MeshKind::Drone: return Drone();
        case MeshKind::Count: break;
    }
    return {};
}

IndexedMesh BuildIndexedMesh(MeshKind kind) {
    const std::vector<MeshVertex> triangles = BuildMesh(kind);
    IndexedMesh out;
    out.indices.reserve(triangles.size());
    // Welded by exact bit pattern: vertices the builders emitted from the same values are shared,
    // nothing that differs by rounding is merged, so the picture cannot change.
    using Key = std::array<uint32_t, 9>;
    std::map<Key, uint16_t> seen;
    for (const MeshVertex& v : triangles) {
        const float f[9] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y,
                            v.normal.z,   v.tint.x,     v.tint.y,     v.tint.z};
        Key key;
        std::memcpy(key.data(), f, sizeof f);
        auto [it, fresh] = seen.emplace(key, static_cast<uint16_t>(out.vertices.size()));
        if (fresh) {
            assert(out.vertices.size() < 65535 && "a procedural mesh outgrew 16-bit indices");
            out.vertices.push_back(v);
        }
        out.indices.push_back(it->second);
    }
    return out;
}

}  // namespace engine
