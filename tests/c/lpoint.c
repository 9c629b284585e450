/* Light-point states through the flat interface, from C: settings, the
 * callbacks, the apply, the textures, and the NULL state. Nothing here
 * needs a GL context. */
#include <qv.h>

/* Sets values on a light-point state and reads them back, applies the state, and has it fill one
   texture with a shape image and then with a range image. The two callbacks are only registered
   and read back here, with their data pointers compared by address. The state stays current from
   the apply until it is deleted, which the last check relies on. A failed check returns its own
   code. */
static int rasterCalls = 0;

static void raster(ztRasterData *rd)
{
    if (rd != NULL && rd->lpstate != NULL)
        rasterCalls++;
}

static void callig(void *record) { (void)record; }

int main(void)
{
    ztState *state;
    ztLPointState *lps;
    ztTexture *tex;
    ztRasterFuncType rfn = NULL;
    ztCalligFuncType cfn = NULL;
    void *data = NULL;
    unsigned int *image = NULL;
    float h = 0, v = 0, roll = 0, falloff = 0, ambient = 0, r = 0, g = 0, b = 0, a = 0;
    int comps = 0, s = 0, t = 0, depth = 0;

    qvInit();
    ztInitState(NULL);
    state = ztNewState(NULL);

    lps = ztNewLPState(NULL);
    /* These are the values of a new state, so they must be read before any setter runs. */
    if (lps == NULL || ztGetLPStateClassType() == NULL ||
        ztGetLPStateMode(lps, ZTLPS_FOGGING) != 1 || ztGetLPStateVal(lps, ZTLPS_MAX_PIXELS) != 4.0f)
        return 1;
    ztLPStateMode(lps, ZTLPS_SIZING, 1);
    ztLPStateVal(lps, ZTLPS_REAL_SIZE, 0.5f);
    if (ztGetLPStateMode(lps, ZTLPS_SIZING) != 1 || ztGetLPStateVal(lps, ZTLPS_REAL_SIZE) != 0.5f)
        return 2;
    ztLPStateShape(lps, 60.0f, 30.0f, 10.0f, 2.0f, 0.25f);
    ztGetLPStateShape(lps, &h, &v, &roll, &falloff, &ambient);
    if (h != 60.0f || v != 30.0f || roll != 10.0f || falloff != 2.0f || ambient != 0.25f)
        return 3;
    /* Every output pointer may be NULL; getting past this call is the check. */
    ztGetLPStateShape(lps, NULL, NULL, NULL, NULL, NULL);
    ztLPStateBackColor(lps, 0.1f, 0.2f, 0.3f, 0.4f);
    ztGetLPStateBackColor(lps, &r, &g, &b, &a);
    if (r != 0.1f || g != 0.2f || b != 0.3f || a != 0.4f)
        return 4;
    ztRasterFunc(lps, raster, &rasterCalls);
    ztGetRasterFunc(lps, &rfn, &data);
    if (rfn != raster || data != &rasterCalls)
        return 5;
    /* The data pointer differs from the one given to ztRasterFunc, so a value left in data by the
       earlier read could not pass. */
    ztCalligFunc(lps, callig, lps);
    ztGetCalligFunc(lps, &cfn, &data);
    if (cfn != callig || data != lps)
        return 6;

    ztApplyLPState(lps);
    if (ztGetCurLPState() != lps)
        return 7;

    tex = ztNewTex(NULL);
    /* The shape image is square, 8 by 8, with two components. */
    ztMakeLPStateShapeTex(lps, tex, 8);
    ztGetTexImage(tex, &image, &comps, &s, &t, &depth);
    if (image == NULL || comps != 2 || s != 8 || t != 8)
        return 8;
    ztLPStateMode(lps, ZTLPS_FADING, 2);
    /* The range image is a single row: s goes from 8 to 16 and t from 8 to 1, so sizes left from
       the shape image would fail. */
    ztMakeLPStateRangeTex(lps, tex, 16, NULL);
    ztGetTexImage(tex, &image, &comps, &s, &t, &depth);
    if (image == NULL || s != 16 || t != 1)
        return 9;

    /* A NULL state: a warning and the neutral answer. */
    ztLPStateMode(NULL, ZTLPS_SIZING, 1);
    ztLPStateVal(NULL, ZTLPS_REAL_SIZE, 1.0f);
    ztLPStateShape(NULL, 1, 1, 1, 1, 1);
    ztGetLPStateShape(NULL, &h, &v, &roll, &falloff, &ambient);
    ztLPStateBackColor(NULL, 1, 1, 1, 1);
    ztGetLPStateBackColor(NULL, &r, &g, &b, &a);
    ztRasterFunc(NULL, raster, NULL);
    ztGetRasterFunc(NULL, &rfn, &data);
    ztCalligFunc(NULL, callig, NULL);
    ztGetCalligFunc(NULL, &cfn, &data);
    ztApplyLPState(NULL);
    ztMakeLPStateRangeTex(NULL, tex, 16, NULL);
    ztMakeLPStateShapeTex(NULL, tex, 16);
    /* No warning handler is installed here, so the NULL calls above need only return; these two
       getters must also answer -1. */
    if (ztGetLPStateMode(NULL, ZTLPS_SIZING) != -1 || ztGetLPStateVal(NULL, ZTLPS_REAL_SIZE) != -1.0f)
        return 10;

    qvDelete(tex);
    /* The state is still the applied one, and deleting it must leave no current light-point state. */
    qvDelete(lps);
    if (ztGetCurLPState() != NULL)
        return 11;
    qvDelete(state);
    return 0;
}
