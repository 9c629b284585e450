// The terrain node's query arrays: registration of point, triangle and
// geometry-set arrays, the exchange of changes between the application
// and the evaluation, and the query passes that answer every array into
// its results flux once a frame, after the evaluation of the channel
// that refines it finest.
#include <ztASD.h>
#include <ztFlux.h>
#include <ztGeoSet.h>
#include <ztMatrix.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztPolytope.h>

#include "terrain/asd.h"
#include "terrain/queryarrays.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const float kDefaultDown[3] = {0.0f, 0.0f, -1.0f};

// The exchange lock, once nb_config has made it.
std::unique_lock<std::mutex> exchange(ztASDTerrainList *tlist)
{
    // Without a list or a lock the guard owns nothing and the caller runs unlocked. Callers must
    // keep the result in a local variable, since the lock is released when it is destroyed.
    return tlist && tlist->lock ? std::unique_lock<std::mutex>(*tlist->lock)
                                : std::unique_lock<std::mutex>();
}

// The first of n vectors of `width` floats with a coordinate that is not
// finite, or -1 (none, or no vectors).
long long firstNotFinite(const float *v, long long n, int width)
{
    // A missing vector counts as finite, so optional arguments need no test of their own. With a
    // width of 9 the index returned is that of a triangle, not of a corner.
    if (v == NULL)
        return -1;
    for (long long i = 0; i < n; i++)
        for (int k = 0; k < width; k++)
            if (!std::isfinite(v[i * width + k]))
                return i;
    return -1;
}

// Warns that `what` given to `who` (number `index` of them, when not
// negative) is not finite, and what comes of it.
void warnNotFinite(const char *who, const char *what, long long index, const char *outcome)
{
    if (index >= 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::%s() %s %lld is not finite: %s.", who, what,
                 index, outcome);
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::%s() %s is not finite: %s.", who, what,
                 outcome);
}

// Whether a vector of 3 floats (NULL: none given) is finite.
bool finite3(const float *v) { return firstNotFinite(v, 1, 3) < 0; }

// Whether n points and their down directions (NULL: none) are finite;
// the first that is not is warned about, with what comes of it.
bool finitePoints(const char *who, const float *points, const float *downs, long long n,
                  const char *outcome)
{
    // All the points are looked at before any down direction, so when both hold bad values the
    // warning names the point.
    for (const float *vectors : {points, downs}) {
        const long long bad = firstNotFinite(vectors, n, 3);
        if (bad >= 0) {
            warnNotFinite(who, vectors == points ? "point" : "down direction", bad, outcome);
            return false;
        }
    }
    return true;
}

// Floats per element of a point array in the size check.
int pointFloats(unsigned int mask)
{
    int n = (mask & ZTASD_QUERY_SPARE ? 1 : 0) + (mask & ZTASD_QUERY_POSITION ? 3 : 0) +
            (mask & ZTASD_QUERY_NORMAL ? 3 : 0);
    // The time is a double that pointElement aligns to 8 bytes, so an odd count gets one float of
    // padding besides the two for the time. Time and position give 3 + 3 = 6 floats; time,
    // position and normal give 6 + 2 = 8.
    if (mask & ZTASD_QUERY_TIME)
        n += (n & 1) ? 3 : 2;
    return n;
}

// Floats per answered triangle of a float record (and, for a set whose
// normals are asked for, nine more).
int triangleFloats(unsigned int mask)
{
    return 9 + (mask & ZTASD_QUERY_TEXCOORDS ? 6 : 0) + (mask & ZTASD_QUERY_COLORS ? 12 : 0);
}

int triangleCapacity(const ztFlux *results, unsigned int mask, int floats)
{
    // One word is set aside ahead of the triangles, or three with the header time. A flux of 400
    // bytes with 9 floats per triangle holds (100 - 1) / 9 = 11 of them, or (100 - 3) / 9 = 10
    // with the time. A flux too small for one triangle gives 0, which the callers refuse.
    const long long words = (long long)(results->getDataSize() / 4) -
                            ((mask & ZTASD_QUERY_HEADER_TIME) ? 3 : 1);
    return (int)std::min<long long>(words / floats, 0x7fffffff);
}

// The reference taken here is the record's own; asdDeleteQueryArray gives it back.
void hold(ztASDQueryArray *a, ztFlux *results)
{
    a->results = results;
    if (results)
        ztMemory::ref(results);
}

// First NULL entry, or -1.
int findEmptySlot(const std::vector<ztASDQueryArray *> &list)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == NULL)
            return (int)i;
    return -1;
}

// The span of the registered elements: points on the terrain, triangles.
void recomputeSpan(ztTerrain *t, ztASDQueryArray *a)
{
    // Points that wait for registration or have no root face add nothing. If nothing is added the
    // box stays empty, which answerable and coarseness recognise by min[0] being greater than
    // max[0].
    a->span.makeEmpty();
    for (_ztTerrainRegisteredVertex *rv : a->points)
        if (rv && rv->root.face >= 0) {
            ztBox b;
            t->getVertexPositionSpan(rv, &b);
            a->span.extendBy(&b);
        }
    for (_ztTerrainRegisteredTriangle *tri : a->tris)
        if (tri)
            a->span.extendBy(&tri->box);
}

void setElement(ztASDQueryArray *a, ztTerrain *t, int element, const float *point,
                const float *down, uint16_t delay)
{
    if (element < 0 || element >= (int)a->elements.size()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "zt_setQueryArrayElement: elementIndex OOB (%d)\n",
                 element);
        return;
    }
    // The old registration is dropped at once, and the NULL slot marks the element as waiting.
    // answerPoints then projects the new point until the delay has run out and registers it
    // afterwards. The span is not made again here; waiting() keeps the array answerable until it
    // is.
    t->unregisterVertex(a->points[(size_t)element]);
    a->points[(size_t)element] = NULL;
    ztASDQueryElement &e = a->elements[(size_t)element];
    memcpy(e.point, point, sizeof e.point);
    memcpy(e.down, down ? down : kDefaultDown, sizeof e.down);
    e.delay = delay;
}

// Registers the triangles of v (9 floats each) with their texture
// coordinates and colours where the array answers them; each corner moved
// by m when given.
void registerTriangles(ztTerrain *t, ztASDQueryArray *a, const float *v, const float *tex,
                       const float *col, int n, const float *projection, const float *down,
                       const ztMatrix *m)
{
    // There is one slot per input triangle, and a triangle that could not be registered leaves its
    // slot NULL and adds nothing to the span.
    a->tris.assign((size_t)n, NULL);
    a->span.makeEmpty();
    for (int i = 0; i < n; i++) {
        float corners[9];
        for (int c = 0; c < 3; c++) {
            const float *p = v + i * 9 + c * 3;
            if (m) {
                ztVec3 q;
                q.xformPt(ztVec3(p[0], p[1], p[2]), *m);
                memcpy(corners + c * 3, q.vec, sizeof q.vec);
            } else {
                memcpy(corners + c * 3, p, 3 * sizeof(float));
            }
        }
        _ztTerrainRegisteredTriangle *tri =
            t->registerTriangle(corners, tex ? tex + i * 6 : NULL, col ? col + i * 12 : NULL,
                                projection, down);
        a->tris[(size_t)i] = tri;
        if (tri)
            a->span.extendBy(&tri->box);
    }
}

// A geometry set's attribute list of `floats` floats per vertex, when it
// is a toolkit block holding `vertices` of them; NULL with warning when it
// is not.
const float *setList(ztGeoSet *gset, int attr, const char *name, int vertices, int floats,
                     bool *refused)
{
    void *list = NULL;
    unsigned short *index = NULL;
    gset->getAttrLists(attr, &list, &index);
    if (list == NULL)
        return NULL;
    // Ten triangles of coordinates need 30 * 3 * 4 = 360 bytes. The product is formed in 64 bits
    // so that a large set cannot overflow it.
    const long long need = (long long)vertices * floats * (long long)sizeof(float);
    if (ztMemory::getMemory(list) == NULL || (long long)ztMemory::getSize(list) < need) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztASD::addQueryGeoSet - the %s list is not a toolkit memory block of %lld "
                 "bytes; the set is refused.\n",
                 name, need);
        *refused = true;
    }
    // The pointer is returned even when *refused has been set, so a caller must test that flag
    // before it reads the list. A list that is simply absent returns NULL and leaves the flag
    // alone.
    return static_cast<const float *>(list);
}

// Fills a record from a geometry set: a triangle array, or a refused one.
void addQueryGeoSet(ztASDQueryArray *a, ztTerrain *t, ztGeoSet *gset, const float *down,
                    unsigned int mask, ztFlux *results)
{
    a->kind = ztASDQueryArray::TRIANGLES;
    // The record may be one that nb_replaceQueryGeoSet uses again. Clearing only drops the
    // pointers, so the caller must have unregistered the old triangles first.
    a->elements.clear();
    a->points.clear();
    a->tris.clear();
    a->span.makeEmpty();
    a->mask = mask;
    a->capacity = 0;
    if (gset == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::addQueryGeoSet - NULL ztGeoSet. Ignoring.\n");
        a->kind = ztASDQueryArray::REFUSED;
        return;
    }
    if (gset->getPrimType() != ZTGS_TRIS) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztASD::add/replaceQueryGeoSet wrong type of gset primitives (%d).\n",
                 gset->getPrimType());
        return;
    }
    const int n = std::max(0, gset->getNumPrims());
    bool refused = false;
    const float *coords = (mask & ZTASD_QUERY_COORDS)
                              ? setList(gset, ZTGS_COORD3, "coordinate", n * 3, 3, &refused)
                              : NULL;
    if (coords == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztASD::addQueryGeoSet - Must have COORD3 attribute. Ignoring.\n");
        a->kind = ztASDQueryArray::REFUSED;
        return;
    }
    // The coordinates are read only when setList found the block large enough for n * 9 floats; a
    // refused list is left unread and turned away further down.
    if (!refused) {
        const long long bad = firstNotFinite(coords, n, 9);
        if (bad >= 0 || !finite3(down)) {
            warnNotFinite("addQueryGeoSet", bad >= 0 ? "triangle" : "the down direction", bad,
                          "the set is refused");
            a->kind = ztASDQueryArray::REFUSED;
            return;
        }
    }
    const float *tex = (mask & ZTASD_QUERY_TEXCOORDS)
                           ? setList(gset, ZTGS_TEXCOORD2, "texture coordinate", n * 3, 2,
                                     &refused)
                           : NULL;
    const float *col = (mask & ZTASD_QUERY_COLORS)
                           ? setList(gset, ZTGS_COLOR4, "colour", n * 3, 4, &refused)
                           : NULL;
    // Only the presence of normals matters here: when the set has them and the mask asks for them,
    // each answered triangle takes nine more floats, which lowers the capacity.
    void *normals = NULL;
    unsigned short *index = NULL;
    gset->getAttrLists(ZTGS_NORMAL3, &normals, &index);
    if (refused) {
        a->kind = ztASDQueryArray::REFUSED;
        return;
    }
    if (results == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::addQueryArray results flux is NULL\n");
        a->kind = ztASDQueryArray::REFUSED;
        return;
    }
    // Kinds the set cannot give are not answered.
    if (tex == NULL)
        a->mask &= ~(unsigned int)ZTASD_QUERY_TEXCOORDS;
    if (col == NULL)
        a->mask &= ~(unsigned int)ZTASD_QUERY_COLORS;
    const int floats =
        triangleFloats(a->mask) + (normals && (mask & ZTASD_QUERY_NORMALS) ? 9 : 0);
    a->capacity = triangleCapacity(results, a->mask, floats);
    if (a->capacity <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::addQueryArray results flux is too small (%d)\n",
                 (int)results->getDataSize());
        a->kind = ztASDQueryArray::REFUSED;
        return;
    }
    // The flux is referenced only after the last check, so a record refused above holds no
    // reference on it.
    hold(a, results);
    registerTriangles(t, a, coords, tex, col, n, NULL, down, NULL);
}

// The placement of registered triangles: identity, or a matrix moving
// them to the base point on the terrain and turning them as mode says.
bool placement(ztTerrain *t, const float *base, const float *down, const float *projection,
               const float *heading, unsigned int mode, ztMatrix *m)
{
    // When false is answered the caller passes no matrix on, and the corners are registered
    // exactly as given.
    if (mode == 0 || base == NULL)
        return false;
    m->makeIdent();
    float position[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    // When the base point does not project onto the terrain, the point itself serves as the
    // position.
    if (!t->projectPointFinestPositionNormal(base, down, 0, position, normal))
        memcpy(position, base, sizeof position);
    // The translation is in row 3, matching the axes written to rows 0 to 2 below. Without this
    // bit the triangles are turned but not moved.
    if (mode & ZTASD_PLACE_TRANSLATE)
        for (int k = 0; k < 3; k++)
            m->mat[3][k] = position[k];
    ztVec3 u, f;
    const ztVec3 defaultUp(0, 0, 1);
    const ztVec3 negDown = down ? ztVec3(-down[0], -down[1], -down[2]) : defaultUp;
    const ztVec3 head = heading ? ztVec3(heading[0], heading[1], heading[2]) : ztVec3(1, 0, 0);
    bool sideFirst = false;
    // Only one orientation is used. When several bits are set the terrain normal wins over the
    // down direction, and that over the projection; with none of them the matrix keeps its
    // identity rotation.
    if (mode & ZTASD_PLACE_TERRAIN_NORMAL) {
        u.set(normal[0], normal[1], normal[2]);
        f = head;
    } else if (mode & ZTASD_PLACE_DOWN) {
        u = negDown;
        f = head;
    } else if (mode & ZTASD_PLACE_ALONG_PROJECTION) {
        u = negDown;
        f = projection ? ztVec3(-projection[0], -projection[1], -projection[2])
                       : ztVec3(0, 1, 0);
        sideFirst = true;
    } else {
        return true;
    }
    u.normalize();
    f.normalize();
    ztVec3 s, fp;
    // The second cross product removes from f its part along u, so the three axes are
    // perpendicular and u is kept exactly. With u = (0,0,1) and a heading of (1,0,0), s is (0,1,0)
    // and fp is (1,0,0), which leaves the triangles unturned.
    s.cross(u, f);
    fp.cross(s, u);
    s.normalize();
    fp.normalize();
    const ztVec3 &r0 = sideFirst ? s : fp, &r1 = sideFirst ? fp : s;
    for (int k = 0; k < 3; k++) {
        m->mat[0][k] = r0[k];
        m->mat[1][k] = r1[k];
        m->mat[2][k] = u[k];
    }
    return true;
}

// Writes one element of a point array at *off of the record (advancing
// it): the fields the report answers, or nothing but the advance.
void pointElement(char *rec, size_t *off, unsigned int mask, double time,
                  const _ztAlignSupplierReport *report)
{
    if (mask & ZTASD_QUERY_TIME) {
        // Offsets are multiples of 4, so one step of 4 is enough to align the double. With time
        // and position the first element ends at byte 20 and the second starts at 24, in step with
        // the 6 floats pointFloats counts.
        if (*off & 7)
            *off += 4;
        if (report)
            memcpy(rec + *off, &time, sizeof time);
        *off += sizeof time;
    }
    if (mask & ZTASD_QUERY_POSITION) {
        if (report)
            memcpy(rec + *off, report->position, sizeof report->position);
        *off += sizeof report->position;
    }
    if (mask & ZTASD_QUERY_NORMAL) {
        if (report)
            memcpy(rec + *off, report->normal, sizeof report->normal);
        *off += sizeof report->normal;
    }
}

// Answers the points of a; answers whether the span must be made again.
bool answerPoints(ztTerrain *t, ztASDQueryArray *a, char *rec, double time)
{
    bool respan = false;
    // The elements start behind the header time, which asdQueryArrays writes itself.
    size_t off = (a->mask & ZTASD_QUERY_HEADER_TIME) ? sizeof(double) : 0;
    for (size_t i = 0; i < a->elements.size(); i++) {
        ztASDQueryElement &e = a->elements[i];
        _ztAlignSupplierReport report;
        bool answered;
        // A registered point is queried directly. A waiting one is projected on the active faces
        // while its delay lasts, then registered and queried. With a delay of 2, two passes
        // project it and the third registers it. If registration gives NULL, the slot stays
        // waiting and the next pass tries again.
        if (a->points[i]) {
            answered = t->queryVertex(a->points[i], (int)a->mask, &report) != 0;
        } else if (e.delay == 0) {
            a->points[i] = t->registerVertex(e.point, e.down, 0);
            answered = a->points[i] && t->queryVertex(a->points[i], (int)a->mask, &report) != 0;
            // The newly registered point is not yet in the span, so the caller has to make the
            // span again.
            respan = true;
        } else {
            e.delay--;
            answered =
                t->projectVertexOnActiveFaces(e.point, e.down, &report, (int)a->mask, 0) != 0;
        }
        // This runs for unanswered points too, because the offset must advance for the following
        // elements to land in their places.
        pointElement(rec, &off, a->mask, time, answered ? &report : NULL);
    }
    return respan;
}

// Whether some point of the array waits to be registered again.
bool waiting(const ztASDQueryArray *a)
{
    return std::find(a->points.begin(), a->points.end(), nullptr) != a->points.end();
}

// Whether a view answers the array: an array holding points that wait to
// be registered again (they are not in the span) is answered wherever the
// view is, any other when the view holds some of its span.
bool answerable(const ztASDQueryArray *a, const ztPolytope *ptope)
{
    if (a == NULL || a->results == NULL || a->kind == ztASDQueryArray::REFUSED)
        return false;
    // This has to come before the span test: the span knows nothing of the waiting points, and a
    // view that misses it would otherwise keep them from ever being registered.
    if (waiting(a))
        return true;
    // An empty span, as of an array with no point on the terrain, is never answered. A NULL
    // polytope accepts any other span.
    return a->span.min[0] <= a->span.max[0] && (ptope == NULL || ptope->contains(&a->span) != 0);
}

// How coarsely a view refines the array: the eye's distance to the
// array's elements over the scale the view gives the LOD ranges. The view
// with the least shows the array on the finest surface.
float coarseness(const ztASDQueryArray *a, const zt::QueryView &v)
{
    // The box is a copy, widened by the points that wait for registration, so the distance takes
    // in where moved points are now; the array's span is left as it is.
    ztBox box = a->span;
    for (size_t i = 0; i < a->points.size() && i < a->elements.size(); i++)
        if (a->points[i] == NULL)
            box.extendBy(ztVec3(a->elements[i].point[0], a->elements[i].point[1],
                                a->elements[i].point[2]));
    if (box.min[0] > box.max[0])
        return 0.0f;
    float d2 = 0.0f;
    for (int k = 0; k < 3; k++) {
        // On each axis this is the distance from the eye to the box, 0 when the eye lies between
        // its sides. For a side from 0 to 10 an eye at 13 gives 3 and one at 5 gives 0. Distances
        // of 3, 4 and 0 make 5, and a scale of 2 turns that into 2.5.
        const float out = std::max({box.min[k] - v.eye[k], v.eye[k] - box.max[k], 0.0f});
        d2 += out * out;
    }
    // A scale that is zero, negative or not finite counts as 1, so the result stays comparable
    // between views.
    const float scale = v.rangeScale > 0.0f && std::isfinite(v.rangeScale) ? v.rangeScale : 1.0f;
    return sqrtf(d2) / scale;
}

void destroyAll(ztTerrain *t, std::vector<ztASDQueryArray *> &list,
                std::vector<ztASDQueryArray *> &gone)
{
    for (ztASDQueryArray *&a : list) {
        // The same record usually stands in both the evaluation's and the application's list, so
        // gone remembers the pointers already freed and each record is deleted once. Freed
        // pointers are only compared, never followed.
        if (a && std::find(gone.begin(), gone.end(), a) == gone.end()) {
            gone.push_back(a);
            zt::asdDeleteQueryArray(t, a);
        }
        a = NULL;
    }
}

} // namespace

/* ---------------- the library's side ---------------- */

void zt::asdDeleteQueryArray(ztTerrain *t, ztASDQueryArray *a)
{
    if (a == NULL)
        return;
    ztMemory::unref(a->results);
    for (_ztTerrainRegisteredVertex *rv : a->points)
        t->unregisterVertex(rv);
    for (_ztTerrainRegisteredTriangle *tri : a->tris)
        t->unregisterTriangle(tri);
    delete a;
}

void zt::asdFreeQueries(ztASDTerrainList *tlist)
{
    ztASDQueries *q = tlist ? tlist->queries : NULL;
    if (q == NULL)
        return;
    // One list of freed records serves all three calls; a separate one for each would free the
    // shared records twice.
    std::vector<ztASDQueryArray *> gone;
    destroyAll(tlist->terrain, q->eval, gone);
    destroyAll(tlist->terrain, q->app, gone);
    destroyAll(tlist->terrain, q->deleted, gone);
    ztTerrain::freeTriangleQueryResult(&q->triResult);
    delete q;
    // Clearing the pointer lets zt_queries make a fresh set if it is asked again.
    tlist->queries = NULL;
}

void zt::asdApplyQueryChanges(ztASDTerrainList *tlist)
{
    ztASDQueries *q = tlist ? tlist->queries : NULL;
    if (q == NULL)
        return;
    // The lock is taken before the flag is read, since the application sets the flag and fills the
    // lists under it. It is held until the changes are applied and the flag is cleared.
    auto guard = exchange(tlist);
    if (!q->changeFlag)
        return;
    ztTerrain *t = tlist->terrain;
    // Until the assignment below, eval may still name the records freed here. app no longer does,
    // because deletion empties the slot and replacement overwrites it before the old record is put
    // on this list.
    for (ztASDQueryArray *a : q->deleted) {
        if (a == NULL)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "ztASD: Deleting a non-existant query array\n");
        zt::asdDeleteQueryArray(t, a);
    }
    q->deleted.clear();
    q->eval = q->app;
    // The moves come after the lists are copied, because their indices refer to the application's
    // list. An array added and moved between two evaluations is thus found here.
    for (const ztASDChangeRecord &c : q->changes) {
        ztASDQueryArray *a =
            c.array >= 0 && c.array < (int)q->eval.size() ? q->eval[(size_t)c.array] : NULL;
        if (a == NULL || a->kind != ztASDQueryArray::POINTS)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "ztASD: Change element in a non-existant query array\n");
        else
            setElement(a, t, c.element, c.point, c.down, 2);
    }
    q->changes.clear();
    q->changeFlag = 0;
}

void zt::asdChooseQueryViews(ztASDTerrainList *tlist, const std::vector<QueryView> &views)
{
    ztASDQueries *q = tlist ? tlist->queries : NULL;
    if (q == NULL)
        return;
    // Each array is answered once a frame, from the finest surface any
    // view refined for it, whatever other views the frame has and in
    // whatever order they come.
    for (ztASDQueryArray *a : q->eval) {
        if (a == NULL)
            continue;
        // -1 means that no view answers the array this frame, so asdQueryArrays passes over it for
        // every view number.
        a->answeredBy = -1;
        float best = 0.0f;
        for (size_t k = 0; k < views.size(); k++) {
            if (views[k].ptope == NULL || !answerable(a, views[k].ptope))
                continue;
            const float c = coarseness(a, views[k]);
            // The comparison is strict, so the earlier of two equal views keeps the array: values
            // of 5, 3 and 3 choose view 1.
            if (a->answeredBy < 0 || c < best) {
                best = c;
                a->answeredBy = (int)k;
            }
        }
    }
}

void zt::asdQueryArrays(ztASDTerrainList *tlist, ztPolytope *ptope, double time, int frame,
                        int view)
{
    ztASDQueries *q = tlist ? tlist->queries : NULL;
    if (q == NULL)
        return;
    ztTerrain *t = tlist->terrain;
    for (ztASDQueryArray *a : q->eval) {
        // With a view number only the arrays that asdChooseQueryViews gave to that view are
        // answered, so it must have run before. With a negative number each array is tested
        // against the polytope here instead.
        if (view >= 0 ? a == NULL || a->answeredBy != view : !answerable(a, ptope))
            continue;
        void *cur = a->results->getCurData();
        void *rec = a->results->getWritableData();
        if (rec == NULL)
            continue;
        const bool isSet = ztMemory::isOfType(rec, ztGeoSet::getClassType()) != 0;
        char *bytes = static_cast<char *>(rec);
        if (!isSet) {
            // The writable buffer may differ from the current one. Copying the last record first
            // lets the fields of points that get no answer this time keep their earlier values.
            if (cur && cur != rec)
                memcpy(rec, cur, a->results->getDataSize());
            if (a->mask & ZTASD_QUERY_HEADER_TIME)
                memcpy(bytes, &time, sizeof time);
        }
        bool respan = false;
        if (a->kind == ztASDQueryArray::POINTS) {
            if (!isSet)
                respan = answerPoints(t, a, bytes, time);
        } else if (isSet) {
            zt::asdFillTriQueryGeoSet(a, static_cast<ztGeoSet *>(rec), t, &q->triResult);
        } else {
            zt::asdFillTriQueryArray(a, bytes, t, &q->triResult);
        }
        // This comes after the record has been filled, so readers of the flux are not given a
        // half-written one. It is called even when some points had no answer.
        a->results->writeComplete();
        a->lastFrame = frame;
        if (respan)
            recomputeSpan(t, a);
    }
}

void zt::asdQueriesTraversed(ztASDTerrainList *tlist)
{
    ztASDQueries *q = tlist ? tlist->queries : NULL;
    // Only the first call copies. A later copy would overwrite additions and deletions of the
    // application that asdApplyQueryChanges has yet to take over.
    if (q == NULL || q->traversed)
        return;
    // From now on the application works on its own copy of the list.
    q->app = q->eval;
    // Before this flag is set the node's operations change eval directly and without the lock;
    // afterwards they change app, queue their work and set changeFlag.
    q->traversed = 1;
}

/* ---------------- the node's operations ---------------- */

ztASDQueries *ztASD::zt_queries()
{
    if (tlist == NULL)
        return NULL;
    if (tlist->queries == NULL) {
        tlist->queries = new ztASDQueries;
        // A set of queries first made after the node was traversed starts in the exchange mode at
        // once; both lists are still empty, so nothing needs copying.
        tlist->queries->traversed = traversed;
        ztTerrain::initTriangleQueryResult(&tlist->queries->triResult);
    }
    return tlist->queries;
}

int ztASD::zt_addToList(ztASDQueryArray *a)
{
    ztASDQueries *q = zt_queries();
    auto guard = q->traversed ? exchange(tlist) : std::unique_lock<std::mutex>();
    std::vector<ztASDQueryArray *> &list = q->traversed ? q->app : q->eval;
    // Freed slots are used again, so the other arrays keep their indices but a deleted array's
    // index can come back. With slots used, empty, used the new array gets index 1.
    int at = findEmptySlot(list);
    if (at < 0) {
        at = (int)list.size();
        list.push_back(a);
    } else {
        list[(size_t)at] = a;
    }
    if (q->traversed)
        q->changeFlag = 1;
    return at;
}

ztASDQueryArray *ztASD::zt_arrayAt(int index, int kind, const char *who)
{
    ztASDQueries *q = tlist ? tlist->queries : NULL;
    ztASDQueryArray *a = NULL;
    if (q) {
        const std::vector<ztASDQueryArray *> &list = q->traversed ? q->app : q->eval;
        if (index >= 0 && index < (int)list.size())
            a = list[(size_t)index];
    }
    // A kind of -2 accepts any record. Asking for triangles accepts everything but points, refused
    // sets included.
    const bool fits = a && (kind == -2 || (kind == ztASDQueryArray::POINTS
                                               ? a->kind == ztASDQueryArray::POINTS
                                               : a->kind != ztASDQueryArray::POINTS));
    if (!fits) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::%s() %d is not the index of a%s query array.",
                 who, index,
                 kind == ztASDQueryArray::POINTS      ? " point"
                 : kind == ztASDQueryArray::TRIANGLES ? " triangle"
                                                      : "");
        return NULL;
    }
    return a;
}

int ztASD::nb_addQueryArray(float *points, float *downs, int n, unsigned int mask,
                            ztFlux *results)
{
    ztTerrain *t = zt_getTerrain();
    if (t == NULL || n < 0 || (n > 0 && points == NULL)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::addQueryArray no points (%d)\n", n);
        return -1;
    }
    // A point that is not finite lies nowhere on the terrain.
    if (!finitePoints("addQueryArray", points, downs, n, "the array is refused"))
        return -1;
    // Ten points with time and position plus the header time need 4 * (6 * 10 + 2) = 248 bytes.
    const long long need =
        4LL * ((long long)pointFloats(mask) * n + ((mask & ZTASD_QUERY_HEADER_TIME) ? 2 : 0));
    // A missing flux only warns here: the points are registered and get an index, but answerable
    // passes the array over. A flux that is too small refuses the array.
    if (results == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::addQueryArray results flux is NULL\n");
    } else if ((long long)results->getDataSize() < need) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztASD::addQueryArray results flux is too small (%d < %d)\n",
                 (int)results->getDataSize(), (int)std::min<long long>(need, 0x7fffffff));
        return -1;
    }
    ztASDQueryArray *a = new ztASDQueryArray;
    a->kind = ztASDQueryArray::POINTS;
    a->mask = mask;
    hold(a, results);
    a->points.assign((size_t)n, NULL);
    a->elements.resize((size_t)n);
    for (int i = 0; i < n; i++) {
        const float *down = downs ? downs + i * 3 : NULL;
        ztASDQueryElement &e = a->elements[(size_t)i];
        // Point and direction are copied into the element, so they outlast the caller's arrays and
        // can be used to register the point again.
        memcpy(e.point, points + i * 3, sizeof e.point);
        memcpy(e.down, down ? down : kDefaultDown, sizeof e.down);
        e.delay = 0;
        a->points[(size_t)i] = t->registerVertex(e.point, down, 0);
    }
    recomputeSpan(t, a);
    // The record goes on the list last, when its registrations and span are complete, because the
    // evaluation may take it over as soon as the lock is free.
    return zt_addToList(a);
}

int ztASD::nb_addQueryTriangles(float *v, float *tex, float *col, int n, float *base,
                                float *down, float *projection, float *heading,
                                unsigned int mode, unsigned int mask, ztFlux *results)
{
    ztTerrain *t = zt_getTerrain();
    if (t == NULL || n < 0 || (n > 0 && v == NULL)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::addQueryTriangles no triangles (%d)\n", n);
        return -1;
    }
    const long long bad = firstNotFinite(v, n, 9);
    if (bad >= 0) {
        warnNotFinite("addQueryTriangles", "triangle", bad, "the array is refused");
        return -1;
    }
    const struct {
        const float *vector;
        const char *name;
    } vectors[] = {{base, "the base point"},
                   {down, "the down direction"},
                   {projection, "the projection direction"},
                   {heading, "the heading"}};
    // The vectors that were not given are NULL and pass as finite.
    for (const auto &given : vectors)
        if (!finite3(given.vector)) {
            warnNotFinite("addQueryTriangles", given.name, -1, "the array is refused");
            return -1;
        }
    ztMatrix m;
    const bool placed = placement(t, base, down, projection, heading, mode, &m);
    // Kinds not given are not answered.
    if (tex == NULL)
        mask &= ~(unsigned int)ZTASD_QUERY_TEXCOORDS;
    if (col == NULL)
        mask &= ~(unsigned int)ZTASD_QUERY_COLORS;
    if (results == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::addQueryArray results flux is NULL\n");
        return -1;
    }
    // The capacity is worked out after the mask has lost the kinds not given, so it counts only
    // the floats answered: 9 for bare corners, 21 with colours.
    const int capacity = triangleCapacity(results, mask, triangleFloats(mask));
    if (capacity <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::addQueryArray results flux is too small (%d)\n",
                 (int)results->getDataSize());
        return -1;
    }
    // The record is made after every check, so a refused call leaves nothing to free.
    ztASDQueryArray *a = new ztASDQueryArray;
    a->kind = ztASDQueryArray::TRIANGLES;
    a->capacity = capacity;
    a->mask = mask;
    hold(a, results);
    registerTriangles(t, a, v, (mask & ZTASD_QUERY_TEXCOORDS) ? tex : NULL,
                      (mask & ZTASD_QUERY_COLORS) ? col : NULL, n, projection, down,
                      placed ? &m : NULL);
    return zt_addToList(a);
}

int ztASD::nb_addQueryGeoSet(ztGeoSet *gset, float *down, unsigned int mask, ztFlux *results)
{
    ztTerrain *t = zt_getTerrain();
    if (t == NULL)
        return -1;
    ztASDQueryArray *a = new ztASDQueryArray;
    addQueryGeoSet(a, t, gset, down, mask, results);
    // A refused set still takes a slot and returns its index, where the point and triangle calls
    // return -1.
    return zt_addToList(a);
}

void ztASD::nb_replaceQueryGeoSet(int index, ztGeoSet *gset, float *down)
{
    ztASDQueryArray *old = zt_arrayAt(index, ztASDQueryArray::TRIANGLES, "replaceQueryGeoSet");
    if (old == NULL)
        return;
    ztTerrain *t = zt_getTerrain();
    ztASDQueries *q = tlist->queries;
    if (!q->traversed) {
        ztFlux *results = old->results;
        const unsigned int mask = old->mask;
        for (_ztTerrainRegisteredTriangle *tri : old->tris)
            t->unregisterTriangle(tri);
        // The record gives up its pointer while the old reference is kept aside in results.
        // addQueryGeoSet takes a new reference if it accepts the set, and only then is the old one
        // dropped, so the flux is not freed in between.
        old->results = NULL;
        addQueryGeoSet(old, t, gset, down, mask, results);
        ztMemory::unref(results);
        return;
    }
    // The evaluation may be using the old record, so it is not touched. The new one is built
    // outside the lock, then swapped into app, and the old one is left for asdApplyQueryChanges to
    // free.
    ztASDQueryArray *a = new ztASDQueryArray;
    addQueryGeoSet(a, t, gset, down, old->mask, old->results);
    auto guard = exchange(tlist);
    q->app[(size_t)index] = a;
    q->deleted.push_back(old);
    q->changeFlag = 1;
}

void ztASD::nb_deleteQueryArray(int index)
{
    ztASDQueryArray *a = zt_arrayAt(index, -2, "deleteQueryArray");
    if (a == NULL)
        return;
    ztASDQueries *q = tlist->queries;
    // Before the first traversal eval is the only list and the record can be freed at once. Later
    // eval still names it, so it is queued and only its slot in app is emptied.
    if (!q->traversed) {
        q->eval[(size_t)index] = NULL;
        zt::asdDeleteQueryArray(zt_getTerrain(), a);
        return;
    }
    auto guard = exchange(tlist);
    q->deleted.push_back(a);
    q->app[(size_t)index] = NULL;
    // Moves still pending for the array go with it: the index may name
    // another array before the evaluation takes them.
    q->changes.erase(std::remove_if(q->changes.begin(), q->changes.end(),
                                    [&](const ztASDChangeRecord &c) { return c.array == index; }),
                     q->changes.end());
    q->changeFlag = 1;
}

void ztASD::nb_deleteQueryGeoSet(int index) { nb_deleteQueryArray(index); }

void ztASD::nb_setQueryArrayElement(int index, int element, float *point, float *down)
{
    ztASDQueryArray *a = zt_arrayAt(index, ztASDQueryArray::POINTS, "setQueryArrayElement");
    if (a == NULL)
        return;
    if (point == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::setQueryArrayElement() NULL point.");
        return;
    }
    // The element is checked before the move is queued, so that the caller is told now and not
    // when the evaluation applies it.
    if (element < 0 || element >= (int)a->elements.size()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "zt_setQueryArrayElement: elementIndex OOB (%d)\n",
                 element);
        return;
    }
    // The element keeps its point.
    if (!finite3(point) || !finite3(down)) {
        warnNotFinite("setQueryArrayElement",
                      finite3(point) ? "the down direction of element" : "the point of element",
                      element, "ignored");
        return;
    }
    ztASDQueries *q = tlist->queries;
    if (!q->traversed) {
        // The delay of 2 is the one asdApplyQueryChanges gives to queued moves, so an element
        // behaves alike before and after the first traversal.
        setElement(a, zt_getTerrain(), element, point, down, 2);
        return;
    }
    auto guard = exchange(tlist);
    ztASDChangeRecord *c = NULL;
    // An element has at most one pending move, and a later one overwrites it: two moves of element
    // 4 before the next evaluation leave a single record with the second point.
    for (ztASDChangeRecord &r : q->changes)
        if (r.array == index && r.element == element)
            c = &r;
    if (c == NULL) {
        q->changes.push_back(ztASDChangeRecord());
        // The pointer is taken after push_back, which may move the records.
        c = &q->changes.back();
        c->array = index;
        c->element = element;
    }
    memcpy(c->point, point, sizeof c->point);
    memcpy(c->down, down ? down : kDefaultDown, sizeof c->down);
    q->changeFlag = 1;
}

int ztASD::nb_containsQueryArray(float *points, float *downs, int n)
{
    ztTerrain *t = zt_getTerrain();
    if (t == NULL || points == NULL || n <= 0)
        return 0;
    if (!finitePoints("containsQueryArray", points, downs, n, "0 is answered"))
        return 0;
    int none = 0, some = 0, all = 0;
    for (int i = 0; i < n; i++) {
        const int r = t->isContainsVertex(points + i * 3, downs ? downs + i * 3 : NULL);
        // Each point sets one of the three flags, and bit 2 of the answer takes precedence over
        // bit 1.
        if (r & 2)
            all = 1;
        else if (r & 1)
            some = 1;
        else
            none = 1;
    }
    static const int maskArray[8] = {0, 0, 1, 1, 7, 3, 3, 3};
    // The index is never 0, since at least one point was asked about. Only misses give 0, some
    // without any all gives 1, all for every point gives 7, and all mixed with anything else gives
    // 3. Two points answered 2 and 0 make index 1 + 4 = 5, hence 3.
    return maskArray[none + 2 * some + 4 * all];
}

void ztASD::nb_getQueryArrayPositionSpan(int index, ztBox *box)
{
    ztASDQueryArray *a = zt_arrayAt(index, -2, "getQueryArrayPositionSpan");
    // After an element has moved this is still the earlier span, until answerPoints registers a
    // point again and the span is recomputed.
    if (a && box)
        *box = a->span;
}

void ztASD::zt_answerQueryArrays(ztPolytope *ptope, double time, int frame)
{
    // Changes are applied first, so that deleted arrays are gone and new ones present when the
    // arrays are answered.
    zt::asdApplyQueryChanges(tlist);
    zt::asdQueryArrays(tlist, ptope, time, frame);
}

namespace {

// Whether a projection's point and down direction can be answered: a
// point that is not finite lies nowhere (warned).
bool projectable(const char *who, const float *point, const float *down)
{
    if (finite3(point) && finite3(down))
        return true;
    warnNotFinite(who, finite3(point) ? "the down direction" : "the point", -1, "no answer");
    return false;
}

} // namespace

int ztASD::nb_projectPointFinestPositionNormal(float *point, float *down, unsigned int mode,
                                               float *position, float *normal)
{
    ztTerrain *t = zt_getTerrain();
    // The NULL tests must come before projectable, which takes a NULL point for a finite one. A
    // missing argument therefore answers 0 without a warning, a value that is not finite answers 0
    // with one.
    return t && point && position && normal &&
                   projectable("projectPointFinestPositionNormal", point, down)
               ? t->projectPointFinestPositionNormal(point, down, mode, position, normal)
               : 0;
}

int ztASD::nb_projectPointFinestPosition(float *point, float *down, unsigned int mode,
                                         float *position)
{
    ztTerrain *t = zt_getTerrain();
    return t && point && position && projectable("projectPointFinestPosition", point, down)
               ? t->projectPointFinestPosition(point, down, mode, position)
               : 0;
}
