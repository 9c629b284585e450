/* Terrain clip rings: a terrain textured with a clip texture is drawn
 * ring by ring, one geode per clip ring of each channel's evaluation.
 * Before a ring geode is culled, the clip texture's virtual parameters
 * (LOD offset, number of effective levels, minimum and maximum LOD) are
 * set so that the resident levels cover that ring's extent in texture
 * space: fine near the eye, coarse far away.
 *
 * The ring geode's pre-APP callback publishes its ring box into a flux;
 * its pre-CULL callback reads the box as it stood during APP, measures
 * it in texture space around the clip centre and hands the radii to the
 * node's parameter function, whose results are applied to the clip
 * texture. Radii are half-sizes of squares in texture space, in units of
 * the whole virtual texture (1 = the full width).
 *
 * Compiles as C and as C++ (in C the record is an opaque struct). */
#ifndef ZT_ASDCLIPRING_H
#define ZT_ASDCLIPRING_H

#include <ztBase.h>
#include <ztBox.h>

#ifdef __cplusplus
class ztASD;
class ztClipTexture;
class ztFlux;
class ztGeoState;
class ztTraverser;
class _ztASDClipRingUserData;
#else
#ifndef ZT_ASD_TYPEDEF
#define ZT_ASD_TYPEDEF
typedef struct ztASD ztASD;
#endif
#ifndef ZT_GEOSTATE_TYPEDEF
#define ZT_GEOSTATE_TYPEDEF
typedef struct ztGeoState ztGeoState;
#endif
#ifndef ZT_TRAVERSER_TYPEDEF
#define ZT_TRAVERSER_TYPEDEF
typedef struct ztTraverser ztTraverser;
#endif
typedef struct _ztASDClipRingUserData _ztASDClipRingUserData;
#endif

ZT_EXTERN_C_BEGIN

/* The clip texture's limits on the virtual parameters, each a pair
 * (low, high). */
typedef struct ztVirtualClipTexLimits {
    int lodOffset[2];
    int numEffectiveLevels[2];
    float minLOD[2];
    float maxLOD[2];
} ztVirtualClipTexLimits;

/* The clip-texture parameter function of a terrain node: from the
 * virtual texture's levels, the clip size, the invalid border, the
 * minimum LOD floor, the minimum DTR LOD, the LOD ceiling, the ring's
 * inner and outer radius, the blend and the limits, the LOD offset, the
 * number of effective levels and the minimum and maximum LOD. A function
 * that writes no LOD offset leaves the clip texture as it is. */
typedef void (*ztASDCalcVirtualClipTexParamsFuncType)(int levels, int clipSize,
                                                      int invalidBorder, float minLODFloor,
                                                      float minDTRLOD, float lodCeiling,
                                                      float innerRadius, float outerRadius,
                                                      float blend,
                                                      const ztVirtualClipTexLimits *limits,
                                                      int *lodOffset, int *numEffectiveLevels,
                                                      float *minLOD, float *maxLOD);

/* The default parameter function. When the clip size or the levels are
 * not positive, the limits are missing or a limit pair has its low above
 * its high, it writes nothing. An outer radius at or below 0 or not
 * finite counts as a very small one. */
extern ZTDLLEXPORT void _ztuCalcVirtualClipTexParams(
    int levels, int clipSize, int invalidBorder, float minLODFloor, float minDTRLOD,
    float lodCeiling, float innerRadius, float outerRadius, float blend,
    const ztVirtualClipTexLimits *limits, int *lodOffset, int *numEffectiveLevels,
    float *minLOD, float *maxLOD);

/* The half-size of the smallest square centred on (s, t) that holds the
 * texture-space image of the sphere (cx, cy, cz; r) under the planes
 * S = (sA, sB, sC, sD) and T = (tA, tB, tC, tD). */
extern ZTDLLEXPORT float calcBoundingTexSquareRadiusFromSphere(float sA, float sB, float sC,
                                                               float sD, float tA, float tB,
                                                               float tC, float tD, float cx,
                                                               float cy, float cz, float r,
                                                               float s, float t);
/* The same for the sphere around a box. */
extern ZTDLLEXPORT float calcBoundingTexSquareRadiusFromBox(float sA, float sB, float sC,
                                                            float sD, float tA, float tB,
                                                            float tC, float tD,
                                                            const ztBox *box, float s, float t);

/* The ring record of the geode of ring `ring` of a node whose first
 * geometry state is gstate, or NULL (silently) when that state has no
 * clip texture with levels or no object-linear S and T generation. */
extern ZTDLLEXPORT _ztASDClipRingUserData *_ztASDCreateClipRingUserData(int ring,
                                                                        ztGeoState *gstate,
                                                                        ztASD *node);
/* A ring geode's callbacks, with its record as data; both answer 0. */
extern ZTDLLEXPORT int _ztASDClipRingPreApp(ztTraverser *trav, void *data);
extern ZTDLLEXPORT int _ztASDClipRingPreCull(ztTraverser *trav, void *data);

ZT_EXTERN_C_END

#ifdef __cplusplus

#include <ztObject.h>

/* One ring geode's record, its user data. It holds a reference on its
 * box flux; the clip texture and the node are the geode's owner's. */
class ZTDLLEXPORT _ztASDClipRingUserData : public ztObject {
public:
    _ztASDClipRingUserData();
    ~_ztASDClipRingUserData() override;

    static void init();
    static ztType *getClassType() { return classType; }

    int levels;   /* floor(log2(virtual width) + 0.5) + 1 */
    int clipSize;
    float sPlane[4];
    float tPlane[4];
    ztASD *node;
    ztClipTexture *clipTex;
    int ring;     /* the ring box this geode reads: its ring in its channel's group */
    ztFlux *boxFlux; /* one ztBox: the ring box as published during APP */
    int published;   /* the last APP published a box (the ring was within the boxes) */
    int id;       /* serial number from clipRingIndex */
    int warned;   /* the parameter function refused, and it was said */

protected:
    static ztType *classType;
};

#endif /* __cplusplus */

#endif /* ZT_ASDCLIPRING_H */
