// The flat C interface of context states: checks the state, then forwards.
#include <ztState.h>

#include "runtime/capi.h"

extern "C" ztState *ztNewState(void *arena) { return new (arena) ztState(); }

extern "C" ztType *ztGetStateClassType(void) { return ztState::getClassType(); }

extern "C" void ztSelectState(ztState *state)
{
    ZT_CHECK_TYPE(state, ztState);
    state->select();
}

extern "C" void ztLoadState(ztState *state)
{
    ZT_CHECK_TYPE(state, ztState);
    state->load();
}

extern "C" void ztAttachState(ztState *state, ztState *other)
{
    ZT_CHECK_TYPE(state, ztState);
    ZT_CHECK_ARG(other, ztState);
    state->attach(other);
}
