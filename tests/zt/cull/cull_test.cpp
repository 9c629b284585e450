// The cull itself: what it asks of the root and the channel, a missing
// root, sorting allowed by the channel, a walk that stops with levels
// open and a cull never drawn, light sources, and the recorded draw callbacks replayed with the
// channel, node, data and index they were pushed with.
#include "zt/cull/cull.h"

using namespace culltest;

namespace {

const float grey[4] = {0.5f, 0.5f, 0.5f, 1};

} // namespace

TEST(Cull, RootChannelAndSorting)
{
    configure();
    ztChannel *chan = newChannel();
    _ztCuller *culler = chan->zt_getCuller();

    // No root: a debug notice, -1, nothing recorded.
    {
        zttest::NotifyCapture capture(ZT_NFY_DEBUG);
        culler->zt_setRoot(NULL);
        ztDispList *dl = made(new ztDispList(ZTDL_FLAT, 256));
        dl->open();
        EXPECT_EQ(culler->nb_cull(), -1);
        ztDispList::close();
        EXPECT_EQ(capture.linesWith({"cull"}), std::vector<std::string>{"5/1 Attempt to cull a NULL node."});
        EXPECT_EQ(tokens(dl), Names{});
    }

    // The root is cleaned, then culled with the channel's CULL mode as
    // partly inside; the masks are the channel's; its answer is the cull's.
    chan->nb_setTravMask(ZTTRAV_CULL, 0x5);
    chan->nb_setTravMask(ZTTRAV_DRAW, 0x6);
    int allowed = -1, enabled = -1;
    int result = 0;
    Visit *root = nullptr;
    cullInto(
        chan,
        [&](_ztCuller *cu) {
            root = static_cast<Visit *>(cu->node);
            allowed = cu->zt_getSortAllowed();
            enabled = cu->getSortEnable();
            EXPECT_EQ(cu->travMask[ZTTRAV_CULL], 0x5u);
            EXPECT_EQ(cu->travMask[ZTTRAV_DRAW], 0x6u);
            EXPECT_EQ(cu->callbackPhase, 0);
            EXPECT_EQ(cu->parentCullResult, 2);
            EXPECT_EQ(cu->cullResult, 2);
            return 2;
        },
        &result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(root->cleanBits, 0x7100u);
    EXPECT_EQ(root->cullMode, 7);
    EXPECT_EQ(root->parent, 2);
    EXPECT_EQ(allowed, 1);
    EXPECT_EQ(enabled, 1);

    // Without bit 0x2 of the CULL mode nothing may sort.
    chan->nb_setTravMode(ZTTRAV_CULL, 5);
    EXPECT_EQ(culler->getSortEnable(), 0);
    cullInto(chan, [&](_ztCuller *cu) {
        cu->setSortEnable(1);
        enabled = cu->getSortEnable();
        return 0;
    });
    EXPECT_EQ(enabled, 0);
    chan->nb_setTravMode(ZTTRAV_CULL, 7);
    culler->setSortEnable(1);
    EXPECT_EQ(culler->getSortEnable(), 1);
}

TEST(Cull, WhatACullBinsIsDrawnOnceAndByItsOwnDraw)
{
    configure();
    ztChannel *chan = newChannel();
    ztGeoState *tr = made(new ztGeoState);
    tr->setMode(ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA);
    ztGeoSet *opaque = quad(0, 0, 1, 1, 0, grey), *clear = quad(0, 0, 1, 1, 0, grey, tr);
    ztMatrix m;
    m.makeTrans(0, 4, 0);
    const std::vector<std::pair<const void *, std::string>> names = {{opaque, "opaque"},
                                                                     {clear, "clear"}};
    int result = 0;
    ztDispList *dl = cullInto(
        chan,
        [&](_ztCuller *cu) {
            cu->pushXform(m, 1, 0, 0);
            cu->add(opaque);
            cu->add(clear);
            cu->pushSort();
            return ZTTRAV_STOP; // the levels stay open
        },
        &result);
    EXPECT_EQ(result, ZTTRAV_STOP);
    // Both are drawn in this cull, and the list is back to no transform.
    EXPECT_EQ(tokens(dl, names),
              (Names{"PUSHMAT", "MULTMAT", "MODELMAT", "GLNORMALIZE", "DRAW opaque", "POPMAT",
                     "MODELMAT"}));
    _ztCuller *culler = chan->zt_getCuller();
    culler->nb_draw(1);
    EXPECT_EQ(tokens(chan->zt_getBinDList(1), names),
              (Names{"PUSHMAT", "MULTMAT", "MODELMAT", "GLNORMALIZE", "TRANSP", "DRAW clear",
                     "POPMAT", "MODELMAT", "ENDFRAME"}));
    // The next cull, through the same levels, replays nothing of them.
    dl = cullInto(chan, [](_ztCuller *cu) {
        cu->pushSort();
        cu->pushSort();
        cu->popSort();
        cu->popSort();
        return 0;
    });
    EXPECT_EQ(tokens(dl), Names{});
    culler->nb_draw(1);
    EXPECT_EQ(tokens(chan->zt_getBinDList(1)), Names{"ENDFRAME"});

    // A cull whose bins no draw took leaves nothing to the next one.
    cullInto(chan, [&](_ztCuller *cu) {
        cu->add(clear);
        return 0;
    });
    cullInto(chan, [](_ztCuller *) { return 0; });
    culler->nb_draw(1);
    EXPECT_EQ(tokens(chan->zt_getBinDList(1)), Names{"ENDFRAME"});
}

TEST(Cull, LightSourcesReachTheChannelAfterTheTransitions)
{
    configure();
    ztChannel *chan = newChannel();
    static ztChannel *gotChan;
    static ztLightSource *gotLight;
    static ztMatrix gotMatrix;
    static Names recordedBefore;
    _ztCullHooks.addLSource = [](ztChannel *c, ztLightSource *l, const ztMatrix &m) {
        gotChan = c;
        gotLight = l;
        gotMatrix = m;
        recordedBefore = tokens(ztCurDList);
    };
    ztMatrix m;
    m.makeRot(40, 1, 1, 0);
    m.setRow(3, ztVec3(1, 2, 3));
    ztLightSource *light = reinterpret_cast<ztLightSource *>(&m); // any address: not read
    cullInto(chan, [&](_ztCuller *cu) {
        cu->pushXform(m, 1, 0, 0);
        cu->add(light);
        cu->popXform();
        return 0;
    });
    EXPECT_EQ(gotChan, chan);
    EXPECT_EQ(gotLight, light);
    EXPECT_TRUE(gotMatrix.equal(m));
    EXPECT_EQ(recordedBefore, (Names{"PUSHMAT", "MULTMAT", "MODELMAT", "GLNORMALIZE"}));
}

TEST(Cull, ReplayedCallbacksSeeWhatTheyWerePushedWith)
{
    configure();
    ztChannel *cullChan = newChannel();
    ztChannel *drawChan = ztNewChan(ztGetPipe(0));
    _ztCuller *culler = cullChan->zt_getCuller();
    culler->setChans(cullChan, drawChan);
    EXPECT_EQ(culler->getCullChan(), cullChan);
    EXPECT_EQ(culler->getDrawChan(), drawChan);
    int dataA = 0, dataB = 0;
    Visit *child = new Visit([](_ztCuller *) { return 0; });
    ztDispList *dl = cullInto(cullChan, [&](_ztCuller *cu) {
        cu->pushFunc(recordSeen, recordSeen, &dataA);
        ztNode *parent = cu->node;
        cu->node = child;
        cu->index = 3;
        cu->pushFunc(recordSeen, NULL, &dataB);
        cu->popFunc();
        cu->node = parent;
        cu->index = -1;
        cu->popFunc();
        return 0;
    });
    Visit *root = static_cast<Visit *>(culler->node);
    EXPECT_TRUE(seen.empty()); // recorded, not run
    dl->draw();
    ASSERT_EQ(seen.size(), 3u);
    const Seen want[3] = {{drawChan, root, &dataA, -1},
                          {drawChan, child, &dataB, 3},
                          {drawChan, root, &dataA, -1}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(seen[i].chan, want[i].chan) << i;
        EXPECT_EQ(seen[i].node, want[i].node) << i;
        EXPECT_EQ(seen[i].data, want[i].data) << i;
        EXPECT_EQ(seen[i].index, want[i].index) << i;
    }
    // The record is copied whole: five cells behind the callback's own two.
    for (const std::vector<uint64_t> &t : zttest::dlCells(dl))
        EXPECT_EQ(t.size(), 3u + sizeof(_ztCallbackRecord) / 8);

    // Without a list open a callback runs at once.
    seen.clear();
    _ztCallbackRecord r = {recordSeen, drawChan, child, &dataB, 7};
    _ztCallDrawFunc(&r);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].index, 7);
    _ztCallDrawFunc(NULL);
    EXPECT_EQ(seen.size(), 1u);
}
