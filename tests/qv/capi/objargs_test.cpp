// Every flat function of libqv refuses an object of another class, as
// its first argument or any other: a Usage warning naming the function and
// the class it takes, the function's failure answer, and nothing changed
// (a geometry set never holds a "state" that is a list). A geometry
// state's attributes are checked against the class each token takes.
#include <qv.h>

#include "support/notifycapture.h"
#include "support/objargs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

using zttest::ObjectArg;
using zttest::Snapshot;

namespace {

// Memory that holds no object, passed where one is expected. Its static storage starts as zeros,
// which the first test checks again at the end, and snapshot() watches its words.
double plain[8];

// The objects that the rows call their functions on, and among them the strangers passed in place
// of others. The pointers are plain: makeWorld() fills them and release() deletes them, all but
// hit.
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

// Starts the library and its shared state, then makes one object for each field. The tables need
// this to have run: rows() uses the objects, and firstRows() calls library functions while it is
// being built.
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
    // Obtained from the hits code and not made here, so objects() leaves it out and release()
    // doesn't delete it.
    w.hit = ztGetHitsSpareHitAtom();
    w.frust = ztNewFrust(nullptr);
    w.ptope = ztNewPtope(nullptr);
    // A list of pointers with room for four. It stays empty, so an element added by a call that
    // should have been refused shows in its count.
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

// The objects that release() deletes and whose reference counts snapshot() records. The order is
// fixed, so two snapshots line up entry by entry. A new field of World belongs here too, or it is
// neither deleted nor watched.
std::vector<void *> objects(const World &w)
{
    return {w.font,  w.stats, w.str,   w.vchan, w.callig,  w.win,     w.dl,
            w.gset,  w.gstate, w.frust, w.ptope, w.list,   w.hlight,  w.lpstate,
            w.state, w.ct,     w.cache, w.tile,  w.tex,    w.mtl};
}

// Comes last in each test: rows and snapshots made from w must not be used after it.
void release(const World &w)
{
    for (void *o : objects(w))
        qvDelete(o);
}

// What a refused call must leave unchanged, as pairs of a label and a number; the label tells
// which part differs. It covers the links that setters could have changed, sizes, reference
// counts, and the raw memory of the strangers. A new setter row needs its getter here if a wrong
// store is to be seen.
Snapshot snapshot(const World &w)
{
    Snapshot s;
    // Takes a pointer of any class and keeps its address as a number, so that links and counts fit
    // in one list.
    auto add = [&](const char *what, const void *v) { s.emplace_back(what, (intptr_t)v); };
    // level and type only receive outputs that the getters demand; they aren't recorded. detail
    // is, further down.
    int level = 0, type = 0;
    ztTexture *detail = NULL;
    // The detail texture comes back through a pointer argument, not as the result, so it is
    // fetched before the list is built.
    ztGetTexDetail(w.tex, &level, &detail);
    // Getters are asked about the same slot their row tries to set: character 'a' here, level 0 of
    // the clip texture, stream server queue 0, 0 of the cache and level 1 of the texture. Change
    // the two sides together, or a wrong store goes unseen.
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
    // Covers each token that the ztGStateAttr rows try to set, and two that no row sets,
    // ZTSTATE_TEXMAT and ZTSTATE_DECAL_PLANE, so a value landing under one of those shows as well.
    for (unsigned long long token :
         {ZTSTATE_FRONTMTL, ZTSTATE_BACKMTL, ZTSTATE_TEXTURE, ZTSTATE_TEXENV, ZTSTATE_COLORTABLE,
          ZTSTATE_FOG, ZTSTATE_LIGHTMODEL, ZTSTATE_LIGHTS, ZTSTATE_HIGHLIGHT, ZTSTATE_LPOINTSTATE,
          ZTSTATE_TEXGEN, ZTSTATE_TEXMAT, ZTSTATE_TEXLOD, ZTSTATE_DECAL_PLANE})
        add("gstate attr", ztGetGStateAttr(w.gstate, token));
    // ztCombineLists and ztAppendDList change contents and not links, so their effect is looked
    // for in the sizes.
    s.emplace_back("list size", ztGetNum(w.list));
    s.emplace_back("dlist size", ztGetDListSize(w.dl));
    // A setter that took a reference to the stranger, or gave up the one to its old value, shows
    // here even where the getter's answer is the same as before.
    for (void *o : objects(w))
        s.emplace_back(ztGetTypeName(o), ztGetRef(o));
    // The strangers themselves, word by word.
    auto words = [&](const char *what, const void *o, size_t n) {
        // Reads the memory one pointer-sized word at a time; a rest smaller than a word is left
        // out. The 64 bytes of plain make eight words where pointers have eight bytes.
        for (size_t i = 0; i < n / sizeof(intptr_t); i++)
            s.emplace_back(what, ((const intptr_t *)o)[i]);
    };
    // A function that takes a stranger for its own class would write at that class's offsets, into
    // fields no getter above asks about, so the strangers are compared whole. This covers the
    // object's own bytes and not what its pointers lead to.
    words("gset bytes", w.gset, sizeof(ztGeoSet));
    words("list bytes", w.list, sizeof(ztList));
    words("mtl bytes", w.mtl, sizeof(ztMaterial));
    words("plain bytes", plain, sizeof plain);
    return s;
}

// The object arguments after the first. Each row gives the function, the position of the argument
// counted from 0, the class it takes, and a call with the stranger x in that place and a proper
// object in front. The rows use the world's objects when they are run, so w must still be alive
// then.
std::vector<ObjectArg> rows(World &w)
{
    // Static, because the rows are run after this function has returned. As statics they also
    // start as zeros, so segs has no active segment.
    static ztSegSet segs;
    static ztHit **hits[ZT_MAX_SEGS];
    static ztMatrix m;
    // ZTSTATE_LIGHTS takes an array of lights, so its row puts the stranger into entry 3 just
    // before the call and passes the array. The entries before it are NULL, so the check has to
    // look past the first one.
    static ztLight *lights[8];
    // A row made with ZT_OBJECT_ARG also tests the failure answer: -1 for a number, -1.0f for a
    // float, NULL for a pointer. The _VOID rows have no answer to test. A function with two object
    // arguments after the first has a row for each: ztCombineLists for 1 and 2, with NULL in the
    // other place, and ztMakeLPStateRangeTex for 1 and 3.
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

// A row for the first argument of fn, of the class fn declares it to be:
// x there and every other argument zero; refused when fn answers what it
// answers for a NULL object.
template <typename R, typename T, typename... A>
ObjectArg firstArg(const std::string &name, R (*fn)(T *, A...))
{
    // The class comes from the function's own type, so it can't disagree with the declaration. Any
    // const is taken off first, so a getter of a const object names the same class as its setter.
    const std::string cls = std::remove_cv_t<T>::getClassType()->getName();
    if constexpr (std::is_void_v<R>) {
        // A void function has no answer to compare, so the row reports true; whether the call was
        // refused has to show elsewhere, in the warning and the snapshot.
        return {name, 0, cls, [fn](void *x) { return fn((T *)x, A{}...), true; }};
    } else {
        // Calls the function right here, while the table is built, to learn its answer for NULL.
        // If that is -1, the stranger must get -1 as well. A{}... gives each further argument the
        // zero of its type: 0, 0.0f or NULL.
        const R none = fn(nullptr, A{}...);
        // fn and none are copied into the row, which is run long after this function has returned.
        return {name, 0, cls, [fn, none](void *x) {
                    const R r = fn((T *)x, A{}...);
                    // Compares bytes, so one line serves numbers and pointers alike, and a NaN
                    // answer equals itself, which it wouldn't with ==.
                    return std::memcmp(&r, &none, sizeof r) == 0;
                }};
    }
}

// Rows for the first arguments of fns, whose names are `names` ("ztA,
// ztB, ...").
template <typename... F>
std::vector<ObjectArg> firstArgs(const char *names, F... fns)
{
    // Starts with one empty name, since each comma opens the next: "ztA, ztB" gives "ztA" and
    // "ztB". Blanks are skipped, which also removes those left where a list runs over several
    // lines.
    std::vector<std::string> split(1);
    for (const char *c = names; *c; c++) {
        if (*c == ',')
            split.emplace_back();
        else if (*c != ' ')
            split.back() += *c;
    }
    std::vector<ObjectArg> out;
    // Pairs the names with the functions. The fold below is over the comma operator, which runs
    // from left to right, so the i-th name meets the i-th function. If there were fewer names than
    // functions, at() would throw and not read past the end.
    size_t i = 0;
    (out.push_back(firstArg(split.at(i++), fns)), ...);
    return out;
}

// Uses one list twice, as text and as functions, so a name can't drift from the function it stands
// for. The text is the names as written, since # doesn't expand macros. Each entry has to be a
// function with a single overload, as its type is deduced from the bare name.
#define ZT_FIRST_ARGS(...) firstArgs(#__VA_ARGS__, __VA_ARGS__)

// The first argument of every flat function that takes an object first,
// listed by the class it takes. Made after qvInit: each row asks its
// function once what it answers for NULL.
std::vector<ObjectArg> firstRows()
{
    std::vector<ObjectArg> rows;
    // Building a row calls each non-void function with NULL, and those calls give usage warnings
    // of their own. The capture keeps them apart and ends with this function, before any row is
    // run.
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    auto add = [&](const std::vector<ObjectArg> &more) {
        rows.insert(rows.end(), more.begin(), more.end());
    };
    // The grouping is for the reader. A row takes its class from its function's declaration, so
    // one listed under the wrong group would still be tested with the right class. Where a
    // function takes a second object, as ztCollectCalligStats does, the row for that one is in
    // rows().
    add(ZT_FIRST_ARGS(ztCalligChannel, ztGetCalligChannel, ztCalligIsInited, ztCalligZFootPrintSize,
                      ztGetCalligZFootPrintSize, ztCalligDrawTime, ztGetCalligDrawTime,
                      ztCalligFilterSize, ztGetCalligFilterSize, ztCalligDefocus,
                      ztGetCalligDefocus, ztCalligRasterDefocus, ztGetCalligRasterDefocus,
                      ztCalligStress, ztGetCalligStress, ztCalligWin, ztGetCalligWin,
                      ztCalligMultisample, ztGetCalligMultisample, ztCalligExposureRatio,
                      ztGetCalligExposureRatio, ztCalligXYSwap, ztGetCalligXYSwap,
                      ztCalligProjMatrix, ztGetCalligProjMatrix, ztCalligDownLoadGammaTable,
                      ztCalligUpLoadGammaTable, ztCalligDownLoadSlewTable, ztCalligUpLoadSlewTable,
                      ztCollectCalligStats, _ztSelectCallig, ztSelectCallig));
    // Setters and getters are listed alike: a getter that read a stranger's memory would change
    // nothing, so for those the answer and the warning have to tell.
    add(ZT_FIRST_ARGS(ztClipTextureLevel, ztGetClipTextureLevel, ztClipTextureCenter,
                      ztGetClipTextureCenter, ztGetClipTextureCurCenter, ztClipTextureClipSize,
                      ztGetClipTextureClipSize, ztClipTextureVirtualLODOffset,
                      ztGetClipTextureVirtualLODOffset, ztClipTextureNumEffectiveLevels,
                      ztGetClipTextureNumEffectiveLevels, ztClipTextureNumAllocatedLevels,
                      ztGetClipTextureNumAllocatedLevels, ztClipTextureVirtualSize,
                      ztGetClipTextureVirtualSize, ztClipTextureInvalidBorder,
                      ztGetClipTextureInvalidBorder, ztClipTextureLevelPhaseMargin,
                      ztGetClipTextureLevelPhaseMargin, ztClipTextureLevelPhaseShift,
                      ztGetClipTextureLevelPhaseShift, ztGetClipTextureOffset,
                      ztClipTextureTexLoadTime, ztGetClipTextureTexLoadTime, ztClipTextureMaster,
                      ztGetClipTextureMaster, ztGetClipTextureSlaves, ztClipTextureMinClipSizeRatio,
                      ztGetClipTextureMinClipSizeRatio, ztClipTextureDTRMode,
                      ztGetClipTextureDTRMode, ztGetClipTextureMinDTRLOD, ztClipTextureDTRFadeCount,
                      ztGetClipTextureDTRFadeCount, ztClipTextureDTRBlurMargin,
                      ztGetClipTextureDTRBlurMargin, ztClipTextureLODOffsetLimit,
                      ztGetClipTextureLODOffsetLimit, ztClipTextureNumEffectiveLevelsLimit,
                      ztGetClipTextureNumEffectiveLevelsLimit, ztClipTextureMinLODLimit,
                      ztGetClipTextureMinLODLimit, ztClipTextureMaxLODLimit,
                      ztGetClipTextureMaxLODLimit, ztClipTextureLODBiasLimit,
                      ztGetClipTextureLODBiasLimit, ztClipTextureLODRange, ztGetClipTextureLODRange,
                      ztClipTextureLODBias, ztGetClipTextureLODBias, ztGetClipTextureCurLODRange,
                      ztGetClipTextureCurLODBias, ztApplyClipTexture, ztApplyClipTextureMemReg,
                      ztApplyClipTextureTexReg, ztUpdateClipTextureMemReg,
                      ztUpdateClipTextureTexReg, ztUpdateClipTexture, ztInvalidateClipTexture,
                      ztApplyClipTextureVirtualParams, ztApplyClipTextureCenter,
                      ztIsClipTextureVirtual));
    // World has no colour table, and needs none: a first-argument row supplies the object itself,
    // so classes absent from World can be covered too.
    add(ZT_FIRST_ARGS(ztGetCtabSize, ztCtabColor, ztGetCtabColor, ztGetCtabColors, ztApplyCtab));
    add(ZT_FIRST_ARGS(ztGetCBufferCMem, ztGetCurCBufferData, ztCBufferChanged, ztInitCBuffer));
    add(ZT_FIRST_ARGS(ztGetCMemCBuffer, ztGetCMemFrame));
    // Some of these functions free or release what they are given. The strangers are shared by all
    // rows, so the refusal has to come before anything is released, or the later rows would run on
    // dead objects.
    add(ZT_FIRST_ARGS(ztGetDPoolName, ztGetDPoolSize, ztDPoolAlloc, ztDPoolFind, ztDPoolFree,
                      ztReleaseDPool));
    add(ZT_FIRST_ARGS(ztGetDListSize, ztDListMode, ztGetDListMode, ztGetDListType, ztDrawDList,
                      ztCompileDList, ztPreprocessDList, ztOpenDList, ztAppendDList,
                      ztResetDList));
    // The other arguments are zero, so a refusal has to come from the check of the object and must
    // not depend on what else was passed.
    add(ZT_FIRST_ARGS(ztEngineSrc, ztGetEngineSrc, ztGetEngineNumSrcs, ztEngineDst, ztGetEngineDst,
                      ztEngineIterations, ztGetEngineIterations, ztGetEngineFunction,
                      ztEngineUserFunction, ztGetEngineUserFunction, ztEngineMode, ztGetEngineMode,
                      ztEngineMask, ztGetEngineMask, ztEngineEvaluationRange,
                      ztGetEngineEvaluationRange, ztEngineSrcChanged, ztEngineEvaluate,
                      ztEngineEvaluateEye));
    // No file is opened for these rows. They pass a stranger as the file, so the class has to be
    // checked before any read, write or seek.
    add(ZT_FIRST_ARGS(ztGetFileStatus, ztReadFile, ztWriteFile, ztSeekFile, ztCloseFile));
    add(ZT_FIRST_ARGS(ztGetFluxCurData, ztGetFluxWritableData, ztGetFluxBufferData, ztFluxMode,
                      ztGetFluxMode, ztFluxMask, ztGetFluxMask, ztFluxSyncGroup, ztGetFluxSyncGroup,
                      ztGetFluxDataSize, ztGetFluxNumBuffers, ztGetFluxInitFunc, ztGetFluxSrcEngine,
                      ztGetFluxNumSrcEngines, ztGetFluxClientEngine, ztGetFluxNumClientEngines,
                      ztFluxWriteComplete, ztFluxSrcChanged, ztFluxInitData, ztFluxCallDataFunc,
                      ztFluxEvaluate, ztFluxEvaluateEye));
    // A single function, but one that takes its class as first argument all the same. The other
    // function with ztFluxMemory in front is added by hand at the end, for its different answer to
    // NULL.
    add(ZT_FIRST_ARGS(ztGetFluxMemoryFlux));
    add(ZT_FIRST_ARGS(ztFogType, ztGetFogType, ztFogRange, ztGetFogRange, ztFogOffsets,
                      ztGetFogOffsets, ztFogRamp, ztGetFogRamp, ztFogColor, ztGetFogColor,
                      ztGetFogDensity, ztApplyFog));
    // ztFontCharGSet has two object arguments: the font here and the geometry set, argument 2, in
    // rows().
    add(ZT_FIRST_ARGS(ztFontCharGSet, ztGetFontCharGSet, ztFontCharSpacing, ztGetFontCharSpacing,
                      ztFontAttr, ztGetFontAttr, ztFontVal, ztGetFontVal, ztFontMode,
                      ztGetFontMode));
    // For the containment tests the expected answer is whatever each gives for NULL. If that could
    // also be an ordinary result, the warning is what tells a refusal from a computed answer.
    add(ZT_FIRST_ARGS(ztGetFrustType, ztMakeSimpleFrust, ztMakePerspFrust, ztMakeOrthoFrust,
                      ztFrustNearFar, ztFrustAspect, ztGetFrustNearFar, ztGetFrustFOV,
                      ztGetFrustAspect, ztGetFrustNear, ztGetFrustFar, ztGetFrustEye,
                      ztGetFrustGLProjMat, ztGetFrustPtope, ztOrthoXformFrust, ztApplyFrust,
                      ztFrustContainsPt, ztFrustContainsBox, ztFrustContainsCyl,
                      ztFrustContainsSphere, ztRecommendNearFrustSphere,
                      ztRecommendNearFrustPolygon));
    add(ZT_FIRST_ARGS(ztGetGMStack, ztGetGMStackTopGenericMatrix, ztGetGMStack4f, ztGetGMStack4d,
                      ztGetGMStackTop, ztGetGMStackDepth, ztResetGMStack, ztPushGMStack,
                      ztPopGMStack, ztLoadGMStack, ztPreMultGMStack, ztPostMultGMStack,
                      ztLoad4fGMStack, ztPreMult4fGMStack, ztPostMult4fGMStack, ztLoad4dGMStack,
                      ztPreMult4dGMStack, ztPostMult4dGMStack, ztPreTransfGMStack,
                      ztPreTransdGMStack));
    // The test makes a window object but opens no window, so the drawing and compiling functions
    // count on the refusal coming before any graphics call. One of the strangers is itself a
    // geometry set, the class these functions take; the others are foreign to them.
    add(ZT_FIRST_ARGS(ztGSetNumPrims, ztGetGSetNumPrims, ztGSetPrimType, ztGetGSetPrimType,
                      ztGSetPrimLengths, ztGetGSetPrimLengths, ztGetGSetPrimLength,
                      ztHideGSetStripPrim, ztUnhideGSetStripPrim, ztIsGSetStripPrimHidden,
                      ztGSetAttr, ztGetGSetAttrBind, ztGetGSetAttrLists, ztGetGSetAttrRange,
                      ztGSetDrawMode, ztGetGSetDrawMode, ztGSetGState, ztGetGSetGState,
                      ztGSetGStateIndex, ztGetGSetGStateIndex, ztGSetHlight, ztGetGSetHlight,
                      ztGSetDecalPlane, ztGetGSetDecalPlane, ztGSetLineWidth, ztGetGSetLineWidth,
                      ztGSetPntSize, ztGetGSetPntSize, ztGSetIsectMask, ztGetGSetIsectMask,
                      ztGSetDrawBin, ztGetGSetDrawBin, ztGSetDrawOrder, ztGetGSetDrawOrder,
                      ztGSetBBox, ztGetGSetBBox, ztGSetBBoxFlux, ztGetGSetBBoxFlux, ztQueryGSet,
                      ztMQueryGSet, ztGSetIsectSegs, ztDrawGSet, ztCompileGSet,
                      ztDrawHlightedGSet));
    // The three ztGetGStateCombined functions take a second geometry state, tested in rows() as
    // argument 2; ztGStateAttr is there too, once for each class of attribute.
    add(ZT_FIRST_ARGS(ztGStateMode, ztGetGStateMode, ztGetGStateCurMode, ztGetGStateCombinedMode,
                      ztGStateVal, ztGetGStateVal, ztGetGStateCurVal, ztGetGStateCombinedVal,
                      ztGStateMultiVal, ztGetGStateMultiVal, ztGetGStateCurMultiVal,
                      ztGStateInherit, ztGetGStateInherit, ztGStateAttr, ztGetGStateAttr,
                      ztGetGStateCurAttr, ztGetGStateCombinedAttr, ztGStateFuncs, ztGetGStateFuncs,
                      ztLoadGState, ztApplyGState, ztMakeBasicGState, ztGetState, _ztGState));
    add(ZT_FIRST_ARGS(ztHlightMode, ztGetHlightMode, ztHlightGState, ztGetHlightGState,
                      ztHlightGStateIndex, ztGetHlightGStateIndex, ztHlightColor, ztGetHlightColor,
                      ztHlightAlpha, ztGetHlightAlpha, ztHlightNormalLength,
                      ztGetHlightNormalLength, ztHlightLineWidth, ztGetHlightLineWidth,
                      ztHlightPntSize, ztGetHlightPntSize, ztHlightLinePat, ztGetHlightLinePat,
                      ztHlightFillPat, ztGetHlightFillPat, ztHlightTex, ztGetHlightTex,
                      ztHlightTEnv, ztGetHlightTEnv, ztHlightTGen, ztGetHlightTGen,
                      ztApplyHlight));
    // Rows for the hit as first argument. A hit passed as a later argument, to ztHitsAdd, is in
    // rows().
    add(ZT_FIRST_ARGS(ztQueryHit, ztMQueryHit));
    // Several of these also take a tile, texture, queue or master cache as a later argument; those
    // rows are in rows(), with w.cache in front.
    add(ZT_FIRST_ARGS(ztImageCacheName, ztGetImageCacheName, ztImageCacheProtoTile,
                      ztGetImageCacheProtoTile, ztImageCacheTexRegionOrg, ztImageCacheTexRegionSize,
                      ztGetImageCacheTexRegionOrg, ztGetImageCacheTexRegionSize,
                      ztGetImageCacheCurTexRegionOrg, ztGetImageCacheCurTexRegionSize,
                      ztImageCacheMemRegionOrg, ztImageCacheMemRegionSize,
                      ztGetImageCacheMemRegionOrg, ztGetImageCacheMemRegionSize,
                      ztGetImageCacheCurMemRegionOrg, ztGetImageCacheCurMemRegionSize,
                      ztImageCacheTexSize, ztGetImageCacheTexSize, ztGetImageCacheTexRegionOffset,
                      ztImageCacheTex, ztGetImageCacheTex, ztImageCacheImageSize,
                      ztGetImageCacheImageSize, ztImageCacheReadQueueFunc,
                      ztImageCacheTileFileNameFunc, ztGetImageCacheReadQueueFunc,
                      ztGetImageCacheTileFileNameFunc, ztImageCacheFileStreamServer,
                      ztGetImageCacheFileStreamServer, ztImageCacheStreamServerQueue,
                      ztGetImageCacheStreamServerQueue, ztGetImageCacheStreamServerQueueByName,
                      ztImageCacheTileFileNameFormat, ztGetImageCacheTileFileNameFormat,
                      ztGetImageCacheNumStreamServers, ztImageCacheMode, ztGetImageCacheMode,
                      ztImageCacheMaster, ztGetImageCacheMaster, ztGetImageCacheSlaves,
                      ztImageCacheDTRMode, ztGetImageCacheDTRMode, ztGetImageCacheTile,
                      ztGetImageCacheLoadUpdates, ztImageCacheCalcTexRegion,
                      ztImageCacheCalcMemRegion, ztIsImageCacheValid, ztIsValidImageCache,
                      ztIsImageCacheTexRegChanged, ztDTRApplyImageCache, ztApplyImageCache,
                      ztInvalidateImageCache));
    // Includes functions that load from a file or free the tile's memory. With a stranger as the
    // tile, they have to stop before they read a file name, a buffer or a size out of it.
    add(ZT_FIRST_ARGS(ztAutoConfigFileNameImageCache, ztImageTileSize, ztGetImageTileSize,
                      ztImageTileOrigin, ztGetImageTileOrigin, ztImageTileMem, ztGetImageTileMem,
                      ztImageTileMemQueue, ztGetImageTileMemQueue, ztGetImageTileNumImageComponents,
                      ztImageTileMemImageFormat, ztGetImageTileMemImageFormat,
                      ztImageTileMemImageType, ztGetImageTileMemImageType,
                      ztGetImageTileMemImageTexelSize, ztImageTileMemInfo, ztGetImageTileMemInfo,
                      ztImageTileName, ztGetImageTileName, ztImageTileFileName,
                      ztGetImageTileFileName, ztGetImageTileFileImageTexelSize, ztImageTileFileTile,
                      ztGetImageTileFileTile, ztImageTileNumFileTiles, ztGetImageTileNumFileTiles,
                      ztImageTileFileImageFormat, ztGetImageTileFileImageFormat,
                      ztImageTileFileImageType, ztGetImageTileFileImageType, ztGetImageTileSubTile,
                      ztGetImageTileValidSubTile, ztImageTileReadQueue, ztGetImageTileReadQueue,
                      ztGetImageTileTotalBytes, ztGetImageTileValidBytes, ztGetImageTileValidTexels,
                      ztImageTileValidTexels, ztImageTileIsValid, ztImageTileIsLoading,
                      ztImageTileIsDirty, ztImageTileReadFunc, ztGetImageTileReadFunc,
                      ztImageTileDefaultTile, ztGetImageTileDefaultTile, ztImageTileDefaultTileMode,
                      ztGetImageTileDefaultTileMode, ztImageTileHeaderOffset,
                      ztGetImageTileHeaderOffset, ztImageTilePriority, ztGetImageTilePriority,
                      ztImageTileImageCache, ztGetImageTileImageCache, ztImageTileTileIndex,
                      ztGetImageTileTileIndex, ztImageTileFileNameFunc, ztGetImageTileFileNameFunc,
                      ztLoadImageTile, ztLoadPartialImageTile, ztLoadImageTileFile,
                      ztLoadPartialImageTileFile, ztFreeImageTileMem, ztGetImageTileUnalignedMem,
                      ztGetImageTileUseMemQueue, ztImageTileUseMemQueue, ztReadDirectImageTile,
                      ztReadNormalImageTile));
    // ztMakeLPStateRangeTex takes three objects in all: the state here, the texture and the fog in
    // rows().
    add(ZT_FIRST_ARGS(ztLPStateMode, ztGetLPStateMode, ztLPStateVal, ztGetLPStateVal,
                      ztLPStateShape, ztGetLPStateShape, ztLPStateBackColor, ztGetLPStateBackColor,
                      ztRasterFunc, ztGetRasterFunc, ztCalligFunc, ztGetCalligFunc, ztApplyLPState,
                      ztMakeLPStateRangeTex, ztMakeLPStateShapeTex));
    add(ZT_FIRST_ARGS(ztLightColor, ztGetLightColor, ztLightAmbient, ztGetLightAmbient, ztLightPos,
                      ztGetLightPos, ztLightAtten, ztGetLightAtten, ztSpotLightDir,
                      ztGetSpotLightDir, ztSpotLightCone, ztGetSpotLightCone,
                      ztSpotLightCutoffDelta, ztGetSpotLightCutoffDelta, ztLightOn, ztLightOff,
                      ztIsLightOn));
    add(ZT_FIRST_ARGS(ztLModelLocal, ztGetLModelLocal, ztLModelTwoSide, ztGetLModelTwoSide,
                      ztLModelColorControl, ztGetLModelColorControl, ztLModelAmbient,
                      ztGetLModelAmbient, ztLModelAtten, ztGetLModelAtten, ztApplyLModel));
    // Many of these would change the elements of whatever they are given. Taken for a list, a
    // geometry set or a material would have its own fields overwritten, which is what the
    // word-by-word part of the snapshot looks for.
    add(ZT_FIRST_ARGS(ztApplyGStateTable, ztGetListEltSize, ztGetListArray, ztListArrayLen,
                      ztGetListArrayLen, ztNum, ztGetNum, ztSet, ztGet, ztResetList, ztCombineLists,
                      ztAdd, ztRem, ztInsert, ztSearch, ztRemove, ztRemoveIndex, ztMove,
                      ztFastRemove, ztFastRemoveIndex, ztReplace));
    add(ZT_FIRST_ARGS(ztGetMStack, ztGetMStackTop, ztGetMStackDepth, ztResetMStack, ztPushMStack,
                      ztPopMStack, ztLoadMStack, ztPreMultMStack, ztPostMultMStack,
                      ztPreTransMStack, ztPostTransMStack, ztPreRotMStack, ztPostRotMStack,
                      ztPreScaleMStack, ztPostScaleMStack));
    // The material among the strangers is of this group's class, as the geometry set and the list
    // are of theirs. That is why each row names its class: whether an object is a stranger depends
    // on the row.
    add(ZT_FIRST_ARGS(ztMtlSide, ztGetMtlSide, ztMtlAlpha, ztGetMtlAlpha, ztMtlShininess,
                      ztGetMtlShininess, ztMtlColor, ztGetMtlColor, ztMtlColorMode,
                      ztGetMtlColorMode, ztApplyMtl));
    add(ZT_FIRST_ARGS(ztGetGLHandle, ztDeleteGLHandle, ztUserData, ztGetUserData, ztUserDataSlot,
                      ztGetUserDataSlot, ztGetNumUserData));
    add(ZT_FIRST_ARGS(ztGetPtopeNumFacets, ztPtopeFacet, ztGetPtopeFacet, ztRemovePtopeFacet,
                      ztOrthoXformPtope, ztPtopeContainsPt, ztPtopeContainsSphere,
                      ztPtopeContainsBox, ztPtopeContainsCyl, ztPtopeContainsPtope));
    // Includes functions that deal with service processes. The non-void ones are also called with
    // NULL while the table is built, so they have to return for that as well.
    add(ZT_FIRST_ARGS(ztQueueArrayLen, ztGetQueueArrayLen, ztGetQueueNum, ztGetQueueElementSize,
                      ztGetQueueNumServiceProcs, ztGetQueueServiceProcPID, ztQueueSortFunc,
                      ztGetQueueSortFunc, ztQueueSortMode, ztGetQueueSortMode, ztQueueInputRange,
                      ztGetQueueInputRange, ztQueueOutputRange, ztGetQueueOutputRange,
                      ztGetQueueSortProcPID, ztInsertQueueElt, ztInsertFrontQueueElt,
                      ztRemoveQueueElt, ztAttemptRemoveQueueElt, ztAddQueueServiceProc,
                      ztSignalAllQueueServiceProcs, ztNotifyQueueSortProc));
    add(ZT_FIRST_ARGS(ztSpriteMode, ztGetSpriteMode, ztSpriteAxis, ztGetSpriteAxis,
                      ztBeginSprite));
    // ztAttachState takes two states: the first is tested here, the second in rows().
    add(ZT_FIRST_ARGS(ztSelectState, ztLoadState, ztAttachState));
    // The four functions that work from one object into another, ztAccumulateStats,
    // ztAverageStats, ztCopyStats and ztStatsCountGSet, have their second object tested in rows().
    add(ZT_FIRST_ARGS(ztStatsClassMode, ztGetStatsClassMode, ztStatsAttr, ztGetStatsAttr,
                      ztStatsClass, ztGetStatsClass, ztGetStatsGfxPipeTimestampStatus,
                      ztGetStatsNumGfxPipeTimestamp, ztGetOpenStats, ztOpenStats,
                      ztCollectGfxPipeStats, ztResetStats, ztClearStats, ztAccumulateStats,
                      ztAverageStats, ztCopyStats, ztStatsCountGSet, ztQueryStats, ztMQueryStats,
                      ztPrintStats));
    // The string's font and geometry state, later arguments of ztStringFont and ztStringGState,
    // are tested in rows().
    add(ZT_FIRST_ARGS(ztGetStringStringLength, ztStringMode, ztGetStringMode, ztStringFont,
                      ztGetStringFont, ztStringString, ztGetStringString, ztGetStringCharGSet,
                      ztGetStringCharPos, ztStringSpacingScale, ztGetStringSpacingScale,
                      ztStringGState, ztGetStringGState, ztStringColor, ztGetStringColor,
                      ztStringBBox, ztGetStringBBox, ztStringMat, ztGetStringMat, ztStringIsectMask,
                      ztGetStringIsectMask, ztDrawString, ztFlattenString, ztStringIsectSegs));
    add(ZT_FIRST_ARGS(ztTEnvMode, ztGetTEnvMode, ztTEnvComponent, ztGetTEnvComponent,
                      ztTEnvBlendColor, ztGetTEnvBlendColor, ztApplyTEnv));
    add(ZT_FIRST_ARGS(ztTGenMode, ztGetTGenMode, ztTGenPoint, ztGetTGenPoint, ztTGenPlane,
                      ztGetTGenPlane, ztApplyTGen));
    add(ZT_FIRST_ARGS(ztTLODRange, ztGetTLODRange, ztTLODBias, ztGetTLODBias, ztApplyTLOD));
    // A texture load has no object in World, so these functions are covered by their first
    // argument alone.
    add(ZT_FIRST_ARGS(ztTLoadAttr, ztGetTLoadAttr, ztTLoadMode, ztGetTLoadMode, ztTLoadVal,
                      ztGetTLoadVal, ztTLoadSrcOrg, ztGetTLoadSrcOrg, ztTLoadDstOrg,
                      ztGetTLoadDstOrg, ztTLoadSrc, ztGetTLoadSrc, ztTLoadSrcLevel,
                      ztGetTLoadSrcLevel, ztTLoadDst, ztGetTLoadDst, ztTLoadDstLevel,
                      ztGetTLoadDstLevel, ztTLoadSize, ztGetTLoadSize, ztTLoadFrame,
                      ztGetTLoadFrame, ztGetTLoadPrevLoadedTexels, ztGetTLoadDirty, ztTLoadDirty,
                      ztGetTLoadStatus, ztApplyTLoad, ztApplyPartial));
    // ztTexDetail, ztTexList and ztTexLevel also take a second object, tested in rows(). The
    // functions that load or save a file get NULL for the name here, as for each further argument.
    add(ZT_FIRST_ARGS(ztTexName, ztGetTexName, ztTexImage, ztGetTexImage, ztTexLoadImage,
                      ztGetTexLoadImage, ztFreeTexImage, ztTexFormat, ztGetTexFormat,
                      ztTexBorderColor, ztGetTexBorderColor, ztTexBorderType, ztGetTexBorderType,
                      ztTexFilter, ztGetTexFilter, ztTexRepeat, ztGetTexRepeat, ztTexLODRange,
                      ztGetTexLODRange, ztTexLODBias, ztGetTexLODBias, ztGetCurTexLODRange,
                      ztGetCurTexLODBias, ztTexSpline, ztGetTexSpline, ztTexDetail, ztGetTexDetail,
                      ztGetTexDetailTex, ztDetailTexTile, ztGetDetailTexTile, ztTexList,
                      ztGetTexList, ztTexFrame, ztGetTexFrame, ztTexLoadMode, ztGetTexLoadMode,
                      ztTexLoadVal, ztGetTexLoadVal, ztTexLevel, ztGetTexLevel, ztTexLoadOrigin,
                      ztGetTexLoadOrigin, ztTexLoadSize, ztGetTexLoadSize, ztTexValidMap,
                      ztGetTexValidMap, ztApplyTex, ztApplyTexMinLOD, ztApplyTexMaxLOD,
                      ztApplyTexLODBias, ztFormatTex, ztLoadTex, ztLoadTexLevel, ztSubloadTex,
                      ztSubloadTexLevel, ztIdleTex, ztIsTexLoaded, ztIsTexFormatted, ztLoadTexFile,
                      ztSaveTexFile));
    add(ZT_FIRST_ARGS(ztVChanWSWindow, ztGetVChanWSWindow, ztGetVChanOrigin, ztGetVChanSize,
                      ztGetVChanScreenOutputOrigin, ztVChanOutputOrigin, ztGetVChanOutputOrigin,
                      ztVChanOutputSize, ztGetVChanOutputSize, ztVChanAreaScale,
                      ztGetVChanAreaScale, ztVChanScale, ztGetVChanScale, ztVChanMinScale,
                      ztGetVChanMinScale, ztVChanMaxScale, ztGetVChanMaxScale, ztGetVChanMinDeltas,
                      ztVChanFullRect, ztVChanScreen, ztGetVChanScreen, ztVChanId, ztGetVChanId,
                      ztVChanMode, ztGetVChanMode, ztVChanCallig, ztGetVChanCallig, ztGetVChanInfo,
                      ztSelectVChan, ztApplyVChan, ztBindVChan, ztUnbindVChan, ztIsVChanBound,
                      ztIsVChanActive));
    // The functions that link a window to another window or to a list have that second object
    // tested in rows(). Opening and swapping are listed too: they have to refuse before they reach
    // the window system.
    add(ZT_FIRST_ARGS(ztWinName, ztGetWinName, ztWinMode, ztGetWinMode, ztWinType, ztGetWinType,
                      ztGetWinCurState, ztWinAspect, ztGetWinAspect, ztWinOriginSize, ztWinOrigin,
                      ztGetWinOrigin, ztWinSize, ztGetWinSize, ztGetWinScreenOrigin,
                      ztWinFullScreen, ztGetWinCurOriginSize, ztGetWinCurScreenOriginSize,
                      ztWinOverlayWin, ztGetWinOverlayWin, ztWinStatsWin, ztGetWinStatsWin,
                      ztWinScreen, ztGetWinScreen, ztWinShare, ztGetWinShare, ztWinSwapBarrier,
                      ztGetWinSwapBarrier, ztWinInSwapGroup, ztWinWSWindow, ztGetWinWSWindow,
                      ztWinWSDrawable, ztGetWinWSDrawable, ztGetWinCurWSDrawable,
                      ztWinWSConnectionName, ztGetWinWSConnectionName, ztWinFBConfigData,
                      ztGetWinFBConfigData, ztWinFBConfigAttrs, ztGetWinFBConfigAttrs,
                      ztWinFBConfig, ztGetWinFBConfig, ztWinFBConfigId, ztGetWinFBConfigId,
                      ztChooseWinFBConfig, ztWinIndex, ztGetWinIndex, ztGetWinSelect, ztWinGLCxt,
                      ztGetWinGLCxt, ztWinList, ztGetWinList, ztOpenWin, ztCloseWin, ztCloseWinGL,
                      ztSelectWin, ztSwapWinBuffers, ztAttachWin, ztDetachWin, ztAttachWinSwapGroup,
                      ztDetachWinSwapGroup, ztIsWinOpen, ztIsManagedWin, ztQueryWin, ztMQueryWin));
    // Asked for its size with NULL; a buffer of another class is refused.
    rows.push_back(ZT_OBJECT_ARG(ztFluxedGSetInit, 0, ztFluxMemory,
                                 ztFluxedGSetInit((ztFluxMemory *)x) == -1));
    return rows;
}

} // namespace

TEST(ObjectArguments, AnotherClassIsRefused)
{
    World w = makeWorld();
    // Three real objects of different classes and one block of memory that holds none. The check
    // of the class must therefore tell one object from another and also recognise what isn't an
    // object.
    const std::vector<void *> strangers = {w.gset, w.list, w.mtl, plain};
    // The snapshot is passed as a function, so that it can be taken afresh whenever it is needed
    // and compared with an earlier one.
    zttest::expectStrangersRefused(rows(w), strangers, [&] { return snapshot(w); });
    // Checked against zero itself, so a change that was already there when the first snapshot was
    // taken is found as well.
    for (double v : plain)
        EXPECT_EQ(v, 0.0);
    release(w);
}

// An object of another class, or memory that holds none, where a function
// takes its object.
TEST(ObjectArguments, FirstArgumentOfAnotherClassIsRefused)
{
    // Comes before firstRows(), which asks classes for their names and calls functions with NULL,
    // and so needs the library started.
    World w = makeWorld();
    const std::vector<void *> strangers = {w.gset, w.list, w.mtl, plain};
    // The table is an argument, so it is complete, and its capture of warnings over, before the
    // first stranger is passed.
    zttest::expectStrangersRefused(firstRows(), strangers, [&] { return snapshot(w); });
    release(w);
}

// Every object argument of libqv's flat functions is a row of a table.
TEST(ObjectArguments, TableHoldsEveryObjectArgument)
{
    World w = makeWorld();
    // The later arguments from rows() and the first ones from firstRows() together make the whole
    // table; neither is complete alone.
    std::vector<ObjectArg> all = rows(w);
    const std::vector<ObjectArg> first = firstRows();
    all.insert(all.end(), first.begin(), first.end());
    // Types that the flat functions take by pointer but that aren't object classes with a check,
    // such as vectors, matrices and boxes, so no row is expected for them. A new plain type in the
    // interface is added here; a new object class needs rows.
    const std::set<std::string> plainTypes = {
        "ztVec2", "ztVec3", "ztVec4", "ztVec2d", "ztVec3d", "ztVec4d", "ztMatrix",
        "ztMatrix4d", "ztQuat", "ztQuatd", "ztCoord", "ztCoordd", "ztSeg", "ztSegSet",
        "ztPlane", "ztBox", "ztSphere", "ztSpheredf", "ztSpheredd", "ztCylinder", "ztType",
        "ztGenericMatrix", "ztTextureValidMap", "ztQueueSortFuncData", "ztNotifyData",
        "ztXDisplay", "ztXVisualInfo", "ztCalligFuncType", "ztGStateFuncType",
        "ztRasterFuncType", "zti_header_t"};
    // Compares the table with the library and its headers, so a flat function added with an object
    // argument fails this test until it has a row. ztGStateAttr is named apart because it takes
    // its attribute as a void pointer: the class follows from the token, and the declaration
    // doesn't show it.
    zttest::expectEveryObjectArgListed(all, ZT_LIBQV_PATH, ZT_INCLUDE_DIR, plainTypes,
                                       {"ztGStateAttr"}, 0);
    release(w);
}
