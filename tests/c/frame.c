/* The frame loop and its stages from C: a scene of one geode seen by a
 * channel in a pipe window, the stage callbacks and their data, one
 * whole frame drawn (its centre pixel lit), the frame time stamp and its
 * flux, and the pipe queries. */
#include <qv.h>
#include <zt.h>

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

/* Draws one white quad through a channel and checks that the application's stage callbacks ran
   with the data they were given. Each callback sets its own bit in stagesRun, so 7 means that all
   three ran with the right pointer. Warnings are counted by the notify handler from the end of
   start-up and must still be zero when main() finishes. The set-up has to be complete before the
   first ztFrame(), whose picture is read back. */
static int warnings = 0;
static int stagesRun = 0;

static void count(ztNotifyData *data)
{
    if (data->severity == ZT_NFY_WARN)
        warnings++;
}

static void isect(void *data)
{
    if (data == ztGetIsectData())
        stagesRun |= 1;
}

/* Unlike isect(), this replaces a stage with work of its own, so it must call ztCompute() itself;
   dbase() does the same with ztDBase(). */
static void compute(void *data)
{
    if (data == ztGetComputeData())
        stagesRun |= 2;
    ztCompute();
}

static void dbase(void *data)
{
    if (data == ztGetDBaseData())
        stagesRun |= 4;
    ztDBase();
}

static ztGeode *quad(void)
{
    /* An upright square in the plane y = 0, two units wide, facing the eye at y = -5. */
    static const float c[12] = {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1};
    static const float white[4] = {1, 1, 1, 1};
    float *coords = (float *)ztMalloc(sizeof c, NULL);
    float *colour = (float *)ztMalloc(sizeof white, NULL);
    ztGeoSet *gset = ztNewGSet(NULL);
    ztGeode *geode = ztNewGeode();
    memcpy(coords, c, sizeof c);
    memcpy(colour, white, sizeof white);
    ztGSetPrimType(gset, ZTGS_QUADS);
    ztGSetNumPrims(gset, 1);
    ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztGSetAttr(gset, ZTGS_COLOR4, ZTGS_OVERALL, colour, NULL);
    ztGSetGState(gset, ztNewGState(NULL));
    ztAddGSet(geode, gset);
    return geode;
}

int main(void)
{
    ztPipeWindow *pwin;
    ztChannel *chan;
    ztScene *scene;
    ztFlux *flux;
    ztVec3 xyz, hpr;
    unsigned char px[4] = {0, 0, 0, 0};

    ztNotifyHandler(count);
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    warnings = 0; /* start-up's notes on this machine */

    scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)quad());
    pwin = ztNewPWin(ztGetPipe(0));
    ztPWinOriginSize(pwin, 0, 0, 64, 64);
    ztConfigPWin(pwin);
    chan = ztNewChan(ztGetPipe(0));
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 1, 100);
    /* Half a unit each way at the near distance of 1 is 2.5 at the quad's distance of 5. The quad
       reaches 1 of that, about 12 pixels each side of the centre of the 64-pixel window, so pixel
       32, 32 is covered. */
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.5f, 0.5f);
    ztSetVec3(&xyz, 0, -5, 0);
    ztSetVec3(&hpr, 0, 0, 0);
    ztChanView(chan, &xyz, &hpr);

    ztIsectFunc(isect);
    ztComputeFunc(compute);
    ztDBaseFunc(dbase);
    if (ztGetIsectFunc() != isect || ztGetComputeFunc() != compute || ztGetDBaseFunc() != dbase)
        return 2;
    /* A size of zero gives NULL, so the compute stage runs with a NULL pointer that still has to
       match. */
    if (ztAllocIsectData(10) == NULL || ztAllocComputeData(0) != NULL || ztAllocDBaseData(4) == NULL)
        return 3;
    ztPassIsectData();
    ztPassComputeData();
    ztPassDBaseData();

    ztAppFrame();
    /* Both calls answer with the number of the frame at hand, 0, while the count afterwards is
       already 1. */
    if (ztSync() != 0 || ztFrame() != 0 || ztGetFrameCount() != 1)
        return 4;
    if (stagesRun != 7)
        return 5;
    glReadBuffer(GL_BACK);
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    /* Alpha is left out of the test; only the three colour channels must be full. */
    if (px[0] != 255 || px[1] != 255 || px[2] != 255 || glGetError() != GL_NO_ERROR)
        return 6;

    ztFrameTimeStamp(100.0);
    if (ztGetFrameTimeStamp() != 100.0)
        return 7;
    flux = ztGetFrameTimeFlux();
    if (flux == NULL || ztGetFrameTimeFlux() != flux || *(float *)ztGetFluxCurData(flux) != 100.0f)
        return 8;
    /* The second frame answers 1, and its time stamp may not fall behind the 100 set above. */
    if (ztFrame() != 1 || ztGetFrameTimeStamp() < 100.0)
        return 9;
    /* Pipe 0 and the argument -1 answer differently here, 1 and 2, after two frames. */
    if (ztGetLastPipeFrameCount(0) != 1 || ztGetLastPipeFrameCount(-1) != 2 ||
        ztGetPipeDrawCount(0) != 2 || ztGetPipeNum() != 0)
        return 10;
    _ztCalcVideoRate();
    if (ztGetVideoRate() != 60.0f)
        return 11;
    if (warnings != 0) {
        fprintf(stderr, "%d warnings\n", warnings);
        return 12;
    }
    return 0;
}
