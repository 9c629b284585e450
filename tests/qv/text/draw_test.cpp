// Drawn strings: for a table of strings (justifications, new lines, a
// matrix, flattened, through a display list) the toolkit's frame equals
// the glyphs drawn with plain OpenGL at the string's positions, every lit
// pixel lies inside the string's bound as projected, every character is
// lit where its position puts it, and the matrix stack is left as it was.
#include "textfixture.h"

#include "drawfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using texttest::glyphOf;

const float kColor[4] = {1.0f, 0.5f, 0.25f, 1.0f};

class StringDraw : public drawtest::DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        if (HasFatalFailure())
            return;
        font_ = texttest::makeFont();
        unlit_ = new ztGeoState();
        unlit_->setMode(ZTSTATE_ENLIGHTING, 0);
        ztMemory::ref(unlit_);
        // x right and z up on the screen, 8 pixels a unit, x -3..5 and
        // z -4..4.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-3, 5, -4, 4, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(-90, 1, 0, 0);
    }
    void TearDown() override
    {
        ztDispList::close();
        ztMemory::unrefDelete(font_);
        ztMemory::unrefDelete(unlit_);
        DrawTest::TearDown();
    }

    // The string drawn with plain OpenGL: each glyph's triangles at its
    // position, under the string's matrix.
    std::vector<unsigned char> reference(const ztString *s, const std::string &codes,
                                         const ztMatrix *m)
    {
        resetState(false, false);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4fv(kColor);
        glPushMatrix();
        if (m)
            glMultMatrixf(&m->mat[0][0]);
        for (size_t i = 0; i < codes.size(); i++) {
            const ztVec3 *p = s->getCharPos(static_cast<int>(i));
            glPushMatrix();
            glTranslatef((*p)[0], (*p)[1], (*p)[2]);
            glBegin(GL_TRIANGLES);
            for (const ztVec3 &c : glyphOf(codes[i])->tris)
                glVertex3f(c[0], c[1], c[2]);
            glEnd();
            glPopMatrix();
        }
        glPopMatrix();
        return frame();
    }

    // Where the current matrices put a point of the string's space, in
    // window pixels.
    static void toWindow(const ztVec3 &p, float *x, float *y)
    {
        ztMatrix mv, pr;
        glGetFloatv(GL_MODELVIEW_MATRIX, &mv.mat[0][0]);
        glGetFloatv(GL_PROJECTION_MATRIX, &pr.mat[0][0]);
        ztVec4 v(p[0], p[1], p[2], 1), e, c;
        e.xform(v, mv);
        c.xform(e, pr);
        *x = (c[0] / c[3] + 1) * 0.5f * kWidth;
        *y = (c[1] / c[3] + 1) * 0.5f * kHeight;
    }

    ztFont *font_ = nullptr;
    ztGeoState *unlit_ = nullptr;
};

struct Case {
    const char *what;
    const char *text;
    std::string codes; // the characters that get glyphs, in order
    int justify;
    bool matrix;
    bool flatten;
    bool recorded; // drawn through a display list
};

// Text going up the screen at half size, moved right and down: exact in
// binary, so the toolkit's and OpenGL's transforms agree to the bit.
ztMatrix upwards()
{
    return ztMatrix(0, 0, 0.5f, 0, 0, 0.5f, 0, 0, -0.5f, 0, 0, 0, 3, 0, -2, 1);
}

TEST_F(StringDraw, PixelsFollowThePositionsInsideTheBound)
{
    const Case cases[] = {
        {"one line", "AB", "AB", ZTSTR_LEFT, false, false, false},
        {"centred lines", "A\nBC", "ABC", ZTSTR_CENTER, false, false, false},
        {"right, spaces", " C \nAzB", "CAzB", ZTSTR_RIGHT, false, false, false},
        {"under a matrix", "AB\nC", "ABC", ZTSTR_LEFT, true, false, false},
        {"flattened", "AB\nC", "ABC", ZTSTR_LEFT, true, true, false},
        {"flattened without matrix", "CA", "CA", ZTSTR_CENTER, false, true, false},
        {"through a display list", "A\nBC", "ABC", ZTSTR_RIGHT, true, false, true},
        {"empty", "", "", ZTSTR_LEFT, false, false, false},
        {"nothing with a glyph", " x\n", "", ZTSTR_LEFT, false, false, false},
    };
    const ztMatrix m = upwards();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ztString *s = new ztString();
        s->setFont(font_);
        s->setGState(unlit_);
        s->setColor(kColor[0], kColor[1], kColor[2], kColor[3]);
        s->setMode(ZTSTR_JUSTIFY, c.justify);
        s->setString(c.text);
        if (c.matrix)
            s->setMat(m);
        if (c.flatten)
            s->flatten();

        GLint depth0 = 0, depth1 = 0;
        ztMatrix mv0, mv1;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth0);
        glGetFloatv(GL_MODELVIEW_MATRIX, &mv0.mat[0][0]);
        resetState(false, false);
        glClear(GL_COLOR_BUFFER_BIT);
        if (c.recorded) {
            ztDispList *dl = new ztDispList(ZTDL_FLAT, 64);
            dl->open();
            s->draw();
            ztDispList::close();
            glClear(GL_COLOR_BUFFER_BIT); // recording drew nothing
            EXPECT_EQ(litPixels(frame()), 0);
            dl->draw();
            ztMemory::checkDelete(dl);
        } else {
            s->draw();
        }
        EXPECT_NO_GL_ERROR(c.what);
        std::vector<unsigned char> got = frame();
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth1);
        glGetFloatv(GL_MODELVIEW_MATRIX, &mv1.mat[0][0]);
        EXPECT_EQ(depth1, depth0);
        EXPECT_TRUE(mv1.equal(mv0));

        std::vector<unsigned char> want = reference(s, c.codes, c.matrix ? &m : nullptr);
        EXPECT_EQ(differingPixels(got, want), 0);
        if (c.codes.empty()) {
            EXPECT_EQ(litPixels(got), 0);
            ztMemory::checkDelete(s);
            continue;
        }

        // Every lit pixel's centre lies within the projected bound.
        const ztBox *b = s->getBBox();
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int k = 0; k < 8; k++) {
            ztVec3 corner((k & 1) ? b->max[0] : b->min[0], (k & 2) ? b->max[1] : b->min[1],
                          (k & 4) ? b->max[2] : b->min[2]);
            float x, y;
            toWindow(corner, &x, &y);
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        int outside = 0, lit = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                const unsigned char *px = &got[4 * (y * kWidth + x)];
                if (!(px[0] || px[1] || px[2]))
                    continue;
                lit++;
                EXPECT_EQ(px[0], 255);
                EXPECT_EQ(px[1], 128);
                if (x + 0.5f < x0 || x + 0.5f > x1 || y + 0.5f < y0 || y + 0.5f > y1)
                    outside++;
            }
        EXPECT_GT(lit, 0);
        EXPECT_EQ(outside, 0) << "bound in pixels " << x0 << ".." << x1 << ", " << y0 << ".."
                              << y1;

        // Each character is lit at the centre of its first triangle moved
        // by its position (and the matrix).
        for (size_t i = 0; i < c.codes.size(); i++) {
            const std::vector<ztVec3> &t = glyphOf(c.codes[i])->tris;
            ztVec3 centre = (t[0] + t[1] + t[2]) * (1.0f / 3) + *s->getCharPos(static_cast<int>(i));
            if (c.matrix)
                centre.xformPt(centre, m);
            float x, y;
            toWindow(centre, &x, &y);
            ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << ", " << y;
            const unsigned char *px =
                &got[4 * (static_cast<int>(y) * kWidth + static_cast<int>(x))];
            EXPECT_EQ(px[0], 255) << "character " << i << " (" << c.codes[i] << ") at " << x
                                  << ", " << y;
        }
        ztMemory::checkDelete(s);
    }
}

// Without a geometry state of the string or the font, the string draws
// lit under the fonts' shared state; a font's own state replaces it.
TEST_F(StringDraw, SharedAndFontGeometryStates)
{
    ztString *s = new ztString();
    s->setFont(font_);
    s->setString("AB");
    s->setColor(kColor[0], kColor[1], kColor[2], kColor[3]);
    resetState(false, false);
    glClear(GL_COLOR_BUFFER_BIT);
    s->draw();
    EXPECT_NO_GL_ERROR("draw under the shared state");
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    std::vector<unsigned char> lit = frame();
    int n = litPixels(lit);
    EXPECT_GT(n, 0);
    EXPECT_EQ(n, litPixels(reference(s, "AB", nullptr)));

    font_->setAttr(ZTFONT_GSTATE, unlit_);
    resetState(true, false);
    glClear(GL_COLOR_BUFFER_BIT);
    s->draw();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(differingPixels(frame(), reference(s, "AB", nullptr)), 0);
    ztMemory::checkDelete(s);
}

} // namespace
