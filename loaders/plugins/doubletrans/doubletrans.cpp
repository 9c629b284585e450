// base.x,y,z.doubletrans: the base file under a double-precision static
// coordinate system moved by x, y, z, read in double precision.
#include <ztdplugins.h>

#include "common/pseudo.h"

extern "C" ztNode *ztdLoadFile_doubletrans(const char *fileName)
{
    return ztplugin::loadTransformed("ztdLoadFile_doubletrans", "ztdoubletrans", fileName,
                                     ztplugin::Transform::Translate, true);
}
