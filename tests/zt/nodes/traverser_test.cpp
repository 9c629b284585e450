// Traversers and paths: construction, roots and path following, the
// matrix stack in both precisions and balanced when it fills up, the
// cached inverse transpose, indentation and the counters.
#include "nodes.h"
#include "support/child.h"

#include <cmath>

using zttest::Leaf;
using zttest::Lines;
using zttest::NotifyCapture;

namespace {

// Paths made for a test, destroyed with it.
class Paths {
public:
    ~Paths()
    {
        for (ztPath *p : made_)
            p->destroy();
    }
    ztPath *operator()(std::initializer_list<ztNode *> nodes)
    {
        ztPath *p = ztNewPath();
        for (ztNode *n : nodes)
            p->add(n);
        made_.push_back(p);
        return p;
    }

private:
    std::vector<ztPath *> made_;
};

} // namespace

TEST(Traverser, Construction)
{
    zttest::configure();
    ztTraverser trav;
    EXPECT_EQ(trav.getIndex(), -1);
    EXPECT_EQ(trav.getNode(), nullptr);
    EXPECT_EQ(trav.getChan(), nullptr);
    EXPECT_EQ(trav.getPath()->num, 0);
    EXPECT_TRUE(trav.getPath()->isOfType(ztGetPathClassType()));
    EXPECT_EQ(trav.matDepth, 0);
    EXPECT_EQ(trav.following, 0);
    EXPECT_EQ(trav.writeFile, nullptr);
    EXPECT_EQ(trav.zt_getCountStats(), 0u);
    for (uint32_t m : trav.travMask)
        EXPECT_EQ(m, 0xffffffffu);
    for (int i = 0; i < ZT_NUM_STATS_COUNTERS; i++) {
        EXPECT_EQ(trav.zt_getNodesTraversed()[i], 0.0f);
        EXPECT_EQ(trav.zt_getNodesEvaluated()[i], 0.0f);
    }
    trav.zt_getNodesTraversed()[ZTSTATS_NODE_GROUP] = 3;
    trav.callbackCount = 2;
    trav.zt_resetStatsCounts();
    EXPECT_EQ(trav.zt_getNodesTraversed()[ZTSTATS_NODE_GROUP], 0.0f);
    EXPECT_EQ(trav.callbackCount, 0);

    ztMatrix m;
    ztGetTravMat(&trav, &m);
    ztMatrix ident;
    ident.makeIdent();
    EXPECT_EQ(memcmp(&m, &ident, sizeof m), 0);

    // On storage of its creator's, which never grows.
    ztGenericMatrix matrices[8];
    void *elements[8];
    ztTraverser fixed(matrices, elements, 8);
    EXPECT_EQ(fixed.matStack.entries, matrices);
    EXPECT_EQ(fixed.getPath()->array, elements);
    NotifyCapture cap(ZT_NFY_WARN);
    for (int i = 0; i < 10; i++)
        fixed.zt_pushMStack();
    EXPECT_EQ(fixed.matDepth, 6);
    EXPECT_EQ(cap.lines().size(), 1u);
}

// The current node and the channel resolve to the application buffer's
// copies first.
TEST(Traverser, NodeAndChannelResolveThroughTheApplicationBuffer)
{
    zttest::configure();
    Leaf *n = Leaf::make();
    ztBuffer *user = ztNewBuffer();
    Leaf *copy = static_cast<Leaf *>(n->zt_bufferClone(user));
    ztTraverser trav;
    trav.node = copy;
    EXPECT_EQ(trav.getNode(), n);
    EXPECT_EQ(ztGetTravNode(&trav), n);
    _ztAppBuffer->zt_setId(n->zt_getztId(), NULL);
    ztSelectBuffer(user);
    EXPECT_EQ(trav.getNode(), copy);
    ztSelectBuffer(_ztAppBuffer);
    EXPECT_EQ(trav.getNode(), nullptr);
    _ztAppBuffer->zt_setId(n->zt_getztId(), n);

    // The channel likewise: the application buffer's copy first.
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    trav.chan = static_cast<ztChannel *>(chan->zt_bufferClone(user));
    EXPECT_EQ(ztGetTravChan(&trav), chan);
}

TEST(Traverser, RootsAndPaths)
{
    zttest::configure();
    ztGroup *top = new ztGroup, *mid = new ztGroup;
    Leaf *a = Leaf::make(), *b = Leaf::make();
    top->nb_addChild(a);
    top->nb_addChild(mid);
    mid->nb_addChild(Leaf::make());
    mid->nb_addChild(b);

    Paths pathOf;
    ztTraverser trav;
    trav.zt_setRoot(top);
    EXPECT_EQ(trav.node, top);
    EXPECT_EQ(trav.getPath()->num, 1);
    EXPECT_EQ(trav.getPath()->array[0], (void *)top);
    EXPECT_EQ(trav.following, 0);

    // A path of one node is a root.
    ztTraverser one;
    one.zt_setPath(pathOf({mid}), 0);
    EXPECT_EQ(one.node, mid);
    EXPECT_EQ(one.getPath()->num, 1);
    EXPECT_EQ(one.following, 0);
    EXPECT_EQ(one.followIndex, 0);
    EXPECT_EQ(one.zt_nextInPath(mid), -1);

    // Three nodes: the root current, then the children's indices; the
    // path is used up after the second.
    trav.zt_setPath(pathOf({top, mid, b}), 5);
    EXPECT_EQ(trav.node, top);
    EXPECT_EQ(trav.followMode, 5);
    EXPECT_EQ(trav.following, 1);
    EXPECT_EQ(trav.zt_nextInPath(top), 1);
    EXPECT_EQ(trav.following, 1);
    EXPECT_EQ(trav.zt_nextInPath(mid), 1);
    EXPECT_EQ(trav.following, 0);
    EXPECT_EQ(trav.zt_nextInPath(mid), -1);

    // Nothing to visit below a leaf or a childless group; a node that is no
    // child of the group asked about gives child 0.
    ztGroup *childless = new ztGroup;
    const struct {
        ztNode *at;
        int answer;
        std::string warning;
    } rows[] = {
        {a, -1, ""},
        {childless, -1, ""},
        {NULL, -1, ""},
        {mid, 0, "Bad ztPath! Defaulting to child 0"},
    };
    for (const auto &r : rows) {
        trav.zt_setPath(pathOf({top, a, a}), 0);
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(trav.zt_nextInPath(r.at), r.answer);
        EXPECT_EQ(cap.lines(), zttest::usageWarning(r.warning));
    }

    // An empty or NULL path is refused: the traverser is unchanged.
    trav.zt_setRoot(mid);
    for (ztPath *p : {pathOf({}), (ztPath *)NULL}) {
        NotifyCapture cap(ZT_NFY_WARN);
        trav.zt_setPath(p, 0);
        EXPECT_EQ(trav.node, mid);
        EXPECT_EQ(trav.following, 0);
        EXPECT_EQ(cap.lines(), Lines{"2/1 ztTraverser::zt_setPath() NULL or empty ztPath."});
    }
}

TEST(Traverser, MatrixStack)
{
    zttest::configure();
    ztTraverser trav;
    ztMatrix4d d;
    d.makeTrans(1.0 / 3.0, 1e-9, 123456789.123);
    trav.zt_pushMStack();
    trav.zt_preMultMStackd(d);
    EXPECT_EQ(trav.matDepth, 1);
    ztMatrix f;
    ztGetTravMat(&trav, &f);
    EXPECT_EQ(f[3][0], (float)(1.0 / 3.0));
    EXPECT_EQ(f[3][2], (float)123456789.123);
    ztMatrix4d back;
    trav.getMatD(back);
    EXPECT_EQ(back[3][0], 1.0 / 3.0);
    EXPECT_EQ(back[3][1], 1e-9);

    ztMatrix s;
    s.makeScale(2.0f, 4.0f, 0.1f);
    trav.zt_pushIdentMStack();
    trav.zt_preMultMStack(s);
    ztMatrix4d wide;
    ztGetTravMatD(&trav, &wide);
    EXPECT_EQ(wide[2][2], (double)0.1f);
    EXPECT_EQ(wide[3][2], 0.0);
    trav.zt_popMStack();
    trav.zt_popMStack();
    EXPECT_EQ(trav.matDepth, 0);

    // The inverse transpose of the top, computed once per top.
    ztMatrix r;
    r.makeRot(30.0f, 0.0f, 0.0f, 1.0f);
    trav.zt_pushMStack();
    trav.zt_preMultMStack(s);
    trav.zt_preMultMStack(r);
    const ztMatrix it = trav.zt_getInvTranspose();
    ztMatrix top;
    trav.getMat(top);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            float sum = 0; // (M^-T)^T M = M^-1 M = I on the 3x3 part
            for (int k = 0; k < 3; k++)
                sum += it[k][i] * top[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
        }
    trav.matStack.load4f(s); // behind the traverser's back: the cache stays
    EXPECT_EQ(memcmp(&trav.zt_getInvTranspose(), &it, sizeof it), 0);
    trav.zt_pushMStack();
    EXPECT_NE(memcmp(&trav.zt_getInvTranspose(), &it, sizeof it), 0);
}

// Pushes refused by a full stack take their transforms and pops with
// them: the levels above keep their matrices, with one warning.
TEST(Traverser, MatrixStackStaysBalancedWhenFull)
{
    zttest::configure();
    ztTraverser trav;
    ztMatrix step;
    step.makeTrans(1.0f, 0.0f, 0.0f);
    NotifyCapture cap(ZT_NFY_WARN);
    const int deep = 300;
    for (int i = 0; i < deep; i++) {
        trav.zt_pushMStack();
        trav.zt_preMultMStack(step);
    }
    const int held = trav.matDepth;
    EXPECT_LT(held, deep);
    ztMatrix m;
    trav.getMat(m);
    EXPECT_EQ(m[3][0], (float)held);
    trav.zt_pushIdentMStack();
    trav.getMat(m);
    EXPECT_EQ(m[3][0], (float)held);
    trav.zt_popMStack();
    for (int i = deep - 1; i >= 0; i--) {
        trav.zt_popMStack();
        trav.getMat(m);
        EXPECT_EQ(m[3][0], (float)std::min(i, held)) << i;
    }
    EXPECT_EQ(trav.matDepth, 0);
    EXPECT_EQ(cap.lines(), (Lines{"2/2 ztTraverser::zt_pushMStack() Matrix stack full at " +
                                  std::to_string(held + 1) +
                                  " levels: the transforms below are not applied."}));
}

TEST(Traverser, Indentation)
{
    zttest::configure();
    ztTraverser trav;
    trav.zt_indent(1); // no file: nothing
    trav.writeLevel = 3;
    trav.writeIndex = 7;
    EXPECT_EQ(zttest::printed([&](FILE *f) {
                  trav.writeFile = f;
                  trav.zt_indent(1);
                  fputs("|\n", f);
                  trav.zt_indent(0);
                  fputs("|\n", f);
              }),
              "      [3:7]|\n        |\n");
}
