// The flat C interface of light points: each function resolves the light
// point to the current buffer's copy and forwards.
#include <ztLightPoint.h>

#include "runtime/capi.h"

// Creates a node holding a number of light points and gives C callers its settings. Size, fog
// scale, rotation and shape belong to the node as a whole, while position and colour are addressed
// by point index. Neither the count given at creation nor an index is checked here; both go to the
// node as they come.
extern "C" ztLightPoint *ztNewLPoint(int n) { return new ztLightPoint(n); }

extern "C" ztType *ztGetLPointClassType(void) { return ztLightPoint::getClassType(); }

extern "C" int ztGetNumLPoints(const ztLightPoint *lp)
{
    ZT_RESOLVE(lp, ztLightPoint, -1);
    return lp->nb_getNumPoints();
}

extern "C" void ztLPointSize(ztLightPoint *lp, float size)
{
    ZT_RESOLVE(lp, ztLightPoint);
    lp->nb_setSize(size);
}

extern "C" float ztGetLPointSize(const ztLightPoint *lp)
{
    // -1.0f is returned for a refused node, so callers should look for it before using the size.
    ZT_RESOLVE(lp, ztLightPoint, -1.0f);
    return lp->nb_getSize();
}

extern "C" void ztLPointFogScale(ztLightPoint *lp, float onset, float opaque)
{
    ZT_RESOLVE(lp, ztLightPoint);
    lp->nb_setFogScale(onset, opaque);
}

extern "C" void ztGetLPointFogScale(const ztLightPoint *lp, float *onset, float *opaque)
{
    ZT_RESOLVE(lp, ztLightPoint);
    // The output pointers are passed on untested, and a refused node returns before writing them;
    // set the variables beforehand if they are read regardless.
    lp->nb_getFogScale(onset, opaque);
}

extern "C" void ztLPointRot(ztLightPoint *lp, float azimuth, float elevation, float roll)
{
    ZT_RESOLVE(lp, ztLightPoint);
    lp->nb_setRot(azimuth, elevation, roll);
}

extern "C" void ztGetLPointRot(const ztLightPoint *lp, float *azimuth, float *elevation,
                               float *roll)
{
    ZT_RESOLVE(lp, ztLightPoint);
    lp->nb_getRot(azimuth, elevation, roll);
}

extern "C" void ztLPointShape(ztLightPoint *lp, int mode, float henv, float venv, float falloff)
{
    ZT_RESOLVE(lp, ztLightPoint);
    lp->nb_setShape(mode, henv, venv, falloff);
}

extern "C" void ztGetLPointShape(const ztLightPoint *lp, int *mode, float *henv, float *venv,
                                 float *falloff)
{
    ZT_RESOLVE(lp, ztLightPoint);
    lp->nb_getShape(mode, henv, venv, falloff);
}

extern "C" ztGeoSet *ztGetLPointGSet(const ztLightPoint *lp)
{
    ZT_RESOLVE(lp, ztLightPoint, NULL);
    return lp->nb_getGSet();
}

extern "C" void ztLPointPos(ztLightPoint *lp, int i, const ztVec3 *pos)
{
    ZT_RESOLVE(lp, ztLightPoint);
    // Has to precede the call, which dereferences pos to pass it by reference.
    ZT_CHECK(pos, ztVec3);
    lp->nb_setPos(i, *pos);
}

extern "C" void ztGetLPointPos(const ztLightPoint *lp, int i, ztVec3 *pos)
{
    ZT_RESOLVE(lp, ztLightPoint);
    // The position is written into the caller's own vector, which therefore needs to exist before
    // the call.
    ZT_CHECK(pos, ztVec3);
    lp->nb_getPos(i, *pos);
}

extern "C" void ztLPointColor(ztLightPoint *lp, int i, const ztVec4 *color)
{
    ZT_RESOLVE(lp, ztLightPoint);
    ZT_CHECK(color, ztVec4);
    lp->nb_setColor(i, *color);
}

extern "C" void ztGetLPointColor(const ztLightPoint *lp, int i, ztVec4 *color)
{
    ZT_RESOLVE(lp, ztLightPoint);
    // On refusal the function returns with the caller's colour left as it was.
    ZT_CHECK(color, ztVec4);
    lp->nb_getColor(i, *color);
}
