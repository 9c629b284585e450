// The classes of libzt and their type records, in the one order start-up
// registers them, after libqv's. A class finds its record here by its
// index and attaches its class-wide set-up with ZT_CLASS_INIT when it
// lands; a class not built yet has its record and no set-up.
#ifndef ZT_RUNTIME_CLASSES_H
#define ZT_RUNTIME_CLASSES_H

#include "libqv/runtime/classes.h"

// Record indices, parents before their children (the coordinate systems
// need ztSCS and ztDoubleSCS first).
enum ztClassIndex {
    ZT_CLASS_PATH,
    ZT_CLASS_UPDATABLE,
    ZT_CLASS_LOD_STATE,
    ZT_CLASS_MP_CLIP_TEXTURE,
    ZT_CLASS_FRAME_STATS,
    ZT_CLASS_CHANNEL,
    ZT_CLASS_PIPE_VIDEO_CHANNEL,
    ZT_CLASS_PIPE_WINDOW,
    ZT_CLASS_PIPE,
    ZT_CLASS_EARTH_SKY,
    ZT_CLASS_NODE,
    ZT_CLASS_GEODE,
    ZT_CLASS_LIGHT_POINT,
    ZT_CLASS_LIGHT_SOURCE,
    ZT_CLASS_TEXT,
    ZT_CLASS_ASD,
    ZT_CLASS_GROUP,
    ZT_CLASS_BILLBOARD,
    ZT_CLASS_LOD,
    ZT_CLASS_LAYER,
    ZT_CLASS_MORPH,
    ZT_CLASS_PARTITION,
    ZT_CLASS_SCENE,
    ZT_CLASS_SEQUENCE,
    ZT_CLASS_SWITCH,
    ZT_CLASS_SCS,
    ZT_CLASS_DCS,
    ZT_CLASS_FCS,
    ZT_CLASS_DOUBLE_SCS,
    ZT_CLASS_DOUBLE_DCS,
    ZT_CLASS_DOUBLE_FCS,
    ZT_NUM_CLASSES
};

ZT_EXTERN_C_BEGIN
// The record of class `index`; the first call makes every record of
// libqv's table and then of this one.
extern ZTDLLEXPORT ztType *_ztClassType(int index);
// Attaches the class-wide set-up that _ztInitClasses runs in table order.
extern ZTDLLEXPORT void _ztSetClassInit(int index, _qvClassInitFunc fn);
ZT_EXTERN_C_END

// In a class's source file: ZT_CLASS_INIT(ZT_CLASS_GROUP, ztGroup::init)
#define ZT_CLASS_INIT(index, fn) QV_AT_LOAD(ztClassInit_##index, _ztSetClassInit(index, fn))

#endif
