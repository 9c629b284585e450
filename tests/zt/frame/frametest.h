// What the frame-loop tests share: starting the library, a lit scene of
// quads and the same quads in plain OpenGL, and reading a window back.
#ifndef ZT_TESTS_ZT_FRAME_FRAMETEST_H
#define ZT_TESTS_ZT_FRAME_FRAMETEST_H

#include <zt.h>

#include <ztMemory.h>

#include <stdint.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace frametest {

// ztInit and ztConfig, quietly.
void startLibrary();

// The values in a new memory block, as geometry sets take their arrays.
template <class T>
T *block(std::initializer_list<T> values)
{
    T *p = static_cast<T *>(ztMemory::malloc((unsigned int)(values.size() * sizeof(T)), NULL));
    std::copy(values.begin(), values.end(), p);
    return p;
}

// A quad facing an eye on -Y, over [x0, x1] x [z0, z1] at depth y.
struct Quad {
    float x0, z0, x1, z1, y;
};

// The light and material every quad of a lit scene is drawn with.
struct Lighting {
    float lightPos[4];
    float lightDiffuse[3];
    float ambient[3];    // the light model's
    float diffuse[3];    // the material's
    float specular[3];
    float shininess;
};
extern const Lighting kLighting;

// A geode of one lit quad.
ztGeode *litGeode(const Quad &q);
// A scene holding a group of lit geodes, one per quad.
ztScene *litScene(const std::vector<Quad> &quads);

// The quads in plain OpenGL, lit alike, under the view of an eye at
// `eye` looking along +Y with +Z up, after clearing the viewport to black
// (GL state saved and restored around it).
void drawPlain(const std::vector<Quad> &quads, const float eye[3], const float frustum[4],
               float nearDist, float farDist, int width, int height);

// A pipe window of w x h pixels at the screen's corner holding one new
// channel, with the channel's own defaults.
ztChannel *windowChannel(int w, int h);

// A 64 x 48 pipe window holding one channel of `scene`, seen from
// (0, -10, 0) along +Y through a frustum of -0.5..0.5 by -0.375..0.375 at
// near 1, far 100, drawn by `draw`.
ztChannel *windowedChannel(ztScene *scene, ztChanFuncType draw);

// The window's pixels, rows bottom up, from `buffer` (GL_FRONT, GL_BACK).
std::vector<uint32_t> readPixels(int buffer, int width, int height);

} // namespace frametest

#endif
