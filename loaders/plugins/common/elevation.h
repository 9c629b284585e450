// What the elevation plug-ins share: the file closed however the load
// ends, the bound on the grid, and the grid of points relative to its
// origin handed to the terrain builder.
#ifndef ZT_PLUGINS_COMMON_ELEVATION_H
#define ZT_PLUGINS_COMMON_ELEVATION_H

#include <ztNode.h>
#include <ztVec3.h>

#include <stdio.h>

#include <vector>

namespace ztplugin {

struct FileCloser {
    FILE *file;
    ~FileCloser() { close(); }
    void close()
    {
        if (file != NULL)
            fclose(file);
        file = NULL;
    }
};

// begin(), the file opened from the search path and its first `size`
// bytes read into header: the open file, or NULL (after the class-5
// Warning `shortHeader`, its %s the entry, when the header is cut short).
FILE *openWithHeader(const char *entry, const char *fileName, char *header, size_t size,
                     const char *shortHeader);

// The largest grid the elevation plug-ins take, in points.
const long long maxGridPoints = 1LL << 24;

// False after a class-5 Warning when nx x ny (in 64 bits) is above
// maxGridPoints.
bool gridFits(const char *entry, const char *fileName, long long nx, long long ny);

// nx x ny points (point (i, j) at j * nx + i), each its position minus
// the origin: computed in double, stored as floats.
class Grid {
public:
    Grid(int nx, int ny);
    // The origin: WGS84 of (latitude, longitude, 0), or (x, y, 0).
    void geographic(double latitude, double longitude);
    void planar(double x, double y);
    // Point (i, j) at WGS84 of (latitude, longitude, height), or at
    // (x, y, height).
    void place(int i, int j, double latitude, double longitude, double height);
    void placePlanar(int i, int j, double x, double y, double height);
    // Reports "<entry>: <file>" and the dimensions, builds the terrain
    // node with at most `levels` levels and reports its levels of detail;
    // NULL after a class-5 Warning when a point lies beyond 1e30 of the
    // origin.
    ztNode *build(const char *entry, const char *fileName, int levels);

private:
    int nx_, ny_;
    bool far_ = false; // a point beyond a float's range
    double origin_[3] = {0, 0, 0};
    std::vector<ztVec3> points_;
    void set(int i, int j, const double *p);
};

} // namespace ztplugin

#endif
