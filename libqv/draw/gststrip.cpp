// Filled triangle strips and fans, smooth and flat-shaded.
#include "draw/drawbody.h"

namespace {

// Fans for the fan types, strips otherwise.
inline GLenum qvStripPrimitive(const ztGeoSet *g)
{
    return (g->primType == ZTGS_TRIFANS || g->primType == ZTGS_FLAT_TRIFANS)
               ? GL_TRIANGLE_FAN
               : GL_TRIANGLE_STRIP;
}

} // namespace

// One glBegin / glEnd per visible strip.
template <>
struct qvFamily<QV_FAM_TRISTRIPS> {
    template <int S>
    static void draw(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
    {
        qvAttrs<S> a(g, coords, normals, colors, texCoords);
        qvDrawStrips(g, a, qvStripPrimitive(g));
    }
};

// The per-vertex colours and normals hold one entry per triangle, sent
// with the vertex that completes it (vertex k carries entry k - 2); the
// first two vertices of a strip go without them. A strip owns
// max(|length| - 2, 0) of those entries, hidden or not.
template <>
struct qvFamily<QV_FAM_FLAT_TRISTRIPS> {
    template <int S>
    static void draw(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
    {
        qvAttrs<S> a(g, coords, normals, colors, texCoords);
        const GLenum prim = qvStripPrimitive(g);
        const int *len = g->primLengths;
        a.overall();
        for (int i = g->numPrims; i > 0; --i) {
            const int n = *len++;
            if (n < 0) {
                a.skipPrim();
                a.advanceTextured(-n);
                a.advanceFlat(-n > 2 ? -n - 2 : 0);
                continue;
            }
            a.prim();
            glBegin(prim);
            if (n > 0)
                a.textured(0);
            if (n > 1)
                a.textured(1);
            for (int k = 2; k < n; ++k) {
                a.flatEntry(k - 2);
                a.textured(k);
            }
            glEnd();
            a.advanceTextured(n);
            a.advanceFlat(n > 2 ? n - 2 : 0);
        }
    }
};

QV_DRAW_FAMILY(QV_FAM_TRISTRIPS)
QV_DRAW_FLAT_FAMILY(QV_FAM_FLAT_TRISTRIPS)
