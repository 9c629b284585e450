// Filling the value blocks: the geometry counts of drawn sets, the values
// derived at close, texture-load records, the fill pass through the
// stencil buffer and its depth-complexity image, CPU records, and the
// graphics-pipe time stamps with the instruments provided here.
#include <ztStats.h>
#include <ztGeoSet.h>
#include <ztGfxType.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztClock.h>
#include <ztWSConnection.h>
#include <ztWindow.h>

#include "display/stats.h"
#include "geoset/gsprivate.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

QvInstruments qvInstruments = {0, 0, 0, false, 0, 0, 0, 0, NULL, NULL};

/* ---------------- geometry counts ---------------- */

namespace {

// The strip and fan types of the strip-length histogram.
bool isHistogramStrip(int type)
{
    switch (type) {
    case ZTGS_TRISTRIPS:
    case ZTGS_FLAT_TRISTRIPS:
    case ZTGS_TRIFANS:
    case ZTGS_FLAT_TRIFANS:
    case ZTGS_WF_TRISTRIPS:
    case ZTGS_FLAT_WF_TRISTRIPS:
    case ZTGS_WF_TRIFANS:
    case ZTGS_FLAT_WF_TRIFANS:
        return true;
    default:
        return false;
    }
}

// The geoset and binding counts every count begins with.
void countSet(float *g, const ztGeoSet *s)
{
    g[ZTSG_GSETS] += 1.0f;
    if (s->flags & ZTGS_F_FLAT)
        g[ZTSG_FLAT] += 1.0f;
    g[ZTSG_COLOR_BIND + ((s->bindings >> ZTGS_B_COLOR_SHIFT) & 3)] += 1.0f;
    g[ZTSG_NORMAL_BIND + ((s->bindings >> ZTGS_B_NORMAL_SHIFT) & 3)] += 1.0f;
    g[ZTSG_TEXCOORD_BIND + ((s->bindings & ZTGS_B_TEXCOORD) ? ZTGS_PER_VERTEX : ZTGS_OFF)] += 1.0f;
}

// A set whose type draws from lengths but has none draws nothing.
bool drawsNothing(const ztGeoSet *s)
{
    return s->primLengths == NULL && qv::gsIsStripType(s->primType);
}

float attrCount(int binding, float n, float v)
{
    switch (binding) {
    case ZTGS_OVERALL: return 1.0f;
    case ZTGS_PER_PRIM: return n;
    case ZTGS_PER_VERTEX: return v;
    default: return 0.0f;
    }
}

} // namespace

void ztStats::qv_count(ztGeoSet *s)
{
    if (s == NULL)
        return;
    if ((s->flags & ZTGS_F_COUNTS_DIRTY) ||
        (openMode[ZTSTATS_CLASS_GEOMETRY] &
         (ZTSTATS_GEOM_TSTRIP_LENGTHS | ZTSTATS_GEOM_ATTR_BYTES))) {
        qv_fullCount(s);
        return;
    }
    float *g = geom.w;
    countSet(g, s);
    if (drawsNothing(s))
        return;
    int type = s->primType;
    if (type > ZTGS_LAST_PRIM_TYPE)
        return;
    g[ZTSG_GLPRIMS + (type == ZTGS_QUADS ? ZTGS_TRISTRIPS : type)] += (float)s->numGLPrims;
    g[ZTSG_PRIMS + type] += (float)(s->numPrims > 0 ? s->numPrims : 0);
    g[ZTSG_VERTS] += (float)s->numVerts;
}

void ztStats::qv_fullCount(ztGeoSet *s)
{
    if (s == NULL)
        return;
    float *g = geom.w;
    countSet(g, s);
    int type = s->primType;
    if (type > ZTGS_LAST_PRIM_TYPE || type == ZTGS_WF_TRIS || type == ZTGS_WF_QUADS ||
        type == ZTGS_WF_POLYS || drawsNothing(s))
        return;
    if (s->flags & ZTGS_F_COUNTS_DIRTY)
        s->qv_computeCounts();
    int n = s->numPrims > 0 ? s->numPrims : 0;
    float fn = (float)n, v = (float)s->numVerts, glp = (float)s->numGLPrims;
    g[ZTSG_PRIMS + type] += fn;
    g[ZTSG_GLPRIMS + (type == ZTGS_QUADS ? ZTGS_TRISTRIPS : type)] += glp;
    g[ZTSG_VERTS] += v;
    if (openMode[ZTSTATS_CLASS_GEOMETRY] & ZTSTATS_GEOM_TSTRIP_LENGTHS) {
        float *h = g + ZTSG_STRIP_HIST;
        if (type == ZTGS_TRIS) {
            h[1] += glp;
            h[0] += glp;
        } else if (type == ZTGS_QUADS) {
            h[2] += glp;
            h[0] += glp;
        } else if (isHistogramStrip(type)) {
            for (int i = 0; i < n; i++) {
                long long len = s->primLengths[i];
                if (len < 0)
                    len = -len;
                if (len < 3)
                    continue;
                long long t = len - 2;
                h[t > 13 ? 14 : t] += (float)t;
                h[0] += (float)t;
            }
        }
    }
    g[ZTSG_COLORS] += attrCount((s->bindings >> ZTGS_B_COLOR_SHIFT) & 3, fn, v);
    g[ZTSG_NORMALS] += attrCount((s->bindings >> ZTGS_B_NORMAL_SHIFT) & 3, fn, v);
    if (s->bindings & ZTGS_B_TEXCOORD)
        g[ZTSG_TEXCOORDS] += v;
}

void ztStats::qv_addGeomCounts(const ztStatsValGeom *v)
{
    if (v == NULL)
        return;
    for (int i = 0; i < ZTSG_WORDS; i++)
        geom.w[i] += v->w[i];
}

void ztStats::qv_calcGeomDerived()
{
    float *g = geom.w;
    const float *gl = g + ZTSG_GLPRIMS;
    g[ZTSG_STRIP_TRIS] = gl[ZTGS_TRISTRIPS] + gl[ZTGS_FLAT_TRISTRIPS] + gl[ZTGS_POLYS] +
                         gl[ZTGS_TRIFANS] + gl[ZTGS_FLAT_TRIFANS];
    g[ZTSG_TRIS] = gl[ZTGS_TRIS] + gl[ZTGS_QUADS] + g[ZTSG_STRIP_TRIS];
    g[ZTSG_LINES] = gl[ZTGS_LINES] + gl[ZTGS_LINESTRIPS] + gl[ZTGS_FLAT_LINESTRIPS] +
                    gl[ZTGS_WF_TRISTRIPS] + gl[ZTGS_FLAT_WF_TRISTRIPS] + gl[ZTGS_WF_TRIFANS] +
                    gl[ZTGS_FLAT_WF_TRIFANS];
    g[ZTSG_POINTS] = gl[ZTGS_POINTS];
    float total = g[ZTSG_POINTS] + g[ZTSG_TRIS] + g[ZTSG_LINES];
    g[ZTSG_TOTAL_GLPRIMS] = total;
    if (openMode[ZTSTATS_CLASS_GEOMETRY] & ZTSTATS_GEOM_ATTR_BYTES)
        g[ZTSG_ATTR_BYTES] =
            16.0f * (g[ZTSG_VERTS] + g[ZTSG_COLORS] + g[ZTSG_NORMALS] + g[ZTSG_TEXCOORDS]);
    const float *p = g + ZTSG_PRIMS;
    float strips = p[ZTGS_TRISTRIPS] + p[ZTGS_FLAT_TRISTRIPS] + p[ZTGS_TRIFANS] +
                   p[ZTGS_FLAT_TRIFANS];
    if (strips > 0.0f)
        g[ZTSG_TRIS_PER_STRIP] = g[ZTSG_STRIP_TRIS] / strips;
    if (g[ZTSG_GSETS] != 0.0f)
        g[ZTSG_PRIMS_PER_GSET] = total / g[ZTSG_GSETS];
    float k = gstateCounts[0];
    if (k != 0.0f) {
        g[ZTSG_PRIMS_PER_GSTATE] = total / k;
        g[ZTSG_GSETS_PER_GSTATE] = g[ZTSG_GSETS] / k;
        if (ztCurStateStats != NULL) {
            state.w[ZTSS_GSTATES] = k;
            state.w[ZTSS_GSINDEXES] = gstateCounts[1];
        }
    } else {
        g[ZTSG_PRIMS_PER_GSTATE] = g[ZTSG_GSETS_PER_GSTATE] = -1.0f;
        state.w[ZTSS_GSINDEXES] = gstateCounts[1];
    }
}

/* ---------------- texture loads ---------------- */

namespace {

// The size bucket of s >= 1: 2n + 1 for s = 2^n, 2n + 2 between powers.
int sizeBucket(int s)
{
    int n = 0;
    while ((s >> (n + 1)) != 0)
        n++;
    int b = (s & (s - 1)) == 0 ? 2 * n + 1 : 2 * n + 2;
    return b < ZTST_BUCKETS ? b : ZTST_BUCKETS - 1;
}

} // namespace

void ztStats::qv_recordTexLoad(int w, int h, int d, float time)
{
    if (w < 1 || h < 1)
        return;
    float *t = texLoads.w;
    float texels = (float)w * (float)h * (float)d;
    t[ZTST_LOADS] += 1.0f;
    t[ZTST_TEXELS] += texels;
    t[ZTST_TIME] += time;
    const float v[3] = {texels, (float)w, (float)h};
    for (int i = 0; i < 3; i++) {
        if (t[ZTST_MIN_TEXELS + i] < 0.0f || v[i] < t[ZTST_MIN_TEXELS + i])
            t[ZTST_MIN_TEXELS + i] = v[i];
        if (v[i] > t[ZTST_MAX_TEXELS + i])
            t[ZTST_MAX_TEXELS + i] = v[i];
    }
    if (!(openMode[ZTSTATS_CLASS_TEXLOAD] & ZTSTATS_TEXLOAD_SIZES))
        return;
    int wb = sizeBucket(w), hb = sizeBucket(h);
    const int cells[4][2] = {{wb, hb}, {0, hb}, {wb, 0}, {0, 0}};
    for (const auto &c : cells) {
        texLoads.counts[c[0]][c[1]] += 1.0f;
        texLoads.texels[c[0]][c[1]] += texels;
    }
}

/* ---------------- the fill pass ---------------- */

namespace {

const unsigned char kDC8[8][3] = {{0, 0, 8},    {0, 1, 25},    {0, 1, 42},    {0, 1, 59},
                                  {0, 2, 76},   {64, 2, 93},   {128, 2, 110}, {192, 2, 127}};
const unsigned char kDC16[16][3] = {{0, 0, 8},     {0, 1, 25},    {0, 1, 42},    {0, 1, 59},
                                    {0, 2, 76},    {0, 4, 93},    {0, 8, 110},   {208, 2, 127},
                                    {208, 3, 143}, {208, 3, 159}, {208, 3, 175}, {208, 3, 191},
                                    {208, 4, 207}, {208, 4, 223}, {208, 4, 239}, {208, 4, 255}};

void startFillStats(unsigned int mode)
{
    QvStatsHw &hw = qvStatsHw;
    if (ztCurStats != NULL && (mode & (ZTSTATS_FILL_DCPAINT | ZTSTATS_FILL_DCCOUNT)))
        ztCurFillStats = &ztCurStats->fill;
    if (!hw.fill)
        return;
    int bits = hw.dcBits;
    if (ztCurWindow != NULL && ztCurWindow->qv_getStencilBits() > bits)
        bits = ztCurWindow->qv_getStencilBits() < ZTSTATS_MAX_DC_BITS
                   ? ztCurWindow->qv_getStencilBits()
                   : ZTSTATS_MAX_DC_BITS;
    // The drawable counts in no more bits than its stencil buffer has:
    // without one there is nothing to count in or read back.
    GLint have = 0;
    glGetIntegerv(GL_STENCIL_BITS, &have);
    if (bits > have)
        bits = have;
    hw.stenBits = bits;
    hw.stenMask = (1u << bits) - 1;
    if (bits < 2)
        return;
    _ztPushState();
    _ztDecal(ZTDECAL_OFF);
    _ztShadeModel(ZTSM_FLAT);
    _ztOverride(ZTSTATE_DECAL | ZTSTATE_SHADEMODEL, 1);
    if (mode & ZTSTATS_FILL_TRANSPARENT) {
        _ztAlphaFunc(0.0f, GL_ALWAYS);
        _ztTransparency(ZTTR_OFF);
        _ztDisable(ZTEN_TEXTURE);
        _ztOverride(ZTSTATE_FRONTMTL | ZTSTATE_ENTEXTURE | ZTSTATE_TEXTURE |
                        ZTSTATE_TRANSPARENCY | ZTSTATE_ALPHAFUNC | ZTSTATE_BACKMTL,
                    1);
    }
    glDisable(GL_DITHER);
    glStencilFunc(GL_ALWAYS, 0, hw.stenMask);
    glEnable(GL_STENCIL_TEST);
    glStencilOp((mode & ZTSTATS_FILL_DEPTHCMP) ? GL_INCR : GL_KEEP, GL_INCR, GL_INCR);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    hw.fillPass = true;
}

void drawDepthComplexity(int w, int h)
{
    _ztBasicState();
    _ztPushIdentMatrix();
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDisable(GL_DEPTH_TEST);
    // The depths the pass can tell apart: a drawable with fewer stencil
    // bits than asked for counts in fewer.
    int n = 1 << (qvStatsHw.dcBits < qvStatsHw.stenBits ? qvStatsHw.dcBits : qvStatsHw.stenBits);
    for (int i = 0; i < n; i++) {
        const unsigned char *c = n <= 15 ? kDC8[i & 7] : kDC16[i & 15];
        glStencilFunc(GL_EQUAL, i, qvStatsHw.stenMask);
        glColor3ub(c[0], c[1], c[2]);
        glRectf(0.0f, 0.0f, (float)w, (float)h);
    }
}

// The fill counts of the viewport into the fill block.
void calcFillStats(ztStatsValFill *f, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0) {
        f->w[ZTSF_PIXELS] = f->w[ZTSF_DEPTH_COMPLEXITY] = 0.0f;
        return;
    }
    size_t n = (size_t)w * (size_t)h;
    unsigned int *buf = (unsigned int *)malloc(n * sizeof(unsigned int));
    if (buf == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "Not enough free memory for fill stats calculation\n");
        f->w[ZTSF_PIXELS] = f->w[ZTSF_DEPTH_COMPLEXITY] = 0.0f;
        return;
    }
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    double sum = 0.0;
    unsigned int mask = qvStatsHw.stenMask;
    if (qvStatsGfxFeatures() & ZTGFX_FILL_STATS) {
        unsigned char *bytes = (unsigned char *)buf;
        glReadPixels(x, y, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, bytes);
        for (size_t i = 0; i < n; i++)
            sum += bytes[i] & mask;
    } else {
        GLint readBuffer = GL_BACK;
        glGetIntegerv(GL_READ_BUFFER, &readBuffer);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, buf);
        glReadBuffer((GLenum)readBuffer);
        for (size_t i = 0; i < n; i++) {
            const unsigned char *p = (const unsigned char *)&buf[i];
            unsigned int word = p[0] | (p[1] << 8) | (p[2] << 16) | ((unsigned int)p[3] << 24);
            sum += (word >> 12) & mask;
        }
    }
    glPopClientAttrib();
    free(buf);
    f->w[ZTSF_PIXELS] = (float)sum;
    f->w[ZTSF_DEPTH_COMPLEXITY] = (float)(sum / (double)n);
}

void fillRestoreState(bool drew)
{
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    if (drew)
        _ztPopMatrix();
}

// The fill part of hardware collection, with the closing object's fill
// mode.
void collectFill(unsigned int mode)
{
    if (mode == 0)
        return;
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    bool draw = (mode & ZTSTATS_FILL_DCPAINT) != 0;
    GLfloat proj[16];
    if (draw) {
        glGetFloatv(GL_PROJECTION_MATRIX, proj);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // A viewport one pixel wide or high keeps a right or top edge
        // apart from the left or bottom one (OpenGL refuses equal edges).
        glOrtho(0.0, vp[2] > 1 ? vp[2] - 1.0 : 1.0, 0.0, vp[3] > 1 ? vp[3] - 1.0 : 1.0, -1.0,
                1.0);
        glMatrixMode(GL_MODELVIEW);
        drawDepthComplexity(vp[2], vp[3]);
    }
    if ((mode & ZTSTATS_FILL_DCCOUNT) && ztCurFillStats != NULL)
        calcFillStats(ztCurFillStats, vp[0], vp[1], vp[2], vp[3]);
    fillRestoreState(draw);
    if (draw) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(proj);
        glMatrixMode(GL_MODELVIEW);
    }
}

} // namespace

void qvEndFillStats()
{
    if (qvStatsHw.fillPass) {
        _ztPopState();
        glEnable(GL_DITHER);
        // A pass ended without a collection (its class disabled, a fill
        // mode of 0, its object destroyed) still gives the stencil test
        // back.
        glDisable(GL_STENCIL_TEST);
    }
    qvStatsHw.fillPass = false;
    qvStatsHw.stenBits = 0;
}

/* ---------------- CPU records ---------------- */

void qvInitCPUInfo()
{
    // No processor figures are read on this platform.
    qvStatsHw.numCPUs = 0;
    qvStatsHw.sinfosz = 0;
    memset(qvStatsHw.cpuValid, 0, sizeof qvStatsHw.cpuValid);
}

namespace {

void initCPUStatsBufs(_ztCPUSysInfo *r)
{
    void *arena = NULL;
    if (ztCurStats != NULL)
        arena = ztCurStats->getArena();
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztStats::enable() - bad CPUStats ptr!");
    r->numCPUs = qvStatsHw.numCPUs;
    r->bufSize = qvStatsHw.sinfosz;
    if (r->bufSize > 0) {
        unsigned int n = (unsigned int)r->bufSize;
        r->sysStart = ztMemory::malloc(n, arena);
        r->sysEnd = ztMemory::malloc(n, arena);
        for (int i = 0; i < r->numCPUs && i < ZTSU_MAX_CPUS; i++)
            if (qvStatsHw.cpuValid[i]) {
                r->cpuStart[i] = ztMemory::malloc(n, arena);
                r->cpuEnd[i] = ztMemory::malloc(n, arena);
            }
    }
    r->valid = 1;
}

// Fills the buffers with the figures of the moment (none are read on
// this platform); without buffers to fill there is nothing to check.
void getCPUStats(void *sys, void **cpus, unsigned int mode)
{
    if (qvStatsHw.sinfosz <= 0)
        return;
    if ((mode & ZTSTATS_CPU_SYS) && sys == NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "getCPUStats: NULL sysbuf.");
    if (!(mode & ZTSTATS_CPU_IND))
        return;
    for (int i = 0; i < qvStatsHw.numCPUs && i < ZTSU_MAX_CPUS; i++) {
        if (!qvStatsHw.cpuValid[i] || cpus[i] != NULL)
            continue;
        ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "getCPUStats: NULL _cpubuf[%d].", i);
        return;
    }
}

void startCPUStats(unsigned int mode)
{
    _ztCPUSysInfo *r = ztCurCPUSysInfo;
    if (!r->valid)
        initCPUStatsBufs(r);
    r->active = 1;
    getCPUStats(r->sysStart, r->cpuStart, mode);
    r->start = ztGetTime();
}

} // namespace

void ztStats::qv_calcCPU(unsigned int)
{
    cpu.w[ZTSU_ELAPSED] = (float)(sysInfo.end - sysInfo.start);
}

/* ---------------- the instruments ---------------- */

namespace {

void instrumentsStop(unsigned int marker)
{
    qvInstruments.stops++;
    qvInstruments.lastMarker = marker;
    qvInstruments.pending = true;
}

int instrumentsPoll(unsigned int *out)
{
    *out = qvInstruments.lastMarker;
    int r = qvInstruments.pending ? 1 : 0;
    qvInstruments.pending = false;
    return r;
}

void startGfxPipeStats(unsigned int mode)
{
    ztStats *s = ztCurStats;
    if (s == NULL || !(mode & 0x7))
        return;
    ztCurGfxPipeStats = s;
    ztCurGfxTStampBuf = &s->tstamps;
    s->tstamps.numStamps = 0;
    s->tstamps.lastStatus = 0;
    s->stampBuffer = qvInstruments.buffer;
    if ((mode & ZTSTATS_GFXPIPE_BTLNCK) || !qvStatsHw.haveTStampBuf)
        _ztResetPipeStats();
    ztGfxPipeTimestamp(ZTSTATS_TS_FRAME_BEGIN | ((unsigned int)s->stateId & 0xffff));
    qvStatsHw.haveTStampBuf = true;
}

} // namespace

extern "C" void _ztResetPipeStats(void)
{
    QvInstruments &in = qvInstruments;
    if (in.buffer != NULL)
        memset(in.buffer, 0, QV_INSTRUMENT_BYTES);
    in.readPos = in.buffer;
    in.sent = in.read = in.returned = 0;
}

extern "C" void _ztDisableGfxPipeStats(void)
{
    qvInstruments.enabled = 0;
    qvInstruments.readPos = NULL;
}

extern "C" void *ztGfxPipeTimestamp(unsigned int marker)
{
    _ztStatsTStampRec *rec = ztCurGfxTStampBuf;
    if (rec == NULL || qvInstruments.readPos == NULL)
        return NULL;
    unsigned int id = marker & 0xffff;
    if (id == 0 && ztCurStats != NULL)
        id = (unsigned int)ztCurStats->stateId & 0xffff;
    unsigned int kind = marker & 0xffff0000u;
    unsigned int m = kind | id;
    if (kind == ZTSTATS_TS_FRAME_BEGIN) {
        qvInstruments.enabled = 1;
        rec->inFrame = 1;
        instrumentsStop(m);
    } else if (kind == ZTSTATS_TS_FLUSH) {
        rec->inFrame = 0;
        instrumentsStop(m);
    } else {
        instrumentsStop(m);
        if (kind == ZTSTATS_TS_SWAP2) {
            instrumentsStop(ZTSTATS_TS_FLUSH | id);
            rec->inFrame = 0;
            rec->numStamps++;
            qvInstruments.sent++;
        }
    }
    rec->numStamps++;
    qvInstruments.sent++;
    return rec;
}

extern "C" unsigned int _ztGetTimestampStatus(unsigned int marker)
{
    QvInstruments &in = qvInstruments;
    if (in.lastCompleted != 0 && in.lastCompleted >= marker) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Returning LastStamp = 0x%x", in.lastCompleted);
        return in.lastCompleted;
    }
    unsigned int out = 0;
    int r;
    while ((r = instrumentsPoll(&out)) == 1) {
        if (out & 0x10000000u) {
            in.lastCompleted = out;
            if (out >= marker)
                return out;
        }
    }
    return r == 0 ? 0 : in.lastCompleted;
}

unsigned int ztStats::getGfxPipeTimestampStatus(unsigned int marker) const
{
    if (tstamps.numStamps < 1)
        return 0;
    return _ztGetTimestampStatus(marker | ((unsigned int)stateId & 0xffff));
}

int ztStats::qv_getGfxPipeData(unsigned int id)
{
    QvInstruments &in = qvInstruments;
    _ztStatsTStampRec &rec = tstamps;
    if (in.readPos == NULL || rec.numStamps <= 0)
        return 0;
    if (rec.numStamps > ZTSTATS_MAX_TSTAMPS) {
        ztNotify(
            ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
            "ztStats::qv_getGfxPipeData - overran timestamp buffer - lost %d stamps. max is %d",
            rec.numStamps - ZTSTATS_MAX_TSTAMPS, ZTSTATS_MAX_TSTAMPS);
        rec.numStamps = ZTSTATS_MAX_TSTAMPS;
    }
    id &= 0xffff;
    unsigned int end = ZTSTATS_TS_FRAME_END | id;
    unsigned int st = _ztGetTimestampStatus(end);
    if (st == 0 || st == 0xffffffffu || st < end) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztStats::qv_getGfxPipeData Error encountered - didn't get end of frame stats "
                 "token - 0x%x",
                 st);
        rec.numStamps = 0;
        rec.lastStatus = 0;
        return 0;
    }
    rec.lastStatus = st;
    // The records: each begins with the instrument id and its length in
    // words; the walk stays inside the buffer and stops at anything else.
    const unsigned int *buf = in.buffer;
    int pos = (int)(in.readPos - buf), got = 0;
    double begin = -1.0, stage2 = -1.0, last = -1.0, endT = -1.0;
    float *p = gfxPipe.w;
    while (buf != NULL && pos + QV_INSTRUMENT_RECORD_WORDS <= QV_INSTRUMENT_WORDS &&
           buf[pos] == QV_INSTRUMENT_ID) {
        unsigned int len = buf[pos + 1];
        if (len < (unsigned int)QV_INSTRUMENT_RECORD_WORDS ||
            len > (unsigned int)(QV_INSTRUMENT_WORDS - pos))
            break;
        const unsigned int *r = buf + pos;
        pos += (int)len;
        unsigned int marker = r[8];
        if ((marker & 0xffff) != id) {
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                     "Skipping stamp for wrong id! id=0x%x stamp=0x%x.", id, marker);
            continue;
        }
        if (got >= rec.numStamps)
            break;
        _ztStatsTStamp &e = rec.stamps[got++];
        // Tick counts of 2e-8 seconds, read as unsigned 32-bit values.
        e.host = (float)(r[3] * 2e-8);
        e.xform = (float)(r[4] * 2e-8);
        e.fill = (float)(r[5] * 2e-8);
        e.total = (float)(r[6] * 2e-8);
        memcpy(e.record, r, sizeof e.record);
        p[ZTSP_HOST] += e.host;
        p[ZTSP_XFORM] += e.xform;
        p[ZTSP_FILL] += e.fill;
        p[ZTSP_TOTAL] += e.total;
        unsigned int kind = marker & 0xffff0000u;
        if (kind == ZTSTATS_TS_FRAME_BEGIN && begin < 0.0)
            begin = e.total;
        else if (kind == ZTSTATS_TS_STAGE2 && stage2 < 0.0)
            stage2 = e.total;
        else if (kind == ZTSTATS_TS_LAST_STAGE || kind == ZTSTATS_TS_SWAP1)
            last = e.total;
        else if (kind == ZTSTATS_TS_FLUSH)
            endT = e.total;
        else if ((kind == ZTSTATS_TS_SWAP2 || kind == ZTSTATS_TS_FRAME_END) && endT < 0.0)
            endT = e.total;
    }
    in.readPos = in.buffer + pos;
    in.read += (unsigned int)got;
    if (classMode[ZTSTATS_CLASS_GFXPIPE] & ZTSTATS_GFXPIPE_PERCENT)
        for (int i = 0; i < 3; i++)
            p[ZTSP_HOST_PCT + i] =
                p[ZTSP_TOTAL] > 0.0f ? 100.0f * p[ZTSP_HOST + i] / p[ZTSP_TOTAL] : 0.0f;
    auto span = [](double a, double b) { return (a < 0.0 || b < 0.0) ? 0.0f : (float)(b - a); };
    p[ZTSP_BEGIN_TO_STAGE] = span(begin, stage2);
    p[ZTSP_FRAME_TIME] = span(begin, endT);
    p[ZTSP_BEGIN_TO_LAST] = span(begin, last);
    p[ZTSP_LAST_TO_END] = span(last, endT);
    p[ZTSP_HUNDRED] = 100.0f;
    if (got < rec.numStamps) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztStats::qv_getGfxPipeData - expected %d stamps and only got back %d!",
                 rec.numStamps, got);
        return 0;
    }
    return in.read >= in.sent ? 1 : 0;
}

void ztStats::qv_collect(unsigned int m)
{
    if (!(m & ZTSTATS_GFXPIPE) || tstamps.numStamps <= 0 ||
        !(qvStatsGfxFeatures() & ZTGFX_INSTRUMENTS))
        return;
    if (qv_getGfxPipeData((unsigned int)stateId)) {
        qvStatsHw.haveTStampBuf = false;
        _ztDisableGfxPipeStats();
    }
}

int ztStats::collectGfxPipe(unsigned int m)
{
    if (!(m & ZTSTATS_GFXPIPE))
        return 0;
    qv_collect(m);
    return 1;
}

/* ---------------- hardware start and collection ---------------- */

void qvStartHWStats(unsigned int classBit, unsigned int mode)
{
    switch (classBit) {
    case ZTSTATS_FILL:
        // The fill pointer is set with the fill mode even when the
        // hardware switch is off.
        startFillStats(mode);
        break;
    case ZTSTATS_GFXPIPE:
        if (qvStatsHw.pipe)
            startGfxPipeStats(mode);
        break;
    case ZTSTATS_CPU:
        if (qvStatsHw.cpu && mode != 0 && ztCurStats != NULL) {
            ztCurCPUStats = &ztCurStats->cpu;
            ztCurCPUSysInfo = &ztCurStats->sysInfo;
            startCPUStats(mode);
        }
        break;
    default:
        break;
    }
}

void ztStats::qv_collectHWStats()
{
    unsigned int collect = qvStatsHw.doHwCollect;
    if ((collect & ZTSTATS_FILL) && qvStatsHw.stenBits > 1 && qvStatsHw.fill)
        collectFill(openMode[ZTSTATS_CLASS_FILL]);
    if (collect & ZTSTATS_GFXPIPE) {
        ztGfxPipeTimestamp(ZTSTATS_TS_FRAME_END | ((unsigned int)stateId & 0xffff));
        if (openMode[ZTSTATS_CLASS_GFXPIPE] & ZTSTATS_GFXPIPE_BTLNCK) {
            if (qvStatsHw.haveTStampBuf) {
                if (qv_getGfxPipeData((unsigned int)stateId)) {
                    qvStatsHw.haveTStampBuf = false;
                    _ztDisableGfxPipeStats();
                }
            } else {
                ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                         "CollectHWStats: collecting BTLNCK stats -- no haveTStampBuf.");
            }
        }
    }
    unsigned int cpuMode = ztCurStats != NULL ? ztCurStats->openMode[ZTSTATS_CLASS_CPU] : 0;
    if ((collect & ZTSTATS_CPU) && cpuAvailable && qvStatsHw.cpu && cpuMode != 0 &&
        ztCurCPUSysInfo != NULL) {
        _ztCPUSysInfo *r = ztCurCPUSysInfo;
        r->end = ztGetTime();
        getCPUStats(r->sysEnd, r->cpuEnd, openMode[ZTSTATS_CLASS_CPU]);
        qv_calcCPU(openMode[ZTSTATS_CLASS_CPU]);
        r->active = 0;
    }
}
