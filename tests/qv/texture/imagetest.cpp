#include "imagetest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace imgtest {

namespace {
std::vector<std::string> recorded;
void record(char *message) { recorded.emplace_back(message); }
} // namespace

TempDir::TempDir()
{
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ztimg.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    dir_ = buf.data();
}

TempDir::~TempDir() { run("rm -rf '" + dir_ + "'"); }

ImageErrors::ImageErrors()
{
    recorded.clear();
    i_seterror(record);
}

ImageErrors::~ImageErrors() { i_seterror(nullptr); }

const std::vector<std::string> &ImageErrors::messages() const { return recorded; }

bool ImageErrors::has(const std::string &text) const
{
    for (const auto &m : recorded)
        if (m == text)
            return true;
    return false;
}

void ImageErrors::clear() { recorded.clear(); }

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const Bytes &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
}

int run(const std::string &command, std::string *out)
{
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    const int status = pclose(p);
    if (out != nullptr)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint16_t> testPixels(size_t count, unsigned seed, unsigned maxValue)
{
    std::vector<uint16_t> v(count);
    uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (size_t i = 0; i < count;) {
        const unsigned kind = next() % 4;
        const size_t len = next() % 16 == 0 ? 100 + next() % 200 : 1 + next() % 9;
        const uint16_t value = (uint16_t)(next() % (maxValue + 1));
        for (size_t k = 0; k < len && i < count; k++, i++)
            v[i] = kind == 0 ? value : (uint16_t)(next() % (maxValue + 1));
    }
    return v;
}

} // namespace imgtest
