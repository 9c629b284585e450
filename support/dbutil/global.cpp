// The global builder: primitives collected under a current state, built
// into one geode per distinct state.
#include <ztdu.h>

#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztMaterial.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include "bldr.h"
#include "libqv/runtime/capi.h"

#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

struct State {
    std::map<unsigned long long, int> modes;
    std::map<unsigned long long, void *> attrs; // referenced
    // Attributes are equal when they are one object or compare equal
    // (the template's copies).
    bool operator==(const State &o) const
    {
        if (modes != o.modes || attrs.size() != o.attrs.size())
            return false;
        for (auto a = attrs.begin(), b = o.attrs.begin(); a != attrs.end(); ++a, ++b)
            if (a->first != b->first ||
                (a->second != b->second && ztCompare(a->second, b->second) != 0))
                return false;
        return true;
    }
};

struct Collected {
    State state;
    std::unique_ptr<ztdGeoBldr> bldr;
};

struct Global {
    State current;
    ztMaterial *templateMtl = NULL;
    int computeNormals = 0, autoOrient = 0;
    std::vector<Collected> collected;
    // The builder that took the last records, NULL after a reset.
    ztdGeoBldr *last = NULL;
};

// Lives to the process's end: the state it references may be in use
// after static destructors have run.
Global &global()
{
    static Global *g = new Global;
    return *g;
}

// Attributes nothing else references are deleted (the template's
// copies among them).
void releaseAttrs(State &s)
{
    for (auto &a : s.attrs)
        qvUnrefDelete(a.second);
    s.attrs.clear();
}

void refAttrs(State &s)
{
    for (auto &a : s.attrs)
        ztRef(a.second);
}

} // namespace

extern "C" void ztdResetBldrGeometry(void)
{
    for (Collected &c : global().collected)
        releaseAttrs(c.state);
    global().collected.clear();
    global().last = NULL;
}

extern "C" void ztdResetBldrState(void)
{
    Global &g = global();
    releaseAttrs(g.current);
    g.current.modes.clear();
    g.computeNormals = g.autoOrient = 0;
}

extern "C" void *ztdGetTemplateObject(ztType *classType)
{
    Global &g = global();
    if (classType == NULL || classType != ztGetMtlClassType())
        return NULL;
    if (g.templateMtl == NULL) {
        g.templateMtl = ztNewMtl(NULL);
        ztRef(g.templateMtl);
    }
    return g.templateMtl;
}

extern "C" void ztdBldrStateAttr(unsigned long long attr, void *object)
{
    Global &g = global();
    auto it = g.current.attrs.find(attr);
    if (it != g.current.attrs.end()) {
        qvUnrefDelete(it->second);
        g.current.attrs.erase(it);
    }
    if (object == NULL)
        return;
    // The template is filled in place between uses: the state keeps a
    // copy of what it holds now.
    if (object == g.templateMtl) {
        ztMaterial *m = ztNewMtl(NULL);
        qvCopy(m, object);
        object = m;
    }
    ztRef(object);
    g.current.attrs[attr] = object;
}

extern "C" void ztdBldrStateMode(unsigned long long mode, int value)
{
    global().current.modes[mode] = value;
}

extern "C" void ztdBldrMode(int mode, int value)
{
    if (mode == ZTD_COMPUTE_NORMALS)
        global().computeNormals = value;
    else if (mode == ZTD_AUTO_ORIENT)
        global().autoOrient = value;
}

extern "C" int ztdGetBldrMode(int mode)
{
    if (mode == ZTD_COMPUTE_NORMALS)
        return global().computeNormals;
    if (mode == ZTD_AUTO_ORIENT)
        return global().autoOrient;
    return -1;
}

// The builder of the current state, with the current modes; NULL, with a
// warning that `n` primitives of `fn` are left out, when no memory is left
// for a new one.
static ztdGeoBldr *currentBldr(const char *fn, int n)
{
    Global &g = global();
    Collected *into = NULL;
    for (Collected &c : g.collected)
        if (c.state == g.current)
            into = &c;
    if (into == NULL) {
        try {
            g.collected.push_back(Collected{g.current, std::make_unique<ztdGeoBldr>()});
        } catch (const std::bad_alloc &) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "%s() Out of memory: %d primitives are left out.", fn, n);
            return NULL;
        }
        into = &g.collected.back();
        refAttrs(into->state);
        into->bldr->collapse = 1;
    }
    into->bldr->computeNormals = g.computeNormals;
    into->bldr->autoOrient = g.autoOrient;
    return into->bldr.get();
}

extern "C" int ztdAddBldrGeom(ztdGeom *geoms, int n)
{
    if (geoms == NULL)
        return 0;
    ztdGeoBldr *b = currentBldr("ztdAddBldrGeom", n);
    if (b == NULL)
        return 0;
    global().last = b;
    return ztdAddGeom(b, geoms, n);
}

extern "C" int ztdAddBldrGeomCopy(ztdGeom *geom)
{
    if (geom == NULL)
        return 0;
    ztdGeoBldr *b = currentBldr("ztdAddBldrGeomCopy", 1);
    if (b == NULL)
        return 0;
    // Records taken under another state were split by another builder.
    const bool same = global().last == b;
    global().last = b;
    return same ? ztdAddGeomCopy(b, geom) : ztdAddGeom(b, geom, 1);
}

extern "C" ztdSplit *ztdNewBldrSplit(void)
{
    const ztdGeoBldr *b = global().last;
    if (b == NULL || !b->last.valid)
        return NULL;
    try {
        return new ztdSplit(b->last);
    } catch (const std::bad_alloc &) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdNewBldrSplit() Out of memory.");
        return NULL;
    }
}

extern "C" void ztdDelSplit(ztdSplit *split) { delete split; }

extern "C" int ztdAddBldrGeomSplit(ztdGeom *geom, const ztdSplit *split)
{
    ZT_CHECK(geom, ztdGeom, 0);
    ZT_CHECK(split, ztdSplit, 0);
    ztdGeoBldr *b = currentBldr("ztdAddBldrGeomSplit", 1);
    if (b == NULL)
        return 0;
    global().last = b;
    return b->takeCopy(geom, *split, "ztdAddBldrGeomSplit");
}

extern "C" ztNode *ztdBuild(void)
{
    Global &g = global();
    ztGroup *root = NULL;
    for (Collected &c : g.collected) {
        ztList *gsets = ztdBuildGSets(c.bldr.get());
        if (gsets == NULL)
            continue;
        if (ztGetNum(gsets) > 0) {
            ztGeoState *gstate = ztNewGState(NULL);
            for (auto &m : c.state.modes)
                ztGStateMode(gstate, m.first, m.second);
            for (auto &a : c.state.attrs)
                ztGStateAttr(gstate, a.first, a.second);
            ztGeode *geode = ztNewGeode();
            if (geode == NULL) { // before ztConfig: nothing can hold them
                for (int i = 0; i < ztGetNum(gsets); i++)
                    qvDelete(ztGet(gsets, i));
                qvDelete(gstate);
                qvDelete(gsets);
                continue;
            }
            for (int i = 0; i < ztGetNum(gsets); i++) {
                ztGeoSet *gset = (ztGeoSet *)ztGet(gsets, i);
                ztGSetGState(gset, gstate);
                ztAddGSet(geode, gset);
            }
            if (root == NULL)
                root = ztNewGroup();
            ztAddChild(root, (ztNode *)geode);
        }
        qvDelete(gsets);
    }
    ztdResetBldrGeometry();
    return (ztNode *)root;
}
