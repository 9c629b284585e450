// Texture loads without drawing: the value, mode and attribute selectors
// (fields, dirty bits, bad selectors), copy, the compare order and print.
#include <ztTexLoad.h>
#include <qvInit.h>

#include "support/notifycapture.h"
#include "tilegrid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using zttest::NotifyCapture;

namespace {

// Builds the text of an expected notice, which holds the load's address and so can't be a fixed
// string. The format must take an int and then a pointer, in that order; text past 127 characters
// is cut off.
std::string withLoad(const char *format, int which, const ztTexLoad *load)
{
    char text[128];
    snprintf(text, sizeof text, format, which, (const void *)load);
    return text;
}

// The steps share one load and depend on their order: the values stored by the selector loop are
// still there when the load is copied, compared and printed.
TEST(TexLoad, SelectorsCopyCompareAndPrint)
{
    qvInit();
    ztTexLoad *a = new ztTexLoad;
    const int modes[][2] = {{ZTTLOAD_SOURCE_TYPE, 1}, {ZTTLOAD_DEST_TYPE, 0},
                            {ZTTLOAD_MODE2, 1},       {ZTTLOAD_REF_MODE, 1},
                            {ZTTLOAD_MODE4, 1}};
    for (const auto &m : modes)
        EXPECT_EQ(a->getMode(m[0]), m[1]) << m[0];
    EXPECT_EQ(a->getDirty(), 0xffff);

    // Each value lands in its field, truncated, with its dirty bit.
    int s, t, r;
    // Each getter fills all three of s, t and r, so the lambda picks the one its selector stands
    // for. A level shares its dirty bit with the origin on its side.
    const struct {
        int which, bit;
        std::function<int()> field;
    } vals[] = {
        {ZTTLOAD_SRC_S, 0x8, [&] { a->getSrcOrg(&s, &t, &r); return s; }},
        {ZTTLOAD_SRC_T, 0x8, [&] { a->getSrcOrg(&s, &t, &r); return t; }},
        {ZTTLOAD_SRC_R, 0x8, [&] { a->getSrcOrg(&s, &t, &r); return r; }},
        {ZTTLOAD_DST_S, 0x10, [&] { a->getDstOrg(&s, &t, &r); return s; }},
        {ZTTLOAD_DST_T, 0x10, [&] { a->getDstOrg(&s, &t, &r); return t; }},
        {ZTTLOAD_DST_R, 0x10, [&] { a->getDstOrg(&s, &t, &r); return r; }},
        {ZTTLOAD_SIZE_S, 0x20, [&] { a->getSize(&s, &t, &r); return s; }},
        {ZTTLOAD_SIZE_T, 0x20, [&] { a->getSize(&s, &t, &r); return t; }},
        {ZTTLOAD_SIZE_R, 0x20, [&] { a->getSize(&s, &t, &r); return r; }},
        {ZTTLOAD_DST_LEVEL, 0x10, [&] { return a->getDstLevel(); }},
        {ZTTLOAD_SRC_LEVEL, 0x8, [&] { return a->getSrcLevel(); }},
    };
    for (const auto &v : vals) {
        // Without this the mask would still hold bits from earlier steps, and the exact comparison
        // below would fail.
        a->getStatus(); // cleans
        // Each selector gets its own number, so a value landing in the wrong field shows. Selector
        // 10 stores 103.9 and must read back 103, where rounding would give 104.
        a->setVal(v.which, v.which * 10 + 3.9f);
        EXPECT_EQ(v.field(), v.which * 10 + 3) << v.which;
        EXPECT_EQ(a->getVal(v.which), (float)(v.which * 10 + 3)) << v.which;
        EXPECT_EQ(a->getDirty(), v.bit) << v.which;
    }

    // Bad selectors: Debug notices, neutral answers.
    NotifyCapture cap(ZT_NFY_DEBUG);
    // The value passed is not null, so the null answer below shows that nothing was stored for
    // this selector.
    a->setAttr(2, a);
    EXPECT_EQ(a->getAttr(2), nullptr);
    EXPECT_TRUE(cap.has(withLoad("Invalid Texload Attr (0x%x) on %p", 2, a)));
    a->setMode(5, 1);
    EXPECT_EQ(a->getMode(5), -1);
    EXPECT_TRUE(cap.has(withLoad("Invalid Texload Mode (%d) on %p", 5, a)));
    a->setVal(11, 1.0f);
    EXPECT_EQ(a->getVal(11), -1.0f);
    EXPECT_TRUE(cap.has(withLoad("Invalid Texload Val (%d) on %p", 11, a)));
    // Three bad selectors, each set once and read once, give six notices.
    EXPECT_EQ(cap.count(ZT_NFY_DEBUG), 6u);

    // A copy takes every field, the dirty mask included, and compares
    // equal.
    int src, dst;
    a->setAttr(ZTTLOAD_SOURCE, &src);
    a->setAttr(ZTTLOAD_DEST, &dst);
    a->setFrame(7);
    a->setMode(ZTTLOAD_MODE4, 3);
    a->setDirty(0x400);
    ztTexLoad *b = new ztTexLoad;
    EXPECT_EQ(b->copy(a), 1);
    EXPECT_EQ(a->compare(b), 0);
    EXPECT_EQ(b->getDirty(), a->getDirty());
    EXPECT_EQ(b->getSrc(), (void *)&src);
    EXPECT_EQ(b->getFrame(), 7);

    // The compare order: each field alone orders the loads.
    using Field = std::function<void(ztTexLoad *, int)>;
    // The returned function keeps its own copy of the selector, since the parameter is gone by the
    // time the table is used.
    auto val = [](int w) -> Field {
        return [w](ztTexLoad *l, int d) { l->setVal(w, l->getVal(w) + d); };
    };
    auto mode = [](int m) -> Field {
        return [m](ztTexLoad *l, int d) { l->setMode(m, l->getMode(m) + d); };
    };
    const Field fields[] = {
        val(ZTTLOAD_SRC_S),
        val(ZTTLOAD_SRC_R),
        val(ZTTLOAD_SRC_LEVEL),
        val(ZTTLOAD_DST_T),
        val(ZTTLOAD_DST_LEVEL),
        mode(ZTTLOAD_SOURCE_TYPE),
        mode(ZTTLOAD_DEST_TYPE),
        val(ZTTLOAD_SIZE_T),
        [](ztTexLoad *l, int d) { l->setFrame(l->getFrame() + d); },
        mode(ZTTLOAD_MODE2),
        mode(ZTTLOAD_MODE4),
        [](ztTexLoad *l, int d) { l->setSrc((char *)l->getSrc() + d); },
        [](ztTexLoad *l, int d) { l->setDst((char *)l->getDst() + d); },
        mode(ZTTLOAD_REF_MODE),
    };
    int i = 0;
    for (const auto &f : fields) {
        // Raising one field of b by one must make a the lesser from both sides.
        f(b, 1);
        EXPECT_EQ(a->compare(b), -1) << "field " << i;
        EXPECT_EQ(b->compare(a), 1) << "field " << i;
        // Puts the field back so that the next one starts from equal loads; otherwise an earlier
        // difference could decide the order.
        f(b, -1);
        EXPECT_EQ(a->compare(b), 0) << "field " << i;
        i++;
    }

    // The loop above changed b alone, so a still has its stored values.
    const std::string out = tiletest::printed(a, "> ");
    char want[512];
    // The numbers follow from selector times 10 plus 3: selectors 0 to 2 give srcOrg (3,13,23),
    // and 9 gives dstLevel 93.
    snprintf(want, sizeof want,
             "> ztTexLoad: %p\n> ztTexLoad: completed = 0 (0)\n> ztTexLoad: load frame = 7\n"
             "> ztTexLoad: source = %p, sourceLevel = 103\n"
             "> ztTexLoad: dst = %p, dstLevel = 93\n> ztTexLoad: size = (63,73,83)\n"
             "> ztTexLoad: srcOrg = (3,13,23)\n> ztTexLoad: dstOrg = (33,43,53)\n",
             (void *)a, (void *)&src, (void *)&dst);
    EXPECT_EQ(out, want);
    delete a;
    delete b;
}

} // namespace
