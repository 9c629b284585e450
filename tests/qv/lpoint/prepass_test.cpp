// The light-point pre-pass: every point's size in pixels and alpha factor
// (directional lobe, distance fade, fog, intensity) against the rules
// worked out in lptest.cpp, for a table of settings at a table of ranges;
// single points of known values; the raster callback; the arrays it grows; the
// texture matrices of the texture-based variant; and what it records
// into an open display list.
#include "lptest.h"
#include "geoset/drawtables.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace {

using namespace lptest;
using zttest::NotifyCapture;

// The viewer: turned by 30 degrees about Z, at (10, -20, 5); the set's
// model matrix: turned by 20 degrees about Z, moved by (5, -3, 2).
struct Placement {
    ztMatrix view, model;
    View inModel; // the eye and its direction in model coordinates
};

Placement place()
{
    Placement p;
    const double h = 30 * M_PI / 180, a = 20 * M_PI / 180;
    const double E[3] = {10, -20, 5}, T[3] = {5, -3, 2};
    const double view[4][3] = {{std::cos(h), std::sin(h), 0},
                               {-std::sin(h), std::cos(h), 0},
                               {0, 0, 1},
                               {E[0], E[1], E[2]}};
    const double model[4][3] = {{std::cos(a), std::sin(a), 0},
                                {-std::sin(a), std::cos(a), 0},
                                {0, 0, 1},
                                {T[0], T[1], T[2]}};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 3; c++) {
            p.view.mat[r][c] = (float)view[r][c];
            p.model.mat[r][c] = (float)model[r][c];
        }
        p.view.mat[r][3] = p.model.mat[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    // Model coordinates of a world point q: (q - T) times the transposed
    // rotation; of a world direction: the direction times it.
    auto toModel = [&](const double q[3], bool point) {
        V3 out;
        for (int c = 0; c < 3; c++) {
            double s = 0;
            for (int k = 0; k < 3; k++)
                s += (q[k] - (point ? T[k] : 0)) * model[c][k];
            out[c] = s;
        }
        return out;
    };
    p.inModel.eye = toModel(E, true);
    p.inModel.forward = toModel(view[1], false);
    p.inModel.nearPix = 1236.0;
    return p;
}

void usePlacement(const Placement &p)
{
    _ztViewMat(&p.view);
    _ztModelMat(&p.model);
    _ztNearPixDist(1236.0f);
}

V3 unit(std::mt19937 &rng)
{
    std::normal_distribution<double> g;
    V3 v = {g(rng), g(rng), g(rng)};
    const double l = std::sqrt(dot(v, v));
    return {v[0] / l, v[1] / l, v[2] / l};
}

// Points at the ranges of the table, in directions around the view
// direction, and for each a normal at one of the angles of the table
// from the direction back to the eye.
struct PointTable {
    std::vector<float> coords, normals;
};

PointTable pointsAtRanges(const View &view, std::mt19937 &rng)
{
    const double ranges[] = {0.5, 3, 10, 40, 100, 250, 309, 600, 1000, 3090, 8000};
    const double angles[] = {0, 20, 40, 44, 46, 60, 89, 91, 120, 150, 180};
    PointTable t;
    int k = 0;
    for (double r : ranges) {
        for (int j = 0; j < 3; ++j, ++k) {
            V3 u = unit(rng);
            // In front of the eye: within about 50 degrees of its direction.
            for (int c = 0; c < 3; c++)
                u[c] = view.forward[c] + 0.6 * u[c];
            const double l = std::sqrt(dot(u, u));
            V3 p;
            for (int c = 0; c < 3; c++) {
                u[c] /= l;
                p[c] = view.eye[c] + r * u[c];
                t.coords.push_back((float)p[c]);
            }
            // n = cos(a) (-u) + sin(a) q, q perpendicular to u.
            V3 q = unit(rng);
            const double qu = dot(q, u);
            for (int c = 0; c < 3; c++)
                q[c] -= qu * u[c];
            const double ql = std::sqrt(dot(q, q));
            const double a = angles[k % 11] * M_PI / 180;
            for (int c = 0; c < 3; c++)
                t.normals.push_back((float)(-std::cos(a) * u[c] + std::sin(a) * q[c] / ql));
        }
    }
    return t;
}

struct PointSet {
    drawtest::List coords, normals;
    ztGeoSet *set = nullptr;
    ~PointSet()
    {
        if (set)
            qvDelete(set);
    }
};

// The set of the points, with its normals bound as given, indexed or not.
std::unique_ptr<PointSet> makeSet(const std::vector<float> &coords,
                                  const std::vector<float> &normals, int binding, bool indexed,
                                  std::mt19937 &rng)
{
    auto s = std::make_unique<PointSet>();
    s->coords = drawtest::makeList(coords, 3, indexed, rng);
    s->normals = drawtest::makeList(normals, 3, indexed, rng);
    ztGeoSet *g = ztNewGSet(nullptr);
    s->set = g;
    g->setPrimType(ZTGS_POINTS);
    g->setNumPrims(static_cast<int>(coords.size() / 3));
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, s->coords.ptr(), s->coords.idx());
    if (binding != ZTGS_OFF)
        g->setAttr(ZTGS_NORMAL3, binding, s->normals.ptr(), s->normals.idx());
    return s;
}

class PrePass : public LPointTest {
protected:
    void SetUp() override
    {
        LPointTest::SetUp();
        fog_ = ztNewFog(nullptr);
        fog_->setFogType(ZTFOG_LINEAR);
        fog_->setRange(40.0f, 900.0f);
    }
    void TearDown() override
    {
        ztDisable(ZTEN_FOG);
        qvDelete(fog_);
        LPointTest::TearDown();
    }
    FogModel fogModel() const
    {
        FogModel m;
        m.on = true;
        m.onset = 40;
        m.opaque = 900;
        return m;
    }
    ztFog *fog_ = nullptr;
};

using Configure = std::function<void(ztLPointState *)>;

struct Row {
    const char *name;
    Configure setup;
    int normals;       // binding of the normals
    bool fog = false;  // a fog enabled in the global state
    bool savedFog = false; // the fog enabled outside a geometry state that turns it off
};

TEST_F(PrePass, ValuesFollowTheRulesAtATableOfRanges)
{
    const Placement placement = place();
    usePlacement(placement);
    auto lobe = [](float h, float v, float roll, float falloff, float ambient, int back) {
        return [=](ztLPointState *s) {
            s->setMode(ZTLPS_FOGGING, 0);
            s->setShape(h, v, roll, falloff, ambient);
            s->setMode(ZTLPS_BACKSIDE, back);
        };
    };
    const Row rows[] = {
        {"sizes and fade",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_DIRECTIONALITY, 0);
             s->setMode(ZTLPS_FOGGING, 0);
             s->setMode(ZTLPS_SIZING, 1);
             s->setMode(ZTLPS_FADING, 1);
             s->setVal(ZTLPS_FADE_PIXELS, 2.0f);
             s->setVal(ZTLPS_FADE_SCALE, 0.4f);
             s->setVal(ZTLPS_FADE_FLOOR, 0.1f);
         },
         ZTGS_OFF},
        {"fade with an exponent, other size limits",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_DIRECTIONALITY, 0);
             s->setMode(ZTLPS_FOGGING, 0);
             s->setMode(ZTLPS_SIZING, 2);
             s->setMode(ZTLPS_FADING, 1);
             s->setVal(ZTLPS_REAL_SIZE, 0.6f);
             s->setVal(ZTLPS_MIN_PIXELS, 1.0f);
             s->setVal(ZTLPS_MAX_PIXELS, 9.0f);
             s->setVal(ZTLPS_FADE_PIXELS, 3.0f);
             s->setVal(ZTLPS_FADE_EXPONENT, 1.7f);
             s->setVal(ZTLPS_FADE_SCALE, 0.3f);
         },
         ZTGS_OFF},
        {"fog per point",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_DIRECTIONALITY, 0);
             s->setVal(ZTLPS_FOG_DISTANCE_SCALE, 0.5f);
         },
         ZTGS_OFF, true},
        {"fog on outside a geometry state that turns it off",
         [](ztLPointState *s) { s->setMode(ZTLPS_DIRECTIONALITY, 0); }, ZTGS_OFF, false, true},
        {"circular lobe, ambient behind", lobe(90, 90, 0, 2.0f, 0.1f, 0), ZTGS_PER_VERTEX},
        {"circular lobe, mirrored behind", lobe(100, 100, 0, 0.5f, 0.2f, 1), ZTGS_PER_VERTEX},
        {"circular lobe, back colour behind", lobe(90, 90, 0, 1.0f, 0.0f, 2), ZTGS_PER_PRIM},
        {"circular lobe, one normal for all", lobe(120, 120, 0, 1.0f, 0.25f, 2), ZTGS_OVERALL},
        {"elliptical lobe, sized and fogged along the view",
         [&](ztLPointState *s) {
             lobe(60, 30, 0, 1.5f, 0.1f, 0)(s);
             s->setMode(ZTLPS_SIZING, 1);
             s->setMode(ZTLPS_FOGGING, 1);
         },
         ZTGS_PER_VERTEX, true},
        {"elliptical lobe rolled, straight distances",
         [&](ztLPointState *s) {
             lobe(80, 35, 30, 1.0f, 0.05f, 2)(s);
             s->setMode(ZTLPS_DISTANCE, 1);
         },
         ZTGS_PER_VERTEX},
        {"elliptical lobe rolled, one normal for all", lobe(70, 150, -45, 1.0f, 0.0f, 1),
         ZTGS_OVERALL},
        // (Without the fog there is nothing to do per point.)
        {"front and back, ambient behind, fogged",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_DIRECTIONALITY, 2);
             s->setShape(90, 90, 0, 1, 0.3f);
         },
         ZTGS_PER_VERTEX, true},
        {"front and back, back colour behind",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_DIRECTIONALITY, 2);
             s->setMode(ZTLPS_BACKSIDE, 2);
         },
         ZTGS_PER_VERTEX},
        {"everything at half intensity",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_SIZING, 1);
             s->setMode(ZTLPS_FADING, 1);
             s->setVal(ZTLPS_FADE_PIXELS, 1.5f);
             s->setVal(ZTLPS_INTENSITY, 0.5f);
             s->setShape(90, 90, 0, 1.3f, 0.1f);
         },
         ZTGS_PER_VERTEX, true},
        {"a new state without normals", [](ztLPointState *) {}, ZTGS_OFF, true},
    };
    std::mt19937 rng(112);
    for (const Row &row : rows) {
        for (int indexed = 0; indexed < 2; ++indexed) {
            const std::string name = std::string(row.name) + (indexed ? ", indexed" : "");
            SCOPED_TRACE(name);
            ztLPointState *s = ztNewLPState(nullptr);
            row.setup(s);
            PointTable table = pointsAtRanges(placement.inModel, rng);
            std::vector<float> normals = table.normals;
            if (row.normals == ZTGS_OVERALL)
                normals.resize(3);
            auto set = makeSet(table.coords, normals, row.normals, indexed, rng);
            ztGeoState *off = nullptr;
            if (row.fog || row.savedFog) {
                fog_->apply();
                ztEnable(ZTEN_FOG);
            }
            if (row.savedFog) {
                off = ztNewGState(nullptr);
                off->setMode(ZTSTATE_ENFOG, 0);
                off->apply();
                ASSERT_FALSE(ztCurGState->enFog);
            }
            const int n = set->set->getNumPrims();
            std::vector<float> sizes(n, -7.0f), alphas(n, -7.0f);
            float *ps = sizes.data(), *pa = alphas.data();
            // Arrays of the caller's that are not blocks of the toolkit's
            // cannot be grown: hand it blocks.
            float *bs = static_cast<float *>(ztMemory::malloc(n * sizeof(float)));
            float *ba = static_cast<float *>(ztMemory::malloc(n * sizeof(float)));
            std::copy(sizes.begin(), sizes.end(), bs);
            ps = bs;
            pa = ba;
            ASSERT_EQ(s->qv_pre(set->set, &ps, &pa), 1);
            EXPECT_EQ(ps, bs) << "arrays large enough are kept";
            EXPECT_EQ(pa, ba);
            FogModel fog;
            if (row.fog || row.savedFog)
                fog = fogModel();
            const Values want = modelValues(s, placement.inModel, fog, table.coords,
                                            row.normals == ZTGS_OFF ? std::vector<float>() : normals,
                                            row.normals == ZTGS_OVERALL);
            const bool sizing = s->getMode(ZTLPS_SIZING) != 0;
            int behind = 0;
            for (int i = 0; i < n; ++i) {
                if (sizing)
                    EXPECT_NEAR(ps[i], want.sizes[i], 1e-4 * want.sizes[i]) << "size of point " << i;
                else
                    EXPECT_EQ(ps[i], -7.0f) << "no size for point " << i;
                EXPECT_NEAR(pa[i], want.alphas[i], 3e-4) << "alpha of point " << i;
                behind += want.alphas[i] < 0;
            }
            if (row.savedFog)
                ztFlushState();
            ztDisable(ZTEN_FOG);
            if (off)
                qvDelete(off);
            qvDelete(bs);
            qvDelete(ba);
            qvDelete(s);
        }
    }
}

// Single points whose values are known by hand: each a state, a point and
// what it gives.
TEST_F(PrePass, SinglePointsOfKnownValues)
{
    ztMatrix ident;
    ident.makeIdent();
    _ztViewMat(&ident); // the eye at the origin, looking along +Y
    _ztModelMat(&ident);
    _ztNearPixDist(1236.0f);
    struct Example {
        const char *name;
        Configure setup;
        V3 point;
        V3 normal; // (0, 0, 0): no normals
        int answer;
        float size, alpha; // NaN: not written
    };
    const float none = std::nanf("");
    const Example examples[] = {
        {"a new state without normals and fog", [](ztLPointState *) {}, {0, 50, 0}, {0, 0, 0}, 1,
         none, 1.0f},
        {"size at 100 units", [](ztLPointState *s) { s->setMode(ZTLPS_SIZING, 1); }, {0, 100, 0},
         {0, 0, 0}, 1, 3.09f, 1.0f},
        {"fade of a point of 0.1 pixels",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_FADING, 1);
             s->setMode(ZTLPS_DIRECTIONALITY, 0);
         },
         {0, 0.25f * 1236.0f / 0.1f, 0}, {0, 0, 0}, 1, none, 0.85f},
        {"fade of a point of 0.1 pixels down to its floor",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_FADING, 1);
             s->setMode(ZTLPS_DIRECTIONALITY, 0);
             s->setVal(ZTLPS_FADE_SCALE, 10.0f);
             s->setVal(ZTLPS_FADE_FLOOR, 0.3f);
         },
         {0, 0.25f * 1236.0f / 0.1f, 0}, {0, 0, 0}, 1, none, 0.3f},
        {"on the lobe's axis", [](ztLPointState *s) { s->setShape(90, 90, 0, 1, 0.3f); },
         {0, 50, 0}, {0, -1, 0}, 1, none, 1.0f},
        {"60 degrees off the axis", [](ztLPointState *s) { s->setShape(90, 90, 0, 1, 0.3f); },
         {0, 50, 0}, {std::sin(M_PI / 3), -std::cos(M_PI / 3), 0}, 1, none, 0.3f},
        {"behind a lobe with a back colour",
         [](ztLPointState *s) { s->setMode(ZTLPS_BACKSIDE, 2); }, {0, 50, 0},
         {std::sin(0.2), std::cos(0.2), 0}, 1, none,
         -(float)((std::cos(0.2) - std::sqrt(0.5)) / (1 - std::sqrt(0.5)))},
        {"behind a front/back light, ambient behind",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_DIRECTIONALITY, 2);
             s->setMode(ZTLPS_FOGGING, 0);
             s->setShape(90, 90, 0, 1, 0.3f);
         },
         {0, 50, 0}, {0, 1, 0}, 1, none, 0.3f},
        {"straight behind a lobe with a back colour",
         [](ztLPointState *s) { s->setMode(ZTLPS_BACKSIDE, 2); }, {0, 50, 0}, {0, 1, 0}, 1, none,
         -1.0f},
        // A point at the eye: as large as allowed, seen side-on (the
        // lobe's ambient); with no size of its own, the smallest size.
        {"a lobed point at the eye",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_SIZING, 1);
             s->setShape(90, 90, 0, 1, 0.3f);
         },
         {0, 0, 0}, {0, -1, 0}, 1, 4.0f, 0.3f},
        {"a point of no size at the eye",
         [](ztLPointState *s) {
             s->setMode(ZTLPS_SIZING, 1);
             s->setVal(ZTLPS_REAL_SIZE, 0);
         },
         {0, 0, 0}, {0, 0, 0}, 1, 0.25f, 1.0f},
        {"intensity 0", [](ztLPointState *s) { s->setVal(ZTLPS_INTENSITY, 0); }, {0, 50, 0},
         {0, 0, 0}, 0, none, none},
        {"a spread of 0", [](ztLPointState *s) { s->setShape(0, 90, 0, 1, 0); }, {0, 50, 0},
         {0, 0, 0}, 0, none, none},
        {"nothing per point", [](ztLPointState *s) {
             s->setMode(ZTLPS_DIRECTIONALITY, 0);
             s->setMode(ZTLPS_FOGGING, 0);
         },
         {0, 50, 0}, {0, 0, 0}, 0, none, none},
    };
    for (const Example &e : examples) {
        SCOPED_TRACE(e.name);
        ztLPointState *s = ztNewLPState(nullptr);
        e.setup(s);
        const std::vector<float> coords = {(float)e.point[0], (float)e.point[1], (float)e.point[2]};
        const bool normal = e.normal[0] != 0 || e.normal[1] != 0 || e.normal[2] != 0;
        const std::vector<float> normals = {(float)e.normal[0], (float)e.normal[1],
                                            (float)e.normal[2]};
        std::mt19937 rng(1);
        auto set = makeSet(coords, normals, normal ? ZTGS_PER_VERTEX : ZTGS_OFF, false, rng);
        float *sizes = static_cast<float *>(ztMemory::malloc(sizeof(float)));
        float *alphas = static_cast<float *>(ztMemory::malloc(sizeof(float)));
        *sizes = *alphas = none;
        EXPECT_EQ(s->qv_pre(set->set, &sizes, &alphas), e.answer);
        if (std::isnan(e.size))
            EXPECT_TRUE(std::isnan(*sizes)) << *sizes;
        else
            EXPECT_NEAR(*sizes, e.size, 1e-3f);
        if (std::isnan(e.alpha))
            EXPECT_TRUE(std::isnan(*alphas)) << *alphas;
        else
            EXPECT_NEAR(*alphas, e.alpha, 1e-4f);
        qvDelete(sizes);
        qvDelete(alphas);
        qvDelete(s);
    }

    // In the fog, a point takes the visibility of the fog table's entry
    // below its place in the table (here 1000.7 entries past the onset).
    fog_->apply();
    ztEnable(ZTEN_FOG);
    const double fd = 40 + 1000.7 * (900 - 40) / 4095.0;
    const std::vector<float> coords = {0, (float)(fd / 0.25), 0};
    std::mt19937 rng(2);
    auto set = makeSet(coords, {}, ZTGS_OFF, false, rng);
    ztLPointState *s = ztNewLPState(nullptr);
    float *sizes = nullptr, *alphas = nullptr;
    ASSERT_EQ(s->qv_pre(set->set, &sizes, &alphas), 1);
    EXPECT_EQ(*alphas, fog_->table[1000]);
    EXPECT_NE(fog_->table[1000], fog_->table[1001]);
    qvDelete(sizes);
    qvDelete(alphas);
    qvDelete(s);
}

// Four points straight ahead of an eye at the origin looking along +Y.
struct Ahead {
    std::vector<float> coords = {0, 10, 0, 1, 40, 0, -2, 150, 1, 0, 600, -3};
    std::vector<float> normals = {0, -1, 0, 0, -1, 0, 0.6f, -0.8f, 0, 0, 1, 0};
};

void lookAlongY()
{
    ztMatrix ident;
    ident.makeIdent();
    _ztViewMat(&ident);
    _ztModelMat(&ident);
    _ztNearPixDist(1236.0f);
}

// Lobes at the edges of their frames: a rolled elliptical lobe about
// normals straight up and straight down (the frame's fixed axes), and a
// flat lobe seen from exactly within its plane (its ambient).
TEST_F(PrePass, LobesAtTheEdgesOfTheirFrames)
{
    lookAlongY();
    struct Edge {
        const char *name;
        float h, v, roll;
        std::vector<float> coords, normals;
    };
    const Edge edges[] = {
        {"rolled, normals up and down", 100, 30, 35,
         {3, 50, -400, 10, 40, -300, -4, 60, 500, -8, 45, 350},
         {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, -1}},
        {"flat, seen within its plane", 180, 50, 0, {0, 50, 0}, {1, 0, 0}},
    };
    for (const Edge &e : edges) {
        SCOPED_TRACE(e.name);
        ztLPointState *s = ztNewLPState(nullptr);
        s->setShape(e.h, e.v, e.roll, 1, 0.2f);
        s->setMode(ZTLPS_BACKSIDE, 2);
        std::mt19937 rng(7);
        auto set = makeSet(e.coords, e.normals, ZTGS_PER_VERTEX, false, rng);
        float *sizes = nullptr, *alphas = nullptr;
        ASSERT_EQ(s->qv_pre(set->set, &sizes, &alphas), 1);
        const Values want = modelValues(s, {{0, 0, 0}, {0, 1, 0}, 1236.0}, FogModel(), e.coords,
                                        e.normals, false);
        for (size_t i = 0; i < want.alphas.size(); ++i)
            EXPECT_NEAR(alphas[i], want.alphas[i], 1e-4) << "point " << i;
        qvDelete(sizes);
        qvDelete(alphas);
        qvDelete(s);
    }
}

// The raster callback: in place of the state's own work (hook 1) or after
// it (hook 2), with the record of the state, the set, its data and the two
// arrays, and with the fog enable answering for light points meanwhile.
TEST_F(PrePass, RasterCallbackReplacesOrFollowsTheWork)
{
    lookAlongY();
    const Ahead ahead;
    std::mt19937 rng(3);
    auto set = makeSet(ahead.coords, ahead.normals, ZTGS_PER_VERTEX, false, rng);
    ztGeoSet *g = set->set;
    // Fog on outside a geometry state that turns it off.
    fog_->apply();
    ztEnable(ZTEN_FOG);
    ztGeoState *off = ztNewGState(nullptr);
    off->setMode(ZTSTATE_ENFOG, 0);
    off->apply();
    ASSERT_EQ(ztGetEnable(ZTEN_FOG), 0);

    int data = 0;
    for (int hook = 0; hook <= 2; ++hook) {
        SCOPED_TRACE("hook " + std::to_string(hook));
        ztLPointState *s = ztNewLPState(nullptr);
        s->setMode(ZTLPS_SIZING, 1);
        s->setMode(ZTLPS_HOOK, hook);
        s->setRasterFunc(fillFromCase, &data);
        RasterCase rc;
        rc.sizes = {5, 6, 7, 8};
        rc.alphas = {0.1f, -0.2f, 0.3f, -0.4f};
        gRasterCase = &rc;
        float *sizes = nullptr, *alphas = nullptr;
        ASSERT_EQ(s->qv_pre(g, &sizes, &alphas), 1);
        const Values want = modelValues(s, {{0, 0, 0}, {0, 1, 0}, 1236.0}, fogModel(),
                                        ahead.coords, ahead.normals, false);
        EXPECT_EQ(rc.calls, hook == 0 ? 0 : 1);
        EXPECT_EQ(ztGetEnable(ZTEN_FOG), 0) << "the fog enable after the call";
        if (hook != 0) {
            EXPECT_EQ(rc.last.lpstate, s);
            EXPECT_EQ(rc.last.gset, g);
            EXPECT_EQ(rc.last.data, &data);
            EXPECT_EQ(rc.last.sizes, sizes);
            EXPECT_EQ(rc.last.alphas, alphas);
            EXPECT_EQ(rc.fogEnable, 1) << "the fog enable during the call";
        }
        for (int i = 0; i < 4; ++i) {
            if (hook == 0) {
                EXPECT_NEAR(sizes[i], want.sizes[i], 1e-4 * want.sizes[i]);
                EXPECT_NEAR(alphas[i], want.alphas[i], 3e-4);
            } else {
                EXPECT_EQ(sizes[i], rc.sizes[i]);
                EXPECT_EQ(alphas[i], rc.alphas[i]);
            }
            if (hook == 2) { // the callback found the state's own values
                EXPECT_NEAR(rc.seenSizes[i], want.sizes[i], 1e-4 * want.sizes[i]);
                EXPECT_NEAR(rc.seenAlphas[i], want.alphas[i], 3e-4);
            }
        }
        // A hook without a callback: the state's own work.
        s->setRasterFunc(nullptr, nullptr);
        ASSERT_EQ(s->qv_pre(g, &sizes, &alphas), 1);
        EXPECT_EQ(rc.calls, hook == 0 ? 0 : 1);
        EXPECT_NEAR(alphas[1], want.alphas[1], 3e-4);
        qvDelete(sizes);
        qvDelete(alphas);
        qvDelete(s);
    }
    ztFlushState();
    qvDelete(off);
}

// The arrays: allocated when NULL, grown when a set has more points,
// never shrunk; a set without points still gets arrays; the detour uses
// the process-wide pair.
TEST_F(PrePass, ArraysAreGrownAndKept)
{
    lookAlongY();
    ztLPointState *s = ztNewLPState(nullptr);
    s->setMode(ZTLPS_SIZING, 1);
    std::mt19937 rng(4);
    float *sizes = nullptr, *alphas = nullptr;
    const int counts[] = {3, 10, 2, 0, 40};
    size_t capacity = 0;
    float *kept = nullptr;
    for (int n : counts) {
        SCOPED_TRACE(std::to_string(n) + " points");
        std::vector<float> coords;
        for (int i = 0; i < n; ++i)
            coords.insert(coords.end(), {(float)i, 20.0f + 10 * i, 0.0f});
        auto set = makeSet(coords.empty() ? std::vector<float>{0, 1, 0} : coords, {}, ZTGS_OFF,
                           false, rng);
        set->set->setNumPrims(n);
        ASSERT_EQ(s->qv_pre(set->set, &sizes, &alphas), 1);
        ASSERT_NE(sizes, nullptr);
        ASSERT_NE(alphas, nullptr);
        const size_t need = std::max(n, 1) * sizeof(float);
        EXPECT_GE(ztMemory::getSize(sizes), need);
        EXPECT_GE(ztMemory::getSize(alphas), need);
        if (need <= capacity) {
            EXPECT_EQ(sizes, kept) << "kept while large enough";
        }
        capacity = std::max<size_t>(capacity, ztMemory::getSize(sizes));
        kept = sizes;
        if (n > 0) {
            const float want = 0.25f * 1236.0f / std::sqrt((n - 1.0f) * (n - 1.0f) +
                                                           (20.0f + 10 * (n - 1)) * (20.0f + 10 * (n - 1)));
            EXPECT_NEAR(sizes[n - 1], std::min(std::max(want, 0.25f), 4.0f), 1e-4f);
        }
    }
    qvDelete(sizes);
    qvDelete(alphas);

    // No coordinates: nothing to work out.
    ztGeoSet *bare = ztNewGSet(nullptr);
    bare->setNumPrims(2);
    EXPECT_EQ(s->qv_pre(bare, &sizes, &alphas), 0);
    qvDelete(bare);
    qvDelete(s);
}

// The texture-based variant loads a texture matrix of its own, mapping the
// eye distance to the range texture's coordinates; the post-pass gives
// back the matrix OpenGL held before (not the state's own copy, which
// need not be the one loaded), once. Not with a display list recording.
TEST_F(PrePass, TextureModesLoadTheirTextureMatrix)
{
    lookAlongY();
    _ztNearPixDist(2 * ZTLPS_PIXEL_DISTANCE); // b = 2
    ztMatrix own;
    own.makeIdent();
    own.mat[3][0] = 0.25f;
    own.mat[1][1] = 3.0f;
    _ztTexMat(&own);
    const float before[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
    auto texMatrix = [] {
        std::array<float, 16> m;
        glGetFloatv(GL_TEXTURE_MATRIX, m.data());
        return m;
    };
    auto integer = [](GLenum e) {
        GLint v = 0;
        glGetIntegerv(e, &v);
        return v;
    };
    auto loadBefore = [&] {
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(before);
        glMatrixMode(GL_MODELVIEW);
    };
    const float span = 1.0f / (900.0f - 40.0f);
    struct Case {
        const char *name;
        int fading, fogging;
        bool fog;
        float m[4][4];
        float nearPix = 2 * ZTLPS_PIXEL_DISTANCE; // b = 2
        float opaque = 900.0f;
    };
    // Degenerate settings keep the matrix finite: a near-pixel distance
    // of 0 puts every point at the fade's far end, a fog whose onset is its
    // opaque distance leaves its coordinate at 0.
    const Case cases[] = {
        {"fog", 0, 2, true, {{-0.25f * span, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-40 * span, 0, 0, 1}}},
        {"fog without a fog", 0, 2, false, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"fade", 2, 0, false, {{-0.5f / 2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-0.5f * 30, 0, 0, 1}}},
        {"fade and fog", 2, 2, true,
         {{-0.25f * span, 0, 0, 0}, {0, -0.5f / 2, 0, 0}, {0, 0, 1, 0}, {-40 * span, -0.5f * 30, 0, 1}}},
        {"fade at a near-pixel distance of 0", 2, 0, false,
         {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}}, 0.0f},
        {"fog from onset to onset", 0, 2, true,
         {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 2 * ZTLPS_PIXEL_DISTANCE, 40.0f},
        {"fade and fog, both degenerate", 2, 2, true,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}}, 0.0f, 40.0f},
    };
    const Ahead ahead;
    std::mt19937 rng(5);
    auto set = makeSet(ahead.coords, {}, ZTGS_OFF, false, rng);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ztLPointState *s = ztNewLPState(nullptr);
        s->setMode(ZTLPS_DIRECTIONALITY, 0);
        s->setMode(ZTLPS_FADING, c.fading);
        s->setMode(ZTLPS_FOGGING, c.fogging);
        s->fadeTexStart = 30.0f;
        s->fadeTexScale = 0.5f;
        _ztNearPixDist(c.nearPix);
        fog_->setRange(40.0f, c.opaque);
        if (c.fog) {
            fog_->apply();
            ztEnable(ZTEN_FOG);
        }
        loadBefore();
        // No per-point work: the plain routines draw, with the matrix.
        EXPECT_EQ(s->qv_pre(set->set, nullptr, nullptr), 0);
        const auto got = texMatrix();
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[4 * r + k], c.m[r][k], 1e-6f) << r << "," << k;
        EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
        s->qv_post(set->set);
        std::array<float, 16> held;
        std::copy(before, before + 16, held.begin());
        EXPECT_EQ(texMatrix(), held);
        EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
        EXPECT_EQ(integer(GL_TEXTURE_STACK_DEPTH), 1);
        s->qv_post(set->set);
        EXPECT_EQ(texMatrix(), held) << "given back once";
        EXPECT_EQ(integer(GL_TEXTURE_STACK_DEPTH), 1);

        // With a list recording: declined, nothing recorded, GL untouched.
        loadBefore();
        ztDispList *dl = ztNewDList(ZTDL_FLAT, 64, nullptr);
        dl->open();
        EXPECT_EQ(s->qv_pre(set->set, nullptr, nullptr), 0);
        ztDispList::close();
        EXPECT_TRUE(cellsOf(dl).empty());
        s->qv_post(set->set);
        EXPECT_EQ(texMatrix()[0], 2.0f);
        qvDelete(dl);

        // A declined pre-pass leaves no texture matrix to put back.
        s->setVal(ZTLPS_INTENSITY, 0);
        EXPECT_EQ(s->qv_pre(set->set, nullptr, nullptr), 0);
        s->qv_post(set->set);
        EXPECT_EQ(texMatrix()[0], 2.0f);
        ztDisable(ZTEN_FOG);
        qvDelete(s);
        EXPECT_NO_GL_ERROR(c.name);
    }
}

// With a display list recording, the values go into the list's scratch
// memory and a RASTER command records the set with them; replayed, it
// hands the raster routines those arrays.
TEST_F(PrePass, RecordedIntoAnOpenList)
{
    lookAlongY();
    const Ahead ahead;
    std::mt19937 rng(6);
    auto set = makeSet(ahead.coords, ahead.normals, ZTGS_PER_VERTEX, false, rng);
    ztGeoSet *g = set->set;
    ztLPointState *s = ztNewLPState(nullptr);
    s->setMode(ZTLPS_SIZING, 1);
    s->setMode(ZTLPS_BACKSIDE, 2);
    s->apply();
    const Values want = modelValues(s, {{0, 0, 0}, {0, 1, 0}, 1236.0}, FogModel(), ahead.coords,
                                    ahead.normals, false);
    for (int hook = 0; hook < 2; ++hook) {
        SCOPED_TRACE(hook ? "with the raster callback instead" : "its own values");
        RasterCase rc;
        rc.sizes = {1, 2, 3, 4};
        rc.alphas = {1, 0.5f, -0.5f, 0};
        gRasterCase = &rc;
        s->setMode(ZTLPS_HOOK, hook);
        s->setRasterFunc(fillFromCase, nullptr);
        ztDispList *dl = ztNewDList(ZTDL_FLAT, 512, nullptr);
        dl->open();
        ASSERT_EQ(s->qv_pre(g, nullptr, nullptr), 1);
        ztDispList::close();
        const auto tokens = cellsOf(dl);
        ASSERT_EQ(tokens.size(), 1u);
        ASSERT_EQ(tokens[0].size(), 4u);
        EXPECT_EQ(tokens[0][0], (uint64_t)DL_RASTER);
        EXPECT_EQ(tokens[0][1], (uint64_t)(uintptr_t)g);
        const float *sizes = reinterpret_cast<const float *>(tokens[0][2]);
        const float *alphas = reinterpret_cast<const float *>(tokens[0][3]);
        EXPECT_NE(sizes, _ztLPointSizes);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(sizes[i], hook ? rc.sizes[i] : want.sizes[i], 1e-4 * want.sizes[i]);
            EXPECT_NEAR(alphas[i], hook ? rc.alphas[i] : want.alphas[i], 3e-4);
        }
        _ztLPointRasterSizes = _ztLPointRasterAlphaFactors = nullptr;
        dl->draw();
        EXPECT_EQ(_ztLPointRasterSizes, sizes);
        EXPECT_EQ(_ztLPointRasterAlphaFactors, alphas);
        EXPECT_NO_GL_ERROR("the replayed raster command");
        qvDelete(dl);
    }
    qvDelete(s);
}

} // namespace
