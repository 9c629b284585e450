// Levels of detail: ranges, transitions, centre, LOD states, range
// fluxes, copies and clones, and the evaluation of the child to show.
#include <ztChannel.h>
#include <ztLOD.h>
#include <ztNotify.h>
#include <ztTraverser.h>

#include "channel/lodattrs.h"
#include "nodes/setindex.h"
#include "nodes/xform.h"
#include "runtime/capi.h"
#include "runtime/classes.h"

#include <math.h>

// Chooses which child of a level-of-detail node to show at a viewing distance, and keeps the
// settings behind that choice. nb_pickChild is the way in: it asks the application's function, a
// rule for having no channel, or nb_evaluate. The answer is a float: whole values name a child,
// values between them mean a blend, and -1 means nothing is shown. Setters mark an update code,
// which zt_applyUpdate uses to copy that setting from another copy of the node. Setters and full
// copies count references; buffer copies and updates do not.
ztType *ztLOD::classType = NULL;

void ztLOD::init()
{
    if (classType)
        return;
    ztGroup::init();
    classType = _ztClassType(ZT_CLASS_LOD);
}

ZT_CLASS_INIT(ZT_CLASS_LOD, ztLOD::init)

ztLOD::ztLOD()
    : ztGroup(), transitions(1), ranges(2), defaultTransition(1.0f), lodStateIndex(-1),
      lodState(-1), rangeFluxes(1), userEval(NULL)
{
    if (classType == NULL)
        init();
    setType(classType);
    transitions.append(1.0f);
    center.set(0.0f, 0.0f, 0.0f);
}

ztLOD::ztLOD(const ztLOD *src, ztBuffer *buffer)
    : ztGroup(src, buffer), transitions(1), ranges(2), rangeFluxes(1)
{
    setType(classType);
    zt_copy(src, 0);
}

ztUpdatable *ztLOD::zt_bufferClone(ztBuffer *buffer) { return new ((void *)NULL) ztLOD(this, buffer); }

// Mode 1 also copies the base class part and takes references on the LOD state and the fluxes;
// mode 0 leaves both out, as the buffer constructor has already handed src to ztGroup. Nothing
// held by the destination is released, so mode 1 needs a fresh node, as in nb_clone.
void ztLOD::zt_copy(const ztLOD *src, int mode)
{
    if (mode == 1) {
        ztGroup::zt_copy(src, 1);
        if (ztLODState *s = src->nb_getLODState())
            ztMemory::ref(s);
        for (int i = 0; i < src->rangeFluxes.count; i++)
            if (src->rangeFluxes[i])
                ztMemory::ref(src->rangeFluxes[i]);
    }
    ranges = src->ranges;
    transitions = src->transitions;
    rangeFluxes = src->rangeFluxes;
    lodState = src->lodState;
    lodStateIndex = src->lodStateIndex;
    defaultTransition = src->defaultTransition;
    center = src->center;
    userEval = src->userEval;
}

ztNode *ztLOD::nb_clone()
{
    ztLOD *clone = new ztLOD();
    if (clone == NULL)
        return NULL;
    clone->zt_copy(this, 1);
    zt_cloneChildren(clone);
    return clone;
}

void ztLOD::zt_releaseRefs()
{
    if (ztLODState *s = nb_getLODState()) {
        ztMemory::unref(s);
        s->checkDelete();
    }
    // Clearing the id here and the count below leaves nothing to release twice.
    lodState = -1;
    for (int i = 0; i < rangeFluxes.count; i++)
        ztMemory::unrefDelete(static_cast<ztFlux *>(rangeFluxes[i]));
    rangeFluxes.count = 0;
}

int ztLOD::checkDelete()
{
    const int deleted = ztGroup::checkDelete();
    if (deleted)
        zt_releaseRefs();
    return deleted;
}

// The cast is unchecked, so from must be a ztLOD. Ids and pointers are copied without touching
// reference counts, which the setter has already settled.
void ztLOD::zt_applyUpdate(const ztUpdatable *from, int code)
{
    const ztLOD *src = static_cast<const ztLOD *>(from);
    switch (code) {
    case UPDATE_RANGES:
        ranges = src->ranges;
        break;
    case UPDATE_CENTER:
        center = src->center;
        break;
    // Both travel together because nb_setTransition(-1) changes both.
    case UPDATE_TRANSITIONS:
        transitions = src->transitions;
        defaultTransition = src->defaultTransition;
        break;
    case UPDATE_LOD_STATE:
        lodState = src->lodState;
        break;
    case UPDATE_LOD_STATE_INDEX:
        lodStateIndex = src->lodStateIndex;
        break;
    case UPDATE_RANGE_FLUXES:
        rangeFluxes = src->rangeFluxes;
        break;
    case UPDATE_EVAL_FUNC:
        userEval = src->userEval;
        break;
    default:
        ztGroup::zt_applyUpdate(src, code);
    }
}

/* ---------------- ranges, transitions and centre ---------------- */

void ztLOD::nb_setRange(int i, float range)
{
    if (!zt::setterIndexFits(i, "ztLODRange") || !zt::finiteArgs(this, "nb_setRange", range))
        return;
    ranges.set(i, range);
    zt_addUpdate(UPDATE_RANGES);
}

float ztLOD::nb_getRange(int i) const
{
    if (i < 0 || i >= ranges.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetLODRange: Bad index %ld.", (long)i);
        return -1.0f;
    }
    return ranges[i];
}

void ztLOD::nb_setTransition(int i, float distance)
{
    // -1 sets the default for every boundary.
    if ((i != -1 && !zt::setterIndexFits(i, "ztLODTransition")) ||
        !zt::finiteArgs(this, "nb_setTransition", distance))
        return;
    if (i >= 0) {
        transitions.set(i, distance);
    } else if (i == -1) {
        // The loop also overwrites distances set earlier for single boundaries, so set the default
        // first and the exceptions after it.
        defaultTransition = distance;
        for (int k = 0; k < transitions.count; k++)
            transitions[k] = distance;
    }
    zt_addUpdate(UPDATE_TRANSITIONS);
}

float ztLOD::nb_getTransition(int i) const
{
    if (i >= 0 && i < transitions.count)
        return transitions[i];
    // A boundary without its own distance gets the default. The limit is children.count itself,
    // since N children have N + 1 boundaries: with 3 children, 3 is accepted and 4 warns. Negative
    // indices get the default too.
    if (i > children.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetLODTransition: Bad index %ld.", (long)i);
        return -1.0f;
    }
    return defaultTransition;
}

void ztLOD::nb_setCenter(const ztVec3 &c)
{
    if (!zt::finiteArgs(this, "nb_setCenter", c[0], c[1], c[2]))
        return;
    center = c;
    zt_addUpdate(UPDATE_CENTER);
}

/* ---------------- LOD states ---------------- */

ztLODState *ztLOD::nb_getLODState() const
{
    // The state is kept as an id and looked up in the current buffer at each call. An id that
    // finds nothing, or an object of another type, reads as no state.
    ztUpdatable *obj = lodState >= 0 ? _ztIdLookup(_ztCurrentBuffer, lodState) : NULL;
    return obj && obj->isOfType(ztLODState::getClassType()) ? static_cast<ztLODState *>(obj)
                                                             : NULL;
}

void ztLOD::nb_setLODState(ztLODState *state)
{
    // The new state is referenced before the old one is let go, so setting the same state again
    // cannot drop its count to zero in between. The old one must be looked up before lodState
    // changes.
    if (state)
        ztMemory::ref(state);
    if (ztLODState *old = nb_getLODState())
        ztMemory::unref(old);
    lodState = state ? state->zt_getztId() : -1;
    zt_addUpdate(UPDATE_LOD_STATE);
}

void ztLOD::nb_setLODStateIndex(int index)
{
    lodStateIndex = index;
    zt_addUpdate(UPDATE_LOD_STATE_INDEX);
}

/* ---------------- range fluxes and the application's evaluation ---------------- */

void ztLOD::nb_setRangeFlux(int i, ztFlux *flux)
{
    if (!zt::setterIndexFits(i, "ztLODRangeFlux"))
        return;
    if (flux)
        ztMemory::ref(flux);
    // The index may lie past the end, where there is no old flux to read.
    if (i < rangeFluxes.count && rangeFluxes[i])
        ztMemory::unref(static_cast<ztFlux *>(rangeFluxes[i]));
    rangeFluxes.set(i, flux);
    zt_addUpdate(UPDATE_RANGE_FLUXES);
}

ztFlux *ztLOD::nb_getRangeFlux(int i) const
{
    if (i < 0 || i >= rangeFluxes.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetLODRangeFlux: Bad index %ld.", (long)i);
        return NULL;
    }
    return static_cast<ztFlux *>(rangeFluxes[i]);
}

void ztLOD::nb_setUserEvalFunc(ztLODEvalFuncType func)
{
    userEval = func;
    zt_addUpdate(UPDATE_EVAL_FUNC);
}

// Does nothing for an index without a flux, negative ones included; nb_evaluate relies on this and
// passes k - 1 even when k is 0.
void ztLOD::zt_writeFlux(int i, float value) const
{
    if (i < 0 || i >= rangeFluxes.count || rangeFluxes[i] == NULL)
        return;
    ztFlux *flux = static_cast<ztFlux *>(rangeFluxes[i]);
    // A flux too small for the value is left alone.
    if (flux->getDataSize() < sizeof(float))
        return;
    if (float *data = static_cast<float *>(flux->getWritableData())) {
        *data = value;
        flux->writeComplete();
    }
}

/* ---------------- evaluation ---------------- */

bool ztLOD::zt_zeroRule() const
{
    // Without a channel the distance is taken as 0, so child 0 is shown only if the first interval
    // contains 0: ranges 0 and 10 pass, 5 and 10 do not.
    return ranges.count >= 2 && ranges[0] <= 0.0f && 0.0f < ranges[1] && children.count >= 1;
}

// Gives half the blend width at boundary b, the reach to each side of the range. A transition of 4
// with fade 0.5 gives 1, so a range of 10 blends from 9 to 11. Scale and offset come before the
// division by stress.
float ztLOD::zt_width(int b, const float *a, float fade, bool stressed, float stress) const
{
    float t = b < transitions.count ? transitions[b] : defaultTransition;
    if (a) {
        t = t * a[ZTLODSTATE_TRANSITION_SCALE] + a[ZTLODSTATE_TRANSITION_OFFSET];
        if (stressed)
            t /= stress * a[ZTLODSTATE_TRANSITION_STRESS_SCALE] +
                 a[ZTLODSTATE_TRANSITION_STRESS_OFFSET];
    }
    return 0.5f * fade * t;
}

namespace {

inline float smaller(float x, float y) { return x < y ? x : y; }
inline float sq(float x) { return x * x; }

} // namespace

// Turns the distance from the view point to the centre into a child number. It scales the squared
// distance, finds its interval, then adds a fraction near a boundary when fading is on. Range
// fluxes are written on the way, so a call is not free of side effects.
float ztLOD::nb_evaluate(const ztChannel *chan, const ztMatrix *m)
{
    if (chan == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztEvaluateLOD() NULL ztChannel*.");
        return -1.0f;
    }
    ztVec3 c = center;
    if (m)
        c.xformPt(center, *m);
    const ztVec3 &e = chan->zt_getLODViewPoint();
    const float d2 = sq(c[0] - e[0]) + sq(c[1] - e[1]) + sq(c[2] - e[2]);

    // The attribute set: the LOD's own state or the channel's list's,
    // with the channel's own.
    const unsigned int chanFlags = chan->zt_getFlags();
    float combined[ZTLODSTATE_NUM_ATTRS];
    // The array combined is lent as working space and must live as long as a is used. A NULL
    // result selects the channel's plain scale factors below.
    const float *a = zt::lodAttrs(chan, nb_getLODState(), lodStateIndex, combined);

    // Stress applies to LODs that look smaller than the size limit (no
    // limit at 0 or less).
    const bool stressed = (chanFlags & ZTCHAN_F_STRESSED) != 0;
    const float sigma = chan->zt_getLODStressMult();
    const float limitSq = chan->zt_getLODStressPixLimitSq();
    // Compares sizes squared, without a root or division. With radius 1, near pixel distance 1000
    // and distance 100 the size is 10; a limit of 20 gives 400 * 10000 > 1 * 1000000, so stress
    // applies.
    const bool stress =
        stressed && (limitSq <= 0.0f ||
                     limitSq * d2 > bound.radius * bound.radius * chan->zt_getNearPixDistSq());

    float D2;
    if (a == NULL) {
        D2 = d2 * chan->zt_getLODRangeScaleSq();
        if (stress)
            D2 *= chan->zt_getLODStressMultSq();
    } else {
        // Each factor is squared because it multiplies a squared distance: a range factor of 2
        // makes a distance of 10 count as 20, or 400 here.
        D2 = d2;
        if (stress)
            D2 *= sq(a[ZTLODSTATE_RANGE_STRESS_OFFSET] + a[ZTLODSTATE_RANGE_STRESS_SCALE] * sigma);
        D2 *= sq(a[ZTLODSTATE_RANGE_OFFSET] + a[ZTLODSTATE_RANGE_SCALE] * chan->zt_getLODScale());
        D2 *= sq(a[ZTLODSTATE_FOV_OFFSET] +
                 a[ZTLODSTATE_FOV_SCALE] * sqrtf(chan->zt_getLODFovFactorSq()));
        // Written as a negated test so that NaN also becomes 0.
        if (!(D2 > 0.0f))
            D2 = 0.0f;
    }

    const int n = ranges.count;
    // One interval needs two ranges; this also keeps &ranges[0] below from reading an empty array.
    if (n < 2)
        return -1.0f;
    const float *r = &ranges[0];
    const float fade = chan->zt_getLODFade();
    int k = -1;
    // Searching from the far end skips empty intervals: ranges 0, 10, 10, 20 at distance 10 give k
    // = 2, not 1. That keeps r[k + 1] - r[k] above 0 for the divisions below.
    if (D2 < sq(r[n - 1]))
        for (int i = n - 2; i >= 0; i--)
            if (sq(r[i]) <= D2) {
                k = i;
                break;
            }

    // Without fading the answer is a whole child number. The flux gets the position inside the
    // interval: ranges 10 and 30 at distance 15 give 0.25.
    if (!(fade > 0.0f)) {
        if (k < 0)
            return -1.0f;
        zt_writeFlux(k, (sqrtf(D2) - r[k]) / (r[k + 1] - r[k]));
        return (float)k;
    }

    auto W = [&](int b) { return zt_width(b, a, fade, stressed, sigma); };
    // Half an interval caps each blend width, so the blends at its two ends cannot overlap.
    auto H = [&](int i) { return 0.5f * (r[i + 1] - r[i]); };
    const float d = sqrtf(D2);
    float v;
    if (D2 >= sq(r[n - 1])) {
        // Beyond the last range: the last child fades out.
        const int j = n - 1;
        const float w = smaller(W(j), H(j - 1));
        if (!(D2 < sq(r[j] + w)))
            return -1.0f;
        zt_writeFlux(j, 1.0f);
        // Ranges 0, 10, 20 with w = 0.5: distance 20 gives 1.5, 20.25 gives 1.75, and from 20.5 on
        // nothing is shown.
        v = (float)j - 0.5f * (1.0f - (d - r[j]) / w);
    } else if (k < 0) {
        // Nearer than the first range: the first child fades in.
        const float w = smaller(W(0), H(0));
        if (!(D2 >= sq(r[0] - w)))
            return -1.0f;
        // First range 5 with w = 0.5: distance 4.5 gives -1, 4.75 gives -0.75, and the value nears
        // -0.5 at the range itself.
        v = -1.0f + 0.5f * (1.0f - (r[0] - d) / w);
    } else {
        zt_writeFlux(k, (d - r[k]) / (r[k + 1] - r[k]));
        const int j = k + 1;
        // A boundary's width is capped by the intervals on both sides, and w0 is built the same
        // way. The two sides thus agree on the width, and the blend runs on without a jump.
        float w1 = smaller(W(j), H(k));
        if (k < n - 2)
            w1 = smaller(w1, H(k + 1));
        float w0 = smaller(W(k), H(k));
        if (k > 0)
            w0 = smaller(w0, H(k - 1));
        if (D2 >= sq(r[j] - w1)) {
            zt_writeFlux(j, 0.0f);
            // Ranges 0, 10, 20 with w1 = 0.5: distance 9.75 gives 0.25. From 10 on k is 1, and the
            // w0 branch carries on with 0.5 at 10 and 0.75 at 10.25.
            v = (float)k + 0.5f * (1.0f - (r[j] - d) / w1);
        } else if (k == 0 && r[0] <= 0.0f) {
            return 0.0f; // the nearest child never fades in
        } else if (D2 < sq(r[k] + w0)) {
            zt_writeFlux(k - 1, 1.0f);
            v = (float)k - 0.5f * (1.0f - (d - r[k]) / w0);
        } else {
            v = (float)k;
        }
    }
    return isfinite(v) ? v : -1.0f;
}

float ztLOD::nb_pickChild(ztTraverser *trav)
{
    ztMatrix m;
    // A NULL matrix tells the evaluation that the centre needs no transform.
    const ztMatrix *mp = NULL;
    if (trav->matDepth > 0) {
        trav->getMat(m);
        mp = &m;
    }
    float v;
    if (userEval)
        v = userEval(this, trav->chan, const_cast<ztMatrix *>(mp));
    else if (trav->chan == NULL)
        v = zt_zeroRule() ? 0.0f : -1.0f;
    else
        v = nb_evaluate(trav->chan, mp);
    // The application's function may return anything, so NaN and infinity are turned into -1 here
    // as well.
    return isfinite(v) ? v : -1.0f;
}
