// Textures formatted into OpenGL: images read from files other tools wrote
// are drawn texel for texel, mipmap levels follow the box rule, and the
// GL texture holds the target, wraps, filters and formats of the texture.
#include "texfixture.h"

#include <ztGfxType.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include <cstring>

using namespace textest;
using zttest::NotifyCapture;

namespace {

const GLint kEightBit[5] = {0, GL_LUMINANCE8, GL_LUMINANCE8_ALPHA8, GL_RGB8, GL_RGBA8};
const GLenum kFormat[5] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};

class TexFormat : public TexGLTest {};

std::string differs(const Texels &got, const Texels &want)
{
    if (got.w != want.w || got.h != want.h)
        return "size " + std::to_string(got.w) + "x" + std::to_string(got.h) + ", want " +
               std::to_string(want.w) + "x" + std::to_string(want.h);
    for (size_t i = 0; i < want.b.size(); i++)
        if (got.b[i] != want.b[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(got.b[i]) + ", want " +
                   std::to_string(want.b[i]);
    return "";
}

} // namespace

TEST_F(TexFormat, ImageMagickFilesShowTheirPixels)
{
    // Odd widths: rows of 1, 3 and 4 bytes per texel are not multiples of
    // four bytes, so a padded row layout would shear them.
    unsigned seed = 1;
    for (unsigned c : {1u, 3u, 4u}) {
        for (unsigned w : {7u, 13u}) {
            const imgtest::Raw raw = imgtest::makeRaw(w, 5, c, 1, seed++);
            const std::string what = std::to_string(c) + " channels, " + std::to_string(w) + "x5";
            const std::string path = imageMagickFile(raw, w == 7, "im" + std::to_string(seed));
            const Texels want = texelsOf(raw);

            // With 8-bit texels the window shows the image exactly.
            ztTexture *tex = newTex();
            ASSERT_EQ(tex->loadFile(path.c_str()), 1) << what;
            nearest(tex);
            tex->setFormat(ZTTEX_INTERNAL_FORMAT, kEightBit[c]);
            glClear(GL_COLOR_BUFFER_BIT);
            tex->apply();
            drawQuad();
            EXPECT_NO_GL_ERROR(what);
            EXPECT_EQ(boundName(), tex->getGLHandle()) << what;
            EXPECT_EQ(ztGetCurTex(), tex) << what;
            EXPECT_EQ(showsTexels(want), "") << what;
            EXPECT_EQ(differs(levelOf(0, (int)c), want), "") << what;

            // With the texel format the texture chooses itself, the window
            // shows what OpenGL shows for the same texels in that format.
            ztTexture *dflt = newTex();
            ASSERT_EQ(dflt->loadFile(path.c_str()), 1);
            nearest(dflt);
            glClear(GL_COLOR_BUFFER_BIT);
            dflt->apply();
            drawQuad();
            GLint internal = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
            EXPECT_EQ(internal, dflt->internalFormat) << what;
            const std::vector<zttest::Rgba> ours = readAll();
            GLuint ref = 0;
            glGenTextures(1, &ref);
            glBindTexture(GL_TEXTURE_2D, ref);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, (GLsizei)w, 5, 0, kFormat[c],
                         GL_UNSIGNED_BYTE, want.b.data());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glClear(GL_COLOR_BUFFER_BIT);
            drawQuad();
            EXPECT_TRUE(samePixels(readAll(), ours)) << what << ": default format differs from OpenGL's";
            glDeleteTextures(1, &ref);
            EXPECT_NO_GL_ERROR(what);
        }
    }
}

TEST_F(TexFormat, MipmapLevelsFollowTheBoxRule)
{
    unsigned seed = 50;
    for (unsigned c : {1u, 3u, 4u}) {
        for (const auto &sz : {std::pair<unsigned, unsigned>{16, 8}, {4, 16}, {7, 5}, {13, 3}}) {
            const imgtest::Raw raw = imgtest::makeRaw(sz.first, sz.second, c, 1, seed++);
            const std::string what = std::to_string(c) + " channels, " +
                                     std::to_string(sz.first) + "x" + std::to_string(sz.second);
            ztTexture *tex = newTex();
            NotifyCapture nc(ZT_NFY_WARN);
            ASSERT_EQ(tex->loadFile(imageMagickFile(raw, true, "m.rgb").c_str()), 1) << what;
            tex->setFilter(ZTTEX_MINFILTER, ZTTEX_MIPMAP | ZTTEX_POINT);
            tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
            tex->setFormat(ZTTEX_INTERNAL_FORMAT, kEightBit[c]);
            tex->apply();
            EXPECT_NO_GL_ERROR(what);
            EXPECT_EQ(texParam(tex->getGLHandle(), GL_TEXTURE_MIN_FILTER),
                      GL_NEAREST_MIPMAP_NEAREST);

            Texels want = texelsOf(raw);
            const bool pot = (sz.first & (sz.first - 1)) == 0 && (sz.second & (sz.second - 1)) == 0;
            if (!pot) {
                // Sizes not powers of two are reported; the mipmap builder
                // scales the image to the nearest powers of two first.
                EXPECT_TRUE(nc.has("ztTexture::format() - badly sized texture " +
                                   std::string(tex->getName()) + "."))
                    << what;
                want = levelOf(0, (int)c);
                auto nearestPower = [](unsigned v) {
                    unsigned p = 1;
                    while (p * 2 <= v)
                        p *= 2;
                    return (v - p) * 2 >= p ? 2 * p : p; // 7 -> 8, 5 -> 4, 13 -> 16, 3 -> 4
                };
                EXPECT_EQ(want.w, (int)nearestPower(sz.first)) << what;
                EXPECT_EQ(want.h, (int)nearestPower(sz.second)) << what;
            } else {
                EXPECT_TRUE(nc.messages().empty()) << what << ": " << nc.messages()[0].text;
            }
            int level = 0;
            for (;; level++) {
                EXPECT_EQ(differs(levelOf(level, (int)c), want), "") << what << ", level " << level;
                if (want.w == 1 && want.h == 1)
                    break;
                want = reduce(want);
            }
            EXPECT_EQ(levelOf(level + 1, (int)c).w, 0) << what << ": no level past 1 x 1";
        }
    }
}
