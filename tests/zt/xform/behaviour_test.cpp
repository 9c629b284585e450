// What the coordinate systems do beside their matrices: the cull of rows
// of boxes under each kind against numpy's frustum; the identity and
// translation flags and the printout; fixed matrix types; the stack a
// stopping child leaves; the application walk's matrix; and the warnings
// of a rescaled zero axis, of a double flux node's bound and of values
// that are not finite.
#include "xformtest.h"

#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

using walktest::Lines;
using zttest::NotifyCapture;

namespace {

// Returns what print writes for the node. It goes through a temporary file because print wants a
// FILE; the fclose must come before the read, or buffered text could be missing.
std::string printed(ztNode *node)
{
    zttest::TempDir dir;
    FILE *f = fopen(dir.path("out.txt").c_str(), "w");
    node->print(32, 1, "", f);
    fclose(f);
    std::ifstream in(dir.path("out.txt"));
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace

// Rows 0 to 3 use single-precision nodes, rows 4 and 5 double-precision ones. The expected boxes
// are computed from the row's string and the drawn ones from the node, so a node that applies its
// transform wrongly disagrees with the oracle.
TEST(XformBehaviour, RowsUnderEachKindCulledAgainstTheFrustum)
{
    walktest::configure();
    // Six rows of 30 boxes, each row's boxes built at the origin's row and
    // placed by a transform of another kind.
    ztFlux *flux = new ztFlux(sizeof(ztMatrix), 1);
    ztFlux *fluxd = new ztFlux(sizeof(ztMatrix4d), 1);
    const char *const rows[] = {"S 1 1 1",  "T 0 8 0",  "S 2 2 2 T 0 16 0",
                                "T 0 32 0", "T 0 40 0", "T -10 48 0"};
    ztGroup *root = new ztGroup;
    std::vector<ztGeode *> geodes;
    Lines boxes;
    for (int r = 0; r < 6; r++) {
        const ztMatrix4d md = xformtest::compose(rows[r]);
        // The oracle's boxes come from this single-precision copy in every row, also where the
        // node itself is given md.
        const ztMatrix m = xformtest::single(md);
        ztGroup *node;
        switch (r) {
        case 0:
            node = new ztSCS(&m);
            break;
        case 1: {
            ztDCS *d = new ztDCS;
            // Has to repeat the translation in rows[1]: the oracle's boxes are placed from the
            // string, the drawn ones from this call.
            d->nb_setTrans(0, 8, 0);
            node = d;
            break;
        }
        case 2: {
            ztDCS *d = new ztDCS;
            d->nb_setMat(m);
            node = d;
            break;
        }
        case 3:
            *static_cast<ztMatrix *>(flux->getWritableData()) = m;
            // The matrix is written into the flux's buffer first and then published, so the node
            // finds it there when it is built.
            flux->writeComplete();
            node = new ztFCS(flux);
            break;
        case 4:
            node = new ztDoubleSCS(&md);
            break;
        default:
            *static_cast<ztMatrix4d *>(fluxd->getWritableData()) = md;
            fluxd->writeComplete();
            node = new ztDoubleFCS(fluxd);
        }
        root->nb_addChild(node);
        for (int c = 0; c < 30; c++) {
            // Box c spans 4c to 4c + 2 in x, leaving gaps of 2. Under row 2's scale and shift, box
            // 3 (12 to 14) ends up at x 24 to 28, y 16 to 20.
            const ztVec3 lo(c * 4.0f, 0, 0), hi(c * 4.0f + 2, 2, 2);
            ztGeode *g = walktest::boxGeode(lo, hi);
            node->nb_addChild(g);
            geodes.push_back(g);
            ztVec3 a, b;
            // Two opposite corners are enough because the rows only translate and scale by
            // positive factors, which keeps lo below hi. A row with a rotation would need all
            // eight corners.
            a.xformPt(lo, m);
            b.xformPt(hi, m);
            std::ostringstream line;
            // Nine significant digits bring a float back exactly, so the oracle works on the same
            // values as the library.
            line.precision(9);
            line << "B " << a[0] << ' ' << a[1] << ' ' << a[2] << ' ' << b[0] << ' ' << b[1] << ' '
                 << b[2];
            boxes.push_back(line.str());
        }
    }
    NotifyCapture quiet(ZT_NFY_WARN);
    ztChannel *chan = walktest::newChannel(50, 40, 1, 200, ztVec3(40, -40, 10), ztVec3(20, -5, 0));
    ztVec3 c[8];
    chan->nb_getNear(c[0], c[1], c[2], c[3]);
    chan->nb_getFar(c[4], c[5], c[6], c[7]);
    std::ostringstream f;
    // The view goes over as one line of 24 numbers: the four near corners, then the four far ones.
    f.precision(9);
    f << "F";
    for (const ztVec3 &v : c)
        f << ' ' << v[0] << ' ' << v[1] << ' ' << v[2];
    Lines input{f.str()};
    input.insert(input.end(), boxes.begin(), boxes.end());
    const Lines expect = walktest::oracle("cull", input);
    // The oracle answers one line per box and none for the F line. The loop below indexes expect
    // by geode, so a short answer has to end the test here.
    ASSERT_EQ(expect.size(), geodes.size()) << "(python3-numpy: scripts/setup.sh)";
    int result = -1;
    const std::set<const void *> drawn = walktest::cull(chan, root, 1, &result);
    EXPECT_EQ(result, ZTTRAV_NEXT);
    int meets = 0, outside = 0;
    for (size_t i = 0; i < geodes.size(); i++) {
        std::istringstream e(expect[i]);
        int sphereMeets, sphereOut;
        // Two separate flags: one demands that the box is drawn, the other that it is not. A box
        // with neither set is left unchecked.
        e >> sphereMeets >> sphereOut;
        const bool got = drawn.count(geodes[i]->nb_getGSet(0)) != 0;
        if (sphereMeets) {
            EXPECT_TRUE(got) << "row " << i / 30 << " box " << i % 30;
        }
        // Below a double-precision transform the leaves are not tested
        // against the view (their bounds are single-precision): drawn.
        if (sphereOut && i < 4 * 30) {
            // Index 120 is the first box of row 4, the ztDoubleSCS, so this holds for the four
            // single-precision rows alone.
            EXPECT_FALSE(got) << "row " << i / 30 << " box " << i % 30;
        }
        meets += sphereMeets;
        outside += sphereOut;
    }
    // Keeps the comparison meaningful: of the 180 boxes more than 30 must fall on each side, so a
    // view that took in everything or nothing would fail here.
    EXPECT_GT(meets, 30);
    EXPECT_GT(outside, 30);
}

TEST(XformBehaviour, FlagsPrintoutAndMatrixTypes)
{
    walktest::configure();
    const ztMatrix ident = xformtest::single(xformtest::compose(""));
    const ztMatrix move = xformtest::single(xformtest::compose("T 1 2 3"));
    ztSCS *a = new ztSCS(&ident);
    ztSCS *b = new ztSCS(&move);
    // The identity also counts as a translation, by zero, so it carries both bits, while a real
    // move carries just the one.
    EXPECT_EQ(a->flags & (ztNode::XFORM_TRANSLATE | ztNode::XFORM_IDENTITY),
              ztNode::XFORM_TRANSLATE | ztNode::XFORM_IDENTITY);
    EXPECT_EQ(b->flags & (ztNode::XFORM_TRANSLATE | ztNode::XFORM_IDENTITY),
              ztNode::XFORM_TRANSLATE);
    EXPECT_NE(printed(a).find("Matrix: IDENTITY\n"), std::string::npos) << printed(a);
    EXPECT_NE(printed(b).find("Matrix: {1.000000 0.000000 0.000000 0.000000\n"), std::string::npos)
        << printed(b);
    ztDCS *d = new ztDCS;
    // A rotation clears both flags but leaves the axes at length 1, hence the printed maximum
    // scale of 1.
    d->nb_setRot(90, 0, 0);
    EXPECT_EQ(d->flags & (ztNode::XFORM_TRANSLATE | ztNode::XFORM_IDENTITY), 0u);
    EXPECT_NE(printed(d).find("\t    Max Scale: 1.000000\n"), std::string::npos) << printed(d);

    // A fixed type without the scale bit vouches for unit normals (no
    // renormalising), but the node keeps the scale the matrix really has
    // and its bound holds what it draws; an equal type changes nothing.
    EXPECT_EQ(d->nb_getMatType(), ~0u);
    d->nb_setMatType(ZTMTX_TRANSLATE | ZTMTX_ROTATE);
    d->nb_setMat(xformtest::single(xformtest::compose("S 2 2 2")));
    // hasScale follows the fixed type, which lacks the scale bit, while scale and maxScale are
    // taken from the matrix and read 2.
    EXPECT_EQ(d->hasScale, 0);
    EXPECT_EQ(d->scale[0], 2.0f);
    EXPECT_EQ(d->maxScale, 2.0f);
    EXPECT_EQ(d->nb_getMatType(), (unsigned)(ZTMTX_TRANSLATE | ZTMTX_ROTATE));
    d->nb_setMatType(~0u);
    EXPECT_EQ(d->nb_getMatType(), ~0u);

    ztFlux *flux = new ztFlux(sizeof(ztMatrix), 1);
    ztFCS *f = new ztFCS(flux);
    // Nothing was written to this flux, so hasScale can only come from the type: the scale bit
    // turns it on, a translate type turns it off again.
    f->nb_setMatType(ZTMTX_SCALE);
    EXPECT_EQ(f->hasScale, 1);
    f->nb_setMatType(ZTMTX_TRANSLATE);
    EXPECT_EQ(f->hasScale, 0);
    EXPECT_EQ(f->nb_getMatType(), (unsigned)ZTMTX_TRANSLATE);
    f->nb_setMatType(~0u);
    EXPECT_EQ(f->nb_getMatType(), ~0u);
}

namespace {

int stopCull(ztTraverser *, void *) { return ZTTRAV_STOP; }
// -1 stands for a callback that has not run; it is put back before each case so an old depth can't
// pass for a new one.
int depthAtPost = -1;
// Set as the root's post callback, it sees the stack as the children left it.
int recordDepth(ztTraverser *trav, void *)
{
    depthAtPost = trav->matDepth;
    return ZTTRAV_NEXT;
}
ztMatrix seenInApp;
int appMatDepth = -1;
// Copies the current top matrix and the depth while the node's transform is still pushed, then
// prunes what lies below.
int skipApp(ztTraverser *trav, void *)
{
    trav->getMat(seenInApp);
    appMatDepth = trav->matDepth;
    return ZTTRAV_SKIP;
}

} // namespace

TEST(XformBehaviour, StacksAroundStoppedAndSkippedVisits)
{
    walktest::configure();
    // A child ending the cull: the static node pops its transform, the
    // flux node leaves it to the culler's next start.
    ztFlux *flux = new ztFlux(sizeof(ztMatrix), 1);
    const ztMatrix move = xformtest::single(xformtest::compose("T 1 2 3"));
    *static_cast<ztMatrix *>(flux->getWritableData()) = move;
    flux->writeComplete();
    ztChannel *chan = walktest::newChannel(60, 50, 1, 100, ztVec3(0, -20, 0), ztVec3(0, 0, 0));
    // depth is what the root's post callback must find: 0 where the transform was popped, 1 where
    // it was left on the stack.
    const struct {
        const char *name;
        ztGroup *node;
        int depth;
    } cases[] = {{"SCS", new ztSCS(&move), 0}, {"FCS", new ztFCS(flux), 1}};
    for (const auto &c : cases) {
        ztGroup *root = new ztGroup;
        root->nb_addChild(c.node);
        ztGeode *g = walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(1, 1, 1));
        g->nb_setTravFuncs(ZTTRAV_CULL, stopCull, NULL);
        c.node->nb_addChild(g);
        // The callback sits on the root, above the transform, and is expected to run even though
        // the leaf stopped the walk.
        root->nb_setTravFuncs(ZTTRAV_CULL, NULL, recordDepth);
        depthAtPost = -1;
        int result = -1;
        walktest::cull(chan, root, 1, &result);
        EXPECT_EQ(depthAtPost, c.depth) << c.name;
    }

    // A pre-APP callback answering ZTTRAV_SKIP sees the node's matrix, and
    // the walk leaves the traverser's stack as it found it.
    const ztMatrix4d md = xformtest::compose("T 4 5 6");
    ztDoubleSCS *dscs = new ztDoubleSCS(&md);
    ztSCS *scs = new ztSCS(&move);
    // The casts give both nodes one type, which the braced list needs to be iterated over.
    for (ztGroup *n : {(ztGroup *)scs, (ztGroup *)dscs}) {
        n->nb_setTravFuncs(ZTTRAV_APP, skipApp, NULL);
        n->nb_clean(ztNode::DIRTY_BITS, NULL);
        ztTraverser trav;
        // The skip is used up at the node: the caller gets ZTTRAV_NEXT, so siblings would still be
        // walked. The traverser is new for each node, so its depth starts at 0.
        EXPECT_EQ(n->app(&trav), ZTTRAV_NEXT);
        EXPECT_EQ(appMatDepth, 1);
        // Row 3 of the matrix holds the translation, so x is 1 from "T 1 2 3" and 4 from "T 4 5
        // 6". The double node's matrix is read in single precision too.
        EXPECT_EQ(seenInApp.mat[3][0], n == scs ? 1.0f : 4.0f);
        EXPECT_EQ(trav.matDepth, 0);
    }
}

TEST(XformBehaviour, Warnings)
{
    walktest::configure();
    {
        // Rescaling an axis scaled to 0 leaves it, with a warning.
        ztDCS *d = new ztDCS;
        d->nb_setMat(xformtest::single(xformtest::compose("R 30 0 0")));
        d->nb_setScale(1, 0, 1);
        // Has the matrix built with the zeroed axis before the capture starts, so that the next
        // scale really has an axis of length 0 to change.
        d->nb_getMatPtr();
        NotifyCapture cap(ZT_NFY_WARN);
        d->nb_setScale(1, 2, 1);
        const ztMatrix *m = d->nb_getMatPtr();
        EXPECT_EQ(cap.lines(),
                  Lines{"2/1 ztDCS::zt_cleanMat() Axis 1 was scaled by 0 and keeps that scale."});
        // Going from 0 to 2 by a ratio would compute 2 / 0 times 0, which is NaN; the axis must
        // stay at 0 instead.
        EXPECT_EQ(m->mat[1][0], 0.0f);
        EXPECT_FALSE(std::isnan(m->mat[1][1]));
    }
    {
        // Every bound recomputation of a double flux node says it does
        // not round upward.
        ztFlux *fluxd = new ztFlux(sizeof(ztMatrix4d), 1);
        static_cast<ztMatrix4d *>(fluxd->getWritableData())->makeIdent();
        fluxd->writeComplete();
        ztDoubleFCS *f = new ztDoubleFCS(fluxd);
        // Starts after the flux and node are set up, and the comparison is exact, so adding the
        // child and asking for the bound must give one warning together.
        NotifyCapture cap(ZT_NFY_WARN);
        f->nb_addChild(walktest::sphereGeode(ztVec3(0, 0, 0), 1));
        ztSphere b;
        f->nb_getBound(&b);
        EXPECT_EQ(cap.lines(),
                  Lines{"2/5 XXX ztDoubleFCS::zt_cleanXBSphere -- not rounding upward"});
    }
    {
        // Values that are not finite are refused by every setter of both
        // dynamic forms and by a static bound, and change nothing: the
        // scene's bound stays finite.
        const float inf = INFINITY, nan = NAN;
        ztDCS *d = new ztDCS;
        ztDoubleDCS *dd = new ztDoubleDCS;
        ztGroup *top = new ztGroup;
        ztGroup *fixed = new ztGroup;
        // Each group holds a unit sphere at (1, 2, 3). The two dynamic nodes then move theirs by
        // (4, 5, 6) to (5, 7, 9), so the bound of top depends on both their matrices.
        for (ztGroup *g : {(ztGroup *)d, (ztGroup *)dd, fixed}) {
            g->nb_addChild(walktest::sphereGeode(ztVec3(1, 2, 3), 1));
            top->nb_addChild(g);
        }
        d->nb_setTrans(4, 5, 6);
        dd->nb_setTrans(4, 5, 6);
        ztSphere before;
        // Taken once the good translations are in and before any bad value, as the reference for
        // the end of the block.
        top->nb_getBound(&before);
        ztMatrix bad = xformtest::single(xformtest::compose("S 2 2 2"));
        // One entry is bad and the rest is a valid scale by 2, so a matrix applied in part would
        // change the bound.
        bad.mat[3][1] = nan;
        ztMatrix4d badd = xformtest::compose("S 2 2 2");
        badd.mat[0][2] = -inf;
        ztCoord c;
        c.xyz.set(0, inf, 0);
        c.hpr.set(0, 0, 0);
        ztCoordd cd;
        cd.xyz.set(0, 0, 0);
        cd.hpr.set(nan, 0, 0);
        ztSphere s;
        s.center.set(0, 0, 0);
        s.radius = inf;
        // The lambdas hold references to the nodes and bad values above, so those have to outlive
        // the loop that calls them.
        const struct {
            std::function<void()> set;
            const char *warning;
        } cases[] = {
            {[&] { d->nb_setMat(bad); }, "ztDCS::nb_setMat() Matrix not finite: ignored."},
            {[&] { d->nb_setCoord(&c); }, "ztDCS::nb_setCoord() Values not finite: ignored."},
            {[&] { d->nb_setRot(0, nan, 0); }, "ztDCS::nb_setRot() Values not finite: ignored."},
            {[&] { d->nb_setTrans(inf, 0, 0); },
             "ztDCS::nb_setTrans() Values not finite: ignored."},
            {[&] { d->nb_setScale(nan); }, "ztDCS::nb_setScale() Values not finite: ignored."},
            {[&] { d->nb_setScale(1, 1, -inf); },
             "ztDCS::nb_setScale() Values not finite: ignored."},
            {[&] { dd->nb_setMat(badd); }, "ztDoubleDCS::nb_setMat() Matrix not finite: ignored."},
            {[&] { dd->nb_setCoordd(&cd); },
             "ztDoubleDCS::nb_setCoordd() Values not finite: ignored."},
            {[&] { dd->nb_setScale(INFINITY); },
             "ztDoubleDCS::nb_setScale() Values not finite: ignored."},
            {[&] { fixed->nb_setBound(&s, ZTNODE_BOUND_STATIC); },
             "ztNode::nb_setBound() Sphere not finite: ignored."},
        };
        for (const auto &k : cases) {
            // A new capture for each case ties one warning to one setter.
            NotifyCapture cap(ZT_NFY_WARN);
            k.set();
            EXPECT_EQ(cap.lines(), Lines{std::string("2/1 ") + k.warning});
        }
        ztSphere after;
        top->nb_getBound(&after);
        // Compared exactly, with no tolerance: refused values must leave the very same bound.
        EXPECT_EQ(after.radius, before.radius);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(after.center[i], before.center[i]) << i;
        // 5 is the y of the translation set before the cases, so neither the NaN matrix nor the
        // later setters replaced it.
        EXPECT_EQ(d->nb_getMatPtr()->mat[3][1], 5.0f);
        // The refused sphere must not leave the node marked as having a static bound either.
        EXPECT_EQ(fixed->flags & ztNode::STATIC_BOUND, 0u);
    }
}

TEST(XformBehaviour, FlattenMovesCoordinatesAndNormals)
{
    // A static node's matrix goes into its geode's coordinates and
    // normals; a dynamic node below a static one is kept, wrapped in a
    // new static node that holds what lay above it.
    walktest::configure();
    // The uneven scale matters: normals multiplied by the same matrix as points would come out
    // tilted, so a mix-up between the two shows.
    const char *ops = "S 1 2 3 R 30 20 10 T 4 5 6";
    const ztMatrix m = xformtest::single(xformtest::compose(ops));
    ztGroup *root = new ztGroup;
    ztSCS *scs = new ztSCS(&m);
    root->nb_addChild(scs);
    const float pts[9] = {0, 0, 0, 1, 0.5f, -2, -1, 3, 0.25f};
    const float nrm[9] = {0, 0, 1, 0.6f, 0.8f, 0, 0, -1, 0};
    float *coords = static_cast<float *>(ztMemory::malloc(sizeof pts, NULL));
    float *normals = static_cast<float *>(ztMemory::malloc(sizeof nrm, NULL));
    // The set gets copies, so pts and nrm keep the values from before the flattening as input for
    // the oracle.
    memcpy(coords, pts, sizeof pts);
    memcpy(normals, nrm, sizeof nrm);
    ztGeoSet *gs = new ztGeoSet;
    gs->setPrimType(ZTGS_TRIS);
    gs->setNumPrims(1);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    gs->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, normals, NULL);
    ztGeode *geode = new ztGeode;
    geode->nb_addGSet(gs);
    scs->nb_addChild(geode);
    ztDCS *dcs = new ztDCS;
    dcs->nb_setTrans(1, 0, 0);
    scs->nb_addChild(dcs);

    std::ostringstream mline;
    mline.precision(9);
    mline << "M";
    // Writes the matrix row by row: i = 6 is mat[1][2].
    for (int i = 0; i < 16; i++)
        mline << ' ' << m.mat[i / 4][i % 4];
    Lines input{mline.str()};
    for (int k = 0; k < 3; k++) {
        std::ostringstream p, n;
        // The default six digits are enough, as these constants are short decimals.
        p << "P " << pts[3 * k] << ' ' << pts[3 * k + 1] << ' ' << pts[3 * k + 2];
        n << "N " << nrm[3 * k] << ' ' << nrm[3 * k + 1] << ' ' << nrm[3 * k + 2];
        input.push_back(p.str());
        input.push_back(n.str());
    }
    const Lines expect = xformtest::oracle(input, "flatten");
    // Three points and three normals, answered in the order sent; the M line gets no answer.
    ASSERT_EQ(expect.size(), 6u) << "(python3-numpy: scripts/setup.sh)";

    EXPECT_EQ(ztFlatten((ztNode *)root, 0), 0);
    // The matrix has moved into what lies below, so the static node itself must be left as the
    // identity.
    EXPECT_NE(printed(scs).find("Matrix: IDENTITY\n"), std::string::npos);
    // Fetched anew from the geode, so the check holds whether flattening rewrites the set or puts
    // another in its place.
    const ztGeoSet *flat = geode->nb_getGSet(0);
    const float *c = static_cast<const float *>(flat->qv_getList(ZTGS_COORD3));
    const float *n = static_cast<const float *>(flat->qv_getList(ZTGS_NORMAL3));
    for (int k = 0; k < 3; k++) {
        std::istringstream ep(expect[2 * k]), en(expect[2 * k + 1]);
        for (int i = 0; i < 3; i++) {
            float wp, wn;
            ep >> wp;
            en >> wn;
            // The tolerance grows with the value above 1 and is fixed below: 1.2e-4 for 12, 1e-5
            // for 0.3. Normals have no component above 1, so a fixed one does for them.
            EXPECT_NEAR(c[3 * k + i], wp, 1e-5f * std::fmax(1.0f, std::fabs(wp))) << k << i;
            EXPECT_NEAR(n[3 * k + i], wn, 1e-6f) << k << i;
        }
    }
    // The dynamic node now sits below a static node holding m.
    ASSERT_EQ(scs->nb_getNumChildren(), 2);
    ztNode *wrap = scs->nb_getChild(1);
    ASSERT_TRUE(wrap->isOfType(ztSCS::getClassType()));
    // The check before this one would accept a type derived from ztSCS; this one rules out a
    // dynamic node still sitting here unwrapped.
    ASSERT_FALSE(wrap->isOfType(ztDCS::getClassType()));
    // The very same dynamic node must be kept, not a copy, since the program may go on moving it
    // through its pointer.
    EXPECT_EQ(static_cast<ztGroup *>(wrap)->nb_getChild(0), dcs);
    EXPECT_TRUE(static_cast<ztSCS *>(wrap)->mat->equal(m));
}
