// The flat C interface of traversers: a traverser is no updatable, so each
// function tests it and forwards.
#include <ztTraverser.h>

#include "libqv/runtime/capi.h"

extern "C" ztChannel *ztGetTravChan(const ztTraverser *trav)
{
    ZT_CHECK(trav, ztTraverser, NULL);
    return trav->getChan();
}

extern "C" ztNode *ztGetTravNode(const ztTraverser *trav)
{
    ZT_CHECK(trav, ztTraverser, NULL);
    return trav->getNode();
}

extern "C" void ztGetTravMat(const ztTraverser *trav, ztMatrix *matrix)
{
    ZT_CHECK(trav, ztTraverser, );
    if (matrix)
        trav->getMat(*matrix);
}

extern "C" void ztGetTravMatD(const ztTraverser *trav, ztMatrix4d *matrix)
{
    ZT_CHECK(trav, ztTraverser, );
    if (matrix)
        trav->getMatD(*matrix);
}

extern "C" int ztGetTravIndex(const ztTraverser *trav)
{
    ZT_CHECK(trav, ztTraverser, -1);
    return trav->getIndex();
}

extern "C" ztPath *ztGetTravPath(ztTraverser *trav)
{
    ZT_CHECK(trav, ztTraverser, NULL);
    return trav->getPath();
}
