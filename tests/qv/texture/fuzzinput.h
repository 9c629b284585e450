// Shared pieces of the texture file readers' fuzz targets: the input as a
// file in memory reached through a path, and a quiet start. Each target
// defines its entry under its own name, so that one test program can run
// them all over their seeds; built by scripts/fuzz.sh with ZT_FUZZ_MAIN set
// to that name, it becomes the libFuzzer entry.
#ifndef ZT_TESTS_QV_TEXTURE_FUZZINPUT_H
#define ZT_TESTS_QV_TEXTURE_FUZZINPUT_H

#include "texture/texfiles.h"

#include <qvInit.h>
#include <ztNotify.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzinput {

inline void quiet(ztNotifyData *) {}

// Starts the library once, with messages dropped.
inline void start()
{
    static bool started = false;
    if (!started) {
        qvInit();
        ztNotifyHandler(quiet);
        started = true;
    }
}

// A file in memory holding the given bytes, named by a path.
class MemFile {
public:
    MemFile(const uint8_t *data = nullptr, size_t size = 0)
        : fd_(memfd_create("texfile-fuzz", 0))
    {
        for (size_t done = 0; fd_ >= 0 && done < size;) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) {
                close(fd_);
                fd_ = -1;
            } else {
                done += (size_t)n;
            }
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;
    bool ok() const { return fd_ >= 0; }
    const char *path() const { return path_.c_str(); }

private:
    int fd_;
    std::string path_;
};

// Reads the input with a texture file reader: false when it does not load.
inline bool load(int (*read)(const char *, void *, qvTexFileData *), const uint8_t *data,
                 size_t size, qvTexFileData *out)
{
    start();
    MemFile in(data, size);
    return in.ok() && read(in.path(), nullptr, out) == 1;
}

// What a writer takes of an image read.
inline qvTexFileSource sourceOf(const qvTexFileImage &im, int externalType)
{
    qvTexFileSource src;
    src.image = im.image;
    src.components = im.components;
    src.s = im.s;
    src.t = im.t;
    src.r = im.r;
    src.externalType = externalType;
    return src;
}

// A broken property: stop here so that the fuzzer keeps the input.
inline void check(bool holds)
{
    if (!holds)
        abort();
}

} // namespace fuzzinput

#define ZT_FUZZ_ENTRY(name)                                                     \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)     \
    {                                                                           \
        return name(data, size);                                                \
    }

#endif
