// Destruction a frame in progress holds back: a geometry set, a string,
// a geometry state or a recorded table of indexed geometry states that
// loses its last reference while the frame runtime draws (a callback that
// deletes its geode, a set, a string, a state or a table) may still be
// named by what the frame has culled and not yet drawn. The frame runtime
// installs the hold while its frame loop runs (and holds its own objects
// that way too); the held objects are destroyed when the pass ends,
// unless something referenced them again meanwhile.
#ifndef QV_RUNTIME_HELDBACK_H
#define QV_RUNTIME_HELDBACK_H

#include <ztBase.h>

class ztMemory;

ZT_EXTERN_C_BEGIN
// Takes obj and answers 1 when it holds it for later; NULL outside a
// pass of the frame loop.
extern ZTDLLEXPORT int (*_qvHoldDestruction)(ztMemory *obj);
ZT_EXTERN_C_END

inline bool qvDestructionHeld(ztMemory *obj)
{
    return _qvHoldDestruction != NULL && _qvHoldDestruction(obj) != 0;
}

#endif
