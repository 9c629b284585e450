// The light-point board device: the table of device calls, the requests
// that are repeated while the board is busy, the board information read,
// chunk transfers, and the VME bus windows of the table transfers.
#include "display/lpb.h"

#include <ztNotify.h>
#include <ztShims.h>

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The table needs pointers of one fixed signature, while open and ioctl are variadic in the C
// library, so each call is wrapped.
int sysOpen(const char *path, int flags) { return ::open(path, flags); }
int sysClose(int fd) { return ::close(fd); }
ssize_t sysRead(int fd, void *buf, size_t n) { return ::read(fd, buf, n); }
int sysIoctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }
void *sysMmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    return ::mmap(addr, length, prot, flags, fd, offset);
}
int sysMunmap(void *addr, size_t length) { return ::munmap(addr, length); }

const _ztLPBDevice systemDevice = {sysOpen, sysClose, sysRead, sysIoctl, sysMmap, sysMunmap};
_ztLPBDevice device = systemDevice;

} // namespace

// The assignment overwrites the one object that qvLPBDevice refers to, so a reference obtained
// earlier sees the new calls as well.
extern "C" void _ztSetLPBDevice(const _ztLPBDevice *dev) { device = dev ? *dev : systemDevice; }

const _ztLPBDevice &qvLPBDevice() { return device; }

qvLPBRetryResult qvLPBRetry(int fd, unsigned long request, void *arg)
{
    for (long i = 0; i < QV_LPB_MAX_TRIES; i++) {
        if (device.ioctl(fd, request, arg) != -1)
            return QV_LPB_DONE;
        // errno is tested straight after the failed call and left untouched, because the caller
        // builds its message from it.
        if (errno != EAGAIN)
            return QV_LPB_FAILED;
        // The processor is offered to others after each 1024 busy answers, first at i = 1023; a
        // full run of 1000000 attempts yields 976 times.
        if ((i & 1023) == 1023)
            sched_yield();
    }
    return QV_LPB_STILL_BUSY;
}

bool qvLPBReadInfo(_ztLPBBoard *b)
{
    // Reading into a local is what keeps the old record intact when the read fails or comes up
    // short.
    LPB_info in;
    if (device.read(b->fd, &in, sizeof in) != (ssize_t)sizeof in)
        return false;
    // The count bounds the board table's per-channel arrays.
    if (in.nbChannels < 0)
        in.nbChannels = 0;
    else if (in.nbChannels > ZTCALLIG_MAX_CHANNELS)
        in.nbChannels = ZTCALLIG_MAX_CHANNELS;
    b->info = in;
    return true;
}

extern "C" int _ztLPBSendDMA(_ztLPBBoard *b, uint32_t offset, uint32_t length)
{
    if (qvLPBDebug(b))
        return 1;
    uint32_t arg[2] = {offset, length};
    switch (qvLPBRetry(b->fd, QV_LPB_DMA, arg)) {
    case QV_LPB_DONE:
        return 1;
    case QV_LPB_FAILED:
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztCalligraphic::SendDmaBuffer() ioctl error - %s",
                 strerror(errno));
        return 0;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                 "ztCalligraphic::SendDmaBuffer() repeated 1000000 times with no succes");
        return 0;
    }
}

// The counter's value before the addition is the first reserved slot: from 2, reserving 3 answers
// 2 and leaves 5.
int qvLPBReserveSlots(_ztLPBBoard *b, int n) { return test_then_add(&b->slotCounter, n); }

bool qvLPBTableAccess(const _ztLPBBoard *b, int open)
{
    // Any nonzero open becomes exactly 1. The request is tried once, so a busy board's EAGAIN
    // comes back as false.
    uint32_t on = open ? 1u : 0u;
    return device.ioctl(b->fd, QV_LPB_TABLE_ACCESS, &on) != -1;
}

bool qvVMEMap(int board, uint64_t address, size_t length, qvVMEWindow *w)
{
    char name[32];
    snprintf(name, sizeof name, "/dev/vme/vme%1da32s", board);
    w->fd = device.open(name, O_RDWR);
    if (w->fd < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                 "ztCalligraphic : Cannot open %s for Read/Write   system says - %s", name,
                 strerror(errno));
        return false;
    }
    uint64_t page = (uint64_t)getpagesize();
    // mmap accepts only page-aligned offsets, so the part of the address inside its page is split
    // off here and added back to the mapping; the mask relies on the page size being a power of
    // two.
    uint64_t within = address & (page - 1);
    // The length is rounded up to whole pages, and one more page covers the shift by within. With
    // 4096-byte pages, address 0x12345 and length 5000, within is 837 and 12288 bytes are mapped,
    // enough for the 5837 needed.
    w->mapLength = (size_t)(((length + page - 1) / page) * page + page);
    // Shared: the tables written must reach the bus, not a private copy.
    w->map = device.mmap(NULL, w->mapLength, PROT_READ | PROT_WRITE, MAP_SHARED, w->fd,
                         (off_t)(address - within));
    if (w->map == MAP_FAILED || w->map == NULL) {
        // The warning comes before the close, which could change errno.
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                 "ztCalligraphic : Cannot map the usrvme memory   system says - %s",
                 strerror(errno));
        device.close(w->fd);
        w->fd = -1;
        w->map = NULL;
        return false;
    }
    w->at = (char *)w->map + within;
    return true;
}

bool qvVMEUnmap(qvVMEWindow *w)
{
    bool ok = true;
    if (device.munmap(w->map, w->mapLength) != 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                 "ztCalligraphic : Cannot un-map the usrvme memory   system says - %s",
                 strerror(errno));
        ok = false;
    }
    // The descriptor is closed even after a failed unmapping; only the result tells the two
    // outcomes apart.
    device.close(w->fd);
    w->fd = -1;
    w->map = NULL;
    return ok;
}
