// A frame's share of deletion for the loaders' fuzz targets, which load
// and delete scenes without drawing frames.
#ifndef ZT_TESTS_LOADERS_SETTLE_H
#define ZT_TESTS_LOADERS_SETTLE_H

#include <zt.h>

#include "runtime/deletion.h"
#include "runtime/process.h"

namespace loadertest {

// As though the pipe had drawn a frame: what was deleted a frame ago
// goes, so memory stays flat over many loads.
inline void settle()
{
    ztPipe *pipe = ztGetPipe(0);
    const int f = pipe->zt_getFrameCount();
    _ztAppBuffer->zt_prepareNewUpdatables(0);
    _ztDBaseDeletions();
    zt::runtime.lastPipeFrame[0] = f;
    pipe->zt_setFrameCount(f + 1);
}

} // namespace loadertest

#endif
