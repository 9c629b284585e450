// Layers: base and decal children, the decal mode and plane, the walks
// (decals before the base), the cull with its decal states, copies and
// updates.
#include <ztLayer.h>
#include <ztModes.h>

#include "nodes/choose.h"
#include "runtime/classes.h"

// Shows a base child with decals laid on it: child 0 is the base, children from 1 on are the
// decals. The application, traversal and intersection walks share eachChosen, which takes the
// decals first; nb_cull takes the base first and wraps the children in decal states pushed on the
// culler. Mode and plane travel under one update code, and zt_holdPlane does the plane's reference
// counting for setters and copies alike.
ztType *ztLayer::classType = NULL;

void ztLayer::init()
{
    if (classType)
        return;
    ztGroup::init();
    classType = _ztClassType(ZT_CLASS_LAYER);
}

ZT_CLASS_INIT(ZT_CLASS_LAYER, ztLayer::init)

ztLayer::ztLayer() : ztGroup(_ztCurrentBuffer), mode(ZTDECAL_BASE_FAST), plane(NULL)
{
    if (classType == NULL)
        init();
    setType(classType);
}

// The plane must start as NULL, since zt_copy ends in zt_holdPlane, which unrefs whatever plane it
// finds.
ztLayer::ztLayer(const ztLayer *src, ztBuffer *buffer)
    : ztGroup(src, buffer), mode(ZTDECAL_BASE_FAST), plane(NULL)
{
    setType(classType);
    zt_copy(src, 0);
}

ztLayer::~ztLayer()
{
    if (plane)
        ztBuffer::unrefDelete(plane);
    plane = NULL;
}

ztUpdatable *ztLayer::zt_bufferClone(ztBuffer *buffer) { return new ztLayer(this, buffer); }

/* ---------------- children, mode, plane ---------------- */

void ztLayer::nb_setBase(ztNode *base)
{
    // NULL is ignored, so this cannot remove a base that is already there.
    if (base)
        nb_setChild(0, base);
}

void ztLayer::nb_setDecal(ztNode *decal)
{
    if (decal)
        nb_setChild(1, decal);
}

ztNode *ztLayer::nb_getBase() const { return children.count > 0 ? nb_getChild(0) : NULL; }

ztNode *ztLayer::nb_getDecal() const { return children.count > 1 ? nb_getChild(1) : NULL; }

void ztLayer::nb_setMode(int m)
{
    mode = (uint32_t)m;
    zt_addUpdate(UPDATE_MODE);
}

void ztLayer::zt_holdPlane(ztPlane *p)
{
    // The new plane is referenced first, so passing the plane already held cannot drop its count
    // to zero.
    if (p)
        ztMemory::ref(p);
    if (plane)
        ztMemory::unref(plane);
    plane = p;
}

void ztLayer::nb_setPlane(ztPlane *p)
{
    zt_holdPlane(p);
    // The plane has no code of its own: applying UPDATE_MODE copies mode and plane together.
    zt_addUpdate(UPDATE_MODE);
}

/* ---------------- copies and updates ---------------- */

void ztLayer::zt_copy(const ztLayer *src, int m)
{
    // Mode 0 serves the buffer constructor and updates, where the base class part is handled
    // elsewhere. Both modes take a reference on the plane.
    if (m == 1)
        ztGroup::zt_copy(src, 1);
    mode = src->mode;
    zt_holdPlane(src->plane);
}

void ztLayer::zt_applyUpdate(const ztUpdatable *src, int code)
{
    if (code != UPDATE_MODE) {
        ztGroup::zt_applyUpdate(src, code);
        return;
    }
    const ztLayer *s = static_cast<const ztLayer *>(src);
    if (s != this)
        zt_copy(s, 0);
}

ztNode *ztLayer::nb_clone()
{
    ztLayer *clone = new ztLayer();
    if (clone == NULL)
        return NULL;
    clone->zt_copy(this, 1);
    zt_cloneChildren(clone);
    return clone;
}

/* ---------------- the walks ---------------- */

namespace {

// The children a traversal mode visits: the decals (1 .. count - 1) in
// order, then the base; fn(i) answers false to end the visit.
template <class F> void eachChosen(unsigned int m, int count, F fn)
{
    // With four children, ZTTRAV_LAYER_ALL visits 1, 2, 3, 0. A false from a decal skips the base
    // too.
    const unsigned int choice = m & ZTTRAV_LAYER_MASK;
    if (choice == ZTTRAV_LAYER_ALL || choice == ZTTRAV_LAYER_DECAL)
        for (int i = 1; i < count; i++)
            if (!fn(i))
                return;
    if ((choice == ZTTRAV_LAYER_ALL || choice == ZTTRAV_LAYER_BASE) && count > 0)
        fn(0);
}

} // namespace

int ztLayer::zt_walk(int (ztNode::*walk)(ztTraverser *), ztTraverser *trav)
{
    return zt::walkChosen(this, walk, trav, [&]() {
        // Stays -1 when no visited child ended the walk.
        int answer = -1;
        // The first child answering anything but ZTTRAV_NEXT ends the visit.
        eachChosen(trav->mode, children.count, [&](int i) {
            const int r = zt::visitChild(this, i, walk, trav);
            if (r != ZTTRAV_NEXT)
                answer = r;
            return r == ZTTRAV_NEXT;
        });
        return answer;
    });
}

int ztLayer::app(ztTraverser *trav) { return zt_walk(&ztNode::app, trav); }

int ztLayer::nb_traverse(ztTraverser *trav) { return zt_walk(&ztNode::nb_traverse, trav); }

int ztLayer::ASDtrav(ztTraverser *trav) { return zt_walk(&ztNode::ASDtrav, trav); }

int ztLayer::nb_intersect(_ztIsector *isector)
{
    int level;
    int r = zt_isectEnter(isector, false, &level);
    if (r >= 0)
        return r;
    eachChosen(isector->mode, children.count, [&](int i) {
        if (zt::isectChild(this, i, isector) == ZTTRAV_STOP)
            r = ZTTRAV_STOP;
        // r is below 0 on entry to the visit, so the visit goes on until a child's stop replaces
        // it.
        return r < 0;
    });
    return zt_isectLeave(isector, level, r);
}

int ztLayer::nb_cull(int m, int parentResult, _ztCuller *culler)
{
    CullVisit v;
    const int entered = zt_cullEnter(m, parentResult, culler, ZTSTATS_NODE_LAYER, v);
    if (entered >= 0)
        return entered;
    // Bits 8 to 16 of the mode are kept out of the resolved decal; bit 16 is put back for
    // displaced layers below.
    int d = _ztResolveDecal((int)(mode & ~0x1ff00u), culler->zt_getDecalOverride());
    // Without a plane its flag must go, or the culler would be told to use a NULL plane.
    if (plane == NULL)
        d &= ~ZTDECAL_PLANE;
    const int b = d & ZTDECAL_MODE_MASK;
    int childMode = v.mode;
    const int sort = (v.mode & 2) ? 1 : 0;
    culler->setSortEnable(sort);
    if (b == ZTDECAL_BASE_STENCIL) {
        // The base is drawn before its decals: nothing below is sorted.
        culler->setSortEnable(0);
        // Clearing the bit in the children's mode as well matters for nested layers: they set
        // sorting from their own mode and would switch it on again.
        childMode &= ~2;
    }
    bool stopped = false;
    auto cull = [&](int i) {
        stopped = zt::cullChild(this, i, childMode, v.result, v.special, culler) == ZTTRAV_STOP;
        return !stopped;
    };
    // When following a path, only the next child on it is culled, and no decal state is pushed.
    if (culler->following) {
        cull(culler->zt_nextInPath(this));
    } else {
        // Every push is popped once, also when a child ends the walk.
        if (children.count > 0) {
            culler->pushDecal(d, plane);
            cull(0);
            culler->popDecal();
        }
        // This state stays pushed around all the decals, while the base was culled under its own.
        // It is skipped if the base stopped the walk or there is nothing to set.
        const int outer =
            (d & ZTDECAL_PLANE) | (b == ZTDECAL_BASE_STENCIL ? ZTDECAL_LAYER_STENCIL : 0);
        const bool outerPushed = !stopped && outer != 0;
        if (outerPushed)
            culler->pushDecal(outer, plane);
        const int layer = (int)(mode & 0x10000) | ZTDECAL_LAYER_DISPLACE | (d & ZTDECAL_PLANE);
        for (int i = 1; i < children.count && !stopped; i++) {
            // Each displaced decal gets its own layer number, counted from 0: child 1 has layer 0
            // and child 3 has layer 2. The mask keeps large numbers out of the neighbouring bits.
            if (b == ZTDECAL_BASE_DISPLACE)
                culler->pushDecal((((i - 1) << ZTDECAL_LAYER_SHIFT) & ZTDECAL_LAYER_MASK) | layer,
                                  plane);
            cull(i);
            if (b == ZTDECAL_BASE_DISPLACE)
                culler->popDecal();
        }
        if (outerPushed)
            culler->popDecal();
    }
    // Puts sorting back to what this node's mode asks for, after the stencil case or a child
    // changed it.
    culler->setSortEnable(sort);
    return zt_cullLeave(culler, v, stopped);
}
