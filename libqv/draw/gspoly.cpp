// Triangles, quads and polygons, filled and as outlines.
#include "draw/drawbody.h"

// One GL_TRIANGLES for the whole set; each triangle's per-primitive
// attributes go ahead of its first vertex.
template <>
struct qvFamily<QV_FAM_TRIS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        a.begin(GL_TRIANGLES);
        for (int i = g->numPrims; i > 0; --i) {
            a.prim();
            a.vertex(0);
            a.vertex(1);
            a.vertex(2);
            a.advance(3);
        }
        glEnd();
    }
};

// Each quad a, b, c, d is the triangle strip a, b, d, c: the triangles
// a-b-d and b-d-c keep the quad's winding. Flat-shaded (the set's flat
// draw mode) quads are GL quads, each in the colour of its last vertex as
// OpenGL takes it, where the strip would give c's to its second triangle.
template <>
struct qvFamily<QV_FAM_QUADS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        if (g->flags & ZTGS_F_FLAT) {
            a.begin(GL_QUADS);
            for (int i = g->numPrims; i > 0; --i) {
                a.prim();
                qvStripVertices(a, 4);
                a.advance(4);
            }
            glEnd();
            return;
        }
        for (int i = g->numPrims; i > 0; --i) {
            a.prim();
            a.begin(GL_TRIANGLE_STRIP);
            a.vertex(0);
            a.vertex(1);
            a.vertex(3);
            a.vertex(2);
            glEnd();
            a.advance(4);
        }
    }
};

// One GL_POLYGON per polygon of |length| vertices; a hidden polygon
// (negative length) sends nothing and is stepped over.
template <>
struct qvFamily<QV_FAM_POLYS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        qvDrawStrips(g, a, GL_POLYGON);
    }
};

// Each triangle its own line loop.
template <>
struct qvFamily<QV_FAM_WF_TRIS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        for (int i = g->numPrims; i > 0; --i) {
            a.prim();
            a.begin(GL_LINE_LOOP);
            a.vertex(0);
            a.vertex(1);
            a.vertex(2);
            glEnd();
            a.advance(3);
        }
    }
};

// Each quad a, b, c, d as the line strip d, a, b, d, c, b: its four edges
// and the diagonal b-d its filled form's two triangles share.
template <>
struct qvFamily<QV_FAM_WF_QUADS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        for (int i = g->numPrims; i > 0; --i) {
            a.prim();
            a.begin(GL_LINE_STRIP);
            a.vertex(3);
            a.vertex(0);
            a.vertex(1);
            a.vertex(3);
            a.vertex(2);
            a.vertex(1);
            glEnd();
            a.advance(4);
        }
    }
};

// Each polygon one line loop through its vertices.
template <>
struct qvFamily<QV_FAM_WF_POLYS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        qvDrawStrips(g, a, GL_LINE_LOOP);
    }
};

QV_DRAW_FAMILY(QV_FAM_TRIS)
QV_DRAW_FAMILY(QV_FAM_QUADS)
QV_DRAW_FAMILY(QV_FAM_POLYS)
QV_DRAW_FAMILY(QV_FAM_WF_TRIS)
QV_DRAW_FAMILY(QV_FAM_WF_QUADS)
QV_DRAW_FAMILY(QV_FAM_WF_POLYS)
