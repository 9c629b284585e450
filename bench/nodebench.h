// What the node benchmarks share: their leaves, geometry sets of two
// points whose box is [lo, hi] in a shared geometry state, and a cull of
// a scene by a channel's culler into a display list.
#ifndef ZT_BENCH_NODEBENCH_H
#define ZT_BENCH_NODEBENCH_H

#include <zt.h>
#include <ztDispList.h>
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

struct Cull {
    ztChannel *chan;
    ztNode *root;
    ztDispList *list = new ztDispList(ZTDL_FLAT, 4096);
    void operator()()
    {
        _ztCuller *culler = chan->zt_getCuller();
        culler->setChans(chan, chan);
        culler->zt_setRoot(root);
        list->reset();
        list->open();
        culler->nb_cull();
        ztDispList::close();
    }
};

#endif
