// Fuzz target of the hierarchy conversion, in memory: the input is one or
// more file images joined by the bytes "ZTSEP"; the first is loaded
// through the loader's entry (swap pass, hierarchy conversion, resolution,
// flattening and cleaning) with the node callback installed and
// behaviours on, and every external reference is served from the images,
// chosen by its name. Every DOF and switch of the result is then driven
// through the engine's calls, and a frame's deletion run frees what the
// load made. Built
// by scripts/fuzz.sh with ZT_FUZZ_MAIN set, it is the libFuzzer entry; the
// hierarchy tests run it over the files they make.
#include "hier.h"
#include "loaders/fuzzload.h"
#include "stream/stream.h"

#include <zt.h>
#include <ztGroup.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

void quiet(ztNotifyData *) {}

std::vector<std::string> Images;

// A copy of the image the name chooses, converted by the swap pass.
uint8_t *serve(const char *name, long long *size)
{
    unsigned h = 0;
    for (const char *c = name; *c; c++)
        h = h * 31 + (unsigned char)*c;
    const std::string &img = Images[h % Images.size()];
    uint8_t *image = static_cast<uint8_t *>(ztMalloc((unsigned)img.size() + 1, NULL));
    if (image == NULL)
        return NULL;
    memcpy(image, img.data(), img.size());
    if (fltConvertImage(image, img.size(), NULL) != 1 || img.size() < 4 ||
        fltRecord::at(image, 0).opcode != 1) {
        ztFree(image);
        return NULL;
    }
    *size = (long long)img.size();
    return image;
}

// Frees every record handed over; vetoes cleaning of every third node.
void onNode(ztNode *, int code, void *record, void *comment, void *)
{
    static int n;
    if (code == ZTFLT_CB_CLEAN) {
        if (++n % 3 == 0)
            *static_cast<int *>(record) = 0;
    } else if (record != NULL) {
        ztFree(record);
    }
    if (comment != NULL) {
        ztFree(static_cast<fltCommentCb *>(comment)->text);
        ztFree(comment);
    }
}

// Links every field of every node and puts values inside, outside and
// beside the limits, as an engine would.
void drive(ztNode *n, int depth)
{
    if (n == NULL || depth > 64)
        return;
    static const int fields[] = {1537, 1538, 1542, 1546, 1550, 1554, 1558, 1574, 1579, 2050};
    static const float values[] = {0.5f, -1e30f, 1e30f, __builtin_nanf("")};
    for (int f : fields) {
        fltNodeLinkField(n, f);
        for (const float &v : values) {
            VKSRCHD_PutLinkValue(n, f, &v);
            float got;
            VKSRCHD_GetLinkValue(n, f, &got);
        }
        VKSRCHD_PutLinkValue(n, f, NULL);
    }
    if (ztIsOfType(n, ztGetGroupClassType()))
        for (int i = 0; i < ztGetNumChildren((ztGroup *)n); i++)
            drive(ztGetChild((ztGroup *)n, i), depth + 1);
}

} // namespace

int fltHierFuzzOne(const uint8_t *data, size_t size)
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), true);
    (void)once;
    Images.clear();
    const std::string in(reinterpret_cast<const char *>(data), size);
    for (size_t at = 0;;) {
        const size_t sep = in.find("ZTSEP", at);
        Images.push_back(in.substr(at, sep == std::string::npos ? std::string::npos : sep - at));
        if (sep == std::string::npos)
            break;
        at = sep + 5;
    }
    fltRegisterNodeFuncType cb = onNode;
    ztdConverterAttr_flt(ZTFLT_REGISTER_NODE, &cb);
    vkReadFile = serve;
    const int behaviors = ztdGetConverterMode_flt(ZTFLT_BEHAVIORS);
    ztdConverterMode_flt(ZTFLT_BEHAVIORS, 1);
    ztNode *root = ztdLoadFile_flt("main.flt");
    ztdConverterMode_flt(ZTFLT_BEHAVIORS, behaviors);
    vkReadFile = loadFltFile;
    ztdConverterAttr_flt(ZTFLT_REGISTER_NODE, NULL);
    if (root != NULL) {
        drive(root, 0);
        ztDelete(root);
    }
    // A frame's deletion run: what the load made goes, and the heap stays
    // flat over many inputs.
    loadertest::settle();
    return 0;
}

#ifdef ZT_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fltHierFuzzOne(data, size);
}
#endif
