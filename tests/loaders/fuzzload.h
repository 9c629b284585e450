// The loaders' fuzz targets: any bytes loaded as a file by a plug-in's
// entry, without drawing frames.
#ifndef ZT_TESTS_LOADERS_FUZZLOAD_H
#define ZT_TESTS_LOADERS_FUZZLOAD_H

#include <zt.h>

#include "runtime/deletion.h"
#include "runtime/process.h"

#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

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

// The bytes as a file (in memory, named through /proc) loaded by the
// entry; what it builds is deleted, and a frame's deletion run.
inline void fuzzLoad(ztNode *(*load)(const char *), const uint8_t *data, size_t size)
{
    static const int fd = memfd_create("fuzzload", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        return;
    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    if (ztNode *root = load(name))
        ztDelete(root);
    settle();
}

} // namespace loadertest

#endif
