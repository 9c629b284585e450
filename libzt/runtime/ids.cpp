// Ids of updatable objects: the two id spaces with their pools of ids
// given back, and the buffer operations that assign, free and resolve
// them.
#include <ztBuffer.h>
#include <ztNotify.h>
#include <ztUpdatable.h>

#include "runtime/classes.h"
#include "runtime/deletion.h"
#include "runtime/ids.h"
#include "runtime/merge.h"

#include <mutex>

int _ztNodeIdCount = 128;
int _ztMiscIdCount = 0;
// Made once and never released, so that an object destroyed at any time,
// even while the process exits, can give its id back.
_ztIntList &_ztFreeNodeIdList = *new _ztIntList(1);
_ztIntList &_ztFreeMiscIdList = *new _ztIntList(1);

namespace {

// Node ids and, once 0 to 127 are used up, every other id come from here.
constexpr int firstNodeId = 128;

// The node counter's next id, never the deleted stamp.
int nextNodeId()
{
    if (_ztNodeIdCount == ZT_DELETED_ID)
        _ztNodeIdCount = ZT_DELETED_ID + 1;
    int id = _ztNodeIdCount;
    _ztNodeIdCount = (int)((unsigned int)id + 1u);
    return id;
}

int popLast(_ztIntList &pool) { return pool.elements[--pool.count]; }

bool isNode(const ztMemory *obj) { return obj->isOfType(_ztClassType(ZT_CLASS_NODE)) != 0; }

} // namespace

std::mutex &zt::globalLock()
{
    static std::mutex lock;
    return lock;
}

int zt::takeId(int node)
{
    std::lock_guard<std::mutex> guard(globalLock());
    if (node)
        return _ztFreeNodeIdList.count > 0 ? popLast(_ztFreeNodeIdList) : nextNodeId();
    if (_ztFreeMiscIdList.count > 0)
        return popLast(_ztFreeMiscIdList);
    if (_ztMiscIdCount < firstNodeId)
        return _ztMiscIdCount++;
    _ztMiscIdCount = nextNodeId();
    return _ztMiscIdCount;
}

void zt::forget(const ztUpdatable *obj)
{
    const int id = obj->zt_getztId();
    forEachBuffer([obj, id](ztBuffer *b) {
        std::lock_guard<std::mutex> guard(b->idTableLock);
        if ((unsigned int)id < (unsigned int)b->idTable.count && b->idTable[id] == obj)
            b->idTable[id] = NULL;
    });
    dropMergeRecords(obj);
    dropDeletionRequests(obj);
}

ztUpdatable *zt::findAnywhere(int id)
{
    ztUpdatable *found = NULL;
    forEachBuffer([id, &found](ztBuffer *b) {
        if (found == NULL)
            found = _ztIdLookup(b, id);
    });
    return found;
}

zt::AppBufferCurrent::AppBufferCurrent() : previous(_ztCurrentBuffer)
{
    if (_ztAppBuffer)
        _ztCurrentBuffer = _ztAppBuffer;
}

zt::AppBufferCurrent::~AppBufferCurrent() { _ztCurrentBuffer = previous; }

void zt::destroyWithId(ztUpdatable *obj)
{
    const int id = obj->zt_getztId();
    const bool node = isNode(obj);
    obj->destroy();
    std::lock_guard<std::mutex> guard(globalLock());
    (node ? _ztFreeNodeIdList : _ztFreeMiscIdList).append(id);
}

void ztBuffer::zt_newUpdatable(ztUpdatable *obj, int node)
{
    if (!create)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "Cannot create objects in this buffer.\n");
    obj->id = zt::takeId(node);
    zt_setId(obj->id, obj);
    newIdList.append(obj->id);
}

void ztBuffer::zt_destroyUpdatable(ztUpdatable *obj, int free)
{
    const int id = obj->id;
    if (free)
        zt::destroyWithId(obj);
    else
        obj->destroy();
    std::lock_guard<std::mutex> guard(idTableLock);
    if ((unsigned int)id < (unsigned int)idTable.count)
        idTable[id] = NULL;
}

// Whether obj is a live updatable; asks the block's header only once
// getMemory, which knows live blocks alone, has found it: a destroyed
// object's memory may already be freed.
static bool live(const ztUpdatable *obj)
{
    if (ztMemory::getMemory(obj) == obj && obj->isOfType(ztUpdatable::getClassType()))
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "Attempt to access deleted object.");
    return false;
}

ztUpdatable *ztBuffer::zt_indexUpdatable(const ztUpdatable *obj) const
{
    if (obj == NULL || !live(obj))
        return NULL;
    ztUpdatable *copy = _ztIdLookup(this, obj->id);
    if (copy == NULL && this != _ztAppBuffer)
        copy = _ztIdLookup(_ztAppBuffer, obj->id);
    return copy;
}

ztUpdatable *zt_indexUpdatable(const ztBuffer *buffer, const ztUpdatable *obj)
{
    if (buffer == NULL)
        buffer = _ztAppBuffer;
    if (buffer)
        return buffer->zt_indexUpdatable(obj);
    if (obj)
        live(obj);
    return NULL;
}
