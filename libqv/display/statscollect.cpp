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
#include <sys/resource.h>
#include <time.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

QvInstruments qvInstruments = {0, NULL, NULL};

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

// Buffer swaps the toolkit made (every window), for the CPU figures.
unsigned long long qvSwapCount = 0;

namespace {

// A system-information buffer: the counters Linux keeps, read at the
// start and at the end of a collection. The system buffer holds the
// ticks of every processor together (/proc/stat "cpu": user, nice,
// system, idle, iowait, irq, softirq, steal), the context switches of
// the machine, and the process's own context switches (getrusage), read
// and write system calls (/proc/self/io) and buffer swaps; a processor's
// buffer holds its own ticks.
enum CPUWord {
    CW_USER, CW_NICE, CW_SYSTEM, CW_IDLE, CW_IOWAIT, CW_IRQ, CW_SOFTIRQ, CW_STEAL,
    CW_TICKS,                 // the number of tick words
    CW_CTXT = CW_TICKS,       // the machine's context switches
    CW_PROC_CXT,              // the process's context switches
    CW_PROC_SYSCALLS,         // the process's read and write system calls
    CW_SWAPS,                 // buffer swaps
    CW_WORDS = 16
};
typedef unsigned long long CPUBuf[CW_WORDS];

// The tick words of a /proc/stat line after its name.
void parseTicks(const char *p, unsigned long long *t)
{
    for (int i = 0; i < CW_TICKS; i++) {
        char *end = NULL;
        t[i] = strtoull(p, &end, 10);
        if (end == p)
            break;
        p = end;
    }
}

// Reads /proc/stat: the whole machine's ticks and context switches into
// sys, each processor's ticks into cpus[n] (n below 64). Answers whether
// the file was read; `present` (64 flags) learns which processors it
// lists.
bool readProcStat(unsigned long long *sys, void **cpus, unsigned char *present)
{
    FILE *f = fopen("/proc/stat", "r");
    if (f == NULL)
        return false;
    char line[1024];
    bool any = false;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "cpu ", 4) == 0) {
            any = true;
            if (sys)
                parseTicks(line + 4, sys);
        } else if (strncmp(line, "cpu", 3) == 0 && line[3] >= '0' && line[3] <= '9') {
            char *end = NULL;
            const long n = strtol(line + 3, &end, 10);
            if (n < 0 || n >= ZTSU_MAX_CPUS)
                continue;
            if (present)
                present[n] = 1;
            if (cpus && cpus[n])
                parseTicks(end, (unsigned long long *)cpus[n]);
        } else if (strncmp(line, "ctxt ", 5) == 0 && sys) {
            sys[CW_CTXT] = strtoull(line + 5, NULL, 10);
        }
    }
    fclose(f);
    return any;
}

// The process's read and write system calls; 0 where Linux keeps none.
unsigned long long processSyscalls()
{
    FILE *f = fopen("/proc/self/io", "r");
    if (f == NULL)
        return 0;
    char line[128];
    unsigned long long n = 0;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "syscr:", 6) == 0 || strncmp(line, "syscw:", 6) == 0)
            n += strtoull(line + 6, NULL, 10);
    fclose(f);
    return n;
}

} // namespace

int qvCPUFiguresAvailable()
{
    static const int available = readProcStat(NULL, NULL, NULL) ? 1 : 0;
    return available;
}

void qvInitCPUInfo()
{
    QvStatsHw &hw = qvStatsHw;
    memset(hw.cpuValid, 0, sizeof hw.cpuValid);
    hw.numCPUs = 0;
    hw.sinfosz = 0;
    if (!readProcStat(NULL, NULL, hw.cpuValid))
        return;
    for (int i = 0; i < ZTSU_MAX_CPUS; i++)
        if (hw.cpuValid[i])
            hw.numCPUs = i + 1;
    hw.sinfosz = hw.numCPUs > 0 ? (int)sizeof(CPUBuf) : 0;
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
        const unsigned int n = (unsigned int)r->bufSize;
        auto zeroed = [n, arena] { return ztMemory::calloc(1, n, arena); };
        r->sysStart = zeroed();
        r->sysEnd = zeroed();
        for (int i = 0; i < r->numCPUs && i < ZTSU_MAX_CPUS; i++)
            if (qvStatsHw.cpuValid[i]) {
                r->cpuStart[i] = zeroed();
                r->cpuEnd[i] = zeroed();
            }
    }
    r->valid = 1;
}

// Fills the buffers with the figures of the moment: the system buffer
// with mode 0x1000, the processors' with 0x2000.
void getCPUStats(void *sys, void **cpus, unsigned int mode)
{
    if (qvStatsHw.sinfosz <= 0)
        return;
    if ((mode & ZTSTATS_CPU_SYS) && sys == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "getCPUStats: NULL sysbuf.");
        return;
    }
    if (mode & ZTSTATS_CPU_IND)
        for (int i = 0; i < qvStatsHw.numCPUs && i < ZTSU_MAX_CPUS; i++) {
            if (!qvStatsHw.cpuValid[i] || cpus[i] != NULL)
                continue;
            ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "getCPUStats: NULL _cpubuf[%d].", i);
            return;
        }
    unsigned long long *s = (mode & ZTSTATS_CPU_SYS) ? (unsigned long long *)sys : NULL;
    readProcStat(s, (mode & ZTSTATS_CPU_IND) ? cpus : NULL, NULL);
    if (s == NULL)
        return;
    struct rusage ru;
    s[CW_PROC_CXT] = getrusage(RUSAGE_SELF, &ru) == 0
                         ? (unsigned long long)ru.ru_nvcsw + (unsigned long long)ru.ru_nivcsw
                         : 0;
    s[CW_PROC_SYSCALLS] = processSyscalls();
    s[CW_SWAPS] = qvSwapCount;
}

// The time of a CPU collection's ends: the library clock, or the
// system's monotonic clock while the library clock is not running.
double cpuTime()
{
    const double t = ztGetTime();
    if (t >= 0.0)
        return t;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void startCPUStats(unsigned int mode)
{
    _ztCPUSysInfo *r = ztCurCPUSysInfo;
    if (!r->valid)
        initCPUStatsBufs(r);
    r->active = 1;
    getCPUStats(r->sysStart, r->cpuStart, mode);
    r->start = cpuTime();
}

// The shares of the interval's ticks, in percent, in the order of the
// CPU block's words 1-9: user, kernel, interrupt, busy, idle, wait,
// wait-CPU, wait-graphics, wait-swap. Waiting is for input and output and,
// on a virtual machine, for a processor the host gave another (wait-CPU).
void tickShares(const void *start, const void *end, float *out)
{
    const unsigned long long *a = (const unsigned long long *)start;
    const unsigned long long *b = (const unsigned long long *)end;
    double d[CW_TICKS], total = 0.0;
    for (int i = 0; i < CW_TICKS; i++) {
        d[i] = b[i] >= a[i] ? (double)(b[i] - a[i]) : 0.0;
        total += d[i];
    }
    for (int i = 0; i < ZTSU_CPU_WORDS; i++)
        out[i] = 0.0f;
    if (total <= 0.0)
        return;
    auto pct = [total](double v) { return (float)(100.0 * v / total); };
    out[0] = pct(d[CW_USER] + d[CW_NICE]);
    out[1] = pct(d[CW_SYSTEM]);
    out[2] = pct(d[CW_IRQ] + d[CW_SOFTIRQ]);
    out[3] = pct(d[CW_USER] + d[CW_NICE] + d[CW_SYSTEM] + d[CW_IRQ] + d[CW_SOFTIRQ]);
    out[4] = pct(d[CW_IDLE]);
    out[5] = pct(d[CW_IOWAIT] + d[CW_STEAL]);
    out[6] = pct(d[CW_STEAL]);
}

} // namespace

void ztStats::qv_calcCPU(unsigned int mode)
{
    float *w = cpu.w;
    const _ztCPUSysInfo &r = sysInfo;
    w[ZTSU_ELAPSED] = (float)(r.end - r.start);
    if (!r.valid || r.bufSize <= 0)
        return;
    if ((mode & ZTSTATS_CPU_SYS) && r.sysStart && r.sysEnd) {
        tickShares(r.sysStart, r.sysEnd, w + ZTSU_USER);
        const unsigned long long *a = (const unsigned long long *)r.sysStart;
        const unsigned long long *b = (const unsigned long long *)r.sysEnd;
        auto delta = [a, b](int i) { return b[i] >= a[i] ? (float)(b[i] - a[i]) : 0.0f; };
        w[ZTSU_CXT_SWITCHES] = delta(CW_PROC_CXT);
        w[ZTSU_WORD11] = delta(CW_PROC_SYSCALLS);
        w[ZTSU_SWAPS] = delta(CW_SWAPS);
    }
    if (mode & ZTSTATS_CPU_IND)
        for (int i = 0; i < r.numCPUs && i < ZTSU_MAX_CPUS; i++)
            if (r.cpuStart[i] && r.cpuEnd[i])
                tickShares(r.cpuStart[i], r.cpuEnd[i], w + ZTSU_PER_CPU + ZTSU_CPU_WORDS * i);
}

/* ---------------- the instruments ---------------- */

namespace {

// The timer-query entry points, found once.
struct TimerGL {
    PFNGLGENQUERIESPROC gen;
    PFNGLDELETEQUERIESPROC del;
    PFNGLQUERYCOUNTERPROC counter;
    PFNGLGETQUERYOBJECTIVPROC getiv;
    PFNGLGETQUERYOBJECTUI64VPROC get64;
    bool ok;
};

const TimerGL &timerGL()
{
    static const TimerGL t = [] {
        auto f = [](const char *n) { return glXGetProcAddressARB((const GLubyte *)n); };
        TimerGL g;
        g.gen = (PFNGLGENQUERIESPROC)f("glGenQueries");
        g.del = (PFNGLDELETEQUERIESPROC)f("glDeleteQueries");
        g.counter = (PFNGLQUERYCOUNTERPROC)f("glQueryCounter");
        g.getiv = (PFNGLGETQUERYOBJECTIVPROC)f("glGetQueryObjectiv");
        g.get64 = (PFNGLGETQUERYOBJECTUI64VPROC)f("glGetQueryObjectui64v");
        g.ok = g.gen && g.del && g.counter && g.getiv && g.get64;
        return g;
    }();
    return t;
}

// One frame of stamps of one statistics object: the queries, named in the
// context they were issued in, and their markers.
struct StampSet {
    GLXContext ctx = NULL;
    bool named = false;
    int n = 0;
    GLuint queries[ZTSTATS_MAX_TSTAMPS];
    unsigned int markers[ZTSTATS_MAX_TSTAMPS];
};

// The frame an object issues and the frame before, waiting to be read
// in its own context. Every object keeps its own: objects drawn in one
// frame, in one window or several, never take each other's stamps.
struct ObjStamps {
    unsigned int id;
    StampSet sets[2];
    int issuing;
    bool active; // started since its last collection
    StampSet &current() { return sets[issuing]; }
    StampSet &waiting() { return sets[issuing ^ 1]; }
};

std::vector<ObjStamps> &objStamps()
{
    static std::vector<ObjStamps> v;
    return v;
}

ObjStamps *findStamps(unsigned int id, bool make)
{
    for (ObjStamps &o : objStamps())
        if (o.id == id)
            return &o;
    if (!make)
        return NULL;
    objStamps().push_back(ObjStamps());
    ObjStamps &o = objStamps().back();
    o.id = id;
    o.issuing = 0;
    o.active = false;
    return &o;
}

// A set's queries are given back in their context; in another one (or
// none) they are left to it, and the set forgets them.
void release(StampSet &s)
{
    if (s.named && s.ctx != NULL && s.ctx == glXGetCurrentContext())
        timerGL().del(ZTSTATS_MAX_TSTAMPS, s.queries);
    s.named = false;
    s.ctx = NULL;
    s.n = 0;
}

// A set made ready for a frame's stamps in ctx: its queries are kept
// from frame to frame in the context that made them.
void begin(StampSet &s, GLXContext ctx)
{
    s.n = 0;
    if (s.named && s.ctx == ctx)
        return;
    release(s);
    timerGL().gen(ZTSTATS_MAX_TSTAMPS, s.queries);
    s.named = true;
    s.ctx = ctx;
}

// The frame an object issued last waits to be read; an older one still
// unread is dropped (the newest frame is the one to report).
void retire(ObjStamps &o)
{
    if (o.current().n == 0)
        return;
    o.issuing ^= 1;
    o.current().n = 0;
}

// One stamp of object id. A frame-begin stamp starts the object's next
// frame, and the frame it issued before waits to be read.
void issueStamp(unsigned int id, unsigned int marker)
{
    const TimerGL &gl = timerGL();
    GLXContext ctx = glXGetCurrentContext();
    if (!gl.ok || ctx == NULL)
        return;
    ObjStamps *o = findStamps(id, true);
    if ((marker & 0xffff0000u) == ZTSTATS_TS_FRAME_BEGIN) {
        retire(*o);
        begin(o->current(), ctx);
    }
    StampSet &s = o->current();
    if (!s.named || s.ctx != ctx || s.n >= ZTSTATS_MAX_TSTAMPS)
        return;
    // A stamp is sent on its own: the drawing before it first, the
    // drawing after it later. Mesa's software pipe takes a stamp's time
    // when it has passed the stamp in every part of the window, so a stamp
    // sent together with drawing would take some of that drawing's time
    // (another channel's, drawn before or after it).
    glFlush();
    gl.counter(s.queries[s.n], GL_TIMESTAMP);
    glFlush();
    s.markers[s.n++] = marker;
}

bool available(const StampSet &s, int i)
{
    GLint a = 0;
    timerGL().getiv(s.queries[i], GL_QUERY_RESULT_AVAILABLE, &a);
    return a != 0;
}

// The frame of object id waiting to be read, as instrument records at
// the start of the instrument buffer: the number of records; 0 when no
// frame waits or its context is not current (it waits for its context);
// -1 when its last stamp is not in yet. Nothing waits on the pipe.
int readWaiting(unsigned int id)
{
    ObjStamps *o = findStamps(id, false);
    if (o == NULL || o->waiting().n == 0 || qvInstruments.buffer == NULL)
        return 0;
    StampSet &w = o->waiting();
    if (w.ctx == NULL || w.ctx != glXGetCurrentContext())
        return 0;
    if (!available(w, w.n - 1))
        return -1;
    unsigned int *r = qvInstruments.buffer;
    memset(r, 0, QV_INSTRUMENT_BYTES);
    GLuint64 prev = 0;
    for (int i = 0; i < w.n; i++, r += QV_INSTRUMENT_RECORD_WORDS) {
        GLuint64 t = 0;
        timerGL().get64(w.queries[i], GL_QUERY_RESULT, &t);
        // Ticks of 2e-8 seconds since the stamp before, in 32 bits.
        const GLuint64 ticks = i == 0 || t < prev ? 0 : (t - prev) / 20;
        prev = t;
        r[0] = QV_INSTRUMENT_ID;
        r[1] = QV_INSTRUMENT_RECORD_WORDS;
        r[6] = ticks > 0xffffffffu ? 0xffffffffu : (unsigned int)ticks;
        r[8] = w.markers[i];
    }
    const int n = w.n;
    w.n = 0;
    qvInstruments.readPos = qvInstruments.buffer;
    return n;
}

// The object's stamps start a frame. Its context is current: the frame
// it issued before is read first when the pipe has passed it (a frame
// late, never waiting), else it waits for a later chance.
void startGfxPipeStats(unsigned int mode)
{
    ztStats *s = ztCurStats;
    if (s == NULL || !(mode & 0x7))
        return;
    const unsigned int id = (unsigned int)s->stateId & 0xffff;
    ObjStamps *o = findStamps(id, true);
    ztCurGfxPipeStats = s;
    ztCurGfxTStampBuf = &s->tstamps;
    s->tstamps.numStamps = 0;
    s->tstamps.lastStatus = 0;
    s->stampBuffer = qvInstruments.buffer;
    if ((mode & ZTSTATS_GFXPIPE_BTLNCK) || !o->active)
        _ztResetPipeStats();
    o->active = true;
    retire(*o);
    const int n = readWaiting(id);
    if (n > 0 && s->qv_walkGfxPipeRecords(id, n))
        _ztDisableGfxPipeStats();
    ztGfxPipeTimestamp(ZTSTATS_TS_FRAME_BEGIN | id);
}

// The object's stamps of this opening are over.
void endGfxPipeStats(unsigned int id)
{
    if (ObjStamps *o = findStamps(id & 0xffff, false))
        o->active = false;
}

bool stampsActive(unsigned int id)
{
    const ObjStamps *o = findStamps(id & 0xffff, false);
    return o != NULL && o->active;
}

} // namespace

void qvForgetPipeStamps(unsigned int id)
{
    std::vector<ObjStamps> &v = objStamps();
    for (size_t i = 0; i < v.size(); i++)
        if (v[i].id == (id & 0xffff)) {
            release(v[i].sets[0]);
            release(v[i].sets[1]);
            v.erase(v.begin() + (long)i);
            return;
        }
}

extern "C" void _ztResetPipeStats(void)
{
    QvInstruments &in = qvInstruments;
    if (in.buffer != NULL)
        memset(in.buffer, 0, QV_INSTRUMENT_BYTES);
    in.readPos = in.buffer;
}

extern "C" void _ztDisableGfxPipeStats(void)
{
    qvInstruments.enabled = 0;
    qvInstruments.readPos = NULL;
}

extern "C" void *ztGfxPipeTimestamp(unsigned int marker)
{
    _ztStatsTStampRec *rec = ztCurGfxTStampBuf;
    if (rec == NULL)
        return NULL;
    unsigned int id = marker & 0xffff;
    if (id == 0 && ztCurStats != NULL)
        id = (unsigned int)ztCurStats->stateId & 0xffff;
    if (!stampsActive(id))
        return NULL;
    unsigned int kind = marker & 0xffff0000u;
    unsigned int m = kind | id;
    if (kind == ZTSTATS_TS_FRAME_BEGIN) {
        qvInstruments.enabled = 1;
        rec->inFrame = 1;
        issueStamp(id, m);
    } else if (kind == ZTSTATS_TS_FLUSH) {
        rec->inFrame = 0;
        issueStamp(id, m);
    } else {
        issueStamp(id, m);
        if (kind == ZTSTATS_TS_SWAP2) {
            issueStamp(id, ZTSTATS_TS_FLUSH | id);
            rec->inFrame = 0;
            rec->numStamps++;
        }
    }
    rec->numStamps++;
    return rec;
}

// The last stamp completed, in the order issued, when it is at or above
// marker; 0 otherwise.
extern "C" unsigned int _ztGetTimestampStatus(unsigned int marker)
{
    if (!timerGL().ok)
        return 0;
    GLXContext ctx = glXGetCurrentContext();
    for (ObjStamps &o : objStamps())
        for (StampSet *s : {&o.waiting(), &o.current()}) {
            if (s->ctx != ctx || ctx == NULL)
                continue;
            for (int i = 0; i < s->n && available(*s, i); i++)
                if ((s->markers[i] & 0x10000000u) && s->markers[i] >= marker)
                    return s->markers[i];
        }
    return 0;
}

unsigned int ztStats::getGfxPipeTimestampStatus(unsigned int marker) const
{
    if (tstamps.numStamps < 1)
        return 0;
    return _ztGetTimestampStatus(marker | ((unsigned int)stateId & 0xffff));
}

// The frame before the one under way: its stamps' times go into the stamp
// entries and the pipe block.
int ztStats::qv_getGfxPipeData(unsigned int id)
{
    _ztStatsTStampRec &rec = tstamps;
    if (rec.numStamps <= 0)
        return 0;
    if (rec.numStamps > ZTSTATS_MAX_TSTAMPS) {
        ztNotify(
            ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
            "ztStats::qv_getGfxPipeData - overran timestamp buffer - lost %d stamps. max is %d",
            rec.numStamps - ZTSTATS_MAX_TSTAMPS, ZTSTATS_MAX_TSTAMPS);
        rec.numStamps = ZTSTATS_MAX_TSTAMPS;
    }
    id &= 0xffff;
    const int expected = readWaiting(id);
    if (expected == 0)
        return 0;
    if (expected < 0) {
        // The stamps' state is asked of the GL only for the message.
        if (ztGetNotifyLevel() >= ZT_NFY_DEBUG)
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                     "ztStats::qv_getGfxPipeData Error encountered - didn't get end of frame "
                     "stats token - 0x%x",
                     _ztGetTimestampStatus(ZTSTATS_TS_FRAME_END | id));
        rec.numStamps = 0;
        rec.lastStatus = 0;
        return 0;
    }
    return qv_walkGfxPipeRecords(id, expected);
}

int ztStats::qv_walkGfxPipeRecords(unsigned int id, int expected)
{
    QvInstruments &in = qvInstruments;
    _ztStatsTStampRec &rec = tstamps;
    // The records: each begins with the instrument id and its length in
    // words; the walk stays inside the buffer and stops at anything else.
    const unsigned int *buf = in.buffer;
    int pos = (int)(in.readPos - buf), got = 0;
    // Each stamp's place in its frame: the sum of the totals up to it.
    double at = 0.0, begin = -1.0, stage2 = -1.0, last = -1.0, endT = -1.0;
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
        if (got >= expected || got >= ZTSTATS_MAX_TSTAMPS)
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
        at += r[6] * 2e-8;
        unsigned int kind = marker & 0xffff0000u;
        if (kind == ZTSTATS_TS_FRAME_BEGIN && begin < 0.0)
            begin = at;
        else if (kind == ZTSTATS_TS_STAGE2 && stage2 < 0.0)
            stage2 = at;
        else if (kind == ZTSTATS_TS_LAST_STAGE || kind == ZTSTATS_TS_SWAP1)
            last = at;
        else if (kind == ZTSTATS_TS_FLUSH)
            endT = at;
        else if ((kind == ZTSTATS_TS_SWAP2 || kind == ZTSTATS_TS_FRAME_END) && endT < 0.0)
            endT = at;
    }
    in.readPos = in.buffer + pos;
    rec.lastStatus = got > 0 ? rec.stamps[got - 1].record[8] : 0;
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
    if (got < expected) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztStats::qv_getGfxPipeData - expected %d stamps and only got back %d!",
                 expected, got);
        return 0;
    }
    return 1;
}

void ztStats::qv_collect(unsigned int m)
{
    if (!(m & ZTSTATS_GFXPIPE) || tstamps.numStamps <= 0 ||
        !(qvStatsGfxFeatures() & ZTGFX_INSTRUMENTS))
        return;
    if (qv_getGfxPipeData((unsigned int)stateId))
        _ztDisableGfxPipeStats();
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
            if (stampsActive((unsigned int)stateId)) {
                if (qv_getGfxPipeData((unsigned int)stateId))
                    _ztDisableGfxPipeStats();
            } else {
                ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                         "CollectHWStats: collecting BTLNCK stats -- no haveTStampBuf.");
            }
        }
        endGfxPipeStats((unsigned int)stateId);
    }
    unsigned int cpuMode = ztCurStats != NULL ? ztCurStats->openMode[ZTSTATS_CLASS_CPU] : 0;
    if ((collect & ZTSTATS_CPU) && cpuAvailable && qvStatsHw.cpu && cpuMode != 0 &&
        ztCurCPUSysInfo != NULL) {
        _ztCPUSysInfo *r = ztCurCPUSysInfo;
        r->end = cpuTime();
        getCPUStats(r->sysEnd, r->cpuEnd, openMode[ZTSTATS_CLASS_CPU]);
        qv_calcCPU(openMode[ZTSTATS_CLASS_CPU]);
        r->active = 0;
    }
}
