// USGS DEM elevation files: a text header of fixed-width fields, then
// one profile (a column of elevations) per grid column, read as free
// text. Geographic grids are placed on the WGS84 ellipsoid, planar ones
// as they are, relative to the grid's origin, and handed to the terrain
// builder.
#include "common/elevation.h"

#include <ztdplugins.h>
#include <ztNotify.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

const char *const entry = "ztdLoadFile_dem";
const int headerBytes = 1024;

// A header field of `width` characters as an integer ("%d").
bool chars2int(const char *text, int width, int &value)
{
    char field[32];
    memcpy(field, text, (size_t)width);
    field[width] = '\0';
    return sscanf(field, "%d", &value) == 1;
}

// A real field of `width` characters, its first 'D' exponent marker read
// as 'E'; false unless a finite number.
bool chars2double(const char *text, int width, double &value)
{
    char field[72];
    if (width >= (int)sizeof field)
        width = (int)sizeof field - 1;
    memcpy(field, text, (size_t)width);
    field[width] = '\0';
    if (char *d = strchr(field, 'D'))
        *d = 'E';
    char *end;
    value = strtod(field, &end);
    return end != field && isfinite(value);
}

struct Profile {
    double x, y, datum;
    long long first; // row of the first elevation
    std::vector<int> elevations;
};

// "ztdLoadFile_dem: <file>: <why>" at Warning, class 5; NULL.
ztNode *refuse(const char *fileName, const char *why, long long a = 0, long long b = 0)
{
    char text[160];
    snprintf(text, sizeof text, why, a, b);
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: %s", entry, fileName, text);
    return NULL;
}

} // namespace

extern "C" ztNode *ztdLoadFile_dem(const char *fileName)
{
    char h[headerBytes];
    const char *shortHeader = "%s:  Error reading DEM file header";
    ztplugin::FileCloser in{ztplugin::openWithHeader(entry, fileName, h, sizeof h, shortHeader)};
    FILE *f = in.file;
    if (f == NULL)
        return NULL;

    int planCode, elevCode, profileRows, n;
    if (!chars2int(h + 528, 6, planCode))
        return refuse(fileName, "the planimetric unit code is not a number");
    if (!chars2int(h + 534, 6, elevCode))
        return refuse(fileName, "the elevation unit code is not a number");
    bool geographic;
    double factor, elevFactor;
    switch (planCode) {
    case 0: geographic = true, factor = 1.0; break;
    case 1: geographic = false, factor = 0.3048; break;
    case 2: geographic = false, factor = 1.0; break;
    case 3: geographic = true, factor = M_PI / 648000.0; break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s:  Unsupported ground planimetric coordinate unit code: %d", entry, planCode);
        return NULL;
    }
    switch (elevCode) {
    case 1: elevFactor = 0.3048; break;
    case 2: elevFactor = 1.0; break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s:  Unsupported elevation coordinate unit code: %d", entry, elevCode);
        return NULL;
    }
    double orientation, yres, zres;
    if (!chars2double(h + 786, 24, orientation))
        return refuse(fileName, "the orientation angle is not a finite number");
    if (!chars2double(h + 828, 12, yres) || !(yres > 0))
        return refuse(fileName, "the y resolution is not a number above 0");
    if (!chars2double(h + 840, 12, zres))
        return refuse(fileName, "the z resolution is not a finite number");
    if (orientation != 0.0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s:  Unsupported orientation angle: %f", entry,
                 orientation);
    if (!chars2int(h + 852, 6, profileRows) || !chars2int(h + 858, 6, n))
        return refuse(fileName, "the dimensions of the array of profiles are not numbers");
    if (profileRows != 1 || n < 2) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s:  Unsupported dimensions for array of profiles: %d x %d\n", entry,
                 profileRows, n);
        // The grid needs two columns; other row counts are read as one.
        if (n < 2)
            return NULL;
    }

    std::vector<Profile> profiles;
    long long firstRow = 0, lastRow = 0, longest = 0;
    double ymin = 0;
    for (int i = 0; i < n; i++) {
        int column, m, columns;
        char xs[64], ys[64], ds[64];
        if (fscanf(f, "%*d%d%d%d%63s%63s%63s%*s%*s", &column, &m, &columns, xs, ys, ds) < 6) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "%s: Error reading profile #%d in DEM file header", entry, i + 1);
            return NULL;
        }
        if (column != i + 1)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "%s:  Encountered profile #%d out of sequence", entry, column);
        if (columns != 1)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "%s:  Unsupported number of columns (%d) in profile %d", entry, columns,
                     i + 1);
        Profile p;
        if (!chars2double(xs, (int)strlen(xs), p.x) || !chars2double(ys, (int)strlen(ys), p.y) ||
            !chars2double(ds, (int)strlen(ds), p.datum))
            return refuse(fileName, "profile #%lld has a coordinate that is not a finite number",
                          i + 1);
        if (m < 1 || m > ztplugin::maxGridPoints)
            return refuse(fileName, "profile #%lld has %lld elevations", i + 1, m);
        const double row = p.y / yres;
        if (!(fabs(row) < 1e9))
            return refuse(fileName, "profile #%lld starts %lld resolutions away", i + 1,
                          (long long)fmin(fabs(row), 9e18));
        p.first = (long long)round(row); // halves away from zero
        // Elevations as they come: a count the file does not hold ends
        // at its end, having allocated no more than it holds.
        for (int k = 0; k < m; k++) {
            int e;
            if (fscanf(f, "%d", &e) != 1)
                return refuse(fileName, "profile #%lld ends after %lld elevations", i + 1, k);
            p.elevations.push_back(e);
        }
        if (i == 0 || p.first < firstRow)
            firstRow = p.first;
        if (i == 0 || p.first + m - 1 > lastRow)
            lastRow = p.first + m - 1;
        if (i == 0 || p.y < ymin)
            ymin = p.y;
        if (m > longest)
            longest = m;
        profiles.push_back(std::move(p));
        if (!ztplugin::gridFits(entry, fileName, n, lastRow - firstRow + 1))
            return NULL;
    }
    in.close();
    const long long rows = lastRow - firstRow + 1;
    if (!ztplugin::gridFits(entry, fileName, n, rows))
        return NULL;
    if (rows < 2)
        return refuse(fileName, "the profiles span %lld row; at least 2 are needed", rows);
    // Ragged profiles fill a little of their rectangle at the datum; a few
    // elevations spread over a grid much larger are not a grid.
    if (rows > 2 * longest)
        return refuse(fileName, "the profiles span %lld rows, more than twice the longest (%lld)",
                      rows, longest);

    ztplugin::Grid grid(n, (int)rows);
    if (geographic)
        grid.geographic(ymin * factor, profiles[0].x * factor);
    else
        grid.planar(profiles[0].x * factor, ymin * factor);
    for (int i = 0; i < n; i++) {
        const Profile &p = profiles[(size_t)i];
        const long long skip = p.first - firstRow;
        for (long long j = 0; j < rows; j++) {
            const double y = ymin + (double)j * yres;
            const long long k = j - skip;
            const double height =
                (k >= 0 && k < (long long)p.elevations.size()
                     ? zres * p.elevations[(size_t)k] + p.datum
                     : p.datum) *
                elevFactor;
            if (geographic)
                grid.place(i, (int)j, y * factor, p.x * factor, height);
            else
                grid.placePlanar(i, (int)j, p.x * factor, y * factor, height);
        }
    }
    std::vector<Profile>().swap(profiles);
    return grid.build(entry, fileName, 10);
}
