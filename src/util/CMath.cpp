// Scalar and vector helpers of CMath, and the rotate-towards used by the vector rotator.
#include "util/CMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "util/Ramps.h"

using engine::Quat;
using engine::Vec2;
using engine::Vec3;

namespace {
// The framework's degrees-per-radian factor; kept as its own constant (not 180/pi) so angles
// match the values gameplay was tuned with to the last digit.
constexpr float kDegPerRad = 57.29578f;
// Below this length a vector has no usable direction.
constexpr float kMinLength = 0.00001f;
}  // namespace

namespace util {

// Direction and length are treated separately: the direction turns by at most max_radians_delta,
// the length changes by at most max_magnitude_delta, and the two are multiplied at the end.
Vec3 RotateTowards(Vec3 current, Vec3 target, float max_radians_delta, float max_magnitude_delta) {
    const float cur_len = current.Length();
    const float tgt_len = target.Length();
    if (cur_len <= kMinLength || tgt_len <= kMinLength)
        return engine::MoveTowards(current, target, std::max(max_magnitude_delta, 0.0f));

    const Vec3 cur_dir = current / cur_len;
    const Vec3 tgt_dir = target / tgt_len;
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // gives NaN; the clamp prevents that.
    const float angle = std::acos(std::clamp(engine::Dot(cur_dir, tgt_dir), -1.0f, 1.0f));

    // When the remaining angle is within the limit, the target direction is taken exactly, so the
    // turn never overshoots.
    Vec3 dir = tgt_dir;
    if (angle > max_radians_delta) {
        Vec3 axis = engine::Cross(cur_dir, tgt_dir);
        if (axis.SqrLength() < 1e-12f) {
            // Opposite vectors: every plane through both is as good; take one that exists.
            axis = engine::Cross(cur_dir, Vec3::Up());
            // A current direction along Up has no cross product with Up either; Right is then
            // perpendicular to it.
            if (axis.SqrLength() < 1e-12f) axis = engine::Cross(cur_dir, Vec3::Right());
        }
        // The limit is in radians while AngleAxis takes degrees.
        dir = Quat::AngleAxis(max_radians_delta * engine::kRadToDeg, axis) * cur_dir;
    }
    const float step = std::max(max_magnitude_delta, 0.0f);
    // From length 1 towards 4 with step 2, the difference 3 is cut to 2 and gives 3; with step 5
    // it lands on 4.
    const float new_len = cur_len + std::clamp(tgt_len - cur_len, -step, step);
    return dir * new_len;
}

}  // namespace util

// ---- scalars -----------------------------------------------------------------------------

float CMath::Remap(float xcur, float x1, float x2, float y1, float y2) {
    // An empty input range would divide by zero, so it maps everything to y1.
    if (x1 == x2) return y1;
    // Remap(5, 0, 10, 100, 200) gives 150, and an input of 15 stops at 200. A reversed input range
    // works too, because both differences change sign.
    return y1 + (y2 - y1) * engine::Clamp01((xcur - x1) / (x2 - x1));
}

bool CMath::IsZero(float val) { return std::fabs(val) <= ZERO_TEST_LIMIT; }

bool CMath::IsZero(float val, float epsilon) { return std::fabs(val) <= epsilon; }

// lim is a magnitude and must not be negative. The flag reports a real cut only: with lim 5, a
// value of 7 gives 5 and true, while exactly 5 gives 5 and false.
float CMath::LimitTwoSided(float val, float lim, bool& limited) {
    limited = true;
    if (val > lim) return lim;
    if (val < -lim) return -lim;
    limited = false;
    return val;
}

// The limit applies to the sum, not to the addition: 8 + 5 with lim 10 gives 10.
float CMath::AddAndLimitTwoSided(float val, float addition, float lim) {
    const float v = val + addition;
    if (v >= lim) return lim;
    if (v <= -lim) return -lim;
    return v;
}

// Expects lower <= upper. With crossed bounds the upper test wins where both apply: 3 with lower 5
// and upper 2 gives 2.
float CMath::LimitValLowerUpper(float val, float lower, float upper) {
    if (val > upper) return upper;
    if (val < lower) return lower;
    return val;
}

// Half-open ranges can be laid end to end without overlap: 10 belongs to [10, 20) and not to [0,
// 10).
bool CMath::CheckRangeLowerInclusiveUpperExclusive(float val, float lower, float upper) {
    return lower <= val && val < upper;
}

bool CMath::CheckRangeLowerInclusiveUpperExclusive(int32_t val, int32_t lower, int32_t upper) {
    return lower <= val && val < upper;
}

bool CMath::CheckRangeLowerInclusiveUpperInclusive(float val, float lower, float upper) {
    return lower <= val && val <= upper;
}

bool CMath::CheckRangeLowerInclusiveUpperInclusive(int32_t val, int32_t lower, int32_t upper) {
    return lower <= val && val <= upper;
}

bool CMath::IsInBound(float ref_val, float lower_val_inclusive, float upper_val_exculisive) {
    return lower_val_inclusive <= ref_val && ref_val < upper_val_exculisive;
}

float CMath::LerpLimited(float from, float to, float ctrl_start, float ctrl_stop, float signal) {
    // An empty control span would give 0/0 at signal == ctrl_start; the step is what the
    // formula tends to on either side.
    if (ctrl_start == ctrl_stop) return signal < ctrl_start ? from : to;
    // from 0, to 100 and a control span of 2 to 4 give 50 at signal 3; outside the span the result
    // stays at the nearer end.
    return from + (to - from) * engine::Clamp01((signal - ctrl_start) / (ctrl_stop - ctrl_start));
}

// Kinetic energy grows with the square of speed, so scaling the energy by 0.25 halves the speed:
// 10 becomes 5. The sign of the speed is lost, and scale must not be negative.
float CMath::GetSpeedFormScaledKineticEnergy(float speed, float scale) { return std::sqrt(speed * speed * scale); }

float CMath::Fix180(float current_heading_deg) {
    // Whole turns are removed first. For a heading of 630 this leaves 270, which the next line
    // turns into -90; 180 stays 180.
    const float h = std::fmod(current_heading_deg, 360.0f);
    return h > 180.0f ? h - 360.0f : h;
}

// Changes the vector in place, so the pointer must not be null; the overload below returns a new
// vector instead.
void CMath::Fix180(Vec3* angle_vec_deg) {
    angle_vec_deg->x = Fix180(angle_vec_deg->x);
    angle_vec_deg->y = Fix180(angle_vec_deg->y);
    angle_vec_deg->z = Fix180(angle_vec_deg->z);
}

Vec3 CMath::Fix180(const Vec3& angle_vec_deg) {
    return {Fix180(angle_vec_deg.x), Fix180(angle_vec_deg.y), Fix180(angle_vec_deg.z)};
}

// ---- vectors -----------------------------------------------------------------------------

Vec3 CMath::RotatePointAround(Vec3 pt, Vec3 center, Vec3 axis, float ang_deg) {
    // The point is moved so that the centre is the origin, turned, and moved back: (3, 0, 0)
    // turned 180 degrees about Up around (1, 0, 0) lands on (-1, 0, 0).
    return center + Quat::AngleAxis(ang_deg, axis) * (pt - center);
}

// The result has length 1 whatever the input's length, or is zero for a vector too short to have a
// direction. Callers that need a length multiply it in afterwards.
Vec3 CMath::RotateVec(Vec3 vec, Vec3 axis, float ang_deg) {
    const Vec3 turned = Quat::AngleAxis(ang_deg, axis) * vec;
    const float len = turned.Length();
    return len > kMinLength ? turned / len : Vec3{};
}

Vec3 CMath::MakeNormal(Vec3 vec, Vec3 /*dir*/) { return vec; }

// The order of the operands sets the side: up (0, 1, 0) and forward (0, 0, 1) give (1, 0, 0). The
// result has length 1 only for perpendicular unit vectors.
Vec3 CMath::GetRight(Vec3 up, Vec3 forward) { return engine::Cross(up, forward); }

Quat CMath::ComputeQuaternion(Vec3 forward, Vec3 up) { return Quat::LookRotation(forward, up); }

float CMath::AngleBetweenVectors360(Vec3 from, Vec3 to, Vec3 up) {
    // Double precision keeps nearly parallel vectors from snapping to 0 or 180 too early.
    const double fx = from.x, fy = from.y, fz = from.z;
    const double tx = to.x, ty = to.y, tz = to.z;
    const double cx = fy * tz - fz * ty, cy = fz * tx - fx * tz, cz = fx * ty - fy * tx;
    const double cross_len = std::sqrt(cx * cx + cy * cy + cz * cz);
    const double dot = fx * tx + fy * ty + fz * tz;
    // Both arguments contain the product of the two lengths, so it cancels and the inputs need not
    // be unit vectors. The angle is 0 to 180 degrees at this point.
    double a = std::atan2(cross_len, dot);
    // The side of the turn as seen from up decides the sign, and negative angles then wrap by 360.
    // With up (0, 1, 0), going from (0, 0, 1) to (1, 0, 0) gives 90 and the reverse gives 270.
    if (cx * up.x + cy * up.y + cz * up.z < 0.0) a = -a;
    double degrees = a * 360.0 / (2.0 * std::numbers::pi);
    if (degrees < 0.0) degrees += 360.0;
    const float result = static_cast<float>(degrees);
    // A turn a hair short of a full circle rounds up to 360 in float: that is no turn at all.
    return result >= 360.0f ? 0.0f : result;
}

// The result runs from 0 to 180 and is the same with the arguments swapped. Dividing by both
// lengths allows vectors of any size, and ones too short to divide by give 0.
float CMath::SignedAngle(Vec3 from, Vec3 to) {
    const float denom = std::sqrt(from.SqrLength() * to.SqrLength());
    if (denom < 1e-15f) return 0.0f;
    return std::acos(std::clamp(engine::Dot(from, to) / denom, -1.0f, 1.0f)) * kDegPerRad;
}

// The dot product is used directly as the cosine, so both vectors must have length 1.
float CMath::GetAngle(Vec3 v1, Vec3 v2) { return std::acos(engine::Dot(v1, v2)) * kDegPerRad; }

Vec3 CMath::InterpVec(Vec3 ownerDirection, Vec3 commandedDirection, Vec3 arround, float t, CRampGeneric* ramp) {
    float alpha = std::acos(std::clamp(engine::Dot(ownerDirection, commandedDirection), -1.0f, 1.0f)) * kDegPerRad;
    // Makes the angle negative when the way from owner to commanded runs against a positive turn
    // about arround. Owner (0, 0, 1), commanded (1, 0, 0) and arround (0, 1, 0) give +90, so t =
    // 0.5 turns by 45 degrees.
    if (engine::Dot(ownerDirection, engine::Cross(commandedDirection, arround)) < 0.0f) alpha = -alpha;
    if (ramp != nullptr) {
        // The target is set before Update so that the ramp works with the present angle; its
        // output then replaces that angle.
        ramp->SetTargetVal(alpha);
        alpha = ramp->Update();
    }
    return RotateVec(ownerDirection, arround, alpha * t);
}

Vec3 CMath::InterpVec(Vec3 ownerDirection, Vec3 commandedDirection, Vec3 arround, CRampGeneric& ramp) {
    // With t at 1 the ramp alone decides how much of the angle is turned.
    return InterpVec(ownerDirection, commandedDirection, arround, 1.0f, &ramp);
}

Vec3 CMath::FilterVec(Vec3 prev_vec, Vec3 curr_vec, Vec3 up, float rotation_rate_deg_per_sec, float time_diff_sec) {
    const float a = AngleBetweenVectors360(prev_vec, curr_vec, up);
    // Nearly aligned vectors have no usable cross product to turn about, so curr_vec is returned
    // with its own length; the path below returns a unit vector.
    if (std::fabs(a) <= kMinLength) return curr_vec;
    // Turning about prev x curr always heads the short way towards curr, so only the size of
    // the angle matters here.
    float b = a >= 180.0f ? 360.0f - a : a;
    // At 90 degrees per second and a step of 0.02 seconds the limit is 1.8 degrees. A turn of 270
    // is first folded to 90 and then cut to 1.8.
    const float limit = rotation_rate_deg_per_sec * time_diff_sec;
    if (std::fabs(b) > limit) b = b < 0.0f ? -limit : limit;
    return RotateVec(prev_vec, engine::Cross(prev_vec, curr_vec), b);
}

Vec3 CMath::GetCoordinateOnCelestionSphere(float range, float rigth_assention_hour, float declanation_deg) {
    // 24 hours make a full circle, so one hour is 15 degrees: 6 hours at declination 0 points
    // along (1, 0, 0).
    const Vec3 v = RotateVec(Vec3::Forward(), Vec3::Up(), rigth_assention_hour * 15.0f);
    // The axis is the right-hand side of v, about which a positive angle would tip it down; the
    // minus sign makes positive declinations rise towards Up.
    const Vec3 w = RotateVec(v, engine::Cross(Vec3::Up(), v), -declanation_deg);
    return w * range;
}

// Adds the parts of the vector along two in-plane axes, which drops the part along plane_up. The
// tangent and up must be perpendicular unit vectors: (1, 5, 2) with tangent (0, 0, 1) and up (0,
// 1, 0) gives (1, 0, 2).
Vec3 CMath::ProjectToPlane(Vec3 forward_vec, Vec3 plane_tangent, Vec3 plane_up) {
    const Vec3 n = engine::Cross(plane_up, plane_tangent);
    return plane_tangent * engine::Dot(forward_vec, plane_tangent) + n * engine::Dot(forward_vec, n);
}

Vec3 CMath::GetPostionFromPlaneWithOffset(Vec3 target_pos, Vec3 plane_pos, Vec3 plane_forward, Vec3 plane_up,
                                          float dist_from_plane, float right_limit, bool& right_limited) {
    const Vec3 r = engine::Cross(plane_up, plane_forward);
    const Vec3 d = target_pos - plane_pos;
    float s = engine::Dot(d, r);
    // Reaching the limit exactly already counts as limited here, unlike in LimitTwoSided.
    right_limited = std::fabs(s) >= right_limit;
    if (s > right_limit) s = right_limit;
    if (s < -right_limit) s = -right_limit;
    // The target's own height over the plane is replaced by dist_from_plane. For a plane at the
    // origin with forward z and up y, target (7, 9, 4), limit 5 and distance 2 give (5, 2, 4).
    return plane_pos + plane_forward * engine::Dot(d, plane_forward) + r * s + plane_up * dist_from_plane;
}

float CMath::GetXZPlaneDistance(Vec3 pos1, Vec3 pos2) {
    const float dx = pos1.x - pos2.x, dz = pos1.z - pos2.z;
    return std::sqrt(dx * dx + dz * dz);
}

float CMath::GetXYPlaneDistance(Vec3 pos1, Vec3 pos2) {
    const float dx = pos1.x - pos2.x, dy = pos1.y - pos2.y;
    return std::sqrt(dx * dx + dy * dy);
}

float CMath::GetXYZDistance(Vec3 pos1, Vec3 pos2) { return (pos1 - pos2).Length(); }

Vec3 CMath::SinusoidalPathSamplingParametricDist(Vec3 start_pt, Vec3 end_point, float amplitute,
                                                 float parametric_dist) {
    const Vec3 line = end_point - start_pt;
    const float len = line.Length();
    const Vec3 dir = len <= kMinLength ? Vec3{} : line / len;
    const float k = len * parametric_dist;
    // k / len is parametric_dist; only a zero-length line, where it would be 0 / 0, needs it
    // spelled out.
    const float phase = len > 0.0f ? engine::kPi * k / len : engine::kPi * parametric_dist;
    // The sine adds height that is zero at both ends and largest halfway: a length of 10,
    // amplitute 2 and parametric_dist 0.5 give the midpoint raised by 2.
    return start_pt + dir * k + Vec3::Up() * (amplitute * std::sin(phase));
}

Vec3 CMath::MultiplyVectorComponentByComponent(Vec3 first_vec, Vec3 other_vec) {
    return engine::Scale(first_vec, other_vec);
}

bool CMath::IsPointInPolygon(Vec2 point, std::span<const Vec2> polygon) {
    bool inside = false;
    const size_t n = polygon.size();
    // Starting j at the last point makes the closing edge the first one tested, so the polygon
    // need not repeat its first point. Each edge crossed to the right of the point flips the
    // result, and an odd count means inside. For an empty polygon n - 1 wraps, but the loop never
    // runs.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec2 pi = polygon[i];
        const Vec2 pj = polygon[j];
        // The first test guarantees pj.y != pi.y, so the division is safe.
        if ((point.y < pj.y) != (point.y < pi.y) && point.x - pi.x < (pj.x - pi.x) * (point.y - pi.y) / (pj.y - pi.y))
            inside = !inside;
    }
    return inside;
}

Vec3 CMath::ClosestPointToSegment(Vec3 point, Vec3 line_start, Vec3 line_end) {
    const Vec3 e = line_end - line_start;
    const float ee = engine::Dot(e, e);
    // Equal end points leave no direction to project on and would divide by zero.
    if (ee == 0.0f) return line_start;
    return line_start + e * (engine::Dot(point - line_start, e) / ee);
}
