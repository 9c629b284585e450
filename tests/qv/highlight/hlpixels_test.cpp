// Highlighted sets in pixels: each style against the same outlines,
// lines, points and boxes drawn with plain OpenGL, or, for stippled
// fills, against the default stipple patterns built here; the modes a
// highlight changes are back afterwards.
#include "hltest.h"

#include <ztDispList.h>
#include <ztFlux.h>
#include <ztGeoState.h>
#include <ztHighlight.h>
#include <ztList.h>
#include <ztMaterial.h>
#include <ztTexEnv.h>
#include <ztTexture.h>
#include <ztModes.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using hltest::Frame;
using hltest::Set;

const float kFg[4] = {1.0f, 0.5f, 0.0f, 1.0f};
const float kBg[4] = {0.0f, 0.25f, 1.0f, 1.0f};
const float kBase[3] = {0.2f, 0.4f, 0.6f};

// The default patterns, as the system describes them: the foreground's
// rows 2, 6, ..., 30 hold E0 07 E0 07, the background's rows 3, 7, ...,
// 31 hold 18 18 18 18 (row 0 at the bottom of the window, most
// significant bit leftmost).
bool patternBit(bool foreground, int x, int y)
{
    static const unsigned char fgRow[4] = {0xE0, 0x07, 0xE0, 0x07};
    static const unsigned char bgRow[4] = {0x18, 0x18, 0x18, 0x18};
    const int row = y % 32, col = x % 32;
    if (row % 4 != (foreground ? 2 : 3))
        return false;
    const unsigned char byte = (foreground ? fgRow : bgRow)[col / 8];
    return (byte >> (7 - col % 8)) & 1;
}

zttest::Rgba rgba(const float *c)
{
    auto b = [](float v) { return (unsigned char)std::lround(v * 255.0f); };
    return {b(c[0]), b(c[1]), b(c[2]), 255};
}

class HighlightPixels : public hltest::HlTest {
protected:
    void SetUp() override
    {
        HlTest::SetUp();
        if (HasFatalFailure())
            return;
        hl_ = ztNewHlight(nullptr);
        ztMemory::ref(hl_);
        hl_->setColor(ZTHL_FG, kFg[0], kFg[1], kFg[2]);
        hl_->setColor(ZTHL_BG, kBg[0], kBg[1], kBg[2]);
    }
    void TearDown() override
    {
        ztMemory::unrefDelete(hl_);
        HlTest::TearDown();
    }

    // Plain OpenGL: the triangles of s filled, or each one a line loop.
    static void plainTris(const Set &s, const float *c)
    {
        glColor3fv(c);
        glBegin(GL_TRIANGLES);
        for (size_t i = 0; i + 2 < s.coords.size(); i += 3)
            glVertex3fv(&s.coords[i]);
        glEnd();
    }
    static void plainLoops(const Set &s, const float *c)
    {
        glColor3fv(c);
        for (size_t i = 0; i + 8 < s.coords.size() + 0; i += 9) {
            glBegin(GL_LINE_LOOP);
            for (int k = 0; k < 3; ++k)
                glVertex3fv(&s.coords[i + 3 * k]);
            glEnd();
        }
    }

    // The set drawn with the highlight of its own.
    Frame highlighted(Set &s)
    {
        s.set->setHlight(hl_);
        Frame f = drawn([&] { s.set->draw(); });
        s.set->setHlight(nullptr);
        return f;
    }

    ztHighlight *hl_ = nullptr;
};

// Two triangles in the set's own colour; scale and z place them.
std::unique_ptr<Set> twoTriangles(float scale = 1.0f, float z = 0.0f)
{
    const float k = scale;
    auto s = std::make_unique<Set>(
        ZTGS_TRIS, 2,
        std::initializer_list<float>{-0.8f * k, -0.8f * k, z, 0.6f * k, -0.7f * k, z,
                                     -0.7f * k, 0.5f * k,  z, 0.7f * k,  0.8f * k, z,
                                     -0.3f * k, 0.7f * k,  z, 0.75f * k, -0.4f * k, z});
    s->setColor(kBase[0], kBase[1], kBase[2]);
    return s;
}

// Fills, outlines and the base geometry: a table of modes, each against
// the same drawing in plain OpenGL or against the patterns.
TEST_F(HighlightPixels, FillsAndOutlinesShowTheirStyle)
{
    std::unique_ptr<Set> owned = twoTriangles();
    Set &s = *owned;
    // Where the set covers the window.
    resetGL();
    const Frame cover = drawn([&] { plainTris(s, kFg); });
    const zttest::Rgba fg = rgba(kFg), bg = rgba(kBg), base = rgba(kBase);
    // A stippled fill: the foreground pattern in the fill colour over
    // the background pattern in the second colour (two tones) over the
    // base geometry (or nothing).
    auto stippled = [&](bool twoTone, bool withBase, zttest::Rgba first, zttest::Rgba second) {
        Frame f(cover.size(), zttest::Rgba{0, 0, 0, 0});
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = (size_t)y * kWidth + x;
                if (!cover[i].r)
                    continue;
                if (patternBit(true, x, y))
                    f[i] = first;
                else if (twoTone && patternBit(false, x, y))
                    f[i] = second;
                else if (withBase)
                    f[i] = base;
            }
        return f;
    };
    auto plain = [&](std::function<void()> draw) {
        return [this, draw] {
            resetGL();
            return drawn(draw);
        };
    };
    auto stipple = [](GLushort pattern) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, pattern);
    };
    struct Case {
        const char *name;
        unsigned int mode;
        float lineWidth;
        std::function<Frame()> want;
        float setWidth = 0; // the set's own line width
    };
    const Case cases[] = {
        {"fill alone", ZTHL_FILL | ZTHL_ONLY, 2, plain([&] { plainTris(s, kFg); })},
        {"fill with swapped colours fills in the background colour",
         ZTHL_FILL | ZTHL_FILL_SWAPCOLORS | ZTHL_ONLY, 2, plain([&] { plainTris(s, kBg); })},
        {"stippled fill over the set", ZTHL_FILL | ZTHL_FILL_STIPPLE, 2,
         [&] { return stippled(false, true, fg, bg); }},
        {"two-tone stippled fill alone", ZTHL_FILL | ZTHL_FILL_STIPPLE2 | ZTHL_ONLY, 2,
         [&] { return stippled(true, false, fg, bg); }},
        {"two-tone stippled fill, colours swapped",
         ZTHL_FILL | ZTHL_FILL_STIPPLE2 | ZTHL_FILL_SWAPCOLORS | ZTHL_ONLY, 2,
         [&] { return stippled(true, false, bg, fg); }},
        {"outlines over the set", ZTHL_OUTLINE, 3, plain([&] {
             plainTris(s, kBase);
             glLineWidth(3);
             plainLoops(s, kFg);
         })},
        {"outlines of width 1 (the line width truncated)", ZTHL_OUTLINE | ZTHL_ONLY, 1.7f,
         plain([&] { plainLoops(s, kFg); })},
        {"outlines in the highlight's width over the set's own", ZTHL_OUTLINE | ZTHL_ONLY, 3,
         plain([&] {
             glLineWidth(3);
             plainLoops(s, kFg);
         }),
         1},
        {"outlines in the set's own width truncated, without the highlight's",
         ZTHL_OUTLINE | ZTHL_ONLY, 0, plain([&] {
             glLineWidth(2);
             plainLoops(s, kFg);
         }),
         2.8f},
        {"outlines of a set width that is no number, in the width in force",
         ZTHL_OUTLINE | ZTHL_ONLY, 0, plain([&] { plainLoops(s, kFg); }), std::nanf("")},
        {"outlines of a width past any int, as wide as OpenGL draws", ZTHL_OUTLINE | ZTHL_ONLY,
         1e10f, plain([&] {
             glLineWidth(65536);
             plainLoops(s, kFg);
         })},
        {"outlines with swapped colours", ZTHL_OUTLINE | ZTHL_OUTLINE_SWAPCOLORS | ZTHL_ONLY, 2,
         plain([&] {
             glLineWidth(2);
             plainLoops(s, kBg);
         })},
        {"stippled outlines", ZTHL_OUTLINE | ZTHL_OUTLINE_STIPPLE | ZTHL_ONLY, 2, plain([&] {
             glLineWidth(2);
             stipple(0x0FF0);
             plainLoops(s, kFg);
             glDisable(GL_LINE_STIPPLE);
         })},
        {"two-tone stippled outlines", ZTHL_OUTLINE | ZTHL_OUTLINE_STIPPLE2 | ZTHL_ONLY, 2,
         plain([&] {
             glLineWidth(2);
             stipple(0x1081);
             plainLoops(s, kBg);
             stipple(0x0FF0);
             plainLoops(s, kFg);
             glDisable(GL_LINE_STIPPLE);
         })},
        {"filled and outlined", ZTHL_FILL | ZTHL_OUTLINE | ZTHL_ONLY, 2, plain([&] {
             plainTris(s, kFg);
             glLineWidth(2);
             plainLoops(s, kFg);
         })},
    };
    for (const Case &c : cases) {
        resetGL();
        hl_->setMode(c.mode);
        hl_->setLineWidth(c.lineWidth);
        s.set->setLineWidth(c.setWidth);
        const Frame got = highlighted(s);
        EXPECT_NO_GL_ERROR(c.name);
        EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE)) << c.name;
        EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE)) << c.name;
        EXPECT_FALSE(ztCurGState->enWireframe) << c.name;
        const Frame want = c.want();
        EXPECT_GT(lit(want), 0) << c.name;
        EXPECT_EQ(differing(got, want), 0) << c.name << ": " << firstDifference(got, want);
    }
}

// Normals, vertices and the bounding box: lines, points and quads from
// the set's coordinates, normals and bound computed here.
TEST_F(HighlightPixels, NormalsVerticesAndBoxesAreDrawnFromTheSet)
{
    // Three triangles in depth, seen turned.
    Set tris(ZTGS_TRIS, 3,
             {-0.6f, -0.6f, -0.3f, 0.2f, -0.5f, 0.1f, -0.5f, 0.1f, 0.2f,  //
              0.1f, 0.1f, 0.3f, 0.6f, 0.0f, -0.2f, 0.4f, 0.5f, 0.0f,      //
              -0.2f, 0.3f, -0.1f, 0.1f, 0.6f, 0.1f, -0.4f, 0.55f, 0.3f});
    std::vector<float> vertexNormals;
    for (int v = 0; v < 9; ++v) {
        const float a = 0.7f * (float)v;
        vertexNormals.insert(vertexNormals.end(), {std::cos(a), std::sin(a), 0.3f});
    }
    const std::vector<float> primNormals = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                            -0.7f, -0.7f, 0.0f};
    // The bound and the normals' length: 0.05 plus a tenth of the
    // largest extent.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (size_t i = 0; i < tris.coords.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], tris.coords[i]);
        hi[i % 3] = std::max(hi[i % 3], tris.coords[i]);
    }
    const float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    const float length = 0.05f + 0.1f * extent;
    auto normalLines = [&](const std::vector<float> &n, std::vector<int> vertexOf,
                           const float *colour = kFg) {
        glColor3fv(colour);
        glBegin(GL_LINES);
        for (size_t k = 0; k < vertexOf.size(); ++k) {
            const float *p = &tris.coords[3 * vertexOf[k]], *d = &n[3 * k];
            glVertex3fv(p);
            glVertex3f(p[0] + length * d[0], p[1] + length * d[1], p[2] + length * d[2]);
        }
        glEnd();
    };
    const float c[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]},
                           {lo[0], hi[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]},
                           {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
    auto boxEdges = [&] {
        for (int base : {0, 4}) {
            glBegin(GL_LINE_LOOP);
            for (int k = 0; k < 4; ++k)
                glVertex3fv(c[base + k]);
            glEnd();
        }
        glBegin(GL_LINES);
        for (int k = 0; k < 4; ++k) {
            glVertex3fv(c[k]);
            glVertex3fv(c[k + 4]);
        }
        glEnd();
    };
    auto boxFaces = [&] {
        const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {3, 0, 4, 7},
                                 {1, 2, 6, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}};
        glColor3fv(kFg);
        glBegin(GL_QUADS);
        for (const auto &f : faces)
            for (int v : f)
                glVertex3fv(c[v]);
        glEnd();
    };
    struct Case {
        const char *name;
        unsigned int mode;
        int normalBinding;
        std::function<void()> want;
    };
    const Case cases[] = {
        {"normals per vertex", ZTHL_NORMALS | ZTHL_ONLY, ZTGS_PER_VERTEX,
         [&] { normalLines(vertexNormals, {0, 1, 2, 3, 4, 5, 6, 7, 8}); }},
        {"normals per primitive: from vertices 0, 3 and 6", ZTHL_NORMALS | ZTHL_ONLY,
         ZTGS_PER_PRIM, [&] { normalLines(primNormals, {0, 3, 6}); }},
        {"an overall normal from vertex 0, in the fill colour",
         ZTHL_NORMALS | ZTHL_FILL_SWAPCOLORS | ZTHL_ONLY, ZTGS_OVERALL,
         [&] { normalLines(primNormals, {0}, kBg); }},
        {"vertices as points of size 3, in the fill colour",
         ZTHL_VERTICES | ZTHL_FILL_SWAPCOLORS | ZTHL_ONLY, ZTGS_OFF,
         [&] {
             glPointSize(3);
             glColor3fv(kBg);
             glBegin(GL_POINTS);
             for (size_t i = 0; i < tris.coords.size(); i += 3)
                 glVertex3fv(&tris.coords[i]);
             glEnd();
         }},
        {"box edges with the outlines, in the outline colour",
         ZTHL_BOX_OUTLINE | ZTHL_OUTLINE | ZTHL_OUTLINE_SWAPCOLORS | ZTHL_ONLY, ZTGS_OFF,
         [&] {
             glLineWidth(2);
             plainLoops(tris, kBg);
             boxEdges();
         }},
        {"box faces", ZTHL_BOX_FILL | ZTHL_ONLY, ZTGS_OFF, boxFaces},
    };
    for (const Case &k : cases) {
        if (k.normalBinding == ZTGS_PER_VERTEX)
            tris.normals = vertexNormals;
        else
            tris.normals = primNormals;
        tris.set->setAttr(ZTGS_NORMAL3, k.normalBinding,
                          k.normalBinding == ZTGS_OFF ? nullptr : tris.normals.data(), nullptr);
        hl_->setMode(k.mode);
        hl_->setNormalLength(0.05f, 0.1f);
        resetGL();
        glRotatef(35.0f, 1.0f, 0.6f, 0.2f);
        const Frame got = highlighted(tris);
        EXPECT_NO_GL_ERROR(k.name);
        // The set has no size of its own: later sets without one draw
        // at 1, as before.
        GLfloat size = 0, width = 0;
        glGetFloatv(GL_POINT_SIZE, &size);
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(size, 1.0f) << k.name;
        EXPECT_EQ(width, 1.0f) << k.name;
        resetGL();
        glRotatef(35.0f, 1.0f, 0.6f, 0.2f);
        const Frame want = drawn(k.want);
        EXPECT_GT(lit(want), 0) << k.name;
        EXPECT_EQ(differing(got, want), 0) << k.name << ": " << firstDifference(got, want);
    }
}

// The flat strip types carry no normal on the first two vertices of each
// strip: their normals follow on from the third. A set drawn from its
// packed array with its normals in the normal list reads one there per
// vertex, as its own draw does; a packed set drawn from its lists reads
// them as any flat set.
TEST_F(HighlightPixels, FlatStripNormalsSkipTheFirstTwoVertices)
{
    Set strip(ZTGS_FLAT_TRISTRIPS, 2,
              {-0.7f, -0.7f, 0, -0.7f, -0.2f, 0, -0.2f, -0.7f, 0, -0.2f, -0.2f, 0,  //
               0.2f, 0.2f, 0, 0.2f, 0.7f, 0, 0.7f, 0.2f, 0});
    strip.setLengths({4, 3});
    // Per-vertex colours in the packed element (format 3: normals and
    // coordinates come from the lists).
    const std::vector<unsigned char> packed(4 * 7, 0xff);
    strip.colors.assign(4 * 7, 1.0f);
    strip.set->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, strip.colors.data(), nullptr);
    strip.set->setAttr(ZTGS_PACKED, 3, const_cast<unsigned char *>(packed.data()), nullptr);
    const std::vector<int> firstTwoSkipped = {2, 3, 6}, everyVertex = {0, 1, 2, 3, 4, 5, 6};
    const struct {
        const char *name;
        bool drawnPacked;
        const std::vector<int> &vertexOfNormal;
    } cases[] = {
        {"from the lists", false, firstTwoSkipped},
        {"from the packed array", true, everyVertex},
    };
    for (const auto &k : cases) {
        strip.set->setDrawMode(ZTGS_DRAW_PACKED, k.drawnPacked);
        const int n = static_cast<int>(k.vertexOfNormal.size());
        strip.normals.clear();
        for (int i = 0; i < n; ++i) // each normal its own direction
            strip.normals.insert(strip.normals.end(),
                                 {std::cos(0.8f * i), std::sin(0.8f * i), 0.0f});
        strip.set->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, strip.normals.data(), nullptr);
        hl_->setMode(ZTHL_NORMALS | ZTHL_ONLY);
        hl_->setNormalLength(0.3f, 0.0f);
        resetGL();
        const Frame got = highlighted(strip);
        EXPECT_NO_GL_ERROR(k.name);
        resetGL();
        const Frame want = drawn([&] {
            glColor3fv(kFg);
            glBegin(GL_LINES);
            for (int i = 0; i < n; ++i) {
                const float *p = &strip.coords[3 * k.vertexOfNormal[i]];
                const float *d = &strip.normals[3 * i];
                glVertex3fv(p);
                glVertex3f(p[0] + 0.3f * d[0], p[1] + 0.3f * d[1], p[2] + 0.3f * d[2]);
            }
            glEnd();
        });
        EXPECT_GT(lit(want), 0) << k.name;
        EXPECT_EQ(differing(got, want), 0) << k.name << ": " << firstDifference(got, want);
    }
}

// A translucent highlight turns transparency on for its draw only; a lit
// set is filled lit with the highlight's own material and outlined
// unlit, and lighting is on again afterwards.
TEST_F(HighlightPixels, TransparencyAndLightingAreBackAfterTheDraw)
{
    std::unique_ptr<Set> owned = twoTriangles();
    Set &s = *owned;
    // Translucent over the set's own colour.
    hl_->setMode(ZTHL_FILL);
    hl_->setAlpha(0.5f);
    resetGL();
    Frame got = highlighted(s);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(ztCurGState->transparency & 0xf, ZTTR_OFF);
    resetGL();
    Frame want = drawn([&] {
        plainTris(s, kBase);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(kFg[0], kFg[1], kFg[2], 0.5f);
        glBegin(GL_TRIANGLES);
        for (size_t i = 0; i < s.coords.size(); i += 3)
            glVertex3fv(&s.coords[i]);
        glEnd();
        glDisable(GL_BLEND);
    });
    EXPECT_EQ(differing(got, want), 0) << "translucent: " << firstDifference(got, want);
    hl_->setAlpha(1.0f);

    // Lit: the fill through a material tracking ambient and diffuse, the
    // outlines in the plain outline colour.
    s.setNormals(ZTGS_OVERALL, {0.3f, 0.3f, 0.9f});
    const GLfloat dir[4] = {0.2f, 0.5f, 1.0f, 0.0f};
    auto light = [&] {
        glLightfv(GL_LIGHT0, GL_POSITION, dir);
        glEnable(GL_LIGHT0);
    };
    hl_->setMode(ZTHL_FILL | ZTHL_OUTLINE | ZTHL_ONLY);
    // With a glowing current front material, the fill glows in the
    // foreground colour.
    ztMaterial *glow = ztNewMtl(nullptr);
    ztMemory::ref(glow);
    glow->setColor(ZTMTL_EMISSION, 0.1f, 0.1f, 0.1f);
    for (ztMaterial *current : {(ztMaterial *)nullptr, glow}) {
        const char *name = current ? "lit, the current material glowing" : "lit";
        resetGL();
        light();
        _ztEnable(ZTEN_LIGHTING);
        if (current)
            current->apply();
        got = highlighted(s);
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << name;
        EXPECT_TRUE(ztCurGState->enLighting) << name;
        if (current) {
            EXPECT_EQ(ztCurGState->frontMtl, current) << name << ": given back";
        }
        _ztDisable(ZTEN_LIGHTING);
        resetGL();
        want = drawn([&] {
            light();
            const GLfloat black[4] = {0, 0, 0, 1};
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, current ? kFg : black);
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
            glEnable(GL_LIGHTING);
            glNormal3f(0.3f, 0.3f, 0.9f);
            plainTris(s, kFg);
            glDisable(GL_LIGHTING);
            glDisable(GL_COLOR_MATERIAL);
            glLineWidth(2);
            plainLoops(s, kFg);
        });
        EXPECT_NE(differing(want, drawn([&] {
                      resetGL();
                      plainTris(s, kFg);
                  })),
                  0)
            << name;
        EXPECT_EQ(differing(got, want), 0) << name << ": " << firstDifference(got, want);
    }
    ztMemory::unrefDelete(glow);
    EXPECT_NO_GL_ERROR("lit highlight");
}

// Highlighting on with a global highlight, and the same through a
// display list: the set's own highlight, the global one, the draw of the
// highlight alone, recorded and replayed.
TEST_F(HighlightPixels, GlobalAndRecordedHighlightsDrawAlike)
{
    std::unique_ptr<Set> owned = twoTriangles();
    Set &s = *owned;
    hl_->setMode(ZTHL_OUTLINE);
    hl_->setLineWidth(2);
    resetGL();
    const Frame own = highlighted(s);
    resetGL();
    const Frame outlineOnly = drawn([&] {
        glLineWidth(2);
        plainLoops(s, kFg);
    });

    resetGL();
    hl_->apply();
    ztEnable(ZTEN_HIGHLIGHTING);
    EXPECT_EQ(ztGetCurHlight(), hl_);
    Frame global = drawn([&] { s.set->draw(); });
    EXPECT_EQ(differing(global, own), 0) << "global: " << firstDifference(global, own);
    // Highlighting is on again after the draw.
    EXPECT_TRUE(ztCurGState->enHighlighting);
    // The set's own marker 1 draws with the global highlight too.
    s.set->setHlight((ztHighlight *)1);
    global = drawn([&] { s.set->draw(); });
    EXPECT_EQ(differing(global, own), 0) << "marker: " << firstDifference(global, own);
    s.set->setHlight(nullptr);
    // Highlighting held on by an override: lifted for the draw, held
    // again after it.
    ztOverride(ZTSTATE_ENHIGHLIGHTING, 1);
    global = drawn([&] { s.set->draw(); });
    EXPECT_EQ(differing(global, own), 0) << "overridden: " << firstDifference(global, own);
    EXPECT_TRUE(ztGetOverride() & ZTSTATE_ENHIGHLIGHTING);
    EXPECT_TRUE(ztCurGState->enHighlighting);
    // The highlight alone, without the set (the highlight lifts the
    // override itself: its scratch set is not highlighted again).
    Frame alone = drawn([&] { s.set->drawHlightOnly(); });
    EXPECT_EQ(differing(alone, outlineOnly), 0) << "alone: " << firstDifference(alone, outlineOnly);
    EXPECT_TRUE(ztGetOverride() & ZTSTATE_ENHIGHLIGHTING);
    EXPECT_TRUE(ztCurGState->enHighlighting);
    // Coordinates held in a flux: the scratch set takes the general
    // routine too, and still draws once.
    ztFlux *flux = new ztFlux((unsigned int)(s.coords.size() * sizeof(float)), 1);
    flux->initData(s.coords.data());
    s.set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, flux, nullptr);
    alone = drawn([&] { s.set->drawHlightOnly(); });
    EXPECT_EQ(differing(alone, outlineOnly), 0) << "flux: " << firstDifference(alone, outlineOnly);
    s.set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, s.coords.data(), nullptr);
    ztMemory::checkDelete(flux);
    ztOverride(ZTSTATE_ENHIGHLIGHTING, 0);

    // Highlighting off, the global highlight still current: the marker is
    // no highlight of the set's own, so the set draws as one without.
    ztDisable(ZTEN_HIGHLIGHTING);
    const Frame bare = drawn([&] { s.set->draw(); });
    EXPECT_NE(differing(bare, own), 0);
    s.set->setHlight((ztHighlight *)1);
    global = drawn([&] { s.set->draw(); });
    s.set->setHlight(nullptr);
    EXPECT_EQ(differing(global, bare), 0)
        << "marker, highlighting off: " << firstDifference(global, bare);

    // Recorded: the apply, the draw and the highlight-only draw.
    ztGeoState *gs = new ztGeoState();
    ztMemory::ref(gs);
    gs->setAttr(ZTSTATE_HIGHLIGHT, nullptr);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    dl->open();
    ztEnable(ZTEN_HIGHLIGHTING);
    hl_->apply();
    s.set->draw();
    ztDispList::close();
    ztDispList *only = new ztDispList(ZTDL_FLAT, 256);
    only->open();
    s.set->drawHlightOnly();
    ztDispList::close();
    const std::vector<int> ops = opcodes(dl);
    EXPECT_NE(std::find(ops.begin(), ops.end(), DL_APPLYHL), ops.end());
    EXPECT_EQ(opcodes(only), std::vector<int>{DL_DRAW_HL_GSET});

    resetGL();
    ztDisable(ZTEN_HIGHLIGHTING);
    ztCurGState->highlight = nullptr;
    Frame replayed = drawn([&] { dl->draw(); });
    EXPECT_EQ(ztGetCurHlight(), hl_);
    EXPECT_EQ(differing(replayed, own), 0) << "replayed: " << firstDifference(replayed, own);
    replayed = drawn([&] { only->draw(); });
    EXPECT_EQ(differing(replayed, outlineOnly), 0)
        << "replayed alone: " << firstDifference(replayed, outlineOnly);
    EXPECT_NO_GL_ERROR("replay");
    ztDisable(ZTEN_HIGHLIGHTING);
    delete dl;
    delete only;
    ztMemory::unrefDelete(gs);
}

// The global highlight stands in for the set's own while the global state
// overrides the highlight, and no other highlight can be applied then.
// A highlight's own geometry state (by pointer or table index) is
// applied before it draws.
TEST_F(HighlightPixels, OverridesAndTheHighlightsGeometryState)
{
    std::unique_ptr<Set> owned = twoTriangles();
    Set &s = *owned;
    ztHighlight *other = ztNewHlight(nullptr);
    ztMemory::ref(other);
    other->setMode(ZTHL_FILL | ZTHL_ONLY);
    hl_->setMode(ZTHL_OUTLINE | ZTHL_ONLY);
    resetGL();
    const Frame outline = highlighted(s);
    s.set->setHlight(other);
    const Frame filled = drawn([&] { s.set->draw(); });
    EXPECT_NE(differing(outline, filled), 0);

    // Applies count in word 35 of the mode blocks: every call, and each
    // change of the current highlight.
    float change[44] = {}, call[44] = {}, state[6] = {}, xform[8] = {};
    _ztStateCounters counters = {change, call, state, xform};
    ztCurStateStats = &counters;
    ztCurGState->highlight = nullptr;
    hl_->apply();
    hl_->apply();
    EXPECT_EQ(call[35], 2.0f);
    EXPECT_EQ(change[35], 1.0f);
    ztOverride(ZTSTATE_HIGHLIGHT, 1);
    other->apply();
    EXPECT_EQ(ztGetCurHlight(), hl_);
    EXPECT_EQ(call[35], 3.0f);
    EXPECT_EQ(change[35], 1.0f);
    ztCurStateStats = nullptr;
    Frame got = drawn([&] { s.set->draw(); });
    EXPECT_EQ(differing(got, outline), 0) << "overridden: " << firstDifference(got, outline);
    ztOverride(ZTSTATE_HIGHLIGHT, 0);
    got = drawn([&] { s.set->draw(); });
    EXPECT_EQ(differing(got, filled), 0) << "the set's own: " << firstDifference(got, filled);

    // A geometry state that culls the triangles' front faces.
    ztGeoState *cull = new ztGeoState();
    ztMemory::ref(cull);
    cull->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
    ztList *table = new ztList(ZTLIST_ELT_SIZE, 2);
    table->set(0, nullptr);
    table->set(1, cull);
    struct Case {
        const char *name;
        std::function<void()> set;
        bool culled;
    };
    const Case cases[] = {
        {"by pointer", [&] { other->setGState(cull); }, true},
        {"table index 1", [&] { other->setGStateIndex(1); }, true},
        {"an index past the table", [&] { other->setGStateIndex(2); }, false},
        {"none", [&] { other->setGState(nullptr); }, false},
    };
    for (const Case &c : cases) {
        resetGL();
        ztGeoState::qv_applyTable(table);
        c.set();
        got = drawn([&] { s.set->draw(); });
        EXPECT_EQ(lit(got) == 0, c.culled) << c.name;
        ztGeoState::qv_applyTable(nullptr);
    }
    s.set->setHlight(nullptr);
    ztMemory::unrefDelete(other);
    delete table;
    ztMemory::unrefDelete(cull);
    ztFlushState();
}

// A textured fill with the private texture, sampled nearest: the texels
// with alpha show the foreground colour (the blend colour), the others are
// tested away; texturing, texture generation and the alpha test are as
// they were afterwards. The default generator repeats the texture ten
// times a unit along X; at z = 0.01 every pixel reads texel row 2, whose
// column 1 alone has alpha.
TEST_F(HighlightPixels, TexturedFillShowsTheTexelsWithAlphaAndPutsTexturingBack)
{
    std::unique_ptr<Set> owned = twoTriangles(0.05f, 0.01f);
    Set &s = *owned;
    hl_->setMode(ZTHL_FILL | ZTHL_FILL_TEXTURE | ZTHL_ONLY);
    auto draw = [&] {
        resetGL();
        glScalef(20.0f, 20.0f, 20.0f);
        return highlighted(s);
    };
    draw();
    ASSERT_NE(hl_->tex, nullptr);
    EXPECT_EQ(hl_->getTex(), nullptr);
    hl_->tex->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT);
    hl_->tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
    const Frame got = draw();
    EXPECT_NO_GL_ERROR("textured fill");
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(ztCurGState->enTexture);
    EXPECT_FALSE(ztCurGState->enTexGen);

    resetGL();
    glScalef(20.0f, 20.0f, 20.0f);
    const Frame cover = drawn([&] { plainTris(s, kFg); });
    const zttest::Rgba fg = rgba(kFg);
    int shown = 0, wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const zttest::Rgba &p = got[(size_t)y * kWidth + x];
            const bool covered = cover[(size_t)y * kWidth + x].r != 0;
            const float objectX = ((x + 0.5f) / (kWidth / 2) - 1.0f) / 20.0f;
            const float sTex = 10.0f * objectX + 0.5f;
            const float texel = (sTex - std::floor(sTex)) * 4.0f;
            if (std::fabs(texel - std::round(texel)) < 0.05f)
                continue; // on a texel edge
            const bool want = covered && (int)texel == 1;
            const bool isFg = p.r == fg.r && p.g == fg.g && p.b == fg.b;
            const bool black = !p.r && !p.g && !p.b;
            shown += isFg;
            wrong += want ? !isFg : !black;
        }
    EXPECT_GT(shown, 0);
    EXPECT_EQ(wrong, 0);
}

// A textured fill with the user's texture and environment maps the
// texture by the set's own texture coordinates (no generated ones), in
// the fill colour, with no alpha test: the same quad textured in plain
// OpenGL.
TEST_F(HighlightPixels, TexturedFillWithTheUsersTextureFollowsTheSetsCoordinates)
{
    // Red, green, blue and white texels, with alpha 0 on the blue one.
    const unsigned char texels[16] = {255, 0, 0, 255, 0, 255, 0, 255,
                                      0, 0, 255, 0,   255, 255, 255, 255};
    unsigned char *image = (unsigned char *)ztMemory::malloc(sizeof texels, nullptr);
    memcpy(image, texels, sizeof texels);
    ztTexture *tex = ztNewTex(nullptr);
    tex->setImage((unsigned int *)image, 4, 2, 2, 1);
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT);
    tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
    ztTexEnv *env = ztNewTEnv(nullptr);
    env->setMode(GL_MODULATE);
    hl_->setTex(tex);
    hl_->setTEnv(env);
    hl_->setColor(ZTHL_FG, 1.0f, 1.0f, 1.0f);
    hl_->setMode(ZTHL_FILL | ZTHL_FILL_TEXTURE | ZTHL_ONLY);
    Set quad(ZTGS_QUADS, 1, {-0.8f, -0.7f, 0, 0.6f, -0.8f, 0, 0.8f, 0.7f, 0, -0.6f, 0.8f, 0});
    const std::vector<float> texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
    quad.set->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, (void *)texCoords.data(), nullptr);
    resetGL();
    const Frame got = highlighted(quad);
    EXPECT_NO_GL_ERROR("textured fill, the user's texture");
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));

    resetGL();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const Frame want = drawn([&] {
        glEnable(GL_TEXTURE_2D);
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        for (int v = 0; v < 4; ++v) {
            glTexCoord2fv(&texCoords[2 * v]);
            glVertex3fv(&quad.coords[3 * v]);
        }
        glEnd();
        glDisable(GL_TEXTURE_2D);
    });
    glDeleteTextures(1, &name);
    EXPECT_GT(lit(want), 0);
    EXPECT_EQ(differing(got, want), 0) << firstDifference(got, want);
    hl_->setTex(nullptr);
    hl_->setTEnv(nullptr);
    ztMemory::checkDelete(tex);
    ztMemory::checkDelete(env);
}

// A points set is filled as its points, at its own size, in the fill
// colour.
TEST_F(HighlightPixels, PointSetsAreFilledAsPoints)
{
    Set points(ZTGS_POINTS, 4, {-0.6f, -0.5f, 0, 0.4f, -0.3f, 0, 0.1f, 0.5f, 0, -0.3f, 0.2f, 0});
    points.setColor(kBase[0], kBase[1], kBase[2]);
    points.set->setPntSize(4.0f);
    hl_->setMode(ZTHL_FILL | ZTHL_ONLY);
    resetGL();
    const Frame got = highlighted(points);
    EXPECT_NO_GL_ERROR("points filled");
    resetGL();
    const Frame want = drawn([&] {
        glPointSize(4);
        glColor3fv(kFg);
        glBegin(GL_POINTS);
        for (size_t i = 0; i < points.coords.size(); i += 3)
            glVertex3fv(&points.coords[i]);
        glEnd();
    });
    EXPECT_GT(lit(want), 0);
    EXPECT_EQ(differing(got, want), 0) << firstDifference(got, want);
}

// A highlight changes state for its draw only. A set drawn after a
// highlighted one with the same geometry state (so that state is not
// applied again) draws as it does after a full apply: not with the
// highlight's texture, material or geometry state. At once and replayed.
TEST_F(HighlightPixels, SetsSharingTheGeometryStateDrawAsWithoutTheHighlight)
{
    // A red texture modulated; a red material that tracks no colour.
    unsigned char *texels = (unsigned char *)ztMemory::malloc(16, nullptr);
    for (int i = 0; i < 16; ++i)
        texels[i] = i % 4 == 0 || i % 4 == 3 ? 255 : 0;
    ztTexture *tex = ztNewTex(nullptr);
    tex->setImage((unsigned int *)texels, 4, 2, 2, 1);
    ztTexEnv *env = ztNewTEnv(nullptr);
    env->setMode(GL_MODULATE);
    ztMaterial *mtl = ztNewMtl(nullptr);
    mtl->setColorMode(ZTMTL_BOTH, ZTMTL_CMODE_OFF);
    mtl->setColor(ZTMTL_AMBIENT, 0.2f, 0.0f, 0.0f);
    mtl->setColor(ZTMTL_DIFFUSE, 1.0f, 0.0f, 0.0f);
    ztGeoState *cull = new ztGeoState();
    cull->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
    ztGeoState *textured = new ztGeoState(), *lit = new ztGeoState(), *plain = new ztGeoState();
    textured->setMode(ZTSTATE_ENTEXTURE, 1);
    textured->setAttr(ZTSTATE_TEXTURE, tex);
    textured->setAttr(ZTSTATE_TEXENV, env);
    lit->setMode(ZTSTATE_ENLIGHTING, 1);
    lit->setAttr(ZTSTATE_FRONTMTL, mtl);
    for (ztGeoState *g : {textured, lit, plain})
        ztMemory::ref(g);

    const std::vector<float> texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
    Set a(ZTGS_QUADS, 1, {-0.9f, -0.9f, 0, -0.1f, -0.9f, 0, -0.1f, -0.1f, 0, -0.9f, -0.1f, 0});
    Set b(ZTGS_QUADS, 1, {0.1f, 0.1f, 0, 0.9f, 0.1f, 0, 0.9f, 0.9f, 0, 0.1f, 0.9f, 0});
    for (Set *s : {&a, &b}) {
        s->setColor(1.0f, 1.0f, 0.0f);
        s->setNormals(ZTGS_OVERALL, {0.0f, 0.0f, 1.0f});
        s->set->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, (void *)texCoords.data(), nullptr);
    }
    const GLfloat dir[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    struct Case {
        const char *name;
        ztGeoState *gstate;
        unsigned int mode;
        ztGeoState *own; // the highlight's geometry state
    };
    const Case cases[] = {
        {"textured fill", textured, ZTHL_FILL | ZTHL_FILL_TEXTURE, nullptr},
        {"lit fill", lit, ZTHL_FILL, nullptr},
        {"the highlight's own geometry state", plain, ZTHL_OUTLINE, cull},
    };
    for (const Case &c : cases) {
        a.set->setGState(c.gstate);
        b.set->setGState(c.gstate);
        hl_->setMode(c.mode);
        hl_->setGState(c.own);
        a.set->setHlight(hl_);
        auto prepare = [&] {
            resetGL();
            glLightfv(GL_LIGHT0, GL_POSITION, dir);
            glEnable(GL_LIGHT0);
        };
        // B after a full apply of its state.
        prepare();
        const Frame want = drawn([&] {
            a.set->draw();
            ztFlushState();
            b.set->draw();
        });
        prepare();
        const Frame got = drawn([&] {
            a.set->draw();
            b.set->draw();
        });
        EXPECT_NO_GL_ERROR(c.name);
        EXPECT_EQ(differing(got, want), 0) << c.name << ": " << firstDifference(got, want);
        ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
        dl->open();
        a.set->draw();
        b.set->draw();
        ztDispList::close();
        prepare();
        const Frame replayed = drawn([&] { dl->draw(); });
        EXPECT_EQ(differing(replayed, want), 0)
            << c.name << ", replayed: " << firstDifference(replayed, want);
        delete dl;
        a.set->setHlight(nullptr);
        hl_->setGState(nullptr);
        ztFlushState();
    }
    a.set->setGState(nullptr);
    b.set->setGState(nullptr);
    for (ztGeoState *g : {textured, lit, plain})
        ztMemory::unrefDelete(g);
    ztMemory::checkDelete(cull);
}

} // namespace

// A lit fill of a flat strip set drawn from its packed array with its
// normals in the normal list lights each triangle with the normal the
// set's own draw gives it: one per vertex, the triangle's last.
TEST_F(HighlightPixels, LitFillOfAPackedFlatSetTakesTheSetsOwnNormals)
{
    const GLfloat dir[4] = {0.2f, 0.5f, 1.0f, 0.0f};
    ztMaterial *tracking = ztNewMtl(nullptr);
    ztMemory::ref(tracking);
    tracking->setSide(ZTMTL_BOTH);
    tracking->setColorMode(ZTMTL_BOTH, ZTMTL_CMODE_AMBIENT_AND_DIFFUSE);
    hl_->setColor(ZTHL_FG, 1.0f, 1.0f, 1.0f);
    hl_->setMode(ZTHL_FILL | ZTHL_ONLY);
    const struct {
        const char *name;
        int type;
        std::initializer_list<int> lengths;
    } cases[] = {
        {"triangle strips", ZTGS_FLAT_TRISTRIPS, {4, -3, 3}},
        {"triangle fans", ZTGS_FLAT_TRIFANS, {5, 3}},
    };
    for (const auto &k : cases) {
        int numVerts = 0;
        for (int l : k.lengths)
            numVerts += std::abs(l);
        Set s(k.type, static_cast<int>(k.lengths.size()), {});
        for (int v = 0; v < numVerts; ++v) // a zigzag, a fan around its first point
            s.coords.insert(s.coords.end(), {-0.8f + 0.2f * v, (v % 2) ? 0.6f : -0.6f, 0.0f});
        s.set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, s.coords.data(), nullptr);
        s.setLengths(k.lengths);
        for (int v = 0; v < numVerts; ++v) // each normal its own direction
            s.normals.insert(s.normals.end(),
                             {0.7f * std::cos(1.3f * v), 0.7f * std::sin(1.3f * v), 0.7f});
        s.set->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, s.normals.data(), nullptr);
        // White in the element (format 3: normals and coordinates from the
        // lists), drawn from the packed array.
        s.colors.assign(4 * numVerts, 1.0f);
        s.set->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, s.colors.data(), nullptr);
        const std::vector<unsigned char> packed(4 * numVerts, 0xff);
        s.set->setAttr(ZTGS_PACKED, 3, const_cast<unsigned char *>(packed.data()), nullptr);
        s.set->setDrawMode(ZTGS_DRAW_PACKED, 1);

        auto lit = [&](const std::function<void()> &draw) {
            resetGL();
            glLightfv(GL_LIGHT0, GL_POSITION, dir);
            glEnable(GL_LIGHT0);
            _ztEnable(ZTEN_LIGHTING);
            tracking->apply();
            Frame f = drawn(draw);
            _ztDisable(ZTEN_LIGHTING);
            return f;
        };
        const Frame want = lit([&] { s.set->draw(); });
        const Frame got = lit([&] {
            s.set->setHlight(hl_);
            s.set->draw();
            s.set->setHlight(nullptr);
        });
        EXPECT_NO_GL_ERROR(k.name);
        EXPECT_GT(HlTest::lit(want), 0) << k.name;
        EXPECT_EQ(differing(got, want), 0) << k.name << ": " << firstDifference(got, want);
    }
    ztMemory::unrefDelete(tracking);
}
