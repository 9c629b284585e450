// What a pipe needs of the multiprocess clip textures it lists, gathered
// in one place so that their class can come later without the pipe
// naming it: the class fills its entries when it loads. A NULL entry does
// nothing (answers -1, NULL or 0): until the class exists no such object
// can be in a list.
//
// The classes a pipe lists derive from ztUpdatable alone, so an object of
// them and its updatable part share one address; zt_element and
// zt_updatable convert between the two where the class is not known
// here.
#ifndef ZT_PIPE_HOOKS_H
#define ZT_PIPE_HOOKS_H

#include <ztClipTexture.h>
#include <ztIdList.h>
#include <ztPipe.h>

struct ztPipeHooks {
    // The pipe a texture is attached to (NULL: none), and setting it.
    ztPipe *(*mpctPipe)(ztUpdatable *mpct);
    void (*mpctSetPipe)(ztUpdatable *mpct, ztPipe *pipe);
    // The ids of a texture's slaves (NULL: none).
    const _ztMPClipTextureList *(*mpctSlaves)(ztUpdatable *mpct);
    // A new multiprocess clip texture with a new clip texture, slave of
    // `master`.
    ztUpdatable *(*mpctNewSlave)(ztUpdatable *master);
    // A texture's own load time (negative: unset) and load-time fraction.
    void (*mpctLoadTimes)(ztUpdatable *mpct, float *own, float *fraction);
    // Gives a texture the load time it applies.
    void (*mpctSetCurLoadTime)(ztUpdatable *mpct, float t);
    // Pushes a texture's changed settings into its clip texture.
    void (*mpctApply)(ztUpdatable *mpct);
    // The texture's clip texture (NULL: none).
    ztClipTexture *(*mpctClipTexture)(ztUpdatable *mpct);
};
extern "C" ZTDLLEXPORT ztPipeHooks _ztPipeHooks;

template <class T>
inline T *zt_element(ztUpdatable *obj)
{
    return reinterpret_cast<T *>(obj);
}

template <class T>
inline ztUpdatable *zt_updatable(T *obj)
{
    return reinterpret_cast<ztUpdatable *>(obj);
}

template <class T>
inline const ztUpdatable *zt_updatable(const T *obj)
{
    return reinterpret_cast<const ztUpdatable *>(obj);
}

#endif
