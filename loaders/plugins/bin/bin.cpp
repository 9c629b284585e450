// The bin loader: quadrilaterals whose vertices carry a normal and a
// position, in big-endian 32-bit words.
#include <ztdplugins.h>
#include <ztNotify.h>

#include "common/plugin.h"

#include <vector>

namespace {

// Turns a file of 32-bit words into four-cornered polygons, dropping repeated corners.
// ztdLoadFile_bin runs loadBin under a guard; loadBin checks the first word, takes the count from
// the second, then refills a single ztdGeom for each quad and hands it to the builder. The totals
// go to finish, whose result is returned.
const char *const kEntry = "ztdLoadFile_bin";
const uint32_t kMagic = 21539;
const size_t kVertexWords = 6; // normal, position
const size_t kQuadWords = 4 * kVertexWords;

} // namespace

static ztNode *loadBin(const char *fileName)
{
    using ztplugin::asFloat;
    std::vector<uint32_t> w;
    if (!ztplugin::begin(kEntry) || !ztplugin::readWords("readFile", fileName, w))
        return NULL;
    if (w.empty() || w[0] != kMagic) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "LoadBin: Invalid magic number in file \"%s\"",
                 fileName);
        return NULL;
    }
    // The second word is signed and is divided by 4, so 10 gives 2 quads; a missing word or a
    // negative one ends at zero or below and is refused next.
    const long numQuads = w.size() > 1 ? (long)(int32_t)w[1] / 4 : 0;
    if (numQuads <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "LoadBin: Invalid quadrilateral count in file \"%s\"", fileName);
        return NULL;
    }
    ztdGeom *geom = ztdNewGeom(4);
    if (geom == NULL)
        return NULL;
    ztplugin::randomColor(geom->colors[0].vec);
    ztplugin::litState();
    long tris = 0;
    size_t at = 3;
    // The size test comes before the subtraction, which is unsigned and would wrap for a file
    // under three words. A short file yields just its whole quads: 51 words hold two, 3 + 2 * 24.
    for (long q = 0; q < numQuads && at <= w.size() && w.size() - at >= kQuadWords;
         q++, at += kQuadWords) {
        int kept = 0;
        for (size_t v = 0; v < 4; v++) {
            const uint32_t *f = &w[at + v * kVertexWords];
            ztVec3 n, p;
            for (int j = 0; j < 3; j++) {
                n.vec[j] = asFloat(f[j]);
                p.vec[j] = asFloat(f[3 + j]);
            }
            // Each corner is compared exactly with the last one kept, so A, A, B, C becomes the
            // triangle A, B, C. The index 0 for the first corner merely keeps the reference valid.
            const ztVec3 &last = geom->coords[kept > 0 ? kept - 1 : 0];
            if (kept > 0 && p.vec[0] == last.vec[0] && p.vec[1] == last.vec[1] &&
                p.vec[2] == last.vec[2])
                continue;
            geom->norms[kept] = n;
            geom->coords[kept] = p;
            kept++;
        }
        if (kept <= 2)
            continue;
        geom->numVerts = kept;
        geom->primtype = ZTD_POLYGON;
        geom->nbind = ZTD_PER_VERTEX;
        geom->cbind = ZTD_PER_PRIM;
        geom->tbind = ZTD_OFF;
        ztdAddBldrGeom(geom, 1);
        // A polygon of n corners counts as n - 2 triangles: 2 for a full quad, 1 after one corner
        // is dropped.
        tris += kept - 2;
    }
    ztdDelGeom(geom);
    return ztplugin::finish(kEntry, fileName,
                            {{"    Raw quads:              %ld", numQuads},
                             {"    Triangles:              %ld", tris}});
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_bin(const char *fileName)
{
    return ztplugin::guarded(kEntry, fileName, loadBin);
}
