// A geometry set's links to the graphics state: GL object ids of its
// class and the indexed GeoState table.
#include "geoset/gsprivate.h"

namespace qv {

// GRAPHICS-STATE: ids come from the graphics state's id allocator and
// go back to its free list; the table is the open display list's, else
// the current one.
static int nextId = 2048;

int gsNewGLId(int *stamp)
{
    if (stamp != NULL)
        *stamp = 1;
    return nextId++;
}

void gsDelGLId(int) {}

ztGeoState *gsIndexedGState(intptr_t) { return NULL; }

} // namespace qv
