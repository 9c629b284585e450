// A drawing written by ezdxf, loaded through ztdLoadFile and drawn by the
// frame loop in a pipe window, covers the pixels that plain OpenGL
// covers drawing ezdxf's own triangles of it under the same matrices,
// back faces culled.
#include <ztdu.h>
#include <zt.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztLightModel.h>

#include "loaders/plugins/dxforacle.h"
#include "loaders/toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>
#include <string>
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

namespace {

// The points an oracle printed, one "COPY|KIND|x y z" a line.
struct Samples {
    std::vector<std::string> copy, kind;
    std::vector<std::array<float, 3>> points;
};

Samples samplesOf(const std::string &text)
{
    Samples s;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        std::array<float, 3> p;
        std::istringstream xyz(line.substr(b + 1));
        if (!(xyz >> p[0] >> p[1] >> p[2]))
            continue;
        s.copy.push_back(line.substr(0, a));
        s.kind.push_back(line.substr(a + 1, b - a - 1));
        s.points.push_back(p);
    }
    return s;
}

bool lit(const std::array<int, 3> &c) { return c[0] + c[1] + c[2] > 0; }

} // namespace

// A block of every kind of face (3DFACE, SOLID, TRACE, a polygon mesh, a
// polyface face of four corners and a concave one of 32, split once and
// moved to each copy), each counter-clockwise seen from +z, drawn by
// references ezdxf writes: as it is, mirrored, mirrored twice (x and y, or
// a mirror in a mirrored block), mirrored inside a block, by a mirrored
// array, turned over (extruded along -z) and mirrored through its plane
// (z scale -1). Seen from above, each copy that keeps +z up shows every
// face, lit where the face lies and not between the concave face's
// teeth; the two that turn their block's +z down show its back, culled.
TEST(DxfDraw, MirroredReferencesShowTheSideTheirBlockShows)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string path = dir.path("mirrors.dxf");
    const Samples s = samplesOf(run("/usr/bin/python3 " ZT_DXF_ORACLE " mirrors " + path));
    ASSERT_EQ(s.points.size(), 9u * 16);
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    ztNode *root = ztdLoadFile(path.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
    const View above = {{19, 19, 40}, {0, -90, 0}, {1, 100}, 60};
    const Picture picture = drawPicture(root, above, 512, 512, s.points, nullptr);
    ASSERT_EQ(picture.error, (GLenum)GL_NO_ERROR);
    const std::set<std::string> down = {"turned over", "mirrored through its plane"};
    for (size_t i = 0; i < s.points.size(); i++) {
        SCOPED_TRACE(s.copy[i] + ": " + s.kind[i]);
        ASSERT_GE(picture.at[i][0], 0) << "outside the view";
        if (s.kind[i] == "gap")
            EXPECT_FALSE(lit(picture.colour(i)));
        else
            EXPECT_EQ(lit(picture.colour(i)), down.count(s.copy[i]) == 0);
    }
}

// A drawing ezdxf writes of three squares of one colour: counter-clockwise
// seen from above, clockwise, and a block's counter-clockwise square
// drawn by a reference extruded along -z (turned over). Seen from above
// as loaded, only the first shows; after the calls the README gives to
// show both sides of a loaded scene (culling off, two-sided lighting, the
// back lit with the front's material), all three show, lit alike.
TEST(DxfDraw, BothSidesShownAsTheReadmeSays)
{
    loadertest::configure();
    zttest::TempDir dir;
    ezdxfWrite(dir.dir(), "sides");
    const std::string path = dir.path("sides.dxf");
    const std::vector<std::array<float, 3>> centres = {{1, 1, 0}, {4, 1, 0}, {7, 1, 0}};
    const View above = {{4, 1, 12}, {0, -90, 0}, {1, 100}, 60};
    const float light[3] = {0.6f, 0, 0.8f};

    ztNode *root = ztdLoadFile(path.c_str());
    ASSERT_NE(root, nullptr);
    const Picture loaded = drawPicture(root, above, 256, 256, centres, light);
    ASSERT_EQ(loaded.error, (GLenum)GL_NO_ERROR);
    EXPECT_TRUE(lit(loaded.colour(0)));
    EXPECT_FALSE(lit(loaded.colour(1)));
    EXPECT_FALSE(lit(loaded.colour(2)));

    root = ztdLoadFile(path.c_str());
    ASSERT_NE(root, nullptr);
    ztLightModel *twoSided = ztNewLModel(NULL);
    ztLModelTwoSide(twoSided, 1);
    for (int i = 0; i < ztGetNumChildren((ztGroup *)root); i++) {
        ztGeode *geode = (ztGeode *)ztGetChild((ztGroup *)root, i);
        for (int j = 0; j < ztGetNumGSets(geode); j++) {
            ztGeoState *gs = ztGetGSetGState(ztGetGSet(geode, j));
            ztGStateMode(gs, ZTSTATE_CULLFACE, ZTCF_OFF);
            ztGStateAttr(gs, ZTSTATE_LIGHTMODEL, twoSided);
            ztGStateAttr(gs, ZTSTATE_BACKMTL, ztGetGStateAttr(gs, ZTSTATE_FRONTMTL));
        }
    }
    const Picture both = drawPicture(root, above, 256, 256, centres, light);
    ASSERT_EQ(both.error, (GLenum)GL_NO_ERROR);
    const std::array<int, 3> front = both.colour(0);
    EXPECT_EQ(front, loaded.colour(0));
    for (size_t k : {1, 2}) {
        SCOPED_TRACE(k == 1 ? "the clockwise square" : "the square turned over");
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(both.colour(k)[(size_t)c], front[(size_t)c], 2);
    }
}
