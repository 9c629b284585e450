// What the culler records: for a table of cull visits, the tokens of the
// display list open during the cull and of each bin's own list after
// nb_draw(1): transforms, callbacks, modes, sprites and the bins chosen.
#include "zt/cull/cull.h"

#include <ztModes.h>
#include <ztString.h>

#include <map>

using namespace culltest;

namespace {

// These six are recorded but not run here. Each needs its own address, because the names table
// turns that address into the text of a token.
int aPre(ztTraverser *, void *) { return 0; }
int aPost(ztTraverser *, void *) { return 0; }
int bPre(ztTraverser *, void *) { return 0; }
int bPost(ztTraverser *, void *) { return 0; }
int cPre(ztTraverser *, void *) { return 0; }
int cPost(ztTraverser *, void *) { return 0; }

const float grey[4] = {0.5f, 0.5f, 0.5f, 1};

// The bin of the draw-order cases: drawn after bins 0 and 1, by the sets'
// draw orders.
const int orderBin = 5;

// The bin needs both: a place in the bin order, without which its sets would be drawn at once as
// bin 9's are, and the sort by draw order.
void useOrderBin(ztChannel *chan)
{
    chan->nb_setBinOrder(orderBin, 2);
    chan->nb_setBinSort(orderBin, ZTSORT_DRAW_ORDER, NULL);
}

ztGeoSet *ordered(unsigned int order)
{
    ztGeoSet *gs = quad(0, 0, 1, 1, 0, grey);
    gs->setDrawBin(orderBin);
    gs->setDrawOrder(order);
    return gs;
}

ztGeoState *transparent()
{
    ztGeoState *gs = made(new ztGeoState);
    gs->setMode(ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA);
    return gs;
}

// One row of the table. The loop runs setup on a new channel, culls visit into a list, and
// compares the tokens. A null setup keeps the channel as newChannel made it, and a bin missing
// from bins is not checked.
struct Case {
    const char *name;
    std::function<void(ztChannel *)> setup;
    std::function<int(_ztCuller *)> visit;
    Names scene;                  // the list open during the cull
    std::map<int, Names> bins;    // each bin's list after nb_draw(1)
};

} // namespace

TEST(CullRecording, TransitionsCallbacksModesAndBins)
{
    configure();
    installBillboardHooks();
    ztMatrix m1, m2, scale2;
    m1.makeTrans(1, 2, 3);
    m2.makeRot(30, 0, 0, 1);
    scale2.makeScale(2, 2, 2);
    ztGeoSet *a = quad(0, 0, 1, 1, 0, grey), *b = quad(0, 0, 1, 1, 0, grey),
             *c = quad(0, 0, 1, 1, 0, grey);
    std::vector<ztGeoState *> gst = separate<ztGeoState>(2);
    // s1 and s3 share a state and s2 has the other, so grouping moves s3 ahead of s2.
    ztGeoSet *s1 = quad(0, 0, 1, 1, 0, grey, gst[0]), *s2 = quad(0, 0, 1, 1, 0, grey, gst[1]),
             *s3 = quad(0, 0, 1, 1, 0, grey, gst[0]);
    // Cases share these four and write their draw orders, so each case that uses them first sets
    // the orders it needs.
    ztGeoSet *o1 = ordered(1), *o2 = ordered(2), *o3 = ordered(3), *o4 = ordered(4);
    // Transparent sets along -Y seen from the origin: t1 nearest.
    ztGeoState *tr = transparent();
    // The y values 1, 5 and 9 set the distance from the eye; m1 adds 2 to each, which keeps their
    // order.
    ztGeoSet *t1 = quad(0, 1, 1, 1, 0, grey, tr), *t2 = quad(0, 5, 1, 5, 0, grey, tr),
             *t3 = quad(0, 9, 1, 9, 0, grey, tr);
    ztGeoSet *bin2 = quad(0, 0, 1, 1, 0, grey);
    bin2->setDrawBin(ZTSORT_LPSTATE_BIN);
    ztGeoSet *bin9 = quad(0, 0, 1, 1, 0, grey);
    bin9->setDrawBin(9);
    FakeBillboard bb{{ordered(1)}, {}, made(new ztSprite)};
    ztGeoSet *afterBB = ordered(2);
    FakeBillboard opaqueBB{{quad(0, 0, 1, 1, 0, grey), quad(0, 0, 1, 1, 0, grey)}, {},
                           made(new ztSprite)};
    ztString *str = made(new ztString), *clearStr = made(new ztString);
    str->setGState(made(new ztGeoState));
    clearStr->setGState(tr);
    ztGeoSet *indexed = quad(0, 0, 1, 1, 0, grey);
    indexed->setGStateIndex(3);
    static ztPlane plane;
    // tokens looks up pointers here, so every set, string, plane or callback that a row expects by
    // name needs an entry.
    const std::vector<std::pair<const void *, std::string>> names = {
        {a, "a"}, {b, "b"}, {c, "c"}, {s1, "s1"}, {s2, "s2"}, {s3, "s3"}, {o1, "o1"},
        {o2, "o2"}, {o3, "o3"}, {o4, "o4"}, {t1, "t1"}, {t2, "t2"}, {t3, "t3"},
        {bin2, "bin2"}, {bin9, "bin9"}, {bb.gsets[0], "bb0"}, {afterBB, "w"},
        {opaqueBB.gsets[0], "ob0"}, {opaqueBB.gsets[1], "ob1"}, {str, "str"},
        {clearStr, "clearStr"}, {indexed, "indexed"}, {&plane, "plane"},
        {(void *)aPre, "aPre"}, {(void *)aPost, "aPost"}, {(void *)bPre, "bPre"},
        {(void *)bPost, "bPost"}, {(void *)cPre, "cPre"}, {(void *)cPost, "cPost"}};
    // What entering a transform records when none was in force. Leaving it for good records POPMAT
    // and MODELMAT.
    const Names xf = {"PUSHMAT", "MULTMAT", "MODELMAT", "GLNORMALIZE"};
    auto cat = [](std::initializer_list<Names> parts) {
        Names all;
        for (const Names &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // nb_draw(1) ends a bin's list with ENDFRAME even when the bin is empty.
    const Names end = {"ENDFRAME"};
    const Names sortOff = {};

    // Each visit plays the part of the root's cull. Mode 5 in a setup lacks bit 0x2, so sorting is
    // off and opaque sets are drawn as they are added; a null setup leaves it on.
    const Case cases[] = {
        {"sets drawn at once share one transition (sorting off)",
         [](ztChannel *ch) { ch->nb_setTravMode(ZTTRAV_CULL, 5); },
         [&](_ztCuller *cu) {
             // The transform is recorded when the first set is drawn under it, so b adds only its
             // own DRAW and popXform then undoes it once.
             cu->pushXform(m1, 1, 0, 0);
             cu->add(a);
             cu->add(b);
             cu->popXform();
             return 0;
         },
         cat({xf, {"DRAW a", "DRAW b", "POPMAT", "MODELMAT"}}),
         {{0, end}, {1, end}}},
        {"the opaque bin draws a level's sets grouped by state when it closes",
         nullptr,
         [&](_ztCuller *cu) {
             cu->add(s1);
             cu->add(s2);
             cu->add(s3);
             return 0;
         },
         {"DRAW s1", "DRAW s3", "DRAW s2"},
         {{0, end}, {1, end}}},
        {"the transparent bin is recorded far to near under its transform",
         nullptr,
         [&](_ztCuller *cu) {
             // Nothing is drawn at this level during the cull, so the open list gets no transform;
             // bin 1's list enters m1 itself, once for all three. Distance orders them t3, t2, t1.
             cu->pushXform(m1, 1, 0, 0);
             cu->add(t2);
             cu->add(t1);
             cu->add(t3);
             cu->popXform();
             return 0;
         },
         {},
         {{0, end},
          {1, cat({xf,
                   {"TRANSP", "DRAW t3", "DRAW t2", "DRAW t1", "POPMAT",
                    "MODELMAT", "ENDFRAME"}})}}},
        {"with sorting off the transparent sets are drawn in traversal order, bin 2 still binned",
         [](ztChannel *ch) {
             ch->nb_setTravMode(ZTTRAV_CULL, 5);
             // Bin 2 gets a place in the order, so bin2 waits for its own list while the others
             // are drawn at once. t2 and t1 share a state, hence one TRANSP.
             ch->nb_setBinOrder(ZTSORT_LPSTATE_BIN, 2);
         },
         [&](_ztCuller *cu) {
             cu->add(t2);
             cu->add(bin2);
             cu->add(t1);
             return 0;
         },
         {"TRANSP", "DRAW t2", "DRAW t1"},
         {{0, end}, {1, end}, {2, {"DRAW bin2", "ENDFRAME"}}}},
        {"a bin beyond the bin-order list is drawn at once",
         nullptr,
         [&](_ztCuller *cu) {
             // This row has no setup to give bin 9 a place in the bin order, so the set does not
             // wait in a bin.
             cu->add(bin9);
             return 0;
         },
         {"DRAW bin9"},
         {{0, end}, {1, end}}},
        {"a draw-order bin of orders 3, 1, 2, 1 draws 1, 1, 2, 3",
         useOrderBin,
         [&](_ztCuller *cu) {
             // o1 and o4 are equal at 1. The one added later, o4, comes out first, and the
             // expected tokens rely on that, so a change to how ties are sorted shows here.
             o3->setDrawOrder(3);
             o1->setDrawOrder(1);
             o2->setDrawOrder(2);
             o4->setDrawOrder(1);
             cu->add(o3);
             cu->add(o1);
             cu->add(o2);
             cu->add(o4);
             return 0;
         },
         {},
         {{0, end},
          {1, end},
          {orderBin,
           {"DRAW o4", "DRAW o1", "DRAW o2",
            "DRAW o3", "ENDFRAME"}}}},
        {"records under two transforms: a new transform each, GLNORMALIZE when the flag changes",
         useOrderBin,
         [&](_ztCuller *cu) {
             o1->setDrawOrder(1);
             o2->setDrawOrder(2);
             o3->setDrawOrder(3);
             // From m1 to m2 the list pops one matrix and pushes the next. Both pass 0 as the
             // third argument, so GLNORMALIZE is not repeated; scale2 passes 1 and it is recorded
             // again.
             cu->pushXform(m1, 1, 0, 0);
             cu->add(o1);
             cu->popXform();
             cu->pushXform(m2, 1, 0, 0);
             cu->add(o2);
             cu->popXform();
             cu->pushXform(scale2, 2, 1, 0);
             cu->add(o3);
             cu->popXform();
             return 0;
         },
         {},
         {{0, end},
          {1, end},
          {orderBin,
           cat({xf,
                {"DRAW o1", "POPMAT", "PUSHMAT", "MULTMAT", "MODELMAT",
                 "DRAW o2", "POPMAT"},
                xf,
                {"DRAW o3", "POPMAT", "MODELMAT", "ENDFRAME"}})}}},
        {"callback levels {a, b} then {a, c}: b's post, then c's pre; a's not repeated",
         useOrderBin,
         [&](_ztCuller *cu) {
             o1->setDrawOrder(1);
             o2->setDrawOrder(2);
             // a stays open across both sets, so between o1 and o2 the bin leaves only b and
             // enters only c. a's post waits until the end of the bin.
             cu->pushFunc(aPre, aPost, NULL);
             cu->pushFunc(bPre, bPost, NULL);
             cu->add(o1);
             cu->popFunc();
             cu->pushFunc(cPre, cPost, NULL);
             cu->add(o2);
             cu->popFunc();
             cu->popFunc();
             return 0;
         },
         // Nothing was drawn at a's own level: its pair is recorded where
         // it was popped.
         {"CALLBACK aPre", "CALLBACK aPost"},
         {{0, end},
          {1, end},
          {orderBin,
           {"CALLBACK aPre", "CALLBACK bPre", "DRAW o1", "CALLBACK bPost",
            "CALLBACK cPre", "DRAW o2", "CALLBACK cPost", "CALLBACK aPost",
            "ENDFRAME"}}}},
        {"a callback with nothing drawn below it is still recorded",
         nullptr,
         [&](_ztCuller *cu) {
             cu->pushFunc(aPre, aPost, NULL);
             cu->popFunc();
             return 0;
         },
         {"CALLBACK aPre", "CALLBACK aPost"},
         {{0, end}, {1, end}}},
        {"callbacks around sets drawn at once enter and leave under the transform",
         [](ztChannel *ch) { ch->nb_setTravMode(ZTTRAV_CULL, 5); },
         [&](_ztCuller *cu) {
             cu->pushXform(m1, 1, 0, 0);
             // A null half leaves no token. The transform is recorded before aPre, so the callback
             // runs under m1, and it is left only after bPost.
             cu->pushFunc(aPre, NULL, NULL);
             cu->add(a);
             cu->popFunc();
             cu->pushFunc(NULL, bPost, NULL);
             cu->add(b);
             cu->popFunc();
             cu->popXform();
             return 0;
         },
         cat({xf,
              {"CALLBACK aPre", "DRAW a", "DRAW b", "CALLBACK bPost",
               "POPMAT", "MODELMAT"}}),
         {{0, end}, {1, end}}},
        {"a faded record after a plain one: MSMASK 0.5, then 1.0 at the bin's end",
         useOrderBin,
         [&](_ztCuller *cu) {
             o1->setDrawOrder(1);
             o2->setDrawOrder(2);
             cu->add(o1);
             // o1 was added before the mask, so no MSMASK comes before it. o2's record brings 0.5,
             // and as no later record resets it, the bin's end does.
             cu->pushMSMask(0.5f);
             cu->add(o2);
             cu->popMode();
             return 0;
         },
         {},
         {{0, end},
          {1, end},
          {orderBin,
           {"DRAW o1", "MSMASK", "DRAW o2", "MSMASK", "ENDFRAME"}}}},
        {"a decal layer drawn at once: DECAL and back to none",
         [](ztChannel *ch) { ch->nb_setTravMode(ZTTRAV_CULL, 5); },
         [&](_ztCuller *cu) {
             // Popping puts back both the mode and the plane, so the second DECAL is followed by
             // DECALPLANE even though no plane was given.
             cu->pushDecal(ZTDECAL_LAYER, NULL);
             cu->add(a);
             cu->popDecal();
             cu->add(b);
             return 0;
         },
         {"DECAL", "DRAW a", "DECAL", "DECALPLANE", "DRAW b"},
         {{0, end}, {1, end}}},
        {"a billboard record then a set: BEGINSPRITE before the first, ENDSPRITE before the second",
         useOrderBin,
         [&](_ztCuller *cu) {
             // The bin's list tracks the sprite from record to record, as it does a transform: it
             // is ended when the next record, afterBB, has none.
             cu->add(asBillboard(&bb));
             cu->add(afterBB);
             return 0;
         },
         {},
         {{0, end},
          {1, end},
          {orderBin,
           // The eye the billboard needs made the identity state, which
           // its record then names.
           {"PUSHMAT", "MODELMAT", "GLNORMALIZE", "BEGINSPRITE", "DRAW bb0", "ENDSPRITE",
            "DRAW w", "POPMAT", "MODELMAT", "ENDFRAME"}}}},
        {"an opaque billboard's sets go to the quick list: one sprite around them",
         nullptr,
         [&](_ztCuller *cu) {
             cu->add(asBillboard(&opaqueBB));
             return 0;
         },
         {"BEGINSPRITE", "DRAW ob0", "DRAW ob1", "ENDSPRITE"},
         {{0, end}, {1, end}}},
        {"strings: an opaque one when its level closes, a transparent one in bin 1",
         nullptr,
         [&](_ztCuller *cu) {
             // clearStr is added first but has the transparent state, so it goes to bin 1 and str
             // is the only one in the cull's list.
             cu->nb_addString(clearStr, 0);
             cu->nb_addString(str, 0);
             return 0;
         },
         {"DRAWSTRING str"},
         {{0, end}, {1, {"DRAWSTRING clearStr", "ENDFRAME"}}}},
        {"a set whose state is an index into no table is drawn at once",
         nullptr,
         [&](_ztCuller *cu) {
             // With no table to resolve index 3, the set cannot be grouped by state; indexed is
             // drawn immediately and a waits for the level to close.
             cu->add(indexed);
             cu->add(a);
             return 0;
         },
         {"DRAW indexed", "DRAW a"},
         {{0, end}, {1, end}}},
        {"a decal layer on a reference plane: the plane with the mode, cleared with it",
         [](ztChannel *ch) { ch->nb_setTravMode(ZTTRAV_CULL, 5); },
         [&](_ztCuller *cu) {
             cu->pushDecal(ZTDECAL_LAYER | ZTDECAL_PLANE, &plane);
             cu->add(a);
             cu->popDecal();
             return 0;
         },
         {"DECAL", "DECALPLANE plane", "DRAW a", "DECAL", "DECALPLANE"},
         {{0, end}, {1, end}}},
        {"a billboard drawn at once: its sprite begun and ended around its sets",
         [](ztChannel *ch) { ch->nb_setTravMode(ZTTRAV_CULL, 5); },
         [&](_ztCuller *cu) {
             // bb's set still names orderBin, but this channel gives that bin no place, so nothing
             // waits.
             cu->add(asBillboard(&bb));
             return 0;
         },
         {"BEGINSPRITE", "DRAW bb0", "ENDSPRITE", "ENDSPRITE"},
         {{0, end}, {1, end}}},
    };

    for (const Case &row : cases) {
        // A new channel per row keeps one row's cull mode and bin order from the next. The sets
        // are shared, and their draw orders do carry over.
        ztChannel *chan = newChannel();
        if (row.setup)
            row.setup(chan);
        ztDispList *dl = cullInto(chan, row.visit);
        EXPECT_EQ(tokens(dl, names), row.scene) << row.name;
        _ztCuller *culler = chan->zt_getCuller();
        // This writes the binned records into the bins' lists, so it must come between the cull
        // and the checks below.
        culler->nb_draw(1);
        for (const auto &bin : row.bins) {
            ztDispList *binList = chan->zt_getBinDList(bin.first);
            ASSERT_NE(binList, nullptr) << row.name << ": bin " << bin.first;
            EXPECT_EQ(tokens(binList, names), bin.second) << row.name << ": bin " << bin.first;
        }
        // A second cull of nothing leaves every bin's list with its end
        // alone: lists are reset and the records went back to their pool.
        ztDispList *empty = cullInto(chan, [](_ztCuller *) { return 0; });
        EXPECT_EQ(tokens(empty), Names{}) << row.name;
        // A record left over from the first cull would show here as a token before ENDFRAME.
        culler->nb_draw(1);
        for (const auto &bin : row.bins)
            EXPECT_EQ(tokens(chan->zt_getBinDList(bin.first)), end) << row.name << ": bin " << bin.first;
    }
}
