// What the light tests share: a small pipe window with one channel over a
// scene, frames run by the frame loop, the lights OpenGL has on during
// the channel's DRAW callback, and the numpy oracle.
#ifndef ZT_TESTS_ZT_LIGHTS_LIGHTTEST_H
#define ZT_TESTS_ZT_LIGHTS_LIGHTTEST_H

#include <zt.h>

#include <string>
#include <vector>

namespace lighttest {

const int kW = 128, kH = 96;

// ztInit and ztConfig, a pipe window of w x h and a channel filling it,
// looking along +Y from (0, -10, 0) through a 90-degree frustum.
ztChannel *start(int w = kW, int h = kH);

// The start() channel's OpenGL model-view matrix (column-major).
extern const float kGLView[16];
// Pushes every GL attribute and sets plain OpenGL up to draw as the
// start() channel does: the window cleared to black, its projection and
// view loaded, blending off. glPopAttrib undoes it.
void plainView();

// The diffuse colour of every quad().
extern const float kDiffuse[3];
// A quad facing -Y at depth y over [x0, x1] x [z0, z1], lit by the
// scene's light sources alone (black ambient, specular and emission),
// textured when tex is given; alpha-blended by its material's alpha when
// that is below 1. Made of tiles x tiles quads, so that OpenGL's lighting
// of the vertices shows a spot light's cone; one normal for the whole set
// when oneNormal is set (a set OpenGL shades smooth under a positional
// light), else one per quad.
ztGeode *quad(float x0, float z0, float x1, float z1, float y, ztTexture *tex, float alpha = 1,
              int tiles = 1, bool oneNormal = false);

// The channel's scene with the light sources below node.
ztScene *sceneOf(ztNode *node);

// A light source under a transform: positional at the origin of its
// frame, black ambient and specular, looking along +Y through a square
// frustum of half-width `half` at near 1 (far 30).
struct Placed {
    ztLightSource *ls;
    ztSCS *scs;
};
Placed placedLight(const ztMatrix &xform, float half);

// One GL light as OpenGL holds it (eye coordinates).
struct GLLight {
    float pos[4];
    float dir[3];
};
// The lights that were on while the channel's DRAW callback ran in the
// last frame, and the model-view matrix in force then.
extern std::vector<GLLight> lightsOn;
extern float drawModelView[16];
// A DRAW callback that records both and then draws.
void recordingDraw(ztChannel *chan, void *data);

// The numpy oracle's answer lines for the input lines.
std::vector<std::string> oracle(const std::string &mode, const std::vector<std::string> &input);

} // namespace lighttest

#endif
