// A soak of the frame loop: every frame the application makes a geode
// and deletes the one of the frame before, and the heap stays flat once
// the deletions are under way. ZT_SOAK_FRAMES sets the number of frames
// (10^4 by default; scripts/soak.sh runs 10^5 in an optimised build).
#include <gtest/gtest.h>

#include "frametest.h"

#include "support/heap.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

ztGroup *root = NULL;
ztGeode *previous = NULL;
int made = 0;

void churn(ztChannel *, void *)
{
    ztGeode *g = frametest::litGeode({-1.0f + 0.001f * (float)(made % 100), -1, 1, 1, 0});
    made++;
    ztAddChild(root, (ztNode *)g);
    if (previous) {
        ztRemoveChild(root, (ztNode *)previous);
        ztDelete(previous);
    }
    previous = g;
}

} // namespace

TEST(Soak, MakingAndDeletingAGeodeEveryFrameKeepsTheHeapFlat)
{
    const char *env = getenv("ZT_SOAK_FRAMES");
    const long frames = env ? strtol(env, NULL, 10) : 10000;
    const long settled = 1000;
    ASSERT_GT(frames, settled);

    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, 32, 32);
    ztConfigPWin(pw);
    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pw, chan);
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.5f, 0.5f);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztScene *scene = ztNewScene();
    root = ztNewGroup();
    ztAddChild((ztGroup *)scene, (ztNode *)root);
    ztChanScene(chan, scene);
    ztChanTravFunc(chan, ZTTRAV_APP, churn);

    size_t atSettled = 0, most = 0;
    for (long f = 0; f < frames; f++) {
        ztFrame();
        if (f == settled)
            atSettled = zttest::heapInUse();
        if (f >= settled && zttest::heapInUse() > most)
            most = zttest::heapInUse();
    }
    const size_t last = zttest::heapInUse();
    printf("soak: %ld frames, heap %zu bytes at frame %ld, at most %zu after, %zu at the end\n",
           frames, atSettled, settled, most, last);
    EXPECT_GE(made, frames);
    // Flat: nothing that grows with the frames (the driver may hold a
    // large buffer twice for a moment while it replaces it).
    EXPECT_LT(last, atSettled + 64 * 1024);
}
