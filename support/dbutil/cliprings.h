// The clip rings _ZTASD_CLIPRINGS asks of the terrain nodes a load makes:
// libztdu's, the OpenFlight loader's and the plug-ins' one reading of it.
#ifndef ZTDU_CLIPRINGS_H
#define ZTDU_CLIPRINGS_H

#include "libqv/runtime/envread.h"

#include <limits.h>
#include <stdlib.h>

namespace ztdu {

// The count to hand ztdASDClipring: false when the variable is unset, or
// is not a whole decimal int (with the reader's one warning); else true
// with -1 for an empty value and the value itself otherwise (0 none, a
// negative value the default, a larger one as many rings as it asks, up
// to the terrain's limit).
inline bool clipRingsAsked(int *rings)
{
    const char *text = getenv("_ZTASD_CLIPRINGS");
    if (text == NULL)
        return false;
    long long n = -1;
    if (text[0] != '\0' && !qvEnvInteger("_ZTASD_CLIPRINGS", 10, INT_MIN, INT_MAX, &n))
        return false;
    *rings = (int)n;
    return true;
}

} // namespace ztdu

#endif
