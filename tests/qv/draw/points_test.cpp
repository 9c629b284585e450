// The point routines draw exactly the points their set describes: plain
// points, light points (reached through the point routine's detour) and
// raster points, for every binding of colours, normals and texture
// coordinates, indexed and not, give the pixels of plain OpenGL points of
// the sizes and colours worked out here from the per-point sizes, alpha
// factors, runs and back colour.
#include "drawfixture.h"
#include "geoset/drawtables.h"

#include <ztGeoState.h>
#include <ztLPointState.h>
#include <ztModes.h>
#include <ztState.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace drawtest;

const float kPixScale = 1.5f;
const float kSetSize = 2.0f;
const float kStartSize = 1.0f; // GL's point size before each draw
const float kBack[4] = {0.1f, 0.3f, 0.9f, 0.8f};
const float kStep = 0.5f;

enum Family { PLAIN, LIGHT, RASTER };
const char *const kFamilyNames[] = {"POINTS", "LIGHT_POINTS", "RASTER_POINTS"};

// The points of a case: logical lists (element i of a per-point list goes
// with point i), the per-point sizes and alpha factors.
struct Points {
    int n = 0;
    int color = ZTGS_OFF, normal = ZTGS_OFF;
    bool tex = false;
    std::vector<float> coords, colors, normals, texCoords, sizes, alphas;
};

float uniform(std::mt19937 &rng, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// Sizes that open and join runs in every way: within the step of the run's
// first size, beyond it, drifting past it, zero and negative sizes, and a
// size that is not a number.
const float kSizes[] = {2.0f, 2.25f, 2.5f, 3.0f, 1.0f, 1.25f, 1.5f, 1.75f, 3.0f, 1.0f,
                        3.0f, 1.0f,  0.0f, 4.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                        2.6f, 5.0f};
const float kAlphas[] = {0.5f, -0.5f, 0.0f, 1.0f, -1.0f, 0.25f, 0.8f, -0.3f, 1.0f};

Points makePoints(int color, int normal, bool tex, std::mt19937 &rng)
{
    Points p;
    p.n = static_cast<int>(sizeof kSizes / sizeof kSizes[0]);
    p.color = color;
    p.normal = normal;
    p.tex = tex;
    // Distinct cells of an 8 x 8 grid of 8-pixel cells, one point in the
    // middle of each, so that no two points touch.
    std::vector<int> cells(64);
    for (int i = 0; i < 64; ++i)
        cells[i] = i;
    std::shuffle(cells.begin(), cells.end(), rng);
    for (int i = 0; i < p.n; ++i) {
        const float x = (cells[i] % 8) * 8 + 4.5f, y = (cells[i] / 8) * 8 + 4.5f;
        p.coords.insert(p.coords.end(), {x / 32.0f - 1.0f, y / 32.0f - 1.0f, 0.0f});
        p.sizes.push_back(kSizes[i]);
        p.alphas.push_back(kAlphas[i % (sizeof kAlphas / sizeof kAlphas[0])]);
    }
    auto count = [&](int binding) {
        return binding == ZTGS_OFF ? 0 : binding == ZTGS_OVERALL ? 1 : p.n;
    };
    for (int i = count(color); i > 0; --i)
        p.colors.insert(p.colors.end(), {uniform(rng, 0.2f, 1.0f), uniform(rng, 0.2f, 1.0f),
                                         uniform(rng, 0.2f, 1.0f), uniform(rng, 0.4f, 1.0f)});
    for (int i = count(normal); i > 0; --i) {
        float x = uniform(rng, -0.7f, 0.7f), y = uniform(rng, -0.7f, 0.7f), z = 1.0f;
        const float l = std::sqrt(x * x + y * y + z * z);
        p.normals.insert(p.normals.end(), {x / l, y / l, z / l});
    }
    if (tex)
        for (int i = 0; i < p.n; ++i)
            p.texCoords.insert(p.texCoords.end(), {uniform(rng, 0.0f, 1.0f), uniform(rng, 0.0f, 1.0f)});
    return p;
}

// The set of the points, through the scenes' set maker.
std::unique_ptr<SceneSet> makePointSet(const Points &p, bool indexed, std::mt19937 &rng)
{
    Scene scene;
    scene.shape = {ZTGS_POINTS, p.n, {}};
    scene.color = p.color;
    scene.normal = p.normal;
    scene.tex = p.tex;
    scene.coords = p.coords;
    scene.colors = p.colors;
    scene.normals = p.normals;
    scene.texCoords = p.texCoords;
    auto s = makeSet(scene, indexed, rng);
    s->set->setPntSize(kSetSize);
    return s;
}

// How a light-point state draws: per-point sizes or the set's size, and
// alpha factors applied to colours or not.
struct Config {
    bool sizing, alpha;
};

// The light-point state of a configuration: its flags come from its own
// settings (sizes from sizing; alpha factors from an intensity below 1).
ztLPointState *makeState(const Config &c)
{
    ztLPointState *L = ztNewLPState(nullptr);
    L->setMode(ZTLPS_DIRECTIONALITY, 0);
    L->setMode(ZTLPS_FOGGING, 0);
    L->setMode(ZTLPS_SIZING, c.sizing ? 1 : 0);
    L->setVal(ZTLPS_INTENSITY, c.alpha ? 0.9f : 1.0f);
    L->setVal(ZTLPS_SIZE_STEP, kStep);
    L->setBackColor(kBack[0], kBack[1], kBack[2], kBack[3]);
    return L;
}

// The raster callback of the light-point cases: the case's own sizes and
// factors stand for the state's computation.
const Points *gPoints = nullptr;
void fillArrays(ztRasterData *rd)
{
    for (int i = 0; i < gPoints->n; ++i) {
        rd->sizes[i] = gPoints->sizes[i];
        rd->alphas[i] = gPoints->alphas[i];
    }
}

class PointDraw : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        _ztPixScale(kPixScale);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    // The points as plain OpenGL draws them: each at the size and in the
    // colour worked out here.
    void drawReference(const Points &p, Family fam, const Config &c)
    {
        const bool light = fam != PLAIN;
        const bool runs = light && c.sizing;
        const bool treat = light && c.alpha && p.color != ZTGS_OFF;
        float glSize = kStartSize;
        float runSize = 0.0f;
        for (int i = 0; i < p.n; ++i) {
            if (!runs) {
                glSize = kSetSize * kPixScale;
            } else if (i == 0 || std::fabs(p.sizes[i] - runSize) > kStep) {
                runSize = p.sizes[i];
                if (runSize > 0.0f)
                    glSize = runSize * kPixScale;
            }
            glPointSize(glSize);
            glBegin(GL_POINTS);
            if (p.color != ZTGS_OFF) {
                const int k = p.color == ZTGS_OVERALL ? 0 : i;
                const float *col = &p.colors[4 * k];
                float out[4] = {col[0], col[1], col[2], col[3]};
                if (treat) {
                    const float f = p.alphas[k];
                    if (f >= 0.0f) {
                        out[3] = col[3] * f;
                    } else {
                        for (int j = 0; j < 3; ++j)
                            out[j] = kBack[j];
                        out[3] = kBack[3] * -f;
                    }
                }
                glColor4fv(out);
            }
            if (p.normal != ZTGS_OFF)
                glNormal3fv(&p.normals[3 * (p.normal == ZTGS_OVERALL ? 0 : i)]);
            if (p.tex)
                glTexCoord2fv(&p.texCoords[2 * i]);
            glVertex3fv(&p.coords[3 * i]);
            glEnd();
        }
    }
};

TEST_F(PointDraw, EveryFamilyAndBindingDrawsItsPoints)
{
    const Config configs[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    std::mt19937 rng(29);
    int cases = 0;
    for (int fam = PLAIN; fam <= RASTER; ++fam) {
        for (const Config &config : configs) {
            // Plain points take no light-point state.
            if (fam == PLAIN && !(config.sizing && config.alpha))
                continue;
            for (int indexed = 0; indexed < 2; ++indexed) {
                for (int c = 0; c < 4; ++c) {
                    for (int n = 0; n < 4; ++n) {
                        for (int t = 0; t < 2; ++t) {
                            // The light-point state does no per-point work
                            // without sizes or factors: plain points.
                            const bool plain = fam == PLAIN ||
                                               (fam == LIGHT && !config.sizing && !config.alpha);
                            const std::string name =
                                std::string(kFamilyNames[fam]) + " " +
                                (config.sizing ? "sizes " : "") + (config.alpha ? "alphas " : "") +
                                routineName(indexed, "POINTS", c, n, t);
                            SCOPED_TRACE(name);
                            const Points points = makePoints(c, n, t, rng);
                            auto s = makePointSet(points, indexed, rng);
                            ztGeoSet *g = s->set;
                            const int slot = slotOf(indexed, c, n, t);
                            ASSERT_EQ(g->drawIndex, slot);
                            ASSERT_STREQ(_qvDrawRoutineName(nonWFDrawFuncs[slot]),
                                         routineName(indexed, "POINTS", c, n, t).c_str());
                            ASSERT_EQ(WFDrawFuncs[slot], nonWFDrawFuncs[slot]);

                            ztLPointState *L = nullptr;
                            if (fam != PLAIN) {
                                L = makeState(config);
                                L->setMode(ZTLPS_HOOK, 1);
                                L->setRasterFunc(fillArrays, nullptr);
                                L->qv_apply();
                                if (fam == LIGHT)
                                    ztEnable(ZTEN_LPOINTSTATE);
                            }
                            gPoints = &points;
                            resetState(n != ZTGS_OFF, t);
                            glPointSize(kStartSize);
                            const auto got = drawn([&] {
                                if (fam == RASTER) {
                                    float *sizes = const_cast<float *>(points.sizes.data());
                                    float *alphas = const_cast<float *>(points.alphas.data());
                                    g->qv_drawRaster(sizes, alphas);
                                } else {
                                    drawThroughTable(g);
                                }
                            });
                            EXPECT_NO_GL_ERROR(name);
                            ztDisable(ZTEN_LPOINTSTATE);
                            if (L)
                                ztMemory::checkDelete(L);
                            EXPECT_EQ(ztCurGState->lpState, nullptr);

                            resetState(n != ZTGS_OFF, t);
                            glPointSize(kStartSize);
                            const auto want = drawn([&] {
                                drawReference(points, plain ? PLAIN : Family(fam), config);
                            });
                            EXPECT_GT(litPixels(want), 20) << "the reference draws little";
                            EXPECT_EQ(differingPixels(got, want), 0);
                            ++cases;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(cases, (1 + 4 + 4) * 64);
}

} // namespace
