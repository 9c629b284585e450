// base.vct: the base file with the number of effective levels of every
// clip texture its textured geometry uses set from the texture's virtual
// size (log2 of the largest side, at most 16).
#include <ztdplugins.h>

#include <ztClipTexture.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztu.h>

#include "common/pseudo.h"


namespace {

// floor(log2(size)) for a size of at least 1.
int intlog2(int size)
{
    int n = 0;
    while (size > 1) {
        size /= 2;
        n++;
    }
    return n;
}

int visit(ztGeoSet *gset, void *)
{
    ztGeoState *gs = ztGetGSetGState(gset);
    if (gs == NULL || !ztGetGStateMode(gs, ZTSTATE_ENTEXTURE))
        return 0;
    void *tex = ztGetGStateAttr(gs, ZTSTATE_TEXTURE);
    if (tex == NULL || !ztIsOfType(tex, ztGetClipTextureClassType()))
        return 0;
    ztClipTexture *ct = (ztClipTexture *)tex;
    int s = 0, t = 0, r = 0;
    ztGetClipTextureVirtualSize(ct, &s, &t, &r);
    const int largest = s > t ? (s > r ? s : r) : (t > r ? t : r);
    // No level count follows from a virtual size below 1.
    if (largest < 1)
        return 0;
    int n = intlog2(largest);
    if (n > 16)
        n = 16;
    const int old = ztGetClipTextureNumEffectiveLevels(ct);
    if (n != old) {
        const char *name = ztGetTexName((ztTexture *)ct);
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY,
                 "ztdLoadFile_vct: changing numEffectiveLevels of clip texture \"%s\"from %d to "
                 "%d\n",
                 name ? name : "", old, n);
        ztClipTextureNumEffectiveLevels(ct, n);
    }
    return 0;
}

} // namespace

extern "C" ztNode *ztdLoadFile_vct(const char *fileName)
{
    return ztplugin::loadAdjusted("ztdLoadFile_vct", fileName, [](ztNode *root) {
        ztuLowestCommonAncestorOfGeoSets(root, visit, NULL, ZTU_SEARCH_ALL);
    });
}
