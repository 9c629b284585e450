/* Textures, their environments, generators and LOD objects, texture
 * matrices and valid maps through the flat interface, from C. */
#include <qv.h>

#include <GL/gl.h>
#include <stdio.h>

int main(void)
{
    ztTexture *tex, *detail;
    ztTexEnv *env;
    ztTexGen *gen;
    ztTexLOD *lod;
    ztTextureValidMap *map;
    ztVec2 points[4];
    float lo = 0, hi = 0, a = 0, b = 0, c = 0, d = 0, clamp = 0;
    int level = 0;
    unsigned int *image;

    qvInit();
    tex = ztNewTex(NULL);
    detail = ztNewTex(NULL);
    /* Sixteen texels of four one-byte components. */
    image = (unsigned int *)ztMalloc(4 * 4 * 4, NULL);
    ztTexImage(tex, image, 4, 4, 4, 1);
    ztTexName(tex, "checker");
    ztTexFilter(tex, ZTTEX_MINFILTER, ZTTEX_MIPMAP_LINEAR);
    ztTexRepeat(tex, ZTTEX_WRAP, GL_CLAMP);
    ztTexDetail(tex, -2, detail);
    /* The getter accepts NULL for a result the caller does not want; the detail texture is read
       separately by ztGetTexDetailTex. */
    ztGetTexDetail(tex, &level, NULL);
    ztTexLODRange(tex, 0.0f, 4.0f);
    ztGetTexLODRange(tex, &lo, &hi);
    /* No spline was set for this texture, so the clamp reads as its default, -1.0. */
    ztGetTexSpline(tex, 2, points, &clamp);
    if (ztGetTexFilter(tex, ZTTEX_MINFILTER) != ZTTEX_MIPMAP_LINEAR ||
        ztGetTexRepeat(tex, ZTTEX_WRAP) != GL_CLAMP || level != -2 || lo != 0.0f ||
        hi != 4.0f || ztGetTexDetailTex(tex) != detail || clamp != -1.0f ||
        ztGetTexFormat(NULL, ZTTEX_INTERNAL_FORMAT) != -1) {
        fprintf(stderr, "texture settings\n");
        return 1;
    }
    qvDelete(tex);

    env = ztNewTEnv(NULL);
    ztTEnvMode(env, GL_BLEND);
    ztTEnvBlendColor(env, 1.0f, 0.5f, 0.25f, 1.0f);
    /* The third component is skipped with NULL, so c keeps its 0 and is not checked. */
    ztGetTEnvBlendColor(env, &a, &b, NULL, &d);
    if (ztGetTEnvMode(env) != GL_BLEND || b != 0.5f || d != 1.0f)
        return 2;
    gen = ztNewTGen(NULL);
    ztTGenMode(gen, 0, GL_OBJECT_LINEAR);
    ztTGenPlane(gen, 0, 1.0f, 2.0f, 3.0f, 4.0f);
    ztGetTGenPlane(gen, 0, &a, &b, &c, &d);
    /* Only coordinate 0 was given a mode, so coordinate 1 still reads 0. The plane comes back in
       order, which makes c the third coefficient, 3.0. */
    if (ztGetTGenMode(gen, 0) != GL_OBJECT_LINEAR || c != 3.0f || ztGetTGenMode(gen, 1) != 0)
        return 3;
    lod = ztNewTLOD(NULL);
    /* The default token stands for the library's own lower limit and is not stored as a number to
       read back: the range becomes -1000.0 to 8.0. */
    ztTLODRange(lod, ZTTEX_DEFAULT_FLOAT, 8.0f);
    ztGetTLODRange(lod, &lo, &hi);
    if (lo != -1000.0f || hi != 8.0f)
        return 4;
    /* Without a context state the applies have nothing to act on. */
    ztApplyTEnv(env);
    ztApplyTGen(gen);
    ztApplyTLOD(lod);
    ztApplyTMat(NULL);
    /* Still NULL although env was applied: with no current state there is nowhere to record it. */
    if (ztGetCurTEnv() != NULL || ztGetCurTex() != NULL)
        return 5;
    qvDelete(env);
    qvDelete(gen);
    qvDelete(lod);

    /* Halving 256 down to 1 takes eight steps, which makes nine levels. The recorded load covers
       texels 0 to 63 both ways on level 0: the block at (8, 8) of size 16 ends at 23 and is valid,
       while the one at (64, 0) starts just past the edge and is not. */
    map = ztNewTextureValidMap(256, 256, 64, 64, 64, 64, 8, 8, NULL);
    if (ztGetTextureValidMapNumLevels(map) != 9 ||
        ztTextureValidMapRecordTexLoad(map, 0, 0, 0, 64, 64) != 1 ||
        ztTextureValidMapIsValid(map, 0, 8, 8, 16, 16) != 1 ||
        ztTextureValidMapIsValid(map, 0, 64, 0, 8, 8) != 0)
        return 6;
    qvDelete(map);
    return 0;
}
