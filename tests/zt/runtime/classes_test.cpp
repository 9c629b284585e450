// libzt's class table: its 31 records follow libqv's 42 in the start-up
// order, with their parents and the sixteen fast-test bits libqv leaves;
// a class's own set-up runs with start-up, once.
#include <qvInit.h>
#include <ztInit.h>
#include <ztUpdatable.h>

#include "runtime/classes.h"

#include <gtest/gtest.h>

namespace {

struct Record {
    const char *name;
    const char *parent;
    bool fast;
};

const Record records[] = {
    {"ztPath", "ztList", false},
    {"ztUpdatable", "ztObject", true},
    {"ztLODState", "ztUpdatable", false},
    {"ztMPClipTexture", "ztUpdatable", false},
    {"ztFrameStats", "ztUpdatable", false},
    {"ztChannel", "ztUpdatable", false},
    {"ztPipeVideoChannel", "ztUpdatable", false},
    {"ztPipeWindow", "ztUpdatable", false},
    {"ztPipe", "ztUpdatable", false},
    {"ztEarthSky", "ztUpdatable", false},
    {"ztNode", "ztUpdatable", true},
    {"ztGeode", "ztNode", true},
    {"ztLightPoint", "ztNode", true},
    {"ztLightSource", "ztNode", true},
    {"ztText", "ztNode", true},
    {"ztASD", "ztNode", false},
    {"ztGroup", "ztNode", true},
    {"ztBillboard", "ztGeode", true},
    {"ztLOD", "ztGroup", true},
    {"ztLayer", "ztGroup", true},
    {"ztMorph", "ztGroup", false},
    {"ztPartition", "ztGroup", false},
    {"ztScene", "ztGroup", true},
    {"ztSequence", "ztGroup", true},
    {"ztSwitch", "ztGroup", true},
    {"ztSCS", "ztGroup", true},
    {"ztDCS", "ztSCS", true},
    {"ztFCS", "ztSCS", true},
    {"ztDoubleSCS", "ztGroup", false},
    {"ztDoubleDCS", "ztDoubleSCS", false},
    {"ztDoubleFCS", "ztDoubleSCS", false},
};

static_assert(sizeof records / sizeof records[0] == ZT_NUM_CLASS_TYPES, "every class");

} // namespace

TEST(Classes, RegisteredAfterLibqvsInStartUpOrder)
{
    // Asking for one record makes them all, libqv's first.
    ztType *dcs = _ztClassType(ZT_CLASS_DCS);
    ASSERT_EQ(ztType::getNumTypes(), QV_NUM_CLASS_TYPES + ZT_NUM_CLASS_TYPES);
    EXPECT_EQ(ztUpdatable::getClassType(), nullptr) << "no set-up has run yet";
    _ztInitClasses();
    _ztInitClasses();
    ASSERT_EQ(ztType::getNumTypes(), QV_NUM_CLASS_TYPES + ZT_NUM_CLASS_TYPES);

    unsigned int nextBit = 1u << 16;
    for (int i = 0; i < ZT_NUM_CLASS_TYPES; i++) {
        const Record &r = records[i];
        SCOPED_TRACE(r.name);
        ztType *t = ztType::getType(QV_NUM_CLASS_TYPES + i);
        EXPECT_EQ(_ztClassType(i), t);
        EXPECT_STREQ(t->getName(), r.name);
        EXPECT_STREQ(t->getParent()->getName(), r.parent);
        EXPECT_EQ(t->getParent(), ztType::findType(r.parent));
        if (r.fast) {
            EXPECT_EQ(t->getFastBit(), nextBit);
            nextBit <<= 1;
        } else {
            EXPECT_EQ(t->getFastBit(), 0u);
        }
    }
    EXPECT_EQ(nextBit, 0u) << "the last fast class takes the sign bit";
    EXPECT_EQ(_ztClassType(ZT_NUM_CLASS_TYPES), nullptr);
    EXPECT_EQ(_ztClassType(-1), nullptr);

    // The set-up of the class that has landed ran: its record is its type.
    EXPECT_EQ(ztUpdatable::getClassType(), _ztClassType(ZT_CLASS_UPDATABLE));
    // Type tests follow the tree through the fast bits and the walk.
    EXPECT_NE(dcs->isDerivedFrom(_ztClassType(ZT_CLASS_GROUP)), 0);
    EXPECT_NE(dcs->isDerivedFrom(ztUpdatable::getClassType()), 0);
    EXPECT_EQ(dcs->isDerivedFrom(_ztClassType(ZT_CLASS_GEODE)), 0);
    ztType *dfcs = _ztClassType(ZT_CLASS_DOUBLE_FCS);
    EXPECT_NE(dfcs->isDerivedFrom(_ztClassType(ZT_CLASS_DOUBLE_SCS)), 0);
    EXPECT_EQ(dfcs->isDerivedFrom(_ztClassType(ZT_CLASS_SCS)), 0);
}
