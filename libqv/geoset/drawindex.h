// Why a set cannot be drawn, and the global draw-mode bits.
#ifndef QV_GEOSET_DRAWINDEX_H
#define QV_GEOSET_DRAWINDEX_H

#include <ztGeoSet.h>

// Bits of ztGeoSet::activeModeMask.
enum {
    QV_MODE_SPRITE = 0x1,
    QV_MODE_COLORTABLE = 0x2,
    QV_MODE_HIGHLIGHT = 0x4,
    QV_MODE_FILTER = 0x8,
    QV_MODE_DECAL_PLANE = 0x10
};

// Faults that leave a set with the error routine in all four indices.
enum {
    QV_FAULT_NONE,
    QV_FAULT_TYPE,    // a primitive type without a table block
    QV_FAULT_COORDS,  // no coordinate list where the routine reads one
    QV_FAULT_LENGTHS, // a strip type without strip lengths
    QV_FAULT_PACKED   // drawn from a packed array it does not have
};

int qvDrawFault(const ztGeoSet *g);

// Packed formats whose element holds the coordinates, and those whose
// normals come from the normal list.
inline bool qvFormatHasCoords(int format) { return format >= 1 && format <= 13 && format % 3 == 1; }
inline bool qvFormatListNormals(int format)
{
    return format >= 3 && format <= 12 && format % 3 == 0;
}

// A set drawn from its packed array (packed, not indexed) in a format whose
// normals come from the normal list: per-vertex normals are then one per
// vertex, like the element, whatever the primitive type (a flat type's
// immediate routines read one per triangle).
inline bool qvPackedListNormals(const ztGeoSet *g)
{
    return (g->flags & ZTGS_F_PACKED) && g->coordIndex == nullptr &&
           qvFormatListNormals(g->packedFormat);
}

// How many colours a draw of g reads from the colour array it is given:
// its highest colour index + 1 (indexed), or the number of colours its
// binding uses (in order); 0 with colours off. A colour table stands in
// for a set's colours only when it holds that many.
int qvColorReach(const ztGeoSet *g);
inline bool qvColorsFitTable(const ztGeoSet *g, int tableSize)
{
    return qvColorReach(g) <= tableSize;
}

#endif
