// What a pipe needs of the objects it lists, gathered in one place so
// that the pipe-window and multiprocess clip-texture classes can come
// later without the pipe naming them: each class fills its entries when
// it loads. A NULL entry does nothing (answers -1, NULL or 0): until its
// class exists no such object can be in a pipe's lists.
//
// The classes a pipe lists (pipe windows, channels, multiprocess clip
// textures) derive from ztUpdatable alone, so an object of them and its
// updatable part share one address; zt_element and zt_updatable convert
// between the two where the class is not known here.
#ifndef ZT_PIPE_HOOKS_H
#define ZT_PIPE_HOOKS_H

#include <ztIdList.h>
#include <ztPipe.h>

struct ztPipeHooks {
    // ---- pipe windows ----
    // Tells a pipe window its position in its pipe's list.
    void (*setPipeIndex)(ztUpdatable *pwin, int index);
    // The screen of the window a pipe window draws into (-1: none yet).
    int (*windowScreen)(ztUpdatable *pwin);
    // Binds (1) or unbinds (0) a pipe window's video channels.
    void (*bindPVChans)(ztUpdatable *pwin, int bind);
    // Makes the pipe's default pipe window: full-screen on the pipe's
    // screen, named "Ondra Zentro", holding every channel of the pipe.
    void (*fullScreen)(ztPipe *pipe);

    // ---- multiprocess clip textures ----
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
