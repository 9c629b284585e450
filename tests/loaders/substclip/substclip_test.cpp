// The substclip pseudo-loader over an OpenFlight file that OpenSceneGraph's
// writer made with four textures: the textures each setting names are
// replaced by clip textures, a clip-centre node stands above the common
// ancestor of each one's geometry, and proxy rectangles equal numpy's;
// damaged settings each give their message and NULL (or the base scene).
#include <ztdplugins.h>
#include <ztdu.h>
#include <ztflt.h>
#include <ztGeode.h>
#include <ztGeoState.h>
#include <ztu.h>

#include "../fuzzload.h"
#include "../toolkit.h"
#include "../util/oracle.h"
#include "support/child.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

#define PEER_ENV "OSG_NOTIFY_LEVEL=FATAL ASAN_OPTIONS=detect_leaks=0 "

// The writer's scene: texture k of the walk is the writer's texk.rgb; the
// loader makes of it a root over two geodes, the first with the writer's
// a0 and a1 (textures 0 and 1), the second with b1 to b4 (1, 2, 2, 3).
// Nodes are named by their place in a walk of the plain load (0 the root,
// 1 and 2 the geodes), with the writer's geodes under each.
const std::vector<std::string> kUnder[] = {
    {"a0", "a1", "b1", "b2", "b3", "b4"}, {"a0", "a1"}, {"b1", "b2", "b3", "b4"}};

struct Scene {
    zttest::TempDir dir;
    std::string flt, peer;
    Scene()
    {
        flt = dir.path("scene.flt");
        peer = zttest::commandOutput(PEER_ENV ZT_MAKE_FLT_OSG " " + flt + " 16.1 textures");
        for (int i = 0; i < 4; i++) {
            std::ofstream out(clip(i));
            out << "virtual_size " << (64 << i) << " 64\nclip_size 64\n";
            for (int l = 0; l <= 6 + i; l++)
                out << "level " << l << " tile l" << l << ".rgb\n";
        }
    }
    std::string clip(int i) const { return dir.path("c" + std::to_string(i) + ".ct"); }
    // The clip-texture files i, j, ... as a ZTSUBSTCLIP_TEXTURE value.
    std::string clips(const std::vector<int> &which) const
    {
        std::string s;
        for (int i : which)
            s += (s.empty() ? "" : ",") + clip(i);
        return s;
    }
};

const Scene &scene()
{
    static Scene *s = new Scene;
    return *s;
}

// The three settings; NULL unsets.
void settings(const char *textures, const char *indices, const char *axes)
{
    zttest::setEnv("ZTSUBSTCLIP_TEXTURE", textures);
    zttest::setEnv("ZTSUBSTCLIP_TEXTURE_I", indices);
    zttest::setEnv("ZTSUBSTCLIP_NORMAL_AXIS", axes);
}

void eachNode(ztNode *root, const std::function<void(ztNode *)> &f)
{
    struct Walk {
        _ztuTraverser t;
        const std::function<void(ztNode *)> *f;
    } w;
    ztuInitTraverser(&w.t);
    w.f = &f;
    w.t.preFunc = [](_ztuTraverser *t) {
        (*reinterpret_cast<Walk *>(t)->f)(t->node);
        return ZTU_TRAV_CONT;
    };
    ztuTraverse(root, &w.t);
}

// The texture a geoset draws (NULL without texturing), its state read in
// the loader's table when it has an index.
ztTexture *drawn(ztGeoSet *g)
{
    ztGeoState *gs = ztuGetGSetGState(g);
    if (gs == NULL || ztGetGStateMode(gs, ZTSTATE_ENTEXTURE) != 1)
        return NULL;
    return (ztTexture *)ztGetGStateAttr(gs, ZTSTATE_TEXTURE);
}

// The scene as text: each node's type and name, indented, each geoset's
// texture's file name without its folder.
std::string dump(ztNode *root)
{
    std::ostringstream out;
    struct Walk {
        _ztuTraverser t;
        std::ostringstream *out;
    } w;
    ztuInitTraverser(&w.t);
    w.out = &out;
    w.t.preFunc = [](_ztuTraverser *t) {
        std::ostringstream &o = *reinterpret_cast<Walk *>(t)->out;
        const char *name = ztGetNodeName(t->node);
        o << std::string(2 * t->depth, ' ') << ztGetTypeName(t->node) << " "
          << (name ? name : "-");
        if (ztIsOfType(t->node, ztGetGeodeClassType()))
            for (int i = 0; i < ztGetNumGSets((ztGeode *)t->node); i++) {
                ztTexture *tex = drawn(ztGetGSet((ztGeode *)t->node, i));
                const char *tn = tex ? ztGetTexName(tex) : NULL;
                o << " [" << (tn ? strrchr(tn, '/') ? strrchr(tn, '/') + 1 : tn : "-") << "]";
            }
        o << "\n";
        return ZTU_TRAV_CONT;
    };
    ztuTraverse(root, &w.t);
    return out.str();
}

// The nodes of a walk that are no clip-centre nodes, and the file names
// (without folders) of the textures their geosets draw, in walk order.
struct Walked {
    std::vector<ztNode *> nodes;
    std::vector<std::string> textures;
};

Walked walk(ztNode *root)
{
    Walked w;
    eachNode(root, [&](ztNode *n) {
        if (ztIsOfType(n, ztuGetClipCenterNodeClassType()))
            return;
        w.nodes.push_back(n);
        if (!ztIsOfType(n, ztGetGeodeClassType()))
            return;
        for (int i = 0; i < ztGetNumGSets((ztGeode *)n); i++) {
            ztTexture *tex = drawn(ztGetGSet((ztGeode *)n, i));
            const char *name = tex ? ztGetTexName(tex) : NULL;
            const char *slash = name ? strrchr(name, '/') : NULL;
            w.textures.push_back(slash ? slash + 1 : name ? name : "-");
        }
    });
    return w;
}

// Deletes a loaded scene and runs the deletions it queues.
void release(ztNode *root)
{
    ztDelete(root);
    for (int i = 0; i < 3; i++)
        loadertest::settle();
}

std::vector<std::vector<double>> oracle(const std::vector<std::string> &queries)
{
    std::vector<std::string> input{scene().peer};
    input.insert(input.end(), queries.begin(), queries.end());
    return utiltest::runOracle(ZT_SUBSTCLIP_ORACLE, input);
}

// A clip texture's expected place: the writer's texture it replaces, the
// node (in kUnder's numbering) above which its centre node stands, and its
// proxy axis entry.
struct Clip {
    int texture, ancestor, axis;
};

// Checks one load against the expected clips (in list order): "" or the
// first difference.
std::string check(ztNode *root, const std::vector<Clip> &want, bool proxies)
{
    // The plain load's textures, with those replaced renamed after their
    // clip-texture files.
    ztNode *plain = ztdLoadFile(scene().flt.c_str());
    if (plain == NULL)
        return "no plain load";
    std::vector<std::string> textures = walk(plain).textures;
    ztDelete(plain);
    for (size_t i = 0; i < want.size(); i++)
        for (std::string &t : textures)
            if (t == "tex" + std::to_string(want[i].texture) + ".rgb")
                t = "c" + std::to_string(i) + ".ct";
    const Walked got = walk(root);
    if (got.textures != textures)
        return "textures drawn differ";

    std::vector<ztuClipCenterNode *> centres;
    eachNode(root, [&](ztNode *n) {
        if (ztIsOfType(n, ztuGetClipCenterNodeClassType()))
            centres.push_back((ztuClipCenterNode *)n);
    });
    if (centres.size() != want.size())
        return "centre nodes: " + std::to_string(centres.size());
    if (!want.empty() && ztIsOfType(root, ztuGetClipCenterNodeClassType()) !=
                             (std::find_if(want.begin(), want.end(), [](const Clip &c) {
                                  return c.ancestor == 0;
                              }) != want.end()))
        return "root";
    std::vector<std::string> queries;
    std::vector<ztGeoSet *> proxySets;
    for (size_t i = 0; i < want.size(); i++) {
        const std::string what = "clip " + std::to_string(i) + ": ";
        const std::string file = scene().clip((int)i);
        ztuClipCenterNode *centre = NULL;
        for (ztuClipCenterNode *c : centres) {
            const char *n = ztGetTexName((ztTexture *)ztuGetClipCenterNodeClipTexture(c));
            if (n != NULL && file == n)
                centre = c;
        }
        if (centre == NULL)
            return what + "no centre node";
        ztClipTexture *clip = ztuGetClipCenterNodeClipTexture(centre);
        // Below it a chain of centre nodes (those put above the same
        // ancestor later), then the ancestor.
        ztNode *below = (ztNode *)centre;
        do {
            if (ztGetNumChildren((ztGroup *)below) != 1)
                return what + "children";
            below = ztGetChild((ztGroup *)below, 0);
        } while (ztIsOfType(below, ztuGetClipCenterNodeClassType()));
        if (below != got.nodes.at((size_t)want[i].ancestor))
            return what + "above the wrong node";
        ztNode *ref = ztuGetClipCenterNodeRefNode(centre);
        if (!proxies) {
            if (ref != below)
                return what + "reference node";
            continue;
        }
        if (ref == below || !ztIsOfType(ref, ztGetGeodeClassType()) || ztGetNumParents(ref) != 0 ||
            ztGetNumGSets((ztGeode *)ref) != 1)
            return what + "proxy geode";
        ztGeoSet *g = ztGetGSet((ztGeode *)ref, 0);
        if (drawn(g) != (ztTexture *)clip || ztGetGSetPrimType(g) != ZTGS_QUADS ||
            ztGetGSetNumPrims(g) != 1 ||
            ztGetGSetAttrBind(g, ZTGS_COORD3) != ZTGS_PER_VERTEX ||
            ztGetGSetAttrBind(g, ZTGS_TEXCOORD2) != ZTGS_PER_VERTEX)
            return what + "proxy geoset";
        proxySets.push_back(g);
        std::string q = "q " + std::to_string(want[i].axis) + " " + std::to_string(want[i].texture);
        for (const std::string &n : kUnder[want[i].ancestor])
            q += " " + n;
        queries.push_back(q);
    }
    if (!proxies)
        return "";
    const auto rows = oracle(queries);
    if (rows.size() != 4 * queries.size())
        return "oracle gave " + std::to_string(rows.size()) + " lines";
    std::ostringstream why;
    for (size_t i = 0; i < proxySets.size(); i++) {
        void *coords, *st;
        unsigned short *ix;
        ztGetGSetAttrLists(proxySets[i], ZTGS_COORD3, &coords, &ix);
        ztGetGSetAttrLists(proxySets[i], ZTGS_TEXCOORD2, &st, &ix);
        for (int k = 0; k < 4; k++) {
            const float *p = ((const ztVec3 *)coords)[k].vec, *t = ((const ztVec2 *)st)[k].vec;
            const double v[5] = {p[0], p[1], p[2], t[0], t[1]};
            const std::vector<double> &w = rows[4 * i + k];
            for (int j = 0; j < 5; j++)
                if (fabs(v[j] - w[j]) > 1e-4 * (1 + fabs(w[j])))
                    why << "clip " << i << " corner " << k << " value " << j << ": " << v[j]
                        << " against " << w[j] << "\n";
        }
    }
    return why.str();
}

} // namespace

// The textures, common ancestors and proxy rectangles of every setting
// case, through ztdLoadFile and the entry.
TEST(Substclip, SettingsReplaceTexturesUnderCentreNodes)
{
    loadertest::configure();
    const Scene &s = scene();
    const std::string two = s.clips({0, 1}), three = s.clips({0, 1, 2});
    const struct {
        const char *name;
        std::string textures;
        const char *indices, *axes;
        std::vector<Clip> want;
    } cases[] = {
        {"walk order, no proxies", two, NULL, NULL, {{0, 1, 0}, {1, 0, 0}}},
        {"from index 2, automatic axes", two, "2", "", {{2, 2, -1}, {3, 2, -1}}},
        {"indices with a missing entry, axis 0", three, "1,,0", "0",
         {{1, 0, 0}, {2, 2, 0}, {0, 1, 0}}},
        {"axis 5 then automatic", two, "3,0", "5,-1", {{3, 2, 5}, {0, 1, -1}}},
        {"axes from an index list", three, "0,1,3", "-1,1", {{0, 1, -1}, {1, 0, 1}, {3, 2, 1}}},
    };
    for (const auto &c : cases) {
        for (int direct = 0; direct < 2; direct++) {
            SCOPED_TRACE(std::string(c.name) + (direct ? " (entry)" : " (ztdLoadFile)"));
            settings(c.textures.c_str(), c.indices, c.axes);
            NotifyCapture cap(ZT_NFY_WARN);
            const std::string name = s.flt + ".substclip";
            ztNode *root = direct ? ztdLoadFile_substclip(name.c_str())
                                  : ztdLoadFile(name.c_str());
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(cap.lines(), std::vector<std::string>{});
            EXPECT_EQ(check(root, c.want, c.axes != NULL), "") << dump(root);
            release(root);
        }
    }
}

// Settings that load no clip texture, or nothing: each with its messages,
// and NULL or the base scene unchanged; every clip texture and scene
// released (the sanitizers' leak check).
TEST(Substclip, DamagedSettings)
{
    loadertest::configure();
    const Scene &s = scene();
    const std::string E = "2/1 ztdLoadFile_substclip: ", R = "2/5 ";
    std::string hundredAndOne;
    for (int i = 0; i < 101; i++)
        hundredAndOne += (i ? "," : "") + s.clip(i % 4);
    const std::string longName(5000, 'n'), flt = s.flt + ".substclip";
    const std::string longBase = s.dir.path(std::string(5000, 'b')) + ".flt.substclip";
    const struct {
        const char *name;
        const char *textures; // "@": the string below
        std::string text;
        const char *indices, *axes, *file;
        bool loads; // the base scene, unchanged, or two clip textures
        std::vector<std::string> messages;
    } cases[] = {
        {"unset", NULL, "", NULL, NULL, NULL, false,
         {E + "env variable ZTSUBSTCLIP_TEXTURE not set"}},
        {"empty", "@", "", "1", "", NULL, true, {}},
        {"empty entries of the list", "@", "," + s.clips({0}) + ",," + s.clips({1}) + ",", NULL,
         NULL, NULL, true,
         {E + "empty entry in ZTSUBSTCLIP_TEXTURE skipped",
          E + "empty entry in ZTSUBSTCLIP_TEXTURE skipped"}},
        {"101 clip textures", "@", hundredAndOne, NULL, NULL, NULL, false,
         {E + "more than 100 clip textures in ZTSUBSTCLIP_TEXTURE, the rest ignored",
          R + "ztdLoadFile_substclip: no texture with index 4\n"}},
        {"unloadable clip texture", "@", s.clips({0}) + "," + s.dir.path("none.ct"), NULL, NULL,
         NULL, false,
         {"*ztdLoadClipTexture", R + "ztdLoadFile_substclip: Couldn't load clip texture from "
                                     "file \"" + s.dir.path("none.ct") + "\""}},
        {"missing texture index", "@", s.clips({0, 1}), "2,7", NULL, NULL, false,
         {R + "ztdLoadFile_substclip: no texture with index 7\n"}},
        {"index past the textures by default", "@", s.clips({0, 1}), "3", NULL, NULL, false,
         {R + "ztdLoadFile_substclip: no texture with index 4\n"}},
        {"index that is no number", "@", s.clips({0, 1}), "x,one", NULL, NULL, true,
         {E + "ZTSUBSTCLIP_TEXTURE_I entry \"x\" is no number, taken as missing",
          E + "ZTSUBSTCLIP_TEXTURE_I entry \"one\" is no number, taken as missing"}},
        {"name of 5,000 characters", "@", longName, NULL, NULL, NULL, false,
         {E + "clip-texture file name of 5000 characters, longer than 4095"}},
        {"base name of 5,000 characters", "@", s.clips({0}), NULL, NULL, longBase.c_str(), false,
         {E + "base name of " + std::to_string(longBase.size() - 10) + " characters, longer "
                                                                         "than 4095"}},
        {"file name without a suffix", "@", s.clips({0}), NULL, NULL, "/no/suffix", false,
         {E + "bad file name /no/suffix"}},
        {"base scene that does not load", "@", s.clips({0}), NULL, NULL, "/no/such.flt.substclip",
         false, {"*"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings(c.textures == NULL ? NULL : c.text.c_str(), c.indices, c.axes);
        NotifyCapture cap(ZT_NFY_WARN);
        ztNode *root = ztdLoadFile_substclip(c.file ? c.file : flt.c_str());
        EXPECT_EQ(root != NULL, c.loads);
        std::vector<std::string> got = cap.lines();
        if (!c.messages.empty() && c.messages[0][0] == '*') {
            // Another part's own messages come first.
            const std::string part = c.messages[0].substr(1);
            EXPECT_FALSE(got.empty());
            while (!got.empty() && got.front().find(part) != std::string::npos &&
                   got.front().find("substclip") == std::string::npos)
                got.erase(got.begin());
            EXPECT_EQ(got, std::vector<std::string>(c.messages.begin() + 1, c.messages.end()));
        } else {
            EXPECT_EQ(got, c.messages);
        }
        if (root != NULL) {
            const bool two = c.text.find(s.clip(1)) != std::string::npos;
            EXPECT_EQ(check(root, two ? std::vector<Clip>{{0, 1, 0}, {1, 0, 0}}
                                      : std::vector<Clip>{},
                            false),
                      "")
                << dump(root);
        }
        release(root);
    }
}

// A negative index lists the scene's textures at Debug level in walk
// order, at most 1,000 of them, then finds none.
TEST(Substclip, NegativeIndexListsTheTextures)
{
    loadertest::configure();
    zttest::TempDir many;
    const std::string manyFlt = many.path("many.flt");
    zttest::commandOutput(PEER_ENV ZT_MAKE_FLT_OSG " " + manyFlt + " 16.1 textures 997");
    settings(scene().clips({0}).c_str(), "-1", NULL);
    for (const std::string &flt : {scene().flt, manyFlt}) {
        SCOPED_TRACE(flt);
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(ztdLoadFile_substclip((flt + ".substclip").c_str()), nullptr);
        std::vector<std::string> listed, want;
        for (const std::string &l : cap.linesWith({"Texture #"})) {
            const size_t slash = l.rfind('/'), paren = l.rfind('(');
            listed.push_back(l.substr(0, l.find(':') + 2) +
                             l.substr(slash + 1, paren - slash - 1));
        }
        for (int i = 0; i < (flt == manyFlt ? 1000 : 4); i++)
            want.push_back("5/5 Texture #" + std::to_string(i) + ": tex" + std::to_string(i) +
                           ".rgb");
        EXPECT_EQ(listed, want);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{
                                   "2/5 ztdLoadFile_substclip: no texture with index -1\n"});
    }
    for (int i = 0; i < 3; i++)
        loadertest::settle();
}

// Before ztConfig no clip texture or scene is loaded.
TEST(Substclip, BeforeConfig)
{
    settings(scene().clips({0}).c_str(), NULL, NULL);
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztdLoadFile_substclip((scene().flt + ".substclip").c_str()), nullptr);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{
                               "2/1 ztdLoadFile_substclip() Must call after ztConfig."});
}

namespace {

// A geoset in `geode` drawing `tex` with texturing `on` (its own state
// unless `gs` is given); answers the geoset.
ztGeoSet *textured(ztGeode *geode, ztTexture *tex, int on, ztGeoState *gs = NULL)
{
    if (gs == NULL) {
        gs = ztNewGState(NULL);
        ztGStateAttr(gs, ZTSTATE_TEXTURE, tex);
        ztGStateMode(gs, ZTSTATE_ENTEXTURE, on);
    }
    ztGeoSet *g = ztNewGSet(NULL);
    ztGSetGState(g, gs);
    ztAddGSet(geode, g);
    return g;
}

} // namespace

// ztuReplaceTexture: only textured geosets of the old texture under the
// node change, and nothing outside it: a state shared with sets outside
// stays, and the sets under the node get one copy of it (one for each
// state); a state they alone hold changes in place. The answer is the
// common ancestor of what draws the new texture.
TEST(ReplaceTexture, ChangesOnlyTheGeometryUnderTheNode)
{
    loadertest::configure();
    ztTexture *oldTex = ztNewTex(NULL), *newTex = ztNewTex(NULL), *other = ztNewTex(NULL);
    ztGroup *root = ztNewGroup(), *left = ztNewGroup();
    ztGeode *a = ztNewGeode(), *a2 = ztNewGeode(), *b = ztNewGeode(), *c = ztNewGeode();
    ztAddChild(root, (ztNode *)left);
    ztAddChild(left, (ztNode *)a);
    ztAddChild(left, (ztNode *)a2);
    ztAddChild(root, (ztNode *)b);
    ztAddChild(root, (ztNode *)c);
    ztGeoSet *a1 = textured(a, oldTex, 1), *off = textured(a, oldTex, 0);
    ztGeoState *shared = ztGetGSetGState(a1);
    ztGeoSet *a3 = textured(a2, NULL, 0, shared), *b1 = textured(b, NULL, 0, shared);
    ztGeoSet *c1 = textured(c, other, 1);
    ztGeoState *cState = ztGetGSetGState(c1);

    EXPECT_EQ(ztuReplaceTexture((ztNode *)left, oldTex, newTex, ZTU_SEARCH_ALL), (ztNode *)left);
    // b keeps the shared state and the old texture; a1 and a3 share one
    // new state that differs from it in the texture alone.
    EXPECT_EQ(ztGetGSetGState(b1), shared);
    EXPECT_EQ(ztGetGStateAttr(shared, ZTSTATE_TEXTURE), (void *)oldTex);
    ztGeoState *mine = ztGetGSetGState(a1);
    EXPECT_NE(mine, shared);
    EXPECT_EQ(ztGetGSetGState(a3), mine);
    EXPECT_EQ(ztGetRef(mine), 2);
    EXPECT_EQ(ztGetRef(shared), 1);
    EXPECT_EQ(ztGetGStateAttr(mine, ZTSTATE_TEXTURE), (void *)newTex);
    EXPECT_EQ(ztGetGStateMode(mine, ZTSTATE_ENTEXTURE), 1);
    ztGeoState *like = ztNewGState(NULL);
    ztCopy(like, shared);
    ztGStateAttr(like, ZTSTATE_TEXTURE, newTex);
    EXPECT_EQ(ztCompare(mine, like), 0);
    qvDelete(like);
    EXPECT_EQ(ztGetGStateAttr(ztGetGSetGState(off), ZTSTATE_TEXTURE), (void *)oldTex);

    // c's state is c1's alone: it changes in place.
    EXPECT_EQ(ztuReplaceTexture((ztNode *)c, other, newTex, ZTU_SEARCH_ALL), (ztNode *)c);
    EXPECT_EQ(ztGetGSetGState(c1), cState);
    EXPECT_EQ(ztGetGStateAttr(cState, ZTSTATE_TEXTURE), (void *)newTex);
    // Over the whole graph b changes too (its state is its alone now), and
    // everything drawing the new texture meets at the root.
    EXPECT_EQ(ztuReplaceTexture((ztNode *)root, oldTex, newTex, ZTU_SEARCH_ALL), (ztNode *)root);
    EXPECT_EQ(ztGetGSetGState(b1), shared);
    EXPECT_EQ(ztGetGStateAttr(shared, ZTSTATE_TEXTURE), (void *)newTex);
    EXPECT_EQ(ztuReplaceTexture((ztNode *)left, other, oldTex, ZTU_SEARCH_ALL), nullptr);

    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztuReplaceTexture(NULL, oldTex, newTex, 0), nullptr);
    EXPECT_EQ(ztuReplaceTexture((ztNode *)root, NULL, newTex, 0), nullptr);
    EXPECT_EQ(ztuReplaceTexture((ztNode *)root, oldTex, NULL, 0), nullptr);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                               "2/1 ztuReplaceTexture() NULL ztNode*.",
                               "2/1 ztuReplaceTexture() NULL ztTexture*.",
                               "2/1 ztuReplaceTexture() NULL ztTexture*."}));
    release((ztNode *)root);
}

namespace {

// A scene loaded plainly before a load through substclip, and one loaded
// after it, draw their own textures: the clip textures go into the
// substclip load alone (the loader shares states across loads). With the
// converter's geostate tables the geosets carry indices; their textures
// are found, replaced and centred on the same way.
void otherLoadsKeepTheirTextures(bool tables)
{
    loadertest::configure();
    const Scene &s = scene();
    if (tables)
        ztdConverterMode_flt(ZTFLT_GSTATE_TABLES, 1);
    ztNode *before = ztdLoadFile(s.flt.c_str());
    ASSERT_NE(before, nullptr);
    const std::vector<std::string> plain = walk(before).textures;
    ASSERT_FALSE(plain.empty());
    int indexed = 0;
    eachNode(before, [&](ztNode *n) {
        if (ztIsOfType(n, ztGetGeodeClassType()))
            for (int i = 0; i < ztGetNumGSets((ztGeode *)n); i++)
                indexed += ztGetGSetGStateIndex(ztGetGSet((ztGeode *)n, i)) >= 0;
    });
    EXPECT_EQ(indexed, tables ? (int)plain.size() : 0);
    // Closest points see the geometry of each texture.
    eachNode(before, [&](ztNode *n) {
        if (!ztIsOfType(n, ztGetGeodeClassType()))
            return;
        for (int i = 0; i < ztGetNumGSets((ztGeode *)n); i++) {
            ztTexture *tex = drawn(ztGetGSet((ztGeode *)n, i));
            EXPECT_NE(tex, nullptr);
            EXPECT_EQ(ztuGetClosestPoint(before, 0, 0, 0, tex, ZTU_SEARCH_ALL, NULL, NULL, NULL,
                                         NULL, NULL, NULL),
                      1);
        }
    });

    settings(s.clips({0, 1}).c_str(), NULL, "");
    NotifyCapture cap(ZT_NFY_WARN);
    ztNode *root = ztdLoadFile((s.flt + ".substclip").c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{});
    EXPECT_EQ(check(root, {{0, 1, -1}, {1, 0, -1}}, true), "") << dump(root);
    EXPECT_EQ(walk(before).textures, plain);
    ztNode *after = ztdLoadFile(s.flt.c_str());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(walk(after).textures, plain);
    release(root);
    release(before);
    release(after);
}

} // namespace

TEST(Substclip, OtherLoadsKeepTheirTextures) { otherLoadsKeepTheirTextures(false); }

TEST(Substclip, OtherLoadsKeepTheirTexturesWithGeostateTables)
{
    otherLoadsKeepTheirTextures(true);
}

// The Debug account of a load: every geoset asked about once, the box and
// the proxy rectangle's corners (continuation lines).
TEST(Substclip, DebugLines)
{
    loadertest::configure();
    settings(scene().clips({0}).c_str(), NULL, "");
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztNode *root = ztdLoadFile_substclip((scene().flt + ".substclip").c_str());
    ASSERT_NE(root, nullptr);
    int textured = 0, notTextured = 0, corners = 0;
    std::vector<std::string> proxy;
    for (const zttest::Message &m : cap.messages()) {
        if (m.text.rfind("GEOSET 0x", 0) == 0)
            (m.text.find(" IS NOT TEXTURED BY 0x") != std::string::npos ? notTextured : textured)++;
        if (m.text.rfind("Bounding box: (", 0) == 0 ||
            m.text == "Proxy rectangle for clip centering:")
            proxy.push_back(std::to_string(m.severity) + "/" + std::to_string(m.errorClass));
        corners += m.errorClass == ZT_NFY_MORE && m.text.rfind("        x=", 0) == 0 &&
                   m.text.find("    s=") != std::string::npos;
    }
    // Texture 0 is drawn by one of the scene's five geosets.
    EXPECT_EQ(textured, 1);
    EXPECT_EQ(notTextured, 4);
    EXPECT_EQ(proxy, (std::vector<std::string>{"5/5", "5/5"}));
    EXPECT_EQ(corners, 4);
    release(root);
}
