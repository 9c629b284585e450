// The stack operations of ztGenericMatStack and its single-precision view.
#include <ztGenericMatStackCore.h>
#include <ztNotify.h>

#include "math/matstack.h"

// Runs a matrix stack whose entries carry a precision tag: an SS entry keeps its value in mat4f,
// the other tags keep it in mat4d. Loads, products and translations act on the entry at top and do
// nothing without one, while storage, push, pop and copying go to the zt_matstack helpers. topMat
// is a single-precision view of the top, so code that moves top or changes its value or tag has to
// leave that view right, normally through _fix_2_2_compatibility_sp(). XXXtempMat is the static
// scratch matrix behind the view when the top is not SS.
ztMatrix ztGenericMatStackCore::XXXtempMat;

void ztGenericMatStackCore::makeBottom(ztGenericMatrix &m)
{
    m.mat4f.makeIdent();
    m.type = ZTGM_SS;
}

void ztGenericMatStackCore::_fix_2_2_compatibility_sp()
{
    // Without a top the old topMat stays as it was, which is why useStorage clears it itself.
    if (!top)
        return;
    if (top->type == ZTGM_SS) {
        topMat = &top->mat4f;
    } else {
        // The entry's own mat4f is stale under this tag, so the narrowed value goes to the scratch
        // matrix. The scratch is shared by the whole class and shows the latest narrowing.
        top->get4f(XXXtempMat);
        topMat = &XXXtempMat;
    }
}

void ztGenericMatStackCore::useStorage(void *memory, int n, int owned)
{
    zt_matstack::setStorage(*this, static_cast<ztGenericMatrix *>(memory), n);
    // Memory that did not arrive cannot be owned, so there is nothing to free later.
    ownsStorage = entries ? owned : 0;
    // Without storage there is nothing to view (and storage given up
    // before must not stay in view).
    if (!entries)
        topMat = nullptr;
    _fix_2_2_compatibility_sp();
}

void ztGenericMatStackCore::reset()
{
    zt_matstack::reset(*this);
    _fix_2_2_compatibility_sp();
}

int ztGenericMatStackCore::push()
{
    int done = zt_matstack::push(*this, "ztGenericMatStack::push() - Matrix stack full");
    // top may have moved, and topMat would go on showing the previous entry.
    _fix_2_2_compatibility_sp();
    return done;
}

int ztGenericMatStackCore::pop()
{
    int done = zt_matstack::pop(*this, "ztGenericMatStack::pop() - Matrix stack empty");
    _fix_2_2_compatibility_sp();
    return done;
}

int ztGenericMatStackCore::copyEntries(const ztGenericMatStackCore &src)
{
    int done = zt_matstack::copyEntries(
        *this, src, "ztGenericMatStack::copy() Destination ztGenericMatStack is not big enough");
    _fix_2_2_compatibility_sp();
    return done;
}

int ztGenericMatStackCore::printEntries(const void *self, const char *prefix, FILE *file) const
{
    return zt_matstack::print(*this, self, "ztGenericMatStack", prefix, file);
}

void ztGenericMatStackCore::load(const ztGenericMatrix &gm)
{
    if (!top)
        return;
    if (gm.type < ZTGM_SS || gm.type > ZTGM_DD) {
        // The tag would later index the product table.
        ZT_ASSERT(gm.type >= ZTGM_SS && gm.type <= ZTGM_DD);
        return;
    }
    top->type = gm.type;
    // Just the matrix the tag selects is copied; the other one in the entry goes stale.
    if (gm.type == ZTGM_SS)
        top->mat4f = gm.mat4f;
    else
        top->mat4d = gm.mat4d;
    _fix_2_2_compatibility_sp();
}

void ztGenericMatStackCore::load4f(const ztMatrix &m)
{
    if (!top)
        return;
    top->mat4f = m;
    top->type = ZTGM_SS;
    _fix_2_2_compatibility_sp();
}

void ztGenericMatStackCore::load4d(const ztMatrix4d &m)
{
    if (!top)
        return;
    top->mat4d = m;
    top->type = ZTGM_DD;
    _fix_2_2_compatibility_sp();
}

void ztGenericMatStackCore::multiply(const ztGenericMatrix &gm, bool post)
{
    if (!top)
        return;
    // The product may overwrite one operand, not both: an operand that is
    // the top itself is copied first.
    ztGenericMatrix copy;
    const ztGenericMatrix *op = &gm;
    if (op == top) {
        copy = gm;
        op = &copy;
    }
    // With post the result is top = top * op, otherwise top = op * top. A DS top post-multiplied
    // by an SD operand becomes DD.
    if (post)
        ztGenericMatrix::mult(top, top->type, top, op->type, op);
    else
        ztGenericMatrix::mult(top, op->type, op, top->type, top);
    _fix_2_2_compatibility_sp();
}

void ztGenericMatStackCore::postMult(const ztGenericMatrix &gm) { multiply(gm, true); }
void ztGenericMatStackCore::preMult(const ztGenericMatrix &gm) { multiply(gm, false); }

namespace {

// The operand is a copy, so m may even be a matrix inside the top entry that the product
// overwrites.
ztGenericMatrix singleOperand(const ztMatrix &m)
{
    ztGenericMatrix g;
    g.mat4f = m;
    g.mat4d.makeIdent(); // never read
    g.type = ZTGM_SS;
    return g;
}

ztGenericMatrix doubleOperand(const ztMatrix4d &m)
{
    ztGenericMatrix g;
    g.mat4f.makeIdent(); // never read
    g.mat4d = m;
    g.type = ZTGM_DD;
    return g;
}

} // namespace

void ztGenericMatStackCore::postMult4f(const ztMatrix &m) { multiply(singleOperand(m), true); }
void ztGenericMatStackCore::preMult4f(const ztMatrix &m) { multiply(singleOperand(m), false); }
void ztGenericMatStackCore::postMult4d(const ztMatrix4d &m) { multiply(doubleOperand(m), true); }
void ztGenericMatStackCore::preMult4d(const ztMatrix4d &m) { multiply(doubleOperand(m), false); }

void ztGenericMatStackCore::preTransd(double x, double y, double z)
{
    if (!top)
        return;
    if (top->type == ZTGM_SS) {
        // get4d reads by the tag, so the widening must come before the tag changes; under DS it
        // would take the stale mat4d as the value.
        top->get4d(top->mat4d);
        top->type = ZTGM_DS;
    } else if (top->type == ZTGM_SD) {
        // A double translation from the left makes the left letter D and keeps the right one.
        top->type = ZTGM_DD;
    }
    top->mat4d.preTrans(x, y, z, top->mat4d);
    _fix_2_2_compatibility_sp();
}

void ztGenericMatStackCore::preTransf(float x, float y, float z)
{
    if (!top)
        return;
    switch (top->type) {
    case ZTGM_DS:
        // Narrow while the tag still says DS; under SS get4f would return the stale mat4f.
        top->get4f(top->mat4f);
        top->type = ZTGM_SS;
        _fix_2_2_compatibility_sp();
        [[fallthrough]];
    case ZTGM_SS:
        // topMat already points at this mat4f, so the view follows without a refresh.
        top->mat4f.preTrans(x, y, z, top->mat4f);
        break;
    case ZTGM_DD:
        top->type = ZTGM_SD;
        [[fallthrough]];
    case ZTGM_SD:
        top->mat4d.preTrans(x, y, z, top->mat4d);
        // The view is a narrowed copy here and has to be made again.
        _fix_2_2_compatibility_sp();
        break;
    default:
        break;
    }
}

void ztGenericMatStackCore::get(ztGenericMatrix &gm) const
{
    if (!top)
        return;
    gm.type = top->type;
    if (top->type == ZTGM_SS)
        gm.mat4f = top->mat4f;
    else
        gm.mat4d = top->mat4d;
}

void ztGenericMatStackCore::get4f(ztMatrix &m) const
{
    if (top)
        top->get4f(m);
}

void ztGenericMatStackCore::get4d(ztMatrix4d &m) const
{
    if (top)
        top->get4d(m);
}
