// What the walks down a scene graph share: resolving a child or parent id
// to a copy, and the depth guard that stops a walk at ZTTRAV_MAX_DEPTH
// levels (a graph may be that deep, or hold a cycle) with one warning per
// walk.
#ifndef ZT_NODES_WALK_H
#define ZT_NODES_WALK_H

#include <ztBuffer.h>
#include <ztNode.h>

namespace zt {

// The copy of `id` in the current buffer, else in the application buffer;
// NULL when neither holds it.
inline ztNode *resolveNode(int id)
{
    ztUpdatable *obj = _ztIdLookup(_ztCurrentBuffer, id);
    if (obj == NULL && _ztAppBuffer != _ztCurrentBuffer)
        obj = _ztIdLookup(_ztAppBuffer, id);
    return static_cast<ztNode *>(obj);
}

// The depth of one kind of walk. `what` names the walk in its warning
// ("ztGroup::nb_clean()"), `done` what is left undone below the limit
// ("cleaned").
class WalkDepth {
public:
    WalkDepth(const char *what, const char *done) : what_(what), done_(done) {}

    // One level down: false, after the walk's one warning, when the walk
    // is already ZTTRAV_MAX_DEPTH levels deep.
    bool enter();
    // The walk's one warning, for a walk refused by a limit of its own.
    void report();
    void leave()
    {
        if (--depth_ == 0)
            warned_ = false;
    }

private:
    const char *what_;
    const char *done_;
    int depth_ = 0;
    bool warned_ = false;
};

// One level of a walk for the life of a scope; test it before descending.
class WalkLevel {
public:
    explicit WalkLevel(WalkDepth &walk) : walk_(walk), entered_(walk.enter()) {}
    ~WalkLevel()
    {
        if (entered_)
            walk_.leave();
    }
    WalkLevel(const WalkLevel &) = delete;
    WalkLevel &operator=(const WalkLevel &) = delete;

    explicit operator bool() const { return entered_; }

private:
    WalkDepth &walk_;
    bool entered_;
};

} // namespace zt

#endif
