// Stateless scalar and vector helpers of the framework (CMath) and the vector rotate-towards
// they and the vector rotator build on.
//
// Conventions: y is up; angles in degrees unless a name says radians; a vector "turned by an
// angle about an axis" is the engine's Quat::AngleAxis rotation (about +y, positive turns
// +x towards -z). All arithmetic is single precision except AngleBetweenVectors360.
#pragma once

#include <cstdint>
#include <span>

#include "engine/math/Math.h"

class CRampGeneric;

namespace util {

/// Rotates `current` towards `target` by at most `max_radians_delta` and moves its length
/// towards the target's by at most `max_magnitude_delta`. When either vector is (nearly) zero
/// it moves straight towards the target by at most `max_magnitude_delta`. Never overshoots.
engine::Vec3 RotateTowards(engine::Vec3 current, engine::Vec3 target, float max_radians_delta,
                           float max_magnitude_delta);

}  // namespace util

class CMath {
public:
    /// what IsZero counts as zero
    static constexpr float ZERO_TEST_LIMIT = 0.00001f;

    // ---- scalars ------------------------------------------------------------------------

    /// Maps xcur from [x1, x2] onto [y1, y2], clamped to that output range; y1 when x1 = x2.
    /// Example: Remap(0.65, 0.3, 1, 0, 25) = 12.5.
    static float Remap(float xcur, float x1, float x2, float y1, float y2);
    /// |val| <= ZERO_TEST_LIMIT
    static bool IsZero(float val);
    /// |val| <= epsilon
    static bool IsZero(float val, float epsilon);
    /// val limited to [-lim, lim]; `limited` tells whether it had to be.
    static float LimitTwoSided(float val, float lim, bool& limited);
    /// val + addition limited to [-lim, lim] (reaching a bound counts as limited).
    static float AddAndLimitTwoSided(float val, float addition, float lim);
    /// val limited to [lower, upper]; upper wins when lower > upper.
    static float LimitValLowerUpper(float val, float lower, float upper);
    /// lower <= val < upper
    static bool CheckRangeLowerInclusiveUpperExclusive(float val, float lower, float upper);
    static bool CheckRangeLowerInclusiveUpperExclusive(int32_t val, int32_t lower, int32_t upper);
    /// lower <= val <= upper
    static bool CheckRangeLowerInclusiveUpperInclusive(float val, float lower, float upper);
    static bool CheckRangeLowerInclusiveUpperInclusive(int32_t val, int32_t lower, int32_t upper);
    /// lower <= ref < upper
    static bool IsInBound(float ref_val, float lower_val_inclusive, float upper_val_exculisive);
    /// from .. to as `signal` goes from ctrl_start to ctrl_stop, held at the ends. With
    /// ctrl_start = ctrl_stop it steps: `from` below ctrl_start, `to` from it on.
    static float LerpLimited(float from, float to, float ctrl_start, float ctrl_stop, float signal);
    /// sqrt(speed^2 * scale)
    static float GetSpeedFormScaledKineticEnergy(float speed, float scale);
    /// Heading folded by 360 keeping its sign, then (180, 360) moved down by 360: results lie
    /// in (-360, 180]. Fix180(540) = 180, Fix180(541) = -179, Fix180(-190) = -190.
    static float Fix180(float current_heading_deg);
    /// Fix180 on each component, in place.
    static void Fix180(engine::Vec3* angle_vec_deg);
    /// Fix180 on each component, as a new vector.
    static engine::Vec3 Fix180(const engine::Vec3& angle_vec_deg);

    // ---- vectors ------------------------------------------------------------------------

    /// center + (pt - center) turned by ang_deg about axis
    static engine::Vec3 RotatePointAround(engine::Vec3 pt, engine::Vec3 center, engine::Vec3 axis, float ang_deg);
    /// vec turned by ang_deg about axis, as a unit vector; zero when its length is <= 0.00001.
    static engine::Vec3 RotateVec(engine::Vec3 vec, engine::Vec3 axis, float ang_deg);
    /// vec, unchanged (`dir` is not used)
    static engine::Vec3 MakeNormal(engine::Vec3 vec, engine::Vec3 dir);
    /// up x forward
    static engine::Vec3 GetRight(engine::Vec3 up, engine::Vec3 forward);
    /// the engine's look rotation with that forward and up
    static engine::Quat ComputeQuaternion(engine::Vec3 forward, engine::Vec3 up);
    /// Angle turned from `from` to `to`, counter-clockwise about `up` in the cross-product
    /// sense, in [0, 360) degrees (computed in double). Vectors need not be unit length.
    static float AngleBetweenVectors360(engine::Vec3 from, engine::Vec3 to, engine::Vec3 up);
    /// Unsigned angle between the vectors in degrees, 0 .. 180; 0 when either is (nearly) zero.
    static float SignedAngle(engine::Vec3 from, engine::Vec3 to);
    /// acos(v1 . v2) in degrees, for unit vectors: no normalising or clamping (NaN when the
    /// dot product leaves [-1, 1]).
    static float GetAngle(engine::Vec3 v1, engine::Vec3 v2);
    /// Turns unit vector ownerDirection about `arround` by fraction t of its signed angle to
    /// commandedDirection. With a ramp, the angle is the ramp's target and the turn uses the
    /// ramp's value instead, so the turn rate is bounded. Result is a unit vector or zero.
    static engine::Vec3 InterpVec(engine::Vec3 ownerDirection, engine::Vec3 commandedDirection, engine::Vec3 arround,
                                  float t, CRampGeneric* ramp);
    /// As above with t = 1 and a ramp that must be given.
    static engine::Vec3 InterpVec(engine::Vec3 ownerDirection, engine::Vec3 commandedDirection, engine::Vec3 arround,
                                  CRampGeneric& ramp);
    /// prev turned towards curr by at most rotation_rate_deg_per_sec * time_diff_sec degrees,
    /// as a unit vector; curr itself when they (nearly) coincide about `up`.
    static engine::Vec3 FilterVec(engine::Vec3 prev_vec, engine::Vec3 curr_vec, engine::Vec3 up,
                                  float rotation_rate_deg_per_sec, float time_diff_sec);
    /// Point at `range` from the origin at a right ascension (hours, 15 degrees each, about
    /// world up from world forward) and a declination (degrees, positive towards up).
    static engine::Vec3 GetCoordinateOnCelestionSphere(float range, float rigth_assention_hour, float declanation_deg);
    /// The part of forward_vec in the plane spanned by plane_tangent and
    /// plane_up x plane_tangent (tangent and up expected orthonormal).
    static engine::Vec3 ProjectToPlane(engine::Vec3 forward_vec, engine::Vec3 plane_tangent, engine::Vec3 plane_up);
    /// target_pos expressed on the plane through plane_pos: its forward offset kept, its
    /// sideways offset limited to +-right_limit (right_limited tells whether it reached the
    /// limit), lifted dist_from_plane along plane_up.
    static engine::Vec3 GetPostionFromPlaneWithOffset(engine::Vec3 target_pos, engine::Vec3 plane_pos,
                                                      engine::Vec3 plane_forward, engine::Vec3 plane_up,
                                                      float dist_from_plane, float right_limit, bool& right_limited);
    /// distance over x and z
    static float GetXZPlaneDistance(engine::Vec3 pos1, engine::Vec3 pos2);
    /// distance over x and y
    static float GetXYPlaneDistance(engine::Vec3 pos1, engine::Vec3 pos2);
    /// distance over all three axes
    static float GetXYZDistance(engine::Vec3 pos1, engine::Vec3 pos2);
    /// Point at parametric distance 0 .. 1 along a half-sine arch of height `amplitute` (along
    /// world up) over the line start_pt .. end_point; highest at 0.5. With start = end the
    /// arch stands over that point.
    static engine::Vec3 SinusoidalPathSamplingParametricDist(engine::Vec3 start_pt, engine::Vec3 end_point,
                                                             float amplitute, float parametric_dist);
    static engine::Vec3 MultiplyVectorComponentByComponent(engine::Vec3 first_vec, engine::Vec3 other_vec);
    /// Even-odd crossing test on 2-D points; false for an empty polygon.
    static bool IsPointInPolygon(engine::Vec2 point, std::span<const engine::Vec2> polygon);
    /// Foot of the perpendicular from point on the infinite line through the segment (not
    /// clamped to it); line_start when the segment has no length.
    static engine::Vec3 ClosestPointToSegment(engine::Vec3 point, engine::Vec3 line_start, engine::Vec3 line_end);
};
