/* Quaternions, coordinates and both matrix stacks used from plain C. */
#include <qv.h>

#include <math.h>
#include <stdio.h>

/* Checks rotations, coordinates and the two matrix stacks against simple known results; fail
   prints which step went wrong and gives main its exit code. Each stack is created, used and
   deleted in turn. */
static int fail(const char *what)
{
    fprintf(stderr, "%s\n", what);
    return 1;
}

int main(void)
{
    ztQuat a, b, r;
    ztMatrix m, top;
    ztCoord c, back;
    ztMatrix4d d;
    ztGenericMatrix g;
    ztMatStack *s;
    ztGenericMatStack *gs;

    qvInit();

    ztMakeRotQuat(&a, 90, 0, 0, 1);
    ztMakeRotQuat(&b, 0, 0, 0, 1);
    ztSlerpQuat(&r, 0.5f, &b, &a);
    if (fabsf(ztLengthQuat(&r) - 1) > 1e-6f)
        return fail("slerp length");
    ztMakeQuatMat(&m, &a);
    /* A quarter turn about z takes the x axis, row 0, to y, so mat[0][1] is 1. */
    if (fabsf(m.mat[0][1] - 1) > 1e-6f)
        return fail("quaternion matrix");

    c.xyz.vec[0] = 1; c.xyz.vec[1] = 2; c.xyz.vec[2] = 3;
    c.hpr.vec[0] = 30; c.hpr.vec[1] = 20; c.hpr.vec[2] = 10;
    ztMakeCoordMat(&m, &c);
    ztGetOrthoMatCoord(&m, &back);
    if (fabsf(back.hpr.vec[0] - 30) > 1e-3f || back.xyz.vec[2] != 3)
        return fail("coordinates");

    s = ztNewMStack(4, NULL);
    if (ztGetMStackDepth(s) != 1 || ztPushMStack(s) != 1)
        return fail("stack push");
    /* The translation changes the pushed top and shows in row 3. */
    ztPreTransMStack(s, 1, 0, 0);
    ztGetMStack(s, &top);
    if (top.mat[3][0] != 1 || ztPopMStack(s) != 1)
        return fail("stack top");
    qvDelete(s);

    gs = ztNewGMStack(4, NULL);
    ztPreTransdGMStack(gs, 1e7, 0, 0);
    ztGetGMStack(gs, &g);
    ztGetGMStack4d(gs, &d);
    /* The double translation must be readable in all three forms; 1e7 is below 2^24, so a float
       holds it exactly. */
    if (g.type != ZTGM_DS || d.mat[3][0] != 1e7 || ztGetGMStackTop(gs)->mat[3][0] != 1e7f)
        return fail("generic stack");
    qvDelete(gs);
    return 0;
}
