// The walks of groups that visit only some of their children.
#include "nodes/choose.h"

#include "nodes/walk.h"

namespace {

// Visits single children for groups that choose among them, and wraps such a choice in the steps
// of a full group visit. walkChosen compares the walk's member pointer to pick the terrain,
// generic or application form, then calls the class's children(), which would normally reach
// visitChild for each child it wants. The depth guards are per thread, and culler or isector state
// changed for a child is put back afterwards.
thread_local zt::WalkDepth appWalk("ztGroup::app()", "visited");
thread_local zt::WalkDepth asdWalk("ztGroup::ASDtrav()", "visited");
thread_local zt::WalkDepth travWalk("ztGroup::nb_traverse()", "visited");
thread_local zt::WalkDepth cullWalk("ztGroup::nb_cull()", "culled");

int seen(int r) { return r == ZTTRAV_SKIP ? ZTTRAV_NEXT : r; }

} // namespace

int zt::visitChild(ztGroup *g, int i, NodeWalk walk, ztTraverser *trav)
{
    if (i < 0 || i >= g->children.count)
        return ZTTRAV_NEXT;
    ztNode *child = g->zt_child(i);
    // Masking keeps the answer within 0 to 15, so it cannot be mistaken for the -1 by which
    // children() asks walkChosen to go on.
    return child ? (child->*walk)(trav) & 0xf : ZTTRAV_NEXT;
}

int zt::cullChild(ztGroup *g, int i, int mode, int result, bool special, _ztCuller *culler)
{
    if (i < 0 || i >= g->children.count)
        return ZTTRAV_NEXT;
    const int id = g->children.getId(i);
    ztNode *child = zt::resolveNode(id);
    if (child == NULL)
        return ZTTRAV_NEXT;
    const int saved = culler->path.getNum();
    // Tested before the child is added, so this visit never takes the path beyond the limit.
    if (saved >= ZTTRAV_MAX_DEPTH) {
        cullWalk.report();
        return ZTTRAV_NEXT;
    }
    zt::WalkLevel level(cullWalk);
    if (!level)
        return ZTTRAV_NEXT;
    ztUpdatable *appCopy = _ztIdLookup(_ztAppBuffer, id);
    int savedIndex = 0;
    if (special) {
        savedIndex = culler->index;
        culler->index = i;
    }
    // The path takes the application's copy, but the cull below runs on the copy resolved here.
    culler->path.add(appCopy ? appCopy : child);
    const int r = child->nb_cull(mode, result, culler);
    culler->path.setNum(saved);
    if (special) {
        culler->index = savedIndex;
        // The child's visit may have changed the node; the group's later callbacks need g.
        culler->node = g;
    }
    return r;
}

int zt::isectChild(ztGroup *g, int i, _ztIsector *isector)
{
    if (i < 0 || i >= g->children.count)
        return ZTTRAV_NEXT;
    ztNode *child = g->zt_child(i);
    if (child == NULL)
        return ZTTRAV_NEXT;
    const int savedIndex = isector->index;
    isector->index = i;
    const int r = child->nb_intersect(isector);
    isector->index = savedIndex;
    isector->node = g;
    return r;
}

int zt::walkChosen(ztGroup *g, NodeWalk walk, ztTraverser *trav, int (*children)(void *),
                   void *data)
{
    if (walk == &ztNode::ASDtrav) {
        if (!(g->flags & ztNode::NEEDS_ASD))
            return ZTTRAV_NEXT;
        zt::WalkLevel level(asdWalk);
        if (!level)
            return ZTTRAV_NEXT;
        const int c = children(data);
        return c >= 0 ? seen(c) : ZTTRAV_NEXT;
    }
    if (walk == &ztNode::nb_traverse) {
        if (trav->preNodeFunc) {
            trav->node = g;
            if (const int r = trav->preNodeFunc(trav) & 0xf)
                return seen(r);
        }
        // A refused level skips the children but still reaches the post function.
        if (zt::WalkLevel level{travWalk}) {
            const int c = children(data);
            if (c >= 0)
                return seen(c);
        }
        if (trav->postNodeFunc) {
            trav->node = g;
            const int p = trav->postNodeFunc(trav) & 0xf;
            return p <= ZTTRAV_SKIP ? ZTTRAV_NEXT : p;
        }
        return ZTTRAV_NEXT;
    }
    if (!(trav->travMask[ZTTRAV_APP] & g->travMask[ZTTRAV_APP]) ||
        !(g->flags & ztNode::NEEDS_APP))
        return ZTTRAV_NEXT;
    trav->node = g;
    trav->appVisits++;
    const _ztCallback::Entry *cb = g->callbacks ? &g->callbacks->trav[ZTTRAV_APP] : NULL;
    // Counted before either runs: a pre and a post add 2, even if the pre callback then ends the
    // visit.
    if (cb && (trav->statsMode & ZTTRAV_COUNT_CALLBACKS))
        trav->callbackCount += (cb->pre != NULL) + (cb->post != NULL);
    if (cb && cb->pre) {
        const int r = cb->pre(trav, cb->data) & 0xf;
        if (r)
            return seen(r);
    }
    if (zt::WalkLevel level{appWalk}) {
        // Unlike ztGroup::zt_appVisit, an answer of 0 or more returns here without the post
        // callback.
        const int c = children(data);
        if (c >= 0)
            return seen(c);
    }
    trav->node = g;
    if (cb && cb->post) {
        const int p = cb->post(trav, cb->data) & 0xf;
        if (p)
            return seen(p);
    }
    return ZTTRAV_NEXT;
}
