// What the terrain node and its frame steps share inside the library.
#ifndef ZT_TERRAIN_ASD_H
#define ZT_TERRAIN_ASD_H

#include <ztASD.h>

namespace zt {

// The sync engine of every terrain node: binds the output record {node,
// output entry} of its source flux to the node's internal group.
ZT_HIDDEN void asdSyncEngine(ztEngine *engine);
// Takes a node being destroyed out of the evaluation lists.
ZT_HIDDEN void asdForget(const ztASD *node);

} // namespace zt

#endif
