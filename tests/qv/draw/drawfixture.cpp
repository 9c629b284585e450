/*
 * Builds random primitive scenes and renders them two ways, so that a toolkit draw routine can be
 * compared with plain OpenGL. A shape gives type, count and lengths; a scene adds logical
 * attribute lists drawn from the caller's generator. From there one path packs the lists into a
 * geometry set and calls the routine the set's draw index selects, while the other expands the
 * scene into separate triangles for immediate mode. Both walk the same per-primitive lengths,
 * where a negative length hides a primitive but keeps its list entries. The fixture supplies the
 * window, texture, base state and pixel read-back, and its base SetUp must succeed before any GL
 * call here.
 */
#include "drawfixture.h"
#include "geoset/drawtables.h"

#include <qvInit.h>
#include <ztGeoState.h>
#include <ztState.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace drawtest {

namespace {

// These values serve twice: expand writes them into vertices whose colour or normal is unbound,
// and resetState makes them GL's current values. Both uses must agree, or scenes with an unbound
// attribute would differ between the two paths.
const float kBaseColor[4] = {0.9f, 0.8f, 0.7f, 1.0f};
const float kBaseNormal[3] = {0.0f, 0.0f, 1.0f};

float uniform(std::mt19937 &rng, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

void push(std::vector<float> &v, std::initializer_list<float> x) { v.insert(v.end(), x); }

} // namespace

std::string routineName(bool indexed, const std::string &family, int color, int normal,
                        bool tex)
{
    // The binding value itself indexes these tables, so color and normal must lie in 0 to 3. For
    // example, not indexed, family TRIS, color 1, normal 0 and no texture gives drawX_TRIS_CoVv.
    static const char *cs[] = {"", "Co", "Cp", "Cv"};
    static const char *ns[] = {"", "No", "Np", "Nv"};
    return std::string(indexed ? "draw_" : "drawX_") + family + "_" + cs[color] + ns[normal] +
           (tex ? "Tv" : "") + "Vv";
}

int slotOf(bool indexed, int color, int normal, bool tex)
{
    // Mixed-radix number: texture is the lowest digit, then four normals, four colours and the
    // indexed choice, so bindings from 0 to 3 give distinct slots 0 to 63. Color 2, normal 3 with
    // texture is 16 + 6 + 1 = 23 when indexed and 55 when not.
    return (indexed ? 0 : 32) + color * 8 + normal * 2 + (tex ? 1 : 0);
}

const char *typeName(int type)
{
    switch (type) {
    case ZTGS_POINTS: return "POINTS";
    case ZTGS_TRIS: return "TRIS";
    case ZTGS_QUADS: return "QUADS";
    case ZTGS_POLYS: return "POLYS";
    case ZTGS_TRISTRIPS: return "TRISTRIPS";
    case ZTGS_TRIFANS: return "TRIFANS";
    case ZTGS_FLAT_TRISTRIPS: return "FLAT_TRISTRIPS";
    case ZTGS_FLAT_TRIFANS: return "FLAT_TRIFANS";
    case ZTGS_LINES: return "LINES";
    case ZTGS_LINESTRIPS: return "LINESTRIPS";
    case ZTGS_FLAT_LINESTRIPS: return "FLAT_LINESTRIPS";
    }
    return "?";
}

bool isFlatType(int type)
{
    return type == ZTGS_FLAT_TRISTRIPS || type == ZTGS_FLAT_TRIFANS ||
           type == ZTGS_FLAT_LINESTRIPS;
}

bool isLineType(int type)
{
    return type == ZTGS_LINES || type == ZTGS_LINESTRIPS || type == ZTGS_FLAT_LINESTRIPS;
}

int flatDrop(int type) { return isLineType(type) ? 1 : 2; }

bool isStripType(int type)
{
    return type == ZTGS_POLYS || type == ZTGS_TRISTRIPS || type == ZTGS_TRIFANS ||
           type == ZTGS_FLAT_TRISTRIPS || type == ZTGS_FLAT_TRIFANS ||
           type == ZTGS_LINESTRIPS || type == ZTGS_FLAT_LINESTRIPS;
}

// The types with fixed vertex counts get an empty length list, which lengthOf never reads. For the
// others numPrims must equal the number of lengths given.
Shape shapeFor(int type)
{
    switch (type) {
    case ZTGS_TRIS: return {type, 6, {}};
    case ZTGS_QUADS: return {type, 4, {}};
    case ZTGS_POLYS: return {type, 8, {5, -4, 3, 1, 6, 0, 2, 4}};
    case ZTGS_LINES: return {type, 6, {}};
    case ZTGS_LINESTRIPS:
    case ZTGS_FLAT_LINESTRIPS: return {type, 10, {-1, 3, -2, 4, 1, 0, 2, 5, -3, 2}};
    default: return {type, 11, {-1, 5, -4, 3, 6, -2, 0, 2, 1, 4, 2}};
    }
}

int lengthOf(const Shape &s, int i)
{
    // Fixed-size types answer before the list is touched, because their shapes hold no lengths to
    // index. Their result is always positive, so they cannot be hidden.
    if (s.type == ZTGS_LINES)
        return 2;
    if (s.type == ZTGS_TRIS)
        return 3;
    if (s.type == ZTGS_QUADS)
        return 4;
    return s.lengths[i];
}

int vertexCount(const Shape &s)
{
    int n = 0;
    for (int i = 0; i < s.numPrims; ++i)
        n += std::abs(lengthOf(s, i));
    return n;
}

int flatCount(const Shape &s)
{
    // Clamping each primitive separately keeps a short one from cancelling entries of another. For
    // triangle strips, lengths -1, 5, -4, 3 give 0 + 3 + 2 + 1 = 6 entries, while vertexCount
    // gives 13.
    int n = 0;
    for (int i = 0; i < s.numPrims; ++i)
        n += std::max(std::abs(lengthOf(s, i)) - flatDrop(s.type), 0);
    return n;
}

namespace {

// Values are drawn in a fixed order: coordinates, colours, normals, texture coordinates. The same
// generator state and arguments therefore repeat the scene, and reordering the steps changes what
// a seed produces.
Scene sceneOf(const Shape &shape, int color, int normal, bool tex, bool flatLists,
              std::mt19937 &rng)
{
    Scene s;
    s.shape = shape;
    s.color = color;
    s.normal = normal;
    s.tex = tex;
    // Shortened lists apply only where a per-vertex list exists; with overall or per-primitive
    // bindings a FLAT type has nothing to shorten and the flag stays false.
    s.flatLists = flatLists && isFlatType(shape.type) &&
                  (color == ZTGS_PER_VERTEX || normal == ZTGS_PER_VERTEX);
    const int verts = vertexCount(shape);
    // Polygons and quads are convex, their vertices in order around a
    // circle; everything else lies anywhere in the window.
    for (int i = 0; i < shape.numPrims; ++i) {
        const int n = std::abs(lengthOf(shape, i));
        // Centre and radius are bounded together: at most 0.5 + 0.45 = 0.95 from the middle on
        // either axis, so polygons stay inside the -1 to 1 range. The four values are drawn for
        // other types too, which leave them unused.
        const float cx = uniform(rng, -0.5f, 0.5f), cy = uniform(rng, -0.5f, 0.5f);
        const float r = uniform(rng, 0.2f, 0.45f), a0 = uniform(rng, 0.0f, 6.28f);
        for (int k = 0; k < n; ++k) {
            if (shape.type == ZTGS_POLYS || shape.type == ZTGS_QUADS) {
                const float a = a0 + 6.2831853f * k / n;
                push(s.coords, {cx + r * std::cos(a), cy + r * std::sin(a), 0.0f});
            } else {
                push(s.coords, {uniform(rng, -0.95f, 0.95f), uniform(rng, -0.95f, 0.95f), 0.0f});
            }
        }
    }
    // Number of elements a binding needs; an unbound attribute gets 0 and so an empty list. It
    // reads s.flatLists, which must be set before this is called.
    auto count = [&](int binding) {
        switch (binding) {
        case ZTGS_OVERALL: return 1;
        case ZTGS_PER_PRIM: return shape.numPrims;
        case ZTGS_PER_VERTEX: return s.flatLists ? flatCount(shape) : verts;
        default: return 0;
        }
    };
    for (int i = count(color); i > 0; --i)
        push(s.colors, {uniform(rng, 0.1f, 1.0f), uniform(rng, 0.1f, 1.0f),
                        uniform(rng, 0.1f, 1.0f), 1.0f});
    for (int i = count(normal); i > 0; --i) {
        // With z fixed at 1 before normalising, the length is never zero and each normal points
        // towards positive z.
        float x = uniform(rng, -0.7f, 0.7f), y = uniform(rng, -0.7f, 0.7f), z = 1.0f;
        const float l = std::sqrt(x * x + y * y + z * z);
        push(s.normals, {x / l, y / l, z / l});
    }
    if (tex)
        for (int i = 0; i < verts; ++i)
            push(s.texCoords, {uniform(rng, 0.0f, 1.0f), uniform(rng, 0.0f, 1.0f)});
    return s;
}

} // namespace

Scene makeScene(const Shape &shape, int color, int normal, bool tex, std::mt19937 &rng)
{
    return sceneOf(shape, color, normal, tex, true, rng);
}

Scene makeVertexScene(const Shape &shape, int color, int normal, bool tex, std::mt19937 &rng)
{
    return sceneOf(shape, color, normal, tex, false, rng);
}

void toFlatLists(Scene &s)
{
    // A second pass would drop leading entries again, so lists already converted are left alone,
    // as are types that have no such form.
    if (s.flatLists || !isFlatType(s.shape.type))
        return;
    const int drop = flatDrop(s.shape.type);
    auto flatten = [&](std::vector<float> &list, int width, int binding) {
        if (binding != ZTGS_PER_VERTEX)
            return;
        std::vector<float> out;
        int vc = 0;
        for (int i = 0; i < s.shape.numPrims; ++i) {
            const int n = std::abs(lengthOf(s.shape, i));
            // Skips the first drop vertices of each strip, since no segment or triangle ends
            // there. A triangle strip of length 5 starting at vertex vc keeps the entries of vc +
            // 2, vc + 3 and vc + 4; one of length 2 keeps none.
            for (int k = drop; k < n; ++k)
                out.insert(out.end(), &list[width * (vc + k)], &list[width * (vc + k + 1)]);
            // Advances by the full length even when nothing was kept, because the source list
            // still has one entry per vertex.
            vc += n;
        }
        list = out;
    };
    flatten(s.colors, 4, s.color);
    flatten(s.normals, 3, s.normal);
    s.flatLists = s.color == ZTGS_PER_VERTEX || s.normal == ZTGS_PER_VERTEX;
}

std::vector<Triangle> expand(const Scene &s, bool flatShade)
{
    std::vector<Triangle> out;
    // Cursors at the current primitive's first vertex, its per-primitive entry and its first
    // shortened entry. They move once per primitive, after its triangles are built.
    int vc = 0, pc = 0, fc = 0;
    for (int i = 0; i < s.shape.numPrims; ++i) {
        const int len = lengthOf(s.shape, i);
        const int n = std::abs(len);
        if (len >= 0) {
            auto vertex = [&](int k) {
                Vertex v = {};
                std::copy_n(&s.coords[3 * (vc + k)], 3, v.pos);
                std::copy_n(kBaseColor, 4, v.col);
                std::copy_n(kBaseNormal, 3, v.nrm);
                if (s.tex)
                    std::copy_n(&s.texCoords[2 * (vc + k)], 2, v.tex);
                // Gives the offset of the first float of the element for vertex k, or -1 when the
                // attribute is unbound, in which case the base value copied above stays. In
                // shortened lists vertices 0, 1 and 2 all map to the strip's first entry.
                auto pick = [&](int binding, int width) {
                    switch (binding) {
                    case ZTGS_OVERALL: return 0;
                    case ZTGS_PER_PRIM: return pc * width;
                    case ZTGS_PER_VERTEX:
                        // A FLAT type's entry j goes with vertex j + 2.
                        return (s.flatLists ? fc + std::max(k - 2, 0) : vc + k) * width;
                    default: return -1;
                    }
                };
                if (int c = pick(s.color, 4); c >= 0)
                    std::copy_n(&s.colors[c], 4, v.col);
                if (int m = pick(s.normal, 3); m >= 0)
                    std::copy_n(&s.normals[m], 3, v.nrm);
                return v;
            };
            // Each triangle: its three vertices and the one GL takes for
            // flat shading.
            auto add = [&](int a, int b, int c, int provoking) {
                Triangle t = {{vertex(a), vertex(b), vertex(c)}};
                if (flatShade) {
                    const Vertex p = vertex(provoking);
                    for (Vertex &v : t.v) {
                        std::copy_n(p.col, 4, v.col);
                        std::copy_n(p.nrm, 3, v.nrm);
                    }
                }
                out.push_back(t);
            };
            switch (s.shape.type) {
            case ZTGS_TRIS:
                add(0, 1, 2, 2);
                break;
            case ZTGS_QUADS:
                // The vertices run around the quad, so the diagonal from 1 to 3 splits it into two
                // triangles that do not overlap.
                add(0, 1, 3, 3);
                add(1, 3, 2, 2);
                break;
            case ZTGS_POLYS:
                // With 5 vertices this gives (1, 2, 0), (2, 3, 0) and (3, 4, 0). Vertex 0 supplies
                // the flat colour and normal for all of them, unlike the strips and fans, where
                // the last vertex does.
                for (int k = 1; k + 1 < n; ++k)
                    add(k, k + 1, 0, 0);
                break;
            case ZTGS_TRIFANS:
            case ZTGS_FLAT_TRIFANS:
                for (int j = 0; j + 2 < n; ++j)
                    add(0, j + 1, j + 2, j + 2);
                break;
            default:
                for (int j = 0; j + 2 < n; ++j)
                    add(j, j + 1, j + 2, j + 2);
                break;
            }
        }
        // Every primitive owns its entries, hidden or not.
        vc += n;
        pc += 1;
        fc += std::max(n - 2, 0);
    }
    return out;
}

List makeList(const std::vector<float> &logical, int width, bool indexed, std::mt19937 &rng)
{
    List l;
    const int n = static_cast<int>(logical.size()) / width;
    // Leaving index empty makes idx() return null, which is how makeSet passes a list without
    // indices.
    if (!indexed || n == 0) {
        l.data = logical;
        return l;
    }
    // Two decoys that no index names, then the elements shuffled.
    const int total = n + 2;
    // slot is a permutation of 0 to total - 1: its first n entries say where each logical element
    // goes, the last two where the decoys go. With n = 3 and slot 4, 0, 2, 1, 3, the index list is
    // 4, 0, 2 and the decoys sit at 1 and 3. Positions must fit in an unsigned short.
    std::vector<int> slot(total);
    std::iota(slot.begin(), slot.end(), 0);
    std::shuffle(slot.begin(), slot.end(), rng);
    l.data.assign(static_cast<size_t>(total) * width, 0.5f);
    for (int k = 0; k < n; ++k) {
        std::copy_n(&logical[static_cast<size_t>(k) * width], width,
                    &l.data[static_cast<size_t>(slot[k]) * width]);
        l.index.push_back(static_cast<unsigned short>(slot[k]));
    }
    // Decoys get values of their own, so a routine that ignores the index list reads wrong data
    // and the picture can show it.
    for (int k = n; k < total; ++k)
        for (int w = 0; w < width; ++w)
            l.data[static_cast<size_t>(slot[k]) * width + w] = w == 0 ? 1.0f : -0.9f;
    return l;
}

SceneSet::~SceneSet()
{
    // The destructor body runs before the member lists are destroyed, so the set is released while
    // the arrays it was given still exist.
    if (set)
        ztMemory::checkDelete(set);
}

std::unique_ptr<SceneSet> makeSet(const Scene &s, bool indexed, std::mt19937 &rng)
{
    auto r = std::make_unique<SceneSet>();
    // The lists are filled in their final place inside the heap object before any pointer is
    // taken. Resizing one after setAttr could move its storage and leave the set with a stale
    // pointer.
    r->coords = makeList(s.coords, 3, indexed, rng);
    r->colors = makeList(s.colors, 4, indexed, rng);
    r->normals = makeList(s.normals, 3, indexed, rng);
    r->texCoords = makeList(s.texCoords, 2, indexed, rng);
    r->lengths = s.shape.lengths;
    ztGeoSet *g = ztNewGSet(nullptr);
    r->set = g;
    g->setPrimType(s.shape.type);
    g->setNumPrims(s.shape.numPrims);
    if (!r->lengths.empty())
        g->setPrimLengths(r->lengths.data());
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, r->coords.ptr(), r->coords.idx());
    if (s.color != ZTGS_OFF)
        g->setAttr(ZTGS_COLOR4, s.color, r->colors.ptr(), r->colors.idx());
    if (s.normal != ZTGS_OFF)
        g->setAttr(ZTGS_NORMAL3, s.normal, r->normals.ptr(), r->normals.idx());
    if (s.tex)
        g->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, r->texCoords.ptr(), r->texCoords.idx());
    return r;
}

void drawThroughTable(ztGeoSet *g)
{
    // The argument order is coordinates, normals, colours, texture coordinates. All four are char
    // pointers, so the compiler would not notice a swap.
    _ztGSetDrawFuncs[g->drawIndex](g, static_cast<char *>(g->coordList),
                                   static_cast<char *>(g->normalList),
                                   static_cast<char *>(g->colorList),
                                   static_cast<char *>(g->texCoordList));
}

void initToolkit()
{
    if (!qvIsInited())
        qvInit();
}

void DrawTest::SetUp()
{
    ToolkitWindowTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here before GL is used.
    if (HasFatalFailure())
        return;
    // A 4x4 texture of distinct texels, sampled nearest.
    unsigned char texels[16 * 4];
    for (int i = 0; i < 16; ++i) {
        // Red alone tells the texels apart, rising from 64 to 244, while green falls from 255 to
        // 120; both stay within a byte.
        texels[4 * i] = static_cast<unsigned char>(64 + 12 * i);
        texels[4 * i + 1] = static_cast<unsigned char>(255 - 9 * i);
        texels[4 * i + 2] = static_cast<unsigned char>((i % 2) ? 255 : 100);
        texels[4 * i + 3] = 255;
    }
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Only level 0 is loaded, and GL's default minifying filter needs mipmaps, so without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void DrawTest::TearDown()
{
    // Deleted before the base class's TearDown; the id is still 0 if SetUp returned early.
    if (texture_)
        glDeleteTextures(1, &texture_);
    ToolkitWindowTest::TearDown();
}

void DrawTest::resetState(bool lit, bool textured)
{
    resetShading(lit);
    // GL keeps the last colour and normal sent, so an earlier draw would otherwise leak into one
    // that leaves them unbound.
    glColor4fv(kBaseColor);
    glNormal3fv(kBaseNormal);
    if (textured)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
}

std::vector<unsigned char> DrawTest::frame()
{
    std::vector<unsigned char> p(kWidth * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

void DrawTest::drawTriangles(const std::vector<Triangle> &tris, const Scene &s)
{
    glBegin(GL_TRIANGLES);
    for (const Triangle &t : tris) {
        for (const Vertex &v : t.v) {
            // Attributes come before glVertex3fv, which takes the current values. Unbound ones are
            // not sent, so they come from the state resetState left.
            if (s.color != ZTGS_OFF)
                glColor4fv(v.col);
            if (s.normal != ZTGS_OFF)
                glNormal3fv(v.nrm);
            if (s.tex)
                glTexCoord2fv(v.tex);
            glVertex3fv(v.pos);
        }
    }
    glEnd();
}

int DrawTest::differingPixels(const std::vector<unsigned char> &a,
                              const std::vector<unsigned char> &b)
{
    int n = 0;
    // Compares all four channels exactly, with no tolerance. Frame b must be at least as long as
    // a.
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        if (!std::equal(&a[i], &a[i] + 4, &b[i]))
            ++n;
    return n;
}

int DrawTest::litPixels(const std::vector<unsigned char> &a)
{
    int n = 0;
    // Alpha is ignored, so a black pixel counts as unlit whatever its alpha.
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        if (a[i] || a[i + 1] || a[i + 2])
            ++n;
    return n;
}

} // namespace drawtest
