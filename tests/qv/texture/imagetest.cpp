/*
 * Gives the image tests their pixels, their files and their view of the library's errors. Pixels
 * start in testPixels, are wrapped by makeRaw, and reach a file either as plain bytes for another
 * tool to convert or row by row through the library in writeOurs. ToolTest::SetUp has to run
 * first, because the format names it asks of the tools become part of the commands that write
 * files later. Each file made that way goes to the caller's check together with its source pixels.
 * The error messages sit in one list shared by the whole process.
 */
#include "imagetest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace imgtest {

namespace {
// The library's handler is a plain function with no context argument, so the list has to be
// global. Two ImageErrors alive at once would share it: the second empties it when built and
// removes the handler when it goes.
std::vector<std::string> recorded;
void record(char *message) { recorded.emplace_back(message); }
} // namespace

ImageErrors::ImageErrors()
{
    // Emptied before the handler goes in, so a test never sees messages of an earlier one.
    recorded.clear();
    i_seterror(record);
}

// Back to the default handling, under which a library error ends the process.
ImageErrors::~ImageErrors() { i_seterror(nullptr); }

// A reference to the shared list, not a snapshot: clear() or a new ImageErrors changes what it
// shows.
const std::vector<std::string> &ImageErrors::messages() const { return recorded; }

// Compares whole messages, so the text must include the trailing newline.
bool ImageErrors::has(const std::string &text) const
{
    for (const auto &m : recorded)
        if (m == text)
            return true;
    return false;
}

void ImageErrors::clear() { recorded.clear(); }

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const Bytes &data)
{
    // Truncation matters because tests reuse file names: a shorter file must not keep the tail of
    // a longer one. The stream closes on return, so the bytes are there for the next reader.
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
    // The output is drained before pclose, since a command that fills the pipe would otherwise
    // block and never exit.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    const int status = pclose(p);
    if (out != nullptr)
        *out = text;
    // A command killed by a signal has no exit status and gives -1, as a failed popen does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fills the result in groups: about one in four repeats a single value, the others draw each value
// afresh. Most groups are 1 to 9 long, about one in 16 is 100 to 299, which can exceed the 126
// values a coded run holds. maxValue must fit 16 bits.
std::vector<uint16_t> testPixels(size_t count, unsigned seed, unsigned maxValue)
{
    std::vector<uint16_t> v(count);
    uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&]() {
        // Unsigned wraparound is part of the generator and keeps the sequence the same on every
        // machine. The low 8 bits are dropped because they repeat after short periods.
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

// ---- other tools on the machine -------------------------------------------

const std::string kConvert = "/usr/bin/convert";
const std::string kIdentify = "/usr/bin/identify";
// A command prefix rather than a path: callers append the script's arguments after a space.
const std::string kPython = "/usr/bin/python3 " ZT_TEST_DATA_DIR "/rgbimage_pil.py";

const char *imMap(unsigned channels)
{
    static const char *const maps[5] = {"", "gray", "graya", "rgb", "rgba"};
    // Zero and counts above 4 share the empty first entry, so the index stays within the table;
    // imType and pilMode do the same.
    return maps[channels <= 4 ? channels : 0];
}

const char *imType(unsigned channels)
{
    static const char *const types[5] = {"", "Grayscale", "GrayscaleAlpha", "TrueColor",
                                         "TrueColorAlpha"};
    return types[channels <= 4 ? channels : 0];
}

const char *pilMode(unsigned channels)
{
    static const char *const modes[5] = {"", "L", "LA", "RGB", "RGBA"};
    return modes[channels <= 4 ? channels : 0];
}

Bytes Raw::bytes() const
{
    Bytes b;
    for (uint16_t s : v) {
        // The high byte goes first: 0x1234 gives 12 34 with two bytes per value. With one byte per
        // value just the low byte is kept, which is why makeRaw limits those values to 255.
        if (bpc == 2)
            b.push_back((unsigned char)(s >> 8));
        b.push_back((unsigned char)s);
    }
    return b;
}

Raw makeRaw(unsigned w, unsigned h, unsigned c, unsigned bpc, unsigned seed)
{
    return Raw{w, h, c, bpc, testPixels((size_t)w * h * c, seed, bpc == 1 ? 255 : 65535)};
}

Raw rawFromBytes(const Bytes &b, unsigned w, unsigned h, unsigned c, unsigned bpc)
{
    Raw r{w, h, c, bpc, {}};
    // A lone byte at the end of 16-bit data is dropped. The value count follows the bytes and not
    // w x h x c, so a short file shows up when v is compared.
    for (size_t i = 0; i + bpc <= b.size(); i += bpc)
        r.v.push_back(bpc == 2 ? (uint16_t)(b[i] << 8 | b[i + 1]) : b[i]);
    return r;
}

void writeOurs(const std::string &path, const Raw &raw, unsigned type)
{
    image_t *image = iopen(path.c_str(), "w", type, 3, raw.w, raw.h, raw.c);
    ASSERT_NE(image, nullptr);
    std::vector<uint16_t> row(raw.w);
    for (unsigned z = 0; z < raw.c; z++) {
        for (unsigned y = 0; y < raw.h; y++) {
            // The library counts rows from the bottom and Raw from the top: with 5 rows, y = 0
            // takes raw row 4. Channels are written one whole plane after another, though Raw
            // interleaves them.
            for (unsigned x = 0; x < raw.w; x++)
                row[x] = raw.at(x, raw.h - 1 - y, z);
            ASSERT_EQ(putrow(image, row.data(), y, z), (int)raw.w);
        }
    }
    ASSERT_EQ(iclose(image), 0);
}

void ToolTest::SetUp()
{
    const std::string probe = dir.path("probe.img");
    // A small file written by the library serves as the probe, so each tool names the format as it
    // recognises it.
    writeOurs(probe, makeRaw(3, 2, 3, 1, 0), IMG_RLE(1));
    ASSERT_EQ(run(kIdentify + " -format %m " + probe, &imFormat), 0)
        << "ImageMagick is missing (scripts/setup.sh installs it)";
    // The name is pasted into later commands, where an empty one would give a malformed output
    // argument.
    ASSERT_FALSE(imFormat.empty());
    ASSERT_EQ(run(kPython + " format " + probe, &pilFormat), 0)
        << "python3-pil is missing (scripts/setup.sh installs it)";
    ASSERT_FALSE(pilFormat.empty());
}

void ToolTest::eachImageMagickFile(unsigned seed, const FileCheck &check)
{
    const struct {
        unsigned bpc;
        bool rle;
    } layouts[] = {{1, true}, {1, false}, {2, false}};
    for (const auto &l : layouts) {
        for (unsigned c : {1u, 3u, 4u}) {
            for (unsigned w : {7u, 131u}) {
                // The seed grows with each file, so the 18 files differ in content as well as in
                // layout.
                const Raw raw = makeRaw(w, 5, c, l.bpc, seed++);
                // Both names are reused for each file, so the check must finish with its file
                // before it returns.
                const std::string in = dir.path("in.raw"), out = dir.path("im.img");
                writeFile(in, raw.bytes());
                const std::string cmd =
                    kConvert + " -size " + std::to_string(w) + "x5 -depth " +
                    std::to_string(8 * l.bpc) + " -endian MSB " + imMap(c) + ":" + in +
                    " -type " + imType(c) + " -compress " + (l.rle ? "RLE " : "None ") +
                    imFormat + ":" + out;
                // A failing command ends the whole loop, and the remaining layouts are not tried.
                ASSERT_EQ(run(cmd), 0) << cmd;
                check(out, raw, l.rle ? IMG_RLE(l.bpc) : IMG_VERBATIM(l.bpc), cmd);
            }
        }
    }
}

void ToolTest::eachPythonImagingFile(unsigned seed, const FileCheck &check)
{
    for (unsigned c : {1u, 3u, 4u}) {
        for (unsigned w : {1u, 9u, 131u}) {
            const Raw raw = makeRaw(w, 4, c, 1, seed++);
            const std::string in = dir.path("in.raw"), out = dir.path("pil.img");
            writeFile(in, raw.bytes());
            const std::string cmd = kPython + " write " + pilFormat + " " + pilMode(c) + " " +
                                    std::to_string(w) + " 4 " + in + " " + out;
            ASSERT_EQ(run(cmd), 0) << cmd;
            // Checked as verbatim 8-bit, the one storage expected of this tool.
            check(out, raw, IMG_VERBATIM(1), cmd);
        }
    }
}

std::string ScratchFiles::put(const std::string &name, const Bytes &bytes)
{
    const std::string p = dir.path(name);
    writeFile(p, bytes);
    return p;
}

} // namespace imgtest
