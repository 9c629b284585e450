/* Updatable objects: the base of every scene-graph and pipeline object.
 * An updatable has one integer id for its whole life; each buffer maps
 * ids to its own copy of the object, and a change to an object is
 * recorded as an update (id and update code) for the other copies.
 *
 * Ids come from two spaces: the first 128 objects that are not nodes get
 * 0 to 127 (pipes, channels, pipe windows and their kin, which are few
 * and made first), nodes start at 128, and once 0 to 127 are used up the
 * other objects draw from the node counter too. Ids of destroyed objects
 * are reused last in, first out, per kind. ZT_DELETED_ID marks a
 * destroyed object and is never handed out.
 *
 * Compiles as C and as C++ (in C a ztUpdatable is an opaque struct). */
#ifndef ZT_UPDATABLE_H
#define ZT_UPDATABLE_H

#include <ztBase.h>
#include <ztObject.h>

/* The id of a destroyed object. */
#define ZT_DELETED_ID 0x1badbebe
/* The update code ztUpdatable owns: the user data changed. */
#define ZT_UPDATE_USER_DATA 109

#ifdef __cplusplus

#include <ztValueList.h>

class ztBuffer;
struct _ztMergeUp;

class ZTDLLEXPORT ztUpdatable : public ztObject {
public:
    /* Refused before configuration with "Cannot create libzt object
     * before ztConfig.": NULL, and no constructor runs. Otherwise an
     * object of the shared arena (the heap). */
    void *operator new(size_t size) noexcept;
    /* In `arena` (NULL = the heap), without the configuration test. */
    void *operator new(size_t size, void *arena) noexcept;
    void operator delete(void *block);
    void operator delete(void *block, void *arena);

    /* A new id from the other objects' space, entered in `buffer` (made
     * without a buffer, the object has an id and is in no buffer). */
    explicit ztUpdatable(ztBuffer *buffer);
    /* The same from the node space: node constructors use this form. */
    ztUpdatable(ztBuffer *buffer, int);
    /* A buffer's copy of src: src's id, entered in `buffer` (when not
     * NULL), with src's user data. */
    ztUpdatable(const ztUpdatable *src, ztBuffer *buffer);
    /* Stamps the id ZT_DELETED_ID; a buffer entry that held this object
     * is cleared, so no id resolves to it afterwards. */
    ~ztUpdatable() override;

    static void init();
    static ztType *getClassType() { return classType; }

    int zt_getztId() const { return id; }
    /* Copies the base part (the user data) of src. */
    void zt_copy(const ztUpdatable *src);
    /* Records that this object changed in the way `code` names, for the
     * buffers that copy it; no buffer has copies here. */
    void zt_addUpdate(int code);

    /* Deletion: an updatable that keeps this checkDelete (channels, pipes
     * and their kin) is destroyed at once when unreferenced, its id given
     * back to its pool, or, deleted while the frame loop runs, when the
     * loop's pass ends; scene-graph classes override it to queue the
     * object for deferred deletion. unrefDelete releases one reference
     * and then asks checkDelete, so a libzt object released through any
     * unrefDelete follows its class's deletion. */
    int checkDelete() override;
    int unrefDelete() override;
    /* Whether a delete record, or the frame loop's pass, waits to destroy
     * this object (set by the request, cleared when it is served). */
    int zt_isDeletionQueued() const { return deletionQueued; }
    void zt_setDeletionQueued(int queued) { deletionQueued = queued; }

    /* Stores the user data, then records update ZT_UPDATE_USER_DATA. */
    using ztObject::setUserData;
    int setUserData(int slot, void *data) override;
    int setUserData(void *data) override;

    /* ---- virtual operations after ztObject's, in slot order ---- */
    /* Takes what the draw stage needs from src; nothing here. */
    virtual void zt_copyToDraw(const ztUpdatable *src);
    /* A new copy of the object for `buffer`, made with the copy
     * constructor; every concrete class provides it. */
    virtual ztUpdatable *zt_bufferClone(ztBuffer *buffer) = 0;
    /* Applies update `code` from the source copy: ZT_UPDATE_USER_DATA
     * here; a class applies its own codes and passes the others on. */
    virtual void zt_applyUpdate(const ztUpdatable *src, int code);
    /* No merge update reaches an updatable: reported. */
    virtual void zt_applyMergeUpdate(_ztMergeUp &rec);
    /* Whether changes are recorded as updates: 1. */
    virtual int zt_needsUpdate();
    /* Whether other buffers hold clones of the object: 1. */
    virtual int zt_isBufferCloned();
    /* Enters (1) or removes the object in its kind's list of `buffer`;
     * nothing here. */
    virtual void zt_updateBufferList(ztBuffer *buffer, int add);

protected:
    static ztType *classType;

private:
    friend class ztBuffer;
    int id;
    int deletionQueued;
};

/* The id spaces: the next node id, the next id of the other objects
 * while below 128, and the pools of ids given back. */
extern "C" ZTDLLEXPORT int _ztNodeIdCount;
extern "C" ZTDLLEXPORT int _ztMiscIdCount;
extern ZTDLLEXPORT _ztIntList &_ztFreeNodeIdList;
extern ZTDLLEXPORT _ztIntList &_ztFreeMiscIdList;

#else
typedef struct ztUpdatable ztUpdatable;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* The id of an updatable's copy in the current buffer; -1 for NULL, for
 * a pointer that is no memory block (with a Debug notice) and for any
 * other block. */
extern ZTDLLEXPORT int ztGetId(const void *obj);
/* Copies src into dst where their classes allow it: 1 for the same
 * address, else the copy's answer; -1 when refused. Blocks that are not
 * updatables copy as memory blocks; of the updatables, a channel copies
 * its view frustum into a frustum, frame statistics their current
 * statistics into a ztStats and a LOD state into a LOD state. */
extern ZTDLLEXPORT int ztCopy(void *dst, const void *src);

ZT_EXTERN_C_END

#endif /* ZT_UPDATABLE_H */
