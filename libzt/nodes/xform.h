// What the coordinate-system nodes share across single and double
// precision: the largest scale of a matrix, the walks that push a matrix
// on the traverser's stack, flattening, printing, and the dynamic and flux
// forms' bodies. The templates take the node (ztSCS or ztDoubleSCS and
// their dynamic and flux forms, whose fields carry the same names).
#ifndef ZT_NODES_XFORM_H
#define ZT_NODES_XFORM_H

#include <ztCoord.h>
#include <ztDCS.h>
#include <ztCoordd.h>
#include <ztFlux.h>
#include <ztGroup.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztNotify.h>
#include <ztTolerance.h>
#include <ztTraverser.h>

#include "nodes/walk.h"

#include <math.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace zt {

// Precision traits: the tolerances, the square root with its window of
// rounding, building a matrix from a coordinate and multiplying a
// traverser's top.
template <class M> struct Precision;

template <> struct Precision<ztMatrix> {
    using T = float;
    using V = ztVec3;
    using C = ztCoord;
    static T epsilon() { return ztEpsilon; }
    static T eta() { return ztEta; }
    static T root(T v) { return v > 0.9996f && v < 1.001f ? 0.5f * (v + 1.0f) : sqrtf(v); }
    static void makeCoord(ztMatrix &m, const C &c) { m.makeCoord(&c); }
    static void preMult(ztTraverser *trav, const ztMatrix &m) { trav->zt_preMultMStack(m); }
};

template <> struct Precision<ztMatrix4d> {
    using T = double;
    using V = ztVec3d;
    using C = ztCoordd;
    static T epsilon() { return ztEpsilond; }
    static T eta() { return ztEtad; }
    static T root(T v) { return v > 1.0 && v < 1.0000001192092896 ? 0.5 * (v + 1.0) : sqrt(v); }
    static void makeCoord(ztMatrix4d &m, const C &c) { m.makeCoordd(&c); }
    static void preMult(ztTraverser *trav, const ztMatrix4d &m) { trav->zt_preMultMStackd(m); }
};

// The largest factor by which m's upper 3x3 stretches a length (the
// radius factor of a moved bound): the longest row when the rows are at
// right angles, as they are under any rotation and per-axis scale, else
// the smaller of two upper bounds of the largest singular value from the
// rows' dot products (each row's squared length plus its dot products'
// magnitudes, and the sum of the squared lengths).
template <class M> typename Precision<M>::T stretchOf(const M &m)
{
    using T = typename Precision<M>::T;
    double g[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            g[i][j] = (double)m.mat[i][0] * m.mat[j][0] + (double)m.mat[i][1] * m.mat[j][1] +
                      (double)m.mat[i][2] * m.mat[j][2];
    const double tol = 4 * (double)std::numeric_limits<T>::epsilon();
    bool square = true;
    double longest = 0, rows = 0, trace = 0;
    for (int i = 0; i < 3; i++) {
        double sum = g[i][i];
        for (int j = 0; j < 3; j++) {
            if (j == i)
                continue;
            const double a = fabs(g[i][j]);
            sum += a;
            if (a > tol * sqrt(g[i][i] * g[j][j]))
                square = false;
        }
        longest = fmax(longest, g[i][i]);
        rows = fmax(rows, sum);
        trace += g[i][i];
    }
    return (T)sqrt(square ? longest : fmin(rows, trace));
}

// Whether every entry of m is finite.
template <class M> bool isFinite(const M &m)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (!std::isfinite(m.mat[i][j]))
                return false;
    return true;
}

// Refuses a setter's non-finite values with a warning naming the node's
// class and the setter: true when the values may be taken.
template <class N, class... T> bool finiteArgs(const N *n, const char *setter, T... v)
{
    if ((std::isfinite(v) && ...))
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s::%s() Values not finite: ignored.",
             n->getTypeName(), setter);
    return false;
}

// Whether m's upper 3x3 maps some direction to nothing (its inverse would
// hold infinities).
template <class M> bool isSingular(const M &m)
{
    const auto &a = m.mat;
    const auto det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    return det == 0 || !std::isfinite(det);
}

// Node flags 24 and 25 and the scale fields from *n->mat's class.
template <class N> void classify(N *n)
{
    const int type = n->mat->getMatType();
    n->flags &= ~(ztNode::XFORM_TRANSLATE | ztNode::XFORM_IDENTITY);
    if (type == 0)
        n->flags |= ztNode::XFORM_TRANSLATE | ztNode::XFORM_IDENTITY;
    else if (type == ZTMTX_TRANSLATE)
        n->flags |= ztNode::XFORM_TRANSLATE;
    n->hasScale = (type & ZTMTX_SCALE) ? 1 : 0;
    // Rows of unit length at other than right angles stretch too.
    n->maxScale = (type & (ZTMTX_SCALE | ZTMTX_NONORTHO)) ? stretchOf(*n->mat) : 1;
    n->zt_addUpdate(ztNode::UPDATE_FLAGS);
}

// A clone of n: clone (new, of n's class) copied from n, then a clone of
// each of n's children.
template <class N> ztNode *cloneInto(N *n, N *clone)
{
    if (clone == NULL)
        return NULL;
    clone->zt_copy(n, 1);
    n->zt_cloneChildren(clone);
    return clone;
}

// ---- walks pushing the matrix on the traverser's stack ----

template <class N, class M> int appThrough(N *n, ztTraverser *trav, const M &m)
{
    if (!(trav->travMask[ZTTRAV_APP] & n->travMask[ZTTRAV_APP]) || !(n->flags & ztNode::NEEDS_APP))
        return ZTTRAV_NEXT;
    trav->zt_pushMStack();
    Precision<M>::preMult(trav, m);
    const int r = n->ztGroup::app(trav);
    trav->zt_popMStack();
    return r;
}

template <class N, class M> int asdThrough(N *n, ztTraverser *trav, const M &m)
{
    if (!(n->flags & ztNode::NEEDS_ASD))
        return ZTTRAV_NEXT;
    trav->zt_pushMStack();
    Precision<M>::preMult(trav, m);
    const int r = n->ztGroup::ASDtrav(trav);
    trav->zt_popMStack();
    return r;
}

// A static node's flattening: the children take m, the node becomes an
// identity and the parent keeps it: 0.
template <class N> int flattenStatic(N *n, ztTraverser *trav)
{
    if (n->flags & ztNode::XFORM_IDENTITY)
        return n->ztGroup::nb_flatten(trav);
    trav->zt_pushMStack();
    Precision<typename std::remove_pointer<decltype(n->mat)>::type>::preMult(trav, *n->mat);
    n->ztGroup::nb_flatten(trav);
    trav->zt_popMStack();
    n->mat->makeIdent();
    n->invMat->makeIdent();
    n->flags |= ztNode::XFORM_IDENTITY | ztNode::XFORM_TRANSLATE;
    n->zt_addUpdate(ztNode::UPDATE_FLAGS);
    n->maxScale = 1;
    n->zt_addUpdate(N::UPDATE_MAX_SCALE);
    n->zt_dirty(ztNode::SUBTREE_DIRTY | ztNode::BOUND_DIRTY);
    trav->node = n;
    return 0;
}

// A moving node's flattening: the children under the identity, and the
// node stays as it is (the parent wraps it): 1.
template <class N> int flattenMoving(N *n, ztTraverser *trav)
{
    trav->zt_pushIdentMStack();
    n->ztGroup::nb_flatten(trav);
    trav->zt_popMStack();
    trav->node = n;
    return 1;
}

// Prints a node: its matrix (verbose), the maximum scale when asked, the
// children's count and, with bit 5 of which, the children.
template <class N, class M>
void writeXform(N *n, ztTraverser *trav, unsigned int which, unsigned int verbose, const M *m,
                bool withScale)
{
    thread_local WalkDepth writeWalk("ztSCS::nb_write()", "written");
    n->zt_preWrite(trav, which, verbose);
    if (FILE *f = trav->writeFile) {
        if (n->flags & ztNode::XFORM_IDENTITY) {
            trav->zt_indent(0);
            fputs("Matrix: IDENTITY\n", f);
        } else if (verbose) {
            static const char *const rows[4] = {"{%f %f %f %f\n", "\t     %f %f %f %f\n",
                                                "\t     %f %f %f %f\n", "\t     %f %f %f %f}\n"};
            trav->zt_indent(0);
            fputs("Matrix: ", f);
            for (int i = 0; i < 4; i++) {
                if (i > 0)
                    trav->zt_indent(0);
                fprintf(f, rows[i], (double)m->mat[i][0], (double)m->mat[i][1],
                        (double)m->mat[i][2], (double)m->mat[i][3]);
            }
            if (withScale)
                fprintf(f, "\t    Max Scale: %f\n", (double)n->maxScale);
        }
        trav->zt_indent(0);
        fprintf(f, "Num Children: %d\n", n->nb_getNumChildren());
    }
    if (which & 32) {
        WalkLevel level(writeWalk);
        if (level) {
            const int saved = trav->writeIndex;
            for (int i = 0; i < n->nb_getNumChildren(); i++) {
                trav->writeIndex = i;
                if (ztNode *child = n->zt_child(i))
                    child->nb_write(trav, which, verbose);
            }
            trav->writeIndex = saved;
        }
    }
    n->zt_postWrite(trav, which, verbose);
}

// The node's bound: child carried by the matrix, its radius stretched by
// the largest scale.
template <class N, class M> void moveBoundOf(N *n, const ztSphere &child, const M &m)
{
    using P = Precision<M>;
    using V = typename P::V;
    using T = typename P::T;
    if (child.radius < 0) {
        n->bound = child;
    } else {
        const V c((T)child.center[0], (T)child.center[1], (T)child.center[2]);
        V moved;
        moved.xformPt(c, m);
        n->bound.center.set((float)moved[0], (float)moved[1], (float)moved[2]);
        n->bound.radius = (float)(child.radius * n->maxScale);
    }
    n->zt_addUpdate(ztNode::UPDATE_BOUND);
}

// A double-precision node's bound keeps its centre in single precision:
// its radius grows by the rounding of a centre that far out (the root of
// 3 times 2^-23 times its largest coordinate).
template <class N> void widenForFloatCentre(N *n)
{
    if (n->bound.radius < 0)
        return;
    const ztVec3 &c = n->bound.center;
    const double far = fmax(fabs((double)c[0]), fmax(fabs((double)c[1]), fabs((double)c[2])));
    n->bound.radius = (float)(n->bound.radius + far * 1.7320508 * 1.1920928955078125e-7);
}

// A static node's clean: the children, then its bound around theirs
// carried by the matrix; `widen` adds a precision's allowance.
template <class N, class W> void cleanStatic(N *n, uint64_t bits, float *stats, W widen)
{
    if (!(n->flags & bits))
        return;
    if (stats)
        stats[ZTSTATS_NODE_SCS] += 1.0f;
    n->zt_cleanChildren(bits, stats);
    uint64_t rest = bits;
    const uint64_t boundBits = ztNode::SUBTREE_DIRTY | ztNode::BOUND_DIRTY;
    if (bits & boundBits) {
        if ((n->flags & ztNode::BOUND_DIRTY) && !(n->flags & ztNode::STATIC_BOUND)) {
            ztSphere child;
            n->zt_calcChildBSphere(&child);
            if (n->flags & ztNode::XFORM_IDENTITY) {
                n->bound = child;
                n->zt_addUpdate(ztNode::UPDATE_BOUND);
            } else {
                moveBoundOf(n, child, *n->mat);
                widen(n);
            }
        }
        n->flags &= ~boundBits;
        rest &= ~boundBits;
    }
    n->ztGroup::nb_clean(rest, NULL);
    n->flags &= ~rest;
}

// ---- the dynamic form ----

constexpr unsigned int dcsRebuild = ZTDCS_REBUILD_COORD | ZTDCS_REBUILD_POS | ZTDCS_REBUILD_SCALE;

// Records changes: bound stale marks the bounds above (the node keeps its
// own bound's bit, its bound being moved, not recomputed), a rebuild marks
// the transforms' bit for the clean passes.
template <class N> void dirtyDCS(N *n, unsigned int bits)
{
    if (n->flags & ztNode::STATIC_BOUND)
        bits &= ~ZTDCS_BOUND_STALE;
    n->state |= bits;
    const bool rebuild = (bits & dcsRebuild) != 0;
    if (bits & ZTDCS_BOUND_STALE) {
        const uint64_t own = n->flags & ztNode::BOUND_DIRTY;
        n->zt_dirty(ztNode::SUBTREE_DIRTY | ztNode::BOUND_DIRTY |
                    (rebuild ? ztNode::XFORM_DIRTY : 0));
        n->flags = (n->flags & ~ztNode::BOUND_DIRTY) | own;
    } else if (rebuild) {
        n->zt_dirty(ztNode::XFORM_DIRTY);
    }
}

// Makes the node's matrix general (never treated as an identity or a
// pure translation), recording the flags.
template <class N> void dcsGeneral(N *n, uint64_t clear)
{
    n->flags &= ~clear;
    n->zt_addUpdate(ztNode::UPDATE_FLAGS);
}

template <class N, class T> bool anyAbove(T eta, T a, T b, T c)
{
    return fabs(a) > eta || fabs(b) > eta || fabs(c) > eta;
}

template <class N, class C> void dcsSetCoord(N *n, const C &c)
{
    using P = Precision<typename std::remove_reference<decltype(n->matrix)>::type>;
    const char *setter = std::is_same<C, ztCoordd>::value ? "nb_setCoordd" : "nb_setCoord";
    if (!finiteArgs(n, setter, c.xyz[0], c.xyz[1], c.xyz[2], c.hpr[0], c.hpr[1], c.hpr[2]))
        return;
    n->coord = c;
    n->state =
        (n->state & ~ZTDCS_SET_WHOLE) | ZTDCS_POSITIONED | ZTDCS_FROM_COORD | ZTDCS_INVERSE_STALE;
    const auto eta = P::eta();
    if (anyAbove<N>(eta, c.xyz[0], c.xyz[1], c.xyz[2]) ||
        anyAbove<N>(eta, c.hpr[0], c.hpr[1], c.hpr[2]))
        n->flags &= ~(ztNode::XFORM_TRANSLATE | ztNode::XFORM_IDENTITY);
    n->zt_addUpdate(ztNode::UPDATE_FLAGS);
    dirtyDCS(n, ZTDCS_REBUILD_COORD | ZTDCS_REBUILD_POS | ZTDCS_BOUND_STALE);
}

template <class N, class T> void dcsSetRot(N *n, T h, T p, T r)
{
    using P = Precision<typename std::remove_reference<decltype(n->matrix)>::type>;
    if (!finiteArgs(n, "nb_setRot", h, p, r))
        return;
    n->coord.hpr.set(h, p, r);
    n->state = (n->state & ~ZTDCS_SET_WHOLE) | ZTDCS_FROM_COORD | ZTDCS_INVERSE_STALE;
    if (anyAbove<N>(P::eta(), h, p, r))
        dcsGeneral(n, ztNode::XFORM_TRANSLATE | ztNode::XFORM_IDENTITY);
    dirtyDCS(n, ZTDCS_REBUILD_COORD | ZTDCS_BOUND_STALE);
}

template <class N, class T> void dcsSetTrans(N *n, T x, T y, T z)
{
    using P = Precision<typename std::remove_reference<decltype(n->matrix)>::type>;
    if (!finiteArgs(n, "nb_setTrans", x, y, z))
        return;
    n->coord.xyz.set(x, y, z);
    n->state |= ZTDCS_POSITIONED | ZTDCS_INVERSE_STALE;
    if (anyAbove<N>(P::eta(), x, y, z))
        dcsGeneral(n, ztNode::XFORM_IDENTITY);
    dirtyDCS(n, ZTDCS_REBUILD_POS | ZTDCS_BOUND_STALE);
}

template <class N, class T> void dcsSetScale(N *n, T x, T y, T z, bool uniform)
{
    using P = Precision<typename std::remove_reference<decltype(n->matrix)>::type>;
    if (!finiteArgs(n, "nb_setScale", x, y, z))
        return;
    n->scale.set(x, y, z);
    n->state = uniform ? n->state | ZTDCS_UNIFORM : n->state & ~ZTDCS_UNIFORM;
    n->state |= ZTDCS_SCALED | ZTDCS_INVERSE_STALE;
    const T e = P::epsilon();
    if (fabs(x - 1) > e || fabs(y - 1) > e || fabs(z - 1) > e) {
        n->hasScale = 1;
        dcsGeneral(n, ztNode::XFORM_TRANSLATE | ztNode::XFORM_IDENTITY);
    } else {
        n->hasScale = 0;
    }
    dirtyDCS(n, ZTDCS_REBUILD_SCALE | ZTDCS_BOUND_STALE);
}

// A whole matrix: the node records what it really holds, its position
// and its rows' lengths as the scale, so that a later setter rebuilds from
// them (a rescale brings each row to its new length, a rotation is scaled
// by the lengths) whatever the matrix's kind.
template <class N, class M> void dcsSetMat(N *n, const M &m)
{
    using P = Precision<M>;
    using T = typename P::T;
    if (!isFinite(m)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s::nb_setMat() Matrix not finite: ignored.",
                 n->getTypeName());
        return;
    }
    n->matrix = m;
    n->coord.xyz.set(m.mat[3][0], m.mat[3][1], m.mat[3][2]);
    n->coord.hpr.set(0, 0, 0);
    if (!(n->state & ZTDCS_TYPE_FIXED))
        n->matType = (unsigned int)m.getMatType();
    const unsigned int type = n->matType;
    n->state &= ~(ZTDCS_SCALED | ZTDCS_UNIFORM | ZTDCS_APPLIED_VALID | ZTDCS_APPLIED_UNIFORM |
                  ZTDCS_FROM_COORD | dcsRebuild);
    n->state |= ZTDCS_POSITIONED | ZTDCS_SET_WHOLE | ZTDCS_INVERSE_STALE | ZTDCS_APPLIED_VALID;
    T len[3];
    for (int i = 0; i < 3; i++)
        len[i] = (T)sqrt(m.mat[i][0] * m.mat[i][0] + m.mat[i][1] * m.mat[i][1] +
                         m.mat[i][2] * m.mat[i][2]);
    n->scale.set(len[0], len[1], len[2]);
    n->applied = n->scale;
    const T e = P::epsilon();
    const bool scaled = fabs(len[0] - 1) > e || fabs(len[1] - 1) > e || fabs(len[2] - 1) > e;
    if (scaled) {
        n->state |= ZTDCS_SCALED;
        const T big = fmax(len[0], fmax(len[1], len[2]));
        if (big - fmin(len[0], fmin(len[1], len[2])) <= e * big)
            n->state |= ZTDCS_UNIFORM | ZTDCS_APPLIED_UNIFORM;
    }
    // Whether normals need renormalising follows the matrix's kind (an
    // application that fixed a kind without scale vouches for unit axes).
    if (!(type & ZTMTX_SCALE))
        n->hasScale = 0;
    else if (scaled)
        n->hasScale = 1;
    n->maxScale = stretchOf(m);
    dirtyDCS(n, ZTDCS_BOUND_STALE);
    n->zt_addUpdate(N::UPDATE_DCS);
}

template <class N> void dcsSetMatType(N *n, unsigned int type)
{
    if (type == n->matType)
        return;
    n->matType = type;
    n->state = type == ~0u ? n->state & ~ZTDCS_TYPE_FIXED : n->state | ZTDCS_TYPE_FIXED;
    n->zt_addUpdate(N::UPDATE_DCS);
}

template <class N> unsigned int dcsGetMatType(const N *n)
{
    return (n->state & ZTDCS_TYPE_FIXED) ? n->matType : ~0u;
}

// Rows 0-2 of m multiplied by s's components.
template <class M, class V> void scaleRows(M &m, const V &s)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m.mat[i][j] *= s[i];
}

template <class N> void dcsCleanMat(N *n, const char *what)
{
    using M = typename std::remove_reference<decltype(n->matrix)>::type;
    using P = Precision<M>;
    unsigned int &st = n->state;
    if (st & ZTDCS_REBUILD_COORD) {
        P::makeCoord(n->matrix, n->coord);
        if (st & ZTDCS_SCALED)
            scaleRows(n->matrix, n->scale);
        st = (st & ~(ZTDCS_REBUILD_COORD | ZTDCS_APPLIED_UNIFORM)) | ZTDCS_APPLIED_VALID;
        n->applied = n->scale;
    } else if (st & ZTDCS_REBUILD_SCALE) {
        if (st & ZTDCS_FROM_COORD) {
            P::makeCoord(n->matrix, n->coord);
            scaleRows(n->matrix, n->scale);
        } else if (st & ZTDCS_SET_WHOLE) {
            // Rows carry the applied scale: each is brought to its new
            // length. A row scaled to 0 holds no direction to rescale: it
            // stays 0, and so does its scale.
            auto f = n->scale;
            if (st & ZTDCS_APPLIED_VALID) {
                for (int i = 0; i < 3; i++) {
                    const auto a = n->applied[i];
                    if (a == 0) {
                        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                                 "%s::zt_cleanMat() Axis %d was scaled by 0 and keeps that scale.",
                                 what, i);
                        f[i] = 1;
                        n->scale[i] = 0;
                    } else {
                        f[i] = n->scale[i] / a;
                    }
                }
            }
            scaleRows(n->matrix, f);
        } else {
            n->matrix.makeScale(n->scale[0], n->scale[1], n->scale[2]);
            if (st & ZTDCS_POSITIONED)
                n->matrix.setRow(3, n->coord.xyz);
            st &= ~ZTDCS_REBUILD_POS;
        }
        st |= ZTDCS_APPLIED_VALID;
        n->applied = n->scale;
        if (st & ZTDCS_UNIFORM)
            st |= ZTDCS_APPLIED_UNIFORM;
        else
            st &= ~ZTDCS_APPLIED_UNIFORM;
    }
    if (st & ZTDCS_REBUILD_POS)
        n->matrix.setRow(3, n->coord.xyz);
    st &= ~dcsRebuild;
    n->maxScale = stretchOf(n->matrix);
    n->zt_addUpdate(N::UPDATE_DCS);
}

template <class N> void dcsCleanXBSphere(N *n)
{
    if (n->state & dcsRebuild)
        n->zt_cleanMat();
    moveBoundOf(n, n->childBound, n->matrix);
    n->state &= ~ZTDCS_BOUND_STALE;
}

template <class N> void dcsClean(N *n, uint64_t bits, float *stats)
{
    if (n->flags & bits)
        n->zt_cleanChildren(bits, stats);
    int cleaned = 0;
    uint64_t rest = bits;
    const uint64_t boundBits = ztNode::SUBTREE_DIRTY | ztNode::BOUND_DIRTY;
    if ((bits & boundBits) && !(n->flags & ztNode::STATIC_BOUND)) {
        if (n->flags & ztNode::BOUND_DIRTY) {
            n->zt_calcChildBSphere(&n->childBound);
            n->zt_cleanXBSphere();
            cleaned = 1;
        } else if (n->state & (dcsRebuild | ZTDCS_BOUND_STALE)) {
            n->zt_cleanXBSphere();
            cleaned = 1;
        }
    }
    if (bits & boundBits) {
        n->flags &= ~boundBits;
        rest &= ~boundBits;
    }
    if ((bits & ztNode::XFORM_DIRTY) && (n->state & dcsRebuild)) {
        n->zt_cleanMat();
        cleaned = 1;
    }
    if (stats)
        stats[ZTSTATS_NODE_DCS] += (float)cleaned;
    n->ztGroup::nb_clean(rest, NULL);
    n->flags &= ~rest;
}

// Every field of the dynamic form from src (after the base part in a
// clone); the matrix pointers designate the node's own storage.
template <class N> void dcsCopy(N *n, const N *src)
{
    n->mat = &n->matrix;
    n->invMat = &n->inverse;
    n->matrix = src->matrix;
    n->inverse = src->inverse;
    n->maxScale = src->maxScale;
    n->hasScale = src->hasScale;
    n->coord = src->coord;
    n->scale = src->scale;
    n->childBound = src->childBound;
    n->state = src->state;
    n->matType = src->matType;
    n->applied = src->applied;
}

// The dynamic form's update: state, type, scales and the matrix's first
// three columns.
template <class N> void dcsUpdate(N *n, const N *src)
{
    n->state = src->state;
    n->matType = src->matType;
    n->maxScale = src->maxScale;
    n->hasScale = src->hasScale;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            n->matrix.mat[i][j] = src->matrix.mat[i][j];
}

// ---- the flux form ----

// The flux's current data as the matrix, or the node's identity without
// a flux.
template <class N, class M> M *fluxMatrix(N *n, M *ident)
{
    n->mat = n->flux ? static_cast<M *>(n->flux->getCurData()) : ident;
    if (n->mat == NULL)
        n->mat = ident;
    return n->mat;
}

// Whether f can drive a node of matrix type M: warns and answers false
// for NULL or a flux smaller than the matrix.
template <class M> bool fluxFits(ztFlux *f, const char *what)
{
    if (f == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s::setFlux():  Null flux", what);
        return false;
    }
    if (f->getDataSize() < sizeof(M)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "%s::setFlux():  Flux data of %u bytes holds no matrix of %u bytes", what,
                 f->getDataSize(), (unsigned int)sizeof(M));
        return false;
    }
    return true;
}

// The flux form's fields from src (after the group part in a clone): the
// flux is shared, never written.
template <class N> void fcsCopy(N *n, const N *src)
{
    n->maxScale = src->maxScale;
    n->hasScale = src->hasScale;
    n->flux = src->flux;
    n->invMat = &n->inverse;
    n->zt_refresh();
    n->inverse = src->inverse;
    n->childBound = src->childBound;
    n->state = src->state;
    n->matType = src->matType;
}

template <class N> void fcsUpdate(N *n, const N *src)
{
    n->state = src->state;
    n->matType = src->matType;
    n->flux = src->flux;
    n->zt_refresh();
}

template <class N> void fcsSetMatType(N *n, unsigned int type)
{
    if (type == n->matType)
        return;
    n->matType = type;
    n->state = type == ~0u ? n->state & ~ZTDCS_TYPE_FIXED : n->state | ZTDCS_TYPE_FIXED;
    n->hasScale = (type & (ZTMTX_SCALE | ZTMTX_NONORTHO)) ? 1 : 0;
    n->zt_addUpdate(N::UPDATE_FCS);
}

template <class N> void dirtyFCS(N *n, unsigned int bits)
{
    if (n->flags & ztNode::STATIC_BOUND)
        bits &= ~ZTDCS_BOUND_STALE;
    n->state |= bits;
    if (bits & ZTDCS_BOUND_STALE) {
        const uint64_t own = n->flags & ztNode::BOUND_DIRTY;
        n->zt_dirty(ztNode::SUBTREE_DIRTY | ztNode::BOUND_DIRTY);
        n->flags = (n->flags & ~ztNode::BOUND_DIRTY) | own;
    }
}

template <class N> void fcsClean(N *n, uint64_t bits, float *stats)
{
    if (n->flags & bits)
        n->zt_cleanChildren(bits, stats);
    if (stats && bits)
        stats[ZTSTATS_NODE_FCS] += 1.0f;
    uint64_t rest = bits;
    const uint64_t boundBits = ztNode::SUBTREE_DIRTY | ztNode::BOUND_DIRTY;
    if (bits & boundBits) {
        if (!(n->flags & ztNode::STATIC_BOUND)) {
            const bool child = (n->flags & ztNode::BOUND_DIRTY) != 0;
            if (child)
                n->zt_calcChildBSphere(&n->childBound);
            if (child || (n->state & ZTDCS_BOUND_STALE))
                n->zt_cleanXBSphere();
        }
        n->flags &= ~boundBits;
        rest &= ~boundBits;
    }
    n->ztGroup::nb_clean(rest, NULL);
    n->flags &= ~rest;
}

} // namespace zt

#endif
