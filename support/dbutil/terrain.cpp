// Terrain set-up: a terrain node built over a regular grid of points, and
// clip rings on a terrain node.
//
// The grid is cut into square blocks of s = 2^(L-1) cells, s the largest
// power of two (with L at most the levels asked for) that divides both
// sides. Each block is two base faces, (p00, p10, p01) and (p01, p10, p11);
// every face of a level above the finest is cut in four at the grid points
// halfway along its edges (in grid indices), so the faces of each level
// tile the grid as the base faces do at a finer spacing and the finest
// faces have the grid's points as corners. A grid point is the refinement
// vertex of the one edge it halves (shared by the two faces beside that
// edge); its morph delta reaches that edge's middle.
//
// Strip ids: a block's two base faces are one strip (4q, 4q + 1). The
// children of the p-th face of a level get 8p (first corner), 8p + 1
// (the centre), 8p + 2 (third corner) and 8p + 5 (second corner): the
// first, the centre and the third are one strip, each adding its third
// corner, and the second stands alone (odd).
#include <ztdu.h>

#include <ztMemory.h>
#include <ztNotify.h>
#include <ztTerrain.h>

#include <float.h>
#include <math.h>
#include <string.h>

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

struct Builder {
    int nx, ny;
    const ztVec3 *p;
    ztTerrainVert *verts;
    ztTerrainFace *faces;
    float *records; // normal and its delta per vertex
    int numFaces = 0;

    int at(int i, int j) const { return j * nx + i; }

    int face(int level, int tsid, int a, int b, int c)
    {
        ztTerrainFace &f = faces[numFaces];
        f.level = level;
        f.tsid = tsid;
        const int corners[3] = {a, b, c};
        for (int k = 0; k < 3; k++) {
            f.vert[k] = f.cornerAttr[k] = corners[k];
            f.ref[k] = f.refAttr[k] = -1;
        }
        for (int &c : f.child)
            c = -1;
        return numFaces++;
    }

    // The grid point halfway (in indices) between two corners; its delta
    // and its normal's delta reach the edge's middle.
    int middle(int a, int b)
    {
        const int m = at((a % nx + b % nx) / 2, (a / nx + b / nx) / 2);
        for (int k = 0; k < 3; k++)
            verts[m].vd[k] = 0.5f * (verts[a].v0[k] + verts[b].v0[k]) - verts[m].v0[k];
        double sum[3];
        float coarse[3];
        for (int k = 0; k < 3; k++)
            sum[k] = (double)records[6 * a + k] + records[6 * b + k];
        unit(sum, coarse);
        for (int k = 0; k < 3; k++)
            records[6 * m + 3 + k] = coarse[k] - records[6 * m + k];
        return m;
    }

    // The normal of each point from its grid neighbours.
    void normals()
    {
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
};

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
    int L = 1;
    while (L < levels && L < 30 && (nx - 1) % (1 << L) == 0 && (ny - 1) % (1 << L) == 0)
        L++;
    const int s = 1 << (L - 1), qx = (nx - 1) / s, qy = (ny - 1) / s;
    // Every level has four times the faces of the one before.
    long long numFaces = 0;
    for (long long k = 0, n = 2LL * qx * qy; k < L; k++, n *= 4)
        numFaces += n;

    Builder b;
    b.nx = nx;
    b.ny = ny;
    b.p = points;
    b.verts = nodeArray<ztTerrainVert>(count, "vertices");
    b.faces = nodeArray<ztTerrainFace>(numFaces, "faces"); // under 2^26 for 2^24 points
    b.records = nodeArray<float>(6 * count, "normals");
    ztTerrainLODRange *lods = nodeArray<ztTerrainLODRange>(L, "LOD ranges");
    if (b.verts == NULL || b.faces == NULL || b.records == NULL || lods == NULL) {
        ztFree(b.verts);
        ztFree(b.faces);
        ztFree(b.records);
        ztFree(lods);
        return NULL;
    }
    for (long long v = 0; v < count; v++) {
        b.verts[v].v0 = points[v];
        b.verts[v].nbr[0] = b.verts[v].nbr[1] = -1;
    }
    b.normals();

    std::vector<int> level, next;
    level.reserve((size_t)2 * qx * qy);
    for (int j = 0; j < qy; j++)
        for (int i = 0; i < qx; i++) {
            const int q = j * qx + i;
            const int p00 = b.at(i * s, j * s), p10 = b.at((i + 1) * s, j * s),
                      p01 = b.at(i * s, (j + 1) * s), p11 = b.at((i + 1) * s, (j + 1) * s);
            level.push_back(b.face(0, 4 * q, p00, p10, p01));
            level.push_back(b.face(0, 4 * q + 1, p01, p10, p11));
        }
    const int baseFaces = b.numFaces;
    for (int k = 1; k < L; k++) {
        next.clear();
        for (size_t p = 0; p < level.size(); p++) {
            const int f = level[p];
            const int a = b.faces[f].vert[0], c1 = b.faces[f].vert[1], c2 = b.faces[f].vert[2];
            const int m[3] = {b.middle(a, c1), b.middle(c1, c2), b.middle(c2, a)};
            const int t = 8 * (int)p;
            const int kids[4] = {b.face(k, t, a, m[0], m[2]), b.face(k, t + 5, m[0], c1, m[1]),
                                 b.face(k, t + 2, m[2], m[1], c2),
                                 b.face(k, t + 1, m[2], m[0], m[1])};
            for (int i = 0; i < 4; i++) {
                b.faces[f].child[i] = kids[i];
                next.push_back(kids[i]);
            }
            for (int i = 0; i < 3; i++)
                b.faces[f].ref[i] = b.faces[f].refAttr[i] = m[i];
        }
        level.swap(next);
    }

    // Ranges from the mean spacing of the grid: a level refines within 16
    // of its faces' sides of the eye and morphs over the last quarter.
    double spacing = 0;
    for (int i = 0; i + 1 < nx; i++)
        spacing += length(points[i], points[i + 1]);
    for (int j = 0; j + 1 < ny; j++)
        spacing += length(points[b.at(0, j)], points[b.at(0, j + 1)]);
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
    ztASDAttr(asd, ZTASD_ATTR_PER_VERTEX, ZTASD_NORMALS, (int)count, b.records);
    ztASDAttr(asd, ZTASD_ATTR_VERTICES, 0, (int)count, b.verts);
    ztASDAttr(asd, ZTASD_ATTR_FACES, 0, b.numFaces, b.faces);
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
