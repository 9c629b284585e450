// Shared helpers of the image-file tests: a scratch folder, the image
// library's error messages, whole-file I/O and running other tools.
#ifndef ZT_TESTS_QV_TEXTURE_IMAGETEST_H
#define ZT_TESTS_QV_TEXTURE_IMAGETEST_H

#include <ztRGBImage.h>

#include <cstdint>
#include <string>
#include <vector>

namespace imgtest {

using Bytes = std::vector<unsigned char>;

// A folder under $TMPDIR (or /tmp), removed with its files at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// Installs a handler that records the image library's messages, and
// restores the default when it goes.
class ImageErrors {
public:
    ImageErrors();
    ~ImageErrors();
    const std::vector<std::string> &messages() const;
    bool has(const std::string &text) const;
    void clear();
};

Bytes readFile(const std::string &path);
void writeFile(const std::string &path, const Bytes &data);

// Runs a shell command; answers its exit status and fills `out` with what
// it printed on standard output.
int run(const std::string &command, std::string *out = nullptr);

// Deterministic test pixels: noise with runs of equal values mixed in, so
// that run-length files hold both kinds of runs.
std::vector<uint16_t> testPixels(size_t count, unsigned seed, unsigned maxValue);

} // namespace imgtest

#endif
