// Fuzz target of the elevation plug-ins: any bytes are a file of the
// plug-in's format (in memory, named through /proc), loaded by its entry;
// what it builds is deleted. Built by scripts/fuzz.sh with ZT_FUZZ_MAIN
// and ZT_FUZZ_EXT (dem or dted) set, it is the libFuzzer entry; the
// tests run it over cut and overwritten files.
#include "loaders/terrain/elevation.h"
#include "loaders/fuzzload.h"

#include <ztdplugins.h>
#include <ztNotify.h>
#include <zt.h>

#include <string.h>

namespace elevationtest {

int elevationFuzzOne(const char *ext, const uint8_t *data, size_t size)
{
    ztNotifyFuncType previous = ztGetNotifyHandler();
    ztNotifyHandler([](ztNotifyData *) {});
    loadertest::fuzzLoad(strcmp(ext, "dem") == 0 ? ztdLoadFile_dem : ztdLoadFile_dted, data, size);
    ztNotifyHandler(previous);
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
