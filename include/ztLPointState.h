/* ztLPointState: how point geometry is drawn as light points. A geometry
 * state holds one (ZTSTATE_LPOINTSTATE) and ZTSTATE_ENLPOINTSTATE switches
 * it on; the point draw routines then ask its pre-pass (qv_pre) for each
 * point's size in pixels, from its real size and distance, and its alpha
 * factor, from its directional intensity, its distance fade and the fog,
 * and draw the points with those values. The state can also build the
 * two textures of the texture-based variant: a shape texture of the
 * directional lobe and a range texture of the distance fade and the fog.
 *
 * Fog: the pre-pass dims each point by the fog in force, read at the
 * point's distance times ZTLPS_FOG_DISTANCE_SCALE (the points punch
 * through fog). Leave the fog to the scene (or a state above the set) and
 * turn OpenGL's fog off in the light-point set's own geometry state
 * (ZTSTATE_ENFOG 0, as the states of ztLightPoint nodes and of loaded
 * OpenFlight light points do): the pre-pass still reads the fog enabled
 * above, and the points are dimmed once. A set whose own state enables
 * fog, or leaves the fog enabled above it on, is dimmed twice, by that
 * model and by OpenGL's fog at the full distance, so far lights vanish.
 *
 * Compiles as C and as C++ (in C a ztLPointState is an opaque struct). */
#ifndef ZT_LPOINTSTATE_H
#define ZT_LPOINTSTATE_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztVec3.h>
#include <ztMatrix.h>
#include <ztGeoSet.h>
#include <ztTexture.h>
#include <ztFog.h>

#ifdef __cplusplus
class ztLPointState;
#else
typedef struct ztLPointState ztLPointState;
#endif

/* Mode tokens (setMode, getMode). */
#define ZTLPS_SIZING          10 /* 0 off; else per-point sizes, clamped */
#define ZTLPS_FADING          20 /* 0 off, 1 per point, 2 by texture */
#define ZTLPS_FOGGING         30 /* 0 off, 1 per point, 2 by texture */
#define ZTLPS_DISTANCE        40 /* 0 along the view for an elliptical lobe; else straight */
#define ZTLPS_DIRECTIONALITY  50 /* 0 omnidirectional, 1 one lobe, 2 front/back */
#define ZTLPS_BACKSIDE        60 /* 0 ambient behind; 1 mirrored lobe; 2 back colour */
#define ZTLPS_BOARD           70 /* 1: hand points to a calligraphic board */
#define ZTLPS_BOARD_GRADE     80
#define ZTLPS_HOOK            90 /* 0 none; 1 raster callback instead; 2 after */
#define ZTLPS_BOARD_FILTERING 91

/* Value tokens (setVal, getVal). */
#define ZTLPS_MIN_PIXELS         100
#define ZTLPS_REAL_SIZE          101
#define ZTLPS_MAX_PIXELS         102
#define ZTLPS_FADE_PIXELS        200
#define ZTLPS_FADE_EXPONENT      201
#define ZTLPS_FADE_SCALE         202
#define ZTLPS_FADE_FLOOR         203
#define ZTLPS_FOG_DISTANCE_SCALE 300
#define ZTLPS_INTENSITY          400
#define ZTLPS_SIZE_STEP          500
#define ZTLPS_BOARD_THRESHOLD    600
#define ZTLPS_DEFOCUS_MIN        700
#define ZTLPS_DEFOCUS_MAX        701

/* Derived flags (the `flags` word, recomputed by every setter). */
#define ZTLPS_F_PER_POINT     0x1   /* per-point work to do */
#define ZTLPS_F_SIZES         0x2   /* pixel sizes computed */
#define ZTLPS_F_FALLOFF       0x4   /* the lobe falloff is not 1 */
#define ZTLPS_F_ALPHA         0x8   /* alpha factors apply to colours */
#define ZTLPS_F_FADE_EXPONENT 0x10  /* the fade exponent is not 1 */
#define ZTLPS_F_ONE_LOBE      0x20  /* one lobe about the normal */
#define ZTLPS_F_FRONT_BACK    0x40  /* front or back by the normal */
#define ZTLPS_F_HOOK_REPLACE  0x80  /* the raster callback replaces the work */
#define ZTLPS_F_HOOK_AFTER    0x100 /* the raster callback runs after it */
#define ZTLPS_F_ELLIPTICAL    0x200 /* horizontal and vertical spreads differ */

/* The eye distance at which a pixel covers one unit at the reference
 * near-pixel distance. */
#define ZTLPS_PIXEL_DISTANCE 1236.075f

ZT_EXTERN_C_BEGIN

/* What the raster callback receives. */
typedef struct ztRasterData {
    ztLPointState *lpstate;
    ztGeoSet *gset;
    void *data;    /* the raster data given with the callback */
    float *sizes;  /* one size in pixels per point */
    float *alphas; /* one alpha factor per point */
} ztRasterData;

typedef void (*ztRasterFuncType)(ztRasterData *);
/* The calligraphic callback receives the calligraphic pre-pass's record. */
typedef void (*ztCalligFuncType)(void *);

ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztLPointState : public ztObject {
public:
    /* The defaults (sizing and fading off, per-point fog, one lobe), then
     * setShape(90, 90, 0, 1, 0). */
    ztLPointState();
    /* Every context state forgets it. */
    ~ztLPointState() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ZTLPS_* mode tokens; another token warns (getMode answers -1). */
    void setMode(int token, int value);
    int getMode(int token) const;
    /* ZTLPS_* value tokens; another token warns (getVal answers -1). */
    void setVal(int token, float value);
    float getVal(int token) const;
    /* The lobe: horizontal and vertical spreads in degrees, roll in
     * degrees about the lobe's axis, falloff exponent and the intensity
     * outside the lobe. */
    void setShape(float h, float v, float roll, float falloff, float ambient);
    void getShape(float *h, float *v, float *roll, float *falloff, float *ambient) const;
    void setBackColor(float r, float g, float b, float a);
    void getBackColor(float *r, float *g, float *b, float *a) const;
    void setRasterFunc(ztRasterFuncType fn, void *data);
    void getRasterFunc(ztRasterFuncType *fn, void **data) const;
    void setCalligFunc(ztCalligFuncType fn, void *data);
    void getCalligFunc(ztCalligFuncType *fn, void **data) const;

    /* Records into the open display list, else qv_apply(). */
    void apply();
    /* Makes this the current light-point state under the state protocol
     * (no OpenGL). */
    void qv_apply();

    /* The pre-pass of a point set's draw: 1 when the set is to be drawn
     * with the light-point routines from the sizes and alpha factors it
     * wrote, 0 to draw it as plain points. With a display list recording,
     * the arrays come from the list's scratch memory and a RASTER command
     * is recorded; otherwise *sizes and *alphas are grown as needed. May
     * load a texture matrix of its own, which qv_post puts back. */
    int qv_pre(ztGeoSet *gset, float **sizes, float **alphas);
    void qv_post(ztGeoSet *gset);
    /* The lobe's intensity for a view vector v = (along the lobe's
     * horizontal axis, along its axis, along its vertical axis); negative
     * for the back colour. */
    float qv_calcDirectionalIntensity(ztVec3 v) const;

    /* The n x n luminance-alpha image of the lobe as seen along each
     * direction of a hemisphere. */
    void makeShapeTex(ztTexture *tex, int size);
    /* The luminance-alpha image of the distance fade (t, or s alone) and
     * the fog (s), for the texture modes (2) of fading and fogging. */
    void makeRangeTex(ztTexture *tex, int size, ztFog *fog);

    void qv_updateFlags();

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    int getGLHandle() const override { return 0; }

    /* ---- fields, read by the point draw routines and the calligraphic
     * pre-pass ---- */
    unsigned int flags;      /* ZTLPS_F_* */
    int distanceMode;        /* ZTLPS_DISTANCE */
    int sizingMode;          /* ZTLPS_SIZING */
    int fadingMode;          /* ZTLPS_FADING */
    int foggingMode;         /* ZTLPS_FOGGING */
    int directionalityMode;  /* ZTLPS_DIRECTIONALITY */
    int backsideMode;        /* ZTLPS_BACKSIDE */
    float fadeTexStart;      /* distance where the fade texture starts */
    float fadeTexScale;      /* 1 / the fade texture's distance span */
    float minPixels;
    float maxPixels;
    float realSize;
    float sizeStep;          /* size difference that opens a new run */
    float fadePixels;
    float fadeScale;
    float fadeExponent;
    float fadeFloor;
    float fogScale;          /* fog distance scale */
    float invFogScale;
    float backColor[4];
    float roll;
    float intensity;
    ztMatrix shapeMat;       /* rotation by the roll about the lobe's axis */
    float hSpread, vSpread;  /* degrees */
    float hCoef, vCoef;      /* 1 / tan^2(spread / 2), 0 at 180 degrees */
    float coneCos;           /* cos(hSpread / 2) */
    float falloff;
    float ambient;
    float lobeRange;         /* 1 - ambient */
    ztRasterFuncType rasterFunc;
    void *rasterData;
    ztCalligFuncType calligFunc;
    void *calligData;
    int hookMode;            /* ZTLPS_HOOK */
    int boardFiltering;      /* ZTLPS_BOARD_FILTERING */
    int boardMode;           /* ZTLPS_BOARD */
    int boardGrade;          /* ZTLPS_BOARD_GRADE */
    float boardThreshold;    /* largest channel stress that takes points */
    float defocusMin, defocusMax;
    /* Set by qv_pre when it loaded a texture matrix of its own. */
    int popTexMat;

protected:
    static ztType *classType;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* The per-point arrays of the light-point draw in progress (one float per
 * point), grown by the pre-pass and never freed. */
extern ZTDLLEXPORT float *_ztLPointSizes;
extern ZTDLLEXPORT float *_ztLPointAlphaFactors;

extern ZTDLLEXPORT ztLPointState *ztNewLPState(void *arena);
extern ZTDLLEXPORT ztType *ztGetLPStateClassType(void);
extern ZTDLLEXPORT void ztLPStateMode(ztLPointState *lps, int mode, int value);
extern ZTDLLEXPORT int ztGetLPStateMode(const ztLPointState *lps, int mode);
extern ZTDLLEXPORT void ztLPStateVal(ztLPointState *lps, int attr, float value);
extern ZTDLLEXPORT float ztGetLPStateVal(const ztLPointState *lps, int attr);
extern ZTDLLEXPORT void ztLPStateShape(ztLPointState *lps, float h, float v, float roll,
                                       float falloff, float ambient);
extern ZTDLLEXPORT void ztGetLPStateShape(const ztLPointState *lps, float *h, float *v,
                                          float *roll, float *falloff, float *ambient);
extern ZTDLLEXPORT void ztLPStateBackColor(ztLPointState *lps, float r, float g, float b,
                                           float a);
extern ZTDLLEXPORT void ztGetLPStateBackColor(const ztLPointState *lps, float *r, float *g,
                                              float *b, float *a);
extern ZTDLLEXPORT void ztRasterFunc(ztLPointState *lps, ztRasterFuncType fn, void *data);
extern ZTDLLEXPORT void ztGetRasterFunc(const ztLPointState *lps, ztRasterFuncType *fn,
                                        void **data);
extern ZTDLLEXPORT void ztCalligFunc(ztLPointState *lps, ztCalligFuncType fn, void *data);
extern ZTDLLEXPORT void ztGetCalligFunc(const ztLPointState *lps, ztCalligFuncType *fn,
                                        void **data);
extern ZTDLLEXPORT void ztApplyLPState(ztLPointState *lps);
extern ZTDLLEXPORT void ztMakeLPStateRangeTex(ztLPointState *lps, ztTexture *tex, int size,
                                              ztFog *fog);
extern ZTDLLEXPORT void ztMakeLPStateShapeTex(ztLPointState *lps, ztTexture *tex, int size);
/* The global geometry state's light-point state. */
extern ZTDLLEXPORT ztLPointState *ztGetCurLPState(void);

ZT_EXTERN_C_END

#endif /* ZT_LPOINTSTATE_H */
