// A channel's part in each stage of a frame: the APP and terrain
// traversals, the calls of its stage callbacks, its light and scene
// display lists and their replay in the draw stage.
#include <ztChannel.h>
#include <ztCullDraw.h>
#include <ztDispList.h>
#include <ztFrameStats.h>
#include <ztGeoState.h>
#include <ztProcess.h>
#include <ztScene.h>
#include <ztTraverser.h>

#include "channel/chan.h"
#include "runtime/culldraw.h"


ztChannel *_ztDrawChannel = NULL;

/* ---------------- the stage traversers ---------------- */

// The storage of a channel's APP and terrain traversers: a matrix stack
// and a node path of ZTTRAV_MAX_DEPTH levels, made once per channel.
struct TravStorage {
    ztGenericMatrix *matrices;
    void *path[ZTTRAV_MAX_DEPTH];
};

void _ztChanShared::freeTravStorage()
{
    if (travStorage == NULL)
        return;
    ztStruct::free(travStorage->matrices);
    delete travStorage;
    travStorage = NULL;
}

// Runs visit(scene, traverser) with a traverser on the channel's stage
// storage, set for this channel and its APP mask; nothing without a scene.
template <class Visit> static void traverseScene(ztChannel *chan, _ztChanShared *shared,
                                                  unsigned int appMask, Visit visit)
{
    ztScene *scene = chan->zt_getScene();
    if (scene == NULL)
        return;
    if (shared->travStorage == NULL) {
        shared->travStorage = new TravStorage;
        shared->travStorage->matrices = static_cast<ztGenericMatrix *>(
            ztStruct::malloc(ztGenericMatStackCore::getStackSize(ZTTRAV_MAX_DEPTH)));
    }
    ztTraverser trav(shared->travStorage->matrices, shared->travStorage->path, ZTTRAV_MAX_DEPTH);
    trav.path.reset();
    trav.matStack.reset();
    trav.chan = chan;
    trav.travMask[ZTTRAV_APP] = appMask;
    visit(scene, &trav);
}

void ztChannel::zt_app()
{
    traverseScene(this, shared, travMask[ZTTRAV_APP], [this](ztScene *s, ztTraverser *t) {
        s->app(t);
        if (ztFrameStats *fs = nb_getFStats())
            fs->zt_appTravStats(t->appVisits);
    });
    // Channels sharing the scene and the APP callback are served by this
    // one's traversal for the rest of the pipe frame.
    if (zt_getScene() && (share & (ZTCHAN_SHARE_APP_FUNC | ZTCHAN_SHARE_SCENE)) ==
                             (ZTCHAN_SHARE_APP_FUNC | ZTCHAN_SHARE_SCENE)) {
        const int frame = _ztCurrentPipe ? _ztCurrentPipe->zt_getFrameCount() : 0;
        for (int i = 0; i < shareGroup.count; i++)
            if (ztChannel *m = zt_member(shareGroup, i))
                m->appFrame = frame;
    }
}

void ztChannel::zt_callASDFunc()
{
    traverseScene(this, shared, travMask[ZTTRAV_APP], [](ztScene *s, ztTraverser *t) {
        s->ASDtrav(t);
    });
}

/* ---------------- the stage callbacks ---------------- */

// Callbacks see the application buffer's copy of the channel when it has
// one.
static ztChannel *callbackCopy(ztChannel *chan)
{
    ztChannel *app = static_cast<ztChannel *>(_ztChanAppOrCurrent(chan->zt_getztId()));
    return app ? app : chan;
}

void ztChannel::zt_callAppFunc()
{
    const int frame = _ztCurrentPipe ? _ztCurrentPipe->zt_getFrameCount() : 0;
    if (appFrame < frame) {
        ztChannel *chan = callbackCopy(this);
        ztChannel *outer = zt::stage.appChan;
        zt::stage.appChan = chan;
        travFunc[ZTTRAV_APP](chan, chanData);
        zt::stage.appChan = outer;
    }
    appFrame = frame;
}

void ztChannel::zt_callCullFunc()
{
    ztGeoState::applyTable(gstateTable);
    travFunc[ZTTRAV_CULL](callbackCopy(this), chanData);
}

void ztChannel::zt_callDrawFunc()
{
    _ztDrawChannel = this;
    travFunc[ZTTRAV_DRAW](callbackCopy(this), chanData);
}

void ztChannel::zt_callLPointFunc()
{
    // No calligraphic board is selected for a light-point pass here: the
    // callback runs as it would without one.
    travFunc[ZTTRAV_LPOINT](callbackCopy(this), chanData);
    if (lpointDList) {
        ztDispList::addCmd(ZTDL_END_OF_FRAME);
        ztDispList::close();
    }
}

void ztChannel::zt_callPostLPointFunc()
{
    _ztDrawChannel = this;
    travFunc[ZTTRAV_POSTLPOINT](callbackCopy(this), chanData);
}

/* ---------------- display lists ---------------- */

void ztChannel::zt_initDLists()
{
    if (sceneDList)
        return;
    const int type = _ztRingFlag ? ZTDL_RING : ZTDL_FLAT;
    lightDList = new ztDispList(type, 256);
    sceneDList = new ztDispList(type, 2048);
    ztMemory::ref(lightDList);
    ztMemory::ref(sceneDList);
    if (lpointProcess) {
        lpointDList = new ztDispList(ZTDL_RING, 2048);
        ztMemory::ref(lpointDList);
    }
}

void ztChannel::zt_resetDLists() const
{
    for (int i = 0; i < binDLists.count; i++)
        if (ztDispList *dl = static_cast<ztDispList *>(binDLists[i]))
            dl->reset();
    if (lightDList)
        lightDList->reset();
    if (sceneDList)
        sceneDList->reset();
}

void ztChannel::zt_resetLPointDrawDList()
{
    if (lpointProcess && lpointDList)
        lpointDList->reset();
}

void ztChannel::zt_drawLPointDrawDList()
{
    if (lpointProcess && lpointDList)
        lpointDList->draw();
}

/* ---------------- replay ---------------- */

void ztChannel::zt_draw()
{
    if (flags & ZTCHAN_F_MULTIPASS)
        zt_drawMultipass();
    else
        zt_drawScene();
    zt_clearActiveLSources();
}

void ztChannel::zt_drawBin(int bin)
{
    if (bin == -1) {
        if (sceneDList)
            sceneDList->draw();
        return;
    }
    if (ztDispList *dl = zt_getBinDList(bin))
        dl->draw();
}

void ztChannel::zt_drawScene()
{
    if (sceneDList)
        sceneDList->draw();
    const int n = zt_getNumBinsDrawn();
    for (int i = 0; i < n; i++) {
        const int bin = zt_getBinDrawn(i);
        if (bin == ZTSORT_LPSTATE_BIN && lpointProcess)
            continue;
        if (ztDispList *dl = zt_getBinDList(bin))
            dl->draw();
    }
}

void ztChannel::zt_postDrawEsky()
{
    ztEarthSky *e = zt_getESky();
    if (e && e->zt_getFogTexPass())
        e->zt_postDrawFog(this);
}

void ztChannel::zt_ztDrawTimes(double start, double end)
{
    drawStartTime = (float)start;
    drawEndTime = (float)end;
}

void ztChannel::zt_getDrawTimes(float *start, float *end) const
{
    *start = drawStartTime;
    *end = drawEndTime;
}

ztScene *ztChannel::zt_getScene() const
{
    ztUpdatable *s = _ztIdLookup(_ztCurrentBuffer, scene);
    return s && s->isOfType(ztScene::getClassType()) ? static_cast<ztScene *>(s) : NULL;
}
