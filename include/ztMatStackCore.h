/* The matrix-stack part of ztMatStack: the entries, the top, the depth and
 * the capacity with every stack operation. ztMatStack adds the object
 * base (reference counting, type, copy, compare, print). C++ only. */
#ifndef ZT_MATSTACKCORE_H
#define ZT_MATSTACKCORE_H

#include <ztMathTypes.h>
#include <ztMatrix.h>

#ifdef __cplusplus

#include <stddef.h>
#include <stdio.h>

/* A fixed-capacity stack of single-precision matrices. Entry 0 is the
 * bottom, the top is entry depth - 1, and depth is always at least 1. A
 * push never fills the last entry, so a stack of capacity n holds at most
 * n - 1 matrices. "pre" operations compute top = T top, "post" operations
 * top = top T. A stack without storage (capacity 0) answers its neutral
 * values and changes nothing until it is given some. */
class ZTDLLEXPORT ztMatStackCore {
public:
    ztMatrix *entries; /* the array of capacity matrices */
    ztMatrix *top;     /* entry depth - 1 */
    int depth;
    int capacity;
    int ownsStorage;   /* 1 when the array was allocated by the stack */

    /* Bytes of storage that n entries need (0 for n <= 0). */
    static size_t getStackSize(int n) { return n > 0 ? (size_t)n * sizeof(ztMatrix) : 0; }
    static void makeBottom(ztMatrix &m) { m.makeIdent(); }

    /* Top = entry 0 = identity, depth 1. */
    void reset();
    /* Copies the top into the next entry, which becomes the top; answers 1,
     * or 0 with the warning "ztMatStack::push() - Matrix stack full". */
    int push();
    /* Drops the top; answers 1, or after popping the last entry resets the
     * stack, warns "ztMatStack::pop() - Matrix stack empty" and answers 0. */
    int pop();
    void load(const ztMatrix &m);
    void get(ztMatrix &m) const;
    ztMatrix *getTop() const { return top; }
    int getDepth() const { return depth; }

    void preMult(const ztMatrix &m);
    void postMult(const ztMatrix &m);
    void preTrans(float x, float y, float z);
    void postTrans(float x, float y, float z);
    void preRot(float degrees, float x, float y, float z);
    void postRot(float degrees, float x, float y, float z);
    void preScale(float x, float y, float z);
    void postScale(float x, float y, float z);

protected:
    /* Uses memory for capacity entries (none when NULL or capacity < 1)
     * and resets; owned says whether the stack must free it. */
    void useStorage(void *memory, int capacity, int owned);
    /* The entries in use of src into this stack's own array; answers 0
     * with the Resource warning when this capacity is smaller. */
    int copyEntries(const ztMatStackCore &src);
    /* The header line with `self` as the address, then each entry. */
    int printEntries(const void *self, const char *prefix, FILE *file) const;
};

#endif /* __cplusplus */

#endif /* ZT_MATSTACKCORE_H */
