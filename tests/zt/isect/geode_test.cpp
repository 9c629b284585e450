// Segments meeting the geometry of geodes: random segments against sets of
// every primitive type under transforms, checked against the oracle's
// Moller-Trumbore; and the recording of hits (transform, node, path,
// discriminator answers, 32 segments at once, hostile segment numbers).
#include "isecttest.h"

#include <math.h>

#include <map>
#include <sstream>

using isecttest::Lines;
using zttest::NotifyCapture;

namespace {

struct Scene {
    ztGroup *root;
    std::vector<ztGeode *> geodes;   // per set
    std::vector<ztGeoSet *> sets;    // in the oracle's order
    std::vector<ztMatrix> matrices;  // per set: its coordinates to the world
    Lines lines;
};

// Under the root, one transform per primitive type (turned, moved and
// scaled unevenly), holding a geode of two random sets of that type.
Scene randomScene(std::mt19937 &rng)
{
    std::uniform_real_distribution<float> angle(-180, 180), shift(-4, 4), scale(0.6f, 1.6f);
    Scene s;
    s.root = walktest::kept(new ztGroup);
    for (int type : {ZTGS_TRIS, ZTGS_TRISTRIPS, ZTGS_TRIFANS, ZTGS_QUADS, ZTGS_POLYS}) {
        ztDCS *dcs = new ztDCS;
        dcs->nb_setRot(angle(rng), angle(rng), angle(rng));
        dcs->nb_setTrans(shift(rng), shift(rng), shift(rng));
        dcs->nb_setScale(scale(rng), scale(rng), scale(rng));
        s.root->nb_addChild(dcs);
        ztMatrix m;
        dcs->nb_getMat(m);
        ztGeode *geode = new ztGeode;
        dcs->nb_addChild(geode);
        for (int k = 0; k < 2; k++) {
            ztGeoSet *gset = isecttest::randomSet(type, 6, ztVec3(0, 0, 0), 6.0f, rng, m, &s.lines);
            geode->nb_addGSet(gset);
            s.geodes.push_back(geode);
            s.sets.push_back(gset);
            s.matrices.push_back(m);
        }
    }
    return s;
}

ztVec3 toWorld(const ztVec3 &p, const ztHit *hit)
{
    ztVec3 w;
    w.xformPt(p, hit->matrix);
    return w;
}

// Every hit a request is shown, by segment: the fraction of the segment's
// length at which it lies.
std::map<int, std::vector<float>> shown;

int collect(ztHit *hit)
{
    const ztSeg &seg = hit->seg;
    shown[hit->segIndex].push_back((hit->point - seg.pos).dot(seg.dir) / seg.length);
    return ZTDISC_CONT;
}

} // namespace

TEST(GeodeIsect, RandomSegmentsMatchMollerTrumbore)
{
    walktest::configure();
    std::mt19937 rng(6110);
    Scene scene = randomScene(rng);
    std::uniform_real_distribution<float> at(-6, 6), unit(-1, 1);
    const int batches = 100;
    std::vector<ztSegSet> requests;
    Lines input = scene.lines;
    for (int b = 0; b < batches; b++) {
        ztSegSet set = isecttest::request(ZTSS_TRIS | ZTSS_NORMALS);
        for (int i = 0; i < ZT_MAX_SEGS; i++) {
            // From 20 away towards a point near the middle, 30 long.
            ztVec3 d(unit(rng), unit(rng), unit(rng));
            d.normalize();
            const ztVec3 a = ztVec3(at(rng), at(rng), at(rng)) - d * 20.0f;
            isecttest::segment(&set, i, a, a + d * 30.0f);
            input.push_back(isecttest::segLine(set.segments[i]));
        }
        requests.push_back(set);
    }
    const Lines expected = isecttest::oracle("tris", input);
    ASSERT_EQ(expected.size(), (size_t)batches * ZT_MAX_SEGS);

    int hits = 0, misses = 0, unsure = 0;
    for (int b = 0; b < batches; b++) {
        for (int pass = 0; pass < 2; pass++) {
            // Pass 0: nearest hits (no discriminator); pass 1: every hit.
            ztSegSet set = requests[b];
            set.discriminator = pass ? collect : NULL;
            shown.clear();
            ztHit **h[ZT_MAX_SEGS];
            const int n = scene.root->nb_isect(&set, h);
            int counted = 0;
            for (int i = 0; i < ZT_MAX_SEGS; i++) {
                const std::string &want = expected[b * ZT_MAX_SEGS + i];
                const std::string where = "batch " + std::to_string(b) + " segment " +
                                          std::to_string(i) + ": " + want;
                const ztHit *r = h[i][0];
                counted += (r->status & ZTHITF_HIT) != 0;
                if (want == "unsure") {
                    unsure += pass == 0;
                    continue;
                }
                if (want == "miss") {
                    misses += pass == 0;
                    EXPECT_EQ(r->status, 0u) << where;
                    EXPECT_TRUE(shown[i].empty()) << where;
                    continue;
                }
                hits += pass == 0;
                std::istringstream in(want);
                std::string word, bar;
                float f, x, y, z, nx, ny, nz;
                int si, prim;
                in >> word >> f >> si >> prim >> x >> y >> z >> nx >> ny >> nz >> bar;
                std::vector<float> all;
                for (float a; in >> a;)
                    all.push_back(a);
                ASSERT_TRUE(r->status & ZTHITF_HIT) << where;
                if (pass == 1) {
                    std::vector<float> got = shown[i];
                    std::sort(got.begin(), got.end());
                    ASSERT_EQ(got.size(), all.size()) << where;
                    for (size_t k = 0; k < got.size(); k++)
                        EXPECT_NEAR(got[k], all[k], 2e-4) << where;
                    continue;
                }
                EXPECT_EQ(r->status & (ZTHITF_POINT | ZTHITF_NORMAL | ZTHITF_MATRIX | ZTHITF_VERTS),
                          (unsigned)(ZTHITF_POINT | ZTHITF_NORMAL | ZTHITF_MATRIX | ZTHITF_VERTS))
                    << where;
                EXPECT_EQ(r->gset, scene.sets[si]) << where;
                EXPECT_EQ(r->node, scene.geodes[si]) << where;
                EXPECT_EQ(r->primIndex, prim) << where;
                const ztVec3 p = toWorld(r->point, r);
                const ztSeg &w = set.segments[i];
                EXPECT_NEAR(p[0], x, 2e-3) << where;
                EXPECT_NEAR(p[1], y, 2e-3) << where;
                EXPECT_NEAR(p[2], z, 2e-3) << where;
                EXPECT_NEAR(r->normal[0], nx, 1e-4) << where;
                EXPECT_NEAR(r->normal[1], ny, 1e-4) << where;
                EXPECT_NEAR(r->normal[2], nz, 1e-4) << where;
                // The recorded segment ends at the hit: its end in the world
                // lies at the hit's fraction of the request's segment.
                const ztVec3 end = toWorld(r->seg.pos + r->seg.dir * r->seg.length, r);
                EXPECT_NEAR((end - w.pos).length() / w.length, f, 1e-4) << where;
                // The caller's segment is left as it was.
                EXPECT_EQ(w.length, requests[b].segments[i].length) << where;
            }
            EXPECT_EQ(n, counted) << "batch " << b;
        }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 300);
    EXPECT_LT(unsure, 100);
}

namespace {

// What a discriminator was shown of a hit.
struct Seen {
    void *node;
    float z;
};

// Answers in turn what a test asks for, and keeps what it was shown.
struct Judge {
    std::vector<int> answers;
    size_t next = 0;
    std::vector<Seen> seen;
    void *userData = nullptr;
};
Judge judge;

int judged(ztHit *hit)
{
    judge.userData = hit->getUserData();
    judge.seen.push_back({hit->node, hit->point[2]});
    return judge.next < judge.answers.size() ? judge.answers[judge.next++] : ZTDISC_CLIP_END;
}

// Two squares over [-1, 1]^2 at heights 1 and 2 in one geode, and one
// at height 3 in another, under a group; segments straight down.
struct Stack {
    ztGroup *root;
    ztGeode *low;
    ztGeode *high;
};

Stack stack()
{
    Stack s;
    s.root = walktest::kept(new ztGroup);
    s.root->nb_setName("root");
    s.low = isecttest::square(-1, 1, 1, "low");
    ztGeode *upper = isecttest::square(-1, 1, 2);
    for (int i = 0; i < 2; i++)
        s.low->nb_addGSet(upper->nb_getGSet(i));
    s.high = isecttest::square(-1, 1, 3, "high");
    s.root->nb_addChild(s.low);
    s.root->nb_addChild(s.high);
    return s;
}

ztSegSet down(int mode, uint32_t segs = 1)
{
    ztSegSet set = isecttest::request(mode);
    for (int i = 0; i < ZT_MAX_SEGS; i++)
        if (segs & (1u << i))
            isecttest::segment(&set, i, ztVec3(0.01f * i - 0.1f, 0.2f, 10), ztVec3(0.01f * i, 0.2f, -10));
    return set;
}

} // namespace

TEST(GeodeIsect, HitRecording)
{
    walktest::configure();
    Stack s = stack();
    ztHit **h[ZT_MAX_SEGS];

    // Without a discriminator the nearest hit of the lower geode's two
    // surfaces stays, and the higher geode nearer still wins: node, name
    // and path are the geode's, the transform the identity.
    ztSegSet set = down(ZTSS_TRIS | ZTSS_PATHS);
    int marker = 0;
    set.segUserData = &marker;
    ASSERT_EQ(s.root->nb_isect(&set, h), 1);
    ztHit *r = h[0][0];
    EXPECT_EQ(r->node, s.high);
    EXPECT_STREQ(r->nodeName, "high");
    EXPECT_NEAR(r->point[2], 3.0f, 1e-5);
    EXPECT_EQ(r->status & ZTHITF_MATRIX, 0u);
    ztMatrix ident;
    ident.makeIdent();
    EXPECT_TRUE(r->matrix.equal(ident));
    ASSERT_EQ(r->path->getNum(), 2);
    EXPECT_EQ((*r->path)[0], s.root);
    EXPECT_EQ((*r->path)[1], s.high);
    EXPECT_EQ(r->getUserData(), &marker);
    EXPECT_NEAR(r->seg.length, 7.0f, 1e-4);

    // The request's discriminator sees its own user data, the node and the
    // transform; 0x100 rejects a hit, leaving record and segment as they
    // were.
    judge = Judge();
    judge.answers = {ZTDISC_IGNORE, ZTDISC_CLIP_END, ZTDISC_IGNORE};
    set = down(ZTSS_TRIS);
    set.segUserData = &marker;
    set.discriminator = judged;
    ASSERT_EQ(s.root->nb_isect(&set, h), 1);
    ASSERT_GE(judge.seen.size(), 2u);
    EXPECT_EQ(judge.userData, &marker);
    EXPECT_EQ(judge.seen[0].node, s.low);
    EXPECT_NEAR(h[0][0]->point[2], 2.0f, 1e-5) << "the hit at 1 was rejected, the one at 2 kept";
    EXPECT_EQ(h[0][0]->node, s.low);

    // Two hits of one segment within one geode when nothing clips: the
    // second point replaces the first, node and path written once.
    judge = Judge();
    judge.answers = {ZTDISC_CONT, ZTDISC_CONT, ZTDISC_CONT, ZTDISC_CONT};
    set = down(ZTSS_TRIS);
    set.discriminator = judged;
    s.root->nb_isect(&set, h);
    EXPECT_EQ(judge.seen.size(), 3u);
    EXPECT_EQ(h[0][0]->node, s.high);
    EXPECT_NEAR(h[0][0]->point[2], 3.0f, 1e-5);

    // A stop ends that segment; a stop for all ends every segment and the
    // walk (the higher geode is not reached).
    for (int answer : {ZTDISC_STOP, ZTDISC_STOP | ZTDISC_ALL}) {
        judge = Judge();
        judge.answers = {answer, answer, answer};
        set = down(ZTSS_TRIS, 0x3);
        set.discriminator = judged;
        const int expect = answer & ZTDISC_ALL ? 1 : 2;
        ASSERT_EQ(s.root->nb_isect(&set, h), expect) << answer;
        EXPECT_EQ(judge.seen.size(), (size_t)expect) << answer;
        EXPECT_EQ(h[0][0]->node, s.low) << answer;
    }

    // Without 0x1 or 0x2 the geometry is not asked: no hit.
    set = down(0);
    EXPECT_EQ(s.root->nb_isect(&set, h), 0);
}

TEST(GeodeIsect, ThroughTransformsAndAllSegments)
{
    walktest::configure();
    // A square moved up by a transform: the hit carries the transform, and
    // all 32 segments of a request are recorded.
    ztGroup *root = walktest::kept(new ztGroup);
    ztDCS *dcs = new ztDCS;
    dcs->nb_setTrans(0, 0, 4);
    dcs->nb_setScale(2);
    root->nb_addChild(dcs);
    ztGeode *geode = isecttest::square(-1, 1, 0, "moved");
    dcs->nb_addChild(geode);
    ztSegSet set = down(ZTSS_TRIS | ZTSS_PATHS, 0xffffffffu);
    ztHit **h[ZT_MAX_SEGS];
    ASSERT_EQ(root->nb_isect(&set, h), ZT_MAX_SEGS);
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        ztHit *r = h[i][0];
        ASSERT_TRUE(r->status & ZTHITF_MATRIX) << i;
        ztVec3 w;
        w.xformPt(r->point, r->matrix);
        EXPECT_NEAR(w[2], 4.0f, 1e-5) << i;
        EXPECT_NEAR(w[0], set.segments[i].pos[0] + set.segments[i].dir[0] *
                                                      (6.0f / -set.segments[i].dir[2]),
                    1e-4)
            << i;
        EXPECT_EQ(r->node, geode) << i;
        EXPECT_EQ(r->path->getNum(), 3) << i;
    }

    // A segment of length 0 meets nothing and divides by nothing.
    set = isecttest::request(ZTSS_TRIS);
    set.segments[0].pos.set(0, 0, 4);
    set.segments[0].dir.set(0, 0, -1);
    set.segments[0].length = 0;
    set.activeSegs = 1;
    EXPECT_EQ(root->nb_isect(&set, h), 0);
}

TEST(GeodeIsect, OneSetOneSegment)
{
    // What a partition calls: one set against one segment; a segment
    // number outside 0-31 is refused.
    walktest::configure();
    ztGeode *geode = walktest::kept(isecttest::square(-1, 1, 1, "one"));
    geode->nb_clean(ztNode::SUBTREE_DIRTY, NULL);
    ztGenericMatrix matrices[ZTTRAV_MAX_DEPTH];
    void *path[ZTTRAV_MAX_DEPTH];
    static ztSegSet segSets[ZTTRAV_MAX_DEPTH];
    static ztCylinder cyls[ZTTRAV_MAX_DEPTH];
    ztNode *nodes[ZTTRAV_MAX_DEPTH];
    _ztIsector isector(matrices, path, ZTTRAV_MAX_DEPTH);
    isector.zt_setStacks(segSets, cyls, nodes);
    segSets[0] = down(ZTSS_TRIS, 0x5);
    isector.activeMasks[0] = 0x5;
    isector.mode = ZTSS_TRIS;
    ztHit *records[3];
    for (int i = 0; i < 3; i++)
        isector.hits[i] = records[i] = walktest::kept(new ztHit());
    EXPECT_EQ(geode->zt_isect(&isector, 2, geode->nb_getGSet(1)), ZTTRAV_NEXT);
    EXPECT_EQ(records[0]->status, 0u);
    EXPECT_TRUE(records[2]->status & ZTHITF_HIT);
    EXPECT_EQ(isector.zt_getLevel(), 0);
    for (int bad : {-1, 32, 1 << 20}) {
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(geode->zt_isect(&isector, bad, geode->nb_getGSet(0)), ZTTRAV_NEXT);
        EXPECT_EQ(cap.lines(), Lines{"2/1 ztGeode::zt_isect() Segment " + std::to_string(bad) +
                                     " is not 0-31."});
    }
}

// Segments from near and far reach the geometry their bound tests let
// through: a square seen from up to 10^5 units, and a square shrunk a
// hundredfold by the transforms above it seen from 40 units (its own
// segment then starts 4,000 units away); slanted segments aimed inside
// the square hit it where the line meets it, those aimed beside it miss.
TEST(GeodeIsect, SegmentsFromAfar)
{
    walktest::configure();
    ztGroup *plain = walktest::kept(new ztGroup);
    plain->nb_addChild(isecttest::square(-1, 1, 0));
    ztGroup *shrunk = walktest::kept(new ztGroup);
    ztDCS *a = new ztDCS, *b = new ztDCS;
    a->nb_setScale(0.1f);
    b->nb_setScale(0.1f);
    a->nb_setTrans(0.5f, -0.5f, 0);
    shrunk->nb_addChild(a);
    a->nb_addChild(b);
    b->nb_addChild(isecttest::square(-1, 1, 0)); // (-0.01, 0.01) in the world
    std::mt19937 rng(96);
    std::uniform_real_distribution<float> u(-1, 1);
    struct Case {
        const char *name;
        ztGroup *root;
        float cx, cy, size; // the square's centre and half width in the world
        std::vector<float> distances;
    } cases[] = {{"plain", plain, 0, 0, 1, {10, 1e3f, 1e4f, 1e5f}},
                 {"shrunk", shrunk, 0.5f, -0.5f, 0.01f, {40, 400}}};
    for (const Case &c : cases) {
        for (float far : c.distances) {
            int wrong = 0;
            for (int k = 0; k < 64; k++) {
                const bool inside = k % 2 == 0;
                // Aimed at a point of the square's plane, inside it or
                // a good way beside it.
                float x = 0.8f * u(rng), y = 0.8f * u(rng);
                if (!inside)
                    (k % 4 == 1 ? x : y) = (u(rng) < 0 ? -1 : 1) * (1.3f + 0.5f * std::fabs(u(rng)));
                ztVec3 d(0.3f * u(rng), 0.3f * u(rng), -1);
                d.normalize();
                const ztVec3 aim(c.cx + c.size * x, c.cy + c.size * y, 0);
                ztSegSet set = isecttest::request(ZTSS_TRIS);
                isecttest::segment(&set, 0, aim - d * far, aim + d * far);
                ztHit **h[ZT_MAX_SEGS];
                const int n = c.root->nb_isect(&set, h);
                if ((n == 1) != inside) {
                    wrong++;
                    continue;
                }
                if (inside) {
                    ztVec3 w = h[0][0]->point;
                    if (h[0][0]->status & ZTHITF_MATRIX)
                        w.xformPt(h[0][0]->point, h[0][0]->matrix);
                    const float tol = 1e-6f * far + 1e-4f * c.size;
                    EXPECT_NEAR(w[0], aim[0], tol) << c.name << ' ' << far;
                    EXPECT_NEAR(w[1], aim[1], tol) << c.name << ' ' << far;
                }
            }
            EXPECT_EQ(wrong, 0) << c.name << " from " << far << " units";
        }
    }
}
