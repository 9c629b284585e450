// A post grid of more posts than a 16-bit index reaches, loaded and drawn
// by the frame loop in a pipe window, gives the depth image that plain
// OpenGL gives drawing numpy's triangles of the same strips under the
// same matrices.
#include <ztdplugins.h>
#include <zt.h>

#include "loaders/evtpost/evtpost.h"
#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/tempdir.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>

#include <sstream>
#include <vector>

using namespace evtposttest;
using plugintest::kDepthH;
using plugintest::kDepthW;

TEST(PostDraw, GridPastSixteenBitIndicesDrawsAsNumpyTriangles)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("post " + dir.dir());
    std::vector<float> tris;
    std::istringstream in(oracle("tris " + dir.path("big.post")));
    for (float v; in >> v;)
        tris.push_back(v);
    ASSERT_EQ(tris.size(), (size_t)299 * 229 * 2 * 9);

    ztdConverterAttr_post(1, (void *)dir.path("tex.rgb").c_str());
    ztNode *root = loadQuietly(ztdLoadFile_post, dir.path("big.post"));
    ASSERT_NE(root, nullptr);
    // Above the grid's corner, looking over it at an angle: the heights
    // shape the depth image.
    const plugintest::View view = {{-20, -20, 40}, {-45, -25, 0}, {1, 400}, 60};
    const plugintest::DepthImages drawn = plugintest::drawDepths(root, tris, view, false);
    ASSERT_EQ(drawn.error, (GLenum)GL_NO_ERROR);
    ASSERT_EQ(drawn.scene.size(), drawn.plain.size());
    int covered = 0, differing = 0, first = -1;
    for (size_t i = 0; i < drawn.scene.size(); i++) {
        covered += drawn.plain[i] < 1.0f;
        if (fabsf(drawn.scene[i] - drawn.plain[i]) > 1e-6f) {
            differing++;
            if (first < 0)
                first = (int)i;
        }
    }
    EXPECT_GT(covered, kDepthW * kDepthH / 4);
    EXPECT_EQ(differing, 0) << "first at (" << first % kDepthW << ", " << first / kDepthW << ")";
}
