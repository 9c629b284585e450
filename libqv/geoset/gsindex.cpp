// The flat-shading hint a geometry set derives from its bindings (the
// draw indices are computed with the draw tables).
#include <ztGeoSet.h>

void ztGeoSet::qv_computeFlat()
{
    int c = getAttrBind(ZTGS_COLOR4);
    int n = getAttrBind(ZTGS_NORMAL3);
    if (c == ZTGS_PER_VERTEX || n == ZTGS_PER_VERTEX)
        flags &= ~ZTGS_F_NO_PER_VERTEX;
    else
        flags |= ZTGS_F_NO_PER_VERTEX;
}
