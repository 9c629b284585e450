// What the pipe-window tests share: starting the library, and the frame
// runtime's share of a frame as pipe windows see it.
#ifndef ZT_TESTS_ZT_PIPE_PWINFRAME_H
#define ZT_TESTS_ZT_PIPE_PWINFRAME_H

#include <zt.h>

#include <X11/Xlib.h>

namespace zttest {

// ztInit and ztConfig, quietly.
void startLibrary();

// The X-event pass over the pipe's application connection: queued events
// are read until the first that one of the pipe's windows takes (the
// events before it are dropped, those behind it wait for the next pass);
// then every window updates. Answers whether a window took an event.
bool eventPass(ztPipe *pipe);

// One frame: the draw stage serves each window's request and selects the
// open ones, the X-event pass runs, and the frame count moves on. Answers
// what the pass answered.
bool frame(ztPipe *pipe);

// Frames until a pass finds no event for the pipe's windows (at most
// `most`).
void settle(ztPipe *pipe, int most = 20);

} // namespace zttest

#endif
