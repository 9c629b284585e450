// vct: clip-texture levels set from the virtual size; proc: a group whose
// traversals spin for their times in the frame loop.
#include "loaders/pseudo/pseudo.h"
#include "loaders/toolkit.h"
#include "support/notifycapture.h"

#include "frametest.h"

#include <zt.h>
#include <ztClock.h>
#include <ztdplugins.h>
#include <ztdu.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

// Both tests load through ztdLoadFile by a made-up file name and compare what comes back with
// tables of expected values. The first has a served graph built during the load, keeps raw
// pointers to its clip textures, and then checks their level counts and the notify lines against
// the table by index. The second hangs a marked child under each loaded group, runs frames, and
// checks when each traversal got to the child and what was written to stderr. The global array
// reached carries those times from the node callbacks to the test body.
TEST(Vct, LevelsFromTheLargestVirtualSize)
{
    loadertest::configure();
    const struct {
        // The expected count is the whole part of log2 of the largest of the three sizes, at most
        // 16: 1000 gives 9, 8192 gives 13, and 1048576 would give 20 but stops at 16. With no
        // positive size the starting 5 stays.
        int s, t, r;
        bool textured;
        int levels; // after the load; every texture starts with 5
    } cases[] = {
        {65536, 65536, 1, true, 16},  {1048576, 1048576, 1, true, 16},
        {1000, 300, 1, true, 9},      {64, 8192, 2, true, 13},
        {32, 32, 32, true, 5},        {1, 1, 1, true, 0},
        {0, 0, 0, true, 5},           {-4, 0, -1, true, 5},
        {0x7fffffff, 1, 1, true, 16}, {4096, 4096, 1, false, 5},
    };
    std::vector<ztClipTexture *> textures;
    // A geode of one geometry set whose geostate holds tex.
    auto geode = [](void *tex, bool enabled) {
        ztGeoState *gs = ztNewGState(NULL);
        // The texture is attached even when the mode is off, so the 4096 case, which would
        // otherwise become 12, shows that the mode decides.
        ztGStateMode(gs, ZTSTATE_ENTEXTURE, enabled ? 1 : 0);
        ztGStateAttr(gs, ZTSTATE_TEXTURE, tex);
        ztGeoSet *gset = ztNewGSet(NULL);
        ztGSetGState(gset, gs);
        ztGeode *g = ztNewGeode();
        ztAddGSet(g, gset);
        return (ztNode *)g;
    };
    pseudotest::serveGraph("clips", [&]() -> ztNode * {
        ztGroup *root = ztNewGroup();
        // The list is refilled on each build, so a second build would not leave pointers to an
        // earlier graph in it.
        textures.clear();
        for (const auto &c : cases) {
            ztClipTexture *ct = ztNewClipTexture(NULL);
            // The name uses the size before the push, so texture i is "ct" plus i, as the expected
            // messages assume.
            ztTexName((ztTexture *)ct, ("ct" + std::to_string(textures.size())).c_str());
            ztClipTextureVirtualSize(ct, c.s, c.t, c.r);
            ztClipTextureNumEffectiveLevels(ct, 5);
            ztAddChild(root, geode(ct, c.textured));
            textures.push_back(ct);
        }
        // A plain texture is left alone.
        ztAddChild(root, geode(ztNewTex(NULL), true));
        return (ztNode *)root;
    });
    zttest::NotifyCapture capture;
    ztNode *root = ztdLoadFile("clips.zttgraph.vct");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(textures.size(), sizeof cases / sizeof cases[0]);
    std::vector<std::string> want;
    for (size_t i = 0; i < textures.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ztGetClipTextureNumEffectiveLevels(textures[i]), cases[i].levels);
        // The 32 case works out to 5, the value it already has, so no message is expected for it
        // either.
        if (cases[i].levels != 5)
            want.push_back("4/5 ztdLoadFile_vct: changing numEffectiveLevels of clip texture \"ct" +
                           std::to_string(i) + "\"from 5 to " + std::to_string(cases[i].levels) +
                           "\n");
    }
    EXPECT_EQ(capture.linesWith({"numEffectiveLevels"}), want);
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 0u);
    ztDelete(root);
}

namespace {

void drawScene(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDrawScene();
}

// When a traversal reached the proc group's child.
double reached[4];
int markReached(ztTraverser *, void *data)
{
    // The data pointer holds the traversal's number, not an address; it is the index into reached.
    reached[(long)data] = ztGetTime();
    return ZTTRAV_NEXT;
}

} // namespace

// Each case spins one traversal; the child of the group is reached in
// that traversal no sooner than the time after the frame began, and
// every traversal writes its start and end lines.
TEST(Proc, EachTraversalSpinsItsTime)
{
    frametest::startLibrary();
    ztScene *scene = ztNewScene();
    frametest::windowedChannel(scene, drawScene);
    // Indexed by traversal number like times and reached, so entry 0 is unused.
    const char *names[4] = {NULL, "APP", "\t\t\t\tCULL", "\t\t\t\t\t\t\t\tDRAW"};
    const struct {
        const char *file;
        int trav;
        float times[4];
    } cases[] = {{"0.05,0,0.proc", ZTTRAV_APP, {0, 0.05f, 0, 0}},
                 {"0,0.05,0.proc", ZTTRAV_CULL, {0, 0, 0.05f, 0}},
                 {"0,0,0.05.proc", ZTTRAV_DRAW, {0, 0, 0, 0.05f}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        zttest::NotifyCapture capture;
        ztNode *group = ztdLoadFile(c.file);
        ASSERT_NE(group, nullptr);
        char report[64];
        snprintf(report, sizeof report, "ztdLoadFile_proc: appTime=%f", (double)c.times[1]);
        EXPECT_TRUE(capture.has(report));
        ztGeode *child = frametest::litGeode({-1, -1, 1, 1, 0});
        for (long t = ZTTRAV_APP; t <= ZTTRAV_DRAW; t++) {
            ztNodeTravFuncs((ztNode *)child, (int)t, markReached, NULL);
            ztNodeTravData((ztNode *)child, (int)t, (void *)t);
        }
        ztAddChild((ztGroup *)group, (ztNode *)child);
        ztAddChild((ztGroup *)scene, group);
        // This frame runs before stderr is captured, so its spin lines are not among those
        // compared.
        ztFrame();
        for (int frame = 0; frame < 2; frame++) {
            testing::internal::CaptureStderr();
            const double start = ztGetTime();
            ztFrame();
            const std::string lines = testing::internal::GetCapturedStderr();
            // Only a lower bound is checked, as a busy machine can add any delay. A time left from
            // an earlier frame would make the difference negative and fail.
            EXPECT_GE(reached[c.trav] - start, c.times[c.trav]);
            // Two lines per traversal, each "<label>(<pid>):<frame> start
            // spin <time>" (then "end"); compared without the frame.
            std::istringstream in(lines);
            std::string line;
            std::vector<std::string> seen;
            while (std::getline(in, line)) {
                // For example, "APP(123):7 start spin 0.050000" becomes "APP(123): start spin
                // 0.050000". Lines without both marks are dropped.
                const size_t colon = line.find("):"), blank = line.find(' ', colon);
                if (colon != std::string::npos && blank != std::string::npos)
                    seen.push_back(line.substr(0, colon + 2) + line.substr(blank));
            }
            const std::string pid = "(" + std::to_string(getpid()) + "):";
            std::vector<std::string> want;
            for (int t = ZTTRAV_APP; t <= ZTTRAV_DRAW; t++)
                for (const char *what : {" start", " end"}) {
                    char tail[48];
                    snprintf(tail, sizeof tail, "%s spin %f", what, (double)c.times[t]);
                    want.push_back(names[t] + pid + tail);
                }
            EXPECT_EQ(seen, want) << lines;
        }
        // Left in the scene, this group would spin and write its lines in the next case's frames
        // too.
        ztRemoveChild((ztGroup *)scene, group);
        ztDelete(group);
    }
}
