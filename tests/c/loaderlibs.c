/* The database-utility and utility libraries from C: split a keyhole, a
 * U with a corner given twice, a triangle with a bent tail of no width
 * and spikes of no width in line through a corner through a private
 * builder (none taken for an outline that crosses itself), build a
 * square and a copy of it split as it was through the global builder,
 * walk what it built, bound it, find its
 * closest point, keep objects in the auto list, put a clip-centre node
 * of each kind above it, and refuse a NULL object. */
#include <qv.h>
#include <zt.h>
#include <ztdu.h>
#include <ztu.h>

#include <stdio.h>
#include <string.h>

static int visited = 0;
static int nullObjects = 0;

static void count(ztNotifyData *data)
{
    if (data->severity == ZT_NFY_WARN && strstr(data->emsg, "() NULL ztu") != NULL)
        nullObjects++;
}

static int visit(_ztuTraverser *trav)
{
    (void)trav;
    visited++;
    return ZTU_TRAV_CONT;
}

/* The builder's split of the polygon of n corners xy (in the plane
 * z = 0): its triangles' summed area, -1 when one faces down or the build
 * fails. */
static double splitArea(const float *xy, int n)
{
    ztdGeom *g = ztdNewGeom(n);
    ztdGeoBldr *b = ztdNewGeoBldr();
    ztList *gsets;
    double area = 0;
    int i, k;

    for (i = 0; i < n; i++) {
        g->coords[i].vec[0] = xy[2 * i];
        g->coords[i].vec[1] = xy[2 * i + 1];
        g->coords[i].vec[2] = 0;
    }
    g->numVerts = n;
    g->primtype = ZTD_POLYGON;
    ztdAddGeom(b, g, 1);
    gsets = ztdBuildGSets(b);
    if (gsets == NULL)
        area = -1;
    for (k = 0; gsets != NULL && k < ztGetNum(gsets); k++) {
        ztGeoSet *gs = (ztGeoSet *)ztGet(gsets, k);
        void *list;
        unsigned short *index;
        const ztVec3 *v;
        ztGetGSetAttrLists(gs, ZTGS_COORD3, &list, &index);
        v = (const ztVec3 *)list;
        for (i = 0; i < ztGetGSetNumPrims(gs); i++) {
            const float *a = v[3 * i].vec, *p = v[3 * i + 1].vec, *c = v[3 * i + 2].vec;
            const double t = ((double)p[0] - a[0]) * ((double)c[1] - a[1]) -
                             ((double)c[0] - a[0]) * ((double)p[1] - a[1]);
            if (t <= 0)
                area = -1;
            else if (area >= 0)
                area += t / 2;
        }
        qvDelete(gs);
    }
    if (gsets != NULL)
        qvDelete(gsets);
    ztdDelGeoBldr(b);
    ztdDelGeom(g);
    return area;
}

static int isGeode(ztNode *node, void *data)
{
    (void)data;
    return ztIsOfType(node, ztGetGeodeClassType()) != 0;
}

int main(void)
{
    ztdGeom *g;
    ztdGeoBldr *b;
    ztdSplit *split;
    ztList *gsets;
    ztNode *root;
    ztuAutoList *list;
    ztuClipCenterNode *centre, *byTexGen;
    ztClipTexture *clip;
    ztTexGen *tgen;
    _ztuTraverser trav;
    ztBox box;
    float p[3], st[2], rgba[4];
    float xyz[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    /* A 4 x 4 square with a 2 x 2 hole reached by a slit of no width
     * (area 12); a U of area 7 with a corner given twice in a row. */
    const float keyhole[20] = {0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 1, 1, 1, 3, 3, 3, 3, 1, 1, 1};
    const float u[18] = {0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 2, 1, 1, 1, 1, 3, 0, 3};
    /* A triangle (0,0) (4,0) (0,4) with a tail of no width bent at
     * (-1,-2) (area 8); spikes of no width in line through the corner
     * (0,4) of the triangle (0,4) (3,1) (1,4) (area 1.5). */
    const float tail[16] = {0, 0, -1, -2, -3, -2, -2, -2, -1, -2, 0, 0, 4, 0, 0, 4};
    const float spikes[16] = {0, 4, 0, 2, 0, 0, 0, 4, 4, 0, 4, 0, 3, 1, 1, 4};
    int i;

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztNotifyHandler(count);
    ztuInit();

    if (splitArea(keyhole, 10) != 12.0 || splitArea(u, 9) != 7.0 || splitArea(tail, 8) != 8.0 ||
        splitArea(spikes, 8) != 1.5 || _ztdGetSplitCrossings() != 0)
        return 14;

    g = ztdNewGeom(4);
    if (g == NULL || ztdResizeGeom(g, 8) != g)
        return 2;
    for (i = 0; i < 4; i++) {
        g->coords[i].vec[0] = xyz[3 * i];
        g->coords[i].vec[1] = xyz[3 * i + 1];
        g->coords[i].vec[2] = xyz[3 * i + 2];
    }
    g->numVerts = 4;
    g->primtype = ZTD_POLYGON;

    b = ztdNewGeoBldr();
    ztdGeoBldrMode(b, ZTD_COLLAPSE, 1);
    g->flags = ZTD_GEOM_TURNED;
    if (ztdAddGeom(b, g, 1) != 1 || ztdAddGeomCopy(b, g) != 1 ||
        (gsets = ztdBuildGSets(b)) == NULL || ztGetNum(gsets) != 1)
        return 3;
    ztdDelGeoBldr(b);
    qvDelete(ztGet(gsets, 0));
    qvDelete(gsets);
    g->flags = 0;

    ztdResetBldrGeometry();
    ztdResetBldrState();
    ztdBldrStateAttr(ZTD_STATE_MATERIAL, ztdGetTemplateObject(ztGetMtlClassType()));
    ztdBldrStateMode(ZTD_STATE_LIGHTING, 1);
    ztdBldrMode(ZTD_COMPUTE_NORMALS, 1);
    ztdAddBldrGeom(g, 1);
    split = ztdNewBldrSplit();
    if (split == NULL || ztdAddBldrGeomSplit(g, split) != 1 || ztdAddBldrGeomSplit(g, NULL) != 0)
        return 15;
    ztdDelSplit(split);
    root = ztdBuild();
    ztdDelGeom(g);
    if (root == NULL)
        return 4;

    ztuInitTraverser(&trav);
    trav.preFunc = visit;
    if (ztuTraverse(root, &trav) != ZTU_TRAV_CONT || visited != 2)
        return 5;
    if (ztuLowestCommonAncestor(root, isGeode, NULL, ZTU_SEARCH_ALL) != ztGetChild((ztGroup *)root, 0))
        return 6;
    if (ztuTravCalcBBox(root, &box) != 1 || box.max.vec[0] != 1.0f || box.min.vec[1] != 0.0f)
        return 7;
    if (ztuGetClosestPoint(root, 0.5f, 0.5f, 3.0f, NULL, ZTU_SEARCH_ALL, &p[0], &p[1], &p[2],
                           &st[0], &st[1], NULL) != 1 || p[2] != 0.0f)
        return 8;

    list = ztuNewAutoList(1, NULL);
    if (ztuAdd(list, root) != 0 || ztuGetNum(list) != 1 ||
        ztuSearchForType(list, ztGetGroupClassType()) != 0 || ztuGet(list, 0) != root)
        return 9;
    qvDelete(list);
    ztuRandomize(5);
    ztuRandomColor(rgba, 0.2f, 0.7f);
    if (rgba[0] < 0.2f || rgba[0] > 0.7f || rgba[3] != 1.0f)
        return 10;
    ztdMesherMode(0, 1);
    if (ztdGetMesherMode(0) != 1 || ztdOpenFile("/no/such/file") != NULL)
        return 11;

    clip = ztNewClipTexture(NULL);
    tgen = ztNewTGen(NULL);
    centre = ztuNewClipCenterNode();
    byTexGen = ztuNewTexGenClipCenterNode();
    ztuClipCenterNodeClipTexture(centre, clip);
    ztuClipCenterNodeRefNode(centre, root);
    ztuClipCenterNodeClipTexture(byTexGen, clip);
    ztuTexGenClipCenterNodeTexGen(byTexGen, tgen);
    ztAddChild((ztGroup *)centre, root);
    ztAddChild((ztGroup *)byTexGen, (ztNode *)centre);
    if (ztuGetClipCenterNodeClipTexture(centre) != clip ||
        ztuGetClipCenterNodeRefNode(centre) != root ||
        ztuGetTexGenClipCenterNodeTexGen(byTexGen) != tgen ||
        !ztIsOfType(byTexGen, ztuGetClipCenterNodeClassType()) ||
        !ztIsOfType(byTexGen, ztuGetTexGenClipCenterNodeClassType()) || ztGetRef(clip) != 2)
        return 13;

    ztuAdd(NULL, root);
    ztuGetNum(NULL);
    ztuGetClipCenterNodeClipTexture(NULL);
    if (nullObjects != 3) {
        fprintf(stderr, "%d NULL objects reported\n", nullObjects);
        return 12;
    }
    return 0;
}
