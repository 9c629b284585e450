// base.s.doublescale: the base file under a double-precision static
// coordinate system scaled by s along every axis.
#include <ztdplugins.h>

#include "common/pseudo.h"

extern "C" ztNode *ztdLoadFile_doublescale(const char *fileName)
{
    return ztplugin::loadTransformed("ztdLoadFile_doublescale", "ztdoublescale", fileName,
                                     ztplugin::Transform::Scale, true);
}
