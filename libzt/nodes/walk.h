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
// ("cleaned"). A walk begun inside another (a node cleaning its subgraph
// while the cull visits it) is part of the outermost one: each kind warns
// once for the whole of it, however many nodes start walks of their own.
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
        // The walks open in this thread change only as this kind's opens
        // and ends, not at every level.
        if (--depth_ == 0)
            active_--;
    }

private:
    const char *what_;
    const char *done_;
    int depth_ = 0;
    // The outermost walk this kind warned in (0: none).
    unsigned warned_ = 0;

    // The kinds of walk (and passes) open in this thread, and the number
    // of the outermost walk they belong to.
    static thread_local int active_;
    static thread_local unsigned outermost_;

    friend class WalkPass;
    static void begin()
    {
        if (active_++ == 0 && ++outermost_ == 0)
            outermost_ = 1;
    }
};

// A pass that starts walks of its own from many nodes (the preparation of
// the new nodes of a frame) is one walk for the life of a scope: a graph
// deeper than the limit costs one warning of each kind.
class WalkPass {
public:
    WalkPass() { WalkDepth::begin(); }
    ~WalkPass() { WalkDepth::active_--; }
    WalkPass(const WalkPass &) = delete;
    WalkPass &operator=(const WalkPass &) = delete;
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
