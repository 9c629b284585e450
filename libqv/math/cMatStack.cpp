// Flat interface of ztMatStack: each function checks its stack, then
// forwards.
#include <ztMatStack.h>

#include "runtime/capi.h"

// Gives C callers the single-precision matrix stack ztMatStack. A stack is created in the caller's
// arena, and later calls check it by class type before passing on to its methods. The pre and post
// functions come in pairs for matrices, translations, rotations and scales, and they change the
// stack in place. Nothing is held outside the stack object.
extern "C" ztMatStack *ztNewMStack(int capacity, void *arena)
{
    return new (arena) ztMatStack(capacity);
}

extern "C" ztType *ztGetMStackClassType(void) { return ztMatStack::getClassType(); }

// Writes into the caller's matrix, which must already exist.
extern "C" void ztGetMStack(const ztMatStack *stack, ztMatrix *m)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    ZT_CHECK(m, ztMatrix);
    stack->get(*m);
}

// Answers NULL for a rejected stack, so the result needs a test before use.
extern "C" ztMatrix *ztGetMStackTop(const ztMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztMatStack, NULL);
    return stack->getTop();
}

// -1 marks a rejected stack and cannot be mistaken for a depth.
extern "C" int ztGetMStackDepth(const ztMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztMatStack, -1);
    return stack->getDepth();
}

extern "C" void ztResetMStack(ztMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    stack->reset();
}

// 0 is the answer for a rejected stack; otherwise the result is that of push().
extern "C" int ztPushMStack(ztMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztMatStack, 0);
    return stack->push();
}

extern "C" int ztPopMStack(ztMatStack *stack)
{
    ZT_CHECK_TYPE(stack, ztMatStack, 0);
    return stack->pop();
}

extern "C" void ztLoadMStack(ztMatStack *stack, const ztMatrix *m)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    ZT_CHECK(m, ztMatrix);
    stack->load(*m);
}

// Pre and post are separate functions because matrix multiplication depends on the order of its
// operands.
extern "C" void ztPreMultMStack(ztMatStack *stack, const ztMatrix *m)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    ZT_CHECK(m, ztMatrix);
    stack->preMult(*m);
}

extern "C" void ztPostMultMStack(ztMatStack *stack, const ztMatrix *m)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    ZT_CHECK(m, ztMatrix);
    stack->postMult(*m);
}

extern "C" void ztPreTransMStack(ztMatStack *stack, float x, float y, float z)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    stack->preTrans(x, y, z);
}

extern "C" void ztPostTransMStack(ztMatStack *stack, float x, float y, float z)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    stack->postTrans(x, y, z);
}

// The angle is in degrees, followed by the axis as three floats.
extern "C" void ztPreRotMStack(ztMatStack *stack, float degrees, float x, float y, float z)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    stack->preRot(degrees, x, y, z);
}

extern "C" void ztPostRotMStack(ztMatStack *stack, float degrees, float x, float y, float z)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    stack->postRot(degrees, x, y, z);
}

extern "C" void ztPreScaleMStack(ztMatStack *stack, float x, float y, float z)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    stack->preScale(x, y, z);
}

extern "C" void ztPostScaleMStack(ztMatStack *stack, float x, float y, float z)
{
    ZT_CHECK_TYPE(stack, ztMatStack);
    stack->postScale(x, y, z);
}
