// A drawing written by ezdxf, loaded through ztdLoadFile and drawn by the
// frame loop in a pipe window, covers the pixels that plain OpenGL
// covers drawing ezdxf's own triangles of it under the same matrices,
// back faces culled.
#include <ztdu.h>
#include <zt.h>

#include "loaders/plugins/dxforacle.h"
#include "loaders/toolkit.h"
#include "support/tempdir.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

using namespace plugintest;

TEST(DxfDraw, FrameLoopCoversThePixelsOfEzdxfTriangles)
{
    loadertest::configure();
    zttest::TempDir dir;
    ezdxfWrite(dir.dir(), "draw");
    const std::vector<Tri> tris = ezdxfRead({dir.path("draw.dxf")})[dir.path("draw.dxf")].triangles;
    ASSERT_GT(tris.size(), 10u);
    std::vector<float> corners;
    for (const Tri &t : tris)
        for (const Corner &c : t)
            corners.insert(corners.end(), c.v, c.v + 3);

    ztNode *root = ztdLoadFile(dir.path("draw.dxf").c_str());
    ASSERT_NE(root, nullptr);
    const View view = {{0, -10, 0}, {0, 0, 0}, {1, 100}, 50};
    const DepthImages drawn = drawDepths(root, corners, view, true);
    ASSERT_EQ(drawn.error, (GLenum)GL_NO_ERROR);
    ASSERT_EQ(drawn.scene.size(), drawn.plain.size());
    int covered = 0, differing = 0, first = -1;
    for (size_t i = 0; i < drawn.scene.size(); i++) {
        const bool a = drawn.scene[i] < 1.0f, b = drawn.plain[i] < 1.0f;
        covered += b;
        if (a != b) {
            differing++;
            if (first < 0)
                first = (int)i;
        }
    }
    EXPECT_GT(covered, kDepthW * kDepthH / 20);
    EXPECT_EQ(differing, 0) << "first at (" << first % kDepthW << ", " << first / kDepthW << ")";
}
