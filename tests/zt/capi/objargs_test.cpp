// Every flat function of libzt that takes an object besides its first
// refuses one of another class (a pointer cast astray in C): a Usage
// warning naming the function and the class it takes, the function's
// failure answer, and nothing changed. The table lists each such argument
// once; a scan of the public headers makes sure none is left out.
#include <zt.h>
#include <ztASDClipRing.h>
#include <ztTerrain.h>

#include "support/notifycapture.h"
#include "support/objargs.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using zttest::NotifyCapture;
using zttest::ObjectArg;
using zttest::Snapshot;

namespace {

// What a caller can hand in place of an object: objects of other classes,
// and memory that holds none.
double plain[8];

// Plain pointers to the objects the table's calls need. makeWorld() fills them, rows() passes them
// as the good arguments beside the wrong one, snapshot() reads their links and strangers() hands
// some of them out again as wrong objects. The struct has no destructor and a copy shares the same
// objects, so each test ends with release(). A new member also belongs in the objects list of
// snapshot(), or a stray reference to it goes unseen.
struct World {
    ztPipe *pipe;
    ztPipeWindow *pwin;
    // chan is wired to a window, a scene, an earth/sky and a state. makeWorld() links chan2 to
    // none of these; it is there to be handed over as a wrong object.
    ztChannel *chan, *chan2;
    ztPipeVideoChannel *pvchan;
    ztMPClipTexture *mpct;
    ztScene *scene;
    ztGroup *group;
    ztGeode *geode;
    ztGeoSet *gset;
    ztGeoState *gstate;
    ztEarthSky *esky;
    ztFog *fog;
    ztFrameStats *fstats;
    ztLOD *lod;
    ztLODState *lodState;
    ztFlux *flux;
    ztBillboard *bboard;
    ztFCS *fcs;
    ztDoubleFCS *dfcs;
    ztSwitch *sw;
    ztLayer *layer;
    ztText *text;
    ztString *str;
    ztASD *asd;
    ztList *list;
    ztPath *path;
};

// Makes the objects and links them to one another, so that many links a wrong object could replace
// start out set. NullStaysAllowed depends on this: the channel's scene, earth/sky and state, the
// scene's state, the ground fog, the LOD's state and its range flux 0 must be set here, or its
// ASSERT_NE ends that test. Each test builds a world of its own.
World makeWorld()
{
    // Notices of the setup are held back below the fatal level. The level found on entry is put
    // back before the return, so the caller's own captures and level changes start from what it
    // had.
    const int level = ztGetNotifyLevel();
    ztNotifyLevel(ZT_NFY_FATAL);
    // The order counts: initialise, configure, and only then ask for pipe 0 and make windows and
    // channels on it.
    ztInit();
    ztConfig();
    World w;
    w.pipe = ztGetPipe(0);
    w.pwin = ztNewPWin(w.pipe);
    w.chan = ztNewChan(w.pipe);
    w.chan2 = ztNewChan(w.pipe);
    // With a channel and a video channel in the window, the rows that insert, move or set at index
    // 0 aim at a place in use, and the snapshot has an entry at index 0 to compare.
    ztAddChan(w.pwin, w.chan);
    w.pvchan = ztNewPVChan(w.pipe);
    ztPWinAddPVChan(w.pwin, w.pvchan);
    w.mpct = ztNewMPClipTexture();
    ztAddMPClipTexture(w.pipe, w.mpct);
    w.scene = ztNewScene();
    w.group = ztNewGroup();
    w.geode = ztNewGeode();
    w.gset = ztNewGSet(NULL);
    // One state serves the geoset, the scene and the channel. A setter that let go of it in favour
    // of a wrong object would show in its reference count as well as in the link.
    w.gstate = ztNewGState(NULL);
    ztGSetGState(w.gset, w.gstate);
    ztAddGSet(w.geode, w.gset);
    // The chain is scene, group, geode, geoset. The replace and remove rows rely on it:
    // ztReplaceChild is given w.geode as a real child of w.group, and ztReplaceGSet is given
    // w.gset as a real geoset of w.geode, so the wrong object is the only ground for a refusal.
    ztAddChild(w.group, w.geode);
    ztAddChild(w.scene, w.group);
    ztChanScene(w.chan, w.scene);
    ztSceneGState(w.scene, w.gstate);
    w.esky = ztNewESky();
    w.fog = ztNewFog(NULL);
    ztESkyFog(w.esky, ZTESKY_GROUND_FOG, w.fog);
    ztChanESky(w.chan, w.esky);
    ztChanGState(w.chan, w.gstate);
    w.fstats = ztNewFStats();
    w.lod = ztNewLOD();
    w.lodState = ztNewLODState();
    ztLODLODState(w.lod, w.lodState);
    // The same flux feeds the LOD range, the FCS and the double FCS. It is sized for a double
    // matrix, the largest of the three uses.
    w.flux = ztNewFlux(sizeof(ztMatrix4d), 1, NULL);
    ztLODRangeFlux(w.lod, 0, w.flux);
    w.bboard = ztNewBboard();
    w.fcs = ztNewFCS(w.flux);
    w.dfcs = ztNewDoubleFCS(w.flux);
    w.sw = ztNewSwitch();
    w.layer = ztNewLayer();
    ztLayerBase(w.layer, w.geode);
    w.text = ztNewText();
    w.str = ztNewString(NULL);
    // The string has to be in the text for the ztReplaceString rows: with w.str missing, the call
    // could fail for that reason and the row would prove nothing about the wrong argument.
    ztAddString(w.text, w.str);
    w.asd = ztNewASD();
    // The LOD state is shared with w.lod, so a wrong object taken by either setter would also
    // disturb this one's count.
    ztASDLODState(w.asd, w.lodState);
    // A list of pointers, handed to ztGetASDActiveGeom as the good list while the channel is
    // wrong. makeWorld() puts nothing in it, so a call that went ahead and filled it would change
    // the "list size" entry of the snapshot.
    w.list = ztNewList(sizeof(void *), 4, NULL);
    w.path = ztNewPath();
    ztNotifyLevel(level);
    return w;
}

// The objects nothing else holds.
void release(World &w)
{
    // makeWorld() links the list and the path to no other object, so they are deleted by hand.
    // Call this last: rows() and snapshot() use both, and the pointers in w are stale afterwards.
    qvDelete(w.list);
    qvDelete(w.path);
}

// What the calls of the table could change: the links between the
// objects, and the reference count of every object (a setter that took a
// wrong object would hold it).
Snapshot snapshot(const World &w)
{
    // An example: if ztSceneGState took w.group for a state, "scene gstate" would turn into the
    // group's address, the group's count would go up by one and that of w.gstate down by one.
    // Either sign is enough to fail the row.
    Snapshot s;
    // Addresses are stored as integers so that links and counts fit in one list. The entries come
    // in a fixed order, so two snapshots of one world can be compared entry by entry; those of two
    // worlds cannot, as the addresses differ.
    auto add = [&](const char *what, intptr_t v) { s.emplace_back(what, v); };
    add("pipe pwins", ztGetPipeNumPWins(w.pipe));
    add("pipe pwin 0", (intptr_t)ztGetPipePWin(w.pipe, 0));
    add("pipe chans", ztGetPipeNumChans(w.pipe));
    add("pipe mpcts", ztGetPipeNumMPClipTextures(w.pipe));
    add("pwin chans", ztGetNumChans(w.pwin));
    add("pwin chan 0", (intptr_t)ztGetChan(w.pwin, 0));
    add("pwin pvchans", ztGetPWinNumPVChans(w.pwin));
    add("pwin pvchan 0", (intptr_t)ztGetPWinPVChan(w.pwin, 0));
    // makeWorld() sets no overlay window, statistics window or list. They are read all the same,
    // since a setter that took a wrong object would leave its address here.
    add("pwin overlay", (intptr_t)ztGetPWinOverlayWin(w.pwin));
    add("pwin stats", (intptr_t)ztGetPWinStatsWin(w.pwin));
    add("pwin list", (intptr_t)ztGetPWinList(w.pwin));
    add("pwin share", ztGetPWinShare(w.pwin));
    // Both channels give the same eight labels, so a difference is told apart by position: the
    // first eight entries are those of chan, the next eight those of chan2.
    for (ztChannel *c : {w.chan, w.chan2}) {
        add("chan pwin", (intptr_t)ztGetChanPWin(c));
        add("chan scene", (intptr_t)ztGetChanScene(c));
        add("chan esky", (intptr_t)ztGetChanESky(c));
        add("chan gstate", (intptr_t)ztGetChanGState(c));
        add("chan gstate table", (intptr_t)ztGetChanGStateTable(c));
        add("chan lodstate list", (intptr_t)ztGetChanLODStateList(c));
        add("chan callig", (intptr_t)ztGetChanCallig(c));
        add("chan share", ztGetChanShare(c));
    }
    add("pvchan callig", (intptr_t)ztGetPVChanCallig(w.pvchan));
    add("pvchan pwin", (intptr_t)ztGetPVChanPWin(w.pvchan));
    add("mpct cliptex", (intptr_t)ztGetMPClipTextureClipTexture(w.mpct));
    add("mpct master", (intptr_t)ztGetMPClipTextureMaster(w.mpct));
    add("esky fog", (intptr_t)ztGetESkyFog(w.esky, ZTESKY_GROUND_FOG));
    add("esky fog texture", (intptr_t)ztGetESkyFogTexture(w.esky));
    add("scene gstate", (intptr_t)ztGetSceneGState(w.scene));
    add("scene children", ztGetNumChildren(w.scene));
    add("group children", ztGetNumChildren(w.group));
    add("geode gsets", ztGetNumGSets(w.geode));
    add("gset gstate", (intptr_t)ztGetGSetGState(w.gset));
    add("lod lodstate", (intptr_t)ztGetLODLODState(w.lod));
    add("lod range flux", (intptr_t)ztGetLODRangeFlux(w.lod, 0));
    add("bboard flux", (intptr_t)ztGetBboardPosFlux(w.bboard));
    add("fcs flux", (intptr_t)ztGetFCSFlux(w.fcs));
    add("dfcs flux", (intptr_t)ztGetDoubleFCSFlux(w.dfcs));
    add("switch flux", (intptr_t)ztGetSwitchValFlux(w.sw));
    add("layer base", (intptr_t)ztGetLayerBase(w.layer));
    // Only the base of the layer is set by makeWorld(); this entry is for the ztLayerDecal row.
    add("layer decal", (intptr_t)ztGetLayerDecal(w.layer));
    add("text strings", ztGetNumStrings(w.text));
    add("asd lodstate", (intptr_t)ztGetASDLODState(w.asd));
    // The ztASDGStates row passes two states, a good one and a wrong one. If the call kept the
    // good one before it came to the other, this number or the reference count of w.gstate would
    // give it away.
    add("asd gstates", ztGetASDNumGStates(w.asd));
    add("list size", ztGetNum(w.list));
    // Every member of World but the pipe, for which the numbers of windows, channels and clip
    // textures above have to do. The strangers that are objects are all in this list, so one that
    // was held by mistake is noticed even where no getter shows the link.
    const void *objects[] = {w.pwin,  w.chan,   w.chan2, w.pvchan,   w.mpct,  w.scene,
                             w.group, w.geode,  w.gset,  w.gstate,   w.esky,  w.fog,
                             w.fstats, w.lod,   w.lodState, w.flux,  w.bboard, w.fcs,
                             w.dfcs,  w.sw,     w.layer, w.text,     w.str,   w.asd,
                             w.list,  w.path};
    // The label is the class name, so chan and chan2 share one here too and differ only by their
    // place in the list.
    for (const void *o : objects)
        add(ztGetTypeName(o), ztGetRef(o));
    return s;
}

// Builds the table for one world. Each row names the function, the position of the argument
// counted from 0, the class it takes, and the call with x in that position: in ztMovePWin(w.pipe,
// 0, x) it is 2. Where a function takes several objects, each has its own row and the others are
// good ones, so that only x can be the cause of the refusal. The calls use w after this function
// has returned, so the world must outlive the rows.
std::vector<ObjectArg> rows(World &w)
{
    // These are static because the calls run after rows() has returned, when locals would be gone.
    // The rows share them, and so do the tables of all tests; being static, they start out zeroed.
    static ztSegSet segs;
    static ztHit **hits[ZT_MAX_SEGS];
    static ztMatrix m;
    static float pts[12], downs[12];
    static double slots[2];
    // Filled by the ztASDGStates row itself just before its call, with w.gstate first and x
    // second: the wrong object sits inside an array there and is not an argument of its own.
    static ztGeoState *gstates[2];
    // A ZT_OBJECT_ARG call is written as a comparison that is true when the function gives its
    // failure answer, which may be -1, 0, NULL or -1.0f, so take care to use the right one in a
    // new row. ZT_OBJECT_ARG_VOID is for functions without an answer, where the warning and the
    // snapshot have to tell.
    return {
        // pipes
        ZT_OBJECT_ARG(ztMovePWin, 2, ztPipeWindow, ztMovePWin(w.pipe, 0, (ztPipeWindow *)x) == -1),
        ZT_OBJECT_ARG_VOID(ztAddMPClipTexture, 1, ztMPClipTexture,
                 ztAddMPClipTexture(w.pipe, (ztMPClipTexture *)x)),
        ZT_OBJECT_ARG(ztRemoveMPClipTexturePipe, 1, ztMPClipTexture,
            ztRemoveMPClipTexturePipe(w.pipe, (ztMPClipTexture *)x) == -1),
        ZT_OBJECT_ARG(ztInitPipe, 0, ztPipe, ztInitPipe((ztPipe *)x, NULL) == -1),
        ZT_OBJECT_ARG(ztGetQuorbpipe, 0, ztPipe, ztGetQuorbpipe((ztPipe *)x) == 0),
        // pipe windows
        ZT_OBJECT_ARG(ztNewPWin, 0, ztPipe, ztNewPWin((ztPipe *)x) == NULL),
        ZT_OBJECT_ARG_VOID(ztPWinOverlayWin, 1, ztWindow, ztPWinOverlayWin(w.pwin, (ztWindow *)x)),
        ZT_OBJECT_ARG_VOID(ztPWinStatsWin, 1, ztWindow, ztPWinStatsWin(w.pwin, (ztWindow *)x)),
        ZT_OBJECT_ARG_VOID(ztPWinList, 1, ztList, ztPWinList(w.pwin, (ztList *)x)),
        ZT_OBJECT_ARG(ztAttachPWinWin, 1, ztWindow, ztAttachPWinWin(w.pwin, (ztWindow *)x) == -1),
        ZT_OBJECT_ARG(ztDetachPWinWin, 1, ztWindow, ztDetachPWinWin(w.pwin, (ztWindow *)x) == -1),
        ZT_OBJECT_ARG(ztAttachPWin, 1, ztPipeWindow, ztAttachPWin(w.pwin, (ztPipeWindow *)x) == -1),
        ZT_OBJECT_ARG(ztDetachPWin, 1, ztPipeWindow, ztDetachPWin(w.pwin, (ztPipeWindow *)x) == -1),
        ZT_OBJECT_ARG_VOID(ztAttachPWinSwapGroup, 1, ztPipeWindow,
                 ztAttachPWinSwapGroup(w.pwin, (ztPipeWindow *)x)),
        ZT_OBJECT_ARG_VOID(ztAttachPWinWinSwapGroup, 1, ztWindow,
                 ztAttachPWinWinSwapGroup(w.pwin, (ztWindow *)x)),
        ZT_OBJECT_ARG(ztGetPWinChanIndex, 1, ztChannel, ztGetPWinChanIndex(w.pwin, (ztChannel *)x) == -1),
        ZT_OBJECT_ARG(ztRemoveChan, 1, ztChannel, ztRemoveChan(w.pwin, (ztChannel *)x) == -1),
        ZT_OBJECT_ARG(ztAddChan, 1, ztChannel, ztAddChan(w.pwin, (ztChannel *)x) == -1),
        ZT_OBJECT_ARG_VOID(ztInsertChan, 2, ztChannel, ztInsertChan(w.pwin, 0, (ztChannel *)x)),
        ZT_OBJECT_ARG(ztMoveChan, 2, ztChannel, ztMoveChan(w.pwin, 0, (ztChannel *)x) == -1),
        ZT_OBJECT_ARG(ztPWinAddPVChan, 1, ztPipeVideoChannel,
            ztPWinAddPVChan(w.pwin, (ztPipeVideoChannel *)x) == -1),
        ZT_OBJECT_ARG_VOID(ztPWinPVChan, 2, ztPipeVideoChannel,
                 ztPWinPVChan(w.pwin, 0, (ztPipeVideoChannel *)x)),
        ZT_OBJECT_ARG_VOID(ztPWinRemovePVChan, 1, ztPipeVideoChannel,
                 ztPWinRemovePVChan(w.pwin, (ztPipeVideoChannel *)x)),
        ZT_OBJECT_ARG(ztGetPWinPVChanIndex, 1, ztPipeVideoChannel,
            ztGetPWinPVChanIndex(w.pwin, (ztPipeVideoChannel *)x) == -1),
        // pipe video channels and MP clip textures
        ZT_OBJECT_ARG(ztNewPVChan, 0, ztPipe, ztNewPVChan((ztPipe *)x) == NULL),
        ZT_OBJECT_ARG_VOID(ztPVChanCallig, 1, ztCalligraphic,
                 ztPVChanCallig(w.pvchan, (ztCalligraphic *)x)),
        ZT_OBJECT_ARG_VOID(ztMPClipTextureClipTexture, 1, ztClipTexture,
                 ztMPClipTextureClipTexture(w.mpct, (ztClipTexture *)x)),
        ZT_OBJECT_ARG_VOID(ztMPClipTextureMaster, 1, ztMPClipTexture,
                 ztMPClipTextureMaster(w.mpct, (ztMPClipTexture *)x)),
        // channels
        ZT_OBJECT_ARG(ztNewChan, 0, ztPipe, ztNewChan((ztPipe *)x) == NULL),
        ZT_OBJECT_ARG_VOID(ztOrthoXformChan, 1, ztFrustum, ztOrthoXformChan(w.chan, (ztFrustum *)x, &m)),
        ZT_OBJECT_ARG_VOID(ztGetChanPtope, 1, ztPolytope, ztGetChanPtope(w.chan, (ztPolytope *)x)),
        ZT_OBJECT_ARG_VOID(ztGetChanBaseFrust, 1, ztFrustum, ztGetChanBaseFrust(w.chan, (ztFrustum *)x)),
        ZT_OBJECT_ARG_VOID(ztChanCullPtope, 1, ztPolytope, ztChanCullPtope(w.chan, (ztPolytope *)x)),
        ZT_OBJECT_ARG(ztGetChanCullPtope, 1, ztPolytope,
            ztGetChanCullPtope(w.chan, (ztPolytope *)x, 0) == -1),
        ZT_OBJECT_ARG_VOID(ztChanScene, 1, ztScene, ztChanScene(w.chan, (ztScene *)x)),
        ZT_OBJECT_ARG_VOID(ztChanESky, 1, ztEarthSky, ztChanESky(w.chan, (ztEarthSky *)x)),
        ZT_OBJECT_ARG(ztChanNodeIsectSegs, 1, ztNode,
            ztChanNodeIsectSegs(w.chan, (ztNode *)x, &segs, hits, NULL) == -1),
        ZT_OBJECT_ARG_VOID(ztChanGState, 1, ztGeoState, ztChanGState(w.chan, (ztGeoState *)x)),
        ZT_OBJECT_ARG_VOID(ztChanGStateTable, 1, ztList, ztChanGStateTable(w.chan, (ztList *)x)),
        ZT_OBJECT_ARG_VOID(ztChanLODState, 1, ztLODState, ztChanLODState(w.chan, (ztLODState *)x)),
        ZT_OBJECT_ARG_VOID(ztGetChanLODState, 1, ztLODState, ztGetChanLODState(w.chan, (ztLODState *)x)),
        ZT_OBJECT_ARG_VOID(ztChanLODStateList, 1, ztList, ztChanLODStateList(w.chan, (ztList *)x)),
        ZT_OBJECT_ARG(ztAttachChan, 1, ztChannel, ztAttachChan(w.chan, (ztChannel *)x) == -1),
        ZT_OBJECT_ARG(ztDetachChan, 1, ztChannel, ztDetachChan(w.chan, (ztChannel *)x) == -1),
        ZT_OBJECT_ARG(ztASDattachChan, 1, ztChannel, ztASDattachChan(w.chan, (ztChannel *)x) == -1),
        ZT_OBJECT_ARG(ztASDdetachChan, 1, ztChannel, ztASDdetachChan(w.chan, (ztChannel *)x) == -1),
        ZT_OBJECT_ARG_VOID(ztChanCallig, 1, ztCalligraphic, ztChanCallig(w.chan, (ztCalligraphic *)x)),
        ZT_OBJECT_ARG_VOID(ztESkyFog, 2, ztFog, ztESkyFog(w.esky, ZTESKY_GROUND_FOG, (ztFog *)x)),
        ZT_OBJECT_ARG_VOID(ztESkyFogTexture, 1, ztTexture, ztESkyFogTexture(w.esky, (ztTexture *)x)),
        // frame statistics
        ZT_OBJECT_ARG_VOID(ztAccumulateFStats, 1, ztFrameStats,
                 ztAccumulateFStats(w.fstats, (ztFrameStats *)x, ZTFSTATS_ENALL)),
        ZT_OBJECT_ARG_VOID(ztAverageFStats, 1, ztFrameStats,
                 ztAverageFStats(w.fstats, (ztFrameStats *)x, ZTFSTATS_ENALL, 2)),
        ZT_OBJECT_ARG_VOID(ztFStatsCountGSet, 1, ztGeoSet, ztFStatsCountGSet(w.fstats, (ztGeoSet *)x)),
        ZT_OBJECT_ARG_VOID(ztDrawFStats, 1, ztChannel, ztDrawFStats(w.fstats, (ztChannel *)x)),
        ZT_OBJECT_ARG_VOID(ztCopyFStats, 1, ztFrameStats,
                 ztCopyFStats(w.fstats, (ztFrameStats *)x, 0, 0, ZTFSTATS_ENALL)),
        ZT_OBJECT_ARG_VOID(ztFStatsCountNode, 3, ztNode,
                 ztFStatsCountNode(w.fstats, ZTFSTATS_DB, 0, (ztNode *)x)),
        // buffers, cull and draw
        ZT_OBJECT_ARG_VOID(ztBufferScope, 1, ztObject, ztBufferScope(_ztAppBuffer, (ztObject *)x, 1)),
        ZT_OBJECT_ARG(ztGetBufferScope, 1, ztObject, ztGetBufferScope(_ztAppBuffer, (ztObject *)x) == -1),
        ZT_OBJECT_ARG(ztCullPath, 0, ztPath, ztCullPath((ztPath *)x, NULL, 0) == -1),
        ZT_OBJECT_ARG(ztCullPath, 1, ztNode, ztCullPath(w.path, (ztNode *)x, 0) == -1),
        ZT_OBJECT_ARG_VOID(_ztDoCull, 0, ztChannel, _ztDoCull((ztChannel *)x, w.chan)),
        ZT_OBJECT_ARG_VOID(_ztDoCull, 1, ztChannel, _ztDoCull(w.chan, (ztChannel *)x)),
        ZT_OBJECT_ARG_VOID(_ztDoDraw, 0, ztChannel, _ztDoDraw((ztChannel *)x, w.pipe, slots)),
        ZT_OBJECT_ARG_VOID(_ztDoDraw, 1, ztPipe, _ztDoDraw(w.chan, (ztPipe *)x, slots)),
        // nodes
        ZT_OBJECT_ARG(ztAddChild, 1, ztNode, ztAddChild(w.group, (ztNode *)x) == 0),
        ZT_OBJECT_ARG(ztInsertChild, 2, ztNode, ztInsertChild(w.group, 0, (ztNode *)x) == 0),
        ZT_OBJECT_ARG(ztRemoveChild, 1, ztNode, ztRemoveChild(w.group, (ztNode *)x) == 0),
        ZT_OBJECT_ARG(ztReplaceChild, 1, ztNode, ztReplaceChild(w.group, (ztNode *)x, w.geode) == 0),
        ZT_OBJECT_ARG(ztReplaceChild, 2, ztNode, ztReplaceChild(w.group, w.geode, (ztNode *)x) == 0),
        ZT_OBJECT_ARG(ztBufferAddChild, 1, ztNode, ztBufferAddChild(w.group, (ztNode *)x) == 0),
        ZT_OBJECT_ARG(ztBufferRemoveChild, 1, ztNode, ztBufferRemoveChild(w.group, (ztNode *)x) == 0),
        ZT_OBJECT_ARG(ztSearchChild, 1, ztNode, ztSearchChild(w.group, (ztNode *)x) == -1),
        ZT_OBJECT_ARG(ztAddGSet, 1, ztGeoSet, ztAddGSet(w.geode, (ztGeoSet *)x) == -1),
        ZT_OBJECT_ARG(ztInsertGSet, 2, ztGeoSet, ztInsertGSet(w.geode, 0, (ztGeoSet *)x) == -1),
        ZT_OBJECT_ARG(ztReplaceGSet, 1, ztGeoSet, ztReplaceGSet(w.geode, (ztGeoSet *)x, w.gset) == -1),
        ZT_OBJECT_ARG(ztReplaceGSet, 2, ztGeoSet, ztReplaceGSet(w.geode, w.gset, (ztGeoSet *)x) == -1),
        ZT_OBJECT_ARG(ztRemoveGSet, 1, ztGeoSet, ztRemoveGSet(w.geode, (ztGeoSet *)x) == -1),
        ZT_OBJECT_ARG_VOID(ztBboardPosFlux, 1, ztFlux, ztBboardPosFlux(w.bboard, (ztFlux *)x)),
        ZT_OBJECT_ARG(ztNewFCS, 0, ztFlux, ztNewFCS((ztFlux *)x) == NULL),
        ZT_OBJECT_ARG_VOID(ztFCSFlux, 1, ztFlux, ztFCSFlux(w.fcs, (ztFlux *)x)),
        ZT_OBJECT_ARG(ztNewDoubleFCS, 0, ztFlux, ztNewDoubleFCS((ztFlux *)x) == NULL),
        ZT_OBJECT_ARG_VOID(ztDoubleFCSFlux, 1, ztFlux, ztDoubleFCSFlux(w.dfcs, (ztFlux *)x)),
        ZT_OBJECT_ARG_VOID(ztLODLODState, 1, ztLODState, ztLODLODState(w.lod, (ztLODState *)x)),
        ZT_OBJECT_ARG_VOID(ztLODRangeFlux, 2, ztFlux, ztLODRangeFlux(w.lod, 0, (ztFlux *)x)),
        ZT_OBJECT_ARG(ztEvaluateLOD, 1, ztChannel, ztEvaluateLOD(w.lod, (ztChannel *)x, &m) == -1.0f),
        ZT_OBJECT_ARG_VOID(ztSceneGState, 1, ztGeoState, ztSceneGState(w.scene, (ztGeoState *)x)),
        ZT_OBJECT_ARG(ztSwitchValFlux, 1, ztFlux, ztSwitchValFlux(w.sw, (ztFlux *)x) == 0),
        ZT_OBJECT_ARG_VOID(ztLayerBase, 1, ztNode, ztLayerBase(w.layer, (ztNode *)x)),
        ZT_OBJECT_ARG_VOID(ztLayerDecal, 1, ztNode, ztLayerDecal(w.layer, (ztNode *)x)),
        ZT_OBJECT_ARG(ztAddString, 1, ztString, ztAddString(w.text, (ztString *)x) == -1),
        ZT_OBJECT_ARG(ztInsertString, 2, ztString, ztInsertString(w.text, 0, (ztString *)x) == -1),
        ZT_OBJECT_ARG(ztReplaceString, 1, ztString, ztReplaceString(w.text, (ztString *)x, w.str) == -1),
        ZT_OBJECT_ARG(ztReplaceString, 2, ztString, ztReplaceString(w.text, w.str, (ztString *)x) == -1),
        ZT_OBJECT_ARG(ztRemoveString, 1, ztString, ztRemoveString(w.text, (ztString *)x) == -1),
        // terrain
        ZT_OBJECT_ARG_VOID(ztGetASDActiveGeom, 1, ztChannel,
                 ztGetASDActiveGeom(w.asd, (ztChannel *)x, w.list)),
        ZT_OBJECT_ARG_VOID(ztGetASDActiveGeom, 2, ztList, ztGetASDActiveGeom(w.asd, w.chan, (ztList *)x)),
        ZT_OBJECT_ARG_VOID(ztASDLODState, 1, ztLODState, ztASDLODState(w.asd, (ztLODState *)x)),
        ZT_OBJECT_ARG_VOID(ztASDGStates, 1, ztGeoState,
                 (gstates[0] = w.gstate, gstates[1] = (ztGeoState *)x,
                  ztASDGStates(w.asd, gstates, 2))),
        ZT_OBJECT_ARG(ztASDAddQueryArray, 5, ztFlux,
            ztASDAddQueryArray(w.asd, pts, downs, 1, 1, (ztFlux *)x) == -1),
        ZT_OBJECT_ARG(ztASDAddQueryTriangles, 11, ztFlux,
            ztASDAddQueryTriangles(w.asd, pts, NULL, NULL, 1, pts, downs, NULL, NULL, 0, 1,
                                   (ztFlux *)x) == -1),
        ZT_OBJECT_ARG(ztASDAddQueryGeoSet, 1, ztGeoSet,
            ztASDAddQueryGeoSet(w.asd, (ztGeoSet *)x, downs, 1, NULL) == -1),
        ZT_OBJECT_ARG(ztASDAddQueryGeoSet, 4, ztFlux,
            ztASDAddQueryGeoSet(w.asd, w.gset, downs, 1, (ztFlux *)x) == -1),
        ZT_OBJECT_ARG_VOID(ztASDReplaceQueryGeoSet, 2, ztGeoSet,
                 ztASDReplaceQueryGeoSet(w.asd, 0, (ztGeoSet *)x, downs)),
        ZT_OBJECT_ARG_VOID(myprintGSet, 0, ztGeoSet, myprintGSet((ztGeoSet *)x)),
        ZT_OBJECT_ARG(_ztASDCreateClipRingUserData, 1, ztGeoState,
            _ztASDCreateClipRingUserData(0, (ztGeoState *)x, w.asd) == NULL),
        ZT_OBJECT_ARG(_ztASDCreateClipRingUserData, 2, ztASD,
            _ztASDCreateClipRingUserData(0, w.gstate, (ztASD *)x) == NULL),
    };
}

// Objects of other classes than the tables' (each row skips those of its
// own), and plain memory.
std::vector<void *> strangers(const World &w)
{
    // Several classes are needed because a row skips those that fit it: where a ztNode is taken,
    // the group and the geode drop out and the geoset, the channel, the window and the plain
    // memory remain. plain is of no class at all, so it is left over even for a row that takes a
    // base class such as ztObject.
    return {w.group, w.geode, w.gset, w.chan2, w.pwin, plain};
}

} // namespace

TEST(ObjectArguments, AnotherClassIsRefused)
{
    World w = makeWorld();
    // The snapshot is passed as a function, not as a value, so that it can be taken afresh around
    // the calls. The rows all work on this one world.
    zttest::expectStrangersRefused(rows(w), strangers(w), [&] { return snapshot(w); });
    // plain has no entry in the snapshot, so it is looked at here: a reference count or a link
    // written into it would leave a value other than zero.
    for (double v : plain)
        EXPECT_EQ(v, 0.0);
    // The world draws as before: none of the strangers reached a channel.
    const int level = ztGetNotifyLevel();
    ztNotifyLevel(ZT_NFY_FATAL);
    // ztFrame() answers with a frame number, so two calls in a row must differ by one. That shows
    // the frame loop still runs through the channel, its scene and its states after all the
    // refused calls.
    const int first = ztFrame();
    EXPECT_EQ(ztFrame(), first + 1);
    ztNotifyLevel(level);
    // The frames would also go by with another scene or none, so the link itself is checked too.
    EXPECT_EQ(ztGetChanScene(w.chan), w.scene);
    release(w);
}

// Every object argument past the first of libzt's flat functions is a
// row of the table.
TEST(ObjectArguments, TableHoldsEveryObjectArgument)
{
    // The world is needed only because rows() builds its calls from one.
    World w = makeWorld();
    // Types that the headers pass by pointer but that are not objects of the kind the table is
    // about, such as vectors, matrices and display handles. When a header gains such a type it
    // belongs here; when it gains an argument of an object class, that needs a row instead.
    const std::set<std::string> plainTypes = {
        "ztVec2",     "ztVec3",       "ztVec4",        "ztVec2d",    "ztVec3d",
        "ztVec4d",    "ztMatrix",     "ztMatrix4d",    "ztQuat",     "ztCoord",
        "ztCoordd",   "ztSeg",        "ztSegSet",      "ztPlane",    "ztBox",
        "ztSphere",   "ztCylinder",   "ztType",        "ztBuffer",   "ztTraverser",
        "ztXDisplay", "ztXVisualInfo", "ztHashTable",  "ztStatsGraph", "ztFluxMemory",
        "ztTravFuncType", "ztVirtualClipTexLimits"};
    // ztASDGStates is named apart because it takes an array of states, not a single object, as its
    // row shows.
    zttest::expectEveryObjectArgListed(rows(w), ZT_LIBZT_PATH, ZT_INCLUDE_DIR, plainTypes,
                                       {"ztASDGStates"});
    release(w);
}

// A NULL where one means "none" (clearing a scene, a state or a flux) is
// still taken; a NULL anywhere in the table is answered
// without a crash.
TEST(ObjectArguments, NullStaysAllowed)
{
    World w = makeWorld();
    // One link that may be cleared: the call that clears it and the getter that reads it back. The
    // getter answers with a const void * so that links to different classes fit in one table.
    struct Clear {
        const char *what;
        std::function<void()> clear;
        std::function<const void *()> get;
    };
    // The scene state is cleared through w.scene after the first row has unlinked that scene from
    // the channel, and fog likewise through the earth/sky. So the table counts on a clear dropping
    // the link while the object stays usable.
    const Clear clears[] = {
        {"scene", [&] { ztChanScene(w.chan, NULL); }, [&] { return ztGetChanScene(w.chan); }},
        {"earth/sky", [&] { ztChanESky(w.chan, NULL); }, [&] { return ztGetChanESky(w.chan); }},
        {"channel state", [&] { ztChanGState(w.chan, NULL); },
         [&] { return ztGetChanGState(w.chan); }},
        {"scene state", [&] { ztSceneGState(w.scene, NULL); },
         [&] { return ztGetSceneGState(w.scene); }},
        {"fog", [&] { ztESkyFog(w.esky, ZTESKY_GROUND_FOG, NULL); },
         [&] { return ztGetESkyFog(w.esky, ZTESKY_GROUND_FOG); }},
        {"LOD state", [&] { ztLODLODState(w.lod, NULL); },
         [&] { return ztGetLODLODState(w.lod); }},
        {"range flux", [&] { ztLODRangeFlux(w.lod, 0, NULL); },
         [&] { return ztGetLODRangeFlux(w.lod, 0); }},
    };
    for (const Clear &c : clears) {
        // Without this, a link that was empty from the start would pass the check below even if
        // the clear did nothing.
        ASSERT_NE(c.get(), nullptr) << c.what;
        // Captured down to debug level, so that a clear which works but grumbles about the NULL
        // fails too. The capture is made after the getter has run and covers the clear and the
        // second read.
        NotifyCapture cap(ZT_NFY_DEBUG);
        c.clear();
        EXPECT_EQ(c.get(), nullptr) << c.what;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), std::vector<std::string>{}) << c.what;
    }
    // The earth/sky let go of the fog in the loop above and no row uses w.fog, so it can be
    // deleted here. snapshot() does read its count and must not be called on this world from here
    // on.
    qvDelete(w.fog);
    const int level = ztGetNotifyLevel();
    // Many rows warn about a NULL; those warnings are expected and kept quiet.
    ztNotifyLevel(ZT_NFY_FATAL);
    // The answers are dropped on purpose: some functions take a NULL and others refuse it, so
    // coming back from each call is all that is asked. The calls that do take it may clear more
    // links, which is why this comes after the checks on single links.
    for (const ObjectArg &r : rows(w))
        r.refuses(NULL);
    ztNotifyLevel(level);
    release(w);
}
