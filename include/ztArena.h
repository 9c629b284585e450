/* Arenas (never created on this platform: every arena allocation is a
 * heap allocation), the temporary directory, and ztStruct, the base of
 * internal records allocated without a memory-block header.
 * Compiles as C and as C++. */
#ifndef ZT_ARENA_H
#define ZT_ARENA_H

#include <ztBase.h>

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void *_ztSharedArena;   /* always NULL here */
extern ZTDLLEXPORT int _ztSharedArenaSize; /* 0 while none exists */
extern ZTDLLEXPORT void *_ztSemaArena;     /* always NULL here */
extern ZTDLLEXPORT int _ztSemaArenaSize;

extern ZTDLLEXPORT void *ztGetSharedArena(void);
extern ZTDLLEXPORT unsigned int ztSharedArenaSize(unsigned int n);
extern ZTDLLEXPORT int ztGetSharedArenaSize(void);
extern ZTDLLEXPORT void *ztSharedArenaBase(void *p);
extern ZTDLLEXPORT void *ztGetSharedArenaBase(void);
extern ZTDLLEXPORT void *ztGetSemaArena(void);
extern ZTDLLEXPORT int ztSemaArenaSize(int n);
extern ZTDLLEXPORT int ztGetSemaArenaSize(void);
extern ZTDLLEXPORT void *ztSemaArenaBase(void *base);
extern ZTDLLEXPORT void *ztGetSemaArenaBase(void);
extern ZTDLLEXPORT void ztTmpDir(const char *dir);
extern ZTDLLEXPORT const char *ztGetTmpDir(void);
extern ZTDLLEXPORT int ztInitArenas(void);
extern ZTDLLEXPORT int ztFreeArenas(void);

/* The arena file names composed by the last ztInitArenas: which 0 is the
 * shared arena, 1 the semaphore arena; "" before the first call. */
extern ZTDLLEXPORT const char *_ztArenaFileName(int which);

/* Process-wide tables that must live in the shared arena register here;
 * ztInitArenas calls each with the shared arena (the heap). */
typedef void (*_ztArenaRemakeFuncType)(void *arena);
extern ZTDLLEXPORT void _ztAddArenaRemakeFunc(_ztArenaRemakeFuncType fn);

ZT_EXTERN_C_END

#ifdef __cplusplus
/* Header-less allocation from the shared arena or the heap. Failure is
 * Fatal; under an installed notification handler it answers NULL. */
class ZTDLLEXPORT ztStruct {
public:
    static void *malloc(size_t size, void *arena);
    static void *malloc(size_t size);
    static void *calloc(size_t size);
    static void *calloc(size_t size, void *arena);
    static char *strdup(const char *s, void *arena);
    static void free(void *p);

    void *operator new(size_t size) noexcept { return malloc(size); }
    void *operator new(size_t size, void *arena) noexcept { return malloc(size, arena); }
    void operator delete(void *p) { free(p); }
    void operator delete(void *p, void *) { free(p); }
};
#endif

#endif /* ZT_ARENA_H */
