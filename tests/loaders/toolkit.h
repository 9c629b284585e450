// The toolkit started and configured once for a loader test (libzt's
// objects exist only after ztConfig).
#ifndef ZT_TESTS_LOADERS_TOOLKIT_H
#define ZT_TESTS_LOADERS_TOOLKIT_H

#include <zt.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

namespace loadertest {

inline void configure()
{
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

} // namespace loadertest

#endif
