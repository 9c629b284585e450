// Fonts: a new font, the codes it covers and how they grow and shrink,
// the references it holds, its modes, attributes and value with the
// notices for unknown tokens, compare, copy and print; and the flat C
// interface of fonts and strings with NULL objects.
#include "textfixture.h"

#include "support/notifycapture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using texttest::initToolkit;

// Initialises the toolkit before each test; the tests make and delete their own fonts.
class Font : public ::testing::Test {
protected:
    void SetUp() override { initToolkit(); }
};

// Prints into a temporary file and reads the text back. At most 255 bytes are returned, so longer
// output would be cut.
std::string printed(const ztObject *o, const char *prefix)
{
    FILE *f = tmpfile();
    o->print(0, 1, prefix, f);
    // A stream that was written must be repositioned before it is read, and the text is wanted
    // from its start.
    rewind(f);
    char buf[256] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    return std::string(buf, n);
}

// Reads every default before any setter is called, then checks that the geometry state shared by
// fonts outlives the fonts made here.
TEST_F(Font, NewFontCoversAHundredAndTwentyEightEmptyCodes)
{
    ztFont *f = new ztFont();
    EXPECT_STREQ(static_cast<const char *>(f->getAttr(ZTFONT_NAME)), "font_0");
    EXPECT_EQ(f->getMode(ZTFONT_NUM_CHARS), 128);
    EXPECT_EQ(f->getMode(ZTFONT_RETURN_CHAR), 0);
    EXPECT_EQ(f->getMode(0), 0);
    EXPECT_EQ(f->getVal(0), 1.0f);
    EXPECT_EQ(f->getAttr(ZTFONT_GSTATE), nullptr);
    const float *box = static_cast<const float *>(f->getAttr(ZTFONT_BBOX));
    const float *spacing = static_cast<const float *>(f->getAttr(ZTFONT_SPACING));
    // The first three floats are 0 and the last three 1: the unit cube from (0, 0, 0) to (1, 1,
    // 1).
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(box[i], i < 3 ? 0.0f : 1.0f) << "box " << i;
    EXPECT_EQ(spacing[0], 1.0f);
    EXPECT_EQ(spacing[1], 0.0f);
    EXPECT_EQ(spacing[2], 0.0f);
    // A covered code without a glyph has no geometry set but does have a spacing, of zero. A null
    // spacing therefore means that the code is not covered.
    for (int c = 0; c < 128; c++) {
        EXPECT_EQ(f->getCharGSet(c), nullptr) << c;
        ASSERT_NE(f->getCharSpacing(c), nullptr) << c;
        EXPECT_TRUE(f->getCharSpacing(c)->equal(ztVec3(0, 0, 0))) << c;
    }
    // One code below the range, the first one past it and one far beyond it: both getters answer
    // null and must not index with them.
    for (int c : {-1, 128, 1 << 30}) {
        EXPECT_EQ(f->getCharGSet(c), nullptr) << c;
        EXPECT_EQ(f->getCharSpacing(c), nullptr) << c;
    }

    // The shared geometry state: lit, the front material tracking ambient
    // and diffuse; every font uses the same one.
    ztGeoState *shared = ztFont::defaultGState;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getMode(ZTSTATE_ENLIGHTING), 1);
    ztMaterial *m = static_cast<ztMaterial *>(shared->getAttr(ZTSTATE_FRONTMTL));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getColorMode(ZTMTL_FRONT), GL_AMBIENT_AND_DIFFUSE);
    // Making a second font must neither replace the shared state nor, when it is deleted, take the
    // state with it.
    ztFont *g = new ztFont();
    EXPECT_EQ(ztFont::defaultGState, shared);
    ztMemory::checkDelete(g);
    ztMemory::checkDelete(f);
    EXPECT_EQ(ztFont::defaultGState, shared);
    // Both fonts are gone, yet a reference must remain, or the state could be freed while
    // ztFont::defaultGState still points to it.
    EXPECT_GE(ztMemory::getRef(shared), 1);
}

// The count follows the highest code set, plus one: code 200 gives 201 and code 300 gives 301.
// Setting the count directly only moves the limit of what the getters show.
TEST_F(Font, CodesCoveredGrowWithCharactersAndShrinkKeepingTheirData)
{
    zttest::NotifyCapture notes;
    ztFont *f = new ztFont();
    ztGeoSet *g = new ztGeoSet();
    // The test's own reference keeps the set alive after the font is deleted, so that its count
    // can still be read at the end.
    ztMemory::ref(g);
    f->setCharGSet(200, g);
    EXPECT_EQ(f->getMode(ZTFONT_NUM_CHARS), 201);
    EXPECT_EQ(f->getCharGSet(200), g);
    // The codes skipped between the old end and the new one must be filled in with zero spacing,
    // not left unset.
    for (int c = 128; c <= 200; c++)
        ASSERT_TRUE(f->getCharSpacing(c) && f->getCharSpacing(c)->equal(ztVec3(0, 0, 0))) << c;
    f->setCharSpacing(65, ztVec3(2, 0, 0));
    f->setCharSpacing(300, ztVec3(3, 0, 0));
    EXPECT_EQ(f->getMode(ZTFONT_NUM_CHARS), 301);

    // Lowering the count hides the codes above it; raising it again shows
    // what they held.
    f->setMode(ZTFONT_NUM_CHARS, 64);
    EXPECT_EQ(f->getCharGSet(200), nullptr);
    EXPECT_EQ(f->getCharSpacing(65), nullptr);
    EXPECT_NE(f->getCharSpacing(63), nullptr);
    f->setMode(ZTFONT_NUM_CHARS, 301);
    EXPECT_EQ(f->getCharGSet(200), g);
    EXPECT_TRUE(f->getCharSpacing(65)->equal(ztVec3(2, 0, 0)));
    EXPECT_TRUE(f->getCharSpacing(300)->equal(ztVec3(3, 0, 0)));
    // A character set past a lowered count covers it again.
    f->setMode(ZTFONT_NUM_CHARS, 10);
    // Code 20 raises the count from 10 to 21 only, so code 200 stays hidden although the font
    // still holds its glyph.
    f->setCharSpacing(20, ztVec3(4, 0, 0));
    EXPECT_EQ(f->getMode(ZTFONT_NUM_CHARS), 21);
    EXPECT_EQ(f->getCharGSet(200), nullptr);
    EXPECT_TRUE(f->getCharSpacing(20)->equal(ztVec3(4, 0, 0)));
    EXPECT_TRUE(notes.messages().empty());

    // Negative codes change nothing; codes past the largest are refused.
    f->setCharGSet(-1, g);
    f->setCharSpacing(-5, ztVec3(1, 1, 1));
    EXPECT_TRUE(notes.messages().empty());
    // A code of INT_MAX would need a count of INT_MAX + 1, which overflows an int, so the range
    // has to be checked before the count is worked out.
    f->setCharGSet(INT_MAX, g);
    EXPECT_TRUE(notes.has("ztFont::setCharGSet() Character code 2147483647 out of range 0-1114111."));
    f->setCharSpacing(ZTFONT_MAX_CODE + 1, ztVec3(1, 1, 1));
    EXPECT_TRUE(notes.has("ztFont::setCharSpacing() Character code 1114112 out of range 0-1114111."));
    // A count may be one more than the largest code, hence the limit 1114112 here against 1114111
    // for codes.
    f->setMode(ZTFONT_NUM_CHARS, -1);
    EXPECT_TRUE(notes.has("ztFont::setMode() Character count -1 out of range 0-1114112."));
    EXPECT_EQ(f->getMode(ZTFONT_NUM_CHARS), 21);
    // One warning each for the two codes too large and the bad count; the negative codes added
    // none.
    EXPECT_EQ(notes.count(ZT_NFY_WARN), 3u);
    // The largest code itself is accepted and brings the count to its maximum, 1114112.
    f->setCharGSet(ZTFONT_MAX_CODE, g);
    EXPECT_EQ(f->getMode(ZTFONT_NUM_CHARS), ZTFONT_MAX_CODE + 1);
    EXPECT_EQ(f->getCharGSet(ZTFONT_MAX_CODE), g);
    // The test holds one reference and the font one for each code that has the set, 200 and
    // ZTFONT_MAX_CODE. The refused calls must not have left any behind.
    EXPECT_EQ(ztMemory::getRef(g), 3);

    ztMemory::checkDelete(f);
    EXPECT_EQ(ztMemory::getRef(g), 1);
    ztMemory::unrefDelete(g);
}

TEST_F(Font, HoldsOneReferenceOnEachGlyphAndItsGeometryState)
{
    ztFont *f = new ztFont();
    ztGeoSet *kept = new ztGeoSet(), *replaced = new ztGeoSet(), *owned = new ztGeoSet();
    ztGeoState *gs = new ztGeoState(), *gs2 = new ztGeoState();
    // Only kept and gs2 get a reference from the test, so they alone must survive the font.
    ztMemory::ref(kept);
    ztMemory::ref(gs2);
    f->setCharGSet('a', replaced);
    EXPECT_EQ(ztMemory::getRef(replaced), 1);
    // Setting the same set again must leave the count at 1: neither a second reference nor a
    // release that drops it to 0.
    f->setCharGSet('a', replaced);
    EXPECT_EQ(ztMemory::getRef(replaced), 1);
    f->setCharGSet('a', kept);
    EXPECT_EQ(ztMemory::getRef(replaced), 0); // released, not deleted
    EXPECT_EQ(ztMemory::getRef(kept), 2);
    f->setCharGSet('b', owned);
    f->setAttr(ZTFONT_GSTATE, gs);
    EXPECT_EQ(f->getAttr(ZTFONT_GSTATE), gs);
    EXPECT_EQ(ztMemory::getRef(gs), 1);
    f->setAttr(ZTFONT_GSTATE, gs2);
    EXPECT_EQ(ztMemory::getRef(gs), 0);
    EXPECT_EQ(ztMemory::getRef(gs2), 2);
    // Both were replaced in the font and stand at count 0, so nothing else will delete them.
    ztMemory::checkDelete(gs);
    ztMemory::checkDelete(replaced);

    // Destroying the font releases the rest: what is kept elsewhere
    // survives with its count back, the rest goes (the leak checker sees
    // the owned set).
    ztMemory::checkDelete(f);
    EXPECT_EQ(ztMemory::getRef(kept), 1);
    EXPECT_EQ(ztMemory::getRef(gs2), 1);
    ztMemory::unrefDelete(kept);
    ztMemory::unrefDelete(gs2);
}

TEST_F(Font, AttributesAreCopiedAndUnknownTokensGiveNotices)
{
    ztFont *f = new ztFont();
    float box[6] = {-1, -2, -3, 4, 5, 6};
    float spacing[3] = {0, 0, 2};
    char name[] = "serif";
    f->setAttr(ZTFONT_BBOX, box);
    f->setAttr(ZTFONT_SPACING, spacing);
    f->setAttr(ZTFONT_NAME, name);
    // Changes the caller's arrays after they were passed. The font must still answer -1, 2 and
    // "serif", which it could not if it had kept the pointers.
    box[0] = spacing[2] = 9;
    name[0] = 'X';
    EXPECT_EQ(static_cast<const float *>(f->getAttr(ZTFONT_BBOX))[0], -1.0f);
    EXPECT_EQ(static_cast<const float *>(f->getAttr(ZTFONT_BBOX))[5], 6.0f);
    EXPECT_EQ(static_cast<const float *>(f->getAttr(ZTFONT_SPACING))[2], 2.0f);
    EXPECT_STREQ(static_cast<const char *>(f->getAttr(ZTFONT_NAME)), "serif");
    // The argument points into the font's own storage here, so releasing the old name before
    // copying the new one would read freed memory.
    f->setAttr(ZTFONT_NAME, f->getAttr(ZTFONT_NAME)); // its own name
    EXPECT_STREQ(static_cast<const char *>(f->getAttr(ZTFONT_NAME)), "serif");
    char addr[32];
    // The address is formatted with %p here as well, because its text depends on the platform.
    snprintf(addr, sizeof addr, "%p", static_cast<void *>(f));
    EXPECT_EQ(printed(f, "> "), std::string("> ztFont: ") + addr + "(serif)\n");
    EXPECT_EQ(f->print(0, 0, nullptr, tmpfile()), 1);
    f->setAttr(ZTFONT_NAME, nullptr);
    EXPECT_EQ(f->getAttr(ZTFONT_NAME), nullptr);
    // A font without a name prints empty parentheses, and a null prefix adds nothing.
    EXPECT_EQ(printed(f, nullptr), std::string("ztFont: ") + addr + "()\n");
    f->setMode(0, 7);
    f->setVal(0, 2.5f);
    f->setMode(ZTFONT_RETURN_CHAR, 13);
    EXPECT_EQ(f->getMode(0), 7);
    EXPECT_EQ(f->getVal(0), 2.5f);
    EXPECT_EQ(f->getMode(ZTFONT_RETURN_CHAR), 13);

    struct Call {
        std::function<void()> call;
        const char *text;
    };
    // The lambdas hold f and box by reference, so the font must live until the loop is done.
    // Getters check their answer for an unknown token inside the lambda: -1 or null. Token -1
    // appears in the notice as 0xffffffff, its 32 bits in hexadecimal.
    const Call calls[] = {
        {[&] { f->setMode(3, 1); }, "ztFont::setMode - illegal Mode 0x3\n"},
        {[&] { EXPECT_EQ(f->getMode(0x40), -1); }, "ztFont::getMode - illegal Mode 0x40\n"},
        {[&] { f->setAttr(4, box); }, "ztFont::setAttr - illegal Attr 0x4\n"},
        {[&] { EXPECT_EQ(f->getAttr(-1), nullptr); }, "ztFont::getAttr - illegal Attr 0xffffffff\n"},
        {[&] { f->setVal(1, 3); }, "ztFont::setVal - illegal Val 0x1\n"},
        {[&] { EXPECT_EQ(f->getVal(2), -1.0f); }, "ztFont::getVal - illegal Val 0x2\n"},
        {[&] { f->setAttr(ZTFONT_BBOX, nullptr); }, "ztFont::setAttr() NULL box."},
        {[&] { f->setAttr(ZTFONT_SPACING, nullptr); }, "ztFont::setAttr() NULL spacing."},
    };
    for (const Call &c : calls) {
        // A new capture for each call makes the size of 1 count that call alone; the assertion
        // also guards the access to the first message.
        zttest::NotifyCapture notes;
        c.call();
        ASSERT_EQ(notes.messages().size(), 1u) << c.text;
        EXPECT_EQ(notes.messages()[0].text, c.text);
        EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN) << c.text;
    }
    // Nothing changed.
    EXPECT_EQ(f->getVal(0), 2.5f);
    // The two calls with NULL must have left the box and spacing set at the start.
    EXPECT_EQ(static_cast<const float *>(f->getAttr(ZTFONT_BBOX))[0], -1.0f);
    EXPECT_EQ(static_cast<const float *>(f->getAttr(ZTFONT_SPACING))[2], 2.0f);
    ztMemory::checkDelete(f);
}

TEST_F(Font, CompareGoesThroughTheFieldsInOrder)
{
    struct Case {
        const char *what;
        std::function<void(ztFont *a, ztFont *b)> change;
        int expect; // sign of a->compare(b)
    };
    // Static, because lambdas without a capture can't use automatic local variables.
    static float box[6] = {0, 0, 0, 2, 1, 1};
    static float spacing[3] = {2, 0, 0};
    // Where both fonts are changed, the two fields pull in opposite directions, so the sign shows
    // which is compared first. For "value 0 before mode 0", a's value 0 against 1 gives -1, while
    // b's mode -5 against 0 would give 1. In the last case a covers 501 codes and b 128, so only
    // codes 0 to 127 count.
    const Case cases[] = {
        {"equal", [](ztFont *, ztFont *) {}, 0},
        {"value 0", [](ztFont *a, ztFont *) { a->setVal(0, 3); }, 1},
        {"value 0 before mode 0",
         [](ztFont *a, ztFont *b) { a->setVal(0, 0); b->setMode(0, -5); }, -1},
        {"mode 0", [](ztFont *, ztFont *b) { b->setMode(0, 4); }, -1},
        {"box before spacing",
         [](ztFont *a, ztFont *b) { a->setAttr(ZTFONT_BBOX, box); b->setAttr(ZTFONT_SPACING, spacing); },
         1},
        {"a geometry state after none",
         [](ztFont *a, ztFont *) { a->setAttr(ZTFONT_GSTATE, new ztGeoState()); }, 1},
        {"names by text", [](ztFont *a, ztFont *b) {
             // The cast is needed because setAttr() takes a pointer to non-const; the font copies
             // the name and doesn't write to the literal. "abc" sorts before "abd", hence -1.
             a->setAttr(ZTFONT_NAME, const_cast<char *>("abc"));
             b->setAttr(ZTFONT_NAME, const_cast<char *>("abd"));
         }, -1},
        {"no name after a name",
         [](ztFont *a, ztFont *) { a->setAttr(ZTFONT_NAME, nullptr); }, 1},
        {"a glyph after none", [](ztFont *, ztFont *b) { b->setCharGSet(5, new ztGeoSet()); },
         -1},
        {"spacing of a code", [](ztFont *a, ztFont *) { a->setCharSpacing(7, ztVec3(1, 0, 0)); },
         1},
        {"codes past the smaller count are not compared",
         [](ztFont *a, ztFont *) { a->setCharSpacing(500, ztVec3(1, 0, 0)); }, 0},
    };
    for (const Case &c : cases) {
        // Two new fonts compare equal, as the first case shows, so any difference comes from the
        // change alone.
        ztFont *a = new ztFont(), *b = new ztFont();
        c.change(a, b);
        int r = a->compare(b);
        // Reduces the result to -1, 0 or 1, since only its sign is expected: a result of 5 gives 1
        // - 0 = 1.
        EXPECT_EQ((r > 0) - (r < 0), c.expect) << c.what;
        r = b->compare(a);
        // Swapping the fonts must turn the sign round, and leave 0 as it is.
        EXPECT_EQ((r > 0) - (r < 0), -c.expect) << c.what;
        // Glyph sets and states made inside a case are referenced only by their font, so they go
        // with it.
        ztMemory::checkDelete(a);
        ztMemory::checkDelete(b);
    }
}

TEST_F(Font, CopyIsNotSupported)
{
    zttest::NotifyCapture notes;
    ztFont *a = new ztFont(), *b = new ztFont();
    EXPECT_EQ(a->copy(a), 1);
    EXPECT_EQ(a->copy(b), 1); // equal: nothing to copy
    EXPECT_TRUE(notes.messages().empty());
    // One differing mode makes the fonts unequal, so that copy() gets past the equal case and has
    // to refuse with 0 and a notice.
    b->setMode(0, 1);
    EXPECT_EQ(a->copy(b), 0);
    EXPECT_TRUE(notes.has("ztFont::copy() - unimplemented"));
    ztMemory::checkDelete(a);
    ztMemory::checkDelete(b);
}

// Every C function of fonts and strings with a NULL object: the warning
// naming the function and the class, and the neutral answer.
TEST(TextCInterface, NullObjectsWarnAndAnswerTheNeutralValue)
{
    // A plain TEST has no fixture to do this.
    initToolkit();
    ztVec3 v;
    ztBox box;
    ztMatrix m;
    ztSegSet segs = {};
    ztHit **hits[32];
    float x, y, z, w;
    // The function and class names are kept apart from the call because the expected warning is
    // built from them.
    struct Call {
        const char *function;
        const char *cls;
        std::function<bool()> call; // true when the answer is the neutral one
    };
    // Calls with no return value just answer true, so for them only the warning is checked and
    // nothing is said of their output arguments. The neutral answers are null for pointers, 0 for
    // the string length and the intersection mask, and -1 for modes, values and the segment test.
    const Call calls[] = {
        {"ztFontCharGSet", "ztFont", [&] { ztFontCharGSet(nullptr, 1, nullptr); return true; }},
        {"ztGetFontCharGSet", "ztFont", [&] { return ztGetFontCharGSet(nullptr, 1) == nullptr; }},
        {"ztFontCharSpacing", "ztFont", [&] { ztFontCharSpacing(nullptr, 1, &v); return true; }},
        {"ztGetFontCharSpacing", "ztFont",
         [&] { return ztGetFontCharSpacing(nullptr, 1) == nullptr; }},
        {"ztFontAttr", "ztFont", [&] { ztFontAttr(nullptr, 0, nullptr); return true; }},
        {"ztGetFontAttr", "ztFont", [&] { return ztGetFontAttr(nullptr, 0) == nullptr; }},
        {"ztFontVal", "ztFont", [&] { ztFontVal(nullptr, 0, 1); return true; }},
        {"ztGetFontVal", "ztFont", [&] { return ztGetFontVal(nullptr, 0) == -1.0f; }},
        {"ztFontMode", "ztFont", [&] { ztFontMode(nullptr, 0, 1); return true; }},
        {"ztGetFontMode", "ztFont", [&] { return ztGetFontMode(nullptr, 0) == -1; }},
        {"ztGetStringStringLength", "ztString",
         [&] { return ztGetStringStringLength(nullptr) == 0; }},
        {"ztStringMode", "ztString", [&] { ztStringMode(nullptr, 10, 11); return true; }},
        {"ztGetStringMode", "ztString", [&] { return ztGetStringMode(nullptr, 10) == -1; }},
        {"ztStringFont", "ztString", [&] { ztStringFont(nullptr, nullptr); return true; }},
        {"ztGetStringFont", "ztString", [&] { return ztGetStringFont(nullptr) == nullptr; }},
        {"ztStringString", "ztString", [&] { ztStringString(nullptr, "A"); return true; }},
        {"ztGetStringString", "ztString", [&] { return ztGetStringString(nullptr) == nullptr; }},
        {"ztGetStringCharGSet", "ztString",
         [&] { return ztGetStringCharGSet(nullptr, 0) == nullptr; }},
        {"ztGetStringCharPos", "ztString",
         [&] { return ztGetStringCharPos(nullptr, 0) == nullptr; }},
        {"ztStringSpacingScale", "ztString",
         [&] { ztStringSpacingScale(nullptr, 1, 0, 0); return true; }},
        {"ztGetStringSpacingScale", "ztString",
         [&] { ztGetStringSpacingScale(nullptr, &x, &y, &z); return true; }},
        {"ztStringGState", "ztString", [&] { ztStringGState(nullptr, nullptr); return true; }},
        {"ztGetStringGState", "ztString", [&] { return ztGetStringGState(nullptr) == nullptr; }},
        {"ztStringColor", "ztString", [&] { ztStringColor(nullptr, 1, 1, 1, 1); return true; }},
        {"ztGetStringColor", "ztString",
         [&] { ztGetStringColor(nullptr, &x, &y, &z, &w); return true; }},
        {"ztStringBBox", "ztString", [&] { ztStringBBox(nullptr, &box); return true; }},
        {"ztGetStringBBox", "ztString", [&] { return ztGetStringBBox(nullptr) == nullptr; }},
        {"ztStringMat", "ztString", [&] { ztStringMat(nullptr, &m); return true; }},
        {"ztGetStringMat", "ztString", [&] { ztGetStringMat(nullptr, &m); return true; }},
        {"ztStringIsectMask", "ztString",
         [&] { ztStringIsectMask(nullptr, 1, 0x10, 1); return true; }},
        {"ztGetStringIsectMask", "ztString", [&] { return ztGetStringIsectMask(nullptr) == 0; }},
        {"ztDrawString", "ztString", [&] { ztDrawString(nullptr); return true; }},
        {"ztFlattenString", "ztString", [&] { ztFlattenString(nullptr); return true; }},
        {"ztStringIsectSegs", "ztString",
         [&] { return ztStringIsectSegs(nullptr, &segs, hits) == -1; }},
    };
    for (const Call &c : calls) {
        zttest::NotifyCapture notes;
        EXPECT_TRUE(c.call()) << c.function;
        // Exactly one warning: a wrapper that warned and then went on to use the object would
        // crash or add further notices.
        ASSERT_EQ(notes.messages().size(), 1u) << c.function;
        // For ztFontMode this gives "ztFontMode() NULL ztFont*.", with no new line at the end,
        // unlike the notices for unknown tokens.
        EXPECT_EQ(notes.messages()[0].text, std::string(c.function) + "() NULL " + c.cls + "*.");
        EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_USAGE);
    }
    // These two take no object, so they stand outside the table; after initialisation both must
    // give a class type.
    EXPECT_NE(ztGetFontClassType(), nullptr);
    EXPECT_NE(ztGetStringClassType(), nullptr);
}

} // namespace
