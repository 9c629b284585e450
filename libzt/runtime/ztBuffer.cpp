// Buffers: construction, the id table, scope, selection, the per-kind
// lists and the preparation of new objects.
#include <ztBuffer.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztUpdatable.h>
#include <ztUpdateList.h>
#include <ztUpdateQueue.h>

#include "nodes/walk.h"
#include "runtime/classes.h"
#include "runtime/deletion.h"
#include "runtime/merge.h"

ztBuffer *_ztAppBuffer = NULL;
// Set by select(). When the selected buffer is destroyed, the destructor puts the application
// buffer back in its place.
ztBuffer *_ztCurrentBuffer = NULL;
_ztVoidList *_ztBufferList = NULL;
int _ztUpdateListSize = 1021;
_ztNodePrepareFuncType _ztNodePrepareFunc = NULL;

namespace {

constexpr int idTableSize = 1024;
constexpr int createListSize = 128;
constexpr int mergeListSize = 16;

} // namespace

// Because this is noexcept, a NULL result makes the new expression skip the constructor and yield
// NULL. Creating a buffer too early therefore gives the caller NULL, not a half-built object.
void *ztBuffer::operator new(size_t size) noexcept
{
    if (!_ztConfiged) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "Cannot create ztBuffer before ztConfig.");
        return NULL;
    }
    return operator new(size, _ztSharedArena);
}

void *ztBuffer::operator new(size_t size, void *arena) noexcept
{
    return ztMemory::malloc((unsigned int)size, arena);
}

void ztBuffer::operator delete(void *p) { ztMemory::free(p); }

// The partner of the arena form of new: the language calls it when a constructor throws after that
// form has allocated.
void ztBuffer::operator delete(void *p, void *) { ztMemory::free(p); }

ztBuffer::ztBuffer()
    : idTable(idTableSize), newIdList(1), deleteList(1), registeredBuffers(1),
      needsUpdateList(32), registeredSnapshot(1)
{
    // One client for each buffer in _ztBufferList at this moment; with no list there are no
    // clients, and so no update queue.
    zt_construct(NULL, _ztBufferList ? _ztBufferList->count : 0, 1);
    if (_ztAppBuffer) {
        std::lock_guard<std::mutex> guard(_ztAppBuffer->bufferListLock);
        _ztAppBuffer->registeredBuffers.append(this);
    }
}

// The two unnamed arguments have no effect. A buffer made this way is not entered in the
// application buffer's registeredBuffers.
ztBuffer::ztBuffer(ztBuffer *parentBuffer, int clients, int, int createFlag)
    : idTable(idTableSize), newIdList(1), deleteList(1), registeredBuffers(1),
      needsUpdateList(32), registeredSnapshot(1)
{
    zt_construct(parentBuffer, clients, createFlag);
}

void ztBuffer::zt_construct(ztBuffer *parentBuffer, int clients, int createFlag)
{
    create = createFlag;
    parent = parentBuffer;
    clientIndex = -1;
    cycleBufferIndex = 0;
    clientCount = clients;
    nextClientSlot = 0;
    mergeUpdateList = NULL;
    updateQueue = NULL;
    mergeRequest = 0;
    if (clientCount > 0) {
        // Opened for updates at once, so that objects can be queued from the start. It is taken
        // down through its own destroy(), unlike the lists, which the destructor deletes.
        updateQueue = new ((void *)NULL) ztUpdateQueue(clientCount);
        updateQueue->startUpdate();
    }
    // A buffer with a parent gets its place there and no merge list of its own, even when it may
    // create objects.
    if (parent)
        clientIndex = parent->zt_attachBuffer(this);
    else if (create)
        mergeUpdateList = new _ztMergeUpdateList(mergeListSize);
    sceneList = create ? new _ztSceneList(2) : NULL;
    lsourceList = create ? new _ztLSourceList(2) : NULL;
    sequenceList = create ? new _ztSequenceList(8) : NULL;
    // The id is the index, so the table has no used length of its own: its count is kept equal to
    // its capacity, here and after it grows in zt_setId().
    idTable.count = idTable.capacity;
    if (create) {
        deleteList.setSize(createListSize);
        newIdList.setSize(createListSize);
    }
}

ztBuffer::~ztBuffer()
{
    if (_ztAppBuffer && _ztAppBuffer != this) {
        std::lock_guard<std::mutex> guard(_ztAppBuffer->bufferListLock);
        _ztAppBuffer->registeredBuffers.remove(this);
    }
    // The application pointer is cleared before the current one is reset. If this buffer is both,
    // the current pointer becomes NULL instead of pointing at a destroyed buffer.
    if (_ztAppBuffer == this)
        _ztAppBuffer = NULL;
    if (_ztCurrentBuffer == this)
        _ztCurrentBuffer = _ztAppBuffer;
    // What waits here for this buffer's merge is given up; the deletions
    // it recorded still happen, in the application buffer.
    zt::releaseMergeRecords(this);
    if (_ztAppBuffer && _ztAppBuffer != this) {
        _ztAppBuffer->deleteList.append(deleteList);
        // The records now belong to the application buffer's list, so they are dropped here.
        deleteList.count = 0;
    }
    if (updateQueue)
        updateQueue->destroy();
    delete mergeUpdateList;
    delete sequenceList;
    delete sceneList;
    delete lsourceList;
}

int ztBuffer::zt_attachBuffer(ztBuffer *client)
{
    // Each client reserves one slot for itself and one for each of its own clients. If the first
    // has 2 clients and the second none, they get indexes 0 and 3, and the next free slot is 4.
    int index = nextClientSlot;
    nextClientSlot += client->clientCount + 1;
    return index;
}

void ztBuffer::zt_setId(int id, ztUpdatable *obj)
{
    if (id < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztBuffer::zt_setId() Bad id %d.", id);
        return;
    }
    // An id within the table is written in place without the lock, which is kept for growth. With
    // a capacity of 1024, id 1023 is stored here and id 1024 goes on to the locked part.
    if (id < idTable.capacity) {
        idTable[id] = obj;
        return;
    }
    std::lock_guard<std::mutex> guard(idTableLock);
    idTable.set(id, obj);
    idTable.count = idTable.capacity;
}

void ztBuffer::setScope(ztObject *obj, int inScope)
{
    // Anything that is not an updatable, or that getMemory() does not give back as itself, is
    // ignored without a warning. The type test is what makes the cast below valid.
    if (obj == NULL || ztMemory::getMemory(obj) != obj ||
        !obj->isOfType(ztUpdatable::getClassType()))
        return;
    ztUpdatable *upd = static_cast<ztUpdatable *>(obj);
    int id = upd->zt_getztId();
    // Read before the table changes. The object's buffer list is touched just when membership
    // really changes, so putting an object in scope twice counts once.
    bool held = _ztIdLookup(this, id) != NULL;
    if (inScope) {
        if (!held)
            upd->zt_updateBufferList(this, 1);
        zt_setId(id, upd);
    } else {
        if (held)
            upd->zt_updateBufferList(this, 0);
        zt_setId(id, NULL);
    }
}

int ztBuffer::getScope(const ztObject *obj) const
{
    if (obj == NULL || ztMemory::getMemory(obj) != obj ||
        !obj->isOfType(ztUpdatable::getClassType()))
        return 0;
    // Asks whether the id has an entry and compares no pointers, so a clone entered under the same
    // id counts as well.
    return _ztIdLookup(this, static_cast<const ztUpdatable *>(obj)->zt_getztId()) != NULL;
}

void ztBuffer::select() { _ztCurrentBuffer = this; }

// Works in three passes: settle the deletions that need not wait, prepare the new nodes, then hand
// the new objects to the clients.
void ztBuffer::zt_prepareNewUpdatables(int keep)
{
    // With no new objects the deletions are not looked at either; they stay listed.
    if (newIdList.count == 0)
        return;
    // Deleted objects that exist nowhere else go at once; the others wait
    // for the database stage.
    for (int i = 0; i < deleteList.count;) {
        ztMemory *obj = deleteList[i].object;
        bool now = obj == NULL;
        if (obj && obj->isOfType(ztUpdatable::getClassType())) {
            ztUpdatable *upd = static_cast<ztUpdatable *>(obj);
            now = !upd->zt_isBufferCloned() && !upd->zt_needsUpdate();
        } else if (obj) {
            // Objects that are not updatables go at once if they have no arena; the others stay in
            // the list.
            now = obj->getArena() == NULL;
        }
        if (!now) {
            i++;
            continue;
        }
        // The index is not advanced after a removal, because another entry now sits at this place.
        // An entry without an object is simply taken out.
        deleteList.removeIndex(i);
        if (obj)
            zt::destroyDeleted(obj);
    }
    // Comes before the hand-over below, so that the clones made there are copies of prepared
    // nodes. Ids that no longer lead to an object are passed over.
    if (_ztNodePrepareFunc) {
        const zt::WalkPass pass;
        ztType *nodeType = _ztClassType(ZT_CLASS_NODE);
        for (int i = 0; i < newIdList.count; i++) {
            ztUpdatable *obj = _ztIdLookup(this, newIdList[i]);
            if (obj && obj->isOfType(nodeType))
                _ztNodePrepareFunc(obj);
        }
    }
    for (int i = 0; i < newIdList.count;) {
        ztUpdatable *obj = _ztIdLookup(this, newIdList[i]);
        // An id leaves the list once its object has been handed over. If the lookup finds nothing
        // or the hand-over returns 0, the id stays, and keep decides below whether it survives.
        if (obj && zt_bufferCloneUpdatable(obj, obj->zt_isBufferCloned() ? 1 : 0))
            newIdList.removeIndex(i);
        else
            i++;
    }
    // With keep set, the remaining ids are tried again on the next call; otherwise they are
    // forgotten here.
    if (!keep)
        newIdList.count = 0;
}

// With clone set each client gets a copy of its own, otherwise all share obj itself; either way
// the entry goes under the same id. The result says whether the object has reached the application
// buffer's table.
int ztBuffer::zt_bufferCloneUpdatable(ztUpdatable *obj, int clone)
{
    const int id = obj->zt_getztId();
    for (int c = 0; c < clientCount; c++) {
        // There may be fewer buffers in the list than this buffer has client places.
        if (_ztBufferList == NULL || c >= _ztBufferList->count)
            break;
        ztBuffer *client = (ztBuffer *)(*_ztBufferList)[c];
        ztUpdatable *copy = client == NULL ? NULL : clone ? obj->zt_bufferClone(NULL) : obj;
        if (copy == NULL)
            continue;
        // The lock starts out open and is taken when a user buffer does the work; the application
        // buffer writes to its clients' tables without it.
        std::unique_lock<std::mutex> lock(client->idTableLock, std::defer_lock);
        if (this != _ztAppBuffer)
            lock.lock();
        if (id < client->idTable.capacity) {
            client->idTable[id] = copy;
            continue;
        }
        // The client's table grows when it takes the list.
        if (lock.owns_lock())
            lock.unlock();
        if (updateQueue)
            if (_ztUpdateList *list = updateQueue->getCurrentUpdateList())
                list->addNew(c, copy);
    }
    // From a user buffer the object also moves into the application
    // buffer, while its id fits that table (else the merge enters it).
    if (this == _ztAppBuffer)
        return 1;
    if (_ztAppBuffer == NULL)
        return 0;
    std::lock_guard<std::mutex> guard(_ztAppBuffer->idTableLock);
    // Returning 0 makes the caller keep the id in its new list, and the object stays in this
    // buffer's table.
    if (id >= _ztAppBuffer->idTable.capacity)
        return 0;
    _ztAppBuffer->idTable[id] = obj;
    // The entry is cleared just if it is still this object. The move is written straight into both
    // tables, without the buffer-list update that setScope() makes.
    if (_ztIdLookup(this, id) == obj)
        idTable[id] = NULL;
    return 1;
}

// Records the id, not the pointer, so an object that has left the table by the time
// zt_prepareNewUpdatables() runs is found missing, not followed through a stale pointer.
void ztBuffer::zt_requestBufferClone(ztUpdatable *obj) { newIdList.append(obj->zt_getztId()); }

void ztBuffer::zt_propagateUpdates(ztBuffer *, int)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Called zt_propagateUpdates\n");
}

void ztBuffer::zt_quorbize() { ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Called zt_quorbize\n"); }
