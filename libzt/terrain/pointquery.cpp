// Registered points: a point and a down direction, with the tree of every
// face, at every level, whose surface may lie under the point at some
// morph state. Each query, after an evaluation, walks the tree (first the
// node that answered last time) to the face displayed under the point and
// answers the position on its morphed surface and its normal.
#include <ztTerrain.h>

#include <ztArena.h>
#include <ztMemory.h>
#include <ztPolytope.h>

#include "terrain/predicates.h"
#include "terrain/queries.h"
#include "terrain/terrainpriv.h"

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <string.h>

using namespace zt_terrain;

namespace {

int lastLeafHits = 0, fullQueries = 0, visitedFaces = 0;

// The transient answer of one query.
struct FaceQueryResult {
    int face;
    _ztTerrainPtFaceTree *node;
    int morphing;
    float weights[3];
};

// How the displayed face of `node` with the weights holds the point
// (Holding); fills the result when it does at all.
int containsPoint(const ztTerrain &t, const _ztTerrainRegisteredVertex *rv,
                  _ztTerrainPtFaceTree *node, const float *w, FaceQueryResult *result)
{
    const bool still = w[0] + w[1] + w[2] == 0.0f;
    int holds = node->insideFinal;
    if (!still && node->needInclusion) {
        if (rv->vertical) {
            holds = holdingOf(inclusionMargin(node, w), node->band);
        } else {
            // Triple products along down, oriented by the face as seen
            // along down.
            float m[3][3];
            morphedCorners(t, node->face, w, m);
            const Vec3 n = (Vec3(m[1]) - Vec3(m[0])).cross(Vec3(m[2]) - Vec3(m[0]));
            const double sigma = n.dot(Vec3(rv->down)) >= 0.0 ? 1.0 : -1.0;
            double smallest = HUGE_VAL;
            for (int i = 0; i < 3; i++)
                smallest = std::min(smallest, sigma * turnDirection3D(m[i], m[(i + 1) % 3],
                                                                      rv->point, rv->down));
            holds = holdingOf(smallest, node->band);
        }
    }
    if (holds == HoldsNot)
        return HoldsNot;
    result->face = node->face;
    result->node = node;
    result->morphing = still ? 0 : 1;
    std::copy(w, w + 3, result->weights);
    return holds;
}

// The node fields every tree node gets from its face: normal, projected
// point, near-degeneracy.
void describe(const ztTerrain &t, const _ztTerrainRegisteredVertex *rv,
              _ztTerrainPtFaceTree *node)
{
    float q[3][3];
    finalCorners(t, node->face, q);
    facingNormal(q[0], q[1], q[2], rv->down, node->normal);
    if (rv->vertical) {
        node->maybeCollinear = t.checkMaybeCollinearFace(node->face);
        node->proj[0] = rv->point[0];
        node->proj[1] = rv->point[1];
        node->proj[2] = getPlanePointZ(q[0], q[1], q[2], rv->point);
    } else {
        node->maybeCollinear = 0;
        calcLinePlaneIntersection3D(q[0], q[1], q[2], rv->point, rv->down, node->proj);
    }
}

void freeFaceTree(_ztTerrainPtFaceTree *node)
{
    for (int i = 0; i < node->numChildren; i++)
        freeFaceTree(&node->children[i]);
    if (node->children != NULL)
        ztFree(node->children);
    node->children = NULL;
    node->numChildren = 0;
}

void spanOf(const _ztTerrainPtFaceTree *node, int minDepth, ztBox *box, bool *any)
{
    if (node->depth >= minDepth) {
        box->extendBy(ztVec3(node->proj[0], node->proj[1], node->proj[2]));
        *any = true;
    }
    for (int i = 0; i < node->numChildren; i++)
        spanOf(&node->children[i], minDepth, box, any);
}

// A candidate face of a tree node's children.
struct Candidate {
    int face, ownChild, insideFinal, insideCoarse;
};

} // namespace

/* ---------------- counters ---------------- */

void ztTerrain::frame() { lastLeafHits = fullQueries = visitedFaces = 0; }
void ztTerrain::hitLastLeaf() { lastLeafHits++; }
void ztTerrain::fullQurey() { fullQueries++; }
void ztTerrain::VisitFace() { visitedFaces++; }
int ztTerrain::getLastLeafHit() { return lastLeafHits; }
int ztTerrain::getFullQuery() { return fullQueries; }
int ztTerrain::getVisitFace() { return visitedFaces; }

/* ---------------- registration ---------------- */

// Whether a face, at its final or its coarse position or anywhere
// between, may lie under the point; the two inside flags tell how the
// face holds it at either end (Holding).
static int needFaceInTree(const _ztTerrainRegisteredVertex *rv, const float fin[3][3],
                          const float coarse[3][3], int *insideFinal, int *insideCoarse)
{
    *insideFinal = holding(fin[0], fin[1], fin[2], rv->point, rv->down, rv->vertical);
    *insideCoarse = holding(coarse[0], coarse[1], coarse[2], rv->point, rv->down, rv->vertical);
    if (*insideFinal || *insideCoarse)
        return 1;
    if (!rv->vertical)
        return isLineIntersectsConvexHull3D(fin[0], fin[1], fin[2], coarse[0], coarse[1],
                                            coarse[2], rv->point, rv->down);
    float hull[12];
    int n = 0;
    calcConvexHull2D(fin[0], coarse[0], hull, &n);
    if (n < 3) {
        printf("Bad Hull size = %d\n", n);
        return 0;
    }
    return isVertexInFace2D(hull, n, rv->point);
}

// Nodes a tree may gain in one population: a forest whose faces overlap
// level after level cannot make it grow without bound.
constexpr int maxTreeGrowth = 4096;

// Gives `node` (a face of the tree) the faces of the next level that may
// lie under the point, and so on down; `room` counts the nodes left.
static void growTree(ztTerrain &t, _ztTerrainRegisteredVertex *rv, _ztTerrainPtFaceTree *node,
                     int depth, int maxDepth, int *room)
{
    node->needsPopulate = 0;
    if (node->face < 0 || node->face >= t.numFaces || node->numChildren > 0)
        return;
    if (depth > maxDepth || depth >= ZTASD_MAX_LODS)
        return;
    if (!t.areChildrenPagedIn(node->face)) {
        node->needsPopulate = 1;
        return;
    }
    Candidate cand[16];
    int n = 0;
    bool hasChild = false, settled = false;
    // The children of face f that may lie under the point.
    auto consider = [&](int f, int own) {
        for (int c : t.faces[f].child) {
            if (!followChild(f, c, t.numFaces) || !queryable(t, c))
                continue;
            hasChild = true;
            float fin[3][3], coarse[3][3];
            finalCorners(t, c, fin);
            coarseCorners(t, c, coarse);
            Candidate k = {c, own, 0, 0};
            if (needFaceInTree(rv, fin, coarse, &k.insideFinal, &k.insideCoarse) && n < 16) {
                cand[n++] = k;
                // Only a child that holds the point exactly at both ends
                // spares the neighbours' children: one that holds it
                // within the band may stand beside the face under it.
                settled = settled ||
                          (k.insideFinal == HoldsExactly && k.insideCoarse == HoldsExactly);
            }
        }
    };
    consider(node->face, 1);
    if (hasChild && !settled) {
        int nbr[3];
        t.getFaceNeighbors(node->face, nbr);
        // A neighbour's children are read only where they are resident.
        for (int f : nbr)
            if (f >= 0 && t.areChildrenPagedIn(f))
                consider(f, 0);
    }
    if (n == 0 || n > *room)
        return;
    node->children =
        (_ztTerrainPtFaceTree *)ztCalloc((unsigned)n, sizeof(_ztTerrainPtFaceTree),
                                         ztGetSharedArena());
    if (node->children == NULL)
        return;
    node->numChildren = n;
    *room -= n;
    for (int i = 0; i < n; i++) {
        _ztTerrainPtFaceTree *child = &node->children[i];
        child->face = cand[i].face;
        child->ownChild = cand[i].ownChild;
        child->insideFinal = cand[i].insideFinal;
        child->insideCoarse = cand[i].insideCoarse;
        child->depth = depth;
        describe(t, rv, child);
        child->needInclusion = (child->insideFinal == HoldsExactly &&
                                child->insideCoarse == HoldsExactly && n == 1)
                                   ? 0
                                   : 1;
        t.preprocessTriangle2DForInclusion(rv, child);
        t.preprocessTriangle2DForZcalculation(rv, child);
        growTree(t, rv, child, depth + 1, maxDepth, room);
    }
}

void ztTerrain::populateFaceTree(_ztTerrainRegisteredVertex *rv, _ztTerrainPtFaceTree *node,
                                 int depth)
{
    if (rv == NULL || node == NULL)
        return;
    int room = maxTreeGrowth;
    growTree(*this, rv, node, depth, params()->maxMorphDepth, &room);
}

_ztTerrainRegisteredVertex *ztTerrain::registerVertex(const float *point, const float *down,
                                                      unsigned int mode)
{
    if (point == NULL)
        return NULL;
    _ztTerrainRegisteredVertex *rv = (_ztTerrainRegisteredVertex *)ztCalloc(
        1, sizeof(_ztTerrainRegisteredVertex), ztGetSharedArena());
    if (rv == NULL)
        return NULL;
    std::copy(point, point + 3, rv->point);
    rv->mode = mode;
    rv->vertical = normaliseDown(down, rv->down, "ztTerrain::registerVertex");
    rv->lastLeaf = NULL;
    rv->root.face = -1;

    // A base face that holds the point exactly comes before one that
    // holds it only within the band; among equals the first, or along
    // non-vertical lines the first along down (the nearest, mode 1).
    int best = -1, bestHolds = HoldsNot;
    float bestAt[3] = {0, 0, 0};
    if (faces != NULL && verts != NULL && zt_checkForest()) {
        for (int f = 0; f < numBaseFaces && f < numFaces; f++) {
            if (rv->vertical && bestHolds == HoldsExactly)
                break;
            if (!queryable(*this, f))
                continue;
            float q[3][3];
            finalCorners(*this, f, q);
            if (isVectorParallelToTriangle(q[0], q[1], q[2], rv->down))
                continue;
            if (rv->vertical) {
                const int holds = holding(q[0], q[1], q[2], rv->point, rv->down, 1);
                if (holds > bestHolds) {
                    best = f;
                    bestHolds = holds;
                }
                continue;
            }
            float at[3];
            if (!isLineIntersectsTriangle3DwResult(q[0], q[1], q[2], rv->point, rv->down, at, 0))
                continue;
            const int holds = std::max((int)HoldsInBand,
                                       holding(q[0], q[1], q[2], rv->point, rv->down, 0));
            const bool better =
                best < 0 || holds > bestHolds ||
                (holds == bestHolds &&
                 ((mode & 1)
                      ? pointDistance3D(at, rv->point) < pointDistance3D(bestAt, rv->point)
                      : isVectorInFront(at, bestAt, rv->down) != 0));
            if (better) {
                best = f;
                bestHolds = holds;
                std::copy(at, at + 3, bestAt);
            }
        }
    }
    if (best < 0) {
        memset(&rv->span, 0, sizeof rv->span);
        return rv;
    }
    _ztTerrainPtFaceTree *root = &rv->root;
    root->face = best;
    root->depth = 0;
    root->insideFinal = bestHolds;
    describe(*this, rv, root);
    if (!rv->vertical)
        std::copy(bestAt, bestAt + 3, root->proj);
    preprocessTriangle2DForZcalculation(rv, root);
    populateFaceTree(rv, root, 1);
    getVertexPositionSpan(rv, &rv->span);
    return rv;
}

void ztTerrain::unregisterVertex(_ztTerrainRegisteredVertex *rv)
{
    if (rv == NULL)
        return;
    freeFaceTree(&rv->root);
    ztFree(rv);
}

void ztTerrain::getVertexPositionSpan(_ztTerrainRegisteredVertex *rv, ztBox *box) const
{
    if (rv == NULL || box == NULL)
        return;
    if (rv->root.face < 0) {
        memset(box, 0, sizeof *box);
        return;
    }
    box->makeEmpty();
    bool any = false;
    spanOf(&rv->root, 0, box, &any);
}

/* ---------------- queries ---------------- */

// Depth first through the tree: the first displayed face that holds the
// point exactly answers at once; the first that holds it within its
// band is kept in `fallback` (band set) in case none does.
static bool findInTree(ztTerrain &t, _ztTerrainRegisteredVertex *rv, _ztTerrainPtFaceTree *node,
                       FaceQueryResult *result, FaceQueryResult *fallback, bool *band)
{
    ztTerrain::VisitFace();
    if (node->face < 0 || node->face >= t.numFaces)
        return false;
    if (node->needsPopulate)
        t.populateFaceTree(rv, node, node->depth + 1);
    int output = 0, visited = 0;
    float w[3];
    t.getFaceState(node->face, &output, &visited, w);
    if (output) {
        FaceQueryResult r;
        const int holds = containsPoint(t, rv, node, w, &r);
        if (holds == HoldsExactly) {
            *result = r;
            return true;
        }
        if (holds == HoldsInBand && !*band) {
            *fallback = r;
            *band = true;
        }
        return false;
    }
    if (!t.areChildrenPagedIn(node->face))
        return false;
    for (int i = 0; i < node->numChildren; i++) {
        _ztTerrainPtFaceTree *child = &node->children[i];
        // A face not evaluated has no evaluated children of its own; a
        // neighbour's children may have been.
        if (!visited && child->ownChild)
            continue;
        if (findInTree(t, rv, child, result, fallback, band))
            return true;
    }
    return false;
}

int ztTerrain::queryVertex(_ztTerrainRegisteredVertex *rv, int mask,
                           _ztAlignSupplierReport *report)
{
    if (rv == NULL || report == NULL || faces == NULL || verts == NULL || !zt_checkForest())
        return 0;
    FaceQueryResult result;
    bool found = false;
    if (rv->lastLeaf != NULL) {
        // The last leaf answers again when it holds the point exactly.
        _ztTerrainPtFaceTree *node = rv->lastLeaf;
        int output = 0;
        float w[3];
        if (node->face >= 0 && node->face < numFaces) {
            getFaceState(node->face, &output, NULL, w);
            found = output && containsPoint(*this, rv, node, w, &result) == HoldsExactly;
        }
        if (found)
            hitLastLeaf();
    } else if (!ptope->contains(&rv->span)) {
        return 0;
    }
    if (!found) {
        fullQurey();
        FaceQueryResult fallback;
        bool band = false;
        found = findInTree(*this, rv, &rv->root, &result, &fallback, &band);
        if (!found && band) {
            result = fallback;
            found = true;
        }
    }
    if (!found) {
        report->position[0] = rv->point[0];
        report->position[1] = rv->point[1];
        report->position[2] = 0.0f;
        rv->lastLeaf = NULL;
        return 0;
    }
    const _ztTerrainPtFaceTree *node = result.node;
    if (mask & 1)
        nodePosition(rv, node, result.weights, report->position);
    if (mask & 2) {
        if (result.morphing) {
            float m[3][3];
            morphedCorners(*this, node->face, result.weights, m);
            facingNormal(m[0], m[1], m[2], rv->down, report->normal);
        } else {
            std::copy(node->normal, node->normal + 3, report->normal);
        }
    }
    rv->lastLeaf = result.node;
    return 1;
}

/* ---------------- finest level and safe altitude ---------------- */

// The finest-level answer below `node`: a leaf's projected point when the
// point lies in its final face; among several, the nearest to the point
// (mode bit 1) or the first along down.
static bool searchFinest(const _ztTerrainRegisteredVertex *rv, const _ztTerrainPtFaceTree *node,
                         const _ztTerrainPtFaceTree **best)
{
    if (node->numChildren == 0) {
        if (!node->insideFinal)
            return false;
        *best = node;
        return true;
    }
    bool any = false;
    for (int i = 0; i < node->numChildren; i++) {
        const _ztTerrainPtFaceTree *found = NULL;
        if (!searchFinest(rv, &node->children[i], &found))
            continue;
        // A leaf that holds the point exactly comes before one that holds
        // it only within the band.
        const int holds = found->insideFinal, kept = any ? (*best)->insideFinal : HoldsNot;
        const bool better =
            !any || holds > kept ||
            (holds == kept &&
             ((rv->mode & 1) ? pointDistance3D(found->proj, rv->point) <
                                   pointDistance3D((*best)->proj, rv->point)
                             : isVectorInFront(found->proj, (*best)->proj, rv->down) != 0));
        if (better)
            *best = found;
        any = true;
    }
    return any;
}

int ztTerrain::getVertexFinestPositionNormal(_ztTerrainRegisteredVertex *rv, float *position,
                                             float *normal) const
{
    if (rv == NULL || position == NULL || normal == NULL)
        return 0;
    const _ztTerrainPtFaceTree *best = NULL;
    if (rv->root.face < 0 || !searchFinest(rv, &rv->root, &best)) {
        if (rv->root.face < 0) {
            position[0] = rv->point[0];
            position[1] = rv->point[1];
            position[2] = 0.0f;
            normal[0] = normal[1] = 0.0f;
            normal[2] = 1.0f;
        }
        return 0;
    }
    std::copy(best->proj, best->proj + 3, position);
    std::copy(best->normal, best->normal + 3, normal);
    return 1;
}

void ztTerrain::getSafeAltitude(const float *point, float distance, int levels,
                                float *altitude, float *altitudeBelow)
{
    float high = 0.0f, below = 0.0f;
    _ztTerrainRegisteredVertex *rv = registerVertex(point, NULL, 0);
    if (rv != NULL && rv->root.face >= 0) {
        const ztTerrainParams *p = params();
        int level = p->numLODs > 0 ? p->numLODs - 1 : 0;
        for (int i = 0; i < p->numLODs; i++)
            if (p->lods[i].range < distance) {
                level = i;
                break;
            }
        ztBox box, boxBelow;
        box.makeEmpty();
        boxBelow.makeEmpty();
        bool any = false, anyBelow = false;
        spanOf(&rv->root, level, &box, &any);
        spanOf(&rv->root, level - levels, &boxBelow, &anyBelow);
        high = any ? box.max[2] : 0.0f;
        below = anyBelow ? boxBelow.max[2] : 0.0f;
    }
    unregisterVertex(rv);
    if (altitude != NULL)
        *altitude = high;
    if (altitudeBelow != NULL)
        *altitudeBelow = below;
}
