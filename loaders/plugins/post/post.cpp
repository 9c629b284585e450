// The post loader: a regular grid of elevation posts with per-post
// normals and colours (big-endian 32-bit words) turned into a tree of
// groups whose leaves are geodes of triangle strips, with one texture
// stretched over the grid. The loader builds its geometry sets itself and
// has converter settings of its own.
#include <ztdplugins.h>
#include <ztFilePath.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztMaterial.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztTexEnv.h>
#include <ztTexture.h>
#include <ztArena.h>

#include "common/plugin.h"

#include <GL/gl.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace {

const char *const kEntry = "ztdLoadFile_post";
const int kMaxCountY = 32768;
const int kNameRoom = 256;
// Grids of more posts than a 16-bit index reaches give every strip its
// own vertex lists.
const long long kIndexedPosts = 65536;

struct Settings {
    int colors = 1, normals = 1, cellSize = 2, branch = 3;
    char texFile[kNameRoom] = "tgen.rgb";
} settings;

struct Tile {
    int cellSize, branch;
    int nx;              // posts per row
    bool indexed;        // strips index the grid's lists
    float dx, dy;
    float *coords, *normals, *colors, *texcoords;
    ztGeoState *gstate;
};

struct TileStats {
    unsigned long groups, geodes, gsets, tris, verts;
};

template <class T> T *block(size_t n)
{
    return (T *)ztMalloc((unsigned int)(n > 0 ? n * sizeof(T) : 1), ztGetSharedArena());
}

// The values of one kind for a strip: the grid's list through the
// indices, or, on a grid too large for them, a list of its own.
void bind(ztGeoSet *g, int attr, int width, float *grid, const int *posts, int n,
          unsigned short *index)
{
    if (index != NULL) {
        ztGSetAttr(g, attr, ZTGS_PER_VERTEX, grid, index);
        return;
    }
    float *own = block<float>((size_t)n * width);
    for (int i = 0; i < n; i++)
        memcpy(own + (size_t)i * width, grid + (size_t)posts[i] * width, width * sizeof(float));
    ztGSetAttr(g, attr, ZTGS_PER_VERTEX, own, NULL);
}

// A strip through the posts, as one geoset.
ztGeoSet *strip(const Tile &t, const int *posts, int n, bool indexed)
{
    ztGeoSet *g = ztNewGSet(ztGetSharedArena());
    int *lengths = block<int>(1);
    lengths[0] = n;
    ztGSetPrimType(g, ZTGS_TRISTRIPS);
    ztGSetNumPrims(g, 1);
    ztGSetPrimLengths(g, lengths);
    unsigned short *index = NULL;
    if (indexed) {
        index = block<unsigned short>((size_t)n);
        for (int i = 0; i < n; i++)
            index[i] = (unsigned short)posts[i];
    }
    bind(g, ZTGS_COORD3, 3, t.coords, posts, n, index);
    if (settings.colors)
        bind(g, ZTGS_COLOR4, 4, t.colors, posts, n, index);
    if (settings.normals)
        bind(g, ZTGS_NORMAL3, 3, t.normals, posts, n, index);
    bind(g, ZTGS_TEXCOORD2, 2, t.texcoords, posts, n, index);
    ztGSetGState(g, t.gstate);
    return g;
}

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

ztNode *makeTileStep(const Tile &t, int x0, int y0, int x1, int y1, TileStats &s)
{
    const int w = x1 - x0, h = y1 - y0, limit = t.cellSize * t.branch;
    if (w <= limit && h <= limit) {
        ztGeode *geode = ztNewGeode();
        s.geodes++;
        const bool alongY = w <= h;
        const int strips = alongY ? w : h, length = 2 * (alongY ? h : w) + 2;
        int *posts = new int[(size_t)length];
        for (int k = 0; k < strips; k++) {
            for (int m = 0; m <= (alongY ? h : w); m++) {
                if (alongY) {
                    posts[2 * m] = (y0 + m) * t.nx + x0 + k;
                    posts[2 * m + 1] = (y0 + m) * t.nx + x0 + k + 1;
                } else {
                    posts[2 * m] = (y0 + k + 1) * t.nx + x0 + m;
                    posts[2 * m + 1] = (y0 + k) * t.nx + x0 + m;
                }
            }
            ztAddGSet(geode, strip(t, posts, length, t.indexed));
            s.gsets++;
            s.tris += (unsigned long)length - 2;
            s.verts += (unsigned long)length;
        }
        delete[] posts;
        return (ztNode *)geode;
    }
    ztGroup *group = ztNewGroup();
    s.groups++;
    const int cellsX = ceilDiv(w, t.cellSize), cellsY = ceilDiv(h, t.cellSize);
    const int nX = std::min(t.branch, ceilDiv(cellsX, t.branch));
    const int nY = std::min(t.branch, ceilDiv(cellsY, t.branch));
    const int sx = ceilDiv(cellsX, nX) * t.cellSize, sy = ceilDiv(cellsY, nY) * t.cellSize;
    for (int y = y0; y < y1; y += sy)
        for (int x = x0; x < x1; x += sx)
            ztAddChild(group, makeTileStep(t, x, y, std::min(x1, x + sx), std::min(y1, y + sy), s));
    return (ztNode *)group;
}

ztNode *makeTile(const Tile &t, int x0, int y0, int x1, int y1)
{
    TileStats s = {0, 0, 0, 0, 0};
    ztNode *root = makeTileStep(t, x0, y0, x1, y1, s);
    fprintf(stderr, "tile statistics:\n");
    fprintf(stderr, "%8lu groups\n", s.groups);
    fprintf(stderr, "%8lu geodes\n", s.geodes);
    fprintf(stderr, "%8lu geosets\n", s.gsets);
    fprintf(stderr, "%8lu triangles\n", s.tris);
    fprintf(stderr, "%8lu vertices\n", s.verts);
    fprintf(stderr, "%6.2f tris/geoset", s.gsets ? (double)s.tris / (double)s.gsets : 0.0);
    return root;
}

float flush(float v) { return fabsf(v) < 0.0001f ? 0.0f : v; }

ztGeoState *gridState(const char *texPath)
{
    ztTexture *tex = ztNewTex(ztGetSharedArena());
    if (!ztLoadTexFile(tex, texPath))
        printf("error: unable to load texture \"%s\"\n", texPath);
    ztTexEnv *tenv = ztNewTEnv(ztGetSharedArena());
    ztTEnvMode(tenv, GL_MODULATE);
    ztMaterial *mtl = ztNewMtl(ztGetSharedArena());
    ztMtlColor(mtl, ZTMTL_AMBIENT, 0.2f, 0.2f, 0.2f);
    ztMtlColor(mtl, ZTMTL_DIFFUSE, 0.8f, 0.8f, 0.8f);
    ztMtlColorMode(mtl, ZTMTL_FRONT, ZTMTL_CMODE_AMBIENT_AND_DIFFUSE);
    ztGeoState *gs = ztNewGState(ztGetSharedArena());
    ztGStateAttr(gs, ZTSTATE_TEXTURE, tex);
    ztGStateAttr(gs, ZTSTATE_TEXENV, tenv);
    ztGStateAttr(gs, ZTSTATE_FRONTMTL, mtl);
    ztGStateMode(gs, ZTSTATE_ENLIGHTING, settings.normals ? 1 : 0);
    return gs;
}

// The header's promises against the file: false after a class-5
// Warning.
bool headerFits(const ztplugin::CheckedReader &in, int32_t nx, int32_t ny, int32_t posts,
                int rows)
{
    const char *why = NULL;
    if (nx < 2 || ny < 2)
        why = "a grid needs at least 2 x 2 posts";
    else if ((long long)nx * rows > posts)
        why = "its rows need more posts than it holds";
    if (why != NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: %d x %d posts, %d given: %s", kEntry,
                 in.name, (int)nx, (int)ny, (int)posts, why);
    return why == NULL;
}

} // namespace

extern "C" void ztdInitConverter_post(void) {}

extern "C" void ztdConverterMode_post(int mode, int value)
{
    int *slot[] = {&settings.colors, &settings.normals, &settings.cellSize, &settings.branch};
    if (mode < 0 || mode > 3) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztdConverterMode_post: Unknown mode %d", mode);
        return;
    }
    // A tile of fewer than one post per cell, or groups of no children,
    // would never be split.
    if (mode >= 2 && value < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztdConverterMode_post: mode %d needs a value of at least 1, not %d", mode, value);
        return;
    }
    *slot[mode] = value;
}

extern "C" int ztdGetConverterMode_post(int mode)
{
    const int values[] = {settings.colors, settings.normals, settings.cellSize, settings.branch};
    if (mode < 0 || mode > 3) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztdGetConverterMode_post: Unknown mode %d", mode);
        return -1;
    }
    return values[mode];
}

extern "C" void ztdConverterAttr_post(int which, void *name)
{
    if (which != 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztdConverterAttr_post: Unknown which %d", which);
        return;
    }
    if (name == NULL)
        return;
    const size_t length = strlen((const char *)name);
    if (length >= (size_t)kNameRoom) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztdConverterAttr_post: texture name of %zu characters is longer than %d", length,
                 kNameRoom - 1);
        return;
    }
    memcpy(settings.texFile, name, length + 1);
}

extern "C" void *ztdGetConverterAttr_post(int which)
{
    if (which != 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztdGetConverterAttr_post: Unknown attr %d", which);
        return NULL;
    }
    return settings.texFile;
}

extern "C" ztNode *ztdLoadFile_post(const char *fileName)
{
    if (!ztplugin::begin(kEntry) || fileName == NULL)
        return NULL;
    char path[ZT_FILEPATH_MAX + 2], texPath[ZT_FILEPATH_MAX + 2];
    if (ztFindFile(fileName, path, R_OK) != 1) {
        fprintf(stderr, "WARNING: unable to find post file \"%s\"\n", fileName);
        return NULL;
    }
    FILE *f = fopen(path, "r");
    if (f == NULL) {
        fprintf(stderr, "ERROR: error opening post file \"%s\"\n", path);
        return NULL;
    }
    if (ztFindFile(settings.texFile, texPath, R_OK) != 1) {
        fprintf(stderr, "WARNING: unable to find texture file \"%s\"\n", settings.texFile);
        fclose(f);
        return NULL;
    }
    ztplugin::CheckedReader in{kEntry, fileName, f};
    int32_t head[5] = {0, 0, 0, 0, 0};
    if (!in.read(head, 4, 5, "header")) {
        fclose(f);
        return NULL;
    }
    const int32_t nx = head[0], ny = head[1], numPosts = head[3];
    const float size = ztplugin::asFloat((uint32_t)head[2]);
    printf("nx=%d ny=%d nx*ny=%lld, numPosts=%d\n", (int)nx - 1, (int)ny - 1,
           (long long)(nx - 1LL) * (ny - 1LL), (int)numPosts);
    const int rows = (int)std::min<long long>(kMaxCountY, ny - 1LL) + 1;
    if (!headerFits(in, nx, ny, numPosts, rows) || !in.fits(numPosts, 48, "post count")) {
        fclose(f);
        return NULL;
    }
    Tile t;
    t.cellSize = settings.cellSize;
    t.branch = settings.branch;
    t.nx = nx;
    t.indexed = (long long)nx * rows <= kIndexedPosts;
    t.dx = size / (float)(nx - 1);
    t.dy = size / (float)(ny - 1);
    const size_t n = (size_t)numPosts;
    t.coords = block<float>(3 * n);
    t.normals = block<float>(3 * n);
    t.colors = block<float>(4 * n);
    t.texcoords = block<float>(2 * n);
    const float *arrays[] = {t.coords, t.normals, t.colors, t.texcoords};
    if (!t.coords || !t.normals || !t.colors || !t.texcoords) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: cannot allocate %d posts", kEntry,
                 (int)numPosts);
        in.failed = true;
    }
    in.read(t.coords, 4, 3 * n, "positions");
    in.read(t.normals, 4, 3 * n, "normals");
    in.read(t.colors, 4, 4 * n, "colours");
    in.read(t.texcoords, 4, 2 * n, "texture coordinates");
    fclose(f);
    // The lists are memory blocks the geosets will hold; until then the
    // loader holds them.
    for (const float *a : arrays)
        ztMemory::ref((void *)a);
    ztNode *root = NULL;
    if (!in.failed) {
        const size_t used = (size_t)nx * (size_t)rows;
        float lo = t.coords[0], hi = t.coords[0];
        for (size_t i = 0; i < used; i++)
            for (int k = 0; k < 2; k++) {
                lo = std::min(lo, t.coords[3 * i + k]);
                hi = std::max(hi, t.coords[3 * i + k]);
            }
        // A flat or unbounded extent stretches the texture once.
        const float scale = hi - lo > 0.0f && isfinite(5.0f / (hi - lo)) ? 5.0f / (hi - lo) : 1.0f;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < nx; c++) {
                const size_t i = (size_t)r * nx + c;
                float *p = t.coords + 3 * i, *nm = t.normals + 3 * i;
                p[0] = (float)c * t.dx;
                p[1] = (float)r * t.dy;
                p[2] = flush(p[2]);
                for (int k = 0; k < 3; k++)
                    nm[k] = flush(nm[k]);
                t.colors[4 * i + 3] = 1.0f;
                t.texcoords[2 * i] = p[0] * scale;
                t.texcoords[2 * i + 1] = p[1] * scale;
            }
        t.gstate = gridState(texPath);
        root = makeTile(t, 0, 0, nx - 1, rows - 1);
    }
    for (const float *a : arrays)
        ztMemory::unrefDelete((void *)a);
    return root;
}
