/* The math value types are usable from C: declared on the stack, filled
 * and combined through the flat functions. A row or column index outside
 * the matrix is refused with a warning and touches nothing. */
#include <qv.h>

#include "usage.h"

#include <stdio.h>
#include <string.h>

/* Runs the vector, matrix and volume functions on stack values with answers that can be worked out
   by hand, and returns a different code for each failed check. The last block surrounds a matrix
   with guard floats and compares raw bytes, so a write beside the matrix shows as well as one
   inside it. */
int main(void)
{
    ztVec3 a, b, c;
    ztVec3d d;
    ztMatrix m, inv, product;
    ztMatrix4d md;

    ztSetVec3(&a, 1, 0, 0);
    ztSetVec3(&b, 0, 1, 0);
    ztCrossVec3(&c, &a, &b);
    if (c.vec[2] != 1.0f || ztLengthVec3(&c) != 1.0f)
        return 1;

    ztMakeRotMat(&m, 90, 0, 0, 1);
    ztPostTransMat(&m, &m, 1, 2, 3);
    if (ztGetMatType(&m) != (ZTMTX_ROTATE | ZTMTX_TRANSLATE))
        return 2;
    ztInvertOrthoNMat(&inv, &m);
    ztMultMat(&product, &m, &inv);
    if (!ztAlmostEqualMat(&product, &ztIdentMat, 1e-6f))
        return 3;
    /* The rotation takes (1,0,0) to (0,1,0) and the translation then adds (1,2,3), giving (1,3,3);
       the limits just below 1 and 3 allow for rounding. */
    ztXformPt3(&c, &a, &m);
    if (c.vec[0] < 0.99f || c.vec[1] < 2.99f)
        return 4;

    ztMakeScaleMat4d(&md, 2, 2, 2);
    ztSetVec3d(&d, 1, 1, 1);
    ztXformVec3d(&d, &d, &md);
    if (d.vec[0] != 2.0 || ztGetFPConfig(ZTFP_EPSILON) != 1e-5f)
        return 5;
    {
        ztBox box;
        ztSeg seg;
        ztSphere sph;
        ztSegSet request;
        float d1 = 0, d2 = 0;
        ztVec3 from, to;
        ztSetVec3(&from, -1, 0.5f, 0.5f);
        ztSetVec3(&to, 3, 0.5f, 0.5f);
        ztSetVec3(&box.min, 0, 0, 0);
        ztSetVec3(&box.max, 1, 1, 1);
        ztMakePtsSeg(&seg, &from, &to);
        /* The segment starts at x = -1, enters the box at x = 0 and leaves at x = 1, so the
           distances along it are 1 and 2. */
        if (ztBoxIsectSeg(&box, &seg, &d1, &d2) != (ZTVOL_POSSIBLE | ZTVOL_CERTAIN) || d1 != 1.0f ||
            d2 != 2.0f)
            return 6;
        ztMakeEmptySphere(&sph);
        if (ztBoxContainsSphere(&box, &sph) != 7 || ztSphereContainsBox(&sph, &box) != 0)
            return 7;
        /* The copied segment keeps its length, 3 - (-1) = 4. */
        request.segments[0] = seg;
        request.activeSegs = 1u;
        request.discriminator = NULL;
        if (request.segments[0].length != 4.0f)
            return 8;
    }
    {
        struct {
            float before[4];
            ztMatrix m;
            float after[4];
        } g, was;
        ztVec3d out;
        float x = -7, y = -7, z = -7, w = -7;
        /* Filling the whole struct first gives the guards known bytes before the snapshot is
           taken. */
        memset(&g, 0x5a, sizeof g);
        ztMakeIdentMat(&g.m);
        memcpy(&was, &g, sizeof g);
        ztSetVec3d(&out, -7, -7, -7);
        ztNotifyHandler(countUsage);
        /* Unchecked, row 4 would land in after and column -1 of row 0 in before. */
        ztSetMatRow(&g.m, 4, 1, 2, 3, 4);
        ztSetMatCol(&g.m, -1, 1, 2, 3, 4);
        ztGetMatRow(&g.m, 7, &x, &y, &z, &w);
        ztGetMat4dColVec3d(&md, 9, &out);
        if (memcmp(&g, &was, sizeof g) != 0 || x != -7 || w != -7 || out.vec[0] != -7)
            return 9;
        if (warnings != 4 || strcmp(last, "ztGetMat4dColVec3d() Column 9 out of range 0-3.") != 0)
            return 10;
        /* Row 3 is the last valid index and must be accepted without another warning. */
        ztSetMatRow(&g.m, 3, 1, 2, 3, 4);
        if (g.m.mat[3][3] != 4 || warnings != 4)
            return 11;
    }
    printf("ok\n");
    return 0;
}
