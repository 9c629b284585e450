// The terrain node's query arrays: points or triangles answered into the
// application's results flux once a frame, from the finest surface a
// channel's evaluation of the node gave them.
#ifndef ZT_TERRAIN_QUERYARRAYS_H
#define ZT_TERRAIN_QUERYARRAYS_H

#include <ztASD.h>
#include <ztTerrain.h>

#include <stdint.h>

#include <vector>

class ztPolytope;

// One element of a point array: where it is and the delay (query passes
// left) before a moved point is registered again.
struct ztASDQueryElement {
    float point[3];
    float down[3];
    uint16_t delay;
};

struct ztASDQueryArray {
    enum { REFUSED = -1, POINTS = 0, TRIANGLES = 1 };
    int kind = POINTS;
    std::vector<_ztTerrainRegisteredVertex *> points;   // NULL while deferred
    std::vector<_ztTerrainRegisteredTriangle *> tris;
    int capacity = 0;  // triangles that fit in a results record
    unsigned int mask = 0;
    ztBox span;
    ztFlux *results = NULL; // referenced
    std::vector<ztASDQueryElement> elements;
    int lastFrame = -1;
    // The evaluation of the frame that answers the array (-1: none).
    int answeredBy = -1;
};

// A pending move of one point, made after the first traversal.
struct ztASDChangeRecord {
    int array, element;
    float point[3], down[3];
};

// What every buffer copy of a node shares about its query arrays.
struct ztASDQueries {
    std::vector<ztASDQueryArray *> eval;    // the evaluation's list
    std::vector<ztASDQueryArray *> app;     // the application's list
    std::vector<ztASDQueryArray *> deleted; // waiting for the evaluation
    std::vector<ztASDChangeRecord> changes; // kept allocated for reuse
    int changeFlag = 0;
    int traversed = 0;
    ztTerrainTriangleQueryResult triResult;
};

namespace zt {

// Destroys the node's query arrays and lists.
ZT_HIDDEN void asdFreeQueries(ztASDTerrainList *tlist);
// The node's first traversal: the application's list starts as the
// evaluation's.
ZT_HIDDEN void asdQueriesTraversed(ztASDTerrainList *tlist);
// One channel's evaluation of a frame, in terrain coordinates: its view
// polytope, its eye, and the scale of its LOD ranges (NULL polytope: the
// channel is gone).
struct QueryView {
    ztPolytope *ptope = NULL;
    ztVec3 eye;
    float rangeScale = 1.0f;
};

// The evaluation's steps: the application's changes taken over (once per
// evaluation); the evaluation that answers each array chosen from the
// frame's views; then, after each view's refinement, the arrays chosen
// for it answered.
ZT_HIDDEN void asdApplyQueryChanges(ztASDTerrainList *tlist);
ZT_HIDDEN void asdChooseQueryViews(ztASDTerrainList *tlist, const std::vector<QueryView> &views);
// Answers the arrays chosen for view `view`, or, for -1, every array the
// polytope holds.
ZT_HIDDEN void asdQueryArrays(ztASDTerrainList *tlist, ztPolytope *ptope, double time,
                              int frame, int view = -1);

// Destroys one array: its registrations, its elements, its reference on
// the results flux.
ZT_HIDDEN void asdDeleteQueryArray(ztTerrain *terrain, ztASDQueryArray *array);
// Answers a triangle array into a float record (after its header time
// stamp) or into a geometry set.
ZT_HIDDEN void asdFillTriQueryArray(ztASDQueryArray *array, char *record, ztTerrain *terrain,
                                    ztTerrainTriangleQueryResult *result);
ZT_HIDDEN void asdFillTriQueryGeoSet(ztASDQueryArray *array, ztGeoSet *gset, ztTerrain *terrain,
                                     ztTerrainTriangleQueryResult *result);

} // namespace zt

#endif
