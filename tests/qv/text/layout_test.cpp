// Strings: layout of a table of texts with a font of known glyphs
// (positions, entries and bound against values worked out by hand),
// character sizes, the bound under a matrix, flattening, the settings,
// references, compare, copy and print.
#include "textfixture.h"

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using texttest::boxOf;
using texttest::glyphOf;

struct Entry {
    int code;
    float x, y, z;
};

class Strings : public ::testing::Test {
protected:
    void SetUp() override
    {
        texttest::initToolkit();
        font_ = texttest::makeFont();
    }
    void TearDown() override
    {
        for (ztString *s : strings_)
            ztMemory::checkDelete(s);
        ztMemory::unrefDelete(font_);
    }
    ztString *newString()
    {
        ztString *s = new ztString();
        strings_.push_back(s);
        return s;
    }
    int entries(const ztString *s)
    {
        int n = 0;
        while (s->getCharGSet(n) != nullptr)
            n++;
        return n;
    }
    // The string's entries and positions are `expect`, its bound the
    // glyph boxes moved by them.
    void expectLayout(const ztString *s, const std::vector<Entry> &expect, const char *what)
    {
        ASSERT_EQ(entries(s), static_cast<int>(expect.size())) << what;
        ztBox bound;
        bound.makeEmpty();
        for (size_t i = 0; i < expect.size(); i++) {
            const Entry &e = expect[i];
            int k = static_cast<int>(i);
            EXPECT_EQ(s->getCharGSet(k), font_->getCharGSet(e.code)) << what << " entry " << i;
            const ztVec3 *p = s->getCharPos(k);
            ASSERT_NE(p, nullptr) << what << " entry " << i;
            EXPECT_TRUE(p->equal(ztVec3(e.x, e.y, e.z)))
                << what << " entry " << i << ": (" << (*p)[0] << ", " << (*p)[1] << ", "
                << (*p)[2] << ")";
            ztBox b = boxOf(*glyphOf(e.code));
            b.min += *p;
            b.max += *p;
            bound.extendBy(&b);
        }
        EXPECT_EQ(s->getCharPos(static_cast<int>(expect.size())), nullptr) << what;
        EXPECT_EQ(s->getCharPos(-1), nullptr) << what;
        const ztBox *got = s->getBBox();
        EXPECT_TRUE(got->min.equal(bound.min) && got->max.equal(bound.max))
            << what << ": bound (" << got->min[0] << ", " << got->min[1] << ", " << got->min[2]
            << ") - (" << got->max[0] << ", " << got->max[1] << ", " << got->max[2] << ")";
    }

    ztFont *font_ = nullptr;
    std::vector<ztString *> strings_;
};

// The layout rules on a table of texts. Glyphs (textfixture.h): A is
// 0.75 wide and advances 1, B 0.5 and 0.5, C spans x 0.25..1.25 and
// advances 1.5, z has A's shape and advances 0, space advances 0.5
// without glyph, x has neither.
TEST_F(Strings, LayOutTheTableOfTexts)
{
    struct Case {
        const char *what;
        std::string text;
        int justify;
        ztVec3 scale;
        bool autoSpacing;
        std::vector<Entry> expect;
    };
    const ztVec3 right(1, 0, 0);
    const Case cases[] = {
        {"empty", "", ZTSTR_LEFT, right, false, {}},
        {"one character", "A", ZTSTR_LEFT, right, false, {{'A', 0, 0, 0}}},
        {"two characters", "AB", ZTSTR_LEFT, right, false, {{'A', 0, 0, 0}, {'B', 1, 0, 0}}},
        {"spaces around", " A ", ZTSTR_LEFT, right, false, {{'A', 0.5f, 0, 0}}},
        {"spaces only", "   ", ZTSTR_CENTER, right, false, {}},
        {"a character without glyph or spacing", "AxB", ZTSTR_LEFT, right, false,
         {{'A', 0, 0, 0}, {'B', 1, 0, 0}}},
        {"a code past the font (negative byte)", "A\xc8" "B", ZTSTR_LEFT, right, false,
         {{'A', 0, 0, 0}, {'B', 1, 0, 0}}},
        {"a code the font covers without anything", "A\x7f" "B", ZTSTR_LEFT, right, false,
         {{'A', 0, 0, 0}, {'B', 1, 0, 0}}},
        {"new line", "A\nB", ZTSTR_LEFT, right, false, {{'A', 0, 0, 0}, {'B', 0, 0, -1}}},
        {"new lines only", "\n\n", ZTSTR_RIGHT, right, false, {}},
        {"centred", "AB", ZTSTR_CENTER, right, false, {{'A', -0.75f, 0, 0}, {'B', 0.25f, 0, 0}}},
        {"right", "AB", ZTSTR_RIGHT, right, false, {{'A', -1.5f, 0, 0}, {'B', -0.5f, 0, 0}}},
        {"centred, two lines", "AB\nA", ZTSTR_CENTER, right, false,
         {{'A', -0.75f, 0, 0}, {'B', 0.25f, 0, 0}, {'A', -0.375f, 0, -1}}},
        {"right, a glyph off its origin", "C", ZTSTR_RIGHT, right, false, {{'C', -1.25f, 0, 0}}},
        {"right, a trailing space", "A \nB", ZTSTR_RIGHT, right, false,
         {{'A', -0.75f, 0, 0}, {'B', -0.5f, 0, -1}}},
        {"centred, an empty line between", "B\n\nB", ZTSTR_CENTER, right, false,
         {{'B', -0.25f, 0, 0}, {'B', -0.25f, 0, -2}}},
        {"scale 2", "AB", ZTSTR_LEFT, ztVec3(2, 0, 0), false, {{'A', 0, 0, 0}, {'B', 2, 0, 0}}},
        {"right to left", "AB", ZTSTR_LEFT, ztVec3(-1, 0, 0), false,
         {{'A', 0, 0, 0}, {'B', -1, 0, 0}}},
        {"downwards, spacing from the font", "AB", ZTSTR_LEFT, ztVec3(0, 0, -1), false,
         {{'A', 0, 0, 0}, {'B', 0, 0, 0}}},
        // The spacing axis: the largest component, ties to the later axis.
        {"centred, x the largest", "AB", ZTSTR_CENTER, ztVec3(1, 0.5f, 0), false,
         {{'A', -0.75f, 0, 0}, {'B', 0.25f, 0, 0}}},
        {"centred, x and y tied: along y", "AB", ZTSTR_CENTER, ztVec3(1, 1, 0), false,
         {{'A', 0, 0, 0}, {'B', 1, 0, 0}}},
        {"centred, all tied: along z", "AB", ZTSTR_CENTER, ztVec3(1, 1, 1), false,
         {{'A', 0, 0, -0.5f}, {'B', 1, 0, -0.5f}}},
        // Automatic spacing.
        {"auto: own spacing", "A B", ZTSTR_LEFT, right, true, {{'A', 0, 0, 0}, {'B', 1.5f, 0, 0}}},
        {"auto: no spacing takes the next character's", "zA", ZTSTR_LEFT, right, true,
         {{'z', 0, 0, 0}, {'A', 1, 0, 0}}},
        {"auto: without glyph, the next character's", "AxB", ZTSTR_LEFT, right, true,
         {{'A', 0, 0, 0}, {'B', 1.5f, 0, 0}}},
        {"auto: none left, the font box", "zz", ZTSTR_LEFT, right, true,
         {{'z', 0, 0, 0}, {'z', 1, 0, 0}}},
        {"not auto: no spacing stays", "zA", ZTSTR_LEFT, right, false,
         {{'z', 0, 0, 0}, {'A', 0, 0, 0}}},
        {"auto, right to left: the next character's width", "AB", ZTSTR_LEFT, ztVec3(-1, 0, 0),
         true, {{'A', 0, 0, 0}, {'B', -0.5f, 0, 0}}},
        {"auto, downwards: the font box height", "AB", ZTSTR_LEFT, ztVec3(0, 0, -1), true,
         {{'A', 0, 0, 0}, {'B', 0, 0, -1}}},
        {"auto, downwards: a new line moves along x", "A\nB", ZTSTR_LEFT, ztVec3(0, 0, -1), true,
         {{'A', 0, 0, 0}, {'B', 1, 0, 0}}},
        // A slant: the pen climbs y by half the font box per character; a
        // new line drops z by the box height times the direction's x and
        // restarts x and y.
        {"auto, a slant: a new line restarts x and y", "AB\nB", ZTSTR_LEFT,
         ztVec3(1, 0.5f, 0), true,
         {{'A', 0, 0, 0}, {'B', 1, 0.5f, 0}, {'B', 0, 0, -1.0f / std::sqrt(1.25f)}}},
    };
    for (const Case &c : cases) {
        ztString *s = newString();
        s->setSpacingScale(c.scale[0], c.scale[1], c.scale[2]);
        s->setMode(ZTSTR_JUSTIFY, c.justify);
        s->setMode(ZTSTR_AUTO_SPACING, c.autoSpacing);
        s->setString(c.text.c_str());
        s->setFont(font_);
        expectLayout(s, c.expect, c.what);
        // Set in the other order (font first), the same.
        ztString *t = newString();
        t->setFont(font_);
        t->setSpacingScale(c.scale[0], c.scale[1], c.scale[2]);
        t->setMode(ZTSTR_AUTO_SPACING, c.autoSpacing);
        t->setMode(ZTSTR_JUSTIFY, c.justify);
        t->setString(c.text.c_str());
        expectLayout(t, c.expect, c.what);
        EXPECT_EQ(s->getStringLength(), static_cast<int>(c.text.size())) << c.what;
    }

    // Automatic spacing with a font changed for the case: a font box
    // without extent on an axis falls back to its extent on x; the return
    // character is never the next character whose spacing is taken.
    const float flatBox[6] = {0, 0, 0, 2, 0, 1};
    const struct {
        const char *what;
        const char *text;
        ztVec3 scale;
        std::function<void(ztFont *)> change;
        std::vector<Entry> expect;
    } changed[] = {
        {"auto, a font box flat on y: its x extent", "AB", ztVec3(1, 0.5f, 0),
         [&](ztFont *f) { f->setAttr(ZTFONT_BBOX, const_cast<float *>(flatBox)); },
         {{'A', 0, 0, 0}, {'B', 1, 1, 0}}},
        {"auto, before a new line: its own spacing", "z\nA", ztVec3(1, 0, 0.5f),
         [](ztFont *f) { f->setCharSpacing('\n', ztVec3(0, 0, 3)); },
         {{'z', 0, 0, 0}, {'A', 0, 0, 0.5f - 1.0f / std::sqrt(1.25f)}}},
    };
    for (const auto &c : changed) {
        ztFont *shared = font_;
        font_ = texttest::makeFont();
        c.change(font_);
        ztString *s = newString();
        s->setFont(font_);
        s->setSpacingScale(c.scale[0], c.scale[1], c.scale[2]);
        s->setMode(ZTSTR_AUTO_SPACING, 1);
        s->setString(c.text);
        expectLayout(s, c.expect, c.what);
        ztMemory::unref(font_); // the string holds it now
        font_ = shared;
    }
}

TEST_F(Strings, WideCharactersAndAChangeOfSize)
{
    ztString *s = newString();
    s->setFont(font_);
    const uint16_t two[] = {'A', 'B', 0};
    s->setMode(ZTSTR_CHAR_SIZE, 2);
    EXPECT_EQ(s->setString(two), 1);
    EXPECT_EQ(s->setString(two), 0); // unchanged
    EXPECT_EQ(s->getStringLength(), 3);
    expectLayout(s, {{'A', 0, 0, 0}, {'B', 1, 0, 0}}, "2-byte AB");

    // 4-byte codes past the font and negative ones are skipped.
    s->setMode(ZTSTR_CHAR_SIZE, 4);
    const int32_t four[] = {'A', 0x10041, -1, 'B', 0};
    s->setString(four);
    EXPECT_EQ(s->getStringLength(), 5);
    expectLayout(s, {{'A', 0, 0, 0}, {'B', 1, 0, 0}}, "4-byte");

    // A new size reads the same bytes in units of that size, up to a zero
    // unit written after them.
    s->setMode(ZTSTR_CHAR_SIZE, 1);
    s->setString("ABCDE");
    EXPECT_EQ(s->getStringLength(), 5);
    s->setMode(ZTSTR_CHAR_SIZE, 2); // units "AB", "CD", "E\0", then zero
    EXPECT_EQ(s->getMode(ZTSTR_CHAR_SIZE), 2);
    EXPECT_EQ(s->getStringLength(), 4);
    EXPECT_EQ(std::memcmp(s->getString(), "ABCDE\0\0\0", 8), 0);
    expectLayout(s, {}, "2-byte view of ABCDE (E has no glyph)");
    s->setMode(ZTSTR_CHAR_SIZE, 4); // "ABCD", then "E\0\0\0", then zero
    EXPECT_EQ(s->getStringLength(), 3);
    s->setMode(ZTSTR_CHAR_SIZE, 1);
    EXPECT_EQ(s->getStringLength(), 5);
    EXPECT_STREQ(static_cast<const char *>(s->getString()), "ABCDE");
    expectLayout(s, {{'A', 0, 0, 0}, {'B', 1, 0, 0}, {'C', 1.5f, 0, 0}}, "back to bytes");

    // "ABC" seen as 2-byte units: 0x4241 is past the font, 0x0043 is C.
    s->setString("ABC");
    s->setMode(ZTSTR_CHAR_SIZE, 2);
    expectLayout(s, {{'C', 0, 0, 0}}, "2-byte view of ABC");
    EXPECT_EQ(s->getStringLength(), 3);

    // Sizes other than 1, 2 and 4 are ignored.
    s->setMode(ZTSTR_CHAR_SIZE, 3);
    EXPECT_EQ(s->getMode(ZTSTR_CHAR_SIZE), 2);
}

TEST_F(Strings, NewStringAndItsSettings)
{
    ztString *s = newString();
    EXPECT_STREQ(static_cast<const char *>(s->getString()), "");
    EXPECT_EQ(s->getStringLength(), 0);
    EXPECT_EQ(s->getMode(ZTSTR_JUSTIFY), ZTSTR_LEFT);
    EXPECT_EQ(s->getMode(ZTSTR_CHAR_SIZE), 1);
    EXPECT_EQ(s->getMode(ZTSTR_AUTO_SPACING), 0);
    EXPECT_EQ(s->getMode(0), -1);
    EXPECT_EQ(s->getFont(), nullptr);
    EXPECT_EQ(s->getGState(), nullptr);
    EXPECT_EQ(s->getIsectMask(), 0xffffffffu);
    EXPECT_LT(s->getBBox()->max[0], s->getBBox()->min[0]);
    float r, g, b, a;
    s->getColor(&r, &g, &b, &a);
    EXPECT_TRUE(r == 1 && g == 1 && b == 1 && a == 1);
    s->getSpacingScale(&r, &g, &b);
    EXPECT_TRUE(r == 1 && g == 0 && b == 0);
    ztMatrix m, ident;
    ident.makeIdent();
    s->getMat(m);
    EXPECT_TRUE(m.equal(ident));

    s->setColor(0.5f, 0.25f, 0, 0.75f);
    s->getColor(&r, &g, &b, &a);
    EXPECT_TRUE(r == 0.5f && g == 0.25f && b == 0 && a == 0.75f);
    s->setSpacingScale(0, -2, 0);
    s->getSpacingScale(&r, &g, &b);
    EXPECT_TRUE(r == 0 && g == -2 && b == 0);
    for (int v : {9, 13, -1})
        s->setMode(ZTSTR_JUSTIFY, v);
    EXPECT_EQ(s->getMode(ZTSTR_JUSTIFY), ZTSTR_LEFT);
    s->setMode(ZTSTR_JUSTIFY, ZTSTR_RIGHT);
    EXPECT_EQ(s->getMode(ZTSTR_JUSTIFY), ZTSTR_RIGHT);
    s->setMode(ZTSTR_AUTO_SPACING, 7);
    EXPECT_EQ(s->getMode(ZTSTR_AUTO_SPACING), 1);
    s->setMode(99, 1); // unknown: nothing

    // Text without a font: stored, nothing laid out, nothing to draw.
    EXPECT_EQ(s->setString("AB"), 1);
    EXPECT_EQ(s->getCharGSet(0), nullptr);
    {
        zttest::NotifyCapture notes;
        s->draw();
        char text[80];
        snprintf(text, sizeof text, "ztString::draw() No valid font for ztString %p.",
                 static_cast<void *>(s));
        EXPECT_TRUE(notes.has(text));
    }
    s->setFont(font_);
    EXPECT_NE(s->getCharGSet(1), nullptr);
    s->setFont(nullptr); // ignored
    EXPECT_EQ(s->getFont(), font_);

    // A stored bound lasts until the next layout.
    ztBox box;
    box.min.set(-5, -5, -5);
    box.max.set(5, 5, 5);
    s->setBBox(&box);
    EXPECT_EQ(s->getBBox()->min[0], -5.0f);
    s->setString("A");
    EXPECT_EQ(s->getBBox()->min[0], 0.0f);
}

TEST_F(Strings, SetStringAnswersWhetherTheTextChanged)
{
    ztString *s = newString();
    s->setFont(font_);
    EXPECT_EQ(s->setString(nullptr), 0); // no text already
    EXPECT_EQ(s->setString("AB"), 1);
    EXPECT_EQ(s->setString("AB"), 0);
    EXPECT_EQ(s->setString("A"), 1);
    EXPECT_EQ(s->setString("A"), 0);
    EXPECT_EQ(s->setString("ABCABCABCABCABCABCABC"), 1);
    EXPECT_EQ(entries(s), 21);
    EXPECT_NE(s->getCharPos(20), nullptr);
    EXPECT_EQ(s->setString(nullptr), 1);
    EXPECT_EQ(s->setString(nullptr), 0);
    EXPECT_EQ(entries(s), 0);
    EXPECT_LT(s->getBBox()->max[0], s->getBBox()->min[0]);
    EXPECT_EQ(s->setString(""), 1); // empty text is text
    EXPECT_EQ(s->setString(""), 0);
    EXPECT_EQ(s->setString("B"), 1);
    expectLayout(s, {{'B', 0, 0, 0}}, "after no text");
}

// The string's matrix: the string M, with M = scale 2, a quarter turn
// about z, then a translation.
ztMatrix testMatrix()
{
    ztMatrix m, t;
    m.makeScale(2, 2, 2);
    t.makeRot(90, 0, 0, 1);
    m.postMult(t);
    t.makeTrans(1, 2, 3);
    m.postMult(t);
    return m;
}

bool near(const ztVec3 &a, const ztVec3 &b, float tol = 1e-5f)
{
    for (int k = 0; k < 3; k++)
        if (std::fabs(a[k] - b[k]) > tol)
            return false;
    return true;
}

TEST_F(Strings, MatrixTransformsTheBound)
{
    ztString *s = newString();
    s->setFont(font_);
    s->setString("AB\nC");
    ztBox plain = *s->getBBox();
    const ztMatrix m = testMatrix();
    s->setMat(m);
    ztMatrix got;
    s->getMat(got);
    EXPECT_TRUE(got.equal(m));
    ztBox want;
    want.xform(&plain, m);
    EXPECT_TRUE(near(s->getBBox()->min, want.min) && near(s->getBBox()->max, want.max));
    ztMatrix ident;
    ident.makeIdent();
    s->setMat(ident);
    EXPECT_TRUE(s->getBBox()->min.equal(plain.min) && s->getBBox()->max.equal(plain.max));
}

// The corners a set draws, in order, reached through its index list.
std::vector<ztVec3> cornersOf(ztGeoSet *g, int attr)
{
    void *list = nullptr;
    unsigned short *index = nullptr;
    g->getAttrLists(attr, &list, &index);
    std::vector<ztVec3> out;
    const float *f = static_cast<const float *>(list);
    int n = g->getNumPrims() * 3;
    for (int i = 0; i < n; i++) {
        int k = index ? index[i] : i;
        out.push_back(ztVec3(f[3 * k], f[3 * k + 1], f[3 * k + 2]));
    }
    return out;
}

TEST_F(Strings, FlatteningMovesPrivateCopiesOfTheGlyphs)
{
    const ztMatrix m = testMatrix();
    ztString *s = newString();
    s->setFont(font_);
    s->setString("A\nBC");
    s->setMat(m);
    ztBox before = *s->getBBox();
    std::vector<ztGeoSet *> glyphSets;
    std::vector<ztVec3> pos;
    for (int i = 0; s->getCharGSet(i); i++) {
        glyphSets.push_back(s->getCharGSet(i));
        pos.push_back(*s->getCharPos(i));
    }
    ASSERT_EQ(glyphSets.size(), 3u);
    const int codes[] = {'A', 'B', 'C'};

    s->flatten();
    for (int i = 0; i < 3; i++) {
        ztGeoSet *g = s->getCharGSet(i);
        ASSERT_NE(g, nullptr);
        EXPECT_NE(g, glyphSets[i]) << i;
        EXPECT_EQ(ztMemory::getRef(glyphSets[i]), 1) << "the font's glyph " << i;
        // Corners: (corner + position) M; normals: (0, -1, 0) turned with
        // the string (M scales evenly).
        const texttest::Glyph &gl = *glyphOf(codes[i]);
        std::vector<ztVec3> corners = cornersOf(g, ZTGS_COORD3);
        std::vector<ztVec3> normals = cornersOf(g, ZTGS_NORMAL3);
        ASSERT_EQ(corners.size(), gl.tris.size()) << i;
        ztVec3 turned;
        turned.xformVec(ztVec3(0, -1, 0), m);
        turned.normalize();
        for (size_t k = 0; k < corners.size(); k++) {
            ztVec3 want;
            want.xformPt(gl.tris[k] + pos[i], m);
            EXPECT_TRUE(near(corners[k], want)) << "entry " << i << " corner " << k;
            EXPECT_TRUE(near(normals[k], turned)) << "entry " << i << " normal " << k;
        }
        // The font's glyph keeps its own corners.
        std::vector<ztVec3> own = cornersOf(glyphSets[i], ZTGS_COORD3);
        EXPECT_TRUE(own[0].equal(gl.tris[0])) << i;
        EXPECT_EQ(s->getCharPos(i)->equal(pos[i]), 1) << i;
    }
    EXPECT_TRUE(near(s->getBBox()->min, before.min) && near(s->getBBox()->max, before.max));

    // Flattening again changes nothing.
    ztGeoSet *first = s->getCharGSet(0);
    s->flatten();
    EXPECT_EQ(s->getCharGSet(0), first);
    EXPECT_TRUE(near(cornersOf(first, ZTGS_COORD3)[0], [&] {
        ztVec3 w;
        w.xformPt(glyphOf('A')->tris[0] + pos[0], m);
        return w;
    }()));

    // The mask reaches the private copies, never the font's glyphs.
    s->setIsectMask(0x5, ZTGS_ISECT_SET_MASK | 0x20, 1);
    EXPECT_EQ(s->getIsectMask(), 0x5u);
    EXPECT_EQ(s->getCharGSet(2)->getIsectMask(), 0x5u);
    EXPECT_EQ(glyphSets[2]->getIsectMask(), 0xffffffffu);

    // New text undoes the flattening: the font's glyphs, under the matrix.
    s->setString("A\nCB");
    EXPECT_EQ(s->getCharGSet(0), glyphSets[0]);
    EXPECT_EQ(s->getCharGSet(1), glyphSets[2]);
    s->setString("A\nBC");
    EXPECT_TRUE(near(s->getBBox()->min, before.min) && near(s->getBBox()->max, before.max));
    s->flatten(); // destroyed with the string (the leak checker looks)
    s->setIsectMask(0x6, ZTGS_ISECT_SET_MASK | 0x20, 0); // AND
    EXPECT_EQ(s->getIsectMask(), 0x4u);
    EXPECT_EQ(s->getCharGSet(0)->getIsectMask(), 0x6u);

    // Unflattened strings pass no mask to the font's glyphs.
    ztString *t = newString();
    t->setFont(font_);
    t->setString("A");
    t->setIsectMask(0x8, 0x20 | ZTGS_ISECT_SET_MASK, 2);
    EXPECT_EQ(t->getIsectMask(), 0xffffffffu);
    t->setIsectMask(0x8, ZTGS_ISECT_SET_MASK, 0);
    EXPECT_EQ(t->getIsectMask(), 0x8u);
    EXPECT_EQ(glyphSets[0]->getIsectMask(), 0xffffffffu);
}

TEST_F(Strings, HoldOneReferenceOnTheFontAndTheGeometryState)
{
    ztFont *other = new ztFont();
    ztGeoState *gs = new ztGeoState();
    ztMemory::ref(other);
    ztMemory::ref(gs);
    ztString *s = new ztString();
    s->setFont(font_);
    EXPECT_EQ(ztMemory::getRef(font_), 2);
    s->setFont(font_);
    EXPECT_EQ(ztMemory::getRef(font_), 2);
    s->setFont(other);
    EXPECT_EQ(ztMemory::getRef(font_), 1);
    EXPECT_EQ(ztMemory::getRef(other), 2);
    s->setGState(gs);
    EXPECT_EQ(ztMemory::getRef(gs), 2);
    s->setGState(nullptr);
    EXPECT_EQ(ztMemory::getRef(gs), 1);
    s->setGState(gs);
    ztMemory::checkDelete(s);
    EXPECT_EQ(ztMemory::getRef(other), 1);
    EXPECT_EQ(ztMemory::getRef(gs), 1);
    ztMemory::unrefDelete(other);
    ztMemory::unrefDelete(gs);
}

// A glyph replaced in the font stays alive while a string still lists
// it: the string holds a reference on every glyph it lists until it is
// laid out again or destroyed.
TEST_F(Strings, HoldTheGlyphsTheyListUntilLaidOutAgain)
{
    ztString *s = newString();
    s->setFont(font_);
    s->setString("AAB");
    ztGeoSet *oldA = font_->getCharGSet('A');
    ztGeoSet *b = font_->getCharGSet('B');
    EXPECT_EQ(ztMemory::getRef(oldA), 3);
    EXPECT_EQ(ztMemory::getRef(b), 2);

    ztGeoSet *newA = texttest::makeGlyphSet(*glyphOf('A'));
    font_->setCharGSet('A', newA);
    EXPECT_EQ(ztMemory::checkDelete(oldA), 0) << "deleted while the string lists it";
    // Still reachable through the string: bound, draw list, intersection.
    EXPECT_EQ(s->getCharGSet(1), oldA);
    s->qv_calcBound();
    ztSegSet segs;
    std::memset(&segs, 0, sizeof segs);
    segs.segMode = ZTSS_TRIS;
    segs.segIsectMask = 0xffffffffu;
    segs.activeSegs = 1;
    segs.segments[0].makePts(ztVec3(0.2f, 5, 0.5f), ztVec3(0.2f, -5, 0.5f));
    ztHit **hits[32];
    EXPECT_EQ(s->isect(&segs, hits), 1);
    EXPECT_EQ(hits[0][0]->gset, oldA);

    // Laid out again, the string lists the new glyph and lets go of the
    // old one, which is the application's again.
    s->setString("BA");
    EXPECT_EQ(s->getCharGSet(1), newA);
    EXPECT_EQ(ztMemory::getRef(oldA), 0);
    EXPECT_EQ(ztMemory::getRef(newA), 2);
    EXPECT_EQ(ztMemory::checkDelete(oldA), 1);

    // Flattening trades the glyphs for the string's own copies.
    s->flatten();
    EXPECT_EQ(ztMemory::getRef(newA), 1);
    EXPECT_EQ(ztMemory::getRef(b), 1);
    s->setString("B");
    EXPECT_EQ(ztMemory::getRef(b), 2);

    // A destroyed string deletes a glyph only it still held, and a font
    // it held last goes with the font's glyphs (the leak checker looks).
    ztFont *own = texttest::makeFont();
    ztString *t = new ztString();
    t->setFont(own);
    t->setString("AB");
    own->setCharGSet('A', texttest::makeGlyphSet(*glyphOf('A')));
    ztMemory::unref(own);
    EXPECT_EQ(ztMemory::getRef(own), 1);
    ztMemory::checkDelete(t);
    ztMemory::checkDelete(s);
    strings_.clear();
    EXPECT_EQ(ztMemory::getRef(b), 1);
}

TEST_F(Strings, CompareCopyAndPrint)
{
    ztString *a = newString(), *b = newString();
    EXPECT_EQ(a->compare(a), 0);
    // Distinct strings never compare equal; the order is antisymmetric.
    int r = a->compare(b);
    EXPECT_NE(r, 0);
    EXPECT_EQ(b->compare(a), -r);
    // The character size comes first.
    b->setMode(ZTSTR_CHAR_SIZE, 2);
    EXPECT_LT(a->compare(b), 0);
    EXPECT_GT(b->compare(a), 0);

    zttest::NotifyCapture notes;
    EXPECT_EQ(a->copy(a), 1);
    EXPECT_TRUE(notes.messages().empty());
    EXPECT_EQ(a->copy(b), 0);
    EXPECT_TRUE(notes.has("ztString::copy() - unimplemented"));

    a->setFont(font_);
    a->setString("AB C");
    FILE *f = tmpfile();
    EXPECT_EQ(a->print(0, 0, "# ", f), 0);
    rewind(f);
    char buf[512] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    char want[512];
    snprintf(want, sizeof want,
             "# String: %p {\n#     string: \"AB C\"\n#     font: %p\n# } String: %p\n",
             static_cast<void *>(a), static_cast<void *>(font_), static_cast<void *>(a));
    EXPECT_EQ(std::string(buf, n), want);
}

} // namespace
