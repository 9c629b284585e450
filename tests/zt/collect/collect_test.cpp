// Frame statistics collected by real frames: node counts by class against
// the scene built and a numpy frustum test, stage times against the clock
// around them, frame misses, histories and averaging, the upstream
// buffer, and the channel's statistics functions.
#include <gtest/gtest.h>

#include "frametest.h"

#include <ztBillboard.h>
#include <ztClock.h>
#include <ztDCS.h>
#include <ztFCS.h>
#include <ztFlux.h>
#include <ztGeoSet.h>
#include <ztLOD.h>
#include <ztLayer.h>
#include <ztLightPoint.h>
#include <ztSCS.h>
#include <ztSequence.h>
#include <ztSwitch.h>

#include "runtime/frame.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"
#include "xtools.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// The view of frametest::windowedChannel.
const float kFrust[4] = {-0.5f, 0.5f, -0.375f, 0.375f};
const float kNear = 1.0f, kFar = 100.0f;

std::function<void()> duringDraw;

void drawScene(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDraw();
    if (duringDraw)
        duringDraw();
}

ztChannel *windowedChannel(ztScene *scene)
{
    return frametest::windowedChannel(scene, drawScene);
}

ztGeode *quadAt(float x, float z = 0.0f)
{
    return frametest::litGeode({x - 0.5f, z - 0.5f, x + 0.5f, z + 0.5f, 0.0f});
}

// A scene of every counted kind, with the class and parent of each node
// as the culler should count them.
struct Built {
    ztScene *scene;
    struct Node {
        ztNode *node;
        int cls;
        int parent;
    };
    std::vector<Node> nodes;
    int add(ztNode *node, int cls, int parent)
    {
        nodes.push_back({node, cls, parent});
        if (parent >= 0)
            ztAddChild((ztGroup *)nodes[(size_t)parent].node, node);
        return (int)nodes.size() - 1;
    }
    // Counts by class over every node built.
    std::vector<float> counts() const
    {
        std::vector<float> c(ZTFSTATS_NODE_TYPES, 0.0f);
        for (const Node &n : nodes)
            c[(size_t)n.cls] += 1.0f;
        return c;
    }
};

Built buildScene()
{
    Built b;
    b.scene = ztNewScene();
    // The cull visits a scene as the group it is.
    b.nodes.push_back({(ztNode *)b.scene, ZTFSTATS_NODE_GROUPS, -1});
    const int root = b.add((ztNode *)ztNewGroup(), ZTFSTATS_NODE_GROUPS, 0);
    // Cells along X at the eye's distance: about half lie inside the view.
    for (int cell = 0; cell < 16; cell++) {
        const float x = -12.0f + 1.6f * (float)cell;
        const float z = (cell % 3 - 1) * 2.0f;
        int holder = -1;
        ztSequence *seq = NULL;
        switch (cell % 8) {
        case 0: {
            ztMatrix m;
            m.makeIdent();
            holder = b.add((ztNode *)ztNewSCS(&m), ZTFSTATS_NODE_SCSS, root);
            break;
        }
        case 1:
            holder = b.add((ztNode *)ztNewDCS(), ZTFSTATS_NODE_DCSS, root);
            break;
        case 2: {
            ztFlux *flux = ztNewFlux(sizeof(ztMatrix), 1, NULL);
            static_cast<ztMatrix *>(ztGetFluxWritableData(flux))->makeIdent();
            ztFluxWriteComplete(flux);
            holder = b.add((ztNode *)ztNewFCS(flux), ZTFSTATS_NODE_FCSS, root);
            break;
        }
        case 3: {
            ztLOD *lod = ztNewLOD();
            ztLODRange(lod, 0, 0.0f);
            ztLODRange(lod, 1, 1000.0f);
            holder = b.add((ztNode *)lod, ZTFSTATS_NODE_LODS, root);
            break;
        }
        case 4: {
            ztSwitch *sw = ztNewSwitch();
            ztSwitchVal(sw, ZTSW_ALL);
            holder = b.add((ztNode *)sw, ZTFSTATS_NODE_SWITCHES, root);
            break;
        }
        case 5:
            seq = ztNewSeq();
            holder = b.add((ztNode *)seq, ZTFSTATS_NODE_SEQUENCES, root);
            break;
        case 6:
            holder = b.add((ztNode *)ztNewGroup(), ZTFSTATS_NODE_GROUPS, root);
            break;
        case 7: {
            ztLayer *layer = ztNewLayer();
            const int l = b.add((ztNode *)layer, ZTFSTATS_NODE_LAYERS, root);
            ztGeode *base = quadAt(x, z), *decal = quadAt(x, z);
            ztLayerBase(layer, (ztNode *)base);
            ztLayerDecal(layer, (ztNode *)decal);
            b.nodes.push_back({(ztNode *)base, ZTFSTATS_NODE_GEODES, l});
            b.nodes.push_back({(ztNode *)decal, ZTFSTATS_NODE_GEODES, l});
            continue;
        }
        }
        b.add((ztNode *)quadAt(x, z), ZTFSTATS_NODE_GEODES, holder);
        if (seq) {
            // Running, it shows its one child.
            ztSeqTime(seq, -1, 1.0);
            ztSeqDuration(seq, 1.0f, 1000);
            ztSeqMode(seq, ZTSEQ_RUN);
        }
    }
    for (float x : {-9.0f, 0.5f, 9.0f}) {
        ztBillboard *bb = ztNewBboard();
        ztGeoSet *gs = frametest::litGeode({-0.5f, -0.5f, 0.5f, 0.5f, 0.0f})->nb_getGSet(0);
        ztAddGSet((ztGeode *)bb, gs);
        ztVec3 pos(x, 0.0f, 1.0f);
        ztBboardPos(bb, 0, &pos);
        b.add((ztNode *)bb, ZTFSTATS_NODE_BBOARDS, root);
    }
    return b;
}

// What the numpy oracle counts as seen from the channel's view.
std::vector<float> oracleVisible(const Built &b, const ztVec3 &eye)
{
    zttest::TempDir dir;
    const std::string path = dir.path("nodes.txt");
    FILE *f = fopen(path.c_str(), "w");
    fprintf(f, "frustum %g %g %g %g %g %g %g %g %g\n", kFrust[0], kFrust[1], kFrust[2],
            kFrust[3], kNear, kFar, eye.vec[0], eye.vec[1], eye.vec[2]);
    for (const Built::Node &n : b.nodes) {
        ztSphere s;
        ztGetNodeBSphere(n.node, &s);
        fprintf(f, "node %d %d %.9g %.9g %.9g %.9g\n", n.cls, n.parent, s.center.vec[0],
                s.center.vec[1], s.center.vec[2], s.radius);
    }
    fclose(f);
    std::istringstream out(
        zttest::run("/usr/bin/python3 " ZT_VISIBLE_ORACLE " " + path + " || echo ORACLE-FAILED"));
    std::vector<float> c;
    for (float v; out >> v;)
        c.push_back(v);
    return c;
}

void frames(int n)
{
    for (int i = 0; i < n; i++)
        ztFrame();
}

} // namespace

// Every counted class of a scene of known make-up: the cull traversal
// meets each node built; the visible record counts what numpy finds
// inside the view, seen straight on and from the side.
TEST(Collect, NodeCountsByClass)
{
    frametest::startLibrary();
    Built b = buildScene();
    ztChannel *chan = windowedChannel(b.scene);
    ztFrameStats *fs = ztGetChanFStats(chan);
    ztFStatsClass(fs, ZTFSTATS_ENDB | ZTFSTATS_ENCULL, ZTSTATS_ON);
    ztFStatsClassMode(fs, ZTFSTATS_DB, ZTFSTATS_DB_VISIBLE, ZTSTATS_ON);
    ztFStatsClassMode(fs, ZTFSTATS_CULL, ZTFSTATS_CULL_TRAV, ZTSTATS_ON);

    struct View {
        const char *name;
        ztVec3 eye;
    } views[] = {{"far back: everything", ztVec3(0, -40, 0)},
                 {"close: the middle cells", ztVec3(0, -10, 0)},
                 {"from the right", ztVec3(6, -6, 0)}};
    for (const View &v : views) {
        SCOPED_TRACE(v.name);
        ztVec3 hpr(0, 0, 0);
        ztChanView(chan, &v.eye, &hpr);
        frames(3);
        const _ztFrameStatsData *cur = fs->zt_getCur();
        std::vector<float> want = oracleVisible(b, v.eye);
        ASSERT_EQ(want.size(), (size_t)ZTFSTATS_NODE_TYPES);
        // One geometry set in each billboard.
        want[ZTFSTATS_NODE_BBOARD_GSETS] = want[ZTFSTATS_NODE_BBOARDS];
        const std::vector<float> built = b.counts();
        float total = 0.0f;
        for (int c = 1; c < ZTFSTATS_NODE_TYPES; c++) {
            if (c == ZTFSTATS_NODE_CLEANED)
                continue;
            EXPECT_EQ(cur->nodeCounts[0].w[c], want[(size_t)c]) << "visible, class " << c;
            total += cur->nodeCounts[0].w[c];
        }
        EXPECT_EQ(cur->nodeCounts[0].w[ZTFSTATS_NODES], total);
        if (v.eye.vec[1] < -20.0f) {
            for (int c = 1; c < ZTFSTATS_NODE_TYPES; c++) {
                if (c == ZTFSTATS_NODE_BBOARD_GSETS)
                    continue;
                EXPECT_EQ(cur->cullTraversed.w[c], built[(size_t)c]) << "traversed, class " << c;
            }
        }
    }
}

// A frame misses exactly when it runs past the frame period plus 4 ms:
// the frame is closed by the next frame's application side with the
// times given here (FLOAT at 60 Hz: a period of 1/60 s).
TEST(Collect, MissTestHasAFourMillisecondMargin)
{
    frametest::startLibrary();
    ztChannel *chan = windowedChannel(ztNewScene());
    ztFrameStats *fs = ztGetChanFStats(chan);
    const double p = 1.0 / 60.0;
    struct Row {
        const char *name;
        double draw; // the frame's end after its start
        bool missed;
    } rows[] = {
        {"half a period", 0.5 * p, false},
        {"period plus 3 ms", p + 0.003, false},
        {"period plus 5 ms", p + 0.005, true},
        {"two periods", 2 * p, true},
    };
    ztFStatsAttr(fs, ZTFSTATS_UPDATE_FRAMES, 1000);
    double t = 100.0;
    float misses = 0.0f;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        fs->zt_frameUpdate(t, t, t, 0, NULL);
        fs->videoRate = 60.0f;
        fs->zt_getCur()->framePeriod = fs->zt_getCur()->latencyPeriod = (float)p;
        fs->zt_startDraw();
        fs->zt_updateDrawPreSwap(NULL, 0.0, t, t + r.draw, 0, 0, 0, 0, 0);
        fs->zt_frameUpdate(t + p, t + p, t + p, 0, NULL);
        misses += r.missed ? 1.0f : 0.0f;
        EXPECT_EQ(fs->zt_getCum()->misses[ZTFSTATS_STAGE_TOTAL], misses);
        EXPECT_EQ(fs->zt_getPrev()->misses[ZTFSTATS_STAGE_DRAW], r.draw > p ? 1.0f : 0.0f);
        t += 10.0;
    }
}

// The first frames of a run, with the clock driven: it reads 100 s when
// the first frame starts, as after a long database load, and is turned
// during the first draw to a second before that start (a quick frame,
// however long opening its window took) or a second after it (a late
// one). A frame counts once it has drawn, the first is judged from its own
// start to the end of its draw, and the first update period of 2 s starts
// with it: it ends when the clock is turned on past it, holding every
// frame drawn.
struct FirstFrame {
    const char *name;
    double drawClock; // the clock during the first draw, from its start
    float missed;
};

void PrintTo(const FirstFrame &c, std::ostream *os) { *os << c.name; }

class FirstFrames : public testing::TestWithParam<FirstFrame> {};

TEST_P(FirstFrames, CountedOnceDrawnAndJudgedFromTheirStart)
{
    const FirstFrame &c = GetParam();
    frametest::startLibrary();
    ztChannel *chan = windowedChannel(frametest::litScene({{-1, -1, 1, 1, 0}}));
    ztFrameStats *fs = ztGetChanFStats(chan);
    ztInitClock(100.0);
    const double start = ztGetTime();
    duringDraw = [&c, start] { ztInitClock(start + c.drawClock); };
    ztSync();
    EXPECT_EQ(fs->cum.numFrames, 0) << "no frame has drawn";
    ztFrame();
    duringDraw = nullptr;
    ztSync(); // closes the first frame
    ASSERT_GT(fs->zt_getPrev()->framePeriod, 0.0f) << "misses are judged";
    EXPECT_GE(fs->zt_getPrev()->frameStart, start);
    EXPECT_EQ(fs->cum.numFrames, 1);
    EXPECT_EQ(fs->cum.misses[ZTFSTATS_STAGE_TOTAL], c.missed);
    EXPECT_EQ(fs->avg.numUpdates, 0) << "the period started with the first frame";
    frames(3);
    ztInitClock(ztGetTime() + 5.0);
    ztFrame();
    ztSync(); // its application side starts past the period
    EXPECT_EQ(fs->avg.numUpdates, 1);
    EXPECT_EQ(fs->avg.numFrames, ztGetFrameCount());
    EXPECT_EQ(fs->avg.numFrames, 5);
    EXPECT_GE(fs->avg.frameStart, start);
    ztFrame();
}

INSTANTIATE_TEST_SUITE_P(Collect, FirstFrames,
                         testing::Values(FirstFrame{"quick", -1.0, 0.0f},
                                         FirstFrame{"late", 1.0, 1.0f}),
                         [](const testing::TestParamInfo<FirstFrame> &i) {
                             return std::string(i.param.name);
                         });

// Real frames, some made late by a draw that sleeps 60 ms: over several
// update periods the misses the average blocks report are exactly the
// frames whose swap interval (the pipe's after-swap times before and
// after the frame, as the statistics are given them) passed the period
// plus 4 ms. A late frame counts once; the frame after it only when its
// own interval passed too (a busy machine may make any frame late: the
// intervals, not the sleeps, say which).
TEST(Collect, ALateFrameMissesOnce)
{
    frametest::startLibrary();
    ztChannel *chan = windowedChannel(frametest::litScene({{-1, -1, 1, 1, 0}}));
    ztFrameStats *fs = ztGetChanFStats(chan);
    ztPipe *pipe = ztGetPipe(0);
    const int kPeriodFrames = 7, kPeriods = 4;
    ztFStatsAttr(fs, ZTFSTATS_UPDATE_FRAMES, kPeriodFrames);
    frames(2);
    struct Case {
        const char *name;
        int phase;
        float rate;
    } const cases[] = {{"FREE_RUN at 60 Hz", ZTPHASE_FREE_RUN, 60.0f},
                       {"LOCK at 20 Hz", ZTPHASE_LOCK, 20.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ztPhase(c.phase);
        ztFrameRate(c.rate);
        // One frame: the draw sleeps 60 ms when asked; answers the frame's
        // swap interval.
        auto frame = [&](bool late) {
            duringDraw = [late] {
                if (late)
                    usleep(60000);
            };
            const double before = pipe->zt_getAfterSwap();
            ztFrame();
            duringDraw = nullptr;
            return pipe->zt_getAfterSwap() - before;
        };
        // On past two ends of periods, so that the rate holds in every
        // frame counted: the frame drawn after the second end opens the
        // first period counted.
        const int start = fs->avg.numUpdates;
        double first = 0.0;
        for (int i = 0; fs->avg.numUpdates < start + 2 && i < 100; i++)
            first = frame(false);
        ASSERT_EQ(fs->avg.numUpdates, start + 2);
        std::vector<double> open = {first};
        const double limit = (double)fs->zt_getCur()->framePeriod + 0.004;
        EXPECT_FLOAT_EQ(fs->zt_getCur()->framePeriod, 1.0f / c.rate);

        float misses = 0.0f;
        int late = 0, slept = 0, periods = 0;
        for (int f = 1; periods < kPeriods && f < 100; f++) {
            const int updates = fs->avg.numUpdates;
            // Every fifth frame is late, at changing places in the periods.
            const double interval = frame(f % 5 == 0);
            if (fs->avg.numUpdates != updates) {
                // This frame's application side closed a period: the
                // frames recorded so far.
                ASSERT_EQ(fs->avg.numFrames, (int)open.size()) << "period " << periods;
                misses += fs->avg.misses[ZTFSTATS_STAGE_TOTAL];
                for (double i : open)
                    late += i > limit;
                periods++;
                open.clear();
            }
            open.push_back(interval);
            slept += periods < kPeriods && f % 5 == 0;
        }
        ASSERT_EQ(periods, kPeriods);
        EXPECT_EQ(misses, (float)late) << slept << " draws slept";
        EXPECT_GE(late, slept) << "a sleeping draw makes its frame late";
    }
    ztPhase(ZTPHASE_FREE_RUN);
}

// Real frames in FLOAT at 60 Hz: stage times lie within the clock around
// the frame and hold the DRAW callback's sleep, and one that sleeps past
// the period and margin makes the frame count as missed, once.
TEST(Collect, StageTimesAndMissesOfRealFrames)
{
    frametest::startLibrary();
    ztChannel *chan = windowedChannel(frametest::litScene({{-1, -1, 1, 1, 0}}));
    ztFrameStats *fs = ztGetChanFStats(chan);
    ztFieldRate(1);
    ztPhase(ZTPHASE_FLOAT);
    ztFStatsAttr(fs, ZTFSTATS_UPDATE_FRAMES, 1000);
    frames(3);
    struct Row {
        const char *name;
        int sleepUs;
        bool missed;
    } rows[] = {{"sleeps 2 ms", 2000, false}, {"sleeps 30 ms", 30000, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        duringDraw = [&r] { usleep((useconds_t)r.sleepUs); };
        const double before = ztGetTime();
        ztFrame();
        const double after = ztGetTime();
        duringDraw = nullptr;
        const float missesBefore = fs->zt_getCum()->misses[ZTFSTATS_STAGE_TOTAL];
        ztSync(); // closes the frame
        const _ztFrameStatsData *prev = fs->zt_getPrev();
        EXPECT_FLOAT_EQ(prev->framePeriod, 1.0f / 60.0f);
        EXPECT_GE(prev->times[ZTFSTATS_STAGE_DRAW], r.sleepUs * 1e-6f);
        EXPECT_LE(prev->times[ZTFSTATS_STAGE_DRAW], (float)(after - before));
        EXPECT_GT(prev->times[ZTFSTATS_STAGE_CULL], 0.0f);
        EXPECT_LE(prev->times[ZTFSTATS_STAGE_CULL] + prev->times[ZTFSTATS_STAGE_DRAW],
                  (float)(after - before));
        EXPECT_GE(prev->frameEnd, before);
        EXPECT_LE(prev->frameEnd, after);
        // The long frame runs past its period and margin: it misses, once.
        // Whether the short one misses is the machine's to decide (a busy
        // one delays its swap), and the rule itself is held to given times
        // above: it counts once at most.
        const float missed = fs->zt_getCum()->misses[ZTFSTATS_STAGE_TOTAL] - missesBefore;
        if (r.missed) {
            EXPECT_EQ(missed, 1.0f);
        } else {
            EXPECT_LE(missed, 1.0f);
        }
        ztFrame();
    }
    ztPhase(ZTPHASE_FREE_RUN);
}

// The rings hold the last N frames in order, the oldest replaced; the
// average block is renewed every updateFrames frames; the upstream buffer
// is filled by every draw and taken by the next application side.
TEST(Collect, HistoriesAveragesAndTheUpstreamBuffer)
{
    frametest::startLibrary();
    ztChannel *chan = windowedChannel(frametest::litScene({{-1, -1, 1, 1, 0}}));
    ztFrameStats *fs = ztGetChanFStats(chan);
    ztFStatsAttr(fs, ZTFSTATS_UPDATE_FRAMES, 5);
    frames(12);
    const _ztFStatsHistory *h = fs->zt_getHistory();
    ASSERT_EQ(h->numHistFrames, 6);
    const int i = h->index[ZTFSTATS_HIST_DRAW];
    for (int k = 1; k < 6; k++) {
        const ztFStatsDrawHist &older = h->draw[(i + 6 - k) % 6], &newer = h->draw[(i + 7 - k) % 6];
        EXPECT_EQ(newer.frame, older.frame + 1) << "entry " << k;
        EXPECT_GT(newer.drawBegin, older.drawEnd) << "entry " << k;
    }
    EXPECT_EQ(h->draw[i].frame, ztGetFrameCount() - 1);
    const int updates = fs->zt_getAvg()->numUpdates;
    EXPECT_GE(updates, 2);
    frames(5);
    EXPECT_EQ(fs->zt_getAvg()->numUpdates, updates + 1);
    EXPECT_EQ(fs->zt_getAvg()->counts[ZTFSTATS_STAGE_DRAW], 5.0f);

    ASSERT_EQ(chan->zt_getNumUpBuffers(), 1);
    ztChanUpBuffer *up = chan->zt_getUpBuffer(0);
    EXPECT_EQ(up->data.frame, fs->zt_getCur()->frame) << "filled after the swap";
    EXPECT_EQ(up->data.times[ZTFSTATS_STAGE_DRAW], fs->zt_getCur()->times[ZTFSTATS_STAGE_DRAW]);
    EXPECT_EQ(up->load, ztGetChanLoad(chan));
    EXPECT_NE(up->data.stats, fs->zt_getCur()->stats);
    ztSync();
    EXPECT_EQ(up->data.frame, -1);
    ztFrame();
}

// The statistics mode, the overlay request and the light-point work of
// the default callback; the C functions refuse a NULL channel; every
// name is exported.
TEST(Collect, ChannelFunctions)
{
    frametest::startLibrary();
    ztChannel *chan = windowedChannel(ztNewScene());
    {
        NotifyCapture cap;
        EXPECT_EQ(ztChanStatsMode(chan, 1, 0x1234567u), 1);
        EXPECT_EQ(chan->zt_getProfDrawMode(), 0x234567);
        EXPECT_EQ(ztChanStatsMode(chan, 2, 5), 1);
        EXPECT_EQ(chan->zt_getProfDrawMode(), 0x234567);
        EXPECT_EQ(cap.lines(),
                  std::vector<std::string>{"2/1 ztChanStatsMode: unknown mode 0x2.\n"});
    }
    ztDrawChanStats(chan);
    EXPECT_EQ(chan->zt_getProfFlag(), ztGetPipe(0)->zt_getFrameCount());
    {
        NotifyCapture cap;
        chan->zt_setStatsDisplayed(NULL);
        ztFrame();
        EXPECT_EQ(cap.lines(),
                  std::vector<std::string>{"2/1 ztChannel::zt_updateDrawStats - NULL stats."});
    }
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        duringDraw = [] { ztLPoint(); };
        frames(2);
        duringDraw = nullptr;
        int told = 0;
        for (const auto &m : cap.messages())
            told += m.text.find("lpoint DList does not exist") != std::string::npos;
        EXPECT_EQ(told, 1) << "told once";
    }
    struct Null {
        const char *message;
        std::function<void()> call;
    } nulls[] = {
        {"ztChanStatsMode() NULL ztChannel*.",
         [] { EXPECT_EQ(ztChanStatsMode(NULL, 1, 1), 0); }},
        {"ztDrawChanStats() NULL ztChannel*.", [] { ztDrawChanStats(NULL); }},
    };
    for (const Null &n : nulls) {
        NotifyCapture cap;
        n.call();
        EXPECT_EQ(cap.lines(), std::vector<std::string>{std::string("2/1 ") + n.message});
    }
    const std::string names = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    for (const char *name : {"ztChanStatsMode", "ztDrawChanStats", "ztGetChanFStats", "ztLPoint"})
        EXPECT_NE(names.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
}

// With the trace on and a channel's statistics enabling the Kavel class,
// one frame stamps the events of its stages and of the channel in order.
TEST(Collect, KavelStampsOfAFrame)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the Kavel class needs root";
    setenv("_ZTSTATS_KAVEL_TRACE", "1", 1);
    frametest::startLibrary();
    ztChannel *chan = windowedChannel(frametest::litScene({{-1, -1, 1, 1, 0}}));
    ztFStatsClass(ztGetChanFStats(chan), ZTFSTATS_ENKAVEL, ZTSTATS_ON);
    frames(2);
    NotifyCapture cap;
    ztFrame();
    std::vector<unsigned int> events;
    for (const auto &m : cap.messages()) {
        unsigned int e;
        if (sscanf(m.text.c_str(), "kavel_log_user_tstamp of 0x%x=", &e) == 1)
            events.push_back(e);
    }
    const std::vector<unsigned int> want = {1250, 1270, 1271, 1272, 1273, 1274, 1251, 1230, 1231,
                                            1210, 2010, 2080, 1410, 1440, 1450, 1470, 1480, 1610,
                                            1640, 1650, 1660, 1670, 1672, 1680, 1260};
    EXPECT_EQ(events, want);
    EXPECT_TRUE(cap.contains("kavel_log_user_tstamp of 0x672=DRAW_CHAN_START_ZTDRAW pipe=0 chan="))
        << "the channel's events name the pipe and the channel";
}

// Counting a node by type: a billboard counts its geometry sets, a light
// point its points, both also under its direction mode (0-2).
TEST(Collect, CountNodeByType)
{
    frametest::startLibrary();
    ztFrameStats *fs = ztNewFStats();
    ztBillboard *bb = ztNewBboard();
    for (int i = 0; i < 3; i++)
        ztAddGSet((ztGeode *)bb, quadAt(0)->nb_getGSet(0));
    ztLightPoint *omni = ztNewLPoint(4), *bi = ztNewLPoint(5);
    ztLPointShape(bi, 2, 30, 30, 1);
    struct Row {
        const char *name;
        ztNode *node;
        std::vector<std::pair<int, float>> adds;
    } rows[] = {
        {"billboard", (ztNode *)bb, {{ZTFSTATS_NODE_BBOARDS, 1}, {ZTFSTATS_NODE_BBOARD_GSETS, 3}}},
        {"omnidirectional light point", (ztNode *)omni,
         {{ZTFSTATS_NODE_LPOINTS, 1}, {ZTFSTATS_NODE_LPOINT_PTS, 4},
          {ZTFSTATS_NODE_LPOINTS_BY_MODE, 1}, {ZTFSTATS_NODE_LPOINT_PTS_BY_MODE, 4}}},
        {"two-way light point", (ztNode *)bi,
         {{ZTFSTATS_NODE_LPOINTS, 1}, {ZTFSTATS_NODE_LPOINT_PTS, 5},
          {ZTFSTATS_NODE_LPOINTS_BY_MODE + 2, 1}, {ZTFSTATS_NODE_LPOINT_PTS_BY_MODE + 2, 5}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ztFStatsValNode rec = {};
        fs->zt_doNodeCount(&rec, r.node);
        ztFStatsValNode want = {};
        want.w[ZTFSTATS_NODES] = 1;
        for (const auto &a : r.adds)
            want.w[a.first] = a.second;
        for (int c = 0; c < ZTFSTATS_NODE_TYPES; c++)
            EXPECT_EQ(rec.w[c], want.w[c]) << "class " << c;
    }
}

namespace {

// Where a sphere or a box lies against the view of windowedChannel (the
// eye at (0, -10, 0) looking along +Y): 0 outside, 1 partly, 2 wholly
// inside.
int classify(const std::vector<ztVec3> &corners, float radius)
{
    bool inside = true;
    for (int p = 0; p < 6; p++) {
        bool allOut = true;
        for (const ztVec3 &w : corners) {
            const float x = w[0], y = w[1] + 10.0f, z = w[2];
            const float d[6] = {(x * kNear - kFrust[0] * y) / hypotf(kNear, kFrust[0]),
                                (kFrust[1] * y - x * kNear) / hypotf(kNear, kFrust[1]),
                                (z * kNear - kFrust[2] * y) / hypotf(kNear, kFrust[2]),
                                (kFrust[3] * y - z * kNear) / hypotf(kNear, kFrust[3]),
                                y - kNear,
                                kFar - y};
            if (d[p] >= -radius)
                allOut = false;
            if (d[p] < radius)
                inside = false;
        }
        if (allOut)
            return 0;
    }
    return inside ? 2 : 1;
}

int APPNext(ztTraverser *, void *) { return ZTTRAV_NEXT; }
int APPSkip(ztTraverser *, void *) { return ZTTRAV_SKIP; }

} // namespace

// The cull's counts of geometry sets and the APP traversal's count of
// nodes, against brute-force counts over the scene: a set is tested only
// under a geode partly in view with no transform pushed, and counts as its
// test finds it; a set not tested counts as its geode lies (wholly inside:
// trivially accepted; partly: non-trivially). The APP traversal visits a
// node whose mask matches and below which an APP callback waits, unless
// a callback above skipped it.
TEST(Collect, GeometrySetCullCountsAndAppVisits)
{
    frametest::startLibrary();
    struct Leaf {
        std::vector<frametest::Quad> quads;
        float lift; // > 0: under a transform moving it up by lift, along +Y
        ztTravFuncType app;
        unsigned int appMask;
    };
    const std::vector<Leaf> leaves = {
        {{{-1, -1, 0, 0, 0}, {0.5f, 0.5f, 1.5f, 1.5f, 0}}, 0, APPNext, ~0u},
        // Inside, across the right side, beyond it, behind the eye.
        {{{-2, -1, -1, 0, 0}, {4, -1, 6, 0, 0}, {8, -1, 9, 0, 0}, {-0.5f, -1, 0.5f, 0, -12}},
         0,
         APPNext,
         0u},
        {{{20, 0, 21, 1, 0}}, 0, nullptr, ~0u},
        {{{-1, 0, 0, 1, 0}, {5.5f, 0, 7.5f, 1, 0}}, 5, APPSkip, ~0u},
        {{{-1, -1, 1, 1, 0}, {1.5f, 1, 2.5f, 2, 0}}, 3, APPNext, ~0u},
    };
    ztScene *scene = ztNewScene();
    ztGroup *root = ztNewGroup();
    ztAddChild((ztGroup *)scene, (ztNode *)root);
    std::vector<ztGeode *> geodes;
    for (const Leaf &l : leaves) {
        ztGeode *g = ztNewGeode();
        for (const frametest::Quad &q : l.quads)
            ztAddGSet(g, ztGetGSet(frametest::litGeode(q), 0));
        geodes.push_back(g);
        ztNode *top = (ztNode *)g;
        if (l.lift > 0) {
            ztDCS *dcs = ztNewDCS();
            ztDCSTrans(dcs, 0, l.lift, 0);
            ztAddChild((ztGroup *)dcs, top);
            top = (ztNode *)dcs;
        }
        ztAddChild(root, top);
        if (l.app) {
            // On the transform when there is one, so that its skip hides
            // the geode's callback below.
            ztNodeTravFuncs(top, ZTTRAV_APP, l.app, NULL);
            if (top != (ztNode *)g)
                ztNodeTravFuncs((ztNode *)g, ZTTRAV_APP, APPNext, NULL);
        }
        ztNodeTravMask(top, ZTTRAV_APP, l.appMask, ZTTRAV_SET_SELF, ZTBITOP_SET);
    }
    ztChannel *chan = windowedChannel(scene);
    ztFrameStats *fs = ztGetChanFStats(chan);
    ztFStatsClass(fs, ZTFSTATS_ENDB | ZTFSTATS_ENCULL, ZTSTATS_ON);
    ztFStatsAttr(fs, ZTFSTATS_UPDATE_FRAMES, 2);
    frames(6);

    // Brute force over the scene as built.
    float want[7] = {};
    int visits = 2; // the scene and the root group lead to the callbacks
    for (size_t i = 0; i < leaves.size(); i++) {
        const Leaf &l = leaves[i];
        if (l.app && l.appMask) {
            visits++; // the leaf's top node
            if (l.lift > 0 && l.app == APPNext)
                visits++; // and the geode below its transform
        }
        ztSphere s;
        ztGetNodeBSphere((ztNode *)geodes[i], &s);
        s.center[1] += l.lift;
        const int geode = classify({s.center}, s.radius);
        if (geode == 0)
            continue;
        for (const frametest::Quad &q : l.quads) {
            int result = geode;
            if (geode == 1 && l.lift == 0) {
                std::vector<ztVec3> corners;
                for (float x : {q.x0, q.x1})
                    for (float z : {q.z0, q.z1})
                        corners.push_back(ztVec3(x, q.y, z));
                result = classify(corners, 0);
                want[1] += 1;
            }
            want[result == 0 ? 5 : result == 2 ? 4 : 6] += 1;
        }
    }
    want[0] = want[4] + want[5] + want[6];
    // The cases the scene is made of.
    EXPECT_GT(want[4], 2);
    EXPECT_GT(want[5], 1);
    EXPECT_GT(want[6], 2);
    const _ztFrameStatsData *cur = fs->zt_getCur();
    for (int k : {0, 1, 4, 5, 6})
        EXPECT_EQ(cur->gsetCull[k], want[k]) << "geometry sets, entry " << k;
    // The APP traversal runs before the application side closes the
    // frame: its count goes with the frame closed into the averages the
    // overlay shows.
    ASSERT_GT(fs->zt_getAvg()->numUpdates, 0);
    EXPECT_EQ(fs->zt_getAvg()->numAppTraversed, (float)visits);
    EXPECT_EQ(visits, 6);
}
