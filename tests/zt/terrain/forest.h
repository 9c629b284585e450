// The terrain tests' helpers: the grid forest laid out in tiles, as a
// paged terrain holds it; files and the numpy oracle; frames evaluated
// for views, and their output read back and checked.
#ifndef ZT_TESTS_ZT_TERRAIN_FOREST_H
#define ZT_TESTS_ZT_TERRAIN_FOREST_H

#include "grid.h"

#include <ztPlane.h>

#include "support/tempdir.h"

#include <memory>
#include <string>
#include <vector>

namespace terraintest {

// A forest laid out in tiles: level k's faces in LOD k's tiles (2^k by
// 2^k of them, each as wide as the grid over 2^k), children with the tile
// under their parent's centre, a refinement vertex with the children that
// made it. `forest` holds the whole layout, unused slots holding what an
// empty block holds.
struct Tile {
    int lod, x, y;
    int faceBase, numFaces, vertBase, numVerts;
};
struct Paged {
    Forest forest;
    std::vector<ztTerrainTileKey> keys;
    std::vector<Tile> tiles;
    int facesPerTile = 0, vertsPerTile = 0;
    std::vector<short> pageSize, totalTiles; // (x, y) per LOD
    std::vector<float> tileSize;
    std::vector<ztVec3> origin;
};
Paged layOut(const Forest &forest, const Grid &grid);

// Sets the terrain's paging parameters from a layout (the arrays stay
// the layout's).
void setPaging(ztTerrain *terrain, Paged &paged, const char *prefix);

// ---- the oracle and tile files ----

using Scratch = zttest::TempDir;

// Writes faces.bin and verts.bin of the arrays into the folder.
void dump(const Scratch &dir, const ztTerrainFace *faces, int numFaces,
          const ztTerrainVert *verts, int numVerts);
void writeBytes(const std::string &path, const void *data, size_t size);
std::vector<unsigned char> readBytes(const std::string &path);

// Runs terrain_oracle.py with the arguments; its output lines.
std::vector<std::string> oracle(const std::string &args);
// Runs a numpy script with the arguments; its output lines.
std::vector<std::string> python(const std::string &script, const std::string &args);

// Writes the layout's tile files into the folder with the oracle.
void writeTiles(const Scratch &dir, const Paged &paged, const std::string &prefix);

// Whether the unit normal is among the oracle's, listed in triples from
// `from` on: a crossing on an edge may be answered by either face, within
// the inclusion tests' band.
bool normalAmong(const float *normal, const std::vector<float> &listed, size_t from);

// Face boxes as text lines: six floats.
std::vector<float> floats(const std::string &line);

// The builder's forest laid out in tiles and written by the oracle.
struct PagedForest {
    explicit PagedForest(const Grid &g = Grid{2, 3, 1.0f, 2});
    // A paged terrain with every tile read.
    TerrainPtr load();
    // The same layout given whole, not paged.
    TerrainPtr unpaged();

    Grid grid;
    Forest whole;
    Paged paged;
    Scratch dir;
    std::string prefix;
};

// A terrain node over the forest's attributes with its paging set as an
// application sets it (settings, then ztASDInitPaging), not yet
// configured.
ztASD *pagedNode(PagedForest &pf);

// The grid of the query tests: 8 by 8 quads of `size`, 4 levels, the
// finest faces of side size / 8, ranges that keep most vertices morphing
// near the eye.
Forest queryGrid(float size);

// The toolkit started and configured, for terrains made by the builder:
// once for the program (ztInit and ztConfig only when not yet done), so
// that the tests that build terrains run in one process as well as each
// in its own.
void startToolkit();

// ---- evaluations ----

// One channel's view: the eye and the planes of the view polytope (none:
// everything is in view), in terrain coordinates, and the LOD scale.
struct View {
    ztVec3 eye;
    std::vector<ztPlane> planes;
    float scale = 1.0f;
};
// The plane n . p = offset (n made unit), inside towards -n.
ztPlane plane(float nx, float ny, float nz, float offset);

// One frame: beginMesh, an evaluation per view (in `pieces` calls),
// endMesh.
void evaluateFrame(ztTerrain *terrain, const std::vector<View> &views, int pieces = 1);

// The geosets the output entry gives evaluation k, ring by ring.
struct OutGSet {
    ztGeoSet *gset;
    int ring;
};
std::vector<OutGSet> evaluationGSets(ztTerrain *terrain, int k);

// Every geoset of the frame as bytes: strip lengths, then per entry its
// coordinates and the values of each kind bound per vertex.
std::string outputBytes(ztTerrain *terrain);

// The tree records of the output entry, {kind, value} in order.
std::vector<std::pair<int, int>> treeRecords(ztTerrain *terrain);

// numpy's distance weight of every vertex (the rule of its morph level)
// for the terrain's parameters, the view's eye and scale.
std::vector<float> numpyWeights(ztTerrain *terrain, const View &view);

// Writes the forest (faces.bin, verts.bin), whether each face's children
// are resident (resident.bin) and each face's neighbours (neighbours.bin).
void writeResidency(const Scratch &dir, ztTerrain *terrain);

// Writes gsets.bin: the geosets of evaluation k with their strips,
// coordinates and values, as the oracle reads them.
void dumpGSets(const Scratch &dir, ztTerrain *terrain, int k);

// Checks evaluations with the oracle, in one run of it: positions,
// values, winding, shared edges, the view. Each is evaluation k of its
// terrain's frame, the last of the frame (the face states are its), and
// is written out when added. Failures fail the test, with the name.
class SurfaceCheck {
public:
    void add(ztTerrain *terrain, const View &view, int k, const std::string &name);
    // The oracle's summary of each evaluation added since the last run.
    std::vector<std::string> run();

private:
    std::vector<std::unique_ptr<Scratch>> dirs_;
    std::vector<std::string> names_;
};

// The same for one evaluation; answers its summary.
std::string checkSurface(ztTerrain *terrain, const View &view, int k);

} // namespace terraintest

#endif
