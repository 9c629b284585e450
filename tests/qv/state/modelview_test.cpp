// The current matrices and their lazily derived forms, checked against
// inverses computed independently (Gauss-Jordan in double precision).
#include <qv.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Inverts by reducing the rows [m | I] until the left half is the identity, which leaves the
// inverse in columns 4 to 7. The work stays in double and is rounded to float once, at the end.
// The matrix must be invertible: a singular one ends in a division by a zero pivot.
ztMatrix inverse(const ztMatrix &m)
{
    double a[4][8];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 8; j++)
            a[i][j] = j < 4 ? m.mat[i][j] : (j - 4 == i);
    for (int c = 0; c < 4; c++) {
        // The row with the largest entry in column c becomes the pivot row. Without the swap a
        // quarter turn, whose cosines on the diagonal are about 0, would be divided by almost
        // nothing.
        int p = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        for (int j = 0; j < 8; j++)
            std::swap(a[c][j], a[p][j]);
        // Copied first, because the loop turns a[c][c] itself into 1 on its way along the row.
        double d = a[c][c];
        for (int j = 0; j < 8; j++)
            a[c][j] /= d;
        for (int r = 0; r < 4; r++)
            if (r != c) {
                // Copied for the same reason: a[r][c] becomes 0 at j = c, and the later columns
                // would then subtract nothing.
                double f = a[r][c];
                for (int j = 0; j < 8; j++)
                    a[r][j] -= f * a[c][j];
            }
    }
    ztMatrix out;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out.mat[i][j] = (float)a[i][j + 4];
    return out;
}

// Points are row vectors here (the translation sits in row 3), so product(a, b) applies a first,
// then b.
ztMatrix product(const ztMatrix &a, const ztMatrix &b)
{
    ztMatrix out;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            for (int k = 0; k < 4; k++)
                s += (double)a.mat[i][k] * b.mat[k][j];
            out.mat[i][j] = (float)s;
        }
    return out;
}

void expectNear(const ztMatrix &a, const ztMatrix &b, const char *what)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(a.mat[i][j], b.mat[i][j], 1e-4) << what << " [" << i << "][" << j << "]";
}

ztMatrix placement(float h, float p, float r, float x, float y, float z, float s)
{
    ztMatrix m;
    m.makeEuler(h, p, r);
    ztMatrix sc;
    sc.makeScale(s, s, s);
    m.postMult(sc);
    m.mat[3][0] = x;
    m.mat[3][1] = y;
    m.mat[3][2] = z;
    return m;
}

} // namespace

TEST(ModelView, DerivedMatricesMatchIndependentInverses)
{
    const ztMatrix models[] = {placement(30, -20, 10, 5, -7, 2, 1),
                               placement(-75, 45, 0, 100, 0, -3, 2.5f),
                               placement(0, 0, 0, 1, 2, 3, 1)};
    ztMatrix view = placement(120, 10, -5, -40, 15, 8, 1);
    ztViewMat(view);
    for (const ztMatrix &model : models) {
        ztModelMat(model);
        EXPECT_EQ(_ztModelViewFlag, 0u) << "a new model matrix invalidates everything";
        // The flag word goes from 0 to 0x1f, five bits, on a request made with three names.
        _ztEvalModelView(ZT_MV_INV_VIEW | ZT_MV_FULL_INV | ZT_MV_EYE_POINT);
        EXPECT_EQ(_ztModelViewFlag, 0x1fu);
        EXPECT_EQ(_ztModelMatType, model.getMatType());
        ztMatrix inv;
        ztGetInvModelMat(inv);
        expectNear(inv, inverse(model), "inverse model");
        expectNear(_ztInvViewMat_, inverse(view), "inverse view");
        expectNear(_ztFullInvMat_, product(view, inverse(model)), "full inverse");
        // The eye, placed by the view, seen from the model.
        const ztMatrix &im = inverse(model);
        for (int k = 0; k < 3; k++) {
            // The eye is row 3 of the view, taken as a point with w = 1, so the sum starts from
            // the inverse's own translation. For the third model, a pure move by (1, 2, 3), the
            // eye (-40, 15, 8) becomes (-41, 13, 5).
            double e = im.mat[3][k];
            for (int i = 0; i < 3; i++)
                e += (double)view.mat[3][i] * im.mat[i][k];
            EXPECT_NEAR(_ztInvViewPoint[k], e, 1e-3) << "eye " << k;
        }
    }
}

TEST(ModelView, IdentityAndGivenInversesAreTakenAsTheyAre)
{
    ztMatrix odd = placement(10, 20, 30, 1, 2, 3, 1);
    ztModelMat(ztIdentMat);
    _ztInvModelMat_ = odd; // no inversion: the identity is copied
    ztMatrix m;
    ztGetInvModelMat(m);
    EXPECT_TRUE(m.equal(ztIdentMat));
    EXPECT_EQ(_ztModelMatType, 0);

    ztModelMat(odd);
    // The identity is not the inverse of odd, so getting it back shows that the given matrix is
    // used and none is computed.
    ztInvModelMat(ztIdentMat);
    ztGetInvModelMat(m);
    EXPECT_TRUE(m.equal(ztIdentMat)) << "the inverse given is answered";
}

TEST(ModelView, AViewChangeReachesTheEyeAndTheFullInverseOnly)
{
    ztMatrix model = placement(30, 0, 0, 1, 0, 0, 1), v1 = placement(0, 0, 0, 5, 5, 5, 1),
             v2 = placement(90, 0, 0, -5, 0, 2, 1);
    ztModelMat(model);
    ztViewMat(v1);
    _ztEvalModelView(ZT_MV_INV_VIEW | ZT_MV_EYE_POINT | ZT_MV_FULL_INV);
    ztMatrix oldInvView = _ztInvViewMat_;
    ztViewMat(v2);
    EXPECT_EQ(_ztModelViewFlag & (ZT_MV_EYE_POINT | ZT_MV_FULL_INV), 0u);
    _ztEvalModelView(ZT_MV_EYE_POINT | ZT_MV_FULL_INV);
    expectNear(_ztFullInvMat_, product(v2, inverse(model)), "full inverse after a view change");
    EXPECT_TRUE(_ztInvViewMat_.equal(oldInvView)) << "kept until asked for with a stale bit";
    _ztEvalModelView(ZT_MV_INV_VIEW);
    EXPECT_TRUE(_ztInvViewMat_.equal(oldInvView)) << "still valid by its bit";
    _ztEvalModelView(ZT_MV_INV_VIEW | ZT_MV_MODEL_TYPE);
    EXPECT_TRUE(_ztInvViewMat_.equal(oldInvView)) << "every requested bit valid: nothing done";
    // Setting the model clears every bit, even though the matrix is the same one. That is what
    // finally makes the request below recompute the inverse view for v2.
    ztModelMat(model);
    _ztEvalModelView(ZT_MV_INV_VIEW);
    expectNear(_ztInvViewMat_, inverse(v2), "recomputed once requested with a stale bit");
    // v1 is not the inverse of v2, the view in force, so the answer can only be the stored matrix.
    ztInvViewMat(v1);
    ztMatrix got;
    EXPECT_TRUE(ztGetInvViewMat(got).equal(v1));
}

TEST(ModelView, StoredMatricesAndScalars)
{
    qvInit();
    ztState *st = ztNewState(NULL);
    ztMatrix p = placement(1, 2, 3, 4, 5, 6, 1), out;
    ztProjMat(p);
    ztTexMat(p);
    EXPECT_TRUE(ztGetProjMat(out).equal(p));
    EXPECT_TRUE(ztGetTexMat(out).equal(p));
    // Read before anything is set: 1236 and 1 are the values a new state starts with.
    EXPECT_EQ(ztGetNearPixDist(), 1236.0f);
    ztNearPixDist(99.0f);
    EXPECT_EQ(ztGetNearPixDist(), 99.0f);
    EXPECT_EQ(ztGetPixScale(), 1.0f);
    ztPixScale(2.5f);
    EXPECT_EQ(st->pixScale, 2.5f);
    qvDelete(st);
}
