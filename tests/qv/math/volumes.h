// Small constructors for the primitive volumes in tests.
#ifndef ZT_TESTS_QV_MATH_VOLUMES_H
#define ZT_TESTS_QV_MATH_VOLUMES_H

#include <qv.h>

namespace zttest {

inline ztBox box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    ztBox b;
    b.min.set(x0, y0, z0);
    b.max.set(x1, y1, z1);
    return b;
}

inline ztBox emptyBox()
{
    ztBox b;
    b.makeEmpty();
    return b;
}

inline ztSphere sphere(float x, float y, float z, float r)
{
    ztSphere s;
    s.center.set(x, y, z);
    s.radius = r;
    return s;
}

inline ztCylinder cylinder(const ztVec3 &center, float r, const ztVec3 &axis, float half)
{
    ztCylinder c;
    c.center = center;
    c.radius = r;
    c.axis = axis;
    c.axis.normalize();
    c.halfLength = half;
    return c;
}

// The plane with the given normal (normalised here) and offset.
inline ztPlane plane(const ztVec3 &normal, float offset)
{
    ztPlane p;
    p.normal = normal;
    p.normal.normalize();
    p.offset = offset;
    return p;
}

// A segment from pos along dir (normalised here unless zero).
inline ztSeg seg(const ztVec3 &pos, const ztVec3 &dir, float length)
{
    ztSeg s;
    s.pos = pos;
    s.dir = dir;
    if (dir.dot(dir) > 0)
        s.dir.normalize();
    s.length = length;
    return s;
}

} // namespace zttest

#endif
