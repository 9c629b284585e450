// A file of a benchmark's own in /tmp, removed at exit.
#ifndef ZT_BENCH_TEMPFILE_H
#define ZT_BENCH_TEMPFILE_H

#include <stdlib.h>
#include <unistd.h>

#include <string>

// The path of a new file /tmp/<stem>_XXXXXX<ext>, not yet written; a
// writer that fails clears it (the benchmark then skips).
struct TempFile {
    std::string path;
    TempFile(const char *stem, const char *ext)
    {
        std::string name = std::string("/tmp/") + stem + "_XXXXXX";
        close(mkstemp(&name[0]));
        unlink(name.c_str());
        path = name + ext;
    }
    ~TempFile()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
};

#endif
