// Parent entries put off. A pass that drops many entries from the parent
// list of a shared node would move the rest of the list at each entry it
// drops, n^2 / 2 entries in all for a node of n parents: a flattening
// copies a node shared by n parents for n - 1 of them, each dropping its
// entry; a deletion releases n groups that hold one node. Inside a scope
// the entries are put off instead, and when the outermost scope ends every
// list loses its entries in one pass, its order kept. Meanwhile
// parentsLeft counts a node's parents as its list less the entries put
// off, so that the pass decides exactly as it did when each went at once.
#ifndef ZT_NODES_PARENTDROPS_H
#define ZT_NODES_PARENTDROPS_H

#include <ztGroup.h>
#include <ztNode.h>

#include <unordered_map>
#include <vector>

namespace zt {

// One pass of this thread (a flattening, a deletion), from construction to
// destruction: the entries put off meanwhile are dropped when the
// outermost one ends.
class ParentDrops {
public:
    ParentDrops();
    ~ParentDrops();
    ParentDrops(const ParentDrops &) = delete;
    ParentDrops &operator=(const ParentDrops &) = delete;

private:
    friend int parentsLeft(const ztNode *node);
    friend bool putOff(ztNode *child, ztGroup *group, bool released);

    struct Drop {
        ztNode *child;
        int group;     // the group's id
        bool released; // its reference released already
    };
    bool outermost_;
    std::vector<Drop> drops_;
    std::unordered_map<const ztNode *, int> pending_; // entries put off, by child
};

// The node's parents as the pass under way counts them (all of its list
// without one).
int parentsLeft(const ztNode *node);

// Drops one entry of the group from the child's parents with the reference
// it holds (as ztNode::zt_removeParent does): put off until the end of the
// pass under way, else at once.
void dropParent(ztNode *child, ztGroup *group);

// The same with the reference released at once, so that a child left
// unreferenced can be deleted in the pass: only the entry may be put off,
// and only from a list long enough for its removal to cost.
void releaseParent(ztNode *child, ztGroup *group);

} // namespace zt

#endif
