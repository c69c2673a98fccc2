// Polynomial easing curves on [0, 1] for UI animations. Every curve maps 0 to 0 and 1 to 1;
// the back and elastic curves leave [0, 1] in between (BackInCubic(0.25) = -0.125).
#pragma once

class Easing {
public:
    static float InQuadratic(float t);
    static float InCubic(float t);
    static float InQuartic(float t);
    static float InQuintic(float t);
    static float OutCubic(float t);
    static float OutQuartic(float t);
    static float OutQuintic(float t);
    /// an out-cubic that overshoots slightly before settling
    static float OutCubicSmall(float t);
    static float InOutCubic(float t);
    static float InOutQuintic(float t);
    static float OutInCubic(float t);
    static float OutInQuartic(float t);
    static float BackInCubic(float t);
    static float BackInQuartic(float t);
    static float BackOutCubic(float t);
    static float BackOutQuartic(float t);
    static float ElasticOutSmall(float t);
    static float ElasticOutBig(float t);
    static float ElasticInSmall(float t);
    static float ElasticInBig(float t);
};
