// Generic matrix stacks: the precision tags through translations and
// products, the single-precision view after every operation (its own
// float matrix for an SS top, the shared temporary otherwise), copy,
// storage, print and the flat interface's NULL checks.
#include <qv.h>

#include "qv/math/mathprint.h"
#include "qv/runtime/printed.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class GenericMatStack : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }

    // The view is right: it points where the rule says and holds the
    // top's value in single precision.
    static void expectView(const ztGenericMatStack *s)
    {
        const ztGenericMatrix *top = s->getTopGenericMatrix();
        if (top->type == ZTGM_SS)
            EXPECT_EQ(s->getTop(), &top->mat4f);
        else
            EXPECT_EQ(s->getTop(), &ztGenericMatStack::XXXtempMat);
        ztMatrix f;
        top->get4f(f);
        EXPECT_EQ(*s->getTop(), f);
    }
    static ztMatrix4d bigMove()
    {
        ztMatrix4d m;
        m.makeRot(30, 0, 0, 1);
        m.postTrans(m, 6378137.25, -1234567.125, 0.5);
        return m;
    }
};

} // namespace

TEST_F(GenericMatStack, NewStackViewsItsOwnFloatIdentity)
{
    ztGenericMatStack *s = ztNewGMStack(8, NULL);
    EXPECT_STREQ(ztGetGMStackClassType()->getName(), "ztGenericMatStack");
    EXPECT_EQ(ztGenericMatStack::getClassType()->getParent(), ztObject::getClassType());
    EXPECT_EQ(s->getDepth(), 1);
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_SS);
    EXPECT_EQ(s->getTop(), &s->getTopGenericMatrix()->mat4f);
    ztMatrix ident;
    ident.makeIdent();
    EXPECT_EQ(*s->getTop(), ident);
    ztMemory::checkDelete(s);

    ztGenericMatStack *d = new ztGenericMatStack;
    EXPECT_EQ(d->capacity, 64);
    ztMemory::checkDelete(d);
}

TEST_F(GenericMatStack, DoubleThenSingleTranslationAtTheLeftEnd)
{
    ztGenericMatStack *s = new ztGenericMatStack(4);
    s->preTransd(1e7, 0, 0);
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_DS);
    EXPECT_EQ(s->getTop(), &ztGenericMatStack::XXXtempMat);
    ztMatrix4d d;
    s->get4d(d);
    EXPECT_EQ(d.mat[3][0], 10000000.0);
    EXPECT_EQ(d.mat[3][1], 0.0);
    EXPECT_EQ(d.mat[3][3], 1.0);

    // A single translation in front makes the left end single again.
    s->preTransf(1, 0, 0);
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_SS);
    EXPECT_EQ(s->getTop(), &s->getTopGenericMatrix()->mat4f);
    EXPECT_EQ(s->getTop()->mat[3][0], 10000001.0f);

    // DD and SD keep their double right end: DD -> SD, and a double
    // translation on SD makes DD again.
    s->load4d(bigMove());
    s->preTransf(0.5f, 0, 0);
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_SD);
    ztMatrix4d e = bigMove();
    e.preTrans(0.5, 0, 0, e);
    s->get4d(d);
    EXPECT_EQ(d, e);
    expectView(s);
    s->preTransd(0.25, 0, 0);
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_DD);
    expectView(s);
    ztMemory::checkDelete(s);
}

TEST_F(GenericMatStack, ProductsTakeTheTableEntryForTheTwoTags)
{
    ztGenericMatStack *s = new ztGenericMatStack(4);
    ztGenericMatrix ds;
    ds.mat4d = bigMove();
    ds.mat4d.invertOrthoN(ds.mat4d);
    ds.type = ZTGM_DS;

    // SD top x DS operand: computed in double, narrowed, tag SS.
    ztGenericMatrix sd;
    sd.mat4d = bigMove();
    sd.type = ZTGM_SD;
    s->load(sd);
    s->postMult(ds);
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_SS);
    ztMatrix4d exact;
    exact.mult(bigMove(), ds.mat4d);
    ztMatrix narrowed;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            narrowed.mat[i][j] = (float)exact.mat[i][j];
    EXPECT_EQ(*s->getTop(), narrowed);
    expectView(s);

    // SS top x DD operand: SD.
    s->reset();
    s->postMult4d(bigMove());
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_SD);
    expectView(s);

    // pre: the operand is the left end. DD x SS top is DS.
    s->load4f(narrowed);
    s->preMult4d(bigMove());
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_DS);
    ztMatrix4d want, wide;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            wide.mat[i][j] = narrowed.mat[i][j];
    want.mult(bigMove(), wide);
    ztMatrix4d got;
    s->get4d(got);
    EXPECT_EQ(got, want);

    // Single operands on a single top stay single.
    s->load4f(narrowed);
    s->preMult4f(narrowed);
    s->postMult4f(narrowed);
    ztMatrix f3;
    f3.mult(narrowed, narrowed);
    f3.postMult(narrowed);
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_SS);
    EXPECT_EQ(*s->getTop(), f3);

    // The top times itself.
    s->load(sd);
    s->postMult(*s->getTopGenericMatrix());
    exact.mult(sd.mat4d, sd.mat4d);
    s->get4d(got);
    EXPECT_EQ(got, exact);
    ztMemory::checkDelete(s);
}

TEST_F(GenericMatStack, BadTagsAreCaughtBeforeTheTable)
{
    ztGenericMatStack *s = new ztGenericMatStack(4);
    ztGenericMatrix bad;
    bad.mat4d = bigMove();
    bad.type = 6;
    zttest::NotifyCapture capture;
    s->load(bad);
    s->postMult(bad);
    s->preMult(bad);
    EXPECT_EQ(capture.count(ZT_NFY_FATAL), 3u);
    EXPECT_TRUE(capture.contains("ztGenericMatrix"));
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_SS);
    ztMatrix ident;
    ident.makeIdent();
    EXPECT_EQ(*s->getTop(), ident);

    // A bad tag written into the top by hand is caught at the next product.
    capture.clear();
    s->getTopGenericMatrix()->type = -3;
    s->postMult4f(ident);
    EXPECT_EQ(capture.count(ZT_NFY_FATAL), 1u);
    ztMemory::checkDelete(s);
}

TEST_F(GenericMatStack, ViewFollowsPushPopAndIsSharedBetweenStacks)
{
    ztGenericMatStack *a = new ztGenericMatStack(4), *b = new ztGenericMatStack(4);
    ztMatrix4d m = bigMove(), n;
    n.makeTrans(-1e8, 2, 3);
    EXPECT_EQ(a->push(), 1);
    a->load4d(m);
    expectView(a);
    b->load4d(n);
    // One temporary for all: a's view now shows b's top.
    EXPECT_EQ(a->getTop(), b->getTop());
    EXPECT_EQ(a->getTop()->mat[3][0], -1e8f);
    // Touching a brings its own value back.
    a->_fix_2_2_compatibility_sp();
    EXPECT_EQ(a->getTop()->mat[3][0], (float)m.mat[3][0]);

    // Pop moves the view back to the float entry below.
    EXPECT_EQ(a->pop(), 1);
    EXPECT_EQ(a->getTop(), &a->entries[0].mat4f);
    // Push copies both matrices and the tag.
    b->push();
    EXPECT_EQ(b->getTopGenericMatrix()->type, ZTGM_DD);
    EXPECT_EQ(b->entries[1].mat4d, n);
    expectView(b);

    // Full and empty, with the generic texts; the empty pop resets to SS.
    zttest::NotifyCapture capture;
    EXPECT_EQ(b->push(), 1);
    EXPECT_EQ(b->push(), 0);
    EXPECT_TRUE(capture.has("ztGenericMatStack::push() - Matrix stack full"));
    while (b->getDepth() > 1)
        b->pop();
    EXPECT_EQ(b->pop(), 0);
    EXPECT_TRUE(capture.has("ztGenericMatStack::pop() - Matrix stack empty"));
    EXPECT_EQ(b->getTopGenericMatrix()->type, ZTGM_SS);
    expectView(b);
    ztMemory::checkDelete(a);
    ztMemory::checkDelete(b);
}

TEST_F(GenericMatStack, CopyKeepsTagsAndFixesTheViewOnEveryPath)
{
    ztGenericMatStack *src = new ztGenericMatStack(6), *dst = new ztGenericMatStack(6),
                      *small = new ztGenericMatStack(3);
    src->push();
    src->load4d(bigMove());
    EXPECT_EQ(dst->copy(src), 1);
    EXPECT_EQ(dst->getDepth(), 2);
    EXPECT_EQ(dst->getTopGenericMatrix(), &dst->entries[1]);
    EXPECT_EQ(dst->entries[1].type, ZTGM_DD);
    EXPECT_EQ(dst->entries[1].mat4d, bigMove());
    expectView(dst);

    zttest::NotifyCapture capture;
    // small's own top is SS; an unrelated double view must not stay.
    ztMatrix4d other;
    other.makeTrans(1, 2, 3);
    src->load4d(other);
    EXPECT_EQ(small->copy(src), 0);
    EXPECT_TRUE(capture.has(
        "ztGenericMatStack::copy() Destination ztGenericMatStack is not big enough"));
    EXPECT_EQ(small->getDepth(), 1);
    expectView(small);

    dst->load4d(other);
    {
        ztList *list = new ztList;
        ztGenericMatStack::XXXtempMat.makeIdent(); // stale view contents
        EXPECT_EQ(dst->copy(list), 0);
        expectView(dst); // refreshed although nothing was copied
        ztMemory::checkDelete(list);
    }
    EXPECT_NE(dst->compare(src), 0);
    EXPECT_EQ(dst->compare(dst), 0);
    for (ztGenericMatStack *s : {src, dst, small})
        ztMemory::checkDelete(s);
}

TEST_F(GenericMatStack, CallerStorageSizedBySizeofAndPlacement)
{
    // Storage for n entries is n * sizeof(ztGenericMatrix), whatever that
    // is on this machine.
    EXPECT_EQ(ztGenericMatStack::getStackSize(256), 256 * sizeof(ztGenericMatrix));
    std::vector<unsigned char> storage(ztGenericMatStack::getStackSize(3));
    alignas(16) unsigned char memory[sizeof(ztGenericMatStack)];
    ztGenericMatStack *s = ::new (memory) ztGenericMatStack(memory);
    EXPECT_EQ(s->getTop(), nullptr);
    EXPECT_EQ(s->getTopGenericMatrix(), nullptr);
    s->preTransd(1, 2, 3); // nothing to change yet
    s->setStack(storage.data(), 3);
    EXPECT_EQ((void *)s->entries, (void *)storage.data());
    expectView(s);
    EXPECT_EQ(s->push(), 1);
    s->preTransd(1e9, 0, 0);
    EXPECT_EQ((unsigned char *)s->getTopGenericMatrix(), storage.data() + sizeof(ztGenericMatrix));
    {
        zttest::NotifyCapture capture;
        EXPECT_EQ(s->push(), 0);
    }
    // Storage the stack made itself is freed when caller storage replaces
    // it (the leak checker watches), and the caller's is never freed.
    ztGenericMatStack *own = new ztGenericMatStack(5);
    own->setStack(storage.data(), 3);
    EXPECT_EQ(own->getTop(), &own->entries[0].mat4f);
    ztMemory::checkDelete(own);
    s->~ztGenericMatStack();
}

TEST_F(GenericMatStack, PrintsEveryEntryWithItsTag)
{
    ztGenericMatStack *s = new ztGenericMatStack(4);
    s->push();
    s->load4d(bigMove());
    std::string out = zttest::printed([&](FILE *f) { EXPECT_EQ(s->print(0, 0, "", f), 1); });
    char header[96];
    snprintf(header, sizeof header, "ztGenericMatStack: %p 2 mats of 4 depth\n0:\n", (void *)s);
    EXPECT_EQ(out.rfind(header, 0), 0u) << out;
    EXPECT_NE(out.find("ztGenericMatrix type SS"), std::string::npos);
    EXPECT_NE(out.find("1:\nztGenericMatrix type DD"), std::string::npos) << out;
    EXPECT_NE(out.find("6378137.25"), std::string::npos) << out;
    ztMemory::checkDelete(s);
}

TEST_F(GenericMatStack, FlatInterfaceForwardsAndChecksTheStack)
{
    ztGenericMatStack *s = ztNewGMStack(4, NULL);
    ztMatrix4d m = bigMove();
    ztMatrix f;
    f.makeScale(2, 2, 2);
    ztGenericMatrix g;
    ztLoad4dGMStack(s, &m);
    EXPECT_EQ(ztPushGMStack(s), 1);
    ztPreTransdGMStack(s, 1, 0, 0);
    ztPostMult4fGMStack(s, &f);
    ztGetGMStack(s, &g);
    ztMatrix4d e = m, wide;
    e.preTrans(1, 0, 0, e);
    wide.makeScale(2, 2, 2);
    e.postMult(wide);
    EXPECT_EQ(g.type, ZTGM_DS);
    EXPECT_EQ(g.mat4d, e);
    EXPECT_EQ(ztGetGMStackTop(s), s->getTop());
    EXPECT_EQ(ztGetGMStackTopGenericMatrix(s), s->getTopGenericMatrix());
    EXPECT_EQ(ztGetGMStackDepth(s), 2);
    ztMatrix4d d;
    ztGetGMStack4d(s, &d);
    EXPECT_EQ(d, e);
    ztPreTransfGMStack(s, 1, 0, 0);
    EXPECT_EQ(s->getTopGenericMatrix()->type, ZTGM_SS);
    EXPECT_EQ(ztPopGMStack(s), 1);
    ztResetGMStack(s);
    EXPECT_EQ(ztGetGMStackDepth(s), 1);

    zttest::NotifyCapture capture;
    struct {
        const char *name;
        std::function<long()> call;
        long neutral;
    } nulls[] = {
        {"ztGetGMStack", [&] { ztGetGMStack(NULL, &g); return 0L; }, 0},
        {"ztGetGMStackTopGenericMatrix",
         [] { return (long)(intptr_t)ztGetGMStackTopGenericMatrix(NULL); }, 0},
        {"ztGetGMStack4f", [&] { ztGetGMStack4f(NULL, &f); return 0L; }, 0},
        {"ztGetGMStack4d", [&] { ztGetGMStack4d(NULL, &d); return 0L; }, 0},
        {"ztGetGMStackTop", [] { return (long)(intptr_t)ztGetGMStackTop(NULL); }, 0},
        {"ztGetGMStackDepth", [] { return (long)ztGetGMStackDepth(NULL); }, -1},
        {"ztResetGMStack", [] { ztResetGMStack(NULL); return 0L; }, 0},
        {"ztPushGMStack", [] { return (long)ztPushGMStack(NULL); }, 0},
        {"ztPopGMStack", [] { return (long)ztPopGMStack(NULL); }, 0},
        {"ztLoadGMStack", [&] { ztLoadGMStack(NULL, &g); return 0L; }, 0},
        {"ztPreMultGMStack", [&] { ztPreMultGMStack(NULL, &g); return 0L; }, 0},
        {"ztPostMultGMStack", [&] { ztPostMultGMStack(NULL, &g); return 0L; }, 0},
        {"ztLoad4fGMStack", [&] { ztLoad4fGMStack(NULL, &f); return 0L; }, 0},
        {"ztPreMult4fGMStack", [&] { ztPreMult4fGMStack(NULL, &f); return 0L; }, 0},
        {"ztPostMult4fGMStack", [&] { ztPostMult4fGMStack(NULL, &f); return 0L; }, 0},
        {"ztLoad4dGMStack", [&] { ztLoad4dGMStack(NULL, &d); return 0L; }, 0},
        {"ztPreMult4dGMStack", [&] { ztPreMult4dGMStack(NULL, &d); return 0L; }, 0},
        {"ztPostMult4dGMStack", [&] { ztPostMult4dGMStack(NULL, &d); return 0L; }, 0},
        {"ztPreTransfGMStack", [] { ztPreTransfGMStack(NULL, 1, 2, 3); return 0L; }, 0},
        {"ztPreTransdGMStack", [] { ztPreTransdGMStack(NULL, 1, 2, 3); return 0L; }, 0},
    };
    for (const auto &c : nulls) {
        capture.clear();
        EXPECT_EQ(c.call(), c.neutral) << c.name;
        EXPECT_TRUE(capture.has(std::string(c.name) + "() NULL ztGenericMatStack*.")) << c.name;
    }
    ztMemory::checkDelete(s);
}
