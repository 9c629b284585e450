/* Coordinate systems from C: a static, a dynamic and a flux-driven one of
 * each precision over one geode; their matrices read back, a segment
 * intersected through the single-precision ones, and each function
 * refusing a NULL object. */
#include <qv.h>
#include <zt.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Drives each kind of coordinate system through its setters and reads the matrices back, single
   precision first, then double. The single-precision static and dynamic nodes are also intersected
   with a segment, which checks that traversal applies the same matrix the getters return. A notify
   handler sorts warnings into two counters shared by the whole run. Calls on valid objects come
   first and must raise no other warnings; the NULL calls come last, so that their exact number can
   be compared. */
static int nullObjects = 0;
static int otherWarnings = 0;

/* Ignores notifications of other severities, then sorts warnings by their text: those containing
   "() NULL zt" count as refused objects, the rest as unexpected. A change to that wording in the
   library would move refusals into otherWarnings and fail the test. */
static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    if (strstr(data->emsg, "() NULL zt") != NULL)
        nullObjects++;
    else
        otherWarnings++;
}

/* A geode holding just two points, the opposite corners (-1, -1, -1) and (1, 1, 1). Its bounding
   sphere is centred on the origin with radius sqrt(3), the figure the hit checks in main rely on. */
static ztGeode *unitBox(void)
{
    float *coords = (float *)ztMalloc(6 * sizeof(float), NULL);
    ztGeoSet *gset = ztNewGSet(NULL);
    ztGeode *geode = ztNewGeode();
    coords[0] = coords[1] = coords[2] = -1.0f;
    coords[3] = coords[4] = coords[5] = 1.0f;
    ztGSetPrimType(gset, ZTGS_POINTS);
    ztGSetNumPrims(gset, 2);
    ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztAddGSet(geode, gset);
    return geode;
}

/* The x of the first hit of a segment along +X at height y, or -1000. */
static float hitX(ztNode *node, float y)
{
    ztSegSet segs;
    ztHit **hits[ZT_MAX_SEGS];
    float point[3];
    ztMatrix m;
    /* Clears the fields not set below, among them the z of the start and the y and z of the
       direction, so the segment runs from x = -100 to 100 parallel to the X axis. */
    memset(&segs, 0, sizeof segs);
    segs.segMode = 0x100;
    segs.activeSegs = 1;
    segs.segIsectMask = 0xffffffffu;
    segs.segments[0].pos.vec[0] = -100.0f;
    segs.segments[0].pos.vec[1] = y;
    segs.segments[0].dir.vec[0] = 1.0f;
    segs.segments[0].length = 200.0f;
    /* The -1000 returned on a miss lies outside the segment's reach, so it can't be mistaken for a
       real hit. */
    if (ztNodeIsectSegs(node, &segs, hits) != 1)
        return -1000.0f;
    ztQueryHit(hits[0][0], ZTQHIT_POINT, point);
    ztQueryHit(hits[0][0], ZTQHIT_MATRIX, &m);
    /* The hit point is in the geode's own coordinates; multiplying it as a row vector by the hit's
       matrix, whose translation is in row 3, gives x in the root's. Under the static node, -1.732
       becomes 8.268. */
    return point[0] * m.mat[0][0] + point[1] * m.mat[1][0] + point[2] * m.mat[2][0] + m.mat[3][0];
}

int main(void)
{
    ztMatrix m, got;
    ztMatrix4d md, gotd;
    ztCoord coord;
    ztCoordd coordd;
    ztSCS *scs;
    ztDCS *dcs;
    ztFCS *fcs;
    ztDoubleSCS *dscs;
    ztDoubleDCS *ddcs;
    ztDoubleFCS *dfcs;
    ztFlux *flux, *fluxd;

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztNotifyHandler(count);

    /* Static: a translation by (10, 0, 0). */
    ztMakeTransMat(&m, 10.0f, 0.0f, 0.0f);
    scs = ztNewSCS(&m);
    if (scs == NULL || ztGetSCSClassType() == NULL)
        return 2;
    ztAddChild((ztGroup *)scs, (ztNode *)unitBox());
    ztGetSCSMat(scs, &got);
    if (got.mat[3][0] != 10.0f || ztGetSCSMatPtr(scs)->mat[3][0] != 10.0f)
        return 3;
    /* The segment enters the bounding sphere on its -X side, one radius before the centre: 10 -
       1.732 = 8.268. */
    if (fabsf(hitX((ztNode *)scs, 0.0f) - (10.0f - sqrtf(3.0f))) > 1e-3f)
        return 4;

    /* Dynamic: turned, moved, scaled. */
    dcs = ztNewDCS();
    ztAddChild((ztGroup *)dcs, (ztNode *)unitBox());
    ztDCSRot(dcs, 90.0f, 0.0f, 0.0f);
    ztDCSTrans(dcs, 20.0f, 0.0f, 0.0f);
    ztDCSScale(dcs, 2.0f);
    /* Setting the scale again replaces the earlier one instead of multiplying it: the matrix check
       below expects 2, not 4. */
    ztDCSScaleXYZ(dcs, 2.0f, 2.0f, 2.0f);
    ztGetDCSMat(dcs, &got);
    /* A heading of 90 degrees turns the X axis onto +Y and the scale doubles it, so row 0 has 2 in
       column 1. The translation stays 20, unaffected by the scale. */
    if (fabsf(got.mat[0][1] - 2.0f) > 1e-6f || got.mat[3][0] != 20.0f ||
        ztGetDCSMatPtr(dcs)->mat[3][0] != 20.0f)
        return 5;
    /* The scale doubles the sphere's radius as well, so the hit is at 20 - 3.464 = 16.536. */
    if (fabsf(hitX((ztNode *)dcs, 0.0f) - (20.0f - 2.0f * sqrtf(3.0f))) > 1e-3f)
        return 6;
    memset(&coord, 0, sizeof coord);
    coord.xyz.vec[0] = 5.0f;
    ztDCSCoord(dcs, &coord);
    ztDCSMat(dcs, &m);
    ztDCSMatType(dcs, 3);
    if (ztGetDCSMatType(dcs) != 3)
        return 7;

    /* Flux-driven: the flux's matrix, changed under the node. */
    flux = ztNewFlux(sizeof(ztMatrix), 1, NULL);
    /* The matrix is written into the flux's writable buffer and published by ztFluxWriteComplete
       before the node reads it. */
    ztMakeTransMat((ztMatrix *)ztGetFluxWritableData(flux), 30.0f, 0.0f, 0.0f);
    ztFluxWriteComplete(flux);
    fcs = ztNewFCS(flux);
    ztAddChild((ztGroup *)fcs, (ztNode *)unitBox());
    ztGetFCSMat(fcs, &got);
    if (got.mat[3][0] != 30.0f || ztGetFCSFlux(fcs) != flux || ztGetFCSMatPtr(fcs) == NULL)
        return 8;
    ztMakeTransMat((ztMatrix *)ztGetFluxWritableData(flux), 40.0f, 0.0f, 0.0f);
    ztFluxWriteComplete(flux);
    /* No call is made on the node between the two reads: it must pick up 40 in place of 30 from
       the flux alone. */
    ztGetFCSMat(fcs, &got);
    if (got.mat[3][0] != 40.0f)
        return 9;
    ztFCSMatType(fcs, 4);
    ztFCSFlux(fcs, flux);
    if (ztGetFCSMatType(fcs) != 4)
        return 10;

    /* Double precision. */
    ztMakeTransMat4d(&md, 1e7, 0.0, 0.0);
    dscs = ztNewDoubleSCS(&md);
    ztGetDoubleSCSMat(dscs, &gotd);
    if (gotd.mat[3][0] != 1e7 || ztGetDoubleSCSMatPtr(dscs)->mat[3][0] != 1e7 ||
        ztGetDoubleSCSClassType() == NULL)
        return 11;
    ddcs = ztNewDoubleDCS();
    memset(&coordd, 0, sizeof coordd);
    coordd.xyz.vec[1] = 1e7;
    ztDoubleDCSCoordd(ddcs, &coordd);
    ztDoubleDCSRot(ddcs, 0.0, 0.0, 0.0);
    /* Replaces the y of 1e7 set through the coordinate instead of adding to it, so the check below
       expects 2e7 and not 3e7. */
    ztDoubleDCSTrans(ddcs, 0.0, 2e7, 0.0);
    ztDoubleDCSScale(ddcs, 1.0);
    ztDoubleDCSScaleXYZ(ddcs, 1.0, 1.0, 1.0);
    ztDoubleDCSMatType(ddcs, (unsigned int)-1);
    ztGetDoubleDCSMat(ddcs, &gotd);
    if (gotd.mat[3][1] != 2e7 || ztGetDoubleDCSMatPtr(ddcs) == NULL ||
        ztGetDoubleDCSMatType(ddcs) != (unsigned int)-1 || ztGetDoubleDCSClassType() == NULL)
        return 12;
    ztDoubleDCSMat(ddcs, &md);
    fluxd = ztNewFlux(sizeof(ztMatrix4d), 1, NULL);
    ztMakeIdentMat4d((ztMatrix4d *)ztGetFluxWritableData(fluxd));
    ztFluxWriteComplete(fluxd);
    dfcs = ztNewDoubleFCS(fluxd);
    ztDoubleFCSFlux(dfcs, fluxd);
    ztDoubleFCSMatType(dfcs, 1);
    ztGetDoubleFCSMat(dfcs, &gotd);
    if (gotd.mat[0][0] != 1.0 || ztGetDoubleFCSFlux(dfcs) != fluxd ||
        ztGetDoubleFCSMatPtr(dfcs) == NULL || ztGetDoubleFCSMatType(dfcs) != 1 ||
        ztGetDoubleFCSClassType() == NULL || ztGetDCSClassType() == NULL ||
        ztGetFCSClassType() == NULL)
        return 13;
    /* Must come before the NULL calls: up to here every object passed was valid, so a warning
       counted now points to a fault in normal use. */
    if (otherWarnings != 0)
        return 14;

    /* Each function refuses a NULL object. */
    ztGetSCSMat(NULL, &m);
    ztGetSCSMatPtr(NULL);
    ztGetDCSMat(NULL, &m);
    ztGetDCSMatPtr(NULL);
    ztDCSMatType(NULL, 1);
    ztGetDCSMatType(NULL);
    ztDCSMat(NULL, &m);
    ztDCSCoord(NULL, &coord);
    ztDCSRot(NULL, 0, 0, 0);
    ztDCSTrans(NULL, 0, 0, 0);
    ztDCSScale(NULL, 1);
    ztDCSScaleXYZ(NULL, 1, 1, 1);
    ztGetFCSMat(NULL, &m);
    ztGetFCSMatPtr(NULL);
    ztFCSMatType(NULL, 1);
    ztGetFCSMatType(NULL);
    ztFCSFlux(NULL, flux);
    ztGetFCSFlux(NULL);
    ztGetDoubleSCSMat(NULL, &md);
    ztGetDoubleSCSMatPtr(NULL);
    ztGetDoubleDCSMat(NULL, &md);
    ztGetDoubleDCSMatPtr(NULL);
    ztDoubleDCSMatType(NULL, 1);
    ztGetDoubleDCSMatType(NULL);
    ztDoubleDCSMat(NULL, &md);
    ztDoubleDCSCoordd(NULL, &coordd);
    ztDoubleDCSRot(NULL, 0, 0, 0);
    ztDoubleDCSTrans(NULL, 0, 0, 0);
    ztDoubleDCSScale(NULL, 1);
    ztDoubleDCSScaleXYZ(NULL, 1, 1, 1);
    ztGetDoubleFCSMat(NULL, &md);
    ztGetDoubleFCSMatPtr(NULL);
    ztDoubleFCSMatType(NULL, 1);
    ztGetDoubleFCSMatType(NULL);
    ztDoubleFCSFlux(NULL, fluxd);
    ztGetDoubleFCSFlux(NULL);
    /* One warning is expected for each of the 36 calls above, 18 for each precision. nullObjects
       is never reset, so a stray refusal earlier in the run also breaks the count; adding or
       removing a call means changing this number. */
    if (nullObjects != 36 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL objects reported, %d other warnings\n", nullObjects,
                otherWarnings);
        return 15;
    }
    return 0;
}
