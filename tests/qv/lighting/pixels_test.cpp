// A lit grid drawn with each material, light and light model through the
// toolkit matches, pixel for pixel, the same grid lit by plain OpenGL with
// the same parameters. The cases run one after another in one context, so
// each toolkit apply starts from what the case before left (the plain
// OpenGL side saves and restores all GL state around itself).
#include "qv/lighting/lighttest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using lighttest::F4;

// What a case sets, in the toolkit's terms.
struct Mat {
    // The alpha of a material is ambient[3] on both sides of the comparison: makeMaterial passes
    // it to setAlpha and plainMaterial writes it into all four colours, so the fourth components
    // of the other three have no effect.
    F4 ambient, diffuse, specular, emission;
    float shininess;
    int mode; // colour mode, both sides
};

struct Lt {
    // The fourth component of pos picks the kind of light as in OpenGL: 0 gives a direction, 1 a
    // place from which attenuation and the spot cone count.
    F4 ambient, diffuse, specular, pos;
    float dir[3];
    float exponent, cutoff;
    float atten[3];
};

// Cases that light back faces with two-sided lighting apply a back
// material of their own (or the front one to both sides).
struct Case {
    const char *what;
    Mat front;
    Mat back;        // used when twoMaterials
    bool twoMaterials;
    int frontSide;   // the side the front material is applied to
    std::vector<Lt> lights;
    F4 modelAmbient;
    int local, twoSide;
    bool vertexColours;
};

const Lt kSun = {{0.1f, 0.1f, 0.1f, 1}, {1, 0.9f, 0.8f, 1}, {1, 1, 1, 1}, {0.3f, 0.4f, 1, 0},
                 {0, 0, -1}, 0, 180, {1, 0, 0}};
const Lt kLamp = {{0, 0, 0.2f, 1}, {0.2f, 0.9f, 0.3f, 1}, {0.8f, 0.8f, 0.2f, 1},
                  {-0.4f, 0.3f, 0.6f, 1}, {0, 0, -1}, 0, 180, {1, 0.8f, 0.6f}};
// The grid plane lies 1.5 from this light and 1.5 * tan(25 degrees) is about 0.7, so the cone
// covers part of the grid and its edge runs across it.
const Lt kSpot = {{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0.2f, -0.1f, 1.5f, 1},
                  {-0.1f, 0.1f, -1}, 6, 25, {1, 0, 0}};

const Mat kPlastic = {{0.2f, 0.1f, 0.1f, 1}, {0.7f, 0.3f, 0.2f, 1}, {0.9f, 0.9f, 0.9f, 1},
                      {0, 0, 0, 1}, 30, 0};
const Mat kGlow = {{0.1f, 0.2f, 0.1f, 0.6f}, {0.2f, 0.5f, 0.8f, 0.6f}, {0.3f, 0.3f, 0.3f, 0.6f},
                   {0.3f, 0.1f, 0, 0.6f}, 5, 0};

Mat withMode(Mat m, int mode)
{
    m.mode = mode;
    return m;
}

Mat withShininess(Mat m, float s)
{
    m.shininess = s;
    return m;
}

const F4 kNoAmbient = {0, 0, 0, 1};
const F4 kGreyAmbient = {0.2f, 0.2f, 0.2f, 1};

// The order matters: a case with fewer lights, no local viewer or no tracking comes after one that
// had them, and so shows whether apply switches the leftovers off. "No shininess" has two lights
// after three, with the local viewer back at 0; the last case sends vertex colours that must have
// no effect, right after a case that tracked.
const Case kCases[] = {
    {"directional light, plastic", kPlastic, {}, false, ZTMTL_FRONT, {kSun}, kGreyAmbient, 0, 0,
     false},
    {"positional light with attenuation", kGlow, {}, false, ZTMTL_FRONT, {kLamp}, kNoAmbient, 0,
     0, false},
    {"spot light", kPlastic, {}, false, ZTMTL_FRONT, {kSpot}, kNoAmbient, 0, 0, false},
    {"three lights, local viewer", kPlastic, {}, false, ZTMTL_FRONT, {kSun, kLamp, kSpot},
     kGreyAmbient, 1, 0, false},
    {"no shininess: no specular", withShininess(kPlastic, 0), {}, false, ZTMTL_FRONT,
     {kSun, kLamp}, kGreyAmbient, 0, 0, false},
    {"two-sided, two materials", kPlastic, kGlow, true, ZTMTL_FRONT, {kSun, kLamp},
     kGreyAmbient, 0, 1, false},
    {"two-sided, one material for both", kGlow, {}, false, ZTMTL_BOTH, {kLamp, kSpot},
     kNoAmbient, 0, 1, false},
    {"ambient and diffuse tracked", withMode(kPlastic, GL_AMBIENT_AND_DIFFUSE), {}, false,
     ZTMTL_FRONT, {kSun}, kGreyAmbient, 0, 0, true},
    {"emission tracked, both sides", withMode(kGlow, GL_EMISSION), {}, false, ZTMTL_BOTH,
     {kLamp}, kNoAmbient, 0, 1, true},
    {"diffuse tracked, no vertex colours", withMode(kGlow, GL_DIFFUSE), {}, false, ZTMTL_FRONT,
     {kSun, kSpot}, kGreyAmbient, 1, 0, false},
    {"tracking off again", kGlow, {}, false, ZTMTL_FRONT, {kSpot}, kGreyAmbient, 0, 0, true},
};

// A grid of quads: facing the viewer on the left half, facing away (drawn
// clockwise, normal away from the viewer) on the right half.
void drawGrid(bool vertexColours)
{
    // OpenGL lights vertices and interpolates between them, so a single quad per half would hide
    // the spot cone and the attenuation. Each half is 1 wide and 2 high, which gives quads of 1/8
    // by 1/4.
    const int n = 8;
    glBegin(GL_QUADS);
    for (int half = 0; half < 2; half++) {
        float nz = half == 0 ? 1.0f : -1.0f;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                // With half = 1, i = 0 and j = 7 the quad spans x from 0 to 0.125 and y from 0.75
                // to 1.
                float x0 = -1 + half + (float)i / n, x1 = x0 + 1.0f / n;
                float y0 = -1 + 2.0f * (float)j / n, y1 = y0 + 2.0f / n;
                float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
                for (int k = 0; k < 4; k++) {
                    // Winding, not the normal, decides which side OpenGL sees. Reversing the
                    // corners to 3, 2, 1, 0 makes a back face, and two-sided lighting then turns
                    // its normal round towards the viewer and uses the back material.
                    int v = half == 0 ? k : 3 - k;
                    if (vertexColours)
                        glColor4f(0.5f + 0.5f * xs[v], 0.5f + 0.5f * ys[v], 0.3f, 1);
                    glNormal3f(0, 0, nz);
                    glVertex3f(xs[v], ys[v], 0);
                }
            }
    }
    glEnd();
}

ztMaterial *makeMaterial(const Mat &m, int side)
{
    ztMaterial *mtl = ztNewMtl(NULL);
    // New materials track ambient and diffuse on both sides, so mode 0 must be set explicitly too.
    mtl->setColorMode(ZTMTL_BOTH, m.mode);
    mtl->setColor(ZTMTL_AMBIENT, m.ambient[0], m.ambient[1], m.ambient[2]);
    mtl->setColor(ZTMTL_DIFFUSE, m.diffuse[0], m.diffuse[1], m.diffuse[2]);
    mtl->setColor(ZTMTL_SPECULAR, m.specular[0], m.specular[1], m.specular[2]);
    mtl->setColor(ZTMTL_EMISSION, m.emission[0], m.emission[1], m.emission[2]);
    mtl->setShininess(m.shininess);
    // Coming after the specular and shininess setters, this leaves the alpha of the sent specular
    // at 1, where plainMaterial sends ambient[3]. The pixels agree all the same, since OpenGL
    // takes the alpha of a lit colour from the diffuse material.
    mtl->setAlpha(m.ambient[3]);
    mtl->setSide(side);
    return mtl;
}

ztLight *makeLight(const Lt &l)
{
    ztLight *lt = ztNewLight(NULL);
    lt->setColor(ZTLT_AMBIENT, l.ambient[0], l.ambient[1], l.ambient[2]);
    lt->setColor(ZTLT_DIFFUSE, l.diffuse[0], l.diffuse[1], l.diffuse[2]);
    lt->setColor(ZTLT_SPECULAR, l.specular[0], l.specular[1], l.specular[2]);
    lt->setPos(l.pos[0], l.pos[1], l.pos[2], l.pos[3]);
    lt->setSpotDir(l.dir[0], l.dir[1], l.dir[2]);
    lt->setSpotCone(l.exponent, l.cutoff);
    lt->setAtten(l.atten[0], l.atten[1], l.atten[2]);
    return lt;
}

// The material of one face in plain OpenGL: its colours with alpha, the
// specular only with a shininess, and colour tracking loaded with the
// tracked colour.
void plainMaterial(GLenum face, const Mat &m)
{
    F4 amb = m.ambient, dif = m.diffuse, specular = m.specular, emi = m.emission;
    float a = m.ambient[3];
    amb[3] = dif[3] = specular[3] = emi[3] = a;
    // OpenGL raises the highlight term to the shininess, and a number to the power 0 is 1, so a
    // zero shininess would add full specular to vertices facing the light. Black switches it off,
    // as the toolkit does.
    if (m.shininess == 0)
        specular = {0, 0, 0, 1};
    glMaterialfv(face, GL_AMBIENT, amb.data());
    glMaterialfv(face, GL_DIFFUSE, dif.data());
    glMaterialfv(face, GL_SPECULAR, specular.data());
    glMaterialfv(face, GL_EMISSION, emi.data());
    glMaterialf(face, GL_SHININESS, m.shininess);
}

void plainTracking(GLenum face, const Mat &m)
{
    if (m.mode == 0)
        return;
    // For GL_DIFFUSE and GL_AMBIENT_AND_DIFFUSE, the other modes the cases use, the diffuse colour
    // is the tracked one. In the second mode it then replaces the ambient colour as well.
    F4 c = m.mode == GL_EMISSION ? m.emission : m.diffuse;
    c[3] = m.ambient[3];
    // Enabling copies the current colour into the tracked parameters at once, so face and mode
    // must be chosen first; otherwise values just set by plainMaterial could be overwritten under
    // the previous choice.
    glColorMaterial(face, (GLenum)m.mode);
    glEnable(GL_COLOR_MATERIAL);
    glColor4fv(c.data());
}

class LitPixels : public lighttest::LitGLTest {};

TEST_F(LitPixels, ToolkitLightingMatchesPlainOpenGL)
{
    lighttest::litUnitView();
    // Everything stays alive to the end, so the next case's apply meets current objects that still
    // exist and no freed id passes from one case to another.
    std::vector<ztObject *> made;

    for (const Case &c : kCases) {
        // The toolkit.
        ztLightModel *lm = ztNewLModel(NULL);
        lm->setAmbient(c.modelAmbient[0], c.modelAmbient[1], c.modelAmbient[2]);
        lm->setLocal(c.local);
        lm->setTwoSide(c.twoSide);
        lm->apply();
        ztMaterial *front = makeMaterial(c.front, c.frontSide);
        front->apply();
        ztMaterial *back = nullptr;
        if (c.twoMaterials) {
            back = makeMaterial(c.back, ZTMTL_BACK);
            back->apply();
        }
        ztLight *lights[ZT_MAX_LIGHTS] = {};
        for (size_t i = 0; i < c.lights.size(); i++)
            lights[i] = makeLight(c.lights[i]);
        ztLight::apply(lights);
        made.insert(made.end(), {lm, front});
        if (back)
            made.push_back(back);
        for (size_t i = 0; i < c.lights.size(); i++)
            made.push_back(lights[i]);
        glClear(GL_COLOR_BUFFER_BIT);
        drawGrid(c.vertexColours);
        EXPECT_NO_GL_ERROR(c.what);
        std::vector<zttest::Rgba> toolkit = readAll();

        // Plain OpenGL, in the same slots.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        // While tracking is on, glMaterial has no effect on the tracked parameters. It is off here
        // so that plainMaterial gets through, and plainTracking turns it on again afterwards.
        glDisable(GL_COLOR_MATERIAL);
        glEnable(GL_LIGHTING);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c.modelAmbient.data());
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, c.local);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, c.twoSide);
        for (int s = 0; s < ZT_MAX_LIGHTS; s++)
            glDisable((GLenum)(GL_LIGHT0 + s));
        for (size_t i = 0; i < c.lights.size(); i++) {
            const Lt &l = c.lights[i];
            // The toolkit chose the slot and it need not equal i, so it is looked up after apply.
            int slot = lighttest::slotOf(lights[i]);
            ASSERT_GE(slot, 0) << c.what;
            GLenum g = (GLenum)(GL_LIGHT0 + slot);
            glEnable(g);
            glLightfv(g, GL_AMBIENT, l.ambient.data());
            glLightfv(g, GL_DIFFUSE, l.diffuse.data());
            glLightfv(g, GL_SPECULAR, l.specular.data());
            glLightfv(g, GL_POSITION, l.pos.data());
            glLightfv(g, GL_SPOT_DIRECTION, l.dir);
            glLightf(g, GL_SPOT_EXPONENT, l.exponent);
            glLightf(g, GL_SPOT_CUTOFF, l.cutoff);
            glLightf(g, GL_CONSTANT_ATTENUATION, l.atten[0]);
            glLightf(g, GL_LINEAR_ATTENUATION, l.atten[1]);
            glLightf(g, GL_QUADRATIC_ATTENUATION, l.atten[2]);
        }
        if (c.twoMaterials) {
            plainMaterial(GL_FRONT, c.front);
            plainMaterial(GL_BACK, c.back);
        } else {
            // A front material alone only matters on one-sided lighting,
            // where back faces take the front material too.
            plainMaterial(c.frontSide == ZTMTL_BOTH ? GL_FRONT_AND_BACK : GL_FRONT, c.front);
        }
        plainTracking(c.frontSide == ZTMTL_BOTH && !c.twoMaterials ? GL_FRONT_AND_BACK : GL_FRONT,
                      c.front);
        glClear(GL_COLOR_BUFFER_BIT);
        drawGrid(c.vertexColours);
        std::vector<zttest::Rgba> plain = readAll();
        glPopAttrib();
        EXPECT_NO_GL_ERROR(c.what);

        int lit = 0, differ = 0, first = -1;
        for (size_t p = 0; p < plain.size(); p++) {
            const zttest::Rgba &a = toolkit[p], &b = plain[p];
            if (a.r || a.g || a.b)
                lit++;
            if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) {
                if (first < 0)
                    first = (int)p;
                differ++;
            }
        }
        // Two black images would match as well; requiring more than a tenth of the pixels to be
        // lit rules that out.
        EXPECT_GT(lit, kWidth * kHeight / 10) << c.what << ": hardly anything lit";
        if (differ) {
            const zttest::Rgba &a = toolkit[first], &b = plain[first];
            ADD_FAILURE() << c.what << ": " << differ << " pixels differ, first at ("
                          << first % kWidth << ", " << first / kWidth << "): toolkit "
                          << (int)a.r << "," << (int)a.g << "," << (int)a.b << "," << (int)a.a
                          << " plain " << (int)b.r << "," << (int)b.g << "," << (int)b.b << ","
                          << (int)b.a;
        }
    }
    for (ztObject *o : made)
        qvDelete(o);
}

} // namespace
