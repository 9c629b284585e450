// The merging of sibling LODs: random groups against a plain model of the
// rule (each LOD tried against every set made before it), and the work it
// does as the siblings double, counted.
#include "hier.h"

#include "../toolkit.h"
#include "support/notifycapture.h"

#include <ztGeoSet.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztLOD.h>
#include <ztMemory.h>
#include <ztu.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// A geode of two points `size` apart along x: its box's diagonal.
ztGeode *pointsApart(float size)
{
    ztGeoSet *g = ztNewGSet(NULL);
    ztVec3 *v = (ztVec3 *)ztMalloc(2 * sizeof(ztVec3), NULL);
    v[0].set(0, 0, 0);
    v[1].set(size, 0, 0);
    ztGSetPrimType(g, ZTGS_POINTS);
    ztGSetNumPrims(g, 2);
    ztGSetAttr(g, ZTGS_COORD3, ZTGS_PER_VERTEX, v, NULL);
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, g);
    return geode;
}

struct LodSpec {
    float nearD, farD;
    float c[3];
    float size; // of its geometry; negative: none
};

ztLOD *makeLOD(const LodSpec &s, const std::string &name)
{
    ztLOD *lod = ztNewLOD();
    ztLODRange(lod, 0, s.nearD);
    ztLODRange(lod, 1, s.farD);
    const ztVec3 c(s.c[0], s.c[1], s.c[2]);
    ztLODCenter(lod, &c);
    ztNodeName(lod, name.c_str());
    if (s.size >= 0)
        ztAddChild(lod, pointsApart(s.size));
    return lod;
}

bool sameFloat(float a, float b) { return memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

// What a group should hold once its sibling LODs are merged, by the plain
// rule: its children that stay, then per set of several members the
// ranges, centre, name and children of the merged LOD.
struct Merged {
    std::vector<float> ranges;
    float c[3];
    std::string name;
    std::vector<ztNode *> children;
};
struct Expected {
    std::vector<ztNode *> kept;
    std::vector<Merged> merged;
};

Expected model(ztGroup *group)
{
    struct M {
        ztLOD *lod;
        float nearD, farD, r;
        ztVec3 c;
    };
    std::vector<M> ms;
    std::vector<ztNode *> children;
    for (int i = 0; i < ztGetNumChildren(group); i++) {
        ztNode *n = ztGetChild(group, i);
        children.push_back(n);
        if (!ztIsOfType(n, ztGetLODClassType()))
            continue;
        M m;
        m.lod = (ztLOD *)n;
        m.nearD = ztGetLODRange(m.lod, 0);
        m.farD = ztGetLODRange(m.lod, 1);
        ztGetLODCenter(m.lod, m.c.vec);
        ztBox box;
        m.r = 0.0f;
        if (ztuTravCalcBBox(n, &box)) {
            const float dx = box.max.vec[0] - box.min.vec[0], dy = box.max.vec[1] - box.min.vec[1],
                        dz = box.max.vec[2] - box.min.vec[2];
            m.r = sqrtf(dx * dx + dy * dy + dz * dz) / 5.0f;
        }
        ms.push_back(m);
    }
    std::vector<std::vector<int>> sets;
    for (int i = 0; i < (int)ms.size(); i++) {
        const M &L = ms[(size_t)i];
        int joined = -1;
        for (size_t s = 0; s < sets.size() && joined < 0; s++) {
            const M &first = ms[(size_t)sets[s][0]];
            bool ok = true;
            for (int k = 0; k < 3; k++)
                ok = ok && fabsf(first.c.vec[k] - L.c.vec[k]) <= L.r;
            for (int j : sets[s]) {
                const M &o = ms[(size_t)j];
                if (fabsf(o.nearD - L.nearD) <= 1e-7f || fabsf(o.farD - L.farD) <= 1e-7f ||
                    (L.farD > o.nearD && L.farD < o.farD) || (L.nearD > o.nearD && L.nearD < o.farD))
                    ok = false;
            }
            if (ok)
                joined = (int)s;
        }
        if (joined < 0)
            sets.push_back({i});
        else
            sets[(size_t)joined].push_back(i);
    }
    Expected e;
    std::set<ztNode *> gone;
    for (const auto &set : sets) {
        if (set.size() < 2)
            continue;
        Merged m;
        memcpy(m.c, ms[(size_t)set[0]].c.vec, sizeof m.c);
        std::vector<int> left = set;
        while (!left.empty()) {
            // The smallest near distance, the later member on ties; one
            // that is not a number only when it comes first of those left.
            size_t best = 0;
            for (size_t k = 0; k < left.size() && !isnan(ms[(size_t)left[0]].nearD); k++) {
                const float d = ms[(size_t)left[k]].nearD;
                if (!isnan(d) && (isnan(ms[(size_t)left[best]].nearD) ||
                                  d <= ms[(size_t)left[best]].nearD))
                    best = k;
            }
            // Member k sets ranges k and k + 1: the next one's near
            // distance takes the place of this one's far one.
            const M &b = ms[(size_t)left[best]];
            if (!m.ranges.empty())
                m.ranges.pop_back();
            m.ranges.push_back(b.nearD);
            m.ranges.push_back(b.farD);
            if (m.name.empty())
                m.name = ztGetNodeName(b.lod);
            for (int i = 0; i < ztGetNumChildren(b.lod); i++)
                m.children.push_back(ztGetChild(b.lod, i));
            gone.insert(b.lod);
            left.erase(left.begin() + (long)best);
        }
        e.merged.push_back(m);
    }
    for (ztNode *n : children)
        if (gone.count(n) == 0)
            e.kept.push_back(n);
    return e;
}

// Where the group differs from what the model expects ("" nowhere).
std::string differs(ztGroup *group, const Expected &e)
{
    const int n = ztGetNumChildren(group);
    if (n != (int)(e.kept.size() + e.merged.size()))
        return std::to_string(n) + " children, expected " +
               std::to_string(e.kept.size() + e.merged.size());
    for (size_t i = 0; i < e.kept.size(); i++)
        if (ztGetChild(group, (int)i) != e.kept[i])
            return "child " + std::to_string(i) + " is not the one kept there";
    for (size_t k = 0; k < e.merged.size(); k++) {
        const Merged &m = e.merged[k];
        ztNode *node = ztGetChild(group, (int)(e.kept.size() + k));
        const std::string at = "merged LOD " + std::to_string(k) + ": ";
        if (!ztIsOfType(node, ztGetLODClassType()))
            return at + "not a LOD";
        ztLOD *lod = (ztLOD *)node;
        if (ztGetLODNumRanges(lod) != (int)m.ranges.size())
            return at + std::to_string(ztGetLODNumRanges(lod)) + " ranges, expected " +
                   std::to_string(m.ranges.size());
        for (size_t i = 0; i < m.ranges.size(); i++)
            if (!sameFloat(ztGetLODRange(lod, (int)i), m.ranges[i]))
                return at + "range " + std::to_string(i);
        float c[3];
        ztGetLODCenter(lod, c);
        for (int i = 0; i < 3; i++)
            if (!sameFloat(c[i], m.c[i]))
                return at + "centre";
        if (m.name != ztGetNodeName(lod))
            return at + "named " + ztGetNodeName(lod) + ", expected " + m.name;
        if (ztGetNumChildren(lod) != (int)m.children.size())
            return at + "children";
        for (size_t i = 0; i < m.children.size(); i++)
            if (ztGetChild(lod, (int)i) != m.children[i])
                return at + "child " + std::to_string(i);
    }
    return "";
}

ztGroup *groupOf(const std::vector<LodSpec> &specs, std::mt19937 *extras = nullptr)
{
    ztGroup *g = ztNewGroup();
    ztNodeName(g, "g");
    for (size_t i = 0; i < specs.size(); i++) {
        if (extras != nullptr && (*extras)() % 8 == 0)
            ztAddChild(g, ztNewGroup()); // not a LOD: stays in its place
        ztAddChild(g, makeLOD(specs[i], "l" + std::to_string(i)));
    }
    return g;
}

class FltLODMerge : public ::testing::Test {
protected:
    void SetUp() override { loadertest::configure(); }
};

// Random groups: centres on a small lattice (a few out of range), reaches
// of a few sizes (a few without bound), ranges from a few values (some
// within the tolerance of others, some reversed, some not numbers), small
// groups and groups of thousands (of sets of many members, and of twins).
// The merged LODs, their ranges, centres, names and children, and the
// children that stay, are the model's.
TEST_F(FltLODMerge, RandomGroupsMergeAsThePlainRule)
{
    const float values[] = {0, 10, 10 + 5e-8f, 20, 50, 100, 100, 500, NAN, INFINITY};
    // The last size makes a reach without bound.
    const float sizes[] = {-1, 0, 0.5f, 1.5f, 5, 40, 3e38f};
    for (int seed = 1; seed <= 160; seed++) {
        std::mt19937 r((unsigned)seed);
        const int n = seed % 10 == 0 ? 1500 + (int)(r() % 1500) : 2 + (int)(r() % 40);
        const int spread = 1 + (int)(r() % 6);
        std::vector<LodSpec> specs;
        for (int i = 0; i < n; i++) {
            LodSpec s;
            // Some groups of thousands hold ranges one after another, which
            // join a few sets of many members; some of them steps within
            // the tolerance.
            if (n > 1000 && seed % 20 == 0) {
                const float step = seed % 40 == 0 ? 10.0f : 4e-8f;
                const float at = step * (float)(r() % 400);
                s.nearD = at;
                s.farD = at + step * (float)(1 + r() % 3);
            } else {
                s.nearD = values[r() % 10];
                s.farD = values[r() % 10];
                if (r() % 3 != 0 && s.nearD > s.farD)
                    std::swap(s.nearD, s.farD);
            }
            for (int k = 0; k < 3; k++)
                s.c[k] = k == 2 ? 0.0f : 0.5f * (float)(r() % (unsigned)spread);
            if (r() % 50 == 0)
                s.c[r() % 3] = r() % 2 ? INFINITY : NAN;
            s.size = sizes[r() % 50 == 0 ? 6 : r() % 6];
            specs.push_back(s);
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(n) + " LODs");
        ztGroup *g = groupOf(specs, &r);
        const Expected e = model(g);
        combineLODs(g);
        EXPECT_EQ(differs(g, e), "");
        ztDelete(g);
    }
}

// The sets and members looked at, for n and 2n siblings: twice as many,
// give or take, in each shape (the square of them before, for the first
// two); and a shape that is the square of its size in any order, within
// the bound that follows the siblings, with its notice.
TEST_F(FltLODMerge, WorkFollowsTheSiblings)
{
    struct Shape {
        const char *name;
        std::function<std::vector<LodSpec>(int)> specs;
    };
    const Shape shapes[] = {
        {"spread, one large among them",
         [](int n) {
             std::vector<LodSpec> v;
             const int side = (int)ceil(sqrt((double)n));
             v.push_back({0, 1000, {50.0f * side, 50.0f * side, 0}, 200.0f * side});
             for (int i = 0; i < n; i++)
                 v.push_back({0, 1000, {100.0f * (i % side), 100.0f * (i / side), 0}, 2});
             return v;
         }},
        {"one centre and one range",
         [](int n) { return std::vector<LodSpec>((size_t)n, LodSpec{0, 100, {5, 5, 0}, 1}); }},
        {"one centre, ranges one after another",
         [](int n) {
             std::vector<LodSpec> v;
             for (int i = 0; i < n; i++)
                 v.push_back({10.0f * i, 10.0f * (i + 1), {5, 5, 0}, 1});
             return v;
         }},
        {"pairs that merge, spread",
         [](int n) {
             std::vector<LodSpec> v;
             for (int i = 0; i < n; i++)
                 v.push_back({i % 2 ? 100.0f : 0.0f, i % 2 ? 500.0f : 100.0f,
                              {20.0f * (i / 2), 0, 0}, 3});
             return v;
         }},
    };
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.name);
        long long work[2];
        for (int k = 0; k < 2; k++) {
            ztGroup *g = groupOf(s.specs(3000 << k));
            LODMergeWork = 0;
            combineLODs(g);
            work[k] = LODMergeWork;
            ztDelete(g);
        }
        EXPECT_GT(work[0], 0);
        EXPECT_LT((double)work[1], 2.5 * (double)work[0]) << work[0] << " then " << work[1];
    }
    // Nested ranges of one centre: each refuses every later one.
    std::vector<LodSpec> nested;
    const int n = 3000;
    for (int i = 0; i < n; i++)
        nested.push_back({(float)i, (float)(2 * n - i), {0, 0, 0}, 1});
    ztGroup *g = groupOf(nested);
    NotifyCapture cap(ZT_NFY_NOTICE);
    LODMergeWork = 0;
    combineLODs(g);
    EXPECT_LE(LODMergeWork, 256LL * n + (1 << 20) + 2 * n);
    EXPECT_EQ(cap.linesWith({"combineLODs"}).size(), 1u);
    EXPECT_TRUE(cap.contains(" combineLODs() group g: "));
    EXPECT_EQ(ztGetNumChildren(g), n);
    ztDelete(g);
}

} // namespace
