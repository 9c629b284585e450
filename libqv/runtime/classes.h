// The classes of libqv and their type records, in the one order start-up
// registers them. The order fixes which classes get the fast-test bits
// and how compare orders types, so it is kept in this one table; a class
// finds its record here by its index and registers its class-wide set-up
// with QV_CLASS_INIT.
#ifndef QV_RUNTIME_CLASSES_H
#define QV_RUNTIME_CLASSES_H

#include <ztType.h>

// Record indices: the order in which the type records are created (each
// parent before its child, so ztMemory comes before ztObject, ztTexture
// before ztClipTexture and ztPolytope before ztFrustum).
enum qvClassIndex {
    QV_CLASS_MEMORY,
    QV_CLASS_OBJECT,
    QV_CLASS_CYCLE_MEMORY,
    QV_CLASS_CYCLE_BUFFER,
    QV_CLASS_FLUX_MEMORY,
    QV_CLASS_FLUX,
    QV_CLASS_ENGINE,
    QV_CLASS_LIST,
    QV_CLASS_IMAGE_TILE,
    QV_CLASS_QUEUE,
    QV_CLASS_IMAGE_CACHE,
    QV_CLASS_TEXTURE,
    QV_CLASS_CLIP_TEXTURE,
    QV_CLASS_TEX_LOAD,
    QV_CLASS_TEX_LOD,
    QV_CLASS_DISP_LIST,
    QV_CLASS_GEO_SET,
    QV_CLASS_GEO_STATE,
    QV_CLASS_COLORTABLE,
    QV_CLASS_FONT,
    QV_CLASS_MATERIAL,
    QV_CLASS_LIGHT,
    QV_CLASS_LIGHT_MODEL,
    QV_CLASS_TEX_ENV,
    QV_CLASS_FOG,
    QV_CLASS_HIGHLIGHT,
    QV_CLASS_LPOINT_STATE,
    QV_CLASS_TEX_GEN,
    QV_CLASS_SPRITE,
    QV_CLASS_STATE,
    QV_CLASS_STATS,
    QV_CLASS_STRING,
    QV_CLASS_VIDEO_CHANNEL,
    QV_CLASS_WINDOW,
    QV_CLASS_CALLIGRAPHIC,
    QV_CLASS_POLYTOPE,
    QV_CLASS_FRUSTUM,
    QV_CLASS_MAT_STACK,
    QV_CLASS_GENERIC_MAT_STACK,
    QV_CLASS_HIT,
    QV_CLASS_DATA_POOL,
    QV_CLASS_FILE,
    QV_NUM_CLASSES
};

// The record of class `index`. The first call creates all records of
// the table, in its order, so whichever class asks first the records come
// out the same.
ZT_EXTERN_C_BEGIN
extern ZTDLLEXPORT ztType *_qvClassType(int index);
// Creates every record of the table once (the records only, no set-up).
extern ZTDLLEXPORT void _qvMakeClassTypes(void);
// Registers the class-wide set-up (the class's init) that _qvInitClasses
// calls, in table order, after the records exist.
typedef void (*_qvClassInitFunc)(void);
extern ZTDLLEXPORT void _qvSetClassInit(int index, _qvClassInitFunc fn);
ZT_EXTERN_C_END

// One row of a class table: a class and its parent, named.
struct qvClassRow {
    const char *name;
    const char *parent; // NULL for the root
    int fast;           // 1: the class takes a fast-test bit
};

// A registration table: its rows in record order (each parent before its
// children), the records made from them all at once, and the set-up each
// class attaches. libqv keeps one; each library built on it keeps its own,
// whose records follow libqv's. A table is constant-initialised, so set-ups
// can attach from static constructors in any order.
class ZTDLLEXPORT qvClassTable {
public:
    constexpr qvClassTable(const qvClassRow *rows, int count, ztType **records,
                           _qvClassInitFunc *setUps, _qvClassInitFunc before)
        : rows(rows), count(count), records(records), setUps(setUps), before(before),
          made(false)
    {
    }

    // Makes every record once: first `before` (the records the table
    // follows), then the rows in order. A parent is the record of an
    // earlier row of the same name, else the type of that name.
    void makeRecords();
    // Record `index`, made with all the others; NULL outside the table.
    ztType *record(int index);
    void setInit(int index, _qvClassInitFunc fn);
    // Makes the records, then runs the attached set-ups in table order.
    void initClasses();

private:
    const qvClassRow *rows;
    int count;
    ztType **records;
    _qvClassInitFunc *setUps;
    _qvClassInitFunc before;
    bool made;
};

// Runs `call` when the library is loaded.
#define QV_AT_LOAD(name, call)                                              \
    namespace {                                                             \
    struct name {                                                           \
        name() { call; }                                                    \
    } name##Instance;                                                       \
    }

// In a class's source file: QV_CLASS_INIT(QV_CLASS_LIST, ztList::init);
#define QV_CLASS_INIT(index, fn) QV_AT_LOAD(qvClassInit_##index, _qvSetClassInit(index, fn))

#endif
