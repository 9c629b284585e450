// Sprites turning geometry toward the eye: for every rotation and axis,
// the coordinates and normals of the processor path and the matrix of
// the pushed path against a rotation built here (axis-angle for the turns
// about an axis); precomputed records; begin, end and position; recorded
// and replayed; and a quad that faces the eye in pixels.
#include "hltest.h"
#include "support/notifycapture.h"

#include "geoset/drawindex.h"
#include "geoset/drawtables.h"

#include <ztDispList.h>
#include <ztModes.h>
#include <ztSprite.h>
#include <ztState.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace {

using hltest::Frame;
using hltest::Set;
using zttest::NotifyCapture;

using Vec = std::array<double, 3>;
// Rows are the images of the model's X, Y and Z.
using Rot = std::array<Vec, 3>;

Vec sub(const Vec &a, const Vec &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec &a, const Vec &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec scale(const Vec &a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
Vec cross(const Vec &a, const Vec &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec unit(const Vec &a) { return scale(a, 1.0 / std::sqrt(dot(a, a))); }

// v turned by angle about the unit axis u (right-handed): Rodrigues.
Vec turn(const Vec &v, const Vec &u, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const Vec uxv = cross(u, v);
    const double ud = dot(u, v) * (1 - c);
    return {v[0] * c + uxv[0] * s + u[0] * ud, v[1] * c + uxv[1] * s + u[1] * ud,
            v[2] * c + uxv[2] * s + u[2] * ud};
}
Rot turnRows(const Rot &r, const Vec &u, double angle)
{
    return {turn(r[0], u, angle), turn(r[1], u, angle), turn(r[2], u, angle)};
}

// A turn about `axis` toward the eye, built by axis-angle: first the
// shortest turn taking Z onto the axis, then the turn about the axis that
// brings the model's -Y onto the eye's direction across the axis.
Rot aboutAxis(const Vec &axisIn, const Vec &toEye)
{
    const Vec a = unit(axisIn);
    Rot r = {Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}};
    const Vec z = {0, 0, 1};
    const Vec n = cross(z, a);
    const double sn = std::sqrt(dot(n, n));
    if (sn > 1e-12)
        r = turnRows(r, scale(n, 1 / sn), std::atan2(sn, dot(z, a)));
    else if (dot(z, a) < 0)
        r = turnRows(r, Vec{1, 0, 0}, M_PI);
    const Vec across = sub(toEye, scale(a, dot(toEye, a)));
    const Vec minusY = scale(r[1], -1);
    const double angle = std::atan2(dot(a, cross(minusY, across)), dot(minusY, across));
    return turnRows(r, a, angle);
}

// A full turn toward the eye: -Y toward it, Z as close to `up` as that
// allows.
Rot facing(const Vec &toEye, const Vec &up)
{
    const Vec y = scale(unit(toEye), -1);
    const Vec z = unit(sub(up, scale(y, dot(up, y))));
    return {cross(y, z), y, z};
}

// The up of a sprite facing the eye with an axis up: X or Y for those
// exact axes, else Z.
Vec axisUp(const Vec &axis)
{
    if (axis == Vec{1, 0, 0} || axis == Vec{0, 1, 0})
        return axis;
    return {0, 0, 1};
}

class Sprites : public hltest::HlTest {
protected:
    void SetUp() override
    {
        HlTest::SetUp();
        if (HasFatalFailure())
            return;
        sprite_ = ztNewSprite(nullptr);
        ztMemory::ref(sprite_);
    }
    void TearDown() override
    {
        ztSprite::qv_end();
        ztMemory::unrefDelete(sprite_);
        ztMatrix ident;
        ident.makeIdent();
        ztViewMat(&ident);
        ztModelMat(&ident);
        HlTest::TearDown();
    }

    // A viewer at eye looking toward `at` with Z up (the toolkit's eye
    // frame: X right, Y forward, Z up).
    static ztMatrix viewer(const Vec &eye, const Vec &at)
    {
        const Vec fwd = unit(sub(at, eye));
        const Vec right = unit(cross(fwd, Vec{0, 0, 1}));
        const Vec up = cross(right, fwd);
        ztMatrix m;
        m.makeIdent();
        for (int k = 0; k < 3; ++k) {
            m.mat[0][k] = (float)right[k];
            m.mat[1][k] = (float)fwd[k];
            m.mat[2][k] = (float)up[k];
            m.mat[3][k] = (float)eye[k];
        }
        return m;
    }

    ztSprite *sprite_ = nullptr;
};

// For every rotation and axis kind, both paths: the scratch arrays of the
// processor path (coordinates as points, normals as vectors, an indexed
// set written where it is read) and the matrix pushed for a larger set,
// against the rotation built here. The eye sits away from the origin in
// model space too (a model matrix is in force).
TEST_F(Sprites, RotationsMatchTheIndependentMatrix)
{
    struct Case {
        const char *name;
        int rotation;
        Vec axis;
        double tolerance; // the sine-cosine table's step, or float rounding
    };
    const Case cases[] = {
        {"about Z", ZTSPRITE_ABOUT_AXIS, {0, 0, 1}, 0.03},
        {"about X", ZTSPRITE_ABOUT_AXIS, {1, 0, 0}, 0.03},
        {"about Y", ZTSPRITE_ABOUT_AXIS, {0, 1, 0}, 0.03},
        {"about an arbitrary axis", ZTSPRITE_ABOUT_AXIS, {0.3, -0.5, 0.8}, 0.03},
        {"facing the eye, the viewer's up", ZTSPRITE_FACE_VIEWER_UP, {0, 0, 1}, 1e-4},
        {"facing the eye, the Y axis up", ZTSPRITE_FACE_AXIS_UP, {0, 1, 0}, 1e-4},
        {"facing the eye, an arbitrary axis gives Z up", ZTSPRITE_FACE_AXIS_UP, {1, 1, 1}, 1e-4},
    };
    const Vec eyes[] = {{4, -7, 2.5}, {-6, 3, -4}, {2, 8, 5}};
    const Vec pos = {0.5, -0.25, 1.0};
    // A model matrix: translated, so the eye in model space is eye - t.
    const Vec t = {1.5, 0.5, -2.0};
    ztMatrix model;
    model.makeIdent();
    model.mat[3][0] = (float)t[0];
    model.mat[3][1] = (float)t[1];
    model.mat[3][2] = (float)t[2];
    ztModelMat(&model);

    // Four vertices, indexed from 3 on (a list whose lowest index is not
    // 0), and their normals.
    Set quad(ZTGS_QUADS, 1, {9, 9, 9, 9, 9, 9, 9, 9, 9,  //
                             -1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1});
    quad.coordIndex = {3, 4, 5, 6};
    quad.normals = {0, 0, 0, 0, -1, 0, 0.6f, 0, 0.8f, 0, 0, 1};
    quad.normalIndex = {1, 2, 3, 1};
    quad.set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, quad.coords.data(), quad.coordIndex.data());
    quad.set->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, quad.normals.data(),
                      quad.normalIndex.data());

    for (const Case &c : cases) {
        sprite_->setMode(ZTSPRITE_ROTATION, c.rotation);
        sprite_->setAxis((float)c.axis[0], (float)c.axis[1], (float)c.axis[2]);
        for (const Vec &eyeWorld : eyes) {
            const std::string name = std::string(c.name) + ", eye " +
                                     std::to_string(eyeWorld[0]) + " " +
                                     std::to_string(eyeWorld[1]);
            const Vec eye = sub(eyeWorld, t);
            ztMatrix view = viewer(eyeWorld, Vec{0, 0, 0});
            ztViewMat(&view);
            const Vec toEye = sub(eye, pos);
            Rot want;
            if (c.rotation == ZTSPRITE_ABOUT_AXIS)
                want = aboutAxis(c.axis, toEye);
            else if (c.rotation == ZTSPRITE_FACE_VIEWER_UP)
                want = facing(toEye, Vec{view.mat[2][0], view.mat[2][1], view.mat[2][2]});
            else
                want = facing(toEye, axisUp(c.axis));

            // The processor path.
            sprite_->setMode(ZTSPRITE_CPU_LIMIT, 10);
            sprite_->qv_begin();
            ztSprite::qv_position((float)pos[0], (float)pos[1], (float)pos[2]);
            sprite_->qv_transform(quad.set);
            const float *coords = static_cast<const float *>(_ztSpriteCoords);
            const float *normals = static_cast<const float *>(_ztSpriteNorms);
            ASSERT_NE(coords, quad.coords.data()) << name;
            for (int i = 3; i <= 6; ++i) {
                const float *v = &quad.coords[3 * i];
                for (int k = 0; k < 3; ++k) {
                    const double w = v[0] * want[0][k] + v[1] * want[1][k] + v[2] * want[2][k] +
                                     pos[k];
                    EXPECT_NEAR(coords[3 * i + k], w, 2 * c.tolerance) << name << " vertex " << i;
                }
            }
            for (int i = 1; i <= 3; ++i) {
                const float *n = &quad.normals[3 * i];
                for (int k = 0; k < 3; ++k) {
                    const double w = n[0] * want[0][k] + n[1] * want[1][k] + n[2] * want[2][k];
                    EXPECT_NEAR(normals[3 * i + k], w, 2 * c.tolerance) << name << " normal " << i;
                }
            }

            // The matrix path: pushed at once with a threshold of 0.
            glLoadIdentity();
            GLint depth = 0, after = 0;
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
            const int version = ztCurState->matrixVersion;
            sprite_->setMode(ZTSPRITE_CPU_LIMIT, 0);
            ztSprite::qv_position((float)pos[0], (float)pos[1], (float)pos[2]);
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
            EXPECT_EQ(after, depth + 1) << name;
            EXPECT_GT(ztCurState->matrixVersion, version) << name;
            float m[16];
            glGetFloatv(GL_MODELVIEW_MATRIX, m);
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) {
                    const double w = r < 3 ? (k < 3 ? want[r][k] : 0.0) : (k < 3 ? pos[k] : 1.0);
                    EXPECT_NEAR(m[4 * r + k], w, c.tolerance) << name << " [" << r << "][" << k
                                                              << "]";
                }
            ztSprite::qv_end();
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
            EXPECT_EQ(after, depth) << name << ": end pops";
            EXPECT_NO_GL_ERROR(name);
        }
    }
}

// A set at or above the threshold is drawn from its own lists under the
// pushed matrix; a processor-path set pops it again. Precomputed records
// replace the computed turn and are read as what they were made as.
TEST_F(Sprites, PathsAndPrecomputedRecords)
{
    Set small(ZTGS_TRIS, 1, {0, 0, 0, 1, 0, 0, 0, 0, 1});
    Set large(ZTGS_TRIS, 4, {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                             0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    sprite_->setMode(ZTSPRITE_CPU_LIMIT, 5);
    sprite_->qv_begin();
    GLint depth = 0, now = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    sprite_->qv_transform(large.set);
    EXPECT_EQ(_ztSpriteCoords, large.coords.data());
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &now);
    EXPECT_EQ(now, depth + 1);
    sprite_->qv_transform(large.set); // pops before it pushes
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &now);
    EXPECT_EQ(now, depth + 1);
    sprite_->qv_transform(small.set);
    EXPECT_NE(_ztSpriteCoords, small.coords.data());
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &now);
    EXPECT_EQ(now, depth);

    // A sine-cosine record: a quarter turn about Z at (1, 2, 3), whatever
    // the eye.
    _ztBackDoorSpriteSinCos quarter = {{1, 2, 3}, 1, 0};
    sprite_->qv_doBackDoor(&quarter);
    EXPECT_EQ(_ztCurBackDoorSprite, &quarter);
    sprite_->qv_transform(small.set);
    const float *c = static_cast<const float *>(_ztSpriteCoords);
    const float wantSmall[9] = {1, 2, 3, 1, 3, 3, 1, 2, 4};
    for (int k = 0; k < 9; ++k)
        EXPECT_FLOAT_EQ(c[k], wantSmall[k]) << k;
    // Normals are turned without the position: one overall, one per
    // primitive.
    for (int binding : {ZTGS_OVERALL, ZTGS_PER_PRIM}) {
        small.setNormals(binding, {1, 0, 0});
        sprite_->qv_transform(small.set);
        const float *n = static_cast<const float *>(_ztSpriteNorms);
        ASSERT_NE(n, nullptr);
        EXPECT_NE(n, small.normals.data());
        EXPECT_FLOAT_EQ(n[0], 0.0f) << binding;
        EXPECT_FLOAT_EQ(n[1], 1.0f) << binding;
        EXPECT_FLOAT_EQ(n[2], 0.0f) << binding;
    }
    small.setNormals(ZTGS_OFF, {});
    // A matrix record is not read by a sprite of the axis form.
    _ztBackDoorSpriteMat mat = {};
    sprite_->qv_doBackDoor(&mat);
    sprite_->qv_transform(small.set);
    EXPECT_NE(static_cast<const float *>(_ztSpriteCoords)[4], 0.0f);
    // A matrix record for a sprite of the matrix form.
    sprite_->setMode(ZTSPRITE_ROTATION, ZTSPRITE_FACE_VIEWER_UP);
    mat = {{5, 6, 7}, {}};
    mat.mat.makeIdent();
    mat.mat.mat[0][0] = 2;
    sprite_->qv_doBackDoor(&mat);
    sprite_->qv_transform(small.set);
    c = static_cast<const float *>(_ztSpriteCoords);
    const float wantMat[9] = {5, 6, 7, 7, 6, 7, 5, 6, 8};
    for (int k = 0; k < 9; ++k)
        EXPECT_FLOAT_EQ(c[k], wantMat[k]) << k;
    ztSprite::qv_end();
    EXPECT_EQ(_ztCurBackDoorSprite, nullptr);
    EXPECT_EQ(_ztCurSprite, nullptr);
}

// Begin selects the general draw routine and end gives the direct table
// back; a nested begin warns with both sprites and switches; a position
// outside begin and end is refused; end without begin does nothing.
TEST_F(Sprites, BeginEndAndPosition)
{
    ztSprite *other = ztNewSprite(nullptr);
    NotifyCapture capture;
    ztSprite::end();
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 0u);
    EXPECT_EQ(_ztGSetDrawFuncs, _ztGSetDirectDrawFuncs);

    ztBeginSprite(sprite_);
    EXPECT_EQ(ztGetCurSprite(), sprite_);
    EXPECT_EQ(ztGeoSet::activeModeMask, (unsigned)QV_MODE_SPRITE);
    EXPECT_EQ(_ztGSetDrawFuncs, _ztGSetGenDrawFuncs);
    ztBeginSprite(other);
    char text[160];
    snprintf(text, sizeof text,
             "ztBeginSprite() Nested ztBeginSprite()s  not allowed: %p and %p\n", (void *)sprite_,
             (void *)other);
    EXPECT_TRUE(capture.has(text));
    EXPECT_EQ(ztGetCurSprite(), other);
    ztPositionSprite(1, 2, 3);
    EXPECT_EQ(_ztSpritePos[2], 3.0f);
    ztEndSprite();
    EXPECT_EQ(ztGetCurSprite(), nullptr);
    EXPECT_EQ(ztGeoSet::activeModeMask, 0u);
    EXPECT_EQ(_ztGSetDrawFuncs, _ztGSetDirectDrawFuncs);

    capture.clear();
    ztPositionSprite(7, 8, 9);
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 1u);
    EXPECT_EQ(_ztSpritePos[2], 3.0f);

    // Another mode keeps the general table after the sprite ends.
    ztEnable(ZTEN_HIGHLIGHTING);
    ztBeginSprite(sprite_);
    ztEndSprite();
    EXPECT_EQ(ztGeoSet::activeModeMask, (unsigned)QV_MODE_HIGHLIGHT);
    EXPECT_EQ(_ztGSetDrawFuncs, _ztGSetGenDrawFuncs);
    ztDisable(ZTEN_HIGHLIGHTING);
    EXPECT_EQ(_ztGSetDrawFuncs, _ztGSetDirectDrawFuncs);

    // A destroyed current sprite ends first.
    ztBeginSprite(other);
    ztMemory::unrefDelete(other);
    EXPECT_EQ(ztGetCurSprite(), nullptr);
    EXPECT_EQ(ztGeoSet::activeModeMask, 0u);
}

// A quad modelled facing -Y, seen by a perspective viewer from the side,
// faces the eye when drawn as a sprite: it covers what the same quad
// turned toward the eye covers in plain OpenGL, on both paths and for
// every rotation; drawn without the sprite it does not. Drawn from a
// recorded display list it is the same.
TEST_F(Sprites, BillboardedQuadFacesTheEyeInPixels)
{
    const Vec eye = {5.5, -3.0, 1.0};
    const Vec pos = {0.0, 0.0, 0.4};
    Set quad(ZTGS_QUADS, 1, {-0.6f, 0, -0.6f, 0.6f, 0, -0.6f, 0.6f, 0, 0.6f, -0.6f, 0, 0.6f});
    quad.setColor(1.0f, 1.0f, 1.0f);
    const ztMatrix view = viewer(eye, Vec{0, 0, 0});
    ztViewMat(&view);
    // The GL camera: the inverse of the viewer, then the toolkit's eye
    // frame (Y forward, Z up) to OpenGL's (-Z forward, Y up).
    auto camera = [&] {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.2, 0.2, -0.2, 0.2, 0.5, 20);
        glMatrixMode(GL_MODELVIEW);
        const GLfloat toGL[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        ztMatrix inv;
        inv.invertAff(view);
        glLoadMatrixf(toGL);
        glMultMatrixf(&inv.mat[0][0]);
    };
    auto plainQuad = [&](const Rot &r) {
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        for (size_t i = 0; i < 12; i += 3) {
            const float *v = &quad.coords[i];
            glVertex3d(v[0] * r[0][0] + v[1] * r[1][0] + v[2] * r[2][0] + pos[0],
                       v[0] * r[0][1] + v[1] * r[1][1] + v[2] * r[2][1] + pos[1],
                       v[0] * r[0][2] + v[1] * r[1][2] + v[2] * r[2][2] + pos[2]);
        }
        glEnd();
    };
    auto sprited = [&](int threshold) {
        sprite_->setMode(ZTSPRITE_CPU_LIMIT, threshold);
        ztBeginSprite(sprite_);
        ztPositionSprite((float)pos[0], (float)pos[1], (float)pos[2]);
        quad.set->draw();
        ztEndSprite();
    };
    resetGL();
    camera();
    const Frame unturned = drawn([&] {
        glTranslated(pos[0], pos[1], pos[2]);
        quad.set->draw();
    });
    struct Case {
        const char *name;
        int rotation;
        Vec axis;
    };
    const Case cases[] = {
        {"about Z", ZTSPRITE_ABOUT_AXIS, {0, 0, 1}},
        {"about an arbitrary axis", ZTSPRITE_ABOUT_AXIS, {0.2, 0.1, 1}},
        {"facing the eye, the viewer's up", ZTSPRITE_FACE_VIEWER_UP, {0, 0, 1}},
    };
    const Vec toEye = sub(eye, pos);
    for (const Case &c : cases) {
        sprite_->setMode(ZTSPRITE_ROTATION, c.rotation);
        sprite_->setAxis((float)c.axis[0], (float)c.axis[1], (float)c.axis[2]);
        const Rot want = c.rotation == ZTSPRITE_ABOUT_AXIS
                             ? aboutAxis(c.axis, toEye)
                             : facing(toEye, Vec{view.mat[2][0], view.mat[2][1], view.mat[2][2]});
        resetGL();
        camera();
        const Frame plain = drawn([&] { plainQuad(want); });
        EXPECT_GT(differing(plain, unturned), 60) << c.name << ": the scene tells them apart";
        for (int threshold : {10, 0, 3}) {
            resetGL();
            camera();
            const Frame got = drawn([&] { sprited(threshold); });
            EXPECT_NO_GL_ERROR(c.name);
            // The table's sine and cosine may move an edge pixel.
            EXPECT_LE(differing(got, plain), 6)
                << c.name << ", threshold " << threshold << ": " << firstDifference(got, plain);
        }
    }

    // Recorded: begin, position, the draw, a precomputed record (lower
    // down, made for another eye), the draw again, end.
    sprite_->setMode(ZTSPRITE_ROTATION, ZTSPRITE_ABOUT_AXIS);
    sprite_->setAxis(0, 0, 1);
    sprite_->setMode(ZTSPRITE_CPU_LIMIT, 10);
    _ztBackDoorSpriteSinCos rec = {{(float)pos[0], (float)pos[1], (float)pos[2] - 1.0f}, 0, 0};
    const float otherEye[3] = {-2.0f, -6.0f, 1.0f};
    sprite_->qv_computeRot(&rec, otherEye);
    auto sequence = [&] {
        ztBeginSprite(sprite_);
        ztPositionSprite((float)pos[0], (float)pos[1], (float)pos[2]);
        quad.set->draw();
        _ztBackDoorSpriteSinCos copy = rec;
        sprite_->qv_doBackDoor(&copy);
        quad.set->draw();
        copy.sine = 99; // a recording list holds its own copy
        ztEndSprite();
    };
    resetGL();
    camera();
    const Frame once = drawn([&] { sprited(10); });
    const Frame now = drawn(sequence);
    EXPECT_GT(differing(now, once), 20) << "the record places the second draw";
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    dl->open();
    sequence();
    ztDispList::close();
    EXPECT_EQ(opcodes(dl), (std::vector<int>{DL_BEGINSPRITE, DL_SPRITETRANS, DL_DRAW_GSET,
                                             DL_BEGINSPRITE_SINCOS, DL_DRAW_GSET,
                                             DL_ENDSPRITE}));
    EXPECT_EQ(ztGetCurSprite(), nullptr);
    resetGL();
    camera();
    const Frame replayed = drawn([&] { dl->draw(); });
    EXPECT_EQ(differing(replayed, now), 0) << firstDifference(replayed, now);
    EXPECT_EQ(ztGetCurSprite(), nullptr);
    EXPECT_EQ(ztGeoSet::activeModeMask, 0u);
    delete dl;
}

} // namespace
