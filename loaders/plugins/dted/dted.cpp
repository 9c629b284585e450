// DTED elevation cells: a text header, then one big-endian record per
// longitude line holding the elevations of every latitude line, placed on
// the WGS84 ellipsoid relative to the cell's origin and handed to the
// terrain builder; void posts take heights from their neighbours.
#include "common/elevation.h"
#include "common/plugin.h"

#include <ztdplugins.h>
#include <ztNotify.h>

#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

namespace {

const char *const entry = "ztdLoadFile_dted";

// Header: user header label (none of its fields is read: the origin,
// intervals and line counts are the data set identification's) and data
// set identification, then the accuracy description, skipped.
const int headerBytes = 728, skippedBytes = 2700;
// Per longitude line: 8 bytes, the elevations, 4 bytes.
const int recordHead = 8, recordTail = 4;

// A field of `width` decimal digits.
bool digits(const char *p, int width, int &value)
{
    value = 0;
    for (int i = 0; i < width; i++) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = 10 * value + (p[i] - '0');
    }
    return true;
}

// An angle DDMMSS (or DDDMMSS), tenths and hemisphere, in radians.
bool angle(const char *p, int degreeDigits, char negative, double &radians)
{
    int d, m, s, tenths;
    if (!digits(p, degreeDigits, d) || !digits(p + degreeDigits, 2, m) ||
        !digits(p + degreeDigits + 2, 2, s) || !digits(p + degreeDigits + 5, 1, tenths))
        return false;
    radians = (((double)d * 3600 + m * 60 + s) * 10 + tenths) * M_PI / 6480000.0;
    if (p[degreeDigits + 6] == negative)
        radians = -radians;
    return true;
}

} // namespace

static ztNode *loadDted(const char *fileName)
{
    char h[headerBytes];
    const char *shortHeader = "%s: Error reading DTED file header of %s";
    ztplugin::FileCloser in{ztplugin::openWithHeader(entry, fileName, h, sizeof h, shortHeader)};
    FILE *f = in.file;
    if (f == NULL)
        return NULL;
    int latLines, lonLines, latStep, lonStep;
    double lat0, lon0;
    const char *bad = !angle(h + 265, 2, 'S', lat0)   ? "latitude of origin"
                      : !angle(h + 274, 3, 'W', lon0) ? "longitude of origin"
                      : !digits(h + 353, 4, latStep)  ? "latitude interval"
                      : !digits(h + 357, 4, lonStep)  ? "longitude interval"
                      : !digits(h + 361, 4, latLines) ? "number of latitude lines"
                      : !digits(h + 365, 4, lonLines) ? "number of longitude lines"
                                                      : NULL;
    if (bad != NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: the %s is not a number", entry,
                 fileName, bad);
        return NULL;
    }
    if (memcmp(h + 344, "0000000.0", 9) != 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: Unsupported orientation angle.", entry);
    if (latLines < 2 || lonLines < 2 || latStep == 0 || lonStep == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s: %s: %d x %d lines %d x %d tenths of a second apart; at least 2 x 2 lines "
                 "a non-zero interval apart are needed",
                 entry, fileName, lonLines, latLines, lonStep, latStep);
        return NULL;
    }
    // Nothing is allocated for lines the file does not hold.
    const long long record = recordHead + 2LL * latLines + recordTail;
    const long long want = headerBytes + skippedBytes + lonLines * record;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || (long long)st.st_size != want) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s: %s: %d x %d lines need %lld bytes, the file has %lld", entry, fileName,
                 lonLines, latLines, want, (long long)st.st_size);
        return NULL;
    }
    if (!ztplugin::gridFits(entry, fileName, lonLines, latLines) ||
        fseek(f, headerBytes + skippedBytes, SEEK_SET) != 0)
        return NULL;

    const double latInterval = latStep * M_PI / 6480000.0, lonInterval = lonStep * M_PI / 6480000.0;
    ztplugin::Grid grid(lonLines, latLines);
    grid.geographic(lat0, lon0);
    for (int j = 0; j < latLines; j++)
        grid.row(j, lat0 + j * latInterval);
    std::vector<unsigned short> elevations((size_t)latLines);
    unsigned char skip[recordHead];
    for (int i = 0; i < lonLines; i++) {
        if (!ztplugin::readAll(entry, fileName, "elevations", skip, 1, recordHead, f) ||
            !ztplugin::readAll(entry, fileName, "elevations", elevations.data(), 2,
                               (size_t)latLines, f) ||
            !ztplugin::readAll(entry, fileName, "elevations", skip, 1, recordTail, f))
            return NULL;
        grid.column(i, lon0 + i * lonInterval);
        for (int j = 0; j < latLines; j++) {
            // Sign and magnitude; -32767 (every bit set) is a void.
            const unsigned short e = elevations[(size_t)j];
            const double height = e & 0x8000 ? -(double)(e & 0x7FFF) : (double)e;
            if (height != ztplugin::voidElevation)
                grid.height(i, j, height);
        }
    }
    in.close();
    return grid.build(entry, fileName, 6);
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_dted(const char *fileName)
{
    return ztplugin::guarded(entry, fileName, loadDted);
}
