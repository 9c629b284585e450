/*
 * Answers the six device calls through which the library reaches a light-point board, using memory
 * held in a FakeBoard. The calls are plain functions without a context argument, so they find
 * their board through FakeBoard::current; a FakeBoard must therefore be alive whenever the library
 * touches the device, and a second one would take over from the first. Each call consults the
 * failure controls, sets errno as a system call would, and leaves counts and logs that a test
 * reads afterwards.
 */
#include "fakelpb.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zttest {

FakeBoard *FakeBoard::current = nullptr;

namespace {
constexpr int boardFd = 50;
constexpr int vmeFd = 60;

// How many 32-bit words of a request's argument may be read; 0 leaves the argument untouched and
// logs the request without words.
size_t argWords(unsigned long request)
{
    switch (request) {
    case QV_LPB_PARTITION:
        return 16;
    case QV_LPB_SWAP:
    case QV_LPB_TABLE_ACCESS:
        return 1;
    case QV_LPB_DMA:
    case QV_LPB_RASTER_DEFOCUS:
        return 2;
    default:
        return 0;
    }
}
} // namespace

struct FakeCalls {
    static int open(const char *path, int)
    {
        FakeBoard *f = FakeBoard::current;
        f->opened.push_back(path);
        if (strncmp(path, "/dev/lpb", 8) == 0) {
            if (f->noDevice) {
                errno = ENOENT;
                return -1;
            }
            f->openFiles++;
            return boardFd;
        }
        if (strncmp(path, "/dev/vme/vme", 12) == 0) {
            f->openFiles++;
            return vmeFd;
        }
        errno = ENOENT;
        return -1;
    }
    static int close(int)
    {
        FakeBoard::current->openFiles--;
        return 0;
    }
    static ssize_t read(int, void *buf, size_t n)
    {
        FakeBoard *f = FakeBoard::current;
        // A readSize of 0 or more gives a short read, capped by the caller's buffer so the copy
        // stays inside it.
        size_t k = f->readSize >= 0 ? (size_t)f->readSize : sizeof f->info;
        if (k > n)
            k = n;
        memcpy(buf, &f->info, k);
        return (ssize_t)k;
    }
    static int ioctl(int, unsigned long request, void *arg)
    {
        FakeBoard *f = FakeBoard::current;
        // With busy set to 2, calls one and two answer EAGAIN and stay out of the log; the third
        // is logged and resets the count, so the next request is busy twice again.
        long tries = ++f->tries_[request];
        if (tries <= f->busy[request]) {
            errno = EAGAIN;
            return -1;
        }
        LPBRequest r{request, {}};
        const uint32_t *w = (const uint32_t *)arg;
        for (size_t i = 0; w && i < argWords(request); i++)
            r.words.push_back(w[i]);
        f->requests.push_back(r);
        f->tries_[request] = 0;
        if (int e = f->error[request]) {
            errno = e;
            return -1;
        }
        return 0;
    }
    static void *mmap(void *, size_t length, int prot, int flags, int fd, off_t offset)
    {
        FakeBoard *f = FakeBoard::current;
        if (fd == boardFd) {
            if (f->noMmap || length != f->memory.size()) {
                errno = ENOMEM;
                return MAP_FAILED;
            }
            f->mapped++;
            return f->memory.data();
        }
        f->vmeMaps.push_back({length, prot, flags, offset});
        if (f->noVMEMmap) {
            errno = ENXIO;
            return MAP_FAILED;
        }
        // Keyed by offset and left alone by munmap, so a later mapping of the same offset sees the
        // earlier contents.
        std::vector<char> &m = f->vme_[offset];
        if (m.size() < length)
            m.resize(length);
        f->mapped++;
        return m.data();
    }
    static int munmap(void *, size_t)
    {
        FakeBoard *f = FakeBoard::current;
        if (f->failMunmap) {
            errno = EINVAL;
            return -1;
        }
        f->mapped--;
        return 0;
    }
};

FakeBoard::FakeBoard()
{
    current = this;
    _ztLPBDevice dev = {FakeCalls::open, FakeCalls::close, FakeCalls::read,
                        FakeCalls::ioctl, FakeCalls::mmap, FakeCalls::munmap};
    _ztSetLPBDevice(&dev);
}

FakeBoard::~FakeBoard()
{
    _ztSetLPBDevice(nullptr);
    current = nullptr;
}

// Splits the address at the page boundary, as mappings are keyed by page offset. With 4096-byte
// pages, address 0x5010 and index 2 read byte 0x18 of the mapping at 0x5000. A word beyond the
// mapped length gives 0xdeadbeef.
uint32_t FakeBoard::vmeWord(uint64_t address, size_t index)
{
    uint64_t page = (uint64_t)getpagesize();
    uint64_t within = address & (page - 1);
    std::vector<char> &m = vme_[(off_t)(address - within)];
    size_t at = within + 4 * index;
    if (at + 4 > m.size())
        return 0xdeadbeef;
    uint32_t v;
    memcpy(&v, m.data() + at, 4);
    return v;
}

int FakeBoard::count(unsigned long request) const
{
    int n = 0;
    for (const LPBRequest &r : requests)
        n += r.request == request;
    return n;
}

LPB_info boardInfo(int nbChannels, int enabledMask, int vendor, uint32_t vmeBase)
{
    LPB_info in{};
    in.pipe = 0;
    in.nb_rms = 0;
    in.vendor = vendor;
    in.version = 3;
    in.nbChannels = nbChannels;
    in.max_lpoints = 4000;
    in.memSize = ZTCALLIG_BOARD_MEMORY;
    in.ChannelEnabled = enabledMask;
    in.vmeBase = (int32_t)vmeBase;
    // A mask of 5 marks channels 0 and 2 ready and enabled; the others keep zero flags.
    for (int c = 0; c < ZTCALLIG_MAX_CHANNELS; c++)
        if (enabledMask & (1 << c))
            in.channel[c].flags = ZTLPB_READY | ZTLPB_ENABLE;
    return in;
}

} // namespace zttest
