// World-space collision shapes and their exact overlap tests: what the trigger pass and the
// overlap queries run on. Plain math, no library types, so the tests can check it directly.
#pragma once

#include "engine/math/Math.h"

namespace engine {

/// Axis-aligned box, world units.
struct Aabb {
    Vec3 min;
    Vec3 max;
    bool Overlaps(const Aabb& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y && min.z <= o.max.z &&
               o.min.z <= max.z;
    }
};

/// A shape placed in the world. Spheres and capsules are both a segment swept by a radius
/// (a sphere's segment has length 0); boxes are oriented.
struct WorldShape {
    enum class Kind { Capsule, Box };
    Kind kind = Kind::Capsule;
    // capsule / sphere
    Vec3 a, b;         ///< segment ends, world units (a == b for a sphere)
    float radius = 0;  ///< world units, >= 0
    // box
    Vec3 center;                                                  ///< world units
    Vec3 axis[3] = {Vec3::Right(), Vec3::Up(), Vec3::Forward()};  ///< unit, orthogonal
    Vec3 half;                                                    ///< half extents along the axes, world units, >= 0

    static WorldShape Sphere(Vec3 c, float r) { return Capsule(c, c, r); }
    static WorldShape Capsule(Vec3 a, Vec3 b, float r) {
        WorldShape s;
        s.kind = Kind::Capsule;
        s.a = a;
        s.b = b;
        s.radius = r;
        return s;
    }
    static WorldShape Box(Vec3 center, Quat rotation, Vec3 half_extents);
};

Aabb BoundsOf(const WorldShape& s);
/// true when the two shapes touch or overlap (closed sets)
bool ShapesOverlap(const WorldShape& s, const WorldShape& t);

/// squared distance between segments [p1, q1] and [p2, q2]
float SegmentSegmentDistanceSq(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2);
/// the point of the box nearest to `p` (p itself when inside)
Vec3 ClosestPointOnBox(const WorldShape& box, Vec3 p);

}  // namespace engine
