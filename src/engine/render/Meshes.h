// Procedural meshes the renderer draws: a few solids built once on the CPU as flat-shaded
// triangle lists (position and normal per vertex), so the game needs no model files.
#pragma once

#include <vector>

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"

namespace engine {

/// Local units: every mesh fits a 1x1x1 box centred on the origin, +y up, except the capsule
/// (radius 0.5, height 2, as a standing figure) and the quad (1x1 on the xz plane, facing +y).
enum class MeshKind {
    Box,
    Cylinder,  ///< radius 0.5, height 1, along y
    Blade,     ///< a saw disc on the xz plane: radius 0.5, 0.1 thick, 16 raked teeth, a raised hub
    Capsule,   ///< radius 0.5, height 2, along y
    Sphere,    ///< radius 0.5
    Quad,      ///< 1x1 on the xz plane, facing +y (floors)
    Count
};

struct MeshVertex {
    Vec3 position;
    Vec3 normal;  ///< unit length
};

/// The triangles of a mesh, three vertices each, counter-clockwise seen from outside.
std::vector<MeshVertex> BuildMesh(MeshKind kind);

}  // namespace engine

SA_ENUM_NAMES(engine::MeshKind, {engine::MeshKind::Box, "Box"}, {engine::MeshKind::Cylinder, "Cylinder"},
              {engine::MeshKind::Blade, "Blade"}, {engine::MeshKind::Capsule, "Capsule"},
              {engine::MeshKind::Sphere, "Sphere"}, {engine::MeshKind::Quad, "Quad"});
