// Channels: share groups (the mask, joining and leaving, what a joining
// channel takes from the group) and the channels whose terrain
// evaluation a channel shares.
#include <ztChannel.h>
#include <ztPipeWindow.h>
#include <ztPolytope.h>

#include "channel/chan.h"
#include "runtime/capi.h"
#include "runtime/process.h"

namespace {

// Takes id out of a list of channels; whether it was there.
bool drop(_ztChannelList &list, int id)
{
    // Removal keeps the order of what is left, since entry 0 has a meaning: zt_getGroupBase and
    // zt_getASDGroupBase answer with it.
    const int i = list.search(id);
    if (i < 0)
        return false;
    list.zt_orderedRemoveIndex(i);
    return true;
}

} // namespace

// Clears every reference other channels hold to id: both group lists, the earth/sky, the two
// statistics sources and the statistics to draw. An id field with nothing to name holds -1. When
// id is not a channel the group pass is skipped and the pass over the pipes does the work.
void ztChannel::zt_forget(int id)
{
    // A second visit finds nothing left to clear, so a channel reached both as a group member and
    // through its pipe gets no further update marks.
    auto forget = [id](ztChannel *c) {
        if (drop(c->shareGroup, id))
            c->zt_addUpdate(ZTCHAN_UPDATE_GROUP);
        if (drop(c->asdGroup, id))
            c->zt_addUpdate(ZTCHAN_UPDATE_ASD_GROUP);
        if (c->esky == id) {
            c->esky = -1;
            c->zt_addUpdate(ZTCHAN_UPDATE_ESKY);
        }
        // One channel may serve as both sources, so each field is tested by itself, while one
        // update mark covers the two.
        if (c->frameStats == id || c->drawStats == id) {
            if (c->frameStats == id)
                c->frameStats = -1;
            if (c->drawStats == id)
                c->drawStats = -1;
            c->zt_addUpdate(ZTCHAN_UPDATE_STATS);
        }
        if (c->statsToDraw == id) {
            c->statsToDraw = -1;
            c->zt_addUpdate(ZTCHAN_UPDATE_FRAMES);
        }
    };
    // A channel going: its group's members first (a channel made without
    // a pipe is in no pipe's list); then every channel of every pipe,
    // whichever buffer holds it.
    if (const ztChannel *gone = _ztChanFindAnywhere<ztChannel>(id))
        for (int i = 0; i < gone->shareGroup.count; i++)
            if (ztChannel *m = _ztChanFindAnywhere<ztChannel>(gone->shareGroup.getId(i)))
                forget(m);
    const _ztPipePList *pipes = zt::runtime.pipes;
    for (int p = 0; pipes && p < pipes->count; p++) {
        const ztPipe *pipe = (*pipes)[p];
        for (int i = 0; i < pipe->nb_getNumChans(); i++)
            if (ztChannel *c = _ztChanFindAnywhere<ztChannel>(pipe->zt_getChanRef(i)))
                forget(c);
    }
}

// NULL stands for an index out of range, an id with no object in the current buffer, or an object
// that is not a channel. Callers have to test the result for each entry.
ztChannel *ztChannel::zt_member(const _ztChannelList &list, int i)
{
    // A channel going leaves the others' lists (zt_forget); a copy of a
    // list made meanwhile may still name it, and its id another object.
    ztUpdatable *obj =
        i >= 0 && i < list.count ? _ztIdLookup(_ztCurrentBuffer, list.getId(i)) : NULL;
    return obj && obj->isOfType(classType) ? static_cast<ztChannel *>(obj) : NULL;
}

// A share list leaves out its own channel, so a usable first entry is another channel. An empty
// list or a stale first entry gives this channel.
ztChannel *ztChannel::zt_getGroupBase()
{
    ztChannel *first = shareGroup.count > 0 ? zt_member(shareGroup, 0) : NULL;
    return first ? first : this;
}

// Looks one step only: the asdGroup of the channel found is not followed further.
ztChannel *ztChannel::zt_getASDGroupBase()
{
    ztChannel *first = asdGroup.count > 0 ? zt_member(asdGroup, 0) : NULL;
    return first ? first : this;
}

// Gives the whole group one mask. Members are written directly, because their lists name this
// channel back and calling nb_setShare on them would recurse without end.
void ztChannel::nb_setShare(unsigned int mask)
{
    const unsigned int pipeBits = ZTCHAN_SHARE_LOCKED_PIPES | ZTCHAN_SHARE_SWAP_GROUP;
    // Has to be worked out before share is overwritten. Setting the same pipe bits again does not
    // attach the windows a second time.
    const bool changed = (mask & pipeBits) != (share & pipeBits);
    share = mask;
    zt_addUpdate(ZTCHAN_UPDATE_SHARE);
    // One pipe: there are no other pipes to lock. The first member's
    // window takes this channel's into its swap group.
    if (changed && (mask & ZTCHAN_SHARE_SWAP_GROUP) && shareGroup.count > 0) {
        ztChannel *first = zt_member(shareGroup, 0);
        ztPipeWindow *x = first ? first->nb_getPWin() : NULL;
        ztPipeWindow *y = nb_getPWin();
        if (x && y && x != y)
            x->nb_attachSwapGroup(y);
    }
    for (int i = 0; i < shareGroup.count; i++)
        if (ztChannel *m = zt_member(shareGroup, i)) {
            m->share = mask;
            m->zt_addUpdate(ZTCHAN_UPDATE_SHARE);
        }
}

int ztChannel::nb_attach(ztChannel *other)
{
    return zt_attach(other ? zt_currentCopy(other) : NULL);
}

int ztChannel::nb_detach(ztChannel *other)
{
    return zt_detach(other ? zt_currentCopy(other) : NULL);
}

int ztChannel::nb_ASDattach(ztChannel *other)
{
    return zt_ASDattach(other ? zt_currentCopy(other) : NULL);
}

int ztChannel::nb_ASDdetach(ztChannel *other)
{
    return zt_ASDdetach(other ? zt_currentCopy(other) : NULL);
}

// Hands j the one attribute that bit names. Most cases go through j's own setter, so j checks the
// values and recomputes its derived state. Here other is the channel given to zt_attach, while j
// may be a member of its group.
void ztChannel::zt_copyShared(ztChannel *j, unsigned int bit, ztChannel *other)
{
    switch (bit) {
    case ZTCHAN_SHARE_PROJECTION:
        // These are the angles as set, not those of the finished frustum. If only the horizontal
        // one is given, j works out the vertical from its own viewport's pixel size.
        j->nb_setFOV(fovH, fovV);
        break;
    case ZTCHAN_SHARE_VIEW:
        // A view given in double precision joins in double.
        if (zt_viewIsDouble())
            j->nb_setViewMatD(viewMatD);
        else
            j->nb_setViewMat(viewMat);
        break;
    case ZTCHAN_SHARE_NEARFAR: {
        float n, f;
        baseFrust->getNearFar(&n, &f);
        j->nb_setNearFar(n, f);
        break;
    }
    case ZTCHAN_SHARE_SCENE:
        j->nb_setScene(nb_getScene());
        break;
    case ZTCHAN_SHARE_STRESS:
        j->nb_setStressFilter(stressFrac, stressLow, stressHigh, stressScale, stressMax);
        break;
    case ZTCHAN_SHARE_EARTHSKY:
        j->esky = esky;
        j->zt_addUpdate(ZTCHAN_UPDATE_ESKY);
        break;
    case ZTCHAN_SHARE_LOCKED_PIPES:
    case ZTCHAN_SHARE_SWAP_GROUP:
        // Both bits lead to this test, so ZTCHAN_SHARE_LOCKED_PIPES alone attaches no window.
        if (share & ZTCHAN_SHARE_SWAP_GROUP) {
            ztPipeWindow *x = nb_getPWin();
            ztPipeWindow *y = other->nb_getPWin();
            if (x && y && x != y)
                x->nb_attachSwapGroup(y);
        }
        break;
    case ZTCHAN_SHARE_VIEW_OFFSETS:
        j->nb_setViewOffsets(viewOffsetXYZ, viewOffsetHPR);
        break;
    case ZTCHAN_SHARE_STATS_MODE:
        // Only the low 24 bits are passed on: 0x01000003 arrives as 0x000003, and j's own upper
        // bits become 0.
        j->statsMode = (int)((unsigned int)statsMode & 0xffffffu);
        j->zt_addUpdate(ZTCHAN_UPDATE_STATS_MODE);
        break;
    case ZTCHAN_SHARE_APP_FUNC:
        j->nb_setTravFunc(ZTTRAV_APP, travFunc[ZTTRAV_APP]);
        break;
    case ZTCHAN_SHARE_CULL_FUNC:
        j->nb_setTravFunc(ZTTRAV_CULL, travFunc[ZTTRAV_CULL]);
        break;
    case ZTCHAN_SHARE_DRAW_FUNC:
        j->nb_setTravFunc(ZTTRAV_DRAW, travFunc[ZTTRAV_DRAW]);
        break;
    case ZTCHAN_SHARE_VIEWPORT:
        j->nb_setViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        break;
    case ZTCHAN_SHARE_CULL_PTOPE:
        j->nb_setCullPtope((flags & ZTCHAN_F_CULL_PTOPE) ? cullPtope : NULL);
        break;
    case ZTCHAN_SHARE_GSTATE:
        j->nb_setGState(gstate);
        j->nb_setGStateTable(gstateTable);
        break;
    case ZTCHAN_SHARE_LPOINT_FUNC:
        j->nb_setTravFunc(ZTTRAV_LPOINT, travFunc[ZTTRAV_LPOINT]);
        break;
    case ZTCHAN_SHARE_POSTLPOINT_FUNC:
        j->nb_setTravFunc(ZTTRAV_POSTLPOINT, travFunc[ZTTRAV_POSTLPOINT]);
        break;
    default: // LOD is shared frame by frame; other bits name nothing
        break;
    }
}

// Rebuilds m's list from this channel's, leaving m out and putting this channel last. If A lists B
// and C, B receives C, A.
void ztChannel::zt_giveGroup(ztChannel *m)
{
    m->shareGroup.count = 0;
    for (int i = 0; i < shareGroup.count; i++)
        if (shareGroup.getId(i) != m->zt_getztId())
            m->shareGroup.appendId(shareGroup.getId(i));
    m->shareGroup.append(this);
    m->zt_addUpdate(ZTCHAN_UPDATE_GROUP);
}

// Merges other and its whole group into this one. If A lists B and attaches C, which lists D, A
// ends with B, D, C and D with B, C, A. Answers 1 also when other was already a member.
int ztChannel::zt_attach(ztChannel *other)
{
    const int id = zt_getztId();
    if (other == NULL || other->zt_getztId() == id)
        return -1;
    // The joining channels take this channel's attributes, without
    // passing them on to their old group, and its mask.
    auto join = [&](ztChannel *j) {
        // On a repeated attach this channel is in other's list. Joining itself would zero the mask
        // the loop below reads.
        if (j == NULL || j->zt_getztId() == id)
            return;
        j->share = 0;
        // Ends when the shift pushes the top bit out and leaves 0.
        for (unsigned int bit = 1; bit != 0; bit <<= 1)
            if (share & bit)
                zt_copyShared(j, bit, other);
        j->share = share;
        j->zt_addUpdate(ZTCHAN_UPDATE_SHARE);
    };
    for (int i = 0; i < other->shareGroup.count; i++)
        join(zt_member(other->shareGroup, i));
    join(other);

    auto add = [&](int memberId) {
        if (memberId != id && shareGroup.search(memberId) < 0)
            shareGroup.appendId(memberId);
    };
    for (int i = 0; i < other->shareGroup.count; i++)
        if (zt_member(other->shareGroup, i))
            add(other->shareGroup.getId(i));
    add(other->zt_getztId());
    zt_addUpdate(ZTCHAN_UPDATE_GROUP);
    // Runs once the list is complete, so that each member, old or new, receives the full group.
    for (int i = 0; i < shareGroup.count; i++)
        if (ztChannel *m = zt_member(shareGroup, i))
            zt_giveGroup(m);
    return 1;
}

// Takes other out on both sides: if A lists B and C, detaching B leaves A with C, C with A and B
// with neither. The mask and attributes other took on joining stay with it.
int ztChannel::zt_detach(ztChannel *other)
{
    if (other && other->zt_getztId() != zt_getztId() && shareGroup.search(other) >= 0) {
        shareGroup.orderedRemove(other);
        zt_addUpdate(ZTCHAN_UPDATE_GROUP);
        for (int i = 0; i < shareGroup.count; i++)
            if (ztChannel *m = zt_member(shareGroup, i)) {
                // Depends on other having left shareGroup above; otherwise m would be given it
                // again.
                zt_giveGroup(m);
                other->shareGroup.orderedRemove(m);
            }
        other->shareGroup.orderedRemove(this);
        other->zt_addUpdate(ZTCHAN_UPDATE_GROUP);
        return 1;
    }
    // Reached when no member was removed, also for NULL or this channel itself. The result is 0
    // even if the window leaves its swap group.
    if (calligEnable && !(share & ZTCHAN_SHARE_SWAP_GROUP))
        if (ztPipeWindow *pwin = nb_getPWin())
            pwin->nb_detachSwapGroup();
    return 0;
}

// One-sided, unlike zt_attach: other's list is not changed and no attributes are copied. Gives -1
// for NULL or itself, 0 for a channel already listed, 1 when added.
int ztChannel::zt_ASDattach(ztChannel *other)
{
    if (other == NULL || other->zt_getztId() == zt_getztId())
        return -1;
    if (asdGroup.search(other) >= 0)
        return 0;
    asdGroup.append(other);
    zt_addUpdate(ZTCHAN_UPDATE_ASD_GROUP);
    return 1;
}

// NULL and the channel itself give 0 here, where zt_ASDattach gives -1.
int ztChannel::zt_ASDdetach(ztChannel *other)
{
    if (other == NULL || other->zt_getztId() == zt_getztId() || asdGroup.search(other) < 0)
        return 0;
    asdGroup.orderedRemove(other);
    zt_addUpdate(ZTCHAN_UPDATE_ASD_GROUP);
    return 1;
}
