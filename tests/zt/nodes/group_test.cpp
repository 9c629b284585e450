// Groups: child operations and their refusals, parents and references
// kept in step through long random sequences of operations (long lists
// taken apart at either end too), hostile graphs (deep chains, cycles, a
// million children), children that a buffer lacks, clones and buffer
// copies.
#include "nodes.h"

#include <ztSequence.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

using zttest::Leaf;
using zttest::Lines;
using zttest::NotifyCapture;
using zttest::ptr;
using zttest::Root;

namespace {

// Gives the ids as the list stores them, in order and with duplicates, so that they can be
// compared directly with a model made of ids.
std::vector<int> childIds(const ztGroup *g)
{
    std::vector<int> ids;
    for (int i = 0; i < g->nb_getNumChildren(); i++)
        ids.push_back(g->children.getId(i));
    return ids;
}

// The counterpart for parents: a node held twice by one group has that group's id twice.
std::vector<int> parentIds(const ztNode *n)
{
    std::vector<int> ids;
    for (int i = 0; i < n->nb_getNumParents(); i++)
        ids.push_back(n->parents.getId(i));
    return ids;
}

int id(const ztNode *n) { return n->zt_getztId(); }

// The model's removal: the first entry of x, if any.
bool removeFirst(std::vector<int> &v, int x)
{
    // Takes one entry and leaves later duplicates: removing 5 from 5, 7, 5 gives 7, 5. The answer
    // tells the models whether the library call should have succeeded.
    auto it = std::find(v.begin(), v.end(), x);
    if (it == v.end())
        return false;
    v.erase(it);
    return true;
}

} // namespace

// The rows run in order on one group and build on each other: refused calls must leave the list
// alone, and the four accepted ones produce the list checked after the loop. A row moved or added
// may change the counts that later index rows rely on.
TEST(Group, ChildOperationsAndRefusals)
{
    zttest::configure();
    ztGroup *g = new ztGroup;
    Leaf *a = Leaf::make(), *b = Leaf::make();
    Root *root = new Root;
    ztNode *self = g;
    const struct {
        const char *what;
        std::function<int()> call;
        int answer;
        // Text handed to usageWarning; it is empty for accepted calls and for refusals that say
        // nothing, such as those of nb_setChild.
        std::string warning;
    } rows[] = {
        {"add NULL", [&] { return g->nb_addChild(NULL); }, 0,
         "ztAddChild: Bad child " + ptr(NULL) + "."},
        {"add itself", [&] { return g->nb_addChild(self); }, 0,
         "ztAddChild: Bad child " + ptr(g) + "."},
        {"add a root", [&] { return g->nb_addChild(root); }, 0,
         "ztAddChild: Child " + ptr(root) + " is root node."},
        {"add a", [&] { return g->nb_addChild(a); }, 1, ""},
        {"add a twice", [&] { return g->nb_addChild(a); }, 1, ""},
        {"insert past the count", [&] { return g->nb_insertChild(3, b); }, 0,
         "ztInsertChild: Bad index 3."},
        {"insert before 0", [&] { return g->nb_insertChild(-1, b); }, 0,
         "ztInsertChild: Bad index -1."},
        {"insert a bad index first", [&] { return g->nb_insertChild(9, NULL); }, 0,
         "ztInsertChild: Bad index 9."},
        {"insert NULL", [&] { return g->nb_insertChild(0, NULL); }, 0,
         "ztInsertChild: Bad child " + ptr(NULL)},
        {"insert a root", [&] { return g->nb_insertChild(0, root); }, 0,
         "ztInsertChild: Child " + ptr(root) + " is root node."},
        {"insert at the count appends", [&] { return g->nb_insertChild(2, b); }, 1, ""},
        {"insert at 0", [&] { return g->nb_insertChild(0, b); }, 1, ""},
        {"set NULL", [&] { return g->nb_setChild(0, NULL); }, 0, ""},
        {"set itself", [&] { return g->nb_setChild(0, self); }, 0, ""},
        {"set a root", [&] { return g->nb_setChild(0, root); }, 0, ""},
        {"set past the count", [&] { return g->nb_setChild(5, a); }, 0, ""},
        {"set below 0", [&] { return g->nb_setChild(-1, a); }, 0, ""},
        {"remove NULL", [&] { return g->nb_removeChild(NULL); }, 0,
         "ztRemoveChild: Bad child " + ptr(NULL) + "."},
        {"remove itself", [&] { return g->nb_removeChild(self); }, 0,
         "ztRemoveChild: Bad child " + ptr(g) + "."},
        {"remove a stranger", [&] { return g->nb_removeChild(root); }, 0, ""},
        {"replace a bad old", [&] { return g->nb_replaceChild(NULL, a); }, 0,
         "ztReplaceChild: Bad old child " + ptr(NULL) + "."},
        {"replace with a bad new", [&] { return g->nb_replaceChild(a, self); }, 0,
         "ztReplaceChild: Bad new child " + ptr(g) + "."},
        {"replace a stranger", [&] { return g->nb_replaceChild(root, a); }, 0, ""},
        {"replace with a root", [&] { return g->nb_replaceChild(a, root); }, 0,
         "ztReplaceChild: Child " + ptr(root) + " is root node."},
        {"buffer add NULL", [&] { return g->nb_bufferAddChild(NULL); }, 0,
         "ztBufferAddChild() Bad child " + ptr(NULL) + "."},
        {"buffer remove itself", [&] { return g->nb_bufferRemoveChild(self); }, 0,
         "ztBufferRemoveChild() Bad child " + ptr(g) + "."},
    };
    // Two adds give a, a, so index 3 is past the count and index 2 still appends: a, a, b. The
    // insert at 0 then gives b, a, a, b, and the set at 5 is beyond its four entries.
    for (const auto &row : rows) {
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(row.call(), row.answer) << row.what;
        EXPECT_EQ(cap.lines(), zttest::usageWarning(row.warning)) << row.what;
    }
    // b, a, a, b: two entries each, two parent entries each.
    EXPECT_EQ(childIds(g), (std::vector<int>{b->zt_getztId(), a->zt_getztId(), a->zt_getztId(),
                                             b->zt_getztId()}));
    // Two entries in the group mean two parent entries and two references, while the root, refused
    // by each operation, has gained neither.
    EXPECT_EQ(a->nb_getNumParents(), 2);
    EXPECT_EQ(a->getRef(), 2);
    EXPECT_EQ(root->nb_getNumParents(), 0);
    EXPECT_EQ(root->getRef(), 0);
    // Removing one entry removes the first only.
    EXPECT_EQ(g->nb_removeChild(b), 1);
    EXPECT_EQ(childIds(g), (std::vector<int>{a->zt_getztId(), a->zt_getztId(), b->zt_getztId()}));
    // After the first b is gone the list is a, a, b, so the search finds the remaining b at 2.
    // NULL is simply not found.
    EXPECT_EQ(g->nb_searchChild(b), 2);
    EXPECT_EQ(g->nb_searchChild(NULL), -1);

    // Reads outside the list answer NULL or id 0 with a warning that gives the valid range: three
    // children make 0,2 and a's two parent entries make 0,1.
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(g->nb_getChild(3), nullptr);
    EXPECT_EQ(g->zt_getChildRef(-1), 0);
    EXPECT_EQ(a->nb_getParent(2), nullptr);
    EXPECT_EQ(a->zt_getParentRef(-1), nullptr);
    EXPECT_EQ(cap.lines(), (Lines{"2/1 ztGetChild() index 3 out of range 0,2.\n",
                                  "2/1 ztGetChildRef() index -1 out of range 0,2.\n",
                                  "2/1 ztNode::getParent() index 2 out of range 0,1.\n",
                                  "2/1 ztNode::zt_getParentRef() index -1 out of range 0,1.\n"}));
    EXPECT_EQ(g->nb_getChild(2), b);
    EXPECT_EQ(g->zt_getChildRef(2), b->zt_getztId());
    EXPECT_EQ(a->nb_getParent(1), g);
    EXPECT_EQ(a->zt_getParentRef(0), g);
}

// Random child operations, hostile arguments included, over a few groups
// and leaves, against a model of child lists, parent lists and counts.
TEST(Group, ParentsChildrenAndReferencesStayInStep)
{
    zttest::configure();
    std::vector<ztGroup *> groups;
    std::vector<ztNode *> nodes;
    // The groups are candidates for children as well, so they come to hold each other and cycles
    // arise during the run.
    for (int i = 0; i < 6; i++) {
        groups.push_back(new ztGroup);
        nodes.push_back(groups.back());
    }
    for (int i = 0; i < 6; i++)
        nodes.push_back(Leaf::make((float)i, 0, 0, 1));
    Root *root = new Root;
    std::vector<ztNode *> candidates = nodes;
    // The root and NULL are offered as arguments but kept out of nodes, so the checks and the
    // final destruction do not touch them.
    candidates.push_back(root);
    candidates.push_back(NULL);

    // kids maps a group to its child ids and parents maps a node to the ids of its groups, both in
    // list order. A node not seen yet gets an empty list on first access.
    std::map<const ztNode *, std::vector<int>> kids, parents; // the model
    // A node is refused if it is NULL, the group itself or a root. A group that already holds this
    // one is accepted, so longer cycles are allowed.
    auto acceptable = [&](const ztGroup *g, const ztNode *n) { return n && n != g && n != root; };

    const unsigned seed = 20250117;
    // This generator gives the same numbers for a seed on any platform, and the plain remainder
    // keeps that true, where the standard distributions may differ between libraries. pick needs n
    // above 0.
    std::mt19937 rng(seed);
    auto pick = [&rng](size_t n) { return (int)(rng() % n); };
    const int steps = 4000;
    {
        NotifyCapture quiet(ZT_NFY_FATAL); // the refusals' warnings
        for (int step = 0; step < steps; step++) {
            ztGroup *g = groups[pick(groups.size())];
            ztNode *n = candidates[pick(candidates.size())];
            ztNode *m = candidates[pick(candidates.size())];
            // The reference stays valid while other entries are added, since a std::map does not
            // move its elements.
            std::vector<int> &list = kids[g];
            // Reaches one step outside the valid range at both ends: with 2 entries, pick(5) - 1
            // gives -1 to 3, of which 0 to 2 are accepted.
            const int index = pick(list.size() + 3) - 1;
            int expect = 0, got = 0;
            switch (pick(5)) {
            case 0:
                got = g->nb_addChild(n);
                // The assignment inside the condition is intended: it records the expected answer
                // and changes the model just when the call should succeed.
                if ((expect = acceptable(g, n))) {
                    list.push_back(id(n));
                    parents[n].push_back(id(g));
                }
                break;
            case 1:
                got = g->nb_insertChild(index, n);
                if ((expect = acceptable(g, n) && index >= 0 && index <= (int)list.size())) {
                    list.insert(list.begin() + index, id(n));
                    parents[n].push_back(id(g));
                }
                break;
            case 2:
                got = g->nb_setChild(index, n);
                // Index equal to the count is valid for setting too and appends, so no old child
                // loses its parent entry in that case.
                if ((expect = acceptable(g, n) && index >= 0 && index <= (int)list.size())) {
                    // The new parent entry goes to the end before the old one is removed. If a
                    // node is set over itself with parents 4, 7 in group 4, the list becomes 4, 7,
                    // 4 and then 7, 4.
                    parents[n].push_back(id(g));
                    if (index == (int)list.size()) {
                        list.push_back(id(n));
                    } else {
                        // The model stores ids, so the old child is looked up among the nodes.
                        // This has to happen before list[index] is overwritten.
                        for (ztNode *old : nodes)
                            if (id(old) == list[index])
                                removeFirst(parents[old], id(g));
                        list[index] = id(n);
                    }
                }
                break;
            case 3:
                got = g->nb_removeChild(n);
                // The short circuit matters: the list is touched just for an acceptable node, and
                // the parent entry goes only if a list entry went.
                if ((expect = acceptable(g, n) && removeFirst(list, id(n))))
                    removeFirst(parents[n], id(g));
                break;
            case 4: {
                got = g->nb_replaceChild(n, m);
                // The end of the list stands for both an unacceptable old child and one the group
                // does not hold; either way the expected answer is 0.
                auto it = acceptable(g, n) ? std::find(list.begin(), list.end(), id(n))
                                           : list.end();
                if ((expect = it != list.end() && acceptable(g, m))) {
                    parents[m].push_back(id(g));
                    removeFirst(parents[n], id(g));
                    *it = id(m);
                }
                break;
            }
            }
            // The run stops at the first mismatch, since later ones would follow from it. The seed
            // and step in the message are enough to reach the same state again.
            ASSERT_EQ(got, expect) << "seed " << seed << " step " << step;
            for (ztGroup *each : groups)
                ASSERT_EQ(childIds(each), kids[each]) << "seed " << seed << " step " << step;
            // All nodes are compared after a step, not just those it named, so a change to a
            // bystander is caught at once. The count must equal the parent entries: nothing else
            // holds a reference here.
            for (ztNode *each : nodes) {
                ASSERT_EQ(parentIds(each), parents[each]) << "seed " << seed << " step " << step;
                ASSERT_EQ(each->getRef(), (int)parents[each].size())
                    << "seed " << seed << " step " << step;
            }
        }
    }

    // Emptied again, every reference is given back once, and each node
    // destroyed once.
    NotifyCapture cap(ZT_NFY_WARN);
    // Asking for child 0 and removing it takes entry 0 itself, because removal takes the first
    // entry of a node. Emptying all groups also undoes the cycles among them.
    for (ztGroup *g : groups)
        while (g->nb_getNumChildren() > 0)
            ASSERT_EQ(g->nb_removeChild(g->zt_child(0)), 1);
    // Destruction waits until every group is empty, since the groups are among these nodes and may
    // have been children of one another.
    for (ztNode *n : nodes) {
        EXPECT_EQ(n->getRef(), 0);
        EXPECT_EQ(n->nb_getNumParents(), 0);
        _ztAppBuffer->zt_destroyUpdatable(n, 1);
    }
    EXPECT_EQ(cap.lines(), Lines{});
}

// Long lists of mostly single entries, and a hub node that every group
// holds (many times) among them, so that the hub's parent list is long:
// removals and replacements of the first, the last, a random entry or the
// hub, and several nodes inserted in one pass (hostile ones among them),
// against the model of child and parent lists. An entry is found from
// either end of a list, and the one taken is always the first.
TEST(Group, LongListsChangedAtEitherEnd)
{
    zttest::configure();
    std::vector<ztGroup *> groups;
    for (int i = 0; i < 8; i++)
        groups.push_back(new ztGroup);
    std::vector<ztNode *> leaves;
    for (int i = 0; i < 400; i++)
        leaves.push_back(new Leaf);
    // The hub is the last of 401 entries. pick(400) in the leaf lambda therefore draws plain
    // leaves alone, and the hub comes in through its own one-in-four chance.
    Leaf *hub = new Leaf;
    leaves.push_back(hub);
    Root *root = new Root;

    std::map<const ztNode *, std::vector<int>> kids, parents; // the model
    const unsigned seed = 20260301;
    std::mt19937 rng(seed);
    auto pick = [&rng](size_t n) { return (int)(rng() % n); };
    auto leaf = [&] { return pick(4) == 0 ? (ztNode *)hub : leaves[(size_t)pick(400)]; };
    auto nodeOf = [&](int i) { return i < (int)leaves.size() ? leaves[(size_t)i] : NULL; };
    // Turns a stored id back into an index for nodeOf. The model's lists hold ids of leaves and
    // the hub alone, so an id taken from them is found.
    auto indexOf = [&](int nodeId) {
        for (size_t i = 0; i < leaves.size(); i++)
            if (id(leaves[i]) == nodeId)
                return (int)i;
        return -1;
    };
    NotifyCapture quiet(ZT_NFY_FATAL); // the refusals' warnings
    for (int step = 0; step < 6000; step++) {
        ztGroup *g = groups[(size_t)pick(groups.size())];
        std::vector<int> &list = kids[g];
        const int size = (int)list.size();
        // A node listed at the front, the back or anywhere.
        const int at[3] = {0, size - 1, size > 0 ? pick((size_t)size) : 0};
        // For an empty group the hub stands in, so that removing and replacing a node the group
        // does not hold are tried as well.
        ztNode *listed = size > 0 ? nodeOf(indexOf(list[(size_t)at[pick(3)]])) : hub;
        int got = 0, expect = 0;
        const int op = pick(20);
        // Of the 20 values, 0 to 8 add, 9 to 12 remove the listed node, 13 removes the hub, 14 to
        // 16 replace and 17 to 19 insert several. Adding outweighs removing, which is what makes
        // the lists grow long.
        switch (op < 9 ? 0 : op < 13 ? 3 : op < 14 ? 5 : op < 17 ? 6 : 7) {
        case 0: {
            ztNode *n = leaf();
            got = g->nb_addChild(n);
            expect = 1;
            list.push_back(id(n));
            parents[n].push_back(id(g));
            break;
        }
        case 3:
            got = g->nb_removeChild(listed);
            if ((expect = removeFirst(list, id(listed))))
                removeFirst(parents[listed], id(g));
            break;
        case 5:
            got = g->nb_removeChild(hub);
            if ((expect = removeFirst(list, id(hub))))
                removeFirst(parents[hub], id(g));
            break;
        case 6: {
            ztNode *n = leaf();
            got = g->nb_replaceChild(listed, n);
            // The model finds the first entry of the listed node, which may lie before the
            // position it was picked from if the node occurs more than once.
            auto it = std::find(list.begin(), list.end(), id(listed));
            if ((expect = it != list.end())) {
                parents[n].push_back(id(g));
                removeFirst(parents[listed], id(g));
                *it = id(n);
            }
            break;
        }
        case 7: {
            // These are to be passed over one by one while the other nodes of the same pass still
            // go in.
            ztNode *hostile[] = {NULL, g, root};
            std::vector<ztNode *> nodes;
            // Gives 0 to 4 nodes, so a pass without any node is covered too, with 0 as its answer.
            for (int k = pick(5); k > 0; k--)
                nodes.push_back(pick(4) == 0 ? hostile[pick(3)] : leaf());
            const int index = pick((size_t)size + 3) - 1;
            got = g->zt_insertChildrenAt(index, nodes.data(), (int)nodes.size());
            // A bad index refuses the whole pass, so expect stays 0 and the model is left alone.
            if (index < 0 || index > size)
                break;
            for (ztNode *n : nodes)
                if (n != NULL && n != g && n != root) {
                    // expect is both the number taken and the offset of the next one, so accepted
                    // nodes stay in order without gaps. Inserting x, NULL, y at 2 puts x at 2 and
                    // y at 3, and the answer is 2.
                    list.insert(list.begin() + index + expect++, id(n));
                    parents[n].push_back(id(g));
                }
            break;
        }
        }
        ASSERT_EQ(got, expect) << "seed " << seed << " step " << step;
        // Within the loop the changed group, the hub and the listed node are compared; the other
        // nodes wait for the full comparison after the loop.
        ASSERT_EQ(childIds(g), list) << "seed " << seed << " step " << step;
        ASSERT_EQ(parentIds(hub), parents[hub]) << "seed " << seed << " step " << step;
        if (listed != hub) {
            ASSERT_EQ(parentIds(listed), parents[listed]) << "seed " << seed << " step " << step;
        }
    }
    for (ztGroup *g : groups)
        EXPECT_EQ(childIds(g), kids[g]);
    for (ztNode *n : leaves) {
        EXPECT_EQ(parentIds(n), parents[n]);
        EXPECT_EQ(n->getRef(), (int)parents[n].size());
    }
    // Guards the test itself: if the odds above are changed so that the hub's list stays short,
    // the long-list case is no longer covered and this fails.
    EXPECT_GT(parents[hub].size(), 100u) << "the hub's list is long";

    // A sequence's times follow its children through nb_insertChild: it
    // takes no nodes in one pass.
    ztSequence *seq = ztNewSeq();
    ztNode *one = leaves[0];
    // -1 says that the pass is not supported, as distinct from 0 for nothing taken, so a caller
    // can tell that it must insert the nodes one at a time.
    EXPECT_EQ(seq->zt_insertChildrenAt(0, &one, 1), -1);
    EXPECT_EQ(seq->nb_getNumChildren(), 0);
}

// A chain of 100,000 groups, two groups holding each other and a group of
// a million children go through adding, cleaning, cloning, finding and the
// child operations with one warning per walk that meets the depth limit.
TEST(Group, HostileGraphs)
{
    zttest::configure();
    const std::string cleanWarning =
        "2/2 ztGroup::nb_clean() Scene graph deeper than 256 levels: the nodes below are not "
        "cleaned.";
    const std::string cloneWarning =
        "2/2 ztGroup::nb_clone() Scene graph deeper than 256 levels: the nodes below are not "
        "cloned.";
    const std::string findWarning =
        "2/2 ztGroup::nb_find() Scene graph deeper than 256 levels: the nodes below are not "
        "searched.";
    const ztSphere far = zttest::sphere(1000, 0, 0, 1);
    {
        NotifyCapture cap(ZT_NFY_WARN);
        // Each group holds the next, which makes a graph far deeper than the 256 levels the walks
        // allow. A walk without a limit would need as many nested calls as there are groups.
        std::vector<ztGroup *> chain{new ztGroup};
        for (int i = 1; i < 100000; i++) {
            chain.push_back(new ztGroup);
            ASSERT_EQ(chain[i - 1]->nb_addChild(chain[i]), 1);
        }
        Leaf *bottom = Leaf::make();
        ztNodeName(bottom, "bottom");
        chain.back()->nb_addChild(bottom);
        // The walk gives up at the limit and says so once. Clearing the capture after each phase
        // ties a warning to the walk that caused it.
        chain[0]->nb_clean(0x7100, NULL);
        EXPECT_EQ(cap.lines(), Lines{cleanWarning});
        cap.clear();
        // Below the limit the graph stays dirty, so a change there climbs
        // no further than its dirty ancestors: the next clean is silent.
        bottom->nb_setBound(&far, ZTNODE_BOUND_DYNAMIC);
        chain[0]->nb_clean(0x7100, NULL);
        EXPECT_EQ(cap.lines(), Lines{});
        // The leaf exists under that name but lies below the limit, so the search answers NULL and
        // the warning is what tells this from a name not in use.
        EXPECT_EQ(ztFindNode(chain[0], "bottom", ztGetNodeClassType()), nullptr);
        EXPECT_EQ(cap.lines(), Lines{findWarning});
        cap.clear();
        // Reaching the limit does not fail the clone: a node still comes back, with what lies
        // below the limit left out.
        ztNode *clone = ztClone(chain[0], 0);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(cap.lines(), Lines{cloneWarning});
        cap.clear();
        // Child operations deep in the chain must be silent, as they need no walk down the graph.
        // The bottom leaf is replaced at the end and moved to the middle; removing chain[50001]
        // then cuts the chain and takes that group's sole reference.
        EXPECT_EQ(chain.back()->nb_replaceChild(bottom, Leaf::make()), 1);
        EXPECT_EQ(chain[50000]->nb_insertChild(0, bottom), 1);
        EXPECT_EQ(chain[50000]->nb_removeChild(chain[50001]), 1);
        EXPECT_EQ(chain[50001]->getRef(), 0);
        EXPECT_EQ(cap.lines(), Lines{});
    }
    {
        NotifyCapture cap(ZT_NFY_WARN);
        ztGroup *a = new ztGroup, *b = new ztGroup;
        Leaf *leaf = Leaf::make();
        // a and b hold each other, so a walk down goes a, b, a, b until the depth limit ends it;
        // the limit is what makes it finish.
        ASSERT_EQ(a->nb_addChild(b), 1);
        ASSERT_EQ(b->nb_addChild(a), 1);
        ASSERT_EQ(a->nb_addChild(leaf), 1);
        a->nb_clean(0x7100, NULL);
        EXPECT_EQ(cap.lines(), Lines{cleanWarning});
        cap.clear();
        // Marking dirty climbs from the leaf to a and on to b, whose parent is a again. The climb
        // has to end there, with both groups marked.
        leaf->nb_setBound(&far, ZTNODE_BOUND_DYNAMIC);
        EXPECT_TRUE(a->flags & ztNode::SUBTREE_DIRTY);
        EXPECT_TRUE(b->flags & ztNode::SUBTREE_DIRTY);
        ztNodeTravFuncs(leaf, ZTTRAV_APP, [](ztTraverser *, void *) { return 0; }, NULL);
        // Passing NULL asks for the bound to be brought up to date without a copy. Starting from b
        // still has to renew the bound of a, which must then enclose the moved leaf.
        b->nb_getBound(NULL);
        EXPECT_TRUE(a->bound.contains(&leaf->bound) & ZTVOL_INSIDE);
        EXPECT_EQ(cap.lines(), Lines{cleanWarning});
        cap.clear();
        EXPECT_EQ(ztFindNode(a, "nowhere", ztGetNodeClassType()), nullptr);
        EXPECT_EQ(cap.lines(), Lines{findWarning});
        cap.clear();
        EXPECT_NE(ztClone(a, 0), nullptr);
        EXPECT_EQ(cap.lines(), Lines{cloneWarning});
        cap.clear();
        // Breaks the cycle. b was the one parent of a, so a is left with no parent entry and no
        // reference, which also shows that the clone made above does not hold a.
        EXPECT_EQ(b->nb_removeChild(a), 1);
        EXPECT_EQ(a->nb_getNumParents(), 0);
        EXPECT_EQ(a->getRef(), 0);
        EXPECT_EQ(cap.lines(), Lines{});
    }
    {
        NotifyCapture cap(ZT_NFY_WARN);
        ztGroup *wide = new ztGroup;
        std::vector<Leaf *> leaves;
        for (int i = 0; i < 1000000; i++) {
            leaves.push_back(new Leaf);
            wide->nb_addChild(leaves.back());
        }
        const ztSphere edge = zttest::sphere(0, 0, 5000, 1);
        // One leaf far down the list is moved 5000 away, so the group's bound contains it only if
        // the children are really gone through.
        leaves[777777]->nb_setBound(&edge, ZTNODE_BOUND_DYNAMIC);
        ztSphere s;
        wide->nb_getBound(&s);
        EXPECT_GE(s.radius, 0.0f);
        EXPECT_TRUE(s.contains(&edge) & ZTVOL_INSIDE);
        // The last leaf now stands at 0 as well, making 1,000,001 entries. The replacement keeps
        // that number, and the removal takes the entry at 0, back to a million. leaves[0] has
        // replaced leaves[999998], hence its two references and the other's none.
        EXPECT_EQ(wide->nb_insertChild(0, leaves.back()), 1);
        EXPECT_EQ(wide->nb_replaceChild(leaves[999998], leaves[0]), 1);
        EXPECT_EQ(wide->nb_removeChild(leaves.back()), 1);
        EXPECT_EQ(wide->nb_getNumChildren(), 1000000);
        EXPECT_EQ(leaves[0]->getRef(), 2);
        EXPECT_EQ(leaves[999998]->getRef(), 0);
        EXPECT_EQ(cap.lines(), Lines{});
    }
}

// Children the current buffer lacks are taken from the application
// buffer, and what neither buffer holds is left out; changes on the
// buffer's behalf wait for its merge.
TEST(Group, ChildrenMissingFromTheCurrentBuffer)
{
    zttest::configure();
    ztGroup *top = new ztGroup, *g = new ztGroup;
    Leaf *a = Leaf::make(0, 0, 0, 1), *b = Leaf::make(10, 0, 0, 1), *c = Leaf::make(-60, 0, 0, 1);
    top->nb_addChild(g);
    g->nb_addChild(a);
    g->nb_addChild(b);
    g->nb_addChild(c);
    // The application callback on c makes NEEDS_APP a sign of whether c was counted when the flags
    // of the groups were gathered.
    ztNodeTravFuncs(c, ZTTRAV_APP, [](ztTraverser *, void *) { return 0; }, NULL);

    ztBuffer *user = ztNewBuffer();
    // The nodes above were made before this buffer was selected, so the group's children have to
    // be looked up in the application buffer.
    ztSelectBuffer(user);
    _ztAppBuffer->zt_setId(c->zt_getztId(), NULL); // c is in no buffer now
    const ztSphere moved = zttest::sphere(0, 20, 0, 1);
    a->nb_setBound(&moved, ZTNODE_BOUND_DYNAMIC);
    ztSphere s;
    // With a at (0, 20, 0) and b at (10, 0, 0) a radius of about 12.2 is enough. Counting c at -60
    // the sphere would span 72 along x, a radius of at least 36, so the limit of 30 tells the two
    // cases apart.
    top->nb_getBound(&s);
    EXPECT_TRUE(s.contains(&moved) & ZTVOL_INSIDE);
    EXPECT_LT(s.radius, 30.0f); // c left out
    top->nb_clean(0x7100, NULL);
    EXPECT_FALSE(g->flags & ztNode::NEEDS_APP);

    _ztAppBuffer->zt_setId(c->zt_getztId(), c);
    // Giving c its id back is not a change made through g, so g is marked dirty by hand to have
    // the next clean look at its children again. The flag from c must then climb through g to top.
    g->zt_dirty(ztNode::CACHES_DIRTY);
    top->nb_clean(0x7100, NULL);
    EXPECT_TRUE(top->flags & ztNode::NEEDS_APP);

    // A change on the buffer's behalf is made at once when the buffer
    // holds both, else kept for its merge; a buffer that merges nothing
    // refuses it.
    NotifyCapture cap(ZT_NFY_WARN);
    // The call answers 1 although g still has three children: the addition waits as the one entry
    // in the buffer's merge list.
    EXPECT_EQ(ztBufferAddChild(g, a), 1);
    EXPECT_EQ(user->mergeUpdateList->count, 1);
    EXPECT_EQ(g->nb_getNumChildren(), 3);
    // These two are created while the user buffer is current, so it holds both and the changes
    // show at once in the child count.
    ztGroup *mine = new ztGroup;
    Leaf *own = new Leaf;
    EXPECT_EQ(ztBufferAddChild(mine, own), 1);
    EXPECT_EQ(mine->nb_getNumChildren(), 1);
    EXPECT_EQ(ztBufferRemoveChild(mine, own), 1);
    EXPECT_EQ(mine->nb_getNumChildren(), 0);
    EXPECT_EQ(cap.lines(), Lines{});
    ztBuffer *client = new ((void *)NULL) ztBuffer(_ztAppBuffer, 0, 0, 0);
    ztSelectBuffer(client);
    // c is no child of mine in any case; the warning naming the buffer is what shows that the call
    // was refused because of the buffer.
    EXPECT_EQ(ztBufferRemoveChild(mine, c), 0);
    EXPECT_EQ(cap.lines(),
              Lines{"2/1 ztBufferRemoveChild() Bad current ztBuffer " + ptr(client) + "\n"});
    // The client is still the selected buffer when it is deleted, and the application buffer must
    // take its place as the current one.
    delete client;
    EXPECT_EQ(ztGetCurBuffer(), _ztAppBuffer);
}

// A clone copies the groups below and shares the nodes that do not clone
// themselves; a node reached twice is cloned twice. A buffer clone takes
// each child from the clone buffer.
TEST(Group, ClonesAndCopies)
{
    zttest::configure();
    ztGroup *top = new ztGroup, *shared = new ztGroup;
    Leaf *leaf = Leaf::make(1, 2, 3, 4);
    // The same group is added twice on purpose: the clone must hold two separate copies of it, not
    // one copy listed twice.
    top->nb_addChild(shared);
    top->nb_addChild(shared);
    shared->nb_addChild(leaf);
    // The cull callback and the two masks are there to see what a clone carries over: SPECIAL_CULL
    // and the draw mask 0x20 are kept, while the application mask 0x10 comes back as all ones.
    ztNodeTravFuncs(top, ZTTRAV_CULL, [](ztTraverser *, void *) { return 0; }, NULL);
    ztNodeTravMask(top, ZTTRAV_APP, 0x10, ZTTRAV_SET_SELF, ZTBITOP_SET);
    ztNodeTravMask(top, ZTTRAV_DRAW, 0x20, ZTTRAV_SET_SELF, ZTBITOP_SET);

    ztGroup *clone = static_cast<ztGroup *>(ztClone(top, 0));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, top);
    EXPECT_TRUE(clone->isExactType(ztGroup::getClassType()));
    // The clone starts outside any group; the parents of the original are not copied.
    EXPECT_EQ(clone->nb_getNumParents(), 0);
    EXPECT_EQ(clone->travMask[ZTTRAV_APP], 0xffffffffu);
    EXPECT_EQ(clone->travMask[ZTTRAV_DRAW], 0x20u);
    EXPECT_TRUE(clone->flags & ztNode::SPECIAL_CULL);
    ASSERT_EQ(clone->nb_getNumChildren(), 2);
    ztGroup *c0 = static_cast<ztGroup *>(clone->zt_child(0));
    ztGroup *c1 = static_cast<ztGroup *>(clone->zt_child(1));
    EXPECT_NE(c0, shared);
    EXPECT_NE(c0, c1);
    EXPECT_EQ(c0->zt_child(0), leaf); // shared, not copied
    // The leaf is now held by shared and by both of its copies, c0 and c1.
    EXPECT_EQ(leaf->nb_getNumParents(), 3);

    // A buffer copy: the same children and bound, made static.
    ztBuffer *user = ztNewBuffer();
    // Brings the bound up to date before the copy is made, so that the byte comparison below is
    // against a finished bound.
    top->nb_getBound(NULL);
    ztGroup *copy = static_cast<ztGroup *>(top->zt_bufferClone(user));
    // The copy keeps the id, as it stands for the same node in another buffer.
    EXPECT_EQ(copy->zt_getztId(), top->zt_getztId());
    EXPECT_EQ(childIds(copy), childIds(top));
    EXPECT_TRUE(copy->flags & ztNode::STATIC_BOUND);
    EXPECT_EQ(memcmp(&copy->bound, &top->bound, sizeof copy->bound), 0);
    EXPECT_TRUE(top->zt_isBufferCloned());
    EXPECT_TRUE(top->zt_needsUpdate());
    // Takes one of the two entries of shared from the original. The copy learns of it through
    // zt_applyUpdate, and the one entry left is why the buffer clone below has a single child.
    top->nb_removeChild(shared);
    copy->zt_applyUpdate(top, ztGroup::UPDATE_CHILDREN);
    EXPECT_EQ(childIds(copy), childIds(top));

    // A buffer clone from the user buffer's copies: a child the buffer
    // lacks ends the children, and the current buffer keeps its entries.
    user->zt_setId(shared->zt_getztId(), shared);
    // The leaf and the group above it are entered in the user buffer, because the buffer clone
    // looks up children there by id.
    user->zt_setId(leaf->zt_getztId(), leaf);
    ztGroup *fromUser = static_cast<ztGroup *>(ztBufferClone(copy, 0, user));
    ASSERT_NE(fromUser, nullptr);
    EXPECT_EQ(fromUser->nb_getNumChildren(), 1);
    // Cloning from another buffer must leave the application buffer's entry for the id alone, and
    // _ztCloneBuffer must be NULL again once the call is over.
    EXPECT_EQ(_ztIdLookup(_ztAppBuffer, shared->zt_getztId()), shared);
    EXPECT_EQ(_ztCloneBuffer, nullptr);
    // The name appears in the expected warning, which identifies the group by pointer and name.
    copy->nb_setName("copy");
    NotifyCapture cap(ZT_NFY_WARN);
    // With the id of shared cleared, child 0 of the copy can no longer be found in the user
    // buffer. The result of the clone is not used; the warning is what is checked.
    user->zt_setId(shared->zt_getztId(), NULL);
    ztBufferClone(copy, 0, user);
    EXPECT_EQ(cap.lines(), Lines{"2/1 ztBufferClone() Child 0 of group " + ptr(copy) +
                                 " (name = copy) is not found in ztBuffer " + ptr(user) + ".\n"});
}
