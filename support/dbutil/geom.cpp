// Geometry records: one primitive with room for a number of vertices.
#include <ztdu.h>

#include <stdlib.h>
#include <string.h>

namespace {

// Grows (or shrinks) one array to n elements, keeping what fits.
template <class T> bool resize(T *&array, int old, int n)
{
    T *p = static_cast<T *>(calloc((size_t)n, sizeof(T)));
    if (p == NULL)
        return false;
    if (array != NULL)
        memcpy(p, array, (size_t)(old < n ? old : n) * sizeof(T));
    free(array);
    array = p;
    return true;
}

} // namespace

extern "C" ztdGeom *ztdNewGeom(int n)
{
    ztdGeom *g = static_cast<ztdGeom *>(calloc(1, sizeof(ztdGeom)));
    if (g == NULL)
        return NULL;
    if (ztdResizeGeom(g, n) == NULL) {
        free(g);
        return NULL;
    }
    g->primtype = ZTD_POLYGON;
    return g;
}

extern "C" ztdGeom *ztdResizeGeom(ztdGeom *g, int n)
{
    if (g == NULL || n < 1 || n > (1 << 24))
        return NULL;
    ztdGeom t = *g;
    if (!resize(t.coords, t.maxVerts, n) || !resize(t.norms, t.maxVerts, n) ||
        !resize(t.colors, t.maxVerts, n) || !resize(t.texCoords, t.maxVerts, n)) {
        // Keep the record whole: arrays already moved are at the new size,
        // so only the smaller count holds for all of them.
        t.maxVerts = t.maxVerts < n ? t.maxVerts : n;
        *g = t;
        return NULL;
    }
    t.maxVerts = n;
    if (t.numVerts > n)
        t.numVerts = n;
    *g = t;
    return g;
}

extern "C" void ztdDelGeom(ztdGeom *g)
{
    if (g == NULL)
        return;
    free(g->coords);
    free(g->norms);
    free(g->colors);
    free(g->texCoords);
    free(g);
}
