// The graphics state of a window's context, what the graphics state asks
// of the window subsystem, and what the window code asks of classes that
// come later (statistics).
#include "display/display.h"
#include "state/hooks.h"

#include <ztMemory.h>
#include <ztState.h>
#include <ztStats.h>

// ---- graphics state -------------------------------------------------

ztState *qvStateNew(void *arena) { return new (arena) ztState(); }

// The new state uses the GL name space (display lists, textures) of the
// share group's first window: ztState::attach(other) makes `other` use
// the name space of the state it is called on.
void qvStateAttach(ztState *state, ztState *to)
{
    if (state && to)
        to->attach(state);
}

void qvStateSelect(ztState *state)
{
    if (state)
        state->qv_select();
}

// Forces the whole state into the context, so that the shadow state and
// OpenGL agree from the first frame.
void qvStateLoad(ztState *state)
{
    if (state)
        state->qv_load(1);
}

// A state that dies clears the current-state globals itself when it was
// current.
void qvStateRelease(ztState *state)
{
    if (state)
        ztMemory::unrefDelete((void *)state);
}

namespace {

unsigned int gfxFeatures() { return (unsigned int)_ztGetGfxType(); }

// Every window of this platform is an RGBA window.
int curWindow(float *offsetUnit, int *colorIndex)
{
    if (ztCurWindow == NULL)
        return 0;
    if (offsetUnit)
        *offsetUnit = ztCurWindow->qv_getDisplaceBias();
    if (colorIndex)
        *colorIndex = 0;
    return 1;
}

// The fog constants of the graphics type, determined first when needed.
void fogConstants(float *kExp, float *kExp2)
{
    _ztGetGfxType();
    *kExp = _ztCurGfxType.fogExpScale;
    *kExp2 = _ztCurGfxType.fogExp2Scale;
}

struct InstallStateHooks {
    InstallStateHooks()
    {
        _qvStateHooks.gfxFeatures = gfxFeatures;
        _qvStateHooks.curWindow = curWindow;
        _qvStateHooks.fogConstants = fogConstants;
    }
} installStateHooks;

} // namespace

// ---- statistics -----------------------------------------------------
// The stencil bits the statistics display uses for depth complexity
// (the statistics object's hardware attribute 1).
int qvStatsDepthComplexityBits() { return (int)ztStats::getHwAttr(ZTSTATS_HW_DC_BITS); }

// The calligraphic value block of a statistics object (five floats).
float *qvStatsCalligBlock(ztStats *s) { return s->callig.w; }
