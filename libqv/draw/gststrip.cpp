// Triangle strips and fans: filled, and as wireframe, smooth and
// flat-shaded.
#include "draw/drawbody.h"

namespace {

// Fans for the fan types, strips otherwise.
inline GLenum qvStripPrimitive(const ztGeoSet *g)
{
    return (g->primType == ZTGS_TRIFANS || g->primType == ZTGS_FLAT_TRIFANS)
               ? GL_TRIANGLE_FAN
               : GL_TRIANGLE_STRIP;
}

// The first strip after strip i that owns a flat entry (|length| > 2),
// or count when none does; computed once, when first asked.
class qvNextTriangle {
public:
    explicit qvNextTriangle(const ztGeoSet *g) : g_(g) {}
    // Whether a strip after strip i owns an entry.
    bool after(int i)
    {
        if (last_ == kUnknown) {
            last_ = -1;
            for (int k = g_->numPrims - 1; k >= 0; --k) {
                const int n = g_->primLengths[k];
                if (n > 2 || n < -2) {
                    last_ = k;
                    break;
                }
            }
        }
        return i < last_;
    }

private:
    static constexpr int kUnknown = -2;
    const ztGeoSet *g_;
    int last_ = kUnknown;
};

// A line or strip through vertices from, from + step, ... below n of a
// flat-shaded strip: vertex k >= 2 carries the entry of triangle k - 2,
// the one that ends there; vertices 0 and 1 go without, except that
// vertex 1 carries entry 0 when lead says so. Into a GL display list
// (intoList) the first vertex sent carries entry 0 too whenever the strip
// sends one (see qvAttrs::flatEntry).
template <int S>
inline void qvFlatStrip(const qvAttrs<S> &a, GLenum prim, int n, int from, int step,
                        bool lead, bool intoList)
{
    a.begin(prim);
    if (intoList && (n > 2 || lead))
        a.flatEntry(0);
    int k = from;
    for (; k < 2 && k < n; k += step) {
        if (k == 1 && lead)
            a.flatEntry(0);
        a.textured(k);
    }
    for (; k < n; k += step) {
        a.flatEntry(k - 2);
        a.textured(k);
    }
    glEnd();
}

} // namespace

// One glBegin / glEnd per visible strip.
template <>
struct qvFamily<QV_FAM_TRISTRIPS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        qvDrawStrips(g, a, qvStripPrimitive(g));
    }
};

// The per-vertex colours and normals hold one entry per triangle, sent
// with the vertex that completes it (vertex k carries entry k - 2); the
// first two vertices of a strip go without them.
template <>
struct qvFamily<QV_FAM_FLAT_TRISTRIPS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        const GLenum prim = qvStripPrimitive(g);
        const bool intoList = qvDefiningGLList();
        qvWalkStrips<2>(g, a,
                        [&](int n, int) { qvFlatStrip(a, prim, n, 0, 1, false, intoList); });
    }
};

// Each strip as three line strips: its even vertices, its odd vertices
// and all of them in order, which trace every edge of every triangle
// once.
template <>
struct qvFamily<QV_FAM_WF_TRISTRIPS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        qvWalkStrips<0>(g, a, [&](int n, int) {
            a.begin(GL_LINE_STRIP);
            for (int k = 0; k < n; k += 2)
                a.vertex(k);
            glEnd();
            a.begin(GL_LINE_STRIP);
            for (int k = 1; k < n; k += 2)
                a.vertex(k);
            glEnd();
            a.begin(GL_LINE_STRIP);
            qvStripVertices(a, n);
            glEnd();
        });
    }
};

// The three passes of a flat-shaded strip: vertex k >= 2 carries the
// entry of triangle k - 2 in whichever pass sends it, vertex 1 in the
// full pass the entry of triangle 0, so every segment ends on the entry
// of a triangle it belongs to. A strip of two vertices has no triangle:
// its one edge takes the entry at the flat cursor while a later strip
// owns one, and keeps the current colour and normal otherwise.
template <>
struct qvFamily<QV_FAM_FLAT_WF_TRISTRIPS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        qvNextTriangle ahead(g);
        const bool intoList = qvDefiningGLList();
        qvWalkStrips<2>(g, a, [&](int n, int i) {
            qvFlatStrip(a, GL_LINE_STRIP, n, 0, 2, false, intoList);
            qvFlatStrip(a, GL_LINE_STRIP, n, 1, 2, false, intoList);
            qvFlatStrip(a, GL_LINE_STRIP, n, 0, 1, n > 2 || (n == 2 && ahead.after(i)),
                        intoList);
        });
    }
};

// Each fan as one line strip from its centre around every triangle:
// centre, j, j + 1, centre for j = 1 .. length - 2.
template <>
struct qvFamily<QV_FAM_WF_TRIFANS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        qvWalkStrips<0>(g, a, [&](int n, int) {
            a.begin(GL_LINE_STRIP);
            a.vertex(0);
            for (int j = 1; j + 1 < n; ++j) {
                a.vertex(j);
                a.vertex(j + 1);
                a.vertex(0);
            }
            glEnd();
        });
    }
};

// The same line, each triangle's entry sent before the centre that opens
// its outline (so with the line's first vertex: nothing more is sent into
// a GL display list); the closing centre carries none.
template <>
struct qvFamily<QV_FAM_FLAT_WF_TRIFANS> {
    template <int S>
    static void draw(const ztGeoSet *g, qvAttrs<S> &a)
    {
        qvWalkStrips<2>(g, a, [&](int n, int) {
            a.begin(GL_LINE_STRIP);
            for (int j = 1; j + 1 < n; ++j) {
                a.flatEntry(j - 1);
                a.textured(0);
                a.textured(j);
                a.textured(j + 1);
            }
            a.textured(0);
            glEnd();
        });
    }
};

QV_DRAW_FAMILY(QV_FAM_TRISTRIPS)
QV_DRAW_FLAT_FAMILY(QV_FAM_FLAT_TRISTRIPS)
QV_DRAW_FAMILY(QV_FAM_WF_TRISTRIPS)
QV_DRAW_FLAT_FAMILY(QV_FAM_FLAT_WF_TRISTRIPS)
QV_DRAW_FAMILY(QV_FAM_WF_TRIFANS)
QV_DRAW_FLAT_FAMILY(QV_FAM_FLAT_WF_TRIFANS)
