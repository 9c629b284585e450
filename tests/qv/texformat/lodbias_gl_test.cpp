// The texture LOD bias reaches OpenGL: a mipmapped texture whose levels
// have distinct colours, drawn at the size that picks level 0, shows the
// level the bias moves it to, exactly as the same texture drawn with the
// bias set by plain OpenGL.
#include <ztGeoState.h>
#include <ztGfxType.h>
#include <ztModes.h>
#include <ztState.h>
#include <ztTexLOD.h>
#include <ztTexture.h>

#include "qv/texformat/texfixture.h"
#include "support/notifycapture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace textest;
using zttest::NotifyCapture;

// One colour per level: the window is as wide as level 0, so an unbiased
// draw shows level 0.
const int kSize = 64;   // the test window's width and height
const int kLevels = 7; // 64 x 64 down to 1 x 1
const unsigned char kColors[kLevels][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                           {255, 255, 0}, {0, 255, 255}, {255, 0, 255},
                                           {255, 255, 255}};

Texels level(int l)
{
    Texels t;
    t.w = t.h = kSize >> l;
    t.c = 3;
    for (int i = 0; i < t.w * t.h; i++)
        for (int c = 0; c < 3; c++)
            t.b.push_back(kColors[l][c]);
    return t;
}

class LODBiasTest : public TexGLTest {
protected:
    // A toolkit texture of the seven levels, nearest filtering between
    // nearest levels, its texels replacing the colour.
    ztTexture *levelled()
    {
        ztTexture *tex = texOf(level(0));
        for (int l = 1; l < kLevels; l++)
            tex->setLevel(l, texOf(level(l)));
        tex->setFormat(ZTTEX_GEN_MIPMAP_FORMAT, 0);
        tex->setFilter(ZTTEX_MINFILTER, ZTTEX_MIPMAP | ZTTEX_POINT);
        tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
        return tex;
    }

    // The same texture drawn by plain OpenGL with `bias`: its pixels.
    std::vector<zttest::Rgba> plainDraw(float bias)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int l = 0; l < kLevels; l++) {
            const Texels t = level(l);
            glTexImage2D(GL_TEXTURE_2D, l, GL_RGB8, t.w, t.h, 0, GL_RGB, GL_UNSIGNED_BYTE,
                         t.b.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, bias);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnable(GL_TEXTURE_2D);
        glClear(GL_COLOR_BUFFER_BIT);
        drawQuad();
        std::vector<zttest::Rgba> px = readAll();
        glDeleteTextures(1, &name);
        return px;
    }

    static float boundBias()
    {
        GLfloat v = -99;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &v);
        return v;
    }
};

// The level colour every pixel shows ("" when all do), else the first
// pixel that differs.
std::string showsLevel(const std::vector<zttest::Rgba> &px, int l)
{
    for (size_t i = 0; i < px.size(); i++)
        if (px[i].r != kColors[l][0] || px[i].g != kColors[l][1] || px[i].b != kColors[l][2])
            return "pixel " + std::to_string(i) + " is " + std::to_string(px[i].r) + "," +
                   std::to_string(px[i].g) + "," + std::to_string(px[i].b);
    return "";
}

TEST_F(LODBiasTest, ABiasMovesTheDrawToItsLevel)
{
    static_assert(kWidth == kSize && kHeight == kSize, "the levels are made for the window");
    ASSERT_NE(_ztGetTexType() & 0x40000000, 0) << "the driver names a texture LOD bias";
    ztTexture *tex = levelled();
    ztTexLOD *lod = ztNewTLOD(NULL);
    struct Form {
        const char *name;
        std::function<void(float)> apply;
    } forms[] = {
        // The texture's own bias, sent when the texture is applied.
        {"own bias", [&](float b) {
             ztTexLODBias(tex, b, b, b);
             ztApplyTex(tex);
         }},
        // Sent at once to the texture in force.
        {"apply bias", [&](float b) {
             ztApplyTex(tex);
             ztApplyTexLODBias(tex, b, b, b);
         }},
        // The texture LOD of the geometry state, over a texture of none.
        {"texture LOD", [&](float b) {
             ztTexLODBias(tex, ZTTEX_DEFAULT, ZTTEX_DEFAULT, ZTTEX_DEFAULT);
             ztEnable(ZTEN_TEXLOD);
             ztApplyTex(tex);
             ztTLODBias(lod, b, b, b);
             ztApplyTLOD(lod);
         }},
    };
    // Plain OpenGL first: the toolkit's state then owns the binding.
    std::vector<zttest::Rgba> plain[3];
    for (int b = 0; b < 3; b++) {
        plain[b] = plainDraw((float)b);
        ASSERT_EQ(showsLevel(plain[b], b), "") << "plain OpenGL, bias " << b;
    }
    for (const Form &f : forms)
        for (int b : {1, 2, 0}) {
            const std::string what = std::string(f.name) + " " + std::to_string(b);
            const std::vector<zttest::Rgba> &want = plain[b];
            f.apply((float)b);
            EXPECT_NO_GL_ERROR(what);
            EXPECT_EQ(boundBias(), (float)b) << what;
            glClear(GL_COLOR_BUFFER_BIT);
            drawQuad();
            EXPECT_TRUE(samePixels(readAll(), want)) << what << ": " << showsLevel(readAll(), b);
        }
    qvDelete(lod);
}

TEST_F(LODBiasTest, AxesThatDifferSendTheLargestWithOneNotice)
{
    ztTexture *tex = levelled(), *other = levelled();
    NotifyCapture notes;
    const std::string note =
        "Linux: texture LOD bias s=0 t=2 r=1 differs by axis; OpenGL takes one bias here - "
        "using 2.";
    ztTexLODBias(tex, 0, 2, 1);
    ztApplyTex(tex);
    EXPECT_EQ(boundBias(), 2.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawQuad();
    EXPECT_EQ(showsLevel(readAll(), 2), "");
    ASSERT_EQ(notes.linesWith({"texture LOD bias"}, ZT_NFY_NOTICE),
              std::vector<std::string>{"3/5 " + note});
    // Once per texture: again for the same one, nothing; another says it
    // too.
    ztApplyTexLODBias(tex, 0, 2, 1);
    ztTexLODBias(tex, 0, 2, 1.5f);
    ztApplyTex(other);
    ztApplyTex(tex);
    EXPECT_EQ(boundBias(), 2.0f);
    EXPECT_EQ(notes.linesWith({"texture LOD bias"}, ZT_NFY_NOTICE).size(), 1u);
    ztTexLODBias(other, -1, -3, -2);
    ztApplyTex(other);
    EXPECT_EQ(boundBias(), -1.0f);
    EXPECT_EQ(notes.linesWith({"texture LOD bias"}, ZT_NFY_NOTICE).size(), 2u);
    EXPECT_NO_GL_ERROR("biases by axis");
}

// A bias that is infinite or not a number is refused with a warning by
// every setter, and nothing changes; a finite bias beyond the context's
// largest is kept as given and sent as that largest, which draws as
// OpenGL draws the same bias set by hand: the coarsest level (the finest
// for a negative one).
TEST_F(LODBiasTest, BiasesThatAreNotFiniteAreRefusedAndHugeOnesDrawAsOpenGL)
{
    // Plain OpenGL first: the toolkit's state then owns the binding.
    const std::vector<zttest::Rgba> coarsest = plainDraw(1e9f), finest = plainDraw(-1e9f);
    ASSERT_EQ(showsLevel(coarsest, kLevels - 1), "");
    ASSERT_EQ(showsLevel(finest, 0), "");
    ztTexture *tex = levelled();
    ztTexLOD *lod = ztNewTLOD(NULL);
    GLfloat largest = 0;
    glGetFloatv(GL_MAX_TEXTURE_LOD_BIAS, &largest);
    ASSERT_GT(largest, kLevels);
    struct Form {
        const char *name, *who;
        std::function<void(float)> apply;
        std::function<float()> kept; // the value the object answers, if it keeps one
    } forms[] = {
        {"own bias", "ztTexture::setLODBias",
         [&](float b) {
             ztTexLODBias(tex, b, b, b);
             ztApplyTex(tex);
         },
         [&] {
             float s = 0;
             ztGetTexLODBias(tex, &s, NULL, NULL);
             return s;
         }},
        {"apply bias", "ztTexture::applyLODBias",
         [&](float b) {
             ztApplyTex(tex);
             ztApplyTexLODBias(tex, b, b, b);
         },
         nullptr},
        {"texture LOD", "ztTexLOD::setBias",
         [&](float b) {
             ztTexLODBias(tex, ZTTEX_DEFAULT, ZTTEX_DEFAULT, ZTTEX_DEFAULT);
             ztEnable(ZTEN_TEXLOD);
             ztApplyTex(tex);
             ztTLODBias(lod, b, b, b);
             ztApplyTLOD(lod);
         },
         [&] {
             float s = 0;
             ztGetTLODBias(lod, &s, NULL, NULL);
             return s;
         }},
    };
    for (const Form &f : forms) {
        f.apply(1);
        ASSERT_EQ(boundBias(), 1.0f) << f.name;
        for (float bad : {NAN, INFINITY, -INFINITY}) {
            const std::string what = std::string(f.name) + " " + std::to_string(bad);
            NotifyCapture notes(ZT_NFY_WARN);
            f.apply(bad);
            const std::string v = bad != bad ? "nan" : bad > 0 ? "inf" : "-inf";
            EXPECT_EQ(notes.linesWith({"not finite"}),
                      std::vector<std::string>{"2/1 " + std::string(f.who) + " - bias s=" + v +
                                               " t=" + v + " r=" + v +
                                               " is not finite: ignored."})
                << what;
            if (f.kept) {
                EXPECT_EQ(f.kept(), 1.0f) << what;
            }
            EXPECT_EQ(boundBias(), 1.0f) << what;
            EXPECT_NO_GL_ERROR(what);
        }
        for (float huge : {1e9f, -1e9f}) {
            const std::string what = std::string(f.name) + " " + std::to_string(huge);
            f.apply(huge);
            EXPECT_EQ(boundBias(), huge > 0 ? largest : -largest) << what;
            if (f.kept) {
                EXPECT_EQ(f.kept(), huge) << what << ": kept as given";
            }
            glClear(GL_COLOR_BUFFER_BIT);
            drawQuad();
            EXPECT_TRUE(samePixels(readAll(), huge > 0 ? coarsest : finest)) << what;
            EXPECT_NO_GL_ERROR(what);
        }
    }
    qvDelete(lod);
}

// An OpenGL older than 1.4 takes the bias as a texture-environment value.
class LODBiasEnvTest : public LODBiasTest {
protected:
    void SetUp() override
    {
        setenv("MESA_GL_VERSION_OVERRIDE", "1.3", 1);
        LODBiasTest::SetUp();
    }
};

TEST_F(LODBiasEnvTest, OlderOpenGLTakesTheEnvironmentForm)
{
    const char *v = (const char *)glGetString(GL_VERSION);
    ASSERT_NE(v, nullptr);
    if (strncmp(v, "1.3", 3) != 0)
        GTEST_SKIP() << "the driver keeps OpenGL " << v;
    ztTexture *tex = levelled();
    for (int b : {2, 1}) {
        ztTexLODBias(tex, b, b, b);
        ztApplyTex(tex);
        GLfloat env = -99;
        glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &env);
        EXPECT_EQ(env, (float)b);
        EXPECT_EQ(boundBias(), 0.0f) << "the texture's own parameter is left alone";
        glClear(GL_COLOR_BUFFER_BIT);
        drawQuad();
        EXPECT_EQ(showsLevel(readAll(), b), "") << "bias " << b;
        EXPECT_NO_GL_ERROR("environment bias");
    }
}

} // namespace
