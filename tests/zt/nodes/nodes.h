// What the node tests share: the configured library, a leaf node class of
// their own (a stand-in for geometry: its bound is what it is given), a
// node that takes no parent (as a scene does), and small helpers.
#ifndef ZT_TESTS_ZT_NODES_NODES_H
#define ZT_TESTS_ZT_NODES_NODES_H

#include <zt.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace zttest {

typedef std::vector<std::string> Lines;

inline void configure()
{
    NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

// A leaf that cleans as geometry does: nothing when none of the asked bits
// is set, else it counts itself (geodes' entry) and clears them, both bound
// bits when either is asked; its bound is the one it is given.
class Leaf : public ztNode {
public:
    Leaf() : ztNode(_ztCurrentBuffer) {}
    Leaf(const Leaf *src, ztBuffer *buffer) : ztNode(src, buffer) {}

    static Leaf *make(float x = 0, float y = 0, float z = 0, float r = 1)
    {
        Leaf *leaf = new Leaf;
        ztSphere s;
        s.center.set(x, y, z);
        s.radius = r;
        leaf->nb_setBound(&s, ZTNODE_BOUND_DYNAMIC);
        return leaf;
    }

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override { return new Leaf(this, buffer); }
    void nb_clean(uint64_t bits, float *stats) override
    {
        if (!(flags & bits))
            return;
        if (stats)
            stats[ZTSTATS_NODE_GEODE] += 1.0f;
        if (bits & (SUBTREE_DIRTY | BOUND_DIRTY))
            bits |= SUBTREE_DIRTY | BOUND_DIRTY;
        ztNode::nb_clean(bits, NULL);
    }
};

// A node that refuses every parent, as a scene does.
class Root : public ztNode {
public:
    Root() : ztNode(_ztCurrentBuffer) {}
    ztUpdatable *zt_bufferClone(ztBuffer *) override { return NULL; }
    int zt_addParent(ztGroup *) override { return -1; }
};

inline ztSphere sphere(float x, float y, float z, float r)
{
    ztSphere s;
    s.center.set(x, y, z);
    s.radius = r;
    return s;
}

// The captured lines of the one usage warning `text`, or of none when it
// is empty.
inline Lines usageWarning(const std::string &text)
{
    return text.empty() ? Lines{} : Lines{"2/1 " + text};
}

// "%p" of a pointer, as the messages print it.
inline std::string ptr(const void *p)
{
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    return text;
}

} // namespace zttest

#endif
