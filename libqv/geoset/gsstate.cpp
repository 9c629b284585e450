// A geometry set's links to the graphics state: GL object ids of its
// class and the indexed GeoState table.
#include <ztGeoState.h>
#include <ztState.h>

#include "geoset/gsprivate.h"

#include <limits.h>

namespace qv {

int gsNewGLId(int *stamp) { return _ztNewId(ztGeoSet::getClassType(), stamp); }

void gsDelGLId(int id) { _ztDelId(id, ztGeoSet::getClassType()); }

ztGeoState *gsIndexedGState(intptr_t index)
{
    if (index < 0 || index > INT_MAX)
        return NULL;
    // DISPLAY-LIST-TABLE: while a display list records, its own GeoState
    // table (the one current when it was opened) is the one to consult.
    // Recording a table into a list also makes it the current table, so
    // until lists keep their own the current table stands for it.
    return ztGetCurIndexedGState((int)index);
}

} // namespace qv
