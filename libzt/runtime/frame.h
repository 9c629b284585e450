// The frame loop's process-wide state and the steps of a frame that live
// in separate files: the X-event pass over the pipe windows, the stages
// run in line, and the bounded waits on the video clock.
#ifndef ZT_RUNTIME_FRAME_H
#define ZT_RUNTIME_FRAME_H

#include <ztBase.h>
#include <ztFrame.h>

#include <stdint.h>

class ztChannel;

namespace zt {

// When a stage last ran: the frame it reported and started at, and its
// begin and end times.
struct ProcStats {
    int reportFrame = -1;
    int startFrame = -1;
    double beginTime = 0.0;
    double endTime = 0.0;
};

// One of the intersection, compute and database stages: its callback,
// its data block (the rounded size) and pass flag, and the times of its
// last run.
struct StageCells {
    ztStageDataFuncType func = NULL;
    void *data = NULL;
    int64_t size = 0;
    int pass = 0;
    double begin = 0.0;
    double end = 0.0;
};

struct FrameLoop {
    int syncFlag = 0;      // ztSync ran since the last ztFrame
    int appFlag = 0;       // ztAppFrame ran since the last ztSync
    double wakeUp = 0.0;   // end of the previous ztFrame
    double afterFrame = 0.0;
    // The next frame boundary on the monotonic clock, in nanoseconds (-1:
    // none yet), when no video clock paces the frames.
    int64_t nextBoundary = -1;
    int lastV = -1;        // the video clock after the previous swap
    int initPipes = 1;     // the first ztFrame sets the pipes up
    int cBufIndex = 0;     // the application's cycle-buffer copy (one copy here)
    double frameTimeStamp = 0.0;
    double frameTimeOffset = 0.0;
    ztFlux *frameTimeFlux = NULL;
    StageCells isect, compute, dbase;
    ProcStats isectStats, computeStats, dbaseStats;
    int pipeNum = 0;       // the pipe number of this process
};

// Made at load, never released.
extern ZTDLLEXPORT FrameLoop &frameLoop;

// The X-event pass: per pipe, the queued events of its application
// connection up to the first one of its pipe windows takes; then every
// pipe window updates.
ZT_HIDDEN void updatePWins();
// Runs one of ZTPROC_ISECT, ZTPROC_COMPUTE and ZTPROC_DBASE in line,
// timing it into its cells and `stats`.
ZT_HIDDEN void inlineProc(unsigned int stage, ProcStats &stats);
// Kavel stage events: the stages' while some frame statistics have the
// Kavel class open, a channel's while its own statistics do.
ZT_HIDDEN void kavel(unsigned int event, int pipe = -1);
ZT_HIDDEN void kavelChan(unsigned int event, int pipe, ztChannel *chan);
// Without a video clock, the swap of a frame paced by the frame loop
// (FLOAT, LOCK) waits for the boundary that ends the frame, as a swap
// locked to the video retrace would: frames then show, and ztFrame
// returns, a frame period apart however long their cull and draw took.
ZT_HIDDEN void swapAtBoundary();

// Watches one wait on the video clock: the wait is to end when the clock
// answers a negative count or has not moved for two frame periods of
// `fields` fields. The first such end of a run of them is reported; a
// wait that ends normally starts a new run.
class ZT_HIDDEN VClockWatch {
public:
    VClockWatch(const char *who, int fields);
    // Whether the wait may go on after the clock read v.
    bool counting(int v);
    // The wait reached its boundary.
    void reached();

private:
    const char *who;
    double limit;    // two frame periods, in seconds
    int last;        // the previous reading
    double since;    // when the clock last moved
};

} // namespace zt

// A pause of the pipe's phase wait: one 10-ms tick, or with ZTSPINCOUNT
// (a count of 0 or more) that many yields over and over until `seconds`
// have passed.
extern "C" ZTDLLEXPORT void _ztNap(double seconds);

#endif
