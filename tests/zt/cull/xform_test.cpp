// The culler's transform states against numpy: for a table of pushed
// transforms (single and double precision, translation only, nested,
// scaled) the current matrix, its inverse, the view matrix times the
// inverse, the eye in local coordinates and the inverse transpose, each
// made once per state; and the stack's levels.
#include "zt/cull/cull.h"

#include <cmath>
#include <sstream>

using namespace culltest;

namespace {

// One level to push. `dbl` picks pushXformd() over pushXform(). The scale and the normalize flag
// are handed over as given, not derived from `m`, and `m` may hold a rotation even when
// `translateOnly` is set.
struct Push {
    bool dbl;
    bool translateOnly;
    ztMatrix4d m;
    float scale;
    int normalize;
};

// A rotation or scale placed at (x, y, z).
ztMatrix4d placed(ztMatrix4d m, double x, double y, double z)
{
    // Row 3 is the translation row. It is overwritten, not multiplied in, so a scale in `m` leaves
    // x, y and z as given. `m` is a copy, so the caller's matrix stays unchanged.
    m.mat[3][0] = x;
    m.mat[3][1] = y;
    m.mat[3][2] = z;
    return m;
}

ztMatrix4d euler(double h, double p, double r, double x, double y, double z)
{
    ztMatrix4d m;
    m.makeEuler(h, p, r);
    return placed(m, x, y, z);
}

ztMatrix4d scaled(double sx, double sy, double sz, double x, double y, double z)
{
    ztMatrix4d m;
    m.makeScale(sx, sy, sz);
    return placed(m, x, y, z);
}

// Culler and oracle both get this narrowed matrix for a single-precision push, so the rounding to
// float does not count as an error of the culler.
ztMatrix toFloat(const ztMatrix4d &d)
{
    ztMatrix m;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m.mat[i][j] = (float)d.mat[i][j];
    return m;
}

// Writes row by row with a space before each number, so it can follow any earlier field. The
// precision is the one the caller set on the stream.
template <class M> void writeMatrix(std::ostringstream &out, const M &m)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out << ' ' << (double)m.mat[i][j];
}

// The tolerance is absolute up to a magnitude of 1 and relative above it: with `tol` 2e-6, a
// wanted 0 may be off by 0.000002 and a wanted -2000.5 by about 0.004.
void expectNear(const float *got, const double *want, int n, double tol, const std::string &what)
{
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i])))
            << what << ": element " << i;
}

void expectNear(const double *got, const double *want, int n, double tol,
                const std::string &what)
{
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i])))
            << what << ": element " << i;
}

} // namespace

TEST(CullTransforms, StatesEqualNumpy)
{
    configure();
    // Pushes are listed outermost first. Each name is the key to the oracle's answer, so it must
    // be unique.
    struct Case {
        const char *name;
        std::vector<Push> pushes;
    } cases[] = {
        {"rotation", {{false, false, euler(30, 10, -5, 1, 2, 3), 1, 0}}},
        {"nested-scale",
         {{false, false, euler(90, 0, 0, 10, 0, 0), 1, 0},
          {false, false, scaled(2, 3, 0.5, -1, 4, 2), 3, 1}}},
        {"translate-only",
         {{false, false, euler(45, 20, 0, 0, 5, 0), 1, 0},
          {false, true, euler(60, 60, 60, 7, -3, 1), 1, 0}}},
        {"double",
         {{true, false, euler(15, -30, 8, 1000.25, -2000.5, 12.125), 1, 0},
          {true, false, scaled(1.5, 1.5, 1.5, 0.5, 0.25, -4), 1.5, 1}}},
        {"double-then-float-translation",
         {{true, false, euler(-70, 5, 5, 3, 3, 3), 1, 0},
          {false, true, euler(0, 0, 0, -8, 2, 6), 1, 0},
          {false, false, euler(10, 0, 90, 1, 1, 1), 1, 0}}},
        {"float-then-double",
         {{false, false, euler(120, 0, 0, 4, 0, -2), 1, 0},
          {true, true, euler(0, 0, 0, 0.125, 9, -7), 1, 0},
          {true, false, scaled(1, 2, 1, 0, 0, 1), 2, 1}}},
    };
    // The view both rotates and translates, so a product taken in the wrong order gives different
    // numbers.
    ztMatrix view;
    view.makeEuler(25, -10, 3);
    view.setRow(3, ztVec3(5, -20, 7));

    std::vector<std::string> lines;
    for (const Case &c : cases) {
        std::ostringstream out;
        // 17 significant digits bring a double back unchanged from its text form.
        out.precision(17);
        out << c.name;
        writeMatrix(out, view);
        // The count goes ahead of the pushes; each one is then a letter, a flag and 16 numbers.
        out << ' ' << c.pushes.size();
        for (const Push &p : c.pushes) {
            out << ' ' << (p.dbl ? 'd' : 'f') << ' ' << (p.translateOnly ? 1 : 0);
            // The oracle gets the matrix the culler gets.
            if (p.dbl)
                writeMatrix(out, p.m);
            else
                writeMatrix(out, toFloat(p.m));
        }
        lines.push_back(out.str());
    }
    const auto want = oracle("xform", lines);

    for (const Case &c : cases) {
        const std::vector<double> &w = want.at(c.name);
        // The answer holds matrix, inverse and full inverse at 0, 16 and 32, the eye at 48 and the
        // inverse transpose at 51: 3 * 16 + 3 + 16 = 67. The size must be checked before the
        // pointers into `w` are used.
        ASSERT_EQ(w.size(), 67u) << c.name;
        ztChannel *chan = newChannel();
        chan->nb_setViewMat(view);
        cullInto(chan, [&](_ztCuller *cu) {
            float scale = 1;
            int normalize = 0;
            for (const Push &p : c.pushes) {
                if (p.dbl)
                    cu->pushXformd(p.m, p.scale, p.normalize, p.translateOnly);
                else
                    cu->pushXform(toFloat(p.m), p.scale, p.normalize, p.translateOnly);
                // Scales multiply down the levels, and one normalizing level is enough for all
                // below it: "nested-scale" ends with 1 * 3 = 3 and normalize 1.
                scale *= p.scale;
                normalize |= p.normalize;
            }
            const std::string name = c.name;
            EXPECT_FLOAT_EQ(cu->zt_getLevelScale(), scale) << name;

            const ztGenericMatrix *m = cu->zt_getXform();
            EXPECT_NE(m, nullptr) << name;
            // The lambda returns an int, so an ASSERT, which returns nothing, cannot be used here.
            if (m == nullptr)
                return 0;
            const int index = cu->zt_getXformIndex();
            const _ztXformState *s = cu->zt_getXformState(index);
            // This must come before the getters below, because the exact comparison fails once the
            // inverse, full inverse or eye has set its own flag.
            EXPECT_EQ(s->flags, ZTCULL_XF_MATRIX | (normalize ? ZTCULL_XF_NORMALIZE : 0)) << name;
            if (m->type == ZTGM_SS)
                expectNear(&m->mat4f.mat[0][0], &w[0], 16, 2e-6, name + " matrix");
            else
                expectNear(&m->mat4d.mat[0][0], &w[0], 16, 2e-6, name + " matrix");

            ztGenericMatrix *inv = cu->zt_getInvXform();
            // The two mixed types swap under inversion; any other type stays the same.
            EXPECT_EQ(inv->type, m->type == ZTGM_SD ? ZTGM_DS : (m->type == ZTGM_DS ? ZTGM_SD : m->type))
                << name;
            if (inv->type == ZTGM_SS)
                expectNear(&inv->mat4f.mat[0][0], &w[16], 16, 1e-5, name + " inverse");
            else
                expectNear(&inv->mat4d.mat[0][0], &w[16], 16, 1e-5, name + " inverse");
            ztMatrix *full = cu->zt_getFullInvXform();
            expectNear(&full->mat[0][0], &w[32], 16, 1e-5, name + " full inverse");
            ztVec3 *eye = cu->zt_getXEye();
            expectNear(eye->vec, &w[48], 3, 1e-5, name + " local eye");
            const ztMatrix &invT = cu->zt_getInvTranspose();
            expectNear(&invT.mat[0][0], &w[51], 16, 1e-5, name + " inverse transpose");
            EXPECT_EQ(s->flags & (ZTCULL_XF_INVERSE | ZTCULL_XF_FULL_INV | ZTCULL_XF_EYE),
                      ZTCULL_XF_INVERSE | ZTCULL_XF_FULL_INV | ZTCULL_XF_EYE)
                << name;

            // Each is made once: a value changed behind the state's back
            // is answered again as it is.
            inv->mat4f.mat[0][0] = inv->mat4d.mat[0][0] = 1234;
            full->mat[0][0] = 1234;
            eye->vec[0] = 1234;
            // The getter answers a const reference, and writing through it reaches the value kept
            // in the state.
            const_cast<ztMatrix &>(invT).mat[0][0] = 1234;
            EXPECT_EQ(cu->zt_getInvXform(), inv) << name;
            EXPECT_EQ(inv->type == ZTGM_SS ? inv->mat4f.mat[0][0] : inv->mat4d.mat[0][0], 1234)
                << name;
            EXPECT_EQ(cu->zt_getFullInvXform()->mat[0][0], 1234) << name;
            EXPECT_EQ(cu->zt_getXEye()->vec[0], 1234) << name;
            EXPECT_EQ(cu->zt_getInvTranspose().mat[0][0], 1234) << name;
            // The same index shows that the repeated calls did not move on to another state.
            EXPECT_EQ(cu->zt_getXformIndex(), index) << name;
            for (size_t k = 0; k < c.pushes.size(); k++)
                cu->popXform();
            return 0;
        });
    }
}

TEST(CullTransforms, LevelsScalesAndTheBaseEntry)
{
    configure();
    ztChannel *chan = newChannel();
    ztMatrix n, m;
    n.makeTrans(1, 2, 3);
    m.makeScale(2, 2, 2);
    ztVec3 eye(4, 5, 6);
    ztMatrix view;
    // With a pure translation as view and no transform, the full inverse must be the view itself
    // and the local eye its translation, so both compare exactly.
    view.makeTrans(eye[0], eye[1], eye[2]);
    chan->nb_setViewMat(view);
    cullInto(chan, [&](_ztCuller *cu) {
        // No transform: no state, then the identity state.
        EXPECT_EQ(cu->zt_getXformIndex(), -1);
        EXPECT_EQ(cu->zt_getLevelScale(), 1.0f);
        // The index is -1 before this call and names the identity state after it, so the order of
        // these checks matters.
        EXPECT_EQ(cu->zt_getXform(), nullptr);
        EXPECT_EQ(cu->zt_getXformState(cu->zt_getXformIndex())->flags, ZTCULL_XF_IDENTITY);
        EXPECT_EQ(cu->zt_getInvXform(), nullptr);
        ztMatrix full = *cu->zt_getFullInvXform();
        EXPECT_TRUE(full.equal(view));
        EXPECT_TRUE(cu->zt_getXEye()->equal(eye));

        cu->pushXform(n, 3.0f, 1, 0);
        cu->pushXform(m, 2.0f, 0, 0);
        // 3 * 2 = 6: the product of the scales passed in; the first matrix is only a translation.
        EXPECT_EQ(cu->zt_getLevelScale(), 6.0f);
        cu->zt_getXform();
        // The inner push passed 0, so the flag can only come from the outer level.
        EXPECT_TRUE(cu->zt_getXformState(cu->zt_getXformIndex())->flags & ZTCULL_XF_NORMALIZE);
        EXPECT_EQ(cu->matStack.depth, 2);
        cu->popXform();
        EXPECT_EQ(cu->zt_getLevelScale(), 3.0f);
        // The depth-1 state made before is the one in force again.
        cu->zt_getXform();
        const int outer = cu->zt_getXformIndex();
        ztMatrix top;
        cu->getMat(top);
        EXPECT_TRUE(top.equal(n));
        EXPECT_EQ(cu->matStack.depth, 1);
        cu->popXform();
        // Back at depth 0 the traverser's matrix is the identity again.
        cu->getMat(top);
        ztMatrix ident;
        ident.makeIdent();
        EXPECT_TRUE(top.equal(ident));
        // The state of the popped level must not stay in force at depth 0.
        EXPECT_NE(cu->zt_getXformIndex(), outer);
        return 0;
    });
}
