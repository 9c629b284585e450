// Geometry-set counts, attribute ranges, bounds and queries.
//
// Strip lengths count by their absolute values: a hidden strip still owns
// its vertices. A strip contributes max(|length| - 2, 0) triangles
// (max(|length| - 1, 0) segments for line strips), so no count goes
// negative. A strip type without a length array counts as empty.
#include <ztGeoSet.h>
#include <ztNotify.h>

#include "geoset/drawindex.h"
#include "geoset/gsprivate.h"
#include "math/finite.h"

#include <limits.h>

namespace {

struct Counts {
    long long verts; // vertices
    long long prims; // triangles, segments or points
};

int clampCount(long long n) { return n > INT_MAX ? INT_MAX : (int)n; }

// Vertex and primitive counts of a type; false for a type that has none.
bool countsOf(int type, int numPrims, const int *lengths, Counts *c)
{
    long long n = numPrims > 0 ? numPrims : 0;
    // Vertices of the strips, and the vertices each strip has past its
    // first `skip` (what its segments or triangles number).
    auto strips = [n, lengths](long long skip) {
        Counts s = {0, 0};
        for (long long i = 0; lengths != NULL && i < n; i++) {
            long long l = lengths[i];
            if (l < 0)
                l = -l;
            s.verts += l;
            s.prims += l > skip ? l - skip : 0;
        }
        return s;
    };
    switch (type) {
    case ZTGS_POINTS:
        *c = {n, n};
        return true;
    case ZTGS_LINES:
        *c = {2 * n, n};
        return true;
    case ZTGS_LINESTRIPS:
    case ZTGS_FLAT_LINESTRIPS:
        *c = strips(1);
        return true;
    case ZTGS_TRIS:
    case ZTGS_WF_TRIS:
        *c = {3 * n, n};
        return true;
    case ZTGS_QUADS:
    case ZTGS_WF_QUADS:
        *c = {4 * n, 2 * n};
        return true;
    default:
        if (!qv::gsIsStripType(type))
            return false;
        *c = strips(2); // strips, fans and polygons
        return true;
    }
}

void setRange(int *min, int *max, int lo, int hi)
{
    if (min != NULL)
        *min = lo;
    if (max != NULL)
        *max = hi;
}

} // namespace

/* ---------------- counts ---------------- */

void ztGeoSet::qv_computeCounts()
{
    Counts c;
    if (countsOf(primType, numPrims, primLengths, &c)) {
        numVerts = clampCount(c.verts);
        numGLPrims = clampCount(c.prims);
    }
    flags &= ~ZTGS_F_COUNTS_DIRTY;
}

int ztGeoSet::qv_getNumVerts() const
{
    Counts c;
    if (!countsOf(primType, numPrims, primLengths, &c)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                 "ztGeoSet::qv_getNumVerts - Primitive type Unknown: %d ", primType);
        return -1;
    }
    return clampCount(c.verts);
}

int ztGeoSet::getAttrRange(int attr, int *min, int *max) const
{
    int binding = getAttrBind(attr);
    void *list = NULL;
    unsigned short *index = NULL;
    getAttrLists(attr, &list, &index);

    long long c = 0;
    Counts counts;
    switch (binding) {
    case ZTGS_PER_PRIM:
        c = numPrims > 0 ? numPrims : 0;
        break;
    case ZTGS_OVERALL:
        c = 1;
        break;
    case ZTGS_PER_VERTEX:
        // A flat type's colours and normals come one per segment or
        // triangle, except normals a packed array's vertices read from
        // the normal list.
        if (countsOf(primType, numPrims, primLengths, &counts))
            c = qv::gsIsFlatType(primType) &&
                        (attr == ZTGS_COLOR4 ||
                         (attr == ZTGS_NORMAL3 && !qvPackedListNormals(this)))
                    ? counts.prims
                    : counts.verts;
        break;
    default:
        break;
    }
    int count = clampCount(c);
    if (count == 0 || !qv_isIndexed() || index == NULL) {
        setRange(min, max, 0, -1);
        return count;
    }
    if (min != NULL || max != NULL) {
        int lo = 0xFFFF, hi = 0;
        for (int i = 0; i < count; i++) {
            int v = index[i];
            if (v < lo)
                lo = v;
            if (v > hi)
                hi = v;
        }
        setRange(min, max, lo, hi);
    }
    return count;
}

int ztGeoSet::query(unsigned int token, void *dst)
{
    if (dst == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoSet::query() - NULL destination.");
        return 0;
    }
    if (flags & ZTGS_F_COUNTS_DIRTY)
        qv_computeCounts();
    int answer;
    switch (token) {
    case ZTGS_QUERY_TRIS:
        switch (primType) {
        case ZTGS_POINTS:
        case ZTGS_LINES:
        case ZTGS_LINESTRIPS:
        case ZTGS_FLAT_LINESTRIPS:
            answer = 0;
            break;
        default:
            answer = primType <= ZTGS_LAST_PRIM_TYPE ? numGLPrims : 0;
            break;
        }
        break;
    case ZTGS_QUERY_VERTS:
        answer = numVerts;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoSet::query() - unknown query token %d",
                 (int)token);
        return 0;
    }
    *(int *)dst = answer;
    return (int)sizeof(int);
}

int ztGeoSet::mQuery(unsigned int *tokens, void *dst)
{
    if (dst == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoSet::mQuery() - NULL destination.");
        return 0;
    }
    int total = 0;
    for (unsigned int *t = tokens; t != NULL && *t != 0; t++)
        total += query(*t, (char *)dst + total);
    return total;
}

/* ---------------- bounds ---------------- */

void ztGeoSet::qv_computeBBox()
{
    if (flags & (ZTGS_F_STATIC_BOUND | ZTGS_F_BOUND_FLUX))
        return;
    const float *coords = NULL;
    if (numPrims > 0 && coordList != NULL) {
        qv_computeCounts();
        coords = (const float *)qv_getList(ZTGS_COORD3);
    }
    // No vertex is used: an empty box that is not valid.
    if (coords == NULL || numVerts <= 0) {
        bbox.makeEmpty();
        flags &= ~ZTGS_F_BOUND_VALID;
        return;
    }
    // Vertices that are not finite take no part: they draw nothing a
    // bound could hold, and would spoil the bound of everything above.
    // Without a finite vertex the box is empty.
    const unsigned short *index = coordIndex;
    bool any = false;
    float *lo = bbox.min.vec, *hi = bbox.max.vec;
    for (int k = 0; k < numVerts; k++) {
        const float *v = coords + 3 * (size_t)(index != NULL ? index[k] : k);
        if (!qvfinite::point(v))
            continue;
        if (!any) {
            bbox.min.set(v[0], v[1], v[2]);
            bbox.max.set(v[0], v[1], v[2]);
            any = true;
            continue;
        }
        for (int a = 0; a < 3; a++) {
            if (v[a] < lo[a])
                lo[a] = v[a];
            if (v[a] > hi[a])
                hi[a] = v[a];
        }
    }
    if (!any)
        bbox.makeEmpty();
    flags |= ZTGS_F_BOUND_VALID;
}

ztBox *ztGeoSet::qv_getBBoxP()
{
    if (flags & ZTGS_F_BOUND_FLUX)
        return (ztBox *)boundFlux->getCurData();
    return (flags & ZTGS_F_BOUND_VALID) ? &bbox : NULL;
}

void ztGeoSet::setBound(ztBox *box, int mode)
{
    bool toStatic = mode == 1;
    bool wasStatic = (flags & ZTGS_F_STATIC_BOUND) != 0;
    if (flags & ZTGS_F_BOUND_FLUX) {
        ztBox *w = box != NULL ? (ztBox *)boundFlux->getWritableData() : NULL;
        if (w != NULL) {
            *w = *box;
            boundFlux->writeComplete();
        }
    } else if (box != NULL) {
        bbox = *box;
        flags |= ZTGS_F_BOUND_VALID;
    } else if (!(wasStatic && toStatic)) {
        // The box is computed unless the bound was static and stays so.
        flags &= ~ZTGS_F_STATIC_BOUND;
        qv_computeBBox();
    }
    if (toStatic)
        flags |= ZTGS_F_STATIC_BOUND;
    else
        flags &= ~ZTGS_F_STATIC_BOUND;
}

int ztGeoSet::getBound(ztBox *box)
{
    if (box != NULL) {
        if (flags & ZTGS_F_BOUND_FLUX) {
            const ztBox *cur = (const ztBox *)boundFlux->getCurData();
            if (cur != NULL)
                *box = *cur;
            else
                box->makeEmpty();
        } else {
            if (!(flags & ZTGS_F_BOUND_VALID))
                qv_computeBBox();
            *box = bbox;
        }
    }
    return (flags & ZTGS_F_STATIC_BOUND) ? 1 : 2;
}

void ztGeoSet::setBoundFlux(ztFlux *flux)
{
    if (flux != NULL && flux->getDataSize() < sizeof(ztBox)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSet::setBoundFlux() ztFlux data of %u bytes cannot hold a ztBox.",
                 flux->getDataSize());
        return;
    }
    ztMemory::ref(flux);
    if (flags & ZTGS_F_BOUND_FLUX) {
        ztMemory::unref(boundFlux);
        boundFlux = NULL;
        flags &= ~(ZTGS_F_BOUND_FLUX | ZTGS_F_BOUND_VALID);
    }
    if (flux == NULL) {
        qv_computeBBox();
        return;
    }
    bbox.makeEmpty();
    boundFlux = flux;
    flags |= ZTGS_F_BOUND_FLUX | ZTGS_F_BOUND_VALID;
}

ztFlux *ztGeoSet::getBoundFlux() const
{
    return (flags & ZTGS_F_BOUND_FLUX) ? boundFlux : NULL;
}
