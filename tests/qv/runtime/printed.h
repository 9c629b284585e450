// What a print operation writes to a stream.
#ifndef ZT_TESTS_QV_RUNTIME_PRINTED_H
#define ZT_TESTS_QV_RUNTIME_PRINTED_H

#include <cstdio>
#include <functional>
#include <string>

namespace zttest {

inline std::string printed(const std::function<void(FILE *)> &print)
{
    FILE *f = tmpfile();
    if (f == NULL)
        return "(no temporary file)";
    print(f);
    rewind(f);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, f))
        out += buf;
    fclose(f);
    return out;
}

} // namespace zttest

#endif
