// The apply protocol through display lists: a sequence of state calls,
// geometry-state applies and draws, made at once from a fresh graphics
// state and recorded then replayed from another, leaves the same OpenGL
// state (glGet*), the same global state and the same pixels. Applies and
// restores are lazy in both: OpenGL state calls counted.
#include <qv.h>

#include "qv/displist/dlfixture.h"
#include "qv/displist/dltest.h"
#include "qv/displist/glcount.h"
#include "state/hooks.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using dltest::draw;
using dltest::drawWith;
using dltest::StateGL;

namespace {

// What a viewer and the next calls would see: OpenGL's state, the global
// geometry state, the saved level and the pixels.
struct Snapshot {
    // diff pairs entries by index, so two snapshots must add the same names in the same order. One
    // double per entry lets enables, floats, masks and addresses share a single list.
    std::vector<std::pair<std::string, double>> values;
    std::vector<zttest::Rgba> pixels;

    void add(const std::string &name, double v) { values.emplace_back(name, v); }

    // The names whose values differ, or "" when none do.
    std::string diff(const Snapshot &o) const
    {
        // An empty result means equal, which lets the tests compare it with "" and print every
        // differing name at once when they fail.
        std::ostringstream out;
        // The loop stops at the shorter list, so entries that one snapshot has beyond the other
        // are not compared. Anything added after snapshot(), such as the callback counts, has to
        // be added to both sides.
        for (size_t i = 0; i < values.size() && i < o.values.size(); i++)
            if (values[i].second != o.values[i].second)
                out << values[i].first << ": " << values[i].second << " vs " << o.values[i].second
                    << "; ";
        // The sizes are compared first: only when they match does memcmp run, so it reads no
        // further than either buffer. The comparison is byte for byte, with no tolerance.
        if (pixels.size() != o.pixels.size() ||
            memcmp(pixels.data(), o.pixels.data(), pixels.size() * sizeof pixels[0]) != 0)
            out << "pixels differ";
        return out.str();
    }
};

// Fixture for the tests below. It adds one operation to StateGL: reading OpenGL and the library's
// globals into a Snapshot, so that a run made at once and a replayed run can be compared by value
// after both have finished.
class Protocol : public StateGL {
protected:
    Snapshot snapshot()
    {
        Snapshot s;
        const struct {
            const char *name;
            GLenum cap;
        } caps[] = {{"CULL_FACE", GL_CULL_FACE}, {"BLEND", GL_BLEND},
                    {"ALPHA_TEST", GL_ALPHA_TEST}, {"LIGHTING", GL_LIGHTING},
                    {"FOG", GL_FOG}, {"POLYGON_OFFSET_FILL", GL_POLYGON_OFFSET_FILL},
                    {"STENCIL_TEST", GL_STENCIL_TEST}, {"NORMALIZE", GL_NORMALIZE},
                    {"DITHER", GL_DITHER}, {"POLYGON_SMOOTH", GL_POLYGON_SMOOTH},
                    {"LINE_SMOOTH", GL_LINE_SMOOTH}, {"COLOR_MATERIAL", GL_COLOR_MATERIAL}};
        for (const auto &c : caps)
            s.add(c.name, glIsEnabled(c.cap));
        const struct {
            const char *name;
            GLenum pname;
            int n;
        } ints[] = {{"SHADE_MODEL", GL_SHADE_MODEL, 1},    {"CULL_FACE_MODE", GL_CULL_FACE_MODE, 1},
                    {"ALPHA_TEST_FUNC", GL_ALPHA_TEST_FUNC, 1}, {"BLEND_SRC", GL_BLEND_SRC, 1},
                    {"BLEND_DST", GL_BLEND_DST, 1},        {"DEPTH_WRITEMASK", GL_DEPTH_WRITEMASK, 1},
                    {"DEPTH_FUNC", GL_DEPTH_FUNC, 1},
                    {"MODELVIEW_STACK_DEPTH", GL_MODELVIEW_STACK_DEPTH, 1}};
        for (const auto &q : ints) {
            // glGetIntegerv leaves v untouched when it raises an error, so the zero gives both
            // snapshots the same value in that case instead of stack garbage.
            GLint v = 0;
            glGetIntegerv(q.pname, &v);
            s.add(q.name, v);
        }
        const struct {
            const char *name;
            GLenum pname;
            int n;
        } floats[] = {{"ALPHA_TEST_REF", GL_ALPHA_TEST_REF, 1},
                      {"COLOR_CLEAR_VALUE", GL_COLOR_CLEAR_VALUE, 4},
                      {"POLYGON_OFFSET_UNITS", GL_POLYGON_OFFSET_UNITS, 1},
                      {"MODELVIEW_MATRIX", GL_MODELVIEW_MATRIX, 16},
                      {"PROJECTION_MATRIX", GL_PROJECTION_MATRIX, 16}};
        for (const auto &q : floats) {
            // Sized for the largest query, a 4x4 matrix. OpenGL writes as many floats as the name
            // calls for, so a query with more than 16 needs a larger array; n must match that
            // count, as with the clear colour, which adds entries [0] to [3].
            GLfloat v[16] = {};
            glGetFloatv(q.pname, v);
            for (int i = 0; i < q.n; i++)
                s.add(std::string(q.name) + "[" + std::to_string(i) + "]", v[i]);
        }
        // Two levels are read: the current global state, and the saved one, which holds what a
        // lazy restore will bring back. Two runs can show the same current values and still differ
        // in what they would restore next.
        ztGeoState *g = ztCurGState, *sv = ztSaveGState;
        // Bit 18 (the alpha reference alone) reaches the global mask only
        // through a recorded ORFLAG, and no apply reads it there.
        s.add("global modifiedMask", (double)(g->modifiedMask & ~ZTSTATE_ALPHAREF));
        s.add("global overrideMask", (double)g->overrideMask);
        s.add("global cullFace", g->cullFace);
        s.add("global transparency", g->transparency);
        s.add("global antialias", g->antialias);
        s.add("global decal", g->decal);
        s.add("global shadeModel", g->shadeModel);
        s.add("global alphaFunc", g->alphaFunc);
        s.add("global alphaRef", g->alphaRef);
        s.add("global enableWord", g->enableWord);
        s.add("global shadeFlags", g->shadeFlags);
        s.add("global fogScale", g->fogScale);
        for (int i = 0; i < 4; i++)
            s.add("global fogOffset[" + std::to_string(i) + "]", g->fogOffset[i]);
        // Attributes are compared by address, not by content. The runs being compared must
        // therefore use the same fog objects, and these must stay allocated until both snapshots
        // are taken.
        s.add("global fog", (double)(uintptr_t)g->fog);
        s.add("saved modifiedMask", (double)sv->modifiedMask);
        s.add("saved fog", (double)(uintptr_t)sv->fog);
        s.add("stack depth", state_->depth);
        // The last applied geometry state decides whether the next apply of it can be skipped. A
        // replay that ended with another one here would look right now and go wrong at the next
        // draw.
        s.add("last applied", (double)(uintptr_t)state_->curGState);
        s.add("model matrix[3][0]", _ztModelMat_.mat[3][0]);
        s.add("pixel scale", state_->pixScale);
        s.add("near pixel distance", _ztNearPixDist_);
        // Read after all the state queries, so nothing the readback does can show up in the values
        // above.
        s.pixels = readAll();
        return s;
    }
};


// Counters at namespace scope because the callbacks are plain functions that capture nothing. They
// run on from test to test, so a test sets them to zero before the part it counts.
int preCalls = 0, postCalls = 0;
// Written by callbacks placed inside a sequence: it keeps whether OpenGL had face culling enabled
// at that point, which can no longer be seen once the whole list has been drawn.
GLboolean cullBetween = GL_FALSE;
int countPre(ztGeoState *, void *) { return ++preCalls; }
int countPost(ztGeoState *, void *) { return ++postCalls; }

// One named sequence. The body runs twice, once at once and once with a list open, so it must make
// the same calls both times and keep nothing from the first run.
struct Script {
    const char *what;
    std::function<void()> body;
};

// Each script runs at once from a fresh state and is snapshotted, then runs again with a list
// open, and the drawn list is snapshotted too. The two snapshots, with the callback counts added,
// must be equal.
TEST_F(Protocol, RecordedAndReplayedLeavesWhatImmediateCallsLeave)
{
    ztGeoSet *gs = dltest::newTriangles();
    // Two stand-in attribute objects (no attribute class yet): the state
    // keeps their pointers.
    ztList *fogA = new ztList(ZTLIST_ELT_SIZE, 1), *fogB = new ztList(ZTLIST_ELT_SIZE, 1);
    ztGeoState *g1 = new ztGeoState, *g2 = new ztGeoState, *g3 = new ztGeoState,
               *gFog = new ztGeoState, *gLights = new ztGeoState, *gFogValues = new ztGeoState;
    // g1 and g2 overlap in the shade model alone. Going from g1 to g2 therefore has to change one
    // value, restore cull face and transparency, and set the alpha and fog values g1 left alone.
    g1->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    g1->setMode(ZTSTATE_TRANSPARENCY, ZTTR_ON);
    g1->setMode(ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    g2->setMode(ZTSTATE_SHADEMODEL, ZTSM_GOURAUD);
    g2->setMode(ZTSTATE_ALPHAFUNC, GL_GREATER);
    g2->setVal(ZTSTATE_ALPHAREF, 0.4f);
    g2->setMode(ZTSTATE_ENFOG, 1);
    g3->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
    // The one geometry state here with callbacks, so the counts compared at the end come from g3's
    // applies.
    g3->setFuncs(countPre, countPost, nullptr);
    // gFog carries fogB, while the script that uses it first applies fogA outside any geometry
    // state. Whichever fog is current then tells whether gFog's value or the restored one is in
    // force.
    gFog->setAttr(ZTSTATE_FOG, fogB);
    gFog->setMode(ZTSTATE_ENFOG, 1);
    // No light is set, yet setting the array makes lights one of the values of gLights, and that
    // is what makes the state depend on the matrix.
    ztLight *lights[ZT_MAX_LIGHTS] = {};
    gLights->setAttr(ZTSTATE_LIGHTS, lights);
    gLights->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    static const float offset[4] = {1, 2, 3, 4}, otherOffset[4] = {5, 6, 7, 8};
    // Scale 5 and offset 5 to 8 differ from the values the scripts set outside, 3 and 1 to 4, so
    // an apply that was wrongly skipped leaves a visible difference.
    gFogValues->setVal(0, 5);
    gFogValues->setMultiVal(0, otherOffset);
    ztVec4 grey;
    grey.set(0.25f, 0.5f, 0.75f, 1);
    ztMatrix model;
    model.makeTrans(3, 4, 5);

    Script scripts[] = {
        {"modes", [&] {
             ztCullFace(ZTCF_BACK);
             ztShadeModel(ZTSM_FLAT);
             ztTransparency(ZTTR_ON);
             ztAlphaFunc(0.25f, GL_GREATER);
             ztEnable(ZTEN_FOG);
             ztFogScale(2);
             ztFogOffset(offset);
             draw(gs);
         }},
        {"the same values again", [&] {
             // The second pass sets values that are all current already, the case in which a list
             // records a short token in place of the value. The shortened recording must leave the
             // same masks and values as the full calls.
             for (int k = 0; k < 2; k++) {
                 ztShadeModel(ZTSM_FLAT);
                 ztCullFace(ZTCF_BACK);
                 ztAlphaFunc(0.5f, GL_LESS);
                 ztEnable(ZTEN_FOG);
             }
             ztAlphaFunc(0.5f, GL_GREATER); // one slot changed
             ztDisable(ZTEN_FOG);
             draw(gs);
         }},
        {"geometry states one after another", [&] {
             // Covers a repeated apply, which may be skipped, then a change to another state and
             // back, which may not.
             drawWith(g1, gs);
             drawWith(g1, gs);
             drawWith(g2, gs);
             drawWith(g1, gs);
         }},
        {"values set between geometry states", [&] {
             // Front is set outside, so g1's back face lies over it. g2 sets no cull face, so
             // applying g2 has to bring front back, not the default.
             ztCullFace(ZTCF_FRONT);
             drawWith(g1, gs);
             ztShadeModel(ZTSM_FLAT);
             drawWith(g2, gs);
             ztCullFace(ZTCF_FRONT);
             drawWith(g1, gs);
             ztShadeModel(ZTSM_FLAT);
             draw(gs);
         }},
        {"a geometry state's value set outside it again", [&] {
             drawWith(g1, gs);
             ztCullFace(ZTCF_BACK); // what g1 set: current already
             drawWith(g2, gs);      // cull face stays: it was set outside
         }},
        {"a geometry state's fog values set outside it again", [&] {
             drawWith(gFogValues, gs);
             ztFogScale(3);
             drawWith(gFogValues, gs); // applied again: its scale comes back
             ztFogOffset(offset);
             drawWith(gFogValues, gs);
         }},
        {"the same transparency and decal again after a GL override", [&] {
             ztTransparency(ZTTR_ON);
             ztDecal(ZTDECAL_BASE);
             // The overrides change what the same mode means to OpenGL. A recorder that compared
             // the mode values alone would take the repeated calls below for current and leave the
             // old method in force.
             ztGLOverride(ZTGL_TRANSPARENCY, ZTGL_TRANSPARENCY_MSALPHA);
             ztGLOverride(ZTGL_DECAL, ZTGL_DECAL_STENCIL);
             ztTransparency(ZTTR_ON); // no blending without multisampling
             ztDecal(ZTDECAL_BASE);   // the stencil method now
             draw(gs);
         }},
        {"overrides", [&] {
             ztCullFace(ZTCF_FRONT);
             // With the override on, front is held: neither g1's back face nor the ztCullFace call
             // below it gets through. Once the override is lifted, the same call must take effect
             // again.
             ztOverride(ZTSTATE_CULLFACE, 1);
             drawWith(g1, gs);
             ztCullFace(ZTCF_BACK);
             ztOverride(ZTSTATE_CULLFACE, 0);
             ztCullFace(ZTCF_BACK);
             drawWith(g2, gs);
         }},
        {"push, pop and flush", [&] {
             ztShadeModel(ZTSM_FLAT);
             drawWith(g1, gs);
             // g2 is applied inside the pushed level and again after the pop. Treating it as still
             // current across the pop would lose its values, since the pop brings back the level
             // that g1 was applied in.
             ztPushState();
             ztCullFace(ZTCF_FRONT);
             drawWith(g2, gs);
             ztPopState();
             drawWith(g2, gs);
             ztFlushState();
             draw(gs);
         }},
        {"basic state", [&] {
             // Cull face, transparency and fog are set both outside and through g2 before the
             // reset, so ztBasicState has values of both kinds to clear.
             ztCullFace(ZTCF_BACK);
             ztTransparency(ZTTR_ON);
             ztEnable(ZTEN_FOG);
             drawWith(g2, gs);
             ztBasicState();
             draw(gs);
         }},
        {"callbacks", [&] {
             // g3 is applied three times, and each application is followed by a different way of
             // leaving it: another geometry state, a push, and in the end a flush. The pre and
             // post counts must match between the runs.
             drawWith(g3, gs);
             drawWith(g1, gs); // runs g3's post callback
             drawWith(g3, gs);
             ztPushState(); // runs it again
             drawWith(g2, gs);
             ztPopState();
             drawWith(g3, gs);
             ztFlushState();
         }},
        {"attributes restored lazily", [&] {
             // A ZTSTATE_ token is a mask with one bit set, while this call takes the bit's index,
             // which is the number of trailing zeros: a mask of 8 would give 3. The mask must not
             // be zero, as the builtin's result is then undefined.
             qvPublicApplyAttr(__builtin_ctzll(ZTSTATE_FOG), fogA, 0);
             drawWith(gFog, gs);
             drawWith(g1, gs); // fog and its enable come back
             drawWith(gFog, gs);
             ztDisable(ZTEN_FOG);
             drawWith(g2, gs);
         }},
        {"matrices", [&] {
             ztTranslate(0.1f, 0, 0);
             ztRotate(2, 20);
             // Both pushes in this script have their pop, so the stack is back at its starting
             // depth at the end. The snapshot reads that depth as well as the matrix.
             ztPushMatrix();
             ztScale(0.5f, 0.5f, 1);
             draw(gs);
             ztPopMatrix();
             ztPushIdentMatrix();
             ztMultMatrix(&model);
             ztLoadMatrix(&model);
             ztPopMatrix();
             draw(gs);
             ztModelMat(&model);
         }},
        {"matrix-dependent geometry states", [&] {
             drawWith(gLights, gs);
             ztTranslate(0.1f, 0, 0);
             drawWith(gLights, gs); // applied again after the matrix changed
             drawWith(gLights, gs);
         }},
        {"clear and values", [&] {
             ztClear(ZTCL_COLOR, &grey);
             draw(gs);
             ztPixScale(2);
             ztNearPixDist(500);
             // The null colour follows a clear with grey, and the clear colour is part of the
             // snapshot, so both runs must treat the missing colour alike.
             ztClear(ZTCL_COLOR, nullptr);
             ztFogOffset(nullptr); // changes nothing, at once or recorded
         }},
    };

    // One list serves all scripts. The reset before each recording drops the tokens of the script
    // before it, so a draw replays one script alone.
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    for (const Script &s : scripts) {
        // Both runs begin from a fresh state. Without it, values left by the previous script or
        // the first run could hide a token missing from the list.
        freshState();
        preCalls = postCalls = 0;
        s.body();
        Snapshot now = snapshot();
        // The counts go in last and in the same order as for the replayed snapshot, because diff
        // matches entries by position.
        now.add("pre callbacks", preCalls);
        now.add("post callbacks", postCalls);

        freshState();
        preCalls = postCalls = 0;
        dl->reset();
        dl->open();
        s.body();
        ztDispList::close();
        Snapshot recorded = snapshot();
        EXPECT_EQ(recorded.diff(snapshot()), "") << s.what << ": recording changed nothing";
        dl->draw();
        Snapshot replayed = snapshot();
        replayed.add("pre callbacks", preCalls);
        replayed.add("post callbacks", postCalls);
        EXPECT_EQ(now.diff(replayed), "") << s.what;
        EXPECT_NO_GL_ERROR(s.what);
    }
    delete dl;
    // The graphics state may still name one of these geometry states as the last applied, so it is
    // renewed before they are deleted.
    freshState();
    for (ztGeoState *g : {g1, g2, g3, gFog, gLights, gFogValues})
        delete g;
    delete fogA;
    delete gs;
}

// Measures laziness by counting OpenGL state calls around each step. The number sent by g1's first
// full apply is kept and is what a full apply after a flush, and a first replay, must cost again.
TEST_F(Protocol, AnUnchangedGeometryStateSendsNothingTheSecondTime)
{
    ztGeoSet *gs = dltest::newTriangles();
    ztGeoState *g1 = new ztGeoState, *g2 = new ztGeoState;
    g1->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    g1->setMode(ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    g1->setMode(ZTSTATE_TRANSPARENCY, ZTTR_ON);
    g2->setMode(ZTSTATE_ALPHAFUNC, GL_GREATER);

    // Immediately: the second apply sends nothing; a flush restores; the
    // next apply sends again.
    long before = dltest::glStateCalls;
    g1->qv_imApply();
    // The exact number is not fixed here; it has to be above zero, or the later checks for
    // equality would prove nothing.
    long first = dltest::glStateCalls - before;
    EXPECT_GT(first, 0);
    before = dltest::glStateCalls;
    g1->qv_imApply();
    EXPECT_EQ(dltest::glStateCalls - before, 0) << "second apply";
    before = dltest::glStateCalls;
    ztFlushState();
    EXPECT_GT(dltest::glStateCalls - before, 0) << "the flush restores";
    before = dltest::glStateCalls;
    g1->qv_imApply();
    EXPECT_EQ(dltest::glStateCalls - before, first) << "applied in full after a flush";
    ztFlushState();

    // Recorded: the second apply is the draw token alone, and replaying
    // it sends nothing.
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    dl->open();
    g1->qv_dlApply(gs, dl);
    int afterFirst = dl->writeCount;
    // Taken before the second apply, so it points at the cell where that apply's first token will
    // be written. The tests below find their tokens in the same way.
    const DLElt *second = dl->writePos;
    g1->qv_dlApply(gs, dl);
    g1->qv_dlApply(nullptr, dl);
    ztDispList::close();
    // The draw token takes two cells, the operation and the geometry pointer, yet writeCount rises
    // by one, so it counts tokens and not cells. The third apply has no geometry to draw and adds
    // nothing.
    EXPECT_EQ(dl->writeCount, afterFirst + 1);
    EXPECT_EQ(second[0].i, DL_DRAW_GSET);
    EXPECT_EQ(second[1].p, (void *)gs);

    dltest::log().clear();
    before = dltest::glStateCalls;
    dl->draw();
    // The flush before the recording took g1's values away again, so this first replay has to send
    // all of them.
    EXPECT_EQ(dltest::glStateCalls - before, first) << "one apply's calls in all";
    before = dltest::glStateCalls;
    dl->draw();
    EXPECT_EQ(dltest::glStateCalls - before, 0) << "replayed again: the state is current";

    // Restores are lazy: nothing comes back right after its geometry
    // state; the next one that does not set a value brings it back.
    ztFlushState();
    dl->reset();
    dl->open();
    g1->qv_dlApply(gs, dl);
    // The callback is recorded between the two applies, so at replay it sees OpenGL after g1's
    // draw and before g2 can restore anything. Asking after the draw would show g2's result
    // instead.
    ztDispList::callback([](void *) { cullBetween = glIsEnabled(GL_CULL_FACE); }, 0, nullptr);
    g2->qv_dlApply(gs, dl);
    ztDispList::close();
    dl->draw();
    EXPECT_TRUE(cullBetween) << "g1's cull face stays after its draw";
    EXPECT_EQ(ztCurGState->cullFace, 0) << "g2 does not set cull face: restored";
    // The library's own record of the value and OpenGL are checked separately: the record could be
    // restored without the call being sent.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(ztCurGState->alphaFunc, GL_GREATER);
    // The saved level marks the values that a geometry state now covers. g2 covers the alpha
    // function, so its bit is set; cull face has been given back, so its bit must be gone.
    EXPECT_EQ(ztSaveGState->modifiedMask & ZTSTATE_ALPHAFUNC, ZTSTATE_ALPHAFUNC);
    EXPECT_EQ(ztSaveGState->modifiedMask & ZTSTATE_CULLFACE, 0u);
    delete dl;
    ztFlushState();
    delete g1;
    delete g2;
    delete gs;
}

// Applying the last applied geometry state again is skipped only while
// nothing it sets has changed: a value it sets, set again outside it, and
// an override of its tokens lifted, make it apply in full, at once and
// replayed.
TEST_F(Protocol, AValueSetAgainOrAnOverrideLiftedAppliesTheStateAgain)
{
    ztGeoSet *gs = dltest::newTriangles();
    ztGeoState *g = new ztGeoState;
    g->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    // The same calls run twice, first straight to OpenGL and then into a list that is drawn at the
    // end, so one set of expectations covers both paths.
    for (int recorded = 0; recorded < 2; recorded++) {
        const char *how = recorded ? "replayed" : "at once";
        freshState();
        ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
        if (recorded)
            dl->open();
        ztCullFace(ZTCF_FRONT); // the global mask holds cull face from here on
        drawWith(g, gs);
        // Off replaces the back face that g set. g is still the last geometry state applied, so a
        // skip based on that alone would leave culling off at the next draw; the callback below
        // samples exactly this.
        ztCullFace(ZTCF_OFF);
        drawWith(g, gs);
        dltest::draw(gs);
        ztDispList::callback([](void *) { cullBetween = glIsEnabled(GL_CULL_FACE); }, 0, nullptr);
        ztOverride(ZTSTATE_CULLFACE, 1);
        ztCullFace(ZTCF_FRONT);
        drawWith(g, gs); // kept out
        // Lifting the override changes no value, but g's cull face can get through from here on.
        // The last apply must therefore not be skipped, although g was also the one applied just
        // before.
        ztOverride(ZTSTATE_CULLFACE, 0);
        drawWith(g, gs);
        ztDispList::close();
        if (recorded)
            dl->draw();
        EXPECT_TRUE(cullBetween) << how << ": the state's cull face after one set outside";
        EXPECT_EQ(ztCurGState->cullFace, ZTCF_BACK) << how << ": after the override is lifted";
        // Asks OpenGL itself, as the library's record could say back face while the mode sent was
        // another.
        GLint mode = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &mode);
        EXPECT_EQ(mode, GL_BACK) << how;
        delete dl;
    }
    freshState();
    delete g;
    delete gs;
}

// The state tokens the shadow keeps no value for still count as set where
// they were recorded: one set outside a geometry state that sets it makes
// that state recorded in full again, not as a bare draw.
TEST_F(Protocol, AValueWithoutAShadowSetOutsideRecordsTheStateAgain)
{
    ztGeoSet *gs = dltest::newTriangles();
    ztLight *light = new ztLight;
    ztTexLOD *lod = new ztTexLOD, *otherLod = new ztTexLOD;
    ztRef(light); // the test holds them; the geometry states come and go
    ztRef(lod);
    // One light in the first slot and null in the rest. The on and off cases act on this same
    // light, so they touch what the geometry state sets.
    ztLight *lights[ZT_MAX_LIGHTS] = {light};
    // Static storage lets the lambdas in the table use the array without capturing it.
    static const float offset[4] = {1, 2, 3, 4};
    // set fills a new geometry state, and outside makes a call while the list is open between two
    // applies of it. In the fog offset case both use the same numbers: with no shadow value to
    // compare against, even an equal value has to count as a change.
    struct Case {
        const char *what;
        std::function<void(ztGeoState *)> set;
        std::function<void()> outside;
    } cases[] = {
        {"fog scale", [](ztGeoState *g) { g->setVal(0, 2); }, [] { ztFogScale(3); }},
        {"fog offset", [](ztGeoState *g) { g->setMultiVal(0, offset); }, [] { ztFogOffset(offset); }},
        {"a light switched on", [&](ztGeoState *g) { g->setAttr(ZTSTATE_LIGHTS, lights); },
         [&] { light->on(); }},
        {"a light switched off", [&](ztGeoState *g) { g->setAttr(ZTSTATE_LIGHTS, lights); },
         [&] { light->off(); }},
        {"texture LOD", [&](ztGeoState *g) { g->setAttr(ZTSTATE_TEXLOD, lod); },
         [&] { otherLod->apply(); }},
    };
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    for (const Case &c : cases) {
        ztGeoState *g = new ztGeoState;
        c.set(g);
        dl->reset();
        dl->open();
        g->qv_dlApply(gs, dl);
        // Nothing happens between the first and second apply, so this cell must hold the bare
        // draw. It shows that the shortcut works for this state before the outside call is made to
        // break it.
        const DLElt *bare = dl->writePos;
        g->qv_dlApply(gs, dl);
        c.outside();
        // Taken after the outside call has written its own tokens, so the cell belongs to the
        // third apply, which has to open with SAVEGS.
        const DLElt *again = dl->writePos;
        g->qv_dlApply(gs, dl);
        ztDispList::close();
        EXPECT_EQ(bare->i, DL_DRAW_GSET) << c.what << ": unchanged, the draw alone";
        EXPECT_EQ(again->i, DL_SAVEGS) << c.what;
        delete g;
    }
    delete dl;
    // Drops the test's own reference. The list goes first, so nothing recorded in it outlives the
    // light and the texture LOD.
    qvUnrefDelete(light);
    qvUnrefDelete(lod);
    delete otherLod;
    delete gs;
}

// A recorded token whose effect the shadow cannot follow makes it record
// the next value in full, so the replay sets that value whatever the token
// did: a frame's end or a return (the application may change the state
// before the next draw), a callback, a nested or preprocessed list, a
// loaded geometry state. A callback said to leave the state alone keeps the shadow.
TEST_F(Protocol, TheShadowForgetsWhatItCannotFollow)
{
    // A list of its own that sets front. It is closed before the cases run, since they draw or
    // preprocess it into the list being recorded.
    ztDispList *inner = new ztDispList(ZTDL_FLAT, 100);
    inner->open();
    ztCullFace(ZTCF_FRONT);
    ztDispList::close();
    ztGeoState *front = new ztGeoState;
    front->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
    // Static so that the capture-free lambdas in the table can use it. Run at replay, it changes
    // the cull face in a way the recording cannot see.
    static const ztDListFuncType setFront = [](void *) { _ztCullFace(ZTCF_FRONT); };
    struct Case {
        const char *what;
        std::function<void(ztDispList *)> record;
        // True for the tokens that make draw() return partway; the loop then changes the cull face
        // itself, as an application could between two draws.
        bool changedBetweenDraws;
    } cases[] = {
        {"a frame's end", [](ztDispList *) { ztDispList::addCmd(ZTDL_END_OF_FRAME); }, true},
        {"a return", [](ztDispList *) { ztDispList::addCmd(ZTDL_RETURN); }, true},
        {"a callback", [](ztDispList *) { ztDispList::callback(setFront, 0, nullptr); }, false},
        {"a callback that changes cull faces",
         [](ztDispList *dl) { dl->qv_callbackInvalid(setFront, 0, nullptr, ZTSTATE_CULLFACE); }, false},
        {"a nested list", [&](ztDispList *) { inner->draw(); }, false},
        {"a list preprocessed into it", [&](ztDispList *) { inner->preprocess(0); }, false},
        {"a loaded geometry state", [&](ztDispList *) { front->load(); }, false},
    };
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    // Each case records back, the token, and back again, while front gets set in between at
    // replay. Had the second back been shortened as current, the replay would end with front.
    for (const Case &c : cases) {
        freshState();
        dl->reset();
        dl->open();
        ztCullFace(ZTCF_BACK);
        c.record(dl);
        ztCullFace(ZTCF_BACK);
        ztDispList::close();
        // draw() returns at a frame's end or a return and goes on from there when called again.
        // For those two cases the first call stops after the first back, the body sets front, and
        // the second call runs the second back and reaches the end of the list, which ends the
        // loop.
        while (dl->draw() != ZTDL_END_OF_LIST)
            if (c.changedBetweenDraws)
                _ztCullFace(ZTCF_FRONT);
        EXPECT_EQ(ztCurGState->cullFace, ZTCF_BACK) << c.what;
        GLint mode = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &mode);
        EXPECT_EQ(mode, GL_BACK) << c.what;
    }
    dl->reset();
    dl->open();
    ztCullFace(ZTCF_BACK);
    dl->qv_callbackValid([](void *) {}, 0, nullptr);
    // The next token written is the repeated back face. Since the callback was declared harmless,
    // it must be the short ORFLAG and not a CULLFACE token.
    const DLElt *after = dl->writePos;
    ztCullFace(ZTCF_BACK);
    ztDispList::close();
    EXPECT_EQ(after->i, DL_ORFLAG) << "a callback that leaves the state alone";
    delete dl;
    delete front;
    delete inner;
}

// Recorded again, a geometry state is the draw token alone unless what it
// sets may have changed: a matrix operation changes what its lights (a
// matrix-dependent value) send, not what its cull face does.
TEST_F(Protocol, AMatrixChangeRecordsAStateWithMatrixDependentValuesAgain)
{
    ztGeoSet *gs = dltest::newTriangles();
    // Null lights are enough, as the checks look at which token is recorded and not at what a
    // light sends.
    ztLight *lights[ZT_MAX_LIGHTS] = {};
    ztGeoState *lit = new ztGeoState, *culled = new ztGeoState;
    lit->setAttr(ZTSTATE_LIGHTS, lights);
    culled->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    struct Case {
        const char *what;
        ztGeoState *g;
        std::function<void()> between;
        // The first token expected from the second apply: DRAW_GSET when the state may be taken as
        // unchanged, SAVEGS when it is recorded in full.
        int second;
    } cases[] = {
        {"lights, nothing between", lit, [] {}, DL_DRAW_GSET},
        {"lights, a translation between", lit, [] { ztTranslate(1, 0, 0); }, DL_SAVEGS},
        {"lights, a pop between", lit, [] { ztPopMatrix(); }, DL_SAVEGS},
        {"cull face, a translation between", culled, [] { ztTranslate(1, 0, 0); }, DL_DRAW_GSET},
    };
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    // The lists are recorded and not drawn, so the pop that has no push before it reaches no
    // matrix stack.
    for (const Case &c : cases) {
        dl->reset();
        dl->open();
        c.g->qv_dlApply(gs, dl);
        c.between();
        const DLElt *again = dl->writePos;
        c.g->qv_dlApply(gs, dl);
        ztDispList::close();
        EXPECT_EQ(again->i, c.second) << c.what;
    }
    delete dl;
    delete lit;
    delete culled;
    delete gs;
}

// Reads the recorded cells directly. Six calls become seven tokens: a repeated value turns into
// ORFLAG, which marks it as set without sending it, and the last alpha call splits into two
// tokens.
TEST_F(Protocol, TheShadowWritesOrflagOnceAValueIsCurrent)
{
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    dl->open();
    ztShadeModel(ZTSM_FLAT);
    ztShadeModel(ZTSM_FLAT);
    ztCullFace(ZTCF_BACK);
    ztCullFace(ZTCF_FRONT);
    ztAlphaFunc(0.5f, GL_LESS);
    // The call covers two slots. LESS is current and gives an ORFLAG for the function; the
    // reference goes from 0.5 to 0.25 and still needs an AFUNC.
    ztAlphaFunc(0.25f, GL_LESS); // the function slot is current
    ztDispList::close();
    struct Want {
        int op;
        uint64_t arg;
    } want[] = {{DL_SHADEMODEL, ZTSM_FLAT},      {DL_ORFLAG, ZTSTATE_SHADEMODEL},
                {DL_CULLFACE, ZTCF_BACK},        {DL_CULLFACE, ZTCF_FRONT},
                {DL_AFUNC, 0},                   {DL_ORFLAG, ZTSTATE_ALPHAFUNC},
                {DL_AFUNC, 0}};
    // Starts at the first cell of the list's first chunk and steps from token to token; all seven
    // must lie in that chunk.
    const DLElt *p = dl->headChunk->cells;
    for (const Want &w : want) {
        ASSERT_LT(p, dl->writePos);
        EXPECT_EQ(p->i, w.op) << ztDLTokenTable[w.op].name;
        // ORFLAG carries a 64-bit state mask in its argument cell, while the mode tokens carry an
        // int, so the two are read through different members. For AFUNC only the operation is
        // checked.
        if (w.op == DL_ORFLAG) {
            EXPECT_EQ(p[1].u64, w.arg);
        } else if (w.op != DL_AFUNC) {
            EXPECT_EQ((uint64_t)p[1].i, w.arg);
        }
        // Tokens differ in length, so the step has to come from the token itself. A wrong length
        // would make the next argument look like an operation.
        p += ztDispList::qv_tokenLength(p);
    }
    // Ending exactly at the write position shows that nothing was recorded after the seventh
    // token.
    EXPECT_EQ(p, dl->writePos);

    // Inside a geometry state's record a current value writes nothing.
    ztGeoState *g = new ztGeoState;
    g->setMode(ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    g->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    // Opened without a reset, the list goes on after the first recording and keeps its shadow:
    // flat shading and front culling. That is why g's flat shading is current below while its back
    // face is not.
    dl->open();
    const DLElt *at = dl->writePos;
    g->apply();
    ztDispList::close();
    // SAVEGS and CULLFACE take two cells each, so the tokens start at 0, 2 and 4. A token for the
    // shade model would have pushed RESTOREGS further along.
    EXPECT_EQ(at[0].i, DL_SAVEGS);
    EXPECT_EQ(at[2].i, DL_CULLFACE) << "the shade model was current: nothing for it";
    EXPECT_EQ(at[4].i, DL_RESTOREGS);
    EXPECT_EQ(dl->shadowValidMask, ZTSTATE_SHADEMODEL | ZTSTATE_CULLFACE)
        << "after a geometry state only its values are known";
    EXPECT_EQ(dl->shadowGState.modifiedMask, ZTSTATE_ALPHAFUNC | ZTSTATE_ALPHAREF)
        << "recorded outside it: the alpha function; the values it set are its own";

    // A state-stack operation forgets everything.
    dl->open();
    ztPushState();
    ztDispList::close();
    // An empty mask means that no shadow value may be relied on, so the next call of any kind is
    // written in full. With lastGState cleared as well, no geometry state can be shortened to a
    // bare draw.
    EXPECT_EQ(dl->shadowValidMask, 0u);
    EXPECT_EQ(dl->lastGState, nullptr);
    delete g;
    delete dl;
}

TEST_F(Protocol, GeometryStateTokensRunCallbacksOnceAndSetTheModifiedMask)
{
    ztGeoSet *gs = dltest::newTriangles();
    ztGeoState *g = new ztGeoState, *h = new ztGeoState;
    g->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    g->setMode(ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    g->setFuncs(countPre, countPost, nullptr);
    // h has no callbacks and shares no value with g. Its part is to be the next geometry state,
    // which is when g's post callback falls due.
    h->setMode(ZTSTATE_ANTIALIAS, ZTAA_OFF);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    dl->open();
    g->qv_dlApply(gs, dl);
    ztDispList::close();
    // Cleared after the recording, so the counts below come from the replay alone.
    preCalls = postCalls = 0;
    dl->draw();
    EXPECT_EQ(ztCurModVec, g->modifiedMask);
    EXPECT_EQ(preCalls, 1);
    EXPECT_EQ(postCalls, 0) << "left pending";
    dl->reset();
    dl->open();
    h->qv_dlApply(nullptr, dl);
    ztDispList::close();
    dl->draw();
    EXPECT_EQ(postCalls, 1) << "the next SAVEGS runs it";
    // The second replay finds no callback pending, as the first one already ran it, so the count
    // stays at 1.
    dl->draw();
    EXPECT_EQ(postCalls, 1) << "once";

    // With callbacks, a geometry state is recorded in full every time.
    dl->reset();
    dl->open();
    g->qv_dlApply(gs, dl);
    g->qv_dlApply(gs, dl);
    ztDispList::close();
    int saves = 0;
    // Walks the tokens of the head chunk and adds one for each SAVEGS. One in the whole recording
    // would mean that the second apply was shortened and its callbacks lost.
    for (const DLElt *p = dl->headChunk->cells; p < dl->writePos; p += ztDispList::qv_tokenLength(p))
        saves += p->i == DL_SAVEGS;
    EXPECT_EQ(saves, 2);
    delete dl;
    ztFlushState();
    delete g;
    delete h;
    delete gs;
}

TEST_F(Protocol, RecordedLightsAreTheListsOwnCopy)
{
    // Stand-ins for lights (no light class yet): the state keeps pointers.
    ztList *a = new ztList(ZTLIST_ELT_SIZE, 1), *b = new ztList(ZTLIST_ELT_SIZE, 1);
    a->ref(); // their owner
    b->ref();
    // Slots 0 and 2 are filled with a gap between them, so the checks also show that lights keep
    // their slots and are not packed together.
    ztLight *lights[ZT_MAX_LIGHTS] = {(ztLight *)a, nullptr, (ztLight *)b};
    ztGeoState *g = new ztGeoState;
    g->setAttr(ZTSTATE_LIGHTS, lights);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    dl->open();
    g->apply();
    ztDispList::close();
    // Skips the two cells of the SAVEGS that opens the record.
    const DLElt *t = dl->headChunk->cells + 2;
    // Fatal on failure, because the next check reads the following cell as a pointer, which makes
    // sense for this token alone.
    ASSERT_EQ(t->i, DL_APPLYLIGHTS);
    EXPECT_NE(t[1].p, (void *)g->lights) << "not the geometry state's array";
    // The geometry state lets its lights go (its array is freed); the
    // list still holds what was recorded.
    g->setAttr(ZTSTATE_LIGHTS, nullptr);
    dl->draw();
    EXPECT_EQ(ztCurGState->lights[0], (ztLight *)a);
    EXPECT_EQ(ztCurGState->lights[2], (ztLight *)b);
    ztFlushState();

    // The same lights again are recorded again: turning a light on sends
    // its position under the model-view of that moment.
    dl->reset();
    dl->open();
    qvPublicApplyAttr(__builtin_ctzll(ZTSTATE_LIGHTS), lights, 0);
    qvPublicApplyAttr(__builtin_ctzll(ZTSTATE_LIGHTS), lights, 0);
    ztDispList::close();
    EXPECT_EQ(dl->headChunk->cells[0].i, DL_APPLYLIGHTS);
    EXPECT_EQ(dl->headChunk->cells[2].i, DL_APPLYLIGHTS);
    delete dl;
    delete g;

    // A copy and an append of the list hold arrays of their own: the
    // source recorded anew, then destroyed, changes neither. One apply (one
    // chunk appended), then enough to append whole chunks.
    ztLight *others[ZT_MAX_LIGHTS] = {(ztLight *)b};
    for (int applies : {1, 50}) {
        // All three take the same source: a copy, an append to a flat list and an append to a
        // ring. The copy is made with another size than the source, 100 against 68.
        ztDispList *src = new ztDispList(ZTDL_FLAT, 68), *cp = new ztDispList(ZTDL_FLAT, 100),
                   *ap = new ztDispList(ZTDL_FLAT, 68), *ring = new ztDispList(ZTDL_RING, 256);
        src->open();
        for (int k = 0; k < applies; k++)
            qvPublicApplyAttr(__builtin_ctzll(ZTSTATE_LIGHTS), lights, 0);
        ztDispList::close();
        cp->copy(src);
        ap->append(src);
        ring->append(src);
        // The source is recorded again with b in slot 0. A list that shared its arrays with the
        // source would now replay b, or freed memory, where a is expected.
        src->reset();
        src->open();
        for (int k = 0; k < applies; k++)
            qvPublicApplyAttr(__builtin_ctzll(ZTSTATE_LIGHTS), others, 0);
        ztDispList::close();
        // Round 0 draws after the source was recorded anew. The source is deleted at the end of
        // that round, and round 1 draws the same lists without it.
        for (int destroyed = 0; destroyed < 2; destroyed++) {
            for (ztDispList *l : {cp, ap, ring}) {
                if (destroyed && l == ring)
                    continue; // drawn once: consumed
                // Clears the lights left by the previous draw, which would otherwise pass the
                // checks even if this list set none.
                freshState();
                l->draw();
                EXPECT_EQ(ztCurGState->lights[0], (ztLight *)a)
                    << applies << " applies, " << (l == cp ? "copy" : l == ap ? "append" : "ring")
                    << (destroyed ? ", source destroyed" : ", source recorded anew");
            }
            if (!destroyed)
                delete src;
        }
        delete cp;
        delete ap;
        delete ring;
    }
    // The last replay left these lights current, so the state is renewed before the test gives up
    // its references.
    freshState();
    a->unrefDelete();
    b->unrefDelete();
}

// Random sequences of state calls, geometry-state applies, overrides,
// stack operations and draws: recorded and replayed, each leaves what the
// same sequence made at once leaves. Fixed seeds; a failure names the
// seed and the sequence.
TEST_F(Protocol, RandomSequencesReplayAsTheyRanAtOnce)
{
    ztGeoSet *gs = dltest::newTriangles();
    ztList *fogs[2] = {new ztList(ZTLIST_ELT_SIZE, 1), new ztList(ZTLIST_ELT_SIZE, 1)};
    fogs[0]->ref(); // their owner
    fogs[1]->ref();
    const int cullModes[] = {ZTCF_OFF, ZTCF_FRONT, ZTCF_BACK};
    const int shadeModels[] = {ZTSM_FLAT, ZTSM_GOURAUD};
    const int alphaFuncs[] = {GL_ALWAYS, GL_GREATER, GL_LESS};
    const float refs[] = {0, 0.25f, 0.5f};
    const float fogScales[] = {1, 2};
    static const float fogOffsets[2][4] = {{0, 0, 0, 0}, {1, 2, 3, 4}};
    const unsigned long long enables[] = {ZTEN_FOG, ZTEN_LIGHTING};
    const unsigned long long overridable[] = {ZTSTATE_CULLFACE, ZTSTATE_SHADEMODEL,
                                              ZTSTATE_ALPHAFUNC, ZTSTATE_ENFOG, ZTSTATE_FOG};
    for (unsigned seed = 1; seed <= 600; seed++) {
        // The standard fixes the numbers of mt19937, but not how uniform_int_distribution maps
        // them, so a seed stands for the same sequence only with the same standard library.
        std::mt19937 rng(seed);
        // Gives 0 to n - 1, so the argument must be at least 1 and can be the length of the array
        // being indexed.
        auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        // A pool of geometry states setting random tokens.
        std::vector<ztGeoState *> pool;
        for (int k = 0; k < 4; k++) {
            ztGeoState *g = new ztGeoState;
            // Each value is set by chance, so the four states overlap in part and some may set
            // nothing. Going from one to another then mixes values to change, to keep and to
            // restore.
            if (pick(2))
                g->setMode(ZTSTATE_CULLFACE, cullModes[pick(3)]);
            if (pick(2))
                g->setMode(ZTSTATE_SHADEMODEL, shadeModels[pick(2)]);
            if (pick(2)) {
                g->setMode(ZTSTATE_ALPHAFUNC, alphaFuncs[pick(3)]);
                g->setVal(ZTSTATE_ALPHAREF, refs[pick(3)]);
            }
            if (pick(2))
                g->setMode(ZTSTATE_ENFOG, pick(2));
            if (pick(3) == 0)
                g->setAttr(ZTSTATE_FOG, fogs[pick(2)]);
            if (pick(3) == 0)
                g->setMode(ZTSTATE_TRANSPARENCY, pick(2) ? ZTTR_ON : ZTTR_OFF);
            if (pick(4) == 0)
                g->setVal(0, fogScales[pick(2)]);
            if (pick(4) == 0)
                g->setMultiVal(0, fogOffsets[pick(2)]);
            pool.push_back(g);
        }
        // The sequence, as steps that can run twice.
        std::vector<std::pair<std::string, std::function<void()>>> steps;
        // Follows the pushes and pops while the sequence is being made, so no pop is generated
        // without a push before it. Levels may still be pushed at the end; the snapshot compares
        // the stack depth.
        int depth = 0;
        for (int n = 0; n < 40; n++) {
            int what = pick(13);
            // Drawn for every step, needed or not. Each step thus uses the same number of picks,
            // and changing what one case does with them leaves the rest of the sequence for that
            // seed as it was.
            int a = pick(3), b = pick(2), c = pick(5);
            ztGeoState *g = pool[pick(4)];
            switch (what) {
            case 0:
                // Captured by value, here and in the other steps, because a, b, c and g are gone
                // by the time the steps run.
                steps.push_back({"cull", [=] { ztCullFace(cullModes[a]); }});
                break;
            case 1:
                steps.push_back({"shade", [=] { ztShadeModel(shadeModels[b]); }});
                break;
            case 2:
                // c runs from 0 to 4, so c % 3 gives 0, 1, 2, 0, 1 and the index stays within the
                // three functions.
                steps.push_back({"alpha", [=] { ztAlphaFunc(refs[a], alphaFuncs[c % 3]); }});
                break;
            case 3:
                steps.push_back({b ? "enable" : "disable", [=] {
                                     if (b)
                                         ztEnable(enables[a % 2]);
                                     else
                                         ztDisable(enables[a % 2]);
                                 }});
                break;
            case 4:
                steps.push_back({"override", [=] { ztOverride(overridable[c], b); }});
                break;
            case 5:
            case 6:
            case 7:
                // Three of the thirteen outcomes lead here, which makes an apply with a draw the
                // most frequent step.
                steps.push_back({"apply+draw", [=] { drawWith(g, gs); }});
                break;
            case 8:
                // At most three levels are pushed. At depth 3 this step pops instead, so a pick of
                // 8 always moves the stack.
                if (depth < 3) {
                    depth++;
                    steps.push_back({"push", [] { ztPushState(); }});
                } else {
                    depth--;
                    steps.push_back({"pop", [] { ztPopState(); }});
                }
                break;
            case 9:
                if (depth > 0) {
                    depth--;
                    steps.push_back({"pop", [] { ztPopState(); }});
                } else {
                    // With nothing pushed there is nothing to pop, so the step becomes a flush.
                    steps.push_back({"flush", [] { ztFlushState(); }});
                }
                break;
            case 10:
                steps.push_back({"fog", [=] {
                                     qvPublicApplyAttr(__builtin_ctzll(ZTSTATE_FOG), fogs[b], 0);
                                 }});
                break;
            case 11:
                steps.push_back({"fog values", [=] {
                                     if (b)
                                         ztFogScale(fogScales[a % 2]);
                                     else
                                         ztFogOffset(fogOffsets[a % 2]);
                                 }});
                break;
            default:
                // Reached when what is 12, the last of the thirteen outcomes. The step moves by 0,
                // 0.01 or 0.02, so the matrix may also be multiplied by an identity.
                steps.push_back({"translate+draw", [=] {
                                     ztTranslate(0.01f * (float)a, 0, 0);
                                     draw(gs);
                                 }});
                break;
            }
        }
        // For the failure message alone: the kinds of the steps in order, without their arguments.
        std::string names;
        for (auto &st : steps)
            names += st.first + " ";
        freshState();
        for (auto &st : steps)
            st.second();
        Snapshot now = snapshot();

        freshState();
        ztDispList *dl = new ztDispList(ZTDL_FLAT, 128);
        dl->open();
        for (auto &st : steps)
            st.second();
        ztDispList::close();
        dl->draw();
        Snapshot replayed = snapshot();
        // Stops at the first seed that fails, so the message describes one sequence and not the
        // many that might follow from the same cause.
        ASSERT_EQ(now.diff(replayed), "") << "seed " << seed << ": " << names;
        delete dl;
        // The list is already gone and the state is renewed before the pool is deleted, as either
        // could still refer to one of its geometry states.
        freshState();
        for (ztGeoState *g : pool)
            delete g;
    }
    fogs[0]->unrefDelete();
    fogs[1]->unrefDelete();
    delete gs;
}

} // namespace
