// The culler's transform stack and its transform states: a copy of the
// current matrix made only when something is drawn or asks for it, with
// its inverse, full inverse and local eye made once each.
#include <ztCuller.h>
#include <ztChannel.h>
#include <ztNotify.h>

#include "cull/cull.h"

#include <string.h>

// Hands out an index and not a pointer, because the array doubles when full (32 entries become 64)
// and the old storage is freed. References to states must be taken again after this call. The new
// entry holds leftovers, so the caller has to set its flags.
int _ztCuller::zt_newXformState()
{
    if (numXforms == xformCapacity) {
        const int capacity = xformCapacity * 2;
        _ztXformState *grown = static_cast<_ztXformState *>(
            ztStruct::malloc(sizeof(_ztXformState) * (size_t)capacity));
        memcpy((void *)grown, (const void *)xformStates, sizeof(_ztXformState) * (size_t)numXforms);
        ztStruct::free(xformStates);
        xformStates = grown;
        xformCapacity = capacity;
        cachedEye = NULL; // it pointed into the old array
    }
    return numXforms++;
}

const _ztXformState *_ztCuller::zt_getXformState(int i) const
{
    return i >= 0 && i < numXforms ? &xformStates[i] : NULL;
}

/* ---------------- the stack ---------------- */

bool _ztCuller::zt_pushXformLevel()
{
    invTransposeValid = 0;
    // Once a transform is refused, deeper ones are refused as well, and the count lets popXform
    // undo them in step. Three pushes onto a full stack give one warning and a count of 3. The
    // sort level is still pushed, since popXform pops one for a refused transform too.
    if (refusedXforms == 0 && matDepth < ZTCULL_MAX_XFORMS)
        return true;
    if (refusedXforms++ == 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "_ztCuller::pushXform() Transform stack full at %d levels: the transforms "
                 "below are not applied.",
                 matDepth);
    pushSort();
    return false;
}

void _ztCuller::zt_pushedXform(int depthBefore, float scale, int needsNormalize)
{
    // Scale and normalize flag for depth d + 1 are kept at index d, while levelXform is indexed by
    // the depth itself, with 0 for no transform. Scales multiply down the stack: 2 below 3 gives
    // 6. A level that needs normalizing passes the need on to the levels below it.
    const int d = depthBefore;
    if (d == 0) {
        levelScale[0] = scale;
        levelNormalize[0] = needsNormalize != 0;
    } else {
        levelScale[d] = scale * levelScale[d - 1];
        levelNormalize[d] = needsNormalize != 0 || levelNormalize[d - 1];
    }
    matDepth = d + 1;
    // -1 marks the matrix as not yet copied; zt_getXform makes the state when something first
    // asks, so a transform nothing is drawn under costs no copy.
    levelXform[matDepth] = -1;
    curXform = -1;
    dirty |= ZTCULL_DIRTY_XFORM;
    cachedEye = NULL;
    pushSort();
}

namespace {

// The stack operations of a transform in its own precision.
void load(ztGenericMatStack &s, const ztMatrix &m) { s.load4f(m); }
void load(ztGenericMatStack &s, const ztMatrix4d &m) { s.load4d(m); }
void preTrans(ztGenericMatStack &s, const ztMatrix &m)
{
    // The translation is in row 3; the rest of the matrix is not read, so translateOnly must be
    // set just for pure translations.
    s.preTransf(m.mat[3][0], m.mat[3][1], m.mat[3][2]);
}
void preTrans(ztGenericMatStack &s, const ztMatrix4d &m)
{
    s.preTransd(m.mat[3][0], m.mat[3][1], m.mat[3][2]);
}
void preMult(ztGenericMatStack &s, const ztMatrix &m) { s.preMult4f(m); }
void preMult(ztGenericMatStack &s, const ztMatrix4d &m) { s.preMult4d(m); }

} // namespace

template <class M>
void _ztCuller::zt_pushXformOf(const M &m, float scale, int needsNormalize, int translateOnly)
{
    if (!zt_pushXformLevel())
        return;
    const int d = matDepth;
    // The first transform replaces the base entry (the whole matrix).
    if (d == 0) {
        // This path ignores translateOnly and pushes no stack entry, which is why popXform resets
        // the stack on the way back to depth 0 where it pops at the deeper levels.
        load(matStack, m);
    } else {
        matStack.push();
        if (translateOnly)
            preTrans(matStack, m);
        else
            preMult(matStack, m);
    }
    zt_pushedXform(d, scale, needsNormalize);
}

void _ztCuller::pushXform(const ztMatrix &m, float scale, int needsNormalize, int translateOnly)
{
    zt_pushXformOf(m, scale, needsNormalize, translateOnly);
}

void _ztCuller::pushXformd(const ztMatrix4d &m, float scale, int needsNormalize,
                           int translateOnly)
{
    zt_pushXformOf(m, scale, needsNormalize, translateOnly);
}

void _ztCuller::popXform()
{
    // Refused transforms were pushed last, so they are undone first, without touching the matrix
    // stack.
    if (refusedXforms > 0) {
        refusedXforms--;
        popSort();
        return;
    }
    if (matDepth == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "_ztCuller::popXform() No transform to pop.");
        return;
    }
    // The sort level closes while its own matrix is still on top and the depth still matches; its
    // records were collected in those coordinates.
    popSort();
    dirty |= ZTCULL_DIRTY_XFORM;
    matDepth--;
    // Depth 1 used the base entry: back at depth 0 it is the identity
    // again, for whatever reads the traverser's matrix there.
    if (matDepth > 0)
        matStack.pop();
    else
        matStack.reset();
    invTransposeValid = 0;
    // If the outer level already had a state made, its index comes back and the copy with its
    // cached inverse is reused; else it is -1 and a state is made on demand.
    curXform = levelXform[matDepth];
    cachedEye = NULL;
}

/* ---------------- transform states ---------------- */

void _ztCuller::zt_takeViewD()
{
    // The offset view in double precision: composed in double for a view
    // given in double, else the single-precision one widened (a shadow
    // pass's among them).
    ztMatrix4d v;
    chan->zt_getOffsetViewMatD(v);
    worldEyeD.set(v.mat[3][0], v.mat[3][1], v.mat[3][2]);
    chan->zt_invertViewD(invViewD);
}

ztGenericMatrix *_ztCuller::zt_getXform()
{
    // The index is noted for the level as well, so later draws at this depth, also after a child
    // transform was popped, share one state.
    if (curXform == -1) {
        const int i = zt_newXformState();
        _ztXformState &s = xformStates[i];
        curXform = levelXform[matDepth] = i;
        if (matDepth == 0) {
            s.flags = ZTCULL_XF_IDENTITY;
        } else {
            s.flags = ZTCULL_XF_MATRIX;
            if (levelNormalize[matDepth - 1])
                s.flags |= ZTCULL_XF_NORMALIZE;
            s.matrix.type = matStack.top->type;
            if (s.matrix.type == ZTGM_SS)
                s.matrix.mat4f = matStack.top->mat4f;
            else
                s.matrix.mat4d = matStack.top->mat4d;
        }
    }
    _ztXformState &s = xformStates[curXform];
    // NULL stands for the identity, whose state has no matrix filled in; callers have to test for
    // it.
    return (s.flags & ZTCULL_XF_IDENTITY) ? NULL : &s.matrix;
}

ztGenericMatrix *_ztCuller::zt_getInvXform()
{
    if (zt_getXform() == NULL)
        return NULL;
    _ztXformState &s = xformStates[curXform];
    if (!(s.flags & ZTCULL_XF_INVERSE)) {
        // The inverse applies the matrix's ends in the other order.
        const ztMatrixType t = s.matrix.type;
        s.inverse.type = t == ZTGM_SD ? ZTGM_DS : (t == ZTGM_DS ? ZTGM_SD : t);
        if (t == ZTGM_SS)
            s.inverse.mat4f.invertAff(s.matrix.mat4f);
        else
            s.inverse.mat4d.invertAff(s.matrix.mat4d);
        s.flags |= ZTCULL_XF_INVERSE;
    }
    return &s.inverse;
}

ztMatrix *_ztCuller::zt_getFullInvXform()
{
    const ztGenericMatrix *inverse = zt_getInvXform();
    // With no transform the result is the culler's own view matrix, so callers must not write
    // through the pointer.
    if (inverse == NULL)
        return &viewMat;
    _ztXformState &s = xformStates[curXform];
    if (!(s.flags & ZTCULL_XF_FULL_INV)) {
        ztMatrix inv;
        inverse->get4f(inv);
        s.fullInverse.mult(viewMat, inv);
        s.flags |= ZTCULL_XF_FULL_INV;
    }
    return &s.fullInverse;
}

ztVec3 *_ztCuller::zt_getXEye()
{
    zt_getXform();
    // The reference stays good through zt_getInvXform below: the current state exists by now, so
    // no new one is made and the array does not move.
    _ztXformState &s = xformStates[curXform];
    if (!(s.flags & ZTCULL_XF_EYE)) {
        if (s.flags & ZTCULL_XF_IDENTITY) {
            s.localEye = worldEye;
        } else {
            const ztGenericMatrix *inverse = zt_getInvXform();
            if (inverse->type == ZTGM_SS) {
                xformPts(1, &s.localEye, &worldEye, *inverse);
            } else {
                // The world eye goes through the inverse in double and just the local result is
                // rounded. A float near 10000000 resolves whole units, which would make the eye
                // jump relative to nearby geometry.
                ztVec3d e;
                e.xformPt(worldEyeD, inverse->mat4d);
                s.localEye.set((float)e[0], (float)e[1], (float)e[2]);
            }
            s.flags |= ZTCULL_XF_EYE;
        }
    }
    cachedEye = &s.localEye;
    return cachedEye;
}

const ztVec3 *_ztCuller::zt_eyeOf(int xformIndex)
{
    // A negative index means no transform. Otherwise the culler is switched to that state and not
    // switched back, so a caller that still needs its own curXform has to save it first.
    if (xformIndex < 0)
        return &worldEye;
    if (curXform != xformIndex) {
        curXform = xformIndex;
        cachedEye = NULL;
    }
    return zt_getXEye();
}
