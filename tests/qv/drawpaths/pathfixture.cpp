/*
 * Builds the sets and frames that the draw-path tests compare. makePacked interleaves a scene's
 * per-vertex data into bytes and writes the rounded values back into the scene, so a set to
 * compare with must be made from the scene afterwards. holdInFluxes instead swaps a set's float
 * lists for fluxes, which the fixture references and lets go in TearDown. drawFrame resets the
 * state before each draw, so that one frame does not depend on the last.
 */
#include "pathfixture.h"

#include <cmath>
#include <cstring>

namespace pathtest {

using drawtest::appendBytes;
using drawtest::arrayByte;
using drawtest::arrayShort;

namespace {

// True for formats 1, 4, 7, 10 and 13; the others read coordinates from the separate list.
bool coordsInElement(int f) { return f >= 1 && f <= 13 && f % 3 == 1; }
// True for formats 3, 6, 9 and 12, whose normals stay out of the element even when bound per
// vertex.
bool listNormals(int f) { return f >= 3 && f <= 12 && f % 3 == 0; }

} // namespace

std::string bindingsText(const Bindings &b, bool indexed)
{
    return " colour " + std::to_string(b.color) + " normal " + std::to_string(b.normal) +
           (b.tex ? " textured" : "") + (indexed ? " indexed" : " in order");
}

std::string lengthsText(const std::vector<int> &lengths)
{
    std::string s = "{";
    for (size_t i = 0; i < lengths.size(); ++i)
        s += (i ? "," : "") + std::to_string(lengths[i]);
    return s + "}";
}

PackedSet::~PackedSet()
{
    if (set)
        ztMemory::checkDelete(set);
}

// An element is laid out as colour, normal, texture coordinates, coordinates, and parts that are
// not packed take no space. The order of the appends below is therefore the format itself.
std::unique_ptr<PackedSet> makePacked(drawtest::Scene &s, int format)
{
    auto p = std::make_unique<PackedSet>();
    const int verts = drawtest::vertexCount(s.shape);
    const bool pvColor = s.color == ZTGS_PER_VERTEX, pvNormal = s.normal == ZTGS_PER_VERTEX;
    for (int k = 0; k < verts; ++k) {
        if (pvColor) {
            for (int i = 0; i < 4; ++i) {
                float &c = s.colors[4 * k + i];
                // A colour of 0.25 gives 63.75 and is stored as 64; the scene then takes the value
                // read back from 64.
                const auto b = static_cast<unsigned char>(std::lround(c * 255));
                appendBytes(p->bytes, b);
                c = arrayByte(b);
            }
        }
        if (pvNormal && !listNormals(format)) {
            float *n = &s.normals[3 * k];
            // The fourth short only fills the normal up to eight bytes and is not written back.
            const short sh[4] = {static_cast<short>(std::lround(n[0] * 32767)),
                                 static_cast<short>(std::lround(n[1] * 32767)),
                                 static_cast<short>(std::lround(n[2] * 32767)), 0};
            for (int i = 0; i < 4; ++i) {
                appendBytes(p->bytes, sh[i]);
                if (i < 3)
                    n[i] = arrayShort(sh[i]);
            }
        }
        if (s.tex) {
            float *t = &s.texCoords[2 * k];
            // Formats 1-3 store two floats, 4-6 two shorts, 7-9 three floats, 10-12 four shorts,
            // and 13 and up two doubles.
            if (format <= 3) {
                appendBytes(p->bytes, t[0]);
                appendBytes(p->bytes, t[1]);
            } else if (format <= 6 || (format >= 10 && format <= 12)) {
                // Whole texture coordinates, as shorts.
                const short st[2] = {static_cast<short>(std::lround(t[0])),
                                     static_cast<short>(std::lround(t[1]))};
                // A coordinate of 1.4 becomes 1 in the scene too, so the unpacked set uses the
                // same texture position.
                t[0] = st[0];
                t[1] = st[1];
                appendBytes(p->bytes, st[0]);
                appendBytes(p->bytes, st[1]);
                if (format >= 10) {
                    appendBytes(p->bytes, static_cast<short>(1));
                    appendBytes(p->bytes, static_cast<short>(0));
                }
            } else if (format <= 9) {
                appendBytes(p->bytes, t[0]);
                appendBytes(p->bytes, t[1]);
                appendBytes(p->bytes, 0.25f);
            } else {
                // A float widens to a double exactly, so the scene needs no change here.
                appendBytes(p->bytes, static_cast<double>(t[0]));
                appendBytes(p->bytes, static_cast<double>(t[1]));
            }
        }
        if (coordsInElement(format))
            for (int i = 0; i < 3; ++i)
                appendBytes(p->bytes, s.coords[3 * k + i]);
    }
    // Copied after the loop, so these lists hold the rewritten values.
    p->coords = s.coords;
    p->colors = s.colors;
    p->normals = s.normals;
    p->texCoords = s.texCoords;
    p->lengths = s.shape.lengths;

    ztGeoSet *g = ztNewGSet(nullptr);
    p->set = g;
    g->setPrimType(s.shape.type);
    g->setNumPrims(s.shape.numPrims);
    if (!p->lengths.empty())
        g->setPrimLengths(p->lengths.data());
    if (!coordsInElement(format))
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, p->coords.data(), nullptr);
    if (s.color != ZTGS_OFF)
        g->setAttr(ZTGS_COLOR4, s.color, p->colors.data(), nullptr);
    if (s.normal != ZTGS_OFF)
        g->setAttr(ZTGS_NORMAL3, s.normal, p->normals.data(), nullptr);
    if (s.tex)
        g->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, p->texCoords.data(), nullptr);
    // Nothing is packed when, for example, format 2 meets a scene with no per-vertex attribute;
    // the set then gets a null array.
    g->setAttr(ZTGS_PACKED, format, p->bytes.empty() ? nullptr : p->bytes.data(), nullptr);
    g->setDrawMode(ZTGS_DRAW_PACKED, 1);
    return p;
}

ztFlux *fluxOf(const void *data, size_t bytes)
{
    ztFlux *f = new ztFlux(static_cast<unsigned int>(bytes), 1);
    f->initData(data);
    return f;
}

void PathTest::TearDown()
{
    // Drops the fixture's own reference on each flux.
    for (ztFlux *f : fluxes_)
        ztMemory::unrefDelete(f);
    fluxes_.clear();
    DrawTest::TearDown();
}

std::vector<unsigned char> PathTest::drawFrame(ztGeoSet *g, bool lit, bool textured)
{
    resetState(lit, textured);
    return drawn([&] { g->draw(); });
}

void PathTest::holdInFluxes(ztGeoSet *g, const drawtest::Scene &s, drawtest::SceneSet &r)
{
    auto hold = [&](int attr, int binding, drawtest::List &l) {
        if (binding == ZTGS_OFF || l.data.empty())
            return;
        ztFlux *f = fluxOf(l.data.data(), l.data.size() * sizeof(float));
        // This reference keeps the flux alive until TearDown, even if the set goes first.
        ztMemory::ref(f);
        fluxes_.push_back(f);
        // The index list still belongs to r, so r must last as long as the set is drawn.
        g->setAttr(attr, binding, f, l.idx());
    };
    hold(ZTGS_COORD3, ZTGS_PER_VERTEX, r.coords);
    hold(ZTGS_COLOR4, s.color, r.colors);
    hold(ZTGS_NORMAL3, s.normal, r.normals);
    hold(ZTGS_TEXCOORD2, s.tex ? ZTGS_PER_VERTEX : ZTGS_OFF, r.texCoords);
}

} // namespace pathtest
