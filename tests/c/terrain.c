/* The terrain's records from C: the header compiles as C and its records
 * have the bytes of tile files, as loaders written in C fill them; the
 * output's debugging aids and the queries' geometric predicates are C
 * functions. */
#include <qv.h>
#include <zt.h>
#include <ztTerrain.h>

#include <stddef.h>

/* A few predicates with their records. */
static int predicates(void)
{
    const float o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, down[3] = {0, 0, -1};
    const float p[3] = {0.25f, 0.25f, 4}, d0[2] = {0, 1}, p1[2] = {-2, 3}, d1[2] = {1, 0};
    float at[3], s = 0, t = 0, m[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8}, inv[9];
    _ztAlignSupplierReport report;
    _ztTerrainRegisteredVertex rv;

    if (!isVertexInTriangle2D(o, x, y, p) || !isLineIntersectsTriangle3D(o, x, y, p, down))
        return 0;
    if (!isLineIntersectsTriangle3DwResult(o, x, y, p, down, at, 0) || at[2] != 0.0f)
        return 0;
    if (!linesIntersect2D(o, d0, p1, d1, &s, &t) || s != 3.0f || t != 2.0f)
        return 0;
    if (!invertMatrix3x3(inv, m) || inv[8] != 0.125f)
        return 0;
    report.normal[2] = 1.0f;
    rv.lastLeaf = NULL;
    return report.normal[2] == 1.0f && rv.lastLeaf == NULL && pointDistance3D(o, x) == 1.0f;
}

int main(void)
{
    ztTerrainFace face;
    ztTerrainVert vert;

    if (!predicates())
        return 6;

    if (sizeof(ztTerrainVert) != 36 || sizeof(ztTerrainFace) != 76 ||
        sizeof(ztTerrainLODRange) != 8 || sizeof(ztTerrainTileKey) != 16)
        return 1;
    if (offsetof(ztTerrainFace, ref) != 32 || offsetof(ztTerrainFace, child) != 56 ||
        offsetof(ztTerrainFace, gsid) != 72 || offsetof(ztTerrainFace, m) != 74)
        return 2;
    if (offsetof(ztTerrainVert, vd) != 12 || offsetof(ztTerrainVert, nbr) != 24)
        return 3;
    if (leaffaces(3, 1) != 3 || leaffaces(3, 3) != 48)
        return 5;
    myprintGSet(NULL);
    face.m = ZTASD_FACE_NODRAW | ZTASD_FACE_NOQUERY;
    face.child[3] = -1;
    ztSetVec3(&vert.v0, 1, 2, 3);
    vert.nbr[1] = -1;
    return face.m == 3 && face.child[3] == -1 && vert.v0.vec[2] == 3.0f && vert.nbr[1] == -1 ? 0 : 4;
}
