// The culler's draw-callback and mode stacks, and the snapshots of the
// callback stack that recorded leaves name.
#include <ztCuller.h>
#include <ztGeoState.h>
#include <ztNotify.h>

#include "cull/cull.h"

#include <string.h>

/* ---------------- draw callbacks ---------------- */

void _ztCuller::pushFunc(ztTravFuncType pre, ztTravFuncType post, void *data)
{
    if (refusedFuncs > 0 || funcDepth + 1 >= ZTCULL_MAX_FUNCS) {
        if (refusedFuncs++ == 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "Maximum draw function stack depth of %d exceeded\n",
                     ZTCULL_MAX_FUNCS);
        // A refused callback still opens a sort level, because popFunc calls popSort before it
        // looks at the refusal count.
        pushSort();
        return;
    }
    funcDepth++;
    // The serial is not lowered on a pop, so a new level at an old depth can be told apart. If
    // serial 4 is popped and another callback pushed, that one gets 5, and zt_applyFuncs sees a
    // different level.
    funcSerial++;
    _ztFuncState &e = funcStack[funcDepth];
    e.serial = funcSerial;
    e.pre = pre;
    e.post = post;
    if (matDepth >= 1 && curXform == -1)
        zt_getXform();
    e.xformIndex = curXform;
    e.mode = modeStack[modeDepth];
    // zt_funcLevel puts pre or post here in its own copy.
    e.record.func = NULL;
    e.record.chan = drawChan;
    e.record.node = node;
    e.record.data = data;
    e.record.index = index;
    // The stack has changed, so the next leaf that needs a snapshot must take a new one.
    curSnapshot = -1;
    dirty |= ZTCULL_DIRTY_FUNCS;
    pushSort();
}

void _ztCuller::popFunc()
{
    // The level's leaves were culled under this callback, so they are closed while it is still on
    // the stack.
    popSort();
    if (refusedFuncs > 0) {
        refusedFuncs--;
        return;
    }
    // The level's callbacks are recorded even when nothing was drawn
    // below it.
    if (funcDepth >= 0 && curSnapshot == -1)
        zt_flushStackState();
    dirty |= ZTCULL_DIRTY_FUNCS;
    if (funcDepth >= 0)
        funcDepth--;
    curSnapshot = -1;
}

_ztFuncState *_ztCuller::snapshot(int i) const
{
    return static_cast<_ztFuncState *>(snapshots[i]);
}

const _ztFuncState *_ztCuller::zt_getSnapshot(int i) const
{
    return i >= 0 && i < numSnapshots ? snapshot(i) : NULL;
}

int _ztCuller::zt_getFuncs()
{
    if (curSnapshot != -1)
        return curSnapshot;
    if (numSnapshots == snapshots.count) {
        // Blocks are made in batches as large as the list's room and kept
        // for later culls.
        for (int n = snapshots.capacity; n > 0; n--)
            snapshots.append(ztStruct::malloc(sizeof(_ztFuncState) * ZTCULL_SNAPSHOT_SIZE));
    }
    curSnapshot = numSnapshots++;
    _ztFuncState *block = snapshot(curSnapshot);
    int last = funcDepth;
    if (last >= ZTCULL_SNAPSHOT_SIZE) {
        // The outer levels are kept; the stack itself is left as it is.
        if (!snapshotCut)
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "Draw callback stack size of %d is exceeded\n",
                     ZTCULL_SNAPSHOT_SIZE);
        snapshotCut = 1;
        last = ZTCULL_SNAPSHOT_SIZE - 1;
    }
    memcpy((void *)block, (const void *)funcStack, sizeof(_ztFuncState) * (size_t)(last + 1));
    // Every entry carries the total: at funcDepth 2, three levels are copied and each gets a count
    // of 3.
    for (int i = 0; i <= last; i++)
        block[i].count = last + 1;
    return curSnapshot;
}

/* ---------------- modes ---------------- */

_ztModeState *_ztCuller::zt_pushModeLevel()
{
    // Refused pushes are counted, so that the same number of popMode calls leaves the real levels
    // alone.
    if (refusedModes > 0 || modeDepth + 1 >= ZTCULL_MAX_MODES) {
        if (refusedModes++ == 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "Maximum mode stack depth of %d exceeded\n",
                     ZTCULL_MAX_MODES);
        return NULL;
    }
    modeDepth++;
    modeSerial++;
    _ztModeState &m = modeStack[modeDepth];
    // The new level starts as a copy of the one below, so pushing a mask keeps the decal in force
    // and the other way round.
    m = modeStack[modeDepth - 1];
    m.index = modeSerial;
    dirty |= ZTCULL_DIRTY_MODES;
    return &m;
}

void _ztCuller::pushMSMask(float mask)
{
    if (_ztModeState *m = zt_pushModeLevel())
        m->msMask = mask;
}

void _ztCuller::pushDecal(int mode, ztPlane *plane)
{
    _ztModeState *m = zt_pushModeLevel();
    if (m == NULL)
        return;
    m->decal = mode;
    m->decalPlane = plane;
    // The global state mirrors the decal on top of the stack, and popDecal puts back the values of
    // the level below.
    globalState->setMode(ZTSTATE_DECAL, mode);
    globalState->setAttr(ZTSTATE_DECAL_PLANE, plane);
    pushQuick();
}

void _ztCuller::popMode()
{
    if (refusedModes > 0) {
        refusedModes--;
        return;
    }
    // What was collected under the mode is drawn while it is in force.
    popQuick();
    if (modeDepth > 0)
        modeDepth--;
    dirty |= ZTCULL_DIRTY_MODES;
}

void _ztCuller::popDecal()
{
    // This is read before popMode lowers the count. With one refusal pending, a later test would
    // see 0 and treat the pop as a real one.
    const bool refused = refusedModes > 0;
    popMode();
    if (refused)
        return;
    const _ztModeState &top = modeStack[modeDepth];
    globalState->setMode(ZTSTATE_DECAL, top.decal);
    globalState->setAttr(ZTSTATE_DECAL_PLANE, top.decalPlane);
}
