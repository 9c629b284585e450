// What the evt and post tests share: the oracle, a loaded terrain node's
// and tile tree's dumps in the oracle's text, quiet and refused loads.
#ifndef ZT_TESTS_LOADERS_EVTPOST_EVTPOST_H
#define ZT_TESTS_LOADERS_EVTPOST_EVTPOST_H

#include <ztNode.h>

#include "support/cost.h"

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

// The work of `times` loads of the sound file at `path` through `load`:
// what damaged files are held against.
zttest::Work loadCost(Entry load, const std::string &path, int times);

// "" when `data`, written to `path`, loads through `load` as NULL with
// `message` ("%s" standing for the path) as its one Warning, within the
// work `within`; else what went otherwise.
std::string refused(Entry load, const std::string &path, const std::string &data,
                    const std::string &message, const zttest::Work &within);

// `data` through the fuzz target of `ext` cut inside the word at an
// offset and with that word overwritten by -1, by 0x7ffffff0 and by
// 0x80000000 (offsets every word up to `dense`, every `step` bytes after),
// each held against a hundred loads of `data` intact: "" when none does
// more work, else the first that does and its work.
std::string damagedOverIntact(const char *ext, const std::string &data, size_t dense,
                              size_t step);

// A terrain node's LOD ranges, vertices, faces and colour records.
std::string dumpTerrain(ztNode *asd);

// A tile tree: groups, geodes, strips and every strip vertex's values
// (position, normal and colour when bound, texture coordinate).
std::string dumpTiles(ztNode *root);

} // namespace evtposttest

#endif
