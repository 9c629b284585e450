#include "bldr.h"

#include <ztMemory.h>
#include <ztNotify.h>

#include "libqv/runtime/capi.h"

#include <math.h>
#include <string.h>

#include <map>
#include <tuple>

namespace {

struct V3 {
    double x, y, z;
};

V3 v3(const ztVec3 &v) { return {v.vec[0], v.vec[1], v.vec[2]}; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double len(V3 a) { return sqrt(dot(a, a)); }

// The polygon's area-weighted normal (Newell's method).
V3 newell(const ztVec3 *p, int n)
{
    V3 s{0, 0, 0};
    for (int i = 0; i < n; i++) {
        const V3 a = v3(p[i]), b = v3(p[(i + 1) % n]);
        s.x += (a.y - b.y) * (a.z + b.z);
        s.y += (a.z - b.z) * (a.x + b.x);
        s.z += (a.x - b.x) * (a.y + b.y);
    }
    return s;
}

// Twice the signed area of triangle abc seen along the normal.
double turn(const std::vector<V3> &p, int a, int b, int c, V3 normal)
{
    return dot(cross(sub(p[b], p[a]), sub(p[c], p[a])), normal);
}

bool inside(const std::vector<V3> &p, int a, int b, int c, int q, V3 normal)
{
    return turn(p, a, b, q, normal) >= 0 && turn(p, b, c, q, normal) >= 0 &&
           turn(p, c, a, q, normal) >= 0;
}

// Triangles of the polygon p (counter-clockwise about normal) as vertex
// triples; sets concave when the polygon is.
std::vector<int> triangulate(const std::vector<V3> &p, V3 normal, bool &concave)
{
    const int n = (int)p.size();
    std::vector<int> tris;
    concave = false;
    for (int i = 0; i < n && !concave; i++)
        if (turn(p, (i + n - 1) % n, i, (i + 1) % n, normal) < 0)
            concave = true;
    // Ear clipping costs the cube of the corners: a concave polygon of
    // more corners than a model ever gives one goes as a fan.
    const int maxClipped = 1024;
    if (!concave || n > maxClipped) {
        if (concave)
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE,
                     "  concave polygon of %d vertices drawn as a fan", n);
        for (int k = 1; k + 1 < n; k++)
            tris.insert(tris.end(), {0, k, k + 1});
        return tris;
    }
    // Ear clipping: a convex corner whose triangle holds no other corner.
    std::vector<int> idx(n);
    for (int i = 0; i < n; i++)
        idx[i] = i;
    int guard = 0;
    while (idx.size() > 3 && guard < 2 * n * n) {
        const int m = (int)idx.size();
        bool clipped = false;
        for (int i = 0; i < m; i++, guard++) {
            const int a = idx[(i + m - 1) % m], b = idx[i], c = idx[(i + 1) % m];
            if (turn(p, a, b, c, normal) <= 0)
                continue;
            bool ear = true;
            for (int j = 0; j < m && ear; j++) {
                const int q = idx[j];
                if (q != a && q != b && q != c && inside(p, a, b, c, q, normal))
                    ear = false;
            }
            if (!ear)
                continue;
            tris.insert(tris.end(), {a, b, c});
            idx.erase(idx.begin() + i);
            clipped = true;
            break;
        }
        if (!clipped) // self-crossing: what is left goes as a fan
            break;
    }
    for (size_t k = 1; k + 1 < idx.size(); k++)
        tris.insert(tris.end(), {idx[0], idx[k], idx[k + 1]});
    return tris;
}

ztVec3 toVec3(V3 v)
{
    ztVec3 r;
    r.vec[0] = (float)v.x;
    r.vec[1] = (float)v.y;
    r.vec[2] = (float)v.z;
    return r;
}

int binding(int b) { return b == ZTD_PER_PRIM || b == ZTD_PER_VERTEX ? b : ZTD_OFF; }

} // namespace

int ztdGeoBldr::add(ztdGeom *g)
{
    const int n = g->numVerts;
    if (n <= 0 || g->coords == NULL || n > g->maxVerts)
        return 0;
    Prims out;
    out.nbind = g->norms ? binding(g->nbind) : ZTD_OFF;
    out.cbind = g->colors ? binding(g->cbind) : ZTD_OFF;
    out.tbind = g->texCoords && g->tbind == ZTD_PER_VERTEX ? ZTD_PER_VERTEX : ZTD_OFF;
    // Emits vertex i of the record, and the per-primitive elements once
    // per output primitive.
    bool reversed = false;
    auto vertex = [&](int k) {
        const int i = reversed ? n - 1 - k : k;
        out.coords.push_back(g->coords[i]);
        if (out.nbind == ZTD_PER_VERTEX)
            out.norms.push_back(g->norms[i]);
        if (out.cbind == ZTD_PER_VERTEX)
            out.colors.push_back(g->colors[i]);
        if (out.tbind == ZTD_PER_VERTEX)
            out.tex.push_back(g->texCoords[i]);
    };
    auto primitive = [&]() {
        if (out.nbind == ZTD_PER_PRIM)
            out.norms.push_back(g->norms[0]);
        if (out.cbind == ZTD_PER_PRIM)
            out.colors.push_back(g->colors[0]);
    };
    if (g->primtype == ZTD_POINTS) {
        out.type = ZTGS_POINTS;
        for (int i = 0; i < n; i++)
            vertex(i), primitive();
    } else if (g->primtype == ZTD_LINES || (g->primtype == ZTD_POLYGON && n == 2)) {
        out.type = ZTGS_LINES;
        for (int i = 0; i + 1 < n; i++)
            vertex(i), vertex(i + 1), primitive();
    } else if (g->primtype == ZTD_POLYGON) {
        out.type = ZTGS_TRIS;
        V3 normal = newell(g->coords, n);
        if (autoOrient && out.nbind != ZTD_OFF) {
            V3 given{0, 0, 0};
            for (int i = 0; i < (out.nbind == ZTD_PER_VERTEX ? n : 1); i++) {
                const V3 v = v3(g->norms[i]);
                given = {given.x + v.x, given.y + v.y, given.z + v.z};
            }
            if (dot(given, normal) < 0) {
                reversed = true;
                normal = {-normal.x, -normal.y, -normal.z};
            }
        }
        const double size = len(normal);
        if (!(size > 0.0))
            return 0; // every vertex on one line: nothing to draw
        std::vector<V3> p(n);
        for (int i = 0; i < n; i++)
            p[i] = v3(g->coords[reversed ? n - 1 - i : i]);
        bool concave = false;
        const std::vector<int> tris = triangulate(p, normal, concave);
        if (concave)
            g->flags |= ZTD_GEOM_CONCAVE;
        const bool facets = computeNormals && out.nbind == ZTD_OFF;
        if (facets)
            out.nbind = ZTD_PER_PRIM;
        // Triangles of no area are dropped (relative to the polygon's).
        const double tiny = size * 1e-7;
        for (size_t k = 0; k < tris.size(); k += 3) {
            const V3 c = cross(sub(p[tris[k + 1]], p[tris[k]]), sub(p[tris[k + 2]], p[tris[k]]));
            const double l = len(c);
            if (!(l > tiny))
                continue;
            vertex(tris[k]), vertex(tris[k + 1]), vertex(tris[k + 2]);
            if (facets) {
                out.norms.push_back(toVec3({c.x / l, c.y / l, c.z / l}));
                if (out.cbind == ZTD_PER_PRIM)
                    out.colors.push_back(g->colors[0]);
            } else {
                primitive();
            }
        }
    } else {
        return 0;
    }
    if (out.coords.empty())
        return 0;
    prims.push_back(std::move(out));
    return 1;
}

namespace {

template <class T> T *copyOut(const std::vector<T> &v)
{
    if (v.empty())
        return NULL;
    T *p = static_cast<T *>(ztMalloc((unsigned int)(v.size() * sizeof(T)), NULL));
    if (p != NULL)
        memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

int perPrim(int type) { return type == ZTGS_TRIS ? 3 : type == ZTGS_LINES ? 2 : 1; }

ztGeoSet *makeGSet(const ztdGeoBldr::Prims &p)
{
    ztGeoSet *gset = ztNewGSet(NULL);
    if (gset == NULL)
        return NULL;
    ztGSetPrimType(gset, p.type);
    ztGSetNumPrims(gset, (int)(p.coords.size() / perPrim(p.type)));
    ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, copyOut(p.coords), NULL);
    if (p.nbind != ZTD_OFF)
        ztGSetAttr(gset, ZTGS_NORMAL3, p.nbind, copyOut(p.norms), NULL);
    if (p.cbind != ZTD_OFF)
        ztGSetAttr(gset, ZTGS_COLOR4, p.cbind, copyOut(p.colors), NULL);
    if (p.tbind != ZTD_OFF)
        ztGSetAttr(gset, ZTGS_TEXCOORD2, p.tbind, copyOut(p.tex), NULL);
    return gset;
}

} // namespace

ztList *ztdGeoBldr::build()
{
    ztList *list = ztNewList(ZTLIST_ELT_SIZE, 1, NULL);
    if (list == NULL)
        return NULL;
    std::vector<Prims> sets;
    if (collapse) {
        std::map<std::tuple<int, int, int, int>, size_t> where;
        for (Prims &p : prims) {
            const auto key = std::make_tuple(p.type, p.nbind, p.cbind, p.tbind);
            auto it = where.find(key);
            if (it == where.end()) {
                where[key] = sets.size();
                sets.push_back(std::move(p));
                continue;
            }
            Prims &s = sets[it->second];
            s.coords.insert(s.coords.end(), p.coords.begin(), p.coords.end());
            s.norms.insert(s.norms.end(), p.norms.begin(), p.norms.end());
            s.colors.insert(s.colors.end(), p.colors.begin(), p.colors.end());
            s.tex.insert(s.tex.end(), p.tex.begin(), p.tex.end());
        }
    } else {
        sets = std::move(prims);
    }
    prims.clear();
    for (const Prims &p : sets)
        if (ztGeoSet *g = makeGSet(p))
            list->add(g);
    return list;
}

extern "C" ztdGeoBldr *ztdNewGeoBldr(void) { return new ztdGeoBldr; }

extern "C" void ztdDelGeoBldr(ztdGeoBldr *bldr) { delete bldr; }

static int *bldrMode(ztdGeoBldr *bldr, int mode)
{
    switch (mode) {
    case ZTD_COMPUTE_NORMALS:
        return &bldr->computeNormals;
    case ZTD_AUTO_ORIENT:
        return &bldr->autoOrient;
    case ZTD_COLLAPSE:
        return &bldr->collapse;
    default:
        return NULL;
    }
}

extern "C" void ztdGeoBldrMode(ztdGeoBldr *bldr, int mode, int value)
{
    ZT_CHECK(bldr, ztdGeoBldr);
    if (int *m = bldrMode(bldr, mode))
        *m = value;
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztdGeoBldrMode() Unknown mode %d.", mode);
}

extern "C" int ztdGetGeoBldrMode(ztdGeoBldr *bldr, int mode)
{
    ZT_CHECK(bldr, ztdGeoBldr, -1);
    int *m = bldrMode(bldr, mode);
    return m ? *m : -1;
}

extern "C" int ztdAddGeom(ztdGeoBldr *bldr, ztdGeom *geoms, int n)
{
    ZT_CHECK(bldr, ztdGeoBldr, 0);
    ZT_CHECK(geoms, ztdGeom, 0);
    int kept = 0;
    for (int i = 0; i < n; i++)
        kept += bldr->add(&geoms[i]);
    return kept;
}

extern "C" ztList *ztdBuildGSets(ztdGeoBldr *bldr)
{
    ZT_CHECK(bldr, ztdGeoBldr, NULL);
    return bldr->build();
}

static int mesherModes[4];

extern "C" void ztdMesherMode(int mode, int value)
{
    if (mode >= 0 && mode < 4)
        mesherModes[mode] = value;
}

extern "C" int ztdGetMesherMode(int mode) { return mode >= 0 && mode < 4 ? mesherModes[mode] : -1; }
