// Statistics with every figure the overlay shows set to a fixed value, so
// that an overlay drawn from them is the same every time: every class and
// mode enabled, the strip and texture-load histograms, the bottleneck,
// six frames of stage history, and the channel's load and stress.
#ifndef ZT_TEST_OVERLAY_FIXEDSTATS_H
#define ZT_TEST_OVERLAY_FIXEDSTATS_H

#include <zt.h>
#include <ztFrameStats.h>

namespace overlaytest {

// A value for word i of a table: some whole, some fractional.
inline float figure(int i, int table) { return (float)((i * 37 + table * 11) % 97) + (i % 3) * 0.25f; }

inline void fill(float *w, int n, int table)
{
    for (int i = 0; i < n; i++)
        w[i] = figure(i, table);
}

inline void fixStatistics(ztFrameStats *fs, ztChannel *chan)
{
    fs->enable = ZTFSTATS_ENALL & ~(ZTFSTATS_ENKAVEL | ZTFSTATS_ENCALLIG);
    fs->enabledMode[ZTSTATS_CLASS_GEOMETRY] = ZTSTATS_GEOM_GSETS | ZTSTATS_GEOM_TSTRIP_LENGTHS |
                                              ZTSTATS_GEOM_ATTR_BYTES | ZTSTATS_GEOM_MODES |
                                              ZTSTATS_GEOM_XFORMS;
    fs->enabledMode[ZTSTATS_CLASS_TEXLOAD] = ZTSTATS_TEXLOAD_SIZES;
    fs->enabledMode[ZTFSTATS_TIMES] = ZTFSTATS_TIMES_HIST;
    fs->mode[ZTSTATS_CLASS_FILL] = ZTSTATS_FILL_DEPTHCMP | ZTSTATS_FILL_TRANSPARENT;
    fs->mode[ZTSTATS_CLASS_GFXPIPE] = ZTSTATS_GFXPIPE_PERCENT;
    fs->processModel = 0;
    fs->videoRate = 60.0f;

    _ztFrameStatsData &a = fs->avg;
    ztStats *s = a.stats;
    fill(s->geom.w, ZTSG_WORDS, 1);
    s->geom.w[ZTSG_TRIS] = 5000.0f;
    s->geom.w[ZTSG_VERTS] = 9000.0f;
    for (int i = 0; i < ZTSG_STRIP_HIST_WORDS; i++)
        s->geom.w[ZTSG_STRIP_HIST + i] = 40.0f * (float)(15 - i);
    fill(s->modeChange.w, ZTSM_WORDS, 2);
    fill(s->state.w, ZTSS_WORDS, 3);
    fill(s->xform.w, ZTSX_WORDS, 4);
    fill(s->fill.w, ZTSF_WORDS, 5);
    fill(s->cpu.w, ZTSU_WORDS, 6);
    fill(s->texLoads.w, ZTST_WORDS, 7);
    s->texLoads.w[ZTST_MIN_WIDTH] = 16.0f;
    s->texLoads.w[ZTST_MAX_WIDTH] = 512.0f;
    s->texLoads.w[ZTST_MAX_TEXELS] = 262144.0f;
    for (int i = 0; i < 20; i++) {
        s->texLoads.counts[i][0] = s->texLoads.counts[0][i] = (float)(i % 5);
        s->texLoads.texels[i][0] = s->texLoads.texels[0][i] = (float)(i % 7) * 1000.0f;
    }
    a.numFrames = 61;
    fill(a.gfxPipe, 9, 8);
    a.gfxPipe[5] = 20.0f;
    a.gfxPipe[6] = 45.5f;
    a.gfxPipe[7] = 30.0f;
    for (int r = 0; r < 9; r++)
        fill(a.nodeCounts[r].w, 26, 10 + r);
    a.numAppTraversed = 3.0f;
    a.numCullCallbacks = 4.0f;
    a.numDrawCallbacks = 5.0f;
    fill(a.nodeCull, 7, 20);
    fill(a.gsetCull, 7, 21);
    for (int i = 0; i < 8; i++) {
        a.times[i] = 0.001f * (float)(i + 2);
        a.misses[i] = (float)i;
    }

    // Six frames at 30 Hz, the oldest in entry 0.
    _ztFStatsHistory &h = fs->hist;
    h.numHistFrames = 6;
    h.frameNumber = 20;
    for (int r = 0; r < ZTFSTATS_NUM_HIST; r++)
        h.index[r] = 5;
    const double period = 1.0 / 30.0;
    for (int j = 0; j < 6; j++) {
        const double t = 100.0 + j * period;
        h.app[j] = {15 + j, t, t + 0.004, t + 0.010, t + period, t + period + 0.001,
                    t + period + 0.003};
        h.cull[j] = {15 + j, t + 0.011, t + 0.012, 0.0, 0.0, t + 0.012, t + 0.020};
        h.draw[j] = {14 + j, t + 0.021, t + 0.030, 0.0, 0.0, t + 0.022, t + 0.026,
                     0.0, t + 0.031, t + 0.034};
    }

    // The parent channel's load going up and down, and its stress.
    float *load = const_cast<float *>(chan->zt_getLoadRecord());
    float *stress = const_cast<float *>(chan->zt_getStressRecord());
    for (int i = 0; i < 256; i++) {
        load[i] = 0.3f + 0.05f * (float)(i % 9);
        stress[i] = 1.0f + 0.1f * (float)(i % 5);
    }
    stress[0] = 1.5f;
    ztChanStressFilter(chan, 1.0f, 0.8f, 0.9f, 2.0f, 3.0f);
}

} // namespace overlaytest

#endif
