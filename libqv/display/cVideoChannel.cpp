// Flat interface of ztVideoChannel.
#include <ztVideoChannel.h>

#include "runtime/capi.h"

// Opens video channels to C: a channel is built in an arena, configured through paired setters and
// getters for its window, output area, scale and modes, and then selected, applied, bound or
// unbound. Paired values such as origins, sizes and scales come back through two pointers. The
// screen channel count and the current channel belong to no single channel, so they are read
// without an object.
extern "C" ztVideoChannel *ztNewVChan(void *arena) { return new (arena) ztVideoChannel(); }

extern "C" ztType *ztGetVChanClassType(void)
{
    // init() comes first so that the class type is set up even when this is the first use of the
    // class. It runs on every call here, so it has to stay harmless when repeated.
    ztVideoChannel::init();
    return ztVideoChannel::getClassType();
}

extern "C" int ztGetNumScreenVChans(void) { return ztVideoChannel::getNumScreenVChans(); }

// Reads the global directly, so the caller gets whatever it holds at that moment, with no check on
// it.
extern "C" ztVideoChannel *ztGetCurVChan(void) { return ztCurVideoChannel; }

extern "C" void ztVChanWSWindow(ztVideoChannel *vc, ztXID w)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->setWSWindow(w);
}

extern "C" ztXID ztGetVChanWSWindow(ztVideoChannel *vc)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel, 0);
    return vc->getWSWindow();
}

extern "C" void ztGetVChanOrigin(ztVideoChannel *vc, int *x, int *y)
{
    // On a failed check x and y are not written and nothing is returned to say so; the other
    // two-pointer getters of channels behave alike.
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->getOrigin(x, y);
}

extern "C" void ztGetVChanSize(ztVideoChannel *vc, int *w, int *h)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->getSize(w, h);
}

extern "C" void ztGetVChanScreenOutputOrigin(ztVideoChannel *vc, int *x, int *y)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->getScreenOutputOrigin(x, y);
}

extern "C" void ztVChanOutputOrigin(ztVideoChannel *vc, int x, int y)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->setOutputOrigin(x, y);
}

extern "C" void ztGetVChanOutputOrigin(ztVideoChannel *vc, int *x, int *y)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->getOutputOrigin(x, y);
}

extern "C" void ztVChanOutputSize(ztVideoChannel *vc, int w, int h)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->setOutputSize(w, h);
}

extern "C" void ztGetVChanOutputSize(ztVideoChannel *vc, int *w, int *h)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->getOutputSize(w, h);
}

extern "C" void ztVChanAreaScale(ztVideoChannel *vc, float a)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->setAreaScale(a);
}

extern "C" float ztGetVChanAreaScale(ztVideoChannel *vc)
{
    // -1.0f marks a failed check; the scale itself is returned as the class gives it.
    ZT_CHECK_TYPE(vc, ztVideoChannel, -1.0f);
    return vc->getAreaScale();
}

extern "C" void ztVChanScale(ztVideoChannel *vc, float x, float y)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->setScale(x, y);
}

extern "C" void ztGetVChanScale(ztVideoChannel *vc, float *x, float *y)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->getScale(x, y);
}

extern "C" void ztVChanMinScale(ztVideoChannel *vc, float x, float y)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->setMinScale(x, y);
}

extern "C" void ztGetVChanMinScale(ztVideoChannel *vc, float *x, float *y)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->getMinScale(x, y);
}

extern "C" void ztVChanMaxScale(ztVideoChannel *vc, float x, float y)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->setMaxScale(x, y);
}

extern "C" void ztGetVChanMaxScale(ztVideoChannel *vc, float *x, float *y)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->getMaxScale(x, y);
}

extern "C" void ztGetVChanMinDeltas(ztVideoChannel *vc, int *x, int *y)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->getMinDeltas(x, y);
}

extern "C" void ztVChanFullRect(ztVideoChannel *vc)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    // Takes no rectangle from the caller, so the extent comes from the class alone.
    vc->setFullRect();
}

extern "C" void ztVChanScreen(ztVideoChannel *vc, int s)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->setScreen(s);
}

extern "C" int ztGetVChanScreen(ztVideoChannel *vc)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel, -1);
    return vc->getScreen();
}

extern "C" void ztVChanId(ztVideoChannel *vc, int id)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->setId(id);
}

extern "C" int ztGetVChanId(ztVideoChannel *vc)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel, -1);
    return vc->getId();
}

extern "C" void ztVChanMode(ztVideoChannel *vc, int mode, int on)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->setMode(mode, on);
}

extern "C" int ztGetVChanMode(ztVideoChannel *vc, int mode)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel, -1);
    return vc->getMode(mode);
}

extern "C" void ztVChanCallig(ztVideoChannel *vc, ztCalligraphic *c)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    // The second object is checked against its own class before the channel is touched, so a wrong
    // pointer never reaches setCallig().
    ZT_CHECK_ARG(c, ztCalligraphic);
    vc->setCallig(c);
}

extern "C" ztCalligraphic *ztGetVChanCallig(ztVideoChannel *vc)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel, NULL);
    return vc->getCallig();
}

extern "C" void *ztGetVChanInfo(ztVideoChannel *vc)
{
    // The information comes back untyped, so the caller has to know what to cast it to; NULL
    // stands for a failed check.
    ZT_CHECK_TYPE(vc, ztVideoChannel, NULL);
    return vc->getInfo();
}

extern "C" void ztSelectVChan(ztVideoChannel *vc)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->select();
}

extern "C" void ztApplyVChan(ztVideoChannel *vc)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->apply();
}

extern "C" void ztBindVChan(ztVideoChannel *vc)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->bind();
}

extern "C" void ztUnbindVChan(ztVideoChannel *vc)
{
    ZT_CHECK_TYPE(vc, ztVideoChannel);
    vc->unbind();
}

extern "C" int ztIsVChanBound(ztVideoChannel *vc)
{
    // There are three outcomes, not two: -1 for a failed check is nonzero, so a plain truth test
    // in C would take it for bound. Compare with > 0 to be exact.
    ZT_CHECK_TYPE(vc, ztVideoChannel, -1);
    return vc->isBound();
}

extern "C" int ztIsVChanActive(ztVideoChannel *vc)
{
    // As with the bound test, -1 counts as true in a bare condition.
    ZT_CHECK_TYPE(vc, ztVideoChannel, -1);
    return vc->isActive();
}
