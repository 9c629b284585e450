/* The common body of the quaternion value types ztQuat and ztQuatd.
 * C++ only: the C view of each quaternion is the plain struct of its
 * four components (x, y, z, then the scalar w) in its own header. */
#ifndef ZT_QUATBASE_H
#define ZT_QUATBASE_H

#include <ztBase.h>

#ifdef __cplusplus

/* D is the concrete quaternion class, T its element and V4 the 4-vector
 * it extends (its vector operations apply to quaternions too). A rotation
 * by angle a about the unit axis u is (u sin(a/2), cos(a/2)); angles are
 * in degrees. Every operation reads all of its inputs before it stores,
 * so the destination may be one of them. */
template <class D, class T, class V4> class ztQuatBase : public V4 {
public:
    using V4::V4;
    ztQuatBase() = default;

    /* Rotation about an axis, normalised here; a zero axis gives the
     * identity (0, 0, 0, 1). */
    void makeRot(T degrees, T x, T y, T z);
    /* Angle and unit axis of a unit quaternion; 0 degrees about (0, 0, 1)
     * when the vector part is shorter than the epsilon tolerance. */
    void getRot(T *degrees, T *x, T *y, T *z) const;
    /* this = the rotation a followed by b: the matrix of the result is
     * the matrix of a times the matrix of b. */
    void mult(const D &a, const D &b);
    /* this = (-x, -y, -z, w) / squared norm, or all zero when the squared
     * norm is below 0.00001. */
    void invert(const D &q);
    /* this = a followed by the inverse of b. */
    void div(const D &a, const D &b);
    /* Exponential of the vector part (the input w is ignored). */
    void exp(const D &q);
    /* Logarithm: (axis * angle, 0) for a unit quaternion. */
    void log(const D &q);
    /* Spherical linear interpolation along the shorter arc from a (t = 0)
     * to b (t = 1); the result is not renormalised. */
    void slerp(T t, const D &a, const D &b);
    /* Spherical cubic interpolation from a (t = 0) to b (t = 1) with the
     * tangent quaternions c at a and d at b:
     * slerp(2t(1 - t), slerp(t, a, b), slerp(t, c, d)). */
    void squad(T t, const D &a, const D &b, const D &c, const D &d);
    /* Tangent at b of a squad spline through a, b and c. */
    void meanTangent(const D &a, const D &b, const D &c);
};

#endif /* __cplusplus */

#endif /* ZT_QUATBASE_H */
