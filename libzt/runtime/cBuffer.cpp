// Flat interface of ztBuffer.
#include <ztBuffer.h>
#include <ztObject.h>

#include "runtime/capi.h"

// Checks the pointers of C callers and forwards to ztBuffer's methods; a failed check leaves the
// function early, with -1 from ztGetBufferScope.
extern "C" ztBuffer *ztNewBuffer(void) { return new ztBuffer; }

extern "C" void ztBufferScope(ztBuffer *buffer, ztObject *obj, int flag)
{
    ZT_CHECK(buffer, ztBuffer);
    // Unlike the check above, this one lets a NULL obj through to setScope.
    ZT_CHECK_ARG(obj, ztObject);
    buffer->setScope(obj, flag);
}

extern "C" int ztGetBufferScope(ztBuffer *buffer, ztObject *obj)
{
    ZT_CHECK(buffer, ztBuffer, -1);
    ZT_CHECK_ARG(obj, ztObject, -1);
    return buffer->getScope(obj);
}

extern "C" void ztSelectBuffer(ztBuffer *buffer)
{
    ZT_CHECK(buffer, ztBuffer);
    buffer->select();
}

extern "C" ztBuffer *ztGetCurBuffer(void) { return _ztCurrentBuffer; }
