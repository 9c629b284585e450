/* Buffers: one stage's view of the updatable objects, a table from object
 * id to that buffer's copy, with the bookkeeping that moves new objects
 * and deletions between buffers.
 *
 * Here every stage runs in the application's process: the application
 * buffer, made by configuration, is the only stage buffer and has no
 * client buffers, so every copy of an object is the object itself and it
 * lives in the application buffer or in the user buffer that made it
 * until a merge brings it over.
 *
 * Compiles as C and as C++ (in C a ztBuffer is an opaque struct). */
#ifndef ZT_BUFFER_H
#define ZT_BUFFER_H

#include <ztBase.h>
#include <ztObject.h>

#ifdef __cplusplus

#include <ztIdList.h>
#include <ztRecordList.h>
#include <ztValueList.h>

#include <atomic>
#include <mutex>

class ztUpdatable;
class ztUpdateQueue;
class _ztUpdateList;

/* Settles a new node's bound and caches before a preparation pass enters
 * it into other buffers; installed by the node class (NULL until then). */
typedef void (*_ztNodePrepareFuncType)(ztUpdatable *node);
extern "C" ZTDLLEXPORT _ztNodePrepareFuncType _ztNodePrepareFunc;

class ZTDLLEXPORT ztBuffer : public ztStruct {
public:
    /* A memory block of the shared arena; refused before configuration
     * with "Cannot create ztBuffer before ztConfig.". The arena form
     * (NULL = the heap) is not refused. */
    void *operator new(size_t size) noexcept;
    void *operator new(size_t size, void *arena) noexcept;
    void operator delete(void *p);
    void operator delete(void *p, void *arena);

    /* A user buffer, registered with the application buffer for its
     * life. */
    ztBuffer();
    /* The form configuration uses: the application buffer has no parent
     * and the create flag; a stage client buffer has a parent and no
     * create flag. The update list size is accepted and not used. */
    ztBuffer(ztBuffer *parent, int clients, int updateListSize, int create);
    /* Releases the buffer's lists; a user buffer leaves the application
     * buffer's registered buffers, and the current buffer falls back to
     * the application buffer when it was this one. */
    ~ztBuffer();
    ztBuffer(const ztBuffer &) = delete;
    ztBuffer &operator=(const ztBuffer &) = delete;

    /* The index a new client receives; the next slot advances by the
     * client's own client count + 1. */
    int zt_attachBuffer(ztBuffer *client);

    /* ---- ids ---- */
    /* Gives obj a new id, from the node space when `node` is set, and
     * enters it here. */
    void zt_newUpdatable(ztUpdatable *obj, int node);
    /* Destroys obj, takes it out of this buffer and, with `free`, gives
     * its id back to the pool of its kind. */
    void zt_destroyUpdatable(ztUpdatable *obj, int free);
    /* This buffer's copy of obj, else the application buffer's; NULL for
     * NULL and for a pointer that is no live updatable ("Attempt to
     * access deleted object."). */
    ztUpdatable *zt_indexUpdatable(const ztUpdatable *obj) const;
    /* Enters obj (or NULL) under id, growing the table by doubling. */
    void zt_setId(int id, ztUpdatable *obj);
    /* Applies id-table changes handed over by a stage process; no stage
     * runs in a process of its own here, so none are ever handed over. */
    void zt_updateIdTable() {}

    /* ---- scope ---- */
    /* Puts an updatable into this buffer or takes it out; anything that
     * is not a live updatable is ignored. */
    void setScope(ztObject *obj, int inScope);
    /* 1 when obj is an updatable this buffer holds, else 0. */
    int getScope(const ztObject *obj) const;

    /* Makes this buffer current. */
    void select();

    /* ---- per-kind lists ----
     * add 1 appends obj's id to its kind's list, any other value removes
     * it. Scenes, light sources and sequences have lists of their own
     * (nothing is done in a buffer without them); the other updatables
     * that call this (pipes, pipe windows, pipe video channels, channels,
     * earth/sky models, frame statistics) share the needs-update list. */
    template <class T>
    void zt_updateList(T *obj, int add)
    {
        auto *list = zt_kindList(obj);
        if (list == NULL)
            return;
        std::lock_guard<std::mutex> guard(listLock);
        if (add == 1)
            list->appendId(obj->zt_getztId());
        else
            list->remove(obj->zt_getztId());
    }

    /* ---- new objects ---- */
    /* Enters the objects made since the last pass into the other buffers
     * (destroying first the deleted ones that exist nowhere else); with
     * `keep` the ids that could not be entered stay for the merge. */
    void zt_prepareNewUpdatables(int keep);
    /* Enters obj into the client buffers and, from a user buffer, moves
     * it into the application buffer: 1 when done, 0 to retry. */
    int zt_bufferCloneUpdatable(ztUpdatable *obj, int clone);
    /* Makes the next preparation pass enter obj into the other buffers. */
    void zt_requestBufferClone(ztUpdatable *obj);

    /* Multiprocess leftovers: each only warns. */
    void zt_propagateUpdates(ztBuffer *buffer, int flag);
    void zt_quorbize();

    /* ---- updates ----
     * Apply the update lists of src (NULL: the parent) to this buffer:
     * the lists of src's queue this buffer has not taken (every list with
     * `all`), or one list: its new objects for this client, then its
     * records on the copies both buffers hold. */
    void zt_propagateUpdatesFromQueue(ztBuffer *src, int all);
    void zt_propagateUpdatesFromList(ztBuffer *src, _ztUpdateList *list);

    /* ---- merge ----
     * Merges the current buffer into the application buffer: warned and
     * refused for no current buffer and for the application buffer. */
    static void merge();
    /* The merge pass over the registered buffers whose merge another
     * process asked for (run each frame on the application buffer). */
    void zt_mergeBuffers();
    /* Moves src's objects, updates, pending child changes, deletions and
     * per-kind lists into this (the application) buffer. */
    void zt_merge(ztBuffer *src);
    /* A group's child added (code 10) or removed (11) on behalf of this
     * buffer: 0 done at once (both held here), 1 queued for the merge,
     * -1 refused (a buffer without merge list). */
    int zt_addMergeUpdate(int code, void *group, void *child);
    /* A child change of a container (operation 100 insert, 200 remove,
     * 300 add, 400 replace, 500 set): 0 done at once, 1 queued, -1
     * refused with a warning. */
    int zt_addGenericMergeUpdate(int operation, void *container, int index, void *child,
                                 void *replacement);
    /* The generic requests on the current buffer. */
    static int add(void *container, void *child);
    static int insert(void *container, int index, void *child);
    static int remove(void *container, void *child);
    static int replace(void *container, void *oldChild, void *newChild);
    static int set(void *container, int index, void *child);
    /* Applies one record to this buffer's copies: 1 when done (or dropped
     * as unknown), 0 while an object it needs is not held here. */
    int zt_applyMergeUpdate(_ztMergeUp &rec);

    /* ---- deferred deletion ----
     * checkDelete: 0 for NULL or a referenced object, -1 for a pointer
     * that is no memory block, 1 when handed to deletion. unrefDelete
     * releases one reference first: 1 when handed to deletion, else 0. */
    static int checkDelete(void *obj);
    static int unrefDelete(void *obj);
    /* Hands an unreferenced block to deletion: an updatable through its
     * checkDelete, a user buffer to its destructor, a block of an arena to
     * the current buffer's delete list, any other block destroyed now. */
    static void zt_deleteMem(ztMemory *mem);
    /* Records mem's deletion here, once: it leaves the per-kind lists and
     * is destroyed once every pipe has drawn a later frame. */
    void zt_addDeletionUpdate(ztMemory *mem);
    /* Destroys a due object in every buffer; an updatable's id goes back
     * to its pool. */
    static void zt_destroyMem(ztMemory *mem);

    /* ---- the layout other code reads ---- */
    int create;                 /* 1: may create objects (application, user buffers) */
    std::mutex idTableLock;     /* growth of the id table */
    std::mutex bufferListLock;  /* the registered buffers */
    std::mutex listLock;        /* the per-kind lists */
    _ztUpdatablePList idTable;  /* entry i: this buffer's copy of id i; count == capacity */
    int cycleBufferIndex;       /* the cycle-buffer copy this buffer's frame uses */
    int clientCount;            /* client buffers this buffer feeds */
    _ztIntList newIdList;       /* ids made or entered since the last preparation pass */
    _ztDeleteList deleteList;   /* deferred deletions recorded here */
    int nextClientSlot;         /* index the next attached client receives */
    _ztVoidList registeredBuffers; /* user buffers (of the application buffer) */
    _ztMergeUpdateList *mergeUpdateList; /* pending child changes; NULL in client buffers */
    ztBuffer *parent;           /* the buffer this one is a client of */
    int clientIndex;            /* index among the parent's clients; -1 */
    _ztSceneList *sceneList;    /* NULL without the create flag */
    _ztLSourceList *lsourceList;
    _ztSequenceList *sequenceList;
    _ztUpdatableList needsUpdateList;
    ztUpdateQueue *updateQueue;     /* the clients' update lists; NULL without clients */
    _ztVoidList registeredSnapshot; /* the registered buffers a merge pass walks */
    std::atomic<int> mergeRequest;  /* another process asks for a merge */

private:
    void zt_construct(ztBuffer *parent, int clients, int create);

    _ztSceneList *zt_kindList(ztScene *) { return sceneList; }
    _ztLSourceList *zt_kindList(ztLightSource *) { return lsourceList; }
    _ztSequenceList *zt_kindList(ztSequence *) { return sequenceList; }
    _ztUpdatableList *zt_kindList(ztUpdatable *) { return &needsUpdateList; }
};

inline ztUpdatable *_ztIdEntry(const ztBuffer *buffer, int id)
{
    return buffer->idTable.elements[id];
}

inline ztUpdatable *_ztIdLookup(const ztBuffer *buffer, int id)
{
    if (buffer == NULL || (unsigned int)id >= (unsigned int)buffer->idTable.count)
        return NULL;
    return buffer->idTable.elements[id];
}

/* The copy of obj in `buffer` (the application buffer when NULL), with
 * zt_indexUpdatable's fallback and warning. */
extern ZTDLLEXPORT ztUpdatable *zt_indexUpdatable(const ztBuffer *buffer,
                                                 const ztUpdatable *obj);

/* The stage client buffers, made by configuration (none here); NULL
 * before it. A user buffer feeds as many clients as this list holds. */
extern "C" ZTDLLEXPORT _ztVoidList *_ztBufferList;

#else
typedef struct ztBuffer ztBuffer;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* The application buffer (set by configuration) and the buffer of the
 * running stage. */
extern ZTDLLEXPORT ztBuffer *_ztAppBuffer;
extern ZTDLLEXPORT ztBuffer *_ztCurrentBuffer;
/* The update list size configuration gives the application buffer. */
extern ZTDLLEXPORT int _ztUpdateListSize;

extern ZTDLLEXPORT ztBuffer *ztNewBuffer(void);
extern ZTDLLEXPORT void ztBufferScope(ztBuffer *buffer, ztObject *obj, int flag);
extern ZTDLLEXPORT int ztGetBufferScope(ztBuffer *buffer, ztObject *obj);
extern ZTDLLEXPORT void ztSelectBuffer(ztBuffer *buffer);
extern ZTDLLEXPORT ztBuffer *ztGetCurBuffer(void);

/* Merges the current buffer into the application buffer. */
extern ZTDLLEXPORT void ztMergeBuffer(void);
/* Child changes of a container (group, geode, text or pipe window) on
 * behalf of the current buffer: 0 done at once, 1 queued for the merge,
 * -1 refused. */
extern ZTDLLEXPORT int ztBufferAdd(void *container, void *child);
extern ZTDLLEXPORT int ztBufferInsert(void *container, int index, void *child);
extern ZTDLLEXPORT int ztBufferRemove(void *container, void *child);
extern ZTDLLEXPORT int ztBufferReplace(void *container, void *oldChild, void *newChild);
extern ZTDLLEXPORT int ztBufferSet(void *container, int index, void *child);

/* Deferred deletion: an unreferenced scene-graph object is destroyed once
 * every pipe has drawn a later frame; other blocks at once. ztDelete: 0
 * for NULL or a referenced object, -1 for a pointer that is no memory
 * block, 1 when handed to deletion; ztUnrefDelete releases a reference
 * first and answers 1 when it handed the object to deletion, else 0. */
extern ZTDLLEXPORT int ztDelete(void *obj);
extern ZTDLLEXPORT int ztUnrefDelete(void *obj);
/* Queues obj for the database stage, which hands it to deletion once
 * nothing references it: 1, or -1 for NULL or a pointer that is no
 * memory block (with a Debug notice) and for a library's static data. */
extern ZTDLLEXPORT int ztAsyncDelete(void *obj);

ZT_EXTERN_C_END

#endif /* ZT_BUFFER_H */
