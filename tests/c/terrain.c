/* The terrain's records from C: the header compiles as C and its records
 * have the bytes of tile files, as loaders written in C fill them; the
 * output's debugging aids are C functions. */
#include <qv.h>
#include <zt.h>
#include <ztTerrain.h>

#include <stddef.h>

int main(void)
{
    ztTerrainFace face;
    ztTerrainVert vert;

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
