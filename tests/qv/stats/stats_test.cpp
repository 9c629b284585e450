// The statistics object without drawing: class modes and their mirrors,
// enabling, opening and closing with the current value pointers, the
// hardware switches and attributes, the block operations by class mask,
// and the C interface's refusals.
#include "statstest.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <string>
#include <vector>

using statstest::Features;
using zttest::NotifyCapture;

namespace {

// Holds no statistics object, since each test creates and deletes its own. The open object and the
// current pointers are shared by the whole program, so TearDown closes everything to keep one test
// from affecting the next.
class StatsTest : public ::testing::Test {
protected:
    void SetUp() override { statstest::initToolkit(); }
    void TearDown() override { statstest::closeAll(); }
    // No instruments unless a case asks for them.
    Features features_{0};
};

// Reads all the mode words at once. The result is indexed by class number, with the word for all
// classes at index 0.
std::vector<unsigned int> modes(const ztStats *s)
{
    std::vector<unsigned int> m(ZTSTATS_NUM_CLASSES);
    EXPECT_EQ(s->qv_getMode(ZTSTATS_CLASSES, m.data()), ZTSTATS_NUM_CLASSES);
    return m;
}

// The modes of a new object, by class number.
const std::vector<unsigned int> kDefaults = {0x1, 0xfd, 0xf, 0x5, 0x3000, 0x0, 0x0, 0x4000};
// The modes after every bit has been set for all classes. Word 0 keeps all the bits, while each
// class keeps only those it knows, for example 0xf for class 2.
const std::vector<unsigned int> kAll = {0xffffffff, 0xff, 0xf, 0x7, 0x3000, 0x1, 0x1, 0x4000};

TEST_F(StatsTest, ClassModeRulesStepByStep)
{
    struct Step {
        int c;
        unsigned int mask;
        int val;
        unsigned int answer;
        std::vector<unsigned int> after; // empty: only the answer's class changed
    };
    // The steps run on one object and build on each other. Class 1 starts at 0xfd: turning on 0x2
    // gives 0xff, turning off 0xff gives 0, and setting the unknown bit 0x100 leaves 0. DEFAULT
    // acts only on the bits of the mask, so 0x3 becomes 0x1. Class 0 applies the mask to every
    // class: turning off 0x1000 changes word 0 and, of the classes, only class 4, from 0x3000 to
    // 0x2000.
    const std::vector<Step> steps = {
        {1, 0x2, ZTSTATS_ON, 0xff, {}},
        {1, 0xff, ZTSTATS_OFF, 0x0, {}},
        {1, 0x100, ZTSTATS_SET, 0x0, {}}, // outside the geometry modes
        {1, 0x3, ZTSTATS_SET, 0x3, {}},
        {1, 0x3, ZTSTATS_DEFAULT, 0x1, {}}, // 0x1 on, 0x2 off by default
        {2, 0x1, ZTSTATS_OFF, 0xe, {}},
        {3, 0x2, ZTSTATS_ON, 0x7, {}},
        {5, 0xff, ZTSTATS_ON, 0x1, {}},
        {0, 0x0, ZTSTATS_OFF, 0x1, {0x1, 0x1, 0xe, 0x7, 0x3000, 0x1, 0x0, 0x4000}},
        {0, 0xffffffff, ZTSTATS_SET, 0xffffffff, kAll},
        {0, 0x1000, ZTSTATS_OFF, 0xffffefff,
         {0xffffefff, 0xff, 0xf, 0x7, 0x2000, 0x1, 0x1, 0x4000}},
        {0, 0xffffffff, ZTSTATS_DEFAULT, 0x1, kDefaults},
    };
    ztStats *s = ztNewStats(nullptr);
    EXPECT_EQ(modes(s), kDefaults);
    for (size_t i = 0; i < steps.size(); i++) {
        const Step &st = steps[i];
        std::vector<unsigned int> before = modes(s);
        EXPECT_EQ(s->setClassMode(st.c, st.mask, st.val), st.answer) << "step " << i;
        std::vector<unsigned int> want = st.after;
        // Without an explicit list the expected state is the one before the step with just this
        // class replaced, so a change that leaks into another class fails.
        if (want.empty()) {
            want = before;
            want[st.c] = st.answer;
        }
        EXPECT_EQ(modes(s), want) << "step " << i;
        // getClassMode() refuses class 0, as shown further down, so it is asked only about single
        // classes.
        if (st.c != 0) {
            EXPECT_EQ(s->getClassMode(st.c), st.answer) << "step " << i;
        }
    }
    // Refusals change nothing.
    NotifyCapture notes;
    std::vector<unsigned int> before = modes(s);
    // Class 8 is one past the last. setClassMode() accepts 0 for all classes, whereas
    // getClassMode() refuses it.
    EXPECT_EQ(s->setClassMode(8, 0x1, ZTSTATS_ON), 0u);
    EXPECT_EQ(s->setClassMode(-1, 0x1, ZTSTATS_ON), 0u);
    EXPECT_EQ(s->setClassMode(1, 0x1, 4), 0u);
    EXPECT_EQ(s->getClassMode(0), 0u);
    EXPECT_EQ(s->getClassMode(8), 0u);
    unsigned int dst[ZTSTATS_NUM_CLASSES] = {};
    EXPECT_EQ(s->qv_getMode(9, dst), 0);
    EXPECT_EQ(s->qv_getOMode(-2, dst), 0);
    EXPECT_EQ(s->qv_getEMode(8, dst), 0);
    EXPECT_EQ(modes(s), before);
    EXPECT_TRUE(notes.has("ztStats::setClassMode() - bad mode 8."));
    EXPECT_TRUE(notes.has("ztStats::setClassMode() - bad mode -1."));
    EXPECT_TRUE(notes.has("ztStats::setClassMode() - bad val 4."));
    EXPECT_TRUE(notes.has("ztStats::getClassMode() - bad mode 0."));
    EXPECT_TRUE(notes.has("ztStats::getClassMode() - bad mode 8."));
    EXPECT_TRUE(notes.has("ztStats::qv_getMode() - bad mode 9."));
    EXPECT_TRUE(notes.has("ztStats::qv_getOMode() - bad mode -2."));
    EXPECT_TRUE(notes.has("_ztGetStatsEMode(ztStats*) - bad mode 8."));
    // Every message captured here must be a warning. No other severity may slip in.
    EXPECT_EQ(notes.count(ZT_NFY_WARN), notes.messages().size());
    ztMemory::checkDelete(s);
}

// Follows three words per class: the mode, its copy while the class is enabled, and its copy while
// the class is open. A mode change has to reach exactly those copies that are active.
TEST_F(StatsTest, ModeChangesReachEnabledAndOpenWords)
{
    ztStats *s = ztNewStats(nullptr);
    s->setClass(ZTSTATS_GEOMETRY | ZTSTATS_TEXLOAD, ZTSTATS_ON);
    unsigned int e[ZTSTATS_NUM_CLASSES] = {}, o[ZTSTATS_NUM_CLASSES] = {};
    s->qv_getEMode(0, e);
    // Enabling copies the mode, here the default 0xfd, into the enabled word.
    EXPECT_EQ(e[1], 0xfdu);
    EXPECT_EQ(e[2], 0u) << "fill is not enabled";
    // An enabled class follows its mode; one not enabled does not.
    s->setClassMode(1, 0x3, ZTSTATS_SET);
    s->setClassMode(2, 0x1, ZTSTATS_SET);
    s->qv_getEMode(0, e);
    EXPECT_EQ(e[1], 0x3u);
    EXPECT_EQ(e[2], 0u);
    // Opened classes take their mode; later changes follow into the open
    // word, by one class or by all.
    s->open(ZTSTATS_GEOMETRY);
    s->qv_getOMode(0, o);
    EXPECT_EQ(o[1], 0x3u);
    EXPECT_EQ(o[5], 0u) << "texture loads are enabled, not open";
    // 0x3 with 0x10 turned on gives 0x13, and the open word follows without closing and opening
    // again.
    s->setClassMode(1, 0x10, ZTSTATS_ON);
    // Asking for a single class still stores the answer at that class's index, so o[1] is the word
    // to look at and not o[0].
    s->qv_getOMode(1, o);
    EXPECT_EQ(o[1], 0x13u);
    // Class 0 passes the bits on to every class. Geometry goes from 0x13 to 0x33, and texture
    // loads take just 0x1, the one bit they know. Because that class is enabled but not open, only
    // its enabled word changes.
    s->setClassMode(0, 0x21, ZTSTATS_ON);
    s->qv_getOMode(0, o);
    s->qv_getEMode(0, e);
    EXPECT_EQ(o[1], 0x33u);
    EXPECT_EQ(e[5], 0x1u);
    EXPECT_EQ(o[5], 0u);
    // Closing sets the open word to zero. The mode itself stays for the next opening.
    ztStats::close(ZTSTATS_GEOMETRY);
    s->qv_getOMode(1, o);
    EXPECT_EQ(o[1], 0u);
    // Disabling clears the enabled word of the class.
    s->setClass(ZTSTATS_GEOMETRY, ZTSTATS_OFF);
    s->qv_getEMode(1, e);
    EXPECT_EQ(e[1], 0u);
    ztMemory::checkDelete(s);
}

// Runs sequences of enable calls against the hardware features that are present. Fill and
// graphics-pipe statistics exclude each other when instruments exist: asked for together, fill
// wins; asked for one after the other, the first one stays.
TEST_F(StatsTest, EnableRules)
{
    struct Case {
        const char *name;
        unsigned int features;
        std::vector<std::pair<unsigned int, int>> calls; // setClass(m, val), in order
        // What must be enabled after the last call. The same mask is expected as that call's
        // return value.
        unsigned int enabled;
    };
    const unsigned int FILL = ZTSTATS_FILL, PIPE = ZTSTATS_GFXPIPE, GEOM = ZTSTATS_GEOMETRY,
                       TEX = ZTSTATS_TEXLOAD;
    const std::vector<Case> cases = {
        {"fill and pipe with instruments: fill only", ZTGFX_INSTRUMENTS,
         {{FILL | PIPE, ZTSTATS_ON}}, FILL},
        {"pipe without instruments never", 0, {{PIPE, ZTSTATS_ON}}, 0},
        {"fill and pipe without instruments: fill", 0, {{FILL | PIPE, ZTSTATS_ON}}, FILL},
        {"pipe alone with instruments", ZTGFX_INSTRUMENTS, {{PIPE, ZTSTATS_ON}}, PIPE},
        {"fill after pipe is dropped", ZTGFX_INSTRUMENTS,
         {{PIPE, ZTSTATS_ON}, {FILL, ZTSTATS_ON}}, PIPE},
        {"pipe after fill is dropped", ZTGFX_INSTRUMENTS,
         {{FILL, ZTSTATS_ON}, {PIPE, ZTSTATS_ON}}, FILL},
        {"enable adds", 0, {{GEOM, ZTSTATS_ON}, {TEX, ZTSTATS_ON}}, GEOM | TEX},
        {"off disables", 0, {{GEOM | TEX, ZTSTATS_ON}, {TEX, ZTSTATS_OFF}}, GEOM},
        {"default disables", 0, {{GEOM | TEX, ZTSTATS_ON}, {GEOM, ZTSTATS_DEFAULT}}, TEX},
        {"set enables exactly", 0, {{GEOM | TEX, ZTSTATS_ON}, {GEOM | FILL, ZTSTATS_SET}},
         GEOM | FILL},
        {"CPU where Linux gives figures", 0, {{ZTSTATS_CPU | GEOM, ZTSTATS_ON}},
         GEOM | ZTSTATS_CPU},
    };
    for (const Case &c : cases) {
        // Replaces the fixture's features for this round of the loop. It is created before the
        // object, so the object sees them from the start.
        Features f(c.features);
        ztStats *s = ztNewStats(nullptr);
        unsigned int answer = 0;
        // Only the last answer is kept, because setClass() returns the full set of enabled classes
        // and not just the ones it changed.
        for (auto call : c.calls)
            answer = s->setClass(call.first, call.second);
        EXPECT_EQ(answer, c.enabled) << c.name;
        EXPECT_EQ(s->getClass(0xffff), c.enabled) << c.name;
        ztMemory::checkDelete(s);
    }
    ztStats *s = ztNewStats(nullptr);
    NotifyCapture notes;
    s->setClass(GEOM | TEX | ZTSTATS_AUX, ZTSTATS_ON);
    // With a narrow mask this class is left out of the answer, while the full mask two lines down
    // does show it. A caller must not test this bit on its own.
    EXPECT_EQ(s->getClass(TEX), 0u) << "texture loads are not among the bits getClass shows";
    EXPECT_EQ(s->getClass(0xffff), GEOM | TEX | ZTSTATS_AUX);
    EXPECT_EQ(s->getClass(0xffffffff), GEOM | TEX | ZTSTATS_AUX);
    EXPECT_EQ(s->getClass(GEOM | ZTSTATS_AUX | FILL), GEOM | ZTSTATS_AUX);
    // An unknown value is refused with 0, which is not the enabled set. The classes stay as they
    // were.
    EXPECT_EQ(s->setClass(GEOM, 4), 0u);
    EXPECT_EQ(s->getClass(0xffff), GEOM | TEX | ZTSTATS_AUX);
    EXPECT_TRUE(notes.has("ztStats::setClass() - bad val 4."));
    // An object without processor figures refuses the CPU class.
    s->cpuAvailable = 0;
    // The flag was cleared by hand to stand in for a system without figures. The class is then
    // left out with an informational message and not a warning.
    s->setClass(ZTSTATS_CPU, ZTSTATS_ON);
    EXPECT_EQ(s->getClass(ZTSTATS_CPU), 0u);
    ASSERT_FALSE(notes.messages().empty());
    // The last message is taken because the bad value above has already left one.
    const zttest::Message &m = notes.messages().back();
    EXPECT_EQ(m.text, "ztStats::enableHW - CPU stats not yet available on releases beyond 6.1");
    EXPECT_EQ(m.severity, ZT_NFY_INFO);
    EXPECT_EQ(m.errorClass, ZT_NFY_PRINTONLY);
    ztMemory::checkDelete(s);
}

// Which current value pointers an opened class sets, by its mode.
TEST_F(StatsTest, OpenSetsThePointersItsModesAskFor)
{
    struct Case {
        unsigned int cls;
        int index;
        unsigned int mode;
        bool geom, strips, state, dl, tex, texBySize, callig, fill;
    };
    // Rows are class, class number, mode, then the pointers expected to be set. Geometry bit 0x10
    // brings both the state and the display-list pointer, and bit 0x2 the strip lengths; 0xfd
    // lacks 0x2 and so has no strips. Texture loads set their main pointer even with mode 0. Fill
    // needs bit 0x1 or 0x2, so with 0x4 alone the class opens and its pointer stays null.
    const std::vector<Case> cases = {
        {ZTSTATS_GEOMETRY, 1, 0x0, false, false, false, false, false, false, false, false},
        {ZTSTATS_GEOMETRY, 1, 0x1, true, false, false, false, false, false, false, false},
        {ZTSTATS_GEOMETRY, 1, 0x2, true, true, false, false, false, false, false, false},
        {ZTSTATS_GEOMETRY, 1, 0x10, true, false, true, true, false, false, false, false},
        {ZTSTATS_GEOMETRY, 1, 0xfd, true, false, true, true, false, false, false, false},
        {ZTSTATS_TEXLOAD, 5, 0x0, false, false, false, false, true, false, false, false},
        {ZTSTATS_TEXLOAD, 5, 0x1, false, false, false, false, true, true, false, false},
        {ZTSTATS_CALLIG, 6, 0x0, false, false, false, false, false, false, true, false},
        {ZTSTATS_FILL, 2, 0x4, false, false, false, false, false, false, false, false},
        {ZTSTATS_FILL, 2, 0x2, false, false, false, false, false, false, false, true},
        {ZTSTATS_FILL, 2, 0x1, false, false, false, false, false, false, false, true},
    };
    for (const Case &c : cases) {
        std::string name = "class " + std::to_string(c.cls) + " mode " + std::to_string(c.mode);
        ztStats *s = ztNewStats(nullptr);
        s->setClassMode(c.index, 0xffffffff, ZTSTATS_SET);
        // SET replaces the whole mode, so exactly the bits of this row remain, whatever the
        // default was.
        s->setClassMode(c.index, c.mode, ZTSTATS_SET);
        s->setClass(c.cls, ZTSTATS_ON);
        // open() returns the mask of classes now open.
        EXPECT_EQ(s->open(c.cls), (int)c.cls) << name;
        EXPECT_EQ(ztGetCurStats(), s) << name;
        EXPECT_EQ(ztCurGeomStats == &s->geom, c.geom) << name;
        // This pointer leads into the middle of the geometry block, to the strip histogram, and
        // not to a block of its own.
        EXPECT_EQ(ztCurTStripLengths == &s->geom.w[ZTSG_STRIP_HIST], c.strips) << name;
        EXPECT_EQ(ztCurStateStats == &s->stateCounters, c.state) << name;
        // Display-list counting shares the geometry block, so both pointers hold the same address
        // when set.
        EXPECT_EQ(ztCurDLStats == &s->geom, c.dl) << name;
        EXPECT_EQ(ztCurTexLoadStats == s, c.tex) << name;
        EXPECT_EQ(ztCurTexLoadBySizeStats == s, c.texBySize) << name;
        EXPECT_EQ(ztCurCalligStats == s, c.callig) << name;
        EXPECT_EQ(ztCurFillStats == &s->fill, c.fill) << name;
        EXPECT_EQ(ztStats::close(c.cls), 0) << name;
        EXPECT_EQ(ztGetCurStats(), nullptr) << name;
        // The pointers have different types, so they are cast to one common type and checked
        // together. Counting code that finds one still set would write into an object that is no
        // longer open.
        for (const void *p :
             {(const void *)ztCurGeomStats, (const void *)ztCurTStripLengths,
              (const void *)ztCurStateStats, (const void *)ztCurDLStats,
              (const void *)ztCurTexLoadStats, (const void *)ztCurTexLoadBySizeStats,
              (const void *)ztCurCalligStats, (const void *)ztCurFillStats})
            EXPECT_EQ(p, nullptr) << name << ": a pointer survives the close";
        ztMemory::checkDelete(s);
    }
    // The state counters point at the object's own blocks.
    ztStats *s = ztNewStats(nullptr);
    EXPECT_EQ(s->stateCounters.modeChange, s->modeChange.w);
    EXPECT_EQ(s->stateCounters.modeCall, s->modeCall.w);
    EXPECT_EQ(s->stateCounters.state, s->state.w);
    EXPECT_EQ(s->stateCounters.xform, s->xform.w);
    ztMemory::checkDelete(s);
}

// Walks one pair of objects through opening, refusing, partly closing, disabling, resetting and
// destroying. Each part relies on the state the part before it left behind.
TEST_F(StatsTest, OneObjectIsOpenAtATime)
{
    const unsigned int GEOM = ZTSTATS_GEOMETRY, TEX = ZTSTATS_TEXLOAD, CAL = ZTSTATS_CALLIG;
    ztStats *a = ztNewStats(nullptr), *b = ztNewStats(nullptr);
    a->setClass(GEOM | TEX | CAL, ZTSTATS_ON);
    b->setClass(GEOM, ZTSTATS_ON);
    // A mask without an enabled class opens nothing.
    EXPECT_EQ(a->open(ZTSTATS_FILL), 0);
    EXPECT_EQ(ztGetCurStats(), nullptr);
    EXPECT_EQ(a->open(GEOM), (int)GEOM);
    // Another object is refused while one is open.
    {
        // Captures only within this block, so the check sees just the refusal of b.
        NotifyCapture notes;
        EXPECT_EQ(b->open(GEOM), 0);
        // The text contains both object addresses, so it has to be built while the test runs.
        char want[256];
        snprintf(want, sizeof want,
                 "ztOpenStats(ztStats*) for %p ignored\n\tAlready have a different opened "
                 "ztStats=%p mask=0x%x.",
                 (void *)b, (void *)a, GEOM);
        EXPECT_TRUE(notes.has(want));
        EXPECT_EQ(ztGetCurStats(), a);
        EXPECT_EQ(ztCurGeomStats, &a->geom);
    }
    // The open object may open more of its enabled classes.
    EXPECT_EQ(a->open(TEX | ZTSTATS_FILL), (int)(GEOM | TEX));
    EXPECT_EQ(a->getOpen(0xffff), GEOM | TEX);
    EXPECT_EQ(a->getOpen(TEX), 0u) << "texture loads are not among the bits getOpen shows";
    // Closing some classes keeps the object open.
    EXPECT_EQ(ztStats::close(GEOM), (int)TEX);
    EXPECT_EQ(ztGetCurStats(), a);
    EXPECT_EQ(ztCurGeomStats, nullptr);
    // Disabling an open class closes it.
    a->open(CAL);
    EXPECT_EQ(ztCurCalligStats, a);
    // Disabling closes the class first, since an open class must also be enabled. The pointer is
    // cleared at once, without a call to close().
    a->setClass(CAL, ZTSTATS_OFF);
    EXPECT_EQ(ztCurCalligStats, nullptr);
    EXPECT_EQ(a->getOpen(0xffff), TEX);
    // Disabling the last open class leaves no object open.
    a->setClass(TEX, ZTSTATS_OFF);
    EXPECT_EQ(ztGetCurStats(), nullptr);
    // Disabling also took the class out of the enabled set, so it must be enabled again before it
    // can be opened.
    a->setClass(TEX, ZTSTATS_ON);
    a->open(TEX);
    // A reset of the open object leaves none open.
    a->open(GEOM);
    a->geom.w[ZTSG_GSETS] = 5.0f;
    // Reset closes the classes and zeroes the values but keeps what is enabled. That is geometry
    // and texture loads here, because the third class was disabled above.
    a->reset();
    EXPECT_EQ(ztGetCurStats(), nullptr);
    EXPECT_EQ(a->getOpen(0xffff), 0u);
    EXPECT_EQ(a->getClass(0xffff), GEOM | TEX) << "reset keeps the classes enabled";
    EXPECT_EQ(a->geom.w[ZTSG_GSETS], 0.0f);
    // Possible only because the reset released the place that a had held.
    EXPECT_EQ(b->open(GEOM), (int)GEOM);
    EXPECT_EQ(ztGetCurStats(), b);
    // Destroying the open object leaves nothing pointing into it.
    ztMemory::checkDelete(b);
    EXPECT_EQ(ztGetCurStats(), nullptr);
    EXPECT_EQ(ztCurGeomStats, nullptr);
    EXPECT_EQ(ztCurStateStats, nullptr);
    // Calling close() with no object open is allowed and answers 0.
    EXPECT_EQ(ztStats::close(GEOM), 0) << "nothing open";
    ztMemory::checkDelete(a);
}

TEST_F(StatsTest, AttributesAndHardwareSwitches)
{
    NotifyCapture notes;
    ztStats *s = ztNewStats(nullptr);
    EXPECT_EQ(s->getAttr(ZTSTATS_ATTR_8), 32.0f);
    // The attribute is known but cannot be changed: the value stays 32 and no message is given. An
    // unknown attribute, in contrast, is reported.
    s->setAttr(ZTSTATS_ATTR_8, 5.0f);
    EXPECT_EQ(s->getAttr(ZTSTATS_ATTR_8), 32.0f);
    EXPECT_TRUE(notes.messages().empty());
    // Unknown attributes are ignored when set and read as 0, both with a message.
    s->setAttr(7, 1.0f);
    EXPECT_EQ(s->getAttr(9), 0.0f);
    ztStats::setHwAttr(2, 1.0f);
    EXPECT_EQ(ztStats::getHwAttr(0), 0.0f);
    EXPECT_TRUE(notes.has("ztStats::setAttr() - unknown attr 0x7"));
    EXPECT_TRUE(notes.has("ztStats::getAttr() - unknown attr 0x9"));
    EXPECT_TRUE(notes.has("ztStatsHwAttr - unknown attr 0x2"));
    EXPECT_TRUE(notes.has("ztGetStatsHwAttr - unknown attr 0x0"));
    EXPECT_EQ(ztStats::getHwAttr(ZTSTATS_HW_DC_BITS), 3.0f) << "the initial bits";

    // The switches: fill always, pipe only with the instruments, CPU where
    // Linux gives processor figures (here).
    EXPECT_EQ(ztStats::getHwEnable(0xffff), 0u);
    // These switches belong to the program and not to an object. Without instruments the
    // graphics-pipe bit is dropped and the other two are taken.
    ztStats::enableHw(ZTSTATS_FILL | ZTSTATS_GFXPIPE | ZTSTATS_CPU);
    EXPECT_EQ(ztStats::getHwEnable(0xffff), (unsigned int)(ZTSTATS_FILL | ZTSTATS_CPU));
    ztStats::disableHw(ZTSTATS_CPU);
    {
        Features f(ZTGFX_INSTRUMENTS);
        // Fill is still switched on and stays so. The rule that fill and pipe exclude each other
        // applies to an object's classes, not to these switches.
        ztStats::enableHw(ZTSTATS_GFXPIPE);
        EXPECT_EQ(ztStats::getHwEnable(0xffff), (unsigned int)(ZTSTATS_FILL | ZTSTATS_GFXPIPE));
        EXPECT_EQ(ztStats::getHwEnable(ZTSTATS_GFXPIPE), (unsigned int)ZTSTATS_GFXPIPE);
    }
    s->setClass(ZTSTATS_GEOMETRY, ZTSTATS_ON);
    s->open(ZTSTATS_GEOMETRY);
    // The switches can be changed while an object is open with another class.
    ztStats::enableHw(ZTSTATS_CPU);
    EXPECT_EQ(ztStats::getHwEnable(ZTSTATS_CPU), (unsigned int)ZTSTATS_CPU);
    ztStats::disableHw(ZTSTATS_FILL | ZTSTATS_CPU);
    // The pipe switch is still on although the features that allowed it have gone out of scope.
    // They matter when switching on, not afterwards.
    EXPECT_EQ(ztStats::getHwEnable(0xffff), (unsigned int)ZTSTATS_GFXPIPE);
    ztMemory::checkDelete(s);
}

/* ---------------- block operations ---------------- */

// Which blocks of an object a mask reaches, by name.
struct Blocks {
    // pipeCommon is kept apart from pipe because masks for other classes reach that one word too.
    bool geom, tex, pipe, pipeCommon, aux, callig, cpu, fill;
};

// True when n words equal the reference's.
bool untouched(const float *w, int n, const float *ref)
{
    // Compares bytes, so a single differing bit counts as touched. n is a number of floats and has
    // to be scaled for memcmp.
    return memcmp(w, ref, n * sizeof(float)) == 0;
}

// A filled object that lives as long as its scope. Filled with the same base as the object under
// test, it shows what that object held before the operation; filled with another base, it serves
// as a source.
struct Ref {
    ztStats *s;
    explicit Ref(float base) : s(ztNewStats(nullptr)) { statstest::fillDistinct(s, base); }
    ~Ref() { ztMemory::checkDelete(s); }
};

// Which blocks differ from the reference after an operation.
Blocks touched(const ztStats *s, const ztStats *ref)
{
    Blocks b;
    // Three of the blocks in the geometry group stand for all of it. The others, such as the state
    // block, are not compared here.
    b.geom = !untouched(s->geom.w, ZTSG_WORDS, ref->geom.w) ||
             !untouched(s->modeChange.w, ZTSM_WORDS, ref->modeChange.w) ||
             !untouched(s->xform.w, ZTSX_WORDS, ref->xform.w);
    b.tex = !untouched(s->texLoads.w, ZTST_WORDS, ref->texLoads.w);
    // Only the four words from ZTSP_HOST on count as the pipe's own. The frame time is checked
    // separately on the next line.
    b.pipe = !untouched(s->gfxPipe.w + ZTSP_HOST, 4, ref->gfxPipe.w + ZTSP_HOST);
    b.pipeCommon = s->gfxPipe.w[ZTSP_FRAME_TIME] != ref->gfxPipe.w[ZTSP_FRAME_TIME];
    b.aux = s->aux.w[0] != ref->aux.w[0];
    b.callig = !untouched(s->callig.w, ZTSC_WORDS, ref->callig.w);
    b.cpu = !untouched(s->cpu.w, ZTSU_WORDS, ref->cpu.w);
    b.fill = !untouched(s->fill.w, ZTSF_WORDS, ref->fill.w);
    return b;
}

// Turns the flags into text, so that a failed comparison names the blocks. Each name ends with a
// space and the order is fixed; the strings in kMasks have to match both.
std::string describe(const Blocks &b)
{
    std::string s;
    if (b.geom) s += "geom ";
    if (b.tex) s += "tex ";
    if (b.pipe) s += "pipe ";
    if (b.pipeCommon) s += "common ";
    if (b.aux) s += "aux ";
    if (b.callig) s += "callig ";
    if (b.cpu) s += "cpu ";
    if (b.fill) s += "fill ";
    return s;
}

// The blocks (describe()) a mask reaches: cleared, copied, and added or
// averaged. Only clear and copy ask whether the object has CPU
// statistics.
struct MaskCase {
    unsigned int mask;
    // Assigned to the object before clear and copy, as the platform's answer may differ from what
    // the row needs.
    bool cpuAvailable;
    const char *cleared;
    const char *copied;
    const char *added;
};

// The common word goes with every class except CPU, so mask 0x10 leaves it alone while 0x11
// includes it. When the object has no CPU statistics, clear skips them for 0x10 and 0x11 but still
// reaches them with the full mask 0xffff. Copying and adding take the CPU block in all of these
// cases.
const std::vector<MaskCase> kMasks = {
    {0x0, false, "", "", ""},
    {0x10, false, "", "cpu ", "cpu "},
    {0x10, true, "cpu ", "cpu ", "cpu "},
    {0xffff, false, "geom tex pipe common aux callig cpu fill ",
     "geom tex pipe common aux callig cpu fill ", "geom tex pipe common aux callig cpu fill "},
    {0xffef, true, "geom tex pipe common aux callig fill ", "geom tex pipe common aux callig fill ",
     "geom tex pipe common aux callig fill "},
    {0x1, false, "geom common ", "geom common ", "geom common "},
    {0x4, false, "pipe common ", "pipe common ", "pipe common "},
    {0x2 | 0x20, false, "tex common fill ", "tex common fill ", "tex common fill "},
    {0x40 | 0x80, false, "common aux callig ", "common aux callig ", "common aux callig "},
    {0x1 | 0x10, false, "geom common ", "geom common ", "geom common cpu "},
    {0x1 | 0x10, true, "geom common cpu ", "geom common cpu ", "geom common cpu "},
};

// Clears an object that started out equal to the reference. Whatever differs afterwards was
// reached by the mask.
TEST_F(StatsTest, ClearReachesTheBlocksOfItsMask)
{
    for (const MaskCase &c : kMasks) {
        Ref ref(1.0f);
        ztStats *s = ztNewStats(nullptr);
        statstest::fillDistinct(s, 1.0f);
        s->cpuAvailable = c.cpuAvailable;
        s->clear(c.mask);
        std::string name = "mask " + std::to_string(c.mask);
        EXPECT_EQ(describe(touched(s, ref.s)), c.cleared) << name;
        // What is reached is zero, the texture-load minimums -1.
        if (touched(s, ref.s).geom) {
            // Takes one word from each of three blocks. Two of them, the geometry-state counts and
            // the state block, are not looked at by touched().
            EXPECT_EQ(s->geom.w[ZTSG_GSETS] + s->gstateCounts[1] + s->state.w[5], 0.0f) << name;
        }
        if (touched(s, ref.s).tex) {
            EXPECT_EQ(s->texLoads.w[ZTST_LOADS], 0.0f) << name;
            EXPECT_EQ(s->texLoads.counts[3][5], 0.0f) << name;
            // -1 stands for no load seen yet. A minimum of 0 would win against every real size
            // later.
            for (int w : {ZTST_MIN_TEXELS, ZTST_MIN_WIDTH, ZTST_MIN_HEIGHT}) {
                EXPECT_EQ(s->texLoads.w[w], -1.0f) << name;
            }
            EXPECT_EQ(s->texLoads.w[ZTST_MAX_WIDTH], 0.0f) << name;
        }
        if (touched(s, ref.s).pipe) {
            EXPECT_EQ(s->gfxPipe.w[ZTSP_WORD4] + s->gfxPipe.w[ZTSP_HUNDRED], 0.0f) << name;
        }
        ztMemory::checkDelete(s);
    }
}

// The source is filled from 100000 and the target from 1, so a copied block cannot be mistaken for
// one left alone.
TEST_F(StatsTest, CopyReachesTheBlocksOfItsMask)
{
    for (const MaskCase &c : kMasks) {
        Ref ref(1.0f), src(100000.0f);
        ztStats *s = ztNewStats(nullptr);
        statstest::fillDistinct(s, 1.0f);
        s->cpuAvailable = c.cpuAvailable;
        EXPECT_EQ(s->copy(src.s, c.mask), 1);
        std::string name = "mask " + std::to_string(c.mask);
        EXPECT_EQ(describe(touched(s, ref.s)), c.copied) << name;
        Blocks b = touched(s, ref.s);
        if (b.geom) {
            // touched() tells only that something changed. This comparison makes sure the whole
            // block arrived.
            EXPECT_EQ(memcmp(s->geom.w, src.s->geom.w, sizeof s->geom), 0) << name;
        }
        if (b.tex) {
            // Takes in the three size tables as well, which touched() does not look at.
            EXPECT_EQ(memcmp(&s->texLoads, &src.s->texLoads, sizeof s->texLoads), 0) << name;
        }
        if (b.pipe) {
            EXPECT_EQ(memcmp(&s->gfxPipe, &src.s->gfxPipe, sizeof s->gfxPipe), 0) << name;
        }
        ztMemory::checkDelete(s);
    }
    NotifyCapture notes;
    Ref r(1.0f);
    // A missing source is refused with 0, where a successful copy answers 1.
    EXPECT_EQ(r.s->copy(static_cast<const ztStats *>(nullptr), 0xffff), 0);
    EXPECT_TRUE(notes.has("ztStats::copy() - NULL src stats pointer"));
    // The object copy copies every class and the user data.
    Ref src(7.0f);
    ztStats *s = ztNewStats(nullptr);
    // Goes through the base class's interface, which takes no mask.
    EXPECT_EQ(static_cast<ztObject *>(s)->copy(static_cast<const ztMemory *>(src.s)), 1);
    EXPECT_EQ(statstest::allValues(s), statstest::allValues(src.s));
    // Two objects with equal values still compare as different; only an object compared with
    // itself gives 0. Exchanging the two sides must reverse the sign.
    EXPECT_NE(s->compare(src.s), 0);
    EXPECT_EQ(s->compare(s), 0);
    EXPECT_EQ(s->compare(src.s), -src.s->compare(s));
    ztMemory::checkDelete(s);
}

// Checks both operations for every mask, then the blocks with rules of their own: the
// graphics-pipe times and percentages, and the texture-load minimums and maximums.
TEST_F(StatsTest, AccumulateAndAverage)
{
    for (const MaskCase &c : kMasks) {
        Ref ref(1.0f), src(100000.0f);
        ztStats *s = ztNewStats(nullptr);
        statstest::fillDistinct(s, 1.0f);
        s->accumulate(src.s, c.mask);
        std::string name = "mask " + std::to_string(c.mask);
        std::string want = c.added;
        EXPECT_EQ(describe(touched(s, ref.s)), want) << "accumulate " << name;
        if (touched(s, ref.s).geom)
            for (int i : {0, 30, 86}) {
                // Looks at the first, a middle and the last of the 87 geometry words.
                EXPECT_EQ(s->geom.w[i], ref.s->geom.w[i] + src.s->geom.w[i]) << name;
            }
        ztMemory::checkDelete(s);

        s = ztNewStats(nullptr);
        statstest::fillDistinct(s, 1.0f);
        // Averaging replaces the target by the source divided by the number of frames. The
        // target's old values play no part, which is why the expected value below comes from the
        // source alone.
        s->average(src.s, c.mask, 4);
        EXPECT_EQ(describe(touched(s, ref.s)), want) << "average " << name;
        if (touched(s, ref.s).geom)
            for (int i : {0, 30, 86}) {
                EXPECT_EQ(s->geom.w[i], src.s->geom.w[i] * 0.25f) << name;
            }
        ztMemory::checkDelete(s);
    }

    // The graphics-pipe block: the common word once, the times, the
    // percentages recomputed only with the percentage mode; the other
    // words alone.
    ztStats *a = ztNewStats(nullptr), *b = ztNewStats(nullptr);
    // All ones against all twos, so each result tells whether a word was added (3), replaced or
    // left alone (1).
    for (int i = 0; i < ZTSP_WORDS; i++) {
        a->gfxPipe.w[i] = 1.0f;
        b->gfxPipe.w[i] = 2.0f;
    }
    b->gfxPipe.w[ZTSP_HOST] = 6.0f;
    a->setClassMode(ZTSTATS_CLASS_GFXPIPE, ZTSTATS_GFXPIPE_PERCENT, ZTSTATS_OFF);
    a->accumulate(b, ZTSTATS_GFXPIPE);
    // Points into the object itself, so the later checks through p see the values of the later
    // operations.
    const float *p = a->gfxPipe.w;
    // More than one class reaches this word, so it could be added twice. 1 + 2 = 3 shows it was
    // added once.
    EXPECT_EQ(p[ZTSP_FRAME_TIME], 3.0f) << "the common word is added once";
    EXPECT_EQ(p[ZTSP_HOST], 7.0f);
    EXPECT_EQ(p[ZTSP_TOTAL], 3.0f);
    // These words are not sums and keep the target's value of 1.
    EXPECT_EQ(p[ZTSP_BEGIN_TO_STAGE], 1.0f);
    EXPECT_EQ(p[ZTSP_WORD4], 1.0f);
    EXPECT_EQ(p[ZTSP_HUNDRED], 1.0f);
    EXPECT_EQ(p[ZTSP_HOST_PCT], 1.0f) << "no percentage mode";
    a->setClassMode(ZTSTATS_CLASS_GFXPIPE, ZTSTATS_GFXPIPE_PERCENT, ZTSTATS_ON);
    a->accumulate(b, ZTSTATS_GFXPIPE);
    // The second addition brings host to 7 + 6 = 13 and total to 3 + 2 = 5, so the percentage is
    // 260. It is worked out from the new sums and not added up from the old percentages.
    EXPECT_FLOAT_EQ(p[ZTSP_HOST_PCT], 100.0f * 13.0f / 5.0f);
    EXPECT_FLOAT_EQ(p[ZTSP_XFORM_PCT], 100.0f * 5.0f / 5.0f);
    // Host becomes 6 / 2 = 3 and total 2 / 2 = 1, which gives 300 percent. The percentage comes
    // from the averaged times.
    a->average(b, ZTSTATS_GFXPIPE, 2);
    EXPECT_EQ(p[ZTSP_HOST], 3.0f);
    EXPECT_EQ(p[ZTSP_TOTAL], 1.0f);
    EXPECT_FLOAT_EQ(p[ZTSP_HOST_PCT], 300.0f);
    EXPECT_EQ(p[ZTSP_FRAME_TIME], 1.0f);

    // Texture-load minimums and maximums.
    struct MinMax {
        float dstMin, srcMin, wantMin, dstMax, srcMax, wantMax;
    };
    // A minimum of -1 means no load, so it gives way to any real value on the other side: 4 with
    // -1 stays 4, where a plain minimum would give -1. Only when both sides are -1 does it remain.
    // Maximums need no such rule, as 0 loses to every real size.
    const MinMax mm[] = {
        {-1, 8, 8, 0, 8, 8}, {4, 8, 4, 4, 8, 8}, {8, 4, 4, 8, 4, 8}, {4, -1, 4, 4, 0, 4},
        {-1, -1, -1, 0, 0, 0},
    };
    for (const MinMax &m : mm) {
        // Both objects are cleared for each row, so nothing from the row before enters the sums.
        a->clear(ZTSTATS_TEXLOAD);
        b->clear(ZTSTATS_TEXLOAD);
        for (int i = 0; i < 3; i++) {
            // The three minimums lie one after another, and so do the three maximums, so one index
            // reaches each pair.
            a->texLoads.w[ZTST_MIN_TEXELS + i] = m.dstMin;
            b->texLoads.w[ZTST_MIN_TEXELS + i] = m.srcMin;
            a->texLoads.w[ZTST_MAX_TEXELS + i] = m.dstMax;
            b->texLoads.w[ZTST_MAX_TEXELS + i] = m.srcMax;
        }
        a->texLoads.w[ZTST_LOADS] = 1;
        b->texLoads.w[ZTST_LOADS] = 2;
        a->accumulate(b, ZTSTATS_TEXLOAD);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(a->texLoads.w[ZTST_MIN_TEXELS + i], m.wantMin) << m.dstMin << " " << m.srcMin;
            EXPECT_EQ(a->texLoads.w[ZTST_MAX_TEXELS + i], m.wantMax) << m.dstMax << " " << m.srcMax;
        }
        EXPECT_EQ(a->texLoads.w[ZTST_LOADS], 3.0f);
        // An extreme over several frames cannot be divided, so averaging takes the source's values
        // unchanged, even -1. The load count is divided: 2 / 2 = 1.
        a->average(b, ZTSTATS_TEXLOAD, 2);
        EXPECT_EQ(a->texLoads.w[ZTST_MIN_TEXELS], m.srcMin) << "copied as it is";
        EXPECT_EQ(a->texLoads.w[ZTST_MAX_TEXELS], m.srcMax) << "copied as it is";
        EXPECT_EQ(a->texLoads.w[ZTST_LOADS], 1.0f);
    }

    // Refusals change nothing.
    NotifyCapture notes;
    statstest::fillDistinct(a, 1.0f);
    std::vector<float> before = statstest::allValues(a);
    // Zero and negative frame counts are refused before a block is changed, although the mask
    // names all of them.
    a->average(b, 0xffff, 0);
    a->average(b, 0xffff, -3);
    a->average(nullptr, 0xffff, 2);
    a->accumulate(nullptr, 0xffff);
    EXPECT_EQ(statstest::allValues(a), before);
    EXPECT_TRUE(notes.has("ztStats::average() - bad number of frames 0."));
    EXPECT_TRUE(notes.has("ztStats::average() - bad number of frames -3."));
    EXPECT_TRUE(notes.has("ztStats::average() - NULL src stats pointer"));
    EXPECT_TRUE(notes.has("ztStats::accumulate() - NULL src stats pointer"));
    ztMemory::checkDelete(a);
    ztMemory::checkDelete(b);
}

// Checks the two ways modes are carried over, depending on whether both objects have the same
// classes enabled.
TEST_F(StatsTest, CopyModes)
{
    ztStats *a = ztNewStats(nullptr), *b = ztNewStats(nullptr);
    unsigned int e[ZTSTATS_NUM_CLASSES];
    // Same enable words: the modes that differ, and their enabled words.
    a->setClass(ZTSTATS_GEOMETRY, ZTSTATS_ON);
    b->setClass(ZTSTATS_GEOMETRY, ZTSTATS_ON);
    b->setClassMode(1, 0x3, ZTSTATS_SET);
    // Class 5 is enabled in neither object, yet its mode now differs from a's.
    b->setClassMode(5, 0x1, ZTSTATS_SET);
    a->qv_copyModes(b);
    EXPECT_EQ(modes(a), modes(b));
    a->qv_getEMode(0, e);
    EXPECT_EQ(e[1], 0x3u);
    EXPECT_EQ(e[5], 0x1u) << "a differing mode's enabled word takes it too";
    // Other enable words: every mode; enabled words where src enables.
    b->setClass(ZTSTATS_FILL, ZTSTATS_ON);
    b->setClass(ZTSTATS_GEOMETRY, ZTSTATS_OFF);
    // Now the sets of enabled classes differ, so a takes over b's set as well. Fill gets its
    // default mode 0xf as enabled word, and the words for classes 1 and 5 return to 0 because b
    // does not enable them.
    a->qv_copyModes(b);
    EXPECT_EQ(a->getClass(0xffff), (unsigned int)ZTSTATS_FILL);
    a->qv_getEMode(0, e);
    EXPECT_EQ(e[1], 0u);
    EXPECT_EQ(e[2], 0xfu);
    EXPECT_EQ(e[5], 0u);
    ztMemory::checkDelete(a);
    ztMemory::checkDelete(b);
}

/* ---------------- CPU figures ---------------- */

// The ticks of /proc/stat: the machine's ("cpu") at index 64, each
// processor's at its number.
struct Ticks {
    // One row per processor and a last one for the machine, each with the first eight counters of
    // its line. Counters a line lacks stay 0.
    unsigned long long t[65][8] = {};
    // Tells a processor without a line from one whose counters are zero.
    bool present[65] = {};
};

// Reads the counters independently of the library, so the test has something to compare its
// figures with. If the file cannot be opened, nothing is marked present.
Ticks readTicks()
{
    Ticks k;
    FILE *f = fopen("/proc/stat", "r");
    char line[512];
    while (f && fgets(line, sizeof line, f)) {
        int n = -1;
        const char *p = NULL;
        // The space matters: it separates the machine's line from those of the processors, which
        // have a number directly after the name.
        if (strncmp(line, "cpu ", 4) == 0) {
            n = 64;
            p = line + 4;
        } else if (strncmp(line, "cpu", 3) == 0 && sscanf(line + 3, "%d", &n) == 1 && n < 64) {
            p = strchr(line, ' ');
        }
        // Passes over the other lines of the file and processors numbered 64 and up.
        if (p == NULL || n < 0)
            continue;
        k.present[n] = true;
        unsigned long long *v = k.t[n];
        sscanf(p, "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
               &v[5], &v[6], &v[7]);
    }
    if (f)
        fclose(f);
    return k;
}

// User (with nice) and idle shares of processor n between two readings.
void shares(const Ticks &a, const Ticks &b, int n, double *user, double *idle)
{
    // The counters only grow, so b must be the later reading. With increases of 30 user, 10 nice
    // and 60 idle the total is 100, giving 40 percent user and 60 percent idle. If nothing
    // advanced, both shares are 0 and no division takes place.
    double d[8], total = 0;
    for (int i = 0; i < 8; i++)
        total += d[i] = (double)(b.t[n][i] - a.t[n][i]);
    *user = total > 0 ? 100.0 * (d[0] + d[1]) / total : 0.0;
    *idle = total > 0 ? 100.0 * d[3] / total : 0.0;
}

// Compares the object's figures with the test's own readings of the same counters, taken just
// outside the time the object was open.
TEST_F(StatsTest, CPUFiguresAreWhatTheProcessorsDid)
{
    // One thread spins on one processor while this one sleeps.
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    // The first processor this process may run on. Number 0 cannot be assumed, since the allowed
    // set may leave it out.
    int busy = 0;
    while (busy < 64 && !CPU_ISSET(busy, &mine))
        busy++;
    ASSERT_LT(busy, 64);
    ztStats *s = ztNewStats(nullptr);
    ASSERT_EQ(s->cpuAvailable, 1) << "Linux gives processor figures";
    ASSERT_EQ(s->setClass(ZTSTATS_CPU, ZTSTATS_ON), (unsigned int)ZTSTATS_CPU);
    EXPECT_EQ(s->getClassMode(ZTSTATS_CLASS_CPU), (unsigned int)(ZTSTATS_CPU_SYS | ZTSTATS_CPU_IND));
    // The CPU switch is turned on before the class is opened.
    ztStats::enableHw(ZTSTATS_CPU);

    std::atomic<bool> stop(false), spinning(false);
    std::thread spinner([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(busy, &one);
        // The thread is bound to the processor before it reports that it is spinning, so its load
        // does not begin elsewhere.
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        spinning = true;
        // Volatile keeps the compiler from dropping the counting loop's work.
        volatile unsigned long long n = 0;
        while (!stop)
            n = n + 1;
    });
    while (!spinning)
        std::this_thread::yield();
    // Taken once the spinner runs and before the object opens. Together with the reading after the
    // close it encloses the measured time, so the two sets of shares agree closely but not
    // exactly.
    const Ticks before = readTicks();
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_EQ(s->open(ZTSTATS_CPU), (int)ZTSTATS_CPU);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Closing collects the figures, so they are complete before they are read below.
    ztStats::close(ZTSTATS_CPU);
    const double interval =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    const Ticks after = readTicks();
    // The spinner is stopped only after the last reading, so the processor stays busy for the
    // whole comparison.
    stop = true;
    spinner.join();

    const float *w = s->cpu.w;
    // The measured time is at least the sleep and at most the span the test timed around open and
    // close. A millisecond is allowed for rounding.
    EXPECT_GE(w[ZTSU_ELAPSED], 0.6f - 0.001f);
    EXPECT_LE(w[ZTSU_ELAPSED], interval + 0.001);
    // The machine: busy, idle and waiting make the whole interval.
    EXPECT_NEAR(w[ZTSU_BUSY] + w[ZTSU_IDLE] + w[ZTSU_WAIT], 100.0, 0.1);
    // Busy time is itself made up of user, kernel and interrupt time.
    EXPECT_NEAR(w[ZTSU_BUSY], w[ZTSU_USER] + w[ZTSU_KERNEL] + w[ZTSU_INTR], 0.1);
    double user = 0, idle = 0;
    shares(before, after, 64, &user, &idle);
    EXPECT_NEAR(w[ZTSU_USER], user, 5.0) << "the machine's user share";
    EXPECT_GT(w[ZTSU_CXT_SWITCHES], 0.0f) << "this process slept: it switched";
    EXPECT_GT(w[ZTSU_WORD11], 0.0f) << "reading the figures takes read calls";
    // Each processor: the spinning one near 100 % user, each as the test
    // saw it over the same interval.
    for (int n = 0; n < 64; n++) {
        // The per-processor groups follow each other by processor number. In a group, word 0 is
        // the user share, word 4 the idle share, and words 3 to 5 add up to the whole interval.
        const float *r = w + ZTSU_PER_CPU + ZTSU_CPU_WORDS * n;
        // Groups without a processor stay zero, so the sum of 100 percent is not asked of them.
        if (!before.present[n]) {
            EXPECT_EQ(r[0] + r[4], 0.0f) << "processor " << n << " does not exist";
            continue;
        }
        shares(before, after, n, &user, &idle);
        EXPECT_NEAR(r[0], user, 8.0) << "processor " << n;
        EXPECT_NEAR(r[4], idle, 8.0) << "processor " << n;
        EXPECT_NEAR(r[3] + r[4] + r[5], 100.0, 0.1) << "processor " << n;
    }
    // The spinning processor never idles; on a shared machine other
    // processes take some of its time, but user time stays most of it.
    const float *spun = w + ZTSU_PER_CPU + ZTSU_CPU_WORDS * busy;
    // The limits are uneven on purpose: another process can take user time from the spinner, but
    // it does not make the processor idle.
    EXPECT_LT(spun[4], 5.0f) << "the spinning processor's idle share";
    EXPECT_GT(spun[0], 50.0f) << "the spinning processor's user share";
    // The query of every processor's user share answers the same words.
    float users[64];
    ASSERT_EQ(s->query(ZTSTATS_CPUS_USER, users, sizeof users), (int)sizeof users);
    // The answer is packed by processor number, while the block holds the same words
    // ZTSU_CPU_WORDS apart.
    EXPECT_EQ(users[busy], w[ZTSU_PER_CPU + ZTSU_CPU_WORDS * busy]);
    ztStats::disableHw(ZTSTATS_CPU);
    ztMemory::checkDelete(s);
}

// An object that has only its CPU class open does not block another from opening. It is set aside,
// keeps collecting, and becomes the open object again once the other one closes.
TEST_F(StatsTest, AnObjectCollectingOnlyCPUFiguresStepsAside)
{
    NotifyCapture notes;
    ztStats *a = ztNewStats(nullptr), *b = ztNewStats(nullptr);
    a->setClass(ZTSTATS_CPU | ZTSTATS_GEOMETRY, ZTSTATS_ON);
    b->setClass(ZTSTATS_CPU | ZTSTATS_GEOMETRY, ZTSTATS_ON);
    ztStats::enableHw(ZTSTATS_CPU);
    // CPU is a's only open class here, which is the condition for being set aside.
    ASSERT_EQ(a->open(ZTSTATS_CPU), (int)ZTSTATS_CPU);
    // Another object opens and counts; its CPU class waits for a's.
    EXPECT_EQ(b->open(ZTSTATS_GEOMETRY | ZTSTATS_CPU), (int)ZTSTATS_GEOMETRY);
    EXPECT_EQ(ztGetCurStats(), b);
    EXPECT_EQ(ztCurGeomStats, &b->geom);
    // b became the open object, but the CPU pointer still leads to a, whose collection goes on.
    EXPECT_EQ(ztCurCPUStats, &a->cpu);
    EXPECT_EQ(ztStats::close(ZTSTATS_GEOMETRY), 0);
    EXPECT_EQ(ztGetCurStats(), a) << "a is the open object again";
    // a closes its CPU class while b is open: a's figures are collected.
    EXPECT_EQ(b->open(ZTSTATS_GEOMETRY), (int)ZTSTATS_GEOMETRY);
    // The call names no object: the CPU class it closes is a's, while the return value shows what
    // b still has open.
    EXPECT_EQ(ztStats::close(ZTSTATS_CPU), (int)ZTSTATS_GEOMETRY);
    EXPECT_GT(a->cpu.w[ZTSU_ELAPSED], 0.0f) << "a's figures are collected";
    EXPECT_EQ(a->getOpen(0xffff), 0u);
    EXPECT_EQ(ztCurCPUStats, nullptr);
    EXPECT_EQ(ztStats::close(ZTSTATS_GEOMETRY), 0);
    EXPECT_EQ(ztGetCurStats(), nullptr);
    // An object with more than the CPU class open is not set aside.
    a->open(ZTSTATS_CPU | ZTSTATS_GEOMETRY);
    // Now a has geometry open too, so b is refused. The count of one warning also shows that the
    // earlier openings passed without one.
    EXPECT_EQ(b->open(ZTSTATS_GEOMETRY), 0);
    EXPECT_EQ(notes.count(ZT_NFY_WARN), 1u);
    // Nor does one set aside outlive its destruction.
    ztStats::close(ZTSTATS_GEOMETRY);
    b->open(ZTSTATS_GEOMETRY);
    // a had only its CPU class left and was set aside by b's opening. Destroying it in that state
    // must also clear the CPU pointer that leads into it.
    ztMemory::checkDelete(a);
    EXPECT_EQ(ztCurCPUStats, nullptr);
    // With a gone there is no object to go back to, so none is open after this.
    ztStats::close(ZTSTATS_GEOMETRY);
    EXPECT_EQ(ztGetCurStats(), nullptr);
    ztStats::disableHw(ZTSTATS_CPU);
    ztMemory::checkDelete(b);
}

// Calls each listed C function with a null object and expects one warning that names the function,
// along with a neutral answer.
TEST_F(StatsTest, CInterfaceRefusesNullObjects)
{
    NotifyCapture notes;
    unsigned int tokens[] = {ZTSTATS_GSETS, 0};
    float buf[4];
    struct Call {
        const char *function;
        // Double can hold the int, unsigned and float answers alike, so one table serves all of
        // them.
        std::function<double()> call;
        double neutral;
    };
    // The neutral answer is 0 for masks, modes and actions, and -1 for several functions whose 0
    // could be a real result. Functions without a result are wrapped to return 0, so for them the
    // message is the actual check. The timestamp status is first cast to int so that its answer
    // compares as -1.
    const std::vector<Call> calls = {
        {"ztStatsClassMode", [] { return ztStatsClassMode(nullptr, 1, 1, 1); }, 0},
        {"ztGetStatsClassMode", [] { return ztGetStatsClassMode(nullptr, 1); }, 0},
        {"ztStatsAttr", [] { ztStatsAttr(nullptr, 8, 1); return 0; }, 0},
        {"ztGetStatsAttr", [] { return ztGetStatsAttr(nullptr, 8); }, -1},
        {"ztStatsClass", [] { return ztStatsClass(nullptr, 1, 1); }, 0},
        {"ztGetStatsClass", [] { return ztGetStatsClass(nullptr, 1); }, 0},
        {"ztGetStatsGfxPipeTimestampStatus",
         [] { return (double)(int)ztGetStatsGfxPipeTimestampStatus(nullptr, 1); }, -1},
        {"ztGetStatsNumGfxPipeTimestamp",
         [] { return ztGetStatsNumGfxPipeTimestamp(nullptr); }, -1},
        {"ztGetOpenStats", [] { return ztGetOpenStats(nullptr, 1); }, 0},
        {"ztOpenStats", [] { return ztOpenStats(nullptr, 1); }, 0},
        {"ztCollectGfxPipeStats", [] { return ztCollectGfxPipeStats(nullptr, 4); }, 0},
        {"ztResetStats", [] { ztResetStats(nullptr); return 0; }, 0},
        {"ztClearStats", [] { ztClearStats(nullptr, 1); return 0; }, 0},
        {"ztAccumulateStats", [] { ztAccumulateStats(nullptr, nullptr, 1); return 0; }, 0},
        {"ztAverageStats", [] { ztAverageStats(nullptr, nullptr, 1, 1); return 0; }, 0},
        {"ztCopyStats", [] { ztCopyStats(nullptr, nullptr, 1); return 0; }, 0},
        {"ztStatsCountGSet", [] { ztStatsCountGSet(nullptr, nullptr); return 0; }, 0},
        {"ztQueryStats", [&] { return ztQueryStats(nullptr, 2020, buf, 4); }, -1},
        {"ztMQueryStats", [&] { return ztMQueryStats(nullptr, tokens, buf, 4); }, -1},
        {"ztPrintStats", [] { return ztPrintStats(nullptr, 0xffff, 0, "", nullptr); }, 0},
    };
    for (const Call &c : calls) {
        // Emptied for every call, so the single message must come from this function.
        notes.clear();
        EXPECT_EQ(c.call(), c.neutral) << c.function;
        ASSERT_EQ(notes.messages().size(), 1u) << c.function;
        EXPECT_EQ(notes.messages()[0].text, std::string(c.function) + "() NULL ztStats*.");
        EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_USAGE);
    }
    ztStats *s = ztNewStats(nullptr);
    EXPECT_EQ(ztGetStatsClassType(), ztStats::getClassType());
    EXPECT_TRUE(s->isOfType(ztGetStatsClassType()));
    EXPECT_STREQ(ztGetStatsClassType()->getName(), "ztStats");
    EXPECT_EQ(ztStats::qv_getClassEnableMask(4), 0x10u);
    // Class number 0 stands for all classes and therefore gives the full mask.
    EXPECT_EQ(ztStats::qv_getClassEnableMask(0), 0xffffu);
    ztMemory::checkDelete(s);
}

} // namespace
