// The culler's flat function: exported by libzt, and a NULL record
// refused with its message (its other answers are in cull_test.cpp).
#include "zt/cull/cull.h"

#include "xtools.h"

TEST(CullCapi, ExportedAndNullRecord)
{
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    ASSERT_FALSE(table.empty());
    for (const char *name : {"_ztCallDrawFunc", "_ztCullHooks"})
        EXPECT_NE(table.find(std::string(" ") + name + "\n"), std::string::npos) << name;

    culltest::configure();
    zttest::NotifyCapture capture(ZT_NFY_WARN);
    _ztCallDrawFunc(NULL);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"2/1 _ztCallDrawFunc() NULL _ztCallbackRecord*."});
}
