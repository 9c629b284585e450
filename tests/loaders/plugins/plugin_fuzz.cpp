// Fuzz target of the format plug-ins: any bytes are a file of the
// plug-in's format (in memory, named through /proc), loaded by its entry;
// what it builds is deleted. Built by scripts/fuzz.sh with ZT_FUZZ_MAIN
// and ZT_FUZZ_EXT (dxf, poly, lsa, bpoly, kvo, bin, evt or post) set, it
// is the libFuzzer entry; the plug-ins' tests run it over the files they
// make. post's texture is /dev/null, which loads as no image.
#include <ztdplugins.h>
#include <ztNotify.h>
#include <zt.h>

#include "runtime/deletion.h"
#include "runtime/process.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace plugintest {

namespace {

void quiet(ztNotifyData *) {}

// A frame's share of deletion, as though the pipe had drawn it: what
// was deleted a frame ago goes.
void settle()
{
    ztPipe *pipe = ztGetPipe(0);
    const int f = pipe->zt_getFrameCount();
    _ztAppBuffer->zt_prepareNewUpdatables(0);
    _ztDBaseDeletions();
    zt::runtime.lastPipeFrame[0] = f;
    pipe->zt_setFrameCount(f + 1);
}

} // namespace

int pluginFuzzOne(const char *ext, const uint8_t *data, size_t size)
{
    static const int fd = [] {
        ztNotifyHandler(quiet);
        ztdConverterAttr_post(1, (void *)"/dev/null");
        return memfd_create("plugin", 0);
    }();
    static const struct {
        const char *ext;
        ztNode *(*load)(const char *);
    } entries[] = {{"dxf", ztdLoadFile_dxf},     {"poly", ztdLoadFile_poly},
                   {"lsa", ztdLoadFile_lsa},     {"bpoly", ztdLoadFile_bpoly},
                   {"kvo", ztdLoadFile_kvo},     {"bin", ztdLoadFile_bin},
                   {"evt", ztdLoadFile_evt},     {"post", ztdLoadFile_post}};
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        return 0;
    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    for (const auto &e : entries)
        if (strcmp(e.ext, ext) == 0)
            if (ztNode *root = e.load(name))
                ztDelete(root);
    settle();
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
