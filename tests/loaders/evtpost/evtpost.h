// What the evt and post tests share: the oracle, a loaded terrain node's
// and tile tree's dumps in the oracle's text.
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

// A terrain node's LOD ranges, vertices, faces and colour records.
std::string dumpTerrain(ztNode *asd);

// A tile tree: groups, geodes, strips and every strip vertex's values
// (position, normal and colour when bound, texture coordinate).
std::string dumpTiles(ztNode *root);

} // namespace evtposttest

#endif
