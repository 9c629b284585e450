// The poly loader: numbered points with optional colours, normals and
// texture coordinates, then polygons by point number, as lit polygons.
#include <ztdplugins.h>
#include <ztNotify.h>

#include "common/plugin.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

namespace {

// Reads a text file in one pass: a "points" line, numbered point lines, a "polys" line, then
// numbered polygon lines that refer back to the points. Load::read() drives it: the points are
// kept in a vector, and polygon() copies the corners it names into the shared geom and hands that
// to the builder at once. The points must therefore be complete before the first polygon. A bad
// heading or index empties the builder, and the entry returns NULL.
const char *const kEntry = "ztdLoadFile_poly";

enum { HAS_POS = 1, HAS_COLOR = 2, HAS_NORMAL = 4, HAS_TEX = 8 };

struct Point {
    float pos[3] = {0, 0, 0};
    float color[4] = {0, 0, 0, 1};
    float normal[3] = {0, 0, 0};
    float tex[2] = {0, 0};
    int flags = 0;
};

// The next significant line, from its first non-blank character: lines
// that are blank or start with '#', '!' or '$' are skipped.
const char *getNextLine(FILE *f, std::string &line)
{
    while (ztplugin::readLine(f, line)) {
        const char *p = line.c_str();
        while (isspace((unsigned char)*p))
            p++;
        if (*p != '\0' && *p != '#' && *p != '!' && *p != '$')
            return p;
    }
    return NULL;
}

// "<integer>:" at p; the text after it in rest.
bool numbered(const char *p, const char **rest)
{
    // sscanf counts only the number, so used staying at -1 is what shows a missing colon: "12 3"
    // returns 1 but is refused. The number itself is not passed on: points count by their order in
    // the file, whatever their labels say.
    int n, used = -1;
    if (sscanf(p, "%d:%n", &n, &used) < 1 || used < 0)
        return false;
    *rest = p + used;
    return true;
}

const char *skipSeparators(const char *p)
{
    while (isspace((unsigned char)*p) || *p == '<')
        p++;
    return p;
}

// A colour "c(r,g,b)" or "c(r,g,b,a)" at p: true with p moved past it.
bool colorAt(const char *&p, float *rgba)
{
    // The form with four values is tried first; on "c(1,0,0)" it stops after 3 values, and the
    // second form then matches with alpha 1. The values go through c, so rgba and p are untouched
    // when neither form fits.
    int used = -1;
    float c[4] = {0, 0, 0, 1};
    if (sscanf(p, "c(%f,%f,%f,%f)%n", &c[0], &c[1], &c[2], &c[3], &used) == 4 && used > 0) {
    } else if (used = -1, sscanf(p, "c(%f,%f,%f)%n", &c[0], &c[1], &c[2], &used) == 3 &&
                              used > 0) {
        c[3] = 1.0f;
    } else {
        return false;
    }
    memcpy(rgba, c, sizeof c);
    p += used;
    return true;
}

// Attributes may come in any order, and a repeated one overwrites the earlier value. The first
// text that is none of the three forms ends the scan, and the rest of the line is ignored.
void readAttributes(const char *p, Point &pt)
{
    for (;;) {
        p = skipSeparators(p);
        int used = -1;
        float v[3];
        if (colorAt(p, pt.color)) {
            pt.flags |= HAS_COLOR;
        } else if (sscanf(p, "n(%f,%f,%f)%n", &v[0], &v[1], &v[2], &used) == 3 && used > 0) {
            memcpy(pt.normal, v, sizeof pt.normal);
            pt.flags |= HAS_NORMAL;
            p += used;
        } else if (sscanf(p, "uv(%f,%f)%n", &v[0], &v[1], &used) == 2 && used > 0) {
            memcpy(pt.tex, v, sizeof pt.tex);
            pt.flags |= HAS_TEX;
            p += used;
        } else {
            return;
        }
    }
}

struct Load : ztplugin::Source {
    std::vector<Point> points;
    long polys = 0;

    // The builder keeps polygons between calls, so a failed load has to empty it; the false is
    // handed up through polygon() and read().
    bool fail()
    {
        ztdResetBldrGeometry();
        return false;
    }

    // A file that is not a poly file: the class-5 Warning
    // "ztdLoadFile_poly: <file><why>".
    bool refuse(const char *why)
    {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s%s", kEntry, fileName, why);
        return fail();
    }

    // One polygon line after its number; false after the load failed.
    bool polygon(const char *p)
    {
        std::vector<int> index;
        for (;;) {
            char *end;
            const long k = strtol(p, &end, 10);
            if (end == p)
                break;
            // Polygons count points from 1: with 8 points, 1 to 8 are valid and 8 reads points[7].
            // Any other number ends the whole load.
            if (k < 1 || k > (long)points.size()) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: index %ld out of range [0 .. %d]",
                         kEntry, k - 1, (int)points.size());
                return fail();
            }
            index.push_back((int)k);
            p = end;
        }
        float own[4];
        const char *q = skipSeparators(p);
        const bool colored = colorAt(q, own);
        // A line's count of corners is checked before it is doubled.
        if (index.size() > (size_t)INT_MAX / 2)
            return true; // too large to hold: left out
        const int n = (int)index.size();
        // Twice the need is asked for, so slightly larger polygons later need no new resize. When
        // no room can be made, this polygon is left out and the load goes on.
        if (n > geom->maxVerts && ztdResizeGeom(geom, 2 * n) == NULL)
            return true;
        // An attribute is bound per vertex only if every corner has it. With corner flags 6, 6 and
        // 4 the result is 4: normals are used, colours are not per vertex.
        int all = HAS_COLOR | HAS_NORMAL | HAS_TEX;
        for (int i = 0; i < n; i++) {
            const Point &pt = points[(size_t)index[(size_t)i] - 1];
            memcpy(geom->coords[i].vec, pt.pos, sizeof pt.pos);
            if (pt.flags & HAS_COLOR)
                memcpy(geom->colors[i].vec, pt.color, sizeof pt.color);
            if (pt.flags & HAS_NORMAL)
                memcpy(geom->norms[i].vec, pt.normal, sizeof pt.normal);
            if (pt.flags & HAS_TEX)
                memcpy(geom->texCoords[i].vec, pt.tex, sizeof pt.tex);
            all &= pt.flags;
        }
        if (colored) {
            for (int i = 0; i < n; i++)
                memcpy(geom->colors[i].vec, own, sizeof own);
            all |= HAS_COLOR;
        }
        if (n < 3)
            return true;
        geom->numVerts = n;
        geom->primtype = ZTD_POLYGON;
        geom->cbind = all & HAS_COLOR ? ZTD_PER_VERTEX : ZTD_PER_PRIM;
        geom->nbind = all & HAS_NORMAL ? ZTD_PER_VERTEX : ZTD_OFF;
        geom->tbind = all & HAS_TEX ? ZTD_PER_VERTEX : ZTD_OFF;
        ztdAddBldrGeom(geom, 1);
        polys++;
        return true;
    }

    bool read()
    {
        std::string line;
        const char *p = getNextLine(file, line);
        if (p == NULL || strncasecmp(p, "points", 6) != 0)
            return refuse(" does not begin with \"points\"");
        const char *rest;
        while ((p = getNextLine(file, line)) != NULL && numbered(p, &rest)) {
            Point pt;
            int used = -1;
            if (sscanf(rest, "%f %f %f%n", &pt.pos[0], &pt.pos[1], &pt.pos[2], &used) == 3 &&
                used > 0) {
                pt.flags |= HAS_POS;
                readAttributes(rest + used, pt);
            }
            // A line whose position cannot be read is still stored, with zeros for the missing
            // values, so the points after it keep their numbers.
            points.push_back(pt);
        }
        if (p == NULL || strncasecmp(p, "polys", 5) != 0)
            return refuse(": \"polys\" does not follow the points");
        // The first line that is not numbered ends the polygons without an error; text after it is
        // not read.
        while ((p = getNextLine(file, line)) != NULL && numbered(p, &rest))
            if (!polygon(rest))
                return false;
        return true;
    }
};

} // namespace

static ztNode *loadPoly(const char *fileName)
{
    Load load;
    if (!load.open(kEntry, fileName, 256))
        return NULL;
    // Colour slot 0 needs a value before the first polygon, as one without colours writes none and
    // is bound ZTD_PER_PRIM.
    ztplugin::randomColor(load.geom->colors[0].vec);
    ztplugin::litState();
    if (!load.read())
        return NULL;
    load.close();
    return ztplugin::finish(kEntry, fileName,
                            {{"    Input vertices:     %8ld", (long)load.points.size()},
                             {"    Input polygons:     %8ld", load.polys}});
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_poly(const char *fileName)
{
    return ztplugin::guarded(kEntry, fileName, loadPoly);
}
