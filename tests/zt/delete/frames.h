// What the deletion and merge tests share: the node tests' configured
// library and leaf, and frames run as the frame loop runs them.
#ifndef ZT_TESTS_ZT_DELETE_FRAMES_H
#define ZT_TESTS_ZT_DELETE_FRAMES_H

#include "zt/nodes/nodes.h"

#include "runtime/deletion.h"
#include "runtime/process.h"

#include <functional>

namespace zttest {

// One frame: the new objects are prepared, the application stage runs
// `app`, the database stage runs, and the pipe draws the frame before the
// frame count moves on. Answers the frame's number.
inline int frame(const std::function<void()> &app = {})
{
    ztPipe *pipe = ztGetPipe(0);
    const int f = pipe->zt_getFrameCount();
    _ztAppBuffer->zt_prepareNewUpdatables(0);
    if (app)
        app();
    _ztDBaseDeletions();
    zt::runtime.lastPipeFrame[0] = f;
    pipe->zt_setFrameCount(f + 1);
    return f;
}

// Whether the application buffer holds obj under its id.
inline bool held(const ztUpdatable *obj, int id)
{
    return _ztIdLookup(_ztAppBuffer, id) == obj;
}

} // namespace zttest

#endif
