// Shared by the draw tests: a window with the toolkit's current state,
// scenes of primitives with their attributes, and the same scene expanded
// into plain triangles that the test draws with plain OpenGL.
#ifndef ZT_TESTS_QV_DRAW_DRAWFIXTURE_H
#define ZT_TESTS_QV_DRAW_DRAWFIXTURE_H

#include "support/toolkitwindow.h"

#include <ztGeoSet.h>
#include <ztState.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace drawtest {

// One vertex of an expanded triangle.
struct Vertex {
    float pos[3];
    float col[4];
    float nrm[3];
    float tex[2];
};

struct Triangle {
    Vertex v[3];
};

// The primitives of a set: its type, its count and, for the types drawn
// from lengths, the lengths (negative: hidden).
struct Shape {
    int type;
    int numPrims;
    std::vector<int> lengths;
};

// The name of a family's routine for these bindings ("draw_TRIS_CpNvTvVv")
// and its slot in the family's block.
std::string routineName(bool indexed, const std::string &family, int color, int normal,
                        bool tex);
int slotOf(bool indexed, int color, int normal, bool tex);

// The shapes every type is tested with: hidden strips and polygons (a
// short one first), and visible ones too short to hold a triangle or a
// segment.
Shape shapeFor(int type);

bool isFlatType(int type);
bool isLineType(int type);
// Vertices per FLAT_ entry fewer than a strip's length: 1 for line strips
// (one entry per segment), 2 for triangle strips and fans.
int flatDrop(int type);
// The name of a public primitive type.
const char *typeName(int type);
bool isStripType(int type);
// The length of primitive i (negative: hidden).
int lengthOf(const Shape &s, int i);
// Vertices a shape owns, hidden ones included.
int vertexCount(const Shape &s);
// Per-segment or per-triangle entries of a FLAT type's per-vertex lists:
// max(|length| - flatDrop, 0) per strip.
int flatCount(const Shape &s);

// The logical attribute values of a scene: element k of each list is the
// value its cursor reaches at position k.
struct Scene {
    Shape shape;
    int color = ZTGS_OFF, normal = ZTGS_OFF;
    bool tex = false;
    // A FLAT type with per-vertex colours or normals: those lists hold one
    // entry per segment or triangle.
    bool flatLists = false;
    std::vector<float> coords, colors, normals, texCoords;
};

Scene makeScene(const Shape &shape, int color, int normal, bool tex, std::mt19937 &rng);
// The same with one colour and one normal per vertex, FLAT types too (as a
// packed element holds them); toFlatLists turns such lists into a FLAT
// type's own: per segment or triangle the entry of the vertex ending it.
Scene makeVertexScene(const Shape &shape, int color, int normal, bool tex, std::mt19937 &rng);
void toFlatLists(Scene &s);

// The scene's visible triangles as GL draws them: strip and fan triangle
// j ends at vertex j + 2, a polygon is the fan (k, k + 1, 0) closed at its
// first vertex, a quad the strip 0, 1, 3, 2. With flatShade every vertex
// of a triangle carries the colour and normal of the vertex GL takes for
// flat shading.
std::vector<Triangle> expand(const Scene &s, bool flatShade);

// An attribute list as a set holds it: in order, or (indexed) shuffled
// into an array with decoy elements, reached through an index list.
struct List {
    std::vector<float> data;
    std::vector<unsigned short> index;
    char *ptr() { return data.empty() ? nullptr : reinterpret_cast<char *>(data.data()); }
    unsigned short *idx() { return index.empty() ? nullptr : index.data(); }
};

List makeList(const std::vector<float> &logical, int width, bool indexed, std::mt19937 &rng);

// Packed arrays: a value's bytes appended, and the floats GL reads from an
// array's normalised bytes and shorts (each value times the reciprocal of
// its largest value).
template <typename T>
void appendBytes(std::vector<unsigned char> &b, const T &v)
{
    const auto *p = reinterpret_cast<const unsigned char *>(&v);
    b.insert(b.end(), p, p + sizeof v);
}
inline float arrayByte(unsigned char b) { return b * (1.0f / 255.0f); }
inline float arrayShort(short s) { return s * (1.0f / 32767.0f); }

// The set of a scene, with its lists (which must outlive it).
struct SceneSet {
    List coords, colors, normals, texCoords;
    std::vector<int> lengths;
    ztGeoSet *set = nullptr;
    ~SceneSet();
};

std::unique_ptr<SceneSet> makeSet(const Scene &s, bool indexed, std::mt19937 &rng);

// Starts the toolkit once per process.
void initToolkit();

// The toolkit's routine for the set: the active table's entry at its draw
// index, with the set's own lists.
void drawThroughTable(ztGeoSet *g);

// A window with the toolkit's current state, lighting and a texture ready
// to be switched on, and whole-frame read-back.
class DrawTest : public zttest::ToolkitWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shade model GL_SMOOTH and no shade flags, in GL and in the global
    // GeoState; the base colour and normal for unbound attributes; light
    // and texture on or off.
    void resetState(bool lit, bool textured);
    std::vector<unsigned char> frame();
    // Clears, draws, returns the frame.
    template <typename F>
    std::vector<unsigned char> drawn(F draw)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        return frame();
    }
    void drawTriangles(const std::vector<Triangle> &tris, const Scene &s);
    static int differingPixels(const std::vector<unsigned char> &a,
                               const std::vector<unsigned char> &b);
    static int litPixels(const std::vector<unsigned char> &a);

    GLuint texture_ = 0;
};

} // namespace drawtest

#endif
