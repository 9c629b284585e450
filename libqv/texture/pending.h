// TEMPORARY: stand-ins for the graphics-state and graphics-type services
// the texture code calls (the graphics type is in ztGfxType.h), until their own code is merged. Removed then.
#ifndef QV_TEXTURE_PENDING_H
#define QV_TEXTURE_PENDING_H

#include <ztType.h>

extern "C" {
ZTDLLEXPORT int _ztNewId(ztType *type, int *stamp);
ZTDLLEXPORT void _ztDelId(int id, ztType *type);
ZTDLLEXPORT void _ztStateForgetAttr(const void *attr);
}

#endif
