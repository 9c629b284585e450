// The answers of triangle query arrays: every piece of terrain under the
// registered triangles, as a fan of triangles, written into a float
// record or into a geometry set that grows to hold them.
#include <ztGeoSet.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include "terrain/queries.h"
#include "terrain/queryarrays.h"

#include <string.h>

namespace {

// Calls fn(triangle, polygon, k) for every fan triangle (p0, pk, pk+1) of every
// polygon the array's triangles answer, in order, while fn answers true.
template <class F>
void forEachFanTriangle(ztASDQueryArray *a, ztTerrain *t, ztTerrainTriangleQueryResult *r, F fn)
{
    for (_ztTerrainRegisteredTriangle *tri : a->tris) {
        if (tri == NULL || !t->queryTriangle(tri, r))
            continue;
        for (int p = 0; p < r->count; p++) {
            const ztTerrainPolygon &poly = r->polygons[p];
            for (int k = 1; k + 1 < poly.count; k++)
                if (!fn(*tri, poly, k))
                    return;
        }
    }
}

// The corners of fan triangle k.
inline int corner(int c, int k) { return c == 0 ? 0 : k + c - 1; }

// The unit normal of the polygon's plane turned against down.
void fanNormal(const ztTerrainPolygon &poly, int k, const float *down, float n[3])
{
    zt_terrain::facingNormal(poly.points[0], poly.points[k], poly.points[k + 1], down, n);
}

// The kinds of a geometry-set answer: attribute, floats per vertex.
struct Kind {
    unsigned int bit;
    int attr;
    int floats;
};
const Kind kKinds[4] = {{ZTASD_QUERY_COORDS, ZTGS_COORD3, 3},
                        {ZTASD_QUERY_TEXCOORDS, ZTGS_TEXCOORD2, 2},
                        {ZTASD_QUERY_COLORS, ZTGS_COLOR4, 4},
                        {ZTASD_QUERY_NORMALS, ZTGS_NORMAL3, 3}};

// A list of `triangles` triangles of kind k, holding the first `keep`
// triangles of `old`; held by the set in place of old.
float *growList(ztGeoSet *gset, const Kind &k, float *old, int keep, int triangles)
{
    const size_t bytes = (size_t)triangles * 3 * (size_t)k.floats * sizeof(float);
    float *list = static_cast<float *>(ztMalloc((unsigned int)bytes, ztGetSharedArena()));
    if (list == NULL)
        return NULL;
    memset(list, 0, bytes);
    if (old && keep > 0)
        memcpy(list, old, (size_t)keep * 3 * (size_t)k.floats * sizeof(float));
    // The set takes the new list; the old one goes unless someone else
    // holds it.
    ztMemory::ref(old);
    gset->setAttr(k.attr, ZTGS_PER_VERTEX, list, NULL);
    ztMemory::unrefDelete(old);
    return list;
}

} // namespace

void zt::asdFillTriQueryArray(ztASDQueryArray *a, char *record, ztTerrain *t,
                              ztTerrainTriangleQueryResult *r)
{
    char *head = record + ((a->mask & ZTASD_QUERY_HEADER_TIME) ? sizeof(double) : 0);
    float *out = reinterpret_cast<float *>(head + sizeof(int32_t));
    const bool tex = (a->mask & ZTASD_QUERY_TEXCOORDS) != 0;
    const bool col = (a->mask & ZTASD_QUERY_COLORS) != 0;
    int32_t written = 0;
    forEachFanTriangle(a, t, r, [&](const _ztTerrainRegisteredTriangle &,
                                    const ztTerrainPolygon &poly, int k) {
        if (written >= a->capacity)
            return false;
        for (int c = 0; c < 3; c++, out += 3)
            memcpy(out, poly.points[corner(c, k)], 3 * sizeof(float));
        if (tex)
            for (int c = 0; c < 3; c++, out += 2)
                memcpy(out, poly.texCoords[corner(c, k)], 2 * sizeof(float));
        if (col)
            for (int c = 0; c < 3; c++, out += 4)
                memcpy(out, poly.pointColors[corner(c, k)], 4 * sizeof(float));
        written++;
        return true;
    });
    memcpy(head, &written, sizeof written);
}

void zt::asdFillTriQueryGeoSet(ztASDQueryArray *a, ztGeoSet *gset, ztTerrain *t,
                               ztTerrainTriangleQueryResult *r)
{
    float *lists[4] = {NULL, NULL, NULL, NULL};
    int capacity = -1;
    bool any = false;
    const int tris = (int)a->tris.size();
    for (int i = 0; i < 4; i++) {
        const Kind &k = kKinds[i];
        if (!(a->mask & k.bit))
            continue;
        any = true;
        void *list = NULL;
        unsigned short *index = NULL;
        gset->getAttrLists(k.attr, &list, &index);
        int room;
        if (list == NULL) {
            // None yet: a list for the array's triangles.
            room = tris > 0 ? tris : 1;
            lists[i] = growList(gset, k, NULL, 0, room);
        } else if (ztMemory::getMemory(list) == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztASD: a list of the results set is not a toolkit memory block; its size "
                     "is unknown and nothing is written.\n");
            return;
        } else {
            lists[i] = static_cast<float *>(list);
            room = (int)(ztMemory::getSize(list) / 4 / (unsigned int)(3 * k.floats));
        }
        if (lists[i] == NULL)
            return;
        capacity = capacity < 0 ? room : (room < capacity ? room : capacity);
    }
    if (!any) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Gset Query mask is empty.\n");
        return;
    }
    int written = 0;
    bool failed = false;
    forEachFanTriangle(a, t, r, [&](const _ztTerrainRegisteredTriangle &tri,
                                    const ztTerrainPolygon &poly, int k) {
        if (written >= capacity) {
            const int grown = (3 * capacity + 9) / 2;
            for (int i = 0; i < 4; i++)
                if (lists[i] && !(lists[i] = growList(gset, kKinds[i], lists[i], written, grown)))
                    failed = true;
            if (failed)
                return false;
            capacity = grown;
        }
        float normal[3];
        if (lists[3])
            fanNormal(poly, k, tri.down, normal);
        for (int c = 0; c < 3; c++) {
            const int v = written * 3 + c, p = corner(c, k);
            if (lists[0])
                memcpy(lists[0] + v * 3, poly.points[p], 3 * sizeof(float));
            if (lists[1])
                memcpy(lists[1] + v * 2, poly.texCoords[p], 2 * sizeof(float));
            if (lists[2])
                memcpy(lists[2] + v * 4, poly.pointColors[p], 4 * sizeof(float));
            if (lists[3])
                memcpy(lists[3] + v * 3, normal, 3 * sizeof(float));
        }
        written++;
        return true;
    });
    for (int i = 0; i < 4; i++)
        if (lists[i])
            gset->setAttr(kKinds[i].attr, ZTGS_PER_VERTEX, lists[i], NULL);
    gset->setNumPrims(written);
}
