// What flattening geometry into its coordinates needs of a geometry set's
// attribute lists: the range a set uses, checked against the list's block,
// and a list of the set's own to change.
#ifndef ZT_NODES_GSETLISTS_H
#define ZT_NODES_GSETLISTS_H

#include <ztGeoSet.h>
#include <ztMemory.h>

#include <string.h>

namespace zt {

// The range of an attribute's list a set uses: false when the list is
// missing or the range reaches past the list's block (an index list from
// a file could point anywhere).
inline bool attrRange(const ztGeoSet *gset, int attr, int *lo, int *hi)
{
    const int n = gset->getAttrRange(attr, lo, hi);
    if (*hi < 0) {
        *lo = 0;
        *hi = n - 1;
    }
    if (*hi < 0)
        return true; // nothing to transform
    void *list = gset->qv_getList(attr);
    if (list == NULL || *lo < 0)
        return false;
    const unsigned long long need = ((unsigned long long)*hi + 1) * sizeof(ztVec3);
    return need <= ztMemory::getSize(list);
}

// The list of attr, copied for this set alone when others share it.
inline ztVec3 *ownList(ztGeoSet *gset, int attr, int lo, int hi)
{
    void *list;
    unsigned short *index;
    gset->getAttrLists(attr, &list, &index);
    if (ztMemory::getRef(list) <= 1)
        return static_cast<ztVec3 *>(list);
    ztVec3 *copy = static_cast<ztVec3 *>(ztMemory::malloc(
        (unsigned int)(((size_t)hi + 1) * sizeof(ztVec3)), ztMemory::getArena(gset)));
    if (copy == NULL)
        return NULL;
    memcpy(copy + lo, static_cast<ztVec3 *>(list) + lo, ((size_t)(hi - lo) + 1) * sizeof(ztVec3));
    gset->setAttr(attr, gset->getAttrBind(attr), copy, index);
    return copy;
}

} // namespace zt

#endif
