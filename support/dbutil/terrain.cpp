// Terrain set-up: a terrain node built over a regular grid of points, and
// clip rings on a terrain node.
//
// A grid of any size gets the levels asked for, as many as it can use:
// with L levels the base faces are square blocks of s = 2^(L-1) cells, so
// the grid is padded to the next multiple of s cells on each side with
// posts that repeat the nearest post of the grid (clamped), and L stops at
// the level whose one block covers the shorter side. The padding is thus
// less than a block on each side, and a block is no wider than twice the
// shorter side: a thin grid (a few posts wide) gets the few levels its
// width holds and many blocks along its length, and costs what a square
// grid of as many posts costs. Each block is two base
// faces, (p00, p10, p01) and (p01, p10, p11); every face of a level above
// the finest is cut in four at the posts halfway along its edges (in grid
// indices), so the faces of each level tile the padded grid as the base
// faces do at a finer spacing and the finest faces have the grid's posts
// as corners. A post is the refinement vertex of the one edge it halves
// (shared by the two faces beside that edge); its morph delta reaches that
// edge's middle.
//
// Padding: a post of the padding stands where the grid's post nearest to
// it stands, so faces beyond the grid's last column or row have no area
// at their final positions. A refinement vertex morphs towards the middle
// of its edge, and one whose edge crosses into the padding moves into the
// grid while it morphs; so does the face it is a corner of. A face whose
// corners stay on the grid's last column at every weight (each on or
// beyond that column and, when it halves an edge, that edge's ends too),
// or likewise on its last row, covers nothing of the grid, ever: it is
// marked neither drawn nor queried and gets no children, and the posts of
// the padding get vertices only where other faces need them. The finest
// faces that are drawn are the grid's cells and, along its last row and
// column, faces of no area at their final positions.
//
// Strip ids: a block's two base faces are one strip (4q, 4q + 1). The
// children of the p-th face of a level get 8p (first corner), 8p + 1
// (the centre), 8p + 2 (third corner) and 8p + 5 (second corner): the
// first, the centre and the third are one strip, each adding its third
// corner, and the second stands alone (odd). A face that is not drawn
// breaks its strip.
#include <ztdu.h>

#include <ztMemory.h>
#include <ztNotify.h>
#include <ztTerrain.h>

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// The largest grid the builder takes, and the farthest a point may lie
// from the origin (sums and products of coordinates stay finite floats).
const long long maxPoints = 1LL << 24;
const float maxCoordinate = 1e30f;

// A block of n elements for the terrain node (which frees it), or NULL
// after a resource Warning.
template <class T> T *nodeArray(long long n, const char *what)
{
    const long long bytes = n * (long long)sizeof(T);
    T *p = bytes <= 0xFFFFFFFFLL ? (T *)ztMalloc((unsigned int)bytes, NULL) : NULL;
    if (p == NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdBuildASD() cannot allocate %lld %s.", n, what);
    else
        memset((void *)p, 0, (size_t)bytes);
    return p;
}

double length(const ztVec3 &a, const ztVec3 &b)
{
    const double x = (double)a[0] - b[0], y = (double)a[1] - b[1], z = (double)a[2] - b[2];
    return sqrt(x * x + y * y + z * z);
}

// n made unit (0, 0, 1 when it is 0) into out.
void unit(const double *n, float *out)
{
    const double l = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; k++)
        out[k] = l > 0 ? (float)(n[k] / l) : k == 2 ? 1.0f : 0.0f;
}

long long ceilDiv(long long a, long long b) { return (a + b - 1) / b; }

// The levels a grid of cx x cy cells gets when `levels` are asked for:
// at least 1, at most the first whose block of 2^(L-1) cells covers the
// shorter side. (Blocks that cover the longer side would pad a thin grid
// to a square, and the faces along its edge would be refined through
// every level of that square.)
int levelsFor(int cx, int cy, int levels)
{
    const int shorter = cx < cy ? cx : cy;
    int useful = 1;
    while ((1LL << (useful - 1)) < shorter)
        useful++;
    return levels < 1 ? 1 : levels < useful ? levels : useful;
}

// Room for the faces of L levels over cx x cy cells in blocks of s, most
// often enough: each level's faces in the blocks over the grid and one
// more row and column of blocks, and, where the grid is padded, those
// beyond its last row or column that morph into it, a few for each cell
// along it and level below the first (the array grows when they are
// more).
long long faceRoom(int cx, int cy, int L, long long s)
{
    const long long along = (cx % s != 0 ? cy : 0) + (cy % s != 0 ? cx : 0);
    long long total = std::min(20, 4 * (L - 1)) * along, parents = 0;
    for (int k = 0; k < L; k++) {
        const long long h = s >> k, bx = ceilDiv(cx, s) * (s / h), by = ceilDiv(cy, s) * (s / h);
        const long long near =
            2 * std::min(ceilDiv(cx, h) + 1, bx) * std::min(ceilDiv(cy, h) + 1, by);
        total += k == 0 ? near : 4 * parents;
        parents = near;
    }
    return total;
}

// Whether a post stays on the grid's last column (1) or last row (2) at
// every morph weight.
const unsigned char onLastColumn = 1, onLastRow = 2;

struct Builder {
    int nx, ny;        // the grid's posts
    long long real;    // nx * ny: the grid's posts are vertices 0 .. real - 1
    int padX;          // posts along a row of the padded grid
    ztTerrainFace *faces = NULL;
    long long numFaces = 0, room = 0;
    bool failed = false;
    // Per vertex: where it stays (onLastColumn, onLastRow).
    std::vector<unsigned char> stays;
    // The posts of the padding that have vertices, in id order from
    // `real`, and the id of each by its place in the padded grid.
    std::vector<std::pair<int, int>> extra;
    std::unordered_map<long long, int> extraId;

    // Where a post at (i, j) stays when it halves no edge.
    unsigned char beyond(int i, int j) const
    {
        return (i >= nx - 1 ? onLastColumn : 0) | (j >= ny - 1 ? onLastRow : 0);
    }

    void start()
    {
        stays.resize((size_t)real);
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++)
                stays[(size_t)j * nx + i] = beyond(i, j);
    }

    // The vertex of post (i, j) of the padded grid.
    int vertex(int i, int j)
    {
        if (i < nx && j < ny)
            return j * nx + i;
        const long long key = (long long)j * padX + i;
        auto found = extraId.find(key);
        if (found != extraId.end())
            return found->second;
        const int id = (int)(real + (long long)extra.size());
        extra.emplace_back(i, j);
        extraId.emplace(key, id);
        stays.push_back(beyond(i, j));
        return id;
    }

    // The post of a vertex in the padded grid.
    void post(int v, int &i, int &j) const
    {
        if (v < real) {
            i = v % nx;
            j = v / nx;
        } else {
            i = extra[(size_t)(v - real)].first;
            j = extra[(size_t)(v - real)].second;
        }
    }

    // The grid's post a vertex stands on (padding repeats the nearest).
    long long clamped(int v) const
    {
        int i, j;
        post(v, i, j);
        return (long long)(j < ny ? j : ny - 1) * nx + (i < nx ? i : nx - 1);
    }

    // A new face; one whose corners all stay on the last column, or all on
    // the last row, is neither drawn nor queried. -1 when no room can be
    // had.
    int face(int level, int tsid, int a, int b, int c)
    {
        if (numFaces == room) {
            const long long more = room + room / 2 + 1024;
            void *grown = more * (long long)sizeof(ztTerrainFace) <= ZT_MEMORY_MAX_SIZE
                              ? ztRealloc(faces, (unsigned int)(more * sizeof(ztTerrainFace)))
                              : NULL;
            if (grown == NULL) {
                failed = true;
                return -1;
            }
            faces = (ztTerrainFace *)grown;
            room = more;
        }
        ztTerrainFace &f = faces[numFaces];
        memset((void *)&f, 0, sizeof f);
        f.level = level;
        f.tsid = tsid;
        const int corners[3] = {a, b, c};
        for (int k = 0; k < 3; k++) {
            f.vert[k] = f.cornerAttr[k] = corners[k];
            f.ref[k] = f.refAttr[k] = -1;
        }
        for (int &c : f.child)
            c = -1;
        if (stays[(size_t)a] & stays[(size_t)b] & stays[(size_t)c])
            f.m = ZTASD_FACE_NODRAW | ZTASD_FACE_NOQUERY;
        return (int)numFaces++;
    }

    // The post halving the edge between two corners (in indices): it stays
    // on the last column or row when both ends lie on or beyond it.
    int middle(int a, int b)
    {
        int ia, ja, ib, jb;
        post(a, ia, ja);
        post(b, ib, jb);
        const int m = vertex((ia + ib) / 2, (ja + jb) / 2);
        stays[(size_t)m] = beyond(ia, ja) & beyond(ib, jb);
        return m;
    }
};

// The normal of each post of the grid from its neighbours, into the first
// three floats of its six-float record.
void gridNormals(int nx, int ny, const ztVec3 *p, float *records)
{
    auto at = [nx](int i, int j) { return (long long)j * nx + i; };
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            const ztVec3 &e0 = p[at(i > 0 ? i - 1 : i, j)];
            const ztVec3 &e1 = p[at(i + 1 < nx ? i + 1 : i, j)];
            const ztVec3 &n0 = p[at(i, j > 0 ? j - 1 : j)];
            const ztVec3 &n1 = p[at(i, j + 1 < ny ? j + 1 : j)];
            const double u[3] = {(double)e1[0] - e0[0], (double)e1[1] - e0[1],
                                 (double)e1[2] - e0[2]};
            const double v[3] = {(double)n1[0] - n0[0], (double)n1[1] - n0[1],
                                 (double)n1[2] - n0[2]};
            const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]};
            unit(n, records + 6 * at(i, j));
        }
}

} // namespace

extern "C" ztASD *ztdBuildASD(int nx, int ny, const ztVec3 *points, int, int levels, int, int,
                              int, int, int)
{
    if (nx < 2 || ny < 2 || points == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztdBuildASD() needs a grid of at least 2 x 2 points, not %d x %d.", nx, ny);
        return NULL;
    }
    const long long count = (long long)nx * ny;
    if (count > maxPoints) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztdBuildASD() the grid of %d x %d points is larger than %lld points.", nx, ny,
                 maxPoints);
        return NULL;
    }
    for (long long v = 0; v < count; v++)
        for (int k = 0; k < 3; k++)
            if (!(fabsf(points[v][k]) <= maxCoordinate)) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                         "ztdBuildASD() point %lld of the grid is not a finite point within "
                         "1e30 of the origin.",
                         v);
                return NULL;
            }
    if (levels > ZTASD_MAX_LODS)
        levels = ZTASD_MAX_LODS;
    const int cx = nx - 1, cy = ny - 1;
    const int L = levelsFor(cx, cy, levels);
    const int s = 1 << (L - 1);
    const int qx = (int)ceilDiv(cx, s), qy = (int)ceilDiv(cy, s);

    Builder b;
    b.nx = nx;
    b.ny = ny;
    b.real = count;
    b.padX = qx * s + 1;
    b.room = faceRoom(cx, cy, L, s);
    b.faces = nodeArray<ztTerrainFace>(b.room, "faces");
    if (b.faces == NULL)
        return NULL;
    b.start();

    std::vector<int> level, next;
    level.reserve((size_t)2 * qx * qy);
    for (int j = 0; j < qy; j++)
        for (int i = 0; i < qx; i++) {
            const int q = j * qx + i;
            const int p00 = b.vertex(i * s, j * s), p10 = b.vertex((i + 1) * s, j * s),
                      p01 = b.vertex(i * s, (j + 1) * s),
                      p11 = b.vertex((i + 1) * s, (j + 1) * s);
            level.push_back(b.face(0, 4 * q, p00, p10, p01));
            level.push_back(b.face(0, 4 * q + 1, p01, p10, p11));
        }
    const int baseFaces = (int)b.numFaces;
    for (int k = 1; k < L && !b.failed; k++) {
        next.clear();
        for (size_t p = 0; p < level.size() && !b.failed; p++) {
            const int f = level[p];
            if (f < 0 || (b.faces[f].m & ZTASD_FACE_NODRAW))
                continue;
            const int a = b.faces[f].vert[0], c1 = b.faces[f].vert[1], c2 = b.faces[f].vert[2];
            const int m[3] = {b.middle(a, c1), b.middle(c1, c2), b.middle(c2, a)};
            const int t = 8 * (int)p;
            const int kids[4] = {b.face(k, t, a, m[0], m[2]), b.face(k, t + 5, m[0], c1, m[1]),
                                 b.face(k, t + 2, m[2], m[1], c2),
                                 b.face(k, t + 1, m[2], m[0], m[1])};
            // (The faces array may have moved.)
            for (int i = 0; i < 4; i++) {
                b.faces[f].child[i] = kids[i];
                next.push_back(kids[i]);
            }
            for (int i = 0; i < 3; i++)
                b.faces[f].ref[i] = b.faces[f].refAttr[i] = m[i];
        }
        level.swap(next);
    }
    std::vector<int>().swap(level);
    std::vector<int>().swap(next);
    if (b.failed) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztdBuildASD() cannot allocate %lld faces.",
                 b.room + b.room / 2 + 1024);
        ztFree(b.faces);
        return NULL;
    }
    std::vector<unsigned char>().swap(b.stays);
    if (b.numFaces < b.room) {
        if (void *fit = ztRealloc(b.faces, (unsigned int)(b.numFaces * sizeof(ztTerrainFace))))
            b.faces = (ztTerrainFace *)fit;
    }

    // The vertices: the grid's posts, then the padding's that faces use,
    // each where the post it repeats stands, with its normal.
    const long long numVerts = count + (long long)b.extra.size();
    ztTerrainVert *verts = nodeArray<ztTerrainVert>(numVerts, "vertices");
    float *records = nodeArray<float>(6 * numVerts, "normals");
    ztTerrainLODRange *lods = nodeArray<ztTerrainLODRange>(L, "LOD ranges");
    if (verts == NULL || records == NULL || lods == NULL) {
        ztFree(b.faces);
        ztFree(verts);
        ztFree(records);
        ztFree(lods);
        return NULL;
    }
    gridNormals(nx, ny, points, records);
    for (long long v = 0; v < numVerts; v++) {
        const long long on = v < count ? v : b.clamped((int)v);
        verts[v].v0 = points[on];
        verts[v].nbr[0] = verts[v].nbr[1] = -1;
        if (v >= count)
            memcpy(records + 6 * v, records + 6 * on, 3 * sizeof(float));
    }
    // Each refinement vertex's delta and its normal's delta reach the
    // middle of the edge it halves (the two faces beside the edge agree).
    for (long long f = 0; f < b.numFaces; f++) {
        const ztTerrainFace &face = b.faces[f];
        if (face.child[0] == -1)
            continue;
        for (int e = 0; e < 3; e++) {
            const int r = face.ref[e], a = face.vert[e], c = face.vert[(e + 1) % 3];
            for (int k = 0; k < 3; k++)
                verts[r].vd[k] = 0.5f * (verts[a].v0[k] + verts[c].v0[k]) - verts[r].v0[k];
            double sum[3];
            float coarse[3];
            for (int k = 0; k < 3; k++)
                sum[k] = (double)records[6 * a + k] + records[6 * c + k];
            unit(sum, coarse);
            for (int k = 0; k < 3; k++)
                records[6 * r + 3 + k] = coarse[k] - records[6 * r + k];
        }
    }

    // Ranges from the mean spacing of the grid: a level refines within 16
    // of its faces' sides of the eye and morphs over the last quarter.
    double spacing = 0;
    for (int i = 0; i + 1 < nx; i++)
        spacing += length(points[i], points[i + 1]);
    for (int j = 0; j + 1 < ny; j++)
        spacing += length(points[(long long)j * nx], points[(long long)(j + 1) * nx]);
    spacing /= nx - 1 + ny - 1;
    if (!(spacing > 0))
        spacing = 1;
    for (int k = 0; k < L; k++) {
        lods[k].range = (float)fmin(32.0 * spacing * (double)s / (double)(1 << k), FLT_MAX);
        lods[k].morph = 0.25f * lods[k].range;
    }

    ztASD *asd = ztNewASD();
    ztASDAttr(asd, ZTASD_ATTR_LOD_RANGES, 0, L, lods);
    ztFree(lods); // the ranges are copied
    ztASDAttr(asd, ZTASD_ATTR_PER_VERTEX, ZTASD_NORMALS, (int)numVerts, records);
    ztASDAttr(asd, ZTASD_ATTR_VERTICES, 0, (int)numVerts, verts);
    ztASDAttr(asd, ZTASD_ATTR_FACES, 0, (int)b.numFaces, b.faces);
    ztASDNumBaseFaces(asd, baseFaces);
    ztASDMorphAttrs(asd, ZTASD_NORMALS);
    ztASDConfig(asd);
    return asd;
}

extern "C" void ztdASDClipring(ztASD *asd, int n)
{
    if (asd == NULL || n == 0)
        return;
    ztASDEnableClipRings(asd);
    if (n > 0)
        ztASDNumClipRings(asd, n < ZTASD_MAX_LODS ? n : ZTASD_MAX_LODS);
}
