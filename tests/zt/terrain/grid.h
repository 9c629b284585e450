// The grid forest of the terrain tests and benchmarks: a height field on
// a grid of quads, each split into two base faces and every face into
// four children down to a number of levels; refinement vertices at the
// edge midpoints of the height field, their deltas reaching the parent
// edge's midpoint; strip ids as the emission chains them; one attribute
// record per vertex; geometry states by quad.
#ifndef ZT_TESTS_ZT_TERRAIN_GRID_H
#define ZT_TESTS_ZT_TERRAIN_GRID_H

#include <ztASD.h>
#include <ztGeoSet.h>
#include <ztTerrain.h>

#include <memory>
#include <vector>

namespace terraintest {

// A terrain on the heap, made after the library's classes are registered
// as start-up registers them.
struct TerrainDelete {
    void operator()(ztTerrain *t) const { delete t; }
};
using TerrainPtr = std::unique_ptr<ztTerrain, TerrainDelete>;
TerrainPtr newTerrain();

struct Forest {
    std::vector<ztTerrainFace> faces;
    std::vector<ztTerrainVert> verts;
    std::vector<float> records; // per-vertex records, `stride` floats each
    int stride = 0;
    int kinds = 0;              // kinds the records carry
    std::vector<float> overall; // the overall record (normal, colour, texture)
    int overallKinds = -1;      // kinds bound overall; -1: those the records lack
    std::vector<ztTerrainLODRange> lods;
    int baseFaces = 0;
    int numGStates = 1;
};

struct Grid {
    int quads = 2;      // quads along each axis
    int levels = 3;     // levels of faces (LOD ranges)
    float size = 1.0f;  // side of a quad
    int gstates = 1;    // geometry states, given to quads in turn
    int kinds = ZTASD_NORMALS | ZTASD_COLORS | ZTASD_TEXCOORDS;
};

Forest buildGrid(const Grid &grid);

// The forest enlarged k times: positions, deltas and LOD ranges.
void scale(Forest &forest, float k);

// The forest made flat: every height and height delta 0.
void flatten(Forest &forest);

// A face of the level and strip id over corners a, b, c (each its own
// attribute record), with no refinement vertices or children.
ztTerrainFace makeFace(int level, int tsid, int a, int b, int c, int gsid = 0);

// Installs the forest's arrays (copied into memory blocks the terrain
// owns), LOD ranges and base face count.
void install(ztTerrain *terrain, const Forest &forest);

// A new terrain with the forest installed and configured, evaluating by
// distance.
TerrainPtr terrainOf(const Forest &forest);

// Gives the terrain n geometry states (an array it holds).
void giveStates(ztTerrain *terrain, int n);

// A terrain node of the forest, through its C interface: the arrays
// copied into memory blocks, evaluating by distance, every kind the
// records carry morphed, configured.
ztASD *nodeOf(const Forest &forest);

// The value of attribute `attr` (`width` floats) a geoset gives its
// vertex entry e, or NULL when the attribute is off.
const float *attrValue(ztGeoSet *gset, int attr, int width, int e);

} // namespace terraintest

#endif
