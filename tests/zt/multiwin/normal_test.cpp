// Geometry without normals is lit by the frame's default normal, (0, 1,
// 0), in every window a frame draws, not by whatever normal a context
// was left with.
#include <gtest/gtest.h>

#include "frametest.h"
#include "multiwin.h"

#include <ztGeoSet.h>

namespace {

const frametest::Quad kQuad = {-2, -1.5f, 2, 1.5f, 0};

// A scene of the lit quad with its normal off, or with `normal` given
// for the quad.
ztScene *quadScene(const float *normal)
{
    ztGeode *geode = frametest::litGeode(kQuad);
    ztGeoSet *gs = ztGetGSet(geode, 0);
    void *list = NULL;
    unsigned short *index = NULL;
    gs->getAttrLists(ZTGS_NORMAL3, &list, &index);
    if (normal == NULL) {
        gs->setAttr(ZTGS_NORMAL3, ZTGS_OFF, NULL, NULL);
        ztMemory::free(list);
    } else {
        std::copy(normal, normal + 3, static_cast<float *>(list));
    }
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)geode);
    ztRef(scene);
    return scene;
}

TEST(MultiWindowNormal, EveryWindowLightsAQuadWithoutNormalsByTheDefaultNormal)
{
    multiwin::startLibrary();
    ztScene *bare = quadScene(NULL);
    const float up[3] = {0, 1, 0}, toward[3] = {0, 0, 1};
    const std::vector<uint32_t> alone = multiwin::alonePicture(bare);
    ASSERT_GT(multiwin::lit(alone), 500) << "the quad is in view";
    EXPECT_EQ(multiwin::differing(alone, multiwin::alonePicture(quadScene(up))), 0)
        << "lit as with the normal (0, 1, 0)";
    // A context's own first normal (0, 0, 1) lights the quad otherwise.
    ASSERT_GT(multiwin::differing(alone, multiwin::alonePicture(quadScene(toward))), 500);
    multiwin::expectEverySetupShows(bare, alone);
}

} // namespace
