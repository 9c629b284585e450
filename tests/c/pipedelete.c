/* Deleting pipe windows, channels and what they hold, from C: a deleted
 * pipe window leaves its pipe and lets its channel go; a geometry state,
 * state table (and the states in it) and LOD-state list a channel holds
 * refuse deletion until the channel lets them go; a channel deleted from a share group leaves
 * it; a channel's DRAW callback that deletes the channel and its window
 * draws on, and both are gone once the frame is over. Frames run before
 * and after; ends with ztExit (status 0). */
#include <qv.h>
#include <zt.h>

static void frames(int n)
{
    while (n-- > 0)
        ztFrame();
}

/* An open 32 x 24 pipe window at x. */
static ztPipeWindow *openWindow(ztPipe *pipe, int x)
{
    ztPipeWindow *pwin = ztNewPWin(pipe);
    ztPWinOriginSize(pwin, x, 0, 32, 24);
    ztOpenPWin(pwin);
    return pwin;
}

/* The window a DRAW callback deletes with its channel, and the sum of
 * the answers. */
static ztPipeWindow *doomed;
static int answers = 0;

static void deleteAndDraw(ztChannel *chan, void *data)
{
    (void)data;
    answers += ztDelete(chan) + ztDelete(doomed);
    ztClearChan(chan);
    ztDraw();
}

int main(void)
{
    ztPipe *pipe;
    ztPipeWindow *first, *pwin;
    ztChannel *chan, *other;
    ztGeoState *gstate, *indexed;
    ztList *table, *lodStates;

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    pipe = ztGetPipe(0);
    first = openWindow(pipe, 0);
    pwin = openWindow(pipe, 40);
    chan = ztNewChan(pipe);
    ztAddChan(pwin, chan);
    ztChanScene(chan, ztNewScene());
    frames(2);

    /* The window goes; its channel lives on without one. */
    if (ztDelete(pwin) != 1 || ztGetPipeNumPWins(pipe) != 1 || ztGetPipePWin(pipe, 0) != first ||
        ztGetChanPWin(chan) != NULL)
        return 2;
    ztNewLODState();
    frames(2);
    ztAddChan(first, chan);

    /* Held states refuse deletion until the channel lets them go. */
    gstate = ztNewGState(NULL);
    indexed = ztNewGState(NULL);
    table = ztNewList(sizeof(void *), 1, NULL);
    ztAdd(table, indexed);
    lodStates = ztNewList(sizeof(void *), 1, NULL);
    ztAdd(lodStates, ztNewLODState());
    ztChanGState(chan, gstate);
    ztChanGStateTable(chan, table);
    ztChanLODStateList(chan, lodStates);
    frames(2);
    if (ztDelete(gstate) != 0 || ztDelete(table) != 0 || ztDelete(indexed) != 0 ||
        ztDelete(lodStates) != 0 || ztGetChanGState(chan) != gstate)
        return 3;
    frames(1);
    ztChanGState(chan, NULL);
    ztChanGStateTable(chan, NULL);
    ztChanLODStateList(chan, NULL);
    if (ztGetRef(indexed) != 0 || ztDelete(indexed) != 1 || ztDelete(gstate) != 1 ||
        ztDelete(table) != 1 || ztDelete(lodStates) != 1)
        return 4;
    frames(2);

    /* A share-group member deleted leaves the group. */
    other = ztNewChan(pipe);
    if (ztAttachChan(chan, other) != 1)
        return 5;
    frames(2);
    if (ztDelete(other) != 1)
        return 6;
    ztNewChan(pipe);
    frames(2);
    if (ztGetPipeNumChans(pipe) != 2 || ztGetNumChans(first) != 2)
        return 7;

    /* A channel deletes itself and its window from its DRAW callback. */
    doomed = openWindow(pipe, 80);
    other = ztNewChan(pipe);
    ztChanScene(other, ztNewScene());
    ztAddChan(doomed, other);
    ztChanTravFunc(other, ZTTRAV_DRAW, deleteAndDraw);
    frames(1);
    if (answers != 2 || ztGetPipeNumPWins(pipe) != 1 || ztGetPipeNumChans(pipe) != 2)
        return 9;
    ztAddChan(openWindow(pipe, 80), ztNewChan(pipe));
    frames(2);
    if (ztGetPipeNumPWins(pipe) != 2 || ztGetPipeNumChans(pipe) != 3)
        return 10;

    ztExit();
    return 8;
}
