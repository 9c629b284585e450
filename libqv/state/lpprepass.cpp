// The light-point pre-pass: for every point of a set, its size in pixels
// and its alpha factor (directional intensity, distance fade, fog), written
// into the arrays the light-point draw routines read, or into a display
// list's scratch memory with a RASTER command that draws them at replay.
#include <ztLPointState.h>
#include <ztCalligraphic.h>
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztModes.h>
#include <ztState.h>
#include <ztTolerance.h>

#include "state/hooks.h"
#include "state/lpstate.h"

#include <GL/gl.h>
#include <cmath>
#include <math.h>
#include <stddef.h>

void qvLobeFrame(const ztLPointState &lps, const ztVec3 &n, ztVec3 frame[3])
{
    const ztVec3 up(0.0f, 0.0f, 1.0f);
    ztVec3 x, y;
    x.cross(n, up);
    if (x.dot(x) < ztEpsilon) {
        x.set(1.0f, 0.0f, 0.0f);
        y.set(0.0f, n.dot(up) > 0.0f ? -1.0f : 1.0f, 0.0f);
    } else {
        x.normalize();
        y.cross(x, n);
    }
    frame[0] = x;
    frame[1] = n;
    frame[2] = y;
    if (lps.roll != 0.0f) {
        // The rows (x, n, y) premultiplied by the roll.
        const ztVec3 rows[3] = {x, n, y};
        for (int r = 0; r < 3; r++) {
            ztVec3 v(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < 3; k++)
                v += rows[k] * lps.shapeMat.mat[r][k];
            frame[r] = v;
        }
    }
}

float ztLPointState::qv_calcDirectionalIntensity(ztVec3 v) const
{
    const float x = v[0], z = v[1], y = v[2];
    if ((backsideMode == 0 && z < 0.0f) || fabsf(z) < ztEta)
        return ambient;
    const float xz = x / z, yz = y / z;
    const float o = 1.0f - (xz * xz * hCoef + yz * yz * vCoef);
    float r;
    if (o <= 0.0f)
        r = ambient;
    else if (o >= 1.0f)
        r = 1.0f;
    else
        r = ambient + lobeRange * ((flags & ZTLPS_F_FALLOFF) ? powf(o, falloff) : o);
    return (backsideMode == 2 && z < 0.0f) ? -r : r;
}

namespace {

// A point's normal: its own, or the first point's for an overall binding,
// through the normal index list when the set is indexed.
struct Normals {
    const float *list;
    const unsigned short *index;
    bool overall;
    ztVec3 at(int i) const
    {
        const int k = overall ? 0 : i;
        const float *p = list + 3 * (index ? index[k] : k);
        return ztVec3(p[0], p[1], p[2]);
    }
};

// The calligraphic board takes the set: the state hands its points to a
// board, a display list records, and the current calligraphic channel is
// initialised and no more stressed than the state allows.
bool boardTakes(ztLPointState *lps, ztGeoSet *gs)
{
    ztCalligraphic *c = ztCurCalligraphic;
    if (lps->boardMode != 1 || ztCurDList == NULL || c == NULL || !c->isInited() ||
        c->getStress() > lps->boardThreshold)
        return false;
    return c->qv_pre(lps, gs) != 0;
}

// *p able to hold `bytes`: allocated from the heap when NULL, made anew
// (its contents kept) when smaller; never shrunk. False when it cannot be.
bool grow(float **p, size_t bytes)
{
    if (*p != NULL && ztMemory::getSize(*p) >= bytes)
        return true;
    void *fresh = *p == NULL ? ztMemory::malloc((unsigned int)bytes)
                             : ztMemory::realloc(*p, (unsigned int)bytes);
    if (fresh == NULL)
        return false;
    *p = static_cast<float *>(fresh);
    return true;
}

void recordRaster(ztDispList *dl, ztGeoSet *gs, float *sizes, float *alphas)
{
    dl->qv_cmd(DL_RASTER);
    dl->qv_appendPointer(gs);
    dl->qv_appendPointer(sizes);
    dl->qv_appendPointer(alphas);
    dl->qv_endCmd();
}

// The raster callback, with the fog enable answering for light points.
void callRaster(ztLPointState *lps, ztGeoSet *gs, float *sizes, float *alphas)
{
    ztRasterData rd = {lps, gs, lps->rasterData, sizes, alphas};
    _ztLPointFogEnableBit = 1;
    lps->rasterFunc(&rd);
    _ztLPointFogEnableBit = 0;
}

// The texture matrix's column for coordinate `c` that maps the eye
// distance to the fade's place in the range texture. With a near-pixel
// distance of 0 (or one that makes the slope no finite number) every point
// is as small as can be, at the fade's far end: the clamped coordinate
// takes that end for every point, and a fade without a span (scale 0)
// stays at 0.
void fadeRow(ztMatrix &m, int c, float scale, float start)
{
    const float slope = scale / (_ztNearPixDist_ / ZTLPS_PIXEL_DISTANCE);
    if (std::isfinite(slope)) {
        m.mat[c][c] = -slope;
        m.mat[3][c] = -scale * start;
    } else {
        m.mat[c][c] = 0.0f;
        m.mat[3][c] = scale > 0.0f ? 1.0f : 0.0f;
    }
}

// The column that maps the eye distance to the fog's place. A fog whose
// onset equals its opaque distance has no span to spread over (its range
// texture holds one value): the coordinate stays at 0.
void fogRow(ztMatrix &m, int c, float scale, const ztFog *fog)
{
    const float slope = scale * fog->invSpan, offset = fog->effOnset * fog->invSpan;
    if (std::isfinite(slope) && std::isfinite(offset)) {
        m.mat[c][c] = -slope;
        m.mat[3][c] = -offset;
    } else {
        m.mat[c][c] = 0.0f;
        m.mat[3][c] = 0.0f;
    }
}

} // namespace

int ztLPointState::qv_pre(ztGeoSet *gs, float **sizes, float **alphas)
{
    // A texture matrix of an earlier pre-pass not given back yet goes now,
    // so that the stack never grows.
    qv_post(gs);
    if (intensity == 0.0f || hSpread == 0.0f || vSpread == 0.0f)
        return 0;
    if (boardTakes(this, gs))
        return 1;
    ztDispList *dl = ztCurDList;
    const bool fogOn = qvLightPointFogOn();
    const ztFog *fog = fogOn ? ztCurGState->fog : NULL;

    // The texture-based variant: a texture matrix that maps the eye
    // distance to the range texture's coordinates.
    if (foggingMode == 2 || fadingMode == 2) {
        if (dl)
            return 0;
        ztMatrix m;
        m.makeIdent();
        if (foggingMode == 2) {
            if (fog)
                fogRow(m, 0, fogScale, fog);
            if (fadingMode == 2)
                fadeRow(m, 1, fadeTexScale, fadeTexStart);
        } else {
            fadeRow(m, 0, fadeTexScale, fadeTexStart);
        }
        // Kept on the texture matrix stack for qv_post to give back: the
        // matrix in force may be a geometry state's, which the state
        // believes is still loaded.
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadMatrixf(&m.mat[0][0]);
        glMatrixMode(GL_MODELVIEW);
        popTexMat = 1;
    }

    const bool fogPerPoint = fog != NULL && foggingMode == 1;
    if (!(flags & ZTLPS_F_PER_POINT) && !fogPerPoint)
        return 0;

    const float *coords = static_cast<const float *>(gs->qv_getList(ZTGS_COORD3));
    if (coords == NULL)
        return 0;
    const int n = gs->numPrims > 0 ? gs->numPrims : 0;
    // One float per point (at least one, so that no array is NULL).
    const size_t bytes = (size_t)(n > 0 ? n : 1) * sizeof(float);
    if (bytes > (size_t)ZT_MEMORY_MAX_SIZE)
        return 0;
    float *sz, *al;
    if (dl) {
        // The list keeps the count: a replay after the set grew reads no
        // more than was written.
        sz = static_cast<float *>(dl->qv_getCountedMemory(n, (int)sizeof(float)));
        al = static_cast<float *>(dl->qv_getCountedMemory(n, (int)sizeof(float)));
    } else {
        float **ps = sizes ? sizes : &_ztLPointSizes;
        float **pa = alphas ? alphas : &_ztLPointAlphaFactors;
        if (!grow(ps, bytes) || !grow(pa, bytes))
            return 0;
        sz = *ps;
        al = *pa;
    }
    if (sz == NULL || al == NULL)
        return 0;

    _ztEvalModelView(ZT_MV_EYE_POINT);

    if ((flags & ZTLPS_F_HOOK_REPLACE) && rasterFunc) {
        callRaster(this, gs, sz, al);
        if (dl)
            recordRaster(dl, gs, sz, al);
        return 1;
    }

    // Distances along the view direction for an elliptical lobe, unless
    // straight-line distances are asked for.
    const bool alongView = distanceMode == 0 && (flags & ZTLPS_F_ELLIPTICAL);
    const ztVec3 dir = alongView ? qvViewDirInModel() : ztVec3(0.0f, 1.0f, 0.0f);
    const ztVec3 eye(_ztInvViewPoint[0], _ztInvViewPoint[1], _ztInvViewPoint[2]);
    const bool indexed = gs->qv_isIndexed();
    const unsigned short *coordIndex = indexed ? gs->coordIndex : NULL;
    const int normalBind = gs->getAttrBind(ZTGS_NORMAL3);
    const Normals normals = {static_cast<const float *>(gs->qv_getList(ZTGS_NORMAL3)),
                             indexed ? gs->normalIndex : NULL, normalBind == ZTGS_OVERALL};
    const bool hasNormals =
        normalBind != ZTGS_OFF && normals.list != NULL && (!indexed || normals.index != NULL);

    ztVec3 frame[3];
    float first = 1.0f; // the circular lobe's factor at the first point
    for (int i = 0; i < n; i++) {
        const float *p = coords + 3 * (coordIndex ? coordIndex[i] : i);
        const ztVec3 d = eye - ztVec3(p[0], p[1], p[2]);
        const float dist = alongView ? -d.dot(dir) : d.length();
        float pixels = 0.0f;
        if (flags & ZTLPS_F_SIZES) {
            pixels = realSize * _ztNearPixDist_ / dist;
            // A point at the eye is as large as the clamp below lets it be;
            // 0 / 0, or a point that is no number, has no size.
            if (pixels != pixels)
                pixels = 0.0f;
        }

        // The directional factor.
        float f = 1.0f;
        if ((flags & ZTLPS_F_FRONT_BACK) && hasNormals) {
            if (d.dot(normals.at(i)) < 0.0f)
                f = backsideMode != 0 ? -1.0f : ambient;
        } else if (!(flags & ZTLPS_F_ONE_LOBE) || !hasNormals) {
            f = 1.0f;
        } else if (flags & ZTLPS_F_ELLIPTICAL) {
            if (!normals.overall || i == 0)
                qvLobeFrame(*this, normals.at(i), frame);
            f = qv_calcDirectionalIntensity(qvInFrame(d, frame));
        } else if (normals.overall && i > 0) {
            f = first;
        } else {
            // A point at the eye has no direction: it is taken as seen
            // side-on, as the elliptical lobe takes it.
            const float t = dist > 0.0f ? (d * (1.0f / dist)).dot(normals.at(i)) : 0.0f;
            float sign, w;
            if (t < 0.0f) {
                sign = -1.0f;
                w = backsideMode == 0 ? -1.0f : (coneCos + t) / (coneCos - 1.0f);
            } else {
                sign = 1.0f;
                w = coneCos >= t ? -1.0f : (t - coneCos) / (1.0f - coneCos);
            }
            if (w <= 0.0f)
                f = ambient;
            else if (w >= 1.0f)
                f = sign;
            else
                f = sign * (ambient + lobeRange * ((flags & ZTLPS_F_FALLOFF) ? powf(w, falloff) : w));
            first = f;
        }

        float a = f * intensity;
        if (fogPerPoint)
            a *= qvFogVisibility(fog, dist * fogScale);
        if (flags & ZTLPS_F_SIZES) {
            const float e = fadePixels - pixels;
            if (fadingMode == 1 && e > 0.0f) {
                const float fade =
                    1.0f - fadeScale * ((flags & ZTLPS_F_FADE_EXPONENT) ? powf(e, fadeExponent) : e);
                a *= fade > fadeFloor ? fade : fadeFloor;
            }
            if (sizingMode != 0) {
                if (pixels < minPixels)
                    pixels = minPixels;
                if (pixels > maxPixels)
                    pixels = maxPixels;
                sz[i] = pixels;
            }
        }
        al[i] = a;
    }

    if ((flags & ZTLPS_F_HOOK_AFTER) && rasterFunc)
        callRaster(this, gs, sz, al);
    if (dl)
        recordRaster(dl, gs, sz, al);
    return 1;
}

// The texture matrix that was in force before qv_pre loaded its own, once.
void ztLPointState::qv_post(ztGeoSet *)
{
    if (!popTexMat)
        return;
    popTexMat = 0;
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
