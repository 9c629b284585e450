// Arena configuration (recorded only: no arena is ever created here), the
// temporary directory, and header-less ztStruct allocation.
#include <ztArena.h>
#include <ztNotify.h>
#include <ztShims.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/mman.h>
#include <vector>

void *_ztSharedArena = NULL;
int _ztSharedArenaSize = 0;
void *_ztSemaArena = NULL;
int _ztSemaArenaSize = 0;

namespace {

unsigned int requestedSharedSize = 0;
void *requestedSharedBase = NULL;
void *actualSharedBase = NULL;
int requestedSemaSize = 0;
void *requestedSemaBase = (void *)~(uintptr_t)0;
char *tmpDir = NULL;
std::string arenaFileNames[2];

// The heap stands in for the shared arena, and keeps, as an arena does,
// the memory it has been given: by default the allocator hands the top of
// the heap back to the system whenever 128 KB lie free there and maps
// larger blocks afresh each time, so a renderer that builds and frees its
// commands every frame takes page faults on the same memory every frame.
// An application that sets the allocator's thresholds itself (in the
// environment) keeps its own.
void keepHeap()
{
    const char *tunables = getenv("GLIBC_TUNABLES");
    if ((tunables && strstr(tunables, "malloc.")) || getenv("MALLOC_TRIM_THRESHOLD_") ||
        getenv("MALLOC_MMAP_THRESHOLD_") || getenv("MALLOC_TOP_PAD_"))
        return;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

std::vector<_ztArenaRemakeFuncType> &remakeFuncs()
{
    static std::vector<_ztArenaRemakeFuncType> funcs;
    return funcs;
}

} // namespace

extern "C" void *ztGetSharedArena(void) { return _ztSharedArena; }

extern "C" unsigned int ztSharedArenaSize(unsigned int n)
{
    requestedSharedSize = n < 4096u ? 4096u : n;
    return requestedSharedSize;
}

extern "C" int ztGetSharedArenaSize(void) { return _ztSharedArenaSize; }

extern "C" void *ztSharedArenaBase(void *p)
{
    requestedSharedBase = p;
    return p;
}

extern "C" void *ztGetSharedArenaBase(void)
{
    return actualSharedBase ? actualSharedBase : requestedSharedBase;
}

extern "C" void *ztGetSemaArena(void) { return _ztSemaArena; }

extern "C" int ztSemaArenaSize(int n)
{
    requestedSemaSize = n;
    return n;
}

extern "C" int ztGetSemaArenaSize(void) { return _ztSemaArenaSize; }

extern "C" void *ztSemaArenaBase(void *base)
{
    requestedSemaBase = base;
    return base;
}

extern "C" void *ztGetSemaArenaBase(void)
{
    return _ztSemaArena ? _ztSemaArena : requestedSemaBase;
}

extern "C" void ztTmpDir(const char *dir)
{
    free(tmpDir);
    tmpDir = dir ? ::strdup(dir) : NULL;
}

extern "C" const char *ztGetTmpDir(void) { return tmpDir; }

extern "C" const char *_ztArenaFileName(int which)
{
    if (which < 0 || which > 1)
        return "";
    return arenaFileNames[which].c_str();
}

extern "C" void _ztAddArenaRemakeFunc(_ztArenaRemakeFuncType fn)
{
    if (fn)
        remakeFuncs().push_back(fn);
}

extern "C" int ztInitArenas(void)
{
    if (_ztSharedArena || _ztSemaArena)
        return -1;

    // Names are composed whatever the directory's length; nothing is
    // created from them on this platform.
    const char *dir = getenv("ZTTMPDIR");
    if (dir == NULL)
        dir = tmpDir;
    if (dir) {
        arenaFileNames[0] = std::string(dir) + "/ztShmemFile.XXXXXX";
        arenaFileNames[1] = std::string(dir) + "/ztSemaFile.XXXXXX";
    } else {
        arenaFileNames[0] = "/dev/zero";
        arenaFileNames[1] = "/usr/tmp/ztSemaFile.XXXXXX";
    }

    keepHeap();

    // Tables that must live in the shared arena are rebuilt there (the
    // heap). Only classes already initialised have registered.
    for (_ztArenaRemakeFuncType fn : remakeFuncs())
        fn(_ztSharedArena);
    return 0;
}

extern "C" int ztFreeArenas(void)
{
    if (actualSharedBase == NULL ||
        munmap(actualSharedBase, (size_t)_ztSharedArenaSize) != 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                 "ztFreeArenas() Could not unmap arena file.");
        return -1;
    }
    return 1;
}

/* ---------------- ztStruct ---------------- */

void *ztStruct::malloc(size_t size, void *arena)
{
    if (size == 0)
        return NULL;
    void *p;
    if (arena) {
        p = amalloc(size, _ztSharedArena);
        if (p == NULL)
            ztNotify(ZT_NFY_FATAL, ZT_NFY_RESOURCE,
                     "ztStruct::new() Unable to allocate %lu bytes from arena %p.\n"
                     "\tTry using ztSharedArenaSize() to increase the arena size\n"
                     "\t(currently %.2f KBytes) and check for adequate setrlimit()\n"
                     "\tvalues and available space on swap (or ztTmpDir()).",
                     (unsigned long)size, arena, _ztSharedArenaSize / 1024.0);
    } else {
        p = ::malloc(size);
        if (p == NULL)
            ztNotify(ZT_NFY_FATAL, ZT_NFY_RESOURCE,
                     "libzt: Unable to allocate %lu bytes from the heap.\n",
                     (unsigned long)size);
    }
    return p;
}

void *ztStruct::malloc(size_t size) { return malloc(size, _ztSharedArena); }

void *ztStruct::calloc(size_t size, void *arena)
{
    void *p = malloc(size, arena);
    if (p)
        memset(p, 0, size);
    return p;
}

void *ztStruct::calloc(size_t size) { return calloc(size, _ztSharedArena); }

char *ztStruct::strdup(const char *s, void *arena)
{
    if (s == NULL)
        return NULL;
    size_t n = strlen(s) + 1;
    char *p = (char *)malloc(n, arena);
    if (p)
        memcpy(p, s, n);
    return p;
}

void ztStruct::free(void *p)
{
    char *base = (char *)actualSharedBase;
    if (base && (char *)p >= base && (char *)p < base + _ztSharedArenaSize)
        afree(p, _ztSharedArena);
    else
        ::free(p);
}
