/* Fluxes, cycle buffers and engines through the flat interface, from C. */
#include <qv.h>

/* Checks that completing a write to a flux runs the engines that read it. main() starts with one
   flux and a user-function engine that counts its runs here, then calls sum_chain() for two linked
   sum engines, and ends with a cycle buffer. A write follows the same path each time: get the
   writable data, fill it if needed, mark the write complete, then read the current data of the
   flux at the end. */
static int calls = 0;

static void count(ztEngine *engine)
{
    (void)engine;
    calls++;
}

/* Returns 0 or the number of the failed step; main() reports any failure here as its own code 6. */
static int sum_chain(void)
{
    ztFlux *in, *mid, *out;
    ztEngine *twice, *plus;
    float *one, *w, v = 3.0f;
    void *data;
    unsigned short *ilist;
    int n, m, offset, stride;
    unsigned int group;
    ztVec3 eye, centre;
    float nearDist, farDist;

    in = ztNewFlux(sizeof(float), 1, NULL);
    mid = ztNewFlux(sizeof(float), 1, NULL);
    out = ztNewFlux(sizeof(float), 1, NULL);
    /* Only in and mid have engines reading them, so out does not need the mode. */
    ztFluxMode(in, ZTFLUX_EVALUATE_CLIENTS, 1);
    ztFluxMode(mid, ZTFLUX_EVALUATE_CLIENTS, 1);
    one = (float *)ztMalloc(sizeof(float), NULL);
    *one = 1.0f;

    twice = ztNewEngine(ZTENG_SUM, NULL);
    /* The same flux feeds both sources, so the sum is twice its value. */
    ztEngineSrc(twice, 0, in, NULL, 0, 0, 1);
    ztEngineSrc(twice, 1, in, NULL, 0, 0, 1);
    ztEngineDst(twice, mid, NULL, 0, 1);
    plus = ztNewEngine(ZTENG_SUM, NULL);
    ztEngineIterations(plus, 1, 1);
    ztEngineSrc(plus, 0, mid, NULL, 0, 0, 1);
    ztEngineSrc(plus, 1, one, NULL, 0, 0, 1);
    ztEngineDst(plus, out, NULL, 0, 1);
    ztEngineMask(plus, 3);
    ztEngineMode(plus, ZTENG_TIME_INTEGER, 1);
    ztGetEngineSrc(plus, 1, &data, &ilist, &n, &offset, &stride);
    ztGetEngineDst(plus, &data, &ilist, &offset, &stride);
    ztGetEngineIterations(plus, &n, &m);
    /* The getters above reuse data and n, so what is compared here is the destination and the
       iteration counts, not the source. */
    if (ztGetEngineNumSrcs(plus) != 2 || data != (void *)out || n != 1 || m != 1 ||
        ztGetEngineFunction(plus) != ZTENG_SUM || ztGetEngineMask(plus) != 3 ||
        ztGetEngineMode(plus, ZTENG_TIME_INTEGER) != 1 || ztGetEngineUserFunction(plus) != NULL ||
        !ztIsOfType(plus, ztGetEngineClassType()) || ztGetFluxSrcEngine(out, 0) != plus ||
        ztGetFluxClientEngine(mid, 0) != plus)
        return 1;

    ztFluxFrame(2);
    ztFluxInitData(in, &v);
    /* Replaces the initial 3, which would have given 7; with 2 the chain gives 2 + 2 = 4, then 4 +
       1 = 5. */
    w = (float *)ztGetFluxWritableData(in);
    *w = 2.0f;
    ztFluxWriteComplete(in);
    if (*(float *)ztGetFluxCurData(out) != 5.0f)
        return 2;

    /* Grouped: out waits for the group's completion. */
    group = ztGetFluxNamedSyncGroup("c chain");
    if (ztGetFluxSyncGroupName(group) == NULL || ztGetFluxNumNamedSyncGroups() < 2)
        return 3;
    ztFluxSyncGroup(out, group);
    ztFluxEnableSyncGroup(group);
    if (ztGetFluxSyncGroup(out) != group || !ztGetFluxEnableSyncGroup(group))
        return 4;
    ztFluxFrame(3);
    /* Nothing new is stored: in was made with one buffer, which still holds the 2, so the result
       stays 5. */
    ztFluxWriteCompleteFromData(ztGetFluxWritableDataFromData(ztGetFluxBufferData(in, 0)));
    /* Marking the group ready comes before ztFluxSyncComplete(), and out is read only after both. */
    ztFluxSyncGroupReady(group);
    ztFluxSyncComplete();
    if (*(float *)ztGetFluxCurDataFromData(ztGetFluxBufferData(out, 0)) != 5.0f)
        return 5;
    ztFluxDisableSyncGroup(group);

    /* Direct evaluation, with and without an eye. */
    eye.vec[0] = eye.vec[1] = eye.vec[2] = 0.0f;
    ztEngineEvaluationRange(plus, &eye, 0.0f, 10.0f);
    ztGetEngineEvaluationRange(plus, &centre, &nearDist, &farDist);
    *one = 2.0f;
    /* The added number lies in plain memory, not in a flux, so the engine has to be told that it
       changed. The result becomes 4 + 2 = 6. */
    ztEngineSrcChanged(plus);
    ztEngineEvaluate(plus, 1);
    ztEngineEvaluateEye(plus, 1, &eye);
    ztFluxSrcChanged(out);
    ztFluxEvaluate(out, 1);
    ztFluxEvaluateEye(out, 1, &eye);
    if (*(float *)ztGetFluxCurData(out) != 6.0f || farDist != 10.0f ||
        ztGetFluxDataSize(out) != sizeof(float) || ztGetFluxInitFunc(out) != NULL ||
        ztGetFluxMask(out) != 1)
        return 6;

    /* Unhooks the engines from the fluxes they read before those fluxes are deleted. Source 1 of
       plus stays, as it is the memory block. */
    ztEngineSrc(twice, 0, NULL, NULL, 0, 0, 0);
    ztEngineSrc(twice, 1, NULL, NULL, 0, 0, 0);
    ztEngineSrc(plus, 0, NULL, NULL, 0, 0, 0);
    qvDelete(in);
    qvDelete(mid);
    qvDelete(out); /* releases plus, which frees the block it held last */
    return 0;
}

int main(void)
{
    ztFlux *flux;
    ztCycleBuffer *cbuf;
    ztEngine *engine;
    int *w;

    qvInit();
    flux = ztNewFlux(sizeof(int), ZTFLUX_DEFAULT_NUM_BUFFERS, NULL);
    /* ztCBufferConfig() has not been called yet, and the default count comes to one actual buffer. */
    if (ztGetFluxNumBuffers(flux, ZTFLUX_NUM_BUFFERS_ACTUAL) != 1)
        return 1;
    w = (int *)ztGetFluxWritableData(flux);
    *w = 5;
    ztFluxWriteComplete(flux);
    /* The data pointer alone leads back to its flux. */
    if (*(int *)ztGetFluxCurData(flux) != 5 || ztGetFlux(w) != flux)
        return 2;

    engine = ztNewEngine(ZTENG_USER_FUNCTION, NULL);
    ztEngineUserFunction(engine, count);
    ztEngineSrc(engine, 0, flux, NULL, 0, 0, 0);
    ztFluxMode(flux, ZTFLUX_EVALUATE_CLIENTS, 1);
    ztFluxFrame(1);
    w = (int *)ztGetFluxWritableData(flux);
    /* No value is changed; completing the write is enough to run the engine once. */
    ztFluxWriteComplete(flux);
    if (calls != 1 || ztGetFluxNumClientEngines(flux) != 1)
        return 3;
    /* Detaches the engine from the flux so that the two can be deleted one after the other. */
    ztEngineSrc(engine, 0, NULL, NULL, 0, 0, 0);
    qvDelete(engine);
    qvDelete(flux);

    /* A chain of two evaluate-clients fluxes through sum engines: out :=
     * mid + 1 and mid := in + in, each published in a named sync group
     * until it completes. */
    if (sum_chain() != 0)
        return 6;

    if (ztCBufferConfig(1) != 1)
        return 4;
    cbuf = ztNewCBuffer(8, NULL);
    ztCBufferChanged(cbuf);
    /* The frame count is expected to be 1 after this single call. */
    ztCBufferFrame();
    if (ztGetCBuffer(ztGetCurCBufferData(cbuf)) != cbuf || ztGetCBufferFrameCount() != 1)
        return 5;
    qvDelete(cbuf);
    return 0;
}
