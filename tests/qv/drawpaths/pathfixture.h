// Shared by the draw-path tests: counted GL calls, packed sets made from
// the draw tests' scenes, lists held in fluxes, and a window whose frame
// a draw leaves.
#ifndef ZT_TESTS_QV_DRAWPATHS_PATHFIXTURE_H
#define ZT_TESTS_QV_DRAWPATHS_PATHFIXTURE_H

#include "drawfixture.h"

#include <ztFlux.h>
#include <ztGeoSet.h>

#include <memory>
#include <string>
#include <vector>

namespace pathtest {

// The colour, normal and texture-coordinate bindings of a case.
struct Bindings {
    int color, normal;
    bool tex;
};

// A case's bindings and indexing as its failures name them
// (" colour 3 normal 2 textured indexed").
std::string bindingsText(const Bindings &b, bool indexed);
// Strip lengths as "{3,0,4}".
std::string lengthsText(const std::vector<int> &lengths);

// OpenGL calls made so far by the process (glcalls.cpp).
struct GLCalls {
    long newList = 0, endList = 0, callList = 0, begin = 0, drawArrays = 0;
};
extern GLCalls glCalls;

// A packed, non-indexed set drawn from the same scene as an immediate
// set: makePacked rewrites the scene's per-vertex colours, normals and
// texture coordinates to the values OpenGL reads from the packed element,
// so that drawtest::makeSet of the rewritten scene draws the same. The
// rewriting is idempotent; formats 4-6 and 10-12 round texture
// coordinates to whole numbers.
struct PackedSet {
    std::vector<unsigned char> bytes;
    std::vector<float> coords, colors, normals, texCoords;
    std::vector<int> lengths;
    ztGeoSet *set = nullptr;
    ~PackedSet();
};
std::unique_ptr<PackedSet> makePacked(drawtest::Scene &s, int format);

// A flux holding a copy of the bytes (one buffer).
ztFlux *fluxOf(const void *data, size_t bytes);

// The set's lists moved into fluxes: coordinates, colours, normals and
// texture coordinates each in a flux of its own (the caller's arrays keep
// their data). Deletes the fluxes with the fixture.
class PathTest : public drawtest::DrawTest {
protected:
    void TearDown() override;
    // Clears, resets the state, draws through ztGeoSet::draw(), returns
    // the frame.
    std::vector<unsigned char> drawFrame(ztGeoSet *g, bool lit, bool textured);
    void holdInFluxes(ztGeoSet *g, const drawtest::Scene &s, drawtest::SceneSet &r);

    std::vector<ztFlux *> fluxes_;
};

} // namespace pathtest

#endif
