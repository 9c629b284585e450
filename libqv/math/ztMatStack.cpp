// ztMatStack as an object: storage, type, compare, copy and print.
#include <ztMatStack.h>
#include <ztNotify.h>

#include "runtime/classes.h"

#include <stdint.h>

// Makes the matrix stack a library object with a class type, arena storage, comparison and
// copying. The constructors set the type and then pass memory, or none, to useStorage; ownsStorage
// later tells the destructor and setStack whether the entries are theirs to free.
ztType *ztMatStack::classType = NULL;

void ztMatStack::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_MAT_STACK);
}

QV_CLASS_INIT(QV_CLASS_MAT_STACK, ztMatStack::init)

void ztMatStack::construct(int n)
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    entries = NULL;
    top = NULL;
    depth = 1;
    capacity = 0;
    ownsStorage = 0;
    // Fewer than one entry would leave nowhere for the bottom matrix.
    if (n < 1)
        n = 1;
    // The clamp must come before this cast, which would turn a negative n into a huge count.
    // construct(0) allocates one matrix.
    void *memory = ztMemory::calloc((unsigned int)n, (unsigned int)sizeof(ztMatrix), getArena());
    useStorage(memory, n, 1);
}

ztMatStack::ztMatStack(int n) { construct(n); }

ztMatStack::ztMatStack() { construct(ZT_MATSTACK_DEFAULT_CAPACITY); }

ztMatStack::ztMatStack(void *memory)
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    useStorage(NULL, 0, 0);
    // Built where its creator said: the memory is the creator's.
    if (memory == (void *)this) {
        qv_setArenaIndex(ZT_ARENA_FIXED);
        qv_setSizeWord(0);
    }
}

ztMatStack::~ztMatStack()
{
    if (ownsStorage)
        ztMemory::free(entries);
    entries = NULL;
    top = NULL;
}

void ztMatStack::setStack(void *memory, int n)
{
    // Free the old entries before useStorage replaces the pointer. The new memory is passed as not
    // owned and stays the caller's.
    if (ownsStorage)
        ztMemory::free(entries);
    useStorage(memory, n, 0);
}

int ztMatStack::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    // When the parent finds no difference the addresses decide, so the stacks' contents do not
    // count.
    uintptr_t a = (uintptr_t)this, b = (uintptr_t)other;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int ztMatStack::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    return printEntries(this, prefix, file);
}

int ztMatStack::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    // Only 2 goes on to the entries, and so to the cast.
    if (r != 2)
        return r;
    return copyEntries(*static_cast<const ztMatStack *>(src));
}
