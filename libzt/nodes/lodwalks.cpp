// Levels of detail: the walks. The cull draws the child the evaluation
// picks, or two children cross-faded inside a transition zone; the other
// walks choose children by the level-of-detail field of their mode.
#include <ztChannel.h>
#include <ztCuller.h>
#include <ztIsector.h>
#include <ztLOD.h>
#include <ztTraverser.h>

#include "nodes/walk.h"

namespace {

thread_local zt::WalkDepth asdWalk("ztLOD::ASDtrav()", "visited");

// The children an evaluation's answer v shows among n: lo and hi (-1 for
// none) and the fraction of hi.
struct Pick {
    int lo = -1, hi = -1;
    float phi = 0.0f;
};

Pick pick(float v, int n)
{
    Pick p;
    const float up = v + 1.0f;
    if (!(up > 0.0f))
        return p;
    // Beyond the children nothing is shown, however far.
    const int hi = up < (float)(n + 1) ? (int)up : n + 1;
    p.phi = hi <= n ? up - (float)hi : 0.0f;
    p.hi = hi < n ? hi : -1;
    p.lo = hi - 1 < n ? hi - 1 : -1;
    return p;
}

} // namespace

/* ---------------- the cull ---------------- */

int ztLOD::zt_fadeChild(int child, float fade, const CullVisit &v, _ztCuller *culler)
{
    if (child < 0 || child >= children.count)
        return ZTTRAV_NEXT;
    // The fading child's geometry is drawn at once under its coverage.
    culler->pushSort();
    culler->pushMSMask(fade);
    const int r = zt_cullChild(child, v, culler);
    culler->popMode();
    culler->popSort();
    return r;
}

int ztLOD::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    return zt_cullVisit(mode, parentResult, culler, ZTSTATS_NODE_LOD, cullChildren);
}

bool ztLOD::cullChildren(ztGroup *group, const CullVisit &v, _ztCuller *culler)
{
    ztLOD *lod = static_cast<ztLOD *>(group);
    const Pick p = pick(lod->nb_pickChild(culler), lod->children.count);
    const unsigned int stats = culler->statsMode;
    if ((stats & ZTTRAV_COUNT_NODE_STATS) && culler->chan && culler->chan->zt_getLODFade() != 0.0f)
        culler->nodesTraversed[ZTSTATS_NODE_LOD_FADE] += 1.0f;
    if ((stats & ZTTRAV_COUNT_CALLBACKS) && p.phi != 0.0f)
        culler->nodesVisible[ZTSTATS_NODE_LOD_FADE] += 1.0f;
    if (culler->following) {
        // No cross-fade on a path; a path-only walk ends at a child the
        // LOD does not show.
        const int i = culler->zt_nextInPath(lod);
        if ((culler->followMode & 1) && i != p.lo)
            return true;
        return i >= 0 && i < lod->children.count &&
               lod->zt_cullChild(i, v, culler) == ZTTRAV_STOP;
    }
    if (p.phi == 0.0f)
        return p.lo >= 0 && lod->zt_cullChild(p.lo, v, culler) == ZTTRAV_STOP;
    // The outgoing child takes the complement of the incoming one's
    // coverage.
    return (p.lo >= 0 && lod->zt_fadeChild(p.lo, -p.phi, v, culler) == ZTTRAV_STOP) ||
           (p.hi >= 0 && lod->zt_fadeChild(p.hi, p.phi, v, culler) == ZTTRAV_STOP);
}

/* ---------------- the other walks ---------------- */

template <class F> int ztLOD::zt_visitChildren(ztTraverser *trav, int rule, F visit)
{
    auto zero = [&]() { return zt_zeroRule() ? visit(0) : ZTTRAV_NEXT; };
    switch (rule) {
    case ZTTRAV_LOD_EVAL: {
        const float v = nb_pickChild(trav);
        if (v > -1.0f && v < (float)children.count && visit((int)v) == ZTTRAV_STOP)
            return ZTTRAV_STOP;
        // Child 0 under the range-zero rule as well, even when it was the
        // one just visited.
        return zero() == ZTTRAV_STOP ? ZTTRAV_STOP : ZTTRAV_NEXT;
    }
    case ZTTRAV_LOD_ZERO:
        return zero() == ZTTRAV_STOP ? ZTTRAV_STOP : ZTTRAV_NEXT;
    case ZTTRAV_LOD_EVERY:
        for (int i = 0; i < children.count; i++) {
            const int r = visit(i);
            if (r == ZTTRAV_SKIP)
                break;
            if (r == ZTTRAV_STOP)
                return ZTTRAV_STOP;
        }
        return ZTTRAV_NEXT;
    default:
        return ZTTRAV_NEXT;
    }
}

int ztLOD::appChildren(ztGroup *group, ztTraverser *trav)
{
    ztLOD *lod = static_cast<ztLOD *>(group);
    return lod->zt_visitChildren(trav, trav->mode & ZTTRAV_LOD_MASK, [&](int i) {
        ztNode *child = lod->zt_child(i);
        return child ? child->app(trav) & 0xf : ZTTRAV_NEXT;
    });
}

int ztLOD::app(ztTraverser *trav) { return zt_appVisit(trav, appChildren); }

int ztLOD::ASDtrav(ztTraverser *trav)
{
    if (!(flags & NEEDS_ASD))
        return ZTTRAV_NEXT;
    zt::WalkLevel level(asdWalk);
    if (!level)
        return ZTTRAV_NEXT;
    return zt_visitChildren(trav, trav->mode & ZTTRAV_LOD_MASK, [&](int i) {
        ztNode *child = zt_child(i);
        return child ? child->ASDtrav(trav) & 0xf : ZTTRAV_NEXT;
    });
}

int ztLOD::traverseChildren(ztGroup *group, ztTraverser *trav)
{
    ztLOD *lod = static_cast<ztLOD *>(group);
    // No evaluation here: the range-zero rule stands for it.
    const int rule = trav->mode & ZTTRAV_LOD_MASK;
    return lod->zt_visitChildren(trav, rule == ZTTRAV_LOD_EVAL ? ZTTRAV_LOD_ZERO : rule,
                                 [&](int i) {
                                     ztNode *child = lod->zt_child(i);
                                     return child ? child->nb_traverse(trav) & 0xf
                                                  : ZTTRAV_NEXT;
                                 });
}

int ztLOD::nb_traverse(ztTraverser *trav) { return zt_traverseVisit(trav, traverseChildren); }

int ztLOD::nb_intersect(_ztIsector *isector)
{
    int level;
    int r = zt_isectEnter(isector, false, &level);
    if (r >= 0)
        return r;
    const int rule = (int)(isector->mode & ZTTRAV_LOD_MASK);
    if (rule == ZTTRAV_LOD_EVAL) {
        // Both children of a transition zone.
        const Pick p = pick(nb_pickChild(isector), children.count);
        const int hi = p.phi != 0.0f ? p.hi : -1;
        if ((p.lo >= 0 && zt_isectChild(p.lo, isector)) || (hi >= 0 && zt_isectChild(hi, isector)))
            r = ZTTRAV_STOP;
    } else if (zt_visitChildren(isector, rule, [&](int i) {
                   return zt_isectChild(i, isector) ? ZTTRAV_STOP : ZTTRAV_NEXT;
               }) == ZTTRAV_STOP) {
        r = ZTTRAV_STOP;
    }
    return zt_isectLeave(isector, level, r);
}

/* ---------------- flattening ---------------- */

int ztLOD::nb_flatten(ztTraverser *trav)
{
    if (trav->matDepth >= 1) {
        ztMatrix m;
        trav->getMat(m);
        const ztVec3 c = center;
        center.xformPt(c, m);
        zt_addUpdate(UPDATE_CENTER);
    }
    return ztGroup::nb_flatten(trav);
}
