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
#include <xmmintrin.h>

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
    /* Copies the facets into the columns the sphere test reads: every
     * change of the facets, by the frustum or through its polytope, ends
     * with it. */
    void qv_facetsChanged();

    using ztPolytope::contains;
    /* 0 outside, 1 possibly crossing, 3 certainly crossing, 7 inside. */
    __attribute__((always_inline)) int contains(const ztSphere *s) const
    {
        return qv_sphereTest<false>(s, 0);
    }
    /* The box test over the facets whose mask bit is clear: 0, 1 or 7. */
    int qv_contains(const ztBox *b, unsigned int mask) const;
    /* The sphere test over the facets whose mask bit is clear; answers
     * other than 0 carry in bits 24-29 the skipped facets and those the
     * sphere lies wholly inside. */
    __attribute__((always_inline)) int qv_contains(const ztSphere *s, unsigned int mask) const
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
    template <bool Masked>
    __attribute__((always_inline)) int qv_sphereTest(const ztSphere *s, unsigned int mask) const;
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
    /* The facets again, by columns (normal x, y and z, offset) for the
     * sphere test: facets 0-3, then 4 and 5 twice over. */
    alignas(16) float facetColumns[4][8];
};

/* The sphere test runs once per node in the cull traversal, so it is
 * inlined into the caller and tests the six facets at once, four lanes
 * at a time from their columns: the distance of the centre from each
 * facet is the same sum of products, in the same order and precision, as
 * facet by facet, so every answer is the one a pass over the facets
 * gives. Only a centre outside two or more facets calls out for the edge
 * refinement. */
template <bool Masked>
__attribute__((always_inline)) inline int ztFrustum::qv_sphereTest(const ztSphere *s,
                                                                   unsigned int mask) const
{
    static_assert(sizeof(ztSphere) == 4 * sizeof(float), "a sphere is four floats");
    const __m128 sv = _mm_loadu_ps(&s->center[0]);
    const __m128 cx = _mm_shuffle_ps(sv, sv, 0x00), cy = _mm_shuffle_ps(sv, sv, 0x55);
    const __m128 cz = _mm_shuffle_ps(sv, sv, 0xaa), r = _mm_shuffle_ps(sv, sv, 0xff);
    /* e = normal . centre - offset */
    const float(*col)[8] = facetColumns;
    const __m128 e0 = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(col[0]), cx),
                                                       _mm_mul_ps(_mm_loadu_ps(col[1]), cy)),
                                            _mm_mul_ps(_mm_loadu_ps(col[2]), cz)),
                                 _mm_loadu_ps(col[3]));
    const __m128 e1 = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(col[0] + 4), cx),
                                                       _mm_mul_ps(_mm_loadu_ps(col[1] + 4), cy)),
                                            _mm_mul_ps(_mm_loadu_ps(col[2] + 4), cz)),
                                 _mm_loadu_ps(col[3] + 4));
    const unsigned int live = Masked ? ~mask & 0x3fu : 0x3fu;
    const __m128 zero = _mm_setzero_ps(), nr = _mm_xor_ps(r, _mm_set1_ps(-0.0f));
    /* Facets the sphere lies wholly outside of, facets it reaches across
     * and, of those, facets its centre lies outside of. */
    const unsigned int out = ((unsigned int)_mm_movemask_ps(_mm_cmpgt_ps(e0, r)) |
                              (unsigned int)_mm_movemask_ps(_mm_cmpgt_ps(e1, r)) << 4) &
                             live;
    const unsigned int touched = ((unsigned int)_mm_movemask_ps(_mm_cmpgt_ps(e0, nr)) |
                                  (unsigned int)_mm_movemask_ps(_mm_cmpgt_ps(e1, nr)) << 4) &
                                 live;
    const unsigned int centreOut = ((unsigned int)_mm_movemask_ps(_mm_cmpgt_ps(e0, zero)) |
                                    (unsigned int)_mm_movemask_ps(_mm_cmpgt_ps(e1, zero)) << 4) &
                                   touched;
    /* An empty sphere, or one beyond a facet, is outside. */
    const bool kept = (out == 0) & !(s->radius < 0);
    /* The skipped facets and those the sphere is wholly inside. */
    const int facetBits = Masked ? (int)(((mask | ~touched) & 0x3fu) << ZTFRUST_MASK_SHIFT) : 0;
    /* Only a kept sphere whose centre lies outside two or more facets
     * needs the edge refinement. */
    const unsigned int edge = centreOut & (0u - (unsigned int)kept);
    if (__builtin_expect((edge & (edge - 1)) != 0, 0)) {
        const int code = qv_sphereEdge(s, edge);
        return code == ZTVOL_OUTSIDE ? ZTVOL_OUTSIDE : code | facetBits;
    }
    const int code = (touched ? ZTVOL_POSSIBLE | ZTVOL_CERTAIN
                              : ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_INSIDE) |
                     facetBits;
    return code & (0 - (int)kept);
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
