// The flat C interface of materials: checks the material, then forwards.
#include <ztMaterial.h>
#include <ztGeoState.h>
#include <ztNotify.h>

#include "runtime/capi.h"

// Exposes materials to C callers: the functions that take a material check its type, then pass
// their arguments to one method. Side and colour tokens go through unchecked, except in
// ztGetCurMtl, which has no material to hand them to and so tests the side itself before it reads
// the global geometry state.
extern "C" ztMaterial *ztNewMtl(void *arena) { return new (arena) ztMaterial(); }

extern "C" ztType *ztGetMtlClassType(void) { return ztMaterial::getClassType(); }

extern "C" void ztMtlSide(ztMaterial *mtl, int side)
{
    ZT_CHECK_TYPE(mtl, ztMaterial);
    mtl->setSide(side);
}

extern "C" int ztGetMtlSide(const ztMaterial *mtl)
{
    ZT_CHECK_TYPE(mtl, ztMaterial, -1);
    return mtl->getSide();
}

extern "C" void ztMtlAlpha(ztMaterial *mtl, float alpha)
{
    ZT_CHECK_TYPE(mtl, ztMaterial);
    mtl->setAlpha(alpha);
}

extern "C" float ztGetMtlAlpha(const ztMaterial *mtl)
{
    // The failure value is a float here, matching the return type; ztGetMtlShininess uses the same
    // one.
    ZT_CHECK_TYPE(mtl, ztMaterial, -1.0f);
    return mtl->getAlpha();
}

extern "C" void ztMtlShininess(ztMaterial *mtl, float shininess)
{
    ZT_CHECK_TYPE(mtl, ztMaterial);
    mtl->setShininess(shininess);
}

extern "C" float ztGetMtlShininess(const ztMaterial *mtl)
{
    ZT_CHECK_TYPE(mtl, ztMaterial, -1.0f);
    return mtl->getShininess();
}

extern "C" void ztMtlColor(ztMaterial *mtl, int which, float r, float g, float b)
{
    ZT_CHECK_TYPE(mtl, ztMaterial);
    mtl->setColor(which, r, g, b);
}

extern "C" void ztGetMtlColor(const ztMaterial *mtl, int which, float *r, float *g, float *b)
{
    ZT_CHECK_TYPE(mtl, ztMaterial);
    mtl->getColor(which, r, g, b);
}

extern "C" void ztMtlColorMode(ztMaterial *mtl, int side, int mode)
{
    ZT_CHECK_TYPE(mtl, ztMaterial);
    mtl->setColorMode(side, mode);
}

extern "C" int ztGetMtlColorMode(const ztMaterial *mtl, int side)
{
    ZT_CHECK_TYPE(mtl, ztMaterial, -1);
    return mtl->getColorMode(side);
}

extern "C" void ztApplyMtl(ztMaterial *mtl)
{
    ZT_CHECK_TYPE(mtl, ztMaterial);
    mtl->apply();
}

extern "C" ztMaterial *ztGetCurMtl(int side)
{
    // Tested before the global state, so an unknown side is reported even when there is no current
    // geometry state. With a valid side and no state, the result is NULL without a warning.
    if (side != ZTMTL_FRONT && side != ZTMTL_BACK) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetCurMtl() Unknown side token %d\n", side);
        return NULL;
    }
    if (ztCurGState == NULL)
        return NULL;
    // The test above leaves two possible sides, so anything but front is back here. The field
    // itself may be NULL.
    return side == ZTMTL_FRONT ? ztCurGState->frontMtl : ztCurGState->backMtl;
}
