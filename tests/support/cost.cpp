#include "support/cost.h"

#include <time.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

double processSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

} // namespace

double zttest::cpuSeconds(const std::function<void()> &fn)
{
    const double start = processSeconds();
    fn();
    return processSeconds() - start;
}

double zttest::cpuSecondsUnder(double limit, const std::function<void()> &fn)
{
    double least = cpuSeconds(fn);
    for (int run = 1; run < 3 && !(least < limit); run++)
        least = std::min(least, cpuSeconds(fn));
    return least;
}

long long zttest::bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}
