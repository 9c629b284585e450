// The geometry of files that OpenSceneGraph's writer made, against what its
// reader makes of them: world-space triangles and points compared as
// multisets, with the converter's flatten and clean modes on and off.
#include "flt_geometry.h"
#include "flt_peer.h"

#include "../toolkit.h"
#include "frametest.h"
#include "support/tempdir.h"

#include <ztSCS.h>

#include <GL/gl.h>

#include <ztMemory.h>
#include <ztflt.h>

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace flttest;

namespace {

// One vertex as 12 numbers: position, normal, colour, texture coordinate.
typedef std::vector<double> V12;
struct Shape {
    std::vector<V12> v; // rotated so that the smallest position comes first
    bool point;
};

bool posLess(const V12 &a, const V12 &b)
{
    return std::lexicographical_compare(a.begin(), a.begin() + 3, b.begin(), b.begin() + 3);
}

Shape canonical(std::vector<V12> v, bool point)
{
    // Rotation keeps the winding; the smallest position leads.
    auto first = std::min_element(v.begin(), v.end(), posLess);
    std::rotate(v.begin(), first, v.end());
    return Shape{v, point};
}

bool shapeLess(const Shape &a, const Shape &b)
{
    if (a.point != b.point)
        return a.point < b.point;
    for (size_t i = 0; i < a.v.size() && i < b.v.size(); i++) {
        if (posLess(a.v[i], b.v[i]))
            return true;
        if (posLess(b.v[i], a.v[i]))
            return false;
    }
    return a.v.size() < b.v.size();
}

std::vector<Shape> peerShapes(const std::string &text)
{
    std::vector<Shape> out;
    std::istringstream in(text);
    std::string word;
    std::vector<V12> cur;
    bool point = false;
    auto flush = [&]() {
        if (!cur.empty())
            out.push_back(canonical(cur, point));
        cur.clear();
    };
    while (in >> word) {
        if (word == "tri" || word == "point") {
            flush();
            point = word == "point";
        } else if (word == "v") {
            V12 v(12);
            for (double &x : v)
                in >> x;
            cur.push_back(v);
        }
    }
    flush();
    std::sort(out.begin(), out.end(), shapeLess);
    return out;
}

std::vector<Shape> ourShapes(ztNode *root)
{
    std::vector<Shape> out;
    for (const Prim &p : scenePrims(root)) {
        if (p.type == 2)
            continue;
        std::vector<V12> vs;
        for (const Vert &v : p.v)
            vs.push_back({v.p[0], v.p[1], v.p[2], v.n[0], v.n[1], v.n[2], v.c[0], v.c[1], v.c[2],
                          v.c[3], v.t[0], v.t[1]});
        out.push_back(canonical(vs, p.type == 1));
    }
    std::sort(out.begin(), out.end(), shapeLess);
    return out;
}

struct ModeSet {
    int flatten, clean;
};

// Compares what both readers made: positions always, normals and colours
// where both have them, texture coordinates where ours kept them (only a
// face with a texture keeps its coordinates).
void compare(const std::vector<Shape> &peer, const std::vector<Shape> &ours, const char *what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(peer.size(), ours.size());
    for (size_t i = 0; i < peer.size(); i++) {
        ASSERT_EQ(peer[i].v.size(), ours[i].v.size());
        for (size_t k = 0; k < peer[i].v.size(); k++) {
            const V12 &a = peer[i].v[k], &b = ours[i].v[k];
            for (int j = 0; j < 3; j++)
                ASSERT_NEAR(a[j], b[j], 1e-4) << "shape " << i << " vertex " << k;
            const bool ourNormal = b[3] != 0 || b[4] != 0 || b[5] != 0;
            for (int j = 3; j < 6 && ourNormal; j++)
                EXPECT_NEAR(a[j], b[j], 1e-4) << "normal of shape " << i;
            for (int j = 6; j < 10; j++)
                EXPECT_NEAR(a[j], b[j], 2.0 / 255) << "colour of shape " << i;
            const bool ourTex = b[10] != 0 || b[11] != 0;
            for (int j = 10; j < 12 && ourTex; j++)
                EXPECT_NEAR(a[j], b[j], 1e-5) << "texture coordinate of shape " << i;
        }
    }
}

class FltGeometryPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadertest::configure();
        ztdInitConverter_flt();
    }
};

TEST_F(FltGeometryPeer, WriterScenesMatchTheReader)
{
    zttest::TempDir dir;
    for (const char *kind : {"scene", "palettes"}) {
        for (const char *version : {"15.7", "16.1"}) {
            const std::string path = dir.path(std::string(kind) + version + ".flt");
            ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " " + version + " " +
                              kind + " >/dev/null 2>&1")
                                 .c_str()),
                      0);
            const std::vector<Shape> peer =
                peerShapes(run(ZT_PEER_ENV ZT_READ_FLT_OSG " " + path + " tris 2>/dev/null"));
            ASSERT_FALSE(peer.empty());
            for (ModeSet m : {ModeSet{1, 1}, ModeSet{0, 0}, ModeSet{1, 0}, ModeSet{0, 1}}) {
                const int f = ztdGetConverterMode_flt(ZTFLT_FLATTEN),
                          c = ztdGetConverterMode_flt(ZTFLT_CLEAN),
                          ad = ztdGetConverterMode_flt(ZTFLT_LMC_AD);
                ztdConverterMode_flt(ZTFLT_FLATTEN, m.flatten);
                ztdConverterMode_flt(ZTFLT_CLEAN, m.clean);
                // Vertex colours as the file has them, the material
                // modulated instead (the peer's way); with the mode on,
                // the colours carry the material's diffuse.
                ztdConverterMode_flt(ZTFLT_LMC_AD, 0);
                ztNode *root = ztdLoadFile_flt(path.c_str());
                ztdConverterMode_flt(ZTFLT_FLATTEN, f);
                ztdConverterMode_flt(ZTFLT_CLEAN, c);
                ztdConverterMode_flt(ZTFLT_LMC_AD, ad);
                ASSERT_NE(root, nullptr);
                const std::string what = std::string(kind) + " " + version + " flatten " +
                                         std::to_string(m.flatten) + " clean " +
                                         std::to_string(m.clean);
                compare(peer, ourShapes(root), what.c_str());
                ztDelete(root);
            }
        }
    }
}

void drawScene(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDrawScene();
}

// The first loaded frame: a peer-written textured file drawn by the frame
// loop covers the pixels that plain OpenGL drawing of the peer-read
// triangles covers.
TEST(FltFirstFrame, PeerTexturedFileCoversThePlainPixels)
{
    frametest::startLibrary();
    ztdInitConverter_flt();
    zttest::TempDir dir;
    const std::string path = dir.path("textured.flt");
    ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " 16.1 palettes >/dev/null 2>&1")
                         .c_str()),
              0);
    const std::vector<Shape> peer =
        peerShapes(run(ZT_PEER_ENV ZT_READ_FLT_OSG " " + path + " tris 2>/dev/null"));
    ASSERT_EQ(peer.size(), 3u);
    ztNode *root = ztdLoadFile_flt(path.c_str());
    ASSERT_NE(root, nullptr);
    // The files' faces lie in z planes: turned to face the eye on -Y and
    // scaled to cover a good part of the window.
    ztMatrix m;
    m.makeIdent();
    const float rows[16] = {3, 0, 0, 0, 0, 0, 3, 0, 0, -3, 0, 0, -1.5f, 0, -1.5f, 1};
    memcpy(m.mat, rows, sizeof rows);
    ztSCS *turn = ztNewSCS(&m);
    ztAddChild((ztGroup *)turn, root);
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)turn);
    frametest::windowedChannel(scene, drawScene);
    ztFrame();
    ztFrame();
    const std::vector<uint32_t> ours = frametest::readPixels(GL_BACK, 64, 48);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, 64, 48);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5, 0.5, -0.375, 0.375, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -10, 1};
    glLoadMatrixf(view);
    glMultMatrixf(rows);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    for (const Shape &s : peer)
        for (const V12 &v : s.v)
            glVertex3d(v[0], v[1], v[2]);
    glEnd();
    glFinish();
    const std::vector<uint32_t> plain = frametest::readPixels(GL_BACK, 64, 48);
    glPopAttrib();
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    int covered = 0, differ = 0;
    for (size_t i = 0; i < plain.size(); i++) {
        const bool a = (plain[i] & 0xffffff) != 0, b = (ours[i] & 0xffffff) != 0;
        covered += a;
        differ += a != b;
    }
    EXPECT_GT(covered, 100);
    EXPECT_EQ(differ, 0) << "of " << covered << " covered pixels";
}

} // namespace
