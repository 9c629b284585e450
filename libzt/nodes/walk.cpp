// The depth guard of the walks down a scene graph.
#include "nodes/walk.h"

#include <ztNotify.h>

bool zt::WalkDepth::enter()
{
    if (depth_ < ZTTRAV_MAX_DEPTH) {
        depth_++;
        return true;
    }
    report();
    return false;
}

void zt::WalkDepth::report()
{
    if (warned_)
        return;
    warned_ = true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
             "%s Scene graph deeper than %d levels: the nodes below are not %s.", what_,
             ZTTRAV_MAX_DEPTH, done_);
}
