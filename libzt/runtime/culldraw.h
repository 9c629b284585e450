// What the cull and draw stages share with the channel's hooks: the
// stage's current channels and culler.
#ifndef ZT_RUNTIME_CULLDRAW_H
#define ZT_RUNTIME_CULLDRAW_H

#include <ztChannel.h>
#include <ztCuller.h>

namespace zt {

struct StageState {
    _ztCuller *cullTrav = NULL;    // the culler of the running cull
    ztChannel *currentChannel = NULL; // the channel being culled or drawn
    ztChannel *appChan = NULL;     // the channel whose APP callback runs
    int prevDrawChan = -1;
    int prevDrawFrame = -1;
    int prevCullFrame = -1;
    double startDrawTime = 0.0;
    double endDrawTime = 0.0;
    // While the frame loop draws: the channel before which the current
    // GL name space replays the pipe's incremental state (NULL: none);
    // otherwise the pipe's incremental-state channel does.
    bool incStatePlanned = false;
    const ztChannel *incStateChan = NULL;
};
extern StageState stage;

} // namespace zt

#endif
