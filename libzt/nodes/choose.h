// What the groups that visit only some of their children share (switches,
// sequences, layers): one child visited by each walk as the group's own
// walks visit it, and the application, generic and terrain visits around
// a class's choice of children.
#ifndef ZT_NODES_CHOOSE_H
#define ZT_NODES_CHOOSE_H

#include <ztCuller.h>
#include <ztGroup.h>
#include <ztIsector.h>
#include <ztTraverser.h>

namespace zt {

// A walk of a node: app, nb_traverse or ASDtrav.
typedef int (ztNode::*NodeWalk)(ztTraverser *trav);

// Child i of g visited by walk: its answer's low four bits; ZTTRAV_NEXT
// for an index outside the list or a child no buffer holds.
int visitChild(ztGroup *g, int i, NodeWalk walk, ztTraverser *trav);

// Child i of g culled as the group's cull culls a child (the culler's path
// of application copies, its index while the visit is special): the
// child's answer; ZTTRAV_NEXT for an index outside the list, a child no
// buffer holds, or a path already ZTTRAV_MAX_DEPTH nodes long.
int cullChild(ztGroup *g, int i, int mode, int result, bool special, _ztCuller *culler);

// Child i of g intersected with the isector's index set to i: its answer.
int isectChild(ztGroup *g, int i, _ztIsector *isector);

// The application, generic or terrain visit of g with children() in place
// of the group's loop over every child: masks, callbacks (or the generic
// walk's functions) and the depth guard as the group's. children()
// answers -1 to go on to the post step, else the answer the visit gives at
// once, without it.
int walkChosen(ztGroup *g, NodeWalk walk, ztTraverser *trav, int (*children)(void *), void *data);

template <class F>
int walkChosen(ztGroup *g, NodeWalk walk, ztTraverser *trav, F children)
{
    return walkChosen(g, walk, trav, [](void *f) { return (*static_cast<F *>(f))(); },
                      &children);
}

} // namespace zt

#endif
