// The light-point boards as the library holds them: the process-wide board
// table, and the one interface through which every board device and VME
// bus request goes. The device calls are a small table of functions (the
// system calls by default) that tests replace with a fake board.
#ifndef QV_DISPLAY_LPB_H
#define QV_DISPLAY_LPB_H

#include <ztCalligraphic.h>

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// ---- the device interface -----------------------------------------------

// Every call answers as its system call does (-1 with errno on failure).
struct _ztLPBDevice {
    int (*open)(const char *path, int flags);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void *buf, size_t n);
    int (*ioctl)(int fd, unsigned long request, void *arg);
    void *(*mmap)(void *addr, size_t length, int prot, int flags, int fd, off_t offset);
    int (*munmap)(void *addr, size_t length);
};

// Installs a device table (copied); NULL puts the system calls back.
extern "C" ZTDLLEXPORT void _ztSetLPBDevice(const _ztLPBDevice *dev);

// Board device requests.
enum : unsigned long {
    QV_LPB_PARTITION = 0xFD006,      // int64_t[8]: partition offsets from board memory
    QV_LPB_SWAP = 0xFD007,           // uint32_t*: mask of channels with points
    QV_LPB_WAIT_VME = 0xFD008,       // none
    QV_LPB_WAIT_VISI = 0xFD009,      // none
    QV_LPB_DMA = 0xFD00A,            // uint32_t[2]: chunk offset, length
    QV_LPB_TABLE_ACCESS = 0xFD010,   // uint32_t*: 1 open, 0 close
    QV_LPB_RASTER_DEFOCUS = 0xFD011  // uint32_t[2]: channel, defocus 0-255
};

// Attempts of a request the board answers with EAGAIN while busy.
constexpr long QV_LPB_MAX_TRIES = 1000000;

// ---- the board table --------------------------------------------------

struct _ztLPBPartition {
    char *write; // where the next chunk goes
    char *start;
    char *end;   // first byte past the partition
};

// Per-channel statistics and pre-pass counters.
enum { QV_LPB_OFFERED, QV_LPB_WRITTEN, QV_LPB_DRAWN, QV_LPB_DRAWTIME, QV_LPB_OVERRUN,
       QV_LPB_NUM_STATS };

struct _ztLPBBoard {
    int32_t inited;
    char deviceName[20];  // "/dev/lpb%d", or "DEBUG %d"
    int32_t fd;           // board device; -1 in the debug mode
    char *memory;         // ZTCALLIG_BOARD_MEMORY bytes: the mapping or a heap block
    LPB_info info;
    int32_t slotCounter;  // next point slot; 2 after every swap
    uint32_t channelMask; // channels that received points this frame
    uint32_t countedMask; // channels whose pre-pass counters started this frame
    int32_t vmePending;   // a VME transfer is to be waited for
    int32_t visiPending;  // the video interval is to be waited for
    _ztLPBPartition part[ZTCALLIG_MAX_CHANNELS];
    float stats[ZTCALLIG_MAX_CHANNELS][QV_LPB_NUM_STATS];    // of the last swap
    float counters[ZTCALLIG_MAX_CHANNELS][QV_LPB_NUM_STATS]; // of the pre-pass
    int32_t matrixSet[ZTCALLIG_MAX_CHANNELS];
    float proj[ZTCALLIG_MAX_CHANNELS][16];
};

// The ten boards; NULL until the first initBoard. Never freed.
extern "C" ZTDLLEXPORT _ztLPBBoard *_LPB;

// Bit of each channel in a board's channel mask.
extern "C" ZTDLLEXPORT const uint32_t ___ChannelMask[ZTCALLIG_MAX_CHANNELS];

// An initialised board without a device.
inline bool qvLPBDebug(const _ztLPBBoard *b) { return b->fd < 0; }

// The record of an initialised board, else NULL.
inline _ztLPBBoard *qvLPBInited(int board)
{
    if (_LPB == NULL || board < 0 || board >= ZTCALLIG_MAX_BOARDS || !_LPB[board].inited)
        return NULL;
    return &_LPB[board];
}

// ---- device operations (lpbdevice.cpp) ------------------------------------

// The installed device table.
ZT_HIDDEN const _ztLPBDevice &qvLPBDevice();

enum qvLPBRetryResult { QV_LPB_DONE, QV_LPB_FAILED, QV_LPB_STILL_BUSY };
// Issues a request again while the board answers EAGAIN, at most
// QV_LPB_MAX_TRIES times; after QV_LPB_FAILED errno holds the error.
ZT_HIDDEN qvLPBRetryResult qvLPBRetry(int fd, unsigned long request, void *arg);

// Reads the board information record into the board (nothing changes on
// a short read). Channel counts are clamped to the table's eight.
ZT_HIDDEN bool qvLPBReadInfo(_ztLPBBoard *b);

// Sends one chunk of a channel's partition to the board: its offset from
// board memory and its length in bytes. 1 when sent (or in the debug
// mode), 0 after the warning when the board refuses or stays busy.
extern "C" ZTDLLEXPORT int _ztLPBSendDMA(_ztLPBBoard *b, uint32_t offset, uint32_t length);

// Reserves n point slots and answers the first one.
ZT_HIDDEN int qvLPBReserveSlots(_ztLPBBoard *b, int n);

// A window of the VME bus mapped for one table transfer.
struct qvVMEWindow {
    int fd;
    void *map;
    size_t mapLength;
    char *at; // the mapped address itself
};
// Maps `length` bytes at VME address `address` of the board's bus; false
// after the warning when the bus device cannot be opened or mapped.
ZT_HIDDEN bool qvVMEMap(int board, uint64_t address, size_t length, qvVMEWindow *w);
// Unmaps and closes; false after the warning when the unmapping fails.
ZT_HIDDEN bool qvVMEUnmap(qvVMEWindow *w);
// Opens (1) or closes (0) the board's table access; false with errno.
ZT_HIDDEN bool qvLPBTableAccess(const _ztLPBBoard *b, int open);

#endif
