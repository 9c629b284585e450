// Points, light points and raster points. A point routine hands its set to
// the light-point routine of its own slot when the current GeoState's
// light-point state takes it; the light-point and raster-point routines
// draw the points in runs of near-equal sizes with alpha-treated colours,
// from the per-point arrays of the pre-pass (light points) or of a
// recorded raster command (raster points).
#include "draw/drawbody.h"

#include <ztLPointState.h>

#include <math.h>

namespace {

// Point i: its per-primitive colour and normal, then its per-vertex
// colour, normal and texture coordinate, last its coordinate. Colours go
// through `colour`.
template <int S, typename Colour>
inline void qvSendPoint(qvAttrs<S> &a, Colour colour)
{
    using A = qvAttrs<S>;
    if constexpr (A::c == ZTGS_PER_PRIM) {
        colour(a.col.at());
        a.col.step();
    }
    if constexpr (A::n == ZTGS_PER_PRIM) {
        glNormal3fv(a.nrm.at());
        a.nrm.step();
    }
    if constexpr (A::c == ZTGS_PER_VERTEX) {
        colour(a.col.at());
        a.col.step();
    }
    if constexpr (A::n == ZTGS_PER_VERTEX) {
        glNormal3fv(a.nrm.at());
        a.nrm.step();
    }
    a.textured(0);
    a.advanceTextured(1);
}

inline void qvPlainColour(const float *c) { glColor4fv(c); }

// The whole set in one run at the set's point size.
template <int S, typename Colour>
inline void qvPointRun(const ztGeoSet *g, int n, qvAttrs<S> &a, Colour colour)
{
    qvPointSize(g);
    a.begin(GL_POINTS);
    for (int i = 0; i < n; ++i)
        qvSendPoint(a, [&](const float *c) { colour(c, i); });
    glEnd();
}

// The colour sent for a stored colour c with alpha factor f: its own with
// its alpha scaled by f, or for a negative factor (or one that is not a
// number) the back colour with its alpha scaled by -f.
inline void qvAlphaTreated(const float *c, float f, const float *back)
{
    float t[4];
    if (f >= 0.0f) {
        t[0] = c[0];
        t[1] = c[1];
        t[2] = c[2];
        t[3] = c[3] * f;
    } else {
        t[0] = back[0];
        t[1] = back[1];
        t[2] = back[2];
        t[3] = back[3] * -f;
    }
    glColor4fv(t);
}

// The per-point arrays a family reads.
template <int F>
struct qvPointArrays;
template <>
struct qvPointArrays<QV_FAM_LIGHT_POINTS> {
    static const float *sizes() { return _ztLPointSizes; }
    static const float *alphas() { return _ztLPointAlphaFactors; }
    static int points(const ztGeoSet *g) { return g->numPrims; }
};
template <>
struct qvPointArrays<QV_FAM_RASTER_POINTS> {
    static const float *sizes() { return _ztLPointRasterSizes; }
    static const float *alphas() { return _ztLPointRasterAlphaFactors; }
    // A recorded raster command holds values for the points of its
    // recording only.
    static int points(const ztGeoSet *g)
    {
        return g->numPrims < qvRasterPointLimit ? g->numPrims : qvRasterPointLimit;
    }
};

// A light-point routine once the alpha treatment is known (Treat: the
// routine sends colours and the state's alpha-factor flag is set).
template <int F, int S, bool Treat>
void qvDrawLightPoints(const ztGeoSet *g, qvAttrs<S> &a, const ztLPointState *L)
{
    using A = qvAttrs<S>;
    const int n = qvPointArrays<F>::points(g);
    const float *alphas = Treat ? qvPointArrays<F>::alphas() : nullptr;
    auto colour = [&](const float *c, int i) {
        if constexpr (Treat)
            qvAlphaTreated(c, alphas[i], L->backColor);
        else
            glColor4fv(c);
    };
    if constexpr (A::c == ZTGS_OVERALL) {
        if (n > 0)
            colour(a.col.at(), 0);
        else
            glColor4fv(a.col.at());
    }
    if constexpr (A::n == ZTGS_OVERALL)
        glNormal3fv(a.nrm.at());
    if (L->sizingMode == 0) {
        qvPointRun(g, n, a, colour);
        return;
    }
    // Runs: a point whose size differs from the size that opened the run by
    // more than the size step opens the next one. A size that is no number
    // joins the run open (the first point's opens one at the size in
    // force), and the next point with a size opens its own.
    const float *sizes = qvPointArrays<F>::sizes();
    const float step = L->sizeStep;
    bool open = false, sized = false;
    float runSize = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float s = sizes[i];
        const bool number = s == s;
        if (!open || (number && (!sized || fabsf(s - runSize) > step))) {
            if (open)
                glEnd();
            const float px = qvScaledSize(s);
            if (px > 0.0f)
                glPointSize(px);
            a.begin(GL_POINTS);
            open = true;
            runSize = s;
            sized = number;
        }
        qvSendPoint(a, [&](const float *c) { colour(c, i); });
    }
    if (open)
        glEnd();
}

template <int F>
struct qvLightPointFamily {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        const ztGeoState *gs = ztCurGState;
        const ztLPointState *L = gs ? gs->lpState : nullptr;
        if (L == nullptr) {
            // Nothing to say how: plain points, colours as stored.
            a.overall();
            qvPointRun(g, g->numPrims, a, [](const float *c, int) { qvPlainColour(c); });
            return;
        }
        if constexpr (qvAttrs<S>::c != ZTGS_OFF) {
            if (L->flags & ZTLPS_F_ALPHA) {
                qvDrawLightPoints<F, S, true>(g, a, L);
                return;
            }
        }
        qvDrawLightPoints<F, S, false>(g, a, L);
    }
};

} // namespace

bool qvLightPointDetour(ztGeoSet *g, int slot, char *coords, char *normals, char *colors,
                        char *texCoords)
{
    const ztGeoState *gs = ztCurGState;
    if (gs == nullptr || gs->lpState == nullptr || !gs->enLPointState)
        return false;
    ztLPointState *L = gs->lpState;
    if (L->qv_pre(g, &_ztLPointSizes, &_ztLPointAlphaFactors)) {
        _ztGSetLPointDrawFuncs[slot](g, coords, normals, colors, texCoords);
        L->qv_post(g);
        return true;
    }
    L->qv_post(g);
    return L->intensity == 0.0f;
}

// Plain points: the set's point size, then every point in one run.
template <>
struct qvFamily<QV_FAM_POINTS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        qvPointRun(g, g->numPrims, a, [](const float *c, int) { qvPlainColour(c); });
    }
};

template <>
struct qvFamily<QV_FAM_LIGHT_POINTS> : qvLightPointFamily<QV_FAM_LIGHT_POINTS> {};
template <>
struct qvFamily<QV_FAM_RASTER_POINTS> : qvLightPointFamily<QV_FAM_RASTER_POINTS> {};

QV_DRAW_FAMILY(QV_FAM_POINTS)
QV_DRAW_FAMILY(QV_FAM_LIGHT_POINTS)
QV_DRAW_FAMILY(QV_FAM_RASTER_POINTS)
