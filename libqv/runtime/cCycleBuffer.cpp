// Flat interface of ztCycleBuffer and ztCycleMemory.
#include <ztCycleBuffer.h>

#include "runtime/capi.h"

// Exposes the cycle buffer and cycle memory classes as C functions, each forwarding to one method
// or constructor. Functions that take an object pass it through ZT_CHECK_TYPE before using it. The
// configuration, frame and index calls go to static members, so they need no buffer.
extern "C" ztType *ztGetCMemClassType(void) { return ztCycleMemory::getClassType(); }

extern "C" ztCycleBuffer *ztGetCMemCBuffer(ztCycleMemory *cmem)
{
    ZT_CHECK_TYPE(cmem, ztCycleMemory, NULL);
    return cmem->getCBuffer();
}

extern "C" int ztGetCMemFrame(ztCycleMemory *cmem)
{
    // The third argument is -1 rather than NULL because this function returns an int.
    ZT_CHECK_TYPE(cmem, ztCycleMemory, -1);
    return cmem->getFrame();
}

extern "C" ztCycleBuffer *ztNewCBuffer(unsigned int size, void *arena)
{
    // The arena goes to operator new and the size to the constructor.
    return new (arena) ztCycleBuffer(size);
}

extern "C" ztType *ztGetCBufferClassType(void) { return ztCycleBuffer::getClassType(); }

extern "C" ztCycleMemory *ztGetCBufferCMem(ztCycleBuffer *cbuf, int i)
{
    ZT_CHECK_TYPE(cbuf, ztCycleBuffer, NULL);
    return cbuf->getCMem(i);
}

extern "C" void *ztGetCurCBufferData(ztCycleBuffer *cbuf)
{
    ZT_CHECK_TYPE(cbuf, ztCycleBuffer, NULL);
    return cbuf->getCurData();
}

extern "C" void ztCBufferChanged(ztCycleBuffer *cbuf)
{
    ZT_CHECK_TYPE(cbuf, ztCycleBuffer);
    cbuf->changed();
}

extern "C" void ztInitCBuffer(ztCycleBuffer *cbuf, const void *src)
{
    ZT_CHECK_TYPE(cbuf, ztCycleBuffer);
    cbuf->init(src);
}

extern "C" int ztCBufferConfig(int n) { return ztCycleBuffer::config(n); }
extern "C" int ztGetCBufferConfig(void) { return ztCycleBuffer::getConfig(); }
extern "C" int ztCBufferFrame(void) { return ztCycleBuffer::frame(); }
extern "C" int ztGetCBufferFrameCount(void) { return ztCycleBuffer::getFrameCount(); }
extern "C" int ztGetCurCBufferIndex(void) { return ztCycleBuffer::getCurIndex(); }
extern "C" int ztCurCBufferIndex(int i) { return ztCycleBuffer::setCurIndex(i); }
// The argument is an untyped data pointer, not an object, so no type check precedes the lookup.
extern "C" ztCycleBuffer *ztGetCBuffer(const void *data) { return ztCycleBuffer::getCBuffer(data); }
