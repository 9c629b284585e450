/* The OpenFlight loader's entry, its converter attributes and values, and
 * the records it hands to the node callback with each node it makes.
 * Included by ztflt.h. Compiles as C and as C++. */
#ifndef ZTFLTLOAD_H
#define ZTFLTLOAD_H

#include <ztBase.h>
#include <ztNode.h>

#include <stddef.h>
#include <stdint.h>

/* Converter attributes (ztdConverterAttr_flt). */
#define ZTFLT_REGISTER_NODE        1
#define ZTFLT_REGISTER_NODE_DATA   2
#define ZTFLT_REGISTER_DRIVERS     3
#define ZTFLT_REGISTER_DRIVER_DATA 4

/* Converter values (ztdConverterVal_flt). */
#define ZTFLT_FRAME_RATE    1
#define ZTFLT_ALIGN_ZOFFSET 2

/* Node-callback codes: the second argument of the node callback. */
#define ZTFLT_CB_HEADER     1
#define ZTFLT_CB_GROUP      2
#define ZTFLT_CB_LOD        3
#define ZTFLT_CB_OBJECT     4
#define ZTFLT_CB_PUSH       10
#define ZTFLT_CB_POP        11
#define ZTFLT_CB_DOF        13
#define ZTFLT_CB_EYEPOINT   65
#define ZTFLT_CB_SOUND      91
#define ZTFLT_CB_ROAD_PATH  92
#define ZTFLT_CB_TEXT       95
#define ZTFLT_CB_SWITCH     96
#define ZTFLT_CB_CLIP       98
#define ZTFLT_CB_LIGHT      102
#define ZTFLT_CB_CLEAN      1000
#define ZTFLT_CB_INSTANCE   1001

ZT_EXTERN_C_BEGIN

/* registerNode(node, code, record, comment, data). The records and
 * comments belong to the callback (blocks of the shared arena, freed with
 * ztFree). */
typedef void (*fltRegisterNodeFuncType)(ztNode *node, int code, void *record, void *comment,
                                        void *data);

/* A comment: its length (the comment record's length - 4) and text. */
typedef struct fltCommentCb {
    uint32_t length;
    char *text;
} fltCommentCb;

typedef struct fltGroupCb {
    int32_t flags;
    int16_t relPriority;
    int16_t significance;
    int16_t specialEffect1;
    int16_t specialEffect2;
    ztNode *scs; /* the SCS the group was put under, or NULL */
} fltGroupCb;

typedef struct fltObjectCb {
    int32_t flags;
    int16_t relPriority;
    int16_t transparency;
    int16_t significance;
    int16_t specialEffect1;
    int16_t specialEffect2;
} fltObjectCb;

/* Distances as stored (truncated, not scaled); the centre is scaled. */
typedef struct fltLODCb {
    int32_t flags;
    int32_t switchIn;
    int32_t switchOut;
    int16_t specialEffect1;
    int16_t specialEffect2;
    float center[3];
    ztNode *scs;
} fltLODCb;

/* Minimum, current and maximum of each degree of freedom; the in-matrix
 * maps the parent's coordinates into the DOF's frame, the out-matrix back. */
typedef struct fltDOFCb {
    float xTrans[3], yTrans[3], zTrans[3];
    float pitch[3], roll[3], yaw[3];
    float xScale[3], yScale[3], zScale[3];
    float inMat[16];
    float outMat[16];
    float origin[3];
    float transIncr[3]; /* x, y, z */
    float rotIncr[3];   /* pitch, roll, yaw */
    float scaleIncr[3]; /* x, y, z */
    uint8_t limitFlags[2];
} fltDOFCb;

/* Followed by the wordsPerMask x numMasks mask words. */
typedef struct fltSwitchCb {
    int32_t wordsPerMask;
    int32_t numMasks;
    int32_t curMask;
    ztNode *scs; /* the SCS holding the switch, or NULL */
    uint32_t masks[1];
} fltSwitchCb;
#define FLT_SWITCH_CB_BYTES(words) (offsetof(fltSwitchCb, masks) + 4 * (size_t)(words))

typedef struct fltTextCb {
    int32_t ints[5];
    double doubles[6];
    char text[120];
    int32_t tail[5];
} fltTextCb;

typedef struct fltClipCb {
    uint8_t enabled[5];
    double planes[5][4];
} fltClipCb;

typedef struct fltSoundCb {
    uint8_t flags;
    float priority;
    int16_t soundIndex;
    float amplitude;
    float direction[3];
    float width;
    float pitchBend;
    float falloff;
    double offset[3];
    char path[256];
} fltSoundCb;

typedef struct fltEyepoint {
    double rotCenter[3];
    float yaw, pitch, roll;
    float rotMat[16];
    float fov, scale, nearClip, farClip;
    float flyMat[16];
    float eyePos[3];
    float flyYaw, flyPitch;
    float eyeDir[3];
    uint32_t words[2];
    double unitMult;
} fltEyepoint;

typedef struct fltEyepointCb {
    fltEyepoint eye[10];
} fltEyepointCb;

typedef struct fltHeaderCb {
    int32_t formatRevision;
    int32_t editRevision;
    char date[32];
    int32_t flags;
    int16_t unitMultiplier;
    uint8_t textureWhite;
    uint8_t vertexUnits;
    int32_t word126;
    int32_t word128;
    double origin[4];
    int32_t ints[13];
    double angles[8];
} fltHeaderCb;

/* The light-source registration record (code 102). */
typedef struct fltLightSourceCb {
    int32_t paletteIndex;
    int32_t global;
    ztNode *scs;
} fltLightSourceCb;

/* A new scene graph for the named OpenFlight file and the files it
 * references, or NULL. */
extern ZTDLLEXPORT ztNode *ztdLoadFile_flt(const char *name);
extern ZTDLLEXPORT void ztdConverterAttr_flt(int attr, void *value);
extern ZTDLLEXPORT void *ztdGetConverterAttr_flt(int attr);
extern ZTDLLEXPORT void ztdConverterVal_flt(int which, float value);
extern ZTDLLEXPORT float ztdGetConverterVal_flt(int which);

ZT_EXTERN_C_END

#endif /* ZTFLTLOAD_H */
