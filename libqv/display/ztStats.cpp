// The statistics object: its classes and mode words, enabling, opening
// and closing with the current value pointers, the hardware switches, and
// the block operations by class mask (clear, accumulate, average, copy).
#include <ztStats.h>
#include <ztDispList.h>
#include <ztGfxType.h>
#include <ztNotify.h>
#include <ztQuery.h>

#include "display/stats.h"
#include "runtime/classes.h"
#include "state/hooks.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

// Gathers drawing and machine figures in the blocks of whichever object is open. setClass enables
// classes; open takes the enabled ones among those asked for and aims the ztCur pointers at that
// object's blocks; close collects the hardware figures, works out derived values and clears the
// pointers. Each class has three mode words: the requested one, the one taken on enabling and the
// one in force while open. The block operations then clear, add, average or copy blocks by class
// mask. Besides the current object, one with only processor statistics open may wait in cpuHolder.
ztType *ztStats::classType = NULL;

ztStats *ztCurStats = NULL;
// The pointers from here down lead into the open object's data. closeOpenPtrs sets them back to
// NULL class by class, so none may be kept past the closing of its class.
ztStatsValGeom *ztCurGeomStats = NULL;
float *ztCurTStripLengths = NULL;
ztStatsValGeom *ztCurDLStats = NULL;
ztStats *ztCurTexLoadStats = NULL;
ztStats *ztCurTexLoadBySizeStats = NULL;
ztStats *ztCurCalligStats = NULL;
ztStatsValFill *ztCurFillStats = NULL;
ztStats *ztCurGfxPipeStats = NULL;
_ztStatsTStampRec *ztCurGfxTStampBuf = NULL;
ztStatsValCPU *ztCurCPUStats = NULL;
_ztCPUSysInfo *ztCurCPUSysInfo = NULL;

// Maps a class index to its bit. Index 0 stands for the classes together: its 0xffff matches any
// class bit, which is why loops that must act on single classes start at 1.
const unsigned int qvStatsClassBit[ZTSTATS_NUM_CLASSES] = {0xffff, 0x1, 0x2, 0x4,
                                                           0x10,   0x20, 0x40, 0x80};
// The bits each mode word may hold. setClassMode masks ON and SET requests with these, so 0xffff
// asked of class 2 leaves 0xf.
const unsigned int qvStatsAllModes[ZTSTATS_NUM_CLASSES] = {0xffffffff, 0xff, 0xf, 0x7,
                                                           0x3000,     0x1,  0x1, 0x4000};
// Each default is a subset of the word above: class 1 starts with 0xfd out of 0xff, while classes
// 5 and 6 start with no mode at all.
const unsigned int qvStatsDftModes[ZTSTATS_NUM_CLASSES] = {0x1,    0xfd, 0xf, 0x5,
                                                           0x3000, 0x0,  0x0, 0x4000};

QvStatsHw qvStatsHw = {0, 0, 0, 3, 7, 0, false, 0, 0, 0, {0}};

// The external block sizes.
static_assert(sizeof(ztStatsValGeom) == 348, "geometry block");
static_assert(sizeof(ztStatsValModes) == 176, "mode block");
static_assert(sizeof(ztStatsValState) == 24, "state block");
static_assert(sizeof(ztStatsValXforms) == 32, "transform block");
static_assert(sizeof(ztStatsValFill) == 8, "fill block");
static_assert(sizeof(ztStatsValCalligraphic) == 20, "calligraphic block");
static_assert(sizeof(ztStatsValCPU) == 2372, "CPU block");
static_assert(sizeof(ztStatsValTexLoads) == 52316, "texture-load block");
static_assert(sizeof(ztStatsValGfxPipe) == 52, "graphics-pipe block");
static_assert(sizeof(ztStatsValAux) == 4, "auxiliary block");
// The tables must follow the words directly, because qv_blocks walks the whole structure as one
// run of 52316 / 4 = 13079 floats.
static_assert(offsetof(ztStatsValTexLoads, counts) == ZTST_WORDS * 4, "texture-load tables");
static_assert(sizeof(_ztStatsTStamp) == 21 * 4, "time-stamp entry");
static_assert(offsetof(_ztStatsTStamp, record) == 8 * 4, "time-stamp entry record");
static_assert(sizeof(_ztStatsTStampRec) == (6 + ZTSTATS_MAX_TSTAMPS * 21) * 4, "time-stamp record");

void ztStats::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_STATS);
}

QV_CLASS_INIT(QV_CLASS_STATS, ztStats::init)

extern "C" ztStats *ztGetCurStats(void) { return ztCurStats; }

namespace {

// An open object whose only open class is the CPU class counts nothing
// while the drawing goes on: another object may open meanwhile, and this
// one steps aside until that one has closed everything. Its processor
// figures go on being collected.
ztStats *cpuHolder = NULL;

// The open object has closed everything: the object set aside becomes the
// open one again.
void nothingOpen()
{
    ztCurStats = cpuHolder;
    cpuHolder = NULL;
}

// The object set aside closes the classes m under its own name.
void closeHeld(unsigned int m)
{
    // nothingOpen empties cpuHolder and makes the held object current, so qv_close works on it and
    // does not come back here. The former current object is put back last, since closing the held
    // one may leave ztCurStats NULL.
    ztStats *cur = ztCurStats;
    nothingOpen();
    ztStats::qv_close(m);
    ztCurStats = cur;
}

// The class index of each class bit, in the order classes are collected.
const int kHwClasses[] = {ZTSTATS_CLASS_FILL, ZTSTATS_CLASS_GFXPIPE, ZTSTATS_CLASS_CPU};

bool validClass(int c) { return c >= 0 && c < ZTSTATS_NUM_CLASSES; }

// Clears the current value pointers of the classes of m.
void closeOpenPtrs(unsigned int m)
{
    // Drops only pointers and pending collection bits. The open mask and the mode words are left
    // for the caller to update.
    if (m & ZTSTATS_GEOMETRY) {
        ztCurGeomStats = NULL;
        ztCurTStripLengths = NULL;
        ztCurDLStats = NULL;
        ztCurStateStats = NULL;
    }
    if (m & ZTSTATS_TEXLOAD)
        ztCurTexLoadStats = ztCurTexLoadBySizeStats = NULL;
    if (m & ZTSTATS_CALLIG)
        ztCurCalligStats = NULL;
    if (m & ZTSTATS_GFXPIPE) {
        ztCurGfxPipeStats = NULL;
        ztCurGfxTStampBuf = NULL;
        qvStatsHw.doHwCollect &= ~(unsigned int)ZTSTATS_GFXPIPE;
    }
    if (m & ZTSTATS_FILL) {
        ztCurFillStats = NULL;
        qvStatsHw.doHwCollect &= ~(unsigned int)ZTSTATS_FILL;
    }
    if (m & ZTSTATS_CPU) {
        // The record has to be marked inactive while there is still a pointer to reach it by.
        if (ztCurCPUSysInfo != NULL)
            ztCurCPUSysInfo->active = 0;
        ztCurCPUStats = NULL;
        ztCurCPUSysInfo = NULL;
        qvStatsHw.doHwCollect &= ~(unsigned int)ZTSTATS_CPU;
    }
}

} // namespace

unsigned int qvStatsGfxFeatures() { return qvGfxFeatures(); }

/* ---------------- construction ---------------- */

ztStats::ztStats()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    int stamp = 0;
    stateId = _ztNewId(classType, &stamp);
    openMask = enableMask = 0;
    // CPU statistics wherever Linux gives processor figures.
    cpuAvailable = qvCPUFiguresAvailable();
    memset(classMode, 0, sizeof classMode);
    memset(openMode, 0, sizeof openMode);
    memset(enabledMode, 0, sizeof enabledMode);
    memset(&geom, 0, sizeof geom);
    memset(gstateCounts, 0, sizeof gstateCounts);
    memset(&modeChange, 0, sizeof modeChange);
    memset(&modeCall, 0, sizeof modeCall);
    memset(&state, 0, sizeof state);
    memset(&xform, 0, sizeof xform);
    memset(&fill, 0, sizeof fill);
    memset(&callig, 0, sizeof callig);
    memset(&aux, 0, sizeof aux);
    memset(&cpu, 0, sizeof cpu);
    memset(&texLoads, 0, sizeof texLoads);
    // A negative minimum means that none was recorded yet. Left at 0, it would win each comparison
    // in minOf and no real size would ever replace it.
    texLoads.w[ZTST_MIN_TEXELS] = texLoads.w[ZTST_MIN_WIDTH] = texLoads.w[ZTST_MIN_HEIGHT] = -1.0f;
    memset(&sysInfo, 0, sizeof sysInfo);
    memset(&gfxPipe, 0, sizeof gfxPipe);
    memset(&tstamps, 0, sizeof tstamps);
    stampBuffer = NULL;
    // Gathers the addresses of four word arrays so that qv_open can aim ztCurStateStats at one
    // structure. They lead into this very object and must not be carried over to another.
    stateCounters.modeChange = modeChange.w;
    stateCounters.modeCall = modeCall.w;
    stateCounters.state = state.w;
    stateCounters.xform = xform.w;
    // Relies on enableMask and openMask being 0 by now, so only classMode is written; starting
    // from 0, each word becomes exactly its default.
    setClassMode(ZTSTATS_CLASSES, 0xffffffff, ZTSTATS_DEFAULT);
    if (cpuAvailable) {
        // The processor data is looked up only while the shared count is still 0; later objects
        // take their count and buffer size from the same place.
        if (qvStatsHw.numCPUs == 0)
            qvInitCPUInfo();
        sysInfo.numCPUs = qvStatsHw.numCPUs;
        sysInfo.bufSize = qvStatsHw.numCPUs > 0 ? qvStatsHw.sinfosz : 0;
    }
}

ztStats::~ztStats()
{
    // An object destroyed while open leaves nothing pointing into it.
    if (cpuHolder == this) {
        closeOpenPtrs(ZTSTATS_CPU);
        cpuHolder = NULL;
    }
    // Using this object's own openMask leaves the processor pointers of an object set aside
    // untouched, and nothingOpen then makes that object current again. Nothing is collected here,
    // unlike in qv_close.
    if (ztCurStats == this) {
        closeOpenPtrs(openMask);
        if (openMask & ZTSTATS_FILL)
            qvEndFillStats();
        openMask = 0;
        nothingOpen();
    }
    // Covers pointers that still lead here although their class was not in openMask.
    if (ztCurGfxPipeStats == this)
        ztCurGfxPipeStats = NULL;
    if (ztCurGfxTStampBuf == &tstamps)
        ztCurGfxTStampBuf = NULL;
    if (ztCurCPUSysInfo == &sysInfo)
        ztCurCPUSysInfo = NULL;
    // Pipe stamps are identified by the low 16 bits of the id, so they are forgotten while the id
    // still belongs to this object.
    qvForgetPipeStamps((unsigned int)stateId & 0xffff);
    _ztDelId(stateId, classType);
    // Each object has its own buffers, since copySysInfo duplicates their contents and does not
    // share them, so they can be deleted here.
    ztMemory::checkDelete(sysInfo.sysStart);
    ztMemory::checkDelete(sysInfo.sysEnd);
    for (int i = 0; i < ZTSU_MAX_CPUS; i++) {
        ztMemory::checkDelete(sysInfo.cpuStart[i]);
        ztMemory::checkDelete(sysInfo.cpuEnd[i]);
    }
}

/* ---------------- classes and modes ---------------- */

unsigned int ztStats::setClassMode(int c, unsigned int mask, int val)
{
    if (!validClass(c)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::setClassMode() - bad mode %d.", c);
        return 0;
    }
    if (val < ZTSTATS_OFF || val > ZTSTATS_SET) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::setClassMode() - bad val %d.", val);
        return 0;
    }
    // DEFAULT touches only the bits of mask: class 1 at 0xf2 with mask 0xf becomes 0xf0 | 0xd =
    // 0xfd. ON adds bits, while SET replaces the whole word and so drops bits outside mask.
    auto change = [this, mask, val](int i) {
        unsigned int &w = classMode[i];
        switch (val) {
        case ZTSTATS_OFF: w &= ~mask; break;
        case ZTSTATS_ON: w |= mask & qvStatsAllModes[i]; break;
        case ZTSTATS_DEFAULT: w = (w & ~mask) | (qvStatsDftModes[i] & mask); break;
        default: w = mask & qvStatsAllModes[i]; break;
        }
    };
    if (c != ZTSTATS_CLASSES) {
        change(c);
        if (enableMask & qvStatsClassBit[c])
            enabledMode[c] = classMode[c];
        if (openMask & qvStatsClassBit[c])
            openMode[c] = enabledMode[c];
        return classMode[c];
    }
    // Index 0 is changed too, and since its bit is 0xffff its enabled word follows as soon as one
    // class is enabled.
    for (int i = 0; i < ZTSTATS_NUM_CLASSES; i++) {
        change(i);
        if (enableMask & qvStatsClassBit[i])
            enabledMode[i] = classMode[i];
    }
    if (openMask != 0)
        for (int i = 0; i < ZTSTATS_NUM_CLASSES; i++)
            if (openMask & qvStatsClassBit[i])
                openMode[i] = enabledMode[i];
    return classMode[0];
}

unsigned int ztStats::getClassMode(int c) const
{
    // Index 0 is refused here; qv_getMode with ZTSTATS_CLASSES delivers that word along with the
    // others.
    if (c < 1 || c >= ZTSTATS_NUM_CLASSES) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::getClassMode() - bad mode %d.", c);
        return 0;
    }
    return classMode[c];
}

void ztStats::setAttr(int attr, float)
{
    if (attr != ZTSTATS_ATTR_8)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::setAttr() - unknown attr 0x%x", attr);
}

float ztStats::getAttr(int attr) const
{
    if (attr != ZTSTATS_ATTR_8) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::getAttr() - unknown attr 0x%x", attr);
        return 0.0f;
    }
    // A fixed answer: setAttr accepts the same attribute but drops its value.
    return 32.0f;
}

// OFF and DEFAULT both disable, ON adds classes, and SET also disables what lies outside m.
// Classes already enabled are filtered out before qv_enable, so their mode words are not taken
// afresh. The result is the whole enable mask, which may lack a requested class that qv_enable
// refused.
unsigned int ztStats::setClass(unsigned int m, int val)
{
    if (val < ZTSTATS_OFF || val > ZTSTATS_SET) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::setClass() - bad val %d.", val);
        return 0;
    }
    // Only the processor bit is dropped; other classes asked for in the same call still go
    // through.
    if (val != ZTSTATS_OFF && !cpuAvailable && (m & ZTSTATS_CPU)) {
        m &= ~(unsigned int)ZTSTATS_CPU;
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY,
                 "ztStats::enableHW - CPU stats not yet available on releases beyond 6.1");
    }
    switch (val) {
    case ZTSTATS_OFF:
    case ZTSTATS_DEFAULT:
        qv_disable(m & enableMask);
        break;
    case ZTSTATS_ON:
        qv_enable(m & ~enableMask);
        break;
    default:
        qv_enable(m & ~enableMask);
        qv_disable(enableMask & ~m);
        break;
    }
    return enableMask;
}

namespace {

// The classes of m among 0x1, 0x2, 0x4, 0x10 and 0x80, or the whole word
// for -1 and 0xffff.
unsigned int classesOf(unsigned int word, unsigned int m)
{
    if (m == 0xffffffffu || m == ZTSTATS_ALL_CLASSES)
        return word;
    return word & m &
           (ZTSTATS_GEOMETRY | ZTSTATS_FILL | ZTSTATS_GFXPIPE | ZTSTATS_CPU | ZTSTATS_AUX);
}

} // namespace

// A query for the texture-load or calligraphic class alone gives 0 even when it is enabled,
// because classesOf lets those two bits through only for a whole-word query.
unsigned int ztStats::getClass(unsigned int m) const { return classesOf(enableMask, m); }

unsigned int ztStats::getOpen(unsigned int m) const { return classesOf(openMask, m); }

// Keeps the fill and pipe classes from being enabled together. Asked for both with neither
// enabled, it takes fill and drops pipe; with one of them already enabled, a request for the other
// is dropped. Without instruments the pipe class is refused in any case.
unsigned int ztStats::qv_enable(unsigned int m)
{
    // The instruments are asked for only when the pipe class is.
    bool instruments =
        (m & ZTSTATS_GFXPIPE) && (qvStatsGfxFeatures() & ZTGFX_INSTRUMENTS) != 0;
    if ((m & ZTSTATS_FILL) && (m & ZTSTATS_GFXPIPE) && instruments)
        m &= ~(unsigned int)ZTSTATS_GFXPIPE;
    if (!instruments || (enableMask & ZTSTATS_FILL))
        m &= ~(unsigned int)ZTSTATS_GFXPIPE;
    if ((m & ZTSTATS_FILL) && (enableMask & ZTSTATS_GFXPIPE))
        m &= ~(unsigned int)ZTSTATS_FILL;
    static const int kEnabled[] = {ZTSTATS_CLASS_GEOMETRY, ZTSTATS_CLASS_TEXLOAD,
                                   ZTSTATS_CLASS_GFXPIPE,  ZTSTATS_CLASS_FILL,
                                   ZTSTATS_CLASS_CPU,      ZTSTATS_CLASS_AUX};
    // The words are copied only after the conflicts are settled, so a refused class keeps its old
    // enabled word.
    for (int c : kEnabled)
        if (m & qvStatsClassBit[c])
            enabledMode[c] = classMode[c];
    enableMask |= m & 0xffff;
    return enableMask;
}

unsigned int ztStats::qv_disable(unsigned int m)
{
    static const int kReset[] = {ZTSTATS_CLASS_GEOMETRY, ZTSTATS_CLASS_GFXPIPE,
                                 ZTSTATS_CLASS_FILL, ZTSTATS_CLASS_CPU, ZTSTATS_CLASS_AUX};
    for (int c : kReset)
        if (m & qvStatsClassBit[c])
            enabledMode[c] = openMode[c] = 0;
    // Must be read before openMask is cut down below, since it tells which pointers to clear and
    // whether a fill pass has to end. Disabling an open class this way collects no hardware
    // figures and works out no derived values; qv_close does that.
    unsigned int closing = m & openMask;
    closeOpenPtrs(closing);
    // A disabled class is closed: a fill pass under way gives its state
    // back.
    if ((closing & ZTSTATS_FILL) && ztCurStats == this)
        qvEndFillStats();
    enableMask &= ~m;
    openMask &= ~m;
    // An object can be the one set aside or the current one. Losing its last open class takes it
    // out of whichever role it has, and a current one gives way to the object set aside, if there
    // is one.
    if (cpuHolder == this && openMask == 0)
        cpuHolder = NULL;
    if (ztCurStats == this && openMask == 0)
        nothingOpen();
    return enableMask;
}

/* ---------------- opening and closing ---------------- */

int ztStats::open(unsigned int m)
{
    // While a display list is being recorded the call is stored and nothing opens yet, hence the
    // 0. The list keeps this object's address, so the object must live as long as the list may be
    // played.
    if (ztCurDList != NULL) {
        ztCurDList->qv_cmd(DL_OPEN_GFXSTATS);
        ztCurDList->qv_appendPointer(this);
        ztCurDList->qv_appendI32((int)m);
        ztCurDList->qv_endCmd();
        return 0;
    }
    return qv_open(m);
}

int ztStats::close(unsigned int m)
{
    // No object is recorded here, because qv_close acts on whatever object is current when it
    // runs.
    if (ztCurDList != NULL) {
        ztCurDList->qv_recordI32(DL_CLOSE_GFXSTATS, (int)m);
        return 0;
    }
    return qv_close(m);
}

int ztStats::qv_open(unsigned int m)
{
    // The processor figures are collected for one object at a time.
    if (cpuHolder != NULL && cpuHolder != this)
        m &= ~(unsigned int)ZTSTATS_CPU;
    // Suppose A is open with just the processor class and B opens geometry, which B has enabled: A
    // moves to cpuHolder and B becomes current. If B asks for the processor class alone, or
    // another object is already set aside, this is false and the call is refused below.
    const bool asideNow = ztCurStats != NULL && ztCurStats != this &&
                          ztCurStats->openMask == ZTSTATS_CPU && cpuHolder == NULL &&
                          (m & enableMask & ~(unsigned int)ZTSTATS_CPU) != 0;
    if (ztCurStats != NULL && ztCurStats != this && !asideNow) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztOpenStats(ztStats*) for %p ignored\n\tAlready have a different opened "
                 "ztStats=%p mask=0x%x.",
                 (void *)this, (void *)ztCurStats, ztCurStats->openMask);
        return 0;
    }
    // The processor class stays with the object set aside, so the newcomer opens without it. The
    // test above already made sure that some other enabled class remains in m.
    if (asideNow) {
        cpuHolder = ztCurStats;
        m &= ~(unsigned int)ZTSTATS_CPU;
    }
    // Opening a class that is not enabled does nothing, and ztCurStats must not change for it.
    if ((m & enableMask) == 0)
        return 0;
    ztCurStats = this;
    // Classes already open are left out, so opening them again neither resets their mode words nor
    // restarts their hardware collection.
    unsigned int newly = m & enableMask & ~openMask;
    openMask |= newly;
    for (int c = 1; c < ZTSTATS_NUM_CLASSES; c++)
        if (newly & qvStatsClassBit[c])
            openMode[c] = classMode[c];
    // With no mode set, ztCurGeomStats is not aimed at this object even though the class counts as
    // open, and qv_close then skips the derived values if the pointer is NULL.
    if (newly & ZTSTATS_GEOMETRY) {
        unsigned int om = openMode[ZTSTATS_CLASS_GEOMETRY];
        if (om != 0)
            ztCurGeomStats = &geom;
        if (om & ZTSTATS_GEOM_TSTRIP_LENGTHS)
            ztCurTStripLengths = &geom.w[ZTSG_STRIP_HIST];
        if (om & ZTSTATS_GEOM_MODES) {
            ztCurStateStats = &stateCounters;
            ztCurDLStats = &geom;
        }
    }
    if (newly & ZTSTATS_TEXLOAD) {
        ztCurTexLoadStats = this;
        if (openMode[ZTSTATS_CLASS_TEXLOAD] & ZTSTATS_TEXLOAD_SIZES)
            ztCurTexLoadBySizeStats = this;
    }
    if (newly & ZTSTATS_CALLIG)
        ztCurCalligStats = this;
    // Hardware collection starts last, when the open mask and the mode words are already in place.
    for (int c : kHwClasses)
        if (newly & qvStatsClassBit[c])
            qvStartHWStats(qvStatsClassBit[c], openMode[c]);
    return (int)openMask;
}

// Works on the current object, whichever object the caller had in mind. With A set aside and B
// open for geometry, closing geometry makes A current again; closing the processor class closes A
// and leaves B open. The result is the current object's remaining open mask, or 0 when nothing is
// open.
int ztStats::qv_close(unsigned int m)
{
    // The CPU class of the object set aside closes under its own name.
    if ((m & ZTSTATS_CPU) && cpuHolder != NULL &&
        !(ztCurStats != NULL && (ztCurStats->openMask & ZTSTATS_CPU))) {
        closeHeld(ZTSTATS_CPU);
        m &= ~(unsigned int)ZTSTATS_CPU;
    }
    ztStats *s = ztCurStats;
    if (s == NULL)
        return 0;
    // Classes that are not open are ignored, so closing twice does no harm and returns the
    // unchanged mask.
    m &= s->openMask;
    if (m == 0)
        return (int)s->openMask;
    // Collection and derived values have to come before closeOpenPtrs: it clears these bits again
    // and sets ztCurGeomStats to NULL, which the geometry test below looks at.
    qvStatsHw.doHwCollect = m & (ZTSTATS_FILL | ZTSTATS_GFXPIPE | ZTSTATS_CPU);
    if (qvStatsHw.doHwCollect)
        s->qv_collectHWStats();
    // The fill pass ends with its class; one that outlived its class ends
    // here too, but not while the fill class stays open.
    if ((m & ZTSTATS_FILL) || (qvStatsHw.fillPass && !(s->openMask & ZTSTATS_FILL)))
        qvEndFillStats();
    if ((m & ZTSTATS_GEOMETRY) && ztCurGeomStats != NULL)
        s->qv_calcGeomDerived();
    // The rate is texels per time unit, times 1000: 6000 texels in a time of 2 give 3000000. A
    // time of 0 leaves the rate as it was and avoids the division.
    if ((m & ZTSTATS_TEXLOAD) && s->texLoads.w[ZTST_TIME] > 0.0f)
        s->texLoads.w[ZTST_RATE] = s->texLoads.w[ZTST_TEXELS] / s->texLoads.w[ZTST_TIME] * 1000.0f;
    for (int c = 1; c < ZTSTATS_NUM_CLASSES; c++)
        if (m & qvStatsClassBit[c])
            s->openMode[c] = 0;
    closeOpenPtrs(m);
    s->openMask &= ~m;
    // The test comes after the mask is cut down, so a partly closed object stays current and a
    // fully closed one makes way for the object set aside.
    if (s->openMask == 0)
        nothingOpen();
    return (int)s->openMask;
}

/* ---------------- hardware switches ---------------- */

void ztStats::enableHw(unsigned int m)
{
    // These switches are global and need no object; during recording the request goes into the
    // display list and the switches stay as they are.
    if (ztCurDList != NULL)
        ztCurDList->qv_recordI32(DL_ENABLE_STATSHW, (int)m);
    else
        qv_enableHw(m);
}

void ztStats::disableHw(unsigned int m)
{
    if (ztCurDList != NULL)
        ztCurDList->qv_recordI32(DL_DISABLE_STATSHW, (int)m);
    else
        qv_disableHw(m);
}

void ztStats::qv_enableHw(unsigned int m)
{
    if ((m & ZTSTATS_GFXPIPE) && (qvStatsGfxFeatures() & ZTGFX_INSTRUMENTS)) {
        qvStatsHw.pipe = 1;
        // The buffer is made on the first enable and kept when the pipe is disabled. If calloc
        // fails the pointer stays NULL and a later enable tries again.
        if (qvInstruments.buffer == NULL)
            qvInstruments.buffer =
                (unsigned int *)calloc(QV_INSTRUMENT_WORDS, sizeof(unsigned int));
    }
    if (m & ZTSTATS_FILL)
        qvStatsHw.fill = 1;
    // The CPU switch goes on where this machine gives processor figures,
    // whether or not an object is open yet.
    if ((m & ZTSTATS_CPU) && qvCPUFiguresAvailable()) {
        qvStatsHw.cpu = 1;
        if (qvStatsHw.numCPUs == 0)
            qvInitCPUInfo();
    }
}

void ztStats::qv_disableHw(unsigned int m)
{
    if (m & ZTSTATS_GFXPIPE) {
        qvStatsHw.pipe = 0;
        // Stops stamping into the open object's record at once; the pipe class itself stays open
        // until qv_close.
        ztCurGfxTStampBuf = NULL;
    }
    if (m & ZTSTATS_FILL)
        qvStatsHw.fill = 0;
    if (m & ZTSTATS_CPU)
        qvStatsHw.cpu = 0;
}

// Reports the switches of the asked classes only. They are separate from an object's enabled and
// open masks.
unsigned int ztStats::getHwEnable(unsigned int m)
{
    unsigned int r = 0;
    if ((m & ZTSTATS_CPU) && qvStatsHw.cpu)
        r |= ZTSTATS_CPU;
    if ((m & ZTSTATS_GFXPIPE) && qvStatsHw.pipe)
        r |= ZTSTATS_GFXPIPE;
    if ((m & ZTSTATS_FILL) && qvStatsHw.fill)
        r |= ZTSTATS_FILL;
    return r;
}

void ztStats::setHwAttr(int attr, float v)
{
    if (attr != ZTSTATS_HW_DC_BITS) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStatsHwAttr - unknown attr 0x%x", attr);
        return;
    }
    // Too large a request is cut down with a warning and still carried out. NaN fails this
    // comparison and is caught by the negated test below.
    if (v > ZTSTATS_MAX_DC_BITS) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztStatsHwAttr - request of %f bits for depth complexity fill too large - must "
                 "<= %d.",
                 v, ZTSTATS_MAX_DC_BITS);
        v = ZTSTATS_MAX_DC_BITS;
    }
    // A negative or NaN request asks for no bits.
    if (!(v >= 0.0f))
        v = 0.0f;
    int stencil = 0;
    // A failed query counts as no stencil bits, which leads to 0 bits and an empty mask.
    if (ztQuerySys(ZTQSYS_STENCIL_BITS, &stencil) <= 0 || stencil < 0)
        stencil = 0;
    if ((float)stencil < v)
        v = (float)stencil;
    // Fractions are cut off: 2.7 gives 2 bits and the mask (1 << 2) - 1 = 3. The limits above keep
    // the shift count between 0 and ZTSTATS_MAX_DC_BITS.
    qvStatsHw.dcBits = (int)v;
    qvStatsHw.stenMask = (1u << qvStatsHw.dcBits) - 1;
}

float ztStats::getHwAttr(int attr)
{
    if (attr != ZTSTATS_HW_DC_BITS) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetStatsHwAttr - unknown attr 0x%x", attr);
        return 0.0f;
    }
    return (float)qvStatsHw.dcBits;
}

/* ---------------- block operations ---------------- */

namespace {

enum BlockOp { OP_CLEAR, OP_ACCUMULATE, OP_AVERAGE, OP_COPY };

// The blocks a mask designates.
enum {
    B_GEOM = 0x1, B_TEXLOAD = 0x2, B_PIPE = 0x4, B_AUX = 0x8, B_CALLIG = 0x10,
    B_CPU = 0x20, B_FILL = 0x40, B_PIPE_COMMON = 0x80,
    // The CPU block with its system-information buffers or record, only
    // where the object has CPU statistics.
    B_CPU_GUARDED = 0x100
};

// Turns a class mask into block bits, which have a numbering of their own. The exact masks are
// handled first: processor alone gets only its guarded block, 0xffff gets the unguarded one, and
// 0xffef, which is 0xffff without 0x10, gets no processor block. Any other nonzero mask also
// brings the common pipe word, so geometry alone gives 0x80 | 0x1 = 0x81.
unsigned int blocksOf(unsigned int m)
{
    m &= 0xffff;
    const unsigned int all =
        B_GEOM | B_TEXLOAD | B_PIPE | B_PIPE_COMMON | B_AUX | B_CALLIG | B_FILL;
    switch (m) {
    case 0: return 0;
    case ZTSTATS_CPU: return B_CPU_GUARDED;
    case 0xffff: return all | B_CPU;
    case 0xffef: return all;
    default: break;
    }
    unsigned int b = B_PIPE_COMMON;
    if (m & ZTSTATS_GEOMETRY) b |= B_GEOM;
    if (m & ZTSTATS_TEXLOAD) b |= B_TEXLOAD;
    if (m & ZTSTATS_GFXPIPE) b |= B_PIPE;
    if (m & ZTSTATS_AUX) b |= B_AUX;
    if (m & ZTSTATS_CALLIG) b |= B_CALLIG;
    if (m & ZTSTATS_CPU) b |= B_CPU_GUARDED;
    if (m & ZTSTATS_FILL) b |= B_FILL;
    return b;
}

// One run of words: cleared, added, scaled or copied.
void words(int op, float *dst, const float *src, int n, float scale)
{
    // AVERAGE overwrites dst with the scaled source and adds nothing to it. CLEAR ignores src, and
    // COPY uses memmove, which allows overlapping runs.
    switch (op) {
    case OP_CLEAR: memset(dst, 0, n * sizeof(float)); break;
    case OP_ACCUMULATE: for (int i = 0; i < n; i++) dst[i] += src[i]; break;
    case OP_AVERAGE: for (int i = 0; i < n; i++) dst[i] = src[i] * scale; break;
    default: memmove(dst, src, n * sizeof(float)); break;
    }
}

// The pipe percentages from the bottleneck times and the total.
void pipePercentages(ztStatsValGfxPipe *p)
{
    // A host time of 5 in a total of 20 gives 25 percent. An empty total gives 0 for all three and
    // avoids the division.
    float total = p->w[ZTSP_TOTAL];
    for (int i = 0; i < 3; i++)
        p->w[ZTSP_HOST_PCT + i] = total > 0.0f ? 100.0f * p->w[ZTSP_HOST + i] / total : 0.0f;
}

// Accumulated minimum: a negative value means none was recorded.
float minOf(float dst, float src)
{
    // With -1 as the empty mark, -1 and 64 give 64, 32 and 64 give 32, and two empty values stay
    // empty.
    if (src < 0.0f)
        return dst;
    if (dst < 0.0f)
        return src;
    return src < dst ? src : dst;
}

void copyBuffer(void **dst, const void *src, int bytes, void *arena)
{
    if (src == NULL || bytes <= 0)
        return;
    // A buffer that dst already has is reused without a look at its size, so it must hold at least
    // the given number of bytes. A missing source or an empty length leaves dst alone.
    if (*dst == NULL)
        *dst = ztMemory::malloc((unsigned int)bytes, arena);
    if (*dst != NULL)
        memcpy(*dst, src, bytes);
}

// Copies a valid system-information record's buffers into dst's.
void copySysInfo(_ztCPUSysInfo *dst, const _ztCPUSysInfo *src, void *arena)
{
    // A source without a valid record leaves the destination's record as it is, buffers included.
    if (!src->valid)
        return;
    int n = src->bufSize;
    copyBuffer(&dst->sysStart, src->sysStart, n, arena);
    copyBuffer(&dst->sysEnd, src->sysEnd, n, arena);
    for (int i = 0; i < ZTSU_MAX_CPUS; i++) {
        copyBuffer(&dst->cpuStart[i], src->cpuStart[i], n, arena);
        copyBuffer(&dst->cpuEnd[i], src->cpuEnd[i], n, arena);
    }
    dst->bufSize = n;
    dst->valid = 1;
}

} // namespace

void ztStats::qv_clearCPU()
{
    memset(&cpu, 0, sizeof cpu);
    // The buffers are zeroed but kept, so a later collection finds them in place. The two system
    // buffers come first in the table, then a start and end pair for each processor: 2 and 3 for
    // processor 0, 4 and 5 for processor 1.
    int n = sysInfo.bufSize;
    if (n <= 0)
        return;
    void *bufs[2 + 2 * ZTSU_MAX_CPUS] = {sysInfo.sysStart, sysInfo.sysEnd};
    for (int i = 0; i < ZTSU_MAX_CPUS; i++) {
        bufs[2 + 2 * i] = sysInfo.cpuStart[i];
        bufs[3 + 2 * i] = sysInfo.cpuEnd[i];
    }
    for (void *b : bufs)
        if (b != NULL)
            memset(b, 0, n);
}

// Does one operation on each block that the mask selects, with this object as destination. A NULL
// src, as clear passes it, makes the object its own source. The scale matters only for averaging.
void ztStats::qv_blocks(unsigned int m, int op, const ztStats *src, float scale)
{
    unsigned int b = blocksOf(m);
    const ztStats *s = src != NULL ? src : this;
    if (b & B_GEOM) {
        words(op, geom.w, s->geom.w, ZTSG_WORDS, scale);
        words(op, gstateCounts, s->gstateCounts, 2, scale);
        words(op, modeChange.w, s->modeChange.w, ZTSM_WORDS, scale);
        words(op, modeCall.w, s->modeCall.w, ZTSM_WORDS, scale);
        words(op, state.w, s->state.w, ZTSS_WORDS, scale);
        words(op, xform.w, s->xform.w, ZTSX_WORDS, scale);
    }
    if (b & B_TEXLOAD) {
        float *d = texLoads.w;
        const float *f = s->texLoads.w;
        float kept[6];
        // The three minima and the three maxima lie next to each other and are saved first,
        // because the run below treats them like counts and would add them up.
        for (int i = 0; i < 6; i++)
            kept[i] = d[ZTST_MIN_TEXELS + i];
        words(op, (float *)&texLoads, (const float *)&s->texLoads,
              (int)(sizeof texLoads / sizeof(float)), scale);
        switch (op) {
        case OP_CLEAR:
            d[ZTST_MIN_TEXELS] = d[ZTST_MIN_WIDTH] = d[ZTST_MIN_HEIGHT] = -1.0f;
            break;
        case OP_ACCUMULATE:
            // With minima -1 and 64 the plain sum was 63 and is replaced by 64; with maxima 128
            // and 256 the 384 becomes 256.
            for (int i = 0; i < 3; i++) {
                d[ZTST_MIN_TEXELS + i] = minOf(kept[i], f[ZTST_MIN_TEXELS + i]);
                float a = kept[3 + i], c = f[ZTST_MAX_TEXELS + i];
                d[ZTST_MAX_TEXELS + i] = a > c ? a : c;
            }
            break;
        case OP_AVERAGE:
            // Extremes are no totals, so they are taken from the source unscaled.
            for (int i = 0; i < 6; i++)
                d[ZTST_MIN_TEXELS + i] = f[ZTST_MIN_TEXELS + i];
            break;
        default:
            break;
        }
    }
    if (b & B_PIPE) {
        // Clearing and copying can treat every pipe word alike. Adding and averaging work on four
        // words from ZTSP_HOST on, and the percentages are worked out again from the times, since
        // percentages of different totals cannot be added.
        if (op == OP_CLEAR || op == OP_COPY) {
            // The whole block but the common word, which goes below.
            words(op, gfxPipe.w, s->gfxPipe.w, ZTSP_FRAME_TIME, scale);
            words(op, gfxPipe.w + ZTSP_BEGIN_TO_LAST, s->gfxPipe.w + ZTSP_BEGIN_TO_LAST,
                  ZTSP_WORDS - ZTSP_BEGIN_TO_LAST, scale);
        } else {
            words(op, gfxPipe.w + ZTSP_HOST, s->gfxPipe.w + ZTSP_HOST, 4, scale);
            if (op == OP_AVERAGE || (classMode[ZTSTATS_CLASS_GFXPIPE] & ZTSTATS_GFXPIPE_PERCENT))
                pipePercentages(&gfxPipe);
        }
    }
    // The common word is left out of the pipe runs above, so it is handled exactly once even when
    // a mask brings both bits.
    if (b & B_PIPE_COMMON)
        words(op, &gfxPipe.w[ZTSP_FRAME_TIME], &s->gfxPipe.w[ZTSP_FRAME_TIME], 1, scale);
    if (b & B_AUX)
        words(op, aux.w, s->aux.w, 1, scale);
    if (b & B_CALLIG)
        words(op, callig.w, s->callig.w, ZTSC_WORDS, scale);
    if (b & B_FILL)
        words(op, fill.w, s->fill.w, ZTSF_WORDS, scale);
    if (b & B_CPU) {
        // Every mask's CPU block (0xffff): the block whatever the object;
        // copies take the record where this object has CPU statistics.
        words(op, cpu.w, s->cpu.w, ZTSU_WORDS, scale);
        if (op == OP_COPY && cpuAvailable)
            copySysInfo(&sysInfo, &s->sysInfo, getArena());
    }
    if (b & B_CPU_GUARDED) {
        // Tells a processor-only mask from a mixed one. When copying, the first takes the words
        // for any object and the second only where this object has processor statistics; the
        // buffers need them in both cases.
        bool only = (m & 0xffff) == ZTSTATS_CPU;
        switch (op) {
        case OP_CLEAR:
            if (cpuAvailable)
                qv_clearCPU();
            break;
        case OP_COPY:
            if (only || cpuAvailable)
                words(op, cpu.w, s->cpu.w, ZTSU_WORDS, scale);
            if (cpuAvailable)
                copySysInfo(&sysInfo, &s->sysInfo, getArena());
            break;
        default:
            // Adding and averaging touch only the words; the raw buffers keep their contents.
            words(op, cpu.w, s->cpu.w, ZTSU_WORDS, scale);
            break;
        }
    }
}

void ztStats::clear(unsigned int m) { qv_blocks(m, OP_CLEAR, NULL, 0.0f); }

void ztStats::accumulate(const ztStats *src, unsigned int m)
{
    if (src == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::accumulate() - NULL src stats pointer");
        return;
    }
    qv_blocks(m, OP_ACCUMULATE, src, 0.0f);
}

// Takes src as the sum of n frames and writes the mean here: 4 frames give a scale of 0.25. Counts
// of 0 or less are refused before the division.
void ztStats::average(const ztStats *src, unsigned int m, int n)
{
    if (src == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::average() - NULL src stats pointer");
        return;
    }
    if (n <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::average() - bad number of frames %d.", n);
        return;
    }
    qv_blocks(m, OP_AVERAGE, src, 1.0f / (float)n);
}

int ztStats::qv_copy(const ztStats *src, unsigned int m)
{
    if (src == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::copy() - NULL src stats pointer");
        return 0;
    }
    // Copying an object to itself counts as done and touches nothing.
    if (src != this)
        qv_blocks(m, OP_COPY, src, 0.0f);
    return 1;
}

void ztStats::reset()
{
    // Closing comes before clearing, because qv_close stores collected and derived figures in the
    // blocks and would fill them again. An object set aside must be closed through closeHeld,
    // since qv_close acts on the current one. Enabled classes and requested modes survive a reset.
    if (cpuHolder == this)
        closeHeld(openMask);
    if (ztCurStats == this && openMask != 0)
        qv_close(openMask);
    memset(openMode, 0, sizeof openMode);
    openMask = 0;
    clear(ZTSTATS_ALL_CLASSES);
}

void ztStats::qv_copyModes(const ztStats *src)
{
    if (src == NULL || src == this)
        return;
    // With equal masks only the differing words are taken over. Otherwise each enabled word is
    // rebuilt and set to 0 where src does not have the class enabled. The open mask and the open
    // words stay as they are in both cases.
    if (enableMask == src->enableMask) {
        for (int c = 0; c < ZTSTATS_NUM_CLASSES; c++)
            if (classMode[c] != src->classMode[c])
                classMode[c] = enabledMode[c] = src->classMode[c];
        return;
    }
    for (int c = 0; c < ZTSTATS_NUM_CLASSES; c++) {
        classMode[c] = src->classMode[c];
        enabledMode[c] = (src->enableMask & qvStatsClassBit[c]) ? classMode[c] : 0;
    }
    enableMask = src->enableMask;
}

int ztStats::copy(const ztMemory *src)
{
    int r = parentCopy(src, 1);
    if (r != 2)
        return r;
    // Copies the figures only; the mode words and the enable mask go across through qv_copyModes.
    qv_copy(static_cast<const ztStats *>(src), ZTSTATS_ALL_CLASSES);
    return 1;
}

int ztStats::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    // Objects are ordered by address, so two separate ones do not compare equal even with the same
    // figures. The integers are used because < on unrelated pointers has no specified result.
    uintptr_t a = (uintptr_t)this, b = (uintptr_t)other;
    return a < b ? -1 : (a > b ? 1 : 0);
}

/* ---------------- mode words ---------------- */

namespace {

// The result is the number of words written: 0 for a bad index, otherwise 1 or
// ZTSTATS_NUM_CLASSES. message must hold one %d for the index.
int modeWords(const unsigned int *words, int c, unsigned int *dst, const char *message)
{
    if (!validClass(c)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, message, c);
        return 0;
    }
    if (c == ZTSTATS_CLASSES) {
        memcpy(dst, words, ZTSTATS_NUM_CLASSES * sizeof(unsigned int));
        return ZTSTATS_NUM_CLASSES;
    }
    // A single word goes to dst[c] and not to dst[0], so dst needs room for at least c + 1 words
    // even when one is asked for.
    dst[c] = words[c];
    return 1;
}

} // namespace

int ztStats::qv_getMode(int c, unsigned int *dst) const
{
    return modeWords(classMode, c, dst, "ztStats::qv_getMode() - bad mode %d.");
}

int ztStats::qv_getOMode(int c, unsigned int *dst) const
{
    return modeWords(openMode, c, dst, "ztStats::qv_getOMode() - bad mode %d.");
}

int ztStats::qv_getEMode(int c, unsigned int *dst) const
{
    return modeWords(enabledMode, c, dst, "_ztGetStatsEMode(ztStats*) - bad mode %d.");
}

unsigned int ztStats::qv_getClassEnableMask(int c)
{
    // A bad index gives an empty mask without a warning, unlike the mode getters above.
    return validClass(c) ? qvStatsClassBit[c] : 0;
}
