/* Queues: first-in first-out queues of pointer-sized elements in a
 * growable ring. Producers insert work items; the work is served by
 * whoever removes them. Service and sort processes can be asked for, but
 * on this platform none is ever started: elements stay in the queue until
 * the caller removes them. In sort mode removal takes from the output
 * queue, which only a sort pass fills: notifySortProc runs one pass in
 * the calling process (what the sort process would do).
 *
 * Every slot of the ring holds one pointer. An element size is the number
 * of bytes of an element the caller stores in a slot (1 to sizeof(void*));
 * sizes a slot cannot hold, and ring lengths below 1, are refused with a
 * warning. One slot always stays free: a ring of n slots holds n - 1
 * elements.
 *
 * Compiles as C and as C++ (in C a ztQueue is an opaque struct). */
#ifndef ZT_QUEUE_H
#define ZT_QUEUE_H

#include <ztBase.h>
#include <ztObject.h>

/* The element that asks a service process to stop. */
#define ZT_QUEUE_STOP ((void *)(intptr_t)-1)

#ifdef __cplusplus
class ztQueue;
#else
typedef struct ztQueue ztQueue;
#endif

ZT_EXTERN_C_BEGIN

/* What a sort function receives: it reorders `list` (a ztList of the
 * elements taken out for sorting), highest priority last. */
typedef struct ztQueueSortFuncData {
    ztList *list;
    int reserved0;
    int inputLow;
    int inputHigh;
    int reserved1;
    int outputLow;
    int outputHigh;
} ztQueueSortFuncData;

typedef void (*ztQueueSortFuncType)(ztQueueSortFuncData *data);
typedef int (*ztQueueServiceFuncType)(void *element);

/* One service process of a queue. */
typedef struct _ztQueueProc {
    int pid;
    int exitFlag;        /* 1 asks the process to stop */
    int lowerBound[2];   /* block-mode bounds, -1 when unset */
    int upperBound[2];
    int blockType;
    ztQueueServiceFuncType serviceFunc;
    ztQueue *queue;
} _ztQueueProc;

ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztQueue : public ztObject {
public:
    /* Element size 4, 4 slots, input range 0 to 3. */
    ztQueue();
    /* The given element size and slots, input range 0 to 1. A refused
     * value (see above) is replaced by the default one. */
    ztQueue(int eltSize, int arrayLen);
    /* Stops the service processes. Elements that carry a reference the
     * queue holds (image tiles a load queued: the queue's sort function is
     * theirs) give it back; plain pointers are left alone. */
    ~ztQueue() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- elements ---- */
    /* Appends e, doubling a full ring; answers 1 when the tail wrapped to
     * slot 0, else 0. */
    int insert(void *e);
    /* Puts e before the head (removed next), growing a full ring by one
     * slot; answers e. */
    void *insertFront(void *e);
    /* The element at the head (of the output queue in sort mode), or NULL
     * when there is none. Never waits. */
    void *remove();
    void *attemptRemove() { return remove(); }

    int getNum() const { return (arrayLen + tail - head) % arrayLen; }
    int getArrayLen() const { return arrayLen; }
    int getElementSize() const { return eltSize; }
    /* Grows the ring to n slots, keeping the elements in order; n not
     * above the current length does nothing. */
    void setArrayLen(int n);

    /* ---- service processes ---- */
    /* Records a service process calling fn on every element removed;
     * answers its id (0 here: none is started), or -1. */
    int addServiceProc(ztQueueServiceFuncType fn);
    int getNumServiceProcs() const;
    /* Id of service process i, -1 when there is none. */
    int getServiceProcPID(int i) const;
    /* Inserts `value` at the front n times; answers n (0 when n <= 0). */
    int signalAllServiceProcs(int n, void *value);
    int setProcBlockMode(int pid, int type, int a, int b);

    /* ---- sort mode ----
     * Turning sort mode off puts the output queue's elements, then the
     * sort list's (from its end), back into the queue. */
    void setSortFunc(ztQueueSortFuncType fn) { sortFunc = fn; }
    ztQueueSortFuncType getSortFunc() const { return sortFunc; }
    int setSortMode(int mode);
    int getSortMode() const { return sortMode; }
    int getSortProcPID() const { return sortMode ? sortProcPid : 0; }
    /* In sort mode, one pass of the sort loop in the calling process:
     * elements move from the queue into the sort list (when the list is
     * empty or the queue holds more than input high, down to input low),
     * the sort function orders the list (highest priority last), and
     * while the output queue holds fewer than output low elements the
     * list's last ones move into it, up to output high. Nothing outside
     * sort mode. */
    void notifySortProc();
    void setInputRange(int low, int high);
    void getInputRange(int *low, int *high) const;
    void setOutputRange(int low, int high);
    void getOutputRange(int *low, int *high) const;

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

protected:
    static ztType *classType;

private:
    void construct(int elementSize, int length);
    bool regrow(long long n, const char *what);

    ztList *serviceProcs;   /* _ztQueueProc records */
    ztList *blockLists[4];  /* service processes ordered by block mode */
    int eltSize;
    int arrayLen;
    int tail;               /* slot where the next element goes */
    int head;               /* slot of the next element to remove */
    void **ring;            /* arrayLen pointer-sized slots */
    int sortMode;
    ztQueueSortFuncType sortFunc;
    ztList *sortList;
    ztQueue *outputQueue;
    int inputLow, inputHigh, outputLow, outputHigh;
    int sortProcPid;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztQueue *ztNewQueue(int eltSize, int arrayLen, void *arena);
extern ZTDLLEXPORT ztType *ztGetQueueClassType(void);
extern ZTDLLEXPORT void ztQueueArrayLen(ztQueue *q, int n);
extern ZTDLLEXPORT int ztGetQueueArrayLen(ztQueue *q);
extern ZTDLLEXPORT int ztGetQueueNum(ztQueue *q);
extern ZTDLLEXPORT int ztGetQueueElementSize(ztQueue *q);
extern ZTDLLEXPORT int ztGetQueueNumServiceProcs(ztQueue *q);
extern ZTDLLEXPORT int ztGetQueueServiceProcPID(ztQueue *q, int i);
extern ZTDLLEXPORT void ztQueueSortFunc(ztQueue *q, ztQueueSortFuncType fn);
extern ZTDLLEXPORT ztQueueSortFuncType ztGetQueueSortFunc(ztQueue *q);
extern ZTDLLEXPORT int ztQueueSortMode(ztQueue *q, int mode);
extern ZTDLLEXPORT int ztGetQueueSortMode(ztQueue *q);
extern ZTDLLEXPORT void ztQueueInputRange(ztQueue *q, int low, int high);
extern ZTDLLEXPORT void ztGetQueueInputRange(ztQueue *q, int *low, int *high);
extern ZTDLLEXPORT void ztQueueOutputRange(ztQueue *q, int low, int high);
extern ZTDLLEXPORT void ztGetQueueOutputRange(ztQueue *q, int *low, int *high);
extern ZTDLLEXPORT int ztGetQueueSortProcPID(ztQueue *q);
extern ZTDLLEXPORT int ztInsertQueueElt(ztQueue *q, void *e);
extern ZTDLLEXPORT void *ztInsertFrontQueueElt(ztQueue *q, void *e);
extern ZTDLLEXPORT void *ztRemoveQueueElt(ztQueue *q);
extern ZTDLLEXPORT void *ztAttemptRemoveQueueElt(ztQueue *q);
extern ZTDLLEXPORT int ztAddQueueServiceProc(ztQueue *q, ztQueueServiceFuncType fn);
extern ZTDLLEXPORT int ztSignalAllQueueServiceProcs(ztQueue *q, int n, void *value);
extern ZTDLLEXPORT void ztNotifyQueueSortProc(ztQueue *q);

/* Service processes of all queues, in the order they were added. */
extern ZTDLLEXPORT int ztGetNumGlobalQueueServiceProcs(void);
extern ZTDLLEXPORT int ztGetGlobalQueueServiceProcPID(int i);
extern ZTDLLEXPORT ztQueue *ztGetGlobalQueueServiceProcQueue(int i);

ZT_EXTERN_C_END

#endif /* ZT_QUEUE_H */
