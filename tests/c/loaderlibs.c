/* The database-utility and utility libraries from C: build a square
 * through the global builder, walk what it built, bound it, find its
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

static int isGeode(ztNode *node, void *data)
{
    (void)data;
    return ztIsOfType(node, ztGetGeodeClassType()) != 0;
}

int main(void)
{
    ztdGeom *g;
    ztdGeoBldr *b;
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
    int i;

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztNotifyHandler(count);
    ztuInit();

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
    if (ztdAddGeom(b, g, 1) != 1 || ztdAddGeomCopy(b, g) != 1 ||
        (gsets = ztdBuildGSets(b)) == NULL || ztGetNum(gsets) != 1)
        return 3;
    ztdDelGeoBldr(b);
    qvDelete(ztGet(gsets, 0));
    qvDelete(gsets);

    ztdResetBldrGeometry();
    ztdResetBldrState();
    ztdBldrStateAttr(ZTD_STATE_MATERIAL, ztdGetTemplateObject(ztGetMtlClassType()));
    ztdBldrStateMode(ZTD_STATE_LIGHTING, 1);
    ztdBldrMode(ZTD_COMPUTE_NORMALS, 1);
    ztdAddBldrGeom(g, 1);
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
