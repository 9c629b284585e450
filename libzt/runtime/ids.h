// The id spaces of updatable objects, shared by every buffer.
#ifndef ZT_RUNTIME_IDS_H
#define ZT_RUNTIME_IDS_H

#include <ztBase.h>

#include <mutex>

class ztBuffer;
class ztUpdatable;

namespace zt {

// The global lock: id allocation, the process registry, the stage table.
ZT_HIDDEN std::mutex &globalLock();

// A new id: from the node space when `node` is set.
ZT_HIDDEN int takeId(int node);
// Clears every buffer entry (application buffer, its user buffers, the
// current buffer) that holds obj, and drops the pending requests that
// name it (merge records, deletions).
ZT_HIDDEN void forget(const ztUpdatable *obj);
// Destroys obj and gives its id back to the pool of its kind.
ZT_HIDDEN void destroyWithId(ztUpdatable *obj);
// Calls fn on each buffer that may hold an object: the current buffer,
// the application buffer and its registered user buffers, each once.
template <class F>
void forEachBuffer(F fn);
// The object with id in whichever buffer holds it, the current buffer
// first; NULL when none does. An object made in a user buffer lives there
// until the merge, whichever buffer is current.
ZT_HIDDEN ztUpdatable *findAnywhere(int id);

// Makes the application buffer current (when there is one) for the
// scope: what it records goes with the application buffer's work, which
// every frame carries out.
class ZT_HIDDEN AppBufferCurrent {
public:
    AppBufferCurrent();
    ~AppBufferCurrent();
    AppBufferCurrent(const AppBufferCurrent &) = delete;
    AppBufferCurrent &operator=(const AppBufferCurrent &) = delete;

private:
    ztBuffer *previous;
};

} // namespace zt

#include <ztBuffer.h>

template <class F>
void zt::forEachBuffer(F fn)
{
    if (_ztCurrentBuffer)
        fn(_ztCurrentBuffer);
    if (_ztAppBuffer == NULL)
        return;
    if (_ztAppBuffer != _ztCurrentBuffer)
        fn(_ztAppBuffer);
    std::lock_guard<std::mutex> guard(_ztAppBuffer->bufferListLock);
    for (int i = 0; i < _ztAppBuffer->registeredBuffers.count; i++) {
        ztBuffer *user = (ztBuffer *)_ztAppBuffer->registeredBuffers[i];
        if (user != _ztCurrentBuffer)
            fn(user);
    }
}

#endif
