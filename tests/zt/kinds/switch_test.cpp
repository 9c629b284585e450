// Switches: the values a switch is given (or reads from its flux) choose
// the children a whole frame draws, pixel for pixel against plain OpenGL;
// and the value's bookkeeping.
#include "kinds.h"

#include <ztSwitch.h>

#include "support/gltest.h"

#include <GL/gl.h>

#include <functional>
#include <limits>

using frametest::Quad;
using walktest::Lines;
using zttest::NotifyCapture;

namespace {

// Child i of the switch is made from kQuads[i], so one index serves both the child list and the
// plain OpenGL reference. The x ranges do not touch (-3 to -1.5, -0.75 to 0.75, 1.5 to 3), which
// gives each child pixels of its own.
const std::vector<Quad> kQuads = {{-3.0f, -1.0f, -1.5f, 1.0f, 0.0f},
                                  {-0.75f, -1.0f, 0.75f, 1.0f, 0.0f},
                                  {1.5f, -1.0f, 3.0f, 1.0f, 0.0f}};

} // namespace

// One scene and one switch serve all the cases, which run in table order and build on the state
// the case before left behind.
TEST(SwitchPixels, ValuesChooseTheChildrenDrawn)
{
    frametest::startLibrary();
    ztChannel *chan = kinds::viewChannel();
    ztScene *scene = ztNewScene();
    ztSwitch *sw = ztNewSwitch();
    for (const Quad &q : kQuads)
        ztAddChild((ztGroup *)sw, (ztNode *)frametest::litGeode(q));
    ztAddChild((ztGroup *)scene, (ztNode *)sw);
    ztChanScene(chan, scene);
    ztFlux *flux = walktest::kept(new ztFlux(sizeof(float), 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The last number matches the count of children, while the highest index that draws is 2.
    const std::string bad5 = "3/1 ztSwitch::cull() Bad switch value 5 indexes out of range 0, 3\n";
    struct Case {
        const char *name;
        std::function<void()> set;
        std::vector<int> shown;
        Lines notices;
    };
    // A value that fits an int is cut toward zero: 2.7 gives child 2, -0.5 gives child 0. After
    // that -1 means all children and -2 none. The value 5 converts but finds no child, so it draws
    // nothing and leaves a notice; NaN, the infinities and 3e9 either way fit no int and draw
    // nothing silently.
    const Case cases[] = {
        {"2.7", [&] { ztSwitchVal(sw, 2.7f); }, {2}, {}},
        {"-1.0", [&] { ztSwitchVal(sw, -1.0f); }, {0, 1, 2}, {}},
        {"-2.0", [&] { ztSwitchVal(sw, -2.0f); }, {}, {}},
        {"5 of 3 children", [&] { ztSwitchVal(sw, 5.0f); }, {}, {bad5}},
        {"0.9", [&] { ztSwitchVal(sw, 0.9f); }, {0}, {}},
        {"-0.5 truncates to 0", [&] { ztSwitchVal(sw, -0.5f); }, {0}, {}},
        {"NaN", [&] { ztSwitchVal(sw, nan); }, {}, {}},
        {"+inf", [&] { ztSwitchVal(sw, inf); }, {}, {}},
        {"-inf", [&] { ztSwitchVal(sw, -inf); }, {}, {}},
        {"3e9", [&] { ztSwitchVal(sw, 3e9f); }, {}, {}},
        {"-3e9", [&] { ztSwitchVal(sw, -3e9f); }, {}, {}},
        {"flux holding 1", [&] {
             *static_cast<float *>(flux->getWritableData()) = 1.0f;
             flux->writeComplete();
             // The flux stays attached until the last case, so the ztSwitchVal calls in between
             // write into it rather than into the switch alone. Moving a case across this point
             // changes which path it tests.
             ztSwitchValFlux(sw, flux);
         }, {1}, {}},
        {"value written into the flux", [&] { ztSwitchVal(sw, 2.0f); }, {2}, {}},
        {"flux holding NaN", [&] { ztSwitchVal(sw, nan); }, {}, {}},
        {"flux holding -1", [&] { ztSwitchVal(sw, -1.0f); }, {0, 1, 2}, {}},
        {"flux detached keeps -1", [&] { ztSwitchValFlux(sw, NULL); }, {0, 1, 2}, {}},
    };
    for (const Case &c : cases) {
        c.set();
        // The capture opens after the value is set, so only notices raised while the frame runs
        // are compared. A bad index is reported by the cull, not by the setter.
        NotifyCapture cap(ZT_NFY_NOTICE);
        const std::vector<uint32_t> shown = kinds::frame();
        EXPECT_NO_GL_ERROR(c.name);
        EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), c.notices) << c.name;
        std::vector<Quad> chosen;
        for (int i : c.shown)
            chosen.push_back(kQuads[(size_t)i]);
        // An empty list gives a reference without quads, so a child drawn by mistake shows up as
        // differing pixels.
        const std::vector<uint32_t> plain = kinds::plain(chosen);
        std::string first;
        // The message is built only after the comparison has run and failed, so the text that
        // differ puts into first is there to be printed.
        EXPECT_EQ(kinds::differ(shown, plain, &first), 0u) << c.name << ": " << first;
    }
}

// The switch holds the float it was given in fval and the index made from it in val; the steps
// follow both as a flux takes over and is removed again.
TEST(SwitchValues, BookkeepingOfTheValueAndItsFlux)
{
    walktest::configure();
    ztSwitch *sw = ztNewSwitch();
    EXPECT_EQ(ztGetSwitchVal(sw), -1.0f);
    EXPECT_EQ(sw->val, ZTSW_ALL);
    // Setting the same value twice dirties once.
    sw->nb_clean(ztNode::DIRTY_BITS, NULL);
    ztSwitchVal(sw, 1.5f);
    EXPECT_NE(sw->flags & ztNode::BOUND_DIRTY, 0u);
    // Without this second cleaning the flag raised by the first call would still be set, and the
    // repeated call could not be judged.
    sw->nb_clean(ztNode::DIRTY_BITS, NULL);
    ztSwitchVal(sw, 1.5f);
    EXPECT_EQ(sw->flags & ztNode::BOUND_DIRTY, 0u);
    EXPECT_EQ(sw->val, 1);

    // With a flux: the value goes into the flux, fval keeps the old one.
    ztFlux *flux = walktest::kept(new ztFlux(sizeof(float), 1));
    *static_cast<float *>(flux->getWritableData()) = 0.0f;
    flux->writeComplete();
    EXPECT_EQ(ztSwitchValFlux(sw, flux), 0);
    EXPECT_EQ(ztGetSwitchValFlux(sw), flux);
    EXPECT_EQ(ztMemory::getRef(flux), 1);
    // 2.25 differs from the 0 first put in the flux and from the 1.5 in fval, so each read shows
    // which place it came from.
    ztSwitchVal(sw, 2.25f);
    EXPECT_EQ(ztGetSwitchVal(sw), 2.25f);
    EXPECT_EQ(sw->fval, 1.5f);
    // Detaching brings the flux's last value into the switch: 2.25 is still answered afterwards
    // and val becomes 2.
    EXPECT_EQ(ztSwitchValFlux(sw, NULL), 0);
    EXPECT_EQ(ztMemory::getRef(flux), 0);
    EXPECT_EQ(ztGetSwitchVal(sw), 2.25f);
    EXPECT_EQ(sw->val, 2);

    // A flux too small for a float is refused.
    ztFlux *small = walktest::kept(new ztFlux(2, 1));
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztSwitchValFlux(sw, small), -1);
    EXPECT_EQ(cap.lines(),
              Lines{"2/1 ztSwitchValFlux() Flux data of 2 bytes holds no float value."});
    EXPECT_EQ(ztGetSwitchValFlux(sw), nullptr);

    // Every value maps to an index, never through an undefined conversion.
    const struct {
        // The large values sit on both sides of the int limits. 2147483520 is the greatest float
        // below 2^31 and converts; 2^31 itself is one too many. -2^31 is exactly INT_MIN, and
        // -2147483904 is the next float below it.
        float v;
        int index;
    } values[] = {{2.7f, 2}, {-1.0f, -1}, {-2.0f, -2}, {-2.9f, -2}, {-0.99f, 0},
                  {2147483520.0f, 2147483520}, {2147483648.0f, ZTSW_NONE},
                  {-2147483648.0f, INT_MIN}, {-2147483904.0f, ZTSW_NONE},
                  {std::numeric_limits<float>::quiet_NaN(), ZTSW_NONE}};
    for (const auto &v : values)
        EXPECT_EQ(ztSwitch::zt_toIndex(v.v), v.index) << v.v;
}

TEST(SwitchWalks, TraversalModesChooseTheChildren)
{
    // The application walk follows the value, every child with
    // ZTTRAV_SW_ALL and none with another mode; a stopping child ends it
    // without the switch's post-callback.
    walktest::configure();
    ztSwitch *sw = ztNewSwitch();
    ztNodeName((ztNode *)sw, "sw");
    for (const char *n : {"a", "b", "c"}) {
        ztGroup *g = ztNewGroup();
        ztNodeName((ztNode *)g, n);
        ztNodeTravFuncs((ztNode *)g, ZTTRAV_APP, walktest::logPre, NULL);
        ztAddChild((ztGroup *)sw, (ztNode *)g);
    }
    // Only the switch logs a post-callback, so "sw post" in the list proves that its walk ran to
    // the end.
    ztNodeTravFuncs((ztNode *)sw, ZTTRAV_APP, NULL, walktest::logPost);
    sw->nb_clean(ztNode::DIRTY_BITS, NULL);
    ztTraverser trav;
    const struct {
        // The mode can outrank the value: ZTTRAV_SW_ALL visits all three children though -2
        // selects none, and 0x2000 visits none though -1 selects all.
        unsigned int mode;
        float val;
        Lines visits;
        int answer;
    } cases[] = {
        {ZTTRAV_SW_CUR, 1, {"b pre", "sw post"}, ZTTRAV_NEXT},
        {ZTTRAV_SW_CUR, -1, {"a pre", "b pre", "c pre", "sw post"}, ZTTRAV_NEXT},
        {ZTTRAV_SW_ALL, -2, {"a pre", "b pre", "c pre", "sw post"}, ZTTRAV_NEXT},
        {0x2000, -1, {"sw post"}, ZTTRAV_NEXT},
        {ZTTRAV_SW_CUR, 7, {"sw post"}, ZTTRAV_NEXT},
    };
    for (const auto &c : cases) {
        walktest::visits.clear();
        trav.mode = c.mode;
        ztSwitchVal(sw, c.val);
        EXPECT_EQ(sw->app(&trav), c.answer) << c.mode << " " << c.val;
        EXPECT_EQ(walktest::visits, c.visits) << c.mode << " " << c.val;
    }
    walktest::setAnswers("b", {ZTTRAV_STOP, ZTTRAV_NEXT});
    walktest::visits.clear();
    // The last case left the value 7, which selects no child, so the walk reaches b only through
    // this mode. As b is the middle child, the log shows a visited and c left out.
    trav.mode = ZTTRAV_SW_ALL;
    EXPECT_EQ(sw->app(&trav), ZTTRAV_STOP);
    EXPECT_EQ(walktest::visits, (Lines{"a pre", "b pre"}));
}
