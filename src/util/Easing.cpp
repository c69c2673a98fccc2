// The easing polynomials, evaluated in single precision term by term as written, so that
// integer coefficients summing to 1 give exactly 1 at t = 1.
#include "util/Easing.h"

namespace {
// These powers are plain products, so an argument of exactly 0 or 1 comes back exact and the end
// values of the curves depend on their coefficients alone.
float Sq(float t) { return t * t; }
float Cu(float t) { return t * t * t; }
float Qa(float t) { return t * t * t * t; }
float Qi(float t) { return t * t * t * t * t; }
}  // namespace

float Easing::InQuadratic(float t) { return Sq(t); }
float Easing::InCubic(float t) { return Cu(t); }
float Easing::InQuartic(float t) { return Qa(t); }
float Easing::InQuintic(float t) { return Qi(t); }
// This is 1 - (1 - t)^3 multiplied out: at t = 0.5 it gives 0.125 - 0.75 + 1.5 = 0.875.
float Easing::OutCubic(float t) { return Cu(t) - 3.0f * Sq(t) + 3.0f * t; }
float Easing::OutQuartic(float t) { return -Qa(t) + 4.0f * Cu(t) - 6.0f * Sq(t) + 4.0f * t; }
float Easing::OutQuintic(float t) { return Qi(t) - 5.0f * Qa(t) + 10.0f * Cu(t) - 10.0f * Sq(t) + 5.0f * t; }
float Easing::OutCubicSmall(float t) { return -1.25f * Qi(t) + 3.0f * Qa(t) - 2.5f * Cu(t) + 1.75f * t; }
float Easing::InOutCubic(float t) { return (3.0f - 2.0f * t) * Sq(t); }
// Slope and curvature are both zero at 0 and 1, whereas InOutCubic only has zero slope there. Both
// pass through 0.5 at t = 0.5.
float Easing::InOutQuintic(float t) { return ((6.0f * t - 15.0f) * t + 10.0f) * Cu(t); }
float Easing::OutInCubic(float t) { return 4.0f * Cu(t) - 6.0f * Sq(t) + 3.0f * t; }
float Easing::OutInQuartic(float t) { return 6.0f * Cu(t) - 9.0f * Sq(t) + 4.0f * t; }
// Dips to its lowest value, -0.25, at t = 0.5. BackOutCubic is its mirror, 1 - BackInCubic(1 - t),
// and peaks at 1.25.
float Easing::BackInCubic(float t) { return 4.0f * Cu(t) - 3.0f * Sq(t); }
float Easing::BackInQuartic(float t) { return 2.0f * Qa(t) + 2.0f * Cu(t) - 3.0f * Sq(t); }
float Easing::BackOutCubic(float t) { return 4.0f * Cu(t) - 9.0f * Sq(t) + 6.0f * t; }
float Easing::BackOutQuartic(float t) { return -2.0f * Qa(t) + 10.0f * Cu(t) - 15.0f * Sq(t) + 8.0f * t; }
float Easing::ElasticOutSmall(float t) {
    return 33.0f * Qi(t) - 106.0f * Qa(t) + 126.0f * Cu(t) - 67.0f * Sq(t) + 15.0f * t;
}
float Easing::ElasticOutBig(float t) {
    return 56.0f * Qi(t) - 175.0f * Qa(t) + 200.0f * Cu(t) - 100.0f * Sq(t) + 20.0f * t;
}
// Mirror of ElasticOutSmall, 1 - ElasticOutSmall(1 - t), as ElasticInBig is of ElasticOutBig;
// change the coefficients of a pair together.
float Easing::ElasticInSmall(float t) { return 33.0f * Qi(t) - 59.0f * Qa(t) + 32.0f * Cu(t) - 5.0f * Sq(t); }
float Easing::ElasticInBig(float t) { return 56.0f * Qi(t) - 105.0f * Qa(t) + 60.0f * Cu(t) - 10.0f * Sq(t); }
