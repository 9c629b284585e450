// The draw-time handlers of the texture tokens: each calls the texture's
// immediate operation with the recorded values (a cell without a texture
// is stepped over).
#include <ztClipTexture.h>
#include <ztDispList.h>
#include <ztTexLoad.h>
#include <ztTexture.h>

#include "geoset/dlhandlers.h"

#define QV_TEX_HANDLER(name, ...)                                           \
    ZTDL_HANDLER(name, if (ztTexture *t = (ztTexture *)a[0].p) { __VA_ARGS__; })

QV_TEX_HANDLER(FORMAT_TEX, t->qv_format(1, ZTTEX_LEVEL_ALL))
// Written by no recorder: the load of load(), the cell giving the level.
QV_TEX_HANDLER(LOAD_TEX, t->qv_load(-1, -1, a[1].i))
QV_TEX_HANDLER(FILL_TEX, t->qv_subload(a[1].i, a[2].i, a[3].i, a[4].i, (unsigned int *)a[5].p,
                                       a[6].i, a[7].i, a[8].i, a[9].i, a[10].i, a[11].i,
                                       a[12].i, a[13].i))
QV_TEX_HANDLER(APPLY_TEX_LOD_BIAS, t->qv_applyLODBias(a[1].f, a[2].f, a[3].f))
QV_TEX_HANDLER(APPLY_TEX_MIN_LOD, t->qv_applyMinLOD(a[1].f))
QV_TEX_HANDLER(APPLY_TEX_MAX_LOD, t->qv_applyMaxLOD(a[1].f))
QV_TEX_HANDLER(IDLETEX, t->qv_idle())

// Texture loads: the load's apply (n texels of it, or all), then the
// release of the reference the recorder took (qv_recordReferenced), at
// the first replay only.
namespace {

void applyLoad(const DLElt *a, int n, bool partial)
{
    void *p = ztDispList::qv_referencedObject(a);
    if (p != NULL && ztMemory::isOfType(p, ztTexLoad::getClassType())) {
        if (partial)
            ((ztTexLoad *)p)->qv_apply(n);
        else
            ((ztTexLoad *)p)->qv_apply();
    }
    ztDispList::qv_releaseReferenced(a);
}

} // namespace

ZTDL_HANDLER(APPLYTLOAD, applyLoad(a, 0, false))
ZTDL_HANDLER(APPLYTLOAD_PARTIAL, applyLoad(a, a[1].i, true))

// Clip textures: the recorded centre, border, LOD range and bias, the
// virtual parameters, the centre (a cell without a clip texture is
// stepped over).
#define QV_CLIP_HANDLER(name, ...)                                          \
    ZTDL_HANDLER(name, if (ztClipTexture *c = clipOf(a)) { __VA_ARGS__; })

namespace {

ztClipTexture *clipOf(const DLElt *a)
{
    void *p = a[0].p;
    return (p != NULL && ztMemory::isOfType(p, ztClipTexture::getClassType()))
               ? (ztClipTexture *)p
               : NULL;
}

} // namespace

QV_CLIP_HANDLER(APPLYCLIPTEX, c->qv_apply(a[1].i, a[2].i, a[3].i, a[4].i, a[5].f, a[6].f,
                                          a[7].f, a[8].f, a[9].f))
QV_CLIP_HANDLER(APPLYVIRTUALCLIP, c->applyVirtualParams(a[1].i, a[2].i))
QV_CLIP_HANDLER(APPLYCLIPCENTER, c->applyCenter(a[1].i, a[2].i, a[3].i))
