// The flat C interface of pipe video channels.
#include <ztPipeVideoChannel.h>
#include <ztPipeWindow.h>

#include "runtime/capi.h"

// Forwards C calls to ztPipeVideoChannel, one nb_ method per function, and also creates the
// channels. ztNewPVChan checks its pipe and hands it to the constructor, while the functions that
// take a channel first swap pvc for the copy that ZT_RESOLVE finds. Results come back as the
// return value or, for pairs and the six stress filter terms, through the caller's pointers. When
// the channel cannot be resolved, the value-returning functions give NULL, 0, -1 or -1.0f, and the
// void ones leave without forwarding, so no setter reports whether it took effect.
extern "C" ztPipeVideoChannel *ztNewPVChan(ztPipe *pipe)
{
    ZT_CHECK_ARG(pipe, ztPipe, NULL);
    return new ztPipeVideoChannel(pipe);
}

extern "C" ztType *ztGetPVChanClassType(void) { return ztPipeVideoChannel::getClassType(); }

extern "C" void ztPVChanMode(ztPipeVideoChannel *pvc, int mode, int value)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setMode(mode, value);
}

// Failure shares one int with the mode's own values, so -1 means an unresolved channel only for
// modes that cannot hold -1 themselves.
extern "C" int ztGetPVChanMode(ztPipeVideoChannel *pvc, int mode)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, -1);
    return pvc->nb_getMode(mode);
}

extern "C" void ztPVChanWSWindow(ztPipeVideoChannel *pvc, ztXID window)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setWSWindow(window);
}

extern "C" ztXID ztGetPVChanWSWindow(ztPipeVideoChannel *pvc)
{
    // X uses 0 (None) for no window, so it serves as the failure value for an id type, where -1
    // would look like a real id.
    ZT_RESOLVE(pvc, ztPipeVideoChannel, 0);
    return pvc->nb_getWSWindow();
}

extern "C" void ztPVChanCallig(ztPipeVideoChannel *pvc, ztCalligraphic *callig)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    // Checking after the resolve means nb_setCallig runs only when both objects are accepted; on a
    // rejected callig the channel keeps the one it has.
    ZT_CHECK_ARG(callig, ztCalligraphic);
    pvc->nb_setCallig(callig);
}

extern "C" ztCalligraphic *ztGetPVChanCallig(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, NULL);
    return pvc->nb_getCallig();
}

// Only nb_getOrigin writes x and y, so after a failed resolve they still hold the caller's old
// values. The same goes for the other getters here that answer through pointers.
extern "C" void ztGetPVChanOrigin(ztPipeVideoChannel *pvc, int *x, int *y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getOrigin(x, y);
}

extern "C" void ztGetPVChanSize(ztPipeVideoChannel *pvc, int *w, int *h)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getSize(w, h);
}

extern "C" void ztGetPVChanMinDeltas(ztPipeVideoChannel *pvc, int *dx, int *dy)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getMinDeltas(dx, dy);
}

// Read-only through this interface: the plain output origin has a setter, ztPVChanOutputOrigin,
// but the screen output origin has none.
extern "C" void ztGetPVChanScreenOutputOrigin(ztPipeVideoChannel *pvc, int *x, int *y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getScreenOutputOrigin(x, y);
}

extern "C" void ztPVChanOutputOrigin(ztPipeVideoChannel *pvc, int x, int y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setOutputOrigin(x, y);
}

extern "C" void ztGetPVChanOutputOrigin(ztPipeVideoChannel *pvc, int *x, int *y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getOutputOrigin(x, y);
}

extern "C" void ztPVChanOutputSize(ztPipeVideoChannel *pvc, int w, int h)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setOutputSize(w, h);
}

extern "C" void ztGetPVChanOutputSize(ztPipeVideoChannel *pvc, int *w, int *h)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getOutputSize(w, h);
}

extern "C" void ztPVChanAreaScale(ztPipeVideoChannel *pvc, float s)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setAreaScale(s);
}

extern "C" float ztGetPVChanAreaScale(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, -1.0f);
    return pvc->nb_getAreaScale();
}

// Both axes are set in one call. To change only one, read the pair with ztGetPVChanMinScale and
// pass the other back: going from (0.5, 0.5) to 0.25 in x means calling with 0.25, 0.5.
extern "C" void ztPVChanMinScale(ztPipeVideoChannel *pvc, float x, float y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setMinScale(x, y);
}

extern "C" void ztGetPVChanMinScale(ztPipeVideoChannel *pvc, float *x, float *y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getMinScale(x, y);
}

extern "C" void ztPVChanMaxScale(ztPipeVideoChannel *pvc, float x, float y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setMaxScale(x, y);
}

extern "C" void ztGetPVChanMaxScale(ztPipeVideoChannel *pvc, float *x, float *y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getMaxScale(x, y);
}

extern "C" void ztPVChanScale(ztPipeVideoChannel *pvc, float x, float y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setScale(x, y);
}

extern "C" void ztGetPVChanScale(ztPipeVideoChannel *pvc, float *x, float *y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getScale(x, y);
}

extern "C" void ztPVChanFullRect(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setFullRect();
}

extern "C" int ztGetPVChanScreen(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, -1);
    return pvc->nb_getScreen();
}

extern "C" void ztPVChanId(ztPipeVideoChannel *pvc, int id)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setId(id);
}

extern "C" int ztGetPVChanId(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, -1);
    return pvc->nb_getId();
}

// The result is untyped, so the compiler cannot check the caller's cast; test for NULL before
// using it.
extern "C" void *ztGetPVChanInfo(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, NULL);
    return pvc->nb_getInfo();
}

extern "C" void ztPVChanDVRMode(ztPipeVideoChannel *pvc, int mode)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setDVRMode(mode);
}

extern "C" int ztGetPVChanDVRMode(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, -1);
    return pvc->nb_getDVRMode();
}

// The six terms are all floats, so the compiler will not notice two that are swapped. Keep the
// order the same here, in ztGetPVChanStressFilter and in both nb_ calls. There is no call for a
// single term: to change one, read all six and pass the other five back.
extern "C" void ztPVChanStressFilter(ztPipeVideoChannel *pvc, float frac, float low, float high, float pipeLoadBlend, float scale, float max)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setStressFilter(frac, low, high, pipeLoadBlend, scale, max);
}

extern "C" void ztGetPVChanStressFilter(ztPipeVideoChannel *pvc, float *frac, float *low, float *high, float *pipeLoadBlend, float *scale, float *max)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getStressFilter(frac, low, high, pipeLoadBlend, scale, max);
}

extern "C" void ztPVChanStress(ztPipeVideoChannel *pvc, float stress)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setStress(stress);
}

extern "C" float ztGetPVChanStress(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, -1.0f);
    return pvc->nb_getStress();
}

// Discard a negative result before combining loads: averaging 0.8 with a failed -1.0 would give
// -0.1.
extern "C" float ztGetPVChanLoad(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, -1.0f);
    return pvc->nb_getLoad();
}

// The increase and decrease limits are four separate x, y pairs, each with its own nb_ setter and
// getter. The functions differ only in Min or Max and Inc or Dec, so check both parts of the name
// against the nb_ call when editing.
extern "C" void ztPVChanMinIncScale(ztPipeVideoChannel *pvc, float x, float y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setMinIncScale(x, y);
}

extern "C" void ztGetPVChanMinIncScale(ztPipeVideoChannel *pvc, float *x, float *y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getMinIncScale(x, y);
}

extern "C" void ztPVChanMaxIncScale(ztPipeVideoChannel *pvc, float x, float y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setMaxIncScale(x, y);
}

extern "C" void ztGetPVChanMaxIncScale(ztPipeVideoChannel *pvc, float *x, float *y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getMaxIncScale(x, y);
}

extern "C" void ztPVChanMinDecScale(ztPipeVideoChannel *pvc, float x, float y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setMinDecScale(x, y);
}

extern "C" void ztGetPVChanMinDecScale(ztPipeVideoChannel *pvc, float *x, float *y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getMinDecScale(x, y);
}

extern "C" void ztPVChanMaxDecScale(ztPipeVideoChannel *pvc, float x, float y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_setMaxDecScale(x, y);
}

extern "C" void ztGetPVChanMaxDecScale(ztPipeVideoChannel *pvc, float *x, float *y)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_getMaxDecScale(x, y);
}

extern "C" void ztSelectPVChan(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_select();
}

extern "C" void ztApplyPVChan(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_apply();
}

extern "C" void ztBindPVChan(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_bind();
}

extern "C" void ztUnbindPVChan(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, );
    pvc->nb_unbind();
}

// As -1 is nonzero, a bare if (ztIsPVChanBound(pvc)) takes the bound branch for a channel that
// could not be resolved; compare with > 0 instead. ztIsPVChanActive has the same result
// convention.
extern "C" int ztIsPVChanBound(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, -1);
    return pvc->nb_isBound();
}

extern "C" int ztIsPVChanActive(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, -1);
    return pvc->nb_isActive();
}

// The pipe is passed on just as nb_getPipe gives it. No resolve is needed here, since the pipe
// functions resolve their own pipe argument when the caller uses it.
extern "C" ztPipe *ztGetPVChanPipe(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, NULL);
    return pvc->nb_getPipe();
}

extern "C" ztPipeWindow *ztGetPVChanPWin(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, NULL);
    return pvc->nb_getPWin();
}

// Test for a negative before using the result as an index.
extern "C" int ztGetPVChanPWinIndex(ztPipeVideoChannel *pvc)
{
    ZT_RESOLVE(pvc, ztPipeVideoChannel, -1);
    return pvc->nb_getPWinIndex();
}
