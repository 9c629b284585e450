// Deferred deletion inside libzt: the destruction of deleted objects, and
// what the database stage runs of it each frame.
#ifndef ZT_RUNTIME_DELETION_H
#define ZT_RUNTIME_DELETION_H

#include <ztBase.h>
#include <ztUpdatable.h>

class ztMemory;

namespace zt {

// Records obj's deletion in the current buffer (the application buffer
// when none is current); without any buffer it is destroyed now.
ZT_HIDDEN void queueDeletion(ztMemory *obj);
// Destroys a deleted object whose record has left its delete list. An
// object referenced again since its deletion lives on, its record
// dropped: a holder never sees it destroyed.
ZT_HIDDEN void destroyDeleted(ztMemory *obj);
// Takes obj out of every buffer's per-kind lists (the current buffer's,
// the application buffer's, each user buffer's and each client
// buffer's), wherever it was made: it is deleted.
ZT_HIDDEN void leaveBufferLists(ztUpdatable *obj);
// Drops the requests that name obj (its delete records, asynchronous
// deletions), which is being destroyed otherwise.
ZT_HIDDEN void dropDeletionRequests(const ztUpdatable *obj);

// The scope of a pass of the frame loop (ztAppFrame, ztSync, ztFrame, a
// channel's cull or draw). A callback the pass runs may delete what the
// pass still walks or has handed on: a channel, a pipe window or another
// object that goes at once when unreferenced (ztUpdatable::checkDelete),
// or a geometry set, string, state or state table the cull has handed
// to the draw. Such an object losing its last reference inside the scope
// is held: an updatable is marked queued for deletion meanwhile (the
// frame loop skips it), and when the outermost scope ends each held
// object that nothing references again goes to deletion, as one deleted
// between frames.
// Nodes need no hold: their deletion is deferred anyway.
class ZT_HIDDEN FrameScope {
public:
    FrameScope();
    ~FrameScope();
    FrameScope(const FrameScope &) = delete;
    FrameScope &operator=(const FrameScope &) = delete;
};

// Inside a frame scope: holds obj (unreferenced, being deleted) until the
// scope ends, marked queued for deletion meanwhile, and answers true;
// false outside one.
ZT_HIDDEN bool holdUntilThePassEnds(ztUpdatable *obj);
// Whether a channel, pipe window or the like was deleted during this pass
// of the frame loop: it keeps its place in the lists until the pass ends,
// and the loop skips it.
inline bool deletedInPass(const ztUpdatable *obj) { return obj->zt_isDeletionQueued() != 0; }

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
