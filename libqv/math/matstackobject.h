// The object side shared by ztMatStack and ztGenericMatStack: class
// set-up, storage ownership, placement in a creator's memory, compare by
// address and print. Each class names itself, its entry type and its
// registration index once; copy stays with each class.
#ifndef QV_MATH_MATSTACKOBJECT_H
#define QV_MATH_MATSTACKOBJECT_H

#include <ztNotify.h>

#include "runtime/classes.h"

#include <stdint.h>

// Generates the object-level members of a matrix stack class, with ownership of the entry array as
// the state that ties them together. The sized and default constructors share construct(), which
// clears the fields, raises a count below 1 to 1, allocates zeroed entries from the object's own
// arena and hands them to useStorage() with an ownership flag of 1. The constructor taking an
// address starts with no entries, so setStack() must supply an array before matrices can be
// pushed. Both setStack() and the destructor free the array only when ownsStorage is set; memory
// given to setStack() stays the caller's.
#define QV_MATSTACK_OBJECT(Stack, Entry, ClassIndex)                                    \
    ztType *Stack::classType = NULL;                                                    \
                                                                                        \
    void Stack::init()                                                                  \
    {                                                                                   \
        if (classType != NULL)                                                          \
            return;                                                                     \
        ztObject::init();                                                               \
        classType = _qvClassType(ClassIndex);                                           \
    }                                                                                   \
                                                                                        \
    QV_CLASS_INIT(ClassIndex, Stack::init)                                              \
                                                                                        \
    void Stack::construct(int n)                                                        \
    {                                                                                   \
        if (classType == NULL && ztObject::getClassType() != NULL)                      \
            init();                                                                     \
        setType(classType);                                                             \
        entries = NULL;                                                                 \
        top = NULL;                                                                     \
        depth = 1;                                                                      \
        capacity = 0;                                                                   \
        ownsStorage = 0;                                                                \
        /* Fewer than one entry would leave nowhere for the bottom matrix. */          \
        if (n < 1)                                                                      \
            n = 1;                                                                      \
        void *memory =                                                                  \
            ztMemory::calloc((unsigned int)n, (unsigned int)sizeof(Entry), getArena()); \
        useStorage(memory, n, 1);                                                       \
    }                                                                                   \
                                                                                        \
    Stack::Stack(int n) { construct(n); }                                               \
                                                                                        \
    Stack::Stack() { construct(ZT_MATSTACK_DEFAULT_CAPACITY); }                         \
                                                                                        \
    Stack::Stack(void *memory)                                                          \
    {                                                                                   \
        if (classType == NULL && ztObject::getClassType() != NULL)                      \
            init();                                                                     \
        setType(classType);                                                             \
        useStorage(NULL, 0, 0);                                                         \
        /* Built where its creator said: the memory is the creator's. */               \
        if (memory == (void *)this) {                                                   \
            qv_setArenaIndex(ZT_ARENA_FIXED);                                           \
            qv_setSizeWord(0);                                                          \
        }                                                                               \
    }                                                                                   \
                                                                                        \
    Stack::~Stack()                                                                     \
    {                                                                                   \
        if (ownsStorage)                                                                \
            ztMemory::free(entries);                                                    \
        entries = NULL;                                                                 \
        top = NULL;                                                                     \
    }                                                                                   \
                                                                                        \
    void Stack::setStack(void *memory, int n)                                           \
    {                                                                                   \
        if (ownsStorage)                                                                \
            ztMemory::free(entries);                                                    \
        useStorage(memory, n, 0);                                                       \
    }                                                                                   \
                                                                                        \
    int Stack::compare(const ztMemory *other) const                                     \
    {                                                                                   \
        int r = parentCompare(other);                                                   \
        if (r != 0)                                                                     \
            return r;                                                                   \
        uintptr_t a = (uintptr_t)this, b = (uintptr_t)other;                            \
        return a < b ? -1 : (a > b ? 1 : 0);                                            \
    }                                                                                   \
                                                                                        \
    int Stack::print(unsigned int, unsigned int, const char *prefix, FILE *file) const  \
    {                                                                                   \
        return printEntries(this, prefix, file);                                        \
    }

#endif
