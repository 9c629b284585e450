// Fuzz target of the elevation plug-ins: any bytes are a file of the
// plug-in's format (in memory, named through /proc), loaded by its entry;
// what it builds is deleted. Built by scripts/fuzz.sh with ZT_FUZZ_MAIN
// and ZT_FUZZ_EXT (dem or dted) set, it is the libFuzzer entry; the
// tests run it over cut and overwritten files.
#include "loaders/terrain/elevation.h"
#include "loaders/settle.h"

#include <ztdplugins.h>
#include <ztNotify.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace elevationtest {

int elevationFuzzOne(const char *ext, const uint8_t *data, size_t size)
{
    static const int fd = memfd_create("elevation", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        return 0;
    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    ztNotifyFuncType previous = ztGetNotifyHandler();
    ztNotifyHandler([](ztNotifyData *) {});
    ztNode *root = strcmp(ext, "dem") == 0 ? ztdLoadFile_dem(name) : ztdLoadFile_dted(name);
    ztNotifyHandler(previous);
    if (root != NULL)
        ztDelete(root);
    loadertest::settle();
    return 0;
}

} // namespace elevationtest

#ifdef ZT_FUZZ_MAIN
#define ZT_STR2(x) #x
#define ZT_STR(x) ZT_STR2(x)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (ztNotifyHandler([](ztNotifyData *) {}), ztInit(), ztConfig(), true);
    (void)once;
    return elevationtest::elevationFuzzOne(ZT_STR(ZT_FUZZ_EXT), data, size);
}
#endif
