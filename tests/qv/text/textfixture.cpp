/*
 * Turns one static table of glyphs into a font and into the values tests compare it with. glyphOf
 * finds a table entry and boxOf measures its triangles, while makeFont passes the same entries
 * through makeGlyphSet, so expectations and font share one source. initToolkit may be called
 * repeatedly, since it first asks whether the toolkit is already running.
 */
#include "textfixture.h"

#include <cstring>

namespace texttest {

namespace {

// Two triangles covering x0..x1, z0..z1 in the plane y.
std::vector<ztVec3> quad(float x0, float x1, float z0, float z1, float y = 0)
{
    return {ztVec3(x0, y, z0), ztVec3(x1, y, z0), ztVec3(x1, y, z1),
            ztVec3(x0, y, z0), ztVec3(x1, y, z1), ztVec3(x0, y, z1)};
}

template <typename T> T *block(const std::vector<T> &v)
{
    // The bytes are copied raw, so T must be trivially copyable.
    T *p = static_cast<T *>(ztMemory::malloc(static_cast<unsigned int>(v.size() * sizeof(T))));
    std::memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

} // namespace

const std::vector<Glyph> &glyphs()
{
    static const std::vector<Glyph> table = {
        {'A', quad(0, 0.75f, 0, 1), ztVec3(1, 0, 0), true},
        {'B', {ztVec3(0, 0, 0), ztVec3(0.5f, 0, 0), ztVec3(0, 0, 1)}, ztVec3(0.5f, 0, 0), false},
        {'C', quad(0.25f, 1.25f, -0.25f, 0.75f), ztVec3(1.5f, 0, 0), false},
        {'F', quad(0, 1, 0, 1, -1), ztVec3(1, 0, 0), false},
        {'z', quad(0, 0.75f, 0, 1), ztVec3(0, 0, 0), false},
        {' ', {}, ztVec3(0.5f, 0, 0), false},
        {'x', {}, ztVec3(0, 0, 0), false},
    };
    return table;
}

const Glyph *glyphOf(int code)
{
    for (const Glyph &g : glyphs())
        if (g.code == code)
            return &g;
    // Callers must expect null for a code outside the table; a found pointer stays valid because
    // the table is static.
    return nullptr;
}

ztBox boxOf(const Glyph &g)
{
    ztBox b;
    b.around(g.tris.data(), static_cast<int>(g.tris.size()));
    return b;
}

ztGeoSet *makeGlyphSet(const Glyph &g)
{
    ztGeoSet *s = new ztGeoSet();
    s->setPrimType(ZTGS_TRIS);
    s->setNumPrims(static_cast<int>(g.tris.size() / 3));
    std::vector<ztVec3> corners;
    std::vector<unsigned short> index;
    // Equal corners are merged by linear search: the quad of 'A' lists six corners but stores
    // four, with indices 0, 1, 2, 0, 2, 3.
    if (g.indexed) {
        for (const ztVec3 &p : g.tris) {
            size_t k = 0;
            while (k < corners.size() && !corners[k].equal(p))
                k++;
            if (k == corners.size())
                corners.push_back(p);
            index.push_back(static_cast<unsigned short>(k));
        }
    } else {
        corners = g.tris;
    }
    std::vector<ztVec3> normals(corners.size(), ztVec3(0, -1, 0));
    // Coordinates and normals share this one index block, so there must be exactly one normal per
    // stored corner.
    unsigned short *idx = g.indexed ? block(index) : nullptr;
    s->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, block(corners), idx);
    s->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, block(normals), idx);
    return s;
}

ztFont *makeFont()
{
    ztFont *f = new ztFont();
    for (const Glyph &g : glyphs()) {
        if (!g.tris.empty())
            f->setCharGSet(g.code, makeGlyphSet(g));
        f->setCharSpacing(g.code, g.spacing);
    }
    f->setMode(ZTFONT_RETURN_CHAR, '\n');
    f->ref();
    return f;
}

void initToolkit()
{
    if (!qvIsInited())
        qvInit();
}

} // namespace texttest
