// ztTerrain's tile paging: the layout of one block of faces and vertices
// per cache cell, the tile files, the residency checks of refinement and
// the queries, the initial load and the per-frame requests. Requests are
// read at once, in the calling process: nothing else would serve them,
// and the terrain serves its page queue whole, whoever filled it. A
// change of tile costs work in proportion to the tiles it requests: only
// the strips of the new window outside the last one are looked at, the
// waiting requests are sorted once, a cell asked for twice is found in a
// table of the cells, and the requests are read in the sorted order.
#include <ztTerrain.h>

#include <ztList.h>
#include <ztNotify.h>
#include <ztQueue.h>

#include "libqv/runtime/envread.h"
#include "terrain/terrainpriv.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdlib.h>
#include <string.h>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace zt_terrain;

namespace {

constexpr uint16_t emptySlot = 0xFFFF;

// Bytes of a tile file's records per face and per vertex.
constexpr size_t tileFaceBytes = sizeof(ztTerrainFace) + sizeof(ztBox) + sizeof(ztTerrainTileKey);
constexpr size_t tileVertBytes = sizeof(ztTerrainVert);

static_assert(sizeof(ztTerrainVert) == 36, "tile files hold 36-byte vertices");
static_assert(sizeof(ztTerrainFace) == 76, "tile files hold 76-byte faces");
static_assert(sizeof(ztTerrainLODRange) == 8, "LOD ranges are 8 bytes");
static_assert(sizeof(ztBox) == 24, "tile files hold 24-byte face boxes");
static_assert(sizeof(ztTerrainTileKey) == 16, "tile files hold 16-byte tile keys");

// The number of LODs to load at start: ZTPAGELODS, else 1.
int pageLODs()
{
    long long n = 1;
    if (!qvEnvInteger("ZTPAGELODS", 10, 0, LLONG_MAX, &n))
        n = 1;
    return (int)std::min<long long>(n, INT_MAX);
}

// A tile coordinate from a position along one axis.
short tileAlong(float position, float origin, float size)
{
    if (size == 0.0f)
        return -1;
    const double t = std::trunc(((double)position - origin) / size);
    if (std::isnan(t))
        return -1;
    return (short)std::min(std::max(t, (double)SHRT_MIN), (double)SHRT_MAX);
}

// Whether a page queue's element is a request: NULL and the stop element
// are messages to a service, which the terrain drops.
bool isRequest(const void *element)
{
    return element != NULL && element != ZT_QUEUE_STOP;
}

// Frees the holders a queue still holds.
void freeHolders(ztQueue *q)
{
    while (q->getNum() > 0) {
        void *tile = q->remove();
        if (isRequest(tile))
            ztMemory::free(tile);
    }
}

// The cell a request is for, as one key: its LOD and its cache cell.
uint64_t cellKey(const TerrainTile *tile)
{
    return (uint64_t)(uint32_t)tile->lod << 32 | (uint64_t)(uint16_t)tile->cx << 16 |
           (uint16_t)tile->cy;
}

} // namespace

void ztTerrain::setMaxTileMemSize(int faces, int verts)
{
    facesPerTile = faces;
    vertsPerTile = verts;
}

void ztTerrain::getMaxTileMemSize(int *faces, int *verts) const
{
    if (faces != NULL)
        *faces = facesPerTile;
    if (verts != NULL)
        *verts = vertsPerTile;
}

/* ---------------- layout ---------------- */

void ztTerrain::freePaging()
{
    if (pageQ != NULL) {
        // What the sort passes took out comes back to the queue first.
        pageQ->setSortMode(0);
        freeHolders(pageQ);
    }
    if (freeQ != NULL)
        freeHolders(freeQ);
    ztMemory::unrefDelete(pageQ);
    ztMemory::unrefDelete(freeQ);
    pageQ = freeQ = NULL;
    freeLayout();
}

void ztTerrain::freeLayout()
{
    for (void *p : {(void *)faceBaseTable, (void *)vertBaseTable, (void *)tileKeys, (void *)slots,
                    (void *)tileScratch})
        ztMemory::free(p);
    faceBaseTable = vertBaseTable = NULL;
    tileKeys = NULL;
    slots = NULL;
    tileScratch = NULL;
    numSlots = layoutFaces = layoutVerts = 0;
    memset(cacheDim, 0, sizeof cacheDim);
    memset(lodCells, 0, sizeof lodCells);
}

int ztTerrain::configPaging()
{
    const int lods = params()->numLODs;
    if (pageSize == NULL || totalTiles == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTerrain::configPaging() page sizes and tile counts must be set first.");
        return 0;
    }
    if (facesPerTile < 1 || vertsPerTile < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTerrain::configPaging() a tile holds %d faces and %d vertices; both must be "
                 "at least 1.",
                 facesPerTile, vertsPerTile);
        return 0;
    }
    if (lods < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTerrain::configPaging() the terrain has no LODs.");
        return 0;
    }
    long long cells = 0;
    for (int i = 0; i < lods; i++) {
        const short *page = pageSize[i], *total = totalTiles[i];
        if (page[0] < 0 || page[1] < 0 || total[0] < 0 || total[1] < 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztTerrain::configPaging() LOD %d has page size (%d, %d) and (%d, %d) tiles; "
                     "none may be negative.",
                     i, page[0], page[1], total[0], total[1]);
            return 0;
        }
        cells += std::min<long long>(total[0], 2LL * page[0]) *
                 std::min<long long>(total[1], 2LL * page[1]);
    }
    const long long faceTotal = cells * facesPerTile, vertTotal = cells * vertsPerTile;
    if (cells == 0 || faceTotal > INT_MAX || vertTotal > INT_MAX) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTerrain::configPaging() the layout's %lld faces and %lld vertices are not 1 "
                 "to %d.",
                 faceTotal, vertTotal, INT_MAX);
        return 0;
    }
    if (faces != NULL && (numFaces < faceTotal || numVerts < vertTotal)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTerrain::configPaging() the terrain's %d faces and %d vertices do not hold "
                 "the layout's %lld and %lld.",
                 numFaces, numVerts, faceTotal, vertTotal);
        return 0;
    }
    freeLayout();
    void *arena = getArena();
    faceBaseTable = (int *)allocArray(cells, sizeof(int), arena);
    vertBaseTable = (int *)allocArray(cells, sizeof(int), arena);
    tileKeys = (ztTerrainTileKey *)allocArray(faceTotal, sizeof(ztTerrainTileKey), arena);
    slots = (uint16_t(*)[2])allocArray(cells + 1, 2 * sizeof(uint16_t), arena);
    ztTerrainFace *newFaces = NULL;
    ztTerrainVert *newVerts = NULL;
    ztBox *newBoxes = NULL;
    if (faces == NULL) {
        newFaces = (ztTerrainFace *)allocArray(faceTotal, sizeof(ztTerrainFace), arena);
        newVerts = (ztTerrainVert *)allocArray(vertTotal, sizeof(ztTerrainVert), arena);
    }
    if (faceBoxes == NULL || numFaceBoxes < faceTotal)
        newBoxes = (ztBox *)allocArray(faces ? numFaces : faceTotal, sizeof(ztBox), arena);
    if (!faceBaseTable || !vertBaseTable || !tileKeys || !slots ||
        (faces == NULL && (!newFaces || !newVerts)) ||
        (newBoxes == NULL && (faceBoxes == NULL || numFaceBoxes < faceTotal))) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztTerrain::configPaging() cannot allocate the layout of %lld faces and %lld "
                 "vertices.",
                 faceTotal, vertTotal);
        for (void *p : {(void *)newFaces, (void *)newVerts, (void *)newBoxes})
            ztMemory::free(p);
        freeLayout();
        return 0;
    }

    int faceRun = 0, vertRun = 0, cell = 0;
    for (int i = 0; i < lods; i++) {
        cacheDim[i][0] = (unsigned short)std::min<int>(totalTiles[i][0], 2 * pageSize[i][0]);
        cacheDim[i][1] = (unsigned short)std::min<int>(totalTiles[i][1], 2 * pageSize[i][1]);
        lodCells[i] = cell;
        for (int x = 0; x < cacheDim[i][0]; x++)
            for (int y = 0; y < cacheDim[i][1]; y++, cell++) {
                faceBaseTable[cell] = faceRun;
                vertBaseTable[cell] = vertRun;
                printf("fmem[%d][%d][%d] = %d\n", i, x, y, faceRun);
                faceRun += facesPerTile;
                vertRun += vertsPerTile;
            }
    }
    for (int i = lods; i <= ZTASD_MAX_LODS; i++)
        lodCells[i] = cell;
    layoutFaces = faceRun;
    layoutVerts = vertRun;
    numSlots = cell + 1;
    for (int s = 0; s < numSlots; s++)
        slots[s][0] = slots[s][1] = emptySlot;
    // Every block is empty: no LOD has anything paged.
    forgetLastTiles();
    memset(tileKeys, 0xFF, (size_t)faceTotal * sizeof *tileKeys);

    if (newBoxes != NULL) {
        const int n = faces ? numFaces : layoutFaces;
        for (int f = 0; f < n; f++)
            newBoxes[f].makeEmpty();
    }
    if (faces == NULL) {
        printf("total %d faces and %d vertsin memory\n", faceRun, vertRun);
        const ztTerrainFace empty = placeholderFace();
        for (int f = 0; f < layoutFaces; f++)
            newFaces[f] = empty;
        for (int v = 0; v < layoutVerts; v++)
            newVerts[v].nbr[0] = newVerts[v].nbr[1] = -1;
        setAttr(ZTASD_ATTR_FACES, 0, layoutFaces, newFaces);
        setAttr(ZTASD_ATTR_VERTICES, 0, layoutVerts, newVerts);
        if (faces == NULL || verts == NULL) {
            ztMemory::free(newBoxes);
            freeLayout();
            return 0;
        }
    }
    if (newBoxes != NULL)
        setFaceBBoxes(newBoxes);
    gsidWarned = 0;
    return 1;
}

int ztTerrain::cellIndex(int lod, int x, int y) const
{
    if (faceBaseTable == NULL || lod < 0 || lod >= ZTASD_MAX_LODS || x < 0 || y < 0 ||
        x >= cacheDim[lod][0] || y >= cacheDim[lod][1])
        return -1;
    return lodCells[lod] + x * cacheDim[lod][1] + y;
}

int ztTerrain::getFaceBase(int lod, int x, int y) const
{
    const int c = cellIndex(lod, x, y);
    return c < 0 ? -1 : faceBaseTable[c];
}

int ztTerrain::getVertBase(int lod, int x, int y) const
{
    const int c = cellIndex(lod, x, y);
    return c < 0 ? -1 : vertBaseTable[c];
}

void ztTerrain::getCacheDim(int lod, unsigned short dim[2]) const
{
    const bool in = lod >= 0 && lod < ZTASD_MAX_LODS;
    dim[0] = in ? cacheDim[lod][0] : 0;
    dim[1] = in ? cacheDim[lod][1] : 0;
}

void ztTerrain::forgetLastTiles()
{
    for (short(&t)[2] : lastTile)
        t[0] = t[1] = -30000;
    memset(lastTileKnown, 0, sizeof lastTileKnown);
}

int ztTerrain::getLastTile(int lod, short tile[2]) const
{
    const bool in = lod >= 0 && lod < ZTASD_MAX_LODS;
    tile[0] = in ? lastTile[lod][0] : -30000;
    tile[1] = in ? lastTile[lod][1] : -30000;
    return in && lastTileKnown[lod];
}

int ztTerrain::getBlockTile(int block, unsigned short tile[2]) const
{
    if (block < 0 || block >= numSlots || slots[block][0] == emptySlot)
        return 0;
    tile[0] = slots[block][0];
    tile[1] = slots[block][1];
    return 1;
}

void ztTerrain::cachemap(const short tile[2], short cell[2], int lod) const
{
    for (int a = 0; a < 2; a++) {
        const int dim = lod >= 0 && lod < ZTASD_MAX_LODS ? cacheDim[lod][a] : 0;
        cell[a] = dim ? (short)(tile[a] % dim) : tile[a];
    }
}

void ztTerrain::locateTile(short tiles[][2], const ztVec3 &at) const
{
    const int lods = params()->numLODs;
    for (int i = 0; i < lods; i++)
        for (int a = 0; a < 2; a++)
            tiles[i][a] = tileSize && tileOrigin
                              ? tileAlong(at[a], tileOrigin[i][a], tileSize[i][a])
                              : (short)-1;
}

int ztTerrain::tileInMemory(short tiles[][2], int dx, int dy, short last[][2], int lod) const
{
    if (totalTiles == NULL || pageSize == NULL)
        return 1;
    const int x = tiles[lod][0] + dx, y = tiles[lod][1] + dy;
    if (x < 0 || y < 0 || x >= totalTiles[lod][0] || y >= totalTiles[lod][1])
        return 1;
    const int px = pageSize[lod][0], py = pageSize[lod][1];
    if (x <= last[lod][0] - px || x >= last[lod][0] + px || y <= last[lod][1] - py ||
        y >= last[lod][1] + py)
        return 0;
    return 1;
}

int ztTerrain::pageOverlaps(short tiles[][2], int dx, int dy, short last[][2], int n) const
{
    for (int i = 1; i < std::min(n, ZTASD_MAX_LODS); i++)
        if ((tiles[i][0] > last[i][0] - dx && tiles[i][0] < last[i][0] + dx) ||
            (tiles[i][1] > last[i][1] - dy && tiles[i][1] < last[i][1] + dy))
            return 1;
    return 0;
}

/* ---------------- blocks ---------------- */

int ztTerrain::blockOf(const TerrainTile *tile) const
{
    const int c = cellIndex(tile->lod, tile->cx, tile->cy);
    return c < 0 ? -1 : faceBaseTable[c] / facesPerTile;
}

void ztTerrain::validateTile(TerrainTile *tile)
{
    const int b = tile ? blockOf(tile) : -1;
    if (b < 0)
        return;
    slots[b][0] = (uint16_t)tile->x;
    slots[b][1] = (uint16_t)tile->y;
}

void ztTerrain::invalidateTile(TerrainTile *tile)
{
    const int b = tile ? blockOf(tile) : -1;
    if (b < 0)
        return;
    slots[b][0] = slots[b][1] = emptySlot;
}

bool ztTerrain::blockHolds(long long block, const uint16_t tile[2]) const
{
    return block >= 0 && block < numSlots && slots[block][0] != emptySlot &&
           slots[block][0] == tile[0] && slots[block][1] == tile[1];
}

int ztTerrain::residency(int f, int *edges) const
{
    *edges = 0;
    if (faces == NULL || f < 0 || f >= numFaces)
        return 0;
    const ztTerrainFace &face = faces[f];
    const ztTerrainTileKey *key = tileKeys && f < layoutFaces ? &tileKeys[f] : NULL;
    for (int i = 0; i < 3; i++) {
        const int r = face.ref[i];
        if (r == -1 || (key && vertsPerTile > 0 && blockHolds(r / vertsPerTile, key->ref[i])))
            *edges |= ZTASD_FACE_VALID0 << i;
    }
    for (int c : face.child)
        if (c != -1)
            return key && facesPerTile > 0 && blockHolds(c / facesPerTile, key->child);
    return 1;
}

int ztTerrain::pageFace(int f)
{
    int edges;
    const int children = residency(f, &edges);
    if (faceFlags != NULL && f >= 0 && f < numFaces) {
        const unsigned short all = ZTASD_FACE_VALID0 | ZTASD_FACE_VALID1 | ZTASD_FACE_VALID2;
        faceFlags[f] = (unsigned short)((faceFlags[f] & ~all) | edges);
    }
    return children;
}

int ztTerrain::areChildrenPagedIn(int f) const
{
    if (!paging)
        return 1;
    int edges;
    const int children = residency(f, &edges);
    return children && edges == (ZTASD_FACE_VALID0 | ZTASD_FACE_VALID1 | ZTASD_FACE_VALID2);
}

/* ---------------- tile files ---------------- */

int ztTerrain::readfile(TerrainTile *tile)
{
    if (tile == NULL || tile->x < 0 || tile->y < 0)
        return 0;
    const int cell = cellIndex(tile->lod, tile->cx, tile->cy);
    if (cell < 0)
        return 0;
    char name[1024];
    const int length = snprintf(name, sizeof name, "%s%02d%03d%03d.asd",
                                pageFname ? pageFname : "", tile->lod, tile->x, tile->y);
    if (length < 0 || length >= (int)sizeof name) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTerrain::readfile() the file name of LOD %d tile (%d, %d) is longer than %d "
                 "bytes; the tile is not read.",
                 tile->lod, tile->x, tile->y, (int)sizeof name - 1);
        invalidateTile(tile);
        return 0;
    }
    FILE *file = fopen(name, "r");
    char why[200] = "";
    int32_t counts[2] = {0, 0};
    if (file == NULL) {
        snprintf(why, sizeof why, "cannot be opened");
    } else if (fread(counts, sizeof counts, 1, file) != 1) {
        snprintf(why, sizeof why, "is cut short in its counts");
    } else if (faces == NULL || verts == NULL || numFaces < layoutFaces ||
               numVerts < layoutVerts || faceBoxes == NULL || numFaceBoxes < layoutFaces) {
        // Nothing to read into: the block stays as it was.
        fclose(file);
        return 0;
    } else if (counts[0] < 0 || counts[0] > facesPerTile) {
        snprintf(why, sizeof why, "face count %d is not in 0 to %d", counts[0], facesPerTile);
    } else if (counts[1] < 0 || counts[1] > vertsPerTile) {
        snprintf(why, sizeof why, "vertex count %d is not in 0 to %d", counts[1], vertsPerTile);
    }
    const int nf = counts[0], nv = counts[1];
    if (why[0] == '\0' && tileScratch == NULL) {
        tileScratch = (unsigned char *)allocArray((long long)facesPerTile * (long long)tileFaceBytes +
                                                      (long long)vertsPerTile * (long long)tileVertBytes,
                                                  1, getArena());
        if (tileScratch == NULL)
            snprintf(why, sizeof why, "cannot be read: no memory for %d faces and %d vertices",
                     facesPerTile, vertsPerTile);
    }
    // The sections, read whole into scratch before anything is checked.
    ztTerrainFace *tileFaces = NULL;
    ztBox *tileBoxes = NULL;
    ztTerrainVert *tileVerts = NULL;
    ztTerrainTileKey *keys = NULL;
    if (why[0] == '\0') {
        tileFaces = (ztTerrainFace *)tileScratch;
        tileBoxes = (ztBox *)(tileFaces + nf);
        tileVerts = (ztTerrainVert *)(tileBoxes + nf);
        keys = (ztTerrainTileKey *)(tileVerts + nv);
        const struct {
            void *to;
            size_t size, count;
            const char *name;
        } sections[] = {{tileFaces, sizeof *tileFaces, (size_t)nf, "faces"},
                        {tileBoxes, sizeof *tileBoxes, (size_t)nf, "face boxes"},
                        {tileVerts, sizeof *tileVerts, (size_t)nv, "vertices"},
                        {keys, sizeof *keys, (size_t)nf, "tile keys"}};
        for (const auto &section : sections)
            if (why[0] == '\0' && fread(section.to, section.size, section.count, file) != section.count)
                snprintf(why, sizeof why, "is cut short in its %s", section.name);
    }
    if (file != NULL)
        fclose(file);

    const int faceBase = faceBaseTable[cell], vertBase = vertBaseTable[cell];
    const bool attrs = binding[0] == bindPerVertex || binding[1] == bindPerVertex || binding[2] == bindPerVertex;
    const ForestLimits limits = {layoutFaces, layoutVerts, numBaseFaces, numPerVertex, attrs};
    for (int i = 0; why[0] == '\0' && i < nf; i++)
        faceIsSound(tileFaces[i], faceBase + i, limits, why, sizeof why);
    for (int j = 0; why[0] == '\0' && j < nv; j++)
        vertIsSound(tileVerts[j], vertBase + j, layoutFaces, why, sizeof why);
    if (why[0] != '\0') {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztTerrain: tile file %s %s; the tile is not read.",
                 name, why);
        invalidateTile(tile);
        return 0;
    }

    memcpy(faces + faceBase, tileFaces, (size_t)nf * sizeof *tileFaces);
    memcpy(faceBoxes + faceBase, tileBoxes, (size_t)nf * sizeof *tileBoxes);
    memcpy(verts + vertBase, tileVerts, (size_t)nv * sizeof *tileVerts);
    memcpy(tileKeys + faceBase, keys, (size_t)nf * sizeof *keys);
    // The rest of the block holds nothing of the tile.
    const ztTerrainFace empty = placeholderFace();
    for (int f = faceBase + nf; f < faceBase + facesPerTile; f++) {
        faces[f] = empty;
        faceBoxes[f].makeEmpty();
        memset(&tileKeys[f], 0xFF, sizeof tileKeys[f]);
    }
    validateTile(tile);
    // The base faces are in: a box the application did not give is made
    // of theirs.
    if (!bboxGiven && faceBase < numBaseFaces)
        setBBox(NULL);
    return 1;
}

/* ---------------- initial load and requests ---------------- */

void ztTerrain::initPaging(int n)
{
    paging = 1;
    if (n == 0)
        return;
    void *arena = getArena();
    if (pageQ == NULL) {
        pageQ = new (arena) ztQueue(sizeof(void *), 16);
        ZT_ASSERT(pageQ != NULL);
        ztMemory::ref(pageQ);
        pageQ->addServiceProc(TerrainPaging);
        pageQ->setSortFunc(sortPageQFunc);
        pageQ->setInputRange(0, 5);
        pageQ->setOutputRange(3, 10);
        pageQ->setSortMode(1);
        pageQ->setUserData((void *)(intptr_t)-1);
    }
    if (freeQ == NULL) {
        freeQ = new (arena) ztQueue(sizeof(void *), 16);
        ZT_ASSERT(freeQ != NULL);
        ztMemory::ref(freeQ);
    }
    if (pageSize == NULL || totalTiles == NULL)
        return;
    const int lods = std::min(pageLODs(), params()->numLODs);
    for (int i = 0; i < lods; i++) {
        const int nx = std::min(2 * pageSize[i][0], (int)totalTiles[i][0]);
        const int ny = std::min(2 * pageSize[i][1], (int)totalTiles[i][1]);
        for (int x = 0; x < nx; x++)
            for (int y = 0; y < ny; y++) {
                const short at[2] = {(short)x, (short)y};
                short cell[2];
                cachemap(at, cell, i);
                TerrainTile tile = {this, at[0], at[1], cell[0], cell[1], i};
                readfile(&tile);
            }
    }
}

void ztTerrain::pageTiles()
{
    if (pageQ == NULL) {
        printf("pageQ is NULL in readfile\n");
        return;
    }
    if (getenv("ZTPAGELODS") != NULL)
        return;
    if (faces == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "faces are NULL. call ztASDConfig() after all the attributes are specified.\n");
        configPaging();
    }
    const int lods = params()->numLODs;
    short eyeTiles[ZTASD_MAX_LODS][2];
    locateTile(eyeTiles, eye);
    if (lods < 2 || pageSize == NULL || totalTiles == NULL)
        return;
    bool requested = false;
    for (int i = 1; i < lods; i++) {
        const bool moved = !lastTileKnown[i] || eyeTiles[i][0] != lastTile[i][0] ||
                           eyeTiles[i][1] != lastTile[i][1];
        if (moved && requestWindow(i, eyeTiles[i]))
            requested = true;
    }
    if (requested)
        for (int i = 1; i < lods; i++) {
            lastTile[i][0] = eyeTiles[i][0];
            lastTile[i][1] = eyeTiles[i][1];
            lastTileKnown[i] = 1;
        }
    servicePageQ();
}

bool ztTerrain::requestWindow(int i, const short at[2])
{
    // Per axis, the window around the eye tile clipped to the tiles that
    // exist, and the part of it the last window holds: inside last +- page
    // size, its ends left out (the rule of tileInMemory). Before a LOD's
    // first requests it holds nothing, whatever the page size. Tiles
    // [lo, hi); an empty part held is [hi, hi) of the window.
    struct Span {
        int lo, hi;
    } window[2], held[2];
    for (int a = 0; a < 2; a++) {
        const int page = pageSize[i][a];
        window[a] = {std::max(at[a] - page, 0), std::min(at[a] + page, (int)totalTiles[i][a])};
        if (window[a].lo >= window[a].hi)
            return false;
        held[a] = {window[a].hi, window[a].hi};
        if (lastTileKnown[i]) {
            const Span last = {std::max(lastTile[i][a] - page + 1, window[a].lo),
                               std::min(lastTile[i][a] + page, window[a].hi)};
            if (last.lo < last.hi)
                held[a] = last;
        }
    }
    bool made = false;
    auto request = [&](int x, int y) {
        pageCandidates++;
        pageWork++;
        TerrainTile *tile = (TerrainTile *)freeQ->remove();
        if (tile == NULL) {
            tile = (TerrainTile *)allocArray(1, sizeof(TerrainTile), getArena());
            if (tile == NULL) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                         "ztTerrain::pageTiles() cannot allocate a tile request.");
                return;
            }
            printf("Added tileHolder: %d\n", ++holdersMade);
        }
        const short tileAt[2] = {(short)x, (short)y};
        short cell[2];
        cachemap(tileAt, cell, i);
        *tile = {this, tileAt[0], tileAt[1], cell[0], cell[1], i};
        invalidateTile(tile);
        pageQ->insert(tile);
        made = true;
    };
    auto columns = [&](int x0, int x1, int y0, int y1) {
        for (int x = x0; x < x1; x++)
            for (int y = y0; y < y1; y++)
                request(x, y);
    };
    // Column by column, each from its first row: the columns the last
    // window leaves out whole, and in the others the rows it leaves out.
    // Only the strips that enter the window are looked at.
    const Span &wx = window[0], &wy = window[1], &hx = held[0], &hy = held[1];
    columns(wx.lo, hx.lo, wy.lo, wy.hi);
    if (hy.lo > wy.lo || hy.hi < wy.hi)
        for (int x = hx.lo; x < hx.hi; x++) {
            columns(x, x + 1, wy.lo, hy.lo);
            columns(x, x + 1, hy.hi, wy.hi);
        }
    columns(hx.hi, wx.hi, wy.lo, wy.hi);
    return made;
}

void ztTerrain::servicePageQ()
{
    ztQueue *q = pageQ;
    auto serve = [this](void *element) {
        pageWork++;
        TerrainPaging(element);
    };
    if (q->getSortMode()) {
        // What earlier sort passes moved to the output queue is older than
        // anything still waiting: it is read first, in its order.
        for (void *tile; (tile = q->remove()) != NULL;)
            serve(tile);
        // The passes take in every waiting request with what a caller's
        // pass left in the sort list, sort them once, and let the whole
        // list through: the output queue takes it from the list's end, so
        // it is read from the output's end, newest first.
        int inLow, inHigh, outLow, outHigh;
        q->getInputRange(&inLow, &inHigh);
        q->getOutputRange(&outLow, &outHigh);
        q->setInputRange(0, 0);
        q->setOutputRange(INT_MAX, INT_MAX);
        std::vector<void *> batch;
        while (q->getSortMode()) {
            q->notifySortProc();
            batch.clear();
            for (void *tile; (tile = q->remove()) != NULL;)
                batch.push_back(tile);
            for (auto at = batch.rbegin(); at != batch.rend(); ++at)
                serve(*at);
            if (q->getNum() == 0)
                break;
            // A pass stops at a NULL element at the queue's head, which
            // only a removal with the sort mode off reaches.
            const int mode = q->setSortMode(0);
            serve(q->remove());
            q->setSortMode(mode);
        }
        q->setInputRange(inLow, inHigh);
        q->setOutputRange(outLow, outHigh);
    }
    // Without sorting, in queue order.
    while (q->getNum() > 0)
        serve(q->remove());
}

void ztTerrain::sortPageQFunc(ztQueueSortFuncData *data)
{
    ztList *list = data ? data->list : NULL;
    if (list == NULL || list->num < 1)
        return;
    void **requests = list->array;
    const int listed = list->num;
    // The stop element and NULL are no requests: they leave the list.
    int n = 0;
    for (int k = 0; k < listed; k++)
        if (isRequest(requests[k]))
            requests[n++] = requests[k];
    std::reverse(requests, requests + n);
    // Newest first, the first request of each cell is kept; a later one
    // for a cell already seen is found in the table of cells and dropped.
    std::unordered_map<uint64_t, int> firstOfCell;
    firstOfCell.reserve((size_t)n);
    std::vector<std::pair<int, int>> dropped; // (the cell's kept request, the request)
    for (int k = 0; k < n; k++) {
        const TerrainTile *tile = (const TerrainTile *)requests[k];
        if (tile->owner != NULL)
            tile->owner->pageWork++;
        const auto seen = firstOfCell.emplace(cellKey(tile), k);
        if (!seen.second)
            dropped.emplace_back(seen.first->second, k);
    }
    // The notices come by kept request, then by position, each naming the
    // position the request has once the requests dropped before it in
    // that order are gone: a tree of sums over the positions counts those
    // below it.
    std::stable_sort(dropped.begin(), dropped.end(),
                     [](const std::pair<int, int> &a, const std::pair<int, int> &b) {
                         return a.first < b.first;
                     });
    std::vector<int> gone((size_t)n + 1, 0);
    std::vector<bool> isDropped((size_t)n, false);
    for (const auto &drop : dropped) {
        const int k = drop.second;
        TerrainTile *later = (TerrainTile *)requests[k];
        ztTerrain *owner = later->owner;
        int before = 0;
        for (int i = k; i > 0; i -= i & -i) {
            before += gone[i];
            if (owner != NULL)
                owner->pageWork++;
        }
        for (int i = k + 1; i <= n; i += i & -i) {
            gone[i]++;
            if (owner != NULL)
                owner->pageWork++;
        }
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Removing ztTerrain tile:%d\n", k - before);
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "c[0]:%d c[1]:%d lod:%d", later->cx, later->cy,
                 later->lod);
        if (list->holdsRefs())
            ztMemory::unref(later);
        isDropped[(size_t)k] = true;
        // The holder is free again.
        if (owner != NULL && owner->freeQ != NULL)
            owner->freeQ->insert(later);
        else
            ztMemory::free(later);
    }
    int kept = 0;
    for (int k = 0; k < n; k++)
        if (!isDropped[(size_t)k])
            requests[kept++] = requests[k];
    // The slots past the kept requests hold copies of kept ones, or
    // dropped ones already released: a list that holds references would
    // release them again as its count drops.
    std::fill(requests + kept, requests + listed, nullptr);
    list->setNum(kept);
}

int ztTerrain::TerrainPaging(void *element)
{
    if (!isRequest(element))
        return 0;
    TerrainTile *tile = (TerrainTile *)element;
    ztTerrain *owner = tile->owner;
    owner->readfile(tile);
    if (owner->freeQ != NULL)
        owner->freeQ->insert(tile);
    else
        ztMemory::free(tile);
    return 1;
}
