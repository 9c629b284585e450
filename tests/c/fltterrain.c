/* The OpenFlight loader's terrain and clip-texture set-up from C: a
 * level-of-detail table from a terrain's box, terrain nodes configured with
 * the clip rings _ZTASD_CLIPRINGS asks for, a clip-centre node placed
 * above two clip-textured geodes, and a pipe's clip texture centred. */
#define _POSIX_C_SOURCE 200809L
#include <qv.h>
#include <zt.h>
#include <ztdu.h>
#include <ztflt.h>
#include <ztu.h>

#include <stdlib.h>

static ztGeode *pointGeode(ztGeoState *gs)
{
    ztGeode *geode = ztNewGeode();
    ztGeoSet *gset = ztNewGSet(NULL);
    ztVec3 *v = (ztVec3 *)ztMalloc(sizeof(ztVec3), NULL);
    v[0].vec[0] = v[0].vec[1] = v[0].vec[2] = 0.0f;
    ztGSetPrimType(gset, ZTGS_POINTS);
    ztGSetNumPrims(gset, 1);
    ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, v, NULL);
    ztGSetGState(gset, gs);
    ztAddGSet(geode, gset);
    return geode;
}

int main(void)
{
    ztTerrainLODRange lods[4], *got;
    ztVec3 grid[9];
    ztBox box;
    ztASD *asd, *built;
    ztList *list, *table;
    ztClipTexture *ct;
    ztTexGen *tg;
    ztGeoState *gs;
    ztGroup *root, *patch;
    ztNode *centre;
    ztChannel *chan;
    ztMPClipTexture *mpct;
    ztVec3 point;
    int i, n, s, t, r;
    void *data;

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztNotifyLevel(ZT_NFY_WARN);

    /* The table of an 800 x 300 x 50 terrain, factor 2. */
    asd = ztdTerrainNode();
    if (asd == NULL || ztdGetNumTerrainLOD(NULL) != 0)
        return 2;
    for (i = 0; i < 4; i++)
        lods[i].range = lods[i].morph = 1.0f;
    ztASDAttr(asd, ZTASD_ATTR_LOD_RANGES, 0, 4, lods);
    box.min.vec[0] = box.min.vec[1] = box.min.vec[2] = 0.0f;
    box.max.vec[0] = 800.0f, box.max.vec[1] = 300.0f, box.max.vec[2] = 50.0f;
    if (ztdMaxDimensionOfBox(&box) != 800.0 || ztdGetNumTerrainLOD(asd) != 4)
        return 3;
    ztdSetTerrainLOD(asd, &box, 2.0);
    ztGetASDAttr(asd, ZTASD_ATTR_LOD_RANGES, NULL, &n, &data);
    got = (ztTerrainLODRange *)data;
    if (n != 4 || got[0].range != 1600.0f || got[0].morph != 0.0f || got[1].range != 1600.0f ||
        got[1].morph != 960.0f || got[3].range != 400.0f || got[3].morph != 240.0f)
        return 4;

    /* A built 3 x 3 terrain configured with two clip rings. */
    for (i = 0; i < 9; i++) {
        grid[i].vec[0] = (float)(i % 3) * 10.0f;
        grid[i].vec[1] = (float)(i / 3) * 10.0f;
        grid[i].vec[2] = 0.0f;
    }
    built = ztdBuildASD(3, 3, grid, 0, 2, 0, 0, 0, 0, 0);
    list = ztNewList(sizeof(void *), 1, NULL);
    if (built == NULL || list == NULL)
        return 5;
    ztAdd(list, built);
    setenv("_ZTASD_CLIPRINGS", "2", 1);
    ztdConfigASDs(list);
    unsetenv("_ZTASD_CLIPRINGS");
    if (ztGetASDNumClipRings(built) != 2 || ztdGetNumTerrainLOD(built) != 2)
        return 6;
    ztGetASDAttr(built, ZTASD_ATTR_LOD_RANGES, NULL, &n, &data);
    if (((ztTerrainLODRange *)data)[0].range != 1600.0f)
        return 7;

    /* Two geodes of a clip-textured state under one group: a centre node
     * takes the group's place. */
    ct = ztNewClipTexture(NULL);
    ztTexName((ztTexture *)ct, "c.ct");
    ztClipTextureVirtualSize(ct, 65536, 65536, 1);
    tg = ztNewTGen(NULL);
    gs = ztNewGState(NULL);
    ztGStateAttr(gs, ZTSTATE_TEXTURE, ct);
    ztGStateAttr(gs, ZTSTATE_TEXGEN, tg);
    ztRef(gs);
    root = ztNewGroup();
    patch = ztNewGroup();
    ztAddChild(root, (ztNode *)patch);
    ztAddChild(patch, (ztNode *)pointGeode(gs));
    ztAddChild(patch, (ztNode *)pointGeode(gs));
    table = ztNewList(sizeof(void *), 1, NULL);
    ztAdd(table, gs);
    ztdFindClipTextureHome((ztNode *)root, table);
    centre = ztGetChild(root, 0);
    if (!ztIsOfType(centre, ztuGetTexGenClipCenterNodeClassType()) ||
        ztuGetClipCenterNodeClipTexture((ztuClipCenterNode *)centre) != ct ||
        ztGetChild((ztGroup *)centre, 0) != (ztNode *)patch)
        return 8;

    /* A point past the texture's edge: s = 1.3, t = -0.2 held to 1 and 0. */
    chan = ztNewChan(ztGetPipe(0));
    point.vec[0] = 1.3f, point.vec[1] = -0.2f, point.vec[2] = 0.0f;
    ztdDoClipTexture(chan, gs, &point);
    if (ztGetPipeNumMPClipTextures(ztGetPipe(0)) != 1)
        return 9;
    mpct = ztGetPipeMPClipTexture(ztGetPipe(0), 0);
    ztGetMPClipTextureCenter(mpct, &s, &t, &r);
    if (s != 65536 || t != 0 || r != 0)
        return 10;

    ztDelete(table);
    ztDelete(root);
    ztDelete(list);
    ztDelete(built);
    ztDelete(asd);
    ztUnrefDelete(gs);
    return 0;
}
