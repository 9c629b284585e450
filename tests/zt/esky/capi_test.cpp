// The flat interface of earth/sky models: every function refuses a NULL
// object with its exact message and neutral answer, forwards to the
// current buffer's copy, and is in libzt's dynamic symbol table.
#include <zt.h>

#include "support/notifycapture.h"
#include "xtools.h"
#include "zt/runtime/updatables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

// Pairs a function's name with a closure that calls it on NULL. The name also goes into the
// expected message, so it must match the text the function reports, letter for letter.
struct NullCall {
    const char *name;
    std::function<bool()> neutral; // true when the answer is the neutral one
};

} // namespace

TEST(EarthSkyCAPI, NullObjectsAreRefused)
{
    zttest::configure();
    // The sevens are markers: a getter that refuses its object must leave its output arguments
    // alone, so finding 7 afterwards shows that nothing was stored.
    float f = 7, f2 = 7, f3 = 7, f4 = 7;
    int n = 7;
    float *fp = &f;
    float *fp2 = &f;
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&n);
    const float two[2] = {1, 2};
    const uint8_t table[2] = {1, 2};
    // Each closure uses the comma operator to make the call first and then yield a bool: plain
    // true for setters, a check of the untouched outputs for getters. Captures are by reference,
    // so the checks see the locals as they are when the loop runs the closure, not when the table
    // is built.
    const NullCall calls[] = {
        {"ztESkyMode", [&] { return ztESkyMode(NULL, ZTESKY_CLEAR_METHOD, 302), true; }},
        {"ztGetESkyMode", [&] { return ztGetESkyMode(NULL, ZTESKY_CLEAR_METHOD) == -1; }},
        {"ztESkyAttr", [&] { return ztESkyAttr(NULL, ZTESKY_CLOUD_TOP, 1), true; }},
        {"ztGetESkyAttr", [&] { return ztGetESkyAttr(NULL, ZTESKY_CLOUD_TOP) == -1.0f; }},
        {"ztESkyColor", [&] { return ztESkyColor(NULL, ZTESKY_COLOR_CLEAR, 1, 1, 1, 1), true; }},
        {"ztGetESkyColor",
         [&] {
             return ztGetESkyColor(NULL, ZTESKY_COLOR_CLEAR, &f, &f2, &f3, &f4),
                    f == 7 && f2 == 7 && f3 == 7 && f4 == 7;
         }},
        {"ztESkyFog", [&] { return ztESkyFog(NULL, ZTESKY_GROUND_FOG, NULL), true; }},
        {"ztGetESkyFog", [&] { return ztGetESkyFog(NULL, ZTESKY_GROUND_FOG) == NULL; }},
        {"ztESkyFogDensities", [&] { return ztESkyFogDensities(NULL, 2, two, two), true; }},
        {"ztGetESkyFogDensities",
         [&] { return ztGetESkyFogDensities(NULL, &n, &fp, &fp2), n == 7 && fp == &f; }},
        {"ztESkyFogTextureElevations",
         [&] { return ztESkyFogTextureElevations(NULL, 2, two), true; }},
        {"ztGetESkyFogTextureElevations",
         [&] { return ztGetESkyFogTextureElevations(NULL, &n, &fp), n == 7 && fp == &f; }},
        {"ztESkyFogTexture", [&] { return ztESkyFogTexture(NULL, NULL), true; }},
        {"ztGetESkyFogTexture", [&] { return ztGetESkyFogTexture(NULL) == NULL; }},
        {"ztESkyFogTextureColorTable",
         [&] { return ztESkyFogTextureColorTable(NULL, 1, table), true; }},
        {"ztGetESkyFogTextureColorTable",
         [&] {
             return ztGetESkyFogTextureColorTable(NULL, &n, &bytes),
                    n == 7 && bytes == reinterpret_cast<uint8_t *>(&n);
         }},
        {"ztESkyLoadFogTextureColorTable",
         [&] { return ztESkyLoadFogTextureColorTable(NULL), true; }},
        {"ztESkyMakeFogTexture", [&] { return ztESkyMakeFogTexture(NULL), true; }},
    };
    for (const NullCall &c : calls) {
        // A fresh capture for each entry keeps one function's message out of the next one's
        // comparison.
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        // Comparing the whole list demands exactly one line, so a missing, repeated or additional
        // message fails too. For the first entry it is "2/1 ztESkyMode() NULL ztEarthSky*.".
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(c.name) + "() NULL ztEarthSky*."})
            << c.name;
    }
    // The channel calls stay out of the table because their message names ztChannel* instead of
    // ztEarthSky*.
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztChanESky(NULL, NULL);
    EXPECT_EQ(ztGetChanESky(NULL), nullptr);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // two macro arguments.
    EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), (Lines{"2/1 ztChanESky() NULL ztChannel*.",
                                              "2/1 ztGetChanESky() NULL ztChannel*."}));
}

// Before ztConfig nothing is made; afterwards the calls reach the current
// buffer's copy, and a channel shares its earth/sky with the channels of
// its group that share it.
TEST(EarthSkyCAPI, CreationCopiesAndSharing)
{
    {
        // This step needs a process in which ztConfig has not run yet, otherwise creation would
        // succeed.
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztInit();
        EXPECT_EQ(ztNewESky(), nullptr);
        EXPECT_TRUE(cap.has("Cannot create libzt object before ztConfig."));
    }
    {
        NotifyCapture quiet(ZT_NFY_FATAL);
        ASSERT_EQ(ztConfig(), 1);
    }
    ztEarthSky *e = ztNewESky();
    ASSERT_NE(e, nullptr);
    ztBuffer *other = new ztBuffer();
    // Keeps a direct pointer to e's counterpart in the second buffer, so both can be inspected
    // separately.
    ztEarthSky *copy = static_cast<ztEarthSky *>(e->zt_bufferClone(other));
    ztSelectBuffer(other);
    // The caller passes e, but with other selected the value 12 lands in copy. The nb_getAttr
    // calls then read each object itself: 12 in copy, still 0 in e.
    ztESkyAttr(e, ZTESKY_GROUND_HEIGHT, 12);
    EXPECT_EQ(copy->nb_getAttr(ZTESKY_GROUND_HEIGHT), 12);
    EXPECT_EQ(e->nb_getAttr(ZTESKY_GROUND_HEIGHT), 0);
    ztSelectBuffer(_ztAppBuffer);
    // The reverse direction: given copy while the application buffer is current, the getter
    // answers 0 from e, not the 12 stored in copy.
    EXPECT_EQ(ztGetESkyAttr(copy, ZTESKY_GROUND_HEIGHT), 0);

    ztChannel *a = ztNewChan(ztGetPipe(0)), *b = ztNewChan(ztGetPipe(0));
    ASSERT_TRUE(ztGetChanShare(a) & ZTCHAN_SHARE_EARTHSKY); // by default
    // Only a's group gains b, so sharing runs one way: setting on a reaches b, while setting on b
    // leaves a as it was.
    a->zt_getShareGroup().append(b);
    ztChanESky(a, e);
    EXPECT_EQ(ztGetChanESky(a), e);
    EXPECT_EQ(ztGetChanESky(b), e);
    ztChanESky(b, NULL); // b's own group is empty
    EXPECT_EQ(ztGetChanESky(a), e);
    EXPECT_EQ(ztGetChanESky(b), nullptr);
}

// Every flat function of earth/sky models is exported.
TEST(EarthSkyCAPI, FlatFunctionsAreExported)
{
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    ASSERT_FALSE(table.empty());
    const char *names[] = {
        "ztNewESky", "ztGetESkyClassType", "ztESkyMode", "ztGetESkyMode", "ztESkyAttr",
        "ztGetESkyAttr", "ztESkyColor", "ztGetESkyColor", "ztESkyFog", "ztGetESkyFog",
        "ztESkyFogDensities", "ztGetESkyFogDensities", "ztESkyFogTextureElevations",
        "ztGetESkyFogTextureElevations", "ztESkyFogTexture", "ztGetESkyFogTexture",
        "ztESkyFogTextureColorTable", "ztGetESkyFogTextureColorTable",
        "ztESkyLoadFogTextureColorTable", "ztESkyMakeFogTexture", "ztChanESky", "ztGetChanESky",
    };
    // The leading " T " selects global code symbols and the trailing newline ends the name, so
    // "ztESkyFog" cannot be satisfied by "ztESkyFogTexture".
    for (const char *n : names)
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
