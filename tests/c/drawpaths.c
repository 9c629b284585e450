/* The draw paths of geometry sets through the flat interface, from C:
 * draws, compiles, highlight draws and the pass filter recorded into a
 * display list and replayed. No OpenGL is needed: the set has no
 * primitives, so its draws only report. */
#include <qv.h>

int main(void)
{
    ztGeoSet *gset;
    ztDispList *dl;

    qvInit();
    gset = ztNewGSet(NULL);
    dl = ztNewDList(ZTDL_FLAT, 100, NULL);

    ztOpenDList(dl);
    ztDrawGSet(gset);
    ztDrawHlightedGSet(gset);
    ztGSetPassFilter(ZTGS_FILTER_TEXTURED | ZTGS_FILTER_DECAL_BASE);
    /* Not display listable: refused, nothing recorded. */
    ztCompileGSet(gset);
    ztCloseDList();
    if (ztGetGSetDrawMode(gset, ZTGS_DRAW_COMPILE) != 0)
        return 1;
    if (ztGetGSetPassFilter() != 0)
        return 2;

    /* Replayed, the filter is set. */
    if (ztDrawDList(dl) != ZTDL_END_OF_LIST)
        return 3;
    if (ztGetGSetPassFilter() != (ZTGS_FILTER_TEXTURED | ZTGS_FILTER_DECAL_BASE))
        return 4;
    ztGSetPassFilter(0);
    if (ztGetGSetPassFilter() != 0)
        return 5;

    /* The NULL set is refused. */
    ztDrawGSet(NULL);
    ztCompileGSet(NULL);
    ztDrawHlightedGSet(NULL);

    qvDelete(dl);
    qvDelete(gset);
    return 0;
}
