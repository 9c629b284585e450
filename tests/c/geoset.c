/* Geometry sets through the flat interface, from C: build a strip set,
 * hide a strip, read counts, ranges and the bound, and hand lists over. */
#include <qv.h>

int main(void)
{
    static float coords[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, /* strip 0 */
                             5, 5, 5, 6, 5, 5, 5, 6, 5,          /* strip 1 */
                             -2, 0, 0, -2, 1, 0, -3, 0, 4};      /* strip 2 */
    static float colors[4 * 10];
    int *lengths;
    unsigned short *cindex;
    unsigned int tokens[] = {ZTGS_QUERY_TRIS, ZTGS_QUERY_VERTS, 0};
    int answers[2];
    int lo, hi;
    ztBox box;
    ztGeoSet *gset, *other;

    qvInit();
    gset = ztNewGSet(NULL);
    if (gset == NULL || ztGetGSetClassType() == NULL || ztGetGSetNumPrims(gset) != 0)
        return 1;
    lengths = (int *)ztMalloc(3 * sizeof(int), NULL);
    lengths[0] = 4;
    lengths[1] = 3;
    lengths[2] = 3;
    ztGSetPrimType(gset, ZTGS_TRISTRIPS);
    ztGSetNumPrims(gset, 3);
    ztGSetPrimLengths(gset, lengths);
    ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztGSetAttr(gset, ZTGS_COLOR4, ZTGS_PER_PRIM, colors, NULL);
    if (ztGetGSetPrimType(gset) != ZTGS_TRISTRIPS || ztGetGSetPrimLengths(gset) != lengths)
        return 2;

    ztHideGSetStripPrim(gset, 1);
    if (ztIsGSetStripPrimHidden(gset, 1) != 1 || ztGetGSetPrimLength(gset, 1) != 3)
        return 3;
    if (ztMQueryGSet(gset, tokens, answers) != 8 || answers[0] != 4 || answers[1] != 10)
        return 4;
    if (ztGetGSetAttrRange(gset, ZTGS_COLOR4, &lo, &hi) != 3 || lo != 0 || hi != -1)
        return 5;
    if (ztGetGSetBBox(gset, &box) != 2 || box.min.vec[0] != -3 || box.max.vec[2] != 5)
        return 6;

    ztGSetDrawMode(gset, ZTGS_DRAW_WIRE, 1);
    ztGSetLineWidth(gset, 2.0f);
    ztGSetIsectMask(gset, 0x0f, ZTGS_ISECT_SET_MASK, 1);
    if (ztGetGSetDrawMode(gset, ZTGS_DRAW_WIRE) != 1 || ztGetGSetLineWidth(gset) != 2.0f ||
        ztGetGSetIsectMask(gset) != 0x0f || ztGetGSetGStateIndex(gset) != -1)
        return 7;

    /* A copy shares the lists; deleting both frees them once. */
    cindex = (unsigned short *)ztMalloc(3 * sizeof(unsigned short), NULL);
    ztGSetAttr(gset, ZTGS_NORMAL3, ZTGS_OVERALL, colors, cindex);
    other = ztNewGSet(NULL);
    if (qvCopy(other, gset) != 1 || ztCompare(other, gset) != 0 || ztGetRef(lengths) != 2)
        return 8;
    qvDelete(gset);
    if (ztGetRef(lengths) != 1 || ztGetRef(cindex) != 1)
        return 9;
    qvDelete(other);

    /* A NULL set is refused with a warning and the neutral answer. */
    if (ztGetGSetNumPrims(NULL) != -1 || ztGetGSetLineWidth(NULL) != -1.0f)
        return 10;
    return 0;
}
