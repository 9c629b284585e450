// Every flat function of libqv that takes an object besides its first
// refuses one of another class: a Usage warning naming the function and
// the class it takes, the function's failure answer, and nothing changed
// (a geometry set never holds a "state" that is a list). A geometry
// state's attributes are checked against the class each token takes.
#include <qv.h>

#include "support/objargs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using zttest::ObjectArg;
using zttest::Snapshot;

namespace {

double plain[8];

struct World {
    ztFont *font;
    ztStats *stats;
    ztString *str;
    ztVideoChannel *vchan;
    ztCalligraphic *callig;
    ztWindow *win;
    ztDispList *dl;
    ztGeoSet *gset;
    ztGeoState *gstate;
    ztHit *hit;
    ztFrustum *frust;
    ztPolytope *ptope;
    ztList *list;
    ztHighlight *hlight;
    ztLPointState *lpstate;
    ztState *state;
    ztClipTexture *ct;
    ztImageCache *cache;
    ztImageTile *tile;
    ztTexture *tex;
    ztMaterial *mtl; // a stranger everywhere
};

World makeWorld()
{
    qvInit();
    ztInitState(nullptr);
    World w;
    w.font = ztNewFont(nullptr);
    w.stats = ztNewStats(nullptr);
    w.str = ztNewString(nullptr);
    w.vchan = ztNewVChan(nullptr);
    w.callig = ztNewCallig(nullptr);
    w.win = ztNewWin(nullptr);
    w.dl = ztNewDList(ZTDL_FLAT, 64, nullptr);
    w.gset = ztNewGSet(nullptr);
    w.gstate = ztNewGState(nullptr);
    w.hit = ztGetHitsSpareHitAtom();
    w.frust = ztNewFrust(nullptr);
    w.ptope = ztNewPtope(nullptr);
    w.list = ztNewList(sizeof(void *), 4, nullptr);
    w.hlight = ztNewHlight(nullptr);
    w.lpstate = ztNewLPState(nullptr);
    w.state = ztNewState(nullptr);
    w.ct = ztNewClipTexture(nullptr);
    w.cache = ztNewImageCache(nullptr);
    w.tile = ztNewImageTile(nullptr);
    w.tex = ztNewTex(nullptr);
    w.mtl = ztNewMtl(nullptr);
    return w;
}

std::vector<void *> objects(const World &w)
{
    return {w.font,  w.stats, w.str,   w.vchan, w.callig,  w.win,     w.dl,
            w.gset,  w.gstate, w.frust, w.ptope, w.list,   w.hlight,  w.lpstate,
            w.state, w.ct,     w.cache, w.tile,  w.tex,    w.mtl};
}

void release(const World &w)
{
    for (void *o : objects(w))
        qvDelete(o);
}

Snapshot snapshot(const World &w)
{
    Snapshot s;
    auto add = [&](const char *what, const void *v) { s.emplace_back(what, (intptr_t)v); };
    int level = 0, type = 0;
    ztTexture *detail = NULL;
    ztGetTexDetail(w.tex, &level, &detail);
    add("font char gset", ztGetFontCharGSet(w.font, 'a'));
    add("string font", ztGetStringFont(w.str));
    add("string gstate", ztGetStringGState(w.str));
    add("vchan callig", ztGetVChanCallig(w.vchan));
    add("win overlay", ztGetWinOverlayWin(w.win));
    add("win stats", ztGetWinStatsWin(w.win));
    add("win list", ztGetWinList(w.win));
    add("gset gstate", ztGetGSetGState(w.gset));
    add("gset hlight", ztGetGSetHlight(w.gset));
    add("gset bbox flux", ztGetGSetBBoxFlux(w.gset));
    add("hlight gstate", ztGetHlightGState(w.hlight));
    add("hlight tex", ztGetHlightTex(w.hlight));
    add("hlight tenv", ztGetHlightTEnv(w.hlight));
    add("hlight tgen", ztGetHlightTGen(w.hlight));
    add("cliptex level", ztGetClipTextureLevel(w.ct, 0));
    add("cliptex master", ztGetClipTextureMaster(w.ct));
    add("cache proto tile", ztGetImageCacheProtoTile(w.cache));
    add("cache tex", ztGetImageCacheTex(w.cache, &level, &type));
    add("cache master", ztGetImageCacheMaster(w.cache));
    add("cache queue", ztGetImageCacheStreamServerQueue(w.cache, 0, 0));
    add("tile mem queue", ztGetImageTileMemQueue(w.tile));
    add("tile read queue", ztGetImageTileReadQueue(w.tile));
    add("tile default", ztGetImageTileDefaultTile(w.tile));
    add("tile cache", ztGetImageTileImageCache(w.tile));
    add("tex detail", detail);
    add("tex list", ztGetTexList(w.tex));
    add("tex level", ztGetTexLevel(w.tex, 1));
    for (unsigned long long token :
         {ZTSTATE_FRONTMTL, ZTSTATE_BACKMTL, ZTSTATE_TEXTURE, ZTSTATE_TEXENV, ZTSTATE_COLORTABLE,
          ZTSTATE_FOG, ZTSTATE_LIGHTMODEL, ZTSTATE_LIGHTS, ZTSTATE_HIGHLIGHT, ZTSTATE_LPOINTSTATE,
          ZTSTATE_TEXGEN, ZTSTATE_TEXMAT, ZTSTATE_TEXLOD, ZTSTATE_DECAL_PLANE})
        add("gstate attr", ztGetGStateAttr(w.gstate, token));
    s.emplace_back("list size", ztGetNum(w.list));
    s.emplace_back("dlist size", ztGetDListSize(w.dl));
    for (void *o : objects(w))
        s.emplace_back(ztGetTypeName(o), ztGetRef(o));
    return s;
}

std::vector<ObjectArg> rows(World &w)
{
    static ztSegSet segs;
    static ztHit **hits[ZT_MAX_SEGS];
    static ztMatrix m;
    static ztLight *lights[8];
    return {
        ZT_OBJECT_ARG_VOID(ztFontCharGSet, 2, ztGeoSet, ztFontCharGSet(w.font, 'a', (ztGeoSet *)x)),
        ZT_OBJECT_ARG_VOID(ztAccumulateStats, 1, ztStats,
                           ztAccumulateStats(w.stats, (ztStats *)x, ~0u)),
        ZT_OBJECT_ARG_VOID(ztAverageStats, 1, ztStats,
                           ztAverageStats(w.stats, (ztStats *)x, ~0u, 2)),
        ZT_OBJECT_ARG_VOID(ztCopyStats, 1, ztStats, ztCopyStats(w.stats, (ztStats *)x, ~0u)),
        ZT_OBJECT_ARG_VOID(ztStatsCountGSet, 1, ztGeoSet,
                           ztStatsCountGSet(w.stats, (ztGeoSet *)x)),
        ZT_OBJECT_ARG_VOID(ztCollectCalligStats, 1, ztStats,
                           ztCollectCalligStats(w.callig, (ztStats *)x)),
        ZT_OBJECT_ARG_VOID(ztStringFont, 1, ztFont, ztStringFont(w.str, (ztFont *)x)),
        ZT_OBJECT_ARG_VOID(ztStringGState, 1, ztGeoState, ztStringGState(w.str, (ztGeoState *)x)),
        ZT_OBJECT_ARG_VOID(ztVChanCallig, 1, ztCalligraphic,
                           ztVChanCallig(w.vchan, (ztCalligraphic *)x)),
        ZT_OBJECT_ARG_VOID(ztWinOverlayWin, 1, ztWindow, ztWinOverlayWin(w.win, (ztWindow *)x)),
        ZT_OBJECT_ARG_VOID(ztWinStatsWin, 1, ztWindow, ztWinStatsWin(w.win, (ztWindow *)x)),
        ZT_OBJECT_ARG_VOID(ztWinList, 1, ztList, ztWinList(w.win, (ztList *)x)),
        ZT_OBJECT_ARG(ztAttachWin, 1, ztWindow, ztAttachWin(w.win, (ztWindow *)x) == -1),
        ZT_OBJECT_ARG(ztDetachWin, 1, ztWindow, ztDetachWin(w.win, (ztWindow *)x) == -1),
        ZT_OBJECT_ARG_VOID(ztAttachWinSwapGroup, 1, ztWindow,
                           ztAttachWinSwapGroup(w.win, (ztWindow *)x)),
        ZT_OBJECT_ARG(ztAppendDList, 1, ztDispList, ztAppendDList(w.dl, (ztDispList *)x) == -1),
        ZT_OBJECT_ARG_VOID(ztGSetGState, 1, ztGeoState, ztGSetGState(w.gset, (ztGeoState *)x)),
        ZT_OBJECT_ARG_VOID(ztGSetHlight, 1, ztHighlight, ztGSetHlight(w.gset, (ztHighlight *)x)),
        ZT_OBJECT_ARG_VOID(ztGSetBBoxFlux, 1, ztFlux, ztGSetBBoxFlux(w.gset, (ztFlux *)x)),
        ZT_OBJECT_ARG_VOID(ztHitsAdd, 2, ztHit, ztHitsAdd(&segs, hits, (ztHit *)x, 0)),
        ZT_OBJECT_ARG_VOID(ztGetFrustPtope, 1, ztPolytope,
                           ztGetFrustPtope(w.frust, (ztPolytope *)x)),
        ZT_OBJECT_ARG_VOID(ztOrthoXformFrust, 1, ztFrustum,
                           ztOrthoXformFrust(w.frust, (ztFrustum *)x, &m)),
        ZT_OBJECT_ARG_VOID(ztOrthoXformPtope, 1, ztPolytope,
                           ztOrthoXformPtope(w.ptope, (ztPolytope *)x, &m)),
        ZT_OBJECT_ARG(ztPtopeContainsPtope, 1, ztPolytope,
                      ztPtopeContainsPtope(w.ptope, (ztPolytope *)x) == -1),
        ZT_OBJECT_ARG_VOID(ztCombineLists, 1, ztList, ztCombineLists(w.list, (ztList *)x, NULL)),
        ZT_OBJECT_ARG_VOID(ztCombineLists, 2, ztList, ztCombineLists(w.list, NULL, (ztList *)x)),
        ZT_OBJECT_ARG(ztGetGStateCombinedMode, 2, ztGeoState,
                      ztGetGStateCombinedMode(w.gstate, ZTSTATE_CULLFACE, (ztGeoState *)x) == -1),
        ZT_OBJECT_ARG(ztGetGStateCombinedVal, 2, ztGeoState,
                      ztGetGStateCombinedVal(w.gstate, ZTSTATE_ALPHAREF, (ztGeoState *)x) ==
                          -1.0f),
        ZT_OBJECT_ARG(ztGetGStateCombinedAttr, 2, ztGeoState,
                      ztGetGStateCombinedAttr(w.gstate, ZTSTATE_FOG, (ztGeoState *)x) == NULL),
        ZT_OBJECT_ARG_VOID(ztHlightGState, 1, ztGeoState,
                           ztHlightGState(w.hlight, (ztGeoState *)x)),
        ZT_OBJECT_ARG_VOID(ztHlightTex, 1, ztTexture, ztHlightTex(w.hlight, (ztTexture *)x)),
        ZT_OBJECT_ARG_VOID(ztHlightTEnv, 1, ztTexEnv, ztHlightTEnv(w.hlight, (ztTexEnv *)x)),
        ZT_OBJECT_ARG_VOID(ztHlightTGen, 1, ztTexGen, ztHlightTGen(w.hlight, (ztTexGen *)x)),
        ZT_OBJECT_ARG_VOID(ztMakeLPStateRangeTex, 1, ztTexture,
                           ztMakeLPStateRangeTex(w.lpstate, (ztTexture *)x, 16, NULL)),
        ZT_OBJECT_ARG_VOID(ztMakeLPStateRangeTex, 3, ztFog,
                           ztMakeLPStateRangeTex(w.lpstate, w.tex, 16, (ztFog *)x)),
        ZT_OBJECT_ARG_VOID(ztMakeLPStateShapeTex, 1, ztTexture,
                           ztMakeLPStateShapeTex(w.lpstate, (ztTexture *)x, 16)),
        ZT_OBJECT_ARG_VOID(ztAttachState, 1, ztState, ztAttachState(w.state, (ztState *)x)),
        ZT_OBJECT_ARG_VOID(ztClipTextureLevel, 2, ztObject,
                           ztClipTextureLevel(w.ct, 0, (ztObject *)x)),
        ZT_OBJECT_ARG_VOID(ztClipTextureMaster, 1, ztClipTexture,
                           ztClipTextureMaster(w.ct, (ztClipTexture *)x)),
        ZT_OBJECT_ARG_VOID(ztImageCacheProtoTile, 1, ztImageTile,
                           ztImageCacheProtoTile(w.cache, (ztImageTile *)x)),
        ZT_OBJECT_ARG_VOID(ztImageCacheTex, 1, ztTexture,
                           ztImageCacheTex(w.cache, (ztTexture *)x, 0, 0)),
        ZT_OBJECT_ARG_VOID(ztImageCacheStreamServerQueue, 3, ztQueue,
                           ztImageCacheStreamServerQueue(w.cache, 0, 0, (ztQueue *)x)),
        ZT_OBJECT_ARG_VOID(ztImageCacheMaster, 1, ztImageCache,
                           ztImageCacheMaster(w.cache, (ztImageCache *)x)),
        ZT_OBJECT_ARG_VOID(ztImageTileMemQueue, 1, ztQueue,
                           ztImageTileMemQueue(w.tile, (ztQueue *)x)),
        ZT_OBJECT_ARG_VOID(ztImageTileReadQueue, 1, ztQueue,
                           ztImageTileReadQueue(w.tile, (ztQueue *)x)),
        ZT_OBJECT_ARG_VOID(ztImageTileDefaultTile, 1, ztImageTile,
                           ztImageTileDefaultTile(w.tile, (ztImageTile *)x)),
        ZT_OBJECT_ARG_VOID(ztImageTileImageCache, 1, ztImageCache,
                           ztImageTileImageCache(w.tile, (ztImageCache *)x)),
        ZT_OBJECT_ARG_VOID(ztTexDetail, 2, ztTexture, ztTexDetail(w.tex, 0, (ztTexture *)x)),
        ZT_OBJECT_ARG_VOID(ztTexList, 1, ztList, ztTexList(w.tex, (ztList *)x)),
        ZT_OBJECT_ARG_VOID(ztTexLevel, 2, ztTexture, ztTexLevel(w.tex, 1, (ztTexture *)x)),
        // A geometry state's attributes, each of the class its token takes.
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztMaterial,
                           ztGStateAttr(w.gstate, ZTSTATE_FRONTMTL, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztMaterial,
                           ztGStateAttr(w.gstate, ZTSTATE_BACKMTL, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztTexture, ztGStateAttr(w.gstate, ZTSTATE_TEXTURE, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztTexEnv, ztGStateAttr(w.gstate, ZTSTATE_TEXENV, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztColortable,
                           ztGStateAttr(w.gstate, ZTSTATE_COLORTABLE, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztFog, ztGStateAttr(w.gstate, ZTSTATE_FOG, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztLightModel,
                           ztGStateAttr(w.gstate, ZTSTATE_LIGHTMODEL, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztHighlight,
                           ztGStateAttr(w.gstate, ZTSTATE_HIGHLIGHT, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztLPointState,
                           ztGStateAttr(w.gstate, ZTSTATE_LPOINTSTATE, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztTexGen, ztGStateAttr(w.gstate, ZTSTATE_TEXGEN, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztTexLOD, ztGStateAttr(w.gstate, ZTSTATE_TEXLOD, x)),
        ZT_OBJECT_ARG_VOID(ztGStateAttr, 2, ztLight,
                           (lights[3] = (ztLight *)x, ztGStateAttr(w.gstate, ZTSTATE_LIGHTS, lights))),
    };
}

} // namespace

TEST(ObjectArguments, AnotherClassIsRefused)
{
    World w = makeWorld();
    const std::vector<void *> strangers = {w.gset, w.list, w.mtl, plain};
    zttest::expectStrangersRefused(rows(w), strangers, [&] { return snapshot(w); });
    for (double v : plain)
        EXPECT_EQ(v, 0.0);
    release(w);
}

// Every object argument past the first of libqv's flat functions is a row
// of the table.
TEST(ObjectArguments, TableHoldsEveryObjectArgument)
{
    World w = makeWorld();
    const std::set<std::string> plainTypes = {
        "ztVec2", "ztVec3", "ztVec4", "ztVec2d", "ztVec3d", "ztVec4d", "ztMatrix",
        "ztMatrix4d", "ztQuat", "ztQuatd", "ztCoord", "ztCoordd", "ztSeg", "ztSegSet",
        "ztPlane", "ztBox", "ztSphere", "ztSpheredf", "ztSpheredd", "ztCylinder", "ztType",
        "ztGenericMatrix", "ztTextureValidMap", "ztQueueSortFuncData", "ztNotifyData",
        "ztXDisplay", "ztXVisualInfo", "ztCalligFuncType", "ztGStateFuncType",
        "ztRasterFuncType", "zti_header_t"};
    zttest::expectEveryObjectArgListed(rows(w), ZT_LIBQV_PATH, ZT_INCLUDE_DIR, plainTypes,
                                       {"ztGStateAttr"});
    release(w);
}
