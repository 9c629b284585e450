// A scratch folder for a test's files.
#ifndef ZT_TESTS_SUPPORT_TEMPDIR_H
#define ZT_TESTS_SUPPORT_TEMPDIR_H

#include <string>

namespace zttest {

// A folder under $TMPDIR (or /tmp), removed with its files at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
};

} // namespace zttest

#endif
