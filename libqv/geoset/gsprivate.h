// Helpers shared by the geometry-set sources: holding references, the
// current data of a held list, and the set's links to the graphics state
// (GL object ids, the indexed GeoState table).
#ifndef QV_GEOSET_GSPRIVATE_H
#define QV_GEOSET_GSPRIVATE_H

#include <ztGeoSet.h>
#include <ztCycleBuffer.h>
#include <ztFlux.h>

namespace qv {

// Stores p in slot: p is referenced before the old object is released,
// so storing the object already held is safe. Release lowers the count
// and never destroys.
template <typename T, typename U>
inline void gsHold(T *&slot, U *p)
{
    ztMemory::ref((void *)p);
    void *old = (void *)slot;
    slot = (T *)p;
    ztMemory::unref(old);
}

// The mask operation of setIsectMask: bitOp 1 replaces the mask, 2 ORs
// value into it, any other ANDs.
inline void gsMaskOp(unsigned int &mask, unsigned int value, int bitOp)
{
    if (bitOp == 1)
        mask = value;
    else if (bitOp == 2)
        mask |= value;
    else
        mask &= value;
}

// Types that take strip lengths: line strips, triangle strips, fans and
// polygons, and their flat and wireframe forms.
inline bool gsIsStripType(int type)
{
    switch (type) {
    case ZTGS_LINESTRIPS:
    case ZTGS_TRISTRIPS:
    case ZTGS_FLAT_LINESTRIPS:
    case ZTGS_FLAT_TRISTRIPS:
    case ZTGS_POLYS:
    case ZTGS_TRIFANS:
    case ZTGS_FLAT_TRIFANS:
    case ZTGS_WF_TRISTRIPS:
    case ZTGS_FLAT_WF_TRISTRIPS:
    case ZTGS_WF_POLYS:
    case ZTGS_WF_TRIFANS:
    case ZTGS_FLAT_WF_TRIFANS:
        return true;
    default:
        return false;
    }
}

// Types that carry one colour or normal per segment or triangle.
inline bool gsIsFlatType(int type)
{
    return type == ZTGS_FLAT_LINESTRIPS || type == ZTGS_FLAT_TRISTRIPS ||
           type == ZTGS_FLAT_TRIFANS || type == ZTGS_FLAT_WF_TRISTRIPS ||
           type == ZTGS_FLAT_WF_TRIFANS;
}

// A highlight pointer that names an object: neither NULL nor the marker 1.
inline bool gsIsHighlight(const ztHighlight *h)
{
    return h != NULL && h != (const ztHighlight *)1;
}

// The current data of a list whose holder bits (of its own attribute)
// are `held`: a flux's current buffer, a cycle buffer's current copy, or
// the list itself.
inline void *gsCurData(void *list, unsigned int held)
{
    if (list == NULL || held == 0)
        return list;
    if (held & ZTGS_F_FLUX_HOLDERS)
        return ((ztFlux *)list)->getCurData();
    return ((ztCycleBuffer *)list)->getCurData();
}

// A GL object id of the geometry-set class, its first stamp in *stamp.
int gsNewGLId(int *stamp);
// Gives an id back.
void gsDelGLId(int id);
// Entry `index` of the GeoState table in force (NULL outside it): the
// open display list's own table while one records, else the current one.
ztGeoState *gsIndexedGState(intptr_t index);

// The GL display-list name of GL object `id` in the current GL name space
// (0 when it has none there, or there is no name space).
unsigned int gsGLListName(int id);
// The same, made when missing, with any list defined under it deleted:
// ready for glNewList. 0 when there is no name space or no name left.
unsigned int gsFreshGLList(int id);

} // namespace qv

#endif
