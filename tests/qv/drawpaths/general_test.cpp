// The general routine: the colour table stands in for a set's colours
// only when it holds every colour the set reads; the pass filter keeps or
// drops sets by the global state; the highlight marker and a set of its
// own that needs the general routine draw their base geometry.
#include "pathfixture.h"

#include "geoset/drawindex.h"
#include "geoset/drawtables.h"
#include "support/notifycapture.h"

#include <ztColortable.h>
#include <ztDispList.h>
#include <ztLightModel.h>
#include <ztMaterial.h>
#include <ztModes.h>
#include <ztTexEnv.h>
#include <ztTexture.h>

#include <string>

namespace {

using namespace drawtest;
using namespace pathtest;
using zttest::NotifyCapture;

// A draw test can stop at a failed ASSERT with a filter still set, so the reset belongs in the
// fixture and not at the end of each test.
class General : public PathTest {
protected:
    void TearDown() override
    {
        // The mask is static to ztGeoSet, so every set shares it. Left on, it could drop the sets
        // of the next test before they reach the window.
        ztGeoSet::qv_setPassFilter(0);
        PathTest::TearDown();
    }
};

// Six triangles whose colours are reached through an index list that
// names colours 0..maxIndex.
struct IndexedColours {
    static constexpr int kVerts = 18;
    std::vector<float> coords, own;
    std::vector<unsigned short> coordIndex, colorIndex;
    ztGeoSet *set = nullptr;

    // The own list is sized for both ways of reading it: with maxIndex 9 the indexed set names ten
    // colours, but the list still has 18, one for each vertex. In order, both index lists exist
    // but the set is given null in their place.
    IndexedColours(int maxIndex, bool indexed)
    {
        // The fixed seed gives two objects built with the same arguments the same coordinates.
        // Their frames can then differ only through the colours, which the test below relies on.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(-0.95f, 0.95f);
        for (int k = 0; k < kVerts; ++k) {
            coords.insert(coords.end(), {pos(rng), pos(rng), 0.0f});
            coordIndex.push_back(static_cast<unsigned short>(k));
            colorIndex.push_back(static_cast<unsigned short>(k * 7 % (maxIndex + 1)));
        }
        // The highest index has to be read for certain, since the test is about a table that lacks
        // just that one. For maxIndex 9 the step of 7 already ends on 17 * 7 % 10 = 9; for other
        // values it may not.
        colorIndex.back() = static_cast<unsigned short>(maxIndex);
        // The set's own colours: a grey the table's colours never are.
        own.assign(4 * static_cast<size_t>(std::max(maxIndex + 1, kVerts)), 0.5f);
        set = ztNewGSet(nullptr);
        set->setPrimType(ZTGS_TRIS);
        set->setNumPrims(kVerts / 3);
        set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(),
                     indexed ? coordIndex.data() : nullptr);
        set->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, own.data(),
                     indexed ? colorIndex.data() : nullptr);
    }
    // A destructor's body runs before the members are destroyed, so the set goes while its lists
    // still exist.
    ~IndexedColours() { ztMemory::checkDelete(set); }
};

// Blue is always 0 or 1, so no entry can equal the grey of 0.5. Entry 9 is (1, 0, 1, 1), and the
// pattern repeats only after 30 entries, more than the 18 used here.
ztVec4 tableColour(int i) { return ztVec4((i % 5) / 4.0f, (i % 3) / 2.0f, (i % 2), 1.0f); }

TEST_F(General, ColourTableStandsInOnlyWhenItHoldsEveryColour)
{
    struct Case {
        const char *name;
        int maxIndex;  // highest colour index the set reads
        bool indexed;
        int tableSize; // -1: the table is destroyed while in force
        bool otherMode; // the pass filter is on too (the full general path)
        bool compiled;
        bool fromTable; // expected: the table's colours
    };
    // A table of size n holds indices 0 to n - 1. Size 10 therefore covers maxIndex 9 and size 9
    // misses it; in order, the 18 vertices read 0 to 17 and need 18 entries.
    const Case cases[] = {
        {"indexed, table large enough", 9, true, 10, false, false, true},
        {"indexed, table one short", 9, true, 9, false, false, false},
        {"indexed, empty table", 9, true, 0, false, false, false},
        {"indexed, table destroyed", 9, true, -1, false, false, false},
        {"indexed, with the pass filter", 9, true, 10, true, false, true},
        {"indexed, short table, with the pass filter", 9, true, 4, true, false, false},
        {"in order, a colour per vertex", 17, false, 18, false, false, true},
        {"in order, one colour short", 17, false, 17, false, false, false},
        {"indexed, compiled", 9, true, 10, false, true, true},
        {"indexed, compiled, short table", 9, true, 3, false, true, false},
    };
    for (const Case &c : cases) {
        IndexedColours s(c.maxIndex, c.indexed);
        // The list is compiled before the table is in force. A table that is large enough must
        // then win over the finished list, and one that is too short must leave the list's colours
        // showing.
        if (c.compiled) {
            s.set->setDrawMode(ZTGS_DRAW_COMPILE, 1);
            drawFrame(s.set, false, false); // its list holds its own colours
        }
        // The size of -1 is raised to 0, so the case of the destroyed table starts from an empty
        // one.
        ztColortable *table = new ztColortable(std::max(c.tableSize, 0));
        for (int i = 0; i < table->getCtabSize(); ++i)
            table->setColor(i, tableColour(i));
        // The table's values laid out as an ordinary colour list, one for each of the set's own
        // colours. This shows the expected result without using a table at all, even where the
        // real table is too short.
        std::vector<float> colours;
        for (int i = 0; i < static_cast<int>(s.own.size() / 4); ++i) {
            const ztVec4 v = tableColour(i);
            colours.insert(colours.end(), {v[0], v[1], v[2], v[3]});
        }

        // What the set looks like with the table's colours and with its own.
        IndexedColours ref(c.maxIndex, c.indexed);
        ref.set->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colours.data(),
                         c.indexed ? ref.colorIndex.data() : nullptr);
        // Both reference frames are drawn before the table is enabled, so neither can pick up its
        // colours.
        const auto withTable = drawFrame(ref.set, false, false);
        const auto withOwn = drawFrame(s.set, false, false);
        // If the two frames were equal, the comparison further down would pass whichever colours
        // were used.
        ASSERT_GT(differingPixels(withTable, withOwn), 0) << c.name;

        table->apply();
        ztEnable(ZTEN_COLORTABLE);
        // The frames here are drawn untextured, so this filter keeps the set. It only brings in a
        // second mode beside the colour table.
        if (c.otherMode)
            ztGeoSet::setPassFilter(ZTGS_FILTER_UNTEXTURED);
        if (c.tableSize < 0) {
            // Deleting the table in force must clear ztCurCtab; the enable stays on, and the draw
            // has to manage with no table.
            delete table;
            table = nullptr;
            EXPECT_EQ(ztCurCtab, nullptr) << c.name;
        }
        EXPECT_EQ(differingPixels(drawFrame(s.set, false, false), c.fromTable ? withTable : withOwn),
                  0)
            << c.name;
        EXPECT_NO_GL_ERROR(c.name);
        ztDisable(ZTEN_COLORTABLE);
        ztGeoSet::setPassFilter(0);
        // The table's colours never reach a compiled set's list.
        EXPECT_EQ(differingPixels(drawFrame(s.set, false, false), withOwn), 0) << c.name;
        if (table)
            delete table;
    }
}

// Each case writes a global state, draws one set with a mask and checks only whether pixels
// appear. The set itself stays the same throughout, so the outcome depends on the mask and the
// state alone.
TEST_F(General, PassFilterKeepsAndDrops)
{
    std::mt19937 rng(3);
    Scene scene = makeScene(shapeFor(ZTGS_TRIS), ZTGS_OVERALL, ZTGS_OFF, false, rng);
    auto r = makeSet(scene, false, rng);
    ztTexture *texture = new ztTexture;
    ztTexEnv *texEnv = new ztTexEnv;
    ztMaterial *plain = new ztMaterial, *glowing = new ztMaterial;
    glowing->setColor(ZTMTL_EMISSION, 0.2f, 0.0f, 0.0f);
    // The emissive cases mean nothing unless the two materials really differ in this respect.
    ASSERT_TRUE(glowing->isEmissive());
    ASSERT_FALSE(plain->isEmissive());
    ztLightModel *model = new ztLightModel;

    // The global state the filter reads, set as a geometry state leaves it.
    struct Global {
        bool texturing = false, texture = false, texEnv = false;
        bool lpoints = false, lighting = false, lightModel = false;
        int front = 0, back = 0; // 0 none, 1 plain, 2 emissive
        int decal = ZTDECAL_OFF;
        bool decalWord = false; // the decal word as it is, not through ztDecal
    };
    // Every field is written on each call, so nothing carries over from the case before.
    auto apply = [&](const Global &s) {
        ztGeoState *g = ztCurGState;
        g->enTexture = s.texturing;
        g->texture = s.texture ? texture : nullptr;
        g->texEnv = s.texEnv ? texEnv : nullptr;
        g->enLPointState = s.lpoints;
        g->enLighting = s.lighting;
        g->lightModel = s.lightModel ? model : nullptr;
        // Indexed by the front and back numbers of Global: selfLit, with 1 and 2, gets a plain
        // front and a glowing back.
        ztMaterial *mats[3] = {nullptr, plain, glowing};
        g->frontMtl = mats[s.front];
        g->backMtl = mats[s.back];
        // ztDecal is passed over for the combined value of base and plane, which goes into the
        // field just as given.
        if (s.decalWord)
            g->decal = static_cast<unsigned short>(s.decal);
        else
            ztDecal(s.decal);
    };
    Global textured;
    textured.texturing = textured.texture = textured.texEnv = true;
    // Each variant takes one condition away from a state that passes, so a failing case points at
    // the condition that was ignored.
    Global noEnv = textured;
    noEnv.texEnv = false;
    Global notEnabled = textured;
    notEnabled.texturing = false;
    Global lpoints;
    lpoints.lpoints = true;
    Global selfLit;
    selfLit.lighting = selfLit.lightModel = true;
    selfLit.front = 1;
    selfLit.back = 2;
    Global unlit = selfLit;
    unlit.lighting = false;
    Global noModel = selfLit;
    noModel.lightModel = false;
    Global dull = selfLit;
    dull.back = 1;
    // off keeps every default and serves as the state without a decal.
    Global base, layer, basePlane, off;
    base.decal = ZTDECAL_BASE;
    layer.decal = ZTDECAL_LAYER; // the value another convention gives the base
    basePlane.decal = ZTDECAL_BASE | ZTDECAL_PLANE;
    basePlane.decalWord = true;

    // The state is held by reference, so the Global objects above have to outlive the table of
    // cases.
    struct Case {
        const char *name;
        unsigned int mask;
        const Global &state;
        bool drawn;
    };
    // With two bits in the mask a set must pass both tests. The state called base meets the decal
    // test but has no texture, so the mask of textured and base drops it.
    const Case cases[] = {
        {"textured: texture and environment on", ZTGS_FILTER_TEXTURED, textured, true},
        {"textured: no environment", ZTGS_FILTER_TEXTURED, noEnv, false},
        {"textured: texturing off", ZTGS_FILTER_TEXTURED, notEnabled, false},
        {"untextured: texture and environment on", ZTGS_FILTER_UNTEXTURED, textured, false},
        {"untextured: no environment", ZTGS_FILTER_UNTEXTURED, noEnv, true},
        {"emissive: light points", ZTGS_FILTER_EMISSIVE, lpoints, true},
        {"emissive: a glowing back material", ZTGS_FILTER_EMISSIVE, selfLit, true},
        {"emissive: lighting off", ZTGS_FILTER_EMISSIVE, unlit, false},
        {"emissive: no light model", ZTGS_FILTER_EMISSIVE, noModel, false},
        {"emissive: no glowing material", ZTGS_FILTER_EMISSIVE, dull, false},
        {"non-emissive: light points", ZTGS_FILTER_NONEMISSIVE, lpoints, false},
        {"non-emissive: glowing", ZTGS_FILTER_NONEMISSIVE, selfLit, false},
        {"non-emissive: no glowing material", ZTGS_FILTER_NONEMISSIVE, dull, true},
        {"decal base: base", ZTGS_FILTER_DECAL_BASE, base, true},
        {"decal base: layer", ZTGS_FILTER_DECAL_BASE, layer, false},
        {"decal base: base with a reference plane", ZTGS_FILTER_DECAL_BASE, basePlane, false},
        {"decal base: no decal", ZTGS_FILTER_DECAL_BASE, off, false},
        {"not decal base: base", ZTGS_FILTER_NOT_DECAL_BASE, base, false},
        {"not decal base: layer", ZTGS_FILTER_NOT_DECAL_BASE, layer, true},
        {"textured and base: both", ZTGS_FILTER_TEXTURED | ZTGS_FILTER_DECAL_BASE, base, false},
        {"no filter", 0, layer, true},
    };
    for (const Case &c : cases) {
        // The filter has to give the same answer when another mode is active beside it.
        for (bool withColourTable : {false, true}) {
            const std::string what =
                std::string(c.name) + (withColourTable ? ", colour table on too" : "");
            ztGeoSet::setPassFilter(c.mask);
            EXPECT_EQ(ztGetGSetPassFilter(), c.mask) << what;
            // The filter's bit in activeModeMask follows whether the mask is zero, not which bits
            // it has.
            EXPECT_EQ(ztGeoSet::activeModeMask & QV_MODE_FILTER, c.mask ? unsigned(QV_MODE_FILTER) : 0u)
                << what;
            apply(c.state);
            if (withColourTable)
                ztEnable(ZTEN_COLORTABLE);
            const auto got = drawFrame(r->set, false, false);
            ztDisable(ZTEN_COLORTABLE);
            // Back to the defaults, which also takes the texture, environment, materials and model
            // out of the global state before they are deleted at the end.
            apply(Global());
            EXPECT_EQ(litPixels(got) > 0, c.drawn) << what;
        }
    }

    // The same mask again leaves the tables alone; a new one reselects.
    ztGeoSet::setPassFilter(ZTGS_FILTER_TEXTURED);
    EXPECT_EQ(_ztGSetDrawFuncs, _ztGSetGenDrawFuncs);
    // The direct table is put in by hand as a trace: had the repeated mask selected again, the
    // general table would be back.
    _ztGSetDrawFuncs = _ztGSetDirectDrawFuncs;
    ztGSetPassFilter(ZTGS_FILTER_TEXTURED);
    EXPECT_EQ(_ztGSetDrawFuncs, _ztGSetDirectDrawFuncs);
    ztGSetPassFilter(0);
    EXPECT_EQ(_ztGSetDrawFuncs, _ztGSetDirectDrawFuncs);
    EXPECT_EQ(ztGeoSet::activeModeMask, 0u);

    // Recorded, the filter is set when the list is replayed.
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 64);
    dl->open();
    ztGSetPassFilter(ZTGS_FILTER_EMISSIVE);
    ztDispList::close();
    // With a list open the call is only recorded, so the current mask must still be 0.
    EXPECT_EQ(ztGetGSetPassFilter(), 0u);
    // One command counts as one write, though it fills two cells: the token and then the mask.
    ASSERT_EQ(dl->writeCount, 1);
    EXPECT_EQ(dl->headChunk->cells[0].i, DL_GSETFILTER);
    dl->draw();
    EXPECT_EQ(ztGetGSetPassFilter(), static_cast<unsigned int>(ZTGS_FILTER_EMISSIVE));
    // Preprocessed into a container: set while the state is followed, and
    // copied.
    ztGSetPassFilter(0);
    ztDispList *container = new ztDispList(ZTDL_FLAT, 64);
    container->open();
    EXPECT_EQ(dl->preprocess(0), ZTDL_END_OF_LIST);
    ztDispList::close();
    // Unlike the direct call recorded above, preprocess changes the current mask even though a
    // list is open.
    EXPECT_EQ(ztGetGSetPassFilter(), static_cast<unsigned int>(ZTGS_FILTER_EMISSIVE));
    ASSERT_EQ(container->writeCount, 1);
    EXPECT_EQ(container->headChunk->cells[0].i, DL_GSETFILTER);
    EXPECT_EQ(container->headChunk->cells[1].i, ZTGS_FILTER_EMISSIVE);
    delete container;
    delete dl;

    delete texture;
    delete texEnv;
    delete plain;
    delete glowing;
    delete model;
}

// A reference frame comes from a set with no marker or plane; each variant must match it pixel for
// pixel, whichever routine its drawIndex names.
TEST_F(General, SetsOfTheGeneralRoutineDrawTheirGeometry)
{
    std::mt19937 rng(11);
    Scene scene = makeScene(shapeFor(ZTGS_TRISTRIPS), ZTGS_PER_VERTEX, ZTGS_OFF, false, rng);
    auto plain = makeSet(scene, true, rng);
    const auto want = drawFrame(plain->set, false, false);
    ztPlane *plane = new ztPlane;
    plane->normal.set(0, 0, 1);
    plane->offset = 0;

    struct Case {
        const char *name;
        bool marker, decalPlane, highlighting;
    };
    const Case cases[] = {
        {"highlight marker", true, false, false},
        {"highlight marker, highlighting on", true, false, true},
        {"highlighting on", false, false, true},
        {"decal plane", false, true, false},
    };
    for (const Case &c : cases) {
        auto r = makeSet(scene, true, rng);
        ztGeoSet *g = r->set;
        // The value 1 is a marker and not the address of a highlight, so drawing must not follow
        // it as a pointer.
        if (c.marker)
            g->setHlight(reinterpret_cast<ztHighlight *>(1));
        if (c.decalPlane)
            g->setDecalPlane(plane);
        // Only what is set on the set itself moves it to the general routine. Highlighting
        // switched on globally leaves drawIndex at directIndex.
        EXPECT_EQ(g->drawIndex, c.marker || c.decalPlane ? int(QV_DRAW_GENERAL) : int(g->directIndex))
            << c.name;
        if (c.highlighting)
            ztEnable(ZTEN_HIGHLIGHTING);
        NotifyCapture capture;
        EXPECT_EQ(differingPixels(drawFrame(g, false, false), want), 0) << c.name;
        EXPECT_TRUE(capture.messages().empty()) << c.name;
        // Drawing must leave the global highlighting flag as the case set it, on or off.
        EXPECT_EQ(ztCurGState->enHighlighting != 0, c.highlighting) << c.name;
        EXPECT_EQ(ztInGStateFlag, 0u) << c.name;
        // Its highlight alone: there is none to draw.
        g->drawHlightOnly();
        EXPECT_TRUE(capture.has("ztGeoSet::qv_drawHlighted() Current ztHighlight is NULL.\n"))
            << c.name;
        ztDisable(ZTEN_HIGHLIGHTING);
        // With the marker and the plane both taken away, the set must return to its direct
        // routine.
        ztGSetHlight(g, nullptr);
        ztGSetDecalPlane(g, nullptr);
        EXPECT_EQ(g->drawIndex, g->directIndex) << c.name;
    }

    // Recorded, the highlight draw is one token; replayed, the same report.
    ztGeoSet *g = plain->set;
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 64);
    dl->open();
    ztDrawHlightedGSet(g);
    ztDispList::close();
    ASSERT_EQ(dl->writeCount, 1);
    EXPECT_EQ(dl->headChunk->cells[0].i, DL_DRAW_HL_GSET);
    EXPECT_EQ(dl->headChunk->cells[1].p, g);
    // The capture starts after the recording, so the report it finds comes from the replay.
    NotifyCapture capture;
    dl->draw();
    EXPECT_TRUE(capture.has("ztGeoSet::qv_drawHlighted() Current ztHighlight is NULL.\n"));
    delete dl;
    delete plane;
}

} // namespace
