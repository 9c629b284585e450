// Stand-in attributes for the tests of the graphics state and display
// lists: while a StandInAttrs lives, no attribute class is registered with
// the state code, so any object can stand for a material, a light or a
// texture (the state keeps its pointer and calls nothing of it), as before
// the attribute classes existed.
#ifndef ZT_TESTS_SUPPORT_STANDINS_H
#define ZT_TESTS_SUPPORT_STANDINS_H

#include "state/hooks.h"

namespace zttest {

class StandInAttrs {
public:
    StandInAttrs() : savedHooks_(_qvStateHooks)
    {
        for (int b = 0; b <= ZTSTATE_LAST_BIT; b++) {
            savedOps_[b] = _qvAttrOps[b];
            _qvAttrOps[b] = qvAttrOps{};
        }
        // What the attribute classes install; the neighbours' services stay.
        _qvStateHooks.materialColorMode = NULL;
        _qvStateHooks.materialSetSide = NULL;
        _qvStateHooks.materialColor = NULL;
        _qvStateHooks.textureTarget = NULL;
        _qvStateHooks.textureName = NULL;
        _qvStateHooks.texGenCoords = NULL;
        _qvStateHooks.applyDftTLODSettings = NULL;
        _qvStateHooks.applyIdentTMat = NULL;
        _qvStateHooks.computeLocalLighting = NULL;
        _qvStateHooks.colortableColors = NULL;
    }
    ~StandInAttrs()
    {
        for (int b = 0; b <= ZTSTATE_LAST_BIT; b++)
            _qvAttrOps[b] = savedOps_[b];
        _qvStateHooks = savedHooks_;
    }
    StandInAttrs(const StandInAttrs &) = delete;
    StandInAttrs &operator=(const StandInAttrs &) = delete;

private:
    qvAttrOps savedOps_[ZTSTATE_LAST_BIT + 1];
    qvStateHooks savedHooks_;
};

} // namespace zttest

#endif
