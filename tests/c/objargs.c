/* Objects of another class given from C where a channel, pipe window,
 * pipe video channel, node, scene or state belongs (a cast gone astray):
 * each call is refused with one usage warning naming the class it takes,
 * answers its failure value and changes nothing; the frames after them
 * draw as before. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

#include "usage.h"

static int fail(const char *what)
{
    fprintf(stderr, "not refused: %s (last warning: %s)\n", what, last);
    return 1;
}

/* The call gives one usage warning that ends in "not a <cls>*." and
 * `answered` holds after it. */
#define REFUSED(call, cls, answered)                                          \
    do {                                                                      \
        int before = warnings;                                                \
        call;                                                                 \
        if (warnings != before + 1 || strstr(last, "not a " cls "*.") == NULL || \
            !(answered))                                                      \
            return fail(#call);                                               \
    } while (0)

int main(void)
{
    ztPipe *pipe;
    ztPipeWindow *pwin;
    ztChannel *chan;
    ztScene *scene;
    ztGroup *group;
    ztGeode *geode;
    ztGeoSet *gset;
    ztGeoState *gstate;
    ztSegSet segs;
    ztHit **hits[ZT_MAX_SEGS];
    int answer = 0, first;

    if (ztInit() != 1 || ztConfig() != 1)
        return 2;
    pipe = ztGetPipe(0);
    pwin = ztNewPWin(pipe);
    chan = ztNewChan(pipe);
    scene = ztNewScene();
    group = ztNewGroup();
    geode = ztNewGeode();
    gset = ztNewGSet(NULL);
    gstate = ztNewGState(NULL);
    ztAddGSet(geode, gset);
    ztAddChild(group, (ztNode *)geode);
    ztAddChild((ztGroup *)scene, (ztNode *)group);
    ztAddChan(pwin, chan);
    ztChanScene(chan, scene);
    ztGSetGState(gset, gstate);
    memset(&segs, 0, sizeof segs);
    ztNotifyHandler(countUsage);

    REFUSED(answer = ztAddChan(pwin, (ztChannel *)group), "ztChannel", answer == -1);
    REFUSED(ztInsertChan(pwin, 0, (ztChannel *)geode), "ztChannel", 1);
    REFUSED(answer = ztAttachChan(chan, (ztChannel *)group), "ztChannel", answer == -1);
    REFUSED(answer = ztAttachPWin(pwin, (ztPipeWindow *)chan), "ztPipeWindow", answer == -1);
    REFUSED(ztAttachPWinSwapGroup(pwin, (ztPipeWindow *)group), "ztPipeWindow", 1);
    REFUSED(answer = ztPWinAddPVChan(pwin, (ztPipeVideoChannel *)group), "ztPipeVideoChannel",
            answer == -1);
    REFUSED(ztPWinPVChan(pwin, 0, (ztPipeVideoChannel *)chan), "ztPipeVideoChannel", 1);
    REFUSED(answer = ztChanNodeIsectSegs(chan, (ztNode *)gset, &segs, hits, NULL), "ztNode",
            answer == -1);
    REFUSED(ztChanGState(chan, (ztGeoState *)group), "ztGeoState", 1);
    REFUSED(ztChanScene(chan, (ztScene *)group), "ztScene", 1);
    REFUSED(ztChanESky(chan, (ztEarthSky *)group), "ztEarthSky", 1);
    REFUSED(ztGSetGState(gset, (ztGeoState *)geode), "ztGeoState", 1);
    REFUSED(ztGStateAttr(gstate, ZTSTATE_TEXTURE, group), "ztTexture", 1);

    if (ztGetNumChans(pwin) != 1 || ztGetChan(pwin, 0) != chan || ztGetPWinNumPVChans(pwin) != 1 ||
        ztGetChanScene(chan) != scene || ztGetChanESky(chan) != NULL ||
        ztGetChanGState(chan) != NULL || ztGetGSetGState(gset) != gstate ||
        ztGetGStateAttr(gstate, ZTSTATE_TEXTURE) != NULL || ztGetNumChildren(group) != 1)
        return 3;

    first = ztFrame();
    if (ztFrame() != first + 1)
        return 4;
    return 0;
}
