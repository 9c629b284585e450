// base.h,p,r.doublerot: the base file under a double-precision static
// coordinate system turned by heading, pitch and roll (degrees).
#include <ztdplugins.h>

#include "common/pseudo.h"

extern "C" ztNode *ztdLoadFile_doublerot(const char *fileName)
{
    return ztplugin::loadTransformed("ztdLoadFile_doublerot", "ztdoublerot", fileName,
                                     ztplugin::Transform::Rotate, true);
}
