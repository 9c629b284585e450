// Clip-texture configuration files: a file read into a clip texture with
// its levels' image caches, and damaged files, each refused with a
// message naming the line and the reason, at less cost than reading the
// sound file a hundred times.
#include <ztdu.h>
#include <ztImageCache.h>
#include <ztImageTile.h>
#include <qvInit.h>

#include "support/cost.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using zttest::NotifyCapture;

// Loads clip-texture configuration files and checks the result, for one sound text and many
// damaged ones. The sound text is held in memory; one test writes it out, loads it and asks the
// texture for its sizes, levels and file names. The other derives nearly all its broken texts from
// it by changing a single line, then checks the message, the cost of the refusal and the fuzz
// entry on the same bytes. A notify capture has to be in place before the load whose messages it
// is to hold.
int cliptexFuzzOne(const uint8_t *data, size_t size);

namespace {

// A 64 x 32 texture clipped to 32: levels 0 and 1 tiled, 2 to 6 whole.
const std::string good = "# a test texture\n"
                         "virtual_size 64 32\n"
                         "clip_size 32\n"
                         "tile_size 8 4\n"
                         "\n"
                         "invalid_border 16\n"
                         "effective_levels 5\n"
                         "level 0 cache tiles/l0.%d.%d 3 4\n"
                         "level 1 cache tiles/l1.%s.%03d 10 3\n"
                         "level 2 tile l2.rgb\n"
                         "level 3 tile l3.rgb\n"
                         "level 4 tile l4.rgb\n"
                         "level 5 tile l5.rgb\n"
                         "level 6 tile l6.rgb\n";

// good with line `number` (from 1) replaced, or removed for "".
std::string edit(int number, const std::string &line)
{
    std::string out;
    size_t at = 0;
    for (int n = 1; at < good.size(); n++) {
        // Relies on good ending in a newline. Without one, find would give npos, at would wrap
        // round to 0 and the loop would start over without end.
        const size_t end = good.find('\n', at);
        if (n == number) {
            if (!line.empty())
                out += line + "\n";
        } else {
            // The count takes in the newline: the first line has 16 characters, so end is 16, 17
            // characters are copied and the next line starts at 17.
            out += good.substr(at, end - at + 1);
        }
        at = end + 1;
    }
    return out;
}

} // namespace

TEST(ClipTextureFile, Read)
{
    qvInit();
    zttest::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the load.
    std::ofstream(dir.path("t.ct")) << good;
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztClipTexture *ct = ztdLoadClipTexture(dir.path("t.ct").c_str());
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(cap.linesWith({"ztdLoadClipTexture"}), std::vector<std::string>{});
    int s, t, r;
    ztGetClipTextureVirtualSize(ct, &s, &t, &r);
    EXPECT_EQ(s, 64);
    EXPECT_EQ(t, 32);
    EXPECT_EQ(ztGetClipTextureClipSize(ct), 32);
    EXPECT_EQ(ztGetClipTextureInvalidBorder(ct), 16);
    EXPECT_EQ(ztGetClipTextureNumEffectiveLevels(ct), 5);
    // A width of 64 halves through 32, 16, 8, 4 and 2 down to 1, which makes seven levels, 0 to 6.
    EXPECT_EQ(ztGetClipTextureNumAllocatedLevels(ct), 7);
    // Each level halves both sides of the one before, held at 1: level 2 is 16 x 8, and level 6 is
    // 1 x 1 although 32 has run out a level earlier. A whole level has one tile of its own size.
    const struct {
        int level, s, t, tileS, tileT;
        const char *pattern; // or NULL for a whole-level file
        const char *file;
    } levels[] = {
        {0, 64, 32, 8, 4, "tiles/l0.%d.%d", NULL}, {1, 32, 16, 8, 4, "tiles/l1.%s.%03d", NULL},
        {2, 16, 8, 16, 8, NULL, "l2.rgb"},         {6, 1, 1, 1, 1, NULL, "l6.rgb"},
    };
    for (const auto &l : levels) {
        ztImageCache *ic = (ztImageCache *)ztGetClipTextureLevel(ct, l.level);
        ASSERT_NE(ic, nullptr) << l.level;
        // Has to pass before the image cache calls below, since the pointer was cast without a
        // check.
        ASSERT_NE(ztIsOfType(ic, ztGetImageCacheClassType()), 0) << l.level;
        ztGetImageCacheImageSize(ic, &s, &t, &r);
        EXPECT_EQ(s, l.s) << l.level;
        EXPECT_EQ(t, l.t) << l.level;
        ztImageTile *proto = ztGetImageCacheProtoTile(ic);
        ASSERT_NE(proto, nullptr) << l.level;
        ztGetImageTileSize(proto, &s, &t, &r);
        EXPECT_EQ(s, l.tileS) << l.level;
        EXPECT_EQ(t, l.tileT) << l.level;
        const char *format = NULL;
        int nargs = 0;
        const int *codes = NULL;
        ztGetImageCacheTileFileNameFormat(ic, &format, &nargs, &codes);
        // A whole level carries its file name on the prototype tile, a tiled one its pattern on
        // the cache, so just one of the two is compared.
        if (l.file != NULL) {
            EXPECT_STREQ(ztGetImageTileFileName(proto), l.file) << l.level;
        } else {
            EXPECT_STREQ(format, l.pattern) << l.level;
        }
    }
    qvDelete(ct);
}

TEST(ClipTextureFile, Damaged)
{
    qvInit();
    zttest::TempDir dir;
    // Limits follow from the sound text: half of clip size 32 is 16, so a border of 17 is refused,
    // and seven levels make 8 effective ones too many. Faults of a single line are reported with
    // its number; a missing entry or a clash between entries names the file alone.
    const struct {
        std::string text;
        const char *why; // after "<file>"
    } cases[] = {
        {"", ": no virtual_size."},
        {edit(2, ""), ": no virtual_size."},
        {edit(3, ""), ": no clip_size."},
        {edit(2, "virtual_size 64"), " line 2: virtual_size: 2 values expected."},
        {edit(2, "virtual_size 64 48"),
         " line 2: virtual_size: powers of two from 1 to 16777216 expected."},
        {edit(2, "virtual_size 33554432 32"),
         " line 2: virtual_size: powers of two from 1 to 16777216 expected."},
        {edit(2, "virtual_size -64 32"),
         " line 2: virtual_size: powers of two from 1 to 16777216 expected."},
        {edit(2, "virtual_size 99999999999999999999 32"),
         " line 2: virtual_size: powers of two from 1 to 16777216 expected."},
        {edit(3, "clip_size 0"), " line 3: clip_size: a power of two from 1 to 16777216 expected."},
        {edit(3, "clip_size 64"), ": clip_size larger than the virtual size."},
        {edit(4, "tile_size 64 4"), ": tile_size larger than the clip size."},
        {edit(6, "invalid_border 17"), ": invalid_border above half the clip size."},
        {edit(7, "effective_levels 8"), ": effective_levels above the number of levels."},
        {edit(7, "effective_levels 0"),
         " line 7: effective_levels: a number of levels from 1 to 25 expected."},
        {edit(9, ""), ": level 1 not named."},
        {edit(9, "level 0 tile x.rgb"), " line 9: level 0 named twice."},
        {edit(9, "level 7 tile x.rgb"), " line 9: level 7 beyond the last, 6."},
        {edit(9, "level 1 file x.rgb"), " line 9: level: \"tile\" or \"cache\" expected."},
        {edit(9, "level 1 cache tiles/%n 3"), " line 9: tile pattern refused."},
        {edit(9, "level 1 cache tiles/%d 99"),
         " line 9: level: argument codes from 0 to 13 expected."},
        {edit(9, "level 1 tile a b"), " line 9: level: 3 values expected."},
        {edit(9, "level 1 tile " + std::string(300, 'x')), " line 9: level: name too long."},
        {edit(5, "brightness 3"), " line 5: unknown keyword \"brightness\"."},
        {edit(5, std::string(2000, ' ')), " line 5: line too long."},
        {edit(5, std::string("abc\0def", 7)), " line 5: not a text file."},
    };
    std::ofstream(dir.path("good.ct")) << good;
    // A failed ASSERT leaves only this lambda, not the test around it.
    auto readGood = [&] {
        ztClipTexture *ct = ztdLoadClipTexture(dir.path("good.ct").c_str());
        ASSERT_NE(ct, nullptr);
        qvDelete(ct);
    };
    readGood(); // the first read's own set-up left out
    const zttest::Work yardstick = zttest::workOf([&] {
        for (int k = 0; k < 100; k++)
            readGood();
    });
    int n = 0;
    for (const auto &c : cases) {
        // Gives each case a file of its own, bad0.ct, bad1.ct and so on; the path is part of the
        // expected message.
        const std::string path = dir.path("bad" + std::to_string(n++) + ".ct");
        std::ofstream(path, std::ios::binary) << c.text;
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(ztdLoadClipTexture(path.c_str()), nullptr) << c.why;
        // Compares the complete output, so a second message for the same fault would fail too.
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"2/2 ztdLoadClipTexture() " + path + c.why});
        // Reads the file again just for the measurement. The messages of the first read have been
        // compared by now, so this one's cannot disturb them.
        const zttest::Work work = zttest::workOf([&] {
            NotifyCapture quiet;
            ztdLoadClipTexture(path.c_str());
        });
        EXPECT_TRUE(work.within(yardstick))
            << c.why << ": " << work << "; a hundred reads of the sound file " << yardstick;
        // The target returns 0 whether the bytes are accepted or refused, so this call can fail
        // only by crashing. Its first call also installs a notify handler of its own, which is why
        // it follows the comparison of the captured lines.
        cliptexFuzzOne((const uint8_t *)c.text.data(), c.text.size());
    }
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_EQ(ztdLoadClipTexture("/no/such.ct"), nullptr);
    EXPECT_EQ(ztdLoadClipTexture(NULL), nullptr);
    // The order of the two lines counts as well, as the vectors are compared element by element.
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                               "2/2 ztdLoadClipTexture() Cannot open /no/such.ct.",
                               "2/1 ztdLoadClipTexture() NULL file name."}));
    // Every cut of the good file through the fuzz target.
    for (size_t k = 0; k <= good.size(); k++)
        cliptexFuzzOne((const uint8_t *)good.data(), k);
}
