/* Pipe windows from C: make one on the pipe, set it up, open it, read it
 * back, move and resize it, close and reopen it, draw a string with the
 * raster font, and have the pipe-window functions refuse a NULL pipe
 * window. */
#include <qv.h>
#include <zt.h>

#include <string.h>

static int nullWindows = 0;
static int otherWarnings = 0;

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    if (strstr(data->emsg, "() NULL ztPipeWindow*.") != NULL)
        nullWindows++;
    else
        otherWarnings++;
}

static int configured = 0;

static void config(ztPipeWindow *pwin)
{
    configured++;
    ztOpenPWin(pwin);
}

int main(void)
{
    ztPipe *pipe;
    ztPipeWindow *pwin;
    int x = 0, y = 0, w = 0, h = 0;
    ztNotifyHandler(count);

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    otherWarnings = 0; /* start-up's notes of what this machine lacks */
    pipe = ztGetPipe(0);
    pwin = ztNewPWin(pipe);
    if (pwin == NULL || ztGetPipeNumPWins(pipe) != 1 || ztGetPipePWin(pipe, 0) != pwin ||
        ztGetPWinPipe(pwin) != pipe || ztGetPWinPipeIndex(pwin) != 0 ||
        ztGetPWinNumPVChans(pwin) != 1 || ztGetNumChans(pwin) != 0)
        return 2;

    ztPWinName(pwin, "c pipe window");
    ztPWinOriginSize(pwin, 10, 20, 64, 48);
    ztPWinConfigFunc(pwin, config);
    if (strcmp(ztGetPWinName(pwin), "c pipe window") != 0 ||
        ztGetPWinConfigFunc(pwin) != config || ztIsPWinOpen(pwin) != 0)
        return 3;

    /* A configure request waits for the draw stage; opening is at once. */
    ztConfigPWin(pwin);
    if (configured != 0 || ztIsPWinOpen(pwin) != 0)
        return 4;
    ztOpenPWin(pwin);
    if (ztIsPWinOpen(pwin) != 1 || ztSelectPWin(pwin) == NULL || ztGetPWinGLCxt(pwin) == NULL)
        return 5;
    ztGetPWinSize(pwin, &w, &h);
    ztGetPWinOrigin(pwin, &x, &y);
    if (w != 64 || h != 48 || x != 10 || y != 20)
        return 6;

    /* The raster font was made when the window's context was set up. */
    if (ztFontBase == 0 || _ztMakeRasterFont(NULL) != ztFontBase)
        return 7;
    _ztCharPos(1.0f, 1.0f, 0.0f);
    _ztDrawString("C");
    _ztDrawStringPos("from C", 0.0f, 0.0f, 0.0f);
    /* Strings collected, and drawn together. */
    _ztBeginStrings();
    _ztDrawStringPos("collected", 0.0f, 0.0f, 0.0f);
    if (_ztStringsCovered(-1000, -1000, 1000, 1000, NULL) != 1)
        return 14;
    _ztFlushStrings();
    if (_ztStringsCovered(-1000, -1000, 1000, 1000, NULL) != 0)
        return 15;
    _ztEndStrings();
    ztSwapPWinBuffers(pwin);

    ztPWinSize(pwin, 80, 40);
    ztGetPWinSize(pwin, &w, &h);
    if (w != 80 || h != 40)
        return 8;
    ztClosePWin(pwin);
    if (ztIsPWinOpen(pwin) != 0 || ztGetPWinWSWindow(pwin) != 0)
        return 9;
    ztOpenPWin(pwin);
    if (ztIsPWinOpen(pwin) != 1)
        return 10;
    ztClosePWin(pwin);

    /* Each function refuses a NULL pipe window. */
    if (otherWarnings != 0)
        return 11;
    ztPWinName(NULL, "x");
    ztGetPWinSize(NULL, &w, &h);
    ztOpenPWin(NULL);
    if (ztGetPWinName(NULL) != NULL || ztIsPWinOpen(NULL) != -1 || ztGetPWinScreen(NULL) != -1 ||
        ztGetPWinShare(NULL) != 0 || ztAddChan(NULL, NULL) != -1 || ztGetPWinPVChan(NULL, 0) != NULL)
        return 12;
    if (nullWindows != 9 || otherWarnings != 0 || w != 80 || h != 40)
        return 13;
    return 0;
}
