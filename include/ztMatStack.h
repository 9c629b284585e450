/* ztMatStack: a fixed-capacity stack of single-precision matrices as an
 * object of the toolkit (reference-counted, typed, copied, compared and
 * printed like every object). The stack operations are ztMatStackCore's.
 * Compiles as C and as C++ (in C a ztMatStack is an opaque struct). */
#ifndef ZT_MATSTACK_H
#define ZT_MATSTACK_H

#include <ztBase.h>
#include <ztMatStackCore.h>
#include <ztMatrix.h>
#include <ztObject.h>

/* Capacity of a stack made without one: at most 63 matrices. */
#define ZT_MATSTACK_DEFAULT_CAPACITY 64

#ifdef __cplusplus

class ZTDLLEXPORT ztMatStack : public ztObject, public ztMatStackCore {
public:
    /* Storage for capacity matrices (at least 1) from the stack's own
     * arena, identity on top, depth 1. */
    explicit ztMatStack(int capacity);
    ztMatStack();
    /* A stack built in memory its creator supplied, without storage until
     * setStack:
     *     ztMatStack *s = ::new (memory) ztMatStack(memory);
     * (::new, because the class's own placement form takes an arena). */
    explicit ztMatStack(void *memory);
    /* Frees storage the stack allocated; caller storage is left alone. */
    ~ztMatStack() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* Uses caller memory of capacity matrices (getStackSize(capacity)
     * bytes), which the stack never frees; storage the stack allocated
     * before is freed. Identity on top, depth 1. */
    void setStack(void *memory, int capacity);

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    /* Two distinct stacks are never equal: by address after the base
     * comparison. */
    int compare(const ztMemory *other) const override;
    /* The source's entries in use into this stack's own array; 0 with a
     * warning when this capacity is smaller than the source's. */
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

protected:
    static ztType *classType;

private:
    void construct(int capacity);
};

#else
typedef struct ztMatStack ztMatStack;
#endif

ZT_EXTERN_C_BEGIN

/* A stack of the given capacity in arena (NULL: the heap). */
extern ZTDLLEXPORT ztMatStack *ztNewMStack(int capacity, void *arena);
extern ZTDLLEXPORT ztType *ztGetMStackClassType(void);
/* A NULL stack is reported and answers 0 (NULL), -1 for the depth, or
 * nothing. */
extern ZTDLLEXPORT void ztGetMStack(const ztMatStack *stack, ztMatrix *m);
extern ZTDLLEXPORT ztMatrix *ztGetMStackTop(const ztMatStack *stack);
extern ZTDLLEXPORT int ztGetMStackDepth(const ztMatStack *stack);
extern ZTDLLEXPORT void ztResetMStack(ztMatStack *stack);
extern ZTDLLEXPORT int ztPushMStack(ztMatStack *stack);
extern ZTDLLEXPORT int ztPopMStack(ztMatStack *stack);
extern ZTDLLEXPORT void ztLoadMStack(ztMatStack *stack, const ztMatrix *m);
extern ZTDLLEXPORT void ztPreMultMStack(ztMatStack *stack, const ztMatrix *m);
extern ZTDLLEXPORT void ztPostMultMStack(ztMatStack *stack, const ztMatrix *m);
extern ZTDLLEXPORT void ztPreTransMStack(ztMatStack *stack, float x, float y, float z);
extern ZTDLLEXPORT void ztPostTransMStack(ztMatStack *stack, float x, float y, float z);
extern ZTDLLEXPORT void ztPreRotMStack(ztMatStack *stack, float degrees, float x, float y, float z);
extern ZTDLLEXPORT void ztPostRotMStack(ztMatStack *stack, float degrees, float x, float y, float z);
extern ZTDLLEXPORT void ztPreScaleMStack(ztMatStack *stack, float x, float y, float z);
extern ZTDLLEXPORT void ztPostScaleMStack(ztMatStack *stack, float x, float y, float z);

ZT_EXTERN_C_END

#endif /* ZT_MATSTACK_H */
