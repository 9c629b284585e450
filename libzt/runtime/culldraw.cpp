// The cull and draw stages of one channel, and the calls the channel's
// stage callbacks make inside them. The scene is culled in the draw stage
// (direct cull); the cull stage records the light display list.
#include <ztCullDraw.h>
#include <ztClock.h>
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztProcess.h>
#include <ztGroup.h>
#include <ztScene.h>
#include <ztState.h>

#include "runtime/capi.h"
#include "runtime/culldraw.h"
#include "runtime/deletion.h"
#include "runtime/frame.h"

namespace zt {
StageState stage;
}

using zt::stage;

namespace {

// The scratch of ztCullPath: the parent paths and the combined path, made
// on first use.
ztList *pathList = NULL;
ztPath *combinedPath = NULL;

_ztCuller *culler() { return stage.cullTrav; }

int pipeFrame() { return _ztCurrentPipe ? _ztCurrentPipe->zt_getFrameCount() : 0; }

void threadCull()
{
    _ztCuller *cull = culler();
    ztChannel *chan = cull->getCullChan();
    ztChannel *dl = cull->getDrawChan();
    if (chan->nb_getTravMode(ZTTRAV_DRAW) == 0)
        return;
    const double start = ztGetTime();
    chan->nb_startCullStats();
    if (!_ztRingFlag) {
        dl->zt_initDLists();
        dl->zt_resetDLists();
    }
    dl->zt_beginLSources();
    dl->zt_getLightDList()->open();
    chan->zt_callCullFunc();
    dl->zt_disableLSources();
    ztDispList::addCmd(ZTDL_END_OF_FRAME);
    ztDispList::close();
    chan->zt_updateCullStats(start, start, start, ztGetTime(), cull);
}

// The culler of a channel set for a cull of its scene with the channel
// as both the channel culled and the one receiving the result.
_ztCuller *prepareCuller(ztChannel *chan)
{
    _ztCuller *cull = chan->zt_getCuller();
    stage.cullTrav = cull;
    cull->nb_reset();
    cull->setChans(chan, chan);
    cull->zt_setRoot(chan->zt_getScene());
    return cull;
}

// Prepares a draw call of the current channel and, the first time in the
// frame, culls its scene: at once into OpenGL, or recorded into the
// channel's lists (record 1, or a channel drawn in several passes).
// Answers whether the recorded lists are to be drawn.
int beginDraw(int recordFlag)
{
    ztChannel *chan = stage.currentChannel;
    const int id = chan->zt_getztId();
    const int frame = pipeFrame();
    ztPushMatrix();
    ztPushState();
    ztScene *scene = chan->zt_getScene();
    if (ztGeoState *gs = scene ? scene->nb_getGState() : NULL)
        gs->qv_load();
    if (id != stage.prevDrawChan || frame != stage.prevDrawFrame) {
        stage.prevDrawFrame = frame;
        stage.startDrawTime = ztGetTime();
        if (_ztCurrentPipe) {
            for (int i = 0; i < _ztCurrentPipe->nb_getNumChans(); i++)
                if (ztChannel *c = _ztCurrentPipe->nb_getChan(i))
                    c->zt_getCuller()->copyGlobalState();
        } else {
            chan->zt_getCuller()->copyGlobalState();
        }
    }
    const int record = chan->zt_isMultipass() ? 1 : recordFlag;
    if (!(record && stage.prevCullFrame == frame && stage.prevDrawChan == id)) {
        _ztCuller *cull = prepareCuller(chan);
        if (record) {
            chan->zt_initDLists();
            // A channel culled again in the frame records afresh.
            chan->zt_getSceneDList()->reset();
            chan->zt_getSceneDList()->open();
            stage.prevCullFrame = frame;
        }
        cull->nb_cull();
        if (record)
            ztDispList::close();
        cull->nb_draw(record);
    }
    stage.prevDrawChan = id;
    return record;
}

void endDraw()
{
    ztPopState();
    ztFlushState();
    ztPopMatrix();
    stage.endDrawTime = ztGetTime();
    stage.currentChannel->zt_ztDrawTimes(stage.startDrawTime, stage.endDrawTime);
}

// A draw call outside a channel's draw stage does nothing.
bool inDraw(const char *fn)
{
    if (stage.currentChannel)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Called outside a channel's draw stage.", fn);
    return false;
}

bool inCull(const char *fn)
{
    if (stage.cullTrav)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Called outside a channel's cull stage.", fn);
    return false;
}

int badPath()
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCullPath() Bad path");
    return -1;
}

} // namespace

/* ---------------- the stages ---------------- */

extern "C" void _ztDoCull(ztChannel *chan, ztChannel *dl)
{
    ZT_CHECK_TYPE(chan, ztChannel);
    ZT_CHECK_TYPE(dl, ztChannel);
    const zt::FrameScope scope;
    _ztCuller *cull = chan->zt_getCuller();
    // The stage's culler and channel hold for this call only.
    const zt::StageState outer = stage;
    stage.cullTrav = cull;
    stage.currentChannel = chan;
    cull->setChans(chan, dl);
    cull->setThreadId(-1);
    threadCull();
    stage.cullTrav = outer.cullTrav;
    stage.currentChannel = outer.currentChannel;
}

extern "C" void _ztDoDraw(ztChannel *chan, ztPipe *pipe, double slots[2])
{
    ZT_CHECK_TYPE(chan, ztChannel);
    ZT_CHECK_ARG(pipe, ztPipe);
    ZT_CHECK(slots, double);
    const zt::FrameScope scope;
    const zt::StageState outer = stage;
    stage.currentChannel = chan;
    const int drawOn = chan->nb_getTravMode(ZTTRAV_DRAW);
    if (drawOn)
        chan->zt_startDrawStats();
    slots[0] = slots[1] = -1;
    if (pipe && pipe->zt_hasIncState()) {
        const ztChannel *at = stage.incStateChan;
        if (!stage.incStatePlanned) {
            const int n = pipe->zt_getIncStateChanPos();
            at = n >= 0 ? pipe->nb_getChan(n) : NULL;
        }
        // Once a frame in a GL name space.
        if (at == chan && pipe->zt_incStateDue()) {
            slots[0] = ztGetTime();
            pipe->zt_drawIncrementalState();
            slots[1] = ztGetTime();
        }
    }
    if (drawOn) {
        // The channel draws in a level of the window's state of its own:
        // its geometry state, its earth/sky's fog and what its callbacks
        // set go with it, and the next channel of the window starts from
        // what this one started from.
        _ztPushState();
        chan->zt_drawShadows();
        chan->zt_applyView(0);
        ztFlushState();
        ztDispList *lights = chan->zt_getLightDList();
        const int first = lights ? lights->draw() : 0;
        chan->zt_callDrawFunc();
        chan->zt_postDrawEsky();
        if (first == ZTDL_RETURN)
            lights->draw();
        _ztPopState();
        // The scene was culled inside the draw: its counts belong to this
        // frame (no cull time is counted for them).
        chan->zt_updateCullStats(0.0, 0.0, 0.0, 0.0, chan->zt_getCuller());
    }
    // The stage's culler and channel hold for this call only.
    stage.cullTrav = outer.cullTrav;
    stage.currentChannel = outer.currentChannel;
}

/* ---------------- the default stage bodies ---------------- */

extern "C" void ztApp(void)
{
    if (stage.appChan)
        stage.appChan->zt_app();
}

extern "C" void ztCull(void)
{
    if (!inCull("ztCull"))
        return;
    _ztCuller *cull = culler();
    ztChannel *chan = cull->getCullChan();
    zt::kavelChan(1450, zt::frameLoop.pipeNum, chan);
    cull->nb_reset();
    if (ztScene *scene = chan->zt_getScene())
        scene->zt_cullLSources(chan->nb_getTravMode(ZTTRAV_CULL), cull);
    ztDispList::addCmd(ZTDL_RETURN);
    ztDispList::close();
    chan->zt_cullShadows(cull);
    // What the CULL callback records after this lands behind the return.
    cull->getDrawChan()->zt_getLightDList()->open();
}

extern "C" void ztDraw(void)
{
    if (!inDraw("ztDraw"))
        return;
    ztChannel *chan = stage.currentChannel;
    zt::kavelChan(1650, zt::frameLoop.pipeNum, chan);
    if (beginDraw(0))
        chan->zt_draw();
    endDraw();
    zt::kavelChan(1660, zt::frameLoop.pipeNum, chan);
}

extern "C" void ztDrawBin(int bin)
{
    if (!inDraw("ztDrawBin"))
        return;
    beginDraw(1);
    stage.currentChannel->zt_drawBin(bin);
    endDraw();
}

extern "C" void ztDrawScene(void)
{
    if (!inDraw("ztDrawScene"))
        return;
    beginDraw(1);
    stage.currentChannel->zt_drawScene();
    endDraw();
}

extern "C" void ztLPoint(void)
{
    if (inDraw("ztLPoint"))
        stage.currentChannel->zt_processLPoints();
}

/* ---------------- cull results ---------------- */

extern "C" void ztCullResult(int result)
{
    if (!inCull("ztCullResult"))
        return;
    _ztCuller *cull = culler();
    if (cull->callbackPhase == 3) {
        const ztNode *node = cull->node;
        const ztType *type = node ? node->getType() : NULL;
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztCullResult() Cannot call in postCull callback Node type = %s, id = %d, "
                 "name = %s.\n",
                 type ? type->getName() : "", node ? node->zt_getztId() : -1,
                 node && node->nb_getName() ? node->nb_getName() : "");
        return;
    }
    if (result & 0x4)
        result |= 0x3;
    else if (result & 0x2)
        result |= 0x1;
    cull->cullResult = result;
    cull->callbackPhase = 1;
}

extern "C" int ztGetCullResult(void)
{
    if (!inCull("ztGetCullResult"))
        return 0;
    _ztCuller *cull = culler();
    if (cull->callbackPhase == 2) {
        const int r = cull->node ? cull->node->zt_cullTest(1, cull, 0) : 0x3;
        cull->cullResult = r;
        cull->callbackPhase = 1;
    }
    return (int)((unsigned int)cull->cullResult & 0xc0ffffffu);
}

extern "C" int ztGetParentCullResult(void)
{
    if (!inCull("ztGetParentCullResult"))
        return 0;
    return (int)((unsigned int)culler()->parentCullResult & 0xc0ffffffu);
}

/* ---------------- culling along a path ---------------- */

extern "C" int ztCullPath(ztPath *path, ztNode *root, int mode)
{
    ZT_CHECK_ARG(path, ztPath, -1);
    ZT_CHECK_ARG(root, ztNode, -1);
    if (!inCull("ztCullPath"))
        return -1;
    _ztCuller *cull = culler();
    ztNode *r = root ? static_cast<ztNode *>(zt_indexUpdatable(_ztCurrentBuffer, root)) : NULL;
    if (path == NULL) {
        if (r == NULL)
            return badPath();
        cull->zt_setRoot(r);
        const int result = cull->nb_cull();
        cull->nb_draw(0);
        return result;
    }
    if (path->getNum() == 0)
        return badPath();
    ztNode *first = static_cast<ztNode *>(path->get(0));
    if (r == NULL || first == r) {
        cull->zt_setPath(path, mode);
        const int result = cull->nb_cull();
        cull->nb_draw(0);
        return result;
    }
    if (pathList == NULL) {
        pathList = new ztList(ZTLIST_ELT_SIZE, 1);
        combinedPath = new ztPath(ZTLIST_ELT_SIZE, 4);
    }
    // Each path from root down to the path's first node, followed by the
    // rest of the path.
    pathList->setNum(0);
    const int n = r->isOfType(ztGroup::getClassType())
                      ? first->zt_findParentPaths(static_cast<ztGroup *>(r), pathList)
                      : 0;
    for (int i = 0; i < n; i++) {
        ztPath *parents = static_cast<ztPath *>(pathList->get(i));
        parents->pop();
        combinedPath->combine(parents, path);
        cull->zt_setPath(combinedPath, mode);
        cull->nb_cull();
    }
    cull->nb_draw(0);
    return 1;
}
