#include "bldr.h"
#include "budget.h"

#include <ztMemory.h>
#include <ztNotify.h>

#include "libqv/runtime/capi.h"
#include "triangulate.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <new>
#include <tuple>

namespace {

using namespace ztdu;

V3 v3(const ztVec3 &v) { return {v.vec[0], v.vec[1], v.vec[2]}; }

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

ztVec3 toVec3(V3 v)
{
    ztVec3 r;
    r.vec[0] = (float)v.x;
    r.vec[1] = (float)v.y;
    r.vec[2] = (float)v.z;
    return r;
}

int binding(int b) { return b == ZTD_PER_PRIM || b == ZTD_PER_VERTEX ? b : ZTD_OFF; }

// The bindings a record's arrays allow.
ztdGeoBldr::Prims bindingsOf(const ztdGeom *g)
{
    ztdGeoBldr::Prims out;
    out.nbind = g->norms ? binding(g->nbind) : ZTD_OFF;
    out.cbind = g->colors ? binding(g->cbind) : ZTD_OFF;
    out.tbind = g->texCoords && g->tbind == ZTD_PER_VERTEX ? ZTD_PER_VERTEX : ZTD_OFF;
    return out;
}

// Emits vertex i of the record, and the per-primitive elements once per
// output primitive.
void emitVertex(ztdGeoBldr::Prims &out, const ztdGeom *g, int i)
{
    out.coords.push_back(g->coords[i]);
    if (out.nbind == ZTD_PER_VERTEX)
        out.norms.push_back(g->norms[i]);
    if (out.cbind == ZTD_PER_VERTEX)
        out.colors.push_back(g->colors[i]);
    if (out.tbind == ZTD_PER_VERTEX)
        out.tex.push_back(g->texCoords[i]);
}

void emitPrimitive(ztdGeoBldr::Prims &out, const ztdGeom *g)
{
    if (out.nbind == ZTD_PER_PRIM)
        out.norms.push_back(g->norms[0]);
    if (out.cbind == ZTD_PER_PRIM)
        out.colors.push_back(g->colors[0]);
}

// The polygon's normal, turned against the normals it carries when the
// builder orients polygons (reversed then says so): false when its
// corners lie on one line (the normal of no length).
bool orient(const ztdGeom *g, const ztdGeoBldr::Prims &out, bool autoOrient, V3 *normal,
            bool *reversed)
{
    const int n = g->numVerts;
    *normal = newell(g->coords, n);
    *reversed = false;
    if (autoOrient && out.nbind != ZTD_OFF) {
        V3 given{0, 0, 0};
        for (int i = 0; i < (out.nbind == ZTD_PER_VERTEX ? n : 1); i++) {
            const V3 v = v3(g->norms[i]);
            given = {given.x + v.x, given.y + v.y, given.z + v.z};
        }
        if (dot(given, *normal) < 0) {
            *reversed = true;
            *normal = {-normal->x, -normal->y, -normal->z};
        }
    }
    return len(*normal) > 0.0;
}

// How far from in line the corners of a triangle seen along the
// polygon's normal must be (its height over its longest side), as a part
// of their largest coordinate: past what double precision tells there,
// several times over (the splitter sees the corners in double precision
// across the normal, and may take those within that for turning either
// way); about a ten-millionth of a float's step there.
const double kSeen = 1.0 / 70368744177664.0; // 2^-46

// How far single precision may have moved a corner, as a part of its
// largest coordinate: two steps of a float there.
const double kRounded = 1.0 / 4194304.0; // 2^-22

// Whether the triangle abc has area, as its own sides and corners measure
// it (never beside the polygon's size): its corners are taken as in line,
// or at one place, when seen along the polygon's normal n (of unit
// length) they lie in line but for what double precision tells at their
// coordinates, and in space they lie off that line by no more than what
// single precision may have moved them by (a sliver stood on edge out of
// the polygon's plane by rounding; a face that stands out of it further
// keeps its triangles). Sets *normal to twice its area along its normal
// (as a -> b -> c winds).
bool hasArea(V3 a, V3 b, V3 c, V3 n, V3 *normal)
{
    const V3 ab = sub(b, a), ac = sub(c, a), bc = sub(c, b);
    *normal = cross(ab, ac);
    const double longest = sqrt(std::max({dot(ab, ab), dot(ac, ac), dot(bc, bc)}));
    const double most = std::max({fabs(a.x), fabs(a.y), fabs(a.z), fabs(b.x), fabs(b.y),
                                  fabs(b.z), fabs(c.x), fabs(c.y), fabs(c.z)});
    return !(fabs(dot(*normal, n)) <= kSeen * most * longest &&
             len(*normal) <= kRounded * most * longest);
}

// The triangles of a polygon of the normal given (corner triples of the
// record, wound as they are drawn) into out, with facet normals when
// `facets` (out's normals then per primitive); those whose corners are in
// line or at one place (hasArea()) are dropped, however small the others
// are beside the polygon.
void emitTriangles(ztdGeoBldr::Prims &out, const ztdGeom *g, const std::vector<int> &tris,
                   V3 normal, bool facets)
{
    out.type = ZTGS_TRIS;
    if (facets)
        out.nbind = ZTD_PER_PRIM;
    if (out.coords.empty()) {
        const size_t corners = tris.size(), faces = tris.size() / 3;
        out.coords.reserve(corners);
        out.norms.reserve(out.nbind == ZTD_PER_VERTEX ? corners
                          : out.nbind == ZTD_PER_PRIM ? faces
                                                      : 0);
        out.colors.reserve(out.cbind == ZTD_PER_VERTEX ? corners
                           : out.cbind == ZTD_PER_PRIM ? faces
                                                       : 0);
        out.tex.reserve(out.tbind == ZTD_PER_VERTEX ? corners : 0);
    }
    const double size = len(normal);
    const V3 unit = {normal.x / size, normal.y / size, normal.z / size};
    for (size_t k = 0; k < tris.size(); k += 3) {
        V3 c;
        if (!hasArea(v3(g->coords[tris[k]]), v3(g->coords[tris[k + 1]]),
                     v3(g->coords[tris[k + 2]]), unit, &c))
            continue;
        const double l = len(c);
        emitVertex(out, g, tris[k]), emitVertex(out, g, tris[k + 1]),
            emitVertex(out, g, tris[k + 2]);
        if (facets) {
            out.norms.push_back(toVec3({c.x / l, c.y / l, c.z / l}));
            if (out.cbind == ZTD_PER_PRIM)
                out.colors.push_back(g->colors[0]);
        } else {
            emitPrimitive(out, g);
        }
    }
}

} // namespace

int ztdGeoBldr::keep(Prims &out)
{
    if (out.coords.empty())
        return 0;
    // Collapsing, primitives of the bindings of those just before go
    // straight after them, as the build would put them.
    if (collapse && !prims.empty()) {
        Prims &before = prims.back();
        if (before.type == out.type && before.nbind == out.nbind && before.cbind == out.cbind &&
            before.tbind == out.tbind) {
            before.coords.insert(before.coords.end(), out.coords.begin(), out.coords.end());
            before.norms.insert(before.norms.end(), out.norms.begin(), out.norms.end());
            before.colors.insert(before.colors.end(), out.colors.begin(), out.colors.end());
            before.tex.insert(before.tex.end(), out.tex.begin(), out.tex.end());
            return 1;
        }
    }
    prims.push_back(std::move(out));
    return 1;
}

int ztdGeoBldr::add(ztdGeom *g)
{
    last.valid = false;
    const int n = g->numVerts;
    if (n <= 0 || g->coords == NULL || n > g->maxVerts)
        return 0;
    Prims out = bindingsOf(g);
    if (g->primtype == ZTD_POINTS) {
        out.type = ZTGS_POINTS;
        for (int i = 0; i < n; i++)
            emitVertex(out, g, i), emitPrimitive(out, g);
    } else if (g->primtype == ZTD_LINES || (g->primtype == ZTD_POLYGON && n == 2)) {
        out.type = ZTGS_LINES;
        for (int i = 0; i + 1 < n; i++)
            emitVertex(out, g, i), emitVertex(out, g, i + 1), emitPrimitive(out, g);
    } else if (g->primtype == ZTD_POLYGON) {
        V3 normal;
        bool reversed;
        if (!orient(g, out, autoOrient, &normal, &reversed))
            return 0; // every vertex on one line: nothing to draw
        // Split in drawing order, then named by the record's corners.
        std::vector<V3> p(n);
        for (int i = 0; i < n; i++)
            p[i] = v3(g->coords[reversed ? n - 1 - i : i]);
        bool concave = false;
        std::vector<int> tris = splitPolygon(p, normal, concave);
        if (reversed)
            for (int &t : tris)
                t = n - 1 - t;
        const bool turned = (g->flags & ZTD_GEOM_TURNED) != 0;
        if (turned)
            for (size_t k = 0; k < tris.size(); k += 3)
                std::swap(tris[k + 1], tris[k + 2]);
        if (concave)
            g->flags |= ZTD_GEOM_CONCAVE;
        emitTriangles(out, g, tris, normal, computeNormals && out.nbind == ZTD_OFF);
        last = ztdSplit{true, n, reversed != turned, concave, std::move(tris)};
    } else {
        return 0;
    }
    return keep(out);
}

int ztdGeoBldr::addCopy(ztdGeom *g, const ztdSplit &split)
{
    const int n = g->numVerts;
    if (!split.valid || g->primtype != ZTD_POLYGON || n != split.corners || g->coords == NULL ||
        n > g->maxVerts)
        return add(g);
    if (&split != &last)
        last = split;
    Prims out = bindingsOf(g);
    V3 normal;
    bool reversed;
    if (!orient(g, out, autoOrient, &normal, &reversed))
        return 0;
    // The copy's triangles wind as the first's did about its own corners,
    // turned when the one winds against its corners and the other does
    // not (facing its normals, or turned by its record).
    if (last.concave)
        g->flags |= ZTD_GEOM_CONCAVE;
    const std::vector<int> *tris = &last.tris;
    std::vector<int> turned;
    if ((reversed != ((g->flags & ZTD_GEOM_TURNED) != 0)) != last.reversed) {
        turned = last.tris;
        for (size_t k = 0; k < turned.size(); k += 3)
            std::swap(turned[k + 1], turned[k + 2]);
        tris = &turned;
    }
    // Collapsing, a copy of the bindings of the primitives just before
    // goes straight after them, as keep() would put it, without a
    // primitive of its own on the way: a face's many small copies cost
    // their triangles only.
    const bool facets = computeNormals && out.nbind == ZTD_OFF;
    if (collapse && !prims.empty()) {
        Prims &before = prims.back();
        if (before.type == ZTGS_TRIS && before.nbind == (facets ? ZTD_PER_PRIM : out.nbind) &&
            before.cbind == out.cbind && before.tbind == out.tbind) {
            const size_t had = before.coords.size();
            emitTriangles(before, g, *tris, normal, facets);
            return before.coords.size() > had ? 1 : 0;
        }
    }
    emitTriangles(out, g, *tris, normal, facets);
    return keep(out);
}

// Memory that runs out while a primitive is taken leaves it out: the
// caller hears of it, and no exception leaves the library.
static void outOfMemory(const char *entry, const char *what)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s() Out of memory: %s.", entry, what);
}

int ztdGeoBldr::takeCopy(ztdGeom *g, const ztdSplit &split, const char *entry)
{
    if (!ztdTakeLoadTriangles(ztdPrimitivesOf(g)))
        return -1;
    try {
        return addCopy(g, split);
    } catch (const std::bad_alloc &) {
        outOfMemory(entry, "the copy is left out");
        return 0;
    }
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
    ztList *list = ztNewList(ZTLIST_ELT_SIZE, 1, NULL);
    if (list == NULL)
        return NULL;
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
    for (int i = 0; i < n; i++) {
        ztdCountLoadTriangles(ztdPrimitivesOf(&geoms[i]));
        try {
            kept += bldr->add(&geoms[i]);
        } catch (const std::bad_alloc &) {
            outOfMemory("ztdAddGeom", "a primitive is left out");
        }
    }
    return kept;
}

extern "C" int ztdAddGeomCopy(ztdGeoBldr *bldr, ztdGeom *geom)
{
    ZT_CHECK(bldr, ztdGeoBldr, 0);
    ZT_CHECK(geom, ztdGeom, 0);
    return bldr->takeCopy(geom, bldr->last, "ztdAddGeomCopy");
}

extern "C" ztList *ztdBuildGSets(ztdGeoBldr *bldr)
{
    ZT_CHECK(bldr, ztdGeoBldr, NULL);
    try {
        return bldr->build();
    } catch (const std::bad_alloc &) {
        bldr->prims.clear();
        outOfMemory("ztdBuildGSets", "what was added is left out");
        return NULL;
    }
}

static int mesherModes[4];

extern "C" void ztdMesherMode(int mode, int value)
{
    if (mode >= 0 && mode < 4)
        mesherModes[mode] = value;
}

extern "C" int ztdGetMesherMode(int mode) { return mode >= 0 && mode < 4 ? mesherModes[mode] : -1; }
