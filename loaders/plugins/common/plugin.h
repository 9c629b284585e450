// What the format plug-ins share: the check that the toolkit is
// configured, the global builder's set-up, the random first colour, the
// build and its statistics lines, lines of any length, whole files read
// as big-endian words, big-endian items read with every read checked,
// and arrays in the shared arena.
#ifndef ZT_PLUGINS_COMMON_PLUGIN_H
#define ZT_PLUGINS_COMMON_PLUGIN_H

#include <ztArena.h>
#include <ztMemory.h>
#include <ztdu.h>

#include <limits.h>
#include <stdint.h>
#include <stdio.h>

#include <new>
#include <string>
#include <vector>

namespace ztplugin {

// False, after a usage Warning naming ztConfig, when libzt objects cannot
// be made yet.
bool configured(const char *entry);

// The start of a load: false, after a usage Warning naming ztConfig,
// when libzt objects cannot be made yet; else the builder's geometry and
// state are reset.
bool begin(const char *entry);

// A data file opened from the search path, and the working record; both
// are released at the end of the load.
struct Source {
    FILE *file = NULL;
    ztdGeom *geom = NULL;
    const char *fileName = ""; // as the load was given it, for messages
    ~Source() { close(); }
    // begin(), the file and a record of `verts` vertices: false when one
    // of them fails (a file that cannot be found or opened has
    // ztdOpenFile's message).
    bool open(const char *entry, const char *fileName, int verts);
    void close();
};
// The state the lit loaders share: the template material (ambient 0.2,
// diffuse 0.8, specular 1, shininess 30, colour tracking of ambient and
// diffuse on the front side), lighting on, back faces culled, facet
// normals where none are given, polygons turned to face their normals.
void litState();

// Seeds the random colours from the clock (once per load) and writes
// one into rgba.
void randomColor(float *rgba);

// One statistics line: a format of one long.
struct Stat {
    const char *format;
    long value;
};

// A failed load's end, for guarded(): the Warning (resource class)
// "<entry>: out of memory loading <file>: not loaded" when memory ran
// out, "<entry>: loading <file> failed: not loaded" otherwise, and the
// global builder emptied.
void failedLoad(const char *entry, const char *fileName, bool memory) noexcept;

// An entry's load, load(fileName), run inside a load's output budget
// (its own when the entry is called directly) and so that no exception
// leaves the entry: one ends the load as a failure (failedLoad) answering
// NULL.
template <class Load>
ztNode *guarded(const char *entry, const char *fileName, Load load) noexcept
{
    ztNode *root = NULL;
    ztdBeginLoad();
    try {
        root = load(fileName);
    } catch (const std::bad_alloc &) {
        failedLoad(entry, fileName, true);
    } catch (...) {
        failedLoad(entry, fileName, false);
    }
    ztdEndLoad();
    return root;
}

// Builds what was collected, names the root after the file and reports
// the statistics: "<entry>: <file>", "  Input Data:", then the lines.
// When the builders were given faces and kept none, the answer is NULL
// and the class-5 Warning "<entry>: <file>: nothing to draw: every face
// is degenerate (no area)" comes first.
ztNode *finish(const char *entry, const char *fileName, const std::vector<Stat> &stats);

// The next line of f without its line end, read whole whatever its
// length; false at the end of the file.
bool readLine(FILE *f, std::string &line);

// The bytes of f after its current position.
long long bytesLeft(FILE *f);

// The whole file, found on the search path, as its 32-bit words
// converted from big-endian (bytes past the last whole word are not
// used); messages start with `who`. False after a resource Warning.
bool readWords(const char *who, const char *fileName, std::vector<uint32_t> &words);

// The float a word holds.
float asFloat(uint32_t word);

// n items in a memory block of the shared arena (one byte for none), or
// NULL when the block cannot be made or its size does not fit the
// allocator's count.
template <class T> T *sharedArray(size_t n)
{
    if (n > UINT_MAX / sizeof(T))
        return NULL;
    return (T *)ztMalloc((unsigned int)(n > 0 ? n * sizeof(T) : 1), ztGetSharedArena());
}

// Big-endian items read from a file: size x count / 4 words (count
// words when size is 4), or count 16-bit items, each turned to host
// order; the number of whole items read, as fread answers.
size_t swapped_fread32(void *buffer, size_t size, size_t count, FILE *file);
size_t swapped_fread16(void *buffer, size_t size, size_t count, FILE *file);
// By item size: 1 plain, 2 16-bit, 4 or a multiple of 4 word by word;
// another size reads nothing.
size_t ztb_fread(void *buffer, size_t size, size_t count, FILE *file);

// ztb_fread of all count items, or false after a class-5 Warning
// "<entry>: <file> ends before its <what>".
bool readAll(const char *entry, const char *fileName, const char *what, void *buffer,
             size_t size, size_t count, FILE *file);

// A big-endian file read record by record, every read checked: a read
// that comes short ("<who>: <file> ends inside the <what>") and a count
// that is negative or whose items cannot fit in the bytes left ("<who>:
// <what> <n> does not fit in <file>") end the load with a class-5
// Warning; after one failure every call fails.
struct CheckedReader {
    const char *who, *name;
    FILE *file;
    bool failed = false;
    // count items of `size` bytes into buffer.
    bool read(void *buffer, size_t size, size_t count, const char *what);
    bool int32(int32_t &value, const char *what);
    // A count of items of `bytes` bytes each that the rest of the file
    // must hold.
    bool fits(int32_t count, size_t bytes, const char *what);
};

} // namespace ztplugin

#endif
