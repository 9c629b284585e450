// The cull visit's enter and leave in line for the walks that meet most
// nodes (geodes and groups): a plain node wholly inside its parent's
// bound needs neither a test nor a push.
#ifndef ZT_NODES_CULLVISIT_H
#define ZT_NODES_CULLVISIT_H

#include <ztCuller.h>
#include <ztNode.h>

inline int ztNode::zt_cullEnterInline(int mode, int parentResult, _ztCuller *culler,
                                      int statsEntry, CullVisit &v)
{
    if (__builtin_expect((flags & SPECIAL_CULL) == 0 && culler->statsMode == 0 &&
                             (mode & 1) == 0 && v.xform == NULL,
                         1)) {
        if (!(culler->travMask[ZTTRAV_DRAW] & travMask[ZTTRAV_DRAW]))
            return ZTTRAV_NEXT;
        v.special = v.sorted = v.funcs = false;
        v.result = 7; // what the untested bound answers: wholly inside
        v.mode = mode;
        return -1;
    }
    return zt_cullEnter(mode, parentResult, culler, statsEntry, v);
}

inline int ztNode::zt_cullLeaveInline(_ztCuller *culler, const CullVisit &v, bool stopped)
{
    if (__builtin_expect(!v.special && !v.funcs && v.xform == NULL, 1))
        return stopped ? ZTTRAV_STOP : ZTTRAV_NEXT;
    return zt_cullLeave(culler, v, stopped);
}

#endif
