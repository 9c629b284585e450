// Deferred deletion inside libzt: the destruction of deleted objects, and
// what the database stage runs of it each frame.
#ifndef ZT_RUNTIME_DELETION_H
#define ZT_RUNTIME_DELETION_H

#include <ztBase.h>

class ztMemory;
class ztUpdatable;

namespace zt {

// Records obj's deletion in the current buffer (the application buffer
// when none is current); without any buffer it is destroyed now.
ZT_HIDDEN void queueDeletion(ztMemory *obj);
// Destroys a deleted object whose record has left its delete list. An
// object referenced again since its deletion lives on, its record
// dropped: a holder never sees it destroyed.
ZT_HIDDEN void destroyDeleted(ztMemory *obj);
// Drops the requests that name obj (its delete records, asynchronous
// deletions), which is being destroyed otherwise.
ZT_HIDDEN void dropDeletionRequests(const ztUpdatable *obj);

// The scope of a frame's cull and draw. What the cull hands on (geometry
// sets, strings) may be deleted by a callback before it is drawn: a set
// or string that loses its last reference inside the scope is held, and
// when the outermost scope ends each held one that nothing references
// again goes to deletion. Nodes need no hold: their deletion is deferred
// anyway.
class ZT_HIDDEN DrawScope {
public:
    DrawScope();
    ~DrawScope();
    DrawScope(const DrawScope &) = delete;
    DrawScope &operator=(const DrawScope &) = delete;
};

} // namespace zt

ZT_EXTERN_C_BEGIN
// The database stage's deferred destruction, which the frame loop runs
// each frame (the application buffer current meanwhile): the objects given to
// ztAsyncDelete are handed to deletion once unreferenced, and each delete
// record of the application buffer is destroyed at the first stage that
// finds every pipe's bit already clear; a pipe's bit clears once it has
// drawn a frame later than the record's.
extern ZTDLLEXPORT void _ztDBaseDeletions(void);
ZT_EXTERN_C_END

#endif
