// The grid search of a partition: per axis, the weighted extents of the
// geometry sets below; the axis of least extent is dropped; for each kept
// axis the spacings between extent end points are candidates, ordered by a
// predicted cost that never exceeds the exact one, and grids anchored on
// the end points are costed exactly (geometry-set occurrences in cells,
// weighted by vertices, times the cell count to a negative power) until
// the predicted cost exceeds the best found.
#include <ztClock.h>
#include <ztGeoSet.h>
#include <ztGeode.h>
#include <ztNotify.h>
#include <ztPartition.h>
#include <ztTraverser.h>

#include "nodes/partition.h"

#include <math.h>

#include <algorithm>
#include <vector>

namespace {

const char *const axisNames[3] = {"X", "Y", "Z"};

// Distinct extents of one axis, by descending min, then max.
struct Ext {
    // The weight is the vertex count of every set merged into this extent, so equal extents cost
    // one entry.
    float min, max, weight;
};
struct ExtList {
    std::vector<Ext> data;
    float min = 0, max = 0;
    // Sum of the weights of all sets added, merged or not: the occurrence count if every set lay
    // in a single cell. computeOccur starts from it.
    int total = 0;
};

// The build's working storage: one build runs at a time (all in the
// application's thread).
ExtList Extents[3];

// Merges the extent into an entry that matches it, or inserts a new one. The first extent also
// resets min, max and total, which is why nb_build needs to clear only the data.
void addExt(ExtList &list, float min, float max, float w)
{
    std::vector<Ext> &e = list.data;
    if (e.empty()) {
        e.push_back({min, max, w});
        list.min = min;
        list.max = max;
        list.total = (int)w;
        return;
    }
    list.total += (int)w;
    int lo = 0, hi = (int)e.size() - 1;
    // Narrows to two neighbouring entries; an exact match met at a midpoint takes the weight at
    // once. With one entry lo and hi are both 0 and the loop is skipped.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (e[mid].min < min) {
            hi = mid;
        } else if (e[mid].min > min) {
            lo = mid;
        } else if (e[mid].max < max) {
            hi = mid;
        } else if (e[mid].max > max) {
            lo = mid;
        } else {
            e[mid].weight += w;
            return;
        }
    }
    // The neighbours may still match within a thousandth of the new value: beside a min of 100, an
    // entry at 100.05 is taken as the same. For an end at 0 the tolerance is 0, so only an exact
    // match merges.
    for (int at : {lo, hi}) {
        if (fabsf(e[at].min - min) <= 0.001f * fabsf(min) &&
            fabsf(e[at].max - max) <= 0.001f * fabsf(max)) {
            e[at].weight += w;
            return;
        }
    }
    int pos;
    if (min > e[lo].min && max > e[lo].max)
        pos = lo;
    else if (min < e[hi].min)
        pos = (int)e.size();
    else
        pos = hi;
    e.insert(e.begin() + pos, Ext{min, max, w});
    list.min = std::min(list.min, min);
    list.max = std::max(list.max, max);
}

// Adds x to a list in descending order unless a value within tol × |x|
// is there.
void addFloat(std::vector<float> &list, float x, float tol)
{
    if (list.empty()) {
        list.push_back(x);
        return;
    }
    int lo = 0, hi = (int)list.size() - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (list[mid] < x)
            hi = mid;
        else if (list[mid] > x)
            lo = mid;
        else
            return;
    }
    // With a tol of 0 only an exact duplicate is refused, which lets nb_build add its spacing
    // limits beside values very close to them.
    if (fabsf(list[lo] - x) <= tol * fabsf(x) || fabsf(list[hi] - x) <= tol * fabsf(x))
        return;
    int pos;
    if (x > list[lo])
        pos = lo;
    else if (x < list[hi])
        pos = (int)list.size();
    else
        pos = hi;
    list.insert(list.begin() + pos, x);
}

// Counts the vertices of a set: 10 triangles weigh 30. For strips and polygons the lengths are
// summed by magnitude, since a length may be negative. Other primitive types, or a missing length
// list, weigh 0, yet their boxes still widen the extents.
float weightOf(const ztGeoSet *gset)
{
    const int n = gset->getNumPrims();
    switch (gset->getPrimType()) {
    case ZTGS_LINES:
        return 2.0f * (float)n;
    case ZTGS_TRIS:
        return 3.0f * (float)n;
    case ZTGS_QUADS:
        return 4.0f * (float)n;
    case ZTGS_LINESTRIPS:
    case ZTGS_TRISTRIPS:
    case ZTGS_FLAT_LINESTRIPS:
    case ZTGS_FLAT_TRISTRIPS:
    case ZTGS_POLYS: {
        const int *lengths = gset->getPrimLengths();
        float w = 0.0f;
        for (int i = 0; lengths && i < n; i++)
            w += (float)(lengths[i] > 0 ? lengths[i] : -lengths[i]);
        return w;
    }
    default:
        return 0.0f;
    }
}

// Called before each node of the walk. It skips what is set aside from the partition, passes
// through nodes that are not geodes, and adds each set's box to the three Extents lists.
int getBoxesFunc(ztTraverser *trav)
{
    ztNode *node = trav->node;
    if (zt::partSetAside(node))
        return ZTTRAV_SKIP;
    if (!node->isOfType(ztGeode::getClassType()))
        return ZTTRAV_NEXT;
    ztGeode *geode = static_cast<ztGeode *>(node);
    geode->zt_getCurGsetList();
    for (int i = 0; i < geode->nb_getNumGSets(); i++) {
        ztGeoSet *gset = geode->nb_getGSet(i);
        if (gset == NULL)
            continue;
        ztBox box;
        gset->getBound(&box);
        // Brings the box into the space of the walk's start by the matrices gathered on the way
        // down, so that sets under different transforms can be compared.
        if (trav->matDepth > 0) {
            ztMatrix m;
            trav->getMat(m);
            box.xform(&box, m);
        }
        // Empty sets and boxes that are not finite have no extent.
        bool finite = true;
        for (int k = 0; k < 3; k++)
            finite = finite && isfinite(box.min[k]) && isfinite(box.max[k]) &&
                     box.min[k] <= box.max[k];
        if (!finite)
            continue;
        // All three lists are fed together for each set, so they are either all empty or all
        // filled; nb_build relies on this when it tests only the first.
        const float w = weightOf(gset);
        for (int k = 0; k < 3; k++)
            addExt(Extents[k], box.min[k], box.max[k], w);
    }
    return ZTTRAV_NEXT;
}

// N^(-v), computed in extended precision and rounded to float.
float cellPower(double n, float v)
{
    // The power is not taken at or below zero cells; the result is then 0 for a negative v, else
    // 1.
    if (n <= 0.0)
        return -v > 0.0f ? 0.0f : 1.0f;
    return (float)powl((long double)n, -(long double)v);
}

struct Candidate {
    // Index into deltas, which must not change once candidates are made.
    int delta;
    float pcost;
};

struct Grid {
    float origin;
    int n;
};

// Steps down from the anchor by whole spacings to a line at or below pmin, then counts the cells
// needed to reach pmax. Anchor 10, spacing 4, range 0 to 10: 2.5 + 0.9999 gives 3 steps, origin -2
// and 3 cells. Adding 0.9999 rather than 1 keeps rounding noise just above a whole number from
// adding a cell.
Grid computeGrid(float anchor, float d, float pmin, float pmax)
{
    const float k = truncf((anchor - pmin) / d + 0.9999f);
    const float origin = anchor - k * d;
    return {origin, (int)truncf((pmax - origin) / d + 0.9999f)};
}

// The weighted occurrences of a grid; counting stops once `scale` times
// the count reaches `best` (the grid can then not be the best one).
int computeOccur(float origin, int n, float d, const ExtList &list, float scale, float best)
{
    // Each extent counts once to begin with; the loop then adds its weight again for each grid
    // line inside it.
    int occ = list.total;
    for (const Ext &e : list.data) {
        int m = (int)truncf((e.min - origin) / d + 0.5f);
        float g = origin + (float)m * d;
        if (g < e.min + 0.001f * d)
            m++, g += d;
        for (; m < n && g < e.max - 0.001f * d; m++, g += d)
            occ = (int)truncf((float)occ + e.weight);
        // The count only grows, so a partial count returned here already fails the caller's test
        // against best.
        if (scale * (float)occ >= best)
            break;
    }
    return occ;
}

} // namespace

// Gathers the extents below, picks the two axes to divide, then searches a grid for each of them
// on its own. The results go to the grid fields and the axis code to the low bits of flags_.
void ztPartition::nb_build()
{
    const double start = ztGetTime();
    for (ExtList &l : Extents)
        l.data.clear();
    for (int i = 0; i < children.count; i++) {
        ztNode *child = zt_child(i);
        if (child == NULL)
            continue;
        ztTraverser trav;
        // Level-of-detail nodes then visit every child; under the evaluation rule this walk would
        // give at most their child 0, and the other levels would be missing from the extents.
        trav.mode = ZTTRAV_LOD_EVERY;
        trav.preNodeFunc = getBoxesFunc;
        child->nb_traverse(&trav);
    }
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "ztPartition::build() - starting optimization search");
    // The low two bits hold the code of the kept axes; they are cleared first because the new code
    // is or-ed in. They stay 0 when there is nothing to bin.
    flags_ &= ~3u;
    if (Extents[0].data.empty()) {
        // Nothing to bin: no grid.
        for (int a = 0; a < 3; a++)
            numCells[a] = 0;
        nb_update();
        return;
    }

    // Extents are compared in units of the spacing limit where one is set, the maximum taking
    // precedence over the minimum. The floor of 1e-7 prevents a division by zero.
    float r[3];
    for (int i = 0; i < 3; i++) {
        r[i] = Extents[i].max - Extents[i].min;
        const float *bound = (flags_ & ZTPART_F_MAX_SPACING)   ? maxSpacing
                             : (flags_ & ZTPART_F_MIN_SPACING) ? minSpacing
                                                               : NULL;
        if (bound)
            r[i] /= bound[i] > 1e-7f ? bound[i] : 1e-7f;
    }
    // Code 1 keeps X and Y, 2 keeps X and Z, 3 keeps Y and Z. Sizes 10, 8 and 2 give code 1 and
    // drop Z; three equal sizes give code 2 and drop Y.
    uint32_t code;
    if (r[1] > r[0])
        code = r[0] > r[2] ? 1 : 3;
    else
        code = r[1] > r[2] ? 1 : 2;
    flags_ |= code;
    const int dropped = code == 1 ? 2 : code == 2 ? 1 : 0;

    std::vector<float> points, deltas;
    std::vector<Candidate> cands;
    std::vector<char> tried;
    for (int a = 0; a < 3; a++) {
        const ExtList &list = Extents[a];
        // One cell over the whole extent: final for the dropped axis, and the starting point for a
        // kept axis should its search find no grid.
        gridOrigin[a] = list.min;
        gridEnd[a] = list.max;
        numCells[a] = 1;
        if (a == dropped)
            continue;
        const float R = list.max - list.min;
        // An axis without extent: one cell of spacing 1.
        if (!(R > 1e-6f * std::max(1.0f, std::max(fabsf(list.min), fabsf(list.max))))) {
            spacing[a] = 1.0f;
            invSpacing[a] = 1.0f;
            gridEnd[a] = gridOrigin[a] + 1.0f;
            continue;
        }
        // Without limits of the user's, spacings run from a 64th of the extent up to the whole of
        // it.
        const float upper = (flags_ & ZTPART_F_MAX_SPACING) ? maxSpacing[a] : R;
        float lower = (flags_ & ZTPART_F_MIN_SPACING) ? minSpacing[a] : R * 0.015625f;
        // Two cells are held back from the cap because a grid not aligned with the extent can
        // stick out at both ends. The negated test below also replaces a lower limit that is not a
        // number.
        const float finest = R / (float)(ZTPART_MAX_AXIS_CELLS - 2);
        if (!(lower >= finest)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztPartition::build() %s: spacings below %g are not tried (at most %d cells "
                     "per axis).",
                     axisNames[a], (double)finest, ZTPART_MAX_AXIS_CELLS);
            lower = finest;
        }
        const float t0 = (float)ztGetTime();
        points.clear();
        for (const Ext &e : list.data) {
            addFloat(points, e.min, 0.001f);
            addFloat(points, e.max, 0.001f);
        }
        const float t1 = (float)ztGetTime();
        deltas.clear();
        // The points descend, so with j < i each difference is positive: points 9, 4 and 1 give
        // spacings 8, 3 and 5.
        for (int i = (int)points.size() - 1; i >= 0; i--)
            for (int j = 0; j < i; j++) {
                const float d = points[j] - points[i];
                if (d != 0.0f)
                    addFloat(deltas, d, 0.001f);
            }
        const float t2 = (float)ztGetTime();
        // The limits themselves are candidates too, even when no pair of end points is that far
        // apart.
        addFloat(deltas, lower, 0.0f);
        addFloat(deltas, upper, 0.0f);

        const float v = cellExponent;
        cands.clear();
        // Runs from the finest spacing to the coarsest; the stable sort keeps that order among
        // equal predictions.
        for (int i = (int)deltas.size() - 1; i >= 0; i--) {
            const float d = deltas[i];
            // Spacings at or near 0, or giving more cells than the cap,
            // are no candidates.
            if (!(d >= lower && d <= upper) || !(d > 1e-6f * R))
                continue;
            double S = 0;
            // Never more than the exact count of any grid of spacing d, so
            // that the search can stop at the first candidate predicted
            // dearer than the best found.
            for (const Ext &e : list.data)
                S += truncf(e.weight) * truncf((e.max - e.min) / d + 0.997f);
            // The most cells a grid of this spacing can need, one partial cell at each end
            // included: an extent of 10 at spacing 4 gives 4. The larger of total and S is used
            // because an extent of no length adds 0 to S but still occupies a cell.
            const double N = trunc((R + 2.0f * d) / d);
            cands.push_back({i, cellPower(N, v) * (float)std::max((double)list.total, S)});
        }
        const float t3 = (float)ztGetTime();
        std::stable_sort(cands.begin(), cands.end(),
                         [](const Candidate &x, const Candidate &y) { return x.pcost < y.pcost; });
        const float t4 = (float)ztGetTime();

        const float pmax = points.front(), pmin = points.back();
        const bool anchored = (flags_ & ZTPART_F_ORIGIN) != 0;
        // A fixed origin leaves one grid per spacing; otherwise each distinct end point is tried
        // as an anchor.
        const int numAnchors = anchored ? 1 : (int)points.size();
        float best = 3.4e37f;
        bool found = false;
        for (const Candidate &cand : cands) {
            // Candidates are in order of predicted cost, so none after this one can beat the best
            // either.
            if (cand.pcost > best)
                break;
            const float d = deltas[cand.delta];
            tried.assign(numAnchors, 0);
            for (int j = 0; j < numAnchors; j++) {
                if (tried[j])
                    continue;
                const float anchor = anchored ? originAnchor[a] : points[j];
                const Grid g = computeGrid(anchor, d, pmin, pmax);
                if (g.n >= 1 && g.n <= ZTPART_MAX_AXIS_CELLS) {
                    const float scale = cellPower(g.n, v);
                    const int occ = computeOccur(g.origin, g.n, d, list, scale, best);
                    const float cost = scale * (float)occ;
                    // Strictly less, so on a tie the grid found first stays.
                    if (cost < best) {
                        spacing[a] = d;
                        gridOrigin[a] = g.origin;
                        gridEnd[a] = g.origin + (float)g.n * d;
                        numCells[a] = g.n;
                        best = cost;
                        found = true;
                        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                                 "ztPartition::build() %s cost=%7e nOccur=%d origin=%7e "
                                 "spacing=%7e nCells=%d",
                                 axisNames[a], (double)cand.pcost, occ, (double)g.origin,
                                 (double)d, g.n);
                    }
                }
                tried[j] = 1;
                if (anchored)
                    continue;
                // Anchors on this grid's lines give the same grid.
                int s = (int)points.size() - 1;
                for (int m = 0; m < g.n; m++) {
                    const float gl = g.origin + (float)m * d;
                    if (s <= 0)
                        break;
                    while (points[s] * 1.0001f < gl && s > 0)
                        s--;
                    if (fabsf(points[s] - gl) <= 0.001f * fabsf(gl))
                        tried[s] = 1;
                }
            }
        }
        // Reached when the limits left no candidate or each grid fell outside the allowed cell
        // count; gridOrigin and the count of 1 still stand from the top of the loop.
        if (!found) {
            // No candidate: one cell over the extent.
            spacing[a] = R;
            gridEnd[a] = gridOrigin[a] + R;
        }
        const float t5 = (float)ztGetTime();
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztPartition::build() points: %5.2fs deltas: %5.2fs pcost: %5.2fs qsort: %5.2fs "
                 "cost: %5.2fs",
                 (double)(t1 - t0), (double)(t2 - t1), (double)(t3 - t2), (double)(t4 - t3),
                 (double)(t5 - t4));
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "ztPartition::build() %s: origin=%7e spacing=%7e nCells=%d cost=%7e",
                 axisNames[a], (double)gridOrigin[a], (double)spacing[a], numCells[a],
                 (double)best);
        invSpacing[a] = 1.0f / spacing[a];
    }
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "ztPartition::build(): Completed in %f secs\n", ztGetTime() - start);
    if (flags_ & ZTPART_F_GRID_LINES)
        zt_makeGridLines();
    nb_update();
}
