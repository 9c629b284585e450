/*
 * Runs loads and turns their results into text or a verdict that the evt and post tests can
 * compare. A Python script writes the input files and the expected dumps. loadQuietly runs a
 * loader with both output streams captured, and loadCost and refused are built on it: loadCost
 * measures sound loads first, and its result is the limit given to refused for the damaged files.
 * damagedOverIntact goes through the plug-in fuzz entry instead and holds its own capture. The
 * dump functions must print exactly the script's layout, because the tests compare whole strings.
 */
#include "evtpost.h"

#include "loaders/plugins/plugins.h"
#include "support/child.h"
#include "support/cost.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <ztASD.h>
#include <ztGeoSet.h>
#include <ztGeode.h>
#include <ztGroup.h>

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace evtposttest {

namespace {

// Nine significant digits are enough to tell two different finite floats apart, so equal text
// means equal values.
std::string g(float x)
{
    char b[32];
    snprintf(b, sizeof b, "%.9g", (double)x);
    return b;
}

std::string floats(const float *v, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += (i ? " " : "") + g(v[i]);
    return s;
}

// Walks depth first and indents two more blanks per level, so the nesting itself is part of the
// compared text. A node that is neither a geode nor a group adds nothing.
void tiles(ztNode *node, const std::string &pad, std::ostringstream &out)
{
    if (ztIsOfType(node, ztGetGeodeClassType())) {
        ztGeode *geode = (ztGeode *)node;
        out << pad << "geode " << ztGetNumGSets(geode) << "\n";
        for (int i = 0; i < ztGetNumGSets(geode); i++) {
            ztGeoSet *gs = ztGetGSet(geode, i);
            // Only a geoset of exactly one triangle strip gives its length. Another one prints
            // "strip -1" and the vertex loop does not run.
            const int n = ztGetGSetPrimType(gs) == ZTGS_TRISTRIPS && ztGetGSetNumPrims(gs) == 1
                              ? ztGetGSetPrimLength(gs, 0)
                              : -1;
            out << pad << "  strip " << n << "\n";
            for (int v = 0; v < n; v++) {
                std::string line;
                const struct {
                    int attr, width;
                } kinds[] = {{ZTGS_COORD3, 3}, {ZTGS_NORMAL3, 3}, {ZTGS_COLOR4, 4},
                             {ZTGS_TEXCOORD2, 2}};
                for (const auto &k : kinds) {
                    void *list;
                    unsigned short *index;
                    ztGetGSetAttrLists(gs, k.attr, &list, &index);
                    // What is not bound per vertex is left out of the line: with everything bound
                    // it has 3 + 3 + 4 + 2 = 12 numbers, without normals 9.
                    if (ztGetGSetAttrBind(gs, k.attr) != ZTGS_PER_VERTEX || list == NULL)
                        continue;
                    // Without an index list the values lie in vertex order, so the colour of
                    // vertex 5 starts at float 4 * 5 = 20.
                    const int at = index ? index[v] : v;
                    line += (line.empty() ? "" : " ") + floats((const float *)list + k.width * at, k.width);
                }
                out << "    " << line << "\n";
            }
        }
    } else if (ztIsOfType(node, ztGetGroupClassType())) {
        ztGroup *group = (ztGroup *)node;
        out << pad << "group " << ztGetNumChildren(group) << "\n";
        for (int i = 0; i < ztGetNumChildren(group); i++)
            tiles(ztGetChild(group, i), pad + "  ", out);
    }
}

} // namespace

std::string oracle(const std::string &args)
{
    // ZT_EVTPOST_ORACLE has to be a string literal, since it is joined to its neighbours at
    // compile time.
    return zttest::commandOutput("/usr/bin/python3 " ZT_EVTPOST_ORACLE " " + args);
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, which then fails the comparison with a
    // dump.
    s << in.rdbuf();
    return s.str();
}

// Googletest allows one capture of a stream at a time, so a caller must not hold one of its own
// around this.
ztNode *loadQuietly(Entry load, const std::string &path, std::string *out, std::string *err)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ztNode *root = load(path.c_str());
    // Fetching the text is what ends a capture, so both are fetched even when the caller wants
    // neither.
    const std::string e = testing::internal::GetCapturedStderr();
    const std::string o = testing::internal::GetCapturedStdout();
    if (out)
        *out = o;
    if (err)
        *err = e;
    return root;
}

zttest::Work loadCost(Entry load, const std::string &path, int times)
{
    ztNode *root = loadQuietly(load, path); // the first load's own set-up left out
    EXPECT_NE(root, nullptr) << path;
    if (root != NULL)
        ztDelete(root);
    return zttest::workOf([&] {
        // Deleting the copy and capturing the streams are counted too, as they are for the load
        // measured in refused.
        for (int k = 0; k < times; k++) {
            ztNode *copy = loadQuietly(load, path);
            if (copy != NULL)
                ztDelete(copy);
        }
    });
}

std::string refused(Entry load, const std::string &path, const std::string &data,
                    const std::string &message, const zttest::Work &within)
{
    // The unnamed stream is destroyed at the end of this statement, so the bytes are written out
    // and the file closed before the load.
    std::ofstream(path, std::ios::binary) << data;
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    ztNode *root = loadQuietly(load, path);
    // A second load is the one measured. It has its own capture because cap is compared below with
    // exactly one message.
    const zttest::Work work = zttest::workOf([&] {
        zttest::NotifyCapture quiet;
        ztNode *again = loadQuietly(load, path);
        if (again != NULL)
            ztDelete(again);
    });
    std::string want = message;
    const size_t at = want.find("%s");
    if (at != std::string::npos)
        want.replace(at, 2, path);
    std::string why;
    if (root != NULL) {
        why += "a scene; ";
        ztDelete(root);
    }
    if (!work.within(within)) {
        std::ostringstream cost;
        cost << work << ", over " << within << "; ";
        why += cost.str();
    }
    // A missing, extra or differently worded message fails alike, and the ones received are
    // listed.
    if (cap.lines() != std::vector<std::string>{want}) {
        why += "messages:";
        for (const std::string &l : cap.lines())
            why += " [" + l + "]";
    }
    return why;
}

std::string damagedOverIntact(const char *ext, const std::string &data, size_t dense,
                              size_t step)
{
    auto load = [ext](const std::string &d) {
        plugintest::pluginFuzzOne(ext, (const uint8_t *)d.data(), d.size());
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    load(data); // the first load's own set-up left out
    const zttest::Work intact = zttest::workOf([&] {
        for (int k = 0; k < 100; k++)
            load(data);
    });
    zttest::WorkLimit limit(intact, "a hundred loads of the intact file");
    // With dense 64 and step 44 the offsets are 0, 4, up to 64, then 108, 152 and so on. The first
    // load over the limit ends both loops.
    for (size_t at = 0; at + 4 <= data.size() && limit.firstOver().empty();
         at += at < dense ? 4 : step) {
        for (int k = 0; k < 4 && limit.firstOver().empty(); k++) {
            // Entry 0 only fills the place of the cut, which keeps two bytes of the word. The
            // others are copied with an explicit length of 4, as the last contains zero bytes.
            static const char *const words[] = {"", "\xff\xff\xff\xff", "\x7f\xff\xff\xf0",
                                                "\x80\x00\x00\x00"};
            std::string d = k == 0 ? data.substr(0, at + 2) : data;
            if (k > 0)
                d.replace(at, 4, words[k], 4);
            limit.check((k == 0 ? "cut at " : "overwritten at ") + std::to_string(at),
                        [&] { load(d); });
        }
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return limit.firstOver();
}

std::string dumpTerrain(ztNode *node)
{
    // The cast is unchecked: the caller must pass a terrain node.
    ztASD *asd = (ztASD *)node;
    std::ostringstream out;
    int kinds = 0, n = 0;
    void *data = NULL;
    ztGetASDAttr(asd, ZTASD_ATTR_LOD_RANGES, &kinds, &n, &data);
    out << "lods " << n << "\n";
    for (int i = 0; i < n; i++)
        out << floats((const float *)data + 2 * i, 2) << "\n";
    ztGetASDAttr(asd, ZTASD_ATTR_VERTICES, &kinds, &n, &data);
    out << "verts " << n << "\n";
    for (int i = 0; i < n; i++) {
        const ztTerrainVert &v = ((const ztTerrainVert *)data)[i];
        out << floats(v.v0.vec, 3) << " " << floats(v.vd.vec, 3) << "\n";
    }
    ztGetASDAttr(asd, ZTASD_ATTR_FACES, &kinds, &n, &data);
    out << "faces " << n << " base " << ztGetASDNumBaseFaces(asd) << "\n";
    for (int i = 0; i < n; i++) {
        const ztTerrainFace &f = ((const ztTerrainFace *)data)[i];
        out << f.level << " " << f.tsid;
        for (const int32_t *a : {f.vert, f.cornerAttr, f.ref, f.refAttr})
            for (int k = 0; k < 3; k++)
                out << " " << a[k];
        for (int k = 0; k < 4; k++)
            out << " " << f.child[k];
        out << " " << f.gsid << " " << f.m << "\n";
    }
    ztGetASDAttr(asd, ZTASD_ATTR_PER_VERTEX, &kinds, &n, &data);
    out << "colours " << n << "\n";
    // The count is printed in either case, but records are read as 8 floats only when the
    // attribute kind is colours alone.
    for (int i = 0; i < n && kinds == ZTASD_COLORS; i++)
        out << floats((const float *)data + 8 * i, 8) << "\n";
    return out.str();
}

std::string dumpTiles(ztNode *root)
{
    std::ostringstream out;
    if (root != NULL)
        tiles(root, "", out);
    return out.str();
}

} // namespace evtposttest
