// The flat C interface of polytopes: checks the polytope, then forwards.
#include <ztPolytope.h>
#include <ztMatrix.h>

#include "runtime/capi.h"

// Gives C callers a polytope as an opaque pointer: they create it in an arena, fill and query its
// facets by index, transform it and test what it contains. This is the one function here that
// makes an object, and none of the others releases it. Polytope arguments go through
// ZT_CHECK_TYPE, which names the class, whereas planes, points, matrices and bounding shapes use
// the ZT_CHECK of the plane interface. After the checks, each call goes straight to the matching
// ztPolytope method.
extern "C" ztPolytope *ztNewPtope(void *arena) { return new (arena) ztPolytope(); }

extern "C" ztType *ztGetPtopeClassType(void) { return ztPolytope::getClassType(); }

extern "C" int ztGetPtopeNumFacets(const ztPolytope *ptope)
{
    // The failure value is -1 because 0 is a legitimate count, that of a polytope without facets.
    ZT_CHECK_TYPE(ptope, ztPolytope, -1);
    return ptope->getNumFacets();
}

extern "C" int ztPtopeFacet(ztPolytope *ptope, int i, const ztPlane *p)
{
    // Changing facets uses 0 as the failure value, here and in ztRemovePtopeFacet, while the
    // queries use -1. A caller cannot share one error test between the two groups. The index i is
    // not range-checked at this level.
    ZT_CHECK_TYPE(ptope, ztPolytope, 0);
    ZT_CHECK(p, ztPlane, 0);
    return ptope->setFacet(i, p);
}

extern "C" int ztGetPtopeFacet(const ztPolytope *ptope, int i, ztPlane *p)
{
    ZT_CHECK_TYPE(ptope, ztPolytope, -1);
    return ptope->getFacet(i, p);
}

extern "C" int ztRemovePtopeFacet(ztPolytope *ptope, int i)
{
    ZT_CHECK_TYPE(ptope, ztPolytope, 0);
    return ptope->removeFacet(i);
}

extern "C" void ztOrthoXformPtope(ztPolytope *dst, const ztPolytope *src, const ztMatrix *m)
{
    ZT_CHECK_TYPE(dst, ztPolytope);
    ZT_CHECK_TYPE(src, ztPolytope);
    ZT_CHECK(m, ztMatrix);
    dst->orthoXform(src, *m);
}

extern "C" int ztPtopeContainsPt(const ztPolytope *ptope, const ztVec3 *p)
{
    ZT_CHECK_TYPE(ptope, ztPolytope, -1);
    ZT_CHECK(p, ztVec3, -1);
    return ptope->contains(*p);
}

extern "C" int ztPtopeContainsSphere(const ztPolytope *ptope, const ztSphere *s)
{
    ZT_CHECK_TYPE(ptope, ztPolytope, -1);
    ZT_CHECK(s, ztSphere, -1);
    return ptope->contains(s);
}

extern "C" int ztPtopeContainsBox(const ztPolytope *ptope, const ztBox *b)
{
    ZT_CHECK_TYPE(ptope, ztPolytope, -1);
    ZT_CHECK(b, ztBox, -1);
    return ptope->contains(b);
}

extern "C" int ztPtopeContainsCyl(const ztPolytope *ptope, const ztCylinder *c)
{
    ZT_CHECK_TYPE(ptope, ztPolytope, -1);
    ZT_CHECK(c, ztCylinder, -1);
    return ptope->contains(c);
}

extern "C" int ztPtopeContainsPtope(const ztPolytope *ptope, const ztPolytope *o)
{
    // Both operands are polytopes, so both get the type check, not just the container. The order
    // matters: ptope is the container and o the one tested against it.
    ZT_CHECK_TYPE(ptope, ztPolytope, -1);
    ZT_CHECK_TYPE(o, ztPolytope, -1);
    return ptope->contains(o);
}
