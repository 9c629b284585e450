// The index limit of the per-child setters of levels of detail and
// sequences, of a morph's attributes and of a pipe window's video
// channels: their lists grow to the index given, so an index is refused
// beyond what any scene uses (2^16 entries) instead of growing a list to
// the size of the address space.
#ifndef ZT_NODES_SETINDEX_H
#define ZT_NODES_SETINDEX_H

#include <ztNotify.h>

namespace zt {

constexpr int maxSetterIndex = (1 << 16) - 1;

// Whether i is an index the setter `function` (its C name) takes; another
// gets the setter's warning.
inline bool setterIndexFits(int i, const char *function)
{
    if (i >= 0 && i <= maxSetterIndex)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s: Bad index %ld.", function, (long)i);
    return false;
}

} // namespace zt

#endif
