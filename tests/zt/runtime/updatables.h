// Small updatable classes of the tests' own, and the configured library
// they live in: objects are made through the arena form.
#ifndef ZT_TESTS_ZT_RUNTIME_UPDATABLES_H
#define ZT_TESTS_ZT_RUNTIME_UPDATABLES_H

#include <ztBuffer.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztUpdatable.h>

#include "runtime/classes.h"

#include <vector>

namespace zttest {

// An updatable that is not a node; `node` makes one from the node space
// whose type derives from ztNode's.
class Thing : public ztUpdatable {
public:
    explicit Thing(ztBuffer *buffer) : ztUpdatable(buffer) { setType(type()); }
    Thing(ztBuffer *buffer, int node) : ztUpdatable(buffer, node) { setType(nodeType()); }
    Thing(const Thing *src, ztBuffer *buffer) : ztUpdatable(src, buffer)
    {
        setType(src->getType());
    }

    static Thing *make(ztBuffer *buffer = _ztCurrentBuffer)
    {
        return new ((void *)NULL) Thing(buffer);
    }
    static Thing *makeNode(ztBuffer *buffer = _ztCurrentBuffer)
    {
        return new ((void *)NULL) Thing(buffer, 1);
    }

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override
    {
        return new ((void *)NULL) Thing(this, buffer);
    }
    int zt_needsUpdate() override { return needsUpdate; }
    int zt_isBufferCloned() override { return cloned; }
    void zt_updateBufferList(ztBuffer *buffer, int add) override
    {
        listCalls.push_back(add);
        buffer->zt_updateList(this, add);
    }

    static ztType *type()
    {
        static ztType *t = new ztType(ztUpdatable::getClassType(), "Thing");
        return t;
    }
    static ztType *nodeType()
    {
        static ztType *t = new ztType(_ztClassType(ZT_CLASS_NODE), "NodeThing");
        return t;
    }

    int needsUpdate = 1;
    int cloned = 1;
    std::vector<int> listCalls; // the `add` of each zt_updateBufferList
};

// Starts and configures the library quietly: its application buffer is
// current, and the pipe configuration makes holds the first id of the
// other objects (0). Things from the node space are no nodes, so the
// nodes' own preparation of new objects is left out.
inline ztBuffer *configure()
{
    const int level = ztGetNotifyLevel();
    ztNotifyLevel(ZT_NFY_FATAL);
    ztInit();
    ztConfig();
    ztNotifyLevel(level);
    _ztNodePrepareFunc = NULL;
    return _ztAppBuffer;
}

} // namespace zttest

#endif
