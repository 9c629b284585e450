// The flat C interface of levels of detail.
#include <ztChannel.h>
#include <ztLOD.h>

#include "runtime/capi.h"

// Expects the parameter to be named lod. Functions that return nothing leave the argument empty,
// which makes the early exit a plain return; the others pass the value their caller gets on
// failure.
#define ZT_LOD(neutral) ZT_RESOLVE(lod, ztLOD, neutral)

// Gives C callers the centre, ranges, transitions, state and range fluxes of a level of detail,
// and runs its evaluation. Each accessor begins with ZT_LOD, which resolves the node before
// anything else is looked at. Indices are forwarded unchecked.
extern "C" ztLOD *ztNewLOD(void) { return new ztLOD(); }

extern "C" ztType *ztGetLODClassType(void) { return ztLOD::getClassType(); }

extern "C" void ztLODCenter(ztLOD *lod, const ztVec3 *center)
{
    ZT_LOD();
    ZT_CHECK(center, ztVec3, );
    lod->nb_setCenter(*center);
}

extern "C" void ztGetLODCenter(const ztLOD *lod, float *center)
{
    ZT_LOD();
    ZT_CHECK(center, float, );
    // The node fills a ztVec3 while the caller passes bare floats, so the value goes through a
    // local; center needs room for three floats.
    ztVec3 c;
    lod->nb_getCenter(c);
    for (int i = 0; i < 3; i++)
        center[i] = c[i];
}

extern "C" void ztLODRange(ztLOD *lod, int i, float range)
{
    ZT_LOD();
    lod->nb_setRange(i, range);
}

extern "C" int ztGetLODNumRanges(const ztLOD *lod)
{
    ZT_LOD(-1);
    return lod->nb_getNumRanges();
}

extern "C" float ztGetLODRange(const ztLOD *lod, int i)
{
    // The failure value is negative, as in the other float queries here.
    ZT_LOD(-1.0f);
    return lod->nb_getRange(i);
}

extern "C" void ztLODTransition(ztLOD *lod, int i, float distance)
{
    ZT_LOD();
    lod->nb_setTransition(i, distance);
}

extern "C" int ztGetLODNumTransitions(const ztLOD *lod)
{
    ZT_LOD(-1);
    return lod->nb_getNumTransitions();
}

extern "C" float ztGetLODTransition(const ztLOD *lod, int i)
{
    ZT_LOD(-1.0f);
    return lod->nb_getTransition(i);
}

extern "C" void ztLODLODState(ztLOD *lod, ztLODState *state)
{
    ZT_LOD();
    ZT_CHECK_ARG(state, ztLODState);
    lod->nb_setLODState(state);
}

extern "C" ztLODState *ztGetLODLODState(const ztLOD *lod)
{
    ZT_LOD(NULL);
    return lod->nb_getLODState();
}

extern "C" void ztLODLODStateIndex(ztLOD *lod, int index)
{
    ZT_LOD();
    lod->nb_setLODStateIndex(index);
}

extern "C" int ztGetLODLODStateIndex(const ztLOD *lod)
{
    ZT_LOD(-1);
    return lod->nb_getLODStateIndex();
}

extern "C" void ztLODRangeFlux(ztLOD *lod, int i, ztFlux *flux)
{
    ZT_LOD();
    ZT_CHECK_ARG(flux, ztFlux);
    lod->nb_setRangeFlux(i, flux);
}

extern "C" int ztGetLODNumRangeFluxes(const ztLOD *lod)
{
    ZT_LOD(-1);
    return lod->nb_getNumRangeFluxes();
}

extern "C" ztFlux *ztGetLODRangeFlux(const ztLOD *lod, int i)
{
    ZT_LOD(NULL);
    return lod->nb_getRangeFlux(i);
}

extern "C" void ztLODUserEvalFunc(ztLOD *lod, ztLODEvalFuncType func)
{
    ZT_LOD();
    lod->nb_setUserEvalFunc(func);
}

extern "C" ztLODEvalFuncType ztGetLODUserEvalFunc(const ztLOD *lod)
{
    ZT_LOD(NULL);
    return lod->nb_getUserEvalFunc();
}

extern "C" float ztEvaluateLOD(ztLOD *lod, ztChannel *chan, ztMatrix *m)
{
    ZT_LOD(-1.0f);
    ZT_CHECK_ARG(chan, ztChannel, -1.0f);
    // The channel is switched to its current copy like the node itself. NULL passes the check
    // above and must skip zt_currentCopy; m is forwarded unchecked.
    return lod->nb_evaluate(chan ? zt_currentCopy(chan) : NULL, m);
}

extern "C" float ztPickChildLOD(ztLOD *lod, ztTraverser *trav)
{
    ZT_LOD(-1.0f);
    // A traverser is demanded here, whereas ztEvaluateLOD accepts a missing channel.
    ZT_CHECK(trav, ztTraverser, -1.0f);
    return lod->nb_pickChild(trav);
}
