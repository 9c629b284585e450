// Refused allocations: this program defines the library's block
// allocation itself (its symbol comes first when the library's calls are
// bound) and forwards to the library's, refusing blocks above a size
// while a test asks it to.
#include "qv/displist/dltest.h"

#include <ztMemory.h>

#include <dlfcn.h>

namespace dltest {
unsigned int refuseBlocksAbove = 0;
}

void *ztMemory::malloc(unsigned int n, void *arena)
{
    using Fn = void *(*)(unsigned int, void *);
    static const Fn real = (Fn)dlsym(RTLD_NEXT, "_ZN8ztMemory6mallocEjPv");
    if (dltest::refuseBlocksAbove != 0 && n > dltest::refuseBlocksAbove)
        return NULL;
    return real(n, arena);
}
