/* Levels of detail: a group that shows one child at a time, chosen by the
 * distance from a channel's eye to the LOD's centre. Child i is shown
 * while the scaled distance lies between range i and range i + 1, so n
 * children use n + 1 ascending ranges. The ranges are those of a
 * reference channel 1024 pixels wide with a 45-degree field of view
 * (1236.08 pixels per unit at unit distance): the channel scales every
 * distance by its field-of-view factor (weighted by its
 * ZTCHANLOD_FOV_WEIGHT, 1 by default; ztChannel.h), so that a 3,000 m
 * range switches at about 937 m in a 320 x 240 channel of 45 degrees, and
 * by its range scale and stress, and may bias it with LOD states;
 * with a fade range, a zone around each boundary cross-fades the
 * outgoing and the incoming child.
 *
 * The evaluation answers one float: i alone for child i, a value between
 * two integers inside a transition zone, -1.0 when no child is shown.
 *
 * Compiles as C and as C++ (in C a ztLOD is an opaque struct). */
#ifndef ZT_LOD_H
#define ZT_LOD_H

#include <ztBase.h>
#include <ztFlux.h>
#include <ztGroup.h>
#include <ztLODState.h>
#include <ztMatrix.h>
#include <ztPipe.h>
#include <ztVec3.h>

/* How the application, terrain, generic and intersection walks visit a
 * LOD's children (bits 16-18 of their mode word; another value visits no
 * child). The cull always evaluates. */
#define ZTTRAV_LOD_EVAL  0       /* the child the evaluation picks */
#define ZTTRAV_LOD_ZERO  0x10000 /* child 0 when range 0 holds distance zero */
#define ZTTRAV_LOD_EVERY 0x20000 /* every child */
#define ZTTRAV_LOD_MASK  0x70000

#ifdef __cplusplus
class ztLOD;
class ztChannel;
#else
#ifndef ZT_LOD_TYPEDEF
#define ZT_LOD_TYPEDEF
typedef struct ztLOD ztLOD;
#endif
#endif

ZT_EXTERN_C_BEGIN
/* An evaluation of the application's own: the LOD, the channel and the
 * transform of the LOD (NULL for none); answers as the evaluation does. */
typedef float (*ztLODEvalFuncType)(ztLOD *lod, ztChannel *chan, ztMatrix *m);
ZT_EXTERN_C_END

#ifdef __cplusplus

#include <ztValueList.h>

class ZTDLLEXPORT ztLOD : public ztGroup {
public:
    /* Update codes. */
    enum {
        UPDATE_RANGES = 75,
        UPDATE_CENTER = 76,
        UPDATE_TRANSITIONS = 81,
        UPDATE_LOD_STATE = 82,
        UPDATE_LOD_STATE_INDEX = 83,
        UPDATE_RANGE_FLUXES = 84,
        UPDATE_EVAL_FUNC = 85,
    };

    /* A LOD without ranges or children in the current buffer: one
     * transition of 1, default transition 1, centre at the origin. */
    ztLOD();
    /* The copy of src for `buffer` (same id). */
    ztLOD(const ztLOD *src, ztBuffer *buffer);

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- ranges and transitions ---- */
    /* Stores range i, growing the list (entries never set read 0); a
     * negative i changes nothing. */
    void nb_setRange(int i, float range);
    /* Out of range: warning and -1. */
    float nb_getRange(int i) const;
    int nb_getNumRanges() const { return ranges.count; }
    /* i >= 0: the transition distance of boundary i; -1: the default
     * transition and every stored one; below -1 nothing. */
    void nb_setTransition(int i, float distance);
    /* Entry i; the default beyond the entries up to the number of
     * children; beyond that a warning and -1. */
    float nb_getTransition(int i) const;
    int nb_getNumTransitions() const { return transitions.count; }
    void nb_setCenter(const ztVec3 &c);
    void nb_getCenter(ztVec3 &c) const { c = center; }

    /* ---- LOD states ---- */
    /* The LOD's own state (NULL: none), referenced while held. */
    void nb_setLODState(ztLODState *state);
    ztLODState *nb_getLODState() const;
    /* The entry of the channel's LOD-state list used when the LOD has no
     * state of its own (negative: none). */
    void nb_setLODStateIndex(int index);
    int nb_getLODStateIndex() const { return lodStateIndex; }

    /* ---- range fluxes and the application's evaluation ---- */
    /* Flux i receives, at each evaluation that shows child i, how far
     * through its range the distance lies; referenced while held. */
    void nb_setRangeFlux(int i, ztFlux *flux);
    /* Out of range: warning and NULL. */
    ztFlux *nb_getRangeFlux(int i) const;
    int nb_getNumRangeFluxes() const { return rangeFluxes.count; }
    void nb_setUserEvalFunc(ztLODEvalFuncType func);
    ztLODEvalFuncType nb_getUserEvalFunc() const { return userEval; }

    /* ---- evaluation ---- */
    /* The evaluation for chan with the LOD under m (NULL: none). A NULL
     * channel: warning and -1. */
    float nb_evaluate(const ztChannel *chan, const ztMatrix *m);
    /* The application's evaluation when set, else nb_evaluate, for the
     * traverser's channel under its matrix; without a channel, 0 when
     * range 0 holds distance zero, else -1. An answer that is no finite
     * number reads -1. */
    float nb_pickChild(ztTraverser *trav);

    /* ---- overrides ---- */
    /* Unreferenced and deleted: also releases its LOD state and fluxes. */
    int checkDelete() override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    using ztNode::nb_clone;
    ztNode *nb_clone() override;
    int app(ztTraverser *trav) override;
    int ASDtrav(ztTraverser *trav) override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    using ztNode::nb_flatten;
    /* The centre takes the transform; the ranges keep their lengths. */
    int nb_flatten(ztTraverser *trav) override;
    int nb_intersect(_ztIsector *isector) override;
    int nb_traverse(ztTraverser *trav) override;

    /* Mode 1 (a clone): the group part, references on the LOD state and
     * the fluxes; any other mode (a buffer copy): no references. Both copy
     * the LOD's own fields. */
    void zt_copy(const ztLOD *src, int mode);

protected:
    static ztType *classType;

private:
    /* Range 0 holds distance zero and there is a child to show. */
    bool zt_zeroRule() const;
    /* The cull of one child under a cross-fade of `fade`. */
    int zt_fadeChild(int child, float fade, const CullVisit &v, _ztCuller *culler);
    void zt_writeFlux(int i, float value) const;
    /* The transition width of boundary b. */
    float zt_width(int b, const float *attrs, float fade, bool stressed, float stress) const;
    void zt_releaseRefs();
    /* Visits children by a walk's rule (ZTTRAV_LOD_EVAL, _ZERO or
     * _EVERY): ZTTRAV_STOP when a child ended the walk. */
    template <class F> int zt_visitChildren(ztTraverser *trav, int rule, F visit);
    static int appChildren(ztGroup *group, ztTraverser *trav);
    static int traverseChildren(ztGroup *group, ztTraverser *trav);
    static bool cullChildren(ztGroup *group, const CullVisit &v, _ztCuller *culler);

    _ztFloatList transitions;
    _ztFloatList ranges;
    ztVec3 center;
    float defaultTransition;
    int lodStateIndex;
    int lodState; /* id, or -1 */
    _ztVoidList rangeFluxes;
    ztLODEvalFuncType userEval;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztLOD *ztNewLOD(void);
extern ZTDLLEXPORT ztType *ztGetLODClassType(void);
extern ZTDLLEXPORT void ztLODCenter(ztLOD *lod, const ztVec3 *center);
/* The three coordinates of the centre. */
extern ZTDLLEXPORT void ztGetLODCenter(const ztLOD *lod, float *center);
extern ZTDLLEXPORT void ztLODRange(ztLOD *lod, int i, float range);
extern ZTDLLEXPORT int ztGetLODNumRanges(const ztLOD *lod);
extern ZTDLLEXPORT float ztGetLODRange(const ztLOD *lod, int i);
extern ZTDLLEXPORT void ztLODTransition(ztLOD *lod, int i, float distance);
extern ZTDLLEXPORT int ztGetLODNumTransitions(const ztLOD *lod);
extern ZTDLLEXPORT float ztGetLODTransition(const ztLOD *lod, int i);
extern ZTDLLEXPORT void ztLODLODState(ztLOD *lod, ztLODState *state);
extern ZTDLLEXPORT ztLODState *ztGetLODLODState(const ztLOD *lod);
extern ZTDLLEXPORT void ztLODLODStateIndex(ztLOD *lod, int index);
extern ZTDLLEXPORT int ztGetLODLODStateIndex(const ztLOD *lod);
extern ZTDLLEXPORT void ztLODRangeFlux(ztLOD *lod, int i, ztFlux *flux);
extern ZTDLLEXPORT int ztGetLODNumRangeFluxes(const ztLOD *lod);
extern ZTDLLEXPORT ztFlux *ztGetLODRangeFlux(const ztLOD *lod, int i);
extern ZTDLLEXPORT void ztLODUserEvalFunc(ztLOD *lod, ztLODEvalFuncType func);
extern ZTDLLEXPORT ztLODEvalFuncType ztGetLODUserEvalFunc(const ztLOD *lod);
/* A NULL channel: warning and -1. */
extern ZTDLLEXPORT float ztEvaluateLOD(ztLOD *lod, ztChannel *chan, ztMatrix *m);
extern ZTDLLEXPORT float ztPickChildLOD(ztLOD *lod, ztTraverser *trav);

ZT_EXTERN_C_END

#endif /* ZT_LOD_H */
