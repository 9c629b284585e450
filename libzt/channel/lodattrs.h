// The LOD attributes a level-of-detail evaluation reads for a channel.
#ifndef ZT_CHANNEL_LODATTRS_H
#define ZT_CHANNEL_LODATTRS_H

#include <ztChannel.h>
#include <ztLODState.h>

namespace zt {

// The attribute set of a node whose own LOD state is `state` (NULL: the
// entry `index` of the channel's LOD-state list, when there is one; a NULL
// or stale entry gives none), combined with the channel's own when that
// is not neutral (offsets added, scales multiplied, into `combined`). NULL
// when neither applies.
ZT_HIDDEN const float *lodAttrs(const ztChannel *chan, const ztLODState *state, int index,
                                float combined[ZTLODSTATE_NUM_ATTRS]);

} // namespace zt

#endif
