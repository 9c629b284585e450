// What the node-kind tests share: a window's frame compared with plain
// OpenGL, flat-coloured quads, and the oracle script.
#ifndef ZT_TESTS_ZT_KINDS_KINDS_H
#define ZT_TESTS_ZT_KINDS_KINDS_H

#include "frametest.h"
#include "walks.h"

#include <string>
#include <vector>

namespace kinds {

const int kW = 1280, kH = 1024;
// The view of every pixel test: an eye at (0, -10, 0) looking along +Y.
extern const float kEye[3];
extern const float kFrustum[4];

// A channel of pipe 0 with that view.
ztChannel *viewChannel();

// A frame of the channel's scene, read back from the back buffer.
std::vector<uint32_t> frame();
// The same quads lit and drawn by plain OpenGL.
std::vector<uint32_t> plain(const std::vector<frametest::Quad> &quads);
// Pixels that differ, with the first one described into *first.
size_t differ(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, std::string *first);

// Unlit quads given by their four corners (world coordinates) and
// colours, drawn by plain OpenGL for an eye at `eye` looking along +Y.
struct Corners {
    float v[4][3];
    uint32_t rgb;
};
std::vector<uint32_t> plainCorners(const std::vector<Corners> &quads, const float eye[3]);

// A geode of one unlit quad of colour rgb (0xRRGGBB), facing -Y, its
// depth tilted by `tilt` times z.
ztGeode *flatGeode(const frametest::Quad &q, uint32_t rgb, float tilt = 0);

// A white string of `text` in `font`, placed by m, drawn unlit.
ztString *unlitString(ztFont *font, const char *text, const ztMatrix &m);

// The oracle script's answer lines in `mode`.
walktest::Lines oracle(const std::string &mode, const walktest::Lines &input);

} // namespace kinds

#endif
