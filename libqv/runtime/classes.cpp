// The registration table of libqv's classes and library start-up.
#include "runtime/classes.h"

#include <qvInit.h>
#include <ztNotify.h>

#include <mutex>
#include <stdlib.h>

static_assert(QV_NUM_CLASSES == QV_NUM_CLASS_TYPES, "one row per class");

namespace {

struct ClassRow {
    const char *name;
    int parent; // row index, -1 for a root
    int fast;   // 1: the class takes a fast-test bit
};

// In record order: parents first. Sixteen classes take fast-test bits.
const ClassRow classRows[QV_NUM_CLASSES] = {
    {"ztMemory", -1, 1},
    {"ztObject", QV_CLASS_MEMORY, 1},
    {"ztCycleMemory", QV_CLASS_MEMORY, 0},
    {"ztCycleBuffer", QV_CLASS_OBJECT, 0},
    {"ztFluxMemory", QV_CLASS_MEMORY, 1},
    {"ztFlux", QV_CLASS_OBJECT, 0},
    {"ztEngine", QV_CLASS_OBJECT, 0},
    {"ztList", QV_CLASS_OBJECT, 1},
    {"ztImageTile", QV_CLASS_OBJECT, 0},
    {"ztQueue", QV_CLASS_OBJECT, 0},
    {"ztImageCache", QV_CLASS_OBJECT, 1},
    {"ztTexture", QV_CLASS_OBJECT, 1},
    {"ztClipTexture", QV_CLASS_TEXTURE, 0},
    {"ztTexLoad", QV_CLASS_OBJECT, 0},
    {"ztTexLOD", QV_CLASS_OBJECT, 0},
    {"ztDispList", QV_CLASS_OBJECT, 0},
    {"ztGeoSet", QV_CLASS_OBJECT, 1},
    {"ztGeoState", QV_CLASS_OBJECT, 1},
    {"ztColortable", QV_CLASS_OBJECT, 1},
    {"ztFont", QV_CLASS_OBJECT, 0},
    {"ztMaterial", QV_CLASS_OBJECT, 1},
    {"ztLight", QV_CLASS_OBJECT, 1},
    {"ztLightModel", QV_CLASS_OBJECT, 0},
    {"ztTexEnv", QV_CLASS_OBJECT, 0},
    {"ztFog", QV_CLASS_OBJECT, 0},
    {"ztHighlight", QV_CLASS_OBJECT, 0},
    {"ztLPointState", QV_CLASS_OBJECT, 1},
    {"ztTexGen", QV_CLASS_OBJECT, 0},
    {"ztSprite", QV_CLASS_OBJECT, 1},
    {"ztState", QV_CLASS_OBJECT, 0},
    {"ztStats", QV_CLASS_OBJECT, 0},
    {"ztString", QV_CLASS_OBJECT, 1},
    {"ztVideoChannel", QV_CLASS_OBJECT, 0},
    {"ztWindow", QV_CLASS_OBJECT, 0},
    {"ztCalligraphic", QV_CLASS_OBJECT, 0},
    {"ztPolytope", QV_CLASS_OBJECT, 1},
    {"ztFrustum", QV_CLASS_POLYTOPE, 1},
    {"ztMatStack", QV_CLASS_OBJECT, 0},
    {"ztGenericMatStack", QV_CLASS_OBJECT, 0},
    {"ztHit", QV_CLASS_OBJECT, 0},
    {"ztDataPool", QV_CLASS_OBJECT, 0},
    {"ztFile", QV_CLASS_OBJECT, 0},
};

ztType *records[QV_NUM_CLASSES];
_qvClassInitFunc setUps[QV_NUM_CLASSES];
bool recordsMade = false;
int started = 0;

std::recursive_mutex &tableLock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

extern "C" void _qvMakeClassTypes(void)
{
    if (__atomic_load_n(&recordsMade, __ATOMIC_ACQUIRE))
        return;
    std::lock_guard<std::recursive_mutex> guard(tableLock());
    if (recordsMade)
        return;
    for (int i = 0; i < QV_NUM_CLASSES; i++) {
        const ClassRow &row = classRows[i];
        ztType *parent = row.parent >= 0 ? records[row.parent] : NULL;
        records[i] = new ztType(parent, row.name, row.fast);
    }
    __atomic_store_n(&recordsMade, true, __ATOMIC_RELEASE);
}

extern "C" ztType *_qvClassType(int index)
{
    if (index < 0 || index >= QV_NUM_CLASSES)
        return NULL;
    _qvMakeClassTypes();
    return records[index];
}

extern "C" void _qvSetClassInit(int index, _qvClassInitFunc fn)
{
    if (index >= 0 && index < QV_NUM_CLASSES)
        setUps[index] = fn;
}

extern "C" void _qvInitClasses(void)
{
    _qvMakeClassTypes();
    // Each set-up runs once however often start-up runs: it finds its
    // record already in place and returns.
    for (int i = 0; i < QV_NUM_CLASSES; i++)
        if (setUps[i])
            setUps[i]();
}

extern "C" void qvInit(void)
{
    if (started) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInit() Already initialized.");
        return;
    }
    _qvInitClasses();
    started = 1;
}

extern "C" int qvIsInited(void) { return started; }

extern "C" void qvExit(void) { exit(0); }
