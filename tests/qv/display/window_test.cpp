// The window object: defaults, setters and their refusals, share and swap
// groups with their reference counts, the select index, copying,
// comparing and printing, and frame-buffer attribute lists.
#include <gtest/gtest.h>

#include <qv.h>
#include <GL/glx.h>

#include "support/notifycapture.h"

#include <climits>
#include <string.h>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// A new window starts with a reference count of 0, so a test that takes no reference of its own
// ends it with qvDelete().
ztWindow *newWin()
{
    qvInit();
    return new ztWindow();
}

} // namespace

TEST(Window, NewWindowDefaults)
{
    ztWindow *w = newWin();
    // Index -1 selects the window itself, which is why getSelect() answers w.
    EXPECT_EQ(w->getIndex(), -1);
    EXPECT_EQ(w->getSelect(), w);
    EXPECT_EQ(w->getShare(), 0x202u);
    EXPECT_EQ(w->getWinType(), 0x200u);
    EXPECT_EQ(w->getMode(ZTWIN_AUTO_RESIZE), 1);
    EXPECT_EQ(w->getMode(ZTWIN_ORIGIN_LL), 1);
    EXPECT_EQ(w->getMode(ZTWIN_NOBORDER), 0);
    EXPECT_EQ(w->getMode(ZTWIN_EXIT), 0);
    EXPECT_EQ(w->isOpen(), 0);
    EXPECT_EQ(w->getGLHandle(), -1);
    EXPECT_EQ(w->qv_getStatus(), 0x611u);
    EXPECT_EQ(w->qv_getDisplaceBias(), -1.0f);
    const _ztGfxType *g = w->qv_getGfxTypeRec();
    ASSERT_NE(g, nullptr);
    // The window has not been opened, so these fields of its graphics type are still -1; the
    // select made by an open fills them in.
    EXPECT_EQ(g->gfx, -1);
    EXPECT_EQ(g->glExt, -1);
    EXPECT_EQ(g->glTexExt, -1);
    EXPECT_EQ(g->zMin, -1);
    EXPECT_EQ(g->sysVal15, -1);
    EXPECT_EQ(g->statsDepthBits, 15);
    EXPECT_EQ(g->reserved21, 1);
    EXPECT_EQ(g->glx, 0);
    EXPECT_EQ(ztGetWinClassType(), ztWindow::getClassType());
    EXPECT_STREQ(ztGetWinClassType()->getName(), "ztWindow");
    qvDelete(w);
}

TEST(Window, ModesTypesAndRefusals)
{
    ztWindow *w = newWin();
    NotifyCapture cap;

    w->setMode(ZTWIN_NOBORDER, 1);
    w->setMode(ZTWIN_AUTO_RESIZE, 0);
    EXPECT_EQ(w->getMode(ZTWIN_NOBORDER), 1);
    EXPECT_EQ(w->getMode(ZTWIN_AUTO_RESIZE), 0);
    // The low byte was 0x11 in a new window. Bit 0x01 goes and 0x40 comes with the two calls,
    // while 0x10 stays: 0x50.
    EXPECT_EQ(w->qv_getStatus() & 0xff, 0x50u);

    w->setMode(9, 1);
    EXPECT_TRUE(cap.has("ztWindw::setMode() - - bad mode 9"));
    // A bad mode reads as 0, the same answer as a mode that is off; only the warning tells them
    // apart.
    EXPECT_EQ(w->getMode(0), 0);
    EXPECT_TRUE(cap.has("ztWindow::getMode() - bad mode 0"));

    // Types: masked, X always added; an odd bit gives a Debug notice.
    w->setWinType(ZTWIN_TYPE_NOPORT);
    // The X bit is 0x200, as the default type shows, so it turns the no-port type into 0x300.
    EXPECT_EQ(w->getWinType(), 0x300u);
    // Cleared so that messages()[0] below is the notice of this setWinType() call and not an
    // earlier one.
    cap.clear();
    w->setWinType(0x40000);
    EXPECT_EQ(w->getWinType(), 0x200u);
    EXPECT_TRUE(cap.has("ztWindow::setWinType() -- possibly bad type mask 0x40000"));
    EXPECT_EQ(cap.messages()[0].severity, ZT_NFY_DEBUG);

    // An overlay window refuses overlay and statistics children but still
    // marks the mode change.
    w->setWinType(ZTWIN_TYPE_OVERLAY);
    // Zeroed so that the check below sees exactly the bits that the refused setMode() leaves
    // behind.
    w->qv_setModified(0);
    w->setMode(ZTWIN_HAS_OVERLAY, 1);
    EXPECT_TRUE(cap.has("ztWindow::setMode() - can't have overlay on overlay or stats windows"));
    EXPECT_EQ(w->getMode(ZTWIN_HAS_OVERLAY), 0);
    EXPECT_EQ(w->qv_getModified(), 0x200u);
    w->setMode(ZTWIN_HAS_STATS, 1);
    EXPECT_TRUE(cap.has("ztWindow::setMode() - can't do stats on overlay or stats windows"));
    qvDelete(w);
}

TEST(Window, GeometrySetters)
{
    ztWindow *w = newWin();
    NotifyCapture cap;
    int x, y, sw, sh;

    w->setSize(0, 10);
    EXPECT_TRUE(cap.has("ztWindow::setSize() - Bad window size [0, 10]"));
    // The refused size is not stored in part: both values stay at -1, the unset state, although
    // the height 10 was valid.
    w->getSize(&sw, &sh);
    EXPECT_EQ(sw, -1);
    EXPECT_EQ(sh, -1);
    w->setOriginSize(0, 0, -1, 5);
    EXPECT_TRUE(cap.has("ztWindow::setOriginSize() - Bad window size [-1, 5]"));
    EXPECT_EQ(w->qv_getModified(), 0u);

    w->setOriginSize(10, 20, 300, 200);
    w->getOrigin(&x, &y);
    w->getSize(&sw, &sh);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(sw, 300);
    EXPECT_EQ(sh, 200);
    EXPECT_EQ(w->qv_getPending(), 0x1fu);
    // The mask is the union of the two single setters further down: 0x1000a00 for a size and
    // 0x1000400 for an origin give 0x1000e00.
    EXPECT_EQ(w->qv_getModified(), 0x1000e00u);

    // Unchanged values change nothing.
    w->qv_setModified(0);
    w->setOriginSize(10, 20, 300, 200);
    w->setOrigin(10, 20);
    w->setSize(300, 200);
    EXPECT_EQ(w->qv_getModified(), 0u);

    w->setSize(64, 32);
    EXPECT_EQ(w->qv_getModified(), 0x1000a00u);
    w->qv_setModified(0);
    w->setOrigin(1, 2);
    EXPECT_EQ(w->qv_getModified(), 0x1000400u);

    // What X's window geometry cannot hold (sizes of 1 to 65535, 16-bit
    // coordinates) is refused with a warning; the window stays as it was.
    w->setOriginSize(10, 20, 300, 200);
    w->qv_setModified(0);
    // Each row pairs a setter call with its exact warning. The lambdas capture nothing, as they
    // must to convert to plain function pointers. Several rows sit one past a limit: 65536 for a
    // size, 32768 for a coordinate.
    const struct {
        const char *call;
        void (*set)(ztWindow *);
        const char *warning;
    } hostile[] = {
        {"setSize 65536 x 48", [](ztWindow *v) { v->setSize(65536, 48); },
         "ztWindow::setSize() - Bad window size [65536, 48]"},
        {"setSize 100000 x 100000", [](ztWindow *v) { v->setSize(100000, 100000); },
         "ztWindow::setSize() - Bad window size [100000, 100000]"},
        {"setSize INT_MAX x INT_MAX", [](ztWindow *v) { v->setSize(INT_MAX, INT_MAX); },
         "ztWindow::setSize() - Bad window size [2147483647, 2147483647]"},
        {"setOriginSize 48 x 65536", [](ztWindow *v) { v->setOriginSize(0, 0, 48, 65536); },
         "ztWindow::setOriginSize() - Bad window size [48, 65536]"},
        {"setOriginSize at (40000, -40000)",
         [](ztWindow *v) { v->setOriginSize(40000, -40000, 64, 48); },
         "ztWindow::setOriginSize() - Bad window origin [40000, -40000]"},
        {"setOrigin (40000, -40000)", [](ztWindow *v) { v->setOrigin(40000, -40000); },
         "ztWindow::setOrigin() - Bad window origin [40000, -40000]"},
        {"setOrigin (0, 32768)", [](ztWindow *v) { v->setOrigin(0, 32768); },
         "ztWindow::setOrigin() - Bad window origin [0, 32768]"},
        {"setOrigin (INT_MIN, 0)", [](ztWindow *v) { v->setOrigin(INT_MIN, 0); },
         "ztWindow::setOrigin() - Bad window origin [-2147483648, 0]"},
    };
    for (const auto &c : hostile) {
        // A fresh capture for each row, so that comparing the whole list of lines also proves
        // there was one notice and no more.
        NotifyCapture each;
        c.set(w);
        EXPECT_EQ(each.lines(), std::vector<std::string>{"2/1 " + std::string(c.warning)})
            << c.call;
        w->getOrigin(&x, &y);
        w->getSize(&sw, &sh);
        // All four values are compared because setOriginSize() must not keep its valid half: at
        // (40000, -40000) the size 64 x 48 is dropped too.
        EXPECT_EQ((std::vector<int>{x, y, sw, sh}), (std::vector<int>{10, 20, 300, 200}))
            << c.call;
        EXPECT_EQ(w->qv_getModified(), 0u) << c.call;
    }
    // The largest X holds are taken.
    w->setOriginSize(-32768, 32767, 65535, 65535);
    w->getOrigin(&x, &y);
    w->getSize(&sw, &sh);
    EXPECT_EQ((std::vector<int>{x, y, sw, sh}), (std::vector<int>{-32768, 32767, 65535, 65535}));

    w->setAspect(4, 3);
    w->getAspect(&x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 3);

    // Names are cut at 255 characters; NULL clears.
    std::string longName(300, 'n');
    w->setName(longName.c_str());
    EXPECT_EQ(strlen(w->getName()), 255u);
    // The cleared name is an empty string, not a null pointer, so callers can read it without a
    // check.
    w->setName(NULL);
    EXPECT_STREQ(w->getName(), "");
    qvDelete(w);
}

TEST(Window, ShareGroupsHoldOneReferencePerMember)
{
    ztWindow *a = newWin();
    ztWindow *b = newWin();
    ztWindow *c = newWin();
    ztWindow *d = newWin();
    NotifyCapture cap;

    EXPECT_EQ(a->attach(NULL), -1);
    EXPECT_TRUE(cap.has("ztWindow::attach() - Null ztWindow."));
    // Attaching a window to itself counts as success but makes no group.
    EXPECT_EQ(a->attach(a), 0);
    EXPECT_EQ(a->getShareGroup(), nullptr);

    // Two fresh windows: one list of two, held by both; b takes a's mask.
    a->setShare(0x212);
    ASSERT_EQ(a->attach(b), 0);
    ztList *g = a->getShareGroup();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(b->getShareGroup(), g);
    EXPECT_EQ(g->num, 2);
    EXPECT_EQ(g->array[0], (void *)a);
    EXPECT_EQ(g->array[1], (void *)b);
    EXPECT_EQ(g->getRef(), 2);
    EXPECT_EQ(b->getShare(), 0x212u);
    EXPECT_EQ(a->attach(b), 0); // already together
    EXPECT_EQ(g->num, 2);

    // Only the other in a group: this window goes to the front.
    c->attach(d);
    ztList *g2 = c->getShareGroup();
    ASSERT_NE(g2, nullptr);
    ztWindow *e = newWin();
    // e has no group and c has one, so e joins c's list at index 0, ahead of c and d.
    e->attach(c);
    EXPECT_EQ(g2->array[0], (void *)e);
    EXPECT_EQ(g2->num, 3);
    EXPECT_EQ(g2->getRef(), 3);

    // Both in groups: the members move over with their references.
    g2->ref(); // watch the old list
    a->attach(c);
    // The two members of g and the three of g2 make 5, with one reference for each.
    EXPECT_EQ(g->num, 5);
    EXPECT_EQ(g->getRef(), 5);
    // The old list had 3 member references and the test's own. The move gives back the three, and
    // the last one keeps the list alive for this check.
    EXPECT_EQ(g2->getRef(), 1);
    EXPECT_EQ(e->getShareGroup(), g);
    g2->unrefDelete();

    // detach really takes the window out of the group.
    EXPECT_EQ(a->detach(d), 0);
    EXPECT_EQ(d->getShareGroup(), nullptr);
    EXPECT_EQ(g->num, 4);
    EXPECT_EQ(g->getRef(), 4);
    EXPECT_EQ(g->search(d), -1);

    // Destroying every member releases the list exactly once per holder
    // (the sanitizers see a double release or a leak).
    qvDelete(a);
    // The destructor takes the window out of its group: a's slot and its reference both go, 4 to
    // 3.
    EXPECT_EQ(g->getRef(), 3);
    EXPECT_EQ(g->search(a), -1);
    // b, c and e hold the last three references, so g must not be read once they are gone. d left
    // the group earlier and has no part in this.
    qvDelete(b);
    qvDelete(c);
    qvDelete(d);
    qvDelete(e);
}

TEST(Window, ChildWindowsAndSelectIndex)
{
    ztWindow *w = newWin();
    NotifyCapture cap;

    // A statistics child that is the window itself is never referenced,
    // so destroying the window does not release itself.
    w->setStatsWin(w);
    EXPECT_EQ(w->getStatsWin(), w);
    EXPECT_EQ(w->getRef(), 0);
    EXPECT_EQ(w->getMode(ZTWIN_HAS_STATS), 1);
    w->setStatsWin(NULL);
    EXPECT_EQ(w->getMode(ZTWIN_HAS_STATS), 0);

    ztWindow *o = newWin();
    // With this hold the count is 1, and setOverlayWin() makes it 2. It lets o outlive w, so that
    // the release can be checked at the end.
    o->ref(); // the test's own hold
    w->setOverlayWin(o);
    EXPECT_EQ(o->getRef(), 2);
    EXPECT_EQ(o->getShareGroup(), w->getShareGroup());
    EXPECT_EQ(w->getMode(ZTWIN_HAS_OVERLAY), 1);

    // -2 is refused; a list element must be a window.
    w->setIndex(-2);
    EXPECT_TRUE(cap.has("ztWindow::setIndex() ignored - Overlay Windows not supported in Linux"));
    EXPECT_EQ(w->getIndex(), -1);
    w->setIndex(0); // no list: nothing
    EXPECT_EQ(w->getIndex(), -1);

    ztList *list = new ztList(ZTLIST_ELT_SIZE, 2);
    ztWindow *x = newWin();
    x->setSize(50, 40);
    // The sizes differ on purpose: x starts at 50 x 40, so finding 80 x 60 in it later proves that
    // the size was handed over.
    w->setSize(80, 60);
    list->add(x);
    list->add(list); // not a window
    w->setWinList(list);
    // The one reference is w's. The list's entry for itself took none, so adding an element does
    // not hold it.
    EXPECT_EQ(list->getRef(), 1);
    w->setIndex(1);
    EXPECT_TRUE(cap.has("ztWindow::setIndex() - list element 1 is not a ztWindow - can't select."));
    // The index is stored only once the element has proved to be a window, so the failed call
    // leaves -1 in place.
    EXPECT_EQ(w->getIndex(), -1);
    w->setIndex(0);
    EXPECT_EQ(w->getIndex(), 0);
    EXPECT_EQ(w->getSelect(), x);
    // With auto-resize the new select window takes the old one's size.
    int sw, sh;
    x->getSize(&sw, &sh);
    EXPECT_EQ(sw, 80);
    EXPECT_EQ(sh, 60);
    EXPECT_TRUE(w->qv_getStatus() & 0x20000);

    // A missing element warns and answers the stored select window.
    list->reset();
    cap.clear();
    EXPECT_EQ(w->getSelect(), x);
    EXPECT_TRUE(cap.has("ztWindow::getSelect() - bad win index: 0"));

    w->setIndex(-1);
    EXPECT_EQ(w->getSelect(), w);
    // This releases the list and w's hold on the overlay. x was only a list element, which holds
    // no reference, so the test deletes it itself.
    qvDelete(w);
    EXPECT_EQ(o->getRef(), 1);
    o->unrefDelete();
    qvDelete(x);
}

TEST(Window, SwapGroupsOnlyReportTheMissingHardware)
{
    ztWindow *a = newWin();
    ztWindow *b = newWin();
    NotifyCapture cap;
    a->attachSwapGroup(b);
    EXPECT_EQ(a->qv_getSwapFlags() & 0x1, 0x1u);
    EXPECT_EQ(b->qv_getSwapFlags() & 0x1, 0x1u);
    // The flag bit 0x1 records the request on both windows, yet the window does not report itself
    // as being in a swap group.
    EXPECT_EQ(a->inSwapGroup(), 0);

    // A negative barrier is taken as 1, and the whole group gets it, b included.
    a->setSwapBarrier(-5);
    EXPECT_EQ(a->getSwapBarrier(), 1);
    EXPECT_EQ(b->getSwapBarrier(), 1);
    EXPECT_TRUE(b->qv_getSwapFlags() & 0x2);
    // Once set, the barrier stays: both 0 and another number are refused, and the group remains on
    // barrier 1.
    a->setSwapBarrier(0);
    EXPECT_TRUE(cap.has("Detaching a SwapGroup from a barrier is not authorized"));
    EXPECT_EQ(a->getSwapBarrier(), 1);
    a->setSwapBarrier(3);
    EXPECT_TRUE(cap.contains("is already attached to a group, itself attached to the 1 barrier"));
    EXPECT_EQ(a->getSwapBarrier(), 1);

    // A lone window gets a one-member group.
    ztWindow *c = newWin();
    c->setSwapBarrier(2);
    EXPECT_EQ(c->getSwapBarrier(), 2);
    // 0x3 is 0x1 for the group, made on the way, and 0x2 for the barrier.
    EXPECT_EQ(c->qv_getSwapFlags() & 0x3, 0x3u);

    a->detachSwapGroup();
    qvDelete(a);
    qvDelete(b);
    qvDelete(c);
}

TEST(Window, CopyTakesItsOwnReferencesAndDuplicatesWhatItOwns)
{
    ztWindow *src = newWin();
    ztWindow *child = newWin();
    child->ref(); // the test's own hold
    ztList *list = new ztList(ZTLIST_ELT_SIZE, 1);
    int attrs[] = {GLX_RGBA, GLX_DEPTH_SIZE, 16, 0};
    src->setName("source");
    src->setOriginSize(1, 2, 30, 40);
    src->setFBConfigAttrs(attrs);
    src->setStatsWin(child);
    src->setWinList(list);

    ztWindow *dst = newWin();
    ASSERT_EQ(dst->copy(src), 1);
    EXPECT_STREQ(dst->getName(), "source");
    EXPECT_EQ(dst->getStatsWin(), child);
    // One reference is the test's, one is src's and one is dst's. The list has no hold by the
    // test, so its count is 2.
    EXPECT_EQ(child->getRef(), 3);
    EXPECT_EQ(list->getRef(), 2);
    int *mine = dst->qv_GetGLData();
    ASSERT_NE(mine, nullptr);
    // The attribute list is duplicated, not shared, since each window frees its own. Entry 2 is
    // the depth size that follows its token.
    EXPECT_NE(mine, src->qv_GetGLData());
    EXPECT_EQ(mine[2], 16);
    EXPECT_EQ(dst->compare(src) == 0, false); // the share group differs
    EXPECT_EQ(dst->compare(dst), 0);

    // Both die without a double release (the sanitizers watch).
    qvDelete(src);
    // Each window gives back just its own reference: the child goes from 3 to 2 here and to 1 with
    // dst, where only the test's hold is left.
    EXPECT_EQ(child->getRef(), 2);
    EXPECT_EQ(list->getRef(), 1);
    qvDelete(dst);
    EXPECT_EQ(child->getRef(), 1);
    child->unrefDelete();
}

TEST(Window, CompareOrdersByFieldsThenName)
{
    ztWindow *a = newWin();
    ztWindow *b = newWin();
    // Two separate new windows compare equal, so the comparison goes by their contents and not by
    // their addresses.
    EXPECT_EQ(a->compare(b), 0);
    a->setName("a");
    b->setName("b");
    EXPECT_EQ(a->compare(b), -1);
    EXPECT_EQ(b->compare(a), 1);
    b->setOriginSize(0, 0, 10, 10);
    EXPECT_EQ(a->compare(b), -1); // the origin (-1 against 0) decides before the name
    EXPECT_EQ(b->compare(a), 1);
    qvDelete(a);
    qvDelete(b);
}

TEST(Window, PrintNamesTypeBitsAndModes)
{
    ztWindow *w = newWin();
    w->setName("printed");
    w->setWinType(ZTWIN_TYPE_STATS);
    char *buf = NULL;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    w->print(1, 0, ">", f);
    // The stream must be closed before buf and len are read, since they are brought up to date
    // only on a flush or close. The C library allocates the buffer, hence the plain free().
    fclose(f);
    std::string s(buf, len);
    free(buf);
    EXPECT_NE(s.find(">\tName: printed\n"), std::string::npos);
    // The value combines the X bit 0x200, which is always added, with 0x800 for statistics.
    EXPECT_NE(s.find(">\tType: 0xa00 = X STATS\n"), std::string::npos);
    EXPECT_NE(s.find(">\t\tORIGIN_LL: 1\n"), std::string::npos);
    EXPECT_NE(s.find(">\tWinList: 0 wins\n"), std::string::npos);
    // The window was never opened, so it has no visual yet and prints 0 for the id and -1 for the
    // stencil bits.
    EXPECT_NE(s.find(">\t\tX Visual Id: 0x0\n"), std::string::npos);
    EXPECT_NE(s.find(">\t\tStencil: -1\n"), std::string::npos);
    qvDelete(w);
}

TEST(Window, QueryOfAClosedWindowWarns)
{
    ztWindow *w = newWin();
    NotifyCapture cap;
    // The 7s are markers: a failed query must leave the caller's array alone.
    int v[2] = {7, 7};
    int toks[] = {ZTQWIN_DEPTH_SIZE, ZTQWIN_STENCIL_SIZE, 0};
    // A query answers the number of bytes it wrote, so 0 means that nothing was stored.
    EXPECT_EQ(w->query(ZTQWIN_DEPTH_SIZE, v), 0);
    EXPECT_TRUE(cap.has("ztWindow::query - can't query an unopened window."));
    EXPECT_EQ(w->mQuery(toks, v), 0);
    EXPECT_TRUE(cap.has("ztWindow::mQuery - can't query an unopened window."));
    EXPECT_EQ(v[0], 7);
    qvDelete(w);
}

TEST(Window, CInterfaceChecksItsWindow)
{
    qvInit();
    NotifyCapture cap;
    // With a NULL window these calls warn and answer a value that cannot be a real result: -1 for
    // numbers, NULL for pointers.
    EXPECT_EQ(ztGetWinMode(NULL, 1), -1);
    EXPECT_TRUE(cap.has("ztGetWinMode() NULL ztWindow*."));
    EXPECT_EQ(ztGetWinName(NULL), nullptr);
    EXPECT_EQ(ztGetWinFBConfigId(NULL), -1);
    EXPECT_EQ(ztAttachWin(NULL, NULL), -1);
    EXPECT_EQ(ztIsWinOpen(NULL), -1);
    EXPECT_EQ(ztSelectWin(NULL), nullptr);
    ztOpenWin(NULL);
    EXPECT_TRUE(cap.has("ztOpenWin() NULL ztWindow*."));
}

// ---------------------------------------------------------------------
// frame-buffer attribute lists

TEST(FBAttrs, CopyStopsAtAnUnknownTokenAndAtTheBufferEnd)
{
    qvInit();
    NotifyCapture cap;
    int dst[ZT_FB_ATTR_MAX];
    // Filled with a non-zero pattern, so that a 0 found in dst afterwards must have been written
    // by the copy.
    memset(dst, 0x55, sizeof dst);
    // GLX_RGBA stands alone and GLX_DEPTH_SIZE takes a value, so the unknown token 99 (0x63) is at
    // index 3, where the copy puts its terminator instead.
    int src[] = {GLX_RGBA, GLX_DEPTH_SIZE, 24, 99, 0};
    _ztCopyFBConfigAttrs(dst, src);
    EXPECT_EQ(dst[0], GLX_RGBA);
    EXPECT_EQ(dst[1], GLX_DEPTH_SIZE);
    EXPECT_EQ(dst[2], 24);
    EXPECT_EQ(dst[3], 0);
    EXPECT_TRUE(cap.has("ztWindow::getFBConfig: unknown token 3 = 0x63. Use ZTFB_ token."));

    // A source longer than the buffer: cut after the last whole entry.
    std::vector<int> big;
    // 200 pairs and the terminator are 401 ints, more than the 256 that dst holds.
    for (int i = 0; i < 200; i++) {
        big.push_back(GLX_RED_SIZE);
        big.push_back(1);
    }
    big.push_back(0);
    memset(dst, 0x55, sizeof dst);
    _ztCopyFBConfigAttrs(dst, big.data());
    EXPECT_TRUE(cap.has("ztWindow::copyFBConfigAttrs - source buffer greater than max size 256."));
    // 127 pairs fill entries 0 to 253. One more would take 254 and 255 and leave no room for the
    // terminator, so that goes to 254.
    EXPECT_EQ(dst[254], 0);
    EXPECT_EQ(dst[253], 1);
}

TEST(FBAttrs, FindAndSetWalkEntryByEntry)
{
    qvInit();
    NotifyCapture cap;
    int list[ZT_FB_ATTR_MAX] = {GLX_RGBA, 0};
    // The new pair starts where the terminator was, at index 1, and the terminator moves to index
    // 3.
    ASSERT_EQ(_ztSetFBAttr(list, GLX_STENCIL_SIZE, 8), 0);
    EXPECT_EQ(list[1], GLX_STENCIL_SIZE);
    EXPECT_EQ(list[2], 8);
    EXPECT_EQ(list[3], 0);
    // The token is in the list already, so its value is replaced in place and the list does not
    // grow.
    _ztSetFBAttr(list, GLX_STENCIL_SIZE, 4);
    EXPECT_EQ(list[2], 4);
    EXPECT_EQ(list[3], 0);

    // A value equal to a token is not taken for that token.
    int v[ZT_FB_ATTR_MAX] = {GLX_STENCIL_SIZE, GLX_DEPTH_SIZE, 0};
    EXPECT_EQ(_ztFindFBAttr(v, GLX_DEPTH_SIZE), nullptr);
    _ztSetFBAttr(v, GLX_DEPTH_SIZE, 16);
    EXPECT_EQ(v[1], GLX_DEPTH_SIZE); // the stencil value, untouched
    EXPECT_EQ(v[2], GLX_DEPTH_SIZE);
    EXPECT_EQ(v[3], 16);
    // The pointer returned is to the token; its value is the int after it.
    EXPECT_EQ(_ztFindFBAttr(v, GLX_DEPTH_SIZE), &v[2]);
    EXPECT_EQ(_ztFindFBAttr(NULL, GLX_DEPTH_SIZE), nullptr);

    // A full list refuses a new entry instead of writing past its end.
    int full[ZT_FB_ATTR_MAX + 4];
    for (int i = 0; i < ZT_FB_ATTR_MAX + 4; i++)
        full[i] = 0x7777;
    // 255 one-int entries and the terminator at index 255 fill the list exactly, so a pair no
    // longer fits.
    for (int i = 0; i < ZT_FB_ATTR_MAX - 1; i++)
        full[i] = GLX_RGBA;
    full[ZT_FB_ATTR_MAX - 1] = 0;
    EXPECT_EQ(_ztSetFBAttr(full, GLX_DEPTH_SIZE, 1), -1);
    EXPECT_EQ(full[ZT_FB_ATTR_MAX], 0x7777);
    EXPECT_EQ(full[ZT_FB_ATTR_MAX - 1], 0);
}

TEST(FBAttrs, WindowAttributeBuffers)
{
    ztWindow *w = newWin();
    int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, 0};
    EXPECT_EQ(w->getFBConfigAttrs(), nullptr);
    w->setFBConfigAttrs(attrs);
    // The getter hands out a new copy that the caller owns and must release with ztMemory::free().
    int *c = w->getFBConfigAttrs();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(memcmp(c, attrs, sizeof attrs), 0);
    EXPECT_NE(c, w->qv_GetGLData());
    ztMemory::free(c);
    EXPECT_EQ(w->getFBConfigData(), nullptr); // no description record set
    w->setFBConfigData(attrs);
    int *d = (int *)w->getFBConfigData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[3], 16);
    ztMemory::free(d);
    // NULL drops the stored list, and qv_GetGLData() answers null again as it did before any list
    // was set.
    w->setFBConfigData(NULL);
    EXPECT_EQ(w->qv_GetGLData(), nullptr);
    w->setFBConfigId(0x21);
    EXPECT_EQ(w->getFBConfigId(), 0x21);
    NotifyCapture cap;
    // The cast picks the GLXFBConfig form of the call, which does nothing useful here but warn.
    w->setFBConfig((struct __GLXFBConfigRec *)NULL);
    EXPECT_TRUE(cap.has("ztWindow::setFBConfig() with GLXFBConfigORUX only supported under OpenGL."));
    qvDelete(w);
}

TEST(DisplayNames, ScreenSuffixes)
{
    // The screen is the number after a dot that follows the colon. "a.b.c" has dots but no colon,
    // so it names none.
    EXPECT_EQ(_ztGetWSConnectionScreen("host:0.2"), 2);
    EXPECT_EQ(_ztGetWSConnectionScreen("host:0"), -1);
    EXPECT_EQ(_ztGetWSConnectionScreen("a.b.c"), -1);
    EXPECT_EQ(_ztGetWSConnectionScreen(NULL), -1);
    char name[16] = "host:0.2";
    _ztSetWSConnectionScreen(name, 1, sizeof name);
    EXPECT_STREQ(name, "host:0.1");
    // Screen -1 removes the suffix altogether.
    _ztSetWSConnectionScreen(name, -1, sizeof name);
    EXPECT_STREQ(name, "host:0");
    // A suffix that does not fit the buffer is not written in part.
    char small[8] = "host:0";
    // "host:0.12" needs 10 bytes with its terminator and the buffer has 8. Cutting it short would
    // leave a different, malformed name, so the old one stays.
    _ztSetWSConnectionScreen(small, 12, sizeof small);
    EXPECT_STREQ(small, "host:0");
}
