/* ztState: the graphics state of one OpenGL context: a stack of 32 levels
 * of global state (ztGeoState), the values saved at each level while
 * geometry states replace them, the per-context dirty stamps of GL
 * objects, the GL name space, the pixel scale, the GL overrides and the
 * colour-material bookkeeping. Exactly one ztState is current per process
 * (ztCurState).
 *
 * Also here: the functions acting on the current state (basic state,
 * push, pop, flush, force, override), the current matrices with their
 * lazily derived forms, the pixel scale and near-pixel distance, and the
 * GL object ids with their dirty tracking.
 *
 * Compiles as C and as C++ (in C a ztState is an opaque struct). */
#ifndef ZT_STATE_H
#define ZT_STATE_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztList.h>
#include <ztMatrix.h>
#include <ztVec4.h>
#include <ztGeoState.h>
#include <ztDispList.h>

#ifdef __cplusplus
class ztState;
#else
typedef struct ztState ztState;
#endif

/* Levels of the state stack (31 pushes). */
#define ZT_STATE_STACK_DEPTH 32
/* The first GL object id; ids below it are never handed out. */
#define ZT_FIRST_GL_ID 2048
/* Entries of a fresh context's dirty tables. */
#define ZT_DIRTY_TABLE_SIZE 256
/* Display-list names come from OpenGL in blocks of this many. */
#define ZT_DL_NAME_BLOCK 256

/* Validity bits of the derived matrices (_ztModelViewFlag, the request of
 * _ztEvalModelView). */
#define ZT_MV_MODEL_TYPE   0x01 /* _ztModelMatType */
#define ZT_MV_INV_MODEL    0x02 /* _ztInvModelMat_ */
#define ZT_MV_FULL_INV     0x04 /* _ztFullInvMat_ */
#define ZT_MV_EYE_POINT    0x08 /* _ztInvViewPoint */
#define ZT_MV_INV_VIEW     0x10 /* _ztInvViewMat_ */

ZT_EXTERN_C_BEGIN

/* The GL name space of a context (shared by the contexts of one share
 * group): a reference-counted heap block. */
typedef struct _ztGLNameSpace {
    struct ztLight *lights[ZT_MAX_LIGHTS]; /* which light holds each GL light */
    unsigned int nextDLName;  /* next display-list name of the current block */
    unsigned int lastDLName;  /* last name of the current block (0: none yet) */
    ztList *dlNames;          /* GL display-list names by display-list id - 2048 */
    unsigned int lastTexName; /* the last texture name generated */
    int reserved;
    ztList *texNames;         /* GL texture names by texture id - 2048 */
    /* Per GL object id - 2048, the change stamp of the object as the name
     * space holds it: what any context of the share group last defined
     * there (textures). Entries beyond the size are 0. */
    int objDirtySize;
    int *objDirtyTable;
} _ztGLNameSpace;

/* Where the state code counts, while the open statistics collect state
 * counts: each pointer designates a block of the statistics object (the
 * mode-change and mode-call blocks of 44 words, the state block of 6
 * words, the transform block of 8 words). NULL: nothing is counted. */
typedef struct _ztStateCounters {
    float *modeChange;
    float *modeCall;
    float *state;
    float *xform;
} _ztStateCounters;

ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztState : public ztObject {
public:
    /* Builds both stacks, the dirty tables, the texture lists and a new
     * name space, and makes the new state current. Sends nothing to GL. */
    ztState();
    /* When this state is current, the current-state globals are cleared. */
    ~ztState() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* Makes this state current (nothing when it already is). */
    void select();
    void qv_select();
    /* Makes this state current and forces all of it into GL (gl 1) or
     * into the state values alone (gl 0). */
    void load();
    void qv_load(int gl);
    /* Makes `other` use this state's GL name space. */
    void attach(ztState *other);

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    /* Copying a state is not supported: a warning and 0. */
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int level, const char *prefix,
              FILE *file) const override;

    /* The global geometry state of the current level. */
    ztGeoState *getGlobal() { return &geoStack[depth]; }

    /* ---- fields ---- */
    ztGeoState geoStack[ZT_STATE_STACK_DEPTH];   /* global values per level */
    ztGeoState savedStack[ZT_STATE_STACK_DEPTH]; /* saved values per level */
    ztGeoState *curGState;          /* the geometry state last applied */
    ztGeoState *savedLevel;         /* savedStack[depth] */
    int lastMatrixVersion;          /* matrixVersion at that apply */
    unsigned long long lastGlobalMask; /* global modifiedMask at that apply */
    int depth;                      /* current level, 0..31 */
    int dirtySize;
    int *dirtyTable;                /* per GL object id - 2048: stamp last sent */
    int lightDirtySize;
    int *lightDirtyTable;           /* per light id - 2048: matrixVersion at its apply */
    int matrixVersion;              /* raised by every matrix change; 1 at start */
    int transpOverride;             /* ztGLOverride values */
    int decalOverride;
    float pixScale;
    ztList *texIdLists[2];          /* kept by the texture code */
    _ztGLNameSpace *glNames;
    unsigned short colorMtlFront;   /* colour-material mode of each side */
    unsigned short colorMtlBack;
    unsigned short colorMtlEnabled; /* 1 while GL_COLOR_MATERIAL is enabled */
    unsigned short texTarget;       /* texture target enabled by ZTEN_TEXTURE */
    /* GL lights (bit k: GL_LIGHT0 + k) this context still has on for
     * lights destroyed while it could not be sent to; turned off when
     * the state is next selected or loaded. */
    unsigned int lightsToDarken;

protected:
    static ztType *classType;

private:
    void qv_makeCurrent();
    void qv_forgetCurrent();
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* ---- process-wide current objects ---- */
extern ZTDLLEXPORT ztState *ztCurState;
extern ZTDLLEXPORT _ztGLNameSpace *ztCurGLNames;
/* The colour array of the global state's colour table, or NULL. */
extern ZTDLLEXPORT ztVec4 *ztCurCtab;
/* The open statistics' state counters, NULL when none are collected. */
extern ZTDLLEXPORT _ztStateCounters *ztCurStateStats;

/* ---- current matrices (identity at load) ---- */
extern ZTDLLEXPORT ztMatrix _ztViewMat_;     /* viewer placement: eye to world */
extern ZTDLLEXPORT ztMatrix _ztProjMat_;
extern ZTDLLEXPORT ztMatrix _ztInvViewMat_;
extern ZTDLLEXPORT ztMatrix _ztModelMat_;
extern ZTDLLEXPORT ztMatrix _ztInvModelMat_;
extern ZTDLLEXPORT ztMatrix _ztTexMat_;
extern ZTDLLEXPORT ztMatrix _ztFullInvMat_;  /* view x inverse model */
extern ZTDLLEXPORT float _ztInvViewPoint[3]; /* the eye in model space */
extern ZTDLLEXPORT int _ztModelMatType;      /* getMatType bits of the model matrix */
extern ZTDLLEXPORT unsigned int _ztModelViewFlag; /* ZT_MV_* bits already valid */
extern ZTDLLEXPORT float _ztNearPixDist_;    /* 1236.0 at load */

/* ---- the C interface of ztState ---- */
extern ZTDLLEXPORT ztState *ztNewState(void *arena);
extern ZTDLLEXPORT ztType *ztGetStateClassType(void);
extern ZTDLLEXPORT void ztSelectState(ztState *state);
extern ZTDLLEXPORT void ztLoadState(ztState *state);
/* Makes `other` use state's GL name space. */
extern ZTDLLEXPORT void ztAttachState(ztState *state, ztState *other);
extern ZTDLLEXPORT ztState *ztGetCurState(void);

/* ---- the current state ---- */
extern ZTDLLEXPORT void ztBasicState(void);
extern ZTDLLEXPORT void ztPushState(void);
extern ZTDLLEXPORT void ztPopState(void);
extern ZTDLLEXPORT void ztFlushState(void);
extern ZTDLLEXPORT void ztOverride(unsigned long long mask, int on);
extern ZTDLLEXPORT unsigned long long ztGetOverride(void);
/* Copies the global geometry state into dst. */
extern ZTDLLEXPORT void ztGetState(ztGeoState *dst);
extern ZTDLLEXPORT void _ztBasicState(void);
extern ZTDLLEXPORT void _ztPushState(void);
extern ZTDLLEXPORT void _ztPopState(void);
extern ZTDLLEXPORT void _ztFlushState(void);
extern ZTDLLEXPORT void _ztOverride(unsigned long long mask, int on);
/* Makes GL (gl 1) or the state values (gl 0) match the global state. */
extern ZTDLLEXPORT void _ztForceState(int gl);
extern ZTDLLEXPORT void _ztPreprocessBasicState(void);
extern ZTDLLEXPORT void _ztPreprocessPushState(void);
extern ZTDLLEXPORT void _ztPreprocessPopState(void);
extern ZTDLLEXPORT void _ztPreprocessFlushState(void);
/* Copying a state is not supported: a warning and 0. */
extern ZTDLLEXPORT int _ztGState(ztGeoState *gstate);

/* ---- current matrices: store only (no GL call) ---- */
extern ZTDLLEXPORT void ztViewMat(const ztMatrix *m);
extern ZTDLLEXPORT void ztInvViewMat(const ztMatrix *m);
extern ZTDLLEXPORT void ztProjMat(const ztMatrix *m);
extern ZTDLLEXPORT void ztModelMat(const ztMatrix *m);
extern ZTDLLEXPORT void ztInvModelMat(const ztMatrix *m);
extern ZTDLLEXPORT void ztTexMat(const ztMatrix *m);
extern ZTDLLEXPORT void _ztViewMat(const ztMatrix *m);
extern ZTDLLEXPORT void _ztInvViewMat(const ztMatrix *m);
extern ZTDLLEXPORT void _ztProjMat(const ztMatrix *m);
extern ZTDLLEXPORT void _ztModelMat(const ztMatrix *m);
extern ZTDLLEXPORT void _ztInvModelMat(const ztMatrix *m);
extern ZTDLLEXPORT void _ztTexMat(const ztMatrix *m);
/* Each copies the matrix into m and answers m. */
extern ZTDLLEXPORT ztMatrix *ztGetViewMat(ztMatrix *m);
extern ZTDLLEXPORT ztMatrix *ztGetProjMat(ztMatrix *m);
extern ZTDLLEXPORT ztMatrix *ztGetInvViewMat(ztMatrix *m);
extern ZTDLLEXPORT ztMatrix *ztGetModelMat(ztMatrix *m);
extern ZTDLLEXPORT ztMatrix *ztGetInvModelMat(ztMatrix *m);
extern ZTDLLEXPORT ztMatrix *ztGetTexMat(ztMatrix *m);
/* Brings the requested derived values (ZT_MV_* bits) up to date. */
extern ZTDLLEXPORT void _ztEvalModelView(unsigned int bits);

extern ZTDLLEXPORT void ztPixScale(float scale);
extern ZTDLLEXPORT void _ztPixScale(float scale);
extern ZTDLLEXPORT float ztGetPixScale(void);
extern ZTDLLEXPORT void ztNearPixDist(float dist);
extern ZTDLLEXPORT void _ztNearPixDist(float dist);
extern ZTDLLEXPORT float ztGetNearPixDist(void);

/* ---- GL object ids and dirty tracking ---- */
/* Library start-up of the id tables; arena is the semaphore arena (NULL
 * here: no lock words are made). */
extern ZTDLLEXPORT void ztInitState(void *arena);
/* An id for an object of class `type` (recycled for the same class, else
 * fresh from 2048); *stamp receives its first change stamp. */
extern ZTDLLEXPORT int _ztNewId(ztType *type, int *stamp);
extern ZTDLLEXPORT void _ztDelId(int id, ztType *type);
/* 1 (and the stamp recorded) when the current context has not yet seen
 * this stamp for the id, else 0. */
extern ZTDLLEXPORT int _ztDirtCheck(int id, int stamp);
extern ZTDLLEXPORT int _ztIsDirty(int id, int stamp);
/* The same for an object that lives in the current GL name space (a
 * texture's GL object): 1 (and the stamp recorded) when no context of the
 * share group has defined it there at this stamp yet, else 0. */
extern ZTDLLEXPORT int _ztSharedDirtCheck(int id, int stamp);
extern ZTDLLEXPORT int _ztSharedIsDirty(int id, int stamp);
/* 1 (and recorded) when the light's position must be sent again since
 * the model-view changed. */
extern ZTDLLEXPORT int _ztLightDirtCheck(int id);
extern ZTDLLEXPORT unsigned int _ztNewDLName(_ztGLNameSpace *ns);
extern ZTDLLEXPORT unsigned int _ztNewTexName(_ztGLNameSpace *ns);
/* Lock words made by ztInitState with a semaphore arena (never here). */
extern ZTDLLEXPORT void *ztTexLock, *ztLightLock, *ztMiscLock, *ztGSetLock, *ztGStateLock,
    *ztMBufLock;

/* Attribute objects the state points at without a reference call this
 * when they are destroyed: every pointer to attr in every level, saved
 * level and name space of every live context state is cleared. */
extern ZTDLLEXPORT void _ztStateForgetAttr(const void *attr);

ZT_EXTERN_C_END

#ifdef __cplusplus
inline void ztViewMat(const ztMatrix &m) { ztViewMat(&m); }
inline void ztInvViewMat(const ztMatrix &m) { ztInvViewMat(&m); }
inline void ztProjMat(const ztMatrix &m) { ztProjMat(&m); }
inline void ztModelMat(const ztMatrix &m) { ztModelMat(&m); }
inline void ztInvModelMat(const ztMatrix &m) { ztInvModelMat(&m); }
inline void ztTexMat(const ztMatrix &m) { ztTexMat(&m); }
inline void _ztViewMat(const ztMatrix &m) { _ztViewMat(&m); }
inline void _ztInvViewMat(const ztMatrix &m) { _ztInvViewMat(&m); }
inline void _ztProjMat(const ztMatrix &m) { _ztProjMat(&m); }
inline void _ztModelMat(const ztMatrix &m) { _ztModelMat(&m); }
inline void _ztInvModelMat(const ztMatrix &m) { _ztInvModelMat(&m); }
inline void _ztTexMat(const ztMatrix &m) { _ztTexMat(&m); }
inline ztMatrix &ztGetViewMat(ztMatrix &m) { return *ztGetViewMat(&m); }
inline ztMatrix &ztGetProjMat(ztMatrix &m) { return *ztGetProjMat(&m); }
inline ztMatrix &ztGetInvViewMat(ztMatrix &m) { return *ztGetInvViewMat(&m); }
inline ztMatrix &ztGetModelMat(ztMatrix &m) { return *ztGetModelMat(&m); }
inline ztMatrix &ztGetInvModelMat(ztMatrix &m) { return *ztGetInvModelMat(&m); }
inline ztMatrix &ztGetTexMat(ztMatrix &m) { return *ztGetTexMat(&m); }
#endif

#endif /* ZT_STATE_H */
