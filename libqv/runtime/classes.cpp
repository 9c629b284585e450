// The registration table of libqv's classes and library start-up.
#include "runtime/classes.h"

#include <qvInit.h>
#include <ztNotify.h>

#include <mutex>
#include <stdlib.h>
#include <string.h>

// Builds the type records of the library's classes and runs their set-up functions at start-up.
// makeRecords turns the rows into ztType objects once, on the first call that needs them, and
// stores them by row index. Set-ups registered through _qvSetClassInit wait in setUps until
// _qvInitClasses runs them, after the records exist. The row index is also the index callers pass
// to _qvClassType, so moving a row changes which class an index means.
static_assert(QV_NUM_CLASSES == QV_NUM_CLASS_TYPES, "one row per class");

namespace {

// In record order: parents first. Sixteen classes take fast-test bits.
const qvClassRow classRows[QV_NUM_CLASSES] = {
    {"ztMemory", NULL, 1},
    {"ztObject", "ztMemory", 1},
    {"ztCycleMemory", "ztMemory", 0},
    {"ztCycleBuffer", "ztObject", 0},
    {"ztFluxMemory", "ztMemory", 1},
    {"ztFlux", "ztObject", 0},
    {"ztEngine", "ztObject", 0},
    {"ztList", "ztObject", 1},
    {"ztImageTile", "ztObject", 0},
    {"ztQueue", "ztObject", 0},
    {"ztImageCache", "ztObject", 1},
    {"ztTexture", "ztObject", 1},
    {"ztClipTexture", "ztTexture", 0},
    {"ztTexLoad", "ztObject", 0},
    {"ztTexLOD", "ztObject", 0},
    {"ztDispList", "ztObject", 0},
    {"ztGeoSet", "ztObject", 1},
    {"ztGeoState", "ztObject", 1},
    {"ztColortable", "ztObject", 1},
    {"ztFont", "ztObject", 0},
    {"ztMaterial", "ztObject", 1},
    {"ztLight", "ztObject", 1},
    {"ztLightModel", "ztObject", 0},
    {"ztTexEnv", "ztObject", 0},
    {"ztFog", "ztObject", 0},
    {"ztHighlight", "ztObject", 0},
    {"ztLPointState", "ztObject", 1},
    {"ztTexGen", "ztObject", 0},
    {"ztSprite", "ztObject", 1},
    {"ztState", "ztObject", 0},
    {"ztStats", "ztObject", 0},
    {"ztString", "ztObject", 1},
    {"ztVideoChannel", "ztObject", 0},
    {"ztWindow", "ztObject", 0},
    {"ztCalligraphic", "ztObject", 0},
    {"ztPolytope", "ztObject", 1},
    {"ztFrustum", "ztPolytope", 1},
    {"ztMatStack", "ztObject", 0},
    {"ztGenericMatStack", "ztObject", 0},
    {"ztHit", "ztObject", 0},
    {"ztDataPool", "ztObject", 0},
    {"ztFile", "ztObject", 0},
};

ztType *records[QV_NUM_CLASSES];
_qvClassInitFunc setUps[QV_NUM_CLASSES];
qvClassTable table(classRows, QV_NUM_CLASSES, records, setUps, NULL);
int started = 0;

// The lock is built on first use, so it is ready even if a static constructor elsewhere asks for a
// type. Tables share it, and it is recursive so that a before hook may make another table's
// records on the same thread.
std::recursive_mutex &tableLock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

void qvClassTable::makeRecords()
{
    // Acquire pairs with the release store at the end: a thread that sees made set also sees the
    // filled records and can skip the lock.
    if (__atomic_load_n(&made, __ATOMIC_ACQUIRE))
        return;
    std::lock_guard<std::recursive_mutex> guard(tableLock());
    // Tested again because another thread may have made the records while this one waited.
    if (made)
        return;
    if (before)
        before();
    for (int i = 0; i < count; i++) {
        const qvClassRow &row = rows[i];
        ztType *parent = NULL;
        if (row.parent) {
            // Looks only at earlier rows, nearest first, so a parent must stand above its
            // children. For row 12, ztClipTexture, j starts at 11 and finds ztTexture at once.
            for (int j = i - 1; j >= 0 && parent == NULL; j--)
                if (strcmp(rows[j].name, row.parent) == 0)
                    parent = records[j];
            // A parent that is not in the rows above is looked up by name among the types.
            if (parent == NULL)
                parent = ztType::findType(row.parent);
        }
        records[i] = new ztType(parent, row.name, row.fast);
    }
    // Must stay last: set any earlier, it would let other threads read records not yet filled.
    __atomic_store_n(&made, true, __ATOMIC_RELEASE);
}

ztType *qvClassTable::record(int index)
{
    if (index < 0 || index >= count)
        return NULL;
    // Makes the whole table if need be, so a type can be asked for before qvInit has run.
    makeRecords();
    return records[index];
}

void qvClassTable::setInit(int index, _qvClassInitFunc fn)
{
    // An index out of range is ignored silently. The function is only stored, so registering it
    // after initClasses has run does not call it.
    if (index >= 0 && index < count)
        setUps[index] = fn;
}

void qvClassTable::initClasses()
{
    makeRecords();
    // Each set-up runs once however often start-up runs: it finds its
    // record already in place and returns.
    for (int i = 0; i < count; i++)
        if (setUps[i])
            setUps[i]();
}

extern "C" void _qvMakeClassTypes(void) { table.makeRecords(); }

extern "C" ztType *_qvClassType(int index) { return table.record(index); }

extern "C" void _qvSetClassInit(int index, _qvClassInitFunc fn) { table.setInit(index, fn); }

extern "C" void _qvInitClasses(void) { table.initClasses(); }

extern "C" void qvInit(void)
{
    if (started) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInit() Already initialized.");
        return;
    }
    _qvInitClasses();
    // Set after the set-ups, so qvIsInited still answers 0 while they run.
    started = 1;
}

extern "C" int qvIsInited(void) { return started; }

// Ends the whole process with status 0, running atexit handlers and static destructors; it does
// not return.
extern "C" void qvExit(void) { exit(0); }
