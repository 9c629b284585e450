// A lit scene seen through the same view in every window of every set-up
// looks as it does in one window alone.
#include <gtest/gtest.h>

#include "frametest.h"
#include "multiwin.h"

namespace {

TEST(MultiWindow, EveryWindowShowsWhatOneWindowAloneShows)
{
    multiwin::startLibrary();
    ztScene *scene = frametest::litScene({{-4, -3, 0, 3, 0}, {0.5f, -3, 4, 1, 3}});
    ztRef(scene);
    std::vector<uint32_t> alone;
    {
        multiwin::Rig rig(multiwin::kAlone, scene);
        rig.run(2, 2);
        alone = rig.pixels(0);
    }
    ASSERT_GT(multiwin::lit(alone), 500) << "the quads are in view";
    for (const multiwin::Setup &s : multiwin::kSetups) {
        SCOPED_TRACE(s.name);
        multiwin::Rig rig(s, scene);
        rig.run(2, 2);
        for (int i = 0; i < rig.count(); i++)
            EXPECT_EQ(multiwin::differing(rig.pixels(i), alone), 0) << "window " << i;
    }
}

} // namespace
