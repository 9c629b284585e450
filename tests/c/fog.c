/* Fogs and colour tables through the flat interface, from C. Nothing
 * here needs a GL context: the fog's apply is overridden. */
#include <qv.h>

int main(void)
{
    ztState *state;
    ztFog *fog;
    ztColortable *ctab;
    ztVec4 c, out;
    const float ranges[3] = {0.0f, 0.5f, 1.0f}, values[3] = {0.0f, 0.5f, 1.0f};
    float a = 0, b = 0, g = 0, got[ZTFOG_MAX_RAMP], got2[ZTFOG_MAX_RAMP], bias = 0;
    int n = 0;

    qvInit();
    ztInitState(NULL);
    state = ztNewState(NULL);

    fog = ztNewFog(NULL);
    if (fog == NULL || ztGetFogClassType() == NULL || ztGetFogType(fog) != ZTFOG_EXP2)
        return 1;
    ztFogType(fog, ZTFOG_LINEAR);
    ztFogRange(fog, 10.0f, 110.0f);
    ztFogOffsets(fog, -10.0f, -10.0f);
    ztFogColor(fog, 0.25f, 0.5f, 0.75f);
    ztGetFogRange(fog, &a, &b);
    if (ztGetFogType(fog) != ZTFOG_LINEAR || a != 10.0f || b != 110.0f)
        return 2;
    ztGetFogOffsets(fog, &a, &b);
    ztGetFogColor(fog, &a, &b, &g);
    if (a != 0.25f || b != 0.5f || g != 0.75f)
        return 3;
    /* Linear fog from 0 to 100: the density of a distance of 25 is the
     * table's 1 - (1 - 1023 / 4095). */
    if (ztGetFogDensity(fog, 25.0f) < 0.2495f || ztGetFogDensity(fog, 25.0f) > 0.2500f ||
        ztGetFogDensity(fog, 100.0f) != 1.0f || ztGetFogDensity(NULL, 1.0f) != -1.0f)
        return 4;
    /* Rising values are densities: stored as visibilities. */
    ztFogRamp(fog, 3, ranges, values, 0.5f);
    ztGetFogRamp(fog, &n, got, got2, &bias);
    if (n != 3 || got[1] != 0.5f || got2[0] != 1.0f || got2[2] != 0.0f || bias != 0.5f)
        return 5;

    ztOverride(ZTSTATE_FOG, 1);
    ztApplyFog(fog);
    if (ztGetCurFog() != NULL)
        return 6;
    ztOverride(ZTSTATE_FOG, 0);

    ctab = ztNewCtab(4, NULL);
    ztSetVec4(&c, 0.1f, 0.2f, 0.3f, 1.0f);
    if (ctab == NULL || ztGetCtabClassType() == NULL || ztGetCtabSize(ctab) != 4 ||
        ztCtabColor(ctab, 3, &c) != 1 || ztCtabColor(ctab, 4, &c) != 0 ||
        ztGetCtabColor(ctab, 3, &out) != 1 || !ztEqualVec4(&out, &c))
        return 7;
    ztApplyCtab(ctab);
    if (ztGetCurCtab() != ctab || ztCurCtab != ztGetCtabColors(ctab))
        return 8;

    qvDelete(ctab);
    if (ztGetCurCtab() != NULL || ztCurCtab != NULL)
        return 9;
    qvDelete(fog);
    qvDelete(state);
    return 0;
}
