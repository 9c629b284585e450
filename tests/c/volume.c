/* Bounds, polytopes and frusta through the flat interface, from C. */
#include <qv.h>

/* Checks sphere merging, polytope containment and the frustum's range, culling and GL matrix in
   turn; the first failed check ends the run with its own nonzero code, and 0 means success. */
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
    /* Spheres of radius 1 at x = 0 and x = 4 together span x from -1 to 5, so the enclosing sphere
       has centre 2 and radius 3. */
    ztSphereAroundSpheres(&s, both, 2);
    if (s.radius != 3.0f || s.center.vec[0] != 2.0f)
        return 1;

    ptope = ztNewPtope(NULL);
    ztSetVec3(&n, 1, 0, 0);
    ztMakeNormPtPlane(&facet, &n, &p);
    if (ztPtopeFacet(ptope, 0, &facet) != 1 || ztGetPtopeNumFacets(ptope) != 1)
        return 2;
    /* The facet is the plane x = 0 facing +X: b spans x from 3 to 5 and must be outside, while p
       lies on the plane and must count as inside. */
    if (ztPtopeContainsSphere(ptope, &b) != 0 || ztPtopeContainsPt(ptope, &p) != 1)
        return 3;
    qvDelete(ptope);

    {
        ztFrustum *frust = ztNewFrust(NULL);
        float nearDist = 0, farDist = 0;
        ztMatrix proj;
        ztSetVec3(&s.center, 0, 50, 0);
        s.radius = 1;
        ztFrustNearFar(frust, 2, 100);
        ztGetFrustNearFar(frust, &nearDist, &farDist);
        if (ztGetFrustType(frust) != ZTFRUST_SYMMETRIC || nearDist != 2.0f || farDist != 100.0f)
            return 4;
        if (ztFrustContainsSphere(frust, &s) != 7 || _ztCull2 != 1)
            return 5;
        ztGetFrustGLProjMat(frust, &proj);
        if (proj.mat[2][3] != -1.0f)
            return 6;
        qvDelete(frust);
    }
    return 0;
}
