/* Switches, layers, sequences, billboards, text nodes and morphs from C:
 * each made, set and read back through its flat functions, and each
 * function refusing a NULL object with its warning. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

static int nullObjects = 0;
static int otherWarnings = 0;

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
