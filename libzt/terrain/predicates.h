// What the terrain queries share besides the exported predicates: a
// double-precision vector over float input, and the axis rules.
#ifndef ZT_TERRAIN_PREDICATES_H
#define ZT_TERRAIN_PREDICATES_H

#include <math.h>

namespace zt_terrain {

struct Vec3 {
    double x[3];
    Vec3() : x{0, 0, 0} {}
    Vec3(double a, double b, double c) : x{a, b, c} {}
    explicit Vec3(const float *v) : x{v[0], v[1], v[2]} {}
    Vec3 operator+(const Vec3 &o) const { return {x[0] + o.x[0], x[1] + o.x[1], x[2] + o.x[2]}; }
    Vec3 operator-(const Vec3 &o) const { return {x[0] - o.x[0], x[1] - o.x[1], x[2] - o.x[2]}; }
    Vec3 operator*(double k) const { return {x[0] * k, x[1] * k, x[2] * k}; }
    double dot(const Vec3 &o) const { return x[0] * o.x[0] + x[1] * o.x[1] + x[2] * o.x[2]; }
    Vec3 cross(const Vec3 &o) const
    {
        return {x[1] * o.x[2] - x[2] * o.x[1], x[2] * o.x[0] - x[0] * o.x[2],
                x[0] * o.x[1] - x[1] * o.x[0]};
    }
    double length() const { return sqrt(dot(*this)); }
    bool isZero() const { return x[0] == 0.0 && x[1] == 0.0 && x[2] == 0.0; }
    void store(float *out) const
    {
        for (int k = 0; k < 3; k++)
            out[k] = (float)x[k];
    }
};

// The axis of the largest component in magnitude, as the projections drop
// it: when |x| <= |y|, y if |z| < |y| else z; otherwise x if |z| < |x|,
// else z.
int dropAxis(double x, double y, double z);
// The two axes kept, in order.
void keptAxes(int drop, int *i, int *j);
// The sign rule of the inclusion tests: values of magnitude above
// `significance` must all have one sign.
bool signsAgree(const double *values, int n, double significance);

} // namespace zt_terrain

#endif
