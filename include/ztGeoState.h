/* ztGeoState: the bundle of modes, values and attribute objects a
 * geometry set is drawn with. Each piece of state is one bit of a 64-bit
 * token word (ZTSTATE_*); a geometry state sets some tokens (its
 * modifiedMask) and inherits every other one from the global state of the
 * current graphics context (ztState). The same class holds the global
 * state itself: each level of a context's state stack is a ztGeoState,
 * and a second one per level keeps the global values saved while
 * geometry states replace them.
 *
 * Compiles as C and as C++ (in C a ztGeoState is an opaque struct). */
#ifndef ZT_GEOSTATE_H
#define ZT_GEOSTATE_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztList.h>
#include <ztMatrix.h>
#include <ztPlane.h>

#ifdef __cplusplus
class ztGeoState;
class ztLight;
class ztMaterial;
class ztLightModel;
class ztTexture;
class ztTexEnv;
class ztTexGen;
class ztTexLOD;
class ztLPointState;
class ztColortable;
class ztFog;
class ztHighlight;
class ztGeoSet;
class ztDispList;
#else
#ifndef ZT_GEOSTATE_TYPEDEF
#define ZT_GEOSTATE_TYPEDEF
typedef struct ztGeoState ztGeoState;
#endif
#endif

/* ---- tokens: one bit each of the 64-bit token word ---- */
#define ZTSTATE_ENLIGHTING      0x1ULL        /* enable */
#define ZTSTATE_FRONTMTL        0x2ULL        /* attribute: ztMaterial, front side */
#define ZTSTATE_ENTEXTURE       0x4ULL        /* enable */
#define ZTSTATE_TEXTURE         0x8ULL        /* attribute: ztTexture */
#define ZTSTATE_TRANSPARENCY    0x10ULL       /* mode: ZTTR_* */
#define ZTSTATE_ALPHAFUNC       0x20ULL       /* mode: GL comparison, and the alpha reference */
#define ZTSTATE_ENFOG           0x40ULL       /* enable */
#define ZTSTATE_TEXENV          0x80ULL       /* attribute: ztTexEnv */
#define ZTSTATE_ANTIALIAS       0x100ULL      /* mode: ZTAA_* */
#define ZTSTATE_CULLFACE        0x200ULL      /* mode: ZTCF_* */
#define ZTSTATE_ENCOLORTABLE    0x400ULL      /* enable */
#define ZTSTATE_COLORTABLE      0x800ULL      /* attribute: ztColortable */
#define ZTSTATE_BACKMTL         0x1000ULL     /* attribute: ztMaterial, back side */
#define ZTSTATE_FOG             0x2000ULL     /* attribute: ztFog */
#define ZTSTATE_DECAL           0x4000ULL     /* mode: ZTDECAL_* */
#define ZTSTATE_SHADEMODEL      0x8000ULL     /* mode: ZTSM_* */
#define ZTSTATE_ENWIREFRAME     0x10000ULL    /* enable */
#define ZTSTATE_LIGHTMODEL      0x20000ULL    /* attribute: ztLightModel */
#define ZTSTATE_ALPHAREF        0x40000ULL    /* the alpha reference alone (overrides, shadows) */
/* ZTSTATE_LIGHTS: the whole set of lights for what the state draws; the
 * lights on that it does not hold (light sources included) are off
 * meanwhile (ztLightSource.h). */
#define ZTSTATE_LIGHTS          0x80000ULL    /* attribute: array of 8 ztLight* */
#define ZTSTATE_ENHIGHLIGHTING  0x100000ULL   /* enable */
#define ZTSTATE_HIGHLIGHT       0x200000ULL   /* attribute: ztHighlight */
#define ZTSTATE_ENLPOINTSTATE   0x400000ULL   /* enable */
#define ZTSTATE_LPOINTSTATE     0x800000ULL   /* attribute: ztLPointState */
#define ZTSTATE_ENTEXGEN        0x1000000ULL  /* enable */
#define ZTSTATE_TEXGEN          0x2000000ULL  /* attribute: ztTexGen */
#define ZTSTATE_ENTEXMAT        0x4000000ULL  /* enable */
#define ZTSTATE_TEXMAT          0x8000000ULL  /* attribute: ztMatrix* (texture matrix) */
#define ZTSTATE_ENTEXLOD        0x10000000ULL /* enable */
#define ZTSTATE_TEXLOD          0x20000000ULL /* attribute: ztTexLOD */
#define ZTSTATE_DECAL_PLANE     0x40000000ULL /* attribute: ztPlane* (reference plane) */
#define ZTSTATE_FOGOFFSET       0x80000000ULL /* four floats, addressed with token 0 */
#define ZTSTATE_FOGSCALE        0x100000000ULL /* one float, addressed with token 0 */

/* Tokens whose values depend on the model-view matrix: a geometry state
 * setting one of them is applied again after any matrix change. */
#define ZTSTATE_MATRIX_DEPENDENT 0x42880000ULL
/* Number of the highest token bit. */
#define ZTSTATE_LAST_BIT 32

/* ---- mode values ---- */
/* transparency */
#define ZTTR_OFF             0
#define ZTTR_ON              1
#define ZTTR_FAST            2
#define ZTTR_HIGH_QUALITY    3
#define ZTTR_BLEND_ALPHA     4
#define ZTTR_MS_ALPHA        5
#define ZTTR_MS_ALPHA_MASK   6
#define ZTTR_NO_OCCLUDE      0x100 /* flag: no depth writes */

/* decal: the method in the low 4 bits, the reference-plane flag and the
 * layer index (bits 8-15) of displacement layers */
#define ZTDECAL_OFF                  0
#define ZTDECAL_LAYER                2
#define ZTDECAL_BASE                 3
#define ZTDECAL_BASE_FAST            4
#define ZTDECAL_BASE_HIGH_QUALITY    5
#define ZTDECAL_BASE_STENCIL         6
#define ZTDECAL_BASE_DISPLACE        7
#define ZTDECAL_LAYER_FAST           8
#define ZTDECAL_LAYER_HIGH_QUALITY   9
#define ZTDECAL_LAYER_STENCIL        10
#define ZTDECAL_LAYER_DISPLACE       11
#define ZTDECAL_LAYER_DISPLACE_AWAY  12
#define ZTDECAL_MODE_MASK            0xf
#define ZTDECAL_PLANE                0x10
#define ZTDECAL_LAYER_SHIFT          8
#define ZTDECAL_LAYER_MASK           0xff00

/* antialiasing */
#define ZTAA_OFF             0
#define ZTAA_ON              1
#define ZTAA_MSPOINT         2
#define ZTAA_MSAREA          3
#define ZTAA_MSCENTER_POINT  4
#define ZTAA_SMOOTH          5

/* face culling (GL_FRONT_AND_BACK is accepted as well) */
#define ZTCF_OFF   0
#define ZTCF_FRONT 0x0404 /* GL_FRONT */
#define ZTCF_BACK  0x0405 /* GL_BACK */

/* shade model */
#define ZTSM_FLAT    0x1D00 /* GL_FLAT */
#define ZTSM_GOURAUD 0x1D01 /* GL_SMOOTH */

/* Bits of the global state's shade-tracking byte (shadeFlags). */
#define ZTSHADE_DRAW_SET   0x04 /* a draw routine switched the GL shade model */
#define ZTSHADE_LOCAL      0x08 /* the lights need per-vertex lighting */
#define ZTSHADE_FLAT       0x10 /* the shade model is GL_FLAT */
#define ZTSHADE_WIREFRAME  0x40 /* wireframe is enabled */

/* Bits of the global state's enable word (enableWord). */
#define ZTENW_TEXTURE     0x001
#define ZTENW_LIGHTING    0x002
#define ZTENW_COLORTABLE  0x004
#define ZTENW_HIGHLIGHT   0x008
#define ZTENW_LPOINTSTATE 0x010
#define ZTENW_TEXGEN      0x020
#define ZTENW_FOG         0x040
#define ZTENW_TEXMAT      0x080
#define ZTENW_TEXLOD      0x100

/* Lights a geometry state (and a GL context) holds. */
#define ZT_MAX_LIGHTS 8

ZT_EXTERN_C_BEGIN
/* The callbacks run around a geometry state's apply. */
typedef int (*ztGStateFuncType)(ztGeoState *gstate, void *data);
ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztGeoState : public ztObject {
public:
    /* Nothing set, every pointer NULL, smooth shading, alpha function
     * GL_ALWAYS with reference 0, fog scale 1, fog offset 0. */
    ztGeoState();
    /* Releases every attribute (unrefDelete); forgets itself as the
     * current context's last applied geometry state. */
    ~ztGeoState() override;
    /* Held until the frame's end when the frame runtime is drawing. */
    void destroy() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- modes (enables and 16-bit modes) ---- */
    void setMode(unsigned long long token, int value);
    int getMode(unsigned long long token) const;
    /* The value in force for this geometry state: its own when set, else
     * the saved global value while a geometry state is applied, else the
     * global value (-1 without a current context). */
    int getCurMode(unsigned long long token) const;
    /* Own value when set, else other's when it sets it, else -1. */
    int getCombinedMode(unsigned long long token, const ztGeoState *other) const;

    /* ---- values: ZTSTATE_ALPHAREF (reference in [0,1]) and 0 (fog scale) ---- */
    void setVal(unsigned long long token, float value);
    float getVal(unsigned long long token) const;
    float getCurVal(unsigned long long token) const;
    float getCombinedVal(unsigned long long token, const ztGeoState *other) const;

    /* ---- multi-values: 0 (the four floats of the fog offset) ---- */
    void setMultiVal(unsigned long long token, const float *values);
    int getMultiVal(unsigned long long token, float *values) const;
    int getCurMultiVal(unsigned long long token, float *values) const;
    int getCombinedMultiVal(unsigned long long token, float *values,
                            const ztGeoState *other) const;

    /* ---- attributes (one token per call; NULL = inherit) ---- */
    void setAttr(unsigned long long token, void *attr);
    void *getAttr(unsigned long long token) const;
    void *getCurAttr(unsigned long long token) const;
    void *getCombinedAttr(unsigned long long token, const ztGeoState *other) const;

    /* The mask's tokens inherit again. */
    void setInherit(unsigned long long mask);
    unsigned long long getInherit() const { return ~modifiedMask; }

    void setFuncs(ztGStateFuncType pre, ztGStateFuncType post, void *data);
    void getFuncs(ztGStateFuncType *pre, ztGStateFuncType *post, void **data) const;

    /* Applies this geometry state over the global state (lazily: what it
     * replaces comes back when a later one does not set it, or at a
     * flush). */
    void apply();
    /* Loads this geometry state as the new global state. */
    void load();
    /* Sets every enable off and every mode to its basic value, locally. */
    void makeBasic();
    /* Makes `table` the indexed geometry-state table (ztCurGStateTable). */
    static void applyTable(ztList *table);

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    /* A total order (used to sort and share geometry states). */
    int compare(const ztMemory *other) const override;
    /* Copies everything but the override mask and the table. */
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* ---- the apply protocol (draw side) ---- */
    /* Applies now; answers 1. */
    int qv_imApply();
    /* Records the apply, and the draw of gset when given, into list. */
    void qv_dlApply(ztGeoSet *gset, ztDispList *list);
    /* The two halves of an apply (the first leaves ztInGStateFlag set). */
    void qv_save();
    void qv_restore();
    /* Reissues every locally set token through the public functions. */
    void qv_unwind();
    /* Loads as the global state, through the internal setters. */
    void qv_load();
    /* qv_load on the state values alone, without OpenGL. */
    void qv_preprocess();
    /* Calls fn on every attribute object held. */
    void qv_refGState(int (*fn)(void *));
    static void qv_saveState(unsigned long long mask);
    static void qv_restoreState(unsigned long long mask);
    static void qv_preprocessRestoreState(unsigned long long mask);
    static void qv_updateModVec(unsigned long long mask);
    static void qv_applyTable(ztList *table);

    /* A geometry state embedded in another object (a context's stack
     * level, a display list's shadow): never freed through its count and
     * holding no references on the attributes it points at. */
    void qv_makeEmbedded();
    int qv_isEmbedded() const { return noRefs; }
    /* Copies the values of another level as they are (no references,
     * own light array kept, the eight pointers copied). */
    void qv_copyLevel(const ztGeoState *src);

    /* For each value of the global enable word, the tokens whose saved
     * values may be restored. */
    static unsigned long long enableMaskTable[512];

    /* ---- fields, read directly by the draw routines and display lists ---- */
    unsigned long long modifiedMask; /* tokens set locally (global: set outside any apply) */
    unsigned long long overrideMask; /* global only: tokens geometry states may not change */
    ztLight **lights;                /* 8 lights, NULL until LIGHTS is first set */
    ztLightModel *lightModel;
    ztMaterial *frontMtl;
    ztMaterial *backMtl;
    ztTexture *texture;
    ztTexEnv *texEnv;
    ztTexGen *texGen;
    ztTexLOD *texLOD;
    ztTexLOD *texOwnLOD;             /* global only: the texture's own LOD object applied last */
    ztTexLOD *texStateLOD;           /* global only: the texture LOD that own one replaced */
    ztTexture *detailTex;            /* global only: the detail texture bound last */
    ztMatrix *texMat;
    ztLPointState *lpState;
    ztColortable *colortable;
    ztFog *fog;
    ztHighlight *highlight;
    ztList *gstateTable;             /* global only: the table at this stack level */
    ztPlane *decalPlane;
    float alphaRef;
    unsigned char shadeFlags;        /* global only: ZTSHADE_* */
    unsigned char dlUncached : 1;    /* never skipped as unchanged when recorded */
    unsigned char noRefs : 1;        /* embedded: holds no references */
    unsigned short cullFace, transparency, decal, antialias, shadeModel, alphaFunc;
    unsigned char enLighting, enLPointState, enFog;
    float fogScale;
    float fogOffset[4];
    unsigned char enWireframe, enHighlighting, enColortable, enTexture, enTexGen,
        enTexLOD, enTexMat;
    unsigned short enableWord;       /* global only: ZTENW_* */
    /* In a saved level: postFunc is the post callback still to run for
     * the last applied geometry state and funcData that geometry state. */
    ztGStateFuncType preFunc, postFunc;
    void *funcData;

protected:
    static ztType *classType;

private:
    void qv_construct();
    void qv_updateUncached();
    void qv_setLights(ztLight **array);
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* ---- process-wide state of the apply protocol ---- */
/* The global geometry state: the current level of the current context. */
extern ZTDLLEXPORT ztGeoState *ztCurGState;
/* The saved level at the current stack level. */
extern ZTDLLEXPORT ztGeoState *ztSaveGState;
/* Tokens set by the geometry state being applied. */
extern ZTDLLEXPORT unsigned long long ztCurModVec;
/* 1 while a geometry state apply (or its pre/post callback) runs. */
extern ZTDLLEXPORT unsigned long long ztInGStateFlag;
/* The indexed geometry-state table in force. */
extern ZTDLLEXPORT ztList *ztCurGStateTable;

/* ---- C interface ---- */
extern ZTDLLEXPORT ztGeoState *ztNewGState(void *arena);
extern ZTDLLEXPORT ztType *ztGetGStateClassType(void);
extern ZTDLLEXPORT void ztGStateMode(ztGeoState *gstate, unsigned long long token, int value);
extern ZTDLLEXPORT int ztGetGStateMode(const ztGeoState *gstate, unsigned long long token);
extern ZTDLLEXPORT int ztGetGStateCurMode(const ztGeoState *gstate, unsigned long long token);
extern ZTDLLEXPORT int ztGetGStateCombinedMode(const ztGeoState *gstate,
                                               unsigned long long token,
                                               const ztGeoState *other);
extern ZTDLLEXPORT void ztGStateVal(ztGeoState *gstate, unsigned long long token, float value);
extern ZTDLLEXPORT float ztGetGStateVal(const ztGeoState *gstate, unsigned long long token);
extern ZTDLLEXPORT float ztGetGStateCurVal(const ztGeoState *gstate, unsigned long long token);
extern ZTDLLEXPORT float ztGetGStateCombinedVal(const ztGeoState *gstate,
                                                unsigned long long token,
                                                const ztGeoState *other);
extern ZTDLLEXPORT void ztGStateMultiVal(ztGeoState *gstate, unsigned long long token,
                                         const float *values);
extern ZTDLLEXPORT int ztGetGStateMultiVal(const ztGeoState *gstate, unsigned long long token,
                                           float *values);
extern ZTDLLEXPORT int ztGetGStateCurMultiVal(const ztGeoState *gstate,
                                              unsigned long long token, float *values);
extern ZTDLLEXPORT void ztGStateInherit(ztGeoState *gstate, unsigned long long mask);
extern ZTDLLEXPORT unsigned long long ztGetGStateInherit(const ztGeoState *gstate);
extern ZTDLLEXPORT void ztGStateAttr(ztGeoState *gstate, unsigned long long token, void *attr);
extern ZTDLLEXPORT void *ztGetGStateAttr(const ztGeoState *gstate, unsigned long long token);
extern ZTDLLEXPORT void *ztGetGStateCurAttr(const ztGeoState *gstate, unsigned long long token);
extern ZTDLLEXPORT void *ztGetGStateCombinedAttr(const ztGeoState *gstate,
                                                 unsigned long long token,
                                                 const ztGeoState *other);
extern ZTDLLEXPORT void ztGStateFuncs(ztGeoState *gstate, ztGStateFuncType pre,
                                      ztGStateFuncType post, void *data);
extern ZTDLLEXPORT void ztGetGStateFuncs(const ztGeoState *gstate, ztGStateFuncType *pre,
                                         ztGStateFuncType *post, void **data);
extern ZTDLLEXPORT void ztLoadGState(ztGeoState *gstate);
extern ZTDLLEXPORT void ztApplyGState(ztGeoState *gstate);
extern ZTDLLEXPORT void ztMakeBasicGState(ztGeoState *gstate);
extern ZTDLLEXPORT void ztApplyGStateTable(ztList *table);
/* The geometry state last applied in the current context (NULL after a
 * flush, pop or force). */
extern ZTDLLEXPORT ztGeoState *ztGetCurGState(void);
extern ZTDLLEXPORT ztList *ztGetCurGStateTable(void);
/* Entry i of the current table; NULL without a table or out of range. */
extern ZTDLLEXPORT ztGeoState *ztGetCurIndexedGState(int i);

ZT_EXTERN_C_END

#endif /* ZT_GEOSTATE_H */
