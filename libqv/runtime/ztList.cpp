// Lists of pointer-sized elements.
#include <ztList.h>
#include <ztNotify.h>
#include <ztSList.h>

#include "runtime/classes.h"
#include "runtime/heldback.h"
#include "state/live.h"

#include <limits.h>
#include <string.h>

// Implements an array list of pointer-sized elements, with a count in num and a capacity in
// arrayLen, that can optionally hold a reference on each element below the count. Operations that
// add elements find room by doubling the capacity and then reallocating, unless setFixedArray has
// given the list a caller's array, which is neither resized nor freed here. References can be held
// for two independent reasons, the list's own ZTLIST_HOLDS_REFS flag and a nested count of
// holders, yet each stored element is referenced once however many reasons apply. Slots past the
// count must not keep stale pointers while references are held, because setNum references whatever
// it uncovers there.
ztType *ztList::classType = NULL;

unsigned long long _ztListWork = 0;
int _ztListWorkCounted = 0;

namespace {

// Most elements an array can hold: its bytes must fit a block's size.
constexpr long long maxCapacity = ZT_MEMORY_MAX_SIZE / sizeof(void *);

// The capacity that doubling `capacity` (from at least 1) reaches to hold
// n elements, or -1 when it would pass maxCapacity.
long long doubledCapacity(int capacity, long long n)
{
    // A capacity of 3 asked to hold 7 goes 3, 6, 12. Counting in long long keeps the doubling from
    // overflowing int before the limit test sees it. A capacity that already suffices comes back
    // unchanged.
    long long c = capacity > 0 ? capacity : 1;
    while (c < n) {
        c *= 2;
        if (c > maxCapacity)
            return -1;
    }
    return c;
}

inline void refIf(bool refs, void *e)
{
    if (refs)
        ztMemory::ref(e);
}

inline void unrefIf(bool refs, void *e)
{
    if (refs)
        ztMemory::unref(e);
}

// Moves n elements; a list without an array has none to move.
inline void moveElts(void **dst, void *const *src, int n)
{
    if (n > 0)
        memmove(dst, src, (size_t)n * sizeof(void *));
}

} // namespace

/* ---------------- class ---------------- */

void ztList::init()
{
    if (classType != NULL)
        return;
    // The base class is set up before this class's type is fetched.
    ztObject::init();
    classType = _qvClassType(QV_CLASS_LIST);
}

QV_CLASS_INIT(QV_CLASS_LIST, ztList::init)

void ztList::construct(int elementSize, int n)
{
    num = 0;
    arrayLen = 0;
    eltSize = (short)ZTLIST_ELT_SIZE;
    flags = 0;
    qv_holders = 0;
    array = NULL;
    // A list may be built before its class is initialised, so the type is set up here on demand,
    // but only once the base class has one.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    // A size of 4 is accepted, but eltSize stays ZTLIST_ELT_SIZE, so slots are still
    // pointer-sized. Any other size leaves the list empty with no array, and the first add then
    // grows it from capacity 0 to 1.
    if (elementSize != 4 && elementSize != ZTLIST_ELT_SIZE) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztList Element sizes!= %d not yet supported.",
                 ZTLIST_ELT_SIZE);
        return;
    }
    reallocArray(n > 1 ? n : 1);
}

ztList::ztList(int elementSize, int n) { construct(elementSize, n); }

ztList::ztList() { construct(ZTLIST_ELT_SIZE, 1); }

// Builds a fixed list with no storage: the length argument is ignored and arrayLen stays 0. Until
// setFixedArray supplies an array, adding to the list only gives a warning.
ztList::ztList(int elementSize, int, void *memory)
{
    num = 0;
    arrayLen = 0;
    eltSize = (short)ZTLIST_ELT_SIZE;
    flags = ZTLIST_FIXED;
    qv_holders = 0;
    array = NULL;
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    // Built where its creator said: the memory is the creator's. (A list
    // that went through the class's allocation is a heap block as usual.)
    if (memory == (void *)this) {
        qv_setArenaIndex(ZT_ARENA_FIXED);
        qv_setSizeWord(0);
    }
    if (elementSize != 4 && elementSize != ZTLIST_ELT_SIZE)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztList Element sizes!= %d not yet supported.",
                 ZTLIST_ELT_SIZE);
}

ztList::~ztList()
{
    // A table of indexed geometry states that a channel or an application
    // applied leaves the contexts that still name it.
    qvForgetGStateTable(this);
    // The elements are released through unrefDelete here, where the other methods use plain unref.
    if (holdsRefs())
        for (int i = 0; i < num; i++)
            ztMemory::unrefDelete(array[i]);
    // A fixed array belongs to whoever passed it in, so only an array allocated by the list is
    // freed.
    if (!(flags & ZTLIST_FIXED))
        ztMemory::free(array);
    array = NULL;
}

// A frame that recorded the table may still replay it.
void ztList::destroy()
{
    // While the destruction is held, the list stays whole and the base class's destroy is not
    // reached.
    if ((flags & ZTLIST_GSTATE_TABLE) && qvDestructionHeld(this))
        return;
    ztObject::destroy();
}

/* ---------------- storage ---------------- */

// Makes the array hold exactly n elements (n >= 1), zero-filling any new
// ones. Fixed arrays are never reallocated.
bool ztList::reallocArray(int n)
{
    if ((long long)n > maxCapacity) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztList::grow()  List grown out of bounds\n");
        return false;
    }
    unsigned int bytes = (unsigned int)getArraySize(n);
    void **grown;
    if (array == NULL)
        grown = (void **)ztMemory::calloc(1, bytes ? bytes : 1, getArena());
    else
        grown = (void **)ztMemory::realloc(array, bytes);
    // On failure array and arrayLen keep their old values, so callers can give up without undoing
    // anything.
    if (grown == NULL)
        return false;
    // Only slots beyond the old length are cleared. Otherwise setNum could later take a reference
    // on a garbage pointer.
    if (n > arrayLen)
        memset(grown + arrayLen, 0, getArraySize(n - arrayLen));
    array = grown;
    arrayLen = n;
    return true;
}

// Room for n elements by doubling (add and insert).
bool ztList::growTo(long long n)
{
    if (n <= arrayLen)
        return true;
    if (flags & ZTLIST_FIXED) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztList() Attempt to grow fixed-size list %p\n",
                 (void *)this);
        return false;
    }
    // The long long argument lets callers pass num + 1 even when num is the largest int.
    long long c = doubledCapacity(arrayLen, n);
    if (c < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztList::grow()  List grown out of bounds\n");
        return false;
    }
    return reallocArray((int)c);
}

// Sets the count, growing the array when needed. Failure is only visible as an unchanged num,
// which is what set() tests. Without references, shrinking leaves the old pointers in their slots,
// so raising the count again brings them back.
void ztList::setNum(int n)
{
    if (n < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztList::setNum() negative count %d.", n);
        return;
    }
    if (holdsRefs() && n < num) {
        // The elements dropped are released, and their slots forget them.
        for (int i = n; i < num; i++) {
            ztMemory::unref(array[i]);
            array[i] = NULL;
        }
        num = n;
        return;
    }
    // Growth doubles here as well: setNum(5) on a capacity of 4 allocates 8. The fixed-size
    // warning therefore reports the doubled capacity, not the count asked for.
    if (n > arrayLen) {
        long long c = doubledCapacity(arrayLen, n);
        if (c < 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztList::setNum()  List grown out of bounds\n");
            return;
        }
        if (flags & ZTLIST_FIXED) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztList::setNum()  %d exceeds fixed-size list length.\n", (int)c);
            return;
        }
        if (!reallocArray((int)c))
            return;
    }
    // The elements revealed are held like those stored.
    if (holdsRefs())
        for (int i = num; i < n; i++)
            ztMemory::ref(array[i]);
    num = n;
}

// Sets the capacity to exactly n, without doubling, and drops the elements that no longer fit. A
// fixed list ignores the call silently.
void ztList::setArrayLen(int n)
{
    if (flags & ZTLIST_FIXED)
        return;
    if (n < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztList::setArrayLen() negative length %d.", n);
        return;
    }
    // The cut elements must be released while the old array still holds them, before it is freed
    // or shrunk.
    if (n < num) {
        for (int i = n; i < num; i++)
            unrefIf(holdsRefs(), array[i]);
        num = n;
    }
    if (n == 0) {
        ztMemory::free(array);
        array = NULL;
        arrayLen = 0;
        return;
    }
    reallocArray(n);
}

// Makes the caller's array the storage and marks the list fixed. The count is kept rather than set
// to n: a list of 3 given an array of 8 takes the first 3 slots as its elements, and a list of 8
// given an array of 3 is cut to 3.
void ztList::setFixedArray(void *fixedArray, int n)
{
    if (n < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztList::setFixedArray() negative length %d.", n);
        return;
    }
    const bool refs = holdsRefs();
    for (int i = 0; refs && i < num; i++)
        ztMemory::unref(array[i]);
    if (!(flags & ZTLIST_FIXED))
        ztMemory::free(array);
    array = (void **)fixedArray;
    arrayLen = n;
    flags |= ZTLIST_FIXED;
    // The count never reaches past the array it indexes.
    if (num > n)
        num = n;
    // The elements are now the new array's.
    for (int i = 0; refs && i < num; i++)
        ztMemory::ref(array[i]);
    // This writes zeros into the caller's array past the count.
    if (refs)
        forgetPastCount();
}

// Does not look at holdsRefs(); callers use it only when the list passes between holding and not
// holding references, or counts would drift.
void ztList::qv_refElements(bool on)
{
    for (int i = 0; i < num; i++) {
        if (on)
            ztMemory::ref(array[i]);
        else
            ztMemory::unref(array[i]);
    }
}

// Needed when references start being held: pointers left past the count were never referenced, and
// setNum would otherwise bring them back as elements.
void ztList::forgetPastCount()
{
    if (array != NULL && arrayLen > num)
        memset(array + num, 0, getArraySize(arrayLen - num));
}

void ztList::setHoldsRefs(int on)
{
    const int before = holdsRefs();
    flags = (short)(on ? (flags | ZTLIST_HOLDS_REFS) : (flags & ~ZTLIST_HOLDS_REFS));
    // If a holder already keeps the elements referenced, changing the flag alters nothing for now,
    // and referencing them again would count them twice.
    if (holdsRefs() == before)
        return;
    qv_refElements(on != 0);
    if (on)
        forgetPastCount();
}

void ztList::qv_holdElements()
{
    // Only the first holder takes the references; later ones just raise the count.
    if (qv_holders++ > 0)
        return;
    const int before = holdsRefs();
    flags = (short)(flags | ZTLIST_HOLDER_REFS);
    if (before)
        return;
    qv_refElements(true);
    forgetPastCount();
}

void ztList::qv_releaseElements()
{
    // A release without a matching hold is ignored. After two holds, the first release takes the
    // count to 1 and returns, and the second reaches 0 and goes on.
    if (qv_holders <= 0 || --qv_holders > 0)
        return;
    flags = (short)(flags & ~ZTLIST_HOLDER_REFS);
    // The elements stay referenced if the list's own flag still asks for it.
    if (!holdsRefs())
        qv_refElements(false);
}

/* ---------------- elements ---------------- */

void ztList::set(int i, void *e)
{
    if (i < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztList::set() negative index %d.", i);
        return;
    }
    // Setting past the end extends the list: set(5, e) on a list of 2 makes the count 6 and
    // uncovers slots 2 to 4 with whatever they hold, zero if newly allocated.
    if (i >= num) {
        // i + 1 would overflow int.
        if (i == INT_MAX) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztList::setNum()  List grown out of bounds\n");
            return;
        }
        setNum(i + 1);
        // setNum returns nothing, so a count that did not change is the sign that it failed.
        if (num != i + 1)
            return;
    }
    // A slot past the old count was revealed, and held, by setNum.
    refIf(holdsRefs(), e);
    unrefIf(holdsRefs(), array[i]);
    array[i] = e;
}

void ztList::add(void *e)
{
    // If there is no room to be had, the list is left as it was and e gains no reference.
    if (num >= arrayLen && !growTo((long long)num + 1))
        return;
    refIf(holdsRefs(), e);
    array[num++] = e;
}

void ztList::insert(int i, void *e)
{
    // An index equal to num is allowed and appends.
    if (i < 0 || i > num) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztList::insert() can't insert before element %d in a list of %d elements", i,
                 num);
        return;
    }
    if (num >= arrayLen && !growTo((long long)num + 1))
        return;
    memmove(array + i + 1, array + i, getArraySize(num - i));
    _ztCountListWork(num - i);
    refIf(holdsRefs(), e);
    array[i] = e;
    num++;
}

// Takes off the last element, or returns NULL when empty. If references were held, the list's own
// is already given up, so the returned pointer carries none for the caller.
void *ztList::rem()
{
    if (num <= 0)
        return NULL;
    void *e = array[--num];
    if (holdsRefs()) {
        ztMemory::unref(e);
        array[num] = NULL;
    }
    return e;
}

// Linear search by pointer value that returns the first match, so with duplicates remove,
// fastRemove, replace and move act on the earliest one. The number of slots examined is added to
// the work count.
int ztList::search(const void *e) const
{
    for (int i = 0; i < num; i++)
        if (array[i] == e) {
            _ztCountListWork(i + 1);
            return i;
        }
    _ztCountListWork(num);
    return -1;
}

int ztList::remove(const void *e)
{
    int i = search(e);
    if (i < 0)
        return -1;
    // The release must come before the move, which overwrites this slot.
    unrefIf(holdsRefs(), array[i]);
    memmove(array + i, array + i + 1, getArraySize(num - i - 1));
    _ztCountListWork(num - i - 1);
    num--;
    forgetVacated();
    return i;
}

void ztList::removeIndex(int i)
{
    if (i < 0 || i >= num) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztList::removeIndex()  index of %d is beyond max of %d.", i, num - 1);
        return;
    }
    if (array[i])
        unrefIf(holdsRefs(), array[i]);
    memmove(array + i, array + i + 1, getArraySize(num - i - 1));
    _ztCountListWork(num - i - 1);
    num--;
    forgetVacated();
}

int ztList::fastRemove(const void *e)
{
    int i = search(e);
    if (i < 0)
        return -1;
    fastRemoveIndex(i);
    return i;
}

// Fills the gap with the last element instead of shifting, so order is lost: removing index 1 from
// a, b, c, d leaves a, d, c and returns d. When i is the last index, the pointer returned is the
// removed element itself.
void *ztList::fastRemoveIndex(int i)
{
    if (i < 0 || i >= num) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztList::fastRemoveIndex()  index of %d is beyond max of %d.", i, num - 1);
        return NULL;
    }
    unrefIf(holdsRefs(), array[i]);
    void *moved = array[num - 1];
    array[i] = moved;
    num--;
    forgetVacated();
    return moved;
}

int ztList::replace(void *old, void *e)
{
    int i = search(old);
    if (i < 0)
        return -1;
    // References e before releasing old, which keeps the count above zero when both are the same
    // element.
    refIf(holdsRefs(), e);
    unrefIf(holdsRefs(), old);
    array[i] = e;
    return i;
}

// Moves e, already in the list, to index i and shifts the elements between by one. The same
// elements remain, so no reference changes.
int ztList::move(int i, void *e)
{
    if (i < 0 || i >= num) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztList::move() - index of %d is beyond max of %d",
                 i, num - 1);
        return -1;
    }
    int j = search(e);
    if (j < 0) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "ztList::move() - can't find elt %p in list", e);
        return -1;
    }
    // Moving a to index 2 in a, b, c, d shifts b and c down, giving b, c, a, d. Moving d to index
    // 0 shifts a, b and c up, giving d, a, b, c.
    if (j < i)
        memmove(array + j, array + j + 1, getArraySize(i - j));
    else if (j > i)
        memmove(array + i + 1, array + i, getArraySize(j - i));
    array[i] = e;
    return i;
}

// Empties the list but keeps its array and capacity. The whole array is cleared, including a fixed
// one owned by the caller.
void ztList::reset()
{
    if (holdsRefs())
        for (int i = 0; i < num; i++)
            ztMemory::unref(array[i]);
    if (array)
        memset(array, 0, getArraySize(arrayLen));
    num = 0;
}

// Makes this list a's elements followed by b's, replacing what it held. Either source may be this
// list, and each such case moves and references only what is new to it.
void ztList::combine(const ztList *a, const ztList *b)
{
    if (a == NULL || b == NULL)
        return;
    if (a->eltSize != eltSize || b->eltSize != eltSize) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztList::combine() Element sizes must be equal.");
        return;
    }
    // The counts are taken now, since num changes at the end and may belong to a or b.
    int na = a->num, nb = b->num;
    long long total = (long long)na + nb;
    if (total > arrayLen) {
        long long c = doubledCapacity(arrayLen, total);
        if (c < 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "List grown out of bounds\n");
            return;
        }
        if (flags & ZTLIST_FIXED) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztList::combine() Attempt to grow fixed-size list %p\n", (void *)this);
            return;
        }
        if (!reallocArray((int)c))
            return;
    }
    // a and b may be this list: read them after any reallocation.
    bool refs = holdsRefs();
    // a's elements are already in place with their references, so only the appended part needs new
    // ones.
    if (a == this) {
        // b's elements follow; when b is this list too, they are a's.
        moveElts(array + na, b->array, nb);
        for (int i = na; i < total; i++)
            refIf(refs, array[i]);
    } else if (b == this) {
        // This list's own elements must move up before a's are written over the front: x, y with a
        // holding p becomes x, x, y and then p, x, y.
        moveElts(array + na, array, nb);
        moveElts(array, a->array, na);
        for (int i = 0; i < na; i++)
            refIf(refs, array[i]);
    } else {
        // Incoming elements are referenced before the old ones are released, because the same
        // element may be in both.
        for (int i = 0; i < na; i++)
            refIf(refs, a->array[i]);
        for (int i = 0; i < nb; i++)
            refIf(refs, b->array[i]);
        for (int i = 0; i < num; i++)
            unrefIf(refs, array[i]);
        moveElts(array, a->array, na);
        moveElts(array + na, b->array, nb);
    }
    num = (int)total;
    // Fewer than before: the released elements leave the slots past the
    // count.
    if (refs)
        forgetPastCount();
}

/* ---------------- object operations ---------------- */

int ztList::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztList *o = (const ztList *)other;
    // The shorter list sorts first. Equal counts are decided by the first differing pointer,
    // compared as an address, so the order says nothing about the elements' contents.
    if (num != o->num)
        return num > o->num ? 1 : -1;
    for (int i = 0; i < num; i++)
        if (array[i] != o->array[i])
            return (uintptr_t)array[i] < (uintptr_t)o->array[i] ? -1 : 1;
    return 0;
}

int ztList::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    // Only a result of 2 from the base class means the copy goes on; any other is returned as it
    // is.
    if (r != 2)
        return r;
    const ztList *s = (const ztList *)src;
    if (s == this)
        return 1;
    // A fixed list cannot change its array, so it accepts only a source of the same capacity and
    // element size. Other lists keep their array if the source's elements fit.
    if (flags & ZTLIST_FIXED) {
        if (arrayLen != s->arrayLen || eltSize != s->eltSize)
            return 0;
    } else if (arrayLen < s->num) {
        // A new array of src's capacity; the old one goes once its
        // elements are released below.
        void **fresh = (void **)ztMemory::calloc((unsigned int)s->arrayLen,
                                                 (unsigned int)sizeof(void *), getArena());
        if (fresh == NULL)
            return 0;
        for (int i = 0; i < num; i++)
            unrefIf(holdsRefs(), array[i]);
        ztMemory::free(array);
        array = fresh;
        arrayLen = s->arrayLen;
        // With the count at zero, the release loop further down finds nothing and cannot release
        // the old elements twice.
        num = 0;
    }
    // The source's own references come with its elements; this list's
    // holders keep theirs.
    const short after =
        (short)((flags & (ZTLIST_FIXED | ZTLIST_HOLDER_REFS | ZTLIST_GSTATE_TABLE)) |
                (s->flags & ZTLIST_HOLDS_REFS));
    const bool refs = (after & (ZTLIST_HOLDS_REFS | ZTLIST_HOLDER_REFS)) != 0;
    // References are taken under the flags the list is about to have, while the old elements are
    // released under those it still has. That is why flags is assigned only after both loops.
    for (int i = 0; i < s->num; i++)
        refIf(refs, s->array[i]);
    for (int i = 0; i < num; i++)
        unrefIf(holdsRefs(), array[i]);
    if (s->num > 0)
        memcpy(array, s->array, getArraySize(s->num));
    num = s->num;
    flags = after;
    if (refs)
        forgetPastCount();
    return 1;
}

int ztList::print(unsigned int which, unsigned int, const char *prefix, FILE *file) const
{
    if (prefix == NULL)
        prefix = "";
    if (file == NULL)
        file = stderr;
    fprintf(file, "%sztList: %p %d elts of %d bytes\n", prefix, (const void *)this, num,
            (int)eltSize);
    // The elements are listed only when bit 0x20 of which is set; otherwise just the summary line
    // is printed.
    if (which & 0x20)
        for (int i = 0; i < num; i++)
            fprintf(file, "%s      elt %d: %p\n", prefix, i, array[i]);
    return 1;
}
