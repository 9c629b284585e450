// The channel object: a new channel's defaults and the refused
// selectors, channel data, callbacks, scene references, the stress
// filter, what share-group members receive from the setters, buffer
// copies with the updates that keep them in step, the draw copy, and
// destruction of copies that share storage.
#include <zt.h>

#include "support/notifycapture.h"
#include "zt/runtime/updatables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

ztChannel *newChan()
{
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    EXPECT_NE(chan, nullptr);
    return chan;
}

// a and b as members of one share group.
void group(ztChannel *a, ztChannel *b)
{
    a->zt_getShareGroup().append(b);
    b->zt_getShareGroup().append(a);
}

void appCallback(ztChannel *, void *) {}
void drawCallback(ztChannel *, void *) {}

} // namespace

// A new channel's defaults, and the calls that refuse a bad selector:
// each warns once and answers its neutral value.
TEST(Channel, DefaultsAndRefusedSelectors)
{
    zttest::configure();
    EXPECT_EQ(ztNewChan(NULL), nullptr); // a channel needs a pipe
    ztChannel *chan = newChan();
    ztPipe *pipe = ztGetPipe(0);
    EXPECT_TRUE(chan->isExactType(ztChannel::getClassType()));
    EXPECT_STREQ(ztChannel::getClassType()->getName(), "ztChannel");
    EXPECT_EQ(chan->nb_getPipe(), pipe);
    EXPECT_EQ(pipe->nb_getNumChans(), 1);
    EXPECT_EQ(pipe->nb_getChan(0), chan);
    EXPECT_EQ(_ztAppBuffer->needsUpdateList.search(chan->zt_getztId()) >= 0, true);

    float l, r, b, t, frac, low, high, scale, max, n, f, fh, fv;
    chan->nb_getViewport(&l, &r, &b, &t);
    chan->nb_getStressFilter(&frac, &low, &high, &scale, &max);
    chan->nb_getNearFar(&n, &f);
    chan->nb_getFOV(&fh, &fv);
    struct {
        const char *what;
        double got, want;
    } rows[] = {
        {"share", (double)chan->nb_getShare(), 0x3875F7},
        {"auto aspect", (double)chan->nb_getAutoAspect(), ZTCHAN_AUTO_ASPECT_HORIZONTAL},
        {"viewport left", l, 0}, {"viewport right", r, 1},
        {"viewport bottom", b, 0}, {"viewport top", t, 1},
        {"horizontal fov", fh, 45}, {"vertical fov", fv, 45}, // square until a window is known
        {"near", n, 1}, {"far", f, 1000},
        {"frustum type", (double)chan->nb_getFrustType(), ZTFRUST_SYMMETRIC},
        {"pixel scale", chan->nb_getPixScale(), -1},
        {"min pixel scale", chan->nb_getMinPixScale(), 0},
        {"max pixel scale", chan->nb_getMaxPixScale(), -1},
        {"projection mode", (double)chan->nb_getProjMode(), 0},
        {"stress", chan->nb_getStress(), 1}, {"load", chan->nb_getLoad(), 0},
        {"stress frac", frac, 1.0}, {"stress low", low, 0.6f}, {"stress high", high, 0.8f},
        {"stress scale", scale, 0}, {"stress max", max, 100},
        {"APP mode", (double)chan->nb_getTravMode(ZTTRAV_APP), 1},
        {"CULL mode", (double)chan->nb_getTravMode(ZTTRAV_CULL), 7},
        {"DRAW mode", (double)chan->nb_getTravMode(ZTTRAV_DRAW), 1},
        {"LPOINT mode", (double)chan->nb_getTravMode(ZTTRAV_LPOINT), 1},
        {"MULTIPASS mode", (double)chan->nb_getTravMode(ZTTRAV_MULTIPASS), 0},
        {"APP mask", (double)chan->nb_getTravMask(ZTTRAV_APP), 0xffffffffu},
        {"LPOINT mask", (double)chan->nb_getTravMask(ZTTRAV_LPOINT), 0xffffffffu},
        {"pipe window index", (double)chan->nb_getPWinIndex(), -1},
        {"video channel index", (double)chan->nb_getPWinPVChanIndex(), 0},
        {"callig enable", (double)chan->nb_getCalligEnable(), 0},
        {"data size", (double)chan->nb_getChanDataSize(), 0},
        {"near pixel distance", chan->zt_getNearPixDist(), 1236.0773f},
        {"LOD fov factor", chan->zt_getLODFovFactorSq(), 1},
        {"free bin", (double)chan->nb_getFreeBin(), 3},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.got, row.want) << row.what;
    EXPECT_EQ(chan->nb_getPWin(), nullptr);
    EXPECT_EQ(chan->nb_getScene(), nullptr);
    EXPECT_EQ(chan->nb_getCallig(), nullptr);
    EXPECT_EQ(chan->nb_getChanData(), nullptr);
    EXPECT_EQ(chan->nb_getGState(), nullptr);
    EXPECT_EQ(chan->nb_getGStateTable(), nullptr);
    for (int sel : {ZTTRAV_APP, ZTTRAV_CULL, ZTTRAV_DRAW, ZTTRAV_LPOINT, ZTTRAV_POSTLPOINT}) {
        EXPECT_NE(chan->nb_getTravFunc(sel), nullptr) << sel;
        EXPECT_EQ(chan->nb_getTravFunc(sel), ztChannel::zt_getDefaultFunc(sel)) << sel;
    }

    struct Refusal {
        const char *text;
        std::function<bool()> neutral;
    } refusals[] = {
        {"ztChannel::getTravMode() Bad traversal type 0", [&] { return chan->nb_getTravMode(0) == -1; }},
        {"ztChannel::getTravMode() Bad traversal type 6", [&] { return chan->nb_getTravMode(6) == -1; }},
        {"ztChannel::getTravMask() Bad traversal type 5", [&] { return chan->nb_getTravMask(5) == 0; }},
        {"ztChannel::getTravMask() Bad traversal type -1", [&] { return chan->nb_getTravMask(-1) == 0; }},
        {"ztChannel::getTravFunc() Bad traversal type 5", [&] { return chan->nb_getTravFunc(5) == NULL; }},
        {"ztChannel::getTravFunc() Bad traversal type 7", [&] { return chan->nb_getTravFunc(7) == NULL; }},
        {"ztChannel::setTravFunc() Bad traversal type 5",
         [&] { return chan->nb_setTravFunc(5, appCallback), chan->nb_getTravFunc(ZTTRAV_POSTLPOINT) != appCallback; }},
        {"ztChannel::setTravFunc() Bad traversal type 0", [&] { return chan->nb_setTravFunc(0, appCallback), true; }},
        {"ztChannel::setTravMode() Bad traversal type 6",
         [&] { return chan->nb_setTravMode(6, 9), chan->nb_getTravMode(ZTTRAV_MULTIPASS) == 0; }},
        {"ztChannel::setTravMode() Bad traversal type 0", [&] { return chan->nb_setTravMode(0, 9), true; }},
        {"ztAllocChanData() Bad size -4.", [&] { return chan->nb_allocChanData(-4) == NULL; }},
        {"ztChanBinSort() Bad bin -1.", [&] { return chan->nb_setBinSort(-1, 1, NULL), true; }},
        {"ztChanBinOrder() Bad bin -2.",
         [&] { return chan->nb_setBinOrder(-2, 5), chan->nb_getFreeBin() == 3; }},
    };
    for (const Refusal &row : refusals) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(row.neutral()) << row.text;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{std::string("2/1 ") + row.text}) << row.text;
    }
    // A mask selector outside 0-4 is ignored without a word.
    NotifyCapture cap(ZT_NFY_DEBUG);
    chan->nb_setTravMask(5, 1);
    chan->nb_setTravMask(-1, 1);
    EXPECT_TRUE(cap.lines(ZT_NFY_DEBUG).empty());
}

// Channel data: blocks of the channel's own are rounded up to 4 bytes,
// 16-byte aligned and replaced when the size differs; a block the caller
// gives stays the caller's.
TEST(Channel, ChannelData)
{
    zttest::configure();
    ztChannel *chan = newChan();
    void *a = chan->nb_allocChanData(5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(chan->nb_getChanDataSize(), 8u);
    EXPECT_EQ((uintptr_t)a % 16, 0u);
    memset(a, 0xab, 8); // all 8 bytes are the channel's
    void *b = chan->nb_allocChanData(5); // 5 differs from the stored 8
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(chan->nb_getChanDataSize(), 8u);
    EXPECT_EQ(chan->nb_allocChanData(8), b); // same size: the same block
    EXPECT_EQ(chan->nb_allocChanData(0), nullptr);
    EXPECT_EQ(chan->nb_getChanDataSize(), 0u);

    // The caller's block (on the stack here) is never freed by the
    // channel: replacing it, reallocating or destroying the channel.
    char mine[12];
    chan->nb_allocChanData(16);
    chan->nb_setChanData(mine, sizeof mine);
    EXPECT_EQ(chan->nb_getChanData(), mine);
    EXPECT_EQ(chan->nb_getChanDataSize(), 12u);
    EXPECT_EQ(chan->nb_allocChanData(12), mine); // the same size keeps it
    void *own = chan->nb_allocChanData(20);
    EXPECT_NE(own, (void *)mine);
    EXPECT_EQ(chan->nb_getChanDataSize(), 20u);
    chan->nb_setChanData(mine, sizeof mine);
    chan->nb_passChanData();
    NotifyCapture cap;
    EXPECT_EQ(ztMemory::checkDelete(chan), 1);
    EXPECT_TRUE(cap.lines().empty());
}

// Callbacks, scene references, geometry states and the stress filter; and
// what the other members of a share group receive under the default mask
// (offsets, cull polytopes and geometry states are not in it).
TEST(Channel, SettersAndTheirShareGroup)
{
    zttest::configure();
    ztChannel *a = newChan(), *b = newChan();
    group(a, b);

    a->nb_setTravFunc(ZTTRAV_APP, appCallback);
    a->nb_setTravFunc(ZTTRAV_DRAW, drawCallback);
    EXPECT_EQ(b->nb_getTravFunc(ZTTRAV_APP), appCallback);
    EXPECT_EQ(b->nb_getTravFunc(ZTTRAV_DRAW), drawCallback);
    a->nb_setTravFunc(ZTTRAV_APP, NULL);
    EXPECT_EQ(a->nb_getTravFunc(ZTTRAV_APP), ztChannel::zt_getDefaultFunc(ZTTRAV_APP));
    EXPECT_EQ(b->nb_getTravFunc(ZTTRAV_APP), ztChannel::zt_getDefaultFunc(ZTTRAV_APP));
    a->nb_setTravMode(ZTTRAV_CULL, 5);
    a->nb_setTravMask(ZTTRAV_CULL, 0xf0);
    EXPECT_EQ(b->nb_getTravMode(ZTTRAV_CULL), 7); // modes and masks are the channel's own
    EXPECT_EQ(b->nb_getTravMask(ZTTRAV_CULL), 0xffffffffu);
    EXPECT_EQ(a->nb_getTravMask(ZTTRAV_CULL), 0xf0u);

    // Low and high are stored in order; the frame fraction is not shared.
    a->nb_setStressFilter(0.5f, 0.9f, 0.7f, 0.1f, 4.0f);
    float frac, low, high, scale, max;
    a->nb_getStressFilter(&frac, &low, &high, &scale, &max);
    EXPECT_EQ((std::vector<float>{frac, low, high, scale, max}),
              (std::vector<float>{0.5f, 0.7f, 0.9f, 0.1f, 4.0f}));
    b->nb_getStressFilter(&frac, &low, &high, &scale, &max);
    EXPECT_EQ((std::vector<float>{frac, low, high, scale, max}),
              (std::vector<float>{1.0f, 0.7f, 0.9f, 0.1f, 4.0f}));
    a->nb_setStress(2.5f);
    EXPECT_EQ(a->nb_getStress(), 2.5f);
    EXPECT_EQ(b->nb_getStress(), 1.0f);

    // The scene is referenced while a channel views it.
    ztScene *scene1 = ztNewScene(), *scene2 = ztNewScene();
    ztUpdatable *s1 = scene1, *s2 = scene2;
    a->nb_setScene(scene1);
    EXPECT_EQ(a->nb_getScene(), scene1);
    EXPECT_EQ(b->nb_getScene(), scene1);
    EXPECT_EQ(ztMemory::getRef(s1), 2);
    b->nb_setScene(scene2);
    EXPECT_EQ(ztMemory::getRef(s1), 0);
    EXPECT_EQ(ztMemory::getRef(s2), 2);
    a->nb_setScene(scene2); // the same scene again
    EXPECT_EQ(ztMemory::getRef(s2), 2);
    a->nb_setScene(NULL);
    EXPECT_EQ(b->nb_getScene(), nullptr);
    EXPECT_EQ(ztMemory::getRef(s2), 0);

    ztGeoState *gs = ztNewGState(NULL);
    ztList *table = ztNewList(sizeof(void *), 1, NULL);
    a->nb_setGState(gs);
    a->nb_setGStateTable(table);
    EXPECT_EQ(a->nb_getGState(), gs);
    EXPECT_EQ(a->nb_getGStateTable(), table);
    EXPECT_EQ(b->nb_getGState(), nullptr);

    // The view setters of a group: near and far, the projection and the
    // view are shared; offsets and cull polytopes are not.
    a->nb_setNearFar(2, 200);
    a->nb_setFOV(60, 40);
    a->nb_setView(ztVec3(1, 2, 3), ztVec3(10, 0, 0));
    a->nb_setViewOffsets(ztVec3(0, 0, 1), ztVec3(0, 0, 0));
    ztPolytope ptope;
    a->nb_setCullPtope(&ptope);
    float n, f, fh, fv;
    b->nb_getNearFar(&n, &f);
    b->nb_getFOV(&fh, &fv);
    EXPECT_EQ(n, 2.0f);
    EXPECT_EQ(f, 200.0f);
    EXPECT_NEAR(fh, 60, 1e-4);
    EXPECT_NEAR(fv, 40, 1e-4);
    EXPECT_EQ(b->nb_getAutoAspect(), ZTCHAN_AUTO_ASPECT_NONE);
    ztVec3 xyz, hpr;
    b->nb_getView(xyz, hpr);
    EXPECT_EQ(xyz, ztVec3(1, 2, 3));
    EXPECT_EQ(hpr, ztVec3(10, 0, 0));
    b->nb_getViewOffsets(xyz, hpr);
    EXPECT_EQ(xyz, ztVec3(0, 0, 0));
    EXPECT_EQ(b->nb_getCullPtope(&ptope, ZTCHAN_EYE_SPACE), 0);
    b->nb_makeOrtho(-1, 1, -1, 1);
    EXPECT_EQ(a->nb_getFrustType(), ZTFRUST_ORTHO);
    b->nb_makeSimple(30);
    EXPECT_EQ(a->nb_getFrustType(), ZTFRUST_SYMMETRIC);
    a->nb_setAutoAspect(ZTCHAN_AUTO_ASPECT_VERTICAL);
    EXPECT_EQ(b->nb_getAutoAspect(), ZTCHAN_AUTO_ASPECT_VERTICAL);

    // A member deleted meanwhile is passed over.
    EXPECT_EQ(ztMemory::checkDelete(b), 1);
    a->nb_setFOV(20, 20);
    a->nb_setNearFar(3, 30);
    a->nb_setTravFunc(ZTTRAV_CULL, appCallback);
    a->nb_setStressFilter(1, 0.1f, 0.2f, 0, 2);
    a->nb_setView(ztVec3(0, 0, 0), ztVec3(0, 0, 0));
    a->nb_setScene(scene1);
    EXPECT_EQ(ztMemory::getRef(s1), 1);
}

// A buffer's copy takes the source's settings; each update code copies
// its group of fields and no other.
TEST(Channel, BufferCopiesFollowUpdates)
{
    zttest::configure();
    ztChannel *src = newChan();
    src->nb_setView(ztVec3(1, 2, 3), ztVec3(4, 5, 6));
    src->nb_setFOV(50, 30);
    src->nb_setTravMode(ZTTRAV_DRAW, 3);
    ztBuffer *other = new ztBuffer();
    ztChannel *copy = static_cast<ztChannel *>(src->zt_bufferClone(other));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->zt_getztId(), src->zt_getztId());
    EXPECT_TRUE(copy->isExactType(ztChannel::getClassType()));
    EXPECT_EQ(copy->nb_getPipe(), ztGetPipe(0));
    EXPECT_EQ(copy->nb_getTravMode(ZTTRAV_DRAW), 3);
    ztMatrix m1, m2;
    src->nb_getOffsetViewMat(m1);
    copy->nb_getOffsetViewMat(m2);
    EXPECT_EQ(m1, m2);
    float fh, fv;
    copy->nb_getFOV(&fh, &fv);
    EXPECT_NEAR(fh, 50, 1e-4);
    // The sort bins are the source's own.
    src->nb_setBinOrder(6, 3);
    EXPECT_EQ(copy->nb_getBinOrder(6), 3);

    ztGeoState *gs = new ztGeoState;
    struct Row {
        int code;
        std::function<void()> change;
        std::function<bool()> copied;
    } rows[] = {
        {19, [&] { src->nb_setTravFunc(ZTTRAV_CULL, appCallback); src->nb_setTravMode(ZTTRAV_APP, 0); },
         [&] { return copy->nb_getTravFunc(ZTTRAV_CULL) == appCallback && copy->nb_getTravMode(ZTTRAV_APP) == 0; }},
        {20, [&] { src->nb_setTravMask(ZTTRAV_DRAW, 0x5); },
         [&] { return copy->nb_getTravMask(ZTTRAV_DRAW) == 0x5; }},
        {22, [&] { src->nb_setView(ztVec3(9, 9, 9), ztVec3(0, 0, 0)); },
         [&] { ztVec3 x, h; copy->nb_getView(x, h); return x == ztVec3(9, 9, 9) && copy->zt_getLODViewPoint() == x; }},
        {23, [&] { src->nb_makeOrtho(-2, 2, -1, 1); },
         [&] { return copy->nb_getFrustType() == ZTFRUST_ORTHO && copy->nb_getAutoAspect() == 0; }},
        {28, [&] { src->nb_setStress(3.0f); }, [&] { return copy->nb_getStress() == 3.0f; }},
        {31, [&] { src->nb_setStressFilter(0.5f, 0.1f, 0.3f, 0.2f, 7); },
         [&] { float a, l, h, s, m; copy->nb_getStressFilter(&a, &l, &h, &s, &m); return a == 0.5f && m == 7; }},
        {35, [&] { src->nb_setViewOffsets(ztVec3(1, 0, 0), ztVec3(0, 0, 0)); },
         [&] { ztVec3 x, h; copy->nb_getViewOffsets(x, h); return x == ztVec3(1, 0, 0); }},
        {37, [&] { src->nb_setGState(gs); }, [&] { return copy->nb_getGState() == gs; }},
    };
    for (const Row &row : rows) {
        row.change();
        EXPECT_FALSE(row.copied()) << "before update " << row.code;
        copy->zt_applyUpdate(src, row.code);
        EXPECT_TRUE(row.copied()) << "update " << row.code;
    }

    // Channel data crosses only for the channel's own pipe, as a block of
    // the copy's own.
    char data[8] = "abcdefg";
    src->nb_setChanData(data, sizeof data);
    _ztCurrentPipe = NULL; // no pipe is being served
    copy->zt_applyUpdate(src, 21);
    EXPECT_EQ(copy->nb_getChanData(), nullptr);
    _ztCurrentPipe = ztGetPipe(0);
    copy->zt_applyUpdate(src, 21);
    ASSERT_NE(copy->nb_getChanData(), nullptr);
    EXPECT_NE(copy->nb_getChanData(), (void *)data);
    EXPECT_STREQ((const char *)copy->nb_getChanData(), "abcdefg");

    // Both copies go; the storage they share goes with the last, and each
    // copy lets go of the geometry state it held.
    EXPECT_EQ(gs->getRef(), 2);
    delete copy;
    EXPECT_EQ(src->nb_getBinOrder(6), 3);
    EXPECT_EQ(ztMemory::checkDelete(src), 1);
    EXPECT_EQ(ztGetPipe(0)->nb_getNumChans(), 0);
    EXPECT_EQ(ztDelete(gs), 1);
}

// The draw copy: a channel whose DRAW mode is 0 takes only its DRAW mask
// and mode; otherwise it takes the view, frustum and stage settings.
TEST(Channel, DrawCopy)
{
    zttest::configure();
    ztChannel *src = newChan();
    ztBuffer *other = new ztBuffer();
    ztChannel *draw = static_cast<ztChannel *>(src->zt_bufferClone(other));
    src->nb_setView(ztVec3(1, 2, 3), ztVec3(0, 0, 0));
    src->nb_setTravMask(ZTTRAV_DRAW, 0x3);
    src->nb_setTravMode(ZTTRAV_DRAW, 0);
    src->nb_setTravFunc(ZTTRAV_DRAW, drawCallback);
    draw->zt_copyToDraw(src);
    EXPECT_EQ(draw->nb_getTravMask(ZTTRAV_DRAW), 0x3u);
    EXPECT_EQ(draw->nb_getTravMode(ZTTRAV_DRAW), 0);
    EXPECT_NE(draw->nb_getTravFunc(ZTTRAV_DRAW), drawCallback);
    ztVec3 xyz, hpr;
    draw->nb_getView(xyz, hpr);
    EXPECT_EQ(xyz, ztVec3(0, 0, 0));

    src->nb_setTravMode(ZTTRAV_DRAW, 1);
    for (int frame = 0; frame < 3; frame++)
        draw->zt_copyToDraw(src);
    EXPECT_EQ(draw->nb_getTravFunc(ZTTRAV_DRAW), drawCallback);
    draw->nb_getView(xyz, hpr);
    EXPECT_EQ(xyz, ztVec3(1, 2, 3));
    EXPECT_EQ(draw->zt_getLODViewPoint(), ztVec3(1, 2, 3));
    delete draw;
    EXPECT_EQ(ztMemory::checkDelete(src), 1);
}
