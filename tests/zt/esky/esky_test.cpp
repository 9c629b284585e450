// Earth/sky models without drawing: settings and their refusals, buffer
// copies, the visibility the eye's height gives, the tent's shape, and
// the layered fog texture against an independent evaluation (numpy).
#include <zt.h>
#include <ztFog.h>

#include "support/notifycapture.h"
#include "support/tempdir.h"
#include "zt/runtime/updatables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

// The fog comes back with a reference count of 0. An earth/sky that takes it raises the count, so
// a test must first detach the fog or delete the earth/sky and then pass it to
// ztMemory::checkDelete.
ztFog *fogOf(float opaque, float r = 0, float g = 0, float b = 0)
{
    ztFog *f = new ztFog();
    f->setRange(0, opaque);
    f->setColor(r, g, b);
    return f;
}

// The earth/sky's visibility step for an eye at height z.
void visit(ztEarthSky *e, ztChannel *chan, float z)
{
    // Only the height varies between calls. The step is called directly, without ztFrame, so a
    // test can read the state it leaves at once.
    const ztVec3 xyz(0, 0, z), hpr(0, 0, 0);
    e->zt_adjustVisibility(chan, xyz, hpr);
}

// The onset is read because getRange hands both ends back together, and is then dropped.
float opaqueOf(const ztFog *f)
{
    float on, op;
    f->getRange(&on, &op);
    return op;
}

} // namespace

// A new earth/sky: the defaults, and every refused selector with its
// exact message, the value kept.
TEST(EarthSky, DefaultsAndRefusals)
{
    zttest::configure();
    ztEarthSky *e = ztNewESky();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(ztGetESkyClassType()->getName(), "ztEarthSky");
    EXPECT_TRUE(e->isOfType(ztUpdatable::getClassType()));
    EXPECT_EQ(ztGetESkyMode(e, ZTESKY_CLEAR_METHOD), ZTESKY_CLEAR_PLAIN);
    EXPECT_EQ(ztGetESkyMode(e, ZTESKY_UNDERCLOUD), ZTESKY_UNDERCLOUD_TINT);
    // Both blend flags are set from the start although there is no cloud layer yet: cloud top and
    // bottom are both 20000, with the blend limits at 25000 and 15000.
    EXPECT_EQ(e->zt_getLayerFlags(), (unsigned)(ZTESKY_F_UPPER_BLEND | ZTESKY_F_LOWER_BLEND));
    // The selectors share a float table with their values and are cast back to int for the call.
    // Integers this small survive the trip exactly.
    const float attrs[][2] = {{ZTESKY_CLOUD_TOP, 20000},         {ZTESKY_CLOUD_BOTTOM, 20000},
                              {ZTESKY_UPPER_BLEND_TOP, 25000},   {ZTESKY_LOWER_BLEND_BOTTOM, 15000},
                              {ZTESKY_GROUND_FOG_TOP, 1000},     {ZTESKY_HORIZON_ANGLE, 10},
                              {ZTESKY_GROUND_HEIGHT, 0},         {ZTESKY_FOG_TEXTURE_TOP, 30000},
                              {ZTESKY_FOG_TEXTURE_BOTTOM, 0},    {ZTESKY_FOG_TEXTURE_NEAR, 0},
                              {ZTESKY_FOG_TEXTURE_FAR, 10000}};
    for (const auto &a : attrs)
        EXPECT_EQ(ztGetESkyAttr(e, (int)a[0]), a[1]) << a[0];
    // The cloud top and bottom selectors serve twice, as heights in the attribute table above and
    // as colours here.
    const float colors[][5] = {{ZTESKY_COLOR_ZENITH, 0, 0, 0.44f, 1},
                               {ZTESKY_COLOR_SKY_LOW, 0, 0.4f, 0.7f, 1},
                               {ZTESKY_COLOR_HORIZON, 0.8f, 0.8f, 1, 1},
                               {ZTESKY_COLOR_GROUND_BELOW, 0.5f, 0.3f, 0, 1},
                               {ZTESKY_COLOR_GROUND_EDGE, 0.4f, 0.2f, 0, 1},
                               {ZTESKY_CLOUD_TOP, 0.8f, 0.8f, 0.8f, 1},
                               {ZTESKY_CLOUD_BOTTOM, 0.8f, 0.8f, 0.8f, 1},
                               {ZTESKY_COLOR_CLEAR, 0, 0, 0, 1}};
    for (const auto &c : colors) {
        // No default component is -1, so one the getter fails to write shows up as a mismatch.
        float rgba[4] = {-1, -1, -1, -1};
        ztGetESkyColor(e, (int)c[0], &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(rgba[i], c[i + 1]) << c[0] << " component " << i;
    }
    for (int f : {ZTESKY_CLOUD_FOG, ZTESKY_GROUND_FOG, ZTESKY_DISTANT_FOG})
        EXPECT_EQ(ztGetESkyFog(e, f), nullptr);

    // A sentinel for the refused colour query, which is given this one variable for all four
    // outputs and must leave it at 7.
    float r = 7;
    struct Refusal {
        // Most of these lambdas use the comma operator: the refused call runs first, then the
        // expression after the comma becomes the result. Where the selector itself is unknown
        // there is nothing to read back, and the result is plain true.
        std::function<bool()> call; // true when the neutral answer came and nothing changed
        const char *message;
    } refusals[] = {
        {[&] { return ztESkyMode(e, ZTESKY_CLEAR_METHOD, 305),
               ztGetESkyMode(e, ZTESKY_CLEAR_METHOD) == ZTESKY_CLEAR_PLAIN; },
         "2/1 ztESkyMode() Bad value 305 for mode 300"},
        {[&] { return ztESkyMode(e, ZTESKY_UNDERCLOUD, 300),
               ztGetESkyMode(e, ZTESKY_UNDERCLOUD) == ZTESKY_UNDERCLOUD_TINT; },
         "2/1 ztESkyMode() Bad value 300 for mode 305"},
        {[&] { return ztESkyMode(e, ZTESKY_FOG_TEXTURE_PASS, 2), e->zt_getFogTexPass() == 0; },
         "2/1 ztESkyMode() Bad value 2 for mode 308"},
        {[&] { return ztESkyMode(e, 309, 1), true; }, "2/1 ztESkyMode() Bad mode 309"},
        {[&] { return ztGetESkyMode(e, ZTESKY_FOG_TEXTURE_PASS) == -1; },
         "2/1 ztESkyMode() Bad mode 308"},
        {[&] { return ztESkyAttr(e, 314, 5), true; }, "2/1 ztESkyAttr() Bad attribute 314."},
        {[&] { return ztGetESkyAttr(e, ZTESKY_GROUND_FOG_FULL) == -1.0f; },
         "2/1 ztESkyAttr() Bad attribute 320."},
        {[&] { return ztGetESkyAttr(e, ZTESKY_ATMOSPHERE_TOP) == -1.0f; },
         "2/1 ztESkyAttr() Bad attribute 321."},
        // The tent's values: what is not finite is refused, the horizon
        // angle held between the horizontal and atan(0.95).
        {[&] { return ztESkyAttr(e, ZTESKY_GROUND_HEIGHT, NAN),
               ztGetESkyAttr(e, ZTESKY_GROUND_HEIGHT) == 0; },
         "2/1 ztEarthSky::nb_setAttr() Values not finite: ignored."},
        {[&] { return ztESkyAttr(e, ZTESKY_HORIZON_ANGLE, NAN),
               ztGetESkyAttr(e, ZTESKY_HORIZON_ANGLE) == 10; },
         "2/1 ztEarthSky::nb_setAttr() Values not finite: ignored."},
        {[&] { return ztESkyAttr(e, ZTESKY_HORIZON_ANGLE, -INFINITY),
               ztGetESkyAttr(e, ZTESKY_HORIZON_ANGLE) == 10; },
         "2/1 ztEarthSky::nb_setAttr() Values not finite: ignored."},
        {[&] { return ztESkyAttr(e, ZTESKY_HORIZON_ANGLE, 80),
               std::fabs(ztGetESkyAttr(e, ZTESKY_HORIZON_ANGLE) - 43.5312f) < 1e-4f; },
         "2/1 ztESkyAttr() Horizon angle 80 held at 43.5312."},
        {[&] { return ztESkyAttr(e, ZTESKY_HORIZON_ANGLE, -5),
               ztGetESkyAttr(e, ZTESKY_HORIZON_ANGLE) == 0; },
         "2/1 ztESkyAttr() Horizon angle -5 held at 0."},
        {[&] { return ztESkyColor(e, 355, 1, 1, 1, 1), true; },
         "2/1 ztESkyColor() Bad color type 355."},
        {[&] { return ztGetESkyColor(e, 355, &r, &r, &r, &r), r == 7; },
         "2/1 ztESkyColor() Bad color type 355."},
        {[&] { return ztESkyFog(e, 382, NULL), true; }, "2/1 ztESkyFog() Bad fog type (382)\n"},
        {[&] { return ztGetESkyFog(e, 304) == NULL; }, "2/1 ztESkyFog() Bad fog type (304)\n"},
    };
    // The order of the table matters, since the cases share one earth/sky. The non-finite horizon
    // angles expect the default 10 still in place, so they must run before 80 is held at 43.5312
    // and -5 at 0.
    for (const Refusal &c : refusals) {
        // A new capture for each case, at debug level, so that an extra notice of lower importance
        // would also break the comparison with exactly one line.
        NotifyCapture cap(ZT_NFY_DEBUG);
        // The call has to come before the captured lines are read, and it includes the read-back,
        // so that getter must stay silent too.
        EXPECT_TRUE(c.call()) << c.message;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{c.message});
    }

    // Fogs are referenced while held; a NULL fog clears the fog and its
    // flag.
    ztFog *ground = fogOf(500);
    ztESkyFog(e, ZTESKY_GROUND_FOG, ground);
    // The count goes from 0 to 1: the earth/sky holds a reference of its own.
    EXPECT_EQ(ztMemory::getRef(ground), 1);
    EXPECT_TRUE(e->zt_getLayerFlags() & ZTESKY_F_GROUND_FOG);
    ztESkyFog(e, ZTESKY_GROUND_FOG, NULL);
    // Letting go lowers the count to 0 but does not delete the fog, which is why it can still be
    // queried here and is freed by checkDelete below.
    EXPECT_EQ(ztMemory::getRef(ground), 0);
    EXPECT_FALSE(e->zt_getLayerFlags() & ZTESKY_F_GROUND_FOG);
    ztMemory::checkDelete(ground);

    // A cloud layer appears when the top rises above the bottom; the
    // blend flags follow only their own attributes.
    ztESkyAttr(e, ZTESKY_CLOUD_BOTTOM, 15000);
    ztESkyAttr(e, ZTESKY_CLOUD_TOP, 25000);
    // The blend limits now coincide with the cloud layer, 15000 with 15000 and 25000 with 25000,
    // yet both blend flags stay set because neither blend attribute has been written since.
    EXPECT_EQ(e->zt_getLayerFlags(),
              (unsigned)(ZTESKY_F_CLOUDS | ZTESKY_F_UPPER_BLEND | ZTESKY_F_LOWER_BLEND));
    ztESkyAttr(e, ZTESKY_UPPER_BLEND_TOP, 24000);
    // Writing the blend top re-evaluates its flag: 24000 lies below the cloud top of 25000, so
    // there is no upper zone left.
    EXPECT_FALSE(e->zt_getLayerFlags() & ZTESKY_F_UPPER_BLEND);

    // Its line of a scene-graph dump.
    char line[64] = {};
    FILE *f = fmemopen(line, sizeof line, "w");
    e->zt_write(f, 5, 0, 0);
    // Closing the stream flushes it into the buffer, so the comparison has to come after. The
    // buffer starts zeroed and is longer than the text, which keeps the string terminated.
    fclose(f);
    EXPECT_STREQ(line, "\t\t\t5:EarthSky\n");
    ztDelete(e);
}

// Each update code carries its own fields to another buffer's copy and
// nothing else; the copy shares the tent and fog-texture storage.
TEST(EarthSky, UpdatesCarryTheirFields)
{
    zttest::configure();
    ztEarthSky *e = ztNewESky();
    ztBuffer *other = new ztBuffer();
    ztEarthSky *copy = static_cast<ztEarthSky *>(e->zt_bufferClone(other));
    EXPECT_EQ(copy->zt_getztId(), e->zt_getztId());
    // Equal pointers, not equal contents: a write to the tent through one copy is seen by the
    // other without an update. The layer fog is shared in the same way.
    EXPECT_EQ(copy->zt_getTentCoords(), e->zt_getTentCoords());
    EXPECT_EQ(copy->zt_getLayerFog(), e->zt_getLayerFog());

    ztFog *fog = fogOf(300);
    // The cases below capture this array and the fog by reference, so both have to live until the
    // loop has run.
    const float elevs[2] = {0, 100};
    // The tent's colour slots are shared by the copies: their codes (53,
    // 54, 55, 57) find the change there already.
    struct Case {
        // One update code, the change made to the original through its nb_ setter, and a test of
        // whether a given copy shows it. The changes accumulate on the same pair of objects from
        // case to case.
        int code;
        std::function<void()> change;
        std::function<bool(ztEarthSky *)> arrived;
    } cases[] = {
        {50, [&] { e->nb_setAttr(ZTESKY_HORIZON_ANGLE, 12); },
         [](ztEarthSky *c) { return c->nb_getAttr(ZTESKY_HORIZON_ANGLE) == 12; }},
        {51, [&] { e->nb_setAttr(ZTESKY_GROUND_HEIGHT, -5); },
         [](ztEarthSky *c) { return c->nb_getAttr(ZTESKY_GROUND_HEIGHT) == -5; }},
        {52, [&] { e->nb_setMode(ZTESKY_CLEAR_METHOD, ZTESKY_CLEAR_FULL_TENT); },
         [](ztEarthSky *c) { return c->nb_getMode(ZTESKY_CLEAR_METHOD) == ZTESKY_CLEAR_FULL_TENT; }},
        {53, [&] { e->nb_setColor(ZTESKY_COLOR_SKY_LOW, 0.1f, 0.2f, 0.3f, 1); },
         [](ztEarthSky *c) { float r; c->nb_getColor(ZTESKY_COLOR_SKY_LOW, &r, 0, 0, 0); return r == 0.1f; }},
        {54, [&] { e->nb_setColor(ZTESKY_COLOR_HORIZON, 0.2f, 0.2f, 0.3f, 1); },
         [](ztEarthSky *c) { float r; c->nb_getColor(ZTESKY_COLOR_HORIZON, &r, 0, 0, 0); return r == 0.2f; }},
        {55, [&] { e->nb_setColor(ZTESKY_COLOR_GROUND_EDGE, 0.3f, 0.2f, 0.3f, 1); },
         [](ztEarthSky *c) { float r; c->nb_getColor(ZTESKY_COLOR_GROUND_EDGE, &r, 0, 0, 0); return r == 0.3f; }},
        {56, [&] { e->nb_setColor(ZTESKY_COLOR_CLEAR, 0.4f, 0.2f, 0.3f, 1); },
         [](ztEarthSky *c) { float r; c->nb_getColor(ZTESKY_COLOR_CLEAR, &r, 0, 0, 0); return r == 0.4f; }},
        {57, [&] { e->nb_setColor(ZTESKY_CLOUD_TOP, 0.5f, 0.2f, 0.3f, 1); },
         [](ztEarthSky *c) { float r; c->nb_getColor(ZTESKY_CLOUD_TOP, &r, 0, 0, 0); return r == 0.5f; }},
        {59, [&] { e->nb_setAttr(ZTESKY_CLOUD_TOP, 26000); },
         [](ztEarthSky *c) { return c->nb_getAttr(ZTESKY_CLOUD_TOP) == 26000 &&
                                    (c->zt_getLayerFlags() & ZTESKY_F_CLOUDS); }},
        {60, [&] { e->nb_setFog(ZTESKY_DISTANT_FOG, fog); },
         [&](ztEarthSky *c) { return c->nb_getFog(ZTESKY_DISTANT_FOG) == fog; }},
        {62, [&] { e->nb_setFogTextureElevations(2, elevs); },
         [](ztEarthSky *c) { int n; float *p; c->nb_getFogTextureElevations(&n, &p);
                             return n == 2 && p[1] == 100; }},
    };
    for (const Case &c : cases) {
        const bool shared = c.code == 53 || c.code == 54 || c.code == 55 || c.code == 57;
        c.change();
        // Before any update the change must be absent from the copy, unless it lives in the shared
        // tent colours, where it is visible at once.
        EXPECT_EQ(c.arrived(copy), shared) << c.code;
        // An unrelated code must not carry the change. Code 50 serves as the decoy, except for
        // case 50 itself, which uses 51. For the later cases 50 has already been carried over, so
        // applying it again alters nothing.
        copy->zt_applyUpdate(e, c.code == 50 ? 51 : 50);
        EXPECT_EQ(c.arrived(copy), shared) << c.code << " after another code";
        copy->zt_applyUpdate(e, c.code);
        EXPECT_TRUE(c.arrived(copy)) << c.code;
    }
    // The original and the copy both point at the fog, but the count is 1: zt_applyUpdate copies
    // the pointer without taking another reference.
    EXPECT_EQ(ztMemory::getRef(fog), 1);

    // The draw copy takes every field.
    ztEarthSky *draw = static_cast<ztEarthSky *>(e->zt_bufferClone(other));
    // Changed after the clone was made, so 777 can reach the draw copy only through zt_copyToDraw.
    e->nb_setAttr(ZTESKY_GROUND_FOG_TOP, 777);
    draw->zt_copyToDraw(e);
    EXPECT_EQ(draw->nb_getAttr(ZTESKY_GROUND_FOG_TOP), 777);
    EXPECT_EQ(draw->zt_getztId(), e->zt_getztId());

    // The copies go, then the last one frees the shared storage and
    // releases the fog.
    delete copy;
    delete draw;
    ztDelete(e);
    // The test still holds its plain pointer. A count of 0 shows that the one reference was
    // dropped exactly once, although three objects had pointed at the fog.
    EXPECT_EQ(ztMemory::getRef(fog), 0);
    ztMemory::checkDelete(fog);
}

// The visibility states in the order the eye's height selects them, the
// fog each chooses and the range and colour it is given.
TEST(EarthSky, VisibilityFollowsTheEyesHeight)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    // The colour expected of the earth/sky's own layer fog. No case sets it, so this relies on the
    // defaults.
    const float cloud[3] = {0.8f, 0.8f, 0.8f};
    // Three different components, all unlike the cloud colour, so that a swapped channel or the
    // wrong end of a blend gives a wrong number.
    const float haze[3] = {0.6f, 0.7f, 0.9f};
    // The expected ranges are linear blends by height. At 12000 the eye is 0.4 of the way from
    // 10000 to 15000, so 50000 + 0.4 * (100 - 50000) = 30040. At 27500 it is halfway from 25000 to
    // 30000, so 100 + 0.5 * 49900 = 25050. Where there is no distant fog, 1000000 takes the place
    // of its 50000.
    struct Case {
        const char *name;
        bool clouds, distant, ground;
        float z;
        int state;
        float range;         // of the fog in use (0: none checked)
        float t;             // the colour's share of the second colour of the blend
        bool fromHaze;       // the blend starts in the distant fog's colour
    } cases[] = {
        {"clear air", false, false, false, 100, ZTESKY_VIS_NONE, 0, 0, false},
        {"distant fog", false, true, false, 100, ZTESKY_VIS_DISTANT_FOG, 50000, 0, false},
        {"ground fog", false, false, true, 500, ZTESKY_VIS_GROUND_FOG, 500, 0, false},
        {"ground fog thinning", false, false, true, 800, ZTESKY_VIS_GROUND_FOG, 200400, 0, false},
        {"ground fog to haze", false, true, true, 800, ZTESKY_VIS_GROUND_FOG,
         500 + 0.2f * (50000 - 500), 0, false},
        {"below the layers", true, true, false, 5000, ZTESKY_VIS_DISTANT_FOG, 50000, 0, false},
        {"below, clear air", true, false, false, 5000, ZTESKY_VIS_NONE, 0, 0, false},
        {"lower blend", true, true, false, 12000, ZTESKY_VIS_LOWER_BLEND,
         50000 + 0.4f * (100 - 50000), 0.4f, true},
        {"lower blend, no haze", true, false, false, 12000, ZTESKY_VIS_LOWER_BLEND,
         1000000 - 999900 * 0.4f, 1, false},
        {"in the clouds", true, true, false, 17000, ZTESKY_VIS_IN_CLOUDS, 100, 1, false},
        {"at the cloud top", true, true, false, 25000, ZTESKY_VIS_IN_CLOUDS, 100, 1, false},
        {"upper blend", true, true, false, 27500, ZTESKY_VIS_UPPER_BLEND,
         100 + 0.5f * (50000 - 100), 0.5f, false},
        {"upper blend, no haze", true, false, false, 27500, ZTESKY_VIS_UPPER_BLEND,
         100 + 999900 * 0.5f, 0, false},
        {"above the clouds", true, true, false, 31000, ZTESKY_VIS_ABOVE_CLOUDS, 50000, 0, false},
        {"above, clear air", true, false, false, 31000, ZTESKY_VIS_ABOVE_CLOUDS, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new earth/sky for each case, so that no layer, fog or visibility state is left from
        // the one before.
        ztEarthSky *e = ztNewESky();
        // Both fogs are made whether or not the case attaches them, so the clean-up at the end of
        // the loop is the same for all cases.
        ztFog *distant = fogOf(50000, haze[0], haze[1], haze[2]);
        ztFog *ground = fogOf(500);
        if (c.clouds) {
            e->nb_setAttr(ZTESKY_CLOUD_BOTTOM, 15000);
            e->nb_setAttr(ZTESKY_CLOUD_TOP, 25000);
            // Written after the cloud top, because the blend flag is judged when this attribute is
            // set: 30000 against a top of 25000. The lower limit likewise follows the cloud
            // bottom.
            e->nb_setAttr(ZTESKY_UPPER_BLEND_TOP, 30000);
            e->nb_setAttr(ZTESKY_LOWER_BLEND_BOTTOM, 10000);
        }
        if (c.distant)
            e->nb_setFog(ZTESKY_DISTANT_FOG, distant);
        if (c.ground)
            e->nb_setFog(ZTESKY_GROUND_FOG, ground);
        visit(e, chan, c.z);
        EXPECT_EQ(e->zt_getVisState(), c.state);
        ztFog *cur = e->zt_getCurFog();
        switch (c.state) {
        case ZTESKY_VIS_NONE:
            EXPECT_EQ(cur, nullptr);
            break;
        case ZTESKY_VIS_DISTANT_FOG:
            EXPECT_EQ(cur, distant);
            break;
        // The state depends on the height alone. Without a distant fog it is the same state with
        // no fog in use.
        case ZTESKY_VIS_ABOVE_CLOUDS:
            EXPECT_EQ(cur, c.distant ? distant : nullptr);
            break;
        case ZTESKY_VIS_GROUND_FOG: {
            ASSERT_EQ(cur, ground);
            float on, op;
            // The ground fog's own range stays at 500 and the thinning is added as an offset to
            // its opaque end. At 800 with haze the offset is 9900, giving 10400, a fifth of the
            // way from 500 to 50000. Without haze it is 199900, a fifth of the way to 1000000.
            ground->getOffsets(&on, &op);
            EXPECT_EQ(on, 0);
            EXPECT_FLOAT_EQ(op + 500, c.range);
            break;
        }
        // The lower blend, the clouds and the upper blend do not use an application's fog but the
        // earth/sky's own layer fog, with its range and colour set for the height.
        default: {
            ASSERT_EQ(cur, e->zt_getLayerFog());
            EXPECT_FLOAT_EQ(opaqueOf(cur), c.range);
            float rgb[3];
            cur->getColor(&rgb[0], &rgb[1], &rgb[2]);
            // In the lower blend at 0.4 the red is 0.6 * 0.6 + 0.4 * 0.8 = 0.68; in the upper
            // blend at 0.5 it is 0.7. Inside the clouds, or in a blend without distant fog, the
            // cloud colour stands alone.
            for (int i = 0; i < 3; i++) {
                const float want = c.fromHaze ? (1 - c.t) * haze[i] + c.t * cloud[i]
                                   : c.distant && c.state == ZTESKY_VIS_UPPER_BLEND
                                       ? (1 - c.t) * cloud[i] + c.t * haze[i]
                                       : cloud[i];
                EXPECT_FLOAT_EQ(rgb[i], want) << i;
            }
        }
        }
        // The fog may be NULL above the clouds, so the pointer is tested before its range is read.
        // The distant fog is used unaltered, which is why the comparison is exact.
        if ((c.state == ZTESKY_VIS_DISTANT_FOG || c.state == ZTESKY_VIS_ABOVE_CLOUDS) && cur) {
            EXPECT_EQ(opaqueOf(cur), c.range);
        }
        // The earth/sky goes first and gives up its references. Only then can checkDelete free the
        // fogs, including those the case did not attach.
        ztDelete(e);
        ztMemory::checkDelete(distant);
        ztMemory::checkDelete(ground);
    }

    // A lower blend zone of no height (its flag left set while the cloud
    // bottom moved down to it) is crossed at once: cloud, never 0 / 0.
    ztEarthSky *e = ztNewESky();
    e->nb_setAttr(ZTESKY_CLOUD_TOP, 25000);
    e->nb_setAttr(ZTESKY_CLOUD_BOTTOM, 15000);
    e->nb_setAttr(ZTESKY_LOWER_BLEND_BOTTOM, 10000);
    // Moved last on purpose: the line above set the flag while 10000 was below 15000, and the
    // cloud bottom does not re-evaluate it. The zone now runs from 10000 to 10000.
    e->nb_setAttr(ZTESKY_CLOUD_BOTTOM, 10000);
    visit(e, chan, 10000);
    EXPECT_EQ(e->zt_getVisState(), ZTESKY_VIS_LOWER_BLEND);
    // 100 is the full cloud range, the far end of the blend.
    EXPECT_EQ(opaqueOf(e->zt_getLayerFog()), 100);

    // Once per frame: a second channel in the same frame keeps the first
    // one's result.
    ztChannel *other = ztNewChan(ztGetPipe(0));
    // No frame has passed since the visit above, so the step counts as done for the channel that
    // made it as well as for the new one.
    EXPECT_EQ(e->zt_needVisibilityUpdate(chan), 0);
    EXPECT_EQ(e->zt_needVisibilityUpdate(other), 0);
}

// The tent around the eye: its dome, and the colours of the parts under,
// inside and above a cloud layer.
TEST(EarthSky, TentShapeAndCloudColours)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztEarthSky *e = ztNewESky();
    // Half of 100 degrees gives tan(50) * 1000, about 1192, which is more than the far distance
    // set on the next line. This makes the limit on the dome's height take effect.
    chan->nb_setFOV(90, 100);
    chan->nb_setNearFar(1, 1000);
    const ztVec3 hpr(0, 0, 0);
    // A tall frustum: the dome top stays the far distance above the eye.
    e->zt_adjustGeometry(chan, ztVec3(0, 0, 50), hpr);
    const ztVec3 *v = e->zt_getTentCoords();
    // The eye height 50 plus the limited 1000, instead of 50 + 1192.
    EXPECT_FLOAT_EQ(v[0][2], 1050);
    // The foot of the tent mirrors its top: -(1000 + 50).
    EXPECT_FLOAT_EQ(v[6][2], -1050);
    // The wall stands at 0.95 of the far distance, 950, and is drawn in by the eye height of 50,
    // giving 900.
    EXPECT_FLOAT_EQ(v[2][1], 950 - 50);
    // The horizon band is tan(10 degrees) * 1000, about 176.3, high, and its foot lies that much
    // nearer than the wall: 950 - 176.3 - 50 = 723.7.
    EXPECT_FLOAT_EQ(v[4][1], 950 - std::tan(10 * (float)M_PI / 180) * 1000 - 50);

    e->nb_setAttr(ZTESKY_CLOUD_BOTTOM, 15000);
    e->nb_setAttr(ZTESKY_CLOUD_TOP, 25000);
    typedef std::vector<uint16_t> Idx;
    // Copies the three index lists by value, eight entries apiece, since the earth/sky rewrites
    // its own at the next adjustment and vectors can be compared whole.
    auto lists = [&] {
        std::vector<Idx> out;
        for (int p = 0; p < 3; p++)
            out.emplace_back(e->zt_getColorIndex(p), e->zt_getColorIndex(p) + 8);
        return out;
    };
    // The entries are colour slots: 0 zenith, 1 low sky, 2 horizon, 3 ground below, 4 ground edge.
    // The cases add 5 for the cloud top and 6 for the cloud bottom. Idx(8, 6) is the count form,
    // eight entries of 6.
    const Idx sky{0, 0, 1, 1, 0, 0, 1, 1}, horizon{1, 1, 2, 2, 1, 1, 2, 2},
        ground{3, 3, 4, 4, 4, 4, 3, 3};
    struct Case {
        float z;
        std::vector<Idx> colours;
        int cloudPos;
        // Under the clouds the dome rises to the cloud bottom, 15000, rather than stopping at
        // 10000 + 1000. Inside and above them it is the eye height plus 1000.
        float top; // height of the dome top
    } cases[] = {
        {10000, {Idx(8, 6), {6, 6, 2, 2, 6, 6, 2, 2}, ground}, 0, 15000},
        {20000, {sky, horizon, ground}, 0, 21000},
        {25000, {sky, {1, 1, 2, 2, 1, 1, 1, 1}, Idx(8, 5)}, 1, 26000},
        {10000, {Idx(8, 6), {6, 6, 2, 2, 6, 6, 2, 2}, ground}, 0, 15000},
        // From under the clouds straight above them: the first half of the
        // horizon keeps the cloud colour.
        {30000, {sky, {6, 6, 2, 2, 1, 1, 1, 1}, Idx(8, 5)}, 1, 31000},
    };
    // The cases run in order on one earth/sky, and the lists depend on where the eye was before.
    // Reaching 25000 from inside the layer gives a horizon starting 1, 1; reaching 30000 straight
    // from 10000 gives one starting 6, 6. Reordering them changes the expected lists.
    for (const Case &c : cases) {
        e->zt_adjustGeometry(chan, ztVec3(0, 0, c.z), hpr);
        EXPECT_EQ(lists(), c.colours) << c.z;
        EXPECT_EQ(e->zt_getCloudPos(), c.cloudPos) << c.z;
        EXPECT_FLOAT_EQ(e->zt_getTentCoords()[0][2], c.top) << c.z;
    }
    // Above the clouds the ground and the band's foot are the cloud top.
    EXPECT_FLOAT_EQ(e->zt_getTentCoords()[7][2], 25000);
    EXPECT_FLOAT_EQ(e->zt_getTentCoords()[5][2], 25000);
}

// integrate and the choice of the r coordinate at their edges.
TEST(EarthSkyFogTexture, IntegralAndSliceChoice)
{
    const float layer[2] = {0, 100}, dens[2] = {1, 3};
    // The density rises from 1 at 0 to 3 at 100, so it is 2 at height 50. From 50 to 100 the mean
    // is 2.5 over 50 units, giving 125; the stretch from 100 to 200 lies outside the profile and
    // adds nothing.
    EXPECT_EQ(_ztESkyIntegrate(50, 200, layer, dens, 1.0f), 125);
    // Going down gives the same positive 125, and the last argument doubles it.
    EXPECT_EQ(_ztESkyIntegrate(200, 50, layer, dens, 2.0f), 250);
    EXPECT_EQ(_ztESkyIntegrate(100, 200, layer, dens, 1.0f), 0);
    const float flat[2] = {100, 100};
    // Two entries at one height span nothing: the result is 0, not a division by zero.
    EXPECT_EQ(_ztESkyIntegrate(0, 200, flat, dens, 1.0f), 0);
    // Each elevation at the middle of its slice, the texture blending two
    // slices between them; no jump at the first or the last elevation.
    const float elev[3] = {0, 1000, 2000};
    // Three elevations make three slices, each a third of the r range, with middles at 1/6, 1/2
    // and 5/6. An eye at 500 is halfway between the first two, giving 1/3; at 1999.5 it is (1.5 +
    // 0.9995) / 3.
    const float slice = 1.0f / 3;
    const float r[][2] = {{-10, slice / 2},       {0, slice / 2},   {500, slice},
                          {1000, slice * 1.5f},   {1500, slice * 2}, {1999.5f, slice * 2.4995f},
                          {2000, slice * 2.5f},   {2500, slice * 2.5f}};
    // The 2 passed in is the index of the last elevation, not the count of three.
    for (const auto &c : r)
        EXPECT_FLOAT_EQ(_ztESkyChooseFogR(c[0], 2, elev), c[1]) << c[0];
}

namespace {

// The same settings are written twice, as JSON for the oracle and as calls on the earth/sky.
// Nothing ties the two together, so a change to one must be made in the other.
struct OracleCase {
    const char *name;
    std::string json; // what the oracle reads
    std::function<void(ztEarthSky *)> setUp;
    bool saturates;   // some optical depth reaches 1
};

std::vector<uint8_t> oracle(const OracleCase &c)
{
    zttest::TempDir dir;
    const std::string in = dir.path("case.json"), out = dir.path("texels.bin");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the command reads it.
    std::ofstream(in) << c.json;
    // ZT_ESKY_ORACLE has to expand to a string literal, as it is joined to its neighbours at
    // compile time.
    const std::string command = "/usr/bin/python3 " ZT_ESKY_ORACLE " " + in + " " + out;
    // A failed run is reported here without stopping. If it left no output file, the result is an
    // empty vector, and the caller's size check then ends the test.
    EXPECT_EQ(system(command.c_str()), 0) << command << " (python3-numpy: scripts/setup.sh)";
    std::ifstream f(out, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

} // namespace

// The texels equal the independent evaluation: layers and fogs of every
// kind, an application's profile with hostile densities, and elevations
// outside the texture's height range.
TEST(EarthSkyFogTexture, TexelsEqualTheOracle)
{
    zttest::configure();
    const std::string layers =
        R"("profileBase": 0, "groundFogTop": 1000, "groundFogFull": -1, "atmosphereTop": 30000,
           "cloudBottom": 15000, "cloudTop": 18000, "lowerBlendBottom": 12000,
           "upperBlendTop": 21000, "flags": 7)";
    const OracleCase cases[] = {
        {"layers and fogs",
         R"({"top": 30000, "bottom": 0, "near": 0, "far": 10000,
             "elevations": [0, 500, 1000, 14000, 16000, 25000],
             "ground": 300, "distant": 40000, "cloud": 80, )" + layers + "}",
         [](ztEarthSky *e) {
             e->nb_setAttr(ZTESKY_CLOUD_BOTTOM, 15000);
             e->nb_setAttr(ZTESKY_CLOUD_TOP, 18000);
             e->nb_setAttr(ZTESKY_LOWER_BLEND_BOTTOM, 12000);
             e->nb_setAttr(ZTESKY_UPPER_BLEND_TOP, 21000);
             e->nb_setFog(ZTESKY_GROUND_FOG, fogOf(300));
             e->nb_setFog(ZTESKY_DISTANT_FOG, fogOf(40000));
             e->nb_setFog(ZTESKY_CLOUD_FOG, fogOf(80));
             // This array is gone when the lambda returns, before the texture is built, so the
             // test relies on the setter keeping a copy.
             const float el[] = {0, 500, 1000, 14000, 16000, 25000};
             e->nb_setFogTextureElevations(6, el);
         },
         true},
        {"no fogs, default layers",
         R"({"top": 30000, "bottom": 0, "near": 0, "far": 10000, "elevations": [100, 20000],
             "profileBase": 0, "groundFogTop": 1000, "groundFogFull": -1, "atmosphereTop": 30000,
             "cloudBottom": 20000, "cloudTop": 20000, "lowerBlendBottom": 15000,
             "upperBlendTop": 25000, "flags": 6})",
         [](ztEarthSky *e) {
             // With no fog and no cloud layer the optical depth stays below 1, so no texel may
             // reach 255.
             const float el[] = {100, 20000};
             e->nb_setFogTextureElevations(2, el);
         },
         false},
        {"application profile, hostile densities",
         R"({"top": 5000, "bottom": -1000, "near": 200, "far": 3000,
             "elevations": [-3000, 0, 2500, 9000],
             "heights": [-1000, 0, 800, 400, 5000], "densities": [0.01, -0.5, NaN, 1e30, 0.002]})",
         [](ztEarthSky *e) {
             e->nb_setAttr(ZTESKY_FOG_TEXTURE_TOP, 5000);
             e->nb_setAttr(ZTESKY_FOG_TEXTURE_BOTTOM, -1000);
             e->nb_setAttr(ZTESKY_FOG_TEXTURE_NEAR, 200);
             e->nb_setAttr(ZTESKY_FOG_TEXTURE_FAR, 3000);
             // The first and last elevations lie outside the texture's range of -1000 to 5000.
             const float el[] = {-3000, 0, 2500, 9000};
             e->nb_setFogTextureElevations(4, el);
             // The heights are out of order as well, 800 before 400, alongside a negative, a NaN
             // and a huge density.
             const float h[] = {-1000, 0, 800, 400, 5000};
             const float d[] = {0.01f, -0.5f, NAN, 1e30f, 0.002f};
             e->nb_setFogDensities(5, h, d);
         },
         true},
    };
    for (const OracleCase &c : cases) {
        SCOPED_TRACE(c.name);
        ztEarthSky *e = ztNewESky();
        c.setUp(e);
        e->nb_makeFogTexture();
        int size = 0;
        const uint8_t *texels = e->zt_getFogImage(&size);
        const std::vector<uint8_t> want = oracle(c);
        // Stops the test on a mismatch, since the loop below indexes both images by the oracle's
        // size.
        ASSERT_EQ((size_t)size, want.size());
        ASSERT_NE(texels, nullptr);
        size_t diffs = 0, first = 0;
        int saturated = 0;
        for (size_t i = 0; i < want.size(); i++) {
            // Counts all differences but remembers just the first; the increment runs only when
            // the texels differ.
            if (texels[i] != want[i] && diffs++ == 0)
                first = i;
            saturated += texels[i] == 255;
        }
        // A slice is 256 * 256 = 65536 texels. Index 131844, for example, reads as slice 2, row 3,
        // column 4.
        EXPECT_EQ(diffs, 0u) << "first at slice " << first / 65536 << " row "
                             << first % 65536 / 256 << " column " << first % 256 << ": "
                             << (int)texels[first] << " against " << (int)want[first];
        EXPECT_EQ(saturated > 0, c.saturates); // optical depths reaching 1 are opaque
        unsigned int *image;
        int comps, s, t, r;
        e->zt_getFogTex()->getImage(&image, &comps, &s, &t, &r);
        // The texture refers to the earth/sky's image itself, not to a copy of it.
        EXPECT_EQ((const void *)image, (const void *)texels);
        EXPECT_EQ(comps, 1);
        EXPECT_EQ(s * t * r, size);
        for (int f : {ZTESKY_GROUND_FOG, ZTESKY_DISTANT_FOG, ZTESKY_CLOUD_FOG}) {
            // The pointer is fetched before the slot is cleared, or the fog could no longer be
            // found to be freed. In cases without fogs it is NULL, and the same calls run with it.
            ztFog *fog = e->nb_getFog(f);
            e->nb_setFog(f, NULL);
            ztMemory::checkDelete(fog);
        }
        ztDelete(e);
    }
}

// Hostile arguments are refused with a warning and change nothing; a
// build without elevations makes an empty image; more elevations than a
// 3-D texture holds are cut to its depth.
TEST(EarthSkyFogTexture, HostileArgumentsAreRefused)
{
    zttest::configure();
    ztEarthSky *e = ztNewESky();
    const float two[2] = {1, 2};
    const uint8_t table[4] = {1, 2, 3, 4};
    // The known contents that the loop checks for after each refusal.
    e->nb_setFogTextureElevations(2, two);
    struct Refusal {
        std::function<void()> call;
        const char *message;
    } refusals[] = {
        {[&] { ztESkyFogDensities(e, -1, two, two); }, "2/1 ztESkyFogDensities() Bad count -1."},
        {[&] { ztESkyFogDensities(e, 2, NULL, two); },
         "2/1 ztESkyFogDensities() NULL array for 2 entries."},
        {[&] { ztESkyFogDensities(e, 2, two, NULL); },
         "2/1 ztESkyFogDensities() NULL array for 2 entries."},
        {[&] { ztESkyFogTextureElevations(e, -5, two); },
         "2/1 ztESkyFogTextureElevations() Bad count -5."},
        {[&] { ztESkyFogTextureElevations(e, 3, NULL); },
         "2/1 ztESkyFogTextureElevations() NULL array for 3 entries."},
        {[&] { ztESkyFogTextureColorTable(e, -2, table); },
         "2/1 ztESkyFogTextureColorTable() Bad count -2."},
        {[&] { ztESkyFogTextureColorTable(e, 2, NULL); },
         "2/1 ztESkyFogTextureColorTable() NULL array for 2 entries."},
        {[&] {
             // Top equal to bottom leaves no height to divide into rows. The valid top is put back
             // inside the lambda, so the next case and the builds further down start from it.
             ztESkyAttr(e, ZTESKY_FOG_TEXTURE_TOP, 0);
             ztESkyMakeFogTexture(e);
             ztESkyAttr(e, ZTESKY_FOG_TEXTURE_TOP, 30000);
         },
         "2/1 ztESkyMakeFogTexture() Fog texture top 0 is not above its bottom 0: nothing is "
         "built."},
        {[&] {
             // Unlike the tent's values, a NaN is accepted here without a notice; the build is
             // what refuses it, and the single expected line shows that the setter stayed silent.
             ztESkyAttr(e, ZTESKY_FOG_TEXTURE_TOP, NAN);
             ztESkyMakeFogTexture(e);
             ztESkyAttr(e, ZTESKY_FOG_TEXTURE_TOP, 30000);
         },
         "2/1 ztESkyMakeFogTexture() Fog texture top nan is not above its bottom 0: nothing is "
         "built."},
    };
    for (const Refusal &c : refusals) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        c.call();
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{c.message});
        int n;
        float *p;
        ztGetESkyFogTextureElevations(e, &n, &p);
        EXPECT_EQ(n, 2) << c.message;
        EXPECT_EQ(p[1], 2) << c.message;
        // No build has succeeded so far, so a refused one must leave the image NULL.
        EXPECT_EQ(e->zt_getFogImage(NULL), nullptr) << c.message;
    }
    // Counts of 0 are accepted and empty the arrays.
    ztESkyFogDensities(e, 0, NULL, NULL);
    ztESkyFogTextureColorTable(e, 2, table);
    int n = -1;
    uint8_t *got = NULL;
    ztGetESkyFogTextureColorTable(e, &n, &got);
    // An entry is two bytes, so a count of 2 covers all four bytes of the table and got[3] is the
    // last of them.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(got[3], 4);

    // No elevations: an empty image.
    ztESkyFogTextureElevations(e, 0, NULL);
    ztESkyMakeFogTexture(e);
    // Starts at -1 so that the 0 below proves the size was written along with the NULL image.
    int size = -1;
    EXPECT_EQ(e->zt_getFogImage(&size), nullptr);
    EXPECT_EQ(size, 0);

    // More slices than a 3-D texture may have (no context: its usual
    // limit).
    std::vector<float> many(2049);
    // One elevation more than the limit of 2048, rising in steps of 10 to 20480, which is inside
    // the texture's height range of 0 to 30000.
    for (size_t i = 0; i < many.size(); i++)
        many[i] = (float)i * 10;
    ztESkyFogTextureElevations(e, (int)many.size(), many.data());
    // Begun after the elevations are set, so the one expected line belongs to the build.
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztESkyMakeFogTexture(e);
    EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
              Lines{"2/2 ztESkyMakeFogTexture() 2049 fog texture elevations; a 3-D texture "
                    "holds 2048: the rest are left out."});
    e->zt_getFogImage(&size);
    // The full 2048 slices of one byte a texel: 134217728 bytes, which still fits the int size.
    EXPECT_EQ(size, 256 * 256 * 2048);
    ztDelete(e);
}
