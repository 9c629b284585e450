// Library start-up: the 42 type records in their order, with parents and
// fast-test bits, and start-up run more than once.
#include <qvInit.h>
#include <ztList.h>
#include <ztObject.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compares the library's type registry, record by record, with a fixed table after different ways
// of starting up. The full start, a repeated start and a start through a single class must all end
// with the same records. Registry and start-up flag are shared by the whole process and nothing
// here resets them, so the tests that expect an unstarted library need a process in which no other
// test has started it.
struct Record {
    const char *name;
    // NULL marks the root, ztMemory, the one row without a parent.
    const char *parent;
    // True rows take the next free bit in table order; false rows must report 0.
    bool fast;
};

// Every type record of libqv, in the order start-up creates them.
const Record records[] = {
    {"ztMemory", NULL, true},          {"ztObject", "ztMemory", true},
    {"ztCycleMemory", "ztMemory", false}, {"ztCycleBuffer", "ztObject", false},
    {"ztFluxMemory", "ztMemory", true},  {"ztFlux", "ztObject", false},
    {"ztEngine", "ztObject", false},     {"ztList", "ztObject", true},
    {"ztImageTile", "ztObject", false},  {"ztQueue", "ztObject", false},
    {"ztImageCache", "ztObject", true},  {"ztTexture", "ztObject", true},
    {"ztClipTexture", "ztTexture", false}, {"ztTexLoad", "ztObject", false},
    {"ztTexLOD", "ztObject", false},     {"ztDispList", "ztObject", false},
    {"ztGeoSet", "ztObject", true},      {"ztGeoState", "ztObject", true},
    {"ztColortable", "ztObject", true},  {"ztFont", "ztObject", false},
    {"ztMaterial", "ztObject", true},    {"ztLight", "ztObject", true},
    {"ztLightModel", "ztObject", false}, {"ztTexEnv", "ztObject", false},
    {"ztFog", "ztObject", false},        {"ztHighlight", "ztObject", false},
    {"ztLPointState", "ztObject", true}, {"ztTexGen", "ztObject", false},
    {"ztSprite", "ztObject", true},      {"ztState", "ztObject", false},
    {"ztStats", "ztObject", false},      {"ztString", "ztObject", true},
    {"ztVideoChannel", "ztObject", false}, {"ztWindow", "ztObject", false},
    {"ztCalligraphic", "ztObject", false}, {"ztPolytope", "ztObject", true},
    {"ztFrustum", "ztPolytope", true},   {"ztMatStack", "ztObject", false},
    {"ztGenericMatStack", "ztObject", false}, {"ztHit", "ztObject", false},
    {"ztDataPool", "ztObject", false},   {"ztFile", "ztObject", false},
};

void expectTheTable()
{
    // Fatal on purpose: a wrong count ends this function before the loop indexes either table by a
    // number they don't share. The calling test still goes on.
    ASSERT_EQ(ztType::getNumTypes(), QV_NUM_CLASS_TYPES);
    unsigned int nextBit = 1;
    for (int i = 0; i < QV_NUM_CLASS_TYPES; i++) {
        const Record &r = records[i];
        ztType *t = ztType::getType(i);
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(t->getName(), r.name);
        if (r.parent)
            EXPECT_STREQ(t->getParent()->getName(), r.parent);
        else
            EXPECT_EQ(t->getParent(), nullptr);
        if (r.fast) {
            // Bits follow the fast rows only: ztMemory gets 1, ztObject 2, then ztFluxMemory 4 and
            // ztList 8, since the rows between them take none.
            EXPECT_EQ(t->getFastBit(), nextBit);
            nextBit <<= 1;
        } else {
            EXPECT_EQ(t->getFastBit(), 0u);
        }
    }
    // Sixteen shifts from 1 leave 1 << 16, the next free bit; ztFrustum, the last fast row, holds
    // 1 << 15.
    EXPECT_EQ(nextBit, 1u << 16) << "libqv takes sixteen fast-test bits";
    EXPECT_EQ(ztMemory::getClassType(), ztType::getType(0));
    EXPECT_EQ(ztObject::getClassType(), ztType::getType(1));
    EXPECT_EQ(ztList::getClassType(), ztType::getType(7));
    // The frustum is a polytope and an object, by the fast bits.
    ztType *frustum = ztType::getType(36);
    // Any nonzero answer counts as derived, so the test doesn't rely on getting exactly 1.
    EXPECT_NE(frustum->isDerivedFrom(ztType::getType(35)), 0);
    EXPECT_NE(frustum->isDerivedFrom(ztObject::getClassType()), 0);
    EXPECT_EQ(frustum->isDerivedFrom(ztList::getClassType()), 0);
}

TEST(Init, RegistersTheFortyTwoClassesInOrder)
{
    EXPECT_EQ(qvIsInited(), 0);
    qvInit();
    EXPECT_EQ(qvIsInited(), 1);
    expectTheTable();
    // Class-wide set-up ran: the user-data registry exists.
    EXPECT_EQ(ztGetNumNamedUserDataSlots(), 1);
}

TEST(Init, StartingTwiceRegistersNothingTwice)
{
    qvInit();
    // Capturing begins after the first start, so the warning found can only come from the second.
    zttest::NotifyCapture capture;
    qvInit();
    EXPECT_TRUE(capture.has("ztInit() Already initialized."));
    EXPECT_EQ(capture.messages().back().severity, ZT_NFY_WARN);
    // Runs the class start-up directly as well; neither the type count nor the user-data slots may
    // grow.
    _qvInitClasses();
    EXPECT_EQ(ztType::getNumTypes(), QV_NUM_CLASS_TYPES);
    EXPECT_EQ(ztGetNumNamedUserDataSlots(), 1);
}

TEST(Init, AClassStartedAloneKeepsTheOrder)
{
    // Whichever class starts first, the records come out the same.
    ztList::init();
    // Starting one class fills the whole table yet leaves the library flagged as not started, so
    // the qvInit below still runs in full and must add no records.
    EXPECT_EQ(qvIsInited(), 0);
    expectTheTable();
    qvInit();
    EXPECT_EQ(ztType::getNumTypes(), QV_NUM_CLASS_TYPES);
}

TEST(Init, ObjectsBeforeStartUpHaveNoType)
{
    // No start-up call comes first here: the object is created with no type registered, which must
    // give a message, and it can still be deleted.
    zttest::NotifyCapture capture;
    ztObject *o = new ztObject;
    EXPECT_TRUE(capture.has("Must call ztInit before creating a ztObject."));
    EXPECT_EQ(ztMemory::getMemory(o), nullptr) << "a NULL type is no block";
    delete o;
}

} // namespace
