/*
 * Turns a grid of elevation posts into a terrain node, and holds the file opening and size check
 * that loaders need before that. A loader gives Grid its origin, its column and row positions and
 * the heights it has; build() then fills the voids, places each post relative to the origin and
 * hands the points to ztdBuildASD. build() empties the height and void arrays as it goes, so a
 * Grid can be built only once.
 */
#include "common/elevation.h"
#include "common/plugin.h"

#include <ztdplugins.h>
#include <ztdu.h>
#include <ztNotify.h>
#include <ztVec3.h>

#include <math.h>

namespace ztplugin {

// On success the caller owns the file, which stands just past the header. shortHeader is used as a
// printf format, so it must take exactly two strings.
FILE *openWithHeader(const char *entry, const char *fileName, char *header, size_t size,
                     const char *shortHeader)
{
    if (!begin(entry))
        return NULL;
    FILE *f = ztdOpenFile(fileName);
    if (f != NULL && fread(header, 1, size, f) != size) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, shortHeader, entry, fileName);
        fclose(f);
        f = NULL;
    }
    return f;
}

bool gridFits(const char *entry, const char *fileName, long long nx, long long ny)
{
    // 4096 x 4096 is exactly 2^24 points and passes; 4097 x 4096 does not.
    if (nx * ny <= maxGridPoints)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
             "%s: %s: a grid of %lld x %lld points is larger than %lld points", entry, fileName,
             nx, ny, maxGridPoints);
    return false;
}

// Two rounds are enough once one post is valid: the first fills the whole row and column of that
// post, which gives every column a source for the second.
long long fillVoids(int nx, int ny, std::vector<double> &heights,
                    const std::vector<unsigned char> &isVoid)
{
    const size_t n = (size_t)nx * (size_t)ny;
    long long voids = 0;
    for (size_t k = 0; k < n; k++)
        voids += isVoid[k] != 0;
    // An empty grid also ends here, as 0 voids equal 0 posts.
    if (voids == (long long)n)
        return -1;
    if (voids == 0)
        return 0;
    // 0 void, 1 valid, 2 filled in this round (not yet a neighbour).
    std::vector<unsigned char> state(n);
    for (size_t k = 0; k < n; k++)
        state[k] = isVoid[k] ? 0 : 1;
    std::vector<double> sum(n);
    std::vector<unsigned char> count(n);
    // The nearest valid post before each post along a line of posts (from
    // `first`, `step` apart), both ways, added into the sums of the voids.
    auto sweep = [&](size_t first, size_t step, int length) {
        // In a row of 10, void, void, 40 the forward pass adds 10 to both voids and the backward
        // pass 40, so both become 25 if their columns add nothing. Distance has no weight.
        for (int way = 0; way < 2; way++) {
            bool seen = false;
            double last = 0;
            for (int k = 0; k < length; k++) {
                const size_t at = first + step * (size_t)(way ? length - 1 - k : k);
                if (state[at] == 1) {
                    seen = true;
                    last = heights[at];
                } else if (state[at] == 0 && seen) {
                    sum[at] += last;
                    count[at]++;
                }
            }
        }
    };
    long long done = 0;
    for (int round = 0; round < 2 && done < voids; round++) {
        for (int j = 0; j < ny; j++)
            sweep((size_t)j * (size_t)nx, 1, nx);
        for (int i = 0; i < nx; i++)
            sweep((size_t)i, (size_t)nx, ny);
        // Heights are written only after all sweeps of the round, so a filled post is never a
        // source in its own round. The sums need no clearing for the next one, since a post with
        // any count is filled here.
        for (size_t k = 0; k < n; k++)
            if (state[k] == 0 && count[k] > 0) {
                heights[k] = sum[k] / count[k];
                state[k] = 2;
                done++;
            }
        for (size_t k = 0; k < n; k++)
            if (state[k] == 2)
                state[k] = 1;
    }
    return done;
}

Grid::Grid(int nx, int ny)
    : nx_(nx), ny_(ny), columns_((size_t)nx), rows_((size_t)ny),
      heights_((size_t)nx * (size_t)ny), void_((size_t)nx * (size_t)ny, 1)
{
}

void Grid::geographic(double latitude, double longitude)
{
    geographic_ = true;
    WGS84_to_Cartesian(latitude, longitude, 0.0, origin_);
}

void Grid::planar(double x, double y)
{
    geographic_ = false;
    origin_[0] = x;
    origin_[1] = y;
    origin_[2] = 0.0;
}

ztNode *Grid::build(const char *entry, const char *fileName, int levels)
{
    const long long filled = fillVoids(nx_, ny_, heights_, void_);
    if (filled < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: every post is void", entry, fileName);
        return NULL;
    }
    // Swapping with an empty vector frees the memory, which clear() would not.
    std::vector<unsigned char>().swap(void_);
    if (filled > 0)
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                 "%s: %s: %lld void posts take the mean height of their nearest valid "
                 "neighbours",
                 entry, fileName, filled);
    std::vector<ztVec3> points((size_t)nx_ * (size_t)ny_);
    bool far = false; // a point beyond a float's range
    for (int j = 0; j < ny_; j++)
        for (int i = 0; i < nx_; i++) {
            const size_t at = (size_t)j * (size_t)nx_ + (size_t)i;
            double p[3] = {columns_[(size_t)i], rows_[(size_t)j], heights_[at]};
            if (geographic_)
                WGS84_to_Cartesian(rows_[(size_t)j], columns_[(size_t)i], heights_[at], p);
            for (int k = 0; k < 3; k++) {
                // Subtracted in double, because floats near 6,378,000, an Earth radius in metres,
                // are 0.5 apart; the smaller difference keeps more detail.
                const double d = p[k] - origin_[k];
                // The negated test also catches NaN. Once set, far stays set, and zeros are stored
                // so that no double too large for a float is converted.
                far = far || !(fabs(d) <= 1e30);
                points[at][k] = far ? 0.0f : (float)d;
            }
        }
    std::vector<double>().swap(heights_);
    if (far) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: a point lies beyond 1e30 of the origin",
                 entry, fileName);
        return NULL;
    }
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "%s: %s", entry, fileName);
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "Dimensions: %d x %d vertices", nx_, ny_);
    ztASD *asd = ztdBuildASD(nx_, ny_, points.data(), 0, levels, 0, 0, 0, 0, 0);
    std::vector<ztVec3>().swap(points);
    // A NULL from the builder is passed on as the result, without a message from here.
    if (asd != NULL) {
        int kinds = 0, lods = 0;
        void *data = NULL;
        ztGetASDAttr(asd, ZTASD_ATTR_LOD_RANGES, &kinds, &lods, &data);
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "Levels of Detail: %d", lods);
    }
    return (ztNode *)asd;
}

} // namespace ztplugin
