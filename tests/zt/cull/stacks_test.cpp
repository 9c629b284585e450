// The culler's stacks beyond their capacity: one warning each, the pushes
// past the capacity and their pops skipped, and the levels around them
// intact (run under the sanitizers, so nothing is written or read outside
// the stacks).
#include "zt/cull/cull.h"

using namespace culltest;

namespace {

const float grey[4] = {0.5f, 0.5f, 0.5f, 1};

int pre(ztTraverser *, void *) { return 0; }
int post(ztTraverser *, void *) { return 0; }

// The data of each CALLBACK token, in order, with '+' for a pre- and '-'
// for a post-callback.
std::vector<std::string> callbacks(const ztDispList *dl)
{
    std::vector<std::string> out;
    for (const std::vector<uint64_t> &t : zttest::dlCells(dl)) {
        if (std::string(ztDispList::qv_getCmdString((int)t[0])) != "CALLBACK")
            continue;
        // Cells: the replay function, the count, then the record.
        const _ztCallbackRecord *r = reinterpret_cast<const _ztCallbackRecord *>(&t[3]);
        out.push_back((r->func == pre ? "+" : "-") + std::to_string((intptr_t)r->data));
    }
    return out;
}

std::vector<std::string> warnings(const zttest::NotifyCapture &capture)
{
    return capture.lines(ZT_NFY_WARN);
}

// The 64 outermost levels (those a snapshot holds) each entered once and
// left once, innermost first.
std::vector<std::string> outerSixtyFour()
{
    std::vector<std::string> want;
    for (int i = 0; i < 64; i++)
        want.push_back("+" + std::to_string(i));
    for (int i = 63; i >= 0; i--)
        want.push_back("-" + std::to_string(i));
    return want;
}

} // namespace

TEST(CullStacks, TransformsBeyond256)
{
    configure();
    ztChannel *chan = newChannel();
    chan->nb_setTravMode(ZTTRAV_CULL, 5); // drawn at once, where the test sees them
    ztMatrix step;
    step.makeTrans(1, 0, 0);
    zttest::NotifyCapture capture(ZT_NFY_WARN);
    cullInto(chan, [&](_ztCuller *cu) {
        for (int i = 0; i < 300; i++)
            cu->pushXform(step, 1, 0, 0);
        EXPECT_EQ(cu->matDepth, ZTCULL_MAX_XFORMS);
        ztMatrix top;
        cu->getMat(top);
        EXPECT_EQ(top.mat[3][0], 256.0f);
        for (int i = 0; i < 44; i++)
            cu->popXform();
        // The refused pushes are gone: depth 256 is in force again.
        EXPECT_EQ(cu->matDepth, ZTCULL_MAX_XFORMS);
        cu->getMat(top);
        EXPECT_EQ(top.mat[3][0], 256.0f);
        for (int i = 0; i < 246; i++)
            cu->popXform();
        EXPECT_EQ(cu->matDepth, 10);
        EXPECT_EQ(cu->zt_getXform()->mat4f.mat[3][0], 10.0f);
        for (int i = 0; i < 10; i++)
            cu->popXform();
        EXPECT_EQ(cu->matDepth, 0);
        return 0;
    });
    EXPECT_EQ(warnings(capture),
              std::vector<std::string>{
                  "2/2 _ztCuller::pushXform() Transform stack full at 256 levels: the "
                  "transforms below are not applied."});
}

TEST(CullStacks, DrawCallbacksBeyond512AndSnapshotsBeyond64)
{
    configure();
    ztChannel *chan = newChannel();
    chan->nb_setTravMode(ZTTRAV_CULL, 5);
    zttest::NotifyCapture capture(ZT_NFY_WARN);
    ztDispList *dl = cullInto(chan, [&](_ztCuller *cu) {
        for (intptr_t i = 0; i < 600; i++)
            cu->pushFunc(pre, post, (void *)i);
        for (int i = 0; i < 600; i++)
            cu->popFunc();
        return 0;
    });
    // Each push opens a sort level too: those run out first.
    EXPECT_EQ(warnings(capture),
              (std::vector<std::string>{
                  "2/1 _ztCuller::pushSort stack overflow. Hierarchy deeper than 512",
                  "2/2 Maximum draw function stack depth of 512 exceeded\n",
                  "2/2 Draw callback stack size of 64 is exceeded\n"}));
    EXPECT_EQ(callbacks(dl), outerSixtyFour());
}

TEST(CullStacks, SixtyFiveCallbackLevelsAboveASet)
{
    configure();
    ztChannel *chan = newChannel();
    chan->nb_setTravMode(ZTTRAV_CULL, 5);
    ztGeoSet *g = quad(0, 0, 1, 1, 0, grey);
    zttest::NotifyCapture capture(ZT_NFY_WARN);
    ztDispList *dl = cullInto(chan, [&](_ztCuller *cu) {
        for (intptr_t i = 0; i < 65; i++)
            cu->pushFunc(pre, post, (void *)i);
        cu->add(g);
        const _ztFuncState *snap = cu->zt_getSnapshot(cu->zt_getFuncs());
        EXPECT_EQ(snap[0].count, 64);
        // The stack itself keeps its 65 levels.
        for (int i = 0; i < 65; i++)
            cu->popFunc();
        return 0;
    });
    EXPECT_EQ(warnings(capture),
              std::vector<std::string>{"2/2 Draw callback stack size of 64 is exceeded\n"});
    EXPECT_EQ(callbacks(dl), outerSixtyFour());
}

TEST(CullStacks, ModesBeyond512)
{
    configure();
    ztChannel *chan = newChannel();
    zttest::NotifyCapture capture(ZT_NFY_WARN);
    cullInto(chan, [&](_ztCuller *cu) {
        for (int i = 0; i < 600; i++) {
            if (i % 2)
                cu->pushMSMask(i / 1000.0f);
            else
                cu->pushDecal(ZTDECAL_LAYER, NULL);
        }
        EXPECT_EQ(cu->zt_getModeState().index, 510);
        for (int i = 0; i < 89; i++)
            cu->popMode();
        // Entry 511 is in force again, unchanged.
        EXPECT_EQ(cu->zt_getModeState().index, 510);
        EXPECT_EQ(cu->zt_getModeState().msMask, 509 / 1000.0f);
        cu->popMode();
        EXPECT_EQ(cu->zt_getModeState().index, 509);
        for (int i = 0; i < 510; i++)
            cu->popDecal();
        EXPECT_EQ(cu->zt_getModeState().index, -1);
        // A pop too many stays at the base entry.
        cu->popMode();
        EXPECT_EQ(cu->zt_getModeState().index, -1);
        return 0;
    });
    EXPECT_EQ(warnings(capture),
              std::vector<std::string>{"2/2 Maximum mode stack depth of 512 exceeded\n"});
}

TEST(CullStacks, SortLevelsBeyond512)
{
    configure();
    ztChannel *chan = newChannel();
    ztGeoSet *outer = quad(0, 0, 1, 1, 0, grey), *inner = quad(0, 0, 1, 1, 0, grey),
             *after = quad(0, 0, 1, 1, 0, grey);
    zttest::NotifyCapture capture(ZT_NFY_WARN);
    ztDispList *dl = cullInto(chan, [&](_ztCuller *cu) {
        cu->pushSort();
        cu->add(outer);
        for (int i = 0; i < 600; i++)
            cu->pushSort();
        cu->add(inner);
        for (int i = 0; i < 600; i++)
            cu->popSort();
        // The level of `outer` is still open: `after` joins it.
        cu->add(after);
        cu->popSort();
        return 0;
    });
    EXPECT_EQ(warnings(capture),
              std::vector<std::string>{
                  "2/1 _ztCuller::pushSort stack overflow. Hierarchy deeper than 512"});
    EXPECT_EQ(tokens(dl, {{outer, "outer"}, {inner, "inner"}, {after, "after"}}),
              (Names{"DRAW inner", "DRAW outer", "DRAW after"}));
}
