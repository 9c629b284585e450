// Texture objects: defaults, the format and filter resolution tables for
// each feature word, change counting, ownership of what a texture
// references, and the settings that only store.
#include <ztTexture.h>
#include <ztTexLOD.h>
#include <ztTextureValidMap.h>
#include <qvInit.h>

#include "support/gltest.h"
#include "support/notifycapture.h"
#include "qv/texture/featurebits.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using zttest::NotifyCapture;

// Texture feature words: what the driver of this machine reports, and
// the bits that change what the tables answer.
const int kSized = 0x2, kDetail = 0x4, kSharpen = 0x8, kTrilinearPref = 0x40,
          kSubload = 0x400, kDetailAdd = 0x2000, k4Bit = 0x4000, kNoMipmap = 0x8000,
          k3D = 0x10000, kFast = 0x1;

// Fixture for the texture tests that need no window. The feature word outlives a texture and many
// tests replace it, so SetUp puts the driver's word back after qvInit(); a word chosen in one test
// does not reach the next. A test that depends on a feature bit sets or clears it before making
// the calls it checks.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvInit();
        zttest::setTexFeatures(zttest::driverTexFeatures());
    }
};

TEST_F(TextureTest, NewTextureAnswersItsDefaults)
{
    ztTexture *tex = ztNewTex(NULL);
    ASSERT_NE(tex, nullptr);
    EXPECT_TRUE(tex->isOfType(ztTexture::getClassType()));
    EXPECT_GE(tex->glId, 2048);
    EXPECT_EQ(tex->getFilter(ZTTEX_MAGFILTER), ZTTEX_BILINEAR);
    EXPECT_EQ(tex->getFilter(ZTTEX_MAGFILTER_A), ZTTEX_BILINEAR);
    // No minification filter has been set yet, so even the effective one is unset and getFilter
    // answers ZTTEX_DEFAULT. After a filter is set and then unset, getFilter answers the resolved
    // token instead, as checkFilterCases expects.
    EXPECT_EQ(tex->getFilter(ZTTEX_MINFILTER), ZTTEX_DEFAULT);
    EXPECT_EQ(tex->glMinFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(tex->glMagFilter, GL_LINEAR);
    for (int sel : {ZTTEX_WRAP, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        EXPECT_EQ(tex->getRepeat(sel), GL_REPEAT);
    EXPECT_EQ(tex->getFormat(ZTTEX_EXTERNAL_TYPE), GL_UNSIGNED_BYTE);
    EXPECT_EQ(tex->getFormat(ZTTEX_EXTERNAL_FORMAT), ZTTEX_DEFAULT);
    EXPECT_EQ(tex->getFormat(ZTTEX_GEN_MIPMAP_FORMAT), 1);
    EXPECT_EQ(tex->getFormat(ZTTEX_SUBLOAD_FORMAT), 0);
    // The format is worked out from the component count, so without an image there is none to
    // answer and the result is -1.
    EXPECT_EQ(tex->getFormat(ZTTEX_INTERNAL_FORMAT), -1); // no components yet
    int s = 0, t = 0;
    tex->getLoadSize(&s, &t);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(tex->getFrame(), -1.0f);
    EXPECT_EQ(tex->getBorderType(), 0);
    EXPECT_EQ(tex->getLevel(ZTTEX_DEFAULT), nullptr);
    EXPECT_EQ(tex->getLevel(2), nullptr);
    float lo = 0, hi = 0;
    tex->getLODRange(&lo, &hi);
    // The texture answers its own unset range as 32767, unlike a ztTexLOD object, whose getter
    // resolves unset limits to -1000 and 1000.
    EXPECT_EQ(lo, 32767.0f);
    EXPECT_EQ(hi, 32767.0f);
    ztVec2 pts[4];
    float clamp = 0;
    tex->getSpline(2, pts, &clamp);
    // Both kinds of spline have default points before any setSpline call; -1 is the clamp as it
    // would be given, not a resolved height.
    EXPECT_EQ(clamp, -1.0f);
    EXPECT_EQ(pts[1].vec[0], -0.55f);
    EXPECT_EQ(pts[3].vec[1], 2.0f);
    tex->getSpline(3, pts, &clamp);
    EXPECT_EQ(pts[2].vec[1], 0.4f);
    EXPECT_EQ(tex->getLoadMode(ZTTEX_LOAD_LIST), 0);
    qvDelete(tex);
}

TEST_F(TextureTest, InternalFormatFollowsComponentsTypeRequestAndFeatures)
{
    // One row of the format table: the feature word, what the texture is given, and the
    // internalFormat that must come out.
    struct Case {
        int features, components, request, type, expected;
    } cases[] = {
        // Without sized formats GL receives the component count.
        {0, 3, ZTTEX_DEFAULT, GL_UNSIGNED_BYTE, 3},
        {0, 4, GL_RGBA8, GL_UNSIGNED_BYTE, 4},
        // Requests are used as they are, GL_RGB5 becoming GL_RGBA4 under
        // the 4-bit preference.
        {kSized, 3, GL_RGB8, GL_UNSIGNED_BYTE, GL_RGB8},
        {kSized, 3, GL_RGB5, GL_UNSIGNED_BYTE, GL_RGB5},
        {kSized | k4Bit, 3, GL_RGB5, GL_UNSIGNED_BYTE, GL_RGBA4},
        {kSized | k4Bit, 4, GL_RGBA8, GL_UNSIGNED_BYTE, GL_RGBA8},
        // Unset requests by component count and type.
        {kSized, 1, ZTTEX_DEFAULT, GL_UNSIGNED_BYTE, GL_LUMINANCE8},
        {kSized, 2, ZTTEX_DEFAULT, GL_UNSIGNED_BYTE, GL_LUMINANCE12_ALPHA4},
        {kSized, 3, ZTTEX_DEFAULT, GL_UNSIGNED_BYTE, GL_RGB5},
        {kSized | k4Bit, 3, ZTTEX_DEFAULT, GL_UNSIGNED_BYTE, GL_RGB4},
        {kSized, 3, ZTTEX_DEFAULT, GL_UNSIGNED_BYTE_3_3_2, GL_RGB4},
        {kSized, 3, ZTTEX_DEFAULT, 0x8466, ZTTEX_DEFAULT},
        {kSized, 3, ZTTEX_DEFAULT, 0x846B, ZTTEX_DEFAULT},
        {kSized, 4, ZTTEX_DEFAULT, GL_UNSIGNED_SHORT_5_5_5_1, GL_RGB5_A1},
        {kSized, 4, ZTTEX_DEFAULT, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA8},
        {kSized, 4, ZTTEX_DEFAULT, GL_UNSIGNED_INT_10_10_10_2, GL_RGB10_A2},
        {kSized, 4, ZTTEX_DEFAULT, GL_UNSIGNED_BYTE, GL_RGBA4},
        {kSized, 5, ZTTEX_DEFAULT, GL_UNSIGNED_BYTE, 5},
    };
    unsigned int img[16] = {};
    // Two textures get the same settings in opposite orders, since each setter has to resolve the
    // format again from whatever is already set. With sized formats, 3 components, no request and
    // unsigned bytes, both must end at GL_RGB5.
    for (const Case &c : cases) {
        zttest::setTexFeatures(c.features);
        NotifyCapture capture;
        // Both orders of setting type and image must come to the same.
        ztTexture *a = ztNewTex(NULL);
        a->setFormat(ZTTEX_EXTERNAL_TYPE, c.type);
        a->setFormat(ZTTEX_INTERNAL_FORMAT, c.request);
        a->setImage(img, c.components, 2, 2, 1);
        ztTexture *b = ztNewTex(NULL);
        b->setImage(img, c.components, 2, 2, 1);
        b->setFormat(ZTTEX_INTERNAL_FORMAT, c.request);
        b->setFormat(ZTTEX_EXTERNAL_TYPE, c.type);
        std::string what = "features " + std::to_string(c.features) + " components " +
                           std::to_string(c.components) + " request " +
                           std::to_string(c.request) + " type " + std::to_string(c.type);
        // This reads the field for GL and not getFormat(), which answers the memory estimate's
        // format when no request was made.
        EXPECT_EQ(a->internalFormat, c.expected) << what;
        EXPECT_EQ(b->internalFormat, c.expected) << what;
        // A count of 5 is not refused: it is passed through as the format, with a notice.
        if (c.components == 5) {
            EXPECT_TRUE(capture.has("ztTexture - bad number of components 5 - use ztTexImage "
                                    "to set in range [1-4]"));
        }
        qvDelete(a);
        qvDelete(b);
    }
}

TEST_F(TextureTest, FormatEstimatesAndFlags)
{
    // getFormat of an unset internal format answers the format the memory
    // estimates use.
    struct Case {
        // The expected value is what getFormat answers, which can differ from the internalFormat
        // field. With sized formats and 2 components the field is GL_LUMINANCE12_ALPHA4, but the
        // estimate uses GL_LUMINANCE8_ALPHA8.
        int features, components, expected;
    } cases[] = {
        {kSized, 1, GL_LUMINANCE8},     {kSized, 2, GL_LUMINANCE8_ALPHA8},
        {kSized, 3, GL_RGB5},           {kSized, 4, GL_RGBA4},
        {0, 1, GL_LUMINANCE8_ALPHA8},   {0, 2, GL_LUMINANCE8_ALPHA8},
        {0, 3, GL_RGBA8},               {0, 4, GL_RGBA8},
        {kSized, 7, -1},
    };
    unsigned int img[4] = {};
    for (const Case &c : cases) {
        zttest::setTexFeatures(c.features);
        NotifyCapture quiet;
        ztTexture *tex = ztNewTex(NULL);
        tex->setImage(img, c.components, 1, 1, 1);
        EXPECT_EQ(tex->getFormat(ZTTEX_INTERNAL_FORMAT), c.expected)
            << c.features << " " << c.components;
        tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
        // A request is answered as it was given, even without sized formats and with 7 components,
        // where the unset format was answered as -1.
        EXPECT_EQ(tex->getFormat(ZTTEX_INTERNAL_FORMAT), GL_RGB8);
        qvDelete(tex);
    }

    // The subload bit is removed whatever the driver reports, so that the notice checked after the
    // loop must appear.
    zttest::setTexFeatures(zttest::driverTexFeatures() & ~kSubload);
    NotifyCapture capture;
    ztTexture *tex = ztNewTex(NULL);
    // Pairs a format selector that acts as a switch with the modeFlags bit that stores it.
    struct Flag {
        int kind;
        unsigned int bit;
    } flags[] = {{ZTTEX_DETAIL_FORMAT, ZTTEX_MODE_IS_DETAIL},
                 {ZTTEX_GEN_MIPMAP_FORMAT, ZTTEX_MODE_MIPMAPS},
                 {ZTTEX_SUBLOAD_FORMAT, ZTTEX_MODE_SUBLOAD},
                 {ZTTEX_3D_FORMAT, ZTTEX_MODE_3D}};
    for (const Flag &f : flags) {
        // The getter answers 0 or 1, so the 5 reads back as 1. The 0 in the middle shows the bit
        // being cleared, and the final 1 shows it being set again.
        for (int v : {5, 0, 1}) {
            tex->setFormat(f.kind, v);
            EXPECT_EQ(tex->getFormat(f.kind), v != 0) << f.kind << " " << v;
            EXPECT_EQ((tex->modeFlags & f.bit) != 0, v != 0) << f.kind << " " << v;
        }
    }
    // The subload format is kept on a platform without subloads, with a
    // notice.
    EXPECT_TRUE(capture.has("ztTexture::subload() not supported on this graphics hardware."));
    capture.clear();
    tex->setFormat(ZTTEX_EXTERNAL_FORMAT, GL_RGB);
    EXPECT_EQ(tex->getFormat(ZTTEX_EXTERNAL_FORMAT), GL_RGB);
    // 5 and 7 are not format selectors. The setter only reports its one, and the getter reports
    // and answers -1.
    tex->setFormat(5, 1);
    EXPECT_TRUE(capture.has("ztTexture::setFormat() - bad format 5\n"));
    EXPECT_EQ(tex->getFormat(7), -1);
    EXPECT_TRUE(capture.has("ztTexture::getFormat() - bad format 7\n"));
    qvDelete(tex);
}

// One row of the two filter tables. The effective token is kept apart from the requested one,
// because an unsupported or incomplete request is resolved to something else. A null message means
// that the row must raise no warning at all.
struct FilterCase {
    int features;
    int selector;
    int token;
    int effective; // the effective token afterwards
    int gl;        // the GL filter afterwards
    const char *message;
};

// Runs each row on a new texture under the row's feature word, so that no filter carries over
// between rows. The flag min chooses whether the minification or the magnification fields are
// read, and must agree with the selectors in the table.
void checkFilterCases(const FilterCase *cases, size_t n, bool min)
{
    for (size_t i = 0; i < n; i++) {
        const FilterCase &c = cases[i];
        zttest::setTexFeatures(c.features);
        NotifyCapture capture;
        ztTexture *tex = ztNewTex(NULL);
        // A token equal to the one requested changes nothing: reach the
        // unset value from another.
        if (c.token == ZTTEX_DEFAULT)
            tex->setFilter(c.selector, ZTTEX_LINEAR);
        tex->setFilter(c.selector, c.token);
        char what[96];
        snprintf(what, sizeof what, "case %zu: features 0x%x selector %d token 0x%x", i,
                 c.features, c.selector, c.token);
        EXPECT_EQ(min ? tex->minFilter : tex->magFilter, c.effective) << what;
        EXPECT_EQ(min ? tex->glMinFilter : tex->glMagFilter, c.gl) << what;
        // getFilter answers the request even where another filter is in effect: fast without its
        // feature bit reads back as ZTTEX_FAST while the effective token is ZTTEX_LINEAR. Only an
        // unset request is answered with the effective token.
        EXPECT_EQ(tex->getFilter(c.selector), c.token == ZTTEX_DEFAULT ? c.effective : c.token)
            << what;
        if (c.message) {
            EXPECT_TRUE(capture.has(c.message)) << what << ": no \"" << c.message << "\"";
        } else {
            // Only warnings are counted here, so a row without a message may still raise milder
            // notices.
            EXPECT_EQ(capture.count(ZT_NFY_WARN), 0u) << what;
        }
        qvDelete(tex);
    }
}

TEST_F(TextureTest, MinificationFilterTable)
{
    // ZTTEX_MIPMAP is a bit that is combined with an interpolation class. In the last row 0x3000 |
    // M appears in the message as 0x3010, and the class it cannot use is replaced by ZTTEX_LINEAR.
    const int M = ZTTEX_MIPMAP;
    const FilterCase cases[] = {
        // Fast without the fast-filter bit: point sampling.
        {0, 2, ZTTEX_FAST, ZTTEX_LINEAR, GL_NEAREST, nullptr},
        // Unset, or fast with the bit: by preference.
        {kNoMipmap, 2, ZTTEX_DEFAULT, ZTTEX_BILINEAR, GL_LINEAR, nullptr},
        {kTrilinearPref, 2, ZTTEX_DEFAULT, ZTTEX_TRILINEAR | M, GL_LINEAR_MIPMAP_LINEAR, nullptr},
        {0, 2, ZTTEX_DEFAULT, ZTTEX_BILINEAR | M, GL_LINEAR_MIPMAP_NEAREST, nullptr},
        {kFast, 2, ZTTEX_FAST, ZTTEX_BILINEAR | M, GL_LINEAR_MIPMAP_NEAREST, nullptr},
        {kFast | kTrilinearPref, 2, ZTTEX_FAST, ZTTEX_TRILINEAR | M, GL_LINEAR_MIPMAP_LINEAR,
         nullptr},
        // Without mipmapping, by interpolation class.
        {0, 2, 0, ZTTEX_POINT, GL_NEAREST, nullptr},
        {0, 2, ZTTEX_POINT, ZTTEX_POINT, GL_NEAREST, nullptr},
        {0, 2, ZTTEX_LINEAR, ZTTEX_LINEAR, GL_LINEAR, nullptr},
        {0, 2, ZTTEX_BILINEAR, ZTTEX_BILINEAR, GL_LINEAR, nullptr},
        {0, 2, ZTTEX_TRILINEAR, ZTTEX_TRILINEAR, GL_LINEAR, nullptr},
        {0, 2, ZTTEX_QUADLINEAR, ZTTEX_QUADLINEAR, GL_LINEAR_MIPMAP_LINEAR,
         "ztTexture::setFilter() - bad min filter 0x10000\n"},
        // Mipmapped under the no-mipmap preference: the class alone.
        {kNoMipmap, 2, ZTTEX_TRILINEAR | M, ZTTEX_TRILINEAR | M, GL_LINEAR, nullptr},
        {kNoMipmap, 2, M, M | ZTTEX_POINT, GL_NEAREST, nullptr},
        // Mipmapped.
        {kFast, 2, M, M | ZTTEX_TRILINEAR, GL_LINEAR_MIPMAP_LINEAR, nullptr},
        {0, 2, M, M | ZTTEX_LINEAR, GL_NEAREST_MIPMAP_LINEAR, nullptr},
        {0, 2, ZTTEX_POINT | M, ZTTEX_POINT | M, GL_NEAREST_MIPMAP_NEAREST, nullptr},
        {0, 2, ZTTEX_MIPMAP_LINEAR, ZTTEX_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_LINEAR, nullptr},
        {0, 2, ZTTEX_BILINEAR | M, ZTTEX_BILINEAR | M, GL_LINEAR_MIPMAP_NEAREST, nullptr},
        {0, 2, ZTTEX_TRILINEAR | M, ZTTEX_TRILINEAR | M, GL_LINEAR_MIPMAP_LINEAR, nullptr},
        {0, 2, ZTTEX_QUADLINEAR | M, ZTTEX_QUADLINEAR | M, GL_LINEAR_MIPMAP_LINEAR, nullptr},
        {0, 2, 0x3000 | M, 0x3000 | M | ZTTEX_LINEAR, GL_NEAREST_MIPMAP_LINEAR,
         "ztTexture::setFilter() - bad MIPMAP min filter 0x3010. Using ZTTEX_MIPMAP_LINEAR.\n"},
    };
    // Passing true reads minFilter and glMinFilter, matching selector 2 in every row.
    checkFilterCases(cases, sizeof cases / sizeof cases[0], true);
}

TEST_F(TextureTest, MagnificationFilterTable)
{
    // Sharpen and detail are combined with an interpolation class and need their feature bit.
    // Selector 1 sets the whole filter, whose effective token carries the component bits 0xc,
    // while 5 and 9 set one component each and carry 0x4 or 0x8.
    const int S = ZTTEX_SHARPEN, D = ZTTEX_DETAIL;
    const FilterCase cases[] = {
        {0, 1, ZTTEX_DEFAULT, ZTTEX_BILINEAR, GL_LINEAR, nullptr},
        {0, 1, 0, 0, GL_NEAREST, nullptr},
        {0, 1, ZTTEX_POINT, ZTTEX_POINT, GL_NEAREST, nullptr},
        {0, 1, ZTTEX_LINEAR, ZTTEX_LINEAR, GL_LINEAR, nullptr},
        {0, 1, ZTTEX_BILINEAR, ZTTEX_BILINEAR, GL_LINEAR, nullptr},
        {0, 1, ZTTEX_TRILINEAR, ZTTEX_TRILINEAR, GL_LINEAR, nullptr},
        {0, 1, ZTTEX_QUADLINEAR, ZTTEX_QUADLINEAR, GL_LINEAR,
         "ztTexture::setFilter() - bad max filter 0x10000\n"},
        // Sharpen and detail fall back to bilinear without their feature.
        {0, 1, S | ZTTEX_LINEAR, ZTTEX_BILINEAR, GL_LINEAR, nullptr},
        {0, 1, D, ZTTEX_BILINEAR, GL_LINEAR, nullptr},
        {kSharpen, 1, S, S | 0x202c, 0x80AD, nullptr},
        {kSharpen, 1, S | ZTTEX_BILINEAR, S | ZTTEX_BILINEAR | 0x202c, 0x80AD,
         "ztTexture::setFilter() - only LINEAR interpolation supported for sharpen magfilter"},
        {kDetail, 1, D | ZTTEX_LINEAR, D | 0x204c, 0x8097, nullptr},
        {kDetail, 1, D | ZTTEX_POINT, D | ZTTEX_POINT | 0x204c, 0x8097,
         "ztTexture::setFilter() - only LINEAR interpolation supported for detail magfilter"},
        // Split filters: one component, or both when the other has it.
        {kSharpen, 5, S, 0x2020 | 0x4, 0x80AE, nullptr},
        {kSharpen, 9, S, 0x2020 | 0x8, 0x80AF, nullptr},
        {kDetail, 5, D | 0x200, 0x2040 | 0x4 | 0x200, 0x8098, nullptr},
        {kDetail, 9, D, 0x2040 | 0x8, 0x8099, nullptr},
        // Without the feature nothing but the request changes.
        {0, 5, S, ZTTEX_BILINEAR, GL_LINEAR, nullptr},
        {0, 9, D, ZTTEX_BILINEAR, GL_LINEAR, nullptr},
        {kSharpen | kDetail, 9, ZTTEX_LINEAR, ZTTEX_BILINEAR, GL_LINEAR, nullptr},
    };
    // Passing false reads magFilter and glMagFilter for selectors 1, 5 and 9.
    checkFilterCases(cases, sizeof cases / sizeof cases[0], false);

    // Both components of a split sharpen filter make the whole filter.
    zttest::setTexFeatures(kSharpen | kDetail | kDetailAdd);
    // One texture goes through a chain of split settings, so each expectation depends on the calls
    // before it. A gives 0x4 and B adds 0x8, and the two together resolve to the same GL filter as
    // a whole sharpen request.
    ztTexture *tex = ztNewTex(NULL);
    tex->setFilter(ZTTEX_MAGFILTER_A, ZTTEX_SHARPEN);
    tex->setFilter(ZTTEX_MAGFILTER_B, ZTTEX_SHARPEN);
    EXPECT_EQ(tex->magFilter, 0x2020 | 0xc);
    EXPECT_EQ(tex->glMagFilter, 0x80AD);
    // Unsetting B drops its component.
    tex->setFilter(ZTTEX_MAGFILTER_B, ZTTEX_DEFAULT);
    EXPECT_EQ(tex->magFilter, 0x2020 | 0x4);
    // A detail component replaces a sharpen one rather than joining it.
    tex->setFilter(ZTTEX_MAGFILTER_A, ZTTEX_DETAIL);
    EXPECT_EQ(tex->magFilter, 0x2040 | 0x4);
    EXPECT_EQ(tex->detailCombine, GL_ADD); // from the bits 0x300 of the sharpen token
    tex->setFilter(ZTTEX_MAGFILTER_B, ZTTEX_DETAIL | 0x200);
    // A already holds a detail component, so B joins it: 0x4 and 0x8 make 0xc, the 0x200 of this
    // token is kept, and the GL filter becomes the one for whole detail.
    EXPECT_EQ(tex->magFilter, 0x2040 | 0xc | 0x200);
    EXPECT_EQ(tex->glMagFilter, 0x8097);
    qvDelete(tex);

    // The detail combine mode: 0 or 0x100 by the GL_ADD feature, 0x200
    // GL_ADD, 0x300 leaves it.
    struct Combine {
        // One row of the combine table: the feature word, the bits joined to the detail token, the
        // mode before the call and the mode after it.
        int features, bits, before, expected;
    } combines[] = {
        {kDetail, 0, ZTTEX_DEFAULT, GL_MODULATE},
        {kDetail | kDetailAdd, 0x100, ZTTEX_DEFAULT, GL_ADD},
        {kDetail, 0x200, ZTTEX_DEFAULT, GL_ADD},
        {kDetail, 0x300, GL_MODULATE, GL_MODULATE},
    };
    for (const Combine &c : combines) {
        zttest::setTexFeatures(c.features);
        ztTexture *t = ztNewTex(NULL);
        // Written straight into the field, so that the 0x300 row has a known mode to keep.
        t->detailCombine = c.before;
        t->setFilter(ZTTEX_MAGFILTER, ZTTEX_DETAIL | c.bits);
        EXPECT_EQ(t->detailCombine, c.expected) << std::hex << c.features << " " << c.bits;
        qvDelete(t);
    }

    NotifyCapture capture;
    tex = ztNewTex(NULL);
    // 3 is not a filter selector, and neither is 4 below; the setter only reports it, while the
    // getter also answers -1.
    tex->setFilter(3, 0);
    EXPECT_TRUE(capture.has("ztTexture::setFilter() - bad filter 0x3\n"));
    EXPECT_EQ(tex->getFilter(4), -1);
    EXPECT_TRUE(capture.has("ztTexture::getFilter() - bad filter 4\n"));
    qvDelete(tex);
}

TEST_F(TextureTest, ChangesThatMustFormatAgainAdvanceTheChangeCount)
{
    NotifyCapture quiet;
    unsigned int img[16] = {};
    ztTexture *detail = ztNewTex(NULL);
    // The steps run in this order on one texture, and several rely on an earlier one. Setting all
    // wraps to GL_CLAMP counts the second time only because the step before it set t back to
    // GL_REPEAT. Setting a load image counts while the base load mode is 0, but not after the
    // later step that sets it to 1.
    struct Step {
        const char *what;
        std::function<void(ztTexture *)> call;
        bool bumps;
    } steps[] = {
        {"setImage", [&](ztTexture *t) { t->setImage(img, 3, 4, 4, 1); }, true},
        {"minification", [](ztTexture *t) { t->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT); }, true},
        {"same minification", [](ztTexture *t) { t->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT); },
         false},
        {"magnification", [](ztTexture *t) { t->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT); },
         true},
        {"wrap all", [](ztTexture *t) { t->setRepeat(ZTTEX_WRAP, GL_CLAMP); }, true},
        {"same wrap", [](ztTexture *t) { t->setRepeat(ZTTEX_WRAP, GL_CLAMP); }, false},
        {"wrap t", [](ztTexture *t) { t->setRepeat(GL_TEXTURE_WRAP_T, GL_REPEAT); }, true},
        {"wrap all again", [](ztTexture *t) { t->setRepeat(ZTTEX_WRAP, GL_CLAMP); }, true},
        {"same format", [](ztTexture *t) { t->setFormat(ZTTEX_EXTERNAL_TYPE, GL_UNSIGNED_BYTE); },
         false},
        {"format", [](ztTexture *t) { t->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8); }, true},
        {"external format", [](ztTexture *t) { t->setFormat(ZTTEX_EXTERNAL_FORMAT, GL_RGB); },
         true},
        {"border colour", [](ztTexture *t) { t->setBorderColor(ztVec4(1, 0, 0, 1)); }, true},
        {"border type", [](ztTexture *t) { t->setBorderType(2); }, true},
        {"same border type", [](ztTexture *t) { t->setBorderType(2); }, false},
        {"spline", [](ztTexture *t) { t->setSpline(2, NULL, 0.5f); }, true},
        {"detail", [&](ztTexture *t) { t->setDetail(-3, detail); }, true},
        {"same detail", [&](ztTexture *t) { t->setDetail(-3, detail); }, false},
        {"level", [&](ztTexture *t) { t->setLevel(2, detail); }, true},
        {"free image", [](ztTexture *t) { t->freeImage(); }, true},
        {"load image", [&](ztTexture *t) { t->setLoadImage(img); }, true},
        {"frame", [](ztTexture *t) { t->setFrame(2.0f); }, false},
        {"load size", [](ztTexture *t) { t->setLoadSize(2, 2); }, false},
        {"load origin", [](ztTexture *t) { t->setLoadOrigin(1, 2, 2); }, false},
        {"load mode 4", [](ztTexture *t) { t->setLoadMode(ZTTEX_LOAD_MODE4, 9); }, false},
        {"LOD range", [](ztTexture *t) { t->setLODRange(0, 4); }, false},
        {"base load mode", [](ztTexture *t) { t->setLoadMode(ZTTEX_LOAD_BASE, 1); }, true},
        {"load image with base loads", [&](ztTexture *t) { t->setLoadImage(NULL); }, false},
    };
    ztTexture *tex = ztNewTex(NULL);
    for (const Step &s : steps) {
        int before = tex->changeCount;
        s.call(tex);
        // Only whether the count moved is checked, not by how much, since one setter may touch
        // several settings.
        EXPECT_EQ(tex->changeCount != before, s.bumps) << s.what;
    }
    qvDelete(tex);
    qvDelete(detail);
}

TEST_F(TextureTest, ImageSizesAndReferences)
{
    NotifyCapture capture;
    unsigned int *a = (unsigned int *)ztMalloc(64, NULL);
    unsigned int *b = (unsigned int *)ztMalloc(64, NULL);
    unsigned int *load = (unsigned int *)ztMalloc(64, NULL);
    // With a reference of its own, the test can still read a's count after the texture has let go
    // of it.
    ztRef(a); // the test keeps a
    ztTexture *tex = ztNewTex(NULL);
    // A depth of 0 or below is stored as 1, so the three calls all read back as one slice.
    for (int r : {0, 1, -3}) {
        tex->setImage(a, 4, 2, 2, r);
        int rr = 0;
        tex->getImage(NULL, NULL, NULL, NULL, &rr);
        EXPECT_EQ(rr, 1) << r;
    }
    // One reference is the test's and one the texture's: setting the same block three times must
    // not add up.
    EXPECT_EQ(ztGetRef(a), 2);
    // No load image has been set, so the effective one is the image itself.
    EXPECT_EQ(tex->effLoadImage, a);

    zttest::setTexFeatures(zttest::driverTexFeatures() & ~k3D);
    tex->setImage(a, 4, 2, 2, 1); // one slice is no 3-D texture
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 0u);
    tex->setImage(b, 4, 2, 2, 2);
    // The warning does not refuse the image: b and its depth of 2 are stored, as the getter shows
    // next.
    EXPECT_TRUE(capture.has("ztTexture::setImage() - 3D textures are not supported on this hw "
                            "platform."));
    unsigned int *img = NULL;
    int comps = 0, s = 0, t = 0, r = 0;
    tex->getImage(&img, &comps, &s, &t, &r);
    EXPECT_EQ(img, b);
    EXPECT_EQ(comps, 4);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(ztGetRef(a), 1); // released
    EXPECT_EQ(ztGetRef(b), 1);

    // The load image is held while the load source is the image, and
    // released by the destructor; the effective load image follows it.
    tex->setLoadImage(load);
    // ztMalloc gives a block with no references, so the 1 is the texture's own.
    EXPECT_EQ(ztGetRef(load), 1);
    EXPECT_EQ(tex->effLoadImage, load);
    tex->setName("bricks");
    EXPECT_STREQ(tex->getName(), "bricks");
    qvDelete(tex); // frees b, load and the name: the leak checker watches
    EXPECT_EQ(ztGetRef(a), 1);
    ztUnref(a);
    qvDelete(a);

    // With another load source the load image belongs to its owner.
    unsigned int *other = (unsigned int *)ztMalloc(64, NULL);
    tex = ztNewTex(NULL);
    // The load source is changed before the load image is set, because it decides whether the
    // texture takes a reference.
    tex->setLoadMode(ZTTEX_LOAD_SOURCE, 2);
    tex->setLoadImage(other);
    EXPECT_EQ(ztGetRef(other), 0);
    tex->setLoadImage(NULL);
    // This texture has no image either, so clearing the load image leaves nothing to fall back on.
    EXPECT_EQ(tex->effLoadImage, nullptr);
    qvDelete(tex);
    // The texture took no reference, so the block outlives it and the test frees it.
    qvDelete(other);
}

TEST_F(TextureTest, BorderDetailAndLevels)
{
    NotifyCapture capture;
    ztTexture *tex = ztNewTex(NULL);
    tex->setBorderType(2);
    // The border width follows the type: type 2 gives a border of 1 and type 1 gives none. Type 3
    // is refused and leaves the type at 1.
    EXPECT_EQ(tex->borderWidth, 1);
    tex->setBorderType(1);
    EXPECT_EQ(tex->getBorderType(), 1);
    EXPECT_EQ(tex->borderWidth, 0);
    tex->setBorderType(3);
    EXPECT_TRUE(capture.has("ztTexture::setBorderType() - bad type token 3"));
    EXPECT_EQ(tex->getBorderType(), 1);
    ztVec4 color(0.25f, 0.5f, 0.75f, 1.0f), back;
    ztTexBorderColor(tex, &color);
    ztGetTexBorderColor(tex, &back);
    EXPECT_TRUE(back == color);

    // Detail: a positive level is negated with a notice; setLevel with a
    // level of 0 or below sets the detail texture without one.
    ztTexture *d1 = ztNewTex(NULL), *d2 = ztNewTex(NULL), *l3 = ztNewTex(NULL);
    capture.clear();
    tex->setDetail(4, d1);
    EXPECT_TRUE(capture.has("ztTexture::setDetail() - magnification level should be "
                            "negative."));
    int level = 0;
    ztTexture *d = NULL;
    tex->getDetail(&level, &d);
    // The magnification level 4 is stored as -4.
    EXPECT_EQ(level, -4);
    EXPECT_EQ(d, d1);
    EXPECT_EQ(ztGetRef(d1), 1);
    capture.clear();
    tex->setLevel(-2, d2);
    EXPECT_EQ(capture.messages().size(), 0u);
    EXPECT_EQ(tex->getDetailTex(), d2);
    // The detail texture is answered for its own level, -2, and for ZTTEX_DEFAULT alike.
    EXPECT_EQ(tex->getLevel(-2), d2);
    EXPECT_EQ(tex->getLevel(ZTTEX_DEFAULT), d2);
    // Replacing the detail texture drops the reference on the old one without destroying it, so
    // the test still deletes d1 itself.
    EXPECT_EQ(ztGetRef(d1), 0);
    // A positive level goes into both level lists.
    tex->setLevel(3, l3);
    EXPECT_EQ(tex->getLevel(3), l3);
    EXPECT_EQ(tex->levelsToLoad->get(3), l3);
    // Slots below the one that was set are empty, and a level beyond the end of the list, such as
    // 11, also reads as null.
    EXPECT_EQ(tex->getLevel(2), nullptr);
    EXPECT_EQ(tex->getLevel(11), nullptr);
    EXPECT_NE(tex->stateFlags & ZTTEX_STATE_LEVELS_CHANGED, 0u);
    // The level texture stays the application's: no reference is taken.
    EXPECT_EQ(ztGetRef(l3), 0);
    tex->setLevel(3, NULL);
    EXPECT_EQ(tex->getLevel(3), nullptr);
    qvDelete(d1);
    qvDelete(l3);

    // With the detail feature a new detail texture is marked as one, and
    // clearing it resets the magnification filter.
    zttest::setTexFeatures(kDetail);
    ztTexture *tex2 = ztNewTex(NULL), *d3 = ztNewTex(NULL);
    // The filter is set before the count is read, so that attaching the detail texture can count
    // only once, for its level.
    tex2->setFilter(ZTTEX_MAGFILTER, ZTTEX_DETAIL);
    int before = tex2->changeCount;
    tex2->setDetail(-1, d3);
    EXPECT_NE(d3->modeFlags & ZTTEX_MODE_IS_DETAIL, 0u);
    EXPECT_EQ(tex2->changeCount, before + 1); // the level changed; the filter has DETAIL
    tex2->setDetail(-1, NULL);
    // Clearing the detail texture takes the detail filter away with it, which the next step needs
    // as its starting point.
    EXPECT_EQ(tex2->magFilter, ZTTEX_BILINEAR);
    EXPECT_EQ(tex2->getDetailTex(), nullptr);
    // A filter without detail must be formatted again for a new detail
    // texture, the level unchanged.
    before = tex2->changeCount;
    tex2->setDetail(-1, ztNewTex(NULL));
    // The level was already -1, so this one step comes from the filter, which has no detail in it
    // now.
    EXPECT_EQ(tex2->changeCount, before + 1);

    capture.clear();
    tex2->setDetailTexTile(0, 0, 8, 0, 0);
    EXPECT_TRUE(capture.has("ztDetailTexTile() obsolete -- use ztDetailTex."));
    tex2->getDetail(&level, NULL);
    // The 8 comes back as level 3, 8 being 2 to the power 3. Unlike a level given to setDetail, it
    // is not negated.
    EXPECT_EQ(level, 3);
    tex2->getDetailTexTile(NULL, NULL, NULL, NULL, NULL);
    EXPECT_TRUE(capture.has("ztGetDetailTexTile() not supported in OpenGL."));
    qvDelete(tex2);
    qvDelete(tex);
}

TEST_F(TextureTest, Splines)
{
    NotifyCapture capture;
    ztTexture *tex = ztNewTex(NULL);
    // Old style (a positive x): points mirrored, kind 3 heights halved, the
    // current clamp (the fourth given height for -1) halved, one notice.
    ztVec2 old[4] = {ztVec2(0, 0), ztVec2(1, 0.5f), ztVec2(2, 1), ztVec2(4, 3)};
    // Worked through: the clamp of -1 takes the fourth height, 3, and halves it to 1.5; the fourth
    // point (4, 3) is stored as (-4, 1.5), and the second height 0.5 becomes 0.25.
    tex->setSpline(3, old, -1.0f);
    EXPECT_EQ(capture.messages().size(), 1u);
    EXPECT_TRUE(capture.has("Ondra GL spline specification is obsolete - use OpenGL style"));
    EXPECT_EQ(tex->splineClamp, 1.5f);
    EXPECT_EQ(tex->spline3[3].vec[0], -4.0f);
    EXPECT_EQ(tex->spline3[3].vec[1], 1.5f);
    EXPECT_EQ(tex->spline3[1].vec[1], 0.25f);
    ztVec2 back[4];
    float clamp = 0;
    tex->getSpline(3, back, &clamp);
    EXPECT_EQ(clamp, -1.0f); // as given
    // The getter answers the points as the caller gave them, while spline3 holds the converted
    // ones.
    EXPECT_TRUE(back[1] == old[1]);
    // Kind 2 old style keeps heights; unset clamps give 0 for kind 2.
    tex->setSpline(2, old, 32767.0f);
    EXPECT_EQ(tex->spline2[2].vec[0], -2.0f);
    EXPECT_EQ(tex->spline2[2].vec[1], 1.0f);
    // Both kinds share one splineClamp, so this call replaces the 1.5 that the kind 3 spline had
    // left there.
    EXPECT_EQ(tex->splineClamp, 0.0f);
    // New style: stored as given, clamp as given.
    capture.clear();
    // The x values are zero or negative, which marks these points as new style, so they are not
    // mirrored and no notice is raised.
    ztVec2 fresh[4] = {ztVec2(0, 0), ztVec2(-1, 0.5f), ztVec2(-2, 1), ztVec2(-3, 2)};
    tex->setSpline(2, fresh, 0.75f);
    EXPECT_EQ(capture.messages().size(), 0u);
    EXPECT_EQ(tex->splineClamp, 0.75f);
    EXPECT_EQ(tex->spline2[3].vec[0], -3.0f);
    // Without points a kind-3 unset clamp takes the fourth height in use.
    tex->setSpline(3, NULL, -1.0f);
    // The kind 3 points from the first call are still stored after the two kind 2 calls, and their
    // fourth height is 1.5.
    EXPECT_EQ(tex->splineClamp, 1.5f);
    // Only kinds 2 and 3 exist; the setter and the getter each report another kind.
    tex->setSpline(4, fresh, 0);
    EXPECT_TRUE(capture.has("ztTexture::setSpline() - bad spline type 4."));
    tex->getSpline(1, back, &clamp);
    EXPECT_TRUE(capture.has("ztTexture::getSpline() - bad spline type 1."));
    qvDelete(tex);
}

TEST_F(TextureTest, LoadModesOriginsAndSizes)
{
    // Without the subload bit, each setting that needs subloads must raise its notice, whatever
    // the driver reports.
    zttest::setTexFeatures(zttest::driverTexFeatures() & ~kSubload);
    NotifyCapture capture;
    ztTexture *tex = ztNewTex(NULL);
    // One row sets a load mode and gives the value read back, the state of the subload format and
    // the notice expected. A null message is not checked for silence here.
    struct Case {
        int mode, value, answer;
        bool subload;
        const char *message;
    } cases[] = {
        {ZTTEX_LOAD_LIST, 1, 1, false, nullptr},
        {ZTTEX_LOAD_LIST, 2, 2, true,
         "ztTexture::subload() not supported on this graphics hardware."},
        {ZTTEX_LOAD_LIST, ZTTEX_DEFAULT, 0, true, nullptr},
        {ZTTEX_LOAD_LIST, 3, 0, true,
         "ztTexture::setLoadMode() - unknown value 0x3 for mode ZTTEX_LOAD_LIST\n."},
        {ZTTEX_LOAD_BASE, 1, 1, true, nullptr},
        {ZTTEX_LOAD_BASE, 0, 0, true, nullptr},
        {ZTTEX_LOAD_BASE, 7, 0, true,
         "ztTexture::setLoadMode() - unknown value 0x7 for mode ZTTEX_LOAD_BASE\n."},
        {ZTTEX_LOAD_SOURCE, 4, 4, true,
         "ztTexture::subload() not supported on this graphics hardware - can't do non-image "
         "load source."},
        {ZTTEX_LOAD_SOURCE, 0, 0, true, nullptr},
        {ZTTEX_LOAD_SOURCE, 5, 0, true,
         "ztTexture::setLoadMode() - unknown value 0x5 for mode ZTTEX_LOAD_SOURCE\n."},
        {ZTTEX_LOAD_MODE4, 0x1234, 0x1234, true, nullptr},
    };
    // The rows share one texture, so their order matters. List mode 2 switches the subload format
    // on, and it stays on when the mode goes back to its default. A refused value such as 3 keeps
    // the value of the row before, which is 0.
    for (const Case &c : cases) {
        capture.clear();
        tex->setLoadMode(c.mode, c.value);
        EXPECT_EQ(tex->getLoadMode(c.mode), c.answer) << c.mode << " " << c.value;
        EXPECT_EQ(tex->getFormat(ZTTEX_SUBLOAD_FORMAT), c.subload ? 1 : 0)
            << c.mode << " " << c.value;
        if (c.message) {
            EXPECT_TRUE(capture.has(c.message)) << c.message;
        }
    }
    capture.clear();
    tex->setLoadMode(9, 1);
    EXPECT_TRUE(capture.has("ztTexture::setLoadMode() - unknown mode 9."));
    EXPECT_EQ(tex->getLoadMode(9), 0);
    EXPECT_TRUE(capture.has("ztTexture::getLoadMode() - unknown attr 9."));

    tex->setLoadOrigin(0, 3, 4);
    tex->setLoadOrigin(1, 5, 6);
    int s = 0, t = 0;
    tex->getLoadOrigin(0, &s, &t);
    // The two values are packed into one number, so 3 and 4 must give 34; the second origin must
    // not have overwritten the first.
    EXPECT_EQ(s * 10 + t, 34);
    tex->getLoadOrigin(1, &s, NULL);
    EXPECT_EQ(s, 5);
    capture.clear();
    // There are only targets 0 and 1.
    tex->setLoadOrigin(2, 0, 0);
    EXPECT_TRUE(capture.has("ztTexture::loadOrigin() - unknown target 2."));

    // Load sizes: stored per axis only when within the image; both 0 set
    // the zero-load flag.
    unsigned int img[64] = {};
    // The image is 8 by 4, and these are the limits for the load sizes below.
    tex->setImage(img, 4, 8, 4, 1);
    tex->setLoadSize(0, 0);
    EXPECT_NE(tex->modeFlags & ZTTEX_MODE_ZERO_LOAD, 0u);
    tex->setLoadSize(16, 2);
    tex->getLoadSize(&s, &t);
    // 16 is wider than the image's 8, so s keeps the 0 from the call before, while 2 fits and is
    // stored. With one axis no longer 0, the zero-load flag is cleared.
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(tex->modeFlags & ZTTEX_MODE_ZERO_LOAD, 0u);
    tex->setLoadSize(8, 4); // the whole image
    tex->getLoadSize(&s, &t);
    EXPECT_EQ(s * 10 + t, 84);
    qvDelete(tex);
}

TEST_F(TextureTest, OwnLODRangeAndBias)
{
    NotifyCapture capture;
    ztTexture *tex = ztNewTex(NULL);
    // A range with one limit unset is taken as unset altogether, so the 5 is dropped as well.
    tex->setLODRange(32767.0f, 5.0f);
    EXPECT_TRUE(capture.has("ztTexture::setLODRange - only one value was ZTTEX_DEFAULT - "
                            "resetting both min and max."));
    float lo = 0, hi = 0;
    tex->getLODRange(&lo, &hi);
    EXPECT_EQ(lo, 32767.0f);
    EXPECT_EQ(hi, 32767.0f);
    // The call creates the texture's own LOD object even though both limits end up unset, and that
    // object resolves them to -1000 and 1000.
    ASSERT_NE(tex->getLOD(), nullptr);
    tex->getLOD()->getRange(&lo, &hi);
    EXPECT_EQ(lo, -1000.0f);
    EXPECT_EQ(hi, 1000.0f);
    tex->setLODRange(1.0f, 6.0f);
    ztGetTexLODRange(tex, &lo, &hi);
    EXPECT_EQ(lo, 1.0f);
    EXPECT_EQ(hi, 6.0f);
    // The flag marks a range that was really set; giving both limits as 32767 at the end clears it
    // again.
    EXPECT_NE(tex->modeFlags & ZTTEX_MODE_OWN_RANGE, 0u);

    float b[3] = {};
    tex->getLODBias(&b[0], &b[1], &b[2]);
    EXPECT_EQ(b[1], 32767.0f);
    // As with the range, one unset value among the three resets all of them, so the flag for an
    // own bias stays clear.
    tex->setLODBias(0.5f, 32767.0f, 1.0f);
    EXPECT_TRUE(capture.has("ztTexture::setLODBias - only one value was ZTTEX_DEFAULT - "
                            "resetting all bias values."));
    EXPECT_EQ(tex->modeFlags & ZTTEX_MODE_OWN_BIAS, 0u);
    tex->setLODBias(0.5f, -1.0f, 2.0f);
    tex->getLODBias(&b[0], &b[1], &b[2]);
    EXPECT_EQ(b[0], 0.5f);
    EXPECT_EQ(b[1], -1.0f);
    EXPECT_EQ(b[2], 2.0f);
    tex->setLODRange(32767.0f, 32767.0f);
    EXPECT_EQ(tex->modeFlags & ZTTEX_MODE_OWN_RANGE, 0u);
    qvDelete(tex);
}

TEST_F(TextureTest, MemoryEstimatesAreSixtyFourBit)
{
    unsigned int img[4] = {};
    // One row gives the image, the requested format and the filter, then the bytes per texel, the
    // memory in use, the load size of level 0 and the load size of all levels.
    struct Case {
        int features, components, format, s, t, r, minFilter;
        int texel;
        long long mem, load, loadAll;
    } cases[] = {
        // 3 x 5 pads to 4 x 8; mipmapping adds a third.
        {kSized, 3, ZTTEX_DEFAULT, 3, 5, 1, ZTTEX_BILINEAR, 2, 64, 64, 64},
        {kSized, 3, ZTTEX_DEFAULT, 3, 5, 1, ZTTEX_MIPMAP_LINEAR, 2, 85, 64, 85},
        {kSized, 4, GL_RGBA8, 4, 4, 1, ZTTEX_BILINEAR, 4, 64, 64, 64},
        {kSized, 1, GL_LUMINANCE8_ALPHA8, 4, 4, 1, ZTTEX_BILINEAR, 2, 32, 16, 16},
        {kSized, 3, GL_RGB12, 4, 4, 1, ZTTEX_BILINEAR, 6, 96, 72, 72},
        {kSized, 4, GL_RGBA12, 4, 4, 2, ZTTEX_BILINEAR, 6, 192, 96, 96},
        {kSized, 4, GL_RGB5_A1, 4, 4, 1, ZTTEX_BILINEAR, 2, 64, 64, 64},
        // Sizes far beyond 32 bits.
        {kSized, 4, GL_RGBA8, 65536, 65536, 1, ZTTEX_BILINEAR, 4, 17179869184LL,
         17179869184LL, 17179869184LL},
        // Beyond 63 bits the estimates stay at the largest value.
        {kSized, 4, GL_RGBA8, INT_MAX, INT_MAX, 1, ZTTEX_BILINEAR, 4, LLONG_MAX, LLONG_MAX,
         LLONG_MAX},
    };
    // The first row pads 3 x 5 to 4 x 8, so 32 texels of 2 bytes make 64. With mipmaps, 64 * 4 / 3
    // is cut to 85, which also shows in the load of all levels. For 65536 x 65536 at 4 bytes the
    // result is 2 to the power 34.
    for (const Case &c : cases) {
        zttest::setTexFeatures(c.features);
        ztTexture *tex = ztNewTex(NULL);
        tex->setImage(img, c.components, c.s, c.t, c.r);
        tex->setFormat(ZTTEX_INTERNAL_FORMAT, c.format);
        tex->setFilter(ZTTEX_MINFILTER, c.minFilter);
        std::string what = std::to_string(c.format) + " " + std::to_string(c.s) + "x" +
                           std::to_string(c.t);
        EXPECT_EQ(tex->qv_getTexelSize(), c.texel) << what;
        EXPECT_EQ(tex->qv_getMemUse(), c.mem) << what;
        // The load size can be smaller than the memory in use: one component stored as
        // GL_LUMINANCE8_ALPHA8 takes 2 bytes per texel in memory, 32 in all, but loads only 16.
        EXPECT_EQ(tex->qv_calcTexLoadSize(c.s, c.t, c.r, 0), c.load) << what;
        EXPECT_EQ(tex->qv_calcTexLoadSize(c.s, c.t, c.r, ZTTEX_LEVEL_ALL), c.loadAll) << what;
        qvDelete(tex);
    }
    // Zero counts as 1, and an exact power of two answers itself. Just above 2 to the power 30 the
    // answer is 2 to the power 31, which a signed 32-bit result could not hold.
    EXPECT_EQ(ztTexture::nextPowerOfTwo(0), 1);
    EXPECT_EQ(ztTexture::nextPowerOfTwo(1), 1);
    EXPECT_EQ(ztTexture::nextPowerOfTwo(3), 4);
    EXPECT_EQ(ztTexture::nextPowerOfTwo(4), 4);
    EXPECT_EQ(ztTexture::nextPowerOfTwo(0x40000001LL), 0x80000000LL);
    EXPECT_EQ(ztTexture::nextPowerOfTwo(1LL << 62), 1LL << 62);
    EXPECT_EQ(ztTexture::nextPowerOfTwo(LLONG_MAX), 1LL << 62); // the largest there is
}

TEST_F(TextureTest, CopyAndCompare)
{
    NotifyCapture quiet;
    unsigned int *img = (unsigned int *)ztMalloc(64, NULL);
    ztList *frames = ztNewList(ZTLIST_ELT_SIZE, 2, NULL);
    ztTexture *src = ztNewTex(NULL), *dst = ztNewTex(NULL), *detail = ztNewTex(NULL),
              *lvl = ztNewTex(NULL);
    src->setImage(img, 3, 4, 4, 1);
    src->setName("grass");
    src->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT);
    src->setRepeat(GL_TEXTURE_WRAP_S, GL_CLAMP);
    src->setDetail(-2, detail);
    src->setList(frames);
    src->setLevel(1, lvl);
    src->setLODRange(0, 3);
    unsigned int *loadImg = (unsigned int *)ztMalloc(64, NULL);
    src->setLoadImage(loadImg);
    // The destination gets a bias of its own before the copy, so the test can tell whether its LOD
    // object and flags survive.
    dst->setLODBias(1, 1, 1);
    ztTexLOD *dstLOD = dst->getLOD();

    EXPECT_NE(src->compare(dst), 0);
    int before = dst->changeCount;
    ASSERT_EQ(dst->copy(src), 1);
    EXPECT_GT(dst->changeCount, before);
    EXPECT_EQ(dst->image, img);
    EXPECT_STREQ(dst->getName(), "grass");
    EXPECT_EQ(dst->getLevel(1), lvl);
    // Each texture has its own level lists, although both point at the same level texture. Sharing
    // the list objects would let a setLevel on one show up in the other.
    EXPECT_NE(dst->levelTexs, src->levelTexs); // its own lists
    // One reference each for the source and the copy; the image, detail texture and texture list
    // follow the same rule.
    EXPECT_EQ(ztGetRef(img), 2);
    EXPECT_EQ(ztGetRef(detail), 2);
    EXPECT_EQ(ztGetRef(frames), 2);
    EXPECT_EQ(ztGetRef(lvl), 0); // the application's level, held by neither
    EXPECT_EQ(dst->levelsToLoad->get(1), lvl);
    // The load image is held by each (the leak checker and ASan watch
    // both releases).
    EXPECT_EQ(dst->getLoadImage(), loadImg);
    EXPECT_EQ(ztGetRef(loadImg), 2);
    // Its own GL id and LOD object, and the LOD flags that go with it.
    EXPECT_NE(dst->glId, src->glId);
    EXPECT_EQ(dst->getLOD(), dstLOD);
    // The copy keeps its own bias flag and does not take the source's range flag, because the
    // range itself stayed behind in the source's LOD object.
    EXPECT_NE(dst->modeFlags & ZTTEX_MODE_OWN_BIAS, 0u);
    EXPECT_EQ(dst->modeFlags & ZTTEX_MODE_OWN_RANGE, 0u);
    float b = 0;
    dst->getLODBias(&b, NULL, NULL);
    EXPECT_EQ(b, 1.0f);
    // Equal apart from the LOD flags (compared with the mode flags).
    dst->modeFlags = src->modeFlags;
    EXPECT_EQ(src->compare(dst), 0);
    // Copying a texture onto itself must not drop a reference before taking it again, or the image
    // could be freed on the way.
    EXPECT_EQ(dst->copy(dst), 1); // a copy from itself keeps every reference
    EXPECT_EQ(ztGetRef(img), 2);
    EXPECT_EQ(dst->getLevel(1), lvl);

    // Each setting decides, in order; smaller first except the border
    // colour and the spline-2 points, larger first.
    struct Diff {
        // One row changes a single setting on an otherwise equal copy and gives the sign that must
        // result. The two spline rows write the fields directly, so the conversion and the clamp
        // of setSpline play no part.
        const char *what;
        std::function<void(ztTexture *)> change;
        int expected; // compare(changed, original)
    } diffs[] = {
        {"no name", [](ztTexture *t) { t->setName(NULL); }, 1},
        {"later name", [](ztTexture *t) { t->setName("zz"); }, 1},
        {"smaller s", [&](ztTexture *t) { t->setImage(img, 3, 2, 4, 1); }, -1},
        {"more components", [&](ztTexture *t) { t->setImage(img, 4, 4, 4, 1); }, 1},
        {"wrap", [](ztTexture *t) { t->setRepeat(GL_TEXTURE_WRAP_R, GL_CLAMP); }, -1},
        {"border colour", [](ztTexture *t) { t->setBorderColor(ztVec4(1, 0, 0, 0)); }, -1},
        {"spline 2", [](ztTexture *t) { t->spline2[1].vec[1] = 9.0f; }, -1},
        {"spline 3", [](ztTexture *t) { t->spline3[1].vec[1] = 9.0f; }, 1},
        {"frame", [](ztTexture *t) { t->setFrame(3.0f); }, 1},
        {"no detail", [](ztTexture *t) { t->setDetail(-2, NULL); }, -1},
        {"no load image", [](ztTexture *t) { t->setLoadImage(NULL); }, -1},
        {"more levels", [&](ztTexture *t) { t->setLevel(3, lvl); }, 1},
    };
    for (const Diff &d : diffs) {
        ztTexture *c = ztNewTex(NULL);
        c->copy(src);
        // copy() leaves the LOD flags alone, and the source has its own range flag, so without
        // this line the two would differ before the change is made.
        c->modeFlags = src->modeFlags;
        ASSERT_EQ(c->compare(src), 0) << d.what;
        d.change(c);
        EXPECT_EQ(c->compare(src), d.expected) << d.what;
        // Swapping the two sides must flip the sign; an order that failed this could not be used
        // for sorting.
        EXPECT_EQ(src->compare(c), -d.expected) << d.what;
        qvDelete(c);
    }

    // A source without level lists takes the destination's away.
    ztTexture *plain = ztNewTex(NULL);
    dst->copy(plain);
    EXPECT_EQ(dst->levelTexs, nullptr);
    EXPECT_EQ(ztGetRef(lvl), 0);
    qvDelete(plain);
    qvDelete(dst);
    qvDelete(src);
    qvDelete(lvl);
}

// The level textures the application sets stay the application's: one
// replaced, or one of a base deleted, is still a live texture; one the
// application deletes leaves every base's level lists, copies' too.
TEST_F(TextureTest, LevelTexturesStayTheApplications)
{
    // The capture stays open to the end, where lines() must be empty: replacing and deleting
    // levels is normal use and raises no warning.
    NotifyCapture notes(ZT_NFY_WARN);
    ztTexture *base = ztNewTex(NULL), *a = ztNewTex(NULL), *b = ztNewTex(NULL),
              *c = ztNewTex(NULL);
    ztTexName(a, "a");
    ztTexName(b, "b");
    ztTexLevel(base, 1, a);
    ztTexLevel(base, 1, b);
    ztTexLevel(base, 2, c);
    EXPECT_EQ(ztGetTexLevel(base, 1), b);
    // b has replaced a at level 1, and reading a's name shows that a was not destroyed along with
    // its place in the list.
    EXPECT_STREQ(ztGetTexName(a), "a");
    EXPECT_EQ(ztGetRef(b), 0);

    ztTexture *copy = ztNewTex(NULL);
    ASSERT_EQ(copy->copy(base), 1);
    EXPECT_EQ(ztGetTexLevel(copy, 2), c);
    // No texture holds a reference on c, so the delete goes through and returns 1. The entry must
    // then vanish from both level lists of both textures, or the copy would keep a pointer to a
    // freed texture.
    EXPECT_EQ(qvDelete(c), 1);
    for (ztTexture *t : {base, copy}) {
        EXPECT_EQ(ztGetTexLevel(t, 2), nullptr);
        EXPECT_EQ(t->levelsToLoad->get(2), nullptr);
    }

    EXPECT_EQ(qvDelete(base), 1);
    EXPECT_EQ(qvDelete(copy), 1);
    // Both textures that listed b are gone by now, and b is still usable.
    EXPECT_STREQ(ztGetTexName(b), "b");
    EXPECT_EQ(notes.lines(), std::vector<std::string>{});
    qvDelete(a);
    qvDelete(b);
}

// A copy takes the source's texture list as setList does: the list loses
// the frames destroyed while the copy holds it, after the source let go
// of it too, and a list that leads back to the copy is refused.
TEST_F(TextureTest, ACopyTakesTheSourcesListAsSetListDoes)
{
    NotifyCapture notes;
    ztTexture *f0 = ztNewTex(NULL), *f1 = ztNewTex(NULL);
    ztList *frames = ztNewList(ZTLIST_ELT_SIZE, 2, NULL);
    frames->set(0, f0);
    frames->set(1, f1);
    ztTexture *src = ztNewTex(NULL), *dst = ztNewTex(NULL);
    src->setList(frames);
    ASSERT_EQ(dst->copy(src), 1);
    EXPECT_EQ(dst->getList(), frames);
    EXPECT_EQ(ztGetRef(frames), 2);

    // From here on only the copy holds the list. Had the copy taken the pointer without
    // registering as setList does, the deletion of f1 would leave a dangling entry.
    src->setList(NULL);
    qvDelete(f1);
    EXPECT_EQ(frames->get(1), nullptr);
    EXPECT_EQ(frames->get(0), f0);
    // The slot of frame 1 is empty but still there, so applying it answers null and reports the
    // missing frame.
    dst->setFrame(1);
    EXPECT_EQ(dst->qv_getApply(0), nullptr);
    EXPECT_TRUE(notes.has("ztTexture::apply() - texture list has no frame 1.00."));

    // The list holds dst itself. The source may take it, but for dst it would be a cycle.
    ztList *toDst = ztNewList(ZTLIST_ELT_SIZE, 1, NULL);
    toDst->set(0, dst);
    src->setList(toDst);
    notes.clear();
    // The copy as a whole still answers 1; only the list is refused, and dst keeps the one it had.
    EXPECT_EQ(dst->copy(src), 1);
    EXPECT_EQ(dst->getList(), frames);
    EXPECT_TRUE(
        notes.has("ztTexture::setList() - texture list of (null) contains the texture itself."));

    qvDelete(dst);
    qvDelete(src);
    qvDelete(f0);
}

TEST_F(TextureTest, WrapsValidMapsAndTheCInterface)
{
    NotifyCapture capture;
    ztTexture *tex = ztNewTex(NULL);
    ztTexRepeat(tex, GL_TEXTURE_WRAP_T, GL_CLAMP);
    EXPECT_EQ(ztGetTexRepeat(tex, GL_TEXTURE_WRAP_T), GL_CLAMP);
    // Setting only the t axis leaves the value answered for ZTTEX_WRAP at GL_REPEAT.
    EXPECT_EQ(ztGetTexRepeat(tex, ZTTEX_WRAP), GL_REPEAT);
    ztTexRepeat(tex, 0x2804, GL_CLAMP);
    // The notice prints the selector in decimal: 0x2804 is 10244.
    EXPECT_TRUE(capture.has("ztTexture::setRepeat() - bad wrap 10244\n"));
    EXPECT_EQ(ztGetTexRepeat(tex, 1), -1);
    EXPECT_TRUE(capture.has("ztTexture::getRepeat() - bad wrap 1\n"));

    // The texture holds a reference on its valid map and releases it.
    ztTextureValidMap *map = ztNewTextureValidMap(64, 64, 64, 64, 64, 64, 8, 8, NULL);
    // The test's own reference keeps the map alive after the texture lets go. The count goes to 2
    // while the texture holds the map and back to 1 once it is cleared.
    ztRef(map);
    ztTexValidMap(tex, map);
    EXPECT_EQ(ztGetTexValidMap(tex), map);
    EXPECT_EQ(ztGetRef(map), 2);
    ztTexValidMap(tex, NULL);
    EXPECT_EQ(ztGetTexValidMap(tex), nullptr);
    EXPECT_EQ(ztGetRef(map), 1);
    // Set a second time so that the release by the destructor is checked as well as the one by
    // clearing.
    ztTexValidMap(tex, map);
    qvDelete(tex);
    EXPECT_EQ(ztGetRef(map), 1);
    ztUnref(map);
    qvDelete(map);

    // Every flat function checks its texture.
    capture.clear();
    EXPECT_EQ(ztGetTexFormat(NULL, 1), -1);
    EXPECT_EQ(ztGetTexFilter(NULL, 1), -1);
    EXPECT_EQ(ztGetTexFrame(NULL), -1.0f);
    EXPECT_EQ(ztGetTexLevel(NULL, 1), nullptr);
    EXPECT_EQ(ztGetTexName(NULL), nullptr);
    ztTexImage(NULL, NULL, 3, 1, 1, 1);
    EXPECT_TRUE(capture.has("ztGetTexFormat() NULL ztTexture*."));
    EXPECT_TRUE(capture.has("ztTexImage() NULL ztTexture*."));
    // The six calls with a null texture since the capture was cleared raise one warning each.
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 6u);
}

} // namespace

namespace {

// The tables under the feature word detected for this machine's driver,
// the word itself checked against what OpenGL reports in a context.
class TextureDriverTest : public zttest::GLWindowTest {
protected:
    // The window fixture is set up first: the glGetString calls in the test need a current
    // context.
    void SetUp() override
    {
        zttest::GLWindowTest::SetUp();
        qvInit();
    }
};

// Looks for a name ending in tail within a space-separated extension list, so the vendor prefix
// does not matter. With "_texture" and "GL_EXT_texture3D GL_EXT_texture", the first hit is
// followed by 3 and skipped, and the second ends the string and counts.
bool hasExtensionEnding(const std::string &all, const std::string &tail)
{
    size_t pos = 0;
    while ((pos = all.find(tail, pos)) != std::string::npos) {
        size_t end = pos + tail.size();
        // A hit counts only at the end of a name, which is a space or the end of the list.
        if (end == all.size() || all[end] == ' ')
            return true;
        pos = end;
    }
    return false;
}

TEST_F(TextureDriverTest, DetectedFeatureWordDecidesTheTables)
{
    const int word = zttest::driverTexFeatures();
    const std::string version = (const char *)glGetString(GL_VERSION);
    const std::string ext = (const char *)glGetString(GL_EXTENSIONS);
    // Only the first three characters are compared, so "1.1.0" is not 1.2 or later and "1.4.0" is.
    // Sized formats, 3-D textures and subloads are then expected without looking for their
    // extensions.
    const bool gl12 = version.compare(0, 3, "1.0") != 0 && version.compare(0, 3, "1.1") != 0;
    EXPECT_EQ((word & kSized) != 0, gl12 || hasExtensionEnding(ext, "_texture")) << version;
    EXPECT_EQ((word & k3D) != 0, gl12 || hasExtensionEnding(ext, "_texture3D"));
    EXPECT_EQ((word & kSubload) != 0, gl12 || hasExtensionEnding(ext, "_subtexture"));
    EXPECT_EQ((word & kDetail) != 0, hasExtensionEnding(ext, "_detail_texture"));
    EXPECT_EQ((word & kSharpen) != 0, hasExtensionEnding(ext, "_sharpen_texture"));
    // Detection must leave the preference bits and the GL_ADD combine bit clear; other tests
    // switch them on by hand.
    EXPECT_EQ(word & (kTrilinearPref | kDetailAdd | k4Bit | kNoMipmap), 0);

    // What this machine answers (a driver with sized formats and 3-D
    // textures, without detail or sharpen, is the one the tests run on).
    ASSERT_TRUE(word & kSized);
    ASSERT_FALSE(word & (kDetail | kSharpen));
    NotifyCapture capture;
    unsigned int img[64] = {};
    const struct {
        int components, internal, estimate;
    } formats[] = {{1, GL_LUMINANCE8, GL_LUMINANCE8},
                   {2, GL_LUMINANCE12_ALPHA4, GL_LUMINANCE8_ALPHA8},
                   {3, GL_RGB5, GL_RGB5},
                   {4, GL_RGBA4, GL_RGBA4}};
    for (const auto &f : formats) {
        ztTexture *tex = ztNewTex(NULL);
        // Four slices are used only where the driver has 3-D textures, so no warning is raised and
        // the empty capture further down holds. At 4 bytes per texel, 4 x 4 x 4 texels take 256
        // bytes, the size of img.
        tex->setImage(img, f.components, 4, 4, (word & k3D) ? 4 : 1);
        EXPECT_EQ(tex->internalFormat, f.internal) << f.components;
        EXPECT_EQ(tex->getFormat(ZTTEX_INTERNAL_FORMAT), f.estimate) << f.components;
        qvDelete(tex);
    }
    ztTexture *tex = ztNewTex(NULL);
    // Another filter goes first because asking again for the default a new texture already has
    // would change nothing and leave the filter unresolved.
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT);
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_DEFAULT);
    EXPECT_EQ(tex->minFilter, ZTTEX_BILINEAR | ZTTEX_MIPMAP);
    EXPECT_EQ(tex->glMinFilter, GL_LINEAR_MIPMAP_NEAREST);
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_FAST);
    // Fast resolves to the preferred mipmap filter when the driver has the fast-filter bit, and to
    // point sampling otherwise.
    EXPECT_EQ(tex->glMinFilter, (word & kFast) ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST);
    tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_SHARPEN);
    // Without the sharpen feature the request falls back to bilinear.
    EXPECT_EQ(tex->magFilter, ZTTEX_BILINEAR);
    EXPECT_EQ(tex->glMagFilter, GL_LINEAR);
    tex->setFormat(ZTTEX_SUBLOAD_FORMAT, 1);
    EXPECT_EQ(capture.messages().size(), 0u); // no 3-D warning, no subload notice
    qvDelete(tex);
    EXPECT_NO_GL_ERROR("texture settings");
}

} // namespace
