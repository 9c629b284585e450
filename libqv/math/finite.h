// Whether the values a bound is built from are finite numbers. A point,
// box, sphere or cylinder with a coordinate (or size) that is infinite or
// not a number contributes nothing to a bound, so that one bad vertex
// cannot spoil every bound above it.
#ifndef QV_MATH_FINITE_H
#define QV_MATH_FINITE_H

#include <ztBox.h>
#include <ztCylinder.h>

#include <cmath>

namespace qvfinite {

// x - x is 0 for every finite x and not a number otherwise: one
// subtraction and one comparison per coordinate, without branches.
template <class V> inline bool point(const V &p)
{
    return (p[0] - p[0]) + (p[1] - p[1]) + (p[2] - p[2]) == 0;
}

inline bool box(const ztBox &b) { return point(b.min) && point(b.max); }

template <class S> inline bool sphere(const S &s)
{
    return point(s.center) && std::isfinite(s.radius);
}

inline bool cylinder(const ztCylinder &c)
{
    return point(c.center) && point(c.axis) && std::isfinite(c.radius) &&
           std::isfinite(c.halfLength);
}

} // namespace qvfinite

#endif
