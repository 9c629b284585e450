// The two textures of texture-based light points: the shape texture's
// texels against the lobe seen along each direction of the hemisphere,
// the range texture's against the distance fade and the fog's
// visibility, both worked out here; their sizes and warnings; and fades
// with nothing to hold.
#include "lptest.h"

#include <cmath>
#include <string>

namespace {

using namespace lptest;
using zttest::NotifyCapture;

// Where a texture's image lies and how big it is. The tests read texels only while the texture
// lives and never free them. A null texels means no image was made, which the size test looks for
// after a refused size.
struct Image {
    unsigned char *texels = nullptr;
    int comps = 0, s = 0, t = 0, r = 0;
};

// getImage hands the texels out as unsigned ints, but the tests compare single bytes, so the
// pointer is recast. With two components, texel (i, j) then starts at byte 2 * (j * s + i).
Image imageOf(const ztTexture *tex)
{
    Image im;
    unsigned int *p = nullptr;
    tex->getImage(&p, &im.comps, &im.s, &im.t, &im.r);
    im.texels = reinterpret_cast<unsigned char *>(p);
    return im;
}

// The address as %p prints it, the form in which the expected warnings name the state they come
// from.
std::string hex(const void *p)
{
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

class LPointTextures : public LPointTest {};

TEST_F(LPointTextures, ShapeTextureShowsTheLobe)
{
    struct Shape {
        const char *name;
        float h, v, roll, falloff, ambient;
        int backside;
    };
    // Between them the shapes cover round and elliptical lobes, rolls to both sides, falloffs
    // below and above 1, an ambient of 0 and above, a spread of the full 180 degrees, and backside
    // modes 0, 1 and 2.
    const Shape shapes[] = {
        {"circular", 90, 90, 0, 1, 0, 0},
        {"wide with falloff and ambient", 150, 150, 0, 2.5f, 0.2f, 0},
        {"elliptical", 60, 20, 0, 1, 0.1f, 0},
        {"elliptical rolled", 100, 30, 35, 0.7f, 0, 2},
        {"flat horizontally", 180, 50, -20, 1, 0.05f, 1},
    };
    for (const Shape &sh : shapes) {
        SCOPED_TRACE(sh.name);
        ztLPointState *s = ztNewLPState(nullptr);
        s->setShape(sh.h, sh.v, sh.roll, sh.falloff, sh.ambient);
        s->setMode(ZTLPS_BACKSIDE, sh.backside);
        ztTexture *tex = ztNewTex(nullptr);
        NotifyCapture cap;
        ztMakeLPStateShapeTex(s, tex, 32);
        // 32 is a power of two within the limits, so the size must pass without a word.
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
        const Image im = imageOf(tex);
        ASSERT_NE(im.texels, nullptr);
        EXPECT_EQ(im.comps, 2);
        EXPECT_EQ(im.s, 32);
        EXPECT_EQ(im.t, 32);
        EXPECT_EQ(im.r, 1);
        char name[64];
        // The texture's name carries the angles to one decimal: the first shape gives
        // "ShapeTex(h=90.0, v=90.0, r=0.0)".
        std::snprintf(name, sizeof name, "ShapeTex(h=%.1f, v=%.1f, r=%.1f)", sh.h, sh.v, sh.roll);
        EXPECT_STREQ(tex->getName(), name);
        const int n = 32;
        int off = 0;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                // Texel centres mapped to -1..1: of 32 texels the first lies at (1 - 32) / 32 =
                // -0.96875 and the last at +0.96875, so no sample falls exactly on the edge.
                const double u = (2.0 * i + 1 - n) / n, w = (2.0 * j + 1 - n) / n;
                double alpha;
                // Outside the unit circle there is no direction of the hemisphere to look along,
                // and the square root below would be of a negative number. These corner texels
                // hold the bare ambient.
                if (u * u + w * w > 1) {
                    alpha = sh.ambient * 255;
                } else {
                    // u and w are the x and z of a unit normal; y is what is left of its length,
                    // taken positive, so the normals cover the half facing +Y.
                    const V3 N = {u, std::sqrt(1 - u * u - w * w), w};
                    const auto f = modelFrame(s, N);
                    // The view along +Y.
                    alpha = 255 * modelLobe(s, f[0][1], f[1][1], f[2][1]);
                }
                const unsigned char *texel = im.texels + 2 * (j * n + i);
                EXPECT_EQ(texel[0], 255);
                // The model's value is cut to a whole number and not rounded: an ambient of 0.05
                // is 12.75 and becomes 12. The tolerance of 1 below takes up float results that
                // fall just on the other side of a whole number.
                const int want = alpha > 0 ? (int)alpha : 0;
                if (std::abs(texel[1] - want) > 1)
                    ++off;
                EXPECT_LE(std::abs(texel[1] - want), 1) << "texel " << i << "," << j;
            }
        }
        EXPECT_EQ(off, 0);
        qvDelete(tex);
        qvDelete(s);
    }
}

TEST_F(LPointTextures, SizesAreCheckedAndRounded)
{
    ztLPointState *s = ztNewLPState(nullptr);
    // Fading mode 2 puts the fade into a texture. Without it makeRangeTex would stop at the "not
    // configured" warning, checked near the end of this test, and not reach the sizes.
    s->setMode(ZTLPS_FADING, 2);
    ztTexture *tex = ztNewTex(nullptr);
    const std::string at = hex(s);
    {
        NotifyCapture cap;
        s->makeShapeTex(tex, 100);
        EXPECT_TRUE(cap.has("ztLPointState::makeShapeTex() " + at +
                            " Size 100 not power of two changed to 128\n"));
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 1u);
        EXPECT_EQ(imageOf(tex).s, 128);
        EXPECT_EQ(imageOf(tex).t, 128);
    }
    // Below the smallest size, zero, negative, and one above the largest. Both makers must refuse
    // these outright, where a size such as 100 is merely rounded up.
    for (int bad : {1, 0, -4, 32769}) {
        NotifyCapture cap;
        ztTexture *untouched = ztNewTex(nullptr);
        s->makeShapeTex(untouched, bad);
        s->makeRangeTex(untouched, bad, nullptr);
        EXPECT_TRUE(cap.has("ztLPointState::makeShapeTex() " + at + " Size is " +
                            std::to_string(bad) + " and must be [2, 32768] \n"));
        EXPECT_TRUE(cap.has("ztLPointState::makeRangeTex() " + at + " Size is " +
                            std::to_string(bad) + " and must be [2, 32768] \n"));
        EXPECT_EQ(imageOf(untouched).texels, nullptr);
        qvDelete(untouched);
    }
    {
        NotifyCapture cap;
        s->makeRangeTex(tex, 3, nullptr);
        EXPECT_TRUE(cap.has("ztLPointState::makeRangeTex() " + at +
                            " Size 3 not power of two changed to 4\n"));
        // Only the fade is textured here, so the size applies to s and the image is a single row.
        EXPECT_EQ(imageOf(tex).s, 4);
        EXPECT_EQ(imageOf(tex).t, 1);
    }
    // No larger than the driver's largest texture.
    {
        GLint max = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
        // The largest power of two within the driver's limit: a limit of 5000 would give 4096. The
        // 32768 asked for below passes the range check, so this limit alone can cut it down.
        int side = 1;
        while (side * 2 <= max)
            side *= 2;
        NotifyCapture cap;
        s->makeRangeTex(tex, 32768, nullptr);
        EXPECT_EQ(imageOf(tex).s, std::min(side, 32768));
        if (side < 32768) {
            EXPECT_TRUE(cap.has("ztLPointState::makeRangeTex() " + at +
                                " Size 32768 is more than the largest texture, changed to " +
                                std::to_string(side) + "\n"));
        }
    }
    {
        NotifyCapture cap;
        ztLPointState *plain = ztNewLPState(nullptr);
        // Fading is on, but not in mode 2, so there is nothing for a range texture to hold and the
        // call must say so.
        plain->setMode(ZTLPS_FADING, 1);
        plain->makeRangeTex(tex, 16, nullptr);
        EXPECT_TRUE(cap.has("ztLPointState::makeRangeTex() " + hex(plain) +
                            " is not configured to use texturing for fog or transparency.\n"));
        qvDelete(plain);
    }
    qvDelete(tex);
    qvDelete(s);
}

// Without a current context the largest side asked for is 2048.
TEST(LPointTexturesNoContext, SizesCappedWithoutAContext)
{
    drawtest::initToolkit();
    // The cap of 2048 shows only without a context. If one is current in this process the premise
    // is gone, so the test stops here.
    ASSERT_EQ(glXGetCurrentContext(), nullptr);
    ztLPointState *s = ztNewLPState(nullptr);
    s->setMode(ZTLPS_FOGGING, 2);
    ztTexture *tex = ztNewTex(nullptr);
    NotifyCapture cap;
    s->makeRangeTex(tex, 8192, nullptr);
    EXPECT_TRUE(cap.has("ztLPointState::makeRangeTex() " + hex(s) +
                        " Size 8192 is more than the largest texture, changed to 2048\n"));
    EXPECT_EQ(imageOf(tex).s, 2048);
    qvDelete(tex);
    qvDelete(s);
}

// The fade's distance range and every texel of the range texture, for
// the fade alone, the fog alone and both.
TEST_F(LPointTextures, RangeTextureHoldsTheFadeAndTheFog)
{
    ztFog *fog = ztNewFog(nullptr);
    // The fog object and the model must describe the same fog, so the range 100 to 2100 appears in
    // both and has to be changed in both.
    fog->setFogType(ZTFOG_LINEAR);
    fog->setRange(100.0f, 2100.0f);
    FogModel fm;
    fm.on = true;
    fm.onset = 100;
    fm.opaque = 2100;
    // For fading and fogging, 2 means that the texture carries the effect. The second case has
    // fogging at 1, so its texels must show the fade alone.
    struct Case {
        const char *name;
        int fading, fogging;
        float fadePixels, fadeScale, fadeExponent, fadeFloor, realSize;
    };
    const Case cases[] = {
        {"fade", 2, 0, 2.0f, 0.5f, 1.0f, 0.2f, 0.25f},
        {"fade with an exponent", 2, 1, 3.0f, 0.5f, 1.8f, 0.0f, 0.5f},
        {"fog", 0, 2, 2.0f, 0.5f, 1.0f, 0.2f, 0.25f},
        {"fade and fog", 2, 2, 1.5f, 0.8f, 0.6f, 0.1f, 0.3f},
        // The fade of a new state approaches 0.75, above its floor of 0.
        {"a fade that never reaches its floor", 2, 0, 0.25f, 1.0f, 1.0f, 0.0f, 0.25f},
    };
    const double K = ZTLPS_PIXEL_DISTANCE;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ztLPointState *s = ztNewLPState(nullptr);
        s->setMode(ZTLPS_FADING, c.fading);
        s->setMode(ZTLPS_FOGGING, c.fogging);
        s->setVal(ZTLPS_FADE_PIXELS, c.fadePixels);
        s->setVal(ZTLPS_FADE_SCALE, c.fadeScale);
        s->setVal(ZTLPS_FADE_EXPONENT, c.fadeExponent);
        s->setVal(ZTLPS_FADE_FLOOR, c.fadeFloor);
        s->setVal(ZTLPS_REAL_SIZE, c.realSize);
        ztTexture *tex = ztNewTex(nullptr);
        ztMakeLPStateRangeTex(s, tex, 16, fog);
        const bool fade = c.fading == 2, fogged = c.fogging == 2;
        const Image im = imageOf(tex);
        ASSERT_NE(im.texels, nullptr);
        EXPECT_EQ(im.comps, 2);
        EXPECT_EQ(im.s, 16);
        // With both effects the fog runs along s and the fade along t, giving 16 by 16. With one
        // of them, that one runs along s in a single row.
        EXPECT_EQ(im.t, fade && fogged ? 16 : 1);
        EXPECT_EQ(tex->getRepeat(GL_TEXTURE_WRAP_S), GL_CLAMP);
        EXPECT_EQ(tex->getRepeat(GL_TEXTURE_WRAP_T), GL_CLAMP);
        EXPECT_EQ(tex->getFilter(ZTTEX_MAGFILTER), ZTTEX_BILINEAR);
        EXPECT_TRUE(tex->getFilter(ZTTEX_MINFILTER) & ZTTEX_MIPMAP);
        EXPECT_EQ(tex->getFormat(ZTTEX_INTERNAL_FORMAT), GL_LUMINANCE8_ALPHA8);

        // The fade at a distance.
        auto fadeAt = [&](double d) {
            // The size in pixels of a point seen from distance d: it halves when the distance
            // doubles.
            const double px = c.realSize * K / d;
            if (px >= c.fadePixels)
                return 1.0;
            // In the first case a point of 1 pixel, against fade pixels of 2, gives 1 - 0.5 * (2 -
            // 1) = 0.5; at 0.4 pixels it reaches its floor of 0.2.
            return std::max<double>(c.fadeFloor,
                                    1 - c.fadeScale * std::pow(c.fadePixels - px, c.fadeExponent));
        };
        // The fade starts where the points shrink below the fade pixels,
        // and its span ends where it comes down to where it stays: its
        // floor, or one texel step above the limit it approaches as the
        // points shrink to nothing. Not before, and not after.
        const double d0 = c.realSize * K / c.fadePixels;
        double span = 0;
        if (fade) {
            EXPECT_NEAR(s->fadeTexStart, d0, 1e-4 * d0);
            // Checked before it is divided by: the scale is the reciprocal of the distance over
            // which the fade runs.
            ASSERT_GT(s->fadeTexScale, 0.0f);
            span = 1 / s->fadeTexScale;
            // The value approached as the size in pixels goes to 0. In the last case it is 1 -
            // 0.25 = 0.75, so the span ends at 0.75 + 1/255, a value reached at a finite distance.
            const double limit = 1 - c.fadeScale * std::pow(c.fadePixels, c.fadeExponent);
            const double end = std::max<double>(c.fadeFloor, limit + 1 / 255.0);
            EXPECT_NEAR(fadeAt(d0 + span), end, 1e-4);
            // A span that was too long would already be at the end value 1% earlier. Together with
            // the check before it, this pins the span from both sides.
            EXPECT_GT(fadeAt(d0 + 0.99 * span), end);
        } else {
            EXPECT_EQ(s->fadeTexStart, 0.0f);
        }
        // The 16 texels stand at 0/15 to 15/15 of the span, so the first and last lie exactly on
        // its ends. Without a textured fade the factor is 1.
        auto fadeAlpha = [&](int k) { return fade ? fadeAt(d0 + k / 15.0 * span) : 1.0; };
        for (int t = 0; t < im.t; ++t) {
            for (int sc = 0; sc < im.s; ++sc) {
                // k counts along the fade and r along the fog. When the fog is there the fade
                // moves to t; with the fog alone t stays 0 and the fade factor is 1.
                const int k = fogged ? t : sc, r = fogged ? sc : 0;
                double v = fadeAlpha(k);
                if (fogged)
                    v *= fm.visibility(fm.onset + r / 15.0 * (fm.opaque - fm.onset));
                const unsigned char *texel = im.texels + 2 * (t * im.s + sc);
                // The value lies in the luminance and alpha is full, the reverse of the shape
                // texture.
                EXPECT_LE(std::abs(texel[0] - (int)(v * 255)), 1) << "texel " << sc << "," << t;
                EXPECT_EQ(texel[1], 255);
            }
        }
        qvDelete(tex);
        qvDelete(s);
    }
    qvDelete(fog);
}

// Settings under which there is no fade to hold (no fade scale, an
// exponent of 0, no fade pixels, a floor above 1) give a fade texture
// scale of 0 and texels of 1, never a division by 0.
TEST_F(LPointTextures, FadesWithoutARangeGiveNoScale)
{
    struct Case {
        const char *name;
        float fadePixels, fadeScale, fadeExponent, fadeFloor;
    };
    // A scale of 0 keeps the fade at 1; an exponent of 0 makes it a step, with no distance to
    // spread it over; fade pixels of 0 mean that it never begins; and a floor above 1 leaves it no
    // room to fall.
    const Case cases[] = {
        {"no fade scale", 2.0f, 0.0f, 1.0f, 0.0f},
        {"exponent 0", 2.0f, 0.5f, 0.0f, 0.2f},
        {"no fade pixels", 0.0f, 0.5f, 1.0f, 0.2f},
        {"floor above 1", 2.0f, 0.5f, 1.0f, 1.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ztLPointState *s = ztNewLPState(nullptr);
        s->setMode(ZTLPS_FADING, 2);
        s->setVal(ZTLPS_FADE_PIXELS, c.fadePixels);
        s->setVal(ZTLPS_FADE_SCALE, c.fadeScale);
        s->setVal(ZTLPS_FADE_EXPONENT, c.fadeExponent);
        s->setVal(ZTLPS_FADE_FLOOR, c.fadeFloor);
        ztTexture *tex = ztNewTex(nullptr);
        s->makeRangeTex(tex, 8, nullptr);
        EXPECT_EQ(s->fadeTexScale, 0.0f);
        // With fade pixels of 0 the start, size times pixel distance over fade pixels, would be
        // infinite if simply worked out.
        EXPECT_TRUE(std::isfinite(s->fadeTexStart));
        const Image im = imageOf(tex);
        ASSERT_NE(im.texels, nullptr);
        // The floor of 1.5 must come out as 255 too: 1.5 * 255 is 382, which would wrap to 126 in
        // a byte.
        for (int i = 0; i < im.s; ++i)
            EXPECT_EQ(im.texels[2 * i], 255) << "texel " << i;
        qvDelete(tex);
        qvDelete(s);
    }
}

} // namespace
