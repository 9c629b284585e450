// The substclip pseudo-loader: loads the scene named by the file name
// without its last suffix, replaces textures of it by clip textures named
// in the environment, and puts a clip-centre node above the part of the
// graph that draws each clip texture, so that the clip texture's detailed
// region follows the viewer.
//
//   ZTSUBSTCLIP_TEXTURE      clip-texture configuration files, comma-separated
//                            (required; at most 100 are used)
//   ZTSUBSTCLIP_TEXTURE_I    for each of them the index of the texture to
//                            replace, in the order a depth-first walk meets
//                            distinct textures (missing: the previous + 1)
//   ZTSUBSTCLIP_NORMAL_AXIS  when set at all, each clip centre follows a
//                            proxy rectangle instead of the geometry: the
//                            axis normal to it, 0 x, 1 y, 2 z (modulo 3),
//                            negative for automatic (missing: the previous,
//                            at first automatic)
#include <ztdplugins.h>
#include <ztGeode.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztu.h>

#include "common/plugin.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const char *const kEntry = "ztdLoadFile_substclip";
const int kMaxClipTextures = 100;
const size_t kMaxName = 4095;
const int kAutomatic = -1;

// One comma-separated setting, read an entry at a time.
struct List {
    bool set = false;
    std::string text;
    size_t at = 0;

    explicit List(const char *variable)
    {
        if (const char *v = getenv(variable)) {
            set = true;
            text = v;
        }
    }
    // The next entry (the text up to the next comma), false when none is
    // left.
    bool next(std::string &entry)
    {
        if (at >= text.size())
            return false;
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        entry = text.substr(at, end - at);
        at = end + 1;
        return true;
    }
    // The next entry as a decimal integer read from its start; false for
    // a missing entry, an empty one, or one that starts with no number
    // (reported).
    bool number(const char *variable, int &value)
    {
        std::string entry;
        if (!next(entry) || entry.empty())
            return false;
        errno = 0;
        char *end;
        const long v = strtol(entry.c_str(), &end, 10);
        if (end == entry.c_str() || errno != 0 || v < INT_MIN || v > INT_MAX) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "%s: %s entry \"%s\" is no number, taken as missing", kEntry, variable,
                     entry.c_str());
            return false;
        }
        value = (int)v;
        return true;
    }
};

struct FindTexture {
    _ztuTraverser trav;
    int wanted; // or the number listed for a negative index
    bool listOnly;
    std::unordered_set<ztTexture *> seen;
    ztTexture *result;
};

int findTextureVisit(_ztuTraverser *trav)
{
    FindTexture *f = reinterpret_cast<FindTexture *>(trav);
    if (ztIsOfType(trav->node, ztGetGeodeClassType()) == 0)
        return ZTU_TRAV_CONT;
    ztGeode *geode = (ztGeode *)trav->node;
    const int n = ztGetNumGSets(geode);
    for (int i = 0; i < n; i++) {
        ztGeoSet *gset = ztGetGSet(geode, i);
        ztGeoState *gs = gset ? ztuGetGSetGState(gset) : NULL;
        if (gs == NULL || ztGetGStateMode(gs, ZTSTATE_ENTEXTURE) <= 0)
            continue;
        ztTexture *tex = (ztTexture *)ztGetGStateAttr(gs, ZTSTATE_TEXTURE);
        if (tex == NULL || f->seen.count(tex) != 0)
            continue;
        if ((int)f->seen.size() == f->wanted) {
            if (!f->listOnly)
                f->result = tex;
            return ZTU_TRAV_TERM;
        }
        const char *name = ztGetTexName(tex);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Texture #%d: %s(0x%p)\n", (int)f->seen.size(),
                 name ? name : "", (void *)tex);
        f->seen.insert(tex);
    }
    return ZTU_TRAV_CONT;
}

// The texture of the given index among the distinct textures a
// depth-first walk meets; NULL when there are not that many. A negative
// index lists up to 1,000 of them (Debug) and finds none.
ztTexture *ztuFindTexture(ztNode *node, int index)
{
    FindTexture f;
    ztuInitTraverser(&f.trav);
    f.trav.preFunc = findTextureVisit;
    f.wanted = index < 0 ? 1000 : index;
    f.listOnly = index < 0;
    f.result = NULL;
    try {
        ztuTraverse(node, &f.trav);
    } catch (const std::bad_alloc &) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: can't allocate %d ztTexture*'s", kEntry,
                 f.wanted);
        return NULL;
    }
    return f.result;
}

// Puts newNode in oldNode's place under every parent of oldNode.
void ztuReplaceNodeEverywhere(ztNode *oldNode, ztNode *newNode)
{
    if (oldNode == newNode)
        return;
    for (int i = ztGetNumParents(oldNode) - 1; i >= 0; i--) {
        i = std::min(i, ztGetNumParents(oldNode) - 1);
        if (ztGroup *parent = ztGetParent(oldNode, i))
            ztReplaceChild(parent, oldNode, newNode);
    }
}

int drawsClipTexture(ztGeoSet *gset, void *data)
{
    ztGeoState *gs = ztuGetGSetGState(gset);
    const bool is = gs != NULL && ztGetGStateMode(gs, ZTSTATE_ENTEXTURE) > 0 &&
                    ztGetGStateAttr(gs, ZTSTATE_TEXTURE) == data;
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "GEOSET 0x%p IS%s TEXTURED BY 0x%p", (void *)gset,
             is ? "" : " NOT", data);
    return is ? 1 : 0;
}

// The axis normal to the proxy rectangle of a box of the given extents:
// an entry of 0 or more modulo 3; automatic for a negative one (the
// smallest extent, ties to the later axis).
int normalAxis(int entry, const float extent[3])
{
    if (entry >= 0)
        return entry % 3;
    if (extent[1] > extent[0])
        return extent[0] < extent[2] ? 0 : 2;
    return extent[1] < extent[2] ? 1 : 2;
}

// The proxy rectangle: the cross-section of the ancestor's box through
// its centre, normal to the axis and widened by its own width on every
// side, each corner moved to the closest point of the geometry that draws
// the clip texture, with that point's texture coordinates. A geode that
// is no part of the scene, or NULL when it cannot be made.
ztGeode *proxyRectangle(ztNode *ancestor, ztClipTexture *clip, int axisEntry)
{
    ztBox box;
    ztuTravCalcBBox(ancestor, &box);
    const float *lo = box.min.vec, *hi = box.max.vec;
    float extent[3];
    for (int j = 0; j < 3; j++)
        extent[j] = hi[j] - lo[j];
    const int a = normalAxis(axisEntry, extent);
    const int u = (a + 1) % 3, v = (a + 2) % 3;
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Bounding box: (%g,%g,%g)..(%g,%g,%g)", lo[0], lo[1],
             lo[2], hi[0], hi[1], hi[2]);
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Proxy rectangle for clip centering:");

    ztVec3 *coords = (ztVec3 *)ztMalloc(4 * sizeof(ztVec3), NULL);
    ztVec2 *st = (ztVec2 *)ztMalloc(4 * sizeof(ztVec2), NULL);
    ztGeoState *gs = ztNewGState(NULL);
    ztGeoSet *gset = ztNewGSet(NULL);
    ztGeode *geode = ztNewGeode();
    if (coords == NULL || st == NULL || gs == NULL || gset == NULL || geode == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: can't allocate the proxy rectangle", kEntry);
        for (void *p : {(void *)coords, (void *)st, (void *)gs, (void *)gset, (void *)geode})
            ztDelete(p);
        return NULL;
    }
    const float lowU = 2 * lo[u] - hi[u], highU = 2 * hi[u] - lo[u];
    const float lowV = 2 * lo[v] - hi[v], highV = 2 * hi[v] - lo[v];
    const float corners[4][2] = {{lowU, lowV}, {highU, lowV}, {highU, highV}, {lowU, highV}};
    for (int k = 0; k < 4; k++) {
        float c[3];
        c[a] = 0.5f * lo[a] + 0.5f * hi[a];
        c[u] = corners[k][0];
        c[v] = corners[k][1];
        float *p = coords[k].vec, *t = st[k].vec;
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
        t[0] = t[1] = 0.0f;
        ztuGetClosestPoint(ancestor, c[0], c[1], c[2], (ztTexture *)clip, ZTU_SEARCH_ALL, &p[0],
                           &p[1], &p[2], &t[0], &t[1], NULL);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "        x=%g y=%g z=%g    s=%g t=%g", p[0], p[1],
                 p[2], t[0], t[1]);
    }
    ztGStateAttr(gs, ZTSTATE_TEXTURE, clip);
    ztGStateMode(gs, ZTSTATE_ENTEXTURE, 1);
    ztGSetGState(gset, gs);
    ztGSetNumPrims(gset, 1);
    ztGSetPrimType(gset, ZTGS_QUADS);
    ztGSetAttr(gset, ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, st, NULL);
    ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztAddGSet(geode, gset);
    return geode;
}

// A clip-centre node in the ancestor's place above it.
ztNode *centreAbove(ztNode *root, ztNode *ancestor, ztNode *refNode, ztClipTexture *clip)
{
    ztuClipCenterNode *centre = ztuNewClipCenterNode();
    if (centre == NULL) {
        if (refNode != ancestor)
            ztDelete(refNode);
        return NULL;
    }
    ztuClipCenterNodeRefNode(centre, refNode);
    ztuClipCenterNodeClipTexture(centre, clip);
    ztRef(ancestor);
    ztuReplaceNodeEverywhere(ancestor, (ztNode *)centre);
    ztAddChild((ztGroup *)centre, ancestor);
    ztUnrefDelete(ancestor);
    return ancestor == root ? (ztNode *)centre : root;
}

} // namespace

static ztNode *loadSubstclip(const char *fileName)
{
    if (!ztplugin::begin(kEntry))
        return NULL;
    List textures("ZTSUBSTCLIP_TEXTURE");
    List indices("ZTSUBSTCLIP_TEXTURE_I");
    List axes("ZTSUBSTCLIP_NORMAL_AXIS");
    if (!textures.set) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s: env variable ZTSUBSTCLIP_TEXTURE not set",
                 kEntry);
        return NULL;
    }

    std::vector<ztClipTexture *> clips;
    ztNode *root = NULL;
    auto cleanUp = [&]() -> ztNode * {
        ztDelete(root);
        for (ztClipTexture *c : clips)
            ztDelete(c);
        return NULL;
    };

    std::string entry;
    while (textures.next(entry)) {
        if (entry.empty()) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s: empty entry in ZTSUBSTCLIP_TEXTURE skipped",
                     kEntry);
            continue;
        }
        if ((int)clips.size() == kMaxClipTextures) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "%s: more than %d clip textures in ZTSUBSTCLIP_TEXTURE, the rest ignored",
                     kEntry, kMaxClipTextures);
            break;
        }
        if (entry.size() > kMaxName) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "%s: clip-texture file name of %zu characters, longer than %zu", kEntry,
                     entry.size(), kMaxName);
            return cleanUp();
        }
        ztClipTexture *clip = ztdLoadClipTexture(entry.c_str());
        if (clip == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "%s: Couldn't load clip texture from file \"%s\"", kEntry, entry.c_str());
            return cleanUp();
        }
        ztTexName((ztTexture *)clip, entry.c_str());
        clips.push_back(clip);
    }

    const char *dot = strrchr(fileName, '.');
    if (dot == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s: bad file name %s", kEntry, fileName);
        return cleanUp();
    }
    if ((size_t)(dot - fileName) > kMaxName) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s: base name of %zu characters, longer than %zu",
                 kEntry, (size_t)(dot - fileName), kMaxName);
        return cleanUp();
    }
    const std::string base(fileName, dot);
    if ((root = ztdLoadFile(base.c_str())) == NULL)
        return cleanUp();

    int index = -1, axis = kAutomatic;
    for (ztClipTexture *clip : clips) {
        if (!indices.number("ZTSUBSTCLIP_TEXTURE_I", index))
            index++;
        if (axes.set)
            axes.number("ZTSUBSTCLIP_NORMAL_AXIS", axis);
        ztTexture *old = ztuFindTexture(root, index);
        ztNode *ancestor = NULL;
        if (old != NULL) {
            ztuReplaceTexture(root, old, (ztTexture *)clip, ZTU_SEARCH_ALL);
            ancestor = ztuLowestCommonAncestorOfGeoSets(root, drawsClipTexture, clip,
                                                        ZTU_SEARCH_ALL);
        }
        if (ancestor == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: no texture with index %d\n", kEntry,
                     index);
            return cleanUp();
        }
        ztNode *refNode = ancestor;
        if (axes.set && (refNode = (ztNode *)proxyRectangle(ancestor, clip, axis)) == NULL)
            return cleanUp();
        ztNode *newRoot = centreAbove(root, ancestor, refNode, clip);
        if (newRoot == NULL)
            return cleanUp();
        root = newRoot;
    }
    return root;
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_substclip(const char *fileName)
{
    return ztplugin::guarded(kEntry, fileName, loadSubstclip);
}
