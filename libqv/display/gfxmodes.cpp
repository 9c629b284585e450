// The default graphics modes of a newly opened context, and GL
// initialisation of the current window followed by them.
#include <ztModes.h>
#include <ztWindow.h>

#include <GL/gl.h>

extern "C" void _ztInitGfxModes(void)
{
    if (_ztGetGfxType() & ZTGFX_MULTISAMPLE)
        ztAntialias(1);
    ztClear(3, NULL);
    // PENDING(texture environments): a default ztTexEnv made in the shared
    // arena and applied.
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
