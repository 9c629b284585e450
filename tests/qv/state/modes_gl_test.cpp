// The global mode functions against OpenGL: for each call (or sequence of
// calls, from a fresh context state) the OpenGL state it leaves, read back
// with glGetIntegerv, glGetFloatv and glIsEnabled.
#include "statetest.h"

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using zttest::GfxScope;
using zttest::glFloat;
using zttest::glInt;
using zttest::glOn;
using zttest::NotifyCapture;
using zttest::StateGLTest;
using zttest::TestAttr;

namespace {

// Feature words for GfxScope. kMesa contains both other bits; with it ZTDECAL_BASE resolves to
// displacement, while kDisplace alone still gives the stencil method.
const unsigned int kDisplace = 0x10, kFast = 0x20, kMesa = 0x70;

// One value to read back once a case's calls have run; kind chooses the reader in run(). A Value
// entry must carry get, which run() calls without testing it; the other kinds leave it null.
struct Expect {
    enum Kind { Cap, Int, Float, Value } kind;
    GLenum what;          // GL enum (Cap, Int, Float), or ignored (Value)
    double value;
    std::function<double()> get = nullptr; // Value: what the toolkit answers
};

Expect on(GLenum cap) { return {Expect::Cap, cap, 1}; }
Expect off(GLenum cap) { return {Expect::Cap, cap, 0}; }
Expect is(GLenum e, double v) { return {Expect::Int, e, v}; }
Expect near(GLenum e, double v) { return {Expect::Float, e, v}; }
// Takes a function, not a number, because the table is built before any case runs: the toolkit has
// to be asked after the calls, with that case's state current. The name given first is only for
// the reader of the table.
Expect answers(const char *, std::function<double()> f, double v)
{
    return {Expect::Value, 0, v, f};
}

// One row of a table: the calls are made in order on a fresh state, and every expectation must
// hold after the last of them. window comes last so that rows can leave it out.
struct Case {
    const char *name;
    unsigned int features;
    std::function<void()> calls;
    std::vector<Expect> expect;
    bool window = true; // a window with the polygon-offset unit -1 is current
};

// The stencil set-up of a decal method: function and reference 1 mask 1,
// the three stencil operations, the depth function.
std::vector<Expect> stencil(GLenum func, GLenum op, GLenum passOp, GLenum depth)
{
    // Polygon offset is expected off as well: the stencil and displacement methods exclude each
    // other, so a change of method has to undo the previous one.
    return {on(GL_STENCIL_TEST),        is(GL_STENCIL_FUNC, func),
            is(GL_STENCIL_REF, 1),      is(GL_STENCIL_VALUE_MASK, 1),
            is(GL_STENCIL_FAIL, op),    is(GL_STENCIL_PASS_DEPTH_FAIL, op),
            is(GL_STENCIL_PASS_DEPTH_PASS, passOp), is(GL_DEPTH_FUNC, depth),
            off(GL_POLYGON_OFFSET_FILL)};
}

// The base passes the stencil test everywhere, writes 1 where it is visible and 0 where the depth
// test hides it, so the stencil ends up marking the visible pixels of the base.
std::vector<Expect> stencilBase() { return stencil(GL_ALWAYS, GL_ZERO, GL_REPLACE, GL_LEQUAL); }
// A layer is drawn only where the base left a 1. The depth test can then be ALWAYS, since the mark
// already says the base is visible there, and KEEP preserves the mark for further layers.
std::vector<Expect> stencilLayer() { return stencil(GL_EQUAL, GL_KEEP, GL_KEEP, GL_ALWAYS); }

// With the window's unit of -1, layer n counted from 0 gets factor -0.1 * (n + 1) and units -(n +
// 1): layer 2 gives -0.3 and -3. Displacing away from the viewer flips both signs.
std::vector<Expect> displaced(double factor, double units)
{
    return {on(GL_POLYGON_OFFSET_FILL), near(GL_POLYGON_OFFSET_FACTOR, factor),
            near(GL_POLYGON_OFFSET_UNITS, units), off(GL_STENCIL_TEST)};
}

// a is taken by value, so the lists given by the callers stay as they are.
std::vector<Expect> plus(std::vector<Expect> a, const std::vector<Expect> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ztGetDecal() answers the method that was resolved, not the token requested: after
// ztDecal(ZTDECAL_BASE) it is the displaced or the stencil base.
Expect decalIs(int v) { return answers("ztGetDecal", [] { return ztGetDecal(); }, v); }

class ModesGLTest : public StateGLTest {
protected:
    // Set in the constructor, which GoogleTest runs before SetUp(), so the value is in place for
    // whatever the fixture sets up from it.
    ModesGLTest() { stencilBits_ = 8; }

    // Each case from a fresh context state, loaded into OpenGL.
    void run(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Declared inside the loop so that its lifetime is one case, and ahead of the new
            // state so that the state is made and loaded under the case's features.
            GfxScope gfx(c.features, c.window, -1.0f);
            // A fresh state keeps the cases independent. The row after "override 22" expects a
            // stencil layer, for example, which that override would have turned into a displaced
            // one.
            qvDelete(state_);
            state_ = ztNewState(NULL);
            ztLoadState(state_);
            // A marker, set after the load so that loading cannot replace it. The stencil methods
            // leave LEQUAL or ALWAYS behind, so a case that still reads LESS never touched the
            // depth function.
            glDepthFunc(GL_LESS);
            c.calls();
            for (const Expect &e : c.expect) {
                switch (e.kind) {
                case Expect::Cap:
                    EXPECT_EQ(glOn(e.what), e.value != 0) << "capability 0x" << std::hex << e.what;
                    break;
                case Expect::Int:
                    // Expectations are stored as double, which holds every OpenGL enum and mask
                    // exactly, so the cast back loses nothing.
                    EXPECT_EQ(glInt(e.what), (GLint)e.value) << "value 0x" << std::hex << e.what;
                    break;
                case Expect::Float:
                    // The tolerance absorbs the rounding of values such as -0.1 to float, yet
                    // still tells the default offset unit of -6e-5 from 0.
                    EXPECT_NEAR(glFloat(e.what), e.value, 1e-6) << "value 0x" << std::hex
                                                                 << e.what;
                    break;
                case Expect::Value:
                    EXPECT_EQ(e.get(), e.value) << "toolkit value";
                    break;
                }
            }
            // Checked inside the loop so that an OpenGL error is reported under the case that
            // raised it.
            EXPECT_NO_GL_ERROR(c.name);
        }
    }
};

} // namespace

TEST_F(ModesGLTest, ShadingCullingTransparencyAlphaAndAntialiasing)
{
    // Reads through ztCurGState at the time of the call, since run() replaces the state for every
    // case.
    auto flags = [] { return (double)ztCurGState->shadeFlags; };
    // With features 0, a test OpenGL is not given as asked becomes a coarser one: GREATER 0.5 is
    // sent as NOTEQUAL 0, so a fragment of alpha 0.3 passes where the requested test would drop
    // it. Feature 0x8 lets the real comparison through.
    run({
        {"flat shading", kMesa, [] { ztShadeModel(ZTSM_FLAT); },
         {is(GL_SHADE_MODEL, GL_FLAT), answers("flags", flags, ZTSHADE_FLAT),
          answers("model", [] { return ztGetShadeModel(); }, ZTSM_FLAT)}},
        {"smooth after a draw routine went flat", kMesa,
         [] {
             ztShadeModel(ZTSM_FLAT);
             // Set by hand to stand for the draw routine. The expected flags of 0 show that going
             // smooth drops this bit together with ZTSHADE_FLAT.
             ztCurGState->shadeFlags |= ZTSHADE_DRAW_SET;
             ztShadeModel(ZTSM_GOURAUD);
         },
         {is(GL_SHADE_MODEL, GL_SMOOTH), answers("flags", flags, 0)}},
        {"cull back faces", kMesa, [] { ztCullFace(GL_BACK); },
         {on(GL_CULL_FACE), is(GL_CULL_FACE_MODE, GL_BACK)}},
        {"cull both", kMesa, [] { ztCullFace(GL_FRONT_AND_BACK); },
         {on(GL_CULL_FACE), is(GL_CULL_FACE_MODE, GL_FRONT_AND_BACK)}},
        {"cull off again", kMesa,
         [] {
             // Culling is ended by the capability alone; OpenGL's mode stays at FRONT while the
             // toolkit answers 0.
             ztCullFace(GL_FRONT);
             ztCullFace(ZTCF_OFF);
         },
         {off(GL_CULL_FACE), is(GL_CULL_FACE_MODE, GL_FRONT),
          answers("cull", [] { return ztGetCullFace(); }, 0)}},
        {"transparency on blends", kMesa, [] { ztTransparency(ZTTR_ON); },
         {on(GL_BLEND), is(GL_BLEND_SRC, GL_SRC_ALPHA), is(GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA),
          is(GL_DEPTH_WRITEMASK, 1), answers("transp", [] { return ztGetTransparency(); }, 1)}},
        {"no occlusion", kMesa, [] { ztTransparency(ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE); },
         {on(GL_BLEND), is(GL_DEPTH_WRITEMASK, 0),
          answers("transp", [] { return ztGetTransparency(); }, 0x101)}},
        {"transparency off again", kMesa,
         [] {
             // ZTTR_NO_OCCLUDE stops depth writes, so turning transparency off has to bring the
             // depth mask back as well as end blending; otherwise what is drawn next would leave
             // no depth.
             ztTransparency(ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE);
             ztTransparency(ZTTR_OFF);
         },
         {off(GL_BLEND), is(GL_DEPTH_WRITEMASK, 1),
          answers("transp", [] { return ztGetTransparency(); }, 0)}},
        {"multisample transparency without multisampling blends", kMesa,
         [] { ztTransparency(ZTTR_MS_ALPHA); }, {on(GL_BLEND)}},
        {"override 11 turns transparency off", kMesa,
         [] {
             // The override comes first because it acts when the next mode is resolved: ON is
             // requested, but 0 is what gets stored and answered.
             ztGLOverride(ZTGL_TRANSPARENCY, 11);
             ztTransparency(ZTTR_ON);
         },
         {off(GL_BLEND), answers("transp", [] { return ztGetTransparency(); }, 0),
          answers("override", [] { return ztGetGLOverride(ZTGL_TRANSPARENCY); }, 11)}},
        {"override 12 blends", kMesa,
         [] {
             ztGLOverride(ZTGL_TRANSPARENCY, 12);
             ztTransparency(ZTTR_HIGH_QUALITY);
         },
         {on(GL_BLEND)}},
        {"GREATER without full comparisons", 0, [] { ztAlphaFunc(0.5f, GL_GREATER); },
         {on(GL_ALPHA_TEST), is(GL_ALPHA_TEST_FUNC, GL_NOTEQUAL), near(GL_ALPHA_TEST_REF, 0)}},
        {"GEQUAL above 0 without full comparisons", 0, [] { ztAlphaFunc(0.25f, GL_GEQUAL); },
         {is(GL_ALPHA_TEST_FUNC, GL_NOTEQUAL)}},
        {"GEQUAL 0 is sent", 0, [] { ztAlphaFunc(0.0f, GL_GEQUAL); },
         {is(GL_ALPHA_TEST_FUNC, GL_GEQUAL), near(GL_ALPHA_TEST_REF, 0)}},
        {"LESS is sent", 0, [] { ztAlphaFunc(0.5f, GL_LESS); },
         {on(GL_ALPHA_TEST), is(GL_ALPHA_TEST_FUNC, GL_LESS), near(GL_ALPHA_TEST_REF, 0.5),
          answers("ref x 255",
                  [] {
                      // The getter answers the reference times 255, so 0.5 comes back as 127.5
                      // although OpenGL holds 0.5.
                      float r;
                      int f;
                      ztGetAlphaFunc(&r, &f);
                      return (double)r;
                  },
                  127.5)}},
        {"GREATER with full comparisons", 0x8, [] { ztAlphaFunc(0.5f, GL_GREATER); },
         {is(GL_ALPHA_TEST_FUNC, GL_GREATER), near(GL_ALPHA_TEST_REF, 0.5)}},
        {"ALWAYS ends the test", 0x8,
         [] {
             ztAlphaFunc(0.5f, GL_GREATER);
             // ALWAYS passes every fragment, so the test is switched off altogether.
             ztAlphaFunc(0.0f, GL_ALWAYS);
         },
         {off(GL_ALPHA_TEST)}},
        {"antialiasing on smooths", kMesa, [] { ztAntialias(ZTAA_ON); },
         {on(GL_BLEND), on(GL_LINE_SMOOTH), on(GL_POINT_SMOOTH),
          is(GL_LINE_SMOOTH_HINT, GL_FASTEST), is(GL_POINT_SMOOTH_HINT, GL_NICEST),
          is(GL_BLEND_SRC, GL_SRC_ALPHA), answers("aa", [] { return ztGetAntialias(); }, 5)}},
        {"antialiasing on with multisampling", kMesa | 0x1, [] { ztAntialias(ZTAA_ON); },
         {off(GL_BLEND), off(GL_LINE_SMOOTH), answers("aa", [] { return ztGetAntialias(); }, 2)}},
        {"antialiasing off", kMesa,
         [] {
             ztAntialias(ZTAA_SMOOTH);
             ztAntialias(ZTAA_OFF);
         },
         {off(GL_BLEND), off(GL_LINE_SMOOTH), off(GL_POINT_SMOOTH)}},
        {"smoothing gives way to a multisample mode", kMesa | 0x1,
         [] {
             // Smoothing needs blending and a multisample mode does not, so the change has to end
             // blending along with the smooth capabilities.
             ztAntialias(ZTAA_SMOOTH);
             ztAntialias(ZTAA_MSAREA);
         },
         {off(GL_BLEND), off(GL_LINE_SMOOTH), off(GL_POINT_SMOOTH)}},
        {"transparency keeps blending when smoothing ends", kMesa,
         [] {
             // Transparency and smoothing share GL_BLEND, so blending may only end when neither
             // needs it. Here smoothing ends first; a later case ends transparency first.
             ztTransparency(ZTTR_ON);
             ztAntialias(ZTAA_SMOOTH);
             ztAntialias(ZTAA_OFF);
         },
         {on(GL_BLEND), off(GL_LINE_SMOOTH)}},
        {"smoothing keeps blending when transparency ends", kMesa,
         [] {
             ztAntialias(ZTAA_SMOOTH);
             ztTransparency(ZTTR_ON);
             ztTransparency(ZTTR_OFF);
         },
         {on(GL_BLEND), on(GL_LINE_SMOOTH)}},
        {"normalisation", kMesa, [] { _ztGLNormalize(1); }, {on(GL_NORMALIZE)}},
    });
}

TEST_F(ModesGLTest, DecalMethodsAndTheirTransitions)
{
    // The layer index sits above the method bits of the token, so it is shifted into place and
    // or-ed in.
    const int L2 = 2 << ZTDECAL_LAYER_SHIFT;
    run({
        {"BASE displaced where displacement is preferred", kMesa, [] { ztDecal(ZTDECAL_BASE); },
         {decalIs(ZTDECAL_BASE_DISPLACE), off(GL_STENCIL_TEST), off(GL_POLYGON_OFFSET_FILL)}},
        {"LAYER after a displaced base", kMesa,
         [] {
             // ZTDECAL_LAYER names no method of its own and takes the one its base was given, here
             // displacement.
             ztDecal(ZTDECAL_BASE);
             ztDecal(ZTDECAL_LAYER);
         },
         plus(displaced(-0.1, -1), {decalIs(ZTDECAL_LAYER_DISPLACE)})},
        {"BASE by stencil without displacement preferred", kDisplace,
         [] { ztDecal(ZTDECAL_BASE); }, plus(stencilBase(), {decalIs(ZTDECAL_BASE_STENCIL)})},
        {"LAYER follows a stencil base", kMesa,
         [] {
             // The base decides even against the hardware's preference: displacement is preferred
             // under kMesa, yet the layer must use the stencil its base has marked.
             ztDecal(ZTDECAL_BASE_STENCIL);
             ztDecal(ZTDECAL_LAYER);
         },
         plus(stencilLayer(), {decalIs(ZTDECAL_LAYER_STENCIL)})},
        {"layer 2 displaced toward the viewer", kMesa,
         [L2] { ztDecal(ZTDECAL_LAYER_DISPLACE | L2); },
         plus(displaced(-0.3, -3), {decalIs(ZTDECAL_LAYER_DISPLACE | L2)})},
        {"no window: the default offset unit", kMesa, [] { ztDecal(ZTDECAL_LAYER_DISPLACE); },
         displaced(-0.1, -6e-5), false},
        {"displaced away from the viewer", kMesa,
         [] { ztDecal(ZTDECAL_LAYER_DISPLACE_AWAY); }, displaced(0.1, 1)},
        {"away without displacement is off", 0, [] { ztDecal(ZTDECAL_LAYER_DISPLACE_AWAY); },
         {decalIs(0), off(GL_POLYGON_OFFSET_FILL), off(GL_STENCIL_TEST)}},
        {"displacement requested without it: stencil", 0,
         [] {
             // Without the displacement feature both tokens fall back to their stencil
             // counterparts, so base and layer still match.
             ztDecal(ZTDECAL_BASE_DISPLACE);
             ztDecal(ZTDECAL_LAYER_DISPLACE);
         },
         plus(stencilLayer(), {decalIs(ZTDECAL_LAYER_STENCIL)})},
        {"stencil layer to displaced layer", kMesa,
         [] {
             // The stencil layer left the depth function at ALWAYS. It has to return to LEQUAL, or
             // the displaced layer would show through whatever stands in front of it.
             ztDecal(ZTDECAL_LAYER_STENCIL);
             ztDecal(ZTDECAL_LAYER_DISPLACE);
         },
         plus(displaced(-0.1, -1), {is(GL_DEPTH_FUNC, GL_LEQUAL)})},
        {"displaced layer to stencil base", kMesa,
         [] {
             ztDecal(ZTDECAL_LAYER_DISPLACE);
             ztDecal(ZTDECAL_BASE_STENCIL);
         },
         stencilBase()},
        {"stencil base to stencil layer", kMesa,
         [] {
             ztDecal(ZTDECAL_BASE_STENCIL);
             ztDecal(ZTDECAL_LAYER_STENCIL);
         },
         stencilLayer()},
        {"off after a stencil layer", kMesa,
         [] {
             // Off after a stencil layer leaves LEQUAL, not the LESS that run() had set: the
             // earlier depth function is not remembered.
             ztDecal(ZTDECAL_LAYER_STENCIL);
             ztDecal(ZTDECAL_OFF);
         },
         {off(GL_STENCIL_TEST), is(GL_DEPTH_FUNC, GL_LEQUAL), decalIs(0)}},
        {"off after displacement", kMesa,
         [] {
             // Displacement does not change the depth function, so the LESS set by run() survives.
             ztDecal(ZTDECAL_LAYER_DISPLACE);
             ztDecal(ZTDECAL_OFF);
         },
         {off(GL_POLYGON_OFFSET_FILL), is(GL_DEPTH_FUNC, GL_LESS)}},
        {"displaced base after a displaced layer", kMesa,
         [] {
             // A displaced base is drawn without an offset, since only its layers are moved; the
             // offset left by the layer has to be switched off.
             ztDecal(ZTDECAL_LAYER_DISPLACE);
             ztDecal(ZTDECAL_BASE_DISPLACE);
         },
         {off(GL_POLYGON_OFFSET_FILL), decalIs(ZTDECAL_BASE_DISPLACE)}},
        {"a new layer index offsets again", kMesa,
         [] {
             // The method is the same and only the index differs, so a comparison of methods alone
             // would wrongly keep the offset of layer 0. Layer 1 needs -0.2 and -2.
             ztDecal(ZTDECAL_LAYER_DISPLACE);
             ztDecal(ZTDECAL_LAYER_DISPLACE | (1 << ZTDECAL_LAYER_SHIFT));
         },
         displaced(-0.2, -2)},
        {"toward and away", kMesa,
         [] {
             ztDecal(ZTDECAL_LAYER_DISPLACE_AWAY);
             ztDecal(ZTDECAL_LAYER_DISPLACE);
         },
         displaced(-0.1, -1)},
        {"override 21 forces stencil", kMesa,
         [] {
             ztGLOverride(ZTGL_DECAL, 21);
             ztDecal(ZTDECAL_LAYER_DISPLACE);
         },
         plus(stencilLayer(), {decalIs(ZTDECAL_LAYER_STENCIL)})},
        {"override 21 on a base", kMesa,
         [] {
             ztGLOverride(ZTGL_DECAL, 21);
             ztDecal(ZTDECAL_BASE);
         },
         plus(stencilBase(), {decalIs(ZTDECAL_BASE_STENCIL)})},
        {"override 22 forces displacement", kMesa,
         [] {
             // Both tokens ask for the stencil and both are turned into displacement, so the
             // layer's answer is ZTDECAL_LAYER_DISPLACE.
             ztGLOverride(ZTGL_DECAL, 22);
             ztDecal(ZTDECAL_BASE_STENCIL);
             ztDecal(ZTDECAL_LAYER_STENCIL);
         },
         plus(displaced(-0.1, -1), {decalIs(ZTDECAL_LAYER_DISPLACE),
                                    answers("override", [] { return ztGetGLOverride(ZTGL_DECAL); },
                                            22)})},
        {"the plane only with reference planes", kMesa,
         [] { ztDecal(ZTDECAL_LAYER_STENCIL | ZTDECAL_PLANE); },
         plus(stencilLayer(), {decalIs(ZTDECAL_LAYER_STENCIL)})},
        {"the plane bit with reference planes", kMesa | 0x80000,
         [] {},
         {answers("resolved",
                  [] { return _ztResolveDecal(ZTDECAL_LAYER_STENCIL | ZTDECAL_PLANE, 0); },
                  ZTDECAL_LAYER_STENCIL | ZTDECAL_PLANE),
          answers("plane alone", [] { return _ztResolveDecal(ZTDECAL_PLANE, 0); },
                  ZTDECAL_PLANE)}},
    });
}

TEST_F(ModesGLTest, BadValuesWarnAndChangeNothing)
{
    NotifyCapture notes;
    // A good value goes first, so that the checks after the bad one can tell "unchanged" from
    // "never set".
    ztCullFace(GL_BACK);
    ztCullFace(7);
    EXPECT_TRUE(notes.has("ztCullFace - bad mode: 7"));
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(ztGetCullFace(), GL_BACK);
    EXPECT_NO_GL_ERROR("bad cull face");

    // Values OpenGL would refuse never reach it, nor the state.
    ztShadeModel(GL_FLAT);
    // The message prints the mode in decimal: 0x1234 is 4660.
    ztShadeModel(0x1234);
    EXPECT_TRUE(notes.has("ztShadeModel - bad mode: 4660"));
    EXPECT_EQ(glInt(GL_SHADE_MODEL), GL_FLAT);
    EXPECT_EQ(ztGetShadeModel(), GL_FLAT);
    EXPECT_EQ(ztCurGState->shadeFlags & ZTSHADE_FLAT, ZTSHADE_FLAT);
    EXPECT_NO_GL_ERROR("bad shade model");
    ztAlphaFunc(0.5f, GL_LESS);
    // GL_ALWAYS is the last of the comparison functions (519), so one more is the first bad value,
    // 520. The reference of 0.25 is refused along with it: OpenGL keeps 0.5.
    ztAlphaFunc(0.25f, GL_ALWAYS + 1);
    EXPECT_TRUE(notes.has("ztAlphaFunc - bad function: 520"));
    EXPECT_EQ(glInt(GL_ALPHA_TEST_FUNC), GL_LESS);
    EXPECT_FLOAT_EQ(glFloat(GL_ALPHA_TEST_REF), 0.5f);
    float ref;
    int func;
    ztGetAlphaFunc(&ref, &func);
    EXPECT_EQ(func, GL_LESS);
    EXPECT_NO_GL_ERROR("bad alpha function");

    ztGLOverride(ZTGL_TRANSPARENCY, 3);
    EXPECT_TRUE(notes.has("ztGLOverride() Bad value 3.000000 for ZTGL_TRANSPARENCY"));
    ztGLOverride(ZTGL_DECAL, 23);
    EXPECT_TRUE(notes.has("ztGLOverride() Bad value 23.000000 for ZTGL_DECAL"));
    ztGLOverride(5, 0);
    EXPECT_TRUE(notes.has("ztGLOverride() Bad mode value 5. Only ZTGL_TRANSPARENCY and "
                          "ZTGL_DECAL currently supported"));
    // An unknown mode is answered with -1, which differs from the 0 of an override that is not
    // set.
    EXPECT_EQ(ztGetGLOverride(5), -1.0f);
    EXPECT_TRUE(notes.has("ztGetGLOverride() Bad mode value 5. Only ZTGL_TRANSPARENCY and "
                          "ZTGL_DECAL currently supported"));
    // Still 0: the refused 23 was not stored.
    EXPECT_EQ(ztGetGLOverride(ZTGL_DECAL), 0.0f);

    // The method resolution of an unknown transparency type.
    notes.clear();
    // The resolver is called directly; an unknown type falls back to 4 after the warning instead
    // of being passed on.
    EXPECT_EQ(_ztResolveTransp(9, 1, 0), 4);
    EXPECT_TRUE(notes.has("ztTransparency() Unknown tranparency type 9"));

    // An unknown decal method is stored after its warning.
    ztDecal(13);
    EXPECT_TRUE(notes.has("ztDecal() unknown decal token 13\n"));
    // back() is the latest message, so this also requires that nothing is reported after the decal
    // warning.
    EXPECT_EQ(notes.messages().back().errorClass, ZT_NFY_RESOURCE);
    EXPECT_EQ(ztGetDecal(), 13);
    EXPECT_NO_GL_ERROR("bad values");
}

namespace {

// At namespace scope because the hooks are lambdas without captures, which cannot reach the locals
// of a test.
int selects = 0, wireframe = -1, identities = 0, lodDefaults = 0;
float mtlColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
// What the material hook answers for each side; the test sets them before every case.
int frontMode = 0, backMode = 0;

} // namespace

TEST_F(ModesGLTest, EnablesSwitchTheirFeatures)
{
    // The hook table is global, so it is copied here and put back before the state is deleted.
    qvStateHooks saved = _qvStateHooks;
    _qvStateHooks.selectDrawFuncs = [] { selects++; };
    _qvStateHooks.setWFDrawMode = [](int on) { wireframe = on; };
    _qvStateHooks.applyIdentTMat = [] { identities++; };
    _qvStateHooks.applyDftTLODSettings = [] { lodDefaults++; };
    // The two low bits stand for S and T, which is why R and Q must stay off below.
    _qvStateHooks.texGenCoords = [](void *) { return 0x3u; };

    ztEnable(ZTEN_LIGHTING);
    EXPECT_TRUE(glOn(GL_LIGHTING));
    EXPECT_EQ(ztGetEnable(ZTEN_LIGHTING), 1);
    EXPECT_EQ(ztCurGState->enableWord, ZTENW_LIGHTING);
    ztDisable(ZTEN_LIGHTING);
    EXPECT_FALSE(glOn(GL_LIGHTING));

    ztEnable(ZTEN_FOG);
    // The enable is recorded, as the next check shows, but OpenGL's fog waits until there is a fog
    // object to use.
    EXPECT_FALSE(glOn(GL_FOG)) << "no fog object in force";
    EXPECT_EQ(ztGetEnable(ZTEN_FOG), 1);
    ztDisable(ZTEN_FOG);
    TestAttr *fog = new TestAttr;
    qvApplyAttr(qvTokenBit(ZTSTATE_FOG), fog, 0);
    ztEnable(ZTEN_FOG);
    EXPECT_TRUE(glOn(GL_FOG));
    _ztLPointFogEnableBit = 1;
    EXPECT_EQ(ztGetEnable(ZTEN_FOG), 1);
    _ztLPointFogEnableBit = 0;
    // Switching fog off through a geometry state makes the levels differ: 0 in the global one, 1
    // in the saved one. Until then both settings of the light-point bit answer 1 and could not be
    // told apart.
    ztGeoState *noFog = ztNewGState(NULL);
    noFog->setMode(ZTSTATE_ENFOG, 0);
    noFog->apply();
    EXPECT_EQ(ztGetEnable(ZTEN_FOG), 0);
    _ztLPointFogEnableBit = 1;
    EXPECT_EQ(ztGetEnable(ZTEN_FOG), 1) << "the light points see the fog the saved level enables";
    _ztLPointFogEnableBit = 0;
    // Restores the application's fog enable, which is why ZTENW_FOG is still in the enable word
    // checked further down.
    ztFlushState();
    qvDelete(noFog);

    TestAttr *texGen = new TestAttr;
    qvApplyAttr(qvTokenBit(ZTSTATE_TEXGEN), texGen, 0);
    ztEnable(ZTEN_TEXGEN);
    EXPECT_TRUE(glOn(GL_TEXTURE_GEN_S) && glOn(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glOn(GL_TEXTURE_GEN_R) || glOn(GL_TEXTURE_GEN_Q));
    ztDisable(ZTEN_TEXGEN);
    EXPECT_FALSE(glOn(GL_TEXTURE_GEN_S) || glOn(GL_TEXTURE_GEN_T));

    ztEnable(ZTEN_WIREFRAME);
    EXPECT_EQ(wireframe, 1);
    EXPECT_EQ(ztCurGState->shadeFlags & ZTSHADE_WIREFRAME, ZTSHADE_WIREFRAME);
    ztDisable(ZTEN_WIREFRAME);
    EXPECT_EQ(wireframe, 0);
    ztEnable(ZTEN_COLORTABLE);
    ztEnable(ZTEN_HIGHLIGHTING);
    EXPECT_EQ(selects, 2);
    // Compared as a whole word, so this also shows that the lighting, texture-generation and
    // wireframe bits went with their disables.
    EXPECT_EQ(ztCurGState->enableWord, ZTENW_FOG | ZTENW_COLORTABLE | ZTENW_HIGHLIGHT);
    ztEnable(ZTEN_TEXMAT);
    ztDisable(ZTEN_TEXMAT);
    ztEnable(ZTEN_TEXLOD);
    ztDisable(ZTEN_TEXLOD);
    // With a texture and a LOD in force, enabling applies the LOD again as
    // if it had not been in force.
    TestAttr texture, lod;
    qvApplyAttr(qvTokenBit(ZTSTATE_TEXTURE), &texture, 0);
    qvApplyAttr(qvTokenBit(ZTSTATE_TEXLOD), &lod, 0);
    qvAttrOps savedLod = _qvAttrOps[qvTokenBit(ZTSTATE_TEXLOD)];
    // Static, so that the lambda can use them without a capture. lodInForce starts as the LOD
    // itself: reading null afterwards proves that the replacement ran and found no LOD in force.
    static void *lodInForce = &lod, *lodApplied = NULL;
    _qvAttrOps[qvTokenBit(ZTSTATE_TEXLOD)].qvApply = [](void *a, int) {
        // Read before the new value is stored, to catch what the enable had left in the state.
        lodInForce = ztCurGState->texLOD;
        lodApplied = a;
        ztCurGState->texLOD = (ztTexLOD *)a;
    };
    ztEnable(ZTEN_TEXLOD);
    EXPECT_EQ(lodApplied, (void *)&lod);
    EXPECT_EQ(lodInForce, nullptr);
    _qvAttrOps[qvTokenBit(ZTSTATE_TEXLOD)] = savedLod;
    ztDisable(ZTEN_TEXLOD);
    // Both attributes are stack objects the state merely points at, so it is made to forget them.
    ztCurGState->texture = NULL;
    ztCurGState->texLOD = NULL;
    EXPECT_EQ(identities, 1);
    EXPECT_EQ(lodDefaults, 2);
    // -1 means there is no answer, even for a feature that ztEnable() does handle.
    EXPECT_EQ(ztGetEnable(ZTEN_TEXLOD), -1);
    ztEnable(12); // unknown, no display list: ignored
    EXPECT_EQ(ztGetEnable(12), -1);
    EXPECT_NO_GL_ERROR("enables");
    _qvStateHooks = saved;
    // The state goes before the fog and texture generation it still points at, and the pointer is
    // cleared so that it is not deleted twice.
    qvDelete(state_);
    state_ = nullptr;
    qvDelete(fog);
    qvDelete(texGen);
}

TEST_F(ModesGLTest, ColourMaterialFollowsTheMaterials)
{
    qvStateHooks saved = _qvStateHooks;
    // The side asked for is the side the material is current on.
    _qvStateHooks.materialColorMode = [](void *m, int side) {
        // The keys are 1 for the front material and 2 for the back, so a material asked about with
        // the wrong side fails here.
        EXPECT_EQ(((TestAttr *)m)->key, side);
        return side == 1 ? frontMode : backMode;
    };
    _qvStateHooks.materialColor = [](void *, int) { return (const float *)mtlColour; };
    TestAttr front(1), back(2);
    // front and back are the colour modes the hook will answer, 0 meaning none; the rest is what
    // OpenGL should then hold. face and parameter are not looked at when enabled is false.
    struct {
        const char *name;
        int front, back;
        bool enabled;
        GLint face, parameter;
    } cases[] = {
        {"both sides alike", GL_DIFFUSE, GL_DIFFUSE, true, GL_FRONT_AND_BACK, GL_DIFFUSE},
        {"front alone", GL_AMBIENT, 0, true, GL_FRONT, GL_AMBIENT},
        {"both alike, the front already right", GL_AMBIENT, GL_AMBIENT, true, GL_FRONT_AND_BACK,
         GL_AMBIENT},
        {"back alone", 0, GL_EMISSION, true, GL_BACK, GL_EMISSION},
        {"sides differ: the front", GL_SPECULAR, GL_DIFFUSE, true, GL_FRONT, GL_SPECULAR},
        {"no colour mode", 0, 0, false, 0, 0},
    };
    // Written straight into the state rather than applied, so that enabling lighting is what sets
    // up the colour material.
    ztCurGState->frontMtl = (ztMaterial *)&front;
    ztCurGState->backMtl = (ztMaterial *)&back;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        frontMode = c.front;
        backMode = c.back;
        // Cleared so that the 0.75 read back can only come from the material hook.
        glColor4f(0, 0, 0, 0);
        // Lighting is still on from the previous case; turning it off first makes the enable a
        // real change each time.
        ztDisable(ZTEN_LIGHTING);
        ztEnable(ZTEN_LIGHTING);
        EXPECT_EQ(glOn(GL_COLOR_MATERIAL), c.enabled);
        if (c.enabled) {
            EXPECT_EQ(glInt(GL_COLOR_MATERIAL_FACE), c.face);
            EXPECT_EQ(glInt(GL_COLOR_MATERIAL_PARAMETER), c.parameter);
            EXPECT_EQ(state_->colorMtlEnabled, 1);
            GLfloat colour[4];
            glGetFloatv(GL_CURRENT_COLOR, colour);
            EXPECT_FLOAT_EQ(colour[2], 0.75f);
        }
    }
    ztCurGState->frontMtl = NULL;
    ztCurGState->backMtl = NULL;
    _qvStateHooks = saved;
    EXPECT_NO_GL_ERROR("colour material");
}

TEST_F(ModesGLTest, FogValuesAndTheDecalPlane)
{
    const float offset[4] = {1, 2, 3, 4};
    float out[4] = {};
    ztFogScale(2.0f);
    ztFogOffset(offset);
    EXPECT_EQ(ztGetFogScale(), 2.0f);
    ztGetFogOffset(out);
    EXPECT_EQ(out[3], 4.0f);
    // Both of the application's values must be marked as modified.
    EXPECT_EQ(ztCurGState->modifiedMask & (ZTSTATE_FOGSCALE | ZTSTATE_FOGOFFSET),
              ZTSTATE_FOGSCALE | ZTSTATE_FOGOFFSET);

    // A geometry state's values give way to the application's at the next
    // apply of another state, or at a flush.
    const float own[4] = {5, 6, 7, 8};
    // g carries its own fog values and cull says nothing about fog, so applying cull after g must
    // bring back the application's.
    ztGeoState *g = ztNewGState(NULL), *cull = ztNewGState(NULL);
    g->setVal(0, 3.0f);
    g->setMultiVal(0, own);
    cull->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    // Runs the same check along both ways back. In the second round g is applied over cull, so its
    // values must take hold again before the flush.
    for (int flush = 0; flush <= 1; flush++) {
        SCOPED_TRACE(flush ? "flush" : "another state");
        g->apply();
        EXPECT_EQ(ztGetFogScale(), 3.0f);
        ztGetFogOffset(out);
        EXPECT_EQ(out[0], 5.0f);
        if (flush)
            ztFlushState();
        else
            cull->apply();
        EXPECT_EQ(ztGetFogScale(), 2.0f);
        ztGetFogOffset(out);
        EXPECT_EQ(out[0], 1.0f);
        // Once restored, nothing may stay marked in the saved level, or a later apply would
        // restore it again.
        EXPECT_EQ(ztSaveGState->modifiedMask & (ZTSTATE_FOGSCALE | ZTSTATE_FOGOFFSET), 0u);
    }
    qvDelete(g);
    qvDelete(cull);

    ztPlane plane;
    ztApplyDecalPlane(&plane);
    EXPECT_EQ(ztGetCurDecalPlane(), nullptr) << "no reference planes on this hardware";
    // Adds the reference-plane feature for the rest of the test; the same call now takes effect.
    GfxScope gfx(kMesa | 0x80000);
    ztApplyDecalPlane(&plane);
    EXPECT_EQ(ztGetCurDecalPlane(), &plane);
    ztApplyDecalPlane(NULL);
    EXPECT_EQ(ztGetCurDecalPlane(), &plane) << "NULL does nothing";
    // An overridden item is locked: the plane applied next is ignored and the first one stays.
    ztOverride(ZTSTATE_DECAL_PLANE, 1);
    ztPlane other;
    ztApplyDecalPlane(&other);
    EXPECT_EQ(ztGetCurDecalPlane(), &plane);
    _ztMSMask(1.0f);
    EXPECT_EQ(_ztGetMultisample(), 0);
    _ztPolygonOffsetOGLglobals(0.0035f, 0.0015f);
    EXPECT_EQ(_ztDisplaceOGLfactor, 0.0035f);
    EXPECT_EQ(_ztDisplaceOGLunits, 0.0015f);
}

TEST_F(ModesGLTest, StatisticsCountCallsAndChanges)
{
    // Indexed by the QV_STAT_ constants, so the arrays must be long enough for the largest index
    // the library counts.
    float change[44] = {}, call[44] = {};
    _ztStateCounters counters = {change, call, NULL, NULL};
    ztCurStateStats = &counters;
    ztCullFace(GL_BACK);
    // Repeats the mode already in force, so it counts as a call but not as a change.
    ztCullFace(GL_BACK);
    ztEnable(ZTEN_LIGHTING);
    ztDisable(ZTEN_LIGHTING);
    ztDisable(ZTEN_TEXMAT);
    EXPECT_EQ(ztCurGState->modifiedMask & ZTSTATE_ENTEXMAT, 0u) << "nor marked";
    // One call adds to two change counters, the one for decals in general and the one for the
    // stencil method.
    ztDecal(ZTDECAL_LAYER_STENCIL);
    // Counting ends here because the counters are locals, and the state is still used after they
    // are gone.
    ztCurStateStats = NULL;
    EXPECT_EQ(call[QV_STAT_CULLFACE], 2.0f);
    EXPECT_EQ(change[QV_STAT_CULLFACE], 1.0f) << "OpenGL called once";
    EXPECT_EQ(call[QV_STAT_LIGHTING], 2.0f);
    EXPECT_EQ(change[QV_STAT_LIGHTING], 2.0f);
    EXPECT_EQ(call[QV_STAT_TEXMAT], 0.0f) << "texture-matrix disables count nothing";
    EXPECT_EQ(change[QV_STAT_DECAL], 1.0f);
    EXPECT_EQ(change[QV_STAT_STENCIL_DECAL], 1.0f);
}
