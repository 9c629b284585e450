// A face's shared state: its material, infrared material, light-point
// state and feature, each found among the current palette's objects or
// made and added there; and the debug dumps of geostates.
#include "sharedstate.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztLPointState.h>
#include <ztMaterial.h>
#include <ztNotify.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexture.h>

#include <math.h>
#include <string.h>

namespace {

// Two steps of an 8-bit colour channel, about 0.0078.
const float COLOR_TOL = 2.0f / 255.0f;
const float VALUE_TOL = 1e-7f;

// A material's values while it is being bound.
struct TempMaterial {
    float ambient[3], diffuse[3], specular[3], emissive[3];
    float shininess, alpha;
};

void TempVkMaterial(TempMaterial *m, const float *entry)
{
    if (entry == NULL) {
        for (int i = 0; i < 3; i++) {
            m->ambient[i] = 0.3f;
            m->diffuse[i] = 0.7f;
            m->specular[i] = 0.2f;
            m->emissive[i] = 0.0f;
        }
        m->shininess = 0.0f;
        m->alpha = 1.0f;
        return;
    }
    memcpy(m->ambient, entry, sizeof m->ambient);
    memcpy(m->diffuse, entry + 3, sizeof m->diffuse);
    memcpy(m->specular, entry + 6, sizeof m->specular);
    memcpy(m->emissive, entry + 9, sizeof m->emissive);
    m->shininess = entry[12];
    m->alpha = entry[13];
    // A weak emission is dropped to black: 0.05 in each channel sums to 0.15 and is cleared, while
    // 0.1 in each sums to 0.3 and stays.
    if (m->emissive[0] + m->emissive[1] + m->emissive[2] <= 0.2f)
        m->emissive[0] = m->emissive[1] = m->emissive[2] = 0.0f;
}

// The comparison is written as a negated "within tolerance", so a NaN in either colour counts as
// different and is never shared.
bool near3(const float *a, const float *b, float tol)
{
    for (int i = 0; i < 3; i++)
        if (!(fabsf(a[i] - b[i]) <= tol))
            return false;
    return true;
}

// When the colour mode takes ambient and diffuse from the vertex colours, the material's own
// ambient, diffuse and alpha are not compared. BindPolyMaterial has by then multiplied the diffuse
// and alpha into the vertex colours, so faces that differ only there can share one material.
bool sameMaterial(const ztMaterial *m, const TempMaterial &t, int mode)
{
    if (ztGetMtlColorMode(m, ZTMTL_FRONT) != mode)
        return false;
    float c[3];
    if (mode != ZTMTL_CMODE_AMBIENT_AND_DIFFUSE) {
        ztGetMtlColor(m, ZTMTL_AMBIENT, &c[0], &c[1], &c[2]);
        if (!near3(c, t.ambient, COLOR_TOL))
            return false;
        ztGetMtlColor(m, ZTMTL_DIFFUSE, &c[0], &c[1], &c[2]);
        if (!near3(c, t.diffuse, COLOR_TOL))
            return false;
        // Alpha is held to half an 8-bit step, tighter than the colours.
        if (!(fabsf(ztGetMtlAlpha(m) - t.alpha) <= 0.5f / 255.0f))
            return false;
    }
    ztGetMtlColor(m, ZTMTL_EMISSION, &c[0], &c[1], &c[2]);
    if (!near3(c, t.emissive, 4.0f / 255.0f))
        return false;
    ztGetMtlColor(m, ZTMTL_SPECULAR, &c[0], &c[1], &c[2]);
    if (!near3(c, t.specular, COLOR_TOL))
        return false;
    return fabsf(ztGetMtlShininess(m) - t.shininess) <= 2.0f;
}

// The values must be final when they arrive here, since later faces are compared with what this
// stores. Returns NULL if the material cannot be allocated.
ztMaterial *NewMaterial(const TempMaterial &t, int mode)
{
    ztMaterial *m = ztNewMtl(vkSharedArena());
    if (m == NULL)
        return NULL;
    ztMtlColor(m, ZTMTL_AMBIENT, t.ambient[0], t.ambient[1], t.ambient[2]);
    ztMtlColor(m, ZTMTL_DIFFUSE, t.diffuse[0], t.diffuse[1], t.diffuse[2]);
    ztMtlColor(m, ZTMTL_SPECULAR, t.specular[0], t.specular[1], t.specular[2]);
    ztMtlColor(m, ZTMTL_EMISSION, t.emissive[0], t.emissive[1], t.emissive[2]);
    ztMtlShininess(m, t.shininess);
    ztMtlAlpha(m, t.alpha);
    ztMtlColorMode(m, ZTMTL_FRONT, mode);
    return m;
}

// ---------------- light-point states ----------------

// The light-point modes of fading and fog punch modes 0 to 4; other
// modes take the setting of mode 0.
int fadeFogMode(int mode)
{
    static const int table[5] = {1, 0, 1, 1, 2};
    // Mode 1 gives 0 and mode 4 gives 2; a mode of 7 or -1 lies outside the table and gives 1, as
    // mode 0 does.
    return mode >= 0 && mode <= 4 ? table[mode] : table[0];
}

void backColor(const vkPolyState *ps, float *rgba)
{
    vkConvColor(rgba, (ps->flags & VK_PS_PACKED) != 0, ps->color2, ps->backIntensity);
}

// The feature numbers are stored only when light points are sorted by feature, bit 2 of
// doSortFeature. sameAnim compares them under the same condition, and the two tests have to stay
// in step.
fltLPointAnim *newAnim(const vkPolyState *ps)
{
    fltLPointAnim *a = fltNewLPointAnim(ps->animType, ps->animPeriod, ps->animOnPeriod,
                                        ps->animDelay, ps->axis);
    if (a != NULL && (doSortFeature & 2)) {
        a->SetFID(ps->fid);
        a->SetSMC(ps->smc);
    }
    return a;
}

// Serves both the states that are kept and the temporary one that BindPolyLPState compares
// against. Any mode or value set here must also be compared in sameLPState, or faces that differ
// in it would end up sharing a state.
void fillLPState(ztLPointState *lps, const vkPolyState *ps)
{
    ztLPStateMode(lps, ZTLPS_SIZING, (ps->flags & VK_PS_LP_SIZEMODE) ? 1 : 0);
    ztLPStateVal(lps, ZTLPS_REAL_SIZE, ps->actualSize);
    ztLPStateVal(lps, ZTLPS_MAX_PIXELS, ps->maxPixelSize);
    ztLPStateVal(lps, ZTLPS_MIN_PIXELS, ps->minPixelSize);
    ztLPStateMode(lps, ZTLPS_FADING, fadeFogMode(ps->fadingMode));
    ztLPStateVal(lps, ZTLPS_FADE_PIXELS, ps->falloffPixelSize);
    ztLPStateVal(lps, ZTLPS_FADE_EXPONENT, ps->falloffExponent);
    ztLPStateVal(lps, ZTLPS_FADE_SCALE, ps->falloffScalar);
    ztLPStateVal(lps, ZTLPS_FADE_FLOOR, ps->falloffClamp);
    ztLPStateMode(lps, ZTLPS_FOGGING, fadeFogMode(ps->fogPunchMode));
    ztLPStateVal(lps, ZTLPS_FOG_DISTANCE_SCALE, ps->fogScalar);
    ztLPStateVal(lps, ZTLPS_INTENSITY, ps->alpha);
    ztLPStateVal(lps, ZTLPS_SIZE_STEP, ps->sizeDiffThreshold);
    ztLPStateMode(lps, ZTLPS_DISTANCE, ps->rangeMode != 0 ? 1 : 0);
    if (ps->flags & VK_PS_CALLIG) {
        ztLPStateMode(lps, ZTLPS_BOARD, 1);
        // Qualities other than 1 and 2 become grade 0.
        ztLPStateMode(lps, ZTLPS_BOARD_GRADE,
                      ps->calligQuality == 1 || ps->calligQuality == 2 ? ps->calligQuality : 0);
        ztLPStateVal(lps, ZTLPS_DEFOCUS_MAX, ps->maxDefocus);
        ztLPStateVal(lps, ZTLPS_DEFOCUS_MIN, ps->minDefocus);
        ztLPStateVal(lps, ZTLPS_BOARD_THRESHOLD, ps->significance);
    } else {
        // The defocus limits and the threshold are not set in this case, so faces that are not
        // calligraphic and differ only in those values can still share a state.
        ztLPStateMode(lps, ZTLPS_BOARD, 0);
    }
    // This has to follow the general settings because draw type 8 overrides them: fading and
    // fogging become 1 whatever the face's own modes say.
    switch (ps->drawType) {
    case 8:
        ztLPStateMode(lps, ZTLPS_DIRECTIONALITY, 0);
        ztLPStateMode(lps, ZTLPS_FADING, 1);
        ztLPStateMode(lps, ZTLPS_FOGGING, 1);
        break;
    case 9:
        ztLPStateMode(lps, ZTLPS_DIRECTIONALITY, 1);
        ztLPStateMode(lps, ZTLPS_BACKSIDE, 0);
        break;
    case 10:
        ztLPStateMode(lps, ZTLPS_DIRECTIONALITY, 1);
        // With a second colour the back side gets that colour and mode 2; without one it gets mode
        // 1 and no back colour is set.
        if (ps->flags & VK_PS_COLOR2) {
            float c[4];
            backColor(ps, c);
            ztLPStateMode(lps, ZTLPS_BACKSIDE, 2);
            ztLPStateBackColor(lps, c[0], c[1], c[2], c[3]);
        } else {
            ztLPStateMode(lps, ZTLPS_BACKSIDE, 1);
        }
        break;
    default:
        break;
    }
    // The lobe shape is passed on just for the two directional draw types. On other faces a
    // difference in lobe values therefore does not prevent sharing.
    if (ps->drawType == 9 || ps->drawType == 10)
        ztLPStateShape(lps, ps->hLobe, ps->vLobe, ps->lobeRoll, ps->dirFalloffExponent,
                       ps->dirAmbient);
}

// The equality test matters for infinities: the difference of two equal infinities is NaN, which
// fails the tolerance test.
bool nearF(float a, float b, float tol) { return fabsf(a - b) <= tol || (a == b); }

// The animation hangs on the state as user data, so it is compared separately from the modes and
// values. A state and a face agree if neither is animated, or if both are and all animation values
// match. With no user data slot, an animated face matches no state.
bool sameAnim(const ztLPointState *lps, const vkPolyState *ps)
{
    const fltLPointAnim *a =
        UserDataSlot >= 0
            ? static_cast<const fltLPointAnim *>(const_cast<ztLPointState *>(lps)->getUserData(UserDataSlot))
            : NULL;
    const bool faceAnim = (ps->flags & VK_PS_LP_ANIM) != 0;
    if (a == NULL || !faceAnim)
        return a == NULL && !faceAnim;
    float axis[3];
    a->GetAxis(axis);
    if (a->GetMode() != ps->animType || !nearF(a->GetDelay(), ps->animDelay, VALUE_TOL) ||
        !nearF(a->GetPeriod(), ps->animPeriod, VALUE_TOL) ||
        !nearF(a->GetTimeOn(), ps->animOnPeriod, VALUE_TOL))
        return false;
    for (int i = 0; i < 3; i++)
        if (!nearF(axis[i], ps->axis[i], VALUE_TOL))
            return false;
    return !(doSortFeature & 2) || (a->GetFID() == ps->fid && a->GetSMC() == ps->smc);
}

// Whether an existing light-point state holds what a new one for the face
// would hold.
bool sameLPState(const ztLPointState *lps, const ztLPointState *want, const vkPolyState *ps)
{
    // Both sides are read back through the library, so the mapping of modes and the special cases
    // of fillLPState have been applied to the wanted state just as to the stored one. Comparing
    // with the raw face values would miss matches, such as fading mode 2 stored as 1.
    static const int modes[] = {ZTLPS_SIZING,   ZTLPS_FADING, ZTLPS_FOGGING,
                                ZTLPS_DISTANCE, ZTLPS_BOARD,  ZTLPS_BOARD_GRADE,
                                ZTLPS_DIRECTIONALITY, ZTLPS_BACKSIDE};
    static const int vals[] = {ZTLPS_MIN_PIXELS, ZTLPS_REAL_SIZE, ZTLPS_MAX_PIXELS,
                               ZTLPS_FADE_PIXELS, ZTLPS_FADE_EXPONENT, ZTLPS_FADE_SCALE,
                               ZTLPS_FADE_FLOOR, ZTLPS_FOG_DISTANCE_SCALE, ZTLPS_INTENSITY,
                               ZTLPS_SIZE_STEP, ZTLPS_BOARD_THRESHOLD, ZTLPS_DEFOCUS_MIN,
                               ZTLPS_DEFOCUS_MAX};
    for (int m : modes)
        if (ztGetLPStateMode(lps, m) != ztGetLPStateMode(want, m))
            return false;
    for (int v : vals)
        if (!nearF(ztGetLPStateVal(lps, v), ztGetLPStateVal(want, v), VALUE_TOL))
            return false;
    // The same two arrays are used again below for the four components of the back colour, which
    // has the wider colour tolerance.
    float a[5], b[5];
    ztGetLPStateShape(lps, &a[0], &a[1], &a[2], &a[3], &a[4]);
    ztGetLPStateShape(want, &b[0], &b[1], &b[2], &b[3], &b[4]);
    for (int i = 0; i < 5; i++)
        if (!nearF(a[i], b[i], VALUE_TOL))
            return false;
    ztGetLPStateBackColor(lps, &a[0], &a[1], &a[2], &a[3]);
    ztGetLPStateBackColor(want, &b[0], &b[1], &b[2], &b[3]);
    for (int i = 0; i < 4; i++)
        if (!nearF(a[i], b[i], COLOR_TOL))
            return false;
    return sameAnim(lps, ps);
}

// The animation is attached here and not in fillLPState, so the temporary comparison state has
// none. That is why sameLPState takes the animation from the face.
ztLPointState *NewLPState(const vkPolyState *ps)
{
    ztLPointState *lps = ztNewLPState(vkSharedArena());
    if (lps == NULL)
        return NULL;
    fillLPState(lps, ps);
    if ((ps->flags & VK_PS_LP_ANIM) && UserDataSlot >= 0)
        if (fltLPointAnim *a = newAnim(ps))
            lps->setUserData(UserDataSlot, a);
    return lps;
}

} // namespace

// Fields not named below stay 0 from the memset. Indices are set to -1 because 0 is a valid index
// and would otherwise look like a bound object.
void vkInitPolyState(vkPolyState *ps, double unitMult)
{
    memset(ps, 0, sizeof *ps);
    ps->feature = ps->irMaterial = ps->lpState = ps->material = -1;
    ps->texGen = ps->texEnv = ps->texture = ps->detail = -1;
    ps->irMaterialCode = -1;
    ps->alpha = 1.0f;
    ps->detailIndex = ps->materialIndex = ps->textureIndex = ps->texMapIndex = -1;
    ps->rangeMode = 1;
    // The real size is a length and follows the unit multiplier: with a multiplier of 2 it starts
    // at 1.5. The sizes below are in pixels and are not scaled.
    ps->actualSize = (float)(0.75 * unitMult);
    ps->maxPixelSize = 4.0f;
    ps->minPixelSize = ps->falloffPixelSize = ps->falloffExponent = 1.0f;
    ps->falloffScalar = 0.1f;
    ps->falloffClamp = 0.5f;
    ps->hLobe = ps->vLobe = 180.0f;
    ps->dirFalloffExponent = 1.0f;
    ps->fogScalar = 0.25f;
    ps->backIntensity = 1.0f;
    ps->sizeDiffThreshold = 0.1f;
    ps->calligQuality = 2;
    ps->axis[2] = 1.0f;
    ps->flags = VK_PS_LP_SIZEMODE;
}

// Works out the face's material values, folds them into the vertex colours, and then finds or adds
// the shared material. It changes vkPolyColors and the face's alpha in place, so it must run once
// per face; a second run would multiply the colours again.
void BindPolyMaterial(vkPolyState *ps)
{
    if (SharedMtlList == NULL)
        return;
    // A face without vertex colours uses mode 0. With colours, ambient and diffuse follow them if
    // the face has no palette material or doLMC_AD is set; a face with a palette material
    // otherwise uses mode 0 as well.
    const int mode = ps->numColors == 0                             ? 0
                     : (ps->materialIndex < 0 || doLMC_AD)          ? ZTMTL_CMODE_AMBIENT_AND_DIFFUSE
                                                                    : 0;
    TempMaterial t;
    TempVkMaterial(&t, ps->materialIndex >= 0 && CurVkFile != NULL
                           ? fltGetMaterial(CurVkFile, ps->materialIndex)
                           : NULL);
    float (*colors)[4] = ps->numColors > 0 ? vkPolyColors : NULL;
    // In mode 0 one material colour serves the whole face, so the first vertex's colour is
    // multiplied in: a diffuse of 0.8 and a vertex channel of 0.5 give 0.4.
    if (mode == 0 && colors != NULL) {
        for (int i = 0; i < 3; i++) {
            t.ambient[i] *= colors[0][i];
            t.diffuse[i] *= colors[0][i];
        }
        t.alpha *= ps->alpha;
    }
    // When the colours drive the material they must carry its diffuse: a white vertex with the
    // default material becomes 0.7 in each channel. In mode 0 the colour channels stay as they are
    // and just the alpha is replaced.
    for (int v = 0; colors != NULL && v < ps->numColors; v++) {
        if (mode == ZTMTL_CMODE_AMBIENT_AND_DIFFUSE) {
            for (int i = 0; i < 3; i++)
                colors[v][i] *= t.diffuse[i];
            colors[v][3] *= t.alpha;
        } else {
            colors[v][3] = t.alpha;
        }
    }
    ps->alpha *= t.alpha;
    // The search comes after the multiplications above because stored materials hold the final
    // values, not the palette's.
    int i = vkFindShared(SharedMtlList, FLT_KEY_MATERIAL, [&](const fltSharedObj *s) {
        return sameMaterial(static_cast<const ztMaterial *>(s->object), t, mode);
    });
    if (i < 0)
        i = vkAddShared(SharedMtlList, NewMaterial(t, mode), FLT_KEY_MATERIAL, ps->materialIndex);
    ps->material = i;
}

// Sharing goes by the code alone, kept as the list entry's value; the material itself just has the
// default values. A face whose code is still -1 is treated the same way, so such faces share one
// entry.
void BindPolyIRMaterial(vkPolyState *ps)
{
    if (SharedMtlList == NULL)
        return;
    const int code = ps->irMaterialCode;
    int i = vkFindShared(SharedMtlList, FLT_KEY_IRMATERIAL,
                       [&](const fltSharedObj *s) { return s->value == code; });
    if (i < 0) {
        TempMaterial t;
        TempVkMaterial(&t, NULL);
        i = vkAddShared(SharedMtlList, NewMaterial(t, 0), FLT_KEY_IRMATERIAL, code);
    }
    ps->irMaterial = i;
}

void BindPolyLPState(vkPolyState *ps)
{
    if (SharedLptList == NULL)
        return;
    // Stays -1 when sharing is off or nothing matches, and a new state is then added. With
    // doShareLPState off, each call adds its own state.
    int i = -1;
    if (doShareLPState) {
        // A temporary state filled like a real one, used just for comparing and then released. The
        // state that goes into the list is built separately by NewLPState, which also attaches the
        // animation.
        ztLPointState *want = ztNewLPState(NULL);
        if (want != NULL) {
            fillLPState(want, ps);
            i = vkFindShared(SharedLptList, FLT_KEY_LPSTATE, [&](const fltSharedObj *s) {
                return sameLPState(static_cast<const ztLPointState *>(s->object), want, ps);
            });
            ztMemory::checkDelete(want);
        }
    }
    if (i < 0)
        i = vkAddShared(SharedLptList, NewLPState(ps), FLT_KEY_LPSTATE, ps->fid);
    ps->lpState = i;
}

// A feature already in the list is used whatever doSortFeature says; the setting decides only
// whether a new one may be added. The face's feature stays -1 when there is no list, no permission
// to add, or no memory.
void BindPolyFeature(vkPolyState *ps)
{
    ps->feature = -1;
    if (FeatureList == NULL)
        return;
    for (int i = 0; i < FeatureList->getNum(); i++) {
        const fltFeature *f = static_cast<const fltFeature *>((*FeatureList)[i]);
        if (f->GetFID() == ps->fid && f->GetSMC() == ps->smc) {
            ps->feature = i;
            return;
        }
    }
    const bool lpoint = (ps->flags & VK_PS_LPOINT) != 0;
    // With doSortFeature at 1 ordinary faces add features, with 2 light points do, and with 3 or
    // -1 both do.
    if (!(doSortFeature == -1 || ((doSortFeature & 1) && !lpoint) || ((doSortFeature & 2) && lpoint)))
        return;
    fltFeature *f = fltNewFeature(ps->fid, ps->smc);
    if (f == NULL)
        return;
    ztRef(f);
    FeatureList->add(f);
    ps->feature = FeatureList->getNum() - 1;
}

// A light point gets a light-point state in place of textures and materials, so those indices keep
// the values they had, which is -1 after vkInitPolyState.
void fltBasicPolyState(vkPolyState *ps)
{
    if (ps->flags & VK_PS_LPOINT) {
        BindPolyLPState(ps);
    } else {
        GetTextures(ps);
        GetTexMap(ps);
        BindPolyMaterial(ps);
        BindPolyIRMaterial(ps);
    }
    BindPolyFeature(ps);
}

// ---------------- debug dumps ----------------

extern "C" void vkDumpGState(const void *p)
{
    const ztGeoState *gs = static_cast<const ztGeoState *>(p);
    if (gs == NULL)
        return;
    const unsigned long long inh = ztGetGStateInherit(gs);
    // Picks out of the inherit mask the enable bit and the attribute bit of one kind of state, so
    // a printed 0 means neither is inherited. The cast makes the argument fit the %8x in the
    // messages.
    auto bits = [inh](unsigned long long en, unsigned long long attr) {
        return (unsigned int)(inh & (en | attr));
    };
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "  geostate: %p", p);
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "   lpstate: %p, inherited: %8x",
             ztGetGStateAttr(gs, ZTSTATE_LPOINTSTATE),
             bits(ZTSTATE_ENLPOINTSTATE, ZTSTATE_LPOINTSTATE));
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "  material: %p, inherited: %8x",
             ztGetGStateAttr(gs, ZTSTATE_FRONTMTL), bits(ZTSTATE_ENLIGHTING, ZTSTATE_FRONTMTL));
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "    texenv: %p, inherited: %8x",
             ztGetGStateAttr(gs, ZTSTATE_TEXENV), bits(0, ZTSTATE_TEXENV));
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "    texgen: %p, inherited: %8x",
             ztGetGStateAttr(gs, ZTSTATE_TEXGEN), bits(ZTSTATE_ENTEXGEN, ZTSTATE_TEXGEN));
    const ztTexture *tex = static_cast<const ztTexture *>(ztGetGStateAttr(gs, ZTSTATE_TEXTURE));
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "   texture: %p, inherited: %8x", tex,
             bits(ZTSTATE_ENTEXTURE, ZTSTATE_TEXTURE));
    if (tex != NULL) {
        const char *name = ztGetTexName(tex);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "      file: %s", name != NULL ? name : "");
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "    detail: %p, inherited: %8x",
                 ztGetTexDetailTex(tex), bits(ZTSTATE_ENTEXTURE, ZTSTATE_TEXTURE));
    }
    void *ud = UserDataSlot >= 0 ? const_cast<ztGeoState *>(gs)->getUserData(UserDataSlot) : NULL;
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, " user data: %p", ud);
    if (ud == NULL)
        return;
    if (ztIsOfType(ud, fltLPointAnim::getClassType())) {
        const fltLPointAnim *a = static_cast<const fltLPointAnim *>(ud);
        float axis[3];
        a->GetAxis(axis);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "      type: %s( PERIOD = %f, ON = %f, DELAY = %f )",
                 ztGetTypeName(ud), a->GetPeriod(), a->GetTimeOn(), a->GetDelay());
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "      type: %s( MODE = %d, AXIS = [ %f, %f, %f ] )",
                 ztGetTypeName(ud), a->GetMode(), axis[0], axis[1], axis[2]);
    } else if (ztIsOfType(ud, fltFeature::getClassType())) {
        const fltFeature *f = static_cast<const fltFeature *>(ud);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "      type: %s( FID = %d, SMC = %d )",
                 ztGetTypeName(ud), f->GetFID(), f->GetSMC());
    } else if (ztGetMemory(ud) != NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "      type: %s", ztGetTypeName(ud));
    } else {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "      type: UNKNOWN");
    }
}

extern "C" void vkDumpGeode(const void *p)
{
    const ztGeode *geode = static_cast<const ztGeode *>(p);
    if (geode == NULL)
        return;
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "vkDumpGeode:");
    for (int i = 0; i < ztGetNumGSets(geode); i++) {
        ztGeoSet *gset = ztGetGSet(geode, i);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "    geoset: %p", (void *)gset);
        // A geoset without a geostate needs no test here, because vkDumpGState returns at once on
        // NULL.
        vkDumpGState(ztGetGSetGState(gset));
    }
}

// A NULL list prints the heading and nothing else.
extern "C" void vkDumpGStateList(const ztList *list)
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "vkDumpGStateList:");
    for (int i = 0; list != NULL && i < list->getNum(); i++)
        vkDumpGState((*list)[i]);
}
