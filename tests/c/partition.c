/* Spatial partitions and picking from C: a partition over a row of
 * squares built and intersected, its settings read back, a channel picking
 * a square and intersecting a node, and each function refusing a NULL
 * object. */
#include <qv.h>
#include <zt.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Runs one straight pass from geometry to picking, and the exit status tells which step failed, 0
   meaning that all passed. The same row of triangles serves throughout: it is first hit directly
   through the partition, then through a channel whose scene holds that partition. The notify
   handler sorts warnings into two counters as they arrive. The second counter must still be 0 when
   the NULL calls begin, so that their total can be compared exactly. */
static int nullObjects = 0;
static int otherWarnings = 0;

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    /* Matches the start of the type name only, so one counter serves partitions, channels and
       nodes alike. A warning with other wording lands in otherWarnings and fails the test. */
    if (strstr(data->emsg, "() NULL zt") != NULL)
        nullObjects++;
    else
        otherWarnings++;
}

/* A geode of one triangle covering [x, x + 2] x [0, 2] at height 0 (the
 * half below the diagonal). */
static ztGeode *triangle(float x)
{
    float *c = (float *)ztMalloc(9 * sizeof(float), NULL);
    ztGeoSet *gset = ztNewGSet(NULL);
    ztGeode *geode = ztNewGeode();
    /* Zeroing first leaves only the non-zero coordinates to set. For x = 40 the corners are (40,
       0, 0), (42, 0, 0) and (42, 2, 0). */
    memset(c, 0, 9 * sizeof(float));
    c[0] = x;
    c[3] = x + 2.0f;
    c[6] = x + 2.0f;
    c[7] = 2.0f;
    ztGSetPrimType(gset, ZTGS_TRIS);
    ztGSetNumPrims(gset, 1);
    ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, c, NULL);
    ztAddGSet(geode, gset);
    return geode;
}

/* The x of the hit of a vertical segment at (x, 0.5), or -1000. */
static float hitAt(ztNode *node, float x, int mode)
{
    ztSegSet segs;
    ztHit **hits[ZT_MAX_SEGS];
    float point[3];
    /* The zeroed set leaves the x and y of the direction at 0. With z set to -1 below, the segment
       runs straight down from height 10 to -10 and crosses the triangles' plane at 0. */
    memset(&segs, 0, sizeof segs);
    segs.segMode = mode;
    segs.activeSegs = 1;
    segs.segIsectMask = 0xffffffffu;
    segs.segments[0].pos.vec[0] = x;
    segs.segments[0].pos.vec[1] = 0.5f;
    segs.segments[0].pos.vec[2] = 10.0f;
    segs.segments[0].dir.vec[2] = -1.0f;
    segs.segments[0].length = 20.0f;
    /* Any answer but 1 becomes -1000, a value no triangle here can give, since the row spans x
       from 0 to 78. hits is read only after a hit is reported. */
    if (ztNodeIsectSegs(node, &segs, hits) != 1)
        return -1000.0f;
    ztQueryHit(hits[0][0], ZTQHIT_POINT, point);
    return point[0];
}

int main(void)
{
    ztPartition *part;
    ztScene *scene;
    ztChannel *chan;
    ztHit **picked = NULL;
    ztSegSet segs;
    ztHit **hits[ZT_MAX_SEGS];
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float spacing[3] = {4.0f, 4.0f, 4.0f};
    float point[3];
    ztVec3 xyz, hpr;
    int i;

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztNotifyHandler(count);

    part = ztNewPart();
    if (part == NULL || ztGetPartClassType() == NULL)
        return 2;
    /* Triangles start every 4 units but are 2 wide, which leaves gaps for the miss test: the last
       one starts at 76. */
    for (i = 0; i < 20; i++)
        ztAddChild((ztGroup *)part, (ztNode *)triangle(4.0f * (float)i));
    ztPartVal(part, ZTPART_CELL_EXPONENT, 0.5f);
    ztPartAttr(part, ZTPART_ORIGIN, origin);
    ztPartAttr(part, ZTPART_MAX_SPACING, spacing);
    /* Exact comparison works because 0.5 has an exact float form. The grid lines and minimum
       spacing were not set above, and are expected to read -1 and NULL. */
    if (ztGetPartVal(part, ZTPART_CELL_EXPONENT) != 0.5f ||
        ztGetPartVal(part, ZTPART_GRID_LINES) != -1.0f ||
        ztGetPartAttr(part, ZTPART_ORIGIN) == NULL ||
        ztGetPartAttr(part, ZTPART_MIN_SPACING) != NULL)
        return 3;
    ztBuildPart(part);
    ztUpdatePart(part);
    /* At y = 0.5 a triangle starting at x covers x + 0.5 to x + 2. So 41.5 hits the one at 40
       (40.5 to 42), 42.5 falls in the gap before 44, and 77.5 hits the last one (76.5 to 78), this
       time with the group flag added. */
    if (fabsf(hitAt((ztNode *)part, 41.5f, ZTSS_TRIS) - 41.5f) > 1e-4f ||
        hitAt((ztNode *)part, 42.5f, ZTSS_TRIS) != -1000.0f ||
        fabsf(hitAt((ztNode *)part, 77.5f, ZTSS_TRIS | ZTPART_ISECT_GROUP) - 77.5f) > 1e-4f)
        return 4;

    /* A channel looking down on the partition picks a triangle. */
    scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)part);
    chan = ztNewChan(ztGetPipe(0));
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 1.0f, 100.0f);
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.5f, 0.5f);
    memset(&xyz, 0, sizeof xyz);
    memset(&hpr, 0, sizeof hpr);
    /* The eye stands 20 above the row, within the near and far distances of 1 and 100, and the
       pitch of -90 turns it straight down. The ray through the middle of the symmetric frustum
       therefore meets the plane at x = 9.5, on the triangle that starts at 8. */
    xyz.vec[0] = 9.5f;
    xyz.vec[1] = 0.5f;
    xyz.vec[2] = 20.0f;
    hpr.vec[1] = -90.0f;
    ztChanView(chan, &xyz, &hpr);
    ztNodePickSetup((ztNode *)scene);
    if (ztChanPick(chan, ZTSS_TRIS, 0.5f, 0.5f, 0.0f, &picked) != 1 || picked == NULL)
        return 5;
    ztQueryHit(picked[0], ZTQHIT_POINT, point);
    if (fabsf(point[0] - 9.5f) > 1e-3f)
        return 5;
    /* Asking for all hits still gives 1, because the triangles do not overlap and the ray meets
       just one of them. */
    if (ztChanPick(chan, ZTSS_TRIS | ZTCHAN_PICK_ALL, 0.5f, 0.5f, 0.0f, &picked) != 1)
        return 6;
    memset(&segs, 0, sizeof segs);
    segs.segMode = ZTSS_TRIS;
    segs.activeSegs = 1;
    segs.segIsectMask = 0xffffffffu;
    /* This segment falls from height 5 to -5 at x = 1.5, inside the first triangle's 0.5 to 2 at y
       = 0.5. */
    segs.segments[0].pos.vec[0] = 1.5f;
    segs.segments[0].pos.vec[1] = 0.5f;
    segs.segments[0].pos.vec[2] = 5.0f;
    segs.segments[0].dir.vec[2] = -1.0f;
    segs.segments[0].length = 10.0f;
    if (ztChanNodeIsectSegs(chan, (ztNode *)part, &segs, hits, NULL) != 1)
        return 7;
    if (otherWarnings != 0)
        return 8;

    /* Each function refuses a NULL object. */
    ztPartVal(NULL, 1, 1.0f);
    ztGetPartVal(NULL, 1);
    ztPartAttr(NULL, 1, origin);
    ztGetPartAttr(NULL, 1);
    ztBuildPart(NULL);
    ztUpdatePart(NULL);
    ztChanPick(NULL, 0, 0.5f, 0.5f, 0.0f, &picked);
    ztChanNodeIsectSegs(NULL, (ztNode *)part, &segs, hits, NULL);
    ztNodePickSetup(NULL);
    /* One warning is due from each of the nine calls above. A silent call, a repeated warning or
       one with other wording breaks the match. */
    if (nullObjects != 9 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL objects reported, %d other warnings\n", nullObjects,
                otherWarnings);
        return 9;
    }
    return 0;
}
