// The fields a geometry set derives from its own: the flat-shading hint,
// the internal wireframe type, the strip-type and indexing bits, and the
// draw indices.
#include <ztGeoSet.h>

#include "geoset/gsprivate.h"

void ztGeoSet::qv_computeFlat()
{
    int c = getAttrBind(ZTGS_COLOR4);
    int n = getAttrBind(ZTGS_NORMAL3);
    if (c == ZTGS_PER_VERTEX || n == ZTGS_PER_VERTEX)
        flags &= ~ZTGS_F_NO_PER_VERTEX;
    else
        flags |= ZTGS_F_NO_PER_VERTEX;
}

void ztGeoSet::qv_computeIndex()
{
    // In wireframe mode the triangle-based types take their internal
    // wireframe forms.
    if (flags & ZTGS_F_WIREFRAME) {
        switch (primType) {
        case ZTGS_TRIS:
            primType = ZTGS_WF_TRIS;
            break;
        case ZTGS_QUADS:
            primType = ZTGS_WF_QUADS;
            break;
        case ZTGS_TRISTRIPS:
            primType = ZTGS_WF_TRISTRIPS;
            break;
        case ZTGS_FLAT_TRISTRIPS:
            primType = ZTGS_FLAT_WF_TRISTRIPS;
            break;
        case ZTGS_POLYS:
            primType = ZTGS_WF_POLYS;
            break;
        case ZTGS_TRIFANS:
            primType = ZTGS_WF_TRIFANS;
            break;
        case ZTGS_FLAT_TRIFANS:
            primType = ZTGS_FLAT_WF_TRIFANS;
            break;
        default:
            break;
        }
    }

    if (qv::gsIsStripType(primType))
        flags |= ZTGS_F_STRIP_TYPE;
    else
        flags &= ~ZTGS_F_STRIP_TYPE;

    drawIndex = directIndex = objIndex = baseIndex = ZTGS_ERROR_DRAW_INDEX;
    if (coordList == NULL && !(flags & ZTGS_F_PACKED))
        return;

    if (coordIndex == NULL)
        bindings |= ZTGS_B_NON_INDEXED;
    else
        bindings &= (unsigned short)~ZTGS_B_NON_INDEXED;

    // DRAW-TABLES: the routine of the set's block and slot (or a
    // vertex-array special, the general routine, the compiled object) is
    // chosen here from the bindings, lists and modes. Until then every
    // set draws through the error entry.
}
