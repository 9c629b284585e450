/* Channels and LOD states from C: make a channel on the pipe, place its
 * view, shape its frustum, ask what it sees, set its callbacks, data and
 * sort bins; name and find LOD states; and have each function refuse a
 * NULL object with its warning. */
#include <qv.h>
#include <zt.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

static int nullObjects = 0;
static int otherWarnings = 0;
static int appCalls = 0;

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    if (strstr(data->emsg, "() NULL ztChannel*.") != NULL ||
        strstr(data->emsg, "() NULL ztLODState*.") != NULL)
        nullObjects++;
    else
        otherWarnings++;
}

static void app(ztChannel *chan, void *data)
{
    (void)chan;
    (void)data;
    appCalls++;
}

static int near(float a, float b) { return fabsf(a - b) <= 1e-4f * (1.0f + fabsf(b)); }

int main(void)
{
    ztChannel *chan;
    ztLODState *state;
    ztVec3 xyz, hpr, eye, ll, lr, ul, ur;
    ztMatrix m;
    ztSphere s;
    float h, v, n, f;
    uint64_t tokens[4] = {5, 6, 7, ZTSORT_END_OF_TOKENS}, out[ZTSORT_MAX_TOKENS + 1];
    void *data;
    ztChanFuncType fn;

    ztNotifyHandler(count);
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    otherWarnings = 0; /* start-up's notes on this machine */

    chan = ztNewChan(ztGetPipe(0));
    if (chan == NULL || ztGetChanPipe(chan) != ztGetPipe(0) || ztGetChanClassType() == NULL ||
        ztGetChanShare(chan) != ZTCHAN_SHARE_DEFAULT || ztGetChanPWin(chan) != NULL)
        return 2;

    /* The eye at (0, -10, 0) looking along +Y (heading 0), a 90 by 60
     * degree frustum from 1 to 100. */
    ztSetVec3(&xyz, 0, -10, 0);
    ztSetVec3(&hpr, 0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztChanNearFar(chan, 1, 100);
    ztChanFOV(chan, 90, 60);
    ztGetChanFOV(chan, &h, &v);
    ztGetChanNearFar(chan, &n, &f);
    if (!near(h, 90) || !near(v, 60) || n != 1 || f != 100 ||
        ztGetChanAutoAspect(chan) != ZTCHAN_AUTO_ASPECT_NONE ||
        ztGetChanFrustType(chan) != ZTFRUST_SYMMETRIC)
        return 3;
    ztGetChanOffsetViewMat(chan, &m);
    if (m.mat[3][1] != -10 || ztGetChanEye(chan, &eye) != 1 || eye.vec[1] != -10)
        return 4;
    ztGetChanNear(chan, &ll, &lr, &ul, &ur);
    if (!near(ll.vec[0], -1) || !near(ll.vec[1], -9) || !near(ur.vec[0], 1))
        return 5;
    ztSetVec3(&s.center, 0, 0, 0);
    s.radius = 1;
    if (ztChanContainsSphere(chan, &s) != 7 || ztChanContainsPt(chan, &xyz) != 0)
        return 6;

    /* Callbacks, data and sort bins. */
    ztChanTravFunc(chan, ZTTRAV_APP, app);
    fn = ztGetChanTravFunc(chan, ZTTRAV_APP);
    fn(chan, ztGetChanData(chan));
    ztChanTravMode(chan, ZTTRAV_DRAW, 0);
    data = ztAllocChanData(chan, 6);
    if (appCalls != 1 || ztGetChanTravMode(chan, ZTTRAV_DRAW) != 0 || data == NULL ||
        ztGetChanDataSize(chan) != 8)
        return 7;
    ztPassChanData(chan);
    ztChanBinSort(chan, 4, 1, tokens);
    ztChanBinOrder(chan, 4, 2);
    if (ztGetChanBinSort(chan, 4, out) != 1 || out[2] != 7 || out[3] != ZTSORT_END_OF_TOKENS ||
        ztGetChanBinOrder(chan, 4) != 2 || ztGetChanFreeBin(chan) != 5)
        return 8;

    /* LOD states. */
    state = ztNewLODState();
    if (state == NULL || ztLODStateName(state, "near") != 1 || ztFindLODState("near") != state)
        return 9;
    ztLODStateAttr(state, ZTLODSTATE_RANGE_SCALE, 2.0f);
    if (ztGetLODStateAttr(state, ZTLODSTATE_RANGE_SCALE) != 2.0f ||
        strcmp(ztGetLODStateName(state), "near") != 0 || ztGetLODStateClassType() == NULL)
        return 10;
    if (otherWarnings != 0) {
        fprintf(stderr, "%d warnings\n", otherWarnings);
        return 11;
    }

    /* Each function refuses a NULL object with its warning. */
    ztChanView(NULL, &xyz, &hpr);
    ztChanFOV(NULL, 45, 45);
    ztChanTravFunc(NULL, ZTTRAV_APP, NULL);
    ztLODStateAttr(NULL, 0, 1);
    if (ztGetChanStress(NULL) != -1.0f || ztGetChanPipe(NULL) != NULL ||
        ztGetChanBinSort(NULL, 0, out) != -1 || ztGetChanTravMask(NULL, 1) != 0 ||
        ztGetLODStateName(NULL) != NULL || ztLODStateName(NULL, "x") != 0)
        return 12;
    if (nullObjects != 10 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL-object warnings, %d others\n", nullObjects, otherWarnings);
        return 13;
    }
    return 0;
}
