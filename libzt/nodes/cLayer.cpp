// The flat C interface of layers.
#include <ztLayer.h>

#include "runtime/capi.h"

// Creates layers and lets C callers set and read their base node, decal node, mode and plane.
// Accessors resolve the layer first; the base and decal are type-checked but handed over as given,
// not resolved.
extern "C" ztLayer *ztNewLayer(void) { return new ztLayer(); }

extern "C" ztType *ztGetLayerClassType(void) { return ztLayer::getClassType(); }

extern "C" void ztLayerBase(ztLayer *layer, ztNode *base)
{
    ZT_RESOLVE(layer, ztLayer);
    // A node of the wrong type returns here, and the layer keeps its present base.
    ZT_CHECK_ARG(base, ztNode);
    layer->nb_setBase(base);
}

extern "C" ztNode *ztGetLayerBase(const ztLayer *layer)
{
    ZT_RESOLVE(layer, ztLayer, NULL);
    return layer->nb_getBase();
}

extern "C" void ztLayerDecal(ztLayer *layer, ztNode *decal)
{
    ZT_RESOLVE(layer, ztLayer);
    ZT_CHECK_ARG(decal, ztNode);
    layer->nb_setDecal(decal);
}

extern "C" ztNode *ztGetLayerDecal(const ztLayer *layer)
{
    ZT_RESOLVE(layer, ztLayer, NULL);
    return layer->nb_getDecal();
}

extern "C" void ztLayerMode(ztLayer *layer, int mode)
{
    ZT_RESOLVE(layer, ztLayer);
    layer->nb_setMode(mode);
}

extern "C" int ztGetLayerMode(const ztLayer *layer)
{
    ZT_RESOLVE(layer, ztLayer, -1);
    return layer->nb_getMode();
}

extern "C" void ztLayerPlane(ztLayer *layer, ztPlane *plane)
{
    ZT_RESOLVE(layer, ztLayer);
    // The plane gets no check of its own, unlike the base and decal: the pointer goes straight to
    // the layer.
    layer->nb_setPlane(plane);
}

extern "C" ztPlane *ztGetLayerPlane(const ztLayer *layer)
{
    ZT_RESOLVE(layer, ztLayer, NULL);
    return layer->nb_getPlane();
}
