// Terrain clip rings: the ring geodes' records and callbacks, the default
// clip-texture parameter function and the texture-space radii of a ring.
//
// A ring box is published during APP (pre-APP) and read back during CULL
// (pre-CULL) through a flux, so the cull measures the box the frame's
// application stage saw.
#include <ztASD.h>
#include <ztASDClipRing.h>
#include <ztClipTexture.h>
#include <ztFlux.h>
#include <ztGeode.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztTexGen.h>
#include <ztType.h>

#include "libqv/runtime/envread.h"
#include "runtime/capi.h"

#include <GL/gl.h>
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>

ztType *_ztASDClipRingUserData::classType = NULL;

namespace {

// Serial numbers of ring records, process-wide; only grows.
int clipRingIndex = 0;

// Whether the limit pairs hold (each low at or below its high; NaN fails).
bool limitsHold(const ztVirtualClipTexLimits *l)
{
    return l != NULL && l->lodOffset[0] <= l->lodOffset[1] &&
           l->numEffectiveLevels[0] <= l->numEffectiveLevels[1] && l->minLOD[0] <= l->minLOD[1] &&
           l->maxLOD[0] <= l->maxLOD[1];
}

float clampTo(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// A whole number held in int's range (limits near INT_MIN or INT_MAX can
// carry the sums past it).
int toInt(float v) { return (int)clampTo(v, -2147483520.0f, 2147483520.0f); }

// The exponent f by which both radii are divided (by 2^f): read once.
// Unset: 0; set but empty: 1; a decimal number otherwise; a value that is
// not one counts as unset (with the reader's warning).
int fudgeExponent()
{
    static const int f = [] {
        const char *text = getenv("_XXX_ZTASD_FUDGE");
        if (text == NULL)
            return 0;
        if (*text == '\0')
            return 1;
        long long v = 0;
        return qvEnvInteger("_XXX_ZTASD_FUDGE", 10, -126, 126, &v) ? (int)v : 0;
    }();
    return f;
}

// The clip texture of a geometry state and the planes of its object-linear
// S and T generation, or NULL.
ztClipTexture *ringTexture(ztGeoState *gstate, float sPlane[4], float tPlane[4])
{
    if (gstate == NULL)
        return NULL;
    ztObject *tex = (ztObject *)gstate->getAttr(ZTSTATE_TEXTURE);
    ztTexGen *gen = (ztTexGen *)gstate->getAttr(ZTSTATE_TEXGEN);
    if (tex == NULL || gen == NULL || !tex->isOfType(ztClipTexture::getClassType()) ||
        !gen->isOfType(ztTexGen::getClassType()) || gen->getMode(0) != GL_OBJECT_LINEAR ||
        gen->getMode(1) != GL_OBJECT_LINEAR)
        return NULL;
    gen->getPlane(0, &sPlane[0], &sPlane[1], &sPlane[2], &sPlane[3]);
    gen->getPlane(1, &tPlane[0], &tPlane[1], &tPlane[2], &tPlane[3]);
    return static_cast<ztClipTexture *>(tex);
}

bool hasLevels(const ztClipTexture *ct)
{
    for (int l = 0; l < ZTCT_MAX_LEVELS; l++)
        if (ct->getLevel(l) != NULL)
            return true;
    return false;
}

} // namespace

/* ---------------- the record ---------------- */

void _ztASDClipRingUserData::init()
{
    if (classType == NULL)
        classType = ztNewType(ztObject::getClassType(), "_ztASDClipRingUserData");
}

_ztASDClipRingUserData::_ztASDClipRingUserData()
    : levels(0), clipSize(0), sPlane{0, 0, 0, 0}, tPlane{0, 0, 0, 0}, node(NULL),
      clipTex(NULL), ring(0), boxFlux(NULL), published(0), id(0), warned(0)
{
    init();
    setType(classType);
}

_ztASDClipRingUserData::~_ztASDClipRingUserData()
{
    if (boxFlux != NULL)
        boxFlux->unrefDelete();
}

extern "C" _ztASDClipRingUserData *_ztASDCreateClipRingUserData(int ring, ztGeoState *gstate,
                                                                ztASD *node)
{
    ZT_CHECK_ARG(gstate, ztGeoState, NULL);
    ZT_CHECK_ARG(node, ztASD, NULL);
    float sPlane[4], tPlane[4];
    ztClipTexture *ct = ringTexture(gstate, sPlane, tPlane);
    int width = 0;
    if (ct != NULL)
        ct->getVirtualSize(&width, NULL, NULL);
    if (ct == NULL || width < 1 || !hasLevels(ct) || node == NULL || ring < 0)
        return NULL;
    _ztASDClipRingUserData *rec = new ((void *)NULL) _ztASDClipRingUserData;
    if (rec == NULL)
        return NULL;
    rec->boxFlux = new ((void *)NULL) ztFlux(sizeof(ztBox), ZTFLUX_DEFAULT_NUM_BUFFERS);
    if (rec->boxFlux == NULL) {
        rec->checkDelete();
        return NULL;
    }
    rec->boxFlux->ref();
    rec->levels = (int)floor(log2((double)width) + 0.5) + 1;
    rec->clipSize = ct->getClipSize();
    std::copy(sPlane, sPlane + 4, rec->sPlane);
    std::copy(tPlane, tPlane + 4, rec->tPlane);
    rec->node = node;
    rec->clipTex = ct;
    rec->ring = ring;
    rec->id = clipRingIndex++;
    return rec;
}

/* ---------------- the callbacks ---------------- */

extern "C" int _ztASDClipRingPreApp(ztTraverser *, void *data)
{
    _ztASDClipRingUserData *rec = (_ztASDClipRingUserData *)data;
    if (rec == NULL)
        return 0;
    // The node's ring boxes may have been reallocated since the geode was
    // built: the ring is looked up afresh and checked against them.
    const ztBox *boxes = rec->node->zt_getRingBoxes();
    rec->published = 0;
    if (boxes == NULL || (size_t)rec->ring >= ztMemory::getSize(boxes) / sizeof(ztBox))
        return 0;
    if (ztBox *box = (ztBox *)rec->boxFlux->getWritableData()) {
        *box = boxes[rec->ring];
        rec->boxFlux->writeComplete();
        rec->published = 1;
    }
    return 0;
}

extern "C" int _ztASDClipRingPreCull(ztTraverser *, void *data)
{
    _ztASDClipRingUserData *rec = (_ztASDClipRingUserData *)data;
    if (rec == NULL)
        return 0;
    const ztBox *box = (const ztBox *)rec->boxFlux->getCurData();
    ztASDCalcVirtualClipTexParamsFuncType calc = rec->node->nb_getCalcVirtualClipTexParamsFunc();
    if (!rec->published || box == NULL || calc == NULL)
        return 0;
    ztClipTexture *ct = rec->clipTex;
    ztVirtualClipTexLimits limits;
    ct->getLODOffsetLimit(&limits.lodOffset[0], &limits.lodOffset[1]);
    ct->getNumEffectiveLevelsLimit(&limits.numEffectiveLevels[0],
                                   &limits.numEffectiveLevels[1]);
    ct->getMinLODLimit(&limits.minLOD[0], &limits.minLOD[1]);
    ct->getMaxLODLimit(&limits.maxLOD[0], &limits.maxLOD[1]);
    int s = 0, t = 0;
    ct->getCenter(&s, &t, NULL);
    const float finest = ldexpf(1.0f, rec->levels - 1);
    const float cs = (float)s / finest, ctt = (float)t / finest;
    const float *S = rec->sPlane, *T = rec->tPlane;
    float inner = 0.0f;
    float outer = calcBoundingTexSquareRadiusFromBox(S[0], S[1], S[2], S[3], T[0], T[1], T[2],
                                                     T[3], box, cs, ctt);
    if (const int f = fudgeExponent()) {
        inner = ldexpf(inner, -f);
        outer = ldexpf(outer, -f);
    }
    int offset = INT_MIN, effective = 0;
    float minLOD = 0.0f, maxLOD = 0.0f;
    const float levels = (float)rec->levels;
    calc(rec->levels, rec->clipSize, ct->getInvalidBorder(), -1000.0f, ct->getMinDTRLOD(),
         levels - 1.0f, inner, outer, 1.0f, &limits, &offset, &effective, &minLOD, &maxLOD);
    if (offset == INT_MIN) {
        if (!rec->warned)
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "_ztASDClipRingPreCull() The clip texture's clip size, levels or limits "
                     "give clip ring %d no parameters; the clip texture keeps its own.",
                     rec->ring);
        rec->warned = 1;
        return 0;
    }
    rec->warned = 0;
    ct->applyVirtualParams(offset, effective);
    ct->applyMinLOD(minLOD);
    ct->applyMaxLOD(maxLOD);
    return 0;
}

/* ---------------- radii ---------------- */

extern "C" float calcBoundingTexSquareRadiusFromSphere(float sA, float sB, float sC, float sD,
                                                       float tA, float tB, float tC, float tD,
                                                       float cx, float cy, float cz, float r,
                                                       float s, float t)
{
    const float sc = sA * cx + sB * cy + sC * cz + sD;
    const float se = r * sqrtf(sA * sA + sB * sB + sC * sC);
    const float tc = tA * cx + tB * cy + tC * cz + tD;
    const float te = r * sqrtf(tA * tA + tB * tB + tC * tC);
    return std::max(std::max((sc + se) - s, s - (sc - se)), std::max((tc + te) - t, t - (tc - te)));
}

extern "C" float calcBoundingTexSquareRadiusFromBox(float sA, float sB, float sC, float sD,
                                                    float tA, float tB, float tC, float tD,
                                                    const ztBox *box, float s, float t)
{
    if (box == NULL)
        return 0.0f;
    const ztVec3 centre = (box->min + box->max) * 0.5f;
    const float r = (float)((box->max - box->min).length() * 0.5f);
    return calcBoundingTexSquareRadiusFromSphere(sA, sB, sC, sD, tA, tB, tC, tD, centre[0],
                                                 centre[1], centre[2], r, s, t);
}

/* ---------------- the parameters ---------------- */

extern "C" void _ztuCalcVirtualClipTexParams(int N, int Cs, int I, float F, float M, float H,
                                             float Ri, float Ro, float b,
                                             const ztVirtualClipTexLimits *lim, int *lodOffset,
                                             int *numEffectiveLevels, float *minLOD,
                                             float *maxLOD)
{
    if (Cs <= 0 || N <= 0 || !limitsHold(lim))
        return;
    const float offLo = (float)lim->lodOffset[0], offHi = (float)lim->lodOffset[1];
    const float effLo = (float)lim->numEffectiveLevels[0];
    const float effHi = (float)lim->numEffectiveLevels[1];
    b = b == b ? clampTo(b, 0.0f, 1.0f) : 1.0f;
    const int border = I < 0 ? 0 : std::min(I, Cs / 2);
    const float E = (float)(Cs - border);
    const float V = ldexpf(1.0f, std::min(N - 1, 127));
    const float levels = (float)N;

    // The finest level the inner radius needs (0 for a NaN radius).
    float m = 0.0f;
    if (Ri * V > E / 2.0f)
        m = std::min(ceilf(log2f(Ri * V / (E / 2.0f))), levels);
    float x = std::max(std::max(m, F == F ? F : m), std::max(M == M ? M : m, lim->minLOD[0]));
    const float i = floorf(x);
    const float z = i < 0.0f ? 0.0f : std::min(std::min(i, levels - 1.0f), H == H ? H : i);
    const float o = clampTo(z, offLo, offHi);

    // The coarse levels the outer radius does not need. A radius at or
    // below 0, or not finite (a degenerate ring box), counts as a very
    // small one.
    if (!(Ro > 0.0f) || !std::isfinite(Ro))
        Ro = FLT_MIN;
    const float k = floorf(log2f(0.3125f / Ro));
    float e = k > 0.0f ? levels - o - k : levels - o;
    e = std::min(std::max(e, 12.0f), levels - o);

    float offset, count;
    if (effLo < e) {
        const float c = std::min(std::max(effLo, 16.0f), effHi);
        if (c < e) {
            const float d = truncf(e - c);
            const float w = floorf(0.5f + (1.0f - b) * d);
            offset = std::min(o + d - w, offHi);
            count = c;
        } else {
            offset = o;
            count = e;
        }
    } else {
        count = effLo;
        offset = std::max(std::min(o, levels - effLo), 0.0f);
        offset = clampTo(offset, offLo, offHi);
    }
    *lodOffset = toInt(offset);
    *numEffectiveLevels = toInt(count);
    *minLOD = clampTo(M, lim->minLOD[0], lim->minLOD[1]);
    *maxLOD = clampTo(std::min(offset + 6.0f, H), lim->maxLOD[0], lim->maxLOD[1]);
}

/* ---------------- the node's ring geodes ---------------- */

void ztASD::zt_attachClipRing(ztGeode *geode, int ring)
{
    ztGeoState *first = tlist && tlist->numGStates > 0 ? tlist->gstates[0] : NULL;
    _ztASDClipRingUserData *rec = _ztASDCreateClipRingUserData(ring, first, this);
    if (rec == NULL) {
        if (!clipRingsRefused)
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztASD::assignTree() The terrain's first geometry state has no clip "
                     "texture with levels and object-linear S and T generation; its rings are "
                     "drawn without clip-ring parameters.");
        clipRingsRefused = 1;
        return;
    }
    geode->nb_setTravFuncs(ZTTRAV_APP, _ztASDClipRingPreApp, NULL);
    geode->nb_setTravData(ZTTRAV_APP, rec);
    geode->nb_setTravFuncs(ZTTRAV_CULL, _ztASDClipRingPreCull, NULL);
    geode->nb_setTravData(ZTTRAV_CULL, rec);
    geode->nb_setTravMode(ZTTRAV_CULL, ZTN_CULL_SORT, ZTN_CULL_SORT_CONTAINED);
    geode->setUserData(rec);
    // The next clean finds the ring geodes' APP need through the node.
    zt_dirty(CACHES_DIRTY);
}
