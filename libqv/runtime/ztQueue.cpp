// Queues of pointer-sized elements in a growable ring.
#include <ztQueue.h>
#include <ztList.h>
#include <ztNotify.h>
#include <ztShims.h>

#include "runtime/classes.h"
#include "runtime/queueheld.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

// Keeps pointer-sized elements in a circular array that grows when full, with head at the next
// element to leave and tail at the next free slot. Normally elements go straight from insert() to
// remove(). In sort mode, notifySortProc() moves them from the ring into sortList, runs the sort
// function on that list and passes them to outputQueue, from which remove() then reads. Service
// process records are kept per queue and also in two process-wide lists. The destructor gives back
// references held on elements when the queue's sort function was registered for that.
ztType *ztQueue::classType = NULL;

namespace {

// Most slots a ring can have: its bytes must fit one memory block.
constexpr long long maxSlots = ZT_MEMORY_MAX_SIZE / sizeof(void *);

// The queues that have service processes and, at the same positions,
// the processes' ids.
ztList *globalQueues = NULL;
// Only the position ties a pid to its queue, so both lists must be extended and trimmed together,
// as addServiceProc() and the destructor do.
ztList *globalPids = NULL;

// The ring carries one reference taken here, which unrefDelete() gives up in regrow() and in the
// destructor.
void **newRing(int n, void *arena)
{
    void **ring = (void **)ztMemory::calloc((unsigned int)n, (unsigned int)sizeof(void *), arena);
    ZT_ASSERT(ring != NULL);
    if (ring != NULL)
        ztMemory::ref(ring);
    return ring;
}

// Body of a service process: serves elements until it is told to stop.
// Nothing starts one on this platform; the queue keeps the process's
// record until the queue itself is deleted.
void serviceLoop(void *arg)
{
    _ztQueueProc *proc = (_ztQueueProc *)arg;
    ztQueue *q = proc->queue;
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "Queue Service Proc %d is alive",
             (int)getpid());
    for (;;) {
        void *e = q->remove();
        // Tested before exitFlag, so that a stop marker is used up and not put back.
        if (e == ZT_QUEUE_STOP)
            break;
        if (proc->exitFlag) {
            if (e != NULL) {
                ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                         "Queue Proc %d forced to re-insert elt onto queue before exiting",
                         (int)getpid());
                // The element has not been served, so it goes back, but at the tail, behind those
                // already waiting.
                q->insert(e);
            }
            break;
        }
        // NULL is read as an empty queue, so a NULL element would not reach serviceFunc.
        if (e == NULL) {
            orunap(0);
            continue;
        }
        proc->serviceFunc(e);
    }
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "Queue Service Proc %d is exiting",
             (int)getpid());
}

// Body of the sort process; nothing starts one on this platform.
void sortLoop(void *) {}

// Sort functions whose queues hold a reference on each element, and the
// functions that give those references back.
struct HeldRelease {
    ztQueueSortFuncType sortFn;
    qvQueueReleaseFunc release;
};
// A NULL sortFn marks a free position.
HeldRelease heldReleases[4];

qvQueueReleaseFunc heldRelease(ztQueueSortFuncType sortFn)
{
    // NULL is left out because it would match a free position.
    if (sortFn != NULL)
        for (const HeldRelease &h : heldReleases)
            if (h.sortFn == sortFn)
                return h.release;
    return NULL;
}

} // namespace

void qv_setQueueHeldRelease(ztQueueSortFuncType sortFn, qvQueueReleaseFunc release)
{
    // A sort function already in the table has its release function replaced, or its position
    // freed if release is NULL. A new one takes the first free position; once 4 are registered, a
    // fifth is not stored.
    HeldRelease *slot = NULL;
    for (HeldRelease &h : heldReleases) {
        if (h.sortFn == sortFn) {
            h.release = release;
            if (release == NULL)
                h.sortFn = NULL;
            return;
        }
        if (slot == NULL && h.sortFn == NULL)
            slot = &h;
    }
    ZT_ASSERT(slot != NULL);
    if (slot != NULL && release != NULL)
        *slot = {sortFn, release};
}

/* ---------------- class ---------------- */

void ztQueue::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_QUEUE);
}

QV_CLASS_INIT(QV_CLASS_QUEUE, ztQueue::init)

void ztQueue::construct(int elementSize, int length)
{
    // Late initialisation happens only if the base class is already set up; otherwise the type set
    // below stays NULL.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    // An element must fit in one pointer slot: with 8-byte pointers, sizes 1 to 8 are accepted and
    // 9 becomes 4.
    if (elementSize < 1 || elementSize > (int)sizeof(void *)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztQueue::ztQueue() element size %d does not fit a slot of %d bytes; using 4",
                 elementSize, (int)sizeof(void *));
        elementSize = 4;
    }
    // Positions are computed modulo the length, so it can never be 0.
    if (length < 1 || length > maxSlots) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztQueue::ztQueue() array length %d cannot be held; using 4", length);
        length = 4;
    }
    void *arena = getArena();
    serviceProcs = new (arena) ztList(4, 2);
    ZT_ASSERT(serviceProcs != NULL);
    // This reference, like those on the block lists below, is given up by unrefDelete() in the
    // destructor.
    ztMemory::ref(serviceProcs);
    for (ztList *&l : blockLists) {
        l = new (arena) ztList(4, 2);
        ZT_ASSERT(l != NULL);
        ztMemory::ref(l);
    }
    eltSize = elementSize;
    arrayLen = length;
    tail = head = 0;
    ring = newRing(length, arena);
    sortMode = 0;
    sortFunc = NULL;
    sortList = NULL;
    outputQueue = NULL;
    // With these limits a sort pass may empty the ring, and it refills the output to 5 once fewer
    // than 2 elements wait there. The two-argument constructor lowers inputHigh to 1 afterwards.
    inputLow = 0;
    inputHigh = 3;
    outputLow = 2;
    outputHigh = 5;
    sortProcPid = 0;
}

ztQueue::ztQueue() { construct(4, 4); }

ztQueue::ztQueue(int elementSize, int length)
{
    construct(elementSize, length);
    inputHigh = 1;
}

ztQueue::~ztQueue()
{
    // Needs the ring and the process records intact, since it inserts one stop marker per service
    // process.
    signalAllServiceProcs(getNumServiceProcs(), ZT_QUEUE_STOP);
    // The service processes go with their queue: the process-wide table
    // no longer names it.
    if (globalQueues != NULL)
        for (int i = globalQueues->num - 1; i >= 0; i--)
            if (globalQueues->array[i] == (void *)this) {
                // The loop runs from the end, so a removal does not shift entries still to be
                // checked. A queue is listed once per process and may be found several times.
                globalQueues->removeIndex(i);
                globalPids->removeIndex(i);
            }
    // Elements that carry a reference the queue holds give it back.
    if (qvQueueReleaseFunc release = heldRelease(sortFunc)) {
        // Visits the occupied slots from head to tail, wrapping at the end, and skips NULL and
        // stop markers, which carry no reference. Setting head to tail leaves the queue empty, so
        // no element is released twice.
        auto giveBack = [release](ztQueue *q) {
            for (int i = q->head; i != q->tail; i = (i + 1) % q->arrayLen)
                if (q->ring[i] != NULL && q->ring[i] != ZT_QUEUE_STOP)
                    release(q->ring[i]);
            q->head = q->tail;
        };
        giveBack(this);
        // In sort mode elements may also be waiting in sortList or outputQueue, so those are
        // drained as well.
        if (sortList != NULL) {
            for (int i = 0; i < sortList->getNum(); i++)
                if (sortList->get(i) != NULL && sortList->get(i) != ZT_QUEUE_STOP)
                    release(sortList->get(i));
            sortList->setNum(0);
        }
        // outputQueue is constructed without a sort function, so its own destructor would find no
        // release function for these elements.
        if (outputQueue != NULL)
            giveBack(outputQueue);
    }
    ztMemory::unrefDelete(ring);
    ring = NULL;
    // The process records belong to the queue alone.
    for (int i = 0; i < serviceProcs->num; i++)
        ztMemory::free(serviceProcs->array[i]);
    // Emptied so that the list does not hold freed records when it is released.
    serviceProcs->num = 0;
    ztMemory::unrefDelete(serviceProcs);
    for (ztList *l : blockLists)
        ztMemory::unrefDelete(l);
    if (sortList != NULL)
        ztMemory::unrefDelete(sortList);
    if (outputQueue != NULL)
        ztMemory::unrefDelete(outputQueue);
}

/* ---------------- ring ---------------- */

// Replaces the ring by one of n slots holding the elements in order from
// slot 0. Refuses (with a warning) a length no block can hold.
bool ztQueue::regrow(long long n, const char *what)
{
    // The length arrives as a long long so that a doubled int can be checked against the limit
    // before it is narrowed.
    if (n > maxSlots) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztQueue::%s() queue %p cannot grow to %lld slots",
                 what, (void *)this, n);
        return false;
    }
    void **grown = newRing((int)n, getArena());
    if (grown == NULL)
        return false;
    // With arrayLen 4, head 3 and 3 elements, slots 3, 0 and 1 move to 0, 1 and 2, giving head 0
    // and tail 3. n must exceed the element count, or tail would lie outside the new ring; the
    // callers ask for more than arrayLen.
    int count = getNum();
    for (int i = 0; i < count; i++)
        grown[i] = ring[(head + i) % arrayLen];
    // Nothing in the queue has changed before this point, so a failed allocation leaves it as it
    // was.
    ztMemory::unrefDelete(ring);
    ring = grown;
    head = 0;
    tail = count;
    arrayLen = (int)n;
    return true;
}

int ztQueue::insert(void *e)
{
    // One slot stays free because head equal to tail means empty. A ring of 4 therefore holds 3
    // elements and grows to 8 on the fourth insertion.
    if (getNum() + 1 == arrayLen) {
        ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "Doubling Queue size of queue %p to %lld",
                 (void *)this, 2LL * arrayLen);
        if (!regrow(2LL * arrayLen, "insert"))
            return -1;
    }
    ring[tail] = e;
    tail = (tail + 1) % arrayLen;
    // Reports 1 when tail has just wrapped, as after filling slot 3 of 4, and 0 otherwise. The -1
    // above means that the element was not stored.
    return tail == 0 ? 1 : 0;
}

void *ztQueue::insertFront(void *e)
{
    // Growth here is by a single slot, so repeated front insertions into a full ring copy the
    // whole ring each time.
    if (getNum() + 1 == arrayLen) {
        ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                 "Incrementing Queue size of queue %p to %d", (void *)this, arrayLen + 1);
        if (!regrow(arrayLen + 1LL, "insertFront"))
            return NULL;
    }
    // Stepping back from slot 0 lands on the last slot, which makes the new element the first in
    // the ring.
    head = head == 0 ? arrayLen - 1 : head - 1;
    ring[head] = e;
    // Inserting NULL gives the same result as a failed growth.
    return e;
}

void *ztQueue::remove()
{
    // In sort mode only outputQueue is read, so elements still in the ring are not returned until
    // a sort pass has moved them. A NULL result can mean an empty queue or a stored NULL.
    ztQueue *q = sortMode ? outputQueue : this;
    if (q == NULL || q->head == q->tail)
        return NULL;
    void *e = q->ring[q->head];
    q->head = (q->head + 1) % q->arrayLen;
    return e;
}

void ztQueue::setArrayLen(int n)
{
    // The ring never shrinks; a smaller or equal length is ignored without a warning.
    if (n <= arrayLen)
        return;
    regrow(n, "setArrayLen");
}

/* ---------------- service processes ---------------- */

int ztQueue::addServiceProc(ztQueueServiceFuncType fn)
{
    _ztQueueProc *proc =
        (_ztQueueProc *)ztMemory::calloc(1, (unsigned int)sizeof(_ztQueueProc), getArena());
    ZT_ASSERT(proc != NULL);
    if (proc == NULL)
        return -1;
    proc->exitFlag = 0;
    proc->lowerBound[0] = proc->lowerBound[1] = -1;
    proc->upperBound[0] = proc->upperBound[1] = -1;
    proc->blockType = 0;
    proc->serviceFunc = fn;
    // The record must be complete before the process starts, because serviceLoop() reads its queue
    // and function from it. Only the pid has to wait for the start.
    proc->queue = this;
    int pid = _qvSproc(-1, 1024, serviceLoop, proc, NULL, 0);
    if (pid < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "FAILED TO SPROC QUEUE PROC");
        // The record is in no list yet, so freeing it is enough.
        ztMemory::free(proc);
        return -1;
    }
    proc->pid = pid;
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Queue proc(%d) started", pid);
    serviceProcs->add(proc);
    if (globalQueues == NULL) {
        globalQueues = new ((void *)getArena()) ztList(4, 2);
        globalPids = new ((void *)getArena()) ztList(4, 2);
    }
    globalQueues->add(this);
    // The pid itself is stored in the pointer slot, and ztGetGlobalQueueServiceProcPID() casts it
    // back.
    globalPids->add((void *)(intptr_t)pid);
    return pid;
}

int ztQueue::getNumServiceProcs() const { return serviceProcs->num; }

int ztQueue::getServiceProcPID(int i) const
{
    if (i < 0 || i >= serviceProcs->num)
        return -1;
    return ((const _ztQueueProc *)serviceProcs->array[i])->pid;
}

int ztQueue::signalAllServiceProcs(int n, void *value)
{
    if (n <= 0)
        return 0;
    // Front insertion puts the values ahead of waiting elements. A service process ends after
    // taking one stop marker, so one per process is needed.
    for (int i = 0; i < n; i++)
        insertFront(value);
    return n;
}

int ztQueue::setProcBlockMode(int pid, int type, int a, int b)
{
    _ztQueueProc *proc = NULL;
    for (int i = 0; i < serviceProcs->num && proc == NULL; i++)
        if (((_ztQueueProc *)serviceProcs->array[i])->pid == pid)
            proc = (_ztQueueProc *)serviceProcs->array[i];
    if (proc == NULL)
        return -1;
    // The process leaves its old block lists before the new mode applies, and the flag records
    // whether it was in one, which type 4 uses below.
    bool wasBlocked = false;
    for (ztList *l : blockLists)
        if (l->remove(proc) >= 0)
            wasBlocked = true;
    proc->blockType = type;
    switch (type) {
    // Each bound is a pair: a = 2 and b = 8 give lower bounds 2 and 3 and upper bounds 8 and 7.
    case 1:
        proc->lowerBound[0] = a;
        proc->lowerBound[1] = a + 1;
        proc->upperBound[0] = b;
        proc->upperBound[1] = b - 1;
        break;
    case 3:
        proc->lowerBound[0] = a;
        proc->lowerBound[1] = b;
        break;
    case 4:
        proc->upperBound[0] = a;
        proc->upperBound[1] = b;
        if (b < getNum())
            blockproc(pid);
        else if (wasBlocked)
            unblockproc(pid);
        break;
    default:
        break;
    }
    // Ordering the process into the block lists needs a scheduler of
    // service processes, which this platform does not have.
    return pid;
}

/* ---------------- sort mode ---------------- */

int ztQueue::setSortMode(int mode)
{
    // Switching off returns the previous mode. Switching on returns the mode in force, or 0 if it
    // could not be started.
    if (mode == 0) {
        int old = sortMode;
        sortMode = 0;
        // What the sort passes took out comes back.
        if (outputQueue != NULL)
            for (void *e; (e = outputQueue->remove()) != NULL;)
                insert(e);
        // The output queue is emptied first and then the list through rem(), the order in which
        // sort passes would have delivered them. They join the ring behind whatever is still
        // there.
        if (sortList != NULL)
            while (sortList->getNum() > 0)
                insert(sortList->rem());
        return old;
    }
    // A different non-zero mode is not adopted while one is active; the mode must be set to 0
    // first.
    if (sortMode)
        return sortMode;
    if (sortFunc == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztQueue::setSortMode: sort function must be provided before enabling sort mode");
        return 0;
    }
    // The output queue and sort list survive switching off and are used again the next time.
    if (outputQueue == NULL) {
        outputQueue = new ((void *)getArena()) ztQueue;
        ZT_ASSERT(outputQueue != NULL);
        ztMemory::ref(outputQueue);
    }
    if (sortList == NULL) {
        sortList = new ((void *)getArena()) ztList(4, 2);
        ZT_ASSERT(sortList != NULL);
        ztMemory::ref(sortList);
    }
    sortMode = mode;
    int pid = _qvSproc(-1, 512, sortLoop, this, NULL, 0);
    if (pid == -1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztQueue::setSortMode; couldn't sproc sortProc, sort mode failed");
        sortProcPid = 0;
        // Undoes the assignment above, so that remove() reads from the ring again.
        sortMode = 0;
        return 0;
    }
    sortProcPid = pid;
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Queue sortProc(%d) started", pid);
    return mode;
}

void ztQueue::notifySortProc()
{
    if (!sortMode || sortFunc == NULL || sortList == NULL || outputQueue == NULL)
        return;
    // Refills the list when it is empty or the ring holds more than inputHigh, and then takes
    // elements until inputLow remain or a NULL is at the head. With limits 0 and 3 and a non-empty
    // list, 3 elements stay in the ring but 4 are all taken.
    if (sortList->getNum() == 0 || getNum() > inputHigh)
        while (getNum() > inputLow && ring[head] != NULL) {
            sortList->add(ring[head]);
            head = (head + 1) % arrayLen;
        }
    ztQueueSortFuncData data = {sortList, 0, inputLow, inputHigh, 0, outputLow, outputHigh};
    sortFunc(&data);
    // Output moves in batches: with limits 2 and 5, nothing moves while 2 are waiting, but with 1
    // waiting up to 4 follow.
    if (outputQueue->getNum() < outputLow)
        while (sortList->getNum() > 0 && outputQueue->getNum() < outputHigh)
            outputQueue->insert(sortList->rem());
}

// Sets a range unless its values are illegal (warning naming `function`).
static void setRange(int *lowField, int *highField, int low, int high, const char *function)
{
    // Either both limits change or neither does. Equal limits are allowed, and as low cannot be
    // negative, the refill in notifySortProc() stops at an empty ring.
    if (low < 0 || high < 0 || high < low) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztQueue::%s: illegal low and/or high values low=%d, hi= %d", function, low,
                 high);
        return;
    }
    *lowField = low;
    *highField = high;
}

static void getRange(int lowField, int highField, int *low, int *high)
{
    // Either pointer may be NULL when only one limit is wanted.
    if (low)
        *low = lowField;
    if (high)
        *high = highField;
}

void ztQueue::setInputRange(int low, int high)
{
    setRange(&inputLow, &inputHigh, low, high, "setInputRange");
}

void ztQueue::getInputRange(int *low, int *high) const
{
    getRange(inputLow, inputHigh, low, high);
}

void ztQueue::setOutputRange(int low, int high)
{
    setRange(&outputLow, &outputHigh, low, high, "setOutputRange");
}

void ztQueue::getOutputRange(int *low, int *high) const
{
    getRange(outputLow, outputHigh, low, high);
}

/* ---------------- object operations ---------------- */

int ztQueue::compare(const ztMemory *other) const
{
    // This settles a NULL, an object of another type and differing user data, so the cast below is
    // reached only for a matching type.
    if (int r = parentCompare(other))
        return r;
    if (other == this)
        return 0;
    const ztQueue *q = (const ztQueue *)other;
    // Uses < rather than a subtraction, which could overflow for ints and would not order separate
    // pointers.
    auto order = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    if (int r = order(tail, q->tail))
        return r;
    if (int r = order(head, q->head))
        return r;
    if (int r = order(arrayLen, q->arrayLen))
        return r;
    if (int r = order(eltSize, q->eltSize))
        return r;
    // From here addresses are compared, not contents. Each queue makes its own lists, so two
    // queues with the same elements still differ.
    if (int r = order((const void *)serviceProcs, (const void *)q->serviceProcs))
        return r;
    for (int i = 0; i < 4; i++)
        if (int r = order((const void *)blockLists[i], (const void *)q->blockLists[i]))
            return r;
    return order((const void *)ring, (const void *)q->ring);
}

int ztQueue::copy(const ztMemory *src)
{
    int r = parentCopy(src, 1);
    if (r != 2)
        return r;
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "ztQueue::copy() - unimplemented");
    return 0;
}

int ztQueue::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (prefix == NULL)
        prefix = "";
    if (file == NULL)
        file = stderr;
    fprintf(file, "%sztQueue: %p\n", prefix, (const void *)this);
    return 1;
}

/* ---------------- process-wide table ---------------- */

extern "C" int ztGetNumGlobalQueueServiceProcs(void)
{
    // Counts processes, not queues: a queue with 3 service processes is listed 3 times.
    return globalQueues ? globalQueues->num : 0;
}

extern "C" int ztGetGlobalQueueServiceProcPID(int i)
{
    if (globalPids == NULL || i < 0 || i >= globalPids->num)
        return -1;
    return (int)(intptr_t)globalPids->array[i];
}

extern "C" ztQueue *ztGetGlobalQueueServiceProcQueue(int i)
{
    // An index names the same process here as in the pid function above. Destroying a queue that
    // has processes shifts later entries down, so indexes should not be kept.
    if (globalQueues == NULL || i < 0 || i >= globalQueues->num)
        return NULL;
    return (ztQueue *)globalQueues->array[i];
}
