/* ztGenericMatStack: the matrix stack of generic (single- or
 * double-precision) matrices as an object of the toolkit, with a
 * single-precision view of its top. The stack operations are
 * ztGenericMatStackCore's. Compiles as C and as C++ (in C a
 * ztGenericMatStack is an opaque struct). */
#ifndef ZT_GENERICMATSTACK_H
#define ZT_GENERICMATSTACK_H

#include <ztBase.h>
#include <ztGenericMatStackCore.h>
#include <ztGenericMatrix.h>
#include <ztObject.h>

#ifdef __cplusplus

class ZTDLLEXPORT ztGenericMatStack : public ztObject, public ztGenericMatStackCore {
public:
    /* Storage for capacity generic matrices (at least 1) from the stack's
     * own arena; float identity with tag SS on top, depth 1. */
    explicit ztGenericMatStack(int capacity);
    ztGenericMatStack();
    /* Built in caller memory, without storage until setStack:
     *     ztGenericMatStack *s = ::new (memory) ztGenericMatStack(memory); */
    explicit ztGenericMatStack(void *memory);
    ~ztGenericMatStack() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* Caller memory of capacity generic matrices (getStackSize(capacity)
     * bytes), never freed by the stack; storage the stack allocated
     * before is freed. */
    void setStack(void *memory, int capacity);

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    /* As ztMatStack::copy, with the tags; the view is fixed on every
     * path. */
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

protected:
    static ztType *classType;

private:
    void construct(int capacity);
};

#else
typedef struct ztGenericMatStack ztGenericMatStack;
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztGenericMatStack *ztNewGMStack(int capacity, void *arena);
extern ZTDLLEXPORT ztType *ztGetGMStackClassType(void);
/* A NULL stack is reported and answers 0 (NULL), -1 for the depth, or
 * nothing. */
extern ZTDLLEXPORT void ztGetGMStack(const ztGenericMatStack *stack, ztGenericMatrix *gm);
extern ZTDLLEXPORT ztGenericMatrix *ztGetGMStackTopGenericMatrix(const ztGenericMatStack *stack);
extern ZTDLLEXPORT void ztGetGMStack4f(const ztGenericMatStack *stack, ztMatrix *m);
extern ZTDLLEXPORT void ztGetGMStack4d(const ztGenericMatStack *stack, ztMatrix4d *m);
extern ZTDLLEXPORT ztMatrix *ztGetGMStackTop(const ztGenericMatStack *stack);
extern ZTDLLEXPORT int ztGetGMStackDepth(const ztGenericMatStack *stack);
extern ZTDLLEXPORT void ztResetGMStack(ztGenericMatStack *stack);
extern ZTDLLEXPORT int ztPushGMStack(ztGenericMatStack *stack);
extern ZTDLLEXPORT int ztPopGMStack(ztGenericMatStack *stack);
extern ZTDLLEXPORT void ztLoadGMStack(ztGenericMatStack *stack, const ztGenericMatrix *gm);
extern ZTDLLEXPORT void ztPreMultGMStack(ztGenericMatStack *stack, const ztGenericMatrix *gm);
extern ZTDLLEXPORT void ztPostMultGMStack(ztGenericMatStack *stack, const ztGenericMatrix *gm);
extern ZTDLLEXPORT void ztLoad4fGMStack(ztGenericMatStack *stack, const ztMatrix *m);
extern ZTDLLEXPORT void ztPreMult4fGMStack(ztGenericMatStack *stack, const ztMatrix *m);
extern ZTDLLEXPORT void ztPostMult4fGMStack(ztGenericMatStack *stack, const ztMatrix *m);
extern ZTDLLEXPORT void ztLoad4dGMStack(ztGenericMatStack *stack, const ztMatrix4d *m);
extern ZTDLLEXPORT void ztPreMult4dGMStack(ztGenericMatStack *stack, const ztMatrix4d *m);
extern ZTDLLEXPORT void ztPostMult4dGMStack(ztGenericMatStack *stack, const ztMatrix4d *m);
extern ZTDLLEXPORT void ztPreTransfGMStack(ztGenericMatStack *stack, float x, float y, float z);
extern ZTDLLEXPORT void ztPreTransdGMStack(ztGenericMatStack *stack, double x, double y, double z);

ZT_EXTERN_C_END

#endif /* ZT_GENERICMATSTACK_H */
