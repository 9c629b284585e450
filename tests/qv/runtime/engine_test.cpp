// Engines: every function type against a separate computation, with
// ranges, iterations, modes and masks, and with hostile indices, counts
// and frame values (the sanitizers catch any reach past a block).
#include <ztEngine.h>
#include <ztFlux.h>
#include <ztCycleBuffer.h>
#include <ztMatrix.h>
#include <qvInit.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture that owns what a test makes. The block helpers and engine() record each allocation, so a
// test body can stop at a failed assertion and TearDown still cleans up. Tests that must decide
// themselves when an engine goes make it with new instead and keep it out of the list.
class Engine : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
    void TearDown() override
    {
        // Engines go before blocks: an engine still refers to its sources and destination until it
        // is destroyed, so freeing the blocks first would leave it with dangling pointers.
        for (ztEngine *e : engines)
            e->destroy();
        for (void *b : blocks)
            ztMemory::free(b);
    }

    // A block of floats (its size is known to the engine), held by the
    // test so that engines releasing it never free it.
    float *block(const std::vector<float> &v)
    {
        // An empty vector still gets one float, so the block is never of size zero. The engine
        // checks its reach against this size, which is why tests size blocks exactly to the data
        // they mean to expose.
        float *b = (float *)ztMemory::calloc((unsigned int)(v.empty() ? 1 : v.size()),
                                             sizeof(float));
        for (size_t i = 0; i < v.size(); i++)
            b[i] = v[i];
        ztMemory::ref(b);
        blocks.push_back(b);
        return b;
    }
    float *zeros(int n) { return block(std::vector<float>((size_t)n, 0.0f)); }
    unsigned short *indices(const std::vector<unsigned short> &v)
    {
        // Two bytes per index and exactly as many as given, with no allowance for an empty list,
        // so callers pass at least one index.
        unsigned short *b = (unsigned short *)ztMemory::calloc((unsigned int)v.size(), 2);
        for (size_t i = 0; i < v.size(); i++)
            b[i] = v[i];
        ztMemory::ref(b);
        blocks.push_back(b);
        return b;
    }
    // Makes an engine that TearDown destroys. The defaults give one iteration of one item; here n
    // is the number of elements and m the floats in each.
    ztEngine *engine(int function, int n = 1, int m = 1)
    {
        ztEngine *e = new ztEngine(function);
        e->setIterations(n, m);
        engines.push_back(e);
        return e;
    }
    // Reorders the arguments of setSrc(): offset and stride come before the index list and its
    // count, so that the common source without indices can leave the tail out. Offsets and strides
    // count floats, not bytes.
    static void src(ztEngine *e, int i, float *data, int offset = 0, int stride = 0,
                    unsigned short *ilist = NULL, int icount = 0)
    {
        e->setSrc(i, data, ilist, icount, offset, stride);
    }

    std::vector<ztEngine *> engines;
    std::vector<void *> blocks;
};

// Copies n floats out so that whole results compare in one EXPECT_EQ, which is exact. It does no
// bounds check: n must not exceed the block.
std::vector<float> first(const float *p, int n) { return std::vector<float>(p, p + n); }

// Relies on the sixteen floats lying row after row: mat[r][c] is element r * 4 + c, so the
// translation in row 3 lands in elements 12 to 14.
std::vector<float> flat(const ztMatrix &m) { return first(&m.mat[0][0], 16); }

// ---- construction and configuration ----

TEST_F(Engine, SourceLimitsFollowTheType)
{
    struct Case {
        int function, maxSrcs;
    } cases[] = {
        {ZTENG_TRANSFORM, 2}, {ZTENG_TIME, 2}, {ZTENG_ALIGN, 3}, {ZTENG_BLEND, 3},
        {ZTENG_MATRIX, 5},    {ZTENG_ANIMATE, 7}, {ZTENG_BBOX, 1}, {ZTENG_STROBE, 4},
        {ZTENG_SUM, 65536},   {ZTENG_MORPH, 65536}, {ZTENG_USER_FUNCTION, 65536},
    };
    float *d = zeros(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        ztEngine *e = engine(c.function);
        EXPECT_EQ(e->getFunction(), c.function);
        zttest::NotifyCapture capture;
        // Only the types with a small fixed limit have their last legal source set. The types
        // limited to 65536 are tried with illegal indices alone, so their source count is still 0
        // at the end of the round.
        if (c.maxSrcs <= 7)
            src(e, c.maxSrcs - 1, d);
        EXPECT_TRUE(capture.messages().empty());
        src(e, c.maxSrcs, d);
        src(e, -1, d);
        char text[64];
        snprintf(text, sizeof text, "ztEngine::setSrc() illegal source index %d.", c.maxSrcs);
        EXPECT_TRUE(capture.has(text));
        EXPECT_TRUE(capture.has("ztEngine::setSrc() illegal source index -1."));
        // Refused indices leave the count as it was: ZTENG_ANIMATE accepts source 6, refuses 7 and
        // -1, and reports 7.
        EXPECT_EQ(e->getNumSrcs(), c.maxSrcs <= 7 ? c.maxSrcs : 0);
    }

    // A morph engine grows its source array to reach source 9.
    ztEngine *m = engine(ZTENG_MORPH);
    // Taken as a baseline because the engines of the loop above are still alive and hold
    // references to d; only the change caused by the morph engine is checked.
    int refs = ztMemory::getRef(d);
    src(m, 9, d, 1, 2);
    EXPECT_EQ(m->getNumSrcs(), 10);
    void *data;
    int offset, stride;
    m->getSrc(9, &data, NULL, NULL, &offset, &stride);
    EXPECT_EQ(data, (void *)d);
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(stride, 2);
    // Asking past the last source overwrites the outputs with NULL and 0. The variables still hold
    // d and 1 from the call before, so outputs left untouched would fail here.
    m->getSrc(10, &data, NULL, NULL, &offset, &stride);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(ztMemory::getRef(d), refs + 1) << "sources are referenced";
    src(m, 9, NULL, 0, 0);
    EXPECT_EQ(ztMemory::getRef(d), refs) << "and released when replaced";
}

TEST_F(Engine, UnknownTypesAreRefusedWhenMade)
{
    for (int f : {0, 12, -3}) {
        // The capture must exist before the engine does, since the message comes from the
        // constructor.
        zttest::NotifyCapture capture;
        ztEngine *e = engine(f);
        char text[64];
        snprintf(text, sizeof text, "ztEngine::ztEngine() Unknown function type %d.", f);
        EXPECT_TRUE(capture.has(text));
        // An engine of unknown type still has to take calls without harm: the source is not
        // recorded, so the count stays 0 below, and evaluation returns with nothing done.
        src(e, 0, zeros(1));
        e->setDst(zeros(1), NULL, 0, 0);
        e->evaluate(-1); // nothing to run, and it ends
        EXPECT_EQ(e->getNumSrcs(), 0);
    }
}

TEST_F(Engine, IncompleteConfigurationsWarnOnEveryEvaluation)
{
    // Shared by all the cases and captured by reference in their set-up functions, so both must
    // stay in scope until the loop below has run.
    float *d = zeros(16), *s = zeros(16);
    struct Case {
        int function;
        std::function<void(ztEngine *)> setUp;
        const char *message;
    } cases[] = {
        {ZTENG_SUM, [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); },
         "ztEngine::qv_config_func() ZTENG_SUM not fully configured."},
        {ZTENG_SUM, [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); src(e, 1, s); },
         "ztEngine::qv_config_func() ZTENG_SUM not fully configured."},
        {ZTENG_MORPH, [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); src(e, 0, s); src(e, 1, s); },
         "ztEngine::qv_config_func() ZTENG_MORPH_FRAME and ZTENG_MORPH_WEIGHTS can not both be set."},
        {ZTENG_MORPH, [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); },
         "ztEngine::qv_config_func() ZTENG_MORPH not fully configured."},
        {ZTENG_TRANSFORM,
         [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); src(e, 0, s); src(e, 1, s); e->setIterations(1, 5); },
         "ztEngine::qv_config_func() ZTENG_TRANSFORM not fully configured."},
        {ZTENG_ALIGN, [&](ztEngine *) {}, "ztEngine::qv_config_func() ZTENG_ALIGN not fully configured."},
        {ZTENG_MATRIX, [&](ztEngine *) {}, "ztEngine::qv_config_func() ZTENG_MATRIX not fully configured."},
        {ZTENG_ANIMATE, [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); src(e, 0, s); src(e, 1, s); },
         "ztEngine::qv_config_func() ZTENG_ANIMATE_FRAME and ZTENG_ANIMATE_WEIGHTS can not both be set."},
        {ZTENG_BBOX, [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); },
         "ztEngine::qv_config_func() ZTENG_BBOX not fully configured."},
        {ZTENG_USER_FUNCTION, [&](ztEngine *) {},
         "ztEngine::qv_config_func() ZTENG_USER_FUNCTION no user function supplied."},
        {ZTENG_TIME, [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); src(e, 0, s); },
         "ztEngine::qv_config_func() ZTENG_TIME not fully configured."},
        {ZTENG_BLEND, [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); src(e, 0, s); },
         "ztEngine::qv_config_func() ZTENG_BLEND not fully configured."},
        {ZTENG_BLEND, [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); src(e, 0, s); src(e, 1, s); src(e, 2, s); },
         "ztEngine::qv_config_func() ZTENG_BLEND_FRAME and ZTENG_BLEND_WEIGHTS can not both be set."},
        {ZTENG_STROBE, [&](ztEngine *e) { e->setDst(d, NULL, 0, 0); src(e, 0, s); src(e, 1, s); },
         "ztEngine::qv_config_func() ZTENG_STROBE not fully configured."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Seven is a marker: the sources hold only zeros, so a result computed from them would
        // differ from it and show up as a write.
        for (int i = 0; i < 16; i++)
            d[i] = 7.0f;
        ztEngine *e = engine(c.function, 1, 3);
        c.setUp(e);
        // Started after the set-up so that only messages from evaluation are counted. Two
        // evaluations must give exactly two messages: a failed configuration is tried again each
        // time and not remembered as done.
        zttest::NotifyCapture capture;
        e->evaluate(-1);
        e->evaluate(-1);
        EXPECT_EQ(capture.messages().size(), 2u);
        EXPECT_TRUE(capture.has(c.message));
        EXPECT_EQ(first(d, 16), std::vector<float>(16, 7.0f)) << "nothing written";
    }
}

// ---- the function types ----

TEST_F(Engine, SumsAreElementWiseAndIndexed)
{
    float *a = block({1, 2, 10, 20, 100, 200});
    float *b = block({5, 6, 7, 8, 9, 10});
    float *d = zeros(6);
    // Three elements of two floats, with a stride of 2 in both sources and the destination:
    // element 0 is {1 + 5, 2 + 6} = {6, 8}.
    ztEngine *e = engine(ZTENG_SUM, 3, 2);
    src(e, 0, a, 0, 2);
    src(e, 1, b, 0, 2);
    e->setDst(d, NULL, 0, 2);
    e->evaluate(-1);
    EXPECT_EQ(first(d, 6), (std::vector<float>{6, 8, 17, 28, 109, 210}));

    // Indexed: source 1 adds its two elements into destination elements
    // 2 and 0 (elements of one float, every other float).
    float *di = block({9, 9, 9, 9, 9, 9});
    // Source 0 has no index list and overwrites destination elements 0, 1 and 2, which the stride
    // of 2 puts at floats 0, 2 and 4. Source 1 then adds b[0] = 5 to element 2 (float 4) and b[1]
    // = 6 to element 0. The floats between keep their 9.
    ztEngine *x = engine(ZTENG_SUM, 3, 1);
    src(x, 0, a, 0, 1);
    src(x, 1, b, 0, 1, indices({2, 0}), 2);
    x->setDst(di, NULL, 0, 2);
    x->evaluate(-1);
    EXPECT_EQ(first(di, 6), (std::vector<float>{1 + 6, 9, 2, 9, 10 + 5, 9}));

    // An odd number of indices in a block of exactly that size: the last
    // index is used too.
    float *dd = block({9, 9, 9});
    // A source's index list names destination elements, not source elements: b holds 5, 6, 7, and
    // the list {2, 0, 1} sends 5 to element 2, 6 to element 0 and 7 to element 1.
    ztEngine *odd = engine(ZTENG_SUM, 3, 1);
    src(odd, 0, b, 0, 1, indices({2, 0, 1}), 3);
    odd->setDst(dd, NULL, 0, 1);
    odd->evaluate(-1);
    EXPECT_EQ(first(dd, 3), (std::vector<float>{6, 7, 5}));

    // An index list in application memory, whose size is unknown, is
    // trusted for its whole count.
    static unsigned short plain[3] = {1, 2, 0};
    // Replacing the source of an engine that has already run must take effect at the next
    // evaluation: 5, 6, 7 now go to elements 1, 2 and 0. The array is static because the engine
    // keeps the pointer until TearDown, after this body has returned.
    odd->setSrc(0, b, plain, 3, 0, 1);
    odd->evaluate(-1);
    EXPECT_EQ(first(dd, 3), (std::vector<float>{7, 5, 6}));
}

TEST_F(Engine, MorphsAreWeightedSumsOfTheirSources)
{
    float *s2 = block({1, 2}), *s3 = block({10, 20}), *s4 = block({100, 200});
    float *frame = block({0});
    float *d = zeros(2);
    // The morphed sources start at 2, so frame 0 means source 2 and frame 1 source 3. A fractional
    // frame mixes its two neighbours: 1.25 takes 0.75 of source 3 and 0.25 of source 4, giving
    // 32.5 and 65.
    ztEngine *e = engine(ZTENG_MORPH, 2, 1);
    src(e, ZTENG_MORPH_FRAME, frame);
    src(e, 2, s2, 0, 1);
    src(e, 3, s3, 0, 1);
    src(e, 4, s4, 0, 1);
    e->setDst(d, NULL, 0, 1);
    struct Case {
        float f;
        std::vector<float> expect;
    } cases[] = {
        {1.0f, {10, 20}},
        {1.25f, {0.75f * 10 + 0.25f * 100, 0.75f * 20 + 0.25f * 200}},
        {0.5f, {0.5f * 1 + 0.5f * 10, 0.5f * 2 + 0.5f * 20}},
        // Frames past either end hold the end source.
        {2.0f, {100, 200}},
        {7.5f, {100, 200}},
        {-3.0f, {1, 2}},
        {NAN, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.f);
        // The frame is changed in place, without calling setSrc() again: the engine has to read
        // the value at every evaluation. A NaN frame gives the first source, just as a negative
        // one does.
        frame[0] = c.f;
        e->evaluate(-1);
        EXPECT_FLOAT_EQ(d[0], c.expect[0]);
        EXPECT_FLOAT_EQ(d[1], c.expect[1]);
    }

    // Weights: every source from 2 on with a non-zero weight; weights
    // missing from a short weight block count as nothing.
    ztEngine *w = engine(ZTENG_MORPH, 2, 1);
    // Two weights for three sources: source 2 counts half, source 3 has weight zero, and source 4
    // finds no weight. The result is 0.5 * {1, 2}, and the warning names element 2 because weights
    // count from source 2.
    src(w, ZTENG_MORPH_WEIGHTS, block({0.5f, 0.0f}));
    src(w, 2, s2, 0, 1);
    src(w, 3, s3, 0, 1);
    src(w, 4, s4, 0, 1);
    w->setDst(d, NULL, 0, 1);
    zttest::NotifyCapture capture;
    w->evaluate(-1);
    EXPECT_FLOAT_EQ(d[0], 0.5f);
    EXPECT_FLOAT_EQ(d[1], 1.0f);
    EXPECT_TRUE(capture.contains("ZTENG_MORPH source 1 element 2 lies outside its block"));
}

TEST_F(Engine, TransformsMapPointsByRowVectors)
{
    ztMatrix m;
    m.makeEuler(30.0f, 20.0f, 10.0f);
    m.mat[3][0] = 1;
    m.mat[3][1] = 2;
    m.mat[3][2] = 3;
    m.mat[0][3] = 0.5f; // a projective column, seen only by four-float points
    float *mat = block(flat(m));
    std::vector<float> pts = {1, 2, 3, 4, -1, 0.5f, 2, 1};
    // The same eight floats are read as four points of 2, two points of 3 (the last two floats
    // stay unused) or two points of 4.
    for (int M : {2, 3, 4}) {
        SCOPED_TRACE(M);
        float *p = block(pts);
        float *d = zeros(8);
        ztEngine *e = engine(ZTENG_TRANSFORM, 8 / M, M);
        src(e, 0, p, 0, M);
        src(e, 1, mat);
        e->setDst(d, NULL, 0, M);
        e->evaluate(-1);
        for (int j = 0; j < 8 / M; j++) {
            const float *q = &pts[(size_t)(j * M)];
            for (int k = 0; k < M; k++) {
                float expect;
                // Points of two and three floats are taken to have a fourth component of 1, so row
                // 3 is added whole. With four floats the point's own last component scales row 3,
                // and column 3 is written as well. Nothing is divided by the fourth component.
                if (M == 2)
                    expect = q[0] * m.mat[0][k] + q[1] * m.mat[1][k] + m.mat[3][k];
                else if (M == 3)
                    expect = q[0] * m.mat[0][k] + q[1] * m.mat[1][k] + q[2] * m.mat[2][k] +
                             m.mat[3][k];
                else
                    expect = q[0] * m.mat[0][k] + q[1] * m.mat[1][k] + q[2] * m.mat[2][k] +
                             q[3] * m.mat[3][k];
                EXPECT_FLOAT_EQ(d[j * M + k], expect) << j << "," << k;
            }
        }
    }

    // Through the destination's index list.
    float *p = block({1, 0, 0, 0, 1, 0});
    float *d = zeros(6);
    ztMatrix t;
    t.makeTrans(5, 6, 7);
    ztEngine *e = engine(ZTENG_TRANSFORM, 2, 3);
    src(e, 0, p, 0, 3);
    src(e, 1, block(flat(t)));
    // The points (1, 0, 0) and (0, 1, 0) move to (6, 6, 7) and (5, 7, 7). The list {1, 0} stores
    // the first as element 1 and the second as element 0, so they come out swapped.
    e->setDst(d, indices({1, 0}), 0, 3);
    e->evaluate(-1);
    EXPECT_EQ(first(d, 6), (std::vector<float>{5, 7, 7, 6, 6, 7}));
}

TEST_F(Engine, AlignBuildsAFrameAndRefusesParallelVectors)
{
    float *d = zeros(16);
    float *pos = block({1, 2, 3}), *dir = block({0, 2, 0}), *up = block({0, 0, 1});
    ztEngine *e = engine(ZTENG_ALIGN);
    src(e, 0, pos);
    src(e, 1, dir);
    src(e, 2, up);
    e->setDst(d, NULL, 0, 0);
    // Row 0 of the result is v and row 1 is s, both of unit length. Row 2 is the direction, still
    // with its length of 2, and row 3 is the position with a 1 at its end.
    e->evaluate(-1);
    // s = d x u = (2, 0, 0), v = s x d = (0, 0, 4): normalised, d as given.
    EXPECT_EQ(first(d, 16), (std::vector<float>{0, 0, 1, 0, 1, 0, 0, 0, 0, 2, 0, 0, 1, 2, 3, 1}));

    zttest::NotifyCapture capture;
    // The up vector becomes (0, 5, 0) along the direction (0, 2, 0). Their cross product is zero
    // and has no direction to normalise, so the engine falls back to the identity rotation but
    // still places the position in row 3.
    up[1] = 5;
    up[2] = 0; // parallel to the direction
    e->evaluate(-1);
    EXPECT_TRUE(capture.contains("ZTENG_ALIGN direction and up vector are parallel"));
    EXPECT_EQ(first(d, 16), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    for (float v : first(d, 16))
        EXPECT_TRUE(std::isfinite(v));
}

// The matrix maker against the matrix operations: Euler angles, the
// translation in row 3, the scale of rows 0-2, the matrix source after.
ztMatrix made(const float *hpr, const float *t, float s, const float *s3, const ztMatrix *src,
              bool pre)
{
    ztMatrix r;
    // Builds rotation and translation first. With Euler angles the translation is written into row
    // 3 afterwards, so it is not rotated by them; the same result as rotating and then translating
    // a row vector.
    if (hpr) {
        r.makeEuler(hpr[0], hpr[1], hpr[2]);
        if (t)
            for (int k = 0; k < 3; k++)
                r.mat[3][k] = t[k];
    } else if (t) {
        r.makeTrans(t[0], t[1], t[2]);
    } else {
        r.makeIdent();
    }
    ztMatrix scale;
    // A scale per axis replaces the uniform one; the two are never multiplied together.
    if (s3)
        scale.makeScale(s3[0], s3[1], s3[2]);
    else
        scale.makeScale(s, s, s);
    // The corner is held at 1 so that the scale leaves row 3, the translation, as it is: with a
    // scale of 0.5, a translation of (1, 2, 3) stays (1, 2, 3).
    scale.mat[3][3] = 1;
    // Scaling rows 0-2 is a pre-multiplication by the scale matrix.
    r.preMult(scale);
    // The extra matrix comes after the scale, so the order of these steps matters. On the left it
    // acts on a row vector before everything built so far; on the right it acts last and so also
    // moves the translation.
    if (src) {
        if (pre)
            r.preMult(*src);
        else
            r.postMult(*src);
    }
    return r;
}

// Allows an absolute error of 1e-5 per element, since the engine and the matrix class may round
// their sines, cosines and products differently. The element number in a failure is row * 4 +
// column.
void expectMatrix(const float *d, const ztMatrix &m)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(d[i], (&m.mat[0][0])[i], 1e-5f) << "element " << i;
}

TEST_F(Engine, MatrixEnginesMakeTheirMatrixFromEachSourcePresent)
{
    float hpr[3] = {45, 10, -20}, t[3] = {1, 2, 3}, s3[3] = {2, 3, 4};
    ztMatrix extra;
    extra.makeRot(30, 1, 0, 0);
    extra.mat[3][1] = 9;
    for (int pre : {0, 1}) {
        SCOPED_TRACE(pre);
        // Twenty floats leave room for sixteen written from offset 2.
        float *d = zeros(20);
        ztEngine *e = engine(ZTENG_MATRIX);
        e->setDst(d, NULL, 2, 0); // the destination's offset applies
        e->setMode(ZTENG_MATRIX_MODE, pre);
        // Sources are added step by step to the same engine, and each evaluation must pick up the
        // new set. With none set the result is the identity, and the mode makes no difference
        // until source 4 supplies a matrix.
        e->evaluate(-1);
        expectMatrix(d + 2, made(NULL, NULL, 1, NULL, NULL, pre));
        // The block has three floats, so an offset of 5 that did apply would put the read outside
        // it and lose the translation.
        src(e, 1, block({t[0], t[1], t[2]}), 5); // offsets do not apply to these sources
        e->evaluate(-1);
        expectMatrix(d + 2, made(NULL, t, 1, NULL, NULL, pre));
        src(e, 0, block({hpr[0], hpr[1], hpr[2]}));
        src(e, 2, block({0.5f}));
        e->evaluate(-1);
        expectMatrix(d + 2, made(hpr, t, 0.5f, NULL, NULL, pre));
        // The uniform scale of 0.5 in source 2 is still set, yet the matrix expected below does
        // not contain it: the scale per axis in source 3 takes its place.
        src(e, 3, block({s3[0], s3[1], s3[2]}));
        src(e, 4, block(flat(extra)));
        e->evaluate(-1);
        expectMatrix(d + 2, made(hpr, t, 1, s3, &extra, pre));
    }
}

TEST_F(Engine, AnimateInterpolatesOrWeighsItsKeys)
{
    float *d = zeros(16);
    float *hprKeys = block({0, 0, 0, 90, 10, 0, 180, 20, 0});
    float *transKeys = block({0, 0, 0, 10, 20, 30});
    float *scaleKeys = block({1, 3});
    float *frame = block({0.5f});
    // Frame 0.5 lies halfway between keys 0 and 1 of each array: angles (45, 5, 0), translation
    // (5, 10, 15) and scale (1 + 3) / 2 = 2. The matrix is then made from these mixed values; the
    // keys' matrices are not mixed.
    ztEngine *e = engine(ZTENG_ANIMATE, 2, 1);
    src(e, ZTENG_ANIMATE_FRAME, frame);
    src(e, 2, hprKeys);
    src(e, 3, transKeys);
    src(e, 4, scaleKeys);
    e->setDst(d, NULL, 0, 0);
    e->evaluate(-1);
    float hpr[3] = {45, 5, 0}, t[3] = {5, 10, 15};
    expectMatrix(d, made(hpr, t, 2, NULL, NULL, false));

    // Frame 1.5 runs past the translation and scale keys: each key array
    // holds at its last key.
    frame[0] = 1.5f;
    e->evaluate(-1);
    // There is a third key of angles, so these still interpolate: 90 and 180 give 135, 10 and 20
    // give 15. The arrays are clamped one by one, not to a common last frame.
    float hpr2[3] = {135, 15, 0}, t2[3] = {10, 20, 30};
    expectMatrix(d, made(hpr2, t2, 3, NULL, NULL, false));

    ztEngine *w = engine(ZTENG_ANIMATE, 2, 1);
    // One weight per key: 0.25 * (0, 0, 0) + 0.75 * (10, 20, 30) = (7.5, 15, 22.5). The absent
    // angles and scale count as no rotation and a scale of 1.
    src(w, ZTENG_ANIMATE_WEIGHTS, block({0.25f, 0.75f}));
    src(w, 3, transKeys);
    w->setDst(d, NULL, 0, 0);
    w->evaluate(-1);
    float tw[3] = {7.5f, 15, 22.5f};
    expectMatrix(d, made(NULL, tw, 1, NULL, NULL, false));
}

TEST_F(Engine, BoundingBoxOfThePoints)
{
    float *pts = block({1, 5, -2, 0, 0, 0, 3, -1, 4, 2, 2, 2, -7, 9, 0});
    float *d = zeros(6);
    // The result is six floats, the three minima and then the three maxima. The extremes come from
    // different points, the x minimum and y maximum from the last one, so a point left out at the
    // end would show.
    ztEngine *e = engine(ZTENG_BBOX, 5, 3);
    src(e, 0, pts, 0, 3);
    e->setDst(d, NULL, 0, 0);
    e->evaluate(-1);
    EXPECT_EQ(first(d, 6), (std::vector<float>{-7, -1, -2, 3, 9, 4}));
}

TEST_F(Engine, TimeFollowsTheTruncatingRemainder)
{
    float *t = block({0});
    float *p = block({0, 1, 2, 0}); // offset, rate, period, output offset
    float *d = zeros(1);
    ztEngine *e = engine(ZTENG_TIME);
    src(e, 0, t);
    src(e, 1, p);
    e->setDst(d, NULL, 0, 0);
    // Writes the time into the source block and evaluates, so each call also depends on the
    // parameters in p and the modes set at that moment.
    auto at = [&](float time) {
        t[0] = time;
        e->evaluate(-1);
        return d[0];
    };
    // Swing runs up over one period and back down over the next. With a period of 2, time 2.5 is
    // half a unit into the way down and gives 4 - 2.5 = 1.5.
    e->setMode(ZTENG_TIME_MODE, 1); // swing
    EXPECT_FLOAT_EQ(at(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(at(1.5f), 1.5f);
    EXPECT_FLOAT_EQ(at(2.5f), 1.5f);
    EXPECT_FLOAT_EQ(at(3.5f), 0.5f);
    e->setMode(ZTENG_TIME_MODE, 0); // saw-tooth
    // For time 3.75, x is 4.25 * 1.5 = 6.375, the remainder 0.375 and the result 10.375. For
    // -3.25, x is -4.125 and the remainder keeps its sign, -0.125, so the result 9.875 lies below
    // the output offset.
    for (float time : {0.25f, 3.75f, -3.25f, 100.5f}) {
        p[0] = 0.5f;
        p[1] = 1.5f;
        p[3] = 10;
        float x = (time + 0.5f) * 1.5f;
        EXPECT_FLOAT_EQ(at(time), (float)std::fmod(x, 2.0f) + 10.0f) << time;
    }
    // Truncation comes last, after the output offset is added: 2.25 leaves 0.25, which becomes
    // 10.25 and then 10.
    e->setMode(ZTENG_TIME_INTEGER, 1);
    EXPECT_FLOAT_EQ(at(1.0f), std::trunc((float)std::fmod(2.25f, 2.0f) + 10.0f));

    // A zero period passes the scaled time through: no NaN.
    p[2] = 0;
    // Integer mode is still on from above: 3.5 * 1.5 + 10 = 15.25 gives 15, in swing and in
    // saw-tooth alike.
    for (int swing : {0, 1}) {
        e->setMode(ZTENG_TIME_MODE, swing);
        EXPECT_FLOAT_EQ(at(3.0f), std::trunc((3.0f + 0.5f) * 1.5f + 10.0f));
    }
}

TEST_F(Engine, BlendInterpolatesOrWeighsKeyVectors)
{
    float *keys = block({1, 2, 3, 10, 20, 30, 100, 200, 300});
    float *frame = block({1.5f});
    float *d = zeros(3);
    // Three key vectors of three floats. Frame 1.5 is halfway between keys 1 and 2, so the first
    // component is (10 + 100) / 2 = 55.
    ztEngine *e = engine(ZTENG_BLEND, 3, 3);
    src(e, ZTENG_BLEND_FRAME, frame);
    src(e, 2, keys, 0, 3);
    e->setDst(d, NULL, 0, 0);
    e->evaluate(-1);
    EXPECT_EQ(first(d, 3), (std::vector<float>{55, 110, 165}));
    frame[0] = 40.0f; // past the last key: held there
    e->evaluate(-1);
    EXPECT_EQ(first(d, 3), (std::vector<float>{100, 200, 300}));

    ztEngine *w = engine(ZTENG_BLEND, 3, 3);
    // Weights are used as given and not normalised, although they add up to 1.75: the first
    // component is 1 + 0.5 * 10 + 0.25 * 100 = 31.
    src(w, ZTENG_BLEND_WEIGHTS, block({1, 0.5f, 0.25f}));
    src(w, 2, keys, 0, 3);
    w->setDst(d, NULL, 0, 0);
    w->evaluate(-1);
    EXPECT_EQ(first(d, 3), (std::vector<float>{31, 62, 93}));
}

TEST_F(Engine, StrobeSwitchesBetweenOnAndOffValues)
{
    float *T = block({0});
    // Per element: on time, off time, phase.
    float *times = block({1, 1, 0, 2, 1, 0.5f, 0, 0, 0});
    float *on = block({1, 1, 2, 2, 3, 3});
    float *off = block({-1, -1, -2, -2, -3, -3});
    float *d = zeros(6);
    // The phase is added to the time, and the remainder over on time plus off time is compared
    // with the on time. At 4.75, element 0 has 4.75 mod 2 = 0.75, below 1 and so on; element 1 has
    // 5.25 mod 3 = 2.25, not below 2 and so off. Element 2 has a cycle of length zero and stays
    // off.
    ztEngine *e = engine(ZTENG_STROBE, 3, 2);
    src(e, 0, T);
    src(e, 1, times, 0, 3);
    src(e, 2, on, 0, 2);
    src(e, 3, off, 0, 2);
    e->setDst(d, NULL, 0, 2);
    struct Case {
        float t;
        std::vector<float> expect;
    } cases[] = {
        {0.5f, {1, 1, 2, 2, -3, -3}},
        {1.0f, {-1, -1, 2, 2, -3, -3}}, // exactly at the on time: off
        {4.75f, {1, 1, -2, -2, -3, -3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        T[0] = c.t;
        e->evaluate(-1);
        EXPECT_EQ(first(d, 6), c.expect);
    }
    // Without off values the off state writes zeros.
    e->setSrc(3, NULL, NULL, 0, 0, 0);
    // At 1.5 all the elements are off: element 1 reaches 1.5 + 0.5 = 2, exactly its on time. The
    // destination still holds non-zero values from the last case, so the zeros must really be
    // written.
    T[0] = 1.5f;
    e->evaluate(-1);
    EXPECT_EQ(first(d, 6), (std::vector<float>{0, 0, 0, 0, 0, 0}));
}

TEST_F(Engine, UserFunctionsRunAsTheWorker)
{
    // Static because the function type is a plain function pointer: only a lambda without captures
    // converts to it, and such a lambda cannot reach a local counter.
    static int calls = 0;
    ztEngineFuncType fn = [](ztEngine *) { calls++; };
    // Neither source nor destination is needed here: the user function alone makes the
    // configuration complete.
    ztEngine *e = engine(ZTENG_USER_FUNCTION);
    e->setUserFunction(fn);
    EXPECT_EQ(e->getUserFunction(), fn);
    e->evaluate(-1);
    src(e, 0, zeros(1)); // a new source keeps the function
    e->evaluate(-1);
    EXPECT_EQ(calls, 2);

    zttest::NotifyCapture capture;
    ztEngine *sum = engine(ZTENG_SUM);
    // Refused on the type alone, and the refused function is not kept.
    sum->setUserFunction(fn);
    EXPECT_TRUE(capture.has("ztEngine::setUserFunction() function is not ZTENG_USER_FUNCTION."));
    EXPECT_EQ(sum->getUserFunction(), nullptr);
}

// ---- modes, masks and ranges ----

TEST_F(Engine, ModesMaskAndEvaluationRange)
{
    ztEngine *e = engine(ZTENG_SUM, 1, 1);
    zttest::NotifyCapture capture;
    e->setMode(ZTENG_MATRIX_MODE, 2);
    EXPECT_TRUE(capture.has("ztEngine::setMode() Unrecognized value 2 for ZTENG_MATRIX_MODE."));
    e->setMode(ZTENG_TIME_MODE, -1);
    EXPECT_TRUE(capture.has("ztEngine::setMode() Unrecognized value -1 for ZTENG_TIME_MODE."));
    e->setMode(5, 1);
    EXPECT_TRUE(capture.has("ztEngine::setMode() Unrecognized mode 5"));
    EXPECT_EQ(e->getMode(5), -1);
    // These two modes act as switches: 7 and 3 are stored as 1, whereas the matrix and time modes
    // above refuse values they do not recognise.
    e->setMode(0, 7);
    e->setMode(ZTENG_TIME_INTEGER, 3);
    EXPECT_EQ(e->getMode(0), 1);
    EXPECT_EQ(e->getMode(ZTENG_TIME_INTEGER), 1);
    EXPECT_EQ(e->getMode(ZTENG_EVAL_RANGE), 0);

    float *a = block({4});
    float *d = zeros(1);
    src(e, 0, a);
    e->setDst(d, NULL, 0, 0);
    // An evaluation runs only if its mask shares a bit with the engine's: 0x1 & 0x2 is 0 and
    // skips, 0x6 & 0x2 is 0x2 and runs.
    e->setMask(0x2);
    e->evaluate(0x1);
    EXPECT_EQ(d[0], 0) << "no mask bit in common";
    e->evaluate(0x6);
    EXPECT_EQ(d[0], 4);

    // The range counts only with its mode: near 0 and far 10.
    ztVec3 centre, eye;
    centre.set(1, 1, 1);
    e->setEvaluationRange(centre, 0.0f, 10.0f);
    e->setMode(ZTENG_EVAL_RANGE, 1);
    // The source changes before each evaluation, so that a skipped one shows as the old value in
    // d.
    a[0] = 5;
    // The eye is exactly 10 from the centre along z. The far distance itself is already out of
    // range.
    eye.set(1, 1, 11);
    e->evaluate(-1, eye);
    EXPECT_EQ(d[0], 4) << "skipped at distance 10";
    eye.set(1, 1, 10.99f);
    e->evaluate(-1, eye);
    EXPECT_EQ(d[0], 5) << "evaluated at distance 9.99";
    a[0] = 6;
    e->setMode(ZTENG_EVAL_RANGE, 0);
    // Far beyond the range set above, yet evaluated, since the range mode is off again.
    eye.set(1000, 0, 0);
    e->evaluate(-1, eye);
    EXPECT_EQ(d[0], 6);
}

// ---- hostile indices, counts and offsets ----

TEST_F(Engine, WritesOutsideTheDestinationBlockAreSkipped)
{
    float *a = block({1, 2, 3, 4});
    float *d = block({0, 0, 0, 0});
    // Elements that do not fit are dropped whole and the others still written. The index 60000
    // loses only the value 2; an offset of -2 loses elements 0 and 1 and puts 3 and 4 at the
    // front; one element of 1000 items is not cut down to four but skipped. With the huge stride,
    // element 2 would start at 4294967294, more than an int holds.
    struct Case {
        const char *name;
        std::function<void(ztEngine *)> setUp;
        std::vector<float> expect;
    } cases[] = {
        {"index past the block", [&](ztEngine *e) { e->setDst(d, indices({1, 60000, 3, 2}), 0, 1); },
         {0, 1, 4, 3}},
        {"iterations past the block", [&](ztEngine *e) { e->setIterations(9, 1); }, {1, 2, 3, 4}},
        {"negative offset", [&](ztEngine *e) { e->setDst(d, NULL, -2, 1); }, {3, 4, 0, 0}},
        {"huge stride", [&](ztEngine *e) { e->setDst(d, NULL, 0, 0x7fffffff); }, {1, 0, 0, 0}},
        {"items past the block", [&](ztEngine *e) { e->setIterations(1, 1000); }, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; i++)
            d[i] = 0;
        ztEngine *e = engine(ZTENG_SUM, 4, 1);
        src(e, 0, a, 0, 1);
        e->setDst(d, NULL, 0, 1);
        // Runs after a complete, valid configuration, so each case spoils one setting and the rest
        // stays sound.
        c.setUp(e);
        zttest::NotifyCapture capture;
        e->evaluate(-1);
        EXPECT_EQ(first(d, 4), c.expect);
        EXPECT_TRUE(capture.contains("lies outside")) << "reported";
        // The engine itself lives until TearDown, while d is used again by the next case; this
        // lets go of it now.
        e->setDst(NULL, NULL, 0, 0);
    }
}

TEST_F(Engine, ReadsOutsideTheSourcesAreSkipped)
{
    float *a = block({1, 2});
    float *d = zeros(8);
    // An index count beyond the index list, an offset beyond the source.
    ztEngine *e = engine(ZTENG_SUM, 2, 1);
    // The list holds two indices although the count says 5000: only the two that exist may be
    // used. Source 1 starts at float 7 of a two-float block, so it adds nothing and the sum is
    // source 0 alone.
    src(e, 0, a, 0, 1, indices({0, 1}), 5000);
    src(e, 1, a, 7, 1);
    e->setDst(d, NULL, 0, 1);
    zttest::NotifyCapture capture;
    e->evaluate(-1);
    EXPECT_EQ(first(d, 2), (std::vector<float>{1, 2}));
    EXPECT_TRUE(capture.contains("ZTENG_SUM source 1 element 0 lies outside its block"));

    // A morph whose frame names sources that do not exist.
    ztEngine *m = engine(ZTENG_MORPH, 2, 1);
    // The frame is held at the last source there is, which here is also the first, source 2, so
    // the result is a plain copy of it.
    src(m, ZTENG_MORPH_FRAME, block({1e9f}));
    src(m, 2, a, 0, 1);
    m->setDst(d, NULL, 0, 1);
    m->evaluate(-1);
    EXPECT_EQ(first(d, 2), (std::vector<float>{1, 2}));
}

TEST_F(Engine, ItemsChangedAfterConfigurationNeverReachPastAPoint)
{
    // Accepted with points of 3, then asked for points of 1 or 5: the
    // worker must not read or write a second (or fifth) component.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    for (int items : {1, 5}) {
        SCOPED_TRACE(items);
        float *pts = block({1, 2, 3});
        float *d = block({-1, -1, -1});
        ztEngine *e = engine(ZTENG_TRANSFORM, 1, 3);
        src(e, 0, pts, 0, 3);
        src(e, 1, block(std::vector<float>(m, m + 16)));
        e->setDst(d, NULL, 0, 3);
        // This first evaluation has to succeed, (1, 2, 3) + (5, 6, 7) = (6, 8, 10), so that the
        // engine has already settled on its worker for points of 3 when the count changes.
        e->evaluate(-1);
        EXPECT_EQ(first(d, 3), (std::vector<float>{6, 8, 10}));

        // Changing the iterations must cause the configuration to be checked again; a worker kept
        // from the evaluation above would run with strides and blocks meant for three floats.
        e->setIterations(3, items);
        d[0] = d[1] = d[2] = -1;
        zttest::NotifyCapture capture;
        e->evaluate(-1);
        EXPECT_TRUE(capture.has("ztEngine::qv_config_func() ZTENG_TRANSFORM not fully configured."));
        EXPECT_EQ(first(d, 3), (std::vector<float>{-1, -1, -1}));
    }
}

// ---- engines on fluxes ----

TEST_F(Engine, FluxSourcesAndDestinations)
{
    ztFlux *in = new ztFlux(2 * sizeof(float), 1);
    ztFlux *out = new ztFlux(2 * sizeof(float), 1);
    out->setMode(ZTFLUX_EVALUATE_ON_READ, 1);
    ztEngine *e = new ztEngine(ZTENG_SUM);
    e->setIterations(2, 1);
    // The same flux serves as both sources, so each result is twice the input: 1.5 gives 3 and 2.5
    // gives 5.
    e->setSrc(0, in, NULL, 0, 0, 1);
    e->setSrc(1, in, NULL, 0, 0, 1);
    e->setDst(out, NULL, 0, 1);
    float *w = (float *)in->getWritableData();
    w[0] = 1.5f;
    w[1] = 2.5f;
    in->writeComplete(); // marks the sum's destination stale
    // No evaluate() is called: the read itself runs the engine, because the destination flux is in
    // evaluate-on-read mode and was marked stale.
    const float *r = (const float *)out->getCurData();
    EXPECT_EQ(first(r, 2), (std::vector<float>{3, 5}));

    // A destination flux refusing a second write in the frame: no effect.
    out->setMode(ZTFLUX_SINGLE_WRITE, 1);
    w = (float *)in->getWritableData();
    w[0] = 100;
    in->writeComplete();
    // Goes to the engine directly instead of through a read of the flux. If the write were let
    // through, the first value would become 200.
    e->qv_evaluate(-1);
    EXPECT_EQ(first(r, 2), (std::vector<float>{3, 5}));

    // Clearing the sources takes the engine off the input's client list, checked before that flux
    // is destroyed.
    e->setSrc(0, NULL, NULL, 0, 0, 0);
    e->setSrc(1, NULL, NULL, 0, 0, 0);
    EXPECT_EQ(in->getNumClientEngines(), 0);
    in->destroy();
    out->destroy();
}

TEST_F(Engine, SumsReadEachFluxSourceOncePerEvaluation)
{
    // A source flux caught between its write and its completion: every
    // read of it reports the missing readable buffer.
    ztFlux *in = new ztFlux(8 * sizeof(float), 1);
    float *d = zeros(8);
    ztEngine *e = engine(ZTENG_SUM, 8, 1);
    src(e, 0, block({1, 2, 3, 4, 5, 6, 7, 8}), 0, 1);
    e->setSrc(1, in, NULL, 0, 0, 1);
    e->setDst(d, NULL, 0, 1);
    // The write is left open on purpose until after the evaluation, so that each fetch of the
    // flux's data leaves one message that can be counted.
    float *w = (float *)in->getWritableData();
    for (int i = 0; i < 8; i++)
        w[i] = 10.0f;
    zttest::NotifyCapture capture;
    e->evaluate(-1);
    // One message for eight elements shows that the data pointer is fetched once per evaluation
    // and not once per element. The values are used in spite of the message: 1 + 10 = 11.
    int reads = 0;
    for (const zttest::Message &msg : capture.messages())
        reads += msg.text.find("could not find readable buffer") != std::string::npos;
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(first(d, 8), (std::vector<float>{11, 12, 13, 14, 15, 16, 17, 18}));
    in->writeComplete();
    // Detached first, because the engine lives on until TearDown and would otherwise keep a hold
    // on the flux about to be destroyed.
    e->setSrc(1, NULL, NULL, 0, 0, 0);
    in->destroy();
}

// The buffers of fluxes and cycle buffers belong to them: an engine that
// reads one (as source data or as an index list) never frees it, whether
// the engine goes before its owner or after it, and a buffer the owner
// left to the engine goes when the engine lets it go (the address and
// leak checkers tell).
TEST_F(Engine, BuffersOfFluxesAndCycleBuffersStayWithTheirOwners)
{
    // A single buffer per cycle buffer, so the data pointer taken below stays the current one.
    // Asserted, as the rest of the test would mean nothing otherwise.
    ASSERT_EQ(ztCycleBuffer::config(1), 1);
    enum Use { SourceData, SourceIndices, DestinationIndices };
    enum Order { EngineFirst, OwnerFirst, OwnerFirstThenReplaced };
    for (bool cycle : {false, true})
        for (Use use : {SourceData, SourceIndices, DestinationIndices})
            for (Order order : {EngineFirst, OwnerFirst, OwnerFirstThenReplaced}) {
                SCOPED_TRACE(std::string(cycle ? "cycle buffer" : "flux") + ", use " +
                             std::to_string(use) + ", order " + std::to_string(order));
                ztObject *owner;
                void *data;
                if (cycle) {
                    ztCycleBuffer *b = new ztCycleBuffer(16);
                    owner = b;
                    data = b->getCurData();
                } else {
                    ztFlux *f = new ztFlux(16, 1);
                    owner = f;
                    data = f->getCurData();
                }
                owner->ref(); // the application's reference
                if (use == SourceData) {
                    float v[4] = {1, 2, 3, 0};
                    memcpy(data, v, sizeof v);
                } else {
                    // The list {2, 1, 0} reverses three elements. A reversal is its own inverse,
                    // so the same {3, 2, 1} is expected whether it is the source's list or the
                    // destination's.
                    unsigned short v[8] = {2, 1, 0};
                    memcpy(data, v, sizeof v);
                }
                float *d = zeros(3);
                float *plain = block({1, 2, 3});
                // Made without the fixture's helper, since the order in which engine and owner go
                // is what is tested and TearDown would destroy it a second time.
                ztEngine *e = new ztEngine(ZTENG_SUM);
                e->setIterations(3, 1);
                if (use == SourceData)
                    e->setSrc(0, data, NULL, 0, 0, 1);
                else if (use == SourceIndices)
                    e->setSrc(0, plain, (unsigned short *)data, 3, 0, 1);
                else
                    e->setSrc(0, plain, NULL, 0, 0, 1);
                e->setDst(d, use == DestinationIndices ? (unsigned short *)data : NULL, 0, 1);
                std::vector<float> expect =
                    use == SourceData ? std::vector<float>{1, 2, 3} : std::vector<float>{3, 2, 1};
                e->evaluate(-1);
                EXPECT_EQ(first(d, 3), expect);

                if (order == EngineFirst) {
                    // The check that follows reads the first byte of the buffer: 0 for the float
                    // 1.0 and 2 for the index 2, as stored on a little-endian machine. A buffer
                    // freed along with the engine would be caught at this read.
                    e->destroy();
                    // The owner still reads its own buffer.
                    EXPECT_EQ(((unsigned char *)data)[0], use == SourceData ? 0 : 2);
                    EXPECT_EQ(owner->unrefDelete(), 1);
                    continue;
                }
                // The result 1 means that the owner really went: the engine's hold is on the
                // buffer and does not keep the owner alive.
                EXPECT_EQ(owner->unrefDelete(), 1);
                // The engine still reads the buffer it holds.
                memset(d, 0, 3 * sizeof(float));
                e->evaluate(-1);
                EXPECT_EQ(first(d, 3), expect);
                // Setting source and destination anew covers all three uses at once, so the engine
                // drops the orphaned buffer here and not in destroy().
                if (order == OwnerFirstThenReplaced) {
                    e->setSrc(0, plain, NULL, 0, 0, 1);
                    e->setDst(d, NULL, 0, 1);
                }
                e->destroy();
            }
}

// Blocks of other owners: the engine's reference keeps them; replacing a
// source, index list or destination index list lets go of it without
// freeing (the block may be in use elsewhere), and an engine that goes
// while holding the last reference frees it.
int countedGone = 0;

// An object whose end can be counted. It is handed to engines as data or as an index list only for
// its reference count; those engines are never evaluated, so its contents are not read.
class Counted : public ztObject {
public:
    float values[4] = {1, 2, 3, 4};
    ~Counted() override { countedGone++; }
};

TEST_F(Engine, OtherBlocksAreFreedWithTheEngineHoldingThemLast)
{
    enum Use { SourceData, SourceIndices, DestinationIndices };
    for (Use use : {SourceData, SourceIndices, DestinationIndices})
        for (bool replaced : {false, true}) {
            SCOPED_TRACE(std::to_string(use) + (replaced ? ", replaced" : ", engine destroyed"));
            // The counter is global and must start from zero for each combination.
            countedGone = 0;
            Counted *c = new Counted;
            ztEngine *e = new ztEngine(ZTENG_SUM);
            float *plain = zeros(4);
            if (use == SourceData)
                e->setSrc(0, c, NULL, 0, 0, 1);
            else if (use == SourceIndices)
                e->setSrc(0, plain, (unsigned short *)c, 1, 0, 1);
            else
                e->setDst(plain, (unsigned short *)c, 0, 1);
            // A new object has no references, so the one counted here is the engine's own.
            EXPECT_EQ(c->getRef(), 1);
            if (!replaced) {
                e->destroy();
                // The engine held the last reference, so the object is gone and c must not be
                // touched from here on.
                EXPECT_EQ(countedGone, 1);
                continue;
            }
            if (use == SourceData)
                e->setSrc(0, plain, NULL, 0, 0, 1);
            else if (use == SourceIndices)
                e->setSrc(0, plain, NULL, 0, 0, 1);
            else
                e->setDst(plain, NULL, 0, 1);
            // Replacing only drops the reference: the count is 0 but the object still exists. The
            // test then has to delete it itself with checkDelete(), after the engine's end has
            // been shown to leave it alone.
            EXPECT_EQ(countedGone, 0);
            EXPECT_EQ(c->getRef(), 0);
            e->destroy();
            EXPECT_EQ(countedGone, 0);
            EXPECT_EQ(c->checkDelete(), 1);
        }
}

TEST_F(Engine, FlatInterfaceChecksItsObject)
{
    zttest::NotifyCapture capture;
    // With a NULL engine the integer queries return -1, the unsigned mask returns 0, and
    // evaluating simply returns.
    EXPECT_EQ(ztGetEngineNumSrcs(NULL), -1);
    EXPECT_TRUE(capture.has("ztGetEngineNumSrcs() NULL ztEngine*."));
    EXPECT_EQ(ztGetEngineFunction(NULL), -1);
    EXPECT_EQ(ztGetEngineMode(NULL, 0), -1);
    EXPECT_EQ(ztGetEngineMask(NULL), 0u);
    ztEngineEvaluate(NULL, -1);

    ztEngine *e = ztNewEngine(ZTENG_TIME, NULL);
    // Not made by the fixture's helper, so it is added by hand for TearDown to destroy.
    engines.push_back(e);
    EXPECT_TRUE(e->isOfType(ztGetEngineClassType()));
    EXPECT_EQ(ztGetEngineFunction(e), ZTENG_TIME);
    ztEngineIterations(e, 3, 4);
    int n, m;
    ztGetEngineIterations(e, &n, &m);
    // Checks both numbers at once and would show them swapped: 3 and 4 give 34, the other way
    // round 43.
    EXPECT_EQ(n * 10 + m, 34);
    ztVec3 c, got;
    c.set(1, 2, 3);
    float nearDist, farDist;
    ztEngineEvaluationRange(e, &c, 2, 3);
    ztGetEngineEvaluationRange(e, &got, &nearDist, &farDist);
    EXPECT_EQ(got[2], 3);
    EXPECT_EQ(farDist, 3);
}

} // namespace
