// A channel's own frame statistics: made with the channel, found by id,
// released with its last copy; the culler reads their open counting
// classes. The channel's statistics hooks feed them stage by stage, and
// its upstream buffer hands the draw side's results to the application
// side.
#include <ztChannel.h>
#include <ztFrameStats.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztArena.h>

#include "channel/chan.h"
#include "cull/hooks.h"
#include "runtime/capi.h"
#include "runtime/classes.h"

#include <atomic>

namespace {

// Tells the culler which node and cull classes are open for counting; a channel without statistics
// answers 0, so nothing is counted for it.
unsigned int cullStatsMode(ztChannel *chan)
{
    const ztFrameStats *fs = chan->nb_getFStats();
    return fs ? fs->nb_getOpen(ZTFSTATS_ENDB | ZTFSTATS_ENCULL) : 0;
}

} // namespace

// The culler reaches the function above through this hook pointer rather than by name.
QV_AT_LOAD(ztFrameStatsCullHooks, _ztCullHooks.statsMode = cullStatsMode)

void ztChannel::zt_makeFrameStats(ztBuffer *buffer)
{
    // Statistics meant for a buffer other than the current one must be told so when they are
    // constructed.
    ztFrameStats *fs = buffer == _ztCurrentBuffer ? new ztFrameStats() : new ztFrameStats(buffer);
    if (fs == NULL)
        return;
    // The parent marks these statistics as the channel's own; zt_releaseFrameStats checks it
    // before letting them go.
    fs->zt_setParent(this);
    fs->nb_setClass(ZTFSTATS_ENTIMES, ZTSTATS_ON);
    fs->nb_setClassMode(ZTFSTATS_TIMES, 0xffffffffu, ZTSTATS_ON);
    fs->nb_setClassMode(ZTSTATS_CLASS_GFXPIPE, ZTSTATS_GFXPIPE_TIMES, ZTSTATS_SET);
    fs->nb_setAttr(ZTFSTATS_UPDATE_SECS, 2.0f);
    // Ids are kept instead of pointers, so that each buffer can find its own copy. At first all
    // three name the same object: the one the channel made, the one nb_getFStats reads and the one
    // the overlay shows.
    frameStats = drawStats = statsToDraw = fs->zt_getztId();
    zt_addUpdate(ZTCHAN_UPDATE_STATS);
}

void ztChannel::zt_releaseFrameStats()
{
    // The lookup has to come before the ids are reset to -1, or the object could no longer be
    // found.
    ztFrameStats *fs = _ztChanFindAnywhere<ztFrameStats>(frameStats);
    frameStats = drawStats = statsToDraw = -1;
    // Statistics that have since been given another parent are left alone.
    if (fs && fs->parent == zt_getztId()) {
        // Statistics the application keeps outlive the channel: they name
        // no channel, whatever object takes its id.
        fs->zt_setParent(NULL);
        // The parent is cleared first because fs may be gone after this call.
        fs->checkDelete();
    }
}

// Looks up drawStats, not frameStats. The type is checked before the cast because an id by itself
// does not say what kind of object it names; anything else gives NULL.
ztFrameStats *ztChannel::nb_getFStats() const
{
    ztUpdatable *fs = _ztChanAppOrCurrent(drawStats);
    return fs && fs->isOfType(ztFrameStats::getClassType()) ? static_cast<ztFrameStats *>(fs)
                                                            : NULL;
}

// Records a request and draws nothing itself. The pipe's frame count is stamped on it, and
// zt_drawDrawStats honours it just while the count is the same: a request made at frame 41 is
// ignored at 42, so the overlay must be asked for again each frame.
void ztChannel::zt_drawStats(ztFrameStats *stats)
{
    ztPipe *pipe = nb_getPipe();
    statsRequestFrame = pipe ? pipe->zt_getFrameCount() : -1;
    statsToDraw = stats ? ztGetId(stats) : -1;
    zt_addUpdate(ZTCHAN_UPDATE_FRAMES);
}

extern "C" ztFrameStats *ztGetChanFStats(const ztChannel *chan)
{
    ZT_RESOLVE(chan, ztChannel, NULL);
    return chan->nb_getFStats();
}

/* ---------------- statistics mode and overlay requests ---------------- */

int ztChannel::nb_setStatsMode(unsigned int mode, unsigned int value)
{
    if (mode == 1)
        statsMode = (int)(value & 0xffffffu);
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChanStatsMode: unknown mode 0x%x.\n", mode);
    zt_forShared(ZTCHAN_SHARE_STATS_MODE,
                 [this](ztChannel *m) { zt_copyShared(m, ZTCHAN_SHARE_STATS_MODE, this); });
    zt_addUpdate(ZTCHAN_UPDATE_STATS_MODE);
    return 1;
}

void ztChannel::nb_drawStats() { zt_drawStats(nb_getFStats()); }

// Changes which statistics are shown without stamping a frame, so it does not by itself cause a
// draw.
void ztChannel::zt_setStatsDisplayed(ztFrameStats *stats)
{
    statsToDraw = stats ? ztGetId(stats) : -1;
    zt_addUpdate(ZTCHAN_UPDATE_FRAMES);
}

void ztChannel::zt_drawDrawStats()
{
    ztPipe *pipe = nb_getPipe();
    if (pipe == NULL || statsRequestFrame != pipe->zt_getFrameCount())
        return;
    if (statsToDraw == -1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChannel::zt_updateDrawStats - NULL stats.");
        return;
    }
    ztUpdatable *fs = _ztChanAppOrCurrent(statsToDraw);
    // The object may have gone, or be of another type, since the request was made; then nothing is
    // drawn.
    if (fs && fs->isOfType(ztFrameStats::getClassType()))
        static_cast<ztFrameStats *>(fs)->zt_drawChannel(this);
}

/* ---------------- the upstream buffer ---------------- */

namespace {

// Both stages run in one process, one after the other: the lock is
// taken at once, and a lock found held is reported, never waited for.
struct UpLock {
    explicit UpLock(ztChanUpBuffer &b) : word(b.lock)
    {
        // The exchange returns the previous value, so 1 means that somebody held the lock. Acquire
        // here pairs with the release in the destructor, which makes the writes of one holder
        // visible to the next.
        if (__atomic_exchange_n(&word, 1, __ATOMIC_ACQUIRE) == 1)
            ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "ztChanUpBuffer - lock already held.");
    }
    ~UpLock() { __atomic_store_n(&word, 0, __ATOMIC_RELEASE); }
    int &word;
};

} // namespace

void ztChannel::zt_makeUpBuffers()
{
    // One culler per channel: one buffer.
    shared->numUpBuffers = 1;
    // calloc runs no constructors; its zeroed memory gives an open lock and no new statistics.
    shared->upBuffers = static_cast<ztChanUpBuffer *>(
        ztStruct::calloc((size_t)shared->numUpBuffers * sizeof(ztChanUpBuffer)));
    for (int i = 0; i < shared->numUpBuffers; i++) {
        ztChanUpBuffer &b = shared->upBuffers[i];
        // -1 keeps a buffer that was never filled from passing for frame 0.
        b.data.frame = -1;
        // Copying a block writes its counters through this pointer, so the object must exist
        // before the first fill. The reference taken here is dropped in zt_freeUpBuffers.
        b.data.stats = ztNewStats(_ztSharedArena);
        ztMemory::ref(b.data.stats);
    }
}

void ztChannel::zt_freeUpBuffers()
{
    // The counters are released before the array that holds their pointers. Resetting the count to
    // 0 afterwards makes zt_getUpBuffer return NULL and zt_fillUpstreamBuffer leave early.
    for (int i = 0; i < shared->numUpBuffers; i++)
        ztMemory::unrefDelete(shared->upBuffers[i].data.stats);
    ztStruct::free(shared->upBuffers);
    shared->upBuffers = NULL;
    shared->numUpBuffers = 0;
}

int ztChannel::zt_getNumUpBuffers() const { return shared->numUpBuffers; }

// An index out of range gives NULL; with one buffer, just 0 is valid.
ztChanUpBuffer *ztChannel::zt_getUpBuffer(int i) const
{
    return i >= 0 && i < shared->numUpBuffers ? &shared->upBuffers[i] : NULL;
}

// Runs on the draw side and leaves results for zt_updateAppStats to pick up. Nothing is written
// when the channel's draw traversal is off or no buffer exists.
void ztChannel::zt_fillUpstreamBuffer()
{
    if (nb_getTravMode(ZTTRAV_DRAW) == 0 || shared->numUpBuffers == 0)
        return;
    ztChanUpBuffer &b = shared->upBuffers[0];
    UpLock lock(b);
    if (ztFrameStats *fs = nb_getFStats()) {
        b.newStats = fs->newStats;
        if (b.newStats) {
            // Just the classes with new results are copied, so the others keep their earlier
            // figures in the buffer. The CPU class is left out.
            b.data.copy(fs->zt_getCur(), b.newStats & ~(unsigned int)ZTSTATS_CPU);
            if (fs->zt_getEMode(ZTFSTATS_TIMES) & ZTFSTATS_TIMES_HIST)
                b.swapTime = fs->swapTime;
        }
        // These two are passed on even when there are no new results, so that the application side
        // also learns of a pending clear.
        b.clearMask = fs->clearMask;
        b.dirty = fs->dirty;
    }
    // The load is handed over even for a channel without statistics.
    b.load = load;
}

void ztChannel::zt_updateAppStats(double wakeUp, double syncStart, double appEnd,
                                  int numSequences)
{
    ztChanUpBuffer *b = zt_getUpBuffer(0);
    ztFrameStats *fs = nb_getFStats();
    // b can be NULL here, when the channel has no buffers, and is passed on as such.
    if (fs)
        fs->zt_frameUpdate(wakeUp, syncStart, appEnd, numSequences, b);
    // With cull or draw in processes of their own the load would come
    // from the buffer; here the draw side computes it in place.
    if (b && (fs ? fs->processModel : 0) & 0x6)
        load = b->load;
}

/* ---------------- the draw's hooks ---------------- */

void ztChannel::zt_updateDrawStatsPreSwap(ztFrameStats *other, double swap,
                                          double chanDrawStart, double chanDrawEnd,
                                          double incStart, double incEnd, double t5)
{
    // Measured even when statistics are missing or disabled, so the draw time is always available.
    // zt_updateDrawStatsPostSwap may replace it with the statistics' own figure.
    drawTimes[0] = (float)(chanDrawEnd - chanDrawStart);
    ztFrameStats *fs = nb_getFStats();
    if (fs && fs->zt_getEnable())
        fs->zt_updateDrawPreSwap(other, swap, chanDrawStart, chanDrawEnd, drawStartTime,
                                 drawEndTime, incStart, incEnd, t5);
}

void ztChannel::zt_updateDrawStatsPostSwap()
{
    ztFrameStats *fs = nb_getFStats();
    if (fs == NULL) {
        // Without statistics the other three times are unknown and read 0, while drawTimes[0]
        // keeps the value measured before the swap.
        drawTimes[1] = drawTimes[2] = drawTimes[3] = 0.0f;
        return;
    }
    // The pipe has just swapped: its after-swap time ends the frame's
    // swap interval.
    const ztPipe *pipe = nb_getPipe();
    // The swap must be recorded before the times are fetched below, so that they include it.
    fs->zt_updateDrawPostSwap(pipe ? pipe->zt_getAfterSwap() : 0.0);
    float draw;
    fs->zt_getDrawTimes(&draw, &drawTimes[1], &drawTimes[2], &drawTimes[3]);
    // A draw time of 0 or less from the statistics does not overwrite the one measured before the
    // swap.
    if (draw > 0.0f)
        drawTimes[0] = draw;
}

void ztChannel::zt_getDrawTimes(float *t0, float *t1, float *t2, float *t3) const
{
    *t0 = drawTimes[0];
    *t1 = drawTimes[1];
    *t2 = drawTimes[2];
    *t3 = drawTimes[3];
}

void ztChannel::zt_updateAftSync(int frame, double time)
{
    ztFrameStats *fs = nb_getFStats();
    // Tests the mode in force now, unlike zt_drawPreSwapTime below, which leaves the decision to
    // the statistics.
    if (fs && fs->zt_getMode(ZTFSTATS_TIMES) != 0)
        fs->zt_updateAftSync(frame, time);
}

// Read after the draw, when the statistics have closed their classes:
// the enabled history mode decides.
void ztChannel::zt_drawPreSwapTime(double time)
{
    if (ztFrameStats *fs = nb_getFStats())
        fs->zt_drawPreSwapTime(time);
}

int ztChannel::zt_KavelStatsEnabled() const
{
    const ztFrameStats *fs = nb_getFStats();
    return fs ? fs->zt_KavelStatsEnabled() : 0;
}

// Just queues the update code, without changing any field of the channel.
void ztChannel::zt_updateFrameStats() { zt_addUpdate(ZTCHAN_UPDATE_STATS); }

/* ---------------- forwarded to the statistics ---------------- */

void ztChannel::zt_startDrawStats()
{
    // This and the following forwarders do nothing when the channel has no statistics. They make
    // no test of whether statistics are enabled, unlike zt_updateDrawStatsPreSwap.
    if (ztFrameStats *fs = nb_getFStats())
        fs->zt_startDraw();
}

void ztChannel::nb_startCullStats()
{
    if (ztFrameStats *fs = nb_getFStats())
        fs->zt_startCullStats();
}

void ztChannel::zt_updateCullStats(double updateBegin, double updateEnd, double cullBegin,
                                   double cullEnd, _ztCuller *culler)
{
    if (ztFrameStats *fs = nb_getFStats())
        fs->zt_updateCullStats(updateBegin, updateEnd, cullBegin, cullEnd, culler);
}

void ztChannel::zt_updateCullIncStats(double incBegin, double incEnd)
{
    if (ztFrameStats *fs = nb_getFStats())
        fs->zt_updateCullIncStats(incBegin, incEnd);
}

void ztChannel::nb_startLPointStats()
{
    if (ztFrameStats *fs = nb_getFStats())
        fs->zt_startLPointStats();
}

void ztChannel::zt_updateLPointStats(ztFrameStats *source, double begin, double end)
{
    if (ztFrameStats *fs = nb_getFStats())
        fs->zt_updateLPointStats(source, begin, end);
}

void ztChannel::zt_frameTimes(double frameStart, double frameEnd, int isectFrame,
                              double isectBegin, double isectEnd, int computeFrame,
                              double computeBegin, double computeEnd, int dbaseFrame,
                              double dbaseBegin, double dbaseEnd)
{
    // The intersection, compute and database stages each bring a frame number of their own, as
    // they need not finish in step with the frame being timed.
    if (ztFrameStats *fs = nb_getFStats())
        fs->zt_frameTimes(frameStart, frameEnd, isectFrame, isectBegin, isectEnd, computeFrame,
                          computeBegin, computeEnd, dbaseFrame, dbaseBegin, dbaseEnd);
}

/* ---------------- light points ---------------- */

// No light-point stage runs here, so no light-point display list
// exists: the first call says so, every call answers 1.
int ztChannel::zt_processLPoints()
{
    // One flag serves all channels, so the message appears once per process. The atomic exchange
    // lets a single caller see false even if several arrive together, and it is not reached when a
    // display list exists.
    static std::atomic<bool> told{false};
    if (lpointDList == NULL && !told.exchange(true)) {
        ztNotify(ZT_NFY_PRINT, ZT_NFY_PRINTONLY, "Cannot preprocess LightPoint Display List:\n");
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 ">>>>>>>>>>>>>>>>>>> lpoint DList does not exist\n");
    }
    return 1;
}

/* ---------------- C interface ---------------- */

extern "C" int ztChanStatsMode(ztChannel *chan, unsigned int mode, unsigned int val)
{
    ZT_RESOLVE(chan, ztChannel, 0);
    return chan->nb_setStatsMode(mode, val);
}

extern "C" void ztDrawChanStats(ztChannel *chan)
{
    ZT_RESOLVE(chan, ztChannel);
    // Just makes the request for the current frame; the drawing happens later, in
    // zt_drawDrawStats.
    chan->nb_drawStats();
}
