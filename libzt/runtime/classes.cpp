// The registration table of libzt's classes, and the state of start-up
// that every class reads.
#include "runtime/classes.h"

#include <qvInit.h>
#include <ztInit.h>

// Keeps one row, one type record and one set-up slot per class, all addressed by ztClassIndex.
// Class sources attach their set-ups through _ztSetClassInit, and _ztInitClasses runs them later
// in table order. Rows and enum must change together: the assertion compares counts only, so two
// swapped rows would still compile.
static_assert(ZT_NUM_CLASSES == ZT_NUM_CLASS_TYPES, "one row per class");

// Set by ztConfig, which refuses to run again once this is nonzero.
int _ztConfiged = 0;

namespace {

// In record order. Sixteen classes take fast-test bits, the sixteen that
// libqv leaves.
const qvClassRow classRows[ZT_NUM_CLASSES] = {
    {"ztPath", "ztList", 0},
    {"ztUpdatable", "ztObject", 1},
    {"ztLODState", "ztUpdatable", 0},
    {"ztMPClipTexture", "ztUpdatable", 0},
    {"ztFrameStats", "ztUpdatable", 0},
    {"ztChannel", "ztUpdatable", 0},
    {"ztPipeVideoChannel", "ztUpdatable", 0},
    {"ztPipeWindow", "ztUpdatable", 0},
    {"ztPipe", "ztUpdatable", 0},
    {"ztEarthSky", "ztUpdatable", 0},
    {"ztNode", "ztUpdatable", 1},
    {"ztGeode", "ztNode", 1},
    {"ztLightPoint", "ztNode", 1},
    {"ztLightSource", "ztNode", 1},
    {"ztText", "ztNode", 1},
    {"ztASD", "ztNode", 0},
    {"ztGroup", "ztNode", 1},
    {"ztBillboard", "ztGeode", 1},
    {"ztLOD", "ztGroup", 1},
    {"ztLayer", "ztGroup", 1},
    {"ztMorph", "ztGroup", 0},
    {"ztPartition", "ztGroup", 0},
    {"ztScene", "ztGroup", 1},
    {"ztSequence", "ztGroup", 1},
    {"ztSwitch", "ztGroup", 1},
    {"ztSCS", "ztGroup", 1},
    {"ztDCS", "ztSCS", 1},
    {"ztFCS", "ztSCS", 1},
    {"ztDoubleSCS", "ztGroup", 0},
    {"ztDoubleDCS", "ztDoubleSCS", 0},
    {"ztDoubleFCS", "ztDoubleSCS", 0},
};

ztType *records[ZT_NUM_CLASSES];
// Zeroed as static storage, so a class that attaches no set-up keeps NULL here.
_qvClassInitFunc setUps[ZT_NUM_CLASSES];
qvClassTable table(classRows, ZT_NUM_CLASSES, records, setUps, _qvMakeClassTypes);

} // namespace

// For example, ZT_CLASS_GROUP is 16 and row 16 is ztGroup.
extern "C" ztType *_ztClassType(int index) { return table.record(index); }

extern "C" void _ztSetClassInit(int index, _qvClassInitFunc fn) { table.setInit(index, fn); }

extern "C" void _ztInitClasses(void)
{
    // libqv goes first because rows here name parents, such as ztObject, that this table does not
    // hold.
    _qvInitClasses();
    table.initClasses();
}
