/*
 * Turns generated pixels into textures, draws them over the window and reads the outcome back from
 * OpenGL for comparison. Pixels enter through texelsOf, which puts the bottom row first; texOf
 * copies them into a texture, and after apply and drawQuad the window is checked by showsTexels or
 * a level by levelOf. The readers look at whatever texture is bound, so the texture under test has
 * to be applied first. SetUp leaves identity matrices and replacing texture colours, on which the
 * exact comparisons rest, and TearDown deletes the textures that newTex gathered.
 */
#include "texfixture.h"

#include <ztMemory.h>
#include <ztStats.h>

#include <cstring>

using namespace imgtest;

namespace textest {

Texels texelsOf(const Raw &raw)
{
    Texels t;
    t.w = (int)raw.w;
    t.h = (int)raw.h;
    t.c = (int)raw.c;
    // Row y is taken from raw row h - 1 - y: with 5 rows, row 0 here is raw row 4.
    for (unsigned y = 0; y < raw.h; y++)
        for (unsigned x = 0; x < raw.w; x++)
            for (unsigned z = 0; z < raw.c; z++)
                t.b.push_back((unsigned char)raw.at(x, raw.h - 1 - y, z));
    return t;
}

// The sizes are compared first, so memcmp stays within both buffers.
bool samePixels(const std::vector<zttest::Rgba> &a, const std::vector<zttest::Rgba> &b)
{
    return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

// Must not be given 1 x 1: the last branch would read a second row. Callers stop at that size.
Texels reduce(const Texels &t)
{
    Texels r;
    r.w = t.w > 1 ? t.w / 2 : 1;
    r.h = t.h > 1 ? t.h / 2 : 1;
    r.c = t.c;
    const bool square = t.w > 1 && t.h > 1;
    for (int y = 0; y < r.h; y++)
        for (int x = 0; x < r.w; x++)
            for (int z = 0; z < t.c; z++) {
                int v;
                // Adding 2 rounds: 1, 2, 2, 2 give 9 / 4 = 2. A pair 1, 2 gives 3 / 2 = 1.
                if (square)
                    v = (t.at(2 * x, 2 * y, z) + t.at(2 * x + 1, 2 * y, z) +
                         t.at(2 * x, 2 * y + 1, z) + t.at(2 * x + 1, 2 * y + 1, z) + 2) / 4;
                else if (t.w > 1)
                    v = (t.at(2 * x, y, z) + t.at(2 * x + 1, y, z)) / 2;
                else
                    v = (t.at(x, 2 * y, z) + t.at(x, 2 * y + 1, z)) / 2;
                r.b.push_back((unsigned char)v);
            }
    return r;
}

void TexGLTest::SetUp()
{
    zttest::GLWindowTest::SetUp();
    qvInit();
    state_ = ztNewState(NULL);
    ASSERT_EQ(ztGetCurState(), state_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Depth test, culling or dithering could drop or alter pixels that are compared exactly.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 0);
    replace_ = ztNewTEnv(NULL);
    ztTEnvMode(replace_, GL_REPLACE);
    ztApplyTEnv(replace_);
    ztEnable(ZTEN_TEXTURE);
}

void TexGLTest::TearDown()
{
    for (ztTexture *t : textures_)
        qvDelete(t);
    qvDelete(replace_);
    qvDelete(state_);
    zttest::GLWindowTest::TearDown();
}

std::string TexGLTest::imageMagickFile(const Raw &raw, bool rle, const std::string &name)
{
    // ImageMagick names the format itself: it identifies a small probe image, and the answer
    // serves later calls of the same test.
    if (imFormat_.empty()) {
        const std::string probe = dir_.path("probe.img");
        writeOurs(probe, makeRaw(3, 2, 3, 1, 0), IMG_RLE(1));
        EXPECT_EQ(run(kIdentify + " -format %m " + probe, &imFormat_), 0)
            << "ImageMagick is missing (scripts/setup.sh installs it)";
    }
    const std::string in = dir_.path("in.raw"), out = dir_.path(name);
    writeFile(in, raw.bytes());
    const std::string cmd = kConvert + " -size " + std::to_string(raw.w) + "x" +
                            std::to_string(raw.h) + " -depth 8 " + imMap(raw.c) + ":" + in +
                            " -type " + imType(raw.c) + " -compress " +
                            (rle ? "RLE " : "None ") + imFormat_ + ":" + out;
    EXPECT_EQ(run(cmd), 0) << cmd;
    return out;
}

ztTexture *TexGLTest::newTex()
{
    ztTexture *t = ztNewTex(NULL);
    textures_.push_back(t);
    return t;
}

ztTexture *TexGLTest::texOf(const Texels &t)
{
    ztTexture *tex = newTex();
    // A ztMemory block, since the texture releases its image by ztMemory's reference count.
    auto *block = (unsigned int *)ztMemory::malloc((unsigned int)t.b.size());
    memcpy(block, t.b.data(), t.b.size());
    tex->setImage(block, t.c, t.w, t.h, 1);
    return tex;
}

void TexGLTest::nearest(ztTexture *tex)
{
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT);
    tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
}

void TexGLTest::drawQuad()
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
}

std::string TexGLTest::showsTexels(const Texels &t)
{
    const std::vector<zttest::Rgba> px = readAll();
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            // Pixel centres never fall on a texel edge for these sizes.
            const int tx = (2 * x + 1) * t.w / (2 * kWidth);
            // Were the window 8 pixels high, row 3 over 4 texels gives 7 * 4 / 16 = 1.
            const int ty = (2 * y + 1) * t.h / (2 * kHeight);
            const zttest::Rgba &p = px[(size_t)y * kWidth + x];
            // With one or two channels the first is luminance, shown alike in red, green and blue.
            const unsigned char want[3] = {t.at(tx, ty, 0), t.at(tx, ty, t.c >= 3 ? 1 : 0),
                                           t.at(tx, ty, t.c >= 3 ? 2 : 0)};
            if (p.r != want[0] || p.g != want[1] || p.b != want[2])
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                       std::to_string(p.r) + " " + std::to_string(p.g) + " " +
                       std::to_string(p.b) + ", texel " + std::to_string(tx) + "," +
                       std::to_string(ty) + " is " + std::to_string(want[0]) + " " +
                       std::to_string(want[1]) + " " + std::to_string(want[2]);
        }
    return "";
}

Texels TexGLTest::levelOf(int level, int channels, GLenum target)
{
    static const GLenum formats[5] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    Texels t;
    // A level that is not defined answers 0 x 0; callers take width 0 as its absence.
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &h);
    t.w = w;
    t.h = h;
    t.c = channels;
    t.b.resize((size_t)w * h * channels);
    // Rows of 7 RGB texels take 21 bytes; the default alignment of 4 would write 24 and overrun
    // the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!t.b.empty())
        glGetTexImage(target, level, formats[channels], GL_UNSIGNED_BYTE, t.b.data());
    return t;
}

int TexGLTest::boundName(GLenum binding)
{
    GLint n = -1;
    glGetIntegerv(binding, &n);
    return n;
}

float TexGLTest::texParam(GLuint name, GLenum param, GLenum target)
{
    const GLenum binding = target == GL_TEXTURE_1D   ? GL_TEXTURE_BINDING_1D
                           : target == GL_TEXTURE_3D ? GL_TEXTURE_BINDING_3D
                                                     : GL_TEXTURE_BINDING_2D;
    GLint was = 0;
    // glGetTexParameterfv reads the bound texture, so the binding is changed and put back, keeping
    // the library's record of it true.
    glGetIntegerv(binding, &was);
    glBindTexture(target, name);
    GLfloat v = -1;
    glGetTexParameterfv(target, param, &v);
    glBindTexture(target, (GLuint)was);
    return v;
}

float TexGLTest::texelsLoaded(const std::function<void()> &f)
{
    ztStats *stats = ztNewStats(nullptr);
    stats->setClass(ZTSTATS_TEXLOAD, ZTSTATS_ON);
    stats->open(ZTSTATS_TEXLOAD);
    f();
    ztStats::close(ZTSTATS_TEXLOAD);
    const float n = stats->texLoads.w[ZTST_TEXELS];
    qvDelete(stats);
    return n;
}

} // namespace textest
