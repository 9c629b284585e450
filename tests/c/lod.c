/* Levels of detail from C: a LOD of two children evaluated for a channel
 * at several distances, with the channel's range scale and a LOD state;
 * two channels in a share group; and each function refusing a NULL
 * object with its warning. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

/* Places a channel's eye at known distances from one LOD and compares the evaluated child numbers
   exactly, then links two channels and reads a setting of one through the other. The steps in main
   build on each other: the eye position and the range scale set on the channel stay in force for
   later evaluations, so their order matters. count sorts warnings into two counters that main
   compares at the end, and a failed check ends the program with its own nonzero code. */
static int nullObjects = 0;
static int otherWarnings = 0;

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    /* The calling function's name stands before the parentheses, so matching from there on accepts
       the refusal whichever function gave it. */
    if (strstr(data->emsg, "() NULL ztLOD*.") != NULL ||
        strstr(data->emsg, "() NULL ztChannel*.") != NULL)
        nullObjects++;
    else
        otherWarnings++;
}

static void eyeAt(ztChannel *chan, float d)
{
    ztVec3 xyz, hpr;
    xyz.vec[0] = 0.0f;
    /* With the LOD's centre at the origin, d is the eye's distance from it. */
    xyz.vec[1] = -d;
    xyz.vec[2] = 0.0f;
    hpr.vec[0] = hpr.vec[1] = hpr.vec[2] = 0.0f;
    ztChanView(chan, &xyz, &hpr);
}

static float halve(ztLOD *lod, ztChannel *chan, ztMatrix *m)
{
    (void)m;
    return ztEvaluateLOD(lod, chan, NULL) * 0.5f;
}

int main(void)
{
    ztLOD *lod;
    ztLODState *state;
    ztChannel *a, *b;
    float centre[3];

    ztNotifyHandler(count);
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    otherWarnings = 0; /* start-up's notes on this machine */

    lod = ztNewLOD();
    if (lod == NULL || ztGetLODClassType() == NULL)
        return 2;
    /* Three ranges bound two children: child 0 from 0 to 10, child 1 from 10 to 20. */
    ztLODRange(lod, 0, 0.0f);
    ztLODRange(lod, 1, 10.0f);
    ztLODRange(lod, 2, 20.0f);
    ztAddChild((ztGroup *)lod, (ztNode *)ztNewGroup());
    ztAddChild((ztGroup *)lod, (ztNode *)ztNewGroup());
    ztGetLODCenter(lod, centre);
    if (ztGetLODNumRanges(lod) != 3 || centre[0] != 0.0f || ztGetLODTransition(lod, 0) != 1.0f)
        return 3;

    a = ztNewChan(ztGetPipe(0));
    b = ztNewChan(ztGetPipe(0));
    ztChanLODAttr(a, ZTCHANLOD_FOV_WEIGHT, 0.0f);
    eyeAt(a, 5.0f);
    if (ztEvaluateLOD(lod, a, NULL) != 0.0f)
        return 4;
    eyeAt(a, 15.0f);
    if (ztEvaluateLOD(lod, a, NULL) != 1.0f)
        return 5;
    /* The eye is still 15 away, and 15 * 2 = 30 lies beyond the last range, so no child is chosen
       and the answer is -1. */
    ztChanLODAttr(a, ZTCHANLOD_RANGE_SCALE, 2.0f);
    if (ztEvaluateLOD(lod, a, NULL) != -1.0f || ztGetChanLODAttr(a, ZTCHANLOD_RANGE_SCALE) != 2.0f)
        return 6;
    state = ztNewLODState();
    /* Both scales apply: 15 * 2 * 0.5 = 15, which falls to child 1 again. */
    ztLODStateAttr(state, ZTLODSTATE_RANGE_SCALE, 0.5f);
    ztLODLODState(lod, state);
    if (ztGetLODLODState(lod) != state || ztEvaluateLOD(lod, a, NULL) != 1.0f)
        return 7;
    /* Installed after the numeric checks, so those answers come from the ranges and scales alone. */
    ztLODUserEvalFunc(lod, halve);
    if (ztGetLODUserEvalFunc(lod) != halve)
        return 8;

    /* b joins a's group and takes its shared attributes. */
    if (ztAttachChan(a, b) != 1 || ztGetChanShare(b) != ZTCHAN_SHARE_DEFAULT)
        return 9;
    ztChanNearFar(a, 2.0f, 200.0f);
    {
        float n, f;
        ztGetChanNearFar(b, &n, &f);
        if (n != 2.0f || f != 200.0f)
            return 10;
    }
    if (ztDetachChan(a, b) != 1 || ztASDattachChan(a, b) != 1 || ztASDdetachChan(a, b) != 1)
        return 11;

    ztLODRange(NULL, 0, 1.0f);
    if (ztEvaluateLOD(NULL, a, NULL) != -1.0f || ztGetLODNumRanges(NULL) != -1 ||
        ztAttachChan(NULL, b) != -1 || ztGetChanLODAttr(NULL, 2) != -1.0f)
        return 12;
    /* Five calls had a NULL object: ztLODRange and the four in the condition above. */
    if (nullObjects != 5 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL-object warnings, %d others\n", nullObjects, otherWarnings);
        return 13;
    }
    return 0;
}
