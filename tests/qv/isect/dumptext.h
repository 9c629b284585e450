// What the dump tests share: capturing what an object prints, naming the
// addresses in it, and the expected texts in tests/data/dumps.
#ifndef ZT_TESTS_QV_ISECT_DUMPTEXT_H
#define ZT_TESTS_QV_ISECT_DUMPTEXT_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace dumptest {

// Everything f writes to the stream it is given.
inline std::string capture(const std::function<void(FILE *)> &f)
{
    char *text = NULL;
    size_t size = 0;
    FILE *s = open_memstream(&text, &size);
    f(s);
    fclose(s);
    std::string out(text, size);
    free(text);
    return out;
}

// The text with every address of `names` replaced by its name.
inline std::string named(std::string text, const std::vector<std::pair<const void *, std::string>> &names)
{
    for (const auto &n : names) {
        char addr[32];
        snprintf(addr, sizeof addr, "%p", n.first);
        for (size_t at = text.find(addr); at != std::string::npos; at = text.find(addr, at))
            text.replace(at, strlen(addr), n.second);
    }
    return text;
}

// The expected text `name` of tests/data/dumps. With ZT_WRITE_FIXTURES
// set in the environment, `actual` is written there first (to make a
// fixture, which is then read and checked by eye).
inline std::string fixture(const std::string &name, const std::string &actual)
{
    const std::string path = std::string(ZT_TEST_DATA_DIR) + "/dumps/" + name;
    if (getenv("ZT_WRITE_FIXTURES"))
        std::ofstream(path) << actual;
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace dumptest

#endif
