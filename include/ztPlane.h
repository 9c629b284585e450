/* ztPlane: an oriented plane and the half-space behind it: a point p is
 * inside when normal . p <= offset. A plain value. Compiles as C and as
 * C++. */
#ifndef ZT_PLANE_H
#define ZT_PLANE_H

#include <ztMathTypes.h>
#include <ztVec3.h>
#include <ztVolume.h>

#include <stdio.h>

/* The most texture-coordinate floats per vertex clipConvexPolygon takes. */
#define ZT_CLIP_MAX_TEXCOORDS 10

#ifdef __cplusplus
class ZTDLLEXPORT ztPlane {
public:
    ztVec3 normal; /* unit normal, pointing out of the half-space */
    float offset;  /* points p of the plane have normal . p == offset */

    /* Through three points, counter-clockwise seen from the normal's side. */
    void makePts(const ztVec3 &p1, const ztVec3 &p2, const ztVec3 &p3);
    void makeNormPt(const ztVec3 &n, const ztVec3 &p);
    ztPlane *displace(float d);
    void closestPtOn(const ztVec3 &p, ztVec3 &q) const;
    /* src moved by a matrix without shear; src may be this plane. */
    void orthoXform(const ztPlane *src, const ztMatrix &m);
    /* Clips a convex polygon of n vertices (each with k texture
     * coordinates in texc, which may be NULL when k is 0) in place to the
     * half-space; the arrays need room for n + 1 vertices. Answers the new
     * count, or -1 (arrays untouched) for a polygon that is not convex or
     * a bad k. */
    int clipConvexPolygon(int n, ztVec3 *verts, int k, float *texc) const;

    /* 1 when p is inside, else 0. */
    int contains(const ztVec3 &p) const;
    /* 0 outside, 3 crossing, 7 wholly inside. */
    int contains(const ztBox *b) const;
    int contains(const ztSphere *s) const;
    int contains(const ztCylinder *c) const;
    /* 1 with the distance t when s crosses the plane within its length. */
    int isect(const ztSeg *s, float *t) const;
    /* s against the half-space: 0, or 3 plus the inside bits, with the
     * entry and exit distances (either may be NULL). */
    int isect(const ztSeg *s, float *d1, float *d2) const;
};

extern ZTDLLEXPORT void _print(ztPlane *plane, FILE *file);
#else
struct ztPlane {
    ztVec3 normal;
    float offset;
};
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztMakePtsPlane(ztPlane *plane, const ztVec3 *p1, const ztVec3 *p2,
                                       const ztVec3 *p3);
extern ZTDLLEXPORT void ztMakeNormPtPlane(ztPlane *plane, const ztVec3 *n, const ztVec3 *p);
extern ZTDLLEXPORT void ztDisplacePlane(ztPlane *plane, float d);
extern ZTDLLEXPORT int ztHalfSpaceContainsBox(const ztPlane *plane, const ztBox *b);
extern ZTDLLEXPORT int ztHalfSpaceContainsSphere(const ztPlane *plane, const ztSphere *s);
extern ZTDLLEXPORT int ztHalfSpaceContainsCyl(const ztPlane *plane, const ztCylinder *c);
extern ZTDLLEXPORT int ztHalfSpaceContainsPt(const ztPlane *plane, const ztVec3 *p);
extern ZTDLLEXPORT void ztOrthoXformPlane(ztPlane *dst, const ztPlane *src, const ztMatrix *m);
extern ZTDLLEXPORT void ztClosestPtOnPlane(const ztPlane *plane, const ztVec3 *p, ztVec3 *q);
extern ZTDLLEXPORT int ztPlaneIsectSeg(const ztPlane *plane, const ztSeg *s, float *t);
extern ZTDLLEXPORT int ztHalfSpaceIsectSeg(const ztPlane *plane, const ztSeg *s, float *d1,
                                           float *d2);
extern ZTDLLEXPORT int ztClipConvexPolygonPlane(const ztPlane *plane, int n, ztVec3 *verts, int k,
                                                float *texc);

ZT_EXTERN_C_END

#endif /* ZT_PLANE_H */
