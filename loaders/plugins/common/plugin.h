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

// False, after a usage Warning naming ztConfig, when libzt objects
// cannot be made yet.
bool ready(const char *entry);

// A new build: the builder's geometry and state reset.
void resetBuilder();
// The state the lit loaders share: the template material (ambient 0.2,
// diffuse 0.8, specular 1, shininess 30, colour tracking of ambient and
// diffuse on the front side), lighting on, back faces culled, facet
// normals where none are given, polygons turned to face their normals.
void litState();

// Seeds the random colours from the clock (once per load) and writes
// one into rgba.
void randomColor(float *rgba);

// Builds what was collected; the root is named after the file.
ztNode *build(const char *fileName);

// The statistics: "<entry>: <file>" and "  Input Data:", then one line a
// call.
void reportHeader(const char *entry, const char *fileName);
void reportLine(const char *format, long value);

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
