// Channels side by side in one pipe window draw as each draws alone in
// that window: a neighbour's geometry state (wireframe, culled faces) and
// a neighbour's earth/sky fog stay with that neighbour, whatever the order
// of the channels, frame after frame.
#include <gtest/gtest.h>

#include "multiwin.h"

#include "frametest.h"

#include <ztEarthSky.h>
#include <ztFog.h>
#include <ztGeoState.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// What a channel has of its own.
enum Kind { kPlain, kWireframe, kCulled, kFogged };

const char *const kKindNames[] = {"plain", "wireframe", "front faces culled", "earth/sky fog"};

struct Attributes {
    ztGeoState *wireframe, *culled;
    ztEarthSky *fogged;
};

Attributes makeAttributes()
{
    Attributes a;
    // Held by the test, so that they outlive the channels given them.
    a.wireframe = ztNewGState(NULL);
    ztRef(a.wireframe);
    ztGStateMode(a.wireframe, ZTSTATE_ENWIREFRAME, 1);
    a.culled = ztNewGState(NULL);
    ztRef(a.culled);
    ztGStateMode(a.culled, ZTSTATE_CULLFACE, ZTCF_FRONT);
    // Blue distant fog, half way at the quad 10 units from the eye.
    ztFog *fog = ztNewFog(NULL);
    ztFogType(fog, ZTFOG_LINEAR);
    ztFogRange(fog, 0, 20);
    ztFogColor(fog, 0, 0, 1);
    a.fogged = ztNewESky();
    ztESkyFog(a.fogged, ZTESKY_DISTANT_FOG, fog);
    return a;
}

void give(ztChannel *chan, Kind kind, const Attributes &a)
{
    if (kind == kWireframe)
        ztChanGState(chan, a.wireframe);
    else if (kind == kCulled)
        ztChanGState(chan, a.culled);
    else if (kind == kFogged)
        ztChanESky(chan, a.fogged);
}

// Frames enough for what one frame's channels leave to reach the next.
const int kFrames = 3;

multiwin::Setup oneWindow(const char *name, int channels)
{
    multiwin::Setup s = {name, 1, false, -1, -1};
    s.channels = channels;
    return s;
}

} // namespace

TEST(SharedWindow, EveryChannelDrawsAsItDrawsAlone)
{
    multiwin::startLibrary();
    ztScene *scene = frametest::litScene({{-3, -3, 3, 3, 0}});
    ztRef(scene);
    const Attributes attrs = makeAttributes();

    // Channel `column` of `channels` alone in the window, as `kind`.
    std::map<std::tuple<int, int, Kind>, std::vector<uint32_t>> alone;
    auto alonePicture = [&](int channels, int column, Kind kind) {
        const auto key = std::make_tuple(channels, column, kind);
        auto found = alone.find(key);
        if (found != alone.end())
            return found->second;
        multiwin::Rig rig(oneWindow("alone", channels), scene);
        for (int j = 0; j < channels; j++)
            if (j != column)
                ztRemoveChan(rig.window(0), rig.channel(j));
        give(rig.channel(column), kind, attrs);
        rig.frames(kFrames);
        return alone[key] = rig.columnPixels(0, column);
    };
    // Each kind shows: the table holds what would leak.
    const std::vector<uint32_t> plain = alonePicture(2, 0, kPlain);
    ASSERT_GT(multiwin::lit(plain), 300) << "the quad";
    for (Kind k : {kWireframe, kCulled, kFogged})
        ASSERT_GT(multiwin::differing(alonePicture(2, 0, k), plain), 300) << kKindNames[k];

    struct Case {
        const char *name;
        std::vector<Kind> kinds; // the window's channels from the left
    } cases[] = {
        {"a wireframe channel after a plain one", {kPlain, kWireframe}},
        {"a wireframe channel before a plain one", {kWireframe, kPlain}},
        {"an earth/sky's fog after a plain channel", {kPlain, kFogged}},
        {"an earth/sky's fog before a plain channel", {kFogged, kPlain}},
        {"two geometry states after a plain channel", {kPlain, kWireframe, kCulled}},
        {"a geometry state and fog around a plain channel", {kWireframe, kPlain, kFogged}},
        {"fog before two geometry states", {kFogged, kCulled, kWireframe}},
    };
    for (const Case &c : cases) {
        const int n = (int)c.kinds.size();
        multiwin::Rig rig(oneWindow(c.name, n), scene);
        for (int j = 0; j < n; j++)
            give(rig.channel(j), c.kinds[(size_t)j], attrs);
        rig.frames(kFrames);
        for (int j = 0; j < n; j++)
            EXPECT_EQ(multiwin::differing(rig.columnPixels(0, j),
                                          alonePicture(n, j, c.kinds[(size_t)j])),
                      0)
                << c.name << ": channel " << j << " (" << kKindNames[c.kinds[(size_t)j]] << ")";
        multiwin::expectNoGLError(c.name);
    }
    ztUnref(scene);
    ztUnrefDelete(attrs.wireframe);
    ztUnrefDelete(attrs.culled);
}
