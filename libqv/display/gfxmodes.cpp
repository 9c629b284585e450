// The default graphics modes of a newly opened context, and GL
// initialisation of the current window followed by them.
#include <ztArena.h>
#include <ztModes.h>
#include <ztTexEnv.h>
#include <ztWindow.h>

#include <GL/gl.h>

extern "C" void _ztInitGfxModes(void)
{
    if (_ztGetGfxType() & ZTGFX_MULTISAMPLE)
        ztAntialias(1);
    ztClear(3, NULL);
    // The default texture environment: one for the process, made in the
    // shared arena on first use and held for its life, applied to every
    // new context.
    static ztTexEnv *defaultEnv = NULL;
    if (defaultEnv == NULL) {
        defaultEnv = ztNewTEnv(ztGetSharedArena());
        ztRef(defaultEnv);
    }
    ztApplyTEnv(defaultEnv);
    // PENDING(materials and light models): a default ztLightModel made in
    // the shared arena and applied; a ztMaterial made there with colour
    // mode GL_AMBIENT_AND_DIFFUSE for side 3, applied.
    ztCullFace(GL_BACK);
    ztShadeModel(GL_SMOOTH);
    // The raster font of the statistics display is made by the scene
    // library when its pipe windows open.
}

extern "C" void ztInitGfx(void)
{
    qvInitGfx();
    _ztInitGfxModes();
}
