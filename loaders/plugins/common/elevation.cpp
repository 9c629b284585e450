#include "common/elevation.h"
#include "common/plugin.h"

#include <ztdplugins.h>
#include <ztdu.h>
#include <ztNotify.h>

#include <math.h>

namespace ztplugin {

FILE *openWithHeader(const char *entry, const char *fileName, char *header, size_t size,
                     const char *shortHeader)
{
    if (!begin(entry))
        return NULL;
    FILE *f = ztdOpenFile(fileName);
    if (f != NULL && fread(header, 1, size, f) != size) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, shortHeader, entry);
        fclose(f);
        f = NULL;
    }
    return f;
}

bool gridFits(const char *entry, const char *fileName, long long nx, long long ny)
{
    if (nx * ny <= maxGridPoints)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
             "%s: %s: a grid of %lld x %lld points is larger than %lld points", entry, fileName,
             nx, ny, maxGridPoints);
    return false;
}

Grid::Grid(int nx, int ny) : nx_(nx), ny_(ny), points_((size_t)nx * (size_t)ny) {}

void Grid::geographic(double latitude, double longitude)
{
    WGS84_to_Cartesian(latitude, longitude, 0.0, origin_);
}

void Grid::planar(double x, double y)
{
    origin_[0] = x;
    origin_[1] = y;
    origin_[2] = 0.0;
}

void Grid::set(int i, int j, const double *p)
{
    ztVec3 &v = points_[(size_t)j * (size_t)nx_ + (size_t)i];
    for (int k = 0; k < 3; k++) {
        const double d = p[k] - origin_[k];
        far_ = far_ || !(fabs(d) <= 1e30);
        v[k] = far_ ? 0.0f : (float)d;
    }
}

void Grid::place(int i, int j, double latitude, double longitude, double height)
{
    double p[3];
    WGS84_to_Cartesian(latitude, longitude, height, p);
    set(i, j, p);
}

void Grid::placePlanar(int i, int j, double x, double y, double height)
{
    const double p[3] = {x, y, height};
    set(i, j, p);
}

ztNode *Grid::build(const char *entry, const char *fileName, int levels)
{
    if (far_) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: a point lies beyond 1e30 of the origin",
                 entry, fileName);
        return NULL;
    }
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "%s: %s", entry, fileName);
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "Dimensions: %d x %d vertices", nx_, ny_);
    ztASD *asd = ztdBuildASD(nx_, ny_, points_.data(), 0, levels, 0, 0, 0, 0, 0);
    std::vector<ztVec3>().swap(points_);
    if (asd != NULL) {
        int kinds = 0, lods = 0;
        void *data = NULL;
        ztGetASDAttr(asd, ZTASD_ATTR_LOD_RANGES, &kinds, &lods, &data);
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "Levels of Detail: %d", lods);
    }
    return (ztNode *)asd;
}

} // namespace ztplugin
