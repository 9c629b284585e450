// The flat C interface of scenes: each function resolves the scene to the
// current buffer's copy and forwards.
#include <ztScene.h>

#include "runtime/capi.h"

extern "C" ztScene *ztNewScene(void) { return new ztScene(); }

extern "C" ztType *ztGetSceneClassType(void) { return ztScene::getClassType(); }

extern "C" void ztSceneGState(ztScene *scene, ztGeoState *gstate)
{
    ZT_RESOLVE(scene, ztScene);
    ZT_CHECK_ARG(gstate, ztGeoState);
    scene->nb_setGState(gstate);
}

extern "C" ztGeoState *ztGetSceneGState(const ztScene *scene)
{
    ZT_RESOLVE(scene, ztScene, NULL);
    return scene->nb_getGState();
}

extern "C" void ztSceneGStateIndex(ztScene *scene, int index)
{
    ZT_RESOLVE(scene, ztScene);
    scene->nb_setGStateIndex(index);
}

extern "C" int ztGetSceneGStateIndex(const ztScene *scene)
{
    ZT_RESOLVE(scene, ztScene, -1);
    return scene->nb_getGStateIndex();
}
