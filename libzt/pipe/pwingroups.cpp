// Pipe windows that share GL objects (share groups) or swap together
// (swap groups), and the carrying of a window's settings from one buffer
// copy of a pipe window to another.
#include <ztPipeWindow.h>
#include <ztNotify.h>
#include <ztPipe.h>

#include "pipe/pwin.h"

#include <algorithm>

namespace {

// The lists hold pipe windows and plain windows alike as untyped pointers; this test has to come
// before any cast of an element.
bool isPWin(const void *e) { return ztMemory::isOfType(e, ztPipeWindow::getClassType()) != 0; }

// The list comes with one reference, which belongs to the field the caller stores it in. Passing
// it through moveTo would take a second one. NULL when the allocation fails.
ztList *newList()
{
    ztList *l = new (_ztSharedArena) ztList(ZTLIST_ELT_SIZE, 4);
    if (l)
        l->ref();
    return l;
}

// A share list holds a reference on each plain window in it (pipe
// windows leave the lists when they go): a plain window refuses deletion
// while a group names it.
void addPlain(ztList *list, ztWindow *win)
{
    list->add(win);
    // Given back by release() with the list's last reference, or by zt_detachWin() when the window
    // leaves earlier.
    ztMemory::ref(win);
}

// Releases a reference on a list; the last one also releases the plain
// windows in it.
void release(ztList *list)
{
    // Has to run before unrefDelete, after which the array may be gone. Pipe windows are passed
    // over because the list took no reference on them.
    if (list->getRef() <= 1)
        for (int i = 0; i < list->num; i++)
            if (!isPWin(list->array[i]))
                ztMemory::unref(list->array[i]);
    list->unrefDelete();
}

// Points a window's list field at `to` (its reference taken), releasing
// the list it held.
void moveTo(ztList *&field, ztList *to)
{
    if (field == to)
        return;
    // The new list is referenced and stored before the old one is released, so the field never
    // points at a list that is being freed.
    if (to)
        to->ref();
    ztList *old = field;
    field = to;
    if (old)
        release(old);
}

void postInApp(ztPipeWindow *pw, int a, int b)
{
    // Updates are posted only while the application buffer is current. The sync methods below
    // attach windows again while copying between buffers, and those attaches must not post in
    // turn.
    if (_ztCurrentBuffer != _ztAppBuffer)
        return;
    pw->zt_addUpdate(a);
    pw->zt_addUpdate(b);
}

// Whether `list` (possibly NULL) holds e.
bool inList(const ztList *list, const void *e) { return list && list->search(e) >= 0; }

// Whether this copy's list and src's differ in a way that calls for
// bringing them together.
bool differs(const ztList *mine, const ztList *src)
{
    // A source without a list calls for nothing: these comparisons lead to joining groups, not to
    // leaving them.
    return src && (mine == NULL || mine->compare(src) != 0);
}

} // namespace

void ztPWinOps::mergeGroup(ztList *l, ztList *m, const ztPipeWindow *p, const ztPipeWindow *t,
                           ztList *ztPipeWindow::*field, unsigned int dirty, int update)
{
    // Each moveTo below drops one member's reference on m; without this one the last of them could
    // free m in the middle of the loop.
    m->ref(); // kept while its members move over
    for (int i = 0; i < m->num; i++) {
        void *e = m->array[i];
        // p is left to the caller, which moves it itself after the merge; a member already in l is
        // not added twice.
        if (e == p || inList(l, e))
            continue;
        // A plain window has no list field to redirect. l takes its own reference on it, and m's
        // goes when m is released.
        if (!isPWin(e)) {
            addPlain(l, static_cast<ztWindow *>(e));
            continue;
        }
        l->add(e);
        ztPipeWindow *o = static_cast<ztPipeWindow *>(e);
        moveTo(o->*field, l);
        // The moved window takes t's frame because zt_mpCopy compares changeFrame to decide how
        // much to copy.
        o->changeFrame = t->changeFrame;
        o->changeBits |= dirty;
        postInApp(o, ZTPWIN_UPDATE_WINDOW, update);
    }
    release(m);
}

void ztPWinOps::leaveList(ztList *&list, ztPipeWindow *pw)
{
    if (list == NULL)
        return;
    // Removed first, since dropping the reference may free the list. The window's field is NULL
    // afterwards.
    list->fastRemove(pw);
    moveTo(list, NULL);
}

/* ---------------- share groups ---------------- */

int ztPipeWindow::nb_attachWin(ztWindow *other)
{
    if (other == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztPipeWindow::attachWin - ztWindow to attach is NULL.");
        return 0;
    }
    return zt_attachWin(other);
}

// Returns 0, the same as an attach that worked, so only the warning tells a caller of the refusal.
static int attachRefused()
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "ztPipeWindow::zt_attach - ztPipeWindow to attach is NULL");
    return 0;
}

int ztPipeWindow::zt_attachWin(ztWindow *other)
{
    if (other == NULL)
        return attachRefused();
    // A window that cannot share (one of another screen) stays out of
    // the group.
    const int attached = win->attach(other);
    if (attached != 0)
        return attached;
    if (shareList == NULL && (shareList = newList()) == NULL)
        return 0;
    addPlain(shareList, other);
    // The bit makes zt_mpCopy compare the share lists when it next copies between this window and
    // another copy.
    changeBits |= ZTPWIN_DIRTY_SHARE;
    catchUp();
    zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
    zt_addUpdate(ZTPWIN_UPDATE_SHARE);
    return 0;
}

int ztPipeWindow::nb_attach(ztPipeWindow *other)
{
    if (other == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztPipeWindow::attach - ztPipeWindow to attach is NULL.");
        return 0;
    }
    return zt_attach(other);
}

// Joins the groups of the two application copies. With groups {t, a} and {p, b}, b moves first and
// p follows, giving {t, a, b, p}. If only one window has a group the other joins it, and if
// neither has, p starts one and t joins.
int ztPipeWindow::zt_attach(ztPipeWindow *other)
{
    ztPipeWindow *t = ztPWinOps::appCopy(this);
    ztPipeWindow *p = other ? ztPWinOps::appCopy(other) : NULL;
    if (t == NULL || p == NULL)
        return attachRefused();
    if (t == p)
        return 0;
    if (inList(t->shareList, p))
        return 0;
    // Comes before any list changes, so windows that refuse to share keep their groups as they
    // were.
    const int attached = t->win->attach(p->win);
    if (attached != 0)
        return attached;
    if (ztList *l = t->shareList) {
        if (ztList *m = p->shareList) {
            // Called ahead of the merge, which stamps t's changeFrame on the windows it moves.
            t->catchUp();
            ztPWinOps::mergeGroup(l, m, p, t, &ztPipeWindow::shareList, ZTPWIN_DIRTY_SHARE,
                                  ZTPWIN_UPDATE_SHARE);
        }
        // Gives up p's reference on its old list; mergeGroup passed over p, so its field still
        // held it.
        moveTo(p->shareList, l);
        l->add(p);
    } else {
        // Giving p a list of its own first lets both remaining cases end the same way, with t
        // joining p's list.
        if (p->shareList == NULL) {
            if ((p->shareList = newList()) == NULL)
                return 0;
            p->shareList->add(p);
        }
        moveTo(t->shareList, p->shareList);
        t->shareList->add(t);
        t->catchUp();
    }
    p->changeFrame = t->changeFrame;
    t->changeBits |= ZTPWIN_DIRTY_SHARE;
    p->changeBits |= ZTPWIN_DIRTY_SHARE;
    postInApp(t, ZTPWIN_UPDATE_WINDOW, ZTPWIN_UPDATE_SHARE);
    postInApp(p, ZTPWIN_UPDATE_WINDOW, ZTPWIN_UPDATE_SHARE);
    return 0;
}

int ztPipeWindow::zt_detachWin(ztWindow *other)
{
    if (!inList(shareList, other))
        return 0;
    shareList->fastRemove(other);
    // The list no longer names the window, so release() could not give back the reference addPlain
    // took; it is given back here.
    ztMemory::unref(other);
    // A list made by zt_attachWin holds only plain windows, not this pipe window, so it can run
    // empty. It is then dropped together with the type bit.
    if (shareList->num == 0) {
        moveTo(shareList, NULL);
        typeBits &= ~(unsigned int)ZTPWIN_TYPE_SHARE;
    }
    zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
    zt_addUpdate(ZTPWIN_UPDATE_SHARE);
    return win->detach(other);
}

int ztPipeWindow::zt_detach(ztPipeWindow *other)
{
    if (shareList == NULL || shareList->num == 0 || other == NULL || other == this)
        return 0;
    // zt_attach puts application copies into the lists, so the search has to use that copy too.
    ztPipeWindow *p = ztPWinOps::appCopy(other);
    if (p == this || !inList(shareList, p))
        return 0;
    shareList->fastRemove(p);
    moveTo(p->shareList, NULL);
    if (shareList->num == 0) {
        moveTo(shareList, NULL);
        typeBits &= ~(unsigned int)ZTPWIN_TYPE_SHARE;
    }
    p->typeBits &= ~(unsigned int)ZTPWIN_TYPE_SHARE;
    postInApp(this, ZTPWIN_UPDATE_WINDOW, ZTPWIN_UPDATE_SHARE);
    postInApp(p, ZTPWIN_UPDATE_WINDOW, ZTPWIN_UPDATE_SHARE);
    return win->detach(p->win);
}

void ztPipeWindow::zt_syncShareLists(ztList *list)
{
    if (list == NULL)
        return;
    if (shareList == NULL && (shareList = newList()) == NULL)
        return;
    for (int i = 0; i < list->num; i++) {
        void *e = list->array[i];
        if (isPWin(e)) {
            // The list may also name this window itself; zt_attach returns at once when both sides
            // are the same copy.
            ztPipeWindow *pw = ztPWinOps::appCopy(static_cast<ztPipeWindow *>(e));
            if (!inList(shareList, pw))
                zt_attach(pw);
        } else if (ztMemory::isOfType(e, ztWindow::getClassType())) {
            if (!inList(shareList, e))
                zt_attachWin(static_cast<ztWindow *>(e));
        } else {
            // An element of any other type ends the walk, and those after it are not looked at.
            break;
        }
    }
    catchUp();
}

/* ---------------- swap groups ---------------- */

void ztPipeWindow::nb_attachSwapGroup(ztPipeWindow *other)
{
    ztPipeWindow *o = other ? ztPWinOps::current(other) : NULL;
    if (o)
        zt_attachSwapGroup(o);
}

// The list elements are the application copies, t and p, but the swapList field read and changed
// for the other window is that of the copy passed in, pc. Two groups are merged into t's; a single
// group takes in the other window; with none, a new list is made.
void ztPipeWindow::zt_attachSwapGroup(ztPipeWindow *other)
{
    ztPipeWindow *t = ztPWinOps::appCopy(this);
    ztPipeWindow *p = ztPWinOps::appCopy(other);
    ztPipeWindow *pc = other;
    ztList *l = t->swapList, *m = pc->swapList;
    if (l && m) {
        if (l == m)
            return;
        // l already names p while pc points at a different list. Merging would act on groups that
        // contradict each other, so both are left alone.
        if (inList(l, p)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                     "ztPipeWindow::attachswapGroup: window: %s %p conected to %s %p but groups "
                     "not the same!",
                     pc->win->getName(), (void *)pc->win, t->win->getName(), (void *)t->win);
            return;
        }
        m->ref(); // kept while pc leaves it
        ztPWinOps::mergeGroup(l, m, p, t, &ztPipeWindow::swapList, ZTPWIN_DIRTY_SWAP,
                              ZTPWIN_UPDATE_SWAP);
        moveTo(pc->swapList, NULL);
        release(m);
    }
    if (l) {
        moveTo(pc->swapList, l);
        l->add(p);
    } else {
        if (pc->swapList == NULL) {
            if ((pc->swapList = newList()) == NULL) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                         "ztPipeWindow::zt_attachSwapGroup - malloc failed!");
                return;
            }
            pc->swapList->add(p);
        }
        // pc is t when nb_setSwapBarrier attaches a window to itself to get a group of one. It was
        // added just above and must not be added twice.
        if (pc != t) {
            moveTo(t->swapList, pc->swapList);
            t->swapList->add(t);
        }
    }
    t->changeBits |= ZTPWIN_DIRTY_SWAP;
    p->changeBits |= ZTPWIN_DIRTY_SWAP;
    t->win->attachSwapGroup(p->win);
    t->catchUp();
    p->catchUp();
    postInApp(t, ZTPWIN_UPDATE_WINDOW, ZTPWIN_UPDATE_SWAP);
    postInApp(p, ZTPWIN_UPDATE_WINDOW, ZTPWIN_UPDATE_SWAP);
}

void ztPipeWindow::zt_attachWinSwapGroup(ztWindow *other)
{
    // swapList is not changed here; the posted window update has the other copies take over this
    // window's settings through zt_mpCopy.
    catchUp();
    zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
    win->attachSwapGroup(other);
}

void ztPipeWindow::zt_detachSwapGroup()
{
    catchUp();
    zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
    win->detachSwapGroup();
}

void ztPipeWindow::nb_setSwapBarrier(int barrier)
{
    // Any negative value asks for barrier 1, while 0 is passed on as it is.
    if (barrier < 0)
        barrier = 1;
    // A window without a swap group is first attached to itself, which gives it a list before the
    // barrier is set.
    if (swapList == NULL)
        zt_attachSwapGroup(this);
    win->setSwapBarrier(barrier);
    changeBits |= ZTPWIN_DIRTY_SWAP;
    stamp();
}

void ztPipeWindow::zt_syncSwapLists(ztList *list)
{
    if (list == NULL)
        return;
    for (int i = 0; i < list->num; i++) {
        void *e = list->array[i];
        if (isPWin(e)) {
            ztPipeWindow *pw = ztPWinOps::appCopy(static_cast<ztPipeWindow *>(e));
            if (!inList(swapList, pw))
                zt_attachSwapGroup(pw);
        } else if (ztMemory::isOfType(e, ztWindow::getClassType())) {
            if (!inList(swapList, e))
                zt_attachWinSwapGroup(static_cast<ztWindow *>(e));
        } else {
            ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                     "ztPipeWindow::syncSwapLists - we have a non window %p in the swap group of "
                     "type %s",
                     e, ztMemory::getTypeName(e));
            // As in zt_syncShareLists, a foreign element ends the walk; here it is also reported.
            break;
        }
    }
}

/* ---------------- copies between buffers ---------------- */

void ztPipeWindow::zt_copyPRParams(const ztPipeWindow *src, unsigned int mask)
{
    // The later frame wins, so copying from an older buffer cannot move a request back.
    requestFrame = std::max(requestFrame, src->requestFrame);
    // All bits set means a full copy. This path returns without clearing the source window's
    // modified bits; zt_mpCopy deals with those afterwards.
    if (mask == ~0u) {
        xWin = src->xWin;
        typeBits = src->typeBits;
        shareMask = src->shareMask;
        openFlag = src->openFlag;
        eventWin = src->eventWin;
        drawWin = src->drawWin;
        win->copy(src->win);
        src->win->getSize(&width, &height);
        return;
    }
    // A mask of 0 stands for whatever the source window has marked as modified. If that is nothing
    // too, the method ends with only requestFrame looked at.
    if (mask == 0 && (mask = src->win->qv_getModified()) == 0)
        return;
    win->qv_setModified(0);
    if (mask & 0x4) {
        xWin = src->xWin;
        eventWin = src->eventWin;
    }
    // Bit 0x8 alone brings eventWin and drawWin but leaves xWin; bit 0x4 brings all three.
    if (mask & (0x4 | 0x8)) {
        eventWin = src->eventWin;
        drawWin = src->drawWin;
    }
    if (mask & 0x40)
        typeBits = src->typeBits;
    if (mask & 0x80)
        shareMask = src->shareMask;
    if (mask & 0x40000)
        openFlag = src->win->isOpen();
    // Bits 0x100 and 0x200000 are held back from this copy. The second instead marks the swap
    // group dirty below, and zt_mpCopy then compares the lists.
    win->qv_copyModified(src->win, mask & ~(0x100u | 0x200000u));
    if (mask & 0x800)
        src->win->getSize(&width, &height);
    if (mask & (0x200000u | 0x800000u))
        changeBits |= ZTPWIN_DIRTY_SWAP;
    src->win->qv_setModified(0);
    changeFrame = std::max(changeFrame, src->changeFrame);
}

// Brings this copy up to date from src: first the window settings, then the share and swap groups
// where a dirty bit on either side calls for it. changeFrame decides which copy is newer.
void ztPipeWindow::zt_mpCopy(const ztPipeWindow *srcIn, int full)
{
    // The source copy hands over what it changed: its bits are taken here.
    ztPipeWindow *src = const_cast<ztPipeWindow *>(srcIn);
    // Read before zt_copyPRParams runs, which may clear the source's modified bits. pendingChanges
    // adds those an earlier copy set aside.
    const unsigned int m = src->win->qv_getModified() | src->pendingChanges;
    const unsigned int own = win->qv_getModified();
    qv_copyUserDatas(src, 1);
    if (!full && changeFrame >= src->changeFrame) {
        // This copy is at least as new, so its own changes are masked out: with m 0x44 and own
        // 0x40, the mask passed is 0x4.
        zt_copyPRParams(src, m & ~own);
    } else {
        // The source is newer: everything is taken except what only this copy changed. With own
        // 0x48 and m 0x40, just 0x8 is left out; with own 0 the mask is ~0u, a full copy.
        zt_copyPRParams(src, full ? ~0u : (~own | m));
        // Must follow the call above, which resets or overwrites the window's modified bits.
        win->qv_setModified(m | own);
        changeBits |= src->changeBits;
    }
    changeFrame = std::max(changeFrame, src->changeFrame);
    if ((changeBits | src->changeBits) & ZTPWIN_DIRTY_SHARE) {
        // Cleared before the sync, because the attach calls in it set the bit again on the
        // application copy.
        changeBits &= ~(unsigned int)ZTPWIN_DIRTY_SHARE;
        if (differs(shareList, src->shareList))
            zt_syncShareLists(src->shareList);
    }
    if ((changeBits | src->changeBits) & ZTPWIN_DIRTY_SWAP) {
        changeBits &= ~(unsigned int)ZTPWIN_DIRTY_SWAP;
        if (differs(swapList, src->swapList))
            zt_syncSwapLists(src->swapList);
    }
    // The source's record of changes is emptied only while the window's own pipe is current;
    // otherwise it stays for a later copy.
    if (_ztCurrentPipe && _ztCurrentPipe->zt_getztId() == pipeId) {
        src->changeBits = 0;
        // After a full copy the modified bits are still set. They are kept here, so the next
        // zt_mpCopy counts them in once more.
        src->pendingChanges = src->win->qv_getModified();
        src->win->qv_setModified(0);
    }
}

void ztPipeWindow::zt_copyToDraw(const ztUpdatable *srcObj)
{
    if (srcObj == this)
        return;
    const ztPipeWindow *src = static_cast<const ztPipeWindow *>(srcObj);
    pipeId = src->pipeId;
    chans = src->chans;
    configFunc = src->configFunc;
    request = src->request;
    requestFrame = src->requestFrame;
    mpBits = src->mpBits;
    pvchans = src->pvchans;
    // A copy whose changeFrame is still below 1 gets everything; later ones get only what changed.
    // The fields above are assigned directly because zt_mpCopy does not carry them, apart from
    // requestFrame.
    zt_mpCopy(src, changeFrame < 1);
}

// Carries over just the part an update code names, with codes unknown here left to the base class.
void ztPipeWindow::zt_applyUpdate(const ztUpdatable *srcObj, int code)
{
    if (srcObj == this)
        return;
    const ztPipeWindow *src = static_cast<const ztPipeWindow *>(srcObj);
    switch (code) {
    case ZTPWIN_UPDATE_CHANNELS:
        chans = src->chans;
        break;
    case ZTPWIN_UPDATE_REQUEST:
        // These three travel together, so a request is not seen with the frame or configuration
        // function of another.
        configFunc = src->configFunc;
        request = src->request;
        requestFrame = src->requestFrame;
        break;
    case ZTPWIN_UPDATE_DIRTY:
        changeBits = src->changeBits;
        break;
    case ZTPWIN_UPDATE_PVCHANS:
        pvchans = src->pvchans;
        break;
    case ZTPWIN_UPDATE_WINDOW:
        zt_mpCopy(src, 0);
        break;
    case ZTPWIN_UPDATE_SHARE:
        // Compares the lists without asking for the dirty bit, which zt_mpCopy may already have
        // cleared.
        if (differs(shareList, src->shareList))
            zt_syncShareLists(src->shareList);
        break;
    case ZTPWIN_UPDATE_SWAP:
        if (differs(swapList, src->swapList))
            zt_syncSwapLists(src->swapList);
        // Leaves the bit set, so that the next zt_mpCopy on this copy compares the swap lists
        // again.
        changeBits |= ZTPWIN_DIRTY_SWAP;
        break;
    default:
        ztUpdatable::zt_applyUpdate(srcObj, code);
        break;
    }
}
