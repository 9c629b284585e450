// Helpers of the display-list tests: callback tokens that log an id when
// replayed, and walks over a list's chunks.
#ifndef ZT_TESTS_QV_DISPLIST_DLTEST_H
#define ZT_TESTS_QV_DISPLIST_DLTEST_H

#include <qv.h>

#include <cstring>
#include <vector>

namespace dltest {

// While not 0, the library's memory blocks of more bytes are refused
// (failalloc.cpp).
extern unsigned int refuseBlocksAbove;

// Ids logged by replayed mark tokens, in replay order.
inline std::vector<int> &log()
{
    static std::vector<int> l;
    return l;
}

inline void logMark(void *data)
{
    int id;
    std::memcpy(&id, data, sizeof id);
    log().push_back(id);
}

// Records a callback token carrying `id` in `bytes` bytes of data (at
// least 4): 3 + ceil(bytes / 8) cells in all.
inline int mark(int id, int bytes = 4)
{
    unsigned char data[520] = {};
    std::memcpy(data, &id, sizeof id);
    return ztDispList::callback(logMark, bytes, data);
}

inline int chunkCount(const ztDispList *dl)
{
    int n = 0;
    for (const ztDLChunk *c = dl->headChunk; c != NULL; c = c->next)
        n++;
    return n;
}

// Cells left before the nominal end of the chunk being written.
inline long cellsLeft(const ztDispList *dl) { return dl->tailChunk->end - dl->writePos; }

// Draws and answers the ids logged by this draw.
inline std::vector<int> drawLog(ztDispList *dl, int *result = nullptr)
{
    log().clear();
    int r = dl->draw();
    if (result)
        *result = r;
    return log();
}

} // namespace dltest

#endif
