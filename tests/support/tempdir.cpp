#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace zttest {

TempDir::TempDir()
{
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zttest.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    dir_ = buf.data();
    // Canonical, so that tests may compare it with the paths the toolkit
    // resolves (a $TMPDIR through a link, say).
    if (char *real = realpath(buf.data(), nullptr)) {
        dir_ = real;
        free(real);
    }
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

} // namespace zttest
