// What flattening shares across the node classes: a flattening puts off
// the parent entries it drops until it is done. A node shared by n parents
// is copied for n - 1 of them, and each drops its entry from the node's
// parent list, whose order is kept: dropped at once, each would move the
// rest of the list, n^2 / 2 entries in all. Put off, every list loses its
// entries in one pass at the end. Meanwhile the flattening counts a node's
// parents as its list less the entries put off, so that it copies exactly
// what it copied when each went at once.
#ifndef ZT_NODES_FLATTEN_H
#define ZT_NODES_FLATTEN_H

#include <ztGroup.h>
#include <ztNode.h>

#include <unordered_map>
#include <utility>
#include <vector>

namespace zt {

// One flattening of this thread, from construction to destruction: the
// entries put off meanwhile are dropped when the outermost one ends.
class Flattening {
public:
    Flattening();
    ~Flattening();
    Flattening(const Flattening &) = delete;
    Flattening &operator=(const Flattening &) = delete;

private:
    friend int flatteningParents(const ztNode *node);
    friend void dropParent(ztNode *child, ztGroup *group);

    bool outermost_;
    std::vector<std::pair<ztNode *, int>> drops_;     // child, the group's id
    std::unordered_map<const ztNode *, int> pending_; // entries put off, by child
};

// The node's parents as the flattening under way counts them (all of its
// list without one).
int flatteningParents(const ztNode *node);

// Drops one entry of the group from the child's parents (as
// ztNode::zt_removeParent does): put off until the end of the flattening
// under way, else at once.
void dropParent(ztNode *child, ztGroup *group);

} // namespace zt

#endif
