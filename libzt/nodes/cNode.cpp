// The flat C interface of nodes: each function resolves the node to the
// current buffer's copy and forwards.
#include <ztNode.h>
#include <ztGroup.h>

#include "runtime/capi.h"

// Gives C callers what nodes of different kinds have in common: names, traversal masks, callbacks
// and data, parents, bounds, searching, intersection and cloning. Most calls resolve the node and
// forward to its nb_ method. ztLookupNode has no node to start from, and ztBufferClone keeps to
// the node it is given. The empty third argument of ZT_RESOLVE serves functions that return
// nothing.
extern "C" ztType *ztGetNodeClassType(void) { return ztNode::getClassType(); }

extern "C" void ztNodeTravMask(ztNode *node, int which, unsigned int mask, int setMode,
                               int bitOp)
{
    ZT_RESOLVE(node, ztNode, );
    node->nb_setTravMask(which, mask, setMode, bitOp);
}

extern "C" unsigned int ztGetNodeTravMask(const ztNode *node, int which)
{
    // 0 is also what an empty mask looks like, so a refused node cannot be told from one with no
    // bits set.
    ZT_RESOLVE(node, ztNode, 0);
    return node->nb_getTravMask(which);
}

extern "C" ztNode *ztFindNode(ztNode *node, const char *name, ztType *type)
{
    ZT_RESOLVE(node, ztNode, NULL);
    return node->nb_find(name, type);
}

extern "C" int ztNodeIsectSegs(ztNode *node, ztSegSet *segs, ztHit ***hits)
{
    // -1 keeps a refused node apart from a result of 0.
    ZT_RESOLVE(node, ztNode, -1);
    return node->nb_isect(segs, hits);
}

extern "C" ztNode *ztLookupNode(const char *name, ztType *type)
{
    // A static lookup by name and type: with no node involved there is nothing to resolve, in
    // contrast to ztFindNode, which searches from a given node.
    return ztNode::nb_lookup(name, type);
}

extern "C" int ztNodeName(ztNode *node, const char *name)
{
    ZT_RESOLVE(node, ztNode, 0);
    return node->nb_setName(name);
}

extern "C" const char *ztGetNodeName(const ztNode *node)
{
    ZT_RESOLVE(node, ztNode, NULL);
    return node->nb_getName();
}

extern "C" void ztNodeTravFuncs(ztNode *node, int which, ztTravFuncType pre,
                                ztTravFuncType post)
{
    ZT_RESOLVE(node, ztNode, );
    node->nb_setTravFuncs(which, pre, post);
}

extern "C" void ztGetNodeTravFuncs(const ztNode *node, int which, ztTravFuncType *pre,
                                   ztTravFuncType *post)
{
    ZT_RESOLVE(node, ztNode, );
    // nb_getTravFuncs takes references and fills both, so locals receive the pair; a caller
    // wanting one callback may pass NULL for the other.
    ztTravFuncType p, q;
    node->nb_getTravFuncs(which, p, q);
    if (pre)
        *pre = p;
    if (post)
        *post = q;
}

extern "C" void ztNodeTravData(ztNode *node, int which, void *data)
{
    ZT_RESOLVE(node, ztNode, );
    node->nb_setTravData(which, data);
}

extern "C" void *ztGetNodeTravData(const ztNode *node, int which)
{
    ZT_RESOLVE(node, ztNode, NULL);
    return node->nb_getTravData(which);
}

extern "C" void ztNodeTravMode(ztNode *node, int which, int mode, int value)
{
    ZT_RESOLVE(node, ztNode, );
    node->nb_setTravMode(which, mode, value);
}

extern "C" int ztGetNodeTravMode(const ztNode *node, int which, int mode)
{
    ZT_RESOLVE(node, ztNode, -1);
    return node->nb_getTravMode(which, mode);
}

extern "C" void ztNodeBufferMode(ztNode *node, int mode, int value)
{
    ZT_RESOLVE(node, ztNode, );
    node->nb_setBufferMode(mode, value);
}

extern "C" int ztGetNodeBufferMode(const ztNode *node, int mode)
{
    ZT_RESOLVE(node, ztNode, -1);
    return node->nb_getBufferMode(mode);
}

extern "C" ztGroup *ztGetParent(const ztNode *node, int i)
{
    ZT_RESOLVE(node, ztNode, NULL);
    return node->nb_getParent(i);
}

extern "C" int ztGetNumParents(const ztNode *node)
{
    // A node without parents can answer 0, so failure needs the separate value -1.
    ZT_RESOLVE(node, ztNode, -1);
    return node->nb_getNumParents();
}

extern "C" void ztNodeBSphere(ztNode *node, const ztSphere *sphere, int mode)
{
    ZT_RESOLVE(node, ztNode, );
    node->nb_setBound(sphere, mode);
}

extern "C" int ztGetNodeBSphere(ztNode *node, ztSphere *sphere)
{
    // On -1 the node was refused and sphere has not been written.
    ZT_RESOLVE(node, ztNode, -1);
    return node->nb_getBound(sphere);
}

extern "C" ztNode *ztClone(ztNode *node, int mode)
{
    ZT_RESOLVE(node, ztNode, NULL);
    // Clones the current buffer's copy, since the node has been resolved; ztBufferClone works from
    // the node as passed.
    return node->nb_clone(mode);
}

extern "C" int ztFlatten(ztNode *node, int mode)
{
    ZT_RESOLVE(node, ztNode, -1);
    return node->nb_flatten(mode);
}

// Cloned from the buffer's copies: the node as given, not resolved.
extern "C" ztNode *ztBufferClone(ztNode *node, int mode, ztBuffer *buffer)
{
    // Checks the type alone; buffer is forwarded unchecked.
    ZT_CHECK_TYPE(node, ztNode, NULL);
    return node->nb_bufferClone(mode, buffer);
}
