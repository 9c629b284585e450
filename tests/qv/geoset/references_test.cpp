// References a geometry set holds: taken once per stored object,
// released on replace, copy and destroy exactly once (the sanitizers
// catch a second release); copy and compare.
#include <ztGeoSet.h>
#include <ztFlux.h>
#include <ztList.h>
#include <ztGeoState.h>
#include <qvInit.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh fixture object, and SetUp() runs before its body, so every object a test
// makes is made after qvInit(). With several tests in one process, qvInit() is called once per
// test and has to accept that.
class GeoSetRefs : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

// Every object a set can hold a reference on, made fresh.
struct Held {
    // Entry i here and entry i of the index array belong to the same attribute. give() relies on
    // this order, so its attribute table must change along with it.
    void *lists[4];           // colour, normal, texture coordinate, coordinate
    unsigned short *index[4]; // their index lists
    int *lengths;
    void *packed;
    ztGeoState *gstate;
    ztObject *hlight;
    ztPlane *plane;
    ztFlux *boundFlux;

    // Everything starts with a count of 0, since creating an object takes no reference. There is
    // no destructor: whatever the set does not destroy, the test has to release itself through
    // all().
    Held()
    {
        for (auto &l : lists)
            l = ztMemory::calloc(64, sizeof(float));
        for (auto &i : index)
            i = (unsigned short *)ztMemory::calloc(64, sizeof(unsigned short));
        lengths = (int *)ztMemory::calloc(4, sizeof(int));
        // Four strips of three slots use 4 * 3 = 12 vertices, which is the count the copy test
        // expects. The lists of 64 floats hold that even at four components a vertex (48 floats).
        for (int i = 0; i < 4; i++)
            lengths[i] = 3;
        packed = ztMemory::calloc(64, 16);
        gstate = new ztGeoState;
        hlight = new ztList;
        plane = (ztPlane *)ztMemory::calloc(1, sizeof(ztPlane));
        boundFlux = new ztFlux(sizeof(ztBox), ZTFLUX_DEFAULT_NUM_BUFFERS);
    }

    // Flattens the 14 held pointers to plain addresses so a test can check the counts in one loop.
    // Raw blocks and library objects mix freely here because the ztMemory calls used on them take
    // just an address. A new member has to be added here too, or no test will check or free it.
    std::vector<void *> all() const
    {
        std::vector<void *> v(lists, lists + 4);
        v.insert(v.end(), index, index + 4);
        v.insert(v.end(), {(void *)lengths, packed, (void *)gstate, (void *)hlight, (void *)plane,
                           (void *)boundFlux});
        return v;
    }

    // Gives them to g (the decal plane only when `plane`).
    void give(ztGeoSet *g, bool withPlane = true) const
    {
        // Same order as the lists and index arrays: colour, normal, texture coordinate,
        // coordinate.
        const int attrs[4] = {ZTGS_COLOR4, ZTGS_NORMAL3, ZTGS_TEXCOORD2, ZTGS_COORD3};
        for (int i = 0; i < 4; i++)
            g->setAttr(attrs[i], ZTGS_PER_VERTEX, lists[i], index[i]);
        g->setPrimType(ZTGS_TRISTRIPS);
        g->setNumPrims(4);
        g->setPrimLengths(lengths);
        // For ZTGS_PACKED the second argument is the packed format and not a binding, and there is
        // no index list to pass.
        g->setAttr(ZTGS_PACKED, 2, packed, NULL);
        g->setGState(gstate);
        // The tests store, count, copy and compare the highlight but never draw it, so any
        // ztObject will do behind the cast.
        g->setHlight((ztHighlight *)hlight);
        // The copy test leaves the plane out of its source, so that plane keeps only the test's
        // own reference throughout.
        if (withPlane)
            g->setDecalPlane(plane);
        g->setBoundFlux(boundFlux);
    }
};

// Needs a live object, so the tests read a count only while something still holds the object or
// before anyone has deleted it.
int refOf(void *p) { return ztMemory::getRef(p); }
bool alive(void *p) { return ztMemory::getMemory(p) != NULL; }

TEST_F(GeoSetRefs, DestroyReleasesEachHeldObjectOnce)
{
    // Declared before any set exists, so a notification from setting, releasing or destroying ends
    // up in it and fails the check at the end of the test.
    zttest::NotifyCapture capture;
    // Objects the application also holds survive with their count back.
    Held kept;
    // The count of each object goes 0 to 1 here, to 2 in give(), back to 1 when the set goes, and
    // unrefDelete() then drops the last reference and destroys it.
    for (void *p : kept.all())
        ztMemory::ref(p);
    ztGeoSet *g = new ztGeoSet;
    kept.give(g);
    for (void *p : kept.all())
        EXPECT_EQ(refOf(p), 2);
    // Nobody holds a reference on the set itself, so checkDelete() destroys it, and that is what
    // releases the objects.
    g->checkDelete();
    for (void *p : kept.all()) {
        EXPECT_EQ(refOf(p), 1);
        ztMemory::unrefDelete(p);
    }

    // Objects only the set holds go with it.
    Held owned;
    g = new ztGeoSet;
    owned.give(g);
    for (void *p : owned.all())
        EXPECT_EQ(refOf(p), 1);
    g->checkDelete();
    for (void *p : owned.all())
        EXPECT_FALSE(alive(p));
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(GeoSetRefs, ReplacingReleasesTheOldObjectWithoutDestroyingIt)
{
    zttest::NotifyCapture capture;
    using Setter = std::function<void(ztGeoSet *, void *)>;
    // One row for each kind of slot: a setter that touches just that slot, and a maker that
    // returns a new object with a count of 0. The index rows pass a null list, so the index is the
    // sole object counted.
    struct {
        const char *name;
        Setter set;
        std::function<void *()> make;
    } table[] = {
        {"colour list", [](ztGeoSet *g, void *p) { g->setAttr(ZTGS_COLOR4, 3, p, NULL); },
         [] { return ztMemory::malloc(16); }},
        {"normal index", [](ztGeoSet *g, void *p) {
             g->setAttr(ZTGS_NORMAL3, 3, NULL, (unsigned short *)p); },
         [] { return ztMemory::malloc(16); }},
        {"coordinates", [](ztGeoSet *g, void *p) { g->setAttr(ZTGS_COORD3, 3, p, NULL); },
         [] { return ztMemory::malloc(16); }},
        {"texture index", [](ztGeoSet *g, void *p) {
             g->setAttr(ZTGS_TEXCOORD3, ZTGS_PER_VERTEX, NULL, (unsigned short *)p); },
         [] { return ztMemory::malloc(16); }},
        {"packed", [](ztGeoSet *g, void *p) { g->setAttr(ZTGS_PACKED, 1, p, NULL); },
         [] { return ztMemory::malloc(16); }},
        {"lengths", [](ztGeoSet *g, void *p) { g->setPrimLengths((int *)p); },
         [] { return ztMemory::malloc(16); }},
        {"geometry state", [](ztGeoSet *g, void *p) { g->setGState((ztGeoState *)p); },
         [] { return (void *)new ztGeoState; }},
        {"highlight", [](ztGeoSet *g, void *p) { g->setHlight((ztHighlight *)p); },
         [] { return (void *)new ztList; }},
        {"decal plane", [](ztGeoSet *g, void *p) { g->setDecalPlane((ztPlane *)p); },
         [] { return ztMemory::malloc(sizeof(ztPlane)); }},
        {"bound flux", [](ztGeoSet *g, void *p) { g->setBoundFlux((ztFlux *)p); },
         [] { return (void *)new ztFlux(sizeof(ztBox), ZTFLUX_DEFAULT_NUM_BUFFERS); }},
    };
    for (auto &t : table) {
        ztGeoSet *g = new ztGeoSet;
        void *a = t.make(), *b = t.make();
        t.set(g, a);
        // Storing the pointer already held must leave the count at 1. Counting it again without a
        // release would give 2, and a release that destroyed at 0 would lose the object while it
        // is being stored.
        t.set(g, a);
        EXPECT_EQ(refOf(a), 1) << t.name << ": the same object twice is one reference";
        // Now a drops from 1 to 0 but stays allocated, while b rises from 0 to 1. Destroying the
        // set afterwards takes b with it, because the set was its last holder.
        t.set(g, b);
        EXPECT_EQ(refOf(a), 0) << t.name;
        EXPECT_TRUE(alive(a)) << t.name << ": a release never destroys";
        EXPECT_EQ(refOf(b), 1) << t.name;
        g->checkDelete();
        EXPECT_FALSE(alive(b)) << t.name;
        // After the replacement nobody owns a, so the test has to free it.
        ztMemory::checkDelete(a);
    }
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(GeoSetRefs, HighlightMarkerIsNeverReferenced)
{
    ztGeoSet *g = new ztGeoSet, *h = new ztGeoSet;
    ztList *real = new ztList;
    // The value 1 is a marker and not the address of an object, so taking or releasing a reference
    // through it would touch invalid memory. The steps below move it through set, copy, replace
    // and destroy.
    ztHighlight *const marker = (ztHighlight *)1;
    g->setHlight(marker);
    EXPECT_EQ(g->getHlight(), marker);
    h->copy(g);
    EXPECT_EQ(h->getHlight(), marker);
    g->setHlight((ztHighlight *)real);
    EXPECT_EQ(real->getRef(), 1);
    g->setHlight(marker);
    EXPECT_EQ(real->getRef(), 0);
    // With g cleared, the copy puts null over the marker that h still holds, so copy() also has to
    // drop a marker without releasing it.
    g->setHlight(NULL);
    h->copy(g);
    // Puts the marker back so that destroying h runs with it in place.
    h->setHlight(marker);
    g->checkDelete();
    h->checkDelete();
    real->checkDelete();
}

TEST_F(GeoSetRefs, CopyTakesReferencesAndKeepsItsOwnGLState)
{
    zttest::NotifyCapture capture;
    Held srcHeld, dstHeld;
    for (void *p : srcHeld.all())
        ztMemory::ref(p); // the test's own references
    ztGeoSet *src = new ztGeoSet, *dst = new ztGeoSet;
    // Before the copy the source's objects stand at 2 (test and src), except the plane at 1, and
    // the destination's stand at 1 (dst alone).
    srcHeld.give(src, false);
    dstHeld.give(dst);
    src->setLineWidth(2);
    src->setPntSize(3);
    src->setDrawBin(4);
    src->setDrawOrder(5);
    src->setIsectMask(0x55, ZTGS_ISECT_SET_MASK, 1);
    src->setDrawMode(ZTGS_DRAW_COMPILE, 1);
    src->qv_mallCache(3);
    // Each entry gets its own value (0.5, 1.5, 2.5), so reading 2.5 from entry 2 of the copy shows
    // that the contents came across and not just the count.
    for (int i = 0; i < 3; i++)
        src->triCache[i].offset = (float)i + 0.5f;
    src->qv_computeCounts();

    EXPECT_EQ(dst->copy(src), 1);
    // The source's objects: one more reference each (the decal plane is
    // not copied). The destination's old ones: released, not destroyed.
    for (void *p : srcHeld.all())
        EXPECT_EQ(refOf(p), p == (void *)srcHeld.plane ? 1 : 3);
    for (void *p : dstHeld.all())
        EXPECT_EQ(refOf(p), p == (void *)dstHeld.plane ? 1 : 0);
    EXPECT_EQ(dst->getDecalPlane(), dstHeld.plane);
    EXPECT_EQ(dst->getBoundFlux(), srcHeld.boundFlux);
    EXPECT_EQ(dst->getLineWidth(), 2);
    EXPECT_EQ(dst->getPntSize(), 3);
    EXPECT_EQ(dst->getDrawBin(), 4);
    EXPECT_EQ(dst->getDrawOrder(), 5u);
    EXPECT_EQ(dst->getIsectMask(), 0x55u);
    EXPECT_EQ(dst->numVerts, 12);
    EXPECT_EQ(dst->numGLPrims, 4);
    // An assertion and not an expectation, because the checks below read through this pointer. The
    // copy must have its own array, as each set goes on to be destroyed separately.
    ASSERT_NE(dst->triCache, nullptr);
    EXPECT_NE(dst->triCache, src->triCache);
    EXPECT_EQ(dst->triCacheCount, 3);
    EXPECT_EQ(dst->triCache[2].offset, 2.5f);

    // A compiled copy draws from a GL list of its own.
    EXPECT_EQ(dst->getDrawMode(ZTGS_DRAW_COMPILE), 1);
    EXPECT_GE(dst->getGLHandle(), 2048);
    EXPECT_NE(dst->getGLHandle(), src->getGLHandle());
    // The flag is clear once a set has a GL list. The next test shows the opposite case: an
    // uncompiled copy has handle -1 and the flag set.
    EXPECT_EQ(dst->flags & ZTGS_F_NO_GLID, 0u);

    // Now equal: a second copy is a no-op that moves no stamp.
    EXPECT_EQ(dst->compare(src), 0);
    // copy() still returns 1 when there is nothing to change, so the unmoved stamp is what shows
    // that the second call did no work.
    int stamp = dst->glStamp;
    EXPECT_EQ(dst->copy(src), 1);
    EXPECT_EQ(dst->glStamp, stamp);

    // These were released down to 0 by the copy and belong to nobody. The plane is skipped because
    // dst still holds it and destroys it later.
    for (void *p : dstHeld.all())
        if (p != (void *)dstHeld.plane)
            ztMemory::checkDelete(p);
    // The shared objects now step down from 3 to 2, then to 1 when dst goes, and the test's own
    // reference is the last.
    src->checkDelete();
    for (void *p : srcHeld.all())
        EXPECT_EQ(refOf(p), p == (void *)srcHeld.plane ? 1 : 2);
    dst->checkDelete();
    EXPECT_FALSE(alive(dstHeld.plane));
    for (void *p : srcHeld.all()) {
        EXPECT_EQ(refOf(p), 1);
        ztMemory::unrefDelete(p);
    }
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(GeoSetRefs, CopyMovesTheStampOfAnUncompiledSetAndSkipsIndexStates)
{
    ztGeoSet *src = new ztGeoSet, *dst = new ztGeoSet;
    ztGeoState *gs = new ztGeoState;
    dst->setGState(gs);
    // The source now names its state by number, so the copy must release gs (1 to 0) and take no
    // reference. Treating the 7 as a pointer would be invalid.
    src->setGStateIndex(7);
    src->setNumPrims(2);
    int stamp = dst->glStamp;
    EXPECT_EQ(dst->copy(src), 1);
    EXPECT_EQ(dst->glStamp, stamp + 1);
    EXPECT_EQ(dst->getGLHandle(), -1);
    EXPECT_NE(dst->flags & ZTGS_F_NO_GLID, 0u);
    EXPECT_EQ(dst->getGStateIndex(), 7);
    EXPECT_EQ(gs->getRef(), 0);
    // Back to a pointer through a copy: the index is never released.
    src->setGState(gs);
    dst->copy(src);
    // One reference from src and one from dst. Destroying both sets takes the count to 0, and the
    // second release destroys gs.
    EXPECT_EQ(gs->getRef(), 2);
    src->checkDelete();
    dst->checkDelete();
    EXPECT_FALSE(alive(gs));
}

// A copy draws through the same entries as its source: the four draw
// indices and the vertex-array index come with it.
TEST_F(GeoSetRefs, CopyTakesTheDrawIndices)
{
    // Two strips of four make 8 vertices, hence 3 * 8 floats and 8 * 4 packed bytes. The arrays
    // are on the stack and both sets are destroyed before they go out of scope.
    float coords[3 * 8] = {};
    int lengths[2] = {4, 4};
    unsigned char packed[8 * 4] = {};
    ztGeoSet *src = new ztGeoSet, *dst = new ztGeoSet;
    src->setPrimType(ZTGS_TRISTRIPS);
    src->setNumPrims(2);
    src->setPrimLengths(lengths);
    src->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    src->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, NULL, NULL);
    src->setAttr(ZTGS_PACKED, 2, packed, NULL);
    src->setDrawMode(ZTGS_DRAW_PACKED, 1);
    ASSERT_EQ(src->drawIndex, 1156);
    ASSERT_EQ(src->vaIndex, 32);
    // The base and direct indices have to differ in the source, or a copy that stored one of them
    // in both places would pass unnoticed.
    ASSERT_NE(src->baseIndex, src->directIndex);
    EXPECT_EQ(dst->copy(src), 1);
    EXPECT_EQ(dst->drawIndex, src->drawIndex);
    EXPECT_EQ(dst->directIndex, src->directIndex);
    EXPECT_EQ(dst->objIndex, src->objIndex);
    EXPECT_EQ(dst->baseIndex, src->baseIndex);
    EXPECT_EQ(dst->vaIndex, src->vaIndex);
    src->checkDelete();
    dst->checkDelete();
}

TEST_F(GeoSetRefs, CopyRefusesOtherTypes)
{
    zttest::NotifyCapture capture;
    ztGeoSet *g = new ztGeoSet;
    ztList *l = new ztList;
    EXPECT_EQ(g->copy(l), 0);
    // The cast gives the null a pointer type. Both refused calls return 0, and together they must
    // leave exactly two warnings.
    EXPECT_EQ(g->copy((const ztMemory *)NULL), 0);
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 2u);
    g->checkDelete();
    l->checkDelete();
}

TEST_F(GeoSetRefs, CompareDecidesByTheFirstDifferentField)
{
    // Never filled in, because compare() is expected to order lists by address: lists[0] lies
    // below lists[1], and idx[0] below idx[1].
    float lists[8][4];
    unsigned short idx[2][4] = {};
    ztBox small, big;
    small.min.set(0, 0, 0);
    small.max.set(1, 1, 1);
    big.min.set(0, 0, 0);
    big.max.set(2, 1, 1);
    ztList *h1 = new ztList, *h2 = new ztList;
    h2->add(h1); // h2 compares greater than h1
    h1->ref();   // the test's own references: the sets below release theirs
    h2->ref();
    // The row that compares highlights is meaningful only if the lists themselves order this way,
    // so the test stops here otherwise.
    ASSERT_EQ(h1->compare(h2), -1);
    using Change = std::function<void(ztGeoSet *)>;
    // Each row makes two otherwise equal sets differ in one respect. The values also fix
    // signedness: draw order 0x80000000 ranks above 3, so it compares unsigned, while the same
    // bits as an intersection mask rank below 1, so the mask compares signed.
    struct {
        const char *name;
        Change a, b; // applied to each set; a must compare below b
    } table[] = {
        {"flags", [](ztGeoSet *g) { g->setDrawMode(ZTGS_DRAW_FLAT, 0); },
         [](ztGeoSet *g) { g->setDrawMode(ZTGS_DRAW_FLAT, 1); }},
        {"numPrims", [](ztGeoSet *g) { g->setNumPrims(-2); }, [](ztGeoSet *g) { g->setNumPrims(1); }},
        {"primType", [](ztGeoSet *g) { g->setPrimType(ZTGS_LINES); },
         [](ztGeoSet *g) { g->setPrimType(ZTGS_TRIS); }},
        {"colour list", [&](ztGeoSet *g) { g->setAttr(ZTGS_COLOR4, 0, lists[0], NULL); },
         [&](ztGeoSet *g) { g->setAttr(ZTGS_COLOR4, 0, lists[1], NULL); }},
        {"coordinate index",
         [&](ztGeoSet *g) { g->setAttr(ZTGS_COORD3, 0, lists[2], idx[0]); },
         [&](ztGeoSet *g) { g->setAttr(ZTGS_COORD3, 0, lists[2], idx[1]); }},
        {"line width", [](ztGeoSet *g) { g->setLineWidth(1); }, [](ztGeoSet *g) { g->setLineWidth(2); }},
        {"draw bin", [](ztGeoSet *g) { g->setDrawBin(-5); }, [](ztGeoSet *g) { g->setDrawBin(3); }},
        {"draw order", [](ztGeoSet *g) { g->setDrawOrder(3); },
         [](ztGeoSet *g) { g->setDrawOrder(0x80000000u); }},
        {"packed format", [&](ztGeoSet *g) { g->setAttr(ZTGS_PACKED, 1, lists[3], NULL); },
         [&](ztGeoSet *g) { g->setAttr(ZTGS_PACKED, 2, lists[3], NULL); }},
        {"gstate index", [](ztGeoSet *g) { g->setGStateIndex(1); },
         [](ztGeoSet *g) { g->setGStateIndex(2); }},
        {"valid box", [&](ztGeoSet *g) { g->setBound(&small, 2); },
         [&](ztGeoSet *g) { g->setBound(&big, 2); }},
        {"isect mask (signed)", [](ztGeoSet *g) { g->setIsectMask(0x80000000u, ZTGS_ISECT_SET_MASK, 1); },
         [](ztGeoSet *g) { g->setIsectMask(1, ZTGS_ISECT_SET_MASK, 1); }},
        {"no highlight", [](ztGeoSet *) {}, [&](ztGeoSet *g) { g->setHlight((ztHighlight *)h1); }},
        {"highlights compared", [&](ztGeoSet *g) { g->setHlight((ztHighlight *)h1); },
         [&](ztGeoSet *g) { g->setHlight((ztHighlight *)h2); }},
        {"marker below an object", [](ztGeoSet *g) { g->setHlight((ztHighlight *)1); },
         [&](ztGeoSet *g) { g->setHlight((ztHighlight *)h1); }},
        {"none below the marker", [](ztGeoSet *) {},
         [](ztGeoSet *g) { g->setHlight((ztHighlight *)1); }},
    };
    // Fresh sets for every row keep one change from leaking into the next. Checking both
    // directions and a set against itself rules out a compare() that merely reports a difference.
    for (auto &t : table) {
        ztGeoSet *a = new ztGeoSet, *b = new ztGeoSet;
        t.a(a);
        t.b(b);
        EXPECT_EQ(a->compare(b), -1) << t.name;
        EXPECT_EQ(b->compare(a), 1) << t.name;
        EXPECT_EQ(a->compare(a), 0) << t.name;
        a->checkDelete();
        b->checkDelete();
    }

    // A box compares only while valid.
    ztGeoSet *a = new ztGeoSet, *b = new ztGeoSet;
    a->setBound(&small, 2);
    b->setBound(&big, 2);
    // Has to come after setBound(), since setting the primitive count is what makes the box
    // invalid. The boxes still differ (max x of 1 against 2), yet the sets now compare equal,
    // unlike in the valid box row.
    a->setNumPrims(0);
    b->setNumPrims(0);
    EXPECT_EQ(a->compare(b), 0);
    a->checkDelete();
    b->checkDelete();
    // h2 contains h1, so it goes first, while the test's own reference still keeps h1 alive.
    h2->unrefDelete();
    h1->unrefDelete();
}

} // namespace
