// What a pipe's draw stage hands back to its application stage, shared
// by every copy of the pipe.
#ifndef ZT_PIPE_UPSTREAM_H
#define ZT_PIPE_UPSTREAM_H

#include <ztPipe.h>

#include <mutex>

struct _ztPipeUpstream {
    std::mutex lock;
    double afterSwap = 0.0;
    int screen = -1; // -1: nothing new
    int width = -1, height = -1;
    float load = 0.0f;
    char name[ZT_PIPE_NAME_SIZE] = "";
    int copies = 1;
};

#endif
