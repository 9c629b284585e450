/* Lists: the general container of the toolkit, a growable array of
 * pointer-sized elements with a count. A list owns a heap array that
 * grows by doubling, or uses a fixed array its creator supplies, which
 * never grows. A list may hold a reference on each element below its
 * count: because it was asked to (setHoldsRefs), or while a holder that
 * needs its elements alive holds it (a channel's table of indexed
 * geometry states). A list that holds references takes them on the
 * elements its operations store and releases (without deleting) those
 * they drop; the count alone (ztNum) holds the elements it reveals and
 * releases those it drops; pop, push and writes into the array are raw.
 *
 * Other code reads a list's count and array directly: `list->num` and
 * `list->array[i]` (or getNum() and operator[], which compile to the
 * same reads). Elements are `void *`; the element size is sizeof(void *).
 *
 * Compiles as C and as C++ (in C a ztList is an opaque struct). */
#ifndef ZT_LIST_H
#define ZT_LIST_H

#include <ztBase.h>
#include <ztObject.h>

/* flags */
#define ZTLIST_HOLDS_REFS   0x1 /* each element below the count is referenced */
#define ZTLIST_FIXED        0x2 /* the array is the creator's: never grown or freed */
#define ZTLIST_HOLDER_REFS  0x4 /* held by a holder that needs its elements alive:
                                 * each element below the count is referenced */
#define ZTLIST_GSTATE_TABLE 0x8 /* recorded into a display list as a table of
                                 * indexed geometry states */

/* Element size of every list: one pointer. Sizes of 4 (the element size
 * of code written for 32-bit pointers) are taken to mean the same. */
#define ZTLIST_ELT_SIZE ((int)sizeof(void *))

#ifdef __cplusplus

class ZTDLLEXPORT ztList : public ztObject {
public:
    /* eltSize 4 or sizeof(void*); capacity max(n, 1), zero-filled. */
    ztList(int eltSize, int n);
    ztList();
    /* A list constructed in memory its creator supplied, without an
     * array until setFixedArray:
     *     ztList *l = ::new (memory) ztList(4, 0, memory);
     * (::new, because the class's own placement form takes an arena). */
    ztList(int eltSize, int n, void *memory);
    ~ztList() override;
    /* A table of indexed geometry states a display list recorded is held
     * until the frame's end when the frame runtime is drawing: the frame
     * may still replay it. */
    void destroy() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- elements ---- */
    /* Position i; 0 when i < 0 or i >= capacity. */
    void *get(int i) const { return (i >= 0 && i < arrayLen) ? array[i] : NULL; }
    /* Position i, unchecked. */
    void *&operator[](int i) { return array[i]; }
    void *operator[](int i) const { return array[i]; }
    void set(int i, void *e);
    void add(void *e);
    void insert(int i, void *e);
    void *rem();
    int search(const void *e) const;
    int remove(const void *e);
    void removeIndex(int i);
    int fastRemove(const void *e);
    void *fastRemoveIndex(int i);
    int replace(void *old, void *e);
    int move(int i, void *e);
    void reset();
    void pop() { num--; }
    void push() { num++; }

    /* ---- size and storage ---- */
    int getNum() const { return num; }
    int getArrayLen() const { return arrayLen; }
    void **getArray() const { return array; }
    int getEltSize() const { return eltSize; }
    size_t getArraySize(int n) const { return (size_t)n * (size_t)eltSize; }
    void setNum(int n);
    void setArrayLen(int n);
    void setFixedArray(void *fixedArray, int n);
    int holdsRefs() const { return (flags & (ZTLIST_HOLDS_REFS | ZTLIST_HOLDER_REFS)) != 0; }
    /* Makes the list hold (1) or not hold (0) a reference on each
     * element below its count, taking or releasing them now (a list a
     * holder keeps its elements for holds them until the holder lets go
     * whatever this says). */
    void setHoldsRefs(int on);
    /* A holder that needs the elements alive while it holds the list:
     * from the first such holder until the last lets go the list holds a
     * reference on each element below its count; the last releases them
     * (without deleting) unless the list holds them of its own. */
    void qv_holdElements();
    void qv_releaseElements();

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    /* This list := the elements of a followed by those of b. */
    void combine(const ztList *a, const ztList *b);

    /* The layout other code reads. */
    int num;      /* count: positions 0 .. num - 1 */
    int arrayLen; /* capacity */
    short eltSize;
    short flags;
    int qv_holders; /* holders that keep the elements referenced */
    void **array;   /* arrayLen elements */

protected:
    static ztType *classType;

private:
    void construct(int elementSize, int n);
    /* Takes (on) or releases a reference on each element below the count. */
    void qv_refElements(bool on);
    /* After a removal from a list that holds references, the slot past
     * the count forgets what it held: a count grown later reveals no
     * released element. */
    void forgetVacated()
    {
        if (holdsRefs())
            array[num] = NULL;
    }
    /* A list that holds references keeps nothing past its count: what a
     * list left there before it held (a removal that did not clear its
     * slot, a copy or a combination of fewer elements) may be gone, and
     * a count grown later would take a reference on it. */
    void forgetPastCount();
    bool growTo(long long n);
    bool reallocArray(int n);
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztList *ztNewList(int eltSize, int n, void *arena);
extern ZTDLLEXPORT ztType *ztGetListClassType(void);
extern ZTDLLEXPORT int ztGetListEltSize(const ztList *list);
extern ZTDLLEXPORT void **ztGetListArray(const ztList *list);
extern ZTDLLEXPORT void ztListArrayLen(ztList *list, int n);
extern ZTDLLEXPORT int ztGetListArrayLen(const ztList *list);
extern ZTDLLEXPORT void ztNum(ztList *list, int n);
extern ZTDLLEXPORT int ztGetNum(const ztList *list);
extern ZTDLLEXPORT void ztSet(ztList *list, int i, void *e);
extern ZTDLLEXPORT void *ztGet(const ztList *list, int i);
extern ZTDLLEXPORT void ztResetList(ztList *list);
extern ZTDLLEXPORT void ztCombineLists(ztList *list, const ztList *a, const ztList *b);
extern ZTDLLEXPORT void ztAdd(ztList *list, void *e);
extern ZTDLLEXPORT void *ztRem(ztList *list);
extern ZTDLLEXPORT void ztInsert(ztList *list, int i, void *e);
extern ZTDLLEXPORT int ztSearch(const ztList *list, const void *e);
extern ZTDLLEXPORT int ztRemove(ztList *list, const void *e);
extern ZTDLLEXPORT void ztRemoveIndex(ztList *list, int i);
extern ZTDLLEXPORT int ztMove(ztList *list, int i, void *e);
extern ZTDLLEXPORT int ztFastRemove(ztList *list, const void *e);
extern ZTDLLEXPORT void *ztFastRemoveIndex(ztList *list, int i);
extern ZTDLLEXPORT int ztReplace(ztList *list, void *old, void *e);

ZT_EXTERN_C_END

#endif /* ZT_LIST_H */
