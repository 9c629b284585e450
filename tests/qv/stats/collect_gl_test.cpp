// Statistics collected while drawing: the geometry block of sets drawn
// through ztGeoSet::draw against the counts walked from their primitives
// here; state, mode and transform counts against the calls made; texture
// loads by size; fill counts against an occlusion query of the same
// drawing, the depth-complexity image and the state given back; opening
// and closing recorded into a display list; graphics-pipe time stamps
// from the GL timer queries.
#define GL_GLEXT_PROTOTYPES 1
#include "statstest.h"
#include "display/stats.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using statstest::Features;
using zttest::NotifyCapture;

namespace {

class StatsGLTest : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        stencilBits_ = stencil_;
        statstest::initToolkit();
        GLWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        state_ = ztNewState(nullptr);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }
    void TearDown() override
    {
        statstest::closeAll();
        ztStats::setHwAttr(ZTSTATS_HW_DC_BITS, 3.0f);
        ztMemory::checkDelete(state_);
        GLWindowTest::TearDown();
    }
    ztState *state_ = nullptr;
    int stencil_ = 8; // stencil bits of the window
};

/* ---------------- geometry ---------------- */

// A set to draw and what the test knows of it.
struct SetCase {
    const char *name;
    int type;
    int numPrims;
    std::vector<int> lengths; // empty: none given
    int color, normal;
    bool tex;
    bool wire = false;      // drawn in wireframe (the internal type)
    int gstate = 0;         // 0 none, 1 or 2: one of two geometry states
    bool indexed = false;   // the geometry state by index in the current table
};

bool isStrip(int t)
{
    return t == ZTGS_LINESTRIPS || t == ZTGS_FLAT_LINESTRIPS || t == ZTGS_TRISTRIPS ||
           t == ZTGS_FLAT_TRISTRIPS || t == ZTGS_TRIFANS || t == ZTGS_FLAT_TRIFANS ||
           t == ZTGS_POLYS || t == ZTGS_WF_TRISTRIPS || t == ZTGS_FLAT_WF_TRISTRIPS ||
           t == ZTGS_WF_POLYS || t == ZTGS_WF_TRIFANS || t == ZTGS_FLAT_WF_TRIFANS;
}

// The set's primitive type as drawn (the wireframe form of a triangle
// type).
int drawnType(const SetCase &s)
{
    if (!s.wire)
        return s.type;
    switch (s.type) {
    case ZTGS_TRIS: return ZTGS_WF_TRIS;
    case ZTGS_QUADS: return ZTGS_WF_QUADS;
    case ZTGS_TRISTRIPS: return ZTGS_WF_TRISTRIPS;
    case ZTGS_FLAT_TRISTRIPS: return ZTGS_FLAT_WF_TRISTRIPS;
    case ZTGS_POLYS: return ZTGS_WF_POLYS;
    case ZTGS_TRIFANS: return ZTGS_WF_TRIFANS;
    default: return ZTGS_FLAT_WF_TRIFANS;
    }
}

// The wireframe types a full count leaves at their set and binding
// counts.
bool countsNothing(int t) { return t == ZTGS_WF_TRIS || t == ZTGS_WF_QUADS || t == ZTGS_WF_POLYS; }

// Walks the primitives: vertices, and the points, segments or triangles
// GL is asked for (wireframe strips: their triangles, counted as lines).
struct Walk {
    long verts = 0, glPrims = 0;
    std::vector<long> strips; // triangles of each strip of 3 or more vertices
};

Walk walk(const SetCase &s)
{
    Walk w;
    int t = drawnType(s);
    if (isStrip(t) && s.lengths.empty())
        return w;
    for (int i = 0; i < s.numPrims; i++) {
        const bool tris = t == ZTGS_TRIS || t == ZTGS_WF_TRIS;
        const bool quads = t == ZTGS_QUADS || t == ZTGS_WF_QUADS;
        long len = t == ZTGS_POINTS ? 1 : t == ZTGS_LINES ? 2 : tris ? 3 : quads ? 4
                   : std::labs(s.lengths[i]);
        w.verts += len;
        if (t == ZTGS_POINTS || t == ZTGS_LINES || tris)
            w.glPrims += 1;
        else if (quads)
            w.glPrims += 2;
        else if (t == ZTGS_LINESTRIPS || t == ZTGS_FLAT_LINESTRIPS)
            w.glPrims += std::max(len - 1, 0L);
        else {
            w.glPrims += std::max(len - 2, 0L);
            if (t != ZTGS_POLYS && t != ZTGS_WF_POLYS && len >= 3)
                w.strips.push_back(len - 2);
        }
    }
    return w;
}

// What a type's GL primitives count as in the derived totals (the
// wireframe triangles, quads and polygons as none).
enum Kind { FILLED, LINE, POINT, NONE };
Kind kindOf(int t)
{
    switch (t) {
    case ZTGS_POINTS: return POINT;
    case ZTGS_LINES:
    case ZTGS_LINESTRIPS:
    case ZTGS_FLAT_LINESTRIPS:
    case ZTGS_WF_TRISTRIPS:
    case ZTGS_FLAT_WF_TRISTRIPS:
    case ZTGS_WF_TRIFANS:
    case ZTGS_FLAT_WF_TRIFANS: return LINE;
    case ZTGS_WF_TRIS:
    case ZTGS_WF_QUADS:
    case ZTGS_WF_POLYS: return NONE;
    default: return FILLED;
    }
}

float bound(int binding, float n, float v)
{
    return binding == ZTGS_OVERALL ? 1.0f : binding == ZTGS_PER_PRIM ? n
                                        : binding == ZTGS_PER_VERTEX ? v : 0.0f;
}

// The geometry block the cases give, drawn in order, with the quick count
// (counts fresh, no strip or attribute mode) or the full count.
std::vector<float> expected(const std::vector<SetCase> &cases, unsigned int mode, bool quick)
{
    std::vector<float> g(ZTSG_WORDS, 0.0f);
    float points = 0, lines = 0, tris = 0, stripTris = 0, strips = 0, gstates = 0;
    int lastGState = 0;
    for (const SetCase &s : cases) {
        int t = drawnType(s);
        g[ZTSG_GSETS] += 1;
        if (t == ZTGS_FLAT_LINESTRIPS || t == ZTGS_FLAT_TRISTRIPS || t == ZTGS_FLAT_TRIFANS ||
            t == ZTGS_FLAT_WF_TRISTRIPS || t == ZTGS_FLAT_WF_TRIFANS)
            g[ZTSG_FLAT] += 1;
        g[ZTSG_COLOR_BIND + s.color] += 1;
        g[ZTSG_NORMAL_BIND + s.normal] += 1;
        g[ZTSG_TEXCOORD_BIND + (s.tex ? 3 : 0)] += 1;
        if (s.gstate != 0 && s.gstate != lastGState) {
            gstates += 1;
            lastGState = s.gstate;
        }
        if (isStrip(t) && s.lengths.empty())
            continue; // draws nothing, counts nothing more
        if (countsNothing(t) && !quick)
            continue;
        Walk w = walk(s);
        float n = (float)s.numPrims, v = (float)w.verts, p = (float)w.glPrims;
        g[ZTSG_PRIMS + t] += n;
        g[ZTSG_GLPRIMS + (t == ZTGS_QUADS ? ZTGS_TRISTRIPS : t)] += p;
        g[ZTSG_VERTS] += v;
        if (kindOf(t) != NONE)
            (kindOf(t) == POINT ? points : kindOf(t) == LINE ? lines : tris) += p;
        // Quads count as strips (their GL primitives go to the strip entry).
        if (t == ZTGS_TRISTRIPS || t == ZTGS_FLAT_TRISTRIPS || t == ZTGS_TRIFANS ||
            t == ZTGS_FLAT_TRIFANS || t == ZTGS_POLYS || t == ZTGS_QUADS)
            stripTris += p;
        if (t == ZTGS_TRISTRIPS || t == ZTGS_FLAT_TRISTRIPS || t == ZTGS_TRIFANS ||
            t == ZTGS_FLAT_TRIFANS)
            strips += n;
        if (quick)
            continue;
        g[ZTSG_COLORS] += bound(s.color, n, v);
        g[ZTSG_NORMALS] += bound(s.normal, n, v);
        g[ZTSG_TEXCOORDS] += s.tex ? v : 0.0f;
        if (mode & ZTSTATS_GEOM_TSTRIP_LENGTHS) {
            float *h = &g[ZTSG_STRIP_HIST];
            if (t == ZTGS_TRIS || t == ZTGS_QUADS) {
                h[t == ZTGS_TRIS ? 1 : 2] += p;
                h[0] += p;
            }
            for (long k : w.strips) {
                h[std::min(k, 14L)] += (float)k;
                h[0] += (float)k;
            }
        }
    }
    float total = points + lines + tris;
    g[ZTSG_TRIS] = tris;
    g[ZTSG_LINES] = lines;
    g[ZTSG_POINTS] = points;
    g[ZTSG_TOTAL_GLPRIMS] = total;
    g[ZTSG_STRIP_TRIS] = stripTris;
    if (strips > 0)
        g[ZTSG_TRIS_PER_STRIP] = stripTris / strips;
    g[ZTSG_PRIMS_PER_GSET] = total / g[ZTSG_GSETS];
    g[ZTSG_PRIMS_PER_GSTATE] = gstates > 0 ? total / gstates : -1.0f;
    g[ZTSG_GSETS_PER_GSTATE] = gstates > 0 ? g[ZTSG_GSETS] / gstates : -1.0f;
    if (mode & ZTSTATS_GEOM_ATTR_BYTES)
        g[ZTSG_ATTR_BYTES] =
            16.0f * (g[ZTSG_VERTS] + g[ZTSG_COLORS] + g[ZTSG_NORMALS] + g[ZTSG_TEXCOORDS]);
    return g;
}

// A set of the case with lists long enough for any binding.
struct Built {
    std::vector<float> coords, colors, normals, texCoords;
    std::vector<int> lengths;
    ztGeoSet *set = nullptr;
    ~Built() { ztMemory::checkDelete(set); }
};

std::unique_ptr<Built> build(const SetCase &s, ztGeoState *const *gstates, std::mt19937 &rng)
{
    auto b = std::make_unique<Built>();
    long v = std::max(walk(s).verts, (long)s.numPrims) + 4;
    std::uniform_real_distribution<float> pos(-0.9f, 0.9f), col(0.0f, 1.0f);
    for (long i = 0; i < v; i++) {
        b->coords.insert(b->coords.end(), {pos(rng), pos(rng), 0.0f});
        b->colors.insert(b->colors.end(), {col(rng), col(rng), col(rng), 1.0f});
        b->normals.insert(b->normals.end(), {0.0f, 0.0f, 1.0f});
        b->texCoords.insert(b->texCoords.end(), {col(rng), col(rng)});
    }
    b->lengths = s.lengths;
    ztGeoSet *g = b->set = ztNewGSet(nullptr);
    g->setPrimType(s.type);
    g->setNumPrims(s.numPrims);
    if (!b->lengths.empty())
        g->setPrimLengths(b->lengths.data());
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, b->coords.data(), nullptr);
    if (s.color != ZTGS_OFF)
        g->setAttr(ZTGS_COLOR4, s.color, b->colors.data(), nullptr);
    if (s.normal != ZTGS_OFF)
        g->setAttr(ZTGS_NORMAL3, s.normal, b->normals.data(), nullptr);
    if (s.tex)
        g->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, b->texCoords.data(), nullptr);
    if (s.wire)
        g->setDrawMode(ZTGS_DRAW_WIRE, 1);
    if (s.indexed)
        g->setGStateIndex(s.gstate - 1);
    else if (s.gstate != 0)
        g->setGState(gstates[s.gstate - 1]);
    return b;
}

const int OFF = ZTGS_OFF, OV = ZTGS_OVERALL, PP = ZTGS_PER_PRIM, PV = ZTGS_PER_VERTEX;

std::vector<SetCase> geometry()
{
    const std::vector<int> strips = {-1, 5, -4, 3, 6, -2, 0, 2, 1, 4, 2};
    return {
        {"points", ZTGS_POINTS, 7, {}, PV, OFF, false, false, 1},
        {"lines", ZTGS_LINES, 6, {}, OV, PP, false, false, 1},
        {"line strips", ZTGS_LINESTRIPS, 10, {-1, 3, -2, 4, 1, 0, 2, 5, -3, 2}, PP, OFF, false},
        {"flat line strips", ZTGS_FLAT_LINESTRIPS, 4, {3, 4, -2, 5}, OV, OFF, false},
        {"triangles", ZTGS_TRIS, 6, {}, PV, PV, true, false, 2},
        {"quads", ZTGS_QUADS, 4, {}, PP, OV, true, false, 2},
        {"polygons", ZTGS_POLYS, 8, {5, -4, 3, 1, 6, 0, 2, 4}, OV, PV, false, false, 1},
        {"strips", ZTGS_TRISTRIPS, 11, strips, PV, PV, true},
        {"long strips", ZTGS_TRISTRIPS, 3, {16, -20, 15}, OFF, OFF, false},
        {"flat strips", ZTGS_FLAT_TRISTRIPS, 11, strips, PV, OFF, false},
        {"fans", ZTGS_TRIFANS, 11, strips, OFF, PP, true, false, 2, true},
        {"flat fans", ZTGS_FLAT_TRIFANS, 11, strips, PP, OFF, false},
        {"wireframe strips", ZTGS_TRISTRIPS, 11, strips, PV, OFF, false, true},
        {"wireframe flat strips", ZTGS_FLAT_TRISTRIPS, 11, strips, PV, OFF, false, true},
        {"wireframe fans", ZTGS_TRIFANS, 11, strips, OFF, PP, true, true},
        {"wireframe flat fans", ZTGS_FLAT_TRIFANS, 5, {6, -3, 17, 2, 4}, PP, OFF, false, true},
        {"wireframe triangles", ZTGS_TRIS, 5, {}, PV, PV, false, true},
        {"wireframe quads", ZTGS_QUADS, 3, {}, OV, OFF, true, true},
        {"wireframe polygons", ZTGS_POLYS, 4, {5, -4, 3, 6}, PP, OFF, false, true},
        {"strips without lengths", ZTGS_TRISTRIPS, 3, {}, PV, OV, true},
    };
}

TEST_F(StatsGLTest, GeometryCountsEqualTheGeometryDrawn)
{
    std::mt19937 rng(11);
    ztGeoState *gstates[2] = {ztNewGState(nullptr), ztNewGState(nullptr)};
    // Held here too: the sets of each case release theirs.
    ztMemory::ref(gstates[0]);
    ztMemory::ref(gstates[1]);
    ztList *table = ztNewList(sizeof(void *), 2, nullptr);
    table->add(gstates[0]);
    table->add(gstates[1]);
    ztGeoState::applyTable(table);
    struct Mode {
        const char *name;
        unsigned int mode;
        bool quick;
    };
    const Mode modes[] = {{"quick count", ZTSTATS_GEOM_GSETS, true},
                          {"stale sets", ZTSTATS_GEOM_GSETS, false},
                          {"default modes", 0xfd, false},
                          {"every mode", 0xff, false}};
    const std::vector<SetCase> cases = geometry();
    for (const Mode &m : modes) {
        std::vector<std::unique_ptr<Built>> sets;
        for (const SetCase &s : cases) {
            sets.push_back(build(s, gstates, rng));
            if (m.quick)
                sets.back()->set->qv_computeCounts();
        }
        // No geometry state is the last applied one when the case begins.
        ztBasicState();
        ztFlushState();
        ztStats *st = ztNewStats(nullptr);
        st->setClassMode(ZTSTATS_CLASS_GEOMETRY, m.mode, ZTSTATS_SET);
        st->setClass(ZTSTATS_GEOMETRY, ZTSTATS_ON);
        st->open(ZTSTATS_GEOMETRY);
        NotifyCapture quiet(ZT_NFY_WARN); // the set without lengths reports at Debug
        for (auto &b : sets)
            b->set->draw();
        EXPECT_NO_GL_ERROR(m.name);
        ztStats::close(ZTSTATS_GEOMETRY);
        std::vector<float> want = expected(cases, m.mode, m.quick);
        for (int i = 0; i < ZTSG_WORDS; i++)
            EXPECT_FLOAT_EQ(st->geom.w[i], want[i]) << m.name << ": geometry word " << i;
        EXPECT_EQ(st->gstateCounts[1], 1.0f) << m.name << ": one set takes its state by index";
        if (m.mode & ZTSTATS_GEOM_MODES) {
            EXPECT_EQ(st->state.w[ZTSS_GSTATES], st->gstateCounts[0]) << m.name;
            EXPECT_EQ(st->state.w[ZTSS_GSINDEXES], 1.0f) << m.name;
        }
        // Per-set counting one by one agrees with the whole (each set's
        // walk alone).
        ztMemory::checkDelete(st);
    }
    // Sets drawn while no statistics are open count nowhere; a display
    // list drawn counts in word 69.
    ztStats *st = ztNewStats(nullptr);
    st->setClass(ZTSTATS_GEOMETRY, ZTSTATS_ON);
    auto b = build(cases[4], gstates, rng);
    b->set->draw();
    ztDispList *dl = ztNewDList(ZTDL_FLAT, 64, nullptr);
    st->open(ZTSTATS_GEOMETRY);
    dl->draw();
    dl->draw();
    // A list preprocessed into a container counts too.
    ztDispList *container = ztNewDList(ZTDL_FLAT, 64, nullptr);
    container->open();
    dl->preprocess(0);
    ztDispList::close();
    // The culler's entry counts a set when it is given the statistics.
    b->set->qv_draw(nullptr, nullptr, nullptr);
    b->set->qv_draw(nullptr, nullptr, ztCurGeomStats);
    ztStats::close(ZTSTATS_GEOMETRY);
    EXPECT_EQ(st->geom.w[ZTSG_GSETS], 1.0f);
    EXPECT_EQ(st->geom.w[ZTSG_DLISTS], 3.0f);
    EXPECT_EQ(st->geom.w[ZTSG_PRIMS_PER_GSTATE], -1.0f) << "no geometry state applied";
    EXPECT_EQ(st->geom.w[ZTSG_TRIS_PER_STRIP], 0.0f) << "no strips";
    ztGeoState::applyTable(nullptr);
    ztMemory::checkDelete(dl);
    ztMemory::checkDelete(container);
    ztMemory::checkDelete(st);
    ztMemory::checkDelete(table);
    ztMemory::unrefDelete(gstates[0]);
    ztMemory::unrefDelete(gstates[1]);
}

/* ---------------- state, modes and transforms ---------------- */

TEST_F(StatsGLTest, StateCountsEqualTheCallsMade)
{
    // Known values before the statistics open.
    ztShadeModel(ZTSM_GOURAUD);
    ztCullFace(ZTCF_OFF);
    ztTransparency(ZTTR_OFF);
    ztDisable(ZTEN_LIGHTING);
    ztDisable(ZTEN_FOG);
    ztAlphaFunc(0.0f, GL_ALWAYS);
    ztStats *s = ztNewStats(nullptr);
    s->setClass(ZTSTATS_GEOMETRY, ZTSTATS_ON);
    s->open(ZTSTATS_GEOMETRY);
    ASSERT_EQ(ztCurStateStats, &s->stateCounters);
    ztMatrix m;
    m.makeTrans(1, 2, 3);
    struct Step {
        const char *name;
        std::function<void()> call;
        int block; // 0 mode word (call, change), 1 state word, 2 transform word
        int word;
        bool change;
    };
    const std::vector<Step> steps = {
        {"flat shading", [] { ztShadeModel(ZTSM_FLAT); }, 0, ZTSM_SHADEMODEL, true},
        {"flat again", [] { ztShadeModel(ZTSM_FLAT); }, 0, ZTSM_SHADEMODEL, false},
        {"cull back", [] { ztCullFace(ZTCF_BACK); }, 0, ZTSM_CULLFACE, true},
        {"cull back again", [] { ztCullFace(ZTCF_BACK); }, 0, ZTSM_CULLFACE, false},
        {"lighting on", [] { ztEnable(ZTEN_LIGHTING); }, 0, ZTSM_LIGHTING, true},
        {"lighting off", [] { ztDisable(ZTEN_LIGHTING); }, 0, ZTSM_LIGHTING, true},
        {"fog off", [] { ztDisable(ZTEN_FOG); }, 0, ZTSM_FOG_ENABLES, false},
        {"transparency", [] { ztTransparency(ZTTR_BLEND_ALPHA); }, 0, ZTSM_TRANSPARENCY, true},
        {"alpha function", [] { ztAlphaFunc(0.5f, GL_GREATER); }, 0, ZTSM_ALPHAFUNC, true},
        {"push", [] { ztPushState(); }, 1, ZTSS_PUSHES, false},
        {"pop", [] { ztPopState(); }, 1, ZTSS_POPS, false},
        {"flush", [] { ztFlushState(); }, 1, ZTSS_FLUSHES, false},
        {"translate", [] { ztTranslate(1, 0, 0); }, 2, ZTSX_TRANSLATES, false},
        {"scale", [] { ztScale(2, 2, 2); }, 2, ZTSX_SCALES, false},
        {"rotate", [] { ztRotate(0, 30.0f); }, 2, ZTSX_ROTATES, false},
        {"push matrix", [] { ztPushMatrix(); }, 2, ZTSX_PUSHES, false},
        {"pop matrix", [] { ztPopMatrix(); }, 2, ZTSX_POPS, false},
        {"load matrix", [&m] { ztLoadMatrix(&m); }, 2, ZTSX_LOADS, false},
        {"mult matrix", [&m] { ztMultMatrix(&m); }, 2, ZTSX_MULTS, false},
    };
    for (const Step &st : steps) {
        ztStatsValModes call = s->modeCall, change = s->modeChange;
        ztStatsValState state = s->state;
        ztStatsValXforms xform = s->xform;
        st.call();
        if (st.block == 0) {
            call.w[st.word] += 1;
            change.w[st.word] += st.change ? 1 : 0;
        } else if (st.block == 1) {
            state.w[st.word] += 1;
        } else {
            xform.w[st.word] += 1;
        }
        for (int i = 1; i < ZTSM_WORDS; i++) {
            EXPECT_EQ(s->modeCall.w[i], call.w[i]) << st.name << ": call word " << i;
            EXPECT_EQ(s->modeChange.w[i], change.w[i]) << st.name << ": change word " << i;
        }
        // A pop and a flush give back what was set since: those changes
        // are the state code's, not counted here.
        for (int i = 1; i < ZTSS_WORDS; i++)
            EXPECT_EQ(s->state.w[i], state.w[i]) << st.name << ": state word " << i;
        for (int i = 1; i < ZTSX_WORDS; i++)
            EXPECT_EQ(s->xform.w[i], xform.w[i]) << st.name << ": transform word " << i;
    }
    ztStats::close(ZTSTATS_GEOMETRY);
    // The totals of a query.
    float totals[2];
    const unsigned int tokens[] = {ZTSTATS_MODE_CALLS + 10, ZTSTATS_XFORM_BLOCK + 10, 0};
    EXPECT_EQ(s->mQuery(tokens, totals, sizeof totals), 8);
    EXPECT_EQ(totals[1], 7.0f);
    // Nothing counts once closed.
    float before = s->modeCall.w[ZTSM_SHADEMODEL];
    ztShadeModel(ZTSM_GOURAUD);
    EXPECT_EQ(s->modeCall.w[ZTSM_SHADEMODEL], before);
    // Without the mode bit, state is not counted.
    s->setClassMode(ZTSTATS_CLASS_GEOMETRY, ZTSTATS_GEOM_MODES, ZTSTATS_OFF);
    s->open(ZTSTATS_GEOMETRY);
    EXPECT_EQ(ztCurStateStats, nullptr);
    ztShadeModel(ZTSM_FLAT);
    EXPECT_EQ(s->modeCall.w[ZTSM_SHADEMODEL], before);
    ztStats::close(ZTSTATS_GEOMETRY);
    ztMemory::checkDelete(s);
}

/* ---------------- texture loads ---------------- */

// The bucket of a size: 2 log2(s) + 1 for a power of 2, one more between.
int bucketOf(int s)
{
    int p = 0;
    while ((1LL << (p + 1)) <= s)
        p++;
    return (1LL << p) == s ? 2 * p + 1 : 2 * p + 2;
}

TEST_F(StatsGLTest, TextureLoadsByTheirSizes)
{
    struct Load {
        int w, h, d;
        float time;
    };
    const std::vector<Load> loads = {{1, 1, 1, 0.5f},  {3, 4, 1, 1.0f},   {2, 2, 2, 0.25f},
                                     {512, 64, 1, 2}, {100, 100, 1, 1},  {1 << 30, 1, 1, 1},
                                     {0, 5, 1, 9},    {5, -1, 1, 9}};
    ASSERT_EQ(bucketOf(1), 1);
    ASSERT_EQ(bucketOf(3), 4);
    ASSERT_EQ(bucketOf(4), 5);
    for (bool bySize : {false, true}) {
        ztStats *s = ztNewStats(nullptr);
        s->setClassMode(ZTSTATS_CLASS_TEXLOAD, bySize ? ZTSTATS_TEXLOAD_SIZES : 0, ZTSTATS_SET);
        s->setClass(ZTSTATS_TEXLOAD, ZTSTATS_ON);
        s->open(ZTSTATS_TEXLOAD);
        ASSERT_EQ(ztCurTexLoadStats, s);
        for (const Load &l : loads)
            ztCurTexLoadStats->qv_recordTexLoad(l.w, l.h, l.d, l.time);
        ztStats::close(ZTSTATS_TEXLOAD);
        std::vector<float> counts(66 * 66, 0.0f), texels(66 * 66, 0.0f);
        float n = 0, total = 0, time = 0, minT = -1, maxT = 0, minW = -1, maxW = 0, minH = -1,
              maxH = 0;
        for (const Load &l : loads) {
            if (l.w < 1 || l.h < 1)
                continue;
            float t = (float)l.w * l.h * l.d;
            n += 1;
            total += t;
            time += l.time;
            minT = minT < 0 || t < minT ? t : minT;
            maxT = std::max(maxT, t);
            minW = minW < 0 || l.w < minW ? l.w : minW;
            maxW = std::max(maxW, (float)l.w);
            minH = minH < 0 || l.h < minH ? l.h : minH;
            maxH = std::max(maxH, (float)l.h);
            int wb = bucketOf(l.w), hb = bucketOf(l.h);
            for (auto c : {std::make_pair(wb, hb), std::make_pair(0, hb), std::make_pair(wb, 0),
                           std::make_pair(0, 0)}) {
                counts[c.first * 66 + c.second] += 1;
                texels[c.first * 66 + c.second] += t;
            }
        }
        const float *w = s->texLoads.w;
        EXPECT_EQ(w[ZTST_LOADS], n);
        EXPECT_EQ(w[ZTST_TEXELS], total);
        EXPECT_EQ(w[ZTST_TIME], time);
        EXPECT_EQ(w[ZTST_MIN_TEXELS], minT);
        EXPECT_EQ(w[ZTST_MAX_TEXELS], maxT);
        EXPECT_EQ(w[ZTST_MIN_WIDTH], minW);
        EXPECT_EQ(w[ZTST_MAX_WIDTH], maxW);
        EXPECT_EQ(w[ZTST_MIN_HEIGHT], minH);
        EXPECT_EQ(w[ZTST_MAX_HEIGHT], maxH);
        EXPECT_FLOAT_EQ(w[ZTST_RATE], total / time * 1000.0f) << "the rate at close";
        for (int i = 0; i < 66; i++)
            for (int j = 0; j < 66; j++) {
                ASSERT_EQ(s->texLoads.counts[i][j], bySize ? counts[i * 66 + j] : 0.0f)
                    << "count " << i << " " << j;
                ASSERT_EQ(s->texLoads.texels[i][j], bySize ? texels[i * 66 + j] : 0.0f)
                    << "texels " << i << " " << j;
            }
        ztMemory::checkDelete(s);
    }
}

// Textures applied while statistics are open: applies and binds in the
// texture words of the mode blocks, and the texels each load transfers
// in the texture-load class.
TEST_F(StatsGLTest, TextureAppliesBindsAndLoads)
{
    auto texture = [](int w, int h) {
        ztTexture *t = ztNewTex(nullptr);
        auto *block = (unsigned int *)ztMemory::malloc((unsigned int)(w * h * 4));
        memset(block, 0x80, (size_t)w * h * 4);
        t->setImage(block, 4, w, h, 1);
        ztMemory::ref(t);
        return t;
    };
    ztTexture *a = texture(8, 4), *b = texture(16, 16);
    ztEnable(ZTEN_TEXTURE);
    ztStats *s = ztNewStats(nullptr);
    s->setClassMode(ZTSTATS_CLASS_TEXLOAD, ZTSTATS_TEXLOAD_SIZES, ZTSTATS_SET);
    s->setClass(ZTSTATS_GEOMETRY | ZTSTATS_TEXLOAD, ZTSTATS_ON);
    s->open(ZTSTATS_GEOMETRY | ZTSTATS_TEXLOAD);
    a->apply(); // formatted, bound and loaded
    a->apply(); // bound already
    b->apply();
    a->apply();
    ztStats::close(ZTSTATS_GEOMETRY | ZTSTATS_TEXLOAD);
    EXPECT_NO_GL_ERROR("texture applies");
    EXPECT_EQ(s->modeCall.w[ZTSM_TEXTURES], 4.0f);
    EXPECT_EQ(s->modeChange.w[ZTSM_TEXTURES], 3.0f);
    EXPECT_EQ(s->modeCall.w[ZTSM_DETAILED] + s->modeCall.w[ZTSM_SHARPENED], 0.0f);
    const float *t = s->texLoads.w;
    EXPECT_EQ(t[ZTST_LOADS], 2.0f);
    EXPECT_EQ(t[ZTST_TEXELS], 8.0f * 4 + 16 * 16);
    EXPECT_EQ(t[ZTST_MIN_WIDTH], 8.0f);
    EXPECT_EQ(t[ZTST_MAX_HEIGHT], 16.0f);
    EXPECT_EQ(s->texLoads.counts[7][5], 1.0f) << "8 x 4";
    EXPECT_EQ(s->texLoads.counts[9][9], 1.0f) << "16 x 16";
    EXPECT_GE(t[ZTST_TIME], 0.0f);
    // The mode blocks count the loads of textures not yet held (the
    // driver keeps both resident here).
    EXPECT_EQ(s->modeCall.w[ZTSM_TEXLOADS], s->modeChange.w[ZTSM_TEXLOADS]);
    ztDisable(ZTEN_TEXTURE);
    ztMemory::unrefDelete(a);
    ztMemory::unrefDelete(b);
    ztMemory::checkDelete(s);
}

/* ---------------- fill ---------------- */

// Draws n copies of a quad, each shifted right, with plain GL.
void drawQuads(int n)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 64, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 1, 1);
    for (int i = 0; i < n; i++)
        glRectf(4.0f + 3 * i, 8.0f, 24.0f + 3 * i, 40.0f);
}

TEST_F(StatsGLTest, FillCountsEqualTheFragmentsDrawn)
{
    // The fragments OpenGL draws: an occlusion query of the same drawing.
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    drawQuads(5);
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    ASSERT_GT(samples, 0u);

    GLint depthBefore = 0;
    glGetIntegerv(GL_STENCIL_BITS, &depthBefore);
    ASSERT_GE(depthBefore, 3);
    ztStats *s = ztNewStats(nullptr);
    s->setClassMode(ZTSTATS_CLASS_FILL, ZTSTATS_FILL_DCCOUNT | ZTSTATS_FILL_DCPAINT, ZTSTATS_SET);
    s->setClass(ZTSTATS_FILL, ZTSTATS_ON);
    ztStats::enableHw(ZTSTATS_FILL);
    unsigned long long override = ztGetOverride();
    s->open(ZTSTATS_FILL);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    EXPECT_EQ(ztGetShadeModel(), ZTSM_FLAT);
    EXPECT_EQ(ztGetOverride() & (ZTSTATE_DECAL | ZTSTATE_SHADEMODEL),
              ZTSTATE_DECAL | ZTSTATE_SHADEMODEL);
    glClear(GL_COLOR_BUFFER_BIT);
    drawQuads(5);
    ztStats::close(ZTSTATS_FILL);
    EXPECT_NO_GL_ERROR("fill collection");
    EXPECT_EQ(s->fill.w[ZTSF_PIXELS], (float)samples);
    EXPECT_FLOAT_EQ(s->fill.w[ZTSF_DEPTH_COMPLEXITY], (float)samples / (64.0f * 64.0f));
    // The depth-complexity image: each pixel has the colour of its depth
    // (the 8-entry table for 3 bits).
    const unsigned char table[8][3] = {{0, 0, 8},  {0, 1, 25},   {0, 1, 42},    {0, 1, 59},
                                       {0, 2, 76}, {64, 2, 93}, {128, 2, 110}, {192, 2, 127}};
    for (int x = 0; x < 64; x += 3) {
        int depth = 0;
        for (int i = 0; i < 5; i++)
            depth += (x + 0.5f >= 4.0f + 3 * i && x + 0.5f < 24.0f + 3 * i) ? 1 : 0;
        zttest::Rgba p = readPixel(x, 20);
        EXPECT_EQ(p.r, table[depth][0]) << "x " << x << " depth " << depth;
        EXPECT_EQ(p.g, table[depth][1]) << "x " << x;
        EXPECT_EQ(p.b, table[depth][2]) << "x " << x;
    }
    // The pass gave its state back.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    EXPECT_EQ(ztGetShadeModel(), ZTSM_GOURAUD);
    EXPECT_EQ(ztGetOverride(), override);
    GLint projDepth = 0, viewDepth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &viewDepth);
    EXPECT_EQ(projDepth, 1);
    EXPECT_EQ(viewDepth, 1);

    // Counted fully transparent, depth compared, without the image.
    s->setClassMode(ZTSTATS_CLASS_FILL, ZTSTATS_FILL_DCCOUNT | ZTSTATS_FILL_TRANSPARENT,
                    ZTSTATS_SET);
    ztEnable(ZTEN_TEXTURE);
    ztTransparency(ZTTR_BLEND_ALPHA);
    const int transparency = ztGetTransparency();
    ASSERT_NE(transparency, ZTTR_OFF);
    s->open(ZTSTATS_FILL);
    EXPECT_EQ(ztGetEnable(ZTEN_TEXTURE), 0);
    EXPECT_EQ(ztGetTransparency(), ZTTR_OFF);
    // The collection leaves the depth test on.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawQuads(2);
    ztStats::close(ZTSTATS_FILL);
    EXPECT_EQ(ztGetEnable(ZTEN_TEXTURE), 1);
    EXPECT_EQ(ztGetTransparency(), transparency);
    ztTransparency(ZTTR_OFF);
    EXPECT_GT(s->fill.w[ZTSF_PIXELS], 0.0f);
    EXPECT_EQ(readPixel(10, 20).r, 255) << "no image painted";

    EXPECT_NO_GL_ERROR("transparent fill collection");

    // Closing another class leaves the pass of the fill class that stays
    // open running: what is drawn after is counted.
    s->setClassMode(ZTSTATS_CLASS_FILL, ZTSTATS_FILL_DCCOUNT, ZTSTATS_SET);
    s->setClass(ZTSTATS_GEOMETRY, ZTSTATS_ON);
    s->open(ZTSTATS_GEOMETRY | ZTSTATS_FILL);
    ztStats::close(ZTSTATS_GEOMETRY);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST)) << "the fill class is still open";
    glDisable(GL_DEPTH_TEST);
    drawQuads(5);
    ztStats::close(ZTSTATS_FILL);
    EXPECT_EQ(s->fill.w[ZTSF_PIXELS], (float)samples);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(ztGetShadeModel(), ZTSM_GOURAUD);
    s->setClass(ZTSTATS_GEOMETRY, ZTSTATS_OFF);

    // A viewport one pixel wide: the image and the count without an
    // OpenGL error.
    s->setClassMode(ZTSTATS_CLASS_FILL, ZTSTATS_FILL_DCCOUNT | ZTSTATS_FILL_DCPAINT, ZTSTATS_SET);
    s->open(ZTSTATS_FILL);
    glDisable(GL_DEPTH_TEST);
    drawQuads(5);
    glViewport(5, 0, 1, 64);
    ztStats::close(ZTSTATS_FILL);
    EXPECT_NO_GL_ERROR("fill collection of a viewport one pixel wide");
    EXPECT_EQ(s->fill.w[ZTSF_PIXELS], 32.0f) << "one column of one quad, 32 pixels high";
    EXPECT_EQ(readPixel(5, 20).b, table[1][2]) << "the image of depth 1";
    glViewport(0, 0, kWidth, kHeight);

    // A pass that ends without a collection (its class disabled, a fill
    // mode of 0, its object destroyed) gives back what it took too.
    const struct {
        const char *name;
        unsigned int mode;
        std::function<void(ztStats *)> end;
    } endings[] = {
        {"class disabled", ZTSTATS_FILL_DCCOUNT,
         [](ztStats *f) { f->setClass(ZTSTATS_FILL, ZTSTATS_OFF); }},
        {"fill mode 0", 0, [](ztStats *) { ztStats::close(ZTSTATS_FILL); }},
        {"object destroyed", ZTSTATS_FILL_DCCOUNT, [](ztStats *f) { ztMemory::checkDelete(f); }},
    };
    for (const auto &e : endings) {
        ztStats *f = ztNewStats(nullptr);
        f->setClassMode(ZTSTATS_CLASS_FILL, 0xf, ZTSTATS_OFF);
        f->setClassMode(ZTSTATS_CLASS_FILL, e.mode, ZTSTATS_SET);
        f->setClass(ZTSTATS_FILL, ZTSTATS_ON);
        f->open(ZTSTATS_FILL);
        EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST)) << e.name << ": the pass began";
        e.end(f);
        EXPECT_EQ(ztGetCurStats(), nullptr) << e.name;
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST)) << e.name;
        EXPECT_TRUE(glIsEnabled(GL_DITHER)) << e.name;
        EXPECT_EQ(ztGetShadeModel(), ZTSM_GOURAUD) << e.name;
        EXPECT_EQ(ztGetOverride(), override) << e.name;
        EXPECT_NO_GL_ERROR(e.name);
        if (std::string(e.name) != "object destroyed")
            ztMemory::checkDelete(f);
    }

    // One stencil bit: no pass, the values stay as they were.
    ztStats::setHwAttr(ZTSTATS_HW_DC_BITS, 1.0f);
    EXPECT_EQ(ztStats::getHwAttr(ZTSTATS_HW_DC_BITS), 1.0f);
    s->fill.w[ZTSF_PIXELS] = 77.0f;
    s->open(ZTSTATS_FILL);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    drawQuads(2);
    ztStats::close(ZTSTATS_FILL);
    EXPECT_EQ(s->fill.w[ZTSF_PIXELS], 77.0f);
    // Too many bits: a warning, at most 4 and no more than the display has.
    NotifyCapture notes;
    ztStats::setHwAttr(ZTSTATS_HW_DC_BITS, 9.0f);
    EXPECT_TRUE(notes.has("ztStatsHwAttr - request of 9.000000 bits for depth complexity fill too "
                          "large - must <= 4."));
    EXPECT_EQ(ztStats::getHwAttr(ZTSTATS_HW_DC_BITS), 4.0f);
    ztStats::setHwAttr(ZTSTATS_HW_DC_BITS, -2.0f);
    EXPECT_EQ(ztStats::getHwAttr(ZTSTATS_HW_DC_BITS), 0.0f);
    ztMemory::checkDelete(s);
}

// A window without a stencil buffer.
class StatsNoStencilGLTest : public StatsGLTest {
protected:
    StatsNoStencilGLTest() { stencil_ = 0; }
};

// A drawable without stencil bits cannot hold the count: no pass starts,
// nothing is read from a stencil buffer it does not have.
TEST_F(StatsNoStencilGLTest, FillWithoutStencilBitsStartsNoPass)
{
    GLint bits = -1;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    ASSERT_EQ(bits, 0) << "the visual has a stencil buffer";
    ztStats *s = ztNewStats(nullptr);
    s->setClassMode(ZTSTATS_CLASS_FILL, ZTSTATS_FILL_DCCOUNT | ZTSTATS_FILL_DCPAINT, ZTSTATS_SET);
    s->setClass(ZTSTATS_FILL, ZTSTATS_ON);
    ztStats::enableHw(ZTSTATS_FILL);
    s->fill.w[ZTSF_PIXELS] = 77.0f;
    s->fill.w[ZTSF_DEPTH_COMPLEXITY] = 7.0f;
    s->open(ZTSTATS_FILL);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    glClear(GL_COLOR_BUFFER_BIT);
    drawQuads(2);
    ztStats::close(ZTSTATS_FILL);
    EXPECT_NO_GL_ERROR("fill collection without stencil");
    EXPECT_EQ(s->fill.w[ZTSF_PIXELS], 77.0f);
    EXPECT_EQ(s->fill.w[ZTSF_DEPTH_COMPLEXITY], 7.0f);
    EXPECT_EQ(readPixel(10, 20).r, 255) << "no image painted";
    ztMemory::checkDelete(s);
}

/* ---------------- recorded opening ---------------- */

TEST_F(StatsGLTest, RecordedOpenCountsWhenTheListIsReplayed)
{
    ztShadeModel(ZTSM_GOURAUD);
    ztStats *s = ztNewStats(nullptr);
    s->setClass(ZTSTATS_GEOMETRY | ZTSTATS_FILL, ZTSTATS_ON);
    ztDispList *dl = ztNewDList(ZTDL_FLAT, 256, nullptr);
    dl->open();
    EXPECT_EQ(s->open(ZTSTATS_GEOMETRY), 0);
    ztStats::enableHw(ZTSTATS_FILL);
    ztShadeModel(ZTSM_FLAT);
    ztTranslate(1, 2, 3);
    EXPECT_EQ(ztStats::close(ZTSTATS_GEOMETRY), 0);
    ztStats::disableHw(ZTSTATS_FILL);
    dl->close();
    EXPECT_EQ(ztGetCurStats(), nullptr);
    EXPECT_EQ(ztStats::getHwEnable(0xffff), 0u);
    EXPECT_EQ(s->modeCall.w[ZTSM_SHADEMODEL], 0.0f) << "nothing counted while recording";

    // The replay opens, counts and closes.
    ztStats::enableHw(ZTSTATS_FILL);
    dl->draw();
    EXPECT_EQ(ztGetCurStats(), nullptr);
    EXPECT_EQ(ztStats::getHwEnable(0xffff), 0u) << "the recorded disable ran";
    EXPECT_EQ(s->modeCall.w[ZTSM_SHADEMODEL], 1.0f);
    EXPECT_EQ(s->modeChange.w[ZTSM_SHADEMODEL], 1.0f);
    EXPECT_EQ(s->xform.w[ZTSX_TRANSLATES], 1.0f);
    EXPECT_NO_GL_ERROR("replay");
    ztMemory::checkDelete(dl);
    ztMemory::checkDelete(s);
}

/* ---------------- graphics-pipe time stamps ---------------- */

// Writes one instrument record of the marker with tick counts.
void writeRecord(unsigned int *at, unsigned int len, unsigned int marker, unsigned int host,
                 unsigned int xform, unsigned int fill, unsigned int total)
{
    std::fill(at, at + 10, 0u);
    at[0] = 0x817F;
    at[1] = len;
    at[3] = host;
    at[4] = xform;
    at[5] = fill;
    at[6] = total;
    at[8] = marker;
}

TEST_F(StatsGLTest, GraphicsPipeTimeStamps)
{
    NotifyCapture notes;
    {
        // Without the instruments the class is never enabled.
        Features none(0);
        ztStats *s = ztNewStats(nullptr);
        EXPECT_EQ(s->setClass(ZTSTATS_GFXPIPE, ZTSTATS_ON), 0u);
        EXPECT_EQ(ztGfxPipeTimestamp(ZTSTATS_TS_STAGE1), nullptr);
        ztMemory::checkDelete(s);
    }
    Features instruments(ZTGFX_INSTRUMENTS);
    ztStats *s = ztNewStats(nullptr);
    const unsigned int id = (unsigned int)s->qv_getIndex() & 0xffff;
    s->setClassMode(ZTSTATS_CLASS_GFXPIPE, 0x7, ZTSTATS_SET);
    ASSERT_EQ(s->setClass(ZTSTATS_GFXPIPE, ZTSTATS_ON), (unsigned int)ZTSTATS_GFXPIPE);
    ztStats::enableHw(ZTSTATS_GFXPIPE);
    ASSERT_NE(qvInstruments.buffer, nullptr);
    auto rects = [](int n) {
        for (int i = 0; i < n; i++)
            glRectf(-1, -1, 1, 1);
    };

    // A frame: begin, drawing, a stage, more drawing, the swap stamps; the
    // end-of-frame stamp comes with the close. Its times are read when the
    // next frame opens in the same context, a frame late.
    s->open(ZTSTATS_GFXPIPE);
    EXPECT_EQ(ztCurGfxPipeStats, s);
    EXPECT_EQ(ztCurGfxTStampBuf, &s->tstamps);
    EXPECT_EQ(s->getNumGfxPipeTimestamps(), 1) << "the frame-begin stamp";
    EXPECT_EQ(s->tstamps.inFrame, 1);
    rects(40);
    EXPECT_EQ(ztGfxPipeTimestamp(ZTSTATS_TS_STAGE2), &s->tstamps);
    rects(80);
    ztGfxPipeTimestamp(ZTSTATS_TS_SWAP2); // and the flush stamp after it
    EXPECT_EQ(s->getNumGfxPipeTimestamps(), 4);
    EXPECT_EQ(s->tstamps.inFrame, 0);
    glFinish();
    EXPECT_EQ(s->getGfxPipeTimestampStatus(ZTSTATS_TS_STAGE2), ZTSTATS_TS_STAGE2 | id);
    EXPECT_EQ(_ztGetTimestampStatus(ZTSTATS_TS_FRAME_END), 0u) << "not issued yet";
    EXPECT_EQ(ztStats::close(ZTSTATS_GFXPIPE), 0);
    EXPECT_EQ(s->getNumGfxPipeTimestamps(), 5);
    EXPECT_EQ(s->gfxPipe.w[ZTSP_FRAME_TIME], 0.0f) << "nothing read yet";
    EXPECT_NE(qvInstruments.readPos, nullptr);

    // The next frame reads that one, once the pipe has passed its stamps
    // (a swap would wait for them).
    glFinish();
    s->open(ZTSTATS_GFXPIPE);
    rects(10);
    EXPECT_EQ(ztStats::close(ZTSTATS_GFXPIPE), 0);
    EXPECT_NO_GL_ERROR("time stamps");
    const float *p = s->gfxPipe.w;
    const float total = p[ZTSP_TOTAL], frame = p[ZTSP_FRAME_TIME];
    EXPECT_GT(p[ZTSP_BEGIN_TO_STAGE], 0.0f) << "40 rectangles drawn before the stage";
    EXPECT_GT(frame, p[ZTSP_BEGIN_TO_STAGE]) << "80 more after it";
    EXPECT_GE(total, frame) << "the frame end follows the flush";
    EXPECT_LT(total, 10.0f);
    EXPECT_EQ(p[ZTSP_HOST] + p[ZTSP_XFORM] + p[ZTSP_FILL], 0.0f) << "not measured";
    EXPECT_EQ(p[ZTSP_HUNDRED], 100.0f);
    const unsigned int kinds[] = {ZTSTATS_TS_FRAME_BEGIN, ZTSTATS_TS_STAGE2, ZTSTATS_TS_SWAP2,
                                  ZTSTATS_TS_FLUSH, ZTSTATS_TS_FRAME_END};
    float sum = 0;
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(s->tstamps.stamps[i].record[8], kinds[i] | id) << i;
        sum += s->tstamps.stamps[i].total;
    }
    EXPECT_FLOAT_EQ(sum, total);
    EXPECT_EQ(qvInstruments.readPos, nullptr) << "every stamp read";

    // A frame of more stamps than the record holds keeps the first 32.
    s->open(ZTSTATS_GFXPIPE);
    for (int i = 0; i < 40; i++)
        ztGfxPipeTimestamp(ZTSTATS_TS_STAGE1);
    notes.clear();
    ztStats::close(ZTSTATS_GFXPIPE);
    EXPECT_TRUE(notes.has("ztStats::qv_getGfxPipeData - overran timestamp buffer - lost 10 "
                          "stamps. max is 32"));
    glFinish();
    s->open(ZTSTATS_GFXPIPE);
    ztStats::close(ZTSTATS_GFXPIPE);
    EXPECT_EQ(s->tstamps.stamps[31].record[8], ZTSTATS_TS_STAGE1 | id);

    // Records of another object, and hostile record lengths: the walk
    // stays in the buffer and answers 0.
    unsigned int *buf = qvInstruments.buffer;
    writeRecord(buf, 10, 0x10000000 | 0x1234, 9, 9, 9, 9);
    writeRecord(buf + 10, 10, ZTSTATS_TS_FRAME_BEGIN | id, 0, 0, 0, 0);
    qvInstruments.readPos = buf;
    notes.clear();
    EXPECT_EQ(s->qv_walkGfxPipeRecords(id, 1), 1);
    EXPECT_TRUE(notes.has("Skipping stamp for wrong id! id=0x" + [id] {
        char b[16];
        snprintf(b, sizeof b, "%x", id);
        return std::string(b);
    }() + " stamp=0x10001234."));
    for (unsigned int len : {0u, 3u, 1000u, 0xffffffffu}) {
        writeRecord(buf, len, ZTSTATS_TS_FRAME_BEGIN | id, 1, 1, 1, 1);
        qvInstruments.readPos = buf;
        notes.clear();
        EXPECT_EQ(s->qv_walkGfxPipeRecords(id, 2), 0) << "length " << len;
        EXPECT_TRUE(
            notes.has("ztStats::qv_getGfxPipeData - expected 2 stamps and only got back 0!"))
            << "length " << len;
        EXPECT_EQ(qvInstruments.readPos, buf);
    }
    // A collection without stamps collects nothing.
    s->tstamps.numStamps = 0;
    EXPECT_EQ(s->qv_getGfxPipeData(id), 0);
    EXPECT_EQ(s->collectGfxPipe(ZTSTATS_GFXPIPE), 1);
    EXPECT_EQ(s->collectGfxPipe(ZTSTATS_FILL), 0);
    ztMemory::checkDelete(s);
}

} // namespace
