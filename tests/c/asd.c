/* Terrain nodes from C: a node built from arrays (one quad of two base
 * faces), configured and read back; and every function of the node
 * refusing a NULL node with its warning and its neutral answer. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

static int nullObjects = 0;
static int otherWarnings = 0;
static char lastOther[256];

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    if (strstr(data->emsg, "() NULL ztASD*.") != NULL) {
        nullObjects++;
    } else {
        otherWarnings++;
        snprintf(lastOther, sizeof lastOther, "%s", data->emsg);
    }
}

static void face(ztTerrainFace *f, int tsid, int a, int b, int c)
{
    int i;
    memset(f, 0, sizeof *f);
    f->tsid = tsid;
    f->vert[0] = f->cornerAttr[0] = a;
    f->vert[1] = f->cornerAttr[1] = b;
    f->vert[2] = f->cornerAttr[2] = c;
    for (i = 0; i < 3; i++)
        f->ref[i] = f->refAttr[i] = -1;
    for (i = 0; i < 4; i++)
        f->child[i] = -1;
}

static float flat(ztTerrain *terrain, ztVec3 eye, int f, int v)
{
    (void)terrain;
    (void)eye;
    (void)f;
    (void)v;
    return 0.0f;
}

int main(void)
{
    static const float corners[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    ztTerrainLODRange lods[1];
    ztTerrainVert *verts;
    ztTerrainFace *faces;
    ztASD *asd;
    ztBox box;
    ztGeoState *states[1];
    ztGeoState **got;
    ztList *list;
    void *data;
    int i, kinds, size, depth, n, faceCap, vertCap;
    float floor;
    short pages[1][2] = {{3, 3}};
    float probe[6] = {2, 1, 10, 1, 2, 10};
    float tri[9] = {1, 1, 10, 3, 1, 10, 1, 3, 10};
    float at[3], nrm[3];
    ztFlux *results, *triResults;

    ztNotifyHandler(count);
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    otherWarnings = 0; /* start-up's notes on this machine */

    asd = ztNewASD();
    if (asd == NULL || ztGetASDClassType() == NULL)
        return 2;
    verts = (ztTerrainVert *)ztMalloc(4 * sizeof(ztTerrainVert), NULL);
    faces = (ztTerrainFace *)ztMalloc(2 * sizeof(ztTerrainFace), NULL);
    memset(verts, 0, 4 * sizeof(ztTerrainVert));
    for (i = 0; i < 4; i++) {
        verts[i].v0.vec[0] = corners[i][0];
        verts[i].v0.vec[1] = corners[i][1];
        verts[i].v0.vec[2] = (float)i;
        verts[i].nbr[0] = verts[i].nbr[1] = -1;
    }
    face(&faces[0], 0, 0, 1, 2);
    face(&faces[1], 1, 0, 2, 3);
    lods[0].range = 100.0f;
    lods[0].morph = 10.0f;
    ztASDAttr(asd, ZTASD_ATTR_LOD_RANGES, 0, 1, lods);
    ztASDAttr(asd, ZTASD_ATTR_VERTICES, 0, 4, verts);
    ztASDAttr(asd, ZTASD_ATTR_FACES, 0, 2, faces);
    ztASDNumBaseFaces(asd, 2);
    ztASDEvalMethod(asd, ZTASD_EVAL_CALLBACK);
    ztASDEvalFunc(asd, flat);
    ztASDMaxMorphDepth(asd, 3, 0.25f);
    ztASDMorphAttrs(asd, 0);
    states[0] = ztNewGState(NULL);
    ztASDGStates(asd, states, 1);
    ztASDCullEnlarge(asd, 20.0f, 0.25f, 2.0f);
    ztASDLODStateIndex(asd, 2);
    ztASDConfig(asd);

    ztGetASDAttr(asd, ZTASD_ATTR_FACES, &kinds, &size, &data);
    if (size != 2 || data != faces || ztGetASDNumBaseFaces(asd) != 2)
        return 3;
    ztGetASDMaxMorphDepth(asd, &depth, &floor);
    if (depth != 3 || floor != 0.25f || ztGetASDEvalMethod(asd) != ZTASD_EVAL_CALLBACK ||
        ztGetASDEvalFunc(asd) != flat || ztGetASDMorphAttrs(asd) != 0)
        return 4;
    ztGetASDGStates(asd, &got, &n);
    if (n != 1 || got[0] != states[0] || ztGetASDGState(asd, 0) != states[0] ||
        ztGetASDNumGStates(asd) != 1 || ztGetASDLODStateIndex(asd) != 2 ||
        ztGetASDLODState(asd) != NULL)
        return 5;
    ztGetASDBBox(asd, &box);
    if (box.min.vec[0] != 0.0f || box.max.vec[1] != 4.0f || box.max.vec[2] != 3.0f)
        return 6;
    if (ztGetASDFaceBBoxes(asd) == NULL || ztASDIsPaging(asd) != 0 || ztASDIsPageMaster(asd) != 0)
        return 7;
    ztGetASDFaceBBox(asd, &box, 1);
    if (box.max.vec[2] != 3.0f || box.min.vec[2] != 0.0f)
        return 8;
    ztASDPageSize(asd, pages);
    ztASDMaxTileMemSize(asd, 8, 16);
    ztGetASDMaxTileMemSize(asd, &faceCap, &vertCap);
    if (ztGetASDPageSize(asd) != pages || faceCap != 8 || vertCap != 16)
        return 9;
    if (ztGetASDSyncGroup(asd) == 0 || ztGetASDNumClipRings(asd) != 0 ||
        ztGetASDClipRings(asd) != NULL ||
        ztGetASDCalcVirtualClipTexParamsFunc(asd) != _ztuCalcVirtualClipTexParams)
        return 10;
    list = ztNewList(sizeof(void *), 2, NULL);
    ztGetASDActiveGeom(asd, NULL, list);
    if (ztGetNum(list) != 0)
        return 11;

    /* Clip rings: the parameters of a small outer ring, the radius of a
     * sphere wholly to one side of the centre, and no ring record without
     * a clip texture. */
    {
        ztVirtualClipTexLimits wide = {{-1000, 1000}, {-1000, 1000}, {-1000, 1000},
                                       {-1000, 1000}};
        int offset = -1, effective = -1;
        float minLOD = -1, maxLOD = -1;
        _ztuCalcVirtualClipTexParams(16, 1024, 8, -1000.0f, 0.0f, 15.0f, 0.0f, 0.01f, 1.0f, &wide,
                                     &offset, &effective, &minLOD, &maxLOD);
        if (offset != 0 || effective != 12 || minLOD != 0.0f || maxLOD != 6.0f)
            return 14;
        /* S = x, T = y: a unit sphere at (3, 0, 0) seen from (0, 0) reaches 4. */
        if (calcBoundingTexSquareRadiusFromSphere(1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 0, 1, 0, 0) != 4.0f)
            return 15;
        if (_ztASDCreateClipRingUserData(0, NULL, asd) != NULL ||
            _ztASDClipRingPreApp(NULL, NULL) != 0 || _ztASDClipRingPreCull(NULL, NULL) != 0)
            return 16;
        /* A ring count no memory holds: refused, the count asked in the
         * warning. */
        ztASDNumClipRings(asd, 2147483647);
        if (ztGetASDNumClipRings(asd) != 0 || otherWarnings != 1 ||
            strcmp(lastOther, "ztASD::setNumClipRings() cannot allocate 2147483648 boxes for "
                              "2147483647 clip rings.") != 0)
            return 17;
        otherWarnings = 0;
    }

    /* Query arrays and projections on the quad. */
    if (ztASDProjectPointFinestPosition(asd, probe, NULL, 0, at) != 1 || at[0] != 2.0f ||
        at[1] != 1.0f || ztASDProjectPointFinestPositionNormal(asd, probe, NULL, 0, at, nrm) != 1 ||
        nrm[2] <= 0.0f)
        return 30;
    results = ztNewFlux(6 * sizeof(float), 1, NULL);
    triResults = ztNewFlux(40 * sizeof(float), 1, NULL);
    if (ztASDAddQueryArray(asd, probe, NULL, 2, ZTASD_QUERY_POSITION, results) != 0 ||
        ztASDContainsQueryArray(asd, probe, NULL, 2) != 7 ||
        ztASDAddQueryTriangles(asd, tri, NULL, NULL, 1, NULL, NULL, NULL, NULL, 0, 0,
                               triResults) != 1)
        return 31;
    ztASDGetQueryArrayPositionSpan(asd, 0, &box);
    if (box.min.vec[0] != 1.0f || box.max.vec[1] != 2.0f)
        return 32;
    ztASDQueryArrayElement(asd, 0, 1, probe, NULL);
    ztASDDeleteQueryGeoSet(asd, 1);
    ztASDDeleteQueryArray(asd, 0);
    if (ztASDAddQueryGeoSet(asd, NULL, NULL, ZTASD_QUERY_COORDS, results) != 0)
        return 33;
    ztASDReplaceQueryGeoSet(asd, 0, NULL, NULL);
    if (otherWarnings != 2) {
        fprintf(stderr, "%d warnings from the query arrays\n", otherWarnings);
        return 34;
    }
    otherWarnings = 0;

    /* Every function, a NULL node. */
    ztASDAttr(NULL, 0, 0, 0, NULL);
    ztGetASDAttr(NULL, 0, &kinds, &size, &data);
    ztASDMorphAttrs(NULL, 0);
    ztGetASDActiveGeom(NULL, NULL, list);
    ztASDNumBaseFaces(NULL, 0);
    ztASDGStates(NULL, states, 1);
    ztGetASDGStates(NULL, &got, &n);
    ztASDSyncGroup(NULL, 1);
    ztASDEnableClipRings(NULL);
    ztASDNumClipRings(NULL, 1);
    ztASDClipRings(NULL, NULL);
    ztASDFaceBBoxes(NULL, NULL);
    ztASDFaceBBox(NULL, &box, 0);
    ztGetASDFaceBBox(NULL, &box, 0);
    ztASDBBox(NULL, NULL);
    ztGetASDBBox(NULL, &box);
    ztASDConfig(NULL);
    ztASDMaxMorphDepth(NULL, 1, 0.0f);
    ztGetASDMaxMorphDepth(NULL, &depth, &floor);
    ztASDLODState(NULL, NULL);
    ztASDLODStateIndex(NULL, 0);
    ztASDEvalMethod(NULL, 1);
    ztASDEvalFunc(NULL, flat);
    ztASDMask(NULL, 0, 0, 0);
    ztASDCullEnlarge(NULL, 0.0f, 0.0f, 0.0f);
    ztASDMorphWeight(NULL, 0, 0.0f);
    ztASDUnsetMorphWeight(NULL, 0);
    ztASDInitMask(NULL, 0);
    ztASDClearAllMasks(NULL, 0);
    ztASDCalcVirtualClipTexParamsFunc(NULL, NULL);
    ztASDInitPaging(NULL);
    ztASDTileSize(NULL, NULL);
    ztASDPageSize(NULL, NULL);
    ztASDTotalTiles(NULL, NULL);
    ztASDMaxTileMemSize(NULL, 0, 0);
    ztGetASDMaxTileMemSize(NULL, &faceCap, &vertCap);
    ztASDOrigin(NULL, NULL);
    ztASDPageFname(NULL, NULL);
    ztASDDeleteQueryArray(NULL, 0);
    ztASDQueryArrayElement(NULL, 0, 0, probe, NULL);
    ztASDDeleteQueryGeoSet(NULL, 0);
    ztASDReplaceQueryGeoSet(NULL, 0, NULL, NULL);
    ztASDGetQueryArrayPositionSpan(NULL, 0, &box);
    if (ztASDAddQueryArray(NULL, probe, NULL, 1, 0, results) != -1 ||
        ztASDAddQueryTriangles(NULL, tri, NULL, NULL, 1, NULL, NULL, NULL, NULL, 0, 0, results) !=
            -1 ||
        ztASDAddQueryGeoSet(NULL, NULL, NULL, 0, results) != -1 ||
        ztASDContainsQueryArray(NULL, probe, NULL, 1) != 0 ||
        ztASDProjectPointFinestPosition(NULL, probe, NULL, 0, at) != 0 ||
        ztASDProjectPointFinestPositionNormal(NULL, probe, NULL, 0, at, nrm) != 0)
        return 19;
    if (ztGetASDMorphAttrs(NULL) != -1 || ztGetASDNumBaseFaces(NULL) != -1 ||
        ztGetASDGState(NULL, 0) != NULL || ztGetASDNumGStates(NULL) != -1 ||
        ztGetASDSyncGroup(NULL) != 0 || ztGetASDClipRings(NULL) != NULL ||
        ztGetASDNumClipRings(NULL) != -1 || ztGetASDFaceBBoxes(NULL) != NULL ||
        ztGetASDLODState(NULL) != NULL || ztGetASDLODStateIndex(NULL) != -1 ||
        ztGetASDEvalMethod(NULL) != -1 || ztGetASDEvalFunc(NULL) != NULL ||
        ztGetASDCalcVirtualClipTexParamsFunc(NULL) != NULL || ztASDIsPaging(NULL) != -1 ||
        ztASDIsPageMaster(NULL) != -1 || ztGetASDTileSize(NULL) != NULL ||
        ztGetASDPageSize(NULL) != NULL || ztGetASDTotalTiles(NULL) != NULL ||
        ztGetASDOrigin(NULL) != NULL || ztGetASDPageFname(NULL) != NULL)
        return 12;
    if (nullObjects != 38 + 20 + 11 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL-object warnings, %d others\n", nullObjects, otherWarnings);
        return 13;
    }
    ztDelete(list);
    /* The arrays let go of their results fluxes: the application's. */
    ztDelete(results);
    ztDelete(triResults);
    return 0;
}
