// What the plug-in tests share: the triangles a loaded scene holds, with
// their normals, colours and texture coordinates as drawn, compared with
// an oracle's; the statistics lines; the fuzz entry.
#ifndef ZT_TESTS_LOADERS_PLUGINS_PLUGINS_H
#define ZT_TESTS_LOADERS_PLUGINS_PLUGINS_H

#include <ztNode.h>

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace plugintest {

// One corner as drawn: position, normal (0 0 0 without), colour,
// texture coordinate (0 0 without).
struct Corner {
    float v[12]; // p[3] n[3] c[4] t[2]
};
typedef std::vector<Corner> Tri; // three corners

// Every triangle under root (a group of geodes, or a geode).
std::vector<Tri> trianglesOf(ztNode *root);

// How many triangles are under root, counted in its geometry sets
// (for scenes too large to take apart corner by corner).
long triangleCount(ztNode *root);

// Triangles from an oracle's lines of 36 numbers (three corners).
std::vector<Tri> parseTriangles(const std::string &text);

// "" when got holds the expected triangles, each with its winding,
// normals, colours and texture coordinates (to 1e-4); else the first
// difference. An expected colour of -1 stands for the load's random
// colour: those corners must share one colour with red, green and blue
// in [0.2, 0.7] and alpha 1.
std::string compare(const std::vector<Tri> &got, const std::vector<Tri> &want);

// The output of a command.
std::string run(const std::string &command);

// The bytes of a file.
std::string slurp(const std::string &path);

// The root's geostates, one line each: "lighting L cull C material M"
// with M 1 when the material is the plug-ins' template.
std::vector<std::string> statesOf(ztNode *root);

// One frame of a pipe window of kDepthW x kDepthH: the depth image of the
// scene under root drawn by the frame loop, then that of `tris` (nine
// floats a triangle) drawn by plain OpenGL under the same matrices, back
// faces culled when asked; the GL error after both. The root joins the
// channel's scene.
const int kDepthW = 160, kDepthH = 120;
struct DepthImages {
    std::vector<float> scene, plain;
    unsigned int error = 0;
};
struct View {
    float xyz[3], hpr[3];
    float nearFar[2];
    float fov;
};
DepthImages drawDepths(ztNode *root, const std::vector<float> &tris, const View &view,
                       bool cullBack);

// One frame of a pipe window of w x h: the scene under root drawn by the
// frame loop (the root joins the channel's scene), lit by a white light
// source from the direction `light` (x, y, z) when it is given. Its
// colour image (RGB, rows from the bottom) and the pixel each of `points`
// lands on under the frame's matrices; the GL error after.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    std::vector<std::array<int, 2>> at; // x, y of each point (-1 outside)
    unsigned int error = 0;
    // The colour at a point's pixel (black outside the window).
    std::array<int, 3> colour(size_t point) const;
};
Picture drawPicture(ztNode *root, const View &view, int w, int h,
                    const std::vector<std::array<float, 3>> &points, const float *light);

// Runs one input through the entry of `ext`, as the fuzz target does.
int pluginFuzzOne(const char *ext, const uint8_t *data, size_t size);

} // namespace plugintest

#endif
