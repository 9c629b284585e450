/* Light sources and light points from C: their settings, a frame that
 * culls them in a channel's scene, and each function refusing a NULL
 * object with its warning and neutral answer. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

/* Sets and reads back a light source and light points, draws frames of a scene that holds them,
   and calls functions with NULL, while a notify handler counts the warnings. The two totals link
   the handler to main: otherWarnings is cleared after start-up and must then stay 0, and
   nullObjects must end at exactly 10. Each failed check returns its own code. */
static int nullObjects = 0;
static int otherWarnings = 0;

/* Severities other than a warning are ignored. A message naming a NULL light source or light point
   adds to one total and the rest to the other, except the notice that ztLightPoint is obsolete:
   this program makes such nodes on purpose, and counting the notice would fail the checks for 0. */
static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    if (strstr(data->emsg, "() NULL ztLightSource*.") != NULL ||
        strstr(data->emsg, "() NULL ztLightPoint*.") != NULL)
        nullObjects++;
    else if (strstr(data->emsg, "ztLightPoint is an obsolete node type") == NULL)
        otherWarnings++;
}

int main(void)
{
    ztLightSource *ls;
    ztLightPoint *lp;
    ztScene *scene;
    ztChannel *chan;
    ztPipeWindow *pwin;
    ztFrustum *frust;
    ztVec3 p = {{1, 2, 3}}, q;
    ztVec4 c = {{1, 0.5f, 0, 1}}, d;
    float r, g, b, w, onset, opaque, h, v, falloff;
    int mode;

    ztNotifyHandler(count);
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    otherWarnings = 0; /* start-up's notes on this machine */

    ls = ztNewLSource();
    if (ls == NULL || ztGetLSourceClassType() == NULL || ztIsLSourceOn(ls) != 1)
        return 2;
    ztLSourceColor(ls, ZTLT_DIFFUSE, 0.5f, 0.25f, 1);
    ztGetLSourceColor(ls, ZTLT_DIFFUSE, &r, &g, &b);
    ztLSourcePos(ls, 1, 2, 3, 1);
    /* NULL skips a component, so x and y are not fetched and r, g and b keep the colour for the
       check below. */
    ztGetLSourcePos(ls, NULL, NULL, &h, &w);
    ztLSourceAtten(ls, 1, 0.5f, 0);
    ztSpotLSourceDir(ls, 0, 1, 0);
    ztSpotLSourceCone(ls, 2, 40);
    ztSpotLSourceCutoffDelta(ls, 3);
    if (r != 0.5f || g != 0.25f || b != 1 || h != 3 || w != 1 ||
        ztGetSpotLSourceCutoffDelta(ls) != 3)
        return 3;
    ztGetLSourceAtten(ls, &r, &g, &b);
    ztGetSpotLSourceDir(ls, &r, &g, &b);
    /* The three getters share r, g and b; the last one leaves the cone's 2 and 40 to be checked. */
    ztGetSpotLSourceCone(ls, &r, &g);
    if (r != 2 || g != 40)
        return 4;
    frust = ztNewFrust(NULL);
    ztLSourceAttr(ls, ZTLSOURCE_PROJ_FRUSTUM, frust);
    ztLSourceVal(ls, ZTLSOURCE_INTENSITY, 0.5f);
    ztLSourceMode(ls, ZTLSOURCE_FOG, 1);
    if (ztGetLSourceAttr(ls, ZTLSOURCE_PROJ_FRUSTUM) != frust ||
        ztGetLSourceVal(ls, ZTLSOURCE_INTENSITY) != 0.5f || ztGetLSourceMode(ls, ZTLSOURCE_FOG) != 1)
        return 5;
    ztLSourceOff(ls);
    ztLSourceOn(ls);

    lp = ztNewLPoint(3);
    if (lp == NULL || ztGetLPointClassType() == NULL || ztGetNumLPoints(lp) != 3)
        return 6;
    ztLPointSize(lp, 3);
    ztLPointFogScale(lp, 1, 2);
    ztGetLPointFogScale(lp, &onset, &opaque);
    ztLPointRot(lp, 0, 0, 0);
    ztGetLPointRot(lp, &r, &g, &b);
    ztLPointShape(lp, ZTLP_UNIDIRECTIONAL, 20, 10, 1);
    ztGetLPointShape(lp, &mode, &h, &v, &falloff);
    ztLPointPos(lp, 1, &p);
    ztGetLPointPos(lp, 1, &q);
    /* Index -1 sets the colour of all the points at once, which is why point 2 can be read back
       next. */
    ztLPointColor(lp, -1, &c);
    ztGetLPointColor(lp, 2, &d);
    if (ztGetLPointSize(lp) != 3 || opaque != 2 || mode != ZTLP_UNIDIRECTIONAL || h != 20 ||
        q.vec[2] != 3 || d.vec[1] != 0.5f || ztGetLPointGSet(lp) == NULL)
        return 7;

    /* A frame culls both in a channel's scene. */
    pwin = ztNewPWin(ztGetPipe(0));
    ztPWinOriginSize(pwin, 0, 0, 64, 64);
    chan = ztNewChan(ztGetPipe(0));
    scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)ls);
    ztAddChild((ztGroup *)scene, (ztNode *)lp);
    ztChanScene(chan, scene);
    ztFrame();
    if (otherWarnings != 0) {
        fprintf(stderr, "%d warnings\n", otherWarnings);
        return 8;
    }

    /* Ten light points whose sets are given another state, drawn and
     * deleted: each releases the states it made (the leak checker of the
     * sanitizer build sees what is left at the end). */
    {
        ztLightPoint *made[10];
        ztGeoState *other = ztNewGState(NULL);
        int i;
        /* The program's own reference keeps this state alive while light points come and go, and
           is the one that must remain at the end. */
        ztRef(other);
        for (i = 0; i < 10; i++) {
            made[i] = ztNewLPoint(2);
            ztGSetGState(ztGetLPointGSet(made[i]), other);
            ztAddChild((ztGroup *)scene, (ztNode *)made[i]);
        }
        ztFrame();
        for (i = 0; i < 10; i++) {
            /* Taken out of the scene first, so that the scene no longer holds the node when
               ztDelete has to return 1. */
            ztRemoveChild((ztGroup *)scene, (ztNode *)made[i]);
            if (ztDelete(made[i]) != 1)
                return 11;
        }
        for (i = 0; i < 4; i++)
            ztFrame();
        /* After the further frames the ten light points must have let go of the state, leaving a
           count of 1. */
        if (ztGetRef(other) != 1 || otherWarnings != 0)
            return 12;
        ztUnrefDelete(other);
    }

    /* Each function refuses a NULL object with its warning. */
    ztLSourceOn(NULL);
    ztLSourcePos(NULL, 0, 0, 0, 1);
    ztLPointPos(NULL, 0, &p);
    /* Each comparison is false when the answer is right, so the chain runs on and all seven
       functions are called. */
    if (ztIsLSourceOn(NULL) != -1 || ztGetLSourceMode(NULL, 0) != -1 ||
        ztGetLSourceVal(NULL, 12) != -1.0f || ztGetLSourceAttr(NULL, 20) != NULL ||
        ztGetNumLPoints(NULL) != -1 || ztGetLPointSize(NULL) != -1.0f ||
        ztGetLPointGSet(NULL) != NULL)
        return 9;
    /* Three plain calls and seven queries, with one warning each, make 10. */
    if (nullObjects != 10 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL-object warnings, %d others\n", nullObjects, otherWarnings);
        return 10;
    }
    return 0;
}
