// The flat C interface of earth/sky models.
#include <ztEarthSky.h>

#include "runtime/capi.h"

// Lets C callers create and control earth/sky models through plain functions. Calls on an existing
// model first resolve the pointer, then hand the arguments to one method, or return a neutral
// value: -1, NULL or nothing. Fog and texture objects are checked on the way in, while plain
// arrays and output addresses go straight to the method. The models hold all the state, so the
// functions share none among themselves.
extern "C" ztEarthSky *ztNewESky(void) { return new ztEarthSky(); }

extern "C" ztType *ztGetESkyClassType(void) { return ztEarthSky::getClassType(); }

extern "C" void ztESkyMode(ztEarthSky *esky, int mode, int value)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_setMode(mode, value);
}

extern "C" int ztGetESkyMode(const ztEarthSky *esky, int mode)
{
    ZT_RESOLVE(esky, ztEarthSky, -1);
    return esky->nb_getMode(mode);
}

extern "C" void ztESkyAttr(ztEarthSky *esky, int attr, float value)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_setAttr(attr, value);
}

extern "C" float ztGetESkyAttr(const ztEarthSky *esky, int attr)
{
    ZT_RESOLVE(esky, ztEarthSky, -1.0f);
    return esky->nb_getAttr(attr);
}

extern "C" void ztESkyColor(ztEarthSky *esky, int which, float r, float g, float b, float a)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_setColor(which, r, g, b, a);
}

// When the model does not resolve, the four outputs keep their old values, so set them beforehand
// if they are read regardless.
extern "C" void ztGetESkyColor(const ztEarthSky *esky, int which, float *r, float *g, float *b,
                               float *a)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_getColor(which, r, g, b, a);
}

extern "C" void ztESkyFog(ztEarthSky *esky, int which, ztFog *fog)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    // The check follows the resolution, so a bad model is turned away before the fog object is
    // looked at.
    ZT_CHECK_ARG(fog, ztFog);
    esky->nb_setFog(which, fog);
}

extern "C" ztFog *ztGetESkyFog(const ztEarthSky *esky, int which)
{
    ZT_RESOLVE(esky, ztEarthSky, NULL);
    return esky->nb_getFog(which);
}

// One count n serves both arrays, so heights and densities must be equally long and go in pairs by
// index.
extern "C" void ztESkyFogDensities(ztEarthSky *esky, int n, const float *heights,
                                   const float *densities)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_setFogDensities(n, heights, densities);
}

// The double pointers hand back the addresses of arrays. The caller passes two float * variables
// and provides no array to fill.
extern "C" void ztGetESkyFogDensities(const ztEarthSky *esky, int *n, float **heights,
                                      float **densities)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_getFogDensities(n, heights, densities);
}

extern "C" void ztESkyFogTextureElevations(ztEarthSky *esky, int n, const float *elevations)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_setFogTextureElevations(n, elevations);
}

extern "C" void ztGetESkyFogTextureElevations(const ztEarthSky *esky, int *n, float **elevations)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_getFogTextureElevations(n, elevations);
}

extern "C" void ztESkyFogTexture(ztEarthSky *esky, ztTexture *tex)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    ZT_CHECK_ARG(tex, ztTexture);
    esky->nb_setFogTexture(tex);
}

extern "C" ztTexture *ztGetESkyFogTexture(const ztEarthSky *esky)
{
    ZT_RESOLVE(esky, ztEarthSky, NULL);
    return esky->nb_getFogTexture();
}

extern "C" void ztESkyFogTextureColorTable(ztEarthSky *esky, int n, const uint8_t *table)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_setFogTextureColorTable(n, table);
}

extern "C" void ztGetESkyFogTextureColorTable(const ztEarthSky *esky, int *n, uint8_t **table)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_getFogTextureColorTable(n, table);
}

// Takes no table: it works on the model alone, while ztESkyFogTextureColorTable is the call that
// passes the entries in.
extern "C" void ztESkyLoadFogTextureColorTable(ztEarthSky *esky)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_loadFogTextureColorTable();
}

extern "C" void ztESkyMakeFogTexture(ztEarthSky *esky)
{
    ZT_RESOLVE(esky, ztEarthSky, );
    esky->nb_makeFogTexture();
}
