// Shared by the calligraphic pre-pass tests: a window with the toolkit's
// state, a light-point state and a display list to record into; matrices
// worked out here in double precision; the records of board memory as
// their words; light-point sets with their lists.
#ifndef ZT_TESTS_QV_VIDEO_CALLIGSCENE_H
#define ZT_TESTS_QV_VIDEO_CALLIGSCENE_H

#include "fakelpb.h"
#include "support/dlcells.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <qv.h>

#include <array>
#include <memory>
#include <vector>

namespace calligtest {

using V3 = std::array<double, 3>;
using V4 = std::array<double, 4>;
using M4 = std::array<std::array<double, 4>, 4>;

// Row vectors, as the toolkit's matrices.
M4 identity();
M4 mul(const M4 &a, const M4 &b);
V4 xform(const V3 &p, const M4 &m);
ztMatrix toZt(const M4 &m);
double dot(const V3 &a, const V3 &b);

// Where the set is (turned 10 degrees about Z, moved by (1, 2, 0.5)),
// where the viewer is (turned 20 degrees about Z, at (2, -10, 3), looking
// along its Y axis with Z up) and the projection (60 degrees, near 1, far
// 200), handed to the toolkit by use().
struct Placement {
    M4 model, view, proj;
    void use() const;
    // Model coordinates to clip coordinates: model, world to viewer, the
    // viewer's Y forward and Z up to OpenGL's -Z forward and Y up, the
    // projection; all written out here.
    M4 toClip() const;
    V3 eyeInModel() const;
    // The model point at (right, forward, up) from the eye, and the model
    // direction with those components.
    V3 fromEye(double right, double forward, double up) const;
    V3 dirFromEye(double right, double forward, double up) const;
};
Placement standardPlacement();

// One 16-byte record of board memory.
struct Record {
    uint16_t w[8];
    int slot() const { return (w[0] >> 8) << 8 | (w[1] & 0xff); }
    int flags() const { return w[0] & 0xff; }
    int mode() const { return w[1] >> 8; }
    int y() const { return w[2]; }
    int x() const { return w[3]; }
    int g() const { return w[4]; }
    int r() const { return w[5]; }
    int time() const { return w[6] & 0xff; }
    int defocus() const { return w[6] >> 8; }
    int b() const { return w[7]; }
};
std::vector<Record> recordsBetween(const char *from, const char *to);

// A point set with its lists: in order, or indexed (each list reversed
// behind a decoy element and reached through an index list).
struct PointSet {
    std::vector<float> coords, normals, colors;
    std::vector<unsigned short> coordIndex, normalIndex, colorIndex;
    ztGeoSet *set = nullptr;
    ~PointSet();
};
// Normals and colours may be empty (unbound), one (overall) or one per
// point.
std::unique_ptr<PointSet> makeSet(const std::vector<V3> &coords, const std::vector<V3> &normals,
                                  const std::vector<V4> &colors, bool indexed);

inline std::vector<std::vector<uint64_t>> cellsOf(const ztDispList *dl)
{
    return zttest::dlCells(dl);
}

class CalligTest : public zttest::GLWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A debug board 0 (ZT_LPOINT_BOARD set), or one behind the fake
    // device with this information; the channel c on channel ch of it,
    // current.
    void debugBoard(int ch = 0);
    void fakeBoard(const LPB_info &info, int ch = 0);
    // The list emptied and recording, c's pre-pass of g, the list closed:
    // the pass's answer.
    int offer(ztGeoSet *g);
    // The viewer at the origin looking along Y, the set in place, the
    // standard projection.
    void fromOrigin();
    const _ztLPBPartition &part(int ch = 0) const { return _LPB[0].part[ch]; }
    // The records written into a partition this frame.
    std::vector<Record> written(int ch = 0) const
    {
        return recordsBetween(part(ch).start, part(ch).write);
    }

    zttest::NotifyCapture cap;
    std::unique_ptr<zttest::FakeBoard> fake;
    ztState *state_ = nullptr;
    ztLPointState *lps = nullptr;
    ztCalligraphic *c = nullptr;
    ztDispList *dl = nullptr;
};

} // namespace calligtest

#endif
