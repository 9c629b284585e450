// base.s.scale: the base file under a static coordinate system scaled by s
// along every axis.
#include <ztdplugins.h>

#include "common/pseudo.h"

extern "C" ztNode *ztdLoadFile_scale(const char *fileName)
{
    return ztplugin::loadTransformed("ztdLoadFile_scale", "ztscale", fileName,
                                     ztplugin::Transform::Scale, false);
}
