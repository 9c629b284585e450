// The statistics overlay of a channel: over the finished picture, a
// header line with the achieved and requested frame rate, the phase, the
// process model and the draw time, and below it a panel of the enabled
// statistics classes with the channel's load and stress at its bottom.
// The average block of the statistics is shown.
#include <ztChannel.h>
#include <ztClock.h>
#include <ztFrameStats.h>
#include <ztGfxType.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztPipeVideoChannel.h>
#include <ztPipeWindow.h>
#include <ztProcess.h>
#include <ztState.h>

#include "channel/chan.h"
#include "stats/overlay.h"

#include <math.h>

using namespace ztoverlay;

namespace {

// Indexed directly by the value of ztGetPhase(), so a name's place in the table matters;
// zt_drawChannel checks for 0 to 3 first. The names are padded to ten characters each, so the
// header text after them does not shift when the phase changes.
const char phaseStrings[4][32] = {" FLOAT    ", " LOCK     ", " FREE_RUN ", " LIMIT    "};

// Classes of the overlay's mask.
const unsigned int kGeom = 0x1, kFill = 0x2, kGfxPipe = 0x4, kCPU = 0x10, kTexLoad = 0x20,
                   kCallig = 0x40, kNodes = ZTFSTATS_ENDB, kCull = ZTFSTATS_ENCULL,
                   kTimes = ZTFSTATS_ENTIMES;

// Whether the overlay draws in batches.
bool batching = true;

// A green separator across the panel, 2 pixels wide.
void separator(float y)
{
    // Width and colour stay set after the call. The section functions therefore choose their own
    // colour before their first text.
    canvas.width(2.0f);
    green();
    line(0.0f, y, 1.0f, y);
}

// The size class of a texture side: -1 for none, 2b + 1 for exactly 2^b
// texels, 2b + 2 between 2^b and 2^(b+1).
int sizeClass(float texels)
{
    // Halves the value until the highest set bit b is found, then tells an exact power from a
    // value in between. 4 gives b = 2 and class 5, 5 gives class 6, 1 gives class 1, and 0.5
    // truncates to 0 and gives -1.
    const int v = (int)texels;
    if (v <= 0)
        return -1;
    int b = 0;
    while ((v >> (b + 1)) != 0)
        b++;
    return v == (1 << b) ? 2 * b + 1 : 2 * b + 2;
}

// What the section functions share: the geometry of the panel and the averages to print. The panel
// is drawn in a unit square with y pointing up, while the sections are laid out in pixels; y() and
// xu() convert. g is a copy, so xUnit and yUnit must be final before a Panel is built.
struct Panel {
    _ztStatsGraph g;
    ztStats *s;           // the average block's statistics
    const _ztFrameStatsData *avg;
    // Decides which optional lines drawGeometry prints.
    unsigned int geomModes;
    // Both are 0 unless the geometry mode has ZTSTATS_GEOM_GSETS, the same numbers as in the
    // header line.
    int tris, verts;
    float indent;
    float title;

    // The height of a point a number of pixels below y0. In a panel 400 pixels high yUnit is
    // 0.0025, so 12 pixels below 0.5 is 0.47.
    float y(float y0, float below) const { return y0 - below * g.yUnit; }
    float xu(float units) const { return units * g.xUnit; }
};

// Percentages are printed as stored, while the counters are divided by the elapsed seconds to give
// rates. The last line lies 72 pixels down, inside the 85.8 pixels that zt_drawChannel reserves.
void drawCPU(const Panel &p, float y0)
{
    const ztStatsValCPU &cpu = p.s->cpu;
    const float secs = cpu.w[ZTSU_ELAPSED];
    white();
    text(p.title, p.y(y0, 12), "CPU Stats: Frames=%d Secs=%.3g (avg per sec)",
         p.avg->numFrames, secs);
    red();
    text(p.indent, p.y(y0, 24),
         "System Usage: busy=%2.1f%% user=%2.1f%% wait=%2.1f%% idle=%2.1f%%", cpu.w[ZTSU_BUSY],
         cpu.w[ZTSU_USER], cpu.w[ZTSU_WAIT], cpu.w[ZTSU_IDLE]);
    // No time has elapsed when no averages exist yet, and the rates would divide by zero; then
    // just the percentage is shown.
    if (secs > 0.0f) {
        text(p.indent, p.y(y0, 36), "Wait on Pipe=%2.1f%% fifowaits=%2.0f fifonowaits=%3.0f",
             cpu.w[ZTSU_WAIT_GFX], cpu.w[ZTSU_FIFO_WAIT] / secs,
             cpu.w[ZTSU_FIFO_NOWAIT] / secs);
        text(p.indent, p.y(y0, 48), "CxtSwitches/Sec: process=%.0f gfx=%.0f",
             cpu.w[ZTSU_CXT_SWITCHES] / secs, cpu.w[ZTSU_GFX_SWITCHES] / secs);
        text(p.indent, p.y(y0, 60), "SwapBuffers=%2.0f gfxIOCtls=%3.0f",
             cpu.w[ZTSU_SWAPS] / secs, cpu.w[ZTSU_GFX_IOCTLS] / secs);
        // The process's read and write system calls, the ones Linux counts.
        text(p.indent, p.y(y0, 72), "SysCalls/sec=%.0f", cpu.w[ZTSU_WORD11] / secs);
    } else {
        text(p.indent, p.y(y0, 36), "Wait on Pipe=%2.1f%%", cpu.w[ZTSU_WAIT_GFX]);
    }
}

void drawFill(const Panel &p, float y0, unsigned int fillModes)
{
    white();
    text(p.title, p.y(y0, 12), "Fill Stats: ");
    green();
    char prefix[32];
    snprintf(prefix, sizeof prefix, "Pixels: %s",
             (fillModes & ZTSTATS_FILL_TRANSPARENT) ? " FullyTransp+" : "");
    // The two formats differ in their label alone and take the same arguments, a string and a
    // number. A change to one has to keep them matched.
    text(p.indent, p.y(y0, 24),
         (fillModes & ZTSTATS_FILL_DEPTHCMP) ? "%sZCompared=%3.2fMPixels"
                                             : "%sWritten=%3.2fMPixels",
         prefix, p.s->fill.w[ZTSF_PIXELS] / 1.0e6f);
    text(p.indent, p.y(y0, 36), "Average depth complexity=%.2f",
         p.s->fill.w[ZTSF_DEPTH_COMPLEXITY]);
}

// Prints fixed lines first, then moves y down through the optional parts, so each part starts
// where the one before it ended. The caller passes the same flags it used to reserve the section's
// height; strips is narrower than the mode bit, as it also needs triangles and a filled histogram.
void drawGeometry(const Panel &p, float y0, bool stateFlag, bool xformFlag, bool strips,
                  const ztStats *appCum)
{
    const float *gw = p.s->geom.w;
    white();
    text(p.title, p.y(y0, 12), "Visible Geom");
    yellow();
    text(p.indent, p.y(y0, 24), "tris=%4d lines=%.0f points=%.0f verts=%5d", p.tris,
         gw[ZTSG_LINES], gw[ZTSG_POINTS], p.verts);
    text(p.indent, p.y(y0, 36), "tStripTris=%3.0f tStrips=%3.0f tFans=%3.0f tris/strip=%.2f",
         gw[ZTSG_STRIP_TRIS],
         gw[ZTSG_PRIMS + ZTGS_TRISTRIPS] + gw[ZTSG_PRIMS + ZTGS_FLAT_TRISTRIPS],
         gw[ZTSG_PRIMS + ZTGS_TRIFANS] + gw[ZTSG_PRIMS + ZTGS_FLAT_TRIFANS],
         gw[ZTSG_TRIS_PER_STRIP]);
    text(p.indent, p.y(y0, 48), "prims/GSet=%2.1f prims/GState=%2.1f GSets/GState=%2.1f",
         gw[ZTSG_PRIMS_PER_GSET], gw[ZTSG_PRIMS_PER_GSTATE], gw[ZTSG_GSETS_PER_GSTATE]);
    // From here y is a running position, because the attribute line may or may not be present.
    // Without it the gsets line lies 60 pixels below the top, with it 72.
    float y = p.y(y0, 48);
    if (p.geomModes & ZTSTATS_GEOM_ATTR_BYTES) {
        y -= 12.0f * p.g.yUnit;
        text(p.indent, y, "colors=%3.0f normals=%3.0f texcoords=%3.0f Attr Bytes=%.0f",
             gw[ZTSG_COLORS], gw[ZTSG_NORMALS], gw[ZTSG_TEXCOORDS], gw[ZTSG_ATTR_BYTES]);
    }
    y -= 12.0f * p.g.yUnit;
    text(p.indent, y, "gsets=%d flat=%2.0f transp=%2.0f hlighted=%2.0f", (int)gw[ZTSG_GSETS],
         gw[ZTSG_FLAT], gw[ZTSG_TRANSP], gw[ZTSG_HLIGHT]);
    y -= 12.0f * p.g.yUnit;
    if (p.geomModes & ZTSTATS_GEOM_TSTRIP_LENGTHS) {
        if (strips) {
            // The histogram's base line lies 63.8 pixels down, the amount added to the section's
            // height for strips. Its bars may use 44 of them, which leaves room for the captions.
            const float hy = y - 63.8f * p.g.yUnit;
            drawStatsHistogram(&p.g, p.indent, hy, 44.0f * p.g.yUnit, p.xu(430), "Tris",
                               "Strip Lengths", 1, 14, (float)p.tris, gw + ZTSG_STRIP_HIST, 0,
                               0);
            canvas.width(2.0f);
            line(0.0f, hy, 1.0f, hy);
            y = hy - 12.0f * p.g.yUnit;
        } else {
            // The mode is on but there are no strips to show; one blank line takes the histogram's
            // place.
            y -= 12.0f * p.g.yUnit;
        }
    }
    if (stateFlag) {
        const float *mc = p.s->modeChange.w;
        const float *st = p.s->state.w;
        // The running totals come from the application's copy of the statistics and may be absent,
        // in which case the totals in the download line read 0.
        const float *cum = appCum ? appCum->modeChange.w : NULL;
        white();
        text(p.title, y, "State:");
        yellow();
        const float dy = 12.0f * p.g.yUnit;
        text(p.indent, y - dy, "shade=%2.0f materials=%2.0f lights=%2.0f (inf=%2.0f local=%2.0f)",
             mc[ZTSM_SHADEMODEL], mc[ZTSM_MATERIALS], mc[ZTSM_LIGHTS], mc[ZTSM_INF_LIGHTS],
             mc[ZTSM_LOCAL_LIGHTS]);
        text(p.indent, y - 2 * dy, "light models: %2.0f (twoSided=%2.0f localViewer=%2.0f)",
             mc[ZTSM_LMODELS], mc[ZTSM_TWOSIDED], mc[ZTSM_LOCAL_VIEWER]);
        text(p.indent, y - 3 * dy,
             "textures=%2.0f detailed=%2.0f sharpened=%2.0f detailTextures=%2.0f",
             mc[ZTSM_TEXTURES], mc[ZTSM_DETAILED], mc[ZTSM_SHARPENED],
             mc[ZTSM_DETAIL_TEXTURES]);
        text(p.indent, y - 4 * dy, "texGens=%2.0f texEnvs=%2.0f(blended=%2.0f)",
             mc[ZTSM_TEXGENS], mc[ZTSM_TEXENVS], mc[ZTSM_BLEND_TEXENVS]);
        text(p.indent, y - 5 * dy,
             "Texture downloads: avg loads=%2.3f Kbytes=%2.3f (total loads=%2.3f "
             "Kbytes=%2.3f)",
             mc[ZTSM_TEXLOADS], mc[ZTSM_TEXBYTES] / 1000.0f, cum ? cum[ZTSM_TEXLOADS] : 0.0f,
             cum ? cum[ZTSM_TEXBYTES] / 1000.0f : 0.0f);
        text(p.indent, y - 6 * dy, "decals=%2.0f transp=%2.0f fog=%2.0f fogRamps=%2.0f",
             mc[ZTSM_DECAL], mc[ZTSM_TRANSPARENCY], mc[ZTSM_FOGS], mc[ZTSM_FOG_RAMPS]);
        text(p.indent, y - 7 * dy,
             "gstates=%.0f gsindexes=%.0f push=%.0f pop=%.0f flush=%.0f basic=%.0f",
             st[ZTSS_GSTATES], st[ZTSS_GSINDEXES], st[ZTSS_PUSHES], st[ZTSS_POPS],
             st[ZTSS_FLUSHES], st[ZTSS_BASICS]);
        // The title and its seven lines take eight rows of 12 pixels, so the Xform part starts on
        // the next free row.
        y -= 8 * dy;
    }
    if (xformFlag) {
        const float *xf = p.s->xform.w;
        white();
        text(p.title, y, "Xform:");
        yellow();
        text(p.indent, y - 12.0f * p.g.yUnit,
             "matrix: push=%2.0f pop=%2.0f load=%2.0f mult=%2.0f", xf[ZTSX_PUSHES],
             xf[ZTSX_POPS], xf[ZTSX_LOADS], xf[ZTSX_MULTS]);
    }
}

// A single row in two colours, with the values starting 120 pixels right of the title. The counts
// and the time are averages, but the overruns are the cumulative figure, or 0 when there are no
// cumulative statistics.
void drawCallig(const Panel &p, float y0, const ztStats *cumStats)
{
    const float *cw = p.s->callig.w;
    white();
    text(p.title, p.y(y0, 12), "Callig LPB: ");
    yellow();
    text(p.title + p.xu(120), p.y(y0, 12),
         "Pnts Processed=%2.0f Sent=%2.0f Drawn=%2.0f Msecs:=%2.2f Overrun=%.0f",
         cw[ZTSC_PROCESSED], cw[ZTSC_SENT], cw[ZTSC_DRAWN], cw[ZTSC_MSECS],
         cumStats ? cumStats->callig.w[ZTSC_OVERRUNS] : 0.0f);
}

// Prints two lines of totals and, if histograms is set, four histograms: loads and bytes, each by
// width and by height. wide puts the bytes pair beside the loads pair instead of below it, and the
// caller's section height depends on the same two flags.
void drawTexLoads(const Panel &p, float y0, bool histograms, bool wide)
{
    const ztStatsValTexLoads &tl = p.s->texLoads;
    const float loads = tl.w[ZTST_LOADS], bytes = tl.w[ZTST_TEXELS];
    white();
    text(p.title, p.y(y0, 12), "Texture Loads: ");
    yellow();
    text(p.title + p.xu(120), p.y(y0, 12), "Num=%2.0f MBytes=%2.3f MBytes/sec:=%2.2f", loads,
         bytes / 1.0e6f, tl.w[ZTST_RATE] / 1.0e6f);
    // The minimum is printed in plain bytes, the maximum and the average in thousands. The average
    // needs a nonzero number of loads as its divisor and otherwise reads 0.
    text(p.indent, p.y(y0, 24), "Bytes/load: min=%2.0f max: %2.2fK avg: %.2fK",
         tl.w[ZTST_MIN_TEXELS], tl.w[ZTST_MAX_TEXELS] / 1000.0f,
         bytes > 0.0f && loads > 0.0f ? bytes / 1000.0f / loads : 0.0f);
    if (!histograms)
        return;
    // Totals by width class (column 0 of each row) and by height class
    // (row 0), the classes of the buckets.
    float loadsByWidth[ZTST_BUCKETS], bytesByWidth[ZTST_BUCKETS];
    // The histogram takes a run of consecutive floats. The width totals are spread over the rows,
    // so they are gathered here; the height totals already lie side by side in row 0 and are
    // passed as they are.
    for (int i = 0; i < ZTST_BUCKETS; i++) {
        loadsByWidth[i] = tl.counts[i][0];
        bytesByWidth[i] = tl.texels[i][0];
    }
    // Picks the range of classes shown, from the widths alone, for all four histograms so that
    // they can be compared. Widths of 64 to 256 give classes 13 and 17; the difference of 4 is
    // widened to 16 columns, starting at 13.
    const int c0 = sizeClass(tl.w[ZTST_MIN_WIDTH]), c1 = sizeClass(tl.w[ZTST_MAX_WIDTH]);
    const int n = c1 - c0 > 15 ? c1 - c0 : 16;
    // Pulls the start back so that first + n does not pass 65. With 16 columns the last possible
    // start is 49.
    int first = c0 > 65 - n ? 65 - n : c0;
    // Reached when the smallest width is 0 and its class is -1. Starting at class 1, a single
    // texel, keeps the index into the bucket arrays from going negative.
    if (first < 0)
        first = 1;
    const float y = p.y(y0, 36);
    const float a = 44.0f * p.g.yUnit, w = p.xu(400);
    const char *byWidth = "Width 2^(n/2) (texels)", *byHeight = "Height 2^(n/2) (texels)";
    drawStatsHistogram(&p.g, p.indent, y - 68.0f * p.g.yUnit, a, w, "Loads", byWidth, first, n,
                       loads, loadsByWidth, 0, 0);
    drawStatsHistogram(&p.g, p.indent, y - 136.0f * p.g.yUnit, a, w, "Loads", byHeight, first,
                       n, loads, tl.counts[0], 0, 0);
    // The bytes histograms go 450 pixels to the right on the same two rows, or keep the column and
    // take the third and fourth rows, 68 pixels apart.
    const float x3 = wide ? p.indent + p.xu(450) : p.indent;
    drawStatsHistogram(&p.g, x3, y - (wide ? 68.0f : 204.0f) * p.g.yUnit, a, w, "Bytes",
                       byWidth, first, n, bytes, bytesByWidth, 0, 0);
    drawStatsHistogram(&p.g, x3, y - (wide ? 136.0f : 272.0f) * p.g.yUnit, a, w, "Bytes",
                       byHeight, first, n, bytes, tl.texels[0], 0, 0);
}

// A column of node counts: total, groups, geodes, one line of the
// caller's, and the coordinate systems.
void nodeColumn(const Panel &p, float x, float y0, const float *counts, const char *fourth,
                float fourthValue)
{
    text(x, p.y(y0, 30), "Total=%6.0f", counts[ZTFSTATS_NODES]);
    text(x, p.y(y0, 42), "Groups=%5.0f", counts[ZTFSTATS_NODE_GROUPS]);
    text(x, p.y(y0, 54), "Geodes=%5.0f", counts[ZTFSTATS_NODE_GEODES]);
    // The caller's string is used as a format, so it must hold exactly one floating-point
    // conversion.
    text(x, p.y(y0, 66), fourth, fourthValue);
    text(x, p.y(y0, 78), "SCSs=%2.0f D=%2.0f F=%2.0f", counts[ZTFSTATS_NODE_SCSS],
         counts[ZTFSTATS_NODE_DCSS], counts[ZTFSTATS_NODE_FCSS]);
}

// Three columns: the visible nodes on the left with their remaining kinds in the middle, and the
// nodes cleaned by the application on the right. The outer columns share nodeColumn and differ in
// the array and in the fourth line.
void drawNodes(const Panel &p, float y0)
{
    const float *v = p.avg->nodeCounts[0].w;
    const float *cl = p.avg->nodeCounts[1].w;
    const float c1 = p.indent, c2 = p.indent + p.xu(137.5f), c3 = p.indent + p.xu(387.5f);
    white();
    text(p.title, p.y(y0, 18), "Nodes Visible:");
    yellow();
    nodeColumn(p, c1, y0, v, "Sequences=%2.0f", v[ZTFSTATS_NODE_SEQUENCES]);
    text(c2, p.y(y0, 24), "Bboards=%2.0f Bbgsets=%2.0f", v[ZTFSTATS_NODE_BBOARDS],
         v[ZTFSTATS_NODE_BBOARD_GSETS]);
    text(c2, p.y(y0, 36), "LODs=%5.0f fade=%2.0f", v[ZTFSTATS_NODE_LODS],
         v[ZTFSTATS_NODE_LOD_FADES]);
    text(c2, p.y(y0, 48), "Layers=%3.0f Texts=%3.0f", v[ZTFSTATS_NODE_LAYERS],
         v[ZTFSTATS_NODE_TEXTS]);
    text(c2, p.y(y0, 60), "Lpoint Nodes:%2.0f", v[ZTFSTATS_NODE_LPOINTS]);
    // The three modes occupy consecutive entries, in the order omni, uni, bi.
    text(c2, p.y(y0, 72), "Lpoints:%2.0f omni=%2.0f uni=%2.0f bi=%2.0f",
         v[ZTFSTATS_NODE_LPOINT_PTS], v[ZTFSTATS_NODE_LPOINT_PTS_BY_MODE],
         v[ZTFSTATS_NODE_LPOINT_PTS_BY_MODE + 1], v[ZTFSTATS_NODE_LPOINT_PTS_BY_MODE + 2]);
    text(c2, p.y(y0, 84), "LightSources=%2.0f ASDs=%2.0f", v[ZTFSTATS_NODE_LSOURCES],
         v[ZTFSTATS_NODE_ASDS]);
    white();
    text(c3, p.y(y0, 18), "Nodes App Cleaned:");
    yellow();
    nodeColumn(p, c3, y0, cl, "Switches=%2.0f", cl[ZTFSTATS_NODE_SWITCHES]);
    white();
    text(p.title, p.y(y0, 96), "Node Callbacks: app: %2.0f cull %2.0f draw %2.0f",
         p.avg->numAppTraversed, p.avg->numCullCallbacks, p.avg->numDrawCallbacks);
}

// Shown when either the node or the cull class is enabled, so it may appear without drawNodes
// above it or drawCull below it.
void drawEvaluated(const Panel &p, float y0)
{
    const float *a = p.avg->nodeCounts[3].w;
    const float *c = p.avg->nodeCounts[5].w;
    // Measured from the panel's left edge, not from the indent as in drawNodes.
    const float x2 = p.xu(250);
    white();
    text(p.title, p.y(y0, 12), "Evaluated Nodes:");
    yellow();
    text(p.indent, p.y(y0, 24), "a-Nodes=%4.0f", a[ZTFSTATS_NODES]);
    text(p.indent, p.y(y0, 36), "a-Seq=  %4.0f", a[ZTFSTATS_NODE_SEQUENCES]);
    text(x2, p.y(y0, 24), "Cull Total Nodes=%4.0f", c[ZTFSTATS_NODES]);
    text(x2, p.y(y0, 36), "c-LODs=%3.0f fade=%3.0f", c[ZTFSTATS_NODE_LODS],
         c[ZTFSTATS_NODE_LOD_FADES]);
    text(x2, p.y(y0, 48), "c-Switches=%4.0f", c[ZTFSTATS_NODE_SWITCHES]);
    text(x2, p.y(y0, 60), "LightSources=%2.0f", c[ZTFSTATS_NODE_LSOURCES]);
}

// The rows are not in index order: reject is entry 5, trivial accept 4 and non-trivial 6, in the
// node array and the GSet array alike.
void drawCull(const Panel &p, float y0)
{
    const float *n = p.avg->nodeCull, *g = p.avg->gsetCull;
    white();
    text(p.title, p.y(y0, 18), "Cull:        Nodes    GSets");
    yellow();
    text(p.indent, p.y(y0, 30), "Total:      %4.0f %6.0f", n[0], g[0]);
    text(p.indent, p.y(y0, 42), "Tested:     %4.0f %6.0f", n[1], g[1]);
    text(p.indent, p.y(y0, 54), "Reject:     %4.0f %6.0f", n[5], g[5]);
    text(p.indent, p.y(y0, 66), "Trivial-accept:%2.0f %6.0f", n[4], g[4]);
    text(p.indent, p.y(y0, 78), "Non-Trivial:%3.0f %6.0f", n[6], g[6]);
}

// Draws one bar for each of the three percentages and, at the left, the same three stacked with
// fill at the bottom, then transform, then host. The stack reaches the upper line when they add up
// to 100.
void drawBottleneck(const Panel &p, float y0)
{
    const float *gp = p.avg->gfxPipe;
    const float host = gp[5], busy = gp[6], fill = gp[7];
    // 100 percent is the distance between 18 and 81 pixels below the top, 63 pixels. A fill of 50
    // gives a bar 31.5 pixels high. The 18 pixels left under the base, out of the section's 99,
    // hold the labels.
    const float base = p.y(y0, 99 - 18), full = p.y(y0, 18), H = full - base;
    white();
    text(p.title, p.y(y0, 12), "Gfx Bottleneck");
    const float labels = base - 12.0f * p.g.yUnit;
    red();
    text(0.24f, labels, "Host");
    green();
    text(0.4f, labels, "Xform");
    red();
    text(0.56f, labels, "Fill");
    const float h = fill * H / 100.0f, h1 = busy * H / 100.0f, h2 = host * H / 100.0f;
    red();
    text(0.56f, base + h, "%.1f%%", fill);
    rect(0.56f, base, 0.72f - p.xu(6), base + h);
    rect(0.08f, base, 0.2f, base + h);
    green();
    text(0.4f, base + h1, "%.1f%%", busy);
    rect(0.4f, base, 0.56f - p.xu(6), base + h1);
    rect(0.08f, base + h, 0.2f, base + h + h1);
    red();
    text(0.24f, base + h2, "%.1f%%", host);
    rect(0.24f, base, 0.4f - p.xu(6), base + h2);
    rect(0.08f, base + h + h1, 0.2f, base + h + h1 + h2);
    // Marks the 0 and 100 percent levels across the whole panel.
    canvas.colour(255, 0, 255);
    canvas.width(1.0f);
    line(0.0f, base, 1.0f, base);
    line(0.0f, full, 1.0f, full);
}

// The parent channel's load and stress over the last frames, newest at
// the left, below the separator at S.
void drawLoadStress(const Panel &p, ztChannel *parent, float S)
{
    const float *load = parent->zt_getLoadRecord();
    const float *stress = parent->zt_getStressRecord();
    // The time axis covers three seconds of frames: at 60 Hz n is 179 and neighbouring points lie
    // 1/179 apart. A frame rate of 0 makes n negative, which is why both curves are drawn only for
    // a positive rate.
    const float n = 3.0f * p.g.frameRate - 1.0f;
    // Keeps the loops inside the records, however high the frame rate is. A capped curve ends
    // short of the right edge, since x is still divided by n.
    const int count = n < (float)ZTCHAN_RECORD_SIZE ? (int)n : ZTCHAN_RECORD_SIZE;
    if (p.g.frameRate > 0.0f && load) {
        canvas.pushMatrix();
        // Load is scaled so that 1.0 comes to 95 percent of the strip between the panel's bottom
        // and S. The high and low limits are drawn under the same scale and can be compared with
        // the curve.
        canvas.scaleY(0.95f * S);
        white();
        line(0.0f, parent->zt_getHighLoad(), 1.0f, parent->zt_getHighLoad());
        line(0.0f, parent->zt_getLowLoad(), 1.0f, parent->zt_getLowLoad());
        canvas.width(3.0f);
        red();
        canvas.beginPath(GL_LINE_STRIP);
        // Starts at 1, leaving entry 0 out of the curve; for the stress record that entry is the
        // scale's divisor.
        for (int i = 1; i < count; i++)
            canvas.vertex((float)i / n, load[i]);
        canvas.endPath();
        canvas.popMatrix();
    }
    canvas.width(2.0f);
    // stress[0] divides the scale below, so a zero there skips the curve and the text.
    if (parent->zt_getStressParam() != 0.0f && stress && stress[0] != 0.0f) {
        if (p.g.frameRate > 0.0f) {
            canvas.pushMatrix();
            // Stress uses the space above the separator. The inner shift takes 1 from each value,
            // so a stress of 1 lies at 1.01 S, just over the separator, and higher stress climbs
            // behind the sections.
            canvas.translateY(1.01f * S);
            canvas.scaleY((0.95f - S) / stress[0]);
            canvas.translateY(-1.0f);
            white();
            canvas.beginPath(GL_LINE_STRIP);
            for (int i = 1; i < count; i++)
                canvas.vertex((float)i / n, stress[i]);
            canvas.endPath();
            canvas.popMatrix();
        }
        white();
        // Needs no frame rate, so the value is printed even when no curve can be drawn.
        text(p.g.textX, 6.0f * p.g.yUnit, "stress = %.2f", stress[1]);
    }
}

} // namespace

// Draws the overlay on chan, or on the parent channel when chan is null. It works out the pixel
// geometry, draws the header in the channel's viewport, then lays out and draws the panel in a
// smaller one. The early returns all come before the matrix and the state are pushed, and a new
// one must keep to that.
void ztFrameStats::zt_drawChannel(ztChannel *chan)
{
    const double start = ztGetTime();
    str.clear();

    // The application buffer's copy serves the total texture downloads.
    ztUpdatable *appCopy = _ztChanAppOrCurrent(zt_getztId());
    // The type is checked before the cast; if there is no fitting copy, this object's own
    // cumulative statistics serve instead.
    const ztFrameStats *appStats = appCopy && appCopy->isOfType(getClassType())
                                       ? static_cast<ztFrameStats *>(appCopy)
                                       : this;

    ztChannel *parentChan = static_cast<ztChannel *>(zt_getParent());
    // Only a warning, as a channel passed by the caller can still be drawn on. The parts that need
    // the parent are skipped when it is null.
    if (parent == -1)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztFrameStats::draw(): stats has NULL parent channel.\n");
    ztChannel *target = chan ? chan : parentChan;
    if (target == NULL)
        return;
    ztPipeWindow *pwin = target->nb_getPWin();
    if (pwin == NULL)
        return;

    // Zeroed so that a missing video rate, parent or pipe leaves the frame rate at 0, which
    // drawLoadStress takes as no time axis.
    _ztStatsGraph g = {};
    g.fieldsPerFrame = 1;
    if (videoRate > 0.0f && parentChan) {
        g.fieldsPerFrame = ztGetFieldRate();
        ztPipe *pipe = parentChan->nb_getPipe();
        g.frameRate = pipe ? pipe->zt_getFrameRate() : 0.0f;
    }

    int W = 0, H = 0;
    pwin->nb_getSize(&W, &H);
    float l, r, b, t;
    target->nb_getOutputViewport(&l, &r, &b, &t);
    // The viewport fractions become pixels, and the added half makes the later casts to int round
    // instead of truncate: 319.7 becomes 320.2 and then 320.
    const float L = l * (float)W + 0.5f, R = r * (float)W + 0.5f;
    const float B = b * (float)H + 0.5f, T = t * (float)H + 0.5f;
    // A channel without room for the panel inside its margins (44 pixels
    // across, 33 down) gets no overlay.
    if (R - L - 44.0f < 1.0f || T - B - 33.0f < 1.0f)
        return;
    // The margin is 22 pixels on either side, and xUnit is one pixel of the remaining width. The
    // check above keeps the width at 1 or more, so the division is defined.
    g.width = R - L - 44.0f;
    g.xUnit = 1.0f / g.width;
    g.textX = 6.0f * g.xUnit;
    // Relative to the channel's full height, because the header is drawn before the viewport
    // shrinks to the panel: 16 pixels below the channel's top.
    const float headerY = 1.0f - 16.0f / (T - B);

    ztPipeVideoChannel *pvc = target->nb_getPVChan();
    if (pvc)
        pvc->nb_getOutputSize(&g.outWidth, &g.outHeight);

    const unsigned int statsMode = (unsigned int)target->zt_getProfDrawMode();
    // The modes -1 and 2 both stand for every class, so 2 does not select the fill class alone
    // although its bit is 2. Other values are taken as a mask, and in either case only classes
    // that are enabled remain.
    g.mask = ((int)statsMode == -1 || statsMode == 2 ? 0xffffffffu : statsMode) & enable;
    const int phase = ztGetPhase();
    g.phase = phase;

    ztPushIdentMatrix();
    ztPushState();
    ztBasicState();
    ztShadeModel(GL_FLAT);
    // Lets the overlay cover the picture whatever its depth values are, and lets later drawing
    // cover earlier drawing.
    glDepthFunc(GL_ALWAYS);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps the viewport to the unit square. The near plane at -0.1 keeps geometry at z = 0 inside
    // the volume.
    glOrtho(0, 1, 0, 1, -0.1, 1);
    glMatrixMode(GL_MODELVIEW);
    canvas.begin(batching);
    canvas.viewport((int)L, (int)B, (int)((float)(int)R - L), (int)((float)(int)T - B));
    glScissor((int)L, (int)B, (int)((float)(int)R - L), (int)((float)(int)T - B));

    // ---- the header line ----
    const ztStats *s = avg.stats;
    const unsigned int geomModes = zt_getEMode(ZTSTATS_CLASS_GEOMETRY);
    const int n = hist.numHistFrames;
    if (n > 0) {
        // The draw history is a ring of n frames, so the entry after the latest is the oldest.
        // Their distance spans n - 1 frames: four frames over 0.05 seconds give 60 Hz. An index or
        // count outside the array counts as no span, as does a single frame, and the rate is shown
        // as question marks.
        const int i = hist.index[ZTFSTATS_HIST_DRAW];
        const double span = i < 0 || i >= ZTFSTATS_HIST_ROOM || n > ZTFSTATS_HIST_ROOM
                                ? 0.0
                                : hist.draw[i].drawBegin - hist.draw[(i + 1) % n].drawBegin;
        if (span > 0.0) {
            const float rate = (float)((n - 1) / span);
            // The swap rate is taken as 60 Hz until it is known.
            const float swap = _ztSwapRate < 0.0f ? 60.0f : _ztSwapRate;
            if (swap > 0.0f) {
                // Rounds the rate to a whole number of swaps per frame. At 60 Hz a measured 29.4
                // gives k = 2 and shows 30.0. A rate more than twice the swap rate gives k = 0 and
                // is shown as measured.
                const float k = truncf(swap / rate + 0.5f);
                str.add("%2.1f/%2.1fHz  ", k > 0.0f ? swap / k : rate, g.frameRate);
            } else {
                str.add("%2.1f/???Hz  ", rate);
                // With a swap rate of 0 the measured rate replaces the requested one, and with it
                // sets the time axis of the load and stress curves.
                g.frameRate = rate;
            }
        } else {
            str.add("%s/%2.1fHz  ", "???  ", g.frameRate);
        }
    } else {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_INTERNAL,
                 "ztFrameStats::draw(): MP stats enabled, mp.nFrames = %d\n", n);
    }
    if (phase >= 0 && phase < 4)
        str.add("%s", phaseStrings[phase]);
    // Narrow channels drop parts of the header: the process model at 500 pixels or less, the video
    // channel's size at 300 or less.
    if (g.width > 500.0f)
        str.add("%s", processModelName);
    if (avg.gfxPipeDrawTime > 0.0f)
        str.add(" Draw=%3.1lfms (GP=%3.1fms)  ", 1000.0 * avg.times[3],
                1000.0f * avg.gfxPipeDrawTime);
    else
        str.add(" Draw=%3.1lfms ", 1000.0 * avg.times[3]);
    if (g.width > 300.0f && pvc) {
        const int glx = _ztGfxTypeUndetermined() ? _ztGetGlxType() : _ztCurGfxType.glx;
        const int dvr = pvc->nb_getDVRMode();
        if ((glx & 0x20) && (dvr == 1 || dvr == 2))
            str.add(dvr == 1 ? "DVR(M)[%dx%d] VC%d" : "DVR(A)[%dx%d] VC%d", g.outWidth,
                    g.outHeight, pvc->nb_getId());
    }
    // They stay 0 without the GSets mode, which also switches off the strip histogram below, as
    // that requires tris > 0.
    int tris = 0, verts = 0;
    if (s && (geomModes & ZTSTATS_GEOM_GSETS)) {
        tris = (int)s->geom.w[ZTSG_TRIS];
        verts = (int)s->geom.w[ZTSG_VERTS];
        str.add(" tris=%4d verts=%4d ", tris, verts);
    }
    white();
    str.draw(g.textX, headerY);

    if (g.mask != 0 && s != NULL) {
        const unsigned int m = g.mask;
        // The optional parts are settled once here. The height N, the section table and the
        // drawing calls all use these flags, so the space reserved fits what is drawn.
        const bool state = (m & kGeom) && (geomModes & ZTSTATS_GEOM_MODES);
        const bool xform = (m & kGeom) && (geomModes & ZTSTATS_GEOM_XFORMS);
        const bool strips = (m & kGeom) && (geomModes & ZTSTATS_GEOM_TSTRIP_LENGTHS) &&
                            tris > 0 && s->geom.w[ZTSG_STRIP_HIST] > 0.0f;
        const bool callig = (m & kCallig) && parentChan && parentChan->nb_getCurCallig();
        const bool texHist = (m & kTexLoad) &&
                             (zt_getEMode(ZTSTATS_CLASS_TEXLOAD) & ZTSTATS_TEXLOAD_SIZES) &&
                             s->texLoads.w[ZTST_MAX_TEXELS] > 0.0f;
        const bool wide = g.width > 800.0f;
        const bool timesHist = (zt_getEMode(ZTFSTATS_TIMES) & ZTFSTATS_TIMES_HIST) != 0;
        const bool bottleneck =
            (m & kGfxPipe) && (zt_getMode(ZTSTATS_CLASS_GFXPIPE) & ZTSTATS_GFXPIPE_PERCENT);

        // Counts the panel's height in rows of 22 pixels. The section table repeats the same
        // heights in pixels, for example 3.9 rows and 85.8 for the CPU class, so a change to one
        // needs the same change in the other.
        float N = 0.0f;
        if (m & kTimes)
            N += timesHist ? 6.8f : 1.3f;
        if (m & kCPU)
            N += 3.9f;
        if (m & kGeom)
            N += 5.0f;
        if (state)
            N += 4.0f;
        if (xform)
            N += 1.0f;
        if (strips)
            N += 2.9f;
        if (callig)
            N += 1.0f;
        if (m & kTexLoad)
            N += 1.3f;
        if (texHist)
            N += wide ? 6.4f : 12.8f;
        if (m & kNodes)
            N += 5.0f;
        if (m & (kNodes | kCull))
            N += 5.2f;
        if (m & kCull)
            N += 4.0f;
        if (bottleneck)
            N += 4.5f;
        if (m & kFill)
            N += 2.0f;
        // The strip for load and stress has no entry in the table; it is the 44 pixels left under
        // the last section.
        if (parentChan)
            N += 2.0f;

        const float bottomByUnits = T - 22.0f * (N + 1.0f);
        // The panel hangs 22 pixels below the channel's top and stops 11 pixels above its bottom
        // at the latest. With T = 1000 and N = 8.9 the bottom is 782.2 and the height 195.8, just
        // the 85.8 and 110 of the CPU and geometry sections.
        g.bottom = B + 11.0f > bottomByUnits ? B + 11.0f : bottomByUnits;
        g.left = L + 22.0f;
        g.right = R;
        g.top = T;
        g.height = T - 22.0f - g.bottom;
        if (g.height >= 1.0f) {
            // One pixel of the panel's height; the check above keeps the divisor at 1 or more.
            // From the next line on, the unit square is the panel and no longer the channel.
            g.yUnit = 1.0f / g.height;
            canvas.viewport((int)g.left, (int)g.bottom, (int)g.width, (int)g.height);

            Panel p{g, const_cast<ztStats *>(s), &avg, geomModes, tris, verts, 0.08f, g.textX};
            float cursor = 1.0f;
            // The times graph takes the top of the panel and is drawn by zt_drawMPGraph, so the
            // table starts below it.
            if (m & kTimes)
                cursor = 1.0f - (timesHist ? 149.6f : 28.6f) * g.yUnit;
            struct Section {
                bool on;
                float height;
            };
            // The order here is the order on the screen, and the positions are the case numbers of
            // the switch below. Adding a section means changing the table, both counts of 9 and
            // the switch together.
            const Section sections[] = {
                {(m & kCPU) != 0, 85.8f},
                {(m & kFill) != 0, 44.0f},
                {(m & kGeom) != 0,
                 110.0f + (state ? 88.0f : 0.0f) + (xform ? 22.0f : 0.0f) + (strips ? 63.8f : 0.0f)},
                {callig, 22.0f},
                {(m & kTexLoad) != 0, 28.6f + (texHist ? 22.0f * (wide ? 6.4f : 12.8f) : 0.0f)},
                {(m & kNodes) != 0, 110.0f},
                {(m & (kNodes | kCull)) != 0, 114.4f},
                {(m & kCull) != 0, 88.0f},
                {bottleneck, 99.0f},
            };
            float tops[9];
            // The positions are found before anything is drawn, because load and stress need S,
            // the bottom of the last section, and must be drawn first so that the section texts
            // lie over the stress curve.
            for (int i = 0; i < 9; i++) {
                tops[i] = cursor;
                if (sections[i].on)
                    cursor -= sections[i].height * g.yUnit;
            }
            const float S = cursor;

            // Load and stress, and the panel's frame.
            if (parentChan)
                drawLoadStress(p, parentChan, S);
            canvas.width(2.0f);
            green();
            canvas.beginPath(GL_LINE_LOOP);
            canvas.vertex(g.xUnit, g.yUnit);
            canvas.vertex(1.0f - g.xUnit, g.yUnit);
            canvas.vertex(1.0f - g.xUnit, 1.0f - g.yUnit);
            canvas.vertex(g.xUnit, 1.0f - g.yUnit);
            canvas.endPath();
            if (parentChan)
                separator(S);

            if (m & kTimes)
                zt_drawMPGraph(parentChan, &g);

            const ztStats *appCum = appStats->cum.stats;
            for (int i = 0; i < 9; i++) {
                if (!sections[i].on)
                    continue;
                separator(tops[i]);
                switch (i) {
                case 0: drawCPU(p, tops[i]); break;
                case 1: drawFill(p, tops[i], zt_getMode(ZTSTATS_CLASS_FILL)); break;
                case 2: drawGeometry(p, tops[i], state, xform, strips, appCum); break;
                // The cumulative figures come from this object here, while drawGeometry gets those
                // of the application's copy.
                case 3: drawCallig(p, tops[i], cum.stats); break;
                case 4: drawTexLoads(p, tops[i], texHist, wide); break;
                case 5: drawNodes(p, tops[i]); break;
                case 6: drawEvaluated(p, tops[i]); break;
                case 7: drawCull(p, tops[i]); break;
                case 8: drawBottleneck(p, tops[i]); break;
                }
            }
        }
    }

    canvas.end();
    ztPopMatrix();
    ztPopState();
    // These two were changed through direct GL calls or the canvas, so they are set again by hand
    // after the state is popped.
    glDepthFunc(GL_LEQUAL);
    glLineWidth(1.0f);
    // The cost goes to the statistics of the channel drawn on, which need not be this object when
    // chan is another channel. Draws that returned early are not counted.
    if (ztFrameStats *own = target->nb_getFStats()) {
        own->cur.statsDrawTime += (float)(ztGetTime() - start);
        own->cur.numStatsDraws += 1;
    }
}

// Sets batching for later overlay draws with 0 or 1 and returns the previous setting. Any other
// value, such as -1, only asks for it.
extern "C" int _ztStatsOverlayBatching(int on)
{
    const int was = batching ? 1 : 0;
    if (on == 0 || on == 1)
        batching = on == 1;
    return was;
}
