// Bounds and dirty bits: every ancestor's sphere holds what lies below it
// and is no larger than the sphere around its children's (numpy's
// opinion), through static and dynamic bounds and every child operation;
// the dirty bits a change leaves, and a clean that visits only the paths
// of what changed.
#include "nodes.h"
#include "support/tempdir.h"
#include "xtools.h"

#include <functional>
#include <set>
#include <sstream>

using zttest::Leaf;
using zttest::NotifyCapture;
using zttest::sphere;

namespace {

constexpr uint64_t bit8 = ztNode::SUBTREE_DIRTY, bit9 = ztNode::BOUND_DIRTY;

// root -> g1 (l0, l1), g2 (l2, g3 (l3, l4)).
struct Scene {
    ztGroup *root, *g1, *g2, *g3;
    Leaf *l[5];

    Scene()
    {
        root = new ztGroup;
        g1 = new ztGroup;
        g2 = new ztGroup;
        g3 = new ztGroup;
        l[0] = Leaf::make(0, 0, 0, 1);
        l[1] = Leaf::make(5, 0, 0, 2);
        l[2] = Leaf::make(-3, 4, 0, 1);
        l[3] = Leaf::make(0, 0, 9, 0.5f);
        l[4] = Leaf::make(1, 1, 1, 3);
        root->nb_addChild(g1);
        root->nb_addChild(g2);
        g2->nb_addChild(g3);
        g1->nb_addChild(l[0]);
        g1->nb_addChild(l[1]);
        g2->nb_addChild(l[2]);
        g3->nb_addChild(l[3]);
        g3->nb_addChild(l[4]);
    }
};

void dump(std::ostream &out, const std::string &name, ztGroup *root)
{
    out << "case " << name << "\n";
    std::set<const ztNode *> seen;
    std::function<void(const ztNode *)> walk = [&](const ztNode *n) {
        if (!seen.insert(n).second)
            return;
        out << "node " << n->zt_getztId() << " " << ((n->flags & ztNode::STATIC_BOUND) ? 1 : 0);
        for (int k = 0; k < 3; k++)
            out << " " << n->bound.center[k];
        out << " " << n->bound.radius << "\n";
        if (!n->isOfType(ztGroup::getClassType()))
            return;
        const ztGroup *g = static_cast<const ztGroup *>(n);
        for (int i = 0; i < g->nb_getNumChildren(); i++) {
            out << "child " << n->zt_getztId() << " " << g->zt_child(i)->zt_getztId() << "\n";
            walk(g->zt_child(i));
        }
    };
    walk(root);
    out << "end\n";
}

} // namespace

TEST(Bounds, AncestorsHoldWhatLiesBelow)
{
    zttest::configure();
    const ztSphere far = sphere(40, -7, 3, 2), near = sphere(0.5f, 0, 0, 0.25f);
    const struct {
        const char *name;
        std::function<void(Scene &)> change;
    } cases[] = {
        {"dynamic", [](Scene &) {}},
        {"leaf_moved", [&](Scene &s) { s.l[3]->nb_setBound(&far, ZTNODE_BOUND_DYNAMIC); }},
        {"static_leaf_sphere", [&](Scene &s) { s.l[3]->nb_setBound(&far, ZTNODE_BOUND_STATIC); }},
        {"static_leaf_moved",
         [&](Scene &s) {
             s.l[3]->nb_setBound(&near, ZTNODE_BOUND_STATIC);
             s.root->nb_getBound(NULL);
             s.l[3]->nb_setBound(&far, ZTNODE_BOUND_STATIC);
         }},
        {"static_to_dynamic_sphere",
         [&](Scene &s) {
             s.l[4]->nb_setBound(&near, ZTNODE_BOUND_STATIC);
             s.root->nb_getBound(NULL);
             s.l[4]->nb_setBound(&far, ZTNODE_BOUND_DYNAMIC);
         }},
        {"static_group_to_dynamic",
         [&](Scene &s) {
             s.g3->nb_setBound(NULL, ZTNODE_BOUND_STATIC);
             s.l[3]->nb_setBound(&far, ZTNODE_BOUND_DYNAMIC);
             s.root->nb_getBound(NULL);
             s.g3->nb_setBound(NULL, ZTNODE_BOUND_DYNAMIC);
         }},
        {"static_group", [&](Scene &s) { s.g3->nb_setBound(&far, ZTNODE_BOUND_STATIC); }},
        {"child_added", [&](Scene &s) { s.g3->nb_addChild(Leaf::make(-20, 0, 0, 4)); }},
        {"child_inserted",
         [&](Scene &s) { s.g1->nb_insertChild(1, Leaf::make(0, 30, 0, 1)); }},
        {"child_set", [&](Scene &s) { s.g3->nb_setChild(0, Leaf::make(0, 0, -15, 2)); }},
        {"child_appended_by_set",
         [&](Scene &s) { s.g3->nb_setChild(2, Leaf::make(8, 8, 8, 1)); }},
        {"child_replaced",
         [&](Scene &s) { s.g1->nb_replaceChild(s.l[1], Leaf::make(-9, -9, 0, 1)); }},
        {"child_removed", [&](Scene &s) { s.g3->nb_removeChild(s.l[3]); }},
        {"last_child_removed",
         [&](Scene &s) {
             s.g1->nb_removeChild(s.l[0]);
             s.g1->nb_removeChild(s.l[1]);
         }},
        {"group_added", [&](Scene &s) { s.g1->nb_addChild(s.g3); }},
        {"several_parents",
         [&](Scene &s) {
             s.g1->nb_addChild(s.l[3]);
             s.root->nb_addChild(s.l[3]);
             s.root->nb_getBound(NULL);
             s.l[3]->nb_setBound(&far, ZTNODE_BOUND_DYNAMIC);
         }},
    };

    zttest::TempDir dir;
    const std::string file = dir.path("scenes.txt");
    {
        std::ostringstream out;
        for (const auto &c : cases) {
            Scene s;
            s.root->nb_getBound(NULL);
            c.change(s);
            s.root->nb_getBound(NULL);
            dump(out, c.name, s.root);
        }
        FILE *f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(out.str().c_str(), f);
        fclose(f);
    }
    std::istringstream verdicts(zttest::run("/usr/bin/python3 " ZT_NODES_ORACLE " " + file));
    std::set<std::string> answered;
    for (std::string line; std::getline(verdicts, line);) {
        const std::string name = line.substr(0, line.find(' '));
        answered.insert(name);
        EXPECT_EQ(line, name + " ok");
    }
    for (const auto &c : cases)
        EXPECT_TRUE(answered.count(c.name))
            << c.name << ": no verdict (python3-numpy for /usr/bin/python3: scripts/setup.sh)";
}

TEST(Bounds, GroupsAndStaticBounds)
{
    zttest::configure();
    ztSphere s;
    ztGroup *empty = new ztGroup;
    EXPECT_EQ(empty->nb_getBound(&s), ZTNODE_BOUND_DYNAMIC);
    EXPECT_EQ(s.radius, -1.0f);

    // One child: exactly its sphere.
    ztGroup *one = new ztGroup;
    one->nb_addChild(Leaf::make(1, 2, 3, 4));
    one->nb_getBound(&s);
    EXPECT_EQ(s.center[0], 1.0f);
    EXPECT_EQ(s.center[1], 2.0f);
    EXPECT_EQ(s.center[2], 3.0f);
    EXPECT_EQ(s.radius, 4.0f);

    // Made static with no sphere: up to date first, then fixed.
    Leaf *moved = Leaf::make(0, 0, 0, 1);
    one->nb_addChild(moved);
    EXPECT_EQ(one->nb_getBound(NULL), ZTNODE_BOUND_DYNAMIC);
    const ztSphere far = sphere(100, 0, 0, 1);
    moved->nb_setBound(&far, ZTNODE_BOUND_DYNAMIC);
    one->nb_setBound(NULL, ZTNODE_BOUND_STATIC);
    ztSphere fixed;
    EXPECT_EQ(one->nb_getBound(&fixed), ZTNODE_BOUND_STATIC);
    EXPECT_GE(fixed.radius, 50.0f);
    one->nb_addChild(Leaf::make(-500, 0, 0, 1));
    moved->nb_setBound(&s, ZTNODE_BOUND_DYNAMIC);
    one->nb_getBound(&s);
    EXPECT_EQ(memcmp(&s, &fixed, sizeof s), 0);

    // Back to dynamic without a sphere: recomputed at once.
    one->nb_setBound(NULL, ZTNODE_BOUND_DYNAMIC);
    EXPECT_FALSE(one->flags & (bit8 | bit9));
    EXPECT_GE(one->bound.radius, 250.0f);
}

// Which nodes a change marks, and which it leaves.
TEST(Bounds, DirtyBits)
{
    zttest::configure();
    Scene s;
    s.root->nb_getBound(NULL);
    const ztSphere far = sphere(40, 0, 0, 1);

    // A static leaf marks nothing of its own; its parents take its new
    // bound. A static group above passes bit 8 up, not bit 9.
    s.g3->nb_setBound(NULL, ZTNODE_BOUND_STATIC);
    s.root->nb_getBound(NULL);
    s.l[3]->nb_setBound(&far, ZTNODE_BOUND_STATIC);
    EXPECT_EQ(s.l[3]->flags & (bit8 | bit9), 0u);
    EXPECT_EQ(s.g3->flags & (bit8 | bit9), bit8);
    EXPECT_EQ(s.g2->flags & (bit8 | bit9), bit8);
    EXPECT_EQ(s.root->flags & (bit8 | bit9), bit8);
    EXPECT_EQ(s.g1->flags & (bit8 | bit9), 0u);
    ztSphere before = s.g3->bound;
    s.root->nb_getBound(NULL);
    EXPECT_EQ(memcmp(&before, &s.g3->bound, sizeof before), 0);
    EXPECT_FALSE(s.g3->flags & (bit8 | bit9));

    // A dynamic change climbs until an ancestor already carries the bits.
    s.g1->flags |= bit8 | bit9;
    s.l[0]->nb_setBound(&far, ZTNODE_BOUND_DYNAMIC);
    EXPECT_EQ(s.l[0]->flags & (bit8 | bit9), bit8 | bit9);
    EXPECT_EQ(s.root->flags & (bit8 | bit9), 0u);

    // A child change marks bound, light-source and cache bits, and brings
    // the child's own dirty bits.
    s.root->nb_getBound(NULL);
    s.root->nb_clean(0x7100, NULL);
    Leaf *leaf = Leaf::make();
    leaf->flags |= ztNode::XFORM_DIRTY;
    s.g1->nb_addChild(leaf);
    EXPECT_EQ(s.g1->flags & ztNode::DIRTY_BITS, 0x7300u);
    EXPECT_EQ(s.root->flags & ztNode::DIRTY_BITS, 0x7300u);
    EXPECT_EQ(s.g2->flags & ztNode::DIRTY_BITS, 0u);
}

// After one leaf change a clean visits the groups on the leaf's paths and
// the leaf, nothing else: in a small DAG and in a tree of 111,111 nodes.
TEST(Bounds, CleanVisitsOnlyThePathsOfAChange)
{
    zttest::configure();
    const ztSphere moved = sphere(3, 3, 3, 1);
    {
        Scene s;
        s.g1->nb_addChild(s.l[4]); // l4 under g3 and g1
        s.root->nb_clean(0x7100, NULL);
        s.l[4]->nb_setBound(&moved, ZTNODE_BOUND_DYNAMIC);
        float stats[ZT_NUM_STATS_COUNTERS] = {};
        s.root->nb_clean(0x7100, stats);
        EXPECT_EQ(stats[ZTSTATS_NODE_GROUP], 4.0f); // root, g1, g2, g3
        EXPECT_EQ(stats[ZTSTATS_NODE_GEODE], 1.0f);
        EXPECT_EQ(stats[ZTSTATS_NODE_OTHER], 0.0f);
    }

    // Ten children per group, five levels of groups.
    ztGroup *root = new ztGroup;
    std::vector<ztGroup *> level{root};
    Leaf *last = NULL;
    int nodes = 1;
    for (int depth = 1; depth <= 5; depth++) {
        std::vector<ztGroup *> next;
        for (ztGroup *g : level)
            for (int k = 0; k < 10; k++) {
                nodes++;
                if (depth == 5) {
                    last = Leaf::make((float)nodes, 0, 0, 1);
                    g->nb_addChild(last);
                } else {
                    next.push_back(new ztGroup);
                    g->nb_addChild(next.back());
                }
            }
        level.swap(next);
    }
    ASSERT_EQ(nodes, 111111);
    float stats[ZT_NUM_STATS_COUNTERS] = {};
    root->nb_clean(0x7100, stats);
    EXPECT_EQ(stats[ZTSTATS_NODE_GROUP], 11111.0f);
    EXPECT_EQ(stats[ZTSTATS_NODE_GEODE], 100000.0f);

    last->nb_setBound(&moved, ZTNODE_BOUND_DYNAMIC);
    float once[ZT_NUM_STATS_COUNTERS] = {};
    root->nb_clean(0x7100, once);
    EXPECT_EQ(once[ZTSTATS_NODE_GROUP], 5.0f);
    EXPECT_EQ(once[ZTSTATS_NODE_GEODE], 1.0f);
    EXPECT_GE(root->bound.radius, 0.0f);
}
