/* The calligraphic light-point pre-pass from C: a light-point set drawn
 * into a list is preprocessed into a container while a debug board's
 * channel is current, and the state's calligraphic callback receives the
 * pass's record. */
#define _POSIX_C_SOURCE 200112L
#include <qv.h>

#include <stdlib.h>

static int calls;
static int seen = -1;

static void take(void *p)
{
    ztCalligData *d = (ztCalligData *)p;
    calls++;
    seen = *d->count;
    if (d->data != &calls || d->visible[0] != 0 || d->coords[0].vec[1] != 0.0f)
        seen = -2;
    d->intensity[d->visible[0]] = 0.5f;
}

int main(void)
{
    /* Ahead of the eye, and far to its right. */
    float coords[6] = {0.0f, 0.5f, 0.0f, 5.0f, 0.5f, 0.0f};
    ztCalligraphic *c;
    ztLPointState *lps;
    ztGeoState *gst;
    ztGeoSet *gset;
    ztDispList *src, *box;

    setenv("ZT_LPOINT_BOARD", "1", 1);
    qvInit();
    if (ztGetCurWSConnection() == NULL)
        return 1;
    if (ztCalligInitBoard(0) != 1)
        return 2;
    c = ztNewCallig(NULL);
    if (ztCalligChannel(c, 0, 0) != 1)
        return 3;
    ztSelectCallig(c);

    lps = ztNewLPState(NULL);
    ztLPStateMode(lps, ZTLPS_BOARD, 1);
    ztLPStateMode(lps, ZTLPS_HOOK, 1);
    ztCalligFunc(lps, take, &calls);
    gst = ztNewGState(NULL);
    ztGStateAttr(gst, ZTSTATE_LPOINTSTATE, lps);
    ztGStateMode(gst, ZTSTATE_ENLPOINTSTATE, 1);
    gset = ztNewGSet(NULL);
    ztGSetPrimType(gset, ZTGS_POINTS);
    ztGSetNumPrims(gset, 2);
    ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztGSetGState(gset, gst);

    src = ztNewDList(ZTDL_FLAT, 256, NULL);
    box = ztNewDList(ZTDL_FLAT, 256, NULL);
    ztOpenDList(src);
    ztDrawGSet(gset);
    ztCloseDList();
    ztOpenDList(box);
    if (ztPreprocessDList(src, 1) < 0)
        return 4;
    ztCloseDList();
    if (calls != 1 || seen != 1)
        return 5;

    ztCalligSwapVME(0);
    qvDelete(box);
    qvDelete(src);
    qvDelete(gset);
    qvDelete(gst);
    qvDelete(lps);
    qvDelete(c);
    return 0;
}
