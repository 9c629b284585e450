// Frame statistics: the object and its copies, classes, modes and
// attributes, opening and closing, and the whole-object block operations.
#include <ztFrameStats.h>
#include <ztArena.h>
#include <ztBuffer.h>
#include <ztChannel.h>
#include <ztGeode.h>
#include <ztLightPoint.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztProcess.h>

#include "runtime/classes.h"
#include "runtime/capi.h"
#include "runtime/deletion.h"
#include "stats/fstats.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

// Keeps the statistics of a frame in four blocks (current, average, cumulative, previous) plus
// rings of past frame times, and controls which classes are gathered. A class has a mode word, is
// first enabled and then opened; the words mode, enabledMode and openMode follow these three
// steps. The low sixteen class bits are delegated to the ztStats object in the current block, the
// frame classes are handled here. Changes are posted as update codes, which zt_applyUpdate replays
// on another copy, and zt_copyToDraw carries results onward. The bits in dirty and newStats limit
// what those copies transfer.
ztType *ztFrameStats::classType = NULL;

namespace {

// Indexed by class number minus 100.
const unsigned int classEnableMask[7] = {0xffffff, 0x10000, 0, 0x40000, 0x80000, 0x100080,
                                         0x200000};
// The modes each class accepts; newWord drops other bits when switching on or setting.
const unsigned int statsAllModeMask[7] = {0xffffffff, 0xf0000, 0x1, 0x800000, 0x3000000,
                                          0x2000000, 0x10000000};
// Equal to the table above except for the first entry, where the default is a single bit.
const unsigned int statsDftModeMask[7] = {0x1, 0xf0000, 0x1, 0x800000, 0x3000000, 0x2000000,
                                          0x10000000};

// These codes are posted with zt_addUpdate and come back as the code argument of zt_applyUpdate.
enum {
    UPDATE_PERIOD = zt::FSTATS_UPDATE_PERIOD,
    UPDATE_CLASSES = zt::FSTATS_UPDATE_CLASSES,
    UPDATE_MODES = zt::FSTATS_UPDATE_MODES,
    UPDATE_CURRENT = zt::FSTATS_UPDATE_CURRENT,
    UPDATE_AVERAGE = zt::FSTATS_UPDATE_AVERAGE,
    UPDATE_CHANNEL_STATS = 32, // the channel's token
};

// Each flag names one of the three mode arrays as changed: mode, enabledMode, openMode.
enum {
    DIRTY_MODE = zt::FSTATS_DIRTY_MODE,
    DIRTY_EMODE = zt::FSTATS_DIRTY_EMODE,
    DIRTY_OMODE = zt::FSTATS_DIRTY_OMODE,
};

// Class bits are the low 24 bits of a mask: sixteen for ztStats and eight for the frame classes.
const unsigned int kClassBits = 0xffffff;
const unsigned int kLowBits = 0xffff;
const unsigned int kFrameBits = 0xff0000;

// Whether frame class c (100-106) is among the frame classes of word.
bool hasClass(unsigned int word, int c) { return (word & classEnableMask[c - 100] & 0xff0000) != 0; }

// Works on the bits in m, except that setting replaces the whole word. With an old word of
// 0x30000, m = 0x40000 and a mask of 0xf0000, ON gives 0x70000 and SET gives 0x40000. OFF clears
// bits of m without consulting the mask.
unsigned int newWord(unsigned int old, unsigned int m, int val, int index)
{
    switch (val) {
    case ZTSTATS_ON: return old | (m & statsAllModeMask[index]);
    case ZTSTATS_OFF: return old & ~m;
    case ZTSTATS_DEFAULT: return (old & ~m) | (statsDftModeMask[index] & m);
    default: return m & statsAllModeMask[index];
    }
}

// Whether the trace of Kavel stamps is on: looked up once.
std::atomic<int> kavelTrace{-1};

void lookUpKavelTrace()
{
    // The exchange succeeds only while the value is still -1, so the first result stays for the
    // life of the process and concurrent callers agree on it.
    int expected = -1;
    kavelTrace.compare_exchange_strong(expected, getenv("_ZTSTATS_KAVEL_TRACE") ? 1 : 0);
}

} // namespace

void ztFrameStats::init()
{
    // Safe to repeat: each construction calls it, and only the first call creates the type. The
    // base class is set up before the derived one.
    if (classType)
        return;
    ztUpdatable::init();
    classType = _ztClassType(ZT_CLASS_FRAME_STATS);
}

ZT_CLASS_INIT(ZT_CLASS_FRAME_STATS, ztFrameStats::init)

/* ---------------- construction ---------------- */

ztFrameStats::ztFrameStats() : ztUpdatable(_ztCurrentBuffer)
{
    // Must come before zt_construct, which sets class modes and thereby asks zt_getParent; that
    // would look up an unset id.
    parent = -1;
    zt_construct();
    // Only this constructor enters the object in the update list itself; the two that take a
    // buffer do not.
    _ztCurrentBuffer->zt_updateList(this, 1);
}

ztFrameStats::ztFrameStats(ztBuffer *buffer) : ztUpdatable(buffer)
{
    parent = -1;
    zt_construct();
}

ztFrameStats::ztFrameStats(const ztFrameStats *src, ztBuffer *buffer) : ztUpdatable(src, buffer)
{
    parent = -1;
    zt_construct();
    videoRate = src->videoRate;
    // The fresh object has no parent and zero average updates, so this takes over the source's
    // parent and its average block as well.
    zt_copyToDraw(src);
}

void ztFrameStats::zt_construct()
{
    init();
    setType(classType);
    updateFrames = 0;
    updateSecs = 2.0f;
    // Every mode is to be handed on; no frame has drawn yet.
    dirty = ~(unsigned int)(zt::FSTATS_DIRTY_DRAW | zt::FSTATS_DIRTY_DRAW_TAKEN);
    clearMask = newStats = enable = open = 0;
    int mp = ztGetMPBitmask();
    // A negative result counts as no bits set; otherwise just the five bits used below and by the
    // printing code are kept.
    processModel = mp < 0 ? 0 : (unsigned int)mp & 0x30016u;
    // Bit 2 splits app from cull, bit 4 splits off draw, and 0x10 adds the light point stage. A
    // bitmask of 6 yields APP_CULL_DRAW between spaces.
    strcpy(processModelName, (processModel & 0x2) ? " APP_CULL" : " APPCULL");
    if (processModel & 0x4) {
        if (processModel & 0x10000) {
            strcat(processModelName, "_o_DRAW ");
        } else {
            strcat(processModelName, "_DRAW");
            // A split draw without 0x10000 gets 0x20000 added, so processModel can differ from the
            // bitmask it came from.
            processModel |= 0x20000;
        }
    } else {
        strcat(processModelName, (processModel & 0x20000) ? "_DL_DRAW " : "DRAW");
    }
    strcat(processModelName, (processModel & 0x10) ? "_LPOINT" : " ");
    videoRate = 0.0f;
    lastAvgTime = swapTime = prevSwapTime = frameSwapTime = 0.0;
    memset(openMode, 0, sizeof openMode);
    memset(enabledMode, 0, sizeof enabledMode);
    memset(mode, 0, sizeof mode);
    _ztFrameStatsData *blocks[4] = {&avg, &cur, &cum, &prev};
    // The block is zeroed first because clearing it later would wipe the stats pointer. The
    // reference taken here is given back in the destructor.
    for (_ztFrameStatsData *b : blocks) {
        memset(b, 0, sizeof *b);
        b->stats = ztNewStats(_ztSharedArena);
        ztMemory::ref(b->stats);
    }
    memset(&hist, 0, sizeof hist);
    hist.numHistFrames = 6;
    // -1 means that a ring has no entry yet; readers test for it before using an index.
    for (int &i : hist.index)
        i = -1;
    calligLock = 0;
    memset(calligAccum, 0, sizeof calligAccum);
    // The last three calls depend on their order and on the blocks above. Enabling copies the mode
    // words, so these must hold their defaults first, and opening accepts only classes already
    // enabled.
    nb_setClassMode(ZTFSTATS_CLASSES, 0xffffffffu, ZTSTATS_DEFAULT);
    zt_enable(ZTFSTATS_ENTIMES);
    zt_open(ZTFSTATS_ENTIMES);
}

ztFrameStats::~ztFrameStats()
{
    // Channels showing these statistics, or counting into them, let go.
    ztChannel::zt_forget(zt_getztId());
    // Gives back the one reference per block that zt_construct took.
    _ztFrameStatsData *blocks[4] = {&avg, &cur, &cum, &prev};
    for (_ztFrameStatsData *b : blocks) {
        ztMemory::unrefDelete(b->stats);
        b->stats = NULL;
    }
}

int ztFrameStats::checkDelete()
{
    // Returns 0 while references remain. Otherwise the object is queued for deletion, at most
    // once, and 1 is returned even if it was queued before.
    if (getRef() > 0)
        return 0;
    if (!zt_isDeletionQueued())
        zt::queueDeletion(this);
    return 1;
}

ztUpdatable *ztFrameStats::zt_bufferClone(ztBuffer *buffer)
{
    return new ((void *)NULL) ztFrameStats(this, buffer);
}

void ztFrameStats::zt_updateBufferList(ztBuffer *buffer, int add)
{
    buffer->zt_updateList(this, add);
}

// Class changes are carried from the application buffer only.
void ztFrameStats::zt_postClassesUpdate()
{
    if (_ztCurrentBuffer == _ztAppBuffer)
        zt_addUpdate(UPDATE_CLASSES);
}

/* ---------------- copies ---------------- */

int ztFrameStats::copy(const ztMemory *src)
{
    if (src == NULL || !src->isOfType(classType))
        return -1;
    // Copying onto itself is accepted and does nothing. Otherwise settings, modes and the current
    // block are taken over; average, cumulative and previous blocks stay as they are.
    if (src != this)
        zt_copy(static_cast<const ztFrameStats *>(src), ZTFSTATS_BUF_CUR, ZTFSTATS_BUF_CUR,
                kClassBits, 1);
    return 1;
}

int ztFrameStats::copy(const ztObject *src) { return copy(static_cast<const ztMemory *>(src)); }

void ztFrameStats::zt_copyBasics(const ztFrameStats *src, int replace)
{
    // Takes settings and mode words but no results. The open state is left alone, so a copy
    // doesn't begin gathering because its source does.
    enable = src->enable;
    memcpy(mode, src->mode, sizeof mode);
    memcpy(enabledMode, src->enabledMode, sizeof enabledMode);
    clearMask = src->clearMask;
    updateFrames = src->updateFrames;
    updateSecs = src->updateSecs;
    hist.frameNumber = src->hist.frameNumber;
    // zt_copyHistory counts with this object's own value, so it has to be taken over before the
    // rings are copied.
    hist.numHistFrames = src->hist.numHistFrames;
    videoRate = src->videoRate;
    cur.stats->qv_copyModes(src->cur.stats);
    // Replacing mirrors the source; merging keeps classes already marked new here.
    newStats = replace ? src->newStats : newStats | src->newStats;
}

// The indices and the used entries of the rings; the DRAW and CULL rings
// only when asked.
void ztFrameStats::zt_copyHistory(const ztFrameStats *src, bool withDraw, bool withCull)
{
    // The count is this object's, not the source's. Callers that mirror a source set it first.
    const int n = hist.numHistFrames;
    if (n <= 0)
        return;
    const _ztFStatsHistory &s = src->hist;
    for (int r = 0; r < ZTFSTATS_NUM_HIST; r++)
        if ((r != ZTFSTATS_HIST_DRAW || withDraw) && (r != ZTFSTATS_HIST_CULL || withCull))
            hist.index[r] = s.index[r];
    // Slots 0 to n-1 are copied in place rather than by age, so the copied indices still point at
    // the same entries.
    memcpy(hist.app, s.app, n * sizeof hist.app[0]);
    if (withCull)
        memcpy(hist.cull, s.cull, n * sizeof hist.cull[0]);
    if (withDraw)
        memcpy(hist.draw, s.draw, n * sizeof hist.draw[0]);
    memcpy(hist.isect, s.isect, n * sizeof hist.isect[0]);
    memcpy(hist.dbase, s.dbase, n * sizeof hist.dbase[0]);
    memcpy(hist.lpoint, s.lpoint, n * sizeof hist.lpoint[0]);
    memcpy(hist.compute, s.compute, n * sizeof hist.compute[0]);
}

void ztFrameStats::zt_copy(const ztFrameStats *src, unsigned int dstSel, unsigned int srcSel,
                           unsigned int mask, int basics)
{
    if (basics)
        zt_copyBasics(src, 0);
    // The classes are marked new before the blocks are checked, so the mark stays even when a
    // selection turns out invalid.
    newStats |= mask;
    _ztFrameStatsData *d = zt_block(dstSel);
    const _ztFrameStatsData *s = src->zt_block(srcSel);
    if (d == NULL || s == NULL)
        return;
    d->copy(s, mask);
    // The rings exist once per object, not per block, so they are copied whichever blocks were
    // selected.
    if (mask & ZTFSTATS_ENTIMES)
        zt_copyHistory(src, true, true);
}

void ztFrameStats::nb_copy(const ztFrameStats *src, unsigned int dstSel, unsigned int srcSel,
                           unsigned int mask)
{
    if (src == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCopyFStats - NULL cur ztFrameStats.");
        return;
    }
    const ztFrameStats *s = zt_currentCopy(src);
    if (s == NULL)
        return;
    // Passing 0 for basics leaves modes and settings of this object untouched; only results move.
    zt_copy(s, dstSel, srcSel, mask, 0);
}

void ztFrameStats::zt_copyToDraw(const ztUpdatable *from)
{
    const ztFrameStats *src = static_cast<const ztFrameStats *>(from);
    // A parent already known is kept; the source's is adopted only while there is none.
    if (parent == -1)
        parent = src->parent;
    zt_copyBasics(src, 1);
    cur.copy(&src->cur, src->newStats);
    newStats = src->newStats;
    // The average is copied only when the source is ahead or has just begun again. With 5 updates
    // on both sides nothing is copied; with 1 in the source and 7 here it is.
    if (src->avg.numUpdates < 2 || src->avg.numUpdates > avg.numUpdates)
        avg.copy(&src->avg, kClassBits);
    // enabledMode was taken from the source by zt_copyBasics above, so this tests the source's
    // setting. The DRAW ring is left out of the copy.
    if ((src->newStats & ZTFSTATS_ENTIMES) && (enabledMode[ZTFSTATS_TIMES] & ZTFSTATS_TIMES_HIST))
        zt_copyHistory(src, false, true);
}

void ztFrameStats::zt_applyUpdate(const ztUpdatable *from, int code)
{
    const ztFrameStats *src = static_cast<const ztFrameStats *>(from);
    switch (code) {
    case UPDATE_PERIOD:
        updateFrames = src->updateFrames;
        updateSecs = src->updateSecs;
        break;
    case UPDATE_CLASSES:
    case UPDATE_MODES: {
        enable = src->enable;
        // Only the frame class bits come from the source; the low sixteen keep the state this copy
        // already had.
        open = (open & kLowBits) | (src->open & kFrameBits);
        clearMask = src->clearMask;
        dirty = src->dirty;
        newStats = src->newStats;
        // Read from the source, because the flags tell which arrays changed there.
        const unsigned int flags = src->dirty & (DIRTY_MODE | DIRTY_EMODE | DIRTY_OMODE);
        // A class update without changed words needs no array copies. A mode update copies all
        // three arrays whatever the flags say.
        if (code == UPDATE_CLASSES && flags == 0)
            break;
        if (code == UPDATE_MODES || (flags & DIRTY_EMODE))
            memcpy(enabledMode, src->enabledMode, sizeof enabledMode);
        // Only the seven frame class words, 100 to 106, are copied; the words below belong to the
        // low classes, whose open state is kept.
        if (code == UPDATE_MODES || (flags & DIRTY_OMODE))
            memcpy(openMode + 100, src->openMode + 100, 7 * sizeof openMode[0]);
        if (code == UPDATE_MODES || (flags & DIRTY_MODE))
            memcpy(mode, src->mode, sizeof mode);
        cur.stats->qv_copyModes(src->cur.stats);
        // The changes have now arrived, so this copy must not show them as pending; the source's
        // flags are not touched.
        dirty &= ~(unsigned int)(DIRTY_MODE | DIRTY_EMODE | DIRTY_OMODE);
        break;
    }
    case UPDATE_CURRENT:
        videoRate = src->videoRate;
        clearMask = src->clearMask;
        newStats = src->newStats;
        if (src->dirty & DIRTY_OMODE)
            memcpy(openMode + 100, src->openMode + 100, 7 * sizeof openMode[0]);
        // Limited to the classes marked new in the source.
        cur.copy(&src->cur, src->newStats);
        if (enabledMode[ZTFSTATS_TIMES] & ZTFSTATS_TIMES_HIST) {
            hist.frameNumber = src->hist.frameNumber;
            hist.numHistFrames = src->hist.numHistFrames;
            // The DRAW and CULL rings are this copy's own.
            zt_copyHistory(src, false, false);
        }
        break;
    case UPDATE_AVERAGE:
        avg.copy(&src->avg, src->newStats);
        // zt_copyToDraw compares this number to decide whether the average moved on, so it must
        // follow the values.
        avg.numUpdates = src->avg.numUpdates;
        break;
    default:
        ztUpdatable::zt_applyUpdate(from, code);
    }
}

/* ---------------- classes ---------------- */

void ztFrameStats::zt_copyEMode() { cur.stats->qv_getEMode(ZTSTATS_CLASSES, enabledMode); }

unsigned int ztFrameStats::zt_enable(unsigned int mask)
{
    const unsigned int m = mask & kClassBits;
    // Classes already enabled are ignored, and if none is left no update is posted. Enabling alone
    // does not open a class; that is the work of zt_open.
    const unsigned int adding = m & ~enable;
    if (adding == 0)
        return enable;
    cur.statsDrawTime = 0.0f;
    cur.numStatsDraws = 0;
    if (adding & kLowBits) {
        const unsigned int r = cur.stats->setClass(m & kLowBits, ZTSTATS_ON);
        // The ztStats object answers with its own class word, which is merged in, so enable can
        // gain bits beyond those asked for.
        enable |= m | r;
        zt_copyEMode();
    }
    // A class starts with the mode word set for it earlier, possibly while it was disabled. Class
    // 102 has an empty mask and is never matched.
    for (int c = 100; c < ZTFSTATS_MAX_CLASS; c++)
        if (classEnableMask[c - 100] & adding)
            enabledMode[c] = mode[c];
    enable |= adding;
    dirty |= DIRTY_EMODE;
    zt_postClassesUpdate();
    return enable;
}

unsigned int ztFrameStats::zt_disable(unsigned int mask)
{
    // Bits that are not enabled drop out here, so disabling twice has no further effect.
    const unsigned int removing = mask & kClassBits & enable;
    if (removing == 0)
        return enable;
    if (removing & open) {
        // Classes that were gathering are noted for clearing. This has to be read before zt_close
        // removes them from open.
        clearMask |= removing & open;
        cur.statsDrawTime = 0.0f;
        cur.numStatsDraws = 0;
    }
    if (removing & kLowBits) {
        const unsigned int r = cur.stats->setClass(removing & kLowBits, ZTSTATS_OFF);
        enable = (enable & ~kLowBits) | (r & kLowBits);
        zt_copyEMode();
    }
    for (int c = 100; c < ZTFSTATS_MAX_CLASS; c++)
        if (classEnableMask[c - 100] & removing)
            enabledMode[c] = 0;
    // A class may be open only while enabled, so what is disabled is closed too.
    zt_close(removing);
    enable &= ~removing;
    dirty |= DIRTY_EMODE;
    zt_postClassesUpdate();
    return enable;
}

unsigned int ztFrameStats::zt_open(unsigned int mask)
{
    // Classes that are not enabled are dropped without a message, as are those already open.
    const unsigned int opening = mask & kClassBits & enable & ~open;
    if (opening == 0)
        return open;
    newStats |= opening;
    dirty |= DIRTY_OMODE;
    if (mask & kLowBits) {
        cur.stats->open(opening & kLowBits);
        // The low half is read back from the ztStats object, which decides what is really open.
        open = (open & ~kLowBits) | (cur.stats->getOpen(ZTSTATS_ALL_CLASSES) & kLowBits);
        cur.stats->qv_getOMode(ZTSTATS_CLASSES, openMode);
    }
    for (int c = 100; c < ZTFSTATS_MAX_CLASS; c++) {
        if (!(classEnableMask[c - 100] & opening))
            continue;
        // The mode must be stored before the tests below, which read openMode to decide which
        // global gathering switches to turn on.
        openMode[c] = mode[c];
        if (c == ZTFSTATS_DB) {
            if (openMode[c] & ZTFSTATS_DB_CLEAN)
                _ztEnableCleanStats(1);
            if (openMode[c] & ZTFSTATS_DB_UPDATE)
                _ztEnableUpdateStats(1);
        } else if (c == ZTFSTATS_KAVEL) {
            _ztEnableKavelStats(1);
        }
    }
    // Only frame bits are added by hand; the low ones were read back above.
    open |= opening & kFrameBits;
    zt_postClassesUpdate();
    return open;
}

unsigned int ztFrameStats::zt_close(unsigned int mask)
{
    const unsigned int closing = mask & kClassBits & open;
    if (closing == 0)
        return open;
    dirty |= DIRTY_OMODE;
    // Closed classes count as new, so their last results still travel with the next copy.
    newStats |= closing;
    for (int c = 100; c < ZTFSTATS_MAX_CLASS; c++) {
        if (!(classEnableMask[c - 100] & closing))
            continue;
        if (c == ZTFSTATS_DB) {
            // The switches are chosen from the mode the class was open with, so openMode may be
            // zeroed only after these tests.
            if (openMode[c] & ZTFSTATS_DB_CLEAN)
                _ztEnableCleanStats(0);
            if (openMode[c] & ZTFSTATS_DB_UPDATE)
                _ztEnableUpdateStats(0);
        } else if (c == ZTFSTATS_KAVEL) {
            _ztEnableKavelStats(0);
        }
        openMode[c] = 0;
    }
    if (closing & kLowBits) {
        ztStats::close(closing & kLowBits);
        open = (open & ~kLowBits) | (cur.stats->getOpen(ZTSTATS_ALL_CLASSES) & kLowBits);
        cur.stats->qv_getOMode(ZTSTATS_CLASSES, openMode);
    }
    open &= ~(closing & kFrameBits);
    zt_postClassesUpdate();
    return open;
}

unsigned int ztFrameStats::nb_setClass(unsigned int mask, int val)
{
    // The unsigned comparison also catches negative values: -1 becomes the largest unsigned
    // number.
    if ((unsigned int)val > ZTSTATS_SET) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFrameStats::setClass() - bad val %d.", val);
        return 0;
    }
    if ((mask & ZTFSTATS_ENKAVEL) && (val == ZTSTATS_ON || val == ZTSTATS_SET)) {
        // Without root rights only the Kavel class is dropped from the mask; the others are still
        // processed.
        if (geteuid() != 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztFrameStats::setClass() - KAVEL stats could not be enabled root "
                     "permission required.");
            mask &= ~ZTFSTATS_ENKAVEL;
        }
        lookUpKavelTrace();
    }
    switch (val) {
    case ZTSTATS_ON:
        zt_enable(mask);
        break;
    case ZTSTATS_OFF:
        zt_disable(mask);
        break;
    case ZTSTATS_DEFAULT:
        // Defaults mean frame times and the graphics pipe class. They are switched on together,
        // and only if the times were asked for and are off.
        if ((mask & ZTFSTATS_ENTIMES) && !(enable & ZTFSTATS_ENTIMES))
            zt_enable(ZTFSTATS_ENTIMES | ZTSTATS_GFXPIPE);
        // Every other class in the mask is disabled; the two default ones are spared.
        zt_disable(mask & ~(ZTFSTATS_ENTIMES | ZTSTATS_GFXPIPE));
        break;
    default:
        // Surplus classes go first, then the missing ones are added. With A and B enabled and a
        // mask of B and C, A is disabled, C enabled, and B is not interrupted.
        zt_disable(enable & ~mask);
        zt_enable(mask & ~enable);
        break;
    }
    return enable;
}

namespace {

// The classes of word that mask asks for: everything for -1 and 0xffffff,
// else the frame classes one group at a time.
unsigned int askedClasses(unsigned int word, unsigned int mask)
{
    if (mask == 0xffffffffu || mask == kClassBits)
        return word & kClassBits;
    unsigned int r = 0;
    // A group may span several bits. Asking for one of them returns all bits of the group that are
    // set in word.
    for (unsigned int group : {ZTFSTATS_ENDB, ZTFSTATS_ENCULL, ZTFSTATS_ENTIMES, ZTFSTATS_ENCALLIG})
        if (mask & group)
            r |= word & group;
    return r;
}

} // namespace

unsigned int ztFrameStats::nb_getClass(unsigned int mask) const
{
    unsigned int r = askedClasses(enable, mask);
    // The ztStats object answers for the low classes, and its bits are merged with those recorded
    // here.
    if (mask & kLowBits)
        r |= cur.stats->getClass(mask & kLowBits);
    return r;
}

unsigned int ztFrameStats::nb_getOpen(unsigned int mask) const
{
    unsigned int r = askedClasses(open, mask);
    if (mask & kLowBits)
        r |= cur.stats->getOpen(mask & kLowBits);
    return r;
}

unsigned int ztFrameStats::nb_open(unsigned int mask)
{
    // Statistics attached to a channel cannot be opened by hand.
    if (zt_getParent() != NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztFrameStats::open() - can't do open on a parented ztFrameStats*.");
        return 0;
    }
    // Only low classes can be opened this way; frame class bits in the mask are ignored.
    return zt_open(mask & kLowBits);
}

void ztFrameStats::nb_close(unsigned int mask) { ztStats::close(mask); }

/* ---------------- modes ---------------- */

unsigned int ztFrameStats::nb_setClassMode(int cls, unsigned int m, int val)
{
    // Valid numbers form two ranges with a gap between: the ztStats classes from 0, and the frame
    // classes from 100.
    if (!((cls >= 0 && cls < ZTSTATS_NUM_CLASSES) || (cls >= 100 && cls < ZTFSTATS_MAX_CLASS))) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFrameStats::setClassMode() - bad class %d.", cls);
        return 0;
    }
    if ((unsigned int)val > ZTSTATS_SET) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFrameStats::setClassMode() - bad val %d.", val);
        return 0;
    }
    unsigned int result;
    // Both numbers address every frame class at once; class 0 includes the ztStats classes too.
    if (cls == 0 || cls == ZTFSTATS_CLASSES) {
        // Values gathered under the old modes would mix with new ones, so everything is marked for
        // clearing.
        if (open != 0)
            clearMask = 0xffffffffu;
        for (int c = 100; c < ZTFSTATS_MAX_CLASS; c++) {
            mode[c] = newWord(mode[c], m, val, c - 100);
            if (hasClass(enable, c)) {
                enabledMode[c] = mode[c];
                dirty |= DIRTY_EMODE;
            }
        }
        if (val == ZTSTATS_OFF)
            dirty |= DIRTY_EMODE;
        if (cls == 0) {
            cur.stats->setClassMode(ZTSTATS_CLASSES, 0xffffffffu, val);
            if (val == ZTSTATS_DEFAULT)
                cur.stats->setClassMode(ZTSTATS_CLASS_GFXPIPE, 0x4, ZTSTATS_OFF);
            // All three arrays are read back from the ztStats object, so its low class words match
            // what it actually accepted.
            cur.stats->qv_getMode(ZTSTATS_CLASSES, mode);
            cur.stats->qv_getEMode(ZTSTATS_CLASSES, enabledMode);
            cur.stats->qv_getOMode(ZTSTATS_CLASSES, openMode);
        }
        if (open != 0)
            for (int c = 100; c < ZTFSTATS_MAX_CLASS; c++)
                if (hasClass(open, c)) {
                    openMode[c] = enabledMode[c];
                    dirty |= DIRTY_OMODE;
                }
        // Several words changed, so there is no single one to return and the caller gets val back.
        result = (unsigned int)val;
    } else if (cls >= 100) {
        const unsigned int bits = classEnableMask[cls - 100];
        // A class that is gathering right now has its old results marked for clearing.
        if (hasClass(open, cls))
            clearMask |= bits;
        unsigned int w = newWord(mode[cls], m, val, cls - 100);
        if (cls == ZTFSTATS_CALLIG) {
            // This class shares its modes with the auxiliary class of the ztStats object, which is
            // set first; r is the word it ends up with.
            const unsigned int r = cur.stats->setClassMode(ZTSTATS_CLASS_AUX, m, val);
            // Only bits that the auxiliary class really gave up are removed. With a mode of 3, m =
            // 1 and r = 2, bit 1 goes and 2 remains; had r still held bit 1, it would stay.
            if (val == ZTSTATS_OFF)
                w = mode[cls] & ~(m & ~r);
            w |= r;
            if ((open & ZTFSTATS_ENCALLIG) == ZTFSTATS_ENCALLIG)
                clearMask |= ZTSTATS_AUX;
        }
        mode[cls] = w;
        if (hasClass(enable, cls)) {
            enabledMode[cls] = w;
            dirty |= DIRTY_EMODE;
        }
        // An open class follows its enabled word at once, without being closed and opened again.
        if (hasClass(open, cls) && openMode[cls] != enabledMode[cls]) {
            openMode[cls] = enabledMode[cls];
            dirty |= DIRTY_OMODE;
        }
        result = w;
    } else {
        // The ztStats object applies the change and returns the word that is recorded here.
        mode[cls] = cur.stats->setClassMode(cls, m, val);
        const unsigned int bit = ztStats::qv_getClassEnableMask(cls);
        if (enable & bit) {
            enabledMode[cls] = mode[cls];
            dirty |= DIRTY_EMODE;
        }
        if (cls == ZTSTATS_CLASS_GFXPIPE)
            cur.stats->setClassMode(ZTSTATS_CLASS_GFXPIPE, 0x4, ZTSTATS_OFF);
        if (open & bit) {
            clearMask |= bit;
            if (openMode[cls] != enabledMode[cls]) {
                openMode[cls] = enabledMode[cls];
                dirty |= DIRTY_OMODE;
            }
        }
        result = mode[cls];
    }
    if (dirty & DIRTY_EMODE)
        zt_copyEMode();
    dirty |= DIRTY_MODE;
    // Posted from any buffer, unlike class changes, which go through zt_postClassesUpdate.
    zt_addUpdate(UPDATE_MODES);
    // A parent channel is notified with its own code as well; without a parent this step is
    // skipped.
    if (ztUpdatable *p = zt_getParent())
        p->zt_addUpdate(UPDATE_CHANNEL_STATS);
    return result;
}

unsigned int ztFrameStats::nb_getClassMode(int cls) const
{
    // Class 0 has no single word and ends in the warning below, as do negative numbers and those
    // past the last class.
    if (cls >= 1 && cls < ZTSTATS_NUM_CLASSES)
        return cur.stats->getClassMode(cls);
    if (cls >= 100 && cls < ZTFSTATS_MAX_CLASS)
        return mode[cls];
    // Numbers in the gap between the two ranges give 0 without a warning.
    if (cls >= ZTSTATS_NUM_CLASSES && cls < 100)
        return 0;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFrameStats::getClassMode() - bad mode %d.", cls);
    return 0;
}

/* ---------------- attributes ---------------- */

void ztFrameStats::nb_setAttr(int attr, float v)
{
    switch (attr) {
    case ZTFSTATS_UPDATE_FRAMES:
        // Clamped to what an int holds: a NaN is no period.
        updateFrames = !(v == v) || v < 0.0f ? 0 : (v >= 2147483520.0f ? 2147483520 : (int)v);
        // The period is counted either in frames or in seconds: setting one zeroes the other. The
        // limit above is the largest float below 2147483648, which an int could not hold.
        updateSecs = 0.0f;
        zt_addUpdate(UPDATE_PERIOD);
        break;
    case ZTFSTATS_UPDATE_SECS:
        updateSecs = v;
        updateFrames = 0;
        zt_addUpdate(UPDATE_PERIOD);
        break;
    case ZTFSTATS_HIST_FRAMES: {
        // The self-comparison is false only for a NaN. Unusable counts leave the setting as it
        // was.
        if (!(v == v) || v < 1.0f) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztFrameStats::setAttr() - bad val of %f for num hist frames - ignoring.\n",
                     (double)v);
            return;
        }
        if (v > (float)ZTFSTATS_HIST_ROOM) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztFrameStats::setAttr() - %f too large for hist frames. using max of %d.\n",
                     (double)v, ZTFSTATS_HIST_ROOM);
            v = (float)ZTFSTATS_HIST_ROOM;
        }
        // Fractions are cut off, so 6.9 keeps six frames; v is at least 1 here and at most the
        // room of a ring.
        const int n = (int)v;
        // Ring positions wrap at the count, so a new count makes the old indices meaningless and
        // empties all rings. Setting the same count again keeps the history.
        if (n != hist.numHistFrames) {
            hist.numHistFrames = n;
            for (int &i : hist.index)
                i = -1;
        }
        break;
    }
    // Accepted without effect; reading it gives 0.
    case ZTFSTATS_ATTR_8:
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFrameStats::setAttr() - unknown ztFrameStats attribute %d",
                 attr);
    }
}

float ztFrameStats::nb_getAttr(int attr) const
{
    switch (attr) {
    case ZTFSTATS_UPDATE_FRAMES: return (float)updateFrames;
    case ZTFSTATS_UPDATE_SECS: return updateSecs;
    case ZTFSTATS_HIST_FRAMES: return (float)hist.numHistFrames;
    case ZTFSTATS_ATTR_8: return 0.0f;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFrameStats::getAttr() - unknown ztFrameStats attribute %d",
                 attr);
        return 0.0f;
    }
}

void ztFrameStats::zt_setUpdate(int frames, float secs)
{
    // Stores both values as given and posts no update, unlike nb_setAttr.
    updateFrames = frames;
    updateSecs = secs;
}

/* ---------------- reset and clear ---------------- */

void ztFrameStats::nb_reset()
{
    updateFrames = 0;
    updateSecs = 2.0f;
    clearMask = 0;
    newStats = 0xffffffffu;
    // With all bits set, all four blocks are selected and the history is cleared too. The frame
    // number and history length survive.
    zt_clear(0xffffffffu, 1);
    // Needed after zt_clear, which leaves the rings behind DRAW at index 0 rather than empty.
    for (int &i : hist.index)
        i = -1;
    open = 0;
    memset(openMode, 0, sizeof openMode);
    cur.stats->reset();
    // Both codes are posted: one carries the modes and the open state, the other the emptied
    // results.
    zt_addUpdate(UPDATE_MODES);
    zt_addUpdate(UPDATE_CURRENT);
}

void ztFrameStats::zt_clear(unsigned int mask, int history)
{
    newStats |= mask;
    const unsigned int sel = mask & ZTFSTATS_BUF_MASK;
    _ztFrameStatsData *blocks[4] = {&cur, &avg, &cum, &prev};
    const unsigned int bits[4] = {ZTFSTATS_BUF_CUR, ZTFSTATS_BUF_AVG, ZTFSTATS_BUF_CUM,
                                  ZTFSTATS_BUF_PREV};
    for (int i = 0; i < 4; i++) {
        // Without buffer bits only the current block, the first in the list, is cleared.
        if (!((sel & bits[i]) || (i == 0 && sel == 0)))
            continue;
        blocks[i]->clear(mask & kClassBits);
        if (mask & kLowBits)
            blocks[i]->stats->clear(mask & kLowBits);
    }
    if (history && (mask & ZTFSTATS_ENTIMES)) {
        // Frame number and history length are settings rather than results, so they are saved
        // across the memset.
        const int frame = hist.frameNumber, n = hist.numHistFrames;
        memset(&hist, 0, sizeof hist);
        hist.frameNumber = frame;
        hist.numHistFrames = n;
        // Rings up to DRAW restart as empty, the later ones at entry 0.
        for (int r = 0; r < ZTFSTATS_NUM_HIST; r++)
            hist.index[r] = r <= ZTFSTATS_HIST_DRAW ? -1 : 0;
    }
    // The clearing requested for these classes is now done.
    clearMask &= ~mask;
    zt_addUpdate(UPDATE_CURRENT);
}

void ztFrameStats::nb_clear(unsigned int mask) { zt_clear(mask, 1); }

/* ---------------- blocks of this object ---------------- */

const _ztFrameStatsData *ztFrameStats::zt_block(unsigned int select) const
{
    switch (select & ZTFSTATS_BUF_MASK) {
    case 0:
    case ZTFSTATS_BUF_CUR: return &cur;
    case ZTFSTATS_BUF_AVG: return &avg;
    case ZTFSTATS_BUF_CUM: return &cum;
    case ZTFSTATS_BUF_PREV: return &prev;
    // Several buffer bits at once match no case; callers must handle NULL.
    default: return NULL;
    }
}

_ztFrameStatsData *ztFrameStats::zt_block(unsigned int select)
{
    // Shares the selection with the const version; the cast is allowed because this object is not
    // const.
    return const_cast<_ztFrameStatsData *>(static_cast<const ztFrameStats *>(this)->zt_block(select));
}

void ztFrameStats::zt_accumulate(const _ztFrameStatsData *src, unsigned int mask)
{
    cum.accumulate(src, mask);
    // The sums take the modes of the current block, so they are read under the same settings as
    // the values added.
    cum.stats->qv_copyModes(cur.stats);
}

void ztFrameStats::zt_average(const _ztFrameStatsData *src, unsigned int mask, int count)
{
    avg.average(src, mask, count);
    avg.stats->qv_copyModes(cur.stats);
}

void ztFrameStats::nb_accumulate(const ztFrameStats *src, unsigned int mask)
{
    if (src == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztAccumulateFStats - NULL cur ztFrameStats.");
        return;
    }
    const ztFrameStats *s = zt_currentCopy(src);
    const _ztFrameStatsData *block = s ? s->zt_block(mask) : NULL;
    if (block == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztAccumulateStats(ztFrameStats*, ztFrameStats*) - Must select one of CUR, "
                 "CUM, AVG, or PREV for src ztFrameStats. Default(=0) is CUR.");
        return;
    }
    // The buffer bits only chose the source block and are removed; the result always goes to the
    // cumulative block.
    zt_accumulate(block, mask & ~ZTFSTATS_BUF_MASK);
}

void ztFrameStats::nb_average(const ztFrameStats *src, unsigned int mask, int count)
{
    if (src == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztAverageStats - NULL cum ztStats.");
        return;
    }
    const ztFrameStats *s = zt_currentCopy(src);
    const unsigned int sel = mask & ZTFSTATS_BUF_MASK;
    // Here no selection means the cumulative block, not the current one as elsewhere, since an
    // average is normally taken over accumulated frames.
    const _ztFrameStatsData *block = s ? s->zt_block(sel ? sel : ZTFSTATS_BUF_CUM) : NULL;
    if (block == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztAverageStats(ztFrameStats*, ztFrameStats*) - Must select one of CUR, CUM, "
                 "AVG, or PREV for cum ztFrameStats. Default(=0) is CUM.");
        return;
    }
    zt_average(block, mask & ~ZTFSTATS_BUF_MASK, count);
}

/* ---------------- small accessors ---------------- */

ztUpdatable *ztFrameStats::zt_getParent() const
{
    if (parent == -1)
        return NULL;
    // The parent is kept as an id and looked up in the current buffer each time. An id that is
    // gone or isn't a channel gives NULL, so callers may cast the result to a channel.
    ztUpdatable *p = _ztIdLookup(_ztCurrentBuffer, parent);
    return p && p->isOfType(ztChannel::getClassType()) ? p : NULL;
}

void ztFrameStats::zt_setParent(const ztUpdatable *p) { parent = p ? p->zt_getztId() : -1; }

void ztFrameStats::zt_updateAftSync(int frame, double time)
{
    if (enable == 0)
        return;
    hist.frameNumber = frame;
    const int i = hist.index[ZTFSTATS_HIST_APP];
    // With history on, the time goes into the current entry. Otherwise, or while the ring is
    // empty, entry 0 serves as the only place.
    if ((enable & ZTFSTATS_ENTIMES) && (enabledMode[ZTFSTATS_TIMES] & ZTFSTATS_TIMES_HIST) &&
        i >= 0)
        hist.app[i].aftSync = time;
    else
        hist.app[0].aftSync = time;
    zt_addUpdate(UPDATE_CURRENT);
}

void ztFrameStats::zt_drawPreSwapTime(double t)
{
    const int i = hist.index[ZTFSTATS_HIST_DRAW];
    // Without history or a current entry the time is dropped.
    if ((enabledMode[ZTFSTATS_TIMES] & ZTFSTATS_TIMES_HIST) && i >= 0)
        hist.draw[i].preSwap = t;
}

void ztFrameStats::zt_getDrawTimes(float *draw, float *pipe3, float *pipe1, float *pipe2) const
{
    *draw = cur.times[ZTFSTATS_STAGE_DRAW];
    *pipe3 = cur.gfxPipeDrawTime;
    *pipe1 = cur.gfxPipeTimeA;
    *pipe2 = cur.gfxPipeTimeB;
}

// Every stage runs in one process here: the lock is taken at once; a lock
// already held means a caller forgot to release it, which is reported
// rather than waited for.
void ztFrameStats::zt_setCalligLock()
{
    if (__atomic_exchange_n(&calligLock, 1, __ATOMIC_ACQUIRE) == 1)
        ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                 "ztFrameStats::setCalligLock() - lock already held.");
}

// The release store pairs with the acquiring exchange above, so what was written under the lock is
// visible to the next holder.
void ztFrameStats::zt_unsetCalligLock() { __atomic_store_n(&calligLock, 0, __ATOMIC_RELEASE); }

void ztFrameStats::nb_count(ztGeoSet *gset) { cur.stats->count(gset); }

void ztFrameStats::nb_draw(ztChannel *chan)
{
    // A NULL channel, or one without a current copy, draws nothing.
    if (ztChannel *c = chan ? zt_currentCopy(chan) : NULL)
        c->zt_drawStats(this);
}

/* ---------------- node counts ---------------- */

void ztFrameStats::nb_countNode(int cls, unsigned int modeBits, ztNode *node)
{
    // Only two records can be counted into, both in the current block: visible nodes and nodes
    // traversed by cull. Without the matching mode bit the call does nothing.
    if (cls == ZTFSTATS_DB) {
        if (modeBits & ZTFSTATS_DB_VISIBLE)
            zt_doNodeCount(&cur.nodeCounts[0], node);
    } else if (cls == ZTFSTATS_CULL) {
        if (modeBits & ZTFSTATS_CULL_TRAV)
            zt_doNodeCount(&cur.cullTraversed, node);
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "ztFrameStats::countNode() - no node counts for class %d\n",
                 cls);
    }
}

void ztFrameStats::zt_doNodeCount(ztFStatsValNode *record, ztNode *node)
{
    if (node == NULL)
        return;
    auto is = [node](int index) { return node->isOfType(_ztClassType(index)) != 0; };
    float *w = record->w;
    // The exact type is compared first; derived geodes must fall through to their own branches,
    // and those without one are caught by the later geode test.
    if (node->getType() == _ztClassType(ZT_CLASS_GEODE)) {
        w[ZTFSTATS_NODE_GEODES] += 1;
    } else if (is(ZT_CLASS_GROUP)) {
        // A group can count in several entries: an LOD adds one to LODs, one to groups and one to
        // the total.
        if (is(ZT_CLASS_LOD))
            w[ZTFSTATS_NODE_LODS] += 1;
        if (is(ZT_CLASS_DCS))
            w[ZTFSTATS_NODE_DCSS] += 1;
        else if (is(ZT_CLASS_SCS))
            w[ZTFSTATS_NODE_SCSS] += 1;
        if (is(ZT_CLASS_DOUBLE_SCS))
            w[is(ZT_CLASS_DOUBLE_DCS) ? ZTFSTATS_NODE_DCSS : ZTFSTATS_NODE_SCSS] += 1;
        else if (is(ZT_CLASS_SEQUENCE))
            w[ZTFSTATS_NODE_SEQUENCES] += 1;
        else if (is(ZT_CLASS_LAYER))
            w[ZTFSTATS_NODE_LAYERS] += 1;
        else if (is(ZT_CLASS_SWITCH))
            w[ZTFSTATS_NODE_SWITCHES] += 1;
        else if (is(ZT_CLASS_PARTITION))
            w[ZTFSTATS_NODE_PARTITIONS] += 1;
        // A scene is left out of the group count but still enters the total below.
        if (!is(ZT_CLASS_SCENE))
            w[ZTFSTATS_NODE_GROUPS] += 1;
    } else if (is(ZT_CLASS_ASD)) {
        w[ZTFSTATS_NODE_ASDS] += 1;
    } else if (is(ZT_CLASS_BILLBOARD)) {
        w[ZTFSTATS_NODE_BBOARDS] += 1;
        // Billboards are weighed by their geometry sets as well: one with four sets adds 1 here
        // and 4 there.
        w[ZTFSTATS_NODE_BBOARD_GSETS] += (float)static_cast<ztGeode *>(node)->nb_getNumGSets();
    } else if (is(ZT_CLASS_LIGHT_POINT)) {
        const ztLightPoint *lp = static_cast<ztLightPoint *>(node);
        // Direction modes are 0-2: each has its own two entries.
        const int dm = lp->zt_getDirMode();
        const float points = (float)lp->nb_getNumPoints();
        w[ZTFSTATS_NODE_LPOINTS] += 1;
        w[ZTFSTATS_NODE_LPOINT_PTS] += points;
        // Any other mode counts in the two overall entries only, so the mode can't index outside
        // its entries.
        if (dm >= 0 && dm <= 2) {
            w[ZTFSTATS_NODE_LPOINTS_BY_MODE + dm] += 1;
            w[ZTFSTATS_NODE_LPOINT_PTS_BY_MODE + dm] += points;
        }
    } else if (is(ZT_CLASS_TEXT)) {
        w[ZTFSTATS_NODE_TEXTS] += 1;
    } else if (is(ZT_CLASS_GEODE)) {
        w[ZTFSTATS_NODE_GEODES] += 1;
    } else if (is(ZT_CLASS_LIGHT_SOURCE)) {
        w[ZTFSTATS_NODE_LSOURCES] += 1;
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztFrameStats::countNode() - unknown or unimplemented type 0x%p\n",
                 (void *)node->getType());
        // Leaving here keeps unknown types out of the total, which therefore counts only nodes
        // recognised above.
        return;
    }
    w[ZTFSTATS_NODES] += 1;
}

/* ---------------- Kavel stamps ---------------- */

namespace {

struct KavelEvent {
    unsigned int number;
    const char *name;
};

// The numbers are a stage base plus a step, as nb_KavelTStamp builds them. The search is linear,
// so the order doesn't matter.
const KavelEvent kavelEvents[] = {
    {1210, "APP_ZTFRAME_START_FRAME"}, {1230, "APP_ZTFRAME_INIT_DONE"},
    {1231, "APP_ZTFRAME_UPDATE"},      {1250, "APP_ZTFRAME_START"},
    {1251, "APP_ZTFRAME_AFT_CLEAN"},   {1260, "APP_ZTFRAME_END"},
    {1270, "APP_SYNC_START"},          {1271, "APP_SYNC_BEF_CLEAN"},
    {1272, "APP_SYNC_AFT_CLEAN"},      {1273, "APP_SYNC_BEF_SLEEP"},
    {1274, "APP_SYNC_WAKE"},           {1410, "CULL_START"},
    {1430, "CULL_INIT_DONE"},          {1440, "CULL_CHAN_CULL_START"},
    {1450, "CULL_CHAN_START_ZTCULL"},  {1460, "CULL_CHAN_END_ZTCULL"},
    {1470, "CULL_CHAN_CULL_END"},      {1480, "CULL_END"},
    {1610, "DRAW_START"},              {1630, "DRAW_INIT_DONE"},
    {1640, "DRAW_CHAN_DRAW_START"},    {1650, "DRAW_CHAN_START_ZTDRAW"},
    {1660, "DRAW_CHAN_END_ZTDRAW"},    {1670, "DRAW_CHAN_DRAW_END"},
    {1671, "DRAW_CHAN_LPOINT_END"},    {1672, "DRAW_BEF_SWAP"},
    {1680, "DRAW_END"},                {1810, "ISECT_START"},
    {1830, "ISECT_INIT_DONE"},         {1880, "ISECT_END"},
    {2010, "DBASE_START"},             {2030, "DBASE_INIT_DONE"},
    {2050, "DBASE_START_ZTDBASE"},     {2060, "DBASE_END_ZTDBASE"},
    {2080, "DBASE_END"},
};

const char *kavelName(unsigned int event)
{
    for (const KavelEvent &e : kavelEvents)
        if (e.number == event)
            return e.name;
    // Not every number that can be built is listed: 1240, for one, ends here.
    return "UNKNOWN";
}

} // namespace

int ztFrameStats::zt_KavelTStamp(unsigned int event, int pipe, int chan)
{
    // Looks the setting up if nothing has done so yet, so a stamp works without an earlier
    // nb_setClass.
    lookUpKavelTrace();
    if (kavelTrace.load() != 1)
        return 0;
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "kavel_log_user_tstamp of 0x%x=%s pipe=%d chan=%d",
             event, kavelName(event), pipe, chan);
    // 1 means the stamp was reported, 0 that the trace is off.
    return 1;
}

int ztFrameStats::nb_KavelTStamp(unsigned int code)
{
    static const unsigned int bases[8] = {3000, 1200, 1400, 1600, 2200, 1800, 2000, 2600};
    // Bits 20 to 23 of the code choose the stage and the lowest four the step. 0x200003 is stage
    // 2, base 1400, and step 70, giving 1470, CULL_CHAN_CULL_END.
    const unsigned int stage = (code >> 20) & 0xf;
    const unsigned int base = stage >= 1 && stage <= 7 ? bases[stage] : 3000;
    unsigned int step;
    switch (code & 0xf) {
    case 1: step = 10; break;
    case 2: step = 40; break;
    case 3: step = 70; break;
    case 4: step = 80; break;
    // Unlisted steps share one offset, just as stages outside 1 to 7 share the base 3000.
    default: step = 199; break;
    }
    int pipe = -1, chan = -1;
    // Only these three bases carry a pipe and a channel, taken from the parent; both stay -1
    // otherwise or when there is no parent.
    if (base == 1400 || base == 1600 || base == 2200) {
        if (ztChannel *c = static_cast<ztChannel *>(zt_getParent())) {
            ztPipe *p = c->nb_getPipe();
            pipe = p ? p->zt_getztId() : -1;
            chan = c->zt_getztId();
        }
    }
    return zt_KavelTStamp(base + step, pipe, chan);
}
