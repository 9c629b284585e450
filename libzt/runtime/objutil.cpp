// General object functions: an object's id, asynchronous deletion, copies
// between objects of related classes, and the arena-exercise settings.
#include <ztBuffer.h>
#include <ztChannel.h>
#include <ztFrameStats.h>
#include <ztFrustum.h>
#include <ztInit.h>
#include <ztLODState.h>
#include <ztNotify.h>
#include <ztProcess.h>
#include <ztUpdatable.h>

#include "runtime/process.h"

#include <dlfcn.h>

namespace {

// Whether p lies in the loaded image of the program or of a library (its
// static data): such pointers are refused without a message.
bool inStaticImage(const void *p)
{
    // dladdr answers nonzero when the address lies within a loaded object, and 0 for heap or arena
    // memory.
    Dl_info info;
    return dladdr(p, &info) != 0;
}

const char *typeName(const ztMemory *mem) { return mem ? mem->getTypeName() : "unknown"; }

} // namespace

extern "C" int ztGetId(const void *obj)
{
    if (obj == NULL)
        return -1;
    ztMemory *mem = ztMemory::getMemory(obj);
    if (mem == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "ztGetId() %p Unknown type.", obj);
        return -1;
    }
    // Only updatables have an id; other ztMemory objects answer -1 without a message.
    if (!mem->isOfType(ztUpdatable::getClassType()))
        return -1;
    // The id is read from the copy found through the current buffer, not directly from obj, so the
    // answer depends on which buffer is current.
    const ztUpdatable *copy =
        zt_indexUpdatable(_ztCurrentBuffer, static_cast<const ztUpdatable *>(mem));
    return copy ? copy->zt_getztId() : -1;
}

extern "C" int ztAsyncDelete(void *obj)
{
    if (obj == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "ztAsyncDelete() NULL pointer.");
        return -1;
    }
    // Tested before getMemory, so that static data is never examined as if it were an allocated
    // block.
    if (inStaticImage(obj))
        return -1;
    ztMemory *mem = ztMemory::getMemory(obj);
    if (mem == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "ztAsyncDelete() %p Unknown type.", obj);
        return -1;
    }
    zt::Runtime &rt = zt::runtime;
    // The lock covers both the making of the list and the append, so two first callers cannot each
    // make a list.
    std::lock_guard<std::mutex> guard(rt.asyncDeleteLock);
    if (rt.asyncDeleteList == NULL)
        rt.asyncDeleteList = new _ztVoidList(1);
    // Only queued here: the object still exists on return. The entry is the ztMemory, not the
    // pointer passed in.
    rt.asyncDeleteList->append(mem);
    return 1;
}

extern "C" int ztCopy(void *dst, const void *src)
{
    // Comes before the NULL checks, so copying NULL to NULL also counts as done.
    if (dst == src)
        return 1;
    if (dst == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "ztCopy() NULL destination memory.");
        return -1;
    }
    if (src == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "ztCopy() NULL source memory.");
        return -1;
    }
    if (inStaticImage(dst) || inStaticImage(src))
        return -1;
    ztMemory *d = ztMemory::getMemory(dst);
    ztMemory *s = ztMemory::getMemory(src);
    ztType *updatable = ztUpdatable::getClassType();
    // The general copy is used only when neither side is an updatable; a mixed pair goes on to the
    // special cases.
    if (d && s && !d->isOfType(updatable) && !s->isOfType(updatable))
        return ztMemory::copy(dst, src);
    // Of the updatables, by the source's own class.
    if (d && s && s->getType() == ztChannel::getClassType() &&
        d->isOfType(ztFrustum::getClassType()))
        return ztMemory::copy(d, static_cast<const ztChannel *>(s)->zt_getViewFrust());
    if (d && s && s->getType() == ztFrameStats::getClassType() &&
        d->isOfType(ztStats::getClassType()))
        return ztMemory::copy(d, static_cast<const ztFrameStats *>(s)->zt_getQVStats());
    if (d && s && s->getType() == ztLODState::getClassType() &&
        d->isOfType(ztLODState::getClassType())) {
        static_cast<ztLODState *>(d)->zt_copy(static_cast<const ztLODState *>(s), 1);
        return 1;
    }
    // Also reached when getMemory found nothing for one side, which typeName then reports as
    // "unknown".
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCopy() Cannot copy type %s to %s\n", typeName(s),
             typeName(d));
    return -1;
}

extern "C" void ztExerciseArena(int mask, int times)
{
    // After configuration the settings are left as they were.
    if (_ztConfiged) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztExerciseArena must be called before ztConfig()");
        return;
    }
    zt::runtime.exerciseArenaMask = mask;
    zt::runtime.exerciseArenaTimes = times;
}
