// The evaluation routines of the engine function types.
#ifndef QV_RUNTIME_ENGINEWORKERS_H
#define QV_RUNTIME_ENGINEWORKERS_H

#include <ztEngine.h>

struct qvEngineCtx;

struct ZT_HIDDEN qvEngineWorkers {
    // What one evaluation reads of its engine; false when the
    // destination has no data to write (nothing is done then).
    static bool load(ztEngine *e, qvEngineCtx &c);

    // The routine of a function type (the indexed sum when `indexed`).
    static ztEngineFuncType workerFor(int function, bool indexed);

    static void sum(ztEngine *e);
    static void sumIndexed(ztEngine *e);
    static void morph(ztEngine *e);
    static void transform(ztEngine *e);
    static void align(ztEngine *e);
    static void matrix(ztEngine *e);
    static void animate(ztEngine *e);
    static void bbox(ztEngine *e);
    static void time(ztEngine *e);
    static void blend(ztEngine *e);
    static void strobe(ztEngine *e);
};

#endif
