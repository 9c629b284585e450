// Shared by the light-point tests: a window with the toolkit's state, the
// cells of a display list, and the light-point values the rules give for
// a point, worked out here in double precision from the state's settings.
#ifndef ZT_TESTS_QV_LPOINT_LPTEST_H
#define ZT_TESTS_QV_LPOINT_LPTEST_H

#include "drawfixture.h"
#include "support/dlcells.h"
#include "support/notifycapture.h"

#include <qv.h>

#include <array>
#include <cstdint>
#include <vector>

namespace lptest {

class LPointTest : public drawtest::DrawTest {};

// The tokens of a flat list, each its opcode then its argument cells.
inline std::vector<std::vector<uint64_t>> cellsOf(const ztDispList *dl)
{
    return zttest::dlCells(dl);
}

// A raster callback that writes the sizes and alpha factors of
// gRasterCase into the record's arrays, and counts its calls.
struct RasterCase {
    std::vector<float> sizes, alphas;
    int calls = 0;
    ztRasterData last = {};
    int fogEnable = -1; // ztGetEnable(ZTEN_FOG) during the call
    // What the arrays held when the callback was called.
    std::vector<float> seenSizes, seenAlphas;
};
extern RasterCase *gRasterCase;
void fillFromCase(ztRasterData *rd);

using V3 = std::array<double, 3>;

// Where the eye is and where it looks, in the set's model coordinates.
struct View {
    V3 eye;
    V3 forward; // unit
    double nearPix;
};

// A linear fog as light points see it.
struct FogModel {
    bool on = false;
    double onset = 0, opaque = 0;
    double visibility(double fd) const;
};

// The size (pixels, when sizing) and alpha factor of every point, by the
// rules of light-point states: coordinates 3 per point, normals 3 per
// point or one for all (overall) or none.
struct Values {
    std::vector<double> sizes, alphas;
};
Values modelValues(const ztLPointState *s, const View &view, const FogModel &fog,
                   const std::vector<float> &coords, const std::vector<float> &normals,
                   bool overallNormal);

// The lobe's intensity for components (x along its horizontal axis, z
// along its axis, y along its vertical axis).
double modelLobe(const ztLPointState *s, double x, double z, double y);
// The lobe's frame about unit normal n (rows: horizontal axis, axis,
// vertical axis), turned by the roll.
std::array<V3, 3> modelFrame(const ztLPointState *s, const V3 &n);

inline double dot(const V3 &a, const V3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace lptest

#endif
