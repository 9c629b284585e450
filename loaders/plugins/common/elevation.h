// What the elevation plug-ins share: the file closed however the load
// ends, the bound on the grid, and the grid of points relative to its
// origin handed to the terrain builder.
#ifndef ZT_PLUGINS_COMMON_ELEVATION_H
#define ZT_PLUGINS_COMMON_ELEVATION_H

#include <ztNode.h>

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
// Warning `shortHeader`, its %s the entry and the file, when the header
// is cut short; a file that cannot be found or opened has ztdOpenFile's
// message).
FILE *openWithHeader(const char *entry, const char *fileName, char *header, size_t size,
                     const char *shortHeader);

// The largest grid the elevation plug-ins take, in points.
const long long maxGridPoints = 1LL << 24;

// False after a class-5 Warning when nx x ny (in 64 bits) is above
// maxGridPoints.
bool gridFits(const char *entry, const char *fileName, long long nx, long long ny);

// The elevation formats' no-data value: a void post.
const int voidElevation = -32767;

// nx x ny posts (post (i, j) at j * nx + i), each a height or a void, on
// columns and rows of their own: a longitude per column and a latitude
// per row (radians) on the WGS84 ellipsoid, or an x per column and a y
// per row in the plane. Built as points relative to the origin, computed
// in double and stored as floats.
class Grid {
public:
    Grid(int nx, int ny);
    // The origin: WGS84 of (latitude, longitude, 0), or (x, y, 0); every
    // post is placed as the origin is.
    void geographic(double latitude, double longitude);
    void planar(double x, double y);
    // A column's longitude or x, a row's latitude or y.
    void column(int i, double value) { columns_[(size_t)i] = value; }
    void row(int j, double value) { rows_[(size_t)j] = value; }
    // A post's height, or its void (every post is void until given one).
    void height(int i, int j, double h)
    {
        const size_t at = (size_t)j * (size_t)nx_ + (size_t)i;
        heights_[at] = h;
        void_[at] = 0;
    }
    // Void posts take the mean height of the nearest valid posts along
    // their row and column (one Notice with their count); then reports
    // "<entry>: <file>" and the dimensions, builds the terrain node with
    // at most `levels` levels and reports its levels of detail. NULL
    // after a class-5 Warning when every post is void or a point lies
    // beyond 1e30 of the origin.
    ztNode *build(const char *entry, const char *fileName, int levels);

private:
    int nx_, ny_;
    bool geographic_ = false;
    double origin_[3] = {0, 0, 0};
    std::vector<double> columns_, rows_, heights_;
    std::vector<unsigned char> void_; // 1 void, 0 valid
};

// Gives every void post of an nx x ny grid (isVoid[j * nx + i] nonzero)
// the mean of the nearest valid posts along its row and its column (up to
// four); a void post none of whose row or column is valid takes, in a
// second round, the same mean over the posts the first round filled. The
// number of posts filled, or -1 (nothing changed) when every post is
// void.
long long fillVoids(int nx, int ny, std::vector<double> &heights,
                    const std::vector<unsigned char> &isVoid);

} // namespace ztplugin

#endif
