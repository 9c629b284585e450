// base.lodfix: the base file with the ranges and transitions of each LOD
// multiplied by the scale of the transforms above it, so that a model
// scaled in its database switches at the distances its size calls for.
// The plug-in is linked with the OpenFlight loader, whose flattening it
// turns off while it loads its base.
#include <ztdplugins.h>

#include <ztDoubleSCS.h>
#include <ztGenericMatStack.h>
#include <ztGroup.h>
#include <ztLOD.h>
#include <ztNotify.h>
#include <ztSCS.h>
#include <ztflt.h>

#include "common/pseudo.h"

#include <math.h>

#include <unordered_set>

namespace {

struct Fixer {
    ztGenericMatStack *stack;
    // Every node walked: a subtree reached again along another path has
    // had its LODs fixed by the first.
    std::unordered_set<const ztNode *> visited;
    bool deepWarned = false;
};

// The uniform scale the single-precision view of m applies: the cube root
// of the determinant of its upper 3x3, as a magnitude.
double scaleOf(const ztMatrix &m)
{
    const float(*a)[4] = m.mat;
    const double det = (double)a[0][0] * ((double)a[1][1] * a[2][2] - (double)a[1][2] * a[2][1]) -
                       (double)a[0][1] * ((double)a[1][0] * a[2][2] - (double)a[1][2] * a[2][0]) +
                       (double)a[0][2] * ((double)a[1][0] * a[2][1] - (double)a[1][1] * a[2][0]);
    return cbrt(fabs(det));
}

void fixLOD(ztLOD *lod, const ztMatrix &top)
{
    const double scale = scaleOf(top);
    const float s = (float)scale;
    if (!(scale > 0.0) || !isfinite(s)) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                 "Leaving LOD 0x%p unchanged: the transforms above it scale by %.8g\n",
                 (void *)lod, scale);
        return;
    }
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Fixing LOD 0x%p: scaling by %.8g\n", (void *)lod,
             (double)s);
    const int ranges = ztGetLODNumRanges(lod);
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "  %d Range%s:", ranges, ranges == 1 ? "" : "s");
    for (int i = 0; i < ranges; i++) {
        const float old = ztGetLODRange(lod, i);
        ztLODRange(lod, i, old * s);
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "    %.7g -> %.7g\n", (double)old,
                 (double)ztGetLODRange(lod, i));
    }
    const int transitions = ztGetLODNumTransitions(lod);
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "  %d Transition%s:", transitions,
             transitions == 1 ? "" : "s");
    for (int i = 0; i < transitions; i++) {
        const float old = ztGetLODTransition(lod, i);
        ztLODTransition(lod, i, old * s);
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "    %.7g -> %.7g\n", (double)old,
                 (double)ztGetLODTransition(lod, i));
    }
    // Boundaries without a stored transition took the default of 1.
    for (int i = transitions; i < ranges; i++) {
        ztLODTransition(lod, i, s);
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "    (%.7g) -> %.7g\n", 1.0, (double)s);
    }
}

void walk(Fixer &f, ztNode *node, int depth)
{
    if (node == NULL)
        return;
    if (depth > ZTTRAV_MAX_DEPTH) {
        if (!f.deepWarned)
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztuFixLODs() Scene deeper than %d levels: LODs below are left unchanged.",
                     ZTTRAV_MAX_DEPTH);
        f.deepWarned = true;
        return;
    }
    if (!f.visited.insert(node).second)
        return;
    if (ztIsOfType(node, ztGetLODClassType()))
        fixLOD((ztLOD *)node, *ztGetGMStackTop(f.stack));
    if (!ztIsOfType(node, ztGetGroupClassType()))
        return;
    bool pushed = false;
    if (ztIsOfType(node, ztGetSCSClassType())) {
        ztMatrix m;
        ztGetSCSMat((ztSCS *)node, &m);
        pushed = ztPushGMStack(f.stack) != 0;
        if (pushed)
            ztPreMult4fGMStack(f.stack, &m);
    } else if (ztIsOfType(node, ztGetDoubleSCSClassType())) {
        ztMatrix4d m;
        ztGetDoubleSCSMat((ztDoubleSCS *)node, &m);
        pushed = ztPushGMStack(f.stack) != 0;
        if (pushed)
            ztPreMult4dGMStack(f.stack, &m);
    }
    const int n = ztGetNumChildren((ztGroup *)node);
    for (int i = 0; i < n; i++)
        walk(f, ztGetChild((ztGroup *)node, i), depth + 1);
    if (pushed)
        ztPopGMStack(f.stack);
}

} // namespace

extern "C" void ztuFixLODs(ztNode *node)
{
    if (node == NULL)
        return;
    Fixer f;
    // The bottom, one entry per level the walk goes down, and the entry a
    // stack keeps free.
    f.stack = ztNewGMStack(ZTTRAV_MAX_DEPTH + 2, NULL);
    if (f.stack == NULL)
        return;
    walk(f, node, 0);
    ztMemory::checkDelete(f.stack);
}

// The OpenFlight loader flattens a file's transforms into its geometry
// unless its converter mode says otherwise, and the LODs below them would
// then keep their ranges: the base is loaded with the transforms kept.
extern "C" ztNode *ztdLoadFile_lodfix(const char *fileName)
{
    const int flatten = ztdGetConverterMode_flt(ZTFLT_FLATTEN);
    ztdConverterMode_flt(ZTFLT_FLATTEN, 0);
    ztNode *root = ztplugin::loadAdjusted("ztdLoadFile_lodfix", fileName, ztuFixLODs);
    ztdConverterMode_flt(ZTFLT_FLATTEN, flatten);
    return root;
}
