// The flat C interface of LOD states.
#include <ztLODState.h>

#include "runtime/capi.h"

// Lets C callers create, name, find and change LOD states, with each call on an existing state
// resolving its pointer before one method does the work.
extern "C" ztLODState *ztNewLODState(void) { return new ztLODState(); }

extern "C" ztType *ztGetLODStateClassType(void) { return ztLODState::getClassType(); }

extern "C" void ztLODStateAttr(ztLODState *state, int index, float value)
{
    ZT_RESOLVE(state, ztLODState, );
    state->nb_setAttr(index, value);
}

extern "C" float ztGetLODStateAttr(const ztLODState *state, int index)
{
    ZT_RESOLVE(state, ztLODState, -1.0f);
    return state->nb_getAttr(index);
}

extern "C" int ztLODStateName(ztLODState *state, const char *name)
{
    ZT_RESOLVE(state, ztLODState, 0);
    return state->nb_setName(name);
}

extern "C" const char *ztGetLODStateName(const ztLODState *state)
{
    ZT_RESOLVE(state, ztLODState, NULL);
    return state->nb_getName();
}

// The search goes by name through a static method, so there is no state to resolve beforehand.
extern "C" ztLODState *ztFindLODState(const char *name) { return ztLODState::nb_find(name); }
