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
#include <ztBuffer.h>

#include "common/plugin.h"
#include "support/dbutil/openfile.h"

#include <GL/gl.h>

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Turns a binary height grid into a scene graph. loadPost() finds the file and the texture, checks
// the header, reads four lists (positions, normals, colours, texture coordinates) and rewrites
// them in place; makeTileStep() then splits the grid by recursion into groups until a piece is
// small enough for one geode of strips. Tile carries the lists and the split settings down the
// recursion, and TileStats brings the counts back. The converter functions change file-wide
// settings, so they must be called before the load they are meant for.
const char *const kEntry = "ztdLoadFile_post";
const int kMaxCountY = 32768;
const int kNameRoom = 256;
// Grids of more posts than a 16-bit index reaches give every strip its
// own vertex lists.
const long long kIndexedPosts = 65536;

// The four numbers are modes 0 to 3 of ztdConverterMode_post(), in this order. Cell size and
// branch are copied into Tile at the start of a load, while colors and normals are read directly
// as strips are built.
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
    unsigned long lost; // strips whose lists could not be made
};

// The values of one kind for a strip: the grid's list through the
// indices, or, on a grid too large for them, a list of its own; false
// when that list cannot be made.
bool bind(ztGeoSet *g, int attr, int width, float *grid, const int *posts, int n,
          unsigned short *index)
{
    if (index != NULL) {
        ztGSetAttr(g, attr, ZTGS_PER_VERTEX, grid, index);
        return true;
    }
    // Without indices the values must lie in strip order: 14 posts of width 3 make a list of 42
    // floats, and posts shared with a neighbouring strip are stored again.
    float *own = ztplugin::sharedArray<float>((size_t)n * width);
    if (own == NULL)
        return false;
    for (int i = 0; i < n; i++)
        memcpy(own + (size_t)i * width, grid + (size_t)posts[i] * width, width * sizeof(float));
    ztGSetAttr(g, attr, ZTGS_PER_VERTEX, own, NULL);
    return true;
}

// A strip through the posts, as one geoset; NULL when its lists cannot
// be made.
ztGeoSet *strip(const Tile &t, const int *posts, int n)
{
    ztGeoSet *g = ztNewGSet(ztGetSharedArena());
    int *lengths = ztplugin::sharedArray<int>(1);
    unsigned short *index = t.indexed ? ztplugin::sharedArray<unsigned short>((size_t)n) : NULL;
    if (g == NULL || lengths == NULL || (t.indexed && index == NULL)) {
        if (g != NULL)
            ztDelete(g);
        ztFree(lengths);
        ztFree(index);
        return NULL;
    }
    lengths[0] = n;
    ztGSetPrimType(g, ZTGS_TRISTRIPS);
    ztGSetNumPrims(g, 1);
    ztGSetPrimLengths(g, lengths);
    for (int i = 0; index != NULL && i < n; i++)
        index[i] = (unsigned short)posts[i];
    ztGSetGState(g, t.gstate);
    // Only lists of their own can fail; the set releases those it holds.
    if (!bind(g, ZTGS_COORD3, 3, t.coords, posts, n, index) ||
        (settings.colors && !bind(g, ZTGS_COLOR4, 4, t.colors, posts, n, index)) ||
        (settings.normals && !bind(g, ZTGS_NORMAL3, 3, t.normals, posts, n, index)) ||
        !bind(g, ZTGS_TEXCOORD2, 2, t.texcoords, posts, n, index)) {
        ztDelete(g);
        return NULL;
    }
    return g;
}

// Rounds up, for a of 0 or more and b above 0: 7 by 2 gives 4.
long long ceilDiv(long long a, long long b) { return (a + b - 1) / b; }

// The bounds are post numbers and both ends are included, so w and h count the steps between
// posts. Neighbouring pieces share the posts on their common edge, which leaves no gap between
// them.
ztNode *makeTileStep(const Tile &t, int x0, int y0, int x1, int y1, TileStats &s)
{
    // Settings up to INT_MAX: sizes in 64 bits.
    const int w = x1 - x0, h = y1 - y0;
    const long long limit = (long long)t.cellSize * t.branch;
    if (w <= limit && h <= limit) {
        ztGeode *geode = ztNewGeode();
        s.geodes++;
        // Strips run along the longer side, which gives fewer, longer ones: a piece of 2 by 6
        // steps becomes 2 strips of 14 vertices, 12 triangles each.
        const bool alongY = w <= h;
        const int strips = alongY ? w : h, length = 2 * (alongY ? h : w) + 2;
        int *posts = new int[(size_t)length];
        for (int k = 0; k < strips; k++) {
            for (int m = 0; m <= (alongY ? h : w); m++) {
                if (alongY) {
                    posts[2 * m] = (y0 + m) * t.nx + x0 + k;
                    posts[2 * m + 1] = (y0 + m) * t.nx + x0 + k + 1;
                } else {
                    // The higher row comes first here, and the lower column first above, so both
                    // cases wind counterclockwise seen from +z: (0,1), (0,0), (1,1) here against
                    // (0,0), (1,0), (0,1) there.
                    posts[2 * m] = (y0 + k + 1) * t.nx + x0 + m;
                    posts[2 * m + 1] = (y0 + k) * t.nx + x0 + m;
                }
            }
            ztGeoSet *g = strip(t, posts, length);
            if (g == NULL) {
                s.lost++;
                continue;
            }
            ztAddGSet(geode, g);
            s.gsets++;
            s.tris += (unsigned long)length - 2;
            s.verts += (unsigned long)length;
        }
        delete[] posts;
        return (ztNode *)geode;
    }
    ztGroup *group = ztNewGroup();
    s.groups++;
    // Sizes are worked out in whole cells, so pieces start on multiples of cellSize. With cellSize
    // 2 and branch 3, a width of 20 is 10 cells, nX is min(3, 4) = 3 and sx is 4 * 2 = 8: children
    // of 8, 8 and 4. A width of 8 exceeds the limit of 6 and is split again into 4 and 4.
    const long long cellsX = ceilDiv(w, t.cellSize), cellsY = ceilDiv(h, t.cellSize);
    const long long nX = std::min<long long>(t.branch, ceilDiv(cellsX, t.branch));
    const long long nY = std::min<long long>(t.branch, ceilDiv(cellsY, t.branch));
    const long long sx = ceilDiv(cellsX, nX) * t.cellSize, sy = ceilDiv(cellsY, nY) * t.cellSize;
    for (long long y = y0; y < y1; y += sy)
        for (long long x = x0; x < x1; x += sx)
            ztAddChild(group, makeTileStep(t, (int)x, (int)y, (int)std::min<long long>(x1, x + sx),
                                           (int)std::min<long long>(y1, y + sy), s));
    return (ztNode *)group;
}

ztNode *makeTile(const Tile &t, int x0, int y0, int x1, int y1)
{
    TileStats s = {0, 0, 0, 0, 0, 0};
    ztNode *root = makeTileStep(t, x0, y0, x1, y1, s);
    if (s.lost > 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: %lu strips left out: no memory for their lists",
                 kEntry, s.lost);
    fprintf(stderr, "tile statistics:\n");
    fprintf(stderr, "%8lu groups\n", s.groups);
    fprintf(stderr, "%8lu geodes\n", s.geodes);
    fprintf(stderr, "%8lu geosets\n", s.gsets);
    fprintf(stderr, "%8lu triangles\n", s.tris);
    fprintf(stderr, "%8lu vertices\n", s.verts);
    fprintf(stderr, "%6.2f tris/geoset", s.gsets ? (double)s.tris / (double)s.gsets : 0.0);
    return root;
}

// Values within 0.0001 of zero become exactly 0, a negative zero included.
float flush(float v) { return fabsf(v) < 0.0001f ? 0.0f : v; }

ztGeoState *gridState(const char *texPath)
{
    ztTexture *tex = ztNewTex(ztGetSharedArena());
    // A texture that cannot be loaded is only reported: the state is still built and the load goes
    // on.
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
    // strip() binds normals under the same setting, so lighting is on just when the strips have
    // them.
    ztGStateMode(gs, ZTSTATE_ENLIGHTING, settings.normals ? 1 : 0);
    return gs;
}

// The header's promises against the file, each count range-checked
// before any arithmetic on it: the rows used (at most MaxCountY + 1), or
// 0 after a class-5 Warning.
int rowsUsed(const ztplugin::CheckedReader &in, int32_t nx, int32_t ny, int32_t posts)
{
    const char *why = NULL;
    int rows = 0;
    // rows is set inside the second test, which runs only when nx and ny are at least 2. For ny =
    // 40000 it is min(32768, 39999) + 1 = 32769, and the product is taken in 64 bits.
    if (nx < 2 || ny < 2)
        why = "a grid needs at least 2 x 2 posts";
    else if ((long long)nx * (rows = std::min(kMaxCountY, ny - 1) + 1) > posts)
        why = "its rows need more posts than it holds";
    if (why != NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: %d x %d posts, %d given: %s", kEntry,
                 in.name, (int)nx, (int)ny, (int)posts, why);
    return why == NULL ? rows : 0;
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
    // A cell of no posts divides by zero; a group of one child per axis
    // is its own child, and the split would never end.
    const int least = mode == 2 ? 1 : mode == 3 ? 2 : INT_MIN;
    // INT_MIN lets any value through for modes 0 and 1; a refused value leaves the setting as it
    // was.
    if (value < least) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztdConverterMode_post: mode %d needs a value of at least %d, not %d", mode, least,
                 value);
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
    // The room includes the terminating null, so 255 characters is the longest name; a longer one
    // is refused whole, not cut.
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
    // The caller gets the settings buffer itself, so the text changes with a later
    // ztdConverterAttr_post().
    return settings.texFile;
}

static ztNode *loadPost(const char *fileName)
{
    if (!ztplugin::begin(kEntry) || fileName == NULL)
        return NULL;
    char texPath[ZT_FILEPATH_MAX + 2];
    std::string path;
    FILE *f = ztdu::openOnPath(fileName, path);
    if (f == NULL) {
        if (path.empty())
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "unable to find post file \"%s\"", fileName);
        else
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "error opening post file \"%s\"",
                     path.c_str());
        return NULL;
    }
    if (ztFindFile(settings.texFile, texPath, R_OK) != 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "unable to find texture file \"%s\"",
                 settings.texFile);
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
    printf("nx=%lld ny=%lld nx*ny=%lld, numPosts=%d\n", nx - 1LL, ny - 1LL,
           (nx - 1LL) * (ny - 1LL), (int)numPosts);
    const int rows = rowsUsed(in, nx, ny, numPosts);
    // A post takes 48 bytes over the four lists: 3 + 3 + 4 + 2 floats of 4 bytes. The count is
    // checked before the allocations, which are sized by it.
    if (rows == 0 || !in.fits(numPosts, 48, "post count")) {
        fclose(f);
        return NULL;
    }
    Tile t;
    t.cellSize = settings.cellSize;
    t.branch = settings.branch;
    t.nx = nx;
    // The highest index is nx * rows - 1: 256 by 256 posts end at 65535 and still fit 16 bits.
    t.indexed = (long long)nx * rows <= kIndexedPosts;
    t.dx = size / (float)(nx - 1);
    t.dy = size / (float)(ny - 1);
    const size_t n = (size_t)numPosts;
    t.coords = ztplugin::sharedArray<float>(3 * n);
    t.normals = ztplugin::sharedArray<float>(3 * n);
    t.colors = ztplugin::sharedArray<float>(4 * n);
    t.texcoords = ztplugin::sharedArray<float>(2 * n);
    const float *arrays[] = {t.coords, t.normals, t.colors, t.texcoords};
    if (!t.coords || !t.normals || !t.colors || !t.texcoords) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: cannot allocate %d posts", kEntry,
                 (int)numPosts);
        in.failed = true;
    }
    // The lists follow each other in the file, so the order of these reads is fixed. All numPosts
    // posts are read, even those beyond the rows used, or the next list would start at the wrong
    // place.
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
        // The extent is taken from the file's x and y, so it must be found before the loop below
        // overwrites them. An extent of 100 gives a scale of 0.05, and a post at x = 50 then gets
        // a texture coordinate of 2.5.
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
                // Of the file's position only the height is kept; x and y are rebuilt from column
                // and row: with size 100 and nx 11, column 3 lies at 30.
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
    // Drops the loader's own hold. Lists that geosets index live on with them; on a grid without
    // indices the strips have copies, and the grid's lists go here.
    for (const float *a : arrays)
        ztMemory::unrefDelete((void *)a);
    return root;
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_post(const char *fileName)
{
    return ztplugin::guarded(kEntry, fileName, loadPost);
}
