// The geometry of files that OpenSceneGraph's writer made, against what its
// reader makes of them: world-space triangles and points compared as
// multisets, with the converter's flatten and clean modes on and off
// (faces, meshes, several texture units), what each switch mask and
// sequence frame of random scenes shows, and the pixels of the first
// frame against plain OpenGL drawing the reader's triangles.
#include "flt_geometry.h"
#include "flt_modes.h"
#include "flt_peer.h"

#include "../polygons.h"
#include "../toolkit.h"
#include "frametest.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztDCS.h>
#include <ztGeoState.h>
#include <ztLOD.h>
#include <ztLPointState.h>
#include <ztLightSource.h>
#include <ztSCS.h>
#include <ztSequence.h>
#include <ztSwitch.h>

#include <GL/gl.h>

#include <ztMemory.h>
#include <ztflt.h>

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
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

// Compares what both readers made: positions always, normals where both
// have them (ours makes facet normals where the file has none), colours,
// texture coordinates where ours kept them (only a face with a texture
// keeps its coordinates).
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
            const bool normals = (b[3] != 0 || b[4] != 0 || b[5] != 0) &&
                                 (a[3] != 0 || a[4] != 0 || a[5] != 0);
            for (int j = 3; j < 6 && normals; j++)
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
    for (const char *kind : {"scene", "palettes", "meshes"}) {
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

// Faces whose outline passes one place twice, written by the peer's
// writer: a keyhole (a square with a hole reached by a slit of no width),
// given in full and by index, a U with a corner given twice in a row, a
// triangle with a bent tail of no width and spikes of no width in line
// through a corner, the last two flat and in a tilted plane. Each is
// drawn with the area the peer's reader draws, every triangle facing as
// the face does, and every point of its region covered once and none
// outside it (exactly for the flat faces, whose corners are whole
// numbers).
TEST_F(FltGeometryPeer, OutlinesThatPassOnePlaceTwice)
{
    zttest::TempDir dir;
    const std::vector<polytest::LayeredFace> faces = polytest::keyholeFixtureFaces();
    for (const char *version : {"15.7", "16.1"}) {
        SCOPED_TRACE(version);
        const std::string path = dir.path(std::string("keyholes") + version + ".flt");
        ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " " + version +
                          " keyholes >/dev/null 2>&1")
                             .c_str()),
                  0);
        std::map<int, std::vector<polytest::Tri2>> peer, ours;
        // A triangle of three corners as the face it lies on sees them.
        auto add = [&](std::map<int, std::vector<polytest::Tri2>> &into, const double *a,
                       const double *b, const double *c) {
            polytest::Tri2 t;
            const int f = polytest::fixtureFaceAt(faces, a, t[0]);
            polytest::fixtureFaceAt(faces, b, t[1]);
            polytest::fixtureFaceAt(faces, c, t[2]);
            into[f].push_back(t);
        };
        const std::string read = run(ZT_PEER_ENV ZT_READ_FLT_OSG " " + path + " tris 2>/dev/null");
        for (const Shape &s : peerShapes(read))
            if (!s.point)
                add(peer, s.v[0].data(), s.v[1].data(), s.v[2].data());
        ztNode *root = ztdLoadFile_flt(path.c_str());
        ASSERT_NE(root, nullptr);
        for (const Prim &p : scenePrims(root))
            if (p.type == 3) {
                double v[3][3];
                for (int k = 0; k < 3; k++)
                    for (int j = 0; j < 3; j++)
                        v[k][j] = p.v[k].p[j];
                add(ours, v[0], v[1], v[2]);
            }
        ztDelete(root);
        EXPECT_EQ(ours.count(-1), 0u) << "triangles off every face";
        for (size_t k = 0; k < faces.size(); k++) {
            const polytest::LayeredFace &f = faces[k];
            SCOPED_TRACE("the face at height " + std::to_string(f.z) + (f.tilted ? ", tilted" : ""));
            EXPECT_NEAR(polytest::area(peer[(int)k]), f.area, 1e-5);
            EXPECT_NEAR(polytest::area(ours[(int)k]), f.area, 1e-5);
            EXPECT_EQ(polytest::splitsFixtureFace(f, ours[(int)k], 13), "");
        }
    }
}

// The reader's "switches" sections: the whole scene (kind "scene"), what
// one mask of a switch ("switch", with the mask the switch shows) or one
// frame of a sequence ("frame") shows.
struct Shown {
    std::string kind, name;
    int index, current;
    std::vector<Shape> shapes;
};

std::vector<Shown> peerShown(const std::string &text)
{
    std::vector<Shown> out;
    std::vector<std::string> bodies;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string word;
        l >> word;
        if (word == "switch" || word == "frame" || word == "scene") {
            Shown s;
            s.kind = word;
            s.index = s.current = -1;
            l >> s.name >> s.index >> s.current;
            out.push_back(s);
            bodies.emplace_back();
        } else if (!bodies.empty()) {
            bodies.back() += line + "\n";
        }
    }
    for (size_t i = 0; i < out.size(); i++)
        out[i].shapes = peerShapes(bodies[i]);
    return out;
}

// The shapes under a node, in world coordinates.
std::vector<Shape> shapesUnder(ztNode *node)
{
    ztMatrix above;
    above.makeIdent();
    for (ztNode *p = ztGetNumParents(node) > 0 ? ztGetParent(node, 0) : NULL; p != NULL;
         p = ztGetNumParents(p) > 0 ? ztGetParent(p, 0) : NULL)
        if (ztIsOfType(p, ztGetSCSClassType())) {
            ztMatrix m;
            ztGetSCSMat((ztSCS *)p, &m);
            above.postMult(m);
        }
    std::vector<Prim> prims;
    scenePrims(node, above, prims);
    std::vector<Shape> out;
    for (const Prim &p : prims) {
        std::vector<V12> vs;
        for (const Vert &v : p.v)
            vs.push_back({v.p[0], v.p[1], v.p[2], 0, 0, 0, 0, 0, 0, 0, 0, 0});
        out.push_back(canonical(vs, p.type == 1));
    }
    std::sort(out.begin(), out.end(), shapeLess);
    return out;
}

// Where two sets of shapes differ in their positions ("" when nowhere).
std::string placesDiffer(const std::vector<Shape> &ours, const std::vector<Shape> &peer)
{
    auto text = [](const Shape &s) {
        std::ostringstream o;
        for (const V12 &v : s.v)
            o << " (" << v[0] << " " << v[1] << " " << v[2] << ")";
        return o.str();
    };
    for (size_t i = 0; i < ours.size() || i < peer.size(); i++) {
        if (i >= ours.size() || i >= peer.size())
            return "ours " + std::to_string(ours.size()) + " shapes, the peer's " +
                   std::to_string(peer.size());
        bool same = ours[i].v.size() == peer[i].v.size();
        for (size_t k = 0; same && k < ours[i].v.size(); k++)
            for (int j = 0; j < 3; j++)
                same = same && fabs(ours[i].v[k][j] - peer[i].v[k][j]) <= 1e-4;
        if (!same)
            return "shape " + std::to_string(i) + ": ours" + text(ours[i]) + ", the peer's" +
                   text(peer[i]);
    }
    return "";
}

// Random scenes of the writer under the default converter modes (LODs
// combined, flattened, cleaned): every mask of every switch shows the
// triangles the reader's mask shows (faces one by one, LODs of one centre
// apart), the switch shows the reader's mask, every sequence has the
// reader's frames and each frame holds the reader's (faces one by one
// there too), and the whole scene, a DOF under a transform among it, lies
// where the reader puts it.
TEST_F(FltGeometryPeer, RandomSwitchesAndSequences)
{
    zttest::TempDir dir;
    const char *versions[] = {"15.7", "15.8", "16.1"};
    for (int seed = 1; seed <= 4; seed++) {
        const char *version = versions[seed % 3];
        SCOPED_TRACE("seed " + std::to_string(seed) + " version " + version);
        const std::string path = dir.path("sw" + std::to_string(seed) + ".flt");
        ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " " + version + " switches " +
                          std::to_string(seed) + " >/dev/null 2>&1")
                             .c_str()),
                  0);
        std::vector<Shown> shown =
            peerShown(run(ZT_PEER_ENV ZT_READ_FLT_OSG " " + path + " switches 2>/dev/null"));
        ASSERT_GE(shown.size(), 6u);
        ASSERT_EQ(shown[0].kind, "scene");
        const std::vector<Shape> whole = shown[0].shapes;
        shown.erase(shown.begin());
        ztNode *root = ztdLoadFile_flt(path.c_str());
        ASSERT_NE(root, nullptr);
        // A child that several masks select is reached once per mask here:
        // the scene's triangles as a set (the writer's are all apart).
        auto once = [](std::vector<Shape> v) {
            v.erase(std::unique(v.begin(), v.end(),
                                [](const Shape &a, const Shape &b) {
                                    return !shapeLess(a, b) && !shapeLess(b, a);
                                }),
                    v.end());
            return v;
        };
        EXPECT_EQ(placesDiffer(once(ourShapes(root)), once(whole)), "") << "the whole scene";
        std::map<std::string, int> frames; // of each sequence, in the reader
        for (const Shown &p : shown) {
            if (p.kind == "frame")
                frames[p.name] = std::max(frames[p.name], p.index + 1);
            SCOPED_TRACE(p.kind + " " + p.name + " " + std::to_string(p.index));
            const bool isSwitch = p.kind == "switch";
            ztGroup *g = (ztGroup *)ztLookupNode(
                p.name.c_str(), isSwitch ? ztGetSwitchClassType() : ztGetSeqClassType());
            ASSERT_NE(g, nullptr);
            if (isSwitch) {
                EXPECT_EQ(ztGetSwitchVal((ztSwitch *)g), (float)p.current);
            }
            ASSERT_LT(p.index, ztGetNumChildren(g));
            EXPECT_EQ(placesDiffer(shapesUnder(ztGetChild(g, p.index)), p.shapes), "");
        }
        // As many frames as the reader's; the face sequences among them.
        EXPECT_EQ(frames.count("fseq0") + frames.count("fseq1"), 2u);
        for (const auto &f : frames)
            EXPECT_EQ(ztGetNumChildren((ztGroup *)ztLookupNode(f.first.c_str(), ztGetSeqClassType())),
                      f.second)
                << f.first;
        ztDelete(root);
    }
}

// The light points of the peer writer's file: records "omni", "dir" and
// "flash" (flags 0x40000000, "no back colour", on each, 0x40400000 on the
// flashing one).
Bytes peerLightPoints(const zttest::TempDir &dir)
{
    const std::string written = dir.path("lp.flt");
    EXPECT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + written +
                      " 16.1 lightpoints >/dev/null 2>&1")
                         .c_str()),
              0);
    return readFile(written);
}

// The file with its "dir" record made bidirectional with a back intensity
// of 1, its flags word and back colour index given; its path.
std::string patchedLightPoints(const zttest::TempDir &dir, const Bytes &peer, uint32_t flags,
                               int32_t backIndex)
{
    const std::vector<size_t> records = recordsOf(peer, 111);
    EXPECT_EQ(records.size(), 3u);
    Bytes bytes = peer;
    if (records.size() == 3) {
        const size_t at = records[1];
        EXPECT_EQ(std::string((const char *)&peer[at + 4], 3), "dir");
        putU32(bytes, at + 96, 2);
        putF32(bytes, at + 28, 1.0f);
        putU32(bytes, at + 140, flags);
        putU32(bytes, at + 16, (uint32_t)backIndex);
    }
    const std::string path = dir.path("patched.flt");
    writeFile(path, bytes);
    return path;
}

// The colours the peer's reader gives the bidirectional points' backs:
// the blue point's (at x = -1), then the yellow one's.
std::vector<std::vector<double>> peerBackColours(const std::string &path)
{
    std::vector<std::vector<double>> backs(2);
    std::istringstream in(run(ZT_PEER_ENV ZT_READ_FLT_OSG " " + path + " lightpoints 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string lp, node;
        std::vector<double> v(10);
        l >> lp >> node;
        for (double &x : v)
            l >> x;
        if (node == "dir" && v[8] > 0.5) // facing +Y: the back
            backs[v[0] < 0 ? 0 : 1].assign(v.begin() + 3, v.begin() + 6);
    }
    return backs;
}

// The peer writer's light points, patched (above). Each flag is read where
// the format puts it, bit n from the most significant end: the back colour
// is the peer reader's (the point's own colour without one), the
// perspective bit sizes the points, the animation, draping and
// calligraphic-quality bits act at theirs; the low bits that once stood
// for them are spare.
TEST_F(FltGeometryPeer, LightPointFlagsAtTheFormatsBitPositions)
{
    Modes modes{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}, {ZTFLT_USE_LPSTATE_ANIM, 1}};
    zttest::TempDir dir;
    const Bytes peer = peerLightPoints(dir);
    struct Case {
        const char *what;
        uint32_t flags;
        int32_t backIndex;
        int backside; // 1 the point's own colour behind, 2 the back colour
        int sizing, anim;
        bool draped;
        int quality;
        bool peer; // the back colours held to the peer reader's
    } const cases[] = {
        {"the writer's flags: no back colour", 0x40000000u, 5, 1, 0, 0, false, 0, true},
        {"flags 0: the back colour of index 5", 0, 5, 2, 0, 0, false, 0, true},
        {"flags 0: index -1, white", 0, -1, 2, 0, 0, false, 0, true},
        {"perspective mode", 0x40800000u, 5, 1, 1, 0, false, 0, false},
        {"0x100 alone: spare", 0x00000100u, 5, 2, 0, 0, false, 0, false},
        {"0x2 alone: spare", 0x00000002u, 5, 2, 0, 0, false, 0, false},
        {"animation kind 1", 0x40400000u, 5, 1, 0, 1, false, 0, false},
        {"animation kind 2", 0x40200000u, 5, 1, 0, 2, false, 0, false},
        {"animation kind 3", 0x40100000u, 5, 1, 0, 3, false, 0, false},
        {"animation kinds 1 and 3: 1", 0x40500000u, 5, 1, 0, 1, false, 0, false},
        {"0xe00 alone: spare", 0x00000e00u, 5, 2, 0, 0, false, 0, false},
        {"draped", 0x40080000u, 5, 1, 0, 0, true, 0, false},
        {"0x1000 alone: spare", 0x00001000u, 5, 2, 0, 0, false, 0, false},
        {"calligraphic quality 1", 0x40020000u, 5, 1, 0, 0, false, 1, false},
        {"calligraphic quality 2", 0x40040000u, 5, 1, 0, 0, false, 2, false},
        {"calligraphic quality 3: none", 0x40060000u, 5, 1, 0, 0, false, 0, false},
        {"0x2000 and 0x4000: spare", 0x00006000u, 5, 2, 0, 0, false, 0, false},
    };
    const int slot = ztdGetConverterMode_flt(ZTFLT_USER_DATA_SLOT);
    auto animOf = [slot](ztLPointState *lps) {
        const fltLPointAnim *a = (const fltLPointAnim *)lps->getUserData(slot);
        return a != NULL ? fltGetLPAnimMode(a) : 0;
    };
    const char *names[] = {"red", "green", "blue", "yellow", "white"};
    const float rgb[5][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = patchedLightPoints(dir, peer, c.flags, c.backIndex);
        ztNode *root = ztdLoadFile_flt(path.c_str());
        ASSERT_NE(root, nullptr);
        std::map<std::string, ztLPointState *> states; // by the point's colour
        std::vector<const ztGeode *> geodes;
        for (const Prim &p : scenePrims(root)) {
            ASSERT_EQ(p.type, 1);
            for (int k = 0; k < 5; k++)
                if (fabsf(p.v[0].c[0] - rgb[k][0]) < 1e-3f &&
                    fabsf(p.v[0].c[1] - rgb[k][1]) < 1e-3f &&
                    fabsf(p.v[0].c[2] - rgb[k][2]) < 1e-3f)
                    states[names[k]] = (ztLPointState *)ztGetGStateAttr(ztGetGSetGState(p.gset),
                                                                         ZTSTATE_LPOINTSTATE);
            if (std::find(geodes.begin(), geodes.end(), p.geode) == geodes.end())
                geodes.push_back(p.geode);
        }
        ASSERT_EQ(states.size(), 5u);
        ztLPointState *lps = states["blue"];
        ASSERT_NE(lps, nullptr);
        EXPECT_EQ(states["yellow"], lps);
        EXPECT_EQ(ztGetLPStateMode(lps, ZTLPS_DIRECTIONALITY), 1);
        EXPECT_EQ(ztGetLPStateMode(lps, ZTLPS_BACKSIDE), c.backside);
        EXPECT_EQ(ztGetLPStateMode(lps, ZTLPS_SIZING), c.sizing);
        EXPECT_EQ(animOf(lps), c.anim);
        EXPECT_EQ(ztGetLPStateMode(lps, ZTLPS_BOARD), 1); // the writer's display mode 2
        EXPECT_EQ(ztGetLPStateMode(lps, ZTLPS_BOARD_GRADE), c.quality);
        // The draped points stand in a geode of their own.
        EXPECT_EQ(geodes.size(), c.draped ? 2u : 1u);
        // The records left as written: no back colour, not sized, the
        // flashing point animated.
        ASSERT_NE(states["red"], nullptr);
        ASSERT_NE(states["white"], nullptr);
        EXPECT_EQ(ztGetLPStateMode(states["red"], ZTLPS_SIZING), 0);
        EXPECT_EQ(animOf(states["red"]), 0);
        EXPECT_EQ(animOf(states["white"]), 1);
        if (c.peer) {
            const std::vector<std::vector<double>> backs = peerBackColours(path);
            for (int k = 0; k < 2; k++) {
                SCOPED_TRACE(k == 0 ? "blue" : "yellow");
                ASSERT_EQ(backs[k].size(), 3u);
                float back[4];
                if (c.backside == 2)
                    ztGetLPStateBackColor(lps, &back[0], &back[1], &back[2], &back[3]);
                else
                    std::copy(rgb[2 + k], rgb[2 + k] + 3, back);
                for (int j = 0; j < 3; j++)
                    EXPECT_NEAR(back[j], backs[k][j], 1e-6) << "channel " << j;
            }
        }
        ztDelete(root);
    }
}

void drawScene(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDrawScene();
}

// The files' faces lie in z planes: turned to face the eye on -Y and
// scaled to cover a good part of the window (x to 3 x - 1.5 across it,
// y to 3 y - 1.5 up it, at the distance where the window spans 10 x 7.5).
const float kTurn[16] = {3, 0, 0, 0, 0, 0, 3, 0, 0, -3, 0, 0, -1.5f, 0, -1.5f, 1};

// The library started and a 64 x 48 window over a new scene that holds
// the turning transform, under which the tests put what they load.
struct TurnedWindow {
    ztScene *scene;
    ztSCS *turn;
};

TurnedWindow turnedWindow()
{
    frametest::startLibrary();
    ztdInitConverter_flt();
    ztMatrix m;
    m.makeIdent();
    memcpy(m.mat, kTurn, sizeof kTurn);
    const TurnedWindow w{ztNewScene(), ztNewSCS(&m)};
    ztAddChild((ztGroup *)w.scene, (ztNode *)w.turn);
    frametest::windowedChannel(w.scene, drawScene);
    return w;
}

// The file at `path` loaded under `under`, in place of what it held.
void showFile(ztGroup *under, const std::string &path)
{
    while (ztGetNumChildren(under) > 0) {
        ztNode *before = ztGetChild(under, 0);
        ztRemoveChild(under, before);
        ztDelete(before);
    }
    ztNode *root = ztdLoadFile_flt(path.c_str());
    EXPECT_NE(root, nullptr);
    if (root != NULL)
        ztAddChild(under, root);
}

std::vector<Shape> peerShapesOf(const std::string &path)
{
    return peerShapes(run(ZT_PEER_ENV ZT_READ_FLT_OSG " " + path + " tris 2>/dev/null"));
}

// The peer-written file of a kind in `dir`, loaded under the turning
// transform in place of what it held; the peer reader's shapes of it.
std::vector<Shape> showPeerFile(ztSCS *turn, const zttest::TempDir &dir, const char *kind)
{
    const std::string path = dir.path(std::string(kind) + ".flt");
    EXPECT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " 16.1 " + kind +
                      " >/dev/null 2>&1")
                         .c_str()),
              0);
    showFile((ztGroup *)turn, path);
    return peerShapesOf(path);
}

// Two frames of the turned window, then its covered pixels against those
// plain OpenGL covers drawing the peer's triangles in the same window.
void expectPlainCoverage(const std::vector<Shape> &peer)
{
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
    glMultMatrixf(kTurn);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    for (const Shape &s : peer)
        if (!s.point)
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

// The first loaded frame: peer-written files (textured faces; meshes of
// every kind) drawn by the frame loop cover the pixels that plain OpenGL
// drawing of the peer-read triangles covers. One window, the files in turn.
TEST(FltFirstFrame, PeerFilesCoverThePlainPixels)
{
    const TurnedWindow w = turnedWindow();
    zttest::TempDir dir;
    for (const char *kind : {"palettes", "meshes"}) {
        SCOPED_TRACE(kind);
        const std::vector<Shape> peer = showPeerFile(w.turn, dir, kind);
        ASSERT_FALSE(peer.empty());
        expectPlainCoverage(peer);
    }
}

// Shading is the loader's own: every face is drawn lit through its
// material, the colour tracking ambient and diffuse. Faces the peer's
// writer marks unlit (light modes 0 and 1, lighting turned off, no
// material named) take the default 0.7 grey material, their colours 0.7
// of the file's; lit ones (modes 2 and 3) the writer's default material,
// their colours its diffuse 0.8 of the file's. With no light a face shows
// the light model's 0.2 ambient of that colour, under a white light
// square on it 1.2 of it (the peer's reader shows an unlit face's colour
// whatever the light).
TEST(FltFirstFrame, PeerFacesAreShadedThroughTheirMaterial)
{
    const TurnedWindow w = turnedWindow();
    zttest::TempDir dir;
    const std::vector<Shape> peer = showPeerFile(w.turn, dir, "shading");
    ASSERT_EQ(peer.size(), 8u);
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "a white light square on the faces" : "no light");
        ztLightSource *sun = NULL;
        if (light) {
            sun = ztNewLSource();
            ztLSourcePos(sun, 0, -1, 0, 0);
            ztAddChild((ztGroup *)w.scene, (ztNode *)sun);
        }
        ztFrame();
        ztFrame();
        const std::vector<uint32_t> px = frametest::readPixels(GL_BACK, 64, 48);
        ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        // The writer's quads, unlit then lit, from x = -1.1 on, 0.8 apart.
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE("quad " + std::to_string(i));
            const double x = -0.85 + 0.8 * i, y = 0.25;
            const Shape *face = NULL;
            for (const Shape &s : peer)
                if (fabs(s.v[0][0] - x) < 0.3)
                    face = &s;
            ASSERT_NE(face, nullptr);
            const double share = (light ? 1.2 : 0.2) * (i < 2 ? 0.7 : 0.8);
            const int sx = (int)(32 + (3 * x - 1.5) / 5 * 32),
                      sy = (int)(24 + (3 * y - 1.5) / 3.75 * 24);
            const uint32_t p = px[(size_t)sy * 64 + sx];
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR((double)((p >> (8 * c)) & 0xff),
                            std::min(255.0, 255 * share * face->v[0][6 + c]), 1.5)
                    << "channel " << c;
        }
        if (sun != NULL) {
            ztRemoveChild((ztGroup *)w.scene, (ztNode *)sun);
            ztDelete(sun);
        }
    }
}

// The peer writer's light points (patched as above) drawn, seen by the
// eye on -Y: turned about Z to face away from it, the bidirectional
// points show their own colours where the record says "no back colour"
// and the peer reader's back colour of index 5 where the flags are 0 (a
// pixel each, as unsized points); the perspective bit draws them wider
// than a pixel. Unsized first: an unsized set draws at the point size in
// force.
TEST(FltFirstFrame, LightPointBacksAndSizesAsTheFlagsSay)
{
    frametest::startLibrary();
    ztdInitConverter_flt();
    ztScene *scene = ztNewScene();
    ztDCS *turn = ztNewDCS();
    ztAddChild((ztGroup *)scene, (ztNode *)turn);
    frametest::windowedChannel(scene, drawScene);
    zttest::TempDir dir;
    const Bytes peer = peerLightPoints(dir);
    struct Case {
        const char *what;
        uint32_t flags;
        float heading;
        bool sized;
    } const cases[] = {
        {"the writer's flags, from behind", 0x40000000u, 180, false},
        {"flags 0, from behind", 0, 180, false},
        {"perspective mode", 0x40800000u, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = patchedLightPoints(dir, peer, c.flags, 5);
        showFile((ztGroup *)turn, path);
        ztDCSRot(turn, c.heading, 0, 0);
        ztFrame();
        ztFrame();
        const std::vector<uint32_t> px = frametest::readPixels(GL_BACK, 64, 48);
        ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        // The bidirectional points at z = 1 lie in the upper rows, x = -1
        // left of the middle (right once turned).
        std::map<uint32_t, int> upper;
        for (int y = 27; y < 48; y++)
            for (int x = 0; x < 64; x++)
                if (const uint32_t p = px[(size_t)y * 64 + x] & 0xffffff)
                    upper[p]++;
        if (c.sized) {
            EXPECT_GE(upper[0xff0000], 25) << "blue";
            EXPECT_GE(upper[0x00ffff], 25) << "yellow";
            continue;
        }
        std::map<uint32_t, int> want;
        if (c.flags == 0) {
            const std::vector<std::vector<double>> backs = peerBackColours(path);
            for (const auto &b : backs) {
                ASSERT_EQ(b.size(), 3u);
                uint32_t p = 0;
                for (int k = 0; k < 3; k++)
                    p |= (uint32_t)lround(255 * b[k]) << (8 * k);
                want[p]++;
            }
        } else {
            want = {{0xff0000, 1}, {0x00ffff, 1}};
        }
        EXPECT_EQ(upper, want);
    }
}

// A database that is one instance definition (the peer writer's quads,
// under a group) referenced once or twice, at the top or under a plain
// group, with no transform above the reference: drawn whole in the first
// frames, as the peer's reader reads it (the copy shares the
// definition's geodes, which the end of the load must leave with it); a
// translation above the reference, as before.
TEST(FltFirstFrame, DatabasesOfOneInstanceDrawWhole)
{
    const TurnedWindow w = turnedWindow();
    zttest::TempDir dir;
    const std::string written = dir.path("shading.flt");
    ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + written +
                      " 16.1 shading >/dev/null 2>&1")
                         .c_str()),
              0);
    const Bytes peer = readFile(written);
    // The writer's faces lie in its first push, which the file's last pop
    // ends.
    const std::vector<size_t> pushes = recordsOf(peer, 10), pops = recordsOf(peer, 11);
    ASSERT_FALSE(pushes.empty());
    ASSERT_FALSE(pops.empty());
    const size_t first = pushes[0], last = pops.back();
    ASSERT_EQ(last + 4, peer.size());
    const Bytes faces(peer.begin() + (long)first + 4, peer.begin() + (long)last);
    const Rec push(10, 4), pop(11, 4), ref = Rec(61, 8).u32(4, 0);
    const std::vector<Rec> definition = {Rec(62, 8).u32(4, 0), push, named(Rec(2, 44), "quads"),
                                         push};
    struct Case {
        const char *what;
        std::vector<Rec> refs;
        size_t copies;
    } const cases[] = {
        {"referenced at the top", {ref}, 1},
        {"under a plain group", {named(Rec(2, 44), "g"), push, ref, pop}, 1},
        {"referenced twice", {ref, ref}, 2},
        {"twice under a plain group", {named(Rec(2, 44), "g"), push, ref, ref, pop}, 2},
        {"translated", {named(Rec(2, 44), "t"), translation(0.25f, 0, 0), push, ref, pop}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes(peer.begin(), peer.begin() + (long)first + 4);
        const Bytes head = join(definition);
        bytes.insert(bytes.end(), head.begin(), head.end());
        bytes.insert(bytes.end(), faces.begin(), faces.end());
        const Bytes tail = join({pop, pop});
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        const Bytes refs = join(c.refs);
        bytes.insert(bytes.end(), refs.begin(), refs.end());
        bytes.insert(bytes.end(), pop.b.begin(), pop.b.end());
        const std::string path = dir.path("instance.flt");
        writeFile(path, bytes);
        const std::vector<Shape> shapes = peerShapesOf(path);
        ASSERT_EQ(shapes.size(), 8 * c.copies); // four quads a copy
        showFile((ztGroup *)w.turn, path);
        ASSERT_EQ(ztGetNumChildren((ztGroup *)w.turn), 1);
        EXPECT_EQ(placesDiffer(ourShapes(ztGetChild((ztGroup *)w.turn, 0)), shapes), "");
        expectPlainCoverage(shapes);
    }
}

// The peer writer's scene with its LOD's switch-in distance patched:
// beyond single precision (a common "always on" DBL_MAX among them), or
// no number, it switches in as far as a float reaches, without a word,
// and the LOD's child is drawn as the peer's reader draws it; 1e38 as
// stored.
TEST(FltFirstFrame, LODsSwitchingInBeyondSinglePrecisionDraw)
{
    const TurnedWindow w = turnedWindow();
    zttest::TempDir dir;
    const std::string written = dir.path("scene.flt");
    ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + written + " 16.1 scene >/dev/null 2>&1")
                         .c_str()),
              0);
    const Bytes peer = readFile(written);
    const std::vector<size_t> lods = recordsOf(peer, 73);
    ASSERT_EQ(lods.size(), 1u);
    struct Case {
        double in;
        float range;
    } const cases[] = {{1e38, 1e38f},          {3.5e38, FLT_MAX}, {DBL_MAX, FLT_MAX},
                       {INFINITY, FLT_MAX},    {NAN, FLT_MAX},    {-DBL_MAX, -FLT_MAX}};
    for (const Case &c : cases) {
        SCOPED_TRACE("switch-in " + std::to_string(c.in));
        Bytes bytes = peer;
        putF64(bytes, lods[0] + 16, c.in);
        const std::string path = dir.path("lod.flt");
        writeFile(path, bytes);
        zttest::NotifyCapture cap(ZT_NFY_WARN);
        showFile((ztGroup *)w.turn, path);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{});
        ztLOD *lod = NULL;
        std::vector<ztNode *> todo{(ztNode *)w.turn};
        while (!todo.empty() && lod == NULL) {
            ztNode *n = todo.back();
            todo.pop_back();
            if (ztIsOfType(n, ztGetLODClassType()))
                lod = (ztLOD *)n;
            else if (ztIsOfType(n, ztGetGroupClassType()))
                for (int i = 0; i < ztGetNumChildren((ztGroup *)n); i++)
                    todo.push_back(ztGetChild((ztGroup *)n, i));
        }
        ASSERT_NE(lod, nullptr);
        EXPECT_EQ(ztGetLODRange(lod, 1), c.range);
        if (c.range > 0)
            expectPlainCoverage(peerShapesOf(path));
    }
}

} // namespace
