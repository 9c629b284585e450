// A light-point state's settings: modes and values by token, the lobe's
// shape, the flags derived from them, compare, copy and print, the apply
// at once and recorded, and its forgetting by the graphics state.
#include "lptest.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace lptest;
using zttest::NotifyCapture;

// Stored settings are compared exactly, since each expected literal is itself a float; the lobe
// values that come out of trigonometry, hCoef and coneCos, get a tolerance instead.
TEST(LPointState, NewStateDefaults)
{
    drawtest::initToolkit();
    ztLPointState *s = ztNewLPState(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isOfType(ztLPointState::getClassType()));
    EXPECT_STREQ(ztLPointState::getClassType()->getName(), "ztLPointState");
    const std::pair<int, int> modes[] = {
        {ZTLPS_SIZING, 0},  {ZTLPS_FADING, 0},     {ZTLPS_FOGGING, 1},         {ZTLPS_DISTANCE, 0},
        {ZTLPS_DIRECTIONALITY, 1}, {ZTLPS_BACKSIDE, 0}, {ZTLPS_BOARD, 0},     {ZTLPS_BOARD_GRADE, 0},
        {ZTLPS_HOOK, 0},    {ZTLPS_BOARD_FILTERING, 1}};
    for (auto [token, value] : modes)
        EXPECT_EQ(s->getMode(token), value) << "mode " << token;
    const std::pair<int, float> vals[] = {
        {ZTLPS_MIN_PIXELS, 0.25f}, {ZTLPS_REAL_SIZE, 0.25f}, {ZTLPS_MAX_PIXELS, 4.0f},
        {ZTLPS_FADE_PIXELS, 0.25f}, {ZTLPS_FADE_EXPONENT, 1.0f}, {ZTLPS_FADE_SCALE, 1.0f},
        {ZTLPS_FADE_FLOOR, 0.0f}, {ZTLPS_FOG_DISTANCE_SCALE, 0.25f}, {ZTLPS_INTENSITY, 1.0f},
        {ZTLPS_SIZE_STEP, 0.1f}, {ZTLPS_BOARD_THRESHOLD, 0.5f}, {ZTLPS_DEFOCUS_MIN, 0.0f},
        {ZTLPS_DEFOCUS_MAX, 1.0f}};
    for (auto [token, value] : vals)
        EXPECT_EQ(s->getVal(token), value) << "value " << token;
    // Kept as the reciprocal of the fog distance scale read above: 1 / 0.25 = 4.
    EXPECT_EQ(s->invFogScale, 4.0f);
    float h, v, roll, falloff, ambient, rgba[4];
    s->getShape(&h, &v, &roll, &falloff, &ambient);
    EXPECT_EQ(h, 90.0f);
    EXPECT_EQ(v, 90.0f);
    EXPECT_EQ(roll, 0.0f);
    EXPECT_EQ(falloff, 1.0f);
    EXPECT_EQ(ambient, 0.0f);
    s->getBackColor(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    for (float c : rgba)
        EXPECT_EQ(c, 1.0f);
    // Half of the 90 degree spread is 45 degrees: 1 / tan^2(45) = 1, and the cone's cosine is
    // cos(45) = sqrt(0.5).
    EXPECT_NEAR(s->hCoef, 1.0f, 1e-6f);
    EXPECT_NEAR(s->coneCos, std::sqrt(0.5f), 1e-6f);
    // One lobe (0x20) with per-point work (0x1) and alpha factors from the
    // fog (0x8).
    EXPECT_EQ(s->flags, 0x29u);
    // Both variables start out non-null, so the null results below show that getRasterFunc wrote
    // them rather than left them alone.
    ztRasterFuncType fn = fillFromCase;
    void *data = s;
    s->getRasterFunc(&fn, &data);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(s->getGLHandle(), 0);
    qvDelete(s);
}

// Each setting alone on a state with no lobe and no fog, against the flag
// word the rules give.
TEST(LPointState, FlagsFollowTheSettings)
{
    drawtest::initToolkit();
    using Set = std::function<void(ztLPointState *)>;
    // The helpers capture token and value by copy, because each setter runs long after the helper
    // that built it has returned.
    auto mode = [](int t, int v) { return Set([=](ztLPointState *s) { s->setMode(t, v); }); };
    auto val = [](int t, float v) { return Set([=](ztLPointState *s) { s->setVal(t, v); }); };
    auto shape = [](float h, float v, float f) {
        return Set([=](ztLPointState *s) { s->setShape(h, v, 0, f, 0); });
    };
    struct Case {
        const char *name;
        std::vector<Set> sets;
        unsigned int flags;
    };
    // The words add up from single bits: sizing gives 0x1 and 0x2, per-point fading adds the alpha
    // bit 0x8 for 0xb, and a lobe gives 0x1, 0x8 and 0x20 for 0x29. Fog per point sets only 0x8,
    // so by itself it does not ask for the per-point work of 0x1. Fading or fogging by texture
    // sets no bit at all.
    const Case cases[] = {
        {"nothing", {}, 0x0},
        {"sizing", {mode(ZTLPS_SIZING, 1)}, 0x3},
        {"sizing by any value", {mode(ZTLPS_SIZING, 7)}, 0x3},
        {"fading per point", {mode(ZTLPS_FADING, 1)}, 0xb},
        {"fading by texture", {mode(ZTLPS_FADING, 2)}, 0x0},
        {"fog per point", {mode(ZTLPS_FOGGING, 1)}, 0x8},
        {"fog by texture", {mode(ZTLPS_FOGGING, 2)}, 0x0},
        {"one lobe", {mode(ZTLPS_DIRECTIONALITY, 1)}, 0x29},
        {"one lobe, back colour", {mode(ZTLPS_DIRECTIONALITY, 1), mode(ZTLPS_BACKSIDE, 2)}, 0x29},
        {"front/back, ambient behind", {mode(ZTLPS_DIRECTIONALITY, 2)}, 0x49},
        {"front/back, back colour", {mode(ZTLPS_DIRECTIONALITY, 2), mode(ZTLPS_BACKSIDE, 2)},
         0x49},
        {"front/back, mirrored", {mode(ZTLPS_DIRECTIONALITY, 2), mode(ZTLPS_BACKSIDE, 1)}, 0x0},
        {"back colour alone", {mode(ZTLPS_BACKSIDE, 2)}, 0x0},
        {"dimmed", {val(ZTLPS_INTENSITY, 0.5f)}, 0x9},
        {"falloff", {shape(90, 90, 2.0f)}, 0x4},
        {"falloff within epsilon of 1", {shape(90, 90, 1.000001f)}, 0x0},
        {"fade exponent", {val(ZTLPS_FADE_EXPONENT, 0.5f)}, 0x10},
        {"raster callback instead", {mode(ZTLPS_HOOK, 1)}, 0x80},
        {"raster callback after", {mode(ZTLPS_HOOK, 2)}, 0x100},
        {"elliptical", {shape(90, 45, 1)}, 0x200},
        {"two flat spreads", {shape(180, 180, 1)}, 0x0},
        {"changed back", {mode(ZTLPS_SIZING, 1), mode(ZTLPS_SIZING, 0)}, 0x0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ztLPointState *s = ztNewLPState(nullptr);
        // A new state has one lobe and per-point fog, which already give 0x29. Both are turned off
        // so that a case's word shows the bits of its own settings alone.
        s->setMode(ZTLPS_DIRECTIONALITY, 0);
        s->setMode(ZTLPS_FOGGING, 0);
        ASSERT_EQ(s->flags, 0u);
        // The order matters for "changed back": sizing goes on and then off, and the flags must
        // drop 0x3 again instead of collecting bits.
        for (const Set &set : c.sets)
            set(s);
        EXPECT_EQ(s->flags, c.flags);
        qvDelete(s);
    }
}

// Setters given an unknown token must leave the state as it was, and getters must answer -1; each
// of the four calls gives one warning that names the token.
TEST(LPointState, UnknownTokensWarnAndChangeNothing)
{
    drawtest::initToolkit();
    ztLPointState *s = ztNewLPState(nullptr);
    ztLPointState *fresh = ztNewLPState(nullptr);
    // The capture starts after both states exist, so the total of four warnings covers the bad
    // calls and nothing before them.
    NotifyCapture cap;
    s->setMode(11, 1);
    EXPECT_TRUE(cap.has("ztLPointState::setMode() Unrecognized  mode type 11\n"));
    EXPECT_EQ(s->getMode(92), -1);
    EXPECT_TRUE(cap.has("ztLPointState::getMode() Unrecognized mode type 92\n"));
    s->setVal(301, 2.0f);
    EXPECT_TRUE(cap.has("ztLPointState::setVal() Unrecognized attribute type 301\n"));
    EXPECT_EQ(s->getVal(10), -1.0f);
    EXPECT_TRUE(cap.has("ztLPointState::getVal() Unrecognized attribute type 10\n"));
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 4u);
    // Equality with an untouched state shows that neither bad setter reached a setting that
    // compare looks at.
    EXPECT_EQ(s->compare(fresh), 0);

    // The fog distance scale keeps its inverse.
    s->setVal(ZTLPS_FOG_DISTANCE_SCALE, 0.5f);
    EXPECT_EQ(s->invFogScale, 2.0f);
    qvDelete(s);
    qvDelete(fresh);
}

// The lobe: coefficients 1 / tan^2(spread / 2) (0 at 180 degrees), the
// cone's cosine from the horizontal spread, and the roll as a rotation
// about the lobe's axis (Y).
TEST(LPointState, ShapeGivesTheLobe)
{
    drawtest::initToolkit();
    ztLPointState *s = ztNewLPState(nullptr);
    // The rows cover a spread of exactly 180 and one just below it, rolls of both signs, and
    // ambients of 0 and 1, the two ends of lobeRange.
    const float shapes[][5] = {{60, 30, 25, 2, 0.2f}, {180, 120, -40, 1, 0}, {10, 179, 90, 0.5f, 1}};
    for (const auto &sh : shapes) {
        s->setShape(sh[0], sh[1], sh[2], sh[3], sh[4]);
        float h, v, roll, falloff, ambient;
        s->getShape(&h, &v, &roll, &falloff, &ambient);
        EXPECT_EQ(h, sh[0]);
        EXPECT_EQ(v, sh[1]);
        EXPECT_EQ(roll, sh[2]);
        EXPECT_EQ(falloff, sh[3]);
        EXPECT_EQ(ambient, sh[4]);
        // 180 needs its own branch because tan of 90 degrees comes out huge but finite in floating
        // point, so the formula would give a tiny number instead of 0. A spread of 60 gives 1 /
        // tan^2(30) = 3.
        auto coef = [](double spread) {
            const double t = std::tan(spread / 2 * M_PI / 180);
            return spread == 180 ? 0.0 : 1 / (t * t);
        };
        // The tolerance grows with the coefficient, which gets large for narrow lobes: a spread of
        // 10 gives about 130.6, and so allows an error of about 0.013.
        EXPECT_NEAR(s->hCoef, coef(sh[0]), 1e-4 * (1 + coef(sh[0])));
        EXPECT_NEAR(s->vCoef, coef(sh[1]), 1e-4 * (1 + coef(sh[1])));
        EXPECT_NEAR(s->coneCos, std::cos(sh[0] / 2 * M_PI / 180), 1e-6);
        // The range is what the lobe adds on top of its ambient to reach full intensity: an
        // ambient of 0.2 leaves 0.8.
        EXPECT_NEAR(s->lobeRange, 1 - sh[4], 1e-7);
        // The rotation turns the lobe's horizontal axis (1, 0, 0) towards
        // -Z by the roll (row vectors: a point times the matrix).
        const double r = sh[2] * M_PI / 180;
        // At a roll of 90 the first row is (0, 0, -1) and the third (1, 0, 0), while the middle
        // row keeps the axis in place.
        const double want[3][3] = {{std::cos(r), 0, -std::sin(r)},
                                   {0, 1, 0},
                                   {std::sin(r), 0, std::cos(r)}};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(s->shapeMat.mat[i][j], want[i][j], 1e-6) << i << "," << j;
    }
    qvDelete(s);
}

TEST(LPointState, CompareCopyAndPrint)
{
    drawtest::initToolkit();
    ztLPointState *a = ztNewLPState(nullptr), *b = ztNewLPState(nullptr);
    EXPECT_EQ(a->compare(b), 0);
    // Each difference decides, in either direction.
    using Set = std::function<void(ztLPointState *)>;
    // Every entry changes one thing on a fresh state, so an entry that compares equal points
    // straight at the setting compare passed over. The callback data entry leaves the function
    // null: a different data pointer is enough.
    const std::pair<const char *, Set> diffs[] = {
        {"mode", [](ztLPointState *s) { s->setMode(ZTLPS_BACKSIDE, 2); }},
        {"board mode", [](ztLPointState *s) { s->setMode(ZTLPS_BOARD, 1); }},
        {"callback", [](ztLPointState *s) { s->setRasterFunc(fillFromCase, nullptr); }},
        {"callback data", [](ztLPointState *s) { s->setCalligFunc(nullptr, s); }},
        {"value", [](ztLPointState *s) { s->setVal(ZTLPS_FADE_FLOOR, 0.5f); }},
        {"back colour", [](ztLPointState *s) { s->setBackColor(1, 1, 0.5f, 1); }},
        {"shape", [](ztLPointState *s) { s->setShape(90, 90, 10, 1, 0); }},
    };
    for (const auto &[name, set] : diffs) {
        ztLPointState *c = ztNewLPState(nullptr);
        set(c);
        EXPECT_NE(a->compare(c), 0) << name;
        // Swapping the operands must flip the sign and keep the magnitude, which a plain "not
        // equal" result could not satisfy.
        EXPECT_EQ(a->compare(c), -c->compare(a)) << name;
        qvDelete(c);
    }

    // Copy takes the settings but not the hook, the board settings, the
    // defocus bounds or the callbacks; the flags follow.
    ztLPointState *src = ztNewLPState(nullptr);
    // The values differ from the defaults that b still holds, so each check after the copy can
    // tell a copied setting from one left alone. For instance, the board threshold is 0.9 here and
    // must still read 0.5 in b.
    src->setMode(ZTLPS_SIZING, 1);
    src->setMode(ZTLPS_FADING, 1);
    src->setMode(ZTLPS_BACKSIDE, 2);
    src->setMode(ZTLPS_HOOK, 1);
    src->setMode(ZTLPS_BOARD, 1);
    src->setVal(ZTLPS_REAL_SIZE, 2.0f);
    src->setVal(ZTLPS_FOG_DISTANCE_SCALE, 0.5f);
    src->setVal(ZTLPS_BOARD_THRESHOLD, 0.9f);
    src->setVal(ZTLPS_DEFOCUS_MAX, 0.3f);
    src->setShape(70, 40, 15, 3, 0.25f);
    src->setBackColor(0.1f, 0.2f, 0.3f, 0.4f);
    src->setRasterFunc(fillFromCase, src);
    src->fadeTexStart = 12.0f;
    src->fadeTexScale = 0.5f;
    ASSERT_EQ(b->copy(src), 1);
    EXPECT_EQ(b->getMode(ZTLPS_SIZING), 1);
    EXPECT_EQ(b->getMode(ZTLPS_FADING), 1);
    EXPECT_EQ(b->getMode(ZTLPS_BACKSIDE), 2);
    EXPECT_EQ(b->getVal(ZTLPS_REAL_SIZE), 2.0f);
    EXPECT_EQ(b->invFogScale, 2.0f);
    EXPECT_EQ(b->fadeTexStart, 12.0f);
    EXPECT_EQ(b->fadeTexScale, 0.5f);
    EXPECT_EQ(b->hCoef, src->hCoef);
    EXPECT_EQ(b->coneCos, src->coneCos);
    // A bytewise comparison, without tolerance: the copy's matrix must be the very same floats as
    // the source's.
    EXPECT_EQ(std::memcmp(&b->shapeMat, &src->shapeMat, sizeof b->shapeMat), 0);
    EXPECT_EQ(std::memcmp(b->backColor, src->backColor, sizeof b->backColor), 0);
    EXPECT_EQ(b->getMode(ZTLPS_HOOK), 0);
    EXPECT_EQ(b->getMode(ZTLPS_BOARD), 0);
    EXPECT_EQ(b->getVal(ZTLPS_BOARD_THRESHOLD), 0.5f);
    EXPECT_EQ(b->getVal(ZTLPS_DEFOCUS_MAX), 1.0f);
    EXPECT_EQ(b->rasterFunc, nullptr);
    // 0x80 is the bit that hook mode 1 sets. The hook is not copied, so b must have the source's
    // other flags without it.
    EXPECT_EQ(b->flags, src->flags & ~0x80u);

    char *text = nullptr;
    size_t size = 0;
    // The stream allocates the buffer itself. The text pointer is good to read only after fclose,
    // and it is released with free, not qvDelete.
    FILE *f = open_memstream(&text, &size);
    b->print(0, 0, "  ", f);
    fclose(f);
    char want[64];
    std::snprintf(want, sizeof want, "  ztLPointState: %p\n", (void *)b);
    EXPECT_STREQ(text, want);
    free(text);
    qvDelete(a);
    qvDelete(b);
    qvDelete(src);
}

// Both tests change the current graphics state, so they run on the fixture instead of the bare
// toolkit start used above.
class LPointApply : public LPointTest {};

// At once: the state becomes the global one under the protocol (not over
// an override); recorded: always an APPLYLPSTATE token, which replays as
// the apply.
TEST_F(LPointApply, AtOnceAndRecorded)
{
    ztLPointState *a = ztNewLPState(nullptr), *b = ztNewLPState(nullptr);
    // Every apply counts a call; only a new current state a change.
    float calls[44] = {}, changes[44] = {}, state[6] = {}, xform[8] = {};
    // The order of the initialisers matters: changes come before calls.
    _ztStateCounters counters = {changes, calls, state, xform};
    ztCurStateStats = &counters;
    a->apply();
    a->apply();
    // The counters live on this test's stack, so the global pointer is cleared before later
    // applies could count into them.
    ztCurStateStats = nullptr;
    // The second apply finds a already current: it counts as a call but not as a change.
    EXPECT_EQ(calls[ZTSM_LPSTATES], 2.0f);
    EXPECT_EQ(changes[ZTSM_LPSTATES], 1.0f);
    EXPECT_EQ(ztGetCurLPState(), a);
    EXPECT_TRUE(ztCurGState->modifiedMask & ZTSTATE_LPOINTSTATE);
    // While the override is on, applying b must leave a current; once it is lifted, the same state
    // goes through.
    ztOverride(ZTSTATE_LPOINTSTATE, 1);
    b->apply();
    EXPECT_EQ(ztGetCurLPState(), a);
    ztOverride(ZTSTATE_LPOINTSTATE, 0);
    ztApplyLPState(b);
    EXPECT_EQ(ztGetCurLPState(), b);

    ztDispList *dl = ztNewDList(ZTDL_FLAT, 256, nullptr);
    dl->open();
    a->apply();
    a->apply(); // not shadowed away
    ztDispList::close();
    // Recording must not touch the current state: b stays current although a was applied twice
    // while the list was open.
    EXPECT_EQ(ztGetCurLPState(), b);
    const auto tokens = cellsOf(dl);
    ASSERT_EQ(tokens.size(), 2u);
    for (const auto &t : tokens) {
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0], (uint64_t)DL_APPLYLPSTATE);
        EXPECT_EQ(t[1], (uint64_t)(uintptr_t)a);
    }
    // The modified bit of a recorded apply goes to the list's own shadow state.
    EXPECT_TRUE(dl->shadowGState.modifiedMask & ZTSTATE_LPOINTSTATE);
    dl->draw();
    EXPECT_EQ(ztGetCurLPState(), a);

    // Inside a geometry state's record the token leaves the list's mask.
    ztGeoState *gs = ztNewGState(nullptr);
    gs->setAttr(ZTSTATE_LPOINTSTATE, b);
    gs->setMode(ZTSTATE_ENLPOINTSTATE, 1);
    // Emptied first, so that the tokens and the mask checked below come from the geometry state's
    // apply and not from the two earlier records.
    dl->reset();
    dl->open();
    gs->apply();
    ztDispList::close();
    bool found = false;
    // Searched for rather than counted, since a geometry state may record other tokens beside this
    // one.
    for (const auto &t : cellsOf(dl))
        found |= t[0] == (uint64_t)DL_APPLYLPSTATE && t[1] == (uint64_t)(uintptr_t)b;
    EXPECT_TRUE(found);
    EXPECT_FALSE(dl->shadowGState.modifiedMask & ZTSTATE_LPOINTSTATE);
    dl->draw();
    EXPECT_EQ(ztGetCurLPState(), b);
    EXPECT_TRUE(ztCurGState->enLPointState);
    // Drawing the list made b current only through the geometry state; the flush brings back a,
    // the global state set by the earlier draw.
    ztFlushState();
    EXPECT_EQ(ztGetCurLPState(), a);

    qvDelete(dl);
    qvDelete(a);
    qvDelete(b); // held by the geometry state
    qvDelete(gs);
}

// A destroyed state leaves no pointer behind in the current level, a
// pushed level or a saved level.
TEST_F(LPointApply, DestroyedStateIsForgotten)
{
    ztLPointState *a = ztNewLPState(nullptr);
    a->apply();
    ztPushState();
    // Makes sure the pushed level holds the pointer too; otherwise the check of that level after
    // the delete would prove nothing.
    ASSERT_EQ(state_->geoStack[1].lpState, a);
    qvDelete(a);
    EXPECT_EQ(state_->geoStack[0].lpState, nullptr);
    EXPECT_EQ(state_->geoStack[1].lpState, nullptr);
    EXPECT_EQ(ztGetCurLPState(), nullptr);
    ztPopState();

    ztLPointState *global = ztNewLPState(nullptr), *own = ztNewLPState(nullptr);
    ztGeoState *g = ztNewGState(nullptr);
    g->setAttr(ZTSTATE_LPOINTSTATE, own);
    global->apply();
    g->apply();
    // Applying g put own in place of global and kept global in the saved state for the flush to
    // restore. Deleting global has to clear that pointer, or the flush would make a destroyed
    // state current.
    ASSERT_EQ(ztSaveGState->lpState, global);
    qvDelete(global);
    EXPECT_EQ(ztSaveGState->lpState, nullptr);
    ztFlushState();
    // Null is what the cleared saved level holds; own must not stay current after the flush.
    EXPECT_EQ(ztGetCurLPState(), nullptr);
    qvDelete(own); // held by the geometry state
    qvDelete(g);
    EXPECT_NO_GL_ERROR("destroyed light-point states");
}

} // namespace
