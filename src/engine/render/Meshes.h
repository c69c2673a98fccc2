// Procedural meshes the renderer draws: a few solids built once on the CPU as flat-shaded
// triangle lists (position and normal per vertex), so the game needs no model files.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"

namespace engine {

/// Local units: every mesh fits a 1x1x1 box centred on the origin, +y up, except the capsule
/// (radius 0.5, height 2, as a standing figure), the quad (1x1 on the xz plane, facing +y) and
/// the zombie figures, which are in metres. Figures face +z (the way a nav agent turns them).
enum class MeshKind {
    Box,
    Cylinder,     ///< radius 0.5, height 1, along y
    Blade,        ///< a saw disc on the xz plane: radius 0.5, 0.1 thick, 16 raked teeth, a raised hub
    Capsule,      ///< radius 0.5, height 2, along y
    Sphere,       ///< radius 0.5
    Quad,         ///< 1x1 on the xz plane, facing +y (floors)
    Zombie,       ///< a blocky 2 m figure, feet at the origin, arms reaching forward (+z)
    ZombieUpper,  ///< the zombie from the waist up (torso, head, arms), centred 1.2 m up the figure
    ZombieLower,  ///< the zombie below the waist (hips, legs), centred 0.4 m up the figure
    Gem,          ///< an octahedron, 1 across and 1 tall (experience pickups)
    Magnet,       ///< a horseshoe magnet lying on the xz plane, poles towards +z, 1 across
    Drone,        ///< a quad-rotor: body, four arms, four rotor discs, 1 across
    Count
};

struct MeshVertex {
    Vec3 position;
    Vec3 normal;  ///< unit length
    /// multiplies the renderer's base colour: the parts of one mesh in their own shades (a
    /// zombie's darker legs, a magnet's silver poles) while every instance keeps one colour
    Vec3 tint{1, 1, 1};
};

/// The triangles of a mesh, three vertices each, counter-clockwise seen from outside.
std::vector<MeshVertex> BuildMesh(MeshKind kind);

/// The same triangles with each distinct vertex stored once: a flat-shaded box's corners are
/// shared by the two triangles of each face, so the GL shades fewer vertices per instance.
struct IndexedMesh {
    std::vector<MeshVertex> vertices;
    /// three a triangle, in BuildMesh's order
    std::vector<uint16_t> indices;
};
/// BuildMesh(kind) with identical vertices (position, normal and tint alike) welded.
IndexedMesh BuildIndexedMesh(MeshKind kind);

}  // namespace engine

SA_ENUM_NAMES(engine::MeshKind, {engine::MeshKind::Box, "Box"}, {engine::MeshKind::Cylinder, "Cylinder"},
              {engine::MeshKind::Blade, "Blade"}, {engine::MeshKind::Capsule, "Capsule"},
              {engine::MeshKind::Sphere, "Sphere"}, {engine::MeshKind::Quad, "Quad"},
              {engine::MeshKind::Zombie, "Zombie"}, {engine::MeshKind::ZombieUpper, "ZombieUpper"},
              {engine::MeshKind::ZombieLower, "ZombieLower"}, {engine::MeshKind::Gem, "Gem"},
              {engine::MeshKind::Magnet, "Magnet"}, {engine::MeshKind::Drone, "Drone"});
