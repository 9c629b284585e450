// Frame statistics collected stage by stage: the cull's counters and
// times, the draw's times before and after the swap, the application's
// close of a frame (the miss test, accumulation and, once per update
// period, averaging) and the times of the intersection, compute and
// database stages. Everything lives inside the object: nothing here
// allocates.
#include <ztFrameStats.h>
#include <ztChannel.h>
#include <ztCuller.h>
#include <ztGfxType.h>
#include <ztInit.h>
#include <ztProcess.h>

#include "stats/fstats.h"

#include <string.h>

using namespace zt;

namespace {

// Class bits lie in the low 24 bits. The mask keeps bits above them out of zt_clear, whose
// argument also carries a buffer selector such as ZTFSTATS_BUF_CUM.
const unsigned int kClassBits = 0xffffff;
// The lower sixteen class bits follow the draw: zt_frameUpdate leaves them out when it opens the
// enabled classes, and zt_startDraw opens them later, all but ZTSTATS_CPU.
const unsigned int kLowBits = 0xffff;
// The margin by which a frame may overrun its period and still be on time.
const double kMissMargin = 0.004;

bool isOpen(unsigned int open, unsigned int bit) { return (open & bit) != 0; }

// Entry 0 stays out of the sum. Callers store the result under ZTFSTATS_NODES, as the total of the
// separate node types.
float sumOfEntries(const ztFStatsValNode &r)
{
    float s = 0.0f;
    for (int i = 1; i < ZTFSTATS_NODE_TYPES; i++)
        s += r.w[i];
    return s;
}

// Adds entry 0 as well, so a caller that wants a true total writes it again from sumOfEntries
// afterwards. The source must hold ZTFSTATS_NODE_TYPES floats.
void addRecord(ztFStatsValNode &dst, const float *src)
{
    for (int i = 0; i < ZTFSTATS_NODE_TYPES; i++)
        dst.w[i] += src[i];
}

} // namespace

/* ---------------- rings ---------------- */

namespace {

// Moves ring r of h on by one entry and answers the new index.
int advance(_ztFStatsHistory &h, int r)
{
    // A ring without a length counts as one entry, which keeps the remainder below from dividing
    // by zero. An index of -1 marks an empty ring and moves to 0; with n = 4, index 3 wraps to 0.
    const int n = h.numHistFrames > 0 ? h.numHistFrames : 1;
    int &i = h.index[r];
    i = (i + 1) % n;
    // An index below -1 would leave a negative remainder, and callers use the answer directly as
    // an array subscript.
    if (i < 0)
        i = 0;
    return i;
}

} // namespace

/* ---------------- the cull ---------------- */

void ztFrameStats::zt_startCullStats()
{
    zt_open(enable & (ZTFSTATS_ENDB | ZTFSTATS_ENCULL | ZTFSTATS_ENTIMES | ZTSTATS_GEOMETRY));
}

// Takes in the results of one cull. Times are recorded only when cullBegin is positive and counts
// only when there is a culler, so either half may be left out. Most figures are added to, because
// several culls may fall into one frame; zt_frameUpdate clears them between frames.
void ztFrameStats::zt_updateCullStats(double updateBegin, double updateEnd, double cullBegin,
                                      double cullEnd, _ztCuller *culler)
{
    // Tells the next zt_frameUpdate that results are waiting and which classes they belong to.
    // This must come before zt_close at the end, while the open bits still name the classes
    // collected.
    if (open) {
        dirty |= FSTATS_DIRTY_DRAW;
        newStats |= open;
    }
    if (cullBegin > 0.0) {
        cur.counts[ZTFSTATS_STAGE_CULL] += 1.0f;
        if (isOpen(open, ZTFSTATS_ENTIMES)) {
            if (openMode[ZTFSTATS_TIMES] & ZTFSTATS_TIMES_HIST) {
                ztFStatsCullHist &e = hist.cull[advance(hist, ZTFSTATS_HIST_CULL)];
                e.frame = hist.frameNumber;
                e.updateBegin = updateBegin;
                e.updateEnd = updateEnd;
                e.cullBegin = cullBegin;
                e.cullEnd = cullEnd;
            }
            cur.times[ZTFSTATS_STAGE_CULL] +=
                (float)((updateEnd - updateBegin) + (cullEnd - cullBegin));
            cur.lastFrame[ZTFSTATS_STAGE_CULL] = (float)cur.frame;
            const double period = cur.framePeriod;
            // Two ways to miss: update and cull together outlast the period, or, where the cull
            // has no process of its own, it ends more than a period after the application's frame
            // began. With a period of 0.0167 s, an update from 0.010 and a cull ending at 0.030
            // span 0.020 s and miss. Without a known period nothing is tested.
            if (period > 0.0 && (cullEnd - updateBegin > period ||
                                 (!(processModel & 0x2) && cullEnd - cur.frameStart > period)))
                cur.misses[ZTFSTATS_STAGE_CULL] += 1.0f;
        }
    }
    if (culler) {
        if (isOpen(open, ZTFSTATS_ENDB)) {
            addRecord(cur.nodeCounts[0], culler->nodesVisible);
            addRecord(cur.nodeCounts[5], culler->zt_getNodesEvaluated());
            // Totals are worked out from the accumulated entries after the additions, so they
            // agree with the types however many culls were added.
            cur.nodeCounts[0].w[ZTFSTATS_NODES] = sumOfEntries(cur.nodeCounts[0]);
            cur.nodeCounts[5].w[ZTFSTATS_NODES] = sumOfEntries(cur.nodeCounts[5]);
            cur.numCullCallbacks += (float)culler->counters[2];
            cur.numDrawCallbacks += (float)culler->counters[1];
        }
        if (isOpen(open, ZTFSTATS_ENCULL)) {
            addRecord(cur.cullTraversed, culler->zt_getNodesTraversed());
            for (int i = 0; i < 7; i++) {
                cur.nodeCull[i] += culler->nodeIsectCounts[i];
                cur.gsetCull[i] += culler->gsetIsectCounts[i];
            }
            // Entry 0 is the sum of entries 4 to 6. It replaces what the loop has just added
            // there, so the order matters.
            cur.nodeCull[0] = cur.nodeCull[4] + cur.nodeCull[5] + cur.nodeCull[6];
            cur.gsetCull[0] = cur.gsetCull[4] + cur.gsetCull[5] + cur.gsetCull[6];
            cur.numSortedGSets += (float)culler->counters[0];
        }
        // Runs even when no counting class is open, so that counts gathered meanwhile do not turn
        // up in a later frame.
        culler->resetStatsCounts();
    }
    // With a cull process of its own, this side is finished with the database and time classes and
    // closes them. Otherwise they stay open, since the draw that follows in the same process still
    // records into them.
    zt_close((processModel & 0x2) ? ZTFSTATS_ENDB | ZTFSTATS_ENCULL | ZTFSTATS_ENTIMES | 0x1
                                  : ZTFSTATS_ENCULL | 0x1);
}

// Writes into the entry after the current one, the same one that advance will pick in the next
// zt_updateCullStats. It therefore has to run before that call; the call fills in the other fields
// and leaves incBegin and incEnd as set here.
void ztFrameStats::zt_updateCullIncStats(double incBegin, double incEnd)
{
    if (!(enabledMode[ZTFSTATS_TIMES] & ZTFSTATS_TIMES_HIST))
        return;
    const int n = hist.numHistFrames > 0 ? hist.numHistFrames : 1;
    const int i = hist.index[ZTFSTATS_HIST_CULL];
    ztFStatsCullHist &e = hist.cull[i < 0 ? 0 : (i + 1) % n];
    e.incBegin = incBegin;
    e.incEnd = incEnd;
}

void ztFrameStats::zt_appTravStats(int numNodes)
{
    if (open & ZTFSTATS_ENDB)
        cur.numAppTraversed += (float)numNodes;
}

/* ---------------- the application's close of a frame ---------------- */

void ztFrameStats::zt_frameUpdate(double appStart, double syncStart, double appEnd,
                                  int numSequences, ztChanUpBuffer *upstream)
{
    // The draw side's record is taken whatever this frame does with it.
    if (upstream && upstream->data.frame >= 0)
        upstream->data.frame = ~0;

    // The rate is looked up until a positive one is found, then kept. While it is zero,
    // zt_frameUpdate sets a period of zero and the miss tests are off.
    if (videoRate == 0.0f && _ztIsVClockInited()) {
        const float rate = ztGetVideoRate();
        if (rate > 0.0f)
            videoRate = rate;
    }
    if (newStats) {
        // Saves the finished frame before the clearing further down. CPU figures are left out
        // because they span a whole update period rather than one frame.
        prev.copy(&cur, newStats & ~(unsigned int)ZTSTATS_CPU);
        prev.stats->qv_copyModes(cur.stats);
    }
    if (dirty & (FSTATS_DIRTY_MODE | FSTATS_DIRTY_OMODE))
        zt_addUpdate(FSTATS_UPDATE_MODES);
    // The taken mark lasts for one application frame: it is dropped here and set again below only
    // if draw results were waiting.
    dirty &= ~(unsigned int)FSTATS_DIRTY_DRAW_TAKEN;
    // With nothing enabled, open or waiting, only the frame's start and the application count are
    // kept up, so that the first frame collected later has a valid start.
    if (newStats == 0 && open == 0 && enable == 0 && !(dirty & FSTATS_DIRTY_DRAW)) {
        cur.frameStart = appStart;
        cur.counts[ZTFSTATS_STAGE_APP] += 1.0f;
        zt_addUpdate(FSTATS_UPDATE_CURRENT);
        return;
    }
    // The first update period starts with the first frame collected, not
    // with the clock.
    if (lastAvgTime == 0.0)
        lastAvgTime = appStart;

    // The CPU figures are taken over whole update periods: the CPU class
    // closes at the end of each and opens again for the next (the first
    // time at the end of the first).
    bool cpuClosed = false, cpuRestart = false;
    if (dirty & FSTATS_DIRTY_DRAW) {
        // The span of an update period runs from the start of its first frame to the end of its
        // latest one. The due count below depends on both ends.
        if (cum.numFrames == 0)
            cum.frameStart = cur.frameStart;
        if (swapTime > cur.frameEnd)
            cur.frameEnd = swapTime;
        cum.frameEnd = cur.frameEnd;
        cum.numFrames++;

        // The frame missed when its swap interval, from the swap that
        // ended the frame before to its own, passed the period and margin
        // (while its own swap is not known, the interval runs to the end
        // of its draw), or when it took longer than its latency from the
        // start of its application stage to the end of its draw. Each
        // frame is tested with its own times only: a late frame counts
        // once, not again in the frame after it.
        const double period = cur.framePeriod;
        if (enabledMode[ZTFSTATS_TIMES] != 0 && period > 0.0) {
            const double total = cur.frameEnd - cur.frameStart;
            cur.times[ZTFSTATS_STAGE_TOTAL] = (float)total;
            // Latency is measured from the start of the application stage. With a period of 0.0167
            // s and separate cull and draw processes, latencyPeriod is 0.05 s, and a frame misses
            // once it takes more than 0.054 s.
            bool missed = total > cur.latencyPeriod + kMissMargin;
            if (swapTime > 0.0) {
                const double end = frameSwapTime > swapTime ? frameSwapTime : cur.frameEnd;
                // Swaps at 10.000 and 10.033 with a period of 0.0167 s lie 0.033 s apart, more
                // than the 0.0207 s allowed, so the frame missed. Swaps 0.018 s apart are still on
                // time.
                if (end - swapTime > period + kMissMargin)
                    missed = true;
            }
            if (missed)
                cur.misses[ZTFSTATS_STAGE_TOTAL] = 1.0f;
        }

        // Either limit ends the period, and a limit of zero is switched off. The frame just
        // counted is included, so updateFrames = 10 closes the period on the tenth frame.
        const bool periodEnd = (updateFrames > 0 && updateFrames <= cum.numFrames) ||
                               (updateSecs > 0.0f && appStart - lastAvgTime > updateSecs);
        if (periodEnd && (enable & ZTSTATS_CPU)) {
            cpuRestart = true;
            if ((ztStats::getHwEnable(ZTSTATS_CPU) != 0) != ((enable & ZTSTATS_CPU) != 0))
                ztStats::enableHw(ZTSTATS_CPU);
            // Closing comes before the averages are taken, so that cur.stats holds the finished
            // CPU figures. At the end of the first period the class is not yet open: nothing is
            // copied, and it is merely opened further down.
            if (open & ZTSTATS_CPU) {
                zt_close(ZTSTATS_CPU);
                cpuClosed = true;
            }
        }
        // Has to follow the miss test, so that this frame's misses enter the sums, and precede the
        // clearing of cur.
        zt_accumulate(&cur, enable & kClassBits & ~(unsigned int)ZTSTATS_CPU);

        if (periodEnd) {
            if (period > 0.0) {
                // Builds missFlags. Bit 1 says that the latest frame missed. Bit 2 says that the
                // stages explain it: application, cull or draw missed during the period, or fewer
                // frames were drawn than were due. The overlay prints a question mark when only
                // bit 1 is set.
                int flags = cur.misses[ZTFSTATS_STAGE_TOTAL] == 0.0f ? 0 : 1;
                // Whole periods spanned, plus one: the frames that should
                // have been drawn.
                const double due =
                    (double)(long long)((cum.frameEnd - cum.frameStart) / period) + 1;
                const float *m = cum.misses;
                if (m[ZTFSTATS_STAGE_APP] != 0.0f || m[ZTFSTATS_STAGE_CULL] != 0.0f ||
                    m[ZTFSTATS_STAGE_DRAW] != 0.0f || cum.counts[ZTFSTATS_STAGE_DRAW] < due)
                    flags += 2;
                cum.missFlags = flags;
            }
            avg.missFlags = cum.missFlags;
            avg.numFrames = cum.numFrames;
            avg.frameStart = cum.frameStart;
            avg.frameEnd = cum.frameEnd;
            lastAvgTime = appStart;
            zt_average(&cum, enable & kClassBits & ~(unsigned int)ZTSTATS_CPU, 0);
            // CPU figures bypass zt_accumulate and zt_average, being one measurement over the
            // whole period already, and are copied across as they are.
            if (cpuClosed)
                avg.stats->qv_copy(cur.stats, ZTSTATS_CPU);
            zt_clear(ZTFSTATS_BUF_CUM | kClassBits, 0);
            avg.numUpdates++;
            zt_addUpdate(FSTATS_UPDATE_AVERAGE);
        }
    }

    // By now these classes are saved in prev and, if a draw was waiting, added to cum. CPU is left
    // alone because its measurement runs on until the period ends.
    if (newStats)
        zt_clear(ZTFSTATS_BUF_CUR |
                     ((newStats | clearMask) & kClassBits & ~(unsigned int)ZTSTATS_CPU),
                 0);
    // Without a cull process of its own, the stages on the application's side are zeroed here once
    // a draw has been taken. Their times are built up with additions and would otherwise run on
    // from frame to frame.
    if ((dirty & FSTATS_DIRTY_DRAW) && !(processModel & 0x2)) {
        for (int s : {ZTFSTATS_STAGE_APP, ZTFSTATS_STAGE_ISECT, ZTFSTATS_STAGE_DBASE,
                      ZTFSTATS_STAGE_COMPUTE})
            cur.times[s] = cur.counts[s] = cur.misses[s] = 0.0f;
    }
    newStats = enable;
    cur.frameStart = appStart;
    // Belongs after the clearing above, which would wipe the new frame's count.
    cur.counts[ZTFSTATS_STAGE_APP] += 1.0f;
    if (dirty & FSTATS_DIRTY_DRAW)
        dirty = (dirty & ~(unsigned int)FSTATS_DIRTY_DRAW) | FSTATS_DIRTY_DRAW_TAKEN;

    if (isOpen(open, ZTFSTATS_ENDB)) {
        struct {
            float *counters;
            unsigned int bit;
            int record;
        } const library[2] = {{_ztCleanCountPtr, ZTFSTATS_DB_CLEAN, 1},
                              {_ztUpdateCountPtr, ZTFSTATS_DB_UPDATE, 2}};
        for (int r : {1, 2, 8})
            cur.nodeCounts[r].w[ZTFSTATS_NODES] = 0.0f;
        // The library keeps running counters. Each set is copied over its record, not added, and
        // then zeroed, so that a record holds just the work done since the last reading. A set
        // without a pointer, or whose mode bit is off, keeps its counters untouched.
        for (const auto &l : library) {
            if (l.counters == NULL || !(openMode[ZTFSTATS_DB] & l.bit))
                continue;
            ztFStatsValNode &rec = cur.nodeCounts[l.record];
            memcpy(rec.w, l.counters, sizeof rec.w);
            memset(l.counters, 0, sizeof rec.w);
            rec.w[ZTFSTATS_NODES] = sumOfEntries(rec);
        }
        zt_addUpdate(FSTATS_UPDATE_CURRENT);
    }

    // Ends the database and time classes for the old frame before opening them for the new one.
    // The tests that follow see the classes of the new frame.
    zt_close(ZTFSTATS_ENDB | ZTFSTATS_ENTIMES);
    zt_open(enable & ~kLowBits);

    if (isOpen(open, ZTFSTATS_ENTIMES)) {
        if (videoRate > 0.0f) {
            // The period in seconds is fields per frame over the video rate: 2 fields at 60 Hz
            // give 0.033 s. Latency allows one period, plus one for a separate cull process and
            // one for a separate draw process, here up to 0.1 s.
            cur.framePeriod = (float)ztGetFieldRate() / videoRate;
            cur.latencyPeriod = cur.framePeriod;
            if (processModel & 0x2)
                cur.latencyPeriod += cur.framePeriod;
            if (processModel & 0x4)
                cur.latencyPeriod += cur.framePeriod;
        } else {
            cur.framePeriod = 0.0f;
        }
        cur.lastFrame[ZTFSTATS_STAGE_APP] = (float)hist.frameNumber;
        if (openMode[ZTFSTATS_TIMES] & ZTFSTATS_TIMES_HIST) {
            ztFStatsAppHist &e = hist.app[advance(hist, ZTFSTATS_HIST_APP)];
            // Ring entries are used again, so the old contents are wiped. frameStart and frameEnd
            // stay zero until zt_frameTimes fills them in.
            memset(&e, 0, sizeof e);
            e.frame = hist.frameNumber;
            e.appStart = appStart;
            e.syncStart = syncStart;
            e.appEnd = appEnd;
        }
        // Covers the work up to appEnd only. zt_frameTimes adds the stretch after the sync and the
        // side stages.
        cur.times[ZTFSTATS_STAGE_APP] += (float)(appEnd - appStart);
    }
    cur.frame = hist.frameNumber;
    cur.counts[ZTFSTATS_STAGE_TOTAL] = 0.0f;
    if (enabledMode[ZTFSTATS_DB] & ZTFSTATS_DB_EVAL)
        cur.nodeCounts[3].w[ZTFSTATS_NODE_SEQUENCES] += (float)numSequences;
    // Starts the next CPU measurement from zero, so the clearing goes before the opening.
    if (cpuRestart && (enable & ZTSTATS_CPU)) {
        zt_clear(ZTFSTATS_BUF_CUR | ZTSTATS_CPU, 0);
        zt_open(ZTSTATS_CPU);
        zt_addUpdate(FSTATS_UPDATE_MODES);
    }
    zt_addUpdate(FSTATS_UPDATE_CURRENT);
}

// Completes the frame that zt_frameUpdate began: records the intersection, compute and database
// stages, then closes the application's time. It relies on the APP entry made there being the
// current one.
void ztFrameStats::zt_frameTimes(double frameStart, double frameEnd, int isectFrame,
                                 double isectBegin, double isectEnd, int computeFrame,
                                 double computeBegin, double computeEnd, int dbaseFrame,
                                 double dbaseBegin, double dbaseEnd)
{
    if (!isOpen(open, ZTFSTATS_ENTIMES))
        return;
    // A frame start of zero means none was given; the end stands in for it, which leaves an empty
    // stretch in the history.
    const double t = frameStart != 0.0 ? frameStart : frameEnd;
    const bool history = (openMode[ZTFSTATS_TIMES] & ZTFSTATS_TIMES_HIST) != 0;
    struct {
        int stage, ring;
        ztFStatsStageHist *entries;
        int frame;
        double begin, end;
    } const stages[3] = {
        {ZTFSTATS_STAGE_ISECT, ZTFSTATS_HIST_ISECT, hist.isect, isectFrame, isectBegin, isectEnd},
        {ZTFSTATS_STAGE_COMPUTE, ZTFSTATS_HIST_COMPUTE, hist.compute, computeFrame, computeBegin,
         computeEnd},
        {ZTFSTATS_STAGE_DBASE, ZTFSTATS_HIST_DBASE, hist.dbase, dbaseFrame, dbaseBegin, dbaseEnd},
    };
    for (const auto &s : stages) {
        const int i = hist.index[s.ring];
        // A stage may run slower than the application and report the same frame again. If the
        // ring's latest entry already holds that frame, its time is not added twice.
        if (i >= 0 && s.entries[i].frame == s.frame)
            continue;
        cur.times[s.stage] += (float)(s.end - s.begin);
        cur.lastFrame[s.stage] = (float)s.frame;
        cur.counts[s.stage] += 1.0f;
        if (cur.framePeriod > 0.0f)
            cur.misses[s.stage] = cur.times[s.stage] > cur.framePeriod ? 1.0f : 0.0f;
        if (history) {
            ztFStatsStageHist &e = s.entries[advance(hist, s.ring)];
            e.frame = s.frame;
            e.begin = s.begin;
            e.end = s.end;
        }
    }
    double aftSync;
    if (history) {
        const int i = hist.index[ZTFSTATS_HIST_APP];
        ztFStatsAppHist &e = hist.app[i < 0 ? 0 : i];
        e.frameStart = t;
        e.frameEnd = frameEnd;
        aftSync = e.aftSync;
    } else {
        aftSync = hist.app[0].aftSync;
    }
    // Adds the work after the sync, leaving out the wait between appEnd and aftSync. With work
    // from 0.000 to 0.004, a sync ending at 0.010 and a frame end at 0.013, the stage took 0.004 +
    // 0.003 = 0.007 s.
    cur.times[ZTFSTATS_STAGE_APP] += (float)(frameEnd - aftSync);
    cur.times[ZTFSTATS_STAGE_APP] += cur.times[ZTFSTATS_STAGE_ISECT] +
                                     cur.times[ZTFSTATS_STAGE_COMPUTE] +
                                     cur.times[ZTFSTATS_STAGE_DBASE];
    if (cur.framePeriod > 0.0f && cur.times[ZTFSTATS_STAGE_APP] > cur.framePeriod)
        cur.misses[ZTFSTATS_STAGE_APP] += 1.0f;
    zt_addUpdate(FSTATS_UPDATE_CURRENT);
}

/* ---------------- light points ---------------- */

void ztFrameStats::zt_updateLPointStats(const ztFrameStats *source, double begin, double end)
{
    cur.counts[ZTFSTATS_STAGE_LPOINT] = 1.0f;
    if (!isOpen(open, ZTFSTATS_ENTIMES))
        return;
    if (openMode[ZTFSTATS_TIMES] & ZTFSTATS_TIMES_HIST) {
        if (source && source != this) {
            // Index and entries are taken over together, before the ring moves on, so that the new
            // entry follows the latest one of the source.
            hist.index[ZTFSTATS_HIST_LPOINT] = source->hist.index[ZTFSTATS_HIST_LPOINT];
            memcpy(hist.lpoint, source->hist.lpoint, sizeof hist.lpoint);
        }
        ztFStatsStageHist &e = hist.lpoint[advance(hist, ZTFSTATS_HIST_LPOINT)];
        e.frame = hist.frameNumber;
        e.begin = begin;
        e.end = end;
    }
    cur.times[ZTFSTATS_STAGE_LPOINT] += (float)(end - begin);
    cur.lastFrame[ZTFSTATS_STAGE_LPOINT] = (float)cur.frame;
    const double period = cur.framePeriod;
    // Missed when the stage outlasts the period or ends more than a period after the frame began.
    // The flag is set rather than added, so a frame counts at most once.
    cur.misses[ZTFSTATS_STAGE_LPOINT] =
        period > 0.0 && (end - begin > period || end - cur.frameStart > period) ? 1.0f : 0.0f;
}

/* ---------------- the draw ---------------- */

namespace {

// A parent, if there is one, must be a ztChannel, since the cast does not check. Without a parent
// the answer is 0 and callers treat drawing as off.
int drawMode(const ztFrameStats *fs)
{
    const ztChannel *chan = static_cast<const ztChannel *>(fs->zt_getParent());
    return chan ? chan->nb_getTravMode(ZTTRAV_DRAW) : 0;
}

} // namespace

void ztFrameStats::zt_startDraw()
{
    if (enable == 0 || drawMode(this) == 0)
        return;
    // Fill statistics are switched off in the hardware after each draw by zt_updateDrawPreSwap, so
    // they are switched on here, before their class opens. If they are on but no longer wanted,
    // they go off.
    const bool fillEnabled = enabledMode[ZTSTATS_CLASS_FILL] != 0;
    const bool fillOn = ztStats::getHwEnable(ZTSTATS_FILL) != 0;
    if (fillEnabled && fillOn != ((enable & ZTSTATS_FILL) != 0))
        ztStats::enableHw(ZTSTATS_FILL);
    else if (fillOn && !(enable & ZTSTATS_FILL))
        ztStats::disableHw(ZTSTATS_FILL);
    if (enabledMode[ZTSTATS_CLASS_GFXPIPE] != 0 &&
        (ztStats::getHwEnable(ZTSTATS_GFXPIPE) != 0) != ((enable & ZTSTATS_GFXPIPE) != 0))
        ztStats::enableHw(ZTSTATS_GFXPIPE);
    // The scene is culled inside the draw: its counting classes open here.
    zt_open(enable & (ZTFSTATS_ENDB | ZTFSTATS_ENCULL));
    // CPU is held back because zt_frameUpdate opens and closes it over whole update periods.
    zt_open(enable &
            (ZTFSTATS_ENKAVEL | ZTFSTATS_ENTIMES | (kLowBits & ~(unsigned int)ZTSTATS_CPU)));
}

// Records the draw once its work is done but before its own swap. The swap passed in is the one
// that ended the frame before; this frame's own swap arrives through zt_updateDrawPostSwap.
void ztFrameStats::zt_updateDrawPreSwap(const ztFrameStats *source, double swap,
                                        double drawBegin, double drawEnd, double chanTimeA,
                                        double chanTimeB, double lpointBegin, double lpointEnd,
                                        double postLPoint)
{
    if (open) {
        dirty |= FSTATS_DIRTY_DRAW;
        newStats |= enable;
    }
    cur.counts[ZTFSTATS_STAGE_DRAW] = 1.0f;
    cur.counts[ZTFSTATS_STAGE_TOTAL] = 1.0f;
    cur.frameEnd = drawEnd;
    if (isOpen(open, ZTFSTATS_ENTIMES)) {
        cur.numFrames = 1;
        cur.times[ZTFSTATS_STAGE_DRAW] = (float)(drawEnd - drawBegin);
        cur.lastFrame[ZTFSTATS_STAGE_TOTAL] = cur.lastFrame[ZTFSTATS_STAGE_DRAW] = (float)cur.frame;
        prevSwapTime = swapTime;
        swapTime = swap;
        // Taken when the draw has a process of its own, or when neither cull nor draw has one.
        // With a separate cull alone, swapTimeF keeps its value.
        if ((processModel & 0x4) || !(processModel & 0x6))
            cur.swapTimeF = (float)swap;
        cur.misses[ZTFSTATS_STAGE_DRAW] =
            cur.framePeriod > 0.0f && cur.framePeriod < cur.times[ZTFSTATS_STAGE_DRAW] ? 1.0f
                                                                                       : 0.0f;
        if (openMode[ZTFSTATS_TIMES] & ZTFSTATS_TIMES_HIST) {
            if (source && source != this) {
                hist.index[ZTFSTATS_HIST_DRAW] = source->hist.index[ZTFSTATS_HIST_DRAW];
                memcpy(hist.draw, source->hist.draw, sizeof hist.draw);
            }
            // The swap that ended the frame before.
            const int i = hist.index[ZTFSTATS_HIST_DRAW];
            // The given swap completes the latest entry, so it is stored before the ring moves on.
            // An index of -1 means there is no earlier entry.
            if (i != -1)
                hist.draw[i].swap = (double)(float)swap;
            ztFStatsDrawHist &e = hist.draw[advance(hist, ZTFSTATS_HIST_DRAW)];
            const bool lpoint = lpointBegin > 0.0 && lpointEnd > 0.0;
            e.frame = hist.frameNumber;
            e.drawBegin = drawBegin;
            e.drawEnd = drawEnd;
            e.lpointBegin = lpoint ? lpointBegin : 0.0;
            e.lpointEnd = lpoint ? lpointEnd : 0.0;
            e.chanTimeA = chanTimeA;
            e.chanTimeB = chanTimeB;
            e.postLPoint = postLPoint;
            // The swap is not known yet. Zero keeps the graph from drawing a wait for it until the
            // next draw fills it in.
            e.preSwap = e.swap = 0.0;
        }
    }
    // Only classes in the low sixteen bits are closed here, and bit 0x10 among them stays open.
    // The database and time classes are left for zt_frameUpdate.
    zt_close(open & 0xffef);
    if (drawMode(this) != 0 && ztStats::getHwEnable(ZTSTATS_FILL) && (enable & ZTSTATS_FILL))
        ztStats::disableHw(ZTSTATS_FILL);
}

void ztFrameStats::zt_updateDrawPostSwap(double swap)
{
    // Without a valid swap the old value stays. zt_frameUpdate notices that it is not later than
    // swapTime and uses the end of the draw instead.
    if (swap > 0.0)
        frameSwapTime = swap;
    // Zeroed first, so that a frame without instrument readings shows no times left over from an
    // earlier one.
    cur.gfxPipeDrawTime = cur.gfxPipeTimeA = cur.gfxPipeTimeB = 0.0f;
    if (drawMode(this) == 0)
        return;
    // The graphics pipe's times, from its time stamps: they are read a
    // frame late, so these are the times of the frame before.
    ztStats *s = cur.stats;
    if (s && (newStats & ZTSTATS_GFXPIPE) && (_ztGetGfxType() & ZTGFX_INSTRUMENTS)) {
        s->qv_collect(ZTSTATS_GFXPIPE);
        const float *w = s->gfxPipe.w;
        cur.gfxPipeDrawTime = w[ZTSP_FRAME_TIME];
        cur.gfxPipeTimeA = w[ZTSP_BEGIN_TO_LAST];
        cur.gfxPipeTimeB = w[ZTSP_LAST_TO_END];
        memcpy(cur.gfxPipe, w + ZTSP_WORD4, sizeof cur.gfxPipe);
    }
    if (ztStats::getHwEnable(ZTSTATS_GFXPIPE) && (enable & ZTSTATS_GFXPIPE))
        ztStats::disableHw(ZTSTATS_GFXPIPE);
}
