// Recording: the transitions that bring the open display list from the
// context it reflects to the one a leaf needs, the bins recorded into
// their own display lists after the cull, and the replay of a recorded
// draw callback.
#include <ztCuller.h>
#include <ztChannel.h>
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztSprite.h>
#include <ztState.h>
#include <ztStats.h>
#include <ztString.h>

#include "cull/cull.h"
#include "cull/hooks.h"

/* ---------------- transitions ---------------- */

void _ztCuller::zt_applyXform(int i)
{
    if (i >= 0) {
        const _ztXformState &s = xformStates[i];
        // A new transform replaces the applied one instead of nesting in it, so each branch is
        // told whether a level is already in place.
        if (s.flags & ZTCULL_XF_IDENTITY) {
            _ztXformLevel(NULL, appliedXform != -1);
        } else if (s.matrix.type == ZTGM_SS) {
            ztMatrix m;
            s.matrix.get4f(m);
            _ztXformLevel(&m, appliedXform != -1);
        } else {
            zt_loadEyeRelative(s.matrix.mat4d, appliedXform != -1);
        }
        const int normalize = s.flags & ZTCULL_XF_NORMALIZE;
        // The first transform after the base sets normalizing outright. Later ones set it only
        // when the flag differs from that of the applied transform.
        if (appliedXform == -1 || (xformStates[appliedXform].flags & ZTCULL_XF_NORMALIZE) != normalize)
            _ztGLNormalize(normalize);
    } else {
        if (appliedXform != -1)
            ztPopMatrix();
        ztModelMat(&ztIdentMat);
    }
    // The eye was computed for the previous transform, so it is dropped along with it.
    appliedXform = curXform = i;
    cachedEye = NULL;
}

void _ztCuller::zt_loadEyeRelative(const ztMatrix4d &m, int popFirst)
{
    // The transform and the inverse view composed in double: only what
    // lies relative to the eye reaches OpenGL's single precision. The
    // level is built as the view's own: the eye's turn, then the matrix.
    ztMatrix4d eyeRel;
    // Large coordinates cancel here before the conversion to float. With the eye at 16777216 and
    // an object at 16777217, the double difference is 1. As a float the object's position would
    // round to 16777216 and the difference would be lost.
    eyeRel.mult(m, invViewD);
    ztMatrix f, model;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            f.mat[i][j] = (float)eyeRel.mat[i][j];
            model.mat[i][j] = (float)m.mat[i][j];
        }
    // Popping before the push keeps the matrix stack at the same depth when one transform follows
    // another.
    if (popFirst)
        ztPopMatrix();
    ztPushMatrix();
    ztLoadMatrix(&ztIdentMat);
    ztRotate(0, -90.0f);
    ztMultMatrix(&f);
    ztModelMat(&model);
}

void _ztCuller::zt_applyModes(const _ztModeState *m)
{
    // The index identifies a mode level, so equal indices mean that there is nothing to change. An
    // index of -1 is the base, where decal is off and the mask is 1.
    if (m->index == appliedMode.index)
        return;
    if (m->index == -1) {
        if (appliedMode.decal != 0) {
            ztDecal(0);
            ztApplyDecalPlane(NULL);
        }
        if (appliedMode.msMask != 1.0f)
            _ztMSMask(1.0f);
    } else if (appliedMode.index == -1) {
        if (m->decal != 0)
            ztDecal(m->decal);
        if ((m->decal & ZTDECAL_PLANE) && m->decalPlane)
            ztApplyDecalPlane(m->decalPlane);
        if (m->msMask != 1.0f)
            _ztMSMask(m->msMask);
    } else {
        if (m->decal != appliedMode.decal)
            ztDecal(m->decal);
        // The plane is applied even if the decal mode is unchanged, since two levels with the same
        // mode can have different planes.
        if (m->decal & ZTDECAL_PLANE)
            ztApplyDecalPlane(m->decalPlane);
        if (m->msMask != appliedMode.msMask)
            _ztMSMask(m->msMask);
    }
    // The whole state is kept, because the next transition compares its fields and not just the
    // index.
    appliedMode = *m;
}

void _ztCuller::zt_applyFuncState(const _ztFuncState &e)
{
    // Callbacks run under the transform and modes captured by pushFunc, on entering and on leaving
    // alike.
    if (e.xformIndex != appliedXform)
        zt_applyXform(e.xformIndex);
    if (e.mode.index != appliedMode.index)
        zt_applyModes(&e.mode);
}

void _ztCuller::zt_applyState(int xform, int snap, const _ztModeState *m)
{
    // Callbacks go first: entering or leaving their levels changes the applied transform and mode.
    // The leaf's own are then set over whatever the callbacks left.
    if (snap != appliedSnapshot)
        zt_applyFuncs(snap);
    if (xform != appliedXform)
        zt_applyXform(xform);
    if (m->index != appliedMode.index)
        zt_applyModes(m);
}

void _ztCuller::zt_funcLevel(const _ztFuncState &e, ztTravFuncType func)
{
    zt_applyFuncState(e);
    if (func) {
        // One stored record serves both pre and post, so the function is filled in on a local
        // copy.
        _ztCallbackRecord record = e.record;
        record.func = func;
        ztDispList::callback(_ztCallDrawFunc, (int)sizeof record, &record);
    }
}

void _ztCuller::zt_applyFuncs(int target)
{
    const _ztFuncState *to = target >= 0 ? snapshot(target) : NULL;
    // Each level of a snapshot carries the number of levels, so the first entry gives it. A
    // negative index stands for no levels at all.
    const int c = to ? to[0].count : 0;
    const _ztFuncState *from = appliedSnapshot >= 0 ? snapshot(appliedSnapshot) : NULL;
    int k = from ? from[0].count - 1 : -1;

    // Leave the levels the target does not share, innermost first.
    while (k >= c || (k >= 0 && from[k].serial != to[k].serial)) {
        zt_funcLevel(from[k], from[k].post);
        k--;
    }
    // A match at level k says nothing yet of the levels outside it. If one of those differs, all
    // the remaining levels are left, and k ends at -1 so that the target is entered from its
    // outermost level.
    for (int j = 0; j < k; j++) {
        if (from[j].serial != to[j].serial) {
            for (; k >= 0; k--)
                zt_funcLevel(from[k], from[k].post);
            break;
        }
    }
    // Enter the target's own levels, outermost first.
    for (int j = k + 1; j < c; j++)
        zt_funcLevel(to[j], to[j].pre);
    // The cull's current snapshot follows too, so both sides agree on the callbacks in force.
    appliedSnapshot = curSnapshot = target;
}

/* ---------------- the bins ---------------- */

int _ztCuller::nb_draw(int record)
{
    if (chan == NULL || drawChan == NULL)
        return 0;
    const int n = chan->zt_getNumBinsDrawn();
    for (int p = 0; p < n; p++) {
        int bin = drawChan->zt_getBinDrawn(p);
        if (bin < 0)
            bin = 0;
        // With record set, the bin is drawn between the open and close calls.
        if (record)
            drawChan->zt_openBin(bin);
        nb_drawBin(bin);
        if (record)
            drawChan->zt_closeBin();
    }
    return 0;
}

void _ztCuller::zt_emit(_ztGSetState *r, ztDispList *dl, ztStatsValGeom *stats,
                        ztBillboard *&sprite)
{
    zt_applyState(r->xformIndex, r->snapshotIndex, &r->mode);
    if (r->billboard) {
        // A run of billboards shares the sprite of its first.
        if (sprite == NULL) {
            // The caller holds this pointer across records, so a run goes on from one call to the
            // next. nb_drawBin must end a run still open after the last record.
            sprite = r->billboard;
            _ztCullHooks.bboardBegin(sprite);
        }
        // The eye position depends on the transform, so it is looked up for each record's own
        // index.
        ztVec3 *eye = const_cast<ztVec3 *>(zt_eyeOf(r->xformIndex));
        _ztCullHooks.bboardDrawInto(r->billboard, r->gstate, dl, stats, r->gsetIndex, this, eye);
        return;
    }
    if (sprite) {
        // The sprite run has to end before other geometry is drawn.
        ztSprite::end();
        sprite = NULL;
    }
    if (r->gset)
        r->gset->qv_draw(r->gstate, dl, stats);
    else
        r->string->qv_draw(r->gstate, dl);
}

_ztVoidList *_ztCuller::zt_binOutput(int bin) const
{
    return bin >= 0 && bin < binOutput.count ? static_cast<_ztVoidList *>(binOutput[bin]) : NULL;
}

void _ztCuller::zt_recycle(int bin)
{
    _ztVoidList *out = zt_binOutput(bin);
    if (out == NULL)
        return;
    for (int i = 0; i < out->count; i++) {
        // binGrouped must still describe this list, as it decides what the entries are cast to. A
        // group gives its records back first and then returns to its own pool with an empty list.
        if (binGrouped[bin]) {
            _ztGStateState *g = static_cast<_ztGStateState *>((*out)[i]);
            for (int k = 0; k < g->records.count; k++)
                recordPool.append(g->records[k]);
            g->records.count = 0;
            groupPool.append(g);
        } else {
            recordPool.append((*out)[i]);
        }
    }
    out->count = 0;
}

int _ztCuller::nb_drawBin(int bin)
{
    _ztVoidList *out = zt_binOutput(bin);
    if (out == NULL || out->count == 0)
        return 0;
    ztDispList *dl = ztCurDList;
    ztStatsValGeom *stats = ztCurGeomStats;
    ztBillboard *sprite = NULL;
    const int n = out->count;
    if (binGrouped[bin]) {
        for (int i = 0; i < n; i++) {
            const _ztGStateState *g = static_cast<_ztGStateState *>((*out)[i]);
            for (int k = 0; k < g->records.count; k++)
                zt_emit(static_cast<_ztGSetState *>(g->records[k]), dl, stats, sprite);
        }
    } else {
        _ztGSetState **records = reinterpret_cast<_ztGSetState **>(out->elements);
        const int64_t mode = zt_binMode(bin);
        // The records of all levels are joined by now, so one sort covers the whole bin. Grouped
        // bins are not sorted here.
        if (mode == ZTSORT_FRONT_TO_BACK || mode == ZTSORT_BACK_TO_FRONT)
            zt_qsortRangeBin(records, 0, n);
        else if (mode == ZTSORT_DRAW_ORDER)
            zt_qsortDrawOrderBin(records, 0, n);
        for (int i = 0; i < n; i++)
            zt_emit(records[i], dl, stats, sprite);
    }
    zt_baseContext();
    if (sprite)
        ztSprite::end();
    // Records can be reused once they are back in the pool, so this must follow the drawing. The
    // list's count becomes 0, which is why n was read earlier. For a grouped bin n counts groups,
    // not records.
    zt_recycle(bin);
    return n;
}

/* ---------------- recorded draw callbacks ---------------- */

extern "C" void _ztCallDrawFunc(void *data)
{
    if (data == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "_ztCallDrawFunc() NULL _ztCallbackRecord*.");
        return;
    }
    const _ztCallbackRecord *record = static_cast<const _ztCallbackRecord *>(data);
    if (record->func == NULL)
        return;
    // A traverser of one level on this frame's storage: nothing is
    // allocated per callback.
    ztGenericMatrix matrix;
    void *pathSlot;
    ztTraverser trav(&matrix, &pathSlot, 1);
    trav.chan = record->chan;
    trav.node = record->node;
    trav.index = record->index;
    // The traverser, its matrix and its path slot end with this call, so a callback must not keep
    // pointers to them.
    record->func(&trav, record->data);
}
