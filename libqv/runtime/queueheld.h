// Queues whose elements each carry a reference the queue holds (image
// tiles queued for reading): such a queue is known by its sort function,
// which itself takes every element for one of them. Destroyed while it
// still holds elements, in its ring, its sort list or its output queue,
// the queue hands each one (not NULL, not the stop element) to the
// release function registered with that sort function. Queues sorted by
// anything else hold plain pointers and leave them alone.
#ifndef QV_RUNTIME_QUEUEHELD_H
#define QV_RUNTIME_QUEUEHELD_H

#include <ztQueue.h>

typedef void (*qvQueueReleaseFunc)(void *element);

// Registers (or, with NULL, forgets) the release function of the
// elements of queues sorted by `sortFn`.
void qv_setQueueHeldRelease(ztQueueSortFuncType sortFn, qvQueueReleaseFunc release);

#endif
