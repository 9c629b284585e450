// The emission routines by name: one per set of index lists written
// besides the coordinates', each an instance of the one routine.
#include <ztTerrain.h>

#include "terrain/emit.h"

#define ZTASD_DEFINE_EMIT(name, n, c, t)                                                  \
    void ztTerrain::outTri_##name(int p, int f, int mask, int *stripOpen,                 \
                                  long long *expected, const ztTerrainSlots &slots)       \
    {                                                                                     \
        emitFace<n, c, t>(p, f, mask, stripOpen, expected, slots);                        \
    }
ZTASD_EMISSION_ROUTINES(ZTASD_DEFINE_EMIT)
#undef ZTASD_DEFINE_EMIT
