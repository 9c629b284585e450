// Finding an entry of an id list (a group's children, a node's parents)
// with a scan from both ends at once, so that an entry near either end is
// found at once: children removed from the back of a wide group as from
// its front, a shared node's parents dropped in the order they came or
// the reverse.
#ifndef ZT_NODES_SLOTS_H
#define ZT_NODES_SLOTS_H

#include <ztSList.h>

namespace zt {

// The first slot of `list` holding `id`, or -1. A slot met from the front
// is the first. One met from the back first is the last holding the id;
// it is taken for the first when `once()` answers that no other slot holds
// the id, which is asked only when it costs (`onceCost` entries read) less
// than scanning on from the front.
template <class List, class Once>
int firstSlot(const List &list, int id, int onceCost, Once once)
{
    for (int f = 0, b = list.count - 1; f <= b; f++, b--) {
        if (list.getId(f) == id) {
            _ztCountListWork(2 * f + 1);
            return f;
        }
        if (list.getId(b) != id)
            continue;
        _ztCountListWork(2 * f + 2);
        if (onceCost < b - f - 1 && once())
            return b;
        for (int k = f + 1; k < b; k++)
            if (list.getId(k) == id) {
                _ztCountListWork(k - f);
                return k;
            }
        _ztCountListWork(b - f - 1);
        return b;
    }
    _ztCountListWork(list.count);
    return -1;
}

} // namespace zt

#endif
