/* Windows, connections, the graphics type and the queries, from C. */
#include <qv.h>

#include <stdio.h>
#include <string.h>

/* Takes one window from configuration through opening, selection and a buffer swap to closing and
   deletion, with feature and system queries made while it is open; each failed check returns its
   own code. */
int main(void)
{
    ztWindow *w;
    int attrs[ZT_FB_ATTR_MAX] = {ZTFB_RGBA, ZTFB_DOUBLEBUFFER, 0};
    int toks[3];
    int v[2] = {0, 0};
    int x, y, sw, sh;
    void *table = NULL;

    qvInit();
    if (ztGetCurWSConnection() == NULL)
        return 1;

    w = ztNewWin(NULL);
    ztWinName(w, "c-window");
    ztWinOriginSize(w, 5, 6, 40, 30);
    /* The zero in slot 2 ends the list, so the added token belongs there and its value in slot 3;
       the initializer's remaining zeros leave the longer list terminated. */
    if (_ztSetFBAttr(attrs, ZTFB_DEPTH_SIZE, 16) != 0 || attrs[3] != 16)
        return 2;
    ztWinFBConfigAttrs(w, attrs);
    ztWinMode(w, ZTWIN_NOBORDER, 1);
    if (ztGetWinMode(w, ZTWIN_NOBORDER) != 1 || ztGetWinType(w) != ZTWIN_TYPE_X)
        return 3;
    ztOpenWin(w);
    if (!ztIsWinOpen(w) || ztGetCurWin() != w || ztGetWinGLCxt(w) == NULL)
        return 4;
    ztGetWinCurOriginSize(w, &x, &y, &sw, &sh);
    if (x != 5 || y != 6 || sw != 40 || sh != 30)
        return 5;
    toks[0] = ZTQWIN_DEPTH_SIZE;
    toks[1] = ZTQWIN_DOUBLE_BUFFERED;
    toks[2] = 0;
    /* The expected 8 is the size of two ints, one for each token before the zero; the single-value
       ztQuerySys below expects 4. */
    if (ztMQueryWin(w, toks, v) != 8 || v[0] < 16 || v[1] != 1)
        return 6;
    if (ztSelectWin(w) != w)
        return 7;
    ztSwapWinBuffers(w);

    /* toks[2] still holds the zero from the window query, which ends this list too. */
    toks[0] = ZTQFTR_TEXTURE;
    toks[1] = ZTQFTR_MULTISAMPLE;
    if (ztMQueryFeature(toks, v) != 8 || v[0] == 0 || v[1] != 0)
        return 8;
    if (ztQuerySys(ZTQSYS_SCREEN_COUNT, v) != 4 || v[0] < 1)
        return 9;
    ztFeature(ZTFTR_FOG_FUNCTION, 1);
    if (!(_ztGetGfxType() & ZTGFX_FOG_FUNCTION))
        return 10;
    ztPerf(ZTPERF_USER_TABLE, NULL);
    ztQueryPerf(ZTQPERF_ACTIVE_TABLE, &table);
    if (strcmp(ztGetRelString(), "ZENTRO_2.3.1") != 0 || ztGetMachString() == NULL)
        return 11;

    ztCloseWin(w);
    /* Closing must also clear the current window, though w itself stays usable until qvDelete. */
    if (ztIsWinOpen(w) || ztGetCurWin() != NULL)
        return 12;
    if (ztGetWinMode(NULL, 1) != -1)
        return 13;
    qvDelete(w);
    printf("window: ok\n");
    return 0;
}
