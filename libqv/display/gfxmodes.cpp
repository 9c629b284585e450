// The default graphics modes of a newly opened context, and GL
// initialisation of the current window followed by them.
#include <ztArena.h>
#include <ztLightModel.h>
#include <ztMaterial.h>
#include <ztModes.h>
#include <ztTexEnv.h>
#include <ztWindow.h>

#include <GL/gl.h>

extern "C" void _ztInitGfxModes(void)
{
    if (_ztGetGfxType() & ZTGFX_MULTISAMPLE)
        ztAntialias(1);
    ztClear(3, NULL);
    // The default texture environment, light model and a material whose
    // colour tracks ambient and diffuse on both sides, applied. They are
    // made once, in the shared arena, and serve every context initialised
    // here: held by this function, they outlive the windows whose states
    // point at them.
    static ztTexEnv *texEnv = NULL;
    static ztLightModel *lightModel = NULL;
    static ztMaterial *material = NULL;
    if (lightModel == NULL) {
        texEnv = ztNewTEnv(ztGetSharedArena());
        lightModel = new (ztGetSharedArena()) ztLightModel();
        material = new (ztGetSharedArena()) ztMaterial();
        material->setColorMode(ZTMTL_BOTH, GL_AMBIENT_AND_DIFFUSE);
        ztMemory::ref(texEnv);
        ztMemory::ref(lightModel);
        ztMemory::ref(material);
    }
    texEnv->apply();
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
