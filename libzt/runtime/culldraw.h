// What the cull and draw stages share with the channel's hooks and the
// scene: the stage's current channels and culler, and the search for the
// paths from a root down to a node.
#ifndef ZT_RUNTIME_CULLDRAW_H
#define ZT_RUNTIME_CULLDRAW_H

#include <ztChannel.h>
#include <ztCuller.h>
#include <ztGroup.h>
#include <ztPath.h>

namespace zt {

struct StageState {
    _ztCuller *cullTrav = NULL;    // the culler of the running cull
    ztChannel *currentChannel = NULL; // the channel being culled or drawn
    ztChannel *appChan = NULL;     // the channel whose APP callback runs
    int prevDrawChan = -1;
    int prevDrawFrame = -1;
    int prevCullFrame = -1;
    double startDrawTime = 0.0;
    double endDrawTime = 0.0;
};
extern StageState stage;

// Appends to paths, through slot(k) (which answers the k-th path emptied,
// or NULL), every path from root down to node, root first; with
// includeNode 0 a path ends at node's parent. A path is at most
// ZTTRAV_MAX_DEPTH nodes long, so a cycle ends. Answers the new count.
template <class Slot>
int findPathsFrom(ztNode *n, ztNode *root, int includeNode, ztNode **chain, int depth, Slot &slot,
                  int count)
{
    chain[depth] = n;
    if (n->zt_getztId() == root->zt_getztId()) {
        if (ztPath *p = slot(count)) {
            for (int k = depth; k >= (includeNode ? 0 : 1); k--)
                p->add(chain[k]);
            count++;
        }
        return count;
    }
    if (depth + 1 >= ZTTRAV_MAX_DEPTH)
        return count;
    for (int i = 0; i < n->nb_getNumParents(); i++)
        if (ztGroup *g = n->zt_getParentRef(i))
            count = findPathsFrom(g, root, includeNode, chain, depth + 1, slot, count);
    return count;
}

template <class Slot>
int findPaths(ztNode *root, ztNode *node, int includeNode, Slot slot, int count)
{
    ztNode *chain[ZTTRAV_MAX_DEPTH];
    return findPathsFrom(node, root, includeNode, chain, 0, slot, count);
}

} // namespace zt

#endif
