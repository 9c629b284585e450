/* Materials, lights and light models through the flat interface, from C.
 * The applies go into an open display list, so no GL context is needed. */
#include <qv.h>

#include <GL/gl.h>

/* Sets values on a material, a light and a light model, reads them back, and then records their
   applies in a list to see that nothing becomes current. Each failed check returns its own code.
   The variables r, g, b and w are reused by getter after getter, so a check has to come before the
   next call that overwrites what it tests. */
int main(void)
{
    ztMaterial *mtl;
    ztLight *lt;
    ztLightModel *lm;
    ztState *state;
    ztDispList *dl;
    ztLight *cur[8];
    float r = 0, g = 0, b = 0, w = 0;

    qvInit();
    state = ztNewState(NULL);

    mtl = ztNewMtl(NULL);
    if (!ztIsOfType((ztObject *)mtl, ztGetMtlClassType()))
        return 1;
    ztMtlSide(mtl, ZTMTL_BOTH);
    ztMtlAlpha(mtl, 0.5f);
    /* 200 is over the limit and is clamped: it reads back as 128, the largest shininess OpenGL
       accepts. */
    ztMtlShininess(mtl, 200.0f);
    ztMtlColor(mtl, ZTMTL_DIFFUSE, 0.1f, 0.2f, 0.3f);
    /* Only the front is switched off; the back is left alone and must still show its initial
       colour mode. */
    ztMtlColorMode(mtl, ZTMTL_FRONT, ZTMTL_CMODE_OFF);
    ztGetMtlColor(mtl, ZTMTL_DIFFUSE, &r, &g, &b);
    if (ztGetMtlSide(mtl) != ZTMTL_BOTH || ztGetMtlAlpha(mtl) != 0.5f ||
        ztGetMtlShininess(mtl) != 128.0f || r != 0.1f || g != 0.2f || b != 0.3f ||
        ztGetMtlColorMode(mtl, ZTMTL_FRONT) != 0 ||
        ztGetMtlColorMode(mtl, ZTMTL_BACK) != ZTMTL_CMODE_AMBIENT_AND_DIFFUSE)
        return 2;

    lt = ztNewLight(NULL);
    ztLightColor(lt, ZTLT_DIFFUSE, 0.4f, 0.5f, 0.6f);
    ztLightAmbient(lt, 0.1f, 0.1f, 0.1f);
    ztLightPos(lt, 1, 2, 3, 1);
    ztLightAtten(lt, 1, 0.5f, 0.25f);
    ztSpotLightDir(lt, 0, -1, 0);
    ztSpotLightCone(lt, 2, 30);
    ztSpotLightCutoffDelta(lt, 5);
    ztGetLightPos(lt, &r, &g, &b, &w);
    if (r != 1 || g != 2 || b != 3 || w != 1 || ztGetSpotLightCutoffDelta(lt) != 5 ||
        ztIsLightOn(lt) != 0)
        return 3;
    ztGetLightColor(lt, ZTLT_DIFFUSE, &r, &g, &b);
    /* All three components land in w, which works because each of them is 0.1. */
    ztGetLightAmbient(lt, &w, &w, &w);
    if (r != 0.4f || w != 0.1f)
        return 4;
    ztGetLightAtten(lt, &r, &g, &b);
    ztGetSpotLightDir(lt, &r, &g, &b);
    /* This overwrites r and g last, so the check below sees the cone's 2 and 30. */
    ztGetSpotLightCone(lt, &r, &g);
    if (r != 2 || g != 30)
        return 5;

    lm = ztNewLModel(NULL);
    ztLModelLocal(lm, 1);
    ztLModelTwoSide(lm, 1);
    ztLModelColorControl(lm, 7);
    ztLModelAmbient(lm, 0.3f, 0.3f, 0.3f);
    ztLModelAtten(lm, 2, 0, 0);
    ztGetLModelAmbient(lm, &r, &g, &b);
    /* Leaves r alone, so it still holds the ambient 0.3 while w takes the first attenuation term,
       2. */
    ztGetLModelAtten(lm, &w, &g, &b);
    if (ztGetLModelLocal(lm) != 1 || ztGetLModelTwoSide(lm) != 1 ||
        ztGetLModelColorControl(lm) != 7 || r != 0.3f || w != 2)
        return 6;
    if (ztGetMtlClassType() == ztGetLightClassType() || ztGetLModelClassType() == NULL)
        return 7;

    /* Recorded, not applied. */
    dl = ztNewDList(ZTDL_FLAT, 100, NULL);
    ztOpenDList(dl);
    ztApplyMtl(mtl);
    ztApplyLModel(lm);
    ztLightOn(lt);
    ztLightOff(lt);
    ztCloseDList();
    if (ztGetCurMtl(ZTMTL_FRONT) != NULL || ztGetCurLModel() != NULL ||
        ztGetCurLights(cur) != 0)
        return 8;

    qvDelete(dl);
    qvDelete(mtl);
    qvDelete(lt);
    qvDelete(lm);
    qvDelete(state);
    return 0;
}
