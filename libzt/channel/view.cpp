// A channel's view and frustum: the view and its offsets, the frustum's
// shape, the world frustum and cull polytope derived from them, the
// pixel quantities of LOD, and the containment tests.
#include <ztChannel.h>
#include <ztCoord.h>
#include <ztCoordd.h>
#include <ztNotify.h>

#include "channel/chan.h"
#include "nodes/xform.h"

#include <float.h>
#include <math.h>

namespace {

const float snapLimit = 1e-7f;
const float piDegrees = 3.1415927f / 180.0f;

float snap(float v) { return fabsf(v) < snapLimit ? 0.0f : v; }

void snap(ztVec3 &v)
{
    for (int i = 0; i < 3; i++)
        v[i] = snap(v[i]);
}

// tan(degrees / 2), rounded to single precision.
float halfTan(float degrees) { return tanf(degrees * 0.5f * piDegrees); }

// A field of view is given when it is above 0 and below 180.
bool fovGiven(float fov) { return fov > 0.0f && !(fov >= 180.0f); }

// Matrix kinds a view's inverse may take as orthonormal.
const int orthonormalOnly = ZTMTX_TRANSLATE | ZTMTX_ROTATE | ZTMTX_MIRROR;

double snap(double v) { return fabs(v) < (double)snapLimit ? 0.0 : v; }

ztMatrix4d widen(const ztMatrix &m)
{
    ztMatrix4d d;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            d.mat[i][j] = m.mat[i][j];
    return d;
}

ztMatrix narrow(const ztMatrix4d &d)
{
    ztMatrix m;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m.mat[i][j] = (float)d.mat[i][j];
    return m;
}

ztVec3 narrow(const ztVec3d &v) { return ztVec3((float)v[0], (float)v[1], (float)v[2]); }
ztVec3d widen(const ztVec3 &v) { return ztVec3d(v[0], v[1], v[2]); }

// An angle's single-precision rounding; beyond float's range, infinite.
float narrowAngle(double a)
{
    return fabs(a) <= (double)FLT_MAX ? (float)a : (a < 0 ? -INFINITY : INFINITY);
}

// The offset view a view and its offsets (NULL: none) compose, as the
// channel draws it, in single precision `f` and in double `d`. A view
// given in double precision (`isDouble`, whatever its values) takes its
// offsets in double and draws from the rounding of that: the
// single-precision product would round the eye far from the origin, and
// the double view would no longer be the one in use. A view given in
// single precision composes in single precision, and `d` is that product
// widened.
void composeOffsetView(const ztMatrix &view, const ztMatrix4d &viewD, bool isDouble,
                       const ztMatrix *offset, ztMatrix &f, ztMatrix4d &d)
{
    if (offset == NULL) {
        f = view;
        d = isDouble ? viewD : widen(view);
    } else if (isDouble) {
        d.mult(widen(*offset), viewD);
        f = narrow(d);
    } else {
        f.mult(*offset, view);
        d = widen(f);
    }
}

// Whether every element of a double matrix has a single-precision
// rounding that is finite.
bool fitsFloat(const ztMatrix4d &d)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (!(fabs(d.mat[i][j]) <= (double)FLT_MAX))
                return false;
    return true;
}

// The inverse of an offset view as the draw takes it, orthonormal or not,
// without the warning a singular matrix gives there (the draw gives it):
// false for a singular one.
template <class M> bool invertAsDrawn(M &inv, const M &m)
{
    if ((m.getMatType() & ~orthonormalOnly) == 0) {
        inv.invertOrthoN(m);
        return true;
    }
    return inv.invertFull(m) != 0;
}

// Whether a channel given the view `viewD` (a single-precision view
// widened, or one given in double: `isDouble`) and these offsets (NULL:
// none) draws with finite numbers: its offset view in single precision
// and in double, and the inverse the draw loads (a double view's taken in
// double and rounded).
bool drawable(const ztMatrix4d &viewD, bool isDouble, const ztMatrix *offset)
{
    if (!fitsFloat(viewD))
        return false;
    ztMatrix f;
    ztMatrix4d d;
    composeOffsetView(narrow(viewD), viewD, isDouble, offset, f, d);
    if (!fitsFloat(d) || !zt::isFinite(f))
        return false;
    if (isDouble) {
        ztMatrix4d inv;
        return !invertAsDrawn(inv, d) || fitsFloat(inv);
    }
    ztMatrix inv;
    return !invertAsDrawn(inv, f) || zt::isFinite(inv);
}

} // namespace

bool ztChannel::zt_viewRefused(const char *setter, const ztMatrix4d &own,
                               const ztMatrix4d &shared, bool isDouble)
{
    bool fits = drawable(own, isDouble, (flags & ZTCHAN_F_OFFSETS) ? &viewOffsetMat : NULL);
    zt_forShared(ZTCHAN_SHARE_VIEW, [&](ztChannel *m) {
        fits = fits && drawable(shared, isDouble,
                                (m->flags & ZTCHAN_F_OFFSETS) ? &m->viewOffsetMat : NULL);
    });
    if (!fits)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztChannel::%s() Values give a view that is not finite: ignored.", setter);
    return !fits;
}

/* ---------------- view ---------------- */

void ztChannel::nb_setView(const ztVec3 &xyz, const ztVec3 &hpr)
{
    if (!zt::finiteArgs(this, "nb_setView", xyz[0], xyz[1], xyz[2], hpr[0], hpr[1], hpr[2]))
        return;
    ztCoord c;
    c.xyz = xyz;
    c.hpr = hpr;
    snap(c.xyz);
    snap(c.hpr);
    ztMatrix mat;
    mat.makeCoord(&c);
    if (zt_viewRefused("nb_setView", widen(mat), widen(mat), false))
        return;
    viewXYZ = c.xyz;
    viewHPR = c.hpr;
    viewMat = mat;
    viewDouble = false;
    viewMatD = widen(viewMat);
    viewHPRd = widen(viewHPR);
    zt_viewSet(viewMat, viewMatD);
}

void ztChannel::zt_viewSet(const ztMatrix &mat, const ztMatrix4d &matD)
{
    zt_calcView();
    zt_forShared(ZTCHAN_SHARE_VIEW, [&](ztChannel *m) {
        m->viewXYZ = viewXYZ;
        m->viewHPR = viewHPR;
        m->viewMat = mat;
        m->viewMatD = matD;
        m->viewDouble = viewDouble;
        m->viewHPRd = viewHPRd;
        m->zt_calcView();
    });
}

void ztChannel::nb_getView(ztVec3 &xyz, ztVec3 &hpr) const
{
    xyz = viewXYZ;
    hpr = viewHPR;
}

void ztChannel::nb_setViewMat(const ztMatrix &m)
{
    if (!zt::isFinite(m)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztChannel::nb_setViewMat() Values not finite: ignored.");
        return;
    }
    ztMatrix mat;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            mat.mat[i][j] = snap(m.mat[i][j]);
    if (zt_viewRefused("nb_setViewMat", widen(mat), widen(m), false))
        return;
    viewMat = mat;
    viewDouble = false;
    ztCoord c;
    viewMat.getOrthoCoord(&c);
    viewXYZ = c.xyz;
    viewHPR = c.hpr;
    viewMatD = widen(viewMat);
    viewHPRd = widen(viewHPR);
    zt_viewSet(m, widen(m));
}

void ztChannel::nb_setViewD(const ztVec3d &xyz, const ztVec3d &hpr)
{
    if (!zt::finiteArgs(this, "nb_setViewD", xyz[0], xyz[1], xyz[2], hpr[0], hpr[1], hpr[2]))
        return;
    ztCoordd c;
    for (int i = 0; i < 3; i++) {
        c.xyz[i] = snap(xyz[i]);
        c.hpr[i] = snap(hpr[i]);
    }
    ztMatrix4d matD;
    matD.makeCoordd(&c);
    // The angles are also read back, and drawn by the earth/sky, in
    // single precision.
    ztMatrix turn;
    turn.makeEuler(narrowAngle(c.hpr[0]), narrowAngle(c.hpr[1]), narrowAngle(c.hpr[2]));
    if (!zt::isFinite(turn)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztChannel::nb_setViewD() Values give a view that is not finite: ignored.");
        return;
    }
    if (zt_viewRefused("nb_setViewD", matD, matD, true))
        return;
    viewXYZ = narrow(c.xyz);
    viewHPR = narrow(c.hpr);
    viewDouble = true;
    viewMatD = matD;
    viewMat = narrow(viewMatD);
    viewHPRd = c.hpr;
    zt_viewSet(viewMat, viewMatD);
}

void ztChannel::nb_getViewD(ztVec3d &xyz, ztVec3d &hpr) const
{
    viewMatD.getRow(3, xyz);
    hpr = viewHPRd;
}

void ztChannel::nb_setViewMatD(const ztMatrix4d &m)
{
    if (!zt::isFinite(m)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztChannel::nb_setViewMatD() Values not finite: ignored.");
        return;
    }
    ztMatrix4d matD;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            matD.mat[i][j] = snap(m.mat[i][j]);
    if (zt_viewRefused("nb_setViewMatD", matD, m, true))
        return;
    viewDouble = true;
    viewMatD = matD;
    viewMat = narrow(viewMatD);
    ztCoordd c;
    viewMatD.getOrthoCoordd(&c);
    viewXYZ = narrow(c.xyz);
    viewHPR = narrow(c.hpr);
    viewHPRd = c.hpr;
    zt_viewSet(narrow(m), m);
}

void ztChannel::nb_getViewMatD(ztMatrix4d &m) const { m = viewMatD; }

void ztChannel::zt_getOffsetViewMatD(ztMatrix4d &m) const { m = offsetViewMatD; }

bool ztChannel::zt_viewIsDouble() const { return viewDouble; }

void ztChannel::zt_invertView(ztMatrix &inv) const
{
    if (viewDouble) {
        ztMatrix4d d;
        zt_invertViewD(d);
        inv = narrow(d);
    } else if ((offsetViewMat.getMatType() & ~orthonormalOnly) == 0) {
        inv.invertOrthoN(offsetViewMat);
    } else {
        inv.invertAff(offsetViewMat);
    }
}

void ztChannel::zt_invertViewD(ztMatrix4d &inv) const
{
    if ((offsetViewMatD.getMatType() & ~orthonormalOnly) == 0)
        inv.invertOrthoN(offsetViewMatD);
    else
        inv.invertAff(offsetViewMatD);
}

void ztChannel::nb_setViewOffsets(const ztVec3 &xyz, const ztVec3 &hpr)
{
    if (!zt::finiteArgs(this, "nb_setViewOffsets", xyz[0], xyz[1], xyz[2], hpr[0], hpr[1],
                        hpr[2]))
        return;
    const bool none = xyz[0] == 0.0f && xyz[1] == 0.0f && xyz[2] == 0.0f && hpr[0] == 0.0f &&
                      hpr[1] == 0.0f && hpr[2] == 0.0f;
    ztVec3 offXYZ = xyz, offHPR = hpr;
    snap(offXYZ);
    snap(offHPR);
    ztMatrix offMat;
    offMat.makeEuler(offHPR[0], offHPR[1], offHPR[2]);
    offMat.setRow(3, offXYZ);
    // Offsets that would turn this view, or a member's that shares them,
    // into one that is not finite stay out.
    const ztMatrix *applied = none ? NULL : &offMat;
    bool fits = drawable(viewMatD, viewDouble, applied);
    zt_forShared(ZTCHAN_SHARE_VIEW_OFFSETS, [&](ztChannel *m) {
        fits = fits && drawable(m->viewMatD, m->viewDouble, applied);
    });
    if (!fits) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztChannel::nb_setViewOffsets() Values give a view that is not finite: "
                 "ignored.");
        return;
    }
    if (none)
        flags &= ~ZTCHAN_F_OFFSETS;
    else
        flags |= ZTCHAN_F_OFFSETS;
    viewOffsetXYZ = offXYZ;
    viewOffsetHPR = offHPR;
    viewOffsetMat = offMat;
    zt_calcView();
    zt_addUpdate(ZTCHAN_UPDATE_OFFSETS);
    zt_forShared(ZTCHAN_SHARE_VIEW_OFFSETS, [&](ztChannel *m) {
        m->viewOffsetXYZ = viewOffsetXYZ;
        m->viewOffsetHPR = viewOffsetHPR;
        m->flags = (m->flags & ~ZTCHAN_F_OFFSETS) | (flags & ZTCHAN_F_OFFSETS);
        m->viewOffsetMat = viewOffsetMat;
        m->zt_calcView();
        m->zt_addUpdate(ZTCHAN_UPDATE_OFFSETS);
    });
}

void ztChannel::zt_holdView(const ztMatrix &m)
{
    viewMat = offsetViewMat = m;
    viewMatD = offsetViewMatD = widen(m);
    viewDouble = false;
    offsetViewMat.getRow(1, offsetViewVec);
}

void ztChannel::nb_getViewOffsets(ztVec3 &xyz, ztVec3 &hpr) const
{
    xyz = viewOffsetXYZ;
    hpr = viewOffsetHPR;
}

void ztChannel::zt_getViewPoint(ztVec3 &p) const { offsetViewMat.getRow(3, p); }

void ztChannel::zt_getOffsetView(ztVec3 &xyz, ztVec3 &hpr) const
{
    if (!(flags & ZTCHAN_F_OFFSETS)) {
        nb_getView(xyz, hpr);
        return;
    }
    ztCoord c;
    offsetViewMat.getOrthoCoord(&c);
    xyz = c.xyz;
    hpr = c.hpr;
}

/* ---------------- frustum shape ---------------- */

void ztChannel::nb_setFOV(float horiz, float vert)
{
    zt_setFOV(horiz, vert);
    zt_forShared(ZTCHAN_SHARE_PROJECTION, [&](ztChannel *m) { m->zt_setFOV(horiz, vert); });
}

void ztChannel::zt_setFOV(float horiz, float vert)
{
    if (horiz == fovH && vert == fovV)
        return;
    fovH = horiz;
    fovV = vert;
    const bool h = fovGiven(horiz), v = fovGiven(vert);
    if (h && v) {
        float n, f;
        baseFrust->getNearFar(&n, &f);
        const float th = halfTan(horiz), tv = halfTan(vert);
        baseFrust->makePersp(-n * th, n * th, -n * tv, n * tv);
        autoAspect = ZTCHAN_AUTO_ASPECT_NONE;
    } else if (h) {
        autoAspect = ZTCHAN_AUTO_ASPECT_HORIZONTAL;
        baseFrust->makeSimple(fovH);
    } else if (v) {
        autoAspect = ZTCHAN_AUTO_ASPECT_VERTICAL;
        baseFrust->makeSimple(fovV);
    } else {
        fovV = 45.0f;
        autoAspect = ZTCHAN_AUTO_ASPECT_VERTICAL;
        baseFrust->makeSimple(45.0f);
    }
    zt_calcFrust();
}

void ztChannel::nb_getFOV(float *horiz, float *vert) const { viewFrust->getFOV(horiz, vert); }

void ztChannel::nb_setNearFar(float n, float f)
{
    float cn, cf;
    baseFrust->getNearFar(&cn, &cf);
    if (!(n == cn && f == cf)) {
        baseFrust->setNearFar(n, f);
        zt_calcFrust();
    }
    zt_forShared(ZTCHAN_SHARE_NEARFAR, [&](ztChannel *m) {
        float mn, mf;
        m->baseFrust->getNearFar(&mn, &mf);
        if (!(n == mn && f == mf)) {
            m->baseFrust->setNearFar(n, f);
            m->zt_calcFrust();
        }
    });
}

void ztChannel::nb_getNearFar(float *n, float *f) const { viewFrust->getNearFar(n, f); }

void ztChannel::nb_setAspect(int which, float widthToHeight)
{
    baseFrust->setAspect(which, widthToHeight);
    zt_calcViewFrust();
    zt_forShared(ZTCHAN_SHARE_PROJECTION, [&](ztChannel *m) {
        m->baseFrust->setAspect(which, widthToHeight);
        m->zt_calcViewFrust();
    });
}

float ztChannel::nb_getAspect() const { return viewFrust->getAspect(); }

void ztChannel::nb_setAutoAspect(int which)
{
    auto set = [which](ztChannel *c) {
        if (c->autoAspect != which) {
            c->autoAspect = which;
            c->zt_calcFrust();
        }
    };
    set(this);
    zt_forShared(ZTCHAN_SHARE_PROJECTION, set);
}

void ztChannel::nb_makePersp(float l, float r, float b, float t) { zt_makeFrust(0, l, r, b, t); }

void ztChannel::nb_makeOrtho(float l, float r, float b, float t) { zt_makeFrust(1, l, r, b, t); }

void ztChannel::zt_makeFrust(int ortho, float l, float r, float b, float t)
{
    auto shape = [=](ztChannel *c) {
        if (ortho)
            c->baseFrust->makeOrtho(l, r, b, t);
        else
            c->baseFrust->makePersp(l, r, b, t);
        c->autoAspect = ZTCHAN_AUTO_ASPECT_NONE;
        c->zt_calcFrust();
    };
    shape(this);
    zt_forShared(ZTCHAN_SHARE_PROJECTION, shape);
}

void ztChannel::nb_makeSimple(float fov)
{
    auto make = [fov](ztChannel *c) {
        c->fovH = c->fovV = fov;
        c->baseFrust->makeSimple(fov);
        c->zt_calcFrust();
    };
    make(this);
    zt_forShared(ZTCHAN_SHARE_PROJECTION, make);
}

void ztChannel::nb_orthoXform(const ztFrustum *src, const ztMatrix &m)
{
    viewFrust->orthoXform(src, m);
    zt_addUpdate(ZTCHAN_UPDATE_FRUST);
}

int ztChannel::nb_getFrustType() const { return viewFrust->getFrustType(); }

void ztChannel::nb_getNear(ztVec3 &ll, ztVec3 &lr, ztVec3 &ul, ztVec3 &ur) const
{
    viewFrust->getNear(ll, lr, ul, ur);
}

void ztChannel::nb_getFar(ztVec3 &ll, ztVec3 &lr, ztVec3 &ul, ztVec3 &ur) const
{
    viewFrust->getFar(ll, lr, ul, ur);
}

int ztChannel::nb_getEye(ztVec3 &eye) const { return viewFrust->getEye(eye); }

void ztChannel::nb_getPtope(ztPolytope *dst) const { viewFrust->getPtope(dst); }

void ztChannel::nb_getBaseFrust(ztFrustum *dst) const { dst->copy(baseFrust); }

// The projection is the eye-space frustum's: the world frustum holds the
// same shape moved into the world, whose extents no projection reads.
void ztChannel::nb_apply() const { baseFrust->apply(); }

/* ---------------- cull volume ---------------- */

void ztChannel::nb_setCullPtope(const ztPolytope *ptope)
{
    if (ptope) {
        flags |= ZTCHAN_F_CULL_PTOPE;
        cullPtope->copy(ptope);
        zt_calcView();
    } else {
        flags &= ~ZTCHAN_F_CULL_PTOPE;
    }
    zt_addUpdate(ZTCHAN_UPDATE_CULL_PTOPE);
    zt_forShared(ZTCHAN_SHARE_CULL_PTOPE, [&](ztChannel *m) {
        m->flags = (m->flags & ~ZTCHAN_F_CULL_PTOPE) | (flags & ZTCHAN_F_CULL_PTOPE);
        if (flags & ZTCHAN_F_CULL_PTOPE) {
            m->cullPtope->copy(cullPtope);
            m->zt_calcView();
        }
        m->zt_addUpdate(ZTCHAN_UPDATE_CULL_PTOPE);
    });
}

int ztChannel::nb_getCullPtope(ztPolytope *dst, int space) const
{
    const bool set = (flags & ZTCHAN_F_CULL_PTOPE) != 0;
    if (space == ZTCHAN_WORLD_SPACE)
        dst->copy(set ? worldCullPtope : static_cast<const ztPolytope *>(viewFrust));
    else
        dst->copy(set ? cullPtope : static_cast<const ztPolytope *>(baseFrust));
    return set ? 1 : 0;
}

int ztChannel::nb_contains(const ztVec3 &p) const
{
    return (flags & ZTCHAN_F_CULL_PTOPE) ? worldCullPtope->contains(p) : viewFrust->contains(p);
}

int ztChannel::nb_contains(const ztSphere *s) const
{
    return (flags & ZTCHAN_F_CULL_PTOPE) ? worldCullPtope->contains(s) : viewFrust->contains(s);
}

int ztChannel::nb_contains(const ztBox *b) const
{
    return (flags & ZTCHAN_F_CULL_PTOPE) ? worldCullPtope->contains(b) : viewFrust->contains(b);
}

int ztChannel::nb_contains(const ztCylinder *c) const
{
    return (flags & ZTCHAN_F_CULL_PTOPE) ? worldCullPtope->contains(c) : viewFrust->contains(c);
}

int ztChannel::zt_cull(const ztSphere *s, unsigned int mask) const
{
    return (flags & ZTCHAN_F_CULL_PTOPE) ? worldCullPtope->contains(s)
                                         : viewFrust->qv_contains(s, mask);
}

int ztChannel::zt_cull(const ztBox *b, unsigned int mask) const
{
    return (flags & ZTCHAN_F_CULL_PTOPE) ? worldCullPtope->contains(b)
                                         : viewFrust->qv_contains(b, mask);
}

/* ---------------- what the view and frustum give ---------------- */

void ztChannel::zt_calcFrust()
{
    zt_calcAutoAspect();
    zt_calcViewFrust();
}

void ztChannel::zt_calcAutoAspect()
{
    int w, h;
    if (!zt_getPixelSize(&w, &h))
        return;
    baseFrust->setAspect(autoAspect, ((viewport[1] - viewport[0]) * (float)w) /
                                         ((viewport[3] - viewport[2]) * (float)h));
}

void ztChannel::zt_calcViewFrust()
{
    viewFrust->orthoXform(baseFrust, offsetViewMat);
    int W, H;
    // A channel smaller than a pixel (or a window not yet sized) keeps its
    // pixel quantities: they would divide by 0. A viewport many windows
    // wide counts as a billion pixels.
    const int w = zt_getPixelSize(&W, &H) ? (int)fminf((float)W * viewportSize[0], 1e9f) : 0;
    const int h = w > 0 ? (int)fminf((float)H * viewportSize[1], 1e9f) : 0;
    if (w > 0 && h > 0) {
        float fh, fv;
        viewFrust->getFOV(&fh, &fv);
        float r = 1.0f;
        if (fh <= 0.0f || fv <= 0.0f) {
            nearPixDist = 1.0f;
        } else {
            const float x = (0.5f * (float)w) / halfTan(fh);
            const float y = (0.5f * (float)h) / halfTan(fv);
            nearPixDist = y < x ? x : y;
            r = ztChanRefPixDist / nearPixDist;
        }
        const float t = (1.0f - lodFovWeight) + lodFovWeight * r;
        lodFovFactorSq = t * t;
        nearPixDistSq = nearPixDist * nearPixDist;
    }
    // The range scale holds also while the pixel quantities wait for a
    // size.
    lodRangeScaleSq = lodScale * lodScale * lodFovFactorSq;
    zt_addUpdate(ZTCHAN_UPDATE_FRUST);
}

void ztChannel::zt_calcView()
{
    composeOffsetView(viewMat, viewMatD, viewDouble,
                      (flags & ZTCHAN_F_OFFSETS) ? &viewOffsetMat : NULL, offsetViewMat,
                      offsetViewMatD);
    offsetViewMat.getRow(1, offsetViewVec);
    viewFrust->orthoXform(baseFrust, offsetViewMat);
    if (flags & ZTCHAN_F_CULL_PTOPE)
        worldCullPtope->orthoXform(cullPtope, offsetViewMat);
    offsetViewMat.getRow(3, lodViewPoint);
    zt_addUpdate(ZTCHAN_UPDATE_VIEW);
}
