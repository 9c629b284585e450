/* The object base: compare, copy, print, type tests, ownership and GL
 * handle hooks that every object answers, and user data: pointers an
 * application attaches to any object in named slots. Each slot may carry
 * callbacks called when an object is copied, merged, deleted or printed.
 * Compiles as C and as C++ (in C a ztObject is an opaque struct). */
#ifndef ZT_OBJECT_H
#define ZT_OBJECT_H

#include <ztBase.h>
#include <ztMemory.h>
#include <stdio.h>

#ifdef __cplusplus
class ztObject;
class ztList;
#else
typedef struct ztObject ztObject;
typedef struct ztList ztList;
#endif

ZT_EXTERN_C_BEGIN

/* Slot callbacks. */
typedef void (*ztCopyFuncType)(ztObject *dst, const ztObject *src);
typedef void (*ztMergeFuncType)(ztObject *obj);
typedef void (*ztDeleteFuncType)(ztObject *obj);
typedef void (*ztPrintFuncType)(const ztObject *obj, unsigned int which,
                                unsigned int verbose, const char *prefix, FILE *file);

/* One named user-data slot. */
typedef struct _ztUserDataSlot {
    char *name;
    ztCopyFuncType copyFunc;
    ztMergeFuncType mergeFunc;
    ztDeleteFuncType deleteFunc;
    ztPrintFuncType printFunc;
} _ztUserDataSlot;

/* The process-wide registry of named slots (read directly by the frame
 * runtime, which calls the merge callbacks in slot order). Slot 0 is
 * "Zentro", the slot of the slot-less forms. */
typedef struct _ztUserDataSlotReg {
    int count;               /* slots registered */
    int capacity;            /* entries allocated */
    _ztUserDataSlot *entries; /* capacity entries, unregistered ones zero */
} _ztUserDataSlotReg;

ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztObject : public ztMemory {
public:
    /* A block for an object of `size` bytes, header included: from the
     * shared arena (the heap), from `arena` (NULL = heap), or placed inside
     * a flux buffer of exactly `size` bytes. */
    void *operator new(size_t size) noexcept;
    void *operator new(size_t size, void *arena) noexcept;
    void *operator new(size_t size, ztFluxMemory *buffer) noexcept;
    /* Deletion is ztMemory's (heap blocks freed, placed ones left). */
    void operator delete(void *block);
    void operator delete(void *block, void *arena);
    void operator delete(void *block, ztFluxMemory *buffer);

    ztObject();
    ~ztObject() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* An object's size word holds nothing for its users: 0. */
    using ztMemory::getSize;
    unsigned int getSize() const { return 0; }

    /* ---- virtual operations after ztMemory's, in slot order ---- */
    using ztMemory::compare;
    using ztMemory::copy;
    using ztMemory::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    /* Releases the user data, then deletes the object. */
    void destroy() override;
    virtual int getGLHandle() const;
    virtual void deleteGLHandle();
    virtual int setUserData(void *data);
    virtual int setUserData(int slot, void *data);
    virtual void *getUserData() const;
    virtual void *getUserData(int slot) const;
    virtual int getNumUserData() const;
    /* First step of a derived copy: 0 (refused), 1 (nothing to do) or 2
     * (user data copied; copy the derived fields). */
    virtual int parentCopy(const ztMemory *src, int checkEqual);
    /* First step of a derived compare: nonzero decides. */
    virtual int parentCompare(const ztMemory *other) const;

    /* Copies src's user data into this object, through each slot's copy
     * callback where there is one. Every entry stored takes a reference,
     * whatever withRefs says, so that destroying a copy never frees user
     * data that the original still holds. */
    void qv_copyUserDatas(const ztObject *src, int withRefs);

    /* ---- the slot registry ---- */
    static int getNamedUserDataSlot(const char *name);
    static const char *getUserDataSlotName(int slot);
    static int getNumNamedUserDataSlots();
    static ztCopyFuncType setCopyFunc(int slot, ztCopyFuncType f);
    static ztMergeFuncType setMergeFunc(int slot, ztMergeFuncType f);
    static ztDeleteFuncType setDeleteFunc(int slot, ztDeleteFuncType f);
    static ztPrintFuncType setPrintFunc(int slot, ztPrintFuncType f);
    static ztCopyFuncType getCopyFunc(int slot);
    static ztMergeFuncType getMergeFunc(int slot);
    static ztDeleteFuncType getDeleteFunc(int slot);
    static ztPrintFuncType getPrintFunc(int slot);
    static ztCopyFuncType setCopyFunc(ztCopyFuncType f) { return setCopyFunc(0, f); }
    static ztMergeFuncType setMergeFunc(ztMergeFuncType f) { return setMergeFunc(0, f); }
    static ztDeleteFuncType setDeleteFunc(ztDeleteFuncType f) { return setDeleteFunc(0, f); }
    static ztPrintFuncType setPrintFunc(ztPrintFuncType f) { return setPrintFunc(0, f); }
    static ztCopyFuncType getCopyFunc() { return getCopyFunc(0); }
    static ztMergeFuncType getMergeFunc() { return getMergeFunc(0); }
    static ztDeleteFuncType getDeleteFunc() { return getDeleteFunc(0); }
    static ztPrintFuncType getPrintFunc() { return getPrintFunc(0); }
    /* Moves the registry into `arena`. */
    static void qv_remakeGlobalData(void *arena);

    static _ztUserDataSlotReg *userDataSlotReg;

    /* ---- static forms on an object pointer: NULL answers -1 (GL
     * handle) or 0, with a warning only under ZTMEMDEBUG ---- */
    static int getGLHandle(const ztObject *obj);
    static void deleteGLHandle(ztObject *obj);
    static int setUserData(ztObject *obj, int slot, void *data);
    static int setUserData(ztObject *obj, void *data);
    static void *getUserData(ztObject *obj, int slot);
    static void *getUserData(ztObject *obj);
    static int getNumUserData(ztObject *obj);

protected:
    static ztType *classType;

    /* The user-data list itself (NULL until made), for classes whose user
     * data is kept without references. */
    ztList *&qv_userDataList() { return userData; }

private:
    void qv_releaseUserDatas();
    ztList *qv_makeUserDataList(int capacity);

    ztList *userData; /* NULL until the first non-NULL user data */
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztType *ztGetObjectClassType(void);

extern ZTDLLEXPORT ztCopyFuncType ztCopyFunc(ztCopyFuncType f);
extern ZTDLLEXPORT ztCopyFuncType ztGetCopyFunc(void);
extern ZTDLLEXPORT ztMergeFuncType ztMergeFunc(ztMergeFuncType f);
extern ZTDLLEXPORT ztMergeFuncType ztGetMergeFunc(void);
extern ZTDLLEXPORT ztDeleteFuncType ztDeleteFunc(ztDeleteFuncType f);
extern ZTDLLEXPORT ztDeleteFuncType ztGetDeleteFunc(void);
extern ZTDLLEXPORT ztPrintFuncType ztPrintFunc(ztPrintFuncType f);
extern ZTDLLEXPORT ztPrintFuncType ztGetPrintFunc(void);
extern ZTDLLEXPORT ztCopyFuncType ztCopyFuncSlot(int slot, ztCopyFuncType f);
extern ZTDLLEXPORT ztCopyFuncType ztGetCopyFuncSlot(int slot);
extern ZTDLLEXPORT ztMergeFuncType ztMergeFuncSlot(int slot, ztMergeFuncType f);
extern ZTDLLEXPORT ztMergeFuncType ztGetMergeFuncSlot(int slot);
extern ZTDLLEXPORT ztDeleteFuncType ztDeleteFuncSlot(int slot, ztDeleteFuncType f);
extern ZTDLLEXPORT ztDeleteFuncType ztGetDeleteFuncSlot(int slot);
extern ZTDLLEXPORT ztPrintFuncType ztPrintFuncSlot(int slot, ztPrintFuncType f);
extern ZTDLLEXPORT ztPrintFuncType ztGetPrintFuncSlot(int slot);

extern ZTDLLEXPORT int ztGetGLHandle(const ztObject *obj);
extern ZTDLLEXPORT void ztDeleteGLHandle(ztObject *obj);
extern ZTDLLEXPORT int ztUserData(ztObject *obj, void *data);
extern ZTDLLEXPORT void *ztGetUserData(ztObject *obj);
extern ZTDLLEXPORT int ztUserDataSlot(ztObject *obj, int slot, void *data);
extern ZTDLLEXPORT void *ztGetUserDataSlot(ztObject *obj, int slot);
extern ZTDLLEXPORT int ztGetNumUserData(ztObject *obj);

extern ZTDLLEXPORT int ztGetNamedUserDataSlot(const char *name);
extern ZTDLLEXPORT const char *ztGetUserDataSlotName(int slot);
extern ZTDLLEXPORT int ztGetNumNamedUserDataSlots(void);

ZT_EXTERN_C_END

#endif /* ZT_OBJECT_H */
