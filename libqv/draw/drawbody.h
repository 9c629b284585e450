// What every immediate-mode routine is made of: one cursor per attribute,
// the shading prologue, and the senders of overall, per-primitive and
// per-vertex attributes. A routine's bindings and indexing are template
// arguments, so its loops hold nothing but the GL calls and the stepping
// of its cursors. Included by the family modules, each of which defines
// qvFamily<F> for its families and instantiates their slots, and by the
// draw paths for the shading prologue and sizes.
#ifndef QV_DRAW_DRAWBODY_H
#define QV_DRAW_DRAWBODY_H

#include "draw/drawcore.h"
#include "geoset/drawtables.h"

#include <ztGeoState.h>
#include <ztState.h>
#include <GL/gl.h>

// A walk over one attribute: over its array (array form) or over its
// 16-bit index list (indexed form). Position k counts from the cursor.
template <int N, bool Indexed>
struct qvCursor;

template <int N>
struct qvCursor<N, false> {
    const float *p;
    qvCursor(const char *list, const unsigned short *)
        : p(reinterpret_cast<const float *>(list)) {}
    const float *at(int k = 0) const { return p + N * k; }
    void step(int k = 1) { p += N * k; }
};

template <int N>
struct qvCursor<N, true> {
    const float *base;
    const unsigned short *i;
    qvCursor(const char *list, const unsigned short *index)
        : base(reinterpret_cast<const float *>(list)), i(index) {}
    const float *at(int k = 0) const { return base + N * i[k]; }
    void step(int k = 1) { i += k; }
};

// The shading prologue, by kind of routine.
enum qvShadeKind {
    QV_SHADE_CONSTANT, // no per-vertex colour or normal
    QV_SHADE_VARYING,  // per-vertex colours or normals
    QV_SHADE_FLAT      // a FLAT_ family
};

// Flat unless the lighting varies per vertex; smooth again after a draw
// routine chose flat; flat always. Nothing without a current GeoState.
template <qvShadeKind K>
inline void qvShadePrologue()
{
    const ztGeoState *gs = ztCurGState;
    if (!gs)
        return;
    const bool flatModel = gs->shadeModel == GL_FLAT;
    if constexpr (K == QV_SHADE_FLAT) {
        if (gs->shadeModel == GL_SMOOTH)
            ztGeoSet::qv_flatShade();
    } else if constexpr (K == QV_SHADE_VARYING) {
        if (flatModel && (gs->shadeFlags & ZTSHADE_DRAW_SET))
            ztGeoSet::qv_gourShade();
    } else {
        if (flatModel) {
            if (gs->shadeFlags & ZTSHADE_LOCAL)
                ztGeoSet::qv_gourShade();
        } else if (!(gs->shadeFlags & ZTSHADE_LOCAL)) {
            ztGeoSet::qv_flatShade();
        }
    }
}

// The current state's pixel scale (1 without a state).
inline float qvPixelScale() { return ztCurState ? ztCurState->pixScale : 1.0f; }

// The four cursors of a routine of slot S. Per-vertex attributes are sent
// at position k of their cursor; advance() then moves every per-vertex
// cursor past a primitive's vertices.
template <int S>
struct qvAttrs {
    static constexpr bool indexed = !qvSlotArray(S);
    static constexpr int c = qvSlotColor(S), n = qvSlotNormal(S);
    static constexpr bool t = qvSlotTex(S);

    qvCursor<4, indexed> col;
    qvCursor<3, indexed> nrm;
    qvCursor<2, indexed> tex;
    qvCursor<3, indexed> crd;

    qvAttrs(const ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
        : col(colors, g->colorIndex), nrm(normals, g->normalIndex),
          tex(texCoords, g->texCoordIndex), crd(coords, g->coordIndex) {}

    // Overall colour, then overall normal.
    void overall() const
    {
        if constexpr (c == ZTGS_OVERALL)
            glColor4fv(col.at());
        if constexpr (n == ZTGS_OVERALL)
            glNormal3fv(nrm.at());
    }
    // Whether the overall colour and normal are still to be sent. They go
    // with the set's first glBegin, inside it: sent between glEnd and
    // glBegin, a current colour or normal makes the driver draw the
    // vertices it has gathered so far, so every set would cost a draw of
    // its own. A set that begins no primitive sends them at its end.
    mutable bool overallDue = false;
    void begin(GLenum prim) const
    {
        glBegin(prim);
        if (overallDue) {
            overallDue = false;
            overall();
        }
    }
    // The next primitive's colour, then its normal.
    void prim()
    {
        if constexpr (c == ZTGS_PER_PRIM) {
            glColor4fv(col.at());
            col.step();
        }
        if constexpr (n == ZTGS_PER_PRIM) {
            glNormal3fv(nrm.at());
            nrm.step();
        }
    }
    // Steps the per-primitive cursors over a primitive not drawn.
    void skipPrim()
    {
        if constexpr (c == ZTGS_PER_PRIM)
            col.step();
        if constexpr (n == ZTGS_PER_PRIM)
            nrm.step();
    }
    // Vertex k: colour, normal, texture coordinate, coordinate.
    void vertex(int k) const
    {
        if constexpr (c == ZTGS_PER_VERTEX)
            glColor4fv(col.at(k));
        if constexpr (n == ZTGS_PER_VERTEX)
            glNormal3fv(nrm.at(k));
        textured(k);
    }
    // Vertex k without its colour and normal.
    void textured(int k) const
    {
        if constexpr (t)
            glTexCoord2fv(tex.at(k));
        glVertex3fv(crd.at(k));
    }
    // Steps every per-vertex cursor over k vertices.
    void advance(int k)
    {
        advanceVarying(k);
        advanceTextured(k);
    }
    // Steps the texture-coordinate and coordinate cursors over k vertices.
    void advanceTextured(int k)
    {
        if constexpr (t)
            tex.step(k);
        crd.step(k);
    }
    // FLAT_ families: the per-vertex colour and normal cursors hold one
    // entry per segment or triangle; entry j is sent by flatEntry(j).
    //
    // A driver fault in compiled lists: Mesa's list compiler overruns its
    // vertex store in glEndList when a colour or normal first comes in
    // after a primitive's first vertex, which is where most of these
    // families send them. So while a GL display list is being defined
    // (qvDefiningGLList), flat line strips, filled strips and fans and
    // outlined strips send a strip's first entry with the first vertex of
    // each primitive as well (outlined fans send every entry ahead of its
    // outline already). Under flat shading GL takes a segment's or
    // triangle's colour and normal from its last vertex: the pixels are
    // those drawn at once, when nothing extra is sent.
    void flatEntry(int j) const
    {
        if constexpr (c == ZTGS_PER_VERTEX)
            glColor4fv(col.at(j));
        if constexpr (n == ZTGS_PER_VERTEX)
            glNormal3fv(nrm.at(j));
    }
    // Steps the per-vertex colour and normal cursors over k entries.
    void advanceVarying(int k)
    {
        if constexpr (c == ZTGS_PER_VERTEX)
            col.step(k);
        if constexpr (n == ZTGS_PER_VERTEX)
            nrm.step(k);
    }
};

// The walk over the strips of a set (strips, fans, line strips,
// polygons). A visible strip sends its per-primitive attributes, then
// body(length, i) its primitives; a hidden one (negative length) sends
// nothing, and neither does one of no vertices: after an empty glBegin /
// glEnd pair the driver may drop the next strip without an error. Either
// way the strip owns its entries and every cursor steps over them:
// |length| vertices, one per-primitive entry, and per-vertex colours and
// normals for all its vertices, or in a FLAT_ family (Drop 1 for line
// strips, 2 for triangles) one per segment or triangle,
// max(|length| - Drop, 0), so that no strip moves a cursor backwards.
template <int Drop, int S, typename Body>
inline void qvWalkStrips(const ztGeoSet *g, qvAttrs<S> &a, Body body)
{
    const int *len = g->primLengths;
    const int count = g->numPrims;
    for (int i = 0; i < count; ++i) {
        int n = len[i];
        if (n > 0) {
            a.prim();
            body(n, i);
        } else {
            a.skipPrim();
            n = -n;
        }
        a.advanceTextured(n);
        a.advanceVarying(n > Drop ? n - Drop : 0);
    }
}

// The vertices 0 .. n - 1 of a strip, two at a time, the odd last alone.
template <int S>
inline void qvStripVertices(const qvAttrs<S> &a, int n)
{
    int k = 0;
    for (; k + 1 < n; k += 2) {
        a.vertex(k);
        a.vertex(k + 1);
    }
    if (k < n)
        a.vertex(k);
}

// The strips of a set, each its own glBegin(prim) / glEnd of |length|
// vertices.
template <int S>
void qvDrawStrips(const ztGeoSet *g, qvAttrs<S> &a, GLenum prim)
{
    qvWalkStrips<0>(g, a, [&](int n, int) {
        a.begin(prim);
        qvStripVertices(a, n);
        glEnd();
    });
}

// A size the set gives (its line width or point size) times the pixel
// scale, or 0 when there is none to set: the set's size is 0 or below, or
// the pixel scale makes it so (GL refuses a size of 0 or below).
inline float qvScaledSize(float size)
{
    const float scaled = size * qvPixelScale();
    return size > 0.0f && scaled > 0.0f ? scaled : 0.0f;
}

// The line and wireframe families' width: the set's line width times the
// pixel scale, only when the set gives one.
inline void qvLineWidth(const ztGeoSet *g)
{
    const float w = qvScaledSize(g->lineWidth);
    if (w > 0.0f)
        glLineWidth(w);
}

// The point families' size, by the same rule.
inline void qvPointSize(const ztGeoSet *g)
{
    const float s = qvScaledSize(g->pointSize);
    if (s > 0.0f)
        glPointSize(s);
}

// Vertices of one primitive of a type drawn without lengths: points,
// lines, triangles and quads (filled or as outlines).
inline int qvVertsPerPrim(int type)
{
    switch (type) {
    case ZTGS_POINTS: return 1;
    case ZTGS_LINES: return 2;
    case ZTGS_TRIS:
    case ZTGS_WF_TRIS: return 3;
    default: return 4;
    }
}

// The prologue kind of a routine of family F in slot S.
template <int F, int S>
constexpr qvShadeKind qvShadeKindOf()
{
    return qvFamilies[F].flat ? QV_SHADE_FLAT
                              : (qvSlotVarying(S) ? QV_SHADE_VARYING : QV_SHADE_CONSTANT);
}

// Each family module specialises qvFamily<F> with
//   template <int S> static void draw(const ztGeoSet *, qvAttrs<S> &);
// which sends the set's primitives.
template <int F>
struct qvFamily;

// The light-point detour of the point routines: when the current
// GeoState's light-point state is on, its pre-pass decides. True when the
// set was drawn by the light-point routine of `slot` (or is not to be
// drawn at all), false to draw plain points.
bool qvLightPointDetour(ztGeoSet *g, int slot, char *coords, char *normals, char *colors,
                        char *texCoords);

// The light-point and raster-point families send their overall colour
// themselves (it takes the first point's alpha factor).
constexpr bool qvLightFamily(int f) { return f == QV_FAM_LIGHT_POINTS || f == QV_FAM_RASTER_POINTS; }

// Every routine: the shading prologue (flat for a set in the flat draw
// mode, as on the compiled and vertex-array paths), the light-point
// detour (points), the line width (line and wireframe families), the
// overall colour and normal, then the family's primitives.
template <int F, int S>
void qvDrawRoutine(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
{
    static_assert(qvFamilyHasSlot(F, S), "no such routine");
    if (g->flags & ZTGS_F_FLAT)
        qvShadePrologue<QV_SHADE_FLAT>();
    else
        qvShadePrologue<qvShadeKindOf<F, S>()>();
    if constexpr (F == QV_FAM_POINTS) {
        if (qvLightPointDetour(g, S, coords, normals, colors, texCoords))
            return;
    }
    if constexpr (qvFamilies[F].lines)
        qvLineWidth(g);
    qvAttrs<S> a(g, coords, normals, colors, texCoords);
    a.overallDue = !qvLightFamily(F);
    qvFamily<F>::template draw<S>(g, a);
    if (a.overallDue) {
        a.overallDue = false;
        a.overall();
    }
}

// Explicit instantiation of a family's routines in its module.
#define QV_DRAW_ONE(F, S)                                                  \
    template void qvDrawRoutine<F, S>(ztGeoSet *, char *, char *, char *, char *);
#define QV_DRAW_TWO(F, S) QV_DRAW_ONE(F, S) QV_DRAW_ONE(F, (S) + 1)
#define QV_DRAW_EIGHT(F, S)                                                \
    QV_DRAW_TWO(F, S) QV_DRAW_TWO(F, (S) + 2) QV_DRAW_TWO(F, (S) + 4)      \
        QV_DRAW_TWO(F, (S) + 6)
#define QV_DRAW_HALF(F, S)                                                 \
    QV_DRAW_EIGHT(F, S) QV_DRAW_EIGHT(F, (S) + 8) QV_DRAW_EIGHT(F, (S) + 16) \
        QV_DRAW_EIGHT(F, (S) + 24)
// All 64 slots of a full family.
#define QV_DRAW_FAMILY(F) QV_DRAW_HALF(F, 0) QV_DRAW_HALF(F, 32)
// The 14 codes with per-vertex colours or normals, of one form: slots
// 6, 7, 14, 15, 22, 23 and 24-31.
#define QV_DRAW_FLAT_HALF(F, S)                                            \
    QV_DRAW_TWO(F, (S) + 6) QV_DRAW_TWO(F, (S) + 14) QV_DRAW_TWO(F, (S) + 22) \
        QV_DRAW_EIGHT(F, (S) + 24)
// The 28 routines of a FLAT_ family.
#define QV_DRAW_FLAT_FAMILY(F) QV_DRAW_FLAT_HALF(F, 0) QV_DRAW_FLAT_HALF(F, 32)

#endif
