#include "nodes/flatten.h"

#include "nodes/walk.h"

#include <algorithm>
#include <new>

namespace zt {

namespace {

// The outermost flattening under way in this thread.
thread_local Flattening *current = nullptr;

// Drops the entries of drops[begin, end), all of one child, from its
// parent list in one pass: the first entries of each group, as many as
// were put off, the order of the rest kept. Without the memory for the
// pass, one entry at a time.
void dropFrom(const std::vector<std::pair<ztNode *, int>> &drops, size_t begin, size_t end)
{
    ztNode *child = drops[begin].first;
    const int n = child->parents.count;
    int dropped = 0;
    _ztGroupList kept(n > 0 ? n : 1);
    try {
        std::unordered_map<int, int> counts;
        for (size_t k = begin; k < end; k++)
            counts[drops[k].second]++;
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
            if (ztNode *group = resolveNode(drops[k].second))
                child->zt_removeParent(static_cast<ztGroup *>(group));
        return;
    }
    if (dropped == 0)
        return;
    child->parents.swap(kept);
    for (int k = 0; k < dropped; k++)
        child->unref();
    child->zt_addUpdate(ztNode::UPDATE_PARENTS);
}

} // namespace

Flattening::Flattening() : outermost_(current == nullptr)
{
    if (outermost_)
        current = this;
}

Flattening::~Flattening()
{
    if (!outermost_)
        return;
    current = nullptr;
    std::sort(drops_.begin(), drops_.end(),
              [](const std::pair<ztNode *, int> &a, const std::pair<ztNode *, int> &b) {
                  return a.first < b.first;
              });
    for (size_t begin = 0; begin < drops_.size();) {
        size_t end = begin + 1;
        while (end < drops_.size() && drops_[end].first == drops_[begin].first)
            end++;
        dropFrom(drops_, begin, end);
        begin = end;
    }
}

int flatteningParents(const ztNode *node)
{
    if (current == nullptr)
        return node->parents.count;
    auto it = current->pending_.find(node);
    return node->parents.count - (it != current->pending_.end() ? it->second : 0);
}

void dropParent(ztNode *child, ztGroup *group)
{
    if (current != nullptr) {
        try {
            current->drops_.emplace_back(child, group->zt_getztId());
            try {
                current->pending_[child]++;
                return;
            } catch (const std::bad_alloc &) {
                current->drops_.pop_back();
            }
        } catch (const std::bad_alloc &) {
        }
    }
    child->zt_removeParent(group);
}

} // namespace zt
