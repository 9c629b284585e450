// Geodes: the geometry-set list with its references and refusals, sets
// held through a flux, the bound, flattening a transform into the sets,
// writing, copies and deletion.
#include "walks.h"

#include <ztFlux.h>
#include <ztTexGen.h>

#include "support/child.h"

#include <math.h>

using walktest::Lines;
using zttest::NotifyCapture;

// Drives a geode through its list of geometry sets and reads the effects back from reference
// counts, bounds and vertex arrays. List edits run as a table in which a step starts from the list
// the previous one left. The flattening test loads a matrix onto a traverser's stack, lets the
// geode apply it to its points and normals, and covers the refusals and the copying of shared
// data. Small helpers build rows of points for it and read them back.
TEST(Geode, SetListReferencesAndRefusals)
{
    walktest::configure();
    ztGeode *g = new ztGeode;
    ztGeoSet *a = walktest::boxSet(ztVec3(0, 0, 0), ztVec3(1, 1, 1));
    ztGeoSet *b = walktest::boxSet(ztVec3(2, 0, 0), ztVec3(3, 1, 1));
    ztGeoSet *c = walktest::boxSet(ztVec3(-4, 0, 0), ztVec3(-3, 1, 1));
    const struct {
        const char *name;
        std::function<int()> call;
        int answer;
        std::string warning;
        std::vector<ztGeoSet *> after;
    } steps[] = {
        {"add", [&] { return g->nb_addGSet(a); }, 1, "", {a}},
        {"add the same again", [&] { return g->nb_addGSet(a); }, 1, "", {a, a}},
        {"add NULL", [&] { return g->nb_addGSet(NULL); }, -1,
         "ztGeode::addGSet(): Bad ztGeoSet.\n", {a, a}},
        {"insert at the count appends", [&] { return g->nb_insertGSet(2, b); }, 1, "", {a, a, b}},
        {"insert past the count", [&] { return g->nb_insertGSet(4, b); }, -1,
         "ztInsertGSet: Bad index 4.", {a, a, b}},
        {"insert NULL at a bad index: the NULL message only",
         [&] { return g->nb_insertGSet(9, NULL); }, -1, "ztGeode::insertGSet(): Bad ztGeoSet.\n",
         {a, a, b}},
        {"insert at 0", [&] { return g->nb_insertGSet(0, c); }, 1, "", {c, a, a, b}},
        {"replace the first a", [&] { return g->nb_replaceGSet(a, b); }, 1, "", {c, b, a, b}},
        {"replace one not held",
         [&] { return g->nb_replaceGSet(walktest::boxSet(ztVec3(), ztVec3()), b); }, 0, "",
         {c, b, a, b}},
        {"replace with NULL", [&] { return g->nb_replaceGSet(a, NULL); }, -1,
         "ztGeode::replaceGSet() Bad new ztGeoSet (nil).", {c, b, a, b}},
        {"remove keeps the order", [&] { return g->nb_removeGSet(c); }, 1, "", {b, a, b}},
        {"remove one not held", [&] { return g->nb_removeGSet(c); }, 0, "", {b, a, b}},
        {"remove NULL", [&] { return g->nb_removeGSet(NULL); }, -1,
         "ztGeode::removeGSet(): Bad ztGeoSet.\n", {b, a, b}},
    };
    for (const auto &s : steps) {
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(s.call(), s.answer) << s.name;
        EXPECT_EQ(cap.lines(), s.warning.empty() ? Lines{} : Lines{"2/1 " + s.warning}) << s.name;
        std::vector<ztGeoSet *> held;
        for (int i = 0; i < g->nb_getNumGSets(); i++)
            held.push_back(g->nb_getGSet(i));
        EXPECT_EQ(held, s.after) << s.name;
    }
    // One reference per list entry: the final list b, a, b gives a one, b two and the removed c
    // none. Adding the same set twice therefore counts twice.
    EXPECT_EQ(a->getRef(), 1);
    EXPECT_EQ(b->getRef(), 2);
    EXPECT_EQ(c->getRef(), 0);
    EXPECT_EQ(g->nb_getGSet(3), nullptr);
    EXPECT_EQ(g->nb_getGSet(-1), nullptr);
}

TEST(Geode, BoundFollowsTheSets)
{
    walktest::configure();
    ztGeode *g = new ztGeode;
    ztSphere s;
    g->nb_getBound(&s);
    EXPECT_LT(s.radius, 0.0f);
    g->nb_addGSet(walktest::boxSet(ztVec3(0, 0, 0), ztVec3(2, 2, 2)));
    g->nb_addGSet(walktest::boxSet(ztVec3(4, 0, 0), ztVec3(6, 2, 2)));
    g->nb_getBound(&s);
    // The two boxes span x 0 to 6 and y, z 0 to 2, so the centre is (3, 1, 1) and the radius the
    // half diagonal, sqrt(11).
    EXPECT_NEAR(s.center[0], 3.0f, 1e-6);
    EXPECT_NEAR(s.radius, sqrtf(9 + 1 + 1), 1e-5);
    ztGroup *parent = new ztGroup;
    parent->nb_addChild(g);
    // With the second box gone the first spans x 0 to 2, and the parent must see a centre of 1
    // through its child.
    g->nb_removeGSet(g->nb_getGSet(1));
    parent->nb_getBound(&s);
    EXPECT_NEAR(s.center[0], 1.0f, 1e-6);
    // A static bound stays.
    ztSphere fixed = s;
    fixed.radius = 50;
    g->nb_setBound(&fixed, ZTNODE_BOUND_STATIC);
    // Recomputed, the sphere would cover x 0 to 101 with a radius near 50.5, hence the exact
    // comparison with 50.
    g->nb_addGSet(walktest::boxSet(ztVec3(100, 0, 0), ztVec3(101, 1, 1)));
    g->nb_getBound(&s);
    EXPECT_EQ(s.radius, 50.0f);
}

TEST(Geode, SetsHeldThroughAFlux)
{
    walktest::configure();
    ztFlux *flux = walktest::kept(new ztFlux(ztFluxedGSetInit, 2));
    ztGeode *g = new ztGeode;
    // The cast lets a flux stand in the list where a set is expected. The geode recognises it, as
    // fluxCount shows, and nb_getGSet() hands out the flux's current data instead of the flux
    // itself.
    EXPECT_EQ(g->nb_addGSet(reinterpret_cast<ztGeoSet *>(flux)), 1);
    EXPECT_EQ(g->fluxCount, 1);
    EXPECT_EQ(g->nb_getGSet(0), flux->getCurData());
    // A flux entry cannot take a transform into its data.
    ztTraverser trav;
    ztMatrix m;
    m.makeTrans(1, 2, 3);
    trav.zt_pushMStack();
    trav.zt_preMultMStack(m);
    EXPECT_EQ(g->nb_flatten(&trav), 1);
    EXPECT_EQ(g->nb_removeGSet(reinterpret_cast<ztGeoSet *>(flux)), 1);
    EXPECT_EQ(g->fluxCount, 0);
    EXPECT_EQ(g->nb_getNumGSets(), 0);
}

namespace {

// A set of n points (coordinates i, 0, 0) with normals (0, 0, 1) and an
// index list `index` of `count` entries (NULL: none).
ztGeoSet *pointSet(int n, unsigned short *index = nullptr, int count = 0)
{
    ztVec3 *coords = static_cast<ztVec3 *>(ztMemory::malloc(n * sizeof(ztVec3), NULL));
    ztVec3 *normals = static_cast<ztVec3 *>(ztMemory::malloc(n * sizeof(ztVec3), NULL));
    for (int i = 0; i < n; i++) {
        coords[i].set((float)i, 0, 0);
        normals[i].set(0, 0, 1);
    }
    ztGeoSet *gs = walktest::kept(new ztGeoSet);
    gs->setPrimType(ZTGS_POINTS);
    gs->setNumPrims(index ? count : n);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, index);
    gs->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, normals, index);
    gs->setGState(new ztGeoState);
    return gs;
}

// Reads the stored array by position and ignores the index list, so i is an element number and not
// a primitive number.
ztVec3 coordOf(ztGeoSet *gs, int i)
{
    return static_cast<ztVec3 *>(gs->qv_getList(ZTGS_COORD3))[i];
}
ztVec3 normalOf(ztGeoSet *gs, int i)
{
    return static_cast<ztVec3 *>(gs->qv_getList(ZTGS_NORMAL3))[i];
}

} // namespace

TEST(Geode, FlattenTakesTheTransform)
{
    walktest::configure();
    ztMatrix m;
    // Points on the x axis are left alone by the turn about x and show just the shift: (2, 0, 0)
    // goes to (12, 0, 0). Normals show just the turn: (0, 0, 1) becomes (0, -1, 0).
    m.makeRot(90, 1, 0, 0);
    m.postTrans(m, 10, 0, 0);
    // Hands back the traverser's node with the result, because nb_flatten() leaves there the node
    // that carries the moved data: the geode itself or its copy.
    auto flattening = [&](ztGeode *g) {
        ztTraverser trav;
        trav.zt_pushMStack();
        trav.zt_preMultMStack(m);
        const int r = g->nb_flatten(&trav);
        return std::make_pair(r, trav.node);
    };
    // Points moved, normals turned; a coordinate array others share is
    // copied first.
    ztGeoSet *gs = pointSet(3);
    void *shared = gs->qv_getList(ZTGS_COORD3);
    // The extra reference makes the array shared, so the geode must move a copy and leave x = 2 in
    // the old one.
    ztMemory::ref(shared);
    walktest::keep(shared);
    ztGeode *g = new ztGeode;
    g->nb_addGSet(gs);
    EXPECT_EQ(flattening(g), std::make_pair(0, (ztNode *)g));
    EXPECT_NEAR(coordOf(gs, 2)[0], 12.0f, 1e-5);
    EXPECT_NEAR(normalOf(gs, 1)[1], -1.0f, 1e-5);
    EXPECT_NEAR(normalOf(gs, 1)[2], 0.0f, 1e-5);
    EXPECT_NE(gs->qv_getList(ZTGS_COORD3), shared);
    EXPECT_EQ(static_cast<ztVec3 *>(shared)[2][0], 2.0f);
    ztSphere s;
    g->nb_getBound(&s);
    EXPECT_NEAR(s.center[0], 11.0f, 1e-5);

    // No transform: nothing changes.
    ztTraverser plain;
    // The matrix from before must not be applied again: x stays 12 and does not become 22.
    EXPECT_EQ(g->nb_flatten(&plain), 0);
    EXPECT_NEAR(coordOf(gs, 2)[0], 12.0f, 1e-5);

    // Object-space texture coordinates keep the geode as it is.
    ztGeode *gen = new ztGeode;
    ztGeoSet *tex = pointSet(2);
    ztTexGen *tgen = walktest::kept(new ztTexGen);
    tgen->setMode(0, 0x2401);
    tex->getGState()->setAttr(ZTSTATE_TEXGEN, tgen);
    gen->nb_addGSet(tex);
    // Moving the points would change texture coordinates generated from them, so the answer is 1
    // and x stays 1 instead of 11.
    EXPECT_EQ(flattening(gen).first, 1);
    EXPECT_EQ(coordOf(tex, 1)[0], 1.0f);

    // An index list reaching past its arrays: refused, nothing written.
    unsigned short bad[2] = {0, 40};
    ztGeoSet *reaching = pointSet(3, bad, 2);
    ztGeode *far = new ztGeode;
    far->nb_addGSet(reaching);
    EXPECT_EQ(flattening(far).first, 1);
    EXPECT_EQ(coordOf(reaching, 0)[0], 0.0f);

    // A geode with two parents is copied, and only the copy moves.
    ztGeode *twice = new ztGeode;
    ztGeoSet *own = pointSet(2);
    twice->nb_addGSet(own);
    (new ztGroup)->nb_addChild(twice);
    (new ztGroup)->nb_addChild(twice);
    const auto [r, placed] = flattening(twice);
    EXPECT_EQ(r, 0);
    ASSERT_NE(placed, (ztNode *)twice);
    // The copy has its own set too: x goes from 1 to 11 in it and stays 1 in the original, which
    // the two parents still hold.
    ztGeoSet *moved = static_cast<ztGeode *>(placed)->nb_getGSet(0);
    EXPECT_NE(moved, own);
    EXPECT_NEAR(coordOf(moved, 1)[0], 11.0f, 1e-5);
    EXPECT_EQ(coordOf(own, 1)[0], 1.0f);
}

TEST(Geode, WriteCopiesAndDeletion)
{
    walktest::configure();
    ztGeode *g = walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(1, 1, 1), "g");
    ztGeoSet *gs = g->nb_getGSet(0);
    const std::string text = zttest::printed([&](FILE *f) { g->print(32, 0, "", f); });
    EXPECT_NE(text.find("Num ztGeoSets: 1\n  [1:0]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ztGeoSet"), std::string::npos) << text;

    // A plain clone shares the geode; a buffer clone copies it.
    EXPECT_EQ(g->nb_clone(0), g);
    ztNode *copy = g->nb_bufferClone(0, _ztAppBuffer);
    ASSERT_NE(copy, g);
    // The clone is a new node over the same set, so the set is not copied and its count rises to
    // 2.
    EXPECT_EQ(static_cast<ztGeode *>(copy)->nb_getGSet(0), gs);
    EXPECT_EQ(gs->getRef(), 2);

    // Deleting the copy releases its set once.
    copy->checkDelete();
    EXPECT_EQ(gs->getRef(), 1);
    EXPECT_EQ(static_cast<ztGeode *>(copy)->nb_getNumGSets(), 1);
    EXPECT_EQ(static_cast<ztGeode *>(copy)->nb_getGSet(0), nullptr);
}
