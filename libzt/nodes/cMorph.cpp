// The flat C interface of morphs.
#include <ztMorph.h>

#include "runtime/capi.h"

// Sets up a morph's attributes, their sources and weights for C callers, and evaluates the morph
// on request. Calls that change the morph return 0 when it is refused, while integer queries
// return -1. Arrays and indices are forwarded unchecked.
extern "C" ztMorph *ztNewMorph(void) { return new ztMorph(); }

extern "C" ztType *ztGetMorphClassType(void) { return ztMorph::getClassType(); }

extern "C" int ztMorphAttr(ztMorph *morph, int index, int floatsPerElt, int numElts, void *dst,
                           int numSrcs, float **srcs, unsigned short **indexLists, int *counts)
{
    ZT_RESOLVE(morph, ztMorph, 0);
    // srcs, indexLists and counts run in parallel over numSrcs sources, so the caller must supply
    // arrays of matching length.
    return morph->nb_setAttr(index, floatsPerElt, numElts, dst, numSrcs, srcs, indexLists,
                             counts);
}

extern "C" int ztGetMorphNumAttrs(const ztMorph *morph)
{
    ZT_RESOLVE(morph, ztMorph, -1);
    return morph->nb_getNumAttrs();
}

extern "C" int ztGetMorphSrc(const ztMorph *morph, int index, int src, float **srcs,
                             unsigned short **indexList, int *count)
{
    ZT_RESOLVE(morph, ztMorph, -1);
    return morph->nb_getSrc(index, src, srcs, indexList, count);
}

extern "C" int ztGetMorphNumSrcs(const ztMorph *morph, int index)
{
    ZT_RESOLVE(morph, ztMorph, -1);
    return morph->nb_getNumSrcs(index);
}

extern "C" void *ztGetMorphDst(const ztMorph *morph, int index)
{
    ZT_RESOLVE(morph, ztMorph, NULL);
    return morph->nb_getDst(index);
}

extern "C" int ztMorphWeights(ztMorph *morph, int index, float *weights)
{
    ZT_RESOLVE(morph, ztMorph, 0);
    // No length travels with weights, so the caller has to size the array for the attribute at
    // index.
    return morph->nb_setWeights(index, weights);
}

extern "C" int ztGetMorphWeights(const ztMorph *morph, int index, float *weights)
{
    ZT_RESOLVE(morph, ztMorph, -1);
    return morph->nb_getWeights(index, weights);
}

extern "C" void ztEvaluateMorph(ztMorph *morph)
{
    ZT_RESOLVE(morph, ztMorph);
    morph->nb_evaluate();
}
