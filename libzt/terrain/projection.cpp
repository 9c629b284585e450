// One-off questions about a point and a direction: where the line meets
// the finest surface or the surface displayed in the last pass, and
// whether the point lies on the terrain at all. The searches walk the
// face forest breadth first from the base faces, descending only where
// the line crosses a face box.
#include <ztTerrain.h>

#include "terrain/predicates.h"
#include "terrain/queries.h"
#include "terrain/search.h"
#include "terrain/terrainpriv.h"

#include <algorithm>
#include <math.h>
#include <string.h>

using namespace zt_terrain;

namespace {

// The unit direction of a search: NULL or zero is (0, 0, -1); one of unit
// length within float rounding is used as it is, so that the line is the
// caller's.
void searchDirection(const float *down, float out[3])
{
    const double l = down != NULL ? Vec3(down).length() : 0.0;
    if (fabs(l - 1.0) <= 1e-6) {
        std::copy(down, down + 3, out);
    } else if (l > 0.0 && std::isfinite(l)) {
        (Vec3(down) * (1.0 / l)).store(out);
    } else {
        out[0] = out[1] = 0.0f;
        out[2] = -1.0f;
    }
}

// Keeps a crossing at distance `t` along `dir` from the point when it is
// the first or strictly nearer to the point than `best`.
void offer(ztTerrainQueryInfo *info, const float *dir, float t, const float *q0,
           const float *q1, const float *q2, float *best)
{
    if (info->found && !(t < *best))
        return;
    info->found = 1;
    *best = t;
    (Vec3(info->point) + Vec3(dir) * t).store(info->position);
    const Vec3 n = (Vec3(q1) - Vec3(q0)).cross(Vec3(q2) - Vec3(q0));
    const double l = n.length();
    (l > 0.0 ? n * (1.0 / l) : Vec3(0, 0, 1)).store(info->normal);
}

} // namespace

// The search of the finest (active false) or the displayed surface.
static int lineSearch(ztTerrain &t, const float *point, const float *down, unsigned int mode,
                      bool active, ztTerrainQueryInfo *info)
{
    memset(info, 0, sizeof *info);
    std::copy(point, point + 3, info->point);
    searchDirection(down, info->down);
    const ztBox *boxes = t.getFaceBBoxes();
    if (t.faces == NULL || t.verts == NULL || boxes == NULL || !t.zt_checkForest())
        return 0;
    ztBox whole;
    t.getBBox(&whole);
    if (whole.max[0] < whole.min[0])
        return 0;
    // The segment reaches the whole box from wherever the point is.
    double L = 0.0, outside = 0.0;
    for (int k = 0; k < 3; k++) {
        L += (double)whole.max[k] - whole.min[k];
        const double o = std::max(0.0, std::max((double)whole.min[k] - point[k],
                                                (double)point[k] - whole.max[k]));
        outside += o * o;
    }
    L += sqrt(outside);
    // The search segment bounds the walk; the triangles are met by rays
    // from the point itself (both ways in line mode), so that a point on
    // the surface, its edges and its outer boundary included, is met
    // wherever the segment's rounded start would put its line.
    ztSeg &seg = info->seg;
    const double back = (mode & 1) ? 0.0 : L;
    for (int k = 0; k < 3; k++) {
        seg.pos[k] = (float)(point[k] - back * info->down[k]);
        seg.dir[k] = info->down[k];
    }
    seg.length = (float)(L + back);
    ztSeg rays[2];
    const int numRays = (mode & 1) ? 1 : 2;
    for (int r = 0; r < numRays; r++) {
        rays[r].pos.set(point[0], point[1], point[2]);
        for (int k = 0; k < 3; k++)
            rays[r].dir[k] = r == 0 ? info->down[k] : -info->down[k];
        rays[r].length = (float)L;
    }

    const float pad = reachPad(whole, &seg);
    float best = 0.0f;
    LevelLists lists(t, t.numFaces);
    for (int f = 0; f < t.getNumBaseFaces() && f < t.numFaces; f++)
        if (queryable(t, f))
            lists.add(f);
    while (lists.advance()) {
        for (const int f : lists.current()) {
            if (!mayReach(boxes[f], &seg, pad))
                continue;
            float w[3] = {0, 0, 0};
            bool test;
            if (active) {
                int output = 0, visited = 0;
                t.getFaceState(f, &output, &visited, w);
                if (!output && !(visited && t.areChildrenPagedIn(f)))
                    continue;
                test = output != 0;
            } else {
                test = !t.areChildrenPagedIn(f);
                bool any = false;
                for (int c : t.faces[f].child)
                    any = any || followChild(f, c, t.numFaces);
                test = test || !any;
            }
            if (!test) {
                for (int c : t.faces[f].child)
                    if (followChild(f, c, t.numFaces) && queryable(t, c))
                        lists.add(c);
                continue;
            }
            float q[3][3];
            morphedCorners(t, f, w, q);
            const ztVec3 a(q[0][0], q[0][1], q[0][2]), b(q[1][0], q[1][1], q[1][2]),
                c(q[2][0], q[2][1], q[2][2]);
            for (int r = 0; r < numRays; r++) {
                float d;
                if (ztTriIsectSeg(a, b, c, &rays[r], &d)) {
                    offer(info, rays[r].dir.vec, d, q[0], q[1], q[2], &best);
                    break; // the other way meets the plane behind the point
                }
            }
        }
    }
    return info->found;
}

int ztTerrain::searchPointFinestPositionNormal(const float *point, const float *down,
                                               float *position, float *normal,
                                               unsigned int mode)
{
    if (point == NULL)
        return 0;
    ztTerrainQueryInfo info;
    const int found = lineSearch(*this, point, down, mode, false, &info);
    for (int k = 0; k < 3; k++) {
        if (position != NULL)
            position[k] = found ? info.position[k] : 0.0f;
        if (normal != NULL)
            normal[k] = found ? info.normal[k] : 0.0f;
    }
    return found;
}

int ztTerrain::projectPointFinestPosition(const float *point, const float *down,
                                          unsigned int mode, float *position)
{
    float normal[3];
    return projectPointFinestPositionNormal(point, down, mode, position, normal);
}

int ztTerrain::projectPointFinestPositionNormal(const float *point, const float *down,
                                                unsigned int mode, float *position,
                                                float *normal)
{
    if (point == NULL)
        return 0;
    float p[3], n[3];
    const int found = searchPointFinestPositionNormal(point, down, p, n, mode);
    if (!found) {
        std::copy(point, point + 3, p);
        n[0] = n[1] = 0.0f;
        n[2] = 1.0f;
    }
    if (position != NULL)
        std::copy(p, p + 3, position);
    if (normal != NULL)
        std::copy(n, n + 3, normal);
    return found;
}

int ztTerrain::projectVertexOnActiveFaces(const float *point, const float *down,
                                          _ztAlignSupplierReport *report, int mask,
                                          unsigned int mode)
{
    if (point == NULL || report == NULL)
        return 0;
    ztTerrainQueryInfo info;
    if (!lineSearch(*this, point, down, mode, true, &info))
        return 0;
    std::copy(info.position, info.position + 3, report->position);
    if (mask & 2)
        std::copy(info.normal, info.normal + 3, report->normal);
    return 1;
}

/* ---------------- containment ---------------- */

// The faces of the next level: the resident children of face f.
static bool addChildren(ztTerrain &t, int f, LevelLists &lists)
{
    bool any = false;
    if (f < 0 || !t.areChildrenPagedIn(f))
        return false;
    for (int c : t.faces[f].child)
        if (followChild(f, c, t.numFaces)) {
            lists.add(c);
            any = true;
        }
    return any;
}

// Level by level from the lists' first level: 0 when no face of the
// first level holds the point, 2 when faces hold it down to a level
// without children (or an empty level), else 1.
static int levelsContain(ztTerrain &t, const float *point, const float *down, int vertical,
                         LevelLists &lists)
{
    for (bool first = true;; first = false) {
        if (!lists.advance())
            return 2;
        bool contains = false, children = false;
        for (const int f : lists.current()) {
            if (!queryable(t, f))
                continue;
            float q[3][3];
            finalCorners(t, f, q);
            if (!lineInTriangle(q[0], q[1], q[2], point, down, vertical))
                continue;
            contains = true;
            children = addChildren(t, f, lists) || children;
            int nbr[3];
            t.getFaceNeighbors(f, nbr);
            for (int n : nbr)
                addChildren(t, n, lists);
        }
        if (!contains)
            return first ? 0 : 1;
        if (!children)
            return 2;
    }
}

int ztTerrain::isListContainsVertex(const float *point, const float *down, int vertical,
                                    const int *list, int n)
{
    if (point == NULL || faces == NULL || verts == NULL || !zt_checkForest())
        return 0;
    static const float vertically[3] = {0.0f, 0.0f, -1.0f};
    LevelLists lists(*this, numFaces);
    for (int i = 0; list != NULL && i < n; i++)
        if (list[i] >= 0 && list[i] < numFaces)
            lists.add(list[i]);
    return levelsContain(*this, point, down != NULL ? down : vertically, down != NULL ? vertical : 1,
                         lists);
}

int ztTerrain::isContainsVertex(const float *point, const float *down)
{
    if (point == NULL || faces == NULL || verts == NULL || !zt_checkForest())
        return 0;
    float d[3];
    const int vertical = normaliseDown(down, d, "ztTerrain::isContainsVertex");
    for (int f = 0; f < numBaseFaces && f < numFaces; f++) {
        if (!queryable(*this, f))
            continue;
        float q[3][3];
        finalCorners(*this, f, q);
        if (!lineInTriangle(q[0], q[1], q[2], point, d, vertical))
            continue;
        LevelLists lists(*this, numFaces);
        addChildren(*this, f, lists);
        int nbr[3];
        getFaceNeighbors(f, nbr);
        for (int n : nbr)
            addChildren(*this, n, lists);
        return levelsContain(*this, point, d, vertical, lists) == 2 ? 2 : 1;
    }
    return 0;
}
