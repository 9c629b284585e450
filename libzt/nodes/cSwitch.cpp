// The flat C interface of switches.
#include <ztSwitch.h>

#include "runtime/capi.h"

// Creates switches and sets or reads their value, given either as a number or through a flux.
extern "C" ztSwitch *ztNewSwitch(void) { return new ztSwitch(); }

extern "C" ztType *ztGetSwitchClassType(void) { return ztSwitch::getClassType(); }

extern "C" int ztSwitchVal(ztSwitch *sw, float val)
{
    // The setters answer 0 on failure, while ztGetSwitchVal answers -1.
    ZT_RESOLVE(sw, ztSwitch, 0);
    return sw->nb_setVal(val);
}

extern "C" float ztGetSwitchVal(const ztSwitch *sw)
{
    ZT_RESOLVE(sw, ztSwitch, -1.0f);
    return sw->nb_getVal();
}

extern "C" int ztSwitchValFlux(ztSwitch *sw, ztFlux *flux)
{
    ZT_RESOLVE(sw, ztSwitch, 0);
    // The flux is only checked; unlike the switch, it is handed on as given.
    ZT_CHECK_ARG(flux, ztFlux, 0);
    return sw->nb_setValFlux(flux);
}

extern "C" ztFlux *ztGetSwitchValFlux(const ztSwitch *sw)
{
    ZT_RESOLVE(sw, ztSwitch, NULL);
    return sw->nb_getValFlux();
}
