// A scratch directory for one test, removed with everything in it.
#ifndef ZT_TESTS_QV_RUNTIME_TMPDIR_H
#define ZT_TESTS_QV_RUNTIME_TMPDIR_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace zttest {

class TmpDir {
public:
    TmpDir()
    {
        char pattern[] = "/tmp/zt-test-XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TmpDir()
    {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &rel) const { return path_ + "/" + rel; }

    // Makes the directory rel with its parents; answers its path.
    std::string dir(const std::string &rel) const
    {
        std::string full = *this / rel;
        for (size_t i = path_.size() + 1; i <= full.size(); i++)
            if (i == full.size() || full[i] == '/')
                mkdir(full.substr(0, i).c_str(), 0755);
        return full;
    }
    // Makes the file rel (and its directories) holding `text`.
    std::string file(const std::string &rel, const std::string &text = "x") const
    {
        size_t slash = rel.rfind('/');
        if (slash != std::string::npos)
            dir(rel.substr(0, slash));
        std::string full = *this / rel;
        std::ofstream(full) << text;
        return full;
    }

private:
    std::string path_;
};

inline bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace zttest

#endif
