// Buffer requests on geodes and text nodes: add, insert, remove and
// replace, done at once in the application buffer, and kept by a user
// buffer until its merge (with a geode made in that buffer and put in the
// scene by the same merge). After each step the geometry sets and strings
// are those a list model gives, and the next frame draws exactly them.
#include "kinds.h"
#include "textfixture.h"

#include <ztText.h>

#include <GL/gl.h>

#include <algorithm>

namespace {

const int kBands = 5;

// Band i spans x from -6 + 2.6 i, 1.6 wide: geometry sets below z = 0,
// strings above.
float bandX(int i) { return -6.0f + 2.6f * (float)i; }

const uint32_t kColours[kBands] = {0xff4020, 0x40ff20, 0x2040ff, 0xffff40, 0xff40ff};

// The pixel at the middle of band i, below (sets) or above (strings).
uint32_t pixelOf(const std::vector<uint32_t> &px, int band, bool upper)
{
    const float x = bandX(band) + 0.4f, z = upper ? 1.0f : -1.0f;
    const float d = 0 - kinds::kEye[1];
    const int sx = (int)((x / d - kinds::kFrustum[0]) / (kinds::kFrustum[1] - kinds::kFrustum[0]) *
                         kinds::kW);
    const int sy = (int)((z / d - kinds::kFrustum[2]) / (kinds::kFrustum[3] - kinds::kFrustum[2]) *
                         kinds::kH);
    return px[(size_t)sy * kinds::kW + sx] & 0xffffff;
}

// Colour as read back (RGBA bytes, little-endian words: 0xAABBGGRR).
uint32_t asRead(uint32_t rgb)
{
    return ((rgb >> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16);
}

ztString *stringAt(ztFont *font, int band)
{
    ztMatrix m;
    m.makeTrans(bandX(band), 0, 0.5f);
    return kinds::unlitString(font, "A", m);
}

template <class T> std::string names(const std::vector<T *> &items, const std::vector<T *> &all)
{
    std::string s;
    for (T *t : items)
        for (size_t i = 0; i < all.size(); i++)
            if (all[i] == t)
                s += (char)('A' + i);
    return s;
}

} // namespace

TEST(GeodeTextMerge, RequestsNowAndAtTheMerge)
{
    frametest::startLibrary();
    ztFont *font = texttest::makeFont();
    ztChannel *chan = kinds::viewChannel();
    ztScene *scene = ztNewScene();
    ztChanScene(chan, scene);
    ztBuffer *app = ztGetCurBuffer();

    std::vector<ztGeoSet *> sets;
    std::vector<ztString *> strings;
    for (int i = 0; i < kBands; i++) {
        ztGeode *holder = kinds::flatGeode({bandX(i), -1.5f, bandX(i) + 1.6f, -0.5f, 0}, kColours[i]);
        sets.push_back(ztGetGSet(holder, 0));
        strings.push_back(stringAt(font, i));
    }
    ztGeoSet *A = sets[0], *B = sets[1], *C = sets[2], *D = sets[3], *E = sets[4];
    ztString *sa = strings[0], *sb = strings[1], *sc = strings[2], *sd = strings[3];
    ztGeode *geode = ztNewGeode();
    ztText *text = ztNewText();
    ztAddChild((ztGroup *)scene, (ztNode *)geode);
    ztAddChild((ztGroup *)scene, (ztNode *)text);
    ztGeode *fromUser = nullptr;

    // What each geode and the text should hold, and what the frame shows.
    auto check = [&](const char *step, const std::vector<std::vector<ztGeoSet *>> &want,
                     const std::vector<ztString *> &wantStrings) {
        SCOPED_TRACE(step);
        std::vector<ztGeode *> geodes = {geode};
        if (fromUser)
            geodes.push_back(fromUser);
        ASSERT_EQ(geodes.size(), want.size());
        std::vector<bool> setShown(kBands, false), stringShown(kBands, false);
        for (size_t g = 0; g < geodes.size(); g++) {
            std::vector<ztGeoSet *> got;
            for (int i = 0; i < ztGetNumGSets(geodes[g]); i++)
                got.push_back(ztGetGSet(geodes[g], i));
            EXPECT_EQ(names(got, sets), names(want[g], sets)) << "geode " << g;
            for (ztGeoSet *s : want[g])
                setShown[(size_t)(std::find(sets.begin(), sets.end(), s) - sets.begin())] = true;
        }
        std::vector<ztString *> got;
        for (int i = 0; i < ztGetNumStrings(text); i++)
            got.push_back(ztGetString(text, i));
        EXPECT_EQ(names(got, strings), names(wantStrings, strings));
        for (ztString *s : wantStrings)
            stringShown[(size_t)(std::find(strings.begin(), strings.end(), s) - strings.begin())] =
                true;
        const std::vector<uint32_t> px = kinds::frame();
        for (int i = 0; i < kBands; i++) {
            EXPECT_EQ(pixelOf(px, i, false), setShown[(size_t)i] ? asRead(kColours[i]) : 0u)
                << "set band " << i;
            EXPECT_EQ(pixelOf(px, i, true) != 0, stringShown[(size_t)i]) << "string band " << i;
        }
    };

    // The application buffer holds both: done at once.
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztBufferAdd(geode, A), 0);
    EXPECT_EQ(ztBufferInsert(geode, 0, B), 0);
    EXPECT_EQ(ztBufferAdd(text, sa), 0);
    EXPECT_EQ(ztBufferInsert(text, 0, sb), 0);
    check("at once", {{B, A}}, {sb, sa});
    const int refsOfB = ztMemory::getRef(B);

    // A user buffer keeps the requests on the application's objects in
    // order; its own geode takes a set at once and joins the scene at the
    // merge.
    ztBuffer *user = ztNewBuffer();
    ztSelectBuffer(user);
    EXPECT_EQ(ztBufferAdd(geode, C), 1);
    EXPECT_EQ(ztBufferReplace(geode, A, D), 1);
    EXPECT_EQ(ztBufferRemove(geode, B), 1);
    EXPECT_EQ(ztBufferAdd(text, sc), 1);
    EXPECT_EQ(ztBufferReplace(text, sa, sd), 1);
    EXPECT_EQ(ztBufferRemove(text, sb), 1);
    EXPECT_EQ(ztBufferInsert(text, 0, sa), 1);
    fromUser = ztNewGeode();
    EXPECT_EQ(ztBufferAdd(fromUser, E), 0);
    EXPECT_EQ(ztBufferAdd(scene, fromUser), 1);
    EXPECT_EQ(ztGetNumGSets(fromUser), 1);
    ztSelectBuffer(app);
    ztGeode *waiting = fromUser;
    fromUser = nullptr;
    check("waiting for the merge", {{B, A}}, {sb, sa});
    fromUser = waiting;

    ztSelectBuffer(user);
    ztMergeBuffer();
    ztSelectBuffer(app);
    EXPECT_EQ(ztMemory::getRef(B), refsOfB - 1);
    check("merged", {{D, C}, {E}}, {sa, sd, sc});

    // Back in the application buffer, at once again; a request for what a
    // container does not hold changes nothing.
    EXPECT_EQ(ztBufferReplace(geode, C, A), 0);
    EXPECT_EQ(ztBufferRemove(text, sd), 0);
    EXPECT_EQ(ztBufferRemove(geode, B), 0);
    EXPECT_EQ(ztBufferReplace(text, sb, sd), 0);
    check("at once again", {{D, A}, {E}}, {sa, sc});
    EXPECT_EQ(cap.lines(), walktest::Lines{});
}
