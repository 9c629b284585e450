// The frame loop's X-event pass over the pipe windows: each pipe's
// application connection is read without blocking, and the first queued
// event one of the pipe's windows takes ends the pass for that pipe (the
// events before it are dropped, those behind it wait for the next pass).
#include <ztPipe.h>
#include <ztPipeWindow.h>

#include "runtime/frame.h"
#include "runtime/process.h"

#include <X11/Xlib.h>

namespace {

// Reads the pipe's queued events up to the first its windows take.
void passEvents(ztPipe *pipe)
{
    Display *dsp = pipe->zt_haveXEvents() ? pipe->zt_getAppWSConnection() : NULL;
    if (dsp == NULL || XEventsQueued(dsp, QueuedAfterReading) == 0)
        return;
    bool taken = false;
    while (!taken && XEventsQueued(dsp, QueuedAlready) > 0) {
        XEvent ev;
        XNextEvent(dsp, &ev);
        for (int w = 0; w < pipe->nb_getNumPWins() && !taken; w++)
            if (ztPipeWindow *pwin = pipe->nb_getPWin(w))
                taken = pwin->zt_handleXEvent(&ev) != 0;
    }
}

} // namespace

void zt::updatePWins()
{
    const _ztPipePList *pipes = runtime.pipes;
    if (pipes == NULL)
        return;
    for (int p = 0; p < pipes->count; p++)
        passEvents((*pipes)[p]);
    for (int p = 0; p < pipes->count; p++) {
        ztPipe *pipe = (*pipes)[p];
        for (int w = 0; w < pipe->nb_getNumPWins(); w++)
            if (ztPipeWindow *pwin = pipe->nb_getPWin(w))
                pwin->zt_updateWindow();
    }
}
