/*
 * Turns a plain forest into the tiled layout a paged terrain holds, writes it to disk through a
 * Python script, builds terrains from it, and evaluates and checks them. layOut() renumbers faces
 * and vertices into equal blocks per tile; writeTiles() dumps the result, and PagedForest ties
 * both to a scratch folder from which load() reads tiles back. evaluateFrame() runs one frame,
 * after which the readers below it walk the terrain's output list. The checks write raw binary
 * files plus a text file of parameters, so the order in which values are put must match what the
 * script reads.
 */
#include "forest.h"

#include <ztASD.h>
#include <ztGeoSet.h>
#include <ztInit.h>
#include <ztGeoState.h>
#include <ztList.h>
#include <ztMemory.h>
#include <ztPolytope.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace terraintest {

namespace {

// What a block holds until a tile fills it.
ztTerrainFace emptyFace()
{
    ztTerrainFace f = {};
    for (int i = 0; i < 3; i++)
        f.ref[i] = -1;
    // As with the refinement vertices, -1 means no child. The corners stay 0 from the initializer,
    // so the flags below are what mark the slot as empty.
    for (int &c : f.child)
        c = -1;
    f.m = ZTASD_FACE_NODRAW | ZTASD_FACE_NOQUERY;
    return f;
}

} // namespace

// Works in three passes: give each face and vertex a cell (one tile of one LOD), number them
// within their cell, then copy them to their new slots with ids rewritten. A face that has
// children must have all four and all three refinement vertices, and its level must be below the
// last one, because those ids and level + 1 are used as indices unchecked.
Paged layOut(const Forest &fr, const Grid &g)
{
    Paged pg;
    const int lods = g.levels;
    const float width = g.quads * g.size;
    // Running start of each LOD's cells, with the total as last entry. Three levels give 1, 4 and
    // 16 tiles, so the starts are 0, 1, 5 and 21.
    std::vector<int> cellStart(lods + 1, 0);
    for (int k = 0; k < lods; k++) {
        // LOD k has n = 2^k tiles a side and a page of half that, but at least 1: pages of 1, 1, 2
        // and 4 for k = 0 to 3.
        const short n = (short)(1 << k), page = (short)std::max(1, n / 2);
        pg.pageSize.insert(pg.pageSize.end(), {page, page});
        pg.totalTiles.insert(pg.totalTiles.end(), {n, n});
        pg.tileSize.insert(pg.tileSize.end(), {width / n, width / n});
        pg.origin.push_back(ztVec3(0.0f, 0.0f, 0.0f));
        cellStart[k + 1] = cellStart[k] + n * n;
    }
    const int cells = cellStart[lods];
    // Cell number of the tile of LOD k that holds p, counted with x as the outer index. Clamping
    // keeps a point on the far border, where p / s is n, in the last tile. With width 2 and k = 1,
    // a point at (1.5, 0.2) has x = 1, y = 0 and lands in cell 1 + 1 * 2 + 0 = 3.
    auto cellAt = [&](int k, const ztVec3 &p) {
        const int n = 1 << k;
        const float s = width / n;
        const int x = std::min(std::max((int)std::floor(p[0] / s), 0), n - 1);
        const int y = std::min(std::max((int)std::floor(p[1] / s), 0), n - 1);
        return cellStart[k] + x * n + y;
    };
    auto centre = [&](int f) {
        ztVec3 c(0.0f, 0.0f, 0.0f);
        for (int v : fr.faces[f].vert)
            c += fr.verts[v].v0;
        return c * (1.0f / 3.0f);
    };
    // Cells of faces and vertices: base faces and the grid in LOD 0's
    // only cell; children under their parent's centre; a refinement vertex
    // with the children of the first face that owns it.
    std::vector<int> faceCell(fr.faces.size(), 0), vertCell(fr.verts.size(), -1);
    for (size_t f = 0; f < fr.faces.size(); f++) {
        const ztTerrainFace &face = fr.faces[f];
        if (face.child[0] == -1)
            continue;
        const int c = cellAt(face.level + 1, centre((int)f));
        for (int kid : face.child)
            faceCell[kid] = c;
        // Two faces can share a refinement vertex. The first in face order claims it, and the test
        // for a negative cell keeps a later face from moving it.
        for (int r : face.ref)
            if (vertCell[r] < 0)
                vertCell[r] = c;
    }
    // Vertices that no face claimed are the grid's own, which go to LOD 0's cell.
    for (int &c : vertCell)
        if (c < 0)
            c = 0;
    // First numbering: the post-increment hands out slots 0, 1, 2 and so on inside each cell and
    // leaves the cell's total in the count. The final id must wait, since it depends on the
    // largest count over the cells.
    std::vector<int> faceCount(cells, 0), vertCount(cells, 0);
    std::vector<int> faceId(fr.faces.size()), vertId(fr.verts.size());
    for (size_t f = 0; f < fr.faces.size(); f++)
        faceId[f] = faceCount[faceCell[f]]++;
    for (size_t v = 0; v < fr.verts.size(); v++)
        vertId[v] = vertCount[vertCell[v]]++;
    // Blocks have one size for every tile, set by the fullest one, so smaller tiles leave unused
    // slots at their end.
    pg.facesPerTile = *std::max_element(faceCount.begin(), faceCount.end());
    pg.vertsPerTile = *std::max_element(vertCount.begin(), vertCount.end());
    // Second numbering: the block start is added to the slot. With 8 faces per tile, slot 3 of
    // cell 2 becomes face 2 * 8 + 3 = 19.
    for (size_t f = 0; f < fr.faces.size(); f++)
        faceId[f] += faceCell[f] * pg.facesPerTile;
    for (size_t v = 0; v < fr.verts.size(); v++)
        vertId[v] += vertCell[v] * pg.vertsPerTile;

    Forest &out = pg.forest;
    // Copying first keeps the attribute records, LODs and base face count. Faces and vertices are
    // then replaced by blocks of empties, and the real ones are dropped into their slots below.
    out = fr;
    out.faces.assign((size_t)cells * pg.facesPerTile, emptyFace());
    ztTerrainVert none = {};
    none.nbr[0] = none.nbr[1] = -1;
    out.verts.assign((size_t)cells * pg.vertsPerTile, none);
    ztTerrainTileKey unused;
    // All bits set marks a key as unused; entries are overwritten below just for refinement
    // vertices and children that exist.
    memset(&unused, 0xFF, sizeof unused);
    pg.keys.assign(out.faces.size(), unused);
    // The inverse of cellAt(): finds the LOD by its start, then splits the rest into x and y. With
    // starts 0, 1, 5, 21, cell 7 is in LOD 2 (n = 4) with rest 2, so its tile is (0, 2).
    auto tileOf = [&](int cell, uint16_t tile[2]) {
        int k = 0;
        while (cellStart[k + 1] <= cell)
            k++;
        const int n = 1 << k, i = cell - cellStart[k];
        tile[0] = (uint16_t)(i / n);
        tile[1] = (uint16_t)(i % n);
    };
    for (size_t v = 0; v < fr.verts.size(); v++)
        out.verts[vertId[v]] = fr.verts[v];
    for (size_t f = 0; f < fr.faces.size(); f++) {
        ztTerrainFace face = fr.faces[f];
        ztTerrainTileKey &key = pg.keys[faceId[f]];
        for (int i = 0; i < 3; i++) {
            face.vert[i] = vertId[face.vert[i]];
            if (face.ref[i] != -1) {
                // The key has to be taken before the next line, as vertCell is indexed by the old
                // vertex id.
                tileOf(vertCell[face.ref[i]], key.ref[i]);
                face.ref[i] = vertId[face.ref[i]];
            }
        }
        for (int &c : face.child)
            if (c != -1)
                c = faceId[c];
        // The children's ids in face are already rewritten here, so the old id is read from fr
        // again. One key serves the four children because they share a cell.
        if (face.child[0] != -1)
            tileOf(faceCell[fr.faces[f].child[0]], key.child);
        out.faces[faceId[f]] = face;
    }
    // Lists tiles in cell order, x outer as in cellAt(). The base is the start of the tile's
    // block, while the counts are what it really holds, without the empty slots.
    for (int k = 0; k < lods; k++) {
        const int n = 1 << k;
        for (int x = 0; x < n; x++)
            for (int y = 0; y < n; y++) {
                const int c = cellStart[k] + x * n + y;
                pg.tiles.push_back({k, x, y, c * pg.facesPerTile, faceCount[c],
                                    c * pg.vertsPerTile, vertCount[c]});
            }
    }
    return pg;
}

void setPaging(ztTerrain *t, Paged &pg, const char *prefix)
{
    // The vectors are flat x, y pairs per LOD, and the casts present them as rows of two. The
    // terrain is handed pointers into pg, so pg must not be resized or dropped while they are in
    // use.
    t->setPageSize((short(*)[2])pg.pageSize.data());
    t->setTotalTiles((short(*)[2])pg.totalTiles.data());
    t->setTileSize((float(*)[2])pg.tileSize.data());
    t->setOrigin(pg.origin.data());
    t->setPageFname((char *)prefix);
    t->setMaxTileMemSize(pg.facesPerTile, pg.vertsPerTile);
}

/* ---------------- files and the oracle ---------------- */

void writeBytes(const std::string &path, const void *data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)data, (std::streamsize)size);
    // A failed open also leaves the stream in a failed state, so one test covers both opening and
    // writing.
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

std::vector<unsigned char> readBytes(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, not a test failure; callers have to look
    // at the size.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Writes the structs as they lie in memory, padding included. Changing a field of either struct
// therefore changes the file format that the script has to follow.
void dump(const Scratch &dir, const ztTerrainFace *faces, int numFaces,
          const ztTerrainVert *verts, int numVerts)
{
    writeBytes(dir.path("faces.bin"), faces, (size_t)numFaces * sizeof *faces);
    writeBytes(dir.path("verts.bin"), verts, (size_t)numVerts * sizeof *verts);
}

std::vector<std::string> oracle(const std::string &args) { return python(ZT_TERRAIN_ORACLE, args); }

// Runs the script through the shell, so spaces in args separate arguments. A non-zero exit status
// fails the test without stopping it, and the lines printed so far are still returned.
std::vector<std::string> python(const std::string &script, const std::string &args)
{
    const std::string command = "/usr/bin/python3 " + script + " " + args;
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == NULL) {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    std::string text;
    char buf[4096];
    // Reads to the end of the output before pclose(), which waits for the script and gives its
    // status. Closing earlier would cut the output short.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        text.append(buf, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << " (python3-numpy for /usr/bin/python3: scripts/setup.sh)";
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void writeTiles(const Scratch &dir, const Paged &pg, const std::string &prefix)
{
    const Forest &fr = pg.forest;
    dump(dir, fr.faces.data(), (int)fr.faces.size(), fr.verts.data(), (int)fr.verts.size());
    writeBytes(dir.path("keys.bin"), pg.keys.data(), pg.keys.size() * sizeof(ztTerrainTileKey));
    std::ofstream table(dir.path("tiles.txt"));
    for (const Tile &t : pg.tiles)
        table << t.lod << ' ' << t.x << ' ' << t.y << ' ' << t.faceBase << ' ' << t.numFaces << ' '
              << t.vertBase << ' ' << t.numVerts << '\n';
    // Closing flushes the table; without it the script could start on a partly written file.
    table.close();
    oracle("tiles " + dir.dir() + " " + std::to_string(fr.baseFaces) + " " + dir.dir() + " " +
           prefix);
}

std::vector<float> floats(const std::string &line)
{
    std::vector<float> out;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        out.push_back(std::strtof(word.c_str(), NULL));
    return out;
}

// Compares by the largest difference of one component, which must stay below 1e-4. With 9 values
// and from = 3, the triples at 3 and 6 are tried; leftover values that do not fill a triple are
// ignored.
bool normalAmong(const float *normal, const std::vector<float> &listed, size_t from)
{
    for (size_t at = from; at + 3 <= listed.size(); at += 3) {
        float d = 0;
        for (int k = 0; k < 3; k++)
            d = std::max(d, std::fabs(normal[k] - listed[at + k]));
        if (d < 1e-4f)
            return true;
    }
    return false;
}

// Members are initialized in the order of their declaration: the layout needs whole, and the
// prefix needs dir. Reordering them in the struct would use one before it exists.
PagedForest::PagedForest(const Grid &g)
    : grid(g), whole(buildGrid(g)), paged(layOut(whole, g)), prefix(dir.path("f"))
{
    writeTiles(dir, paged, prefix);
}

// Sets attributes, LOD ranges, base face count and paging parameters, but no faces or vertices, as
// those come from the tile files. The parameters must be in place before configPaging(), and that
// must succeed before initPaging().
TerrainPtr PagedForest::load()
{
    TerrainPtr t = newTerrain();
    Forest attrs = paged.forest;
    t->setAttr(ZTASD_ATTR_PER_VERTEX, attrs.kinds, (int)(attrs.records.size() / attrs.stride),
               ztMalloc((unsigned)(attrs.records.size() * sizeof(float)), NULL));
    // The block passed to setAttr() is uninitialized, so the records are filled in through the
    // terrain's own pointer.
    memcpy(t->perVertexAttrs, attrs.records.data(), attrs.records.size() * sizeof(float));
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, (int)attrs.lods.size(), attrs.lods.data());
    t->setNumBaseFaces(attrs.baseFaces);
    setPaging(t.get(), paged, prefix.c_str());
    // The layout's printed lines are dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(t->configPaging(), 1);
    // Flushes while the capture is still on, so that buffered lines do not turn up later in the
    // test's output.
    fflush(stdout);
    testing::internal::GetCapturedStdout();
    // The variable holds the grid's level count during initPaging() and is removed straight after,
    // so it cannot reach terrains made later in the same process.
    setenv("ZTPAGELODS", std::to_string(grid.levels).c_str(), 1);
    t->initPaging(1);
    unsetenv("ZTPAGELODS");
    return t;
}

// Installs the padded layout rather than the original forest, so face and vertex ids are those of
// the tiles and can be compared with load() id by id.
TerrainPtr PagedForest::unpaged()
{
    TerrainPtr t = newTerrain();
    install(t.get(), paged.forest);
    t->reconfig();
    return t;
}

/* ---------------- evaluations ---------------- */

ztPlane plane(float nx, float ny, float nz, float offset)
{
    ztVec3 n(nx, ny, nz);
    const float length = n.length();
    ztPlane p;
    p.normal = n * (1.0f / length);
    p.offset = offset / length;
    return p;
}

void evaluateFrame(ztTerrain *t, const std::vector<View> &views, int pieces)
{
    t->update();
    t->beginMesh();
    for (const View &v : views) {
        // A new polytope for each view keeps facets of the previous one from carrying over when
        // this view has fewer planes.
        ztPolytope ptope;
        for (size_t i = 0; i < v.planes.size(); i++)
            ptope.setFacet((int)i, &v.planes[i]);
        t->setPtope(&ptope);
        t->setEyePoint(v.eye, v.eye);
        for (int piece = 0; piece < pieces; piece++)
            t->evaluateMesh(piece, pieces, v.scale);
    }
    t->endMesh();
}

std::vector<std::pair<int, int>> treeRecords(ztTerrain *t)
{
    std::vector<std::pair<int, int>> out;
    const ztASDDataList *entry = t->getOutputList();
    // Without an output entry the list is empty, and the callers that loop over it do nothing.
    for (int i = 0; entry != NULL && i < entry->treeRecords->num; i++) {
        const int32_t *r = (const int32_t *)entry->treeRecords->array[i];
        out.push_back({r[0], r[1]});
    }
    return out;
}

// Writes values looked up through the index lists, not the indices. Two frames that store their
// vertices in a different order but draw the same strips therefore give equal bytes.
std::string outputBytes(ztTerrain *t)
{
    std::string out;
    const ztASDDataList *entry = t->getOutputList();
    const int attrs[4] = {ZTGS_COORD3, ZTGS_NORMAL3, ZTGS_COLOR4, ZTGS_TEXCOORD2};
    const int widths[4] = {3, 3, 4, 2};
    for (int i = 0; entry != NULL && i < entry->gsets->num; i++) {
        ztGeoSet *g = (ztGeoSet *)entry->gsets->array[i];
        int entries = 0;
        for (int p = 0; p < g->getNumPrims(); p++) {
            const int n = g->getPrimLength(p);
            out.append((const char *)&n, sizeof n);
            // Strip lengths add up to the number of index entries: strips of 5 and 3 use 8.
            entries += n;
        }
        for (int a = 0; a < 4; a++) {
            if (g->getAttrBind(attrs[a]) != ZTGS_PER_VERTEX)
                continue;
            void *list;
            unsigned short *index;
            g->getAttrLists(attrs[a], &list, &index);
            for (int e = 0; e < entries; e++)
                out.append((const char *)((const float *)list + widths[a] * index[e]),
                           widths[a] * sizeof(float));
        }
    }
    return out;
}

// A record of kind 3 opens an evaluation and gives its number of rings; two records per ring
// follow, the geoset count and the index of the first. For the values 2, 4, 0, 2, 4, ring 0 has
// geosets 0 to 3 and ring 1 has 4 and 5.
std::vector<OutGSet> evaluationGSets(ztTerrain *t, int k)
{
    const auto records = treeRecords(t);
    const ztASDDataList *entry = t->getOutputList();
    std::vector<OutGSet> out;
    int eval = -1;
    for (size_t i = 0; i < records.size(); i++) {
        if (records[i].first == 3) {
            eval++;
            int rings = records[i].second;
            // Steps over the ring records of other evaluations too, so that none of them is taken
            // for a new header. The bound on i + 2 ends the walk if the list stops in the middle
            // of a ring.
            for (int r = 0; r < rings && i + 2 < records.size(); r++, i += 2)
                for (int g = 0; eval == k && g < records[i + 1].second; g++) {
                    const int at = records[i + 2].second + g;
                    EXPECT_LT(at, entry->gsets->num);
                    if (at < entry->gsets->num)
                        out.push_back({(ztGeoSet *)entry->gsets->array[at], r});
                }
        }
    }
    return out;
}

namespace {

void put(std::string &out, const void *data, size_t size)
{
    out.append((const char *)data, size);
}

void putInt(std::string &out, int v) { put(out, &v, sizeof v); }

// A list's entries as the geoset uses them: its index list (or 0..n-1)
// and the values up to the largest index.
void putList(std::string &out, const float *values, int width, const unsigned short *index,
             int entries)
{
    // The list's length is not given, so it is taken from the largest index used. Indices 0, 2, 2,
    // 1 give 3 stored values and 4 entries; with no entries both numbers are 0.
    int count = 0;
    for (int i = 0; i < entries; i++)
        count = std::max(count, (index ? index[i] : i) + 1);
    putInt(out, count);
    put(out, values, (size_t)count * width * sizeof(float));
    putInt(out, entries);
    for (int i = 0; i < entries; i++)
        putInt(out, index ? index[i] : i);
}

void writeParams(const Scratch &dir, ztTerrain *t, const View &view)
{
    const ztTerrainParams &p = t->getSnapshot();
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int v = 0; v < t->numVerts; v++) {
        x0 = std::min(x0, t->verts[v].v0[0]);
        y0 = std::min(y0, t->verts[v].v0[1]);
        x1 = std::max(x1, t->verts[v].v0[0]);
        y1 = std::max(y1, t->verts[v].v0[1]);
    }
    std::ofstream params(dir.path("params.txt"));
    // Nine significant digits are enough to bring a float back exactly from text.
    params.precision(9);
    params << "method " << p.evalMethod << "\nscale " << view.scale << "\neye " << view.eye[0]
           << ' ' << view.eye[1] << ' ' << view.eye[2] << "\nlods";
    for (int i = 0; i < p.numLODs; i++)
        params << ' ' << p.lods[i].range << ' ' << p.lods[i].morph;
    params << "\ndepth " << p.maxMorphDepth << ' ' << p.depthFloor << "\nplanes "
           << view.planes.size();
    for (const ztPlane &pl : view.planes)
        params << ' ' << pl.normal[0] << ' ' << pl.normal[1] << ' ' << pl.normal[2] << ' '
               << pl.offset;
    params << "\nmask " << p.morphAttrs << "\nbind " << t->binding[0] << ' ' << t->binding[1]
           << ' ' << t->binding[2] << "\nstride " << t->vertexStride << ' ' << t->vertexOffset[0]
           << ' ' << t->vertexOffset[1] << ' ' << t->vertexOffset[2] << "\nostride "
           << t->overallStride << ' ' << t->overallOffset[0] << ' ' << t->overallOffset[1] << ' '
           << t->overallOffset[2] << "\nwhole " << (view.planes.empty() ? 1 : 0) << "\nbase "
           << t->getNumBaseFaces() << "\ndomain " << x0 << ' ' << y0 << ' ' << x1 << ' ' << y1
           << '\n';
}

} // namespace

std::vector<float> numpyWeights(ztTerrain *t, const View &view)
{
    // The folder lives as long as this call, which is enough because the script has finished when
    // oracle() returns.
    Scratch dir;
    dump(dir, t->faces, t->numFaces, t->verts, t->numVerts);
    writeParams(dir, t, view);
    std::vector<float> out;
    for (const std::string &line : oracle("weights " + dir.dir()))
        out.push_back(std::strtof(line.c_str(), NULL));
    return out;
}

void writeResidency(const Scratch &dir, ztTerrain *t)
{
    dump(dir, t->faces, t->numFaces, t->verts, t->numVerts);
    std::vector<int32_t> resident, nbrs;
    // One integer per face in the first file and three in the second, both in face order, so a
    // face's position is its id.
    for (int f = 0; f < t->numFaces; f++) {
        resident.push_back(t->areChildrenPagedIn(f));
        int n[3];
        t->getFaceNeighbors(f, n);
        nbrs.insert(nbrs.end(), n, n + 3);
    }
    writeBytes(dir.path("resident.bin"), resident.data(), resident.size() * sizeof(int32_t));
    writeBytes(dir.path("neighbours.bin"), nbrs.data(), nbrs.size() * sizeof(int32_t));
}

// Each geoset is written as strip lengths, indices, coordinates, ring, state number, bound and
// then normals, colours and texture coordinates. The fields carry no tags, so the order here is
// the format.
void dumpGSets(const Scratch &dir, ztTerrain *t, int k)
{
    std::string gsets;
    ztGeoState **gstates = t->getGStates();
    for (const OutGSet &o : evaluationGSets(t, k)) {
        ztGeoSet *g = o.gset;
        const int prims = g->getNumPrims();
        putInt(gsets, prims);
        int entries = 0;
        for (int i = 0; i < prims; i++) {
            putInt(gsets, g->getPrimLength(i));
            entries += g->getPrimLength(i);
        }
        void *list;
        unsigned short *index;
        g->getAttrLists(ZTGS_COORD3, &list, &index);
        putInt(gsets, entries);
        std::string coords;
        int count = 0;
        for (int i = 0; i < entries; i++) {
            putInt(gsets, index[i]);
            count = std::max(count, index[i] + 1);
        }
        putInt(gsets, count);
        put(gsets, list, (size_t)count * 3 * sizeof(float));
        putInt(gsets, o.ring);
        // The state is written as its position in the terrain's own list, since a pointer means
        // nothing outside this process; -1 says that it is not in the list.
        int gstate = -1;
        for (int i = 0; gstates && i < t->getNumGStates(); i++)
            if (g->getGState() == gstates[i])
                gstate = i;
        putInt(gsets, gstate);
        ztBox bound;
        // getBound() fills the box and must run before the box is written on the next line.
        putInt(gsets, g->getBound(&bound) == 1);
        put(gsets, &bound, sizeof bound);
        const int attrs[3] = {ZTGS_NORMAL3, ZTGS_COLOR4, ZTGS_TEXCOORD2};
        const int widths[3] = {3, 4, 2};
        for (int a = 0; a < 3; a++) {
            const int binding = g->getAttrBind(attrs[a]);
            putInt(gsets, binding);
            g->getAttrLists(attrs[a], &list, &index);
            // Two zeros are what putList() writes for an empty list, so a kind that is off reads
            // like one without entries.
            if (binding == ZTGS_OFF || list == NULL) {
                putInt(gsets, 0);
                putInt(gsets, 0);
            } else {
                putList(gsets, (const float *)list, widths[a], index,
                        binding == ZTGS_OVERALL ? 1 : entries);
            }
        }
    }
    writeBytes(dir.path("gsets.bin"), gsets.data(), gsets.size());
}

// Everything is written out at once, so the terrain may change or go away before run().
void SurfaceCheck::add(ztTerrain *t, const View &view, int k, const std::string &name)
{
    dirs_.emplace_back(new Scratch);
    names_.push_back(name);
    const Scratch &dir = *dirs_.back();
    dump(dir, t->faces, t->numFaces, t->verts, t->numVerts);
    writeBytes(dir.path("boxes.bin"), t->getFaceBBoxes(), (size_t)t->numFaces * sizeof(ztBox));
    // With no records the size is 0, and the file is still created, but empty.
    writeBytes(dir.path("records.bin"), t->perVertexAttrs,
               t->perVertexAttrs ? (size_t)t->numPerVertex * t->vertexStride * sizeof(float) : 0);
    writeBytes(dir.path("overall.bin"), t->overallAttrs,
               t->overallAttrs ? (size_t)t->overallStride * sizeof(float) : 0);
    std::string state;
    for (int f = 0; f < t->numFaces; f++) {
        int output = -1, visited = -1;
        float w[3] = {-1, -1, -1};
        t->getFaceState(f, &output, &visited, w);
        putInt(state, visited);
        putInt(state, output);
        // Flags of a face that was not visited are written as 0, whatever faceFlags holds for it.
        putInt(state, visited ? t->faceFlags[f] : 0);
        put(state, w, sizeof w);
    }
    writeBytes(dir.path("state.bin"), state.data(), state.size());

    dumpGSets(dir, t, k);

    writeParams(dir, t, view);
}

std::vector<std::string> SurfaceCheck::run()
{
    std::string args = "surface";
    for (const auto &dir : dirs_)
        args += " " + dir->dir();
    // Each line starts with the number of its evaluation.
    std::vector<std::string> summaries(dirs_.size());
    for (const std::string &line : oracle(args)) {
        // A line such as "FAIL 2 gap" gives i = 2 and the rest " gap", reported under the third
        // name added. Other lines become the summary of their evaluation, less the leading space.
        const bool failed = line.compare(0, 5, "FAIL ") == 0;
        std::istringstream in(line.substr(failed ? 5 : 0));
        size_t i = 0;
        in >> i;
        std::string rest;
        std::getline(in, rest);
        if (i >= summaries.size())
            ADD_FAILURE() << line;
        else if (failed)
            ADD_FAILURE() << names_[i] << ":" << rest;
        else
            summaries[i] = rest.substr(rest.empty() ? 0 : 1);
    }
    // Numbering starts again from 0 after this, so the same object can take new evaluations.
    dirs_.clear();
    names_.clear();
    return summaries;
}

std::string checkSurface(ztTerrain *t, const View &view, int k)
{
    SurfaceCheck check;
    check.add(t, view, k, "evaluation " + std::to_string(k));
    return check.run()[0];
}

Forest queryGrid(float size)
{
    Forest fr = buildGrid(Grid{8, 4, 1.0f});
    // Ranges run 9, 7, 5 and so on, each with a morph of 2. They are set while quads still have
    // side 1, before scale() is applied.
    for (int k = 0; k < (int)fr.lods.size(); k++)
        fr.lods[k] = {9.0f - 2.0f * k, 2.0f};
    scale(fr, size);
    return fr;
}

ztASD *pagedNode(PagedForest &pf)
{
    // A reference, not a copy as in load(), so the LOD ranges given below point into pf and not
    // into a local that ends with this call.
    Forest &fr = pf.paged.forest;
    ztASD *asd = ztNewASD();
    const size_t bytes = fr.records.size() * sizeof(float);
    void *records = ztMalloc((unsigned int)bytes, NULL);
    memcpy(records, fr.records.data(), bytes);
    ztASDAttr(asd, ZTASD_ATTR_PER_VERTEX, fr.kinds, (int)(fr.records.size() / fr.stride),
              records);
    ztASDAttr(asd, ZTASD_ATTR_LOD_RANGES, 0, (int)fr.lods.size(), fr.lods.data());
    ztASDNumBaseFaces(asd, fr.baseFaces);
    ztASDEvalMethod(asd, ZTASD_EVAL_DIST);
    Paged &pg = pf.paged;
    ztASDPageSize(asd, (short(*)[2])pg.pageSize.data());
    ztASDTotalTiles(asd, (short(*)[2])pg.totalTiles.data());
    ztASDTileSize(asd, (float(*)[2])pg.tileSize.data());
    ztASDOrigin(asd, pg.origin.data());
    ztASDPageFname(asd, (char *)pf.prefix.c_str());
    ztASDMaxTileMemSize(asd, pg.facesPerTile, pg.vertsPerTile);
    ztASDInitPaging(asd);
    return asd;
}

void startToolkit()
{
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    if (!ztIsInited()) {
        // A failed assertion returns from this function, so ztConfig() is not tried after a failed
        // ztInit(). The calling test goes on unless it checks for the failure itself.
        ASSERT_EQ(ztInit(), 1);
    }
    if (!ztIsConfiged()) {
        ASSERT_EQ(ztConfig(), 1);
    }
}

} // namespace terraintest
