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

#include <mutex>

class ztUpdatable;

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

ZT_EXTERN_C_END

#endif /* ZT_BUFFER_H */
