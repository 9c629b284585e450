// The pipe's multiprocess clip textures reach every window: what the
// pipe's incremental state loads each frame is replayed once in every GL
// name space that draws the pipe's channels (each unshared context, each
// share group), before its own incremental-state channel, and a context
// that missed earlier frames' loads (opened late, or opened again) gets
// the texture whole. In a share group a window drawn before the group's
// incremental-state channel shows the previous frame's texture, unless
// that channel number is 0.
#include <gtest/gtest.h>

#include "multiwin.h"
#include "pyramid.h"

#include <ztImageTile.h>
#include <ztMPClipTexture.h>
#include <ztQueue.h>

#include "support/notifycapture.h"

#include <GL/gl.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// The tile files of a 64 x 64 virtual image of 7 levels: the two clipped
// levels and the first pyramid level in image caches of 8 x 8 tiles, the
// coarser levels whole tiles. Without clip mapping the pyramid level of
// 16 x 16 texels becomes the texture's level 0, which a quad filling the
// window magnifies.
const cliptest::Pyramid &pyramid()
{
    static const cliptest::Pyramid p = cliptest::writePyramid(64, 7, 3, 8, 57);
    return p;
}

// A scene of one quad, nearly as large as the view, textured with `tex`.
ztScene *texturedScene(ztTexture *tex)
{
    ztGeode *geode = multiwin::texturedQuad(-4, 4, tex, GL_MODULATE);
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)geode);
    ztRef(scene);
    return scene;
}

// The distinct colours of a picture.
int colours(const std::vector<uint32_t> &picture)
{
    std::set<uint32_t> seen;
    for (uint32_t p : picture)
        seen.insert(p & 0xffffffu);
    return (int)seen.size();
}

// The multiprocess clip texture the channels' APP callbacks move: its
// centre steps with the frame count.
ztMPClipTexture *moving = NULL;

void moveCentre(ztChannel *, void *)
{
    const int f = (int)ztGetFrameCount();
    if (moving)
        ztMPClipTextureCenter(moving, 8 + 8 * (f % 5), 40 - 8 * (f % 3), 0);
    ztApp();
}

void viewAndMove(ztChannel *chan)
{
    multiwin::defaultView(chan);
    ztChanTravFunc(chan, ZTTRAV_APP, moveCentre);
}

// A new clip texture over the pyramid, driven by a new multiprocess clip
// texture attached to the pipe, and a scene showing it. A clip texture is
// never deleted: each case's stays, detached, until the process ends.
struct Clip {
    ztClipTexture *ct;
    ztMPClipTexture *mp;
    ztScene *scene;

    explicit Clip(ztImageCacheReadQueueFuncType readQueue = NULL)
    {
        ct = cliptest::clipOver(pyramid(), 16, 3, 4);
        if (readQueue)
            static_cast<ztImageCache *>(ct->getLevel(2))->setReadQueueFunc(readQueue);
        mp = ztNewMPClipTexture();
        ztMPClipTextureClipTexture(mp, ct);
        // No fading: the minimum LOD follows the levels loaded at once,
        // so that a picture depends on what is loaded, not on how many
        // frames ago (the first clip texture of the process fixes that).
        ztMPClipTextureDTRFadeCount(mp, 0);
        ztAddMPClipTexture(ztGetPipe(0), mp);
        scene = texturedScene(ct);
        moving = mp;
    }
    ~Clip()
    {
        moving = NULL;
        ztRemoveMPClipTexturePipe(ztGetPipe(0), mp);
    }
};

TEST(MultiWindowClipTexture, EveryWindowShowsWhatOneWindowAloneShows)
{
    multiwin::startLibrary();
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    std::vector<uint32_t> alone;
    {
        Clip clip;
        multiwin::Rig rig(multiwin::kAlone, clip.scene, 64, 48, viewAndMove);
        rig.run(3, 3);
        alone = rig.pixels(0);
    }
    ASSERT_GT(multiwin::lit(alone), 1500) << "the quad is in view";
    ASSERT_GT(colours(alone), 100) << "the clip texture's random texels are drawn";
    for (const multiwin::Setup &s : multiwin::kSetups) {
        SCOPED_TRACE(s.name);
        Clip clip;
        multiwin::Rig rig(s, clip.scene, 64, 48, viewAndMove);
        rig.run(3, 3);
        multiwin::expectEveryWindowShows(rig, alone);
    }
}

// Tiles read only when the test serves their queue, so that the pyramid
// level's texels are loaded in a frame of the test's choosing.
ztQueue *reads = NULL;

void queueReads(ztImageTile *tile) { tile->setReadQueue(reads); }

int serveReads()
{
    int n = 0;
    while (void *e = reads->remove()) {
        ztImageTile::ProcessOneRead(e);
        n++;
    }
    return n;
}

// In the frame that loads new texels every window shows them, except, in
// a share group, the windows drawn before the group's incremental-state
// channel (the last of the pipe's channels unless the number says
// otherwise), which show them from the next frame on.
TEST(MultiWindowClipTexture, ANewLoadReachesEveryWindowInItsFrame)
{
    multiwin::startLibrary();
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    reads = new ztQueue;
    reads->ref();
    struct Case {
        multiwin::Setup setup;
        int chanNum;
        std::vector<int> lagging;
    };
    const Case cases[] = {
        {{"one window alone", 1, false, -1, -1}, -1, {}},
        {{"two windows", 2, false, -1, -1}, -1, {}},
        {{"three windows", 3, false, -1, -1}, -1, {}},
        {{"three windows, channel number 0", 3, false, -1, -1}, 0, {}},
        {{"three windows, channel number 1", 3, false, -1, -1}, 1, {}},
        {{"two sharing windows", 2, true, -1, -1}, -1, {0}},
        {{"three sharing windows", 3, true, -1, -1}, -1, {0, 1}},
        {{"three sharing windows, channel number 1", 3, true, -1, -1}, 1, {0}},
        {{"three sharing windows, channel number 0", 3, true, -1, -1}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup.name);
        Clip clip(queueReads);
        multiwin::Rig rig(c.setup, clip.scene, 64, 48, viewAndMove);
        ztPipeIncrementalStateChanNum(ztGetPipe(0), c.chanNum);
        rig.frames(3);
        const int last = rig.count() - 1;
        std::vector<std::vector<uint32_t>> before;
        for (int i = 0; i < rig.count(); i++)
            before.push_back(rig.pixels(i));
        ASSERT_GT(serveReads(), 0) << "the pyramid level's tiles wait for their reads";
        // The frame that loads them.
        std::vector<std::vector<uint32_t>> now;
        for (int f = 0; f < 3 && (now.empty() || now[(size_t)last] == before[(size_t)last]);
             f++) {
            rig.frames(1);
            now.clear();
            for (int i = 0; i < rig.count(); i++)
                now.push_back(rig.pixels(i));
        }
        ASSERT_GT(multiwin::differing(now[(size_t)last], before[(size_t)last]), 1000)
            << "the last window shows the new texels";
        for (int i = 0; i < last; i++) {
            const bool lags =
                std::find(c.lagging.begin(), c.lagging.end(), i) != c.lagging.end();
            EXPECT_EQ(multiwin::differing(now[(size_t)i], lags ? before[(size_t)i] : now[(size_t)last]), 0)
                << "window " << i << (lags ? " still shows the previous frame's" : "");
        }
        rig.frames(1);
        for (int i = 0; i < rig.count(); i++)
            EXPECT_EQ(multiwin::differing(rig.pixels(i), now[(size_t)last]), 0)
                << "window " << i << " a frame later";
        ztPipeIncrementalStateChanNum(ztGetPipe(0), -1);
    }
}

} // namespace

