#include "nodes/parentdrops.h"

#include "nodes/walk.h"

#include <algorithm>
#include <new>

namespace zt {

namespace {

// The outermost pass under way in this thread.
thread_local ParentDrops *current = nullptr;

// A parent list this long or shorter loses an entry at once even inside a
// pass: its removal costs no more than putting it off.
constexpr int shortList = 16;

// Drops one entry of the group (by id) from the child's parents; its
// reference too unless released. Answers whether the entry was there.
bool dropOne(ztNode *child, int groupId, bool released)
{
    ztGroup *group = static_cast<ztGroup *>(resolveNode(groupId));
    if (group == NULL)
        return false;
    return released ? child->zt_removeParentEntry(group) != 0
                    : child->zt_removeParent(group) != 0;
}

// Drops the entries of drops[begin, end), all of one child, from its
// parent list: one entry at once, several in one pass (the first entries
// of each group, as many as were put off, the order of the rest kept).
// Without the memory for the pass, one entry at a time.
template <class Drop>
void dropFrom(const std::vector<Drop> &drops, size_t begin, size_t end)
{
    ztNode *child = drops[begin].child;
    if (end - begin == 1) {
        dropOne(child, drops[begin].group, drops[begin].released);
        return;
    }
    const int n = child->parents.count;
    int dropped = 0, held = 0;
    _ztGroupList kept(n > 0 ? n : 1);
    try {
        std::unordered_map<int, int> counts;
        for (size_t k = begin; k < end; k++) {
            counts[drops[k].group]++;
            held += drops[k].released ? 0 : 1;
        }
        for (int i = 0; i < n; i++) {
            const int id = child->parents.getId(i);
            auto it = counts.find(id);
            if (it != counts.end() && it->second > 0) {
                it->second--;
                dropped++;
            } else {
                kept.appendId(id);
            }
        }
    } catch (const std::bad_alloc &) {
        dropped = -1;
    }
    if (dropped < 0 || kept.getNum() != n - dropped) {
        for (size_t k = begin; k < end; k++)
            dropOne(child, drops[k].group, drops[k].released);
        return;
    }
    if (dropped == 0)
        return;
    child->parents.swap(kept);
    // The references of the entries found, those released already aside.
    const int missing = (int)(end - begin) - dropped;
    for (int k = std::max(0, held - missing); k > 0; k--)
        child->unref();
    child->zt_addUpdate(ztNode::UPDATE_PARENTS);
}

} // namespace

ParentDrops::ParentDrops() : outermost_(current == nullptr)
{
    if (outermost_)
        current = this;
}

ParentDrops::~ParentDrops()
{
    if (!outermost_)
        return;
    current = nullptr;
    std::sort(drops_.begin(), drops_.end(),
              [](const Drop &a, const Drop &b) { return a.child < b.child; });
    for (size_t begin = 0; begin < drops_.size();) {
        size_t end = begin + 1;
        while (end < drops_.size() && drops_[end].child == drops_[begin].child)
            end++;
        dropFrom(drops_, begin, end);
        begin = end;
    }
}

int parentsLeft(const ztNode *node)
{
    if (current == nullptr)
        return node->parents.count;
    auto it = current->pending_.find(node);
    return node->parents.count - (it != current->pending_.end() ? it->second : 0);
}

// Records the entry with the pass under way: false when there is none or
// the record cannot be made.
bool putOff(ztNode *child, ztGroup *group, bool released)
{
    if (current == nullptr)
        return false;
    try {
        current->drops_.push_back({child, group->zt_getztId(), released});
        try {
            current->pending_[child]++;
            return true;
        } catch (const std::bad_alloc &) {
            current->drops_.pop_back();
        }
    } catch (const std::bad_alloc &) {
    }
    return false;
}

void dropParent(ztNode *child, ztGroup *group)
{
    if (!putOff(child, group, false))
        child->zt_removeParent(group);
}

void releaseParent(ztNode *child, ztGroup *group)
{
    child->unref();
    if (child->parents.count <= shortList || !putOff(child, group, true))
        child->zt_removeParentEntry(group);
}

} // namespace zt
