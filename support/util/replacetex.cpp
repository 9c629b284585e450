// Texture substitution: the geometry sets under a node that draw one
// texture are given another, and nothing outside the node changes.
#include <ztu.h>

#include <ztGeoState.h>
#include <ztNotify.h>

#include "libqv/runtime/capi.h"

#include <unordered_set>
#include <vector>

namespace {

// The texture a geometry set draws: NULL without texturing.
void *drawnTexture(ztGeoSet *gset)
{
    ztGeoState *gs = ztuGetGSetGState(gset);
    if (gs == NULL || ztGetGStateMode(gs, ZTSTATE_ENTEXTURE) <= 0)
        return NULL;
    return ztGetGStateAttr(gs, ZTSTATE_TEXTURE);
}

// The sets under the node that draw the old texture, by the state they
// draw it with (in the order the walk meets the states).
struct Users {
    ztGeoState *gstate;
    std::vector<ztGeoSet *> sets;
    bool indexed; // one of them reads it in a table
};

struct Collect {
    void *oldTex;
    std::unordered_set<ztGeoSet *> seen;
    std::vector<Users> users;
};

int collect(ztGeoSet *gset, void *data)
{
    Collect *c = static_cast<Collect *>(data);
    if (!c->seen.insert(gset).second || drawnTexture(gset) != c->oldTex)
        return 0;
    ztGeoState *gs = ztuGetGSetGState(gset);
    Users *u = NULL;
    for (Users &e : c->users)
        if (e.gstate == gs)
            u = &e;
    if (u == NULL) {
        c->users.push_back({gs, {}, false});
        u = &c->users.back();
    }
    u->sets.push_back(gset);
    u->indexed = u->indexed || ztGetGSetGStateIndex(gset) >= 0;
    return 0;
}

int drawsNew(ztGeoSet *gset, void *newTex) { return drawnTexture(gset) == newTex; }

} // namespace

extern "C" ztNode *ztuReplaceTexture(ztNode *node, ztTexture *oldTex, ztTexture *newTex, int mode)
{
    ZT_CHECK(node, ztNode, NULL);
    ZT_CHECK(oldTex, ztTexture, NULL);
    ZT_CHECK(newTex, ztTexture, NULL);
    Collect c;
    c.oldTex = oldTex;
    ztuLowestCommonAncestorOfGeoSets(node, collect, &c, mode);
    for (const Users &u : c.users) {
        // Held by these sets alone: changed in place. Otherwise they get a
        // copy of their own, and the state stays as the others have it.
        if (!u.indexed && ztGetRef(u.gstate) == (int)u.sets.size()) {
            ztGStateAttr(u.gstate, ZTSTATE_TEXTURE, newTex);
            continue;
        }
        ztGeoState *own = ztNewGState(ztGetArena(u.gstate));
        if (own == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztuReplaceTexture() Cannot allocate a ztGeoState: %zu geometry sets keep "
                     "their texture.",
                     u.sets.size());
            continue;
        }
        ztCopy(own, u.gstate);
        ztGStateAttr(own, ZTSTATE_TEXTURE, newTex);
        for (ztGeoSet *gset : u.sets)
            ztGSetGState(gset, own);
    }
    return ztuLowestCommonAncestorOfGeoSets(node, drawsNew, newTex, mode);
}
