// Segments intersected through each kind of coordinate system: the hits on
// a sphere below it, in its coordinates and carried back to the world by
// the hit's matrix, against numpy; the double-precision forms find nothing
// below them; refused and singular transforms visit no child.
#include "xformtest.h"

#include "support/notifycapture.h"

#include <random>
#include <sstream>

namespace {

ztSegSet boundHitRequest()
{
    ztSegSet set;
    // Must come before the assignments below, which it would otherwise wipe. It also leaves every
    // segment zeroed, so callers have to fill in position, direction and length for each one they
    // keep active.
    memset(&set, 0, sizeof set);
    set.segMode = ZTSS_BOUND_HITS;
    // One bit per segment. Tests that use only segments[0] cut this down to 1 afterwards.
    set.activeSegs = 0xffffffffu;
    set.segIsectMask = 0xffffffffu;
    return set;
}

// Segments from a shell around world point c towards points near it.
void aimAt(ztSegSet &set, const ztVec3 &c, std::mt19937 &rng)
{
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        ztVec3 d(unit(rng), unit(rng), unit(rng));
        d.normalize();
        const ztVec3 start = c + d * 30.0f;
        // The target lies within 4 of c on each axis, so up to about 6.9 away from it; some
        // segments therefore strike the sphere and others pass it by.
        ztVec3 dir = c + ztVec3(unit(rng), unit(rng), unit(rng)) * 4.0f - start;
        dir.normalize();
        set.segments[i].pos = start;
        set.segments[i].dir = dir;
        // The start is 30 from c and the target at most about 37 from the start, so 60 carries the
        // segment well past both.
        set.segments[i].length = 60;
    }
}

} // namespace

// The matrix read back from the node, the local sphere and the world segments go to the numpy
// oracle; the same segments then go through nb_isect, and the two sets of answers are compared one
// by one.
TEST(XformIsect, HitsThroughEachKind)
{
    walktest::configure();
    const char *const kinds[] = {
        "scs f mat T 3 -4 5",           "scs f mat R 30 45 60 T 1 2 3",
        "scs f mat S 1 2 3 R 30 20 10", "dcs f scale 2 ; rot 0 90 0 ; trans 4 4 4",
        "dcs f mat S 2 2 2 R 30 0 0 ; scale 3", "dcs f rot 10 20 30 ; scalexyz 1 0.5 2",
        "fcs f mat R 30 45 60 T 1 2 3", "fcs f mat R 0 0 90 T 1 0 0",
    };
    // The fixed seed repeats the run, and one generator shared by the kinds gives each its own
    // segments.
    std::mt19937 rng(53);
    int hits = 0;
    for (const char *kind : kinds) {
        ztGroup *node = xformtest::make(kind);
        ztGeode *geode = walktest::sphereGeode(ztVec3(1, 2, 3), 1.5f);
        node->nb_addChild(geode);
        ztMatrix4d m, inv;
        double ms;
        xformtest::readBack(node, &m, &inv, &ms);
        const ztMatrix world = xformtest::single(m);
        ztVec3 centre;
        // aimAt works in world coordinates, so the centre is moved first: under T 3 -4 5, (1, 2,
        // 3) becomes (4, -2, 8).
        centre.xformPt(ztVec3(1, 2, 3), world);

        ztSegSet set = boundHitRequest();
        aimAt(set, centre, rng);
        std::ostringstream mline;
        // Nine significant digits are enough to bring a float back unchanged from text.
        mline.precision(9);
        mline << "M";
        for (int i = 0; i < 16; i++)
            mline << ' ' << world.mat[i / 4][i % 4];
        walktest::Lines input = {mline.str(), "S 1 2 3 1.5"};
        for (const ztSeg &s : set.segments) {
            std::ostringstream g;
            g.precision(9);
            g << "G " << s.pos[0] << ' ' << s.pos[1] << ' ' << s.pos[2] << ' ' << s.dir[0] << ' '
              << s.dir[1] << ' ' << s.dir[2] << ' ' << s.length;
            input.push_back(g.str());
        }
        const walktest::Lines expect = walktest::oracle("isect", input);
        // The loop below indexes the answers by segment, so there must be exactly one for each.
        ASSERT_EQ(expect.size(), (size_t)ZT_MAX_SEGS) << "(python3-numpy: scripts/setup.sh)";

        ztHit **found[ZT_MAX_SEGS];
        node->nb_isect(&set, found);
        for (int i = 0; i < ZT_MAX_SEGS; i++) {
            const ztHit *h = found[i][0];
            std::istringstream e(expect[i]);
            std::string word;
            e >> word;
            if (word == "miss") {
                EXPECT_EQ(h->status, 0u) << kind << " segment " << i;
                continue;
            }
            // Any answer other than a hit or a miss is left uncompared and does not count towards
            // the total.
            if (word != "hit")
                continue;
            int k;
            float t, p[3];
            // The first two values are read only to reach the point, which is in the sphere's own
            // coordinates.
            e >> k >> t >> p[0] >> p[1] >> p[2];
            ASSERT_NE(h->status & ZTHITF_HIT, 0u) << kind << " segment " << i;
            EXPECT_EQ(h->node, geode);
            EXPECT_NE(h->status & ZTHITF_MATRIX, 0u);
            ztVec3 w, want;
            // Carrying the hit's local point by the hit's own matrix must land where the node's
            // matrix puts numpy's point, which checks the matrix as well as the point.
            w.xformPt(h->point, h->matrix);
            want.xformPt(ztVec3(p[0], p[1], p[2]), world);
            for (int c = 0; c < 3; c++) {
                EXPECT_NEAR(h->point[c], p[c], 2e-3) << kind << " segment " << i;
                EXPECT_NEAR(w[c], want[c], 5e-3) << kind << " segment " << i;
            }
            hits++;
        }
    }
    // Keeps the test from passing on misses alone.
    EXPECT_GT(hits, 60);
}

TEST(XformIsect, DoubleFormsFindNothingBelow)
{
    walktest::configure();
    const char *const kinds[] = {"scs d mat T 1 2 3", "dcs d trans 1 2 3", "fcs d mat T 1 2 3"};
    for (const char *kind : kinds) {
        ztGroup *node = xformtest::make(kind);
        node->nb_addChild(walktest::sphereGeode(ztVec3(0, 0, 0), 1));
        ztSegSet set = boundHitRequest();
        set.activeSegs = 1;
        // The translation puts the unit sphere at (1, 2, 3). This segment runs from z -10 to 10
        // straight through its centre, so finding nothing is not a matter of poor aim.
        set.segments[0].pos.set(1, 2, -10);
        set.segments[0].dir.set(0, 0, 1);
        set.segments[0].length = 20;
        zttest::NotifyCapture notes(ZT_NFY_WARN);
        ztHit **found[ZT_MAX_SEGS];
        EXPECT_EQ(node->nb_isect(&set, found), 0) << kind;
        EXPECT_EQ(found[0][0]->status, 0u) << kind;
        // True only for the "scs" row, so the other two rows check that the message is absent.
        EXPECT_EQ(notes.has("Assertion failed: _exp in ztDoubleSCS at line 432"),
                  kind[0] == 's')
            << kind;
    }
}

// Three branches hang from one root: a chain nested too deep, a flattened node and a plain sphere.
// The sphere comes last, so its hit also shows that trouble in the earlier branches does not end
// the traversal or disturb the segment.
TEST(XformIsect, RefusedAndSingularTransformsVisitNoChild)
{
    walktest::configure();
    // 300 nested translations by (0, 0, 1): below level 255 the segment
    // sets can no longer follow, and the levels above keep theirs.
    const ztMatrix4d up = xformtest::compose("T 0 0 1");
    const ztMatrix up1 = xformtest::single(up);
    ztGroup *root = new ztGroup;
    ztGroup *at = root;
    for (int i = 0; i < 300; i++) {
        ztSCS *s = new ztSCS(&up1);
        at->nb_addChild(s);
        at = s;
    }
    at->nb_addChild(walktest::sphereGeode(ztVec3(0, 0, 0), 1));

    // A scale of 0 flattens space: nothing below it is hit.
    const ztMatrix flat = xformtest::single(xformtest::compose("S 1 0 1"));
    // With a y scale of 0 the matrix has no inverse to take the segment into the child's
    // coordinates.
    ztSCS *squash = new ztSCS(&flat);
    squash->nb_addChild(walktest::sphereGeode(ztVec3(0, 0, 0), 100));
    root->nb_addChild(squash);
    ztGeode *near = walktest::sphereGeode(ztVec3(0, 0, 0), 1);
    root->nb_addChild(near);

    ztSegSet set = boundHitRequest();
    set.activeSegs = 1;
    set.segments[0].pos.set(0, 0, -10);
    set.segments[0].dir.set(0, 0, 1);
    // Reaches z 390, past the sphere at z 300 under the chain; a short segment could miss the
    // chain's bounds and never bring up the depth warning.
    set.segments[0].length = 400;
    zttest::NotifyCapture notes(ZT_NFY_WARN);
    ztHit **found[ZT_MAX_SEGS];
    EXPECT_EQ(root->nb_isect(&set, found), 1);
    const ztHit *h = found[0][0];
    EXPECT_EQ(h->node, near);
    // Coming from z -10, the segment enters the unit sphere at z -1. A translation left over from
    // the chain would shift this value.
    EXPECT_NEAR(h->point[2], -1.0f, 1e-4);
    EXPECT_TRUE(notes.contains("deeper than 256")) << notes.lines().size();
}
