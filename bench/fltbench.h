// What the OpenFlight load benchmarks share: the library started once and
// quiet, a file of bytes in /tmp, and a load timed in processor seconds
// (what a load costs, whatever else the shared machine runs), after which
// a frame's deletion run frees what it made.
#ifndef ZT_BENCH_FLTBENCH_H
#define ZT_BENCH_FLTBENCH_H

#include <benchmark/benchmark.h>

#include "flt_files.h"
#include "loaders/fuzzload.h"

#include <zt.h>
#include <ztNotify.h>
#include <ztflt.h>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace fltbench {

inline void quiet(ztNotifyData *) {}

inline void start()
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), ztdInitConverter_flt(), true);
    (void)once;
}

inline double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

// A file of the bytes, removed at exit.
struct File {
    std::string path;
    explicit File(const flttest::Bytes &bytes)
    {
        char name[] = "/tmp/zt_fltbench_XXXXXX";
        close(mkstemp(name));
        path = std::string(name) + ".flt";
        rename(name, path.c_str());
        std::ofstream(path, std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }
    ~File() { unlink(path.c_str()); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
};

// Loads the file and answers the processor seconds of the load.
inline double load(const File &f, benchmark::State &state)
{
    const double t0 = cpuSeconds();
    ztNode *root = ztdLoadFile_flt(f.path.c_str());
    const double spent = cpuSeconds() - t0;
    if (root == NULL)
        state.SkipWithError("the file was refused");
    else
        ztDelete(root);
    loadertest::settle();
    return spent;
}

} // namespace fltbench

#endif
