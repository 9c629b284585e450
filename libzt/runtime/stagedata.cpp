// The intersection, compute and database stages: their callbacks and data
// blocks, their default work, their run in line inside ztFrame, and the
// pipe queries they read.
#include <ztClock.h>
#include <ztFrame.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztProcess.h>

#include "runtime/deletion.h"
#include "runtime/frame.h"
#include "runtime/process.h"

namespace {

using zt::StageCells;

// These three return references into the frame loop's state, so the setters, the getters and
// inlineProc() all work on the same cells.
StageCells &isect() { return zt::frameLoop.isect; }
StageCells &compute() { return zt::frameLoop.compute; }
StageCells &dbase() { return zt::frameLoop.dbase; }

// A block of at least `bytes` bytes, rounded up to a multiple of 4: the
// block in place while the rounded size stays.
void *allocData(StageCells &cells, int bytes, const char *function)
{
    // A refused request leaves the present block and its size as they were.
    if (bytes < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Bad byte count %d.", function, bytes);
        return NULL;
    }
    // 5 bytes become 8, and 8 stay 8. The sum is done in 64 bits because adding 3 to a count near
    // INT_MAX would overflow an int; INT_MAX itself gives 2147483648, which still fits the
    // unsigned int passed to malloc.
    const int64_t size = ((int64_t)bytes + 3) & ~(int64_t)3;
    // Asking for 6 bytes and then for 8 returns the same block with its contents kept, since both
    // round to 8.
    if (size == cells.size)
        return cells.data;
    // On a change of size the old contents are not carried over, and pointers fetched earlier go
    // stale. A request for 0 bytes just frees the block.
    if (cells.data)
        ztMemory::free(cells.data);
    cells.data = size > 0 ? ztMemory::malloc((unsigned int)size) : NULL;
    // A failed allocation records size 0, so repeating the request tries again instead of matching
    // a size that has no block.
    cells.size = cells.data ? size : 0;
    return cells.data;
}

// Whether pipe number `pipe` is a configured pipe; warns when not.
bool knownPipe(int pipe, const char *function)
{
    // ztGetPipeDrawCount() indexes lastPipeCount on the strength of this test, so that vector must
    // be as long as lastPipeFrame.
    if (pipe >= 0 && (size_t)pipe < zt::runtime.lastPipeFrame.size())
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Bad pipe number %d.", function, pipe);
    return false;
}

} // namespace

/* ---------------- callbacks and data ---------------- */

extern "C" void ztIsectFunc(ztStageDataFuncType func) { isect().func = func; }
// Gives back what was set, NULL if nothing was; the default work that inlineProc() falls back on
// is not reported.
extern "C" ztStageDataFuncType ztGetIsectFunc(void) { return isect().func; }
extern "C" void ztComputeFunc(ztStageDataFuncType func) { compute().func = func; }
extern "C" ztStageDataFuncType ztGetComputeFunc(void) { return compute().func; }
extern "C" void ztDBaseFunc(ztStageDataFuncType func) { dbase().func = func; }
extern "C" ztStageDataFuncType ztGetDBaseFunc(void) { return dbase().func; }

extern "C" void *ztAllocIsectData(int bytes)
{
    return allocData(isect(), bytes, "ztAllocIsectData");
}
extern "C" void *ztAllocComputeData(int bytes)
{
    return allocData(compute(), bytes, "ztAllocComputeData");
}
extern "C" void *ztAllocDBaseData(int bytes)
{
    return allocData(dbase(), bytes, "ztAllocDBaseData");
}

extern "C" void *ztGetIsectData(void) { return isect().data; }
extern "C" void *ztGetComputeData(void) { return compute().data; }
extern "C" void *ztGetDBaseData(void) { return dbase().data; }

// Raises a flag and nothing more. inlineProc() gives the callback its data block whether or not
// the flag is up.
extern "C" void ztPassIsectData(void) { isect().pass = 1; }
extern "C" void ztPassComputeData(void) { compute().pass = 1; }
extern "C" void ztPassDBaseData(void) { dbase().pass = 1; }

/* ---------------- default work ---------------- */

extern "C" void ztCompute(void) { terrainEval(); }

// A callback set with ztDBaseFunc() replaces this work, so it has to call ztDBase() itself if the
// stage is still to do the deletions.
extern "C" void ztDBase(void) { _ztDBaseDeletions(); }

/* ---------------- pipe queries ---------------- */

extern "C" int ztGetLastPipeFrameCount(int pipe)
{
    // A negative number is not an error here: it asks for the application's own frame count.
    if (pipe < 0)
        return _ztGetAppFrameCount();
    if (!knownPipe(pipe, "ztGetLastPipeFrameCount"))
        return -1;
    return zt::runtime.lastPipeFrame[(size_t)pipe];
}

extern "C" int ztGetPipeDrawCount(int pipe)
{
    if (!knownPipe(pipe, "ztGetPipeDrawCount"))
        return -1;
    return zt::runtime.lastPipeCount[(size_t)pipe];
}

extern "C" int ztGetPipeNum(void) { return zt::frameLoop.pipeNum; }

/* ---------------- the stages in line ---------------- */

void zt::inlineProc(unsigned int stage, ProcStats &stats)
{
    StageCells *cells;
    ztStageDataFuncType fallback;
    switch (stage) {
    case ZTPROC_ISECT:
        cells = &isect();
        fallback = NULL;
        break;
    case ZTPROC_COMPUTE:
        cells = &compute();
        fallback = [](void *) { ztCompute(); };
        break;
    case ZTPROC_DBASE:
        cells = &dbase();
        fallback = [](void *) { ztDBase(); };
        break;
    default:
        // The stage must be exactly one of the three; a mask of several ends up here too. The
        // return keeps the unset cells from being used should the notification come back.
        ztNotify(ZT_NFY_FATAL, ZT_NFY_INTERNAL, "inlineProc() BOGUS process 0x%x\n", stage);
        return;
    }
    ztStageDataFuncType func = cells->func ? cells->func : fallback;
    // Intersection has no default work. With no callback the statistics and the times of the last
    // run stay untouched.
    if (func == NULL)
        return;
    // Intersection and database stages are stamped; compute is not.
    const unsigned int stamp = stage == ZTPROC_ISECT ? 1810 : stage == ZTPROC_DBASE ? 2010 : 0;
    // An in-line run starts and ends within one frame, so both frame numbers are the same.
    stats.reportFrame = stats.startFrame = ztGetFrameCount();
    stats.beginTime = cells->begin = ztGetTime();
    if (stamp)
        kavel(stamp, frameLoop.pipeNum);
    // The block is NULL if none was allocated, and a callback has to allow for that.
    func(cells->data);
    stats.endTime = cells->end = ztGetTime();
    // The closing stamp is the opening one plus 70: 1880 for intersection, 2080 for database.
    if (stamp)
        kavel(stamp + 70, frameLoop.pipeNum);
}
