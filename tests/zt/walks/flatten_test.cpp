// Flattening over random graphs that share groups and geodes (at several
// places, twice in one group, under static and moving transforms): the
// points every path from a root reaches stand where they stood, under
// the flattened root and under another root that shares its nodes; every
// group's entries and its children's parent entries agree, each parent
// entry holding one reference.
#include "walks.h"

#include <ztDCS.h>
#include <ztGeoSet.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztSCS.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// The points of every geode reached from node along every path, placed
// by the transforms above it (the root's own included).
void worldPoints(ztNode *node, const ztMatrix &above, std::vector<std::vector<float>> &out)
{
    if (node->isOfType(ztGeode::getClassType())) {
        ztGeode *g = static_cast<ztGeode *>(node);
        for (int s = 0; s < g->nb_getNumGSets(); s++) {
            ztGeoSet *gs = g->nb_getGSet(s);
            const ztVec3 *v = static_cast<const ztVec3 *>(gs->qv_getList(ZTGS_COORD3));
            for (int k = 0; k < gs->getNumPrims(); k++) {
                ztVec3 w;
                w.xformPt(v[k], above);
                out.push_back({w[0], w[1], w[2]});
            }
        }
        return;
    }
    ztMatrix m = above;
    if (node->isOfType(ztSCS::getClassType())) {
        ztMatrix own;
        static_cast<ztSCS *>(node)->nb_getMat(own);
        m.preMult(own);
    }
    ztGroup *group = static_cast<ztGroup *>(node);
    for (int i = 0; i < group->nb_getNumChildren(); i++)
        worldPoints(group->nb_getChild(i), m, out);
}

std::vector<std::vector<float>> worldPoints(ztNode *root)
{
    ztMatrix ident;
    ident.makeIdent();
    std::vector<std::vector<float>> out;
    worldPoints(root, ident, out);
    std::sort(out.begin(), out.end());
    return out;
}

void collect(ztNode *node, std::set<ztNode *> &seen)
{
    if (!seen.insert(node).second || !node->isOfType(ztGroup::getClassType()))
        return;
    ztGroup *group = static_cast<ztGroup *>(node);
    for (int i = 0; i < group->nb_getNumChildren(); i++)
        collect(group->nb_getChild(i), seen);
}

// A random graph: each new node holds earlier ones (some twice), so
// later nodes share what earlier ones are; two roots over the last. The
// paths from a node to its geodes stay below a few thousand.
struct Graph {
    std::vector<ztNode *> nodes;
    std::vector<long> paths; // by node: the paths down to its geodes
    ztGroup *root, *other;

    explicit Graph(unsigned seed)
    {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
        for (int k = 0; k < 30; k++) {
            if (k < 6 || pick(4) == 0) {
                const float x = (float)k, y = (float)pick(7);
                nodes.push_back(walktest::boxGeode(ztVec3(x, y, 0), ztVec3(x + 1, y + 0.5f, 2)));
                paths.push_back(1);
                continue;
            }
            ztGroup *g;
            const int kind = pick(5);
            ztMatrix m;
            m.makeRot((float)pick(360), 0.3f, 0.4f, 0.866f);
            ztMatrix t;
            t.makeTrans((float)pick(9) - 4, (float)pick(9), 0.5f * (float)pick(5));
            m.postMult(t);
            if (kind <= 1) {
                g = new ztSCS(&m);
            } else if (kind == 2) {
                ztDCS *d = new ztDCS;
                d->nb_setMat(m);
                g = d;
            } else {
                g = new ztGroup;
            }
            const int children = 1 + pick(3);
            long below = 0;
            for (int c = 0; c < children; c++) {
                const size_t at = (size_t)(k - 1 - pick(std::min(k, 8)));
                for (int times = pick(6) == 0 ? 2 : 1; times > 0; times--)
                    if (below + paths[at] <= 3000) {
                        g->nb_addChild(nodes[at]);
                        below += paths[at];
                    }
            }
            nodes.push_back(g);
            paths.push_back(below);
        }
        ztMatrix m;
        m.makeTrans(10, -3, 1);
        root = new ztSCS(&m);
        other = new ztGroup;
        for (int c = 0; c < 4; c++) {
            root->nb_addChild(nodes[nodes.size() - 1 - (size_t)c]);
            other->nb_addChild(nodes[nodes.size() - 2 - 3 * (size_t)c]);
        }
    }
};

// Every group's entries have their parent entries in the child, as many
// of each, and every parent entry its group's entry; each entry holds
// one reference (the roots have none).
void expectLinksAgree(const std::set<ztNode *> &all, unsigned seed)
{
    std::map<std::pair<ztNode *, int>, int> entries; // (child, group id) -> entries
    for (ztNode *n : all)
        if (n->isOfType(ztGroup::getClassType())) {
            ztGroup *g = static_cast<ztGroup *>(n);
            for (int i = 0; i < g->nb_getNumChildren(); i++)
                entries[{g->nb_getChild(i), g->zt_getztId()}]++;
        }
    for (ztNode *n : all) {
        std::map<int, int> held;
        for (int i = 0; i < n->nb_getNumParents(); i++)
            held[n->parents.getId(i)]++;
        for (auto &[id, count] : held)
            EXPECT_EQ((entries[{n, id}]), count) << "seed " << seed << ": parent " << id;
        for (auto &[key, count] : entries) {
            if (key.first == n) {
                EXPECT_EQ(held[key.second], count) << "seed " << seed << ": group " << key.second;
            }
        }
        EXPECT_EQ(n->getRef(), n->nb_getNumParents()) << "seed " << seed;
    }
}

} // namespace

TEST(Flatten, RandomSharedGraphsKeepTheirPointsAndLinks)
{
    walktest::configure();
    int copied = 0; // graphs the flattening copied nodes of
    for (unsigned seed = 1; seed <= 40; seed++) {
        Graph g(seed);
        const auto root = worldPoints(g.root), other = worldPoints(g.other);
        ASSERT_FALSE(root.empty()) << "seed " << seed;
        EXPECT_EQ(ztFlatten(g.root, 0), 0) << "seed " << seed;
        const auto flatRoot = worldPoints(g.root), flatOther = worldPoints(g.other);
        ASSERT_EQ(flatRoot.size(), root.size()) << "seed " << seed;
        for (size_t k = 0; k < root.size(); k++)
            for (int c = 0; c < 3; c++)
                ASSERT_NEAR(flatRoot[k][c], root[k][c], 1e-4f * (1 + std::fabs(root[k][c])))
                    << "seed " << seed << " point " << k;
        EXPECT_EQ(flatOther, other) << "seed " << seed;
        // The nodes made, and those the flattening made.
        std::set<ztNode *> all;
        collect(g.root, all);
        collect(g.other, all);
        all.insert(g.nodes.begin(), g.nodes.end());
        copied += all.size() > g.nodes.size() + 2;
        expectLinksAgree(all, seed);
    }
    EXPECT_GT(copied, 30);
}
