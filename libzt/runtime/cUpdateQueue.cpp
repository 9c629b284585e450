// Flat interface of update queues.
#include <ztUpdateQueue.h>

extern "C" ztUpdateQueue *ztNewUpdateQueue(int clients, void *arena)
{
    return new (arena) ztUpdateQueue(clients);
}

extern "C" ztType *ztGetUpdateQueueClassType(void) { return ztUpdateQueue::getClassType(); }
