// The graphics state of a window's context, and what the window code asks
// of classes that come later (statistics, calligraphic boards).
#include "display/display.h"

#include <ztMemory.h>

// ---- graphics state -------------------------------------------------
// PENDING(graphics state): a window's context state is created, attached
// within its share group, selected and loaded here once ztState exists.
ztState *qvStateNew(void *) { return NULL; }
void qvStateAttach(ztState *, ztState *) {}
void qvStateSelect(ztState *) {}
void qvStateLoad(ztState *) {}
void qvStateRelease(ztState *state)
{
    if (state)
        ztMemory::unrefDelete((void *)state);
}

// ---- statistics -----------------------------------------------------
// The stencil bits the statistics display uses for depth complexity
// (the statistics object's hardware attribute 1). PENDING(statistics):
// read ztStats::getHwAttr(1) once statistics exist; 3 is its initial value.
int qvStatsDepthComplexityBits() { return 3; }

// ---- calligraphic boards -------------------------------------------
// PENDING(calligraphic): ztCalligraphic::queryBoard(board) once
// calligraphic boards exist; no board answers 0.
int qvCalligQueryBoard(int) { return 0; }
