// Drives fluxes and cycle buffers in the order the frame loop will:
// the application stage, then the cycle buffers' frame(); the flux sync
// completion before cull and draw; after drawing, the next cycle-buffer
// index (the first copy no stage holds: none is held here), the frame
// count and the flux frame.
#ifndef ZT_TESTS_QV_RUNTIME_FRAMELOOP_H
#define ZT_TESTS_QV_RUNTIME_FRAMELOOP_H

#include <ztCycleBuffer.h>
#include <ztFlux.h>

#include <functional>

namespace zttest {

class FrameLoop {
public:
    // One frame: `app` runs as the application stage, `draw` as cull and
    // draw. Answers the number of the frame finished.
    int frame(const std::function<void()> &app = nullptr,
              const std::function<void()> &draw = nullptr)
    {
        if (app)
            app();
        ztCycleBuffer::frame();
        ztFlux::syncComplete();
        if (draw)
            draw();
        int copies = ztCycleBuffer::getConfig();
        if (copies > 1)
            ztCycleBuffer::setCurIndex((ztCycleBuffer::getCurIndex() + 1) % copies);
        count++;
        ztFlux::setFrame(count);
        return count - 1;
    }

    int count = 0;
};

} // namespace zttest

#endif
