// Clip-texture centring: clip-centre nodes placed above the geometry that
// uses each clip texture, and a pipe's clip texture centred on a point.
#include <ztflt.h>

#include <ztASD.h>
#include <ztChannel.h>
#include <ztClipTexture.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztLOD.h>
#include <ztLayer.h>
#include <ztMPClipTexture.h>
#include <ztMatrix.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztSequence.h>
#include <ztSwitch.h>
#include <ztTexGen.h>
#include <ztTexture.h>
#include <ztVec3.h>
#include <ztu.h>

#include <math.h>

#include <algorithm>
#include <vector>

namespace {

// What the ancestor search looks for: geometry using `gstate`, geosets'
// state indices read in `table`.
struct HomeSearch {
    ztGeoState *gstate;
    ztList *table;
};

bool sameObject(const void *a, const void *b)
{
    return a == b || (a != NULL && b != NULL && ztCompare(a, b) == 0);
}

ztClipTexture *clipTextureOf(const ztGeoState *gs)
{
    void *tex = gs != NULL ? ztGetGStateAttr(gs, ZTSTATE_TEXTURE) : NULL;
    return tex != NULL && ztIsOfType(tex, ztGetClipTextureClassType()) ? (ztClipTexture *)tex
                                                                        : NULL;
}

const char *nameOf(const ztClipTexture *ct)
{
    const char *name = ct != NULL ? ztGetTexName((const ztTexture *)ct) : NULL;
    return name != NULL ? name : "";
}

// A geoset's state: the table's entry at its index when it has one (none
// when the index lies outside the table), else its own.
ztGeoState *stateOf(ztGeoSet *gset, ztList *table)
{
    const int i = ztGetGSetGStateIndex(gset);
    if (i < 0)
        return ztGetGSetGState(gset);
    if (table == NULL || i >= ztGetNum(table))
        return NULL;
    return static_cast<ztGeoState *>(ztGet(table, i));
}

int usesState(ztNode *node, void *data)
{
    const HomeSearch *s = static_cast<const HomeSearch *>(data);
    if (ztIsOfType(node, ztGetGeodeClassType())) {
        ztGeode *geode = (ztGeode *)node;
        for (int i = 0; i < ztGetNumGSets(geode); i++) {
            ztGeoSet *gset = ztGetGSet(geode, i);
            if (gset != NULL && sameObject(stateOf(gset, s->table), s->gstate))
                return 1;
        }
        return 0;
    }
    if (ztIsOfType(node, ztGetASDClassType())) {
        ztGeoState **states = NULL;
        int n = 0;
        ztGetASDGStates((ztASD *)node, &states, &n);
        for (int i = 0; states != NULL && i < n; i++)
            if (states[i] != NULL && sameObject(states[i], s->gstate))
                return 1;
    }
    return 0;
}

ztuClipCenterNode *asCentreNode(ztNode *node)
{
    return node != NULL && ztIsOfType(node, ztuGetClipCenterNodeClassType())
               ? (ztuClipCenterNode *)node
               : NULL;
}

// Whether a centre node for `ct` sits on the first-parent path from `node`
// up to `root`: the geometry below it is centred already.
bool centredAbove(ztNode *node, ztNode *root, ztClipTexture *ct)
{
    for (int depth = 0; node != root && depth < ZTU_MAX_DEPTH; depth++) {
        if (ztGetNumParents(node) < 1)
            return false;
        node = ztGetParent(node, 0);
        ztuClipCenterNode *c = asCentreNode(node);
        if (c != NULL && sameObject(ztuGetClipCenterNodeClipTexture(c), ct))
            return true;
    }
    return false;
}

// Groups whose children can move under one new child without changing
// what is drawn: not those that choose or order their children.
bool holdsChildrenAlike(ztNode *node)
{
    return ztIsOfType(node, ztGetGroupClassType()) && !ztIsOfType(node, ztGetLODClassType()) &&
           !ztIsOfType(node, ztGetSwitchClassType()) && !ztIsOfType(node, ztGetSeqClassType()) &&
           !ztIsOfType(node, ztGetLayerClassType());
}

// The centre node takes the place of `node` in each of its parents and
// holds it.
bool placeAbove(ztuClipCenterNode *centre, ztNode *node)
{
    ztRef(node);
    while (ztGetNumParents(node) > 0)
        if (!ztReplaceChild(ztGetParent(node, 0), node, (ztNode *)centre))
            break;
    const bool held = ztGetNumParents((ztNode *)centre) > 0;
    if (held)
        ztAddChild((ztGroup *)centre, node);
    ztUnref(node);
    return held;
}

// The centre node becomes root's only child, holding root's children.
void placeBelow(ztuClipCenterNode *centre, ztGroup *root)
{
    std::vector<ztNode *> children;
    for (int i = 0; i < ztGetNumChildren(root); i++)
        children.push_back(ztGetChild(root, i));
    for (ztNode *child : children) {
        ztRef(child);
        ztRemoveChild(root, child);
        ztAddChild((ztGroup *)centre, child);
        ztUnref(child);
    }
    ztAddChild(root, (ztNode *)centre);
}

void notCentred(const char *why, ztClipTexture *ct)
{
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "%s", why);
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "   clip texture %s not centered", nameOf(ct));
}

void findHome(ztNode *root, ztList *table, ztGeoState *gs)
{
    HomeSearch search{gs, table};
    ztNode *ancestor = ztuLowestCommonAncestor(root, usesState, &search, ZTU_SEARCH_ALL);
    if (ancestor == NULL)
        return;
    ztClipTexture *ct = clipTextureOf(gs);
    if (ztuClipCenterNode *c = asCentreNode(ancestor)) {
        ztClipTexture *centred = ztuGetClipCenterNodeClipTexture(c);
        if (!sameObject(centred, ct)) {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                     "  ztuClipCenterNode already centering clip texture %s", nameOf(centred));
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "   clip texture %s not centered", nameOf(ct));
        } else {
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                     "  ztuClipCenterNode already centering clip texture %s", nameOf(ct));
        }
        return;
    }
    if (centredAbove(ancestor, root, ct)) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "  ztuClipCenterNode already centering clip texture %s", nameOf(ct));
        return;
    }
    ztTexGen *texGen = static_cast<ztTexGen *>(ztGetGStateAttr(gs, ZTSTATE_TEXGEN));
    if (texGen == NULL) {
        notCentred("  a ztTexGen is needed for clip texture centering", ct);
        return;
    }
    // Above root nothing would hold the node: it goes below, unless root
    // chooses among its children.
    const bool below = ancestor == root && holdsChildrenAlike(root);
    if (ancestor == root && !below && ztGetNumParents(root) < 1) {
        notCentred("  the root cannot hold a ztuClipCenterNode as its only child", ct);
        return;
    }
    ztuClipCenterNode *centre = ztuNewTexGenClipCenterNode();
    if (centre == NULL)
        return;
    ztuClipCenterNodeClipTexture(centre, ct);
    ztuTexGenClipCenterNodeTexGen(centre, texGen);
    if (below) {
        placeBelow(centre, (ztGroup *)root);
    } else if (!placeAbove(centre, ancestor)) {
        ztDelete(centre);
        notCentred("  the ztuClipCenterNode could not take its place", ct);
        return;
    }
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "  ztuClipCenterNode centering clip texture %s",
             nameOf(ct));
}

} // namespace

extern "C" void ztdFindClipTextureHome(ztNode *root, ztList *geostateTable)
{
    if (root == NULL || geostateTable == NULL)
        return;
    std::vector<ztGeoState *> states;
    for (int i = 0; i < ztGetNum(geostateTable); i++) {
        ztGeoState *gs = static_cast<ztGeoState *>(ztGet(geostateTable, i));
        if (clipTextureOf(gs) != NULL && std::find(states.begin(), states.end(), gs) == states.end())
            states.push_back(gs);
    }
    for (ztGeoState *gs : states)
        findHome(root, geostateTable, gs);
}

extern "C" void ztdDoClipTexture(ztChannel *chan, ztGeoState *geostate, const ztVec3 *point)
{
    if (chan == NULL || geostate == NULL || point == NULL)
        return;
    ztPipe *pipe = ztGetChanPipe(chan);
    ztTexGen *texGen = static_cast<ztTexGen *>(ztGetGStateAttr(geostate, ZTSTATE_TEXGEN));
    ztClipTexture *ct = clipTextureOf(geostate);
    if (pipe == NULL || texGen == NULL || ct == NULL)
        return;
    ztMPClipTexture *mpct = NULL;
    for (int i = 0; i < ztGetPipeNumMPClipTextures(pipe) && mpct == NULL; i++) {
        ztMPClipTexture *m = ztGetPipeMPClipTexture(pipe, i);
        if (m != NULL && sameObject(ztGetMPClipTextureClipTexture(m), ct))
            mpct = m;
    }
    if (mpct == NULL) {
        if ((mpct = ztNewMPClipTexture()) == NULL)
            return;
        ztMPClipTextureClipTexture(mpct, ct);
        ztAddMPClipTexture(pipe, mpct);
        // The channel's own place: channels alike in every setting compare
        // equal.
        int chanNum = -1;
        for (int i = 0; i < ztGetPipeNumChans(pipe) && chanNum < 0; i++)
            if (ztGetPipeChan(pipe, i) == chan)
                chanNum = i;
        ztPipeIncrementalStateChanNum(pipe, chanNum);
    }
    // Column i holds texture-generation plane i: the point goes to
    // (s, t, r) with the divide by q.
    ztMatrix planes;
    for (int i = 0; i < 4; i++)
        ztGetTGenPlane(texGen, i, &planes.mat[0][i], &planes.mat[1][i], &planes.mat[2][i],
                       &planes.mat[3][i]);
    ztVec3 str;
    ztFullXformPt3(&str, point, &planes);
    const float s = str.vec[0], t = str.vec[1];
    if (!isfinite(s) || !isfinite(t))
        return;
    int width = 0, height = 0, depth = 0;
    ztGetClipTextureVirtualSize(ct, &width, &height, &depth);
    const double cs = std::min(std::max((double)s, 0.0), 1.0);
    const double ctt = std::min(std::max((double)t, 0.0), 1.0);
    ztMPClipTextureCenter(mpct, (int)(cs * width), (int)(ctt * height), 0);
}
