// Compiled sets: the GL list is built once per graphics state and stamp,
// under a name of the current GL name space; data changed in place shows
// only when the set is compiled again; no GL list is begun while another
// is being built (the set is drawn at once into that one); forced
// wireframe and stand-in colours draw at once.
#include "pathfixture.h"

#include "geoset/drawtables.h"
#include "geoset/gsprivate.h"
#include "support/notifycapture.h"

#include <ztDispList.h>
#include <ztModes.h>
#include <ztState.h>

#include <GL/glx.h>

#include <algorithm>
#include <functional>
#include <list>
#include <string>

namespace {

using namespace drawtest;
using namespace pathtest;

class Compiled : public PathTest {
protected:
    // A lit, coloured strip set and the same set drawn at once.
    void SetUp() override
    {
        PathTest::SetUp();
        std::mt19937 rng(7);
        scene_ = makeScene(shapeFor(ZTGS_TRISTRIPS), ZTGS_PER_VERTEX, ZTGS_OFF, false, rng);
        set_ = makeSet(scene_, false, rng);
        plain_ = makeSet(scene_, false, rng);
        set_->set->setDrawMode(ZTGS_DRAW_COMPILE, 1);
    }
    std::vector<unsigned char> frameOf(ztGeoSet *g) { return drawFrame(g, false, false); }
    // Moves every coordinate of both sets in place.
    void moveCoords(float dx)
    {
        for (SceneSet *s : {set_.get(), plain_.get()})
            for (size_t i = 0; i < s->coords.data.size(); i += 3)
                s->coords.data[i] = s->coords.data[i] * 0.5f + dx;
    }
    unsigned int listName() const { return qv::gsGLListName(set_->set->glId); }

    Scene scene_;
    std::unique_ptr<SceneSet> set_, plain_;
};

TEST_F(Compiled, BuiltOncePerStateAndStamp)
{
    ztGeoSet *g = set_->set;
    auto want = frameOf(plain_->set);
    GLCalls before = glCalls;
    EXPECT_EQ(differingPixels(frameOf(g), want), 0);
    EXPECT_EQ(glCalls.newList - before.newList, 1);
    EXPECT_EQ(glCalls.callList - before.callList, 1);
    // Its list lives under a name of the name space, not under its id.
    EXPECT_NE(listName(), 0u);
    EXPECT_TRUE(glIsList(listName()));
    EXPECT_NE(listName(), static_cast<unsigned int>(g->glId));
    EXPECT_FALSE(glIsList(static_cast<GLuint>(g->glId)));

    // Data changed in place: the list still draws what it was built from.
    const auto old = want;
    moveCoords(0.3f);
    want = frameOf(plain_->set);
    ASSERT_GT(differingPixels(want, old), 0);
    before = glCalls;
    EXPECT_EQ(differingPixels(frameOf(g), old), 0);
    EXPECT_EQ(glCalls.newList - before.newList, 0);

    // compile() builds it now and draws nothing.
    before = glCalls;
    resetState(false, false);
    EXPECT_EQ(litPixels(drawn([&] { g->compile(); })), 0);
    EXPECT_EQ(glCalls.newList - before.newList, 1);
    EXPECT_EQ(glCalls.callList - before.callList, 0);
    EXPECT_EQ(g->drawIndex, QV_DRAW_OBJECT);
    before = glCalls;
    EXPECT_EQ(differingPixels(frameOf(g), want), 0);
    EXPECT_EQ(glCalls.newList - before.newList, 0);

    // Compile mode set again moves the stamp: the next draw builds it.
    moveCoords(-0.2f);
    want = frameOf(plain_->set);
    g->setDrawMode(ZTGS_DRAW_COMPILE, 1);
    before = glCalls;
    EXPECT_EQ(differingPixels(frameOf(g), want), 0);
    EXPECT_EQ(glCalls.newList - before.newList, 1);

    // Another graphics state (its own name space) builds its own list on
    // its first draw; back in the first state the list is up to date.
    ztState *first = ztCurState;
    ztState *second = ztNewState(nullptr);
    before = glCalls;
    EXPECT_EQ(differingPixels(frameOf(g), want), 0);
    EXPECT_EQ(differingPixels(frameOf(g), want), 0);
    EXPECT_EQ(glCalls.newList - before.newList, 1);
    first->select();
    before = glCalls;
    EXPECT_EQ(differingPixels(frameOf(g), want), 0);
    EXPECT_EQ(glCalls.newList - before.newList, 0);
    ztMemory::checkDelete(second);
    first->select();

    // A copy builds a list of its own.
    ztGeoSet *copy = ztNewGSet(nullptr);
    copy->copy(g);
    before = glCalls;
    EXPECT_EQ(differingPixels(frameOf(copy), want), 0);
    EXPECT_EQ(glCalls.newList - before.newList, 1);
    EXPECT_NE(copy->glId, g->glId);
    ztMemory::checkDelete(copy);
    EXPECT_NO_GL_ERROR("compiled draws");
}

TEST_F(Compiled, DestroyedSetsGiveTheirListsBack)
{
    // Sets made, compiled, drawn and destroyed over and over: each list
    // goes with its set, and no list is left behind.
    std::mt19937 rng(11);
    const auto want = frameOf(plain_->set);
    std::vector<GLuint> seen, left;
    for (int round = 0; round < 20; round++) {
        std::vector<std::unique_ptr<SceneSet>> made;
        for (int k = 0; k < 3; k++) {
            made.push_back(makeSet(scene_, false, rng));
            ztGeoSet *g = made.back()->set;
            if (k == 1)
                g->compile();
            else
                g->setDrawMode(ZTGS_DRAW_COMPILE, 1);
            EXPECT_EQ(differingPixels(frameOf(g), want), 0) << "round " << round;
            const GLuint n = qv::gsGLListName(g->glId);
            ASSERT_TRUE(glIsList(n)) << "round " << round;
            seen.push_back(n);
        }
        for (auto &m : made) {
            const GLuint n = qv::gsGLListName(m->set->glId);
            m.reset();
            if (glIsList(n))
                left.push_back(n);
        }
    }
    EXPECT_EQ(left.size(), 0u) << "lists left right after their set";
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](GLuint n) { return glIsList(n); }), 0);

    // Built in two name spaces (two graphics states on one GL context): the
    // current one deletes its list at once, the other when its state is
    // selected again; the id, come back, builds a list of its own.
    ztState *first = ztCurState;
    auto two = makeSet(scene_, false, rng);
    two->set->setDrawMode(ZTGS_DRAW_COMPILE, 1);
    frameOf(two->set);
    const GLuint mine = qv::gsGLListName(two->set->glId);
    const int id = two->set->glId;
    ztState *second = ztNewState(nullptr);
    frameOf(two->set);
    const GLuint theirs = qv::gsGLListName(two->set->glId);
    ASSERT_NE(mine, theirs);
    two.reset();
    EXPECT_FALSE(glIsList(theirs));
    EXPECT_TRUE(glIsList(mine));
    first->select();
    EXPECT_FALSE(glIsList(mine));
    EXPECT_EQ(qv::gsGLListName(id), 0u);

    // Left in a name space selected while no GL context was current, the
    // list goes when the id's next set builds its list there.
    auto three = makeSet(scene_, false, rng);
    three->set->setDrawMode(ZTGS_DRAW_COMPILE, 1);
    frameOf(three->set);
    const GLuint stale = qv::gsGLListName(three->set->glId);
    const int staleId = three->set->glId;
    second->select();
    three.reset();
    glXMakeCurrent(display_, None, NULL);
    first->select();
    glXMakeCurrent(display_, window_, context_);
    EXPECT_TRUE(glIsList(stale));
    EXPECT_EQ(qv::gsGLListName(staleId), 0u);
    std::vector<std::unique_ptr<SceneSet>> again; // ids given back earlier come first
    for (int k = 0; k < 16 && (again.empty() || again.back()->set->glId != staleId); k++) {
        again.push_back(makeSet(scene_, false, rng));
        again.back()->set->setDrawMode(ZTGS_DRAW_COMPILE, 1);
    }
    ztGeoSet *four = again.back()->set;
    ASSERT_EQ(four->glId, staleId);
    EXPECT_EQ(differingPixels(frameOf(four), want), 0);
    EXPECT_FALSE(glIsList(stale) && qv::gsGLListName(staleId) != stale);
    again.clear();
    ztMemory::checkDelete(second);
    first->select();
    EXPECT_NO_GL_ERROR("destroyed sets");
}

TEST_F(Compiled, EveryChangeToWhatItDrawsBuildsTheListAgain)
{
    // For each type a compiled set and a plain one take the same change;
    // the next draw of the compiled set builds its list again and draws
    // what the plain one draws. A change that leaves the set as it was
    // builds nothing.
    struct Case {
        std::string name;
        std::function<void(SceneSet &)> change;
        int builds;
    };
    for (int type : {ZTGS_TRISTRIPS, ZTGS_TRIFANS, ZTGS_TRIS, ZTGS_LINES, ZTGS_POINTS}) {
        std::mt19937 rng(5 + type);
        // Strips with hidden ones and short ones, none empty.
        const Shape shape = isStripType(type)
                                ? Shape{type, 10, {-1, 5, -4, 3, 6, -2, 2, 1, 4, 2}}
                                : shapeFor(type);
        const Scene scene = makeScene(shape, ZTGS_PER_VERTEX, ZTGS_OFF, false, rng);
        const Scene other = makeScene(shape, ZTGS_PER_VERTEX, ZTGS_OFF, false, rng);
        auto compiled = makeSet(scene, false, rng);
        auto plain = makeSet(scene, false, rng);
        auto lists = makeSet(other, false, rng);
        const int n = scene.shape.numPrims;
        std::list<std::vector<int>> lengths; // new length arrays, kept while drawn

        auto call = [](auto method, auto... args) {
            return [=](SceneSet &s) { (s.set->*method)(args...); };
        };
        std::vector<Case> cases = {
            {"two primitives fewer", call(&ztGeoSet::setNumPrims, n - 2), 1},
            {"the same count again", call(&ztGeoSet::setNumPrims, n - 2), 0},
            {"every primitive again", call(&ztGeoSet::setNumPrims, n), 1},
        };
        // Another type drawn from the same vertices, then the type back.
        const int otherType = type == ZTGS_TRISTRIPS ? ZTGS_TRIFANS
                              : type == ZTGS_TRIFANS ? ZTGS_TRISTRIPS
                              : type == ZTGS_POINTS  ? ZTGS_LINES
                                                     : ZTGS_POINTS;
        cases.push_back({std::string("type ") + typeName(otherType),
                         call(&ztGeoSet::setPrimType, otherType), 1});
        cases.push_back({"the type back", call(&ztGeoSet::setPrimType, type), 1});
        if (isStripType(type)) {
            cases.push_back({"strip 4 hidden", call(&ztGeoSet::hideStripPrim, 4), 1});
            cases.push_back({"strip 4 hidden again", call(&ztGeoSet::hideStripPrim, 4), 0});
            cases.push_back({"strip 4 shown", call(&ztGeoSet::unhideStripPrim, 4), 1});
            // Strip 4 three vertices shorter, strip 8 three longer.
            cases.push_back({"a new length array",
                             [&](SceneSet &s) {
                                 lengths.push_back(s.lengths);
                                 lengths.back()[4] -= 3;
                                 lengths.back()[8] += 3;
                                 s.set->setPrimLengths(lengths.back().data());
                             },
                             1});
        }
        if (type == ZTGS_LINES)
            cases.push_back({"line width", call(&ztGeoSet::setLineWidth, 3.0f), 1});
        if (type == ZTGS_POINTS)
            cases.push_back({"point size", call(&ztGeoSet::setPntSize, 3.0f), 1});
        auto setList = [&](int attr, int binding, List &l) {
            return [=, &l](SceneSet &s) { s.set->setAttr(attr, binding, l.ptr(), nullptr); };
        };
        cases.push_back({"coordinates replaced",
                         setList(ZTGS_COORD3, ZTGS_PER_VERTEX, lists->coords), 1});
        cases.push_back({"colours bound overall",
                         setList(ZTGS_COLOR4, ZTGS_OVERALL, lists->colors), 1});
        cases.push_back({"the same colours again",
                         setList(ZTGS_COLOR4, ZTGS_OVERALL, lists->colors), 0});
        if (type != ZTGS_LINES && type != ZTGS_POINTS) {
            auto wire = [&](int on) { return call(&ztGeoSet::setDrawMode, ZTGS_DRAW_WIRE, on); };
            cases.push_back({"own wireframe mode on", wire(1), 1});
            cases.push_back({"own wireframe mode on again", wire(1), 0});
            cases.push_back({"own wireframe mode off", wire(0), 1});
        }

        ztGeoSet *g = compiled->set;
        g->setDrawMode(ZTGS_DRAW_COMPILE, 1);
        frameOf(g); // built
        for (const Case &c : cases) {
            const std::string what = std::string(typeName(type)) + ", " + c.name;
            const auto old = frameOf(plain->set);
            c.change(*compiled);
            c.change(*plain);
            const auto want = frameOf(plain->set);
            if (c.builds) {
                ASSERT_GT(differingPixels(want, old), 0) << what;
            }
            const GLCalls before = glCalls;
            EXPECT_EQ(differingPixels(frameOf(g), want), 0) << what;
            EXPECT_EQ(glCalls.newList - before.newList, c.builds) << what;
            EXPECT_EQ(glCalls.callList - before.callList, 1) << what;
            EXPECT_EQ(g->drawIndex, QV_DRAW_OBJECT) << what;
            EXPECT_NO_GL_ERROR(what);
        }
    }
}

// compile() of a set not yet compiled: it takes a GL id and compile
// mode, builds the list without drawing, and later draws call it.
TEST_F(Compiled, CompileOfAPlainSetBuildsItsList)
{
    std::mt19937 rng(9);
    auto s = makeSet(scene_, false, rng);
    ztGeoSet *g = s->set;
    ASSERT_EQ(g->glId, -1);
    resetState(false, false);
    GLCalls before = glCalls;
    EXPECT_EQ(litPixels(drawn([&] { g->compile(); })), 0);
    EXPECT_EQ(glCalls.newList - before.newList, 1);
    EXPECT_EQ(glCalls.callList - before.callList, 0);
    EXPECT_EQ(g->getDrawMode(ZTGS_DRAW_COMPILE), 1);
    EXPECT_NE(g->glId, -1);
    EXPECT_EQ(g->drawIndex, QV_DRAW_OBJECT);
    const auto want = frameOf(plain_->set);
    before = glCalls;
    EXPECT_EQ(differingPixels(frameOf(g), want), 0);
    EXPECT_EQ(glCalls.newList - before.newList, 0);
    EXPECT_EQ(glCalls.callList - before.callList, 1);
    EXPECT_NO_GL_ERROR("compile");
}

// The list holds no shade model: the set's own is set before each call,
// from its flat mode and its bindings, whatever model a draw left.
TEST_F(Compiled, ShadeModelIsSetOutsideTheList)
{
    ztGeoSet *g = set_->set;
    struct Case {
        const char *name;
        bool flatMode; // the set's flat draw mode
        GLenum before; // the model a draw left, with its shade flag
        GLenum after;
    };
    const Case cases[] = {
        {"flat draw mode, smooth before", true, GL_SMOOTH, GL_FLAT},
        {"per-vertex colours, flat before", false, GL_FLAT, GL_SMOOTH},
    };
    for (const Case &c : cases) {
        g->setDrawMode(ZTGS_DRAW_FLAT, c.flatMode);
        g->setDrawMode(ZTGS_DRAW_COMPILE, 1); // a new stamp: built again
        resetState(false, false);
        const auto want =
            drawn([&] { drawTriangles(expand(scene_, c.after == GL_FLAT), scene_); });
        for (int draw = 0; draw < 2; ++draw) {
            const std::string what = std::string(c.name) + ", draw " + std::to_string(draw);
            resetState(false, false);
            glShadeModel(c.before);
            ztCurGState->shadeModel = static_cast<unsigned short>(c.before);
            if (c.before == GL_FLAT)
                ztCurGState->shadeFlags |= ZTSHADE_DRAW_SET;
            const GLCalls calls = glCalls;
            EXPECT_EQ(differingPixels(drawn([&] { g->draw(); }), want), 0) << what;
            EXPECT_EQ(glCalls.newList - calls.newList, draw == 0 ? 1 : 0) << what;
            GLint model = 0;
            glGetIntegerv(GL_SHADE_MODEL, &model);
            EXPECT_EQ(model, static_cast<GLint>(c.after)) << what;
            EXPECT_EQ(ztCurGState->shadeModel, c.after) << what;
        }
    }
    g->setDrawMode(ZTGS_DRAW_FLAT, 0);
}

// Built by a draw, the list also serves the general routine: under a
// global mode that keeps the set's own lists it is called, not drawn
// again vertex by vertex.
TEST_F(Compiled, GlobalModesCallTheList)
{
    ztGeoSet *g = set_->set;
    const auto want = frameOf(plain_->set);
    EXPECT_EQ(differingPixels(frameOf(g), want), 0);
    struct Mode {
        const char *name;
        std::function<void(bool)> set;
    };
    const Mode modes[] = {
        {"pass filter", [](bool on) { ztGeoSet::setPassFilter(on ? ZTGS_FILTER_UNTEXTURED : 0); }},
        {"highlighting", [](bool on) { on ? ztEnable(ZTEN_HIGHLIGHTING) : ztDisable(ZTEN_HIGHLIGHTING); }},
    };
    for (const Mode &m : modes) {
        m.set(true);
        ASSERT_EQ(_ztGSetDrawFuncs, _ztGSetGenDrawFuncs) << m.name;
        const GLCalls before = glCalls;
        EXPECT_EQ(differingPixels(frameOf(g), want), 0) << m.name;
        EXPECT_EQ(glCalls.callList - before.callList, 1) << m.name;
        EXPECT_EQ(glCalls.begin - before.begin, 0) << m.name;
        m.set(false);
    }
    EXPECT_NO_GL_ERROR("global modes");
}

TEST_F(Compiled, NoListIsBegunInsideAnother)
{
    ztGeoSet *g = set_->set;
    // A second set drawn after it into the same outer list: a nested
    // glNewList would end the outer list early and lose it.
    std::mt19937 rng(8);
    Scene other = makeScene(shapeFor(ZTGS_TRIS), ZTGS_OVERALL, ZTGS_OFF, false, rng);
    auto after = makeSet(other, false, rng);
    resetState(false, false);
    const auto want = drawn([&] {
        plain_->set->draw();
        after->set->draw();
    });

    struct Builder {
        const char *name;
        bool setListCurrent; // the set's list was built before
        bool recordsCells;   // the draws are recorded, compiled later
        std::function<void(const std::function<void()> &)> build; // defines, then calls
    };
    const GLuint appList = glGenLists(1);
    ztDispList *glMode = new ztDispList(ZTDL_FLAT, 64);
    glMode->setMode(ZTDL_MODE_COMPILE_GL, 1);
    ztDispList *flat = new ztDispList(ZTDL_FLAT, 64);
    const Builder builders[] = {
        {"a display list in GL mode", false, false,
         [&](const std::function<void()> &body) {
             glMode->open();
             body();
             ztDispList::close();
             glMode->draw();
         }},
        {"a display list's compile", false, true,
         [&](const std::function<void()> &body) {
             flat->reset();
             flat->open();
             body(); // records the draws
             ztDispList::close();
             flat->compile();
             glCallList(static_cast<GLuint>(flat->getGLHandle()));
         }},
        {"the application's own list", false, false,
         [&](const std::function<void()> &body) {
             glNewList(appList, GL_COMPILE);
             body();
             glEndList();
             glCallList(appList);
         }},
        {"the application's own list, the set's list current", true, false,
         [&](const std::function<void()> &body) {
             glNewList(appList, GL_COMPILE);
             body();
             glEndList();
             glCallList(appList);
         }},
    };
    for (const Builder &b : builders) {
        for (bool viaCompile : {false, true}) {
            // compile() while a list records cells is refused (below).
            if (viaCompile && b.recordsCells)
                continue;
            const std::string what =
                std::string(b.name) + (viaCompile ? ", compile()" : ", draw()");
            // A new stamp: the set's list is out of date unless built now.
            g->setDrawMode(ZTGS_DRAW_COMPILE, 1);
            if (b.setListCurrent)
                frameOf(g);
            resetState(false, false);
            const GLCalls before = glCalls;
            const auto got = drawn([&] {
                b.build([&] {
                    if (viaCompile)
                        g->compile();
                    else
                        g->draw();
                    after->set->draw();
                });
            });
            EXPECT_NO_GL_ERROR(what);
            // Only the outer list was begun.
            EXPECT_EQ(glCalls.newList - before.newList, 1) << what;
            // compile() inside a list draws the set at once as well.
            EXPECT_EQ(differingPixels(got, want), 0) << what;
            // The set's own list is built by its next draw outside (after
            // compile() even when it was current).
            const GLCalls outside = glCalls;
            EXPECT_EQ(differingPixels(frameOf(g), frameOf(plain_->set)), 0) << what;
            EXPECT_EQ(glCalls.newList - outside.newList, b.setListCurrent && !viaCompile ? 0 : 1)
                << what;
        }
    }
    delete glMode;
    delete flat;
    glDeleteLists(appList, 1);
}

// compile() where the list cannot be built now (forced wireframe, another
// list being defined) draws the set at once; the next draw that reaches
// the list builds it from the data as it is then, though the stamp the
// context holds was current.
TEST_F(Compiled, CompileDrawnAtOnceBuildsOnTheNextDraw)
{
    ztGeoSet *g = set_->set;
    const GLuint appList = glGenLists(1);
    struct Case {
        const char *name;
        std::function<void(const std::function<void()> &)> around;
    };
    const Case cases[] = {
        {"forced wireframe",
         [](const std::function<void()> &body) {
             ztEnable(ZTEN_WIREFRAME);
             body();
             ztDisable(ZTEN_WIREFRAME);
         }},
        {"inside the application's own list",
         [&](const std::function<void()> &body) {
             glNewList(appList, GL_COMPILE);
             body();
             glEndList();
         }},
    };
    float dx = 0.3f;
    for (const Case &c : cases) {
        const auto old = frameOf(g); // built and current
        moveCoords(dx);
        dx = -dx;
        const auto want = frameOf(plain_->set);
        ASSERT_GT(differingPixels(want, old), 0) << c.name;
        resetState(false, false);
        c.around([&] { g->compile(); });
        const GLCalls before = glCalls;
        EXPECT_EQ(differingPixels(frameOf(g), want), 0) << c.name;
        EXPECT_EQ(glCalls.newList - before.newList, 1) << c.name;
        EXPECT_NO_GL_ERROR(c.name);
    }
    glDeleteLists(appList, 1);
}

TEST_F(Compiled, ForcedWireframeDrawsAtOnce)
{
    ztGeoSet *g = set_->set;
    frameOf(g); // built
    ztEnable(ZTEN_WIREFRAME);
    const auto wire = frameOf(plain_->set);
    const GLCalls before = glCalls;
    EXPECT_EQ(differingPixels(frameOf(g), wire), 0);
    EXPECT_EQ(glCalls.callList - before.callList, 0);
    EXPECT_GT(glCalls.begin - before.begin, 0);
    ztDisable(ZTEN_WIREFRAME);
    const GLCalls filled = glCalls;
    EXPECT_EQ(differingPixels(frameOf(g), frameOf(plain_->set)), 0);
    EXPECT_EQ(glCalls.callList - filled.callList, 1);
    EXPECT_NO_GL_ERROR("wireframe");
}

TEST_F(Compiled, CompileWhileRecordingIsRefused)
{
    ztGeoSet *g = ztNewGSet(nullptr);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 64);
    dl->open();
    zttest::NotifyCapture capture;
    g->compile();
    ztDispList::close();
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "ztCompileGSet is not display listable");
    EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
    EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_USAGE);
    EXPECT_EQ(g->getDrawMode(ZTGS_DRAW_COMPILE), 0);
    EXPECT_EQ(g->glId, -1);
    EXPECT_EQ(dl->writeCount, 0);
    delete dl;
    ztMemory::checkDelete(g);
}

} // namespace
