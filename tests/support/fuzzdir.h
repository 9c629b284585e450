// A scratch folder for a fuzz target's files. Fuzz builds have no test
// framework and no include path into tests/: include this header by its
// path relative to the target.
#ifndef ZT_TESTS_SUPPORT_FUZZDIR_H
#define ZT_TESTS_SUPPORT_FUZZDIR_H

#include <stdlib.h>

#include <string>
#include <vector>

namespace zttest {

// A new folder <prefix>-XXXXXX under $TMPDIR (or /tmp); aborts when none
// can be made.
inline std::string makeFuzzDir(const char *prefix)
{
    const char *tmp = getenv("TMPDIR");
    const std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == NULL)
        abort();
    return name.data();
}

} // namespace zttest

#endif
