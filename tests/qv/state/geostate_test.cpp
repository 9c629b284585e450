// Geometry states as data: every token set, read, inherited and combined;
// attribute ownership; comparison, copy, print; the C interface's checks.
// A context state exists (its construction sends nothing to OpenGL), so
// the values in force can be read; no window is needed.
#include "statetest.h"

#include "qv/runtime/printed.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using zttest::Held;
using zttest::NotifyCapture;
using zttest::StandInAttrs;
using zttest::TestAttr;

namespace {

// In each row value and global differ, so a getter that answers from the wrong state returns the
// other number and the check fails. A new row has to keep the two apart.
struct ModeCase {
    unsigned long long token;
    int value;  // what the geometry state sets
    int global; // what the global state holds
};

// Every enable and mode token.
const ModeCase kModes[] = {
    {ZTSTATE_ENLIGHTING, 1, 0},         {ZTSTATE_ENTEXTURE, 1, 0},
    {ZTSTATE_ENFOG, 1, 0},              {ZTSTATE_ENCOLORTABLE, 1, 0},
    {ZTSTATE_ENWIREFRAME, 1, 0},        {ZTSTATE_ENHIGHLIGHTING, 0, 1},
    {ZTSTATE_ENLPOINTSTATE, 1, 0},      {ZTSTATE_ENTEXGEN, 1, 0},
    {ZTSTATE_ENTEXMAT, 0, 1},           {ZTSTATE_ENTEXLOD, 1, 0},
    {ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE, ZTTR_OFF},
    {ZTSTATE_ALPHAFUNC, GL_GREATER, GL_ALWAYS},
    {ZTSTATE_ANTIALIAS, ZTAA_SMOOTH, ZTAA_OFF},
    {ZTSTATE_CULLFACE, ZTCF_BACK, ZTCF_FRONT},
    {ZTSTATE_DECAL, ZTDECAL_LAYER | (2 << ZTDECAL_LAYER_SHIFT), ZTDECAL_OFF},
    {ZTSTATE_SHADEMODEL, ZTSM_FLAT, ZTSM_GOURAUD},
};

// Every attribute token but LIGHTS (an array, tested on its own).
const unsigned long long kAttrs[] = {
    ZTSTATE_FRONTMTL,   ZTSTATE_TEXTURE, ZTSTATE_TEXENV,      ZTSTATE_COLORTABLE,
    ZTSTATE_BACKMTL,    ZTSTATE_FOG,     ZTSTATE_LIGHTMODEL,  ZTSTATE_HIGHLIGHT,
    ZTSTATE_LPOINTSTATE, ZTSTATE_TEXGEN, ZTSTATE_TEXMAT,      ZTSTATE_TEXLOD,
    ZTSTATE_DECAL_PLANE};

// Each test runs with one live context state, whose global geometry state is reached through
// global_. standIns_ is a member, so it is built before SetUp and destroyed after TearDown, and
// thus covers the creation and the deletion of state_.
class GeoStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests can run in one process, so start-up is done by whichever comes first and
        // skipped by the rest.
        if (!qvIsInited())
            qvInit();
        state_ = ztNewState(NULL);
        // Creating the context state is what makes ztCurGState non-null, so it is read after that
        // call. The copy is not refreshed: once a test deletes state_, ztCurGState is null but
        // global_ still has its old pointer.
        global_ = ztCurGState;
    }
    void TearDown() override
    {
        // A test that deletes the context state itself sets state_ to null, which keeps it from
        // being deleted a second time here.
        if (state_)
            qvDelete(state_);
    }
    ztState *state_ = nullptr;
    ztGeoState *global_ = nullptr;
    StandInAttrs standIns_;
};

// Written by the materialSetSide hook. The hook is a plain function pointer, so its lambda cannot
// capture a local and the result has to live at file scope.
int sideTold = 0;

// Puts a value straight into a field of the global state instead of going through setMode. The
// token's kind picks the setter and the width: enables are narrowed to a byte, other modes to 16
// bits.
void setGlobalMode(ztGeoState *g, unsigned long long t, int v)
{
    int b = qvTokenBit(t);
    if (qvTokens[b].kind == QV_TOK_ENABLE)
        qvSetEnable(g, b, (unsigned char)v);
    else
        qvSetModeField(g, b, (unsigned short)v);
}

} // namespace

// Takes one token at a time through unset, set and inherited again, with two new geometry states
// per token so that no mask bits carry over from the previous round.
TEST_F(GeoStateTest, ModeTokensSetGetInheritAndCombine)
{
    for (const ModeCase &c : kModes) {
        SCOPED_TRACE(qvTokens[qvTokenBit(c.token)].name);
        setGlobalMode(global_, c.token, c.global);
        ztGeoState *g = ztNewGState(NULL), *other = ztNewGState(NULL);

        // Not set: the global value is in force, nothing combines.
        EXPECT_EQ(g->getCurMode(c.token), c.global);
        // Combining looks at the two states given and not at the global one: the global value was
        // just stored, yet with neither state setting the token the answer is -1.
        EXPECT_EQ(g->getCombinedMode(c.token, other), -1);
        EXPECT_NE(g->getInherit() & c.token, 0u);

        g->setMode(c.token, c.value);
        // Equality, not a bit test: setting one mode must mark that token and nothing else.
        EXPECT_EQ(g->modifiedMask, c.token);
        EXPECT_EQ(g->getMode(c.token), c.value);
        EXPECT_EQ(g->getCurMode(c.token), c.value);
        EXPECT_EQ(g->getInherit() & c.token, 0u);
        // The other state does not set the token, so the value comes from the state passed as the
        // argument.
        EXPECT_EQ(other->getCombinedMode(c.token, g), c.value);
        // The second state gets a different value from the first, otherwise the next check could
        // not tell whose value won.
        other->setMode(c.token, c.global);
        EXPECT_EQ(g->getCombinedMode(c.token, other), c.value) << "own value first";

        // Inheriting again keeps the stored value but answers the global one.
        g->setInherit(c.token);
        EXPECT_EQ(g->getMode(c.token), c.value);
        EXPECT_EQ(g->getCurMode(c.token), c.global);
        // This value comes from the other state, which was set to c.global above. It does not come
        // from the global state, since combining two unset states gave -1.
        EXPECT_EQ(g->getCombinedMode(c.token, other), c.global);
        qvDelete(g);
        qvDelete(other);
    }
}

// Values wider than their field lose the upper bits. An enable keeps 8 bits, so 0x101 becomes
// 0x01; the decal mode keeps 16, so 0x10007 becomes 0x0007.
TEST_F(GeoStateTest, ModesAreStoredAsByteAndHalfWord)
{
    ztGeoState *g = ztNewGState(NULL);
    g->setMode(ZTSTATE_ENFOG, 0x101);
    EXPECT_EQ(g->getMode(ZTSTATE_ENFOG), 1);
    g->setMode(ZTSTATE_DECAL, 0x10007);
    EXPECT_EQ(g->getMode(ZTSTATE_DECAL), 7);
    qvDelete(g);
}

TEST_F(GeoStateTest, WithoutAContextNothingIsInForce)
{
    // Deleting the context state clears ztCurGState, which the assertion below confirms before the
    // getters are tried without it.
    qvDelete(state_);
    state_ = nullptr;
    ASSERT_EQ(ztCurGState, nullptr);
    ztGeoState *g = ztNewGState(NULL);
    float v[4];
    // With no global state to fall back on, each getter answers with the failure value of its
    // return type: -1, -1.0f, a count of -1, or a null pointer.
    EXPECT_EQ(g->getCurMode(ZTSTATE_CULLFACE), -1);
    EXPECT_EQ(g->getCurVal(0), -1.0f);
    EXPECT_EQ(g->getCurMultiVal(0, v), -1);
    EXPECT_EQ(g->getCurAttr(ZTSTATE_FOG), nullptr);
    qvDelete(g);
}

// The alpha reference is one stored float with two ways in: setVal takes it as a float, the
// obsolete setMode as an integer out of 255. Token 0 names the fog scale in the value calls,
// although its mask bit is ZTSTATE_FOGSCALE.
TEST_F(GeoStateTest, ValuesAndTheObsoleteAlphaReference)
{
    NotifyCapture notes;
    ztGeoState *g = ztNewGState(NULL), *other = ztNewGState(NULL);
    global_->alphaRef = 0.25f;
    global_->fogScale = 3.0f;
    EXPECT_EQ(g->getCurVal(ZTSTATE_ALPHAREF), 0.25f);
    EXPECT_EQ(g->getCurVal(0), 3.0f);

    // The integer is divided by 255 before it is stored, so 128 becomes about 0.502. Reading it
    // back as a mode multiplies by 255 again.
    g->setMode(ZTSTATE_ALPHAREF, 128);
    EXPECT_TRUE(notes.has("ztGeoState::setMode of ZTSTATE_ALPHAREF is obsolete -- use "
                          "ztGStateVal with float in [0,1]."));
    EXPECT_FLOAT_EQ(g->getVal(ZTSTATE_ALPHAREF), 128.0f / 255.0f);
    // Setting the reference marks the alpha function's bit, not a bit of its own. That is why the
    // other state below cannot pick up g's reference when combining.
    EXPECT_EQ(g->modifiedMask, ZTSTATE_ALPHAFUNC) << "bit 5 set, bit 18 clear";
    EXPECT_EQ(g->getMode(ZTSTATE_ALPHAREF), 128) << "x 255, truncated";
    EXPECT_EQ(g->getCurMode(ZTSTATE_ALPHAREF), 128);
    EXPECT_TRUE(notes.has("ztGeoSate::getMode of ZTSTATE_ALPHAREF is obsolete -- use "
                          "ztGetGStateVal."));
    EXPECT_TRUE(notes.has("ztGeoSate::getCurMode of ZTSTATE_ALPHAREF is obsolete -- use "
                          "ztGetGStateVal."));

    g->setVal(ZTSTATE_ALPHAREF, 0.5f);
    EXPECT_EQ(g->getCurVal(ZTSTATE_ALPHAREF), 0.5f);
    EXPECT_EQ(g->getCombinedVal(ZTSTATE_ALPHAREF, other), 0.5f);
    EXPECT_EQ(other->getCombinedVal(ZTSTATE_ALPHAREF, g), -1.0f)
        << "the other's reference counts only under bit 18";
    EXPECT_EQ(other->getCombinedMode(ZTSTATE_ALPHAREF, g), -1);
    // The bit is set by hand because setVal marks ZTSTATE_ALPHAFUNC instead. With bit 18 present,
    // the reference does combine.
    global_->modifiedMask |= ZTSTATE_ALPHAREF; // a global state's own reference
    EXPECT_EQ(other->getCombinedVal(ZTSTATE_ALPHAREF, global_), 0.25f);
    // 0.25 x 255 is 63.75, which is cut to 63 and not rounded to 64.
    EXPECT_EQ(other->getCombinedMode(ZTSTATE_ALPHAREF, global_), 63);
    // The bit was forced in by this test, so it is taken out again before the remaining checks.
    global_->modifiedMask = 0;

    g->setVal(0, 2.0f);
    // Although token 0 was passed, the mask gains ZTSTATE_FOGSCALE, next to the alpha function bit
    // left by the earlier calls.
    EXPECT_EQ(g->modifiedMask, ZTSTATE_ALPHAFUNC | ZTSTATE_FOGSCALE);
    EXPECT_EQ(g->getVal(0), 2.0f);
    EXPECT_EQ(g->getCurVal(0), 2.0f);
    EXPECT_EQ(g->getCombinedVal(0, other), 2.0f);
    EXPECT_EQ(other->getCombinedVal(0, g), -1.0f) << "the fog scale never combines";

    notes.clear();
    // The mask bit is not accepted as a token for the value calls. The call warns and the 2.0
    // stored through token 0 stays.
    g->setVal(ZTSTATE_FOGSCALE, 9.0f);
    EXPECT_TRUE(notes.has("ztGeoState::setVal() Unknown mode 0x100000000."));
    EXPECT_EQ(g->getVal(0), 2.0f);
    EXPECT_EQ(g->getVal(ZTSTATE_CULLFACE), -1.0f);
    EXPECT_TRUE(notes.has("ztGeoState::getVal() Unknown mode 0x200."));
    EXPECT_EQ(g->getCurVal(7), -1.0f);
    EXPECT_TRUE(notes.has("ztGeoState::getCurVal() Unknown mode 0x7."));
    EXPECT_EQ(g->getCombinedVal(7, other), -1.0f);
    EXPECT_TRUE(notes.has("ztGeoState::getCombinedVal() Unknown mode 0x7."));
    qvDelete(g);
    qvDelete(other);
}

// The multi-value calls return how many floats they wrote, 4 for the fog offset, or -1 when there
// is no answer. As with the fog scale, the token is 0 and the mask bit, ZTSTATE_FOGOFFSET, is
// refused.
TEST_F(GeoStateTest, FogOffsetIsTheMultiValue)
{
    NotifyCapture notes;
    ztGeoState *g = ztNewGState(NULL), *other = ztNewGState(NULL);
    // The two offsets share no element at the same index, so checking a single float is enough to
    // tell which one was copied out.
    const float global[4] = {9, 8, 7, 6}, mine[4] = {1, 2, 3, 4};
    float out[4] = {};
    for (int i = 0; i < 4; i++)
        global_->fogOffset[i] = global[i];
    EXPECT_EQ(g->getCurMultiVal(0, out), 4);
    EXPECT_EQ(out[0], 9.0f);
    // g has not set an offset, so there is nothing to combine, even though the global state holds
    // one.
    EXPECT_EQ(g->getCombinedMultiVal(0, out, other), -1);

    g->setMultiVal(0, mine);
    EXPECT_EQ(g->modifiedMask, ZTSTATE_FOGOFFSET);
    EXPECT_EQ(g->getMultiVal(0, out), 4);
    EXPECT_EQ(out[3], 4.0f);
    EXPECT_EQ(g->getCurMultiVal(0, out), 4);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(g->getCombinedMultiVal(0, out, other), 4);
    EXPECT_EQ(other->getCombinedMultiVal(0, out, g), -1) << "the other is not consulted";

    // Applied (no OpenGL is involved), g's offset is global and the value
    // in force for the others is the saved one.
    g->apply();
    // Applying g overwrites the global state's own field, so from here until the flush global_
    // holds 1, 2, 3, 4.
    EXPECT_EQ(global_->fogOffset[0], 1.0f);
    // The answer is 9 and not the 1 now in global_: for a state that inherits, the value in force
    // is the one saved when g was applied.
    EXPECT_EQ(other->getCurMultiVal(0, out), 4);
    EXPECT_EQ(out[0], 9.0f);
    // Flushing undoes the applied state and puts the saved offset back.
    ztFlushState();
    EXPECT_EQ(global_->fogOffset[0], 9.0f);

    g->setMultiVal(ZTSTATE_FOGOFFSET, global);
    EXPECT_TRUE(notes.has("ztGeoState::setMultiVal() Unknown attribute 0x80000000."));
    EXPECT_EQ(g->getMultiVal(1, out), -1);
    EXPECT_TRUE(notes.has("ztGeoState::getMultiVal() Unknown attribute 0x1."));
    EXPECT_EQ(g->getCurMultiVal(1, out), -1);
    EXPECT_TRUE(notes.has("ztGeoState::getCurMultiVal() Unknown attribute 0x1."));
    qvDelete(g);
    qvDelete(other);
}

// Each row pairs one bad call with its exact warning. Calls that return something also check the
// failure value inside the lambda.
TEST_F(GeoStateTest, UnknownTokensWarnAndChangeNothing)
{
    NotifyCapture notes;
    ztGeoState *g = ztNewGState(NULL);
    // Starts with a reference count of 0 and must still have it at the end, which is why a plain
    // delete can free it.
    TestAttr *a = new TestAttr;
    // The lambdas capture g and a by reference, so both have to stay alive until the loop below
    // has run every row.
    struct {
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {[&] { g->setMode(ZTSTATE_FOG, 1); }, "ztGeoState::setMode() Unknown mode 0x2000."},
        {[&] { EXPECT_EQ(g->getMode(ZTSTATE_FOG), -1); },
         "ztGeoState::getMode() Unknown mode 0x2000."},
        {[&] { EXPECT_EQ(g->getCurMode(0x3), -1); },
         "ztGeoState::getCurMode() Unknown mode 0x3."},
        {[&] { EXPECT_EQ(g->getCombinedMode(0, g), -1); },
         "ztGeoState::getCombinedMode() Unknown mode 0x0."},
        {[&] { g->setAttr(ZTSTATE_TEXTURE | ZTSTATE_FOG, a); },
         "ztGeoState::setAttr() Attribute 0x2008 is invalid.Only one attribute allowed per "
         "call."},
        {[&] { g->setAttr(ZTSTATE_DECAL, a); }, "ztGeoState::setAttr() Unknown attribute 0x4000."},
        {[&] { g->setAttr(ZTSTATE_FOGSCALE, a); },
         "ztGeoState::setAttr() Unknown attribute 0x100000000."},
        {[&] { EXPECT_EQ(g->getAttr(ZTSTATE_CULLFACE), nullptr); },
         "ztGeoState::getAttr() Unknown attribute 200."},
        {[&] { EXPECT_EQ(g->getCurAttr(ZTSTATE_CULLFACE), nullptr); },
         "ztGeoState::getCurAttr() Unknown attribute 0x200."},
        {[&] { EXPECT_EQ(g->getCombinedAttr(ZTSTATE_CULLFACE, g), nullptr); },
         "ztGeoState::getCombinedAttr() Unknown attribute 0x200."},
    };
    for (auto &c : cases) {
        notes.clear();
        c.call();
        EXPECT_TRUE(notes.has(c.message)) << c.message;
        // Exactly one message per bad call. The assertion stops the test on an empty list, so that
        // element 0 can be read afterwards.
        ASSERT_EQ(notes.messages().size(), 1u) << c.message;
        EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_USAGE);
    }
    EXPECT_EQ(g->modifiedMask, 0u);
    EXPECT_EQ(ztGetRef(a), 0) << "no attribute was taken";
    qvDelete(g);
    delete a;
}

// Follows three objects through one token: global sits in the global state, while mine and next
// are set on g in turn. The reference counts show who holds them at each step.
TEST_F(GeoStateTest, AttributeTokensReferenceInheritAndCombine)
{
    qvStateHooks saved = _qvStateHooks;
    _qvStateHooks.materialSetSide = [](void *, int side) { sideTold = side; };
    for (unsigned long long t : kAttrs) {
        SCOPED_TRACE(qvTokens[qvTokenBit(t)].name);
        TestAttr *mine = new TestAttr(1), *global = new TestAttr(2), *next = new TestAttr(3);
        // The test takes its own reference to both objects. Without it a count would reach 0 when
        // g lets go, and the object would be destroyed while the test still reads it.
        ztRef(mine);
        ztRef(next);
        qvSetAttrField(global_, qvTokenBit(t), global);
        ztGeoState *g = ztNewGState(NULL), *other = ztNewGState(NULL);
        EXPECT_EQ(g->getCurAttr(t), global);
        EXPECT_EQ(g->getCombinedAttr(t, other), nullptr);
        EXPECT_EQ(g->getCombinedAttr(t, nullptr), nullptr);

        // Reset for every token, so a 0 afterwards means the hook was not called: the front
        // material reports side 1, the back material 2, the other attributes nothing.
        sideTold = 0;
        g->setAttr(t, mine);
        EXPECT_EQ(g->modifiedMask, t);
        // Two references: the test's and g's.
        EXPECT_EQ(ztGetRef(mine), 2);
        EXPECT_EQ(sideTold, t == ZTSTATE_FRONTMTL ? 1 : (t == ZTSTATE_BACKMTL ? 2 : 0))
            << "a material learns its side";
        EXPECT_EQ(g->getAttr(t), mine);
        EXPECT_EQ(g->getCurAttr(t), mine);
        EXPECT_EQ(other->getCombinedAttr(t, g), mine);

        // Replacing references the new object and releases the old one.
        g->setAttr(t, next);
        EXPECT_EQ(ztGetRef(mine), 1);
        EXPECT_EQ(ztGetRef(next), 2);

        g->setInherit(t);
        EXPECT_EQ(g->getCurAttr(t), global);
        EXPECT_EQ(g->getAttr(t), next) << "inheriting keeps the object";

        // NULL releases and inherits.
        g->setAttr(t, mine);
        // Setting mine again released next, taking it from 2 to 1. NULL now takes mine from 2 to 1
        // and clears the token's bit, so the global object is in force again.
        g->setAttr(t, NULL);
        EXPECT_EQ(g->modifiedMask, 0u);
        EXPECT_EQ(ztGetRef(mine), 1);
        EXPECT_EQ(ztGetRef(next), 1);
        EXPECT_EQ(g->getCurAttr(t), global);

        // The global state has to let go of the pointer before the object is deleted below, since
        // it lives on into the next round and TearDown.
        qvSetAttrField(global_, qvTokenBit(t), NULL);
        qvDelete(g);
        qvDelete(other);
        // Drops the test's own reference, the last one left, which frees the object.
        for (TestAttr *a : {mine, next})
            qvUnrefDelete(a);
        delete global;
    }
    // The hooks are shared by the whole process, so the lambda must not stay installed for later
    // tests.
    _qvStateHooks = saved;
}

TEST_F(GeoStateTest, DestroyingAGeometryStateReleasesEveryAttribute)
{
    ztGeoState *g = ztNewGState(NULL);
    // The counter is static and shared between tests, so it is set to 0 before counting.
    TestAttr::destroyed = 0;
    for (unsigned long long t : kAttrs)
        g->setAttr(t, new TestAttr);
    // Two lights with empty slots around them: the release has to step over null entries and not
    // stop at the first one.
    ztLight *lights[ZT_MAX_LIGHTS] = {};
    lights[2] = (ztLight *)new TestAttr;
    lights[5] = (ztLight *)new TestAttr;
    g->setAttr(ZTSTATE_LIGHTS, lights);
    qvDelete(g);
    // The 13 entries of kAttrs plus the two lights. Nobody else took a reference, so letting go of
    // each object destroys it.
    EXPECT_EQ(TestAttr::destroyed, 13 + 2) << "the last reference of each went";
}

// The lights token takes an array of pointers. An array of nulls and a null array mean different
// things: the first sets the token with no light in it, the second releases the array and
// inherits.
TEST_F(GeoStateTest, LightsAreAnArrayOfEightHeldLights)
{
    ztGeoState *g = ztNewGState(NULL);
    TestAttr *l[3] = {new TestAttr(1), new TestAttr(2), new TestAttr(3)};
    for (TestAttr *a : l)
        ztRef(a);

    ztLight *none[ZT_MAX_LIGHTS] = {};
    g->setAttr(ZTSTATE_LIGHTS, none);
    EXPECT_EQ(g->modifiedMask, ZTSTATE_LIGHTS) << "all NULL still sets the token";
    ASSERT_NE(g->lights, nullptr);

    ztLight *first[ZT_MAX_LIGHTS] = {(ztLight *)l[0], (ztLight *)l[1]};
    // The state fills an array of its own, so the caller's array may change or go out of scope
    // after the call. The lights themselves are shared and counted.
    g->setAttr(ZTSTATE_LIGHTS, first);
    EXPECT_NE((void *)g->lights, (void *)first) << "the pointers are copied";
    EXPECT_EQ(g->getAttr(ZTSTATE_LIGHTS), (void *)g->lights);
    EXPECT_EQ(ztGetRef(l[0]), 2);

    // Lights set after the token was made to inherit: those still held
    // are released, a light in both arrays survives.
    g->setInherit(ZTSTATE_LIGHTS);
    ztLight *second[ZT_MAX_LIGHTS] = {NULL, (ztLight *)l[1], NULL, (ztLight *)l[2]};
    // Light 0 is dropped and goes from 2 to 1, light 1 is in both arrays and stays at 2, light 2
    // is new and goes from 1 to 2.
    g->setAttr(ZTSTATE_LIGHTS, second);
    EXPECT_EQ(ztGetRef(l[0]), 1);
    EXPECT_EQ(ztGetRef(l[1]), 2);
    EXPECT_EQ(ztGetRef(l[2]), 2);
    EXPECT_EQ(g->lights[3], (ztLight *)l[2]);

    g->setAttr(ZTSTATE_LIGHTS, NULL);
    EXPECT_EQ(g->lights, nullptr);
    EXPECT_EQ(g->modifiedMask, 0u);
    for (TestAttr *a : l)
        EXPECT_EQ(ztGetRef(a), 1);
    qvDelete(g);
    for (TestAttr *a : l)
        qvUnrefDelete(a);
}

TEST_F(GeoStateTest, CopyTakesReferencesBeforeReleasing)
{
    // Three objects follow: the fog held by both states, the texture held by dst, and the light
    // held by src. None has a reference from the test, so the destroyed count tells exactly when
    // each goes.
    TestAttr::destroyed = 0;
    ztGeoState *src = ztNewGState(NULL), *dst = ztNewGState(NULL);
    TestAttr *shared = new TestAttr(1), *onlyDst = new TestAttr(2);
    ztLight *lights[ZT_MAX_LIGHTS] = {(ztLight *)new TestAttr(3)};
    src->setAttr(ZTSTATE_FOG, shared);
    src->setAttr(ZTSTATE_LIGHTS, lights);
    src->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    src->setMultiVal(0, (const float[4]){1, 2, 3, 4});
    src->setFuncs(NULL, NULL, src);
    src->overrideMask = ZTSTATE_FOG;
    dst->setAttr(ZTSTATE_FOG, shared);
    dst->setAttr(ZTSTATE_TEXTURE, onlyDst);

    // Copying onto itself changes no count.
    ASSERT_EQ(src->copy(src), 1);
    EXPECT_EQ(ztGetRef(shared), 2);

    ASSERT_EQ(dst->copy(src), 1);
    EXPECT_EQ(TestAttr::destroyed, 1) << "the texture only dst held is freed";
    EXPECT_EQ(ztGetRef(shared), 2) << "held by both, never dropped to 0";
    EXPECT_EQ(ztGetRef(lights[0]), 2);
    EXPECT_EQ(dst->modifiedMask, src->modifiedMask);
    // Copy takes over unset attributes too: src has no texture, so the one dst had is released and
    // its pointer cleared.
    EXPECT_EQ(dst->texture, nullptr);
    EXPECT_NE((void *)dst->lights, (void *)src->lights);
    EXPECT_EQ(dst->lights[0], lights[0]);
    EXPECT_EQ(dst->fogOffset[2], 3.0f);
    EXPECT_EQ(dst->funcData, (void *)src);
    EXPECT_EQ(dst->overrideMask, 0u) << "the override mask is not copied";
    // The states count as equal although their override masks differ, so compare ignores that
    // mask.
    EXPECT_EQ(dst->compare(src), 0);

    // A state without lights copied over one with lights frees the array.
    ztGeoState *empty = ztNewGState(NULL);
    ASSERT_EQ(dst->copy(empty), 1);
    EXPECT_EQ(dst->lights, nullptr);
    EXPECT_EQ(ztGetRef(lights[0]), 1);
    qvDelete(empty);
    qvDelete(dst);
    qvDelete(src);
    // The texture went at the first copy. The fog and the light lost dst's reference when the
    // empty state was copied and are destroyed along with src.
    EXPECT_EQ(TestAttr::destroyed, 3);
}

// Each row fills two new states and names the sign that compare must give. a1 and a1b are equal in
// value but are different objects, which separates comparing by content from comparing by pointer.
TEST_F(GeoStateTest, CompareIsATotalOrderOverTheTokensSet)
{
    Held held;
    TestAttr *a1 = held.make(1), *a1b = held.make(1), *a2 = held.make(2);
    ztList *list = ztNewList(sizeof(void *), 1, NULL);
    // This reference is the test's own, so the list outlives the state that holds it during one
    // round. It is given back at the end.
    ztRef(list);
    ztMatrix m1 = ztIdentMat, m1b = ztIdentMat, m2 = ztIdentMat;
    // An identity matrix has 0 in this place, so m2 differs from m1 in one element and is the
    // greater one.
    m2.mat[3][0] = 5;
    struct Case {
        const char *what;
        std::function<void(ztGeoState *, ztGeoState *)> make;
        int expect; // sign of compare(first, second)
    } cases[] = {
        {"empty states", [](ztGeoState *, ztGeoState *) {}, 0},
        {"smaller mask first",
         [](ztGeoState *x, ztGeoState *y) {
             // Both modes have the value 1, so the order can only come from the masks.
             x->setMode(ZTSTATE_ENLIGHTING, 1);
             y->setMode(ZTSTATE_ENTEXTURE, 1);
         },
         -1},
        {"equal objects held by different pointers",
         [&](ztGeoState *x, ztGeoState *y) {
             x->setAttr(ZTSTATE_FOG, a1);
             y->setAttr(ZTSTATE_FOG, a1b);
         },
         0},
        {"objects compare by their own order",
         [&](ztGeoState *x, ztGeoState *y) {
             x->setAttr(ZTSTATE_FRONTMTL, a2);
             y->setAttr(ZTSTATE_FRONTMTL, a1);
         },
         1},
        {"the same lights in other slots",
         [&](ztGeoState *x, ztGeoState *y) {
             ztLight *l1[8] = {(ztLight *)a1, (ztLight *)a2};
             // The same two lights at other indices, in reverse order and with one replaced by its
             // equal, so neither slot, sequence nor address may count.
             ztLight *l2[8] = {NULL, NULL, NULL, (ztLight *)a2, NULL, (ztLight *)a1b};
             x->setAttr(ZTSTATE_LIGHTS, l1);
             y->setAttr(ZTSTATE_LIGHTS, l2);
         },
         0},
        {"fewer lights first",
         [&](ztGeoState *x, ztGeoState *y) {
             // The one light of the first state is also in the second, so the number of lights
             // decides.
             ztLight *l1[8] = {(ztLight *)a1};
             ztLight *l2[8] = {(ztLight *)a1, (ztLight *)a2};
             x->setAttr(ZTSTATE_LIGHTS, l1);
             y->setAttr(ZTSTATE_LIGHTS, l2);
         },
         -1},
        {"textures of different classes in registration order",
         [&](ztGeoState *x, ztGeoState *y) {
             x->setAttr(ZTSTATE_TEXTURE, a2);   // an object
             y->setAttr(ZTSTATE_TEXTURE, list); // a list: registered after objects
         },
         -1},
        {"equal texture matrices in different objects",
         [&](ztGeoState *x, ztGeoState *y) {
             x->setAttr(ZTSTATE_TEXMAT, &m1);
             y->setAttr(ZTSTATE_TEXMAT, &m1b);
         },
         0},
        {"texture matrices element by element",
         [&](ztGeoState *x, ztGeoState *y) {
             x->setAttr(ZTSTATE_TEXMAT, &m2);
             y->setAttr(ZTSTATE_TEXMAT, &m1);
         },
         1},
        {"cull faces",
         [](ztGeoState *x, ztGeoState *y) {
             x->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
             y->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
         },
         -1},
        {"alpha references under the alpha function",
         [](ztGeoState *x, ztGeoState *y) {
             // Both calls mark the alpha function's bit alone, so masks and functions agree and
             // the references decide: 0.5 is greater than 0.25.
             x->setVal(ZTSTATE_ALPHAREF, 0.5f);
             y->setVal(ZTSTATE_ALPHAREF, 0.25f);
         },
         1},
        {"fog scales take no part",
         [](ztGeoState *x, ztGeoState *y) {
             // Both states have the fog scale bit set but hold 5 and 6, and still compare as
             // equal. A result of 0 therefore does not mean that every stored value agrees.
             x->setVal(0, 5.0f);
             y->setVal(0, 6.0f);
         },
         0},
        {"callback data by address",
         [](ztGeoState *x, ztGeoState *y) {
             // Made-up addresses, which are compared as numbers and not followed.
             x->setFuncs(NULL, NULL, (void *)16);
             y->setFuncs(NULL, NULL, (void *)32);
         },
         -1},
    };
    for (Case &c : cases) {
        ztGeoState *x = ztNewGState(NULL), *y = ztNewGState(NULL);
        c.make(x, y);
        // Comparing both ways checks that swapping the states flips the sign. Only the sign is
        // tested, because the size of the result is not fixed.
        int r = x->compare(y), back = y->compare(x);
        EXPECT_EQ((r > 0) - (r < 0), c.expect) << c.what;
        EXPECT_EQ((back > 0) - (back < 0), -c.expect) << c.what << " (reversed)";
        qvDelete(x);
        qvDelete(y);
    }
    qvUnrefDelete(list);
}

// With equally many lights that do not match, the order falls back on the addresses of the two
// states. It depends on where they were allocated, so the expected sign is worked out at run time.
TEST_F(GeoStateTest, DifferentLightsOrderByTheStatesAddresses)
{
    Held held;
    TestAttr *a1 = held.make(1), *a2 = held.make(2), *a3 = held.make(3);
    ztGeoState *x = ztNewGState(NULL), *y = ztNewGState(NULL);
    ztLight *l1[8] = {(ztLight *)a1, (ztLight *)a2};
    ztLight *l2[8] = {(ztLight *)a1, (ztLight *)a3};
    x->setAttr(ZTSTATE_LIGHTS, l1);
    y->setAttr(ZTSTATE_LIGHTS, l2);
    int expect = x < y ? -1 : 1;
    // A result of 0 would be read as 1 here, but it would then be read as 1 in both directions and
    // one of the two checks would fail.
    EXPECT_EQ(x->compare(y) < 0 ? -1 : 1, expect);
    EXPECT_EQ(y->compare(x) < 0 ? -1 : 1, -expect);
    qvDelete(x);
    qvDelete(y);
}

TEST_F(GeoStateTest, PrintNamesEveryModeAndAttribute)
{
    ztGeoState *g = ztNewGState(NULL);
    TestAttr *fog = new TestAttr;
    // Both decal flags are set, yet the line expected below names just the layer.
    g->setMode(ZTSTATE_DECAL, ZTDECAL_LAYER | ZTDECAL_PLANE);
    g->setMode(ZTSTATE_ENHIGHLIGHTING, 1);
    g->setMode(ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE);
    // Not one of the cull face values that print knows, so it should come out as UNKNOWN.
    g->setMode(ZTSTATE_CULLFACE, GL_FRONT_AND_BACK);
    g->setAttr(ZTSTATE_FOG, fog);
    g->setVal(ZTSTATE_ALPHAREF, 0.5f);
    std::string out = zttest::printed([&](FILE *f) { g->print(0, 0, "P>", f); });
    char head[64], fogLine[64];
    snprintf(head, sizeof head, "P>ztGeoState: %p\n", (void *)g);
    snprintf(fogLine, sizeof fogLine, "P>\tFOG:\t\t%p\n", (void *)fog);
    // The expected mask adds up the tokens set above: 0x20 alpha function, 0x200 cull face, 0x2000
    // fog and 0x4000 decal, with transparency and highlighting giving 0x100010. The alpha function
    // prints as 0x207, GL_ALWAYS, because only the reference was set.
    const std::string lines[] = {
        head,
        "P>    Modified mask: 0x106230\n",
        "P>    Modes: \n",
        "P>\tALPHAFUNC:\tfunc=0x207 ref=0.50\n",
        "P>\tANTIALIAS:\tInherited\n",
        "P>\tCULLFACE:\tUNKNOWN\n",
        "P>\tDECAL:\t\tZTDECAL_LAYER\n",
        "P>\tENHIGHLIGHTING: ON\n",
        "P>\tTRANSPARENCY:\tZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE\n",
        "P>    Attrs: \n",
        "P>\tFRONTMTL:\tInherited\n",
        fogLine,
        "P>\tDECAL_PLANE:\tInherited\n",
    };
    // The search resumes behind the previous match, so the lines must appear in this order, though
    // others may stand between them. A missing line leaves the position alone, and the lines after
    // it are still looked for.
    size_t at = 0;
    for (const std::string &l : lines) {
        size_t found = out.find(l, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << l << "in\n" << out;
        if (found != std::string::npos)
            at = found + l.size();
    }
    qvDelete(g);
}

TEST_F(GeoStateTest, MakeBasicSetsEveryBasicTokenLocally)
{
    ztGeoState *g = ztNewGState(NULL);
    g->setMode(ZTSTATE_ENLIGHTING, 1);
    g->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    // Clears the whole mask but leaves lighting at 1 and the cull face at back in their fields.
    // makeBasic must therefore write the values too, not just mark the bits.
    g->setInherit(~0ULL);
    g->makeBasic();
    const unsigned long long expect =
        ZTSTATE_ENFOG | ZTSTATE_ENLIGHTING | ZTSTATE_ENTEXTURE | ZTSTATE_ENWIREFRAME |
        ZTSTATE_ENCOLORTABLE | ZTSTATE_ENHIGHLIGHTING | ZTSTATE_ENLPOINTSTATE |
        ZTSTATE_ENTEXGEN | ZTSTATE_ENTEXLOD | ZTSTATE_ENTEXMAT | ZTSTATE_SHADEMODEL |
        ZTSTATE_ALPHAFUNC | ZTSTATE_CULLFACE | ZTSTATE_TRANSPARENCY | ZTSTATE_DECAL |
        ZTSTATE_ANTIALIAS | ZTSTATE_FOGSCALE;
    EXPECT_EQ(g->modifiedMask, expect);
    EXPECT_EQ(g->enLighting, 0);
    EXPECT_EQ(g->cullFace, 0);
    EXPECT_EQ(g->shadeModel, ZTSM_GOURAUD);
    EXPECT_EQ(g->alphaFunc, GL_ALWAYS);

    // With multisampling the antialiasing mode is left to inherit.
    unsigned int (*features)(void) = _qvStateHooks.gfxFeatures;
    _qvStateHooks.gfxFeatures = [] { return 0x1u; };
    // The first call left the antialias bit set, so this one has to clear it and not merely skip
    // it.
    g->makeBasic();
    EXPECT_EQ(g->modifiedMask, expect & ~ZTSTATE_ANTIALIAS);
    // The hook is global to the process, so the real one is put back for later tests.
    _qvStateHooks.gfxFeatures = features;
    qvDelete(g);
}

// dlUncached is kept up to date by the setters: it turns on when a highlight or a callback is set
// and off when neither remains.
TEST_F(GeoStateTest, UncachedWithCallbacksOrAHighlight)
{
    ztGeoState *g = ztNewGState(NULL);
    TestAttr *hl = new TestAttr;
    EXPECT_EQ(g->dlUncached, 0);
    g->setAttr(ZTSTATE_HIGHLIGHT, hl);
    EXPECT_EQ(g->dlUncached, 1);
    // Inheriting keeps the highlight object in the state, yet the flag goes off. It follows the
    // token's bit and not the pointer.
    g->setInherit(ZTSTATE_HIGHLIGHT);
    EXPECT_EQ(g->dlUncached, 0);
    g->setFuncs(NULL, [](ztGeoState *, void *) { return 0; }, NULL);
    EXPECT_EQ(g->dlUncached, 1);
    g->setFuncs(NULL, NULL, NULL);
    EXPECT_EQ(g->dlUncached, 0);
    qvDelete(g);
}

TEST_F(GeoStateTest, TablesAndTheirEntries)
{
    ztList *table = ztNewList(4, 2, NULL);
    ztGeoState *g = ztNewGState(NULL);
    ztAdd(table, g);
    EXPECT_EQ(ztGetCurIndexedGState(0), nullptr) << "no table yet";
    ztApplyGStateTable(table);
    EXPECT_EQ(ztGetCurGStateTable(), table);
    EXPECT_EQ(global_->gstateTable, table);
    EXPECT_EQ(ztGetCurIndexedGState(0), g);
    // The table has one entry, so index 1 is just past its end. Both this and a negative index
    // answer null.
    EXPECT_EQ(ztGetCurIndexedGState(1), nullptr);
    EXPECT_EQ(ztGetCurIndexedGState(-1), nullptr);
    // The table is taken out of the global state before it is deleted, so no pointer to it stays
    // behind.
    ztApplyGStateTable(NULL);
    qvDelete(g);
    qvDelete(table);
}

// Called with a null state, the functions that return something give the failure value of their
// type, and each call adds one warning.
TEST_F(GeoStateTest, CInterfaceRefusesNullStates)
{
    NotifyCapture notes;
    float v[4];
    void *data;
    ztGStateMode(NULL, ZTSTATE_ENFOG, 1);
    EXPECT_TRUE(notes.has("ztGStateMode() NULL ztGeoState*."));
    EXPECT_EQ(ztGetGStateMode(NULL, ZTSTATE_ENFOG), -1);
    EXPECT_EQ(ztGetGStateCurMode(NULL, ZTSTATE_ENFOG), -1);
    EXPECT_EQ(ztGetGStateCombinedMode(NULL, ZTSTATE_ENFOG, NULL), -1);
    EXPECT_EQ(ztGetGStateVal(NULL, 0), -1.0f);
    EXPECT_EQ(ztGetGStateCurVal(NULL, 0), -1.0f);
    EXPECT_EQ(ztGetGStateCombinedVal(NULL, 0, NULL), -1.0f);
    EXPECT_EQ(ztGetGStateMultiVal(NULL, 0, v), -1);
    EXPECT_EQ(ztGetGStateCurMultiVal(NULL, 0, v), -1);
    EXPECT_EQ(ztGetGStateInherit(NULL), 0u);
    EXPECT_EQ(ztGetGStateAttr(NULL, ZTSTATE_FOG), nullptr);
    EXPECT_EQ(ztGetGStateCurAttr(NULL, ZTSTATE_FOG), nullptr);
    EXPECT_EQ(ztGetGStateCombinedAttr(NULL, ZTSTATE_FOG, NULL), nullptr);
    ztGetGStateFuncs(NULL, NULL, NULL, &data);
    ztApplyGState(NULL);
    EXPECT_TRUE(notes.has("ztApplyGState() NULL ztGeoState*."));
    ztSelectState(NULL);
    EXPECT_TRUE(notes.has("ztSelectState() NULL ztState*."));
    ztAttachState(NULL, state_);
    EXPECT_TRUE(notes.has("ztAttachState() NULL ztState*."));
    // One warning per call: ztGStateMode, the twelve getters, ztGetGStateFuncs, ztApplyGState,
    // ztSelectState and ztAttachState make 17.
    EXPECT_EQ(notes.count(ZT_NFY_WARN), 17u);
}

TEST_F(GeoStateTest, ContextStatesPrintButDoNotCopy)
{
    NotifyCapture notes;
    ztState *other = ztNewState(NULL);
    // Returns 0, where copying a geometry state returns 1, so a caller can tell that nothing was
    // copied.
    EXPECT_EQ(state_->copy(other), 0);
    EXPECT_TRUE(notes.has("ztState::copy() - unimplemented\n"));
    EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN);
    EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_SYSERR);
    ztGeoState *g = ztNewGState(NULL);
    EXPECT_EQ(_ztGState(g), 0);
    EXPECT_EQ(state_->compare(state_), 0);
    // Two different context states are ordered by address alone.
    EXPECT_EQ(state_->compare(other), state_ < other ? -1 : 1);
    // Lists kept for the texture code hold pointers.
    EXPECT_EQ(other->texIdLists[0]->getEltSize(), (int)sizeof(void *));

    // The ten-character prefix must appear whole at the start of every line, with the indentation
    // after it.
    std::string out = zttest::printed([&](FILE *f) { other->print(0, 1, "0123456789", f); });
    char head[64], top[96];
    snprintf(head, sizeof head, "0123456789ztState: %p\n", (void *)other);
    // At stack depth 0 the top of the state is the first element of geoStack, so its address
    // appears twice: on the heading line and again, indented deeper, where that geometry state
    // prints itself.
    snprintf(top, sizeof top, "0123456789    TopOfState GState: %p\n0123456789        ztGeoState: %p\n",
             (void *)&other->geoStack[0], (void *)&other->geoStack[0]);
    EXPECT_EQ(out.find(head), 0u) << out;
    EXPECT_NE(out.find("0123456789    stack depth: 0\n0123456789    pixel scale: 1.00\n"
                       "0123456789    override: 0x0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(top), std::string::npos) << out;
    // Nothing has been applied in this context. The text (nil) is how glibc prints a null pointer
    // with %p.
    EXPECT_NE(out.find("0123456789    Current Applied GState: (nil)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Saved State"), std::string::npos) << "only at level 3";
    std::string deep = zttest::printed([&](FILE *f) { other->print(0, 3, "", f); });
    EXPECT_NE(deep.find("    Saved State for Restore: "), std::string::npos);
    qvDelete(g);
    qvDelete(other);
}
