// The level-of-detail node: its settings and copies, the evaluation's
// worked cases and a sweep of eye distances against numpy, the children
// each walk visits, and the cull's cross-fades with every push popped once,
// also when a child ends the walk.
#include "zt/lod/lodtest.h"

#include <ztCuller.h>
#include <ztFlux.h>

#include "support/notifycapture.h"

#include <climits>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

ztFlux *newFlux()
{
    ztFlux *f = new ztFlux(sizeof(float), ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztMemory::ref(f);
    const float zero = -5.0f;
    f->initData(&zero);
    return f;
}

float fluxValue(ztFlux *f) { return *static_cast<float *>(f->getCurData()); }

ztLOD *lodOf(std::initializer_list<float> ranges, int nChildren)
{
    ztLOD *lod = ztNewLOD();
    int i = 0;
    for (float r : ranges)
        lod->nb_setRange(i++, r);
    for (int c = 0; c < nChildren; c++)
        lod->nb_addChild(ztNewGroup());
    return lod;
}

} // namespace

// Ranges, transitions, fluxes and states: the setters' rules, the
// getters' refusals, clones and the references they hold.
TEST(LOD, SettingsCopiesAndReferences)
{
    zttest::startLibrary();
    ztLOD *lod = lodOf({}, 5);
    EXPECT_STREQ(ztLOD::getClassType()->getName(), "ztLOD");
    EXPECT_TRUE(lod->isOfType(ztGroup::getClassType()));
    EXPECT_EQ(lod->nb_getNumTransitions(), 1);
    lod->nb_setRange(2, 7.0f); // entries skipped over read 0
    EXPECT_EQ(lod->nb_getNumRanges(), 3);
    EXPECT_EQ(lod->nb_getRange(0), 0.0f);
    EXPECT_EQ(lod->nb_getRange(2), 7.0f);
    lod->nb_setTransition(2, 1.0f);
    lod->nb_setTransition(-1, 3.0f); // every entry and the default
    EXPECT_EQ(lod->nb_getNumTransitions(), 3);
    for (int i : {0, 1, 2, 4, 5, -3})
        EXPECT_EQ(lod->nb_getTransition(i), 3.0f) << i;

    struct Bad {
        const char *what;
        std::function<bool()> neutral;
        const char *text;
    } bad[] = {
        {"range -1", [&] { return lod->nb_getRange(-1) == -1.0f; }, "ztGetLODRange: Bad index -1."},
        {"range 3", [&] { return lod->nb_getRange(3) == -1.0f; }, "ztGetLODRange: Bad index 3."},
        {"transition 6", [&] { return lod->nb_getTransition(6) == -1.0f; },
         "ztGetLODTransition: Bad index 6."},
        {"flux 0", [&] { return lod->nb_getRangeFlux(0) == NULL; },
         "ztGetLODRangeFlux: Bad index 0."},
    };
    for (const Bad &b : bad) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(b.neutral()) << b.what;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{std::string("2/1 ") + b.text}) << b.what;
    }
    // The setters take indexes 0 to 2^16 - 1 and refuse the others at once
    // with the same warning, changing nothing (a huge index would grow a
    // list to the size of the address space).
    ztFlux *spare = newFlux();
    const struct {
        std::function<void()> set;
        const char *text;
    } badSets[] = {
        {[&] { lod->nb_setRange(-1, 9.0f); }, "ztLODRange: Bad index -1."},
        {[&] { lod->nb_setRange(65536, 9.0f); }, "ztLODRange: Bad index 65536."},
        {[&] { ztLODRange(lod, INT_MAX, 5.0f); }, "ztLODRange: Bad index 2147483647."},
        {[&] { lod->nb_setTransition(-2, 8.0f); }, "ztLODTransition: Bad index -2."},
        {[&] { lod->nb_setTransition(INT_MIN, 8.0f); }, "ztLODTransition: Bad index -2147483648."},
        {[&] { ztLODTransition(lod, INT_MAX, 1.0f); }, "ztLODTransition: Bad index 2147483647."},
        {[&] { lod->nb_setTransition(1 << 28, 8.0f); }, "ztLODTransition: Bad index 268435456."},
        {[&] { lod->nb_setRangeFlux(-1, spare); }, "ztLODRangeFlux: Bad index -1."},
        {[&] { ztLODRangeFlux(lod, 1 << 28, spare); }, "ztLODRangeFlux: Bad index 268435456."},
    };
    for (const auto &b : badSets) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        b.set();
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{std::string("2/1 ") + b.text});
        EXPECT_EQ(lod->nb_getNumRanges(), 3) << b.text;
        EXPECT_EQ(lod->nb_getNumTransitions(), 3) << b.text;
        EXPECT_EQ(lod->nb_getTransition(4), 3.0f) << b.text;
        EXPECT_EQ(lod->nb_getNumRangeFluxes(), 0) << b.text;
        EXPECT_EQ(spare->getRef(), 1) << b.text;
    }
    EXPECT_EQ(ztMemory::unrefDelete(spare), 1);
    {
        ztLOD *wide = lodOf({}, 1);
        NotifyCapture cap(ZT_NFY_DEBUG);
        wide->nb_setRange(65535, 4.0f);
        wide->nb_setTransition(65535, 2.0f);
        wide->nb_setRangeFlux(65535, NULL);
        EXPECT_TRUE(cap.lines(ZT_NFY_DEBUG).empty());
        EXPECT_EQ(wide->nb_getNumRanges(), 65536);
        EXPECT_EQ(wide->nb_getRange(65535), 4.0f);
        EXPECT_EQ(wide->nb_getNumTransitions(), 65536);
        EXPECT_EQ(wide->nb_getNumRangeFluxes(), 65536);
    }

    // References: a state and fluxes are held while set, also by clones;
    // replaced ones are released.
    ztLODState *state = ztNewLODState();
    ztFlux *f0 = newFlux(), *f1 = newFlux();
    lod->nb_setLODState(state);
    lod->nb_setRangeFlux(1, f0);
    EXPECT_EQ(lod->nb_getNumRangeFluxes(), 2);
    EXPECT_EQ(lod->nb_getRangeFlux(0), nullptr);
    EXPECT_EQ(state->getRef(), 1);
    EXPECT_EQ(f0->getRef(), 2);
    ztLOD *clone = static_cast<ztLOD *>(lod->nb_clone(0));
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->isExactType(ztLOD::getClassType()));
    EXPECT_EQ(clone->nb_getNumChildren(), 5);
    EXPECT_EQ(clone->nb_getRange(2), 7.0f);
    EXPECT_EQ(clone->nb_getTransition(1), 3.0f);
    EXPECT_EQ(clone->nb_getLODState(), state);
    EXPECT_EQ(state->getRef(), 2);
    EXPECT_EQ(f0->getRef(), 3);
    lod->nb_setRangeFlux(1, f1);
    lod->nb_setLODState(NULL);
    EXPECT_EQ(f0->getRef(), 2);
    EXPECT_EQ(f1->getRef(), 2);
    EXPECT_EQ(state->getRef(), 1);
    EXPECT_EQ(lod->nb_getLODState(), nullptr);

    // Flattening moves the centre, not the ranges.
    ztMatrix m;
    ztMakeTransMat(&m, 1, 2, 3);
    ztTraverser trav;
    trav.zt_pushMStack();
    trav.zt_preMultMStack(m);
    lod->nb_flatten(&trav);
    ztVec3 c;
    lod->nb_getCenter(c);
    EXPECT_EQ(c, ztVec3(1, 2, 3));
    EXPECT_EQ(lod->nb_getRange(2), 7.0f);
}

// The worked cases: a channel whose squared range multiplier is 1, not
// stressed, its LOD state neutral, and a LOD without a state; then range
// scale and a LOD state.
TEST(LOD, WorkedCases)
{
    zttest::startLibrary();
    zttest::withMultisample(true);
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->nb_setLODAttr(ZTCHANLOD_FOV_WEIGHT, 0.0f);
    ztLOD *two = lodOf({0, 10, 20}, 2);
    ztLOD *one = lodOf({5, 10}, 1);
    ztLOD *capped = lodOf({0, 2, 100}, 2);
    capped->nb_setTransition(-1, 10.0f);
    ztFlux *f0 = newFlux(), *f1 = newFlux();
    two->nb_setRangeFlux(0, f0);
    two->nb_setRangeFlux(1, f1);
    const float none = -5.0f; // flux left alone
    struct Case {
        const char *what;
        ztLOD *lod;
        float fade, d, want, flux0, flux1;
    } cases[] = {
        {"5 without fade", two, 0, 5, 0.0f, 0.5f, none},
        {"15 without fade", two, 0, 15, 1.0f, none, 0.5f},
        {"exactly 10", two, 0, 10, 1.0f, none, 0.0f},
        {"20", two, 0, 20, -1.0f, none, none},
        {"25", two, 0, 25, -1.0f, none, none},
        {"9.75 fading", two, 1, 9.75f, 0.25f, 0.975f, 0.0f},
        {"10.25 fading", two, 1, 10.25f, 0.75f, 1.0f, 0.025f},
        {"0 fading", two, 1, 0, 0.0f, 0.0f, none},
        {"20.2 fading", two, 1, 20.2f, 1.7f, none, none},
        {"4.8 fading in", one, 1, 4.8f, -0.7f, none, none},
        {"4.4 too near", one, 1, 4.4f, -1.0f, none, none},
        {"capped zone starts at 1", capped, 1, 1.0f, 0.0f, none, none},
        {"capped zone middle", capped, 1, 1.5f, 0.25f, none, none},
        {"capped zone ends at 3", capped, 1, 3.0f, 1.0f, none, none},
    };
    for (const Case &c : cases) {
        f0->initData(&none);
        f1->initData(&none);
        chan->nb_setLODAttr(ZTCHANLOD_FADE_RANGE, c.fade);
        zttest::eyeAt(chan, c.d);
        EXPECT_NEAR(ztEvaluateLOD(c.lod, chan, NULL), c.want, 1e-5) << c.what;
        EXPECT_NEAR(fluxValue(f0), c.flux0, 1e-5) << c.what;
        EXPECT_NEAR(fluxValue(f1), c.flux1, 1e-5) << c.what;
    }

    // Range scale 2 doubles every distance; a state whose range scale is
    // 0.5 halves it back. The offset matrix moves the centre.
    chan->nb_setLODAttr(ZTCHANLOD_FADE_RANGE, 0.0f);
    chan->nb_setLODAttr(ZTCHANLOD_RANGE_SCALE, 2.0f);
    zttest::eyeAt(chan, 6.0f);
    EXPECT_EQ(ztEvaluateLOD(two, chan, NULL), 1.0f);
    ztLODState *half = ztNewLODState();
    half->nb_setAttr(ZTLODSTATE_RANGE_SCALE, 0.5f);
    two->nb_setLODState(half);
    EXPECT_EQ(ztEvaluateLOD(two, chan, NULL), 0.0f);
    zttest::eyeAt(chan, 12.0f);
    EXPECT_EQ(ztEvaluateLOD(two, chan, NULL), 1.0f);
    ztMatrix m;
    ztMakeTransMat(&m, 0, -8, 0);
    EXPECT_EQ(ztEvaluateLOD(two, chan, &m), 0.0f);
    // From the channel's list when the LOD has none of its own; a NULL
    // entry gives none.
    two->nb_setLODState(NULL);
    ztList *list = new ztList(4, 2);
    list->add(NULL);
    list->add(half);
    chan->nb_setLODStateList(list);
    two->nb_setLODStateIndex(1);
    EXPECT_EQ(ztEvaluateLOD(two, chan, NULL), 1.0f); // 12 as 12
    two->nb_setLODStateIndex(0);
    EXPECT_EQ(ztEvaluateLOD(two, chan, NULL), -1.0f); // 12 as 24

    // Fewer than two ranges show nothing; a NULL channel warns.
    EXPECT_EQ(ztEvaluateLOD(lodOf({3}, 1), chan, NULL), -1.0f);
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_EQ(ztEvaluateLOD(two, NULL, NULL), -1.0f);
    EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{"2/1 ztEvaluateLOD() NULL ztChannel*."});
}

// Eye distances swept finely, with a neutral channel (range scale 1.5)
// and with LOD states that act: numpy's evaluation agrees, the answer is
// continuous and climbs from b - 1 through b - 0.5 to b at each boundary.
TEST(LOD, SweepAgreesWithNumpyAndClimbs)
{
    zttest::startLibrary();
    zttest::withMultisample(true);
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->nb_setLODAttr(ZTCHANLOD_FOV_WEIGHT, 0.0f);
    chan->nb_setLODAttr(ZTCHANLOD_FADE_RANGE, 2.0f);
    ztLOD *lod = lodOf({1, 10, 18, 40, 41}, 4);
    lod->nb_setTransition(0, 2.0f);
    lod->nb_setTransition(1, 3.0f);
    lod->nb_setTransition(2, 1.0f);
    lod->nb_setTransition(-2, 0.0f);

    const float activeAttrs[10] = {0.25f, 0.8f, 0.5f, 1.5f, 0, 1, 1, 0, 0.1f, 0.9f};
    ztLODState *active = ztNewLODState();
    for (int k = 0; k < 10; k++)
        active->nb_setAttr(k, activeAttrs[k]);
    struct Setup {
        const char *name;
        float scale;
        ztLODState *own;   // the LOD's state
        ztLODState *chanState;
    } setups[] = {{"neutral", 1.5f, NULL, NULL},
                  {"own-state", 1.5f, active, NULL},
                  {"channel-state", 1.0f, NULL, active}};
    std::ostringstream in;
    for (const Setup &s : setups) {
        chan->nb_setLODAttr(ZTCHANLOD_RANGE_SCALE, s.scale);
        ztLODState *neutral = ztNewLODState();
        chan->nb_setLODState(s.chanState ? s.chanState : neutral);
        lod->nb_setLODState(s.own);
        const bool used = s.own || s.chanState;
        in << "eval " << s.name << " 2 " << s.scale << ' ' << s.scale << " 1 ";
        if (used)
            for (float a : activeAttrs)
                in << a << ' ';
        else
            in << "- ";
        in << "1 10 18 40 41 ; 2 3 1 ; 1\n";
        for (int i = 0; i < 6000; i++) {
            const float d = 0.01f * (float)i;
            zttest::eyeAt(chan, d);
            in << "sample " << s.name << ' ' << d << ' ' << ztEvaluateLOD(lod, chan, NULL) << '\n';
        }
    }
    const std::string out = zttest::oracle(in.str());
    for (const Setup &s : setups)
        EXPECT_NE(out.find(std::string("ok ") + s.name + "\n"), std::string::npos) << out;
}

namespace {

// Records, for each child culled, the multisample mask in force.
struct Seen {
    std::vector<std::pair<int, float>> culled;
    int stopAt = -1;
    int lodPost = 0;
};
Seen seen;

int childCull(ztTraverser *trav, void *data)
{
    const int i = (int)(intptr_t)data;
    _ztCuller *culler = static_cast<_ztCuller *>(trav);
    seen.culled.push_back({i, culler->zt_getModeState().msMask});
    return i == seen.stopAt ? ZTTRAV_STOP : ZTTRAV_NEXT;
}

int lodPost(ztTraverser *, void *)
{
    seen.lodPost++;
    return ZTTRAV_NEXT;
}

} // namespace

// The cull draws the picked child, or both children of a transition zone
// under complementary masks; a child that ends the walk leaves the
// culler's mode and sort stacks as they were, and the LOD's post-cull
// callback runs once.
TEST(LOD, CullFadesAndUnwinds)
{
    zttest::startLibrary();
    zttest::withMultisample(true);
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->nb_setLODAttr(ZTCHANLOD_FOV_WEIGHT, 0.0f);
    chan->nb_setLODAttr(ZTCHANLOD_FADE_RANGE, 1.0f);
    ztLOD *lod = lodOf({0, 10, 20}, 2);
    for (int i = 0; i < 2; i++) {
        ztNode *child = lod->nb_getChild(i);
        child->nb_setTravFuncs(ZTTRAV_CULL, childCull, NULL);
        child->nb_setTravData(ZTTRAV_CULL, (void *)(intptr_t)i);
        ztSphere s;
        s.center.set(0, 0, 0);
        s.radius = 1000;
        child->nb_setBound(&s, ZTNODE_BOUND_STATIC);
    }
    lod->nb_setTravFuncs(ZTTRAV_CULL, NULL, lodPost);
    lod->nb_clean(ztNode::DIRTY_BITS, NULL);
    _ztCuller *culler = chan->zt_getCuller();
    culler->setChans(chan, chan);
    struct Case {
        const char *what;
        float d;
        int stopAt;
        std::vector<std::pair<int, float>> want;
        int answer;
    } cases[] = {
        {"child 0", 5, -1, {{0, 1.0f}}, ZTTRAV_NEXT},
        {"9.75", 9.75f, -1, {{0, -0.25f}, {1, 0.25f}}, ZTTRAV_NEXT},
        {"10.25", 10.25f, -1, {{0, -0.75f}, {1, 0.75f}}, ZTTRAV_NEXT},
        {"20.2", 20.2f, -1, {{1, -0.7f}}, ZTTRAV_NEXT},
        {"beyond", 30, -1, {}, ZTTRAV_NEXT},
        {"outgoing stops", 9.75f, 0, {{0, -0.25f}}, ZTTRAV_STOP},
        {"incoming stops", 9.75f, 1, {{0, -0.25f}, {1, 0.25f}}, ZTTRAV_STOP},
    };
    for (const Case &c : cases) {
        zttest::eyeAt(chan, c.d);
        seen = Seen();
        seen.stopAt = c.stopAt;
        culler->zt_setRoot(lod);
        const _ztModeState before = culler->zt_getModeState();
        EXPECT_EQ(lod->nb_cull(1, 0, culler), c.answer) << c.what;
        ASSERT_EQ(seen.culled.size(), c.want.size()) << c.what;
        for (size_t k = 0; k < c.want.size(); k++) {
            EXPECT_EQ(seen.culled[k].first, c.want[k].first) << c.what;
            EXPECT_NEAR(seen.culled[k].second, c.want[k].second, 1e-5) << c.what;
        }
        EXPECT_EQ(seen.lodPost, 1) << c.what;
        EXPECT_EQ(culler->zt_getModeState().msMask, before.msMask) << c.what;
        EXPECT_EQ(culler->path.getNum(), 1) << c.what;
    }
}

namespace {

std::vector<int> visits;
int appVisit(ztTraverser *, void *data)
{
    visits.push_back((int)(intptr_t)data);
    return ZTTRAV_NEXT;
}

float userAnswer;
float userEval(ztLOD *, ztChannel *, ztMatrix *) { return userAnswer; }

} // namespace

// The application and generic walks choose children by the LOD field of
// their mode; the application's own evaluation is used as it answers
// (truncated), one that is no number as -1; without a channel the
// range-zero rule stands for the evaluation.
TEST(LOD, WalksChooseChildrenByMode)
{
    zttest::startLibrary();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->nb_setLODAttr(ZTCHANLOD_FOV_WEIGHT, 0.0f);
    ztLOD *lod = lodOf({0, 10, 20, 30}, 3);
    for (int i = 0; i < 3; i++) {
        ztNode *child = lod->nb_getChild(i);
        child->nb_setTravFuncs(ZTTRAV_APP, appVisit, NULL);
        child->nb_setTravData(ZTTRAV_APP, (void *)(intptr_t)i);
    }
    lod->nb_clean(ztNode::DIRTY_BITS, NULL);
    struct Case {
        const char *what;
        unsigned int mode;
        bool channel;
        float d;
        bool user;
        float answer;
        std::vector<int> app, generic;
    } cases[] = {
        {"eval at 15", ZTTRAV_LOD_EVAL, true, 15, false, 0, {1, 0}, {0}},
        {"eval at 5", ZTTRAV_LOD_EVAL, true, 5, false, 0, {0, 0}, {0}},
        {"eval beyond", ZTTRAV_LOD_EVAL, true, 50, false, 0, {0}, {0}},
        {"eval, no channel", ZTTRAV_LOD_EVAL, false, 15, false, 0, {0, 0}, {0}},
        {"zero", ZTTRAV_LOD_ZERO, true, 15, false, 0, {0}, {0}},
        {"every", ZTTRAV_LOD_EVERY, true, 15, false, 0, {0, 1, 2}, {0, 1, 2}},
        {"none", 0x30000, true, 15, false, 0, {}, {}},
        {"user 2.6", ZTTRAV_LOD_EVAL, true, 5, true, 2.6f, {2, 0}, {0}},
        {"user NaN", ZTTRAV_LOD_EVAL, true, 5, true, NAN, {0}, {0}},
        {"user huge", ZTTRAV_LOD_EVAL, true, 5, true, 1e30f, {0}, {0}},
    };
    for (const Case &c : cases) {
        zttest::eyeAt(chan, c.d);
        userAnswer = c.answer;
        lod->nb_setUserEvalFunc(c.user ? userEval : NULL);
        ztTraverser trav;
        trav.mode = c.mode;
        trav.chan = c.channel ? chan : NULL;
        visits.clear();
        EXPECT_EQ(lod->app(&trav), ZTTRAV_NEXT) << c.what;
        EXPECT_EQ(visits, c.app) << c.what;
        visits.clear();
        trav.preNodeFunc = [](ztTraverser *t) {
            if (t->node != NULL && t->node->nb_getNumParents() > 0)
                visits.push_back(t->node->nb_getParent(0)->nb_searchChild(t->node));
            return ZTTRAV_NEXT;
        };
        EXPECT_EQ(lod->nb_traverse(&trav), ZTTRAV_NEXT) << c.what;
        EXPECT_EQ(visits, c.generic) << c.what;
        EXPECT_EQ(ztPickChildLOD(lod, &trav),
                  c.user ? (std::isfinite(c.answer) ? c.answer : -1.0f)
                         : (c.channel ? ztEvaluateLOD(lod, chan, NULL) : 0.0f))
            << c.what;
    }
}
