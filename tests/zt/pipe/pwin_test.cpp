// Pipe windows as objects: construction and attributes, the channel list,
// the list of pipe video channels, share and swap groups, buffer copies,
// and the flat interface.
#include <gtest/gtest.h>

#include <zt.h>
#include <ztVideoChannel.h>

#include "pwinframe.h"
#include "support/child.h"
#include "support/notifycapture.h"
#include "xtools.h"

#include <functional>
#include <memory>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// A row's expected notices; an empty list demands silence.
typedef std::vector<std::string> Lines;

// A window's channels in index order, in a form that can be compared and printed as a whole.
typedef std::vector<ztChannel *> Chans;

// Reads the list through the flat interface, so a comparison checks the count, the order and the
// lookup by index together.
Chans chansOf(ztPipeWindow *pw)
{
    Chans v;
    for (int i = 0; i < ztGetNumChans(pw); i++)
        v.push_back(ztGetChan(pw, i));
    return v;
}

// Empty slots come back as NULL entries and stay in the result, so a comparison also checks where
// the gaps are.
std::vector<ztPipeVideoChannel *> pvchansOf(ztPipeWindow *pw)
{
    std::vector<ztPipeVideoChannel *> v;
    for (int i = 0; i < ztGetPWinNumPVChans(pw); i++)
        v.push_back(ztGetPWinPVChan(pw, i));
    return v;
}

// Collects what print() writes to a FILE, so that the text can be examined as a string. A NULL
// prefix is passed through as it is.
std::string printed(const ztPipeWindow *pw, const char *prefix)
{
    return zttest::printed([&](FILE *f) { pw->print(0, 0, prefix, f); });
}

} // namespace

// Follows one new window through its initial state, its setters and its printed form. The second
// window of the pipe is used for most checks, so that an index of 1 can be told from a default of
// 0.
TEST(PipeWindow, ConstructionAndAttributes)
{
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *a = ztNewPWin(pipe), *b = ztNewPWin(pipe);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(ztIsOfType(b, ztGetPWinClassType()));
    EXPECT_STREQ(ztGetTypeName(b), "ztPipeWindow");
    EXPECT_EQ(ztGetPipePWin(pipe, 1), b);
    EXPECT_EQ(ztGetPWinPipeIndex(a), 0);
    EXPECT_EQ(ztGetPWinPipeIndex(b), 1);
    EXPECT_EQ(ztGetPWinPipe(b), pipe);
    EXPECT_EQ(ztGetNumChans(b), 0);
    // A new window has no channels but already owns one pipe video channel, which knows its
    // window, its pipe and its index 0.
    ASSERT_EQ(ztGetPWinNumPVChans(b), 1);
    ztPipeVideoChannel *pv = ztGetPWinPVChan(b, 0);
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(pv->nb_getPWin(), b);
    EXPECT_EQ(pv->nb_getPipe(), pipe);
    EXPECT_EQ(pv->nb_getPWinIndex(), 0);
    EXPECT_EQ(ztIsPWinOpen(b), 0);
    EXPECT_EQ(b->zt_isOpen(), 0);
    EXPECT_EQ(ztGetPWinWSWindow(b), 0ul);
    int w = 0, h = 0;
    b->zt_getSize(&w, &h);
    // Before a size is set the answer is -1 by -1, which no real window can have.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);

    // Types: the X window bit always, the pipe-window bits kept beside the
    // window's own, any other bit ignored with a notice.
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        // The unknown bit 0x40000 is dropped with a notice while the known one is kept, and the X
        // bit appears although it was not given.
        ztPWinType(b, ZTPWIN_TYPE_NOXEVENTS | 0x40000);
        EXPECT_EQ(cap.linesWith({"ztPipeWindow"}),
                  Lines{"5/1 ztPipeWindow::nb_setWinType -- extra bits set in type bitmask are "
                        "being ignored."});
        EXPECT_EQ(ztGetPWinType(b), (unsigned)(ZTPWIN_TYPE_NOXEVENTS | ZTWIN_TYPE_X));
        // The type bits take effect at once, without opening the window: NOXEVENTS turns the X
        // events off and the X bit makes it a GLX window.
        EXPECT_EQ(b->zt_haveXEvents(), 0);
        EXPECT_EQ(b->zt_isGLX(), 1);
    }

    // Setters stamp the window with the pipe's frame count; setting the
    // size it has changes nothing.
    pipe->zt_setFrameCount(7);
    ztPWinSize(b, 64, 48);
    // A new size raises bit 0x100 in the window's dirty mask; the check masks it out because other
    // bits may be set too.
    EXPECT_EQ(b->nb_getDirty() & 0x100, 0x100u);
    ztGetPWinSize(b, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    b->zt_getSize(&w, &h);
    EXPECT_EQ(w, 64);
    // The frame count moves on before the same size is set again, and the mask must still come out
    // equal.
    pipe->zt_setFrameCount(9);
    const unsigned int dirty = b->nb_getDirty();
    ztPWinSize(b, 64, 48);
    EXPECT_EQ(b->nb_getDirty(), dirty);
    ztPWinOriginSize(b, 5, 6, 64, 48);
    int x = 0, y = 0;
    ztGetPWinOrigin(b, &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    ztPWinName(b, "named");
    EXPECT_STREQ(ztGetPWinName(b), "named");
    // The share mask loses its bit 16: 0x12345 without 0x10000 reads back as 0x2345.
    ztPWinShare(b, 0x12345);
    EXPECT_EQ(ztGetPWinShare(b), 0x2345u);
    ztPWinAspect(b, 4, 3);
    ztGetPWinAspect(b, &x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 3);

    // Printing: the object, its pipe, then its window under a longer
    // prefix; no prefix is the empty one.
    const std::string p = printed(b, "pre");
    char head[64];
    // The expected start holds the object's address, so it has to be built at run time; %p takes a
    // void pointer, hence the cast.
    snprintf(head, sizeof head, "preztPipeWindow: %p\npre\tPipe: 0\npre    ", (void *)b);
    // Only the start is compared, because the window's own lines follow it. The whole text is
    // shown when the check fails.
    EXPECT_EQ(p.compare(0, strlen(head), head), 0) << p;
    // A prefix of 300 characters would be cut by a small fixed buffer. Finding it whole at the
    // start of a line, with four more spaces, shows that it was extended at full length.
    const std::string longPrefix(300, '>');
    EXPECT_NE(printed(b, longPrefix.c_str()).find("\n" + longPrefix + "    "), std::string::npos)
        << "a prefix of any length";
    // The count 13 is the length of "ztPipeWindow:", so the text must begin with the name itself,
    // with nothing before it.
    EXPECT_EQ(printed(b, NULL).compare(0, 13, "ztPipeWindow:"), 0);
}

// Channels move into a window only when they belong to its pipe: a refused
// call changes nothing. The channel and the window agree on where it is.
TEST(PipeWindow, ChannelOperations)
{
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    // The second pipe exists to own channel cx and window o, the pair used for the refused calls.
    ztPipe *otherPipe = new ztPipe(_ztAppBuffer, NULL);
    // Made before the windows: a new channel joins the pipe's first one.
    ztChannel *c1 = ztNewChan(pipe), *c2 = ztNewChan(pipe), *c3 = ztNewChan(pipe),
              *c4 = ztNewChan(pipe), *cx = ztNewChan(otherPipe);
    ztPipeWindow *w = ztNewPWin(pipe), *v = ztNewPWin(pipe), *o = ztNewPWin(otherPipe);
    ASSERT_EQ(ztAddChan(o, cx), 0);
    // c4 starts in v so that a later insertion into w has to take it out of another window first.
    ASSERT_EQ(ztAddChan(v, c4), 0);
    // Adding reports another text than inserting and moving, which share the second message; the
    // two must not be exchanged.
    const std::string mismatch = "2/1 ztAddPipeWinChan - ztPipes of ztPipeWin and ztChannel do "
                                 "not match.";
    const std::string mismatchInsert = "2/1 ztAddPWinChan() ztPipes of ztPipeWin and ztChannel "
                                       "do not match.";
    // The rows form one story: each starts from the order the row before it left, so a row cannot
    // be moved or removed alone. Removing fills the gap with the last channel, so {c1, c2, c3}
    // without c1 becomes {c3, c2}, whereas moving keeps the others in order. Inserting at 9 into
    // three channels appends at index 3. Calls that return nothing are given the answer 0 through
    // the comma operator.
    const struct {
        const char *what;
        std::function<int()> call;
        int answer;
        Chans order; // of w
        Lines messages;
    } rows[] = {
        {"add", [=] { return ztAddChan(w, c1); }, 0, {c1}, {}},
        {"add a second", [=] { return ztAddChan(w, c2); }, 1, {c1, c2}, {}},
        {"add a third", [=] { return ztAddChan(w, c3); }, 2, {c1, c2, c3}, {}},
        {"add a channel of another pipe", [=] { return ztAddChan(w, cx); }, -1, {c1, c2, c3},
         {mismatch}},
        {"add NULL", [=] { return ztAddChan(w, NULL); }, -1, {c1, c2, c3}, {}},
        {"remove the first", [=] { return ztRemoveChan(w, c1); }, 1, {c3, c2}, {}},
        {"remove it again", [=] { return ztRemoveChan(w, c1); }, 0, {c3, c2}, {}},
        {"insert at 0", [=] { return ztInsertChan(w, 0, c1), 0; }, 0, {c1, c3, c2}, {}},
        {"insert beyond the count", [=] { return ztInsertChan(w, 9, c4), 0; }, 0,
         {c1, c3, c2, c4}, {}},
        {"insert a channel of another pipe", [=] { return ztInsertChan(w, 0, cx), 0; }, 0,
         {c1, c3, c2, c4}, {mismatchInsert}},
        {"move the last first", [=] { return ztMoveChan(w, 0, c4); }, 0, {c4, c1, c3, c2}, {}},
        {"move to the last place", [=] { return ztMoveChan(w, 3, c4); }, 3, {c1, c3, c2, c4}, {}},
        {"move beyond the count", [=] { return ztMoveChan(w, 4, c1); }, -1, {c1, c3, c2, c4},
         {"2/2 ztList::move() - index of 4 is beyond max of 3"}},
        {"move a channel of another pipe", [=] { return ztMoveChan(w, 0, cx); }, -1,
         {c1, c3, c2, c4}, {mismatchInsert}},
        {"move NULL", [=] { return ztMoveChan(w, 0, NULL); }, -1, {c1, c3, c2, c4}, {}},
        {"the channel at the count", [=] { return ztGetChan(w, 4) == NULL ? 0 : 1; }, 0,
         {c1, c3, c2, c4}, {"2/1 ztGetPipeWinChan() index 4 out of range 0,3.\n"}},
        {"the index of a channel", [=] { return ztGetPWinChanIndex(w, c2); }, 2,
         {c1, c3, c2, c4}, {}},
    };
    for (const auto &r : rows) {
        // The capture begins anew for each row, so the expected messages are those of that row's
        // call alone.
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(r.call(), r.answer) << r.what;
        // The order is checked after refused calls too, which shows that they left the window
        // untouched.
        EXPECT_EQ(chansOf(w), r.order) << r.what;
        EXPECT_EQ(cap.lines(), r.messages) << r.what;
        // The link is kept on both sides: the window lists the channel, and the channel knows its
        // window and index. A removal or move shifts other channels, so the indices of all of them
        // are checked and not just that of the one named.
        for (size_t i = 0; i < r.order.size(); i++) {
            EXPECT_EQ(ztGetChanPWin(r.order[i]), w) << r.what;
            EXPECT_EQ(ztGetChanPWinIndex(r.order[i]), (int)i) << r.what;
        }
        EXPECT_EQ(ztGetChanPWin(cx), o) << r.what << ": a refused channel stays where it was";
        EXPECT_EQ(chansOf(o), Chans{cx}) << r.what;
    }
    EXPECT_EQ(chansOf(v), Chans{}) << "c4 left its former window";

    // A channel of another window of the pipe leaves that one.
    ASSERT_EQ(ztAddChan(v, c1), 0);
    EXPECT_EQ(chansOf(w), (Chans{c4, c3, c2}));
    // The answer is 0 because c1 is not in w, yet the call still takes c1 out of v, the window it
    // is in, as the next three checks show.
    EXPECT_EQ(ztRemoveChan(w, c1), 0);
    EXPECT_EQ(ztGetChanPWin(c1), nullptr);
    EXPECT_EQ(ztGetChanPWinIndex(c1), -1);
    EXPECT_EQ(chansOf(v), Chans{});

    // A new positive size recomputes every channel's frustum: its aspect
    // follows the window; the same size again recomputes nothing.
    ztPWinSize(w, 100, 50);
    for (ztChannel *c : chansOf(w)) {
        EXPECT_EQ(ztGetChanAspect(c), 2.0f);
        // The value 5 serves as a marker: a second recomputation would put 2 back.
        ztChanAspect(c, 0, 5.0f); // stored only
    }
    ztPWinSize(w, 100, 50);
    for (ztChannel *c : chansOf(w))
        EXPECT_EQ(ztGetChanAspect(c), 5.0f);
}

// The window's list of pipe video channels, whose entries may be empty:
// every operation keeps the order of the others and refuses what belongs
// to another pipe.
TEST(PipeWindow, VideoChannelListOperations)
{
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipe *otherPipe = new ztPipe(_ztAppBuffer, NULL);
    ztPipeWindow *w = ztNewPWin(pipe);
    // The channel that the window made for itself, at index 0; it can be replaced like any other.
    ztPipeVideoChannel *p0 = ztGetPWinPVChan(w, 0);
    // Made with new and not through the window, these start with no window and a reference count
    // of 0.
    ztPipeVideoChannel *pa = new ztPipeVideoChannel(pipe), *pb = new ztPipeVideoChannel(pipe),
                       *px = new ztPipeVideoChannel(otherPipe);
    typedef std::vector<ztPipeVideoChannel *> PVs;
    // Rows build on one another here too. Adding refuses a channel of another pipe with -1, while
    // setting one by index gives a warning and still stores it, as px at index 2 shows. Setting at
    // index 3 of a list of two fills index 2 with NULL, and a negative index is ignored without a
    // notice. Adding does not reuse gaps: with slots 1 to 3 empty the new channel goes to index 4.
    const struct {
        const char *what;
        std::function<int()> call;
        int answer;
        PVs list;
        // The channels that must be in no window after the call. Together with the list they cover
        // all four channels in each row.
        PVs detached;
        Lines messages;
    } rows[] = {
        {"a new window", [] { return 0; }, 0, {p0}, {pa, pb, px}, {}},
        {"add NULL", [=] { return ztPWinAddPVChan(w, NULL); }, -1, {p0}, {pa, pb, px}, {}},
        {"add one of another pipe", [=] { return ztPWinAddPVChan(w, px); }, -1, {p0},
         {pa, pb, px},
         {"2/1 ztAddPWinPVChan - ztPipes of ztPipeWin and ztPipeVideoChannel do not match."}},
        {"add", [=] { return ztPWinAddPVChan(w, pa); }, 1, {p0, pa}, {pb, px}, {}},
        {"set beyond the end", [=] { return ztPWinPVChan(w, 3, pb), 0; }, 0,
         {p0, pa, NULL, pb}, {px}, {}},
        {"set a negative index", [=] { return ztPWinPVChan(w, -1, px), 0; }, 0,
         {p0, pa, NULL, pb}, {px}, {}},
        {"set NULL", [=] { return ztPWinPVChan(w, 1, NULL), 0; }, 0, {p0, NULL, NULL, pb},
         {pa, px}, {}},
        {"set over another", [=] { return ztPWinPVChan(w, 0, pa), 0; }, 0,
         {pa, NULL, NULL, pb}, {p0, px}, {}},
        {"set one of another pipe", [=] { return ztPWinPVChan(w, 2, px), 0; }, 0,
         {pa, NULL, px, pb}, {p0},
         {"2/1 ztPWinPVChan - ztPipes of ztPipeWin and ztPipeVideoChannel do not match."}},
        {"remove", [=] { return ztPWinRemovePVChan(w, px), 0; }, 0, {pa, NULL, NULL, pb},
         {p0, px}, {}},
        {"remove NULL", [=] { return ztPWinRemovePVChan(w, NULL), 0; }, 0,
         {pa, NULL, NULL, pb}, {p0, px}, {}},
        {"remove one that is not there", [=] { return ztPWinRemovePVChan(w, p0), 0; }, 0,
         {pa, NULL, NULL, pb}, {p0, px}, {}},
        {"remove an empty slot", [=] { return ztPWinRemovePVChanIndex(w, 1), 0; }, 0,
         {pa, NULL, NULL, pb}, {p0, px}, {}},
        {"remove beyond the end", [=] { return ztPWinRemovePVChanIndex(w, 4), 0; }, 0,
         {pa, NULL, NULL, pb}, {p0, px},
         {"2/1 ztPWinRemovePVChanIndex() index 4 out of range 0,3."}},
        {"remove by index", [=] { return ztPWinRemovePVChanIndex(w, 3), 0; }, 0,
         {pa, NULL, NULL, NULL}, {p0, pb, px}, {}},
        {"the index of one", [=] { return ztGetPWinPVChanIndex(w, pa); }, 0,
         {pa, NULL, NULL, NULL}, {p0, pb, px}, {}},
        {"the index of one that is not there", [=] { return ztGetPWinPVChanIndex(w, pb); }, -1,
         {pa, NULL, NULL, NULL}, {p0, pb, px}, {}},
        {"add after empty slots", [=] { return ztPWinAddPVChan(w, pb); }, 4,
         {pa, NULL, NULL, NULL, pb}, {p0, px}, {}},
    };
    for (const auto &r : rows) {
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(r.call(), r.answer) << r.what;
        EXPECT_EQ(pvchansOf(w), r.list) << r.what;
        EXPECT_EQ(cap.lines(), r.messages) << r.what;
        // Empty slots are skipped, but the index still counts them, so a channel behind a gap must
        // report its real slot.
        for (size_t i = 0; i < r.list.size(); i++)
            if (r.list[i]) {
                EXPECT_EQ(r.list[i]->nb_getPWin(), w) << r.what;
                EXPECT_EQ(r.list[i]->nb_getPWinIndex(), (int)i) << r.what;
                // The window holds one reference for a listed channel. A count of 2 would mean
                // that a replaced or repeated entry was not given back.
                EXPECT_EQ(ztMemory::getRef(r.list[i]), 1) << r.what;
            }
        for (ztPipeVideoChannel *pv : r.detached) {
            EXPECT_EQ(pv->nb_getPWin(), nullptr) << r.what;
            EXPECT_EQ(pv->nb_getPWinIndex(), -1) << r.what;
            // Leaving the list drops the reference to 0 without deleting the channel, which is why
            // later rows can put pa, pb or p0 to use again.
            EXPECT_EQ(ztMemory::getRef(pv), 0) << r.what;
        }
    }

    // Ids: once the window has a screen, every pipe video channel has it
    // and an id; without video channels on the screen all take id 0.
    ztPWinScreen(w, 0);
    for (ztPipeVideoChannel *pv : {pa, pb}) {
        EXPECT_EQ(pv->nb_getScreen(), 0);
        EXPECT_EQ(pv->nb_getId(), 0);
    }
    // Both channels have id 0, and the search gives the first in list order. An id that no channel
    // has gives NULL.
    EXPECT_EQ(ztGetPWinPVChanId(w, 0), pa);
    EXPECT_EQ(ztGetPWinPVChanId(w, 5), nullptr);
}

// Share groups merge and split; swap groups form; refusals warn.
TEST(PipeWindow, ShareAndSwapGroups)
{
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *a = ztNewPWin(pipe), *b = ztNewPWin(pipe), *c = ztNewPWin(pipe),
                 *d = ztNewPWin(pipe);
    // Copies a window's share list in its stored order; a window without a group gives an empty
    // vector. The entries are untyped pointers because that is how the list stores them.
    auto members = [](ztPipeWindow *pw) {
        std::vector<void *> v;
        if (ztList *l = pw->zt_getShareList())
            for (int i = 0; i < l->num; i++)
                v.push_back(l->array[i]);
        return v;
    };
    NotifyCapture cap(ZT_NFY_WARN);
    ztAttachPWin(a, b);
    // The attached window comes first and the one attached to second, since the group is created
    // by this call.
    EXPECT_EQ(members(a), (std::vector<void *>{b, a}));
    EXPECT_EQ(a->zt_getShareList(), b->zt_getShareList());
    ztAttachPWin(c, d);
    ztAttachPWin(a, c);
    // Joining two groups appends the second to the first: {b, a} and {d, c} give {b, a, d, c}.
    EXPECT_EQ(members(a), (std::vector<void *>{b, a, d, c}));
    for (ztPipeWindow *pw : {b, c, d})
        EXPECT_EQ(pw->zt_getShareList(), a->zt_getShareList());
    // The members share a single list and hold one reference each, so four windows make a count of
    // 4. Forgetting one on a merge or split would free the list too early or never.
    EXPECT_EQ(ztMemory::getRef(a->zt_getShareList()), 4);
    EXPECT_EQ(ztAttachPWin(a, d), 0) << "already a member";
    EXPECT_EQ(cap.lines(), Lines{});

    // Leaving clears the window's own pointer to the list and gives back its reference, so the
    // count goes from 4 to 3.
    ztDetachPWin(a, d);
    EXPECT_EQ(d->zt_getShareList(), nullptr);
    EXPECT_EQ(members(a), (std::vector<void *>{b, a, c}));
    EXPECT_EQ(ztMemory::getRef(a->zt_getShareList()), 3);
    // Detaching a window that is not a member is no error: the answer is 0 and no notice is given.
    EXPECT_EQ(ztDetachPWin(a, d), 0) << "not a member";
    EXPECT_EQ(ztDetachPWin(d, a), 0) << "no group";
    ztWindow *plain = new ztWindow();
    EXPECT_EQ(ztDetachPWinWin(a, plain), 0) << "never attached";
    EXPECT_EQ(cap.lines(), Lines{});

    // With a valid first window, a NULL second one answers 0 and gives a warning, whereas a NULL
    // first window is refused with -1 in the flat interface test below.
    EXPECT_EQ(ztAttachPWin(a, NULL), 0);
    EXPECT_EQ(ztAttachPWinWin(a, NULL), 0);
    EXPECT_EQ(cap.lines(),
              (Lines{"2/1 ztPipeWindow::attach - ztPipeWindow to attach is NULL.",
                     "2/1 ztPipeWindow::attachWin - ztWindow to attach is NULL."}));
    // The two warnings are dropped here, after they were compared.
    cap.clear();

    // Swap groups: a barrier on a window without a group makes one of its
    // own; attaching joins the lists.
    ztPWinSwapBarrier(d, -5);
    ASSERT_NE(d->zt_getSwapList(), nullptr);
    EXPECT_EQ(d->zt_getSwapList()->num, 1);
    EXPECT_EQ(d->zt_getSwapList()->array[0], d);
    ztAttachPWinSwapGroup(a, b);
    ASSERT_NE(a->zt_getSwapList(), nullptr);
    EXPECT_EQ(a->zt_getSwapList(), b->zt_getSwapList());
    // Window d already has a list of its own, so the two groups merge: {a, b} and {d} make three
    // members.
    ztAttachPWinSwapGroup(a, d);
    EXPECT_EQ(a->zt_getSwapList(), d->zt_getSwapList());
    EXPECT_EQ(a->zt_getSwapList()->num, 3);
    plain->unrefDelete();
}

// A buffer's copy takes the window's settings and shares its open state;
// whichever copy goes last frees what they share.
// A window of another screen cannot share a pipe window's objects: the
// attach answers -1 with the window layer's warning, and the window stays
// out of the group, free to be deleted. One of the same screen joins (0)
// and is held while the group names it.
TEST(PipeWindow, AWindowOfAnotherScreenStaysOutOfTheShareGroup)
{
    // The static pointer keeps the server running beyond the end of the test body, until the
    // process ends, so the library does not lose its display while it is still connected.
    static std::unique_ptr<zttest::PrivateServer> server(
        new zttest::PrivateServer("-screen 0 320x240x24 -screen 1 200x100x24"));
    ASSERT_TRUE(server->ok());
    // DISPLAY is set before the library starts, so that its connection goes to the private server.
    setenv("DISPLAY", server->name().c_str(), 1);
    zttest::startLibrary();
    ztPipeWindow *pw = ztNewPWin(ztGetPipe(0));
    // Fixes the pipe window on screen 0, the first number in the expected warning; the second is
    // the screen of the window being attached.
    ztPWinScreen(pw, 0);
    struct Row {
        const char *what;
        int screen;
        int answer;
        // Whether the window is in the share group afterwards, which also decides the reference
        // count expected below.
        bool member;
        Lines messages;
    } rows[] = {
        {"another screen", 1, -1, false, {"2/1 ztWindow::attach: window screens don't match: 0 1"}},
        {"the same screen", 0, 0, true, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ztWindow *w = ztNewWin(NULL);
        w->setScreen(r.screen);
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(ztAttachPWinWin(pw, w), r.answer);
        EXPECT_EQ(cap.lines(), r.messages);
        const ztList *group = pw->zt_getShareList();
        // A refused attach may leave the pipe window without a group, so the list is tested for
        // NULL before it is searched.
        EXPECT_EQ(group != NULL && group->search(w) >= 0, r.member);
        EXPECT_EQ(ztGetRef(w), r.member ? 1 : 0) << "held by the group it joined";
        // A member has to leave the group before it is deleted, because the group's reference
        // would keep it alive. The refused window has no reference and is deleted directly.
        if (r.member)
            ztDetachPWinWin(pw, w);
        EXPECT_EQ(ztDelete(w), 1);
    }
}

// Clones a window into a second buffer and follows the settings, which travel by copying, and the
// open requests, which go through state common to both. At the end the copy is destroyed and the
// original must still work.
TEST(PipeWindow, CopiesShareTheirStateAndFreeItOnce)
{
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *w = ztNewPWin(pipe);
    ztPWinName(w, "original");
    ztPWinOriginSize(w, 1, 2, 30, 40);
    // A buffer to hold the copy. It is deleted near the end, after the copy in it has been
    // destroyed.
    ztBuffer *user = new ((void *)NULL) ztBuffer(NULL, 0, 0, 1);
    ztPipeWindow *copy = static_cast<ztPipeWindow *>(w->zt_bufferClone(user));
    ASSERT_NE(copy, nullptr);
    // The copy has the same id as the original; the id names the object across buffers, while the
    // pointers differ.
    EXPECT_EQ(copy->zt_getztId(), w->zt_getztId());
    EXPECT_STREQ(copy->nb_getName(), "original");
    EXPECT_EQ(copy->zt_getParentPipeRef(), pipe->zt_getztId());

    ztPWinName(w, "renamed");
    // A later change to the original reaches the copy through this call, which takes the original
    // as its source.
    copy->zt_copyToDraw(w);
    EXPECT_STREQ(copy->nb_getName(), "renamed");

    // The requests served go through the shared state: a request of the
    // original made in the frame the copy's was served in waits.
    static int served = 0;
    ztPWinConfigFunc(w, [](ztPipeWindow *) { served++; });
    // The callback was set on the original after the last copy, so it has to be copied over before
    // the copy can serve a request with it.
    copy->zt_copyToDraw(w);
    copy->nb_config();
    copy->zt_updateOpenStatus();
    // One request on the copy, followed by one update, calls the function once.
    EXPECT_EQ(served, 1);
    // The frame count has not moved since the copy served its request, so this request of the
    // original is held back.
    ztConfigPWin(w);
    w->zt_updateOpenStatus();
    EXPECT_EQ(served, 1) << "the copy served one in this frame already";

    // The copy goes before its buffer does. What it shares with the original must outlive it,
    // which the calls below depend on.
    user->zt_destroyUpdatable(copy, 0);
    delete user;
    // The new frame lifts the wait. Together with the request held back there are now two, but one
    // update answers both with a single call, so the count goes from 1 to 2.
    pipe->zt_setFrameCount(pipe->zt_getFrameCount() + 1);
    ztConfigPWin(w);
    w->zt_updateOpenStatus();
    EXPECT_EQ(served, 2) << "served once the copy is gone";
}

// Every flat function refuses a NULL pipe window with its own message and
// answers its neutral value, storing nothing through its pointers.
TEST(PipeWindow, FlatInterfaceRefusesNull)
{
    zttest::startLibrary();
    // Marker values for the getters to leave alone; four are needed because two of the functions
    // store an origin and a size.
    int v[4] = {11, 12, 13, 14};
    auto unchanged = [&] { return v[0] == 11 && v[1] == 12 && v[2] == 13 && v[3] == 14; };
    // Each entry passes NULL for the window and reports whether the answer was neutral: -1 for
    // indices and states, 0 or NULL for handles and masks. Where the second argument is a pointer
    // too it is often NULL as well, so the single expected message also shows that the window is
    // the first thing checked.
    const struct {
        const char *name;
        std::function<bool()> neutral;
    } calls[] = {
        {"ztPWinName", [&] { return ztPWinName(NULL, NULL), true; }},
        {"ztGetPWinName", [&] { return ztGetPWinName(NULL) == NULL; }},
        {"ztPWinWSConnectionName", [&] { return ztPWinWSConnectionName(NULL, NULL), true; }},
        {"ztGetPWinWSConnectionName", [&] { return ztGetPWinWSConnectionName(NULL) == NULL; }},
        {"ztPWinMode", [&] { return ztPWinMode(NULL, 1, 1), true; }},
        {"ztGetPWinMode", [&] { return ztGetPWinMode(NULL, 1) == -1; }},
        {"ztPWinType", [&] { return ztPWinType(NULL, 1), true; }},
        {"ztGetPWinType", [&] { return ztGetPWinType(NULL) == 0u; }},
        {"ztGetPWinCurState", [&] { return ztGetPWinCurState(NULL) == NULL; }},
        {"ztPWinAspect", [&] { return ztPWinAspect(NULL, 1, 1), true; }},
        {"ztGetPWinAspect", [&] { ztGetPWinAspect(NULL, &v[0], &v[1]); return unchanged(); }},
        {"ztPWinOriginSize", [&] { return ztPWinOriginSize(NULL, 1, 1, 1, 1), true; }},
        {"ztPWinOrigin", [&] { return ztPWinOrigin(NULL, 1, 1), true; }},
        {"ztGetPWinOrigin", [&] { ztGetPWinOrigin(NULL, &v[0], &v[1]); return unchanged(); }},
        {"ztGetPWinScreenOrigin", [&] { ztGetPWinScreenOrigin(NULL, &v[0], &v[1]); return unchanged(); }},
        {"ztPWinSize", [&] { return ztPWinSize(NULL, 1, 1), true; }},
        {"ztGetPWinSize", [&] { ztGetPWinSize(NULL, &v[0], &v[1]); return unchanged(); }},
        {"ztPWinFullScreen", [&] { return ztPWinFullScreen(NULL), true; }},
        {"ztGetPWinCurOriginSize", [&] { ztGetPWinCurOriginSize(NULL, &v[0], &v[1], &v[2], &v[3]); return unchanged(); }},
        {"ztGetPWinCurScreenOriginSize", [&] { ztGetPWinCurScreenOriginSize(NULL, &v[0], &v[1], &v[2], &v[3]); return unchanged(); }},
        {"ztPWinOverlayWin", [&] { return ztPWinOverlayWin(NULL, NULL), true; }},
        {"ztGetPWinOverlayWin", [&] { return ztGetPWinOverlayWin(NULL) == NULL; }},
        {"ztPWinStatsWin", [&] { return ztPWinStatsWin(NULL, NULL), true; }},
        {"ztGetPWinStatsWin", [&] { return ztGetPWinStatsWin(NULL) == NULL; }},
        {"ztPWinScreen", [&] { return ztPWinScreen(NULL, 1), true; }},
        {"ztGetPWinScreen", [&] { return ztGetPWinScreen(NULL) == -1; }},
        {"ztPWinShare", [&] { return ztPWinShare(NULL, 1), true; }},
        {"ztGetPWinShare", [&] { return ztGetPWinShare(NULL) == 0u; }},
        {"ztPWinWSWindow", [&] { return ztPWinWSWindow(NULL, NULL, 1), true; }},
        {"ztGetPWinWSWindow", [&] { return ztGetPWinWSWindow(NULL) == 0ul; }},
        {"ztPWinWSDrawable", [&] { return ztPWinWSDrawable(NULL, NULL, 1), true; }},
        {"ztGetPWinWSDrawable", [&] { return ztGetPWinWSDrawable(NULL) == 0ul; }},
        {"ztGetPWinCurWSDrawable", [&] { return ztGetPWinCurWSDrawable(NULL) == 0ul; }},
        {"ztPWinFBConfigData", [&] { return ztPWinFBConfigData(NULL, NULL), true; }},
        {"ztGetPWinFBConfigData", [&] { return ztGetPWinFBConfigData(NULL) == NULL; }},
        {"ztPWinFBConfigAttrs", [&] { ztPWinFBConfigAttrs(NULL, &v[0]); return unchanged(); }},
        {"ztGetPWinFBConfigAttrs", [&] { return ztGetPWinFBConfigAttrs(NULL) == NULL; }},
        {"ztPWinFBConfig", [&] { return ztPWinFBConfig(NULL, NULL), true; }},
        {"ztGetPWinFBConfig", [&] { return ztGetPWinFBConfig(NULL) == NULL; }},
        {"ztPWinFBConfigId", [&] { return ztPWinFBConfigId(NULL, 1), true; }},
        {"ztGetPWinFBConfigId", [&] { return ztGetPWinFBConfigId(NULL) == -1; }},
        {"ztPWinIndex", [&] { return ztPWinIndex(NULL, 1), true; }},
        {"ztGetPWinIndex", [&] { return ztGetPWinIndex(NULL) == -1; }},
        {"ztGetPWinSelect", [&] { return ztGetPWinSelect(NULL) == NULL; }},
        {"ztPWinGLCxt", [&] { return ztPWinGLCxt(NULL, NULL), true; }},
        {"ztGetPWinGLCxt", [&] { return ztGetPWinGLCxt(NULL) == NULL; }},
        {"ztPWinSwapBarrier", [&] { return ztPWinSwapBarrier(NULL, 1), true; }},
        {"ztGetPWinSwapBarrier", [&] { return ztGetPWinSwapBarrier(NULL) == -1; }},
        {"ztPWinList", [&] { return ztPWinList(NULL, NULL), true; }},
        {"ztGetPWinList", [&] { return ztGetPWinList(NULL) == NULL; }},
        {"ztAttachPWinWin", [&] { return ztAttachPWinWin(NULL, NULL) == -1; }},
        {"ztDetachPWinWin", [&] { return ztDetachPWinWin(NULL, NULL) == -1; }},
        {"ztAttachPWin", [&] { return ztAttachPWin(NULL, NULL) == -1; }},
        {"ztDetachPWin", [&] { return ztDetachPWin(NULL, NULL) == -1; }},
        {"ztAttachPWinSwapGroup", [&] { return ztAttachPWinSwapGroup(NULL, NULL), true; }},
        {"ztAttachPWinWinSwapGroup", [&] { return ztAttachPWinWinSwapGroup(NULL, NULL), true; }},
        {"ztDetachPWinSwapGroup", [&] { return ztDetachPWinSwapGroup(NULL), true; }},
        {"ztSelectPWin", [&] { return ztSelectPWin(NULL) == NULL; }},
        {"ztSwapPWinBuffers", [&] { return ztSwapPWinBuffers(NULL), true; }},
        {"ztChoosePWinFBConfig", [&] { return ztChoosePWinFBConfig(NULL, &v[0]) == NULL && unchanged(); }},
        {"ztIsPWinOpen", [&] { return ztIsPWinOpen(NULL) == -1; }},
        {"ztIsManagedPWin", [&] { return ztIsManagedPWin(NULL) == -1; }},
        {"ztPWinInSwapGroup", [&] { return ztPWinInSwapGroup(NULL) == -1; }},
        {"ztQueryPWin", [&] { return ztQueryPWin(NULL, 1, &v[0]) == -1 && unchanged(); }},
        {"ztMQueryPWin", [&] { return ztMQueryPWin(NULL, &v[0], &v[1]) == -1 && unchanged(); }},
        {"ztGetPWinPipe", [&] { return ztGetPWinPipe(NULL) == NULL; }},
        {"ztGetPWinPipeIndex", [&] { return ztGetPWinPipeIndex(NULL) == -1; }},
        {"ztPWinConfigFunc", [&] { return ztPWinConfigFunc(NULL, NULL), true; }},
        {"ztGetPWinConfigFunc", [&] { return ztGetPWinConfigFunc(NULL) == NULL; }},
        {"ztGetPWinChanIndex", [&] { return ztGetPWinChanIndex(NULL, NULL) == -1; }},
        {"ztConfigPWin", [&] { return ztConfigPWin(NULL), true; }},
        {"ztOpenPWin", [&] { return ztOpenPWin(NULL), true; }},
        {"ztClosePWin", [&] { return ztClosePWin(NULL), true; }},
        {"ztClosePWinGL", [&] { return ztClosePWinGL(NULL), true; }},
        {"ztRemoveChan", [&] { return ztRemoveChan(NULL, NULL) == -1; }},
        {"ztAddChan", [&] { return ztAddChan(NULL, NULL) == -1; }},
        {"ztInsertChan", [&] { return ztInsertChan(NULL, 1, NULL), true; }},
        {"ztMoveChan", [&] { return ztMoveChan(NULL, 1, NULL) == -1; }},
        {"ztGetChan", [&] { return ztGetChan(NULL, 1) == NULL; }},
        {"ztGetNumChans", [&] { return ztGetNumChans(NULL) == -1; }},
        {"ztPWinAddPVChan", [&] { return ztPWinAddPVChan(NULL, NULL) == -1; }},
        {"ztPWinPVChan", [&] { return ztPWinPVChan(NULL, 1, NULL), true; }},
        {"ztPWinRemovePVChan", [&] { return ztPWinRemovePVChan(NULL, NULL), true; }},
        {"ztPWinRemovePVChanIndex", [&] { return ztPWinRemovePVChanIndex(NULL, 1), true; }},
        {"ztGetPWinPVChan", [&] { return ztGetPWinPVChan(NULL, 1) == NULL; }},
        {"ztGetPWinPVChanId", [&] { return ztGetPWinPVChanId(NULL, 1) == NULL; }},
        {"ztGetPWinPosPVChan", [&] { return ztGetPWinPosPVChan(NULL, 1, 1) == NULL; }},
        {"ztGetPWinPVChanIndex", [&] { return ztGetPWinPVChanIndex(NULL, NULL) == -1; }},
        {"ztGetPWinNumPVChans", [&] { return ztGetPWinNumPVChans(NULL) == -1; }},
        {"ztBindPWinPVChans", [&] { return ztBindPWinPVChans(NULL), true; }},
        {"ztUnbindPWinPVChans", [&] { return ztUnbindPWinPVChans(NULL), true; }},
    };
    for (const auto &c : calls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        // One notice is demanded, with the name of the function that was called, so a function
        // that refuses through another one must not report under the other's name.
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(c.name) + "() NULL ztPipeWindow*."})
            << c.name;
    }
    // A pipe window is made only for a pipe.
    NotifyCapture cap(ZT_NFY_DEBUG);
    // Creation takes a pipe and not a window, so its message names the other type and it is
    // checked outside the table.
    EXPECT_EQ(ztNewPWin(NULL), nullptr);
    EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{"2/1 ztNewPWin() NULL ztPipe*."});
}

// Every flat function of pipe windows is in libzt's dynamic symbol table.
TEST(PipeWindow, FlatFunctionsAreExported)
{
    // The dynamic symbols are read from the built library itself, so a function that is declared
    // and compiled but not exported is noticed here.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    ASSERT_FALSE(table.empty());
    const char *names[] = {
        "ztNewPWin", "ztGetPWinClassType", "ztPWinName", "ztGetPWinName",
        "ztPWinWSConnectionName", "ztGetPWinWSConnectionName", "ztPWinMode", "ztGetPWinMode",
        "ztPWinType", "ztGetPWinType", "ztGetPWinCurState", "ztPWinAspect", "ztGetPWinAspect",
        "ztPWinOriginSize", "ztPWinOrigin", "ztGetPWinOrigin", "ztGetPWinScreenOrigin",
        "ztPWinSize", "ztGetPWinSize", "ztPWinFullScreen", "ztGetPWinCurOriginSize",
        "ztGetPWinCurScreenOriginSize", "ztPWinOverlayWin", "ztGetPWinOverlayWin",
        "ztPWinStatsWin", "ztGetPWinStatsWin", "ztPWinScreen", "ztGetPWinScreen", "ztPWinShare",
        "ztGetPWinShare", "ztPWinWSWindow", "ztGetPWinWSWindow", "ztPWinWSDrawable",
        "ztGetPWinWSDrawable", "ztGetPWinCurWSDrawable", "ztPWinFBConfigData",
        "ztGetPWinFBConfigData", "ztPWinFBConfigAttrs", "ztGetPWinFBConfigAttrs",
        "ztPWinFBConfig", "ztGetPWinFBConfig", "ztPWinFBConfigId", "ztGetPWinFBConfigId",
        "ztPWinIndex", "ztGetPWinIndex", "ztGetPWinSelect", "ztPWinGLCxt", "ztGetPWinGLCxt",
        "ztPWinSwapBarrier", "ztGetPWinSwapBarrier", "ztPWinList", "ztGetPWinList",
        "ztAttachPWinWin", "ztDetachPWinWin", "ztAttachPWin", "ztDetachPWin",
        "ztAttachPWinSwapGroup", "ztAttachPWinWinSwapGroup", "ztDetachPWinSwapGroup",
        "ztSelectPWin", "ztSwapPWinBuffers", "ztChoosePWinFBConfig", "ztIsPWinOpen",
        "ztIsManagedPWin", "ztPWinInSwapGroup", "ztQueryPWin", "ztMQueryPWin", "ztGetPWinPipe",
        "ztGetPWinPipeIndex", "ztPWinConfigFunc", "ztGetPWinConfigFunc", "ztGetPWinChanIndex",
        "ztConfigPWin", "ztOpenPWin", "ztClosePWin", "ztClosePWinGL", "ztRemoveChan", "ztAddChan",
        "ztInsertChan", "ztMoveChan", "ztGetChan", "ztGetNumChans", "ztPWinAddPVChan",
        "ztPWinPVChan", "ztPWinRemovePVChan", "ztPWinRemovePVChanIndex", "ztGetPWinPVChan",
        "ztGetPWinPVChanId", "ztGetPWinPosPVChan", "ztGetPWinPVChanIndex", "ztGetPWinNumPVChans",
        "ztBindPWinPVChans", "ztUnbindPWinPVChans",
    };
    // The surrounding letter and newline make the match exact: ztGetPWinPVChan is not satisfied by
    // ztGetPWinPVChanId, nor ztPWinPVChan by a longer name that ends in it.
    for (const char *n : names)
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
