// Switches: the value and its flux, the walks over the chosen children,
// copies and updates.
#include <ztNotify.h>
#include <ztSwitch.h>

#include "nodes/choose.h"
#include "runtime/classes.h"

// Implements a group node that visits all, one or none of its children according to an integer
// value. The value comes either from a float set directly, kept exactly in fval and as an index in
// val, or from an attached flux, whose current data is turned into val before a walk chooses
// children. Setting a plain value or swapping the flux marks the node dirty and queues UPDATE_VAL;
// zt_applyUpdate answers that code by copying value and flux from the source copy. Each switch
// holds its own reference on the flux it uses.
ztType *ztSwitch::classType = NULL;

void ztSwitch::init()
{
    if (classType)
        return;
    ztGroup::init();
    classType = _ztClassType(ZT_CLASS_SWITCH);
}

ZT_CLASS_INIT(ZT_CLASS_SWITCH, ztSwitch::init)

ztSwitch::ztSwitch() : ztGroup(_ztCurrentBuffer), val(ZTSW_ALL), fval(-1.0f), valFlux(NULL)
{
    // A switch can be built before the class initialiser has run, so the first one sets up the
    // class itself.
    if (classType == NULL)
        init();
    setType(classType);
}

ztSwitch::ztSwitch(const ztSwitch *src, ztBuffer *buffer)
    : ztGroup(src, buffer), val(ZTSW_ALL), fval(-1.0f), valFlux(NULL)
{
    setType(classType);
    // valFlux must already be NULL here, because zt_holdFlux releases whatever flux it finds
    // there. Mode 0 leaves ztGroup::zt_copy out.
    zt_copy(src, 0);
}

ztSwitch::~ztSwitch()
{
    if (valFlux)
        ztMemory::unrefDelete(valFlux);
    valFlux = NULL;
}

ztUpdatable *ztSwitch::zt_bufferClone(ztBuffer *buffer) { return new ztSwitch(this, buffer); }

/* ---------------- the value ---------------- */

int ztSwitch::zt_toIndex(float v)
{
    // The test is written as a negated range so that NaN, which fails both comparisons, is turned
    // away too; converting such values to int would be undefined. The upper limit is exclusive
    // because 2147483648 is one more than the largest int. Inside the range the fraction is cut
    // off: 2.9 gives 2 and -0.5 gives 0.
    if (!(v >= -2147483648.0f && v < 2147483648.0f))
        return ZTSW_NONE;
    return (int)v;
}

void ztSwitch::zt_readFlux()
{
    if (valFlux)
        val = zt_toIndex(*static_cast<const float *>(valFlux->getCurData()));
}

int ztSwitch::nb_setVal(float v)
{
    // While a flux is attached it owns the value: the float goes into its data, fval and val stay
    // as they are, and val catches up at the next zt_readFlux.
    if (valFlux) {
        float *f = static_cast<float *>(valFlux->getWritableData());
        if (f) {
            *f = v;
            valFlux->writeComplete();
        }
        return 0;
    }
    // A NaN never equals the stored value: stored once more, harmlessly.
    if (v != fval) {
        // The float is kept beside the index so that nb_getVal returns what was set: after 1.5,
        // val is 1 but the caller reads 1.5.
        fval = v;
        val = zt_toIndex(v);
        zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
        zt_addUpdate(UPDATE_VAL);
    }
    return 0;
}

float ztSwitch::nb_getVal() const
{
    return valFlux ? *static_cast<const float *>(valFlux->getCurData()) : fval;
}

void ztSwitch::zt_holdFlux(ztFlux *flux)
{
    // The new flux is referenced before the old one is released, so taking the flux already held
    // never lowers its count in between.
    if (flux)
        ztMemory::ref(flux);
    if (valFlux)
        ztMemory::unref(valFlux);
    valFlux = flux;
}

int ztSwitch::nb_setValFlux(ztFlux *flux)
{
    // Besides saving work, this return guarantees that valFlux is not NULL in the detaching branch
    // below.
    if (flux == valFlux)
        return 0;
    if (flux && flux->getDataSize() < sizeof(float)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztSwitchValFlux() Flux data of %u bytes holds no float value.",
                 flux->getDataSize());
        return -1;
    }
    // Detaching keeps the last value of the flux as the switch's own, so the choice does not jump
    // back to an older fval. It must be read before zt_holdFlux lets the flux go.
    if (flux == NULL) {
        fval = *static_cast<const float *>(valFlux->getCurData());
        val = zt_toIndex(fval);
    }
    zt_holdFlux(flux);
    zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    zt_addUpdate(UPDATE_VAL);
    return 0;
}

/* ---------------- copies and updates ---------------- */

void ztSwitch::zt_copy(const ztSwitch *src, int mode)
{
    if (mode == 1)
        ztGroup::zt_copy(src, 1);
    val = src->val;
    fval = src->fval;
    // The flux is shared, not duplicated, so source and copy both follow its later values.
    zt_holdFlux(src->valFlux);
}

void ztSwitch::zt_applyUpdate(const ztUpdatable *src, int code)
{
    if (code != UPDATE_VAL) {
        ztGroup::zt_applyUpdate(src, code);
        return;
    }
    const ztSwitch *s = static_cast<const ztSwitch *>(src);
    if (s != this)
        zt_copy(s, 0);
}

ztNode *ztSwitch::nb_clone()
{
    ztSwitch *clone = new ztSwitch();
    if (clone == NULL)
        return NULL;
    clone->zt_copy(this, 1);
    zt_cloneChildren(clone);
    return clone;
}

/* ---------------- the walks ---------------- */

int ztSwitch::zt_walk(int (ztNode::*walk)(ztTraverser *), ztTraverser *trav)
{
    return zt::walkChosen(this, walk, trav, [&]() {
        zt_readFlux();
        const unsigned int choice = trav->mode & ZTTRAV_SW_MASK;
        // The range starts out empty, so a current value outside the children visits nothing: with
        // three children, val 1 gives the range 1 to 1, while val 5 leaves 0 to -1.
        int first = 0, last = -1;
        if (choice == ZTTRAV_SW_ALL || (choice == ZTTRAV_SW_CUR && val == ZTSW_ALL))
            last = children.count - 1;
        else if (choice == ZTTRAV_SW_CUR && val >= 0 && val < children.count)
            first = last = val;
        // Only a stopping child ends the visit, at once.
        for (int i = first; i <= last; i++)
            if (zt::visitChild(this, i, walk, trav) == ZTTRAV_STOP)
                return ZTTRAV_STOP;
        return -1;
    });
}

int ztSwitch::app(ztTraverser *trav) { return zt_walk(&ztNode::app, trav); }

int ztSwitch::nb_traverse(ztTraverser *trav) { return zt_walk(&ztNode::nb_traverse, trav); }

int ztSwitch::ASDtrav(ztTraverser *trav) { return zt_walk(&ztNode::ASDtrav, trav); }

int ztSwitch::nb_intersect(_ztIsector *isector)
{
    int level;
    // A result of zero or more ends the visit at once, without zt_isectLeave; a negative one means
    // the children are still to be met.
    int r = zt_isectEnter(isector, false, &level);
    if (r >= 0)
        return r;
    zt_readFlux();
    const unsigned int choice = isector->mode & ZTTRAV_SW_MASK;
    int first = 0, last = -1;
    if (choice == ZTTRAV_SW_ALL || (choice == ZTTRAV_SW_CUR && val == ZTSW_ALL))
        last = children.count - 1;
    else if (choice == ZTTRAV_SW_CUR && val >= 0 && val < children.count)
        first = last = val;
    for (int i = first; i <= last && r < 0; i++)
        if (zt::isectChild(this, i, isector) == ZTTRAV_STOP)
            r = ZTTRAV_STOP;
    return zt_isectLeave(isector, level, r);
}

int ztSwitch::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    zt_readFlux();
    CullVisit v;
    const int entered = zt_cullEnter(mode, parentResult, culler, ZTSTATS_NODE_SWITCH, v);
    if (entered >= 0)
        return entered;
    if (culler->statsMode & ZTTRAV_COUNT_CALLBACKS)
        culler->nodesEvaluated[ZTSTATS_NODE_SWITCH] += 1.0f;
    const int sort = (v.mode & 2) ? 1 : 0;
    culler->setSortEnable(sort);
    bool stopped = false;
    auto cull = [&](int i) {
        stopped = zt::cullChild(this, i, v.mode, v.result, v.special, culler) == ZTTRAV_STOP;
    };
    if (culler->following) {
        // Asking for the next path index also advances the path, even if the child is then
        // skipped. With bit 2 of followMode set, the path's child must also be the chosen one: val
        // 1 and path index 2 cull nothing.
        const int i = culler->zt_nextInPath(this);
        if (!(culler->followMode & 2) || val == ZTSW_ALL || i == val)
            cull(i);
    } else if (val == ZTSW_ALL) {
        for (int i = 0; i < children.count && !stopped; i++)
            cull(i);
    } else if (val >= 0 && val < children.count) {
        cull(val);
    } else if (val != ZTSW_NONE) {
        // ZTSW_NONE selects nothing silently; other values outside the children, such as 5 with
        // three children, are reported.
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_USAGE,
                 "ztSwitch::cull() Bad switch value %d indexes out of range 0, %d\n", val,
                 children.count);
    }
    // Culling the children may have changed the sort setting, so it is set again before leaving.
    culler->setSortEnable(sort);
    return zt_cullLeave(culler, v, stopped);
}
