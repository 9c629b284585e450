// The line and wireframe routines draw the edges of their primitives: for
// every line and wireframe type and every binding of colours, normals and
// texture coordinates, indexed and not, the segments GL receives (read
// back through feedback) are those of the same primitives drawn by plain
// OpenGL as GL_LINES or with their polygons in line mode, each end with
// the colour (lit where a normal is bound) and texture coordinate its
// binding gives it.
#include "drawfixture.h"
#include "geoset/drawtables.h"

#include <ztGeoState.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace drawtest;

// One end of a segment as feedback reports it: window position, colour
// and texture coordinate.
using End = std::array<GLfloat, 11>;
struct Segment {
    End a, b;
};

// What GL received while draw() ran, as raw feedback and as segments.
struct Feedback {
    std::vector<GLfloat> raw;
    std::vector<Segment> segments;
    int otherTokens = 0;
};

// Feedback reports each end of a segment with its own colour; under flat
// shading GL draws the segment in the colour of its second end, the one
// the segment's end vertex carried (a polygon's edges arrive already in
// the polygon's colour).
template <typename F>
Feedback feedback(F draw)
{
    GLint model = 0;
    glGetIntegerv(GL_SHADE_MODEL, &model);
    Feedback f;
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    EXPECT_GE(n, 0) << "feedback buffer overflow";
    f.raw.assign(buffer.begin(), buffer.begin() + std::max(n, 0));
    auto end = [&](size_t at) {
        End e;
        std::copy_n(&f.raw[at], e.size(), e.begin());
        return e;
    };
    const size_t size = End().size();
    for (size_t i = 0; i < f.raw.size();) {
        const GLenum token = static_cast<GLenum>(f.raw[i++]);
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            Segment s = {end(i), end(i + size)};
            if (model == GL_FLAT)
                std::copy_n(&s.b[3], 4, &s.a[3]);
            f.segments.push_back(s);
            i += 2 * size;
            continue;
        }
        ++f.otherTokens;
        if (token == GL_POLYGON_TOKEN)
            i += 1 + static_cast<size_t>(f.raw[i]) * size;
        else if (token == GL_PASS_THROUGH_TOKEN)
            i += 1;
        else
            i += size;
    }
    return f;
}

// The segment's two positions, and its two ends, in a fixed order.
std::array<GLfloat, 6> positions(const Segment &s)
{
    std::array<GLfloat, 3> p, q;
    std::copy_n(s.a.begin(), 3, p.begin());
    std::copy_n(s.b.begin(), 3, q.begin());
    if (q < p)
        std::swap(p, q);
    return {p[0], p[1], p[2], q[0], q[1], q[2]};
}

std::array<GLfloat, 22> ends(const Segment &s)
{
    std::array<GLfloat, 22> k;
    const bool swap = s.b < s.a;
    std::copy(swap ? s.b.begin() : s.a.begin(), swap ? s.b.end() : s.a.end(), k.begin());
    std::copy(swap ? s.a.begin() : s.b.begin(), swap ? s.a.end() : s.b.end(), k.begin() + 11);
    return k;
}

std::string describe(const Segment &s)
{
    std::ostringstream o;
    o << "(" << s.a[0] << ", " << s.a[1] << " colour " << s.a[3] << " " << s.a[4] << " "
      << s.a[5] << ") - (" << s.b[0] << ", " << s.b[1] << " colour " << s.b[3] << " " << s.b[4]
      << " " << s.b[5] << ")";
    return o.str();
}

// The edges drawn are the reference's edges, and every segment drawn
// carries the ends of one of the reference's. (A flat-shaded strip edge
// that two triangles share reaches the reference once in each triangle's
// colour, and the routine draws it once.)
void expectSameEdges(const Feedback &got, const Feedback &want)
{
    EXPECT_EQ(got.otherTokens, 0) << "something other than lines was drawn";
    std::set<std::array<GLfloat, 6>> gotEdges, wantEdges;
    for (const Segment &s : got.segments)
        gotEdges.insert(positions(s));
    for (const Segment &s : want.segments)
        wantEdges.insert(positions(s));
    int missing = 0, extra = 0;
    for (const auto &e : wantEdges)
        missing += !gotEdges.count(e);
    for (const auto &e : gotEdges)
        extra += !wantEdges.count(e);
    EXPECT_EQ(missing, 0) << "edges of the primitives not drawn";
    EXPECT_EQ(extra, 0) << "edges drawn that the primitives do not have";

    std::set<std::array<GLfloat, 22>> wantEnds;
    for (const Segment &s : want.segments)
        wantEnds.insert(ends(s));
    for (const Segment &s : got.segments) {
        if (!wantEnds.count(ends(s))) {
            ADD_FAILURE() << "segment with attributes no edge has: " << describe(s);
            break;
        }
    }
}

// The scene's visible primitives drawn with plain OpenGL in their own GL
// primitives, each vertex with what its binding gives it; FLAT_ entries
// go with the vertex that completes their segment or triangle, the one GL
// takes under flat shading. Two-vertex polygons and strips hold no
// triangle, but their outline is their one edge: as GL_LINES, a flat
// strip's by the entry at its flat cursor while a later strip owns one.
void drawPlain(const Scene &s)
{
    const int type = s.shape.type;
    const int drop = flatDrop(type);
    const int entries = flatCount(s.shape);
    auto color = [&](int e) { glColor4fv(&s.colors[4 * static_cast<size_t>(e)]); };
    auto normal = [&](int e) { glNormal3fv(&s.normals[3 * static_cast<size_t>(e)]); };
    if (s.color == ZTGS_OVERALL)
        color(0);
    if (s.normal == ZTGS_OVERALL)
        normal(0);
    int vc = 0, pc = 0, fc = 0;
    for (int i = 0; i < s.shape.numPrims; ++i) {
        const int len = lengthOf(s.shape, i), n = std::abs(len);
        if (len >= 0) {
            if (s.color == ZTGS_PER_PRIM)
                color(pc);
            if (s.normal == ZTGS_PER_PRIM)
                normal(pc);
            // Vertex k: its own per-vertex colour and normal, or in flat
            // lists the strip's entry e (none when e < 0).
            auto vertexWith = [&](int k, int e) {
                const int v = s.flatLists ? (e >= 0 ? fc + e : -1) : vc + k;
                if (v >= 0 && s.color == ZTGS_PER_VERTEX)
                    color(v);
                if (v >= 0 && s.normal == ZTGS_PER_VERTEX)
                    normal(v);
                if (s.tex)
                    glTexCoord2fv(&s.texCoords[2 * static_cast<size_t>(vc + k)]);
                glVertex3fv(&s.coords[3 * static_cast<size_t>(vc + k)]);
            };
            auto vertex = [&](int k) { vertexWith(k, k >= drop ? k - drop : -1); };
            auto primitive = [&](GLenum prim, std::initializer_list<int> order) {
                glBegin(prim);
                for (int k : order)
                    vertex(k);
                glEnd();
            };
            auto all = [&](GLenum prim) {
                glBegin(prim);
                for (int k = 0; k < n; ++k)
                    vertex(k);
                glEnd();
            };
            switch (type) {
            case ZTGS_LINES: primitive(GL_LINES, {0, 1}); break;
            case ZTGS_LINESTRIPS:
            case ZTGS_FLAT_LINESTRIPS:
                glBegin(GL_LINES);
                for (int k = 1; k < n; ++k) {
                    vertexWith(k - 1, -1);
                    vertex(k);
                }
                glEnd();
                break;
            case ZTGS_TRIS: primitive(GL_TRIANGLES, {0, 1, 2}); break;
            case ZTGS_QUADS: primitive(GL_TRIANGLE_STRIP, {0, 1, 3, 2}); break;
            case ZTGS_POLYS: all(GL_POLYGON); break;
            case ZTGS_TRIFANS:
            case ZTGS_FLAT_TRIFANS: all(GL_TRIANGLE_FAN); break;
            default: all(GL_TRIANGLE_STRIP); break;
            }
            if (n == 2 && (type == ZTGS_POLYS || type == ZTGS_TRISTRIPS ||
                           type == ZTGS_FLAT_TRISTRIPS)) {
                glBegin(GL_LINES);
                vertexWith(0, -1);
                vertexWith(1, fc < entries ? 0 : -1);
                glEnd();
            }
        }
        vc += n;
        pc += 1;
        fc += std::max(n - drop, 0);
    }
}

// The family that draws a set of this type, as lines or outlines.
std::string familyOf(int type, bool varying)
{
    switch (type) {
    case ZTGS_LINES: return "LINES";
    case ZTGS_LINESTRIPS: return "LINESTRIPS";
    case ZTGS_FLAT_LINESTRIPS: return varying ? "FLAT_LINESTRIPS" : "LINESTRIPS";
    case ZTGS_TRIS: return "WF_TRIS";
    case ZTGS_QUADS: return "WF_QUADS";
    case ZTGS_POLYS: return "WF_POLYS";
    case ZTGS_TRISTRIPS: return "WF_TRISTRIPS";
    case ZTGS_TRIFANS: return "WF_TRIFANS";
    case ZTGS_FLAT_TRISTRIPS: return varying ? "FLAT_WF_TRISTRIPS" : "WF_TRISTRIPS";
    case ZTGS_FLAT_TRIFANS: return varying ? "FLAT_WF_TRIFANS" : "WF_TRIFANS";
    }
    return "?";
}

// The internal type of a set drawn in its own wireframe mode.
int wireType(int type)
{
    switch (type) {
    case ZTGS_TRIS: return ZTGS_WF_TRIS;
    case ZTGS_QUADS: return ZTGS_WF_QUADS;
    case ZTGS_POLYS: return ZTGS_WF_POLYS;
    case ZTGS_TRISTRIPS: return ZTGS_WF_TRISTRIPS;
    case ZTGS_TRIFANS: return ZTGS_WF_TRIFANS;
    case ZTGS_FLAT_TRISTRIPS: return ZTGS_FLAT_WF_TRISTRIPS;
    case ZTGS_FLAT_TRIFANS: return ZTGS_FLAT_WF_TRIFANS;
    }
    return type;
}

const int kTypes[] = {ZTGS_LINES,    ZTGS_LINESTRIPS,     ZTGS_FLAT_LINESTRIPS,
                      ZTGS_TRIS,     ZTGS_QUADS,          ZTGS_POLYS,
                      ZTGS_TRISTRIPS, ZTGS_TRIFANS,       ZTGS_FLAT_TRISTRIPS,
                      ZTGS_FLAT_TRIFANS};

class LineDraw : public DrawTest {};

// Lines are drawn by their own routines, triangle-based sets in their own
// wireframe mode by the wireframe routines, and forced wireframe draws
// them through the same routines alike.
TEST_F(LineDraw, EveryTypeAndBindingDrawsTheEdgesOfItsPrimitives)
{
    std::mt19937 rng(23);
    for (int type : kTypes) {
        const bool wire = !isLineType(type);
        for (int indexed = 0; indexed < 2; ++indexed) {
            for (int c = 0; c < 4; ++c) {
                for (int n = 0; n < 4; ++n) {
                    for (int t = 0; t < 2; ++t) {
                        const bool varying = c == ZTGS_PER_VERTEX || n == ZTGS_PER_VERTEX;
                        const std::string family = familyOf(type, varying);
                        const std::string routine = routineName(indexed, family, c, n, t);
                        const std::string name = std::string(typeName(type)) + " " + routine;
                        SCOPED_TRACE(name);

                        const Scene scene = makeScene(shapeFor(type), c, n, t, rng);
                        auto s = makeSet(scene, indexed, rng);
                        ztGeoSet *g = s->set;
                        if (wire)
                            g->setDrawMode(ZTGS_DRAW_WIRE, 1);
                        const int slot = slotOf(indexed, c, n, t);
                        ASSERT_EQ(g->drawIndex, wireType(type) * 64 + slot);
                        ASSERT_STREQ(_qvDrawRoutineName(_ztGSetDrawFuncs[g->drawIndex]),
                                     routine.c_str());

                        // Drawn once to choose its shade model, then again
                        // into feedback, read under that model.
                        const bool flat = family.rfind("FLAT_", 0) == 0 || !varying;
                        resetState(n != ZTGS_OFF, t);
                        drawThroughTable(g);
                        EXPECT_NO_GL_ERROR(name);
                        GLint model = 0;
                        glGetIntegerv(GL_SHADE_MODEL, &model);
                        EXPECT_EQ(model, flat ? GL_FLAT : GL_SMOOTH);
                        const Feedback got = feedback([&] { drawThroughTable(g); });

                        // The public type under forced wireframe: the same
                        // routine, the same calls.
                        if (wire)
                            g->setDrawMode(ZTGS_DRAW_WIRE, 0);
                        ASSERT_EQ(g->primType, type);
                        ztGeoSet::qv_setWFDrawMode(1);
                        EXPECT_STREQ(_qvDrawRoutineName(_ztGSetDrawFuncs[g->drawIndex]),
                                     routine.c_str());
                        const Feedback forced = feedback([&] { drawThroughTable(g); });
                        ztGeoSet::qv_setWFDrawMode(0);
                        EXPECT_TRUE(forced.raw == got.raw) << "forced wireframe draws otherwise";

                        resetState(n != ZTGS_OFF, t);
                        glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
                        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
                        const Feedback want = feedback([&] { drawPlain(scene); });
                        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
                        EXPECT_GE(want.segments.size(), 6u) << "the reference draws little";
                        expectSameEdges(got, want);
                        EXPECT_NO_GL_ERROR(name + " reference");
                    }
                }
            }
        }
    }
}

// Every line and wireframe routine sets the set's line width times the
// pixel scale (only when the set gives a width above 0, and a pixel scale
// of 0 or below leaves GL's width too) and its overall colour and normal,
// also when it has no primitive to draw; the filled routines set no
// width.
TEST_F(LineDraw, LineWidthAndOverallAttributesAlsoWithoutPrimitives)
{
    float coords[12 * 3];
    for (int i = 0; i < 12; ++i) {
        coords[3 * i] = -0.8f + 0.14f * i;
        coords[3 * i + 1] = (i % 3) * 0.5f - 0.5f;
        coords[3 * i + 2] = 0.0f;
    }
    int lengths[2] = {3, 4};
    float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float normal[3] = {0.0f, 0.6f, 0.8f};
    // Width and pixel scale: 3 only for the first; a width of 0 or below,
    // or a scale of 0 or below, leaves GL's width as it was.
    const float sizes[][2] = {{2.0f, 1.5f}, {0.0f, 1.5f},  {-1.0f, 1.5f},
                              {2.0f, 0.0f}, {2.0f, -1.0f}, {-1.0f, -1.0f}};
    std::vector<int> types(std::begin(kTypes), std::end(kTypes));
    types.push_back(-ZTGS_TRIS); // filled
    for (int entry : types) {
        const bool filled = entry < 0;
        const int type = filled ? -entry : entry;
        for (int count : {2, 0, -1}) {
            for (const auto &size : sizes) {
                const float width = size[0], scale = size[1];
                const std::string name = std::string(typeName(type)) + (filled ? " filled" : "") +
                                         ", " + std::to_string(count) + " primitives, width " +
                                         std::to_string(width) + ", pixel scale " +
                                         std::to_string(scale);
                SCOPED_TRACE(name);
                ztCurState->pixScale = scale;
                ztGeoSet *g = ztNewGSet(nullptr);
                g->setPrimType(type);
                g->setNumPrims(count);
                g->setPrimLengths(lengths);
                g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, nullptr);
                g->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, color, nullptr);
                g->setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, normal, nullptr);
                g->setLineWidth(width);
                if (!isLineType(type) && !filled)
                    g->setDrawMode(ZTGS_DRAW_WIRE, 1);
                resetState(false, false);
                glLineWidth(4.0f);
                const Feedback f = feedback([&] { drawThroughTable(g); });
                EXPECT_NO_GL_ERROR(name);
                GLfloat w = 0, c[4], n[3];
                glGetFloatv(GL_LINE_WIDTH, &w);
                glGetFloatv(GL_CURRENT_COLOR, c);
                glGetFloatv(GL_CURRENT_NORMAL, n);
                EXPECT_EQ(w, width > 0 && scale > 0 && !filled ? 3.0f : 4.0f);
                EXPECT_TRUE(std::equal(c, c + 4, color)) << "overall colour";
                EXPECT_TRUE(std::equal(n, n + 3, normal)) << "overall normal";
                EXPECT_EQ(f.raw.empty(), count <= 0);
                ztMemory::checkDelete(g);
            }
        }
    }
    ztCurState->pixScale = 1.0f;
}

} // namespace
