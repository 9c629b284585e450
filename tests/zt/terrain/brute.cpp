/*
 * Collects terrain triangles in double precision and intersects lines with them, as a plain
 * reference for the terrain's own queries. The triangles come either from walking the face tree
 * down to its finest resident faces or from the strips of an evaluation's geosets. Both ways give
 * the same list of corner triples, which crossing and facing then take one triangle at a time.
 */
#include "brute.h"

#include "forest.h"

#include <ztGeoSet.h>

#include <cmath>

namespace terraintest {

std::vector<Tri> finestTriangles(const ztTerrain *t)
{
    std::vector<Tri> tris;
    std::vector<int> todo;
    for (int f = 0; f < t->getNumBaseFaces(); f++)
        todo.push_back(f);
    while (!todo.empty()) {
        const int f = todo.back();
        todo.pop_back();
        const ztTerrainFace &face = t->faces[f];
        // Children are pushed only further down, so leaving here drops the whole subtree.
        if (face.m & ZTASD_FACE_NOQUERY)
            continue;
        bool leaf = true;
        if (const_cast<ztTerrain *>(t)->areChildrenPagedIn(f))
            for (int c : face.child)
                if (c > f && c < t->numFaces) {
                    leaf = false;
                    todo.push_back(c);
                }
        if (leaf)
            tris.push_back({d3(t->verts[face.vert[0]].v0.vec), d3(t->verts[face.vert[1]].v0.vec),
                            d3(t->verts[face.vert[2]].v0.vec)});
    }
    return tris;
}

std::vector<Tri> displayedTriangles(ztTerrain *t, int k)
{
    std::vector<Tri> tris;
    for (const OutGSet &o : evaluationGSets(t, k)) {
        void *list;
        unsigned short *index;
        o.gset->getAttrLists(ZTGS_COORD3, &list, &index);
        const float *coords = (const float *)list;
        // Strips: every three consecutive entries (a triangle's winding
        // does not matter here).
        for (int p = 0, first = 0; p < o.gset->getNumPrims(); p++) {
            const int n = o.gset->getPrimLength(p);
            // A strip of 5 entries gives 3 triangles, and one shorter than 3 gives none.
            for (int j = 0; j + 2 < n; j++)
                tris.push_back({d3(coords + 3 * index[first + j]),
                                d3(coords + 3 * index[first + j + 1]),
                                d3(coords + 3 * index[first + j + 2])});
            first += n;
        }
    }
    return tris;
}

bool crossing(const Tri &q, const D3 &o, const D3 &d, double slack, double *t)
{
    const D3 e1 = q[1] - q[0], e2 = q[2] - q[0], p = d.cross(e2);
    // Zero when the line runs parallel to the triangle's plane or the triangle has no area.
    const double det = e1.dot(p);
    if (det == 0.0)
        return false;
    const D3 s = o - q[0], r = s.cross(e1);
    const double u = s.dot(p) / det, v = d.dot(r) / det;
    // The sign of t is not tested, so crossings behind o count as well; *t is left unwritten on
    // false.
    if (u < -slack || v < -slack || u + v > 1 + slack)
        return false;
    *t = e2.dot(r) / det;
    return true;
}

D3 facing(const Tri &q, const D3 &d)
{
    D3 n = (q[1] - q[0]).cross(q[2] - q[0]);
    // Needs a triangle with area; a zero normal would divide by zero.
    n = n * (1.0 / std::sqrt(n.dot(n)));
    return n.dot(d) > 0 ? n * -1.0 : n;
}

} // namespace terraintest
