// Counts every allocation of a benchmark program: the program's own
// malloc, calloc and realloc come first in symbol lookup and count each
// call in `allocations`. Include in one source file of a program.
#ifndef ZT_BENCH_ALLOCCOUNT_H
#define ZT_BENCH_ALLOCCOUNT_H

#include <cstddef>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}
static long allocations = 0;
extern "C" void *malloc(size_t n)
{
    allocations++;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t s)
{
    allocations++;
    return __libc_calloc(n, s);
}
extern "C" void *realloc(void *p, size_t n)
{
    allocations++;
    return __libc_realloc(p, n);
}
extern "C" void free(void *p) { __libc_free(p); }

#endif
