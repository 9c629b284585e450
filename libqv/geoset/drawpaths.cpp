// The special entries of the paths that route a set through the general
// routine, the general vertex-array routine and the compiled GL list.
// Until those paths are built they draw the set directly: the general
// entry through its direct routine, with the current data of the lists
// held in a flux or a cycle buffer; the compiled-object entries through
// the routine that would be compiled; the general vertex-array entry
// draws nothing.
#include "geoset/drawtables.h"

#include <ztNotify.h>

#include <cstdint>

namespace {

// The current data of the set's list of attribute `attr` when the set
// holds it in a flux or a cycle buffer; else the list given.
char *currentList(const ztGeoSet *g, int attr, unsigned int holders, char *given)
{
    return (g->flags & holders) ? static_cast<char *>(g->qv_getList(attr)) : given;
}

} // namespace

void genDrawGSet(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
{
    coords = currentList(g, ZTGS_COORD3, ZTGS_F_CBUF_COORD | ZTGS_F_FLUX_COORD, coords);
    normals = currentList(g, ZTGS_NORMAL3, ZTGS_F_CBUF_NORMAL | ZTGS_F_FLUX_NORMAL, normals);
    colors = currentList(g, ZTGS_COLOR4, ZTGS_F_CBUF_COLOR | ZTGS_F_FLUX_COLOR, colors);
    texCoords = currentList(g, ZTGS_TEXCOORD2, ZTGS_F_CBUF_TEXCOORD | ZTGS_F_FLUX_TEXCOORD,
                            texCoords);
    _ztGSetDirectDrawFuncs[g->directIndex](g, coords, normals, colors, texCoords);
}

void vertArrayGenDrawGSet(ztGeoSet *g, char *, char *, char *, char *)
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE,
             "ztDrawGSet(0x%lx) packed format %d is not drawn.",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(g)), g->packedFormat);
}

void objDrawGSet(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
{
    _ztGSetDirectDrawFuncs[g->objIndex](g, coords, normals, colors, texCoords);
}

void objWireDrawGSet(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
{
    _ztGSetDirectDrawFuncs[g->objIndex](g, coords, normals, colors, texCoords);
}
