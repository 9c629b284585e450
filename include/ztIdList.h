/* Id lists: the ids of updatable objects (-1 in an empty slot), resolved
 * on access through the current buffer's id table, so that one list
 * serves every buffer's copy of its owner: a group's children, a node's
 * parents, a pipe's channels, a buffer's scenes.
 *
 * operator[] is the hot path's read and tests nothing: the caller knows
 * the slot is below the count, filled, and its id in the current buffer's
 * table. get and getApp check.
 *
 * C++ only. */
#ifndef ZT_ID_LIST_H
#define ZT_ID_LIST_H

#include <ztSList.h>

#ifdef __cplusplus

class ztBuffer;
class ztUpdatable;
class ztPipe;
class ztPipeWindow;
class ztChannel;
class ztMPClipTexture;
class ztPipeVideoChannel;
class ztScene;
class ztNode;
class ztGroup;
class ztSequence;
class ztLightSource;

ZT_EXTERN_C_BEGIN
extern ZTDLLEXPORT ztBuffer *_ztCurrentBuffer;
extern ZTDLLEXPORT ztBuffer *_ztAppBuffer;
ZT_EXTERN_C_END

/* Entry `id` of a buffer's id table, unchecked, and checked (NULL for a
 * NULL buffer or an id outside the table); defined with ztBuffer. */
inline ztUpdatable *_ztIdEntry(const ztBuffer *buffer, int id);
inline ztUpdatable *_ztIdLookup(const ztBuffer *buffer, int id);

struct _ztIdFamily {
    static constexpr const char *name = "ztList";
    static int empty() { return -1; }
    static bool same(int a, int b) { return a == b; }
};

template <typename T>
class _ztIdList : public _ztSList<int, _ztIdFamily> {
    typedef _ztSList<int, _ztIdFamily> Base;

public:
    explicit _ztIdList(int n = 1) : Base(n) {}

    using Base::append;
    using Base::search;
    /* Removes slot i (unchecked), keeping the order. */
    using Base::zt_orderedRemoveIndex;

    /* Slot i resolved through the current buffer, unchecked. */
    T *operator[](int i) const
    {
        return static_cast<T *>(_ztIdEntry(_ztCurrentBuffer, elements[i]));
    }
    /* Slot i resolved through the current buffer; NULL outside the count
     * or for an id the buffer does not hold. */
    T *get(int i) const
    {
        if (i < 0 || i >= count)
            return NULL;
        return static_cast<T *>(_ztIdLookup(_ztCurrentBuffer, elements[i]));
    }
    /* Slot i resolved through the application buffer, else the current
     * buffer. */
    T *getApp(int i) const
    {
        if (i < 0 || i >= count)
            return NULL;
        ztUpdatable *obj = _ztIdLookup(_ztAppBuffer, elements[i]);
        if (obj == NULL)
            obj = _ztIdLookup(_ztCurrentBuffer, elements[i]);
        return static_cast<T *>(obj);
    }
    /* The id in slot i (unchecked). */
    int getId(int i) const { return elements[i]; }

    /* Index of the first slot holding obj's id; -1 for NULL. */
    int search(const T *obj) const { return obj ? search(obj->zt_getztId()) : -1; }

    /* Stores obj's id at i; answers the object the slot held, resolved
     * through the current buffer (NULL for an empty slot). NULL is
     * ignored. */
    T *set(int i, T *obj)
    {
        if (obj == NULL)
            return NULL;
        int previous = -1;
        if (zt_set(i, obj->zt_getztId(), &previous) == NULL)
            return NULL;
        return static_cast<T *>(_ztIdLookup(_ztCurrentBuffer, previous));
    }
    void insert(int i, T *obj)
    {
        if (obj)
            zt_insert(i, obj->zt_getztId());
    }
    void insertId(int i, int id) { zt_insert(i, id); }
    int move(int i, T *obj) { return obj ? zt_move(i, obj->zt_getztId()) : -1; }
    int moveId(int i, int id) { return zt_move(i, id); }
    void append(T *obj)
    {
        if (obj)
            Base::append(obj->zt_getztId());
    }
    void appendId(int id) { Base::append(id); }

    /* Removes the first slot holding the id, the last slot taking its
     * place: 1, or 0 when absent. */
    int remove(int id)
    {
        int i = search(id);
        if (i < 0)
            return 0;
        zt_removeIndex(i);
        return 1;
    }
    int remove(const T *obj) { return obj ? remove(obj->zt_getztId()) : 0; }
    /* The same keeping the order. */
    int orderedRemove(const T *obj)
    {
        int i = search(obj);
        if (i < 0)
            return 0;
        zt_orderedRemoveIndex(i);
        return 1;
    }
};

typedef _ztIdList<ztUpdatable> _ztUpdatableList;
typedef _ztIdList<ztPipe> _ztPipeList;
typedef _ztIdList<ztPipeWindow> _ztPipeWindowList;
typedef _ztIdList<ztChannel> _ztChannelList;
typedef _ztIdList<ztMPClipTexture> _ztMPClipTextureList;
typedef _ztIdList<ztPipeVideoChannel> _ztPipeVideoChannelList;
typedef _ztIdList<ztScene> _ztSceneList;
typedef _ztIdList<ztNode> ztNodeList;
typedef _ztIdList<ztGroup> _ztGroupList;
typedef _ztIdList<ztSequence> _ztSequenceList;
typedef _ztIdList<ztLightSource> _ztLSourceList;

#endif /* __cplusplus */

/* The id tables live in the buffers. */
#include <ztBuffer.h>

#endif /* ZT_ID_LIST_H */
