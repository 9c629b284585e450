// Flat interface of ztTexLoad.
#include <ztTexLoad.h>

#include "runtime/capi.h"

// Lets C callers describe a texture load and run it through ztTexLoad. The setters fill in source,
// destination, origins, levels, size and frame, and an apply call then carries the load out from
// what the object holds. Every call on a load checks its type first; getters that return a value
// name what a failed check answers. Unlike the getters of the other texture objects, those here
// take a non-const pointer.
extern "C" ztTexLoad *ztNewTLoad(void *arena) { return new (arena) ztTexLoad; }

extern "C" ztType *ztGetTLoadClassType(void) { return ztTexLoad::getClassType(); }

extern "C" void ztTLoadAttr(ztTexLoad *load, int which, void *p)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setAttr(which, p);
}

// NULL on a failed check; otherwise the untyped pointer getAttr gives, which the caller must cast
// to suit `which`.
extern "C" void *ztGetTLoadAttr(ztTexLoad *load, int which)
{
    ZT_CHECK_TYPE(load, ztTexLoad, NULL);
    return load->getAttr(which);
}

extern "C" void ztTLoadMode(ztTexLoad *load, int which, int value)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setMode(which, value);
}

// Modes are ints and fail with -1; the float settings go through ztGetTLoadVal instead.
extern "C" int ztGetTLoadMode(ztTexLoad *load, int which)
{
    ZT_CHECK_TYPE(load, ztTexLoad, -1);
    return load->getMode(which);
}

extern "C" void ztTLoadVal(ztTexLoad *load, int which, float value)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setVal(which, value);
}

// The failure value is the float -1.0f, to match the return type.
extern "C" float ztGetTLoadVal(ztTexLoad *load, int which)
{
    ZT_CHECK_TYPE(load, ztTexLoad, -1.0f);
    return load->getVal(which);
}

extern "C" void ztTLoadSrcOrg(ztTexLoad *load, int s, int t, int r)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setSrcOrg(s, t, r);
}

// A failed check leaves s, t and r unwritten, so a caller that may pass a bad load should set them
// beforehand.
extern "C" void ztGetTLoadSrcOrg(ztTexLoad *load, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->getSrcOrg(s, t, r);
}

extern "C" void ztTLoadDstOrg(ztTexLoad *load, int s, int t, int r)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setDstOrg(s, t, r);
}

extern "C" void ztGetTLoadDstOrg(ztTexLoad *load, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->getDstOrg(s, t, r);
}

extern "C" void ztTLoadSrc(ztTexLoad *load, void *src)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setSrc(src);
}

extern "C" void *ztGetTLoadSrc(ztTexLoad *load)
{
    ZT_CHECK_TYPE(load, ztTexLoad, NULL);
    return load->getSrc();
}

extern "C" void ztTLoadSrcLevel(ztTexLoad *load, int level)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setSrcLevel(level);
}

extern "C" int ztGetTLoadSrcLevel(ztTexLoad *load)
{
    ZT_CHECK_TYPE(load, ztTexLoad, -1);
    return load->getSrcLevel();
}

extern "C" void ztTLoadDst(ztTexLoad *load, void *dst)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setDst(dst);
}

extern "C" void *ztGetTLoadDst(ztTexLoad *load)
{
    ZT_CHECK_TYPE(load, ztTexLoad, NULL);
    return load->getDst();
}

extern "C" void ztTLoadDstLevel(ztTexLoad *load, int level)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setDstLevel(level);
}

extern "C" int ztGetTLoadDstLevel(ztTexLoad *load)
{
    ZT_CHECK_TYPE(load, ztTexLoad, -1);
    return load->getDstLevel();
}

extern "C" void ztTLoadSize(ztTexLoad *load, int s, int t, int r)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setSize(s, t, r);
}

extern "C" void ztGetTLoadSize(ztTexLoad *load, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->getSize(s, t, r);
}

extern "C" void ztTLoadFrame(ztTexLoad *load, int frame)
{
    ZT_CHECK_TYPE(load, ztTexLoad);
    load->setFrame(frame);
}

extern "C" int ztGetTLoadFrame(ztTexLoad *load)
{
    ZT_CHECK_TYPE(load, ztTexLoad, -1);
    return load->getFrame();
}

extern "C" int ztGetTLoadPrevLoadedTexels(ztTexLoad *load)
{
    ZT_CHECK_TYPE(load, ztTexLoad, -1);
    return load->getPrevLoadedTexels();
}

// A failed check answers -1, which as a bit mask has all bits set. Compare with -1 before testing
// single bits.
extern "C" int ztGetTLoadDirty(ztTexLoad *load)
{
    ZT_CHECK_TYPE(load, ztTexLoad, -1);
    return load->getDirty();
}

// Sets and then reads back, so the answer is the dirty state as the load holds it after the call,
// which need not equal `bits`. A failed check answers 0 here, not the -1 of ztGetTLoadDirty.
extern "C" int ztTLoadDirty(ztTexLoad *load, int bits)
{
    ZT_CHECK_TYPE(load, ztTexLoad, 0);
    load->setDirty(bits);
    return load->getDirty();
}

extern "C" int ztGetTLoadStatus(ztTexLoad *load)
{
    ZT_CHECK_TYPE(load, ztTexLoad, -1);
    return load->getStatus();
}

// Passes on the result of apply() unchanged, or -1 when the check fails.
extern "C" int ztApplyTLoad(ztTexLoad *load)
{
    ZT_CHECK_TYPE(load, ztTexLoad, -1);
    return load->apply();
}

// Calls the apply overload that takes a count. Functions with C linkage can't be overloaded, so
// the two forms need two names.
extern "C" int ztApplyPartial(ztTexLoad *load, int n)
{
    ZT_CHECK_TYPE(load, ztTexLoad, -1);
    return load->apply(n);
}
