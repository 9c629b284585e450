/* Run-time types: one ztType record per class, with its parent, its name,
 * an optional fast-test bit and the mask of its own and its ancestors'
 * bits. Records live in one contiguous array that is allocated with the
 * first record and never moves, so a word can be recognised as a type
 * pointer by its address range and the record's magic number.
 *
 * A type test answers the base's fast-test bit, which for the last fast
 * type of the system is the sign bit: test the answer against zero
 * (`!= 0`), never with `> 0`.
 *
 * Compiles as C and as C++ (in C a ztType is an opaque struct). */
#ifndef ZT_TYPE_H
#define ZT_TYPE_H

#include <ztBase.h>

#define ZT_TYPE_MAGIC 0x1badbebeu
/* Number of type records the array holds unless ztMaxTypes changes it
 * before the first record is made. */
#define ZT_DEFAULT_MAX_TYPES 256
/* Fast-test bits there are in all. */
#define ZT_MAX_FAST_TYPES 32

#ifdef __cplusplus

class ZTDLLEXPORT ztType {
public:
    /* A record without a fast-test bit. */
    ztType(ztType *parent, const char *name);
    /* With a fast-test bit when fast is nonzero. */
    ztType(ztType *parent, const char *name, int fast);
    /* Records are never deleted: "ztTypes cannot be deleted" (Fatal). */
    ~ztType();

    /* Hands out the next record of the type array, or NULL (with a
     * warning) when every record is in use. */
    void *operator new(size_t size) noexcept;
    void operator delete(void *) {}

    /* The array size; changeable only before the first record exists.
     * Answers n when accepted, else the size in force. */
    static int setMaxTypes(int n);
    static int getMaxTypes();
    /* Records handed out so far. */
    static int getNumTypes();
    /* Record i of the array in creation order, NULL outside 0..count-1. */
    static ztType *getType(int i);
    /* The first record handed out with this exact name, or NULL. */
    static ztType *findType(const char *name);
    /* Whether p points at a record of the type array. */
    static int isTypeRecord(const void *p);

    /* Whether t is this type or one of its ancestors (1 or 0). */
    int qv_isAncestor(const ztType *t) const;

    /* The is-of-type test against base: base's fast-test bit (nonzero
     * when derived; possibly the sign bit) or the ancestor walk (1/0). */
    int isDerivedFrom(const ztType *base) const
    {
        if (base->ownBit)
            return (int)(mask & base->ownBit);
        return qv_isAncestor(base);
    }

    ztType *getParent() const { return parent; }
    const char *getName() const { return name; }
    unsigned int getFastBit() const { return ownBit; }
    unsigned int getMask() const { return mask; }
    int getDepth() const { return depth; }
    ztType *getAncestor(int i) const
    {
        return (i >= 0 && i < depth) ? ancestors[i] : NULL;
    }
    unsigned int getMagic() const { return magic; }

    /* Addresses of the first and the last record of the array (NULL
     * until the array exists). getMemory checks type words against
     * them. */
    static ztType *firstMemoryType;
    static ztType *lastMemoryType;

private:
    void fill(ztType *parent, const char *name, int fast);

    uint32_t magic;
    uint32_t ownBit;
    uint32_t mask;
    int32_t depth;
    ztType **ancestors; /* every ancestor, sorted by ascending address */
    ztType *parent;
    char *name;
};

#else
typedef struct ztType ztType;
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztType *ztNewType(ztType *parent, const char *name);
extern ZTDLLEXPORT ztType *ztGetTypeParent(ztType *type);
extern ZTDLLEXPORT int ztIsDerivedFrom(ztType *type, ztType *base);
extern ZTDLLEXPORT int ztMaxTypes(int n);

ZT_EXTERN_C_END

#endif /* ZT_TYPE_H */
