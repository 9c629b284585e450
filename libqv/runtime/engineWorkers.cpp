// The evaluation routines of the engine function types.
//
// Sources and destinations come from loaders and terrain files, so every
// element is located through a bounds check: when the data is a memory
// block (a raw block, a flux or cycle buffer) its size is known, and an
// element that would lie outside it is skipped with a warning (once per
// evaluation and kind). Plain memory of unknown size is trusted. Frame
// values are held to the sources and keys present.
#include "runtime/engineworkers.h"

#include <ztFlux.h>
#include <ztMatrix.h>
#include <ztNotify.h>

#include <cmath>
#include <string.h>

namespace {

const char *const typeNames[12] = {
    "",           "ZTENG_SUM",  "ZTENG_MORPH",         "ZTENG_TRANSFORM",
    "ZTENG_ALIGN", "ZTENG_MATRIX", "ZTENG_ANIMATE",    "ZTENG_BBOX",
    "ZTENG_USER_FUNCTION", "ZTENG_TIME", "ZTENG_BLEND", "ZTENG_STROBE",
};

// Bytes reachable from a data pointer: the block's data size when the
// pointer is the data of a block, else -1 (unknown).
long long bytesAt(const void *data)
{
    if (data == NULL)
        return 0;
    if (ztFlux *flux = ztFlux::getFlux(data))
        return flux->getDataSize();
    ztMemory *m = ztMemory::getMemory(data);
    if (m && m->getData() == data)
        return m->ztMemory::getSize();
    return -1;
}

// The same in floats.
long long floatsAt(const void *data)
{
    long long bytes = bytesAt(data);
    return bytes < 0 ? -1 : bytes / (long long)sizeof(float);
}

// Elements of `count` floats at base + offset + i * stride.
struct Arr {
    float *base;
    long long total; // floats in the block, -1 unknown
    long long offset;
    long long stride;

    bool present() const { return base != NULL; }
    bool fits(long long i, int count) const
    {
        if (base == NULL || count < 0)
            return false;
        long long pos = offset + i * stride;
        return total < 0 || (pos >= 0 && pos + count <= total);
    }
    float *at(long long i, int count) const
    {
        return fits(i, count) ? base + offset + i * stride : NULL;
    }
    // Elements of `count` floats that fit, from 0 on; -1 when unbounded.
    long long count(int n) const
    {
        if (base == NULL)
            return 0;
        if (total < 0 || stride == 0)
            return fits(0, n) ? -1 : 0;
        if (stride < 0)
            return fits(0, n) ? 1 : 0;
        long long room = total - offset - n;
        return (offset < 0 || room < 0) ? 0 : room / stride + 1;
    }
};

// Indices of the destination elements a source's elements go to.
struct Index {
    const unsigned short *list; // NULL: element j goes to element j
    long long count;
};

// Frame value f split into a whole part n and a fraction t, held to the
// range 0 .. last (the last whole part that has data): past either end
// the nearest end is held (t = 0), and with no element after n the
// fraction is dropped.
void splitFrame(float f, long long last, long long *n, float *t)
{
    if (!(f == f) || last < 0) { // NaN, or nothing to index
        *n = 0;
        *t = 0.0f;
        return;
    }
    if (f >= (float)last) {
        *n = last;
        *t = (f == (float)last) ? 0.0f : f - (float)last;
    } else if (f <= -1.0f) {
        *n = 0;
        *t = 0.0f;
        return;
    } else {
        float whole = std::trunc(f);
        *n = (long long)whole;
        *t = f - whole;
    }
    if (*t != 0.0f && *n + 1 > last)
        *t = 0.0f;
}

} // namespace

struct qvEngineCtx {
    ztEngine *engine;
    int function;
    int N, M;
    int modeWord;
    int numSrcs;
    const ztEngine::Source *srcs;
    const unsigned short *dstIlist;
    Arr dst;   // destination with its offset and stride
    Arr dstAt; // destination at its data pointer (offsets do not apply)
    bool warnedDst = false, warnedSrc = false;

    const char *name() const { return typeNames[function]; }

    bool has(int k) const { return k < numSrcs && srcs[k].data != NULL; }

    // Source k's data as read now, with its offset and stride, or at its
    // data pointer with `keyStride` floats per element.
    Arr src(int k, bool atPointer = false, int keyStride = 0) const
    {
        if (!has(k))
            return Arr{NULL, 0, 0, 0};
        void *data = srcs[k].data;
        if (srcs[k].isFlux)
            data = ((ztFlux *)data)->getCurData();
        if (atPointer)
            return Arr{(float *)data, floatsAt(data), 0, keyStride};
        return Arr{(float *)data, floatsAt(data), srcs[k].offset, srcs[k].stride};
    }

    // Source k's weights or single values: consecutive floats.
    Arr values(int k) const
    {
        Arr a = src(k);
        a.stride = 1;
        return a;
    }

    float *srcElem(int k, const Arr &a, long long i, int count)
    {
        if (!a.present())
            return NULL;
        float *p = a.at(i, count);
        if (p == NULL && !warnedSrc) {
            warnedSrc = true;
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztEngine::evaluate() %s source %d element %lld lies outside its block; "
                     "skipped.",
                     name(), k, i);
        }
        return p;
    }

    float *dstElem(const Arr &a, long long i, int count)
    {
        float *p = a.at(i, count);
        if (p == NULL && !warnedDst) {
            warnedDst = true;
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztEngine::evaluate() %s destination element %lld lies outside the "
                     "destination block; skipped.",
                     name(), i);
        }
        return p;
    }

    // The index list rule: the source's own list with its count, else the
    // destination's list with count N, else none (N elements).
    Index index(int k) const
    {
        long long n = N > 0 ? N : 0;
        const unsigned short *list = NULL;
        if (k >= 0 && k < numSrcs && srcs[k].ilist) {
            list = srcs[k].ilist;
            n = srcs[k].icount > 0 ? srcs[k].icount : 0;
        } else if (dstIlist) {
            list = dstIlist;
        }
        if (list) {
            long long bytes = bytesAt(list); // -1: a list of unknown size
            long long room = bytes / (long long)sizeof(unsigned short);
            if (bytes >= 0 && n > room)
                n = room;
        }
        return Index{list, n};
    }

    // Destination element for element j of index list `ix`.
    float *dstFor(const Index &ix, long long j, int count)
    {
        return dstElem(dst, ix.list ? (long long)ix.list[j] : j, count);
    }

    // Clears the N destination elements (at the destination list's
    // entries when it has one).
    void clearDst()
    {
        Index ix = index(-1);
        for (long long j = 0; j < ix.count; j++)
            if (float *d = dstFor(ix, j, M))
                memset(d, 0, (size_t)M * sizeof(float));
    }

    // destination += w * source k, through source k's index list.
    void addScaled(int k, float w)
    {
        Arr a = src(k);
        if (!a.present())
            return;
        Index ix = index(k);
        for (long long j = 0; j < ix.count; j++) {
            float *s = srcElem(k, a, j, M);
            float *d = s ? dstFor(ix, j, M) : NULL;
            if (d)
                for (int c = 0; c < M; c++)
                    d[c] += w * s[c];
        }
    }

    float *one(int k)
    {
        Arr a = src(k);
        return srcElem(k, a, 0, 1);
    }
};

bool qvEngineWorkers::load(ztEngine *e, qvEngineCtx &c)
{
    void *data = e->dstData;
    if ((e->dstFlags & 1) && data)
        data = ((ztFlux *)data)->getWritableData();
    if (data == NULL)
        return false;
    c.engine = e;
    c.function = e->function;
    c.N = e->iterations;
    c.M = e->items > 0 ? e->items : 0;
    c.modeWord = e->modeWord;
    c.numSrcs = e->numSrcs;
    c.srcs = e->srcs;
    c.dstIlist = e->dstIlist;
    long long total = floatsAt(data);
    c.dst = Arr{(float *)data, total, e->dstOffset, e->dstStride};
    c.dstAt = Arr{(float *)data, total, 0, 0};
    return true;
}

ztEngineFuncType qvEngineWorkers::workerFor(int function, bool indexed)
{
    switch (function) {
    case ZTENG_SUM: return indexed ? sumIndexed : sum;
    case ZTENG_MORPH: return morph;
    case ZTENG_TRANSFORM: return transform;
    case ZTENG_ALIGN: return align;
    case ZTENG_MATRIX: return matrix;
    case ZTENG_ANIMATE: return animate;
    case ZTENG_BBOX: return bbox;
    case ZTENG_TIME: return time;
    case ZTENG_BLEND: return blend;
    case ZTENG_STROBE: return strobe;
    default: return NULL;
    }
}

/* ---------------- sums, morph, transform ---------------- */

void qvEngineWorkers::sum(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    // Each source is read once per evaluation (a flux source's read may
    // evaluate its own engines or report an unreadable buffer): source 0
    // first, then every further source added in turn.
    Arr s0 = c.src(0);
    for (long long i = 0; i < c.N; i++) {
        float *s = c.srcElem(0, s0, i, c.M);
        float *d = s ? c.dstElem(c.dst, i, c.M) : NULL;
        if (d != NULL)
            memmove(d, s, (size_t)c.M * sizeof(float));
    }
    for (int k = 1; k < c.numSrcs; k++) {
        Arr a = c.src(k);
        for (long long i = 0; i < c.N; i++) {
            if (!s0.fits(i, c.M))
                continue; // element i was skipped above
            float *d = c.dst.at(i, c.M);
            float *sk = d ? c.srcElem(k, a, i, c.M) : NULL;
            if (sk)
                for (int j = 0; j < c.M; j++)
                    d[j] += sk[j];
        }
    }
}

void qvEngineWorkers::sumIndexed(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    c.clearDst();
    for (int k = 0; k < c.numSrcs; k++)
        c.addScaled(k, 1.0f);
}

void qvEngineWorkers::morph(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    c.clearDst();
    if (c.has(ZTENG_MORPH_WEIGHTS)) {
        Arr w = c.values(ZTENG_MORPH_WEIGHTS);
        for (int k = 2; k < c.numSrcs; k++) {
            float *wk = c.srcElem(ZTENG_MORPH_WEIGHTS, w, k - 2, 1);
            if (wk && *wk != 0.0f)
                c.addScaled(k, *wk);
        }
        return;
    }
    float *f = c.one(ZTENG_MORPH_FRAME);
    if (f == NULL || c.numSrcs < 3)
        return;
    long long n;
    float t;
    splitFrame(*f, c.numSrcs - 3, &n, &t);
    if (t == 0.0f) {
        c.addScaled((int)n + 2, 1.0f);
    } else {
        c.addScaled((int)n + 2, 1.0f - t);
        c.addScaled((int)n + 3, t);
    }
}

void qvEngineWorkers::transform(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    // Items may change after the configuration was accepted: points of
    // any other size would be read and written past their elements.
    if (c.M < 2 || c.M > 4) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztEngine::qv_config_func() ZTENG_TRANSFORM not fully configured.");
        return;
    }
    Arr ma = c.src(1);
    const float *mp = c.srcElem(1, ma, 0, 16);
    if (mp == NULL)
        return;
    float m[4][4];
    memcpy(m, mp, sizeof m);
    Arr pts = c.src(0);
    Index ix = c.index(0);
    const int M = c.M;
    for (long long j = 0; j < ix.count; j++) {
        const float *p = c.srcElem(0, pts, j, M);
        float *d = p ? c.dstFor(ix, j, M) : NULL;
        if (d == NULL)
            continue;
        float x = p[0], y = p[1];
        if (M == 2) {
            d[0] = x * m[0][0] + y * m[1][0] + m[3][0];
            d[1] = x * m[0][1] + y * m[1][1] + m[3][1];
        } else if (M == 3) {
            float z = p[2];
            float r[3];
            for (int k = 0; k < 3; k++)
                r[k] = x * m[0][k] + y * m[1][k] + z * m[2][k] + m[3][k];
            memcpy(d, r, sizeof r);
        } else {
            float z = p[2], w = p[3];
            float r[4];
            for (int k = 0; k < 4; k++)
                r[k] = x * m[0][k] + y * m[1][k] + z * m[2][k] + w * m[3][k];
            memcpy(d, r, sizeof r);
        }
    }
}

/* ---------------- matrices ---------------- */

namespace {

// The matrix maker: Euler angles or a translation or the identity, then
// the scale, then the matrix source (pre-multiplied in matrix mode 1).
void makeMatrix(ztMatrix &r, const float *hpr, const float *trans, const float *scale1,
                const float *scale3, const float *msrc, bool pre)
{
    if (hpr) {
        r.makeEuler(hpr[0], hpr[1], hpr[2]);
        if (trans)
            for (int k = 0; k < 3; k++)
                r.mat[3][k] = trans[k];
    } else if (trans) {
        r.makeTrans(trans[0], trans[1], trans[2]);
    } else {
        r.makeIdent();
    }
    for (int i = 0; i < 3; i++) {
        float s = scale3 ? scale3[i] : (scale1 ? scale1[0] : 1.0f);
        if (scale3 || scale1)
            for (int k = 0; k < 4; k++)
                r.mat[i][k] *= s;
    }
    if (msrc) {
        ztMatrix m;
        memcpy(m.mat, msrc, sizeof m.mat);
        if (pre)
            r.preMult(m);
        else
            r.postMult(m);
    }
}

} // namespace

void qvEngineWorkers::align(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    float *d = c.dstElem(c.dst, 0, 16);
    if (d == NULL)
        return;
    Arr a0 = c.src(0), a1 = c.src(1), a2 = c.src(2);
    const float *p = c.srcElem(0, a0, 0, 3);
    const float *dir = c.srcElem(1, a1, 0, 3);
    const float *up = c.srcElem(2, a2, 0, 3);
    ztMatrix r;
    if (p)
        r.makeTrans(p[0], p[1], p[2]);
    else
        r.makeIdent();
    if (dir && up) {
        ztVec3 dv, uv, s, v;
        dv.set(dir[0], dir[1], dir[2]);
        uv.set(up[0], up[1], up[2]);
        s.cross(dv, uv);
        v.cross(s, dv);
        float sl = s.length(), vl = v.length();
        if (!(sl > 1e-6f * dv.length() * uv.length()) || !(vl > 0.0f)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztEngine::evaluate() ZTENG_ALIGN direction and up vector are parallel; "
                     "no rotation applied.");
        } else {
            s.normalize();
            v.normalize();
            for (int k = 0; k < 3; k++) {
                r.mat[0][k] = v[k];
                r.mat[1][k] = s[k];
                r.mat[2][k] = dv[k];
            }
        }
    }
    memcpy(d, r.mat, sizeof r.mat);
}

void qvEngineWorkers::matrix(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    float *d = c.dstElem(c.dst, 0, 16);
    if (d == NULL)
        return;
    const int sizes[5] = {3, 3, 1, 3, 16};
    const float *v[5] = {NULL, NULL, NULL, NULL, NULL};
    for (int k = 0; k < 5; k++) {
        Arr a = c.src(k, true);
        v[k] = c.srcElem(k, a, 0, sizes[k]);
    }
    ztMatrix r;
    makeMatrix(r, v[0], v[1], v[3] ? NULL : v[2], v[3], v[4],
               (c.modeWord & (0x4 << ZTENG_MATRIX_MODE)) != 0);
    memcpy(d, r.mat, sizeof r.mat);
}

void qvEngineWorkers::animate(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    float *d = c.dstElem(c.dst, 0, 16);
    if (d == NULL)
        return;
    // Keyed values of sources 2 to 5 (3, 3, 1, 3 floats per key).
    const int sizes[4] = {3, 3, 1, 3};
    float val[4][3];
    bool got[4] = {false, false, false, false};
    bool byFrame = c.has(ZTENG_ANIMATE_FRAME);
    float *f = byFrame ? c.one(ZTENG_ANIMATE_FRAME) : NULL;
    Arr w = c.values(ZTENG_ANIMATE_WEIGHTS);
    if (byFrame && f == NULL)
        return;
    for (int a = 0; a < 4; a++) {
        int k = a + 2, K = sizes[a];
        Arr keys = c.src(k, true, K);
        if (!keys.present())
            continue;
        if (byFrame) {
            long long nk = keys.count(K);
            long long last = nk < 0 ? (1LL << 30) : nk - 1;
            long long n;
            float t;
            splitFrame(*f, last, &n, &t);
            const float *k0 = c.srcElem(k, keys, n, K);
            const float *k1 = t != 0.0f ? c.srcElem(k, keys, n + 1, K) : k0;
            if (k0 == NULL || k1 == NULL)
                continue;
            for (int i = 0; i < K; i++)
                val[a][i] = t == 0.0f ? k0[i] : k0[i] + t * (k1[i] - k0[i]);
        } else {
            for (int i = 0; i < K; i++)
                val[a][i] = 0.0f;
            for (long long i = 0; i < c.N; i++) {
                const float *wi = c.srcElem(ZTENG_ANIMATE_WEIGHTS, w, i, 1);
                const float *ki = wi ? c.srcElem(k, keys, i, K) : NULL;
                if (ki)
                    for (int j = 0; j < K; j++)
                        val[a][j] += *wi * ki[j];
            }
        }
        got[a] = true;
    }
    Arr ma = c.src(6, true);
    const float *msrc = c.srcElem(6, ma, 0, 16);
    ztMatrix r;
    makeMatrix(r, got[0] ? val[0] : NULL, got[1] ? val[1] : NULL,
               (got[2] && !got[3]) ? val[2] : NULL, got[3] ? val[3] : NULL, msrc,
               (c.modeWord & (0x4 << ZTENG_MATRIX_MODE)) != 0);
    memcpy(d, r.mat, sizeof r.mat);
}

/* ---------------- box, time, blend, strobe ---------------- */

void qvEngineWorkers::bbox(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    float *d = c.dstElem(c.dstAt, 0, 6);
    Arr pts = c.src(0);
    const float *p = d ? c.srcElem(0, pts, 0, 3) : NULL;
    if (p == NULL)
        return;
    float box[6] = {p[0], p[1], p[2], p[0], p[1], p[2]};
    for (long long i = 1; i < c.N; i++) {
        p = c.srcElem(0, pts, i, 3);
        if (p == NULL)
            continue;
        for (int k = 0; k < 3; k++) {
            if (p[k] < box[k])
                box[k] = p[k];
            else if (p[k] > box[k + 3])
                box[k + 3] = p[k];
        }
    }
    memcpy(d, box, sizeof box);
}

void qvEngineWorkers::time(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    float *d = c.dstElem(c.dstAt, 0, 1);
    const float *t = d ? c.one(0) : NULL;
    Arr pa = c.src(1);
    const float *p = t ? c.srcElem(1, pa, 0, 4) : NULL;
    if (p == NULL)
        return;
    float x = (t[0] + p[0]) * p[1];
    float period = p[2];
    float a = x;
    // A zero period has no remainder: the scaled time passes unchanged.
    if (c.modeWord & (0x4 << ZTENG_TIME_MODE)) {
        float twice = 2.0f * period;
        if (twice != 0.0f) {
            a = (float)std::fmod((double)x, (double)twice);
            if (a >= period)
                a = twice - a;
        }
    } else if (period != 0.0f) {
        a = (float)std::fmod((double)x, (double)period);
    }
    float result = a + p[3];
    if (c.modeWord & (0x4 << ZTENG_TIME_INTEGER))
        result = std::trunc(result);
    *d = result;
}

void qvEngineWorkers::blend(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    float *d = c.dstElem(c.dst, 0, c.M);
    Arr keys = c.src(2);
    if (d == NULL || !keys.present())
        return;
    const int M = c.M;
    float local[64] = {0};
    float *out = M <= 64 ? local : new float[M]();
    bool wrote = false;
    if (c.has(ZTENG_BLEND_FRAME)) {
        if (const float *f = c.one(ZTENG_BLEND_FRAME)) {
            long long nk = keys.count(M);
            long long n;
            float t;
            splitFrame(*f, nk < 0 ? (1LL << 30) : nk - 1, &n, &t);
            const float *k0 = c.srcElem(2, keys, n, M);
            const float *k1 = t != 0.0f ? c.srcElem(2, keys, n + 1, M) : k0;
            if (k0 && k1) {
                for (int i = 0; i < M; i++)
                    out[i] = t == 0.0f ? k0[i] : k0[i] + t * (k1[i] - k0[i]);
                wrote = true;
            }
        }
    } else {
        Arr w = c.values(ZTENG_BLEND_WEIGHTS);
        for (long long k = 0; k < c.N; k++) {
            const float *wk = c.srcElem(ZTENG_BLEND_WEIGHTS, w, k, 1);
            const float *key = wk ? c.srcElem(2, keys, k, M) : NULL;
            if (key)
                for (int i = 0; i < M; i++)
                    out[i] += *wk * key[i];
        }
        wrote = true;
    }
    if (wrote)
        memcpy(d, out, (size_t)M * sizeof(float));
    if (out != local)
        delete[] out;
}

void qvEngineWorkers::strobe(ztEngine *e)
{
    qvEngineCtx c;
    if (!load(e, c))
        return;
    const float *T = c.one(0);
    if (T == NULL)
        return;
    Arr times = c.src(1), on = c.src(2), off = c.src(3);
    const int M = c.M;
    for (long long i = 0; i < c.N; i++) {
        const float *ts = c.srcElem(1, times, i, 3);
        float *d = ts ? c.dstElem(c.dst, i, M) : NULL;
        if (d == NULL)
            continue;
        float period = ts[0] + ts[1];
        float t = T[0] + ts[2];
        // A zero on-plus-off time has no remainder: the time passes as is.
        if (period != 0.0f)
            t = (float)std::fmod((double)t, (double)period);
        const float *v = t < ts[0] ? c.srcElem(2, on, i, M)
                                   : (off.present() ? c.srcElem(3, off, i, M) : NULL);
        if (v)
            memmove(d, v, (size_t)M * sizeof(float));
        else if (!(t < ts[0]) && !off.present())
            memset(d, 0, (size_t)M * sizeof(float));
    }
}
