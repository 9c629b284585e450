/* Textures formatted, bound, loaded, idled and read from files through the
 * flat interface, from C, in a window of the toolkit. */
#include <qv.h>

#include <GL/gl.h>
#include <stdio.h>

int main(void)
{
    ztWindow *w;
    ztTexture *tex;
    unsigned int *image;
    unsigned char *texels;
    unsigned char region[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    GLint bound = 0;
    int i;

    qvInit();
    w = ztNewWin(NULL);
    ztWinOriginSize(w, 0, 0, 32, 32);
    /* The open window supplies the GL context that the texture calls and the direct GL queries
       below depend on. */
    ztOpenWin(w);
    if (!ztIsWinOpen(w))
        return 1;

    tex = ztNewTex(NULL);
    image = (unsigned int *)ztMalloc(4 * 4 * 3, NULL);
    texels = (unsigned char *)image;
    for (i = 0; i < 4 * 4 * 3; i++)
        texels[i] = (unsigned char)(i * 5);
    ztTexImage(tex, image, 3, 4, 4, 1);
    /* Point filtering reads the base level alone, so the texture is complete without mipmaps. */
    ztTexFilter(tex, ZTTEX_MINFILTER, ZTTEX_POINT);
    ztTexFilter(tex, ZTTEX_MAGFILTER, ZTTEX_POINT);
    if (ztIsTexFormatted(tex) != 0)
        return 2;
    ztEnable(ZTEN_TEXTURE);
    /* Formatting is put off until the texture is applied: this one call formats it, loads it and
       makes it current, as the next checks show. */
    ztApplyTex(tex);
    /* Asks GL itself rather than the library; 0 would mean that no texture object is bound. */
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (ztGetCurTex() != tex || ztIsTexFormatted(tex) != 1 || ztIsTexLoaded(tex) != 1 ||
        bound == 0)
        return 3;
    ztTexFormat(tex, ZTTEX_SUBLOAD_FORMAT, 1);
    ztLoadTex(tex);
    ztLoadTexLevel(tex, ZTTEX_LEVEL_BASE);
    /* Replaces a 2 x 2 block starting at texel (1, 1). It ends at (2, 2), inside the 4 x 4 image. */
    ztSubloadTex(tex, ZTTEX_SRC_IMAGE, (unsigned int *)region, 0, 0, 2, 1, 1, 2, 2);
    ztSubloadTexLevel(tex, ZTTEX_SRC_IMAGE, (unsigned int *)region, 0, 0, 2, 0, 0, 2, 2,
                      ZTTEX_LEVEL_BASE);
    ztFormatTex(tex);
    ztApplyTexMinLOD(tex, 0.0f);
    ztApplyTexMaxLOD(tex, 4.0f);
    ztApplyTexLODBias(tex, 0.0f, 0.0f, 0.0f);
    ztApplyTex(tex);
    ztIdleTex(tex);
    /* Idling takes the texture out of current use. GL keeps an error until it is read, so this
       single query covers the loads, subloads and LOD calls above. */
    if (ztGetCurTex() != NULL || glGetError() != GL_NO_ERROR)
        return 4;

    /* The idled texture can still be saved, and the file just written is what gets loaded back. */
    if (ztSaveTexFile(tex, "c_texformat.rgb") != 1 || ztLoadTexFile(tex, "c_texformat.rgb") != 1)
        return 5;
    remove("c_texformat.rgb");
    if (ztLoadTexFile(tex, "no-such-image.rgb") != 0)
        return 6;
    /* A NULL texture answers -1, apart from the 0 that a missing file gave above. */
    if (ztLoadTexFile(NULL, "x") != -1 || ztSaveTexFile(NULL, "x") != -1 ||
        ztIsTexLoaded(NULL) != -1 || ztIsTexFormatted(NULL) != -1)
        return 7;
    /* These calls give no answer to compare; the check is that they return. */
    ztApplyTex(NULL);
    ztFormatTex(NULL);
    ztIdleTex(NULL);

    /* The texture is deleted while the window, and with it the GL context, still exists. */
    qvDelete(tex);
    ztCloseWin(w);
    qvDelete(w);
    return 0;
}
