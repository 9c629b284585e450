// The default graphics modes of a newly opened context, and GL
// initialisation of the current window followed by them.
#include <ztArena.h>
#include <ztLightModel.h>
#include <ztMaterial.h>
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
    // A default light model, and a material whose colour tracks ambient
    // and diffuse on both sides, applied. They are made once, in the
    // shared arena, and serve every context initialised here: held by
    // this function, they outlive the windows whose states point at them.
    static ztLightModel *lightModel = NULL;
    static ztMaterial *material = NULL;
    if (lightModel == NULL) {
        lightModel = new (ztGetSharedArena()) ztLightModel();
        material = new (ztGetSharedArena()) ztMaterial();
        material->setColorMode(ZTMTL_BOTH, GL_AMBIENT_AND_DIFFUSE);
        ztMemory::ref(lightModel);
        ztMemory::ref(material);
    }
    lightModel->apply();
    material->apply();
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
