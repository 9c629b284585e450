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
    const std::vector<uint32_t> alone = multiwin::alonePicture(scene);
    ASSERT_GT(multiwin::lit(alone), 500) << "the quads are in view";
    multiwin::expectEverySetupShows(scene, alone);
}

} // namespace
