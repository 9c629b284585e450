// Clip-texture record and playback files against an independent writer
// and reader (Python's struct, tests/zt/pipe/playback_files.py): records
// written here decode there; files written there (gaps, empty, cut short,
// lying) play back here with the messages it formats, and values the
// clip texture cannot take are refused.
#include "mpct.h"

#include "support/tempdir.h"
#include "xtools.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdio.h>
#include <string>
#include <vector>

using zttest::Lines;
using zttest::NotifyCapture;
using zttest::clipTexture;

namespace {

std::string python(const std::string &args)
{
    return zttest::run("/usr/bin/python3 " ZT_PLAYBACK_FILES " " + args);
}

Lines split(const std::string &s, char sep)
{
    Lines out;
    size_t from = 0;
    while (from <= s.size()) {
        size_t to = s.find(sep, from);
        if (to == std::string::npos)
            to = s.size();
        if (to > from || to < s.size())
            out.push_back(s.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

// The player's messages (every one names the playback file).
Lines playbackLines(const NotifyCapture &cap) { return cap.linesWith({"layback"}); }

} // namespace

TEST(MPClipTextureFiles, RecordsDecodeWithStruct)
{
    zttest::configure();
    zttest::TempDir dir;
    ztMPClipTexture *mp = ztNewMPClipTexture();
    ztMPClipTextureClipTexture(mp, clipTexture());
    ztMPClipTextureInvalidBorder(mp, 24);
    ztMPClipTextureNumEffectiveLevels(mp, 5);
    ztMPClipTextureLODRange(mp, 0.5f, 3.25f);
    ztMPClipTextureDTRMode(mp, 3);

    // The name is the driver's own copy.
    std::string name = dir.path("out.rec");
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztMPClipTextureBeginRecord(mp, name.c_str());
    const std::string kept = name;
    name.assign(name.size(), 'x');
    ztMPClipTextureBeginRecord(mp, "second.rec");
    EXPECT_EQ(ztMPClipTextureIsRecording(mp), 1);
    const int frames[] = {5, 6, 9};
    for (int f : frames) {
        ztMPClipTextureCenter(mp, f, 2 * f, 0);
        zttest::apply(mp, f);
    }
    ztMPClipTextureEndRecord(mp);
    EXPECT_EQ(ztMPClipTextureIsRecording(mp), 0);
    zttest::apply(mp, 10); // the terminator, and the file closes
    ztMPClipTextureEndRecord(mp);
    EXPECT_EQ(cap.linesWith({"ecord"}),
              (Lines{"4/5 ztMPClipTexture::beginRecord(\"second.rec\"): already recording \"" +
                         kept + "\"\n",
                     "4/5 Opened record file \"" + kept + "\"\n", "4/5 Closed record file",
                     "4/5 ztMPClipTexture::endRecord(): wasn't recording\n"}));

    // The apply mask as it stood before each apply pushed it.
    const std::string rest = " 0.5 3.25 ";
    const unsigned int after = ~0xf7fu;
    char expect[3][160];
    snprintf(expect[0], sizeof expect[0], "5 24 0 5%s%u 3 5 5 10 0", rest.c_str(), ~0u);
    snprintf(expect[1], sizeof expect[1], "6 24 0 5%s%u 3 5 6 12 0", rest.c_str(), after);
    snprintf(expect[2], sizeof expect[2], "9 24 0 5%s%u 3 5 9 18 0", rest.c_str(), after);
    EXPECT_EQ(split(python("decode " + kept), '\n'),
              (Lines{expect[0], expect[1], expect[2], "end"}));
}

TEST(MPClipTextureFiles, RecordFailuresEndTheRecording)
{
    zttest::configure();
    zttest::TempDir dir;
    ztMPClipTexture *mp = ztNewMPClipTexture();
    ztMPClipTextureClipTexture(mp, clipTexture());

    const std::string missing = dir.path("no/such/dir.rec");
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztMPClipTextureBeginRecord(mp, missing.c_str());
    zttest::apply(mp, 1);
    EXPECT_EQ(ztMPClipTextureIsRecording(mp), 0);
    // A device that takes nothing: the first record fails, recording ends.
    ztMPClipTextureBeginRecord(mp, "/dev/full");
    zttest::apply(mp, 2);
    zttest::apply(mp, 3);
    EXPECT_EQ(ztMPClipTextureIsRecording(mp), 0);
    const Lines got = cap.linesWith({"record file", "playback file"});
    EXPECT_EQ(got, (Lines{"2/3 Can't open record file \"" + missing + "\" for writing",
                          "4/5 Opened record file \"/dev/full\"\n",
                          "2/3 Couldn't write to playback file /dev/full",
                          "4/5 Closed record file"}));
}

// Every case of playback_files.py, played over a run of applies on a
// driver with a clip texture and on one without: the messages are those
// the script formats; only the first can refuse values, and only with a
// clip texture do the played values land.
TEST(MPClipTextureFiles, PlaybackOfFilesWrittenByPython)
{
    zttest::configure();
    zttest::TempDir dir;
    ASSERT_EQ(python("write " + dir.dir()), "");
    const struct {
        const char *file;
        int start, count;
        int centre[3]; // of the driver with a clip texture at the end
    } cases[] = {
        {"every.rec", 100, 5, {12, 24, 0}},
        {"gaps.rec", 100, 14, {20, 20, 0}},
        {"empty.rec", 100, 2, {1, 1, 0}},
        {"truncated.rec", 7, 4, {8, 8, 0}},
        {"cutstamp.rec", 7, 3, {8, 8, 0}},
        {"lying.rec", 50, 8, {40, 8, 0}},
        {"late.rec", INT_MAX, 1, {8, 8, 0}},
        {"unended.rec", 0, 4, {8, 8, 0}},
        {"missing.rec", 0, 1, {1, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.path(c.file);
        for (int checked : {1, 0}) {
            SCOPED_TRACE(checked ? "with a clip texture" : "without");
            ztMPClipTexture *mp = ztNewMPClipTexture();
            if (checked)
                ztMPClipTextureClipTexture(mp, clipTexture());
            ztMPClipTextureCenter(mp, 1, 1, 0);
            NotifyCapture cap(ZT_NFY_DEBUG);
            ztMPClipTextureBeginPlay(mp, path.c_str());
            for (int i = 0; i < c.count; i++)
                zttest::apply(mp, c.start + i);
            if (std::string(c.file) == "missing.rec") {
                EXPECT_EQ(playbackLines(cap),
                          Lines{"2/3 Can't open playback file \"" + path + "\" for reading"});
            } else {
                const std::string expected = python("expect " + path + " " + path + " " +
                                                    std::to_string(c.start) + " " +
                                                    std::to_string(c.count) + " " +
                                                    std::to_string(checked));
                EXPECT_EQ(playbackLines(cap), split(expected, '\x1e'));
            }
            int s, t, r;
            ztGetMPClipTextureCenter(mp, &s, &t, &r);
            const std::vector<int> centre = {s, t, r};
            if (checked)
                EXPECT_EQ(centre, (std::vector<int>{c.centre[0], c.centre[1], c.centre[2]}));
            else
                EXPECT_EQ(centre, (std::vector<int>{1, 1, 0})) << "played values change nothing";
            ztMPClipTextureEndPlay(mp);
            zttest::apply(mp, c.start + (c.count - 1));
            ztDelete(mp);
        }
    }
}

TEST(MPClipTextureFiles, PlayingWhileRecordingRecordsWhatWasPlayed)
{
    zttest::configure();
    zttest::TempDir dir;
    ASSERT_EQ(python("write " + dir.dir()), "");
    ztMPClipTexture *mp = ztNewMPClipTexture();
    ztMPClipTextureClipTexture(mp, clipTexture());
    const std::string out = dir.path("again.rec");
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztMPClipTextureBeginPlay(mp, dir.path("every.rec").c_str());
    ztMPClipTextureBeginPlay(mp, "other.rec");
    ztMPClipTextureBeginRecord(mp, out.c_str());
    for (int f = 30; f < 33; f++)
        zttest::apply(mp, f);
    ztMPClipTextureEndRecord(mp);
    zttest::apply(mp, 33);
    EXPECT_TRUE(cap.has("ztMPClipTexture::beginPlay(\"other.rec\"): already playing \"" +
                        dir.path("every.rec") + "\"\n"));
    EXPECT_EQ(split(python("decode " + out), '\n'),
              (Lines{"30 16 0 5 0 4 260 7 5 10 20 0", "31 16 0 5 0 4 260 7 5 11 22 0",
                     "32 16 0 5 0 4 260 7 5 12 24 0", "end"}));

    // Ended early: the file closes at the next apply.
    ztMPClipTextureBeginPlay(mp, dir.path("gaps.rec").c_str());
    zttest::apply(mp, 40);
    cap.clear();
    ztMPClipTextureEndPlay(mp);
    ztMPClipTextureEndPlay(mp);
    zttest::apply(mp, 41);
    EXPECT_EQ(cap.linesWith({"lay"}),
              (Lines{"4/5 ztMPClipTexture::endPlay(): wasn't playing\n",
                     "4/5 Closed playback file before completing playback"}));
}
