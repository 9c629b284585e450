// The node base: callbacks with their presence bits and the caches they
// feed, masks, traversal and buffer modes, the updates that carry a
// node's settings to another buffer's copy, clones and the preparation
// pass.
#include "nodes.h"

#include <functional>

using zttest::Leaf;
using zttest::Lines;
using zttest::NotifyCapture;

namespace {

int pre(ztTraverser *, void *) { return ZTTRAV_NEXT; }
int post(ztTraverser *, void *) { return ZTTRAV_SKIP; }

constexpr uint64_t needsApp = ztNode::NEEDS_APP, special = ztNode::SPECIAL_CULL;

} // namespace

TEST(Node, CallbacksAndTheirBits)
{
    zttest::configure();
    Leaf *n = Leaf::make();
    ztTravFuncType a = NULL, b = NULL;
    n->nb_getTravFuncs(ZTTRAV_CULL, a, b);
    EXPECT_EQ(a, nullptr);
    // A new node has no callback block, and both getters must answer NULL without one.
    EXPECT_EQ(n->callbacks, nullptr);
    EXPECT_EQ(n->nb_getTravData(ZTTRAV_CULL), nullptr);

    // Rows build on one another, so bits is the running total. Traversal w has 0x10000 << 2w for
    // pre and 0x20000 << 2w for post: CULL is 2, so its post bit 0x200000 turns 0x60000 into
    // 0x260000. The special bit stays on while a CULL or DRAW callback is left, so removing CULL's
    // keeps it and removing DRAW's clears it. Selector 7 changes nothing.
    const struct {
        int which;
        ztTravFuncType pre, post;
        uint64_t bits;   // presence bits after
        bool special;    // bit 28 after
    } rows[] = {
        {ZTTRAV_ISECT, pre, post, 0x30000, false},
        {ZTTRAV_ISECT, NULL, post, 0x20000, false},
        {ZTTRAV_APP, pre, NULL, 0x60000, false},
        {ZTTRAV_CULL, NULL, post, 0x260000, true},
        {ZTTRAV_DRAW, pre, post, 0xe60000, true},
        {ZTTRAV_CULL, NULL, NULL, 0xc60000, true},
        {ZTTRAV_DRAW, NULL, NULL, 0x060000, false},
        {7, pre, post, 0x060000, false},
    };
    for (const auto &r : rows) {
        n->nb_setTravFuncs(r.which, r.pre, r.post);
        EXPECT_EQ(n->flags & ztNode::CALLBACK_BITS, r.bits) << r.which;
        EXPECT_EQ((n->flags & special) != 0, r.special) << r.which;
    }
    n->nb_getTravFuncs(ZTTRAV_ISECT, a, b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, post);

    // Cull sort keeps the special path on without callbacks.
    n->nb_setTravMode(ZTTRAV_CULL, ZTN_CULL_SORT, ZTN_CULL_SORT_CONTAINED);
    // The table ended with no CULL or DRAW callback, so here the bit can come only from the sort
    // mode.
    EXPECT_TRUE(n->flags & special);
    EXPECT_EQ(n->nb_getTravMode(ZTTRAV_CULL, ZTN_CULL_SORT), 1);
    n->nb_setTravMode(ZTTRAV_CULL, ZTN_CULL_SORT, ZTN_CULL_SORT_OFF);
    EXPECT_FALSE(n->flags & special);

    // The addresses serve as data values. Selector 9 stores nothing that can be read back, and the
    // DRAW entry must survive the attempt.
    n->nb_setTravData(ZTTRAV_DRAW, &a);
    n->nb_setTravData(9, &b);
    EXPECT_EQ(n->nb_getTravData(ZTTRAV_DRAW), &a);
    EXPECT_EQ(n->nb_getTravData(9), nullptr);
    EXPECT_EQ(n->nb_getTravData(-1), nullptr);

    NotifyCapture cap(ZT_NFY_WARN);
    // Both start out non-NULL, so the NULLs below show that the getter clears its outputs for an
    // unknown selector instead of leaving them as they were.
    a = b = pre;
    n->nb_getTravFuncs(4, a, b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(cap.lines(), Lines{"2/1 ztNode::getTravFuncs() Unknown traversal type 4"});
}

// APP callbacks deep in a graph make the next clean mark every ancestor as
// needing the APP traversal; removing them clears the marks again.
TEST(Node, AppCallbacksReachTheAncestors)
{
    zttest::configure();
    // Two branches: top over mid over deep, and top over side over other. The second one shows
    // that marks climb to ancestors and don't spread to siblings.
    ztGroup *top = new ztGroup, *mid = new ztGroup, *side = new ztGroup;
    Leaf *deep = Leaf::make(), *other = Leaf::make();
    top->nb_addChild(mid);
    top->nb_addChild(side);
    mid->nb_addChild(deep);
    side->nb_addChild(other);
    top->nb_clean(0x7100, NULL);
    EXPECT_FALSE(top->flags & needsApp);

    ztNodeTravFuncs(deep, ZTTRAV_APP, NULL, post);
    top->nb_clean(0x7100, NULL);
    EXPECT_TRUE(deep->flags & needsApp);
    EXPECT_TRUE(mid->flags & needsApp);
    EXPECT_TRUE(top->flags & needsApp);
    EXPECT_FALSE(side->flags & needsApp);

    ztNodeTravFuncs(deep, ZTTRAV_APP, NULL, NULL);
    top->nb_clean(0x7100, NULL);
    EXPECT_FALSE(deep->flags & needsApp);
    EXPECT_FALSE(mid->flags & needsApp);
    EXPECT_FALSE(top->flags & needsApp);

    // A terrain node below marks its ancestors the same way.
    other->flags |= ztNode::NEEDS_ASD;
    // Writing the flag directly goes round the setters, so the caches are marked dirty by hand.
    // Leaf::nb_clean returns at once when none of the asked bits is set.
    other->zt_dirty(ztNode::CACHES_DIRTY);
    top->nb_clean(0x7100, NULL);
    EXPECT_TRUE(side->flags & ztNode::NEEDS_ASD);
    EXPECT_TRUE(top->flags & ztNode::NEEDS_ASD);
    EXPECT_FALSE(mid->flags & ztNode::NEEDS_ASD);
}

TEST(Node, MasksAndModes)
{
    zttest::configure();
    Leaf *n = Leaf::make();
    // One node goes through all rows, so state carries over: 0xf0 | 0x0f is 0xff, and 0xff & 0x3c
    // is 0x3c. Calls without a result return 0 and are judged by their warning. Texts that end in
    // a newline must match with it.
    const struct {
        const char *what;
        std::function<long()> call;
        long answer;
        std::string warning;
    } rows[] = {
        {"a mask at first", [&] { return (long)n->nb_getTravMask(ZTTRAV_CULL); }, 0xffffffffL, ""},
        {"set", [&] { n->nb_setTravMask(ZTTRAV_CULL, 0xf0, ZTTRAV_SET_SELF, ZTBITOP_SET);
                      return (long)n->nb_getTravMask(ZTTRAV_CULL); }, 0xf0, ""},
        {"or", [&] { n->nb_setTravMask(ZTTRAV_CULL, 0x0f, ZTTRAV_SET_SELF, ZTBITOP_OR);
                     return (long)n->nb_getTravMask(ZTTRAV_CULL); }, 0xff, ""},
        {"and", [&] { n->nb_setTravMask(ZTTRAV_CULL, 0x3c, ZTTRAV_SET_SELF, ZTBITOP_AND);
                      return (long)n->nb_getTravMask(ZTTRAV_CULL); }, 0x3c, ""},
        {"not for this node", [&] { n->nb_setTravMask(ZTTRAV_CULL, 0, ZTTRAV_SET_DESCEND, ZTBITOP_SET);
                                    return (long)n->nb_getTravMask(ZTTRAV_CULL); }, 0x3c, ""},
        {"a bad selector to get", [&] { return (long)n->nb_getTravMask(4); }, 0,
         "ztNode::getTravMask() Unknown traversal type 4"},
        {"a bad selector to set", [&] { n->nb_setTravMask(-1, 0, ZTTRAV_SET_SELF, ZTBITOP_SET);
                                        return 0L; }, 0,
         "ztNode::setTravMask() Unknown traversal type -1"},
        {"a bad selector from C", [&] { return (long)ztGetNodeTravMask(n, 17); }, 0,
         "ztNode::getTravMask() Unknown traversal type 17"},
        {"travMode of APP", [&] { n->nb_setTravMode(ZTTRAV_APP, 0, 1); return 0L; }, 0,
         "ztNode::setTravMode(): invalid traversal 1"},
        {"travMode 3", [&] { n->nb_setTravMode(ZTTRAV_CULL, 3, 1); return 0L; }, 0,
         "ztNode::setTravMode(): invalid node cull mode 3"},
        {"cull sort 2", [&] { n->nb_setTravMode(ZTTRAV_CULL, 0, 2); return 0L; }, 0,
         "ztNode::setTravMode(): invalid node cull sort mode value 2"},
        {"read travMode of DRAW", [&] { return (long)n->nb_getTravMode(ZTTRAV_DRAW, 0); }, 0,
         "ztNode::getTravMode(): invalid traversal 3"},
        {"read travMode 1", [&] { return (long)n->nb_getTravMode(ZTTRAV_CULL, 1); }, 0,
         "ztNode::getTravMode(): invalid node cull mode 1"},
        {"auto clone at first", [&] { return (long)n->nb_getBufferMode(ZTN_BUFFER_AUTO_CLONE); }, 1,
         ""},
        {"auto clone off", [&] { n->nb_setBufferMode(ZTN_BUFFER_AUTO_CLONE, 0);
                                 // Packs two answers into one number, the mode as tens and
                                 // zt_noClone() as units. Off gives 0 * 10 + 1 = 1, on gives 1 *
                                 // 10 + 0 = 10.
                                 return (long)n->nb_getBufferMode(0) * 10 + n->zt_noClone(); }, 1, ""},
        {"auto clone on", [&] { n->nb_setBufferMode(ZTN_BUFFER_AUTO_CLONE, 1);
                                return (long)n->nb_getBufferMode(0) * 10 + n->zt_noClone(); }, 10, ""},
        {"another buffer mode", [&] { return (long)n->nb_getBufferMode(1); }, -1,
         "ztNode::getBufferMode() Unknown mode 1\n"},
        {"set another buffer mode", [&] { n->nb_setBufferMode(2, 1); return 0L; }, 0,
         "ztNode::setBufferMode() Unknown mode 2\n"},
        {"too late once cloned",
         [&] {
             // Sets the flag by hand instead of making a copy. An earlier row turned the mode on,
             // so the answer 1 means the late change was refused.
             n->flags |= ztNode::BUFFER_CLONED;
             n->nb_setBufferMode(ZTN_BUFFER_AUTO_CLONE, 0);
             return (long)n->nb_getBufferMode(0);
         },
         1, "ztNode::setBufferMode() Too late! Node has already been auto-cloned.\n"},
        {"no current buffer",
         [&] {
             // Clears the flag set by the row before, so the missing buffer is the reason left to
             // refuse.
             n->flags &= ~ztNode::BUFFER_CLONED;
             // _ztCurrentBuffer is global and Leaf's constructor uses it, so it must be put back
             // before another node is made.
             ztBuffer *current = _ztCurrentBuffer;
             _ztCurrentBuffer = NULL;
             n->nb_setBufferMode(ZTN_BUFFER_AUTO_CLONE, 1);
             _ztCurrentBuffer = current;
             return 0L;
         },
         0, "ztNode::setBufferMode() NULL current ztBuffer. Can't auto clone.\n"},
    };
    for (const auto &row : rows) {
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(row.call(), row.answer) << row.what;
        EXPECT_EQ(cap.lines(), zttest::usageWarning(row.warning)) << row.what;
    }
}

// Each update code carries its fields to another buffer's copy; APP
// settings stay in the copy where they were made.
TEST(Node, UpdatesReachACopy)
{
    zttest::configure();
    Leaf *n = Leaf::make();
    ztGroup *parent = new ztGroup;
    ztBuffer *user = ztNewBuffer();
    Leaf *copy = static_cast<Leaf *>(n->zt_bufferClone(user));
    EXPECT_EQ(copy->zt_getztId(), n->zt_getztId());
    EXPECT_TRUE(n->flags & ztNode::BUFFER_CLONED);
    EXPECT_TRUE(n->flags & ztNode::NEEDS_UPDATE);
    EXPECT_EQ(n->zt_isBufferCloned(), 1);
    EXPECT_EQ(n->zt_needsUpdate(), 1);
    EXPECT_EQ(copy->callbacks, nullptr);

    int data[4];
    const ztSphere moved = zttest::sphere(7, 8, 9, 10);
    // Each row changes n, checks that the copy has not followed, applies one code and checks
    // again. copied must be false before the update, or the row would prove nothing about it.
    const struct {
        int code;
        std::function<void()> change;
        std::function<bool()> copied;
    } rows[] = {
        {ztNode::UPDATE_TRAV_DATA,
         [&] {
             // Index 1 is APP: the source gets &data[1], but the copy must keep NULL there.
             for (int w = 0; w < 4; w++)
                 n->nb_setTravData(w, &data[w]);
         },
         [&] {
             return copy->nb_getTravData(ZTTRAV_ISECT) == &data[0] &&
                    copy->nb_getTravData(ZTTRAV_CULL) == &data[2] &&
                    copy->nb_getTravData(ZTTRAV_DRAW) == &data[3] &&
                    copy->nb_getTravData(ZTTRAV_APP) == NULL;
         }},
        {ztNode::UPDATE_TRAV_FUNCS,
         [&] {
             for (int w = 0; w < 4; w++)
                 n->nb_setTravFuncs(w, pre, post);
         },
         [&] {
             ztTravFuncType a, b, c, d;
             copy->nb_getTravFuncs(ZTTRAV_DRAW, a, b);
             copy->nb_getTravFuncs(ZTTRAV_APP, c, d);
             // The flags must match as a whole, APP presence bits included, though the copy's APP
             // functions stay NULL. The next row then starts from equal flags, so its cull sort
             // change is what sets them apart.
             return a == pre && b == post && c == NULL && d == NULL && copy->flags == n->flags;
         }},
        {ztNode::UPDATE_FLAGS, [&] { n->nb_setTravMode(ZTTRAV_CULL, 0, 1); },
         [&] { return copy->flags == n->flags; }},
        {ztNode::UPDATE_PARENTS, [&] { parent->nb_addChild(n); },
         [&] { return copy->nb_getNumParents() == 1 && copy->parents.getId(0) == parent->zt_getztId(); }},
        {ztNode::UPDATE_BOUND, [&] { n->nb_setBound(&moved, ZTNODE_BOUND_STATIC); },
         [&] { return memcmp(&copy->bound, &moved, sizeof moved) == 0; }},
        {ztNode::UPDATE_NAME, [&] { n->nb_setName("new"); },
         [&] { return copy->nb_getName() == n->nb_getName() && ztGetRef(copy->nb_getName()) == 2; }},
        {ztNode::UPDATE_TRAV_MASK,
         [&] {
             // Gives each selector a bit of its own: 0x100 << 2 is 0x400 for CULL and 0x100 << 3
             // is 0x800 for DRAW. The source's APP mask becomes 0x200, while the copy's stays all
             // ones.
             for (int w = 0; w < 4; w++)
                 n->nb_setTravMask(w, 0x100u << w, ZTTRAV_SET_SELF, ZTBITOP_SET);
         },
         [&] {
             return copy->travMask[ZTTRAV_ISECT] == 0x100 && copy->travMask[ZTTRAV_CULL] == 0x400 &&
                    copy->travMask[ZTTRAV_DRAW] == 0x800 && copy->travMask[ZTTRAV_APP] == 0xffffffffu;
         }},
    };
    for (const auto &r : rows) {
        r.change();
        EXPECT_FALSE(r.copied()) << r.code << " before";
        copy->zt_applyUpdate(n, r.code);
        EXPECT_TRUE(r.copied()) << r.code;
    }
    NotifyCapture cap(ZT_NFY_WARN);
    // Code 45 must bring exactly one warning; its text is left unchecked.
    copy->zt_applyUpdate(n, 45);
    EXPECT_EQ(cap.lines().size(), 1u);
    // The name update left two references to the block, so destroying the copy must bring the
    // count back to one.
    user->zt_destroyUpdatable(copy, 0);
    EXPECT_EQ(ztGetRef(n->nb_getName()), 1);
}

// A clone keeps the callbacks, the masks (an APP mask of all ones) and the
// name, without parents; a plain node's clone is the node itself.
TEST(Node, ClonesAndFlatten)
{
    zttest::configure();
    Leaf *n = Leaf::make();
    EXPECT_EQ(ztClone(n, 0), n);

    ztGroup *g = new ztGroup, *parent = new ztGroup;
    parent->nb_addChild(g);
    ztNodeName(g, "g");
    ztNodeTravFuncs(g, ZTTRAV_ISECT, pre, post);
    ztNodeTravData(g, ZTTRAV_ISECT, n);
    // APP gets 0x5 like the rest, so the all ones in the clone can't be a copied value, while DRAW
    // shows the 0x5 that does carry over.
    for (int w = 0; w < 4; w++)
        ztNodeTravMask(g, w, 0x5, ZTTRAV_SET_SELF, ZTBITOP_SET);
    ztNode *clone = ztClone(g, 1);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(ztGetNodeName(clone), "g");
    EXPECT_EQ(ztGetNumParents(clone), 0);
    ztTravFuncType a, b;
    ztGetNodeTravFuncs(clone, ZTTRAV_ISECT, &a, &b);
    EXPECT_EQ(a, pre);
    EXPECT_EQ(b, post);
    EXPECT_EQ(ztGetNodeTravData(clone, ZTTRAV_ISECT), n);
    EXPECT_EQ(ztGetNodeTravMask(clone, ZTTRAV_APP), 0xffffffffu);
    EXPECT_EQ(ztGetNodeTravMask(clone, ZTTRAV_DRAW), 0x5u);

    NotifyCapture cap(ZT_NFY_WARN);
    ztTraverser trav;
    // Flattening a plain node still returns 1 and hands back the node itself in trav.node.
    EXPECT_EQ(n->nb_flatten(&trav), 1);
    EXPECT_EQ(trav.node, n);
    EXPECT_EQ(ztFlatten(n, 0), 1);
    // One line from each of the two calls. usageWarning() doesn't fit because these begin with
    // 2/5, not 2/1.
    EXPECT_EQ(cap.lines(), Lines(2, "2/5 Flatten not implemented yet for this node type ztNode\n"));
}

// The preparation pass settles a new node's bound and caches.
TEST(Node, NewNodesAreCleanedBeforeTheyAreShared)
{
    zttest::configure();
    ztGroup *g = new ztGroup;
    // The group's one child, so the group's centre is the leaf's and x must come out as 3.
    Leaf *leaf = Leaf::make(3, 0, 0, 1);
    g->nb_addChild(leaf);
    ztNodeTravFuncs(leaf, ZTTRAV_APP, pre, NULL);
    EXPECT_TRUE(g->flags & ztNode::SUBTREE_DIRTY);
    // The test makes no nb_clean call of its own: this pass must clear the dirty bits, carry the
    // APP mark up to g and work out its bound.
    _ztAppBuffer->zt_prepareNewUpdatables(0);
    EXPECT_FALSE(g->flags & (ztNode::SUBTREE_DIRTY | ztNode::CACHES_DIRTY));
    EXPECT_TRUE(g->flags & needsApp);
    EXPECT_EQ(g->bound.center[0], 3.0f);
}
