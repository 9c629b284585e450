// Registered triangles: a triangle draped over the displayed surface.
// Registration raises the corners onto the finest surface, carries them
// along the projection direction, and builds the tree of every face, at
// every level, whose box meets the triangle's box, each leaf holding the
// triangle's piece on its face at the final position. A query walks the
// tree to the faces displayed in the last pass: a still face hands out its
// precomputed piece, a morphing one is clipped again on its morphed plane.
#include <ztTerrain.h>

#include <ztArena.h>
#include <ztMemory.h>

#include "terrain/predicates.h"
#include "terrain/queries.h"
#include "terrain/terrainpriv.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

using namespace zt_terrain;

namespace {

// Point attributes carried through the clipping: texture coordinate, then
// colour.
constexpr int kAttrs = 6;

// The tail past oldCount is cleared, so added slots start as zero bytes whether the block is new
// or enlarged. Callers store the result only after testing it for NULL.
void *grow(void *p, size_t oldCount, size_t newCount, size_t size)
{
    void *q = p ? ztRealloc(p, (unsigned int)(newCount * size))
                : ztCalloc((unsigned int)newCount, (unsigned int)size, ztGetSharedArena());
    if (q && p && newCount > oldCount)
        memset((char *)q + oldCount * size, 0, (newCount - oldCount) * size);
    return q;
}

// The three parallel arrays are taken together or not at all: if one allocation fails the others
// are released and capacity stays 0, from which reservePoint can still grow the polygon.
void initPolygon(ztTerrainPolygon *p, int hasTexCoords)
{
    p->count = 0;
    p->capacity = 0;
    p->hasTexCoords = hasTexCoords;
    p->hasPointColors = 0;
    p->points = NULL;
    p->texCoords = NULL;
    p->pointColors = NULL;
    void *pts = grow(NULL, 0, 2, sizeof *p->points);
    void *tex = grow(NULL, 0, 2, sizeof *p->texCoords);
    void *col = grow(NULL, 0, 2, sizeof *p->pointColors);
    if (pts && tex && col) {
        p->points = (float(*)[3])pts;
        p->texCoords = (float(*)[2])tex;
        p->pointColors = (float(*)[4])col;
        p->capacity = 2;
        return;
    }
    ztFree(pts);
    ztFree(tex);
    ztFree(col);
}

void freePolygon(ztTerrainPolygon *p)
{
    ztFree(p->points);
    ztFree(p->texCoords);
    ztFree(p->pointColors);
    p->points = NULL;
    p->texCoords = NULL;
    p->pointColors = NULL;
    p->count = p->capacity = 0;
}

// Room for one more point; false when it cannot be made.
bool reservePoint(ztTerrainPolygon *p)
{
    if (p->count < p->capacity)
        return true;
    // Capacity goes 2, 8, 20, since (2 + 2) * 2 = 8 and (8 + 2) * 2 = 20; the added 2 lets it grow
    // from 0 as well.
    const size_t n = (size_t)(p->capacity + 2) * 2;
    void *pts = grow(p->points, (size_t)p->capacity, n, sizeof *p->points);
    if (pts == NULL)
        return false;
    // Each pointer is stored as soon as its array has grown, because the old block may be gone.
    // Capacity rises only after all three succeed, so a failure midway leaves it at a size every
    // array has.
    p->points = (float(*)[3])pts;
    void *tex = grow(p->texCoords, (size_t)p->capacity, n, sizeof *p->texCoords);
    if (tex == NULL)
        return false;
    p->texCoords = (float(*)[2])tex;
    void *col = grow(p->pointColors, (size_t)p->capacity, n, sizeof *p->pointColors);
    if (col == NULL)
        return false;
    p->pointColors = (float(*)[4])col;
    p->capacity = (int)n;
    return true;
}

// Appends a point with its attributes; a point equal to the last one is
// not repeated (a corner lying on a clipping edge would be).
void addPoint(ztTerrainPolygon *p, const double pt[3], const double attr[kAttrs])
{
    if (p->count > 0) {
        const float *last = p->points[p->count - 1];
        if (last[0] == (float)pt[0] && last[1] == (float)pt[1] && last[2] == (float)pt[2])
            return;
    }
    if (!reservePoint(p))
        return;
    const int i = p->count++;
    for (int k = 0; k < 3; k++)
        p->points[i][k] = (float)pt[k];
    p->texCoords[i][0] = (float)attr[0];
    p->texCoords[i][1] = (float)attr[1];
    for (int k = 0; k < 4; k++)
        p->pointColors[i][k] = (float)attr[2 + k];
}

void copyPolygon(ztTerrainPolygon *dst, const ztTerrainPolygon *src)
{
    // The storage dst already has is used again. The count rises point by point because
    // reservePoint compares it with capacity, and a failed allocation leaves a shorter but
    // consistent polygon.
    dst->count = 0;
    dst->hasTexCoords = src->hasTexCoords;
    dst->hasPointColors = src->hasPointColors;
    for (int i = 0; i < src->count; i++) {
        if (!reservePoint(dst))
            return;
        memcpy(dst->points[i], src->points[i], sizeof dst->points[i]);
        memcpy(dst->texCoords[i], src->texCoords[i], sizeof dst->texCoords[i]);
        memcpy(dst->pointColors[i], src->pointColors[i], sizeof dst->pointColors[i]);
        dst->count++;
    }
}

// The clipper's working storage: points in double with their attributes.
struct ClipPoly {
    int n = 0;
    double p[64][3];
    double a[64][kAttrs];
    void add(const double *pt, const double *attr)
    {
        if (n >= 64)
            return;
        std::copy(pt, pt + 3, p[n]);
        std::copy(attr, attr + kAttrs, a[n]);
        n++;
    }
};

// Twice the signed area of (e0, e1, q) in the two axes.
double turn(const double *e0, const double *e1, const double *q, int i, int j)
{
    // Positive when q lies left of e0 -> e1: (0, 0), (1, 0) and (0, 1) give 1 * 1 - 0 * 0 = 1. A
    // point on the line gives 0.
    return (e1[i] - e0[i]) * (q[j] - e0[j]) - (e1[j] - e0[j]) * (q[i] - e0[i]);
}

// Weights of the crossing of segment a0-a1 with line b0-b1 in the two
// axes; false when they are parallel.
bool crossingWeights(const double *a0, const double *a1, const double *b0, const double *b1,
                     int i, int j, double *wa)
{
    const double ux = a1[i] - a0[i], uy = a1[j] - a0[j];
    const double vx = b1[i] - b0[i], vy = b1[j] - b0[j];
    const double den = ux * vy - uy * vx;
    if (fabs(den) < 0.00001 * (fabs(ux) + fabs(uy) + fabs(vx) + fabs(vy))) {
        *wa = 0;
        return false;
    }
    // Taking the cross product of a0 + w * u = b0 + s * v with v removes s. For the segment (0,
    // 0)-(4, 0) and the line through (1, -1) and (1, 1), den is 8 and the numerator 2, so w =
    // 0.25, the point (1, 0).
    const double wx = b0[i] - a0[i], wy = b0[j] - a0[j];
    *wa = (wx * vy - wy * vx) / den;
    return true;
}

// One clipping step: the part of `in` strictly left of e0 -> e1.
void clipByEdge(const ClipPoly &in, const double *e0, const double *e1, int ai, int aj,
                ClipPoly &out)
{
    out.n = 0;
    const int n = in.n;
    if (n == 0)
        return;
    // A corner exactly on the line counts as outside; it normally comes back as a crossing of
    // weight 0 or 1 when its neighbour is inside.
    auto inside = [&](int k) { return turn(e0, e1, in.p[k], ai, aj) > 0; };
    bool prevIn = inside(n - 1);
    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        const bool inI = inside(i), inJ = inside(j);
        // On a change of side the crossing is added before the inside corner j, which keeps the
        // ring in order.
        if (inI != inJ) {
            double w;
            if (crossingWeights(in.p[i], in.p[j], e0, e1, ai, aj, &w)) {
                w = std::min(1.0, std::max(0.0, w));
                double pt[3], at[kAttrs];
                for (int k = 0; k < 3; k++)
                    pt[k] = (1 - w) * in.p[i][k] + w * in.p[j][k];
                for (int k = 0; k < kAttrs; k++)
                    at[k] = (1 - w) * in.a[i][k] + w * in.a[j][k];
                out.add(pt, at);
            } else if (!inI && !prevIn) {
                // No crossing is computed for a segment almost parallel to the line. When the ring
                // enters here and the corner before i was outside too, corner i itself serves as
                // the entry point.
                out.add(in.p[i], in.a[i]);
            }
        }
        if (inJ)
            out.add(in.p[j], in.a[j]);
        prevIn = inI;
    }
}

// The triangle cast along its down direction onto the plane of the face
// corners q, clipped to the face in the two axes the plane shows best,
// into `polygon` (emptied first).
void triangleOnFace(const _ztTerrainRegisteredTriangle *tri, const float q[3][3],
                    ztTerrainPolygon *polygon)
{
    polygon->count = 0;
    polygon->hasTexCoords = tri->hasTexCoords;
    polygon->hasPointColors = tri->hasColors;
    // The work is done relative to the face's first corner, so large terrain coordinates cost less
    // precision in the products. q0 is added back only when the points are stored.
    const Vec3 q0(q[0]);
    const Vec3 f0, f1 = Vec3(q[1]) - q0, f2 = Vec3(q[2]) - q0;
    if (f1.isZero() || (f2 - f1).isZero())
        printf("getRawPlane: degenerate 3 points\n");
    // The length of n is twice the face's area. Its sign does not matter below: it cancels in the
    // cast, and the axes are chosen from absolute values.
    const Vec3 n = (f0 - f1).cross(f2 - f1);
    // A face without area has no piece.
    if (n.isZero())
        return;
    const Vec3 down(tri->down);
    const double den = n.dot(down);
    const bool parallel = fabs(den) < 0.001;
    if (parallel)
        printf("castPointOnRawPlane: parallel\n");

    ClipPoly a, b;
    for (int c = 0; c < 3; c++) {
        Vec3 t = Vec3(tri->projCorners[c]) - q0;
        // Solves n . (t + s * down) = 0 for s. With n = (0, 0, 1), down = (0, 0, -1) and a corner
        // 5 above the plane, den is -1 and s is 5, which lowers the corner onto it. A parallel
        // direction leaves the corner where it is.
        if (!parallel)
            t = t + down * (-n.dot(t) / den);
        const double attr[kAttrs] = {tri->texCoords[c][0], tri->texCoords[c][1],
                                     tri->colors[c][0],    tri->colors[c][1],
                                     tri->colors[c][2],    tri->colors[c][3]};
        a.add(t.x, attr);
    }

    // Drops the axis in which the normal is largest. A normal of (1, 2, 9) passes ax <= ay and
    // fails ay > az, giving x and y; (9, 2, 1) gives y and z.
    const double ax = fabs(n.x[0]), ay = fabs(n.x[1]), az = fabs(n.x[2]);
    int ai, aj;
    if (ax <= ay) {
        ai = 0;
        aj = ay > az ? 2 : 1;
    } else if (ax > az) {
        ai = 1;
        aj = 2;
    } else {
        ai = 0;
        aj = 1;
    }
    const double *F[3] = {f0.x, f1.x, f2.x};
    // clipByEdge keeps the left side, which is the inside only when the face runs counterclockwise
    // in these axes. A clockwise face is walked 0, 2, 1 instead.
    const bool ccw = turn(F[0], F[1], F[2], ai, aj) > 0;
    const int order[2][3] = {{0, 2, 1}, {0, 1, 2}};
    const int *o = order[ccw ? 1 : 0];
    ClipPoly *in = &a, *out = &b;
    for (int e = 0; e < 3; e++) {
        clipByEdge(*in, F[o[e]], F[o[(e + 1) % 3]], ai, aj, *out);
        std::swap(in, out);
    }
    for (int i = 0; i < in->n; i++) {
        double pt[3];
        for (int k = 0; k < 3; k++)
            pt[k] = in->p[i][k] + q0.x[k];
        addPoint(polygon, pt, in->a[i]);
    }
    // The first point closes the ring: not repeated at its end.
    while (polygon->count > 1 &&
           memcmp(polygon->points[0], polygon->points[polygon->count - 1],
                  sizeof polygon->points[0]) == 0)
        polygon->count--;
}

// Frees what the leaves own but not the array itself, which is the caller's to free: the recursion
// does so for the children, unregisterTriangle for the roots.
void freeLeaves(_ztTerrainTriFaceLeaf *leaves, int n)
{
    for (int i = 0; i < n; i++) {
        freeLeaves(leaves[i].children, leaves[i].numChildren);
        ztFree(leaves[i].children);
        freePolygon(&leaves[i].polygon);
    }
}

// Appends a leaf for face f to the array, its piece on the face at the
// final position made; NULL when it cannot be allocated.
_ztTerrainTriFaceLeaf *addLeaf(const ztTerrain &t, const _ztTerrainRegisteredTriangle *tri,
                               _ztTerrainTriFaceLeaf **array, int *count, int *capacity, int f)
{
    if (*count >= *capacity) {
        // Capacity goes 0, 1, 3, 6, 11. Growing may move the array, so a pointer to an earlier
        // sibling must not be used after this call.
        const int room = (*capacity * 5 + 5) / 3;
        void *p = grow(*array, (size_t)*capacity, (size_t)room, sizeof **array);
        if (p == NULL)
            return NULL;
        *array = (_ztTerrainTriFaceLeaf *)p;
        *capacity = room;
    }
    _ztTerrainTriFaceLeaf *leaf = &(*array)[(*count)++];
    memset(leaf, 0, sizeof *leaf);
    leaf->face = f;
    initPolygon(&leaf->polygon, tri->hasTexCoords);
    float q[3][3];
    finalCorners(t, f, q);
    triangleOnFace(tri, q, &leaf->polygon);
    return leaf;
}

bool boxesMeet(const ztBox &a, const ztBox &b)
{
    for (int k = 0; k < 3; k++)
        if (a.min[k] > b.max[k] || b.min[k] > a.max[k])
            return false;
    return true;
}

// The module's working polygon (one pass at a time, as every triangle
// query runs in the compute stage).
ztTerrainPolygon &workPolygon()
{
    static ztTerrainPolygon p;
    static bool made = false;
    if (!made) {
        initPolygon(&p, 0);
        made = true;
    }
    return p;
}

void appendPolygon(ztTerrainTriangleQueryResult *r, const ztTerrainPolygon *p)
{
    if (r->count >= r->capacity) {
        // Capacity goes 2, 6, 12. Only the new slots get fresh point storage; the older ones keep
        // theirs from one query to the next.
        const int room = (r->capacity * 3 + 6) / 2;
        void *q = grow(r->polygons, (size_t)r->capacity, (size_t)room, sizeof *r->polygons);
        if (q == NULL)
            return;
        r->polygons = (ztTerrainPolygon *)q;
        for (int i = r->capacity; i < room; i++)
            initPolygon(&r->polygons[i], p->hasTexCoords);
        r->capacity = room;
    }
    copyPolygon(&r->polygons[r->count++], p);
}

// Builds the subtree below one leaf, depth first. A face whose children are not in memory yet is
// only marked, and cast comes back for it, at the same depth, once they are.
void populate(ztTerrain &t, const _ztTerrainRegisteredTriangle *tri,
                         _ztTerrainTriFaceLeaf *leaf, int depth)
    {
        leaf->depth = depth;
        const int f = leaf->face;
        if (!t.areChildrenPagedIn(f)) {
            leaf->needsPopulate = 1;
            return;
        }
        leaf->needsPopulate = 0;
        const ztBox *boxes = t.getFaceBBoxes();
        // Roots are depth 0, so the tree has at most ZTASD_MAX_LODS levels. A leaf that stops here
        // is not marked, and cast does not try it again.
        if (boxes == NULL || depth + 1 >= ZTASD_MAX_LODS)
            return;
        for (int c : t.faces[f].child) {
            if (!followChild(f, c, t.numFaces) || !queryable(t, c) ||
                !boxesMeet(boxes[c], tri->box))
                continue;
            // The child is populated before its next sibling is added, because adding may move the
            // array and leave this pointer stale.
            _ztTerrainTriFaceLeaf *child =
                addLeaf(t, tri, &leaf->children, &leaf->numChildren, &leaf->childCapacity, c);
            if (child)
                populate(t, tri, child, depth + 1);
        }
    }

// Returns the number of points found below the leaf. The walk follows visited faces and ends at
// the first displayed one on each branch, so a face's piece and its children's are not both handed
// out.
int cast(ztTerrain &t, const _ztTerrainRegisteredTriangle *tri,
                    _ztTerrainTriFaceLeaf *leaf, ztTerrainTriangleQueryResult *result)
    {
        if (leaf->face < 0 || leaf->face >= t.numFaces)
            return 0;
        int output = 0, visited = 0;
        float w[3];
        t.getFaceState(leaf->face, &output, &visited, w);
        if (!visited)
            return 0;
        if (output) {
            if (w[0] == 0.0f && w[1] == 0.0f && w[2] == 0.0f) {
                appendPolygon(result, &leaf->polygon);
                return leaf->polygon.count;
            }
            // The morphed piece goes into the working polygon, because the leaf's own piece is
            // needed again when the face is back at its final position.
            ztTerrainPolygon &work = workPolygon();
            float q[3][3];
            morphedCorners(t, leaf->face, w, q);
            triangleOnFace(tri, q, &work);
            if (work.count > 0)
                appendPolygon(result, &work);
            return work.count;
        }
        // Children missing at registration are filled in here, so a query can allocate and change
        // the registered triangle's tree.
        if (leaf->needsPopulate) {
            if (!t.areChildrenPagedIn(leaf->face))
                return 0;
            populate(t, tri, leaf, leaf->depth);
        }
        int sum = 0;
        for (int i = 0; i < leaf->numChildren; i++)
            sum += cast(t, tri, &leaf->children[i], result);
        return sum;
    }

} // namespace

// Must run before the result first goes to queryTriangle, which relies on its count and capacity.
// If the allocation fails, capacity stays 0 and appendPolygon makes the array when it is needed.
void ztTerrain::initTriangleQueryResult(ztTerrainTriangleQueryResult *result)
{
    result->count = 0;
    result->capacity = 0;
    result->polygons = (ztTerrainPolygon *)grow(NULL, 0, 2, sizeof *result->polygons);
    if (result->polygons == NULL)
        return;
    result->capacity = 2;
    for (int i = 0; i < 2; i++)
        initPolygon(&result->polygons[i], 0);
}

void ztTerrain::freeTriangleQueryResult(ztTerrainTriangleQueryResult *result)
{
    if (result == NULL)
        return;
    // Runs to capacity, not count, because slots past count own arrays too.
    for (int i = 0; i < result->capacity; i++)
        freePolygon(&result->polygons[i]);
    ztFree(result->polygons);
    result->polygons = NULL;
    result->count = result->capacity = 0;
}

// The steps depend on one another: down is normalised first, the corners are raised along it and
// then carried along the projection, the moved corners give the box, and the box selects the faces
// of the tree. The caller gives the triangle back through unregisterTriangle.
_ztTerrainRegisteredTriangle *ztTerrain::registerTriangle(const float *corners,
                                                          const float *texCoords,
                                                          const float *colors,
                                                          const float *projection,
                                                          const float *down)
{
    if (corners == NULL)
        return NULL;
    _ztTerrainRegisteredTriangle *tri = (_ztTerrainRegisteredTriangle *)ztCalloc(
        1, sizeof(_ztTerrainRegisteredTriangle), ztGetSharedArena());
    if (tri == NULL)
        return NULL;
    memcpy(tri->corners, corners, sizeof tri->corners);
    tri->hasTexCoords = texCoords != NULL;
    if (texCoords)
        memcpy(tri->texCoords, texCoords, sizeof tri->texCoords);
    tri->hasColors = colors != NULL;
    // Without colours each corner is filled with 1, so the clipper can interpolate all six
    // attributes without asking which were given.
    for (int c = 0; c < 3; c++)
        for (int k = 0; k < 4; k++)
            tri->colors[c][k] = colors ? colors[c * 4 + k] : 1.0f;
    tri->vertical = normaliseDown(down, tri->down, "ztTerrain::registerVertex");

    // Corners below the finest surface are raised onto it.
    bool raised[3] = {false, false, false};
    for (int c = 0; c < 3; c++) {
        float surface[3];
        if (projectPointFinestPosition(tri->corners[c], tri->down, 0, surface) &&
            isVectorInFront(surface, tri->corners[c], tri->down)) {
            memcpy(tri->corners[c], surface, sizeof surface);
            raised[c] = true;
        }
    }

    if (projection) {
        const float s =
            projection[0] * projection[0] + projection[1] * projection[1] +
            projection[2] * projection[2];
        // s is the squared length, so a vector shorter than 0.1 is replaced by straight down.
        if (s < 0.01f) {
            printf("ztTerrain::registerTriangle : projection vector for query point is too "
                   "small\n");
            tri->projection[0] = tri->projection[1] = 0.0f;
            tri->projection[2] = -1.0f;
        } else {
            // A squared length within 0.01 of 1 counts as unit length and is kept as given; (0, 0,
            // -2) has s = 4 and k = 0.5.
            const float k = fabsf(s - 1.0f) > 0.01f ? 1.0f / sqrtf(s) : 1.0f;
            for (int i = 0; i < 3; i++)
                tri->projection[i] = projection[i] * k;
        }
        for (int c = 0; c < 3; c++) {
            memcpy(tri->projCorners[c], tri->corners[c], sizeof tri->projCorners[c]);
            float at[3];
            // A raised corner already lies on the surface and is not carried further; one whose
            // projection finds no surface keeps the copy made above.
            if (!raised[c] && projectPointFinestPosition(tri->corners[c], tri->projection, 1, at))
                memcpy(tri->projCorners[c], at, sizeof at);
        }
    } else {
        memcpy(tri->projection, tri->down, sizeof tri->projection);
        memcpy(tri->projCorners, tri->corners, sizeof tri->projCorners);
    }

    // The box: the corners' spans on the surface and the corners in plan;
    // a corner on no face opens the box to the terrain's whole height.
    tri->box.makeEmpty();
    bool offTerrain = false;
    for (int c = 0; c < 3; c++) {
        tri->vertices[c] = registerVertex(tri->projCorners[c], tri->down, 0);
        tri->box.extendBy(ztVec3(tri->projCorners[c][0], tri->projCorners[c][1],
                                 tri->projCorners[c][2]));
        if (tri->vertices[c] && tri->vertices[c]->root.face >= 0)
            tri->box.extendBy(&tri->vertices[c]->span);
        else
            offTerrain = true;
    }
    if (offTerrain) {
        ztBox whole;
        getBBox(&whole);
        if (whole.min[2] <= whole.max[2]) {
            tri->box.min[2] = std::min(tri->box.min[2], whole.min[2]);
            tri->box.max[2] = std::max(tri->box.max[2], whole.max[2]);
        }
    }

    const ztBox *boxes = getFaceBBoxes();
    // Without usable terrain data the triangle is still returned, but with no roots: queries on it
    // find nothing, and it must be unregistered like any other.
    if (faces == NULL || verts == NULL || boxes == NULL || !zt_checkForest())
        return tri;
    for (int f = 0; f < numBaseFaces && f < numFaces; f++)
        if (queryable(*this, f) && boxesMeet(boxes[f], tri->box))
            addLeaf(*this, tri, &tri->roots, &tri->numRoots, &tri->rootCapacity, f);
    for (int i = 0; i < tri->numRoots; i++)
        populate(*this, tri, &tri->roots[i], 0);
    return tri;
}

void ztTerrain::unregisterTriangle(_ztTerrainRegisteredTriangle *tri)
{
    if (tri == NULL)
        return;
    for (int c = 0; c < 3; c++)
        unregisterVertex(tri->vertices[c]);
    freeLeaves(tri->roots, tri->numRoots);
    ztFree(tri->roots);
    ztFree(tri);
}

int ztTerrain::queryTriangle(_ztTerrainRegisteredTriangle *tri,
                             ztTerrainTriangleQueryResult *result)
{
    if (result == NULL)
        return 0;
    result->count = 0;
    if (tri == NULL || faces == NULL || verts == NULL || !zt_checkForest())
        return 0;
    int points = 0;
    for (int i = 0; i < tri->numRoots; i++)
        points += cast(*this, tri, &tri->roots[i], result);
    // The answer goes by points, not polygons: a still face's piece is appended even when empty,
    // so result->count can be above 0 when 0 is returned.
    return points > 0 ? 1 : 0;
}
