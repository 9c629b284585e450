// The stack operations of ztMatStack.
#include <ztMatStackCore.h>

#include "math/matstack.h"

// Forwards storage, push, pop, copying and printing to the zt_matstack helpers and applies matrix
// operations in place to the entry at top. When top is null the matrix operations do nothing, and
// get leaves its argument unchanged. Ownership is recorded only when there are entries, so a
// failed allocation leaves nothing to free.
void ztMatStackCore::useStorage(void *memory, int n, int owned)
{
    zt_matstack::setStorage(*this, static_cast<ztMatrix *>(memory), n);
    ownsStorage = entries ? owned : 0;
}

void ztMatStackCore::reset() { zt_matstack::reset(*this); }

int ztMatStackCore::push()
{
    return zt_matstack::push(*this, "ztMatStack::push() - Matrix stack full");
}

int ztMatStackCore::pop()
{
    return zt_matstack::pop(*this, "ztMatStack::pop() - Matrix stack empty");
}

int ztMatStackCore::copyEntries(const ztMatStackCore &src)
{
    return zt_matstack::copyEntries(*this, src,
                                    "ztMatStack::copy() Destination ztMatStack is not big enough");
}

// self is passed separately because the address of the whole object can differ from that of this
// core.
int ztMatStackCore::printEntries(const void *self, const char *prefix, FILE *file) const
{
    return zt_matstack::print(*this, self, "ztMatStack", prefix, file);
}

void ztMatStackCore::load(const ztMatrix &m)
{
    if (top)
        *top = m;
}

void ztMatStackCore::get(ztMatrix &m) const
{
    if (top)
        m = *top;
}

void ztMatStackCore::preMult(const ztMatrix &m)
{
    if (top)
        top->preMult(m);
}

void ztMatStackCore::postMult(const ztMatrix &m)
{
    if (top)
        top->postMult(m);
}

// The top is both source and result, which ztMatrix::preTrans allows; the pre form applies the
// translation before the existing transform.
void ztMatStackCore::preTrans(float x, float y, float z)
{
    if (top)
        top->preTrans(x, y, z, *top);
}

// The post form applies it after the existing transform.
void ztMatStackCore::postTrans(float x, float y, float z)
{
    if (top)
        top->postTrans(*top, x, y, z);
}

void ztMatStackCore::preRot(float degrees, float x, float y, float z)
{
    if (top)
        top->preRot(degrees, x, y, z, *top);
}

void ztMatStackCore::postRot(float degrees, float x, float y, float z)
{
    if (top)
        top->postRot(*top, degrees, x, y, z);
}

void ztMatStackCore::preScale(float x, float y, float z)
{
    if (top)
        top->preScale(x, y, z, *top);
}

void ztMatStackCore::postScale(float x, float y, float z)
{
    if (top)
        top->postScale(*top, x, y, z);
}
