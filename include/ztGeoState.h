/* Interim geometry state: the shade and mode fields the draw routines
 * read, until the full class arrives. */
#ifndef ZT_GEOSTATE_H
#define ZT_GEOSTATE_H

#include <ztBase.h>

#ifdef __cplusplus
class ZTDLLEXPORT ztGeoState {
public:
    unsigned char shadeFlags = 0;
    unsigned short decal = 0, shadeModel = 0x1D01 /* GL_SMOOTH */;
    unsigned char enWireframe = 0, enHighlighting = 0, enColortable = 0;
};
extern ZTDLLEXPORT ztGeoState *ztCurGState;
#endif

#endif
