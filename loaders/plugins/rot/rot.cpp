// base.h,p,r.rot: the base file under a static coordinate system turned by
// heading, pitch and roll (degrees).
#include <ztdplugins.h>

#include "common/pseudo.h"

extern "C" ztNode *ztdLoadFile_rot(const char *fileName)
{
    return ztplugin::loadTransformed("ztdLoadFile_rot", "ztrot", fileName,
                                     ztplugin::Transform::Rotate, false);
}
