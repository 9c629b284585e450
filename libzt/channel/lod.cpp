// Channels: the LOD attributes and LOD states, the load of the last draw,
// the stress filter with its records, and the LOD multipliers that LOD
// evaluation reads, shared over a group that shares LOD.
#include <ztChannel.h>
#include <ztFrameStats.h>
#include <ztGfxType.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztPipeWindow.h>

#include "channel/chan.h"
#include "channel/lodattrs.h"
#include "nodes/xform.h"
#include "runtime/capi.h"

#include <math.h>

void ztChannel::nb_setLODAttr(int attr, float value)
{
    if (attr >= ZTCHANLOD_RANGE_SCALE && attr <= ZTCHANLOD_FOV_WEIGHT &&
        !zt::finiteArgs(this, "nb_setLODAttr", value))
        return;
    switch (attr) {
    case ZTCHANLOD_RANGE_SCALE:
        lodScale = value;
        zt_calcViewFrust();
        break;
    case ZTCHANLOD_FOV_WEIGHT:
        lodFovWeight = value;
        zt_calcViewFrust();
        break;
    case ZTCHANLOD_STRESS_SIZE_LIMIT:
        lodStressPixLimitSq = value >= 0.0f ? value * value : -value * value;
        break;
    case ZTCHANLOD_FADE_RANGE:
        lodFadeAsked = value;
        zt_useFade();
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChanLODAttr() Bad attribute %ld", (long)attr);
        return;
    }
    zt_addUpdate(ZTCHAN_UPDATE_LOD);
    zt_forShared(ZTCHAN_SHARE_LOD, [&](ztChannel *m) {
        switch (attr) {
        case ZTCHANLOD_RANGE_SCALE:
            m->lodScale = lodScale;
            m->zt_calcViewFrust();
            break;
        case ZTCHANLOD_FOV_WEIGHT:
            m->lodFovWeight = lodFovWeight;
            m->zt_calcViewFrust();
            break;
        case ZTCHANLOD_STRESS_SIZE_LIMIT:
            m->lodStressPixLimitSq = lodStressPixLimitSq;
            break;
        default:
            // Each member fades as its own window lets it.
            m->lodFadeAsked = lodFadeAsked;
            m->zt_useFade();
            break;
        }
        m->zt_addUpdate(ZTCHAN_UPDATE_LOD);
    });
}

float ztChannel::nb_getLODAttr(int attr) const
{
    switch (attr) {
    case ZTCHANLOD_RANGE_SCALE:
        return lodScale;
    case ZTCHANLOD_FOV_WEIGHT:
        return lodFovWeight;
    case ZTCHANLOD_FADE_RANGE:
        return zt_fadeInUse();
    case ZTCHANLOD_STRESS_SIZE_LIMIT:
        return sqrtf(fabsf(lodStressPixLimitSq));
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetChanLODAttr() Bad attribute %ld",
                 (long)attr);
        return -1.0f;
    }
}

float ztChannel::zt_fadeInUse() const
{
    // Fades are drawn through the samples of the channel's window: the
    // range asked holds where the window has samples, none where it has
    // none or is not open yet. A channel in no window goes by the
    // graphics type.
    if (!(lodFadeAsked > 0.0f))
        return lodFadeAsked;
    if (const ztPipeWindow *pw = zt_getPWin())
        return pw->zt_isOpen() && pw->zt_getMS() > 0 ? lodFadeAsked : 0.0f;
    return (_ztGetGfxType() & ZTGFX_MULTISAMPLE) ? lodFadeAsked : 0.0f;
}

void ztChannel::zt_useFade()
{
    const float f = zt_fadeInUse();
    lodFade = f;
    lodFadeSq = f > 0.0f ? f * f : 0.0f;
    lodFadeInvHalf = f > 0.0f ? 0.5f / f : 1.0f;
}

void ztChannel::nb_setLODState(const ztLODState *state)
{
    if (state == NULL)
        return;
    lodState->zt_copy(state, 0);
    if (lodState->zt_isActive())
        flags |= ZTCHAN_F_LOD_STATE;
    else
        flags &= ~ZTCHAN_F_LOD_STATE;
    zt_addUpdate(ZTCHAN_UPDATE_LOD);
}

void ztChannel::nb_getLODState(ztLODState *state) const
{
    if (state)
        state->zt_copy(lodState, 0);
}

/* ---------------- load and stress ---------------- */

const float *ztChannel::zt_getStressRecord() const { return shared->stressHistory; }

const float *ztChannel::zt_getLoadRecord() const { return shared->loadHistory; }

float ztChannel::zt_getDrawTime() const
{
    return drawTimes[1] < drawTimes[0] ? drawTimes[0] : drawTimes[1];
}

int ztChannel::zt_needsFinish() const
{
    if (stressMax > 1.0f)
        return 1;
    const ztFrameStats *fs = nb_getFStats();
    return fs && (fs->zt_getEnable() & 0x80004u) ? 1 : 0;
}

void ztChannel::zt_computeLoad()
{
    if (!(stressFrac > 0.0f)) {
        load = 0.0f;
        return;
    }
    const float t = drawTimes[1] > 0.0f ? drawTimes[1] : drawTimes[0];
    const ztPipe *pipe = nb_getPipe();
    const float rate = pipe ? const_cast<ztPipe *>(pipe)->zt_getFrameRate() : 0.0f;
    load = t * rate / stressFrac;
}

void ztChannel::zt_computeStress(int frame)
{
    if (stressManual != 1) {
        if (load < stressLow)
            stress -= stressScale * stress;
        else if (load > stressHigh)
            stress += stressScale * stress;
        if (stress < 1.0f)
            stress = 1.0f;
        else if (stress > stressMax)
            stress = stressMax;
    }
    const ztPipe *pipe = nb_getPipe();
    const float rate = pipe ? const_cast<ztPipe *>(pipe)->zt_getFrameRate() : 0.0f;
    // The window: three seconds of frames, at most the record's length
    // (a rate that is no number gives the shortest window).
    const float frames = 3.0f * rate;
    const int n = frames >= (float)ZTCHAN_RECORD_SIZE ? ZTCHAN_RECORD_SIZE
                  : frames > 0.0f                     ? (int)frames
                                                      : 0;
    float *sh = shared->stressHistory, *lh = shared->loadHistory;
    float maxStress = -1.0f, maxLoad = -1.0f;
    for (int i = n - 1; i >= 2; i--) {
        sh[i] = sh[i - 1];
        lh[i] = lh[i - 1];
        if (sh[i] > maxStress)
            maxStress = sh[i];
        if (lh[i] > maxLoad)
            maxLoad = lh[i];
    }
    sh[0] = maxStress;
    sh[1] = stress;
    lh[0] = maxLoad;
    lh[1] = load;
    stressManual = 0;
    stressFrame = frame;
}

namespace {

// The multipliers a channel has of its own: its range scale and
// field-of-view factor, its near pixel distance and its stress.
struct LODMult {
    float rangeSq, stress, pixSq;

    explicit LODMult(const ztChannel *c)
        : rangeSq(c->zt_getLODScale() * c->zt_getLODScale() * c->zt_getLODFovFactorSq()),
          stress(c->nb_getStress()), pixSq(c->zt_getNearPixDist() * c->zt_getNearPixDist())
    {
    }
    void max(const LODMult &o)
    {
        rangeSq = fmaxf(rangeSq, o.rangeSq);
        stress = fmaxf(stress, o.stress);
        pixSq = fmaxf(pixSq, o.pixSq);
    }
};

} // namespace

void ztChannel::zt_useLODMult(float rangeSq, float stressMult, float pixSq)
{
    lodRangeScaleSq = rangeSq;
    lodStressMult = stressMult;
    lodStressMultSq = stressMult * stressMult;
    nearPixDistSq = pixSq;
    if (stressMult > 1.0f)
        flags |= ZTCHAN_F_STRESSED;
    else
        flags &= ~ZTCHAN_F_STRESSED;
    zt_addUpdate(ZTCHAN_UPDATE_STRESS);
}

void ztChannel::zt_computeLODMult(int frame)
{
    zt_computeStress(frame);
    zt_useFade();
    // The channel's own multipliers, until its group combines: what the
    // group took last frame never outlives the group.
    LODMult group(this);
    zt_useLODMult(group.rangeSq, group.stress, group.pixSq);
    if (!(share & ZTCHAN_SHARE_LOD))
        return;
    // The last member to compute in this frame combines the group, from
    // each member's own multipliers.
    for (int i = 0; i < shareGroup.count; i++) {
        const ztChannel *m = zt_member(shareGroup, i);
        if (m == NULL || m == this)
            continue;
        if (m->stressFrame != frame)
            return;
        group.max(LODMult(m));
    }
    zt_useLODMult(group.rangeSq, group.stress, group.pixSq);
    for (int i = 0; i < shareGroup.count; i++)
        if (ztChannel *m = zt_member(shareGroup, i))
            if (m != this)
                m->zt_useLODMult(group.rangeSq, group.stress, group.pixSq);
}

/* ---------------- the attribute set of an evaluation ---------------- */

const float *zt::lodAttrs(const ztChannel *chan, const ztLODState *s, int index,
                          float combined[ZTLODSTATE_NUM_ATTRS])
{
    const bool chanActive = (chan->zt_getFlags() & ZTCHAN_F_LOD_STATE) != 0;
    const ztLODState *own = chan->zt_getLODState();
    if (s == NULL && index >= 0) {
        const ztList *list = chan->nb_getLODStateList();
        if (list && index < list->getNum()) {
            const void *entry = list->get(index);
            ztUpdatable *obj =
                entry ? zt_indexUpdatable(_ztCurrentBuffer, static_cast<const ztUpdatable *>(entry))
                      : NULL;
            if (obj && obj->isOfType(ztLODState::getClassType()))
                s = static_cast<ztLODState *>(obj);
        }
    }
    if (s == NULL)
        return chanActive ? own->zt_getAttrs() : NULL;
    if (s == own || !chanActive)
        return s->zt_getAttrs();
    const float *x = s->zt_getAttrs(), *y = own->zt_getAttrs();
    for (int k = 0; k < ZTLODSTATE_NUM_ATTRS; k++)
        combined[k] = (k & 1) ? x[k] * y[k] : x[k] + y[k];
    return combined;
}
