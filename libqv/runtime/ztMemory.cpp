// Memory blocks: allocation, the block header, getMemory and the
// reference-count protocol.
#include <ztMemory.h>
#include <ztArena.h>
#include <ztCycleBuffer.h>
#include <ztFlux.h>
#include <ztNotify.h>
#include <ztShims.h>

#include "runtime/classes.h"
#include "runtime/headerpages.h"

#include <stdlib.h>
#include <string.h>

using qv::HeaderPages;

static inline ztMemory *findBlock(const void *p);

ztType *ztMemory::classType = NULL;
_qvFluxOwnerFuncType _qvFluxOwnerFunc = NULL;
void *ztRefLock = NULL;
int _qvRefCountMode = -1;

namespace {

constexpr uint32_t countOne = 1u << ZT_MEMORY_COUNT_SHIFT;
constexpr uint32_t countMaxWord = (uint32_t)ZT_MEMORY_MAX_REF << ZT_MEMORY_COUNT_SHIFT;
constexpr uint32_t arenaMask = countOne - 1;

// Header fields written by operator new for the constructor that follows
// it: the constructor takes them only when it runs on that very block.
struct Pending {
    void *where;
    uint32_t arenaCount;
    uint32_t size;
};
thread_local Pending pending = {NULL, 0, 0};

int chooseRefMode()
{
    const char *env = getenv("_ZT_OLD_REFCOUNTING");
    int mode = 0;
    if (env != NULL)
        mode = (*env == '\0') ? 1 : (strtol(env, NULL, 10) != 0);
    __atomic_store_n(&_qvRefCountMode, mode, __ATOMIC_RELAXED);
    return mode;
}

inline int countMode()
{
    int mode = __atomic_load_n(&_qvRefCountMode, __ATOMIC_RELAXED);
    return mode < 0 ? chooseRefMode() : mode;
}

// Memory debugging: -1 until the first static operation that meets a
// pointer that is no block, then on when ZTMEMDEBUG is set.
int memDebug = -1;

bool memDebugOn()
{
    if (memDebug < 0)
        memDebug = getenv("ZTMEMDEBUG") != NULL;
    return memDebug != 0;
}


void reportWrap(bool lockMode)
{
    if (lockMode)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMemory::ref() using old style\n");
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "ztMemory::ref() Reference count has wrapped! Clamping to %d\n",
             ZT_MEMORY_MAX_REF);
}

// ---- lock mode: the count changes under ztRefLock when it exists ----

void refLock()
{
    if (ztRefLock)
        ussetlock(ztRefLock);
}

void refUnlock()
{
    if (ztRefLock)
        usunsetlock(ztRefLock);
}

int lockRef(uint32_t *word)
{
    refLock();
    uint32_t w = __atomic_load_n(word, __ATOMIC_RELAXED);
    do {
        if (w >= countMaxWord) {
            refUnlock();
            reportWrap(true);
            return 0;
        }
    } while (!__atomic_compare_exchange_n(word, &w, w + countOne, true,
                                          __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    refUnlock();
    return 1;
}

int lockUnref(uint32_t *word)
{
    bool locked = ztRefLock != NULL;
    refLock();
    uint32_t w = __atomic_load_n(word, __ATOMIC_RELAXED);
    do {
        if (w < countOne) {
            refUnlock();
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_USAGE,
                     "ztMemory::unref() Attempt to unreference memory with 0 "
                     "reference count. (%s)",
                     locked ? "using lock" : "not using lock");
            return 0;
        }
    } while (!__atomic_compare_exchange_n(word, &w, w - countOne, true,
                                          __ATOMIC_ACQ_REL, __ATOMIC_RELAXED));
    refUnlock();
    return 1;
}

// Arena table index of an arena. The table exists only with a shared
// arena, which is never made on this platform: every arena is the heap.
int arenaIndexOf(void *arena)
{
    (void)arena;
    return 0;
}

void reportHeapFailure(unsigned long bytes)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "ztMemory::new() Unable to allocate %lu bytes from the heap.", bytes);
}

} // namespace

/* ---------------- allocation ---------------- */

void *ztMemory::operator new(size_t size, unsigned int length, void *arena) noexcept
{
    size_t offset = ztMemoryLayout::trailingOffset(size);
    // Sizes are computed wide, so they cannot wrap; a length that would
    // reach the size word's fluxed bit is refused.
    unsigned long total = (unsigned long)offset + (length < 4u ? 4u : length);
    if (length > ZT_MEMORY_MAX_SIZE) {
        reportHeapFailure((unsigned long)size + length);
        return NULL;
    }
    void *p = ::malloc(total);
    if (p == NULL) {
        reportHeapFailure(total);
        return NULL;
    }
    *(uint32_t *)((char *)p + offset) = 0;
    pending.where = p;
    pending.arenaCount = (uint32_t)arenaIndexOf(arena);
    pending.size = length;
    return p;
}

void *ztMemory::operator new(size_t size, unsigned int length) noexcept
{
    return operator new(size, length, _ztSharedArena);
}

void *ztMemory::operator new(size_t, unsigned int length, ztFluxMemory *buffer) noexcept
{
    // A flux buffer is a ztMemory block whose data follows the two words
    // of the flux header.
    ztMemory *header = reinterpret_cast<ztMemory *>(buffer);
    if (header == NULL)
        return NULL;
    if (header->getSize() != length) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztMemory::new() ztFluxMemory size %d != new size %d.",
                 (int)header->getSize(), (int)length);
        return NULL;
    }
    void *p = (char *)header + ztMemoryLayout::extDataOffset;
    pending.where = p;
    pending.arenaCount = (uint32_t)header->getArenaIndex();
    pending.size = length | ZT_MEMORY_FLUXED;
    return p;
}

void *ztMemory::operator new(size_t) noexcept
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE,
             "ztMemory::new of ztMemory lacks size specification");
    return NULL;
}

void ztMemory::operator delete(void *block)
{
    if (block == NULL)
        return;
    ztMemory *m = (ztMemory *)block;
    uint32_t size = __atomic_load_n(&m->qv_size, __ATOMIC_RELAXED);
    uint32_t arena = __atomic_load_n(&m->qv_arenaCount, __ATOMIC_RELAXED) & arenaMask;
    // A fluxed block's memory belongs to its flux buffer, a fixed one's to
    // its creator.
    if ((size & ZT_MEMORY_FLUXED) || arena == ZT_ARENA_FIXED)
        return;
    ::free(block);
}

ztMemory::ztMemory()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(ztMemory, qv_type) == ztMemoryLayout::typeOffset,
                  "the type word follows the class operations");
#pragma GCC diagnostic pop
    uint32_t arenaCount = 0, size = 0;
    if (pending.where == this) {
        arenaCount = pending.arenaCount;
        size = pending.size;
        pending.where = NULL;
    }
    qv_type = classType;
    qv_arenaCount = arenaCount;
    qv_size = size;
    HeaderPages::add(&qv_type);
}

ztMemory::~ztMemory()
{
    // Atomic stores: they must survive even though the object dies here.
    __atomic_store_n(&qv_type, (ztType *)NULL, __ATOMIC_RELEASE);
    uint32_t size = qv_size;
    uint32_t bytes = size & ZT_MEMORY_MAX_SIZE;
    if ((!(size & ZT_MEMORY_FLUXED) && bytes > 3) ||
        ((size & ZT_MEMORY_FLUXED) && bytes >= ztMemoryLayout::dataOffset + 4))
        __atomic_store_n((uint32_t *)((char *)this + ztMemoryLayout::dataOffset), 0u,
                         __ATOMIC_RELAXED);
    HeaderPages::remove(&qv_type);
}

void ztMemory::qv_initHeader(int size, void *arena)
{
    qv_size = (uint32_t)size;
    qv_arenaCount = (uint32_t)arenaIndexOf(arena);
}

void ztMemory::qv_setArenaIndex(int index)
{
    uint32_t w = __atomic_load_n(&qv_arenaCount, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(&qv_arenaCount, &w,
                                        (w & ~arenaMask) | ((uint32_t)index & arenaMask),
                                        true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

void ztMemory::init()
{
    // Every libqv record is made at once, in the table's order.
    if (classType == NULL)
        classType = _qvClassType(QV_CLASS_MEMORY);
}

QV_CLASS_INIT(QV_CLASS_MEMORY, ztMemory::init)

void *ztMemory::malloc(unsigned int n, void *arena)
{
    if (n == 0)
        return NULL;
    init();
    ztMemory *m = new (n, arena) ztMemory;
    return m ? m->getData() : NULL;
}

void *ztMemory::malloc(unsigned int n) { return malloc(n, _ztSharedArena); }

void *ztMemory::calloc(unsigned int n, unsigned int size, void *arena)
{
    unsigned long bytes = (unsigned long)n * size; // cannot wrap: 32 x 32 bits
    if (bytes > ZT_MEMORY_MAX_SIZE) {
        reportHeapFailure(ztMemoryLayout::dataOffset + bytes);
        return NULL;
    }
    init();
    ztMemory *m = new ((unsigned int)bytes, arena) ztMemory;
    if (m == NULL)
        return NULL;
    memset(m->getData(), 0, bytes);
    return m->getData();
}

void *ztMemory::calloc(unsigned int n, unsigned int size)
{
    return calloc(n, size, _ztSharedArena);
}

char *ztMemory::strdup(const char *s, void *arena)
{
    if (s == NULL)
        return NULL;
    size_t n = strlen(s) + 1;
    if (n > ZT_MEMORY_MAX_SIZE) {
        reportHeapFailure(ztMemoryLayout::dataOffset + n);
        return NULL;
    }
    char *p = (char *)malloc((unsigned int)n, arena);
    if (p)
        memcpy(p, s, n);
    return p;
}

char *ztMemory::strdup(const char *s) { return strdup(s, _ztSharedArena); }

ztMemory *ztMemory::realloc(unsigned int n)
{
    init();
    ztMemory *m = new (n, (void *)getArena()) ztMemory;
    if (m == NULL)
        return NULL;
    unsigned int old = getSize();
    memcpy(m->getData(), getData(), old < n ? old : n);
    uint32_t count = qv_loadArenaCount() & ~arenaMask;
    m->qv_arenaCount = (m->qv_arenaCount & arenaMask) | count;
    delete this;
    return m;
}

void *ztMemory::realloc(void *p, unsigned int n)
{
    if (p == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE,
                 "ztMemory::realloc() can't realloc from NULL data");
        return NULL;
    }
    ztMemory *m = findBlock(p);
    if (m == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztMemory::realloc() can't realloc from non-ztMemory data");
        return NULL;
    }
    ztMemory *r = m->realloc(n);
    return r ? r->getData() : NULL;
}

void ztMemory::free(void *p)
{
    if (p == NULL)
        return;
    ztMemory *m = findBlock(p);
    if (m == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztMemory::free() can't free() non-ztMemory data");
        return;
    }
    if (m->isFluxed()) {
        ztMemory *owner = m->qv_fluxOwner();
        if (owner)
            delete owner;
        return;
    }
    delete m;
}

/* ---------------- queries ---------------- */

void *ztMemory::getArena() const
{
    // No arena table exists on this platform: index 0 (the heap) and
    // index 255 (creator's memory) both answer NULL.
    return NULL;
}

const char *ztMemory::getTypeName() const
{
    return qv_type ? qv_type->getName() : NULL;
}

void ztMemory::clear() { memset(getData(), 0, getSize()); }

ztMemory *ztMemory::qv_fluxOwner() const
{
    return _qvFluxOwnerFunc ? _qvFluxOwnerFunc(this) : NULL;
}

void *ztMemory::getData() const
{
    return (char *)this + ztMemoryLayout::dataOffset;
}

int ztMemory::isOfType(ztType *type) const
{
    if (type == NULL || qv_type == NULL)
        return 0;
    return qv_type->isDerivedFrom(type);
}

int ztMemory::isExactType(ztType *type) const { return qv_type == type; }

int ztMemory::compare(const ztMemory *other) const
{
    if (other == this)
        return 0;
    if (other == NULL)
        return 1;
    if (other->qv_type != qv_type) {
        const char *name = other->getTypeName();
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMemory::compare() - %s is not a ztMemory",
                 name ? name : "(null)");
        return qv_type < other->qv_type ? -1 : 1;
    }
    unsigned int a = getSize(), b = other->getSize();
    const unsigned char *x = (const unsigned char *)getData();
    const unsigned char *y = (const unsigned char *)other->getData();
    unsigned int n = a < b ? a : b;
    for (unsigned int i = 0; i < n; i++)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

int ztMemory::copy(const ztMemory *src)
{
    if (src == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMemory::copy() - NULL source");
        return 0;
    }
    if (src->qv_type != qv_type) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMemory::copy() - different memory types");
        return 0;
    }
    if (src == this)
        return 1;
    if (getSize() < src->getSize())
        return 0;
    memcpy(getData(), src->getData(), src->getSize());
    return 1;
}

ztMemory &ztMemory::operator=(const ztMemory &src)
{
    copy(&src);
    return *this;
}

int ztMemory::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    fprintf(file ? file : stderr, "%sztMemory: %p\n", prefix ? prefix : "",
            (const void *)this);
    return 1;
}

/* ---------------- reference counting ---------------- */

int ztMemory::qv_refWrapped()
{
    __atomic_fetch_sub(&qv_arenaCount, countOne, __ATOMIC_RELAXED);
    reportWrap(false);
    return 0;
}

int ztMemory::qv_unrefEmpty(const char *op)
{
    __atomic_fetch_add(&qv_arenaCount, countOne, __ATOMIC_RELAXED);
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "ztMemory::%s() Attempt to unreference memory with %d reference count.", op, 0);
    return -1;
}

int ztMemory::qv_refSlow()
{
    if (isFluxed()) {
        if (ztMemory *owner = qv_fluxOwner())
            return owner->ref();
    }
    return countMode() == 0 ? qv_atomicRef() : lockRef(&qv_arenaCount);
}

int ztMemory::qv_unrefSlow()
{
    if (isFluxed()) {
        if (ztMemory *owner = qv_fluxOwner())
            return owner->unref();
    }
    if (countMode() == 0) {
        qv_atomicUnref("unref");
        return 1;
    }
    return lockUnref(&qv_arenaCount);
}

int ztMemory::qv_unrefGetRefSlow()
{
    if (isFluxed()) {
        if (ztMemory *owner = qv_fluxOwner())
            return owner->unrefGetRef();
    }
    if (countMode() == 0)
        return qv_atomicUnref("unrefGetRef");
    lockUnref(&qv_arenaCount);
    return (int)(qv_loadArenaCount() >> ZT_MEMORY_COUNT_SHIFT);
}

int ztMemory::unrefDelete()
{
    if (isFluxed()) {
        if (ztMemory *owner = qv_fluxOwner())
            return owner->unrefDelete();
    }
    if (countMode() == 0) {
        if (unrefGetRef() <= 0) {
            destroy();
            return 1;
        }
        return 0;
    }
    unref();
    return checkDelete();
}

int ztMemory::checkDelete()
{
    if (isFluxed()) {
        if (ztMemory *owner = qv_fluxOwner())
            return owner->checkDelete();
    }
    if ((qv_loadArenaCount() >> ZT_MEMORY_COUNT_SHIFT) == 0) {
        destroy();
        return 1;
    }
    return 0;
}

int ztMemory::getRef() const
{
    if (isFluxed()) {
        if (ztMemory *owner = qv_fluxOwner())
            return owner->getRef();
    }
    return (int)(qv_loadArenaCount() >> ZT_MEMORY_COUNT_SHIFT);
}

void ztMemory::destroy()
{
    if (isFluxed()) {
        if (ztMemory *owner = qv_fluxOwner()) {
            owner->destroy();
            return;
        }
    }
    delete this;
}

/* ---------------- getMemory and the static forms ---------------- */

namespace {
constexpr uintptr_t typeOffset = ztMemoryLayout::typeOffset;

// Whether blocks of this type keep their data after the two extra words
// of flux and cycle memory.
inline bool hasExtData(const ztType *type)
{
    const ztType *flux = ztFluxMemory::getClassType();
    const ztType *cycle = ztCycleMemory::getClassType();
    return (flux && type->isDerivedFrom(flux)) || (cycle && type->isDerivedFrom(cycle));
}
} // namespace

// Reads candidate headers that may lie in memory the toolkit does not
// own (an application array, a block already freed): a type word is read
// only where a live header's type word is marked, so it cannot fault and
// data that merely looks like a header is never taken for one; the read
// is deliberately outside the address sanitizer's view. The static forms
// call this copy directly, without going through the exported symbol.
__attribute__((no_sanitize("address"))) static inline ztMemory *findBlock(const void *p)
{
    uintptr_t a = (uintptr_t)p;
    if (a == 0 || (a & 7u) != 0)
        return NULL;
    const char *first = (const char *)ztType::firstMemoryType;
    const char *last = (const char *)ztType::lastMemoryType;
    if (first == NULL)
        return NULL;
    // The block itself (an object), a raw block's data, a flux or cycle
    // memory block's data. Nothing lies in the first page of memory.
    const uintptr_t offsets[3] = {0, ztMemoryLayout::dataOffset,
                                  ztMemoryLayout::extDataOffset};
    for (uintptr_t off : offsets) {
        if (a < off + 4096)
            break;
        uintptr_t h = a - off;
        if (!HeaderPages::has(h + typeOffset))
            continue;
        const char *t = __atomic_load_n((const char *const *)(h + typeOffset),
                                        __ATOMIC_RELAXED);
        // A type word points into the type array, aligned, at a record
        // whose first word is the magic.
        if (t < first || t > last || ((uintptr_t)t & (alignof(ztType) - 1)) != 0)
            continue;
        const ztType *type = (const ztType *)t;
        if (type->getMagic() != ZT_TYPE_MAGIC)
            continue;
        // A header in front of p is p's block only when the block's data
        // starts at p: the extended position belongs to flux and cycle
        // memory alone, the plain one to every other kind. Anything else
        // (an application's array that the heap placed right after a
        // small block, a pointer into a block's data) is no block.
        if (off != 0 && (off == ztMemoryLayout::extDataOffset) != hasExtData(type))
            continue;
        return (ztMemory *)h;
    }
    return NULL;
}

ztMemory *ztMemory::getMemory(const void *p) { return findBlock(p); }

namespace {

// Applies op to the block holding p; a pointer that is no block answers
// `neutral` (with the memory-debugging warning naming `name`).
template <typename R, typename Op>
inline R onBlock(const void *p, const char *name, R neutral, Op op)
{
    ztMemory *m = findBlock(p);
    if (m == NULL) {
        if (memDebugOn())
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMemory::%s() %p is not a ztMemory*.",
                     name, p);
        return neutral;
    }
    return op(m);
}

} // namespace

void *ztMemory::getData(const void *p)
{
    ztMemory *m = findBlock(p);
    return m ? m->getData() : (void *)p;
}

unsigned int ztMemory::getSize(const void *p)
{
    ztMemory *m = findBlock(p);
    return m ? m->getSize() : 0;
}

void *ztMemory::getArena(const void *p)
{
    return onBlock(p, "getArena", (void *)NULL, [](ztMemory *m) { return m->getArena(); });
}

ztType *ztMemory::getType(const void *p)
{
    return onBlock(p, "getType", (ztType *)NULL, [](ztMemory *m) { return m->getType(); });
}

const char *ztMemory::getTypeName(const void *p)
{
    if (ztType::isTypeRecord(p))
        return ((const ztType *)p)->getName();
    return onBlock(p, "getTypeName", (const char *)NULL,
                   [](ztMemory *m) { return m->getTypeName(); });
}

int ztMemory::isOfType(const void *p, ztType *type)
{
    return onBlock(p, "isOftype", 0, [type](ztMemory *m) { return m->isOfType(type); });
}

int ztMemory::isExactType(const void *p, ztType *type)
{
    return onBlock(p, "isExacttype", 0, [type](ztMemory *m) { return m->isExactType(type); });
}

int ztMemory::isFluxed(const void *p)
{
    return onBlock(p, "isFluxed", 0, [](ztMemory *m) { return m->isFluxed(); });
}

int ztMemory::compare(const void *p, const void *q)
{
    ztMemory *b = findBlock(q);
    return onBlock(p, "compare", -9999, [q, b](ztMemory *a) {
        if (b == NULL)
            return onBlock(q, "compare", -9999, [](ztMemory *) { return 0; });
        return a->compare(b);
    });
}

int ztMemory::copy(void *dst, const void *src)
{
    ztMemory *b = findBlock(src);
    return onBlock(dst, "copy", 0, [src, b](ztMemory *a) {
        if (b == NULL)
            return onBlock(src, "copy", 0, [](ztMemory *) { return 0; });
        return a->copy(b);
    });
}

int ztMemory::qv_printAny(const void *p, unsigned int which, unsigned int verbose,
                          FILE *file)
{
    return onBlock(p, "print", 0, [=](ztMemory *m) { return m->print(which, verbose, "", file); });
}

// The ownership forms: NULL answers 0 silently.
#define ZT_OWNERSHIP_FORM(name, text, ptrType)                              \
    int ztMemory::name(ptrType p)                                           \
    {                                                                       \
        if (p == NULL)                                                      \
            return 0;                                                       \
        return onBlock(p, text, 0, [](ztMemory *m) { return m->name(); });  \
    }

ZT_OWNERSHIP_FORM(ref, "ref", void *)
ZT_OWNERSHIP_FORM(unref, "unref", void *)
ZT_OWNERSHIP_FORM(unrefGetRef, "unrefGetRef", void *)
ZT_OWNERSHIP_FORM(unrefDelete, "unrefDelete", void *)
ZT_OWNERSHIP_FORM(checkDelete, "delete", void *)
ZT_OWNERSHIP_FORM(getRef, "getRef", const void *)
