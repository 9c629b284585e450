/*
 * Reads scene graphs back as plain triangles, draws them through a pipe window and compares the
 * results, so that loader tests can check geometry, depth and colours. Triangles from a scene or
 * from text take the same twelve-float corner form, which the comparison sorts and pairs. The
 * drawing helpers fill a file-level record, open a window and run frames whose draw callback
 * writes its readings into that record. A record serves one drawing at a time, and the callback
 * must run in the caller's address space for its results to come back.
 */
#include "plugins.h"

#include "support/child.h"

#include <zt.h>

#include <GL/gl.h>

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztMaterial.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace plugintest {

namespace {

// Element `e` (a corner) of one kind of a geoset's values; NULL when
// the kind is off.
const float *valueOf(ztGeoSet *g, int attr, int width, int corner, int prim)
{
    void *list;
    unsigned short *index;
    ztGetGSetAttrLists(g, attr, &list, &index);
    const int bind = ztGetGSetAttrBind(g, attr);
    if (list == NULL || bind == ZTGS_OFF)
        return NULL;
    // Picks which value applies: the corner's own, the primitive's, or the single overall one at
    // 0. With an index list that number is looked up first: corner 4 with index[4] = 2 and width 3
    // reads floats 6 to 8.
    int at = bind == ZTGS_PER_VERTEX ? corner : bind == ZTGS_PER_PRIM ? prim : 0;
    if (index != NULL)
        at = index[at];
    return (const float *)list + width * at;
}

// Calls f with each geoset of triangles under node (a group of geodes,
// or a geode).
template <class F> void eachTriangleSet(ztNode *node, F f)
{
    if (ztIsOfType(node, ztGetGeodeClassType())) {
        ztGeode *geode = (ztGeode *)node;
        for (int i = 0; i < ztGetNumGSets(geode); i++) {
            ztGeoSet *g = ztGetGSet(geode, i);
            // Strips and other primitive types are passed over, so they appear neither in the
            // triangle list nor in the count.
            if (ztGetGSetPrimType(g) == ZTGS_TRIS)
                f(g);
        }
    } else if (ztIsOfType(node, ztGetGroupClassType())) {
        // Matrices on the way down are not applied, so corners stay in the coordinates of their
        // own geoset. A node reached through two parents is visited twice.
        for (int i = 0; i < ztGetNumChildren((ztGroup *)node); i++)
            eachTriangleSet(ztGetChild((ztGroup *)node, i), f);
    }
}

void collect(ztNode *node, std::vector<Tri> &out)
{
    eachTriangleSet(node, [&](ztGeoSet *g) {
        for (int k = 0; k < ztGetGSetNumPrims(g); k++) {
            Tri t(3);
            for (int j = 0; j < 3; j++) {
                Corner &c = t[(size_t)j];
                // A corner holds position at 0 to 2, normal at 3 to 5, colour at 6 to 9 and
                // texture coordinates at 10 and 11. Kinds that are off stay zero, so stray values
                // never reach a comparison.
                std::fill(c.v, c.v + 12, 0.0f);
                // Corners run on across the triangles of a geoset: corner 1 of triangle 2 is 3 * 2
                // + 1 = 7.
                const int e = 3 * k + j;
                const float *p = valueOf(g, ZTGS_COORD3, 3, e, k);
                const float *n = valueOf(g, ZTGS_NORMAL3, 3, e, k);
                const float *col = valueOf(g, ZTGS_COLOR4, 4, e, k);
                const float *tc = valueOf(g, ZTGS_TEXCOORD2, 2, e, k);
                // Positions are copied without a test, unlike the other kinds: a geoset of
                // triangles must have its coordinates bound.
                std::copy(p, p + 3, c.v);
                if (n)
                    std::copy(n, n + 3, c.v + 3);
                if (col)
                    std::copy(col, col + 4, c.v + 6);
                if (tc)
                    std::copy(tc, tc + 2, c.v + 10);
            }
            out.push_back(t);
        }
    });
}

std::string key(const Corner &c)
{
    char b[96];
    // Adding 0.0 turns a negative zero into a positive one, so that both print as 0.000 and give
    // the same key.
    snprintf(b, sizeof b, "%.3f %.3f %.3f", c.v[0] + 0.0, c.v[1] + 0.0, c.v[2] + 0.0);
    return b;
}

// The triangle turned to start at its least corner; its positions as a
// key.
std::string turn(Tri &t)
{
    // Least is by text order of the keys, not by number; all that matters is that the same three
    // corners give the same start. On a tie the earlier corner stays.
    int least = 0;
    for (int j = 1; j < 3; j++)
        if (key(t[(size_t)j]) < key(t[(size_t)least]))
            least = j;
    // Rotating keeps the winding: B C A becomes A B C, while the reversed A C B keeps a key of its
    // own and does not match.
    std::rotate(t.begin(), t.begin() + least, t.end());
    return key(t[0]) + " | " + key(t[1]) + " | " + key(t[2]);
}

std::string show(const Tri &t)
{
    std::ostringstream s;
    for (const Corner &c : t) {
        s << "(";
        for (int i = 0; i < 12; i++)
            s << (i ? " " : "") << c.v[i];
        s << ") ";
    }
    return s.str();
}

// What the draw callback works on.
struct DepthFrame {
    // Borrowed, not copied: the caller's vector must live until the frames are drawn.
    const std::vector<float> *tris;
    bool cullBack;
    DepthImages images;
} frame;

std::vector<float> depth()
{
    std::vector<float> d((size_t)kDepthW * kDepthH);
    // Floats are four bytes wide, so rows fit GL's default pack alignment of 4 without padding.
    glReadPixels(0, 0, kDepthW, kDepthH, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
    return d;
}

void clear()
{
    glClearColor(0, 0, 0, 1);
    // 1.0 is the far end of the depth range, so a pixel nothing was drawn on reads back as 1.
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void drawBoth(ztChannel *, void *)
{
    GLfloat proj[16], view[16];
    clear();
    // The matrices are saved before the scene is drawn, so the second pass uses the same view
    // whatever the scene's drawing leaves loaded.
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    ztDraw();
    glFinish();
    frame.images.scene = depth();

    // Without this second clear the plain triangles would be tested against the scene's depths and
    // the two images would not be independent.
    clear();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(proj);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (frame.cullBack) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glBegin(GL_TRIANGLES);
    // Steps a vertex at a time; one or two floats left over at the end are not drawn.
    for (size_t i = 0; i + 3 <= frame.tris->size(); i += 3)
        glVertex3fv(&(*frame.tris)[i]);
    glEnd();
    glFinish();
    frame.images.plain = depth();
    frame.images.error = glGetError();
}

// Two frames of a new pipe window of w x h whose channel sees the scene
// under root (lit by a white light source from the direction `light`
// when given) from the view, drawn by `draw`.
void drawFrames(ztNode *root, const View &view, int w, int h, const float *light,
                ztChanFuncType draw)
{
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, w, h);
    ztOpenPWin(pw);
    ztChannel *chan = ztNewChan(pipe);
    ztScene *scene = ztNewScene();
    if (light != NULL) {
        ztLightSource *sun = ztNewLSource();
        // The last coordinate 0 makes the light directional: the first three give a direction, not
        // a place.
        ztLSourcePos(sun, light[0], light[1], light[2], 0);
        ztLSourceColor(sun, ZTLT_DIFFUSE, 1, 1, 1);
        ztAddChild((ztGroup *)scene, (ztNode *)sun);
    }
    ztAddChild((ztGroup *)scene, root);
    ztChanScene(chan, scene);
    ztChanNearFar(chan, view.nearFar[0], view.nearFar[1]);
    ztChanFOV(chan, view.fov, -1);
    const ztVec3 xyz(view.xyz[0], view.xyz[1], view.xyz[2]),
        hpr(view.hpr[0], view.hpr[1], view.hpr[2]);
    ztChanView(chan, &xyz, &hpr);
    ztChanTravFunc(chan, ZTTRAV_DRAW, draw);
    for (int i = 0; i < 2; i++)
        if (ztFrame() < 0)
            break;
}

} // namespace

DepthImages drawDepths(ztNode *root, const std::vector<float> &tris, const View &view,
                       bool cullBack)
{
    frame.tris = &tris;
    frame.cullBack = cullBack;
    // Starts from fresh images, so results of an earlier call cannot pass for this one's if no
    // frame gets drawn.
    frame.images = DepthImages();
    drawFrames(root, view, kDepthW, kDepthH, NULL, drawBoth);
    return frame.images;
}

namespace {

// What the picture's draw callback works on.
struct PictureFrame {
    const std::vector<std::array<float, 3>> *points;
    Picture picture;
} shot;

void drawPictureFrame(ztChannel *chan, void *)
{
    Picture &p = shot.picture;
    GLfloat proj[16], view[16];
    GLint viewport[4];
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    glGetIntegerv(GL_VIEWPORT, viewport);
    ztClearChan(chan);
    ztDraw();
    glFinish();
    p.rgb.assign((size_t)p.w * p.h * 3, 0);
    // Rows are packed tightly to match the buffer's size. With the default alignment of 4, a width
    // of 5 would take 16 bytes a row instead of 15 and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, p.w, p.h, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    p.error = glGetError();
    // The callback runs for each frame; clearing keeps one entry per point, in the order of the
    // points.
    p.at.clear();
    for (const std::array<float, 3> &q : *shot.points) {
        // Column-major: eye = view q, clip = proj eye.
        float eye[4], clip[4];
        for (int r = 0; r < 4; r++)
            eye[r] = view[r] * q[0] + view[4 + r] * q[1] + view[8 + r] * q[2] + view[12 + r];
        for (int r = 0; r < 4; r++)
            clip[r] = proj[r] * eye[0] + proj[4 + r] * eye[1] + proj[8 + r] * eye[2] +
                      proj[12 + r] * eye[3];
        std::array<int, 2> px = {-1, -1};
        // A point at or behind the eye has no place in the picture and keeps -1, -1, as does one
        // outside its edges. Otherwise -1 to 1 maps onto the viewport: 0.5 in a viewport 100 wide
        // from 0 gives 1.5 * 0.5 * 100 = 75.
        if (clip[3] > 0) {
            const double x = viewport[0] + (clip[0] / clip[3] + 1) * 0.5 * viewport[2];
            const double y = viewport[1] + (clip[1] / clip[3] + 1) * 0.5 * viewport[3];
            if (x >= 0 && x < p.w && y >= 0 && y < p.h)
                px = {(int)floor(x), (int)floor(y)};
        }
        p.at.push_back(px);
    }
}

} // namespace

std::array<int, 3> Picture::colour(size_t point) const
{
    // Black also stands for a point out of range or out of sight, so a black answer alone does not
    // show that the point was drawn.
    if (point >= at.size() || at[point][0] < 0)
        return {0, 0, 0};
    // Rows start at the bottom, as both glReadPixels and the projected points count them. In a
    // picture 100 wide, pixel (75, 2) starts at byte 3 * 275 = 825.
    const unsigned char *c = &rgb[3 * ((size_t)at[point][1] * w + at[point][0])];
    return {c[0], c[1], c[2]};
}

Picture drawPicture(ztNode *root, const View &view, int w, int h,
                    const std::vector<std::array<float, 3>> &points, const float *light)
{
    shot.points = &points;
    shot.picture = Picture();
    // The size must be set before drawing, since the callback sizes its buffer and bounds its
    // points by it.
    shot.picture.w = w;
    shot.picture.h = h;
    drawFrames(root, view, w, h, light, drawPictureFrame);
    return shot.picture;
}

std::vector<Tri> trianglesOf(ztNode *root)
{
    std::vector<Tri> out;
    if (root != NULL)
        collect(root, out);
    return out;
}

long triangleCount(ztNode *root)
{
    long n = 0;
    if (root != NULL)
        eachTriangleSet(root, [&](ztGeoSet *g) { n += ztGetGSetNumPrims(g); });
    return n;
}

std::vector<Tri> parseTriangles(const std::string &text)
{
    std::vector<Tri> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        Tri t(3);
        bool whole = true;
        // A line needs 36 numbers, twelve for each corner. After the first one that fails nothing
        // more is read and the line is skipped; anything beyond the 36th is ignored.
        for (Corner &c : t)
            for (float &v : c.v)
                whole = whole && (l >> v);
        if (whole)
            out.push_back(t);
    }
    return out;
}

std::string compare(const std::vector<Tri> &got, const std::vector<Tri> &want)
{
    // Sorting by position key makes the order of triangles irrelevant, and a multimap keeps
    // duplicates. Triangles with equal keys pair up in the order they were given.
    std::multimap<std::string, Tri> g, w;
    // Taken by value because turn rotates its argument; the rotated copy is what gets stored, so
    // corners line up one to one later.
    for (Tri t : got)
        g.emplace(turn(t), t);
    for (Tri t : want)
        w.emplace(turn(t), t);
    if (g.size() != w.size())
        return "got " + std::to_string(g.size()) + " triangles, want " +
               std::to_string(w.size());
    bool haveRandom = false;
    float random[4] = {0, 0, 0, 0};
    for (auto a = g.begin(), b = w.begin(); a != g.end(); ++a, ++b) {
        if (a->first != b->first)
            return "triangle " + show(a->second) + " where " + show(b->second) + " was due";
        for (int j = 0; j < 3; j++) {
            const Corner &x = a->second[(size_t)j], &y = b->second[(size_t)j];
            for (int i = 0; i < 12; i++) {
                // A wanted red of -1 marks a random colour: the first one met is remembered, and
                // each later marked corner must equal it exactly.
                if (i >= 6 && i < 10 && y.v[6] == -1.0f) {
                    if (!haveRandom) {
                        std::copy(x.v + 6, x.v + 10, random);
                        haveRandom = true;
                    }
                    if (x.v[i] != random[i - 6])
                        return "random colours differ in " + show(a->second);
                    continue;
                }
                // Written as a negated <= so that a NaN, which fails every comparison, counts as a
                // difference.
                if (!(fabsf(x.v[i] - y.v[i]) <= 1e-4f))
                    return "got " + show(a->second) + "\n want " + show(b->second);
            }
        }
    }
    if (haveRandom) {
        for (int i = 0; i < 3; i++)
            if (!(random[i] >= 0.2f && random[i] <= 0.7f))
                return "random colour outside [0.2, 0.7]";
        if (random[3] != 1.0f)
            return "random colour not opaque";
    }
    return "";
}

std::string run(const std::string &command) { return zttest::commandOutput(command); }

std::string slurp(const std::string &path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> statesOf(ztNode *root)
{
    std::vector<std::string> out;
    if (root == NULL || !ztIsOfType(root, ztGetGroupClassType()))
        return out;
    // Only direct children count, and only geodes with a geoset; each gives one line from its
    // first geoset, such as "lighting 1 cull 0 material 1".
    for (int i = 0; i < ztGetNumChildren((ztGroup *)root); i++) {
        ztNode *child = ztGetChild((ztGroup *)root, i);
        if (!ztIsOfType(child, ztGetGeodeClassType()) || ztGetNumGSets((ztGeode *)child) == 0)
            continue;
        ztGeoState *gs = ztGetGSetGState(ztGetGSet((ztGeode *)child, 0));
        ztMaterial *m = (ztMaterial *)ztGetGStateAttr(gs, ZTSTATE_FRONTMTL);
        int template_ = 0;
        if (m != NULL) {
            float a[3], d[3], s[3];
            ztGetMtlColor(m, ZTMTL_AMBIENT, &a[0], &a[1], &a[2]);
            ztGetMtlColor(m, ZTMTL_DIFFUSE, &d[0], &d[1], &d[2]);
            ztGetMtlColor(m, ZTMTL_SPECULAR, &s[0], &s[1], &s[2]);
            // Material is 1 only when each colour, the shininess and the colour mode match
            // exactly; no material at all gives 0.
            template_ = a[0] == 0.2f && a[1] == 0.2f && a[2] == 0.2f && d[0] == 0.8f &&
                        d[1] == 0.8f && d[2] == 0.8f && s[0] == 1 && s[1] == 1 && s[2] == 1 &&
                        ztGetMtlShininess(m) == 30.0f &&
                        ztGetMtlColorMode(m, ZTMTL_FRONT) == ZTMTL_CMODE_AMBIENT_AND_DIFFUSE;
        }
        std::ostringstream s;
        s << "lighting " << ztGetGStateMode(gs, ZTSTATE_ENLIGHTING) << " cull "
          << ztGetGStateMode(gs, ZTSTATE_CULLFACE) << " material " << template_;
        out.push_back(s.str());
    }
    return out;
}

} // namespace plugintest
