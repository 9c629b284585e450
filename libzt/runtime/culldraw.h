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
};
extern StageState stage;

} // namespace zt

#endif
