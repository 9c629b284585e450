// Behaviours: the DOF and switch filters of files loaded with behaviours on,
// driven as an outside engine drives them, against numpy's reading of the
// same records and the peer's reader's placement of the DOF's children;
// the edge cases and damaged records; clip regions drawn under Xvfb.
#include "filters.h"
#include "flt_files.h"
#include "flt_modes.h"
#include "flt_peer.h"
#include "frametest.h"

#include "../toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztDCS.h>
#include <ztGroup.h>
#include <ztMemory.h>
#include <ztSCS.h>
#include <ztSwitch.h>
#include <ztflt.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using flttest::Bytes;
using flttest::Modes;
using flttest::Rec;
using flttest::run;
using zttest::NotifyCapture;

namespace {

// The first node of a name, depth first.
ztNode *find(ztNode *n, const std::string &name)
{
    const char *s = ztGetNodeName(n);
    if (s != NULL && name == s)
        return n;
    if (ztIsOfType(n, ztGetGroupClassType()))
        for (int i = 0; i < ztGetNumChildren((ztGroup *)n); i++)
            if (ztNode *f = find(ztGetChild((ztGroup *)n, i), name))
                return f;
    return NULL;
}

std::vector<std::vector<std::string>> lines(const std::string &text)
{
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::vector<std::string> w;
        for (std::string s; l >> s;)
            w.push_back(s);
        if (!w.empty())
            out.push_back(w);
    }
    return out;
}

void expectMatrix(const ztMatrix &m, const std::vector<std::string> &w, size_t from,
                  const std::string &what)
{
    ASSERT_GE(w.size(), from + 16) << what;
    for (int i = 0; i < 16; i++) {
        const double e = strtod(w[from + i].c_str(), NULL);
        EXPECT_NEAR(m.mat[i / 4][i % 4], e, 1e-4 * (1 + fabs(e))) << what << " element " << i;
    }
}

fltFilterDof *dofFilter(ztNode *n)
{
    auto *h = (fltFilterDofHandle *)fltGetNodeUserData(n, fltGetFilterDofHndlClassType());
    return h != NULL ? h->GetFilter() : NULL;
}

fltFilterSwh *switchFilter(ztNode *n)
{
    auto *h = (fltFilterSwhHandle *)fltGetNodeUserData(n, fltGetFilterSwhHndlClassType());
    return h != NULL ? h->GetFilter() : NULL;
}

// The field codes of each DOF field type.
const std::vector<std::vector<int>> kCodes = {
    {1546, 1547, 1548, 1549, 1574}, {1542, 1543, 1544, 1545, 1575},
    {1538, 1539, 1540, 1541, 1576}, {1558, 1559, 1560, 1561, 1579},
    {1550, 1551, 1552, 1553, 1577}, {1554, 1555, 1556, 1557, 1578}};

std::string num(double v)
{
    if (isnan(v))
        return "nan";
    std::ostringstream o;
    o.precision(9);
    o << v;
    return o.str();
}

} // namespace

// Files of the peer's writer loaded with behaviours on: every field code
// sets up the range numpy reads from the record; puts inside, outside and
// at the limits, NaN, infinities and none give numpy's values and DCS
// matrices, a value that is no number or stays infinite refused (answer 0,
// the node where it was) and the next put moving the node again; the
// peer's reader puts the DOF where ours is for the same values; the
// multi-switch's filter clamps to its mask count and shows the peer's
// children of each mask.
TEST(FltBehave, PeerWrittenDofsAndSwitches)
{
    loadertest::configure();
    Modes modes{{ZTFLT_BEHAVIORS, 1}, {ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}};
    zttest::TempDir dir;
    for (const char *version : {"15.7", "16.1"}) {
        const std::string path = dir.path(std::string("beh") + version + ".flt");
        ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " " + version +
                          " behaviors >/dev/null 2>&1")
                             .c_str()),
                  0);
        ztNode *root = ztdLoadFile_flt(path.c_str());
        ASSERT_NE(root, nullptr);
        // The puts of each field: inside, below, above, at both limits,
        // NaN, the infinities, none.
        std::vector<std::string> puts;
        struct Put {
            std::string dof;
            int type;
            float value;
            bool null;
        };
        std::vector<Put> sequence;
        const auto oracle0 = lines(run("/usr/bin/python3 " ZT_TEST_BEHAVIOR_ORACLE " " + path));
        std::map<std::string, std::vector<std::vector<std::string>>> ranges;
        for (const auto &w : oracle0)
            if (w[0] == "dof")
                ranges[w[1]].push_back(w);
        ASSERT_EQ(ranges.size(), 3u) << version;
        for (auto &d : ranges)
            for (int t = 0; t < 6; t++) {
                const float lo = strtof(d.second[t][4].c_str(), NULL),
                            hi = strtof(d.second[t][5].c_str(), NULL);
                for (float v : {0.5f * (lo + hi) + 0.125f, lo - 100, hi + 100, lo, hi, NAN,
                                INFINITY, -INFINITY})
                    sequence.push_back({d.first, t, v, false});
                sequence.push_back({d.first, t, 0, true});
            }
        std::string args;
        for (const Put &p : sequence)
            args += " " + p.dof + ":" + std::to_string(p.type) + ":" +
                    (p.null ? std::string("null") : num(p.value));
        const auto oracle =
            lines(run("/usr/bin/python3 " ZT_TEST_BEHAVIOR_ORACLE " " + path + args));

        size_t k = 0;
        for (auto &d : ranges) {
            ztNode *node = find(root, d.first);
            ASSERT_NE(node, nullptr) << d.first;
            fltFilterDof *f = dofFilter(node);
            ASSERT_NE(f, nullptr) << d.first;
            for (int t = 0; t < 6; t++) {
                const auto &w = d.second[t];
                for (int code : kCodes[t]) {
                    const std::string what = std::string(version) + " " + d.first + " code " +
                                             std::to_string(code);
                    ASSERT_EQ(fltNodeLinkField(node, code), 1) << what;
                    const fltDofRange &r = f->ranges[t];
                    EXPECT_FLOAT_EQ(r.min, strtof(w[4].c_str(), NULL)) << what;
                    EXPECT_FLOAT_EQ(r.max, strtof(w[5].c_str(), NULL)) << what;
                    EXPECT_FLOAT_EQ(r.increment, strtof(w[6].c_str(), NULL)) << what;
                    EXPECT_FLOAT_EQ(r.wrap, strtof(w[7].c_str(), NULL)) << what;
                    EXPECT_FLOAT_EQ(r.scale, strtof(w[8].c_str(), NULL)) << what;
                    EXPECT_FLOAT_EQ(r.current, strtof(w[9].c_str(), NULL)) << what;
                }
            }
            // This DOF's puts, in the oracle's order.
            for (; k < sequence.size() && sequence[k].dof == d.first; k++) {
                const Put &p = sequence[k];
                const auto &w = oracle[oracle0.size() + k];
                const std::string what = std::string(version) + " " + d.first + " type " +
                                         std::to_string(p.type) + " put " +
                                         (p.null ? "none" : num(p.value));
                ASSERT_EQ(w[0], "put") << what;
                EXPECT_EQ(VKSRCHD_PutLinkValue(node, kCodes[p.type][0], p.null ? NULL : &p.value),
                          atoi(w.back().c_str()))
                    << what;
                float got = -1;
                EXPECT_EQ(VKSRCHD_GetLinkValue(node, kCodes[p.type][1], &got), 1) << what;
                EXPECT_NEAR(got, strtod(w[3].c_str(), NULL), 1e-5) << what;
                ztMatrix m;
                ztGetDCSMat((ztDCS *)node, &m);
                expectMatrix(m, w, 4, what);
            }
            // The peer's reader given the same values places the DOF alike.
            float v[6];
            for (int t = 0; t < 6; t++)
                VKSRCHD_GetLinkValue(node, kCodes[t][2], &v[t]);
            // The peer takes heading, pitch and roll.
            const std::string peer = run(ZT_PEER_ENV ZT_READ_FLT_OSG_TREE " " + path + " dof " +
                                         d.first + " " + num(v[0]) + " " + num(v[1]) + " " +
                                         num(v[2]) + " " + num(v[3]) + " " + num(v[4]) + " " +
                                         num(v[5]) + " 2>/dev/null");
            bool seen = false;
            for (const auto &w : lines(peer))
                if (w[0] == d.first && w[1] == "world") {
                    ztMatrix m;
                    ztGetDCSMat((ztDCS *)node, &m);
                    expectMatrix(m, w, 2, std::string(version) + " peer " + d.first);
                    seen = true;
                }
            EXPECT_TRUE(seen) << d.first;
        }

        // The multi-switch: four masks, the third shown.
        ztNode *ms = find(root, "ms");
        ASSERT_NE(ms, nullptr);
        ASSERT_TRUE(ztIsOfType(ms, ztGetSwitchClassType()));
        std::vector<std::string> peerMasks;
        for (const auto &w : lines(run(ZT_PEER_ENV ZT_READ_FLT_OSG_TREE " " + path +
                                       " 2>/dev/null")))
            if (w[0] == "ms" && w[1] == "switch")
                peerMasks.assign(w.begin() + 3, w.end());
        ASSERT_EQ(peerMasks.size(), 4u);
        ASSERT_EQ(fltNodeLinkField(ms, FLT_FIELD_SWITCH), 1);
        fltFilterSwh *sf = switchFilter(ms);
        ASSERT_NE(sf, nullptr);
        EXPECT_EQ(sf->range.min, 0.0f);
        EXPECT_EQ(sf->range.max, 4.0f);
        EXPECT_EQ(sf->range.current, 2.0f);
        struct {
            float put;
            bool null;
            float value;
            int answer;
        } const swCases[] = {{1, false, 1, 1},        {7, false, 4, 1},   {3.5f, false, 3.5f, 1},
                             {-3, false, 0, 1},       {NAN, false, 0, 0}, {INFINITY, false, 4, 1},
                             {2, false, 2, 1},        {0, true, 0, 1}};
        for (const auto &c : swCases) {
            EXPECT_EQ(VKSRCHD_PutLinkValue(ms, FLT_FIELD_SWITCH, c.null ? NULL : &c.put), c.answer)
                << "put " << c.put;
            float got = -1;
            EXPECT_EQ(VKSRCHD_GetLinkValue(ms, FLT_FIELD_SWITCH, &got), 1);
            EXPECT_EQ(got, c.value) << "put " << c.put;
            EXPECT_EQ(ztGetSwitchVal((ztSwitch *)ms), c.value) << "put " << c.put;
        }
        // Each mask shows the children the peer's reader shows for it.
        for (int m = 0; m < 4; m++) {
            std::string shown;
            ztNode *g = ztGetChild((ztGroup *)ms, m);
            for (int i = 0; i < ztGetNumChildren((ztGroup *)g); i++)
                shown += (shown.empty() ? "" : ",") +
                         std::string(ztGetNodeName(ztGetChild((ztGroup *)g, i)));
            EXPECT_EQ(shown, peerMasks[m]) << version << " mask " << m;
        }
        ztDelete(root);
    }
}

namespace {

// Units: the vertex-unit code (0 metres, 4 feet), multiplier 1.
Rec header(int units = 0) { return Rec(1, 132).u32(12, 1570).u16(60, 1).put(62, (uint64_t)units, 1); }
Rec push() { return Rec(10, 4); }
Rec pop() { return Rec(11, 4); }

// A DOF record without a put frame, scales 1; x translation and yaw
// {minimum, current, maximum, increment} given, and the limit flag word.
Rec dof(const char *name, const double x[4], const double yaw[4], uint32_t flags)
{
    Rec r(14, 384);
    r.f64(16, -100000000.0).f64(296, 1).f64(328, 1).f64(360, 1);
    r.f64(152, x[0]).f64(168, x[1]).f64(160, x[2]).f64(176, x[3]);
    r.f64(248, yaw[0]).f64(264, yaw[1]).f64(256, yaw[2]).f64(272, yaw[3]);
    r.u32(376, flags);
    return flttest::named(r, name);
}

Rec switchRec(const char *name, int cur, int masks)
{
    Rec r(96, 28 + 4 * masks);
    r.u32(16, (uint32_t)cur).u32(20, (uint32_t)masks).u32(24, 1);
    for (int i = 0; i < masks; i++)
        r.u32(28 + 4 * i, 1u << i);
    return flttest::named(r, name);
}

Rec group(const char *name) { return flttest::named(Rec(2, 44), name); }

} // namespace

// The edge cases of the filters and the engine's calls, damaged DOF records
// among them, each with its result, current value and message.
TEST(FltBehave, EdgeCasesAndDamagedRecords)
{
    loadertest::configure();
    Modes modes{{ZTFLT_BEHAVIORS, 1}, {ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}};
    zttest::TempDir dir;
    const double lim[4] = {2, 5, 10, 0.5}, yaw[4] = {-30, 20, 60, 5};
    const double swapped[4] = {10, 5, 2, 0}, nanCur[4] = {-1, NAN, 1, 0};
    const double zeroYaw[4] = {0, 0, 0, 0};
    std::vector<Rec> recs = {header(), group("top"), push(),
                             dof("lim", lim, yaw, 0x80000000u),       // x limited, yaw free
                             dof("yawl", lim, yaw, 0x04000000u),      // yaw limited
                             dof("swap", swapped, zeroYaw, 0xfc000000u), // minimum above maximum
                             dof("nanc", nanCur, zeroYaw, 0x80000000u),  // current not a number
                             switchRec("sw", 2, 4), push(), group("c0"), group("c1"), group("c2"),
                             group("c3"), pop(), group("g"), pop()};
    // A run of behaviour palette records the loader steps over.
    recs.insert(recs.begin() + 1, {Rec(90, 40).fill(4), Rec(90, 12).fill(4)});
    flttest::writeFile(dir.path("edge.flt"), flttest::join(recs));
    ztNode *root = ztdLoadFile_flt(dir.path("edge.flt").c_str());
    ASSERT_NE(root, nullptr);

    const float inside = 7, below = -40, above = 99, nan = NAN, inf = INFINITY, minf = -INFINITY;
    struct Case {
        const char *what, *node;
        int code;           // the field linked and put
        bool link;          // fltNodeLinkField called first
        const float *value; // put (NULL: none)
        int linkAnswer, putAnswer;
        float current;      // the field's value after (get with `code`)
        const char *message; // expected text ("" none)
    } const cases[] = {
        {"limited x, none put: clamped 0", "lim", 1546, true, NULL, 1, 1, 2, ""},
        {"limited x inside", "lim", 1547, true, &inside, 1, 1, 7, ""},
        {"limited x below", "lim", 1548, true, &below, 1, 1, 2, ""},
        {"limited x above", "lim", 1574, true, &above, 1, 1, 10, ""},
        {"limited x, NaN refused", "lim", 1549, true, &nan, 1, 0, 10, ""},
        {"limited x, -infinity: the minimum", "lim", 1549, false, &minf, 1, 1, 2, ""},
        {"limited x, infinity: the maximum", "lim", 1549, false, &inf, 1, 1, 10, ""},
        {"free yaw, none put: 0", "lim", 1558, true, NULL, 1, 1, 0, ""},
        {"free yaw outside kept", "lim", 1559, true, &above, 1, 1, 99, ""},
        {"free yaw, infinity refused", "lim", 1559, false, &inf, 1, 0, 99, ""},
        {"free yaw, -infinity refused", "lim", 1559, false, &minf, 1, 0, 99, ""},
        {"free yaw after them: moves", "lim", 1559, false, &inside, 1, 1, 7, ""},
        {"limited yaw above", "yawl", 1560, true, &above, 1, 1, 60, ""},
        {"unsupported code", "lim", 1537, true, &inside, 0, 0, 0,
         "\tunsupported field lim:601"},
        {"put before link", "yawl", 1546, false, &inside, 1, 0, 5,
         "  VKSRCHD_PutLinkValue(yawl) field 60a not linked"},
        {"minimum above maximum: maximum", "swap", 1546, true, &inside, 1, 1, 2, ""},
        {"minimum above maximum, none put", "swap", 1558, true, NULL, 1, 1, 0, ""},
        {"current NaN starts at 0", "nanc", 1542, false, NULL, 1, 0, 0, ""},
        {"current NaN, put inside", "nanc", 1546, true, &inside, 1, 1, 1, ""},
        {"switch, none put: 0", "sw", FLT_FIELD_SWITCH, true, NULL, 1, 1, 0, ""},
        {"switch above the mask count", "sw", FLT_FIELD_SWITCH, true, &above, 1, 1, 4, ""},
        {"switch, NaN refused", "sw", FLT_FIELD_SWITCH, false, &nan, 1, 0, 4, ""},
        {"switch, -infinity: mask 0", "sw", FLT_FIELD_SWITCH, false, &minf, 1, 1, 0, ""},
        {"switch unsupported code", "sw", 2051, true, &inside, 0, 0, 0,
         "\tunsupported field sw:803"},
        {"plain group", "g", 1546, true, &inside, 0, 0, 0,
         "  fltNodeLinkField(g:ztGroup) missing filter for field 60a"},
    };
    for (const Case &c : cases) {
        ztNode *n = find(root, c.node);
        ASSERT_NE(n, nullptr) << c.what;
        NotifyCapture cap(ZT_NFY_DEBUG);
        if (c.link) {
            EXPECT_EQ(fltNodeLinkField(n, c.code), c.linkAnswer) << c.what;
        }
        const bool isDcs = ztIsOfType(n, ztGetDCSClassType());
        ztMatrix before, after;
        if (isDcs)
            ztGetDCSMat((ztDCS *)n, &before);
        float was = NAN;
        const bool supported = VKSRCHD_GetLinkValue(n, c.code, &was) == 1;
        EXPECT_EQ(VKSRCHD_PutLinkValue(n, c.code, c.value), c.putAnswer) << c.what;
        if (c.message[0] != '\0') {
            EXPECT_TRUE(cap.has(c.message)) << c.what;
        }
        if (isDcs)
            ztGetDCSMat((ztDCS *)n, &after);
        const bool moved = memcmp(before.mat, after.mat, sizeof before.mat) != 0;
        float got = NAN;
        if (c.putAnswer == 0) {
            // Nothing moves; a supported field keeps its value.
            EXPECT_FALSE(isDcs && moved) << c.what;
            if (supported) {
                EXPECT_EQ(VKSRCHD_GetLinkValue(n, c.code, &got), 1) << c.what;
                EXPECT_EQ(got, c.current) << c.what;
            }
            continue;
        }
        EXPECT_EQ(VKSRCHD_GetLinkValue(n, c.code, &got), 1) << c.what;
        EXPECT_EQ(got, c.current) << c.what;
        // A new value moves the node, to a finite matrix.
        EXPECT_EQ(isDcs && moved, isDcs && got != was) << c.what;
        for (int i = 0; isDcs && i < 16; i++) {
            EXPECT_TRUE(isfinite(after.mat[i / 4][i % 4])) << c.what;
        }
    }
    // The x translation the limited DOF holds at the end is its matrix's.
    ztMatrix m;
    ztGetDCSMat((ztDCS *)find(root, "lim"), &m);
    EXPECT_EQ(m.mat[3][0], 10.0f);
    // Set-up of the current-NaN DOF's y field gives current 0; a get of an
    // unsupported code is reported; links are stored for the engine.
    {
        ztNode *n = find(root, "nanc");
        NotifyCapture cap(ZT_NFY_DEBUG);
        float v = -1;
        EXPECT_EQ(VKSRCHD_GetLinkValue(n, 1537, &v), 0);
        EXPECT_TRUE(cap.has("\tunsupported field nanc:601"));
        EXPECT_EQ(fltNodeLink(n, (intptr_t)&v), 1);
        EXPECT_EQ(fltGetNodeLink(n), (intptr_t)&v);
        EXPECT_EQ(fltNodeLink(find(root, "g"), 5), 0);
        EXPECT_TRUE(cap.has("  fltNodeLink(g:ztGroup) missing filter"));
    }
    // The switch's range: the record's mask count and current mask.
    fltFilterSwh *sf = switchFilter(find(root, "sw"));
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(sf->range.max, 4.0f);
    ztDelete(root);

    // Copies of a DOF (an instance referenced twice) share the original's
    // user data but have no filter of their own: the engine's calls on them
    // answer 0 and move nothing (the definition's node is gone).
    {
        const std::vector<Rec> inst = {header(), group("top"), push(), Rec(62, 8), push(),
                                       dof("inst", lim, yaw, 0x80000000u), pop(), Rec(61, 8),
                                       Rec(61, 8), pop()};
        flttest::writeFile(dir.path("inst.flt"), flttest::join(inst));
        ztNode *copies = ztdLoadFile_flt(dir.path("inst.flt").c_str());
        ASSERT_NE(copies, nullptr);
        std::vector<ztNode *> found;
        std::function<void(ztNode *)> walk = [&](ztNode *n) {
            const char *s = ztGetNodeName(n);
            if (s != NULL && std::string(s) == "inst")
                found.push_back(n);
            if (ztIsOfType(n, ztGetGroupClassType()))
                for (int i = 0; i < ztGetNumChildren((ztGroup *)n); i++)
                    walk(ztGetChild((ztGroup *)n, i));
        };
        walk(copies);
        EXPECT_EQ(found.size(), 2u);
        for (ztNode *n : found) {
            EXPECT_EQ(fltNodeLinkField(n, 1546), 0);
            EXPECT_EQ(VKSRCHD_PutLinkValue(n, 1546, &inside), 0);
        }
        ztDelete(copies);
    }

    // Behaviours off: no filters, the same tree.
    Modes off{{ZTFLT_BEHAVIORS, 0}};
    root = ztdLoadFile_flt(dir.path("edge.flt").c_str());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(find(root, "lim"), nullptr);
    EXPECT_EQ(dofFilter(find(root, "lim")), nullptr);
    EXPECT_EQ(fltNodeLinkField(find(root, "sw"), FLT_FIELD_SWITCH), 0);
    ztDelete(root);
}

namespace {

// A clip-region record: the enabled planes' flags and every plane's
// coefficients (file units).
Rec clipRegion(const char *name, const bool on[5], const double planes[5][4])
{
    Rec r(98, 280);
    for (int i = 0; i < 5; i++) {
        r.b[18 + i] = on[i] ? 1 : 0;
        for (int k = 0; k < 4; k++)
            r.f64(120 + 40 * k + 8 * i, planes[i][k]);
    }
    return flttest::named(r, name);
}

// A quad in the plane y = 0 as a face with its vertex list.
void quad(std::vector<Rec> &recs, flttest::VertexPalette &pal, const char *name, double x0,
          double z0, double x1, double z1)
{
    const int a = pal.add(flttest::Vtx(x0, 0, z0)), b = pal.add(flttest::Vtx(x1, 0, z0)),
              c = pal.add(flttest::Vtx(x1, 0, z1)), d = pal.add(flttest::Vtx(x0, 0, z1));
    flttest::append(recs, {flttest::face(name, 1, 0, 0, 0xffffffffu), push(),
                           flttest::vertexList({a, b, c, d}), pop()});
}

void drawScene(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDrawScene();
}

const fltClipCb *clipBlock(ztNode *n)
{
    return (const fltClipCb *)ztGetNodeTravData(n, ZTTRAV_DRAW);
}

} // namespace

// A clip region with planes 1 and 3 enabled (the others hold planes that
// would clip everything), under a matrix, in a file of feet: drawn under
// Xvfb it keeps exactly the pixels numpy's half-spaces keep, in the
// region's coordinates with d in metres, while its sibling is drawn whole
// and no plane stays enabled after the frame. Planes of zeros or NaN are
// left off with a notice.
TEST(FltClip, PlanesOneAndThreeClipTheRegionOnly)
{
    frametest::startLibrary();
    ztdInitConverter_flt();
    zttest::TempDir dir;
    const bool on[5] = {false, true, false, true, false};
    const double planes[5][4] = {
        {0, 0, 0, -1}, {1, 0, 0, 7}, {0, 0, 0, -1}, {0, 0, -1, 3}, {-1, 0, 0, -100}};
    flttest::VertexPalette pal;
    std::vector<Rec> body = {group("top"), push(), clipRegion("clip", on, planes)};
    body.push_back(flttest::translation(-1, 0, 1));
    body.push_back(push());
    quad(body, pal, "r", -14, -11, -2, 11);
    body.push_back(pop());
    quad(body, pal, "s", 2, -11, 14, 11);
    body.push_back(pop());
    std::vector<Rec> recs = {header(4)};
    flttest::append(recs, pal.recs);
    flttest::append(recs, body);
    flttest::writeFile(dir.path("clip.flt"), flttest::join(recs));
    Modes modes{{ZTFLT_FLATTEN, 0}, {ZTFLT_CLEAN, 0}};
    ztNode *root = ztdLoadFile_flt(dir.path("clip.flt").c_str());
    ASSERT_NE(root, nullptr);

    // The block: planes 1 and 3 only, d in metres.
    ztNode *clip = find(root, "clip");
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(ztIsOfType(clip, ztGetDCSClassType()));
    const fltClipCb *c = clipBlock(clip);
    ASSERT_NE(c, nullptr);
    const double unit = 0.304799999536704;
    const double want[5][4] = {{0, 0, 0, 0}, {1, 0, 0, 7 * unit}, {0, 0, 0, 0},
                               {0, 0, -1, 3 * unit}, {0, 0, 0, 0}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(c->enabled[i] != 0, on[i]) << "plane " << i;
        for (int k = 0; k < 4; k++)
            EXPECT_DOUBLE_EQ(c->planes[i][k], want[i][k]) << "plane " << i << " " << k;
    }

    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, root);
    frametest::windowedChannel(scene, drawScene);
    ztFrame();
    ztFrame();
    const std::vector<uint32_t> px = frametest::readPixels(GL_BACK, 64, 48);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    for (int i = 0; i < 6; i++)
        EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + i)) << "plane " << i;
    std::string ours;
    for (int y = 47; y >= 0; y--) {
        for (int x = 0; x < 64; x++)
            ours += (px[(size_t)y * 64 + x] & 0xffffff) == 0 ? '.' : x < 32 ? 'r' : 's';
        ours += '\n';
    }
    const std::string oracle =
        run("/usr/bin/python3 " ZT_TEST_CLIP_ORACLE " " + std::to_string(unit) +
            " -1 1 '1,0,0,7;0,0,-1,3' -14,-11,-2,11 2,-11,14,11");
    EXPECT_EQ(ours, oracle);

    // Damaged planes: all zero, NaN, infinite; a good one kept beside them.
    const bool all[5] = {true, true, true, true, true};
    const double bad[5][4] = {
        {0, 0, 0, 0}, {NAN, 0, 0, 1}, {0, 1, 0, INFINITY}, {0, 0, 1, 2}, {0, 0, 0, NAN}};
    std::vector<Rec> damaged = {header(), group("top"), push(), clipRegion("bad", all, bad),
                                pop()};
    flttest::writeFile(dir.path("bad.flt"), flttest::join(damaged));
    NotifyCapture cap(ZT_NFY_NOTICE);
    ztNode *broken = ztdLoadFile_flt(dir.path("bad.flt").c_str());
    ASSERT_NE(broken, nullptr);
    const fltClipCb *b = clipBlock(find(broken, "bad"));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(b->enabled[i] != 0, i == 3) << "plane " << i;
        if (i != 3) {
            EXPECT_TRUE(cap.has("  clip plane " + std::to_string(i) +
                                " of clip region bad is all zero or not a number, left off"))
                << i;
        }
    }
    ztDelete(broken);
}
