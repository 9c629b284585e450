// Spatial partitions: the same random segments hit the same geometry
// through the grid and as a plain group; the cells a segment walks hold
// every cell it crosses (a 2-D DDA in numpy); the grid search chooses a
// grid of least cost (a numpy brute force over every candidate); settings,
// clones and hostile geometry.
#include "isecttest.h"

#include <math.h>

#include <set>
#include <sstream>

using isecttest::Lines;
using zttest::NotifyCapture;

namespace {

ztMatrix identity()
{
    ztMatrix m;
    m.makeIdent();
    return m;
}

// A geode of one set of `n` random triangles within `size` of `centre`.
ztGeode *triangles(const ztVec3 &centre, float size, int n, std::mt19937 &rng)
{
    Lines ignored;
    ztGeode *g = new ztGeode;
    g->nb_addGSet(isecttest::randomSet(ZTGS_TRIS, n, centre, size, rng, identity(), &ignored));
    return g;
}

// A partition over 200 x 100 x 10 of small triangle sets (some in nested
// groups, some in a geode of two sets), with a static transform holding
// more (set aside, intersected whole).
ztPartition *terrain(std::mt19937 &rng, int geodes)
{
    std::uniform_real_distribution<float> x(0, 200), y(0, 100), z(0, 10), size(0.5f, 6);
    ztPartition *part = walktest::kept(new ztPartition);
    ztGroup *nested = new ztGroup;
    // The group joins the partition while still empty and is filled by the loop. With 200 geodes,
    // the 40 whose index divides by 5 go into it and the other 160 directly under the partition.
    part->nb_addChild(nested);
    for (int i = 0; i < geodes; i++) {
        ztGeode *g = triangles(ztVec3(x(rng), y(rng), z(rng)), size(rng), 3, rng);
        (i % 5 == 0 ? nested : static_cast<ztGroup *>(part))->nb_addChild(g);
    }
    // The two sets lie about 100 units apart in X, so the geode's box covers far more ground than
    // either set does.
    ztGeode *two = triangles(ztVec3(50, 50, 5), 4, 4, rng);
    Lines ignored;
    two->nb_addGSet(isecttest::randomSet(ZTGS_TRIS, 4, ztVec3(150, 20, 5), 4, rng, identity(),
                                         &ignored));
    part->nb_addChild(two);
    const ztMatrix up = [] {
        ztMatrix m;
        m.makeTrans(10, 10, 2);
        return m;
    }();
    // The matrix moves what lies below by (10, 10, 2): triangles around (100, 50, 5) appear around
    // (110, 60, 7) in the world.
    ztSCS *scs = new ztSCS(&up);
    scs->nb_addChild(triangles(ztVec3(100, 50, 5), 8, 6, rng));
    part->nb_addChild(scs);
    return part;
}

// 32 segments: of every direction, straight down, along X and along Y,
// some starting outside the grid.
ztSegSet randomRequest(std::mt19937 &rng, int mode)
{
    std::uniform_real_distribution<float> x(-20, 220), y(-20, 120), z(-5, 15), unit(-1, 1),
        length(5, 150);
    std::uniform_int_distribution<int> kind(0, 3);
    ztSegSet set = isecttest::request(mode);
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        const ztVec3 a(x(rng), y(rng), z(rng));
        ztVec3 d;
        switch (kind(rng)) {
        case 0:
            d.set(0, 0, -1);
            break;
        case 1:
            d.set(unit(rng) < 0 ? -1.0f : 1.0f, 0, 0);
            break;
        case 2:
            d.set(0, unit(rng) < 0 ? -1.0f : 1.0f, 0);
            break;
        default:
            d.set(unit(rng), unit(rng), unit(rng) * 0.3f);
            d.normalize();
            break;
        }
        // A segment straight down needs no great length: from the highest start, z = 15, 30 units
        // bring it to -15, below the terrain. The other directions get 5 to 150 units.
        const float l = d[2] < -0.99f ? 30.0f : length(rng);
        isecttest::segment(&set, i, a, a + d * l);
    }
    return set;
}

// One segment's answer in comparable form: the status is cut down to the hit bit and the point is
// in world coordinates. For a miss the status is 0 and the other fields are not compared.
struct Result {
    unsigned status;
    const void *gset;
    const void *node;
    ztVec3 point;
};

std::vector<Result> intersect(ztNode *node, ztSegSet set)
{
    ztHit **h[ZT_MAX_SEGS];
    node->nb_isect(&set, h);
    std::vector<Result> out;
    // The list ends at the highest active segment: an activeSegs of 1 gives one Result. Misses get
    // an entry too, so an index stays the segment's number. Testing i first keeps the shift below
    // the width of the mask.
    for (int i = 0; i < ZT_MAX_SEGS && (set.activeSegs >> i); i++) {
        const ztHit *r = h[i][0];
        ztVec3 w;
        w.xformPt(r->point, r->matrix);
        out.push_back({r->status & ZTHITF_HIT, r->gset, r->node, w});
    }
    return out;
}

} // namespace

// Sixty batches of segments run twice over one partition, once through the cells and once with
// ZTPART_ISECT_GROUP. A set missing from a cell shows up as a segment that hits only in the group
// run, or that hits a farther set in the grid run.
TEST(Partition, SameHitsThroughTheGridAsThroughTheGroup)
{
    walktest::configure();
    std::mt19937 rng(23061);
    ztPartition *part = terrain(rng, 200);
    {
        NotifyCapture quiet(ZT_NFY_WARN);
        part->nb_build();
        EXPECT_TRUE(quiet.lines().empty());
    }
    // Code 1 means that Z is dropped, so the cells lie over X and Y, the first two counts. With
    // only a few cells the comparison would prove little, hence the floor of 16.
    ASSERT_EQ(part->zt_getDroppedAxis(), 1);
    const int *n = part->zt_getNumCells();
    EXPECT_GT(n[0] * n[1], 16);
    int hits = 0;
    for (int b = 0; b < 60; b++) {
        const ztSegSet set = randomRequest(rng, ZTSS_TRIS);
        ztSegSet group = set;
        group.segMode |= ZTPART_ISECT_GROUP;
        const std::vector<Result> grid = intersect(part, set), plain = intersect(part, group);
        for (int i = 0; i < ZT_MAX_SEGS; i++) {
            const std::string where = "batch " + std::to_string(b) + " segment " + std::to_string(i);
            ASSERT_EQ(grid[i].status, plain[i].status) << where;
            if (!grid[i].status)
                continue;
            hits++;
            EXPECT_EQ(grid[i].gset, plain[i].gset) << where;
            EXPECT_EQ(grid[i].node, plain[i].node) << where;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(grid[i].point[k], plain[i].point[k], 1e-4) << where;
        }
    }
    // Of the 1920 segments more than 60 must hit; otherwise agreement on misses alone could pass
    // the test.
    EXPECT_GT(hits, 60);

    // Nothing is intersected before a build in grid mode; as a group,
    // everything.
    ztPartition *fresh = walktest::kept(new ztPartition);
    fresh->nb_addChild(isecttest::square(-1, 1, 0));
    ztSegSet down = isecttest::request(ZTSS_TRIS);
    isecttest::segment(&down, 0, ztVec3(0.2f, 0.5f, 5), ztVec3(0.2f, 0.5f, -5));
    EXPECT_EQ(intersect(fresh, down)[0].status, 0u);
    down.segMode |= ZTPART_ISECT_GROUP;
    EXPECT_NE(intersect(fresh, down)[0].status, 0u);
}

// Every crossed cell must be walked, no walked cell may lie more than one step from a crossed one,
// and the total walked stays under one and a half times the total crossed. A missed cell could
// lose hits; a surplus one only costs time.
TEST(Partition, CellsWalkedHoldEveryCellCrossed)
{
    walktest::configure();
    std::mt19937 rng(23261);
    ztPartition *part = terrain(rng, 300);
    // Spacing 1 along X and 4 along Y: a segment at 45 degrees walks along
    // Y and crosses four or five rows of X per column (k = 4).
    const float spacing[3] = {1, 4, 1};
    // With the minimum equal to the maximum the search has a single spacing to take on each axis,
    // which makes the spacings asserted below predictable.
    part->nb_setAttr(ZTPART_MIN_SPACING, spacing);
    part->nb_setAttr(ZTPART_MAX_SPACING, spacing);
    part->nb_build();
    ASSERT_EQ(part->zt_getDroppedAxis(), 1);
    ASSERT_FLOAT_EQ(part->zt_getSpacing()[0], 1);
    ASSERT_FLOAT_EQ(part->zt_getSpacing()[1], 4);

    const float *o = part->zt_getGridOrigin(), *s = part->zt_getSpacing();
    const int *n = part->zt_getNumCells();
    std::ostringstream grid;
    grid.precision(9);
    grid << "C " << o[0] << ' ' << o[1] << ' ' << s[0] << ' ' << s[1] << ' ' << n[0] << ' ' << n[1];
    Lines input = {grid.str()};
    std::vector<ztSeg> segs;
    std::uniform_real_distribution<float> x(-30, 230), y(-30, 130), unit(-1, 1), length(1, 300);
    for (int i = 0; i < 400; i++) {
        const ztVec3 a(x(rng), y(rng), 5);
        ztVec3 d(unit(rng), unit(rng), 0);
        // Over 16 steps the signs run through the four diagonals: i = 0 gives (-1, 1), 4 gives (1,
        // 1), 8 gives (-1, -1) and 12 gives (1, -1).
        if (i % 4 == 0) // 45 degrees
            d.set(i % 8 ? 1.0f : -1.0f, i % 16 < 8 ? 1.0f : -1.0f, 0);
        d.normalize();
        ztSeg seg;
        seg.makePts(a, a + d * length(rng));
        segs.push_back(seg);
        // The end is worked out from the stored position, direction and length, not taken from the
        // points given to makePts, so the oracle gets the segment as the walk sees it, rounding
        // included.
        const ztVec3 e = seg.pos + seg.dir * seg.length;
        std::ostringstream l;
        l.precision(9);
        l << "G " << seg.pos[0] << ' ' << seg.pos[1] << ' ' << e[0] << ' ' << e[1];
        input.push_back(l.str());
    }
    const Lines crossed = isecttest::oracle("cells", input);
    ASSERT_EQ(crossed.size(), segs.size());
    size_t walkedTotal = 0, crossedTotal = 0;
    for (size_t i = 0; i < segs.size(); i++) {
        std::vector<int> walked;
        part->zt_walkCells(segs[i], &walked);
        std::set<std::pair<int, int>> seen;
        // The walk answers a flat list of index pairs: 10 3 11 3 stands for the cells (10, 3) and
        // (11, 3).
        for (size_t k = 0; k < walked.size(); k += 2)
            EXPECT_TRUE(seen.insert({walked[k], walked[k + 1]}).second)
                << "segment " << i << " walks a cell twice";
        std::istringstream in(crossed[i]);
        std::vector<std::pair<int, int>> want;
        for (int ci, cj; in >> ci >> cj;)
            want.push_back({ci, cj});
        for (const auto &c : want)
            EXPECT_TRUE(seen.count(c)) << "segment " << i << " misses cell " << c.first << ' '
                                       << c.second;
        // Every cell walked lies beside one crossed.
        for (const auto &c : seen) {
            // Diagonal neighbours count as beside: (5, 2) is near (4, 3) but not near (3, 2). A
            // segment that crosses no cell has nothing to measure against and is exempt.
            bool near = false;
            for (const auto &w : want)
                near = near || (abs(w.first - c.first) <= 1 && abs(w.second - c.second) <= 1);
            EXPECT_TRUE(near || want.empty()) << "segment " << i << " walks far cell " << c.first
                                              << ' ' << c.second;
        }
        walkedTotal += seen.size();
        crossedTotal += want.size();
    }
    EXPECT_GT(crossedTotal, 1000u);
    EXPECT_LT(walkedTotal, crossedTotal * 3 / 2);

    // Straight down: exactly the cell under the start, or none outside.
    ztSeg down;
    // Half a spacing past a grid line puts the start in the middle of cell (10, 3), where rounding
    // cannot move it to a neighbour: with spacings 1 and 4 it lies 10.5 and 14 units from the
    // origin.
    down.makePts(ztVec3(o[0] + 10.5f * s[0], o[1] + 3.5f * s[1], 20), ztVec3(o[0] + 10.5f * s[0],
                                                                         o[1] + 3.5f * s[1], -20));
    std::vector<int> cells;
    part->zt_walkCells(down, &cells);
    EXPECT_EQ(cells, (std::vector<int>{10, 3}));
    // Changing only the position keeps the segment pointing down. The vector still holds 10 and 3
    // from the walk before, so finding it empty also shows that a walk replaces its contents.
    down.pos[0] = o[0] - 1;
    part->zt_walkCells(down, &cells);
    EXPECT_TRUE(cells.empty());
}

// Each pass has ten triangles more than the last, from 30 to 60; pass 2 sets the cell exponent to
// 0.8 and pass 3 gives a point that grid lines must pass through. Costs are compared, not
// spacings, so another grid of equal cost is accepted.
TEST(Partition, GridSearchFindsTheLeastCost)
{
    walktest::configure();
    // Sets of one triangle with whole-number corners (so that near-equal
    // extents, points and spacings are equal ones), over 600 x 300 x 5.
    std::mt19937 rng(23161);
    std::uniform_int_distribution<int> x(0, 600), y(0, 300), z(0, 5), w(1, 40);
    for (int pass = 0; pass < 4; pass++) {
        ztPartition *part = walktest::kept(new ztPartition);
        const bool anchored = pass == 3;
        if (anchored) {
            const float anchor[3] = {101, 57, 0};
            part->nb_setAttr(ZTPART_ORIGIN, anchor);
        }
        if (pass == 2)
            part->nb_setVal(ZTPART_CELL_EXPONENT, 0.8f);
        Lines ext[2];
        for (int i = 0; i < 30 + 10 * pass; i++) {
            const int x0 = x(rng), y0 = y(rng), dx = w(rng), dy = w(rng);
            // The legs run along X and Y, so the extents are exactly x0 to x0 + dx and y0 to y0 +
            // dy, the numbers written for the oracle. As dx and dy are at least 1, neither is
            // empty.
            ztGeoSet *t = isecttest::triangle(ztVec3((float)x0, (float)y0, (float)z(rng)),
                                              ztVec3((float)(x0 + dx), (float)y0, 0),
                                              ztVec3((float)x0, (float)(y0 + dy), 5));
            ztGeode *g = new ztGeode;
            g->nb_addGSet(t);
            part->nb_addChild(g);
            ext[0].push_back("E " + std::to_string(x0) + " " + std::to_string(x0 + dx) + " 3");
            ext[1].push_back("E " + std::to_string(y0) + " " + std::to_string(y0 + dy) + " 3");
        }
        {
            NotifyCapture quiet(ZT_NFY_WARN);
            part->nb_build();
        }
        ASSERT_EQ(part->zt_getDroppedAxis(), 1) << pass;
        for (int a = 0; a < 2; a++) {
            const std::string where = "pass " + std::to_string(pass) + " axis " + "XY"[a];
            float lo = 1e30f, hi = -1e30f;
            for (const std::string &e : ext[a]) {
                std::istringstream in(e.substr(2));
                float m0, m1;
                in >> m0 >> m1;
                lo = std::min(lo, m0);
                hi = std::max(hi, m1);
            }
            std::ostringstream head, chosen;
            head.precision(9);
            chosen.precision(9);
            // The line carries a 64th of the extent, the extent itself, the exponent, whether an
            // origin was set, and that origin: an extent of 640 writes 10 and 640. The last number
            // is written in each pass, though only pass 3 sets it on the partition.
            head << "A " << (hi - lo) * 0.015625f << ' ' << hi - lo << ' '
                 << part->nb_getVal(ZTPART_CELL_EXPONENT) << ' ' << anchored << ' '
                 << (a == 0 ? 101 : 57);
            chosen << "C " << part->zt_getSpacing()[a] << ' ' << part->zt_getGridOrigin()[a] << ' '
                   << part->zt_getNumCells()[a];
            Lines input = {head.str(), chosen.str()};
            input.insert(input.end(), ext[a].begin(), ext[a].end());
            const Lines answer = isecttest::oracle("grid", input);
            ASSERT_EQ(answer.size(), 2u) << where;
            std::istringstream best(answer[0]), got(answer[1]);
            std::string word;
            double bestCost, chosenCost;
            best >> word >> bestCost;
            got >> word >> chosenCost;
            EXPECT_LE(chosenCost, bestCost * (1 + 1e-5)) << where << ": " << answer[0];
            if (anchored) {
                // The anchor must lie a whole number of spacings from the grid's origin: with
                // origin 1 and spacing 20 the anchor 101 is 5 spacings in, while origin 3 would
                // give 4.9.
                const double lines = ((a == 0 ? 101 : 57) - part->zt_getGridOrigin()[a]) /
                                     part->zt_getSpacing()[a];
                EXPECT_NEAR(lines, round(lines), 1e-3) << where;
            }
            // The grid covers the geometry.
            EXPECT_LE(part->zt_getGridOrigin()[a], lo) << where;
            EXPECT_GE(part->zt_getGridEnd()[a], hi) << where;
        }
    }
}

TEST(Partition, DroppedAxisSettingsAndClones)
{
    walktest::configure();
    struct Case {
        const char *name;
        ztVec3 size;
        const float *maxSpacing;
        // 1 drops Z, 2 drops Y and 3 drops X; a partition without a grid answers 0.
        int code;
    };
    // On 100 x 100 x 50 these maxima force at least 10, 10 and 50 cells, so Z is kept although it
    // is the shortest axis, and Y is the one dropped.
    const float tens[3] = {10, 10, 1};
    const Case cases[] = {
        {"twice as wide along X, flat along Z", ztVec3(200, 100, 0), nullptr, 1},
        {"tall along Z, flat along Y", ztVec3(100, 0, 300), nullptr, 2},
        {"flat along X", ztVec3(0, 100, 80), nullptr, 3},
        {"maximum spacing 10 10 1 on 100 x 100 x 50", ztVec3(100, 100, 50), tens, 2},
    };
    for (const Case &c : cases) {
        ztPartition *part = walktest::kept(new ztPartition);
        part->nb_addChild(walktest::boxGeode(ztVec3(0, 0, 0), c.size));
        part->nb_addChild(walktest::boxGeode(c.size * 0.25f, c.size * 0.5f));
        if (c.maxSpacing)
            part->nb_setAttr(ZTPART_MAX_SPACING, c.maxSpacing);
        NotifyCapture quiet(ZT_NFY_WARN);
        part->nb_build();
        EXPECT_EQ(part->zt_getDroppedAxis(), c.code) << c.name;
        for (int a = 0; a < 3; a++) {
            EXPECT_GE(part->zt_getNumCells()[a], 1) << c.name;
            // A flat axis may answer a spacing of 0, but its missing extent must not leave an
            // infinity or a NaN behind.
            EXPECT_TRUE(isfinite(part->zt_getSpacing()[a]) && part->zt_getSpacing()[a] >= 0)
                << c.name;
        }
    }

    ztPartition *part = walktest::kept(new ztPartition);
    EXPECT_FLOAT_EQ(part->nb_getVal(ZTPART_CELL_EXPONENT), 0.5f);
    part->nb_setVal(ZTPART_CELL_EXPONENT, 0.75f);
    EXPECT_FLOAT_EQ(part->nb_getVal(ZTPART_CELL_EXPONENT), 0.75f);
    part->nb_setVal(ZTPART_GRID_LINES, 1);
    EXPECT_FLOAT_EQ(part->nb_getVal(ZTPART_GRID_LINES), -1);
    EXPECT_FLOAT_EQ(part->nb_getVal(99), -1);
    for (int which : {ZTPART_ORIGIN, ZTPART_MIN_SPACING, ZTPART_MAX_SPACING}) {
        // The third component is the key itself, so a value stored under the wrong key would be
        // noticed. Setting a null pointer takes the value back.
        const float v[3] = {1, 2, (float)which};
        EXPECT_EQ(part->nb_getAttr(which), nullptr) << which;
        part->nb_setAttr(which, v);
        ASSERT_NE(part->nb_getAttr(which), nullptr) << which;
        EXPECT_FLOAT_EQ(static_cast<const float *>(part->nb_getAttr(which))[2], (float)which);
        part->nb_setAttr(which, nullptr);
        EXPECT_EQ(part->nb_getAttr(which), nullptr) << which;
    }
    part->nb_setAttr(7, tens);
    EXPECT_EQ(part->nb_getAttr(7), nullptr);

    // Built twice with grid lines; a clone has no grid until built.
    part->nb_addChild(walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(30, 20, 1)));
    part->nb_build();
    part->nb_build();
    EXPECT_EQ(part->zt_getDroppedAxis(), 1);
    ztPartition *clone = static_cast<ztPartition *>(walktest::kept(part->nb_clone()));
    EXPECT_EQ(clone->zt_getDroppedAxis(), 0);
    EXPECT_EQ(clone->nb_getNumChildren(), 1);
    EXPECT_EQ(clone->zt_getNumPairs(), 0);
}

TEST(Partition, HostileGeometryIsLeftOutWithAWarning)
{
    walktest::configure();
    std::mt19937 rng(23361);
    ztHit **h[ZT_MAX_SEGS];
    // Shoots one vertical segment from z = 50 to z = -50 at (x, y) and returns what nb_isect
    // answers: 1 for a hit, 0 for none.
    auto probe = [&](ztNode *node, float x, float y) {
        ztSegSet set = isecttest::request(ZTSS_TRIS);
        isecttest::segment(&set, 0, ztVec3(x, y, 50), ztVec3(x, y, -50));
        return node->nb_isect(&set, h);
    };

    // Nothing below: no cells, no hit.
    ztPartition *empty = walktest::kept(new ztPartition);
    empty->nb_build();
    EXPECT_EQ(empty->zt_getDroppedAxis(), 0);
    EXPECT_EQ(probe(empty, 0, 0), 0);

    // A set whose bound is not finite (a static one given so) is left out,
    // the others binned; a vertex that is no number leaves the bound of
    // the others finite.
    ztPartition *part = walktest::kept(new ztPartition);
    ztGeode *good = isecttest::square(0, 10, 0);
    part->nb_addChild(good);
    part->nb_addChild(isecttest::square(20, 40, 1));
    const float nan = NAN;
    part->nb_addChild(walktest::boxGeode(ztVec3(nan, 0, 0), ztVec3(5, 5, 5)));
    ztGeode *unbounded = walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(5, 5, 5));
    ztBox infinite;
    infinite.min.set(0, 0, 0);
    infinite.max.set(INFINITY, 5, 5);
    unbounded->nb_getGSet(0)->setBound(&infinite, 1);
    part->nb_addChild(unbounded);
    {
        NotifyCapture cap(ZT_NFY_WARN);
        part->nb_build();
        // The count is 1, for the box with the infinite bound. The box with the NaN corner is not
        // counted as left out.
        EXPECT_EQ(cap.lines(), (Lines{"2/1 ztPartition::update() 1 geometry sets without a "
                                      "finite bound are left out."}));
    }
    EXPECT_EQ(probe(part, 2, 3), 1);
    EXPECT_EQ(probe(part, 30, 30), 1);

    // A set removed from its geode (and gone) is passed over; geometry
    // moved below the grid's origin is binned from the first cell.
    ztGeoSet *removed = good->nb_getGSet(0);
    // No build or update runs between the removal and the probes, so the cells were filled while
    // the set was still in its geode. (8, 1) is now a miss, while (2, 3) is still met by what
    // stayed.
    good->nb_removeGSet(removed);
    ztMemory::checkDelete(removed);
    EXPECT_EQ(probe(part, 8, 1), 0);
    EXPECT_EQ(probe(part, 2, 3), 1);
    ztGeode *low = isecttest::square(-30, -20, 0);
    part->nb_addChild(low);
    {
        NotifyCapture cap(ZT_NFY_WARN);
        part->nb_update();
    }
    EXPECT_EQ(probe(part, 2, 3), 1);

    // Spacings far below the extent: the cells per axis are capped.
    ztPartition *fine = walktest::kept(new ztPartition);
    for (int i = 0; i < 30; i++)
        fine->nb_addChild(triangles(ztVec3((float)i * 30, (float)(i % 7) * 20, 0), 2, 2, rng));
    // The geometry stretches about 870 units along X, so a spacing of 1e-6 would ask for some 870
    // million cells there.
    const float tiny[3] = {1e-6f, 1e-6f, 1e-6f};
    fine->nb_setAttr(ZTPART_MIN_SPACING, tiny);
    {
        NotifyCapture cap(ZT_NFY_WARN);
        fine->nb_build();
        ASSERT_EQ(cap.lines().size(), 2u);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the number after it open.
        EXPECT_EQ(cap.lines()[0].rfind("2/1 ztPartition::build() X: spacings below ", 0), 0u)
            << cap.lines()[0];
    }
    for (int a = 0; a < 3; a++)
        EXPECT_LE(fine->zt_getNumCells()[a], ZTPART_MAX_AXIS_CELLS);

    // A minimum above the maximum leaves no candidate: one cell an axis.
    ztPartition *none = walktest::kept(new ztPartition);
    none->nb_addChild(isecttest::square(0, 50, 0));
    none->nb_addChild(isecttest::square(60, 90, 3));
    const float big[3] = {80, 80, 80}, small[3] = {5, 5, 5};
    none->nb_setAttr(ZTPART_MIN_SPACING, big);
    none->nb_setAttr(ZTPART_MAX_SPACING, small);
    none->nb_build();
    EXPECT_EQ(none->zt_getNumCells()[0], 1);
    EXPECT_EQ(none->zt_getNumCells()[1], 1);
    EXPECT_EQ(probe(none, 70, 70), 1);

    // Geometry on a line: an axis without extent keeps one cell.
    ztPartition *line = walktest::kept(new ztPartition);
    line->nb_addChild(walktest::boxGeode(ztVec3(0, 2, 3), ztVec3(100, 2, 3)));
    line->nb_build();
    for (int a = 0; a < 3; a++) {
        EXPECT_GE(line->zt_getNumCells()[a], 1);
        EXPECT_TRUE(isfinite(line->zt_getSpacing()[a]));
    }
    // The segment passes straight through the line, yet the box has shrunk to triangles without
    // area, which give no hit.
    EXPECT_EQ(probe(line, 50, 2), 0);

    // Segments that are not finite meet nothing.
    ztSegSet bad = isecttest::request(ZTSS_TRIS);
    // The fields are set directly, to put a position that is no number beside a valid direction
    // and length. The partition has a grid by now, so the request goes through the cells; an
    // activeSegs of 1 marks segment 0 alone.
    bad.segments[0].pos.set(nan, 0, 0);
    bad.segments[0].dir.set(0, 0, -1);
    bad.segments[0].length = 10;
    bad.activeSegs = 1;
    EXPECT_EQ(part->nb_isect(&bad, h), 0);
}
