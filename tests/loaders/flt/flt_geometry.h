// The geometry a loaded scene holds, in world coordinates: one entry per
// drawn primitive (triangle, line or point) with its vertices' positions,
// normals, colours and texture coordinates, for comparisons as multisets.
#ifndef ZT_TESTS_LOADERS_FLT_GEOMETRY_H
#define ZT_TESTS_LOADERS_FLT_GEOMETRY_H

#include <ztBillboard.h>
#include <ztGeoSet.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztMatrix.h>
#include <ztVec2.h>
#include <ztVec4.h>
#include <ztSCS.h>

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

namespace flttest {

// Scene traversal that flattens a node graph into a plain list of primitives. The one-argument
// scenePrims starts from the identity matrix; the recursive one builds up the matrix on the way
// down and hands each geode's sets to gsetPrims, which appends one Prim per triangle, line or
// point. A node reached by several paths yields its primitives once per path. The has flags tell
// an attribute that was read from one left at zero.
struct Vert {
    float p[3] = {0, 0, 0}, n[3] = {0, 0, 0}, c[4] = {0, 0, 0, 0}, t[2] = {0, 0};
    bool hasN = false, hasC = false, hasT = false;
};

// The vertices are copies and number exactly `type`; gset and geode point into the scene, so they
// may be followed only while it exists.
struct Prim {
    int type; // 3 triangle, 2 line, 1 point
    std::vector<Vert> v;
    const ztGeoSet *gset;
    const ztGeode *geode;
};

// Treats `in` as a row vector, with the translation in row 3: a shift by (5, 0, 0) takes point (1,
// 2, 3) to (6, 2, 3) but leaves it unchanged as a vector. `out` must not overlap `in`, which is
// read again for each component.
inline void worldPoint(const ztMatrix &m, const float *in, float *out, bool vector)
{
    for (int j = 0; j < 3; j++)
        out[j] = in[0] * m.mat[0][j] + in[1] * m.mat[1][j] + in[2] * m.mat[2][j] +
                 (vector ? 0.0f : m.mat[3][j]);
}

inline void gsetPrims(const ztGeoSet *g, const ztGeode *geode, const ztMatrix &m,
                      std::vector<Prim> &out)
{
    const int type = ztGetGSetPrimType(g);
    // Sets of other primitive types, such as strips, get 0 and add nothing to the list.
    const int per = type == ZTGS_TRIS ? 3 : type == ZTGS_LINES ? 2 : type == ZTGS_POINTS ? 1 : 0;
    if (per == 0)
        return;
    const int n = ztGetGSetNumPrims(g);
    void *lists[4] = {NULL, NULL, NULL, NULL};
    unsigned short *idx = NULL;
    for (int a = 0; a < 4; a++)
        ztGetGSetAttrLists(g, a, &lists[a], &idx);
    const int cb = ztGetGSetAttrBind(g, ZTGS_COLOR4), nb = ztGetGSetAttrBind(g, ZTGS_NORMAL3),
              tb = ztGetGSetAttrBind(g, ZTGS_TEXCOORD2);
    const ztVec3 *co = static_cast<const ztVec3 *>(lists[ZTGS_COORD3]);
    const ztVec3 *no = static_cast<const ztVec3 *>(lists[ZTGS_NORMAL3]);
    const ztVec4 *cl = static_cast<const ztVec4 *>(lists[ZTGS_COLOR4]);
    const ztVec2 *tx = static_cast<const ztVec2 *>(lists[ZTGS_TEXCOORD2]);
    for (int i = 0; i < n; i++) {
        Prim p{per, {}, g, geode};
        for (int k = 0; k < per; k++) {
            // Corner 1 of triangle 2 is vertex 2 * 3 + 1 = 7, while a per-primitive attribute uses
            // entry 2.
            const int vi = i * per + k;
            Vert v;
            worldPoint(m, co[vi].vec, v.p, false);
            const ztVec3 *nv = nb == ZTGS_PER_VERTEX ? &no[vi] : nb == ZTGS_PER_PRIM ? &no[i] : NULL;
            if (nv != NULL && no != NULL) {
                worldPoint(m, nv->vec, v.n, true);
                v.hasN = true;
            }
            // An overall colour gives entry 0 to every vertex; an overall normal, by contrast, is
            // not read and leaves hasN false.
            const ztVec4 *cv = cb == ZTGS_PER_VERTEX ? &cl[vi] : cb == ZTGS_PER_PRIM ? &cl[i]
                               : cb == ZTGS_OVERALL ? &cl[0] : NULL;
            if (cv != NULL && cl != NULL) {
                std::copy(cv->vec, cv->vec + 4, v.c);
                v.hasC = true;
            }
            if (tb == ZTGS_PER_VERTEX && tx != NULL) {
                std::copy(tx[vi].vec, tx[vi].vec + 2, v.t);
                v.hasT = true;
            }
            p.v.push_back(v);
        }
        out.push_back(p);
    }
}

// Every primitive below node, transforms applied.
inline void scenePrims(ztNode *node, const ztMatrix &parent, std::vector<Prim> &out)
{
    if (node == NULL)
        return;
    ztMatrix m = parent;
    if (ztIsOfType(node, ztGetSCSClassType())) {
        ztMatrix local;
        ztGetSCSMat((ztSCS *)node, &local);
        // With row vectors the local matrix must come first: under a parent scaling by 3, a local
        // shift of 1 moves points by 3.
        m = local;
        m.postMult(parent);
    }
    if (ztIsOfType(node, ztGetGeodeClassType())) {
        const ztGeode *g = (const ztGeode *)node;
        for (int i = 0; i < ztGetNumGSets(g); i++)
            gsetPrims(ztGetGSet(g, i), g, m, out);
    }
    // Visits all children, whatever a switch, sequence or LOD would currently select.
    if (ztIsOfType(node, ztGetGroupClassType()))
        for (int i = 0; i < ztGetNumChildren((ztGroup *)node); i++)
            scenePrims(ztGetChild((ztGroup *)node, i), m, out);
}

// The root's own transform is applied, but none above it; a caller starting lower in a scene
// passes that product to the other overload.
inline std::vector<Prim> scenePrims(ztNode *root)
{
    ztMatrix id;
    id.makeIdent();
    std::vector<Prim> out;
    scenePrims(root, id, out);
    return out;
}

} // namespace flttest

#endif
