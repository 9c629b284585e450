/*
 * Steps pipe windows by hand: a frame serves requests and selects open windows, then runs the
 * event pass, whose answer tells settle whether to go on.
 */
#include <gtest/gtest.h>

#include "pwinframe.h"

#include "support/notifycapture.h"

namespace zttest {

void startLibrary()
{
    NotifyCapture quiet(ZT_NFY_FATAL);
    // A failed assertion returns from this function only; the calling test goes on.
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

bool eventPass(ztPipe *pipe)
{
    bool taken = false;
    Display *dsp = pipe->zt_getAppWSConnection();
    if (pipe->zt_haveXEvents() && dsp) {
        // Waits until the server has handled earlier requests, so the events they caused are
        // already queued for XPending.
        XSync(dsp, False);
        while (!taken && XPending(dsp)) {
            XEvent ev;
            XNextEvent(dsp, &ev);
            for (int i = 0; i < pipe->nb_getNumPWins() && !taken; i++)
                taken = pipe->nb_getPWin(i)->zt_handleXEvent(&ev) != 0;
        }
    }
    for (int i = 0; i < pipe->nb_getNumPWins(); i++)
        pipe->nb_getPWin(i)->zt_updateWindow();
    return taken;
}

bool frame(ztPipe *pipe)
{
    for (int i = 0; i < pipe->nb_getNumPWins(); i++) {
        ztPipeWindow *pw = pipe->nb_getPWin(i);
        // Must precede the zt_isOpen test, so a window opened here is selected this same frame.
        pw->zt_updateOpenStatus();
        if (pw->zt_isOpen())
            pw->nb_select();
    }
    const bool taken = eventPass(pipe);
    pipe->zt_setFrameCount(pipe->zt_getFrameCount() + 1);
    return taken;
}

void settle(ztPipe *pipe, int most)
{
    // The condition runs the frame: if the first takes no event, exactly one has run.
    for (int i = 0; i < most && frame(pipe); i++) {
    }
}

} // namespace zttest
