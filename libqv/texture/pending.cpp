// TEMPORARY: see pending.h.
#include "texture/pending.h"

static int nextId = 2048;
static int texType = 0x70ed0c36 | 0x10000;

extern "C" int _ztNewId(ztType *, int *stamp)
{
    if (stamp)
        *stamp = 1;
    return nextId++;
}
extern "C" void _ztDelId(int, ztType *) {}
extern "C" void _ztStateForgetAttr(const void *) {}
extern "C" int _ztGetGfxType(void) { return 0; }
extern "C" int _ztGetTexType(void) { return texType; }
extern "C" void _ztSetTexType(int t) { texType = t; }
