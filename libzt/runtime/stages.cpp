// The stage table: one entry per stage (per pipe for cull, draw and light
// points), each with a configuration callback that runs once in its
// stage, in the first frame at or after the frame of its request. Every
// stage runs in the application's process, so the frame loop runs them
// all.
#include <ztInit.h>
#include <ztNotify.h>
#include <ztPipe.h>

#include "runtime/ids.h"
#include "runtime/process.h"

#include <mutex>
#include <vector>

namespace {

// A stage's callback takes one of two forms, each kept in its own slot:
// (pipe index, stage mask), or the pipe itself (passPipe).
struct StageEntry {
    unsigned int stage;
    int pipe;
    ztStageFuncType stageFunc;
    ztPipeFuncType pipeFunc;
    int requestFrame; // -1: no run pending
    int passPipe;
};

std::vector<StageEntry> stages;

constexpr unsigned int perPipeStages = ZTPROC_CULL | ZTPROC_DRAW | ZTPROC_LPOINT;

StageEntry entry(unsigned int stage, int pipe)
{
    return StageEntry{stage, pipe, NULL, NULL, -1, 0};
}

// A pipe outside the configured pipes means every pipe (-1).
int normalPipe(int pipe)
{
    return pipe >= 0 && pipe < zt::runtime.numDrawPipes ? pipe : -1;
}

bool matches(const StageEntry &e, int pipe, unsigned int stage)
{
    if ((e.stage & stage) == 0)
        return false;
    return (pipe == -1 && (e.stage & perPipeStages)) || e.pipe == pipe;
}

bool configured(const char *function)
{
    if (_ztConfiged)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Must call after ztConfig.", function);
    return false;
}

void run(StageEntry &e)
{
    if (e.requestFrame == -1 || ztGetFrameCount() < e.requestFrame)
        return;
    {
        std::lock_guard<std::mutex> guard(zt::globalLock());
        e.requestFrame = -1;
    }
    if (e.passPipe) {
        if (e.pipeFunc)
            e.pipeFunc(zt::pipe(e.pipe));
    } else if (e.stageFunc) {
        e.stageFunc(e.pipe, e.stage);
    }
}

} // namespace

void zt::makeStageTable()
{
    // Every stage runs in the application's process.
    stages.clear();
    for (unsigned int stage : {ZTPROC_APP, ZTPROC_DBASE, ZTPROC_ISECT, ZTPROC_COMPUTE})
        stages.push_back(entry(stage, -1));
    for (int p = 0; p < runtime.numDrawPipes; p++)
        for (unsigned int stage : {ZTPROC_CULL, ZTPROC_DRAW, ZTPROC_LPOINT})
            stages.push_back(entry(stage, p));
}

void zt::setStageFunc(int pipe, unsigned int stage, ztStageFuncType stageFunc,
                      ztPipeFuncType pipeFunc)
{
    if (!configured("ztStageConfigFunc"))
        return;
    pipe = normalPipe(pipe);
    for (StageEntry &e : stages) {
        if (!matches(e, pipe, stage))
            continue;
        e.stageFunc = stageFunc;
        e.pipeFunc = pipeFunc;
        e.passPipe = pipeFunc != NULL;
    }
}

extern "C" void ztStageConfigFunc(int pipe, unsigned int stage, ztStageFuncType func)
{
    zt::setStageFunc(pipe, stage, func, NULL);
}

extern "C" ztStageFuncType ztGetStageConfigFunc(int pipe, unsigned int stage)
{
    if (!configured("ztGetStageConfigFunc"))
        return NULL;
    pipe = normalPipe(pipe);
    for (const StageEntry &e : stages)
        if (e.pipe == pipe && e.stage == stage)
            return e.stageFunc;
    return NULL;
}

extern "C" int ztConfigStage(int pipe, unsigned int stage)
{
    if (!configured("ztConfigStage"))
        return -1;
    pipe = normalPipe(pipe);
    for (StageEntry &e : stages) {
        if (!matches(e, pipe, stage))
            continue;
        if (e.requestFrame != -1)
            return 0;
        std::lock_guard<std::mutex> guard(zt::globalLock());
        e.requestFrame = ztGetFrameCount();
    }
    return 1;
}

extern "C" void _ztRunStageConfigFunc(int pipe, unsigned int stage)
{
    for (StageEntry &e : stages) {
        if (e.pipe == pipe && (e.stage & stage)) {
            run(e);
            return;
        }
    }
}

extern "C" void _ztRunStageConfigFuncs(void)
{
    for (StageEntry &e : stages)
        run(e);
}
