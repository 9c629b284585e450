// Filled triangles, quads and polygons.
#include "draw/drawbody.h"

// One GL_TRIANGLES for the whole set; each triangle's per-primitive
// attributes go ahead of its first vertex.
template <>
struct qvFamily<QV_FAM_TRIS> {
    template <int S>
    static void draw(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
    {
        qvAttrs<S> a(g, coords, normals, colors, texCoords);
        a.overall();
        glBegin(GL_TRIANGLES);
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
// a-b-d and b-d-c keep the quad's winding.
template <>
struct qvFamily<QV_FAM_QUADS> {
    template <int S>
    static void draw(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
    {
        qvAttrs<S> a(g, coords, normals, colors, texCoords);
        a.overall();
        for (int i = g->numPrims; i > 0; --i) {
            a.prim();
            glBegin(GL_TRIANGLE_STRIP);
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
    static void draw(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
    {
        qvAttrs<S> a(g, coords, normals, colors, texCoords);
        qvDrawStrips(g, a, GL_POLYGON);
    }
};

QV_DRAW_FAMILY(QV_FAM_TRIS)
QV_DRAW_FAMILY(QV_FAM_QUADS)
QV_DRAW_FAMILY(QV_FAM_POLYS)
