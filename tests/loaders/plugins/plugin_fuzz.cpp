// Fuzz target of the format plug-ins: any bytes are a file of the
// plug-in's format (in memory, named through /proc), loaded by its entry;
// what it builds is deleted. Built by scripts/fuzz.sh with ZT_FUZZ_MAIN
// and ZT_FUZZ_EXT (dxf, poly, lsa, bpoly, kvo, bin, evt, post, dem or
// dted) set, it is the libFuzzer entry; the plug-ins' tests run it over
// the files they make, cut and overwritten. post's texture is /dev/null, which loads as no image.
#include <ztdplugins.h>
#include <ztNotify.h>
#include <zt.h>

#include "loaders/fuzzload.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace plugintest {

namespace {

void quiet(ztNotifyData *) {}

} // namespace

int pluginFuzzOne(const char *ext, const uint8_t *data, size_t size)
{
    static const bool quieted =
        (ztNotifyHandler(quiet), ztdConverterAttr_post(1, (void *)"/dev/null"), true);
    (void)quieted;
    static const struct {
        const char *ext;
        ztNode *(*load)(const char *);
    } entries[] = {{"dxf", ztdLoadFile_dxf},     {"poly", ztdLoadFile_poly},
                   {"lsa", ztdLoadFile_lsa},     {"bpoly", ztdLoadFile_bpoly},
                   {"kvo", ztdLoadFile_kvo},     {"bin", ztdLoadFile_bin},
                   {"evt", ztdLoadFile_evt},     {"post", ztdLoadFile_post},
                   {"dem", ztdLoadFile_dem},     {"dted", ztdLoadFile_dted}};
    for (const auto &e : entries)
        if (strcmp(e.ext, ext) == 0)
            loadertest::fuzzLoad(e.load, data, size);
    return 0;
}

} // namespace plugintest

#ifdef ZT_FUZZ_MAIN
#define ZT_STR2(x) #x
#define ZT_STR(x) ZT_STR2(x)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (ztNotifyHandler([](ztNotifyData *) {}), ztInit(), ztConfig(), true);
    (void)once;
    return plugintest::pluginFuzzOne(ZT_STR(ZT_FUZZ_EXT), data, size);
}
#endif
