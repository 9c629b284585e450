// The shared state palette and the geostate of a face: equal state is
// made once and reused across faces, files and loads.
//
// A palette holds a reference on everything it has while a load runs.
// When a load ends it lets go of its geostates (those of the first render
// map, which geometry sets hold) and its textures: from then on each
// stays as long as something else holds it, which is, for the loader's
// objects, as long as a loaded database uses it. An object it let go of
// carries the palette's watch in a user-data slot of its own; when the
// object is destroyed the palette forgets it (a geostate's whole row
// goes), so a later load makes it again. A palette whose geostates a load
// indexes through tables (converter mode 13) keeps everything for its
// life: geometry sets hold indices, not states.
//
// The geostate search answers the smallest index whose geostates match
// the face in every render map. Candidates are found through tables keyed
// by the part of a geostate that a matching face determines, so the cost
// of a search does not grow with the palette; every candidate is then
// compared in full.
#include "sharedstate.h"

#include <ztArena.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztLPointState.h>
#include <ztMaterial.h>
#include <ztNotify.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexture.h>

#include <GL/gl.h>

#include <math.h>
#include <string.h>

#include <unordered_map>
#include <vector>

fltSharedPalette *SharedStatePalette = NULL;
ztList *GeoStateList = NULL;
ztList *FeatureList = NULL;
ztList *SharedLptList = NULL;
ztList *SharedMtlList = NULL;
ztList *SharedTevList = NULL;
ztList *SharedTexList = NULL;
ztList *SharedTgnList = NULL;
fltSharedObjPostCtor SharedObjPostCtor = NULL;
float (*vkPolyColors)[4] = NULL;

namespace {

const float OPAQUE_ALPHA = 254.0f / 255.0f;
const unsigned long long INHERIT_BASE = 0x15C340ULL;

// The four lookup tables of one render map: for faces and for light
// points, each with and without the feature in the key.
enum { T_FACE, T_FACE_FTR, T_LPOINT, T_LPOINT_FTR, T_COUNT };

typedef std::unordered_map<uint64_t, std::vector<int>> Buckets;

// What the objects a palette let go of name it by: cleared when the
// palette is freed, so that objects that outlive it forget it.
struct PaletteWatch {
    fltSharedPalette *palette;
};

} // namespace

struct fltSharedPalette {
    std::vector<unsigned int> masks;
    std::vector<ztList *> maps; // one reference per position (see `holding`)
    std::vector<Buckets> tables; // T_COUNT per map
    ztList *features;
    ztList *lists[5]; // light-point states, materials, environments, textures, generations
    fltSharedObjPostCtor postCtor;
    void *arena;
    // Whether the palette holds its own reference on the first map's
    // geostates and on its textures; without, their users alone keep them.
    bool holding;
    // Geostate tables index this palette: it holds everything for its life.
    bool pinned;
    // Rows went since the lookup tables were built.
    bool stale;
    PaletteWatch *watch; // a memory block, referenced by the palette
};

namespace {

enum { L_LPT, L_MTL, L_TEV, L_TEX, L_TGN };

ztList *newList(void *arena) { return ztNewList(ZTLIST_ELT_SIZE, 4, arena); }

template <class T> T *sharedAt(ztList *list, int i)
{
    if (list == NULL || i < 0 || i >= list->getNum())
        return NULL;
    fltSharedObj *s = static_cast<fltSharedObj *>((*list)[i]);
    return s != NULL ? static_cast<T *>(s->object) : NULL;
}

// What a geostate holds that a face matching it determines. A face and
// every geostate it matches have equal keys.
struct StateKey {
    int cull;        // 1 culls back faces (or inherits), 0 off, 2 anything else
    int translucent;
    const void *lp;
    const void *material; // the visual or the infrared material, by the mask
    const void *texGen;
    const void *texEnv;   // NULL for a modulating environment or none
    uint64_t texture;     // hash of the texture's name, 0 without texture
    int detail;
    const void *feature;
};

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

uint64_t hashKey(const StateKey &k, unsigned int mask, int table)
{
    const bool lpoint = table == T_LPOINT || table == T_LPOINT_FTR;
    uint64_t h = mix(0, (uint64_t)k.cull);
    if (mask & FLT_RMAP_LPSTATE)
        h = mix(h, (uint64_t)(uintptr_t)k.lp);
    if (!lpoint) {
        h = mix(h, (uint64_t)k.translucent);
        if (mask & (FLT_RMAP_MATERIAL | FLT_RMAP_IRMATERIAL))
            h = mix(h, (uint64_t)(uintptr_t)k.material);
        if (mask & FLT_RMAP_TEXGEN)
            h = mix(h, (uint64_t)(uintptr_t)k.texGen);
        if (mask & FLT_RMAP_TEXENV)
            h = mix(h, (uint64_t)(uintptr_t)k.texEnv);
        if (mask & FLT_RMAP_TEXTURE)
            h = mix(mix(h, k.texture), (uint64_t)k.detail);
    }
    if ((mask & FLT_RMAP_FEATURE) && (table == T_FACE_FTR || table == T_LPOINT_FTR))
        h = mix(h, (uint64_t)(uintptr_t)k.feature);
    return h;
}

uint64_t hashName(const char *s)
{
    uint64_t h = 1469598103934665603ULL;
    for (; s != NULL && *s; s++)
        h = (h ^ (unsigned char)*s) * 1099511628211ULL;
    return h | 1;
}

const void *envKey(const ztTexEnv *env)
{
    return env == NULL || ztGetTEnvMode(env) == GL_MODULATE ? NULL : env;
}

bool inherits(const ztGeoState *gs, unsigned long long token)
{
    return (ztGetGStateInherit(gs) & token) != 0;
}

bool translucentGState(const ztGeoState *gs)
{
    return !inherits(gs, ZTSTATE_ALPHAFUNC) && ztGetGStateMode(gs, ZTSTATE_ALPHAFUNC) == GL_GREATER;
}

const void *gstateFeature(const ztGeoState *gs)
{
    return UserDataSlot >= 0 ? const_cast<ztGeoState *>(gs)->getUserData(UserDataSlot) : NULL;
}

StateKey keyOfGState(const ztGeoState *gs)
{
    StateKey k = StateKey();
    const int cf = ztGetGStateMode(gs, ZTSTATE_CULLFACE);
    k.cull = inherits(gs, ZTSTATE_CULLFACE) || cf == ZTCF_BACK ? 1 : cf == ZTCF_OFF ? 0 : 2;
    k.translucent = translucentGState(gs);
    k.lp = ztGetGStateAttr(gs, ZTSTATE_LPOINTSTATE);
    k.material = ztGetGStateAttr(gs, ZTSTATE_FRONTMTL);
    k.texGen = ztGetGStateAttr(gs, ZTSTATE_TEXGEN);
    k.texEnv = envKey(static_cast<const ztTexEnv *>(ztGetGStateAttr(gs, ZTSTATE_TEXENV)));
    const ztTexture *tex = static_cast<const ztTexture *>(ztGetGStateAttr(gs, ZTSTATE_TEXTURE));
    k.texture = tex != NULL ? hashName(ztGetTexName(tex)) : 0;
    k.detail = tex != NULL && ztGetTexDetailTex(tex) != NULL;
    k.feature = gstateFeature(gs);
    return k;
}

bool faceTranslucent(const vkPolyState *ps)
{
    return (ps->flags & VK_PS_TEX_ALPHA) || ps->alpha < OPAQUE_ALPHA;
}

// Whether features are made for this kind of face (converter mode 28).
bool featuresFor(const vkPolyState *ps)
{
    if (doSortFeature == -1)
        return true;
    return (ps->flags & VK_PS_LPOINT) ? (doSortFeature & 2) != 0 : (doSortFeature & 1) != 0;
}

StateKey keyOfFace(const fltSharedPalette *p, const vkPolyState *ps, unsigned int mask)
{
    StateKey k = StateKey();
    k.cull = ps->drawType == 0 ? 1 : 0;
    k.translucent = faceTranslucent(ps);
    k.lp = sharedAt<void>(p->lists[L_LPT], ps->lpState);
    k.material = (mask & FLT_RMAP_IRMATERIAL) ? sharedAt<void>(p->lists[L_MTL], ps->irMaterial)
                                              : sharedAt<void>(p->lists[L_MTL], ps->material);
    k.texGen = sharedAt<void>(p->lists[L_TGN], ps->texGen);
    k.texEnv = envKey(sharedAt<ztTexEnv>(p->lists[L_TEV], ps->texEnv));
    const ztTexture *tex = sharedAt<ztTexture>(p->lists[L_TEX], ps->texture);
    k.texture = tex != NULL ? hashName(ztGetTexName(tex)) : 0;
    k.detail = ps->detail >= 0;
    k.feature = ps->feature >= 0 && p->features != NULL && ps->feature < p->features->getNum()
                    ? (*p->features)[ps->feature]
                    : NULL;
    return k;
}

int faceTable(const vkPolyState *ps)
{
    const bool ftr = featuresFor(ps);
    if (ps->flags & VK_PS_LPOINT)
        return ftr ? T_LPOINT_FTR : T_LPOINT;
    return ftr ? T_FACE_FTR : T_FACE;
}

void registerIndex(fltSharedPalette *p, int map, int index)
{
    const ztGeoState *gs = static_cast<const ztGeoState *>((*p->maps[map])[index]);
    if (gs == NULL)
        return;
    const unsigned int mask = p->masks[map];
    const StateKey k = keyOfGState(gs);
    for (int t = 0; t < T_COUNT; t++)
        p->tables[(size_t)(map * T_COUNT + t)][hashKey(k, mask, t)].push_back(index);
}

void rebuildTables(fltSharedPalette *p, int map)
{
    for (int t = 0; t < T_COUNT; t++)
        p->tables[(size_t)(map * T_COUNT + t)].clear();
    for (int i = 0; i < p->maps[map]->getNum(); i++)
        registerIndex(p, map, i);
}

const std::vector<int> *candidates(const fltSharedPalette *p, int map, const vkPolyState *ps)
{
    const unsigned int mask = p->masks[map];
    const int t = faceTable(ps);
    const Buckets &b = p->tables[(size_t)(map * T_COUNT + t)];
    auto it = b.find(hashKey(keyOfFace(p, ps, mask), mask, t));
    return it == b.end() ? NULL : &it->second;
}

// ---------------- comparing a geostate with a face ----------------

bool sameTexture(const ztTexture *a, const ztTexture *b)
{
    if (a == b)
        return true;
    if (a == NULL || b == NULL)
        return false;
    return ztGetType(a) == ztGetType(b) && ztCompare(a, b) == 0;
}

bool CompareGStateToPoly(const fltSharedPalette *p, const ztGeoState *gs, const vkPolyState *ps,
                         unsigned int mask)
{
    const int cf = ztGetGStateMode(gs, ZTSTATE_CULLFACE);
    const bool cullInherited = inherits(gs, ZTSTATE_CULLFACE);
    if (ps->drawType == 0 ? !(cullInherited || cf == ZTCF_BACK) : (cullInherited || cf != ZTCF_OFF))
        return false;
    if ((mask & FLT_RMAP_LPSTATE) &&
        ztGetGStateAttr(gs, ZTSTATE_LPOINTSTATE) != sharedAt<void>(p->lists[L_LPT], ps->lpState))
        return false;
    if (!(ps->flags & VK_PS_LPOINT)) {
        if (mask & (FLT_RMAP_MATERIAL | FLT_RMAP_IRMATERIAL)) {
            const void *m = ztGetGStateAttr(gs, ZTSTATE_FRONTMTL);
            if (mask & FLT_RMAP_IRMATERIAL) {
                if (m != sharedAt<void>(p->lists[L_MTL], ps->irMaterial))
                    return false;
            } else {
                const ztMaterial *fm = sharedAt<ztMaterial>(p->lists[L_MTL], ps->material);
                if (fm == NULL) {
                    ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "  no polygon material?");
                    return false;
                }
                if (m != fm && (m == NULL || ztCompare(m, fm) != 0))
                    return false;
            }
        }
        if ((mask & FLT_RMAP_TEXGEN) &&
            ztGetGStateAttr(gs, ZTSTATE_TEXGEN) != sharedAt<void>(p->lists[L_TGN], ps->texGen))
            return false;
        if (mask & FLT_RMAP_TEXENV) {
            const ztTexEnv *ge = static_cast<const ztTexEnv *>(ztGetGStateAttr(gs, ZTSTATE_TEXENV));
            const ztTexEnv *fe = sharedAt<ztTexEnv>(p->lists[L_TEV], ps->texEnv);
            if (ge != fe && !(ge == NULL && fe != NULL && ztGetTEnvMode(fe) == GL_MODULATE))
                return false;
        }
        if (mask & FLT_RMAP_TEXTURE) {
            const ztTexture *gt = static_cast<const ztTexture *>(ztGetGStateAttr(gs, ZTSTATE_TEXTURE));
            if (!sameTexture(gt, sharedAt<ztTexture>(p->lists[L_TEX], ps->texture)))
                return false;
            const bool gDetail = gt != NULL && ztGetTexDetailTex(gt) != NULL;
            if (gt != NULL && gDetail != (ps->detail >= 0)) {
                ztNotify(ZT_NFY_DEBUG, ZT_NFY_ASSERT,
                         gDetail ? "  polygon %s has no detail index, but gstate has detail."
                                 : "  polygon %s has detail index, but gstate has no detail.",
                         ps->name);
                return false;
            }
        }
        const bool trInherited = inherits(gs, ZTSTATE_TRANSPARENCY);
        if (faceTranslucent(ps)) {
            if (trInherited || !translucentGState(gs))
                return false;
        } else if (translucentGState(gs) ||
                   !(trInherited || ztGetGStateMode(gs, ZTSTATE_TRANSPARENCY) == ZTTR_OFF)) {
            return false;
        }
    }
    if ((mask & FLT_RMAP_FEATURE) && featuresFor(ps)) {
        const void *f = ps->feature >= 0 && ps->feature < p->features->getNum()
                            ? (*p->features)[ps->feature]
                            : NULL;
        if (gstateFeature(gs) != f)
            return false;
    }
    return true;
}

// ---------------- filling a new geostate ----------------

// Enables a mode, or inherits it with converter mode 16.
void enable(ztGeoState *gs, unsigned long long token, int value)
{
    if (doInheritGState)
        ztGStateInherit(gs, token);
    else
        ztGStateMode(gs, token, value);
}

void FillGState(fltSharedPalette *p, ztGeoState *gs, const vkPolyState *ps, unsigned int mask)
{
    if (ps->drawType == 0)
        enable(gs, ZTSTATE_CULLFACE, ZTCF_BACK);
    else
        ztGStateMode(gs, ZTSTATE_CULLFACE, ZTCF_OFF);
    if (ps->feature >= 0 && ps->feature < p->features->getNum() && UserDataSlot >= 0)
        gs->setUserData(UserDataSlot, (*p->features)[ps->feature]);
    ztLPointState *lps = sharedAt<ztLPointState>(p->lists[L_LPT], ps->lpState);
    if (lps != NULL) {
        ztGStateMode(gs, ZTSTATE_ENLPOINTSTATE, 1);
        ztGStateAttr(gs, ZTSTATE_LPOINTSTATE, lps);
        ztGStateMode(gs, ZTSTATE_ENLIGHTING, 0);
        ztGStateMode(gs, ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE);
        ztGStateMode(gs, ZTSTATE_ENFOG, 0);
        return;
    }
    ztGStateMode(gs, ZTSTATE_ENLPOINTSTATE, 0);
    ztGStateAttr(gs, ZTSTATE_LPOINTSTATE, NULL);
    ztMaterial *m = NULL;
    if (mask & FLT_RMAP_IRMATERIAL)
        m = sharedAt<ztMaterial>(p->lists[L_MTL], ps->irMaterial);
    else if (mask & FLT_RMAP_MATERIAL)
        m = sharedAt<ztMaterial>(p->lists[L_MTL], ps->material);
    if (m != NULL) {
        enable(gs, ZTSTATE_ENLIGHTING, 1);
        ztGStateAttr(gs, ZTSTATE_FRONTMTL, m);
    }
    ztTexGen *tg = sharedAt<ztTexGen>(p->lists[L_TGN], ps->texGen);
    if (tg != NULL) {
        ztGStateMode(gs, ZTSTATE_ENTEXGEN, 1);
        ztGStateAttr(gs, ZTSTATE_TEXGEN, tg);
    }
    ztTexEnv *te = sharedAt<ztTexEnv>(p->lists[L_TEV], ps->texEnv);
    if (te != NULL) {
        if (ztGetTEnvMode(te) == GL_MODULATE && doInheritGState)
            ztGStateInherit(gs, ZTSTATE_TEXENV);
        else
            ztGStateAttr(gs, ZTSTATE_TEXENV, te);
    }
    ztTexture *tex = sharedAt<ztTexture>(p->lists[L_TEX], ps->texture);
    if (tex != NULL) {
        enable(gs, ZTSTATE_ENTEXTURE, 1);
        ztGStateAttr(gs, ZTSTATE_TEXTURE, tex);
    } else {
        ztGStateMode(gs, ZTSTATE_ENTEXTURE, 0);
        ztGStateAttr(gs, ZTSTATE_TEXTURE, NULL);
    }
    if (faceTranslucent(ps)) {
        ztGStateMode(gs, ZTSTATE_TRANSPARENCY, doTransparency);
        ztGStateMode(gs, ZTSTATE_ALPHAFUNC, GL_GREATER);
        ztGStateVal(gs, ZTSTATE_ALPHAREF, 4.0f / 255.0f);
    }
}

ztGeoState *NewSharedGState(fltSharedPalette *p, const vkPolyState *ps, unsigned int mask)
{
    ztGeoState *gs = ztNewGState(p->arena);
    if (gs == NULL)
        return NULL;
    ztRef(gs);
    ztMakeBasicGState(gs);
    ztGStateInherit(gs, INHERIT_BASE);
    FillGState(p, gs, ps, mask);
    if (p->postCtor != NULL)
        p->postCtor(gs, NULL, mask, NULL);
    return gs;
}

int FindRenderMapIndex(const fltSharedPalette *p, const vkPolyState *ps)
{
    const int maps = (int)p->maps.size();
    // Walk the shortest candidate list; every index must match in every map.
    const std::vector<int> *best = NULL;
    for (int k = 0; k < maps; k++) {
        const std::vector<int> *c = candidates(p, k, ps);
        if (c == NULL)
            return -1;
        if (best == NULL || c->size() < best->size())
            best = c;
    }
    for (int i : *best) {
        int k = 0;
        while (k < maps && CompareGStateToPoly(
                               p, static_cast<const ztGeoState *>((*p->maps[k])[i]), ps, p->masks[k]))
            k++;
        if (k == maps)
            return i;
    }
    return -1;
}

int NewRenderMapIndex(fltSharedPalette *p, const vkPolyState *ps)
{
    const int maps = (int)p->maps.size();
    // Each position of a map holds a reference: a new geostate's own, or
    // one more on a geostate the map holds elsewhere.
    std::vector<ztGeoState *> row((size_t)maps, NULL);
    for (int k = 0; k < maps; k++) {
        const std::vector<int> *c = candidates(p, k, ps);
        if (c != NULL)
            for (int i : *c) {
                ztGeoState *gs = static_cast<ztGeoState *>((*p->maps[k])[i]);
                if (CompareGStateToPoly(p, gs, ps, p->masks[k])) {
                    row[(size_t)k] = gs;
                    ztRef(gs);
                    break;
                }
            }
        if (row[(size_t)k] == NULL && (row[(size_t)k] = NewSharedGState(p, ps, p->masks[k])) == NULL) {
            for (ztGeoState *gs : row)
                if (gs != NULL)
                    ztMemory::unrefDelete(gs);
            return -1;
        }
    }
    const int index = p->maps[0]->getNum();
    for (int k = 0; k < maps; k++) {
        p->maps[(size_t)k]->add(row[(size_t)k]);
        registerIndex(p, k, index);
    }
    return index;
}

void freeSharedList(ztList *list)
{
    if (list == NULL)
        return;
    for (int i = 0; i < list->getNum(); i++)
        fltFreeSharedObj(static_cast<fltSharedObj *>((*list)[i]));
    ztMemory::checkDelete(list);
}

void unrefList(ztList *list)
{
    if (list == NULL)
        return;
    for (int i = 0; i < list->getNum(); i++)
        if ((*list)[i] != NULL)
            ztMemory::unrefDelete((*list)[i]);
    ztMemory::checkDelete(list);
}

// ---------------- what a palette holds ----------------

int WatchSlot = -1;

void forgetObject(fltSharedPalette *p, const void *obj);

// The destruction of an object that carries a palette's watch.
void watchedObjectDestroyed(ztObject *obj)
{
    PaletteWatch *w = static_cast<PaletteWatch *>(obj->getUserData(WatchSlot));
    if (w == NULL)
        return;
    if (w->palette != NULL)
        forgetObject(w->palette, obj);
    ztMemory::checkDelete(w);
}

// A copy keeps its own watch, or none: the palette watches the objects it
// holds, not what they are copied into.
void keepOwnWatch(ztObject *, const ztObject *) {}

// The slot of the watch (-1 when none can be had: palettes then hold all
// they have).
int watchSlot()
{
    if (WatchSlot < 0) {
        const int slot = ztObject::getNamedUserDataSlot("libztflt_shared");
        if (slot >= 0) {
            ztObject::setDeleteFunc(slot, watchedObjectDestroyed);
            ztObject::setCopyFunc(slot, keepOwnWatch);
            WatchSlot = slot;
        }
    }
    return WatchSlot;
}

bool isObject(const void *o) { return o != NULL && ztMemory::isOfType(o, ztObject::getClassType()); }

// Whether the palette has let go of `o` before: an object that carries
// its watch (what it holds it must take again, what it frees not drop).
bool watched(const fltSharedPalette *p, const void *o)
{
    return WatchSlot >= 0 && isObject(o) &&
           static_cast<const ztObject *>(o)->getUserData(WatchSlot) == p->watch;
}

// An object of the palette that went: its texture entries, and every row
// that it holds in the first map (with what the other maps hold there).
void forgetObject(fltSharedPalette *p, const void *obj)
{
    ztList *tex = p->lists[L_TEX];
    for (int i = tex->getNum() - 1; i >= 0; i--)
        if (sharedAt<void>(p->lists[L_TEX], i) == obj) {
            ztFree((*tex)[i]); // its object is going: no reference to drop
            tex->removeIndex(i);
        }
    std::vector<void *> rest;
    ztList *first = p->maps[0];
    for (int i = first->getNum() - 1; i >= 0; i--) {
        if ((*first)[i] != obj)
            continue;
        for (size_t k = 1; k < p->maps.size(); k++) {
            rest.push_back((*p->maps[k])[i]);
            p->maps[k]->removeIndex(i);
        }
        first->removeIndex(i);
        p->stale = true;
    }
    for (void *gs : rest)
        if (gs != NULL)
            ztMemory::unrefDelete(gs);
}

// The first map's geostates and the textures, each as often as the
// palette lists it.
std::vector<void *> lettable(const fltSharedPalette *p)
{
    std::vector<void *> objects;
    ztList *first = p->maps[0];
    for (int i = 0; i < first->getNum(); i++)
        objects.push_back((*first)[i]);
    for (int i = 0; i < p->lists[L_TEX]->getNum(); i++)
        objects.push_back(sharedAt<void>(p->lists[L_TEX], i));
    return objects;
}

// The palette takes its reference again on what it let go of.
void holdAll(fltSharedPalette *p)
{
    if (p->holding)
        return;
    for (void *o : lettable(p))
        if (watched(p, o))
            ztRef(o);
    p->holding = true;
}

// The palette drops its reference on its geostates and textures, each
// watched from now on; those nothing else holds go now.
void letGo(fltSharedPalette *p)
{
    if (!p->holding || p->pinned || watchSlot() < 0)
        return;
    std::vector<void *> held;
    for (void *o : lettable(p)) {
        if (!isObject(o))
            continue;
        ztObject *obj = static_cast<ztObject *>(o);
        if (obj->getUserData(WatchSlot) != p->watch)
            obj->setUserData(WatchSlot, p->watch);
        held.push_back(o);
    }
    p->holding = false;
    for (void *o : held)
        ztMemory::unrefDelete(o);
}

// The palette the loader made for itself, and the one a load holds.
fltSharedPalette *OwnPalette = NULL;
fltSharedPalette *LoadPalette = NULL;

} // namespace

int GetRenderMapIndex(fltSharedPalette *p, const vkPolyState *ps)
{
    holdAll(p);
    if (p->stale) {
        for (int k = 0; k < (int)p->maps.size(); k++)
            rebuildTables(p, k);
        p->stale = false;
    }
    const int i = FindRenderMapIndex(p, ps);
    return i >= 0 ? i : NewRenderMapIndex(p, ps);
}

void vkBeginSharedState(int tables)
{
    if (SharedStatePalette == NULL) {
        OwnPalette = fltNewSharedPalette(tables, NULL, ztGetSharedArena());
        fltApplySharedPalette(OwnPalette);
    }
    LoadPalette = SharedStatePalette;
    if (LoadPalette == NULL)
        return;
    holdAll(LoadPalette);
    if (tables)
        LoadPalette->pinned = true;
}

void vkEndSharedState(void)
{
    if (LoadPalette != NULL)
        letGo(LoadPalette);
    LoadPalette = NULL;
}

void vkFreeOwnSharedState(void)
{
    if (OwnPalette != NULL && LoadPalette == NULL)
        fltFreeSharedPalette(OwnPalette);
}

// ---------------- shared objects ----------------

extern "C" fltSharedObj *fltNewSharedObj(void *object, const fltSharedKey *key, void *arena)
{
    fltSharedObj *s = static_cast<fltSharedObj *>(ztCalloc(1, sizeof(fltSharedObj), arena));
    if (s == NULL)
        return NULL;
    s->object = object;
    if (object != NULL)
        ztRef(object);
    if (key != NULL) {
        s->kind = key->kind;
        s->value = key->value;
    }
    return s;
}

extern "C" void fltFreeSharedObj(fltSharedObj *s)
{
    if (s == NULL)
        return;
    if (s->object != NULL)
        ztMemory::unrefDelete(s->object);
    ztFree(s);
}

void *vkSharedArena(void)
{
    return SharedStatePalette != NULL ? SharedStatePalette->arena : ztGetSharedArena();
}

fltSharedObj *vkAddSharedObj(ztList *list, void *object, int kind, int value)
{
    // What a palette gains it holds until a load lets go.
    if (SharedStatePalette != NULL)
        holdAll(SharedStatePalette);
    fltSharedKey key = {kind, value};
    fltSharedObj *s = fltNewSharedObj(object, &key, vkSharedArena());
    if (s == NULL)
        return NULL;
    list->add(s);
    if (SharedObjPostCtor != NULL)
        SharedObjPostCtor(object, &key, 0, NULL);
    return s;
}

int vkAddShared(ztList *list, void *object, int kind, int value)
{
    if (object == NULL)
        return -1;
    if (vkAddSharedObj(list, object, kind, value) == NULL) {
        ztMemory::checkDelete(object);
        return -1;
    }
    return list->getNum() - 1;
}

extern "C" fltSharedObj *fltFindSharedMtl(ztList *list, const void *material)
{
    for (int i = 0; list != NULL && i < list->getNum(); i++) {
        fltSharedObj *s = static_cast<fltSharedObj *>((*list)[i]);
        if (s != NULL && s->object == material)
            return s;
    }
    return NULL;
}

// ---------------- palettes ----------------

extern "C" fltSharedPalette *fltNewSharedPalette(int maps, fltSharedObjPostCtor postCtor,
                                                 void *arena)
{
    if (maps < 1)
        maps = 1;
    fltSharedPalette *p = new fltSharedPalette;
    p->arena = arena;
    p->postCtor = postCtor;
    p->holding = true;
    p->pinned = false;
    p->stale = false;
    p->watch = static_cast<PaletteWatch *>(ztCalloc(1, sizeof(PaletteWatch), arena));
    if (p->watch != NULL) {
        p->watch->palette = p;
        ztRef(p->watch);
    } else {
        p->pinned = true; // nothing to watch its objects by
    }
    p->features = newList(arena);
    for (ztList *&l : p->lists)
        l = newList(arena);
    for (int k = 0; k < maps; k++) {
        p->masks.push_back(k == 0 ? 0x11F1u : k == 1 ? 0x12F1u : 0u);
        p->maps.push_back(newList(arena));
    }
    p->tables.resize((size_t)maps * T_COUNT);
    return p;
}

extern "C" void fltFreeSharedPalette(fltSharedPalette *p)
{
    if (p == NULL)
        return;
    if (p == SharedStatePalette)
        fltApplySharedPalette(NULL);
    if (p == OwnPalette)
        OwnPalette = NULL;
    if (p == LoadPalette)
        LoadPalette = NULL;
    // What the palette let go of is not its to drop; whatever goes from
    // here on finds the palette gone.
    std::vector<char> own;
    for (void *o : lettable(p))
        own.push_back(p->holding || !watched(p, o));
    if (p->watch != NULL)
        p->watch->palette = NULL; // the objects' own references keep it
    size_t n = 0;
    ztList *first = p->maps[0];
    for (int i = 0; i < first->getNum(); i++)
        if (own[n++])
            ztMemory::unrefDelete((*first)[i]);
    ztMemory::checkDelete(first);
    for (size_t k = 1; k < p->maps.size(); k++)
        unrefList(p->maps[k]);
    ztList *tex = p->lists[L_TEX];
    for (int i = 0; i < tex->getNum(); i++)
        if (own[n++])
            fltFreeSharedObj(static_cast<fltSharedObj *>((*tex)[i]));
        else
            ztFree((*tex)[i]);
    ztMemory::checkDelete(tex);
    unrefList(p->features);
    for (int l = 0; l < 5; l++)
        if (l != L_TEX)
            freeSharedList(p->lists[l]);
    if (p->watch != NULL)
        ztMemory::unrefDelete(p->watch);
    delete p;
}

extern "C" void fltApplySharedPalette(fltSharedPalette *p)
{
    SharedStatePalette = p;
    GeoStateList = p != NULL ? p->maps[0] : NULL;
    FeatureList = p != NULL ? p->features : NULL;
    SharedLptList = p != NULL ? p->lists[L_LPT] : NULL;
    SharedMtlList = p != NULL ? p->lists[L_MTL] : NULL;
    SharedTevList = p != NULL ? p->lists[L_TEV] : NULL;
    SharedTexList = p != NULL ? p->lists[L_TEX] : NULL;
    SharedTgnList = p != NULL ? p->lists[L_TGN] : NULL;
    SharedObjPostCtor = p != NULL ? p->postCtor : NULL;
}

extern "C" fltSharedPalette *fltGetCurSharedPalette(void) { return SharedStatePalette; }

extern "C" int fltGetPaletteGStateIndex(fltSharedPalette *p, const vkPolyState *ps)
{
    return p != NULL && ps != NULL ? GetRenderMapIndex(p, ps) : -1;
}

extern "C" void fltRenderMapAttr(fltSharedPalette *p, int map, unsigned int mask)
{
    if (p == NULL || map < 0 || map >= (int)p->maps.size() || p->masks[(size_t)map] == mask)
        return;
    p->masks[(size_t)map] = mask;
    rebuildTables(p, map);
}

extern "C" unsigned int fltGetRenderMapAttr(const fltSharedPalette *p, int map)
{
    return p != NULL && map >= 0 && map < (int)p->maps.size() ? p->masks[(size_t)map] : 0;
}

extern "C" int fltGetNumRenderMaps(const fltSharedPalette *p)
{
    return p != NULL ? (int)p->maps.size() : 0;
}

extern "C" ztList *fltGetRenderMapGStates(const fltSharedPalette *p, int map)
{
    return p != NULL && map >= 0 && map < (int)p->maps.size() ? p->maps[(size_t)map] : NULL;
}

extern "C" ztList *fltGetSharedList(const fltSharedPalette *p, int kind)
{
    if (p == NULL)
        return NULL;
    switch (kind) {
    case 0: return p->features;
    case FLT_KEY_LPSTATE: return p->lists[L_LPT];
    case FLT_KEY_TEXTURE:
    case FLT_KEY_DETAIL: return p->lists[L_TEX];
    case FLT_KEY_TEXENV: return p->lists[L_TEV];
    case FLT_KEY_TEXGEN: return p->lists[L_TGN];
    case FLT_KEY_MATERIAL:
    case FLT_KEY_IRMATERIAL: return p->lists[L_MTL];
    default: return NULL;
    }
}
