// Fuzz target of the clip-texture configuration reader: any bytes are a
// configuration file (in memory, named through /proc); an accepted one is
// built into a clip texture and deleted. Built by scripts/fuzz.sh with
// ZT_FUZZ_MAIN set, it is the libFuzzer entry; the reader's tests run it
// over the files they make.
#include <ztdu.h>
#include <ztNotify.h>
#include <qvInit.h>

#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void quiet(ztNotifyData *) {}

} // namespace

int cliptexFuzzOne(const uint8_t *data, size_t size)
{
    static const int fd = [] {
        ztNotifyHandler(quiet);
        return memfd_create("cliptex", 0);
    }();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        return 0;
    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    if (ztClipTexture *ct = ztdLoadClipTexture(name))
        qvDelete(ct);
    return 0;
}

#ifdef ZT_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (qvInit(), true);
    (void)once;
    return cliptexFuzzOne(data, size);
}
#endif
