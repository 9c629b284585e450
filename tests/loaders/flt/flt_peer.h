// Running OpenSceneGraph's tools from the loader's tests, and writing the
// files the tests make and reading them back.
#ifndef ZT_TESTS_LOADERS_FLT_PEER_H
#define ZT_TESTS_LOADERS_FLT_PEER_H

#include "flt_files.h"
#include "support/child.h"

#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>

// OpenSceneGraph's tools, built with the tests' sanitizers: its plug-in
// keeps memory to the end.
#define ZT_PEER_ENV "ASAN_OPTIONS=detect_leaks=0 OSG_NOTIFY_LEVEL=FATAL "

namespace flttest {

// What the command printed on its standard output.
inline std::string run(const std::string &command) { return zttest::commandOutput(command); }

inline void writeFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream o(path, std::ios::binary);
    o.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

inline Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace flttest

#endif
