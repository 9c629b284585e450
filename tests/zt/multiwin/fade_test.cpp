// LOD cross-fades follow each channel's own window: on one pipe with
// windows of 4 samples and windows without, whichever comes first, opens
// late or reopens, every channel cross-fades frame by frame as it does
// alone in a window with samples, or switches children as it does alone
// in one without, and reads back the fade range it uses.
#include <gtest/gtest.h>

#include "multiwin.h"

#include <map>
#include <string>
#include <vector>

namespace {

const float kFade = 4.0f;
// The eye's distance from the LOD frame by frame, through the fade zone
// from 8 to 12 around the boundary at 10.
const float kEyes[] = {6, 8.5f, 9.25f, 10, 10.75f, 11.5f, 14};

// A LOD at the origin: red up to 10 units, blue beyond, each over the
// whole view.
ztScene *fadeScene()
{
    const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    return multiwin::twoChildLOD(10, 1000, (ztNode *)multiwin::flatQuad(-6, 6, red),
                                 (ztNode *)multiwin::flatQuad(-6, 6, blue));
}

// Distances as they are: no field-of-view correction.
void fadeView(ztChannel *chan)
{
    multiwin::defaultView(chan);
    ztChanLODAttr(chan, ZTCHANLOD_FOV_WEIGHT, 0.0f);
}

// What a set-up lives through: two frames, every channel asks for the
// fade range, the set-up's events, a frame, then one frame at each eye
// distance with every window's picture taken.
std::vector<std::vector<std::vector<uint32_t>>> sweep(multiwin::Rig &rig)
{
    rig.frames(2);
    for (int i = 0; i < rig.count(); i++)
        ztChanLODAttr(rig.channel(i), ZTCHANLOD_FADE_RANGE, kFade);
    rig.events();
    rig.frames(1);
    std::vector<std::vector<std::vector<uint32_t>>> pictures((size_t)rig.count());
    for (float d : kEyes) {
        const ztVec3 xyz(0, -d, 0), hpr(0, 0, 0);
        for (int i = 0; i < rig.count(); i++)
            ztChanView(rig.channel(i), &xyz, &hpr);
        rig.frames(1);
        for (int i = 0; i < rig.count(); i++)
            pictures[(size_t)i].push_back(rig.pixels(i));
    }
    return pictures;
}

// The pixels of a picture that mix red and blue.
int mixed(const std::vector<uint32_t> &picture)
{
    int n = 0;
    for (uint32_t p : picture)
        n += (p & 0xff) != 0 && (p & 0xff0000) != 0;
    return n;
}

} // namespace

TEST(MultiWindowFade, EachChannelFadesAsItsOwnWindowLetsIt)
{
    multiwin::startLibrary();
    ztScene *scene = fadeScene();
    ztRef(scene);

    // A channel alone in a window of 0 and of 4 samples, frame by frame.
    std::map<int, std::vector<std::vector<uint32_t>>> alone;
    for (int samples : {0, 4}) {
        const multiwin::Setup s = {"alone", 1, false, -1, -1, {samples}};
        multiwin::Rig rig(s, scene, 64, 48, fadeView);
        alone[samples] = sweep(rig)[0];
        EXPECT_EQ(ztGetChanLODAttr(rig.channel(0), ZTCHANLOD_FADE_RANGE),
                  samples > 0 ? kFade : 0.0f)
            << samples << " samples alone";
        int fading = 0;
        for (const std::vector<uint32_t> &p : alone[samples])
            fading += mixed(p) > 0;
        if (samples > 0)
            EXPECT_GE(fading, 3) << "alone with samples the children cross-fade";
        else
            EXPECT_EQ(fading, 0) << "alone without samples the children switch";
    }

    const multiwin::Setup setups[] = {
        {"three windows, the first with samples", 3, false, -1, -1, {4, 0, 0}},
        {"three windows, the last with samples", 3, false, -1, -1, {0, 0, 4}},
        {"a window with samples opened late", 3, false, 2, -1, {0, 0, 4}},
        {"a window without samples opened late", 2, false, 1, -1, {4, 0}},
        {"the window with samples reopened", 2, false, -1, 0, {4, 0}},
    };
    for (const multiwin::Setup &s : setups) {
        multiwin::Rig rig(s, scene, 64, 48, fadeView);
        const auto pictures = sweep(rig);
        for (int i = 0; i < rig.count(); i++) {
            const int samples = s.samples[(size_t)i];
            for (size_t k = 0; k < pictures[(size_t)i].size(); k++)
                EXPECT_EQ(multiwin::differing(pictures[(size_t)i][k], alone[samples][k]), 0)
                    << s.name << ": window " << i << " with the eye at " << kEyes[k];
            EXPECT_EQ(ztGetChanLODAttr(rig.channel(i), ZTCHANLOD_FADE_RANGE),
                      samples > 0 ? kFade : 0.0f)
                << s.name << ": window " << i;
        }
        multiwin::expectNoGLError(s.name);
    }
    ztUnref(scene);
}
