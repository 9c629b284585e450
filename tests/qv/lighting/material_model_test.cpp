// Front and back materials applied in random order, with every colour
// mode, changed between applies and with the current colour set behind
// the toolkit's back, against a model of what OpenGL must then hold on
// each face: read back with glGetMaterialfv, and a two-sided lit triangle
// pair drawn in the toolkit's state against the same pair lit by plain
// OpenGL with the model's materials.
#include "qv/lighting/lighttest.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lighttest::F4;
using lighttest::f4;
using lighttest::material;

const int kModes[] = {0, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_AMBIENT_AND_DIFFUSE};

// The four colours of a face, in glMaterialfv's names.
const GLenum kParts[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
const GLenum kFaces[2] = {GL_FRONT, GL_BACK};
const int kSides[2] = {ZTMTL_FRONT, ZTMTL_BACK};

bool tracks(int mode, GLenum part)
{
    return mode == (int)part ||
           (mode == GL_AMBIENT_AND_DIFFUSE && (part == GL_AMBIENT || part == GL_DIFFUSE));
}

// A material's value of a part as it is sent (the specular only with a
// shininess).
F4 sentPart(const ztMaterial *m, GLenum part)
{
    switch (part) {
    case GL_AMBIENT: return f4(m->ambient);
    case GL_DIFFUSE: return f4(m->diffuse);
    case GL_SPECULAR: return f4(m->sentSpecular);
    default: return f4(m->emission);
    }
}

// What OpenGL holds: per face the material last applied there and the
// values it holds of it, the colour mode tracked on each face, and the
// current colour that tracked parts take.
class Model {
public:
    // m applied to `sides` (a face where m is current takes its values
    // too: a change to m reaches every face that shows it).
    void applied(const ztMaterial *m, int sides)
    {
        for (int i = 0; i < 2; i++)
            if ((sides & kSides[i]) || mtl_[i] == m)
                take(i, m);
        // Tracking follows the faces' materials: both faces when their
        // modes agree, else the front alone, else the back; the current
        // colour takes the tracked colour of the face that leads.
        const int a = mtl_[0] ? mtl_[0]->getColorMode(ZTMTL_FRONT) : 0;
        const int b = mtl_[1] ? mtl_[1]->getColorMode(ZTMTL_BACK) : 0;
        const int now[2] = {a, a ? (a == b ? b : 0) : b};
        if (a)
            color_ = f4(mtl_[0]->qv_getTrackedColor(ZTMTL_FRONT));
        else if (b)
            color_ = f4(mtl_[1]->qv_getTrackedColor(ZTMTL_BACK));
        // A part no longer tracked holds its material's own value again.
        for (int i = 0; i < 2; i++) {
            for (int p = 0; p < 4; p++)
                if (mtl_[i] && tracks(track_[i], kParts[p]) && !tracks(now[i], kParts[p]))
                    parts_[i][p] = sentPart(mtl_[i], kParts[p]);
            track_[i] = now[i];
        }
    }
    void colored(const F4 &c) { color_ = c; }

    F4 part(int face, int p) const
    {
        return tracks(track_[face], kParts[p]) ? color_ : parts_[face][p];
    }
    float shininess(int face) const { return shininess_[face]; }
    const ztMaterial *material(int face) const { return mtl_[face]; }

private:
    void take(int i, const ztMaterial *m)
    {
        mtl_[i] = m;
        for (int p = 0; p < 4; p++)
            parts_[i][p] = sentPart(m, kParts[p]);
        shininess_[i] = m->getShininess();
    }

    const ztMaterial *mtl_[2] = {nullptr, nullptr};
    F4 parts_[2][4] = {};
    float shininess_[2] = {0, 0};
    int track_[2] = {0, 0};
    F4 color_ = {1, 1, 1, 1};
};

class MaterialModel : public lighttest::LitGLTest {
protected:
    void SetUp() override
    {
        LitGLTest::SetUp();
        if (HasFatalFailure())
            return;
        lighttest::litUnitView();
        glDisable(GL_DEPTH_TEST);
        model_ = ztNewLModel(NULL);
        model_->setAmbient(0.3f, 0.3f, 0.3f);
        model_->setTwoSide(1);
        model_->apply();
        const F4 dir = {0.2f, 0.3f, 1, 0}, diffuse = {0.6f, 0.6f, 0.6f, 1},
                 specular = {0.5f, 0.5f, 0.5f, 1}, none = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, dir.data());
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse.data());
        glLightfv(GL_LIGHT0, GL_SPECULAR, specular.data());
        glLightfv(GL_LIGHT0, GL_AMBIENT, none.data());
        glEnable(GL_LIGHT0);
    }
    void TearDown() override
    {
        if (model_)
            qvDelete(model_);
        LitGLTest::TearDown();
    }

    // A triangle facing the viewer on the left, one facing away on the
    // right (its normal away from the viewer, so that two-sided lighting
    // turns it to the light); no colour of their own.
    static void drawPair()
    {
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_TRIANGLES);
        glNormal3f(0, 0, 1);
        glVertex3f(-0.9f, -0.8f, 0);
        glVertex3f(-0.1f, -0.8f, 0);
        glVertex3f(-0.5f, 0.8f, 0);
        glNormal3f(0, 0, -1);
        glVertex3f(0.1f, -0.8f, 0);
        glVertex3f(0.5f, 0.8f, 0);
        glVertex3f(0.9f, -0.8f, 0);
        glEnd();
    }

    // What OpenGL holds against the model, then the pair drawn now against
    // the pair lit by plain OpenGL with the model's materials. Empty when
    // they agree, else what differs first.
    std::string compare(const Model &m)
    {
        std::ostringstream out;
        for (int f = 0; f < 2 && out.str().empty(); f++) {
            for (int p = 0; p < 4; p++) {
                const F4 got = material(kFaces[f], kParts[p]), want = m.part(f, p);
                if (got != want) {
                    out << (f ? "back" : "front") << " part 0x" << std::hex << kParts[p]
                        << std::dec << ": " << got[0] << "," << got[1] << "," << got[2] << ","
                        << got[3] << " where " << want[0] << "," << want[1] << "," << want[2]
                        << "," << want[3];
                    break;
                }
            }
            if (out.str().empty() && material(kFaces[f], GL_SHININESS)[0] != m.shininess(f))
                out << (f ? "back" : "front") << " shininess";
        }
        if (!out.str().empty())
            return out.str();

        drawPair();
        const std::vector<zttest::Rgba> toolkit = readAll();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_COLOR_MATERIAL);
        for (int f = 0; f < 2; f++) {
            for (int p = 0; p < 4; p++)
                glMaterialfv(kFaces[f], kParts[p], m.part(f, p).data());
            glMaterialf(kFaces[f], GL_SHININESS, m.shininess(f));
        }
        drawPair();
        const std::vector<zttest::Rgba> plain = readAll();
        glPopAttrib();
        for (size_t i = 0; i < plain.size(); i++) {
            const zttest::Rgba &a = toolkit[i], &b = plain[i];
            if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) {
                out << "pixel (" << i % kWidth << ", " << i / kWidth << "): " << (int)a.r << ","
                    << (int)a.g << "," << (int)a.b << " where plain OpenGL draws " << (int)b.r
                    << "," << (int)b.g << "," << (int)b.b;
                break;
            }
        }
        return out.str();
    }

    ztLightModel *model_ = nullptr;
};

// The back material's tracked parts after the front stops tracking both
// faces: the back material, applied again, is current and sends nothing,
// so OpenGL must already hold its values.
TEST_F(MaterialModel, AFaceThatStopsTrackingHoldsItsOwnMaterial)
{
    Model model;
    ztMaterial *back = ztNewMtl(NULL); // tracks ambient and diffuse
    back->setColor(ZTMTL_AMBIENT, 0.2f, 0.2f, 0.2f);
    back->setColor(ZTMTL_DIFFUSE, 0.5f, 0.5f, 0.5f);
    back->setSide(ZTMTL_BACK);
    ztMaterial *front = ztNewMtl(NULL);                  // tracks both faces
    ztMaterial *diffuseOnly = ztNewMtl(NULL);            // tracks the front's diffuse
    diffuseOnly->setColorMode(ZTMTL_BOTH, GL_DIFFUSE);
    back->apply();
    model.applied(back, ZTMTL_BACK);
    front->apply();
    model.applied(front, ZTMTL_FRONT);
    glColor4f(1, 0, 0, 1);
    model.colored({1, 0, 0, 1});
    diffuseOnly->apply();
    model.applied(diffuseOnly, ZTMTL_FRONT);
    back->apply();
    model.applied(back, ZTMTL_BACK);
    EXPECT_EQ(material(GL_BACK, GL_AMBIENT), (F4{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(material(GL_BACK, GL_DIFFUSE), (F4{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(compare(model), "");
    EXPECT_NO_GL_ERROR("applies");
    for (ztMaterial *m : {back, front, diffuseOnly})
        qvDelete(m);
}

TEST_F(MaterialModel, RandomAppliesHoldWhatTheModelSays)
{
    for (unsigned seed = 1; seed <= 6; seed++) {
        std::mt19937 rng(seed);
        auto below = [&](int n) { return (int)(rng() % (unsigned)n); };
        auto value = [&] { return (float)below(51) / 100.0f; };
        std::vector<ztMaterial *> pool;
        for (int i = 0; i < 4; i++) {
            ztMaterial *m = ztNewMtl(NULL);
            m->setColorMode(ZTMTL_FRONT, kModes[below(6)]);
            m->setColorMode(ZTMTL_BACK, kModes[below(6)]);
            for (int which : {ZTMTL_AMBIENT, ZTMTL_DIFFUSE, ZTMTL_SPECULAR, ZTMTL_EMISSION})
                m->setColor(which, value(), value(), value());
            m->setShininess((float)below(60));
            pool.push_back(m);
        }
        Model model;
        pool[0]->qv_apply(ZTMTL_BOTH);
        model.applied(pool[0], ZTMTL_BOTH);
        std::string failed;
        for (int step = 0; step < 400 && failed.empty(); step++) {
            std::ostringstream what;
            const int index = below((int)pool.size());
            ztMaterial *m = pool[index];
            const int side = 1 + below(3);
            const int kind = below(20);
            if (kind < 10) {
                // Applied at once, through the apply side, or replayed
                // from a list (which applies the front, then the back).
                const int how = below(3);
                what << "apply " << side << " by way " << how;
                if (how == 0) {
                    m->qv_apply(side);
                } else if (how == 1) {
                    m->setSide(side);
                    m->apply();
                } else {
                    ztDispList *dl = new ztDispList(ZTDL_FLAT, 64);
                    dl->open();
                    m->qv_applySide(side);
                    ztDispList::close();
                    dl->draw();
                    qvDelete(dl);
                }
                if (how == 2 && side == ZTMTL_BOTH) {
                    model.applied(m, ZTMTL_FRONT);
                    model.applied(m, ZTMTL_BACK);
                } else {
                    model.applied(m, side);
                }
            } else if (kind < 16) {
                switch (below(4)) {
                case 0: {
                    const int which = (int)kParts[below(4)];
                    what << "colour 0x" << std::hex << which;
                    m->setColor(which, value(), value(), value());
                    break;
                }
                case 1: {
                    const int mode = kModes[below(6)];
                    what << "colour mode " << mode << " on side " << side;
                    m->setColorMode(side, mode);
                    break;
                }
                case 2:
                    what << "shininess";
                    m->setShininess((float)below(60));
                    break;
                default:
                    what << "alpha";
                    m->setAlpha(0.5f + value());
                    break;
                }
            } else {
                const F4 c = {value(), value(), value(), 1};
                what << "current colour";
                glColor4fv(c.data());
                model.colored(c);
            }
            failed = compare(model);
            if (!failed.empty())
                ADD_FAILURE() << "seed " << seed << ", step " << step << " (" << what.str()
                              << " of material " << index << "): " << failed;
            EXPECT_NO_GL_ERROR(what.str());
        }
        for (ztMaterial *m : pool)
            qvDelete(m);
    }
}

} // namespace
