// Lists in GL mode record by compiling an OpenGL display list, and any
// flat list compiles into one: names from the context's name space, the
// dirty check of the list's GL object, ids given back on destruction.
#include <qv.h>

#include "qv/displist/dlfixture.h"
#include "qv/displist/glcount.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <vector>

using dltest::StateGL;

namespace {

class GLMode : public StateGL {
protected:
    static void colour(float *c) { glGetFloatv(GL_CURRENT_COLOR, c); }
};

TEST_F(GLMode, AListInGLModeCompilesWhatIsCalledBetweenOpenAndClose)
{
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->setMode(ZTDL_MODE_COMPILE_GL, 1);
    EXPECT_EQ(dl->getGLHandle(), -1);
    dl->open();
    EXPECT_EQ(ztCurDList, nullptr) << "calls go to OpenGL, compiled";
    EXPECT_NE(ztCurGLDList, 0);
    int name = ztCurGLDList;
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    ztTranslate(1, 2, 3);
    EXPECT_EQ(ztDispList::close(), nullptr);
    EXPECT_EQ(ztCurGLDList, 0);
    EXPECT_EQ(dl->getGLHandle(), name);
    EXPECT_TRUE(glIsList((GLuint)name));

    glColor4f(0, 0, 0, 1);
    glLoadIdentity();
    long calls = dltest::glStateCalls;
    EXPECT_EQ(dl->draw(), 1);
    EXPECT_EQ(dltest::glStateCalls - calls, 1) << "one glCallList";
    float c[4];
    colour(c);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    ztMatrix m;
    glGetFloatv(GL_MODELVIEW_MATRIX, &m.mat[0][0]);
    EXPECT_FLOAT_EQ(m.mat[3][2], 3);

    // Opened again: the same name, defined anew.
    dl->open();
    EXPECT_EQ(ztCurGLDList, name);
    glColor4f(1, 0, 0, 1);
    ztDispList::close();
    glColor4f(0, 0, 0, 1);
    dl->draw();
    colour(c);
    EXPECT_FLOAT_EQ(c[0], 1);
    EXPECT_FLOAT_EQ(c[1], 0);

    // Drawn inside a recorded list: its GL display list is called.
    ztDispList *outer = new ztDispList(ZTDL_FLAT, 100);
    outer->open();
    dl->draw();
    ztDispList::close();
    glColor4f(0, 0, 0, 1);
    outer->draw();
    colour(c);
    EXPECT_FLOAT_EQ(c[0], 1);
    delete outer;
    EXPECT_NO_GL_ERROR("GL mode");

    // One GL display list is defined at a time: opening another list in GL
    // mode ends the one being defined, as any open replaces the list that
    // records.
    ztDispList *second = new ztDispList(ZTDL_FLAT, 100);
    second->setMode(ZTDL_MODE_COMPILE_GL, 1);
    dl->open();
    glColor4f(0, 1, 0, 1);
    second->open();
    EXPECT_NO_GL_ERROR("a GL-mode list opened while another is defined");
    glColor4f(0, 0, 1, 1);
    ztDispList::close();
    EXPECT_NO_GL_ERROR("its close");
    EXPECT_EQ(ztCurGLDList, 0);
    glColor4f(0, 0, 0, 1);
    dl->draw();
    colour(c);
    EXPECT_FLOAT_EQ(c[1], 1) << "the first list holds what was called before the second opened";
    second->draw();
    colour(c);
    EXPECT_FLOAT_EQ(c[2], 1);
    EXPECT_FLOAT_EQ(c[1], 0);
    delete second;
    glLoadIdentity();
    delete dl;
}

TEST_F(GLMode, CompileIsLazyAndReplaysTheCellsOfAGLModeList)
{
    zttest::NotifyCapture cap;
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    ztTranslate(0, 0, -4);
    ztDispList::close();
    EXPECT_EQ(dl->getGLHandle(), -1);

    long calls = dltest::glStateCalls;
    EXPECT_EQ(dl->compile(), ZTDL_END_OF_LIST) << "a new list: compiled";
    EXPECT_EQ(dltest::glStateCalls - calls, 1) << "one glNewList";
    int name = dl->getGLHandle();
    ASSERT_GT(name, 0);
    EXPECT_TRUE(glIsList((GLuint)name));

    calls = dltest::glStateCalls;
    EXPECT_EQ(dl->compile(), -1) << "up to date";
    EXPECT_EQ(dltest::glStateCalls, calls) << "no GL call";

    // Recorded again: compiled again, under the same name.
    dl->reset();
    dl->open();
    ztTranslate(0, 0, -5);
    ztDispList::close();
    EXPECT_EQ(dl->compile(), ZTDL_END_OF_LIST);
    EXPECT_EQ(dl->getGLHandle(), name);
    glLoadIdentity();
    glCallList((GLuint)name);
    ztMatrix m;
    glGetFloatv(GL_MODELVIEW_MATRIX, &m.mat[0][0]);
    EXPECT_FLOAT_EQ(m.mat[3][2], -5);

    // In GL mode the compile replays the cells (it would call itself).
    dl->reset();
    dl->open();
    ztTranslate(0, 0, -6);
    ztDispList::close();
    dl->setMode(ZTDL_MODE_COMPILE_GL, 1);
    EXPECT_EQ(dl->compile(), ZTDL_END_OF_LIST);
    glLoadIdentity();
    dl->draw();
    glGetFloatv(GL_MODELVIEW_MATRIX, &m.mat[0][0]);
    EXPECT_FLOAT_EQ(m.mat[3][2], -6);

    // Refused while a list records, and while a GL display list is defined.
    ztDispList *other = new ztDispList(ZTDL_FLAT, 100);
    for (int gl = 0; gl < 2; gl++) {
        cap.clear();
        dl->reset(); // recorded anew: not up to date
        other->setMode(ZTDL_MODE_COMPILE_GL, gl);
        other->open();
        EXPECT_EQ(dl->compile(), -1) << gl;
        EXPECT_TRUE(cap.has("ztCompileDispList is not display listable")) << gl;
        ztDispList::close();
        EXPECT_NO_GL_ERROR(gl ? "compile while a GL list is defined" : "compile while recording");
    }
    glLoadIdentity();

    // A destroyed list gives its id and its GL display list back; the next
    // list takes the id and builds a GL list of its own under it.
    int id = dl->objectId;
    delete dl;
    EXPECT_FALSE(glIsList((GLuint)name));
    ztDispList *next = new ztDispList(ZTDL_FLAT, 100);
    next->open();
    ztTranslate(0, 0, -7);
    ztDispList::close();
    next->compile();
    EXPECT_EQ(next->objectId, id);
    ASSERT_GT(next->getGLHandle(), 0);
    glLoadIdentity();
    glCallList((GLuint)next->getGLHandle());
    glGetFloatv(GL_MODELVIEW_MATRIX, &m.mat[0][0]);
    EXPECT_FLOAT_EQ(m.mat[3][2], -7);
    delete next;
    delete other;
}

// A list in GL mode reached again from its own replay (through another
// list) is a list drawn inside itself: skipped with the warning, whether
// its cells are being compiled or its GL display list is being defined;
// its GL list would otherwise call itself.
TEST_F(GLMode, AGLModeListDrawnInsideItselfIsSkipped)
{
    ztDispList *x = new ztDispList(ZTDL_FLAT, 100), *y = new ztDispList(ZTDL_FLAT, 100);
    y->open();
    x->draw(); // y: DRAWDL x
    ztDispList::close();
    x->open();
    ztTranslate(1, 0, 0);
    y->draw(); // x: TRANS, DRAWDL y
    ztDispList::close();
    x->setMode(ZTDL_MODE_COMPILE_GL, 1);
    for (int defined = 0; defined < 2; defined++) {
        const char *how = defined ? "its GL list defined by open" : "compiled";
        zttest::NotifyCapture cap;
        if (defined) {
            x->open();
            ztTranslate(1, 0, 0);
            y->draw(); // replayed at once, into x's GL list
            ztDispList::close();
        } else {
            x->compile();
        }
        EXPECT_TRUE(cap.has("ztDispList::draw() - Recursive display list")) << how;
        EXPECT_NO_GL_ERROR(how);
        glLoadIdentity();
        x->draw();
        ztMatrix m;
        glGetFloatv(GL_MODELVIEW_MATRIX, &m.mat[0][0]);
        EXPECT_FLOAT_EQ(m.mat[3][0], 1) << how << ": translated once";
        EXPECT_NO_GL_ERROR(how);
    }
    glLoadIdentity();
    delete x;
    delete y;
}

// A list in GL mode draws its cells wherever its GL list is missing or
// older than them: compiled at the draw after new cells were recorded and
// in a name space without its GL list (a context of another share
// group), and replayed while another GL list is being defined. One whose
// GL calls went straight into its GL list draws nothing, and leaves no GL
// error, in a name space without that GL list.
TEST_F(GLMode, AListInGLModeDrawsItsCellsWhereItsGLListIsMissingOrOld)
{
    auto record = [](ztDispList *dl, float z) {
        dl->reset();
        dl->open();
        ztTranslate(0, 0, z);
        ztDispList::close();
    };
    auto drawnZ = [](ztDispList *dl) {
        glLoadIdentity();
        dl->draw();
        ztMatrix m;
        glGetFloatv(GL_MODELVIEW_MATRIX, &m.mat[0][0]);
        return m.mat[3][2];
    };
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    record(dl, -4);
    dl->setMode(ZTDL_MODE_COMPILE_GL, 1);
    dl->compile();
    EXPECT_FLOAT_EQ(drawnZ(dl), -4);
    dl->setMode(ZTDL_MODE_COMPILE_GL, 0);
    record(dl, -5);
    dl->setMode(ZTDL_MODE_COMPILE_GL, 1);
    EXPECT_FLOAT_EQ(drawnZ(dl), -5) << "new cells, not compiled";
    EXPECT_EQ(dl->compile(), -1) << "compiled by the draw";

    ztDispList *direct = new ztDispList(ZTDL_FLAT, 100);
    direct->setMode(ZTDL_MODE_COMPILE_GL, 1);
    direct->open();
    ztTranslate(0, 0, -6);
    ztDispList::close();
    EXPECT_FLOAT_EQ(drawnZ(direct), -6);

    // A state of a name space of its own, in the same GL context.
    ztState *other = new ztState;
    other->load();
    EXPECT_EQ(dl->getGLHandle(), -1) << "no GL list here yet";
    EXPECT_FLOAT_EQ(drawnZ(dl), -5);
    EXPECT_GT(dl->getGLHandle(), 0) << "compiled here";
    EXPECT_FLOAT_EQ(drawnZ(direct), 0) << "nothing drawn where its GL list is not";
    EXPECT_NO_GL_ERROR("lists drawn in a name space without their GL lists");

    // Drawn while another list in GL mode defines its GL list: the new
    // cells are replayed into it.
    dl->setMode(ZTDL_MODE_COMPILE_GL, 0);
    record(dl, -7);
    dl->setMode(ZTDL_MODE_COMPILE_GL, 1);
    ztDispList *outer = new ztDispList(ZTDL_FLAT, 100);
    outer->setMode(ZTDL_MODE_COMPILE_GL, 1);
    outer->open();
    dl->draw();
    ztDispList::close();
    EXPECT_NO_GL_ERROR("a list drawn while another is defined");
    EXPECT_FLOAT_EQ(drawnZ(outer), -7);

    glLoadIdentity();
    for (ztDispList *l : {dl, direct, outer})
        delete l;
    state_->load();
    delete other;
}

TEST_F(GLMode, DestroyedListsGiveTheirGLListsBack)
{
    // Lists in GL mode and compiled flat lists, made and destroyed over and
    // over: each GL display list goes with its list.
    std::vector<GLuint> left;
    for (int round = 0; round < 10; round++) {
        ztDispList *gl = new ztDispList(ZTDL_FLAT, 100);
        gl->setMode(ZTDL_MODE_COMPILE_GL, 1);
        gl->open();
        glColor4f(0.25f, 0.5f, 0.75f, 1);
        ztDispList::close();
        ztDispList *flat = new ztDispList(ZTDL_FLAT, 100);
        flat->open();
        ztTranslate(1, 2, 3);
        ztDispList::close();
        flat->compile();
        for (ztDispList *dl : {gl, flat}) {
            const GLuint name = (GLuint)dl->getGLHandle();
            ASSERT_TRUE(glIsList(name)) << "round " << round;
            delete dl;
            if (glIsList(name))
                left.push_back(name);
        }
    }
    EXPECT_EQ(left.size(), 0u) << "GL display lists left after their list";
    EXPECT_NO_GL_ERROR("destroyed lists");
}

} // namespace
