/* The matrix-stack part of ztGenericMatStack: a stack of generic matrices
 * with a single-precision view of its top. ztGenericMatStack adds the
 * object base. C++ only. */
#ifndef ZT_GENERICMATSTACKCORE_H
#define ZT_GENERICMATSTACKCORE_H

#include <ztGenericMatrix.h>
#include <ztMathTypes.h>

#ifdef __cplusplus

#include <stddef.h>
#include <stdio.h>

/* The stack of ztMatStackCore with generic entries. After every operation
 * that changes or moves the top, the view `topMat` points at the top's own
 * float matrix when its tag is SS, and otherwise at the shared XXXtempMat,
 * filled with the top's double matrix narrowed to single precision. The
 * temporary serves every generic stack: a double view stays valid only
 * until the next operation on any generic stack. A caller that changes
 * the top entry itself calls _fix_2_2_compatibility_sp() before reading
 * the view again. */
class ZTDLLEXPORT ztGenericMatStackCore {
public:
    ztGenericMatrix *entries;
    ztGenericMatrix *top;
    ztMatrix *topMat; /* the single-precision view of the top */
    int depth;
    int capacity;
    int ownsStorage;

    static ztMatrix XXXtempMat;

    static size_t getStackSize(int n)
    {
        return n > 0 ? (size_t)n * sizeof(ztGenericMatrix) : 0;
    }
    /* The float identity with tag SS. */
    static void makeBottom(ztGenericMatrix &m);

    /* Applies the view rule; a stack without storage keeps its view. */
    void _fix_2_2_compatibility_sp();

    void reset();
    /* As ztMatStackCore, with "ztGenericMatStack::push() - Matrix stack
     * full" and "ztGenericMatStack::pop() - Matrix stack empty". */
    int push();
    int pop();
    /* Top tag = gm's tag and the matrix that tag selects; a tag outside 0
     * to 3 is an internal consistency failure and loads nothing. */
    void load(const ztGenericMatrix &gm);
    void load4f(const ztMatrix &m); /* tag SS */
    void load4d(const ztMatrix4d &m); /* tag DD */
    /* top = top gm, and top = gm top, through the product table. */
    void postMult(const ztGenericMatrix &gm);
    void preMult(const ztGenericMatrix &gm);
    void postMult4f(const ztMatrix &m); /* m as an SS operand */
    void preMult4f(const ztMatrix &m);
    void postMult4d(const ztMatrix4d &m); /* m as a DD operand */
    void preMult4d(const ztMatrix4d &m);
    /* Translation applied first, in double precision: the top's left end
     * becomes double (SS -> DS, SD -> DD). */
    void preTransd(double x, double y, double z);
    /* Translation applied first, in single precision at the left end
     * (DS -> SS, DD -> SD). */
    void preTransf(float x, float y, float z);

    void get(ztGenericMatrix &gm) const;
    void get4f(ztMatrix &m) const;
    void get4d(ztMatrix4d &m) const;
    ztMatrix *getTop() const { return topMat; }
    ztGenericMatrix *getTopGenericMatrix() const { return top; }
    int getDepth() const { return depth; }

protected:
    void useStorage(void *memory, int capacity, int owned);
    int copyEntries(const ztGenericMatStackCore &src);
    int printEntries(const void *self, const char *prefix, FILE *file) const;

private:
    void multiply(const ztGenericMatrix &gm, bool post);
};

#endif /* __cplusplus */

#endif /* ZT_GENERICMATSTACKCORE_H */
