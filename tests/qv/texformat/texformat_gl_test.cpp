// Textures formatted into OpenGL: images read from files other tools wrote
// are drawn texel for texel, mipmap levels follow the box rule, and the
// GL texture holds the target, wraps, filters and formats of the texture.
#include "texfixture.h"
#include "texture/texfiles.h"

#include <ztColorCell.h>
#include <ztFilePath.h>
#include <ztGfxType.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include <algorithm>
#include <climits>
#include <cstring>

using namespace textest;
using zttest::NotifyCapture;

namespace {

// Indexed by channel count, 1 to 4. Eight bits per channel keep byte texels unchanged, so
// read-backs can be compared exactly.
const GLint kEightBit[5] = {0, GL_LUMINANCE8, GL_LUMINANCE8_ALPHA8, GL_RGB8, GL_RGBA8};
const GLenum kFormat[5] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};

class TexFormat : public TexGLTest {};

// Answers the first difference, or an empty string. The loop runs over want and indexes got as
// well, so both need the same channel count, a precondition that the size check leaves to the
// caller.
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
    // Channel count and width both change the row length: 7 RGB texels take 21 bytes, 13 take 39.
    // The width also picks the compression, run-length for 7 and verbatim for 13.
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
            // The reference gets the same internal format straight from OpenGL, so bits that
            // format drops are dropped in both pictures. It starts from want, not from the file,
            // and so checks the loaded image too.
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
            // Deleting the bound texture leaves name 0 bound, without the library being told. The
            // next pass applies a new texture, which has to be bound anyway.
            glDeleteTextures(1, &ref);
            EXPECT_NO_GL_ERROR(what);
        }
    }
}

TEST_F(TexFormat, MipmapLevelsFollowTheBoxRule)
{
    unsigned seed = 50;
    for (unsigned c : {1u, 3u, 4u}) {
        // The sizes that are powers of two end in both kinds of strip: 16 x 8 passes through 2 x
        // 1, and 4 x 16 through 1 x 4 and 1 x 2. So reduce takes each of its three branches.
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
                // The scaled base is taken from OpenGL as it stands, so level 0 is compared with
                // itself. What is tested for these sizes is the scaled width and height, and that
                // the levels above reduce from that base.
                want = levelOf(0, (int)c);
                auto nearestPower = [](unsigned v) {
                    // p ends as the largest power of two not above v, for v of at least 1. For 5,
                    // p = 4 and 1 * 2 < 4 keeps 4; for 3, p = 2 and 1 * 2 >= 2 goes up, so a value
                    // midway takes the larger power.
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
            // Stops at 1 x 1 before reduce would be called on it. For 16 x 8 that is level 4, and
            // level 5 must then have width 0.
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

TEST_F(TexFormat, ColourCellsAreDecodedWithTheirChannelCount)
{
    // Cells of 4 (16-byte cells), 1 (8-byte cells) and 3 channels, from
    // .icc files; the platform has no colour-cell textures. A size that is
    // no whole number of cells leaves the texels past the last whole cell
    // 0; an internal format the application chooses is kept.
    const struct {
        int format, w, h, internal; // internal 0: the texture's own choice
    } cases[] = {
        {0x8467, 8, 8, 0}, {0x8468, 8, 8, 0}, {0x8466, 6, 7, 0}, {0x8467, 8, 4, GL_RGBA8},
    };
    unsigned seed = 70;
    for (const auto &k : cases) {
        const int ch = qvTexFileValues::cellChannels(k.format);
        char what[64];
        snprintf(what, sizeof what, "0x%x, %dx%d, internal 0x%x", k.format, k.w, k.h, k.internal);
        const imgtest::Raw raw = imgtest::makeRaw((unsigned)k.w, (unsigned)k.h, (unsigned)ch, 1, seed++);
        const Texels src = texelsOf(raw);
        std::vector<unsigned char> cells(ccc_datasize(k.w, k.h, ch));
        ASSERT_EQ(toCCC(src.b.data(), k.w, k.h, ch, GL_UNSIGNED_BYTE, cells.data()), 0) << what;
        Texels decoded = src;
        // Cleared before decoding, so that texels fromCCC does not write, those past the last
        // whole cell, compare as 0.
        std::fill(decoded.b.begin(), decoded.b.end(), 0);
        ASSERT_EQ(fromCCC(cells.data(), k.w, k.h, ch, GL_UNSIGNED_BYTE, decoded.b.data()), 0);
        // The file is a header of four 32-bit words in the machine's byte order (width, height,
        // format, byte count of the cells) and then the cells, which start at byte 16.
        Bytes file(16 + cells.size());
        const uint32_t head[4] = {(uint32_t)k.w, (uint32_t)k.h, (uint32_t)k.format,
                                  (uint32_t)cells.size()};
        memcpy(file.data(), head, 16);
        std::copy(cells.begin(), cells.end(), file.begin() + 16);
        const std::string path = dir_.path("c" + std::to_string(seed) + ".icc");
        imgtest::writeFile(path, file);

        ztTexture *tex = newTex();
        ASSERT_EQ(tex->loadFile(path.c_str()), 1) << what;
        nearest(tex);
        if (k.internal)
            tex->setFormat(ZTTEX_INTERNAL_FORMAT, k.internal);
        NotifyCapture nc(ZT_NFY_WARN);
        tex->apply();
        EXPECT_TRUE(nc.has("ICC Texture is not supported on this platform. Converting to "
                           "supported format"))
            << what;
        EXPECT_NO_GL_ERROR(what);
        GLint internal = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        const GLint chosen[5] = {0, GL_LUMINANCE8, 0, GL_RGB5, GL_RGBA4};
        EXPECT_EQ(internal, k.internal ? k.internal : chosen[ch]) << what;
        // What OpenGL holds for the decoded texels in that format.
        const Texels got = levelOf(0, ch);
        // got was read first because levelOf reads the bound texture, and the reference is bound
        // from here on.
        GLuint ref = 0;
        glGenTextures(1, &ref);
        glBindTexture(GL_TEXTURE_2D, ref);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, k.w, k.h, 0, kFormat[ch], GL_UNSIGNED_BYTE,
                     decoded.b.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        EXPECT_EQ(differs(got, levelOf(0, ch)), "") << what;
        // RGBA8 keeps the decoded bytes, so they can be compared directly. GL_RGB5 and GL_RGBA4,
        // which the texture chooses itself, hold fewer bits and are compared through the reference
        // alone.
        if (k.internal) {
            EXPECT_EQ(differs(got, decoded), "") << what;
        }
        glDeleteTextures(1, &ref);
    }
}

TEST_F(TexFormat, WithoutTextureObjectsTexturesAreGLDisplayLists)
{
    // The word is a setting of the whole library, so it is saved here and put back at the end. The
    // checks between are EXPECTs, which go on after a failure, so the last line is reached.
    const int word = _ztGetTexType();
    _ztSetTexType(word & ~0x10);
    Texels a = texelsOf(imgtest::makeRaw(4, 4, 3, 1, 80));
    Texels b = texelsOf(imgtest::makeRaw(2, 8, 3, 1, 81));
    ztTexture *ta = texOf(a), *tb = texOf(b);
    for (ztTexture *t : {ta, tb}) {
        nearest(t);
        t->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    }
    // The order is ta, tb, ta: the last pass applies a texture that is already formatted and has
    // to replace tb's texels again.
    for (int i = 0; i < 3; i++) {
        ztTexture *t = i == 1 ? tb : ta;
        glClear(GL_COLOR_BUFFER_BIT);
        t->apply();
        drawQuad();
        EXPECT_EQ(showsTexels(i == 1 ? b : a), "") << "apply " << i;
        EXPECT_TRUE(glIsList((GLuint)t->getGLHandle()));
    }
    EXPECT_EQ(boundName(), 0);
    EXPECT_NO_GL_ERROR("display-list textures");
    _ztSetTexType(word);
}

TEST_F(TexFormat, AFreedImageGoesWithTheNextFormat)
{
    Texels a = texelsOf(imgtest::makeRaw(4, 4, 3, 1, 90));
    ztTexture *tex = texOf(a);
    nearest(tex);
    tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    // The pointer is kept because the texture gives its own up in apply. The added reference keeps
    // the block alive after that, so its count can still be read.
    unsigned int *image = tex->image;
    ztMemory::ref(image);
    // freeImage does not drop the image at once: the apply that follows still formats from it, and
    // image is null after that.
    tex->freeImage();
    glClear(GL_COLOR_BUFFER_BIT);
    tex->apply();
    drawQuad();
    EXPECT_EQ(showsTexels(a), "");
    EXPECT_EQ(tex->image, nullptr);
    EXPECT_EQ(ztMemory::getRef(image), 1); // the texture released it
    ztMemory::unrefDelete(image);
    // Formatted again without an image: a warning, the GL texture kept.
    NotifyCapture nc(ZT_NFY_WARN);
    tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_BILINEAR);
    tex->format();
    EXPECT_TRUE(nc.has("ztTexture::apply() - texture has NULL image."));
    EXPECT_EQ(differs(levelOf(0, 3), a), "");
}

TEST_F(TexFormat, SubloadsFillARegionOfALevel)
{
    ztTexture *tex = newTex();
    // No image, but a size: with the subload format the texture is defined at 8 x 8 and its texels
    // come later.
    tex->setImage(nullptr, 3, 8, 8, 1);
    tex->setFormat(ZTTEX_SUBLOAD_FORMAT, 1);
    tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_MIPMAP | ZTTEX_POINT);
    NotifyCapture nc(ZT_NFY_INTERNAL_DEBUG);
    tex->apply();
    // Every level is defined, without texels.
    EXPECT_TRUE(nc.has("Defining 4 levels for NULL texture with ZTTEX_SUBLOAD_FORMAT on"));
    EXPECT_EQ(levelOf(3, 3).w, 1);
    // Texels that were defined but not loaded have no set value, so whatever they hold is read as
    // the base line; the comparisons below then show that texels outside the region stayed.
    Texels t0 = levelOf(0, 3);

    // A region of an image of rows 5 texels long, from (1, 2), to (6, 3):
    // cut at the level's edge.
    const Texels src = texelsOf(imgtest::makeRaw(5, 6, 3, 1, 100));
    auto *block = (unsigned int *)ztMemory::malloc((unsigned int)src.b.size());
    memcpy(block, src.b.data(), src.b.size());
    tex->subload(ZTTEX_SRC_IMAGE, block, 1, 2, 5, 6, 3, 4, 3);
    EXPECT_EQ(ztGetCurTex(), nullptr); // a load leaves the next apply to bind
    // Of the 4 columns asked for at x = 6, the level of 8 holds 2. The 3 rows go to rows 3 to 5,
    // and the first texel lands at byte (3 * 8 + 6) * 3 = 90.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++)
            for (int z = 0; z < 3; z++)
                t0.b[((size_t)(3 + y) * 8 + 6 + x) * 3 + z] = src.at(1 + x, 2 + y, z);
    EXPECT_EQ(differs(levelOf(0, 3), t0), "");
    // A region the block does not hold loads nothing.
    nc.clear();
    // Starting at row 3, 4 rows of 5 texels need 7 rows of the block: 7 * 5 * 3 = 105 bytes, while
    // its 6 rows take 90.
    tex->subload(ZTTEX_SRC_IMAGE, block, 0, 3, 5, 0, 0, 5, 4);
    EXPECT_TRUE(nc.has("ztTexture::qv_subload() - image of texture (null) holds 90 bytes, "
                       "fewer than the 105 its texels need."));
    EXPECT_EQ(differs(levelOf(0, 3), t0), "");
    // Level 1 from the frame buffer.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    // The clear colour is scaled by 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153. Level 1 is
    // 4 x 4, and with sizes of -1 the test expects the whole of it filled from the window.
    glClear(GL_COLOR_BUFFER_BIT);
    tex->subloadLevel(ZTTEX_SRC_FRAMEBUFFER, nullptr, 10, 10, 0, 0, 0, -1, -1, 1);
    const Texels l1 = levelOf(1, 3);
    ASSERT_EQ(l1.w, 4);
    for (size_t i = 0; i < l1.b.size(); i += 3)
        ASSERT_TRUE(l1.b[i] == 51 && l1.b[i + 1] == 102 && l1.b[i + 2] == 153) << i;
    glClearColor(0, 0, 0, 0);
    ztMemory::unrefDelete(block);
    EXPECT_NO_GL_ERROR("subloads");
}

TEST_F(TexFormat, LODRangeReachesTheBoundTexture)
{
    ztTexture *tex = texOf(texelsOf(imgtest::makeRaw(8, 8, 1, 1, 110)));
    tex->setLODRange(1.0f, 3.0f);
    tex->apply();
    const GLuint name = (GLuint)tex->getGLHandle();
    EXPECT_EQ(texParam(name, GL_TEXTURE_MIN_LOD), 1.0f);
    EXPECT_EQ(texParam(name, GL_TEXTURE_MAX_LOD), 3.0f);
    // These two go straight to the bound texture, without another apply; texParam puts the binding
    // back after each read, so tex is still the one they reach.
    tex->applyMinLOD(0.25f);
    tex->applyMaxLOD(5.0f);
    EXPECT_EQ(texParam(name, GL_TEXTURE_MIN_LOD), 0.25f);
    EXPECT_EQ(texParam(name, GL_TEXTURE_MAX_LOD), 5.0f);
    // This driver takes no bias per axis: nothing is sent.
    tex->applyLODBias(1, 1, 1);
    EXPECT_NO_GL_ERROR("LOD applies");
}

TEST_F(TexFormat, FilesAreFoundAlongThePathAndChosenByExtension)
{
    const imgtest::Raw raw = imgtest::makeRaw(4, 2, 3, 1, 120);
    imageMagickFile(raw, true, "found.rgb");
    // A .zti name holding an RGB image is read as one after the .zti
    // reader refuses it.
    imgtest::writeFile(dir_.path("disguised.zti"), imgtest::readFile(dir_.path("found.rgb")));
    // The search path is shared by the library, so it is reset at the end of the test. With it
    // set, a bare file name is found in the temporary directory, and getName answers the full path
    // it was found at.
    ztFilePath(dir_.path("").c_str());
    ztTexture *tex = newTex();
    NotifyCapture nc(ZT_NFY_WARN);
    ASSERT_EQ(tex->loadFile("found.rgb"), 1);
    EXPECT_EQ(std::string(tex->getName()), dir_.path("found.rgb"));
    EXPECT_EQ(tex->loadFile("disguised.zti"), 1);
    EXPECT_EQ(tex->size[0], 4);
    nc.clear();
    EXPECT_EQ(tex->loadFile("missing.rgb"), 0);
    EXPECT_TRUE(nc.has("ztTexture::loadFile() - could not find image file missing.rgb\n"));
    // The first 16 bytes stand where the header is: with bytes of 1 each word is 0x01010101, a
    // size far beyond the 4 bytes that are left.
    imgtest::writeFile(dir_.path("bad.icc"), Bytes(20, 1));
    EXPECT_EQ(tex->loadFile("bad.icc"), 0);
    EXPECT_TRUE(nc.has("ztTexture::loadFile() - could not load image bad.icc\n"));
    // A failed load leaves the texture with the image it had, 4 texels wide; the saves below write
    // that image.
    EXPECT_EQ(tex->size[0], 4);
    // Saved by extension and read back.
    const std::string zti = dir_.path("saved.zti"), rgb = dir_.path("saved.rgb");
    EXPECT_EQ(tex->saveFile(zti.c_str()), 1);
    EXPECT_EQ(tex->saveFile(rgb.c_str()), 1);
    for (const std::string &p : {zti, rgb}) {
        ztTexture *back = newTex();
        ASSERT_EQ(back->loadFile(p.c_str()), 1) << p;
        EXPECT_EQ(memcmp(back->image, tex->image, 4 * 2 * 3), 0) << p;
    }
    EXPECT_EQ(tex->saveFile(dir_.path("no/such/dir.rgb").c_str()), 0);
    EXPECT_TRUE(nc.has("ztTexture::saveFile() - could not save image " +
                       dir_.path("no/such/dir.rgb") + "\n"));
    ztFilePath(NULL);
}

TEST_F(TexFormat, WithoutLevelSubloadsLoadedTexturesLoseTheirMipmaps)
{
    const int word = _ztGetTexType();
    _ztSetTexType(word & ~0x200000);
    ztTexture *tex = newTex();
    tex->setImage(nullptr, 1, 8, 8, 1);
    tex->setFormat(ZTTEX_SUBLOAD_FORMAT, 1);
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_MIPMAP | ZTTEX_POINT);
    NotifyCapture nc(ZT_NFY_WARN);
    tex->apply();
    char text[160];
    snprintf(text, sizeof text,
             "ztTexture::load() - Current platform does not support mipmapping for ztTexture "
             "%p (%s).",
             (void *)tex, "(null)");
    EXPECT_TRUE(nc.has(text));
    EXPECT_TRUE(nc.has("Changing to non-mipmapped minification filter."));
    // The mipmapped point filter falls back to plain point sampling, which needs no level but the
    // base, so the texture remains complete.
    EXPECT_EQ(texParam((GLuint)tex->getGLHandle(), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(levelOf(1, 1).w, 0); // the base level alone
    nc.clear();
    unsigned char texels[4] = {1, 2, 3, 4};
    // Level 0 is the base to OpenGL, yet it is refused here: the base texture has to be named as
    // ZTTEX_LEVEL_BASE, as the second call does.
    tex->subloadLevel(ZTTEX_SRC_IMAGE, (unsigned int *)texels, 0, 0, 2, 0, 0, 2, 2, 0);
    EXPECT_TRUE(nc.has("ztTexture::qv_subload() - Current platform can only subload base "
                       "texture."));
    EXPECT_TRUE(nc.has("Use ZTTEX_LEVEL_BASE for the base texture."));
    tex->subloadLevel(ZTTEX_SRC_IMAGE, (unsigned int *)texels, 0, 0, 2, 0, 0, 2, 2,
                      ZTTEX_LEVEL_BASE);
    const Texels got = levelOf(0, 1);
    // One channel, rows of 8: the second row of the region starts at byte 8, so its texels 3 and 4
    // are bytes 8 and 9.
    EXPECT_TRUE(got.b[0] == 1 && got.b[1] == 2 && got.b[8] == 3 && got.b[9] == 4);
    EXPECT_NO_GL_ERROR("base-level loads");
    _ztSetTexType(word);
}

TEST_F(TexFormat, AnImageTooSmallForItsTexelsIsNotRead)
{
    // 4 x 4 texels of 3 bytes need 48 bytes; the block holds 40. The
    // level is defined without texels instead of reading past the block.
    auto *block = (unsigned int *)ztMemory::calloc(40, 1);
    ztTexture *tex = newTex();
    tex->setImage(block, 3, 4, 4, 1);
    nearest(tex);
    // The capture starts after setImage, so the shortage has to be reported by the formatting,
    // with the 40 bytes that ztMemory::calloc was asked for.
    NotifyCapture nc(ZT_NFY_WARN);
    tex->apply();
    EXPECT_TRUE(nc.has("ztTexture::format() - image of texture (null) holds 40 bytes, fewer "
                       "than the 48 its texels need."));
    EXPECT_EQ(levelOf(0, 3).w, 4);
    EXPECT_NO_GL_ERROR("short image");
}

TEST_F(TexFormat, ABorderLiesInsideTheImageSize)
{
    // OpenGL counts the border among the width and height it is given: an
    // 8 x 8 image with a border is 8 x 8 texels, and it is read whole.
    const Texels img = texelsOf(imgtest::makeRaw(8, 8, 3, 1, 130));
    ztTexture *tex = texOf(img);
    nearest(tex);
    tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    tex->setBorderType(2);
    NotifyCapture nc(ZT_NFY_WARN);
    tex->apply();
    EXPECT_TRUE(nc.messages().empty()) << nc.messages()[0].text;
    const Texels got = levelOf(0, 3);
    GLuint ref = 0;
    glGenTextures(1, &ref);
    glBindTexture(GL_TEXTURE_2D, ref);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Border 1 takes a texel from each side: of 8 columns 6 are interior. The rows passed are
    // still 8 texels long, 24 bytes.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 8, 8, 1, GL_RGB, GL_UNSIGNED_BYTE, img.b.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_EQ(differs(got, levelOf(0, 3)), "");
    glDeleteTextures(1, &ref);
    EXPECT_NO_GL_ERROR("border");
}

TEST_F(TexFormat, LoadingEveryLevelRemakesTheLevelsAbove)
{
    // Every level of a mipmapped texture that loads its texels follows
    // what was loaded into the base: the texture's own image, a region
    // subloaded into it, the frames of a list loaded into its object.
    // The levels of the bound texture against those OpenGL makes itself
    // from the same base texels.
    auto levelsFollow = [&](const Texels &base, const std::string &what) {
        std::vector<Texels> got;
        // Reads levels until one has a single texel. A level that is missing answers 0 x 0, which
        // ends the loop too. For 16 x 8 it gathers 5 levels.
        for (int level = 0; level == 0 || got.back().w * got.back().h > 1; level++)
            got.push_back(levelOf(level, 3));
        GLint was = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &was);
        GLuint ref = 0;
        glGenTextures(1, &ref);
        glBindTexture(GL_TEXTURE_2D, ref);
        // Set before the upload, because OpenGL makes the levels when the base level is loaded.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, base.w, base.h, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     base.b.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        EXPECT_EQ(differs(got[0], base), "") << what;
        for (size_t level = 1; level < got.size(); level++)
            EXPECT_EQ(differs(got[level], levelOf((int)level, 3)), "") << what << ", level " << level;
        glDeleteTextures(1, &ref);
        // The caller's texture is bound again, as the next subload or apply counts on the binding
        // the library left.
        glBindTexture(GL_TEXTURE_2D, (GLuint)was);
    };
    auto mipmapped = [&](ztTexture *t) {
        t->setFormat(ZTTEX_SUBLOAD_FORMAT, 1);
        t->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
        t->setFilter(ZTTEX_MINFILTER, ZTTEX_MIPMAP | ZTTEX_POINT);
        t->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
    };
    Texels img = texelsOf(imgtest::makeRaw(16, 8, 3, 1, 140));
    ztTexture *tex = texOf(img);
    mipmapped(tex);
    tex->apply();
    levelsFollow(img, "own image");
    const Texels patch = texelsOf(imgtest::makeRaw(4, 4, 3, 1, 141));
    auto *block = (unsigned int *)ztMemory::malloc((unsigned int)patch.b.size());
    memcpy(block, patch.b.data(), patch.b.size());
    // A 4 x 4 region goes to (6, 2) of the 16 x 8 base; the same texels are then written into img,
    // the first at byte (2 * 16 + 6) * 3 = 114, so img remains what the base should hold.
    tex->subload(ZTTEX_SRC_IMAGE, block, 0, 0, 4, 6, 2, 4, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            for (int z = 0; z < 3; z++)
                img.b[((size_t)(2 + y) * 16 + 6 + x) * 3 + z] = patch.at(x, y, z);
    levelsFollow(img, "subloaded region");
    ztMemory::unrefDelete(block);

    ztTexture *frames[2] = {texOf(texelsOf(imgtest::makeRaw(8, 8, 3, 1, 142))),
                            texOf(texelsOf(imgtest::makeRaw(8, 8, 3, 1, 143)))};
    ztTexture *list = newTex();
    // The list texture has no image of its own; its size is that of the frames loaded into its
    // object.
    list->setImage(nullptr, 3, 8, 8, 1);
    mipmapped(list);
    list->setLoadMode(ZTTEX_LOAD_LIST, 2);
    ztList *l = new ztList(ZTLIST_ELT_SIZE, 2);
    l->add(frames[0]);
    l->add(frames[1]);
    list->setList(l);
    // Frame 0 comes twice, so levels left over from frame 1 would show on the return to it.
    for (int f : {0, 1, 0}) {
        list->setFrame((float)f);
        list->apply();
        Texels t;
        t.w = t.h = 8;
        t.c = 3;
        const auto *p = (const unsigned char *)frames[f]->image;
        t.b.assign(p, p + 8 * 8 * 3);
        levelsFollow(t, "frame " + std::to_string(f));
    }
    EXPECT_NO_GL_ERROR("loads of every level");
}

TEST_F(TexFormat, RegionsAreCutToTheLevelAndKeptInsideTheirSource)
{
    // want follows the base level through the cases, and the level is not reset between them, so a
    // region loaded wrongly can show in later cases too.
    Texels want = texelsOf(imgtest::makeRaw(8, 4, 3, 1, 150));
    ztTexture *tex = texOf(want);
    tex->setFormat(ZTTEX_SUBLOAD_FORMAT, 1);
    tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    nearest(tex);
    tex->apply();
    const Texels src = texelsOf(imgtest::makeRaw(5, 3, 3, 1, 151));
    auto *block = (unsigned int *)ztMemory::malloc((unsigned int)src.b.size());
    memcpy(block, src.b.data(), src.b.size());
    // region; the source texel loaded to the level's (0, 0), and the size
    // loaded (0: nothing)
    const struct {
        const char *what;
        int xsrc, ysrc, srcwid, xdst, ydst, xsize, ysize;
        int fromX, fromY, toX, toY, w, h;
    } cases[] = {
        {"left of the level", 0, 0, 5, -2, 1, 4, 2, 2, 0, 0, 1, 2, 2},
        {"below the level", 1, 0, 5, 5, -1, 3, 3, 1, 1, 5, 0, 3, 2},
        {"wider than its rows", 3, 0, 5, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0},
        {"past the largest int", INT_MAX - 1, 0, 5, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0},
        {"destination far to the left", 0, 0, 5, INT_MIN, 0, 4, 1, 0, 0, 0, 0, 0, 0},
        {"rows far up", 0, INT_MAX, 5, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0},
    };
    // Left of the level: 4 columns at x = -2 lose 2, so the source starts at column 2 and 2
    // columns remain. Below it: 3 rows at y = -1 lose one, which leaves source rows 1 and 2;
    // columns 5 to 7 just fit. Wider than its rows: 3 + 3 = 6 passes the row length of 5, and
    // nothing is loaded. INT_MAX - 1 + 4 does not fit an int, so a plain sum could not decide that
    // case.
    for (const auto &k : cases) {
        tex->subload(ZTTEX_SRC_IMAGE, block, k.xsrc, k.ysrc, k.srcwid, k.xdst, k.ydst, k.xsize,
                     k.ysize);
        for (int y = 0; y < k.h; y++)
            for (int x = 0; x < k.w; x++)
                for (int z = 0; z < 3; z++)
                    want.b[((size_t)(k.toY + y) * 8 + k.toX + x) * 3 + z] =
                        src.at(k.fromX + x, k.fromY + y, z);
        EXPECT_EQ(differs(levelOf(0, 3), want), "") << k.what;
        EXPECT_NO_GL_ERROR(k.what);
    }
    ztMemory::unrefDelete(block);
}

TEST_F(TexFormat, LevelsAndSizesOpenGLCannotHoldAreNotSent)
{
    // Level 20 is past the levels of any texture OpenGL takes here.
    ztTexture *tex = texOf(texelsOf(imgtest::makeRaw(8, 8, 3, 1, 160)));
    tex->setFormat(ZTTEX_SUBLOAD_FORMAT, 1);
    nearest(tex);
    // Sending it would raise an OpenGL error, so the checks show that load and subload both stop
    // before the call.
    tex->loadLevel(20);
    EXPECT_NO_GL_ERROR("load of level 20");
    unsigned char texels[2 * 2 * 3] = {};
    tex->subloadLevel(ZTTEX_SRC_IMAGE, (unsigned int *)texels, 0, 0, 2, 0, 0, 2, 2, 20);
    EXPECT_NO_GL_ERROR("subload of level 20");

    // An image wider than any texture: a warning, nothing sent.
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    // The image is whole, one byte per texel, so its width is the one reason for a warning. The
    // width is one more than the limit the driver answers, whatever that is.
    Texels wide;
    wide.w = side + 1;
    wide.h = 1;
    wide.c = 1;
    wide.b.assign((size_t)wide.w, 7);
    ztTexture *big = texOf(wide);
    nearest(big);
    NotifyCapture nc(ZT_NFY_WARN);
    big->apply();
    EXPECT_TRUE(nc.has("ztTexture::format() - texture (null) of " + std::to_string(side + 1) +
                       " x 1 x 1 texels is larger than OpenGL takes (" + std::to_string(side) +
                       ")."));
    EXPECT_NO_GL_ERROR("a texture wider than OpenGL takes");
}

TEST_F(TexFormat, LevelsOfAZtiFileBecomeTheMipmapLevels)
{
    // Levels that are not reductions of the base: they reach OpenGL from
    // the file, not from a mipmap builder.
    const int sizes[4][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    std::vector<Texels> levels;
    ztTexture *saved = nullptr;
    for (int l = 0; l < 4; l++) {
        // Different seeds give each level its own texels, so a level built by reduction would not
        // match.
        levels.push_back(texelsOf(imgtest::makeRaw((unsigned)sizes[l][0], (unsigned)sizes[l][1], 3, 1, 170 + l)));
        auto *block = (unsigned int *)ztMemory::malloc((unsigned int)levels[l].b.size());
        memcpy(block, levels[l].b.data(), levels[l].b.size());
        ztTexture *t = l == 0 ? newTex() : ztNewTex(NULL); // levels go with the base
        t->setImage(block, 3, sizes[l][0], sizes[l][1], 1);
        if (l == 0)
            saved = t;
        else
            saved->setLevel(l, t);
    }
    // Tells the texture to use the levels set on it. tex below is not given this format, so it has
    // to come with the file.
    saved->setFormat(ZTTEX_GEN_MIPMAP_FORMAT, 0);
    const std::string path = dir_.path("levels.zti");
    ASSERT_EQ(saved->saveFile(path.c_str()), 1);

    ztTexture *tex = newTex();
    ASSERT_EQ(tex->loadFile(path.c_str()), 1);
    tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_MIPMAP | ZTTEX_POINT);
    tex->apply();
    for (int l = 0; l < 4; l++)
        EXPECT_EQ(differs(levelOf(l, 3), levels[l]), "") << "level " << l;
    EXPECT_EQ(levelOf(4, 3).w, 0);
    EXPECT_NO_GL_ERROR("levels of a file");
}

TEST_F(TexFormat, LevelsThatStopShortOfOneTexelLeaveTheTextureComplete)
{
    // Levels 1 and 2 given, none past 2 x 2: the texture ends at level 2.
    const Texels base = texelsOf(imgtest::makeRaw(8, 8, 3, 1, 180));
    std::vector<Texels> levels{base};
    ztTexture *tex = texOf(base);
    // 8 >> l gives sides of 4 and 2, so the chain lacks its last level of one texel.
    for (int l = 1; l <= 2; l++) {
        levels.push_back(texelsOf(imgtest::makeRaw(8u >> l, 8u >> l, 3, 1, 180 + l)));
        auto *block = (unsigned int *)ztMemory::malloc((unsigned int)levels[l].b.size());
        memcpy(block, levels[l].b.data(), levels[l].b.size());
        ztTexture *lt = ztNewTex(NULL); // goes with the texture
        lt->setImage(block, 3, 8 >> l, 8 >> l, 1);
        tex->setLevel(l, lt);
    }
    tex->setFormat(ZTTEX_GEN_MIPMAP_FORMAT, 0);
    tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_MIPMAP | ZTTEX_POINT);
    tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
    glClear(GL_COLOR_BUFFER_BIT);
    tex->apply();
    drawQuad();
    EXPECT_EQ(showsTexels(base), "") << "magnified";
    // Under a mipmapped filter OpenGL treats a texture as incomplete when a level up to the
    // maximum is missing, and then it does not texture at all. A maximum of 2 ends the chain at
    // the last level given.
    EXPECT_EQ(texParam((GLuint)tex->getGLHandle(), GL_TEXTURE_MAX_LEVEL), 2.0f);
    // Drawn on 2 x 2 pixels, each shows its texel of level 2.
    glViewport(0, 0, 2, 2);
    // 8 texels over 2 pixels are 4 per pixel, and log2 4 = 2 selects level 2. The clear covers the
    // whole window, as the viewport does not limit it.
    glClear(GL_COLOR_BUFFER_BIT);
    drawQuad();
    glViewport(0, 0, kWidth, kHeight);
    Texels shown = levels[2];
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) {
            const zttest::Rgba p = readPixel(x, y);
            const unsigned char rgb[3] = {p.r, p.g, p.b};
            std::copy(rgb, rgb + 3, shown.b.begin() + (y * 2 + x) * 3);
        }
    EXPECT_EQ(differs(shown, levels[2]), "") << "minified";
    // Built mipmaps reach 1 x 1 again.
    tex->setFormat(ZTTEX_GEN_MIPMAP_FORMAT, 1);
    tex->apply();
    // From 8 x 8, one texel is reached at level 3, so the limit of 2 must have been lifted.
    EXPECT_GE(texParam((GLuint)tex->getGLHandle(), GL_TEXTURE_MAX_LEVEL), 3.0f);
    EXPECT_NO_GL_ERROR("levels short of 1 x 1");
}

TEST_F(TexFormat, AFileLoadedAfterAZtiFileLeavesThatFilesLevels)
{
    // A .zti file carrying levels that are not reductions of its base.
    const int sizes[4][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    ztTexture *saved = nullptr;
    for (int l = 0; l < 4; l++) {
        ztTexture *t = texOf(texelsOf(imgtest::makeRaw((unsigned)sizes[l][0], (unsigned)sizes[l][1], 3, 1, 190 + l)));
        if (l == 0)
            saved = t;
        else
            saved->setLevel(l, t);
    }
    saved->setFormat(ZTTEX_GEN_MIPMAP_FORMAT, 0);
    const std::string zti = dir_.path("levels.zti"), rgb = dir_.path("next.rgb");
    ASSERT_EQ(saved->saveFile(zti.c_str()), 1);
    // Then an RGB image of another size.
    const Texels next = texelsOf(imgtest::makeRaw(4, 4, 3, 1, 195));
    ASSERT_EQ(texOf(next)->saveFile(rgb.c_str()), 1);

    ztTexture *tex = newTex();
    ASSERT_EQ(tex->loadFile(zti.c_str()), 1);
    // Makes sure that the first file did bring levels, or their absence after the second would
    // prove nothing.
    ASSERT_NE(tex->getLevel(1), nullptr);
    ASSERT_EQ(tex->loadFile(rgb.c_str()), 1);
    // Both things that came with the .zti file are undone: its levels and the setting that used
    // them instead of built ones.
    EXPECT_EQ(tex->getLevel(1), nullptr);
    EXPECT_EQ(tex->getFormat(ZTTEX_GEN_MIPMAP_FORMAT), 1);
    tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_MIPMAP | ZTTEX_POINT);
    tex->apply();
    Texels want = next;
    // 4 x 4 has the levels 4, 2 and 1; reduce is left out after the last because it cannot take 1
    // x 1.
    for (int l = 0; l <= 2; l++) {
        EXPECT_EQ(differs(levelOf(l, 3), want), "") << "level " << l;
        if (l < 2)
            want = reduce(want);
    }

    // Levels the application set are its own: a file leaves them.
    ztTexture *other = newTex(), *mine = ztNewTex(NULL);
    mine->setImage(NULL, 3, 2, 2, 1);
    other->setLevel(1, mine);
    ASSERT_EQ(other->loadFile(rgb.c_str()), 1);
    EXPECT_EQ(other->getLevel(1), mine);
    EXPECT_NO_GL_ERROR("a file after a .zti file");
}
