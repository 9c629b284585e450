/* ztPolytope: a convex volume, the intersection of the half-spaces of its
 * facet planes (a point p is inside when normal . p <= offset for every
 * facet; no facets hold every point). An object: reference counted, with
 * a run-time type. Compiles as C and as C++ (in C an opaque struct). */
#ifndef ZT_POLYTOPE_H
#define ZT_POLYTOPE_H

#include <ztBase.h>
#include <ztMathTypes.h>
#include <ztObject.h>
#include <ztPlane.h>
#include <ztVolume.h>

#include <stdio.h>

#ifdef __cplusplus
class ztPolytope;
#else
typedef struct ztPolytope ztPolytope;
#endif

/* The largest facet index setFacet accepts: the facet array grows to the
 * index given, so one is refused beyond what any polytope uses (2^16
 * facets). */
#define ZT_PTOPE_MAX_FACET ((1 << 16) - 1)

#ifdef __cplusplus

class ZTDLLEXPORT ztPolytope : public ztObject {
public:
    /* Capacity 6, no facets. */
    ztPolytope();
    /* n facets (capacity n), all zero planes until set. */
    explicit ztPolytope(int n);
    ~ztPolytope() override;

    static void init();
    static ztType *getClassType() { return classType; }

    int getNumFacets() const { return count; }
    /* Copies p to facet i, growing the array to i + 1 planes when needed;
     * 0 (with a warning) for an index below 0 or too large to hold. */
    int setFacet(int i, const ztPlane *p);
    /* Copies facet i out; 0 for an index outside the facets or NULL p. */
    int getFacet(int i, ztPlane *p) const;
    /* Removes facet i, moving the later ones down; 0 when out of range. */
    int removeFacet(int i);
    /* Every facet of src moved by a matrix without shear. */
    void orthoXform(const ztPolytope *src, const ztMatrix &m);

    /* 0 or 1. */
    int contains(const ztVec3 &p) const;
    /* 0 outside, 1 touching or crossing, 7 wholly inside. */
    int contains(const ztSphere *s) const;
    int contains(const ztBox *b) const;
    int contains(const ztCylinder *c) const;
    /* 3 when the two volumes share a point (touching included), else 0. */
    int contains(const ztPolytope *o) const;

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    /* Fewer facets first; equal counts by the identity of the arrays. */
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* The facet array (capacity planes), for the classes built on it. */
    const ztPlane *qv_getFacets() const { return facets; }

protected:
    static ztType *classType;

    /* Capacity and count n, zero planes; the type is the caller's. */
    void qv_construct(int n, int used);
    /* Makes the array hold exactly n zero planes, dropping the old ones. */
    int qv_remake(int n);

    int capacity;     /* planes the facet array holds */
    int count;        /* facets in use */
    ztPlane *facets;  /* memory block in this polytope's arena */
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztPolytope *ztNewPtope(void *arena);
extern ZTDLLEXPORT ztType *ztGetPtopeClassType(void);
extern ZTDLLEXPORT int ztGetPtopeNumFacets(const ztPolytope *ptope);
extern ZTDLLEXPORT int ztPtopeFacet(ztPolytope *ptope, int i, const ztPlane *p);
extern ZTDLLEXPORT int ztGetPtopeFacet(const ztPolytope *ptope, int i, ztPlane *p);
extern ZTDLLEXPORT int ztRemovePtopeFacet(ztPolytope *ptope, int i);
extern ZTDLLEXPORT void ztOrthoXformPtope(ztPolytope *dst, const ztPolytope *src,
                                          const ztMatrix *m);
extern ZTDLLEXPORT int ztPtopeContainsPt(const ztPolytope *ptope, const ztVec3 *p);
extern ZTDLLEXPORT int ztPtopeContainsSphere(const ztPolytope *ptope, const ztSphere *s);
extern ZTDLLEXPORT int ztPtopeContainsBox(const ztPolytope *ptope, const ztBox *b);
extern ZTDLLEXPORT int ztPtopeContainsCyl(const ztPolytope *ptope, const ztCylinder *c);
extern ZTDLLEXPORT int ztPtopeContainsPtope(const ztPolytope *ptope, const ztPolytope *o);

ZT_EXTERN_C_END

#endif /* ZT_POLYTOPE_H */
