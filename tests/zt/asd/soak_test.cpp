// A soak of a terrain node in the frame loop: a channel flies circles
// over a paged terrain of which two tiles are damaged. Each damaged tile
// warns when it is read and no other does; every 1000 frames the surface
// the node drew is checked crack-free by the oracle; the heap stays flat
// from frame 1000 on; past 65535 evaluations the pass numbers come round.
// ZT_SOAK_FRAMES sets the number of frames (10^4 by default;
// scripts/soak.sh runs 10^5 in an optimised build).
#include "../terrain/forest.h"

#include "support/heap.h"
#include "support/notifycapture.h"

#include <zt.h>
#include <ztASD.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace terraintest;

TEST(ASDSoak, FlyingOverAPagedTerrainWithDamagedTiles)
{
    const char *env = getenv("ZT_SOAK_FRAMES");
    const long frames = env ? strtol(env, NULL, 10) : 10000;
    const long settled = 1000;
    ASSERT_GT(frames, settled);
    {
        zttest::NotifyCapture quiet(ZT_NFY_FATAL);
        ASSERT_EQ(ztInit(), 1);
        ASSERT_EQ(ztConfig(), 1);
    }
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, 64, 64);
    ztConfigPWin(pw);
    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pw, chan);
    ztChanFOV(chan, 60, -1);
    ztChanNearFar(chan, 0.5f, 2000);

    // The finest level's tiles are 1 by 1; two of them are cut short.
    PagedForest pf(Grid{8, 4, 1.0f, 1});
    const std::string damaged[2] = {pf.prefix + "03002002.asd", pf.prefix + "03005004.asd"};
    for (const std::string &name : damaged) {
        std::vector<unsigned char> bytes = readBytes(name);
        ASSERT_GT(bytes.size(), 100u);
        bytes.resize(bytes.size() / 2);
        writeBytes(name, bytes.data(), bytes.size());
    }
    ztASD *asd = pagedNode(pf);
    testing::internal::CaptureStdout(); // the layout's lines
    ztASDConfig(asd);
    fflush(stdout);
    testing::internal::GetCapturedStdout();
    setenv("ZTPAGELODS", "4", 1);
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)asd);
    ztChanScene(chan, scene);

    zttest::NotifyCapture warnings(ZT_NFY_WARN);
    ztTerrain *t = asd->zt_getTerrain();
    size_t atSettled = 0;
    int lastPass = 0, checks = 0;
    bool cameRound = false;
    for (long f = 0; f < frames; f++) {
        // A circle of radius 2.5 round the middle every 500 frames.
        const double a = 2.0 * M_PI * (double)(f % 500) / 500.0;
        ztVec3 xyz((float)(4.0 + 2.5 * std::cos(a)), (float)(4.0 + 2.5 * std::sin(a)), 3),
            hpr((float)(a * 180.0 / M_PI), -60, 0);
        ztChanView(chan, &xyz, &hpr);
        ztFrame();
        cameRound = cameRound || t->evalPass < lastPass;
        lastPass = t->evalPass;
        if (f == settled)
            atSettled = zttest::heapInUse();
        if (f % 1000 == 999) {
            View view;
            view.eye = t->getEyePoint();
            view.scale = asd->computeLODScale(chan);
            const std::string summary = checkSurface(t, view, 0);
            EXPECT_FALSE(summary.empty()) << "frame " << f;
            checks++;
        }
    }
    unsetenv("ZTPAGELODS");
    const size_t last = zttest::heapInUse();
    printf("terrain soak: %ld frames, heap %zu bytes at frame %ld, %zu at the end\n", frames,
           atSettled, settled, last);
    EXPECT_LT(last, atSettled + 64 * 1024);
    EXPECT_EQ(checks, (int)(frames / 1000));
    if (frames > 70000) {
        EXPECT_TRUE(cameRound) << "the pass numbers come round";
    }

    // Each damaged tile warned, and only they did.
    int told[2] = {0, 0};
    for (const auto &m : warnings.messages()) {
        bool known = false;
        for (int i = 0; i < 2; i++)
            if (m.text.find(damaged[i]) != std::string::npos) {
                told[i]++;
                known = true;
            }
        EXPECT_TRUE(known) << m.text;
    }
    EXPECT_GE(told[0], 1);
    EXPECT_GE(told[1], 1);
}
