// Calligraphic light-point boards and channels: the board table, board
// set-up, partitions, swaps and waits, the channel object, gamma and slew
// tables, statistics, the current channel, printing and comparing.
#include <ztCalligraphic.h>
#include <ztDispList.h>
#include <ztNotify.h>

#include "display/display.h"
#include "display/lpb.h"
#include "runtime/capi.h"
#include "runtime/classes.h"
#include "state/hooks.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

// Set once by init(). The constructor calls init() as well, so an object can be made before
// anything else has set up the class.
ztType *ztCalligraphic::classType = NULL;

// NULL until the first initBoard makes the table. closeBoard resets a board's record but keeps the
// table, so a non-NULL _LPB tells that a set-up was once tried, not that a board is usable.
_ztLPBBoard *_LPB = NULL;
// Bit n stands for channel n, as in ChannelEnabled: channel 3 has mask 8.
const uint32_t ___ChannelMask[ZTCALLIG_MAX_CHANNELS] = {1, 2, 4, 8, 16, 32, 64, 128};
// The current channel is not owned here; the destructor clears the pointer when the selected
// object goes away.
ztCalligraphic *ztCurCalligraphic = NULL;
int _backDoorCalligraphicState = 0;

// getInfo expects a read from the device to fill exactly one LPB_info, so a changed field or added
// padding has to stop the build.
static_assert(sizeof(_ztLPBChannelInfo) == 10, "a channel entry is 10 bytes");
static_assert(sizeof(LPB_info) == 124, "the board information record is 124 bytes");

namespace {

constexpr int lastBoard = ZTCALLIG_MAX_BOARDS - 1;
constexpr size_t boardMemory = ZTCALLIG_BOARD_MEMORY;
constexpr size_t boardHeader = ZTCALLIG_BOARD_HEADER;

// Board numbers outside 0-9 are refused with this message; Debug
// severity unless the operation says otherwise.
bool boardInRange(int board, const char *op, int severity = ZT_NFY_DEBUG)
{
    if (board >= 0 && board <= lastBoard)
        return true;
    ztNotify(severity, ZT_NFY_USAGE, "ztCalligraphic::%s(%d) Pipe should be between 0 and %d", op,
             board, lastBoard);
    return false;
}

void emptyPartitions(_ztLPBBoard *b)
{
    memset(b->part, 0, sizeof b->part);
}

// The table of ten boards, made on the first board set-up.
bool makeTable()
{
    if (_LPB)
        return true;
    _ztLPBBoard *t = (_ztLPBBoard *)::calloc(ZTCALLIG_MAX_BOARDS, sizeof(_ztLPBBoard));
    if (t == NULL)
        return false;
    for (int i = 0; i < ZTCALLIG_MAX_BOARDS; i++) {
        // calloc leaves 0, which is a valid descriptor, so an unopened board has to be marked with
        // -1.
        t[i].fd = -1;
        t[i].slotCounter = 2;
    }
    _LPB = t;
    return true;
}

// Gives back a board's memory and device; the board is no longer
// initialised. False after the warning when the mapping stays.
bool releaseBoard(int board, _ztLPBBoard *b)
{
    const _ztLPBDevice &dev = qvLPBDevice();
    // The memory must go back the way initBoard got it: from calloc for a debug board, from mmap
    // for a device.
    if (qvLPBDebug(b)) {
        ::free(b->memory);
    } else {
        // A failed unmap returns before anything is changed, so the board stays initialised and
        // can be closed again. A failed close only warns, since the memory is already unmapped by
        // then.
        if (dev.munmap(b->memory, boardMemory) != 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztCalligraphic::closeBoard(%d) Cannot UNmap driver",
                     board);
            return false;
        }
        if (dev.close(b->fd) != 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                     "ztCalligraphic::closeBoard(%d) error while closing the driver", board);
    }
    b->fd = -1;
    b->inited = 0;
    b->memory = NULL;
    b->slotCounter = 2;
    b->channelMask = 0;
    b->countedMask = 0;
    emptyPartitions(b);
    return true;
}

// The information a board without a device answers.
void debugInfo(int board, LPB_info *in)
{
    // Fields not named here stay as they are and the enable flag is or-ed in, so a raster defocus
    // stored by setRasterDefocus survives repeated getInfo calls.
    in->pipe = board;
    in->nb_rms = 0;
    in->nbChannels = ZTCALLIG_MAX_CHANNELS;
    in->max_lpoints = 8000;
    in->memSize = (int32_t)boardMemory;
    in->ChannelEnabled = 255;
    for (int c = 0; c < ZTCALLIG_MAX_CHANNELS; c++)
        in->channel[c].flags |= ZTLPB_ENABLE;
}

// The record of an initialised channel's board, else NULL.
_ztLPBBoard *channelBoard(int board, int channel)
{
    // Only the table and the two numbers are tested, not whether the board is initialised, so
    // matrices and statistics can still be reached after closeBoard.
    if (_LPB == NULL || board < 0 || board > lastBoard || channel < 0 ||
        channel >= ZTCALLIG_MAX_CHANNELS)
        return NULL;
    return &_LPB[board];
}

int defocusByte(float d)
{
    // Maps 0 to 1 onto 0 to 255 and cuts the fraction: 0.5 gives 127.5 and so 127. The negated
    // test also sends NaN to 0, which a plain v <= 0 would let through to the integer conversion.
    float v = d * 255.0f;
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : (int)v;
}

// ---- tables ----

// Gamma entries are 16-bit fractions of 65535.
uint32_t gammaWord(float v)
{
    // Negative values and NaN give 0. The fraction is cut, so 0.5 becomes 32767.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 65535;
    return (uint32_t)(v * 65535.0f);
}

// Slew entries are bytes of a = value / 40: exact up to 127, in steps of 2
// up to 255 and of 4 up to 511, 255 beyond.
uint8_t slewByte(float v)
{
    float q = v / 40.0f;
    if (!(q >= 1.0f))
        return 0;
    // Tested before the conversion, because a huge float does not fit an int.
    if (q >= 512.0f)
        return 255;
    int a = (int)q;
    if (a <= 127)
        return (uint8_t)a;
    // The two top bits choose the step and the low six hold the position. A value of 8000 gives a
    // = 200, halved to 100, whose low six bits are 36, so the byte is 0x80 | 36 = 164. A value of
    // 16000 gives a = 400, quartered to 100 and stored as 0xc0 | 36 = 228.
    if (a <= 255)
        return (uint8_t)(0x80 | ((a >> 1) & 0x3f));
    if (a <= 511)
        return (uint8_t)(0xc0 | ((a >> 2) & 0x3f));
    return 255;
}

// The smallest value each byte stands for, so that a value read back and
// written again gives the same byte.
float slewValue(uint8_t b)
{
    // Undoes slewByte: 164 is 128 + 2 * 36 = 200, which is 8000. Byte 255 gives 256 + 4 * 63 =
    // 508, or 20320, however large the value that was written.
    int a;
    if (b < 0x80)
        a = b;
    else if (b < 0xc0)
        a = 128 + 2 * (b & 0x3f);
    else
        a = 256 + 4 * (b & 0x3f);
    return (float)a * 40.0f;
}

// The texts and limits in which the four table calls differ, so that tableCheck, tableCall and
// tableTransfer can serve them all. access and closeAccess are format strings that take one %s,
// the system's error text.
struct TableMsgs {
    const char *op;        // "downLoadSlewTable"
    const char *noBoard;   // without the board table
    const char *enumName;  // "ztCalligSlewTableEnum"
    int lastTable;
    bool slew;             // a slew table, else a gamma table
    const char *access;    // table access refused
    const char *closeAccess;
};

const TableMsgs downGamma = {
    "downLoadGammaTable", "ztCalligraphic::downLoadGammaTable() - board not initialized",
    "ztCalligGammaTableEnum", 2, false,
    "ztCalligraphic::setGammatable() - cannot access to the tables\n   system says - %s",
    "ztCalligraphic::setGammatable() - cannot close access to the tables\n   system says - %s"};
const TableMsgs upGamma = {
    "upLoadGammaTable", "ztCalligraphic::upLoadGammaTable() - board not initialized",
    "ztCalligGammaTableEnum", 2, false,
    "ztCalligraphic::getGammaTable() - cannot access to the tables\n   system says - %s",
    "ztCalligraphic::getGammaTable() - cannot close access to the tables\n   system says - %s"};
const TableMsgs downSlew = {
    "downLoadSlewTable", "ztCalligraphic::downLoadSlewTable() - Board not initialized",
    "ztCalligSlewTableEnum", 7, true,
    "ztCalligraphic::setSlewTable() - cannot dowload the slew table\n\tsystem says - %s",
    "ztCalligraphic::setSlewTable() - cannot close the slew table\n\tsystem says - %s"};
const TableMsgs upSlew = {
    "upLoadSlewTable", "ztCalligraphic::upLoadSlewTable() - board not initialized",
    "ztCalligSlewTableEnum", 7, true,
    "ztCalligraphic::getSlewTable() - cannot dowload the slew table\n\tsystem says - %s",
    "ztCalligraphic::getSlewTable() - cannot close the slew table\n\tsystem says - %s"};

// One table transfer through a VME window: `rw` reads or writes the
// mapped words. Answers 1, or 0 after the warning.
template <typename RW>
int tableTransfer(int board, _ztLPBBoard *b, uint64_t address, size_t length,
                  const TableMsgs &m, RW rw)
{
    qvVMEWindow w;
    if (!qvVMEMap(board, address, length, &w))
        return 0;
    // Table access is on only around rw, and each way out after the mapping goes through
    // qvVMEUnmap. The warning comes before the unmap because that call could change errno.
    if (!qvLPBTableAccess(b, 1)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, m.access, strerror(errno));
        qvVMEUnmap(&w);
        return 0;
    }
    // volatile keeps the compiler from merging or dropping accesses, so each word is really read
    // from or written to the mapped window.
    rw((volatile uint32_t *)w.at);
    if (!qvLPBTableAccess(b, 0)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, m.closeAccess, strerror(errno));
        qvVMEUnmap(&w);
        return 0;
    }
    return qvVMEUnmap(&w) ? 1 : 0;
}

} // namespace

void ztCalligraphic::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_CALLIGRAPHIC);
}

QV_CLASS_INIT(QV_CLASS_CALLIGRAPHIC, ztCalligraphic::init)

ztCalligraphic::ztCalligraphic()
    : stress(0.0f), board(-1), channel(-1), win{8.0f, 8.0f, 65520.0f, 65520.0f}, xySwap(0),
      footprint(4.0f), multisample(1), drawTime(300.0f), filter{1, 1}, defocus(0.0f),
      rasterDefocus(0.0f), exposureRatio(40.0f)
{
    init();
    setType(classType);
}

ztCalligraphic::~ztCalligraphic()
{
    if (ztCurCalligraphic == this)
        ztCurCalligraphic = NULL;
}

/* ---------------- boards ---------------- */

int ztCalligraphic::initBoard(int bd)
{
    if (!boardInRange(bd, "initBoard"))
        return 0;
    if (!makeTable()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztCalligraphic::initBoard: Not enough memory");
        return 0;
    }
    _ztLPBBoard *b = &_LPB[bd];
    if (b->inited) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCalligraphic::initBoard(%d) is already initialized",
                 bd);
        return 1;
    }
    const _ztLPBDevice &dev = qvLPBDevice();
    memset(&b->info, 0, sizeof b->info);
    // Any value of the variable, even an empty one, selects debug mode, in which the board is
    // plain memory and no device is opened.
    if (getenv("ZT_LPOINT_BOARD") != NULL) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_RESOURCE, "ztCalligraphic::initBoard(%d) DEBUG MODE ON", bd);
        snprintf(b->deviceName, sizeof b->deviceName, "DEBUG %d", bd);
        b->fd = -1;
        b->memory = (char *)::calloc(1, boardMemory);
        if (b->memory == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztCalligraphic::initBoard: Not enough memory");
            return 0;
        }
    } else {
        snprintf(b->deviceName, sizeof b->deviceName, "/dev/lpb%d", bd);
        int fd = dev.open(b->deviceName, O_RDWR);
        if (fd < 0) {
            ztNotify(ZT_NFY_INFO, ZT_NFY_RESOURCE, "ztCalligraphic::initBoard(%d) Cannot open %s",
                     bd, b->deviceName);
            return 0;
        }
        void *m = dev.mmap(NULL, boardMemory, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED || m == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztCalligraphic::initBoard(%d) Cannot mmap() driver",
                     bd);
            dev.close(fd);
            return 0;
        }
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "ztCalligraphic::initBoard(%d) mmap successfull %p",
                 bd, m);
        // The descriptor and memory enter the record only after both open and mmap have worked, so
        // a failed set-up leaves nothing there to release.
        b->fd = fd;
        b->memory = (char *)m;
        for (int i = 0; i < 2; i++) {
            uint32_t none = 0;
            dev.ioctl(fd, QV_LPB_SWAP, &none);
        }
    }
    // Must come before getInfo and partition, which refuse a board that is not initialised.
    // getInfo's answer is not tested: if the record is still all zeros, no channel of a device
    // counts as enabled and the set-up is undone below.
    b->inited = 1;
    getInfo(bd);
    ztNotify(ZT_NFY_INFO, ZT_NFY_RESOURCE, "ztCalligraphic::initBoard(%d) successul", bd);

    const LPB_info &in = b->info;
    int enabled = 0;
    bool on[ZTCALLIG_MAX_CHANNELS] = {};
    for (int c = 0; c < ZTCALLIG_MAX_CHANNELS; c++) {
        on[c] = qvLPBDebug(b) || (c < in.nbChannels && (in.channel[c].flags & ZTLPB_ENABLE));
        enabled += on[c];
    }
    if (enabled == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztCalligraphic::initBoard -> found no enabled channel !\n");
        releaseBoard(bd, b);
        return 0;
    }
    // Sizes from the device's memory size, bounded by the mapping.
    int64_t mem = in.memSize < (int64_t)boardMemory ? in.memSize : (int64_t)boardMemory;
    // The enabled channels get equal shares of what the header leaves. A memory size no larger
    // than the header gives a share of 0 instead of a negative one.
    int64_t share = mem > (int64_t)boardHeader ? (mem - (int64_t)boardHeader) / enabled : 0;
    unsigned int sizes[ZTCALLIG_MAX_CHANNELS];
    for (int c = 0; c < ZTCALLIG_MAX_CHANNELS; c++)
        sizes[c] = on[c] ? (unsigned int)share : 0;
    partition(bd, sizes, (unsigned int)in.nbChannels);

    b->vmePending = 0;
    b->visiPending = 1;
    memset(b->counters, 0, sizeof b->counters);
    b->countedMask = 0;
    return 1;
}

int ztCalligraphic::partition(int bd, unsigned int *sizes, unsigned int count)
{
    // Divides the board memory among the channels. The checks come before the record is touched,
    // so a call they refuse leaves the old layout; one that passes also puts each write position
    // back to the start of its partition. sizes may be NULL only with a count of 0, which empties
    // all partitions.
    if (!boardInRange(bd, "partition", ZT_NFY_WARN))
        return 0;
    _ztLPBBoard *b = qvLPBInited(bd);
    if (b == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztCalligraphic::partition(%d) Board is not initialized",
                 bd);
        return 0;
    }
    if (count > (unsigned int)b->info.nbChannels) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztCalligraphic::partition(%d) board have a maximum of %d channels", bd,
                 b->info.nbChannels);
        return 0;
    }
    if (sizes == NULL && count > 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCalligraphic::partition(%d) NULL sizes", bd);
        return 0;
    }
    // The sum is 64-bit so that large sizes cannot wrap: two of 0x80000000 would add up to 0 in 32
    // bits and pass the limit. It uses the sizes before rounding, which can only shrink them.
    uint64_t total = boardHeader;
    for (unsigned int c = 0; c < count; c++)
        total += sizes[c];
    if (total > boardMemory) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztCalligraphic::partition(%d) Cannot allocate more than %d total bytes, including "
                 "%d bytes of partition",
                 bd, (int)boardMemory, (int)boardHeader);
        return 0;
    }
    // In channel order after the header, each a multiple of 8 bytes; the
    // channels past `count` get empty partitions.
    char *pos = b->memory + boardHeader;
    int64_t offsets[ZTCALLIG_MAX_CHANNELS];
    for (int c = 0; c < ZTCALLIG_MAX_CHANNELS; c++) {
        // Clearing the low three bits rounds down, so 1005 becomes 1000 and the next partition
        // starts on a multiple of 8 from the header's end.
        size_t size = (unsigned int)c < count ? (sizes[c] & ~7u) : 0;
        b->part[c].start = b->part[c].write = pos;
        b->part[c].end = pos + size;
        offsets[c] = pos - b->memory;
        pos += size;
    }
    // The driver is given byte offsets from the start of the mapping, one for each channel slot,
    // not addresses of this process. A debug board has no driver to tell.
    if (!qvLPBDebug(b) && qvLPBDevice().ioctl(b->fd, QV_LPB_PARTITION, offsets) == -1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztCalligraphic::partition() ioctl error%s",
                 strerror(errno));
        return 0;
    }
    return 1;
}

int ztCalligraphic::closeBoard(int bd)
{
    if (!boardInRange(bd, "closeBoard"))
        return 0;
    _ztLPBBoard *b = qvLPBInited(bd);
    if (b == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "ztCalligraphic::closeBoard(%d) Board is not initialized !",
                 bd);
        return 0;
    }
    return releaseBoard(bd, b) ? 1 : 0;
}

int ztCalligraphic::queryBoard(int bd)
{
    if (!boardInRange(bd, "queryBoard"))
        return 0;
    // A board in use answers from its record and is left alone. Any other is set up, read and
    // closed again, so that asking leaves it as it was found. An answer of 0 can mean no board as
    // well as no enabled channel.
    if (_ztLPBBoard *b = qvLPBInited(bd))
        return b->info.ChannelEnabled;
    // The trial set-up would report at Info and Debug level, so the level is lowered to warnings
    // for its duration, and put back only if it was changed.
    int level = ztGetNotifyLevel();
    if (level > ZT_NFY_WARN)
        ztNotifyLevel(ZT_NFY_WARN);
    int mask = 0;
    int ok = initBoard(bd);
    if (_LPB)
        mask = _LPB[bd].info.ChannelEnabled;
    if (ok)
        closeBoard(bd);
    if (level > ZT_NFY_WARN)
        ztNotifyLevel(level);
    return ok ? mask : 0;
}

int ztCalligraphic::isBoardInited(int bd)
{
    if (!boardInRange(bd, "isBoardInit"))
        return 0;
    return _LPB ? _LPB[bd].inited : 0;
}

LPB_info *ztCalligraphic::getInfo(int bd)
{
    if (!boardInRange(bd, "getInfo", ZT_NFY_WARN))
        return NULL;
    _ztLPBBoard *b = qvLPBInited(bd);
    if (b == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "ztCalligraphic::getInfo(%d) Board is not initialized",
                 bd);
        return NULL;
    }
    // A device board is read anew on each call. The pointer returned leads into the board table:
    // the caller must not free it, and a later getInfo or swapVME writes over its contents.
    if (qvLPBDebug(b)) {
        debugInfo(bd, &b->info);
    } else if (!qvLPBReadInfo(b)) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_INTERNAL,
                 "ztCalligraphic::getInfo(%d) read returned size != LPB_info", bd);
        return NULL;
    }
    return &b->info;
}

int ztCalligraphic::getDeviceId(int bd)
{
    if (!boardInRange(bd, "getDeviceId", ZT_NFY_WARN))
        return 0;
    _ztLPBBoard *b = qvLPBInited(bd);
    if (b == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
                 "ztCalligraphic::getDeviceId(%d) Board is not initialized", bd);
        return 0;
    }
    // A debug board answers -1, the fd that initBoard gave it, while the refusals above answer 0.
    return b->fd;
}

int ztCalligraphic::getBoardMemSize(int bd)
{
    if (_LPB == NULL)
        return 0;
    LPB_info *in = getInfo(bd);
    return in ? in->memSize : 0;
}

namespace {

// waitForVME and waitForVISI.
int waitFor(int bd, const char *op, unsigned long request, int32_t _ztLPBBoard::*pending)
{
    if (!boardInRange(bd, op))
        return 0;
    _ztLPBBoard *b = qvLPBInited(bd);
    // Nothing to wait for counts as success: no initialised board, a debug board, or no operation
    // outstanding.
    if (b == NULL || qvLPBDebug(b) || b->*pending == 0)
        return 1;
    // The pending flag is cleared only when the device reports that it is done. After a failure or
    // too many tries it stays set, so the next call waits again.
    switch (qvLPBRetry(b->fd, request, NULL)) {
    case QV_LPB_DONE:
        b->*pending = 0;
        return 1;
    case QV_LPB_FAILED:
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztCalligraphic::%s() ioctl error - %s", op,
                 strerror(errno));
        return 0;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                 "ztCalligraphic::%s() repeated 1000000 times with no succes", op);
        return 0;
    }
}

} // namespace

int ztCalligraphic::waitForVME(int bd)
{
    return waitFor(bd, "waitForVME", QV_LPB_WAIT_VME, &_ztLPBBoard::vmePending);
}

int ztCalligraphic::waitForVISI(int bd)
{
    return waitFor(bd, "waitForVISI", QV_LPB_WAIT_VISI, &_ztLPBBoard::visiPending);
}

// Ends a frame: hands the driver the mask of channels, saves the frame's statistics, then rewinds
// the partitions for the next frame. A swap that fails returns before the saving and rewinding, so
// write positions, masks and statistics stay as they were.
void ztCalligraphic::swapVME(int bd)
{
    if (!boardInRange(bd, "swapVME", ZT_NFY_WARN))
        return;
    _ztLPBBoard *b = qvLPBInited(bd);
    if (b == NULL)
        return;
    bool debug = qvLPBDebug(b);
    if (!debug) {
        uint32_t mask = b->channelMask;
        switch (qvLPBRetry(b->fd, QV_LPB_SWAP, &mask)) {
        case QV_LPB_DONE:
            break;
        case QV_LPB_FAILED: {
            int e = errno;
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztCalligraphic::SwapBuffer() ioctl error %d - %s",
                     e, strerror(e));
            return;
        }
        default:
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                     "ztCalligraphic::SwapBuffer() repeated 1000000 times with no succes");
            return;
        }
        // Read after the swap, so that info.channel holds the board's figures when they are copied
        // below. A failed read gives only a Debug message, and the copy then uses the record as it
        // stands.
        if (!qvLPBReadInfo(b))
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_INTERNAL,
                     "ztCalligraphic::swapVME(%d) cannot read statistics from LPB", bd);
    }
    for (int c = 0; c < ZTCALLIG_MAX_CHANNELS; c++) {
        float *s = b->stats[c];
        const float *n = b->counters[c];
        s[QV_LPB_OFFERED] = n[QV_LPB_OFFERED];
        s[QV_LPB_WRITTEN] = n[QV_LPB_WRITTEN];
        // A debug board draws nothing, so it reports every offered point as drawn, a draw time of
        // 1 and no overrun.
        if (debug) {
            s[QV_LPB_DRAWN] = n[QV_LPB_OFFERED];
            s[QV_LPB_DRAWTIME] = 1.0f;
            s[QV_LPB_OVERRUN] = 0.0f;
        } else {
            const _ztLPBChannelInfo &ci = b->info.channel[c];
            s[QV_LPB_DRAWN] = ci.pointsDrawn;
            s[QV_LPB_DRAWTIME] = ci.drawTime;
            s[QV_LPB_OVERRUN] = (ci.flags & ZTLPB_OVERRUN) ? 1.0f : 0.0f;
        }
        b->part[c].write = b->part[c].start;
    }
    b->slotCounter = 2;
    b->channelMask = 0;
    b->countedMask = 0;
    b->visiPending = 1;
}

/* ---------------- the channel ---------------- */

int ztCalligraphic::setChannel(int bd, int ch)
{
    if (_ztLPBBoard *b = qvLPBInited(bd)) {
        // The record is reachable through getInfo: its count may have been
        // written since it was read, but the table has eight channels.
        int n = b->info.nbChannels < ZTCALLIG_MAX_CHANNELS ? b->info.nbChannels
                                                           : ZTCALLIG_MAX_CHANNELS;
        // The range test must come first, since ch indexes ___ChannelMask in the next one. Channel
        // 3 needs the bit of value 8, so a board whose ChannelEnabled is 7 refuses it.
        if (ch < 0 || ch >= n) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztCalligraphic::setChannel() - board supports %d channels, cannot initialize "
                     "channel %d",
                     n, ch);
        } else if (b->info.ChannelEnabled & ___ChannelMask[ch]) {
            board = bd;
            channel = ch;
            return 1;
        } else {
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
                     "ztCalligraphic::setChannel() - channel %d is not enable ", ch);
        }
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztCalligraphic::setChannel() - pipe %d has no board, or board not initialized", bd);
    }
    // A refusal also drops the channel the object had before, so a failed change leaves it
    // uninitialised.
    board = channel = -1;
    return 0;
}

int ztCalligraphic::getChannel(int *bd, int *ch) const
{
    // On failure neither target is written; on success either pointer may be NULL.
    if (!isInited()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztCalligraphic::getChannel() - channel not initialized");
        return 0;
    }
    if (bd)
        *bd = board;
    if (ch)
        *ch = channel;
    return 1;
}

void ztCalligraphic::setMultisample(int n) { multisample = n <= 0 ? 1 : n; }

void ztCalligraphic::setZFootPrintSize(float s)
{
    // NaN fails both comparisons of the clamp below and would be stored as it is, so it is turned
    // away and the old size stays. Other sizes are held between 0.25 and 9.
    if (s != s) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztCalligraphic::setZFootPrintSize() - size %f is not a number; ignored",
                 (double)s);
        return;
    }
    footprint = s < 0.25f ? 0.25f : (s > 9.0f ? 9.0f : s);
}

void ztCalligraphic::setFilterSize(int x, int y)
{
    filter[0] = x < 2 ? 1u : (uint32_t)x;
    filter[1] = y < 2 ? 1u : (uint32_t)y;
}

void ztCalligraphic::getFilterSize(int *x, int *y) const
{
    const int v[2] = {(int)filter[0], (int)filter[1]};
    qvPutPair(v, x, y);
}

void ztCalligraphic::setWin(float xmin, float ymin, float width, float height)
{
    win[0] = xmin;
    win[1] = ymin;
    win[2] = width;
    win[3] = height;
}

void ztCalligraphic::getWin(float *xmin, float *ymin, float *width, float *height) const
{
    if (xmin)
        *xmin = win[0];
    if (ymin)
        *ymin = win[1];
    if (width)
        *width = win[2];
    if (height)
        *height = win[3];
}

void ztCalligraphic::setRasterDefocus(float d)
{
    // The object keeps the value as given, even without a channel. Only a call made after
    // setChannel reaches the board, because setChannel does not send a stored value.
    rasterDefocus = d;
    _ztLPBBoard *b = qvLPBInited(board);
    if (b == NULL || !isInited())
        return;
    int v = defocusByte(d);
    if (qvLPBDebug(b)) {
        b->info.channel[channel].raster_defocus = (uint8_t)v;
        return;
    }
    uint32_t arg[2] = {(uint32_t)channel, (uint32_t)v};
    if (qvLPBDevice().ioctl(b->fd, QV_LPB_RASTER_DEFOCUS, arg) == -1)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztCalligraphic::setRasterDefocus() - Did not work");
}

void ztCalligraphic::setProjMatrix(const ztMatrix *m)
{
    // The matrix lives in the board table, by channel, not in the object, so two objects on the
    // same channel share it. It is copied, and the caller keeps m. NULL marks the channel as
    // having no matrix, and without a channel the call does nothing.
    _ztLPBBoard *b = channelBoard(board, channel);
    if (b == NULL)
        return;
    if (m) {
        memcpy(b->proj[channel], m->mat, sizeof b->proj[channel]);
        b->matrixSet[channel] = 1;
    } else {
        b->matrixSet[channel] = 0;
    }
}

void ztCalligraphic::getProjMatrix(ztMatrix *m) const
{
    if (m == NULL)
        return;
    _ztLPBBoard *b = channelBoard(board, channel);
    // setProjMatrix(NULL) clears only matrixSet and leaves the old numbers in proj, so the flag
    // has to be tested. Without a matrix or a channel the answer is the identity.
    if (b && b->matrixSet[channel])
        memcpy(m->mat, b->proj[channel], sizeof b->proj[channel]);
    else
        m->makeIdent();
}

/* ---------------- gamma and slew tables ---------------- */

namespace {

// The checks every table transfer makes first: 1 to go on, 0 refused.
int tableCheck(int bd, int ch, int table, const void *values, const TableMsgs &m)
{
    if (_LPB == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", m.noBoard);
        return 0;
    }
    if (bd == -1 || ch == -1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCalligraphic::%s() - channel not initialized", m.op);
        return 0;
    }
    if (table < 0 || table > m.lastTable) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCalligraphic::%s() - %d is not a %s value", m.op,
                 table, m.enumName);
        return 0;
    }
    if (values == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCalligraphic::%s() - NULL table", m.op);
        return 0;
    }
    return 1;
}

// Offsets, lengths and the stride count bytes, but slewOddHalf and slewTableWords count 32-bit
// words: the slew window of 0x400000 bytes holds 0x100000 words, and word 0x80000 is its middle.
constexpr uint64_t gammaOffset = 0x400000;
constexpr size_t gammaLength = 0x20000;
constexpr uint64_t slewOffset = 0x1000000;
constexpr uint64_t slewPairStride = 0x400000;
constexpr size_t slewLength = 0x400000;
constexpr size_t slewOddHalf = 0x80000;
constexpr size_t slewTableWords = ZTCALLIG_SLEW_SIZE * ZTCALLIG_SLEW_SIZE;

// One table of one channel on the board's VME bus: gamma tables of every
// channel share one window (word i + 1024 t + 4096 c); each pair of
// channels has a window of slew tables, the odd channel in its upper
// half (word t * 0x10000 + j). `rw` reads or writes the table's words.
// Boards other than vendor 1 with a device have no tables: 1 at once.
template <typename RW>
int tableCall(int bd, int ch, int table, const void *values, const TableMsgs &m, RW rw)
{
    if (!tableCheck(bd, ch, table, values, m))
        return 0;
    _ztLPBBoard *b = qvLPBInited(bd);
    // An answer of 1 here does not mean that a transfer took place: an upload leaves the caller's
    // array as it was.
    if (b == NULL || qvLPBDebug(b) || b->info.vendor != 1)
        return 1;
    // Taken through 32 unsigned bits so that a base with its top bit set is not sign-extended into
    // a wrong 64-bit address.
    uint64_t base = (uint32_t)b->info.vmeBase;
    uint64_t address;
    size_t length, first;
    if (m.slew) {
        // Channels 4 and 5 share window 2. For channel 5 and table 2 the address is base +
        // 0x1000000 + 0x800000, and first is 0x20000 + 0x80000 = 0xa0000.
        address = base + slewOffset + slewPairStride * (uint64_t)(ch / 2);
        length = slewLength;
        first = (size_t)table * slewTableWords + ((ch & 1) ? slewOddHalf : 0);
    } else {
        address = base + gammaOffset;
        length = gammaLength;
        // For channel 3 and table 2 this is (2 + 12) * 1024 = word 14336. Each channel has room
        // for four tables, though only 0 to 2 are accepted.
        first = ((size_t)table + 4 * (size_t)ch) * ZTCALLIG_GAMMA_ENTRIES;
    }
    return tableTransfer(bd, b, address, length, m,
                         [&](volatile uint32_t *w) { rw(w + first); });
}

} // namespace

int ztCalligraphic::downLoadGammaTable(ztCalligGammaTableEnum t, const float *values)
{
    return tableCall(board, channel, (int)t, values, downGamma, [&](volatile uint32_t *w) {
        for (int i = 0; i < ZTCALLIG_GAMMA_ENTRIES; i++)
            w[i] = gammaWord(values[i]);
    });
}

int ztCalligraphic::upLoadGammaTable(ztCalligGammaTableEnum t, float *values)
{
    // Only the low 16 bits of each word count. A written 0.5 was cut to 32767 and so comes back
    // slightly below 0.5.
    return tableCall(board, channel, (int)t, values, upGamma, [&](volatile uint32_t *w) {
        for (int i = 0; i < ZTCALLIG_GAMMA_ENTRIES; i++)
            values[i] = (float)(w[i] & 0xffff) / 65535.0f;
    });
}

int ztCalligraphic::downLoadSlewTable(ztCalligSlewTableEnum t, const float *values)
{
    return tableCall(board, channel, (int)t, values, downSlew, [&](volatile uint32_t *w) {
        for (size_t j = 0; j < slewTableWords; j++)
            w[j] = slewByte(values[j]);
    });
}

int ztCalligraphic::upLoadSlewTable(ztCalligSlewTableEnum t, float *values)
{
    // Each value comes back as the low end of its step: 8070 is written as byte 164 and read as
    // 8000.
    return tableCall(board, channel, (int)t, values, upSlew, [&](volatile uint32_t *w) {
        for (size_t j = 0; j < slewTableWords; j++)
            values[j] = slewValue((uint8_t)(w[j] & 0xff));
    });
}

/* ---------------- statistics ---------------- */

void ztCalligraphic::collectStats(ztStats *stats) const
{
    // Copies the figures saved by the last swapVME, so points of the frame now being filled are
    // not in them. Without a channel or a block nothing is written.
    _ztLPBBoard *b = channelBoard(board, channel);
    float *block = stats ? qvStatsCalligBlock(stats) : NULL;
    if (b && block)
        memcpy(block, b->stats[channel], sizeof b->stats[channel]);
}

void ztCalligraphic::qv_accumulateStats(float *values) const
{
    _ztLPBBoard *b = channelBoard(board, channel);
    if (b == NULL || values == NULL)
        return;
    // Adds to what the array already holds, so the caller has to clear its QV_LPB_NUM_STATS floats
    // before the first channel.
    for (int i = 0; i < QV_LPB_NUM_STATS; i++)
        values[i] += b->stats[channel][i];
}

/* ---------------- the current channel ---------------- */

extern "C" void _ztSelectCallig(ztCalligraphic *c)
{
    ZT_CHECK_ARG(c, ztCalligraphic);
    // Before the board table exists, selecting a channel sets the current one to NULL, even for a
    // valid c.
    ztCurCalligraphic = _LPB ? c : NULL;
}

extern "C" void ztSelectCallig(ztCalligraphic *c)
{
    ZT_CHECK_ARG(c, ztCalligraphic);
    // The display list replays the selection with _ztSelectCallig.
    if (qvListOpen())
        qvRecordPtr(DL_SELECT_CALLIGRAPHIC, c);
    else
        _ztSelectCallig(c);
}

extern "C" ztCalligraphic *ztGetCurCallig(void) { return ztCurCalligraphic; }

/* ---------------- object operations ---------------- */

int ztCalligraphic::compare(const ztMemory *other) const
{
    // The parent's comparison comes first, and a non-zero result ends the call before other is
    // used as an object of this class.
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztCalligraphic *o = (const ztCalligraphic *)other;
// Returns at the first field that differs, so the order of the list below decides how two channels
// sort.
#define ZT_CMP(f)                                                           \
    if ((r = qvCmp(f, o->f)) != 0)                                            \
        return r;
    ZT_CMP(board)
    ZT_CMP(channel)
    ZT_CMP(win[0])
    ZT_CMP(win[1])
    ZT_CMP(win[2])
    ZT_CMP(win[3])
    ZT_CMP(xySwap)
    ZT_CMP(footprint)
    ZT_CMP(multisample)
    ZT_CMP(drawTime)
    ZT_CMP(filter[0])
    ZT_CMP(filter[1])
    ZT_CMP(defocus)
    ZT_CMP(rasterDefocus)
    ZT_CMP(stress)
    ZT_CMP(exposureRatio)
#undef ZT_CMP
    return 0;
}

int ztCalligraphic::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    if (r != 2)
        return r;
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "ztCalligraphic::copy() - unimplemented");
    return 0;
}

// Levels 0 and 1 print the channel, window, stress and footprint; above 1 come the device name,
// filter, defocus and draw time, and above 2 the board record and the channel's flags. The figures
// are those of the last read, since no device is asked here. p goes before each line of text.
int ztCalligraphic::print(unsigned int level, unsigned int, const char *p, FILE *f) const
{
    if (p == NULL)
        p = "";
    if (f == NULL)
        f = stderr;
    const char *in = "  ";
    const void *self = (const void *)this;
    fprintf(f, "%sCalligraphic: %p {\n", p, self);
    fprintf(f, "%s%sBoard[%d] Channel[%d]\n", p, in, board, channel);
    // The channel numbers alone are not enough: the board may have been closed since setChannel,
    // so it is looked up again, and without it only the short notice is printed.
    _ztLPBBoard *b = isInited() ? qvLPBInited(board) : NULL;
    if (b && channel < ZTCALLIG_MAX_CHANNELS) {
        const LPB_info &i = b->info;
        const _ztLPBChannelInfo &c = i.channel[channel];
        if (level > 1)
            fprintf(f, "%s%sBoard.deviceName:\t%s\n", p, in, b->deviceName);
        if (level > 2) {
            fprintf(f, "%s%sBoard.deviceID:\t%d\n", p, in, b->fd);
            fprintf(f, "%s%sBoard.map:\t%p\n", p, in, (void *)b->memory);
            fprintf(f, "%s%sBoard.pipe:\t%d\n", p, in, i.pipe);
            fprintf(f, "%s%sBoard.nb_rms:\t%d\n", p, in, i.nb_rms);
            fprintf(f, "%s%sBoard.vendor:\t%d\n", p, in, i.vendor);
            fprintf(f, "%s%sBoard.version:\t%d\n", p, in, i.version);
            fprintf(f, "%s%sBoard.nbChannels:\t%d\n", p, in, i.nbChannels);
            fprintf(f, "%s%sBoard.max_lpoints:\t%d\n", p, in, i.max_lpoints);
            fprintf(f, "%s%sBoard.swap_delay:\t%d\n", p, in, i.swap_delay);
            fprintf(f, "%s%sBoard.swap_interval:\t%d\n", p, in, i.swap_interval);
            fprintf(f, "%s%sBoard.ChannelEnabled:\t%x\n", p, in, (unsigned int)i.ChannelEnabled);
        }
        fprintf(f, "\n");
        fprintf(f, "%s%sChannel.raster_defocus:\t%d\n", p, in, (int)c.raster_defocus);
        fprintf(f, "%s%sChannel.drawTime:\t%d\n", p, in, (int)c.drawTime);
        if (level > 2) {
            fprintf(f, "%s%sChannel.ready:\t%d\n", p, in, (c.flags & ZTLPB_READY) ? 1 : 0);
            fprintf(f, "%s%sChannel.enable:\t%d\n", p, in, (c.flags & ZTLPB_ENABLE) ? 1 : 0);
            fprintf(f, "%s%sChannel.night_mode:\t%d\n", p, in, (c.flags & ZTLPB_NIGHT_MODE) ? 1 : 0);
            fprintf(f, "%s%sChannel.call_only:\t%d\n", p, in, (c.flags & ZTLPB_CALL_ONLY) ? 1 : 0);
            fprintf(f, "%s%sChannel.overrun:\t%d\n", p, in, (c.flags & ZTLPB_OVERRUN) ? 1 : 0);
            fprintf(f, "%s%sChannel.busy:\t%dx\n", p, in, (c.flags & ZTLPB_BUSY) ? 1 : 0);
            fprintf(f, "%s%sChannel.start_line:\t%d\n", p, in, (int)c.start_line);
            fprintf(f, "%s%sChannel.end_line:\t%d\n", p, in, (int)c.end_line);
            fprintf(f, "%s%sChannel.pointsDrawn:\t%d\n", p, in, (int)c.pointsDrawn);
        }
        fprintf(f, "\n");
        fprintf(f, "%s%sWin:\n", p, in);
        fprintf(f, "%s%s%sxmin=%d, ymin=%d, width=%d, height=%d\n", p, in, in, (int)win[0],
                (int)win[1], (int)win[2], (int)win[3]);
        fprintf(f, "%s%sStress:\t%f\n", p, in, stress);
        fprintf(f, "%s%sZFootPrint:\t%f\n", p, in, footprint);
        if (level > 1) {
            fprintf(f, "%s%sFilter:\n", p, in);
            fprintf(f, "%s%s%ssizeX=%d, sizeY=%d\n", p, in, in, (int)filter[0], (int)filter[1]);
            fprintf(f, "%s%sDefocus:\n", p, in);
            fprintf(f, "%s%s%sraster=%f, calligraphic=%f\n", p, in, in, rasterDefocus, defocus);
            fprintf(f, "%s%sDrawTime:\t%f\n", p, in, drawTime);
        }
    } else {
        fprintf(f, "%s%sBOARD OR CHANNEL NOT INITIALIZED !\n", p, in);
    }
    fprintf(f, "%s} Calligraphic: %p\n", p, self);
    fflush(f);
    return 1;
}
