// Containment tests over a list of facet planes: the convex volume where
// normal . p <= offset for every facet. Polytopes and frusta answer their
// tests through these.
#ifndef QV_MATH_FACETS_H
#define QV_MATH_FACETS_H

#include <ztBase.h>
#include <ztMathTypes.h>

namespace qvfacets {

// 1 when p is inside every facet (no facets: every point), else 0.
ZT_HIDDEN int containsPt(const ztPlane *facets, int n, const ztVec3 &p);
// 0 outside some facet (or an empty sphere), 7 strictly inside all, else 1.
ZT_HIDDEN int containsSphere(const ztPlane *facets, int n, const ztSphere *s);
// 0 outside some facet (or an empty box), 7 inside all, else 1.
ZT_HIDDEN int containsBox(const ztPlane *facets, int n, const ztBox *b);
// As for boxes; an empty cylinder or no facets answers 0.
ZT_HIDDEN int containsCyl(const ztPlane *facets, int n, const ztCylinder *c);
// 3 when the facets of both lists admit a common point (touching
// included, within the epsilon tolerance relative to the offsets), else 0.
ZT_HIDDEN int intersect(const ztPlane *a, int na, const ztPlane *b, int nb);

} // namespace qvfacets

#endif
