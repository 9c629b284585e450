// The intersection visit of a partition: every active segment walks the
// cells it crosses and meets the geometry sets binned there, each set
// once per segment; then the subtrees set aside are intersected whole.
#include <ztIsector.h>
#include <ztPartition.h>

#include "nodes/partition.h"
#include "nodes/walk.h"

#include <math.h>

#include <memory>
#include <vector>

namespace {

constexpr uint32_t bit(int s) { return 1u << s; }

// Primary axis, secondary axis, dropped axis.
const int xymap[3] = {0, 1, 2}, yxmap[3] = {1, 0, 2};
const int xzmap[3] = {0, 2, 1}, zxmap[3] = {2, 0, 1};
const int yzmap[3] = {1, 2, 0}, zymap[3] = {2, 1, 0};

// Cells a little beyond a segment's reach are walked too, so that a
// segment running along a grid line meets the cells on both sides.
constexpr float cellSlack = 1e-4f;

// floor(x) kept within lo..hi (also for values an int cannot hold).
int cellIndex(float x, int lo, int hi)
{
    if (!(x > (float)lo))
        return lo;
    if (!(x < (float)hi))
        return hi;
    const int i = (int)floorf(x);
    return i < lo ? lo : i > hi ? hi : i;
}

// The map of a direction for a code (1-3): the kept axis with the larger
// component first; NULL and *norm set for a direction along the dropped
// axis.
const int *chooseMap(int code, const ztVec3 &d, bool *norm)
{
    static const int *const maps[4][2] = {
        {NULL, NULL}, {xymap, yxmap}, {xzmap, zxmap}, {yzmap, zymap}};
    const int *m = maps[code][0];
    const float A = fabsf(d[m[0]]), B = fabsf(d[m[1]]);
    *norm = A + B < 1e-10f;
    return B < A ? maps[code][0] : maps[code][1];
}

// The visited bits of one segment's walk, from a buffer kept per nesting
// level of each thread (an intersection may run inside another's
// callback).
thread_local std::vector<std::unique_ptr<std::vector<uint32_t>>> visitedBuffers;
thread_local size_t visitedNesting = 0;

struct VisitedBits {
    uint32_t *bits;
    explicit VisitedBits(size_t pairs)
    {
        if (visitedBuffers.size() <= visitedNesting)
            visitedBuffers.emplace_back(new std::vector<uint32_t>());
        std::vector<uint32_t> &v = *visitedBuffers[visitedNesting++];
        v.assign(pairs / 32 + 1, 0u);
        bits = v.data();
    }
    ~VisitedBits() { visitedNesting--; }
};

} // namespace

template <class Test, class Limit>
int ztPartition::zt_walk(const ztSeg &seg, const int *map, Test test, Limit limit) const
{
    const int p = map[0], q = map[1];
    const int np = numCells[p], nq = numCells[q];
    if (np <= 0 || nq <= 0)
        return 0;
    // The part of the segment inside the grid's box (widened by a hair,
    // so that geometry flat along an axis keeps a box to enter).
    float t0 = 0.0f, t1 = seg.length;
    for (int k = 0; k < 3; k++) {
        const float pad = 1e-5f * (fabsf(gridOrigin[k]) + fabsf(gridEnd[k])) + 1e-6f;
        const float lo = gridOrigin[k] - pad, hi = gridEnd[k] + pad;
        const float P = seg.pos[k], D = seg.dir[k];
        if (!isfinite(P) || !isfinite(D))
            return 0;
        if (fabsf(D) < 1e-12f) {
            if (P < lo || P > hi)
                return 0;
            continue;
        }
        float a = (lo - P) / D, b = (hi - P) / D;
        if (a > b) {
            const float t = a;
            a = b, b = t;
        }
        t0 = a > t0 ? a : t0;
        t1 = b < t1 ? b : t1;
    }
    if (!(t0 <= t1))
        return 0;

    const ztVec3 &P = seg.pos, &D = seg.dir;
    auto U = [&](int k, float t) { return (P[k] + t * D[k] - gridOrigin[k]) * invSpacing[k]; };
    // Column and row coordinates of the start, and rows per column.
    const float u0 = U(p, t0), v0 = U(q, t0);
    const float k = (D[q] / D[p]) * spacing[p] * invSpacing[q];
    const int step = D[p] > 0 ? 1 : -1;
    const int rowStep = D[q] >= 0 ? 1 : -1;
    float u1 = U(p, t1);
    int c = cellIndex(u0 - step * cellSlack, 0, np - 1);
    int last = cellIndex(u1 + step * cellSlack, 0, np - 1);
    for (; step > 0 ? c <= last : c >= last; c += step) {
        // Where the segment enters and leaves this column.
        const float lo = u0 < u1 ? u0 : u1, hi = u0 < u1 ? u1 : u0;
        const float ua = (float)c > lo ? (float)c : lo;
        const float ub = (float)(c + 1) < hi ? (float)(c + 1) : hi;
        const float va = v0 + (ua - u0) * k, vb = v0 + (ub - u0) * k;
        const float vlo = (va < vb ? va : vb) - cellSlack, vhi = (va < vb ? vb : va) + cellSlack;
        if (vhi >= 0.0f && vlo < (float)nq) {
            const int ra = cellIndex(vlo, 0, nq - 1), rb = cellIndex(vhi, 0, nq - 1);
            for (int r = rowStep > 0 ? ra : rb; rowStep > 0 ? r <= rb : r >= ra; r += rowStep)
                if (const int a = test(c, r))
                    return a;
        }
        // A hit has shortened the segment: the walk ends at its new end.
        float t;
        if (limit(&t)) {
            u1 = U(p, t < t1 ? t : t1);
            const int end = cellIndex(u1 + step * cellSlack, 0, np - 1);
            last = step > 0 ? (end < last ? end : last) : (end > last ? end : last);
        }
    }
    return 0;
}

int ztPartition::zt_cellIsectIJ(_ztIsector *isector, int s, int c, int r, const int *map,
                                uint32_t *visited)
{
    const int p = map[0], q = map[1];
    const size_t index = p < q ? (size_t)c + (size_t)r * numCells[p]
                               : (size_t)c * numCells[q] + (size_t)r;
    if (index >= shared->cells.size())
        return 0;
    const std::vector<int32_t> &cell = shared->cells[index];
    const std::vector<_ztPartShared::Pair> &pairs = shared->pairs;
    for (int32_t i : cell) {
        if (i < 0 || (size_t)i >= pairs.size())
            continue;
        if (visited) {
            uint32_t &w = visited[i / 32];
            if (w & bit(i % 32))
                continue;
            w |= bit(i % 32);
        }
        const _ztPartShared::Pair &pair = pairs[i];
        ztNode *node = zt::resolveNode(pair.geodeId);
        if (node == NULL || !node->isOfType(ztGeode::getClassType()))
            continue;
        ztGeode *geode = static_cast<ztGeode *>(node);
        bool held = false;
        for (int g = 0; g < geode->nb_getNumGSets() && !held; g++)
            held = geode->nb_getGSet(g) == pair.gset;
        if (!held)
            continue;
        const int a = geode->zt_isect(isector, s, pair.gset);
        isector->node = this;
        if (a == ZTTRAV_STOP)
            return ZTTRAV_STOP;
    }
    return 0;
}

bool ztPartition::zt_cellUnder(const ztVec3 &pos, const int *map, int *c, int *r) const
{
    const int p = map[0], q = map[1];
    const float fc = (pos[p] - gridOrigin[p]) * invSpacing[p];
    const float fr = (pos[q] - gridOrigin[q]) * invSpacing[q];
    if (!(fc >= 0.0f && fc < (float)numCells[p] && fr >= 0.0f && fr < (float)numCells[q]))
        return false;
    *c = (int)fc;
    *r = (int)fr;
    return true;
}

int ztPartition::zt_cellIsectIJNorm(_ztIsector *isector, int s, const int *map)
{
    int c, r;
    if (!zt_cellUnder(isector->segSetTop->segments[s].pos, map, &c, &r))
        return 0;
    return zt_cellIsectIJ(isector, s, c, r, map, NULL);
}

int ztPartition::zt_cellIsectIJStep(_ztIsector *isector, int s, const int *map)
{
    const ztSeg seg = isector->segSetTop->segments[s];
    VisitedBits visited(shared->pairs.size());
    const ztHit *record = isector->hits[s];
    return zt_walk(
        seg, map, [&](int c, int r) { return zt_cellIsectIJ(isector, s, c, r, map, visited.bits); },
        [&](float *t) {
            if (record == NULL || !(record->status & ZTHITF_HIT))
                return false;
            // The present end, as a distance along the walked copy.
            const ztSeg &now = isector->segSetTop->segments[s];
            *t = (now.pos + now.dir * now.length - seg.pos).dot(seg.dir);
            return true;
        });
}

int ztPartition::zt_segIsect(_ztIsector *isector, int s)
{
    const int code = zt_getDroppedAxis();
    if (code == 0)
        return 0;
    bool norm;
    const int *map = chooseMap(code, isector->segSetTop->segments[s].dir, &norm);
    return norm ? zt_cellIsectIJNorm(isector, s, map) : zt_cellIsectIJStep(isector, s, map);
}

int ztPartition::nb_intersect(_ztIsector *isector)
{
    if (isector->mode & ZTPART_ISECT_GROUP)
        return ztGroup::nb_intersect(isector);
    int level;
    int r = zt_isectEnter(isector, false, &level);
    if (r >= 0)
        return r;
    for (int s = 0; s < isector->numSegs && s < ZT_MAX_SEGS && r < 0; s++)
        if (*isector->activeTop & bit(s))
            if (const int a = zt_segIsect(isector, s) & 0xf)
                r = a == ZTTRAV_SKIP ? ZTTRAV_NEXT : a;
    for (size_t i = 0; i < shared->unbinned.size() && r < 0; i++) {
        ztNode *node = zt::resolveNode(shared->unbinned[i]);
        if (node == NULL)
            continue;
        const int a = node->nb_intersect(isector) & 0xf;
        isector->node = this;
        if (a)
            r = a == ZTTRAV_SKIP ? ZTTRAV_NEXT : a;
    }
    if (r >= 0) {
        isector->zt_restoreLevel(level);
        return r;
    }
    return zt_isectLeave(isector, level, -1);
}

void ztPartition::zt_walkCells(const ztSeg &seg, std::vector<int> *cells) const
{
    cells->clear();
    const int code = zt_getDroppedAxis();
    if (code == 0)
        return;
    bool norm;
    const int *map = chooseMap(code, seg.dir, &norm);
    const int p = map[0], q = map[1];
    auto add = [&](int c, int r) {
        cells->push_back(p < q ? c : r);
        cells->push_back(p < q ? r : c);
        return 0;
    };
    int column, row;
    if (norm) {
        if (zt_cellUnder(seg.pos, map, &column, &row))
            add(column, row);
        return;
    }
    zt_walk(seg, map, add, [](float *) { return false; });
}
