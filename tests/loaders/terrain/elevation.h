// What the elevation tests share: the oracle, the points it expects of a
// file and its edge-case files.
#ifndef ZT_TESTS_LOADERS_TERRAIN_ELEVATION_H
#define ZT_TESTS_LOADERS_TERRAIN_ELEVATION_H

#include <stddef.h>

#include <string>
#include <vector>

namespace elevationtest {

// Runs elevation_oracle.py with the arguments; its output lines.
std::vector<std::string> oracle(const std::string &args);

// nx x ny points, x y z each, row by row, relative to the origin; for a
// file GDAL wrote, its void posts and its lowest valid height.
struct Expected {
    int nx = 0, ny = 0;
    std::vector<double> points;
    int voids = 0;
    double lowest = 0;
};
// The grid GDAL reads from a file, its voids filled and placed by numpy.
Expected points(const std::string &path);

// long.dem written into the folder by GDAL (2 x 100,000 posts, its
// elevation counts filling their fields) and the points numpy put there.
Expected longDem(const std::string &folder);

struct Case {
    std::string name, path;
    Expected want;
};
// The hand-written edge-case files, written into the folder: four dem,
// two dted, then a dem with voids.
std::vector<Case> edgeCases(const std::string &folder);

} // namespace elevationtest

#endif
