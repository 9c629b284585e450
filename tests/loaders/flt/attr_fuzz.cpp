// Fuzz target of texture attribute files: any bytes are a file's
// contents, converted to an attribute block and applied to a texture
// whose image is missing, and to one that takes it as its detail texture
// (under the sanitizers, the block's bounds and the tables' are the test).
// Built by scripts/fuzz.sh with ZT_FUZZ_MAIN set, it is the libFuzzer
// entry; the texture tests run it over the files they make.
#include "sharedstate.h"

#include <zt.h>
#include <ztNotify.h>
#include <ztTexture.h>

namespace {

void quiet(ztNotifyData *) {}

} // namespace

int fltAttrFuzzOne(const uint8_t *data, size_t size)
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), true);
    (void)once;
    const uint8_t *attr = vkConvertTextureAttr(data, size);
    ztTexture *detail = NewTexture("/nonexistent/fuzz-detail.rgb", attr, NULL, NULL);
    ztTexture *tex = NewTexture("/nonexistent/fuzz.rgb", attr, detail, NULL);
    int sum = GetTexEnvMode(attr) + HasDetailMagFilter(tex) + HasDetailMagFilter(detail);
    NewTexture("/nonexistent/fuzz.ct", attr, detail, NULL);
    ztMemory::unrefDelete(tex);
    ztMemory::unrefDelete(detail);
    return sum < 0 ? 1 : 0;
}

#ifdef ZT_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fltAttrFuzzOne(data, size);
    return 0;
}
#endif
