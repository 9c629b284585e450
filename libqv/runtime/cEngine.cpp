// Flat interface of ztEngine.
#include <ztEngine.h>

#include "runtime/capi.h"

// Exposes ztEngine to C: make an engine for a function code, describe its sources, destination and
// iteration counts, and evaluate it. Calls that take an engine test it before touching anything,
// so a bad engine gives a warning and leaves the caller's output variables unchanged. Getters that
// return a value then answer a neutral one: -1 for int results, 0 for the mask, NULL for the
// function pointer.
extern "C" ztEngine *ztNewEngine(int function, void *arena)
{
    // The arena goes to operator new and the function code to the constructor.
    return new (arena) ztEngine(function);
}

extern "C" ztType *ztGetEngineClassType(void) { return ztEngine::getClassType(); }

extern "C" void ztEngineSrc(ztEngine *engine, int i, void *data, unsigned short *ilist,
                            int icount, int offset, int stride)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->setSrc(i, data, ilist, icount, offset, stride);
}

extern "C" void ztGetEngineSrc(ztEngine *engine, int i, void **data, unsigned short **ilist,
                               int *icount, int *offset, int *stride)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->getSrc(i, data, ilist, icount, offset, stride);
}

extern "C" int ztGetEngineNumSrcs(ztEngine *engine)
{
    ZT_CHECK_TYPE(engine, ztEngine, -1);
    return engine->getNumSrcs();
}

extern "C" void ztEngineDst(ztEngine *engine, void *data, unsigned short *ilist, int offset,
                            int stride)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->setDst(data, ilist, offset, stride);
}

extern "C" void ztGetEngineDst(ztEngine *engine, void **data, unsigned short **ilist,
                               int *offset, int *stride)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->getDst(data, ilist, offset, stride);
}

extern "C" void ztEngineIterations(ztEngine *engine, int iterations, int items)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->setIterations(iterations, items);
}

extern "C" void ztGetEngineIterations(ztEngine *engine, int *iterations, int *items)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->getIterations(iterations, items);
}

extern "C" int ztGetEngineFunction(ztEngine *engine)
{
    ZT_CHECK_TYPE(engine, ztEngine, -1);
    return engine->getFunction();
}

extern "C" void ztEngineUserFunction(ztEngine *engine, ztEngineFuncType fn)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->setUserFunction(fn);
}

extern "C" ztEngineFuncType ztGetEngineUserFunction(ztEngine *engine)
{
    ZT_CHECK_TYPE(engine, ztEngine, NULL);
    return engine->getUserFunction();
}

extern "C" void ztEngineMode(ztEngine *engine, int mode, int val)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->setMode(mode, val);
}

extern "C" int ztGetEngineMode(ztEngine *engine, int mode)
{
    ZT_CHECK_TYPE(engine, ztEngine, -1);
    return engine->getMode(mode);
}

extern "C" void ztEngineMask(ztEngine *engine, unsigned int mask)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->setMask(mask);
}

extern "C" unsigned int ztGetEngineMask(ztEngine *engine)
{
    // The result is unsigned, so a bad engine answers 0; only the warning tells that apart from a
    // mask that is really 0.
    ZT_CHECK_TYPE(engine, ztEngine, 0);
    return engine->getMask();
}

extern "C" void ztEngineEvaluationRange(ztEngine *engine, const ztVec3 *centre, float nearDist,
                                        float farDist)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    // centre is dereferenced below, so NULL must be stopped here. This macro tests for NULL alone
    // and makes no class test.
    ZT_CHECK(centre, ztVec3);
    engine->setEvaluationRange(*centre, nearDist, farDist);
}

extern "C" void ztGetEngineEvaluationRange(ztEngine *engine, ztVec3 *centre, float *nearDist,
                                           float *farDist)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    // The method fills a vector, not a pointer, so a local receives it. That lets centre be NULL
    // when a caller wants only the distances.
    ztVec3 c;
    engine->getEvaluationRange(c, nearDist, farDist);
    if (centre)
        *centre = c;
}

extern "C" void ztEngineSrcChanged(ztEngine *engine)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->srcChanged();
}

extern "C" void ztEngineEvaluate(ztEngine *engine, int mask)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    engine->evaluate(mask);
}

extern "C" void ztEngineEvaluateEye(ztEngine *engine, int mask, const ztVec3 *eye)
{
    ZT_CHECK_TYPE(engine, ztEngine);
    // A NULL eye warns and skips the evaluation. It does not fall back to the form without an eye,
    // as ztFluxEvaluateEye does.
    ZT_CHECK(eye, ztVec3);
    engine->evaluate(mask, *eye);
}
