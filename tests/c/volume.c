/* Bounds, polytopes and frusta through the flat interface, from C. */
#include <qv.h>

int main(void)
{
    ztSphere a, b, s;
    const ztSphere *both[2];
    ztPolytope *ptope;
    ztPlane facet;
    ztVec3 p, n;

    qvInit();
    ztMakeEmptySphere(&a);
    ztSetVec3(&p, 0, 0, 0);
    ztSphereExtendByPt(&a, &p);
    b = a;
    ztSetVec3(&b.center, 4, 0, 0);
    b.radius = a.radius = 1;
    both[0] = &a;
    both[1] = &b;
    ztSphereAroundSpheres(&s, both, 2);
    if (s.radius != 3.0f || s.center.vec[0] != 2.0f)
        return 1;

    ptope = ztNewPtope(NULL);
    ztSetVec3(&n, 1, 0, 0);
    ztMakeNormPtPlane(&facet, &n, &p);
    if (ztPtopeFacet(ptope, 0, &facet) != 1 || ztGetPtopeNumFacets(ptope) != 1)
        return 2;
    if (ztPtopeContainsSphere(ptope, &b) != 0 || ztPtopeContainsPt(ptope, &p) != 1)
        return 3;
    qvDelete(ptope);
    return 0;
}
