/* The platform layer of the single-process system: lock, semaphore and
 * arena calls with their single-process meaning, process-creation hooks,
 * plain atomics, the nap, big-endian readers and a small sort.
 * Compiles as C and as C++. */
#ifndef ZT_SHIMS_H
#define ZT_SHIMS_H

#include <ztBase.h>
#include <stdio.h>

ZT_EXTERN_C_BEGIN

/* ---- Process creation hooks (installed by the frame runtime) ---- */
typedef void (*ztProcEntryFuncType)(void *arg);
typedef int (*_qvSprocFuncType)(int stage, unsigned int flags,
                                ztProcEntryFuncType entry, void *arg,
                                void *stackBase, int stackSize);
typedef int (*_qvForkFuncType)(int stage, unsigned int flags);

extern ZTDLLEXPORT _qvSprocFuncType _qvInitSprocFunc(_qvSprocFuncType hook);
extern ZTDLLEXPORT _qvForkFuncType _qvInitForkFunc(_qvForkFuncType hook);
extern ZTDLLEXPORT int _qvSproc(int stage, unsigned int flags,
                                ztProcEntryFuncType entry, void *arg,
                                void *stackBase, int stackSize);
extern ZTDLLEXPORT int _qvFork(int stage, unsigned int flags);

/* Chooses the stack settings not yet chosen: ZTSPROCSTACKBASE ("0x" and
 * an address) and ZTSPROCSTACKSIZE (decimal), each 0 when unset or
 * unreadable; a size of 0 stands for the process's stack limit. */
extern ZTDLLEXPORT void _qvChooseSprocStack(void);
/* Stored stack base (all-ones until chosen) and size (-1 until chosen). */
extern ZTDLLEXPORT void *_ztSprocStackBase(void *p);
extern ZTDLLEXPORT void *_ztGetSprocStackBase(void);
extern ZTDLLEXPORT int _ztSprocStackSize(int n);
extern ZTDLLEXPORT int _ztGetSprocStackSize(void);

/* The frame counter of the scene library when it is loaded in the process,
 * else 0. libqv never names libzt as a needed library. */
extern ZTDLLEXPORT unsigned int _qvGetFrameCount(void);

/* ---- Lock, semaphore and arena layer: single-process meaning ---- */
typedef void usptr_t;
typedef void *ulock_t;
typedef void usema_t;

struct mallinfo;

extern ZTDLLEXPORT void _ztuslockstub(int *lock);
extern ZTDLLEXPORT void _ztussemastub(int *sema);

extern ZTDLLEXPORT void usconfig(int cmd, ...);
extern ZTDLLEXPORT void usdetach(usptr_t *arena);
extern ZTDLLEXPORT void usadd(usptr_t *arena);
extern ZTDLLEXPORT void usputinfo(usptr_t *arena, void *info);
extern ZTDLLEXPORT void uscasinfo(usptr_t *arena, void *old, void *nw);
extern ZTDLLEXPORT usptr_t *usinit(const char *file);
extern ZTDLLEXPORT void *usgetinfo(usptr_t *arena);
extern ZTDLLEXPORT void *usmalloc(size_t size, usptr_t *arena);
extern ZTDLLEXPORT void usfree(void *p, usptr_t *arena);
extern ZTDLLEXPORT void *usrealloc(void *p, size_t size, usptr_t *arena);
extern ZTDLLEXPORT void uscalloc(size_t n, size_t size, usptr_t *arena);
extern ZTDLLEXPORT void usrecalloc(void *p, size_t n, size_t size, usptr_t *arena);
extern ZTDLLEXPORT void usmemalign(size_t align, size_t size, usptr_t *arena);
extern ZTDLLEXPORT void usmallopt(int cmd, int value, usptr_t *arena);
extern ZTDLLEXPORT void usmallocblksize(void *p, usptr_t *arena);
extern ZTDLLEXPORT struct mallinfo *usmallinfo(struct mallinfo *result, usptr_t *arena);

extern ZTDLLEXPORT ulock_t usnewlock(usptr_t *arena);
extern ZTDLLEXPORT void usinitlock(ulock_t lock);
extern ZTDLLEXPORT void usfreelock(ulock_t lock, usptr_t *arena);
extern ZTDLLEXPORT int ussetlock(ulock_t lock);
extern ZTDLLEXPORT int uscsetlock(ulock_t lock, unsigned int spins);
extern ZTDLLEXPORT void uswsetlock(ulock_t lock, unsigned int spins);
extern ZTDLLEXPORT void usunsetlock(ulock_t lock);
extern ZTDLLEXPORT void ustestlock(ulock_t lock);
extern ZTDLLEXPORT void usctllock(ulock_t lock, int cmd, ...);
extern ZTDLLEXPORT void usdumplock(ulock_t lock, FILE *fp, const char *str);
extern ZTDLLEXPORT void uscas(void *p, ptrdiff_t old, ptrdiff_t nw, usptr_t *arena);
extern ZTDLLEXPORT void uscas32(void *p, int32_t old, int32_t nw, usptr_t *arena);

extern ZTDLLEXPORT usema_t *usnewsema(usptr_t *arena, int value);
extern ZTDLLEXPORT void usinitsema(usema_t *sema, int value);
extern ZTDLLEXPORT void uspsema(usema_t *sema);
extern ZTDLLEXPORT void usvsema(usema_t *sema);
extern ZTDLLEXPORT void uscpsema(usema_t *sema);
extern ZTDLLEXPORT void usfreesema(usema_t *sema, usptr_t *arena);
extern ZTDLLEXPORT void ustestsema(usema_t *sema);
extern ZTDLLEXPORT void usctlsema(usema_t *sema, int cmd, ...);
extern ZTDLLEXPORT void usdumpsema(usema_t *sema, FILE *fp, const char *str);
extern ZTDLLEXPORT void usnewpollsema(usptr_t *arena, int value);
extern ZTDLLEXPORT void usfreepollsema(usema_t *sema, usptr_t *arena);
extern ZTDLLEXPORT void usopenpollsema(usema_t *sema, int acc);
extern ZTDLLEXPORT void usclosepollsema(usema_t *sema);

extern ZTDLLEXPORT void *amalloc(size_t size, void *arena);
extern ZTDLLEXPORT void *arealloc(void *p, size_t size, void *arena);
extern ZTDLLEXPORT void afree(void *p, void *arena);

/* ---- Other process calls ---- */
/* Share-group process creation: creates nothing here and answers 0. */
extern ZTDLLEXPORT int sproc(ztProcEntryFuncType entry, unsigned int inh, void *arg);
extern ZTDLLEXPORT int sprocsp(ztProcEntryFuncType entry, unsigned int inh,
                               void *arg, void *stackBase, size_t stackSize);
extern ZTDLLEXPORT void blockproc(int pid);
extern ZTDLLEXPORT void unblockproc(int pid);
/* Memory is not pinned: 0 (success, nothing done). */
extern ZTDLLEXPORT int mpin(void *addr, size_t len);
extern ZTDLLEXPORT int munpin(void *addr, size_t len);
extern ZTDLLEXPORT int oserror(void);
extern ZTDLLEXPORT int m_get_myid(void);
extern ZTDLLEXPORT void m_sync(void);
extern ZTDLLEXPORT int set_fpc_csr(int x);
extern ZTDLLEXPORT void get_fpc_csr(void);
extern ZTDLLEXPORT int HAVE_CURWIN(void);
extern ZTDLLEXPORT void linuxSTUB(void);

/* ---- Plain read-modify-write: correct for one thread ---- */
extern ZTDLLEXPORT int test_then_add32(int *p, int delta);
extern ZTDLLEXPORT int test_then_add(int *p, int delta);
extern ZTDLLEXPORT int add_then_test32(int *p, int delta);
extern ZTDLLEXPORT int test_and_set32(int *p, int value);

/* ---- Nap: ticks of 10 ms less 10 us; 0 yields the processor ---- */
extern ZTDLLEXPORT int orunap(int ticks);

/* ---- Big-endian readers ----
 * fget16/fget32 read blindly (at end of file the missing bytes read as
 * all ones and the stream's end-of-file flag is set). ztFGet16/ztFGet32
 * answer 0 with the value stored, or -1 at end of file with nothing
 * stored. */
extern ZTDLLEXPORT unsigned short fget16(FILE *fp);
extern ZTDLLEXPORT unsigned int fget32(FILE *fp);
extern ZTDLLEXPORT int ztFGet16(FILE *fp, uint16_t *value);
extern ZTDLLEXPORT int ztFGet32(FILE *fp, uint32_t *value);

/* ---- Sort ---- */
typedef struct _ztSortEl {
    float key;
    union {
        int i;
        void *p;
    } value;
} _ztSortEl;

extern ZTDLLEXPORT void _ztQSort(_ztSortEl *elements, int n);

ZT_EXTERN_C_END

#endif /* ZT_SHIMS_H */
