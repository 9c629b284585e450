/* Switches, layers, sequences, billboards, text nodes and morphs from C:
 * each made, set and read back through its flat functions, and each
 * function refusing a NULL object with its warning; a segment meeting a
 * billboard on its bound and a text node on its string. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

static int nullObjects = 0;
static int otherWarnings = 0;

/* One segment along +Y through (x, -5, z) to (x, 5, z). */
static void along(ztSegSet *segs, int mode, float x, float z)
{
    memset(segs, 0, sizeof *segs);
    segs->segMode = mode;
    segs->segIsectMask = 0xffffffffu;
    segs->activeSegs = 0x1;
    segs->segments[0].pos.vec[0] = x;
    segs->segments[0].pos.vec[1] = -5;
    segs->segments[0].pos.vec[2] = z;
    segs->segments[0].dir.vec[1] = 1;
    segs->segments[0].length = 10;
}

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    if (strstr(data->emsg, "() NULL zt") != NULL)
        nullObjects++;
    else
        otherWarnings++;
}

int main(void)
{
    ztSwitch *sw;
    ztLayer *layer;
    ztSequence *seq;
    ztBillboard *bb;
    ztText *text;
    ztMorph *morph;
    ztGroup *a, *b;
    ztVec3 pos, back;
    float speed, src[6] = {1, 2, 3, 4, 5, 6}, dst[6], weights[1] = {2.0f};
    float *srcs[1];
    int reps, mode, first, last, i;
    /* A triangle in the x-z plane: a billboard's set and a glyph. */
    static float coords[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    ztVec3 advance = {{1, 0, 0}};
    ztGeoSet *tri;
    ztFont *font;
    ztString *str;
    ztSegSet segs;
    ztHit **hits[32];
    ztNode *hitNode = NULL;

    ztNotifyHandler(count);
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    otherWarnings = 0;

    sw = ztNewSwitch();
    a = ztNewGroup();
    b = ztNewGroup();
    ztAddChild((ztGroup *)sw, (ztNode *)a);
    ztAddChild((ztGroup *)sw, (ztNode *)b);
    if (ztSwitchVal(sw, 1.5f) != 0 || ztGetSwitchVal(sw) != 1.5f || ztGetSwitchValFlux(sw))
        return 2;

    layer = ztNewLayer();
    ztLayerBase(layer, (ztNode *)ztNewGroup());
    ztLayerDecal(layer, (ztNode *)ztNewGroup());
    ztLayerMode(layer, 6);
    if (ztGetLayerMode(layer) != 6 || ztGetLayerBase(layer) == NULL ||
        ztGetLayerDecal(layer) == NULL || ztGetLayerPlane(layer) != NULL)
        return 3;

    seq = ztNewSeq();
    ztAddChild((ztGroup *)seq, (ztNode *)ztNewGroup());
    ztSeqTime(seq, -1, 0.5);
    ztSeqDuration(seq, 2.0f, 3);
    ztSeqInterval(seq, ZTSEQ_PINGPONG, 0, -1);
    ztSeqMode(seq, ZTSEQ_RUN);
    ztGetSeqDuration(seq, &speed, &reps);
    ztGetSeqInterval(seq, &mode, &first, &last);
    if (speed != 2.0f || reps != 3 || mode != ZTSEQ_PINGPONG || first != 0 || last != 0 ||
        ztGetSeqMode(seq) != ZTSEQ_RUN || ztGetSeqTime(seq, 0) != 0.5 ||
        ztGetSeqFrame(seq, &reps) != -1)
        return 4;

    bb = ztNewBboard();
    pos.vec[0] = 1;
    pos.vec[1] = 2;
    pos.vec[2] = 3;
    ztBboardPos(bb, 2, &pos);
    ztGetBboardPos(bb, 2, &back);
    ztBboardMode(bb, ZTBB_ROT, 1);
    if (back.vec[1] != 2 || ztGetBboardMode(bb, ZTBB_ROT) != 1 || ztGetBboardPosFlux(bb))
        return 5;
    ztGetBboardAxis(bb, &back);
    ztBboardAxis(bb, &back);
    ztBboardPosFlux(bb, NULL);

    text = ztNewText();
    if (ztGetNumStrings(text) != 0 || ztGetString(text, 0) != NULL)
        return 6;

    /* The billboard's set stands at its position 5 along X: a segment
     * through the set's own coordinates meets nothing, one through the
     * position meets the bound when bound hits are asked for, never the
     * set. */
    tri = ztNewGSet(NULL);
    ztGSetPrimType(tri, ZTGS_TRIS);
    ztGSetNumPrims(tri, 1);
    ztGSetAttr(tri, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    bb = ztNewBboard();
    ztAddGSet((ztGeode *)bb, tri);
    pos.vec[0] = 5;
    pos.vec[1] = 0;
    pos.vec[2] = 0;
    ztBboardPos(bb, 0, &pos);
    along(&segs, ZTSS_TRIS, 0.2f, 0.2f);
    if (ztNodeIsectSegs((ztNode *)bb, &segs, hits) != 0)
        return 11;
    along(&segs, ZTSS_TRIS, 5.1f, 0.1f);
    if (ztNodeIsectSegs((ztNode *)bb, &segs, hits) != 0)
        return 12;
    along(&segs, ZTSS_TRIS | ZTSS_BOUND_HITS, 5.1f, 0.1f);
    if (ztNodeIsectSegs((ztNode *)bb, &segs, hits) != 1 ||
        ztQueryHit(hits[0][0], ZTQHIT_NODE, &hitNode) != (int)sizeof hitNode ||
        hitNode != (ztNode *)bb)
        return 13;

    /* A text node holding a string of that glyph is met on it. */
    font = ztNewFont(NULL);
    ztFontCharGSet(font, 'T', tri);
    ztFontCharSpacing(font, 'T', &advance);
    str = ztNewString(NULL);
    ztStringFont(str, font);
    ztStringString(str, "TT");
    ztAddString(text, str);
    along(&segs, ZTSS_TRIS, 1.2f, 0.2f);
    hitNode = NULL;
    if (ztNodeIsectSegs((ztNode *)text, &segs, hits) != 1 ||
        ztQueryHit(hits[0][0], ZTQHIT_NODE, &hitNode) != (int)sizeof hitNode ||
        hitNode != (ztNode *)text)
        return 14;
    along(&segs, ZTSS_TRIS, 0.8f, 0.8f);
    if (ztNodeIsectSegs((ztNode *)text, &segs, hits) != 0)
        return 15;

    morph = ztNewMorph();
    srcs[0] = src;
    if (ztMorphAttr(morph, 0, 3, 2, dst, 1, srcs, NULL, NULL) != 1 ||
        ztMorphWeights(morph, 0, weights) != 1)
        return 7;
    ztEvaluateMorph(morph);
    if (dst[5] != 12.0f || ztGetMorphNumAttrs(morph) != 1 || ztGetMorphNumSrcs(morph, 0) != 1 ||
        ztGetMorphDst(morph, 0) != dst || ztGetMorphWeights(morph, 0, weights) != 1)
        return 8;
    if (otherWarnings != 0)
        return 9;

    /* Display times of 1e-7 s and a frame 100 s late: the sequence ends
     * its last repetition (about 0.4 s in) within the one frame; with
     * repetitions to spare it is some 250 million passes in. */
    for (i = 0; i < 2; i++) {
        int k;
        seq = ztNewSeq();
        for (k = 0; k < 4; k++)
            ztAddChild((ztGroup *)seq, (ztNode *)ztNewGroup());
        ztSeqTime(seq, -1, 1e-7);
        ztSeqDuration(seq, 1.0f, i == 0 ? 1000000 : 2147483647);
        ztSeqMode(seq, ZTSEQ_RUN);
        ztFrameTimeStamp(0.0);
        ztAppFrame();
        ztFrameTimeStamp(100.0);
        ztAppFrame();
        k = ztGetSeqFrame(seq, &reps);
        if (i == 0 && (k != -1 || ztGetSeqMode(seq) != ZTSEQ_HALT))
            return 16;
        if (i == 1 && (k < 0 || k > 3 || reps < 249999000 || reps > 251000000 ||
                       ztGetSeqMode(seq) != ZTSEQ_RUN))
            return 17;
        ztSeqMode(seq, ZTSEQ_HALT);
    }

    /* Each function refuses a NULL object. */
    ztSwitchVal(NULL, 1);
    ztGetLayerMode(NULL);
    ztSeqMode(NULL, 0);
    ztBboardPos(NULL, 0, &pos);
    ztAddString(NULL, NULL);
    ztEvaluateMorph(NULL);
    i = ztGetMorphNumAttrs(NULL);
    if (nullObjects != 7 || i != -1 || otherWarnings != 0)
        return 10;
    return 0;
}
