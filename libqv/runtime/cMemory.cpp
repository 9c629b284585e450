// Flat interface of ztMemory. The static forms check their pointers
// themselves, so these forward without a check of their own.
#include <ztMemory.h>

// Exposes ztMemory's static functions to C: allocation from an arena, queries on a block's size,
// arena and type, reference counting, comparison, copying and printing. The calls are plain
// forwards that keep no state, and results come back unchanged, so failure values are the ones
// ztMemory chooses. Most arguments are void pointers, so the C compiler cannot catch a pointer of
// the wrong kind.
extern "C" ztType *ztGetMemoryClassType(void) { return ztMemory::getClassType(); }

extern "C" void *ztMalloc(unsigned int n, void *arena) { return ztMemory::malloc(n, arena); }

extern "C" void *ztCalloc(unsigned int n, unsigned int size, void *arena)
{
    return ztMemory::calloc(n, size, arena);
}

extern "C" char *ztStrdup(const char *s, void *arena) { return ztMemory::strdup(s, arena); }

// Takes no arena, unlike ztMalloc and ztCalloc; only the block and its new size go on.
extern "C" void *ztRealloc(void *p, unsigned int n) { return ztMemory::realloc(p, n); }

extern "C" unsigned int ztGetSize(const void *p) { return ztMemory::getSize(p); }

extern "C" void *ztGetArena(const void *p) { return ztMemory::getArena(p); }

extern "C" void ztFree(void *p) { ztMemory::free(p); }

extern "C" void *ztGetData(const void *p) { return ztMemory::getData(p); }

extern "C" ztMemory *ztGetMemory(const void *p) { return ztMemory::getMemory(p); }

extern "C" const char *ztGetTypeName(const void *p) { return ztMemory::getTypeName(p); }

extern "C" ztType *ztGetType(const void *p) { return ztMemory::getType(p); }

extern "C" int ztIsOfType(const void *p, ztType *type) { return ztMemory::isOfType(p, type); }

extern "C" int ztIsExactType(const void *p, ztType *type)
{
    return ztMemory::isExactType(p, type);
}

extern "C" int ztIsFluxed(const void *p) { return ztMemory::isFluxed(p); }

extern "C" int ztRef(void *p) { return ztMemory::ref(p); }

extern "C" int ztUnref(void *p) { return ztMemory::unref(p); }

extern "C" int ztGetRef(const void *p) { return ztMemory::getRef(p); }

extern "C" int ztCompare(const void *p, const void *q) { return ztMemory::compare(p, q); }

extern "C" int ztPrint(const void *p, unsigned int which, unsigned int verbose, FILE *file)
{
    return ztMemory::print(p, which, verbose, file);
}

// Forwards to checkDelete rather than free, and hands back its int result where ztFree returns
// nothing.
extern "C" int qvDelete(void *p) { return ztMemory::checkDelete(p); }

extern "C" int qvUnrefGetRef(void *p) { return ztMemory::unrefGetRef(p); }

extern "C" int qvUnrefDelete(void *p) { return ztMemory::unrefDelete(p); }

extern "C" int qvCopy(void *dst, const void *src) { return ztMemory::copy(dst, src); }

// Prints with all bits of which set and verbosity 3 to stdout, so a pointer is all it needs. The
// result of print is dropped.
extern "C" void _ztPrint(const void *p) { ztMemory::print(p, ~0u, 3, stdout); }
