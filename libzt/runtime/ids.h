// The id spaces of updatable objects, shared by every buffer.
#ifndef ZT_RUNTIME_IDS_H
#define ZT_RUNTIME_IDS_H

#include <ztBase.h>

#include <mutex>

class ztUpdatable;

namespace zt {

// The global lock: id allocation, the process registry, the stage table.
ZT_HIDDEN std::mutex &globalLock();

// A new id: from the node space when `node` is set.
ZT_HIDDEN int takeId(int node);
// Clears every buffer entry (application buffer, its user buffers, the
// current buffer) that holds obj.
ZT_HIDDEN void forget(const ztUpdatable *obj);

} // namespace zt

#endif
