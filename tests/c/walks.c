/* Geodes and the node intersection from C: build a group of two geodes,
 * change their geometry sets, intersect a segment with their bounds, and
 * have each function refuse a NULL object. */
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

/* A set of two points, (x, 0, 0) and (x + 2, 2, 2). */
static ztGeoSet *box(float x)
{
    float *coords = (float *)ztMalloc(6 * sizeof(float), NULL);
    ztGeoSet *gset = ztNewGSet(NULL);
    coords[0] = x;
    coords[1] = coords[2] = 0.0f;
    coords[3] = x + 2.0f;
    coords[4] = coords[5] = 2.0f;
    ztGSetPrimType(gset, ZTGS_POINTS);
    ztGSetNumPrims(gset, 2);
    ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    return gset;
}

int main(void)
{
    ztGroup *top;
    ztGeode *near, *far;
    ztGeoSet *a, *b;
    ztSegSet segs;
    ztHit **hits[ZT_MAX_SEGS];
    ztNode *node = NULL;
    float point[3];

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztNotifyHandler(count);

    top = ztNewGroup();
    near = ztNewGeode();
    far = ztNewGeode();
    a = box(10.0f);
    b = box(20.0f);
    if (near == NULL || far == NULL || ztGetGeodeClassType() == NULL)
        return 2;
    if (ztAddGSet(near, a) != 1 || ztInsertGSet(near, 0, b) != 1 || ztGetNumGSets(near) != 2 ||
        ztGetGSet(near, 0) != b || ztGetGSet(near, 2) != NULL ||
        ztReplaceGSet(near, b, a) != 1 || ztRemoveGSet(near, a) != 1 ||
        ztGetNumGSets(near) != 1 || ztAddGSet(far, b) != 1)
        return 3;
    ztAddChild(top, (ztNode *)near);
    ztAddChild(top, (ztNode *)far);

    /* One segment along +X at the height of the boxes' centres: it meets
     * the nearer box's bounding sphere first. */
    memset(&segs, 0, sizeof segs);
    segs.segMode = 0x100; /* hits on bounding spheres */
    segs.activeSegs = 1;
    segs.segIsectMask = 0xffffffffu;
    segs.segments[0].pos.vec[1] = segs.segments[0].pos.vec[2] = 1.0f;
    segs.segments[0].dir.vec[0] = 1.0f;
    segs.segments[0].length = 100.0f;
    if (ztNodeIsectSegs((ztNode *)top, &segs, hits) != 1)
        return 4;
    ztQueryHit(hits[0][0], ZTQHIT_NODE, &node);
    ztQueryHit(hits[0][0], ZTQHIT_POINT, point);
    if (node != (ztNode *)near || point[0] < 9.0f || point[0] > 10.0f)
        return 5;
    if (otherWarnings != 0)
        return 6;

    /* Each function refuses a NULL object. */
    ztAddGSet(NULL, a);
    ztInsertGSet(NULL, 0, a);
    ztReplaceGSet(NULL, a, b);
    ztRemoveGSet(NULL, a);
    ztGetGSet(NULL, 0);
    ztGetNumGSets(NULL);
    ztNodeIsectSegs(NULL, &segs, hits);
    if (nullObjects != 7 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL objects reported, %d other warnings\n", nullObjects,
                otherWarnings);
        return 7;
    }
    return 0;
}
