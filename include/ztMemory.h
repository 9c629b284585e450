/* Memory blocks and reference counting.
 *
 * Every allocated thing of the toolkit is a ztMemory block: a header in
 * front of its data holds the block's type record, its arena index with a
 * 24-bit reference count, its data size with the fluxed bit, and (as the
 * C++ virtual-table pointer) its class operations. Any pointer the toolkit
 * hands out (an object, or the data pointer of a raw block) maps back to
 * its block through getMemory, so the ownership protocol (ref, unref,
 * unrefGetRef, unrefDelete, checkDelete, getRef) applies to a plain void*.
 *
 * Header layout on x86-64 (every offset comes from ztMemoryLayout below):
 *     +0   class operations (virtual-table pointer)
 *     +8   type record           ztType*
 *     +16  arena and count       bits 0-7 arena index, bits 8-31 count
 *     +20  size                  bits 0-30 data size, bit 31 fluxed
 *     +32  data of a raw block   (ztMemoryLayout::dataOffset)
 * A flux or cycle memory block adds two pointer-sized words (its owner and
 * a reserved word) after the header; its data then begins at
 * ztMemoryLayout::extDataOffset (+48). Data is aligned to 16 bytes.
 *
 * Compiles as C and as C++ (in C a ztMemory is an opaque struct). */
#ifndef ZT_MEMORY_H
#define ZT_MEMORY_H

#include <ztBase.h>
#include <ztType.h>
#include <stdio.h>

/* The reference count: bits 8-31 of the arena-and-count word. */
#define ZT_MEMORY_COUNT_SHIFT 8
#define ZT_MEMORY_MAX_REF 16777215
/* Bit 31 of the size word marks an object placed inside a flux buffer. */
#define ZT_MEMORY_FLUXED 0x80000000u
/* Largest data size a block can record. */
#define ZT_MEMORY_MAX_SIZE 0x7fffffffu
/* Arena index of an object constructed in memory its creator supplied. */
#define ZT_ARENA_FIXED 255
/* Arena table size. */
#define ZT_MAX_ARENAS 32

#ifdef __cplusplus

class ztFluxMemory;

class ZTDLLEXPORT ztMemory {
public:
    /* ---- allocation: data pointers of new raw blocks, count 0 ---- */
    /* n bytes in arena (NULL = heap); n = 0 gives NULL. */
    static void *malloc(unsigned int n, void *arena);
    static void *malloc(unsigned int n);
    /* n * size zero-filled bytes; a product of 0 still gives a block. */
    static void *calloc(unsigned int n, unsigned int size, void *arena);
    static void *calloc(unsigned int n, unsigned int size);
    static char *strdup(const char *s, void *arena);
    static char *strdup(const char *s);
    /* A new block of n bytes holding the old data and count; the old
     * block is deleted. */
    static void *realloc(void *p, unsigned int n);
    ztMemory *realloc(unsigned int n);
    /* Deletes the block holding p at once, whatever its count. */
    static void free(void *p);

    /* The allocation primitive: room for a class of `size` bytes followed
     * by `length` bytes of data (at least 4). Pass the arena as (void *):
     * a bare NULL also matches the flux-buffer form. */
    void *operator new(size_t size, unsigned int length, void *arena) noexcept;
    void *operator new(size_t size, unsigned int length) noexcept;
    /* Places an object inside a flux buffer of exactly `length` bytes. */
    void *operator new(size_t size, unsigned int length, ztFluxMemory *buffer) noexcept;
    /* Refused with a warning: a block must be given its length. */
    void *operator new(size_t size) noexcept;
    void operator delete(void *block);

    ztMemory();
    ztMemory(const ztMemory &) = delete;

    /* Writes the header of a block its caller laid out itself. */
    void qv_initHeader(int size, void *arena);

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- virtual operations, in slot order ---- */
    virtual ~ztMemory();
    virtual int compare(const ztMemory *other) const;
    virtual int copy(const ztMemory *src);
    virtual int print(unsigned int which, unsigned int verbose,
                      const char *prefix, FILE *file) const;
    virtual void *getData() const;
    virtual int isOfType(ztType *type) const;
    virtual int isExactType(ztType *type) const;
    virtual ztMemory &operator=(const ztMemory &src);
    /* The count operations of every block are these (final): a call on
     * any block is inlined, and only a fluxed block, the lock counting
     * mode or a count at its limit leaves the fast path. */
    virtual int ref() final;
    virtual int unref() final;
    virtual int unrefGetRef() final;
    virtual int unrefDelete();
    virtual int checkDelete();
    virtual void destroy();
    virtual int getRef() const;

    /* ---- block queries ---- */
    unsigned int getSize() const { return qv_size & ZT_MEMORY_MAX_SIZE; }
    void *getArena() const;
    int getArenaIndex() const { return (int)(qv_loadArenaCount() & 0xffu); }
    ztType *getType() const { return qv_type; }
    void setType(ztType *type) { qv_type = type; }
    const char *getTypeName() const;
    /* The size word's fluxed bit on a block that is not a raw block. */
    int isFluxed() const
    {
        return (qv_size & ZT_MEMORY_FLUXED) != 0 && qv_type != classType;
    }
    void clear();

    /* ---- static forms on any pointer ----
     * Each maps p to its block and applies the operation; a pointer that
     * is no block answers the neutral value (warning with ZTMEMDEBUG). */
    static ztMemory *getMemory(const void *p);
    static void *getData(const void *p);
    static unsigned int getSize(const void *p);
    static void *getArena(const void *p);
    static ztType *getType(const void *p);
    static const char *getTypeName(const void *p);
    static int isOfType(const void *p, ztType *type);
    static int isExactType(const void *p, ztType *type);
    static int isFluxed(const void *p);
    static int compare(const void *p, const void *q);
    static int copy(void *dst, const void *src);
    /* (A template so that a literal 0 never selects it over the member
     * print: only a real pointer deduces T.) */
    template <typename T>
    static int print(const T *p, unsigned int which, unsigned int verbose, FILE *file)
    {
        return qv_printAny(p, which, verbose, file);
    }
    static int qv_printAny(const void *p, unsigned int which, unsigned int verbose,
                           FILE *file);
    static int ref(void *p);
    static int unref(void *p);
    static int unrefGetRef(void *p);
    static int unrefDelete(void *p);
    static int checkDelete(void *p);
    static int getRef(const void *p);

protected:
    /* For constructors that build an object in memory their creator
     * supplied: the arena index (ZT_ARENA_FIXED) and the size word. */
    void qv_setArenaIndex(int index);
    void qv_setSizeWord(uint32_t word) { qv_size = word; }
    uint32_t qv_getSizeWord() const { return qv_size; }

    /* The ztFlux owning a fluxed block (NULL when none is found). */
    ztMemory *qv_fluxOwner() const;
    /* This block's own count, never forwarded to a flux. */
    int qv_getOwnRef() const
    {
        return (int)(qv_loadArenaCount() >> ZT_MEMORY_COUNT_SHIFT);
    }

    static ztType *classType;

private:
    uint32_t qv_loadArenaCount() const
    {
        return __atomic_load_n(&qv_arenaCount, __ATOMIC_RELAXED);
    }
    /* The atomic counting mode on a block that is not fluxed. */
    bool qv_countsAtomically() const;
    int qv_refSlow();
    int qv_unrefSlow();
    int qv_unrefGetRefSlow();
    /* The atomic mode's operations: 1, or 0 when the count was at its
     * limit; the new count, or -1 when it was 0. */
    int qv_atomicRef();
    int qv_atomicUnref(const char *op);
    /* A count that was at its limit (16777215) or at 0 is put back, with
     * the warning; answer 0 and -1. */
    int qv_refWrapped();
    int qv_unrefEmpty(const char *op);

    ztType *qv_type;
    uint32_t qv_arenaCount;
    uint32_t qv_size;
};

/* The counting mode: -1 until the first count operation chooses it from
 * _ZT_OLD_REFCOUNTING, then 0 (atomic) or 1 (lock). */
extern ZTDLLEXPORT int _qvRefCountMode;

inline bool ztMemory::qv_countsAtomically() const
{
    return ((qv_size & ZT_MEMORY_FLUXED) |
            (uint32_t)__atomic_load_n(&_qvRefCountMode, __ATOMIC_RELAXED)) == 0;
}

/* In the atomic mode a count operation is one fetch-and-add on the count
 * field: an add that carries out of bit 31 leaves the arena byte alone,
 * so a wrap or an underflow is undone by the opposite add. */
inline int ztMemory::qv_atomicRef()
{
    uint32_t old = __atomic_fetch_add(&qv_arenaCount, 1u << ZT_MEMORY_COUNT_SHIFT,
                                      __ATOMIC_RELAXED);
    if (__builtin_expect(old >= (uint32_t)ZT_MEMORY_MAX_REF << ZT_MEMORY_COUNT_SHIFT, 0))
        return qv_refWrapped();
    return 1;
}

inline int ztMemory::qv_atomicUnref(const char *op)
{
    uint32_t old = __atomic_fetch_sub(&qv_arenaCount, 1u << ZT_MEMORY_COUNT_SHIFT,
                                      __ATOMIC_ACQ_REL);
    if (__builtin_expect(old < 1u << ZT_MEMORY_COUNT_SHIFT, 0))
        return qv_unrefEmpty(op);
    return (int)(old >> ZT_MEMORY_COUNT_SHIFT) - 1;
}

inline int ztMemory::ref()
{
    return __builtin_expect(qv_countsAtomically(), 1) ? qv_atomicRef() : qv_refSlow();
}

inline int ztMemory::unref()
{
    if (__builtin_expect(!qv_countsAtomically(), 0))
        return qv_unrefSlow();
    qv_atomicUnref("unref");
    return 1;
}

inline int ztMemory::unrefGetRef()
{
    return __builtin_expect(qv_countsAtomically(), 1) ? qv_atomicUnref("unrefGetRef")
                                                      : qv_unrefGetRefSlow();
}

/* Rounds a byte offset up to the 16-byte data alignment. */
constexpr size_t _ztMemoryRoundUp(size_t n) { return (n + 15) & ~(size_t)15; }

/* Offsets of the block layout, derived from the class in one place. */
struct ztMemoryLayout {
    static constexpr size_t dataAlign = 16;
    /* Offset of the type word (after the class operations). */
    static constexpr size_t typeOffset = sizeof(void *);
    /* Bytes of the header proper. */
    static constexpr size_t headerSize = sizeof(ztMemory);
    /* Offset of a raw block's data from its header. */
    static constexpr size_t dataOffset = _ztMemoryRoundUp(sizeof(ztMemory));
    /* Pointer-sized words flux and cycle memory add after the header. */
    static constexpr size_t extWords = 2;
    /* Offset of a flux or cycle memory block's data from its header. */
    static constexpr size_t extDataOffset =
        _ztMemoryRoundUp(sizeof(ztMemory) + extWords * sizeof(void *));
    /* Offset of the data that follows a class of `size` bytes. */
    static constexpr size_t trailingOffset(size_t size) { return _ztMemoryRoundUp(size); }
};

/* Finds the ztFlux owning a fluxed block; installed by the flux layer.
 * NULL (the default) means no fluxes exist. */
typedef ztMemory *(*_qvFluxOwnerFuncType)(const ztMemory *block);
extern ZTDLLEXPORT _qvFluxOwnerFuncType _qvFluxOwnerFunc;

#else
typedef struct ztMemory ztMemory;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* Lock word of the lock counting mode; exists only with a semaphore arena
 * (never on this platform). */
extern ZTDLLEXPORT void *ztRefLock;

extern ZTDLLEXPORT ztType *ztGetMemoryClassType(void);
extern ZTDLLEXPORT void *ztMalloc(unsigned int n, void *arena);
extern ZTDLLEXPORT void *ztCalloc(unsigned int n, unsigned int size, void *arena);
extern ZTDLLEXPORT char *ztStrdup(const char *s, void *arena);
extern ZTDLLEXPORT void *ztRealloc(void *p, unsigned int n);
extern ZTDLLEXPORT unsigned int ztGetSize(const void *p);
extern ZTDLLEXPORT void *ztGetArena(const void *p);
extern ZTDLLEXPORT void ztFree(void *p);
extern ZTDLLEXPORT void *ztGetData(const void *p);
extern ZTDLLEXPORT ztMemory *ztGetMemory(const void *p);
extern ZTDLLEXPORT const char *ztGetTypeName(const void *p);
extern ZTDLLEXPORT ztType *ztGetType(const void *p);
extern ZTDLLEXPORT int ztIsOfType(const void *p, ztType *type);
extern ZTDLLEXPORT int ztIsExactType(const void *p, ztType *type);
extern ZTDLLEXPORT int ztIsFluxed(const void *p);
extern ZTDLLEXPORT int ztRef(void *p);
extern ZTDLLEXPORT int ztUnref(void *p);
extern ZTDLLEXPORT int ztGetRef(const void *p);
extern ZTDLLEXPORT int ztCompare(const void *p, const void *q);
extern ZTDLLEXPORT int ztPrint(const void *p, unsigned int which,
                               unsigned int verbose, FILE *file);
extern ZTDLLEXPORT int qvDelete(void *p);
extern ZTDLLEXPORT int qvUnrefGetRef(void *p);
extern ZTDLLEXPORT int qvUnrefDelete(void *p);
extern ZTDLLEXPORT int qvCopy(void *dst, const void *src);
/* Prints any block to standard output, every detail (a debugging aid). */
extern ZTDLLEXPORT void _ztPrint(const void *p);

ZT_EXTERN_C_END

#endif /* ZT_MEMORY_H */
