/* Scenes and the channel's viewport from C: a scene as the channel's
 * root with a geometry state, the viewport and its pixels in a pipe
 * window, the projection mode; and each function refusing a NULL object
 * with its warning. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

/* Checks settings by writing them and reading them back, first on a scene and then on a channel
   that shows it. The window is sized but not opened, and the pixel results follow from that size
   alone. Warnings are counted from before start-up, cleared once the library is configured, and
   must stay at 0 until the NULL calls at the end. Each failed step has its own exit status. */
static int nullObjects = 0;
static int otherWarnings = 0;

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    /* Two object types are tested in this file, so either message counts as a refusal. */
    if (strstr(data->emsg, "() NULL ztChannel*.") != NULL ||
        strstr(data->emsg, "() NULL ztScene*.") != NULL)
        nullObjects++;
    else
        otherWarnings++;
}

int main(void)
{
    ztScene *scene;
    ztChannel *chan;
    ztPipeWindow *pwin;
    ztGeoState *gstate;
    float l, r, b, t;
    int x, y, w, h;

    ztNotifyHandler(count);
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    otherWarnings = 0; /* start-up's notes on this machine */

    scene = ztNewScene();
    gstate = ztNewGState(NULL);
    if (scene == NULL || ztGetSceneClassType() == NULL)
        return 12;
    ztSceneGState(scene, gstate);
    if (ztGetSceneGState(scene) != gstate || ztGetSceneGStateIndex(scene) != -1)
        return 2;
    /* A direct state and a table index replace each other: setting the state left the index at -1,
       and setting index 3 makes the direct state read NULL. */
    ztSceneGStateIndex(scene, 3);
    if (ztGetSceneGStateIndex(scene) != 3 || ztGetSceneGState(scene) != NULL)
        return 3;

    /* The window is made before the channel on the same pipe. The channel then belongs to it
       without a call to ztAddChan, as the check below confirms. */
    pwin = ztNewPWin(ztGetPipe(0));
    ztPWinOriginSize(pwin, 0, 0, 200, 100);
    chan = ztNewChan(ztGetPipe(0));
    ztChanScene(chan, scene);
    if (ztGetChanScene(chan) != scene || ztGetChanPWin(chan) != pwin)
        return 4;
    ztChanViewport(chan, 0.25f, 0.75f, 0.5f, 1.0f);
    ztChanOutputViewport(chan, 0.3f, 0.7f, 0.6f, 0.9f);
    ztGetChanOutputViewport(chan, &l, &r, &b, &t);
    if (l != 0.3f || r != 0.7f || b != 0.6f || t != 0.9f)
        return 5;
    ztGetChanOrigin(chan, &x, &y);
    ztGetChanSize(chan, &w, &h);
    /* In the 200 x 100 window the left edge is 0.25 * 200 = 50 and the bottom 0.5 * 100 = 50. The
       size is 0.5 * 200 = 100 by 0.5 * 100 = 50. */
    if (x != 50 || y != 50 || w != 100 || h != 50)
        return 6;
    ztGetChanOutputOrigin(chan, &x, &y);
    ztGetChanOutputSize(chan, &w, &h);
    /* The output viewport is a fraction of the window, not of the viewport: 0.3 * 200 = 60, 0.6 *
       100 = 60, 0.4 * 200 = 80 and 0.3 * 100 = 30. */
    if (x != 60 || y != 60 || w != 80 || h != 30)
        return 7;
    ztChanProjMode(chan, ZTCHAN_PROJ_CLIPPED);
    ztChanPixScale(chan, 0.5f);
    ztChanMinPixScale(chan, 0.25f);
    ztChanMaxPixScale(chan, 2.0f);
    ztChanCalligEnable(chan, 0);
    ztChanPWinPVChanIndex(chan, 0);
    /* The scales 0.5, 0.25 and 2 are exact as floats, so they can be compared with !=. */
    if (ztGetChanProjMode(chan) != 1 || ztGetChanPixScale(chan) != 0.5f ||
        ztGetChanMinPixScale(chan) != 0.25f || ztGetChanMaxPixScale(chan) != 2.0f ||
        ztGetChanPVChan(chan) != ztGetChanFramePVChan(chan))
        return 8;
    if (otherWarnings != 0) {
        fprintf(stderr, "%d warnings\n", otherWarnings);
        return 9;
    }

    /* Each function refuses a NULL object with its warning. */
    ztSceneGState(NULL, gstate);
    ztSceneGStateIndex(NULL, 1);
    ztChanViewport(NULL, 0, 1, 0, 1);
    ztClearChan(NULL);
    if (ztGetSceneGState(NULL) != NULL || ztGetSceneGStateIndex(NULL) != -1 ||
        ztGetChanPVChan(NULL) != NULL)
        return 10;
    /* Four plain calls and three in the condition make seven. */
    if (nullObjects != 7 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL-object warnings, %d others\n", nullObjects, otherWarnings);
        return 11;
    }
    /* The scene stopped naming this state when index 3 replaced it, so the state is deleted
       separately here. */
    ztDelete(gstate);
    return 0;
}
