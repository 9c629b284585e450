// A channel sharing LOD with a channel of a small viewport takes the
// group's larger multipliers; once it leaves the group (either side
// detaching, or the other channel deleted), or once the other channel's
// own multipliers come down to its own, it shows again from the next
// frames what it shows alone.
#include <gtest/gtest.h>

#include "multiwin.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// A LOD at the origin: a wide red quad up to a scaled distance of 400, a
// narrow blue one beyond. From 10 units the whole window's channel (64
// pixels per unit at unit distance, a factor of about 19) sees the red
// one; a quarter of the window (16 pixels, a factor of about 77) the blue
// one.
ztScene *lodScene()
{
    const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    return multiwin::twoChildLOD(400, 100000, (ztNode *)multiwin::flatQuad(-4, 4, red),
                                 (ztNode *)multiwin::flatQuad(-1, 1, blue));
}

} // namespace

TEST(LODShareGroups, AChannelOutOfTheGroupShowsWhatItShowsAlone)
{
    multiwin::startLibrary();
    ztScene *scene = lodScene();
    ztRef(scene);
    const std::vector<uint32_t> alone = multiwin::alonePicture(scene);

    struct Case {
        const char *name;
        std::function<void(multiwin::Rig &)> leave;
    } cases[] = {
        {"the channel detaches the other",
         [](multiwin::Rig &r) { EXPECT_EQ(ztDetachChan(r.channel(0), r.channel(1)), 1); }},
        {"the other detaches the channel",
         [](multiwin::Rig &r) { EXPECT_EQ(ztDetachChan(r.channel(1), r.channel(0)), 1); }},
        {"the other is deleted", [](multiwin::Rig &r) { r.deleteChannel(1); }},
        {"the other's viewport grows to its whole window",
         [](multiwin::Rig &r) { ztChanViewport(r.channel(1), 0, 1, 0, 1); }},
    };
    for (const multiwin::Setup &s : {multiwin::kSetups[0], multiwin::kSetups[2]}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            multiwin::Rig rig(s, scene);
            ztChanViewport(rig.channel(1), 0, 0.25f, 0, 0.25f);
            ASSERT_EQ(ztAttachChan(rig.channel(0), rig.channel(1)), 1);
            rig.frames(2);
            ASSERT_GT(multiwin::differing(rig.pixels(0), alone), 1000)
                << "in the group the channel takes the small viewport's multipliers";
            c.leave(rig);
            rig.frames(2);
            EXPECT_EQ(multiwin::differing(rig.pixels(0), alone), 0);
            multiwin::expectNoGLError(c.name);
        }
    }
    ztUnref(scene);
}
