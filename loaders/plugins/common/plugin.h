// What the format plug-ins share: the check that the toolkit is
// configured, the global builder's set-up, the random first colour, the
// build and its statistics lines, lines of any length, and whole files
// read as big-endian words.
#ifndef ZT_PLUGINS_COMMON_PLUGIN_H
#define ZT_PLUGINS_COMMON_PLUGIN_H

#include <ztdu.h>

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace ztplugin {

// The start of a load: false, after a usage Warning naming ztConfig,
// when libzt objects cannot be made yet; else the builder's geometry and
// state are reset.
bool begin(const char *entry);

// A data file opened from the search path, and the working record; both
// are released at the end of the load.
struct Source {
    FILE *file = NULL;
    ztdGeom *geom = NULL;
    ~Source() { close(); }
    // begin(), the file and a record of `verts` vertices: false when one
    // of them fails (a file that cannot be opened has no message).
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

// Builds what was collected, names the root after the file and reports
// the statistics: "<entry>: <file>", "  Input Data:", then the lines.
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

} // namespace ztplugin

#endif
