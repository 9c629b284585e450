// Interim geometry set members, until the full class arrives.
#include <ztGeoSet.h>

#include <cstdlib>

// Keeps a geometry set's primitive type, lengths and attribute lists, held as the caller's
// pointers, and the state derived from them. Changing the primitive count, type or lengths only
// marks the counts dirty; qv_computeCounts later totals the vertices and clears the mark. Binding,
// type and draw mode changes refresh the per-vertex flag through qv_computeFlat.
ztGeoSet::ztGeoSet()
    : drawIndex(1157), directIndex(1157), objIndex(1157), baseIndex(1157), vaIndex(0),
      packedFormat(0), drawBin(-1), drawOrder(0xFFFFFFFF), flags(NO_GL_ID), numPrims(0),
      primType(0), bindings(0x20), colorList(nullptr), normalList(nullptr),
      texCoordList(nullptr), coordList(nullptr), colorIndex(nullptr), normalIndex(nullptr),
      texCoordIndex(nullptr), coordIndex(nullptr), primLengths(nullptr), lineWidth(0),
      pointSize(0), gstate(nullptr), packedAttrs(nullptr), glStamp(1), glId(-1),
      isectMask(0xFFFFFFFF), triCache(nullptr), triCacheCount(0), numVerts(0), numGLPrims(0),
      hlight(nullptr), decalPlane(nullptr)
{
    qv_computeIndex();
}

void ztGeoSet::setNumPrims(int n)
{
    numPrims = n;
    flags |= COUNTS_DIRTY;
}

void ztGeoSet::setPrimType(int type)
{
    primType = static_cast<unsigned short>(type);
    if (type == 6 || type == 7 || type == 10 || type == 14 || type == 17)
        flags |= FLAT;
    qv_computeFlat();
    qv_computeIndex();
    flags |= COUNTS_DIRTY;
}

void ztGeoSet::setPrimLengths(int *lengths)
{
    primLengths = lengths;
    flags |= COUNTS_DIRTY;
    qv_computeIndex();
}

// Hides a strip by negating its length in the caller's own array. A second call changes nothing,
// and the counts stay valid because qv_computeCounts sums absolute lengths.
void ztGeoSet::hideStripPrim(int i)
{
    if (primLengths && primLengths[i] > 0)
        primLengths[i] = -primLengths[i];
}

// Bindings share one word: texture coordinates in bit 0, normals in bits 1-2, colours in bits 3-4.
// The colour or normal binding is shifted in unmasked, so it must be 0 to 3. Colour binding 3
// turns the initial 0x20 into 0x38.
void ztGeoSet::setAttr(int attr, int binding, void *list, unsigned short *indexList)
{
    switch (attr) {
    case ZTGS_COLOR4:
        colorList = list;
        colorIndex = indexList;
        bindings = static_cast<unsigned short>((bindings & ~0x18) | (binding << 3));
        qv_computeFlat();
        break;
    case ZTGS_NORMAL3:
        normalList = list;
        normalIndex = indexList;
        bindings = static_cast<unsigned short>((bindings & ~0x6) | (binding << 1));
        qv_computeFlat();
        break;
    case ZTGS_TEXCOORD2:
        texCoordList = list;
        texCoordIndex = indexList;
        bindings = static_cast<unsigned short>((bindings & ~1) | (binding == 3 ? 1 : 0));
        break;
    case ZTGS_COORD3:
        coordList = list;
        coordIndex = indexList;
        break;
    case ZTGS_PACKED:
        packedAttrs = list;
        packedFormat = static_cast<unsigned char>(binding);
        break;
    }
    qv_computeIndex();
}

void ztGeoSet::setDrawMode(int mode, int value)
{
    const unsigned int bit = mode == ZTGS_DRAW_FLAT    ? FLAT
                             : mode == ZTGS_DRAW_WIRE  ? WIREFRAME
                             : mode == ZTGS_DRAW_PACKED ? PACKED
                                                        : COMPILE;
    if (value)
        flags |= bit;
    else
        flags &= ~bit;
    // Leaving wireframe maps types 11-17 back to their plain counterparts, so 14 becomes pub[3],
    // 7. Both take vertices alike, so the counts need no dirty mark.
    if (mode == ZTGS_DRAW_WIRE && !value) {
        static const unsigned short pub[] = {3, 4, 5, 7, 8, 9, 10};
        if (primType >= 11 && primType <= 17)
            primType = pub[primType - 11];
    }
    qv_computeFlat();
    qv_computeIndex();
}

void ztGeoSet::setHlight(ztHighlight *h)
{
    hlight = h;
    qv_computeIndex();
}

void *ztGeoSet::qv_getList(int attr) const
{
    switch (attr) {
    case ZTGS_COLOR4: return colorList;
    case ZTGS_NORMAL3: return normalList;
    case ZTGS_TEXCOORD2: return texCoordList;
    case ZTGS_COORD3: return coordList;
    case ZTGS_PACKED: return packedAttrs;
    }
    return nullptr;
}

// A nonzero table entry is a fixed vertex count per primitive: five primitives of type 4 give 20.
// Otherwise the lengths are summed, so {4, -5} gives 9 and a null array 0.
void ztGeoSet::qv_computeCounts()
{
    static const int per[] = {1, 2, 0, 3, 4, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0, 0};
    if (primType < 18 && per[primType]) {
        numVerts = per[primType] * numPrims;
    } else {
        numVerts = 0;
        for (int i = 0; primLengths && i < numPrims; ++i)
            numVerts += std::abs(primLengths[i]);
    }
    flags &= ~COUNTS_DIRTY;
}

void ztGeoSet::qv_computeFlat()
{
    // Binding value 3 in either field means per-vertex data; texture coordinates have no say.
    if (((bindings >> 3) & 3) == 3 || ((bindings >> 1) & 3) == 3)
        flags &= ~NO_PER_VERTEX;
    else
        flags |= NO_PER_VERTEX;
}
