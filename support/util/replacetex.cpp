// Texture substitution: geometry sets that draw one texture are given
// another.
#include <ztu.h>

#include <ztGeoState.h>

#include "libqv/runtime/capi.h"

namespace {

struct Substitution {
    ztTexture *oldTex, *newTex;
};

// Replaces the old texture of a textured geometry set's state; answers
// whether the set draws the new one.
int substitute(ztGeoSet *gset, void *data)
{
    const Substitution *sub = (const Substitution *)data;
    ztGeoState *gs = ztGetGSetGState(gset);
    if (gs == NULL || ztGetGStateMode(gs, ZTSTATE_ENTEXTURE) <= 0)
        return 0;
    if (ztGetGStateAttr(gs, ZTSTATE_TEXTURE) == (void *)sub->oldTex)
        ztGStateAttr(gs, ZTSTATE_TEXTURE, sub->newTex);
    return ztGetGStateAttr(gs, ZTSTATE_TEXTURE) == (void *)sub->newTex;
}

} // namespace

extern "C" ztNode *ztuReplaceTexture(ztNode *node, ztTexture *oldTex, ztTexture *newTex, int mode)
{
    ZT_CHECK(node, ztNode, NULL);
    ZT_CHECK(oldTex, ztTexture, NULL);
    ZT_CHECK(newTex, ztTexture, NULL);
    Substitution sub = {oldTex, newTex};
    return ztuLowestCommonAncestorOfGeoSets(node, substitute, &sub, mode);
}
