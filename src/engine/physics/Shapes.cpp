// Exact overlap tests between spheres, capsules and oriented boxes (closest points, separating axes).
#include "engine/physics/Shapes.h"

#include <cmath>

namespace engine {

namespace {

Vec3 Min(Vec3 a, Vec3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vec3 Max(Vec3 a, Vec3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

// Yields about 0 for a point inside the box, since its closest point is then the point itself; a
// radius test against it therefore also catches full containment.
float PointBoxDistanceSq(const WorldShape& box, Vec3 p) {
    Vec3 d = ClosestPointOnBox(box, p) - p;
    return d.SqrLength();
}

/// The segment crosses the box (slab test in the box's frame).
bool SegmentHitsBox(const WorldShape& box, Vec3 p, Vec3 q) {
    // The stretch of the segment inside the slabs handled so far. With half extent 1, a run from
    // -3 to 3 on one axis enters at 2/6 and leaves at 4/6; the box is missed once the stretch is
    // empty.
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 3; ++i) {
        float start = Dot(p - box.center, box.axis[i]);
        float delta = Dot(q - p, box.axis[i]);
        float h = (&box.half.x)[i];
        // Parallel to this slab, so dividing by delta would blow up; the start alone decides.
        if (std::fabs(delta) < 1e-12f) {
            if (start < -h || start > h) return false;
            continue;
        }
        float ta = (-h - start) / delta, tb = (h - start) / delta;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

bool CapsuleBox(const WorldShape& cap, const WorldShape& box) {
    const float r2 = cap.radius * cap.radius;
    // Settles a core segment passing through the box, even at radius 0, where the search would
    // have to land on a distance of exactly 0.
    if (SegmentHitsBox(box, cap.a, cap.b)) return true;
    // The squared distance from a point moving along the segment to a convex box is convex
    // in the segment parameter, so a golden-section search finds its minimum.
    float lo = 0.0f, hi = 1.0f;
    // With this ratio one inner point of each interval is reused in the next, so a round costs one
    // new distance. Forty rounds shrink the interval to about 4e-9.
    constexpr float kInvPhi = 0.6180339887f;
    auto at = [&](float t) { return PointBoxDistanceSq(box, cap.a + (cap.b - cap.a) * t); };
    float x1 = hi - (hi - lo) * kInvPhi, x2 = lo + (hi - lo) * kInvPhi;
    float f1 = at(x1), f2 = at(x2);
    for (int i = 0; i < 40; ++i) {
        if (f1 <= r2 || f2 <= r2) return true;
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - (hi - lo) * kInvPhi;
            f1 = at(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + (hi - lo) * kInvPhi;
            f2 = at(x2);
        }
    }
    // The search samples only inside the segment, so the ends, where the minimum often lies, are
    // tested here.
    return std::min({f1, f2, at(0.0f), at(1.0f)}) <= r2;
}

bool BoxBox(const WorldShape& a, const WorldShape& b) {
    // Separating axis test over the 15 candidate axes.
    float r[3][3], abs_r[3][3];
    constexpr float kEps = 1e-6f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = Dot(a.axis[i], b.axis[j]);
            // For nearly parallel edges the cross-product axis shrinks to almost zero, and
            // rounding could then report a false gap. The padding leans towards overlap instead.
            abs_r[i][j] = std::fabs(r[i][j]) + kEps;
        }
    Vec3 d = b.center - a.center;
    float t[3] = {Dot(d, a.axis[0]), Dot(d, a.axis[1]), Dot(d, a.axis[2])};
    const float* ha = &a.half.x;
    const float* hb = &b.half.x;
    for (int i = 0; i < 3; ++i) {
        float ra = ha[i];
        // Reach of b along a's axis. A cube of half extent 1 turned 45 degrees about another axis
        // reaches 0.707 + 0.707 = 1.414.
        float rb = hb[0] * abs_r[i][0] + hb[1] * abs_r[i][1] + hb[2] * abs_r[i][2];
        if (std::fabs(t[i]) > ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = ha[0] * abs_r[0][j] + ha[1] * abs_r[1][j] + ha[2] * abs_r[2][j];
        float rb = hb[j];
        if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + rb) return false;
    }
    // Axes made by crossing an edge of a with an edge of b. They are not normalised: both sides of
    // the comparison scale alike.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = ha[i1] * abs_r[i2][j] + ha[i2] * abs_r[i1][j];
            float rb = hb[j1] * abs_r[i][j2] + hb[j2] * abs_r[i][j1];
            float dist = std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]);
            if (dist > ra + rb) return false;
        }
    }
    return true;
}

}  // namespace

WorldShape WorldShape::Box(Vec3 center, Quat rotation, Vec3 half_extents) {
    WorldShape s;
    s.kind = Kind::Box;
    s.center = center;
    s.axis[0] = rotation * Vec3::Right();
    s.axis[1] = rotation * Vec3::Up();
    s.axis[2] = rotation * Vec3::Forward();
    // Mirrored extents describe the same box, and the clamp in ClosestPointOnBox needs -h <= h.
    s.half = {std::fabs(half_extents.x), std::fabs(half_extents.y), std::fabs(half_extents.z)};
    return s;
}

Aabb BoundsOf(const WorldShape& s) {
    if (s.kind == WorldShape::Kind::Capsule) {
        Vec3 r{s.radius, s.radius, s.radius};
        return {Min(s.a, s.b) - r, Max(s.a, s.b) + r};
    }
    Vec3 e;
    for (int k = 0; k < 3; ++k) {
        float sum = 0;
        // Half extents (2, 1, 1) turned 90 degrees about Y give world extents (1, 1, 2).
        for (int i = 0; i < 3; ++i) sum += std::fabs((&s.axis[i].x)[k]) * (&s.half.x)[i];
        (&e.x)[k] = sum;
    }
    return {s.center - e, s.center + e};
}

Vec3 ClosestPointOnBox(const WorldShape& box, Vec3 p) {
    Vec3 d = p - box.center;
    Vec3 out = box.center;
    for (int i = 0; i < 3; ++i) {
        float h = (&box.half.x)[i];
        float dist = std::clamp(Dot(d, box.axis[i]), -h, h);
        out += box.axis[i] * dist;
    }
    return out;
}

float SegmentSegmentDistanceSq(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2) {
    // Closest points of two segments (Ericson, Real-Time Collision Detection, 5.1.9).
    constexpr float kEps = 1e-12f;
    Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
    float s = 0, t = 0;
    if (a <= kEps && e <= kEps) return r.SqrLength();
    if (a <= kEps) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        float c = Dot(d1, r);
        if (e <= kEps) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            float b = Dot(d1, d2);
            float denom = a * e - b * b;
            // Parallel segments have no unique closest pair, so s starts at 0 and t follows from
            // it.
            s = denom > kEps ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                // Clamping t moves the second point, so s is solved again. For (0,0,0)-(4,0,0) and
                // (1,1,0)-(2,3,0), s = 0.125 gives t = -0.5; with t = 0, s becomes 0.25 and the
                // squared distance 1, not 1.25.
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    Vec3 c1 = p1 + d1 * s, c2 = p2 + d2 * t;
    return (c1 - c2).SqrLength();
}

bool ShapesOverlap(const WorldShape& s, const WorldShape& t) {
    using K = WorldShape::Kind;
    if (s.kind == K::Capsule && t.kind == K::Capsule) {
        float r = s.radius + t.radius;
        return SegmentSegmentDistanceSq(s.a, s.b, t.a, t.b) <= r * r;
    }
    if (s.kind == K::Box && t.kind == K::Box) return BoxBox(s, t);
    const WorldShape& cap = s.kind == K::Capsule ? s : t;
    const WorldShape& box = s.kind == K::Capsule ? t : s;
    // A sphere needs one distance, not the search; Sphere stores the same centre in both ends, so
    // exact equality works.
    if (cap.a == cap.b) return PointBoxDistanceSq(box, cap.a) <= cap.radius * cap.radius;
    return CapsuleBox(cap, box);
}

}  // namespace engine
