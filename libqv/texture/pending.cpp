// TEMPORARY: see pending.h.
#include "texture/pending.h"

// Hands out ids counting up from 2048; releasing one does not recycle it.
static int nextId = 2048;

extern "C" int _ztNewId(ztType *, int *stamp)
{
    if (stamp)
        *stamp = 1;
    return nextId++;
}
extern "C" void _ztDelId(int, ztType *) {}
extern "C" void _ztStateForgetAttr(const void *) {}
