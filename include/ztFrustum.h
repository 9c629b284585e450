/* ztFrustum: the viewing volume of a channel, a perspective or
 * orthographic frustum kept with its six facets (a polytope), its eight
 * corners, fields of view and aspect ratio. Frustum coordinates look down
 * +Y with +Z up and +X right; the near plane is y = near and its window
 * spans x from left to right and z from bottom to top. Facets in order:
 * left, right, near, far, bottom, top; bit i of a facet mask stands for
 * facet i. Compiles as C and as C++ (in C an opaque struct). */
#ifndef ZT_FRUSTUM_H
#define ZT_FRUSTUM_H

#include <ztPolytope.h>
#include <ztSphere.h>
#include <ztVec3.h>

#ifdef __cplusplus
class ztFrustum;
#else
typedef struct ztFrustum ztFrustum;
#endif

/* Frustum types. */
#define ZTFRUST_SYMMETRIC 0 /* symmetric perspective */
#define ZTFRUST_ORTHO     1 /* orthographic */
#define ZTFRUST_OFFCENTRE 2 /* asymmetric perspective */

/* Aspect modes of setAspect. */
#define ZTFRUST_ASPECT_NONE        0 /* store the ratio only */
#define ZTFRUST_ASPECT_SETS_WIDTH  1 /* keep the height, width = height x aspect */
#define ZTFRUST_ASPECT_SETS_HEIGHT 2 /* keep the width, height = width / aspect */

/* Facet indices and their mask bits. */
#define ZTFRUST_LEFT   0
#define ZTFRUST_RIGHT  1
#define ZTFRUST_NEAR   2
#define ZTFRUST_FAR    3
#define ZTFRUST_BOTTOM 4
#define ZTFRUST_TOP    5
/* The masked sphere test returns its facet mask in these bits. */
#define ZTFRUST_MASK_SHIFT 24

ZT_EXTERN_C_BEGIN
/* Nonzero (the default): the sphere tests refine spheres near an edge
 * between two facets. */
extern ZTDLLEXPORT int _ztCull2;
ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztFrustum : public ztPolytope {
public:
    /* Near 1, far 1000, aspect 1, a simple frustum of 45 degrees. */
    ztFrustum();
    ~ztFrustum() override;

    static void init();
    static ztType *getClassType() { return classType; }
    int getFrustType() const { return type; }

    /* Symmetric perspective: a square window of fov degrees. */
    void makeSimple(float fov);
    /* Perspective with the given window on the near plane (symmetric or
     * off-centre by its edges). */
    void makePersp(float left, float right, float bottom, float top);
    void makeOrtho(float left, float right, float bottom, float top);
    /* A perspective frustum keeps its field of view. Refused (with a
     * warning) for a perspective frustum when near <= 0 or far <= near. */
    void setNearFar(float nearDist, float farDist);
    /* Refused (with a warning) for an aspect <= 0. */
    void setAspect(int mode, float aspect);
    /* Recomputes facets, corners and fields of view from the window. */
    void qv_calc(int mode);

    void getNearFar(float *nearDist, float *farDist) const;
    void getFOV(float *fovh, float *fovv) const;
    float getAspect() const { return aspect; }
    /* Lower-left, lower-right, upper-left, upper-right. */
    void getNear(ztVec3 &ll, ztVec3 &lr, ztVec3 &ul, ztVec3 &ur) const;
    void getFar(ztVec3 &ll, ztVec3 &lr, ztVec3 &ul, ztVec3 &ur) const;
    /* 0 and the origin for an orthographic frustum, else 1 and the eye. */
    int getEye(ztVec3 &eye) const;
    /* The matrix glFrustum or glOrtho would make. */
    void getGLProjMat(ztMatrix &m) const;
    /* Copies the six facets into dst. */
    void getPtope(ztPolytope *dst) const;

    /* A world-space copy of src for culling (not for apply). */
    void orthoXform(const ztFrustum *src, const ztMatrix &m);

    /* Loads the projection (recorded instead when a display list is open). */
    void apply() const;
    void qv_apply() const;

    using ztPolytope::contains;
    /* 0 outside, 1 possibly crossing, 3 certainly crossing, 7 inside. */
    int contains(const ztSphere *s) const { return qv_sphereTest<false>(s, 0); }
    /* The box test over the facets whose mask bit is clear: 0, 1 or 7. */
    int qv_contains(const ztBox *b, unsigned int mask) const;
    /* The sphere test over the facets whose mask bit is clear; answers
     * other than 0 carry in bits 24-29 the skipped facets and those the
     * sphere lies wholly inside. */
    int qv_contains(const ztSphere *s, unsigned int mask) const
    {
        return qv_sphereTest<true>(s, mask);
    }

    /* The point nearest the eye along the view direction that the near
     * plane must not pass to keep the sphere (or polygon) whole. */
    int recommendNear(const ztSphere *s, ztVec3 &p, int sideTest) const;
    int recommendNear(int n, const ztVec3 *verts, ztVec3 &p, const ztVec2 *texCoords,
                      ztVec2 &tc) const;

    using ztPolytope::compare;
    using ztPolytope::copy;
    using ztPolytope::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

protected:
    static ztType *classType;

    /* The sphere test's refinement for a centre outside two or more
     * facets (the bits of outMask). */
    int qv_sphereEdge(const ztSphere *s, unsigned int outMask) const;

private:
    template <bool Masked> int qv_sphereTest(const ztSphere *s, unsigned int mask) const;
    /* Type, distances, window centre, fields of view and aspect. */
    void qv_copyShape(const ztFrustum *src);
    void qv_setEdges(float left, float right, float bottom, float top);
    float left() const { return corners[0][0]; }
    float right() const { return corners[2][0]; }
    float bottom() const { return corners[0][2]; }
    float top() const { return corners[2][2]; }

    int type;
    ztVec3 eye;
    float nearDist;
    float farDist;
    float centreX; /* window centre, (left + right) / 2 */
    float centreZ; /* (bottom + top) / 2 */
    float fovh;
    float fovv;
    float aspect;
    /* Near lower-left, lower-right, upper-right, upper-left, then the
     * far corners in the same order. */
    ztVec3 corners[8];
};

/* The sphere test runs once per node in the cull traversal, so its pass
 * over the facets is inlined into the caller: one pass, out at the first
 * facet the sphere lies wholly outside of; only a centre outside two or
 * more facets calls out for the edge refinement. */
template <bool Masked>
inline int ztFrustum::qv_sphereTest(const ztSphere *s, unsigned int mask) const
{
    const float cx = s->center[0], cy = s->center[1], cz = s->center[2], r = s->radius;
    const ztPlane *f = facets;
    /* Facets the sphere reaches across. */
    unsigned int touched = 0;
#pragma GCC unroll 6
    for (int i = 0; i < 6; i++) {
        if (Masked && (mask & (1u << i)))
            continue;
        float e = f[i].normal[0] * cx + f[i].normal[1] * cy + f[i].normal[2] * cz - f[i].offset;
        if (e > r)
            return ZTVOL_OUTSIDE;
        touched |= (unsigned int)(e > -r) << i;
    }
    if (r < 0)
        return ZTVOL_OUTSIDE;
    int code = ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_INSIDE;
    if (touched) {
        /* Facets the centre lies outside of: only a centre outside two or
         * more needs the edge refinement. */
        unsigned int outMask = 0;
        for (unsigned int t = touched; t; t &= t - 1) {
            int i = __builtin_ctz(t);
            float e = f[i].normal[0] * cx + f[i].normal[1] * cy + f[i].normal[2] * cz - f[i].offset;
            outMask |= (unsigned int)(e > 0) << i;
        }
        code = ZTVOL_POSSIBLE | ZTVOL_CERTAIN;
        if ((outMask & (outMask - 1)) != 0 && (code = qv_sphereEdge(s, outMask)) == 0)
            return ZTVOL_OUTSIDE;
    }
    if (Masked) /* the skipped facets and those the sphere is wholly inside */
        code |= (int)(((mask | ~touched) & 0x3fu) << ZTFRUST_MASK_SHIFT);
    return code;
}

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztFrustum *ztNewFrust(void *arena);
extern ZTDLLEXPORT ztType *ztGetFrustClassType(void);
extern ZTDLLEXPORT int ztGetFrustType(const ztFrustum *frust);
extern ZTDLLEXPORT void ztMakeSimpleFrust(ztFrustum *frust, float fov);
extern ZTDLLEXPORT void ztMakePerspFrust(ztFrustum *frust, float left, float right, float bottom,
                                         float top);
extern ZTDLLEXPORT void ztMakeOrthoFrust(ztFrustum *frust, float left, float right, float bottom,
                                         float top);
extern ZTDLLEXPORT void ztFrustNearFar(ztFrustum *frust, float nearDist, float farDist);
extern ZTDLLEXPORT void ztFrustAspect(ztFrustum *frust, int mode, float aspect);
extern ZTDLLEXPORT void ztGetFrustNearFar(const ztFrustum *frust, float *nearDist, float *farDist);
extern ZTDLLEXPORT void ztGetFrustFOV(const ztFrustum *frust, float *fovh, float *fovv);
extern ZTDLLEXPORT float ztGetFrustAspect(const ztFrustum *frust);
extern ZTDLLEXPORT void ztGetFrustNear(const ztFrustum *frust, ztVec3 *ll, ztVec3 *lr, ztVec3 *ul,
                                       ztVec3 *ur);
extern ZTDLLEXPORT void ztGetFrustFar(const ztFrustum *frust, ztVec3 *ll, ztVec3 *lr, ztVec3 *ul,
                                      ztVec3 *ur);
extern ZTDLLEXPORT int ztGetFrustEye(const ztFrustum *frust, ztVec3 *eye);
extern ZTDLLEXPORT void ztGetFrustGLProjMat(const ztFrustum *frust, ztMatrix *m);
extern ZTDLLEXPORT void ztGetFrustPtope(const ztFrustum *frust, ztPolytope *dst);
extern ZTDLLEXPORT void ztOrthoXformFrust(ztFrustum *dst, const ztFrustum *src, const ztMatrix *m);
extern ZTDLLEXPORT void ztApplyFrust(const ztFrustum *frust);
extern ZTDLLEXPORT int ztFrustContainsPt(const ztFrustum *frust, const ztVec3 *p);
extern ZTDLLEXPORT int ztFrustContainsBox(const ztFrustum *frust, const ztBox *b);
extern ZTDLLEXPORT int ztFrustContainsCyl(const ztFrustum *frust, const ztCylinder *c);
extern ZTDLLEXPORT int ztFrustContainsSphere(const ztFrustum *frust, const ztSphere *s);
extern ZTDLLEXPORT int ztRecommendNearFrustSphere(const ztFrustum *frust, const ztSphere *s,
                                                  ztVec3 *p, int sideTest);
extern ZTDLLEXPORT int ztRecommendNearFrustPolygon(const ztFrustum *frust, int n,
                                                   const ztVec3 *verts, ztVec3 *p,
                                                   const ztVec2 *texCoords, ztVec2 *tc);

ZT_EXTERN_C_END

#endif /* ZT_FRUSTUM_H */
