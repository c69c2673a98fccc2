// Horizontal-plane (x, z) vector helpers: y is ignored throughout.
#pragma once

#include <cmath>

#include "engine/math/Math.h"

class VectorMath {
public:
    /// lhs.x rhs.x + lhs.z rhs.z
    static float DotXZ(engine::Vec3 lhs, engine::Vec3 rhs) { return lhs.x * rhs.x + lhs.z * rhs.z; }

    /// x^2 + z^2
    static float SqrMagnitudeXZ(engine::Vec3 nonUnitVec) {
        return nonUnitVec.x * nonUnitVec.x + nonUnitVec.z * nonUnitVec.z;
    }

    /// d |d| with d = DotXZ(unitVec, nonUnitVec): the squared projection, signed.
    static float SignedSqrDotXZ(engine::Vec3 unitVec, engine::Vec3 nonUnitVec) {
        const float d = DotXZ(unitVec, nonUnitVec);
        return d * std::fabs(d);
    }

    /// Signed squared cosine of the horizontal angle between a unit vector and any vector:
    /// 1 straight ahead, 0 sideways, -1 behind. Avoids a square root, for cheap cone tests.
    /// A vector with no horizontal extent has no direction and gives 0.
    static float DirectionTestXZ(engine::Vec3 unitVec, engine::Vec3 nonUnitVec) {
        const float m = SqrMagnitudeXZ(nonUnitVec);
        if (m == 0.0f) return 0.0f;
        const float d = DotXZ(unitVec, nonUnitVec);
        return 1.0f - (m - d * std::fabs(d)) / m;
    }
};
