// The heading of a velocity on the ground, as agents turn to face where they go: thousands of
// agents a frame, where the C library's atan2 and remainder cost as much as the separation of a
// small crowd. The polynomial keeps within a thousandth of a degree of atan2 everywhere.
#pragma once

#include <cmath>

#include "engine/math/Math.h"

namespace engine {

/// atan2(x, z) in degrees, -180..180: 0 facing +z, 90 facing +x (the yaw of Quat::AngleAxis
/// about up). (0, 0) faces +z. Within 0.001 degrees of std::atan2 (about 1e-5 degrees).
inline float HeadingDeg(float x, float z) {
    const float ax = std::fabs(x), az = std::fabs(z);
    const float hi = ax > az ? ax : az, lo = ax > az ? az : ax;
    if (hi == 0.0f) return std::signbit(z) ? (std::signbit(x) ? -180.0f : 180.0f) : (std::signbit(x) ? -0.0f : 0.0f);
    // atan on [0, 1] by an odd minimax polynomial of degree 11, then the octant restored.
    const float t = lo / hi, t2 = t * t;
    float a =
        t * (0.99997726f +
             t2 * (-0.33262347f + t2 * (0.19354346f + t2 * (-0.11643287f + t2 * (0.05265332f + t2 * -0.01172120f)))));
    if (ax > az) a = 0.5f * kPi - a;  // past the diagonal: measured from the x axis
    if (std::signbit(z)) a = kPi - a;
    a *= kRadToDeg;
    return std::signbit(x) ? -a : a;
}

/// The angle `deg` wrapped to -180..180, exactly as std::remainder(deg, 360). The common cases
/// (already in range, or one turn out, as a heading that drifted past 180 gives) take no call:
/// within 180..720 of zero, a turn off is exact (Sterbenz), and 540 halves to even (-180).
inline float WrapDeg180(float deg) {
    if (deg >= -180.0f && deg <= 180.0f) return deg;
    if (deg > 180.0f && deg < 540.0f) return deg - 360.0f;
    if (deg < -180.0f && deg > -540.0f) return deg + 360.0f;
    return std::remainder(deg, 360.0f);
}

}  // namespace engine
