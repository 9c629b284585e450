// Run-time type records: one contiguous array, handed out in creation
// order, never freed and never moved.
#include <ztType.h>
#include <ztArena.h>
#include <ztNotify.h>

#include <mutex>
#include <string.h>

// Creates type records and answers questions about ancestry. operator new hands out the next place
// in an array allocated on the first request; the constructors then call fill(), which may assign
// a fast-test bit, lists the ancestors and combines their bits into mask. The array is never
// resized, so setMaxTypes() works only before the first record is requested.
ztType *ztType::firstMemoryType = NULL;
ztType *ztType::lastMemoryType = NULL;

namespace {

// The type system: the array, the records handed out, the next fast-test
// bit and the arena the array was made in.
ztType *typeArray = NULL;
int maxTypes = ZT_DEFAULT_MAX_TYPES;
int numTypes = 0;
uint32_t nextFastBit = 1;
void *typeArena = NULL;

// A local static is built on first use, so types can be created while static objects of other
// files are still being initialised.
std::mutex &typeLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void *ztType::operator new(size_t) noexcept
{
    std::lock_guard<std::mutex> guard(typeLock());
    if (typeArray == NULL) {
        typeArena = _ztSharedArena;
        typeArray = (ztType *)ztStruct::calloc(sizeof(ztType) * (size_t)maxTypes,
                                               typeArena);
        if (typeArray == NULL)
            return NULL;
        firstMemoryType = typeArray;
        lastMemoryType = typeArray + (maxTypes - 1);
    } else if (typeArena != _ztSharedArena) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztType::new ztInit() or ztInitSharedArenas() must be called before");
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE,
                 "any ztObjects are created.  Type system is not in shared memory\n");
    }
    if (numTypes >= maxTypes) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztType::new() All %d type records are in use.", maxTypes);
        // Because this operator is noexcept, a NULL result makes the new expression yield NULL
        // without running the constructor.
        return NULL;
    }
    return &typeArray[numTypes++];
}

ztType::ztType(ztType *parent, const char *name) { fill(parent, name, 0); }

ztType::ztType(ztType *parent, const char *name, int fast) { fill(parent, name, fast); }

ztType::~ztType()
{
    ztNotify(ZT_NFY_FATAL, ZT_NFY_USAGE, "ztTypes cannot be deleted");
}

void ztType::fill(ztType *parentType, const char *typeName, int fast)
{
    magic = ZT_TYPE_MAGIC;
    ownBit = 0;
    mask = 0;
    depth = 0;
    ancestors = NULL;
    parent = parentType;
    name = ztStruct::strdup(typeName, typeArena);

    if (fast) {
        {
            std::lock_guard<std::mutex> guard(typeLock());
            // Bits run 1, 2, 4 and so on. After 32 fast types the shift leaves 0, so the next one
            // gets no bit of its own.
            ownBit = nextFastBit;
            nextFastBit <<= 1;
        }
        if (ownBit == 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                     "Out of bits for fast class handling for type %s",
                     typeName ? typeName : "(null)");
        mask |= ownBit;
    }

    if (parent) {
        depth = parent->depth + 1;
        ancestors = (ztType **)ztStruct::malloc(sizeof(ztType *) * (size_t)depth,
                                                typeArena);
        if (ancestors == NULL) {
            // depth must match the array, or qv_isAncestor() would index a NULL pointer.
            depth = 0;
            return;
        }
        // The parent's ancestors with the parent inserted at its address
        // position, so that the array stays sorted by address.
        int j = 0;
        bool placed = false;
        for (int i = 0; i < parent->depth; i++) {
            // With ancestors at places 0 and 2 and the parent at 1, the new list is 0, 1, 2.
            if (!placed && parent < parent->ancestors[i]) {
                ancestors[j++] = parent;
                placed = true;
            }
            ancestors[j++] = parent->ancestors[i];
        }
        if (!placed)
            ancestors[j++] = parent;
        // If the ancestors own bits 1 and 2, a type without its own bit gets mask 3.
        for (int i = 0; i < depth; i++)
            mask |= ancestors[i]->ownBit;
    }
}

int ztType::setMaxTypes(int n)
{
    std::lock_guard<std::mutex> guard(typeLock());
    if (typeArray != NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "Cannot change maximum number of types after a type has been created");
        return maxTypes;
    }
    if (n < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztType::setMaxTypes() Bad number of types %d.", n);
        return maxTypes;
    }
    maxTypes = n;
    return n;
}

int ztType::getMaxTypes() { return maxTypes; }

int ztType::getNumTypes() { return numTypes; }

ztType *ztType::getType(int i)
{
    return (i >= 0 && i < numTypes) ? &typeArray[i] : NULL;
}

ztType *ztType::findType(const char *typeName)
{
    if (typeName == NULL)
        return NULL;
    for (int i = 0; i < numTypes; i++)
        if (typeArray[i].name && strcmp(typeArray[i].name, typeName) == 0)
            return &typeArray[i];
    return NULL;
}

int ztType::isTypeRecord(const void *p)
{
    const char *c = (const char *)p;
    const char *first = (const char *)firstMemoryType;
    if (first == NULL || c < first || c > (const char *)lastMemoryType)
        return 0;
    // Range and spacing are checked before p is read as a record, so a pointer from elsewhere is
    // not dereferenced.
    if ((size_t)(c - first) % sizeof(ztType) != 0)
        return 0;
    return ((const ztType *)p)->magic == ZT_TYPE_MAGIC;
}

int ztType::qv_isAncestor(const ztType *t) const
{
    if (t == this)
        return 1;
    for (int i = depth - 1; i >= 0; i--) {
        if (ancestors[i] == t)
            return 1;
        // The scan goes down from the highest address, so an entry below t proves that t is
        // absent: a search for place 3 among 0, 2 and 5 ends at 2.
        if (ancestors[i] < t)
            break;
    }
    return 0;
}
