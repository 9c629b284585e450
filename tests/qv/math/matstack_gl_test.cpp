// The matrix stack against OpenGL's own model-view stack: the same script
// of pushes, pops and pre and post operations runs on both, and after
// every step the top and the depth must agree. Our row-major memory is
// GL's column-major matrix, so a "pre" operation is GL's glTranslatef,
// glRotatef, glScalef or glMultMatrixf on the current matrix, and a "post"
// operation is the operand loaded first and multiplied by the old top.
#include <qv.h>

#include "qv/math/mathprint.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class MatStackGL : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        qvInit();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    static ztMatrix glTop()
    {
        ztMatrix m;
        glGetFloatv(GL_MODELVIEW_MATRIX, &m.mat[0][0]);
        return m;
    }
    static int glDepth()
    {
        GLint d = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d);
        return d;
    }
    // GL's top := operand x old top (ours: top = top x operand).
    static void glPost(const std::function<void()> &operand)
    {
        ztMatrix old = glTop();
        glLoadIdentity();
        operand();
        glMultMatrixf(&old.mat[0][0]);
    }
};

struct Step {
    const char *name;
    std::function<void(ztMatStack *)> ours;
    std::function<void()> gl;
};

const ztMatrix kOperand(1, 2, 0, 0, -1, 3, 2, 0, 0, 1, 4, 0, 3, -2, 1, 1);
const ztMatrix kLoaded(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1);

} // namespace

TEST_F(MatStackGL, ScriptMatchesTheGLStackAfterEveryStep)
{
    const Step script[] = {
        {"preTrans", [](ztMatStack *s) { s->preTrans(1, -2, 3); }, [] { glTranslatef(1, -2, 3); }},
        {"push", [](ztMatStack *s) { s->push(); }, [] { glPushMatrix(); }},
        {"preRot", [](ztMatStack *s) { s->preRot(30, 0, 0, 1); }, [] { glRotatef(30, 0, 0, 1); }},
        {"preScale", [](ztMatStack *s) { s->preScale(2, 0.5f, 3); }, [] { glScalef(2, 0.5f, 3); }},
        {"postTrans", [](ztMatStack *s) { s->postTrans(4, 5, -6); },
         [] { glPost([] { glTranslatef(4, 5, -6); }); }},
        {"push", [](ztMatStack *s) { s->push(); }, [] { glPushMatrix(); }},
        {"postRot", [](ztMatStack *s) { s->postRot(-75, 1, 2, 3); },
         [] { glPost([] { glRotatef(-75, 1, 2, 3); }); }},
        {"preMult", [](ztMatStack *s) { s->preMult(kOperand); },
         [] { glMultMatrixf(&kOperand.mat[0][0]); }},
        {"postScale", [](ztMatStack *s) { s->postScale(-1, 1, 2); },
         [] { glPost([] { glScalef(-1, 1, 2); }); }},
        {"pop", [](ztMatStack *s) { s->pop(); }, [] { glPopMatrix(); }},
        {"postMult", [](ztMatStack *s) { s->postMult(kOperand); },
         [] { glPost([] { glMultMatrixf(&kOperand.mat[0][0]); }); }},
        {"push", [](ztMatStack *s) { s->push(); }, [] { glPushMatrix(); }},
        {"load", [](ztMatStack *s) { s->load(kLoaded); }, [] { glLoadMatrixf(&kLoaded.mat[0][0]); }},
        {"preRot", [](ztMatStack *s) { s->preRot(123.5f, -1, 0.5f, 2); },
         [] { glRotatef(123.5f, -1, 0.5f, 2); }},
        {"pop", [](ztMatStack *s) { s->pop(); }, [] { glPopMatrix(); }},
        {"pop", [](ztMatStack *s) { s->pop(); }, [] { glPopMatrix(); }},
        {"preTrans", [](ztMatStack *s) { s->preTrans(0.25f, 0, -1); },
         [] { glTranslatef(0.25f, 0, -1); }},
    };

    ztMatStack *s = ztNewMStack(8, NULL);
    int step = 0;
    for (const Step &st : script) {
        st.ours(s);
        st.gl();
        SCOPED_TRACE(testing::Message() << "step " << step++ << " " << st.name);
        EXPECT_NO_GL_ERROR(st.name);
        EXPECT_EQ(s->getDepth(), glDepth());
        // Translations and scales are exact; rotations round differently.
        EXPECT_TRUE(s->getTop()->almostEqual(glTop(), 2e-5f))
            << "ours " << testing::PrintToString(*s->getTop()) << "\ngl   "
            << testing::PrintToString(glTop());
    }
    // What lies below the top is GL's too.
    ztMatrix below = *s->getTop();
    s->push();
    s->postScale(3, 3, 3);
    s->pop();
    EXPECT_EQ(*s->getTop(), below);
    ztMemory::checkDelete(s);
}

TEST_F(MatStackGL, TranslateAndScaleMatchGLExactly)
{
    // Exact for translation and scale: the same floats GL computes.
    ztMatStack *s = ztNewMStack(4, NULL);
    s->preTrans(1.5f, -2.25f, 1e6f);
    s->preScale(-2, 0.5f, 3);
    s->postTrans(0.125f, 8, -4);
    glTranslatef(1.5f, -2.25f, 1e6f);
    glScalef(-2, 0.5f, 3);
    glPost([] { glTranslatef(0.125f, 8, -4); });
    EXPECT_EQ(*s->getTop(), glTop());

    // And GL takes our top as it is.
    glLoadMatrixf(&s->getTop()->mat[0][0]);
    EXPECT_EQ(glTop(), *s->getTop());
    EXPECT_NO_GL_ERROR("glLoadMatrixf");
    ztMemory::checkDelete(s);
}
