/* Intersection and hit records through the flat interface, from C: two
 * segments against a triangle set, the records queried, the pools reset
 * and counted; a list preprocessed into another. */
#include <qv.h>

#include <string.h>

/* Checks segments against a one-triangle set, then the pool of hit records, then the preprocessing
   of display lists; each failed check returns its own code. The segment set, the hits array and
   the first hit are shared between the steps, so their order matters: the records are read before
   the reset, and the count after the reset is the base for the later add. */
int main(void)
{
    static float coords[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ztSegSet segs;
    ztHit **hits[32];
    ztHit *hit;
    unsigned int tokens[] = {ZTQHIT_STATUS, ZTQHIT_POINT, 0};
    unsigned char answer[16];
    float point[3];
    unsigned int status;
    int p = -1;
    ztGeoSet *gset;
    ztDispList *src, *box;

    qvInit();
    if (ztGetHitClassType() == NULL || ztGetHitsClassType() != NULL)
        return 1;
    gset = ztNewGSet(NULL);
    ztGSetPrimType(gset, ZTGS_TRIS);
    ztGSetNumPrims(gset, 1);
    ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztGSetIsectMask(gset, 0, ZTTRAV_IS_CACHE, 0);

    memset(&segs, 0, sizeof segs);
    segs.segMode = ZTSS_TRIS | ZTSS_NORMALS;
    segs.segIsectMask = 0xffffffffu;
    segs.activeSegs = 0x3;
    segs.segments[0].pos.vec[0] = 0.25f;
    segs.segments[0].pos.vec[1] = 0.25f;
    segs.segments[0].pos.vec[2] = 1;
    /* The segment starts at z = 1 and runs 2 units down to z = -1, so it crosses the triangle's
       plane halfway, at (0.25, 0.25, 0), which lies inside since 0.25 + 0.25 < 1. */
    segs.segments[0].dir.vec[2] = -1;
    segs.segments[0].length = 2;
    segs.segments[1] = segs.segments[0];
    segs.segments[1].pos.vec[0] = 3; /* misses */
    if (ztGSetIsectSegs(gset, &segs, hits) != 1)
        return 2;
    hit = hits[0][0];
    /* The answers are packed in token order: 4 bytes of status, then three 4-byte floats, 16 in
       all. That is why the copies below start at offsets 0 and 4. */
    if (hits[0][1] != NULL || ztMQueryHit(hit, tokens, answer) != 16)
        return 3;
    memcpy(&status, answer, 4);
    memcpy(point, answer + 4, 12);
    if (status != (ZTHITF_HIT | ZTHITF_POINT | ZTHITF_NORMAL | ZTHITF_PRIM | ZTHITF_TRI |
                   ZTHITF_VERTS) ||
        point[0] != 0.25f || point[2] != 0)
        return 4;
    /* A segment that misses still has a record to query, with a status of 0. */
    if (ztQueryHit(hits[1][0], ZTQHIT_STATUS, &status) != 4 || status != 0)
        return 5;

    if (ztHitsCheckNewProcess(&p) != 0 || p != 0)
        return 6;
    ztHitsReset(&segs, hits);
    if (ztGetHitsNofHits(&segs, hits) != 1 || ztGetHitsSpareHitAtom() == NULL)
        return 7;
    ztHitsAdd(&segs, hits, hit, 1);
    if (ztGetHitsNofHits(&segs, hits) != 2)
        return 8;

    src = ztNewDList(ZTDL_FLAT, 100, NULL);
    box = ztNewDList(ZTDL_FLAT, 100, NULL);
    ztOpenDList(src);
    ztTranslate(1, 2, 3);
    ztCloseDList();
    if (ztPreprocessDList(src, 0) != -1) /* no container recording */
        return 10;
    ztOpenDList(box);
    if (ztPreprocessDList(src, 0) != ZTDL_END_OF_LIST)
        return 11;
    ztCloseDList();
    qvDelete(src);
    qvDelete(box);

    /* NULL objects: a warning and the neutral answer. */
    if (ztQueryHit(NULL, ZTQHIT_STATUS, &status) != -1 ||
        ztGSetIsectSegs(NULL, &segs, hits) != -1 || ztPreprocessDList(NULL, 0) != -1)
        return 9;
    qvDelete(gset);
    return 0;
}
