// The leaves of the node benchmarks: a geometry set of two points, whose
// box is [lo, hi], in a shared geometry state.
#ifndef ZT_BENCH_BOXSET_H
#define ZT_BENCH_BOXSET_H

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztMemory.h>
#include <ztVec3.h>

inline ztGeoSet *boxSet(const ztVec3 &lo, const ztVec3 &hi, ztGeoState *gstate)
{
    float *coords = static_cast<float *>(ztMemory::malloc(6 * sizeof(float), NULL));
    for (int k = 0; k < 3; k++) {
        coords[k] = lo[k];
        coords[3 + k] = hi[k];
    }
    ztGeoSet *gs = new ztGeoSet;
    gs->setPrimType(ZTGS_POINTS);
    gs->setNumPrims(2);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    gs->setGState(gstate);
    return gs;
}

#endif
