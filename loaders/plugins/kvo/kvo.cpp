// The kvo loader: records of quadrilaterals and triangles whose vertices
// carry a normal, a colour and a position, in big-endian 32-bit words.
#include <ztdplugins.h>
#include <ztNotify.h>

#include "common/plugin.h"

#include <string.h>

#include <vector>

namespace {

const char *const kEntry = "ztdLoadFile_kvo";
const uint32_t kMagic = 21540;
enum { OBJ_QUADS = 1, OBJ_TRIS = 2, OBJ_TRIMESH = 3, OBJ_END = 4 };
const size_t kVertexWords = 9; // normal, colour, position

} // namespace

static ztNode *loadKvo(const char *fileName)
{
    using ztplugin::asFloat;
    std::vector<uint32_t> w;
    if (!ztplugin::begin(kEntry) || !ztplugin::readWords(kEntry, fileName, w))
        return NULL;
    if (w.empty() || w[0] != kMagic) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "%s: Invalid KVO magic number in file \"%s\"", kEntry, fileName);
        return NULL;
    }
    ztdGeom *geom = ztdNewGeom(4096);
    if (geom == NULL)
        return NULL;
    ztplugin::litState();
    long quads = 0, tris = 0;
    size_t at = 1;
    // Each record: a token, a count of floats and its primitives; the
    // next record follows the last whole primitive.
    while (at + 1 < w.size()) {
        const uint32_t token = w[at];
        const int32_t count = (int32_t)w[at + 1];
        if (token == OBJ_END)
            break;
        if (token == OBJ_TRIMESH) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: OBJ_TRIMESH token encountered", kEntry);
            break;
        }
        if (token != OBJ_QUADS && token != OBJ_TRIS) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: Invalid object token encountered", kEntry);
            break;
        }
        if (count < 0)
            break;
        const size_t corners = token == OBJ_QUADS ? 4 : 3;
        const size_t size = corners * kVertexWords;
        const size_t prims = (size_t)count / size;
        at += 2;
        size_t p = 0;
        for (; p < prims && w.size() - at >= size; p++, at += size) {
            for (size_t v = 0; v < corners; v++) {
                const uint32_t *f = &w[at + v * kVertexWords];
                for (int j = 0; j < 3; j++) {
                    geom->norms[v].vec[j] = asFloat(f[j]);
                    geom->colors[v].vec[j] = asFloat(f[3 + j]);
                    geom->coords[v].vec[j] = asFloat(f[6 + j]);
                }
                geom->colors[v].vec[3] = 1.0f;
            }
            geom->numVerts = (int)corners;
            geom->primtype = ZTD_POLYGON;
            geom->nbind = ZTD_PER_VERTEX;
            geom->cbind = ZTD_PER_VERTEX;
            geom->tbind = ZTD_OFF;
            ztdAddBldrGeom(geom, 1);
        }
        (token == OBJ_QUADS ? quads : tris) += (long)p;
        if (p < prims)
            break; // the record runs past the end of the data
    }
    ztdDelGeom(geom);
    std::vector<ztplugin::Stat> stats;
    if (tris > 0)
        stats.push_back({"    Input triangles:    %8ld", tris});
    if (quads > 0)
        stats.push_back({"    Input quads:        %8ld", quads});
    return ztplugin::finish(kEntry, fileName, stats);
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_kvo(const char *fileName)
{
    return ztplugin::guarded(kEntry, fileName, loadKvo);
}
