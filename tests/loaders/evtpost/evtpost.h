// What the evt and post tests share: the oracle, a loaded terrain node's
// and tile tree's dumps in the oracle's text, quiet and refused loads.
#ifndef ZT_TESTS_LOADERS_EVTPOST_EVTPOST_H
#define ZT_TESTS_LOADERS_EVTPOST_EVTPOST_H

#include <ztNode.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace evtposttest {

// The oracle's output for its arguments.
std::string oracle(const std::string &args);

// The bytes of a file.
std::string slurp(const std::string &path);

typedef ztNode *(*Entry)(const char *fileName);

// A load with the standard output and error streams captured into out and
// err (when given).
ztNode *loadQuietly(Entry load, const std::string &path, std::string *out = NULL,
                    std::string *err = NULL);

// The processor time of `times` loads of the sound file at `path`
// through `load`: what damaged files are held against, measured in the
// same run, so that a slow or busy machine moves both alike.
double loadCost(Entry load, const std::string &path, int times);

// "" when `data`, written to `path`, loads through `load` as NULL with
// `message` ("%s" standing for the path) as its one Warning, within
// `within` seconds of processor time; else what went otherwise.
std::string refused(Entry load, const std::string &path, const std::string &data,
                    const std::string &message, double within);

// The slowest processor time of `data` through the fuzz target of `ext`
// cut inside the word at an offset and with that word overwritten by -1,
// by 0x7ffffff0 and by 0x80000000 (offsets every word up to `dense`, every
// `step` bytes after), as a share of a hundred loads of `data` intact.
double slowestDamaged(const char *ext, const std::string &data, size_t dense, size_t step);

// A terrain node's LOD ranges, vertices, faces and colour records.
std::string dumpTerrain(ztNode *asd);

// A tile tree: groups, geodes, strips and every strip vertex's values
// (position, normal and colour when bound, texture coordinate).
std::string dumpTiles(ztNode *root);

} // namespace evtposttest

#endif
