// The constants and tolerances that differ between the single- and
// double-precision forms of the math types.
#ifndef QV_MATH_FPTRAITS_H
#define QV_MATH_FPTRAITS_H

#include <ztTolerance.h>

template <class T> struct ztFP;

template <> struct ztFP<float> {
    static float epsilon() { return ztEpsilon; }
    static float eta() { return ztEta; }
    static constexpr float pi = 3.1415927f;
    // Replaces an exactly-zero pivot of the LU decomposition.
    static constexpr float tinyPivot = 1e-20f;
    // The power that turns det = k^3 into 1 / k^2.
    static constexpr float orthoPower = -0.6666667f;
};

template <> struct ztFP<double> {
    static double epsilon() { return ztEpsilond; }
    static double eta() { return ztEtad; }
    static constexpr double pi = 3.141592653589793;
    static constexpr double tinyPivot = 1e-40;
    static constexpr double orthoPower = -2.0 / 3.0;
};

// The factor that normalisation applies to a vector shorter than eta: the
// single-precision 3.4028235e37 in both precisions.
constexpr float ztHugeScale = 3.4028235e37f;

#endif
