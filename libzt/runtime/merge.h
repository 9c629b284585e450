// Child changes of a container waiting for a merge: the operations of
// each kind of container that the merge applies, which the container
// classes install.
#ifndef ZT_RUNTIME_MERGE_H
#define ZT_RUNTIME_MERGE_H

#include <ztBase.h>

class ztBuffer;

// Kinds of change, by container and child: the last digit of a merge
// code (a group and its node children, a geode and its geometry sets, a
// text node and its strings, a pipe window and its channels).
enum {
    ZT_MERGE_GROUP = 1,
    ZT_MERGE_GEODE = 2,
    ZT_MERGE_TEXT = 3,
    ZT_MERGE_PWIN = 4,
    ZT_MERGE_NUM_KINDS
};

// A container class's child operations, each answering as the class's
// own (1 done, 0 refused).
struct _ztMergeOps {
    int (*insert)(void *container, int index, void *child);
    int (*remove)(void *container, void *child);
    int (*add)(void *container, void *child);
    int (*replace)(void *container, void *oldChild, void *newChild);
};

ZT_EXTERN_C_BEGIN
// Installs the operations of a kind (NULL: none). A change to a kind of
// container whose operations are not installed is refused, since the
// merge does not know how to apply it.
extern ZTDLLEXPORT void _ztSetMergeOps(int kind, const _ztMergeOps *ops);
ZT_EXTERN_C_END

namespace zt {

// Gives up what buffer b's pending changes hold, and empties its list.
ZT_HIDDEN void releaseMergeRecords(ztBuffer *b);
// Drops the pending changes that name obj, which is being destroyed.
ZT_HIDDEN void dropMergeRecords(const void *obj);

} // namespace zt

#endif
