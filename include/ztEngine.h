/* Engines: a destination array of floats (or a matrix, a box, a time
 * value) computed from source arrays by one of eleven functions, or by a
 * user function. Sources and destination are plain memory or ztFlux
 * objects; an engine writing a flux is one of its source engines, an
 * engine reading one is one of its client engines, so writing a source
 * flux evaluates the engine or marks its destination stale.
 *
 * Offsets and strides count floats. Iterations are the number of
 * elements processed, items the floats of one element.
 *
 * Compiles as C and as C++ (in C a ztEngine is an opaque struct). */
#ifndef ZT_ENGINE_H
#define ZT_ENGINE_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztVec3.h>

/* Function types. */
#define ZTENG_SUM           1
#define ZTENG_MORPH         2
#define ZTENG_TRANSFORM     3
#define ZTENG_ALIGN         4
#define ZTENG_MATRIX        5
#define ZTENG_ANIMATE       6
#define ZTENG_BBOX          7
#define ZTENG_USER_FUNCTION 8
#define ZTENG_TIME          9
#define ZTENG_BLEND         10
#define ZTENG_STROBE        11

/* Named sources: exactly one of the frame and the weights is set. */
#define ZTENG_MORPH_FRAME     0
#define ZTENG_MORPH_WEIGHTS   1
#define ZTENG_ANIMATE_FRAME   0
#define ZTENG_ANIMATE_WEIGHTS 1
#define ZTENG_BLEND_FRAME     0
#define ZTENG_BLEND_WEIGHTS   1

/* Mode numbers of setMode and getMode. */
#define ZTENG_EVAL_RANGE   1 /* evaluate(mask, eye) only within near .. far */
#define ZTENG_MATRIX_MODE  2 /* 1: a matrix source pre-multiplies, 0: post */
#define ZTENG_TIME_MODE    3 /* 0: saw-tooth, 1: swing */
#define ZTENG_TIME_INTEGER 4 /* time results truncated to whole numbers */

#ifdef __cplusplus
class ztEngine;
class ztFlux;
#else
#ifndef ZT_ENGINE_TYPEDEF
#define ZT_ENGINE_TYPEDEF
typedef struct ztEngine ztEngine;
#endif
#endif

ZT_EXTERN_C_BEGIN
typedef void (*ztEngineFuncType)(ztEngine *engine);
ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztEngine : public ztObject {
public:
    explicit ztEngine(int function);
    ~ztEngine() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* ---- sources and destination ---- */
    void setSrc(int i, void *data, unsigned short *ilist, int icount, int offset, int stride);
    void getSrc(int i, void **data, unsigned short **ilist, int *icount, int *offset,
                int *stride) const;
    int getNumSrcs() const { return numSrcs; }
    void setDst(void *data, unsigned short *ilist, int offset, int stride);
    void getDst(void **data, unsigned short **ilist, int *offset, int *stride) const;
    void setIterations(int iterations, int items);
    void getIterations(int *iterations, int *items) const;
    int getFunction() const { return function; }
    void setUserFunction(ztEngineFuncType fn);
    ztEngineFuncType getUserFunction() const;

    /* ---- modes, mask, range ---- */
    void setMode(int mode, int val);
    int getMode(int mode) const;
    void setMask(unsigned int m) { mask = m; }
    unsigned int getMask() const { return mask; }
    void setEvaluationRange(const ztVec3 &centre, float nearDist, float farDist);
    void getEvaluationRange(ztVec3 &centre, float *nearDist, float *farDist) const;

    /* ---- evaluation ---- */
    void srcChanged();
    void evaluate(int mask);
    void evaluate(int mask, const ztVec3 &eye);
    /* Without the final publication of a flux destination. */
    void qv_evaluate(int mask);
    void qv_evaluate(int mask, const ztVec3 &eye);
    /* A flux being destroyed: this engine stops reading and writing it
     * (holding nothing on it any more). */
    void qv_fluxGone(ztFlux *flux);
    /* Whether the engine's routine is running now. */
    bool qv_isRunning() const { return runs > 0; }
    /* The destination when it is a flux, else NULL. */
    ztFlux *qv_dstFlux() const { return (dstFlags & 1) ? (ztFlux *)dstData : NULL; }
    /* The flux layer's record of this engine's place in a change
     * spreading through fluxes that evaluate their clients. */
    struct WaveMark {
        unsigned long long serial;
        size_t place;
    };
    WaveMark qv_wave;

    /* One source, as the workers read it. */
    struct Source {
        void *data;
        unsigned short *ilist;
        int icount;
        int offset;
        int stride;
        int isFlux;
    };

protected:
    static ztType *classType;

private:
    friend struct qvEngineWorkers;
    static void qv_config_func(ztEngine *engine);
    bool qv_inRange(const ztVec3 &eye) const;
    void qv_run();
    bool qv_growSources(int i);
    void qv_resetWorker();

    ztEngineFuncType worker;
    int function;
    int maxSrcs;
    int srcCapacity;
    int numSrcs;
    Source *srcs;
    void *dstData;
    unsigned short *dstIlist;
    int dstOffset;
    int dstStride;
    int dstFlags;
    int iterations;
    int items;
    int modeWord;
    unsigned int mask;
    ztVec3 rangeCentre;
    float rangeNear;
    float rangeFar;
    ztEngineFuncType userFunc;
    /* Runs of the worker under way. */
    int runs;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztEngine *ztNewEngine(int function, void *arena);
extern ZTDLLEXPORT ztType *ztGetEngineClassType(void);
extern ZTDLLEXPORT void ztEngineSrc(ztEngine *engine, int i, void *data, unsigned short *ilist,
                                    int icount, int offset, int stride);
extern ZTDLLEXPORT void ztGetEngineSrc(ztEngine *engine, int i, void **data,
                                       unsigned short **ilist, int *icount, int *offset,
                                       int *stride);
extern ZTDLLEXPORT int ztGetEngineNumSrcs(ztEngine *engine);
extern ZTDLLEXPORT void ztEngineDst(ztEngine *engine, void *data, unsigned short *ilist,
                                    int offset, int stride);
extern ZTDLLEXPORT void ztGetEngineDst(ztEngine *engine, void **data, unsigned short **ilist,
                                       int *offset, int *stride);
extern ZTDLLEXPORT void ztEngineIterations(ztEngine *engine, int iterations, int items);
extern ZTDLLEXPORT void ztGetEngineIterations(ztEngine *engine, int *iterations, int *items);
extern ZTDLLEXPORT int ztGetEngineFunction(ztEngine *engine);
extern ZTDLLEXPORT void ztEngineUserFunction(ztEngine *engine, ztEngineFuncType fn);
extern ZTDLLEXPORT ztEngineFuncType ztGetEngineUserFunction(ztEngine *engine);
extern ZTDLLEXPORT void ztEngineMode(ztEngine *engine, int mode, int val);
extern ZTDLLEXPORT int ztGetEngineMode(ztEngine *engine, int mode);
extern ZTDLLEXPORT void ztEngineMask(ztEngine *engine, unsigned int mask);
extern ZTDLLEXPORT unsigned int ztGetEngineMask(ztEngine *engine);
extern ZTDLLEXPORT void ztEngineEvaluationRange(ztEngine *engine, const ztVec3 *centre,
                                                float nearDist, float farDist);
extern ZTDLLEXPORT void ztGetEngineEvaluationRange(ztEngine *engine, ztVec3 *centre,
                                                   float *nearDist, float *farDist);
extern ZTDLLEXPORT void ztEngineSrcChanged(ztEngine *engine);
extern ZTDLLEXPORT void ztEngineEvaluate(ztEngine *engine, int mask);
extern ZTDLLEXPORT void ztEngineEvaluateEye(ztEngine *engine, int mask, const ztVec3 *eye);

ZT_EXTERN_C_END

#endif /* ZT_ENGINE_H */
