/* Fluxes, cycle buffers and engines through the flat interface, from C. */
#include <qv.h>

static int calls = 0;

static void count(ztEngine *engine)
{
    (void)engine;
    calls++;
}

int main(void)
{
    ztFlux *flux;
    ztCycleBuffer *cbuf;
    ztEngine *engine;
    int *w;

    qvInit();
    flux = ztNewFlux(sizeof(int), ZTFLUX_DEFAULT_NUM_BUFFERS, NULL);
    if (ztGetFluxNumBuffers(flux, ZTFLUX_NUM_BUFFERS_ACTUAL) != 1)
        return 1;
    w = (int *)ztGetFluxWritableData(flux);
    *w = 5;
    ztFluxWriteComplete(flux);
    if (*(int *)ztGetFluxCurData(flux) != 5 || ztGetFlux(w) != flux)
        return 2;

    engine = ztNewEngine(ZTENG_USER_FUNCTION, NULL);
    ztEngineUserFunction(engine, count);
    ztEngineSrc(engine, 0, flux, NULL, 0, 0, 0);
    ztFluxMode(flux, ZTFLUX_EVALUATE_CLIENTS, 1);
    ztFluxFrame(1);
    w = (int *)ztGetFluxWritableData(flux);
    ztFluxWriteComplete(flux);
    if (calls != 1 || ztGetFluxNumClientEngines(flux) != 1)
        return 3;
    ztEngineSrc(engine, 0, NULL, NULL, 0, 0, 0);
    qvDelete(engine);
    qvDelete(flux);

    if (ztCBufferConfig(1) != 1)
        return 4;
    cbuf = ztNewCBuffer(8, NULL);
    ztCBufferChanged(cbuf);
    ztCBufferFrame();
    if (ztGetCBuffer(ztGetCurCBufferData(cbuf)) != cbuf || ztGetCBufferFrameCount() != 1)
        return 5;
    qvDelete(cbuf);
    return 0;
}
