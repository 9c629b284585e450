// The special entries of the paths that route a set through the general
// routine, the general vertex-array routine and the compiled GL list.
// Until those paths are built they draw the set directly: the general
// entry through its direct routine, the compiled-object entries through
// the routine that would be compiled; the general vertex-array entry
// draws nothing.
#include "geoset/drawtables.h"

#include <ztNotify.h>

#include <cstdint>

void genDrawGSet(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
{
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
