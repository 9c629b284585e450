// The flat C interface of pipes: each function resolves the pipe to the
// current buffer's copy and forwards.
#include <ztMPClipTexture.h>
#include <ztPipe.h>
#include <ztPipeWindow.h>

#include "runtime/capi.h"

// Gives C callers a flat set of entry points over ztPipe and holds no pipe logic itself. Apart
// from the class type getter, which needs no instance, every function starts with ZT_RESOLVE,
// which re-points the local pipe variable, so the nb_ call after it acts on the resolved copy
// rather than on the caller's pointer. The macro's last argument is the result for a pipe that
// cannot be resolved: empty in void functions, NULL for pointers, -1 or -1.0f for numbers. Object
// arguments are checked after the pipe and before the forward.
extern "C" ztType *ztGetPipeClassType(void) { return ztPipe::getClassType(); }

extern "C" void ztPipeSwapFunc(ztPipe *pipe, ztPipeSwapFuncType func)
{
    // The trailing comma passes an empty failure value, which is what lets the macro leave a void
    // function; keep it.
    ZT_RESOLVE(pipe, ztPipe, );
    pipe->nb_setSwapFunc(func);
}

extern "C" ztPipeSwapFuncType ztGetPipeSwapFunc(const ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, NULL);
    return pipe->nb_getSwapFunc();
}

extern "C" float ztGetPipeLoad(const ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, -1.0f);
    return pipe->nb_getLoad();
}

// A failed resolve returns before nb_getSize runs, so *w and *h keep their old contents; callers
// should initialise them.
extern "C" void ztGetPipeSize(const ztPipe *pipe, int *w, int *h)
{
    ZT_RESOLVE(pipe, ztPipe, );
    pipe->nb_getSize(w, h);
}

extern "C" void ztPipeScreen(ztPipe *pipe, int screen)
{
    ZT_RESOLVE(pipe, ztPipe, );
    pipe->nb_setScreen(screen);
}

extern "C" int ztGetPipeScreen(const ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, -1);
    return pipe->nb_getScreen();
}

extern "C" void ztPipeWSConnectionName(ztPipe *pipe, const char *name)
{
    ZT_RESOLVE(pipe, ztPipe, );
    pipe->nb_setWSConnectionName(name);
}

extern "C" const char *ztGetPipeWSConnectionName(const ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, NULL);
    return pipe->nb_getWSConnectionName();
}

extern "C" ztMPClipTexture *ztGetPipeMPClipTexture(const ztPipe *pipe, int i)
{
    ZT_RESOLVE(pipe, ztPipe, NULL);
    return pipe->nb_getMPClipTexture(i);
}

// With -1 as the failure value, a loop of the form i = 0; i < n runs zero times, but a caller
// using the count as a size must test for a negative first.
extern "C" int ztGetPipeNumMPClipTextures(const ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, -1);
    return pipe->nb_getNumMPClipTextures();
}

extern "C" ztChannel *ztGetPipeChan(const ztPipe *pipe, int i)
{
    ZT_RESOLVE(pipe, ztPipe, NULL);
    return pipe->nb_getChan(i);
}

extern "C" int ztGetPipeNumChans(const ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, -1);
    return pipe->nb_getNumChans();
}

extern "C" ztPipeWindow *ztGetPipePWin(const ztPipe *pipe, int i)
{
    ZT_RESOLVE(pipe, ztPipe, NULL);
    return pipe->nb_getPWin(i);
}

extern "C" int ztGetPipeNumPWins(const ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, -1);
    return pipe->nb_getNumPWins();
}

extern "C" void ztPipeIncrementalStateChanNum(ztPipe *pipe, int num)
{
    ZT_RESOLVE(pipe, ztPipe, );
    pipe->nb_setIncrementalStateChanNum(num);
}

extern "C" int ztGetPipeIncrementalStateChanNum(const ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, -1);
    return pipe->nb_getIncrementalStateChanNum();
}

extern "C" int ztGetPipeQuorbId(const ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, -1);
    return pipe->nb_getQuorbId();
}

extern "C" void ztBindPipeVChans(ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, );
    pipe->nb_bindPVChans();
}

extern "C" void ztUnbindPipePVChans(ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, );
    pipe->nb_unbindPVChans();
}

extern "C" int ztMovePWin(ztPipe *pipe, int index, ztPipeWindow *pwin)
{
    ZT_RESOLVE(pipe, ztPipe, -1);
    // A rejected pwin yields the same -1 as an unresolved pipe, so the caller cannot tell the two
    // apart.
    ZT_CHECK_ARG(pwin, ztPipeWindow, -1);
    return pipe->nb_movePWin(index, pwin);
}

extern "C" void ztAddMPClipTexture(ztPipe *pipe, ztMPClipTexture *mpct)
{
    ZT_RESOLVE(pipe, ztPipe, );
    ZT_CHECK_ARG(mpct, ztMPClipTexture);
    pipe->nb_addMPClipTexture(mpct);
}

extern "C" int ztRemoveMPClipTexturePipe(ztPipe *pipe, ztMPClipTexture *mpct)
{
    ZT_RESOLVE(pipe, ztPipe, -1);
    ZT_CHECK_ARG(mpct, ztMPClipTexture, -1);
    return pipe->nb_removeMPClipTexture(mpct);
}

extern "C" void ztPipeTotalTexLoadTime(ztPipe *pipe, float t)
{
    ZT_RESOLVE(pipe, ztPipe, );
    pipe->nb_setTotalTexLoadTime(t);
}

extern "C" float ztGetPipeTotalTexLoadTime(const ztPipe *pipe)
{
    ZT_RESOLVE(pipe, ztPipe, -1.0f);
    return pipe->nb_getTotalTexLoadTime();
}
