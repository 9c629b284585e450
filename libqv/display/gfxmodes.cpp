// The default graphics modes of a newly opened context, and GL
// initialisation of the current window followed by them.
#include <ztWindow.h>

#include <GL/gl.h>

extern "C" void _ztInitGfxModes(void)
{
    // PENDING(global modes): when the graphics type has multisampling
    // (bit 0x1 of _ztGetGfxType()), ztAntialias(1); then ztClear(3, NULL).
    // PENDING(texture environments): a default ztTexEnv made in the shared
    // arena and applied.
    // PENDING(materials and light models): a default ztLightModel applied;
    // a ztMaterial with colour mode GL_AMBIENT_AND_DIFFUSE for side 3,
    // applied.
    // PENDING(global modes): ztCullFace(GL_BACK), then
    // ztShadeModel(GL_SMOOTH).
    // The raster font of the statistics display is made by the scene
    // library when its pipe windows open.
}

extern "C" void ztInitGfx(void)
{
    qvInitGfx();
    _ztInitGfxModes();
}
