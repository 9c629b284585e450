// The textured-drawing tests: a GL window with a context state current,
// images written by ImageMagick, a quad that fills the window, and the
// OpenGL state of textures read back.
#ifndef ZT_TESTS_QV_TEXFORMAT_TEXFIXTURE_H
#define ZT_TESTS_QV_TEXFORMAT_TEXFIXTURE_H

#include <ztGeoState.h>
#include <ztModes.h>
#include <ztState.h>
#include <ztTexEnv.h>
#include <ztTexture.h>
#include <qvInit.h>

#include "imagetest.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace textest {

using Bytes = std::vector<unsigned char>;

// Texels as a texture holds them: rows bottom first, back to back.
struct Texels {
    int w = 0, h = 0, c = 0;
    Bytes b;
    unsigned char at(int x, int y, int z) const { return b[((size_t)y * w + x) * c + z]; }
};

// The texels of pixels ImageMagick exchanges (top row first).
Texels texelsOf(const imgtest::Raw &raw);
// Whether two window read-backs are the same, pixel for pixel.
bool samePixels(const std::vector<zttest::Rgba> &a, const std::vector<zttest::Rgba> &b);
// The next mipmap level by the box rule of the mipmap builder: 2 x 2
// texels averaged with rounding, or 2 texels averaged (truncated) once a
// side is 1.
Texels reduce(const Texels &t);

class TexGLTest : public zttest::GLWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an RGB image file with ImageMagick (run-length or verbatim)
    // from the pixels; answers its path.
    std::string imageMagickFile(const imgtest::Raw &raw, bool rle, const std::string &name);
    // A texture that the test deletes at its end.
    ztTexture *newTex();
    // A texture of the given texels (a ztMemory block), 2-D.
    ztTexture *texOf(const Texels &t);
    // Nearest filtering without mipmaps, texels replacing the colour.
    void nearest(ztTexture *tex);

    // Draws a quad over the whole window with texture coordinates 0-1.
    static void drawQuad();
    // Compares every window pixel with the texel nearest filtering shows
    // there; answers the first difference ("" when none).
    std::string showsTexels(const Texels &t);
    // The texels of a level of the bound 2-D texture (format by channels).
    static Texels levelOf(int level, int channels, GLenum target = GL_TEXTURE_2D);
    static int boundName(GLenum binding = GL_TEXTURE_BINDING_2D);
    // The texels the texture-load statistics count while f runs.
    static float texelsLoaded(const std::function<void()> &f);
    // A parameter of the GL texture `name` (bound to read it, then the
    // binding before comes back).
    static float texParam(GLuint name, GLenum param, GLenum target = GL_TEXTURE_2D);

    ztState *state_ = nullptr;
    ztTexEnv *replace_ = nullptr;
    imgtest::TempDir dir_;
    std::string imFormat_;
    std::vector<ztTexture *> textures_;
};

} // namespace textest

#endif
