// Flat interface of ztGenericMatStack: each function checks its stack,
// then forwards (the methods keep the single-precision view current).
#include <ztGenericMatStack.h>

#include "runtime/capi.h"

// Gives C callers a matrix stack that can be read and changed through three kinds of matrix:
// ztGenericMatrix, single precision (4f) and double precision (4d). The functions of the three
// kinds run in parallel and act on the same stack object, so they can be mixed on one stack.
// Stacks are created in the caller's arena, and their methods do the work once the arguments have
// passed their checks. Functions that answer a pointer give NULL for a rejected stack.
extern "C" ztGenericMatStack *ztNewGMStack(int capacity, void *arena)
{
    return new (arena) ztGenericMatStack(capacity);
}

extern "C" ztType *ztGetGMStackClassType(void) { return ztGenericMatStack::getClassType(); }

// Writes the matrix into the caller's gm, whereas the functions below that answer a pointer have
// no destination argument.
extern "C" void ztGetGMStack(const ztGenericMatStack *stack, ztGenericMatrix *gm)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(gm, ztGenericMatrix);
    stack->get(*gm);
}

// NULL stands for a rejected stack, so callers should test the result before using it.
extern "C" ztGenericMatrix *ztGetGMStackTopGenericMatrix(const ztGenericMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack, NULL);
    return stack->getTopGenericMatrix();
}

// Reads the stack in single precision, whichever kind of matrix was loaded into it.
extern "C" void ztGetGMStack4f(const ztGenericMatStack *stack, ztMatrix *m)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(m, ztMatrix);
    stack->get4f(*m);
}

// The double-precision counterpart; the destination must be a ztMatrix4d, not a ztMatrix.
extern "C" void ztGetGMStack4d(const ztGenericMatStack *stack, ztMatrix4d *m)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(m, ztMatrix4d);
    stack->get4d(*m);
}

// Answers a single-precision matrix, unlike ztGetGMStackTopGenericMatrix().
extern "C" ztMatrix *ztGetGMStackTop(const ztGenericMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack, NULL);
    return stack->getTop();
}

// A depth of -1 means a rejected stack, as no real depth is negative.
extern "C" int ztGetGMStackDepth(const ztGenericMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack, -1);
    return stack->getDepth();
}

extern "C" void ztResetGMStack(ztGenericMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    stack->reset();
}

// Answers 0 for a rejected stack, otherwise what push() reports; callers should look at it before
// relying on a matching pop.
extern "C" int ztPushGMStack(ztGenericMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack, 0);
    return stack->push();
}

// Follows the same convention as the push, with 0 for a rejected stack.
extern "C" int ztPopGMStack(ztGenericMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack, 0);
    return stack->pop();
}

extern "C" void ztLoadGMStack(ztGenericMatStack *stack, const ztGenericMatrix *gm)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(gm, ztGenericMatrix);
    stack->load(*gm);
}

extern "C" void ztPreMultGMStack(ztGenericMatStack *stack, const ztGenericMatrix *gm)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(gm, ztGenericMatrix);
    stack->preMult(*gm);
}

extern "C" void ztPostMultGMStack(ztGenericMatStack *stack, const ztGenericMatrix *gm)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(gm, ztGenericMatrix);
    stack->postMult(*gm);
}

// The first of the single-precision group: the matrix is a ztMatrix, and the method named 4f takes
// it.
extern "C" void ztLoad4fGMStack(ztGenericMatStack *stack, const ztMatrix *m)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(m, ztMatrix);
    stack->load4f(*m);
}

extern "C" void ztPreMult4fGMStack(ztGenericMatStack *stack, const ztMatrix *m)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(m, ztMatrix);
    stack->preMult4f(*m);
}

extern "C" void ztPostMult4fGMStack(ztGenericMatStack *stack, const ztMatrix *m)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(m, ztMatrix);
    stack->postMult4f(*m);
}

// The first of the double-precision group, for callers that must not lose digits by passing
// through float.
extern "C" void ztLoad4dGMStack(ztGenericMatStack *stack, const ztMatrix4d *m)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(m, ztMatrix4d);
    stack->load4d(*m);
}

extern "C" void ztPreMult4dGMStack(ztGenericMatStack *stack, const ztMatrix4d *m)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(m, ztMatrix4d);
    stack->preMult4d(*m);
}

extern "C" void ztPostMult4dGMStack(ztGenericMatStack *stack, const ztMatrix4d *m)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    ZT_CHECK(m, ztMatrix4d);
    stack->postMult4d(*m);
}

// Takes the offsets as floats; ztPreTransdGMStack() takes doubles, so large offsets are not
// rounded on the way in.
extern "C" void ztPreTransfGMStack(ztGenericMatStack *stack, float x, float y, float z)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    stack->preTransf(x, y, z);
}

extern "C" void ztPreTransdGMStack(ztGenericMatStack *stack, double x, double y, double z)
{
    ZT_CHECK_TYPE(stack, ztGenericMatStack);
    stack->preTransd(x, y, z);
}
