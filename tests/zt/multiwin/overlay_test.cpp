// A channel's statistics overlay in every window set-up: drawn into the
// channel's own window, with its text, adding nothing of the scene.
#include <gtest/gtest.h>

#include "frametest.h"
#include "multiwin.h"

#include <GL/glx.h>

#include <set>
#include <string>
#include <string.h>

namespace {

using frametest::block;

const int W = 240, H = 180;
const uint32_t kMagenta = 0xff00ff, kWhite = 0xffffff, kGreen = 0x00ff00;

// A scene of 12 x 12 small magenta quads, each a geometry set compiled
// into a display list of every context that draws it: a new context
// numbers them from its first list on, where the font's lists would be
// in another. They slope away from the eye, so that some of them would
// show under the overlay's matrices too.
ztScene *gridScene()
{
    ztGeode *geode = ztNewGeode();
    const int n = 12;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const float x = -3.6f + 0.6f * (float)i, z = -2.7f + 0.45f * (float)j;
            ztGeoSet *gs = ztNewGSet(NULL);
            ztGSetPrimType(gs, ZTGS_QUADS);
            ztGSetNumPrims(gs, 1);
            ztGSetAttr(gs, ZTGS_COORD3, ZTGS_PER_VERTEX,
                       block<float>({x, 0, z, x + 0.4f, 0, z, x + 0.4f, 0.3f, z + 0.3f, x,
                                     0.3f, z + 0.3f}),
                       NULL);
            ztGSetAttr(gs, ZTGS_COLOR4, ZTGS_OVERALL, block<float>({1, 0, 1, 1}), NULL);
            ztGSetGState(gs, ztNewGState(NULL));
            ztGSetDrawMode(gs, ZTGS_DRAW_COMPILE, 1);
            ztAddGSet(geode, gs);
        }
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)geode);
    return scene;
}

// The statistics the example viewer shows, for every channel of the rig.
void showStats(multiwin::Rig &rig)
{
    const unsigned int shown = ZTFSTATS_ENTIMES | ZTSTATS_GEOMETRY | ZTFSTATS_ENDB;
    for (int i = 0; i < rig.count(); i++) {
        ztFrameStats *stats = ztGetChanFStats(rig.channel(i));
        ztFStatsClass(stats, shown, ZTSTATS_ON);
        ztFStatsClassMode(stats, ZTSTATS_CLASS_GEOMETRY, ZTSTATS_GEOM_GSETS, ZTSTATS_SET);
        ztFStatsClassMode(stats, ZTFSTATS_DB, ZTFSTATS_DB_VISIBLE | ZTFSTATS_DB_EVAL, ZTSTATS_ON);
        ztChanStatsMode(rig.channel(i), 1, shown);
    }
}

// One frame with the overlays of the channels of the windows in `asked`.
void frameWithOverlays(multiwin::Rig &rig, const std::set<int> &asked)
{
    for (int i : asked)
        ztDrawChanStats(rig.channel(i));
    ztFrame();
}

std::set<int> all(const multiwin::Rig &rig)
{
    std::set<int> s;
    for (int i = 0; i < rig.count(); i++)
        s.insert(i);
    return s;
}

} // namespace

// In every window set-up, each window whose channel asks for its overlay
// gets it, its panel and its text (about as many white pixels as the
// overlay of one window alone has), and nothing of the scene: no more
// magenta than the scene alone shows. The other windows show the scene
// unchanged, and the context current after the frame is the one a frame
// without overlays leaves current. A window not yet open, or closed, gets
// no overlay and is not opened by one.
TEST(MultiWindow, EachOverlayIsDrawnIntoItsChannelsWindow)
{
    multiwin::startLibrary();
    ztScene *scene = gridScene();
    ztRef(scene);
    std::vector<multiwin::Setup> setups = {multiwin::kAlone};
    setups.insert(setups.end(), multiwin::kSetups.begin(), multiwin::kSetups.end());
    int aloneText = 0; // the white pixels of the overlay of one window alone
    for (const multiwin::Setup &s : setups) {
        SCOPED_TRACE(s.name);
        multiwin::Rig rig(s, scene, W, H);
        showStats(rig);

        // Overlays asked for in every channel, before the late window
        // opens and while the reopened one is closed.
        frameWithOverlays(rig, all(rig));
        frameWithOverlays(rig, all(rig));
        if (s.late >= 0) {
            EXPECT_EQ(ztIsPWinOpen(rig.window(s.late)), 0) << "an overlay opens no window";
            ztOpenPWin(rig.window(s.late));
        }
        if (s.reopen >= 0) {
            ztClosePWin(rig.window(s.reopen));
            frameWithOverlays(rig, all(rig));
            EXPECT_EQ(ztIsPWinOpen(rig.window(s.reopen)), 0) << "an overlay opens no window";
            ztOpenPWin(rig.window(s.reopen));
        }
        multiwin::expectNoGLError("overlays before and while windows open and close");

        // The scene alone in every window, and the context a frame leaves
        // current.
        rig.frames(2);
        const GLXContext leftCurrent = glXGetCurrentContext();
        std::vector<std::vector<uint32_t>> scenePics;
        for (int i = 0; i < rig.count(); i++) {
            scenePics.push_back(rig.pixels(i));
            ASSERT_EQ(multiwin::exactly(scenePics.back(), kMagenta),
                      multiwin::lit(scenePics.back()))
                << "window " << i << ": the scene is magenta alone";
            ASSERT_GT(multiwin::lit(scenePics.back()), 3000) << "window " << i << ": the grid";
        }

        for (int k = 0; k < rig.count(); k++) {
            const std::string what = "the overlay of window " + std::to_string(k);
            frameWithOverlays(rig, {k});
            EXPECT_EQ(glXGetCurrentContext(), leftCurrent) << what << ": the context left current";
            for (int i = 0; i < rig.count(); i++) {
                const std::vector<uint32_t> px = rig.pixels(i);
                if (i != k) {
                    EXPECT_EQ(multiwin::differing(px, scenePics[(size_t)i]), 0)
                        << what << ": window " << i << " shows the scene alone";
                    continue;
                }
                const int text = multiwin::exactly(px, kWhite);
                if (aloneText == 0)
                    aloneText = text;
                EXPECT_GT(multiwin::exactly(px, kGreen), 400) << what << ": its panel";
                EXPECT_GT(text, aloneText / 2) << what << ": its text";
                EXPECT_LE(multiwin::exactly(px, kMagenta),
                          multiwin::exactly(scenePics[(size_t)i], kMagenta))
                    << what << ": none of the scene's pixels added";
            }
        }
    }
    ASSERT_GT(aloneText, 1000) << "the overlay of one window alone has its text";
    ztUnrefDelete(scene);
}
