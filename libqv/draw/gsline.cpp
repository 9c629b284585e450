// Lines, line strips and flat-shaded line strips.
#include "draw/drawbody.h"

// Each line its own two-vertex line strip.
template <>
struct qvFamily<QV_FAM_LINES> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        for (int i = g->numPrims; i > 0; --i) {
            a.prim();
            a.begin(GL_LINE_STRIP);
            a.vertex(0);
            a.vertex(1);
            glEnd();
            a.advance(2);
        }
    }
};

// One line strip per visible strip.
template <>
struct qvFamily<QV_FAM_LINESTRIPS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        qvDrawStrips(g, a, GL_LINE_STRIP);
    }
};

// The per-vertex colours and normals hold one entry per segment, sent
// with the vertex that ends it (vertex k carries entry k - 1, the one GL
// takes for the segment under flat shading); a strip's first vertex goes
// without them, except into a GL display list, where it carries entry 0
// too (see qvAttrs::flatEntry).
template <>
struct qvFamily<QV_FAM_FLAT_LINESTRIPS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        const bool intoList = qvDefiningGLList();
        qvWalkStrips<1>(g, a, [&](int n, int) {
            a.begin(GL_LINE_STRIP);
            if (intoList && n > 1)
                a.flatEntry(0);
            a.textured(0);
            for (int k = 1; k < n; ++k) {
                a.flatEntry(k - 1);
                a.textured(k);
            }
            glEnd();
        });
    }
};

QV_DRAW_FAMILY(QV_FAM_LINES)
QV_DRAW_FAMILY(QV_FAM_LINESTRIPS)
QV_DRAW_FLAT_FAMILY(QV_FAM_FLAT_LINESTRIPS)
