// The OpenFlight loader's entry and hierarchy conversion: files written by
// OpenSceneGraph's writer against its reader's hierarchy, hand-made files
// for what the writer cannot produce, the node callback's records, the
// converter options and damaged files.
#include "flt_files.h"
#include "flt_geometry.h"
#include "flt_modes.h"
#include "flt_peer.h"
#include "hier.h"

#include "../toolkit.h"
#include "loaders/fuzzload.h"
#include "support/cost.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztDCS.h>
#include <ztFilePath.h>
#include <ztFrame.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztLOD.h>
#include <ztLightSource.h>
#include <ztMemory.h>
#include <ztSCS.h>
#include <ztSequence.h>
#include <ztSwitch.h>

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <new>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using flttest::Bytes;
using flttest::Modes;
using flttest::Rec;
using flttest::run;
using flttest::translation;
using flttest::writeFile;
using zttest::NotifyCapture;

namespace {

// Everything the node callback received.
struct Call {
    ztNode *node;
    int code;
    void *record;
    fltCommentCb *comment;
};
std::vector<Call> Calls;
std::function<void(ztNode *, int, void *)> OnCall;

void record(ztNode *node, int code, void *rec, void *comment, void *)
{
    Calls.push_back(Call{node, code, rec, static_cast<fltCommentCb *>(comment)});
    if (OnCall)
        OnCall(node, code, rec);
}

// Installs the recording callback; frees what it received at the end.
struct Recorder {
    Recorder()
    {
        Calls.clear();
        fltRegisterNodeFuncType f = record;
        ztdConverterAttr_flt(ZTFLT_REGISTER_NODE, &f);
    }
    ~Recorder()
    {
        for (Call &c : Calls) {
            if (c.code != ZTFLT_CB_CLEAN && c.record != NULL)
                ztFree(c.record);
            if (c.comment != NULL) {
                ztFree(c.comment->text);
                ztFree(c.comment);
            }
        }
        Calls.clear();
        OnCall = nullptr;
        ztdConverterAttr_flt(ZTFLT_REGISTER_NODE, NULL);
    }
    template <class T> std::vector<T *> records(int code) const
    {
        std::vector<T *> out;
        for (const Call &c : Calls)
            if (c.code == code)
                out.push_back(static_cast<T *>(c.record));
        return out;
    }
    const Call *first(int code) const
    {
        for (const Call &c : Calls)
            if (c.code == code)
                return &c;
        return NULL;
    }
};

std::string nameOf(const ztNode *n)
{
    const char *s = ztGetNodeName(n);
    std::string out = s != NULL ? s : "";
    for (char &c : out)
        if (c == ' ')
            c = '_';
    return out;
}

// Named nodes in depth-first order.
void collect(ztNode *n, std::map<std::string, std::vector<ztNode *>> &out)
{
    if (!nameOf(n).empty())
        out[nameOf(n)].push_back(n);
    if (ztIsOfType(n, ztGetGroupClassType()))
        for (int i = 0; i < ztGetNumChildren((ztGroup *)n); i++)
            collect(ztGetChild((ztGroup *)n, i), out);
}

ztMatrix worldOf(ztNode *n)
{
    ztMatrix w;
    w.makeIdent();
    for (ztNode *p = n; p != NULL; p = ztGetNumParents(p) > 0 ? ztGetParent(p, 0) : NULL)
        if (ztIsOfType(p, ztGetSCSClassType())) {
            ztMatrix m;
            ztGetSCSMat((ztSCS *)p, &m);
            w.postMult(m);
        }
    return w;
}

int countNamed(ztNode *n, const std::string &name)
{
    std::map<std::string, std::vector<ztNode *>> all;
    collect(n, all);
    return (int)all[name].size();
}

void release(ztNode *n)
{
    if (n != NULL)
        ztDelete(n);
}

Bytes file(std::vector<Rec> recs) { return flttest::join(recs); }
Rec header(int revision = 1570) { return Rec(1, 132).u32(12, revision).u16(60, 1); }
Rec push() { return Rec(10, 4); }
Rec pop() { return Rec(11, 4); }
Rec id(Rec r, const char *name)
{
    for (size_t i = 0; name[i] && i < 7 && 4 + i < r.b.size(); i++)
        r.b[4 + i] = (uint8_t)name[i];
    return r;
}
Rec group(const char *name, uint32_t flags = 0) { return id(Rec(2, 44).u32(16, flags), name); }
Rec lod73(const char *name, double in, double out, double cx = 0, double cy = 0, double cz = 0)
{
    return id(Rec(73, 80).f64(16, in).f64(24, out).f64(40, cx).f64(48, cy).f64(56, cz), name);
}
Rec comment(const std::string &text)
{
    Rec r(31, 4 + (int)text.size());
    memcpy(r.b.data() + 4, text.data(), text.size());
    return r;
}
Rec xref(const std::string &name, uint32_t flags = 0)
{
    Rec r(63, 216);
    memcpy(r.b.data() + 4, name.data(), name.size());
    r.u32(208, flags);
    return r;
}
Rec switchRec(const char *name, int cur, std::vector<uint32_t> masks, int w = 1)
{
    Rec r(96, 28 + 4 * (int)masks.size());
    r.u32(16, cur).u32(20, w > 0 ? (uint32_t)masks.size() / w : 0).u32(24, w);
    for (size_t i = 0; i < masks.size(); i++)
        r.u32(28 + 4 * (int)i, masks[i]);
    return id(r, name);
}

// Loads bytes written as dir/name; the path is the load's name.
ztNode *loadBytes(const zttest::TempDir &dir, const std::string &name, const Bytes &bytes)
{
    writeFile(dir.path(name), bytes);
    return ztdLoadFile_flt(dir.path(name).c_str());
}

// The peer's hierarchy lines by name: kind and numbers (or words).
struct PeerLine {
    std::string kind;
    std::vector<std::string> words;
    std::vector<double> nums;
};
std::map<std::string, std::vector<PeerLine>> peerTree(const std::string &text)
{
    std::map<std::string, std::vector<PeerLine>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string name;
        PeerLine p;
        l >> name >> p.kind;
        std::string w;
        while (l >> w) {
            p.words.push_back(w);
            char *end;
            const double d = strtod(w.c_str(), &end);
            if (*end == '\0')
                p.nums.push_back(d);
        }
        out[name].push_back(p);
    }
    return out;
}

void expectMatrix(const ztMatrix &m, const std::vector<double> &peer, const std::string &what)
{
    ASSERT_EQ(peer.size(), 16u) << what;
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(m.mat[i / 4][i % 4], peer[i], 1e-4 * (1 + fabs(peer[i])))
            << what << " element " << i;
}

} // namespace

// The writer's scene with cleaning, flattening and LOD combining off: LOD
// ranges and centres, switch groups and values, transform world matrices
// (DOFs included), sequence modes and external references equal what the
// peer's reader makes of the same file; the file referenced twice is read
// once and copied once, the missing one reported.
TEST(FltHier, PeerWrittenHierarchy)
{
    loadertest::configure();
    Modes modes{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}, {ZTFLT_COMBINE_LODS, 0}};
    zttest::TempDir dir;
    for (const char *version : {"15.7", "15.8", "16.1"}) {
        SCOPED_TRACE(version);
        const std::string path = dir.path(std::string("h") + version + ".flt");
        ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " " + version +
                          " hierarchy >/dev/null 2>&1")
                             .c_str()),
                  0);
        auto peer = peerTree(run("cd " + dir.dir() + " && " ZT_PEER_ENV ZT_READ_FLT_OSG_TREE " " +
                                 path + " 2>/dev/null"));
        ASSERT_FALSE(peer["lod"].empty());
        ztFilePath(dir.dir().c_str());
        NotifyCapture cap;
        ztNode *root = ztdLoadFile_flt(path.c_str());
        ztFilePath(NULL);
        ASSERT_NE(root, nullptr);
        std::map<std::string, std::vector<ztNode *>> ours;
        collect(root, ours);

        for (const char *name : {"deep", "deep_in", "near", "far", "dof", "dof2", "dofc", "dofc2",
                                 "kid_in", "sa", "m2"}) {
            const auto &p = peer[name];
            ASSERT_FALSE(p.empty()) << name;
            ASSERT_EQ(ours[name].size(), p.size()) << name;
            for (size_t i = 0; i < p.size(); i++)
                expectMatrix(worldOf(ours[name][i]), p[i].nums, name);
        }
        ASSERT_EQ(ours["lod"].size(), peer["lod"].size());
        for (size_t i = 0; i < peer["lod"].size(); i++) {
            ztLOD *lod = (ztLOD *)ours["lod"][i];
            ASSERT_TRUE(ztIsOfType(lod, ztGetLODClassType()));
            const std::vector<double> &v = peer["lod"][i].nums;
            float c[3];
            ztGetLODCenter(lod, c);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(c[k], v[k], 1e-5);
            EXPECT_NEAR(ztGetLODRange(lod, 0), v[3], 1e-4);
            EXPECT_NEAR(ztGetLODRange(lod, 1), v[4], 1e-4);
        }
        for (const char *name : {"sw", "ms"}) {
            ASSERT_EQ(ours[name].size(), 1u) << name;
            ztSwitch *sw = (ztSwitch *)ours[name][0];
            const PeerLine &p = peer[name][0];
            EXPECT_EQ(ztGetSwitchVal(sw), p.nums[0]) << name;
            for (size_t k = 1; k < p.words.size(); k++) {
                ztGroup *g = (ztGroup *)ztGetChild(sw, (int)k - 1);
                std::string shown;
                for (int i = 0; i < ztGetNumChildren(g); i++)
                    shown += (shown.empty() ? "" : ",") + nameOf(ztGetChild(g, i));
                EXPECT_EQ(shown, p.words[k]) << name << " mask " << k - 1;
            }
        }
        for (const char *name : {"seqloop", "seqswing"}) {
            ASSERT_EQ(ours[name].size(), 1u) << name;
            ztSequence *seq = (ztSequence *)ours[name][0];
            ASSERT_TRUE(ztIsOfType(seq, ztGetSeqClassType()));
            int mode, begin, end;
            ztGetSeqInterval(seq, &mode, &begin, &end);
            EXPECT_EQ(mode == ZTSEQ_LOOP ? "loop" : "swing", peer[name][0].words[0]);
            EXPECT_EQ(ztGetNumChildren(seq), (int)peer[name][0].nums[0]);
            EXPECT_NEAR(ztGetSeqTime(seq, 0), 0.1, 1e-6);
        }
        EXPECT_TRUE(cap.contains("couldn't resolve external reference missing.flt"));
        int reads = 0, copies = 0;
        for (const auto &m : cap.messages())
            reads += m.text.find("ztdLoadFile_flt: database") != std::string::npos ||
                     m.text.find("  referencing child.flt") != std::string::npos;
        copies = (int)std::count_if(cap.messages().begin(), cap.messages().end(),
                                    [](const zttest::Message &m) {
                                        return m.text == "  referencing child.flt";
                                    });
        EXPECT_EQ(copies, 1);
        EXPECT_EQ(reads, 2);
        release(root);
    }
}

// The writer's two sequences set to repeat forever (a cycle and a swing
// over three children, 0.1 s each), loaded with the converter's modes as
// they stand and stepped by the frame loop's sequence pass: a first frame
// at 0 starts them, then 60 frames at 60 Hz (half a frame on, away from
// the children's ends) show the children the peer's reader shows stepped
// by the same clock.
TEST(FltHier, PeerWrittenSequencesRunAsThePeerReaderRunsThem)
{
    loadertest::configure();
    zttest::TempDir dir;
    const int frames = 60;
    const double rate = 60, offset = 0.5 / 60;
    for (const char *version : {"15.7", "16.1"}) {
        SCOPED_TRACE(version);
        const std::string path = dir.path(std::string("seq") + version + ".flt");
        ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " " + version +
                          " hierarchy >/dev/null 2>&1")
                             .c_str()),
                  0);
        std::map<std::string, std::vector<int>> peer; // the child of each step
        std::istringstream text(run(ZT_PEER_ENV ZT_READ_FLT_OSG_TREE " " + path + " steps " +
                                    std::to_string(frames) + " 60 " + std::to_string(offset) +
                                    " 2>/dev/null"));
        std::string name, step;
        int k, child;
        while (text >> name >> step >> k >> child)
            peer[name].push_back(child);
        ASSERT_EQ(peer["seqloop"].size(), (size_t)frames + 1);
        ASSERT_EQ(peer["seqswing"].size(), (size_t)frames + 1);
        ztFilePath(dir.dir().c_str());
        ztNode *root = ztdLoadFile_flt(path.c_str());
        ztFilePath(NULL);
        ASSERT_NE(root, nullptr);
        std::map<std::string, std::vector<ztNode *>> ours;
        collect(root, ours);
        std::map<std::string, std::vector<int>> shown;
        for (int f = 0; f <= frames; f++) {
            ztFrameTimeStamp(f == 0 ? 0.0 : f / rate + offset);
            ztAppFrame();
            for (const char *s : {"seqloop", "seqswing"}) {
                ASSERT_EQ(ours[s].size(), 1u) << s;
                shown[s].push_back(ztGetSeqFrame((ztSequence *)ours[s][0], NULL));
            }
        }
        for (const char *s : {"seqloop", "seqswing"})
            EXPECT_EQ(shown[s], peer[s]) << s;
        // Both pass through every child, the swing back from the last.
        EXPECT_EQ(std::set<int>(shown["seqloop"].begin(), shown["seqloop"].end()),
                  (std::set<int>{0, 1, 2}));
        EXPECT_EQ(shown["seqswing"][17], 2);
        EXPECT_EQ(shown["seqswing"][18], 1);
        release(root);
    }
}

// A database of several files as the peer writes one: a master file whose
// references name tiles beside it (and far/tile3.flt, which names a leaf
// beside itself), the first tile textured with an image beside it, each
// tile a square in a cell of its own. Loaded by its path from another
// folder, every tile is there with its texture, each reference found in
// the folder of the file that names it; a file of the same name on the
// search path comes first.
TEST(FltHier, ReferencesFoundBesideTheFileNamingThem)
{
    loadertest::configure();
    Modes modes{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}};
    zttest::TempDir dir;
    const std::string db = dir.path("db"), elsewhere = dir.path("elsewhere"),
                      alt = dir.path("alt");
    ASSERT_EQ(system(("mkdir -p " + db + " " + elsewhere + " " + alt + " && cd " + db +
                      " && " ZT_PEER_ENV ZT_MAKE_FLT_OSG " master.flt 16.1 tiles >/dev/null")
                         .c_str()),
              0);
    // On the search path: tile2's square under the name tile1.flt.
    ASSERT_EQ(system(("cp " + db + "/tile2.flt " + alt + "/tile1.flt").c_str()), 0);
    const struct {
        const char *name;
        std::string path;
        std::string searchPath;
        std::vector<int> cells; // of the squares, in the order of the references
    } cases[] = {
        {"by its whole path", db + "/master.flt", "", {0, 1, 2, 3, 4}},
        {"by a path from the folder of the load", "../db/master.flt", "", {0, 1, 2, 3, 4}},
        {"the search path first", db + "/master.flt", alt, {0, 2, 2, 3, 4}},
    };
    char start[4096];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ztFilePath(c.searchPath.empty() ? NULL : c.searchPath.c_str());
        NotifyCapture cap;
        ztNode *root = ztdLoadFile_flt(c.path.c_str());
        ztFilePath(NULL);
        ASSERT_NE(root, nullptr);
        // The cell of each square in the order of the walk: tile k covers x
        // from 10k to 10k + 8 (the leaf the fifth cell).
        std::vector<int> cells;
        ztGeoSet *textured = NULL;
        std::function<void(ztNode *)> walk = [&](ztNode *n) {
            if (ztIsOfType(n, ztGetGeodeClassType()))
                for (int i = 0; i < ztGetNumGSets((ztGeode *)n); i++) {
                    ztGeoSet *gs = ztGetGSet((ztGeode *)n, i);
                    ztBox box;
                    ztGetGSetBBox(gs, &box);
                    ASSERT_LE(box.min.vec[0], box.max.vec[0]);
                    cells.push_back((int)lroundf(box.min.vec[0] / 10.0f));
                    if (cells.back() == 0)
                        textured = gs;
                }
            if (ztIsOfType(n, ztGetGroupClassType()))
                for (int i = 0; i < ztGetNumChildren((ztGroup *)n); i++)
                    walk(ztGetChild((ztGroup *)n, i));
        };
        walk(root);
        EXPECT_EQ(cells, c.cells);
        EXPECT_FALSE(cap.contains("couldn't resolve external reference"));
        EXPECT_FALSE(cap.contains("could not find texture file"));
        ASSERT_NE(textured, nullptr);
        ztGeoState *gs = ztGetGSetGState(textured);
        ASSERT_NE(gs, nullptr);
        EXPECT_NE(ztGetGStateAttr(gs, ZTSTATE_TEXTURE), nullptr);
        release(root);
    }
    ASSERT_EQ(chdir(start), 0);
}

namespace {

// Writes the peer's file of a square in the cell (x from 10 cell to
// 10 cell + 8) with external references to the names.
void writeQuadRef(const std::string &path, int cell, const std::vector<std::string> &names)
{
    std::string command = ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " 16.1 quadref " +
                          std::to_string(cell);
    for (const std::string &n : names)
        command += " " + n;
    ASSERT_EQ(system((command + " >/dev/null 2>&1").c_str()), 0) << path;
}

// The cell of each triangle of a scene (as writeQuadRef places squares),
// sorted.
std::vector<int> cellsOf(ztNode *root)
{
    std::vector<int> cells;
    for (const flttest::Prim &p : flttest::scenePrims(root))
        if (p.type == 3)
            cells.push_back((int)floorf(
                std::min({p.v[0].p[0], p.v[1].p[0], p.v[2].p[0]}) / 10.0f));
    std::sort(cells.begin(), cells.end());
    return cells;
}

// The same of the peer reader's triangles ("tri", then a "v X ..." line a
// corner).
std::vector<int> peerCells(const std::string &text)
{
    std::vector<int> cells;
    std::istringstream in(text);
    std::string line;
    int corners = 0;
    double least = 0;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string word;
        double x;
        if (!(l >> word) || word != "v" || !(l >> x))
            continue;
        least = corners == 0 ? x : std::min(least, x);
        if (++corners == 3) {
            cells.push_back((int)floor(least / 10.0));
            corners = 0;
        }
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}

} // namespace

// A file that references itself, and two files that reference each other,
// as the peer's writer makes them (a square each): loaded by a bare name,
// a name from "./" and the whole path, each file's square is there once
// and the reference that closes the cycle is refused. (The peer's reader
// makes a cyclic graph of them, which its traversal cannot finish.)
TEST(FltHier, ReferenceCyclesKnownHoweverTheFileIsNamed)
{
    loadertest::configure();
    zttest::TempDir dir;
    writeQuadRef(dir.path("self.flt"), 0, {"self.flt"});
    writeQuadRef(dir.path("a.flt"), 0, {"b.flt"});
    writeQuadRef(dir.path("b.flt"), 1, {"a.flt"});
    char start[4096];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    ASSERT_EQ(chdir(dir.dir().c_str()), 0);
    const struct {
        std::string file;
        std::vector<int> cells;
    } cases[] = {{"self.flt", {0, 0}}, {"a.flt", {0, 0, 1, 1}}, {"b.flt", {0, 0, 1, 1}}};
    for (const auto &c : cases)
        for (const std::string &name : {c.file, "./" + c.file, dir.path(c.file)}) {
            SCOPED_TRACE(name);
            NotifyCapture cap;
            ztNode *root = ztdLoadFile_flt(name.c_str());
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(cellsOf(root), c.cells);
            EXPECT_TRUE(cap.contains("couldn't resolve external reference " + c.file +
                                     ": it references one of the files that reference it"));
            release(root);
        }
    ASSERT_EQ(chdir(start), 0);
}

// Two files named leaf.flt in two folders, each named so by a file beside
// it: each reference loads the file beside the one that names it, neither
// a copy of the other file of that name nor refused as a cycle through it.
TEST(FltHier, OneNameForTwoFilesInTwoFolders)
{
    loadertest::configure();
    zttest::TempDir dir;
    const struct {
        const char *name;
        std::vector<std::string> topRefs, leafRefs;
        std::vector<int> cells;
    } cases[] = {
        // top.flt names leaf.flt and then sub/mid.flt, which names its own.
        {"after the other", {"leaf.flt", "sub/mid.flt"}, {}, {0, 0, 1, 1, 2, 2, 3, 3}},
        // top.flt names leaf.flt, which names sub/mid.flt, which names its own.
        {"below the other", {"leaf.flt"}, {"sub/mid.flt"}, {0, 0, 1, 1, 2, 2, 3, 3}},
    };
    const std::string elsewhere = dir.path("elsewhere");
    ASSERT_EQ(system(("mkdir -p " + elsewhere).c_str()), 0);
    char start[4096];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = dir.path("db" + std::to_string(k++));
        ASSERT_EQ(system(("mkdir -p " + db + "/sub").c_str()), 0);
        writeQuadRef(db + "/top.flt", 0, c.topRefs);
        writeQuadRef(db + "/leaf.flt", 1, c.leafRefs);
        writeQuadRef(db + "/sub/mid.flt", 2, {"leaf.flt"});
        writeQuadRef(db + "/sub/leaf.flt", 3, {});
        ASSERT_EQ(chdir(elsewhere.c_str()), 0);
        NotifyCapture cap;
        ztNode *root = ztdLoadFile_flt((db + "/top.flt").c_str());
        ASSERT_EQ(chdir(start), 0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(cellsOf(root), c.cells);
        EXPECT_FALSE(cap.contains("couldn't resolve external reference"));
        release(root);
    }
}

// Files of the peer's writer cut before their last pop, loaded alone and
// through references, and hand-made files of faces and an object cut
// inside their pushes: each loads what it holds (as the peer's reader
// loads the peer's), with one warning that names the file that ends early
// and no other.
TEST(FltHier, FilesEndingWithPushesOpen)
{
    loadertest::configure();
    zttest::TempDir dir;
    auto cut = [&](const std::string &from, const std::string &to) {
        std::ifstream in(dir.path(from), std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(b.size(), 4u);
        ASSERT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0, 11, 0, 4})) << from << " ends with a pop";
        b.resize(b.size() - 4);
        writeFile(dir.path(to), b);
    };
    writeQuadRef(dir.path("kid.flt"), 1, {});
    cut("kid.flt", "kidcut.flt");
    writeQuadRef(dir.path("top.flt"), 0, {"kidcut.flt"});
    writeQuadRef(dir.path("whole.flt"), 0, {"kid.flt"});
    cut("whole.flt", "topcut.flt");
    writeQuadRef(dir.path("both.flt"), 2, {"topcut.flt"});
    const std::string early = "ends early, with pushes still open: loaded as far as it goes";
    const struct {
        const char *file;
        std::vector<int> cells;
        std::vector<std::string> warnings;
    } cases[] = {
        {"whole.flt", {0, 0, 1, 1}, {}},
        {"kidcut.flt", {1, 1}, {"2/4   kidcut.flt " + early}},
        {"top.flt", {0, 0, 1, 1}, {"2/4   kidcut.flt " + early}},
        {"topcut.flt", {0, 0, 1, 1}, {"2/4   topcut.flt " + early}},
        {"both.flt", {0, 0, 1, 1, 2, 2}, {"2/4   topcut.flt " + early}},
    };
    ztFilePath(dir.dir().c_str());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(peerCells(run("cd " + dir.dir() + " && " ZT_PEER_ENV ZT_READ_FLT_OSG " " +
                                c.file + " tris 2>/dev/null")),
                  c.cells);
        NotifyCapture cap;
        ztNode *root = ztdLoadFile_flt(c.file);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(cellsOf(root), c.cells);
        EXPECT_EQ(cap.lines(ZT_NFY_WARN), c.warnings);
        release(root);
    }

    // Faces and objects at a file's top level, cut inside a face's own
    // push and inside the object's.
    flttest::VertexPalette pal;
    const std::vector<int> v{pal.add(flttest::Vtx(0, 0, 0)), pal.add(flttest::Vtx(1, 0, 0)),
                             pal.add(flttest::Vtx(0, 1, 0))};
    const Rec face = flttest::face("f"), verts = flttest::vertexList(v), object(4, 28);
    const struct {
        const char *name;
        std::vector<Rec> recs;
        bool early;
    } handMade[] = {
        {"a face", {face, push(), verts, pop()}, false},
        {"a face cut", {face, push(), verts}, true},
        {"an object", {object, push(), face, push(), verts, pop(), pop()}, false},
        {"an object cut", {object, push(), face, push(), verts, pop()}, true},
    };
    for (const auto &c : handMade) {
        SCOPED_TRACE(c.name);
        std::vector<Rec> recs{header()};
        recs.insert(recs.end(), pal.recs.begin(), pal.recs.end());
        recs.insert(recs.end(), c.recs.begin(), c.recs.end());
        writeFile(dir.path("hand.flt"), file(recs));
        NotifyCapture cap;
        ztNode *root = ztdLoadFile_flt("hand.flt");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(cellsOf(root), std::vector<int>{0});
        EXPECT_EQ(cap.lines(ZT_NFY_WARN),
                  c.early ? std::vector<std::string>{"2/4   hand.flt " + early}
                          : std::vector<std::string>{});
        release(root);
    }
    ztFilePath(NULL);
}

// The records the node callback receives hold the file's values: header,
// group with its comment and long identifier, LODs of both opcodes (the
// distances as stored, truncated), DOFs of both opcodes (with and without
// a frame of their own), a switch, text, sound, an eyepoint palette and a
// clip region. The DOF's in- and out-matrices are inverse changes of frame
// and the DCS holds in x scale x rotations x translation x out.
TEST(FltHier, CallbackRecords)
{
    loadertest::configure();
    Modes modes{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}, {ZTFLT_COMBINE_LODS, 0}};
    zttest::TempDir dir;
    Recorder rec;
    Rec hdr = header(1610);
    hdr.u16(60, 2).b[62] = 4; // feet, times 2
    hdr.u32(16, 77).u32(64, 0x80000000u).u16(126, 3).u16(128, 5);
    hdr.b.resize(324);
    hdr.u16(2, 324).f64(132, 1.5).f64(188, 90.0).f64(244, -45.0);
    const double unit = 0.304799999536704 * 2;
    Rec dof14(14, 384);
    dof14.f64(16, 1).f64(24, 2).f64(32, 3)        // origin
        .f64(40, 1).f64(48, 3).f64(56, 3)         // on the x axis
        .f64(64, 0).f64(72, 2).f64(80, 5)         // in the xy plane
        .f64(104, 0.5).f64(136, -1).f64(168, 2)   // current z, y, x
        .f64(152, -3).f64(160, 4).f64(176, 0.25)  // x min, max, increment
        .f64(200, 15).f64(232, 25).f64(264, 35)   // pitch, roll, yaw
        .f64(296, 1).f64(328, 2).f64(360, 3)      // z, y, x scale
        .u32(376, 0x80000000u | 0x00800000u);
    Rec dofNoPut(14, 384);
    dofNoPut.f64(16, -100000000.0).f64(168, 1).f64(296, 1).f64(328, 1).f64(360, 1);
    Rec dof13(13, 192);
    dof13.u32(12, 10).u32(24, 10).u32(28, 1).u32(36, 11).u32(40, 1)  // frame, int32
        .u32(88, 4).u32(72, 0xfffffffeu).u32(56, 1)                  // current x, y, z
        .f32(104, 30).f32(136, 60).f32(184, 1).f32(168, 1).f32(152, 1)
        .f32(100, 45).f32(188, 0.5f);
    Rec text(95, 316);
    text.u32(28, 1).u32(68, 2).u32(88, 5).f64(128, 1.25).f64(168, -2.5).u32(296, 9).u32(312, 11);
    for (int i = 0; i < 120; i++)
        text.b[176 + i] = 'a' + i % 26; // no NUL in the field: 119 characters kept
    Rec sound(91, 88);
    sound.u32(16, 3).f64(24, 10).f64(40, -4).f32(48, 0.5f).f32(60, 0.75f).f32(68, 2.0f)
        .u32(80, 0xffffffffu);
    Rec eye(83, 2728);
    for (int k = 0; k < 10; k++) {
        const int b = 8 + 272 * k;
        eye.f64(b, k).f64(b + 16, -k).f32(b + 24, 10.0f * k).f32(b + 36, 1).f32(b + 100, 45)
            .f32(b + 116 + 60, 7).f32(b + 180, 3).f32(b + 208, -1).u32(b + 212, 0xabcd0000u + k)
            .u32(b + 220, k);
    }
    Rec clip(98, 280);
    clip.b[18] = 1, clip.b[20] = 1;
    clip.f64(120, 1).f64(160, 0).f64(200, 0).f64(240, 5).f64(136, 9).f64(256, 8);
    Bytes bytes = file({hdr, comment("hdr note"), group("g1", 0), comment("0123456789abcdef"),
                        Rec(33, 4 + 20).fill(4), push(),
                        id(Rec(3, 84).u32(12, 500).u32(16, 20).u32(24, 7).u32(28, 1).u32(32, 2)
                               .u32(36, 0xfffffffdu),
                           "old"),
                        lod73("new", 250.7, 10.2, 1, 2, 3), dof14, dofNoPut, dof13,
                        switchRec("sw", 1, {0x3, 0x6}), text, sound, eye, clip, pop()});
    ztNode *root = loadBytes(dir, "cb.flt", bytes);
    ASSERT_NE(root, nullptr);

    const Call *h = rec.first(ZTFLT_CB_HEADER);
    ASSERT_NE(h, nullptr);
    const fltHeaderCb *hc = (const fltHeaderCb *)h->record;
    EXPECT_EQ(hc->formatRevision, 1610);
    EXPECT_EQ(hc->editRevision, 77);
    EXPECT_EQ(hc->flags, (int32_t)0x80000000u);
    EXPECT_EQ(hc->unitMultiplier, 2);
    EXPECT_EQ(hc->vertexUnits, 4);
    EXPECT_EQ(hc->word126, 3);
    EXPECT_EQ(hc->word128, 5);
    EXPECT_EQ(hc->origin[0], 1.5);
    EXPECT_EQ(hc->angles[0], 90.0);
    EXPECT_EQ(hc->ints[0], 1 << 28); // 90 / 360 x 2^30
    EXPECT_EQ(hc->angles[7], -45.0);
    EXPECT_EQ(hc->ints[12], -(1 << 27));
    ASSERT_NE(h->comment, nullptr);
    EXPECT_EQ(h->comment->length, 8u);
    EXPECT_STREQ(h->comment->text, "hdr note");

    const Call *g = rec.first(ZTFLT_CB_GROUP);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->comment, nullptr);
    EXPECT_EQ(g->comment->length, 16u);
    EXPECT_STREQ(g->comment->text, "0123456789abcdef");
    EXPECT_EQ(strlen(ztGetNodeName(g->node)), 20u); // the long identifier

    auto lods = rec.records<fltLODCb>(ZTFLT_CB_LOD);
    ASSERT_EQ(lods.size(), 2u);
    EXPECT_EQ(lods[0]->switchIn, 500);
    EXPECT_EQ(lods[0]->switchOut, 20);
    EXPECT_EQ(lods[0]->flags, 7);
    EXPECT_FLOAT_EQ(lods[0]->center[2], (float)(-3 * unit));
    EXPECT_EQ(lods[1]->switchIn, 250);
    EXPECT_EQ(lods[1]->switchOut, 10);
    EXPECT_FLOAT_EQ(lods[1]->center[1], (float)(2 * unit));

    auto dofs = rec.records<fltDOFCb>(ZTFLT_CB_DOF);
    ASSERT_EQ(dofs.size(), 3u);
    const fltDOFCb *d = dofs[0];
    EXPECT_FLOAT_EQ(d->xTrans[0], (float)(-3 * unit));
    EXPECT_FLOAT_EQ(d->xTrans[1], (float)(2 * unit));
    EXPECT_FLOAT_EQ(d->xTrans[2], (float)(4 * unit));
    EXPECT_FLOAT_EQ(d->transIncr[0], (float)(0.25 * unit));
    EXPECT_FLOAT_EQ(d->yaw[1], 35.0f);
    EXPECT_FLOAT_EQ(d->xScale[1], 3.0f);
    EXPECT_EQ(d->limitFlags[0], 1);
    EXPECT_EQ(d->limitFlags[1], 1);
    EXPECT_FLOAT_EQ(d->origin[2], (float)(3 * unit));
    for (const fltDOFCb *x : {dofs[0], dofs[2]}) {
        // in maps the origin to 0 and the x-axis point onto +x; out undoes in.
        ztMatrix in, out, prod, id;
        memcpy(in.mat, x->inMat, 64);
        memcpy(out.mat, x->outMat, 64);
        prod.mult(in, out);
        id.makeIdent();
        EXPECT_TRUE(prod.almostEqual(id, 1e-5f));
        ztVec3 o(x->origin[0], x->origin[1], x->origin[2]), t;
        t.xformPt(o, in);
        EXPECT_NEAR(t.length(), 0.0f, 1e-4f);
    }
    {
        ztMatrix in;
        memcpy(in.mat, dofs[0]->inMat, 64);
        ztVec3 xp((float)(1 * unit), (float)(3 * unit), (float)(3 * unit)), t;
        t.xformPt(xp, in);
        EXPECT_NEAR(t.vec[0], unit, 1e-4);
        EXPECT_NEAR(t.vec[1], 0, 1e-4);
        EXPECT_NEAR(t.vec[2], 0, 1e-4);
        ztVec3 pp(0, (float)(2 * unit), (float)(5 * unit));
        t.xformPt(pp, in);
        EXPECT_NEAR(t.vec[2], 0, 1e-4);
    }
    ztMatrix idm;
    idm.makeIdent();
    ztMatrix noPutIn;
    memcpy(noPutIn.mat, dofs[1]->inMat, 64);
    EXPECT_TRUE(noPutIn.equal(idm));
    EXPECT_EQ(dofs[1]->origin[0], 0.0f);
    EXPECT_EQ(dofs[2]->yTrans[1], (float)(-2 * unit));
    EXPECT_FLOAT_EQ(dofs[2]->pitch[2], 45.0f);
    EXPECT_FLOAT_EQ(dofs[2]->scaleIncr[0], 0.5f);
    EXPECT_EQ(dofs[2]->limitFlags[0], 0);
    // The DCS: in x scale x yaw, roll, pitch x translation x out.
    {
        const Call *c = rec.first(ZTFLT_CB_DOF);
        ztMatrix dcs, want, t;
        ztGetDCSMat((ztDCS *)c->node, &dcs);
        memcpy(want.mat, d->inMat, 64);
        t.makeScale(d->xScale[1], d->yScale[1], d->zScale[1]);
        want.postMult(t);
        t.makeRot(d->yaw[1], 0, 0, 1);
        want.postMult(t);
        t.makeRot(d->roll[1], 0, 1, 0);
        want.postMult(t);
        t.makeRot(d->pitch[1], 1, 0, 0);
        want.postMult(t);
        t.makeTrans(d->xTrans[1], d->yTrans[1], d->zTrans[1]);
        want.postMult(t);
        memcpy(t.mat, d->outMat, 64);
        want.postMult(t);
        EXPECT_TRUE(dcs.almostEqual(want, 1e-4f));
    }

    auto sws = rec.records<fltSwitchCb>(ZTFLT_CB_SWITCH);
    ASSERT_EQ(sws.size(), 1u);
    EXPECT_EQ(sws[0]->numMasks, 2);
    EXPECT_EQ(sws[0]->wordsPerMask, 1);
    EXPECT_EQ(sws[0]->curMask, 1);
    EXPECT_EQ(sws[0]->masks[1], 6u);
    EXPECT_EQ(FLT_SWITCH_CB_BYTES(2), 32u); // 2 masks of 1 word
    EXPECT_EQ(ztGetSize(sws[0]), 32u);

    auto texts = rec.records<fltTextCb>(ZTFLT_CB_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(strlen(texts[0]->text), 119u);
    EXPECT_EQ(texts[0]->ints[4], 5);
    EXPECT_EQ(texts[0]->doubles[0], 1.25);
    EXPECT_EQ(texts[0]->doubles[5], -2.5);
    EXPECT_EQ(texts[0]->tail[0], 9);
    EXPECT_EQ(texts[0]->tail[4], 11);

    auto sounds = rec.records<fltSoundCb>(ZTFLT_CB_SOUND);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]->flags, 0x3f);
    EXPECT_EQ(sounds[0]->soundIndex, 3);
    EXPECT_EQ(sounds[0]->offset[0], 10 * unit);
    EXPECT_EQ(sounds[0]->offset[2], -4 * unit);
    EXPECT_EQ(sounds[0]->amplitude, 0.75f);
    EXPECT_EQ(sounds[0]->priority, 2.0f);
    EXPECT_STREQ(sounds[0]->path, ""); // no sound palette

    auto eyes = rec.records<fltEyepointCb>(ZTFLT_CB_EYEPOINT);
    ASSERT_EQ(eyes.size(), 1u);
    for (int k = 0; k < 10; k++) {
        const fltEyepoint &e = eyes[0]->eye[k];
        EXPECT_EQ(e.rotCenter[0], k);
        EXPECT_EQ(e.rotCenter[2], -k);
        EXPECT_EQ(e.yaw, 10.0f * k);
        EXPECT_EQ(e.rotMat[0], 1.0f);
        EXPECT_EQ(e.fov, 45.0f);
        EXPECT_EQ(e.flyMat[15], 7.0f);
        EXPECT_EQ(e.eyePos[0], 3.0f);
        EXPECT_EQ(e.eyeDir[2], -1.0f);
        EXPECT_EQ(e.words[0], 0xabcd0000u + k);
        EXPECT_EQ(e.words[1], (uint32_t)k);
        EXPECT_EQ(e.unitMult, unit);
    }

    auto clips = rec.records<fltClipCb>(ZTFLT_CB_CLIP);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->enabled[0], 1);
    EXPECT_EQ(clips[0]->enabled[1], 0);
    EXPECT_EQ(clips[0]->planes[0][0], 1.0);
    EXPECT_EQ(clips[0]->planes[0][3], 5 * unit);
    EXPECT_EQ(clips[0]->planes[2][0], 9.0);
    EXPECT_EQ(clips[0]->planes[2][3], 8 * unit);
    EXPECT_EQ(clips[0]->planes[1][0], 0.0);
    // Pushes and pops are reported.
    EXPECT_NE(rec.first(ZTFLT_CB_PUSH), nullptr);
    EXPECT_NE(rec.first(ZTFLT_CB_POP), nullptr);
    release(root);
}

namespace {

ztNode *only(ztNode *root, const std::string &name)
{
    std::map<std::string, std::vector<ztNode *>> all;
    collect(root, all);
    return all[name].size() == 1 ? all[name][0] : NULL;
}

std::string childNames(ztNode *g)
{
    std::string out;
    for (int i = 0; i < ztGetNumChildren((ztGroup *)g); i++)
        out += (out.empty() ? "" : ",") + nameOf(ztGetChild((ztGroup *)g, i));
    return out;
}

Rec lightPalette(int index)
{
    Rec r(102, 240);
    r.u32(4, index).u32(88, 1);
    return r;
}

Rec light(const char *name, int palette, uint32_t flags)
{
    return id(Rec(101, 64).u32(16, palette).u32(24, flags), name);
}

} // namespace

// Records the writer cannot produce, each checked against the values the
// file holds: combined LODs, switch groups, renumbered instances, a
// replicated group, light sources with the export flag set and clear,
// roads, CAT records, skipped extension and attribute blocks, zero LOD
// intervals, a pop at depth 0 and an opcode 0 two levels down.
// The one LOD that the sibling LODs below "top" were merged into; NULL
// when "top" holds anything else.
static ztLOD *mergedUnderTop(ztNode *root)
{
    ztNode *top = only(root, "top");
    if (top == nullptr || ztGetNumChildren((ztGroup *)top) != 1)
        return nullptr;
    ztNode *lod = ztGetChild((ztGroup *)top, 0);
    return ztIsOfType(lod, ztGetLODClassType()) ? (ztLOD *)lod : nullptr;
}

TEST(FltHier, HandMadeHierarchies)
{
    loadertest::configure();
    zttest::TempDir dir;
    struct Case {
        const char *name;
        std::vector<Rec> recs;
        int combine;
        std::function<void(ztNode *, const NotifyCapture &, const Recorder &)> check;
    };
    auto lodWith = [](const char *name, double in, double out, const char *kid) {
        return std::vector<Rec>{lod73(name, in, out), push(), group(kid), pop()};
    };
    auto cat = [](std::vector<std::vector<Rec>> parts) {
        std::vector<Rec> out;
        for (auto &p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Case cases[] = {
        {"combined LODs", cat({{header(), group("top"), push()}, lodWith("l1", 100, 0, "k1"),
                               lodWith("l2", 500, 100, "k2"), {pop()}}),
         1,
         [](ztNode *root, const NotifyCapture &, const Recorder &) {
             ztLOD *lod = mergedUnderTop(root);
             ASSERT_NE(lod, nullptr);
             ASSERT_EQ(ztGetLODNumRanges(lod), 3);
             EXPECT_EQ(ztGetLODRange(lod, 0), 0.0f);
             EXPECT_EQ(ztGetLODRange(lod, 1), 100.0f);
             EXPECT_EQ(ztGetLODRange(lod, 2), 500.0f);
             EXPECT_EQ(ztGetNumChildren(lod), 2);
         }},
        // A switch-in distance that is not a number switches in as far
        // as any: the farthest range of the merged LOD.
        {"a LOD switching in at no number among merged ones",
         cat({{header(), group("top"), push()}, lodWith("n", NAN, 500, "kn"),
              lodWith("l1", 100, 0, "k1"), lodWith("l2", 500, 100, "k2"), {pop()}}),
         1,
         [](ztNode *root, const NotifyCapture &, const Recorder &) {
             ztLOD *lod = mergedUnderTop(root);
             ASSERT_NE(lod, nullptr);
             ASSERT_EQ(ztGetLODNumRanges(lod), 4);
             EXPECT_EQ(ztGetLODRange(lod, 2), 500.0f);
             EXPECT_EQ(ztGetLODRange(lod, 3), FLT_MAX);
             EXPECT_EQ(ztGetNumChildren(lod), 3);
         }},
        {"overlapping LODs stay apart",
         cat({{header(), group("top"), push()}, lodWith("l1", 100, 0, "k1"),
              lodWith("l2", 500, 50, "k2"), {pop()}}),
         1,
         [](ztNode *root, const NotifyCapture &, const Recorder &) {
             EXPECT_EQ(ztGetNumChildren((ztGroup *)only(root, "top")), 2);
         }},
        {"switch groups",
         {header(), switchRec("sw", 1, {0x3, 0x6}), push(), group("c0"), group("c1"), group("c2"),
          pop()},
         0,
         [](ztNode *root, const NotifyCapture &, const Recorder &) {
             ztNode *sw = only(root, "sw");
             ASSERT_NE(sw, nullptr);
             EXPECT_EQ(ztGetSwitchVal((ztSwitch *)sw), 1.0f);
             ASSERT_EQ(ztGetNumChildren((ztGroup *)sw), 2);
             EXPECT_EQ(childNames(ztGetChild((ztGroup *)sw, 0)), "c0,c1");
             EXPECT_EQ(childNames(ztGetChild((ztGroup *)sw, 1)), "c1,c2");
         }},
        // Masks and frames number the children as the file has them:
        // sibling LODs of one centre stay apart below a switch and a
        // sequence, and merge below a plain group.
        {"LODs under a switch and a sequence",
         cat({{header(), switchRec("sw", 0, {0x1, 0x2}), push()}, lodWith("s1", 100, 0, "k1"),
              lodWith("s2", 200, 100, "k2"), {pop(), group("seq", 0x60000000u), push()},
              lodWith("f1", 100, 0, "k3"), lodWith("f2", 200, 100, "k4"),
              {pop(), group("plain"), push()}, lodWith("p1", 100, 0, "k5"),
              lodWith("p2", 200, 100, "k6"), {pop()}}),
         1,
         [](ztNode *root, const NotifyCapture &, const Recorder &) {
             ztNode *sw = only(root, "sw");
             ASSERT_NE(sw, nullptr);
             ASSERT_EQ(ztGetNumChildren((ztGroup *)sw), 2);
             EXPECT_EQ(childNames(ztGetChild((ztGroup *)sw, 0)), "s1");
             EXPECT_EQ(childNames(ztGetChild((ztGroup *)sw, 1)), "s2");
             ztNode *seq = only(root, "seq");
             ASSERT_NE(seq, nullptr);
             EXPECT_TRUE(ztIsOfType(seq, ztGetSeqClassType()));
             EXPECT_EQ(childNames(seq), "f1,f2");
             EXPECT_EQ(ztGetNumChildren((ztGroup *)only(root, "plain")), 1);
         }},
        // Each face directly below a switch is a child of its own, named
        // after it; one that draws nothing keeps its place.
        {"faces under a switch", [] {
             flttest::VertexPalette pal;
             const std::vector<int> v{pal.add(flttest::Vtx(0, 0, 0)),
                                      pal.add(flttest::Vtx(1, 0, 0)),
                                      pal.add(flttest::Vtx(0, 1, 0))};
             std::vector<Rec> r{header()};
             r.insert(r.end(), pal.recs.begin(), pal.recs.end());
             r.insert(r.end(), {switchRec("sw", 0, {0x5}), push()});
             for (const char *f : {"f0", "f1", "f2"})
                 r.insert(r.end(), {flttest::face(f, 1, 0, f[1] == '1' ? 0x04000000u : 0), push(),
                                    flttest::vertexList(v), pop()});
             r.push_back(pop());
             return r;
         }(),
         0,
         [](ztNode *root, const NotifyCapture &cap, const Recorder &) {
             ztNode *sw = only(root, "sw");
             ASSERT_NE(sw, nullptr);
             ASSERT_EQ(ztGetNumChildren((ztGroup *)sw), 2);
             EXPECT_EQ(nameOf(ztGetChild((ztGroup *)sw, 1)), "f1");
             ztGroup *shown = (ztGroup *)ztGetChild((ztGroup *)sw, 0);
             EXPECT_EQ(childNames(shown), "f0,f2");
             for (int i = 0; i < 2; i++)
                 EXPECT_TRUE(ztIsOfType(ztGetChild(shown, i), ztGetGeodeClassType()));
             EXPECT_EQ(ztGetNumChildren((ztGroup *)ztGetChild((ztGroup *)sw, 1)), 0);
             EXPECT_TRUE(cap.has("  switch(sw) doesn't select child(f1)"));
         }},
        // A matrix after a DOF places it, as it places any other node.
        {"DOF with a matrix",
         {header(), group("top"), push(), id(Rec(14, 384), "d"), translation(0, 0, 5), push(),
          group("dk"), pop(), pop()},
         0,
         [](ztNode *root, const NotifyCapture &, const Recorder &) {
             ztNode *d = only(root, "d");
             ASSERT_NE(d, nullptr);
             ASSERT_TRUE(ztIsOfType(d, ztGetDCSClassType()));
             ztNode *above = ztGetParent(d, 0);
             ASSERT_TRUE(ztIsOfType(above, ztGetSCSClassType()));
             EXPECT_FALSE(ztIsOfType(above, ztGetDCSClassType()));
             EXPECT_EQ(worldOf(above).mat[3][2], 5.0f);
             EXPECT_EQ(ztGetParent(only(root, "dk"), 0), d);
         }},
        {"renumbered instances",
         {header(), group("top"), push(), Rec(62, 8).u32(4, 7), push(), group("a"), pop(),
          Rec(62, 8).u32(4, 5), push(), group("b"), pop(), group("refs"), push(),
          Rec(61, 8).u32(4, 7), Rec(61, 8).u32(4, 8), Rec(61, 8).u32(4, 5), pop(), pop()},
         0,
         [](ztNode *root, const NotifyCapture &cap, const Recorder &rec) {
             ztNode *refs = only(root, "top");
             ASSERT_NE(refs, nullptr);
             EXPECT_EQ(countNamed(root, "a"), 1);
             EXPECT_EQ(countNamed(root, "b"), 1);
             EXPECT_TRUE(cap.has("  could not find instance ref 5"));
             EXPECT_EQ(rec.records<void>(ZTFLT_CB_INSTANCE).size(), 2u);
         }},
        {"replicated group",
         {header(), group("top"), push(), group("r"), translation(1, 0, 0),
          Rec(60, 8).u16(4, 3), pop()},
         0,
         [](ztNode *root, const NotifyCapture &, const Recorder &) {
             std::map<std::string, std::vector<ztNode *>> all;
             collect(root, all);
             ASSERT_EQ(all["r"].size(), 4u); // one node under four parents
             ztNode *r = all["r"][0];
             ASSERT_EQ(ztGetNumParents(r), 4);
             for (int k = 0; k < 4; k++) {
                 ztGroup *p = ztGetParent(r, k);
                 ztMatrix w = worldOf(p);
                 EXPECT_EQ(w.mat[3][0], (float)k);
             }
         }},
        {"light sources",
         {header(), lightPalette(4), group("top"), push(), light("on", 4, 0x90000000u),
          light("off", 4, 0x80000000u), pop()},
         0,
         [](ztNode *root, const NotifyCapture &cap, const Recorder &rec) {
             ztNode *on = only(root, "on");
             ASSERT_NE(on, nullptr);
             EXPECT_TRUE(ztIsOfType(on, ztGetLSourceClassType()));
             EXPECT_EQ(only(root, "off"), nullptr);
             EXPECT_TRUE(cap.has("  exporting light on to real-time"));
             auto lights = rec.records<fltLightSourceCb>(ZTFLT_CB_LIGHT);
             ASSERT_EQ(lights.size(), 1u);
             EXPECT_EQ(lights[0]->paletteIndex, 4);
         }},
        {"roads, CAT and skipped blocks",
         {header(), group("top"), push(), id(Rec(87, 24), "road"), id(Rec(92, 24), "path"),
          Rec(115, 8), Rec(21, 24), group("inext"), Rec(22, 24), Rec(122, 4), group("inattr"),
          Rec(123, 4), group("after"), pop()},
         0,
         [](ztNode *root, const NotifyCapture &cap, const Recorder &rec) {
             EXPECT_NE(only(root, "road"), nullptr);
             ztNode *path = only(root, "path");
             ASSERT_NE(path, nullptr);
             EXPECT_EQ(ztGetNodeTravMask(path, ZTTRAV_DRAW), 0u);
             EXPECT_EQ(ztGetNodeTravMask(path, ZTTRAV_ISECT), 0u);
             EXPECT_NE(rec.first(ZTFLT_CB_ROAD_PATH), nullptr);
             EXPECT_TRUE(cap.contains("ConvertCAT: no CAT support is available"));
             EXPECT_EQ(only(root, "inext"), nullptr);
             EXPECT_EQ(only(root, "inattr"), nullptr);
             EXPECT_NE(only(root, "after"), nullptr);
         }},
        {"zero LOD intervals",
         {header(), group("top"), push(), lod73("z73", 40, 40),
          id(Rec(3, 84).u32(12, 30).u32(16, 30), "z3"), pop()},
         0,
         [](ztNode *root, const NotifyCapture &cap, const Recorder &) {
             for (const char *n : {"z73", "z3"}) {
                 ztLOD *l = (ztLOD *)only(root, n);
                 ASSERT_NE(l, nullptr) << n;
                 EXPECT_EQ(ztGetLODRange(l, 0), n[1] == '7' ? 40.0f : 30.0f);
                 EXPECT_FLOAT_EQ(ztGetLODRange(l, 1), n[1] == '7' ? 40.01f : 30.01f);
                 EXPECT_TRUE(cap.has(std::string("  zero distance LOD interval ") + n));
             }
         }},
        {"pop at depth 0", {header(), group("x"), pop(), group("y")}, 0,
         [](ztNode *root, const NotifyCapture &, const Recorder &) {
             EXPECT_NE(only(root, "x"), nullptr);
             EXPECT_EQ(only(root, "y"), nullptr);
         }},
        {"opcode 0 at depth 2",
         {header(), group("a"), push(), group("b"), push(), Rec(0, 4), pop(), pop()}, 0,
         [](ztNode *root, const NotifyCapture &cap, const Recorder &) {
             EXPECT_EQ(root, nullptr);
             EXPECT_TRUE(cap.contains("error converting"));
             EXPECT_TRUE(cap.contains("invalid record at offset 0x"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Modes modes{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}, {ZTFLT_COMBINE_LODS, c.combine}};
        Recorder rec;
        NotifyCapture cap;
        ztNode *root = loadBytes(dir, "case.flt", file(c.recs));
        c.check(root, cap, rec);
        release(root);
    }
}

// Attributes and values: the function pointer found at the pointer given
// is stored and its address answered; unknown numbers give their notices.
TEST(FltHier, ConverterAttributesAndValues)
{
    loadertest::configure();
    NotifyCapture cap;
    fltRegisterNodeFuncType f = record;
    int data = 5;
    ztdConverterAttr_flt(ZTFLT_REGISTER_NODE, &f);
    ztdConverterAttr_flt(ZTFLT_REGISTER_NODE_DATA, &data);
    ztdConverterAttr_flt(ZTFLT_REGISTER_DRIVERS, &f);
    ztdConverterAttr_flt(ZTFLT_REGISTER_DRIVER_DATA, &data);
    for (int a : {ZTFLT_REGISTER_NODE, ZTFLT_REGISTER_DRIVERS})
        EXPECT_EQ(*(fltRegisterNodeFuncType *)ztdGetConverterAttr_flt(a), f) << a;
    for (int a : {ZTFLT_REGISTER_NODE_DATA, ZTFLT_REGISTER_DRIVER_DATA})
        EXPECT_EQ(ztdGetConverterAttr_flt(a), &data) << a;
    ztdConverterAttr_flt(ZTFLT_REGISTER_NODE, NULL);
    EXPECT_EQ(*(fltRegisterNodeFuncType *)ztdGetConverterAttr_flt(ZTFLT_REGISTER_NODE), nullptr);
    ztdConverterAttr_flt(5, &f);
    EXPECT_EQ(ztdGetConverterAttr_flt(0), nullptr);
    EXPECT_EQ(ztdGetConverterVal_flt(ZTFLT_FRAME_RATE), 10.0f);
    EXPECT_EQ(ztdGetConverterVal_flt(ZTFLT_ALIGN_ZOFFSET), 10.0f);
    ztdConverterVal_flt(ZTFLT_FRAME_RATE, 25.0f);
    EXPECT_EQ(ztdGetConverterVal_flt(ZTFLT_FRAME_RATE), 25.0f);
    ztdConverterVal_flt(3, 1.0f);
    EXPECT_EQ(ztdGetConverterVal_flt(-1), 0.0f);
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE),
              (std::vector<std::string>{"3/1 ztdConverterAttr_flt: unknown attr 5",
                                        "3/1 ztdGetConverterAttr_flt: unknown attr 0",
                                        "3/1 ztdConverterVal_flt: unknown value 3",
                                        "3/1 ztdGetConverterVal_flt: unknown value -1"}));
}

// The search path during a load is the old one with TXTPATH and
// FLTEXTERNPATH appended (empty values add nothing), and afterwards exactly
// what it was, also when there was none; the banner comes once; a load
// from inside a node callback is refused.
TEST(FltHier, SearchPathBannerAndNesting)
{
    loadertest::configure();
    zttest::TempDir dir;
    Modes modes{};
    Recorder rec;
    std::vector<std::string> during;
    ztNode *inner = (ztNode *)1;
    OnCall = [&](ztNode *, int code, void *) {
        if (code != ZTFLT_CB_HEADER)
            return;
        const char *p = ztGetFilePath();
        during.push_back(p != NULL ? p : "(none)");
        inner = ztdLoadFile_flt(dir.path("p.flt").c_str());
    };
    writeFile(dir.path("p.flt"), file({header(), group("g")}));
    setenv("TXTPATH", "", 1);
    setenv("FLTEXTERNPATH", dir.dir().c_str(), 1);
    NotifyCapture cap;
    const char *olds[] = {"/nowhere", NULL};
    for (const char *old : olds) {
        ztFilePath(old);
        ztNode *root = ztdLoadFile_flt(dir.path("p.flt").c_str());
        ASSERT_NE(root, nullptr);
        release(root);
        EXPECT_EQ(inner, nullptr);
        if (old == NULL)
            EXPECT_EQ(ztGetFilePath(), nullptr);
        else
            EXPECT_STREQ(ztGetFilePath(), old);
    }
    unsetenv("TXTPATH");
    unsetenv("FLTEXTERNPATH");
    EXPECT_EQ(during, (std::vector<std::string>{"/nowhere:" + dir.dir(), ":" + dir.dir()}));
    int banners = 0, refused = 0;
    for (const auto &m : cap.messages()) {
        banners += m.text == "Zentro OpenFlight loader";
        refused += m.severity == ZT_NFY_WARN &&
                   m.text.find("another load is under way") != std::string::npos;
    }
    EXPECT_EQ(banners, 1);
    EXPECT_EQ(refused, 2);
}

// Units: the header's units byte against converter mode 11 scales every
// translation; an unknown code is taken as metres, a multiplier of 0 as 1,
// a negative one divides. The statistics lines count what was converted.
TEST(FltHier, UnitsAndStatistics)
{
    loadertest::configure();
    zttest::TempDir dir;
    struct Case {
        int code, multiplier, target;
        double scale;
        const char *notice;
    } const cases[] = {
        {4, 1, 0, 0.304799999536704, NULL},
        {4, 1, 2, 1.0, NULL},
        {1, 1, 0, 1000.0, NULL},
        {8, 1, 1, 1.8520000041, NULL},
        {5, -4, 0, 0.025399999961392 / 4, NULL},
        {0, 3, 3, 3 / 0.025399999961392, NULL},
        {2, 1, 0, 1.0, "  unknown unit type 2 found in "},
        {0, 0, 0, 1.0, "  unit multiplier of 0 in "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code * 100 + c.multiplier);
        Modes modes{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}, {ZTFLT_USE_UNITS, c.target}};
        Rec h = header();
        h.u16(60, (uint16_t)c.multiplier).b[62] = (uint8_t)c.code;
        NotifyCapture cap(ZT_NFY_INFO);
        ztNode *root = loadBytes(dir, "u.flt", file({h, group("g"), translation(1, 2, 3)}));
        ASSERT_NE(root, nullptr);
        ztNode *g = only(root, "g");
        ASSERT_NE(g, nullptr);
        const ztMatrix w = worldOf(g);
        EXPECT_NEAR(w.mat[3][0], c.scale, 1e-6 * c.scale);
        EXPECT_NEAR(w.mat[3][2], 3 * c.scale, 3e-6 * c.scale);
        if (c.notice != NULL) {
            EXPECT_TRUE(cap.contains(c.notice));
        }
        EXPECT_TRUE(cap.has("    Groups:                    1"));
        EXPECT_TRUE(cap.has("    SCSs:                      1"));
        EXPECT_FALSE(cap.contains("    LODs:"));
        release(root);
    }
}

// Cleaning: empty groups go and single-child groups and identity SCSs
// collapse, unless the node is a switch's child, has attachments, or the
// node callback vetoes (code 1000); what cleaning removed is counted.
TEST(FltHier, Cleaning)
{
    loadertest::configure();
    Modes modes{};
    Recorder rec;
    OnCall = [](ztNode *node, int code, void *r) {
        if (code == ZTFLT_CB_CLEAN && nameOf(node) == "veto")
            *(int *)r = 0;
    };
    auto named = [](ztGroup *g, const char *n) {
        ztNodeName(g, n);
        return g;
    };
    ztGroup *root = named(ztNewGroup(), "root");
    ztGroup *empty = named(ztNewGroup(), "empty");
    ztGroup *veto = named(ztNewGroup(), "veto");
    ztGroup *data = named(ztNewGroup(), "data");
    ztUserData(data, ztNewGroup());
    ztSwitch *sw = ztNewSwitch();
    ztNodeName(sw, "sw");
    ztGroup *swKid = named(ztNewGroup(), "swkid");
    ztMatrix id, tr;
    id.makeIdent();
    tr.makeTrans(1, 0, 0);
    ztSCS *ident = ztNewSCS(&id), *moved = ztNewSCS(&tr);
    ztNodeName(ident, "ident");
    ztNodeName(moved, "moved");
    ztGroup *wrap = named(ztNewGroup(), "wrap");
    ztGroup *leaf1 = named(ztNewGroup(), "leaf1"), *leaf2 = named(ztNewGroup(), "leaf2");
    ztGroup *pair = named(ztNewGroup(), "pair");
    // Leaf groups holding a geode each, which cleaning keeps.
    ztAddChild(leaf1, ztNewGeode());
    ztAddChild(leaf2, ztNewGeode());
    ztAddChild(pair, leaf1);
    ztAddChild(pair, leaf2);
    ztAddChild(wrap, pair);        // a group of one child: collapses
    ztAddChild(ident, wrap);       // an identity SCS of one child: collapses
    ztGroup *moverKid = named(ztNewGroup(), "mkid");
    ztAddChild(moverKid, ztNewGeode());
    ztAddChild(moved, moverKid);   // kept: not the identity
    ztAddChild(sw, swKid);         // kept: a switch's child
    // A sequence's empty frame keeps its place, as a switch's child does.
    ztSequence *seq = ztNewSeq();
    ztNodeName(seq, "seq");
    for (const char *k : {"frame0", "frame1"})
        ztAddChild(seq, named(ztNewGroup(), k));
    ztAddChild((ztGroup *)ztGetChild(seq, 1), ztNewGeode());
    for (ztNode *n : {(ztNode *)empty, (ztNode *)veto, (ztNode *)data, (ztNode *)sw,
                      (ztNode *)seq, (ztNode *)ident, (ztNode *)moved})
        ztAddChild(root, n);
    memset(&Stats, 0, sizeof Stats);
    EXPECT_EQ(cleanTree(root), root);
    EXPECT_EQ(childNames(root), "veto,data,sw,seq,pair,moved");
    EXPECT_EQ(childNames(sw), "swkid");
    ASSERT_EQ(ztGetNumChildren(seq), 2);
    EXPECT_EQ(nameOf(ztGetChild(seq, 0)), "frame0");
    EXPECT_TRUE(ztIsOfType(ztGetChild(seq, 1), ztGetGeodeClassType()));
    // Groups of one child give way to it: the geodes stand in for leaf1,
    // leaf2 and mkid.
    ASSERT_EQ(ztGetNumChildren(moved), 1);
    EXPECT_TRUE(ztIsOfType(ztGetChild(moved, 0), ztGetGeodeClassType()));
    EXPECT_EQ(ztGetNumChildren(pair), 2);
    EXPECT_EQ(Stats.cleaned, 7); // empty, ident, wrap, leaf1, leaf2, mkid, frame1
    ztUserData(data, NULL);
    release(root);
}

// Cleaning a group of n groups of one geode each and n empty groups, and
// one of 4n and 4n: the entries of the child and parent lists looked at
// or moved grow about fourfold (a search of the child list for each child
// made them sixteenfold), and the geodes stand in the groups' places, in
// order.
TEST(FltHier, CleaningFollowsTheNodes)
{
    loadertest::configure();
    Modes modes{};
    unsigned long long spent[2];
    for (int k = 0; k < 2; k++) {
        const int n = 4000 << (2 * k);
        ztGroup *top = ztNewGroup();
        std::vector<ztGeode *> geodes;
        for (int i = 0; i < n; i++) {
            ztGroup *g = ztNewGroup();
            geodes.push_back(ztNewGeode());
            ztAddChild(g, geodes.back());
            ztAddChild(top, g);
            ztAddChild(top, ztNewGroup());
        }
        const unsigned long long before = zttest::listWork();
        cleanTree(top);
        spent[k] = zttest::listWork() - before;
        ASSERT_EQ(ztGetNumChildren(top), n);
        for (int i = 0; i < n; i++)
            ASSERT_EQ(ztGetChild(top, i), (ztNode *)geodes[(size_t)i]) << i;
        release(top);
    }
    EXPECT_LE(spent[1], 8 * spent[0]) << "entries: " << spent[0] << ", then " << spent[1];
}

namespace {

// A switch record as the loader reads it (after the pass): the current
// mask, m masks of w words.
std::vector<uint8_t> switchRecord(int32_t cur, int32_t m, int32_t w,
                                  const std::vector<uint32_t> &words)
{
    std::vector<uint8_t> r(28 + 4 * words.size(), 0);
    const uint16_t head[2] = {96, (uint16_t)r.size()};
    memcpy(r.data(), head, 4);
    const int32_t fields[3] = {cur, m, w};
    memcpy(r.data() + 16, fields, 12);
    if (!words.empty())
        memcpy(r.data() + 28, words.data(), 4 * words.size());
    return r;
}

// A switch of n children (empty groups).
ztSwitch *switchOf(int n, std::vector<ztNode *> &children)
{
    ztSwitch *sw = ztNewSwitch();
    children.clear();
    for (int i = 0; i < n; i++) {
        children.push_back(ztNewGroup());
        ztAddChild(sw, children.back());
    }
    return sw;
}

std::vector<ztNode *> childrenOf(ztNode *g)
{
    std::vector<ztNode *> out;
    for (int i = 0; i < ztGetNumChildren((ztGroup *)g); i++)
        out.push_back(ztGetChild((ztGroup *)g, i));
    return out;
}

} // namespace

// A switch's children regrouped by its masks: group k holds what mask k
// selects, in order (bits past the last child, and words past those the
// children need, name nothing), the children no mask selects follow the
// groups in order with a notice each, and the current mask is shown; with
// a node callback's data of -1, each child goes under a switch of its own.
// Regrouping 8 times the children looks at or moves at most 16 times the
// list entries (with a search or a move of the list for each child, over
// 30 times at these sizes).
TEST(FltHier, SwitchGroupsOverManyChildren)
{
    loadertest::configure();
    std::mt19937 rng(1021);
    std::vector<ztNode *> children;
    for (int trial = 0; trial < 40; trial++) {
        const int n = 1 + (int)(rng() % 100), w = (int)(rng() % 5), m = (int)(rng() % 6);
        std::vector<uint32_t> words((size_t)(w * m));
        for (uint32_t &word : words)
            word = rng() & rng();
        const std::vector<uint8_t> rec = switchRecord(trial % 3, m, w, words);
        ztSwitch *sw = switchOf(n, children);
        NotifyCapture cap(ZT_NFY_NOTICE);
        InsertSwitchGroups(sw, fltRecord::at(rec.data(), 0));
        std::vector<ztNode *> unselected;
        std::vector<int> selected((size_t)n, 0); // by the masks selecting it
        std::vector<std::vector<ztNode *>> groups((size_t)(w > 0 ? m : 0));
        for (size_t k = 0; k < groups.size(); k++)
            for (int i = 0; i < n && i / 32 < w; i++)
                if (words[k * (size_t)w + (size_t)(i / 32)] & (1u << (i % 32))) {
                    groups[k].push_back(children[(size_t)i]);
                    selected[(size_t)i]++;
                }
        for (int i = 0; i < n; i++)
            if (selected[(size_t)i] == 0)
                unselected.push_back(children[(size_t)i]);
        const std::vector<ztNode *> got = childrenOf(sw);
        ASSERT_EQ(got.size(), groups.size() + unselected.size()) << "trial " << trial;
        for (size_t k = 0; k < groups.size(); k++)
            EXPECT_EQ(childrenOf(got[k]), groups[k]) << "trial " << trial << ", mask " << k;
        EXPECT_EQ(std::vector<ztNode *>(got.begin() + (long)groups.size(), got.end()), unselected)
            << "trial " << trial;
        EXPECT_EQ(cap.linesWith({"doesn't select"}).size(), unselected.size());
        EXPECT_EQ(ztGetSwitchVal(sw), (float)(trial % 3));
        for (int i = 0; i < n; i++)
            EXPECT_EQ(ztGetNumParents(children[(size_t)i]), std::max(selected[(size_t)i], 1));
        ztDelete(sw);
    }

    int32_t ownSwitches = -1;
    registerNodeData = &ownSwitches;
    {
        const std::vector<uint8_t> rec = switchRecord(0, 1, 1, {0x5u});
        ztSwitch *sw = switchOf(40, children);
        InsertSwitchGroups(sw, fltRecord::at(rec.data(), 0));
        const std::vector<ztNode *> got = childrenOf(sw);
        ASSERT_EQ(got.size(), children.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_TRUE(ztIsOfType(got[i], ztGetSwitchClassType())) << i;
            EXPECT_EQ(childrenOf(got[i]), std::vector<ztNode *>{children[i]}) << i;
            EXPECT_EQ(ztGetNumParents(children[i]), 1);
        }
        EXPECT_EQ(ztGetSwitchVal(sw), -1.0f);
        ztDelete(sw);
    }

    // The list entries of regrouping n children, every one selected, or
    // each put under a switch of its own.
    auto cost = [&](int n) {
        const int words = (n + 31) / 32;
        const std::vector<uint8_t> rec =
            switchRecord(0, 1, words, std::vector<uint32_t>((size_t)words, 0xffffffffu));
        ztSwitch *sw = switchOf(n, children);
        const unsigned long long before = zttest::listWork();
        InsertSwitchGroups(sw, fltRecord::at(rec.data(), 0));
        const unsigned long long entries = zttest::listWork() - before;
        ztDelete(sw);
        loadertest::settle();
        return entries;
    };
    for (bool own : {false, true}) {
        registerNodeData = own ? &ownSwitches : NULL;
        const unsigned long long few = cost(8000), many = cost(64000);
        EXPECT_LE(many, 16 * few) << (own ? "own switches: " : "groups: ") << few
                                  << " entries, then " << many;
    }
    registerNodeData = NULL;
}

// Faces and meshes directly below a sequence are a frame each, named after
// the face, with cleaning and flattening off and on; one that draws
// nothing (hidden) keeps its frame as an empty group.
TEST(FltHier, FacesUnderASequenceAreItsFrames)
{
    loadertest::configure();
    zttest::TempDir dir;
    flttest::VertexPalette pal;
    const std::vector<int> v{pal.add(flttest::Vtx(0, 0, 0)), pal.add(flttest::Vtx(1, 0, 0)),
                             pal.add(flttest::Vtx(0, 1, 0))};
    std::vector<Rec> recs{header()};
    recs.insert(recs.end(), pal.recs.begin(), pal.recs.end());
    recs.insert(recs.end(), {group("top"), push(), group("seq", 0x60000000u), push()});
    for (const char *f : {"f0", "f1", "f2", "f3"})
        recs.insert(recs.end(), {flttest::face(f, 1, 0, f[1] == '1' ? 0x04000000u : 0), push(),
                                 flttest::vertexList(v), pop()});
    recs.insert(recs.end(), {pop(), pop()});
    for (int on = 0; on < 2; on++) {
        SCOPED_TRACE(on ? "cleaning and flattening on" : "off");
        Modes modes{{ZTFLT_FLATTEN, on}, {ZTFLT_CLEAN, on}};
        ztNode *root = loadBytes(dir, "seq.flt", file(recs));
        ASSERT_NE(root, nullptr);
        ztNode *seq = only(root, "seq");
        ASSERT_NE(seq, nullptr);
        ASSERT_TRUE(ztIsOfType(seq, ztGetSeqClassType()));
        EXPECT_EQ(childNames(seq), "f0,f1,f2,f3");
        for (int i = 0; i < ztGetNumChildren((ztGroup *)seq); i++)
            EXPECT_EQ(ztIsOfType(ztGetChild((ztGroup *)seq, i), ztGetGeodeClassType()) != 0, i != 1)
                << i;
        EXPECT_EQ(ztGetNumChildren((ztGroup *)ztGetChild((ztGroup *)seq, 1)), 0);
        release(root);
    }
}

namespace {

// The reads of a load, the one numbered `failing` (from 1) throwing as an
// allocation that fails would.
int Reads = 0, FailingRead = 0;
uint8_t *failingRead(const char *name, long long *size)
{
    if (++Reads == FailingRead)
        throw std::bad_alloc();
    return loadFltFile(name, size);
}

} // namespace

// Memory that runs out in the middle of a load (the main file's read, or
// a referenced file's in the middle of the conversion) gives a warning and
// no node, frees what the load made, and leaves the loader ready for the
// next load; so does any other exception, such as one of the node
// callback's.
TEST(FltHier, OutOfMemoryGivesNoNode)
{
    loadertest::configure();
    zttest::TempDir dir;
    writeFile(dir.path("child.flt"), file({header(), group("inchild")}));
    writeFile(dir.path("main.flt"), file({header(), group("top"), push(), group("a"),
                                          xref("child.flt"), group("b"), pop()}));
    ztFilePath(dir.dir().c_str());
    Modes modes{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}};
    for (int failing : {1, 2}) {
        SCOPED_TRACE("read " + std::to_string(failing) + " fails");
        Reads = 0;
        FailingRead = failing;
        vkReadFile = failingRead;
        {
            NotifyCapture cap(ZT_NFY_WARN);
            EXPECT_EQ(ztdLoadFile_flt("main.flt"), nullptr);
            EXPECT_EQ(cap.lines(ZT_NFY_WARN),
                      std::vector<std::string>{"2/2   out of memory converting main.flt, not loaded."});
        }
        vkReadFile = loadFltFile;
        ztNode *root = ztdLoadFile_flt("main.flt");
        ASSERT_NE(root, nullptr);
        EXPECT_NE(only(root, "inchild"), nullptr);
        release(root);
    }

    // The node callback throws at a group after one holding a face, with
    // what came before made.
    flttest::VertexPalette pal;
    const std::vector<int> v{pal.add(flttest::Vtx(0, 0, 0)), pal.add(flttest::Vtx(1, 0, 0)),
                             pal.add(flttest::Vtx(0, 1, 0))};
    std::vector<Rec> recs{header()};
    recs.insert(recs.end(), pal.recs.begin(), pal.recs.end());
    recs.insert(recs.end(), {group("top"), push(), group("a"), push(), flttest::face("f"), push(),
                             flttest::vertexList(v), pop(), pop(), group("b"), pop()});
    writeFile(dir.path("faces.flt"), file(recs));
    {
        Recorder rec;
        int groups = 0;
        OnCall = [&](ztNode *, int code, void *) {
            if (code == ZTFLT_CB_GROUP && ++groups == 3)
                throw std::runtime_error("the application's own");
        };
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(ztdLoadFile_flt("faces.flt"), nullptr);
        EXPECT_EQ(groups, 3);
        EXPECT_EQ(cap.lines(ZT_NFY_WARN),
                  std::vector<std::string>{"2/4   error converting faces.flt, not loaded."});
    }
    ztNode *root = ztdLoadFile_flt("faces.flt");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(only(root, "b"), nullptr);
    ztNode *a = only(root, "a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(ztGetNumChildren((ztGroup *)a), 1);
    EXPECT_TRUE(ztIsOfType(ztGetChild((ztGroup *)a, 0), ztGetGeodeClassType()));
    release(root);
    ztFilePath(NULL);
}

// Damaged files, each with its message and a failed (NULL) or partial
// load, at no more cost than a sound file of 1.2 x 10^5 groups, larger
// than the largest of them: no more memory asked for, bytes read or list
// entries looked at (a fan-out of references copies until the copies
// reach their bound, which are counted instead).
TEST(FltHier, DamagedFiles)
{
    loadertest::configure();
    zttest::TempDir dir;
    std::vector<Rec> sound{header(), group("top"), push()};
    sound.insert(sound.end(), 120000, group("h"));
    sound.push_back(pop());
    writeFile(dir.path("sound.flt"), file(sound));
    ztNode *soundRoot = NULL;
    zttest::Work yardstick;
    {
        Modes whole{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}};
        yardstick = zttest::workOf(
            [&] { soundRoot = ztdLoadFile_flt(dir.path("sound.flt").c_str()); });
    }
    ASSERT_NE(soundRoot, nullptr);
    release(soundRoot);
    auto deep = [](int n) {
        std::vector<Rec> r{header()};
        for (int i = 0; i < n; i++)
            r.push_back(group("d")), r.push_back(push());
        return r;
    };
    auto fan = [&](const std::string &self, const std::string &next) {
        // Each level references the next twice: read once and copied once,
        // until the copies would pass their bound (2^32 nodes unbounded).
        return file({header(), xref(next), xref(next), group(self.c_str())});
    };
    for (int k = 0; k < 40; k++)
        writeFile(dir.path("fan" + std::to_string(k) + ".flt"),
                  fan("f" + std::to_string(k), "fan" + std::to_string(k + 1) + ".flt"));
    writeFile(dir.path("self.flt"), file({header(), xref("self.flt")}));
    writeFile(dir.path("a.flt"), file({header(), xref("b.flt", 0x80000000u)}));
    writeFile(dir.path("b.flt"), file({header(), xref("a.flt", 0x20000000u)}));
    Rec noNul = xref("");
    for (int i = 0; i < 200; i++)
        noNul.b[4 + i] = 'n';
    Rec eyeShort(83, 2700);
    struct Case {
        const char *name;
        std::vector<Rec> recs; // empty: the file of that name in the folder
        bool fails;
        const char *message;
        bool fansOut = false; // copies until they reach their bound
    } const cases[] = {
        {"palette length 0", {header(), Rec(67, 8).u32(4, 0), group("g")}, true,
         "bad vertex palette length"},
        {"palette length negative", {header(), Rec(67, 8).u32(4, 0xfffffff0u)}, true,
         "bad vertex palette length"},
        {"palette past the end", {header(), Rec(67, 8).u32(4, 4000), group("g")}, true,
         "bad vertex palette length"},
        {"palette off a boundary", {header(), Rec(67, 8).u32(4, 12), Rec(68, 40)}, true,
         "bad vertex palette length"},
        {"pushes 10^5 deep", deep(100000), true, "pushes nested deeper than 256 levels"},
        {"100-byte reference", {header(), Rec(63, 100), group("g")}, false,
         "bad external reference record of length 100"},
        {"reference name without NUL", {header(), noNul, group("g")}, false,
         "bad external reference record of length 216"},
        {"self.flt", {}, false, "couldn't resolve external reference self.flt: it references"},
        {"a.flt", {}, false, "couldn't resolve external reference a.flt: it references"},
        {"fan0.flt", {}, false, "references nest too deep", true},
        {"switch w 0, m 2^31 - 1",
         {header(), id(Rec(96, 28).u32(20, 0x7fffffffu), "sw"), push(), group("c"), pop()}, false,
         "  switch(sw) doesn't select child(c)"},
        {"instance 2048", {header(), Rec(62, 8).u32(4, 2048), push(), group("i"), pop(),
                           Rec(61, 8).u32(4, 2048)},
         false, "  could not find instance ref 2048"},
        {"instance -1 and undefined", {header(), Rec(62, 8).u32(4, 0xffffffffu), push(),
                                       group("i"), pop(), Rec(61, 8).u32(4, 0xffffffffu),
                                       Rec(61, 8).u32(4, 3)},
         false, "  could not find instance ref 3"},
        {"short eyepoints", {header(), eyeShort, Rec(65, 100), group("g")}, false,
         "  short eyepoint palette record (2700 bytes)"},
        {"text without NUL", {header(), Rec(95, 316).fill(4)}, false,
         "  text longer than 119 characters cut"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fan-out is loaded whole, so that its copies can be counted.
        Modes modes{{ZTFLT_FLATTEN, c.fansOut ? 0 : ztdGetConverterMode_flt(ZTFLT_FLATTEN)},
                    {ZTFLT_CLEAN, c.fansOut ? 0 : ztdGetConverterMode_flt(ZTFLT_CLEAN)}};
        Recorder rec;
        NotifyCapture cap;
        if (!c.recs.empty())
            writeFile(dir.path("bad.flt"), file(c.recs));
        auto load = [&] {
            if (!c.recs.empty())
                return ztdLoadFile_flt(dir.path("bad.flt").c_str());
            ztFilePath(dir.dir().c_str());
            ztNode *root = ztdLoadFile_flt(c.name);
            ztFilePath(NULL);
            return root;
        };
        ztNode *root = load();
        if (c.fansOut) {
            // The nodes below n, each counted on every path that reaches
            // it (as a copy makes them).
            std::function<long(ztNode *)> nodesBelow = [&](ztNode *n) {
                long count = 1;
                if (ztIsOfType(n, ztGetGroupClassType()))
                    for (int i = 0; i < ztGetNumChildren((ztGroup *)n); i++)
                        count += nodesBelow(ztGetChild((ztGroup *)n, i));
                return count;
            };
            ASSERT_NE(root, nullptr);
            const long nodes = nodesBelow(root);
            EXPECT_GT(nodes, VK_MAX_COPIES / 2);
            EXPECT_LE(nodes, VK_MAX_COPIES + 1000);
        } else {
            const zttest::Work work = zttest::workOf([&] {
                NotifyCapture quiet;
                release(load());
            });
            EXPECT_TRUE(work.within(yardstick)) << work << "; the sound file's " << yardstick;
        }
        EXPECT_TRUE(cap.contains(c.message));
        EXPECT_EQ(root == nullptr, c.fails);
        release(root);
    }
}

// A database whose instances make as many nodes as the copies of a load
// may (instances of 2^10 nodes, every one named alike), and one instance
// more: every instance made but the last, which is left out with a notice.
// Against an eighth of the instances, eight times the copies look at or
// move at most 12 times the list and table entries (64 times when a
// copy's names cost in proportion to the nodes already holding them), and
// make at most 12 times the allocations.
TEST(FltHier, InstancesUpToTheCopyBound)
{
    loadertest::configure();
    zttest::TempDir dir;
    Modes modes{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}};
    const int children = 1023, instances = VK_MAX_COPIES / (children + 1);
    auto database = [&](int count) {
        std::vector<Rec> r{header(), group("top"), push(), Rec(62, 8).u32(4, 0), push(),
                           group("def"), push()};
        r.insert(r.end(), children, group("leaf"));
        r.insert(r.end(), {pop(), pop(), group("refs"), push()});
        r.insert(r.end(), count, Rec(61, 8).u32(4, 0));
        r.insert(r.end(), {pop(), pop()});
        return file(r);
    };
    writeFile(dir.path("few.flt"), database(instances / 8));
    writeFile(dir.path("many.flt"), database(instances + 1));
    {
        NotifyCapture cap;
        ztNode *root = ztdLoadFile_flt(dir.path("many.flt").c_str());
        ASSERT_NE(root, nullptr);
        ztGroup *refs = (ztGroup *)ztLookupNode("refs", ztGetGroupClassType());
        ASSERT_NE(refs, nullptr);
        ASSERT_EQ(ztGetNumChildren(refs), instances);
        ztGroup *last = (ztGroup *)ztGetChild(refs, instances - 1);
        EXPECT_STREQ(ztGetNodeName(last), "def");
        EXPECT_EQ(ztGetNumChildren(last), children);
        EXPECT_EQ(ztLookupNode("leaf", ztGetNodeClassType()), nullptr) << "a name held by many";
        EXPECT_TRUE(cap.contains(" would pass " + std::to_string(VK_MAX_COPIES) + " nodes"));
        release(root);
    }
    // Counted after the first load, which sets up what every later one
    // uses.
    auto load = [&](const char *name) {
        NotifyCapture quiet;
        release(ztdLoadFile_flt(dir.path(name).c_str()));
    };
    const zttest::Work eighth = zttest::workOf([&] { load("few.flt"); });
    const zttest::Work all = zttest::workOf([&] { load("many.flt"); });
    EXPECT_LE(all.listWork, 12 * eighth.listWork)
        << eighth << " for " << instances / 8 << " instances; " << all << " for "
        << instances + 1;
    EXPECT_LE(all.allocations, 12 * eighth.allocations)
        << eighth << " for " << instances / 8 << " instances; " << all << " for "
        << instances + 1;
}

int fltHierFuzzOne(const uint8_t *data, size_t size);

// The conversion's fuzz target over every cut and single-byte corruption
// of a two-file database holding each kind of hierarchy record: under the
// sanitizers, no finding.
TEST(FltHier, CutAndCorruptedDatabases)
{
    loadertest::configure();
    const Bytes main = file(
        {header(), comment("c"), group("g", 0x60000000u), push(), lod73("l", 9, 1), push(),
         group("lk"), pop(), Rec(3, 84).u32(12, 5), Rec(14, 384).f64(16, 1).f64(40, 2),
         Rec(90, 24).fill(4), Rec(90, 8), switchRec("s", 0, {1, 2}), push(), group("a"), group("b"), pop(), Rec(62, 8), push(),
         group("i"), pop(), Rec(61, 8), group("r"), translation(1, 0, 0), Rec(60, 8).u16(4, 2),
         xref("x.flt", 0x80000000u), xref("y.flt"), Rec(67, 16).u32(4, 16), Rec(68, 8),
         Rec(95, 316), Rec(98, 280).u32(18, 0x01000000u), Rec(91, 88), Rec(101, 64).u32(24, ~0u),
         id(Rec(87, 24), "rd"), Rec(21, 4), Rec(22, 4), Rec(122, 4), Rec(125, 80), Rec(123, 4),
         Rec(4, 28), push(), Rec(5, 80), push(), Rec(72, 12), pop(), pop(), pop()});
    const Bytes child = file({header(1400), group("k"), push(), xref("main.flt"), pop()});
    std::string joined(main.begin(), main.end());
    joined += "ZTSEP" + std::string(child.begin(), child.end());
    fltHierFuzzOne((const uint8_t *)joined.data(), joined.size());
    for (size_t cut = 0; cut < joined.size(); cut += 3)
        fltHierFuzzOne((const uint8_t *)joined.data(), cut);
    for (size_t at = 0; at < main.size(); at++)
        for (uint8_t v : {(uint8_t)0x00, (uint8_t)0xff, (uint8_t)0x80}) {
            std::string bad = joined;
            bad[at] = (char)v;
            fltHierFuzzOne((const uint8_t *)bad.data(), bad.size());
        }
}

namespace {

// A local light's palette entry of the given ambient grey.
Rec greyLight(int index, float grey)
{
    Rec r = lightPalette(index);
    for (int c = 0; c < 3; c++)
        r.f32(40 + 4 * c, grey);
    return r;
}

} // namespace

// A two-file database whose child names light palette entry 0: with the
// reference's light-source override flag set the child takes its own
// palette, clear its parent's (converter mode 18 off), as the peer's
// reader does with the same files.
TEST(FltHier, PaletteOverridesOfReferencedFiles)
{
    loadertest::configure();
    zttest::TempDir dir;
    Modes modes{{ZTFLT_FORCE_XREF_FLAGS, 0}, {ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}};
    writeFile(dir.path("kid.flt"),
              file({header(), greyLight(0, 0.75f), push(), group("k"), push(),
                    light("lamp", 0, 0x90000000u), pop(), pop()}));
    for (uint32_t flags : {0x04000000u, 0u}) {
        SCOPED_TRACE(flags);
        const std::string path = dir.path("top.flt");
        writeFile(path, file({header(), greyLight(0, 0.25f), push(), group("t"), push(),
                              xref("kid.flt", flags), pop(), pop()}));
        const auto peer = flttest::run("cd " + dir.dir() + " && " ZT_PEER_ENV ZT_READ_FLT_OSG " " +
                                       path + " 2>/dev/null");
        std::istringstream in(peer);
        std::string word;
        float peerAmbient = -1;
        while (in >> word)
            if (word == "light") {
                in >> peerAmbient;
                break;
            }
        ztFilePath(dir.dir().c_str());
        ztNode *root = ztdLoadFile_flt(path.c_str());
        ztFilePath(NULL);
        ASSERT_NE(root, nullptr);
        ztNode *lamp = only(root, "lamp");
        ASSERT_NE(lamp, nullptr);
        float r, g, b;
        ztGetLSourceColor((ztLightSource *)lamp, ZTLT_AMBIENT, &r, &g, &b);
        EXPECT_EQ(r, flags ? 0.75f : 0.25f);
        EXPECT_EQ(r, peerAmbient);
        release(root);
    }
}

// A file OpenSceneGraph wrote, given a sound palette of one entry whose
// maximum field is 1 (as writers fill it) and a sound node below the
// file's first push: the node callback receives the sound file's path,
// found beside the file, and nothing is refused.
TEST(FltLoad, SoundPaletteOfAPeerFileNamesTheSoundFile)
{
    loadertest::configure();
    Modes modes{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}};
    zttest::TempDir dir;
    const std::string path = dir.path("tri.flt");
    ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " 16.1 grid 1 >/dev/null 2>&1")
                         .c_str()),
              0);
    const Bytes peer = flttest::readFile(path);
    size_t push = 0;
    for (size_t at = 0; at + 4 <= peer.size() && push == 0;) {
        const int op = peer[at] << 8 | peer[at + 1], length = peer[at + 2] << 8 | peer[at + 3];
        ASSERT_GE(length, 4);
        if (op == 10)
            push = at;
        at += (size_t)length;
    }
    ASSERT_GT(push, 0u);
    Rec palette(93, 32 + 12);
    palette.u32(4, 1).u32(8, 1).u32(12, 1).u32(16, 12).u32(32, 3).u32(36, 0).u32(40, 0);
    Rec data(93, 12 + 12);
    data.u32(4, 2).u32(8, 12);
    memcpy(&data.b[12], "boom.wav\0\0\0\0", 12);
    Rec sound(91, 88);
    sound.u32(16, 3).f32(60, 0.75f);
    Bytes bytes(peer.begin(), peer.begin() + (long)push);
    for (const Rec *r : {&palette, &data})
        bytes.insert(bytes.end(), r->b.begin(), r->b.end());
    bytes.insert(bytes.end(), peer.begin() + (long)push, peer.begin() + (long)push + 4);
    const Bytes named = id(sound, "snd").b;
    bytes.insert(bytes.end(), named.begin(), named.end());
    bytes.insert(bytes.end(), peer.begin() + (long)push + 4, peer.end());
    writeFile(path, bytes);
    writeFile(dir.path("boom.wav"), Bytes(64, 0x80));

    Recorder rec;
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztNode *root = ztdLoadFile_flt(path.c_str());
    ASSERT_NE(root, nullptr);
    auto sounds = rec.records<fltSoundCb>(ZTFLT_CB_SOUND);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]->soundIndex, 3);
    EXPECT_EQ(sounds[0]->amplitude, 0.75f);
    EXPECT_STREQ(sounds[0]->path, dir.path("boom.wav").c_str());
    EXPECT_FALSE(cap.contains("bad key table record"));
    EXPECT_FALSE(cap.contains("sound indexing missing palette member"));
    release(root);
}

// Before ztConfig no node can be made: the converter's set-up and the
// load, as ztdLoadFile makes them for a first program, answer NULL with
// the one warning the plug-ins give and leave nothing behind; a second
// try gives the same; after ztConfig the same file loads.
TEST(FltLoad, BeforeConfigRefusedAsThePluginsRefuse)
{
    zttest::TempDir dir;
    const std::string path = dir.path("scene.flt");
    ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " 16.1 scene >/dev/null 2>&1")
                         .c_str()),
              0);
    {
        NotifyCapture quiet(ZT_NFY_FATAL);
        ASSERT_EQ(ztInit(), 1);
    }
    for (int k = 0; k < 2; k++) {
        NotifyCapture cap(ZT_NFY_INFO);
        if (k == 0)
            ztdInitConverter_flt();
        EXPECT_EQ(ztdLoadFile_flt(path.c_str()), nullptr);
        EXPECT_EQ(cap.lines(ZT_NFY_INFO),
                  std::vector<std::string>{"2/1 ztdLoadFile_flt() Must call after ztConfig."});
    }
    {
        NotifyCapture quiet(ZT_NFY_FATAL);
        ASSERT_EQ(ztConfig(), 1);
    }
    NotifyCapture cap(ZT_NFY_WARN);
    ztNode *root = ztdLoadFile_flt(path.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{});
    // Two triangles, a quad and a polygon of five corners.
    EXPECT_EQ(flttest::scenePrims(root).size(), 7u);
    release(root);
}

// A file whose faces are all without area (a triangle in line, a quad at
// one place) builds no geometry: NULL and a warning that says why, not a
// graph of empty groups; the geometry statistics still count the faces.
TEST(FltLoad, FacesOfNoAreaGiveNoSceneAndSayWhy)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string path = dir.path("flat.flt");
    ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " 16.1 degenerate >/dev/null 2>&1")
                         .c_str()),
              0);
    for (int clean : {1, 0}) {
        SCOPED_TRACE(clean);
        Modes modes{{ZTFLT_CLEAN, clean}};
        NotifyCapture cap(ZT_NFY_INFO);
        EXPECT_EQ(ztdLoadFile_flt(path.c_str()), nullptr);
        EXPECT_EQ(cap.lines(),
                  std::vector<std::string>{"2/5   nothing to draw in " + path +
                                           ": every face is degenerate (no area), not loaded."});
        char total[64];
        snprintf(total, sizeof total, "%-24s%8d", "      Total triangles:", 3);
        EXPECT_TRUE(cap.has(total));
    }
}
