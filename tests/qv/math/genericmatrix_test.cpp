// Generic matrices: every entry of the product table against products
// formed independently in the precision the pair of tags calls for, the
// array transforms with their precision notices, and the print.
#include <qv.h>

#include "qv/math/mathprint.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// T is the precision of the running sum, M the matrix type. The terms are added from k = 0 to 3
// because rounding depends on the order, and the results are compared exactly.
template <class T, class M> M product(const M &a, const M &b)
{
    M r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            T sum = a.mat[i][0] * b.mat[0][j];
            for (int k = 1; k < 4; k++)
                sum += a.mat[i][k] * b.mat[k][j];
            r.mat[i][j] = sum;
        }
    return r;
}

// Rounds each entry once. Applied to a finished double product it gives other floats than
// multiplying operands that were narrowed first, and the tests depend on that difference.
ztMatrix narrowed(const ztMatrix4d &d)
{
    ztMatrix f;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            f.mat[i][j] = (float)d.mat[i][j];
    return f;
}

ztMatrix4d widened(const ztMatrix &f)
{
    ztMatrix4d d;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            d.mat[i][j] = f.mat[i][j];
    return d;
}

// Operands whose float and double matrices are different transforms, with
// translations large enough that single and double products differ.
ztGenericMatrix operand(double degrees, double tx, double scale)
{
    // The two matrices disagree on purpose, so a routine that reads the one its tag doesn't select
    // gives a visibly wrong result.
    ztGenericMatrix g;
    g.mat4f.makeRot((float)-degrees, 1, 0, 0);
    g.mat4f.postTrans(g.mat4f, 3, 4, 5);
    g.mat4d.makeRot(degrees, 1, 2, 3);
    g.mat4d.postScale(g.mat4d, scale, 1, 1);
    g.mat4d.postTrans(g.mat4d, tx, -tx / 3, 0.1);
    g.mat4d.mat[0][3] = 0.25; // projective: no affine short cut
    // A placeholder: callers set the tag they want to test.
    g.type = 0;
    return g;
}

std::string printed(const ztGenericMatrix *gm, const char *prefix, int *answer)
{
    FILE *f = tmpfile();
    *answer = ztGenericMatrixPrint(gm, 0, 0, prefix, f);
    std::string s;
    rewind(f);
    // The character is held in an int, so that EOF stays distinct from every byte value.
    for (int c; (c = fgetc(f)) != EOF;)
        s += (char)c;
    fclose(f);
    return s;
}

} // namespace

// The tag's bit 2 comes from the left operand and bit 1 from the right. SD times DS is entry 6:
// its result is tagged SS, yet it is multiplied in double and rounded at the end.
TEST(GenericMatrix, EveryProductOfTheTableWithItsRounding)
{
    // Whether each pair (left tag x 4 + right tag) multiplies in double.
    const bool inDouble[16] = {false, true, false, true, false, true, true, true,
                               true,  true, true,  true, true,  true, true, true};
    // A float can't hold 12345678.9, since floats of that size are 1 apart. Narrowing the operand
    // therefore already changes it before any multiplication.
    const ztGenericMatrix left0 = operand(33, 12345678.9, 1.0000001);
    const ztGenericMatrix right0 = operand(-71, -7654321.3, 0.3333333);

    // The fixture is strong enough: single and double products differ.
    ASSERT_NE(narrowed(product<double>(left0.mat4d, right0.mat4d)),
              product<float>(narrowed(left0.mat4d), narrowed(right0.mat4d)));

    for (int lt = 0; lt < 4; lt++)
        for (int rt = 0; rt < 4; rt++) {
            int index = lt * 4 + rt;
            ztGenericMatrix left = left0, right = right0;
            left.type = lt;
            right.type = rt;
            int type = (lt & 2) | (rt & 1);
            ztMatrix expect4f;
            ztMatrix4d expect4d;
            if (inDouble[index]) {
                // Tag 0 selects the float matrix and the other tags the double one. Widening is
                // exact, so it adds no rounding of its own.
                ztMatrix4d l = lt ? left.mat4d : widened(left.mat4f);
                ztMatrix4d r = rt ? right.mat4d : widened(right.mat4f);
                expect4d = product<double>(l, r);
                expect4f = narrowed(expect4d);
            } else {
                // Here the rounding comes before the product, while the double branch rounds after
                // it.
                ztMatrix l = lt ? narrowed(left.mat4d) : left.mat4f;
                ztMatrix r = rt ? narrowed(right.mat4d) : right.mat4f;
                expect4f = product<float>(l, r);
            }

            // Into a separate result, and into either operand.
            ztGenericMatrix results[3] = {operand(5, 1, 1), left, right};
            // For k = 1 the left operand is the result itself, and for k = 2 the right one is. An
            // entry that wrote its result while still reading the operands would fail there.
            const ztGenericMatrix *ls[3] = {&left, &results[1], &left};
            const ztGenericMatrix *rs[3] = {&right, &right, &results[2]};
            for (int k = 0; k < 3; k++) {
                ztGenericMatrix::multFuncs[index](&results[k], lt, ls[k], rt, rs[k]);
                SCOPED_TRACE(testing::Message() << "entry " << index << ", result " << k);
                EXPECT_EQ(results[k].type, type);
                // Only the matrix that the result's tag selects is compared, as the other one
                // carries no promise.
                if (type == ZTGM_SS)
                    EXPECT_EQ(results[k].mat4f, expect4f);
                else
                    EXPECT_EQ(results[k].mat4d, expect4d);
            }
        }
}

TEST(GenericMatrix, CheckedProductRefusesABadTag)
{
    ztGenericMatrix a = operand(10, 1, 1), b = operand(20, 2, 1), r = operand(30, 3, 1);
    const ztGenericMatrix before = r;
    // With the default handler the failure ends the process.
    EXPECT_EXIT(ztGenericMatrix::mult(&r, 9, &a, 0, &b), testing::ExitedWithCode(255),
                "Assertion failed");
    {
        // While the capture is in place a failed assertion comes back to the caller, so the return
        // value and the untouched result can be checked.
        zttest::NotifyCapture capture;
        EXPECT_EQ(ztGenericMatrix::mult(&r, 4, &a, ZTGM_SS, &b), 0);
        EXPECT_EQ(ztGenericMatrix::mult(&r, ZTGM_DD, &a, -1, &b), 0);
        ASSERT_EQ(capture.messages().size(), 2u);
        EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_FATAL);
        EXPECT_TRUE(capture.contains("Assertion failed"));
        EXPECT_TRUE(capture.contains("ztGenericMatrix"));
    }
    // Compares tag and both matrices at once: a refused product must not have written any of them.
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);

    EXPECT_EQ(ztGenericMatrix::mult(&r, ZTGM_SD, &a, ZTGM_DS, &b), 1);
    EXPECT_EQ(r.type, ZTGM_SS);
}

TEST(GenericMatrix, GetInEitherPrecision)
{
    // Floats near ten million are 1 apart, so narrowing drops the 0.3 and a mix-up of the two
    // precisions is seen.
    ztGenericMatrix g = operand(40, 1e7 + 0.3, 1);
    ztMatrix f;
    ztMatrix4d d;
    g.type = ZTGM_SS;
    g.get4f(f);
    g.get4d(d);
    EXPECT_EQ(f, g.mat4f);
    EXPECT_EQ(d, widened(g.mat4f));
    for (ztMatrixType t : {ZTGM_SD, ZTGM_DS, ZTGM_DD}) {
        g.type = t;
        g.get4f(f);
        g.get4d(d);
        EXPECT_EQ(f, narrowed(g.mat4d));
        EXPECT_EQ(d, g.mat4d);
    }
}

TEST(GenericMatrix, TransformsArraysInSinglePrecision)
{
    ztGenericMatrix g = operand(25, 100, 2);
    // The double matrix is rounded to float once, before any vector is transformed. The expected
    // values depend on that order.
    ztMatrix single = narrowed(g.mat4d);
    const ztVec3 src[3] = {{1, 2, 3}, {-4, 0.5f, 2}, {0, 0, 0}};
    const ztVec4 src4[2] = {{1, 2, 3, 1}, {0, -1, 2, 0.5f}};

    struct Case {
        ztMatrixType type;
        const char *notice; // NULL: none
    };
    // The notice goes with the second letter of the tag: SD and DD give one, DS doesn't, although
    // it too is narrowed from the double matrix.
    const Case cases[] = {
        {ZTGM_SS, nullptr},
        {ZTGM_DS, nullptr},
        {ZTGM_SD, "xformPts: transforming 3 ztVec3s by a SD matrix, losing precision"},
        {ZTGM_DD, "xformPts: transforming 3 ztVec3s by a DD matrix, losing precision"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ztGenericMatrix::typeName(c.type));
        g.type = c.type;
        const ztMatrix &m = c.type == ZTGM_SS ? g.mat4f : single;
        // The notices are issued at debug level, so the capture is asked to take messages down to
        // that level.
        zttest::NotifyCapture capture(ZT_NFY_DEBUG);
        // A copy of the source, because the first call below reads and writes the same array and
        // src is still needed for the expected values.
        ztVec3 pts[3] = {src[0], src[1], src[2]}, vecs[3], full[3];
        ztVec4 v4[2];
        xformPts(3, pts, pts, g); // in place
        xformVecs(3, vecs, src, g);
        fullXformPts(3, full, src, g);
        xform(2, v4, src4, g);
        for (int i = 0; i < 3; i++) {
            ztVec3 e;
            e.xformPt(src[i], m);
            EXPECT_EQ(pts[i], e) << i;
            e.xformVec(src[i], m);
            EXPECT_EQ(vecs[i], e) << i;
            e.fullXformPt(src[i], m);
            EXPECT_EQ(full[i], e) << i;
        }
        for (int i = 0; i < 2; i++) {
            ztVec4 e;
            e.xform(src4[i], m);
            EXPECT_EQ(v4[i], e) << i;
        }
        if (c.notice) {
            // Four calls make four notices: one for an array, however many vectors it holds.
            EXPECT_EQ(capture.messages().size(), 4u);
            EXPECT_TRUE(capture.has(c.notice));
            EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_DEBUG);
            EXPECT_TRUE(capture.contains("xformVecs: transforming 3 ztVec3s"));
            EXPECT_TRUE(capture.contains("fullXformPts: transforming 3 ztVec3s"));
            EXPECT_TRUE(capture.contains("xform: transforming 2 ztVec4s"));
        } else {
            EXPECT_TRUE(capture.messages().empty());
        }
    }

    // Nothing for an empty or negative count; a bad tag is an assertion
    // and leaves the destination alone.
    zttest::NotifyCapture capture(ZT_NFY_DEBUG);
    ztVec3 dst[1] = {{7, 7, 7}};
    // DD is a tag that gives a notice for a real array, so silence for counts of 0 and -2 shows
    // that the calls stop before that.
    g.type = ZTGM_DD;
    xformPts(0, dst, src, g);
    xformVecs(-2, dst, src, g);
    EXPECT_TRUE(capture.messages().empty());
    g.type = 5;
    xformPts(1, dst, src, g);
    EXPECT_EQ(dst[0], ztVec3(7, 7, 7));
    EXPECT_TRUE(capture.contains("Assertion failed"));
}

TEST(GenericMatrix, PrintsTagThenTheMatrixItSelects)
{
    ztGenericMatrix g = operand(10, 5, 1);
    int answer = 0;
    char addr[32];
    // The address is formatted with the same %p as the expected text needs, since its form differs
    // between platforms.
    snprintf(addr, sizeof addr, "%p", (void *)&g);

    g.type = ZTGM_SS;
    std::string s = printed(&g, "> ", &answer);
    EXPECT_EQ(answer, 1);
    // The prefix has to stand before the tag line and again before the matrix that follows.
    EXPECT_EQ(s.rfind(std::string("> ztGenericMatrix type SS: ") + addr + "\n> ztMatrix:", 0), 0u)
        << s;

    g.type = ZTGM_DS;
    // A null prefix is accepted and prints as nothing.
    s = printed(&g, nullptr, &answer);
    EXPECT_EQ(s.rfind(std::string("ztGenericMatrix type DS: ") + addr + "\nztMatrix4d:", 0), 0u)
        << s;

    // An unknown tag still prints, with the double matrix.
    g.type = 7;
    s = printed(&g, "", &answer);
    EXPECT_EQ(s.rfind("ztGenericMatrix type (BAD TYPE!): ", 0), 0u) << s;
    EXPECT_NE(s.find("ztMatrix4d:"), std::string::npos);

    zttest::NotifyCapture capture;
    s = printed(nullptr, "", &answer);
    // A null matrix gives -1, and the empty text shows that nothing reached the file before the
    // refusal.
    EXPECT_EQ(answer, -1);
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(capture.has("ztGenericMatrixPrint() NULL ztGenericMatrix*."));
}
