// The depth guard of the walks down a scene graph.
#include "nodes/walk.h"

#include <ztNotify.h>

thread_local int zt::WalkDepth::active_ = 0;
thread_local unsigned zt::WalkDepth::outermost_ = 0;

bool zt::WalkDepth::enter()
{
    if (depth_ < ZTTRAV_MAX_DEPTH) {
        if (depth_++ == 0)
            begin();
        return true;
    }
    report();
    return false;
}

void zt::WalkDepth::report()
{
    // Outside any walk a refusal is a walk of its own.
    if (active_ > 0) {
        if (warned_ == outermost_)
            return;
        warned_ = outermost_;
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
             "%s Scene graph deeper than %d levels: the nodes below are not %s.", what_,
             ZTTRAV_MAX_DEPTH, done_);
}
