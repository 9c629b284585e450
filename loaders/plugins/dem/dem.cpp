// USGS DEM elevation files: a text header of fixed-width fields, then
// one profile (a column of elevations) per grid column, read as free
// text. Geographic grids are placed on the WGS84 ellipsoid, planar ones
// as they are, relative to the grid's origin, and handed to the terrain
// builder. Void posts (the format's no-data value, and the rows beyond a
// profile's ends) take heights from their neighbours.
#include "common/elevation.h"
#include "common/plugin.h"

#include <ztdplugins.h>
#include <ztNotify.h>

#include <ctype.h>
#include <limits.h>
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

// Skips a real number of the free text: blanks, then a sign, digits, a
// point, digits and an exponent of a marker (D or E), a sign and at most
// two digits, as the format's fixed-width real fields write it. The
// profile's elevations follow its maximum elevation without a blank when
// the first fills its field (a void, -32767): reading stops where the
// real ends, and the elevation is read next. Without a number there, the
// next word is skipped. False at the end of the file.
bool skipReal(FILE *f)
{
    int c;
    while ((c = getc(f)) != EOF && isspace(c))
        ;
    if (c == EOF)
        return false;
    auto digits = [&](int most) {
        int n = 0;
        while (n < most && c != EOF && isdigit(c)) {
            c = getc(f);
            n++;
        }
        return n;
    };
    bool number = false;
    if (c == '+' || c == '-')
        c = getc(f);
    number = digits(INT_MAX) > 0;
    if (c == '.') {
        c = getc(f);
        number = digits(INT_MAX) > 0 || number;
    }
    if (number && (c == 'D' || c == 'd' || c == 'E' || c == 'e')) {
        c = getc(f);
        if (c == '+' || c == '-')
            c = getc(f);
        digits(2);
    }
    if (!number)
        while (c != EOF && !isspace(c))
            c = getc(f);
    if (c != EOF)
        ungetc(c, f);
    return true;
}

// The first fields of a profile: the row id, skipped, then the column
// id, the number of elevations and the number of columns. They are
// integers six characters wide, and one of six digits (a profile of
// 100,000 elevations or more) leaves no blank before it: after the row id
// (read as free text, its last digit ends its field) the next three are
// read by place, each six characters of blanks, a sign and digits.
// Fields not so aligned are read as free text. False when they cannot be
// read.
bool profileCounts(FILE *f, int &column, int &m, int &columns)
{
    if (fscanf(f, "%*d") == EOF)
        return false;
    const long at = ftell(f);
    char text[19];
    int *values[3] = {&column, &m, &columns};
    bool placed = at >= 0 && fread(text, 1, 18, f) == 18;
    for (int k = 0; placed && k < 3; k++) {
        const char *field = text + 6 * k;
        int c = 0;
        while (c < 6 && field[c] == ' ')
            c++;
        const int digitsFrom = c < 6 && (field[c] == '-' || field[c] == '+') ? c + 1 : c;
        placed = digitsFrom < 6;
        for (int d = digitsFrom; placed && d < 6; d++)
            placed = isdigit((unsigned char)field[d]) != 0;
        if (placed) {
            char one[7];
            memcpy(one, field, 6);
            one[6] = '\0';
            *values[k] = atoi(one);
        }
    }
    if (placed)
        return true;
    return at >= 0 && fseek(f, at, SEEK_SET) == 0 &&
           fscanf(f, "%d%d%d", &column, &m, &columns) == 3;
}

struct Profile {
    double x, y, datum;
    long long first; // row of the first elevation
    std::vector<int> elevations;
};

// The least share of a grid's posts its profiles must hold: a few
// elevations spread over rows far apart are no grid.
const long long postsPerElevation = 16;

// "ztdLoadFile_dem: <file>: <why>" at Warning, class 5; NULL.
ztNode *refuse(const char *fileName, const char *why, long long a = 0, long long b = 0)
{
    char text[160];
    snprintf(text, sizeof text, why, a, b);
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: %s", entry, fileName, text);
    return NULL;
}

} // namespace

static ztNode *loadDem(const char *fileName)
{
    char h[headerBytes];
    const char *shortHeader = "%s:  Error reading DEM file header of %s";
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
                 "%s:  Unsupported ground planimetric coordinate unit code: %d in %s", entry,
                 planCode, fileName);
        return NULL;
    }
    switch (elevCode) {
    case 1: elevFactor = 0.3048; break;
    case 2: elevFactor = 1.0; break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s:  Unsupported elevation coordinate unit code: %d in %s", entry, elevCode,
                 fileName);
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
                 "%s:  Unsupported dimensions for array of profiles: %d x %d in %s\n", entry,
                 profileRows, n, fileName);
        // The grid needs two columns; other row counts are read as one.
        if (n < 2)
            return NULL;
    }

    std::vector<Profile> profiles;
    long long firstRow = 0, lastRow = 0, read = 0;
    double ymin = 0;
    for (int i = 0; i < n; i++) {
        int column, m, columns;
        char xs[64], ys[64], ds[64];
        if (!profileCounts(f, column, m, columns) || fscanf(f, "%63s%63s%63s", xs, ys, ds) < 3 ||
            !skipReal(f) || !skipReal(f)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "%s: Error reading profile #%d in DEM file header of %s", entry, i + 1,
                     fileName);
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
        read += m;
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
    // The grid is bounded by what the file holds: profiles of different
    // lengths leave some of their rectangle void, but a few elevations
    // spread over rows far apart would make a grid of voids.
    if (read * postsPerElevation < n * rows) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s: %s: %lld elevations for a grid of %d x %lld posts; at least one post "
                 "in %lld must be read",
                 entry, fileName, read, n, rows, postsPerElevation);
        return NULL;
    }

    ztplugin::Grid grid(n, (int)rows);
    if (geographic)
        grid.geographic(ymin * factor, profiles[0].x * factor);
    else
        grid.planar(profiles[0].x * factor, ymin * factor);
    for (long long j = 0; j < rows; j++)
        grid.row((int)j, (ymin + (double)j * yres) * factor);
    for (int i = 0; i < n; i++) {
        Profile &p = profiles[(size_t)i];
        grid.column(i, p.x * factor);
        // Rows beyond the profile's ends, and its voids, stay void.
        const long long skip = p.first - firstRow;
        for (size_t k = 0; k < p.elevations.size(); k++)
            if (p.elevations[k] != ztplugin::voidElevation)
                grid.height(i, (int)(skip + (long long)k),
                            (zres * p.elevations[k] + p.datum) * elevFactor);
        std::vector<int>().swap(p.elevations);
    }
    std::vector<Profile>().swap(profiles);
    return grid.build(entry, fileName, 10);
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_dem(const char *fileName)
{
    return ztplugin::guarded(entry, fileName, loadDem);
}
