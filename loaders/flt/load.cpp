// The loader's entry: one OpenFlight file and the files it references
// turned into a scene graph, then resolved, flattened and cleaned; the
// converter attributes and values; the search path and statistics of a
// load.
#include "geometry.h"
#include "guard.h"
#include "hier.h"
#include "sharedstate.h"

#include <ztArena.h>
#include <ztDCS.h>
#include <ztFilePath.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztInit.h>
#include <ztLOD.h>
#include <ztLayer.h>
#include <ztLightSource.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztASD.h>
#include <ztBillboard.h>
#include <ztSCS.h>
#include <ztSequence.h>
#include <ztSwitch.h>
#include <ztdu.h>
#include <ztu.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

vkReadFileFuncType vkReadFile = loadFltFile;
fltRegisterNodeFuncType registerNode = NULL;
void *registerNodeData = NULL;
float useFrameRate = 10.0f;
void *Arena = NULL;
ztMatStack *MStack = NULL;
vkStats Stats;

namespace {

fltRegisterNodeFuncType registerDrivers = NULL;
void *registerDriverData = NULL;
float useAlignZoffset = 10.0f;

char *OriginalPath = NULL;
bool PathSaved = false;
bool BannerShown = false;
bool Loading = false;

// The Zentro hierarchy's counts.
struct Counts {
    int dcs, groups, lods, layers, scs, sequences, switches, asds, billboards, geodes, lights;
};

void line(const char *label, int n)
{
    if (n != 0)
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "%-24s%8d", label, n);
}

Counts Count;

bool isGroup(const ztNode *n) { return ztIsOfType(n, ztGetGroupClassType()); }

// Visits every node of the graph below root once, without recursion, a
// group before its children and these in order, until visit(node)
// answers false; answers whether every node was visited.
template <class Visit> bool eachNode(ztNode *root, Visit visit)
{
    std::vector<ztNode *> todo(1, root);
    std::unordered_set<ztNode *> seen;
    while (!todo.empty()) {
        ztNode *n = todo.back();
        todo.pop_back();
        if (n == NULL || !seen.insert(n).second)
            continue;
        if (!visit(n))
            return false;
        if (!isGroup(n))
            continue;
        const ztGroup *g = static_cast<const ztGroup *>(n);
        for (int i = g->nb_getNumChildren() - 1; i >= 0; i--)
            todo.push_back(g->nb_getChild(i));
    }
    return true;
}

} // namespace

// ---------------- attributes and values ----------------

extern "C" void ztdConverterAttr_flt(int attr, void *value)
{
    switch (attr) {
    case ZTFLT_REGISTER_NODE:
    case ZTFLT_REGISTER_DRIVERS: {
        fltRegisterNodeFuncType f =
            value != NULL ? *static_cast<fltRegisterNodeFuncType *>(value) : NULL;
        (attr == ZTFLT_REGISTER_NODE ? registerNode : registerDrivers) = f;
        break;
    }
    case ZTFLT_REGISTER_NODE_DATA: registerNodeData = value; break;
    case ZTFLT_REGISTER_DRIVER_DATA: registerDriverData = value; break;
    default:
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_USAGE, "ztdConverterAttr_flt: unknown attr %d", attr);
        break;
    }
}

extern "C" void *ztdGetConverterAttr_flt(int attr)
{
    switch (attr) {
    case ZTFLT_REGISTER_NODE: return reinterpret_cast<void *>(&registerNode);
    case ZTFLT_REGISTER_NODE_DATA: return registerNodeData;
    case ZTFLT_REGISTER_DRIVERS: return reinterpret_cast<void *>(&registerDrivers);
    case ZTFLT_REGISTER_DRIVER_DATA: return registerDriverData;
    default:
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_USAGE, "ztdGetConverterAttr_flt: unknown attr %d", attr);
        return NULL;
    }
}

extern "C" void ztdConverterVal_flt(int which, float value)
{
    if (which == ZTFLT_FRAME_RATE)
        useFrameRate = value;
    else if (which == ZTFLT_ALIGN_ZOFFSET)
        useAlignZoffset = value;
    else
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_USAGE, "ztdConverterVal_flt: unknown value %d", which);
}

extern "C" float ztdGetConverterVal_flt(int which)
{
    if (which == ZTFLT_FRAME_RATE)
        return useFrameRate;
    if (which == ZTFLT_ALIGN_ZOFFSET)
        return useAlignZoffset;
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_USAGE, "ztdGetConverterVal_flt: unknown value %d", which);
    return 0.0f;
}

// ---------------- units, search path, statistics ----------------

double getVertMult(int code, const char *fileName)
{
    static const double metres[5] = {1.0, 1000.0, 0.304799999536704, 0.025399999961392,
                                     1852.0000041};
    int row;
    switch (code) {
    case 0: row = 0; break;
    case 1: row = 1; break;
    case 4: row = 2; break;
    case 5: row = 3; break;
    case 8: row = 4; break;
    default:
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  unknown unit type %d found in %s", code,
                 fileName);
        row = 0;
        break;
    }
    const int target = doUseUnits >= 0 && doUseUnits <= 4 ? doUseUnits : 0;
    return metres[row] / metres[target];
}

void hierInit(void)
{
    MStack = ztNewMStack(64, NULL);
    const char *old = ztGetFilePath();
    OriginalPath = old != NULL ? strdup(old) : NULL;
    PathSaved = true;
    std::string path = old != NULL ? old : "";
    for (const char *var : {"TXTPATH", "FLTEXTERNPATH"}) {
        const char *v = getenv(var);
        if (v != NULL && v[0] != '\0')
            path += std::string(":") + v;
    }
    ztFilePath(path.c_str());
    memset(&Stats, 0, sizeof Stats);
    memset(&Count, 0, sizeof Count);
    hierResetFileCount();
}

void hierExit(void)
{
    if (MStack != NULL)
        ztDelete(MStack);
    MStack = NULL;
    // Restored exactly, also when the load started without a path.
    if (PathSaved)
        ztFilePath(OriginalPath);
    free(OriginalPath);
    OriginalPath = NULL;
    PathSaved = false;
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "%s", "");
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "  OpenFlight hierarchy:");
    line("    DOFs:", Stats.dofs);
    line("    Groups:", Stats.groups);
    line("    LODs:", Stats.lods);
    line("    Objects:", Stats.objects);
    line("    Switches:", Stats.switches);
    line("    CATs:", Stats.cats);
    line("    Light sources:", Stats.lights);
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "  Zentro hierarchy:");
    line("    DCSs:", Count.dcs);
    line("    Groups:", Count.groups);
    line("    LODs:", Count.lods);
    line("    Layers:", Count.layers);
    line("    SCSs:", Count.scs);
    line("    Sequences:", Count.sequences);
    line("    Switches:", Count.switches);
    line("    ASDs:", Count.asds);
    line("    Billboards:", Count.billboards);
    line("    Geodes:", Count.geodes);
    line("    Light sources:", Count.lights);
    line("    Cleaned:", Stats.cleaned);
}

// Counts every node once.
void countTree(ztNode *root)
{
    eachNode(root, [](ztNode *n) {
        if (ztIsOfType(n, ztGetGeodeClassType())) {
            if (ztIsOfType(n, ztGetBboardClassType()))
                Count.billboards++;
            else
                Count.geodes++;
            ztGeode *g = static_cast<ztGeode *>(n);
            for (int i = 0; i < ztGetNumGSets(g); i++)
                countGSet(ztGetGSet(g, i));
        }
        else if (ztIsOfType(n, ztGetASDClassType()))
            Count.asds++;
        else if (ztIsOfType(n, ztGetLSourceClassType()))
            Count.lights++;
        if (!isGroup(n))
            return true;
        if (ztIsOfType(n, ztGetLODClassType()))
            Count.lods++;
        else if (ztIsOfType(n, ztGetSeqClassType()))
            Count.sequences++;
        else if (ztIsOfType(n, ztGetSwitchClassType()))
            Count.switches++;
        else if (ztIsOfType(n, ztGetLayerClassType()))
            Count.layers++;
        else if (ztIsOfType(n, ztGetDCSClassType()))
            Count.dcs++;
        else if (ztIsOfType(n, ztGetSCSClassType()))
            Count.scs++;
        else
            Count.groups++;
        return true;
    });
}

// ---------------- cleaning ----------------

namespace {

// Traversal data, traversal callbacks or user data on the node.
bool hasAttachments(ztNode *n)
{
    for (int which = 0; which <= 3; which++) {
        ztTravFuncType pre = NULL, post = NULL;
        n->nb_getTravFuncs(which, pre, post);
        if (pre != NULL || post != NULL || n->nb_getTravData(which) != NULL)
            return true;
    }
    return ztGetNumUserData(n) > 0;
}

// Whether the node callback lets cleaning remove or collapse the node.
bool mayRemove(ztNode *n)
{
    if (hasAttachments(n))
        return false;
    if (registerNode == NULL)
        return true;
    int remove = 1;
    registerNode(n, ZTFLT_CB_CLEAN, &remove, NULL, registerNodeData);
    return remove != 0;
}

void deleteNode(ztNode *n)
{
    const char *name = n->nb_getName();
    const std::string kept = name != NULL ? name : "";
    if (ztDelete(n) < 1)
        ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "  cleanTree() unsuccessful ztDelete(%s).",
                 kept.c_str());
    Stats.cleaned++;
}

bool identityMatrix(ztSCS *scs)
{
    ztMatrix m, id;
    ztGetSCSMat(scs, &m);
    id.makeIdent();
    return m.almostEqual(id, 0.0001f) != 0;
}

// What a node whose children are clean answers: itself, its only child
// (which may stand in its place) or NULL (it may go).
ztNode *answer(ztNode *n)
{
    if (!isGroup(n))
        return n;
    ztGroup *g = static_cast<ztGroup *>(n);
    const int k = g->nb_getNumChildren();
    if (k == 0)
        return NULL;
    if (k > 1)
        return n;
    if (ztIsExactType(n, ztGetGroupClassType()) ||
        (ztIsExactType(n, ztGetSCSClassType()) && identityMatrix(static_cast<ztSCS *>(n))))
        return g->nb_getChild(0);
    return n;
}

// Frames and masks number the children of a switch or a sequence as the
// file has them: an empty child keeps its place there.
bool keepsEmptyChildren(const ztNode *g)
{
    return ztIsOfType(g, ztGetSwitchClassType()) || ztIsOfType(g, ztGetSeqClassType());
}

// Puts res in the place of child, which cleaning collapses: at index i
// of g (the walk knows it) and wherever else child is a child; then child
// goes. False, with nothing changed, when res cannot stand there (it is
// one of child's parents).
bool collapse(ztGroup *g, int i, ztNode *child, ztNode *res)
{
    for (int k = 0; k < child->nb_getNumParents(); k++)
        if (child->nb_getParent(k) == res)
            return false;
    ztGroup *cg = static_cast<ztGroup *>(child);
    ztRef(res);
    ztRemoveChild(cg, res);
    if (!g->nb_setChild(i, res)) {
        ztAddChild(cg, res);
        ztUnref(res);
        return false;
    }
    while (child->nb_getNumParents() > 0)
        if (!ztReplaceChild(ztGetParent(child, 0), child, res))
            break;
    ztUnref(res);
    if (child->nb_getNumParents() == 0)
        deleteNode(child);
    return true;
}

// Applies the answer of child i of g: a replacement stands in for it at
// once; true when the child is to be removed (the caller removes all of
// g's at once, when its walk is done).
bool applyAnswer(ztGroup *g, int i, ztNode *child, ztNode *res)
{
    if (res == child)
        return false;
    if (res != NULL) {
        if (mayRemove(child))
            collapse(g, i, child, res);
        return false;
    }
    return !keepsEmptyChildren(g) && mayRemove(child);
}

// One group on the walk: the next child, and the children to remove
// (flags by index) once all are clean.
struct Frame {
    ztNode *node;
    int i;
    std::vector<unsigned char> drop;
    std::vector<ztNode *> dropped;

    void answered(ztNode *child, ztNode *res)
    {
        ztGroup *g = static_cast<ztGroup *>(node);
        if (applyAnswer(g, i, child, res)) {
            drop.resize((size_t)g->nb_getNumChildren(), 0);
            drop[(size_t)i] = 1;
            dropped.push_back(child);
        }
        i++;
    }

    // The flagged children out of the group, in one pass over its list;
    // those left without a parent are deleted.
    void removeDropped()
    {
        if (dropped.empty())
            return;
        ztGroup *g = static_cast<ztGroup *>(node);
        if (g->zt_removeChildrenAt(drop.data(), (int)drop.size()) < 0)
            for (ztNode *c : dropped)
                ztRemoveChild(g, c);
        std::unordered_set<ztNode *> gone; // a child listed twice goes once
        for (ztNode *c : dropped)
            if (gone.count(c) == 0 && c->nb_getNumParents() == 0) {
                gone.insert(c);
                deleteNode(c);
            }
    }
};

} // namespace

// A walk without recursion, each node once (a shared node is answered
// where it was first met); every child is put in its place by its index,
// and a group's empty children leave its list together, so the work
// follows the number of nodes.
ztNode *cleanTree(ztNode *root)
{
    std::vector<Frame> stack(1, Frame{root, 0, {}, {}});
    std::unordered_map<ztNode *, ztNode *> done; // shared nodes are cleaned once
    ztNode *result = root;
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (isGroup(f.node) && f.i < static_cast<ztGroup *>(f.node)->nb_getNumChildren()) {
            ztNode *c = static_cast<ztGroup *>(f.node)->nb_getChild(f.i);
            auto it = done.find(c);
            if (it == done.end()) {
                stack.push_back(Frame{c, 0, {}, {}});
                continue;
            }
            f.answered(c, it->second);
            continue;
        }
        f.removeDropped();
        ztNode *node = f.node;
        ztNode *res = answer(node);
        done[node] = res;
        stack.pop_back();
        if (stack.empty()) {
            result = res;
            break;
        }
        stack.back().answered(node, res);
    }
    return result;
}

// ---------------- the entry ----------------

namespace {

// What a load holds until its end: its image and the group it builds
// under (set once made), so that a load that fails half-way frees them.
uint8_t *LoadImage = NULL;
ztGroup *LoadTop = NULL;
bool BudgetReported = false;

// Whether the graph is groups alone: no geometry, light, text or other
// node that is not a group below root.
bool groupsOnly(ztNode *root) { return eachNode(root, isGroup); }

// The end of every load that started: the load's state released.
void endLoad(void)
{
    LoadTop = NULL;
    geomExit();
    hierExit();
    vkFreeFiles();
    ztFree(LoadImage);
    LoadImage = NULL;
    Loading = false;
}

// The load after its checks: NULL when the file is not loaded.
ztNode *loadFlt(const char *name)
{
    long long size = 0;
    uint8_t *image = vkReadFile(name, &size);
    if (image == NULL) {
        // The loader's own reader has said why, naming the file: one
        // message a file.
        if (vkReadFile != loadFltFile)
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "  file %s not loaded.", name);
        return NULL;
    }
    VkFile *root = vkNewFile(name, NULL);
    if (root == NULL) {
        ztFree(image);
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "  file %s not loaded.", name);
        return NULL;
    }
    char found[ZT_FILEPATH_MAX + 2];
    if (ztFindFile(name, found, R_OK))
        vkSetFoundPath(root, found);
    Loading = true;
    LoadImage = image;
    BudgetReported = false;
    CurVkFile = root;
    root->image = root->cursor = image;
    root->end = image + size;
    root->size = size;
    for (int k = VK_OVERRIDE_COLOR; k <= VK_OVERRIDE_TEXTURE; k++)
        vkSetGCAttrValue(root->gcAttr, k, 1);
    vkFindOverrideFiles(root);
    hierInit();
    geomInit();
    // Geometry sets that carry indices find their states, for the utility
    // library's walks, in the table they are drawn with.
    if (doGStateTables)
        ztuGStateTable(fltGetRenderMapGStates(fltGetCurSharedPalette(), 0));

    ztGroup *top = LoadTop = ztNewGroup();
    root->node = ztNewGroup();
    ztAddChild(top, root->node);
    root->node->nb_setName(name);
    vkParent parent = {NULL, root->node};
    ztNode *result = NULL;
    if (!convTree(root, parent, 0)) {
        ztDelete(top);
        ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "  error converting %s, not loaded.", name);
    } else {
        ResolveVkFiles(root);
        for (VkFile *f = root; f != NULL; f = f->next)
            fltResolveAlignedGeodes(f);
        if (doFlatten)
            ztFlatten(top, 0);
        if (doCenterClipTex)
            ztdFindClipTextureHome(top, fltGetRenderMapGStates(fltGetCurSharedPalette(), 0));
        if (doClean)
            cleanTree(top);
        if (top->nb_getNumChildren() == 1) {
            result = top->nb_getChild(0);
            ztRef(result);
            ztRemoveChild(top, result);
            ztDelete(top);
        } else {
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_ASSERT, "  odd, root node has more than one child?");
            result = top;
            ztRef(result);
        }
        // Faces were read, and not one of them made geometry: a warning
        // says why rather than an empty graph.
        if (fltPrimitivesGiven() > 0 && groupsOnly(result)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "  nothing to draw in %s: every face is degenerate (no area), not loaded.",
                     name);
            ztUnref(result);
            ztDelete(result);
            result = NULL;
        }
        if (result != NULL && ztGetNotifyLevel() > ZT_NFY_NOTICE)
            countTree(result);
    }
    // The result stays referenced while the file's own structures go: it
    // may share nodes with them (a copy of an instance shares the
    // definition's geodes, and may be one of them once cleaned), which
    // their deletion must leave to it.
    endLoad();
    if (result != NULL)
        ztUnref(result);
    return result;
}

// After an exception half-way through a load: what it made goes.
void abandonLoad(void)
{
    if (!Loading)
        return;
    // Files referenced half-way: their graph not attached yet, their image
    // still held.
    for (VkFile *f = RootVkFile; f != NULL; f = f->next) {
        if (f->node != NULL && f->node->nb_getNumParents() == 0 && f->node != LoadTop)
            ztDelete(f->node);
        f->node = NULL;
        if (f->image != NULL && f->image != LoadImage)
            ztFree(f->image);
        f->image = NULL;
    }
    if (LoadTop != NULL)
        ztDelete(LoadTop);
    endLoad();
}

} // namespace

void vkCopiesPastBudget(const VkFile *file)
{
    if (BudgetReported)
        return;
    BudgetReported = true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
             "  copies in %s would pass the load's %d triangles: they are left out",
             file != NULL ? file->name : "", ZTD_LOAD_TRIANGLES);
}

extern "C" ztNode *ztdLoadFile_flt(const char *name)
{
    // The graph's nodes cannot be made before ztConfig: refused as the
    // plug-ins refuse, before anything of the load is set up.
    if (!_ztConfiged) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztdLoadFile_flt() Must call after ztConfig.");
        return NULL;
    }
    if (name == NULL)
        return NULL;
    if (Loading) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztdLoadFile_flt: %s not loaded: another load is under way", name);
        return NULL;
    }
    if (UserDataSlot == -1 || PrivateUserDataSlot == -1)
        ztdInitConverter_flt();
    Arena = ztGetSharedArena();
    if (!BannerShown) {
        BannerShown = true;
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "Zentro OpenFlight loader");
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "  reads OpenFlight databases and the files they reference");
    }
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "ztdLoadFile_flt: database %s", name);
    ztdBeginLoad();
    ztNode *result = fltGuarded("converting", name, "not loaded", (ztNode *)NULL,
                                [name] { return loadFlt(name); }, abandonLoad);
    ztdEndLoad();
    return result;
}
