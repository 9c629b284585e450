// The bpoly loader: an indexed polygon mesh in the host's byte order,
// with 16-bit or 32-bit counts and indices by its magic number.
#include <ztdplugins.h>
#include <ztNotify.h>

#include "common/plugin.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

const char *const kEntry = "ztdLoadFile_bpoly";
// Compared as read, without swapping, so a file written in the other byte order is refused for its
// magic number.
const uint32_t kMagic16 = 0x62706f6c, kMagic32 = 0x62706f32;

enum { VERTEX_COLORS = 1, POLYGON_COLORS = 2, VERTEX_TEXCOORDS = 4, VERTEX_NORMALS = 8 };

// The file holds three colour components; read() sets the fourth to 1.
struct Vertex {
    float pos[3];
    float color[4];
    float normal[3];
    float tex[2];
};

struct Load : ztplugin::Source {
    // Must be set from the magic number before count() or index() runs, as both take their item
    // size from it.
    bool wide = false;
    uint16_t flags = 0;

    bool get(void *to, size_t n) { return fread(to, 1, n, file) == n; }

    // A count (signed) or an index (unsigned when narrow).
    bool count(long long &v)
    {
        if (wide) {
            int32_t c;
            return get(&c, 4) ? (v = c, true) : false;
        }
        // Sign extension turns a narrow 0xffff into -1, which the checks in read() then refuse.
        int16_t c;
        return get(&c, 2) ? (v = c, true) : false;
    }
    bool index(long long &v)
    {
        if (wide)
            return count(v);
        // Unsigned, so a narrow index of 40000 stays 40000; a wide index with its top bit set
        // comes out negative and fails the k < 1 test.
        uint16_t c;
        return get(&c, 2) ? (v = c, true) : false;
    }

    // Answers false so that read() can warn and fail in one return statement.
    bool refuse(const char *what, long long n)
    {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s %lld does not fit in %s", kEntry, what, n,
                 fileName);
        return false;
    }

    // The class-5 Warning "ztdLoadFile_bpoly: <file> ends inside the
    // <what>".
    bool cut(const char *what)
    {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s ends inside the %s", kEntry, fileName,
                 what);
        return false;
    }

    // The vertices are held in memory, while each polygon is gathered into the one geom record and
    // given to the builder at once. A failure midway leaves the earlier polygons in the builder,
    // so the caller must reset it.
    bool read(long long &numVerts, long long &numPolys)
    {
        uint32_t magic;
        if (!get(&magic, 4))
            return cut("header");
        if (magic != kMagic16 && magic != kMagic32) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: wrong magic number 0x%08x", kEntry,
                     fileName, (unsigned)magic);
            return false;
        }
        wide = magic == kMagic32;
        if (!count(numVerts) || !count(numPolys) || !get(&flags, 2))
            return cut("header");
        // Bytes per vertex in the file: flags of 5, colours and texture coordinates, give 12 + 12
        // + 8 = 32.
        const long long vertexSize = 12 + (flags & VERTEX_COLORS ? 12 : 0) +
                                     (flags & VERTEX_TEXCOORDS ? 8 : 0) +
                                     (flags & VERTEX_NORMALS ? 12 : 0);
        const long long countSize = wide ? 4 : 2;
        // The least a polygon can take, with no indices: 3 bytes for a narrow one without colour,
        // so 3000 bytes hold at most 1000.
        const long long polySize = 1 + (flags & POLYGON_COLORS ? 12 : 0) + countSize;
        const long long left = ztplugin::bytesLeft(file);
        // Dividing avoids the overflow a huge count could cause in a product. The check comes
        // before the vector is sized, so the length of the file bounds the allocation.
        if (numVerts < 0 || numVerts > left / vertexSize)
            return refuse("vertex count", numVerts);
        if (numPolys < 0 || numPolys > (left - numVerts * vertexSize) / polySize)
            return refuse("polygon count", numPolys);

        std::vector<Vertex> verts((size_t)numVerts);
        for (Vertex &v : verts) {
            v.color[3] = 1.0f;
            // Texture coordinates come before normals in the file, unlike in Vertex.
            if (!get(v.pos, 12) || (flags & VERTEX_COLORS && !get(v.color, 12)) ||
                (flags & VERTEX_TEXCOORDS && !get(v.tex, 8)) ||
                (flags & VERTEX_NORMALS && !get(v.normal, 12)))
                return cut("vertices");
        }
        for (long long p = 0; p < numPolys; p++) {
            unsigned char unused;
            float color[3]; // read; nothing uses it
            long long n;
            if (!get(&unused, 1) || (flags & POLYGON_COLORS && !get(color, 12)) || !count(n))
                return cut("polygons");
            // An index is as wide as a count, so countSize serves for both.
            if (n < 0 || n > ztplugin::bytesLeft(file) / countSize)
                return refuse("polygon vertex count", n);
            if (n > geom->maxVerts && ztdResizeGeom(geom, (int)n) == NULL)
                return refuse("polygon vertex count", n);
            for (long long i = 0; i < n; i++) {
                long long k;
                if (!index(k))
                    return cut("polygons");
                // File indices start at 1: k = 1 picks verts[0] and k = numVerts the last vertex,
                // while 0 is refused.
                if (k < 1 || k > numVerts) {
                    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: index %lld out of range [0 .. %lld]",
                             kEntry, k - 1, numVerts);
                    return false;
                }
                const Vertex &v = verts[(size_t)k - 1];
                memcpy(geom->coords[i].vec, v.pos, sizeof v.pos);
                if (flags & VERTEX_COLORS)
                    memcpy(geom->colors[i].vec, v.color, sizeof v.color);
                if (flags & VERTEX_NORMALS)
                    memcpy(geom->norms[i].vec, v.normal, sizeof v.normal);
                if (flags & VERTEX_TEXCOORDS)
                    memcpy(geom->texCoords[i].vec, v.tex, sizeof v.tex);
            }
            // Polygons of fewer than three corners are dropped only after their indices are read,
            // which leaves the file at the next polygon.
            if (n <= 2)
                continue;
            geom->numVerts = (int)n;
            geom->primtype = ZTD_POLYGON;
            // Without vertex colours the loop above leaves colors alone, and one colour serves the
            // whole polygon.
            geom->cbind = flags & VERTEX_COLORS ? ZTD_PER_VERTEX : ZTD_PER_PRIM;
            geom->nbind = flags & VERTEX_NORMALS ? ZTD_PER_VERTEX : ZTD_OFF;
            geom->tbind = flags & VERTEX_TEXCOORDS ? ZTD_PER_VERTEX : ZTD_OFF;
            ztdAddBldrGeom(geom, 1);
        }
        return true;
    }
};

} // namespace

static ztNode *loadBpoly(const char *fileName)
{
    Load load;
    if (!load.open(kEntry, fileName, 256))
        return NULL;
    // open() resets the builder state through begin(), so the lit state has to be set after it;
    // the colour needs the record that open() made.
    ztplugin::randomColor(load.geom->colors[0].vec);
    ztplugin::litState();
    long long numVerts = 0, numPolys = 0;
    if (!load.read(numVerts, numPolys)) {
        // Drops the polygons given before the failure; the destructor of load releases the file
        // and the record.
        ztdResetBldrGeometry();
        return NULL;
    }
    load.close();
    // These are the counts of the header, so polygons dropped for having too few corners are
    // included.
    ztNode *root = ztplugin::finish(kEntry, fileName,
                                    {{"    Input vertices:     %8ld", (long)numVerts},
                                     {"    Input polygons:     %8ld", (long)numPolys}});
    ztdResetBldrGeometry();
    return root;
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_bpoly(const char *fileName)
{
    return ztplugin::guarded(kEntry, fileName, loadBpoly);
}
