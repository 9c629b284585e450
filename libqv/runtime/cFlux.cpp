// Flat interface of ztFlux and ztFluxMemory.
#include <ztFlux.h>

#include "runtime/capi.h"

// Exposes ztFlux and ztFluxMemory to C in two groups. Calls on an object test it, then forward to
// the method; a bad one gives a warning and NULL, -1 or 0 where a result is due. The calls at the
// end forward to static functions: some start from a data pointer, others work on settings of the
// class as a whole, such as the frame, the default buffer count and the sync groups. These have no
// object to test, so their arguments go on as given.
extern "C" ztType *ztGetFluxMemoryClassType(void) { return ztFluxMemory::getClassType(); }

extern "C" ztFluxMemory *ztGetFluxMemory(void *data)
{
    // Data is a bare pointer, so NULL is all that can be tested. The class name void makes the
    // warning read "ztGetFluxMemory() NULL void*."
    ZT_CHECK(data, void, NULL);
    return ztFluxMemory::getFluxMemory(data);
}

extern "C" ztFlux *ztGetFluxMemoryFlux(ztFluxMemory *buffer)
{
    ZT_CHECK_TYPE(buffer, ztFluxMemory, NULL);
    return buffer->getFlux();
}

extern "C" ztFlux *ztNewFlux(unsigned int size, int numBuffers, void *arena)
{
    // size and numBuffers go to the constructor, arena to operator new.
    return new (arena) ztFlux(size, numBuffers);
}

extern "C" ztFlux *ztNewFluxInitFunc(ztFluxInitFuncType initFunc, int numBuffers, void *arena)
{
    // Picks the constructor overload that takes an initialising function in place of a size.
    return new (arena) ztFlux(initFunc, numBuffers);
}

extern "C" ztType *ztGetFluxClassType(void) { return ztFlux::getClassType(); }

extern "C" void *ztGetFluxCurData(ztFlux *flux)
{
    ZT_CHECK_TYPE(flux, ztFlux, NULL);
    return flux->getCurData();
}

extern "C" void *ztGetFluxWritableData(ztFlux *flux)
{
    ZT_CHECK_TYPE(flux, ztFlux, NULL);
    return flux->getWritableData();
}

extern "C" void *ztGetFluxBufferData(ztFlux *flux, int i)
{
    // Only the flux is tested. The index goes on as given, so its range is left to getBufferData.
    ZT_CHECK_TYPE(flux, ztFlux, NULL);
    return flux->getBufferData(i);
}

extern "C" void ztFluxMode(ztFlux *flux, int mode, int val)
{
    ZT_CHECK_TYPE(flux, ztFlux);
    flux->setMode(mode, val);
}

extern "C" int ztGetFluxMode(ztFlux *flux, int mode)
{
    ZT_CHECK_TYPE(flux, ztFlux, -1);
    return flux->getMode(mode);
}

extern "C" void ztFluxMask(ztFlux *flux, unsigned int mask)
{
    ZT_CHECK_TYPE(flux, ztFlux);
    flux->setMask(mask);
}

extern "C" unsigned int ztGetFluxMask(ztFlux *flux)
{
    // The unsigned result has no -1 to spare, so 0 answers for a bad flux as well as for an empty
    // mask.
    ZT_CHECK_TYPE(flux, ztFlux, 0);
    return flux->getMask();
}

extern "C" void ztFluxSyncGroup(ztFlux *flux, unsigned int group)
{
    ZT_CHECK_TYPE(flux, ztFlux);
    flux->setSyncGroup(group);
}

extern "C" unsigned int ztGetFluxSyncGroup(ztFlux *flux)
{
    ZT_CHECK_TYPE(flux, ztFlux, 0);
    return flux->getSyncGroup();
}

extern "C" unsigned int ztGetFluxDataSize(ztFlux *flux)
{
    // 0 marks a bad flux here, not -1 as in ztGetDPoolSize, because the result is unsigned.
    ZT_CHECK_TYPE(flux, ztFlux, 0);
    return flux->getDataSize();
}

extern "C" int ztGetFluxNumBuffers(ztFlux *flux, int type)
{
    ZT_CHECK_TYPE(flux, ztFlux, -1);
    return flux->getNumBuffers(type);
}

extern "C" ztFluxInitFuncType ztGetFluxInitFunc(ztFlux *flux)
{
    ZT_CHECK_TYPE(flux, ztFlux, NULL);
    return flux->getInitFunc();
}

extern "C" ztEngine *ztGetFluxSrcEngine(ztFlux *flux, int i)
{
    ZT_CHECK_TYPE(flux, ztFlux, NULL);
    return flux->getSrcEngine(i);
}

extern "C" int ztGetFluxNumSrcEngines(ztFlux *flux)
{
    ZT_CHECK_TYPE(flux, ztFlux, -1);
    return flux->getNumSrcEngines();
}

extern "C" ztEngine *ztGetFluxClientEngine(ztFlux *flux, int i)
{
    ZT_CHECK_TYPE(flux, ztFlux, NULL);
    return flux->getClientEngine(i);
}

extern "C" int ztGetFluxNumClientEngines(ztFlux *flux)
{
    ZT_CHECK_TYPE(flux, ztFlux, -1);
    return flux->getNumClientEngines();
}

extern "C" void ztFluxWriteComplete(ztFlux *flux)
{
    ZT_CHECK_TYPE(flux, ztFlux);
    flux->writeComplete();
}

extern "C" void ztFluxSrcChanged(ztFlux *flux)
{
    ZT_CHECK_TYPE(flux, ztFlux);
    flux->srcChanged();
}

extern "C" void ztFluxInitData(ztFlux *flux, const void *data)
{
    ZT_CHECK_TYPE(flux, ztFlux);
    flux->initData(data);
}

extern "C" void ztFluxCallDataFunc(ztFlux *flux, ztFluxDataFuncType fn, void *user)
{
    // fn and user are not tested; a NULL fn reaches callDataFunc.
    ZT_CHECK_TYPE(flux, ztFlux);
    flux->callDataFunc(fn, user);
}

extern "C" void ztFluxEvaluate(ztFlux *flux, int mask)
{
    ZT_CHECK_TYPE(flux, ztFlux);
    flux->evaluate(mask);
}

extern "C" void ztFluxEvaluateEye(ztFlux *flux, int mask, const ztVec3 *eye)
{
    ZT_CHECK_TYPE(flux, ztFlux);
    // A NULL eye is a valid call here and gives the same evaluation as ztFluxEvaluate, with no
    // warning. ztEngineEvaluateEye differs: it warns and evaluates nothing.
    if (eye)
        flux->evaluate(mask, *eye);
    else
        flux->evaluate(mask);
}

extern "C" int ztFluxDefaultNumBuffers(int n) { return ztFlux::setDefaultNumBuffers(n); }
extern "C" int ztGetFluxDefaultNumBuffers(void) { return ztFlux::getDefaultNumBuffers(); }
// A data pointer has no class to test, so NULL goes on to getFlux without the warning that
// ztGetFluxMemory gives.
extern "C" ztFlux *ztGetFlux(const void *data) { return ztFlux::getFlux(data); }
extern "C" void *ztGetFluxCurDataFromData(void *data) { return ztFlux::getCurData(data); }
// Asks from a data pointer what ztGetFluxWritableData asks of a flux, so the caller need not look
// the flux up first.
extern "C" void *ztGetFluxWritableDataFromData(void *data)
{
    return ztFlux::getWritableData(data);
}
extern "C" void ztFluxWriteCompleteFromData(void *data) { ztFlux::writeComplete(data); }
extern "C" void ztFluxFrame(int frame) { ztFlux::setFrame(frame); }
extern "C" void ztFluxKeepFrame(int frame) { ztFlux::keepFrame(frame); }
extern "C" void ztFluxShiftFrameByPID(int pid, int frame) { ztFlux::shiftFrameByPID(pid, frame); }
extern "C" int ztGetFluxFrame(void) { return ztFlux::getFrame(); }
extern "C" void ztFluxEnableSyncGroup(unsigned int group) { ztFlux::enableSyncGroup(group); }
extern "C" void ztFluxDisableSyncGroup(unsigned int group) { ztFlux::disableSyncGroup(group); }
extern "C" int ztGetFluxEnableSyncGroup(unsigned int group)
{
    return ztFlux::getEnableSyncGroup(group);
}
extern "C" void ztFluxSyncGroupReady(unsigned int group) { ztFlux::syncGroupReady(group); }
extern "C" void ztFluxSyncComplete(void) { ztFlux::syncComplete(); }
// The value returned has the type that ztFluxSyncGroup and ztFluxEnableSyncGroup take as a group;
// ztGetFluxSyncGroupName goes the other way, from group to name.
extern "C" unsigned int ztGetFluxNamedSyncGroup(const char *name)
{
    return ztFlux::getNamedSyncGroup(name);
}
extern "C" const char *ztGetFluxSyncGroupName(unsigned int group)
{
    return ztFlux::getSyncGroupName(group);
}
extern "C" int ztGetFluxNumNamedSyncGroups(void) { return ztFlux::getNumNamedSyncGroups(); }
