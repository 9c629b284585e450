// The object base and user data.
#include <ztObject.h>
#include <ztList.h>
#include <ztArena.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "runtime/heldback.h"

#include <stdlib.h>
#include <string.h>

// Provides what objects share: allocation from an arena or flux buffer, destruction, comparison,
// copying, and a per-object list of user data indexed by slot. Slots are named in one process-wide
// registry that init() creates, and a slot is checked against it before an object's list is read
// or written. A stored entry carries a reference, so setting, copying and releasing adjust counts
// along with pointers. Callbacks in a slot's registry entry replace the default copy or delete
// step and add to printing. The static forms at the end accept a NULL object and otherwise forward
// to the instance methods.
ztType *ztObject::classType = NULL;
_ztUserDataSlotReg *ztObject::userDataSlotReg = NULL;

namespace {

// Memory debugging for the static forms on object pointers: read once.
int objDebug = -1;

// Silent unless ZTMEMDEBUG exists in the environment. Its value is not looked at, so even an empty
// one turns the warnings on.
void nullObject(const char *op)
{
    if (objDebug < 0)
        objDebug = getenv("ZTMEMDEBUG") != NULL;
    if (objDebug)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztObject::%s() NULL ztObject*", op);
}

const char *nameOf(const ztMemory *m)
{
    const char *name = m ? m->getTypeName() : NULL;
    // The result goes straight into a %s, so it must not be NULL.
    return name ? name : "(null)";
}

// The memory is zeroed, so entries start without callbacks. One of the 4 places is used at once,
// which makes 1 the first slot handed out for a new name.
_ztUserDataSlotReg *makeRegistry(void *arena)
{
    _ztUserDataSlotReg *reg =
        (_ztUserDataSlotReg *)ztMemory::calloc(1, sizeof(_ztUserDataSlotReg), arena);
    if (reg == NULL)
        return NULL;
    reg->capacity = 4;
    reg->entries =
        (_ztUserDataSlot *)ztMemory::calloc(4, sizeof(_ztUserDataSlot), arena);
    reg->entries[0].name = ztMemory::strdup("Zentro", arena);
    reg->count = 1;
    return reg;
}

_ztUserDataSlotReg *registry()
{
    // Lets the slot functions work before any explicit initialisation. The result can still be
    // NULL when makeRegistry() got no memory.
    if (ztObject::userDataSlotReg == NULL)
        ztObject::init();
    return ztObject::userDataSlotReg;
}

// The registry entry of a slot, or NULL after the warning naming `op`.
_ztUserDataSlot *slotEntry(int slot, const char *op)
{
    _ztUserDataSlotReg *reg = registry();
    // The limit is the number of named slots, not the capacity or the length of an object's list:
    // with 3 names and room for 4, slots 0 to 2 pass and 3 is refused.
    if (reg == NULL || slot < 0 || slot >= reg->count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztObject::%s() - %d is not a named user data slot.", op, slot);
        return NULL;
    }
    return &reg->entries[slot];
}

void remakeRegistry(void *arena) { ztObject::qv_remakeGlobalData(arena); }

} // namespace

/* ---------------- class ---------------- */

void ztObject::init()
{
    // A second call must stop here, or it would replace the registry and register the remake
    // function again.
    if (classType != NULL)
        return;
    ztMemory::init();
    classType = _qvClassType(QV_CLASS_OBJECT);
    userDataSlotReg = makeRegistry(_ztSharedArena);
    _ztAddArenaRemakeFunc(remakeRegistry);
}

QV_CLASS_INIT(QV_CLASS_OBJECT, ztObject::init)

void *ztObject::operator new(size_t size) noexcept
{
    return operator new(size, _ztSharedArena);
}

void *ztObject::operator new(size_t size, void *arena) noexcept
{
    // size covers the whole object, header included, so the header is taken off and passed
    // separately: a size of headerSize + 24 is passed as headerSize and 24.
    return ztMemory::operator new(ztMemoryLayout::headerSize,
                                  (unsigned int)(size - ztMemoryLayout::headerSize), arena);
}

void *ztObject::operator new(size_t size, ztFluxMemory *buffer) noexcept
{
    return ztMemory::operator new(size, (unsigned int)size, buffer);
}

void ztObject::operator delete(void *block) { ztMemory::operator delete(block); }

// Pairs with the arena form of operator new; C++ calls it when a constructor throws after that
// allocation.
void ztObject::operator delete(void *block, void *) { ztMemory::operator delete(block); }

// A placed object's memory belongs to its flux buffer.
void ztObject::operator delete(void *, ztFluxMemory *) {}

ztObject::ztObject() : userData(NULL)
{
    // The warning does not stop construction; the object then carries a NULL type.
    if (classType == NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "Must call ztInit before creating a ztObject.");
    setType(classType);
}

ztObject::~ztObject()
{
    if (qv_getOwnRef() > 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztObject::~ztObject() destroying object (%p)  with non-zero ref count",
                 (void *)this);
}

int (*_qvHoldDestruction)(ztMemory *obj) = NULL;

void ztObject::destroy()
{
    // A fluxed object with an owner is not deleted by itself: the request passes to the owner,
    // which is destroyed instead.
    if (isFluxed()) {
        if (ztMemory *owner = qv_fluxOwner()) {
            owner->destroy();
            return;
        }
    }
    // Has to come before the delete, because delete callbacks are handed this object while it is
    // still whole, and the destructor does not release the list.
    qv_releaseUserDatas();
    delete this;
}

/* ---------------- compare and copy ---------------- */

int ztObject::compare(const ztMemory *other) const
{
    if (other == this)
        return 0;
    if (other == NULL)
        return 1;
    // Objects of different types are ordered by the addresses of their type records, so swapping
    // the two operands reverses the sign.
    if (other->getType() != getType()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s::compare() - %s is not a %s\n", nameOf(this),
                 nameOf(other), nameOf(this));
        return getType() < other->getType() ? -1 : 1;
    }
    const ztList *mine = userData;
    const ztList *theirs = ((const ztObject *)other)->userData;
    if (mine == NULL && theirs == NULL)
        return 0;
    // From here the result says only equal or not: differing user data gives 1 whichever object is
    // asked. A list on one side alone counts as a difference, even if it holds nothing.
    if (mine != NULL && theirs != NULL && mine->compare(theirs) == 0)
        return 0;
    return 1;
}

// The qualified call keeps a derived compare() that starts with parentCompare() from being entered
// again.
int ztObject::parentCompare(const ztMemory *other) const { return ztObject::compare(other); }

int ztObject::copy(const ztMemory *src)
{
    if (src == this)
        return 1;
    if (src == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s::copy() - NULL source", nameOf(this));
        return 0;
    }
    if (!src->isOfType(getType())) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s::copy() - %s is not a %s", nameOf(this),
                 nameOf(src), nameOf(this));
        return 0;
    }
    qv_copyUserDatas((const ztObject *)src, 1);
    return 1;
}

int ztObject::parentCopy(const ztMemory *src, int checkEqual)
{
    // The result tells a derived copy() what is left to do: 0 means the source was refused, 1 that
    // nothing needs copying, and 2 that the base part was copied and the derived fields should
    // follow.
    if (src == this)
        return 1;
    if (src == NULL || !src->isOfType(getType()))
        return ztObject::copy(src); // its warnings, and 0
    if (checkEqual && compare(src) == 0)
        return 1;
    ztObject::copy(src);
    return 2;
}

int ztObject::print(unsigned int which, unsigned int verbose, const char *prefix,
                    FILE *file) const
{
    if (prefix == NULL)
        prefix = "";
    if (file == NULL)
        file = stderr;
    _ztUserDataSlotReg *reg = registry();
    // Print callbacks run for the named slots whether or not this object has data there, so a
    // callback must cope with an empty slot.
    for (int i = 0; reg && i < reg->count; i++)
        if (reg->entries[i].printFunc)
            reg->entries[i].printFunc(this, which, verbose, prefix, file);
    fprintf(file, "%s%s:\t%p in %p\n", prefix, nameOf(this), (const void *)this, getArena());
    int n = getNumUserData();
    for (int i = 0; i < n; i++) {
        void *e = userData->get(i);
        // Trailing NULL slots are already left out of n, so a NULL here is a gap below a used
        // slot.
        if (e)
            fprintf(file, "%s\tuserData[%d]: \t%p\n", prefix, i, e);
        else
            fprintf(file, "%s\tNo userData.\n", prefix);
    }
    return 1;
}

/* ---------------- GL handle hooks ---------------- */

int ztObject::getGLHandle() const { return -1; }

void ztObject::deleteGLHandle() {}

/* ---------------- user data ---------------- */

ztList *ztObject::qv_makeUserDataList(int capacity)
{
    userData = new (getArena()) ztList(ZTLIST_ELT_SIZE, capacity);
    return userData;
}

int ztObject::setUserData(int slot, void *data)
{
    if (slotEntry(slot, "setUserData") == NULL)
        return 0;
    if (userData == NULL) {
        // Clearing a slot of an object without a list creates none and returns 0, whereas the same
        // call on an object that has a list stores NULL and returns 1.
        if (data == NULL)
            return 0;
        if (qv_makeUserDataList(slot > 1 ? slot : 1) == NULL)
            return 0;
    }
    ztMemory::unref(userData->get(slot));
    // The slot holds this reference until the entry is replaced or qv_releaseUserDatas() gives it
    // back.
    ztMemory::ref(data);
    userData->set(slot, data);
    return 1;
}

int ztObject::setUserData(void *data) { return setUserData(0, data); }

void *ztObject::getUserData(int slot) const
{
    if (slotEntry(slot, "getUserData") == NULL)
        return NULL;
    // A named slot without data gives NULL too, but with no warning.
    return userData ? userData->get(slot) : NULL;
}

void *ztObject::getUserData() const { return getUserData(0); }

int ztObject::getNumUserData() const
{
    if (userData == NULL)
        return 0;
    int n = userData->getNum();
    // The result is the highest used slot plus one, not the number of entries: A, NULL, B, NULL
    // gives 3.
    while (n > 0 && userData->get(n - 1) == NULL)
        n--;
    return n;
}

void ztObject::qv_copyUserDatas(const ztObject *src, int withRefs)
{
    (void)withRefs; // every stored entry is referenced (see the header)
    int a = getNumUserData();
    int b = src->getNumUserData();
    if (a == 0 && b == 0)
        return;
    if (userData == NULL) {
        if (qv_makeUserDataList(b > 1 ? b : 1) == NULL)
            return;
    } else if (a < b) {
        userData->setNum(b);
    }
    _ztUserDataSlotReg *reg = registry();
    // The longer of the two lists is walked, so slots that src does not use are cleared. With 3
    // entries here and no list in src, slots without a copy callback are set to NULL and drop
    // their references.
    int n = a > b ? a : b;
    for (int i = 0; i < n; i++) {
        // A copy callback takes over its slot completely, including the reference counts of what
        // it stores.
        if (i < reg->count && reg->entries[i].copyFunc) {
            reg->entries[i].copyFunc(this, src);
            continue;
        }
        void *s = src->userData ? src->userData->get(i) : NULL;
        void *d = userData->get(i);
        // An unchanged pointer is skipped, leaving its count alone; otherwise the new entry gains
        // its reference before the old one loses its own.
        if (s != d) {
            ztMemory::ref(s);
            ztMemory::unref(d);
            userData->set(i, s);
        }
    }
}

void ztObject::qv_releaseUserDatas()
{
    if (userData == NULL)
        return;
    _ztUserDataSlotReg *reg = registry();
    int n = getNumUserData();
    for (int i = 0; i < n; i++) {
        void *e = userData->get(i);
        if (e == NULL)
            continue;
        // The slot's reference goes first, then the delete callback or checkDelete() decides what
        // becomes of the entry. The callback gets the object and not the entry, so the list must
        // stay attached throughout the loop.
        ztMemory::unref(e);
        if (i < reg->count && reg->entries[i].deleteFunc)
            reg->entries[i].deleteFunc(this);
        else
            ztMemory::checkDelete(e);
    }
    ztList *list = userData;
    // Detached before it is destroyed, so the object does not point at a dead list and a repeated
    // call returns at once.
    userData = NULL;
    list->destroy();
}

/* ---------------- the slot registry ---------------- */

int ztObject::getNamedUserDataSlot(const char *name)
{
    // Finds or adds: a known name returns its existing slot, a new one the next number. The result
    // is -1 for a NULL name or when the table cannot grow.
    _ztUserDataSlotReg *reg = registry();
    if (reg == NULL || name == NULL)
        return -1;
    for (int i = 0; i < reg->count; i++)
        if (reg->entries[i].name && strcmp(reg->entries[i].name, name) == 0)
            return i;
    void *arena = ztMemory::getArena(reg);
    if (reg->count == reg->capacity) {
        int capacity = reg->capacity * 2;
        _ztUserDataSlot *entries = (_ztUserDataSlot *)ztMemory::realloc(
            reg->entries, (unsigned int)(capacity * sizeof(_ztUserDataSlot)));
        if (entries == NULL)
            return -1;
        // realloc does not clear the added half, and only the name is set below, so stray bytes
        // would be taken for callbacks.
        memset(entries + reg->capacity, 0,
               (size_t)(capacity - reg->capacity) * sizeof(_ztUserDataSlot));
        reg->entries = entries;
        reg->capacity = capacity;
    }
    reg->entries[reg->count].name = ztMemory::strdup(name, arena);
    return reg->count++;
}

// The string belongs to the registry, and qv_remakeGlobalData() frees it when the registry moves,
// so callers should neither free nor keep it.
const char *ztObject::getUserDataSlotName(int slot)
{
    _ztUserDataSlot *e = slotEntry(slot, "getUserDataSlotName");
    return e ? e->name : NULL;
}

int ztObject::getNumNamedUserDataSlots()
{
    _ztUserDataSlotReg *reg = registry();
    return reg ? reg->count : 0;
}

// The setter returns f even when the slot is refused, so its result does not show whether the
// callback was stored. Passing NULL removes a callback.
#define ZT_SLOT_CALLBACK(Type, field, setter, getter)                       \
    Type ztObject::setter(int slot, Type f)                                 \
    {                                                                       \
        _ztUserDataSlot *e = slotEntry(slot, #setter);                       \
        if (e)                                                              \
            e->field = f;                                                   \
        return f;                                                           \
    }                                                                       \
    Type ztObject::getter(int slot)                                         \
    {                                                                       \
        _ztUserDataSlot *e = slotEntry(slot, #getter);                       \
        return e ? e->field : NULL;                                         \
    }

ZT_SLOT_CALLBACK(ztCopyFuncType, copyFunc, setCopyFunc, getCopyFunc)
ZT_SLOT_CALLBACK(ztMergeFuncType, mergeFunc, setMergeFunc, getMergeFunc)
ZT_SLOT_CALLBACK(ztDeleteFuncType, deleteFunc, setDeleteFunc, getDeleteFunc)
ZT_SLOT_CALLBACK(ztPrintFuncType, printFunc, setPrintFunc, getPrintFunc)

void ztObject::qv_remakeGlobalData(void *arena)
{
    _ztUserDataSlotReg *old = userDataSlotReg;
    if (old == NULL)
        return;
    _ztUserDataSlotReg *reg =
        (_ztUserDataSlotReg *)ztMemory::calloc(1, sizeof(_ztUserDataSlotReg), arena);
    _ztUserDataSlot *entries = (_ztUserDataSlot *)ztMemory::calloc(
        (unsigned int)old->capacity, sizeof(_ztUserDataSlot), arena);
    // Both blocks are needed before anything changes; otherwise the old registry stays in use.
    if (reg == NULL || entries == NULL) {
        ztMemory::free(reg);
        ztMemory::free(entries);
        return;
    }
    // This brings over the callbacks, but the copied name pointers still refer to the old strings,
    // so the loop duplicates each name and frees the original.
    memcpy(entries, old->entries, (size_t)old->capacity * sizeof(_ztUserDataSlot));
    for (int i = 0; i < old->count; i++) {
        entries[i].name = ztMemory::strdup(old->entries[i].name, arena);
        ztMemory::free(old->entries[i].name);
    }
    reg->count = old->count;
    reg->capacity = old->capacity;
    reg->entries = entries;
    // Switched before the old table is freed, so that the static pointer does not name freed
    // memory.
    userDataSlotReg = reg;
    ztMemory::free(old->entries);
    ztMemory::free(old);
}

/* ---------------- static forms ---------------- */

int ztObject::getGLHandle(const ztObject *obj)
{
    // NULL gets the same -1 that the base getGLHandle() returns.
    if (obj == NULL) {
        nullObject("getGLHandle");
        return -1;
    }
    return obj->getGLHandle();
}

void ztObject::deleteGLHandle(ztObject *obj)
{
    if (obj == NULL) {
        nullObject("deleteGLHandle");
        return;
    }
    obj->deleteGLHandle();
}

int ztObject::setUserData(ztObject *obj, int slot, void *data)
{
    if (obj == NULL) {
        nullObject("setUserData");
        return 0;
    }
    return obj->setUserData(slot, data);
}

int ztObject::setUserData(ztObject *obj, void *data)
{
    if (obj == NULL) {
        nullObject("setUserData");
        return 0;
    }
    return obj->setUserData(data);
}

void *ztObject::getUserData(ztObject *obj, int slot)
{
    if (obj == NULL) {
        nullObject("getUserData");
        return NULL;
    }
    return obj->getUserData(slot);
}

void *ztObject::getUserData(ztObject *obj)
{
    if (obj == NULL) {
        nullObject("getUserData");
        return NULL;
    }
    return obj->getUserData();
}

int ztObject::getNumUserData(ztObject *obj)
{
    // As in the other user data forms, a NULL object answers like one with nothing stored.
    if (obj == NULL) {
        nullObject("getNumUserData");
        return 0;
    }
    return obj->getNumUserData();
}
