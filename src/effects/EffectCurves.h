#pragma once

// The curves the notices and painters move along.

#include <cmath>
#include <numbers>

namespace EffectCurves {

// A cubic Bezier from (0,0) to (1,1) with the two given control points,
// solved for x by bisection (as precise as a frame needs).
inline double cubic(double a, double b, double c, double d, double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    auto eval = [](double p1, double p2, double m) {
        return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        const double x = eval(a, c, mid);
        if (std::abs(t - x) < 1e-6)
            return eval(b, d, mid);
        if (x < t)
            lo = mid;
        else
            hi = mid;
    }
    return eval(b, d, (lo + hi) / 2);
}

inline double easeOut(double t) { return cubic(0, 0, 0.58, 1, t); }
inline double easeOutBack(double t) { return cubic(0.175, 0.885, 0.32, 1.275, t); }

inline double elasticOut(double t, double period)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    const double s = period / 4;
    return std::pow(2.0, -10 * t) * std::sin((t - s) * (2 * std::numbers::pi) / period) + 1;
}

inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double frac(double v) { return v - std::floor(v); }

} // namespace EffectCurves
