// Updatable objects: allocation, construction, the deleted stamp, user
// data and the base updates.
#include <ztUpdatable.h>
#include <ztBuffer.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztProcess.h>
#include <ztUpdateList.h>
#include <ztUpdateQueue.h>

#include "runtime/classes.h"
#include "runtime/deletion.h"
#include "runtime/ids.h"

#include <unistd.h>

ztType *ztUpdatable::classType = NULL;

void ztUpdatable::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _ztClassType(ZT_CLASS_UPDATABLE);
}

ZT_CLASS_INIT(ZT_CLASS_UPDATABLE, ztUpdatable::init)

void *ztUpdatable::operator new(size_t size) noexcept
{
    if (!_ztConfiged) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "Cannot create libzt object before ztConfig.");
        return NULL;
    }
    return ztObject::operator new(size, _ztSharedArena);
}

void *ztUpdatable::operator new(size_t size, void *arena) noexcept
{
    return ztObject::operator new(size, arena);
}

void ztUpdatable::operator delete(void *block) { ztObject::operator delete(block); }

void ztUpdatable::operator delete(void *block, void *arena)
{
    ztObject::operator delete(block, arena);
}

namespace {

void stamp(ztUpdatable *obj)
{
    if (ztUpdatable::getClassType() == NULL)
        ztUpdatable::init();
    obj->setType(ztUpdatable::getClassType());
}

} // namespace

ztUpdatable::ztUpdatable(ztBuffer *buffer) : id(-1), deletionQueued(0)
{
    stamp(this);
    if (buffer)
        buffer->zt_newUpdatable(this, 0);
    else
        id = zt::takeId(0);
}

ztUpdatable::ztUpdatable(ztBuffer *buffer, int) : id(-1), deletionQueued(0)
{
    stamp(this);
    if (buffer)
        buffer->zt_newUpdatable(this, 1);
    else
        id = zt::takeId(1);
}

ztUpdatable::ztUpdatable(const ztUpdatable *src, ztBuffer *buffer)
    : id(src->id), deletionQueued(0)
{
    stamp(this);
    if (buffer)
        buffer->zt_setId(id, this);
    zt_copy(src);
}

ztUpdatable::~ztUpdatable()
{
    zt::forget(this);
    id = ZT_DELETED_ID;
}

void ztUpdatable::zt_copy(const ztUpdatable *src) { parentCopy(src, 0); }

void ztUpdatable::zt_addUpdate(int code)
{
    // An update is written only to the update queue of a buffer that feeds
    // client buffers (in one process none does: no other copy exists).
    ztBuffer *buffer = _ztCurrentBuffer;
    if (buffer == NULL || buffer->clientCount == 0 || !zt_needsUpdate())
        return;
    if (_ztAppPID != 0 && (int)getpid() != _ztAppPID) {
        const char *process = ztGetPIDName((int)getpid());
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_INTERNAL,
                 "ztUpdatable::zt_addUpdate not called from APP process=%s,Updatable=%s",
                 process ? process : "(unknown)", getTypeName());
        return;
    }
    if (buffer->updateQueue)
        if (_ztUpdateList *list = buffer->updateQueue->getCurrentUpdateList())
            list->append(id, code);
}

int ztUpdatable::checkDelete()
{
    if (getRef() > 0)
        return 0;
    // Deleted while the frame loop runs, the object stays until the pass
    // is over: the loop may still be walking it.
    if (zt_isDeletionQueued() || zt::holdUntilThePassEnds(this))
        return 1;
    // Destroyed at once: its id leaves the lists it entered when made.
    zt::leaveBufferLists(this);
    zt::destroyWithId(this);
    return 1;
}

int ztUpdatable::unrefDelete()
{
    if (unrefGetRef() > 0)
        return 0;
    return checkDelete();
}

int ztUpdatable::setUserData(int slot, void *data)
{
    int stored = ztObject::setUserData(slot, data);
    zt_addUpdate(ZT_UPDATE_USER_DATA);
    return stored;
}

int ztUpdatable::setUserData(void *data) { return setUserData(0, data); }

void ztUpdatable::zt_copyToDraw(const ztUpdatable *) {}

void ztUpdatable::zt_applyUpdate(const ztUpdatable *src, int code)
{
    if (code == ZT_UPDATE_USER_DATA) {
        qv_copyUserDatas(src, 1);
        return;
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
             "Attempt to apply unknown ztUpdatable update %d to object of type %s whose id "
             "is %d.",
             code, src->getTypeName(), src->id);
}

void ztUpdatable::zt_applyMergeUpdate(_ztMergeUp &rec)
{
    // The record's object may be any block, or already gone: its class and
    // id are asked of a live block only.
    ztMemory *block = ztMemory::getMemory(rec.object);
    const char *name = block ? block->getTypeName() : NULL;
    int objId = -1;
    if (block && block->isOfType(classType))
        objId = static_cast<ztUpdatable *>(block)->id;
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
             "zt_applyMergeUpdate() Attempt to apply unknown ztUpdatable merge update %d to "
             "object of type %s whose id is %d.",
             rec.code, name ? name : "(unknown)", objId);
}

int ztUpdatable::zt_needsUpdate() { return 1; }

int ztUpdatable::zt_isBufferCloned() { return 1; }

void ztUpdatable::zt_updateBufferList(ztBuffer *, int) {}
