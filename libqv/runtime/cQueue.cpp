// Flat interface of ztQueue.
#include <ztQueue.h>

#include "runtime/capi.h"

// Exposes ztQueue to C: insertion and removal of elements, a sort function with its mode and
// ranges, and service processes given by function. Calls on a queue test it first, and a bad one
// gives a warning and an answer of -1 or NULL where a result is due. Element pointers, indices and
// function pointers go on untested. No lock is taken here, so any ordering between processes is
// left to ztQueue.
extern "C" ztQueue *ztNewQueue(int eltSize, int arrayLen, void *arena)
{
    return new (arena) ztQueue(eltSize, arrayLen);
}

extern "C" ztType *ztGetQueueClassType(void) { return ztQueue::getClassType(); }

extern "C" void ztQueueArrayLen(ztQueue *q, int n)
{
    ZT_CHECK_TYPE(q, ztQueue);
    q->setArrayLen(n);
}

extern "C" int ztGetQueueArrayLen(ztQueue *q)
{
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->getArrayLen();
}

extern "C" int ztGetQueueNum(ztQueue *q)
{
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->getNum();
}

extern "C" int ztGetQueueElementSize(ztQueue *q)
{
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->getElementSize();
}

extern "C" int ztGetQueueNumServiceProcs(ztQueue *q)
{
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->getNumServiceProcs();
}

extern "C" int ztGetQueueServiceProcPID(ztQueue *q, int i)
{
    // -1 marks a bad queue, so test the result before using it as a process ID: on POSIX systems
    // kill(-1, sig) signals every process the caller may signal.
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->getServiceProcPID(i);
}

extern "C" void ztQueueSortFunc(ztQueue *q, ztQueueSortFuncType fn)
{
    ZT_CHECK_TYPE(q, ztQueue);
    q->setSortFunc(fn);
}

extern "C" ztQueueSortFuncType ztGetQueueSortFunc(ztQueue *q)
{
    ZT_CHECK_TYPE(q, ztQueue, NULL);
    return q->getSortFunc();
}

extern "C" int ztQueueSortMode(ztQueue *q, int mode)
{
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->setSortMode(mode);
}

extern "C" int ztGetQueueSortMode(ztQueue *q)
{
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->getSortMode();
}

extern "C" void ztQueueInputRange(ztQueue *q, int low, int high)
{
    ZT_CHECK_TYPE(q, ztQueue);
    q->setInputRange(low, high);
}

extern "C" void ztGetQueueInputRange(ztQueue *q, int *low, int *high)
{
    // On a bad queue low and high keep their old contents, so a caller that reads them regardless
    // must set them beforehand.
    ZT_CHECK_TYPE(q, ztQueue);
    q->getInputRange(low, high);
}

extern "C" void ztQueueOutputRange(ztQueue *q, int low, int high)
{
    ZT_CHECK_TYPE(q, ztQueue);
    q->setOutputRange(low, high);
}

extern "C" void ztGetQueueOutputRange(ztQueue *q, int *low, int *high)
{
    ZT_CHECK_TYPE(q, ztQueue);
    q->getOutputRange(low, high);
}

extern "C" int ztGetQueueSortProcPID(ztQueue *q)
{
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->getSortProcPID();
}

extern "C" int ztInsertQueueElt(ztQueue *q, void *e)
{
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->insert(e);
}

extern "C" void *ztInsertFrontQueueElt(ztQueue *q, void *e)
{
    // The result is a pointer, so a bad queue answers NULL here where ztInsertQueueElt answers -1.
    ZT_CHECK_TYPE(q, ztQueue, NULL);
    return q->insertFront(e);
}

extern "C" void *ztRemoveQueueElt(ztQueue *q)
{
    // A bad queue returns NULL at once, so a loop that simply retries on NULL would spin and warn
    // on each pass.
    ZT_CHECK_TYPE(q, ztQueue, NULL);
    return q->remove();
}

extern "C" void *ztAttemptRemoveQueueElt(ztQueue *q)
{
    ZT_CHECK_TYPE(q, ztQueue, NULL);
    return q->attemptRemove();
}

extern "C" int ztAddQueueServiceProc(ztQueue *q, ztQueueServiceFuncType fn)
{
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->addServiceProc(fn);
}

extern "C" int ztSignalAllQueueServiceProcs(ztQueue *q, int n, void *value)
{
    ZT_CHECK_TYPE(q, ztQueue, -1);
    return q->signalAllServiceProcs(n, value);
}

extern "C" void ztNotifyQueueSortProc(ztQueue *q)
{
    ZT_CHECK_TYPE(q, ztQueue);
    q->notifySortProc();
}
