// Walks of a scene graph: the generic walk, common ancestors, bounds and
// closest points, all through the transforms below the starting node, over
// the geometry sets of geodes and the surfaces of terrains.
#include <ztu.h>

#include <ztASD.h>
#include <ztDoubleSCS.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztSCS.h>

#include "libqv/runtime/capi.h"
#include "prims.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {

// The table of ztuGStateTable, held; NULL reads the current table.
ztList *walkTable = NULL;

void identity(ztMatrix4d &m)
{
    memset(&m, 0, sizeof m);
    for (int i = 0; i < 4; i++)
        m.mat[i][i] = 1.0;
}

// r = a * b (row vectors: a applies first).
void multiply(ztMatrix4d &r, const ztMatrix4d &a, const ztMatrix4d &b)
{
    // The product is built in a local matrix, so r may be the same object as a or b.
    ztMatrix4d t;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0.0;
            for (int k = 0; k < 4; k++)
                s += a.mat[i][k] * b.mat[k][j];
            t.mat[i][j] = s;
        }
    r = t;
}

// The matrix a transform node applies to its children; false for a node
// that is no transform.
bool nodeMatrix(ztNode *node, ztMatrix4d &m)
{
    // The single precision matrix is widened element by element; the double one below is read
    // straight into m. When false is returned m is left unset, so callers must test the result.
    if (ztIsOfType(node, ztGetSCSClassType()) != 0) {
        ztMatrix f;
        ztGetSCSMat((ztSCS *)node, &f);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                m.mat[i][j] = f.mat[i][j];
        return true;
    }
    if (ztIsOfType(node, ztGetDoubleSCSClassType()) != 0) {
        ztGetDoubleSCSMat((ztDoubleSCS *)node, &m);
        return true;
    }
    return false;
}

// What one walk keeps beside the caller's traverser. All levels of the recursion share it, so the
// depth warning is given once per walk.
struct Walk {
    _ztuTraverser *trav;
    bool warned = false;
};

// Visits node and then its children, parents before children. mat is the transform above the node,
// without the node's own, and the return value is ZTU_TRAV_TERM when the whole walk is to end.
int visit(Walk &walk, ztNode *node, ztNode *parent, int depth, const ztMatrix4d &mat)
{
    _ztuTraverser *t = walk.trav;
    // Going on with ZTU_TRAV_CONT cuts just this branch; siblings higher up are still visited. The
    // limit also ends the recursion in a graph that loops back on itself.
    if (depth > ZTU_MAX_DEPTH) {
        if (!walk.warned)
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztuTraverse() Scene deeper than %d levels: the walk stops there.",
                     ZTU_MAX_DEPTH);
        walk.warned = true;
        return ZTU_TRAV_CONT;
    }
    // The one traverser is overwritten at every node, so these fields hold for the current
    // callback alone. The recursion goes by its own parameters, and a callback that changes t->mat
    // does not move the children.
    t->node = node;
    t->parent = parent;
    t->depth = depth;
    t->mat = mat;
    int result = t->preFunc ? t->preFunc(t) : ZTU_TRAV_CONT;
    if (result == ZTU_TRAV_TERM)
        return ZTU_TRAV_TERM;
    // A pruned node reports ZTU_TRAV_CONT to its parent: its children are skipped but its siblings
    // are not.
    if (result == ZTU_TRAV_PRUNE || ztIsOfType(node, ztGetGroupClassType()) == 0)
        return ZTU_TRAV_CONT;
    ztMatrix4d childMat = mat;
    ztMatrix4d local;
    // Points are row vectors, so the node's own matrix goes on the left and applies before those
    // above it. Without ZTU_SEARCH_XFORMS the children inherit mat unchanged.
    if ((t->mode & ZTU_SEARCH_XFORMS) && nodeMatrix(node, local))
        multiply(childMat, local, mat);
    const int n = ztGetNumChildren((ztGroup *)node);
    for (int i = 0; i < n; i++) {
        ztNode *child = ztGetChild((ztGroup *)node, i);
        if (child != NULL && visit(walk, child, node, depth + 1, childMat) == ZTU_TRAV_TERM)
            return ZTU_TRAV_TERM;
    }
    return ZTU_TRAV_CONT;
}

// The fourth row holds the translation. The fourth column is not used, so the matrix is taken as
// affine with no division by w.
void xform(const ztMatrix4d &m, const ztVec3 &p, double out[3])
{
    for (int j = 0; j < 3; j++)
        out[j] = p.vec[0] * m.mat[0][j] + p.vec[1] * m.mat[1][j] + p.vec[2] * m.mat[2][j] +
                 m.mat[3][j];
}

// Calls onGSet(trav, gset) for every geometry set of every geode under
// node, and onTerrain(trav, terrain, asd) for every terrain node whose
// terrain can be walked.
template <class G, class T> void forEachPiece(ztNode *node, int mode, G onGSet, T onTerrain)
{
    // preFunc is a plain function pointer and its lambda can capture nothing. The traverser
    // therefore has to stay the first member, so that the callback can cast its address back to
    // Rec and reach the two functions.
    struct Rec {
        _ztuTraverser t;
        G *onGSet;
        T *onTerrain;
    } rec;
    // The walk starts from the identity, so positions are in the space above the starting node,
    // whose own transform applies to what lies below it if mode asks for transforms.
    ztuInitTraverser(&rec.t);
    rec.t.mode = mode;
    rec.onGSet = &onGSet;
    rec.onTerrain = &onTerrain;
    rec.t.preFunc = [](_ztuTraverser *t) -> int {
        Rec *r = reinterpret_cast<Rec *>(t);
        if (ztIsOfType(t->node, ztGetGeodeClassType()) != 0) {
            ztGeode *geode = (ztGeode *)t->node;
            const int n = ztGetNumGSets(geode);
            for (int i = 0; i < n; i++)
                if (ztGeoSet *g = ztGetGSet(geode, i))
                    (*r->onGSet)(t, g);
        } else if (ztIsOfType(t->node, ztGetASDClassType()) != 0) {
            ztASD *asd = (ztASD *)t->node;
            ztTerrain *terrain = asd->zt_getTerrain();
            if (terrain != NULL && terrain->zt_checkForest())
                (*r->onTerrain)(t, terrain, asd);
        }
        return ZTU_TRAV_CONT;
    };
    ztuTraverse(node, &rec.t);
}

// Calls f(face) for every face of a terrain's finest resident surface:
// from each base face down through children that are resident, leaving
// out the faces queries ignore (ZTASD_FACE_NOQUERY) with their
// descendants, as the terrain's own segment queries do. A face reached
// twice is taken once.
template <class F> void forEachFinestFace(ztTerrain *t, F f)
{
    // An explicit stack replaces recursion, and one mark per face keeps a face shared by several
    // parents from being reported twice.
    const int n = t->numFaces;
    std::vector<unsigned char> seen((size_t)n, 0);
    std::vector<std::pair<int, int>> stack; // face, level
    // Pushed from the last to the first, so that base face 0 is taken off the stack first.
    for (int b = std::min(t->getNumBaseFaces(), n) - 1; b >= 0; b--)
        stack.push_back({b, 0});
    while (!stack.empty()) {
        const auto [id, level] = stack.back();
        stack.pop_back();
        if (seen[(size_t)id])
            continue;
        seen[(size_t)id] = 1;
        const ztTerrainFace &face = t->faces[id];
        // The parent has already counted this face as a child, so an ignored face leaves a gap and
        // the coarser parent does not fill it.
        if (face.m & ZTASD_FACE_NOQUERY)
            continue;
        bool inner = false;
        // A child is followed if its number is above its parent's and within the table, which also
        // drops negative numbers. A face with no such child, or whose children are not paged in,
        // or at the last level, is itself the finest one and goes to f.
        if (level + 1 < ZTASD_MAX_LODS && t->areChildrenPagedIn(id))
            for (int c : face.child)
                if (c > id && c < n) {
                    stack.push_back({c, level + 1});
                    inner = true;
                }
        if (!inner)
            f(face);
    }
}

// The texture coordinates of corner k of a terrain face at its final
// position; false when the terrain has none.
bool cornerTexCoords(const ztTerrain *t, const ztTerrainFace &face, int k, double st[2])
{
    // The record is found in floats: index 3 with a stride of 8 and an offset of 6 starts at float
    // 30. An overall binding has one record for the whole terrain, so k plays no part there.
    const float *rec = NULL;
    if (t->binding[2] == ZTASD_ATTR_PER_VERTEX && t->perVertexAttrs != NULL) {
        const int r = face.cornerAttr[k];
        if (r < 0 || r >= t->numPerVertex)
            return false;
        rec = t->perVertexAttrs + (size_t)r * t->vertexStride + t->vertexOffset[2];
    } else if (t->binding[2] == ZTASD_ATTR_OVERALL && t->overallAttrs != NULL) {
        rec = t->overallAttrs + t->overallOffset[2];
    } else {
        return false;
    }
    st[0] = rec[0];
    st[1] = rec[1];
    return true;
}

// Which of a terrain node's geometry states have `texture`, by index.
std::vector<bool> statesUsing(ztASD *asd, const ztTexture *texture)
{
    // The result has one entry per state, so a face's gsid can index it once checked against its
    // size. A missing list leaves the entries false.
    ztGeoState **states = NULL;
    int n = 0;
    ztGetASDGStates(asd, &states, &n);
    std::vector<bool> uses((size_t)std::max(n, 0), false);
    for (int i = 0; states != NULL && i < n; i++)
        uses[(size_t)i] =
            states[i] != NULL && ztGetGStateAttr(states[i], ZTSTATE_TEXTURE) == (void *)texture;
    return uses;
}

// The closest point to q of triangle abc, with its barycentric weights.
void closestOnTri(const double q[3], const double a[3], const double b[3], const double c[3],
                  double out[3], double w[3])
{
    // Tests the corners first, then the edges, then the inside, each by the signs of dot products.
    // Points and lines arrive here as triangles with repeated corners: (a, a, a) ends at the first
    // corner test, and (a, b, b) at a corner or on edge ab, before the division for the inside.
    double ab[3], ac[3], ap[3];
    for (int i = 0; i < 3; i++) {
        ab[i] = b[i] - a[i];
        ac[i] = c[i] - a[i];
        ap[i] = q[i] - a[i];
    }
    auto dot = [](const double *x, const double *y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    auto set = [&](double wa, double wb, double wc) {
        w[0] = wa;
        w[1] = wb;
        w[2] = wc;
        for (int i = 0; i < 3; i++)
            out[i] = wa * a[i] + wb * b[i] + wc * c[i];
    };
    if (d1 <= 0 && d2 <= 0)
        return set(1, 0, 0);
    double bp[3], cp[3];
    for (int i = 0; i < 3; i++) {
        bp[i] = q[i] - b[i];
        cp[i] = q[i] - c[i];
    }
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return set(0, 1, 0);
    // vc, vb and va are the unscaled weights of c, b and a. One that is not positive puts q beyond
    // the edge opposite that corner.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        // With a (0,0,0), b (4,0,0), c (0,4,0) and q (1,-2,0), d1 is 4 and d3 is -12, so v is 4/16
        // = 0.25 and the closest point is (1,0,0).
        const double v = d1 / (d1 - d3);
        return set(1 - v, v, 0);
    }
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return set(0, 0, 1);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const double v = d2 / (d2 - d6);
        return set(1 - v, 0, v);
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double v = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return set(0, 1 - v, v);
    }
    const double denom = va + vb + vc;
    if (denom == 0.0) // a degenerate triangle: its edges answered above
        return set(1, 0, 0);
    // For the same triangle and q (1,1,3), va is 128 and vb and vc are 64 each, so the weights are
    // 0.5, 0.25 and 0.25 and the point is (1,1,0).
    const double v = vb / denom, u = vc / denom;
    set(1 - v - u, v, u);
}

} // namespace

// Sets a traverser that visits everything through transforms from the identity. Callers fill in
// preFunc, mode and data afterwards, since this call resets them.
extern "C" void ztuInitTraverser(_ztuTraverser *trav)
{
    if (trav == NULL)
        return;
    trav->preFunc = NULL;
    trav->node = NULL;
    trav->parent = NULL;
    trav->depth = 0;
    trav->mode = ZTU_SEARCH_ALL;
    identity(trav->mat);
    trav->data = NULL;
}

extern "C" int ztuTraverse(ztNode *node, _ztuTraverser *trav)
{
    ZT_CHECK(node, ztNode, -1);
    ZT_CHECK(trav, _ztuTraverser, -1);
    Walk walk{trav};
    // A copy is needed because visit() takes the matrix by reference and overwrites trav->mat at
    // each node. Afterwards trav->mat holds the last visited node's matrix, so it must be set
    // again before the traverser is reused.
    const ztMatrix4d start = trav->mat;
    return visit(walk, node, NULL, 0, start);
}

namespace {

// A geometry set's state, its index read in the walks' table.
ztGeoState *stateOf(ztGeoSet *gset)
{
    // A negative index means the set holds its state directly. Otherwise the state is looked up in
    // the table, and NULL comes back without a table or for an index past its end.
    const int i = ztGetGSetGStateIndex(gset);
    if (i < 0)
        return ztGetGSetGState(gset);
    ztList *table = walkTable != NULL ? walkTable : ztGetCurGStateTable();
    if (table == NULL || i >= ztGetNum(table))
        return NULL;
    return (ztGeoState *)ztGet(table, i);
}

} // namespace

extern "C" void ztuGStateTable(ztList *table)
{
    ZT_CHECK_ARG(table, ztList);
    if (table == walkTable)
        return;
    // The new table is referenced before the old one is released, and walkTable already points to
    // the new one by the time the old one may be deleted.
    ztRef(table);
    ztList *old = walkTable;
    walkTable = table;
    ztUnrefDelete(old);
}

extern "C" ztList *ztuGetGStateTable(void) { return walkTable; }

extern "C" ztGeoState *ztuGetGSetGState(ztGeoSet *gset)
{
    ZT_CHECK_TYPE(gset, ztGeoSet, NULL);
    return stateOf(gset);
}

namespace {

// The deepest node on every path of `paths` (paths from the same root).
ztNode *commonPrefix(const std::vector<std::vector<ztNode *>> &paths)
{
    // The common length starts at that of the first path and can only shrink. Paths R A B and R A
    // C give A; a single path gives its last node, the accepted one itself.
    if (paths.empty())
        return NULL;
    size_t n = paths[0].size();
    for (const auto &p : paths) {
        size_t k = 0;
        while (k < n && k < p.size() && p[k] == paths[0][k])
            k++;
        n = k;
    }
    return n > 0 ? paths[0][n - 1] : NULL;
}

// One search for a common ancestor. t must stay first, as ancestorVisit() casts the traverser back
// to this struct. Either acceptNode or acceptGSet is set, and ancestorVisit() calls acceptGSet
// when acceptNode is NULL.
struct AncestorWalk {
    _ztuTraverser t;
    std::vector<ztNode *> path;
    std::vector<std::vector<ztNode *>> found;
    ztuNodeAcceptFuncType acceptNode;
    ztuGSetAcceptFuncType acceptGSet;
    void *data;
};

int ancestorVisit(_ztuTraverser *t)
{
    AncestorWalk *w = reinterpret_cast<AncestorWalk *>(t);
    // Nodes come parents first, so cutting the path to depth entries leaves exactly the ancestors
    // of this node: after a node at depth 3, one at depth 1 keeps just the root before it is
    // added.
    w->path.resize((size_t)t->depth);
    w->path.push_back(t->node);
    bool accepted = false;
    if (w->acceptNode != NULL)
        accepted = w->acceptNode(t->node, w->data) != 0;
    else if (ztIsOfType(t->node, ztGetGeodeClassType()) != 0) {
        ztGeode *geode = (ztGeode *)t->node;
        const int n = ztGetNumGSets(geode);
        // The loop does not stop at the first accepted set. ztuReplaceTexture() gathers sets
        // through such a callback and has to be shown every one.
        for (int i = 0; i < n; i++)
            if (ztGeoSet *g = ztGetGSet(geode, i))
                if (w->acceptGSet(g, w->data) != 0)
                    accepted = true;
    }
    // The whole path is kept, so a node reached through two parents counts with both paths and the
    // answer moves up to where they part.
    if (accepted)
        w->found.push_back(w->path);
    return ZTU_TRAV_CONT;
}

ztNode *lowestCommonAncestor(ztNode *root, ztuNodeAcceptFuncType acceptNode,
                             ztuGSetAcceptFuncType acceptGSet, void *data, int mode)
{
    AncestorWalk w;
    ztuInitTraverser(&w.t);
    w.t.mode = mode;
    w.t.preFunc = ancestorVisit;
    w.acceptNode = acceptNode;
    w.acceptGSet = acceptGSet;
    w.data = data;
    ztuTraverse(root, &w.t);
    // When nothing was accepted the list is empty and the result is NULL.
    return commonPrefix(w.found);
}

} // namespace

extern "C" ztNode *ztuLowestCommonAncestor(ztNode *root, ztuNodeAcceptFuncType accept,
                                           void *data, int mode)
{
    ZT_CHECK(root, ztNode, NULL);
    if (accept == NULL)
        return NULL;
    return lowestCommonAncestor(root, accept, NULL, data, mode);
}

extern "C" ztNode *ztuLowestCommonAncestorOfGeoSets(ztNode *root, ztuGSetAcceptFuncType accept,
                                                    void *data, int mode)
{
    ZT_CHECK(root, ztNode, NULL);
    if (accept == NULL)
        return NULL;
    return lowestCommonAncestor(root, NULL, accept, data, mode);
}

extern "C" int ztuTravCalcBBox(ztNode *node, ztBox *box)
{
    ZT_CHECK(node, ztNode, 0);
    ZT_CHECK(box, ztBox, 0);
    // The limits start inside out, so the first point replaces both ends.
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    bool any = false;
    auto add = [&](const ztMatrix4d &mat, const ztVec3 &v) {
        double p[3];
        xform(mat, v, p);
        for (int j = 0; j < 3; j++) {
            lo[j] = fmin(lo[j], p[j]);
            hi[j] = fmax(hi[j], p[j]);
        }
        any = true;
    };
    forEachPiece(
        node, ZTU_SEARCH_ALL,
        [&](_ztuTraverser *t, ztGeoSet *gset) {
            ztu::GSetGeometry g;
            if (!ztu::gsetGeometry(gset, g))
                return;
            // Just the vertices that primitives use are counted; others in the coordinate list do
            // not widen the box.
            auto at = [&](int v) { add(t->mat, ztu::coordAt(g, v)); };
            ztu::forEachPrim(
                gset, at, [&](int a, int b) { at(a), at(b); },
                [&](int a, int b, int c) { at(a), at(b), at(c); });
        },
        // The terrain's own box: every face at both ends of its morph.
        [&](_ztuTraverser *t, ztTerrain *, ztASD *asd) {
            ztBox b;
            ztGetASDBBox(asd, &b);
            // A box whose maximum lies below its minimum is empty and adds nothing.
            if (b.max.vec[0] < b.min.vec[0])
                return;
            // All eight corners are transformed, as a rotation can make any of them the extreme
            // one. The bits of k choose the ends: 5 takes the maximum in x and z and the minimum
            // in y.
            for (int k = 0; k < 8; k++)
                add(t->mat, ztVec3(k & 1 ? b.max.vec[0] : b.min.vec[0],
                                   k & 2 ? b.max.vec[1] : b.min.vec[1],
                                   k & 4 ? b.max.vec[2] : b.min.vec[2]));
        });
    for (int j = 0; j < 3; j++) {
        // Without a point the box is written inside out, as an empty one, and 0 is returned.
        box->min.vec[j] = any ? (float)lo[j] : FLT_MAX;
        box->max.vec[j] = any ? (float)hi[j] : -FLT_MAX;
    }
    return any ? 1 : 0;
}

extern "C" int ztuGetClosestPoint(ztNode *node, float x, float y, float z, ztTexture *texture,
                                  int mode, float *px, float *py, float *pz, float *s, float *t,
                                  float *distance)
{
    ZT_CHECK(node, ztNode, 0);
    const double q[3] = {x, y, z};
    // best is a squared distance; the root is taken once at the end.
    double best = DBL_MAX, bestP[3] = {0, 0, 0}, bestST[2] = {0, 0};
    // A candidate point p with the texture coordinates st of the triangle's
    // corners and its weights w there.
    auto consider = [&](const double *p, const double *w, const double (*st)[2]) {
        const double d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                         (p[2] - q[2]) * (p[2] - q[2]);
        // On a tie the candidate met first stays.
        if (d >= best)
            return;
        best = d;
        for (int j = 0; j < 3; j++)
            bestP[j] = p[j];
        for (int k = 0; k < 2; k++)
            bestST[k] = w[0] * st[0][k] + w[1] * st[1][k] + w[2] * st[2][k];
    };
    forEachPiece(
        node, mode,
        [&](_ztuTraverser *trav, ztGeoSet *gset) {
            if (texture != NULL) {
                // An index is read in the table set by ztuGStateTable(), if there is one, so the
                // same set can match differently under another table.
                ztGeoState *gs = stateOf(gset);
                if (gs == NULL || ztGetGStateAttr(gs, ZTSTATE_TEXTURE) != (void *)texture)
                    return;
            }
            ztu::GSetGeometry g;
            if (!ztu::gsetGeometry(gset, g))
                return;
            // Corners are transformed in double precision and compared with q in the space of the
            // walk's start. Sets without texture coordinates count as (0, 0).
            auto tri = [&](int a, int b, int c) {
                const int v[3] = {a, b, c};
                double corner[3][3], st[3][2], p[3], w[3];
                for (int i = 0; i < 3; i++) {
                    xform(trav->mat, ztu::coordAt(g, v[i]), corner[i]);
                    for (int k = 0; k < 2; k++)
                        st[i][k] = g.texCoords == NULL
                                       ? 0.0
                                       : g.texCoords[g.texIndex ? g.texIndex[v[i]] : v[i]].vec[k];
                }
                closestOnTri(q, corner[0], corner[1], corner[2], p, w);
                consider(p, w, st);
            };
            // Points and lines go through the same code as triangles with repeated corners, and
            // the weights still give the right texture coordinates.
            ztu::forEachPrim(
                gset, [&](int a) { tri(a, a, a); }, [&](int a, int b) { tri(a, b, b); }, tri);
        },
        [&](_ztuTraverser *trav, ztTerrain *terrain, ztASD *asd) {
            // Worked out once per terrain node rather than for each face. A face whose gsid lies
            // outside the node's states is passed over when a texture is asked for.
            const std::vector<bool> uses =
                texture != NULL ? statesUsing(asd, texture) : std::vector<bool>();
            forEachFinestFace(terrain, [&](const ztTerrainFace &face) {
                if (texture != NULL && (face.gsid >= uses.size() || !uses[face.gsid]))
                    return;
                double corner[3][3], st[3][2] = {{0, 0}, {0, 0}, {0, 0}}, p[3], w[3];
                for (int i = 0; i < 3; i++) {
                    xform(trav->mat, terrain->verts[face.vert[i]].v0, corner[i]);
                    if (!cornerTexCoords(terrain, face, i, st[i]))
                        st[i][0] = st[i][1] = 0.0;
                }
                closestOnTri(q, corner[0], corner[1], corner[2], p, w);
                consider(p, w, st);
            });
        });
    // Nothing matched: the outputs keep what the caller had in them. On success each output is
    // written if its pointer is given, so a caller can ask for s and t alone.
    if (best == DBL_MAX)
        return 0;
    if (px)
        *px = (float)bestP[0];
    if (py)
        *py = (float)bestP[1];
    if (pz)
        *pz = (float)bestP[2];
    if (s)
        *s = (float)bestST[0];
    if (t)
        *t = (float)bestST[1];
    if (distance)
        *distance = (float)sqrt(best);
    return 1;
}
