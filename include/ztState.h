/* Interim context state: the pixel scale the draw routines read. */
#ifndef ZT_STATE_H
#define ZT_STATE_H

#include <ztBase.h>
#include <ztGeoState.h>

#ifdef __cplusplus
class ZTDLLEXPORT ztState {
public:
    ztState();
    float pixScale = 1.0f;
    ztGeoState level0;
};
extern ZTDLLEXPORT ztState *ztCurState;
#endif

#endif
