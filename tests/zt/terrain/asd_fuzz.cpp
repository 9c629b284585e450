// Fuzz target of the terrain's tile reader: any bytes are a tile file,
// read into a block of LOD 1 and into LOD 0's block of base faces of one
// paged terrain that lives across inputs. A tile read must leave a sound
// forest and nothing of the block's old faces past its own; a tile
// refused must leave the arrays as they were and its block empty. The
// residency checks, neighbours, morph levels and the printed tree then
// run over every face (under the sanitizers, their indexing is the test).
// Built by scripts/fuzz.sh with ZT_FUZZ_MAIN set, it is the libFuzzer
// entry; the test suite runs it over tests/data/asd-seeds.
#include <ztInit.h>
#include <ztNotify.h>
#include <ztTerrain.h>

#include "../../support/fuzzdir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void quiet(ztNotifyData *) {}

// The layout the seeds are written for: LOD 0 one tile, LOD 1 two by two
// tiles, 8 faces and 12 vertices a tile (40 and 60 in all), 2 base faces,
// 20 attribute records of normals.
struct Harness {
    short page[2][2] = {{1, 1}, {1, 1}};
    short total[2][2] = {{1, 1}, {2, 2}};
    float size[2][2] = {{10, 10}, {5, 5}};
    ztVec3 origin[2];
    ztTerrainLODRange lods[2] = {{100, 10}, {50, 5}};
    std::string dir, prefix;
    ztTerrain *terrain = NULL;
    FILE *sink = NULL;

    Harness()
    {
        ztNotifyHandler(quiet);
        _ztInitClasses();
        dir = zttest::makeFuzzDir("zt-asd-fuzz");
        prefix = dir + "/fz";
        terrain = new ((void *)NULL) ztTerrain;
        terrain->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 2, lods);
        terrain->setAttr(ZTASD_ATTR_PER_VERTEX, ZTASD_NORMALS, 20,
                         ztCalloc(20 * 6, sizeof(float), NULL));
        terrain->setNumBaseFaces(2);
        terrain->setPageSize(page);
        terrain->setTotalTiles(total);
        terrain->setTileSize(size);
        terrain->setOrigin(origin);
        terrain->setPageFname((char *)prefix.c_str());
        terrain->setMaxTileMemSize(8, 12);
        if (!terrain->configPaging())
            abort();
        terrain->initPaging(0);
        sink = fopen("/dev/null", "w");
    }
    ~Harness()
    {
        delete terrain;
        if (sink)
            fclose(sink);
        for (const char *tile : {"01001000.asd", "00000000.asd"})
            unlink((prefix + tile).c_str());
        rmdir(dir.c_str());
    }
};

Harness &harness()
{
    static Harness h;
    return h;
}

// A broken property: stop here so that the fuzzer keeps the input.
void check(bool holds)
{
    if (!holds)
        abort();
}

bool isEmptyFace(const ztTerrainFace &f)
{
    return f.m == (ZTASD_FACE_NODRAW | ZTASD_FACE_NOQUERY) && f.child[0] == -1 &&
           f.child[3] == -1 && f.ref[0] == -1 && f.ref[2] == -1;
}

// Reads the bytes as LOD `lod`'s tile (x, 0); answers whether it was read.
bool readAs(const uint8_t *data, size_t size, int lod, short x)
{
    Harness &h = harness();
    ztTerrain *t = h.terrain;
    char name[32];
    snprintf(name, sizeof name, "%02d%03d%03d.asd", lod, x, 0);
    FILE *file = fopen((h.prefix + name).c_str(), "wb");
    check(file != NULL && fwrite(data, 1, size, file) == size);
    fclose(file);

    const int nf = t->numFaces, nv = t->numVerts;
    const std::vector<ztTerrainFace> faces(t->faces, t->faces + nf);
    const std::vector<ztTerrainVert> verts(t->verts, t->verts + nv);
    const std::vector<ztBox> boxes(t->getFaceBBoxes(), t->getFaceBBoxes() + nf);
    const std::vector<ztTerrainTileKey> keys(t->getTileKeys(), t->getTileKeys() + nf);
    TerrainTile tile = {t, x, 0, x, 0, lod};
    const int block = t->getFaceBase(lod, x, 0) / 8;
    const bool read = t->readfile(&tile) == 1;
    unsigned short holds[2];
    check(t->getBlockTile(block, holds) == (read ? 1 : 0));
    if (read) {
        int32_t count = 0;
        memcpy(&count, data, sizeof count);
        for (int f = block * 8 + count; f < block * 8 + 8; f++)
            check(isEmptyFace(t->faces[f]));
        t->setNumBaseFaces(2); // checked again
        check(t->zt_checkForest() == 1);
    } else {
        check(memcmp(faces.data(), t->faces, nf * sizeof(ztTerrainFace)) == 0);
        check(memcmp(verts.data(), t->verts, nv * sizeof(ztTerrainVert)) == 0);
        check(memcmp(boxes.data(), t->getFaceBBoxes(), nf * sizeof(ztBox)) == 0);
        check(memcmp(keys.data(), t->getTileKeys(), nf * sizeof(ztTerrainTileKey)) == 0);
    }
    for (int f = 0; f < nf; f++) {
        int around[3];
        t->pageFace(f);
        t->areChildrenPagedIn(f);
        t->getFaceNeighbors(f, around);
        for (int n : around)
            check(n >= -1 && n < nf);
    }
    for (int v = 0; v < nv; v++)
        check(t->getVertexMorphLevel(v) <= ZTASD_MAX_LODS);
    t->print(0, 0, NULL, h.sink);
    return read;
}

} // namespace

// How many of the two places read the bytes as a tile.
extern "C" int asdFuzzReads(const uint8_t *data, size_t size)
{
    return (int)readAs(data, size, 1, 1) + (int)readAs(data, size, 0, 0);
}

extern "C" int asdFuzzOne(const uint8_t *data, size_t size)
{
    asdFuzzReads(data, size);
    return 0;
}

#ifdef ZT_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return asdFuzzOne(data, size);
}
#endif
