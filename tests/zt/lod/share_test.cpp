// Share groups: joining, what the joining channels take, the setters that
// reach every member under the mask, leaving, the terrain-sharing list,
// and a deleted member passed over.
#include "zt/lod/lodtest.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The callbacks do nothing because only their addresses matter: a separate function for each
// traversal lets the join check tell a callback copied to the wrong traversal from one copied to
// its own.
void appFunc(ztChannel *, void *) {}
void cullFunc(ztChannel *, void *) {}
void drawFunc(ztChannel *, void *) {}
void lpointFunc(ztChannel *, void *) {}
void postFunc(ztChannel *, void *) {}

// The members of c's group, as ids, in order.
std::vector<int> members(ztChannel *c)
{
    // The channel itself is not in the result, so a channel that shares with nobody gives an empty
    // vector. Order is kept, and the tests compare it exactly.
    std::vector<int> ids;
    for (int i = 0; i < c->zt_getNumGroup(); i++)
        ids.push_back(c->zt_getShareGroup().getId(i));
    return ids;
}

int id(ztChannel *c) { return c->zt_getztId(); }

} // namespace

// The cases in order, each on the state the ones before left.
TEST(ShareGroups, AttachDetachPropagationAndMasks)
{
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztChannel *a = ztNewChan(pipe), *b = ztNewChan(pipe), *d = ztNewChan(pipe),
              *e = ztNewChan(pipe);
    ztScene *scene = ztNewScene();

    // A's attributes before anything joins it.
    ztChanFOV(a, 60, 40);
    ztMatrix view;
    ztMakeTransMat(&view, 1, 2, 3);
    ztChanViewMat(a, &view);
    // These values are the baseline for later steps too: the mask-of-0 step expects the near
    // distance still to be 2.
    ztChanNearFar(a, 2, 500);
    ztChanScene(a, scene);
    ztChanStressFilter(a, 0.5f, 0.7f, 0.9f, 0.1f, 4);
    ztChanTravFunc(a, ZTTRAV_APP, appFunc);
    ztChanTravFunc(a, ZTTRAV_CULL, cullFunc);
    ztChanTravFunc(a, ZTTRAV_DRAW, drawFunc);
    ztChanTravFunc(a, ZTTRAV_LPOINT, lpointFunc);
    ztChanTravFunc(a, ZTTRAV_POSTLPOINT, postFunc);
    // The right edge of 0.5 differs from the 1.0 expected of the joining channels, so a viewport
    // copied by mistake would show.
    ztChanViewport(a, 0, 0.5f, 0, 1);

    // The lambdas capture the channels by reference and change them, so the array order is part of
    // the test. Moving or removing a step changes what later ones find.
    struct Step {
        const char *what;
        std::function<void()> check;
    } steps[] = {
        {"NULL and self are refused",
         [&] {
             EXPECT_EQ(ztAttachChan(a, NULL), -1);
             EXPECT_EQ(ztAttachChan(a, a), -1);
             EXPECT_EQ(a->zt_getNumGroup(), 0);
             // A channel with no group is its own base.
             EXPECT_EQ(a->zt_getGroupBase(), a);
         }},
        {"B already grouped with D", [&] { EXPECT_EQ(ztAttachChan(b, d), 1); }},
        {"A.attach(B) brings D along, both take A's attributes",
         [&] {
             // Set before the attach, so that the joining channels have a known mask to take along
             // with the attributes.
             ztChanShare(a, ZTCHAN_SHARE_DEFAULT);
             EXPECT_EQ(ztAttachChan(a, b), 1);
             // The order shows how the groups merge: in A's list the member B already had comes
             // before B itself, while B and D each append A after the member they held.
             EXPECT_EQ(members(a), (std::vector<int>{id(d), id(b)}));
             EXPECT_EQ(members(b), (std::vector<int>{id(d), id(a)}));
             EXPECT_EQ(members(d), (std::vector<int>{id(b), id(a)}));
             for (ztChannel *j : {b, d}) {
                 float fh, fv, n, f, frac, low, high, scale, max;
                 ztGetChanFOV(j, &fh, &fv);
                 EXPECT_NEAR(fh, 60, 1e-4);
                 EXPECT_NEAR(fv, 40, 1e-4);
                 ztMatrix m;
                 ztGetChanViewMat(j, &m);
                 EXPECT_TRUE(m.equal(view));
                 ztGetChanNearFar(j, &n, &f);
                 EXPECT_EQ(n, 2);
                 EXPECT_EQ(f, 500);
                 EXPECT_EQ(ztGetChanScene(j), scene);
                 ztGetChanStressFilter(j, &frac, &low, &high, &scale, &max);
                 EXPECT_EQ(frac, 0.5f);
                 EXPECT_EQ(low, 0.7f);
                 EXPECT_EQ(max, 4.0f);
                 EXPECT_EQ(ztGetChanTravFunc(j, ZTTRAV_APP), appFunc);
                 EXPECT_EQ(ztGetChanTravFunc(j, ZTTRAV_CULL), cullFunc);
                 EXPECT_EQ(ztGetChanTravFunc(j, ZTTRAV_DRAW), drawFunc);
                 EXPECT_EQ(ztGetChanTravFunc(j, ZTTRAV_LPOINT), lpointFunc);
                 EXPECT_EQ(ztGetChanTravFunc(j, ZTTRAV_POSTLPOINT), postFunc);
                 EXPECT_EQ(ztGetChanShare(j), (unsigned)ZTCHAN_SHARE_DEFAULT);
                 float l, r, bt, t;
                 ztGetChanViewport(j, &l, &r, &bt, &t);
                 EXPECT_EQ(r, 1.0f) << "the viewport is not in the default mask";
             }
         }},
        {"the viewport reaches only its channel under the default mask",
         [&] {
             ztChanViewport(b, 0.5f, 1, 0, 1);
             float l, r, bt, t;
             ztGetChanViewport(d, &l, &r, &bt, &t);
             EXPECT_EQ(l, 0.0f);
         }},
        {"with the viewport bit every member follows",
         [&] {
             ztChanShare(b, ZTCHAN_SHARE_DEFAULT | ZTCHAN_SHARE_VIEWPORT);
             for (ztChannel *j : {a, d})
                 EXPECT_EQ(ztGetChanShare(j), (unsigned)(ZTCHAN_SHARE_DEFAULT | ZTCHAN_SHARE_VIEWPORT));
             // Neither edge matches a viewport set earlier on these channels, so finding 0.25 and
             // 0.75 in A and D can only come from this call.
             ztChanViewport(b, 0.25f, 0.75f, 0, 1);
             for (ztChannel *j : {a, d}) {
                 float l, r, bt, t;
                 ztGetChanViewport(j, &l, &r, &bt, &t);
                 EXPECT_EQ(l, 0.25f);
                 EXPECT_EQ(r, 0.75f);
             }
         }},
        {"a mask of 0 on one member stops propagation on all",
         [&] {
             // The mask itself still reaches the whole group when it becomes 0; what stops is the
             // sharing of the other attributes, so B keeps 2 when A's near distance becomes 3.
             ztChanShare(d, 0);
             for (ztChannel *j : {a, b, d})
                 EXPECT_EQ(ztGetChanShare(j), 0u);
             ztChanNearFar(a, 3, 300);
             float n, f;
             ztGetChanNearFar(b, &n, &f);
             EXPECT_EQ(n, 2);
             // The mask goes back to the default for the steps below: B must hold it after
             // leaving, and D must follow A's near distance again.
             ztChanShare(a, ZTCHAN_SHARE_DEFAULT);
         }},
        {"A.detach(B) leaves A and D grouped and B alone",
         [&] {
             EXPECT_EQ(ztDetachChan(a, b), 1);
             EXPECT_EQ(members(a), (std::vector<int>{id(d)}));
             EXPECT_EQ(members(d), (std::vector<int>{id(a)}));
             EXPECT_EQ(members(b), std::vector<int>{});
             EXPECT_EQ(ztGetChanShare(b), (unsigned)ZTCHAN_SHARE_DEFAULT);
             // B has already left, so the second detach changes nothing and returns 0.
             EXPECT_EQ(ztDetachChan(a, b), 0);
         }},
        {"a deleted member is passed over",
         [&] {
             // E takes slot 1 of A's group, after D in slot 0; that slot is the one asked for once
             // E is deleted.
             EXPECT_EQ(ztAttachChan(a, e), 1);
             ztDelete(e);
             // Its id may name another object since.
             ztNewLODState();
             ztChanNearFar(a, 4, 400);
             float n, f;
             ztGetChanNearFar(d, &n, &f);
             EXPECT_EQ(n, 4);
             EXPECT_EQ(a->zt_getGroup(1), nullptr);
             // Nothing is asserted on these two calls: they have to get through a group with a
             // deleted member, both for the same frame number.
             a->zt_computeLODMult(7);
             d->zt_computeLODMult(7);
         }},
        {"the terrain list is the channel's own",
         [&] {
             EXPECT_EQ(ztASDattachChan(a, NULL), -1);
             EXPECT_EQ(ztASDattachChan(a, a), -1);
             EXPECT_EQ(ztASDattachChan(a, b), 1);
             // A second attach of the same channel adds no duplicate: it returns 0 and the count
             // stays 1.
             EXPECT_EQ(ztASDattachChan(a, b), 0);
             EXPECT_EQ(a->zt_getNumASDGroup(), 1);
             EXPECT_EQ(a->zt_getASDGroup(0), b);
             EXPECT_EQ(a->zt_getASDGroupBase(), b);
             // Unlike a share group, the link goes one way: A lists B, but B's own list stays
             // empty.
             EXPECT_EQ(b->zt_getNumASDGroup(), 0);
             EXPECT_EQ(ztASDdetachChan(a, b), 1);
             EXPECT_EQ(ztASDdetachChan(a, b), 0);
         }},
    };
    for (const Step &s : steps) {
        // A failure inside a lambda is reported with its step's name. The EXPECT checks do not
        // stop the loop, so one broken step can make later ones fail as well; look at the first.
        SCOPED_TRACE(s.what);
        s.check();
    }
}
