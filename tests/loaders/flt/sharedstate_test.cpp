// The shared state palette: which geostate each face gets (culling,
// materials within and beyond their tolerances, colour modes,
// transparency, render maps with infrared materials, light-point states,
// features, inheritance) and what those geostates hold.
#include "flt_sharedstate.h"

#include "support/notifycapture.h"

#include <ztGeoState.h>
#include <ztLPointState.h>
#include <ztMaterial.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <string>
#include <vector>

using flttest::CurrentPalette;
using flttest::MemFile;
using flttest::Rec;
using flttest::bindAndIndex;
using flttest::polyState;
using zttest::NotifyCapture;

namespace {

// A material record: ambient, diffuse, specular and emissive colours
// (each grey), shininess and alpha.
Rec material(int index, float ambient, float diffuse, float specular, float emissive,
             float shininess = 10.0f, float alpha = 1.0f)
{
    Rec m(113, 84);
    m.u32(4, (uint32_t)index);
    const float c[4] = {ambient, diffuse, specular, emissive};
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++)
            m.f32(24 + 12 * k + 4 * i, c[k]);
    return m.f32(72, shininess).f32(76, alpha);
}

std::vector<Rec> materials()
{
    return {material(1, 0.2f, 0.6f, 0.3f, 0.0f),
            material(2, 0.2f + 1.5f / 255, 0.6f - 1.5f / 255, 0.3f, 0.0f, 11.5f),
            material(3, 0.2f + 3.0f / 255, 0.6f, 0.3f, 0.0f),
            material(4, 0.2f, 0.6f, 0.3f, 0.05f),
            material(5, 0.2f, 0.6f, 0.3f, 0.1f),
            material(6, 0.2f, 0.5f, 0.3f, 0.0f, 10.0f, 0.8f)};
}

ztGeoState *gstate(int map, int i)
{
    return static_cast<ztGeoState *>(
        fltGetRenderMapGStates(fltGetCurSharedPalette(), map)->get(i));
}

ztMaterial *gsMaterial(int map, int i)
{
    return static_cast<ztMaterial *>(ztGetGStateAttr(gstate(map, i), ZTSTATE_FRONTMTL));
}

float grey(const ztMaterial *m, int which)
{
    float r, g, b;
    ztGetMtlColor(m, which, &r, &g, &b);
    return g;
}

struct Case {
    const char *what;
    std::function<void(vkPolyState &)> set;
    int expected;
};

// Binds each case's face in turn and checks its geostate index.
void sweep(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        vkPolyState ps = polyState();
        c.set(ps);
        EXPECT_EQ(bindAndIndex(ps), c.expected) << c.what;
    }
}

} // namespace

// Faces of one render map: equal state shares a geostate; culling,
// materials beyond their tolerances, the emissive cut and transparency
// make new ones; each holds the face's state.
TEST(FltSharedState, GeostatesOfFaces)
{
    loadertest::configure();
    CurrentPalette pal;
    MemFile f(materials(), "m.flt");
    ASSERT_NE(f.file, nullptr);
    NotifyCapture cap(ZT_NFY_DEBUG);
    sweep({
        {"solid, material 1", [](vkPolyState &p) { p.materialIndex = 1; }, 0},
        {"the same face again", [](vkPolyState &p) { p.materialIndex = 1; }, 0},
        {"no culling", [](vkPolyState &p) { p.materialIndex = 1, p.drawType = 1; }, 1},
        {"wireframe shares the unculled one", [](vkPolyState &p) { p.materialIndex = 1, p.drawType = 2; }, 1},
        {"material within 2/255 and 2.0", [](vkPolyState &p) { p.materialIndex = 2; }, 0},
        {"ambient 3/255 away", [](vkPolyState &p) { p.materialIndex = 3; }, 2},
        {"emissive 0.05 is dropped", [](vkPolyState &p) { p.materialIndex = 4; }, 0},
        {"emissive 0.1 stays", [](vkPolyState &p) { p.materialIndex = 5; }, 3},
        {"alpha 0.999 is opaque", [](vkPolyState &p) { p.materialIndex = 1, p.alpha = 0.999f; }, 0},
        {"alpha 0.5 is translucent", [](vkPolyState &p) { p.materialIndex = 1, p.alpha = 0.5f; }, 4},
        {"translucent material", [](vkPolyState &p) { p.materialIndex = 6; }, 5},
        {"no palette entry: the default material", [](vkPolyState &p) { p.materialIndex = 40; }, 6},
        {"texture alpha is translucent",
         [](vkPolyState &p) { p.materialIndex = 1, p.flags |= VK_PS_TEX_ALPHA; }, 4},
    });
    EXPECT_TRUE(cap.has("  material indexing missing palette member"));
    EXPECT_EQ(fltGetRenderMapGStates(pal.palette, 0)->getNum(), 7);
    // Five materials and the default infrared one.
    EXPECT_EQ(fltGetSharedList(pal.palette, FLT_KEY_MATERIAL)->getNum(), 6);

    EXPECT_EQ(ztGetGStateMode(gstate(0, 0), ZTSTATE_CULLFACE), ZTCF_BACK);
    EXPECT_EQ(ztGetGStateMode(gstate(0, 1), ZTSTATE_CULLFACE), ZTCF_OFF);
    EXPECT_EQ(ztGetGStateMode(gstate(0, 0), ZTSTATE_ENLIGHTING), 1);
    EXPECT_EQ(ztGetGStateMode(gstate(0, 0), ZTSTATE_ENTEXTURE), 0);
    // Fog, antialiasing, decal, shade model, wireframe, alpha reference and
    // highlighting are inherited; culling is set.
    EXPECT_EQ(ztGetGStateInherit(gstate(0, 0)) & 0x15C340ULL, 0x15C140ULL);
    EXPECT_EQ(ztGetGStateMode(gstate(0, 0), ZTSTATE_TRANSPARENCY), ZTTR_OFF);
    EXPECT_EQ(gsMaterial(0, 0), gsMaterial(0, 1));
    EXPECT_FLOAT_EQ(grey(gsMaterial(0, 0), ZTMTL_AMBIENT), 0.2f);
    EXPECT_FLOAT_EQ(grey(gsMaterial(0, 0), ZTMTL_DIFFUSE), 0.6f);
    EXPECT_FLOAT_EQ(grey(gsMaterial(0, 0), ZTMTL_EMISSION), 0.0f);
    EXPECT_FLOAT_EQ(grey(gsMaterial(0, 3), ZTMTL_EMISSION), 0.1f);
    EXPECT_FLOAT_EQ(ztGetMtlShininess(gsMaterial(0, 0)), 10.0f);
    EXPECT_EQ(gsMaterial(0, 4), gsMaterial(0, 0));
    EXPECT_FLOAT_EQ(ztGetMtlAlpha(gsMaterial(0, 5)), 0.8f);
    EXPECT_FLOAT_EQ(grey(gsMaterial(0, 6), ZTMTL_AMBIENT), 0.3f);
    EXPECT_FLOAT_EQ(grey(gsMaterial(0, 6), ZTMTL_DIFFUSE), 0.7f);
    EXPECT_FLOAT_EQ(grey(gsMaterial(0, 6), ZTMTL_SPECULAR), 0.2f);
    for (int i : {4, 5}) {
        EXPECT_EQ(ztGetGStateMode(gstate(0, i), ZTSTATE_TRANSPARENCY), 2) << i;
        EXPECT_EQ(ztGetGStateMode(gstate(0, i), ZTSTATE_ALPHAFUNC), GL_GREATER) << i;
        EXPECT_FLOAT_EQ(ztGetGStateVal(gstate(0, i), ZTSTATE_ALPHAREF), 4.0f / 255.0f) << i;
    }
}

// Vertex colours and materials: with GL_AMBIENT_AND_DIFFUSE the colours
// are scaled by the diffuse colour; otherwise the material takes the
// first colour and the colours its alpha.
TEST(FltSharedState, ColourModes)
{
    loadertest::configure();
    CurrentPalette pal;
    MemFile f({material(1, 0.4f, 0.5f, 0.0f, 0.0f, 10.0f, 0.5f)}, "c.flt");
    float colors[3][4] = {{1, 0.8f, 0.6f, 1}, {0.2f, 0.4f, 1, 1}, {1, 1, 1, 0.5f}};
    vkPolyColors = colors;
    vkPolyState ps = polyState();
    ps.materialIndex = 1;
    ps.numColors = 3;
    ps.flags |= VK_PS_SHADED;
    EXPECT_EQ(bindAndIndex(ps), 0);
    EXPECT_EQ(ztGetMtlColorMode(gsMaterial(0, 0), ZTMTL_FRONT), GL_AMBIENT_AND_DIFFUSE);
    EXPECT_FLOAT_EQ(colors[0][1], 0.4f);
    EXPECT_FLOAT_EQ(colors[1][2], 0.5f);
    EXPECT_FLOAT_EQ(colors[2][3], 0.25f);
    EXPECT_FLOAT_EQ(ps.alpha, 0.5f);

    ztdConverterMode_flt(ZTFLT_LMC_AD, 0);
    float c2[2][4] = {{0.5f, 1, 1, 1}, {1, 1, 1, 1}};
    vkPolyColors = c2;
    vkPolyState q = polyState();
    q.materialIndex = 1;
    q.numColors = 2;
    EXPECT_EQ(bindAndIndex(q), 1);
    const ztMaterial *m = gsMaterial(0, 1);
    EXPECT_EQ(ztGetMtlColorMode(m, ZTMTL_FRONT), 0);
    float r, g, b;
    ztGetMtlColor(m, ZTMTL_DIFFUSE, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.25f);
    EXPECT_FLOAT_EQ(g, 0.5f);
    EXPECT_FLOAT_EQ(c2[0][3], 0.5f);
    EXPECT_FLOAT_EQ(c2[1][3], 0.5f);
    vkPolyColors = NULL;
}

// Two render maps (converter mode 13 = 2): every index is valid in both;
// the second map holds the infrared materials, the first shares its
// geostates where only the infrared material differs.
TEST(FltSharedState, RenderMapsWithInfraredMaterials)
{
    loadertest::configure();
    CurrentPalette pal(2);
    MemFile f(materials(), "ir.flt");
    EXPECT_EQ(fltGetRenderMapAttr(pal.palette, 0), 0x11F1u);
    EXPECT_EQ(fltGetRenderMapAttr(pal.palette, 1), 0x12F1u);
    sweep({
        {"material 1, infrared 7", [](vkPolyState &p) { p.materialIndex = 1, p.irMaterialCode = 7; }, 0},
        {"material 1, infrared 8", [](vkPolyState &p) { p.materialIndex = 1, p.irMaterialCode = 8; }, 1},
        {"material 3, infrared 7", [](vkPolyState &p) { p.materialIndex = 3, p.irMaterialCode = 7; }, 2},
        {"material 1, infrared 8 again", [](vkPolyState &p) { p.materialIndex = 1, p.irMaterialCode = 8; }, 1},
    });
    ASSERT_EQ(fltGetRenderMapGStates(pal.palette, 0)->getNum(), 3);
    ASSERT_EQ(fltGetRenderMapGStates(pal.palette, 1)->getNum(), 3);
    EXPECT_EQ(gstate(0, 0), gstate(0, 1));
    EXPECT_NE(gstate(1, 0), gstate(1, 1));
    EXPECT_EQ(gstate(1, 0), gstate(1, 2));
    ztList *mtls = fltGetSharedList(pal.palette, FLT_KEY_IRMATERIAL);
    const fltSharedObj *ir = fltFindSharedMtl(mtls, gsMaterial(1, 1));
    ASSERT_NE(ir, nullptr);
    EXPECT_EQ(ir->kind, FLT_KEY_IRMATERIAL);
    EXPECT_EQ(ir->value, 8);
    EXPECT_EQ(fltFindSharedMtl(mtls, gsMaterial(0, 2))->kind, FLT_KEY_MATERIAL);
}

// When a load ends the palette lets go of its first map's geostates: a
// row whose geostate nothing else holds goes at once, with what the other
// maps hold in it, and a row a database holds goes when the database lets
// go. Rows that went are made again by the next face that needs them.
TEST(FltSharedState, RowsGoWithTheirFirstMapsGeostate)
{
    loadertest::configure();
    CurrentPalette pal(2);
    MemFile f(materials(), "ir.flt");
    auto ir = [](int material, int code) {
        return [material, code](vkPolyState &p) { p.materialIndex = material, p.irMaterialCode = code; };
    };
    vkBeginSharedState(0);
    sweep({{"material 1, infrared 7", ir(1, 7), 0},
           {"material 1, infrared 8", ir(1, 8), 1},
           {"material 3, infrared 7", ir(3, 7), 2}});
    ztGeoState *held = gstate(0, 0); // rows 0 and 1 share it
    ztRef(held);                     // as a database's geometry set does
    const ztGeoState *infrared8 = gstate(1, 1);
    vkEndSharedState();
    ASSERT_EQ(fltGetRenderMapGStates(pal.palette, 0)->getNum(), 2);
    ASSERT_EQ(fltGetRenderMapGStates(pal.palette, 1)->getNum(), 2);
    EXPECT_EQ(gstate(0, 1), held);
    EXPECT_EQ(gstate(1, 1), infrared8);
    sweep({{"material 1, infrared 8 again", ir(1, 8), 1},
           {"material 3, infrared 7 made again", ir(3, 7), 2}});
    ztMemory::unrefDelete(held);
    EXPECT_EQ(fltGetRenderMapGStates(pal.palette, 0)->getNum(), 3) << "held again by the lookups";
    vkBeginSharedState(0);
    vkEndSharedState();
    EXPECT_EQ(fltGetRenderMapGStates(pal.palette, 0)->getNum(), 0);
    EXPECT_EQ(fltGetRenderMapGStates(pal.palette, 1)->getNum(), 0);
}

// Light points get light-point states, shared with converter mode 23 and
// one each without; their geostates light nothing, fog nothing and are
// transparent without depth writes. Fading modes outside 0 to 4 act as 0.
TEST(FltSharedState, LightPointStates)
{
    loadertest::configure();
    CurrentPalette pal;
    auto lpoint = [](int drawType, float size) {
        vkPolyState p = polyState(drawType, "lp");
        p.flags = VK_PS_LPOINT | VK_PS_SHADED;
        p.actualSize = size;
        return p;
    };
    vkPolyState a = lpoint(8, 2.0f), b = lpoint(8, 2.0f), c = lpoint(8, 3.0f);
    EXPECT_EQ(bindAndIndex(a), 0);
    EXPECT_EQ(bindAndIndex(b), 0);
    EXPECT_EQ(bindAndIndex(c), 1);
    EXPECT_EQ(a.lpState, b.lpState);
    const ztGeoState *gs = gstate(0, 0);
    EXPECT_EQ(ztGetGStateMode(gs, ZTSTATE_ENLPOINTSTATE), 1);
    EXPECT_EQ(ztGetGStateMode(gs, ZTSTATE_ENLIGHTING), 0);
    EXPECT_EQ(ztGetGStateMode(gs, ZTSTATE_ENFOG), 0);
    EXPECT_EQ(ztGetGStateMode(gs, ZTSTATE_TRANSPARENCY), 260);
    EXPECT_EQ(ztGetGStateMode(gs, ZTSTATE_CULLFACE), ZTCF_OFF);
    const ztLPointState *lps =
        static_cast<const ztLPointState *>(ztGetGStateAttr(gs, ZTSTATE_LPOINTSTATE));
    EXPECT_FLOAT_EQ(ztGetLPStateVal(lps, ZTLPS_REAL_SIZE), 2.0f);
    EXPECT_EQ(ztGetLPStateMode(lps, ZTLPS_DIRECTIONALITY), 0);
    EXPECT_EQ(ztGetLPStateMode(lps, ZTLPS_FADING), 1);

    // Bidirectional with a back colour; fading mode 9 behaves as 0 (1),
    // fog punch 4 gives 2 (the direction row sets neither for type 10).
    vkPolyState d = lpoint(10, 1.0f);
    d.flags |= VK_PS_COLOR2 | VK_PS_PACKED;
    d.color2 = 0xff204060;
    d.fadingMode = 9;
    d.fogPunchMode = 4;
    d.hLobe = 45;
    EXPECT_EQ(bindAndIndex(d), 2);
    const ztLPointState *dl =
        static_cast<const ztLPointState *>(ztGetGStateAttr(gstate(0, 2), ZTSTATE_LPOINTSTATE));
    ASSERT_NE(dl, nullptr);
    EXPECT_EQ(ztGetLPStateMode(dl, ZTLPS_DIRECTIONALITY), 1);
    EXPECT_EQ(ztGetLPStateMode(dl, ZTLPS_BACKSIDE), 2);
    EXPECT_EQ(ztGetLPStateMode(dl, ZTLPS_FADING), 1);
    EXPECT_EQ(ztGetLPStateMode(dl, ZTLPS_FOGGING), 2);
    float h, v, roll, fall, amb;
    ztGetLPStateShape(dl, &h, &v, &roll, &fall, &amb);
    EXPECT_FLOAT_EQ(h, 45.0f);
    float rgba[4];
    ztGetLPStateBackColor(dl, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    EXPECT_NEAR(rgba[0], 0x60 / 255.0f, 1e-6);
    EXPECT_NEAR(rgba[2], 0x20 / 255.0f, 1e-6);

    ztdConverterMode_flt(ZTFLT_SHARE_LPSTATE, 0);
    vkPolyState e = lpoint(8, 2.0f), g = lpoint(8, 2.0f);
    bindAndIndex(e);
    bindAndIndex(g);
    EXPECT_NE(e.lpState, g.lpState);
    EXPECT_NE(e.lpState, a.lpState);
    EXPECT_EQ(fltGetSharedList(pal.palette, FLT_KEY_LPSTATE)->getNum(), 5);
}

// Features (converter mode 28): 1 for faces only, 2 for light points
// only, -1 for both; a face with a feature matches only geostates of that
// feature.
TEST(FltSharedState, Features)
{
    loadertest::configure();
    CurrentPalette pal;
    MemFile f(materials(), "ftr.flt");
    auto face = [](int fid) {
        vkPolyState p = polyState();
        p.materialIndex = 1;
        p.fid = fid;
        p.smc = 3;
        return p;
    };
    auto lpoint = [](int fid) {
        vkPolyState p = polyState(8, "lp");
        p.flags = VK_PS_LPOINT;
        p.fid = fid;
        return p;
    };
    struct Mode {
        int mode;
        bool faces, lpoints;
    } modes[] = {{0, false, false}, {1, true, false}, {2, false, true}, {-1, true, true}};
    for (const Mode &m : modes) {
        ztdConverterMode_flt(ZTFLT_SORT_FEATURE, m.mode);
        vkPolyState a = face(11 + m.mode * 10), b = face(12 + m.mode * 10);
        vkPolyState c = lpoint(11 + m.mode * 10);
        const int ia = bindAndIndex(a), ib = bindAndIndex(b);
        bindAndIndex(c);
        EXPECT_EQ(a.feature >= 0, m.faces) << m.mode;
        EXPECT_EQ(c.feature >= 0, m.lpoints) << m.mode;
        EXPECT_EQ(ia != ib, m.faces) << m.mode;
        if (m.faces) {
            const fltFeature *ft = static_cast<const fltFeature *>(
                gstate(0, ia)->getUserData(ztdGetConverterMode_flt(ZTFLT_USER_DATA_SLOT)));
            ASSERT_NE(ft, nullptr);
            EXPECT_EQ(fltGetFtrFID(ft), 11 + m.mode * 10);
            EXPECT_EQ(fltGetFtrSMC(ft), 3);
        }
    }
    // Light points and faces of mode -1 share the feature of an identifier.
    vkPolyState x = face(1), y = lpoint(1);
    y.smc = 3;
    bindAndIndex(x);
    bindAndIndex(y);
    EXPECT_EQ(x.feature, y.feature);
}

// Converter mode 16: the enabling settings are inherited instead of set,
// and still match; the post-constructor sees every shared object and
// every geostate with its map's mask.
TEST(FltSharedState, InheritanceAndPostConstructor)
{
    loadertest::configure();
    static std::vector<std::string> calls;
    calls.clear();
    CurrentPalette pal(2, [](void *object, fltSharedKey *key, unsigned int mask, void *data) {
        EXPECT_EQ(data, nullptr);
        calls.push_back(key != NULL ? std::string(ztGetTypeName(object)) + " " +
                                          std::to_string(key->kind) + " " +
                                          std::to_string(key->value)
                                    : std::string("gstate ") + std::to_string(mask));
    });
    MemFile f(materials(), "inh.flt");
    ztdConverterMode_flt(ZTFLT_INHERIT_GSTATE, 1);
    vkPolyState a = polyState(), b = polyState(), c = polyState(1);
    a.materialIndex = b.materialIndex = c.materialIndex = 1;
    a.irMaterialCode = b.irMaterialCode = c.irMaterialCode = 4;
    EXPECT_EQ(bindAndIndex(a), 0);
    EXPECT_EQ(bindAndIndex(b), 0);
    EXPECT_EQ(bindAndIndex(c), 1);
    const unsigned long long inh = ztGetGStateInherit(gstate(0, 0));
    EXPECT_TRUE(inh & ZTSTATE_CULLFACE);
    EXPECT_TRUE(inh & ZTSTATE_ENLIGHTING);
    EXPECT_FALSE(ztGetGStateInherit(gstate(0, 1)) & ZTSTATE_CULLFACE);
    EXPECT_EQ(ztGetGStateMode(gstate(0, 1), ZTSTATE_CULLFACE), ZTCF_OFF);
    EXPECT_EQ(calls, (std::vector<std::string>{"ztMaterial 256 1", "ztMaterial 512 4",
                                               "gstate 4593", "gstate 4849", "gstate 4593",
                                               "gstate 4849"}));
}

// The geostate search through a palette's candidates gives the index a
// full search gives, also after a map's mask changes.
TEST(FltSharedState, SearchAfterMaskChange)
{
    loadertest::configure();
    CurrentPalette pal;
    MemFile f(materials(), "mask.flt");
    std::vector<int> first;
    for (int m = 1; m <= 6; m++) {
        vkPolyState p = polyState();
        p.materialIndex = m;
        first.push_back(bindAndIndex(p));
    }
    EXPECT_EQ(first, (std::vector<int>{0, 0, 1, 0, 2, 3}));
    // Without materials in the mask every opaque culled face matches the
    // first geostate.
    fltRenderMapAttr(pal.palette, 0, 0x10F1);
    for (int m = 1; m <= 5; m++) {
        vkPolyState p = polyState();
        p.materialIndex = m;
        EXPECT_EQ(bindAndIndex(p), 0) << m;
    }
    EXPECT_EQ(fltGetPaletteGStateIndex(NULL, NULL), -1);
}
