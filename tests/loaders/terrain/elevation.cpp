/*
 * Turns the text the Python oracle prints into grids of expected points: a head line gives a
 * grid's size, then each point has its own line.
 */
#include "loaders/terrain/elevation.h"

#include "zt/terrain/forest.h"

#include <sstream>

namespace elevationtest {

std::vector<std::string> oracle(const std::string &args)
{
    return terraintest::python(ZT_ELEVATION_ORACLE, args);
}

namespace {

// "nx ny" and the points from `at` on; `at` moves past them.
Expected readPoints(const std::vector<std::string> &lines, size_t &at, std::istringstream &head)
{
    Expected e;
    // A head that ends after ny leaves voids and lowest at 0.
    head >> e.nx >> e.ny >> e.voids >> e.lowest;
    // Output that ends early leaves points shorter than 3 * nx * ny.
    for (int k = 0; k < e.nx * e.ny && at < lines.size(); k++, at++) {
        std::istringstream in(lines[at]);
        double v[3] = {0, 0, 0};
        in >> v[0] >> v[1] >> v[2];
        e.points.insert(e.points.end(), v, v + 3);
    }
    return e;
}

// The points of the oracle's output lines.
Expected pointLines(const std::vector<std::string> &lines)
{
    size_t at = 1;
    std::istringstream head(lines.empty() ? "" : lines[0]);
    return readPoints(lines, at, head);
}

} // namespace

Expected points(const std::string &path) { return pointLines(oracle("points " + path)); }

Expected longDem(const std::string &folder) { return pointLines(oracle("long " + folder)); }

std::vector<Case> edgeCases(const std::string &folder)
{
    const std::vector<std::string> lines = oracle("cases " + folder);
    std::vector<Case> out;
    for (size_t at = 0; at < lines.size();) {
        std::istringstream head(lines[at++]);
        std::string word;
        Case c;
        // Extraction stops at blanks, so neither name nor path may hold one.
        head >> word >> c.name >> c.path;
        c.want = readPoints(lines, at, head);
        out.push_back(c);
    }
    return out;
}

} // namespace elevationtest
