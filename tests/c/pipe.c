/* libzt's start-up, process model, stage table, rates and pipe from C:
 * start and configure, query the processes, run a stage callback, set
 * the rates, use the pipe, and have each pipe function refuse a NULL
 * pipe. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Walks through start-up in the order the library needs: process model and pipe count, then
   configuration, then stages, rates and the pipe itself. The exit status names the failed step.
   Many checks are chained with ||, so they run from left to right, and a later call in a chain may
   rely on the setting made by an earlier one. No frame is run, which keeps the frame count at 0. */
static int nullPipes = 0;
static int otherWarnings = 0;
static int stageRuns = 0;

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    /* The star and full stop after ztPipe matter: a message about a NULL ztPipeWindow* does not
       match and counts as another warning. */
    if (strstr(data->emsg, "() NULL ztPipe*.") != NULL)
        nullPipes++;
    else
        otherWarnings++;
}

static void stage(int pipe, unsigned int mask)
{
    /* Counts only the expected pipe and stage, so a call with other arguments leaves stageRuns
       short and the test fails. */
    if (pipe == 0 && mask == ZTPROC_DRAW)
        stageRuns++;
}

/* Serves as an address to set and read back; its body does nothing. */
static void swap(ztPipe *pipe, ztPipeWindow *pwin)
{
    (void)pipe;
    (void)pwin;
}

int main(void)
{
    ztPipe *pipe;
    int w = 0, h = 0, pipeOut = 0;
    ztNotifyHandler(count);

    /* The three-process model is accepted here, yet after ztConfig the model reads back as 0, and
       the cull stage reports this process's own id. */
    if (ztInit() != 1 || ztMultiprocess(ZTMP_APP_CULL_DRAW) != 1 || ztMultipipe(1) != 1)
        return 1;
    ztPhase(ZTPHASE_LOCK);
    if (ztConfig() != 1 || ztIsConfiged() != 1 || ztGetMultiprocess() != 0)
        return 2;

    if (ztGetPID(-1, ZTPROC_CULL) != (int)getpid() || ztGetStage(0, &pipeOut) != 0x1df ||
        pipeOut != -1 || ztGetPIDName(getpid()) == NULL || ztGetStageName(0, ZTPROC_DRAW) != NULL)
        return 3;

    /* Registered under pipe -1 but looked up under pipe 0, which shows that -1 reaches pipe 0 as
       well. */
    ztStageConfigFunc(-1, ZTPROC_DRAW, stage);
    if (ztGetStageConfigFunc(0, ZTPROC_DRAW) != stage || ztConfigStage(0, ZTPROC_DRAW) != 1)
        return 4;
    /* Exactly one run is expected from the request and this call together; a callback run by both
       would give 2. */
    _ztRunStageConfigFuncs();
    if (stageRuns != 1)
        return 5;

    /* Frame rates here are the video rate divided by a whole number of fields. Asking for 25 at 60
       Hz gives 60 / 25 = 2.4, taken as 2 fields, so 30 is returned. Setting 3 fields then gives 60
       / 3 = 20. */
    if (ztGetVideoRate() != 60.0f || ztFrameRate(25.0f) != 30.0f || ztGetFieldRate() != 2 ||
        ztFieldRate(3) != 1 || ztGetFrameRate() != 20.0f || ztGetPhase() != ZTPHASE_LOCK ||
        ztGetFrameCount() != 0)
        return 6;

    pipe = ztGetPipe(0);
    if (pipe == NULL || ztGetPipeClassType() == NULL || ztGetPipeQuorbId(pipe) != -1 ||
        ztGetPipeLoad(pipe) != 0.0f)
        return 7;
    ztPipeScreen(pipe, 0);
    ztGetPipeSize(pipe, &w, &h);
    if (ztGetPipeScreen(pipe) != 0 || w <= 0 || h <= 0)
        return 8;
    ztPipeWSConnectionName(pipe, "");
    ztPipeSwapFunc(pipe, swap);
    ztPipeIncrementalStateChanNum(pipe, 1);
    ztPipeTotalTexLoadTime(pipe, 2.0f);
    if (ztGetPipeSwapFunc(pipe) != swap || ztGetPipeIncrementalStateChanNum(pipe) != 1 ||
        ztGetPipeTotalTexLoadTime(pipe) != 2.0f ||
        strcmp(ztGetPipeWSConnectionName(pipe), "") != 0)
        return 9;
    /* Nothing has been added to the pipe, so counts are 0 and index 0 gives NULL. Removing a clip
       texture that is not there answers 0, which differs from the -1 for a NULL pipe checked
       below. */
    if (ztGetPipeNumChans(pipe) != 0 || ztGetPipeChan(pipe, 0) != NULL ||
        ztGetPipeNumPWins(pipe) != 0 || ztGetPipePWin(pipe, 0) != NULL ||
        ztGetPipeNumMPClipTextures(pipe) != 0 || ztGetPipeMPClipTexture(pipe, 0) != NULL ||
        ztMovePWin(pipe, 0, NULL) != -1 || ztRemoveMPClipTexturePipe(pipe, NULL) != 0)
        return 10;
    ztAddMPClipTexture(pipe, NULL);
    ztBindPipeVChans(pipe);
    ztUnbindPipePVChans(pipe);

    /* Each function refuses a NULL pipe with its warning. */
    otherWarnings = 0;
    ztPipeSwapFunc(NULL, swap);
    ztPipeScreen(NULL, 0);
    ztPipeWSConnectionName(NULL, "");
    ztPipeIncrementalStateChanNum(NULL, 0);
    ztBindPipeVChans(NULL);
    ztUnbindPipePVChans(NULL);
    ztAddMPClipTexture(NULL, NULL);
    ztPipeTotalTexLoadTime(NULL, 1.0f);
    ztGetPipeSize(NULL, &w, &h);
    /* Each getter has its own failure value, NULL or -1. The chain stops at the first wrong
       answer, so all fifteen calls run only when each one answers as expected. */
    if (ztGetPipeSwapFunc(NULL) != NULL || ztGetPipeLoad(NULL) != -1.0f ||
        ztGetPipeScreen(NULL) != -1 || ztGetPipeWSConnectionName(NULL) != NULL ||
        ztGetPipeMPClipTexture(NULL, 0) != NULL || ztGetPipeNumMPClipTextures(NULL) != -1 ||
        ztGetPipeChan(NULL, 0) != NULL || ztGetPipeNumChans(NULL) != -1 ||
        ztGetPipePWin(NULL, 0) != NULL || ztGetPipeNumPWins(NULL) != -1 ||
        ztGetPipeIncrementalStateChanNum(NULL) != -1 || ztGetPipeQuorbId(NULL) != -1 ||
        ztMovePWin(NULL, 0, NULL) != -1 || ztRemoveMPClipTexturePipe(NULL, NULL) != -1 ||
        ztGetPipeTotalTexLoadTime(NULL) != -1.0f)
        return 11;
    /* Nine plain calls and the fifteen in the condition make 24. */
    if (nullPipes != 24 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL-pipe warnings, %d others\n", nullPipes, otherWarnings);
        return 12;
    }
    return 0;
}
