/* Video channels and calligraphic channels from C: a channel of the
 * display's screen with its output area, and a debug light-point board. */
#define _POSIX_C_SOURCE 200112L
#include <qv.h>

#include <stdlib.h>

int main(void)
{
    ztVideoChannel *vc;
    ztCalligraphic *c;
    ztMatrix m;
    LPB_info *info;
    int w = 0, h = 0, x = -1, y = -1, b = -1, ch = -1;
    float sx = 0, sy = 0;
    /* The two parts take 8192 of the board's 0x100000, so the partition fits. */
    unsigned int sizes[2] = {4096, 4096};

    /* Set before qvInit so that the setting is in place whenever the library reads it. */
    setenv("ZT_LPOINT_BOARD", "1", 1);
    qvInit();
    /* The rest needs an open display, since the channel takes its size from the screen. */
    if (ztGetCurWSConnection() == NULL)
        return 1;

    /* Video channels and video resize, as a display offering them. */
    ztFeature(ZTFTR_VIDEO_CHANNELS, 1);
    ztFeature(ZTFTR_VIDEO_RESIZE, 1);
    if (ztGetNumScreenVChans() != 1)
        return 2;
    vc = ztNewVChan(NULL);
    ztVChanScreen(vc, 0);
    ztVChanId(vc, 1);
    ztGetVChanSize(vc, &w, &h);
    if (w <= 0 || h <= 0 || ztGetVChanScreen(vc) != 0 || ztGetVChanId(vc) != 1)
        return 3;
    ztVChanScale(vc, 0.5f, 0.5f);
    ztGetVChanScale(vc, &sx, &sy);
    ztGetVChanOutputSize(vc, &x, &y);
    /* The output area is in whole pixels, so the scale reads back as what was reached, not what
       was asked. A width of 1279 gives 639 pixels and a scale of 639 / 1279, slightly under 0.5. */
    if (sx != (float)(w / 2) / (float)w || x != w / 2 || y != h / 2)
        return 4;
    /* Restores the whole area, undoing the halving, so the area scale is 1.0 again. */
    ztVChanFullRect(vc);
    ztGetVChanOutputSize(vc, &x, &y);
    if (x != w || y != h || ztGetVChanAreaScale(vc) != 1.0f)
        return 5;
    ztVChanMode(vc, ZTVCHAN_AUTO_APPLY, 1);
    ztSelectVChan(vc);
    /* Selecting makes the channel current, also in ztCurRTVideoChannel, but neither binds nor
       activates it. */
    if (ztGetCurVChan() != vc || ztCurRTVideoChannel != vc || ztIsVChanBound(vc) != 0 ||
        ztIsVChanActive(vc) != 0 || ztGetVChanMode(vc, ZTVCHAN_AUTO_APPLY) != 1)
        return 6;

    /* A debug board: its channel 1 is the video channel's. */
    if (ztCalligInitBoard(0) != 1 || ztCalligIsBoardInited(0) != 1)
        return 7;
    info = ztGetCalligInfo(0);
    if (info == NULL || info->nbChannels != 8 || ztGetCalligBoardMemSize(0) != 0x100000)
        return 8;
    /* The id is changed before the calligraphic channel is asked for, and that channel then
       reports the same number, 2, on board 0. */
    ztVChanId(vc, 2);
    ztGetVChanSize(vc, &w, &h);
    c = ztGetVChanCallig(vc);
    if (c == NULL || ztGetCalligChannel(c, &b, &ch) != 1 || b != 0 || ch != 2)
        return 9;
    /* Values out of range are clamped: a footprint of 20.0 reads back as 9.0, and a filter size of
       0 becomes 1 while 5 is kept. */
    ztCalligZFootPrintSize(c, 20.0f);
    ztCalligFilterSize(c, 0, 5);
    ztGetCalligFilterSize(c, &x, &y);
    if (ztGetCalligZFootPrintSize(c) != 9.0f || x != 1 || y != 5)
        return 10;
    ztMakeIdentMat(&m);
    m.mat[3][0] = 2.0f;
    ztCalligProjMatrix(c, &m);
    /* m is reset so that the 2.0 checked below can come only from the matrix stored in the
       channel. */
    ztMakeIdentMat(&m);
    ztGetCalligProjMatrix(c, &m);
    if (m.mat[3][0] != 2.0f)
        return 11;
    ztSelectCallig(c);
    if (ztGetCurCallig() != c)
        return 12;
    if (ztCalligPartition(0, sizes, 2) != 1 || ztCalligWaitForVISI(0) != 1)
        return 13;
    ztCalligSwapVME(0);
    if (ztGetCalligDrawTime(NULL) != -1.0f)
        return 14;

    /* The calligraphic channel the video channel made goes with it. */
    qvDelete(vc);
    if (ztGetCurVChan() != NULL || ztGetCurCallig() != NULL)
        return 15;
    /* The board is closed after its channels are gone; from then on the query answers 255 for it. */
    if (ztCalligCloseBoard(0) != 1 || ztCalligQueryBoard(0) != 255)
        return 16;
    return 0;
}
