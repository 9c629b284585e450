// Deferred deletion: deletion requests, delete records and the
// destruction of due objects. A scene-graph object may still be drawn by
// a stage a frame or two behind the application, so its deletion is
// recorded with the application frame and carried out once every pipe
// has drawn a later one.
#include <ztBuffer.h>
#include <ztNotify.h>
#include <ztUpdatable.h>

#include "runtime/deletion.h"
#include "runtime/ids.h"
#include "runtime/process.h"
#include "libqv/runtime/heldback.h"

#include <stdlib.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// Warnings for pointers that are no memory block: -1 until the first
// such pointer, then whether ZTMEMDEBUG was set at that moment.
int memDebug = -1;

void notABlock(const char *op, const void *p)
{
    if (memDebug < 0)
        memDebug = getenv("ZTMEMDEBUG") != NULL;
    if (memDebug)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztBuffer::%s() %p is not a ztMemory*.", op, p);
}

bool isUpdatable(const ztMemory *mem)
{
    return mem->isOfType(ztUpdatable::getClassType()) != 0;
}

// What a raw block holds, which may be a buffer (buffers live in raw
// blocks); NULL for any other block.
const void *rawData(const ztMemory *mem)
{
    return mem->getType() == ztMemory::getClassType() ? mem->getData() : NULL;
}

// The user buffer whose block is mem, if it is one: the registered
// buffers are the only ztBuffers a caller can hand to deletion.
ztBuffer *userBuffer(const ztMemory *mem)
{
    const void *data = rawData(mem);
    if (_ztAppBuffer == NULL || data == NULL)
        return NULL;
    std::lock_guard<std::mutex> guard(_ztAppBuffer->bufferListLock);
    const int i = _ztAppBuffer->registeredBuffers.search((void *)data);
    return i >= 0 ? (ztBuffer *)_ztAppBuffer->registeredBuffers[i] : NULL;
}

// Sets each entry equal to obj to NULL: lists the database stage walks
// drop such entries when they reach them.
void clearEntries(_ztVoidList *list, const void *obj)
{
    if (list == NULL)
        return;
    for (int i = 0; i < list->count; i++)
        if ((*list)[i] == obj)
            (*list)[i] = NULL;
}

// The application buffer lives as long as the process: handing it to
// deletion is refused with a warning.
bool isAppBuffer(const ztMemory *mem)
{
    if (_ztAppBuffer == NULL || rawData(mem) != (const void *)_ztAppBuffer)
        return false;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztBuffer::zt_deleteMem() Cannot delete the APP buffer.");
    return true;
}

// The objects a pass of the frame loop holds until it ends, in the order
// they came, each once.
struct Held {
    std::vector<ztMemory *> order;
    std::unordered_set<ztMemory *> seen;
};

Held &held()
{
    static Held h;
    return h;
}

} // namespace

int ztBuffer::checkDelete(void *obj)
{
    if (obj == NULL)
        return 0;
    ztMemory *mem = ztMemory::getMemory(obj);
    if (mem == NULL) {
        notABlock("checkDelete", obj);
        return -1;
    }
    if (mem->getRef() > 0 || isAppBuffer(mem))
        return 0;
    zt_deleteMem(mem);
    return 1;
}

int ztBuffer::unrefDelete(void *obj)
{
    if (obj == NULL)
        return 0;
    ztMemory *mem = ztMemory::getMemory(obj);
    if (mem == NULL) {
        notABlock("unrefDelete", obj);
        return 0;
    }
    if (isAppBuffer(mem) || mem->unrefGetRef() > 0)
        return 0;
    zt_deleteMem(mem);
    return 1;
}

void ztBuffer::zt_deleteMem(ztMemory *mem)
{
    if (isUpdatable(mem)) {
        mem->checkDelete();
        return;
    }
    // A user buffer's block holds the buffer: its destructor must run.
    if (ztBuffer *buffer = userBuffer(mem)) {
        delete buffer;
        return;
    }
    if (_ztCurrentBuffer && mem->getArena() != NULL)
        _ztCurrentBuffer->zt_addDeletionUpdate(mem);
    else
        mem->destroy();
}

void ztBuffer::zt_addDeletionUpdate(ztMemory *mem)
{
    if (isUpdatable(mem)) {
        ztUpdatable *obj = static_cast<ztUpdatable *>(mem);
        // A second request makes no second record: the object goes once.
        if (obj->zt_isDeletionQueued())
            return;
        zt::leaveBufferLists(obj);
        obj->zt_setDeletionQueued(1);
    } else {
        if (!create) {
            mem->destroy();
            return;
        }
        for (int i = 0; i < deleteList.count; i++)
            if (deleteList[i].object == mem)
                return;
    }
    deleteList.append({mem, _ztGetAppFrameCount(), -1});
}

void ztBuffer::zt_destroyMem(ztMemory *mem)
{
    if (!isUpdatable(mem)) {
        mem->destroy();
        return;
    }
    ztUpdatable *obj = static_cast<ztUpdatable *>(mem);
    const int id = obj->zt_getztId();
    if (obj->zt_isBufferCloned()) {
        for (int i = 0; _ztBufferList && i < _ztBufferList->count; i++) {
            ztBuffer *client = (ztBuffer *)(*_ztBufferList)[i];
            ztUpdatable *copy = _ztIdLookup(client, id);
            if (copy == NULL || copy == obj)
                continue;
            // The copies share the application object's user data, which
            // must survive them.
            if (copy->getUserData() != NULL)
                copy->ztObject::setUserData(0, NULL);
            client->zt_destroyUpdatable(copy, 0);
        }
    }
    // The application buffer's copy; an object that never reached it (its
    // user buffer gone before a merge) is destroyed all the same.
    ztUpdatable *app = _ztIdLookup(_ztAppBuffer, id);
    if (app == NULL)
        app = obj;
    if (_ztAppBuffer)
        _ztAppBuffer->zt_destroyUpdatable(app, 1);
    else
        zt::destroyWithId(app);
}

void zt::leaveBufferLists(ztUpdatable *obj)
{
    forEachBuffer([obj](ztBuffer *b) { obj->zt_updateBufferList(b, 0); });
    for (int i = 0; _ztBufferList && i < _ztBufferList->count; i++)
        obj->zt_updateBufferList((ztBuffer *)(*_ztBufferList)[i], 0);
}

void zt::queueDeletion(ztMemory *obj)
{
    ztBuffer *buffer = _ztCurrentBuffer ? _ztCurrentBuffer : _ztAppBuffer;
    if (buffer)
        buffer->zt_addDeletionUpdate(obj);
    else
        ztBuffer::zt_destroyMem(obj);
}

void zt::destroyDeleted(ztMemory *obj)
{
    const bool updatable = isUpdatable(obj);
    if (updatable)
        static_cast<ztUpdatable *>(obj)->zt_setDeletionQueued(0);
    if (obj->getRef() > 0)
        return;
    ztBuffer::zt_destroyMem(obj);
}

void zt::dropDeletionRequests(const ztUpdatable *obj)
{
    const Runtime &rt = runtime;
    clearEntries(rt.asyncDeleteList, obj);
    clearEntries(rt.deleteList, obj);
    if (!obj->zt_isDeletionQueued())
        return;
    // Held by a pass of the frame loop: its entry is cleared.
    Held &h = held();
    if (h.seen.erase(const_cast<ztUpdatable *>(obj)) > 0)
        *std::find(h.order.begin(), h.order.end(), obj) = NULL;
    forEachBuffer([obj](ztBuffer *b) {
        for (int i = 0; i < b->deleteList.count; i++)
            if (b->deleteList[i].object == obj)
                b->deleteList[i].object = NULL;
    });
}

/* ---------------- deletions inside a pass of the frame loop ---------------- */

namespace {

int frameScopes = 0;

int holdUntilTheScopeEnds(ztMemory *obj)
{
    Held &h = held();
    if (h.seen.insert(obj).second)
        h.order.push_back(obj);
    return 1;
}

} // namespace

zt::FrameScope::FrameScope()
{
    if (frameScopes++ == 0)
        _qvHoldDestruction = holdUntilTheScopeEnds;
}

zt::FrameScope::~FrameScope()
{
    if (--frameScopes > 0)
        return;
    _qvHoldDestruction = NULL;
    // A held object destroyed by another's destruction leaves its entry
    // cleared.
    Held &h = held();
    for (size_t i = 0; i < h.order.size(); i++) {
        ztMemory *obj = h.order[i];
        if (obj == NULL)
            continue;
        h.seen.erase(obj);
        if (isUpdatable(obj))
            static_cast<ztUpdatable *>(obj)->zt_setDeletionQueued(0);
        if (obj->getRef() <= 0)
            ztBuffer::zt_deleteMem(obj);
    }
    h.order.clear();
    h.seen.clear();
}

bool zt::holdUntilThePassEnds(ztUpdatable *obj)
{
    if (!qvDestructionHeld(obj))
        return false;
    obj->zt_setDeletionQueued(1);
    return true;
}

extern "C" void _ztDBaseDeletions(void)
{
    zt::Runtime &rt = zt::runtime;
    ztBuffer *app = _ztAppBuffer;
    if (app == NULL)
        return;
    const zt::AppBufferCurrent current;

    // Objects given to ztAsyncDelete are handed to deletion once nothing
    // references them; the referenced wait for a later frame.
    {
        std::lock_guard<std::mutex> guard(rt.asyncDeleteLock);
        rt.deleteList->append(*rt.asyncDeleteList);
        rt.asyncDeleteList->count = 0;
    }
    _ztVoidList &pending = *rt.deleteList;
    for (int i = 0; i < pending.count;) {
        void *entry = pending[i];
        // A destruction may clear entries (this one too): what is NULL
        // afterwards is gone.
        if (entry == NULL || ztBuffer::checkDelete(entry) != 0 || pending[i] == NULL)
            pending.removeIndex(i);
        else
            i++;
    }

    // A record dies at the first stage that finds its pipe bits already
    // clear; a pipe's bit clears once it has drawn a frame after the
    // record's.
    const int pipes = rt.pipes ? rt.pipes->count : 0;
    const int allPipes = pipes >= 31 ? -1 : (1 << pipes) - 1;
    for (int i = 0; i < app->deleteList.count;) {
        _ztDelUp &r = app->deleteList[i];
        r.pipeMask &= allPipes;
        if (r.pipeMask == 0 || r.object == NULL) {
            ztMemory *obj = r.object;
            app->deleteList.removeIndex(i);
            if (obj)
                zt::destroyDeleted(obj);
            continue;
        }
        for (int p = 0; p < pipes && p < (int)rt.lastPipeFrame.size(); p++)
            if (r.frame < rt.lastPipeFrame[(size_t)p])
                r.pipeMask &= ~(1 << p);
        i++;
    }
}

extern "C" int ztDelete(void *obj) { return ztBuffer::checkDelete(obj); }

extern "C" int ztUnrefDelete(void *obj) { return ztBuffer::unrefDelete(obj); }
