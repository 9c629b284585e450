/* Statistics through the flat interface, from C: a geometry set counted
 * into opened statistics, read back by query tokens, combined with
 * another object, printed, and the refusals of a NULL object. */
#include <qv.h>

#include <stdio.h>
#include <string.h>

int main(void)
{
    ztStats *s, *t;
    ztGeoSet *g;
    float coords[3 * 6];
    /* The sign hides the second strip but its vertices still count: 4 + 2 = 6. A strip of n
       vertices has n - 2 triangles, so the sum is 2 + 0 = 2. */
    int lengths[2] = {4, -2};
    float v[4] = {0, 0, 0, 0};
    /* The 0 ends the token list, so v receives two values. */
    unsigned int tokens[3] = {ZTSTATS_GSETS, ZTSTATS_VERTS, 0};
    FILE *f;

    qvInit();
    memset(coords, 0, sizeof coords);
    s = ztNewStats(NULL);
    t = ztNewStats(NULL);
    if (s == NULL || ztGetStatsClassType() == NULL)
        return 1;
    /* The default mask 0xfd lacks one bit, 0x02; turning on the strip lengths fills it in and
       gives 0xff. */
    if (ztGetStatsClassMode(s, ZTSTATS_CLASS_GEOMETRY) != 0xfd ||
        ztStatsClassMode(s, ZTSTATS_CLASS_GEOMETRY, ZTSTATS_GEOM_TSTRIP_LENGTHS, ZTSTATS_ON) !=
            0xff)
        return 2;
    if (ztStatsClass(s, ZTSTATS_GEOMETRY | ZTSTATS_TEXLOAD, ZTSTATS_ON) !=
            (ZTSTATS_GEOMETRY | ZTSTATS_TEXLOAD) ||
        ztGetStatsClass(s, 0xffff) != (ZTSTATS_GEOMETRY | ZTSTATS_TEXLOAD))
        return 3;
    /* Two classes are enabled but one is opened, so the open mask holds geometry alone. Opening
       also makes s the current statistics. */
    if (ztOpenStats(s, ZTSTATS_GEOMETRY) != ZTSTATS_GEOMETRY || ztGetCurStats() != s ||
        ztGetOpenStats(s, 0xffff) != ZTSTATS_GEOMETRY)
        return 4;

    /* Strips of 4 and (hidden) 2 vertices: 6 vertices, 2 triangles. */
    g = ztNewGSet(NULL);
    ztGSetPrimType(g, ZTGS_TRISTRIPS);
    ztGSetNumPrims(g, 2);
    ztGSetPrimLengths(g, lengths);
    ztGSetAttr(g, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    /* The count is taken while the geometry class is open, between ztOpenStats and ztCloseStats. */
    ztStatsCountGSet(s, g);
    /* The answer is the mask of classes still open, here 0; with none left, s stops being current. */
    if (ztCloseStats(ZTSTATS_GEOMETRY) != 0 || ztGetCurStats() != NULL)
        return 5;
    /* The answer is in bytes: two floats make 8. A size of 0 sets no limit here, while the 4 in
       the later queries is the room for one float. */
    if (ztMQueryStats(s, tokens, v, 0) != 8 || v[0] != 1.0f || v[1] != 6.0f)
        return 6;
    if (ztQueryStats(s, ZTSTATS_GL_TRIS, v, 4) != 4 || v[0] != 2.0f)
        return 7;
    if (ztQueryStats(s, ZTSTATS_STRIP_HIST, v, 4) != 0)
        return 8; /* too little room */

    /* Combined with another object. */
    ztCopyStats(t, s, ZTSTATS_GEOMETRY);
    /* t already holds a copy of s, so adding s again gives 1 + 1 = 2 geometry sets. */
    ztAccumulateStats(t, s, ZTSTATS_GEOMETRY);
    if (ztQueryStats(t, ZTSTATS_GSETS, v, 4) != 4 || v[0] != 2.0f)
        return 9;
    /* Source and destination are the same object: the total of 2 is divided by 2 in place, giving
       1. */
    ztAverageStats(t, t, ZTSTATS_GEOMETRY, 2);
    if (ztQueryStats(t, ZTSTATS_GSETS, v, 4) != 4 || v[0] != 1.0f)
        return 10;
    /* Clearing t leaves s alone, which is why s gets its own reset and check below. */
    ztClearStats(t, ZTSTATS_GEOMETRY);
    if (ztQueryStats(t, ZTSTATS_GSETS, v, 4) != 4 || v[0] != 0.0f)
        return 11;
    ztResetStats(s);
    if (ztQueryStats(s, ZTSTATS_GSETS, v, 4) != 4 || v[0] != 0.0f)
        return 12;

    /* Attributes and the hardware switches. */
    ztStatsAttr(s, ZTSTATS_ATTR_8, 1.0f);
    /* An attribute need not read back as given: 1.0 was set, yet ZTSTATS_ATTR_8 answers 32.0. */
    if (ztGetStatsAttr(s, ZTSTATS_ATTR_8) != 32.0f || ztGetStatsHwAttr(ZTSTATS_HW_DC_BITS) != 3.0f)
        return 13;
    /* The hardware switches take no statistics object, so they are shared and must be turned off
       again for the later check to read 0. */
    ztEnableStatsHw(ZTSTATS_FILL);
    if (ztGetStatsHwEnable(0xffff) != ZTSTATS_FILL)
        return 14;
    ztDisableStatsHw(ZTSTATS_FILL);
    ztStatsHwAttr(ZTSTATS_HW_DC_BITS, 2.0f);
    if (ztGetStatsHwEnable(0xffff) != 0 || ztGetStatsNumGfxPipeTimestamp(s) != 0 ||
        ztGetStatsGfxPipeTimestampStatus(s, 0) != 0 || ztCollectGfxPipeStats(s, 0) != 0)
        return 15;

    f = tmpfile();
    /* A file position above 0 shows that the printing really wrote text, beyond its answer of 1. */
    if (f == NULL || ztPrintStats(s, ZTSTATS_GEOMETRY, 1, "c: ", f) != 1 || ftell(f) <= 0)
        return 16;
    /* Closing the temporary file also removes it. */
    fclose(f);

    /* A NULL object is refused with the neutral answer. */
    if (ztOpenStats(NULL, 1) != 0 || ztQueryStats(NULL, ZTSTATS_GSETS, v, 4) != -1 ||
        ztGetStatsAttr(NULL, 8) != -1.0f || ztGetStatsNumGfxPipeTimestamp(NULL) != -1)
        return 17;

    qvDelete(g);
    qvDelete(s);
    qvDelete(t);
    return 0;
}
