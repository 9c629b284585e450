// NULL pointer arguments through the flat interface of the vectors,
// matrices, quaternions, volumes and matrix stacks: refused with one usage
// warning, never a crash.
#include "support/refusal.h"

#include <qv.h>

#include <gtest/gtest.h>

using zttest::RefusedCall;

// The object in the first argument is valid in every row of this table, so a refusal can only come
// from the check of a later pointer. A function that tested nothing but its object would pass a
// null-object test and still fail here. Keep that property when adding rows: a null first argument
// would hide whether the other pointers are looked at.
TEST(NullArguments, VolumesAndMatrixStacksRefuseThem)
{
    qvInit();
    // Two distinct points are needed for the segment made below: from (0,0,0) to (1,0,0) it gets
    // the direction +x and length 1. The box check after the table relies on those coordinates.
    ztVec3 v(0, 0, 0), w(1, 0, 0);
    ztMatrix m;
    m.makeIdent();
    ztMatrix4d md;
    md.makeIdent();
    // The volumes are handed over without first being given values. The table judges calls by
    // their pointers alone, so what a volume holds has no bearing on whether a row should be
    // refused.
    ztBox box;
    ztSphere sph;
    ztSpheredf sdf;
    ztSpheredd sdd;
    ztCylinder cyl;
    ztSeg seg;
    seg.makePts(v, w);
    ztPlane plane;
    // One float serves as the valid address wherever a row needs a place for a distance or an
    // angle. Its value is not checked, so several outputs of one call may share it.
    float d = 0;
    // The null given to these four creators is an accepted argument, unlike the nulls in the
    // table: each call still has to hand back an object, which the assertion below demands.
    ztFrustum *frust = ztNewFrust(nullptr);
    ztPolytope *ptope = ztNewPtope(nullptr);
    ztMatStack *ms = ztNewMStack(4, nullptr);
    ztGenericMatStack *gms = ztNewGMStack(4, nullptr);
    // This must stop the test and not just record a failure. With a null object in hand, the rows
    // below would be refused because of their first argument and would seem to pass without
    // testing the pointer they are meant for.
    ASSERT_TRUE(frust && ptope && ms && gms);
    // A function with several pointers tends to have a row for each one, with the remaining
    // pointers valid, so that no check can cover for another. ztXformBox, for example, appears
    // once with a null source and once with a null matrix. The array forms pass a count of 2 or 3
    // along with the null array, because a count of 0 makes a null array acceptable, as the end of
    // this test shows.
    const RefusedCall cases[] = {
        ZT_REFUSED(ztBoxContainsPt(&box, nullptr)),
        ZT_REFUSED(ztBoxContainsBox(&box, nullptr)),
        ZT_REFUSED(ztBoxContainsSphere(&box, nullptr)),
        ZT_REFUSED(ztXformBox(&box, nullptr, &m)),
        ZT_REFUSED(ztXformBox(&box, &box, nullptr)),
        ZT_REFUSED(ztBoxAroundPts(&box, nullptr, 2)),
        ZT_REFUSED(ztBoxAroundSpheres(&box, nullptr, 2)),
        ZT_REFUSED(ztBoxAroundBoxes(&box, nullptr, 2)),
        ZT_REFUSED(ztBoxAroundCyls(&box, nullptr, 2)),
        ZT_REFUSED(ztBoxExtendByPt(&box, nullptr)),
        ZT_REFUSED(ztBoxExtendByBox(&box, nullptr)),
        ZT_REFUSED(ztBoxIsectSeg(&box, nullptr, &d, &d)),
        ZT_REFUSED(ztCylContainsPt(&cyl, nullptr)),
        ZT_REFUSED(ztOrthoXformCyl(&cyl, nullptr, &m)),
        ZT_REFUSED(ztOrthoXformCyl(&cyl, &cyl, nullptr)),
        ZT_REFUSED(ztCylIsectSeg(&cyl, nullptr, &d, &d)),
        ZT_REFUSED(ztCylAroundPts(&cyl, nullptr, 2)),
        ZT_REFUSED(ztCylAroundSegs(&cyl, nullptr, 2)),
        ZT_REFUSED(ztCylAroundSpheres(&cyl, nullptr, 2)),
        ZT_REFUSED(ztCylAroundBoxes(&cyl, nullptr, 2)),
        ZT_REFUSED(ztCylExtendBySphere(&cyl, nullptr)),
        ZT_REFUSED(ztCylExtendByCyl(&cyl, nullptr)),
        ZT_REFUSED(ztCylExtendByBox(&cyl, nullptr)),
        ZT_REFUSED(ztGetFrustNearFar(frust, nullptr, &d)),
        ZT_REFUSED(ztGetFrustNearFar(frust, &d, nullptr)),
        ZT_REFUSED(ztGetFrustFOV(frust, nullptr, &d)),
        ZT_REFUSED(ztGetFrustNear(frust, &v, &v, &v, nullptr)),
        ZT_REFUSED(ztGetFrustFar(frust, nullptr, &v, &v, &v)),
        ZT_REFUSED(ztGetFrustEye(frust, nullptr)),
        ZT_REFUSED(ztGetFrustGLProjMat(frust, nullptr)),
        ZT_REFUSED(ztGetFrustPtope(frust, nullptr)),
        ZT_REFUSED(ztOrthoXformFrust(frust, nullptr, &m)),
        ZT_REFUSED(ztOrthoXformFrust(frust, frust, nullptr)),
        ZT_REFUSED(ztFrustContainsPt(frust, nullptr)),
        ZT_REFUSED(ztFrustContainsBox(frust, nullptr)),
        ZT_REFUSED(ztFrustContainsCyl(frust, nullptr)),
        ZT_REFUSED(ztFrustContainsSphere(frust, nullptr)),
        ZT_REFUSED(ztRecommendNearFrustSphere(frust, nullptr, &v, 0)),
        ZT_REFUSED(ztRecommendNearFrustSphere(frust, &sph, nullptr, 0)),
        ZT_REFUSED(ztRecommendNearFrustPolygon(frust, 3, nullptr, &v, nullptr, nullptr)),
        ZT_REFUSED(ztRecommendNearFrustPolygon(frust, 3, &v, nullptr, nullptr, nullptr)),
        ZT_REFUSED(ztGetGMStack(gms, nullptr)),
        ZT_REFUSED(ztGetGMStack4f(gms, nullptr)),
        ZT_REFUSED(ztGetGMStack4d(gms, nullptr)),
        ZT_REFUSED(ztLoadGMStack(gms, nullptr)),
        ZT_REFUSED(ztPreMultGMStack(gms, nullptr)),
        ZT_REFUSED(ztPostMultGMStack(gms, nullptr)),
        ZT_REFUSED(ztLoad4fGMStack(gms, nullptr)),
        ZT_REFUSED(ztPreMult4fGMStack(gms, nullptr)),
        ZT_REFUSED(ztPostMult4fGMStack(gms, nullptr)),
        ZT_REFUSED(ztLoad4dGMStack(gms, nullptr)),
        ZT_REFUSED(ztPreMult4dGMStack(gms, nullptr)),
        ZT_REFUSED(ztPostMult4dGMStack(gms, nullptr)),
        ZT_REFUSED(ztGetMStack(ms, nullptr)),
        ZT_REFUSED(ztLoadMStack(ms, nullptr)),
        ZT_REFUSED(ztPreMultMStack(ms, nullptr)),
        ZT_REFUSED(ztPostMultMStack(ms, nullptr)),
        ZT_REFUSED(ztMakePtsPlane(&plane, &v, nullptr, &w)),
        ZT_REFUSED(ztMakeNormPtPlane(&plane, nullptr, &v)),
        ZT_REFUSED(ztMakeNormPtPlane(&plane, &w, nullptr)),
        ZT_REFUSED(ztHalfSpaceContainsBox(&plane, nullptr)),
        ZT_REFUSED(ztHalfSpaceContainsSphere(&plane, nullptr)),
        ZT_REFUSED(ztHalfSpaceContainsCyl(&plane, nullptr)),
        ZT_REFUSED(ztHalfSpaceContainsPt(&plane, nullptr)),
        ZT_REFUSED(ztOrthoXformPlane(&plane, nullptr, &m)),
        ZT_REFUSED(ztOrthoXformPlane(&plane, &plane, nullptr)),
        ZT_REFUSED(ztClosestPtOnPlane(&plane, nullptr, &v)),
        ZT_REFUSED(ztClosestPtOnPlane(&plane, &v, nullptr)),
        ZT_REFUSED(ztPlaneIsectSeg(&plane, nullptr, &d)),
        ZT_REFUSED(ztPlaneIsectSeg(&plane, &seg, nullptr)),
        ZT_REFUSED(ztHalfSpaceIsectSeg(&plane, nullptr, &d, &d)),
        ZT_REFUSED(ztClipConvexPolygonPlane(&plane, 3, nullptr, 0, nullptr)),
        ZT_REFUSED(ztPtopeFacet(ptope, 0, nullptr)),
        ZT_REFUSED(ztOrthoXformPtope(ptope, nullptr, &m)),
        ZT_REFUSED(ztOrthoXformPtope(ptope, ptope, nullptr)),
        ZT_REFUSED(ztPtopeContainsPt(ptope, nullptr)),
        ZT_REFUSED(ztPtopeContainsSphere(ptope, nullptr)),
        ZT_REFUSED(ztPtopeContainsBox(ptope, nullptr)),
        ZT_REFUSED(ztPtopeContainsCyl(ptope, nullptr)),
        ZT_REFUSED(ztPtopeContainsPtope(ptope, nullptr)),
        ZT_REFUSED(ztMakePtsSeg(&seg, nullptr, &w)),
        ZT_REFUSED(ztMakePolarSeg(&seg, nullptr, 0, 0, 1)),
        ZT_REFUSED(ztClipSeg(&seg, nullptr, 0, 1)),
        ZT_REFUSED(ztClosestPtsOnSeg(&seg, nullptr, &v, &v)),
        ZT_REFUSED(ztClosestPtsOnSeg(&seg, &seg, nullptr, &v)),
        ZT_REFUSED(ztClosestPtsOnSeg(&seg, &seg, &v, nullptr)),
        ZT_REFUSED(ztSphereContainsPt(&sph, nullptr)),
        ZT_REFUSED(ztSphereContainsSphere(&sph, nullptr)),
        ZT_REFUSED(ztSphereContainsCyl(&sph, nullptr)),
        ZT_REFUSED(ztSphereContainsBox(&sph, nullptr)),
        ZT_REFUSED(ztOrthoXformSphere(&sph, nullptr, &m)),
        ZT_REFUSED(ztOrthoXformSphere(&sph, &sph, nullptr)),
        ZT_REFUSED(ztSphereAroundPts(&sph, nullptr, 2)),
        ZT_REFUSED(ztSphereAroundSpheres(&sph, nullptr, 2)),
        ZT_REFUSED(ztSphereAroundBoxes(&sph, nullptr, 2)),
        ZT_REFUSED(ztSphereAroundCyls(&sph, nullptr, 2)),
        ZT_REFUSED(ztSphereExtendByPt(&sph, nullptr)),
        ZT_REFUSED(ztSphereExtendBySphere(&sph, nullptr)),
        ZT_REFUSED(ztSphereExtendByCyl(&sph, nullptr)),
        ZT_REFUSED(ztSphereIsectSeg(&sph, nullptr, &d, &d)),
        ZT_REFUSED(ztSpheredfContainsPt(&sdf, nullptr)),
        ZT_REFUSED(ztOrthoXformSpheredf(&sdf, &sdf, nullptr)),
        ZT_REFUSED(ztSpheredfExtendByPt(&sdf, nullptr)),
        ZT_REFUSED(ztSpheredfAroundPts(&sdf, nullptr, 2)),
        ZT_REFUSED(ztSphereddContainsSpheredd(&sdd, nullptr)),
        ZT_REFUSED(ztOrthoXformSpheredd(&sdd, nullptr, &md)),
        ZT_REFUSED(ztSphereddExtendByCyl(&sdd, nullptr)),
    };
    // The calls run here, one after the other, on the same shared objects. EXPECT lets the loop go
    // on after a failure, so one run reports all the functions that misbehave, each by the name
    // stored in its row.
    for (const RefusedCall &c : cases)
        EXPECT_EQ(zttest::refusalOutcome(c.call), "") << c.name;

    // Optional outputs stay optional, and empty arrays need no array.
    EXPECT_EQ(ztBoxIsectSeg(&box, &seg, nullptr, nullptr), ztBoxIsectSeg(&box, &seg, &d, &d));
    // around() starts the box afresh at the single point v, and extendBy() stretches it to w,
    // giving a box from (0,0,0) to (1,0,0) with no thickness in y or z. The segment runs exactly
    // along it, so the answer cannot be outside. This also needs v to be the origin still,
    // although several rows above offered it as an output: a refused call must leave it alone.
    box.around(&v, 1);
    box.extendBy(w);
    EXPECT_NE(ztBoxIsectSeg(&box, &seg, nullptr, nullptr), ZTVOL_OUTSIDE);
    // The same null array with a count of 2 is refused in the table. With a count of 0 there is
    // nothing to read, so the call goes through and leaves an empty box, recognised by a maximum
    // below its minimum, in place of the box built above.
    ztBoxAroundPts(&box, nullptr, 0);
    EXPECT_LT(box.max[0], box.min[0]) << "emptied";
    qvDelete(frust);
    qvDelete(ptope);
    qvDelete(ms);
    qvDelete(gms);
}

// These functions work on plain values, so here the destination is as likely to be null as a
// source, and the null moves from place to place between rows. Most functions get one row with one
// null, which means that a row proves the check of that pointer only and not of its neighbours.
TEST(NullArguments, VectorsMatricesAndQuaternionsRefuseThem)
{
    qvInit();
    ztVec2 v2(0, 0);
    ztVec3 v(1, 0, 0), w(0, 1, 0);
    ztVec4d v4d(0, 0, 0, 1);
    // Identity matrices can be inverted by each of the inversion functions in the table. With a
    // valid matrix of that kind, a refusal cannot be put down to a singular or unsuitable input,
    // only to the null.
    ztMatrix m, n;
    m.makeIdent();
    n.makeIdent();
    ztMatrix4d md;
    md.makeIdent();
    // A real 4x4 array, so that in the ztSetMat row with a null matrix the matrix is the only bad
    // argument. The zeros do not matter, since a refused call has no use for them.
    float rows[4][4] = {};
    // Unit quaternions with a real part of 1 and no rotation, so length, division, logarithm and
    // interpolation would all have an ordinary answer if the null were not there.
    ztQuat q(0, 0, 0, 1);
    ztQuatd qd(0, 0, 0, 1);
    // Takes the outputs that a row does not leave null. In the ztGetMatRow row three of the four
    // element pointers are this address and the third is null, so a function that looked only at
    // its first output would be caught.
    float f = 0;
    // Two rows, ztXformVec4 and ztXformPt3d, pass null for both destination and source. They check
    // that a call with two bad pointers is still one refusal with one warning and does not report
    // each pointer in turn.
    const RefusedCall cases[] = {
        // The vectors: every function once, then other sizes and precisions.
        ZT_REFUSED(ztCopyVec3(nullptr, &v)),
        ZT_REFUSED(ztEqualVec3(&v, nullptr)),
        ZT_REFUSED(ztAlmostEqualVec3(nullptr, &v, 0.1f)),
        ZT_REFUSED(ztNegateVec3(&v, nullptr)),
        ZT_REFUSED(ztDotVec3(nullptr, &v)),
        ZT_REFUSED(ztAddVec3(&v, &v, nullptr)),
        ZT_REFUSED(ztSubVec3(&v, nullptr, &v)),
        ZT_REFUSED(ztScaleVec3(nullptr, 2, &v)),
        ZT_REFUSED(ztAddScaledVec3(&v, &v, 2, nullptr)),
        ZT_REFUSED(ztCombineVec3(&v, 1, nullptr, 2, &w)),
        ZT_REFUSED(ztSqrDistancePt3(&v, nullptr)),
        ZT_REFUSED(ztNormalizeVec3(nullptr)),
        ZT_REFUSED(ztLengthVec3(nullptr)),
        ZT_REFUSED(ztDistancePt3(nullptr, &w)),
        ZT_REFUSED(ztCrossVec3(&v, nullptr, &w)),
        ZT_REFUSED(ztXformVec3(&v, &w, nullptr)),
        ZT_REFUSED(ztXformPt3(&v, nullptr, &m)),
        ZT_REFUSED(ztFullXformPt3(nullptr, &w, &m)),
        ZT_REFUSED(ztSetVec3(nullptr, 1, 2, 3)),
        ZT_REFUSED(ztSetVec2(nullptr, 1, 2)),
        ZT_REFUSED(ztAddVec2(&v2, nullptr, &v2)),
        ZT_REFUSED(ztLengthVec4d(nullptr)),
        ZT_REFUSED(ztXformVec4(nullptr, nullptr, &m)),
        ZT_REFUSED(ztXformVec4d(&v4d, &v4d, nullptr)),
        ZT_REFUSED(ztXformPt3d(nullptr, nullptr, &md)),
        // The matrices: every function once, then the double precision.
        ZT_REFUSED(ztSetMat(nullptr, rows)),
        ZT_REFUSED(ztSetMat(&m, nullptr)),
        ZT_REFUSED(ztGetMatType(nullptr)),
        ZT_REFUSED(ztSetMatRowVec3(&m, 0, nullptr)),
        ZT_REFUSED(ztSetMatRow(nullptr, 0, 1, 2, 3, 4)),
        ZT_REFUSED(ztGetMatRowVec3(&m, 0, nullptr)),
        ZT_REFUSED(ztGetMatRow(&m, 0, &f, &f, nullptr, &f)),
        ZT_REFUSED(ztSetMatColVec3(nullptr, 0, &v)),
        ZT_REFUSED(ztSetMatCol(nullptr, 0, 1, 2, 3, 4)),
        ZT_REFUSED(ztGetMatColVec3(nullptr, 0, &v)),
        ZT_REFUSED(ztGetMatCol(&m, 0, nullptr, &f, &f, &f)),
        ZT_REFUSED(ztMakeIdentMat(nullptr)),
        ZT_REFUSED(ztMakeEulerMat(nullptr, 1, 2, 3)),
        ZT_REFUSED(ztMakeRotMat(nullptr, 90, 0, 0, 1)),
        ZT_REFUSED(ztMakeTransMat(nullptr, 1, 2, 3)),
        ZT_REFUSED(ztMakeScaleMat(nullptr, 1, 2, 3)),
        ZT_REFUSED(ztMakeVecRotVecMat(&m, &v, nullptr)),
        ZT_REFUSED(ztCopyMat(&m, nullptr)),
        ZT_REFUSED(ztEqualMat(nullptr, &m)),
        ZT_REFUSED(ztAlmostEqualMat(&m, nullptr, 0.1f)),
        ZT_REFUSED(ztTransposeMat(nullptr, &m)),
        ZT_REFUSED(ztMultMat(&m, &n, nullptr)),
        ZT_REFUSED(ztAddMat(&m, nullptr, &n)),
        ZT_REFUSED(ztSubMat(nullptr, &m, &n)),
        ZT_REFUSED(ztScaleMat(&m, 2, nullptr)),
        ZT_REFUSED(ztPostMultMat(&m, nullptr)),
        ZT_REFUSED(ztPreMultMat(nullptr, &n)),
        ZT_REFUSED(ztInvertFullMat(&m, nullptr)),
        ZT_REFUSED(ztInvertAffMat(nullptr, &n)),
        ZT_REFUSED(ztInvertOrthoMat(&m, nullptr)),
        ZT_REFUSED(ztInvertOrthoNMat(nullptr, &n)),
        ZT_REFUSED(ztInvertIdentMat(&m, nullptr)),
        ZT_REFUSED(ztPreTransMat(&m, 1, 2, 3, nullptr)),
        ZT_REFUSED(ztPostTransMat(nullptr, &n, 1, 2, 3)),
        ZT_REFUSED(ztPreRotMat(&m, 90, 0, 0, 1, nullptr)),
        ZT_REFUSED(ztPostRotMat(&m, nullptr, 90, 0, 0, 1)),
        ZT_REFUSED(ztPreScaleMat(nullptr, 1, 2, 3, &n)),
        ZT_REFUSED(ztPostScaleMat(&m, nullptr, 1, 2, 3)),
        ZT_REFUSED(ztMultMat4d(&md, nullptr, &md)),
        ZT_REFUSED(ztGetMat4dType(nullptr)),
        ZT_REFUSED(ztInvertFullMat4d(nullptr, &md)),
        // The quaternions and coordinate records.
        ZT_REFUSED(ztGetQuatRot(&q, &f, &f, nullptr, &f)),
        ZT_REFUSED(ztMakeRotQuat(nullptr, 90, 0, 0, 1)),
        ZT_REFUSED(ztConjQuat(&q, nullptr)),
        ZT_REFUSED(ztLengthQuat(nullptr)),
        ZT_REFUSED(ztMultQuat(&q, nullptr, &q)),
        ZT_REFUSED(ztDivQuat(&q, &q, nullptr)),
        ZT_REFUSED(ztInvertQuat(nullptr, &q)),
        ZT_REFUSED(ztExpQuat(&q, nullptr)),
        ZT_REFUSED(ztLogQuat(nullptr, &q)),
        ZT_REFUSED(ztSlerpQuat(&q, 0.5f, &q, nullptr)),
        ZT_REFUSED(ztSquadQuat(&q, 0.5f, &q, &q, nullptr, &q)),
        ZT_REFUSED(ztQuatMeanTangent(&q, &q, nullptr, &q)),
        ZT_REFUSED(ztSlerpQuatd(&qd, 0.5, nullptr, &qd)),
        ZT_REFUSED(ztMakeQuatMat(&m, nullptr)),
        ZT_REFUSED(ztGetOrthoMatQuat(nullptr, &q)),
        ZT_REFUSED(ztMakeCoordMat(&m, nullptr)),
        ZT_REFUSED(ztGetOrthoMatCoord(&m, nullptr)),
        ZT_REFUSED(ztMakeQuatMat4d(nullptr, &qd)),
        ZT_REFUSED(ztGetOrthoMat4dCoordd(&md, nullptr)),
    };
    // The inputs are shared by all rows, so a row that wrongly went ahead could change what later
    // rows receive. When several rows fail together, start with the first one.
    for (const RefusedCall &c : cases)
        EXPECT_EQ(zttest::refusalOutcome(c.call), "") << c.name;
}
