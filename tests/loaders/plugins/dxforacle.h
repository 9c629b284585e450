// ezdxf as the dxf tests' oracle: drawings it writes, and its reading of
// DXF files (their triangles and the kinds of entity that draw none),
// many files to one run of the interpreter.
#ifndef ZT_TESTS_LOADERS_PLUGINS_DXFORACLE_H
#define ZT_TESTS_LOADERS_PLUGINS_DXFORACLE_H

#include "loaders/plugins/plugins.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace plugintest {

// Writes the named drawings (all of them when none is named) into dir
// as <name>.dxf.
inline void ezdxfWrite(const std::string &dir, const std::string &names = "")
{
    run("/usr/bin/python3 " ZT_DXF_ORACLE " write " + dir + " " + names);
}

// Writes the fuzz target's seeds into dir as <name>.dxf: small drawings
// of only the layer table, the blocks and the entities, no header.
inline void ezdxfSeeds(const std::string &dir)
{
    run("/usr/bin/python3 " ZT_DXF_ORACLE " seeds " + dir);
}

struct EzdxfReading {
    std::vector<Tri> triangles;
    std::vector<std::string> skipped; // "KIND count", sorted
};

// ezdxf's reading of each file, by path.
inline std::map<std::string, EzdxfReading> ezdxfRead(const std::vector<std::string> &paths)
{
    std::string args;
    for (const std::string &p : paths)
        args += " " + p;
    std::istringstream out(run("/usr/bin/python3 " ZT_DXF_ORACLE " read" + args));
    std::map<std::string, EzdxfReading> readings;
    std::string line, file, faces;
    bool inSkipped = false;
    auto flush = [&] {
        if (!file.empty())
            readings[file].triangles = parseTriangles(faces);
        faces.clear();
    };
    while (std::getline(out, line)) {
        if (line.rfind("file ", 0) == 0) {
            flush();
            file = line.substr(5);
            inSkipped = false;
        } else if (line == "skipped") {
            inSkipped = true;
        } else if (inSkipped) {
            readings[file].skipped.push_back(line);
        } else {
            faces += line + "\n";
        }
    }
    flush();
    return readings;
}

} // namespace plugintest

#endif
