// Small updatable classes of the tests' own and the application buffer
// that configuration would make: objects are made through the arena form,
// in buffers built directly.
#ifndef ZT_TESTS_ZT_RUNTIME_UPDATABLES_H
#define ZT_TESTS_ZT_RUNTIME_UPDATABLES_H

#include <ztBuffer.h>
#include <ztInit.h>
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

// Registers the classes and makes the application buffer current, as
// start-up and configuration do.
inline ztBuffer *makeAppBuffer()
{
    _ztInitClasses();
    _ztConfiged = 1;
    _ztAppBuffer = new ztBuffer(NULL, 0, _ztUpdateListSize, 1);
    _ztCurrentBuffer = _ztAppBuffer;
    return _ztAppBuffer;
}

} // namespace zttest

#endif
