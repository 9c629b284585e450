// Clip textures, once per frame: the memory regions of the clipped levels
// follow the centre (and invalidated levels reload), then their texture
// regions load within the frame's time budget, dynamic texture
// resolution shrinking what does not fit and raising the minimum LOD
// (smoothed over frames); last the centre, border and LOD go to OpenGL
// at once or into the open display list.
#include <ztClipTexture.h>
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztShims.h>

#include "state/hooks.h"
#include "texture/cliptex.h"
#include "texture/texdraw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>

using namespace qvClip;

namespace {

int clampInt(double v)
{
    if (!(v > (double)INT_MIN)) // NaN included
        return v != v ? 0 : INT_MIN;
    return v >= (double)INT_MAX ? INT_MAX : (int)v;
}

int clampInt(long long v) { return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : (int)v); }

// The time handed to a cache: what is left of the budget, never below 0
// once spent (a cache applied with a negative time loads without limit);
// a negative budget (no limit) is handed on as it is.
float budgetOf(float budget, float left)
{
    return budget < 0.0f ? budget : (left > 0.0f ? left : 0.0f);
}

// The DTR smoothing coefficient of the process: _ZTDTR_FILTER_COEFF in
// (0, 1], else the fade step of the first clip texture updated, else 1.
double smoothing(float fadeStep)
{
    static double coefficient = -1.0;
    if (coefficient > 0.0)
        return coefficient;
    double v = 0.0;
    if (qvEnvReal("_ZTDTR_FILTER_COEFF", &v) && v <= 0.0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "_ZTDTR_FILTER_COEFF=%g is not in (0, 1]; the default is used", v);
        v = 0.0;
    }
    if (v > 1.0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "_ZTDTR_FILTER_COEFF=%g is above 1; 1 is used", v);
        v = 1.0;
    }
    coefficient = v > 0.0 ? v : (fadeStep > 0.0f ? (double)fadeStep : 1.0);
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "DTR blur smoothing coefficient: %f",
             coefficient);
    return coefficient;
}

} // namespace

// Whether the memory-region update applies the pyramid level's cache:
// while levels are invalidated or not yet valid, and, once its region has
// loaded, at every update.
bool ztClipTexture::pyramidCacheVisited(int level) const
{
    ztImageCache *c = cacheAt(level);
    if (c == NULL || level < numClipped || level >= ZTCT_MAX_LEVELS)
        return false;
    if (invalidLevels != 0)
        return true;
    int size[3];
    c->getCurTexRegionSize(&size[0], &size[1], &size[2]);
    return size[0] > 0 && size[1] > 0;
}

int ztClipTexture::levelCenter(int level, int dim) const
{
    return clampInt(((long long)phaseShift[level][dim] + curCenter[dim]) >> level);
}

// The finest level updated: levels finer than the minimum DTR LOD less
// the apply count are left as they are.
int ztClipTexture::firstLevel() const
{
    const double first = std::trunc((double)minDTRLOD - (double)_ztClipTexDTRApplyCount);
    return first > 0.0 ? (first < ZTCT_MAX_LEVELS ? (int)first : ZTCT_MAX_LEVELS) : 0;
}

void ztClipTexture::settleSupport(bool memRegions)
{
    if (applyTex->clipSupport != -1 || !applyTex->isOfType(classType))
        return;
    const int n = std::min(numLevels(), (int)ZTCT_MAX_LEVELS);
    bool loads = false;
    if (memRegions) {
        // Pyramid levels: caches load their regions, invalidated tiles
        // reload.
        for (int l = 0; l < n && !loads; l++) {
            void *o = levelTexs->get(l);
            ztImageCache *c = asCache(o);
            loads = c != NULL ? pyramidCacheVisited(l) && c->getTex() == applyTex
                              : asTile(o) != NULL && (invalidLevels & (1u << l));
        }
    } else {
        // The clipped levels' texture regions.
        for (int l = firstLevel(); l < std::min(numClipped, n) && !loads; l++) {
            ztImageCache *c = cacheAt(l);
            loads = c != NULL && c->getTex() == applyTex;
        }
    }
    if (loads)
        ((ztClipTexture *)applyTex)->qv_clipTexSupport();
}

// ---------------------------------------------------------------- applying

void ztClipTexture::apply()
{
    applyMemReg();
    applyTexReg();
}

void ztClipTexture::applyMemReg()
{
    if (clipSupport == -1)
        qv_clipTexSupport();
    clean();
    updateMemReg();
}

void ztClipTexture::applyTexReg()
{
    updateTexReg();
    float minLOD, maxLOD;
    nextLODRange(&minLOD, &maxLOD);
    if (!qvListOpen()) {
        qv_apply(curCenter[0], curCenter[1], curCenter[2], invalidBorder, minLOD, maxLOD,
                 lodBias[0], lodBias[1], lodBias[2]);
        return;
    }
    ztDispList *dl = ztCurDList;
    dl->qv_cmd(DL_APPLYCLIPTEX);
    dl->qv_appendPointer(this);
    for (int a = 0; a < 3; a++)
        dl->qv_appendI32(curCenter[a]);
    dl->qv_appendI32(invalidBorder);
    dl->qv_appendF32(minLOD);
    dl->qv_appendF32(maxLOD);
    for (int a = 0; a < 3; a++)
        dl->qv_appendF32(lodBias[a]);
    dl->qv_endCmd();
    // Its replay binds the apply texture.
    qvTex::forgetRecordedTexture();
}

void ztClipTexture::update()
{
    updateMemReg();
    updateTexReg();
}

int ztClipTexture::qv_apply(int s, int t, int r, int border, float minLOD, float maxLOD,
                            float biasS, float biasT, float biasR)
{
    (void)r;
    (void)border; // the clip-map frame: no clip-map extension here
    applyTex->qv_format(-1, ZTTEX_LEVEL_ALL);
    // The LOD is this clip texture's own: its bind sends it to the apply
    // texture's object, which a master shares with its slaves.
    ztTexture::setLODRange(minLOD, maxLOD);
    ztTexture::setLODBias(biasS, biasT, biasR);
    ztTexture::qv_apply();
    // Where the centre lands in the toroidal clip texture.
    const int at[2] = {s, t};
    for (int a = 0; a < 2; a++)
        if (virtSize[a] > 0) {
            long long o = ((long long)at[a] + virtSize[a] / 2) % virtSize[a];
            offset[a] = (int)(o < 0 ? o + virtSize[a] : o);
        }
    // The levels in use from the virtual LOD offset on.
    const int n = numLevels();
    return std::min(numEffLevels, n - virtLODOffset);
}

namespace {

// Records the clip texture's token with its int cells when a list is
// open; otherwise the apply texture is applied unless it is current (the
// clip-map parameters the token stands for have no receiver here).
void recordOrApply(ztClipTexture *ct, int opcode, std::initializer_list<int> cells)
{
    if (qvListOpen()) {
        ztDispList *dl = ztCurDList;
        dl->qv_cmd(opcode);
        dl->qv_appendPointer(ct);
        for (int v : cells)
            dl->qv_appendI32(v);
        dl->qv_endCmd();
        qvTex::forgetRecordedTexture();
        return;
    }
    ztTexture *tex = ct->qv_getTexture();
    if (ztCurGState != NULL && ztCurGState->texture != tex)
        tex->ztTexture::qv_apply();
}

// Sets the load to carry the whole of the tile into the level.
void wholeLevel(ztTexLoad *load, ztImageTile *tile, ztTexture *dst, int level)
{
    int size[3];
    tile->getSize(&size[0], &size[1], &size[2]);
    load->setSrc(tile);
    load->setDst(dst);
    load->setSrcOrg(0, 0, 0);
    load->setDstOrg(0, 0, 0);
    load->setDstLevel(level);
    load->setSize(size[0], size[1], size[2]);
}

} // namespace

void ztClipTexture::applyVirtualParams(int lodOffset, int n)
{
    recordOrApply(this, DL_APPLYVIRTUALCLIP, {lodOffset, n});
}

void ztClipTexture::applyCenter(int s, int t, int r)
{
    recordOrApply(this, DL_APPLYCLIPCENTER, {s, t, r});
}

ztTexLoad *ztClipTexture::qv_getInvalidateTexLoad(int level)
{
    const int pyramid = numLevels() - numClipped;
    const int slot0 = level - numClipped;
    if (pyramid <= 0 || slot0 < 0 || slot0 >= pyramid)
        return NULL;
    if (invalLoads == NULL) {
        invalLoads = new (getArena()) ztList(ZTLIST_ELT_SIZE, 2 * pyramid);
        if (invalLoads == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztClipTexture::qv_getInvalidateTexLoad() - no room for the loads");
            return NULL;
        }
        invalLoads->ref();
    }
    invalToggle = !invalToggle;
    const int slot = slot0 + (invalToggle ? 0 : pyramid);
    ztTexLoad *load = slot < invalLoads->getNum() ? (ztTexLoad *)invalLoads->get(slot) : NULL;
    if (load == NULL) {
        load = new (getArena()) ztTexLoad;
        if (load == NULL)
            return NULL;
        load->ref(); // the clip texture's, for the load's life
        invalLoads->set(slot, load);
        if (invalLoads->get(slot) != load) {
            load->unrefDelete();
            return NULL;
        }
    }
    return load;
}

void ztClipTexture::qv_loadLevels()
{
    if (applyTex == NULL || applyTex->clipSupport == -1)
        return;
    const int n = std::min(numLevels(), (int)ZTCT_MAX_LEVELS);
    for (int l = 0; l < n; l++) {
        if (ztImageCache *c = cacheAt(l)) {
            if (c->getTex() == applyTex)
                c->qv_loadCurTexRegion();
            continue;
        }
        ztImageTile *tile = tileAt(l);
        if (tile == NULL || l < numClipped)
            continue;
        // A tile not read yet has nothing to give.
        long long held = 0;
        if (tile->qv_texelBase(&held) == NULL || held < tile->getTotalBytes())
            continue;
        ztTexLoad *load = new (getArena()) ztTexLoad;
        if (load == NULL)
            return;
        load->ref();
        wholeLevel(load, tile, applyTex, l);
        load->qv_apply();
        load->unrefDelete();
    }
}

// ---------------------------------------------------------------- updating

void ztClipTexture::updateMemReg()
{
    settleSupport(true);
    levelFloor = 0;
    float time = texLoadTime;
    adoptLevelCaches();
    const int n = std::min(numLevels(), (int)ZTCT_MAX_LEVELS);

    // Invalidated levels reload; pyramid levels not yet valid stay in the
    // mask and are visited again next time. A pyramid level's cache that
    // has loaded is applied at every update too: its region stays where it
    // is, so the apply loads nothing, except into a GL name space whose
    // copy of the texture lacks the level (a context new, opened late or
    // again, one that did not apply the clip texture when the level
    // loaded, or one whose copy was formatted again since), which gets the
    // level whole.
    unsigned int next = 0;
    for (int l = n - 1; l >= 0; l--) {
        const unsigned int bit = 1u << l;
        void *o = levelTexs->get(l);
        if (ztImageCache *c = asCache(o)) {
            if (invalidLevels & bit) {
                c->invalidate();
                ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                         "Invalidating Level %d, master = %p", l, (void *)master);
            }
            if (!pyramidCacheVisited(l))
                continue;
            int org[3], size[3];
            c->getTexRegionOrg(&org[0], &org[1], &org[2]);
            c->getTexRegionSize(&size[0], &size[1], &size[2]);
            if (c->isValid(org[0], org[1], org[2], size[0], size[1], size[2])) {
                c->setApplyTexRegion(1);
                if (invalidLevels & bit)
                    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                             "Applying Pyramid Level %d master = %p", l, (void *)master);
            } else {
                next |= bit;
                levelFloor = std::max(levelFloor, l + 1);
                c->setApplyTexRegion(0);
            }
            c->qv_setPriorityCenter(center[0] >> l, center[1] >> l, center[2] >> l);
            time = c->apply(budgetOf(texLoadTime, time));
            if (c->isTexRegChanged()) {
                next |= bit;
                levelFloor = std::max(levelFloor, l + 1);
            }
        } else if (ztImageTile *tile = asTile(o)) {
            if (!(invalidLevels & bit))
                continue;
            ztTexLoad *load = qv_getInvalidateTexLoad(l);
            if (load == NULL)
                continue;
            wholeLevel(load, tile, applyTex, l);
            load->apply();
        }
    }
    invalidLevels = next;

    // The clipped levels' memory regions follow the centre.
    const int first = firstLevel();
    for (int l = std::min(numClipped, n) - 1; l >= first; l--) {
        ztImageCache *c = cacheAt(l);
        if (c == NULL)
            continue;
        int tile[3], mem[3], org[3];
        c->getProtoTile()->getSize(&tile[0], &tile[1], &tile[2]);
        c->getMemRegionSize(&mem[0], &mem[1], &mem[2]);
        for (int a = 0; a < 3; a++) {
            const double at = tile[a] > 0 ? (double)levelCenter(l, a) / tile[a] : 0.0;
            org[a] = clampInt(std::trunc(at - mem[a] * 0.5 + 0.5));
        }
        c->setMemRegionOrg(org[0], org[1], org[2]);
        c->qv_setPriorityCenter(center[0] >> l, center[1] >> l, center[2] >> l);
        if (c->getApplyMemRegion()) {
            const int texToo = c->getApplyTexRegion();
            c->setApplyTexRegion(0);
            c->apply();
            c->setApplyTexRegion(texToo);
        }
    }
}

void ztClipTexture::updateTexReg()
{
    settleSupport(false);
    float budget = texLoadTime;
    const int first = firstLevel();
    const float blur = blurMargin * texLoadTime;
    double fraction = 0.0;
    adoptLevelCaches();
    for (int l = std::min(numClipped, numLevels()) - 1; l >= first; l--) {
        ztImageCache *c = cacheAt(l);
        if (c == NULL)
            continue;
        // The window: the clip size less the invalid border on each side,
        // widened by the phase margin (16 at least), the border again
        // above level 0.
        const long long margin2 = 2LL * phaseMargin[l];
        const long long w = (long long)clipSize - 2LL * invalidBorder +
                            (margin2 > 15 ? margin2 : 16LL) + (l > 0 ? invalidBorder : 0);
        const int wi = clampInt(w < 0 ? 0LL : w);
        int org[3] = {clampInt((long long)levelCenter(l, 0) - wi / 2),
                      clampInt((long long)levelCenter(l, 1) - wi / 2), 0};
        int size[3] = {wi, wi, 1};
        c->calcTexRegion(&org[0], &org[1], &org[2], &size[0], &size[1], &size[2]);
        c->setTexRegionOrg(org[0], org[1], org[2]);
        c->setTexRegionSize(size[0], size[1], size[2]);
        const int memToo = c->getApplyMemRegion();
        c->setApplyMemRegion(0);
        const float left = c->apply(budgetOf(texLoadTime, budget));
        c->setApplyMemRegion(memToo);
        if (left < blur && blur <= budget)
            fraction = std::max(fraction, l + (double)(blur - left) / (double)(budget - left));
        budget = left;
        if (c->isTexRegChanged())
            levelFloor = std::max(levelFloor, l + 1);
    }
    const double target = std::max(fraction, (double)levelFloor);
    const double k = smoothing(fadeStep);
    const double old = minDTRLOD;
    double lod = k * target + (1.0 - k) * old;
    if (fadeStep != 0.0f)
        lod = std::min(std::max(lod, old - fadeStep), old + fadeStep);
    lod = std::max(lod, (double)levelFloor);
    minDTRLOD = (float)lod;
    if (_ztDTRrecording && _ztDTRrecordN >= 0 && _ztDTRrecordN < ZT_DTR_RECORD_MAX) {
        _ztDTRRecord &rec = _ztDTRrecord[_ztDTRrecordN++];
        rec.frame = (int32_t)_qvGetFrameCount();
        rec.levelFloor = levelFloor;
        rec.targetLOD = (float)target;
        rec.minDTRLOD = minDTRLOD;
    }
}
