// The intersection walk: random segments against a scene of spheres (hits
// on bounds) checked against the oracle, with and without a transform; the
// active segments, zero-length segments, discriminator answers, masks and
// callbacks, and the per-process hit records.
#include "walks.h"

#include "support/child.h"

#include <unistd.h>

#include <random>
#include <sstream>

using walktest::Lines;

namespace {

// Entry k of geodes and entry k of lines describe the same sphere, so an index answered by the
// oracle picks the geode directly. Its group is k divided by the number of spheres per group.
struct Spheres {
    ztGroup *root;
    std::vector<ztGroup *> groups;
    std::vector<ztGeode *> geodes;
    Lines lines;
};

Spheres makeSpheres(int groups, int perGroup)
{
    // A fixed seed gives the same scene on each run, so a failing segment can be reproduced.
    std::mt19937 rng(4949);
    std::uniform_real_distribution<float> at(0, 100), radius(1, 6);
    Spheres s;
    s.root = new ztGroup;
    for (int g = 0; g < groups; g++) {
        ztGroup *group = new ztGroup;
        s.root->nb_addChild(group);
        s.groups.push_back(group);
        for (int i = 0; i < perGroup; i++) {
            const ztVec3 c(at(rng), at(rng), at(rng));
            const float r = radius(rng);
            ztGeode *geode = walktest::sphereGeode(c, r);
            group->nb_addChild(geode);
            s.geodes.push_back(geode);
            std::ostringstream line;
            // Nine significant digits are enough for a 32-bit float to survive the trip through
            // text, so the oracle works on the very values the geodes were built from.
            line.precision(9);
            line << "S " << c[0] << ' ' << c[1] << ' ' << c[2] << ' ' << r;
            s.lines.push_back(line.str());
        }
    }
    return s;
}

// 32 segments from a sphere of radius 200 around the scene towards points
// inside it, of random lengths.
void randomSegments(ztSegSet &set, std::mt19937 &rng)
{
    std::uniform_real_distribution<float> unit(-1, 1), at(0, 100), length(120, 400);
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        // The centre of the scene is (50, 50, 50) and no sphere reaches farther from it than 86.6
        // + 6 = 92.6, so a start 200 away lies outside them all. A target is between about 113 and
        // 287 from its start, while lengths run from 120 to 400, so some segments stop short of
        // their target.
        ztVec3 d(unit(rng), unit(rng), unit(rng));
        d.normalize();
        const ztVec3 start = ztVec3(50, 50, 50) + d * 200.0f;
        const ztVec3 target(at(rng), at(rng), at(rng));
        ztVec3 dir = target - start;
        dir.normalize();
        set.segments[i].pos = start;
        set.segments[i].dir = dir;
        set.segments[i].length = length(rng);
    }
}

ztSegSet boundHitRequest()
{
    ztSegSet set;
    // Clearing the whole request leaves the fields not set below at zero, the discriminator among
    // them. All 32 segments are active here; tests that fill fewer must narrow activeSegs
    // themselves.
    memset(&set, 0, sizeof set);
    set.segMode = ZTSS_BOUND_HITS | ZTSS_NORMALS | ZTSS_PATHS;
    set.activeSegs = 0xffffffffu;
    set.segIsectMask = 0xffffffffu;
    return set;
}

// The oracle's text form of a segment: a G, then position, direction and length.
std::string segmentLine(const ztSeg &s)
{
    std::ostringstream line;
    line.precision(9);
    line << "G " << s.pos[0] << ' ' << s.pos[1] << ' ' << s.pos[2] << ' ' << s.dir[0] << ' '
         << s.dir[1] << ' ' << s.dir[2] << ' ' << s.length;
    return line.str();
}

} // namespace

TEST(IsectWalk, RandomSegmentsAgainstSpheres)
{
    walktest::configure();
    Spheres scene = makeSpheres(8, 25);
    // One generator serves all the rounds, so each round draws new segments instead of repeating
    // the first set.
    std::mt19937 rng(7);
    ztMatrix scaleMove;
    scaleMove.makeScale(2, 2, 2);
    scaleMove.postTrans(scaleMove, 10, -20, 5);
    int checked = 0;
    for (int round = 0; round < 6; round++) {
        // Rounds 1, 3 and 5 pass the matrix to zt_isect(); rounds 0, 2 and 4 go through the plain
        // ztNodeIsectSegs() entry.
        const ztMatrix *m = round % 2 ? &scaleMove : nullptr;
        ztSegSet set = boundHitRequest();
        randomSegments(set, rng);
        // Works on a copy, so that the matrix and segment lines of one round do not pile up in the
        // scene's own lines for the next.
        Lines input = scene.lines;
        if (m) {
            std::ostringstream line;
            line.precision(9);
            line << "M";
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 4; j++)
                    line << ' ' << (*m)[i][j];
            input.push_back(line.str());
        }
        // The segments go last and in index order: answer i of the oracle is matched with segment
        // i below.
        for (const ztSeg &s : set.segments)
            input.push_back(segmentLine(s));
        const Lines expect = walktest::oracle("isect", input);
        // Must be an assertion that ends the test, since expect[i] is indexed below without
        // another check.
        ASSERT_EQ(expect.size(), (size_t)ZT_MAX_SEGS) << "(python3-numpy: scripts/setup.sh)";

        ztHit **hits[ZT_MAX_SEGS];
        const int n = m ? scene.root->zt_isect(&set, hits, NULL, m)
                        : ztNodeIsectSegs(scene.root, &set, hits);
        int recorded = 0;
        for (int i = 0; i < ZT_MAX_SEGS; i++) {
            ASSERT_NE(hits[i], nullptr);
            const ztHit *h = hits[i][0];
            // Counts the records with a nonzero status, to be compared with the walk's own return
            // value once the round is over.
            recorded += h->status != 0;
            std::istringstream e(expect[i]);
            std::string word;
            e >> word;
            if (word == "miss") {
                EXPECT_EQ(h->status, 0u) << "round " << round << " segment " << i;
                checked++;
                continue;
            }
            // An answer that is neither a miss nor a hit is passed over without being counted in
            // checked; the bound at the end of the test keeps such answers from hollowing it out.
            if (word != "hit")
                continue;
            checked++;
            int k;
            float t, p[3], nrm[3];
            e >> k >> t >> p[0] >> p[1] >> p[2] >> nrm[0] >> nrm[1] >> nrm[2];
            // The status is compared whole, not bit by bit, so a flag too many fails as well. The
            // matrix flag is expected just in the rounds that passed one.
            const unsigned int status =
                ZTHITF_HIT | ZTHITF_POINT | ZTHITF_NORMAL | (m ? ZTHITF_MATRIX : 0);
            ASSERT_EQ(h->status, status) << "round " << round << " segment " << i;
            EXPECT_EQ(h->node, scene.geodes[(size_t)k]) << "round " << round << " segment " << i;
            EXPECT_EQ(h->segIndex, i);
            for (int c = 0; c < 3; c++) {
                // The tolerance grows with the distance, as float error does: at t = 200 it is
                // 0.001 + 0.01 = 0.011.
                EXPECT_NEAR(h->point[c], p[c], 1e-3 + 5e-5 * t)
                    << "round " << round << " segment " << i;
                EXPECT_NEAR(h->normal[c], nrm[c], 1e-3) << "round " << round << " segment " << i;
            }
            // Measures the distance from the segment stored in the record, which shows that this
            // segment and the point are in the same space, with or without the matrix.
            EXPECT_NEAR((h->point - h->seg.pos).length(), t, 1e-3 + 5e-5 * t)
                << "round " << round << " segment " << i;
            ASSERT_EQ(h->path->getNum(), 3);
            EXPECT_EQ((*h->path)[0], scene.root);
            // The 25 must stay equal to the perGroup given to makeSpheres() above: sphere 60, for
            // example, lies in group 60 / 25 = 2.
            EXPECT_EQ((*h->path)[1], scene.groups[(size_t)k / 25]);
            EXPECT_EQ((*h->path)[2], scene.geodes[(size_t)k]);
            // Without a matrix the condition fails at once and nothing is compared. With one, the
            // record must hold exactly the values passed in, as no node of this scene adds a
            // transform.
            for (int r = 0; m && r < 4; r++)
                for (int c = 0; c < 4; c++)
                    EXPECT_EQ(h->matrix[r][c], (*m)[r][c]);
        }
        EXPECT_EQ(n, recorded) << "round " << round;
    }
    // Six rounds of 32 segments give 192 answers, so at most 41 may be passed over.
    EXPECT_GT(checked, 150);
}

namespace {

int discCalls = 0;
int discAnswer = 0;
// Counts the call, then gives the answer the running test case has put in discAnswer. Both
// variables outlive a case and must be set again before the next walk.
int countingDisc(ztHit *) { return discCalls++, discAnswer; }

// One sphere at the origin (radius 1) below a group.
ztGroup *oneSphere(ztGeode **geode = nullptr)
{
    ztGroup *root = new ztGroup;
    ztGeode *g = walktest::sphereGeode(ztVec3(0, 0, 0), 1);
    root->nb_addChild(g);
    if (geode)
        *geode = g;
    return root;
}

// A segment along +X from x = -5, of length 10.
ztSeg throughX(float y = 0)
{
    ztSeg s;
    s.pos.set(-5, y, 0);
    s.dir.set(1, 0, 0);
    s.length = 10;
    return s;
}

} // namespace

TEST(IsectWalk, ActiveSegmentsAndZeroLength)
{
    walktest::configure();
    ztGroup *root = oneSphere();
    ztSegSet set = boundHitRequest();
    // Bits 0 and 2: segment 1 is filled in like its neighbours but left inactive, so a hit on it
    // would show that the mask was ignored.
    set.activeSegs = 0x5;
    for (int i = 0; i < 3; i++)
        set.segments[i] = throughX();
    ztHit **hits[ZT_MAX_SEGS];
    // A non-null value that is compared but not followed; it tells a slot the walk left alone from
    // one it set to null.
    ztHit **sentinel = reinterpret_cast<ztHit **>(&set);
    for (ztHit **&h : hits)
        h = sentinel;
    EXPECT_EQ(root->nb_isect(&set, hits), 2);
    // The inactive slot below the highest active segment is set to null, while slot 3, above it,
    // keeps the sentinel. A caller must not read slots past its last active segment.
    EXPECT_EQ(hits[1], nullptr);
    ASSERT_NE(hits[0], nullptr);
    ASSERT_NE(hits[2], nullptr);
    // The records of a segment end with a null pointer, here after the single one.
    EXPECT_EQ(hits[0][1], nullptr);
    EXPECT_EQ(hits[3], sentinel);
    EXPECT_EQ(hits[0][0]->segSet, &set);
    EXPECT_NEAR(hits[2][0]->point[0], -1.0f, 1e-6);
    const ztHit *first = hits[0][0];

    // A segment of length 0 starting inside the sphere never hits; the
    // records are the same ones, reused.
    set.activeSegs = 0x3;
    set.segments[0].pos.set(0, 0, 0);
    set.segments[0].length = 0;
    EXPECT_EQ(root->nb_isect(&set, hits), 1);
    // A miss still yields a record, the same one as before with its status back at 0. Callers must
    // therefore look at the status, not at the pointer, and copy what they want to keep before the
    // next walk.
    EXPECT_EQ(hits[0][0], first);
    EXPECT_EQ(hits[0][0]->status, 0u);
    EXPECT_EQ(hits[1][0]->status & ZTHITF_HIT, (unsigned)ZTHITF_HIT);
}

TEST(IsectWalk, DiscriminatorAnswers)
{
    walktest::configure();
    ztGroup *root = oneSphere();
    root->nb_addChild(walktest::sphereGeode(ztVec3(3, 0, 0), 1));
    ztSegSet set = boundHitRequest();
    set.activeSegs = 0x3;
    set.segments[0] = throughX();
    set.segments[1] = throughX(0.5f);
    set.discriminator = countingDisc;
    ztHit **hits[ZT_MAX_SEGS];
    // The spheres lie at x = 0 and x = 3, so segment 0 crosses their surfaces at x = -1, 1, 2 and
    // 4. Segment 1, at y = 0.5, crosses both too, which makes 8 points in all. Stopping a segment
    // after the first sphere leaves 2 points for each, 4 calls, with the exit at 1 kept. With
    // ZTDISC_ALL and a prune, segment 0's first point ends the work on that sphere for both
    // segments, and its entry at 2 does the same on the next: 2 calls, one segment hit.
    const struct {
        const char *name;
        int mode;
        int answer;
        int calls;
        int hit;
        // The x of the point left in segment 0's record; not looked at in rows that expect no hit.
        float x0;
    } cases[] = {
        // Unclipped, every entry and exit is judged; the last one stays.
        {"0: every point", ZTSS_BOUND_HITS, 0, 8, 2, 4.0f},
        {"no exits", ZTSS_BOUND_HITS | ZTSS_NO_EXIT, 0, 4, 2, 2.0f},
        {"no entries", ZTSS_BOUND_HITS | ZTSS_NO_ENTRY, 0, 4, 2, 4.0f},
        {"clip at the end keeps the nearest", ZTSS_BOUND_HITS, ZTDISC_CLIP_END, 2, 2, -1.0f},
        {"rejected", ZTSS_BOUND_HITS, ZTDISC_IGNORE, 8, 0, 0.0f},
        {"prune the segment here: the exit is still judged", ZTSS_BOUND_HITS, ZTDISC_PRUNE, 8, 2,
         4.0f},
        {"stop the segment everywhere", ZTSS_BOUND_HITS, ZTDISC_STOP, 4, 2, 1.0f},
        {"prune them all here", ZTSS_BOUND_HITS, ZTDISC_ALL | ZTDISC_PRUNE, 2, 1, 2.0f},
        {"stop the walk", ZTSS_BOUND_HITS, ZTDISC_ALL | ZTDISC_STOP, 1, 1, -1.0f},
        {"bounds only: no records", 0, 0, 0, 0, 0.0f},
    };
    for (const auto &c : cases) {
        set.segMode = c.mode;
        set.segments[0] = throughX();
        set.segments[1] = throughX(0.5f);
        discCalls = 0;
        discAnswer = c.answer;
        // The walk answers the number of segments hit, not of points: 8 accepted points still give
        // 2.
        EXPECT_EQ(root->nb_isect(&set, hits), c.hit) << c.name;
        EXPECT_EQ(discCalls, c.calls) << c.name;
        if (c.hit) {
            EXPECT_NEAR(hits[0][0]->point[0], c.x0, 1e-5) << c.name;
        }
    }
    // A clip at the end leaves the caller's segment as it was.
    EXPECT_EQ(set.segments[0].length, 10.0f);
}

TEST(IsectWalk, MasksAndCallbacks)
{
    walktest::configure();
    ztGeode *g;
    ztGroup *root = oneSphere(&g);
    g->nb_setName("g");
    root->nb_setName("root");
    ztSegSet set = boundHitRequest();
    set.activeSegs = 0x1;
    set.segments[0] = throughX();
    ztHit **hits[ZT_MAX_SEGS];
    const struct {
        const char *name;
        // The setups hold g and root by reference and run inside the loop, after both nodes have
        // been put back to their defaults.
        std::function<void()> setup;
        int hit;
        Lines visits;
    } cases[] = {
        {"plain", [] {}, 1, {}},
        {"mask apart", [&] { g->nb_setTravMask(ZTTRAV_ISECT, 0, ZTTRAV_SET_SELF, ZTBITOP_SET); },
         0, {}},
        {"pre skip on the group",
         [&] {
             // Just the root logs here: a skip from its pre callback drops the children, hence the
             // hit, and its own post as well.
             root->nb_setTravFuncs(ZTTRAV_ISECT, walktest::logPre, walktest::logPost);
             walktest::setAnswers("root", {ZTTRAV_SKIP, 0});
         },
         0, {"root pre"}},
        {"posts after the hit",
         [&] {
             root->nb_setTravFuncs(ZTTRAV_ISECT, walktest::logPre, walktest::logPost);
             g->nb_setTravFuncs(ZTTRAV_ISECT, walktest::logPre, walktest::logPost);
         },
         1, {"root pre", "g pre", "g post", "root post"}},
        {"a stop ends the walk",
         [&] {
             root->nb_setTravFuncs(ZTTRAV_ISECT, walktest::logPre, walktest::logPost);
             g->nb_setTravFuncs(ZTTRAV_ISECT, walktest::logPre, walktest::logPost);
             // A stop from g's pre callback gives no hit and runs neither post, not even the
             // root's, whose pre has already run.
             walktest::setAnswers("g", {ZTTRAV_STOP, 0});
         },
         0, {"root pre", "g pre"}},
    };
    for (const auto &c : cases) {
        // Undoes what the previous row did to callbacks, mask and answers. It has to come before
        // the setup, or it would wipe the row's own settings.
        for (ztNode *n : {(ztNode *)root, (ztNode *)g}) {
            n->nb_setTravFuncs(ZTTRAV_ISECT, NULL, NULL);
            n->nb_setTravMask(ZTTRAV_ISECT, ~0u, ZTTRAV_SET_SELF, ZTBITOP_SET);
            walktest::setAnswers(n->nb_getName(), walktest::Answers{});
        }
        c.setup();
        walktest::visits.clear();
        set.segments[0] = throughX();
        EXPECT_EQ(root->nb_isect(&set, hits), c.hit) << c.name;
        EXPECT_EQ(walktest::visits, c.visits) << c.name;
    }
    // The request's own mask selects too.
    set.segIsectMask = 0;
    EXPECT_EQ(root->nb_isect(&set, hits), 0);
}

// Each process has records of its own, made on its first intersection.
TEST(IsectWalk, SecondProcessGetsItsOwnRecords)
{
    walktest::configure();
    ztGroup *root = oneSphere();
    ztSegSet set = boundHitRequest();
    set.activeSegs = 0x1;
    set.segments[0] = throughX();
    ztHit **hits[ZT_MAX_SEGS];
    // The parent must intersect first: that creates its records and puts it at index 0 of the
    // process list, where the child is expected to follow at index 1.
    EXPECT_EQ(root->nb_isect(&set, hits), 1);
    const ztHit *parents = hits[0][0];
    EXPECT_EQ(_ztHitPIDList->getNum(), 1);
    // An empty outcome means that the expectations inside held in the child as well.
    EXPECT_EQ(zttest::childOutcome([&] {
                  ztHit **mine[ZT_MAX_SEGS];
                  set.segments[0] = throughX();
                  EXPECT_EQ(root->nb_isect(&set, mine), 1);
                  // The parent's pointer is compared, not followed: a child that had taken over
                  // the parent's records would answer the same address.
                  EXPECT_NE(mine[0][0], parents);
                  EXPECT_EQ(_ztHitPIDList->getNum(), 2);
                  EXPECT_EQ(_ztHitList->getNum(), 2 * ZTISECT_RECORDS_PER_PROCESS);
                  // The list stores process ids in its pointer-sized slots, hence the cast.
                  EXPECT_EQ((*_ztHitPIDList)[1], (void *)(intptr_t)getpid());
              }),
              "");
}
